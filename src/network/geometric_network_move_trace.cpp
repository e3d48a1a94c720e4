// GeometricNetwork: tracing the network around moved features. The trace walks the logical network
// from the network features a client moves and lists what must follow: the junction elements that
// move with them (a moved edge's ends, a custom complex junction's points), the edge elements that
// move as they are, and the edge ends that are reshaped because the junction there moves. The
// connected edits of a move and the move itself read the two lists; the move-trace cache keeps one
// trace between them (geometric_network_queries.cpp).
//
// TraceMovedFeatures takes the network's features out of a client's set and lists, in a MoveTrace
// (move_trace_records.h), what follows them: the junction elements that move (a moved junction, a
// moved edge's ends, every junction of a custom complex junction touched, each element once), a
// rigid record per edge element that moves as it is (a moved simple edge whole, each element of a
// moved complex edge or complex junction), and for every other edge at a moved junction either a
// rigid record (both ends move, reshape setting clear) or a reshape record per moving end (the from
// end fixed where the junction is the edge's to end; for other owners than simple edges the
// junction that stays). A custom complex junction met at a moved junction, at a moved edge's end or
// at a complex feature's junction is traced as a whole, its own junctions listed even without
// internal edges (a one-point junction). A moved simple edge without exactly one element, or whose
// edge ends cannot be read, answers 0x80040507; one whose two ends are one junction 0x8004170E.
// Which edges belong to simple edges and which junctions to complex junctions is read from the
// owner's class feature type, so the trace fetches only the complex junctions it follows. A feature
// named twice in the set (the same object, or the same row fetched twice) is traced once.
//
// The move-trace cache (StoreMoveTrace) keeps one trace with the key it was made for: the move's
// first feature, the network features moved (class ID and object ID, as a sorted set) and the
// reshape setting. A trace appends the cached records instead of walking the network only while the
// cache is valid and the key is the same, so the connected edits of one set never hand their trace
// to the move of another; the network's features leave the set either way. Every change of the
// network's features or connectivity makes the cache invalid.
#include <algorithm>
#include <map>
#include <new>
#include <utility>
#include <vector>

#include "com/error_codes.h"
#include "com/error_manager.h"
#include "interfaces/classes.h"
#include "interfaces/network_features.h"
#include "interfaces/rows.h"
#include "logicalnet/logical_network.h"
#include "logicalnet/logical_network_elements.h"
#include "network/geometric_network.h"
#include "network/network_feature_helpers.h"
#include "wendle/object_set.h"

namespace geometric_network_move_trace_local {

constexpr LONG kJunctionElement = 1;
constexpr LONG kEdgeElement = 2;
constexpr LONG kSimpleEdge = 8;
constexpr LONG kComplexJunction = 9;

bool IsListed(const std::vector<MoveTraceJunctionRecord>& junctions, LONG eid) {
  return std::any_of(junctions.begin(), junctions.end(), [eid](const auto& record) { return record.eid == eid; });
}

bool IsRecorded(const std::vector<MoveTraceEdgeRecord>& edges, LONG eid) {
  return std::any_of(edges.begin(), edges.end(), [eid](const auto& record) { return record.eid == eid; });
}

// Appends an edge record; a rigid one has its from end fixed, a reshaped one where the moving
// junction is the element's to end (`atToEnd` non-zero).
void AppendEdgeRecord(std::vector<MoveTraceEdgeRecord>& edges, LONG eid, LONG classId, LONG oid, bool rigid,
                      bool wholeFeature, LONG fixedJunction, SHORT atToEnd) {
  MoveTraceEdgeRecord record;
  record.eid = eid;
  record.oid = oid;
  record.classId = classId;
  record.rigid = rigid;
  record.wholeFeature = wholeFeature;
  record.fromEndFixed = rigid || atToEnd != 0;
  record.fixedJunction = fixedJunction;
  edges.push_back(record);
}

// The ends of edge element `edge`; 0x80040507 (reported against IStoredRow) when they cannot be read.
HRESULT ReadEdgeEnds(ILogicalNetworkTopology* topology, LONG edge, LONG* from, LONG* to) {
  if (FAILED(topology->EdgeEnds(edge, from, to)) || *from <= 0 || *to <= 0)
    return ReportError(kInconsistentElements, &IID_IStoredRow, nullptr);
  return S_OK;
}

// The number of edges at junction element `junction`; 0x80040507 (reported against
// IGeometricNetworkAccess) for a negative count.
HRESULT ReadEdgeCount(ILogicalNetworkTopology* topology, LONG junction, LONG* count) {
  const HRESULT hr = topology->JunctionEdgeCount(junction, count);
  if (FAILED(hr)) return hr;
  return *count < 0 ? ReportError(kInconsistentElements, &IID_IGeometricNetworkAccess, nullptr) : S_OK;
}

}  // namespace geometric_network_move_trace_local

namespace move_trace_local = geometric_network_move_trace_local;

struct GeometricNetwork::MoveTraceWalk {
  MoveTrace* trace = nullptr;
  InterfacePtr<ILogicalNetwork> elements;
  InterfacePtr<ILogicalNetworkTopology> topology;
  bool reshape = false;
  std::map<LONG, LONG> featureTypes;  // member class ID -> feature type, as read
};

HRESULT GeometricNetwork::TraceMovedFeatures(IObjectSet* features, IUnknown* first, MoveTrace* trace,
                                             MoveTraceKey* traced) {
  if (!features || !trace) return E_POINTER;
  try {
    // The network's own features leave the set; the walk is read out first, so that no removal
    // runs under it.
    std::vector<InterfacePtr<IUnknown>> members;
    HRESULT hr = features->Reset();
    InterfacePtr<IUnknown> member;
    while (SUCCEEDED(hr) && (hr = features->Next(member.Reset())) == S_OK && member) members.push_back(member);
    if (FAILED(hr)) return hr;
    std::vector<InterfacePtr<IFeatureRow>> own;
    for (const auto& candidate : members) {
      if (!IsOwnNetworkFeature(candidate.Get())) continue;
      auto feature = InterfacePtr<IFeatureRow>::ConstructQuery(candidate.Get());
      if (!feature) continue;
      if (FAILED(hr = features->Remove(feature.Get()))) return hr;
      own.push_back(feature);
    }
    MoveTraceKey key;
    if (FAILED(hr = MoveTraceKeyOf(own, first, &key))) return hr;
    if (traced) *traced = key;
    if (!CopyMoveTrace(key, trace)) {
      MoveTraceWalk walk;
      walk.trace = trace;
      walk.reshape = key.reshape;
      walk.elements.QueryFrom(logicalNetwork.Get());
      walk.topology.QueryFrom(logicalNetwork.Get());
      if (!walk.elements || !walk.topology) return E_FAIL;
      // A feature named twice in the set (the same object, or fetched twice) is traced once.
      std::vector<std::pair<LONG, LONG>> traced;
      for (const auto& feature : own) {
        std::pair<LONG, LONG> ids;
        if (FAILED(hr = GetFeatureUserIds(feature.Get(), &ids.first, &ids.second))) return hr;
        if (std::find(traced.begin(), traced.end(), ids) != traced.end()) continue;
        traced.push_back(ids);
        if (FAILED(hr = TraceFeature(feature.Get(), walk))) return hr;
      }
      if (FAILED(hr = TraceEdgesAtMovedJunctions(walk))) return hr;
    }
    return features->Reset();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

HRESULT GeometricNetwork::MoveTraceKeyOf(const std::vector<InterfacePtr<IFeatureRow>>& features, IUnknown* first,
                                         MoveTraceKey* key) {
  *key = MoveTraceKey();
  key->reshape = reshapeOption != VARIANT_FALSE;
  HRESULT hr = S_OK;
  if (auto firstRow = InterfacePtr<IFeatureRow>::ConstructQuery(first))
    hr = GetFeatureUserIds(firstRow.Get(), &key->first.first, &key->first.second);
  for (size_t k = 0; SUCCEEDED(hr) && k < features.size(); ++k) {
    std::pair<LONG, LONG> ids;
    hr = GetFeatureUserIds(features[k].Get(), &ids.first, &ids.second);
    key->features.push_back(ids);
  }
  if (FAILED(hr)) return hr;
  std::sort(key->features.begin(), key->features.end());
  key->features.erase(std::unique(key->features.begin(), key->features.end()), key->features.end());
  return S_OK;
}

HRESULT GeometricNetwork::TraceFeature(IFeatureRow* feature, MoveTraceWalk& walk) {
  if (InterfacePtr<ISimpleJunctionAccess>::ConstructQuery(feature)) return TraceJunction(0, feature, walk);
  if (InterfacePtr<ISimpleEdgeAccess>::ConstructQuery(feature)) return TraceSimpleEdge(feature, walk);
  return TraceComplexFeature(feature, walk);
}

// A moved simple edge moves whole, with the junctions at its two ends.
HRESULT GeometricNetwork::TraceSimpleEdge(IFeatureRow* edge, MoveTraceWalk& walk) {
  LONG classId = 0, oid = -1;
  std::vector<LONG> eids;
  HRESULT hr = ReadFeatureElements(edge, move_trace_local::kEdgeElement, walk, &classId, &oid, &eids);
  if (FAILED(hr)) return hr;
  if (eids.size() != 1) return ReportError(kInconsistentElements, &IID_IStoredRow, nullptr);
  move_trace_local::AppendEdgeRecord(walk.trace->edges, eids[0], classId, oid, true, true, -1, 0);
  LONG from = 0, to = 0;
  if (FAILED(hr = move_trace_local::ReadEdgeEnds(walk.topology.Get(), eids[0], &from, &to))) return hr;
  if (from == to) return ReportError(kEdgeSameEndJunctions, &IID_IStoredRow, nullptr);
  hr = TraceJunction(from, nullptr, walk);
  return FAILED(hr) ? hr : TraceJunction(to, nullptr, walk);
}

HRESULT GeometricNetwork::TraceJunction(LONG eid, IFeatureRow* feature, MoveTraceWalk& walk) {
  LONG classId = 0, oid = -1, subId = 0;
  HRESULT hr = S_OK;
  if (feature) {
    hr = GetFeatureUserIds(feature, &classId, &oid);
    if (SUCCEEDED(hr)) hr = walk.elements->ElementEID(classId, oid, 0, move_trace_local::kJunctionElement, &eid);
  } else {
    hr = walk.elements->ElementOwner(eid, move_trace_local::kJunctionElement, &classId, &oid, &subId);
  }
  LONG count = 0;
  if (SUCCEEDED(hr)) hr = move_trace_local::ReadEdgeCount(walk.topology.Get(), eid, &count);
  if (FAILED(hr)) return hr;
  if (move_trace_local::IsListed(walk.trace->junctions, eid)) return S_OK;
  walk.trace->junctions.push_back({eid, oid, classId, false});
  // A custom complex junction owning an edge here moves as a whole.
  for (LONG k = 0; k < count; ++k) {
    LONG edge = 0, ownerClassId = 0, ownerOid = -1;
    SHORT atToEnd = 0;
    hr = walk.topology->JunctionEdgeAt(eid, k, &edge, &atToEnd);
    if (SUCCEEDED(hr)) hr = walk.elements->ElementOwner(edge, move_trace_local::kEdgeElement, &ownerClassId, &ownerOid, &subId);
    if (FAILED(hr)) return hr;
    if (FAILED(hr = TraceCustomComplexJunction(edge, move_trace_local::kEdgeElement, ownerClassId, walk))) return hr;
  }
  return S_OK;
}

HRESULT GeometricNetwork::TraceComplexFeature(IFeatureRow* feature, MoveTraceWalk& walk) {
  LONG classId = 0, oid = -1;
  std::vector<LONG> edges;
  HRESULT hr = ReadFeatureElements(feature, move_trace_local::kEdgeElement, walk, &classId, &oid, &edges);
  for (size_t k = 0; SUCCEEDED(hr) && k < edges.size(); ++k) {
    LONG ownerClassId = 0, ownerOid = -1, subId = 0, from = 0, to = 0;
    hr = walk.elements->ElementOwner(edges[k], move_trace_local::kEdgeElement, &ownerClassId, &ownerOid, &subId);
    if (FAILED(hr)) return hr;
    move_trace_local::AppendEdgeRecord(walk.trace->edges, edges[k], ownerClassId, ownerOid, true, false, -1, 0);
    hr = move_trace_local::ReadEdgeEnds(walk.topology.Get(), edges[k], &from, &to);
    if (SUCCEEDED(hr)) hr = ListComplexFeatureJunction(from, classId, oid, walk);
    if (SUCCEEDED(hr)) hr = ListComplexFeatureJunction(to, classId, oid, walk);
  }
  if (FAILED(hr)) return hr;
  // A custom complex junction's own junctions move with it, whether internal edges join them or
  // not (a junction of one connection point has none).
  if (!InterfacePtr<IComplexJunctionAccess>::ConstructQuery(feature)) return S_OK;
  std::vector<LONG> junctions;
  hr = ReadFeatureElements(feature, move_trace_local::kJunctionElement, walk, &classId, &oid, &junctions);
  for (size_t k = 0; SUCCEEDED(hr) && k < junctions.size(); ++k)
    hr = ListComplexFeatureJunction(junctions[k], classId, oid, walk);
  return hr;
}

HRESULT GeometricNetwork::ListComplexFeatureJunction(LONG junction, LONG classId, LONG oid, MoveTraceWalk& walk) {
  if (move_trace_local::IsListed(walk.trace->junctions, junction)) return S_OK;
  LONG ownerClassId = 0, ownerOid = -1, subId = 0;
  HRESULT hr = walk.elements->ElementOwner(junction, move_trace_local::kJunctionElement, &ownerClassId, &ownerOid, &subId);
  if (FAILED(hr)) return hr;
  walk.trace->junctions.push_back({junction, ownerOid, ownerClassId, false});
  // Another custom complex junction at this junction moves as a whole too.
  if (ownerClassId == classId && ownerOid == oid) return S_OK;
  return TraceCustomComplexJunction(junction, move_trace_local::kJunctionElement, ownerClassId, walk);
}

HRESULT GeometricNetwork::TraceCustomComplexJunction(LONG eid, LONG elementType, LONG ownerClassId,
                                                     MoveTraceWalk& walk) {
  LONG featureType = 0;
  HRESULT hr = MemberFeatureType(ownerClassId, walk, &featureType);
  if (FAILED(hr) || featureType != move_trace_local::kComplexJunction) return hr;
  InterfacePtr<IFeatureRow> owner;
  if (FAILED(hr = GetElementFeature(eid, elementType, owner.Reset()))) return hr;
  if (!InterfacePtr<IComplexJunctionAccess>::ConstructQuery(owner.Get())) return S_OK;
  return TraceComplexFeature(owner.Get(), walk);
}

HRESULT GeometricNetwork::ReadFeatureElements(IFeatureRow* feature, LONG elementType, MoveTraceWalk& walk,
                                              LONG* classId, LONG* oid, std::vector<LONG>* eids) {
  InterfacePtr<IEnumNetworkEID> list;
  HRESULT hr = GetFeatureUserIds(feature, classId, oid);
  if (SUCCEEDED(hr)) hr = walk.elements->FeatureElements(*classId, *oid, elementType, list.Reset());
  if (FAILED(hr)) return hr;
  if (!list) {
    eids->clear();
    return S_OK;
  }
  return network_feature_helpers::ReadEids(list.Get(), eids);
}

HRESULT GeometricNetwork::TraceEdgesAtMovedJunctions(MoveTraceWalk& walk) {
  const size_t listed = walk.trace->junctions.size();
  for (size_t k = 0; k < listed; ++k) {
    const LONG junction = walk.trace->junctions[k].eid;
    LONG count = 0;
    HRESULT hr = move_trace_local::ReadEdgeCount(walk.topology.Get(), junction, &count);
    for (LONG index = 0; SUCCEEDED(hr) && index < count; ++index) {
      LONG edge = 0;
      SHORT atToEnd = 0;
      hr = walk.topology->JunctionEdgeAt(junction, index, &edge, &atToEnd);
      if (SUCCEEDED(hr)) hr = TraceEdgeAtMovedJunction(edge, atToEnd, walk);
    }
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

// An edge at a moved junction: moved as it is when both its ends move and the reshape setting is
// clear; else reshaped at each end that moves (both ends: one record each, from end first).
HRESULT GeometricNetwork::TraceEdgeAtMovedJunction(LONG edge, SHORT atToEnd, MoveTraceWalk& walk) {
  auto& edges = walk.trace->edges;
  if (move_trace_local::IsRecorded(edges, edge)) return S_OK;
  LONG classId = 0, oid = -1, subId = 0, featureType = 0, from = 0, to = 0;
  HRESULT hr = walk.elements->ElementOwner(edge, move_trace_local::kEdgeElement, &classId, &oid, &subId);
  if (SUCCEEDED(hr)) hr = MemberFeatureType(classId, walk, &featureType);
  if (SUCCEEDED(hr)) hr = move_trace_local::ReadEdgeEnds(walk.topology.Get(), edge, &from, &to);
  if (FAILED(hr)) return hr;
  const bool simple = featureType == move_trace_local::kSimpleEdge;
  const bool bothMove = move_trace_local::IsListed(walk.trace->junctions, from) &&
                        move_trace_local::IsListed(walk.trace->junctions, to);
  if (bothMove && !walk.reshape) {
    move_trace_local::AppendEdgeRecord(edges, edge, classId, oid, true, simple, -1, 0);
  } else if (bothMove) {
    move_trace_local::AppendEdgeRecord(edges, edge, classId, oid, false, false, simple ? -1 : from, 1);
    move_trace_local::AppendEdgeRecord(edges, edge, classId, oid, false, false, simple ? -1 : to, 0);
  } else {
    const LONG fixedJunction = simple ? -1 : (atToEnd != 0 ? from : to);
    move_trace_local::AppendEdgeRecord(edges, edge, classId, oid, false, false, fixedJunction, atToEnd);
  }
  return S_OK;
}

// The feature type of member class `classId`, read once per trace.
HRESULT GeometricNetwork::MemberFeatureType(LONG classId, MoveTraceWalk& walk, LONG* featureType) {
  if (auto known = walk.featureTypes.find(classId); known != walk.featureTypes.end()) {
    *featureType = known->second;
    return S_OK;
  }
  InterfacePtr<IGeometryClass> featureClass;
  HRESULT hr = ClassByID(classId, featureClass.Reset());
  if (SUCCEEDED(hr)) hr = featureClass->FeatureType(featureType);
  if (FAILED(hr)) return hr;
  walk.featureTypes[classId] = *featureType;
  return S_OK;
}
