// PgTable's schema changes: fields added and deleted, indexes listed, made and dropped, the table renamed.
#include "com/out_of_memory_guard.h"
#include "common/table_indexes.h"
#include "ole/hand_out.h"
#include "postgres/pg_index_catalog.h"
#include "postgres/pg_table.h"
#include "postgres/pg_table_catalog.h"
#include "wendle/bstring.h"

// Called only after the catalog has succeeded, so it must not fail: it just moves a pointer and
// clears state. The full layout is reset with the definition it belonged to; other holders of the
// old definition keep it alive through their shared pointer.
void PgTable::TakeDefinition(std::shared_ptr<const TableDefinition> changed) noexcept {
  NoteSchemaChange();
  definition_ = std::move(changed);
  fullLayout_.reset();
}

void PgTable::NoteSchemaChange() const noexcept { provider_->ForgetTableDefinitions(); }

// Reads the indexes from the server on each call, so the list does not depend on anything kept
// here.
HRESULT PgTable::Indexes(IIndexList** indexes) {
  if (!indexes) return E_POINTER;
  *indexes = nullptr;
  return GuardOutOfMemory(IID_IRowTable, [&] {
    std::vector<StoredIndex> made;
    const HRESULT hr = PgIndexCatalog::ReadIndexes(Connection(), *definition_, IID_IRowTable, &made);
    return FAILED(hr) ? hr : BuildIndexList(*definition_, made, IID_IRowTable, indexes);
  });
}

HRESULT PgTable::AddField(IFieldDefinition* field) {
  if (!field) return E_POINTER;
  return GuardOutOfMemory(IID_IRowTable, [&] {
    std::shared_ptr<const TableDefinition> changed;
    const HRESULT hr = PgTableCatalog::AddField(Connection(), *definition_, field, IID_IRowTable, &changed);
    // On failure `changed` is not taken, and the table goes on with the definition it had.
    if (SUCCEEDED(hr)) TakeDefinition(std::move(changed));
    return hr;
  });
}

// Only the name of `field` is used, so the caller's object need not be the one in this table's
// field list.
HRESULT PgTable::DeleteField(IFieldDefinition* field) {
  if (!field) return E_POINTER;
  BString name;
  const HRESULT named = field->Name(&name);
  if (FAILED(named)) return ReportFailure(named, IID_IRowTable, u"the field has no name");
  return GuardOutOfMemory(IID_IRowTable, [&] {
    std::shared_ptr<const TableDefinition> changed;
    const HRESULT hr = PgTableCatalog::DropField(Connection(), *definition_, WideTextOf(name), IID_IRowTable, &changed);
    if (SUCCEEDED(hr)) TakeDefinition(std::move(changed));
    return hr;
  });
}

HRESULT PgTable::Rename(BSTR) {
  return ReportFailure(E_NOTIMPL, IID_IDataset, u"a plain table is not renamed");
}

// Does the renaming that Rename refuses to its callers; the definition read back under the new
// name replaces the current one.
HRESULT PgTable::RenameStored(std::u16string_view newName) {
  return GuardOutOfMemory(IID_IDataset, [&] {
    std::shared_ptr<const TableDefinition> renamed;
    const HRESULT hr = PgTableCatalog::RenameTable(Connection(), *definition_, newName, IID_IDataset, &renamed);
    if (SUCCEEDED(hr)) TakeDefinition(std::move(renamed));
    return hr;
  });
}

HRESULT PgTable::ChangeSpatialReference(ISpatialReference* reference, const IID& failingInterface) {
  const HRESULT hr = PgTableCatalog::ChangeSpatialReference(Connection(), *definition_, reference, failingInterface);
  // Runs whether or not the call succeeded. The catalog hands back no new definition here, so
  // `definition_` itself stays as it was.
  NoteSchemaChange();
  return hr;
}

HRESULT PgTable::AddIndex(IIndexDefinition* index) {
  if (!index) return E_POINTER;
  return GuardOutOfMemory(IID_IRowTable, [&] {
    StoredIndex request;
    const HRESULT hr = ReadIndexRequest(index, *definition_, IID_IRowTable, &request);
    // A request for the spatial index ends here with the success code of ReadIndexRequest, and no
    // index is made by this call.
    if (FAILED(hr) || IsSpatialIndexRequest(request, *definition_)) return hr;
    return PgIndexCatalog::AddIndex(Connection(), *definition_, request, IID_IRowTable);
  });
}

HRESULT PgTable::DeleteIndex(IIndexDefinition* index) {
  if (!index) return E_POINTER;
  BString name;
  const HRESULT named = index->Name(&name);
  if (FAILED(named)) return ReportFailure(named, IID_IRowTable, u"an index without a name");
  return GuardOutOfMemory(IID_IRowTable, [&] {
    std::vector<StoredIndex> made;
    const HRESULT hr = PgIndexCatalog::ReadIndexes(Connection(), *definition_, IID_IRowTable, &made);
    if (FAILED(hr)) return hr;
    // `found` points into `made`, so the list must outlive the drop. Looking the name up in a
    // fresh list gives DropIndex the stored index rather than the caller's description of it, and
    // an unknown name is reported as kIndexNotFound.
    const StoredIndex* found = FindStoredIndex(made, WideTextOf(name));
    return found ? PgIndexCatalog::DropIndex(Connection(), *definition_, *found, IID_IRowTable)
                 : ReportFailure(kIndexNotFound, IID_IRowTable, WideTextOf(name));
  });
}
