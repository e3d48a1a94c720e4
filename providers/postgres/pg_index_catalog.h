// PgIndexCatalog: the indexes AddIndex makes on the tables of a PostgreSQL geodatabase. The library
// scopes an index's name by its table, where PostgreSQL keeps index names in one namespace per
// schema with the tables: so each index is named by the provider, kes_ix_<n> (n the identity of its
// catalog row), and what PostgreSQL does not keep goes into the catalog table kes_indexes, one row
// per index: its table's pg_class OID, its name as created, its uniqueness and its key columns in
// order (stored names). A row counts only while an index of its name belongs to its table, so an
// index or table dropped through SQL takes its row out of the lists. A unique index keys a text
// column by rtrim(column, ' '): texts compare as if padded with blanks, so "a" and "a " are one key.
// The shape field's GiST index is the table's spatial index (PgTableCatalog), not listed here.
// Stateless.
#pragma once

#include <string>
#include <vector>

#include "common/stored_field.h"
#include "common/table_indexes.h"
#include "ole/guid.h"
#include "ole/hresult.h"

class PgConnection;

class PgIndexCatalog {
 public:
  // Makes kes_indexes in a new geodatabase. S_OK; the server's failure, reported.
  static HRESULT CreateCatalog(PgConnection& connection, const IID& failingInterface);
  // The indexes AddIndex made on `table`, in the order they were made; each StoredIndex's sqlName the
  // index's name in its schema. S_OK; kFieldNotFound for a key column that is no field of the table;
  // the server's failure. All reported.
  static HRESULT ReadIndexes(PgConnection& connection, const TableDefinition& table, const IID& failingInterface,
                             std::vector<StoredIndex>* indexes);
  // Makes the index `request` (ReadIndexRequest) on `table` and its catalog row, all or nothing.
  // S_OK; kIndexExists when the table has an index of the name (ignoring case); E_INVALIDARG for a
  // name holding NUL; the server's failure (a unique index over rows that repeat a key among them).
  // All reported.
  static HRESULT AddIndex(PgConnection& connection, const TableDefinition& table, const StoredIndex& request,
                          const IID& failingInterface);
  // Drops `index`, one of ReadIndexes' of `table`, and its catalog row, all or nothing. S_OK; the
  // server's failure, reported.
  static HRESULT DropIndex(PgConnection& connection, const TableDefinition& table, const StoredIndex& index,
                           const IID& failingInterface);
  // Takes out the catalog rows of `table`'s indexes that key the stored column `column` (empty: all
  // of them), whose indexes PostgreSQL drops with the column or table. S_OK; the server's failure.
  static HRESULT ForgetIndexesOf(PgConnection& connection, const TableDefinition& table, const std::u16string& column,
                                 const IID& failingInterface);
};
