#include "sqlite/sqlite_workspace.h"

#include <filesystem>
#include <initializer_list>
#include <utility>
#include <vector>

#include "com/class_ids.h"
#include "com/method_bodies.h"
#include "com/out_of_memory_guard.h"
#include "wendle/hand_out.h"
#include "sqlite/sql_quoting.h"
#include "sqlite/sql_translator.h"
#include "sqlite/sqlite_query_definition.h"
#include "sqlite/sqlite_table.h"
#include "sqlite/table_catalog.h"
#include "sqlite/text_enumerator.h"
#include "sqlite/workspace_property_item.h"
#include "system/text.h"
#include "wendle/bstring.h"
#include "wendle/variant.h"

namespace {

constexpr LONG kLocalGeodatabase = 1;
// The characters a name may not hold: anything but letters, digits and "_" among the printable
// ASCII characters.
constexpr std::u16string_view kInvalidNameCharacters = u" `~!@#$%^&*()-+=|\\{}[]:;\"'<>,.?/";

// The parts of `name` through `outs` (any may be null), the last part through the last: absent
// leading parts are empty. E_INVALIDARG (reported) for more parts than `outs`.
HRESULT HandOutNameParts(BSTR name, std::initializer_list<BSTR*> outs) {
  for (BSTR* out : outs)
    if (out) *out = nullptr;
  const std::vector<std::u16string> parts = NameParts(WideTextOf(name));
  if (parts.size() > outs.size()) return ReportFailure(E_INVALIDARG, IID_ISqlNameRules, WideTextOf(name));
  const size_t absent = outs.size() - parts.size();
  size_t i = 0;
  HRESULT hr = S_OK;
  for (BSTR* out : outs) {
    if (out && SUCCEEDED(hr)) hr = HandOutText(i < absent ? u"" : std::u16string_view(parts[i - absent]), out);
    ++i;
  }
  if (FAILED(hr))  // none is handed out then
    for (BSTR* out : outs)
      if (out) SysFreeString(std::exchange(*out, nullptr));
  return hr;
}

}  // namespace

HRESULT SqliteWorkspace::Open(std::unique_ptr<SqliteDatabase> database, IWorkspaceProviderFactory* factory,
                              const IID& failingInterface, IWorkspace** workspace) {
  SqliteWorkspace* made = NewComObject<SqliteWorkspace>(nullptr);
  if (!made) return ReportFailure(E_OUTOFMEMORY, failingInterface, {});
  made->database_ = std::move(database);
  made->factory_.Assign(factory);
  *workspace = made;
  return S_OK;
}

HRESULT SqliteWorkspace::ConnectionPropertiesOf(const std::u16string& path, IPropertyCollection** properties) {
  if (!properties) return E_POINTER;
  *properties = nullptr;
  InterfacePtr<IPropertyCollection> made;
  HRESULT hr = made.CreateInstance(CLSID_PropertySet, nullptr, CLSCTX_INPROC_SERVER);
  if (SUCCEEDED(hr))
    hr = GuardOutOfMemory(IID_IWorkspace,
                          [&] { return made->SetProperty(BString(u"DATABASE"), Variant(std::u16string_view(path))); });
  if (SUCCEEDED(hr)) *properties = made.Detach();
  return hr;
}

// IWorkspace

HRESULT SqliteWorkspace::ConnectionProperties(IPropertyCollection** properties) {
  return ConnectionPropertiesOf(database_->Path(), properties);
}

HRESULT SqliteWorkspace::WorkspaceFactory(IWorkspaceProviderFactory** factory) {
  if (!factory) return E_POINTER;
  *factory = factory_.Get();
  if (*factory) (*factory)->AddRef();
  return S_OK;
}

HRESULT SqliteWorkspace::DatasetsOfType(LONG datasetType, IEnumDataset** datasets) {
  return ReturnNotImplemented(datasetType, datasets);
}

HRESULT SqliteWorkspace::WorkspaceType(LONG* type) { return HandOutValue(kLocalGeodatabase, type); }
HRESULT SqliteWorkspace::PathName(BSTR* path) { return HandOutText(database_->Path(), path); }
HRESULT SqliteWorkspace::RequiresDatasetOwnership(VARIANT_BOOL* required) { return HandOutFlag(false, required); }
HRESULT SqliteWorkspace::SkipsDictionaryLookups(VARIANT_BOOL* skips) { return HandOutFlag(false, skips); }
HRESULT SqliteWorkspace::Reserved8() { return ReturnNotImplemented(); }

HRESULT SqliteWorkspace::ExecuteSQL(BSTR statement) {
  return GuardOutOfMemory(IID_IWorkspace, [&] {
    std::u16string rewritten;
    HRESULT hr = RewriteStatement(WideTextOf(statement), IID_IWorkspace, &rewritten);
    return FAILED(hr) ? hr : database_->ExecuteCallerStatement(rewritten, IID_IWorkspace);
  });
}

// IDataset

HRESULT SqliteWorkspace::Name(BSTR* name) {
  return GuardOutOfMemory(IID_IDataset, [&] {
    return HandOutText(Utf8ToUtf16(std::filesystem::path(Utf16ToUtf8(database_->Path())).filename().string()), name);
  });
}

HRESULT SqliteWorkspace::FullName(INameMoniker** name) { return ReturnNotImplemented(name); }
HRESULT SqliteWorkspace::BrowseName(BSTR* name) { return Name(name); }
HRESULT SqliteWorkspace::SetBrowseName(BSTR name) { return ReturnNotImplemented(name); }
HRESULT SqliteWorkspace::Type(LONG* type) { return HandOutValue(kDatasetTypeWorkspace, type); }
HRESULT SqliteWorkspace::Category(BSTR* category) { return HandOutText(u"Local Geodatabase", category); }
HRESULT SqliteWorkspace::Subsets(IEnumDataset** subsets) { return ReturnNotImplemented(subsets); }

HRESULT SqliteWorkspace::Workspace(IWorkspace** workspace) {
  if (!workspace) return E_POINTER;
  *workspace = this;
  AddRef();
  return S_OK;
}

HRESULT SqliteWorkspace::PropertySet(IPropertyCollection** properties) { return ConnectionProperties(properties); }
HRESULT SqliteWorkspace::CanCopy(VARIANT_BOOL* can) { return HandOutFlag(false, can); }
HRESULT SqliteWorkspace::Copy(BSTR copyName, IWorkspace* target, IDataset** copy) {
  return ReturnNotImplemented(copyName, target, copy);
}
HRESULT SqliteWorkspace::CanDelete(VARIANT_BOOL* can) { return HandOutFlag(false, can); }
HRESULT SqliteWorkspace::Delete() { return ReturnNotImplemented(); }
HRESULT SqliteWorkspace::CanRename(VARIANT_BOOL* can) { return HandOutFlag(false, can); }
HRESULT SqliteWorkspace::Rename(BSTR name) { return ReturnNotImplemented(name); }

// IWorkspaceTransactions

HRESULT SqliteWorkspace::IsInTransaction(VARIANT_BOOL* open) { return HandOutFlag(database_->InTransaction(), open); }
HRESULT SqliteWorkspace::StartTransaction() { return database_->StartTransaction(IID_IWorkspaceTransactions); }
HRESULT SqliteWorkspace::CommitTransaction() { return database_->CommitTransaction(IID_IWorkspaceTransactions); }
HRESULT SqliteWorkspace::AbortTransaction() { return database_->AbortTransaction(IID_IWorkspaceTransactions); }

// IWorkspaceTableAccess

HRESULT SqliteWorkspace::OpenTable(BSTR name, IRowTable** table) {
  if (!table) return E_POINTER;
  *table = nullptr;
  return GuardOutOfMemory(IID_IWorkspaceTableAccess, [&] {
    std::u16string chosen;
    HRESULT hr = TableCatalog::ResolveTableName(*database_, WideTextOf(name), IID_IWorkspaceTableAccess, &chosen);
    std::shared_ptr<const TableDefinition> definition;
    if (SUCCEEDED(hr)) hr = TableCatalog::ReadTable(*database_, chosen, IID_IWorkspaceTableAccess, &definition);
    if (FAILED(hr)) return hr;
    return SqliteTable::Open(this, std::move(definition), IID_IWorkspaceTableAccess, table);
  });
}

HRESULT SqliteWorkspace::CreateTable(BSTR name, IFieldList* fields, IUID*, IUID*, BSTR, IRowTable** table) {
  if (!table) return E_POINTER;
  *table = nullptr;
  return GuardOutOfMemory(IID_IWorkspaceTableAccess, [&] {
    std::shared_ptr<const TableDefinition> definition;
    const HRESULT hr =
        TableCatalog::CreateTable(*database_, WideTextOf(name), fields, IID_IWorkspaceTableAccess, &definition);
    return FAILED(hr) ? hr : SqliteTable::Open(this, std::move(definition), IID_IWorkspaceTableAccess, table);
  });
}

HRESULT SqliteWorkspace::OpenFeatureClass(BSTR name, IGeometryClass** featureClass) {
  return ReturnNotImplemented(name, featureClass);
}
HRESULT SqliteWorkspace::OpenClassByName(BSTR name, IObjectClass** objectClass) {
  return ReturnNotImplemented(name, objectClass);
}
HRESULT SqliteWorkspace::OpenFeatureDataset(BSTR name, IFeatureDataset** dataset) {
  return ReturnNotImplemented(name, dataset);
}
HRESULT SqliteWorkspace::CreateFeatureClass(BSTR name, IFieldList* fields, IUID* instanceClassId,
                                            IUID* extensionClassId, LONG featureType, BSTR shapeFieldName,
                                            BSTR configKeyword, IGeometryClass** featureClass) {
  return ReturnNotImplemented(name, fields, instanceClassId, extensionClassId, featureType, shapeFieldName,
                              configKeyword, featureClass);
}

HRESULT SqliteWorkspace::CreateQueryDefinition(IQueryDefinition** query) {
  return SqliteQueryDefinition::Create(this, query);
}

HRESULT SqliteWorkspace::OpenQueryDefinition(BSTR name, IQueryDefinition* query, IUnknown** classContainer) {
  return ReturnNotImplemented(name, query, classContainer);
}
HRESULT SqliteWorkspace::OpenRelationshipClass(BSTR name, IUnknown** relationshipClass) {
  return ReturnNotImplemented(name, relationshipClass);
}
HRESULT SqliteWorkspace::CreateRelationshipClass(BSTR name, IUnknown* origin, IUnknown* destination,
                                                 IPropertyCollection* settings, IUnknown** relationshipClass) {
  return ReturnNotImplemented(name, origin, destination, settings, relationshipClass);
}

// ISqlNameRules

HRESULT SqliteWorkspace::BuildQualifiedName(BSTR, BSTR, BSTR table, BSTR* name) {
  return GuardOutOfMemory(IID_ISqlNameRules, [&] {
    const std::u16string text = WideTextOf(table);
    const bool quoted = text.size() >= 2 && text.front() == u'"' && text.back() == u'"';
    return HandOutText(!quoted && text.find(u'.') != std::u16string::npos ? QuoteIdentifier(text) : text, name);
  });
}

HRESULT SqliteWorkspace::QualifyColumnName(BSTR qualifiedTable, BSTR column, BSTR* name) {
  return GuardOutOfMemory(IID_ISqlNameRules, [&] {
    const std::u16string table = WideTextOf(qualifiedTable);
    return HandOutText(table.empty() ? WideTextOf(column) : table + u"." + WideTextOf(column), name);
  });
}

HRESULT SqliteWorkspace::SplitQualifiedName(BSTR name, BSTR* database, BSTR* owner, BSTR* table) {
  return GuardOutOfMemory(IID_ISqlNameRules, [&] { return HandOutNameParts(name, {database, owner, table}); });
}

HRESULT SqliteWorkspace::SplitColumnName(BSTR name, BSTR* database, BSTR* owner, BSTR* table, BSTR* column) {
  return GuardOutOfMemory(IID_ISqlNameRules, [&] { return HandOutNameParts(name, {database, owner, table, column}); });
}

HRESULT SqliteWorkspace::FunctionName(LONG code, BSTR* name) {
  const char16_t* text = code == 10 ? u"LOWER" : code == 14 ? u"UPPER" : u"";
  const HRESULT hr = HandOutText(text, name);
  return FAILED(hr) ? hr : *text ? S_OK : S_FALSE;
}

HRESULT SqliteWorkspace::SpecialCharacter(LONG code, BSTR* text) {
  static constexpr const char16_t* kCharacters[] = {u"%", u"_", u"\"", u"\"", u"", u""};
  const bool known = code >= 1 && code <= 6;
  const HRESULT hr = HandOutText(known ? kCharacters[code - 1] : u"", text);
  return FAILED(hr) ? hr : known ? S_OK : S_FALSE;
}

HRESULT SqliteWorkspace::ReservedWords(IEnumBSTR** words) {
  if (!words) return E_POINTER;
  *words = nullptr;
  return GuardOutOfMemory(IID_ISqlNameRules, [&] {
    std::vector<std::u16string> keywords;
    for (int i = 0; i < sqlite3_keyword_count(); ++i) {
      const char* keyword = nullptr;
      int length = 0;
      if (sqlite3_keyword_name(i, &keyword, &length) == SQLITE_OK)
        keywords.push_back(Utf8ToUtf16(std::string_view(keyword, size_t(length))));
    }
    return TextEnumerator::Create(std::move(keywords), words);
  });
}

HRESULT SqliteWorkspace::InvalidCharacters(BSTR* characters) { return HandOutText(kInvalidNameCharacters, characters); }
HRESULT SqliteWorkspace::ReservedOperation1() { return ReturnNotImplemented(); }
HRESULT SqliteWorkspace::ReservedOperation2() { return ReturnNotImplemented(); }
HRESULT SqliteWorkspace::ComparisonsNeedUpper(VARIANT_BOOL* needUpper) { return HandOutFlag(true, needUpper); }

// IWorkspaceProperties

HRESULT SqliteWorkspace::Property(LONG group, LONG code, IWorkspaceProperty** property) {
  VARIANT value;
  VariantInit(&value);
  const bool inListLimit = group == 1 && code == 8;  // the longest ID list a query should carry
  if (inListLimit) {
    value.vt = VT_I4;
    value.lVal = 1000;
  }
  const HRESULT hr = WorkspacePropertyItem::Create(value, inListLimit, property);
  return FAILED(hr) ? ReportFailure(hr, IID_IWorkspaceProperties, {}) : hr;
}

// ITableIdSetSupport

HRESULT SqliteWorkspace::SupportsIdSetFilter(VARIANT_BOOL* supported) { return HandOutFlag(true, supported); }
