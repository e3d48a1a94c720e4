// EditCursorBase: the construction, field answers and where-clause helpers every edit cursor shares.
#include "editing/edit_cursor_base.h"

#include <new>
#include <vector>

#include "com/class_ids.h"
#include "com/method_bodies.h"
#include "editing/edit_merge_search_cursor.h"
#include "editing/edit_row_order.h"
#include "editing/edit_subquery_search_cursor.h"
#include "interfaces/classes.h"
#include "interfaces/workspace.h"
#include "querytables/rel_query_table_helpers.h"
#include "schema/sql_text.h"
#include "schema/where_clause_parser.h"
#include "wendle/bstring.h"
#include "wendle/hand_out.h"

namespace edit_cursor {
namespace {

// The dataset name of `table`, trimmed of blanks at both ends. S_OK; E_FAIL.
HRESULT TrimmedDatasetName(IRowTable* table, String* name) {
  // A table that is no dataset fails here, as does one whose name cannot be read.
  auto dataset = InterfacePtr<IDataset>::ConstructQuery(table);
  BString text;
  if (!dataset || FAILED(dataset->Name(&text))) return E_FAIL;
  *name = TextOf(text);
  name->TrimLeft();
  name->TrimRight();
  return S_OK;
}

}  // namespace
}  // namespace edit_cursor

EditCursorBase::~EditCursorBase() = default;

// Stores what the cursor works on. A null filter is replaced by a new QueryFilter, so the helpers
// below have a filter to clone. A null base class is accepted: the workspace is then not asked,
// and FindField and Fields answer E_FAIL.
HRESULT EditCursorBase::InitBase(IDeltaEditSession* session, IRowTable* baseClass, IRowTable* deltaTable,
                                 IRowFilter* filter, VARIANT_BOOL recycling) noexcept {
  session_.Assign(session);
  baseClass_.Assign(baseClass);
  deltaTable_.Assign(deltaTable);
  if (filter)
    filter_.Assign(filter);
  else if (FAILED(filter_.CreateInstance(CLSID_QueryFilter, nullptr, CLSCTX_INPROC_SERVER)) || !filter_)
    return E_FAIL;
  recycling_ = recycling;
  skipsSystemTables_ = VARIANT_FALSE;
  if (!baseClass) return S_OK;
  auto dataset = InterfacePtr<IDataset>::ConstructQuery(baseClass);
  InterfacePtr<IWorkspace> workspace;
  if (!dataset || FAILED(dataset->Workspace(workspace.Reset())) || !workspace ||
      FAILED(workspace->SkipsDictionaryLookups(&skipsSystemTables_)))
    return E_FAIL;
  return S_OK;
}

// Records the ID of a base row about to be handed out, so that HandedOutByBase can recognise it
// later. `*row` must not be null. On failure the row is released and nulled here, so the caller
// must not release it again. Without a delta table nothing is recorded.
HRESULT EditCursorBase::NoteBaseRow(IStoredRow** row) noexcept {
  if (!deltaTable_) return S_OK;
  LONG oid = -1;
  HRESULT hr = (*row)->OID(&oid);
  if (SUCCEEDED(hr)) {
    try {
      baseIdsHandedOut_.Add(oid);
      return S_OK;
    } catch (const std::bad_alloc&) {
      hr = E_OUTOFMEMORY;
    }
  }
  (*row)->Release();
  *row = nullptr;
  return hr;
}

// A row whose ID cannot be read counts as not handed out.
bool EditCursorBase::HandedOutByBase(IStoredRow* row) const noexcept {
  LONG oid = -1;
  return SUCCEEDED(row->OID(&oid)) && baseIdsHandedOut_.Contains(oid);
}

HRESULT EditCursorBase::FindField(BSTR name, LONG* position) {
  return baseClass_ ? baseClass_->FindField(name, position) : E_FAIL;
}

HRESULT EditCursorBase::Fields(IFieldList** fields) { return baseClass_ ? baseClass_->Fields(fields) : E_FAIL; }

HRESULT EditCursorBase::Flush() { return ReturnOne(); }

// Relies on the mode constants being consecutive from kEditSearchAll to kEditSearchInserted; a
// value outside that range is treated as kEditSearchAll.
LONG EditCursorBase::NormalMode(LONG mode) noexcept {
  return mode >= kEditSearchAll && mode <= kEditSearchInserted ? mode : kEditSearchAll;
}

// Deleted rows are left out in every mode; only the inserted mode also asks for new rows.
const OLECHAR* EditCursorBase::DeltaCondition(LONG mode) noexcept {
  return NormalMode(mode) == kEditSearchInserted ? u"DELTA_ISDELETED <> 1 AND DELTA_ISNEW = 1"
                                                 : u"DELTA_ISDELETED <> 1";
}

// Joins two conditions with AND. The parentheses keep an OR inside the clause together: without
// them "A = 1 OR B = 2" would let rows with A = 1 past the added condition. "A = 1 ORDER BY B"
// joined with "C = 2" gives "( A = 1 ) AND ( C = 2 ) ORDER BY B", apart from spacing.
String EditCursorBase::JoinedWhereClause(std::u16string_view clause, std::u16string_view condition) {
  // An ORDER BY tail stays at the end, where the providers read it.
  WhereOrderBy order;
  ScanWhereOrderBy(clause, order);
  const std::u16string_view head = clause.substr(0, order.start), tail = clause.substr(order.start);
  String joined;
  // A head of nothing but white space gets the condition alone, because an empty pair of
  // parentheses is not valid SQL. This also covers a clause that is only an ORDER BY.
  if (head.find_first_not_of(u" \t\r\n") == std::u16string_view::npos) {
    joined.Append(condition.data(), LONG(condition.size()));
  } else {
    joined += u" ( ";
    joined.Append(head.data(), LONG(head.size()));
    joined += u" ) AND ( ";
    joined.Append(condition.data(), LONG(condition.size()));
    joined += u" ) ";
  }
  if (tail.empty()) return joined;
  joined += u" ";
  return joined.Append(tail.data(), LONG(tail.size()));
}

// Copies the clause piece by piece, leaving out each column's qualifier. A qualifier of length 2
// at position 0 of "T.A = 1" leaves "A = 1".
String EditCursorBase::WithoutQualifiers(std::u16string_view clause) {
  WhereClauseTree tree;
  std::vector<WhereColumnSpan> spans;
  String rewritten;
  // A clause that does not parse is returned unchanged, so the provider that runs it gets to judge
  // it.
  if (ParseWhereClause(clause, tree) != kWhereValid || ScanWhereColumnNames(clause, spans) != kWhereValid)
    return rewritten.Append(clause.data(), LONG(clause.size()));
  size_t at = 0;
  for (const WhereColumnSpan& span : spans) {
    // Nothing is lost by skipping: `at` stays put, so the column is copied with the next piece.
    // This needs the spans in ascending order.
    if (span.qualifierLength == 0) continue;
    rewritten.Append(clause.data() + at, LONG(span.start - at));
    at = span.start + span.qualifierLength;
  }
  return rewritten.Append(clause.data() + at, LONG(clause.size() - at));
}

// Builds the condition that drops base rows having a row in the delta table, matched on the object
// ID. Leaving delimiters aside, base ROADS, delta D1 and ID field OID give "ROADS.OID NOT IN (
// SELECT OID FROM D1 )". The delta table's copied ID column bears the same name, so one identifier
// serves both places. `*clause` is written only on success.
HRESULT EditCursorBase::ExclusionClause(String* clause) const noexcept {
  if (!deltaTable_ || !baseClass_) return E_FAIL;
  try {
    String baseName, deltaName;
    BString oidText;
    if (FAILED(edit_cursor::TrimmedDatasetName(baseClass_.Get(), &baseName)) ||
        FAILED(edit_cursor::TrimmedDatasetName(deltaTable_.Get(), &deltaName)) ||
        FAILED(baseClass_->OIDFieldName(&oidText)))
      return E_FAIL;
    String oidName = TextOf(oidText);
    oidName.TrimLeft();
    oidName.TrimRight();
    // A dataset name may be qualified by its owner (another role's class, the delta table in the
    // connection's own schema): each part is delimited, as the statement's FROM names the table.
    const SqlNameQuoter quoter = SqlNameQuoter::ForDataset(baseClass_.Get());
    const String oid = quoter.Identifier(oidName.View());
    *clause = quoter.TableName(baseName) + u"." + oid + u" NOT IN ( SELECT " + oid + u" FROM " +
              quoter.TableName(deltaName) + u" ) ";
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

// Works on a clone, so the filter the cursor was given keeps its own where clause. Running out of
// memory is reported as E_FAIL here, even when ExclusionClause names it.
HRESULT EditCursorBase::FilterWithExclusion(InterfacePtr<IRowFilter>& filter) const noexcept {
  filter.Release();
  try {
    String exclusion;
    InterfacePtr<IRowFilter> copy;
    BString where;
    if (FAILED(ExclusionClause(&exclusion)) || FAILED(CloneRowFilter(filter_.Get(), &copy)) || !copy ||
        FAILED(copy->WhereClause(&where)) ||
        FAILED(copy->SetWhereClause(BString(JoinedWhereClause(TextOf(where).View(), exclusion.View())))))
      return E_FAIL;
    filter = std::move(copy);
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_FAIL;
  }
}

// Turns the cursor's filter into one for the delta table: qualifiers go, the mode's condition is
// added, and the delta columns join the field list. `filter` is empty unless all of it succeeds.
HRESULT EditCursorBase::DeltaFilter(LONG mode, InterfacePtr<IRowFilter>& filter) const noexcept {
  filter.Release();
  try {
    InterfacePtr<IRowFilter> copy;
    if (filter_) {
      if (FAILED(CloneRowFilter(filter_.Get(), &copy)) || !copy) return E_FAIL;
    } else if (FAILED(copy.CreateInstance(CLSID_QueryFilter, nullptr, CLSCTX_INPROC_SERVER)) || !copy) {
      return E_FAIL;
    }
    BString where, subFields;
    if (FAILED(copy->WhereClause(&where)) || FAILED(copy->SubFields(&subFields))) return E_FAIL;
    // The delta table is read under its own name: a column the clause qualifies by the base name
    // would name no column there.
    const String clause = WithoutQualifiers(TextOf(where).View());
    // Joined after the qualifiers are removed, so the DELTA_ condition itself does not pass
    // through the parser.
    const String condition(DeltaCondition(mode));
    if (FAILED(copy->SetWhereClause(BString(JoinedWhereClause(clause.View(), condition.View()))))) return E_FAIL;
    String fields = TextOf(subFields);
    fields.TrimLeft();
    fields.TrimRight();
    // A filter naming fields must also fetch the three delta columns, and in this order: "NAME"
    // becomes "DELTA_ID, DELTA_ISNEW, DELTA_ISDELETED, NAME". An empty list or "*" becomes "*".
    const String deltaFields = fields.Length() > 0 && fields.View() != u"*"
                                   ? String(u"DELTA_ID, DELTA_ISNEW, DELTA_ISDELETED, ") + TextOf(subFields)
                                   : String(u"*");
    if (FAILED(copy->SetSubFields(BString(deltaFields)))) return E_FAIL;
    filter = std::move(copy);
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_FAIL;
  }
}

HRESULT EditCursorBase::ReadMergeOrder(LONG mode, EditRowOrder& order, bool* merging) const noexcept {
  *merging = false;
  // Merging by order matters only when base and delta rows are both returned, so the other modes,
  // and a cursor without a delta table, leave `order` unread.
  if (!deltaTable_ || NormalMode(mode) != kEditSearchAll) return S_OK;
  const HRESULT hr = order.Read(filter_.Get(), baseClass_.Get());
  *merging = SUCCEEDED(hr) && order.Sorted();
  return hr;
}

// `rowIO` is emptied first, so a failed query does not leave an earlier table's interface in it.
HRESULT EditCursorBase::RowIOOf(IRowTable* table, InterfacePtr<IClassRowIO>& rowIO) noexcept {
  rowIO.Release();
  return table && SUCCEEDED(rowIO.QueryFrom(table)) && rowIO ? S_OK : E_FAIL;
}

// Picks the cursor class by `fileVariant`: the merge cursor receives `editedIds`, the subquery
// cursor `deltaIds`, and the other list is ignored.
HRESULT OpenEditSearchCursor(IDeltaEditSession* session, IRowTable* baseClass, IRowTable* deltaTable,
                             IRowFilter* filter, VARIANT_BOOL recycling, LONG mode, bool fileVariant,
                             const FlatIdSet* editedIds, EditedIdList* deltaIds, IRowCursor** cursor) noexcept {
  if (!cursor) return E_POINTER;
  *cursor = nullptr;
  InterfacePtr<IRowCursor> made;
  // The answer when neither branch could allocate its cursor; otherwise Init's result replaces it.
  HRESULT hr = E_OUTOFMEMORY;
  if (fileVariant) {
    if (auto* merge = NewComObject<EditMergeSearchCursor>()) {
      // Attached before Init runs, so a failing Init releases the new cursor when `made` goes out
      // of scope.
      made.Attach(merge);
      hr = merge->Init(session, baseClass, deltaTable, filter, recycling, mode, editedIds);
    }
  } else if (auto* subquery = NewComObject<EditSubquerySearchCursor>()) {
    made.Attach(subquery);
    hr = subquery->Init(session, baseClass, deltaTable, filter, recycling, mode, deltaIds);
  }
  if (FAILED(hr)) return hr;
  *cursor = made.Detach();
  return S_OK;
}
