// ObjectClassBase as a member of a topology: the settings the topology gives a simple feature class,
// answered to anyone and refused (kNotInTopology) for the topology-only values of a non-member; the
// objects the topology's validation changed, stored with or without messages; and the calls relayed
// to the topology's ITopologyForwardTarget.
#include "classes/object_class_base.h"
#include "com/error_codes.h"
#include "com/error_manager.h"
#include "com/kept_error_info.h"
#include "com/weak_link.h"
#include "dictionary/feature_class_records.h"
#include "interfaces/provider.h"
#include "interfaces/topology.h"
#include "ole/hand_out.h"

namespace {

constexpr double kLowestWeight = 1.0;
constexpr double kHighestWeight = 10.0;
constexpr LONG kLowestRank = 1;
constexpr LONG kHighestRank = 63;

bool IsValidRank(LONG rank) noexcept { return rank >= kLowestRank && rank <= kHighestRank; }

}  // namespace

// ITopologyMemberClass.

HRESULT ObjectClassBase::Topology(IUnknown** topologyOut) {
  if (!topologyOut) return E_POINTER;
  *topologyOut = LinkedTopology().Detach();
  return S_OK;
}

HRESULT ObjectClassBase::IsInTopology(VARIANT_BOOL* member) {
  // The topology first follows a caller's transaction that ended since it took this class in: a
  // membership the file no longer holds unlinks this class.
  InterfacePtr<IUnknown> topology;
  if (topologyLink && topologyLink->Resolve(topology.Reset()) == S_OK)
    if (auto follower = InterfacePtr<ICallersTransactionFollower>::ConstructQuery(topology))
      follower->FollowCallersTransactionEnd();
  return HandOutFlag(bool(topologyLink), member);
}

bool ObjectClassBase::IsTopologyMember() noexcept {
  auto members = InterfacePtr<IClassContainer>::ConstructQuery(topologyLink ? LinkedTopology() : nullptr);
  if (!members) return false;
  const KeptErrorInfo kept;  // a class that is no member is no failure of the caller's
  InterfacePtr<IGeometryClass> member;
  return SUCCEEDED(members->ClassByID(objectClassId, member.Reset())) && member;
}

InterfacePtr<IUnknown> ObjectClassBase::LinkedTopology() noexcept {
  InterfacePtr<IUnknown> found;
  if (!topologyLink || topologyLink->Resolve(found.Reset()) == S_OK) return found;
  // The topology went with its feature dataset: the dataset, opened again, binds this class (found
  // through the workspace's open classes) to a new topology object.
  InterfacePtr<IWorkspace> workspace;
  BString datasetName;
  if (FAILED(Workspace(workspace.Reset())) || !workspace ||
      GetObjectClassFeatureDatasetName(workspace.Get(), BString(name), &datasetName) != S_OK)
    return found;
  auto access = InterfacePtr<IWorkspaceTableAccess>::ConstructQuery(workspace);
  InterfacePtr<IFeatureDataset> dataset;
  InterfacePtr<IUnfilteredClassLookup> lookup;
  InterfacePtr<IGeometryClass> bound;
  if (!access || FAILED(access->OpenFeatureDataset(datasetName, dataset.Reset())) ||
      FAILED(lookup.QueryFrom(dataset)) || FAILED(lookup->UnfilteredClassByID(objectClassId, bound.Reset())))
    return found;
  if (topologyLink) topologyLink->Resolve(found.Reset());
  if (cachedMode) sessionTopology = found;
  return found;
}

template <class T>
HRESULT ObjectClassBase::HandOutMemberSetting(T value, T notMember, T* out) noexcept {
  if (!out) return E_POINTER;
  *out = topologyLink ? value : notMember;
  return topologyLink ? S_OK : ReportError(kNotInTopology, &IID_ITopologyMemberClass, nullptr);
}

HRESULT ObjectClassBase::TopologyWeight(double* weight) { return HandOutMemberSetting(topologyWeight, -1.0, weight); }

HRESULT ObjectClassBase::TopologyXYRank(LONG* rank) { return HandOutMemberSetting(topologyXYRank, LONG(-1), rank); }

HRESULT ObjectClassBase::TopologyZRank(LONG* rank) { return HandOutMemberSetting(topologyZRank, LONG(-1), rank); }

HRESULT ObjectClassBase::TopologyEventsOnAnalyze(VARIANT_BOOL* events) {
  return HandOutMemberSetting(VARIANT_BOOL(topologyEventsOnAnalyze), VARIANT_BOOL(VARIANT_FALSE), events);
}

// ITopologyMemberSettings.

HRESULT ObjectClassBase::SetTopology(IUnknown* attaching) { return WeakLinkTo(attaching, topologyLink.Reset()); }

HRESULT ObjectClassBase::GraphID(LONG* id) { return HandOutValue(graphId, id); }

HRESULT ObjectClassBase::SetGraphID(LONG id) {
  const bool left = graphId > 0 && id <= 0;
  graphId = id;
  // A class that leaves its topology writes again as its other traits allow: a simple feature
  // class outside an edit session too.
  if (left) ComputeBehaviourFlags();
  return S_OK;
}

HRESULT ObjectClassBase::SetTopologyWeight(double weight) {
  // Written so that NaN, which compares false with everything, is refused too.
  if (!(weight >= kLowestWeight && weight <= kHighestWeight)) return E_INVALIDARG;
  if (!topologyLink) return E_FAIL;
  topologyWeight = weight;
  return S_OK;
}

HRESULT ObjectClassBase::SetTopologyXYRank(LONG rank) {
  if (!IsValidRank(rank)) return E_INVALIDARG;
  if (!topologyLink) return E_FAIL;
  topologyXYRank = rank;
  return S_OK;
}

HRESULT ObjectClassBase::SetTopologyZRank(LONG rank) {
  if (!IsValidRank(rank)) return E_INVALIDARG;
  if (!topologyLink) return E_FAIL;
  topologyZRank = rank;
  return S_OK;
}

HRESULT ObjectClassBase::SetTopologyEventsOnAnalyze(VARIANT_BOOL events) {
  topologyEventsOnAnalyze = events;
  return S_OK;
}

HRESULT ObjectClassBase::RaiseTopologyMarker() {
  topologyMarker = 1;
  return S_OK;
}

HRESULT ObjectClassBase::StoreTopologyChangedObjects(IObjectSet* objects) {
  if (cachedMode && topologyEventsOnAnalyze) return StoreSetWithMessages(objects);
  return WriteSet(objects);
}

HRESULT ObjectClassBase::InMemoryQueryOptionA(SHORT* option) { return HandOutValue(inMemoryQueryOptionA, option); }

HRESULT ObjectClassBase::SetInMemoryQueryOptionA(SHORT option) {
  inMemoryQueryOptionA = option;
  return S_OK;
}

HRESULT ObjectClassBase::InMemoryQueryOptionB(SHORT* option) { return HandOutValue(inMemoryQueryOptionB, option); }

HRESULT ObjectClassBase::SetInMemoryQueryOptionB(SHORT option) {
  inMemoryQueryOptionB = option;
  return S_OK;
}

// IValidationModeSwitch.

HRESULT ObjectClassBase::SetValidationMode(VARIANT_BOOL on) {
  validationMode = on != VARIANT_FALSE;
  return S_OK;
}

// ITopologyMemberForward.

template <class Call>
HRESULT ObjectClassBase::ForwardToTopology(Call call) noexcept {
  auto target = InterfacePtr<ITopologyForwardTarget>::ConstructQuery(LinkedTopology());
  return target ? call(target.Get()) : S_OK;
}

HRESULT ObjectClassBase::ForwardToTopology1() {
  return ForwardToTopology([](ITopologyForwardTarget* target) { return target->ReservedMemberEdit1(); });
}

HRESULT ObjectClassBase::ForwardToTopology2() {
  return ForwardToTopology([](ITopologyForwardTarget* target) { return target->ReservedMemberEdit2(); });
}

HRESULT ObjectClassBase::ForwardToTopology3() {
  return ForwardToTopology([](ITopologyForwardTarget* target) { return target->ReservedMemberEdit3(); });
}

HRESULT ObjectClassBase::ForwardToTopology4(IStoredRow* row, LONG oid) {
  return ForwardToTopology([&](ITopologyForwardTarget* target) {
    return target->RowDirty(row, static_cast<IRowTable*>(this), oid);
  });
}

HRESULT ObjectClassBase::ForwardToTopology5(IImportedGeometry* shape, LONG oid) {
  return ForwardToTopology([&](ITopologyForwardTarget* target) {
    return target->ShapeDeleted(shape, static_cast<IRowTable*>(this), oid);
  });
}

HRESULT ObjectClassBase::ForwardToTopology6(IStoredRow* row, LONG oid) {
  return ForwardToTopology([&](ITopologyForwardTarget* target) {
    return target->RowChanged(row, static_cast<IRowTable*>(this), oid);
  });
}
