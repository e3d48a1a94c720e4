/*
 * Implements the workspace over one SQLite file: it lists, opens and creates tables, classes and
 * feature datasets, and answers for transactions, schema locks, SQL naming and file identity. To
 * open by name, ReadNamedTable turns the name into a stored definition; a plain table name then
 * becomes a bare SqliteTable, while another name becomes a class, looked for first among the
 * relationship classes and, on the route through datasets, among the members of a feature dataset.
 * The workspace owns the one SqliteDatabase and its edit session refers to it, so Open sets the
 * database before the session. Delta tables of edit sessions are stored in the same file under
 * names tagged with process and workspace, so that leftovers can be told from tables in use.
 */
#include "sqlite/sqlite_workspace.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "com/array_enumerator.h"
#include "com/class_ids.h"
#include "com/method_bodies.h"
#include "com/kept_error_info.h"
#include "com/out_of_memory_guard.h"
#include "classes/class_id_hand_out.h"
#include "classes/schema_lock_file_path.h"
#include "datasets/geometric_network_enumerator.h"
#include "datasets/workspace_property.h"
#include "dictionary/dictionary_transaction.h"
#include "dictionary/feature_class_records.h"
#include "dictionary/field_info_records.h"
#include "dictionary/field_list_helpers.h"
#include "dictionary/geodatabase_settings.h"
#include "editing/edit_session_delta.h"
#include "dictionary/object_class_records.h"
#include "interfaces/classes.h"
#include "interfaces/fields.h"
#include "ole/error_info.h"
#include "wendle/hand_out.h"
#include "common/listed_datasets.h"
#include "common/system_table_fields.h"
#include "common/sql_name_rules.h"
#include "common/sql_quoting.h"
#include "common/stored_relationship_classes.h"
#include "common/tagged_delta_table.h"
#include "common/workspace_factory_parts.h"
#include "common/workspace_metadata_store.h"
#include "sqlite/sql_translator.h"
#include "sqlite/schema_lock_file.h"
#include "common/stored_catalog_names.h"
#include "sqlite/sqlite_feature_dataset.h"
#include "sqlite/sqlite_object_class.h"
#include "common/query_class_container.h"
#include "sqlite/sqlite_query_definition.h"
#include "sqlite/sqlite_query_table.h"
#include "sqlite/sqlite_table.h"
#include "sqlite/table_catalog.h"
#include "common/text_enumerator.h"
#include "sqlite/dataset_lookup.h"
#include "system/text.h"
#include "wendle/bstring.h"
#include "wendle/duplicable_helpers.h"
#include "wendle/variant.h"
#include "workspace/transaction_end_notice.h"

namespace {

constexpr const char16_t* kWorkspaceCategory = u"Local Geodatabase";

}  // namespace

// Builds the workspace in steps, any of which may fail. From Attach on, `held` owns the new
// object, so each early return releases it and runs FinalRelease on a half-built workspace; that
// is why FinalRelease tests the members it uses. `*workspace` is written only on success. Only
// S_FALSE from the dictionary lookup marks the file as one without system tables; a failed lookup
// does not.
HRESULT SqliteWorkspace::Open(std::unique_ptr<SqliteDatabase> database, IWorkspaceProviderFactory* factory,
                              IWorkspaceCache* openWorkspaces, const IID& failingInterface, IWorkspace** workspace) {
  // Made before the workspace object, so that a failure here leaves nothing to undo.
  InterfacePtr<IPropertyCollection> properties;
  HRESULT hr = ConnectionPropertiesOf(database->Path(), properties.Reset());
  if (FAILED(hr)) return hr;
  SqliteWorkspace* made = NewComObject<SqliteWorkspace>(nullptr);
  if (!made) return ReportFailure(E_OUTOFMEMORY, failingInterface, {});
  InterfacePtr<IWorkspace> held;
  held.Attach(made);
  // The path is still read through the parameter `database` here; the move further down empties
  // it, so this step has to stay above it.
  hr = GuardOutOfMemory(failingInterface, [&] {
    made->SetConnectionProperties(properties.Get());
    made->SetCategoryText(kWorkspaceCategory);
    return made->SetPathName(BString(database->Path().c_str()));
  });
  if (FAILED(hr)) return hr;
  made->SetWorkspaceFactory(factory);
  // The database is moved in before the edit session is made, because the session is constructed
  // from `*made->database_`.
  made->database_ = std::move(database);
  made->editSession_.emplace(*made, *made->database_);
  // A file without the dictionary's tables (made so, or before they existed) keeps no records: its
  // classes edit in the file variant of the edit session.
  made->withoutSystemTables_ =
      TableCatalog::TableExists(*made->database_, u"GDB_ObjectClasses", failingInterface) == S_FALSE;
  if (FAILED(hr = made->LoadWorkspaceExtensions())) return hr;  // the release shuts the loaded ones down
  // Adding to the cache comes last, when no later step can fail, so the cache is never given a
  // workspace that Open then drops. openWorkspaces_ is set only after Add succeeded; FinalRelease
  // takes it as the sign that there is an entry to remove.
  if (openWorkspaces) {
    if (FAILED(hr = openWorkspaces->Add(held.Get()))) return ReportFailure(hr, failingInterface, {});
    made->openWorkspaces_.Assign(openWorkspaces);
  }
  *workspace = held.Detach();
  return S_OK;
}

// Takes the workspace apart in a fixed order: out of the cache first, then the edit session, the
// delta tag and the extensions, and the base class last. The session must end while database_ is
// still there, since it was built on it. Both tests are needed because Open can release an object
// whose cache or session was never set.
void SqliteWorkspace::FinalRelease() noexcept {
  if (openWorkspaces_) openWorkspaces_->Remove(static_cast<IWorkspace*>(this));  // never found again once going
  // Edited classes none but their sessions held let go of the workspace; ending the session
  // unsaved (as StopEditing(FALSE)) lets them go in turn. Their edits were never saved.
  if (editSession_) editSession_->Abandon();
  // Comes after the session has ended: once the serial is forgotten, another workspace of this
  // process would take delta tables with this tag for leftovers.
  ForgetDeltaTag();
  ShutdownExtensions();
  WorkspaceBase::FinalRelease();
}

// Describes a file as a property set with one entry, DATABASE, holding the path. The set is handed
// out only when both making and filling it succeeded; on failure `*properties` stays null.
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

HRESULT SqliteWorkspace::DatasetsOfType(LONG datasetType, IEnumDataset** datasets) {
  if (!datasets) return E_POINTER;
  *datasets = nullptr;
  // Three dataset types are answered from the dictionary; every other type, kDatasetTypeAny
  // included, is answered by walking the stored tables. A request for any type therefore lists
  // tables and feature classes, but does not go through the dictionary's list of feature datasets.
  if (datasetType != kDatasetTypeFeatureDataset && datasetType != kDatasetTypeFeatureClass &&
      datasetType != kDatasetTypeRelationshipClass)
    return StoredTablesOfType(datasetType, datasets);
  // The feature datasets, stand-alone feature classes and relationship classes the dictionary
  // lists, each opened by this workspace (a name object would open the file's shared workspace,
  // which for a workspace on a connection of its own is another).
  return GuardOutOfMemory(IID_IWorkspace, [&] {
    std::vector<InterfacePtr<IDataset>> found;
    const HRESULT hr = ListedDatasetsOfType(static_cast<IWorkspace*>(this), datasetType, &found);
    return FAILED(hr) ? hr : ListWithTestDatasets(datasetType, std::move(found), datasets);
  });
}

// Appends the registered test datasets of the wanted type (of any type for kDatasetTypeAny) to
// `found` and hands the whole out as an enumerator. Both listing routes end here, so test datasets
// appear whichever route was taken.
HRESULT SqliteWorkspace::ListWithTestDatasets(LONG datasetType, std::vector<InterfacePtr<IDataset>> found,
                                              IEnumDataset** datasets) {
  // A stood-in relationship class is listed through its GDB_RelClasses row, opened by its name.
  for (const auto& [type, dataset] : testDatasets_)
    if ((datasetType == kDatasetTypeAny || datasetType == type) && type != kDatasetTypeRelationshipClass)
      found.push_back(dataset);
  // `items` is filled with bare pointers borrowed from `found`, so `found` has to outlive the call
  // that makes the enumerator.
  BaseArray<IDataset*> items;
  for (const InterfacePtr<IDataset>& dataset : found) items.Add(dataset.Get());
  return ArrayEnumerator<IEnumDataset>::Create(nullptr, items, true, datasets);
}

// Walks the user tables in the file, reads each definition, filters by type and opens what is
// left. A definition that cannot be read ends the listing with its failure, while a dataset that
// cannot be opened is usually skipped, so one bad class does not hide the others.
HRESULT SqliteWorkspace::StoredTablesOfType(LONG datasetType, IEnumDataset** datasets) {
  return GuardOutOfMemory(IID_IWorkspace, [&] {
    std::vector<std::u16string> names;
    HRESULT hr = TableCatalog::UserTableNames(*database_, IID_IWorkspace, &names);
    std::vector<InterfacePtr<IDataset>> found;
    for (size_t i = 0; SUCCEEDED(hr) && i < names.size(); ++i) {
      std::shared_ptr<const TableDefinition> definition;
      hr = TableCatalog::ReadTable(*database_, names[i], IID_IWorkspace, &definition);
      if (FAILED(hr)) break;
      // The type follows from the position of the shape field: with shapeField 0 or 3 the table
      // counts as a feature class, with -1 as a plain table. Filtering on it before opening saves
      // opening datasets nobody asked for.
      const LONG type = definition->shapeField >= 0 ? kDatasetTypeFeatureClass : kDatasetTypeTable;
      if (datasetType != kDatasetTypeAny && datasetType != type) continue;
      if (HasDeltaColumns(definition->fieldList.Get())) continue;  // an edit session's scratch
      InterfacePtr<IDataset> dataset;
      // The definition is moved away here, so the type and the delta columns have to be examined
      // before this call.
      const HRESULT opened = OpenDefinedTable(std::move(definition), IID_IWorkspace, uuidof<IDataset>(),
                                              reinterpret_cast<void**>(dataset.Reset()));
      // A class that cannot be opened (a damaged record of its own) is passed over, as the other
      // listings pass over it; it answers its failure when opened by name. Memory running out ends
      // the listing.
      if (opened == E_OUTOFMEMORY) hr = opened;
      else if (SUCCEEDED(opened)) found.push_back(std::move(dataset));
      else SetErrorInfo(0, nullptr);
    }
    return FAILED(hr) ? hr : ListWithTestDatasets(datasetType, std::move(found), datasets);
  });
}

// Keeps a reference to the dataset until ClearDatasetsForTesting or the end of the workspace.
void SqliteWorkspace::AddDatasetForTesting(LONG datasetType, IDataset* dataset) {
  testDatasets_.emplace_back(datasetType, InterfacePtr<IDataset>(dataset));
}

// Opens the SqliteTable straight from its definition, past OpenDefinedTable. For the name of a
// class the caller thus gets the bare storage table, not the class object OpenTable would give.
HRESULT SqliteWorkspace::OpenStoredTableForTesting(BSTR name, IRowTable** table) {
  if (!table) return E_POINTER;
  *table = nullptr;
  return GuardOutOfMemory(IID_IWorkspaceTableAccess, [&] {
    std::shared_ptr<const TableDefinition> definition;
    const HRESULT hr = ReadNamedTable(name, IID_IWorkspaceTableAccess, &definition);
    return FAILED(hr) ? hr : SqliteTable::Open(this, std::move(definition), IID_IWorkspaceTableAccess, table);
  });
}

void SqliteWorkspace::ClearDatasetsForTesting() noexcept { testDatasets_.clear(); }

// IsWorkspaceOfThisFile compares another workspace's type with this same value before it asks for
// a path, so the two have to change together.
HRESULT SqliteWorkspace::WorkspaceType(LONG* type) { return HandOutValue(kLocalGeodatabase, type); }
HRESULT SqliteWorkspace::RequiresDatasetOwnership(VARIANT_BOOL* required) { return HandOutFlag(false, required); }
HRESULT SqliteWorkspace::SkipsDictionaryLookups(VARIANT_BOOL* skips) {
  return HandOutFlag(withoutSystemTables_, skips);
}
HRESULT SqliteWorkspace::Reserved8() { return ReturnNotImplemented(); }

// The caller's statement is rewritten before it reaches the database; when the rewriting fails,
// nothing is executed and that failure is the answer.
HRESULT SqliteWorkspace::ExecuteSQL(BSTR statement) {
  return GuardOutOfMemory(IID_IWorkspace, [&] {
    std::u16string rewritten;
    HRESULT hr = RewriteStatement(WideTextOf(statement), IID_IWorkspace, &rewritten);
    return FAILED(hr) ? hr : database_->ExecuteCallerStatement(rewritten, IID_IWorkspace);
  });
}

// IDataset

HRESULT SqliteWorkspace::Name(BSTR* name) {
  // The name is the last part of the database path with its extension: "/data/city.sqlite" answers
  // "city.sqlite". The path goes through UTF-8 because std::filesystem takes narrow strings in
  // that form here.
  return GuardOutOfMemory(IID_IDataset, [&] {
    return HandOutText(Utf8ToUtf16(std::filesystem::path(Utf16ToUtf8(database_->Path())).filename().string()), name);
  });
}

HRESULT SqliteWorkspace::Category(BSTR* category) { return HandOutText(CategoryText(), category); }
HRESULT SqliteWorkspace::Rename(BSTR name) { return ReturnNotImplemented(name); }

// IWorkspaceObjectCache

HRESULT SqliteWorkspace::ReservedCache1() { return ReturnNotImplemented(); }
HRESULT SqliteWorkspace::ReservedCache2() { return ReturnNotImplemented(); }
HRESULT SqliteWorkspace::ReservedCache3() { return ReturnNotImplemented(); }

// Reads the definition first, since both the drop and the delta test after it need it, and the
// file can no longer supply it once the table is gone. The lock file is removed only after a
// successful drop, and only for a delta table; the lock file of any other table is left in place.
HRESULT SqliteWorkspace::DropClassTable(BSTR qualifiedName) {
  return GuardOutOfMemory(IID_IWorkspaceObjectCache, [&] {
    std::shared_ptr<const TableDefinition> definition;
    HRESULT hr = ReadNamedTable(qualifiedName, IID_IWorkspaceObjectCache, &definition);
    if (SUCCEEDED(hr)) hr = TableCatalog::DropTable(*database_, *definition, IID_IWorkspaceObjectCache);
    if (SUCCEEDED(hr) && IsDeltaTable(*definition)) RemoveLockFile(definition->name);
    return hr;
  });
}

// Recognises a delta table by its first three columns, which must be the ID, is-new and is-deleted
// fields in that order, ignoring case. The size test keeps the loop inside the field list: a table
// of two fields answers false before any name is compared. The same columns further back in the
// table do not count.
bool SqliteWorkspace::IsDeltaTable(const TableDefinition& table) {
  const OLECHAR* const columns[] = {kDeltaIdField, kDeltaIsNewField, kDeltaIsDeletedField};
  if (table.fields.size() < std::size(columns)) return false;
  for (size_t i = 0; i < std::size(columns); ++i)
    if (CompareNoCase(table.fields[i].name, columns[i]) != 0) return false;
  return true;
}

// Does its best and reports nothing: if the path cannot be worked out, or the file is missing or
// cannot be removed, the drop that called it still succeeds. The overload of remove with an error
// code is used so that a file system error is not thrown.
void SqliteWorkspace::RemoveLockFile(std::u16string_view name) const {
  std::u16string path;
  std::error_code ignored;  // a file that stays is only clutter
  if (SUCCEEDED(SchemaLockFilePath(database_->Path(), name, &path))) std::filesystem::remove(Utf16ToUtf8(path), ignored);
}

HRESULT SqliteWorkspace::EnumFeatureDatasetMembers(LONG contentsOp, IDatasetMoniker* featureDatasetName,
                                                   IDatasetMonikerEnumerator** members) {
  return StoredCatalogNames::FeatureDatasetMembers(contentsOp, featureDatasetName, members);
}

// The provider's operations without a role

HRESULT SqliteWorkspace::ReservedExtensionDatasets() { return ReturnNotImplemented(); }
HRESULT SqliteWorkspace::ProviderOperationA() { return ReturnNotImplemented(); }
HRESULT SqliteWorkspace::ProviderOperationB() { return ReturnNotImplemented(); }
HRESULT SqliteWorkspace::ReservedSetup1() { return ReturnNotImplemented(); }
HRESULT SqliteWorkspace::ReservedSetup2() { return ReturnNotImplemented(); }
HRESULT SqliteWorkspace::ReservedSetup3() { return ReturnNotImplemented(); }
HRESULT SqliteWorkspace::ReservedSetup4() { return ReturnNotImplemented(); }
HRESULT SqliteWorkspace::ReservedSetup5() { return ReturnNotImplemented(); }
HRESULT SqliteWorkspace::ReservedSetup6() { return ReturnNotImplemented(); }
HRESULT SqliteWorkspace::ReservedVirtual1() { return ReturnNotImplemented(); }
HRESULT SqliteWorkspace::ReservedVirtual2() { return ReturnNotImplemented(); }
HRESULT SqliteWorkspace::ReservedVirtual3() { return ReturnNotImplemented(); }
HRESULT SqliteWorkspace::IsGeodatabaseAdministrator(VARIANT_BOOL* administrator) {
  return HandOutFlag(true, administrator);
}

// IWorkspaceTransactions

HRESULT SqliteWorkspace::IsInTransaction(VARIANT_BOOL* open) { return HandOutFlag(database_->InTransaction(), open); }
HRESULT SqliteWorkspace::StartTransaction() { return database_->StartTransaction(IID_IWorkspaceTransactions); }
// Once the transaction has ended the open datasets keep or take back what it changed of them: a
// commit that fails with the transaction gone rolled it back.
HRESULT SqliteWorkspace::CommitTransaction() {
  // The datasets are told only when the database is no longer in a transaction. If one is still
  // open after the call, nothing has ended, and `hr` goes back with their pending changes
  // untouched. Once it is closed, success tells them to keep their changes and failure tells them
  // to take them back.
  const HRESULT hr = database_->CommitTransaction(IID_IWorkspaceTransactions);
  if (database_->InTransaction()) return hr;
  TellTransactionEnded(*this, SUCCEEDED(hr));
  return hr;
}
HRESULT SqliteWorkspace::AbortTransaction() {
  // As in the commit, a transaction still open means there is nothing to tell yet. Once it is
  // closed the datasets are always told to take their changes back, even when `hr` is a failure,
  // because an aborted transaction keeps none of them.
  const HRESULT hr = database_->AbortTransaction(IID_IWorkspaceTransactions);
  if (database_->InTransaction()) return hr;
  TellTransactionEnded(*this, false);
  return hr;
}

// IWorkspaceSavepoints

HRESULT SqliteWorkspace::BeginSavepoint() { return savepoints_.Begin(*database_); }
HRESULT SqliteWorkspace::ReleaseSavepoint() { return savepoints_.Release(); }
HRESULT SqliteWorkspace::RollbackSavepoint() { return savepoints_.Rollback(); }

HRESULT SqliteWorkspace::TransactionEnds(ULONG* count) { return HandOutValue(ULONG(database_->TransactionEnds()), count); }
HRESULT SqliteWorkspace::ChangeStamp(ULONGLONG* stamp) {
  return HandOutValue(ULONGLONG(database_->ChangeStamp()), stamp);
}

// IWorkspaceTableAccess

HRESULT SqliteWorkspace::OpenTable(BSTR name, IRowTable** table) {
  if (!table) return E_POINTER;
  *table = nullptr;
  return GuardOutOfMemory(IID_IWorkspaceTableAccess, [&] {
    std::shared_ptr<const TableDefinition> definition;
    // Resolves the name before anything is opened, so that the tests below work on the name as
    // stored and not as the caller spelled it.
    HRESULT hr = ReadNamedTable(name, IID_IWorkspaceTableAccess, &definition);
    if (FAILED(hr)) return hr;
    // A relationship class's table opens as the class itself: one object, one edit session.
    if (!IsPlainTableName(definition->name) &&
        (hr = OpenRelationshipTable(this, BString(definition->name.c_str()), uuidof<IRowTable>(),
                                     reinterpret_cast<void**>(table))) != S_FALSE)
      return hr;
    // Reached for a plain table name, or when OpenRelationshipTable answered S_FALSE because no
    // relationship class has this table. Any other answer, failure included, was returned above.
    // The definition is moved only here, since the relationship test still reads its name.
    return OpenDefinedTable(std::move(definition), IID_IWorkspaceTableAccess, uuidof<IRowTable>(),
                            reinterpret_cast<void**>(table));
  });
}

// The fork between the two kinds of table: a name that is not plain opens as a class, by way of
// its feature dataset if it has one, and a plain name as a SqliteTable. Both OpenTable and the
// listing come through here, so they give the same kind of object for the same name.
HRESULT SqliteWorkspace::OpenDefinedTable(std::shared_ptr<const TableDefinition> definition,
                                          const IID& failingInterface, REFIID iid, void** dataset) {
  if (!IsPlainTableName(definition->name))
    return OpenUserClass(std::move(definition), ClassRoute::kThroughDataset, failingInterface, iid, dataset);
  InterfacePtr<IRowTable> table;
  const HRESULT hr = SqliteTable::Open(this, std::move(definition), failingInterface, table.Reset());
  // The local reference is dropped on return; what stays is the one QueryInterface gives. If the
  // table lacks the interface, the new object goes away with the local pointer.
  return FAILED(hr) ? hr : table->QueryInterface(iid, dataset);
}

// Like OpenTable, but for callers that need a class: a plain table name is refused as not
// implemented instead of being opened as a table. `route` is passed on to OpenUserClass and does
// not affect the relationship class test, which comes first.
HRESULT SqliteWorkspace::OpenClass(BSTR name, ClassRoute route, const IID& failingInterface, REFIID iid,
                                   void** objectClass) {
  return GuardOutOfMemory(failingInterface, [&] {
    std::shared_ptr<const TableDefinition> definition;
    HRESULT hr = ReadNamedTable(name, failingInterface, &definition);
    if (FAILED(hr)) return hr;
    if (IsPlainTableName(definition->name)) return ReturnNotImplemented();
    // A relationship class's table opens as the class itself: one object, one edit session.
    if ((hr = OpenRelationshipTable(this, BString(definition->name.c_str()), iid, objectClass)) != S_FALSE) return hr;
    return OpenUserClass(std::move(definition), route, failingInterface, iid, objectClass);
  });
}

// Decides whether a class is opened by itself or through the feature dataset it belongs to. The
// dictionary is searched only on the route through datasets and only when the class is not in the
// cache already; `cached` serves for that test alone and is not handed out. S_OK from
// FindBoundMember names the dataset and the class ID, S_FALSE means a class on its own, and a
// failure ends the opening.
HRESULT SqliteWorkspace::OpenUserClass(std::shared_ptr<const TableDefinition> definition, ClassRoute route,
                                       const IID& failingInterface, REFIID iid, void** objectClass) {
  const BString name(definition->name.c_str());
  InterfacePtr<IUnknown> cached;
  if (route == ClassRoute::kThroughDataset && FindCachedClass(name, cached.Reset()) != S_OK) {
    LONG classId = -1;
    BString datasetName;
    // A file made before the system tables keeps no records of members.
    const HRESULT hr =
        WithoutSystemTables() ? S_FALSE : FindBoundMember(static_cast<IWorkspace*>(this), name, &classId, &datasetName);
    if (FAILED(hr)) return hr;
    if (hr == S_OK) return OpenThroughDataset(datasetName, classId, iid, objectClass);
  }
  return SqliteObjectClass::Open(this, std::move(definition), failingInterface, iid, objectClass);
}

// Opens the feature dataset first and then asks it for the member with this class ID. The local
// pointer keeps the dataset alive while the member is being opened.
HRESULT SqliteWorkspace::OpenThroughDataset(BSTR datasetName, LONG classId, REFIID iid, void** objectClass) {
  InterfacePtr<IFeatureDataset> dataset;
  const HRESULT hr = SqliteFeatureDataset::Open(this, datasetName, dataset.Reset());
  return FAILED(hr) ? hr : OpenBoundMember(dataset.Get(), classId, iid, objectClass);
}

// Resolves the caller's name to the one the catalog chooses, then reads that table's definition.
// The name operations here share this step, so a name resolves the same way for opening as for
// dropping.
HRESULT SqliteWorkspace::ReadNamedTable(BSTR name, const IID& failingInterface,
                                        std::shared_ptr<const TableDefinition>* definition) {
  std::u16string chosen;
  const HRESULT hr = TableCatalog::ResolveTableName(*database_, WideTextOf(name), failingInterface, &chosen);
  return FAILED(hr) ? hr : TableCatalog::ReadTable(*database_, chosen, failingInterface, definition);
}

HRESULT SqliteWorkspace::CreateTable(BSTR name, IFieldList* fields, IUID* instanceClassId, IUID* extensionClassId,
                                     BSTR configKeyword, IRowTable** table) {
  if (!table) return E_POINTER;
  *table = nullptr;
  // The keyword is remembered before the name or the fields are examined, so it stays on record
  // even when the creation then fails.
  if (FAILED(RememberClassCreation(name, configKeyword))) return E_OUTOFMEMORY;
  // This test must come before the one for classes: a delta table's name is not plain either, so
  // without it the table would go to CreateClass and be made as a class.
  if (!IsPlainTableName(WideTextOf(name)) && HasDeltaColumns(fields))
    return CreateDeltaTable(name, fields, uuidof<IRowTable>(), reinterpret_cast<void**>(table));
  // This call has no parameters for geometry, so the class is made with the simple feature type
  // and no shape field name; CreateFeatureClass is the way to give both.
  if (!IsPlainTableName(WideTextOf(name)))
    return CreateClass(name, fields, instanceClassId, extensionClassId, kSimpleFeatureType, nullptr,
                       uuidof<IRowTable>(), reinterpret_cast<void**>(table));
  return GuardOutOfMemory(IID_IWorkspaceTableAccess, [&] {
    std::shared_ptr<const TableDefinition> definition;
    HRESULT hr =
        TableCatalog::CreateTable(*database_, WideTextOf(name), fields, IID_IWorkspaceTableAccess, &definition);
    if (FAILED(hr) || FAILED(hr = SqliteTable::Open(this, std::move(definition), IID_IWorkspaceTableAccess, table)))
      return hr;
    // The table is made whatever the extensions answer; a failing one's report is dropped, so that
    // no later error carries it.
    if (FAILED(NotifyDatasetCreated(InterfacePtr<IDataset>::ConstructQuery(*table).Get()))) SetErrorInfo(0, nullptr);
    return S_OK;
  });
}

namespace {

// The serials of this process's workspaces that made their delta tag, while they live: a delta
// table tagged with this process and a serial not among them is the leftover of a workspace let go
// of (whose session's drop failed, or whose file was copied mid-session), as ended as one of a
// process that is gone.
class LiveDeltaSerials {
 public:
  // Raising the counter and reading it back happen under one lock, so the value returned is the
  // one inserted even when two threads add at once. The first serial is 1, which leaves 0 free to
  // mean that a workspace has no tag.
  static uint32_t Add() {
    std::lock_guard<std::mutex> hold(Lock());
    Serials().insert(++Next());
    return Next();
  }
  static void Remove(uint32_t serial) noexcept {
    std::lock_guard<std::mutex> hold(Lock());
    Serials().erase(serial);
  }
  static bool Holds(uint32_t serial) {
    std::lock_guard<std::mutex> hold(Lock());
    return Serials().contains(serial);
  }

 private:
  // Made once and never destroyed: a workspace a program keeps in a static of its own is let go
  // while the program's statics are destroyed, maybe after these would have been.
  static std::mutex& Lock() {
    static auto* lock = new std::mutex;
    return *lock;
  }
  static std::set<uint32_t>& Serials() {
    static auto* serials = new std::set<uint32_t>;
    return *serials;
  }
  static uint32_t& Next() {
    static uint32_t next = 0;
    return next;
  }
};

}  // namespace

// A serial of 0 means no delta table was ever asked for, so there is nothing to remove. The tag
// itself is not cleared, so this is only for a workspace on its way out: a table made afterwards
// would carry a tag that counts as ended.
void SqliteWorkspace::ForgetDeltaTag() noexcept {
  if (deltaSerial_) LiveDeltaSerials::Remove(deltaSerial_);
}

// Stores a delta table as the requested name plus this workspace's tag. In process 4321 with
// serial 2, "D_Roads" becomes "D_Roads_4321_2". Two workspaces editing the same class in one file
// thus get tables of their own. The tag is made at the first delta table and reused for every
// later one.
HRESULT SqliteWorkspace::CreateDeltaTable(BSTR name, IFieldList* fields, REFIID iid, void** table) {
  return GuardOutOfMemory(IID_IWorkspaceTableAccess, [&] {
    if (deltaTag_.empty()) {
      // The serial is listed as live before any table carries it; otherwise another workspace of
      // this process could find the new table and take it for a leftover.
      deltaSerial_ = LiveDeltaSerials::Add();
      deltaTag_ = Utf8ToUtf16(std::to_string(getpid()) + "_" + std::to_string(deltaSerial_));
    }
    const std::u16string own = std::u16string(WideTextOf(name)) + u"_" + deltaTag_;
    std::vector<std::u16string> ended;
    // Collects leftovers under the same requested name only; delta tables of other classes are not
    // looked at here.
    if (const HRESULT hr = EndedProcessesDeltaTables(WideTextOf(name), &ended); FAILED(hr)) return hr;
    return CreateTaggedDeltaTable(static_cast<IWorkspace*>(this), own, ended, [&] {
      std::shared_ptr<const TableDefinition> definition;
      const HRESULT hr = TableCatalog::CreateTable(*database_, own, fields, IID_IWorkspaceTableAccess, &definition);
      return FAILED(hr) ? hr : OpenDefinedTable(std::move(definition), IID_IWorkspaceTableAccess, iid, table);
    });
  });
}

namespace {

// Whether the delta table tag `tag` ("<process ID>_<serial>") is of a workspace that ended: of this
// process and no live workspace (LiveDeltaSerials), or of a process gone from this machine. False for
// a text of another form.
bool TagEnded(std::u16string_view tag) {
  // Splits at the first underscore: "4321_2" gives process 4321 and serial 2. A text with a second
  // underscore, such as "4321_2_7", fails the digit test on its latter part and counts as not
  // ended, so a table whose name only resembles a delta table's is left alone.
  const size_t mark = tag.find(u'_');
  // At most nine digits keeps the number within 32 bits (999999999 is below 2147483647), so
  // neither the conversions nor the casts below can overflow. Refusing a leading zero also rules
  // out process 0, which kill would take to mean the caller's own process group.
  const auto digits = [](std::u16string_view text) {
    return !text.empty() && text.size() <= 9 && text[0] != u'0' &&
           std::all_of(text.begin(), text.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; });
  };
  if (mark == std::u16string_view::npos || !digits(tag.substr(0, mark)) || !digits(tag.substr(mark + 1)))
    return false;
  const pid_t process = pid_t(std::stol(Utf16ToUtf8(tag.substr(0, mark))));
  // This process is certainly running, so the process test would say nothing; whether the
  // workspace still lives is decided by its serial.
  if (process == getpid()) return !LiveDeltaSerials::Holds(uint32_t(std::stoul(Utf16ToUtf8(tag.substr(mark + 1)))));
  // Signal 0 delivers nothing and only tests whether the process exists. Only ESRCH counts as
  // gone: EPERM means that it runs under another user, and its table must stay. If the system has
  // given the number to a new process, the table counts as in use.
  return kill(process, 0) != 0 && errno == ESRCH;
}

}  // namespace

// Finds the tables named `name`, an underscore and a tag whose workspace has ended. Nothing is
// dropped here; the names go to the caller, which passes them on when it makes its own table.
HRESULT SqliteWorkspace::EndedProcessesDeltaTables(std::u16string_view name, std::vector<std::u16string>* ended) {
  std::vector<std::u16string> tables;
  const HRESULT hr = TableCatalog::UserTableNames(*database_, IID_IWorkspaceTableAccess, &tables);
  if (FAILED(hr)) return hr;
  // The underscore belongs to the prefix, so that for "D_1" the table "D_1_4321_2" matches and
  // yields the tag "4321_2", while "D_12_4321_2" does not match. Both sides are folded to upper
  // case because the comparison ignores case.
  const std::u16string prefix = FoldUpper(std::u16string(name) + u"_");
  for (std::u16string& table : tables) {
    // A table exactly as long as the prefix has no room for a tag, so it is passed over as well.
    if (table.size() <= prefix.size() || FoldUpper(std::u16string_view(table).substr(0, prefix.size())) != prefix)
      continue;
    if (TagEnded(std::u16string_view(table).substr(prefix.size()))) ended->push_back(std::move(table));
  }
  return S_OK;
}

// Supplies the SQLite steps to StoredObjectClass::CreateClass, which decides when they run: the
// first callback creates the stored table, the second opens a class object on its definition.
// Whether dictionary records are written follows from the file itself, asked anew at each
// creation; only a clear S_OK turns them on.
HRESULT SqliteWorkspace::CreateClass(BSTR name, IFieldList* fields, IUID* instanceClassId, IUID* extensionClassId,
                                     LONG featureType, BSTR shapeFieldName, REFIID iid, void** objectClass) {
  return GuardOutOfMemory(IID_IWorkspaceTableAccess, [&] {
    // A file made before the system tables keeps no records.
    const bool keepsRecords =
        TableCatalog::TableExists(*database_, u"GDB_ObjectClasses", IID_IWorkspaceTableAccess) == S_OK;
    const StoredObjectClass::NewClass request{name,        fields,         instanceClassId, extensionClassId,
                                              featureType, shapeFieldName, keepsRecords};
    const HRESULT hr = StoredObjectClass::CreateClass<Savepoint>(
        this, *database_, request,
        [&](std::shared_ptr<const TableDefinition>* definition) {
          return TableCatalog::CreateTable(*database_, WideTextOf(name), fields, IID_IWorkspaceTableAccess, definition);
        },
        [&](std::shared_ptr<const TableDefinition> definition, IUnknown** made) {
          return SqliteObjectClass::Open(this, std::move(definition), IID_IWorkspaceTableAccess, uuidof<IUnknown>(),
                                         reinterpret_cast<void**>(made));
        },
        iid, objectClass);
    return hr;
  });
}

HRESULT SqliteWorkspace::OpenFeatureClass(BSTR name, IGeometryClass** featureClass) {
  if (!featureClass) return E_POINTER;
  *featureClass = nullptr;
  return OpenClass(name, ClassRoute::kThroughDataset, IID_IWorkspaceTableAccess, uuidof<IGeometryClass>(),
                   reinterpret_cast<void**>(featureClass));
}
HRESULT SqliteWorkspace::OpenClassByName(BSTR name, IObjectClassSchema** objectClass) {
  return OpenNamedClass(name, ClassRoute::kThroughDataset, objectClass);
}
HRESULT SqliteWorkspace::OpenNamedClass(BSTR name, ClassRoute route, IObjectClassSchema** objectClass) {
  if (!objectClass) return E_POINTER;
  *objectClass = nullptr;
  // The cache is asked first, so a class that is already open is answered with the same object and
  // without reading the catalog. S_OK alone is not enough: with a null entry the class is opened
  // from the file instead.
  InterfacePtr<IUnknown> cached;
  if (FindCachedClass(name, cached.Reset()) == S_OK && cached)
    return cached->QueryInterface(IID_IObjectClassSchema, reinterpret_cast<void**>(objectClass));
  const HRESULT hr = OpenClass(name, route, IID_IWorkspaceTableAccess, uuidof<IObjectClassSchema>(),
                               reinterpret_cast<void**>(objectClass));
  // The workspace asks for classes that may have no table (a dictionary record alone): a missing
  // table is answered, not reported, so that the caller's own report stands alone.
  if (hr == kTableNotFound) SetErrorInfo(0, nullptr);
  return hr;
}
HRESULT SqliteWorkspace::OpenFeatureDataset(BSTR name, IFeatureDataset** dataset) {
  if (!dataset) return E_POINTER;
  return SqliteFeatureDataset::Open(this, name, dataset);
}

// `dataset` may be null for a caller that only wants the feature dataset made; it is then created
// but not opened. Otherwise it is opened by name afterwards, and a failure at that point concerns
// a dataset that already exists, which is why it goes through ReportOpenOfMade.
HRESULT SqliteWorkspace::CreateFeatureDataset(BSTR name, ISpatialReference* reference, IFeatureDataset** dataset) {
  if (dataset) *dataset = nullptr;
  const HRESULT hr = SqliteFeatureDataset::Create(this, name, reference);
  return FAILED(hr) || !dataset ? hr : StoredFeatureDataset::ReportOpenOfMade(OpenFeatureDataset(name, dataset), name);
}

// The first name is not used; the class name alone decides. Anything but a real entry, a failed
// lookup included, is answered as S_FALSE, so a caller cannot tell a failure from a class that is
// not open.
HRESULT SqliteWorkspace::FindOpenClass(BSTR, BSTR className, IUnknown** entry) {
  if (!entry) return E_POINTER;
  *entry = nullptr;
  const HRESULT hr = FindCachedClass(className, entry);
  return hr == S_OK && *entry ? S_OK : S_FALSE;
}
HRESULT SqliteWorkspace::CreateFeatureClass(BSTR name, IFieldList* fields, IUID* instanceClassId,
                                            IUID* extensionClassId, LONG featureType, BSTR shapeFieldName,
                                            BSTR configKeyword, IGeometryClass** featureClass) {
  if (!featureClass) return E_POINTER;
  *featureClass = nullptr;
  if (FAILED(RememberClassCreation(name, configKeyword))) return E_OUTOFMEMORY;
  // A plain table name cannot hold a feature class: opening it later would give a bare table. It
  // is refused before anything is written.
  if (IsPlainTableName(WideTextOf(name)))
    return ReportFailure(kTableNameInvalid, IID_IWorkspaceTableAccess, WideTextOf(name));
  return CreateClass(name, fields, instanceClassId, extensionClassId, featureType, shapeFieldName,
                     uuidof<IGeometryClass>(), reinterpret_cast<void**>(featureClass));
}

// Keeps one entry per name, the latest keyword replacing an earlier one. Names are compared
// exactly, so "Roads" and "ROADS" have separate entries. The method is noexcept, so running out of
// memory has to be caught here; left to escape, it would end the process.
HRESULT SqliteWorkspace::RememberClassCreation(BSTR name, BSTR keyword) noexcept {
  try {
    // Both texts are copied before the list is touched, so a failed allocation leaves the known
    // entries as they were.
    CreatedClass created{WideTextOf(name), WideTextOf(keyword)};
    for (CreatedClass& known : createdClasses_)
      if (known.name == created.name) {
        known = std::move(created);
        return S_OK;
      }
    createdClasses_.push_back(std::move(created));
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

// An empty text answers both for a name never created here and for one created without a keyword.
std::u16string SqliteWorkspace::ClassKeywordForTesting(BSTR name) const {
  for (const CreatedClass& known : createdClasses_)
    if (known.name == WideTextOf(name)) return known.keyword;
  return {};
}

HRESULT SqliteWorkspace::CreateQueryDefinition(IQueryDefinition** query) {
  return SqliteQueryDefinition::Create(this, query);
}

HRESULT SqliteWorkspace::OpenQueryDefinition(BSTR name, IQueryDefinition* query, IUnknown** classContainer) {
  return QueryClassContainer::Open(this, name, query, classContainer);
}

// IWorkspaceQueryTables

HRESULT SqliteWorkspace::OpenQuery(BSTR name, IQueryDefinition* query, IRowTable** table) {
  return StoredQueryTable::Open<SqliteQueryTable, SqliteQueryDefinition>(this, CLSID_SqliteQueryDefinition, name, query,
                                                                         table);
}

// ISqlNameRules

HRESULT SqliteWorkspace::BuildQualifiedName(BSTR, BSTR, BSTR table, BSTR* name) {
  // The database and owner arguments are ignored; the result depends on the table part alone.
  return GuardOutOfMemory(IID_ISqlNameRules, [&] { return HandOutText(QualifiedNamePart(WideTextOf(table)), name); });
}

HRESULT SqliteWorkspace::QualifyColumnName(BSTR qualifiedTable, BSTR column, BSTR* name) {
  return GuardOutOfMemory(IID_ISqlNameRules, [&] { return HandOutColumnName(qualifiedTable, column, name); });
}

HRESULT SqliteWorkspace::SplitQualifiedName(BSTR name, BSTR* database, BSTR* owner, BSTR* table) {
  return GuardOutOfMemory(IID_ISqlNameRules, [&] { return HandOutNameParts(name, {database, owner, table}); });
}

HRESULT SqliteWorkspace::SplitColumnName(BSTR name, BSTR* database, BSTR* owner, BSTR* table, BSTR* column) {
  return GuardOutOfMemory(IID_ISqlNameRules, [&] { return HandOutNameParts(name, {database, owner, table, column}); });
}

HRESULT SqliteWorkspace::FunctionName(LONG code, BSTR* name) { return HandOutFunctionName(code, name); }
HRESULT SqliteWorkspace::SpecialCharacter(LONG code, BSTR* text) { return HandOutSpecialCharacter(code, text); }

HRESULT SqliteWorkspace::ReservedWords(IEnumBSTR** words) {
  if (!words) return E_POINTER;
  *words = nullptr;
  return GuardOutOfMemory(IID_ISqlNameRules, [&] {
    std::vector<std::u16string> keywords;
    for (int i = 0; i < sqlite3_keyword_count(); ++i) {
      const char* keyword = nullptr;
      int length = 0;
      // SQLite does not end the keyword with a zero, so the text must be taken by its length. A
      // keyword that cannot be fetched is left out without failing the list.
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

// ISystemTableNaming

HRESULT SqliteWorkspace::QualifySystemTableName(BSTR name, BSTR* qualified) {
  return GuardOutOfMemory(IID_ISystemTableNaming, [&] { return HandOutText(WideTextOf(name), qualified); });
}

HRESULT SqliteWorkspace::QualifyDatasetName(BSTR name, BSTR* qualified) {
  if (!qualified) return E_POINTER;
  *qualified = nullptr;
  // Splits the name and builds it again from the table part only, so a database or owner in front
  // is dropped. The null pointers mark the parts that are not wanted.
  return GuardOutOfMemory(IID_ISystemTableNaming, [&] {
    BString table;
    const HRESULT hr = SplitQualifiedName(name, nullptr, nullptr, &table);
    return FAILED(hr) ? hr : BuildQualifiedName(nullptr, nullptr, table, qualified);
  });
}

HRESULT SqliteWorkspace::IsConnectedUser(BSTR owner, VARIANT_BOOL* connected) {
  // A null BSTR has length 0 as well, so both a missing and an empty owner count as the connected
  // user; any owner that is named does not.
  return HandOutFlag(SysStringLen(owner) == 0, connected);
}

HRESULT SqliteWorkspace::ReservedNaming1() { return ReturnNotImplemented(); }
HRESULT SqliteWorkspace::ReservedNaming2() { return ReturnNotImplemented(); }
HRESULT SqliteWorkspace::ReservedNaming3() { return ReturnNotImplemented(); }
HRESULT SqliteWorkspace::UpperFunctionName(BSTR* name) { return HandOutFunctionName(kUpperFunction, name); }

// IClassSchemaLocks

HRESULT SqliteWorkspace::AcquireSchemaLock(BSTR name, LONG mode) {
  // schemaLocks_ keeps the locks this workspace holds, while the opener, made anew for each call,
  // only tells it where the lock files of this database are. Release gets no opener, since it
  // works on locks already held.
  return GuardOutOfMemory(IID_IClassSchemaLocks,
                          [&] { return schemaLocks_.Acquire(SchemaLockFileOpener(database_->Path()), WideTextOf(name), mode); });
}
HRESULT SqliteWorkspace::ReleaseSchemaLock(BSTR name) {
  return GuardOutOfMemory(IID_IClassSchemaLocks, [&] { return schemaLocks_.Release(WideTextOf(name)); });
}
HRESULT SqliteWorkspace::ChangeSchemaLock(BSTR name, LONG mode) {
  return GuardOutOfMemory(IID_IClassSchemaLocks,
                          [&] { return schemaLocks_.Change(SchemaLockFileOpener(database_->Path()), WideTextOf(name), mode); });
}
HRESULT SqliteWorkspace::SchemaLocks(BSTR name, IEnumSchemaLockInfo** locks) {
  if (locks) *locks = nullptr;
  return GuardOutOfMemory(IID_IClassSchemaLocks, [&] { return schemaLocks_.List(WideTextOf(name), database_->Path(), locks); });
}
HRESULT SqliteWorkspace::NotifyRename(BSTR oldName, BSTR newName) {
  return GuardOutOfMemory(IID_IClassSchemaLocks, [&] {
    return schemaLocks_.Rename(SchemaLockFileOpener(database_->Path()), WideTextOf(oldName), WideTextOf(newName));
  });
}

// IWorkspaceEditOptions

HRESULT SqliteWorkspace::ObjectCursorsInEditSessions(VARIANT_BOOL* objectCursors) {
  return HandOutFlag(false, objectCursors);
}

// IDeltaWorkspaceSource, IUndoDepthSource

HRESULT SqliteWorkspace::DeltaWorkspace(IWorkspace** workspace) {
  // Edit sessions keep their delta tables in the same file, so the workspace answers itself;
  // CreateTable recognises them by their columns. The added reference is the caller's to release.
  if (!workspace) return E_POINTER;
  *workspace = static_cast<IWorkspace*>(this);
  (*workspace)->AddRef();
  return S_OK;
}

HRESULT SqliteWorkspace::UndoDepth(LONG* depth) { return WorkspaceEditSession::UndoDepth(depth); }

// IWorkspaceProperties

HRESULT SqliteWorkspace::Property(LONG group, LONG code, IWorkspaceProperty** property) {
  // Only group 1, code 8 has a value: the integer 1000. Any other pair, such as group 1, code 7,
  // still gets a property object, but with an empty value and the last flag FALSE. Neither value
  // owns memory, so the VARIANT needs no clearing.
  VARIANT value;
  VariantInit(&value);
  const bool inListLimit = group == 1 && code == 8;  // the longest ID list a query should carry
  if (inListLimit) {
    value.vt = VT_I4;
    value.lVal = 1000;
  }
  const HRESULT hr =
      WorkspaceProperty::Create(value, VARIANT_FALSE, inListLimit ? VARIANT_TRUE : VARIANT_FALSE, property);
  return FAILED(hr) ? ReportFailure(hr, IID_IWorkspaceProperties, {}) : hr;
}

// ITableIdSetSupport

HRESULT SqliteWorkspace::SupportsIdSetFilter(VARIANT_BOOL* supported) { return HandOutFlag(true, supported); }

// IWorkspaceIdentity, IDuplicable

bool SqliteWorkspace::IsWorkspaceOfThisFile(IUnknown* other) const {
  // Anything that is not a workspace, is of another type or fails to give its path counts as a
  // different file, not as an error. The type is tested before the path, since a path means a file
  // of this kind only for a workspace of the same type.
  auto workspace = InterfacePtr<IWorkspace>::ConstructQuery(other);
  LONG type = -1;
  BString path;
  if (!workspace || FAILED(workspace->WorkspaceType(&type)) || type != kLocalGeodatabase ||
      FAILED(workspace->PathName(&path)))
    return false;
  return IsPathOfThisFile(WideTextOf(path));
}

// Compares the paths after resolving links, "." and "..", so "/data/x/../a.sqlite" is the same
// file as "/data/a.sqlite". The weak form also accepts a path whose last parts do not exist. If
// either path cannot be resolved, the answer is false.
bool SqliteWorkspace::IsPathOfThisFile(const std::u16string& path) const {
  std::error_code mineFailed, theirsFailed;
  const std::filesystem::path mine = std::filesystem::weakly_canonical(Utf16ToUtf8(database_->Path()), mineFailed);
  const std::filesystem::path theirs = std::filesystem::weakly_canonical(Utf16ToUtf8(path), theirsFailed);
  return !mineFailed && !theirsFailed && mine == theirs;
}

HRESULT SqliteWorkspace::IsSameDatabase(IUnknown* other, VARIANT_BOOL* same) {
  if (!same) return E_POINTER;
  return GuardOutOfMemory(IID_IWorkspaceIdentity, [&] { return HandOutFlag(IsWorkspaceOfThisFile(other), same); });
}

HRESULT SqliteWorkspace::Duplicate(IUnknown** copy) {
  if (copy) *copy = nullptr;
  return ReturnNotImplemented();
}
HRESULT SqliteWorkspace::CopyFrom(IUnknown* other) { return ReturnNotImplemented(other); }

// Equal means open on the same file; no tables or rows are compared. Two workspace objects on one
// file are therefore equal here, while SameInstance asks about the object itself.
HRESULT SqliteWorkspace::ContentEquals(IUnknown* other, VARIANT_BOOL* equal) {
  if (!equal) return E_POINTER;
  return GuardOutOfMemory(IID_IDuplicable, [&] { return EqualityAnswer(IsWorkspaceOfThisFile(other), equal); });
}

HRESULT SqliteWorkspace::SameInstance(IUnknown* other, VARIANT_BOOL* same) {
  return SameInstanceAnswer(this, other, same);
}

// IRelatedMessageScope

HRESULT SqliteWorkspace::BeginScope(IObjectSet* objects, VARIANT_BOOL* started) {
  return messageScope_.Begin(objects, started);
}
HRESULT SqliteWorkspace::EndScope() { return messageScope_.End(); }
HRESULT SqliteWorkspace::CurrentSet(IObjectSet** objects) { return messageScope_.Current(objects); }

HRESULT SqliteWorkspace::GetMetadata(LONG datasetType, BSTR name, IPropertyCollection** document) {
  return WorkspaceMetadataStore::Get(this, datasetType, name, document);
}
HRESULT SqliteWorkspace::PutMetadata(LONG datasetType, BSTR name, IPropertyCollection* document) {
  return WorkspaceMetadataStore::Put(this, datasetType, name, document);
}
HRESULT SqliteWorkspace::NotifySynchronize(LONG datasetType, BSTR name, LONG action, LONG interval) {
  return WorkspaceMetadataStore::NotifySynchronize(datasetType, name, action, interval);
}
HRESULT SqliteWorkspace::Check(LONG datasetType, BSTR name, VARIANT_BOOL* exists) {
  return DatasetLookup::Check(*database_, datasetType, name, exists);
}
HRESULT SqliteWorkspace::Query(LONG datasetType, BSTR name, IUnknown** info) {
  return DatasetLookup::Query(datasetType, name, info);
}

// IWorkspaceConnection

HRESULT SqliteWorkspace::ConnectionKey(VARIANT* key) { return HandOutConnectionKey(database_->Path(), key); }

HRESULT SqliteWorkspace::Reserved2() { return ReturnNotImplemented(); }
HRESULT SqliteWorkspace::Reserved3() { return ReturnNotImplemented(); }
HRESULT SqliteWorkspace::Reserved4() { return ReturnNotImplemented(); }
HRESULT SqliteWorkspace::Reserved6() { return ReturnNotImplemented(); }
HRESULT SqliteWorkspace::Reserved7() { return ReturnNotImplemented(); }

// A text key is matched as a path and not letter by letter, so another spelling of this file's
// path matches too.
HRESULT SqliteWorkspace::MatchesKey(VARIANT key, VARIANT_BOOL* matches) {
  return AnswerKeyMatch(key, matches, [&](const std::u16string& text) { return IsPathOfThisFile(text); });
}

// Does not move the workspace to another file. It accepts a path that leads to the file already
// open and changes nothing; any other path is refused with E_INVALIDARG, and the report names it.
HRESULT SqliteWorkspace::SetPath(BSTR path) {
  return GuardOutOfMemory(IID_IWorkspaceConnection, [&] {
    return IsPathOfThisFile(WideTextOf(path)) ? S_OK
                                              : ReportFailure(E_INVALIDARG, IID_IWorkspaceConnection,
                                                              u"the path names another file: " + WideTextOf(path));
  });
}
