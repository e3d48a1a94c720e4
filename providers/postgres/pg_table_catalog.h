// PgTableCatalog: a table's definition as PostgreSQL's own catalog gives it: its columns in order
// (information_schema.columns of the schema its qualified name gives, pg_qualified_name.h: the
// connection's own for a bare name), each as the stored field its
// column type stands for (pg_column_types.h; an identity column is the object ID), NOT NULL
// columns not nullable. Tables and columns are stored under PgStoredName (folded to lower case), so
// a name finds its table whatever its case; a system table (GDB_) and its fields carry the names
// the schema gives them, another table the name it was opened by and its columns' stored names.
// Stateless.
#pragma once

#include <memory>
#include <string_view>

#include "common/stored_field.h"
#include "ole/guid.h"
#include "ole/hresult.h"

class PgConnection;

class PgTableCatalog {
 public:
  // The definition of the table `name` (bare or qualified) into *table. S_OK; kTableNotFound
  // (reported) when the schema has no such table or the name is of another database or of more
  // than three parts; the server's failure.
  static HRESULT ReadTable(PgConnection& connection, std::u16string_view name, const IID& failingInterface,
                           std::shared_ptr<const TableDefinition>* table);
};
