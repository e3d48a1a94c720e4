/*
 * Turns the row, cursor and dataset calls on one PostgreSQL table into SQL run on the workspace's
 * connection. Searches plan a PgRowSearch, open it on a server cursor and pass that to a PgCursor
 * with a row layout. Writes convert cells through BoundValue into parameters and then run one
 * statement. Parameter values must be collected in the order in which the statement text numbers
 * them, a rule that ties AppendAssignment, InsertRows and InsertStatement together. The shared
 * definition supplies the field positions, the object-ID field and whether an envelope column goes
 * with the shape.
 */
#include "postgres/pg_table.h"

#include <string>

#include "com/out_of_memory_guard.h"
#include "common/field_value.h"
#include "postgres/pg_column_types.h"
#include "postgres/pg_column_value.h"
#include "postgres/pg_cursor.h"
#include "postgres/pg_qualified_name.h"
#include "postgres/pg_row.h"
#include "postgres/pg_row_search.h"
#include "postgres/pg_server_cursor.h"
#include "postgres/pg_sql_translator.h"
#include "postgres/pg_table_catalog.h"
#include "postgres/pg_workspace.h"
#include "schema/fields_by_name.h"
#include "system/text.h"
#include "wendle/bstring.h"
#include "wendle/hand_out.h"

namespace {

std::u16string IdText(LONG oid) { return Utf8ToUtf16(std::to_string(oid)); }

}  // namespace

HRESULT PgTable::Open(PgWorkspace* workspace, std::shared_ptr<const TableDefinition> definition,
                      const IID& failingInterface, IRowTable** table) {
  *table = nullptr;
  // The object is handed out below without a further AddRef, so the reference it is made with
  // becomes the caller's.
  PgTable* made = NewComObject<PgTable>(nullptr);
  if (!made) return ReportFailure(E_OUTOFMEMORY, failingInterface, {});
  made->workspace_.Assign(static_cast<IWorkspace*>(workspace));
  made->provider_ = workspace;
  made->definition_ = std::move(definition);
  *table = made;
  return S_OK;
}

// IRowTable

HRESULT PgTable::FindField(BSTR name, LONG* position) {
  if (!position) return E_POINTER;
  return definition_->fieldList->FindField(name, position);
}

HRESULT PgTable::Fields(IFieldList** fields) {
  if (!fields) return E_POINTER;
  *fields = definition_->fieldList.Get();
  (*fields)->AddRef();
  return S_OK;
}

HRESULT PgTable::HasOID(VARIANT_BOOL* has) { return HandOutFlag(definition_->oidField >= 0, has); }

HRESULT PgTable::OIDFieldName(BSTR* name) {
  const LONG oid = definition_->oidField;
  return HandOutText(oid >= 0 ? std::u16string_view(definition_->fields[size_t(oid)].name) : u"", name);
}

HRESULT PgTable::ClassID(IUID** classId) { return HandOutNull(classId); }
HRESULT PgTable::ExtensionClassID(IUID** classId) { return HandOutNull(classId); }
HRESULT PgTable::Extension(IUnknown** extension) { return HandOutNull(extension); }
HRESULT PgTable::ExtensionProperties(IPropertyCollection** properties) { return HandOutNull(properties); }

// IDataset

HRESULT PgTable::Name(BSTR* name) { return HandOutText(std::u16string_view(definition_->name), name); }
HRESULT PgTable::Type(LONG* type) {
  return HandOutValue(definition_->shapeField >= 0 ? kDatasetTypeFeatureClass : kDatasetTypeTable, type);
}

HRESULT PgTable::Workspace(IWorkspace** workspace) {
  if (!workspace) return E_POINTER;
  *workspace = static_cast<IWorkspace*>(provider_);
  (*workspace)->AddRef();
  return S_OK;
}

// provider_ stays set in both states, which is how the strong reference can be taken again later.
// While the hold is weak something else must keep the workspace alive, because Connection() still
// goes through provider_. A repeated strong call takes no second reference.
void PgTable::HoldWorkspace(bool strongly) noexcept {
  if (!strongly) {
    workspace_.Release();
  } else if (!workspace_) {
    workspace_.Assign(static_cast<IWorkspace*>(provider_));
  }
}

HRESULT PgTable::CanDelete(VARIANT_BOOL* can) { return HandOutFlag(true, can); }

HRESULT PgTable::Delete() {
  return GuardOutOfMemory(IID_IDataset, [&] {
    const HRESULT hr = PgTableCatalog::DropTable(Connection(), *definition_, IID_IDataset);
    // Only a drop that succeeded makes the kept definitions stale; after a failed one they still
    // describe the table.
    if (SUCCEEDED(hr)) NoteSchemaChange();
    return hr;
  });
}

HRESULT PgTable::SupportsIdSetFilter(VARIANT_BOOL* supported) { return HandOutFlag(true, supported); }

PgConnection& PgTable::Connection() const noexcept { return provider_->Connection(); }

std::u16string PgTable::SqlName() const { return PgSqlTableName(Connection(), definition_->name); }

// Rows.

HRESULT PgTable::FullLayout(std::shared_ptr<const RowLayout>* layout) {
  // The layout is made once and then shared by new rows, row buffers, GetRows and insert cursors.
  // OpenCursor makes its own, since its fields depend on the filter.
  if (!fullLayout_) {
    const HRESULT hr = RowLayout::Make(definition_, {}, &fullLayout_);
    if (FAILED(hr)) return ReportFailure(hr, IID_IRowTable, u"the table's field list cannot be made");
  }
  *layout = fullLayout_;
  return S_OK;
}

HRESULT PgTable::NewRow(bool buffer, REFIID iid, void** row, bool owned) {
  if (!row) return E_POINTER;
  *row = nullptr;
  return GuardOutOfMemory(IID_IRowTable, [&] {
    std::shared_ptr<const RowLayout> layout;
    HRESULT hr = FullLayout(&layout);
    PgRow* made = nullptr;
    if (SUCCEEDED(hr))
      hr = PgRow::Make(std::move(layout), owned ? this : nullptr, buffer ? PgRow::Kind::Buffer : PgRow::Kind::NewRow,
                       IID_IRowTable, &made);
    if (FAILED(hr)) return hr;
    // The query takes the caller's reference and the Release drops the one from Make, so a row
    // that lacks the interface is destroyed here and not leaked.
    hr = made->QueryInterface(iid, row);
    made->Release();
    return hr;
  });
}

HRESULT PgTable::CreateRow(IStoredRow** row) {
  return NewRow(false, uuidof<IStoredRow>(), reinterpret_cast<void**>(row));
}

HRESULT PgTable::CreateRowBuffer(IRowValues** buffer) {
  return NewRow(true, uuidof<IRowValues>(), reinterpret_cast<void**>(buffer));
}

HRESULT PgTable::CreateClassRowBuffer(IRowValues** buffer) {
  return NewRow(true, uuidof<IRowValues>(), reinterpret_cast<void**>(buffer), false);
}

HRESULT PgTable::GetRow(LONG oid, IStoredRow** row) {
  if (!row) return E_POINTER;
  return GuardOutOfMemory(IID_IRowTable, [&] { return RowThroughGetRows(this, oid, row); });
}

HRESULT PgTable::GetRows(VARIANT oids, VARIANT_BOOL recycling, IRowCursor** cursor) {
  if (!cursor) return E_POINTER;
  *cursor = nullptr;
  return GuardOutOfMemory(IID_IRowTable, [&]() -> HRESULT {
    std::vector<LONG> ids;
    if (!IdsOfArray(oids, &ids)) return ReportFailure(E_INVALIDARG, IID_IRowTable, u"the IDs must be VT_ARRAY|VT_I4");
    PgRowSearch search;
    std::shared_ptr<const RowLayout> layout;
    // The server cursor belongs to this local until OpenReader takes it over, so each early return
    // below also destroys it.
    auto rows = std::make_unique<PgServerCursor>();
    HRESULT hr = search.PlanIds(Connection(), definition_, ids, IID_IRowTable);
    if (SUCCEEDED(hr)) hr = search.Open(Connection(), IID_IRowTable, rows.get());
    if (SUCCEEDED(hr)) hr = FullLayout(&layout);
    if (FAILED(hr)) return hr;
    // The rows come with no row test (column -1) and no output spatial reference: they are chosen
    // by ID alone, and there is no filter to ask for either.
    return PgCursor::OpenReader(PgCursor::Kind::Search, this, {std::move(rows), nullptr, -1, nullptr}, search.Columns(), std::move(layout),
                                IID_IRowTable, cursor, recycling != VARIANT_FALSE);
  });
}

HRESULT PgTable::OpenCursor(IRowFilter* filter, bool update, bool recycling, IRowCursor** cursor,
                            IQueryDefinition* source) {
  if (!cursor) return E_POINTER;
  *cursor = nullptr;
  return GuardOutOfMemory(IID_IRowTable, [&]() -> HRESULT {
    PgRowSearch search;
    auto rows = std::make_unique<PgServerCursor>();
    // The source must be set on the search before it is planned and opened. Each later step runs
    // only if the one before succeeded, so hr keeps the first failure.
    HRESULT hr = source ? ReadThrough(source, &search) : S_OK;
    if (SUCCEEDED(hr)) hr = search.Plan(Connection(), definition_, filter, IID_IRowTable, 1, true);
    if (SUCCEEDED(hr)) hr = search.Open(Connection(), IID_IRowTable, rows.get());
    std::shared_ptr<const RowLayout> layout;
    // The layout covers the fields the search fetches, which are known only after Plan. It is
    // therefore made for each cursor and not taken from FullLayout.
    if (SUCCEEDED(hr) && FAILED(hr = RowLayout::Make(definition_, search.Fetched(), &layout)))
      hr = ReportFailure(hr, IID_IRowTable, u"the cursor's field list cannot be made");
    if (FAILED(hr)) return hr;
    return PgCursor::OpenReader(update ? PgCursor::Kind::Update : PgCursor::Kind::Search, this,
                                {std::move(rows), search.RowTest(), search.RowTestColumn(),
                                 InterfacePtr<ISpatialReference>(search.ShapeOutputReference())}, search.Columns(),
                                std::move(layout), IID_IRowTable, cursor, recycling);
  });
}

HRESULT PgTable::Search(IRowFilter* filter, VARIANT_BOOL recycling, IRowCursor** cursor) {
  return OpenCursor(filter, false, recycling != VARIANT_FALSE, cursor);
}

HRESULT PgTable::SearchThrough(IQueryDefinition* definition, IRowFilter* filter, IRowCursor** cursor) {
  // OpenCursor clears *cursor itself but is not reached without a definition, so the clearing is
  // done here for that case.
  if (cursor && !definition) *cursor = nullptr;
  return definition ? OpenCursor(filter, false, false, cursor, definition) : E_POINTER;
}

HRESULT PgTable::ReadThrough(IQueryDefinition* definition, PgRowSearch* search) {
  BString tables, where;
  HRESULT hr = definition->Tables(&tables);
  if (SUCCEEDED(hr)) hr = definition->WhereClause(&where);
  if (FAILED(hr)) return ReportFailure(hr, IID_IRowTable, u"the query definition cannot be read");
  std::shared_ptr<const TableDefinition> source;
  PgTranslatedClause condition;
  // The Tables text is passed on whole, as the name of one table. The clause is translated only
  // once that table has been read.
  if (FAILED(hr = PgTableCatalog::ReadTable(Connection(), WideTextOf(tables), IID_IRowTable, &source)) ||
      FAILED(hr = TranslatePgWhereClause(WideTextOf(where), {}, IID_IRowTable, &condition)))
    return hr;
  // Only the name of the definition read is used. Fields and layout still come from definition_,
  // so the source table must have columns that match this table's.
  search->ReadFrom(PgSqlTableName(Connection(), source->name), std::move(condition.condition));
  return S_OK;
}

HRESULT PgTable::Update(IRowFilter* filter, VARIANT_BOOL recycling, IRowCursor** cursor) {
  return OpenCursor(filter, true, recycling != VARIANT_FALSE, cursor);
}

HRESULT PgTable::Insert(VARIANT_BOOL useBuffering, IRowCursor** cursor) {
  if (!cursor) return E_POINTER;
  *cursor = nullptr;
  return GuardOutOfMemory(IID_IRowTable, [&]() -> HRESULT {
    std::shared_ptr<const RowLayout> layout;
    const HRESULT hr = FullLayout(&layout);
    // Only VARIANT_TRUE itself (-1) turns buffering on; another nonzero value, such as 1, leaves
    // it off. The recycling flags of the other cursors take any nonzero value as true.
    return FAILED(hr)
               ? hr
               : PgCursor::OpenInserter(this, useBuffering == VARIANT_TRUE, std::move(layout), IID_IRowTable, cursor);
  });
}

HRESULT PgTable::RowCount(IRowFilter* filter, LONG* count) {
  if (!count) return E_POINTER;
  *count = 0;
  return GuardOutOfMemory(IID_IRowTable, [&] {
    PgRowSearch search;
    const HRESULT hr = search.Plan(Connection(), definition_, filter, IID_IRowTable);
    return FAILED(hr) ? hr : search.Count(Connection(), count, IID_IRowTable);
  });
}

HRESULT PgTable::UpdateSearchedRows(IRowFilter* filter, IRowValues* buffer) {
  if (!buffer) return E_POINTER;
  return GuardOutOfMemory(IID_IRowTable, [&] {
    std::u16string set;
    std::vector<PgValue> values;
    std::vector<Variant> cells;
    // The buffer is matched to the table by field name, which gives cells indexed by this table's
    // field positions. The buffer may thus have a layout of its own.
    HRESULT hr = FieldsByName().Read(buffer, nullptr, definition_->fieldList.Get(), IID_IRowTable, &cells);
    for (LONG i = 0; SUCCEEDED(hr) && i < LONG(cells.size()); ++i) {
      const Variant& value = cells[size_t(i)];
      PgValue bound;
      // VT_EMPTY means that the caller set nothing, so the column is left alone. VT_NULL is not
      // skipped: it goes on to BoundValue as a value to write.
      if (value.vt == VT_EMPTY || i == definition_->oidField || !definition_->fields[size_t(i)].editable) continue;
      if (SUCCEEDED(hr = BoundValue(i, value, IID_IRowTable, &bound))) AppendAssignment(i, std::move(bound), &set, &values);
    }
    if (FAILED(hr)) return hr;
    PgRowSearch search;
    // The filter's parameters are numbered after those of SET. With two plain fields set, values
    // holds 2 entries and the filter starts at $3; a shape with an envelope column counts as two
    // entries.
    hr = search.Plan(Connection(), definition_, filter, IID_IRowTable, int(values.size()) + 1);
    if (FAILED(hr)) return hr;
    if (set.empty()) {  // nothing to write: the filter is still run, so that a bad one fails
      LONG count = 0;
      return search.Count(Connection(), &count, IID_IRowTable);
    }
    // Appending the filter's values in their own order puts each at the number Plan gave it. This
    // has to come after the last assignment.
    values.insert(values.end(), search.Values().begin(), search.Values().end());
    const PgStatement update[] = {{u"UPDATE " + SqlName() + set + search.Where(), values}};
    std::vector<PgResult> updated;
    return PgRowSearch::RunBounded(Connection(), true, IID_IRowTable, update, &updated);
  });
}

HRESULT PgTable::DeleteSearchedRows(IRowFilter* filter) {
  return GuardOutOfMemory(IID_IRowTable, [&] {
    PgRowSearch search;
    const HRESULT hr = search.Plan(Connection(), definition_, filter, IID_IRowTable);
    if (FAILED(hr)) return hr;
    // The filter's values are the only parameters here, so Plan's default numbering fits;
    // UpdateSearchedRows has to shift it.
    const PgStatement deletion[] = {{u"DELETE FROM " + SqlName() + search.Where(), search.Values()}};
    std::vector<PgResult> deleted;
    return PgRowSearch::RunBounded(Connection(), true, IID_IRowTable, deletion, &deleted);
  });
}

// Writes.

HRESULT PgTable::OidColumn(const IID& failingInterface, std::u16string* column) const {
  // This test has to come before the lookup: -1 cast to size_t would index far outside the field
  // list.
  if (definition_->oidField < 0) return ReportFailure(kNoOidField, failingInterface, definition_->name);
  *column = QuotePgName(definition_->fields[size_t(definition_->oidField)].name);
  return S_OK;
}

HRESULT PgTable::BoundValue(LONG position, const VARIANT& value, const IID& failingInterface, PgValue* bound) const {
  const StoredField& field = definition_->fields[size_t(position)];
  // A value of the field's own type is bound where it is: converting it would only copy it.
  const bool own = value.vt == field.varType && value.vt != VT_EMPTY && value.vt != VT_NULL;
  Variant converted;
  // VT_EMPTY and VT_NULL go through the conversion whatever the field's type, so a null for a
  // field that takes none is met there.
  HRESULT hr = own ? S_OK : ConvertFieldValue(field, value, failingInterface, &converted);
  // A failed conversion has already been reported against the interface. A failure of
  // PgValueOfField has not, so it is reported here with the field's name.
  if (SUCCEEDED(hr) && FAILED(hr = PgValueOfField(field, own ? value : converted, bound)))
    hr = ReportFailure(hr, failingInterface, field.name);
  return hr;
}

void PgTable::AppendAssignment(LONG position, PgValue value, std::u16string* set, std::vector<PgValue>* values) const {
  const StoredField& field = definition_->fields[size_t(position)];
  if (position == BoxedShapeField()) {  // the envelope goes with the shape
    // The envelope is computed from the value before the value is moved away below. It takes the
    // lower number: when the shape is the first assignment, the box is $1 and the shape $2.
    values->push_back(PgShapeBox(value));
    *set += (set->empty() ? u" SET " : u", ") + QuotePgName(kPgShapeBoxColumn) + u" = " +
            PgParameter(int(values->size())) + u"::box";
  }
  // Right after the push, the list's size is the number of the parameter just added, since
  // numbering starts at $1. Values that the SET text does not name must therefore be added only
  // after the last assignment.
  values->push_back(std::move(value));
  *set +=
      (set->empty() ? u" SET " : u", ") + QuotePgName(field.name) + u" = " + PgParameterFor(field, int(values->size()));
}

LONG PgTable::BoxedShapeField() const noexcept {
  // An empty spatialIndex marks a table without the envelope column, even if it has a shape field.
  // Statements must not name the column then.
  return definition_->spatialIndex.empty() ? -1 : definition_->shapeField;
}

HRESULT PgTable::CheckCellCount(size_t count, const IID& failingInterface) const {
  return count == definition_->fields.size()
             ? S_OK
             : ReportFailure(kFieldGeneralError, failingInterface, u"the row's fields are not the table's");
}

HRESULT PgTable::PendingRowOf(std::span<const Variant> cells, const IID& failingInterface, PendingRow* row) const {
  const std::vector<StoredField>& fields = definition_->fields;
  const HRESULT checked = CheckCellCount(cells.size(), failingInterface);
  if (FAILED(checked)) return checked;
  // Each cell starts unset, which InsertStatement writes as DEFAULT; the loop fills in only the
  // cells that carry a value.
  row->assign(fields.size(), std::nullopt);
  VARIANT null{};
  null.vt = VT_NULL;
  for (size_t i = 0; i < fields.size(); ++i) {
    // The object ID stays unset even when the caller's cells hold one, so the column's own
    // numbering applies.
    if (LONG(i) == definition_->oidField) continue;
    // VT_EMPTY takes the field's default value; without one, NULL where the field takes it (else
    // refused below). The value is read where it is, not copied.
    const VARIANT& given = cells[i].vt == VT_EMPTY ? fields[i].defaultValue : cells[i];
    if (given.vt == VT_EMPTY && fields[i].nullable) continue;
    PgValue bound;
    // A missing value for a field that takes no NULL is passed as VT_NULL, so that it is dealt
    // with here and not first by the server.
    const HRESULT hr = BoundValue(LONG(i), given.vt == VT_EMPTY ? null : given, failingInterface, &bound);
    if (FAILED(hr)) return hr;
    (*row)[i] = std::move(bound);
  }
  return S_OK;
}

// Walks the cells in the same order as InsertStatement, which writes the text for these values; a
// change to one order needs the same change in the other. At least one row is needed, because
// PostgreSQL accepts no empty VALUES list.
HRESULT PgTable::InsertRows(std::span<const PendingRow> rows, const IID& failingInterface, std::vector<LONG>* ids,
                            PgPreparedStatement* prepared) {
  // The values in the order the statement numbers them, and its form: which cells are bound (the
  // others DEFAULT), the one thing its text depends on besides the table.
  const LONG shapeField = BoxedShapeField(), oidField = definition_->oidField;
  const bool returning = ids && oidField >= 0;
  // One letter, then one digit per cell. Two rows of three fields with the first cell unset, IDs
  // returned, give r011011. Rows need no separator, since each has the table's field count, and
  // the envelope needs no digit, since it is bound exactly when the shape is.
  std::string form(1, returning ? 'r' : '-');
  std::vector<PgValue> values;
  for (const PendingRow& row : rows) {
    for (const std::optional<PgValue>& cell : row) {
      form += cell ? '1' : '0';
      if (cell) values.push_back(*cell);
    }
    // The envelope follows all the cells of its row, because its column is last in the INSERT.
    // With an unset ID, a name and a shape, the row binds name $1, shape $2 and box $3, and the
    // next row starts at $4.
    if (shapeField >= 0 && row[size_t(shapeField)]) values.push_back(PgShapeBox(*row[size_t(shapeField)]));
  }
  // Passing a callable leaves it to the prepared statement whether the text has to be built; the
  // direct path builds it at once. It captures by reference, so it is valid only during this call.
  const auto sql = [&] { return InsertStatement(rows, returning); };
  PgResult returned;
  const HRESULT hr = prepared ? prepared->Execute(form, sql, values, failingInterface, &returned)
                              : Connection().Execute(sql(), values, failingInterface, &returned);
  if (FAILED(hr) || !returning) return hr;
  // The IDs are appended, so whatever the caller already had in the list stays.
  for (int row = 0; row < returned.Rows(); ++row) ids->push_back(LONG(returned.Integer(row, 0)));
  return S_OK;
}

std::u16string PgTable::InsertStatement(std::span<const PendingRow> rows, bool returning) const {
  const std::vector<StoredField>& fields = definition_->fields;
  std::u16string sql = u"INSERT INTO " + SqlName() + u" (";
  for (size_t i = 0; i < fields.size(); ++i) sql += (i ? u", " : u"") + QuotePgName(fields[i].name);
  const LONG shapeField = BoxedShapeField();
  if (shapeField >= 0) sql += u", " + QuotePgName(kPgShapeBoxColumn);
  sql += u")";
  const LONG oidField = definition_->oidField;
  // PostgreSQL refuses an explicit value for a GENERATED ALWAYS identity column without this
  // clause. PendingRowOf never fills the cell, so it is set only when a caller puts an ID there
  // itself. The first row speaks for the whole batch, so the rows should all carry IDs or all
  // leave them out.
  if (oidField >= 0 && !rows.empty() && rows.front()[size_t(oidField)]) sql += u" OVERRIDING SYSTEM VALUE";
  sql += u" VALUES ";
  // The count runs on across rows and rises only for bound cells; DEFAULT uses no number.
  int parameter = 0;
  for (size_t r = 0; r < rows.size(); ++r) {
    sql += r ? u", (" : u"(";
    for (size_t i = 0; i < fields.size(); ++i) {
      if (i) sql += u", ";
      sql += rows[r][i] ? PgParameterFor(fields[i], ++parameter) : u"DEFAULT";
    }
    if (shapeField >= 0) sql += rows[r][size_t(shapeField)] ? u", " + PgParameter(++parameter) + u"::box" : u", DEFAULT";
    sql += u")";
  }
  // InsertRows asks for this only when the table has an object-ID field, which keeps the index
  // valid.
  if (returning) sql += u" RETURNING " + QuotePgName(fields[size_t(oidField)].name);
  return sql;
}

HRESULT PgTable::InsertCells(std::span<const Variant> cells, LONG* oid, const IID& failingInterface) {
  *oid = -1;
  PendingRow row;
  HRESULT hr = PendingRowOf(cells, failingInterface, &row);
  std::vector<LONG> ids;
  if (SUCCEEDED(hr)) hr = InsertRows({&row, 1}, failingInterface, &ids);
  // The list is empty for a table without object IDs, so it is tested before front(); *oid then
  // keeps the -1 set at the start, as it does after a failure.
  if (SUCCEEDED(hr) && !ids.empty()) *oid = ids.front();
  return hr;
}

HRESULT PgTable::UpdateCells(LONG oid, const std::vector<LONG>& positions, std::span<const Variant> cells,
                             const IID& failingInterface) {
  std::u16string oidColumn;
  HRESULT hr = OidColumn(failingInterface, &oidColumn);
  // cells has one entry for each field of the table, and positions says which of them to write.
  // The check keeps the indexing below in range. At least one position is needed, as the SET text
  // comes only from the loop.
  if (SUCCEEDED(hr)) hr = CheckCellCount(cells.size(), failingInterface);
  std::u16string set;
  std::vector<PgValue> values;
  // Only the values written are converted: a field the row did not read holds nothing to check.
  for (size_t i = 0; SUCCEEDED(hr) && i < positions.size(); ++i) {
    PgValue bound;
    hr = BoundValue(positions[i], cells[size_t(positions[i])], failingInterface, &bound);
    if (SUCCEEDED(hr)) AppendAssignment(positions[i], std::move(bound), &set, &values);
  }
  if (FAILED(hr)) return hr;
  // The ID is added last, so its number is the size of the list: after two plain fields the
  // condition compares with $3.
  values.push_back(PgValue::Integer(oid));
  PgResult updated;
  hr = Connection().Execute(u"UPDATE " + SqlName() + set + u" WHERE " + oidColumn + u" = " +
                                PgParameter(int(values.size())),
                            values, failingInterface, &updated);
  if (FAILED(hr)) return hr;
  // An UPDATE that matches no row succeeds on the server, so the affected-row count is what
  // reveals a missing ID.
  return updated.AffectedRows() ? S_OK : ReportFailure(kRowNotFound, failingInterface, IdText(oid));
}

HRESULT PgTable::DeleteRowById(LONG oid, const IID& failingInterface) {
  std::u16string oidColumn;
  HRESULT hr = OidColumn(failingInterface, &oidColumn);
  if (FAILED(hr)) return hr;
  const PgValue id[] = {PgValue::Integer(oid)};
  PgResult deleted;
  hr = Connection().Execute(u"DELETE FROM " + SqlName() + u" WHERE " + oidColumn + u" = $1", id,
                            failingInterface, &deleted);
  if (FAILED(hr)) return hr;
  return deleted.AffectedRows() ? S_OK : ReportFailure(kRowNotFound, failingInterface, IdText(oid));
}

HRESULT PgTable::NewIds(size_t count, std::vector<LONG>* ids, const IID& failingInterface) {
  if (definition_->oidField < 0) return ReportFailure(kNoOidField, failingInterface, definition_->name);
  // pg_get_serial_sequence parses its first argument as an SQL identifier but takes the second
  // literally. The table is therefore passed quoted, as statements name it, and the column in its
  // stored form.
  const PgValue arguments[] = {PgValue::Text(SqlName()),
                               PgValue::Text(PgStoredName(definition_->fields[size_t(definition_->oidField)].name)),
                               PgValue::Integer(int64_t(count))};
  // The sequence looked up once, not for each ID. A rising sequence is asked for no more IDs than
  // it has left up to 2147483647: a value taken is gone even when the statement fails, so asking
  // past its end would use up its last IDs and refuse the rows all the same.
  PgResult taken;
  // With step 1, top 2147483647, last 2147483645 and a count of 5, the quotient is 2 and two IDs
  // are taken. A sequence not yet used has no last value, so start minus step stands in: start 1
  // with step 1 counts from 0. A falling sequence is asked for the full count, and its values are
  // checked below.
  HRESULT hr = Connection().Execute(
      u"WITH kes_sequence AS MATERIALIZED (SELECT q.seqrelid AS id, q.seqincrement AS step, "
      u"least(q.seqmax, 2147483647) AS top, coalesce(pg_sequence_last_value(q.seqrelid), q.seqstart - "
      u"q.seqincrement) AS last FROM pg_sequence q WHERE q.seqrelid = pg_get_serial_sequence($1, $2)::regclass) "
      u"SELECT nextval(id) FROM kes_sequence, generate_series(1, CASE WHEN step <= 0 THEN $3::bigint "
      u"WHEN last >= top THEN 0 ELSE least($3::bigint, (top - last) / step) END)",
      arguments, failingInterface, &taken, true);
  // No rows for a nonzero count means that the sequence has nothing left below the limit. A count
  // of 0 also gives no rows and is no failure.
  if (SUCCEEDED(hr) && count > 0 && taken.Rows() == 0)
    hr = ReportFailure(kUnderlyingDatabaseError, failingInterface, u"object IDs beyond 2147483647");
  for (int row = 0; SUCCEEDED(hr) && row < taken.Rows(); ++row) {
    const int64_t id = taken.Integer(row, 0);
    if (id < 1 || id > INT32_MAX)
      hr = ReportFailure(kUnderlyingDatabaseError, failingInterface, u"object IDs run from 1 to 2147483647");
  }
  // Appending waits until the loop above has checked every ID, so a bad one late in the result
  // leaves the caller's list unchanged.
  for (int row = 0; SUCCEEDED(hr) && row < taken.Rows(); ++row) ids->push_back(LONG(taken.Integer(row, 0)));
  return hr;
}

HRESULT PgTable::StoredExtent(WKSEnvelope* extent) {
  return StoredExtentOf(Connection(), *definition_, IID_IRowTable, extent);
}

HRESULT PgTable::StoredExtentOf(PgConnection& connection, const TableDefinition& definition,
                                const IID& failingInterface, WKSEnvelope* extent) {
  *extent = WKSEnvelope{};
  // A zeroed envelope is the point 0,0, which the unions below would take into the extent; it has
  // to be marked empty first.
  extent->SetEmpty();
  if (definition.spatialIndex.empty()) return S_OK;
  // A box's corner 0 is its upper right, corner 1 its lower left. The boxes serve where they lie
  // within ±kPgBoxHuge (rounded outward, PgIndexBox), their bounds in a row of their own; the shapes
  // whose box was rounded onto its end, maybe inward, are read themselves, one a row.
  const std::u16string box = QuotePgName(definition.spatialIndex);
  // In each corner, subscript 0 is x and 1 is y. The comparisons are strict, so a box with a side
  // exactly on the limit counts as outside. For a NULL box the condition is NULL, and so is its
  // negation, so a row without an envelope falls out of both halves of the query.
  const std::u16string within = u"(" + box + u"[1])[0] > -$1::float8 AND (" + box + u"[1])[1] > -$1::float8 AND (" +
                                box + u"[0])[0] < $1::float8 AND (" + box + u"[0])[1] < $1::float8";
  const std::u16string table = PgSqlTableName(connection, definition.name);
  const PgValue limit[] = {PgValue::Double(kPgBoxHuge)};
  PgResult rows;
  // The first half is an aggregate without grouping and gives one row even for an empty table, its
  // columns then NULL. The typed NULLs and the column order line both halves up: minimum x,
  // minimum y, maximum x, maximum y, shape.
  const HRESULT hr = connection.Execute(
      u"SELECT min((" + box + u"[1])[0]), min((" + box + u"[1])[1]), max((" + box + u"[0])[0]), max((" + box +
          u"[0])[1]), NULL::bytea FROM " + table + u" WHERE " + within +
          u" UNION ALL SELECT NULL, NULL, NULL, NULL, " +
          QuotePgName(definition.fields[size_t(definition.shapeField)].name) + u" FROM " + table + u" WHERE NOT (" +
          within + u")",
      limit, failingInterface, &rows);
  if (FAILED(hr)) return hr;
  std::vector<uint8_t> scratch;
  for (int row = 0; row < rows.Rows(); ++row) {
    WKSEnvelope bounds{};
    // A row with its first column set holds the combined bounds, and one with its fifth set holds
    // a single shape. The aggregate row of a table with no box within the limit has neither and is
    // passed over.
    if (!rows.IsNull(row, 0)) {
      extent->Union({rows.Double(row, 0), rows.Double(row, 1), rows.Double(row, 2), rows.Double(row, 3)});
    } else if (!rows.IsNull(row, 4)) {
      const std::span<const uint8_t> shape = rows.Bytes(row, 4, &scratch);
      // A shape for which no envelope can be had adds nothing to the extent and does not fail the
      // call.
      if (ShapeBlobEnvelope(shape.data(), shape.size(), &bounds)) extent->Union(bounds);
    }
  }
  return S_OK;
}
