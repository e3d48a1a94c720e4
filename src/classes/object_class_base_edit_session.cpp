// ObjectClassBase's part in a workspace's edit session: the class's own edit session, its cached
// mode, and its caches kept in step with aborted operations, undos and redos.
#include <new>
#include <vector>

#include "classes/object_class_base.h"
#include "com/error_codes.h"
#include "com/error_manager.h"
#include "com/typed_array.h"
#include "ole/hand_out.h"

// IEditSessionSink.

HRESULT ObjectClassBase::IsBeingEdited(VARIANT_BOOL* edited) { return HandOutFlag(cachedMode, edited); }

// Does nothing when a session is already open. Otherwise the answer comes from StartClassSession,
// where S_FALSE means the class stays out of the session without an error. S_FALSE passes the
// FAILED test below, so a reason already left in editSessionStatus survives.
HRESULT ObjectClassBase::StartEditing(VARIANT_BOOL withUndoRedo) {
  if (cachedMode) return S_OK;
  const HRESULT hr = StartClassSession(withUndoRedo);
  // Out of a session its workspace may be running (a restart after a failed stop): writes wait.
  if (FAILED(hr)) editSessionStatus = kEditSessionRequired;
  return hr;
}

// Runs the checks in order and sets cachedMode last, so an early return leaves the class outside a
// session. A refusal answers S_FALSE, with its reason in editSessionStatus where there is one; a
// class that does not support sessions leaves the status at 0.
HRESULT ObjectClassBase::StartClassSession(VARIANT_BOOL withUndoRedo) noexcept {
  editSessionStatus = 0;
  VARIANT_BOOL flag = VARIANT_FALSE;
  // A failing HasOID counts as having no OID field and ends in S_FALSE, while a failing CanEdit
  // further down goes back to the caller as a failure.
  if (FAILED(HasOID(&flag)) || !flag) {
    editSessionStatus = kNoOidField;
    return S_FALSE;
  }
  if (!SupportsEditSessions()) return S_FALSE;
  if (HRESULT hr = CanEdit(&flag); FAILED(hr)) return hr;
  if (!flag) {
    editSessionStatus = kNoPermission;
    return S_FALSE;
  }
  if (KeepsDictionaryRecords() && HasUniqueAttributeIndex()) {
    editSessionStatus = kUniqueIndexDeclinesEditing;
    return S_FALSE;
  }
  InterfacePtr<IWorkspace> workspace;
  if (FAILED(Workspace(workspace.Reset()))) workspace.Release();  // the session then asks no workspace
  if (HRESULT hr = editSession.Start(workspace.Get(), static_cast<IRowTable*>(this), withUndoRedo); FAILED(hr)) {
    // Duplicate field names are a refusal by this class, not an error of the start. Turning the
    // code into S_FALSE keeps StartEditing from replacing it with kEditSessionRequired.
    if (hr != kDuplicateFieldNames) return hr;
    editSessionStatus = hr;
    return S_FALSE;
  }
  // Both pointers are queried from the session itself, so they belong to its lifetime and
  // LetGoOfEditSession drops them with it. For a class that keeps dictionary records
  // rowWriteHandler stays empty.
  storageDelegate = InterfacePtr<IRowTable>::ConstructQuery(editSession.Get());
  rowWriteHandler.Release();
  if (!KeepsDictionaryRecords()) rowWriteHandler = InterfacePtr<IClassSetOperations>::ConstructQuery(editSession.Get());
  cachedMode = true;
  return S_OK;
}

// Pending rows are settled before the session stops: flushed when saving, discarded otherwise. A
// failed flush returns with the session still open and nothing stopped. The spatial cache is
// emptied even when no session is running.
HRESULT ObjectClassBase::StopEditing(VARIANT_BOOL save) {
  if (spatialCache) spatialCache->Empty();
  if (!cachedMode) return S_FALSE;
  if (save) {
    if (HRESULT hr = FlushPendingRows(); FAILED(hr)) return hr;
    DropUnreferencedCachedRows();
  } else {
    ResetClassCaches();
    DiscardPendingRows();
  }
  const HRESULT hr = editSession.Stop(save);
  // After a failed stop cachedMode and the session stay, so the caller can call again or force the
  // end through AbandonEditing.
  if (SUCCEEDED(hr)) LetGoOfEditSession();
  return hr;
}

// Writes without ending: the session and cachedMode stay as they are until EndSavedSession lets
// them go.
HRESULT ObjectClassBase::WriteSavedEdits() { return cachedMode ? editSession.WriteSaved() : S_FALSE; }

HRESULT ObjectClassBase::EndSavedSession() {
  if (spatialCache) spatialCache->Empty();
  if (!cachedMode) return S_FALSE;
  DropUnreferencedCachedRows();
  editSession.EndSaved();
  LetGoOfEditSession();
  return S_OK;
}

// The workspace is being freed: a session kept for a retry would hold the class (and the class it)
// with nobody left to retry. The rows the discard could not remove stay in the file, as after a crash.
HRESULT ObjectClassBase::AbandonEditing() {
  const HRESULT hr = StopEditing(VARIANT_FALSE);
  // A successful stop has already let go. This covers the failed one, where cachedMode is still
  // true; the failure is returned all the same.
  if (FAILED(hr) && cachedMode) LetGoOfEditSession();
  return hr;
}

// Puts the class back to its state outside a session. The cache levels are cleared and one is
// pushed again, so the class goes on with a fresh level.
void ObjectClassBase::LetGoOfEditSession() noexcept {
  sessionTopology.Release();
  editSession.Release();
  storageDelegate.Release();
  rowWriteHandler.Release();
  cachedMode = false;
  ClearCacheLevels();
  PushCacheLevel();
}

HRESULT ObjectClassBase::FlushEdits() {
  if (!cachedMode) return S_FALSE;
  // Flushing comes first, so a failure returns before cached rows are dropped.
  if (HRESULT hr = FlushPendingRows(); FAILED(hr)) return hr;
  DropUnreferencedCachedRows();
  return S_OK;
}

HRESULT ObjectClassBase::FlushEditsInOperation() { return FlushEdits(); }

HRESULT ObjectClassBase::StartEditOperation() {
  if (!cachedMode) return S_FALSE;
  // The count starts again from zero with each operation.
  handlerWriteCount = 0;
  return editSession.BeginOperation();
}

HRESULT ObjectClassBase::StopEditOperation() { return editSession.CompleteOperation(); }

HRESULT ObjectClassBase::AbortEditOperation() {
  if (!cachedMode) return S_FALSE;
  // The caches are reset and pending rows discarded only once the session has cancelled; if it
  // fails, both are left untouched.
  if (HRESULT hr = editSession.CancelOperation(); FAILED(hr)) return hr;
  ResetClassCaches();
  DiscardPendingRows();
  return S_OK;
}

HRESULT ObjectClassBase::HasUndos(VARIANT_BOOL* has) { return editSession.HasUndos(has); }
HRESULT ObjectClassBase::HasRedos(VARIANT_BOOL* has) { return editSession.HasRedos(has); }

HRESULT ObjectClassBase::Undo() { return UndoOrRedo(false); }
HRESULT ObjectClassBase::Redo() { return UndoOrRedo(true); }

// Undo and redo in one step: the session moves first, then the caches follow. On failure the
// caches are not touched.
HRESULT ObjectClassBase::UndoOrRedo(bool redo) noexcept {
  if (!cachedMode) return S_FALSE;
  if (const HRESULT hr = redo ? editSession.Redo() : editSession.Undo(); FAILED(hr)) return FlattenedFailure(hr);
  return CachesAfterUndoOrRedo();
}

HRESULT ObjectClassBase::CachesAfterUndoOrRedo() noexcept {
  // Without a state interface there are no lists of removed and changed IDs to work from, so the
  // caches are reset whole.
  return SessionState() ? RefreshCachesAfterUndoRedo() : ResetClassCaches();
}

// First half of an undo or redo in two steps. The caches stay as they are here and are brought in
// line by EndUndoOrRedo.
HRESULT ObjectClassBase::WriteUndoOrRedo(VARIANT_BOOL redo) {
  if (!cachedMode) return S_FALSE;
  const HRESULT hr = editSession.WriteUndoOrRedo(redo != VARIANT_FALSE);
  return FAILED(hr) ? FlattenedFailure(hr) : hr;
}

HRESULT ObjectClassBase::EndUndoOrRedo(VARIANT_BOOL committed) {
  if (!cachedMode) return S_FALSE;
  const HRESULT hr = editSession.EndUndoOrRedo(committed != VARIANT_FALSE);
  // Only a committed step changes what the caches should hold; with `committed` false they are
  // left alone.
  return FAILED(hr) || !committed ? hr : CachesAfterUndoOrRedo();
}

HRESULT ObjectClassBase::DisableUndoRedo() { return SwitchHistory(false); }
HRESULT ObjectClassBase::EnableUndoRedo() { return SwitchHistory(true); }

HRESULT ObjectClassBase::SwitchHistory(bool enable) noexcept {
  if (!cachedMode) return S_FALSE;
  if (enable) {
    editSession.ResumeHistory();
  } else {
    editSession.SuspendHistory();
  }
  return S_OK;
}

// IEditSessionState, forwarded to the class's session.

InterfacePtr<IEditSessionState> ObjectClassBase::SessionState() noexcept {
  return InterfacePtr<IEditSessionState>::ConstructQuery(editSession.Get());
}

HRESULT ObjectClassBase::IsActive(VARIANT_BOOL* active) {
  auto state = SessionState();
  return state ? state->IsActive(active) : E_FAIL;
}

HRESULT ObjectClassBase::RemovedIdCount(LONG* count) {
  auto state = SessionState();
  return state ? state->RemovedIdCount(count) : E_FAIL;
}

HRESULT ObjectClassBase::RemovedIds(LONG count, LONG* ids) {
  auto state = SessionState();
  return state ? state->RemovedIds(count, ids) : E_FAIL;
}

HRESULT ObjectClassBase::ChangedIdCount(LONG* count) {
  auto state = SessionState();
  return state ? state->ChangedIdCount(count) : E_FAIL;
}

HRESULT ObjectClassBase::ChangedIds(LONG count, LONG* ids) {
  auto state = SessionState();
  return state ? state->ChangedIds(count, ids) : E_FAIL;
}

// IDeletableDataset: the rows the class holds for its edits are let go.
HRESULT ObjectClassBase::DiscardCachedRows() {
  ResetClassCaches();
  return S_OK;
}

// The caches after an undo or redo.

HRESULT ObjectClassBase::RefreshCachesAfterUndoRedo() noexcept {
  VARIANT_BOOL flag = VARIANT_FALSE;
  // Without a filled spatial cache a full reset is enough. Passing this test also guarantees that
  // spatialCache is set, which DropCachedRowsOfList and RecacheFeatures rely on without testing it
  // again.
  if (!spatialCache || FAILED(spatialCache->IsFilled(&flag)) || !flag) return ResetClassCaches();
  if (FAILED(IsActive(&flag))) return E_FAIL;
  if (!flag) return S_OK;
  std::vector<LONG> removed, changed;
  // Rows of both lists leave the caches, but only changed ones are read again. With removed {4}
  // and changed {7, 9} in a feature class, 4, 7 and 9 are dropped, then 7 and 9 are fetched and
  // put back in the spatial cache.
  if (HRESULT hr = DropCachedRowsOfList(false, removed); FAILED(hr)) return hr;
  if (HRESULT hr = DropCachedRowsOfList(true, changed); FAILED(hr)) return hr;
  if (changed.empty() || !isFeatureClass) return S_OK;
  return RecacheFeatures(changed);
}

HRESULT ObjectClassBase::DropCachedRowsOfList(bool changed, std::vector<LONG>& ids) noexcept {
  LONG count = 0;
  if (FAILED(changed ? ChangedIdCount(&count) : RemovedIdCount(&count)) || count < 0) return E_FAIL;
  // The method is noexcept, so an allocation failure has to become a return code here; escaping,
  // it would end the process.
  try {
    ids.assign(size_t(count), 0);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  // A count of 0 skips the second call and leaves `ids` empty, which the caller tests before
  // recaching.
  if (count && FAILED(changed ? ChangedIds(count, ids.data()) : RemovedIds(count, ids.data()))) return E_FAIL;
  for (LONG id : ids) {
    InterfacePtr<IUnknown> row;
    // An ID with no cached row has nothing to drop, so it is passed over and the walk goes on.
    if (FindCachedRow(id, row.Reset()) != S_OK) continue;
    if (isFeatureClass) {
      if (auto feature = InterfacePtr<IFeatureRow>::ConstructQuery(row)) spatialCache->RemoveFeature(feature.Get());
    }
    RemoveCachedRow(id, row.Get());
  }
  return S_OK;
}

HRESULT ObjectClassBase::RecacheFeatures(const std::vector<LONG>& ids) noexcept {
  VARIANT list;
  if (HRESULT hr = TypedArray(VT_I4, ids.data(), int32_t(ids.size())).ToVariant(&list); FAILED(hr)) return hr;
  InterfacePtr<IRowCursor> cursor;
  const HRESULT hr = GetRows(list, VARIANT_FALSE, cursor.Reset());
  // Cleared before the result is tested, so the array is freed on the failure path too.
  VariantClear(&list);
  if (FAILED(hr) || !cursor) return E_FAIL;
  InterfacePtr<IStoredRow> row;
  while (cursor->NextRow(row.Reset()) == S_OK && row) {
    if (auto feature = InterfacePtr<IFeatureRow>::ConstructQuery(row)) spatialCache->AddFeature(feature.Get());
  }
  return S_OK;
}
