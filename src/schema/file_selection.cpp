/*
 * Keeps the chosen rows of one table in memory, either as row objects or as a set of IDs, with
 * holdsRows_ telling which form is current. An Init method restarts the shared state and then
 * fills one form. Loading IDs runs ResetIdSet, LoadIds and RecountIds in that order, because the
 * set must exist before IDs go in and count_ is read back from it. Combine reaches the other
 * operand through its interfaces, and either joins the held rows or turns both operands into IDs
 * and wraps the resulting set in a new selection.
 */
#include "schema/file_selection.h"

#include "com/class_ids.h"
#include "com/error_manager.h"
#include "com/method_bodies.h"
#include "wendle/hand_out.h"
#include "schema/id_set_where_clause.h"
#include "schema/record_number_set.h"

ComObjectBase* CreateFileSelection(IUnknown* outer) { return CreateComObject<FileSelection>(outer); }

const CLSID& FileSelection::SelectionClassId() const noexcept { return CLSID_FileSelection; }

HRESULT FileSelection::InitFromIdSet(IRowTable* newTable, IObjectIdSet* ids) {
  return Initialize([&] {
    Restart(newTable, nullptr);
    // Must be false before RecountIds runs, which in row form returns at once and would leave
    // count_ without the size of the set.
    holdsRows_ = false;
    idSet_.Assign(ids);
    return RecountIds();
  });
}

void FileSelection::ForgetMembers() {
  Restart(nullptr, nullptr);
  idSet_ = nullptr;
}

// IObjectIdSelection

HRESULT FileSelection::ReservedQuery(IUnknown** query) {
  if (!query) return E_POINTER;
  *query = nullptr;
  return E_NOTIMPL;
}

HRESULT FileSelection::MakePermanent() { return ReturnNotImplemented(); }

HRESULT FileSelection::Combine(IObjectIdSelection* other, LONG operation, IObjectIdSelection** result) {
  if (!result) return E_POINTER;
  *result = nullptr;
  if (!other) return E_POINTER;
  // Both interfaces are needed later: the state tells the form and gives the set, the control
  // converts the other operand to IDs.
  auto state = InterfacePtr<IFileSelectionState>::ConstructQuery(other);
  auto control = InterfacePtr<ISelectionSetControl>::ConstructQuery(other);
  if (!state || !control) return InvalidArgument(u"the other selection is no FileSelection");
  if (!IsKnownOperation(operation) || FAILED(RequireTable())) return E_FAIL;
  return Guard([&] {
    LONG otherCount = 0;
    VARIANT_BOOL otherHoldsRows = VARIANT_FALSE;
    // Pending removals are applied first, so that count_ in the test below no longer includes rows
    // that are due to go.
    if (FAILED(ApplyPendingRemovals()) || FAILED(other->Count(&otherCount)) ||
        FAILED(state->HoldsRows(&otherHoldsRows)))
      return E_FAIL;
    // The sum of both counts must stay below the limit, rows in common counted twice. With a limit
    // of 100, say, 60 and 39 rows are combined as rows, while 60 and 40 go through IDs.
    if (holdsRows_ && otherHoldsRows == VARIANT_TRUE && count_ + otherCount < kSelectionRowLimit)
      return CombineRows(control.Get(), operation, result);
    return CombineIds(control.Get(), operation, result);
  });
}

// Combines the two ID sets into a third and builds the result on that. Both operands stay in ID
// form afterwards, even when a later step fails.
HRESULT FileSelection::CombineIds(ISelectionSetControl* other, LONG operation, IObjectIdSelection** result) {
  auto otherState = InterfacePtr<IFileSelectionState>::ConstructQuery(other);
  InterfacePtr<IRecordNumberList> mine, theirs, combined;
  // The order matters: each operand is converted before its set is fetched. RecordNumbers answers
  // S_OK with a null list when there is no set, hence the separate test of theirs.
  if (FAILED(ConvertToIds()) || FAILED(other->ConvertToIds()) || !otherState ||
      FAILED(otherState->RecordNumbers(theirs.Reset())) || !theirs || FAILED(mine.QueryFrom(idSet_)))
    return E_FAIL;
  // Stays E_FAIL if no case matches, so an operation without a case here ends as a failure instead
  // of using the null combined set.
  HRESULT hr = E_FAIL;
  switch (operation) {
    case kCombineUnion: hr = mine->Or(theirs.Get(), combined.Reset()); break;
    case kCombineIntersection: hr = mine->And(theirs.Get(), combined.Reset()); break;
    // Unlike the other three operations, this one depends on the order of the operands: this
    // selection's set is the one subtracted from.
    case kCombineDifference: hr = mine->Difference(theirs.Get(), combined.Reset()); break;
    case kCombineSymmetricDifference: hr = mine->XOr(theirs.Get(), combined.Reset()); break;
  }
  auto ids = InterfacePtr<IObjectIdSet>::ConstructQuery(combined);
  if (FAILED(hr) || !ids) return E_FAIL;
  FileSelection* made = NewComObject<FileSelection>(nullptr);
  if (!made) return ReportError(E_OUTOFMEMORY, &IID_IObjectIdSelection, nullptr);
  // Holds the new selection while it is initialised and lets go of it on each return. The
  // QueryInterface at the end gives the caller a reference of its own before that happens.
  ObjectRef hold(made);
  if (FAILED(made->InitFromIdSet(table_.Get(), ids.Get()))) return E_FAIL;
  return made->QueryInterface(IID_IObjectIdSelection, reinterpret_cast<void**>(result));
}

// ISelectionSetControl

HRESULT FileSelection::InitEmpty(IRowTable* newTable, IWorkspace* workspace, IRowTable*) {
  // Checked before Initialize is entered, so a refused argument returns before Restart has
  // replaced the present table and members.
  const HRESULT hr = CheckInit(newTable, kSelectionTypeRows);
  if (FAILED(hr)) return hr;
  return Initialize([&] {
    Restart(newTable, workspace);
    idSet_ = nullptr;
    return S_OK;
  });
}

HRESULT FileSelection::InitFromFilter(IRowTable* newTable, IRowFilter* newFilter, LONG selectionType, LONG option,
                                      IWorkspace* workspace) {
  const HRESULT hr = CheckInit(newTable, selectionType);
  if (FAILED(hr)) return hr;
  return Initialize([&] {
    Restart(newTable, workspace);
    idSet_ = nullptr;
    // The filter copy must be in place before the branch below, since SelectIds searches through
    // filter_ and not through newFilter.
    if (FAILED(KeepFilterCopy(newFilter))) return E_FAIL;
    return selectionType == kSelectionTypeRows ? LoadRows(option) : SelectIds(option);
  });
}

HRESULT FileSelection::InitFromCursor(IRowTable* newTable, IRowCursor* cursor, LONG option, IWorkspace* workspace) {
  if (!cursor) return E_POINTER;
  const HRESULT hr = CheckInit(newTable, kSelectionTypeIds);
  if (FAILED(hr)) return hr;
  return Initialize([&] {
    Restart(newTable, workspace);
    holdsRows_ = false;
    // ResetIdSet asks table_ for its row count, so it can only follow Restart.
    return FAILED(ResetIdSet()) ? E_FAIL : LoadIds(option == kSelectionOptionOnlyOne, cursor);
  });
}

HRESULT FileSelection::ConvertToIds() {
  if (!holdsRows_) return S_OK;
  if (FAILED(RequireTable())) return E_FAIL;
  return Guard([&] {
    std::vector<LONG> ids;
    // ResetIdSet puts an empty set in place of the present one. The old set is kept here so that a
    // failing Add can put it back, with the rows and holdsRows_ still untouched.
    InterfacePtr<IObjectIdSet> previous = idSet_;
    if (FAILED(HeldRowIds(&ids)) || FAILED(ResetIdSet())) return E_FAIL;
    for (LONG id : ids) {
      if (FAILED(idSet_->Add(id))) {
        idSet_ = previous;
        return E_FAIL;
      }
    }
    ReleaseRows();
    // Cleared before the recount, which does nothing while the flag says row form.
    holdsRows_ = false;
    return RecountIds();
  });
}

HRESULT FileSelection::RecountIds() {
  if (holdsRows_) return S_OK;
  return idSet_ && SUCCEEDED(idSet_->Count(&count_)) ? S_OK : E_FAIL;
}

HRESULT FileSelection::CurrentCount(LONG* out) { return HandOutValue(count_, out); }

HRESULT FileSelection::RowAt(LONG index, IStoredRow** row) { return HeldRowAt(index, row); }

HRESULT FileSelection::AddRow(IStoredRow* row) { return AppendRow(row); }

HRESULT FileSelection::ContainsRow(IStoredRow* row, VARIANT_BOOL* contains) { return HoldsRowOf(row, contains); }

HRESULT FileSelection::OpenStored(IWorkspace* workspace, LONG selectionId) {
  return ReturnNotImplemented(workspace, selectionId);
}

HRESULT FileSelection::StoreWorkspace(IWorkspace** workspace) {
  if (!workspace) return E_POINTER;
  *workspace = nullptr;
  return S_OK;
}

HRESULT FileSelection::SelectionId(LONG* selectionId) {
  if (!selectionId) return E_POINTER;
  *selectionId = -1;
  return E_NOTIMPL;
}

HRESULT FileSelection::SelectedObjectsTable(IRowTable** idTable) {
  if (!idTable) return E_POINTER;
  *idTable = nullptr;
  return E_NOTIMPL;
}

// IFileSelectionState

HRESULT FileSelection::RecordNumbers(IRecordNumberList** numbers) {
  if (!numbers) return E_POINTER;
  *numbers = nullptr;
  // The result of the query is not passed on: without a set, or when the query fails, the caller
  // gets S_OK and must test the pointer for null.
  if (idSet_) idSet_->QueryInterface(IID_IRecordNumberList, reinterpret_cast<void**>(numbers));
  return S_OK;
}

HRESULT FileSelection::HoldsRows(VARIANT_BOOL* out) { return HandOutFlag(holdsRows_, out); }

// SelectionCore's hooks

HRESULT FileSelection::AddIds(LONG n, const LONG* ids) {
  if (!idSet_) return E_FAIL;
  for (LONG i = 0; i < n; ++i) idSet_->Add(ids[i]);  // a negative ID is refused by the set: no member
  // The count is read from the set rather than raised by n, because not each ID given becomes a
  // new member: 4, 4 and -1 add one at most.
  return RecountIds();
}

HRESULT FileSelection::RemoveIds(LONG n, const LONG* ids) {
  auto numbers = InterfacePtr<IRecordNumberList>::ConstructQuery(idSet_);
  // An empty range to begin with (0 to -1), which no ID lies in until the set has given its own
  // limits. With limits 0 and 9, ID 12 is passed over and never reaches Remove.
  LONG minimum = 0, maximum = -1;
  if (!numbers || FAILED(numbers->GetMinimum(&minimum)) || FAILED(numbers->GetMaximum(&maximum))) return E_FAIL;
  for (LONG i = 0; i < n; ++i)
    if (ids[i] >= minimum && ids[i] <= maximum) idSet_->Remove(ids[i]);
  return RecountIds();
}

// Restricts a copy of the filter to the ID set, so the restriction is not written into the
// caller's own filter, then lets the table open the cursor.
HRESULT FileSelection::OpenIdCursor(IRowFilter* searchFilter, VARIANT_BOOL recycling, VARIANT_BOOL update,
                                    VARIANT_BOOL, IRowCursor** cursor) {
  InterfacePtr<IRowFilter> copy;
  InterfacePtr<IQueryFilterIdSet> restricted;
  if (!idSet_ || FAILED(CopyQueryFilter(searchFilter, copy.Reset())) || FAILED(restricted.QueryFrom(copy)) ||
      FAILED(restricted->SetIdSet(idSet_.Get())))
    return E_FAIL;
  return update ? table_->Update(copy.Get(), recycling, cursor) : table_->Search(copy.Get(), recycling, cursor);
}

HRESULT FileSelection::OpenIdEnumerator(IObjectIdEnumerator** ids) {
  auto numbers = InterfacePtr<IRecordNumberList>::ConstructQuery(idSet_);
  return numbers ? numbers->CreateEnumerator(ids) : E_FAIL;
}

// Private steps

HRESULT FileSelection::ResetIdSet() {
  LONG rows = 0;
  // Null stands for no filter: the whole table is counted.
  if (FAILED(table_->RowCount(nullptr, &rows))) return E_FAIL;
  RecordNumberSet* set = NewComObject<RecordNumberSet>(nullptr);
  if (!set) return ReportError(E_OUTOFMEMORY, &IID_IObjectIdSelection, nullptr);
  ObjectRef hold(set);
  // The last ID of the range is one less than the row count: 500 rows give 0 to 499, and an empty
  // table gives 0 to -1.
  if (FAILED(set->Initialize(0, rows - 1))) return E_FAIL;
  // Replaced only as the last step, so each failure above leaves the present set in idSet_.
  idSet_.Assign(static_cast<IObjectIdSet*>(set));
  return S_OK;
}

HRESULT FileSelection::LoadIds(bool onlyFirst, IRowCursor* cursor) {
  InterfacePtr<IStoredRow> row;
  // Compares with S_OK because S_FALSE, a success code too, would pass a SUCCEEDED test and keep
  // the loop going.
  while (cursor->NextRow(row.Reset()) == S_OK && row) {
    LONG id;
    // One row whose ID cannot be read or added fails the whole load, and count_ is then not
    // refreshed.
    if (!ReadId(row.Get(), &id) || FAILED(idSet_->Add(id))) return E_FAIL;
    if (onlyFirst) break;
  }
  return RecountIds();
}

HRESULT FileSelection::SelectIds(LONG option) {
  holdsRows_ = false;
  if (FAILED(ResetIdSet())) return E_FAIL;
  // The empty option needs no search; the recount sets count_ from the new, empty set.
  if (option == kSelectionOptionEmpty) return RecountIds();
  InterfacePtr<IRowCursor> cursor;
  // A recycling cursor is enough here, as LoadIds takes the ID from each row before asking for the
  // next and keeps no row.
  if (FAILED(NarrowFilterToIds()) || FAILED(table_->Search(filter_.Get(), VARIANT_TRUE, cursor.Reset())) || !cursor)
    return E_FAIL;
  return LoadIds(option == kSelectionOptionOnlyOne, cursor.Get());
}
