// PgSystemTables: the GDB_ system tables of a new PostgreSQL geodatabase, with the columns, column
// order and nullability the SQLite provider gives them (common/system_table_fields.h), each stored
// field type in the column type of pg_column_types.h; GDB_Release holds one row, the release. The
// factory makes them in the transaction that sets the new database up. Stateless.
#pragma once

#include <string>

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
  // The schema of the connected database that holds the geodatabase (its release table) into
  // *schema: the one bare names reach first, else the only other one the role may use (the
  // geodatabase of another role, its administrator, shared with this one). S_OK; S_FALSE when none
  // holds one; E_ACCESSDENIED, reported, when only schemas the role may not use hold one;
  // kWorkspaceWrongType, reported, when several others do; the server's failure, reported.
  static HRESULT Locate(PgConnection& connection, const IID& failingInterface, std::u16string* schema);
};
