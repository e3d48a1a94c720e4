// DirtyAreaManager: the edit-session answers kept until the session's undo and redo of dirty areas
// come (the being-edited flag only), and IDeletableDataset, whose steps have nothing of the
// manager's own to delete.
#include "topology/dirty_area_manager.h"

#include "com/method_bodies.h"
#include "wendle/hand_out.h"

// ---- IEditSessionSink ----

HRESULT DirtyAreaManager::IsBeingEdited(VARIANT_BOOL* edited) { return HandOutValue(beingEdited_, edited); }

// The undo/redo argument is ignored, since no change is recorded here. Only the flag is set, so a
// repeated call leaves the same state.
HRESULT DirtyAreaManager::StartEditing(VARIANT_BOOL) {
  beingEdited_ = VARIANT_TRUE;
  return S_OK;
}

// Saving or discarding makes no difference: the argument is ignored and the flag is cleared either
// way.
HRESULT DirtyAreaManager::StopEditing(VARIANT_BOOL) {
  beingEdited_ = VARIANT_FALSE;
  return S_OK;
}

// The operation steps answer S_OK rather than a failure code, so a caller that stops at the first
// failed HRESULT carries on past this manager.
HRESULT DirtyAreaManager::FlushEdits() { return S_OK; }
HRESULT DirtyAreaManager::StartEditOperation() { return S_OK; }
HRESULT DirtyAreaManager::FlushEditsInOperation() { return S_OK; }
HRESULT DirtyAreaManager::StopEditOperation() { return S_OK; }
HRESULT DirtyAreaManager::AbortEditOperation() { return S_OK; }
// The answer is the same before and after any operation, in step with Undo, which changes nothing.
HRESULT DirtyAreaManager::HasUndos(VARIANT_BOOL* has) { return HandOutValue(VARIANT_BOOL(VARIANT_FALSE), has); }
HRESULT DirtyAreaManager::Undo() { return S_OK; }
HRESULT DirtyAreaManager::HasRedos(VARIANT_BOOL* has) { return HandOutValue(VARIANT_BOOL(VARIANT_FALSE), has); }
HRESULT DirtyAreaManager::Redo() { return S_OK; }
HRESULT DirtyAreaManager::DisableUndoRedo() { return S_OK; }
HRESULT DirtyAreaManager::EnableUndoRedo() { return S_OK; }

// ---- IDeletableDataset ----

HRESULT DirtyAreaManager::DeleteClassRecords() { return S_OK; }
HRESULT DirtyAreaManager::DropDataset() { return S_OK; }
HRESULT DirtyAreaManager::IsDeleted(VARIANT_BOOL* deleted) { return HandOutValue(VARIANT_BOOL(VARIANT_FALSE), deleted); }
HRESULT DirtyAreaManager::DiscardCachedRows() { return S_OK; }

// The id is set to -1 ahead of the not-implemented answer, so a caller that overlooks the result
// still reads a defined value.
HRESULT DirtyAreaManager::DatasetID(LONG* id) {
  if (!id) return E_POINTER;
  *id = -1;
  return ReturnNotImplemented();
}

HRESULT DirtyAreaManager::MarkDeleted() { return S_OK; }
