// GeometricNetwork's version reconcile frame: the four logical networks of a reconcile, the member
// classes' own steps and the marking of the features connected to given ones. The classification
// and the element rebuild are in geometric_network_reconcile_classification.cpp and
// geometric_network_reconcile_rebuild.cpp.
//
// Driven by a versioning provider's reconcile (SQLite keeps no versions: the tests and the
// benchmark run it through the double of tests/support version_fakes.h over four real files).
// BeginReconcile keeps the side and opens the logical network in the base, second-side, first-side
// and current workspaces (IReconcileWorkspaces of the network's workspace; the current one is that
// object's IWorkspaceIdentity), into buildReferences (base, first side, current, second side), and
// resets their chain caches; EndReconcile resets them again and lets them go. Every other step
// answers E_UNEXPECTED outside a reconcile, and E_NOINTERFACE for a member without
// IConnectivityBuildItem; each works on the members of the moment (ReconcileMembers). Choices where
// the steps were open or unsafe:
// - MarkConnectedFeatures checks its arguments before it marks anything: a negative count
//   E_INVALIDARG, a null array with a positive count E_POINTER, a class that is no member
//   0x80040507. The change state asked of an edge's end junctions is the junction's own (its class,
//   its user ID).
// - ReclassifyDeletedJunctionsAgainstBase keeps one list of IDs per junction class, so no class's
//   IDs reach another's RowSetJ. The junction shapes of the second side's changed edges are read
//   through IWorkspaceTableAccess::OpenTable of the side workspaces, 1000 IDs per GetRows, and
//   compared with IDuplicable::ContentEquals.
// - RebuildElements asks the differences with the component's own codes (Next S_OK, then S_FALSE).
//   A complex junction's element that cannot be made or whose end cannot be mapped fails the pass
//   as the edges do (0x80040507, "ClassID = %d FeatureID = %d"), and so does a simple junction's
//   failed add; a weight copy's failure is answered (the component's code). MapJunction answers 0
//   for a junction of a class without a junction map (an edge or a non-member class), which fails
//   the pass; a new junction it makes whose attributes cannot be copied is 0 too. The recreate
//   steps ask the change states of side 1 whichever side is rebuilt from, as written; the deletes
//   ask the chosen side's (0 first, 1 second). Junction maps are IdSkipLists (seed 1) keyed by user
//   ID and sub ID, one per member class of feature type 7 or 9.
#include <string>

#include "com/base_array.h"
#include "com/error_manager.h"
#include "com/interface_ptr.h"
#include "interfaces/logical_network.h"
#include "interfaces/provider.h"
#include "interfaces/versions.h"
#include "logicalnet/logical_network.h"
#include "logicalnet/logical_network_elements.h"
#include "network/geometric_network.h"
#include "network/reconcile_members.h"
#include "wendle/bstring.h"

namespace network_reconcile_detail {

constexpr LONG kJunctionElement = 1;
constexpr LONG kEdgeElement = 2;

LONG ElementTypeOf(LONG featureType) {
  if (featureType == 7 || featureType == 9) return kJunctionElement;
  if (featureType == 8 || featureType == 10) return kEdgeElement;
  return 0;
}

HRESULT Inconsistent() { return ReportReconcileInconsistency(); }

// Opens logical network `name` in `workspace` into *network (the earlier one let go first).
HRESULT OpenNetworkIn(IUnknown* workspace, BSTR name, InterfacePtr<IUnknown>* network) {
  *network = nullptr;
  auto container = InterfacePtr<ILogicalNetworkOpener>::ConstructQuery(workspace);
  if (!container) return ReportError(E_NOINTERFACE, &IID_IGeometricNetworkAccess, nullptr);
  return container->OpenLogicalNetwork(name, 1, 1, network->Reset());
}

}  // namespace network_reconcile_detail

namespace ncr = network_reconcile_detail;

// ---- ReconcileMembers ----

HRESULT ReportReconcileInconsistency() {
  return ReportError(kInconsistentElements, &IID_IGeometricNetworkAccess, nullptr);
}

HRESULT ReportReconcileInconsistency(const char* prefix, LONG classId, LONG userId) {
  const std::string text = std::string(prefix) + "ClassID = " + std::to_string(classId) +
                           "  FeatureID = " + std::to_string(userId);
  const std::u16string detail(text.begin(), text.end());
  return ReportError(kInconsistentElements, &IID_IGeometricNetworkAccess, detail.c_str());
}

ReconcileMembers::~ReconcileMembers() { ReleaseAll(collection.items); }

HRESULT ReconcileMembers::Load(IClassContainer* container) {
  LONG count = 0;
  HRESULT hr = container->ClassCount(&count);
  if (FAILED(hr)) return hr;
  for (LONG i = 0; i < count; ++i) {
    Member member;
    if (FAILED(hr = container->ClassAt(i, member.featureClass.Reset()))) return hr;
    if (!member.featureClass) return E_FAIL;
    if (FAILED(hr = member.featureClass->ObjectClassID(&member.classId)) ||
        FAILED(hr = member.featureClass->FeatureType(&member.featureType)))
      return hr;
    member.elementType = ncr::ElementTypeOf(member.featureType);
    auto item = InterfacePtr<IConnectivityBuildItem>::ConstructQuery(member.featureClass);
    if (!item) return ReportError(E_NOINTERFACE, &IID_IGeometricNetworkAccess, nullptr);
    collection.classIds.Add(member.classId);
    collection.items.Add(item.Detach());
    members.push_back(std::move(member));
  }
  return S_OK;
}

// ---- Opening and closing ----

bool GeometricNetwork::InReconcile() const noexcept {
  for (const auto& network : buildReferences)
    if (!network) return false;
  return true;
}

HRESULT GeometricNetwork::BeginReconcile(VARIANT_BOOL useFirstSide) {
  buildOption = useFirstSide;
  const HRESULT hr = OpenReconcileNetworks();
  if (FAILED(hr)) return hr;
  ResetReconcileCaches();
  return S_OK;
}

HRESULT GeometricNetwork::OpenReconcileNetworks() {
  InterfacePtr<IWorkspace> workspace;
  HRESULT hr = Workspace(workspace.Reset());
  if (FAILED(hr)) return hr;
  auto versions = InterfacePtr<IReconcileWorkspaces>::ConstructQuery(workspace);
  if (!versions) return ReportError(E_NOINTERFACE, &IID_IGeometricNetworkAccess, nullptr);
  const BString networkName(name);
  using Getter = HRESULT (IReconcileWorkspaces::*)(IWorkspace**);
  const std::pair<Getter, ReconcileNetwork> sides[] = {{&IReconcileWorkspaces::BaseWorkspace, kBaseNetwork},
                                                       {&IReconcileWorkspaces::SecondSideWorkspace, kSecondSideNetwork},
                                                       {&IReconcileWorkspaces::FirstSideWorkspace, kFirstSideNetwork}};
  for (const auto& [get, slot] : sides) {
    InterfacePtr<IWorkspace> side;
    if (FAILED(hr = (versions.Get()->*get)(side.Reset()))) return hr;
    if (FAILED(hr = ncr::OpenNetworkIn(side.Get(), networkName, &buildReferences[slot]))) return hr;
  }
  auto current = InterfacePtr<IWorkspaceIdentity>::ConstructQuery(versions);
  if (!current) return ReportError(E_NOINTERFACE, &IID_IGeometricNetworkAccess, nullptr);
  return ncr::OpenNetworkIn(current.Get(), networkName, &buildReferences[kCurrentNetwork]);
}

void GeometricNetwork::ResetReconcileCaches() {
  for (ReconcileNetwork which : {kBaseNetwork, kFirstSideNetwork, kSecondSideNetwork, kCurrentNetwork})
    if (auto chains = InterfacePtr<ILogicalNetworkSubElements>::ConstructQuery(ReconcileNetworkAt(which)))
      chains->ResetSubElementCache();
}

HRESULT GeometricNetwork::EndReconcile() {
  ResetReconcileCaches();
  for (ReconcileNetwork which : {kBaseNetwork, kFirstSideNetwork, kCurrentNetwork, kSecondSideNetwork})
    buildReferences[which] = nullptr;
  return S_OK;
}

// ---- The member classes' steps ----

HRESULT GeometricNetwork::LoadReconcileMembers(ReconcileMembers* members) {
  if (!InReconcile()) return ReportError(E_UNEXPECTED, &IID_IGeometricNetworkAccess, nullptr);
  return GuardOutOfMemory(IID_IGeometricNetworkAccess, [&] { return members->Load(this); });
}

HRESULT GeometricNetwork::RunMemberStep(bool prepare) {
  ReconcileMembers members;
  HRESULT hr = LoadReconcileMembers(&members);
  for (LONG i = 0; SUCCEEDED(hr) && i < members.Count(); ++i)
    hr = prepare ? members.Item(i)->PrepareReconcile() : members.Item(i)->CompleteReconcile();
  return FAILED(hr) ? hr : S_OK;
}

HRESULT GeometricNetwork::PrepareClasses() { return RunMemberStep(true); }
HRESULT GeometricNetwork::CompleteClasses() { return RunMemberStep(false); }

HRESULT GeometricNetwork::ClassifyChanges() {
  ReconcileMembers members;
  HRESULT hr = LoadReconcileMembers(&members);
  if (SUCCEEDED(hr)) hr = ReclassifyJunctionsAgainstFirstSide(members);
  if (SUCCEEDED(hr)) hr = CheckSecondSideEdges(1, members);
  return FAILED(hr) ? hr : S_OK;
}

HRESULT GeometricNetwork::ReclassifyDeletedJunctions() {
  ReconcileMembers members;
  HRESULT hr = LoadReconcileMembers(&members);
  if (SUCCEEDED(hr)) hr = ReclassifyDeletedJunctionsAgainstBase(members);
  return FAILED(hr) ? hr : S_OK;
}

// ---- Marking connected features ----

HRESULT GeometricNetwork::MarkConnectedFeatures(LONG classId, LONG count, LONG* userIds) {
  if (!InReconcile()) return ReportError(E_UNEXPECTED, &IID_IGeometricNetworkAccess, nullptr);
  if (count < 0) return ReportError(E_INVALIDARG, &IID_IGeometricNetworkAccess, nullptr);
  if (count > 0 && !userIds) return ReportError(E_POINTER, &IID_IGeometricNetworkAccess, nullptr);
  ReconcileMembers members;
  HRESULT hr = LoadReconcileMembers(&members);
  if (FAILED(hr)) return hr;
  const LONG position = members.Find(classId);
  if (position < 0) return ncr::Inconsistent();
  IUnknown* network = ReconcileNetworkAt(FirstSideChosen() ? kFirstSideNetwork : kSecondSideNetwork);
  const LONG side = FirstSideChosen() ? 0 : 1;
  const LONG featureType = members.At(position).featureType;
  if (featureType == 9) {
    auto bulk = InterfacePtr<ILogicalNetworkBulkLookup>::ConstructQuery(network);
    if (!bulk) return E_NOINTERFACE;
    InterfacePtr<IEnumNetworkEID> junctions;
    if (FAILED(hr = bulk->ElementsOfFeatures(classId, ncr::kJunctionElement, count, userIds, junctions.Reset())))
      return hr;
    LONG junction = 0;
    while (junctions && junctions->Next(&junction) == S_OK)
      if (FAILED(hr = MarkEdgesAtJunction(junction, network, members))) return hr;
    return S_OK;
  }
  auto logical = InterfacePtr<ILogicalNetwork>::ConstructQuery(network);
  if (!logical) return E_NOINTERFACE;
  for (LONG i = 0; i < count; ++i) {
    const LONG userId = userIds[i];
    LONG eid = 0;
    if (featureType == 7) {
      if (FAILED(hr = logical->ElementEID(classId, userId, -1, ncr::kJunctionElement, &eid))) return hr;
      if (eid != 0 && FAILED(hr = MarkEdgesAtJunction(eid, network, members))) return hr;
    } else if (featureType == 8) {
      if (FAILED(hr = MarkEdgeEnds(classId, userId, side, network, members))) return hr;
    } else if (featureType == 10) {
      if (FAILED(hr = MarkChainJunctions(classId, userId, side, network, members))) return hr;
    }
  }
  return S_OK;
}

HRESULT GeometricNetwork::MarkEdgesAtJunction(LONG junction, IUnknown* network, const ReconcileMembers& members) {
  auto topology = InterfacePtr<ILogicalNetworkTopology>::ConstructQuery(network);
  auto logical = InterfacePtr<ILogicalNetwork>::ConstructQuery(network);
  if (!topology || !logical) return E_NOINTERFACE;
  LONG count = 0;
  HRESULT hr = topology->JunctionEdgeCount(junction, &count);
  if (FAILED(hr)) return hr;
  for (LONG i = 0; i < count; ++i) {
    LONG edge = 0, classId = 0, userId = 0, subId = 0;
    SHORT atToEnd = 0;
    if (FAILED(hr = topology->JunctionEdgeAt(junction, i, &edge, &atToEnd)) ||
        FAILED(hr = logical->ElementOwner(edge, ncr::kEdgeElement, &classId, &userId, &subId)))
      return hr;
    const LONG position = members.Find(classId);
    if (position < 0) return ncr::Inconsistent();
    if (FAILED(hr = members.Item(position)->MarkFeature(userId))) return hr;
  }
  return S_OK;
}

namespace network_reconcile_detail {

// Marks junction `junction` for its class unless it is in change state 0 of `side`; *stateful tells
// which. 0x80040507 (reported) when its class is no member.
HRESULT MarkJunctionUnlessChanged(ILogicalNetwork* logical, LONG junction, LONG side, const ReconcileMembers& members,
                                  bool* stateful) {
  LONG classId = 0, userId = 0, subId = 0;
  HRESULT hr = logical->ElementOwner(junction, kJunctionElement, &classId, &userId, &subId);
  if (FAILED(hr)) return hr;
  const LONG position = members.Find(classId);
  if (position < 0) return Inconsistent();
  VARIANT_BOOL has = VARIANT_FALSE;
  if (FAILED(hr = members.Item(position)->HasChangeState(userId, side, 0, &has))) return hr;
  *stateful = has != VARIANT_FALSE;
  return *stateful ? S_OK : members.Item(position)->MarkFeature(userId);
}

}  // namespace network_reconcile_detail

HRESULT GeometricNetwork::MarkEdgeEnds(LONG classId, LONG userId, LONG side, IUnknown* network,
                                       const ReconcileMembers& members) {
  auto logical = InterfacePtr<ILogicalNetwork>::ConstructQuery(network);
  auto topology = InterfacePtr<ILogicalNetworkTopology>::ConstructQuery(network);
  if (!logical || !topology) return E_NOINTERFACE;
  LONG edge = 0, from = 0, to = 0;
  HRESULT hr = logical->ElementEID(classId, userId, -1, ncr::kEdgeElement, &edge);
  if (FAILED(hr)) return hr;
  if (edge == 0 || FAILED(topology->EdgeEnds(edge, &from, &to))) return S_OK;
  bool stateful = false;
  if (FAILED(hr = ncr::MarkJunctionUnlessChanged(logical.Get(), from, side, members, &stateful)) || stateful) return hr;
  return ncr::MarkJunctionUnlessChanged(logical.Get(), to, side, members, &stateful);
}

HRESULT GeometricNetwork::MarkChainJunctions(LONG classId, LONG userId, LONG side, IUnknown* network,
                                             const ReconcileMembers& members) {
  auto logical = InterfacePtr<ILogicalNetwork>::ConstructQuery(network);
  auto chains = InterfacePtr<ILogicalNetworkSubElements>::ConstructQuery(network);
  if (!logical || !chains) return E_NOINTERFACE;
  LONG edge = 0, unused = 0;
  HRESULT hr = logical->ElementEID(classId, userId, -1, ncr::kEdgeElement, &edge);
  if (FAILED(hr) || edge == 0) return hr;
  InterfacePtr<IEnumNetworkEID> junctions;
  if (FAILED(chains->OrderedJunctions(classId, userId, junctions.Reset(), &unused)) || !junctions) return S_OK;
  LONG junction = 0;
  while (junctions->Next(&junction) == S_OK) {
    bool stateful = false;
    if (FAILED(hr = ncr::MarkJunctionUnlessChanged(logical.Get(), junction, side, members, &stateful))) return hr;
  }
  return S_OK;
}
