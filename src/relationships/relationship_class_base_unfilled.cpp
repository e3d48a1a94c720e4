// RelationshipClassBase: the operations still to be filled, each answering E_NOTIMPL. They are grouped
// by the file each moves to when it is written; a group's file takes its functions from here.
#include "com/method_bodies.h"
#include "relationships/relationship_class_base.h"

// relationship_class_base_version_checks.cpp: the shared steps of the version checks.
HRESULT RelationshipClassBase::SetVersionFlag(VARIANT_BOOL flag) { return ReturnNotImplemented(flag); }
HRESULT RelationshipClassBase::BeginVersionCheck() { return ReturnNotImplemented(); }
HRESULT RelationshipClassBase::EndVersionCheck() { return ReturnNotImplemented(); }
HRESULT RelationshipClassBase::CheckReferencedObjects(LONG classId, LONG count, const LONG* objectIds) {
  return ReturnNotImplemented(classId, count, objectIds);
}
HRESULT RelationshipClassBase::ReleaseVersionTables() { return ReturnNotImplemented(); }
HRESULT RelationshipClassBase::ReferencedObjectIdsForFlag(LONG classId, BaseArray<LONG>* objectIds,
                                                          BaseArray<LONG>* found) {
  return ReturnNotImplemented(classId, objectIds, found);
}
HRESULT RelationshipClassBase::AllReferencedObjectIdsForFlag(LONG classId, BaseArray<LONG>* objectIds,
                                                             BaseArray<LONG>* found) {
  return ReturnNotImplemented(classId, objectIds, found);
}
HRESULT RelationshipClassBase::AllReferencedObjectIds(LONG classId, BaseArray<LONG>* objectIds,
                                                      BaseArray<LONG>* found, VARIANT_BOOL versionFlag) {
  return ReturnNotImplemented(classId, objectIds, found, versionFlag);
}
