/*
 * Holds the texts of a query over one table and turns them into a search when asked. The setters
 * only store text; EvaluateRecycling reads the texts as they stand at that moment, opens the table
 * through the workspace, puts the sub-fields and the where clause into a query filter and runs the
 * table's Search. The resulting cursor is wrapped in one that forwards its calls and alters only
 * the name passed to FindField. ColumnOf serves both the filter and that lookup, so a qualified
 * text reduces to the same column name in each.
 */
#include "postgres/pg_table_query.h"

#include "com/class_ids.h"
#include "com/out_of_memory_guard.h"
#include "common/report_failure.h"
#include "common/trimmed.h"
#include "dictionary/answer_out_of_memory.h"
#include "interfaces/filters.h"
#include "wendle/bstring.h"
#include "wendle/hand_out.h"

namespace {

// The column a sub-field text or a caller's field name names (the last part of a qualified name,
// split by the workspace's rules); the text as given when it does not split.
std::u16string ColumnOf(ISqlNameRules* rules, std::u16string_view text) {
  BString database, owner, table, column;
  const std::u16string trimmed = Trimmed(text);
  // A null `rules` is tested first, so the split is never called through it; a split that succeeds
  // with an empty column part also falls back to the trimmed text.
  if (!rules || FAILED(rules->SplitColumnName(BString(trimmed.c_str()), &database, &owner, &table, &column)) ||
      !column.Length())
    return trimmed;
  return WideTextOf(column);
}

// The search cursor of a query, whose FindField takes the query's qualified sub-field texts too.
class QueryCursor final : public ComObject<IRowCursor> {
 public:
  explicit QueryCursor(IUnknown* outer) noexcept : ComObjectOn(outer) {}
  // Must be filled before the cursor is handed out: the forwarding methods use it without a null
  // test.
  InterfacePtr<IRowCursor> search;
  // May be null when the workspace does not offer the interface; names are then only trimmed.
  InterfacePtr<ISqlNameRules> rules;

  HRESULT FindField(BSTR name, LONG* position) override {
    return AnswerOutOfMemory([&] {
      return search->FindField(BString(ColumnOf(rules.Get(), WideTextOf(name)).c_str()), position);
    });
  }
  HRESULT Fields(IFieldList** fields) override { return search->Fields(fields); }
  HRESULT NextRow(IStoredRow** row) override { return search->NextRow(row); }
  HRESULT UpdateRow(IStoredRow* row) override { return search->UpdateRow(row); }
  HRESULT DeleteRow() override { return search->DeleteRow(); }
  HRESULT InsertRow(IRowValues* buffer, VARIANT* newId) override { return search->InsertRow(buffer, newId); }
  HRESULT Flush() override { return search->Flush(); }
  const OLECHAR* ErrorSource() const noexcept override { return kPostgresErrorSource; }
};

}  // namespace

HRESULT PgTableQuery::Create(IWorkspace* workspace, IQueryDefinition** query) {
  if (!query) return E_POINTER;
  *query = nullptr;
  PgTableQuery* made = NewComObject<PgTableQuery>(nullptr);
  // Reported against the table access interface because this serves its CreateQueryDefinition.
  if (!made) return ReportFailure(E_OUTOFMEMORY, IID_IWorkspaceTableAccess, {});
  made->workspace_.Assign(workspace);
  *query = made;
  return S_OK;
}

HRESULT PgTableQuery::Tables(BSTR* tables) { return HandOutText(tables_, tables); }
HRESULT PgTableQuery::SubFields(BSTR* subFields) { return HandOutText(subFields_, subFields); }
HRESULT PgTableQuery::WhereClause(BSTR* whereClause) { return HandOutText(whereClause_, whereClause); }

HRESULT PgTableQuery::SetTables(BSTR tables) {
  return AnswerOutOfMemory([&] {
    tables_ = TextOf(tables);
    return S_OK;
  });
}

HRESULT PgTableQuery::SetSubFields(BSTR subFields) {
  return AnswerOutOfMemory([&] {
    subFields_ = TextOf(subFields);
    return S_OK;
  });
}

HRESULT PgTableQuery::SetWhereClause(BSTR whereClause) {
  return AnswerOutOfMemory([&] {
    whereClause_ = TextOf(whereClause);
    return S_OK;
  });
}

// Cuts the text at each comma and joins the column names again: "roads.id, roads.name" becomes
// "id, name" when the rules split at the dot. A trailing comma adds nothing, as the loop ends once
// the rest is empty.
std::u16string PgTableQuery::BareSubFields(ISqlNameRules* rules) const {
  std::u16string bare;
  std::u16string_view rest = subFields_.View();
  while (!rest.empty()) {
    const size_t comma = rest.find(u',');
    bare += (bare.empty() ? u"" : u", ") + ColumnOf(rules, rest.substr(0, comma));
    rest = comma == std::u16string_view::npos ? std::u16string_view() : rest.substr(comma + 1);
  }
  return bare;
}

HRESULT PgTableQuery::Evaluate(IRowCursor** cursor) { return EvaluateRecycling(VARIANT_FALSE, cursor); }

HRESULT PgTableQuery::EvaluateRecycling(VARIANT_BOOL recycling, IRowCursor** cursor) {
  if (!cursor) return E_POINTER;
  *cursor = nullptr;
  return GuardOutOfMemory(IID_IQueryDefinition, [&]() -> HRESULT {
    const std::u16string table = Trimmed(tables_.View());
    // Blank text counts as no table, since it is trimmed first.
    if (table.empty()) return E_FAIL;
    if (table.find(u',') != std::u16string::npos)
      return ReportFailure(E_NOTIMPL, IID_IQueryDefinition, u"a query of several tables");
    auto access = InterfacePtr<IWorkspaceTableAccess>::ConstructQuery(workspace_);
    InterfacePtr<IRowTable> opened;
    InterfacePtr<IRowFilter> filter;
    HRESULT hr = access ? access->OpenTable(BString(table.c_str()), opened.Reset()) : E_NOINTERFACE;
    if (SUCCEEDED(hr)) hr = filter.CreateInstance(CLSID_QueryFilter, nullptr, CLSCTX_INPROC_SERVER);
    auto rules = InterfacePtr<ISqlNameRules>::ConstructQuery(workspace_);
    // Blank sub-fields are not passed on, which leaves the filter's own initial setting in force.
    if (SUCCEEDED(hr) && !Trimmed(subFields_.View()).empty())
      hr = filter->SetSubFields(BString(BareSubFields(rules.Get()).c_str()));
    if (SUCCEEDED(hr)) hr = filter->SetWhereClause(BString(whereClause_));
    auto* made = SUCCEEDED(hr) ? NewComObject<QueryCursor>(nullptr) : nullptr;
    if (SUCCEEDED(hr) && !made) hr = E_OUTOFMEMORY;
    if (FAILED(hr)) return hr;
    InterfacePtr<IRowCursor> held;
    // `held` takes over the new object's reference, so a failed Search releases the wrapper and
    // the caller's pointer stays null.
    held.Attach(made);
    made->rules = rules;
    if (FAILED(hr = opened->Search(filter.Get(), recycling, made->search.Reset()))) return hr;
    *cursor = held.Detach();
    return S_OK;
  });
}
