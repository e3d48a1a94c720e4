// TableCatalog: the provider's own record of the tables it made, so that a table opens again with
// the Fields it was created with (names, aliases, model names, types, lengths, precision, scale,
// nullability, flags, default values, geometry definitions), and the SQL schema behind them. Two
// catalog tables hold it: KES_Tables (one row per table: its name, keyed by the folded name, and
// its spatial index) and KES_Fields (one row per field, by position). Tables made outside the
// provider (by ExecuteSQL) have no catalog rows; their fields are inferred from their declared
// column types. The "KES_" prefix is the provider's: no user table may take it.
//
// A table's SQL schema: one column per field, with SQLite's own collation (so that other programs
// can read, filter and sort it; the provider's statements ask for the padded one, and files made
// before, whose text columns declare KES_PADDED, open and compare alike); the object-ID field is
// INTEGER PRIMARY KEY AUTOINCREMENT (IDs are never reused); a shape field (the first geometry field) stores shape
// buffers and has a spatial index, an R*Tree "KES_SI_<table>" of envelopes that three triggers keep
// in step with every insert, update and delete, in the statement's own transaction.
//
// The workspace and its tables call these; a TableDefinition, once read, is shared (read-only) by
// the table object and its cursors and rows. What they read of the schema is kept in the
// connection's schema cache (SqliteDatabase::Schema) until the schema changes; they keep no state of
// their own. Failures are reported against the given interface.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "com/interface_ptr.h"
#include "geometry/spatial_reference.h"
#include "interfaces/fields.h"
#include "common/stored_field.h"
#include "common/table_indexes.h"
#include "sqlite/sql_translator.h"
#include "wendle/variant.h"

class SqliteDatabase;

class TableCatalog {
 public:
  // Creates the catalog tables of a new geodatabase.
  static HRESULT CreateCatalog(SqliteDatabase& database, const IID& failingInterface);
  // Reads the schema and finds the catalog tables: kWorkspaceWrongType when they are missing, the
  // failure of a damaged file.
  static HRESULT CheckCatalog(SqliteDatabase& database, const IID& failingInterface);

  // Whether a table or view `name` (matched ignoring case) exists: S_OK, or S_FALSE (not reported,
  // also for the provider's own tables); SQLite's failure.
  static HRESULT TableExists(SqliteDatabase& database, std::u16string_view name, const IID& failingInterface);
  // The names of the user's tables, in the order they were made: every table but the provider's
  // (KES_), SQLite's (sqlite_) and the geodatabase's system tables (GDB_), prefixes matched
  // ignoring case. S_OK; SQLite's failure. Throws std::bad_alloc.
  static HRESULT UserTableNames(SqliteDatabase& database, const IID& failingInterface,
                                std::vector<std::u16string>* names);
  // The keys under which the look-ups by name (TableExists, StoredTable) find a table or view: the
  // upper-cased name of each one, SQLite's own left out. A name whose folded form is not among them
  // names no table. S_OK; SQLite's failure. Throws std::bad_alloc.
  static HRESULT StoredNameKeys(SqliteDatabase& database, const IID& failingInterface,
                                std::unordered_set<std::u16string>* keys);
  // The name of the table a caller's text names: one quoted identifier is a whole name (dots and
  // all); a bare qualified name is taken whole when a table has that name, else by its last part.
  // S_OK; kTableNotFound; SQLite's failure.
  static HRESULT ResolveTableName(SqliteDatabase& database, std::u16string_view text, const IID& failingInterface,
                                  std::u16string* name);
  // The definition of the table or view `name` (matched ignoring case), new, with a field list of
  // its own. kTableNotFound for none (and for the provider's own tables).
  static HRESULT ReadTable(SqliteDatabase& database, std::u16string_view name, const IID& failingInterface,
                           std::shared_ptr<const TableDefinition>* table);
  // As ReadTable, the definition as the connection's schema cache shares it: without a field list.
  static HRESULT StoredTable(SqliteDatabase& database, std::u16string_view name, const IID& failingInterface,
                             std::shared_ptr<const TableDefinition>* table);
  // Creates table `name` with the fields of `fields`, its catalog rows and its spatial index, all
  // or nothing. kTableNameInvalid (empty, longer than 160, holding NUL or a double quote, not
  // well-formed UTF-16, or starting with "KES_" or "sqlite_"), nothing made; kTableExists;
  // E_INVALIDARG for a list without fields; kFieldNameInvalid, kFieldExists, kFieldTypeInvalid for
  // a field that cannot be made; SQLite's failure. A name it takes opens with ResolveTableName and
  // ReadTable by the same string.
  static HRESULT CreateTable(SqliteDatabase& database, std::u16string_view name, IFieldList* fields,
                             const IID& failingInterface, std::shared_ptr<const TableDefinition>* table);
  // As CreateTable, for fields the provider defines itself (its varType is derived here): the system
  // tables of a new geodatabase.
  static HRESULT CreateTable(SqliteDatabase& database, std::u16string_view name, std::vector<StoredField> fields,
                             const IID& failingInterface, std::shared_ptr<const TableDefinition>* table);
  // Gives the shape field of `table` the spatial reference `reference` (null: none) in the catalog;
  // tables read from then on carry it. S_OK; E_FAIL for a table without a shape field or outside
  // the catalog (reported); the store's failure.
  static HRESULT ChangeSpatialReference(SqliteDatabase& database, const TableDefinition& table,
                                        ISpatialReference* reference, const IID& failingInterface);
  // Renames `table` to `newName`, all or nothing: the SQL table, its catalog rows and spatial
  // reference, its spatial index (made anew under the new name and filled again) and the indexes
  // AddIndex made (named anew); *renamed is the table read again. kTableNameInvalid and kTableExists
  // as for CreateTable (a change of letter case alone is allowed); SQLite's failure.
  static HRESULT RenameTable(SqliteDatabase& database, const TableDefinition& table, std::u16string_view newName,
                             const IID& failingInterface, std::shared_ptr<const TableDefinition>* renamed);
  // Drops the table, its spatial index and its catalog rows, all or nothing.
  static HRESULT DropTable(SqliteDatabase& database, const TableDefinition& table, const IID& failingInterface);

  // Adds `field` to `table` as its last field, all or nothing: ALTER TABLE ... ADD COLUMN with the
  // column CreateTable would give the field (a field that may not be NULL also takes its default
  // value as the column's DEFAULT, which the rows already stored get; a nullable one leaves them
  // NULL) and, for a catalogued table, its KES_Fields row; *changed is the table read again
  // (ReadTableAgain). kFieldNameInvalid, kFieldExists (ignoring case) and kFieldTypeInvalid as for
  // CreateTable; kMultipleOidFields or kMultipleGeometryFields for a second object-ID or geometry
  // field, kFieldTypeInvalid for a first one (a table gets those when it is made); kFieldNotNullable
  // for a field that may not be NULL without a default value; kValueTypeIncompatible for a default
  // value the field cannot take; E_POINTER; SQLite's failure. Nothing changes on failure.
  static HRESULT AddField(SqliteDatabase& database, const TableDefinition& table, IFieldDefinition* field,
                          const IID& failingInterface, std::shared_ptr<const TableDefinition>* changed);
  // Drops the field `name` (matched ignoring case) from `table`, all or nothing: the indexes AddIndex
  // made that key it, its column (ALTER TABLE ... DROP COLUMN) and its KES_Fields row, the fields
  // after it moving up one position; *changed is the table read again (ReadTableAgain).
  // kFieldNotFound; kRequiredFieldNotDeletable for the object-ID field, the shape field and a field
  // the catalog records as required; SQLite's failure (also for a column SQLite will not drop: the
  // table's only one, or one an index or view made by SQL names). Nothing changes on failure.
  static HRESULT DropField(SqliteDatabase& database, const TableDefinition& table, std::u16string_view name,
                           const IID& failingInterface, std::shared_ptr<const TableDefinition>* changed);
  // The definition of the table `previous` describes as the file holds it now, new, with a field
  // list of its own that holds `previous`'s Field objects for the fields it still has (matched by
  // name), so that what their holders set on them (aliases, domains) stays. ReadTable's failures.
  static HRESULT ReadTableAgain(SqliteDatabase& database, const TableDefinition& previous,
                                const IID& failingInterface, std::shared_ptr<const TableDefinition>* table);

  // The SQL name of the index AddIndex makes as `name` on `table`: "KES_IX_<table>_<name>".
  static std::u16string IndexSqlName(const TableDefinition& table, std::u16string_view name);
  // The indexes of `table` that AddIndex made (named by IndexSqlName, matched ignoring case), in the
  // order they were made, each with its uniqueness and its key fields in order (the field of a
  // padded key "rtrim(field, ' ')" is the field). Neither the object-ID key (the rowid), the R*Tree
  // of the shape field, SQLite's automatic indexes nor indexes made by ExecuteSQL under other names
  // are listed. S_OK; kFieldNotFound for a key that is no field of the table; SQLite's failure.
  // Throws std::bad_alloc.
  static HRESULT ReadIndexes(SqliteDatabase& database, const TableDefinition& table, const IID& failingInterface,
                             std::vector<StoredIndex>* indexes);

  // Adds to `columns` the folded names of `table`'s fields whose texts compare padded: the text
  // fields of a catalogued table. (Tables made by ExecuteSQL compare as their columns declare.)
  static void AddPaddedColumns(const TableDefinition& table, PaddedColumns* columns);

  // The field type code a declared SQLite column type stands for (an INTEGER primary key is the
  // object ID); kFieldTypeDouble for a type it does not know.
  static LONG FieldTypeOfDeclaredType(std::u16string_view declaredType, bool primaryKey);
};
