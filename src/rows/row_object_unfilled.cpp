// RowObject's operations still to be built, each answering E_NOTIMPL through the shared body,
// grouped by the file each will move to. A body that is built moves out of this file.
#include "com/method_bodies.h"
#include "rows/row_object.h"

// ---- row_object_split.cpp: split, value copies into pieces, relationship carry-over, split hooks.

HRESULT RowObject::Split(IImportedGeometry* splitter, IObjectSet** pieces) {
  // Naming both parameters in the call counts as a use of them, so the signature can keep its
  // parameter names without unused-parameter warnings. E_NOTIMPL is a failure code: FAILED is true
  // for the result, and a caller must not take `pieces` as delivered.
  return ReturnNotImplemented(splitter, pieces);
}
HRESULT RowObject::CopyValuesInto(IUnknown* target) { return ReturnNotImplemented(target); }
HRESULT RowObject::SplitAttributes(IImportedGeometry* piece, IRowValues* target) {
  return ReturnNotImplemented(piece, target);
}
HRESULT RowObject::CollectRelatedObjects(IObjectSet** records) { return ReturnNotImplemented(records); }
HRESULT RowObject::RestoreRelationships(IObjectSet* pieces, IObjectSet* records) {
  return ReturnNotImplemented(pieces, records);
}
// A hook without parameters answers a failure too, not S_OK. A caller that tests hook results with
// FAILED, as StoreThroughClass does for OnCreated and OnChanged, stops at this answer instead of
// going on.
HRESULT RowObject::OnSplitHook1() { return ReturnNotImplemented(); }
HRESULT RowObject::OnBeforeSplit() { return ReturnNotImplemented(); }
HRESULT RowObject::OnSplitHook3() { return ReturnNotImplemented(); }
HRESULT RowObject::CopyAttributeValues(IRowValues* target) { return ReturnNotImplemented(target); }
HRESULT RowObject::SplitPolygon(IImportedGeometry* splitter, IObjectSet** pieces) {
  return ReturnNotImplemented(splitter, pieces);
}
HRESULT RowObject::SplitPolyline(IImportedGeometry* splitter, IObjectSet** pieces) {
  return ReturnNotImplemented(splitter, pieces);
}

// ---- row_object_set_edits.cpp: set delete, move and rotate, their messaging, related objects.

HRESULT RowObject::RemoveFromObjectSet(IObjectSet* objects, IUnknown* ignored, IUnknown** removed) {
  return ReturnNotImplemented(objects, ignored, removed);
}
HRESULT RowObject::MoveObjectSet(IObjectSet* objects, IImportedGeometry* offset) {
  return ReturnNotImplemented(objects, offset);
}
HRESULT RowObject::RotateObjectSet(IObjectSet* objects, IPointCoords* origin, double angle) {
  return ReturnNotImplemented(objects, origin, angle);
}
// `started` is a pointer here and in BeginEditMessaging, while ForwardMove, ForwardRotate and
// EndMessagingIfStarted take the flag by value. A caller that goes on after a failed begin
// therefore needs its flag initialised to VARIANT_FALSE before the call, or it would pass on an
// indeterminate value.
HRESULT RowObject::BeginMoveMessaging(IObjectSet* objects, VARIANT_BOOL* started) {
  return ReturnNotImplemented(objects, started);
}
HRESULT RowObject::BeginEditMessaging(IObjectSet* objects, VARIANT_BOOL* started) {
  return ReturnNotImplemented(objects, started);
}
HRESULT RowObject::ForwardMove(IObjectSet* objects, IImportedGeometry* vector, VARIANT_BOOL started) {
  return ReturnNotImplemented(objects, vector, started);
}
HRESULT RowObject::ForwardRotate(IObjectSet* objects, IPointCoords* origin, double angle, VARIANT_BOOL started) {
  return ReturnNotImplemented(objects, origin, angle, started);
}
HRESULT RowObject::RelatedObjectChanged(IRelationshipClassAccess* relationshipClass, IObjectRow* source) {
  return ReturnNotImplemented(relationshipClass, source);
}
HRESULT RowObject::RelatedObjectMoved(IRelationshipClassAccess* relationshipClass, IObjectRow* source,
                                      IImportedGeometry* offset) {
  return ReturnNotImplemented(relationshipClass, source, offset);
}
HRESULT RowObject::RelatedSetMoved(IRelationshipClassAccess* relationshipClass, IObjectSet* related,
                                   IObjectSet* sources, IImportedGeometry* offset) {
  return ReturnNotImplemented(relationshipClass, related, sources, offset);
}
HRESULT RowObject::RelatedObjectRotated(IRelationshipClassAccess* relationshipClass, IObjectRow* source,
                                        IPointCoords* origin, double angle) {
  return ReturnNotImplemented(relationshipClass, source, origin, angle);
}
HRESULT RowObject::RelatedSetRotated(IRelationshipClassAccess* relationshipClass, IObjectSet* related,
                                     IObjectSet* sources, IPointCoords* origin, double angle) {
  return ReturnNotImplemented(relationshipClass, related, sources, origin, angle);
}
// `remove` is a C++ bool, unlike the `started` flags, which are VARIANT_BOOL with -1 as the true
// value. A VARIANT_BOOL passed here converts by being nonzero: VARIANT_TRUE (-1) arrives as true,
// VARIANT_FALSE (0) as false. Comparing the converted value with VARIANT_TRUE would fail, since
// true promotes to 1.
HRESULT RowObject::CollectClassObjects(IObjectSet* source, IObjectSet** collected, bool remove) {
  return ReturnNotImplemented(source, collected, remove);
}
HRESULT RowObject::HandCollectedToClass(IObjectSet* objects) { return ReturnNotImplemented(objects); }
// The answer does not depend on `started`: VARIANT_FALSE gets E_NOTIMPL just as VARIANT_TRUE does.
// EndObjectMessaging differs in this, as it answers S_OK when the workspace has no messaging to
// end.
HRESULT RowObject::EndMessagingIfStarted(VARIANT_BOOL started) { return ReturnNotImplemented(started); }
HRESULT RowObject::MoveSetShapes(IObjectSet* objects, IImportedGeometry* vector) {
  return ReturnNotImplemented(objects, vector);
}
HRESULT RowObject::RotateSetShapes(IObjectSet* objects, IPointCoords* origin, double angle) {
  return ReturnNotImplemented(objects, origin, angle);
}
