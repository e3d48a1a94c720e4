// RowObject's operations still to be built, each answering E_NOTIMPL through the shared body,
// grouped by the file each will move to. A body that is built moves out of this file.
#include "com/method_bodies.h"
#include "rows/row_object.h"

// ---- row_object_shape.cpp: the shape, its extent, checks and derived fields, drawing, observer.

HRESULT RowObject::ShapeCopy(IImportedGeometry** shape) { return ReturnNotImplemented(shape); }
HRESULT RowObject::Shape(IImportedGeometry** shape) { return ReturnNotImplemented(shape); }
HRESULT RowObject::SetShape(IImportedGeometry* shape) { return ReturnNotImplemented(shape); }
HRESULT RowObject::Extent(IImportedShape** extent) { return ReturnNotImplemented(extent); }
HRESULT RowObject::FeatureType(LONG* type) { return ReturnNotImplemented(type); }
HRESULT RowObject::DrawShape(LONG phase, IUnknown* target, IUnknown* symbol, VARIANT_BOOL symbolInstalled,
                             IImportedGeometry* geometry, LONG style) {
  return ReturnNotImplemented(phase, target, symbol, symbolInstalled, geometry, style);
}
HRESULT RowObject::SetShapeObserver(IUnknown* observer) { return ReturnNotImplemented(observer); }
HRESULT RowObject::GetShapeObserver(IUnknown** observer) { return ReturnNotImplemented(observer); }
HRESULT RowObject::ConformShape() { return ReturnNotImplemented(); }
HRESULT RowObject::ConformGeometry(IImportedGeometry* geometry) { return ReturnNotImplemented(geometry); }
HRESULT RowObject::ConformGeometryTo(IImportedGeometry* geometry, ISpatialReference* spatialReference) {
  return ReturnNotImplemented(geometry, spatialReference);
}
HRESULT RowObject::ConformShapes(IObjectSet* objects) { return ReturnNotImplemented(objects); }
HRESULT RowObject::ShapeSpatialReferenceMatches(VARIANT_BOOL* matches) { return ReturnNotImplemented(matches); }
HRESULT RowObject::AllShapesMatch(IObjectSet* objects, VARIANT_BOOL* match) {
  return ReturnNotImplemented(objects, match);
}
HRESULT RowObject::SpatialReferenceMatches(IImportedGeometry* geometry, VARIANT_BOOL* matches) {
  return ReturnNotImplemented(geometry, matches);
}
HRESULT RowObject::UpdateAreaLength(IImportedGeometry* geometry) { return ReturnNotImplemented(geometry); }
HRESULT RowObject::UpdateShape(IImportedGeometry* shape) { return ReturnNotImplemented(shape); }
HRESULT RowObject::ShapeChanged(VARIANT_BOOL* changed) { return ReturnNotImplemented(changed); }
HRESULT RowObject::GetBaselineShape(IImportedGeometry** shape) { return ReturnNotImplemented(shape); }
HRESULT RowObject::KeepBaselineShape(VARIANT_BOOL keep) { return ReturnNotImplemented(keep); }
HRESULT RowObject::GetBaselineExtent(WKSEnvelope* extent) { return ReturnNotImplemented(extent); }
HRESULT RowObject::BindShapeField(LONG position, LONG ignored) { return ReturnNotImplemented(position, ignored); }
HRESULT RowObject::PrepareShape(IImportedGeometry* shape) { return ReturnNotImplemented(shape); }
HRESULT RowObject::ShapeChangedInPlace(bool* changed) { return ReturnNotImplemented(changed); }

// ---- row_object_split.cpp: split, value copies into pieces, relationship carry-over, split hooks.

HRESULT RowObject::Split(IImportedGeometry* splitter, IObjectSet** pieces) {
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

HRESULT RowObject::DeleteObjectSet(IObjectSet* objects) { return ReturnNotImplemented(objects); }
HRESULT RowObject::RemoveFromObjectSet(IObjectSet* objects, IUnknown* ignored, IUnknown** removed) {
  return ReturnNotImplemented(objects, ignored, removed);
}
HRESULT RowObject::MoveObjectSet(IObjectSet* objects, IImportedGeometry* offset) {
  return ReturnNotImplemented(objects, offset);
}
HRESULT RowObject::RotateObjectSet(IObjectSet* objects, IPointCoords* origin, double angle) {
  return ReturnNotImplemented(objects, origin, angle);
}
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
HRESULT RowObject::CollectClassObjects(IObjectSet* source, IObjectSet** collected, bool remove) {
  return ReturnNotImplemented(source, collected, remove);
}
HRESULT RowObject::HandCollectedToClass(IObjectSet* objects) { return ReturnNotImplemented(objects); }
HRESULT RowObject::EndMessagingIfStarted(VARIANT_BOOL started) { return ReturnNotImplemented(started); }
HRESULT RowObject::MoveSetShapes(IObjectSet* objects, IImportedGeometry* vector) {
  return ReturnNotImplemented(objects, vector);
}
HRESULT RowObject::RotateSetShapes(IObjectSet* objects, IPointCoords* origin, double angle) {
  return ReturnNotImplemented(objects, origin, angle);
}
