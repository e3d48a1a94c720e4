/*
 * Turns a table list, sub-fields and where clauses into one SQLite SELECT and opens or counts its
 * rows. Compile does the main work: FromList resolves the tables and collects the padded columns
 * that the later translations need, the prepared statement then tells which stored field each
 * result column reads, and IndexCondition may supply an R*Tree condition, for which the statement
 * is prepared a second time. The outcome travels in a CompiledQuery, which OpenRows consumes and
 * CountRows only reads. An empty `names` list stands for "*" throughout.
 */
#include "sqlite/sqlite_query_definition.h"

#include <map>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "com/interface_ptr.h"
#include "com/out_of_memory_guard.h"
#include "wendle/bstring.h"
#include "wendle/hand_out.h"
#include "sqlite/row_search.h"
#include "common/sql_quoting.h"
#include "common/query_definition_texts.h"
#include "common/sql_tokenizer.h"
#include "sqlite/sql_translator.h"
#include "sqlite/sqlite_cursor.h"
#include "sqlite/sqlite_workspace.h"
#include "sqlite/table_catalog.h"
#include "common/trimmed.h"
#include "system/text.h"

// Builds the FROM text and `sources` in the order the tables are written, which SourceOfColumn
// relies on to tell the blocks of a "*" apart. Quotes aside, "A T1, B" gives the text A AS T1, B
// with the qualifiers T1 and B. A failure at a later table leaves the outputs partly filled, so
// they count only on S_OK.
HRESULT SqliteQueryDefinition::FromList(std::u16string* from, PaddedColumns* padded,
                                        std::vector<Source>* sources) const {
  std::vector<QueryTableItem> items;
  HRESULT hr = QueryTableItems(texts_.tables, &items);
  if (FAILED(hr)) return hr;
  for (const QueryTableItem& item : items) {
    Source source;
    hr = TableCatalog::ResolveTableName(Workspace()->Database(), item.name, IID_IQueryDefinition, &source.name);
    if (SUCCEEDED(hr))
      hr = TableCatalog::StoredTable(Workspace()->Database(), source.name, IID_IQueryDefinition, &source.table);
    if (FAILED(hr)) return hr;
    TableCatalog::AddPaddedColumns(*source.table, padded);
    if (!from->empty()) *from += u", ";
    *from += QuoteIdentifier(source.name);
    source.qualifier = QuoteIdentifier(item.alias.empty() ? source.name : item.alias);
    source.alias = item.alias;
    if (!item.alias.empty()) *from += u" AS " + source.qualifier;
    sources->push_back(std::move(source));
  }
  return S_OK;
}

const SqliteQueryDefinition::Source* SqliteQueryDefinition::SourceOfColumn(sqlite3_stmt* statement, int column,
                                                                          std::u16string_view table,
                                                                          const std::vector<Source>& sources,
                                                                          const std::vector<std::u16string>& names) {
  std::vector<const Source*> named;  // the sources of the table, in FROM order
  for (const Source& source : sources)
    if (CompareNoCase(source.name, table) == 0) named.push_back(&source);
  // Without a self-join the table name alone decides, and the sub-field texts need not be looked
  // at. Everything below deals with a table that stands in the FROM list at least twice.
  if (named.size() <= 1) return named.empty() ? nullptr : named.front();
  const int count = sqlite3_column_count(statement);
  if (!names.empty()) {  // "Q.X": the source Q names (its alias, else its table)
    // names[column] is the text of this column only when each sub-field made exactly one column.
    // "T1.*, T2.X" has two texts but more columns as soon as T1 has several, so the positions no
    // longer match.
    if (names.size() != size_t(count)) return nullptr;  // a "Q.*" among them
    const std::vector<std::u16string> parts = NameParts(Trimmed(names[size_t(column)]));
    // Only a plain two-part name such as "T2.Shape" tells the source; an unqualified name does not
    // say which of the two is meant, and null makes the query run without the index.
    if (parts.size() != 2) return nullptr;
    for (const Source* source : named)
      if (CompareNoCase(source->alias.empty() ? source->name : source->alias, parts[0]) == 0) return source;
    return nullptr;
  }
  // "*": each source's columns in turn, so the table's columns stand in one block per source.
  int before = 0, all = 0;
  // Counts the result columns that read this table, in total and ahead of `column`; columns of
  // other tables are passed over. `all` is at least 1, since the column asked about reads the
  // table itself.
  for (int i = 0; i < count; ++i) {
    const auto* read = static_cast<const char16_t*>(sqlite3_column_table_name16(statement, i));
    if (!read || CompareNoCase(read, table) != 0) continue;
    if (i < column) ++before;
    ++all;
  }
  if (all % int(named.size()) != 0) return nullptr;
  // With A of three columns in "A T1, B, A T2", `all` is 6 and a block is 6 / 2 = 3. The second
  // column of T2 has three of T1 and one of T2 before it, so 4 / 3 = 1 picks T2. The check above
  // makes the block size at least 1, and `before` is less than `all`, so the index stays in range.
  return named[size_t(before / (all / int(named.size())))];
}

std::u16string SqliteQueryDefinition::IndexCondition(sqlite3_stmt* statement, int column,
                                                     const std::vector<Source>& sources,
                                                     const std::vector<std::u16string>& names) {
  const auto* table = static_cast<const char16_t*>(sqlite3_column_table_name16(statement, column));
  const auto* origin = static_cast<const char16_t*>(sqlite3_column_origin_name16(statement, column));
  // SQLite gives no table or origin name for a column that is an expression, so a computed shape
  // gets no index condition.
  if (!table || !origin) return {};
  const Source* found = SourceOfColumn(statement, column, table, sources, names);
  if (!found) return {};
  const TableDefinition& read = *found->table;
  if (read.spatialIndex.empty() || read.shapeField < 0 || !read.catalogued ||
      CompareNoCase(read.fields[size_t(read.shapeField)].name, origin) != 0)
    return {};
  // The qualifier, not the table name, goes before rowid, so that in a self-join the envelope
  // limits only the rows of the source whose shape is read. The parameters are numbered from 1,
  // where Compile and CountRows bind the envelope.
  return RowSearch::EnvelopeCondition(found->qualifier + u".rowid", read.spatialIndex, 1);
}

HRESULT SqliteQueryDefinition::SelectList(const PaddedColumns& padded, std::u16string* select,
                                          std::vector<std::u16string>* names) const {
  const std::u16string text = Trimmed(texts_.subFields);
  // `names` stays empty here; Compile then takes the column names from SQLite, and SourceOfColumn
  // goes by blocks.
  if (text.empty() || text == u"*") return *select = u"*", S_OK;
  std::vector<std::vector<SqlToken>> items;
  if (!SqlListItems(text, &items))
    return ReportFailure(kInvalidSql, IID_IQueryDefinition, u"a quote is not closed: " + text);
  for (const std::vector<SqlToken>& item : items) {
    if (item.empty()) return ReportFailure(kInvalidSql, IID_IQueryDefinition, u"an empty sub-field: " + text);
    // The text is kept as the caller wrote it for the field's name, while the translated form goes
    // into the statement. "X, COUNT(*)" gives the names "X" and "COUNT(*)".
    const std::u16string given = SqlSpan(text, item.front(), item.back());
    std::u16string expression;
    const HRESULT hr = TranslateExpression(given, padded, IID_IQueryDefinition, &expression);
    if (FAILED(hr)) return hr;
    *select += (select->empty() ? u"" : u", ") + expression;
    names->push_back(given);
  }
  return S_OK;
}

HRESULT SqliteQueryDefinition::EvaluateRecycling(VARIANT_BOOL recycling, IRowCursor** cursor) {
  if (!cursor) return E_POINTER;
  *cursor = nullptr;
  return GuardOutOfMemory(IID_IQueryDefinition, [&]() -> HRESULT {
    CompiledQuery query;
    const HRESULT hr = Compile({}, {}, IID_IQueryDefinition, &query);
    if (FAILED(hr)) return hr;
    // A copy of the pointer is taken first because the next call moves `query` away, and reading
    // query.columns among the same arguments would depend on the order in which they are
    // evaluated.
    std::shared_ptr<const TableDefinition> columns = query.columns;
    return OpenRows(std::move(query), std::move(columns), nullptr, recycling == VARIANT_TRUE, IID_IQueryDefinition,
                    cursor);
  });
}

HRESULT SqliteQueryDefinition::Compile(std::u16string_view condition, std::u16string_view restriction,
                                       const IID& failingInterface, CompiledQuery* query) const {
  if (Trimmed(texts_.tables).empty()) return ReportFailure(E_FAIL, failingInterface, u"the query names no table");
  HRESULT hr = RefuseTrailingText(failingInterface);
  if (FAILED(hr)) return hr;
  SqliteDatabase& database = Workspace()->Database();
  std::u16string from, select;
  std::vector<std::u16string> names;
  std::vector<Source> sources;
  TranslatedClause where, extra, restricted;
  PaddedColumns padded;
  // FromList has to come first, as it fills `padded` for the translations after it. Each step runs
  // only if the one before succeeded, so `hr` holds the first failure.
  hr = FromList(&from, &padded, &sources);
  if (SUCCEEDED(hr)) hr = SelectList(padded, &select, &names);
  if (SUCCEEDED(hr)) hr = TranslateWhereClause(texts_.whereClause, padded, failingInterface, &where);
  if (SUCCEEDED(hr)) hr = TranslateWhereClause(condition, padded, failingInterface, &extra);
  if (SUCCEEDED(hr)) hr = TranslateWhereClause(restriction, padded, failingInterface, &restricted);
  if (FAILED(hr)) return hr;
  query->tableCount = int(sources.size());
  std::vector<std::u16string> conditions;
  for (const TranslatedClause* clause : {&where, &extra, &restricted})
    if (!clause->condition.empty()) conditions.push_back(clause->condition);
  // The order of `restricted` is not considered at all, and that of `condition` wins over the
  // query's own.
  const std::u16string& orderBy = extra.orderBy.empty() ? where.orderBy : extra.orderBy;
  // The statement's text with `conditions` ANDed, its ORDER BY, and the count of its rows.
  const auto compose = [&] {
    // Each condition gets its own parentheses so that an OR inside it stays together: "a = 1 OR b
    // = 2" with "c = 3" becomes WHERE (a = 1 OR b = 2) AND (c = 3). The lambda also rewrites
    // countSql, which keeps the count in step with the rows when a condition is added later.
    std::u16string rows = u"SELECT " + select + u" FROM " + from;
    for (size_t i = 0; i < conditions.size(); ++i) rows += (i ? u" AND (" : u" WHERE (") + conditions[i] + u")";
    query->countSql = u"SELECT count(*) FROM (" + rows + u")";
    return orderBy.empty() ? rows : rows + u" ORDER BY " + orderBy;
  };
  hr = database.PrepareQuery(compose(), &query->statement, failingInterface);
  if (FAILED(hr)) return hr;
  // The columns' fields: a stored field keeps its table's definition, an expression reads by value.
  sqlite3_stmt* statement = query->statement.Handle();
  auto result = std::make_shared<TableDefinition>();
  std::map<std::u16string, std::shared_ptr<const TableDefinition>> stored;
  const int count = sqlite3_column_count(statement);
  for (int i = 0; i < count; ++i) {
    StoredField field;
    field.type = kFieldTypeDynamic;
    const auto* table = static_cast<const char16_t*>(sqlite3_column_table_name16(statement, i));
    const auto* origin = static_cast<const char16_t*>(sqlite3_column_origin_name16(statement, i));
    if (table && origin && TableCatalog::TableExists(database, table, failingInterface) == S_OK) {
      // `source` refers to the map's entry, so a table's definition is loaded for its first column
      // and reused for its others.
      std::shared_ptr<const TableDefinition>& source = stored[table];
      if (!source && FAILED(hr = TableCatalog::StoredTable(database, table, failingInterface, &source))) return hr;
      for (const StoredField& column : source->fields)
        if (CompareNoCase(column.name, origin) == 0) field = column;
      // Only the first result column that reads a table's object-ID field is remembered; later
      // ones leave objectIdColumn as it is.
      if (query->objectIdColumn < 0 && source->oidField >= 0 &&
          CompareNoCase(source->fields[size_t(source->oidField)].name, origin) == 0)
        query->objectIdColumn = i;
    }
    const auto* name = static_cast<const char16_t*>(sqlite3_column_name16(statement, i));
    // The given texts serve as names only when they match the columns one to one; after a "Q.*"
    // that expands to several columns, all names come from SQLite.
    field.name = size_t(count) == names.size() ? names[size_t(i)] : std::u16string(name ? name : u"");
    if (field.type == kFieldTypeGeometry && result->shapeField < 0) result->shapeField = i;
    result->fields.push_back(std::move(field));
  }
  // A search geometry on a table's shape field: that table's R*Tree chooses the candidates.
  const SpatialTest* search = query->search;
  if (search && search->IsActive() && !search->IsEmpty() && search->Field() < count) {
    std::u16string index = IndexCondition(statement, int(search->Field()), sources, names);
    if (!index.empty()) {
      conditions.insert(conditions.begin(), std::move(index));  // its parameters come first
      // Preparing again replaces the statement, so the raw `statement` handle must not be used
      // from here on. The fields gathered above still fit, because the select list and the tables
      // are unchanged.
      if (FAILED(hr = database.PrepareQuery(compose(), &query->statement, failingInterface))) return hr;
      if (const int rc = RowSearch::BindEnvelope(query->statement, 1, search->Envelope()); rc != SQLITE_OK)
        return database.Fail(rc, failingInterface);
      query->indexed = true;
    }
  }
  // A field list holds one object-ID field: over a join the first table's keeps the type.
  if (query->oneObjectIdField && query->tableCount != 1) query->objectIdColumn = -1;
  // A query over one table without oneObjectIdField skips this, and its columns keep the types
  // their table gives them.
  if (query->oneObjectIdField || query->tableCount > 1) KeepOneObjectIdColumn(query->objectIdColumn, result.get());
  hr = BuildFieldList(result->fields, &result->fieldList);
  if (FAILED(hr)) return ReportFailure(hr, failingInterface, u"the query's fields cannot be made");
  query->columns = std::move(result);
  return S_OK;
}

// `query` is taken by value because its statement moves into the row search, so a CompiledQuery
// can be opened once. The layout is made while `columns` is still here, before Adopt takes it.
HRESULT SqliteQueryDefinition::OpenRows(CompiledQuery query, std::shared_ptr<const TableDefinition> columns,
                                        IRowFilter* filter, bool recycling, const IID& failingInterface,
                                        IRowCursor** cursor) const {
  std::shared_ptr<const RowLayout> layout;
  HRESULT hr = RowLayout::Make(columns, {}, &layout);
  if (FAILED(hr)) return ReportFailure(hr, failingInterface, u"the query's fields cannot be made");
  auto rows = std::make_unique<RowSearch>();
  rows->Adopt(Workspace()->Database(), std::move(columns), std::move(query.statement));
  rows->AdoptSpatialTest(filter, query.search, query.indexed);
  // Starting the search before the cursor is made lets a failure to start come back from this
  // call, with no cursor handed out.
  if (FAILED(hr = rows->Start(failingInterface))) return hr;
  return SqliteCursor::OpenReader(SqliteCursor::Kind::Query, nullptr, std::move(rows), std::move(layout), recycling,
                                  failingInterface, cursor, static_cast<IWorkspace*>(Workspace()));
}

HRESULT SqliteQueryDefinition::CountRows(const CompiledQuery& query, const IID& failingInterface, LONG* count) const {
  *count = 0;
  SqliteDatabase& database = Workspace()->Database();
  SqlStatement counter;
  HRESULT hr = database.PrepareQuery(query.countSql, &counter, failingInterface);
  if (FAILED(hr)) return hr;
  // Bound values belong to one statement, so the envelope bound in Compile does not reach this new
  // one and is bound again at the same parameters.
  if (query.indexed)
    if (const int rc = RowSearch::BindEnvelope(counter, 1, query.search->Envelope()); rc != SQLITE_OK)
      return database.Fail(rc, failingInterface);
  const int rc = database.StepQuery(counter);
  // A count(*) query yields one row even when nothing matches, with 0 in it, so any other result
  // is an error.
  if (rc != SQLITE_ROW) return database.Fail(rc, failingInterface);
  *count = LONG(sqlite3_column_int64(counter.Handle(), 0));
  return S_OK;
}
