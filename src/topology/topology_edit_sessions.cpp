// Topology: its part in the edit sessions of its workspace. The topology keeps the being-edited flag
// itself and hands every step to its dirty-area manager, which keeps the session's dirty areas (in
// memory, with undo and redo, when the session has them).
#include "topology/topology.h"

#include "wendle/hand_out.h"

// ---- Forwarding ----

HRESULT Topology::ForwardSessionStep(HRESULT (IEditSessionSink::*step)()) {
  return managerSessionSink ? (managerSessionSink.Get()->*step)() : E_FAIL;
}

HRESULT Topology::ForwardSessionStep(HRESULT (IEditSessionSink::*step)(VARIANT_BOOL), VARIANT_BOOL argument) {
  return managerSessionSink ? (managerSessionSink.Get()->*step)(argument) : E_FAIL;
}

HRESULT Topology::ForwardSessionQuery(HRESULT (IEditSessionSink::*query)(VARIANT_BOOL*), VARIANT_BOOL* answer) {
  if (!answer) return E_POINTER;
  *answer = VARIANT_FALSE;
  return managerSessionSink ? (managerSessionSink.Get()->*query)(answer) : E_FAIL;
}

// ---- IEditSessionSink ----

HRESULT Topology::IsBeingEdited(VARIANT_BOOL* edited) { return HandOutValue(beingEdited, edited); }

HRESULT Topology::StartEditing(VARIANT_BOOL withUndoRedo) {
  beingEdited = VARIANT_TRUE;
  // Without members the topology has no dirty-area table yet: nothing to keep for the session.
  if (memberClassIds.count == 0) return S_OK;
  // The manager must know its table before it caches the open rows.
  if (const HRESULT hr = EnsureDirtyAreasConnected(); FAILED(hr)) return hr;
  return ForwardSessionStep(&IEditSessionSink::StartEditing, withUndoRedo);
}

HRESULT Topology::StopEditing(VARIANT_BOOL save) {
  beingEdited = VARIANT_FALSE;
  const HRESULT hr = ForwardSessionStep(&IEditSessionSink::StopEditing, save);
  // A manager whose save failed stays in the session, and the topology with it: its dataset and
  // workspace stay edited after a failed stop, and a participant left out would lose its undo.
  if (FAILED(hr) && managerSessionSink) managerSessionSink->IsBeingEdited(&beingEdited);
  return hr;
}

HRESULT Topology::WriteSavedEdits() { return beingEdited ? S_OK : S_FALSE; }

HRESULT Topology::EndSavedSession() {
  if (!beingEdited) return S_FALSE;
  beingEdited = VARIANT_FALSE;
  return managerSessionSink ? managerSessionSink->StopEditing(VARIANT_FALSE) : S_OK;
}

HRESULT Topology::FlushEdits() { return ForwardSessionStep(&IEditSessionSink::FlushEdits); }
HRESULT Topology::StartEditOperation() { return ForwardSessionStep(&IEditSessionSink::StartEditOperation); }
HRESULT Topology::FlushEditsInOperation() { return ForwardSessionStep(&IEditSessionSink::FlushEditsInOperation); }
HRESULT Topology::StopEditOperation() { return ForwardSessionStep(&IEditSessionSink::StopEditOperation); }
HRESULT Topology::AbortEditOperation() { return ForwardSessionStep(&IEditSessionSink::AbortEditOperation); }
HRESULT Topology::HasUndos(VARIANT_BOOL* has) { return ForwardSessionQuery(&IEditSessionSink::HasUndos, has); }
HRESULT Topology::HasRedos(VARIANT_BOOL* has) { return ForwardSessionQuery(&IEditSessionSink::HasRedos, has); }

// The graph built from the rows as they were is dropped before the rows change back (or forth).
HRESULT Topology::Undo() {
  if (const HRESULT hr = ResetTopologyGraph(); FAILED(hr)) return hr;
  return ForwardSessionStep(&IEditSessionSink::Undo);
}

HRESULT Topology::Redo() {
  if (const HRESULT hr = ResetTopologyGraph(); FAILED(hr)) return hr;
  return ForwardSessionStep(&IEditSessionSink::Redo);
}

HRESULT Topology::WriteUndoOrRedo(VARIANT_BOOL redo) {
  preparedRedo.reset();
  if (!managerSessionSink) return E_FAIL;
  preparedRedo = redo != VARIANT_FALSE;
  return S_OK;
}

HRESULT Topology::EndUndoOrRedo(VARIANT_BOOL committed) {
  if (!preparedRedo) return S_FALSE;
  const bool redo = *preparedRedo;
  preparedRedo.reset();
  if (!committed) return S_OK;
  return redo ? Redo() : Undo();
}

HRESULT Topology::DisableUndoRedo() { return ForwardSessionStep(&IEditSessionSink::DisableUndoRedo); }
HRESULT Topology::EnableUndoRedo() { return ForwardSessionStep(&IEditSessionSink::EnableUndoRedo); }
