/*
 * Turns the texts of a query definition into one SELECT and reads it through a server cursor.
 * Compile resolves the tables, then the sub-fields against those tables' fields, then translates
 * the where clauses, and leaves the row statement, its counting form, the bound values and the
 * column definitions in a CompiledQuery. OpenRows and CountRows run what Compile left there, so it
 * must succeed first. Column 0 of the SELECT is set apart for an object ID, which puts field i in
 * column i + 1 throughout.
 */
#include "postgres/pg_query_definition.h"

#include <utility>

#include "common/row_filter_fields.h"
#include "common/row_layout.h"
#include "common/spatial_test.h"
#include "common/sql_tokenizer.h"
#include "common/trimmed.h"
#include "postgres/pg_column_types.h"
#include "postgres/pg_column_value.h"
#include "postgres/pg_cursor.h"
#include "postgres/pg_qualified_name.h"
#include "postgres/pg_row_search.h"
#include "postgres/pg_server_cursor.h"
#include "postgres/pg_sql_translator.h"
#include "postgres/pg_table_catalog.h"
#include "postgres/pg_workspace.h"
#include "system/text.h"

namespace {

bool IsName(const SqlToken& token) {
  return token.type == SqlTokenType::Word || token.type == SqlTokenType::QuotedIdentifier;
}

// A quoted identifier loses its quotes here, so that it compares with field and table names just
// as a bare word does.
std::u16string NameOf(std::u16string_view text, const SqlToken& token) {
  return token.type == SqlTokenType::QuotedIdentifier ? UnquotedToken(text, token)
                                                      : std::u16string(text.substr(token.start, token.length));
}

// The position of the field `name` in `table` (ignoring case); -1 for none.
LONG ColumnNamed(const TableDefinition& table, std::u16string_view name) {
  for (size_t i = 0; i < table.fields.size(); ++i)
    if (CompareNoCase(table.fields[i].name, name) == 0) return LONG(i);
  return -1;
}

}  // namespace

HRESULT PgQueryDefinition::FromList(const IID& failingInterface, std::u16string* from,
                                    std::vector<Source>* sources) const {
  std::vector<QueryTableItem> items;
  HRESULT hr = QueryTableItems(texts_.tables, &items);
  PgConnection& connection = Workspace()->Connection();
  // The loop ends at the first failure and may leave `from` and `sources` partly filled;
  // ReadSources then returns before copying them into `kept`.
  for (size_t i = 0; SUCCEEDED(hr) && i < items.size(); ++i) {
    const QueryTableItem& item = items[i];
    Source source;
    if (FAILED(hr = Workspace()->ReadTableDefinition(item.name, failingInterface, &source.table))) break;
    const std::u16string tableSql = PgSqlTableName(connection, item.name);
    *from += (i ? u", " : u"") + tableSql;
    // Once a table has an alias, PostgreSQL accepts its columns under that alias only, so the
    // alias becomes the qualifier. For "A T1" the FROM list names A and adds AS with T1, and field
    // X is then selected through T1.
    if (item.alias.empty()) {
      source.given = item.name;
      source.qualifier = tableSql;
    } else {
      source.given = item.alias;
      source.qualifier = QuotePgName(item.alias);
      *from += u" AS " + source.qualifier;
    }
    sources->push_back(std::move(source));
  }
  return hr;
}

HRESULT PgQueryDefinition::ReadSources(Sources* kept, const IID& failingInterface, Sources* read,
                                       const Sources** sources) const {
  // Taken before the tables are read: if the epoch moves during the reading, the kept copy carries
  // the older number and the next call reads again.
  const uint64_t epoch = Workspace()->TableDefinitionsEpoch();
  if (kept && epoch != 0 && kept->epoch == epoch) return *sources = kept, S_OK;
  const HRESULT hr = FromList(failingInterface, &read->from, &read->tables);
  if (FAILED(hr)) return hr;
  read->epoch = epoch;
  // Replaced only after a complete read, so a failure leaves the earlier copy whole. An epoch of 0
  // is not kept, as it could not be told from an empty copy.
  if (kept && epoch != 0) *kept = *read;
  *sources = read;
  return S_OK;
}

HRESULT PgQueryDefinition::SelectItem(const std::vector<Source>& sources, std::u16string_view text,
                                      const std::vector<SqlToken>& item, const IID& failingInterface,
                                      std::u16string* select, StoredField* field, Origin* origin) const {
  const std::u16string given = SqlSpan(text, item.front(), item.back());
  *origin = {};
  // A column: "X" or "qualifier.X", the qualifier an alias or the table's name as given.
  const bool qualified = item.size() == 3 && IsName(item[0]) && text.substr(item[1].start, item[1].length) == u"." &&
                         IsName(item[2]);
  // An item such as COUNT(*) has no field to take a type from, so it is typed as dynamic and
  // translated as a whole. Its origin stays at -1, which bars it from serving as the indexed shape
  // column in Compile.
  if (!qualified && !(item.size() == 1 && IsName(item[0]))) {
    field->type = kFieldTypeDynamic;
    return TranslatePgExpression(given, failingInterface, select);
  }
  const std::u16string qualifier = qualified ? NameOf(text, item[0]) : std::u16string();
  const std::u16string column = NameOf(text, item.back());
  const Source* found = nullptr;
  LONG position = -1;
  // The scan goes on after a match to detect a second one: with X in both tables of "A, B", a bare
  // "X" is refused while "A.X" finds one field.
  for (const Source& source : sources) {
    // The table's own name is accepted beside its alias. Over "A T1, A T2", "T1.X" is therefore
    // one field, but "A.X" fits both sources and is reported as ambiguous.
    if (qualified && CompareNoCase(source.given, qualifier) != 0 && CompareNoCase(source.table->name, qualifier) != 0)
      continue;
    const LONG at = ColumnNamed(*source.table, column);
    if (at < 0) continue;
    if (found) return ReportFailure(kInvalidSql, failingInterface, u"the field is ambiguous: " + given);
    found = &source;
    position = at;
  }
  if (!found) return ReportFailure(kInvalidSql, failingInterface, u"no such field: " + given);
  *origin = {int(found - sources.data()), position};
  *field = found->table->fields[size_t(position)];
  *select = PgColumnRead(*field, found->qualifier + u"." + QuotePgName(field->name));
  return S_OK;
}

HRESULT PgQueryDefinition::SelectList(const std::vector<Source>& sources, const IID& failingInterface,
                                      std::vector<std::u16string>* items, std::vector<StoredField>* fields,
                                      std::vector<Origin>* origins) const {
  const std::u16string text = Trimmed(texts_.subFields);
  // An empty sub-field text means the same as "*".
  if (text.empty() || text == u"*") {
    for (size_t i = 0; i < sources.size(); ++i)
      for (size_t f = 0; f < sources[i].table->fields.size(); ++f) {
        const StoredField& field = sources[i].table->fields[f];
        items->push_back(PgColumnRead(field, sources[i].qualifier + u"." + QuotePgName(field.name)));
        fields->push_back(field);
        origins->push_back({int(i), LONG(f)});
      }
    return S_OK;
  }
  std::vector<std::vector<SqlToken>> tokens;
  if (!SqlListItems(text, &tokens))
    return ReportFailure(kInvalidSql, failingInterface, u"a quote is not closed: " + text);
  for (const std::vector<SqlToken>& item : tokens) {
    // Must come before SelectItem, which takes the item's first and last token: "X,,Y" yields an
    // item with neither.
    if (item.empty()) return ReportFailure(kInvalidSql, failingInterface, u"an empty sub-field: " + text);
    std::u16string column;
    StoredField field;
    Origin origin;
    const HRESULT hr = SelectItem(sources, text, item, failingInterface, &column, &field, &origin);
    if (FAILED(hr)) return hr;
    // Set after SelectItem, which overwrites the whole field with the table's definition. "T1.X"
    // thus keeps the type of X but is named "T1.X".
    field.name = SqlSpan(text, item.front(), item.back());
    items->push_back(std::move(column));
    fields->push_back(std::move(field));
    origins->push_back(origin);
  }
  return S_OK;
}

HRESULT PgQueryDefinition::Compile(std::u16string_view condition, std::u16string_view restriction, LONG idColumn,
                                   const IID& failingInterface, CompiledQuery* query) const {
  if (Trimmed(texts_.tables).empty()) return ReportFailure(E_FAIL, failingInterface, u"the query names no table");
  Sources read;
  const Sources* tables = &read;
  std::vector<std::u16string> items;
  std::vector<Origin> origins;
  auto columns = std::make_shared<TableDefinition>();
  PgTranslatedClause where, extra, restricted;
  PgTextColumns text;
  HRESULT hr = RefuseTrailingText(failingInterface);
  if (SUCCEEDED(hr)) hr = ReadSources(query->kept, failingInterface, &read, &tables);
  // Valid after a failure too: `tables` then still points at `read`, whatever it holds, and hr
  // carries the failure past the steps below.
  const std::vector<Source>& sources = tables->tables;
  if (SUCCEEDED(hr)) hr = SelectList(sources, failingInterface, &items, &columns->fields, &origins);
  // The text columns of all tables are gathered before the translations, since each of the three
  // clauses may name a column of any table.
  for (const Source& source : sources) PgRowSearch::AddTextColumns(*source.table, &text);
  if (SUCCEEDED(hr)) hr = TranslatePgWhereClause(texts_.whereClause, text, failingInterface, &where);
  if (SUCCEEDED(hr)) hr = TranslatePgWhereClause(condition, text, failingInterface, &extra);
  if (SUCCEEDED(hr)) hr = TranslatePgWhereClause(restriction, text, failingInterface, &restricted);
  if (FAILED(hr)) return hr;
  query->tableCount = int(sources.size());
  // Column 0 repeats the chosen item, which also stays in its own place. With items a and b, an
  // idColumn of 1 gives "SELECT b, a, b" and -1 gives "SELECT 0, a, b".
  std::u16string rows = u"SELECT " + (idColumn >= 0 && size_t(idColumn) < items.size() ? items[size_t(idColumn)] : u"0");
  for (const std::u16string& item : items) rows += u", " + item;
  rows += u" FROM " + tables->from;
  size_t conditions = 0;
  // Each clause has its own parentheses, as AND binds tighter than OR: without them "a OR b"
  // joined with "c" would read as a OR (b AND c). The counter gives WHERE to the first clause
  // present and AND to the later ones.
  for (const PgTranslatedClause* clause : {&where, &extra, &restricted})
    if (!clause->condition.empty()) rows += (conditions++ ? u" AND (" : u" WHERE (") + clause->condition + u")";
  // A search geometry on a table's shape field: that table's envelope column's index chooses the
  // candidates.
  const SpatialTest* search = query->search;
  // The cast to size_t turns a negative field position into a huge number, so this one comparison
  // refuses both ends of the range.
  if (search && search->IsActive() && !search->IsEmpty() && size_t(search->Field()) < origins.size()) {
    const Origin origin = origins[size_t(search->Field())];
    const TableDefinition* read = origin.source >= 0 ? sources[size_t(origin.source)].table.get() : nullptr;
    // The box column belongs to the table's own shape field, so the condition is added only when
    // the searched column reads that field and the table has a spatial index.
    if (read && !read->spatialIndex.empty() && origin.field == read->shapeField) {
      rows += (conditions++ ? u" AND " : u" WHERE ") + sources[size_t(origin.source)].qualifier + u"." +
              QuotePgName(kPgShapeBoxColumn) + u" && " + PgParameter(1) + u"::box";
      // The envelope is the statement's only bound value, matching parameter 1 above. The &&
      // operator compares boxes only, so a row it lets through may still need the row test in
      // OpenRows.
      query->values = {PgValue::Utf8(PgBoxText(search->Envelope()))};
      query->indexed = true;
    }
  }
  // Built before any ORDER BY is added, as sorting would cost time without changing the count. It
  // wraps the same text and so needs the same bound values.
  query->count = u"SELECT count(*) FROM (" + rows + u") AS kes_rows";
  // The ORDER BY of `condition` wins over the query's own; that of `restriction` is not looked at.
  const std::u16string& orderBy = extra.orderBy.empty() ? where.orderBy : extra.orderBy;
  query->select = orderBy.empty() ? rows : rows + u" ORDER BY " + orderBy;
  query->objectIdColumn = -1;
  // The first geometry column in select order becomes the shape field and the first object-ID
  // column the candidate for the ID, whichever table they come from.
  for (size_t i = 0; i < columns->fields.size(); ++i) {
    const LONG type = columns->fields[i].type;
    if (type == kFieldTypeOID && query->objectIdColumn < 0) query->objectIdColumn = LONG(i);
    if (type == kFieldTypeGeometry && columns->shapeField < 0) columns->shapeField = LONG(i);
  }
  // A field list holds one object-ID field: over a join the first table's keeps the type.
  if (query->oneObjectIdField && query->tableCount != 1) query->objectIdColumn = -1;
  KeepOneObjectIdColumn(query->objectIdColumn, columns.get());
  hr = BuildFieldList(columns->fields, &columns->fieldList);
  if (FAILED(hr)) return ReportFailure(hr, failingInterface, u"the query's fields cannot be made");
  // Handed over last, so a failed compile leaves query->columns as it was, though the statement
  // texts may already be written.
  query->columns = std::move(columns);
  return S_OK;
}

// `columns` need not be the compiled definition, but its fields must stand in the same order as
// the select list, because values are found by position alone.
HRESULT PgQueryDefinition::OpenRows(const CompiledQuery& query, std::shared_ptr<const TableDefinition> columns,
                                    IRowFilter* filter, const IID& failingInterface, IRowCursor** cursor,
                                    bool recycling) const {
  std::shared_ptr<const RowLayout> layout;
  HRESULT hr = RowLayout::Make(columns, {}, &layout);
  if (FAILED(hr)) return ReportFailure(hr, failingInterface, u"the query's fields cannot be made");
  PgCursor::Source rows{std::make_unique<PgServerCursor>(), nullptr, -1, FilterShapeOutput(filter, *columns)};
  const SpatialTest* search = query.search;
  if (search && search->NeedsRowTest(query.indexed)) {
    // The cursor gets its own copy of the test, since query.search is a plain pointer to the
    // caller's object, which the cursor may outlive.
    rows.test = std::make_shared<const SpatialTest>(*search);
    rows.testColumn = int(search->Field()) + 1;
  }
  // Column 0 stands for the object ID; each field is read from the column after it.
  std::vector<int> columnOf(columns->fields.size());
  for (size_t i = 0; i < columnOf.size(); ++i) columnOf[i] = int(i) + 1;
  if (FAILED(hr = rows.cursor->Open(Workspace()->Connection(), query.select, query.values, failingInterface)))
    return hr;
  return PgCursor::OpenReader(PgCursor::Kind::Search, nullptr, std::move(rows), std::move(columnOf),
                              std::move(layout), failingInterface, cursor, recycling,
                              static_cast<IWorkspace*>(Workspace()));
}

HRESULT PgQueryDefinition::CountRows(const CompiledQuery& query, const IID& failingInterface, LONG* count) const {
  *count = 0;
  // The statement takes the same values as the SELECT, because the envelope parameter is part of
  // the text it wraps. Its answer is a single row with a single column.
  const PgStatement counting[] = {{query.count, query.values}};
  std::vector<PgResult> counted;
  const HRESULT hr = PgRowSearch::RunBounded(Workspace()->Connection(), false, failingInterface, counting, &counted);
  if (SUCCEEDED(hr)) *count = LONG(counted[0].Integer(0, 0));
  return hr;
}

HRESULT PgQueryDefinition::EvaluateRecycling(VARIANT_BOOL recycling, IRowCursor** cursor) {
  if (!cursor) return E_POINTER;
  *cursor = nullptr;
  // Compiling builds strings and vectors that can throw std::bad_alloc, which must not leave a COM
  // method as an exception.
  return GuardOutOfMemory(IID_IQueryDefinition, [&]() -> HRESULT {
    CompiledQuery query;
    // With no extra clauses, no ID column and no search set, column 0 is the constant 0 and the
    // cursor hands out every row of the query.
    const HRESULT hr = Compile({}, {}, -1, IID_IQueryDefinition, &query);
    if (FAILED(hr)) return hr;
    std::shared_ptr<const TableDefinition> columns = query.columns;
    return OpenRows(query, std::move(columns), nullptr, IID_IQueryDefinition, cursor, recycling != VARIANT_FALSE);
  });
}
