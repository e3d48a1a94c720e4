/*
 * Keeps serialized spatial references in two SQLite tables, one addressed by table key and one by
 * an SRID that the insert hands out. Writers create their table when needed and bind the saved
 * bytes through RunWithReference. Readers ask StoreExists first, so a database without the table
 * answers S_FALSE and not an SQL error. Both readers end in ReadReferenceColumn, which looks the
 * bytes up in the connection's SchemaCache, loads them on a miss and returns a duplicate. Unused
 * dataset references are dropped by triggers inside the database, not by a method here.
 */
#include "sqlite/spatial_reference_store.h"

#include <cstdlib>
#include <cstring>
#include <string_view>

#include "common/spatial_reference_bytes.h"
#include "sqlite/schema_cache.h"
#include "sqlite/sqlite_database.h"
#include "sqlite/sqlite_errors.h"
#include "wendle/duplicable.h"
#include "wendle/memory_blob_stream.h"
#include "wendle/persistence.h"

namespace {

// StoreExists compares this name exactly, so it must stay spelled as in the CREATE TABLE text and
// the queries below; the same holds for kDatasetStore.
constexpr const char16_t* kStore = u"KES_SpatialReferences";
constexpr const char16_t* kMakeStore =
    u"CREATE TABLE IF NOT EXISTS KES_SpatialReferences (TableKey TEXT PRIMARY KEY, Reference BLOB NOT NULL)";
constexpr const char16_t* kDatasetStore = u"KES_DatasetSpatialReferences";
// AUTOINCREMENT: an SRID is never given out twice, even after its row went.
constexpr const char16_t* kMakeDatasetStore =
    u"CREATE TABLE IF NOT EXISTS KES_DatasetSpatialReferences (SRID INTEGER PRIMARY KEY AUTOINCREMENT, "
    u"Reference BLOB NOT NULL)";
// A kept reference goes with the last GDB_FeatureDataset row that names its SRID, whichever way the
// row is deleted or given another SRID (a dataset's deletion by name runs SQL on the row).
constexpr const char16_t* kDropUnusedDatasetReferences[] = {
    u"CREATE TRIGGER IF NOT EXISTS KES_DatasetReferenceDeleted AFTER DELETE ON GDB_FeatureDataset "
    u"WHEN NOT EXISTS (SELECT 1 FROM GDB_FeatureDataset WHERE SRID = OLD.SRID) "
    u"BEGIN DELETE FROM KES_DatasetSpatialReferences WHERE SRID = OLD.SRID; END",
    u"CREATE TRIGGER IF NOT EXISTS KES_DatasetReferenceReplaced AFTER UPDATE OF SRID ON GDB_FeatureDataset "
    u"WHEN OLD.SRID IS NOT NEW.SRID AND NOT EXISTS (SELECT 1 FROM GDB_FeatureDataset WHERE SRID = OLD.SRID) "
    u"BEGIN DELETE FROM KES_DatasetSpatialReferences WHERE SRID = OLD.SRID; END",
};

}  // namespace

// Looks the name up in sqlite_master, since preparing a SELECT on a missing table would fail.
// S_FALSE also passes SUCCEEDED, so callers must compare the result with S_OK before they go on.
HRESULT SpatialReferenceStore::StoreExists(SqliteDatabase& database, const char16_t* table,
                                           const IID& failingInterface) {
  SqlStatement find;
  const HRESULT hr =
      database.Prepare(u"SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1", &find, failingInterface);
  if (FAILED(hr)) return hr;
  find.BindText(1, table);
  const int rc = find.Step();
  return rc == SQLITE_ROW ? S_OK : rc == SQLITE_DONE ? S_FALSE : database.Fail(rc, failingInterface);
}

// The caller binds the statement's other parameters first, because the statement runs here. The
// block belongs to the stream, and `saved` holds the stream until Run has returned, so the bytes
// stay valid throughout. A failure to save or to get the buffer is reported as E_FAIL, whatever
// its own code was.
HRESULT SpatialReferenceStore::RunWithReference(SqliteDatabase& database, SqlStatement& statement, int index,
                                                ISpatialReference* reference, const IID& failingInterface) {
  InterfacePtr<IMemoryBlobStream> saved;
  void* block = nullptr;
  uint32_t size = 0;
  HRESULT hr = SavedReference(reference, &saved);
  if (SUCCEEDED(hr)) hr = saved->GetBuffer(&block, &size);
  if (FAILED(hr)) return ReportFailure(E_FAIL, failingInterface, u"the spatial reference cannot be saved");
  statement.BindBlob(index, block, size);
  return database.Run(statement, failingInterface);
}

// Expects a statement that is prepared and bound but not yet stepped. It leaves *reference alone
// when there is no row, so both callers set it to null beforehand.
HRESULT SpatialReferenceStore::ReadReferenceColumn(SqliteDatabase& database, SqlStatement& read,
                                                   const IID& failingInterface,
                                                   InterfacePtr<ISpatialReference>* reference) {
  SchemaCache* cache = nullptr;
  HRESULT hr = database.Schema(failingInterface, &cache);
  if (FAILED(hr)) return hr;
  const int rc = read.Step();
  if (rc == SQLITE_DONE) return S_FALSE;
  if (rc != SQLITE_ROW) return database.Fail(rc, failingInterface);
  const size_t size = size_t(sqlite3_column_bytes(read.Handle(), 0));
  const auto* data = static_cast<const char*>(sqlite3_column_blob(read.Handle(), 0));
  // SQLite gives a null pointer for a zero-length blob, hence the substitute. The view points into
  // SQLite's own memory and holds until the statement is stepped, reset or finalized, so it is
  // used before any of these.
  const std::string_view bytes(size ? data : "", size);
  // Bytes this connection loaded before are not loaded again: their outcome is remembered.
  InterfacePtr<ISpatialReference> loaded;
  // A borrowed pointer: the cache owns the object on a hit, and `loaded` keeps it alive on a miss.
  IUnknown* remembered = nullptr;
  if (const ole::HeldRef<IUnknown>* parsed = cache->ParsedReference(bytes)) {
    remembered = parsed->get();
  } else {
    hr = LoadStoredReference(bytes, &loaded);
    // Running out of memory says nothing about the bytes, so it is not remembered and a later read
    // tries again. Other failures are remembered as no reference, and the same bytes then fail
    // below without being parsed again.
    if (hr == E_OUTOFMEMORY) return ReportFailure(E_OUTOFMEMORY, failingInterface, {});
    cache->RememberParsedReference(bytes, loaded.Get());
    remembered = loaded.Get();
  }
  if (!remembered) return ReportFailure(E_FAIL, failingInterface, u"the stored spatial reference cannot be read");
  // Each reader gets a copy of its own: the remembered one never changes.
  auto duplicable = InterfacePtr<IDuplicable>::ConstructQuery(remembered);
  InterfacePtr<IUnknown> copy;
  if (!duplicable || FAILED(duplicable->Duplicate(copy.Reset())) || FAILED(reference->QueryFrom(copy)))
    return ReportFailure(E_OUTOFMEMORY, failingInterface, {});
  return S_OK;
}

// A null reference goes to Forget before the table is made, so clearing a reference does not
// create the store. TableKey is the primary key, so OR REPLACE leaves one row per key: writing A
// and then B under one key keeps B.
HRESULT SpatialReferenceStore::Write(SqliteDatabase& database, const std::u16string& key,
                                     ISpatialReference* reference, const IID& failingInterface) {
  if (!reference) return Forget(database, key, failingInterface);
  HRESULT hr = database.Execute(kMakeStore, failingInterface);
  if (FAILED(hr)) return hr;
  SqlStatement write;
  hr = database.Prepare(u"INSERT OR REPLACE INTO KES_SpatialReferences (TableKey, Reference) VALUES (?1, ?2)",
                        &write, failingInterface);
  if (FAILED(hr)) return hr;
  write.BindText(1, key);
  return RunWithReference(database, write, 2, reference, failingInterface);
}

HRESULT SpatialReferenceStore::Read(SqliteDatabase& database, const std::u16string& key,
                                    const IID& failingInterface, InterfacePtr<ISpatialReference>* reference) {
  *reference = nullptr;
  HRESULT hr = StoreExists(database, kStore, failingInterface);
  // Passes on S_FALSE for a missing table, the same answer that ReadReferenceColumn gives for a
  // missing row.
  if (hr != S_OK) return hr;
  SqlStatement read;
  hr = database.Prepare(u"SELECT Reference FROM KES_SpatialReferences WHERE TableKey = ?1", &read, failingInterface);
  if (FAILED(hr)) return hr;
  read.BindText(1, key);
  return ReadReferenceColumn(database, read, failingInterface, reference);
}

HRESULT SpatialReferenceStore::Forget(SqliteDatabase& database, const std::u16string& key,
                                      const IID& failingInterface) {
  HRESULT hr = StoreExists(database, kStore, failingInterface);
  // Without the table there is nothing to delete, which counts as success. A DELETE that matches
  // no row succeeds too.
  if (hr != S_OK) return hr == S_FALSE ? S_OK : hr;
  SqlStatement forget;
  hr = database.Prepare(u"DELETE FROM KES_SpatialReferences WHERE TableKey = ?1", &forget, failingInterface);
  if (FAILED(hr)) return hr;
  forget.BindText(1, key);
  return database.Run(forget, failingInterface);
}

// Inserts a new row on each call, even for a reference equal to a stored one. With SRIDs 1 to 3
// given out and row 3 deleted, the next is 4. The triggers act on changes to GDB_FeatureDataset
// and not on this insert, so the new row stays until a dataset row has named its SRID and let go
// of it.
HRESULT SpatialReferenceStore::WriteDatasetReference(SqliteDatabase& database, ISpatialReference* reference,
                                                     LONG* srid, const IID& failingInterface) {
  HRESULT hr = database.Execute(kMakeDatasetStore, failingInterface);
  // SQLite refuses a trigger on a table that does not exist, so GDB_FeatureDataset must be there
  // already. After one failure the rest are skipped and hr keeps the first error. With two dataset
  // rows on SRID 5, deleting one keeps the reference and deleting the other drops it.
  for (const char16_t* trigger : kDropUnusedDatasetReferences)
    if (SUCCEEDED(hr)) hr = database.Execute(trigger, failingInterface);
  if (FAILED(hr)) return hr;
  SqlStatement write;
  hr = database.Prepare(u"INSERT INTO KES_DatasetSpatialReferences (Reference) VALUES (?1)", &write,
                        failingInterface);
  if (SUCCEEDED(hr)) hr = RunWithReference(database, write, 1, reference, failingInterface);
  // The id is that of the connection's latest insert, so no other insert may come between the two
  // calls.
  return FAILED(hr) ? hr : database.InsertedId(srid, failingInterface);
}

// An SRID without a kept reference answers S_FALSE with a null reference, whether the table or
// just the row is absent.
HRESULT SpatialReferenceStore::ReadDatasetReference(SqliteDatabase& database, LONG srid, const IID& failingInterface,
                                                    InterfacePtr<ISpatialReference>* reference) {
  *reference = nullptr;
  HRESULT hr = StoreExists(database, kDatasetStore, failingInterface);
  if (hr != S_OK) return hr;
  SqlStatement read;
  hr = database.Prepare(u"SELECT Reference FROM KES_DatasetSpatialReferences WHERE SRID = ?1", &read,
                        failingInterface);
  if (FAILED(hr)) return hr;
  read.BindInt(1, srid);
  return ReadReferenceColumn(database, read, failingInterface, reference);
}
