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

HRESULT SqliteQueryDefinition::FromList(std::u16string* from, PaddedColumns* padded, int* tableCount) const {
  std::vector<QueryTableItem> items;
  HRESULT hr = QueryTableItems(texts_.tables, &items);
  if (FAILED(hr)) return hr;
  *tableCount = int(items.size());
  for (const QueryTableItem& item : items) {
    std::u16string name;
    std::shared_ptr<const TableDefinition> table;
    hr = TableCatalog::ResolveTableName(Workspace()->Database(), item.name, IID_IQueryDefinition, &name);
    if (SUCCEEDED(hr)) hr = TableCatalog::StoredTable(Workspace()->Database(), name, IID_IQueryDefinition, &table);
    if (FAILED(hr)) return hr;
    TableCatalog::AddPaddedColumns(*table, padded);
    if (!from->empty()) *from += u", ";
    *from += QuoteIdentifier(name);
    if (!item.alias.empty()) *from += u" AS " + QuoteIdentifier(item.alias);
  }
  return S_OK;
}

HRESULT SqliteQueryDefinition::SelectList(const PaddedColumns& padded, std::u16string* select,
                                          std::vector<std::u16string>* names) const {
  const std::u16string text = Trimmed(texts_.subFields);
  if (text.empty() || text == u"*") return *select = u"*", S_OK;
  std::vector<std::vector<SqlToken>> items;
  if (!SqlListItems(text, &items))
    return ReportFailure(kInvalidSql, IID_IQueryDefinition, u"a quote is not closed: " + text);
  for (const std::vector<SqlToken>& item : items) {
    if (item.empty()) return ReportFailure(kInvalidSql, IID_IQueryDefinition, u"an empty sub-field: " + text);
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
    return OpenRows(std::move(query.statement), std::move(query.columns), nullptr, recycling == VARIANT_TRUE,
                    IID_IQueryDefinition, cursor);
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
  TranslatedClause where, extra, restricted;
  PaddedColumns padded;
  hr = FromList(&from, &padded, &query->tableCount);
  if (SUCCEEDED(hr)) hr = SelectList(padded, &select, &names);
  if (SUCCEEDED(hr)) hr = TranslateWhereClause(texts_.whereClause, padded, failingInterface, &where);
  if (SUCCEEDED(hr)) hr = TranslateWhereClause(condition, padded, failingInterface, &extra);
  if (SUCCEEDED(hr)) hr = TranslateWhereClause(restriction, padded, failingInterface, &restricted);
  if (FAILED(hr)) return hr;
  std::u16string sql = u"SELECT " + select + u" FROM " + from;
  size_t conditions = 0;
  for (const TranslatedClause* clause : {&where, &extra, &restricted})
    if (!clause->condition.empty()) sql += (conditions++ ? u" AND (" : u" WHERE (") + clause->condition + u")";
  const std::u16string& orderBy = extra.orderBy.empty() ? where.orderBy : extra.orderBy;
  if (!orderBy.empty()) sql += u" ORDER BY " + orderBy;
  hr = database.PrepareQuery(sql, &query->statement, failingInterface);
  if (FAILED(hr)) return hr;
  // The columns' fields: a stored field keeps its table's definition, an expression reads by value.
  sqlite3_stmt* statement = query->statement.Handle();
  auto result = std::make_shared<TableDefinition>();
  std::map<std::u16string, std::shared_ptr<const TableDefinition>> sources;
  const int count = sqlite3_column_count(statement);
  for (int i = 0; i < count; ++i) {
    StoredField field;
    field.type = kFieldTypeDynamic;
    const auto* table = static_cast<const char16_t*>(sqlite3_column_table_name16(statement, i));
    const auto* origin = static_cast<const char16_t*>(sqlite3_column_origin_name16(statement, i));
    if (table && origin && TableCatalog::TableExists(database, table, failingInterface) == S_OK) {
      std::shared_ptr<const TableDefinition>& source = sources[table];
      if (!source && FAILED(hr = TableCatalog::StoredTable(database, table, failingInterface, &source))) return hr;
      for (const StoredField& stored : source->fields)
        if (CompareNoCase(stored.name, origin) == 0) field = stored;
      if (query->objectIdColumn < 0 && source->oidField >= 0 &&
          CompareNoCase(source->fields[size_t(source->oidField)].name, origin) == 0)
        query->objectIdColumn = i;
    }
    const auto* name = static_cast<const char16_t*>(sqlite3_column_name16(statement, i));
    field.name = size_t(count) == names.size() ? names[size_t(i)] : std::u16string(name ? name : u"");
    if (field.type == kFieldTypeGeometry && result->shapeField < 0) result->shapeField = i;
    result->fields.push_back(std::move(field));
  }
  // A field list holds one object-ID field: over a join the first table's keeps the type.
  if (query->oneObjectIdField && query->tableCount != 1) query->objectIdColumn = -1;
  if (query->oneObjectIdField || query->tableCount > 1) KeepOneObjectIdColumn(query->objectIdColumn, result.get());
  hr = BuildFieldList(result->fields, &result->fieldList);
  if (FAILED(hr)) return ReportFailure(hr, failingInterface, u"the query's fields cannot be made");
  query->columns = std::move(result);
  return S_OK;
}

HRESULT SqliteQueryDefinition::OpenRows(SqlStatement statement, std::shared_ptr<const TableDefinition> columns,
                                        IRowFilter* filter, bool recycling, const IID& failingInterface,
                                        IRowCursor** cursor) const {
  std::shared_ptr<const RowLayout> layout;
  HRESULT hr = RowLayout::Make(columns, {}, &layout);
  if (FAILED(hr)) return ReportFailure(hr, failingInterface, u"the query's fields cannot be made");
  auto rows = std::make_unique<RowSearch>();
  rows->Adopt(Workspace()->Database(), std::move(columns), std::move(statement));
  if (FAILED(hr = rows->AdoptSpatialFilter(filter, failingInterface)) || FAILED(hr = rows->Start(failingInterface)))
    return hr;
  return SqliteCursor::OpenReader(SqliteCursor::Kind::Query, nullptr, std::move(rows), std::move(layout), recycling,
                                  failingInterface, cursor, static_cast<IWorkspace*>(Workspace()));
}
