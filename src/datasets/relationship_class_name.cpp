/*
 * Opens a relationship class through its workspace and keeps the two names that can contain it in
 * step. A held feature-dataset name is the container that gets saved, and the workspace name is
 * taken from it again on load. Without one, the base class saves and loads the workspace name.
 * Putting a workspace name therefore drops the feature-dataset name, so the two cannot disagree.
 */
#include "datasets/relationship_class_name.h"

#include "com/class_ids.h"
#include "com/out_of_memory_guard.h"
#include "interfaces/provider.h"
#include "schema/persisted_classes.h"
#include "wendle/bstring.h"
#include "wendle/hand_out.h"
#include "wendle/persistence.h"

namespace {

constexpr SHORT kRelationshipClassNameVersion = 1;
// The cardinality code of a many-to-many class.
constexpr LONG kManyToMany = 3;

}  // namespace

ComObjectBase* CreateRelationshipClassName(IUnknown* outer) { return CreateComObject<RelationshipClassName>(outer); }

RelationshipClassName::RelationshipClassName(IUnknown* outer) noexcept
    : RelationshipSettingsMoniker(outer, kDatasetTypeRelationshipClass, kRelationshipClassNameVersion) {}

HRESULT RelationshipClassName::Open(IUnknown** object) {
  InterfacePtr<IWorkspaceTableAccess> access;
  HRESULT hr = OpenTableAccess(object, access);
  if (FAILED(hr)) return hr;
  InterfacePtr<IUnknown> relationshipClass;
  hr = GuardOutOfMemory(IID_INameMoniker, [&] {
    return access->OpenRelationshipClass(BString(DatasetName()), relationshipClass.Reset());
  });
  if (FAILED(hr)) return hr;
  // The caller gets a reference of its own here; the local one is released on return.
  return relationshipClass->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(object));
}

HRESULT RelationshipClassName::GetClassID(CLSID* clsid) { return HandOutValue(CLSID_RelationshipClassName, clsid); }

HRESULT RelationshipClassName::SetWorkspaceName(IWorkspaceName* name) {
  // SaveContainer prefers a held feature-dataset name, so one left here would be saved in place of
  // the workspace name being put.
  featureDatasetName_ = nullptr;
  return WorkspaceDelegatedMoniker::SetWorkspaceName(name);
}

HRESULT RelationshipClassName::FeatureDatasetName(IDatasetMoniker** name) {
  return HandOutHeldName(featureDatasetName_, name);
}

HRESULT RelationshipClassName::SetFeatureDatasetName(IDatasetMoniker* name) {
  return HoldFeatureDatasetName(name, featureDatasetName_);
}

HRESULT RelationshipClassName::SaveClassFields(IStream* stream) const { return SaveSettings(stream); }

HRESULT RelationshipClassName::LoadClassFields(IStream* stream) { return LoadSettings(stream); }

HRESULT RelationshipClassName::SaveContainer(IStream* stream) const {
  // The flag precedes the container because LoadContainer must know which kind of name follows
  // before it reads it.
  const SHORT held = featureDatasetName_ ? 1 : 0;
  const HRESULT hr = WriteNameFlag(stream, held);
  if (FAILED(hr)) return hr;
  return held ? SaveObject(featureDatasetName_.Get(), stream, TRUE) : WorkspaceDelegatedMoniker::SaveContainer(stream);
}

HRESULT RelationshipClassName::LoadContainer(IStream* stream, SHORT version) {
  SHORT held = 0;
  HRESULT hr = ReadNameFlag(stream, &held);
  if (FAILED(hr)) return hr;
  // From here on a failed load does not bring the former feature-dataset name back.
  featureDatasetName_ = nullptr;
  if (!held) return WorkspaceDelegatedMoniker::LoadContainer(stream, version);
  hr = LoadObject(reinterpret_cast<void**>(featureDatasetName_.Reset()), IID_IDatasetMoniker, stream, nullptr,
                  FeatureDatasetNameClasses());
  if (FAILED(hr)) return hr;
  InterfacePtr<IWorkspaceName> workspaceName;
  if (featureDatasetName_) featureDatasetName_->WorkspaceName(workspaceName.Reset());  // its answer is not looked at
  // The call names the base class because this class's own SetWorkspaceName would drop the
  // feature-dataset name just loaded.
  return WorkspaceDelegatedMoniker::SetWorkspaceName(workspaceName.Get());
}

WorkspaceDelegatedMoniker::DelegationAnswers RelationshipClassName::Answers() const noexcept {
  return {.refusesNullDocument = true};
}

bool RelationshipClassName::MayOfferNameServices() const noexcept {
  // A new name (cardinality 2, not attributed) gives false; setting the cardinality to 3 or any
  // nonzero attributed flag gives true.
  return HeldIsAttributed() || HeldCardinality() == kManyToMany;
}
