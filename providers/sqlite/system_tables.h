// SystemTables: the GDB_ system tables of a new geodatabase file. SqliteDatabase::Create makes them,
// inside the transaction that makes the file, through the catalog like any table the provider makes
// (so they open with their stored field types and their text columns compare padded in the
// provider's statements, while the stored schema names no collation): every system table whose
// columns the schema lists (workspace/system_table_schema.h), in its order, and the six
// change-record tables, each with its columns in order; every column but the object ID accepts
// NULL. GDB_Release holds one row, the release.
//
// A layout may be that of an older release (common/system_table_fields.h), for files as older
// releases made them. Stateless.
#pragma once

#include "ole/guid.h"
#include "ole/hresult.h"
#include "common/system_table_fields.h"

class SqliteDatabase;

class SystemTables {
 public:
  // Creates the system tables of `layout` and the release row in `database`. S_OK; E_INVALIDARG for
  // a release the schema does not know; the catalog's or SQLite's failure, reported. The caller's
  // transaction makes it all or nothing.
  static HRESULT Create(SqliteDatabase& database, const SystemTableLayout& layout, const IID& failingInterface);
};
