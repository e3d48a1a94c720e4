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

namespace {

bool IsName(const SqlToken& token) {
  return token.type == SqlTokenType::Word || token.type == SqlTokenType::QuotedIdentifier;
}

}  // namespace

HRESULT SqliteQueryDefinition::Create(SqliteWorkspace* workspace, IQueryDefinition** query) {
  if (!query) return E_POINTER;
  SqliteQueryDefinition* made = NewComObject<SqliteQueryDefinition>(nullptr);
  *query = made;
  if (!made) return ReportFailure(E_OUTOFMEMORY, IID_IWorkspaceTableAccess, {});
  made->workspace_ = workspace;
  made->workspaceReference_.QueryFrom(workspace);
  return S_OK;
}

HRESULT SqliteQueryDefinition::Tables(BSTR* tables) { return HandOutText(texts_.tables, tables); }
HRESULT SqliteQueryDefinition::SubFields(BSTR* subFields) { return HandOutText(texts_.subFields, subFields); }
HRESULT SqliteQueryDefinition::WhereClause(BSTR* whereClause) { return HandOutText(texts_.whereClause, whereClause); }

HRESULT SqliteQueryDefinition::SetTables(BSTR tables) {
  return GuardOutOfMemory(IID_IQueryDefinition, [&] { return texts_.tables = WideTextOf(tables), S_OK; });
}
HRESULT SqliteQueryDefinition::SetSubFields(BSTR subFields) {
  return GuardOutOfMemory(IID_IQueryDefinition, [&] { return texts_.subFields = WideTextOf(subFields), S_OK; });
}
HRESULT SqliteQueryDefinition::SetWhereClause(BSTR whereClause) {
  return GuardOutOfMemory(IID_IQueryDefinition, [&] { return texts_.whereClause = WideTextOf(whereClause), S_OK; });
}

// IDuplicable

HRESULT SqliteQueryDefinition::Duplicate(IUnknown** copy) {
  if (!copy) return E_POINTER;
  *copy = nullptr;
  InterfacePtr<IQueryDefinition> made;
  if (FAILED(Create(workspace_, made.Reset())) || !made) return E_FAIL;
  auto* definition = static_cast<SqliteQueryDefinition*>(made.Get());
  if (FAILED(definition->TakeContentFrom(static_cast<IQueryDefinition*>(this)))) return E_FAIL;
  *copy = static_cast<IDuplicable*>(definition);
  made.Detach();
  return S_OK;
}

SqliteQueryDefinition* SqliteQueryDefinition::Behind(IUnknown* object) noexcept {
  InterfacePtr<IQueryDefinition> query;
  query.QueryFrom(object);
  return static_cast<SqliteQueryDefinition*>(query.Get());
}

HRESULT SqliteQueryDefinition::TakeContentFrom(IUnknown* source) noexcept {
  const SqliteQueryDefinition* from = Behind(source);
  if (!from) return E_FAIL;
  try {
    QueryDefinitionTexts copy = from->texts_;
    texts_ = std::move(copy);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  workspaceReference_ = from->workspaceReference_;
  workspace_ = from->workspace_;
  return S_OK;
}

HRESULT SqliteQueryDefinition::CompareContentWith(IUnknown* other, VARIANT_BOOL* equal) noexcept {
  const SqliteQueryDefinition* with = Behind(other);
  return EqualityAnswer(with && with->workspace_ == workspace_ && with->texts_ == texts_, equal);
}

// IPersistStream

HRESULT SqliteQueryDefinition::IsDirty() { return S_OK; }

HRESULT SqliteQueryDefinition::Save(IStream* stream, BOOL) { return stream ? texts_.Save(stream) : E_POINTER; }

HRESULT SqliteQueryDefinition::Load(IStream* stream) { return stream ? texts_.Load(stream) : E_POINTER; }

HRESULT SqliteQueryDefinition::GetSizeMax(ULARGE_INTEGER* size) {
  if (!size) return E_POINTER;
  size->QuadPart = texts_.SizeMax();
  return S_OK;
}

HRESULT SqliteQueryDefinition::FromList(std::u16string* from, PaddedColumns* padded, int* tableCount) const {
  std::vector<std::vector<SqlToken>> items;
  if (!SqlListItems(texts_.tables, &items))
    return ReportFailure(kInvalidSql, IID_IQueryDefinition, u"a quote is not closed: " + texts_.tables);
  *tableCount = int(items.size());
  for (const std::vector<SqlToken>& item : items) {
    // name ["." name ...] [[AS] alias]
    size_t end = 0;
    while (end < item.size() && IsName(item[end])) {
      ++end;
      if (end + 1 < item.size() && texts_.tables.substr(item[end].start, item[end].length) == u"." && IsName(item[end + 1]))
        ++end;
      else
        break;
    }
    size_t alias = end;
    if (alias < item.size() && item[alias].type == SqlTokenType::Word &&
        CompareNoCase(std::u16string_view(texts_.tables).substr(item[alias].start, item[alias].length), u"AS") == 0)
      ++alias;
    const bool hasAlias = alias < item.size();
    if (end == 0 || (hasAlias && (!IsName(item[alias]) || alias + 1 != item.size())) || (!hasAlias && alias != end))
      return ReportFailure(kInvalidSql, IID_IQueryDefinition, u"not a list of tables: " + texts_.tables);
    std::u16string name;
    std::shared_ptr<const TableDefinition> table;
    HRESULT hr = TableCatalog::ResolveTableName(workspace_->Database(), SqlSpan(texts_.tables, item[0], item[end - 1]),
                                                IID_IQueryDefinition, &name);
    if (SUCCEEDED(hr)) hr = TableCatalog::StoredTable(workspace_->Database(), name, IID_IQueryDefinition, &table);
    if (FAILED(hr)) return hr;
    TableCatalog::AddPaddedColumns(*table, padded);
    if (!from->empty()) *from += u", ";
    *from += QuoteIdentifier(name);
    if (hasAlias) {
      const SqlToken& token = item[alias];
      const std::u16string text = token.type == SqlTokenType::QuotedIdentifier
                                      ? UnquotedToken(texts_.tables, token)
                                      : std::u16string(texts_.tables.substr(token.start, token.length));
      *from += u" AS " + QuoteIdentifier(text);
    }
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

HRESULT SqliteQueryDefinition::Evaluate(IRowCursor** cursor) { return EvaluateRecycling(VARIANT_FALSE, cursor); }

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
  SqliteDatabase& database = workspace_->Database();
  std::u16string from, select;
  std::vector<std::u16string> names;
  TranslatedClause where, extra, restricted;
  PaddedColumns padded;
  HRESULT hr = FromList(&from, &padded, &query->tableCount);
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
  if (query->oneObjectIdField) {
    if (query->tableCount != 1) query->objectIdColumn = -1;
    KeepOneObjectIdColumn(query->objectIdColumn, result.get());
  }
  hr = BuildFieldList(result->fields, &result->fieldList);
  if (FAILED(hr)) return ReportFailure(hr, failingInterface, u"the query's fields cannot be made");
  query->columns = std::move(result);
  return S_OK;
}

void SqliteQueryDefinition::KeepOneObjectIdColumn(LONG column, TableDefinition* columns) {
  for (size_t i = 0; i < columns->fields.size(); ++i) {
    StoredField& field = columns->fields[i];
    if (LONG(i) == column) {
      field.type = kFieldTypeOID;
    } else if (field.type == kFieldTypeOID) {
      field.type = kFieldTypeInteger;
    } else {
      continue;
    }
    field.varType = VT_I4;
  }
}

HRESULT SqliteQueryDefinition::OpenRows(SqlStatement statement, std::shared_ptr<const TableDefinition> columns,
                                        IRowFilter* filter, bool recycling, const IID& failingInterface,
                                        IRowCursor** cursor) const {
  std::shared_ptr<const RowLayout> layout;
  HRESULT hr = RowLayout::Make(columns, {}, &layout);
  if (FAILED(hr)) return ReportFailure(hr, failingInterface, u"the query's fields cannot be made");
  auto rows = std::make_unique<RowSearch>();
  rows->Adopt(workspace_->Database(), std::move(columns), std::move(statement));
  if (FAILED(hr = rows->AdoptSpatialFilter(filter, failingInterface)) || FAILED(hr = rows->Start(failingInterface)))
    return hr;
  return SqliteCursor::OpenReader(SqliteCursor::Kind::Query, nullptr, std::move(rows), std::move(layout), recycling,
                                  failingInterface, cursor);
}

HRESULT SqliteQueryDefinition::RefuseTrailingText(const IID& failingInterface) const {
  return texts_.RefuseTrailingText(failingInterface);
}
