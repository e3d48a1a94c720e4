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
    : ComObjectOn(outer, kDatasetTypeRelationshipClass, kRelationshipClassNameVersion) {}

HRESULT RelationshipClassName::Open(IUnknown** object) {
  InterfacePtr<IWorkspaceTableAccess> access;
  HRESULT hr = OpenTableAccess(object, access);
  if (FAILED(hr)) return hr;
  InterfacePtr<IUnknown> relationshipClass;
  hr = GuardOutOfMemory(IID_INameMoniker, [&] {
    return access->OpenRelationshipClass(BString(DatasetName()), relationshipClass.Reset());
  });
  if (FAILED(hr)) return hr;
  return relationshipClass->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(object));
}

HRESULT RelationshipClassName::GetClassID(CLSID* clsid) { return HandOutValue(CLSID_RelationshipClassName, clsid); }

HRESULT RelationshipClassName::SetWorkspaceName(IWorkspaceName* name) {
  featureDatasetName_ = nullptr;
  return WorkspaceDelegatedMoniker::SetWorkspaceName(name);
}

HRESULT RelationshipClassName::FeatureDatasetName(IDatasetMoniker** name) {
  return HandOutHeldName(featureDatasetName_, name);
}

HRESULT RelationshipClassName::SetFeatureDatasetName(IDatasetMoniker* name) {
  return HoldFeatureDatasetName(name, featureDatasetName_);
}

HRESULT RelationshipClassName::Cardinality(LONG* cardinality) { return HandOutValue(cardinality_, cardinality); }

HRESULT RelationshipClassName::SetCardinality(LONG cardinality) {
  cardinality_ = cardinality;
  return S_OK;
}

HRESULT RelationshipClassName::Notification(LONG* notification) { return HandOutValue(notification_, notification); }

HRESULT RelationshipClassName::SetNotification(LONG notification) {
  notification_ = notification;
  return S_OK;
}

HRESULT RelationshipClassName::IsComposite(VARIANT_BOOL* composite) { return HandOutValue(isComposite_, composite); }

HRESULT RelationshipClassName::SetIsComposite(VARIANT_BOOL composite) {
  isComposite_ = composite;
  return S_OK;
}

HRESULT RelationshipClassName::IsAttributed(VARIANT_BOOL* attributed) {
  return HandOutValue(isAttributed_, attributed);
}

HRESULT RelationshipClassName::SetIsAttributed(VARIANT_BOOL attributed) {
  isAttributed_ = attributed;
  return S_OK;
}

HRESULT RelationshipClassName::SaveClassFields(IStream* stream) const {
  HRESULT hr = WriteValue(stream, cardinality_);
  if (SUCCEEDED(hr)) hr = WriteValue(stream, notification_);
  if (SUCCEEDED(hr)) hr = WriteValue(stream, isComposite_);
  return FAILED(hr) ? hr : WriteValue(stream, isAttributed_);
}

HRESULT RelationshipClassName::LoadClassFields(IStream* stream) {
  HRESULT hr = ReadValue(stream, &cardinality_);
  if (SUCCEEDED(hr)) hr = ReadValue(stream, &notification_);
  if (SUCCEEDED(hr)) hr = ReadValue(stream, &isComposite_);
  return FAILED(hr) ? hr : ReadValue(stream, &isAttributed_);
}

HRESULT RelationshipClassName::SaveContainer(IStream* stream) const {
  const SHORT held = featureDatasetName_ ? 1 : 0;
  const HRESULT hr = WriteNameFlag(stream, held);
  if (FAILED(hr)) return hr;
  return held ? SaveObject(featureDatasetName_.Get(), stream, TRUE) : WorkspaceDelegatedMoniker::SaveContainer(stream);
}

HRESULT RelationshipClassName::LoadContainer(IStream* stream, SHORT version) {
  SHORT held = 0;
  HRESULT hr = ReadNameFlag(stream, &held);
  if (FAILED(hr)) return hr;
  featureDatasetName_ = nullptr;
  if (!held) return WorkspaceDelegatedMoniker::LoadContainer(stream, version);
  hr = LoadObject(reinterpret_cast<void**>(featureDatasetName_.Reset()), IID_IDatasetMoniker, stream, nullptr,
                  FeatureDatasetNameClasses());
  if (FAILED(hr)) return hr;
  InterfacePtr<IWorkspaceName> workspaceName;
  if (featureDatasetName_) featureDatasetName_->WorkspaceName(workspaceName.Reset());  // its answer is not looked at
  return WorkspaceDelegatedMoniker::SetWorkspaceName(workspaceName.Get());
}

WorkspaceDelegatedMoniker::DelegationAnswers RelationshipClassName::Answers() const noexcept {
  return {.refusesNullDocument = true};
}

bool RelationshipClassName::MayOfferNameServices() const noexcept {
  return isAttributed_ != 0 || cardinality_ == kManyToMany;
}
