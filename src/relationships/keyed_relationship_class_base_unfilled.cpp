// KeyedRelationshipClassBase: the related-object searches and the version checks, E_NOTIMPL until
// they are built.
#include "com/method_bodies.h"
#include "relationships/keyed_relationship_class_base.h"

HRESULT KeyedRelationshipClassBase::ReferencedObjectIds(LONG classId, BaseArray<LONG>* objectIds,
                                                        BaseArray<LONG>* found, VARIANT_BOOL versionFlag) {
  return ReturnNotImplemented(classId, objectIds, found, versionFlag);
}
HRESULT KeyedRelationshipClassBase::RunVersionCheck() { return ReturnNotImplemented(); }
HRESULT KeyedRelationshipClassBase::CompleteVersionCheck() { return ReturnNotImplemented(); }
