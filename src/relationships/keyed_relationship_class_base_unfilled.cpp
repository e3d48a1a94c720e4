// KeyedRelationshipClassBase: the related-object searches, E_NOTIMPL until they are built.
#include "com/method_bodies.h"
#include "relationships/keyed_relationship_class_base.h"

HRESULT KeyedRelationshipClassBase::RelatedObjectsOf(IObjectRow* object, IObjectSet** related) {
  return ReturnNotImplemented(object, related);
}
HRESULT KeyedRelationshipClassBase::RelatedObjectsOfSet(IObjectSet* objects, IObjectSet** related) {
  return ReturnNotImplemented(objects, related);
}
HRESULT KeyedRelationshipClassBase::OpenRelatedObjectsOfSet(IObjectSet* objects, IRelatedObjectCollector** related) {
  return ReturnNotImplemented(objects, related);
}
HRESULT KeyedRelationshipClassBase::OpenRelatedObjects(IObjectSet* sources, IRowFilter* filter, VARIANT_BOOL option,
                                                       IRelatedObjectCollector** related) {
  return ReturnNotImplemented(sources, filter, option, related);
}
HRESULT KeyedRelationshipClassBase::OpenRelatedObjectsForArray(IObjectArray* objects, IRowFilter* filter,
                                                               VARIANT_BOOL option,
                                                               IRelatedObjectCollector** related) {
  return ReturnNotImplemented(objects, filter, option, related);
}
HRESULT KeyedRelationshipClassBase::OpenRelatedObjectCursor(IObjectSet* sources, IRowCursor** cursor) {
  return ReturnNotImplemented(sources, cursor);
}
