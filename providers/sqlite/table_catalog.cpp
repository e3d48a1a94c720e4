/*
 * Keeps the catalog of tables in a geodatabase file: KES_Tables and KES_Fields hold what SQLite's
 * own schema cannot, and are changed together with the real tables, indexes and triggers. Lookups
 * fold the name to an upper-case key, try the SchemaCache, then read the catalog, or infer the
 * fields from declared types for a table the catalog lacks. StoredTable returns the cached
 * definition, while ReadTable and ReadTableAgain copy it and add the field list. Operations that
 * change a table run in a Savepoint, so a step that fails undoes the steps before it.
 */
#include "sqlite/table_catalog.h"

#include <algorithm>
#include <span>
#include <utility>

#include "com/class_ids.h"
#include "interfaces/tables.h"
#include "schema/field_variant_type.h"
#include "sqlite/column_value.h"
#include "sqlite/schema_cache.h"
#include "sqlite/spatial_reference_store.h"
#include "common/sql_quoting.h"
#include "sqlite/sqlite_database.h"
#include "sqlite/sqlite_errors.h"
#include "common/sql_tokenizer.h"
#include "system/text.h"
#include "wendle/bstring.h"

namespace {

// Counted in UTF-16 code units, so a character outside the basic plane counts as two.
constexpr size_t kMaxTableNameLength = 160;
constexpr std::u16string_view kReservedPrefix = u"KES_";
// Both index prefixes begin with kReservedPrefix. That keeps the R*Tree tables, and the helper
// tables SQLite names after them, out of TableExists and UserTableNames without a check of their
// own.
constexpr std::u16string_view kIndexPrefix = u"KES_IX_";
constexpr std::u16string_view kSpatialIndexPrefix = u"KES_SI_";
constexpr std::u16string_view kSystemTableNamePrefix = u"GDB_";
constexpr std::u16string_view kSqlitePrefix = u"sqlite_";
// The schema's tables and views that a name can find: SQLite's own are left out.
constexpr char16_t kStoredTablesWhere[] =
    u"sqlite_master WHERE type IN ('table', 'view') AND substr(name, 1, 7) <> 'sqlite_'";

bool HasPrefixNoCase(std::u16string_view name, std::u16string_view prefix) {
  return name.size() >= prefix.size() && CompareNoCase(name.substr(0, prefix.size()), prefix) == 0;
}

// The column each key of a CREATE INDEX statement names, in key order: the first name in the key
// that is not a function's, so that `rtrim("NAME", ' ')` and `"NAME" COLLATE KES_PADDED` both give
// NAME; empty for a key without one.
std::vector<std::u16string> IndexKeyColumns(std::u16string_view sql) {
  // For `CREATE INDEX "I" ON "T" (rtrim("NAME", ' '), "B")` the first parenthesis opens key 0,
  // rtrim is passed over as a call, NAME is taken at depth 2, the comma at depth 2 is ignored, and
  // the comma at depth 1 opens key 1, which takes B. The result is NAME, B.
  std::vector<SqlToken> tokens;
  TokenizeSql(sql, &tokens);
  const auto textOf = [&](size_t i) { return sql.substr(tokens[i].start, tokens[i].length); };
  const auto opensCall = [&](size_t i) {
    // Spaces and comments may stand between a function's name and its parenthesis, so `rtrim (` is
    // a call too.
    while (++i < tokens.size() && (tokens[i].type == SqlTokenType::Space || tokens[i].type == SqlTokenType::Comment)) {
    }
    return i < tokens.size() && textOf(i) == u"(";
  };
  std::vector<std::u16string> columns;
  int depth = 0;
  bool named = false;
  for (size_t i = 0; i < tokens.size(); ++i) {
    const SqlTokenType type = tokens[i].type;
    const bool isOperator = type == SqlTokenType::Operator;
    if (isOperator && textOf(i) == u"(") {
      // The first parenthesis of the statement opens the key list; deeper ones belong to an
      // expression inside a key and start no new one.
      if (depth++ == 0) columns.emplace_back(), named = false;
    } else if (isOperator && textOf(i) == u")") {
      // Stops at the end of the key list, so names in a WHERE clause of a partial index are not
      // taken for keys.
      if (--depth == 0) break;
    } else if (isOperator && depth == 1 && textOf(i) == u",") {
      columns.emplace_back(), named = false;
    } else if (depth > 0 && !named && (type == SqlTokenType::Word || type == SqlTokenType::QuotedIdentifier) &&
               !opensCall(i)) {
      columns.back() = type == SqlTokenType::Word ? std::u16string(textOf(i)) : UnquotedToken(sql, tokens[i]);
      named = true;
    }
  }
  return columns;
}

bool HasReservedPrefix(std::u16string_view name) { return HasPrefixNoCase(name, kReservedPrefix); }

// Whether a new table may take `name`: one that OpenTable reads back as itself and SQLite stores as
// given. Not empty, not too long, no NUL; no double quote, which the name rules read as quoting
// (ISqlNameRules: `"a.b"` is one name, `Odd "x"` the name `Odd x`), while a "." is allowed because
// OpenTable tries the whole name before its parts; well-formed UTF-16 (a lone surrogate would not
// survive the file's UTF-8); not the provider's prefix or SQLite's.
bool IsValidNewTableName(std::u16string_view name) {
  // The GDB_ prefix is not refused, because SystemTables::Create makes its tables through this
  // same check.
  return !name.empty() && name.size() <= kMaxTableNameLength && name.find(u'\0') == std::u16string_view::npos &&
         name.find(u'"') == std::u16string_view::npos && Utf8ToUtf16(Utf16ToUtf8(name)) == name &&
         !HasReservedPrefix(name) && !HasPrefixNoCase(name, kSqlitePrefix);
}

// The declared SQLite type of a field type; FieldTypeOfDeclaredType reads it back.
const char16_t* DeclaredTypeOf(LONG type) {
  switch (type) {
    case kFieldTypeSmallInteger: return u"SMALLINT";
    case kFieldTypeInteger: return u"INTEGER";
    case kFieldTypeSingle: return u"FLOAT";
    case kFieldTypeDouble: return u"DOUBLE";
    case kFieldTypeString: return u"TEXT";
    case kFieldTypeDate: return u"DATETIME";
    // INTEGER PRIMARY KEY makes the column an alias of the rowid, which is what the spatial index
    // files its rows under. AUTOINCREMENT keeps SQLite from giving the ID of a deleted row to a
    // new one.
    case kFieldTypeOID: return u"INTEGER PRIMARY KEY AUTOINCREMENT";
    case kFieldTypeGeometry: return u"GEOMETRY";
    // Other field types share BLOB, so the declared type alone cannot tell them apart; the Type
    // column of KES_Fields does.
    default: return u"BLOB";
  }
}

void FindSpecialFields(TableDefinition& table) {
  // Reset first, so the function can be run again on the same definition. -1 stands for no such
  // field, and the first field of each kind wins.
  table.oidField = table.shapeField = -1;
  for (size_t i = 0; i < table.fields.size(); ++i) {
    if (table.fields[i].type == kFieldTypeOID && table.oidField < 0) table.oidField = LONG(i);
    if (table.fields[i].type == kFieldTypeGeometry && table.shapeField < 0) table.shapeField = LONG(i);
  }
}

// A new field list of `fields` that takes the Field object of `previous`'s list for each field
// `previous` has under the same name, and a new Field for any other. S_OK; the class table's or the
// fields' failure (not reported).
// Completes a definition read or made: its object-ID and shape fields and its field list (the
// Field objects of `previous` kept for the fields it had, when given).
HRESULT Finish(std::shared_ptr<TableDefinition> table, const IID& failingInterface,
               std::shared_ptr<const TableDefinition>* out, const TableDefinition* previous = nullptr) {
  // `table` is still private to the caller at this point; once moved into *out it is shared as
  // const and must not change.
  FindSpecialFields(*table);
  const HRESULT hr = previous ? BuildFieldListKeeping(table->fields, *previous, &table->fieldList)
                              : BuildFieldList(table->fields, &table->fieldList);
  if (FAILED(hr)) return ReportFailure(hr, failingInterface, u"the table's fields cannot be made");
  *out = std::move(table);
  return S_OK;
}

// `sql` compiled with its parameter ?1 bound to `key`.
HRESULT PrepareWithKey(SqliteDatabase& db, std::u16string_view sql, const std::u16string& key,
                       const IID& failingInterface, SqlStatement* statement) {
  // `key` must already be folded with FoldUpper, since the comparison in the SQL is exact.
  const HRESULT hr = db.Prepare(sql, statement, failingInterface);
  if (SUCCEEDED(hr)) statement->BindText(1, key);
  return hr;
}

// One row of KES_Fields into *field.
HRESULT ReadCatalogField(sqlite3_stmt* row, StoredField* field) {
  // Keeps NULL apart from an empty text: a field without an alias reads as no value, one with an
  // empty alias as an empty string.
  auto optionalText = [&](int column) -> std::optional<std::u16string> {
    if (sqlite3_column_type(row, column) == SQLITE_NULL) return std::nullopt;
    return TextColumn(row, column);
  };
  field->name = TextColumn(row, 0);
  field->aliasName = optionalText(1);
  field->modelName = optionalText(2);
  field->type = sqlite3_column_int(row, 3);
  field->length = sqlite3_column_int(row, 4);
  field->precision = sqlite3_column_int(row, 5);
  field->scale = sqlite3_column_int(row, 6);
  field->nullable = sqlite3_column_int(row, 7) != 0;
  field->required = sqlite3_column_int(row, 8) != 0;
  field->editable = sqlite3_column_int(row, 9) != 0;
  // DefaultType holds the VARTYPE of the default and decides how column 11 is read. When it is
  // NULL, the default stays VT_EMPTY, which is the case in which InsertCatalogFields binds neither
  // column.
  if (sqlite3_column_type(row, 10) != SQLITE_NULL) {
    const HRESULT hr = ReadPlainValue(row, 11, VARTYPE(sqlite3_column_int(row, 10)), &field->defaultValue);
    if (FAILED(hr)) return hr;
  }
  field->geometryType = sqlite3_column_int(row, 12);
  field->hasZ = sqlite3_column_int(row, 13) != 0;
  field->hasM = sqlite3_column_int(row, 14) != 0;
  // ReadCatalogFields selects GridSizes only when the file keeps it, so the row has 16 columns or
  // 15, and column 15 may not be touched in the latter case.
  if (sqlite3_column_count(row) > 15) field->gridSizes = GridSizesOfText(TextColumn(row, 15));
  // The variant type is not stored in the catalog; it is worked out from the field's other
  // members, so this must come after they are set.
  DeriveVarType(*field);
  return S_OK;
}

// The stored name of the table keyed `key` in KES_Tables and its spatial index; S_FALSE when the
// catalog has no such table.
HRESULT FindCatalogTable(SqliteDatabase& db, const std::u16string& key, const IID& failingInterface,
                         TableDefinition* table) {
  SqlStatement find;
  HRESULT hr = PrepareWithKey(db, u"SELECT Name, SpatialIndex FROM KES_Tables WHERE TableKey = ?1", key,
                              failingInterface, &find);
  if (FAILED(hr)) return hr;
  const int rc = find.Step();
  // S_FALSE is a success code, so callers must compare with S_OK and not merely test for failure.
  if (rc == SQLITE_DONE) return S_FALSE;
  if (rc != SQLITE_ROW) return db.Fail(rc, failingInterface);
  table->name = TextColumn(find.Handle(), 0);
  table->spatialIndex = TextColumn(find.Handle(), 1);
  return S_OK;
}

HRESULT ReadCatalogFields(SqliteDatabase& db, const std::u16string& key, const IID& failingInterface,
                          TableDefinition* table) {
  SqlStatement fields;
  // ReadCatalogField reads these by number, so the order here and the numbers there must change
  // together. GridSizes stands last so that leaving it out moves no other column.
  const std::u16string columns =
      u"Name, AliasName, ModelName, Type, Length, Precision, Scale, IsNullable, IsRequired, IsEditable, "
      u"DefaultType, DefaultValue, GeometryType, HasZ, HasM" +
      std::u16string(db.CatalogKeepsGrids() ? u", GridSizes" : u"");
  // Sorting by Position makes a field's index in the vector equal to its catalog position, which
  // AddField and DropField rely on.
  HRESULT hr = PrepareWithKey(db, u"SELECT " + columns + u" FROM KES_Fields WHERE TableKey = ?1 ORDER BY Position",
                              key, failingInterface, &fields);
  if (FAILED(hr)) return hr;
  int rc;
  while ((rc = fields.Step()) == SQLITE_ROW) {
    table->fields.emplace_back();
    hr = ReadCatalogField(fields.Handle(), &table->fields.back());
    if (FAILED(hr)) return ReportFailure(hr, failingInterface, u"a stored field definition cannot be read");
  }
  return rc == SQLITE_DONE ? S_OK : db.Fail(rc, failingInterface);
}

// The name of the table or view in the schema whose name folds to `key`; S_FALSE for none.
HRESULT FindSchemaTable(SqliteDatabase& db, const std::u16string& key, const IID& failingInterface,
                        std::u16string* name) {
  SchemaCache* schema = nullptr;
  HRESULT hr = db.Schema(failingInterface, &schema);
  if (FAILED(hr)) return hr;
  // The cache gives three answers: a null pointer means the key was never looked up, an empty
  // optional means it was looked up and there is no such table, and a value is the stored
  // spelling.
  if (const std::optional<std::u16string>* cached = schema->StoredName(key)) {
    if (!*cached) return S_FALSE;
    *name = **cached;
    return S_OK;
  }
  SqlStatement find;
  // UPPER(name) in SQL is compared with a key made by FoldUpper, so the two must fold a name alike
  // for it to be found.
  hr = PrepareWithKey(db, std::u16string(u"SELECT name FROM ") + kStoredTablesWhere + u" AND UPPER(name) = ?1", key,
                      failingInterface, &find);
  if (FAILED(hr)) return hr;
  const int rc = find.Step();
  // Returns before anything is remembered, so a failed query is never cached as a missing table.
  if (rc != SQLITE_DONE && rc != SQLITE_ROW) return db.Fail(rc, failingInterface);
  std::optional<std::u16string> found;
  if (rc == SQLITE_ROW) found = TextColumn(find.Handle(), 0);
  // A miss is remembered as well, so asking again for a name that does not exist needs no second
  // query.
  schema->RememberStoredName(key, found);
  if (!found) return S_FALSE;
  *name = std::move(*found);
  return S_OK;
}

// The fields of a table the catalog does not know, from its declared column types.
HRESULT InferFields(SqliteDatabase& db, TableDefinition* table, const IID& failingInterface) {
  SqlStatement columns;
  HRESULT hr = db.Prepare(u"SELECT name, type, \"notnull\", pk FROM pragma_table_info(?1)", &columns, failingInterface);
  if (FAILED(hr)) return hr;
  columns.BindText(1, table->name);
  int rc, keys = 0;
  while ((rc = columns.Step()) == SQLITE_ROW) {
    StoredField field;
    field.name = TextColumn(columns.Handle(), 0);
    // SQLite numbers the columns of a primary key from 1 and gives 0 to the others, so `keys` ends
    // as the number of key columns.
    const bool primaryKey = sqlite3_column_int(columns.Handle(), 3) > 0;
    keys += primaryKey;
    field.type = TableCatalog::FieldTypeOfDeclaredType(TextColumn(columns.Handle(), 1), primaryKey);
    // An object ID is marked as not nullable here, because SQLite does not set the notnull flag
    // for a plain INTEGER PRIMARY KEY.
    field.nullable = sqlite3_column_int(columns.Handle(), 2) == 0 && field.type != kFieldTypeOID;
    DeriveVarType(field);
    table->fields.push_back(std::move(field));
  }
  if (rc != SQLITE_DONE) return db.Fail(rc, failingInterface);
  // With PRIMARY KEY (A, B) over two INTEGER columns, pk is 1 and 2, so both were first read as
  // object IDs. `keys` is then 2 and both become ordinary integers, since neither is the rowid.
  if (keys > 1)  // a composite key is no object ID
    for (StoredField& field : table->fields)
      if (field.type == kFieldTypeOID) field.type = kFieldTypeInteger, DeriveVarType(field);
  return S_OK;
}

// The column of `field` in a table's SQL schema: its quoted name, declared type and nullability.
std::u16string ColumnSql(const StoredField& field) {
  std::u16string sql = QuoteIdentifier(field.name) + u" " + DeclaredTypeOf(field.type);
  // The object ID needs no NOT NULL: SQLite replaces a NULL inserted into an INTEGER PRIMARY KEY
  // with a new ID.
  if (!field.nullable && field.type != kFieldTypeOID) sql += u" NOT NULL";
  return sql;
}

std::u16string CreateTableSql(std::u16string_view name, const std::vector<StoredField>& fields) {
  std::u16string sql = u"CREATE TABLE " + QuoteIdentifier(name) + u" (";
  // An object ID field OBJECTID and a nullable text field NAME in table T give `CREATE TABLE "T"
  // ("OBJECTID" INTEGER PRIMARY KEY AUTOINCREMENT, "NAME" TEXT)`. Columns follow the vector's
  // order, as the catalog positions do.
  for (size_t i = 0; i < fields.size(); ++i) sql += (i ? u", " : u"") + ColumnSql(fields[i]);
  return sql + u")";
}

// The KES_Fields rows of `fields` of the table keyed `key`, at positions `firstPosition` onwards.
HRESULT InsertCatalogFields(SqliteDatabase& db, const std::u16string& key, std::span<const StoredField> fields,
                            size_t firstPosition, const IID& failingInterface) {
  SqlStatement field;
  // An older file has no GridSizes column, and naming it would make the whole statement fail to
  // compile. The flag therefore governs the column list, the parameter list and the binding below.
  const bool grids = db.CatalogKeepsGrids();
  HRESULT hr = db.Prepare(
      u"INSERT INTO KES_Fields (TableKey, Position, Name, AliasName, ModelName, Type, Length, Precision, "
      u"Scale, IsNullable, IsRequired, IsEditable, DefaultType, DefaultValue, GeometryType, HasZ, HasM" +
          std::u16string(grids ? u", GridSizes" : u"") +
          u") VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17" +
          std::u16string(grids ? u", ?18" : u"") + u")",
      &field, failingInterface);
  // One compiled statement serves every field. The loop tests `hr` first, so a failed prepare
  // skips it and the first failing field ends it.
  for (size_t i = 0; SUCCEEDED(hr) && i < fields.size(); ++i) {
    const StoredField& f = fields[i];
    field.ClearBindings();  // the optional columns stay NULL unless bound below
    field.BindText(1, key);
    // A new table starts at 0. A field added to a table of five fields, at positions 0 to 4, gets
    // firstPosition 5.
    field.BindInt(2, int64_t(firstPosition + i));
    field.BindText(3, f.name);
    if (f.aliasName) field.BindText(4, *f.aliasName);
    if (f.modelName) field.BindText(5, *f.modelName);
    field.BindInt(6, f.type);
    field.BindInt(7, f.length);
    field.BindInt(8, f.precision);
    field.BindInt(9, f.scale);
    field.BindInt(10, f.nullable);
    field.BindInt(11, f.required);
    field.BindInt(12, f.editable);
    // Type and value are bound together or not at all, because ReadCatalogField looks only at the
    // type to decide whether there is a default.
    if (f.defaultValue.vt != VT_EMPTY) {
      field.BindInt(13, f.defaultValue.vt);
      hr = BindPlainValue(field, 14, f.defaultValue);
      if (FAILED(hr))
        hr = ReportFailure(hr, failingInterface, u"the default value of " + f.name + u" cannot be stored");
    }
    field.BindInt(15, f.geometryType);
    field.BindInt(16, f.hasZ);
    field.BindInt(17, f.hasM);
    // An empty list is left as NULL and not written as an empty text.
    if (grids && !f.gridSizes.empty()) field.BindText(18, GridSizesText(f.gridSizes));
    // A default value that could not be bound has already set `hr`, so its row is not inserted.
    if (SUCCEEDED(hr)) hr = db.Run(field, failingInterface);
  }
  return hr;
}

HRESULT InsertCatalogRows(SqliteDatabase& db, const std::u16string& key, std::u16string_view name,
                          const std::vector<StoredField>& fields, std::u16string_view spatialIndex,
                          const IID& failingInterface) {
  SqlStatement table;
  HRESULT hr = db.Prepare(u"INSERT INTO KES_Tables (TableKey, Name, SpatialIndex) VALUES (?1, ?2, ?3)", &table,
                          failingInterface);
  if (FAILED(hr)) return hr;
  table.BindText(1, key);
  table.BindText(2, name);
  // A table without a shape field gets NULL for its spatial index.
  if (!spatialIndex.empty()) table.BindText(3, spatialIndex);
  hr = db.Run(table, failingInterface);
  return FAILED(hr) ? hr : InsertCatalogFields(db, key, fields, 0, failingInterface);
}

HRESULT DeleteCatalogRows(SqliteDatabase& db, const std::u16string& key, const IID& failingInterface) {
  // A key without rows is no failure, so this can be used to clear possible leftovers as well as
  // the rows of a known table.
  for (const char16_t* sql :
       {u"DELETE FROM KES_Fields WHERE TableKey = ?1", u"DELETE FROM KES_Tables WHERE TableKey = ?1"}) {
    SqlStatement statement;
    HRESULT hr = PrepareWithKey(db, sql, key, failingInterface, &statement);
    if (SUCCEEDED(hr)) hr = db.Run(statement, failingInterface);
    if (FAILED(hr)) return hr;
  }
  // The spatial reference is kept under the same key. Left behind, it would be picked up by the
  // next table that takes the name.
  return SpatialReferenceStore::Forget(db, key, failingInterface);
}

// The R*Tree of the shape field's envelopes and the triggers that keep it in step with the table.
HRESULT CreateSpatialIndex(SqliteDatabase& db, std::u16string_view name, const TableDefinition& table,
                           const IID& failingInterface) {
  // The caller must have set both table.spatialIndex and table.shapeField; a shapeField of -1
  // would index outside the fields.
  const std::u16string index = QuoteIdentifier(table.spatialIndex);
  const std::u16string quoted = QuoteIdentifier(name);
  const std::u16string shape = QuoteIdentifier(table.fields[size_t(table.shapeField)].name);
  std::u16string bounds;
  // Gives `, KES_SHAPE_BOUND(new."SHAPE", 0)` up to bound 3. The leading comma follows the rowid
  // in the SELECT, and bounds 0 to 3 fill minx, maxx, miny and maxy in that order, the order in
  // which the R*Tree is declared below.
  for (int i = 0; i < 4; ++i) bounds += u", KES_SHAPE_BOUND(new." + shape + u", " + char16_t(u'0' + i) + u")";
  // A shape whose first bound is NULL gets no index row, so a row without an envelope cannot be
  // found through the index.
  const std::u16string insert = u"INSERT INTO " + index + u" SELECT new.rowid" + bounds +
                                u" WHERE KES_SHAPE_BOUND(new." + shape + u", 0) IS NOT NULL;";
  const std::u16string remove = u"DELETE FROM " + index + u" WHERE id = old.rowid;";
  // The update trigger also watches the object ID, because changing it changes the rowid. The
  // trigger removes the entry under old.rowid and inserts one under new.rowid, so the index
  // follows the row.
  std::u16string updatedColumns = shape;
  if (table.oidField >= 0) updatedColumns += u", " + QuoteIdentifier(table.fields[size_t(table.oidField)].name);
  const std::u16string statements[] = {
      u"DROP TABLE IF EXISTS " + index,  // left behind by a table dropped through SQL
      u"CREATE VIRTUAL TABLE " + index + u" USING rtree(id, minx, maxx, miny, maxy)",
      u"CREATE TRIGGER " + QuoteIdentifier(table.spatialIndex + u"_insert") + u" AFTER INSERT ON " + quoted +
          u" BEGIN " + insert + u" END",
      u"CREATE TRIGGER " + QuoteIdentifier(table.spatialIndex + u"_update") + u" AFTER UPDATE OF " + updatedColumns +
          u" ON " + quoted + u" BEGIN " + remove + u" " + insert + u" END",
      u"CREATE TRIGGER " + QuoteIdentifier(table.spatialIndex + u"_delete") + u" AFTER DELETE ON " + quoted +
          u" BEGIN " + remove + u" END",
  };
  // The order matters: the old R*Tree goes before the new one takes its name, and the triggers
  // come after the table they write to. On failure, earlier statements are left to the savepoint
  // that MakeTable and RenameTable hold.
  for (const std::u16string& statement : statements) {
    const HRESULT hr = db.Execute(statement, failingInterface);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

// kTableNameInvalid for a name a new table may not take; kTableExists for a name taken.
HRESULT CheckNewTableName(SqliteDatabase& db, std::u16string_view name, const IID& failingInterface) {
  if (!IsValidNewTableName(name)) return ReportFailure(kTableNameInvalid, failingInterface, name);
  std::u16string existing;
  // The lookup covers views and ignores case, so neither a view's name nor another spelling of a
  // table's name is free.
  const HRESULT hr = FindSchemaTable(db, FoldUpper(name), failingInterface, &existing);
  if (hr == S_OK) return ReportFailure(kTableExists, failingInterface, name);
  // S_FALSE, the name not found, is the good outcome here and becomes S_OK.
  return FAILED(hr) ? hr : S_OK;
}

// Makes the table `name` of the checked `fields` with its catalog rows and spatial index, all or
// nothing.
HRESULT MakeTable(SqliteDatabase& db, std::u16string_view name, std::vector<StoredField> fields,
                  const IID& failingInterface, std::shared_ptr<const TableDefinition>* table) {
  const std::u16string key = FoldUpper(name);
  auto made = std::make_shared<TableDefinition>();
  made->name = name;
  made->catalogued = true;
  made->fields = std::move(fields);
  // Needed before the next line, which names a spatial index only when there is a shape field. A
  // table "Roads" with one gets "KES_SI_Roads".
  FindSpecialFields(*made);
  if (made->shapeField >= 0) made->spatialIndex = std::u16string(kSpatialIndexPrefix) + made->name;
  // Covers every statement from here to Release. Returning without Release leaves no half-made
  // table, and no catalog rows for a table that does not exist.
  Savepoint savepoint(db);
  HRESULT hr = savepoint.Begin(failingInterface);
  if (SUCCEEDED(hr)) hr = DeleteCatalogRows(db, key, failingInterface);  // left by a DROP through SQL
  if (SUCCEEDED(hr)) hr = db.Execute(CreateTableSql(name, made->fields), failingInterface);
  if (SUCCEEDED(hr)) hr = InsertCatalogRows(db, key, name, made->fields, made->spatialIndex, failingInterface);
  if (SUCCEEDED(hr) && made->shapeField >= 0) hr = CreateSpatialIndex(db, name, *made, failingInterface);
  // The reference is written only when the shape field has one; DeleteCatalogRows above already
  // removed any older one under this key.
  if (SUCCEEDED(hr) && made->shapeField >= 0 && made->fields[size_t(made->shapeField)].spatialReference)
    hr = SpatialReferenceStore::Write(db, key, made->fields[size_t(made->shapeField)].spatialReference.Get(),
                                      failingInterface);
  if (SUCCEEDED(hr)) hr = savepoint.Release(failingInterface);
  if (FAILED(hr)) return hr;
  return Finish(std::move(made), failingInterface, table);
}

}  // namespace

HRESULT TableCatalog::CreateCatalog(SqliteDatabase& database, const IID& failingInterface) {
  HRESULT hr = database.Execute(
      u"CREATE TABLE KES_Tables (TableKey TEXT PRIMARY KEY, Name TEXT NOT NULL, SpatialIndex TEXT)", failingInterface);
  // DefaultValue is declared without a type so that SQLite keeps each default in the storage class
  // it was bound with. The primary key forbids two fields at one position, which is why
  // RemoveCatalogField must move rows in two passes.
  if (SUCCEEDED(hr))
    hr = database.Execute(
        u"CREATE TABLE KES_Fields (TableKey TEXT NOT NULL, Position INTEGER NOT NULL, Name TEXT NOT NULL, "
        u"AliasName TEXT, ModelName TEXT, Type INTEGER NOT NULL, Length INTEGER NOT NULL, Precision INTEGER NOT NULL, "
        u"Scale INTEGER NOT NULL, IsNullable INTEGER NOT NULL, IsRequired INTEGER NOT NULL, "
        u"IsEditable INTEGER NOT NULL, DefaultType INTEGER, DefaultValue, GeometryType INTEGER NOT NULL, "
        u"HasZ INTEGER NOT NULL, HasM INTEGER NOT NULL, GridSizes TEXT, PRIMARY KEY (TableKey, Position))",
        failingInterface);
  // The table just made has the GridSizes column, so fields stored later on this connection
  // include it.
  database.SetCatalogKeepsGrids(true);
  return hr;
}

HRESULT TableCatalog::CheckCatalog(SqliteDatabase& database, const IID& failingInterface) {
  SqlStatement count;
  HRESULT hr = database.Prepare(
      u"SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name IN ('KES_Tables', 'KES_Fields')", &count,
      failingInterface);
  if (FAILED(hr)) return hr;
  const int rc = count.Step();
  if (rc != SQLITE_ROW) return database.Fail(rc, failingInterface);
  // Both tables must be there; a file with only one of them is refused like a file with none.
  if (sqlite3_column_int(count.Handle(), 0) != 2)
    return ReportFailure(kWorkspaceWrongType, failingInterface,
                         u"the geodatabase catalog is missing: " + database.Path());
  // Files made before the grid sizes were kept have no GridSizes column: their fields keep none.
  SqlStatement grids;
  if (FAILED(hr = database.Prepare(u"SELECT count(*) FROM pragma_table_info('KES_Fields') WHERE name = 'GridSizes'",
                                   &grids, failingInterface)))
    return hr;
  const int found = grids.Step();
  if (found != SQLITE_ROW) return database.Fail(found, failingInterface);
  // Must be settled before any field row is read or inserted, since both build their column lists
  // from this flag.
  database.SetCatalogKeepsGrids(sqlite3_column_int(grids.Handle(), 0) == 1);
  return S_OK;
}

HRESULT TableCatalog::TableExists(SqliteDatabase& database, std::u16string_view name, const IID& failingInterface) {
  // The catalog's own tables and the spatial indexes are answered as missing, even though SQLite
  // has them.
  if (name.empty() || HasReservedPrefix(name)) return S_FALSE;
  std::u16string stored;
  return FindSchemaTable(database, FoldUpper(name), failingInterface, &stored);
}

HRESULT TableCatalog::UserTableNames(SqliteDatabase& database, const IID& failingInterface,
                                     std::vector<std::u16string>* names) {
  names->clear();
  SqlStatement tables;
  // Views are left out here, unlike in TableExists, and names come in the order of the schema
  // table's rows.
  HRESULT hr = database.Prepare(u"SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY rowid", &tables,
                                failingInterface);
  if (FAILED(hr)) return hr;
  int rc;
  while ((rc = tables.Step()) == SQLITE_ROW) {
    std::u16string name = TextColumn(tables.Handle(), 0);
    // Drops the provider's tables, SQLite's internal ones and the GDB_ system tables; the prefixes
    // are matched without regard to case.
    if (!HasReservedPrefix(name) && !HasPrefixNoCase(name, kSqlitePrefix) &&
        !HasPrefixNoCase(name, kSystemTableNamePrefix))
      names->push_back(std::move(name));
  }
  return rc == SQLITE_DONE ? S_OK : database.Fail(rc, failingInterface);
}

HRESULT TableCatalog::StoredNameKeys(SqliteDatabase& database, const IID& failingInterface,
                                     std::unordered_set<std::u16string>* keys) {
  keys->clear();
  SqlStatement tables;
  // Unlike UserTableNames this keeps views and the GDB_ and KES_ names. The keys are in the
  // upper-case form that FindSchemaTable compares with.
  HRESULT hr =
      database.Prepare(std::u16string(u"SELECT UPPER(name) FROM ") + kStoredTablesWhere, &tables, failingInterface);
  if (FAILED(hr)) return hr;
  int rc;
  while ((rc = tables.Step()) == SQLITE_ROW) keys->insert(TextColumn(tables.Handle(), 0));
  return rc == SQLITE_DONE ? S_OK : database.Fail(rc, failingInterface);
}

HRESULT TableCatalog::ResolveTableName(SqliteDatabase& database, std::u16string_view text, const IID& failingInterface,
                                       std::u16string* name) {
  // For `main.Roads` the whole text is tried first, so a table really named that way wins; only
  // when there is none is the last part, `Roads`, tried. A single part is used as NameParts
  // returned it, without its quotes.
  const std::vector<std::u16string> parts = NameParts(text);
  *name = parts.size() == 1 ? parts[0] : std::u16string(text);
  HRESULT hr = TableExists(database, *name, failingInterface);
  if (hr == S_FALSE && parts.size() > 1) {
    *name = parts.back();
    hr = TableExists(database, *name, failingInterface);
  }
  // The failure names the text as the caller gave it, not the last part that was tried.
  return hr == S_FALSE ? ReportFailure(kTableNotFound, failingInterface, text) : hr;
}

HRESULT TableCatalog::ReadTable(SqliteDatabase& database, std::u16string_view name, const IID& failingInterface,
                                std::shared_ptr<const TableDefinition>* table) {
  table->reset();
  std::shared_ptr<const TableDefinition> stored;
  const HRESULT hr = StoredTable(database, name, failingInterface, &stored);
  // The stored definition is shared through the cache, so it is copied before Finish writes to it.
  // Each call thus builds its own field list.
  return FAILED(hr) ? hr : Finish(std::make_shared<TableDefinition>(*stored), failingInterface, table);
}

HRESULT TableCatalog::StoredTable(SqliteDatabase& database, std::u16string_view name, const IID& failingInterface,
                                  std::shared_ptr<const TableDefinition>* table) {
  table->reset();
  if (name.empty() || HasReservedPrefix(name)) return ReportFailure(kTableNotFound, failingInterface, name);
  const std::u16string key = FoldUpper(name);
  SchemaCache* schema = nullptr;
  HRESULT hr = database.Schema(failingInterface, &schema);
  if (FAILED(hr)) return hr;
  // The definition is handed out without a field list being built for it; a caller that needs one
  // must use ReadTable or ReadTableAgain.
  if ((*table = schema->Definition(key))) return S_OK;
  auto read = std::make_shared<TableDefinition>();
  hr = FindCatalogTable(database, key, failingInterface, read.get());
  std::u16string schemaName;
  // A table in the catalog takes its fields from there. The schema is still asked, because catalog
  // rows outlive a table dropped through plain SQL; S_FALSE then ends in kTableNotFound below.
  if (hr == S_OK) {
    read->catalogued = true;
    hr = FindSchemaTable(database, key, failingInterface, &schemaName);  // dropped by SQL since?
    if (hr == S_OK) hr = ReadCatalogFields(database, key, failingInterface, read.get());
    // Needed already here, since the next step must know which field is the shape.
    FindSpecialFields(*read);
    if (hr == S_OK && read->shapeField >= 0) {
      hr = SpatialReferenceStore::Read(database, key, failingInterface,
                                       &read->fields[size_t(read->shapeField)].spatialReference);
      // Having no stored spatial reference is allowed. Without this line, S_FALSE would be taken
      // below for a missing table.
      if (hr == S_FALSE) hr = S_OK;
    }
  } else if (hr == S_FALSE) {
    // A table unknown to the catalog takes its name in the schema's spelling and its fields from
    // the declared types. `catalogued` is not set, so later changes leave the catalog alone.
    hr = FindSchemaTable(database, key, failingInterface, &read->name);
    if (hr == S_OK) hr = InferFields(database, read.get(), failingInterface);
  }
  if (hr == S_FALSE) return ReportFailure(kTableNotFound, failingInterface, name);
  if (FAILED(hr)) return hr;
  FindSpecialFields(*read);
  // Remembered only after every part has been read, so a failed read leaves no partial definition
  // in the cache.
  schema->RememberDefinition(key, read);
  *table = std::move(read);
  return S_OK;
}

HRESULT TableCatalog::CreateTable(SqliteDatabase& database, std::u16string_view name, IFieldList* fields,
                                  const IID& failingInterface, std::shared_ptr<const TableDefinition>* table) {
  table->reset();
  HRESULT hr = CheckNewTableName(database, name, failingInterface);
  std::vector<StoredField> stored;
  // The name is checked first, so a bad or taken name is reported before the fields are looked at.
  if (SUCCEEDED(hr)) hr = ReadStoredFields(fields, failingInterface, &stored);
  if (FAILED(hr)) return hr;
  return MakeTable(database, name, std::move(stored), failingInterface, table);
}

HRESULT TableCatalog::CreateTable(SqliteDatabase& database, std::u16string_view name, std::vector<StoredField> fields,
                                  const IID& failingInterface, std::shared_ptr<const TableDefinition>* table) {
  table->reset();
  const HRESULT hr = CheckNewTableName(database, name, failingInterface);
  if (FAILED(hr)) return hr;
  // These fields come straight from the caller, so their variant types are derived here, as
  // ReadCatalogField does for fields it reads.
  for (StoredField& field : fields) DeriveVarType(field);
  return MakeTable(database, name, std::move(fields), failingInterface, table);
}

HRESULT TableCatalog::ChangeSpatialReference(SqliteDatabase& database, const TableDefinition& table,
                                             ISpatialReference* reference, const IID& failingInterface) {
  // The reference is kept under the table's catalog key for its shape field, so a table lacking
  // either has nothing to change.
  if (table.shapeField < 0 || !table.catalogued)
    return ReportFailure(E_FAIL, failingInterface, u"the table keeps no spatial reference");
  const HRESULT hr = SpatialReferenceStore::Write(database, FoldUpper(table.name), reference, failingInterface);
  database.ForgetSchema();  // the definitions read before carry the old reference
  return hr;
}

namespace {

// Drops the spatial index of `table` and its triggers (the table is about to take another name).
HRESULT DropSpatialIndex(SqliteDatabase& db, const TableDefinition& table, const IID& failingInterface) {
  // The triggers belong to the user's table and not to the R*Tree, so dropping the R*Tree alone
  // would leave them firing into a missing table.
  for (const char16_t* suffix : {u"_insert", u"_update", u"_delete"}) {
    const HRESULT hr = db.Execute(u"DROP TRIGGER IF EXISTS " + QuoteIdentifier(table.spatialIndex + suffix),
                                  failingInterface);
    if (FAILED(hr)) return hr;
  }
  return db.Execute(u"DROP TABLE IF EXISTS " + QuoteIdentifier(table.spatialIndex), failingInterface);
}

// Makes the spatial index of the renamed `table` and fills it with the stored shapes' envelopes.
HRESULT RebuildSpatialIndex(SqliteDatabase& db, TableDefinition& table, const IID& failingInterface) {
  // Changes the caller's definition: RenameTable passes it to MoveCatalogRows afterwards, which
  // stores the new index name. Rebuilding must therefore come before the catalog rows are moved.
  table.spatialIndex = std::u16string(kSpatialIndexPrefix) + table.name;
  HRESULT hr = CreateSpatialIndex(db, table.name, table, failingInterface);
  if (FAILED(hr)) return hr;
  const std::u16string shape = QuoteIdentifier(table.fields[size_t(table.shapeField)].name);
  std::u16string bounds;
  // The same bounds as in CreateSpatialIndex, read from the stored rows and not from `new`. The
  // triggers see only later changes, so the rows already there must be entered by this statement.
  for (int i = 0; i < 4; ++i) bounds += u", KES_SHAPE_BOUND(" + shape + u", " + char16_t(u'0' + i) + u")";
  return db.Execute(u"INSERT INTO " + QuoteIdentifier(table.spatialIndex) + u" SELECT rowid" + bounds + u" FROM " +
                        QuoteIdentifier(table.name) + u" WHERE KES_SHAPE_BOUND(" + shape + u", 0) IS NOT NULL",
                    failingInterface);
}

// Makes the index `stored` anew under the name AddIndex gives it on the renamed `table`.
HRESULT RenameIndex(SqliteDatabase& db, const TableDefinition& table, const StoredIndex& stored,
                    const IID& failingInterface) {
  SqlStatement read;
  // SQLite has no statement that renames an index, so its CREATE statement is read back and run
  // again under another name. This runs after ALTER TABLE, which has already put the new table
  // name into the stored text.
  HRESULT hr = db.Prepare(u"SELECT sql FROM sqlite_master WHERE type = 'index' AND name = ?1", &read, failingInterface);
  if (FAILED(hr)) return hr;
  read.BindText(1, stored.sqlName);
  if (read.Step() != SQLITE_ROW) return ReportFailure(kIndexNotFound, failingInterface, stored.sqlName);
  std::u16string sql = TextColumn(read.Handle(), 0);
  // Ends the read of sqlite_master before the schema is changed; SQLite refuses to drop an index
  // while a statement is still reading.
  read = SqlStatement();
  const std::u16string oldName = QuoteIdentifier(stored.sqlName);
  // The first match is the index's own name, which comes before the table and the keys in the
  // statement. Renaming Roads to Streets turns "KES_IX_Roads_ByName" into "KES_IX_Streets_ByName".
  const size_t at = sql.find(oldName);
  if (at == std::u16string::npos) return ReportFailure(kIndexNotFound, failingInterface, stored.sqlName);
  sql.replace(at, oldName.size(), QuoteIdentifier(TableCatalog::IndexSqlName(table, stored.name)));
  // The drop must come first: when only the case of the table name changes, old and new index
  // names are the same to SQLite.
  hr = db.Execute(u"DROP INDEX " + oldName, failingInterface);
  return FAILED(hr) ? hr : db.Execute(sql, failingInterface);
}

// Moves the catalog rows and spatial reference of the table keyed `oldKey` to `table`'s name.
HRESULT MoveCatalogRows(SqliteDatabase& db, const std::u16string& oldKey, const TableDefinition& table,
                        const IID& failingInterface) {
  const std::u16string key = FoldUpper(table.name);
  InterfacePtr<ISpatialReference> reference;
  // Must be read before DeleteCatalogRows, which also forgets the reference. With no reference the
  // pointer stays null and nothing is written back.
  HRESULT hr = SpatialReferenceStore::Read(db, oldKey, failingInterface, &reference);
  // Also comes before the insert because a rename that changes only the case keeps the key, and
  // two rows under one key would break the primary key of KES_Tables.
  if (SUCCEEDED(hr)) hr = DeleteCatalogRows(db, oldKey, failingInterface);
  if (SUCCEEDED(hr))
    hr = InsertCatalogRows(db, key, table.name, table.fields, table.spatialIndex, failingInterface);
  if (SUCCEEDED(hr) && reference) hr = SpatialReferenceStore::Write(db, key, reference.Get(), failingInterface);
  return hr;
}

}  // namespace

HRESULT TableCatalog::RenameTable(SqliteDatabase& database, const TableDefinition& table, std::u16string_view newName,
                                  const IID& failingInterface, std::shared_ptr<const TableDefinition>* renamed) {
  renamed->reset();
  const std::u16string oldKey = FoldUpper(table.name);
  // From "roads" to "Roads" the key stays ROADS, and CheckNewTableName would find the table itself
  // and answer kTableExists. Such a rename is therefore checked only for a valid name.
  HRESULT hr = FoldUpper(newName) == oldKey
                   ? (IsValidNewTableName(newName) ? S_OK : ReportFailure(kTableNameInvalid, failingInterface, newName))
                   : CheckNewTableName(database, newName, failingInterface);
  std::vector<StoredIndex> indexes;
  // Read before the rename, because ReadIndexes looks the indexes up by the table's present name
  // and prefix.
  if (SUCCEEDED(hr)) hr = ReadIndexes(database, table, failingInterface, &indexes);
  if (FAILED(hr)) return hr;
  // `table` keeps the old names, which the drops below still need, while `moved` collects the new
  // ones.
  TableDefinition moved = table;
  moved.name = newName;
  Savepoint savepoint(database);
  hr = savepoint.Begin(failingInterface);
  // The old triggers and R*Tree go before the table is renamed; RebuildSpatialIndex makes new ones
  // under the new name.
  if (SUCCEEDED(hr) && !table.spatialIndex.empty()) hr = DropSpatialIndex(database, table, failingInterface);
  if (SUCCEEDED(hr))
    hr = database.Execute(u"ALTER TABLE " + QuoteIdentifier(table.name) + u" RENAME TO " + QuoteIdentifier(newName),
                          failingInterface);
  for (size_t i = 0; SUCCEEDED(hr) && i < indexes.size(); ++i)
    hr = RenameIndex(database, moved, indexes[i], failingInterface);
  if (SUCCEEDED(hr) && !table.spatialIndex.empty()) hr = RebuildSpatialIndex(database, moved, failingInterface);
  // A table outside the catalog has no rows to move, and gains none by being renamed.
  if (SUCCEEDED(hr) && table.catalogued) hr = MoveCatalogRows(database, oldKey, moved, failingInterface);
  if (SUCCEEDED(hr)) hr = savepoint.Release(failingInterface);
  if (FAILED(hr)) {
    // Definitions and names may have been remembered while the steps were running; they are
    // dropped so that none from an undone rename is handed out later.
    database.ForgetSchema();
    return hr;
  }
  return ReadTable(database, newName, failingInterface, renamed);
}

HRESULT TableCatalog::DropTable(SqliteDatabase& database, const TableDefinition& table, const IID& failingInterface) {
  Savepoint savepoint(database);
  HRESULT hr = savepoint.Begin(failingInterface);
  if (SUCCEEDED(hr)) hr = database.Execute(u"DROP TABLE " + QuoteIdentifier(table.name), failingInterface);
  // SQLite drops a table's triggers and ordinary indexes with it, but the R*Tree is a table of its
  // own and has to be dropped by name.
  if (SUCCEEDED(hr) && !table.spatialIndex.empty())
    hr = database.Execute(u"DROP TABLE IF EXISTS " + QuoteIdentifier(table.spatialIndex), failingInterface);
  // For a table outside the catalog these deletes simply match no rows.
  if (SUCCEEDED(hr)) hr = DeleteCatalogRows(database, FoldUpper(table.name), failingInterface);
  if (SUCCEEDED(hr)) hr = savepoint.Release(failingInterface);
  return hr;
}

namespace {

// The SQL literal of `field`'s default value as the field stores it: the value bound as a row's
// value is (BindFieldValue) and written back by SQLite's quote(), so that a column's DEFAULT gives
// the rows already stored exactly what an insert would. kValueTypeIncompatible (reported) for a
// value the field cannot take; SQLite's failure.
HRESULT DefaultValueLiteral(SqliteDatabase& db, const StoredField& field, const IID& failingInterface,
                            std::u16string* literal) {
  SqlStatement quote;
  // SQLite does the quoting: the text O'Brien comes back as 'O''Brien', ready to stand after
  // DEFAULT, and a NULL comes back as the word NULL.
  HRESULT hr = db.Prepare(u"SELECT quote(?1)", &quote, failingInterface);
  if (FAILED(hr)) return hr;
  if (FAILED(hr = BindFieldValue(quote, 1, field, field.defaultValue)))
    return ReportFailure(hr, failingInterface, u"the default value of " + field.name + u" does not fit the field");
  const int rc = quote.Step();
  if (rc != SQLITE_ROW) return db.Fail(rc, failingInterface);
  *literal = TextColumn(quote.Handle(), 0);
  return S_OK;
}

// Runs `sql` with ?1 bound to `key` and ?2 to `position`.
HRESULT RunWithKeyAndPosition(SqliteDatabase& db, std::u16string_view sql, const std::u16string& key, LONG position,
                              const IID& failingInterface) {
  SqlStatement statement;
  HRESULT hr = PrepareWithKey(db, sql, key, failingInterface, &statement);
  if (FAILED(hr)) return hr;
  // Bound as ?2; PrepareWithKey has already bound the key as ?1.
  statement.BindInt(2, position);
  return db.Run(statement, failingInterface);
}

// Takes the KES_Fields row at `position` of the table keyed `key` out and moves the rows after it
// up one position (through negative positions, so that no two rows share one on the way).
HRESULT RemoveCatalogField(SqliteDatabase& db, const std::u16string& key, LONG position,
                           const IID& failingInterface) {
  // With positions 0 to 4 and position 2 removed, rows 3 and 4 become -3 and -4, then -(-3) - 1 =
  // 2 and -(-4) - 1 = 3. Moving them down directly could hit a position still in use, as SQLite
  // checks the primary key row by row.
  for (const char16_t* sql :
       {u"DELETE FROM KES_Fields WHERE TableKey = ?1 AND Position = ?2",
        u"UPDATE KES_Fields SET Position = -Position WHERE TableKey = ?1 AND Position > ?2",
        u"UPDATE KES_Fields SET Position = -Position - 1 WHERE TableKey = ?1 AND Position < -?2"}) {
    const HRESULT hr = RunWithKeyAndPosition(db, sql, key, position, failingInterface);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

}  // namespace

HRESULT TableCatalog::AddField(SqliteDatabase& database, const TableDefinition& table, IFieldDefinition* field,
                               const IID& failingInterface, std::shared_ptr<const TableDefinition>* changed) {
  changed->reset();
  if (!field) return ReportFailure(E_POINTER, failingInterface, u"no field");
  StoredField added;
  HRESULT hr = ReadStoredField(field, &added);
  if (FAILED(hr)) return ReportFailure(hr, failingInterface, u"the field cannot be read");
  // Checked before the savepoint begins, so a field that is refused touches nothing in the file.
  if (FAILED(hr = CheckAddedField(added, table, failingInterface))) return hr;
  std::u16string column = ColumnSql(added);
  // SQLite adds a NOT NULL column only with a default that is not NULL. A small integer field
  // LANES with default 2 gives `"LANES" SMALLINT NOT NULL DEFAULT 2`; a nullable field gets no
  // DEFAULT, and stored rows read NULL.
  if (!added.nullable) {  // the rows already stored take the default value
    std::u16string literal;
    if (FAILED(hr = DefaultValueLiteral(database, added, failingInterface, &literal))) return hr;
    column += u" DEFAULT " + literal;
  }
  Savepoint savepoint(database);
  hr = savepoint.Begin(failingInterface);
  if (SUCCEEDED(hr))
    hr = database.Execute(u"ALTER TABLE " + QuoteIdentifier(table.name) + u" ADD COLUMN " + column, failingInterface);
  // SQLite appends the new column at the end, so its catalog position is the old number of fields.
  if (SUCCEEDED(hr) && table.catalogued)
    hr = InsertCatalogFields(database, FoldUpper(table.name), {&added, 1}, table.fields.size(), failingInterface);
  // Read back while the savepoint is still open, so a definition that cannot be read also undoes
  // the new column.
  if (SUCCEEDED(hr)) hr = ReadTableAgain(database, table, failingInterface, changed);
  if (SUCCEEDED(hr)) hr = savepoint.Release(failingInterface);
  // The definition may already have been read when Release fails; it describes a change that did
  // not last, so the caller must not get it.
  if (FAILED(hr)) changed->reset();
  return hr;
}

HRESULT TableCatalog::DropField(SqliteDatabase& database, const TableDefinition& table, std::u16string_view name,
                                const IID& failingInterface, std::shared_ptr<const TableDefinition>* changed) {
  changed->reset();
  LONG position = -1;
  // Finds the field's position and decides whether it may be dropped at all, before anything is
  // changed.
  HRESULT hr = FindDeletableField(table, name, failingInterface, &position);
  if (FAILED(hr)) return hr;
  const StoredField& dropped = table.fields[size_t(position)];
  std::vector<StoredIndex> indexes;
  hr = ReadIndexes(database, table, failingInterface, &indexes);
  if (FAILED(hr)) return hr;
  // The indexes go before the column, because SQLite refuses to drop a column that an index still
  // uses.
  Savepoint savepoint(database);
  hr = savepoint.Begin(failingInterface);
  // An index AddIndex made on the field goes with it, whatever other fields it keys.
  for (size_t i = 0; SUCCEEDED(hr) && i < indexes.size(); ++i)
    if (std::find(indexes[i].fields.begin(), indexes[i].fields.end(), position) != indexes[i].fields.end())
      hr = database.Execute(u"DROP INDEX " + QuoteIdentifier(indexes[i].sqlName), failingInterface);
  if (SUCCEEDED(hr))
    hr = database.Execute(u"ALTER TABLE " + QuoteIdentifier(table.name) + u" DROP COLUMN " +
                              QuoteIdentifier(dropped.name),
                          failingInterface);
  // Closing the gap keeps catalog positions in step with the order of the remaining columns.
  if (SUCCEEDED(hr) && table.catalogued)
    hr = RemoveCatalogField(database, FoldUpper(table.name), position, failingInterface);
  if (SUCCEEDED(hr)) hr = ReadTableAgain(database, table, failingInterface, changed);
  if (SUCCEEDED(hr)) hr = savepoint.Release(failingInterface);
  if (FAILED(hr)) changed->reset();
  return hr;
}

HRESULT TableCatalog::ReadTableAgain(SqliteDatabase& database, const TableDefinition& previous,
                                     const IID& failingInterface, std::shared_ptr<const TableDefinition>* table) {
  table->reset();
  database.ForgetSchema();  // the catalog rows may have changed without a new schema version
  std::shared_ptr<const TableDefinition> stored;
  const HRESULT hr = StoredTable(database, previous.name, failingInterface, &stored);
  // The Field objects of `previous` are carried over for the fields that remain, so callers
  // holding one still hold the object in the table's list.
  return FAILED(hr) ? hr : Finish(std::make_shared<TableDefinition>(*stored), failingInterface, table, &previous);
}

std::u16string TableCatalog::IndexSqlName(const TableDefinition& table, std::u16string_view name) {
  // Table Roads and index ByName give "KES_IX_Roads_ByName"; an empty name gives the prefix
  // "KES_IX_Roads_", which ReadIndexes uses.
  return std::u16string(kIndexPrefix) + table.name + u"_" + std::u16string(name);
}

HRESULT TableCatalog::ReadIndexes(SqliteDatabase& database, const TableDefinition& table, const IID& failingInterface,
                                  std::vector<StoredIndex>* indexes) {
  SqlStatement keys;
  // Returns one row for each key column. Origin 'c' keeps only indexes made by CREATE INDEX,
  // without those SQLite makes itself for UNIQUE or PRIMARY KEY.
  HRESULT hr = database.Prepare(
      u"SELECT l.name, l.\"unique\", i.seqno, i.name, m.sql FROM sqlite_master AS m "
      u"JOIN pragma_index_list(?1) AS l ON l.name = m.name JOIN pragma_index_info(l.name) AS i "
      u"WHERE m.type = 'index' AND l.origin = 'c' ORDER BY m.rowid, i.seqno",
      &keys, failingInterface);
  if (FAILED(hr)) return hr;
  keys.BindText(1, table.name);
  const std::u16string prefix = IndexSqlName(table, {});
  indexes->clear();
  std::u16string current;
  int rc;
  while ((rc = keys.Step()) == SQLITE_ROW) {
    sqlite3_stmt* row = keys.Handle();
    const std::u16string sqlName = TextColumn(row, 0);
    // Indexes made on the table under other names are passed over, so they are neither renamed nor
    // dropped by the methods here.
    if (!HasPrefixNoCase(sqlName, prefix)) continue;
    // The sort keeps the rows of one index together, so a change of name starts a new entry and
    // the following rows add their keys to it. The part after the prefix becomes the index's own
    // name.
    if (indexes->empty() || sqlName != current)
      indexes->push_back({sqlName.substr(prefix.size()), sqlName, sqlite3_column_int(row, 1) != 0, {}}),
          current = sqlName;
    // An expression key (a padded one) has no column name of its own: its statement tells it.
    std::u16string column = TextColumn(row, 3);
    // The key number from SQLite counts from 0, as the vector from IndexKeyColumns does: for a
    // sole key `rtrim("NAME", ' ')` number 0 gives NAME. A number past the end gives an empty
    // name, which then matches no field.
    if (sqlite3_column_type(row, 3) == SQLITE_NULL) {
      const std::vector<std::u16string> named = IndexKeyColumns(TextColumn(row, 4));
      const size_t key = size_t(sqlite3_column_int(row, 2));
      column = key < named.size() ? named[key] : std::u16string();
    }
    LONG position = -1;
    // Needs a definition with a field list, so one taken straight from StoredTable will not do
    // here.
    hr = table.fieldList->FindField(BString(column.c_str()), &position);
    // One key that matches no field fails the whole call; the index is not silently left out,
    // since a caller about to rename or drop would otherwise miss it.
    if (FAILED(hr) || position < 0) return ReportFailure(kFieldNotFound, failingInterface, sqlName);
    indexes->back().fields.push_back(position);
  }
  return rc == SQLITE_DONE ? S_OK : database.Fail(rc, failingInterface);
}

void TableCatalog::AddPaddedColumns(const TableDefinition& table, PaddedColumns* columns) {
  // A table outside the catalog adds no columns, whatever its declared types are.
  if (!table.catalogued) return;
  for (const StoredField& field : table.fields)
    if (field.type == kFieldTypeString) columns->insert(FoldUpper(field.name));
}

LONG TableCatalog::FieldTypeOfDeclaredType(std::u16string_view declaredType, bool primaryKey) {
  const std::u16string type = FoldUpper(declaredType);
  auto has = [&](std::u16string_view part) { return type.find(part) != std::u16string::npos; };
  // Must be tested before INT, which SMALLINT contains as well.
  if (has(u"SMALLINT")) return kFieldTypeSmallInteger;
  // Only a key declared exactly INTEGER is the rowid in SQLite, so a BIGINT or INT primary key is
  // read as an ordinary integer.
  if (has(u"INT")) return primaryKey && type == u"INTEGER" ? kFieldTypeOID : kFieldTypeInteger;
  if (has(u"CHAR") || has(u"CLOB") || has(u"TEXT")) return kFieldTypeString;
  if (has(u"GEOMETRY")) return kFieldTypeGeometry;
  // A column may be declared without a type in SQLite; it is read as a blob.
  if (has(u"BLOB") || type.empty()) return kFieldTypeBlob;
  if (has(u"FLOA")) return kFieldTypeSingle;
  if (has(u"DATE") || has(u"TIME")) return kFieldTypeDate;
  // Whatever matched nothing above ends here, such as DOUBLE, REAL and NUMERIC.
  return kFieldTypeDouble;
}
