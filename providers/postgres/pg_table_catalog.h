// PgTableCatalog: a table's definition as PostgreSQL's own catalog gives it: its columns in order
// (the columns information_schema.columns lists, read from pg_catalog, of the schema its qualified
// name gives, pg_qualified_name.h: the connection's own for a bare name), each as the stored field its
// column type stands for (pg_column_types.h; an identity column is the object ID), NOT NULL
// columns not nullable. Tables and columns are stored under PgStoredName (folded to lower case), so
// a name finds its table whatever its case.
//
// What PostgreSQL does not keep of a table the provider made (CreateTable) is kept in the
// provider's own catalog, two tables of each geodatabase: kes_tables (one row per table: its key,
// the table's pg_class OID and the name as created; the key the stored name in the dictionary's
// schema, else the schema quoted, "." and the stored name) and kes_fields (one row per
// field: the column, the field's name as created, its alias name, length, precision, scale,
// required and editable flags, default value (its VARIANT type beside a number or a text, as the
// SQLite provider's catalog keeps it), and for a shape field its geometry type and Z and M flags, as
// its bytea column cannot tell it from a blob, its spatial reference as SaveObject writes it and its
// grid sizes (GridSizesText); a geodatabase made before grid sizes has no kes_fields.grid_sizes and
// reads none, and a field with grids written there adds that column where the role owns kes_fields,
// else is refused with kNotOwner).
// Indexes are PgIndexCatalog's. A catalog row counts only while its OID is the table's, so a table
// dropped and made again by a caller's SQL reads as one made outside the provider. The names
// reported: a system table's (GDB_) and its fields' the schema's, a catalogued table's and its
// fields' as created, another table the name it was opened by and its columns' stored names. The
// envelope column beside a shape column (kPgShapeBoxColumn) is no field; it names the table's
// spatial index (TableDefinition::spatialIndex).
// Stateless.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/stored_field.h"
#include "ole/guid.h"
#include "ole/hresult.h"

class PgConnection;
struct IFieldDefinition;
struct IFieldList;
struct ISpatialReference;

class PgTableCatalog {
 public:
  // Makes the catalog's tables in a new geodatabase. S_OK; the server's failure, reported.
  static HRESULT CreateCatalog(PgConnection& connection, const IID& failingInterface);
  // The definition of the table `name` (bare or qualified) into *table. S_OK; kTableNotFound
  // (reported) when the schema has no such table or the name is of another database or of more
  // than three parts; the server's failure.
  static HRESULT ReadTable(PgConnection& connection, std::u16string_view name, const IID& failingInterface,
                           std::shared_ptr<const TableDefinition>* table);
  // Makes the table `name` of the caller's `fields` (the object ID an identity column and the
  // primary key) and its catalog rows, all or nothing, and reads it back into *table. A qualified
  // name makes its table part in the connection's own schema. S_OK; kTableNameInvalid for a name of
  // another owner or database, for an empty table part, one with NUL or a double quote, not
  // well-formed UTF-16, longer than PostgreSQL keeps (63 bytes of UTF-8) or starting with the
  // reserved kes_ or pg_;
  // kTableExists when a table, view, index or sequence has the stored name; the field list's
  // failures (common/stored_field.h), kFieldNameInvalid for a field name longer than PostgreSQL
  // keeps or starting with kes_ (the provider's columns) and kFieldExists for two names folded
  // alike; kFieldTypeInvalid for a type the provider
  // does not store; kNotOwner for grid sizes a geodatabase made before them cannot keep (see
  // above); the server's failure. All reported.
  static HRESULT CreateTable(PgConnection& connection, std::u16string_view name, IFieldList* fields,
                             const IID& failingInterface, std::shared_ptr<const TableDefinition>* table);
  // Stores `reference` (null: none) as the spatial reference of the shape field of `table`. S_OK;
  // E_FAIL (reported) for a table without a shape field, one made outside the provider (no catalog
  // rows) or a reference that cannot be saved; the server's failure.
  static HRESULT ChangeSpatialReference(PgConnection& connection, const TableDefinition& table,
                                        ISpatialReference* reference, const IID& failingInterface);
  // The names of the user tables (neither GDB_ system tables, network tables nor the provider's
  // catalog) of the connection's schema, then of each other schema the role may use, those it may
  // read, owner.table (the system's schemas left out), as ReadTable reports them, each schema's in
  // the order of their stored names, into *names. S_OK; the server's failure.
  static HRESULT UserTableNames(PgConnection& connection, const IID& failingInterface,
                                std::vector<std::u16string>* names);
  // Whether `name` is a table the provider opens as a plain table, never as a class: a system
  // table's, a network's (IsPlainTableName) or the provider's catalog (kes_).
  static bool IsPlainPgTableName(std::u16string_view name);
  // Drops the table `table` names and its catalog rows, all or nothing. S_OK; the server's failure.
  static HRESULT DropTable(PgConnection& connection, const TableDefinition& table, const IID& failingInterface);

  // Renames the table `table` describes to `newName` (bare or qualified, as for CreateTable), all or
  // nothing: the table and its catalog rows (its indexes are kept by the table's OID); *renamed is
  // the table read again under the new name (ReadTableAgain). A name differing from the table's in
  // case only changes the name reported, not the stored one. CreateTable's kTableNameInvalid and
  // kTableExists; the server's failure. All reported; nothing changes on failure.
  static HRESULT RenameTable(PgConnection& connection, const TableDefinition& table, std::u16string_view newName,
                             const IID& failingInterface, std::shared_ptr<const TableDefinition>* renamed);

  // The definition of the table `previous` describes as the server holds it now (ReadTable), with a
  // field list that holds `previous`'s Field objects for the fields it still has (common/
  // stored_field.h BuildFieldListKeeping). ReadTable's failures.
  static HRESULT ReadTableAgain(PgConnection& connection, const TableDefinition& previous,
                                const IID& failingInterface, std::shared_ptr<const TableDefinition>* table);
  // Adds `field` to `table` as its last field, all or nothing: its column (the rows already stored
  // NULL, or the default value for a field that may not be NULL) and, for a catalogued table, its
  // kes_fields row; *changed is the table read again (ReadTableAgain). CheckAddedField's refusals
  // (common/stored_field.h); kFieldNameInvalid, kFieldTypeInvalid and kFieldExists as for
  // CreateTable; kValueTypeIncompatible for a default value the field cannot take; kNotOwner as for
  // CreateTable; E_POINTER; the server's failure. All reported; nothing changes on failure.
  static HRESULT AddField(PgConnection& connection, const TableDefinition& table, IFieldDefinition* field,
                          const IID& failingInterface, std::shared_ptr<const TableDefinition>* changed);
  // Drops the field `name` (ignoring case) from `table`, all or nothing: its column, with the indexes
  // that key it, and its catalog rows; *changed is the table read again (ReadTableAgain).
  // FindDeletableField's refusals (common/stored_field.h); the server's failure (also for a column a
  // view made by SQL reads). All reported; nothing changes on failure.
  static HRESULT DropField(PgConnection& connection, const TableDefinition& table, std::u16string_view name,
                           const IID& failingInterface, std::shared_ptr<const TableDefinition>* changed);
};
