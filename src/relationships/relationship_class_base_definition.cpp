// RelationshipClassBase: the shared reading steps of a kind's LoadDefinition, and the class's entry in
// the workspace's open-class cache.
#include <new>
#include <utility>

#include "dictionary/object_class_records.h"
#include "dictionary/qualified_name_lookups.h"
#include "dictionary/relationship_class_records.h"
#include "dictionary/relationship_rules.h"
#include "interfaces/workspace_services.h"
#include "relationships/relationship_class_base.h"
#include "workspace/system_table_schema.h"

// Fills the members from the class's dictionary record, then turns the IDs found there into names
// and rules, and keeps the class's entry in the workspace's open-class cache. ReadDefinitionRecord
// has to come first, because the other reading steps take datasetId_, originClassId_, destClassId_
// and id_ from it. The cache methods work by name on the workspace this object reports.
HRESULT RelationshipClassBase::ReadDefinitionRecord(IWorkspace* workspace, BSTR name) {
  // Each out-pointer below drops its text first (BString's operator&).
  return ReadRelationshipClassRecord(workspace, name, &id_, &originClassId_, &destClassId_, &forwardLabel_,
                                     &backwardLabel_, &cardinality_, &notification_, &isComposite_, &isAttributed_,
                                     &originPrimaryKey_, &destPrimaryKey_, &originForeignKey_, &destForeignKey_,
                                     &datasetId_);
}

HRESULT RelationshipClassBase::ReadFeatureDatasetName(IWorkspace* workspace) {
  // An ID of -1 means no feature dataset; featureDatasetName_ then keeps whatever it held.
  if (datasetId_ == -1) return S_OK;
  BString name;
  const HRESULT hr = GetQualifiedNameByID(workspace, BString(GDB_FeatureDataset::kTable), datasetId_, &name);
  // A success code other than S_OK, such as S_FALSE, becomes E_FAIL, so callers testing only
  // FAILED still stop.
  if (hr != S_OK) return FAILED(hr) ? hr : E_FAIL;
  featureDatasetName_ = std::move(name);
  return S_OK;
}

HRESULT RelationshipClassBase::ReadEndClassNames(IWorkspace* workspace) {
  // Both names go into locals first, so a failed destination lookup leaves both members unchanged.
  BString origin, destination;
  HRESULT hr = GetObjectClassNameByID(workspace, originClassId_, &origin);
  if (hr == S_OK) hr = GetObjectClassNameByID(workspace, destClassId_, &destination);
  if (hr != S_OK) return FAILED(hr) ? hr : E_FAIL;
  originClassName_ = std::move(origin);
  destClassName_ = std::move(destination);
  return S_OK;
}

HRESULT RelationshipClassBase::LoadRules(IWorkspace* workspace) {
  // The rules held so far are released before the load, so a failed load does not bring them back.
  ReleaseAll(rules_);
  try {
    return LoadRelationshipRules(workspace, id_, &rules_);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

// ---- The workspace's open-class cache. ----

namespace {

// The open-class cache of the class's workspace. S_OK; the failure of getting the workspace;
// E_NOINTERFACE without the cache.
HRESULT OpenClassCache(IDataset* dataset, InterfacePtr<IWorkspaceOpenDatasets>* cache) {
  InterfacePtr<IWorkspace> workspace;
  const HRESULT hr = dataset->Workspace(workspace.Reset());
  if (FAILED(hr)) return hr;
  return cache->QueryFrom(workspace);
}

}  // namespace

// The old entry must go before the new one is added. RenameStoredDefinition calls this as its last
// step, so a failure here also aborts the renamed records.
HRESULT RelationshipClassBase::RenameInWorkspace(BSTR oldName, BSTR newName) {
  InterfacePtr<IWorkspaceOpenDatasets> cache;
  HRESULT hr = OpenClassCache(this, &cache);
  if (SUCCEEDED(hr)) hr = cache->RemoveCachedRelationshipClass(oldName);
  if (SUCCEEDED(hr)) hr = cache->AddCachedRelationshipClass(newName, static_cast<IRelationshipClassAccess*>(this));
  return FAILED(hr) ? hr : S_OK;
}

// Delete ignores this result: by then the records are gone.
HRESULT RelationshipClassBase::RemoveFromWorkspace(BSTR name) {
  InterfacePtr<IWorkspaceOpenDatasets> cache;
  HRESULT hr = OpenClassCache(this, &cache);
  if (SUCCEEDED(hr)) hr = cache->RemoveCachedRelationshipClass(name);
  return FAILED(hr) ? hr : S_OK;
}
