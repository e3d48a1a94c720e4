/*
 * Keeps feature datasets in PostgreSQL: a GDB_FeatureDataset row names each one, and its srid
 * leads to the spatial reference stored as bytes in kes_dataset_references. Opening, creating and
 * changing a reference run through shared helpers, which get the PostgreSQL statements as
 * callbacks and PgSavepoint as the means to undo them. CreateCatalog has to run before a reference
 * can be written or read, and its trigger is what removes references no longer used.
 */
#include "postgres/pg_feature_dataset.h"

#include <new>
#include <string>

#include "com/error_codes.h"
#include "com/out_of_memory_guard.h"
#include "common/report_failure.h"
#include "common/spatial_reference_bytes.h"
#include "common/sql_quoting.h"
#include "ole/error_info.h"
#include "postgres/pg_column_value.h"
#include "postgres/pg_qualified_name.h"
#include "postgres/pg_table.h"
#include "postgres/pg_table_catalog.h"
#include "postgres/pg_workspace.h"
#include "wendle/hand_out.h"

namespace {

// Keeps `reference` under a new SRID of kes_dataset_references. S_OK with the SRID; the failure.
HRESULT WriteDatasetReference(PgConnection& connection, ISpatialReference* reference, LONG* srid,
                              const IID& failingInterface) {
  // Each call inserts a new row without looking for an equal reference stored earlier, so the
  // caller always gets a fresh SRID.
  PgValue value[1];
  HRESULT hr = PgReferenceValue(reference, failingInterface, &value[0]);
  PgResult made;
  if (SUCCEEDED(hr))
    hr = connection.Execute(u"INSERT INTO kes_dataset_references (reference) VALUES ($1) RETURNING srid", value,
                            failingInterface, &made);
  if (SUCCEEDED(hr)) *srid = LONG(made.Integer(0, 0));
  return hr;
}

// Inserts the GDB_FeatureDataset row of `name` with `srid` (NULL for -1). S_OK with its ID;
// kTableNameInvalid (reported) for a name that names no table. A dataset of the dictionary's schema
// is recorded by its table part alone, another role's with its owner, as their classes are
// (PgQualifiedName::NamedByTable), so that each is found by the name its role gives it.
HRESULT InsertDatasetRow(PgConnection& connection, const std::u16string& name, LONG srid, LONG* id) {
  PgQualifiedName qualified;
  if (FAILED(PgQualifiedName::Qualify(connection, name, &qualified)))
    return ReportFailure(kTableNameInvalid, IID_IWorkspaceTableAccess, name);
  const bool own = qualified.NamedByTable(connection);
  // A missing reference is stored as NULL rather than -1, which also keeps the trigger of
  // CreateCatalog from firing for such a row.
  const PgValue values[] = {own ? PgValue::Null() : PgValue::Text(qualified.owner), PgValue::Text(qualified.table),
                            srid < 0 ? PgValue::Null() : PgValue::Integer(srid)};
  PgResult made;
  const HRESULT hr = connection.Execute(u"INSERT INTO " + PgSqlTableName(connection, u"GDB_FeatureDataset") +
                                            u" (owner, name, srid) VALUES ($1, $2, $3) RETURNING id",
                                        values, IID_IWorkspaceTableAccess, &made);
  if (SUCCEEDED(hr)) *id = LONG(made.Integer(0, 0));
  return hr;
}

// Whether a table has the name `name`: S_OK, S_FALSE; the server's failure.
HRESULT TableExists(PgConnection& connection, const std::u16string& name) {
  std::shared_ptr<const TableDefinition> table;
  const HRESULT hr = PgTableCatalog::ReadTable(connection, name, IID_IWorkspaceTableAccess, &table);
  // A table that is not found is an answer here, not a failure, so the error info the look-up left
  // is cleared. S_FALSE counts as success to SUCCEEDED, so callers have to compare the value
  // itself.
  if (hr != kTableNotFound) return FAILED(hr) ? hr : S_OK;
  SetErrorInfo(0, nullptr);
  return S_FALSE;
}

}  // namespace

PgFeatureDataset::PgFeatureDataset(PgWorkspace* workspace) noexcept
    : StoredFeatureDataset(static_cast<IWorkspaceTableAccess*>(workspace), static_cast<IWorkspaceObjectCache*>(workspace)),
      pgWorkspace_(workspace) {}

PgFeatureDataset::~PgFeatureDataset() = default;

HRESULT PgFeatureDataset::CreateCatalog(PgConnection& connection, const IID& failingInterface) {
  // A kept reference goes with the last GDB_FeatureDataset row that names its SRID, whichever way the
  // row is deleted or given another SRID (a dataset's deletion by name runs SQL on the row).
  const std::u16string datasets = QuotePgName(u"GDB_FeatureDataset");  // made beside it, on the search path
  // The order matters: the function must exist before the trigger that names it, and
  // GDB_FeatureDataset before both can work. The trigger runs after the change, so the NOT EXISTS
  // test no longer sees the old row: with two datasets on SRID 7, deleting the first keeps the
  // reference and deleting the second removes it. SET search_path FROM CURRENT fixes the path at
  // creation, so the unqualified names resolve alike in whichever session fires the trigger.
  const std::u16string statements[] = {
      u"CREATE TABLE kes_dataset_references (srid integer GENERATED ALWAYS AS IDENTITY PRIMARY KEY, "
      u"reference bytea NOT NULL)",
      u"CREATE FUNCTION kes_drop_unused_dataset_reference() RETURNS trigger LANGUAGE plpgsql "
      u"SET search_path FROM CURRENT AS $kes$ BEGIN "
      u"IF NOT EXISTS (SELECT 1 FROM " + datasets + u" WHERE srid = OLD.srid) THEN "
      u"DELETE FROM kes_dataset_references WHERE srid = OLD.srid; END IF; RETURN NULL; END $kes$",
      u"CREATE TRIGGER kes_dataset_reference_dropped AFTER DELETE OR UPDATE OF srid ON " + datasets +
          u" FOR EACH ROW WHEN (OLD.srid IS NOT NULL) EXECUTE FUNCTION kes_drop_unused_dataset_reference()",
  };
  HRESULT hr = S_OK;
  // After the first failure the remaining statements are skipped and that failure is returned.
  for (const std::u16string& statement : statements)
    if (SUCCEEDED(hr)) hr = connection.Execute(statement, failingInterface);
  return hr;
}

HRESULT PgFeatureDataset::Open(PgWorkspace* workspace, BSTR name, IFeatureDataset** dataset) {
  // The factory uses the non-throwing new, so running out of memory shows as a null pointer rather
  // than an exception. The second callback brings the opened dataset into the workspace's edit
  // session.
  return OpenCached(
      static_cast<IWorkspaceObjectCache*>(workspace), name, [&] { return new (std::nothrow) PgFeatureDataset(workspace); },
      [&](IFeatureDataset* opened) { return workspace->JoinEditSession(opened); }, dataset);
}

HRESULT PgFeatureDataset::Create(PgWorkspace* workspace, BSTR name, ISpatialReference* reference) {
  PgConnection& connection = workspace->Connection();
  // The callbacks supply the name check, the storing of the reference and the dataset's row; the
  // SRID from the second goes into the third.
  return CreateRecords<PgSavepoint>(
      static_cast<IWorkspace*>(workspace), connection, name, reference,
      [&](const std::u16string& text) { return TableExists(connection, text); },
      [&](ISpatialReference* kept, LONG* srid) {
        return WriteDatasetReference(connection, kept, srid, IID_IWorkspaceTableAccess);
      },
      [&](const std::u16string& text, LONG srid, LONG* id) { return InsertDatasetRow(connection, text, srid, id); });
}

HRESULT PgFeatureDataset::StoreSpatialReference(ISpatialReference* reference, LONG* srid) {
  PgConnection& connection = pgWorkspace_->Connection();
  // Stores the reference under a new SRID and deletes nothing: the earlier one goes by the
  // trigger, once no dataset row names it.
  return StoreReferenceIn<PgSavepoint>(connection, reference, srid, [&](ISpatialReference* kept, LONG* stored) {
    return WriteDatasetReference(connection, kept, stored, IID_IFeatureDataset);
  });
}

HRESULT PgFeatureDataset::RunAllOrNothing(const std::function<HRESULT()>& steps) {
  return InSavepoint<PgSavepoint>(pgWorkspace_->Connection(), steps);
}

HRESULT PgFeatureDataset::ReadReference(LONG srid, InterfacePtr<ISpatialReference>* reference) {
  *reference = nullptr;
  // A negative SRID stands for a dataset without a reference, answered by S_FALSE and a null
  // *reference without a query. An SRID with no stored row is answered the same way.
  if (srid < 0) return S_FALSE;
  const PgValue key[] = {PgValue::Integer(srid)};
  PgResult kept;
  HRESULT hr = pgWorkspace_->Connection().Execute(u"SELECT reference FROM kes_dataset_references WHERE srid = $1",
                                                  key, IID_IFeatureDataset, &kept);
  if (FAILED(hr) || kept.Rows() == 0) return FAILED(hr) ? hr : S_FALSE;
  // Declared outside the call because the bytes may lie in it, so it has to last until they are
  // loaded.
  std::vector<uint8_t> scratch;
  const std::span<const uint8_t> bytes = kept.Bytes(0, 0, &scratch);
  hr = LoadStoredReference(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), reference);
  // S_FALSE is kept for "no reference", so a stored row whose bytes yield none has to become a
  // failure here.
  if (hr == S_FALSE) return ReportFailure(E_FAIL, IID_IFeatureDataset, u"the stored bytes hold no spatial reference");
  return hr;
}

HRESULT PgFeatureDataset::MembersExtent(WKSEnvelope* extent) {
  PgConnection& connection = pgWorkspace_->Connection();
  // Each class widens *extent, which is not reset here, so the caller has to pass it in
  // initialised. A failure part way leaves the classes already joined in it.
  for (const String& name : classNames_) {
    std::shared_ptr<const TableDefinition> table;
    HRESULT hr = PgTableCatalog::ReadTable(connection, name.View(), IID_IFeatureDataset, &table);
    // A class whose table is gone adds nothing to the extent and does not fail the others; its
    // error info is cleared.
    if (hr == kTableNotFound) {
      SetErrorInfo(0, nullptr);
      continue;
    }
    WKSEnvelope bounds{};
    if (FAILED(hr) || FAILED(hr = PgTable::StoredExtentOf(connection, *table, IID_IFeatureDataset, &bounds))) return hr;
    // Empty bounds, as from a table without shapes, are left out so that they cannot distort the
    // union.
    if (!bounds.IsEmpty()) extent->Union(bounds);
  }
  return S_OK;
}

HRESULT PgFeatureDataset::OpenClassByName(BSTR name, LONG, IObjectClassSchema** objectClass) {
  return pgWorkspace_->OpenNamedClass(name, ClassRoute::kDirect, objectClass);
}

HRESULT PgFeatureDataset::QualifyNewClassName(BSTR name, BSTR* qualified) {
  *qualified = nullptr;
  return GuardOutOfMemory(IID_IFeatureDataset, [&] {
    PgQualifiedName parts;
    // Whatever the reason for the failure, the caller gets E_INVALIDARG with the name in the
    // message, and *qualified stays null.
    if (FAILED(PgQualifiedName::Qualify(pgWorkspace_->Connection(), WideTextOf(name), &parts)))
      return ReportFailure(E_INVALIDARG, IID_IFeatureDataset, u"not a table's name: " + WideTextOf(name));
    return HandOutText(parts.DatasetName(pgWorkspace_->Connection()), qualified);
  });
}
