/*
 * Carries out the central work of a PostgreSQL workspace: setting it up over a connection,
 * listing, opening and creating its tables and classes, and ending its transactions. Open has to
 * succeed first, because it fills the connection, the schema locks and the edit session that the
 * other methods use without a null check. Opening by name turns the name into a TableDefinition,
 * offers a user table to the relationship classes, and then hands out a PgTable for a plain table
 * or a class object for a user table. Creation divides by name in the same way, with delta tables
 * as a third case.
 */
#include "postgres/pg_workspace.h"

#include "com/array_enumerator.h"
#include "com/class_ids.h"
#include "com/kept_error_info.h"
#include "com/out_of_memory_guard.h"
#include "common/listed_datasets.h"
#include "common/stored_object_class.h"
#include "common/stored_relationship_classes.h"
#include "datasets/extension_private_names.h"
#include "dictionary/feature_dataset_records.h"
#include "editing/edit_session_delta.h"
#include "ole/error_info.h"
#include "postgres/pg_object_class.h"
#include "postgres/pg_qualified_name.h"
#include "postgres/pg_query_definition.h"
#include "postgres/pg_sql_translator.h"
#include "postgres/pg_table.h"
#include "postgres/pg_table_catalog.h"
#include "wendle/bstring.h"
#include "wendle/hand_out.h"
#include "workspace/transaction_end_notice.h"

namespace {

// Open gives this text to the base and Category answers it, so the two cannot differ.
constexpr const char16_t* kWorkspaceCategory = u"Server Geodatabase";

}  // namespace

HRESULT PgWorkspace::Open(std::unique_ptr<PgConnection> connection, IPropertyCollection* properties,
                          IWorkspaceProviderFactory* factory, IWorkspaceCache* openWorkspaces,
                          const IID& failingInterface, IWorkspace** workspace) {
  *workspace = nullptr;
  PgWorkspace* made = NewComObject<PgWorkspace>(nullptr);
  if (!made) return ReportFailure(E_OUTOFMEMORY, failingInterface, {});
  // held takes over the reference the new object came with. Each early return below therefore
  // releases the half-made workspace, and Detach finally passes that same reference to the caller.
  InterfacePtr<IWorkspace> held;
  held.Attach(made);
  HRESULT hr = GuardOutOfMemory(failingInterface, [&] {
    made->SetConnectionProperties(properties);
    made->SetCategoryText(kWorkspaceCategory);
    return S_OK;
  });
  if (FAILED(hr)) return hr;
  made->SetWorkspaceFactory(factory);
  // The connection must be in place before the next steps, because the schema locks and the edit
  // session are both built on *connection_ and go on using it.
  made->connection_ = std::move(connection);
  // The callback tells the locks whether a name is a feature dataset's; a failed look-up counts as
  // no. It holds made as a plain pointer because the workspace owns the locks object, and a
  // counted reference back would keep the workspace alive forever.
  made->schemaLocks_.emplace(*made->connection_, [made](std::u16string_view name) {
    const KeptErrorInfo kept;
    LONG id = -1;
    return FindFeatureDatasetID(static_cast<IWorkspace*>(made), BString(std::u16string(name).c_str()), &id) == S_OK;
  });
  made->editSession_.emplace(*made, *made->connection_);
  if (FAILED(hr = made->LoadWorkspaceExtensions())) return hr;  // the release shuts the loaded ones down
  // Listing comes last, so the cache never offers a workspace whose extensions failed to load.
  // openWorkspaces_ is set only after Add succeeds and so stays null for a workspace that was
  // never listed.
  if (openWorkspaces) {
    if (FAILED(hr = openWorkspaces->Add(held.Get()))) return ReportFailure(hr, failingInterface, {});
    made->openWorkspaces_.Assign(openWorkspaces);
  }
  *workspace = held.Detach();
  return S_OK;
}

// IWorkspace

HRESULT PgWorkspace::WorkspaceType(LONG* type) { return HandOutValue(kRemoteDatabaseWorkspace, type); }
HRESULT PgWorkspace::RequiresDatasetOwnership(VARIANT_BOOL* required) { return HandOutFlag(true, required); }
HRESULT PgWorkspace::SkipsDictionaryLookups(VARIANT_BOOL* skips) { return HandOutFlag(false, skips); }

HRESULT PgWorkspace::ExecuteSQL(BSTR statement) {
  return GuardOutOfMemory(IID_IWorkspace, [&] {
    std::u16string translated;
    // A statement that cannot be translated returns before anything reaches the server, so the
    // kept definitions stay valid and are not dropped.
    const HRESULT hr = TranslatePgStatement(
        WideTextOf(statement), IID_IWorkspace, &translated,
        {connection_->Database(), connection_->Schema(), connection_->DictionarySchema()});
    if (FAILED(hr)) return hr;
    // The result is held instead of returned at once, so that the definitions are forgotten
    // whether the statement succeeded or failed.
    const HRESULT ran = connection_->ExecuteCallerStatement(translated, IID_IWorkspace);
    ForgetTableDefinitions();  // the statement may have changed a table
    return ran;
  });
}

HRESULT PgWorkspace::DatasetsOfType(LONG datasetType, IEnumDataset** datasets) {
  if (!datasets) return E_POINTER;
  *datasets = nullptr;
  // "Any" covers tables and feature classes alone here. Feature datasets and relationship classes
  // are listed only when asked for by their own type.
  if (datasetType == kDatasetTypeAny || datasetType == kDatasetTypeTable || datasetType == kDatasetTypeFeatureClass)
    return UserDatasetsOfType(datasetType, datasets);
  // The feature datasets and relationship classes the dictionary lists, each opened by this
  // workspace (a name object would open another, on a connection of its own).
  return GuardOutOfMemory(IID_IWorkspace, [&] {
    std::vector<InterfacePtr<IDataset>> found;
    const HRESULT hr = ListedDatasetsOfType(this, datasetType, &found);
    return FAILED(hr) ? hr : ListDatasets(found, datasets);
  });
}

// Walks the user tables in the catalog's order and opens those that pass the filters. hr steers
// the loop: a failure in it ends the listing and discards what was found, while a table that is
// merely unwanted is skipped with hr left successful.
HRESULT PgWorkspace::UserDatasetsOfType(LONG datasetType, IEnumDataset** datasets) {
  return GuardOutOfMemory(IID_IWorkspace, [&] {
    std::vector<std::u16string> names;
    HRESULT hr = PgTableCatalog::UserTableNames(*connection_, IID_IWorkspace, &names);
    StringArray privateClasses;  // the workspace extensions' feature classes, never listed
    // The private names are gathered only for a feature class listing. For the other types the
    // array stays empty and IsNamedIn answers false at once.
    if (SUCCEEDED(hr) && datasetType == kDatasetTypeFeatureClass)
      hr = AppendExtensionPrivateNames(static_cast<IWorkspace*>(this), kDatasetTypeFeatureClass, &privateClasses);
    std::vector<InterfacePtr<IDataset>> found;
    for (size_t i = 0; SUCCEEDED(hr) && i < names.size(); ++i) {
      std::shared_ptr<const TableDefinition> definition;
      // Unlike a class that fails to open further down, a definition that cannot be read ends the
      // whole listing.
      if (FAILED(hr = PgTableCatalog::ReadTable(*connection_, names[i], IID_IWorkspace, &definition))) break;
      if (HasDeltaColumns(definition->fieldList.Get())) continue;  // an edit session's scratch
      // shapeField is an index, so 0 is a valid shape column and a negative value means none. A
      // table with shapeField 0 counts as a feature class (5) and is skipped when tables (10) are
      // asked for.
      const LONG type = definition->shapeField >= 0 ? kDatasetTypeFeatureClass : kDatasetTypeTable;
      if (datasetType != kDatasetTypeAny && datasetType != type) continue;
      if (IsNamedIn(privateClasses, definition->name)) continue;
      // This look-up in the dictionary runs after the tests that need only the definition and the
      // private names. Its S_FALSE is not a failure and passes the FAILED test, which is why
      // membership is checked separately below.
      if (datasetType == kDatasetTypeFeatureClass && FAILED(hr = CheckOutsideFeatureDatasets(definition->name))) break;
      if (hr == S_FALSE) {  // a member of a feature dataset
        hr = S_OK;
        continue;
      }
      // The definition is moved away in the open that follows, so any new filter reading it must
      // go above this point.
      InterfacePtr<IDataset> dataset;
      // The answer is kept in opened, not hr, so that one bad class does not stop the loop.
      // SetErrorInfo then clears the thread's error report, and a successful listing leaves none
      // behind.
      const HRESULT opened = PgObjectClass::Open(this, std::move(definition), IID_IWorkspace, uuidof<IDataset>(),
                                                 reinterpret_cast<void**>(dataset.Reset()));
      // A class that cannot be opened (a damaged record of its own) is passed over; it answers its
      // failure when opened by name. Memory running out ends the listing.
      if (opened == E_OUTOFMEMORY) hr = opened;
      else if (SUCCEEDED(opened)) found.push_back(std::move(dataset));
      else SetErrorInfo(0, nullptr);
    }
    return FAILED(hr) ? hr : ListDatasets(found, datasets);
  });
}

// Only the table part is compared, so db.owner.Roads matches a listed roads. A name that cannot be
// qualified counts as not listed.
bool PgWorkspace::IsNamedIn(const StringArray& tableNames, const std::u16string& name) const {
  PgQualifiedName qualified;
  return tableNames.Count() > 0 && SUCCEEDED(PgQualifiedName::Qualify(*connection_, name, &qualified)) &&
         HoldsNameIgnoringCase(tableNames, String(qualified.table.c_str()));
}

HRESULT PgWorkspace::ListDatasets(const std::vector<InterfacePtr<IDataset>>& found, IEnumDataset** datasets) {
  // The array holds plain pointers; the references in found keep the datasets alive while the
  // enumerator is made.
  BaseArray<IDataset*> items;
  for (const InterfacePtr<IDataset>& dataset : found) items.Add(dataset.Get());
  return ArrayEnumerator<IEnumDataset>::Create(nullptr, items, true, datasets);
}

// IDataset

HRESULT PgWorkspace::Name(BSTR* name) { return HandOutText(std::u16string_view(connection_->Database()), name); }
HRESULT PgWorkspace::Category(BSTR* category) { return HandOutText(kWorkspaceCategory, category); }

// IWorkspaceTableAccess

HRESULT PgWorkspace::OpenTable(BSTR name, IRowTable** table) {
  if (!table) return E_POINTER;
  *table = nullptr;
  return GuardOutOfMemory(IID_IWorkspaceTableAccess, [&] {
    std::shared_ptr<const TableDefinition> definition;
    // ReadTableDefinition answers a bare GDB_ name from the definitions the workspace keeps, so
    // repeated opens of a system table need no new catalog read.
    HRESULT hr = ReadTableDefinition(WideTextOf(name), IID_IWorkspaceTableAccess, &definition);
    // From here on the definition's stored name is used, not the caller's spelling. S_FALSE from
    // OpenRelationshipTable means the table belongs to no relationship class and the ordinary open
    // goes on; any other answer, a failure included, is final.
    if (FAILED(hr)) return hr;
    // A relationship class's table opens as the class itself: one object, one edit session.
    if (!PgTableCatalog::IsPlainPgTableName(definition->name) &&
        (hr = OpenRelationshipTable(this, BString(definition->name.c_str()), uuidof<IRowTable>(),
                                     reinterpret_cast<void**>(table))) != S_FALSE)
      return hr;
    return OpenDefinedTable(std::move(definition), IID_IWorkspaceTableAccess, uuidof<IRowTable>(),
                            reinterpret_cast<void**>(table));
  });
}

HRESULT PgWorkspace::OpenDefinedTable(std::shared_ptr<const TableDefinition> definition, const IID& failingInterface,
                                      REFIID iid, void** dataset) {
  if (!PgTableCatalog::IsPlainPgTableName(definition->name))
    return OpenUserClass(std::move(definition), ClassRoute::kThroughDataset, failingInterface, iid, dataset);
  // PgTable::Open hands out only IRowTable, so iid is asked of the result. The local reference
  // goes on return, and a table that lacks the interface is released with it.
  InterfacePtr<IRowTable> table;
  const HRESULT hr = PgTable::Open(this, std::move(definition), failingInterface, table.Reset());
  return FAILED(hr) ? hr : table->QueryInterface(iid, dataset);
}

HRESULT PgWorkspace::OpenClass(BSTR name, ClassRoute route, REFIID iid, void** objectClass) {
  return GuardOutOfMemory(IID_IWorkspaceTableAccess, [&] {
    // Looking for an open class before reading the catalog keeps one object per table while anyone
    // holds it. S_FALSE means none is open; a failure is returned without trying a second open.
    HRESULT hr = StoredObjectClass::FindOpen(this, WideTextOf(name), iid, objectClass);
    if (hr != S_FALSE) return hr;
    std::shared_ptr<const TableDefinition> definition;
    hr = PgTableCatalog::ReadTable(*connection_, WideTextOf(name), IID_IWorkspaceTableAccess, &definition);
    if (FAILED(hr)) return hr;
    // The refusal comes after the read, so a missing plain table answers the read's failure and
    // only an existing one answers E_NOTIMPL.
    if (PgTableCatalog::IsPlainPgTableName(definition->name)) return ReturnNotImplemented();
    // A relationship class's table opens as the class itself: one object, one edit session.
    if ((hr = OpenRelationshipTable(this, BString(definition->name.c_str()), iid, objectClass)) != S_FALSE) return hr;
    return OpenUserClass(std::move(definition), route, IID_IWorkspaceTableAccess, iid, objectClass);
  });
}

HRESULT PgWorkspace::OpenFeatureClass(BSTR name, IGeometryClass** featureClass) {
  if (!featureClass) return E_POINTER;
  *featureClass = nullptr;
  return OpenClass(name, ClassRoute::kThroughDataset, uuidof<IGeometryClass>(), reinterpret_cast<void**>(featureClass));
}

HRESULT PgWorkspace::OpenClassByName(BSTR name, IObjectClassSchema** objectClass) {
  return OpenNamedClass(name, ClassRoute::kThroughDataset, objectClass);
}

// A feature dataset opening its own members must pass kDirect. With kThroughDataset a network or
// topology member is opened through its dataset, which would lead straight back to the caller.
HRESULT PgWorkspace::OpenNamedClass(BSTR name, ClassRoute route, IObjectClassSchema** objectClass) {
  if (!objectClass) return E_POINTER;
  *objectClass = nullptr;
  const HRESULT hr = OpenClass(name, route, uuidof<IObjectClassSchema>(), reinterpret_cast<void**>(objectClass));
  // The workspace asks for classes that may have no table (a dictionary record alone): a missing
  // table is answered, not reported, so that the caller's own report stands alone.
  if (hr == kTableNotFound) SetErrorInfo(0, nullptr);
  return hr;
}

HRESULT PgWorkspace::CreateTable(BSTR name, IFieldList* fields, IUID* instanceClassId, IUID* extensionClassId, BSTR,
                                 IRowTable** table) {
  if (!table) return E_POINTER;
  *table = nullptr;
  // The delta test has to precede the class branch: a delta table also has a user table's name,
  // and CreateClass would give it dictionary records.
  if (!PgTableCatalog::IsPlainPgTableName(WideTextOf(name)) && HasDeltaColumns(fields))
    return CreateDeltaTable(name, fields, table);
  // The null shape field name leaves the choice to the table's own shape field. The simple feature
  // type is passed whether or not the fields include a shape.
  if (!PgTableCatalog::IsPlainPgTableName(WideTextOf(name)))
    return CreateClass(name, fields, instanceClassId, extensionClassId, kSimpleFeatureType, nullptr,
                       uuidof<IRowTable>(), reinterpret_cast<void**>(table));
  // A plain table gets no dictionary records, so creating it in the catalog and opening it is all
  // there is to do.
  return GuardOutOfMemory(IID_IWorkspaceTableAccess, [&] {
    std::shared_ptr<const TableDefinition> definition;
    const HRESULT hr =
        PgTableCatalog::CreateTable(*connection_, WideTextOf(name), fields, IID_IWorkspaceTableAccess, &definition);
    return FAILED(hr) ? hr : PgTable::Open(this, std::move(definition), IID_IWorkspaceTableAccess, table);
  });
}

HRESULT PgWorkspace::CreateFeatureClass(BSTR name, IFieldList* fields, IUID* instanceClassId, IUID* extensionClassId,
                                        LONG featureType, BSTR shapeFieldName, BSTR, IGeometryClass** featureClass) {
  if (!featureClass) return E_POINTER;
  *featureClass = nullptr;
  // Refused before anything is made, because a class needs dictionary records and a plain table's
  // name never gets them.
  if (PgTableCatalog::IsPlainPgTableName(WideTextOf(name)))
    return ReportFailure(kTableNameInvalid, IID_IWorkspaceTableAccess, WideTextOf(name));
  return CreateClass(name, fields, instanceClassId, extensionClassId, featureType, shapeFieldName,
                     uuidof<IGeometryClass>(), reinterpret_cast<void**>(featureClass));
}

HRESULT PgWorkspace::CreateClass(BSTR name, IFieldList* fields, IUID* instanceClassId, IUID* extensionClassId,
                                 LONG featureType, BSTR shapeFieldName, REFIID iid, void** objectClass) {
  return GuardOutOfMemory(IID_IWorkspaceTableAccess, [&] {
    // Recorded as the workspace names the table (PgQualifiedName::DatasetName), with its owner
    // outside the dictionary's schema; a name that cannot be qualified is refused by the table's
    // creation.
    PgQualifiedName parts;
    // A failed qualification is not returned here. The given name stands in for the recorded one,
    // and the table's creation then reports the bad name.
    const std::u16string recordedText = SUCCEEDED(PgQualifiedName::Qualify(*connection_, WideTextOf(name), &parts))
                                            ? parts.DatasetName(*connection_)
                                            : std::u16string(WideTextOf(name));
    const BString recorded(recordedText.c_str());
    const StoredObjectClass::NewClass request{recorded, fields, instanceClassId, extensionClassId, featureType,
                                              shapeFieldName, true};
    // The table's creation and the class's opening are passed as steps, so that they run with the
    // record writing under one PgSavepoint and a failure in any of them undoes all. Both lambdas
    // capture this call's locals by reference and must not be kept beyond it.
    return StoredObjectClass::CreateClass<PgSavepoint>(
        this, *connection_, request,
        [&](std::shared_ptr<const TableDefinition>* definition) {
          // The table is created from the name as given; only the request carries the recorded
          // form.
          return PgTableCatalog::CreateTable(*connection_, WideTextOf(name), fields, IID_IWorkspaceTableAccess,
                                             definition);
        },
        [&](std::shared_ptr<const TableDefinition> definition, IUnknown** made) {
          // Opened as plain IUnknown, since the caller's iid is passed to
          // StoredObjectClass::CreateClass on its own.
          return PgObjectClass::Open(this, std::move(definition), IID_IWorkspaceTableAccess, uuidof<IUnknown>(),
                                     reinterpret_cast<void**>(made));
        },
        iid, objectClass);
  });
}

HRESULT PgWorkspace::CreateQueryDefinition(IQueryDefinition** query) { return PgQueryDefinition::Create(this, query); }

// IWorkspaceObjectCache

HRESULT PgWorkspace::DropClassTable(BSTR qualifiedName) {
  return GuardOutOfMemory(IID_IWorkspaceObjectCache, [&] {
    std::shared_ptr<const TableDefinition> definition;
    // DropTable works from a definition, so the table is read first, and a missing table ends here
    // with the read's failure.
    HRESULT hr =
        PgTableCatalog::ReadTable(*connection_, WideTextOf(qualifiedName), IID_IWorkspaceObjectCache, &definition);
    if (SUCCEEDED(hr)) hr = PgTableCatalog::DropTable(*connection_, *definition, IID_IWorkspaceObjectCache);
    // Kept definitions are dropped only after a successful drop; a refused one leaves them in use.
    if (SUCCEEDED(hr)) ForgetTableDefinitions();
    return hr;
  });
}

// IWorkspaceTransactions

HRESULT PgWorkspace::StartTransaction() { return connection_->StartTransaction(IID_IWorkspaceTransactions); }
// The transaction's end lets the schema locks send the unlocks a failed statement made it refuse.
// Once the transaction has ended the open datasets keep or take back what it changed of them: a
// commit that fails with the transaction gone rolled it back.
HRESULT PgWorkspace::CommitTransaction() {
  const HRESULT hr = connection_->CommitTransaction(IID_IWorkspaceTransactions);
  schemaLocks_->SendPendingUnlocks();
  // InTransaction is asked after the commit because hr alone does not show whether the transaction
  // ended. If the commit fails and the transaction is still open, the datasets hear nothing until
  // a later commit or abort ends it.
  if (!connection_->InTransaction()) TellTransactionEnded(*this, SUCCEEDED(hr));
  return hr;
}
HRESULT PgWorkspace::AbortTransaction() {
  const HRESULT hr = connection_->AbortTransaction(IID_IWorkspaceTransactions);
  schemaLocks_->SendPendingUnlocks();
  // The notice always says false, as an abort keeps no changes, and it is held back if the
  // transaction is still open after a failed abort.
  if (!connection_->InTransaction()) TellTransactionEnded(*this, false);
  return hr;
}
HRESULT PgWorkspace::IsInTransaction(VARIANT_BOOL* inTransaction) {
  return HandOutFlag(connection_->InTransaction(), inTransaction);
}

// IWorkspaceSavepoints

HRESULT PgWorkspace::BeginSavepoint() { return savepoints_.Begin(*connection_); }
// Neither ending call names a savepoint: each ends the innermost open one, so calls must nest.
// After two BeginSavepoint calls, RollbackSavepoint undoes the second alone and a following
// ReleaseSavepoint ends the first.
HRESULT PgWorkspace::ReleaseSavepoint() { return savepoints_.Release(); }
HRESULT PgWorkspace::RollbackSavepoint() { return savepoints_.Rollback(); }
