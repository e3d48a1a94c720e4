// PgSystemTables: the GDB_ system tables of a new PostgreSQL geodatabase, with the columns, column
// order and nullability the SQLite provider gives them (common/system_table_fields.h), each stored
// field type in the column type of pg_column_types.h; GDB_Release holds one row, the release. The
// factory makes them in the transaction that sets the new database up. Stateless.
#pragma once

#include "common/system_table_fields.h"
#include "ole/guid.h"
#include "ole/hresult.h"

class PgConnection;

class PgSystemTables {
 public:
  // Creates the system tables of `layout` and the release row. S_OK; E_INVALIDARG for a release the
  // schema does not know; the server's failure, reported. The caller's transaction makes it all or
  // nothing.
  static HRESULT Create(PgConnection& connection, const SystemTableLayout& layout, const IID& failingInterface);
  // Whether the connected database holds a geodatabase (its release table): S_OK or S_FALSE; the
  // server's failure, reported.
  static HRESULT Exists(PgConnection& connection, const IID& failingInterface);
};
