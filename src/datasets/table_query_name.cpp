/*
 * Opens a table defined by a query, and saves, loads and retargets the name that describes it. The
 * query lives either in a definition object or as three pending texts, and the pending ones count
 * first wherever texts are saved. Load and Retarget turn the query into pending texts, and
 * ApplyPendingTexts puts them into a definition once the workspace has made one. Open needs that
 * step done before it tries the workspace and then the factory.
 */
#include "datasets/table_query_name.h"

#include "com/class_ids.h"
#include "com/out_of_memory_guard.h"
#include "interfaces/classes.h"
#include "interfaces/datasets.h"
#include "interfaces/provider.h"
#include "interfaces/querytables.h"
#include "ole/object_creation.h"
#include "wendle/bstring.h"
#include "wendle/duplicable.h"
#include "wendle/hand_out.h"
#include "wendle/persistence.h"

namespace {

constexpr SHORT kQueryNameVersion = 2;
// The oldest version that carries PrimaryKey and GenerateIDs.
constexpr SHORT kKeyFieldsVersion = 2;

}  // namespace

HRESULT QueryDefinitionIn(IUnknown* workspace, IQueryDefinition* query, IQueryDefinition** made) {
  if (!made) return E_POINTER;
  *made = nullptr;
  if (!query) return E_POINTER;
  auto access = InterfacePtr<IWorkspaceTableAccess>::ConstructQuery(workspace);
  if (!access) return E_NOINTERFACE;
  InterfacePtr<IQueryDefinition> definition;
  HRESULT hr = access->CreateQueryDefinition(definition.Reset());
  // A success without a definition becomes a failure, so that the loop below never calls a setter
  // through null.
  if (SUCCEEDED(hr) && !definition) hr = E_FAIL;
  // Both steps test `hr`, so after the first failure the remaining rounds call nothing and that
  // failure is answered.
  for (const QueryDefinitionText& text : kQueryDefinitionTexts) {
    BString value;
    if (SUCCEEDED(hr)) hr = (query->*text.get)(&value);
    if (SUCCEEDED(hr)) hr = (definition.Get()->*text.set)(value);
  }
  if (FAILED(hr)) return hr;
  *made = definition.Detach();
  return S_OK;
}

ComObjectBase* CreateTableQueryName(IUnknown* outer) { return CreateComObject<TableQueryName>(outer); }

TableQueryName::TableQueryName(IUnknown* outer) noexcept : TableQueryName(outer, kDatasetTypeTable) {}

TableQueryName::TableQueryName(IUnknown* outer, LONG typeCode) noexcept
    : ComObjectOn(outer, typeCode, kQueryNameVersion) {}

HRESULT TableQueryName::GetClassID(CLSID* clsid) { return HandOutValue(CLSID_TableQueryName, clsid); }

HRESULT TableQueryName::Open(IUnknown** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  InterfacePtr<IWorkspaceName> workspaceName;
  ContainerWorkspaceName(workspaceName);
  if (!workspaceName) return E_PENDING;
  // Pending texts need a definition from the workspace as it can be reached now. If none can be
  // had, the texts stay pending and a later Open tries again.
  if (textsPending_) {
    DefinitionFromWorkspace();
    if (!query_) return E_PENDING;
    const HRESULT hr = ApplyPendingTexts();
    if (FAILED(hr)) return hr;
  }
  // The workspace's open call takes only a name and a definition, so a key list or the ID flag
  // could not reach it; such names go straight to the factory. S_FALSE is the private signal to go
  // on to the factory and is not answered to the caller.
  if (primaryKey_.IsEmpty() && generateIds_ == 0) {
    const HRESULT hr = OpenInWorkspace(object);
    if (hr != S_FALSE) return hr;
  }
  return OpenThroughFactory(object);
}

HRESULT TableQueryName::OpenInWorkspace(IUnknown** object) const {
  InterfacePtr<IUnknown> workspace;
  HRESULT hr = OpenContainerWorkspace(workspace);
  if (FAILED(hr)) return hr;
  InterfacePtr<IWorkspaceTableAccess> access;
  if (FAILED(hr = access.QueryFrom(workspace))) return hr;
  InterfacePtr<IQueryDefinition> own;
  InterfacePtr<IUnknown> opened;
  hr = QueryDefinitionIn(workspace.Get(), query_.Get(), own.Reset());
  // A name without a definition also ends here: QueryDefinitionIn answers E_POINTER for the null
  // query, and the factory is asked instead.
  if (FAILED(hr)) return S_FALSE;
  hr = GuardOutOfMemory(IID_INameMoniker, [&] {
    return access->OpenQueryDefinition(BString(DatasetName()), own.Get(), opened.Reset());
  });
  auto container = InterfacePtr<IClassContainer>::ConstructQuery(opened);
  LONG count = 0;
  // The query counts as a class of its own only when the container holds exactly one; a count of 0
  // or 2 goes on to the factory.
  if (FAILED(hr) || !container || container->ClassCount(&count) != S_OK || count != 1) return S_FALSE;
  InterfacePtr<IGeometryClass> only;
  if (FAILED(container->ClassAt(0, only.Reset())) || !only) return S_FALSE;
  return only->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(object));
}

HRESULT TableQueryName::OpenThroughFactory(IUnknown** object) {
  InterfacePtr<IQueryTableFactory> factory;
  // In-process, handler or local server: the factory is made as IUnknown and run before it is asked.
  const HRESULT hr = factory.CreateInstance(CLSID_QueryTableFactory, nullptr, CLSCTX_SERVER_CONTEXTS);
  if (FAILED(hr)) return hr;
  return factory->OpenQueryTable(static_cast<IQueryNameDefinition2*>(this), object);
}

HRESULT TableQueryName::GetSizeMax(ULARGE_INTEGER* size) {
  return MeasureSavedName(static_cast<IPersistStream*>(this), size);
}

// IQueryNameDefinition

HRESULT TableQueryName::QueryDefinition(IQueryDefinition** query) { return HandOutHeldName(query_, query); }

HRESULT TableQueryName::SetQueryDefinition(IQueryDefinition* query) {
  // The old definition goes before the copy is tried. A query that cannot be duplicated therefore
  // leaves the name without a definition, and the answer is still S_OK.
  query_ = nullptr;
  textsPending_ = false;
  auto original = InterfacePtr<IDuplicable>::ConstructQuery(query);
  InterfacePtr<IUnknown> copy;
  if (original && SUCCEEDED(original->Duplicate(copy.Reset()))) query_.QueryFrom(copy);
  return S_OK;
}

HRESULT TableQueryName::SetGenerateIDs(VARIANT_BOOL generate) {
  generateIds_ = generate;
  return S_OK;
}

HRESULT TableQueryName::GenerateIDs(VARIANT_BOOL* generate) { return HandOutValue(generateIds_, generate); }

HRESULT TableQueryName::SetPrimaryKey(BSTR fields) { return StoreNameText(primaryKey_, fields, IID_IQueryNameDefinition); }

HRESULT TableQueryName::PrimaryKey(BSTR* fields) { return HandOutText(primaryKey_, fields); }

// IWorkspaceRetarget

HRESULT TableQueryName::Retarget(IDataset* oldWorkspace, IDataset* newWorkspace) {
  if (!oldWorkspace || !newWorkspace) return E_POINTER;
  InterfacePtr<IWorkspaceName> workspaceName;
  ContainerWorkspaceName(workspaceName);
  if (!workspaceName) return S_OK;
  InterfacePtr<IWorkspaceRetarget> retarget;
  HRESULT hr = retarget.QueryFrom(workspaceName);
  if (FAILED(hr)) return hr;
  // Without a definition there is nothing to turn back into texts; texts already pending simply
  // wait for the workspace named now.
  if (FAILED(hr = retarget->Retarget(oldWorkspace, newWorkspace)) || !query_) return hr;
  return GuardOutOfMemory(IID_IWorkspaceRetarget, [&] {
    QueryTexts texts;
    const HRESULT read = TextsToSave(texts);
    if (FAILED(read)) return read;
    // The definition may be the only holder of the texts, so all three are read out before it is
    // dropped.
    for (int i = 0; i < 3; ++i) pendingTexts_[i] = std::move(texts[i]);
    textsPending_ = true;
    query_ = nullptr;
    return hr;
  });
}

// The stream

HRESULT TableQueryName::SaveContainer(IStream* stream) const {
  HRESULT hr = DatasetMonikerBase::SaveContainer(stream);
  if (FAILED(hr)) return hr;
  hr = GuardOutOfMemory(IID_IPersistStream, [&] {
    QueryTexts texts;
    HRESULT step = TextsToSave(texts);
    // Three texts are written even when the name has no query, because LoadContainer reads three
    // regardless.
    for (const String& text : texts)
      if (SUCCEEDED(step)) step = text.Write(stream);
    return step;
  });
  if (SUCCEEDED(hr)) hr = primaryKey_.Write(stream);
  return FAILED(hr) ? hr : WriteNameFlag(stream, generateIds_);
}

HRESULT TableQueryName::LoadContainer(IStream* stream, SHORT version) {
  HRESULT hr = DatasetMonikerBase::LoadContainer(stream, version);
  for (String& text : pendingTexts_)
    if (SUCCEEDED(hr)) hr = text.Read(stream);
  if (FAILED(hr)) return hr;
  // Marked pending before the workspace is tried, so that the texts survive when it cannot be
  // opened.
  textsPending_ = true;
  // If the old definition stayed and the workspace could not be opened, ApplyPendingTexts would
  // put the loaded texts into it.
  query_ = nullptr;
  DefinitionFromWorkspace();
  // An unreachable workspace does not fail the load, since ApplyPendingTexts answers S_OK without
  // a definition. A version 1 stream stops here: 1 is below 2, so no key fields are read.
  if (FAILED(hr = ApplyPendingTexts()) || version < kKeyFieldsVersion) return hr;
  if (FAILED(hr = primaryKey_.Read(stream))) return hr;
  return ReadNameFlag(stream, &generateIds_);
}

HRESULT TableQueryName::TextsToSave(QueryTexts& texts) const {
  if (textsPending_ || !query_) {
    // Pending texts win even when a definition is held, which can happen after a setter has failed
    // and left it partly filled.
    for (int i = 0; i < 3; ++i) texts[i] = textsPending_ ? pendingTexts_[i] : String();
    return S_OK;
  }
  // The array is filled in table order: texts[0] gets the sub-fields, texts[1] the tables,
  // texts[2] the where clause.
  String* text = texts;
  for (const QueryDefinitionText& each : kQueryDefinitionTexts) {
    BString read;
    const HRESULT hr = (query_.Get()->*each.get)(&read);
    if (FAILED(hr)) return hr;
    *text++ = TextOf(read);
  }
  return S_OK;
}

void TableQueryName::DefinitionFromWorkspace() {
  InterfacePtr<IUnknown> workspace;
  if (FAILED(OpenContainerWorkspace(workspace))) return;
  auto access = InterfacePtr<IWorkspaceTableAccess>::ConstructQuery(workspace);
  if (!access) return;
  // The held definition is given up only once the workspace has answered for table access. The
  // result of making the new one is not looked at, so callers test query_ instead.
  query_ = nullptr;
  access->CreateQueryDefinition(query_.Reset());
}

HRESULT TableQueryName::ApplyPendingTexts() {
  if (!textsPending_ || !query_) return S_OK;
  return GuardOutOfMemory(IID_INameMoniker, [&] {
    const String* text = pendingTexts_;
    for (const QueryDefinitionText& each : kQueryDefinitionTexts) {
      const HRESULT hr = (query_.Get()->*each.set)(BString(*text++));
      if (FAILED(hr)) return hr;
    }
    // Cleared only after all three setters have succeeded; a failure at the second leaves the
    // whole set for another try from the first.
    for (String& text : pendingTexts_) text = String();
    textsPending_ = false;
    return S_OK;
  });
}
