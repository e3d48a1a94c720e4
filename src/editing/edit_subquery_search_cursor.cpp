// EditSubquerySearchCursor: the base rows the delta table does not hold, then the delta rows, both
// searched by the database.
#include "editing/edit_subquery_search_cursor.h"

#include <algorithm>
#include <new>
#include <vector>

#include "com/class_ids.h"
#include "com/error_manager.h"
#include "com/method_bodies.h"
#include "editing/edit_session_delta.h"
#include "interfaces/classes.h"
#include "interfaces/idsets.h"
#include "interfaces/provider.h"
#include "interfaces/workspace.h"
#include "querytables/rel_query_table_helpers.h"
#include "schema/sql_text.h"
#include "wendle/bstring.h"
#include "wendle/delimited_list.h"
#include "wendle/hand_out.h"

namespace subquery_cursor {
namespace {

// The dataset name of `table`. S_OK; E_FAIL.
HRESULT DatasetName(IRowTable* table, String* name) {
  auto dataset = InterfacePtr<IDataset>::ConstructQuery(table);
  BString text;
  if (!dataset || FAILED(dataset->Name(&text))) return E_FAIL;
  *name = TextOf(text);
  return S_OK;
}

// Whether a sub-field list names fields (not empty, not "*").
bool NamesFields(const String& subFields) {
  String trimmed = subFields;
  trimmed.TrimLeft();
  trimmed.TrimRight();
  // A blank list and "*" both count as naming nothing. DeltaDefinition then spells out the base
  // fields itself, and DeltaSearchFilter leaves the list as it stands.
  return trimmed.Length() > 0 && trimmed.View() != u"*";
}

// The names of every field of `table`, delimited, joined by ", ". S_OK; E_FAIL.
HRESULT AllFieldNames(IRowTable* table, const SqlNameQuoter& quoter, String* names) {
  InterfacePtr<IFieldList> fields;
  LONG count = 0;
  // `names` is written after the last field has been read, so a failure part-way leaves the
  // caller's string as it was.
  if (FAILED(table->Fields(fields.Reset())) || !fields || FAILED(fields->FieldCount(&count))) return E_FAIL;
  String joined;
  for (LONG i = 0; i < count; ++i) {
    InterfacePtr<IFieldDefinition> field;
    BString name;
    if (FAILED(fields->FieldAt(i, field.Reset())) || !field || FAILED(field->Name(&name))) return E_FAIL;
    if (i) joined += u", ";
    joined += quoter.Identifier(TextOf(name).View());
  }
  *names = joined;
  return S_OK;
}

// Whether `filter` selects every row: no where clause, search geometry or ID set.
bool SelectsEveryRow(IRowFilter* filter) {
  BString where;
  // A filter that cannot be read counts as selective, which sends the search down the path where
  // the database does the excluding.
  if (FAILED(filter->WhereClause(&where))) return false;
  String clause = TextOf(where);
  clause.TrimLeft();
  clause.TrimRight();
  // An ORDER BY tail is text in this clause too, so an ordered search is never taken for one of
  // every row. NextMergedRow relies on this: it does not check base rows with Edited.
  if (clause.Length() > 0) return false;
  InterfacePtr<IImportedGeometry> geometry;
  // A spatial filter whose geometry is null restricts nothing and passes; a geometry that is set,
  // or cannot be read, does not.
  if (auto spatial = InterfacePtr<ISpatialRowFilter>::ConstructQuery(filter);
      spatial && (FAILED(spatial->Geometry(geometry.Reset())) || geometry))
    return false;
  InterfacePtr<IObjectIdSet> ids;
  auto idFilter = InterfacePtr<IQueryFilterIdSet>::ConstructQuery(filter);
  return !idFilter || (SUCCEEDED(idFilter->IdSet(ids.Reset())) && !ids);
}

}  // namespace
}  // namespace subquery_cursor

HRESULT EditSubquerySearchCursor::Init(IDeltaEditSession* session, IRowTable* baseClass, IRowTable* deltaTable,
                                       IRowFilter* filter, VARIANT_BOOL recycling, LONG mode,
                                       EditedIdList* deltaIds) noexcept {
  mode_ = NormalMode(mode);
  if (FAILED(InitBase(session, baseClass, deltaTable, filter, recycling)) || !baseClass_) return E_FAIL;
  // This has to come before either phase opens: it decides merging_ and may replace filter_, which
  // both searches are built from.
  if (const HRESULT hr = ReadOrder(); FAILED(hr)) return hr;
  if (mode_ != kEditSearchEdited && mode_ != kEditSearchInserted) {
    // The local list may go at the end of this block, because editedIds_ shares ownership of the
    // IDs taken from it.
    EditedIdList ownIds;
    if (const HRESULT hr = OpenBasePhase(deltaIds ? *deltaIds : ownIds); FAILED(hr)) return FlattenedFailure(hr);
    // A merge needs a row from each side at once, so the delta search gets its own cursor here.
    // Otherwise it waits until NextRow has used up the base rows.
    if (const HRESULT hr = merging_ ? OpenDeltaPhase(deltaInner_) : S_OK; FAILED(hr)) return FlattenedFailure(hr);
  } else if (deltaTable_) {
    // With no base phase the delta cursor takes the place of inner_, and clearing basePhase_ makes
    // NextRow read it through NextDeltaRow from the first call.
    if (const HRESULT hr = OpenDeltaPhase(inner_); FAILED(hr)) return FlattenedFailure(hr);
    basePhase_ = false;
  }
  featureFlag_ = InterfacePtr<IFeatureRowCursor>::ConstructQuery(inner_) ? 1 : 0;
  return S_OK;
}

HRESULT EditSubquerySearchCursor::ReadOrder() noexcept {
  if (const HRESULT hr = ReadMergeOrder(mode_, order_, &merging_); FAILED(hr) || !merging_) return hr;
  // Both searches read the keys the merge compares, whatever sub-fields the caller named.
  InterfacePtr<IRowFilter> copy;
  // The keys are added to a clone, since filter_ may still be the caller's object; without a merge
  // the filter is not touched.
  if (FAILED(CloneRowFilter(filter_.Get(), &copy)) || !copy || FAILED(order_.FetchKeys(copy.Get()))) return E_FAIL;
  filter_ = std::move(copy);
  return S_OK;
}

HRESULT EditSubquerySearchCursor::OpenBasePhase(EditedIdList& deltaIds) noexcept {
  InterfacePtr<IRowFilter> baseFilter = filter_;
  InterfacePtr<IClassRowIO> rowIO;
  excludeInMemory_ = false;
  if (deltaTable_) {
    // A recycling search of every row takes the edited IDs the session keeps and passes over those
    // rows; any other search lets the database leave them out, one look-up per row it selects.
    try {
      // The allocation failure is caught here because this method is noexcept, and an escaping
      // exception would end the process.
      excludeInMemory_ = recycling_ == VARIANT_TRUE && subquery_cursor::SelectsEveryRow(filter_.Get());
    } catch (const std::bad_alloc&) {
      return E_FAIL;
    }
    // One of the two exclusions must succeed before the search opens. Without it an edited row
    // would come out twice, once with its old base values and once from the delta table.
    if (excludeInMemory_ ? FAILED(TakeEditedIds(deltaIds)) : FAILED(FilterWithExclusion(baseFilter))) return E_FAIL;
  }
  // Starts as E_FAIL so that a failure to get the row interface, which happens before any search
  // has run, has a code to report.
  HRESULT searched = E_FAIL;
  if (FAILED(RowIOOf(baseClass_.Get(), rowIO)) ||
      FAILED(searched = rowIO->StorageSearch(baseFilter.Get(), recycling_, inner_.Reset())) || !inner_)
    return FlattenedFailure(searched);
  basePhase_ = true;
  return S_OK;
}

HRESULT EditSubquerySearchCursor::TakeEditedIds(EditedIdList& deltaIds) noexcept {
  // The position indexes the list about to be fetched, so it starts over along with it.
  nextEdited_ = 0;
  BString oidName;
  if (FAILED(baseClass_->OIDFieldName(&oidName))) return E_FAIL;
  return deltaIds.Ids(deltaTable_.Get(), oidName, &editedIds_);
}

bool EditSubquerySearchCursor::Edited(IStoredRow* row) noexcept {
  LONG oid = -1;
  if (FAILED(row->OID(&oid))) return false;
  // A full scan hands out the base rows in ascending ID order: the edited IDs are walked alongside,
  // and a row out of that order is looked up anew.
  const std::vector<LONG>& ids = *editedIds_;
  // With edited IDs 4, 9, 12, row 4 matches at position 0 and row 5 moves the position to 1 (ID
  // 9). If row 4 came again, the ID before the position (4) is not below it, so the binary search
  // returns to 0 and it matches again. Rows in ascending order cost one pass over the list in
  // total.
  if (nextEdited_ > 0 && ids[nextEdited_ - 1] >= oid)
    nextEdited_ = size_t(std::lower_bound(ids.begin(), ids.end(), oid) - ids.begin());
  while (nextEdited_ < ids.size() && ids[nextEdited_] < oid) ++nextEdited_;
  return nextEdited_ < ids.size() && ids[nextEdited_] == oid;
}

HRESULT EditSubquerySearchCursor::OpenDeltaPhase(InterfacePtr<IRowCursor>& cursor) noexcept {
  try {
    // When NextRow calls this, `cursor` is the finished base cursor, which is let go before the
    // class is pointed at another table. After a failure inner_ stays null, and later NextRow
    // calls return S_FALSE.
    cursor.Release();
    InterfacePtr<IClassRowIO> rowIO;
    InterfacePtr<IUnknown> current;
    InterfacePtr<IWorkspace> workspace = WorkspaceOfTable(baseClass_.Get());
    InterfacePtr<IQueryDefinition> definition;
    // The class's present reference is fetched before anything is changed, so these failures can
    // return with nothing to put back.
    if (!workspace || FAILED(RowIOOf(baseClass_.Get(), rowIO)) ||
        FAILED(rowIO->DerivedClassReference(current.Reset())) ||
        FAILED(DeltaDefinition(workspace.Get(), current.Get(), definition)))
      return E_FAIL;
    InterfacePtr<IRowFilter> deltaFilter;
    // Built before the reference is switched, because it can throw: an exception between the
    // switch and the restore would leave the class reading the delta table.
    HRESULT hr = DeltaSearchFilter(workspace.Get(), deltaFilter);
    // From here to the restore there must be no early return; each step runs only if hr still
    // holds success.
    if (SUCCEEDED(hr)) hr = rowIO->SetDerivedClassReference(definition.Get());
    if (SUCCEEDED(hr)) hr = rowIO->StorageSearch(deltaFilter.Get(), recycling_, cursor.Reset());
    // The class reads its own storage again whatever became of the search.
    rowIO->SetDerivedClassReference(current.Get());
    if (FAILED(hr) || !cursor) {
      cursor.Release();
      return FlattenedFailure(hr);
    }
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_FAIL;
  }
}

HRESULT EditSubquerySearchCursor::DeltaDefinition(IWorkspace* workspace, IUnknown* current,
                                                  InterfacePtr<IQueryDefinition>& definition) const {
  const SqlNameQuoter quoter = SqlNameQuoter::ForDataset(workspace);
  String deltaName, subFields;
  BString currentFields;
  // The class's own field list is kept when it has one. The fallback takes its names from the base
  // class, not the delta table, so the delta table's bookkeeping columns stay out of the rows.
  auto currentDefinition = InterfacePtr<IQueryDefinition>::ConstructQuery(current);
  if (currentDefinition && SUCCEEDED(currentDefinition->SubFields(&currentFields)) &&
      subquery_cursor::NamesFields(TextOf(currentFields)))
    subFields = TextOf(currentFields);
  else if (FAILED(subquery_cursor::AllFieldNames(baseClass_.Get(), quoter, &subFields)))
    return E_FAIL;
  auto access = InterfacePtr<IWorkspaceTableAccess>::ConstructQuery(workspace);
  if (!access || FAILED(subquery_cursor::DatasetName(deltaTable_.Get(), &deltaName)) ||
      FAILED(access->CreateQueryDefinition(definition.Reset())) || !definition ||
      FAILED(definition->SetTables(BString(quoter.TableName(deltaName)))) ||
      FAILED(definition->SetWhereClause(BString(String(DeltaCondition(mode_))))) ||
      FAILED(definition->SetSubFields(BString(subFields))))
    return E_FAIL;
  return S_OK;
}

HRESULT EditSubquerySearchCursor::DeltaSearchFilter(IWorkspace* workspace, InterfacePtr<IRowFilter>& filter) const {
  auto rules = InterfacePtr<ISqlNameRules>::ConstructQuery(workspace);
  if (!rules) {
    // This hands back the shared filter itself, not a copy, so the caller may read it but must not
    // alter it.
    filter = filter_;
    return S_OK;
  }
  InterfacePtr<IRowFilter> copy;
  BString subFields, where;
  String deltaName;
  if (FAILED(CloneRowFilter(filter_.Get(), &copy)) || !copy || FAILED(copy->SubFields(&subFields)) ||
      FAILED(copy->WhereClause(&where)) || FAILED(subquery_cursor::DatasetName(deltaTable_.Get(), &deltaName)))
    return E_FAIL;
  if (subquery_cursor::NamesFields(TextOf(subFields))) {
    String retargeted;
    if (FAILED(DeltaSubFields(rules.Get(), TextOf(subFields), deltaName, &retargeted)) ||
        FAILED(copy->SetSubFields(BString(retargeted))))
      return E_FAIL;
  }
  // The search now runs over the delta table, where a name qualified by the base table would not
  // resolve: "T.POP > 5" becomes "POP > 5".
  if (FAILED(copy->SetWhereClause(BString(WithoutQualifiers(TextOf(where).View()))))) return E_FAIL;
  filter = std::move(copy);
  return S_OK;
}

HRESULT EditSubquerySearchCursor::DeltaSubFields(ISqlNameRules* rules, const String& subFields, const String& deltaName,
                                                 String* out) {
  const DelimitedList items(subFields, u',', TRUE);
  String joined;
  for (LONG i = 0; i < items.Count(); ++i) {
    BString database, owner, table, column;
    if (FAILED(rules->SplitColumnName(BString(items.Item(i)), &database, &owner, &table, &column))) return E_FAIL;
    String item = TextOf(column);
    // The table part alone decides whether an item counts as qualified. Its database and owner
    // parts are dropped, and deltaName supplies the new qualifier.
    if (table.Length() > 0) {
      BString qualified;
      if (FAILED(rules->QualifyColumnName(BString(deltaName), column, &qualified))) return E_FAIL;
      item = TextOf(qualified);
    }
    if (i) joined += u",";
    joined += item;
  }
  *out = joined;
  return S_OK;
}

// Take base rows 1, 2, 3 and a delta table holding an edited 2 and a new 7. An unordered search
// gives 1 and 3 from the base phase, then 2 and 7 from the delta phase; a delta row marked deleted
// shows up in neither.
HRESULT EditSubquerySearchCursor::NextRow(IStoredRow** row) {
  if (!row) return E_POINTER;
  *row = nullptr;
  if ((mode_ == kEditSearchEdited || mode_ == kEditSearchInserted) && !deltaTable_) return S_FALSE;
  if (merging_) return NextMergedRow(row);
  // Reached with a null cursor after the delta phase failed to open in an earlier call.
  if (!inner_) return S_FALSE;
  if (!basePhase_) return NextDeltaRow(inner_.Get(), row);
  HRESULT hr = inner_->NextRow(row);
  // A row the session edited is passed over (its delta row stands for it), and let go of before the
  // next step so that a recycling cursor can refill it.
  while (hr == S_OK && excludeInMemory_ && Edited(*row)) {
    (*row)->Release();
    *row = nullptr;
    hr = inner_->NextRow(row);
  }
  if (hr == S_OK) return NoteBaseRow(row);
  // Only a clean end of the base rows leads on to the delta rows. A read failure goes to the
  // caller as it is, and a search for unedited rows ends here.
  if (hr != S_FALSE || !deltaTable_ || mode_ == kEditSearchUnedited) return hr;
  // basePhase_ is cleared after the open succeeds, and the same call goes on to the first delta
  // row, so the caller sees no break between the phases.
  if (const HRESULT opened = OpenDeltaPhase(inner_); FAILED(opened)) return FlattenedFailure(opened);
  basePhase_ = false;
  return NextDeltaRow(inner_.Get(), row);
}

HRESULT EditSubquerySearchCursor::NextDeltaRow(IRowCursor* cursor, IStoredRow** row) noexcept {
  // Rows stored during the walk can turn up here because the delta search often opens after the
  // base rows were handed out. Several may follow one another, hence a loop.
  HRESULT hr = cursor->NextRow(row);
  // A row the base phase handed out and its caller stored since is not handed out again.
  while (hr == S_OK && HandedOutByBase(*row)) {
    (*row)->Release();
    *row = nullptr;
    hr = cursor->NextRow(row);
  }
  return hr;
}

HRESULT EditSubquerySearchCursor::NextMergedRow(IStoredRow** row) noexcept {
  // Phase 0 reads the base rows and any other phase the delta rows; a phase with no cursor reports
  // S_FALSE, as if it had run out. Base rows are noted as they are read, so that NextDeltaRow can
  // recognise them.
  const auto next = [&](int phase, IStoredRow** read) -> HRESULT {
    if (phase) return deltaInner_ ? NextDeltaRow(deltaInner_.Get(), read) : S_FALSE;
    const HRESULT hr = inner_ ? inner_->NextRow(read) : S_FALSE;
    return hr == S_OK ? NoteBaseRow(read) : hr;
  };
  return merge_.Next(order_, next, row);
}

HRESULT EditSubquerySearchCursor::UpdateRow(IStoredRow*) { return ReturnFailureNoArguments(); }
HRESULT EditSubquerySearchCursor::DeleteRow() { return ReturnFailureNoArguments(); }
HRESULT EditSubquerySearchCursor::InsertRow(IRowValues*, VARIANT* newId) {
  // The caller gets an empty variant despite the failure, so clearing it afterwards is harmless.
  // VariantInit does not free what the variant held before.
  if (newId) VariantInit(newId);
  return ReturnFailureNoArguments();
}
