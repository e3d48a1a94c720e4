/*
 * Loads workspace extensions, keeps each alive through the helper that initialised it, and passes
 * calls on to them. Every loading path ends by pairing an extension with a new helper, having the
 * helper initialise it for the workspace, and appending only the helper to helpers_, so a pair
 * whose initialisation failed never enters the list. The walks go the other way: they fetch the
 * extension back from its helper, query it for the interface they need and pass over one that
 * lacks it. Shutdown comes last and empties the list once every helper has answered without
 * failure.
 */
#include "workspace/workspace_extension_list.h"

#include <array>
#include <utility>

#include "com/class_ids.h"
#include "com/error_codes.h"
#include "com/error_manager.h"
#include "dictionary/dictionary_frame.h"
#include "dictionary/feature_dataset_records.h"
#include "dictionary/release_checks.h"
#include "ole/error_info.h"
#include "ole/task_memory.h"
#include "system/text.h"
#include "wendle/bstring.h"
#include "wendle/category_mgr.h"
#include "wendle/create_instance.h"
#include "wendle/guid.h"
#include "wendle/hand_out.h"
#include "workspace/system_table_schema.h"

namespace {

// The contexts helpers and the topology extension are made in: in-process server or handler, or
// local server.
constexpr DWORD kHelperContext = CLSCTX_SERVER_CONTEXTS;
// The dataset type of the private datasets the workspace asks its extensions for: feature classes.
constexpr LONG kPrivateClassType = 5;
// EnumClassesOfCategories' "no condition on required categories".
constexpr ULONG kAnyRequired = ULONG(-1);

// The name an extension goes by in messages: its ExtensionName when `extension` is given and
// answers it; else, with `classIdFallback`, the ProgID of `classId` or, when it has none, its braced
// text; else empty.
String ExtensionDisplayName(IUnknown* extension, bool classIdFallback, REFCLSID classId) {
  if (auto info = InterfacePtr<IWorkspaceExtensionInfo>::ConstructQuery(extension)) {
    BString name;
    // A failing ExtensionName falls through to the class below. A successful but empty name is
    // returned as it is, with no fallback.
    if (SUCCEEDED(info->ExtensionName(&name))) return TextOf(name);
  }
  // NotifyEach passes false and CLSID_NULL, since it has no class at hand to name instead.
  if (!classIdFallback) return String();
  LPOLESTR progId = nullptr;
  if (SUCCEEDED(ProgIDFromCLSID(classId, &progId))) {
    // The text is copied before the task memory that ProgIDFromCLSID allocated is given back.
    String text(progId);
    CoTaskMemFree(progId);
    return text;
  }
  return String(Guid(classId).Text().c_str());
}

// The detail of a message about loading the extension `name` of the class `classIdText`.
String LoadDetail(BSTR name, const OLECHAR* classIdText) {
  String detail;
  detail.Format(u"%s, %s", name, classIdText);
  return detail;
}

// A new class-identifier object holding `classId`: S_OK; the creation's failure.
HRESULT NewClassIdentifier(REFCLSID classId, InterfacePtr<IUID>* identifier) {
  const HRESULT hr = identifier->CreateInstance(CLSID_ClassIdentifierObject, nullptr, CLSCTX_INPROC_SERVER);
  // When SetGuid fails, *identifier still holds the new object, so a caller must go by the answer
  // and not by the pointer.
  return FAILED(hr) ? hr : (*identifier)->SetGuid(classId, 0);
}

}  // namespace

// Loading

HRESULT WorkspaceExtensionList::NewHelper(InterfacePtr<IWorkspaceHelperSetup>* helper) {
  // Makes the room before the extension is initialised. With 3 helpers listed, capacity becomes at
  // least 4, so the later push_back need not allocate, provided nothing else is appended
  // meanwhile. Otherwise a std::bad_alloc there would drop a helper whose extension is already
  // running.
  helpers_.reserve(helpers_.size() + 1);
  return FAILED(helper->CreateInstance(CLSID_WorkspaceHelper, nullptr, kHelperContext)) ? E_FAIL : S_OK;
}

HRESULT WorkspaceExtensionList::LoadCategoryExtensions(IWorkspace* workspace) {
  CategoryMgr category(CATID_GeodatabaseWorkspaceExtensions);
  for (;;) {
    InterfacePtr<IWorkspaceExtensionInfo> extension;
    // Set afresh on each turn, because a class ID still null after a failure is what tells an
    // unreadable category from a class that could not be made.
    CLSID classId = CLSID_NULL;
    HRESULT hr =
        category.CreateNext(IID_IWorkspaceExtensionInfo, reinterpret_cast<void**>(extension.Reset()), &classId);
    if (hr == S_FALSE) return S_OK;
    if (FAILED(hr)) {
      if (classId == CLSID_NULL) return hr;  // the category could not be read
      return ReportError(kExtensionNotCreated, &IID_IWorkspace, ExtensionDisplayName(nullptr, true, classId));
    }
    InterfacePtr<IWorkspaceHelperSetup> helper;
    if (FAILED(NewHelper(&helper))) return E_FAIL;
    if (FAILED(hr = helper->InitializeHelper(workspace, extension.Get())))
      return ReportError(kExtensionNotInitialized, &IID_IWorkspace,
                         ExtensionDisplayName(extension.Get(), true, classId));
    // Only the helper is kept. The local extension reference ends with this turn, and from then on
    // the extension is reached through HelperExtension.
    helpers_.push_back(std::move(helper));
  }
}

HRESULT WorkspaceExtensionList::LoadRegisteredExtensions(IWorkspace* workspace) {
  SystemTableQuery query;
  InterfacePtr<IQueryDefinition> definition;
  InterfacePtr<IRowCursor> cursor;
  HRESULT hr = query.Open(workspace, GDB_Extensions::kTable);
  if (FAILED(hr) || FAILED(hr = query.NewQuery(u"*", String(), definition.Reset()))) return hr;
  if (FAILED(definition->Evaluate(cursor.Reset()))) {
    SetErrorInfo(0, nullptr);  // the query's failure is not reported: older geodatabases lack the table
    LONG major = 0, minor = 0, bugfix = 0;
    // The three numbers are not used; only the answer matters. kTableNotFound becomes S_FALSE, and
    // everything else, success included, goes back to the caller.
    hr = ReadReleaseRecord(workspace, &major, &minor, &bugfix);
    if (hr != kTableNotFound) return hr;
    SetErrorInfo(0, nullptr);
    return S_FALSE;
  }
  // The order here fixes the order of positions: Name is at 1 and CLSID at 2. ID is looked up but
  // not read, so a table without it still fails.
  const std::array<BSTR, 3> columns = {GDB_Extensions::ID, GDB_Extensions::Name, GDB_Extensions::CLSID};
  LONG positions[3];
  if (FAILED(hr = FindColumns(cursor.Get(), columns, positions))) return hr;
  InterfacePtr<IStoredRow> row;
  while ((hr = cursor->NextRow(row.Reset())) == S_OK) {
    Variant name, classId;
    // No IUID is passed, so LoadExtension parses the stored text. A row whose class is already
    // loaded answers S_OK and the walk goes on.
    if (FAILED(hr = row->GetValue(positions[1], &name)) || FAILED(hr = row->GetValue(positions[2], &classId)) ||
        FAILED(hr = LoadExtension(workspace, StoredTextOrNull(name), StoredTextOrNull(classId), nullptr)))
      return hr;
  }
  // The loop also ends on success codes such as S_FALSE, which are turned into S_OK here.
  return FAILED(hr) ? hr : S_OK;
}

HRESULT WorkspaceExtensionList::LoadTopologyExtension(IWorkspace* workspace) {
  InterfacePtr<IWorkspaceHelperSetup> helper;
  InterfacePtr<IWorkspaceExtensionInfo> extension;
  // The || leaves the extension uncreated when no helper can be had. Neither of these failures is
  // reported, unlike the one of initialisation below.
  if (FAILED(NewHelper(&helper)) ||
      FAILED(extension.CreateInstance(CLSID_TopologyWorkspaceExtension, nullptr, kHelperContext)))
    return E_FAIL;
  if (FAILED(helper->InitializeHelper(workspace, extension.Get())))
    return ReportError(kExtensionNotInitialized, &IID_IWorkspaceExtensionsHost, nullptr);
  helpers_.push_back(std::move(helper));
  return S_OK;
}

HRESULT WorkspaceExtensionList::LoadExtension(IWorkspace* workspace, BSTR name, BSTR classIdText, IUID* classId) {
  Guid parsed;
  String detail;
  // Starts as the caller's object and is replaced by a new one when only text is given, so that
  // Find has an IUID to compare in both cases.
  InterfacePtr<IUID> identifier(classId);
  if (classId) {
    parsed = Guid(classId);
    detail = LoadDetail(name, parsed.Text().c_str());
  } else {
    // Built before parsing, so that a text that is no class ID appears in the message just as it
    // was passed.
    detail = LoadDetail(name, classIdText);
    if (FAILED(parsed.Parse(WideTextOf(classIdText))))
      return ReportError(kExtensionNotCreated, &IID_IWorkspaceExtensionsHost, detail);
    const HRESULT hr = NewClassIdentifier(parsed, &identifier);
    if (FAILED(hr)) return hr;
  }
  InterfacePtr<IUnknown> loaded;
  if (Find(identifier.Get(), loaded.Reset()) == S_OK) return S_OK;
  // Has to come before CreateInstance, because creating an object already runs code of its class.
  HRESULT hr = CheckWorkspaceExtensionClass(parsed, detail);
  if (FAILED(hr)) return hr;
  InterfacePtr<IWorkspaceExtensionInfo> extension;
  if (FAILED(extension.CreateInstance(parsed, nullptr, CLSCTX_INPROC_SERVER)))
    return ReportError(kExtensionNotCreated, &IID_IWorkspaceExtensionsHost, detail);
  InterfacePtr<IWorkspaceHelperSetup> helper;
  if (FAILED(NewHelper(&helper))) return E_FAIL;
  if (FAILED(helper->InitializeHelper(workspace, extension.Get())))
    return ReportError(kExtensionNotInitialized, &IID_IWorkspaceExtensionsHost, detail);
  helpers_.push_back(std::move(helper));
  return S_OK;
}

HRESULT WorkspaceExtensionList::RegisterExtension(IWorkspace* workspace, BSTR name, IUID* classId) {
  HRESULT hr = S_OK;
  if (classId) {
    const Guid guid(classId);
    if (FAILED(hr = CheckWorkspaceExtensionClass(guid, LoadDetail(name, guid.Text().c_str())))) return hr;
  }
  LONG id = -1;
  if (FAILED(hr = InsertExtensionRecord(workspace, name, classId, &id))) return hr;
  // The row is written by now. LoadExtension checks the category again unless an extension of this
  // class is already loaded.
  return LoadExtension(workspace, name, nullptr, classId);
}

HRESULT WorkspaceExtensionList::CheckWorkspaceExtensionClass(REFCLSID classId, const String& detail) {
  InterfacePtr<ICatInformation> categories;
  HRESULT hr = categories.CreateInstance(CLSID_StdComponentCategoriesMgr, nullptr, CLSCTX_INPROC_SERVER);
  if (SUCCEEDED(hr))
    hr = categories->IsClassOfCategories(classId, 1, &CATID_GeodatabaseWorkspaceExtensions, kAnyRequired, nullptr);
  // Compared with S_OK and not tested with SUCCEEDED, because a class outside the category answers
  // S_FALSE, itself a success code. That answer becomes kExtensionNotCreated, while a real failure
  // keeps its own code.
  if (hr == S_OK) return S_OK;
  return ReportError(FAILED(hr) ? hr : kExtensionNotCreated, &IID_IWorkspaceExtensionsHost, detail);
}

// The hosted extensions

InterfacePtr<IUnknown> WorkspaceExtensionList::ExtensionAt(size_t i) const {
  InterfacePtr<IUnknown> extension;
  // The answer is not looked at: the pointer stays empty if nothing is handed out. The index is
  // not checked either, so callers must keep it below helpers_.size().
  helpers_[i]->HelperExtension(extension.Reset());
  return extension;
}

HRESULT WorkspaceExtensionList::Find(IUID* classId, IUnknown** extension) const {
  if (!classId || !extension) return E_POINTER;
  *extension = nullptr;
  for (size_t i = 0; i < helpers_.size(); ++i) {
    InterfacePtr<IUnknown> candidate = ExtensionAt(i);
    auto info = InterfacePtr<IWorkspaceExtensionInfo>::ConstructQuery(candidate);
    InterfacePtr<IUID> candidateId;
    VARIANT_BOOL equal = VARIANT_FALSE;
    // An extension that fails at any of these steps counts as no match, so it cannot keep a later
    // one from being found.
    if (!info || FAILED(info->ExtensionClassIdentifier(candidateId.Reset())) || !candidateId ||
        FAILED(candidateId->IsEqual(classId, &equal)) || !IsTrue(equal))
      continue;
    *extension = candidate.Detach();
    return S_OK;
  }
  return S_FALSE;
}

HRESULT WorkspaceExtensionList::At(LONG index, IUnknown** extension) const {
  if (!extension) return E_POINTER;
  *extension = nullptr;
  // Tested while still signed: -1 converted to size_t would be a huge position.
  if (index < 0 || index >= Count()) return E_FAIL;
  *extension = ExtensionAt(size_t(index)).Detach();
  return S_OK;
}

// The dataset notices

template <class Tell>
HRESULT WorkspaceExtensionList::NotifyEach(HRESULT failure, Tell tell) const {
  HRESULT answer = S_OK;
  // The size is read again on each turn, so an extension appended during a notice is told as well.
  // The held reference keeps the current one alive through its call.
  for (size_t i = 0; i < helpers_.size(); ++i) {
    InterfacePtr<IUnknown> extension = ExtensionAt(i);
    auto events = InterfacePtr<IExtensionDatasetEvents>::ConstructQuery(extension);
    if (events && FAILED(tell(events.Get())))
      answer = ReportError(failure, &IID_IWorkspace, ExtensionDisplayName(extension.Get(), false, CLSID_NULL));
  }
  return answer;
}

HRESULT WorkspaceExtensionList::NotifyDatasetCreated(IDataset* dataset) const {
  return NotifyEach(kExtensionCreatedNoticeFailed,
                    [&](IExtensionDatasetEvents* events) { return events->DatasetCreated(dataset); });
}

HRESULT WorkspaceExtensionList::NotifyDatasetRenamed(IDataset* dataset, BSTR oldName, BSTR newName) const {
  return NotifyEach(kExtensionRenamedNoticeFailed,
                    [&](IExtensionDatasetEvents* events) { return events->DatasetRenamed(dataset, oldName, newName); });
}

HRESULT WorkspaceExtensionList::NotifyDatasetDeleted(IDataset* dataset) const {
  return NotifyEach(kExtensionDeletedNoticeFailed,
                    [&](IExtensionDatasetEvents* events) { return events->DatasetDeleted(dataset); });
}

// Shutting down

HRESULT WorkspaceExtensionList::Shutdown() {
  // If the second of three helpers fails, the first has already been shut down but stays listed,
  // and the third is not asked.
  for (size_t i = 0; i < helpers_.size(); ++i)
    if (FAILED(helpers_[i]->ShutdownHelper())) return E_FAIL;
  // Dropping the last references can run extension code. Since that happens on return, such code
  // finds Count() at 0 and not a half-destroyed list.
  const auto released = std::move(helpers_);  // released after the list is empty
  helpers_ = {};
  return S_OK;
}

// The extensions' datasets

void WorkspaceExtensionList::CollectTableNames(StringArray* names) const {
  TellEach<IWorkspaceExtensionInfo>([&](IWorkspaceExtensionInfo* info) {
    InterfacePtr<IEnumBSTR> tables;
    // Returning true keeps TellEach going; false would end the walk and lose the tables of later
    // extensions.
    if (FAILED(info->DataDictionaryTableNames(tables.Reset())) || !tables) return true;
    BString table;
    while (tables->Next(&table) == S_OK) names->Add(TextOf(table));
    return true;
  });
}

HRESULT WorkspaceExtensionList::PrivateClassNames(IEnumBSTR** names) const {
  if (!names) return E_POINTER;
  *names = nullptr;
  for (size_t i = 0; i < helpers_.size(); ++i) {
    InterfacePtr<IUnknown> extension = ExtensionAt(i);
    auto info = InterfacePtr<IWorkspaceExtensionInfo>::ConstructQuery(extension);
    // ITopologyTableNames serves only as a mark of the right kind of extension; none of its
    // methods is called.
    if (!info || !InterfacePtr<ITopologyTableNames>::ConstructQuery(extension)) continue;
    if (SUCCEEDED(info->PrivateDatasetNames(kPrivateClassType, names))) return S_OK;
    // Drops an enumerator that a failing call may have left, so the next extension starts from
    // null.
    if (*names) (*names)->Release();
    *names = nullptr;
  }
  return S_OK;
}

HRESULT WorkspaceExtensionList::IsTableNameInList(ISqlNameRules* rules, IEnumBSTR* names, BSTR name,
                                                  VARIANT_BOOL* inList) {
  if (!inList) return E_POINTER;
  *inList = VARIANT_FALSE;
  if (!names) return S_OK;
  // An earlier walk may have left the enumerator part of the way through.
  names->Reset();
  BString database, owner, table;
  // Only the table part is compared. If the rules split "db.ann.Poles" into db, ann and Poles, a
  // listed "POLES" matches, but a listed "ann.Poles" does not, since listed names are not split.
  const HRESULT hr = rules->SplitQualifiedName(name, &database, &owner, &table);
  if (FAILED(hr)) return hr;
  BString listed;
  while (names->Next(&listed) == S_OK) {
    // A null BSTR stands for an empty text, but _wcsicmp needs a real pointer.
    if (_wcsicmp(listed ? static_cast<BSTR>(listed) : u"", table ? static_cast<BSTR>(table) : u"") != 0) continue;
    *inList = VARIANT_TRUE;
    break;
  }
  return S_OK;
}
