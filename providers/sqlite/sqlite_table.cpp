/*
 * Carries out a SQLite table's work as generated SQL: rows are inserted, updated and deleted by ID
 * or searched through cursors, and fields and indexes are added or dropped. The SQL text, the
 * parameter order and the row layouts all derive from one shared definition, which TakeDefinition
 * swaps after a rename or a change of fields. Single-row writes run through statements prepared at
 * first use and kept, so a later call only binds, steps and resets. A search goes from a planned
 * RowSearch through Start and a layout to SqliteCursor. Updates and deletes by filter run such a
 * cursor inside a savepoint.
 */
#include "sqlite/sqlite_table.h"

#include <utility>

#include "com/class_ids.h"
#include "com/method_bodies.h"
#include "com/out_of_memory_guard.h"
#include "ole/hand_out.h"
#include "ole/safearray.h"
#include "wendle/hand_out.h"
#include "sqlite/column_value.h"
#include "sqlite/row_search.h"
#include "sqlite/sql_functions.h"
#include "common/field_value.h"
#include "common/shape_blob.h"
#include "common/sql_quoting.h"
#include "sqlite/sqlite_cursor.h"
#include "sqlite/sqlite_database.h"
#include "sqlite/sqlite_row_reader.h"
#include "sqlite/sqlite_workspace.h"
#include "schema/fields_by_name.h"
#include "system/text.h"
#include "wendle/bstring.h"

namespace {

// Why an insert or a reservation whose next object ID would pass the top is refused.
constexpr const char16_t* kBeyondTheLastOid = u"object IDs beyond 2147483647";

}  // namespace

// The new object's first reference passes to *table as it is, so the caller releases it. The table
// starts with a strong reference on the workspace beside the bare pointer; HoldWorkspace can give
// that reference up.
HRESULT SqliteTable::Open(SqliteWorkspace* workspace, std::shared_ptr<const TableDefinition> definition,
                          const IID& failingInterface, IRowTable** table) {
  SqliteTable* made = NewComObject<SqliteTable>(nullptr);
  if (!made) return ReportFailure(E_OUTOFMEMORY, failingInterface, {});
  made->workspace_ = workspace;
  made->workspaceReference_.QueryFrom(workspace);
  made->definition_ = std::move(definition);
  *table = made;
  return S_OK;
}

// The bare workspace_ pointer stays set either way, and Database() goes through it. After a call
// with false, something else must therefore keep the workspace alive for as long as the table is
// used. Asking twice to hold takes one reference only.
void SqliteTable::HoldWorkspace(bool strongly) noexcept {
  if (!strongly) {
    workspaceReference_.Release();
  } else if (!workspaceReference_) {
    workspaceReference_.QueryFrom(workspace_);
  }
}

SqliteDatabase& SqliteTable::Database() const noexcept { return workspace_->Database(); }

HRESULT SqliteTable::InsertCells(std::span<const Variant> cells, LONG* oid, const IID& failingInterface) {
  return InsertInto(insert_, cells, nullptr, oid, failingInterface);
}

// A preset ID needs a column to go into, so a table without an object-ID field is refused before
// any SQL. The ID the database reports back lands in a local and is dropped, since the caller
// already has it.
HRESULT SqliteTable::InsertCellsWithId(std::span<const Variant> cells, LONG oid, const IID& failingInterface) {
  if (definition_->oidField < 0) return ReportFailure(kNoOidField, failingInterface, {});
  LONG stored = -1;
  return InsertInto(insertWithId_, cells, &oid, &stored, failingInterface);
}

// Takes the next ID without writing a row of the table: it makes the sequence row if there is
// none, then advances it and reads the new value through RETURNING. With seq at 7 and the highest
// row ID at 9, the sequence becomes 10 and *oid is 10. *oid is written on success only.
HRESULT SqliteTable::ReserveOid(LONG* oid, const IID& failingInterface) {
  if (definition_->oidField < 0) return ReportFailure(kNoOidField, failingInterface, {});
  // The next ID (NextOidSql) kept in the sequence, whose row is made when the table had none. Both
  // statements write only while that ID is within range: a refusal leaves the file as it was.
  // Both are kept: a buffering insert cursor takes an ID this way for every batch.
  SqliteDatabase& database = Database();
  HRESULT hr = S_OK;
  if (!seedSequence_.IsPrepared()) {
    hr = database.Prepare(
        u"INSERT INTO sqlite_sequence (name, seq) SELECT ?1, 0 WHERE NOT EXISTS (SELECT * FROM sqlite_sequence "
        u"WHERE name = ?1) AND " + NextOidSql(1) + u" <= 2147483647",
        &seedSequence_, failingInterface);
    if (SUCCEEDED(hr)) seedSequence_.BindText(1, definition_->name);
  }
  // Run on every call, not just the first. NOT EXISTS makes it write nothing while the sequence
  // row is there, and a row that a rollback took away is made again.
  if (SUCCEEDED(hr)) hr = database.Run(seedSequence_, failingInterface);
  if (SUCCEEDED(hr) && !takeFromSequence_.IsPrepared()) {
    const std::u16string next = NextOidSql(1);
    hr = database.Prepare(u"UPDATE sqlite_sequence SET seq = " + next + u" WHERE name = ?1 AND " + next +
                              u" <= 2147483647 RETURNING seq",
                          &takeFromSequence_, failingInterface);
    if (SUCCEEDED(hr)) takeFromSequence_.BindText(1, definition_->name);
  }
  if (FAILED(hr)) return hr;
  // SQLITE_DONE at once means that the range test held the update back: with seq at 2147483647 the
  // next ID would be 2147483648. `answered` keeps the two cases apart, because after the second
  // Step rc is SQLITE_DONE for a good reservation too.
  int rc = takeFromSequence_.Step();
  const bool answered = rc == SQLITE_ROW;
  const sqlite3_int64 next = answered ? sqlite3_column_int64(takeFromSequence_.Handle(), 0) : 0;
  // The statement ends before its answer is taken, so that the write is done.
  if (answered) rc = takeFromSequence_.Step();
  hr = rc == SQLITE_DONE ? S_OK : database.Fail(rc, failingInterface);
  // Reset before either return, so that the kept statement is ready for the next call whatever the
  // outcome.
  takeFromSequence_.Reset();
  if (FAILED(hr)) return hr;
  if (!answered) return ReportFailure(kUnderlyingDatabaseError, failingInterface, kBeyondTheLastOid);
  *oid = LONG(next);
  return S_OK;
}

// Builds an expression, not a statement: one more than the larger of the table's sequence value
// and its highest row ID. A missing sequence row and an empty table each count as 0, so the first
// ID is 1, and so it is when the only row ID is -5. The cast makes max compare numbers, as SQLite
// declares seq without a type. The caller must bind the table's name to the parameter numbered
// nameParameter.
std::u16string SqliteTable::NextOidSql(int nameParameter) const {
  const std::u16string name = u"?" + Utf8ToUtf16(std::to_string(nameParameter));
  return u"(max(0, ifnull((SELECT max(CAST(seq AS INTEGER)) FROM sqlite_sequence WHERE name = " + name +
         u"), 0), ifnull((SELECT max(rowid) FROM " + QuoteIdentifier(definition_->name) + u"), 0)) + 1)";
}

// Columns come out in field order, and BindCells hands out parameters in the same order. Both must
// skip the object ID in the same cases, or each value after it would land one column off.
std::u16string SqliteTable::InsertColumns(bool withOid, int* count) const {
  const std::vector<StoredField>& fields = definition_->fields;
  std::u16string columns;
  *count = 0;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (LONG(i) == definition_->oidField && !withOid) continue;
    columns += (*count)++ ? u", " : u"";
    columns += QuoteIdentifier(fields[i].name);
  }
  return columns;
}

// Binds one row's cells to the parameters that follow `first`. With fields OBJECTID, NAME and SIZE
// and an ID given, first = 0 fills parameters 1 to 3, and first = 3 fills 4 to 6 for the second
// row of a batch. Without an ID, OBJECTID takes no parameter, and first = 0 fills 1 and 2. After a
// failure some parameters still hold an earlier row's values, so the statement must not be
// stepped.
HRESULT SqliteTable::BindCells(SqlStatement& statement, int first, std::span<const Variant> cells, const LONG* oid,
                               const IID& failingInterface) {
  const std::vector<StoredField>& fields = definition_->fields;
  if (HRESULT hr = CheckCellCount(cells.size(), failingInterface); FAILED(hr)) return hr;
  int index = first;
  for (size_t i = 0; i < fields.size(); ++i) {
    // The cell at the object ID's position is ignored; `oid` alone decides the ID.
    if (LONG(i) == definition_->oidField) {
      if (oid) statement.BindInt(++index, *oid);
      continue;
    }
    // An empty cell takes the field's default, while VT_NULL stays a null and does not. If the
    // default is empty as well, the value stays empty and the next test refuses it for a field
    // that takes no nulls.
    const VARIANT& value = cells[i].vt == VT_EMPTY ? fields[i].defaultValue : cells[i];
    // Refused here, not by the statement: a buffering cursor writes the row later.
    if (!fields[i].nullable && (value.vt == VT_EMPTY || value.vt == VT_NULL))
      return ReportFailure(kFieldNotNullable, failingInterface, fields[i].name);
    const HRESULT hr = BindFieldValue(statement, ++index, fields[i], value);
    if (FAILED(hr)) return ReportFailure(hr, failingInterface, fields[i].name);
  }
  return S_OK;
}

// Prepares an insert of up to `rows` rows with the object ID among the columns. The parameters run
// row by row and the limit comes last: 2 rows of 3 columns take 1 to 3 and 4 to 6, and the limit
// is parameter 7. Binding a smaller limit lets the same statement write a batch that is only
// partly filled.
HRESULT SqliteTable::PrepareInsertBatch(int rows, SqlStatement* statement, const IID& failingInterface) {
  int count = 0;
  const std::u16string columns = InsertColumns(true, &count);
  std::u16string row = u"(";
  for (int i = 0; i < count; ++i) row += i ? u", ?" : u"?";
  row += u")";
  std::u16string values;
  for (int i = 0; i < rows; ++i) values += (i ? u", " : u"") + row;
  return Database().Prepare(u"INSERT INTO " + QuoteIdentifier(definition_->name) + u" (" + columns +
                                u") SELECT * FROM (VALUES " + values + u") LIMIT ?",
                            statement, failingInterface);
}

// The shared path of InsertCells and InsertCellsWithId. The first use fixes the statement's text,
// and the forms with and without a preset ID differ in their parameters, so each needs a statement
// of its own: insertWithId_ must come with a presetOid, insert_ without one.
HRESULT SqliteTable::InsertInto(SqlStatement& statement, std::span<const Variant> cells, const LONG* presetOid,
                                LONG* oid, const IID& failingInterface) {
  SqliteDatabase& database = Database();
  if (!statement.IsPrepared()) {
    const HRESULT hr = PrepareInsert(presetOid != nullptr, &statement, failingInterface);
    if (FAILED(hr)) return hr;
  }
  if (HRESULT hr = BindCells(statement, 0, cells, presetOid, failingInterface); FAILED(hr)) return hr;
  const int rc = statement.Step();
  // Reset before the result is judged, so that a failed insert also leaves the statement ready to
  // be bound again.
  statement.Reset();
  if (rc != SQLITE_DONE) return database.Fail(rc, failingInterface);
  // The statement writes no row when the next ID would pass the top.
  if (sqlite3_changes(database.Handle()) == 0)
    return ReportFailure(kUnderlyingDatabaseError, failingInterface, kBeyondTheLastOid);
  return database.InsertedId(oid, failingInterface);
}

// For a table T with fields OBJECTID, NAME and SIZE, the form with an ID ends in VALUES (?1, ?2,
// ?3). The form without one reads SELECT next_id, ?1, ?2 FROM (...) WHERE next_id <= 2147483647,
// with the table's name as ?3. Only the second tests the range.
HRESULT SqliteTable::PrepareInsert(bool withOid, SqlStatement* statement, const IID& failingInterface) {
  int count = 0;
  const std::u16string columns = InsertColumns(withOid, &count);
  std::u16string values;
  for (int i = 1; i <= count; ++i) values += (i > 1 ? u", ?" : u"?") + Utf8ToUtf16(std::to_string(i));
  const std::u16string table = QuoteIdentifier(definition_->name);
  if (withOid)
    return Database().Prepare(u"INSERT INTO " + table + u" (" + columns + u") VALUES (" + values + u")", statement,
                              failingInterface);
  // The row's ID chosen here as AUTOINCREMENT would (NextOidSql), so that no row is written when it
  // would pass the top; the row ID itself keys a table without an object-ID field. AUTOINCREMENT
  // keeps the sequence past it all the same.
  const LONG oidField = definition_->oidField;
  const std::u16string key = oidField < 0 ? u"rowid" : QuoteIdentifier(definition_->fields[size_t(oidField)].name);
  // When count is 0 the separators drop out as well, so a table with nothing but its object ID
  // still gets well-formed SQL: the key column alone and SELECT next_id.
  const HRESULT hr = Database().Prepare(u"INSERT INTO " + table + u" (" + key + (count ? u", " : u"") + columns +
                                            u") SELECT next_id" + (count ? u", " : u"") + values + u" FROM (SELECT " +
                                            NextOidSql(count + 1) + u" AS next_id) WHERE next_id <= 2147483647",
                                        statement, failingInterface);
  // Bound once, here. BindCells fills only parameters 1 to count, so each later run relies on this
  // value staying bound across Reset.
  if (SUCCEEDED(hr)) statement->BindText(count + 1, definition_->name);
  return hr;
}

// `cells` covers the whole row, one for each field, while `positions` picks the fields to write.
// Positions 2 and 4 give SET with ?1 and ?2, filled from cells[2] and cells[4], and the row ID
// goes to ?3. Unlike an insert, an empty cell is not replaced by the field's default.
HRESULT SqliteTable::UpdateCells(LONG oid, const std::vector<LONG>& positions, std::span<const Variant> cells,
                                 const IID& failingInterface) {
  const std::vector<StoredField>& fields = definition_->fields;
  SqliteDatabase& database = Database();
  if (HRESULT hr = CheckCellCount(cells.size(), failingInterface); FAILED(hr)) return hr;
  // The kept statement fits one list of positions in one order, so updating the same fields row
  // after row prepares once, and any other list prepares anew.
  if (!update_.IsPrepared() || positions != updatePositions_) {
    std::u16string sql = u"UPDATE " + QuoteIdentifier(definition_->name) + u" SET ";
    for (size_t k = 0; k < positions.size(); ++k)
      sql += (k ? u", " : u"") + QuoteIdentifier(fields[size_t(positions[k])].name) + u" = ?" +
             Utf8ToUtf16(std::to_string(k + 1));
    sql += u" WHERE rowid = ?" + Utf8ToUtf16(std::to_string(positions.size() + 1));
    // Cleared before Prepare and set only once it succeeds, so that after a failure the recorded
    // positions do not vouch for a statement that was never made.
    updatePositions_.clear();
    const HRESULT hr = database.Prepare(sql, &update_, failingInterface);
    if (FAILED(hr)) return hr;
    updatePositions_ = positions;
  }
  for (size_t k = 0; k < positions.size(); ++k) {
    const StoredField& field = fields[size_t(positions[k])];
    const HRESULT hr = BindFieldValue(update_, int(k + 1), field, cells[size_t(positions[k])]);
    if (FAILED(hr)) return ReportFailure(hr, failingInterface, field.name);
  }
  update_.BindInt(int(positions.size() + 1), oid);
  const int rc = update_.Step();
  update_.Reset();
  if (rc != SQLITE_DONE) return database.Fail(rc, failingInterface);
  // SQLite counts a matched row as changed even when its values stay the same, so zero means that
  // no row has this ID.
  if (sqlite3_changes(database.Handle()) == 0) return ReportFailure(kRowNotFound, failingInterface, {});
  return S_OK;
}

// Deleting an ID that is not there succeeds in SQLite, so the change count is what reveals a
// missing row. It has to be read before another write on the same connection replaces it.
HRESULT SqliteTable::DeleteRowById(LONG oid, const IID& failingInterface) {
  HRESULT hr = DeleteRows(delete_, {&oid, 1}, failingInterface);
  if (FAILED(hr)) return hr;
  if (sqlite3_changes(Database().Handle()) == 0) return ReportFailure(kRowNotFound, failingInterface, {});
  return S_OK;
}

// Full batches go through deleteBatch_ and the remainder one by one through delete_, so two
// statements serve any number of IDs. Were kDeleteBatch 100, 250 IDs would take 2 batches and 50
// single deletes. IDs without a row are passed over silently, unlike in DeleteRowById. The first
// failure stops the work, and undoing the deletes already made is left to a transaction around the
// call.
HRESULT SqliteTable::DeleteRowsById(std::span<const LONG> ids, const IID& failingInterface) {
  const size_t batched = ids.size() - ids.size() % kDeleteBatch;
  HRESULT hr = S_OK;
  for (size_t first = 0; SUCCEEDED(hr) && first < batched; first += kDeleteBatch)
    hr = DeleteRows(deleteBatch_, ids.subspan(first, kDeleteBatch), failingInterface);
  for (size_t i = batched; SUCCEEDED(hr) && i < ids.size(); ++i) hr = DeleteRows(delete_, ids.subspan(i, 1), failingInterface);
  return hr;
}

// The first call fixes how many parameters the statement has, so a given statement must get the
// same number of IDs each time: one for delete_, kDeleteBatch for deleteBatch_.
HRESULT SqliteTable::DeleteRows(SqlStatement& statement, std::span<const LONG> ids, const IID& failingInterface) {
  SqliteDatabase& database = Database();
  if (!statement.IsPrepared()) {
    std::u16string parameters;
    for (size_t i = 0; i < ids.size(); ++i) parameters += i ? u", ?" : u"?";
    const HRESULT hr = database.Prepare(u"DELETE FROM " + QuoteIdentifier(definition_->name) + u" WHERE rowid IN (" +
                                            parameters + u")",
                                        &statement, failingInterface);
    if (FAILED(hr)) return hr;
  }
  for (size_t i = 0; i < ids.size(); ++i) statement.BindInt(int(i + 1), ids[i]);
  const int rc = statement.Step();
  statement.Reset();
  return rc == SQLITE_DONE ? S_OK : database.Fail(rc, failingInterface);
}

// The old name must be this table's own, compared without regard to case, or the call is refused.
// The catalog changes first and the definition is swapped only if that succeeds, so a failed
// rename leaves this object as it was.
HRESULT SqliteTable::Rename(BSTR oldName, BSTR newName) {
  return GuardOutOfMemory(IID_IDataset, [&]() -> HRESULT {
    if (CompareNoCase(WideTextOf(oldName), definition_->name) != 0)
      return ReportFailure(kTableNotFound, IID_IDataset, WideTextOf(oldName));
    std::shared_ptr<const TableDefinition> renamed;
    const HRESULT hr = TableCatalog::RenameTable(Database(), *definition_, WideTextOf(newName), IID_IDataset, &renamed);
    if (FAILED(hr)) return hr;
    TakeDefinition(std::move(renamed));  // the statements name the old table
    return S_OK;
  });
}

// The insert, update and delete statements and the full layout were built from the old definition,
// so they are dropped and made again at next use. The stored schema has already changed when this
// is called, which is why nothing here may fail. Layouts handed out earlier live on through their
// shared pointers.
void SqliteTable::TakeDefinition(std::shared_ptr<const TableDefinition> definition) noexcept {
  insert_ = SqlStatement();
  insertWithId_ = SqlStatement();
  update_ = SqlStatement();
  delete_ = SqlStatement();
  deleteBatch_ = SqlStatement();
  updatePositions_.clear();
  fullLayout_.reset();
  definition_ = std::move(definition);
}

// Cells are matched to fields by position alone. A row of 5 cells against a definition that now
// has 6 fields is therefore refused before any cell is bound.
HRESULT SqliteTable::CheckCellCount(size_t count, const IID& failingInterface) const {
  if (count == definition_->fields.size()) return S_OK;
  return ReportFailure(kFieldGeneralError, failingInterface, u"the row was made before the table's fields changed");
}

HRESULT SqliteTable::StoredExtent(WKSEnvelope* extent) { return StoredExtentOf(Database(), *definition_, extent); }

namespace {

// The union into *extent of the rows `sql` reads, with ±kSpatialIndexLimit bound to ?1 and ?2 where
// it takes them: each row an envelope's four bounds (XMin, YMin, XMax, YMax; NULL for none), or
// with `shapes` a stored shape.
HRESULT UniteExtentRows(SqliteDatabase& database, const std::u16string& sql, bool shapes, WKSEnvelope* extent) {
  SqlStatement read;
  HRESULT hr = database.Prepare(sql, &read, IID_IDataset);
  if (FAILED(hr)) return hr;
  if (sqlite3_bind_parameter_count(read.Handle()) == 2) {
    read.BindDouble(1, -kSpatialIndexLimit);
    read.BindDouble(2, kSpatialIndexLimit);
  }
  int rc;
  // An aggregate query answers one row even when nothing matches, with NULL in each column.
  // sqlite3_column_double would read those as 0 and pull the extent to the origin, so column 0 is
  // tested first. A shape that yields no envelope adds nothing either.
  while ((rc = read.Step()) == SQLITE_ROW) {
    sqlite3_stmt* row = read.Handle();
    WKSEnvelope bounds{};
    if (!shapes && sqlite3_column_type(row, 0) != SQLITE_NULL)
      extent->Union({sqlite3_column_double(row, 0), sqlite3_column_double(row, 1), sqlite3_column_double(row, 2),
                     sqlite3_column_double(row, 3)});
    else if (shapes && ShapeBlobEnvelope(sqlite3_column_blob(row, 0), size_t(sqlite3_column_bytes(row, 0)), &bounds))
      extent->Union(bounds);
  }
  return rc == SQLITE_DONE ? S_OK : database.Fail(rc, IID_IDataset);
}

}  // namespace

// The extent is emptied first, so a table without a shape field, or without any shapes, answers
// S_OK with an empty envelope. Without a spatial index each stored shape is read; with one, a
// single aggregate covers most of the work and only the shapes at the range's end are read.
HRESULT SqliteTable::StoredExtentOf(SqliteDatabase& database, const TableDefinition& table, WKSEnvelope* extent) {
  extent->SetEmpty();
  if (table.shapeField < 0) return S_OK;
  return GuardOutOfMemory(IID_IDataset, [&]() -> HRESULT {
    const std::u16string shapes = u"SELECT " + QuoteIdentifier(table.fields[size_t(table.shapeField)].name) +
                                  u" FROM " + QuoteIdentifier(table.name);
    if (table.spatialIndex.empty()) return UniteExtentRows(database, shapes, true, extent);
    // The index's bounds, rounded outward, where they lie within its range; the shapes whose bounds it
    // rounded onto the range's end (SpatialIndexBounds), maybe inward, are read themselves.
    const std::u16string index = QuoteIdentifier(table.spatialIndex);
    // The comparisons are strict, so a bound exactly on the limit counts as outside and its shape
    // is read. Because the second query uses NOT on this same text, each index entry falls to
    // exactly one of the two.
    const std::u16string within = u"minx > ?1 AND maxx < ?2 AND miny > ?1 AND maxy < ?2";
    const std::u16string bounds = u"SELECT min(minx), min(miny), max(maxx), max(maxy) FROM " + index;
    const std::u16string outside = u" WHERE rowid IN (SELECT id FROM " + index + u" WHERE NOT (" + within + u"))";
    const HRESULT hr = UniteExtentRows(database, bounds + u" WHERE " + within, false, extent);
    return FAILED(hr) ? hr : UniteExtentRows(database, shapes + outside, true, extent);
  });
}

// Made at first need and then shared by new rows, GetRows and insert cursors until TakeDefinition
// drops it. A failure leaves nothing kept, so the next call tries again.
HRESULT SqliteTable::FullLayout(std::shared_ptr<const RowLayout>* layout) {
  if (!fullLayout_) {
    const HRESULT hr = RowLayout::Make(definition_, {}, &fullLayout_);
    if (FAILED(hr)) return hr;
  }
  *layout = fullLayout_;
  return S_OK;
}

// `owned` decides whether the row is given this table or none; CreateClassRowBuffer is the caller
// that asks for none.
HRESULT SqliteTable::NewRow(SqliteRow::Kind kind, bool owned, REFIID iid, void** row) {
  if (!row) return E_POINTER;
  *row = nullptr;
  return GuardOutOfMemory(IID_IRowTable, [&]() -> HRESULT {
    std::shared_ptr<const RowLayout> layout;
    HRESULT hr = FullLayout(&layout);
    if (FAILED(hr)) return ReportFailure(hr, IID_IRowTable, u"the table's fields cannot be used");
    SqliteRow* made = SqliteRow::New(std::move(layout), owned ? this : nullptr, kind);
    if (!made) return ReportFailure(E_OUTOFMEMORY, IID_IRowTable, {});
    // The new row starts with one reference. QueryInterface adds the caller's and Release gives up
    // the first, so if the interface is refused that same Release destroys the row.
    hr = made->QueryInterface(iid, row);
    made->Release();
    return hr;
  });
}

// The common body of Search, Update and the two operations that change rows by filter. The layout
// is made from the fields the search reports as fetched, so it can only be made after planning,
// and it must describe the same fields the cursor will read.
HRESULT SqliteTable::OpenCursor(IRowFilter* filter, bool update, bool recycling, const IID& failingInterface,
                                IRowCursor** cursor) {
  if (!cursor) return E_POINTER;
  *cursor = nullptr;
  return GuardOutOfMemory(failingInterface, [&]() -> HRESULT {
    auto search = std::make_unique<RowSearch>();
    HRESULT hr = search->Plan(Database(), definition_, filter, failingInterface);
    if (SUCCEEDED(hr) && update) {  // the rows to update are chosen before the first one changes
      // If the search were still running while its rows changed, a new value in a filtered or
      // ordered field could make it meet a row twice or miss one. So the first search is read to
      // its end for the IDs alone, and a second one, planned on those IDs, feeds the cursor.
      std::vector<LONG> ids;
      hr = search->Start(failingInterface);
      while (SUCCEEDED(hr) && (hr = search->Next(failingInterface)) == S_OK) ids.push_back(search->CurrentId());
      // Running out of rows ends the loop with a success code other than S_OK, so only a real
      // failure skips the second plan.
      if (SUCCEEDED(hr)) {
        auto rows = std::make_unique<RowSearch>();
        hr = rows->PlanIds(Database(), definition_, std::move(ids), search->Fetched(), failingInterface);
        // Replaced only now, because the second plan takes its fetched fields from the first
        // search.
        search = std::move(rows);
      }
    }
    if (SUCCEEDED(hr)) hr = search->Start(failingInterface);
    std::shared_ptr<const RowLayout> layout;
    if (SUCCEEDED(hr) && FAILED(hr = RowLayout::Make(definition_, search->Fetched(), &layout)))
      hr = ReportFailure(hr, failingInterface, u"the cursor's fields cannot be made");
    if (FAILED(hr)) return hr;
    return SqliteCursor::OpenReader(update ? SqliteCursor::Kind::Update : SqliteCursor::Kind::Search, this,
                                    std::move(search), std::move(layout), recycling, failingInterface, cursor);
  });
}

HRESULT SqliteTable::FindField(BSTR name, LONG* position) {
  if (!position) return E_POINTER;
  return definition_->fieldList->FindField(name, position);
}

// The caller shares the definition's own list rather than a copy. One taken before a field was
// added or dropped stays valid but goes on showing the old fields.
HRESULT SqliteTable::Fields(IFieldList** fields) {
  if (!fields) return E_POINTER;
  *fields = definition_->fieldList.Get();
  (*fields)->AddRef();
  return S_OK;
}

// Read from the database on each call and not kept, so AddIndex and DeleteIndex have nothing to
// refresh here and do not need TakeDefinition.
HRESULT SqliteTable::Indexes(IIndexList** indexes) {
  if (!indexes) return E_POINTER;
  *indexes = nullptr;
  return GuardOutOfMemory(IID_IRowTable, [&]() -> HRESULT {
    std::vector<StoredIndex> stored;
    const HRESULT hr = TableCatalog::ReadIndexes(Database(), *definition_, IID_IRowTable, &stored);
    return FAILED(hr) ? hr : BuildIndexList(*definition_, stored, IID_IRowTable, indexes);
  });
}

// The catalog answers with a new definition instead of editing the current one, which is const and
// may still be shared by open cursors and layouts. It is taken over only when the change
// succeeded.
HRESULT SqliteTable::AddField(IFieldDefinition* field) {
  if (!field) return E_POINTER;
  return GuardOutOfMemory(IID_IRowTable, [&]() -> HRESULT {
    std::shared_ptr<const TableDefinition> changed;
    const HRESULT hr = TableCatalog::AddField(Database(), *definition_, field, IID_IRowTable, &changed);
    if (SUCCEEDED(hr)) TakeDefinition(std::move(changed));
    return hr;
  });
}

// Only the name of `field` counts; its other properties are not compared with the stored field.
HRESULT SqliteTable::DeleteField(IFieldDefinition* field) {
  if (!field) return E_POINTER;
  BString name;
  HRESULT hr = field->Name(&name);
  if (FAILED(hr)) return ReportFailure(hr, IID_IRowTable, u"the field has no name");
  return GuardOutOfMemory(IID_IRowTable, [&]() -> HRESULT {
    std::shared_ptr<const TableDefinition> changed;
    hr = TableCatalog::DropField(Database(), *definition_, WideTextOf(name), IID_IRowTable, &changed);
    if (SUCCEEDED(hr)) TakeDefinition(std::move(changed));
    return hr;
  });
}

HRESULT SqliteTable::AddIndex(IIndexDefinition* index) {
  if (!index) return E_POINTER;
  return GuardOutOfMemory(IID_IRowTable, [&] {
    StoredIndex request;
    HRESULT hr = ReadIndexRequest(index, *definition_, IID_IRowTable, &request);
    // A request for a spatial index ends here with S_OK, and no CREATE INDEX is run for it.
    if (FAILED(hr) || IsSpatialIndexRequest(request, *definition_)) return hr;
    // A unique index takes texts that differ only in trailing blanks as one, as the padded comparison
    // does: through SQLite's own rtrim, so that the stored schema names no collation of ours.
    PaddedColumns padded;
    TableCatalog::AddPaddedColumns(*definition_, &padded);
    std::u16string columns;
    for (const LONG position : request.fields) {
      const std::u16string& column = definition_->fields[size_t(position)].name;
      // A unique index on a padded column NAME is made on rtrim("NAME", ' '), so 'Ab' and 'Ab  '
      // collide. Other indexes keep the bare column, since SQLite does not use an index on an
      // expression for comparisons on the column itself.
      const bool trimmed = request.unique && padded.count(FoldUpper(column)) != 0;
      const std::u16string quoted = QuoteIdentifier(column);
      columns += (columns.empty() ? u"" : u", ") + (trimmed ? u"rtrim(" + quoted + u", ' ')" : quoted);
    }
    const std::u16string sqlName = TableCatalog::IndexSqlName(*definition_, request.name);
    SqlStatement exists;
    // Asked beforehand so that a name already taken is reported as kIndexExists and not as a
    // general failure of CREATE INDEX.
    if (FAILED(hr = Database().Prepare(u"SELECT 1 FROM sqlite_master WHERE type = 'index' AND UPPER(name) = UPPER(?1)",
                                       &exists, IID_IRowTable)))
      return hr;
    exists.BindText(1, sqlName);
    if (exists.Step() == SQLITE_ROW) return ReportFailure(kIndexExists, IID_IRowTable, sqlName);
    return Database().Execute(std::u16string(request.unique ? u"CREATE UNIQUE INDEX " : u"CREATE INDEX ") +
                                  QuoteIdentifier(sqlName) + u" ON " + QuoteIdentifier(definition_->name) + u" (" +
                                  columns + u")",
                              IID_IRowTable);
  });
}

HRESULT SqliteTable::DeleteIndex(IIndexDefinition* index) {
  if (!index) return E_POINTER;
  BString name;
  const HRESULT hr = index->Name(&name);
  if (FAILED(hr)) return ReportFailure(hr, IID_IRowTable, u"an index without a name");
  const std::u16string_view wanted(static_cast<BSTR>(name), name.Length());
  return GuardOutOfMemory(IID_IRowTable, [&] {
    std::vector<StoredIndex> made;
    const HRESULT read = TableCatalog::ReadIndexes(Database(), *definition_, IID_IRowTable, &made);
    if (FAILED(read)) return read;
    // The caller's name is looked up among the indexes read for this table, and the drop then uses
    // the sqlName found with it, because the name in the database is the one IndexSqlName built.
    const StoredIndex* found = FindStoredIndex(made, wanted);
    return found ? Database().Execute(u"DROP INDEX " + QuoteIdentifier(found->sqlName), IID_IRowTable)
                 : ReportFailure(kIndexNotFound, IID_IRowTable, wanted);
  });
}

HRESULT SqliteTable::HasOID(VARIANT_BOOL* has) { return HandOutFlag(definition_->oidField >= 0, has); }

// A table without an object-ID field hands out empty text rather than reporting an error; HasOID
// tells the two cases apart.
HRESULT SqliteTable::OIDFieldName(BSTR* name) {
  const LONG oid = definition_->oidField;
  return HandOutText(oid >= 0 ? std::u16string_view(definition_->fields[size_t(oid)].name) : u"", name);
}

HRESULT SqliteTable::ClassID(IUID** classId) { return HandOutNull(classId); }
HRESULT SqliteTable::ExtensionClassID(IUID** classId) { return HandOutNull(classId); }
HRESULT SqliteTable::Extension(IUnknown** extension) { return HandOutNull(extension); }
HRESULT SqliteTable::ExtensionProperties(IPropertyCollection** properties) { return HandOutNull(properties); }

HRESULT SqliteTable::CreateRow(IStoredRow** row) {
  return NewRow(SqliteRow::Kind::NewRow, true, uuidof<IStoredRow>(), reinterpret_cast<void**>(row));
}

HRESULT SqliteTable::GetRow(LONG oid, IStoredRow** row) {
  if (!row) return E_POINTER;
  return GuardOutOfMemory(IID_IRowTable, [&] { return RowThroughGetRows(this, oid, row); });
}

HRESULT SqliteTable::GetRows(VARIANT oids, VARIANT_BOOL recycling, IRowCursor** cursor) {
  if (!cursor) return E_POINTER;
  *cursor = nullptr;
  return GuardOutOfMemory(IID_IRowTable, [&]() -> HRESULT {
    std::vector<LONG> ids;
    if (!IdsOfArray(oids, &ids)) return ReportFailure(E_INVALIDARG, IID_IRowTable, u"the IDs must be VT_ARRAY|VT_I4");
    auto search = std::make_unique<RowSearch>();
    // The empty field list belongs with FullLayout below. A search for chosen fields would need a
    // layout made from its own fetched fields, as in OpenCursor.
    HRESULT hr = search->PlanIds(Database(), definition_, std::move(ids), {}, IID_IRowTable);
    if (SUCCEEDED(hr)) hr = search->Start(IID_IRowTable);
    std::shared_ptr<const RowLayout> layout;
    if (SUCCEEDED(hr) && FAILED(hr = FullLayout(&layout))) hr = ReportFailure(hr, IID_IRowTable, {});
    if (FAILED(hr)) return hr;
    return SqliteCursor::OpenReader(SqliteCursor::Kind::Search, this, std::move(search), std::move(layout),
                                    recycling == VARIANT_TRUE, IID_IRowTable, cursor);
  });
}

HRESULT SqliteTable::CreateRowBuffer(IRowValues** buffer) {
  return NewRow(SqliteRow::Kind::Buffer, true, uuidof<IRowValues>(), reinterpret_cast<void**>(buffer));
}

HRESULT SqliteTable::CreateClassRowBuffer(IRowValues** buffer) {
  return NewRow(SqliteRow::Kind::Buffer, false, uuidof<IRowValues>(), reinterpret_cast<void**>(buffer));
}

// Writes the buffer's values into each row the filter finds. The buffer's fields are matched by
// name, and `cells` comes out in this table's field order, so an index into it is also the
// position given to PutValue.
HRESULT SqliteTable::UpdateSearchedRows(IRowFilter* filter, IRowValues* buffer) {
  if (!buffer) return E_POINTER;
  std::vector<Variant> cells;
  HRESULT hr = GuardOutOfMemory(IID_IRowTable, [&] {
    return FieldsByName().Read(buffer, nullptr, definition_->fieldList.Get(), IID_IRowTable, &cells);
  });
  if (FAILED(hr)) return hr;
  // Declared before the cursor and the row, so it is destroyed after them: on a failing return the
  // cursor is let go before the savepoint's destructor runs.
  Savepoint savepoint(Database());
  InterfacePtr<IRowCursor> cursor;
  hr = savepoint.Begin(IID_IRowTable);
  if (SUCCEEDED(hr)) hr = OpenCursor(filter, true, true, IID_IRowTable, cursor.Reset());
  InterfacePtr<IStoredRow> row;
  while (SUCCEEDED(hr) && (hr = cursor->NextRow(row.Reset())) == S_OK) {
    // An empty cell leaves the row's own value in place, and the object ID is never written. A
    // field that refuses editing is passed over by turning kFieldNotEditable into S_OK; any other
    // failure ends both loops before UpdateRow.
    for (LONG i = 0; SUCCEEDED(hr) && i < LONG(cells.size()); ++i)
      if (cells[size_t(i)].vt != VT_EMPTY && i != definition_->oidField &&
          (hr = row->PutValue(i, cells[size_t(i)])) == kFieldNotEditable)
        hr = S_OK;
    if (SUCCEEDED(hr)) hr = cursor->UpdateRow(row.Get());
  }
  // Reached with a success code once the rows have run out. After a failure Release is not called,
  // and the failure itself is returned.
  if (SUCCEEDED(hr)) hr = savepoint.Release(IID_IRowTable);
  return FAILED(hr) ? hr : S_OK;
}

// Opens an update cursor although it only deletes, because that kind collects its IDs before
// handing out the first row, so deleting cannot disturb the search. Recycling is on since no row
// is used after its turn.
HRESULT SqliteTable::DeleteSearchedRows(IRowFilter* filter) {
  Savepoint savepoint(Database());
  InterfacePtr<IRowCursor> cursor;
  HRESULT hr = savepoint.Begin(IID_IRowTable);
  if (SUCCEEDED(hr)) hr = OpenCursor(filter, true, true, IID_IRowTable, cursor.Reset());
  InterfacePtr<IStoredRow> row;
  while (SUCCEEDED(hr) && (hr = cursor->NextRow(row.Reset())) == S_OK) hr = cursor->DeleteRow();
  if (SUCCEEDED(hr)) hr = savepoint.Release(IID_IRowTable);
  return FAILED(hr) ? hr : S_OK;
}

// Plans the filter as a cursor would but never starts the search or makes a layout: Count works
// from the plan alone. After a failed plan *count stays 0.
HRESULT SqliteTable::RowCount(IRowFilter* filter, LONG* count) {
  if (!count) return E_POINTER;
  *count = 0;
  return GuardOutOfMemory(IID_IRowTable, [&]() -> HRESULT {
    RowSearch search;
    const HRESULT hr = search.Plan(Database(), definition_, filter, IID_IRowTable);
    return FAILED(hr) ? hr : search.Count(count, IID_IRowTable);
  });
}

// Only VARIANT_TRUE itself, which is -1, turns recycling on; a caller passing 1 gets the same as
// false.
HRESULT SqliteTable::Search(IRowFilter* filter, VARIANT_BOOL recycling, IRowCursor** cursor) {
  return OpenCursor(filter, false, recycling == VARIANT_TRUE, IID_IRowTable, cursor);
}

// Searches by way of a source table that the query definition names. The definition gives the
// source, the fields and the where text, PlanFrom joins them with the filter, and the rows come
// out in a layout of this table's fields with this table behind the cursor.
HRESULT SqliteTable::SearchThrough(IQueryDefinition* definition, IRowFilter* filter, VARIANT_BOOL recycling,
                                   IRowCursor** cursor) {
  if (!cursor) return E_POINTER;
  *cursor = nullptr;
  if (!definition) return E_POINTER;
  return GuardOutOfMemory(IID_IRowTable, [&]() -> HRESULT {
    BString tables, subFields, where;
    HRESULT hr = definition->Tables(&tables);
    if (SUCCEEDED(hr)) hr = definition->SubFields(&subFields);
    if (SUCCEEDED(hr)) hr = definition->WhereClause(&where);
    if (FAILED(hr)) return ReportFailure(hr, IID_IRowTable, u"the query definition cannot be read");
    std::u16string sourceName;
    std::shared_ptr<const TableDefinition> source;
    // The given name is first resolved to the stored one, and the source's definition is then read
    // under that. If either step fails, the plan, the start and the layout are all skipped and
    // that first failure is returned.
    hr = TableCatalog::ResolveTableName(Database(), WideTextOf(tables), IID_IRowTable, &sourceName);
    if (SUCCEEDED(hr)) hr = TableCatalog::StoredTable(Database(), sourceName, IID_IRowTable, &source);
    auto search = std::make_unique<RowSearch>();
    if (SUCCEEDED(hr))
      hr = search->PlanFrom(Database(), definition_, std::move(source), WideTextOf(subFields), WideTextOf(where), filter,
                            IID_IRowTable);
    if (SUCCEEDED(hr)) hr = search->Start(IID_IRowTable);
    std::shared_ptr<const RowLayout> layout;
    if (SUCCEEDED(hr) && FAILED(hr = RowLayout::Make(definition_, search->Fetched(), &layout)))
      hr = ReportFailure(hr, IID_IRowTable, u"the cursor's fields cannot be made");
    if (FAILED(hr)) return hr;
    return SqliteCursor::OpenReader(SqliteCursor::Kind::Search, this, std::move(search), std::move(layout),
                                    recycling == VARIANT_TRUE, IID_IRowTable, cursor);
  });
}

HRESULT SqliteTable::Update(IRowFilter* filter, VARIANT_BOOL recycling, IRowCursor** cursor) {
  return OpenCursor(filter, true, recycling == VARIANT_TRUE, IID_IRowTable, cursor);
}

// An insert cursor has no search behind it, so it takes the full layout and needs neither a plan
// nor a Start.
HRESULT SqliteTable::Insert(VARIANT_BOOL useBuffering, IRowCursor** cursor) {
  if (!cursor) return E_POINTER;
  *cursor = nullptr;
  return GuardOutOfMemory(IID_IRowTable, [&]() -> HRESULT {
    std::shared_ptr<const RowLayout> layout;
    const HRESULT hr = FullLayout(&layout);
    if (FAILED(hr)) return ReportFailure(hr, IID_IRowTable, {});
    return SqliteCursor::OpenInserter(this, useBuffering == VARIANT_TRUE, std::move(layout), IID_IRowTable, cursor);
  });
}

HRESULT SqliteTable::Select(IRowFilter* filter, LONG selectionType, LONG option, IWorkspace* workspace,
                            IObjectIdSelection** selection) {
  return ReturnNotImplemented(filter, selectionType, option, workspace, selection);
}

HRESULT SqliteTable::Name(BSTR* name) { return HandOutText(definition_->name, name); }
HRESULT SqliteTable::FullName(INameMoniker** name) { return ReturnNotImplemented(name); }
HRESULT SqliteTable::BrowseName(BSTR* name) { return Name(name); }
HRESULT SqliteTable::SetBrowseName(BSTR name) { return ReturnNotImplemented(name); }

// Having a shape field is the whole test for a feature class. Category uses the same test, and the
// two must stay in step.
HRESULT SqliteTable::Type(LONG* type) {
  return HandOutValue(definition_->shapeField >= 0 ? kDatasetTypeFeatureClass : kDatasetTypeTable, type);
}

HRESULT SqliteTable::Category(BSTR* category) {
  return HandOutText(definition_->shapeField >= 0 ? u"Feature Class" : u"Table", category);
}

HRESULT SqliteTable::Subsets(IEnumDataset** subsets) { return ReturnNotImplemented(subsets); }

// Handed out from the bare pointer, so it also answers after HoldWorkspace(false). The caller gets
// a reference of its own to release.
HRESULT SqliteTable::Workspace(IWorkspace** workspace) {
  if (!workspace) return E_POINTER;
  *workspace = static_cast<IWorkspace*>(workspace_);
  (*workspace)->AddRef();
  return S_OK;
}

HRESULT SqliteTable::PropertySet(IPropertyCollection** properties) { return ReturnNotImplemented(properties); }
HRESULT SqliteTable::CanCopy(VARIANT_BOOL* can) { return HandOutFlag(false, can); }
HRESULT SqliteTable::Copy(BSTR copyName, IWorkspace* target, IDataset** copy) {
  return ReturnNotImplemented(copyName, target, copy);
}
HRESULT SqliteTable::CanDelete(VARIANT_BOOL* can) { return HandOutFlag(true, can); }
// Drops the stored table while this object keeps its old definition, as there is no new one to
// take.
HRESULT SqliteTable::Delete() { return TableCatalog::DropTable(Database(), *definition_, IID_IDataset); }
HRESULT SqliteTable::CanRename(VARIANT_BOOL* can) { return HandOutFlag(false, can); }
// The form with one name is refused, in line with CanRename; the form that takes the old and the
// new name does the renaming.
HRESULT SqliteTable::Rename(BSTR) { return ReportFailure(E_NOTIMPL, IID_IDataset, u"a plain table is not renamed"); }

HRESULT SqliteTable::SupportsIdSetFilter(VARIANT_BOOL* supported) { return HandOutFlag(true, supported); }

HRESULT SqliteTable::OpenRowReader(BSTR subFields, VARIANT_BOOL recycling, IRelatedRowReader** reader) {
  return SqliteRowReader::Open(this, subFields, recycling, reader);
}
