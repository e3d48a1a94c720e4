// RelationshipClassBase: the shared steps of the checks across version workspaces (IVersionCheckSupport
// but the kind's two passes, the batched look-ups of referenced objects, and the opening of the
// version tables the kinds' checks read).
#include "relationships/relationship_class_base.h"
#include "relationships/relationship_guards.h"
#include "relationships/version_check_sets.h"

HRESULT RelationshipClassBase::SetVersionFlag(VARIANT_BOOL flag) {
  // The flag is stored before the classes are opened, so it keeps the new value even when opening
  // fails. The ...ForFlag look-ups below read it.
  versionFlag_ = flag;
  return OpenBothClasses();
}

// Works on the origin class first, then the destination class, and returns at the first failure.
// Work already opened or closed on the origin class is not undone when the destination class
// fails.
HRESULT RelationshipClassBase::EachEndClassWork(bool open) {
  if (FAILED(OpenBothClasses())) return E_FAIL;
  for (IObjectClassSchema* endClass : {originClass_, destClass_}) {
    InterfacePtr<IConnectivityBuildItem> item;
    HRESULT hr = item.QueryFrom(endClass);
    if (SUCCEEDED(hr)) hr = open ? item->OpenWork() : item->CloseWork();
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

HRESULT RelationshipClassBase::BeginVersionCheck() { return EachEndClassWork(true); }

HRESULT RelationshipClassBase::EndVersionCheck() { return EachEndClassWork(false); }

// Collects the objects referenced by the given ones, batch by batch, and only then adds them to
// the receiving table's build item. A failed look-up therefore adds nothing, while a failure
// during the adding leaves the earlier IDs in place.
HRESULT RelationshipClassBase::CheckReferencedObjects(LONG classId, LONG count, const LONG* objectIds) {
  if (count > 0 && !objectIds) return E_POINTER;
  return GuardedVersionCheck([&]() -> HRESULT {
    BaseArray<LONG> found;
    const HRESULT hr = ForEachIdBatch(objectIds, count, kReferencedIdsPerBatch, [&](BaseArray<LONG>& batch) {
      return ReferencedObjectIdsForFlag(classId, &batch, &found);
    });
    if (FAILED(hr)) return E_FAIL;
    // The other side's table of the class's own workspace receives them.
    InterfacePtr<IConnectivityBuildItem> item;
    // OpenVersionTables must have run before this. It stores the destination table of version v at
    // 2 * v and the origin table at 2 * v + 1, so the current workspace, version 2, has them at 4
    // and 5. IDs of the origin class lead to destination objects, hence slot 4 for them and slot 5
    // otherwise.
    if (FAILED(item.QueryFrom(versionTables_[classId == originClassId_ ? 4 : 5]))) return E_FAIL;
    for (LONG id : found)
      if (const HRESULT added = item->AddRelatedObject(id); FAILED(added)) return added;
    return S_OK;
  });
}

HRESULT RelationshipClassBase::ReleaseVersionTables() {
  if (FAILED(OpenBothClasses())) return E_FAIL;
  // The slots are emptied but stay in the array, so OpenVersionTables can fill them again.
  for (InterfacePtr<IRowTable>& table : versionTables_) table.Release();
  return S_OK;
}

HRESULT RelationshipClassBase::ReferencedObjectIdsForFlag(LONG classId, BaseArray<LONG>* objectIds,
                                                          BaseArray<LONG>* found) {
  return ReferencedObjectIds(classId, objectIds, found, versionFlag_);
}

HRESULT RelationshipClassBase::AllReferencedObjectIdsForFlag(LONG classId, BaseArray<LONG>* objectIds,
                                                             BaseArray<LONG>* found) {
  return AllReferencedObjectIds(classId, objectIds, found, versionFlag_);
}

// Splits the IDs into batches of at most kReferencedIdsPerBatch and lets the look-up of each batch
// add to the same `found`, which keeps a single query from growing with the number of objects.
HRESULT RelationshipClassBase::AllReferencedObjectIds(LONG classId, BaseArray<LONG>* objectIds,
                                                      BaseArray<LONG>* found, VARIANT_BOOL versionFlag) {
  if (!objectIds || !found) return E_POINTER;
  return GuardedVersionCheck([&]() -> HRESULT {
    return ForEachIdBatch(objectIds->data, objectIds->count, kReferencedIdsPerBatch, [&](BaseArray<LONG>& batch) {
      return ReferencedObjectIds(classId, &batch, found, versionFlag);
    });
  });
}

// Opens both end class tables in three workspaces: 0 is the base, 1 the first side and 2 the
// current one. `relationshipTables` may be null; otherwise it must point to three slots, which
// receive the relationship class of each workspace as a table. A failure returns at once and
// leaves the tables opened so far in their slots.
HRESULT RelationshipClassBase::OpenVersionTables(InterfacePtr<IRowTable>* relationshipTables) {
  InterfacePtr<IWorkspace> workspace;
  InterfacePtr<IVersionWorkspaces> versions;
  BString name;
  if (FAILED(Workspace(workspace.Reset())) || FAILED(versions.QueryFrom(workspace))) return E_FAIL;
  // The name serves only to open the relationship class, so it is not read when no relationship
  // tables are wanted.
  if (relationshipTables && FAILED(Name(&name))) return E_FAIL;
  for (int version = 0; version < 3; ++version) {
    InterfacePtr<IWorkspace> opened;
    HRESULT hr = E_FAIL;
    if (version == 0) hr = versions->BaseWorkspace(opened.Reset());
    if (version == 1) hr = versions->FirstSideWorkspace(opened.Reset());
    if (version == 2) {
      // The current workspace comes from a different interface than the other two, asked of the
      // same workspace object.
      InterfacePtr<IWorkspaceVersion> own;
      hr = own.QueryFrom(versions);
      if (SUCCEEDED(hr)) hr = own->CurrentWorkspace(opened.Reset());
    }
    if (FAILED(hr)) return hr;
    InterfacePtr<IWorkspaceTableAccess> access;
    if (FAILED(access.QueryFrom(opened))) return E_FAIL;
    if (FAILED(hr = access->OpenTable(destClassName_, versionTables_[2 * version].Reset()))) return hr;
    if (FAILED(hr = access->OpenTable(originClassName_, versionTables_[2 * version + 1].Reset()))) return hr;
    if (!relationshipTables) continue;
    relationshipTables[version].Release();
    InterfacePtr<IUnknown> relationshipClass;
    if (FAILED(hr = access->OpenRelationshipClass(name, relationshipClass.Reset()))) return hr;
    if (FAILED(relationshipTables[version].QueryFrom(relationshipClass))) return E_FAIL;
  }
  return S_OK;
}
