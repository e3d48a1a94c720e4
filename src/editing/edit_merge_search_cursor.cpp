// EditMergeSearchCursor: the base rows the session has not edited, then the delta rows as rows of
// the class.
#include "editing/edit_merge_search_cursor.h"

#include "com/error_manager.h"
#include "com/method_bodies.h"
#include "interfaces/classes.h"
#include "querytables/rel_query_table_helpers.h"
#include "wendle/bstring.h"

// InitBase has to run first, because filter_ is null until then. Setting the sub-fields to "*"
// changes the caller's own filter object when one was passed, and makes the ORDER BY fields
// readable in the rows of both phases.
HRESULT EditMergeSearchCursor::Init(IDeltaEditSession* session, IRowTable* baseClass, IRowTable* deltaTable,
                                    IRowFilter* filter, VARIANT_BOOL recycling, LONG mode,
                                    const FlatIdSet* editedIds) noexcept {
  mode_ = NormalMode(mode);
  editedIds_ = editedIds;
  if (FAILED(InitBase(session, baseClass, deltaTable, filter, recycling)) || !baseClass_ ||
      FAILED(builder_.Init(baseClass, deltaTable)) || FAILED(filter_->SetSubFields(BString(u"*"))))
    return E_FAIL;
  if (const HRESULT hr = ReadMergeOrder(mode_, order_, &merging_); FAILED(hr)) return hr;
  HRESULT opened = S_OK;
  if (mode_ != kEditSearchEdited && mode_ != kEditSearchInserted) {
    // A merge compares the next row of each phase, so both cursors must be open before the first
    // NextRow. Without a merge the delta phase waits until the base rows run out.
    if (SUCCEEDED(opened = OpenBasePhase()) && merging_) opened = OpenDeltaPhase();
  } else if (deltaTable_) {
    opened = OpenDeltaPhase();
  }
  if (FAILED(opened)) return FlattenedFailure(opened);
  featureFlag_ = InterfacePtr<IGeometryClass>::ConstructQuery(baseClass_) ? 1 : 0;
  return S_OK;
}

HRESULT EditMergeSearchCursor::OpenBasePhase() noexcept {
  // Without a delta table the cursor's filter is used as it is. Otherwise a clone takes the extra
  // sub-field, which keeps filter_ unchanged for DeltaFilter to copy later.
  InterfacePtr<IRowFilter> baseFilter = filter_;
  if (deltaTable_) {
    // The object IDs are needed to tell edited rows apart.
    BString oidName;
    if (FAILED(CloneRowFilter(filter_.Get(), &baseFilter)) || !baseFilter ||
        FAILED(baseClass_->OIDFieldName(&oidName)) || FAILED(baseFilter->AddSubField(oidName)))
      return E_FAIL;
  }
  InterfacePtr<IClassRowIO> rowIO;
  // Starts as E_FAIL so that a class without row access reports a plain failure; only the search
  // itself can put a more telling code here.
  HRESULT searched = E_FAIL;
  if (FAILED(RowIOOf(baseClass_.Get(), rowIO)) ||
      FAILED(searched = rowIO->StorageSearch(baseFilter.Get(), recycling_, baseCursor_.Reset())) || !baseCursor_)
    return FlattenedFailure(searched);
  basePhase_ = true;
  return S_OK;
}

HRESULT EditMergeSearchCursor::OpenDeltaPhase() noexcept {
  // Outside a merge the base cursor is used up or was never opened, so it is let go before the
  // delta table is read. A merge still needs it.
  if (!merging_) baseCursor_.Release();
  InterfacePtr<IRowFilter> deltaFilter;
  InterfacePtr<IClassRowIO> rowIO;
  HRESULT searched = E_FAIL;
  if (FAILED(DeltaFilter(mode_, deltaFilter)) || FAILED(RowIOOf(deltaTable_.Get(), rowIO)) ||
      FAILED(searched = rowIO->StorageUpdate(deltaFilter.Get(), VARIANT_FALSE, deltaCursor_.Reset())) ||
      !deltaCursor_ || FAILED(builder_.Prepare(deltaCursor_.Get(), recycling_ != VARIANT_TRUE)))
    return FlattenedFailure(searched);
  basePhase_ = false;
  return S_OK;
}

HRESULT EditMergeSearchCursor::NextRow(IStoredRow** row) {
  if (!row) return E_POINTER;
  *row = nullptr;
  if ((mode_ == kEditSearchEdited || mode_ == kEditSearchInserted) && !deltaTable_) return S_FALSE;
  if (merging_) return NextMergedRow(row);
  if (basePhase_) {
    bool done = false;
    // When done stays false, the base rows have just ended and the delta phase is open, so the
    // same call goes on to the first delta row and the caller sees no gap.
    const HRESULT hr = NextBaseRow(row, &done);
    if (done) return hr;
  }
  return NextDeltaRow(row);
}

HRESULT EditMergeSearchCursor::NextBaseRow(IStoredRow** row, bool* done) noexcept {
  *done = true;
  const HRESULT hr = NextUneditedBaseRow(row);
  if (hr != S_FALSE || !deltaTable_ || mode_ == kEditSearchUnedited) return hr;
  *done = false;
  const HRESULT opened = OpenDeltaPhase();
  // basePhase_ is still true after a failed opening and the base cursor is gone, so the next
  // NextRow comes back here and tries the opening again.
  if (FAILED(opened)) *done = true;
  return FAILED(opened) ? FlattenedFailure(opened) : S_FALSE;
}

HRESULT EditMergeSearchCursor::NextMergedRow(IStoredRow** row) noexcept {
  const auto next = [&](int phase, IStoredRow** read) {
    // Phase 0 is the base rows, any other value the delta rows.
    return phase ? NextDeltaRow(read) : NextUneditedBaseRow(read);
  };
  return merge_.Next(order_, next, row);
}

HRESULT EditMergeSearchCursor::NextUneditedBaseRow(IStoredRow** row) noexcept {
  for (;;) {
    InterfacePtr<IStoredRow> fetched;
    const HRESULT hr = baseCursor_ ? baseCursor_->NextRow(fetched.Reset()) : S_FALSE;
    if (hr != S_OK) return hr;
    LONG oid = -1;
    if (!fetched || FAILED(fetched->OID(&oid))) return E_FAIL;
    // With base rows 5, 7 and 9 and 7 in the edited set, 5 and 9 are handed out and 7 is skipped.
    // A null set skips nothing.
    if (!editedIds_ || !editedIds_->Contains(oid)) {
      *row = fetched.Detach();
      return NoteBaseRow(row);
    }
    // The session edited this row: its delta row stands for it, and a live object of its stored
    // state is stale.
    builder_.ForgetCachedRow(oid, fetched.Get());
  }
}

HRESULT EditMergeSearchCursor::NextDeltaRow(IStoredRow** row) noexcept {
  for (;;) {
    // The member keeps the current delta row alive until the next one is fetched.
    deltaRow_.Release();
    if (!deltaCursor_) return S_FALSE;
    HRESULT hr = deltaCursor_->NextRow(deltaRow_.Reset());
    if (hr == S_FALSE) return S_FALSE;
    // Unlike the base phase, which passes its cursor's failure on, any failure here becomes
    // E_FAIL.
    if (hr != S_OK || !deltaRow_) return E_FAIL;
    hr = builder_.RowFor(deltaRow_.Get(), recycling_ == VARIANT_TRUE, row);
    // A row the base phase handed out and its caller stored since is not handed out again.
    if (hr != S_OK || !*row || !HandedOutByBase(*row)) return hr;
    (*row)->Release();
    *row = nullptr;
  }
}

HRESULT EditMergeSearchCursor::UpdateRow(IStoredRow*) { return ReturnFailureNoArguments(); }
HRESULT EditMergeSearchCursor::DeleteRow() { return ReturnFailureNoArguments(); }
HRESULT EditMergeSearchCursor::InsertRow(IRowValues*, VARIANT* newId) {
  // Initialised without being read or freed, so the caller's variant may hold anything.
  if (newId) VariantInit(newId);
  return ReturnFailureNoArguments();
}
