// The answers Topology keeps until the edit sessions of topologies come: an edit session only keeps
// the being-edited flag.
#include "topology/topology.h"

#include "geometry/envelope.h"
#include "geometry/geometry.h"

#include "com/method_bodies.h"
#include "wendle/hand_out.h"

// ---- IEditSessionSink ----

HRESULT Topology::IsBeingEdited(VARIANT_BOOL* edited) { return HandOutValue(beingEdited, edited); }

HRESULT Topology::StartEditing(VARIANT_BOOL) {
  // The flag is not a count: after two starts, a single StopEditing clears it.
  beingEdited = VARIANT_TRUE;
  return S_OK;
}

// The argument is ignored, so stopping has the same effect whichever value the caller passes.
HRESULT Topology::StopEditing(VARIANT_BOOL) {
  beingEdited = VARIANT_FALSE;
  return S_OK;
}

// Succeeding without effect lets a caller run its whole edit sequence over the topology; none of
// these calls reads or changes the being-edited flag.
HRESULT Topology::FlushEdits() { return S_OK; }
HRESULT Topology::StartEditOperation() { return S_OK; }
HRESULT Topology::FlushEditsInOperation() { return S_OK; }
HRESULT Topology::StopEditOperation() { return S_OK; }
HRESULT Topology::AbortEditOperation() { return S_OK; }
// Always false, in step with Undo, which has nothing to take back.
HRESULT Topology::HasUndos(VARIANT_BOOL* has) { return HandOutValue(VARIANT_BOOL(VARIANT_FALSE), has); }
HRESULT Topology::Undo() { return S_OK; }
HRESULT Topology::HasRedos(VARIANT_BOOL* has) { return HandOutValue(VARIANT_BOOL(VARIANT_FALSE), has); }
HRESULT Topology::Redo() { return S_OK; }
HRESULT Topology::DisableUndoRedo() { return S_OK; }
HRESULT Topology::EnableUndoRedo() { return S_OK; }
