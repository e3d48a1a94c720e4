// The network feature conflict resolvers: the common frame (both versions' networks, class A's
// member classes with their row sets, the walk over the conflicting IDs) and each resolver's work on
// one conflicting feature.
//
// The conflict resolvers start each call from nothing (the references and lists of an earlier call
// are let go), so one object serves several calls. They check that both classes answer
// INetworkFeatureClass (E_FAIL) and that class A answers IReconcileClassChanges (E_NOINTERFACE)
// before anything else; a member class without it, a feature missing in one version, an edge of a
// class that is no member and a junction feature without INetworkFeatureAccess are passed over. Two
// junction shapes are the same when IShapeRelations::Relation answers TRUE for "RELATE(G1, G2,
// 'T*F**FFF*')".
#include "network/network_feature_conflict_resolvers.h"

#include <algorithm>
#include <tuple>
#include <utility>

#include "geometry/relations.h"
#include "interfaces/network.h"
#include "interfaces/network_features.h"
#include "interfaces/rows.h"
#include "wendle/bstring.h"

namespace conflict_resolver_detail {

constexpr LONG kJunctionElement = 1;
constexpr LONG kEdgeElement = 2;
// The relation two shapes of one junction must have in both versions: equal.
constexpr const OLECHAR* kSameShapeRelation = u"RELATE(G1, G2, 'T*F**FFF*')";

// A null set and a failed Find both read as "not held", so a member whose row set came back null
// matches no ID and its class is passed over without an error.
bool Holds(IObjectIdSet* set, LONG id) {
  VARIANT_BOOL found = VARIANT_FALSE;
  return set && SUCCEEDED(set->Find(id, &found)) && found;
}

// A failed fetch, a missing row and a feature without a shape all end in a null pointer, so
// callers have one case to test for.
InterfacePtr<IImportedGeometry> ShapeOf(IGeometryClass* featureClass, LONG oid) {
  InterfacePtr<IFeatureRow> feature;
  InterfacePtr<IImportedGeometry> shape;
  if (SUCCEEDED(featureClass->GetFeature(oid, feature.Reset())) && feature) feature->Shape(shape.Reset());
  return shape;
}

using Owner = std::tuple<LONG, LONG, LONG>;

// Appends the owners in the enumerator's order. The walk stops at the first Next that is not S_OK:
// a success code such as S_FALSE means the end and becomes S_OK, while a failure is returned with
// the owners read so far left in the list.
HRESULT OwnersOf(IEnumNetworkEID* junctions, ILogicalNetwork* logical, std::vector<Owner>* owners) {
  LONG eid = 0;
  HRESULT hr = junctions->Reset();
  while (SUCCEEDED(hr) && (hr = junctions->Next(&eid)) == S_OK) {
    Owner owner;
    if (FAILED(hr = logical->ElementOwner(eid, kJunctionElement, &std::get<0>(owner), &std::get<1>(owner),
                                          &std::get<2>(owner))))
      return hr;
    owners->push_back(owner);
  }
  return FAILED(hr) ? hr : S_OK;
}

}  // namespace conflict_resolver_detail

namespace crd = conflict_resolver_detail;

// ---- The frame ----

HRESULT NetworkFeatureConflictResolver::Version::Open(IUnknown* unknown) {
  // Reaches the logical network in steps: class, geometric network, IGeometricNetworkAccess,
  // logical network. A failure part way leaves the fields before it filled; Clear empties them at
  // the start of the next call.
  auto networkClass = InterfacePtr<INetworkFeatureClass>::ConstructQuery(unknown);
  if (!networkClass) return E_FAIL;
  HRESULT hr = networkClass->GeometricNetwork(network.Reset());
  if (FAILED(hr)) return hr;
  auto access = InterfacePtr<IGeometricNetworkAccess>::ConstructQuery(network);
  if (!access) return E_FAIL;
  InterfacePtr<IUnknown> logicalNetwork;
  if (FAILED(hr = access->GetLogicalNetwork(logicalNetwork.Reset()))) return hr;
  logical.QueryFrom(logicalNetwork);
  topology.QueryFrom(logicalNetwork);
  chains.QueryFrom(logicalNetwork);
  featureClass.QueryFrom(unknown);
  // The four interfaces are tested once here, so the conflict walk can use them without null
  // checks.
  return logical && topology && chains && featureClass ? S_OK : E_NOINTERFACE;
}

// A finished call does not let go of its references itself; they stay held until this runs for the
// next call or the object is destroyed.
void NetworkFeatureConflictResolver::Clear() {
  members_.clear();
  conflicts_ = nullptr;
  a_ = Version();
  b_ = Version();
  classAId_ = 0;
}

HRESULT NetworkFeatureConflictResolver::ResolveConflicts(IUnknown* classA, IUnknown* classB, VARIANT_BOOL flag) {
  Clear();
  if (!InterfacePtr<INetworkFeatureClass>::ConstructQuery(classA) ||
      !InterfacePtr<INetworkFeatureClass>::ConstructQuery(classB))
    return E_FAIL;
  auto changes = InterfacePtr<IReconcileClassChanges>::ConstructQuery(classA);
  if (!changes) return E_NOINTERFACE;
  HRESULT hr;
  if (FAILED(hr = a_.Open(classA)) || FAILED(hr = b_.Open(classB)) ||
      FAILED(hr = changes->ConflictRowIds(conflicts_.Reset())))
    return hr;
  if (!conflicts_) return E_FAIL;
  // Rewinds the set so the walk below starts at its first ID wherever its position was left.
  conflicts_->Reset();
  // Both must be done before the walk: ResolveConflict looks owners up in members_, and uses
  // classAId_ with the object ID to find the same feature in both versions' logical networks.
  if (FAILED(hr = LoadMembers(flag)) || FAILED(hr = a_.featureClass->ObjectClassID(&classAId_))) return hr;
  LONG oid = 0;
  while (conflicts_->Next(&oid) == S_OK)
    if (FAILED(hr = ResolveConflict(oid, flag))) return hr;
  return S_OK;
}

// Members come from version A's network only, so the features and rows the resolvers act on later
// belong to A; B is only read for comparison.
HRESULT NetworkFeatureConflictResolver::LoadMembers(VARIANT_BOOL flag) {
  auto container = InterfacePtr<IClassContainer>::ConstructQuery(a_.network);
  if (!container) return E_NOINTERFACE;
  LONG count = 0;
  HRESULT hr = container->ClassCount(&count);
  for (LONG i = 0; SUCCEEDED(hr) && i < count; ++i) {
    Member member;
    LONG featureType = 0;
    if (FAILED(hr = container->ClassAt(i, member.featureClass.Reset())) ||
        FAILED(hr = member.featureClass->FeatureType(&featureType)))
      return hr;
    // Filtering by type first means row sets are requested only from classes the resolver can use.
    if (!IsMemberType(featureType)) continue;
    member.changes.QueryFrom(member.featureClass);
    if (!member.changes) continue;
    // The row set is fetched once per class and then probed for every conflicting feature, so
    // `flag` has its effect on the choice here and not during the walk.
    if (FAILED(hr = member.featureClass->ObjectClassID(&member.classId)) ||
        FAILED(hr = RowSetOf(member.changes.Get(), flag, member.rows.Reset())))
      return hr;
    members_.push_back(std::move(member));
  }
  return hr;
}

// The pointer refers into members_, so it holds only while that vector is unchanged, which is the
// case for the whole walk.
const NetworkFeatureConflictResolver::Member* NetworkFeatureConflictResolver::FindMember(LONG classId) const {
  for (const Member& member : members_)
    if (member.classId == classId) return &member;
  return nullptr;
}

// Null covers two cases the callers treat alike: the class is not a member, or its row set does
// not hold the ID.
const NetworkFeatureConflictResolver::Member* NetworkFeatureConflictResolver::MemberHolding(LONG classId,
                                                                                           LONG userId) const {
  const Member* member = FindMember(classId);
  return member && crd::Holds(member->rows.Get(), userId) ? member : nullptr;
}

// ---- Complex edges ----

HRESULT ComplexEdgeFeaturesConflictResolver::RowSetOf(IReconcileClassChanges* changes, VARIANT_BOOL flag,
                                                      IObjectIdSet** rows) const {
  return flag ? changes->RowSetA(rows) : changes->RowSetB(rows);
}

// Works out the junctions B has and A lacks. With owners (3,10,0) and (3,11,0) in A, and (3,10,0)
// and (3,12,0) in B, only feature 12 of class 3 is connected, provided that class's row set holds
// 12. Junction 11, found only in A, is left alone. The flag is unnamed because it was already
// spent on choosing the row sets.
HRESULT ComplexEdgeFeaturesConflictResolver::ResolveConflict(LONG oid, VARIANT_BOOL) {
  LONG unused = 0;
  InterfacePtr<IEnumNetworkEID> junctionsA, junctionsB;
  std::vector<crd::Owner> ownersA, ownersB;
  // Both owner lists are read in full before any Connect, so changes to the network cannot disturb
  // the enumerations, and a feature passed over here has had nothing changed.
  if (FAILED(a_.chains->OrderedJunctions(classAId_, oid, junctionsA.Reset(), &unused)) || !junctionsA ||
      FAILED(crd::OwnersOf(junctionsA.Get(), a_.logical.Get(), &ownersA)) ||
      FAILED(b_.chains->OrderedJunctions(classAId_, oid, junctionsB.Reset(), &unused)) || !junctionsB ||
      FAILED(crd::OwnersOf(junctionsB.Get(), b_.logical.Get(), &ownersB)))
    return S_OK;
  for (const crd::Owner& owner : ownersB) {
    const auto& [classId, userId, subId] = owner;
    const Member* member = MemberHolding(classId, userId);
    // Owners are compared on all three values, so the same class and object ID with a different
    // third value counts as missing in A.
    if (!member || std::find(ownersA.begin(), ownersA.end(), owner) != ownersA.end()) continue;
    InterfacePtr<IFeatureRow> junction;
    if (FAILED(member->featureClass->GetFeature(userId, junction.Reset())) || !junction) continue;
    auto access = InterfacePtr<INetworkFeatureAccess>::ConstructQuery(junction);
    if (!access) continue;
    const HRESULT hr = access->Connect();
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

// ---- Simple junctions ----

HRESULT SimpleJunctionFeaturesConflictResolver::RowSetOf(IReconcileClassChanges* changes, VARIANT_BOOL flag,
                                                         IObjectIdSet** rows) const {
  // The pair runs the other way round from the complex edge resolver: the later set, D, goes with
  // the flag set, where that one takes the earlier, A.
  return flag ? changes->RowSetD(rows) : changes->RowSetC(rows);
}

// The relation asks that the interiors meet and that neither shape has any part outside the other.
// A missing shape or a failed relation call counts as different, which leaves the junction
// untouched.
bool SimpleJunctionFeaturesConflictResolver::SameShapeInBoth(LONG oid) {
  auto shapeA = crd::ShapeOf(a_.featureClass.Get(), oid);
  auto shapeB = crd::ShapeOf(b_.featureClass.Get(), oid);
  auto relations = InterfacePtr<IShapeRelations>::ConstructQuery(shapeA);
  VARIANT_BOOL same = VARIANT_FALSE;
  return relations && shapeB && SUCCEEDED(relations->Relation(shapeB.Get(), BString(crd::kSameShapeRelation), &same)) &&
         same;
}

HRESULT SimpleJunctionFeaturesConflictResolver::ResolveConflict(LONG oid, VARIANT_BOOL flag) {
  if (!SameShapeInBoth(oid)) return S_OK;
  LONG junctionA = 0, junctionB = 0, countA = 0, countB = 0;
  if (FAILED(a_.logical->ElementEID(classAId_, oid, -1, crd::kJunctionElement, &junctionA)) ||
      FAILED(b_.logical->ElementEID(classAId_, oid, -1, crd::kJunctionElement, &junctionB)) ||
      FAILED(b_.topology->JunctionEdgeCount(junctionB, &countB)))
    return S_OK;
  // No element in A, or a failed count, is treated as a junction without edges there, so every
  // edge at it in B becomes a candidate. The assignment also discards anything a failed call may
  // have written to countA.
  if (junctionA == 0 || FAILED(a_.topology->JunctionEdgeCount(junctionA, &countA))) countA = 0;
  std::vector<std::pair<LONG, LONG>> edgesA;
  for (LONG i = 0; i < countA; ++i) {
    LONG edge = 0, classId = 0, userId = 0, subId = 0;
    SHORT atToEnd = 0;
    if (FAILED(a_.topology->JunctionEdgeAt(junctionA, i, &edge, &atToEnd)) ||
        FAILED(a_.logical->ElementOwner(edge, crd::kEdgeElement, &classId, &userId, &subId)))
      return S_OK;
    // Only class and object ID are kept, unlike the owners of complex edges: one element of an
    // edge feature at the junction in A is enough for the whole feature to count as connected.
    edgesA.emplace_back(classId, userId);
  }
  for (LONG k = 0; k < countB; ++k) {
    LONG edge = 0, classId = 0, userId = 0, subId = 0;
    SHORT atToEnd = 0;
    // A failure here gives up the remaining edges of this junction only; rows already resolved in
    // earlier rounds stay so, and the walk goes on to the next conflict.
    if (FAILED(b_.topology->JunctionEdgeAt(junctionB, k, &edge, &atToEnd)) ||
        FAILED(b_.logical->ElementOwner(edge, crd::kEdgeElement, &classId, &userId, &subId)))
      return S_OK;
    const Member* member = MemberHolding(classId, userId);
    // With edges (5,20) in A, and (5,20) and (5,21) in B, only 21 reaches ResolveRow, and only if
    // the row set of class 5 holds it.
    if (!member || std::find(edgesA.begin(), edgesA.end(), std::make_pair(classId, userId)) != edgesA.end()) continue;
    InterfacePtr<IUnknown> resolved;
    // Called for its effect: the returned object is not used and is released at the end of the
    // round. The flag is the same one that chose the row set.
    const HRESULT hr = member->changes->ResolveRow(userId, flag, resolved.Reset());
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

ComObjectBase* CreateComplexEdgeFeaturesConflictResolver(IUnknown* outer) {
  return NewComObject<ComplexEdgeFeaturesConflictResolver>(outer);
}

ComObjectBase* CreateSimpleJunctionFeaturesConflictResolver(IUnknown* outer) {
  return NewComObject<SimpleJunctionFeaturesConflictResolver>(outer);
}
