#include "postgres/pg_query_definition.h"

#include <utility>

#include "common/row_layout.h"
#include "common/spatial_test.h"
#include "common/sql_tokenizer.h"
#include "common/trimmed.h"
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

std::u16string NameOf(std::u16string_view text, const SqlToken& token) {
  return token.type == SqlTokenType::QuotedIdentifier ? UnquotedToken(text, token)
                                                      : std::u16string(text.substr(token.start, token.length));
}

// The position of the field `name` in `table` (ignoring case); -1 for none.
LONG FieldNamed(const TableDefinition& table, std::u16string_view name) {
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
  for (size_t i = 0; SUCCEEDED(hr) && i < items.size(); ++i) {
    const QueryTableItem& item = items[i];
    Source source;
    if (FAILED(hr = PgTableCatalog::ReadTable(connection, item.name, failingInterface, &source.table))) break;
    const std::u16string tableSql = PgSqlTableName(connection, item.name);
    *from += (i ? u", " : u"") + tableSql;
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

HRESULT PgQueryDefinition::SelectItem(const std::vector<Source>& sources, std::u16string_view text,
                                      const std::vector<SqlToken>& item, const IID& failingInterface,
                                      std::u16string* select, StoredField* field) const {
  const std::u16string given = SqlSpan(text, item.front(), item.back());
  // A column: "X" or "qualifier.X", the qualifier an alias or the table's name as given.
  const bool qualified = item.size() == 3 && IsName(item[0]) && text.substr(item[1].start, item[1].length) == u"." &&
                         IsName(item[2]);
  if (!qualified && !(item.size() == 1 && IsName(item[0]))) {
    field->type = kFieldTypeDynamic;
    return TranslatePgExpression(given, failingInterface, select);
  }
  const std::u16string qualifier = qualified ? NameOf(text, item[0]) : std::u16string();
  const std::u16string column = NameOf(text, item.back());
  const Source* found = nullptr;
  LONG position = -1;
  for (const Source& source : sources) {
    if (qualified && CompareNoCase(source.given, qualifier) != 0 && CompareNoCase(source.table->name, qualifier) != 0)
      continue;
    const LONG at = FieldNamed(*source.table, column);
    if (at < 0) continue;
    if (found) return ReportFailure(kInvalidSql, failingInterface, u"the field is ambiguous: " + given);
    found = &source;
    position = at;
  }
  if (!found) return ReportFailure(kInvalidSql, failingInterface, u"no such field: " + given);
  *field = found->table->fields[size_t(position)];
  *select = PgColumnRead(*field, found->qualifier + u"." + QuotePgName(field->name));
  return S_OK;
}

HRESULT PgQueryDefinition::SelectList(const std::vector<Source>& sources, const IID& failingInterface,
                                      std::vector<std::u16string>* items, std::vector<StoredField>* fields) const {
  const std::u16string text = Trimmed(texts_.subFields);
  if (text.empty() || text == u"*") {
    for (const Source& source : sources)
      for (const StoredField& field : source.table->fields) {
        items->push_back(PgColumnRead(field, source.qualifier + u"." + QuotePgName(field.name)));
        fields->push_back(field);
      }
    return S_OK;
  }
  std::vector<std::vector<SqlToken>> tokens;
  if (!SqlListItems(text, &tokens))
    return ReportFailure(kInvalidSql, failingInterface, u"a quote is not closed: " + text);
  for (const std::vector<SqlToken>& item : tokens) {
    if (item.empty()) return ReportFailure(kInvalidSql, failingInterface, u"an empty sub-field: " + text);
    std::u16string column;
    StoredField field;
    const HRESULT hr = SelectItem(sources, text, item, failingInterface, &column, &field);
    if (FAILED(hr)) return hr;
    field.name = SqlSpan(text, item.front(), item.back());
    items->push_back(std::move(column));
    fields->push_back(std::move(field));
  }
  return S_OK;
}

HRESULT PgQueryDefinition::Compile(std::u16string_view condition, std::u16string_view restriction, LONG idColumn,
                                   const IID& failingInterface, CompiledQuery* query) const {
  if (Trimmed(texts_.tables).empty()) return ReportFailure(E_FAIL, failingInterface, u"the query names no table");
  std::u16string from;
  std::vector<std::u16string> items;
  std::vector<Source> sources;
  auto columns = std::make_shared<TableDefinition>();
  PgTranslatedClause where, extra, restricted;
  PgTextColumns text;
  HRESULT hr = RefuseTrailingText(failingInterface);
  if (SUCCEEDED(hr)) hr = FromList(failingInterface, &from, &sources);
  if (SUCCEEDED(hr)) hr = SelectList(sources, failingInterface, &items, &columns->fields);
  for (const Source& source : sources) PgRowSearch::AddTextColumns(*source.table, &text);
  if (SUCCEEDED(hr)) hr = TranslatePgWhereClause(texts_.whereClause, text, failingInterface, &where);
  if (SUCCEEDED(hr)) hr = TranslatePgWhereClause(condition, text, failingInterface, &extra);
  if (SUCCEEDED(hr)) hr = TranslatePgWhereClause(restriction, text, failingInterface, &restricted);
  if (FAILED(hr)) return hr;
  query->tableCount = int(sources.size());
  query->select = u"SELECT " + (idColumn >= 0 && size_t(idColumn) < items.size() ? items[size_t(idColumn)] : u"0");
  for (const std::u16string& item : items) query->select += u", " + item;
  query->select += u" FROM " + from;
  size_t conditions = 0;
  for (const PgTranslatedClause* clause : {&where, &extra, &restricted})
    if (!clause->condition.empty())
      query->select += (conditions++ ? u" AND (" : u" WHERE (") + clause->condition + u")";
  const std::u16string& orderBy = extra.orderBy.empty() ? where.orderBy : extra.orderBy;
  if (!orderBy.empty()) query->select += u" ORDER BY " + orderBy;
  query->objectIdColumn = -1;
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
  query->columns = std::move(columns);
  return S_OK;
}

HRESULT PgQueryDefinition::OpenRows(const std::u16string& select, std::shared_ptr<const TableDefinition> columns,
                                    IRowFilter* filter, const IID& failingInterface, IRowCursor** cursor,
                                    bool recycling) const {
  std::shared_ptr<const RowLayout> layout;
  HRESULT hr = RowLayout::Make(columns, {}, &layout);
  if (FAILED(hr)) return ReportFailure(hr, failingInterface, u"the query's fields cannot be made");
  PgCursor::Source rows{std::make_unique<PgServerCursor>(), nullptr, -1, nullptr};
  SpatialTest spatial;
  auto spatialFilter = InterfacePtr<ISpatialRowFilter>::ConstructQuery(filter);
  if (spatialFilter && FAILED(hr = spatial.Prepare(spatialFilter.Get(), *columns, failingInterface))) return hr;
  if (spatial.IsActive()) {
    rows.test = std::make_shared<const SpatialTest>(std::move(spatial));
    rows.testColumn = int(rows.test->Field()) + 1;
  }
  // Column 0 stands for the object ID; each field is read from the column after it.
  std::vector<int> columnOf(columns->fields.size());
  for (size_t i = 0; i < columnOf.size(); ++i) columnOf[i] = int(i) + 1;
  if (FAILED(hr = rows.cursor->Open(Workspace()->Connection(), select, {}, failingInterface))) return hr;
  return PgCursor::OpenReader(PgCursor::Kind::Search, nullptr, std::move(rows), std::move(columnOf),
                              std::move(layout), failingInterface, cursor, recycling,
                              static_cast<IWorkspace*>(Workspace()));
}

HRESULT PgQueryDefinition::EvaluateRecycling(VARIANT_BOOL recycling, IRowCursor** cursor) {
  if (!cursor) return E_POINTER;
  *cursor = nullptr;
  return GuardOutOfMemory(IID_IQueryDefinition, [&]() -> HRESULT {
    CompiledQuery query;
    const HRESULT hr = Compile({}, {}, -1, IID_IQueryDefinition, &query);
    if (FAILED(hr)) return hr;
    return OpenRows(query.select, std::move(query.columns), nullptr, IID_IQueryDefinition, cursor,
                    recycling != VARIANT_FALSE);
  });
}
