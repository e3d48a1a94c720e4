// SpatialReferenceStore: the spatial reference of a table's shape field, kept in the provider's
// catalog table KES_SpatialReferences (TableKey, the folded table name; Reference, the reference
// as SaveObject writes it). The table is made with the first reference stored, so files that never
// stored one (and files made before) have none, and a table without a row has no spatial reference.
// Beside it, KES_DatasetSpatialReferences keeps the spatial references of feature datasets by SRID
// (the SRID of their GDB_FeatureDataset rows): each stored reference gets a new SRID, made with the
// first one stored, so a dataset whose SRID has no row has no spatial reference. Two triggers made
// with it drop a kept reference once no GDB_FeatureDataset row names its SRID.
// Only the geometry library's SpatialReference is ever read back (LoadObject's allow-list). The
// catalog (TableCatalog) calls these when it makes, reads and drops a table, and a class when its
// stored table takes a new reference. Stateless itself: the connection's SchemaCache remembers what
// each distinct stored value loaded to (a reference, or none), so that a value is parsed once per
// connection and every read hands out a copy. Failures are reported against the given interface.
#pragma once

#include <string>

#include "com/interface_ptr.h"
#include "geometry/spatial_reference.h"

class SqliteDatabase;
class SqlStatement;

class SpatialReferenceStore {
 public:
  // Stores `reference` for the table keyed `key`, replacing what was stored; null forgets it. S_OK;
  // E_FAIL (reported) when the reference cannot be saved; SQLite's failure.
  static HRESULT Write(SqliteDatabase& database, const std::u16string& key, ISpatialReference* reference,
                       const IID& failingInterface);
  // The reference stored for the table keyed `key`, a new object: S_OK; S_FALSE (null) when none is;
  // E_FAIL (reported) when the stored bytes hold no spatial reference; SQLite's failure.
  static HRESULT Read(SqliteDatabase& database, const std::u16string& key, const IID& failingInterface,
                      InterfacePtr<ISpatialReference>* reference);
  // Forgets the reference of the table keyed `key` (none stored is no failure). S_OK; SQLite's failure.
  static HRESULT Forget(SqliteDatabase& database, const std::u16string& key, const IID& failingInterface);

  // Stores `reference` (not null) of a feature dataset under a new SRID, answered in *srid. S_OK;
  // E_FAIL (reported) when the reference cannot be saved; SQLite's failure (*srid untouched).
  static HRESULT WriteDatasetReference(SqliteDatabase& database, ISpatialReference* reference, LONG* srid,
                                       const IID& failingInterface);
  // The reference stored under `srid`, a new object: S_OK; S_FALSE (null) when none is; E_FAIL
  // (reported) when the stored bytes hold no spatial reference; SQLite's failure.
  static HRESULT ReadDatasetReference(SqliteDatabase& database, LONG srid, const IID& failingInterface,
                                      InterfacePtr<ISpatialReference>* reference);

 private:
  // Whether the catalog table `table` exists: S_OK, S_FALSE; SQLite's failure.
  static HRESULT StoreExists(SqliteDatabase& database, const char16_t* table, const IID& failingInterface);
  // Binds `reference` as SaveObject writes it to parameter `index` of `statement` and runs it.
  static HRESULT RunWithReference(SqliteDatabase& database, SqlStatement& statement, int index,
                                  ISpatialReference* reference, const IID& failingInterface);
  // The reference in column 0 of the row `statement` steps to: S_OK; S_FALSE (null) without a row;
  // E_FAIL (reported) for bytes holding no spatial reference; SQLite's failure.
  static HRESULT ReadReferenceColumn(SqliteDatabase& database, SqlStatement& statement, const IID& failingInterface,
                                     InterfacePtr<ISpatialReference>* reference);
};
