/*
 * Answers selection operations over table members kept in one of two forms: referenced row objects
 * in memory, or IDs that a derived class stores behind hooks. holdsRows_ decides the branch, and
 * count_ follows whichever form is current. An initialisation goes through Restart, then loading,
 * then ConnectEvents. From then on deletions reported by the table only queue IDs, and
 * ApplyPendingRemovals takes them out before members are counted, listed or opened in a cursor. A
 * restricting search, Select or passing the row limit moves the members into the ID form.
 */
#include "schema/selection_core.h"

#include <unordered_set>

#include "com/class_ids.h"
#include "com/error_manager.h"
#include "com/events_helper.h"
#include "com/typed_array.h"
#include "ole/connection_point.h"
#include "wendle/hand_out.h"
#include "schema/id_set_where_clause.h"
#include "schema/selection_walkers.h"
#include "wendle/bstring.h"
#include "wendle/variant.h"


SelectionCore::SelectionCore(IUnknown* outer) : ComObjectOn(outer) {}

// rows_ holds raw pointers, so their references have to be given back here explicitly.
SelectionCore::~SelectionCore() { ReleaseRows(); }

// The event helpers were given this object as their sink, so they are disconnected while the
// derived part still exists, before any destructor runs.
void SelectionCore::FinalRelease() noexcept { DisconnectEvents(); }

HRESULT SelectionCore::InvalidArgument(const OLECHAR* detail) {
  return ReportError(E_INVALIDARG, &IID_IObjectIdSelection, detail);
}

HRESULT SelectionCore::CheckInit(IRowTable* table, LONG selectionType) {
  if (!table) return E_POINTER;
  if (selectionType < kSelectionTypeIds || selectionType > kSelectionTypeRowsOrIds)
    return InvalidArgument(u"unknown selection type");
  return S_OK;
}

// IObjectIdSelection

HRESULT SelectionCore::Table(IRowTable** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // The temporary InterfacePtr below takes a reference of its own and Detach passes that one to
  // the caller, leaving the reference in table_ untouched.
  if (FAILED(RequireTable())) return E_FAIL;
  *out = InterfacePtr<IRowTable>(table_).Detach();
  return S_OK;
}

HRESULT SelectionCore::Count(LONG* out) {
  if (!out) return E_POINTER;
  return Guard([&] {
    // count_ is written even when the removals fail. The failure code then tells the caller that
    // queued deletions may still be included.
    const HRESULT hr = ApplyPendingRemovals();
    *out = count_;
    return hr;
  });
}

HRESULT SelectionCore::Add(LONG id) {
  if (FAILED(RequireTable())) return E_FAIL;
  return Guard([&] { return holdsRows_ ? AddRowById(id) : AddIds(1, &id); });
}

HRESULT SelectionCore::AddList(LONG n, const LONG* ids) {
  if (n < 0) return InvalidArgument(u"negative ID count");
  // A null array is accepted with a count of zero, which adds nothing.
  if (n > 0 && !ids) return E_POINTER;
  if (FAILED(RequireTable())) return E_FAIL;
  return Guard([&] { return holdsRows_ ? AddRowsByIds(n, ids) : AddIds(n, ids); });
}

HRESULT SelectionCore::Search(IRowFilter* searchFilter, VARIANT_BOOL recycling, IRowCursor** cursor) {
  return OpenCursor(searchFilter, recycling, VARIANT_FALSE, VARIANT_FALSE, cursor);
}

HRESULT SelectionCore::Update(IRowFilter* searchFilter, VARIANT_BOOL recycling, IRowCursor** cursor) {
  return OpenCursor(searchFilter, recycling, VARIANT_TRUE, VARIANT_FALSE, cursor);
}

HRESULT SelectionCore::Select(IRowFilter* searchFilter, LONG, LONG option, IWorkspace* workspace,
                              IObjectIdSelection** selection) {
  if (!selection) return E_POINTER;
  *selection = nullptr;
  if (FAILED(RequireTable())) return E_FAIL;
  return Guard([&] {
    InterfacePtr<IRowCursor> cursor;
    InterfacePtr<ISelectionSetControl> made;
    InterfacePtr<IObjectIdSelection> result;
    // ConvertToIds is called in either form, so a class's hook must accept a selection that
    // already holds IDs. The chain stops at the first failure, and the cursor must be open before
    // InitFromCursor reads it. A recycling cursor is asked for here, unlike in LoadRows, where the
    // row objects themselves are kept.
    if (FAILED(ConvertToIds()) || FAILED(Search(searchFilter, VARIANT_TRUE, cursor.Reset())) ||
        FAILED(made.CreateInstance(SelectionClassId(), nullptr, CLSCTX_SERVER_CONTEXTS)) ||
        FAILED(made->InitFromCursor(table_.Get(), cursor.Get(), option, workspace ? workspace : container_.Get())) ||
        FAILED(result.QueryFrom(made)))
      return E_FAIL;
    *selection = result.Detach();
    return S_OK;
  });
}

HRESULT SelectionCore::Refresh() {
  if (FAILED(RequireTable())) return E_FAIL;
  return Guard([&] {
    if (FAILED(ApplyPendingRemovals())) return E_FAIL;
    return holdsRows_ ? RefreshRows() : S_OK;
  });
}

HRESULT SelectionCore::IdEnumerator(IObjectIdEnumerator** ids) {
  if (!ids) return E_POINTER;
  *ids = nullptr;
  if (FAILED(RequireTable())) return E_FAIL;
  return Guard([&] {
    if (FAILED(ApplyPendingRemovals())) return E_FAIL;
    return holdsRows_ ? CreateIdListEnumerator(this, count_, ids) : OpenIdEnumerator(ids);
  });
}

HRESULT SelectionCore::RemoveList(LONG n, const LONG* ids) {
  if (n < 0) return InvalidArgument(u"negative ID count");
  if (n > 0 && !ids) return E_POINTER;
  if (FAILED(RequireTable())) return E_FAIL;
  return Guard([&] {
    if (!holdsRows_) return RemoveIds(n, ids);
    RemoveRowsByIds(n, ids);
    return S_OK;
  });
}

// IObjectEventsSink

HRESULT SelectionCore::OnObjectCreated(IObjectRow*) { return S_OK; }

HRESULT SelectionCore::OnObjectDeleted(IObjectRow* object) {
  return Guard([&] {
    // Only the ID is queued; the members stay unchanged until ApplyPendingRemovals runs. ReadId
    // answers false for a null object, which is then passed over.
    LONG id;
    if (ReadId(object, &id)) pendingRemovals_.Add(id);
    return S_OK;
  });
}

HRESULT SelectionCore::OnObjectChanged(IObjectRow*) { return S_OK; }

// IWorkspaceChangeSink

HRESULT SelectionCore::WorkspaceChange1(LONG) { return S_OK; }
HRESULT SelectionCore::WorkspaceChange2(LONG) { return S_OK; }
HRESULT SelectionCore::WorkspaceChange3() { return S_OK; }
HRESULT SelectionCore::WorkspaceChange4() { return S_OK; }
HRESULT SelectionCore::WorkspaceChange5() { return S_OK; }
HRESULT SelectionCore::WorkspaceChange7() { return S_OK; }

HRESULT SelectionCore::WorkspaceChange6() {
  if (!table_) return S_OK;
  // Held rows may carry outdated values as well as be gone, so they are read again. In the ID form
  // there are no values to renew, and only the IDs reported as deleted have to go.
  if (holdsRows_) return Refresh();
  return Guard([&] {
    std::vector<LONG> ids;
    if (FAILED(UndoneDeletions(&ids))) return E_FAIL;
    return ids.empty() ? S_OK : RemoveIds(LONG(ids.size()), ids.data());
  });
}

// Shared steps

void SelectionCore::Restart(IRowTable* newTable, IWorkspace* newContainer) {
  // The events go first, because disconnecting needs the sources that were connected, and no
  // notification should reach a half-reset selection. count_ is set separately below, since
  // ReleaseRows leaves it alone when the selection was in the ID form.
  DisconnectEvents();
  ReleaseRows();
  pendingRemovals_.Reset();
  filter_ = nullptr;
  table_.Assign(newTable);
  container_.Assign(newContainer);
  holdsRows_ = true;
  idsPastRowLimit_ = false;
  count_ = 0;
}

// A copy is needed because NarrowFilterToIds and LoadRows rewrite its sub-fields, which would
// otherwise change the caller's filter. The old copy is dropped first, so a failure does not leave
// an earlier filter in force.
HRESULT SelectionCore::KeepFilterCopy(IRowFilter* source) {
  filter_ = nullptr;
  if (!source) return S_OK;
  return SUCCEEDED(CopyQueryFilter(source, filter_.Reset())) ? S_OK : E_FAIL;
}

HRESULT SelectionCore::NarrowFilterToIds() {
  if (!filter_) return S_OK;
  BString oidField;
  if (FAILED(table_->OIDFieldName(&oidField))) return E_FAIL;
  // With an ID field named OID and a geometry field named Shape, a spatial filter ends up with
  // "OID, Shape" and a plain filter with "OID".
  String subFields = TextOf(oidField);
  if (auto spatial = InterfacePtr<ISpatialRowFilter>::ConstructQuery(filter_)) {
    BString geometryField;
    if (FAILED(spatial->GeometryField(&geometryField))) return E_FAIL;
    if (geometryField.Length() > 0) subFields += u", " + TextOf(geometryField);
  }
  return SUCCEEDED(filter_->SetSubFields(BString(subFields))) ? S_OK : E_FAIL;
}

HRESULT SelectionCore::LoadRows(LONG option) {
  ReleaseRows();
  holdsRows_ = true;
  if (option == kSelectionOptionEmpty) return S_OK;
  // The held rows must carry all fields, so this also undoes an earlier NarrowFilterToIds on the
  // same copy.
  if (filter_ && FAILED(filter_->SetSubFields(BString(u"*")))) return E_FAIL;
  InterfacePtr<IRowCursor> cursor;
  // Not recycling: the rows outlive the next cursor step, so they must be separate objects.
  if (FAILED(table_->Search(filter_.Get(), VARIANT_FALSE, cursor.Reset())) || !cursor) return E_FAIL;
  InterfacePtr<IStoredRow> row;
  while (cursor->NextRow(row.Reset()) == S_OK && row) {
    AppendRow(row.Get());
    if (option == kSelectionOptionOnlyOne) return S_OK;
    // Exactly kSelectionRowLimit rows are still held; the row after that releases them all and
    // answers S_FALSE, so the caller can choose the ID form.
    if (count_ > kSelectionRowLimit) {
      ReleaseRows();
      return S_FALSE;
    }
  }
  return S_OK;
}

void SelectionCore::ConnectEvents() {
  // Drops earlier connections first, so connecting twice does not deliver an event twice.
  DisconnectEvents();
  editState_.QueryFrom(table_);
  if (auto dataset = InterfacePtr<IDataset>::ConstructQuery(table_))
    if (FAILED(dataset->Workspace(tableWorkspace_.Reset()))) tableWorkspace_ = nullptr;
  workspaceHelper_ = ConnectedEventsHelper(CLSID_WorkspaceEditEventsHelper, static_cast<IWorkspaceChangeSink*>(this),
                               IID_IWorkspaceChangeSink, tableWorkspace_.Get());
  objectHelper_ = ConnectedEventsHelper(CLSID_ObjectClassEventsHelper, static_cast<IObjectEventsSink*>(this),
                            IID_IObjectEventsSink, table_.Get());
  // Recorded only when the connection was made, so DisconnectEvents later passes the very table
  // the helper was connected to, even if table_ has changed.
  if (objectHelper_) objectSource_ = table_;
}

void SelectionCore::DisconnectEvents() noexcept {
  // Both helpers are disconnected while their sources are still referenced; the pointers are
  // cleared only afterwards.
  DisconnectEventsHelper(workspaceHelper_, tableWorkspace_.Get());
  DisconnectEventsHelper(objectHelper_, objectSource_.Get());
  objectSource_ = nullptr;
  tableWorkspace_ = nullptr;
  editState_ = nullptr;
}

HRESULT SelectionCore::ApplyPendingRemovals() {
  if (pendingRemovals_.count == 0) return S_OK;
  // The IDs are copied and the queue emptied before RemoveList runs, so a deletion reported during
  // the removal lands in the fresh queue and is not wiped with the old entries.
  const std::vector<LONG> ids(pendingRemovals_.begin(), pendingRemovals_.end());
  pendingRemovals_.Reset();
  const HRESULT hr = RemoveList(LONG(ids.size()), ids.data());
  if (FAILED(hr))
    for (LONG id : ids) pendingRemovals_.Add(id);  // tried again before the next read
  return hr;
}

HRESULT SelectionCore::OpenCursor(IRowFilter* searchFilter, VARIANT_BOOL recycling, VARIANT_BOOL update,
                                  VARIANT_BOOL classUpdate, IRowCursor** cursor) {
  if (!cursor) return E_POINTER;
  *cursor = nullptr;
  if (FAILED(RequireTable())) return E_FAIL;
  return Guard([&] {
    if (FAILED(ApplyPendingRemovals())) return E_FAIL;
    if (holdsRows_) {
      BString where;
      // A filter whose where clause cannot be read counts as restricting. No filter, or an empty
      // clause, keeps the row form and walks the held rows.
      const bool restricts = searchFilter && (FAILED(searchFilter->WhereClause(&where)) || where.Length() > 0);
      if (!restricts) return CreateIdListCursor(this, searchFilter, count_, recycling, update, classUpdate, cursor);
      if (FAILED(ConvertToIds())) return E_FAIL;
    }
    return OpenIdCursor(searchFilter, recycling, update, classUpdate, cursor);
  });
}

// Works on row-form selections on both sides, as HoldsRowOf fails in the ID form. Membership is
// compared by object ID, not by row pointer. The result is handed out only when complete; a
// failure midway discards the partly filled selection.
HRESULT SelectionCore::CombineRows(ISelectionSetControl* other, LONG operation, IObjectIdSelection** result) {
  InterfacePtr<ISelectionSetControl> made;
  InterfacePtr<IObjectIdSelection> selection;
  LONG otherCount = 0;
  if (FAILED(made.CreateInstance(SelectionClassId(), nullptr, CLSCTX_SERVER_CONTEXTS)) ||
      FAILED(made->InitEmpty(table_.Get(), container_.Get(), nullptr)) || FAILED(other->CurrentCount(&otherCount)))
    return E_FAIL;
  // Adds the held rows whose membership in the other is `inOther`.
  auto addMine = [&](bool inOther) {
    for (IStoredRow* row : rows_) {
      VARIANT_BOOL contains = VARIANT_FALSE;
      if (FAILED(other->ContainsRow(row, &contains))) return E_FAIL;
      if ((contains == VARIANT_TRUE) == inOther && FAILED(made->AddRow(row))) return E_FAIL;
    }
    return S_OK;
  };
  // Adds the other's rows whose membership in this selection is `inMine`.
  auto addTheirs = [&](bool inMine) {
    for (LONG i = 0; i < otherCount; ++i) {
      InterfacePtr<IStoredRow> row;
      VARIANT_BOOL contains = VARIANT_FALSE;
      if (FAILED(other->RowAt(i, row.Reset())) || FAILED(HoldsRowOf(row.Get(), &contains))) return E_FAIL;
      if ((contains == VARIANT_TRUE) == inMine && FAILED(made->AddRow(row.Get()))) return E_FAIL;
    }
    return S_OK;
  };
  // With held rows 1, 2, 3 and the other's 2, 3, 4: union adds 1, 2, 3, then 4; intersection adds
  // 2, 3 from the other; difference adds 1; symmetric difference adds 1, then 4. An unknown
  // operation keeps the preset E_FAIL.
  HRESULT hr = E_FAIL;
  switch (operation) {
    case kCombineUnion:
      hr = S_OK;
      for (IStoredRow* row : rows_)
        if (SUCCEEDED(hr)) hr = made->AddRow(row);
      if (SUCCEEDED(hr)) hr = addTheirs(false);
      break;
    case kCombineIntersection:
      hr = addTheirs(true);
      break;
    case kCombineDifference:
      hr = addMine(false);
      break;
    case kCombineSymmetricDifference:
      hr = addMine(false);
      if (SUCCEEDED(hr)) hr = addTheirs(false);
      break;
  }
  if (FAILED(hr) || FAILED(selection.QueryFrom(made))) return E_FAIL;
  *result = selection.Detach();
  return S_OK;
}

// The held rows

HRESULT SelectionCore::HeldRowIds(std::vector<LONG>* ids) const {
  ids->clear();
  ids->reserve(size_t(rows_.count));
  for (IStoredRow* row : rows_) {
    LONG id;
    if (!ReadId(row, &id)) return E_FAIL;
    ids->push_back(id);
  }
  return S_OK;
}

void SelectionCore::ReleaseRows() noexcept {
  ReleaseAll(rows_);
  heldIds_.Clear();
  idlessRows_ = 0;
  // In the ID form count_ counts stored IDs, so releasing leftover rows must not clear it.
  if (holdsRows_) count_ = 0;
}

HRESULT SelectionCore::HeldRowAt(LONG index, IStoredRow** row) const {
  if (!row) return E_POINTER;
  *row = nullptr;
  if (index < 0 || index >= rows_.count) return E_FAIL;
  *row = rows_.data[index];
  (*row)->AddRef();
  return S_OK;
}

HRESULT SelectionCore::AppendRow(IStoredRow* row) {
  if (!row) return E_POINTER;
  return Guard([&] {
    LONG id;
    const bool identified = ReadId(row, &id);
    // In the ID form the ID is all that can be kept, so a row without one is refused.
    if (!holdsRows_) return identified ? AddIds(1, &id) : E_FAIL;
    // Rows may repeat an ID. `known` remembers that an earlier row already put it in the set, so
    // undoing a failed append does not take it from that row.
    const bool known = identified && heldIds_.Contains(id);
    if (identified) heldIds_.Set(id, true);
    try {
      rows_.Add(row);
    } catch (...) {  // out of memory: the ID goes again
      if (identified && !known) heldIds_.Remove(id);
      throw;
    }
    // The reference is taken only after the array has accepted the pointer; a failed append
    // therefore leaks none.
    row->AddRef();
    if (!identified) ++idlessRows_;
    ++count_;
    return S_OK;
  });
}

HRESULT SelectionCore::HoldsRowOf(IStoredRow* row, VARIANT_BOOL* contains) const {
  if (!contains) return E_POINTER;
  *contains = VARIANT_FALSE;
  if (!row) return E_POINTER;
  LONG id;
  if (!holdsRows_ || !ReadId(row, &id)) return E_FAIL;
  return HandOutFlag(heldIds_.Contains(id), contains);
}

HRESULT SelectionCore::UndoneDeletions(std::vector<LONG>* ids) const {
  ids->clear();
  if (!editState_) return S_OK;
  VARIANT_BOOL active = VARIANT_FALSE;
  LONG n = 0;
  if (FAILED(editState_->IsActive(&active))) return E_FAIL;
  if (active != VARIANT_TRUE) return S_OK;
  if (FAILED(editState_->RemovedIdCount(&n))) return E_FAIL;
  if (n <= 0) return S_OK;
  // The array is sized before the call that fills it, and cleared on failure so that its zeros are
  // not taken for IDs.
  ids->resize(size_t(n));
  if (FAILED(editState_->RemovedIds(n, ids->data()))) {
    ids->clear();
    return E_FAIL;
  }
  return S_OK;
}

bool SelectionCore::ReadId(IStoredRow* row, LONG* id) {
  *id = -1;
  return row && SUCCEEDED(row->OID(id));
}

HRESULT SelectionCore::AddRowById(LONG id) {
  // While a held row has no known ID, nobody can tell whether the new ID would duplicate it, so
  // additions by ID are refused.
  if (idlessRows_ > 0) return E_FAIL;
  if (heldIds_.Contains(id)) return S_OK;
  HRESULT added;
  if (AddedPastRowLimit(1, &id, &added)) return added;
  InterfacePtr<IStoredRow> row;
  if (FAILED(table_->GetRow(id, row.Reset())) || !row) return E_FAIL;
  return AppendRow(row.Get());
}

HRESULT SelectionCore::AddRowsByIds(LONG n, const LONG* ids) {
  if (idlessRows_ > 0) return E_FAIL;
  FlatIdMap<bool> listed;
  std::vector<LONG> wanted;
  for (LONG i = 0; i < n; ++i) {
    // Skips held IDs and repeats within the list: with 5 held, the list 5, 7, 7, 9 leaves 7, 9.
    // This also makes the row-limit test below count just the real additions.
    if (heldIds_.Contains(ids[i]) || listed.Contains(ids[i])) continue;
    listed.Set(ids[i], true);
    wanted.push_back(ids[i]);
  }
  if (wanted.empty()) return S_OK;
  HRESULT added;
  if (AddedPastRowLimit(LONG(wanted.size()), wanted.data(), &added)) return added;
  Variant array;
  InterfacePtr<IRowCursor> cursor;
  if (FAILED(TypedArray(VT_I4, wanted.data(), int32_t(wanted.size())).ToVariant(&array)) ||
      FAILED(table_->GetRows(array, VARIANT_FALSE, cursor.Reset())) || !cursor)
    return E_FAIL;
  InterfacePtr<IStoredRow> row;
  while (cursor->NextRow(row.Reset()) == S_OK && row) AppendRow(row.Get());
  return S_OK;
}

bool SelectionCore::AddedPastRowLimit(LONG n, const LONG* ids, HRESULT* added) {
  // Reaching the limit is allowed: with count_ one below it, one new ID stays in row form and two
  // convert. The sum is formed in size_t so that it cannot overflow LONG.
  if (!idsPastRowLimit_ || size_t(count_) + size_t(n) <= size_t(kSelectionRowLimit)) return false;
  bool converted = false;
  *added = ConvertAddingIds(n, ids, &converted);
  if (!converted) idsPastRowLimit_ = false;  // the rows stay held, from now on without a limit
  return converted;
}

HRESULT SelectionCore::ConvertAddingIds(LONG n, const LONG* ids, bool* converted) {
  *converted = SUCCEEDED(ConvertToIds());
  // IDs are added only after the conversion succeeded. An AddIds failure still leaves *converted
  // true, because the selection is by then in the ID form.
  return *converted ? AddIds(n, ids) : E_FAIL;
}

void SelectionCore::RemoveRowsByIds(LONG n, const LONG* ids) {
  if (n <= 0) return;
  const std::unordered_set<LONG> removed(ids, ids + n);
  int32_t kept = 0;
  // Counted anew, since the loop asks every row for its ID again.
  idlessRows_ = 0;
  for (IStoredRow* row : rows_) {
    LONG id;
    const bool identified = ReadId(row, &id);
    if (identified && removed.count(id)) {
      heldIds_.Remove(id);
      row->Release();
    } else {
      if (!identified) ++idlessRows_;
      // Compacts in place: `kept` never passes the read position, so no unread pointer is
      // overwritten. Of five rows with two removed, three move to the front and RemoveAt cuts the
      // last two entries, whose references were released or moved forward.
      rows_.data[kept++] = row;
    }
  }
  rows_.RemoveAt(rows_.count - kept, kept);
  count_ = kept;
}

HRESULT SelectionCore::RefreshRows() {
  if (rows_.count == 0) return S_OK;
  InterfacePtr<IRowTable> rowTable;
  std::vector<LONG> ids;
  String clause;
  // The clause and filter are built completely before ReleaseRows, so a row without an ID or a
  // failing build leaves the held rows as they were. Afterwards the rows stand in the order the
  // search returns them, which may differ from the order of adding.
  if (FAILED(rows_.data[0]->Table(rowTable.Reset())) || !rowTable || FAILED(HeldRowIds(&ids)) ||
      FAILED(BuildIdListClause(rowTable.Get(), LONG(ids.size()), ids.data(), VARIANT_FALSE, &clause)))
    return E_FAIL;
  InterfacePtr<IRowFilter> byIds;
  if (FAILED(CopyQueryFilter(nullptr, byIds.Reset())) || FAILED(byIds->SetWhereClause(BString(clause)))) return E_FAIL;
  ReleaseRows();
  InterfacePtr<IRowCursor> cursor;
  if (FAILED(rowTable->Search(byIds.Get(), VARIANT_FALSE, cursor.Reset())) || !cursor) return E_FAIL;
  InterfacePtr<IStoredRow> row;
  while (cursor->NextRow(row.Reset()) == S_OK && row) AppendRow(row.Get());
  return S_OK;
}
