// GeometricNetworkErrorDetector: the checks applied to each network feature a detection examines.
// A code selects checks A to J (a bit each); a feature is recorded with the code of the first check
// it fails. A check that cannot complete counts as passed unless its rule says otherwise.
#include <vector>

#include "geometry/curves.h"
#include "geometry/parts.h"
#include "geometry/points.h"
#include "geometry/shape_collection.h"
#include "interfaces/network_features.h"
#include "interfaces/rows.h"
#include "logicalnet/logical_network.h"
#include "logicalnet/logical_network_elements.h"
#include "network/geometric_network_error_detector.h"
#include "network/network_feature_helpers.h"

namespace network_error_checks {

// The checks, in the order a feature goes through them, with the code each records.
enum Check : unsigned { kA = 1u << 0, kB = 1u << 1, kC = 1u << 2, kD = 1u << 3, kE = 1u << 4,
                        kF = 1u << 5, kG = 1u << 6, kH = 1u << 7, kI = 1u << 8, kJ = 1u << 9 };
struct CheckCode {
  Check check;
  LONG code;
};
constexpr CheckCode kCheckOrder[] = {{kA, 14}, {kB, 4}, {kC, 3}, {kD, 5}, {kE, 6},
                                     {kF, 6},  {kG, 10}, {kH, 11}, {kI, 12}, {kJ, 13}};

// The checks error code `code` (0 to 14) selects.
unsigned ChecksOf(LONG code) {
  constexpr unsigned kElementGroup = kB | kC | kD | kE | kF, kGeometryGroup = kG | kH | kI | kJ;
  switch (code) {
    case 0: return kA | kElementGroup | kGeometryGroup;
    case 1: return kA | kElementGroup;
    case 2: return kElementGroup;
    case 3: return kC;
    case 4: return kB;
    case 5: return kD;
    case 6: return kE | kF;
    case 9: return kGeometryGroup;
    case 10: return kG;
    case 11: return kH;
    case 12: return kI;
    case 13: return kJ;
    case 14: return kA;
    default: return 0;
  }
}

// What the checks read of one feature, and the network pieces they ask.
struct Subject {
  IFeatureRow* feature;
  LONG classId;
  LONG objectId;
  LONG featureType;
  LONG elementType;  // 2 for edges (8, 10), else 1
  ILogicalNetwork* logical;
  ILogicalNetworkTopology* topology;
  INetworkElementDescriptions* descriptions;
  INetworkMaintenance* maintenance;
};

// The feature's EIDs of its element type; false when the list cannot be had.
bool FeatureEids(const Subject& s, LONG type, std::vector<LONG>* eids) {
  InterfacePtr<IEnumNetworkEID> list;
  return SUCCEEDED(s.logical->FeatureElements(s.classId, s.objectId, type, list.Reset())) && list &&
         SUCCEEDED(network_feature_helpers::ReadEids(list.Get(), eids));
}

LONG ListCount(IEnumNetworkEID* list) {
  LONG count = 0;
  return list && SUCCEEDED(list->Count(&count)) ? count : 0;
}

// The end junctions of a simple edge's one element; false when either look-up fails.
bool SimpleEdgeEnds(const Subject& s, LONG* from, LONG* to) {
  LONG eid = 0;
  return SUCCEEDED(s.logical->ElementEID(s.classId, s.objectId, -1, 2, &eid)) &&
         SUCCEEDED(s.topology->EdgeEnds(eid, from, to));
}

// A: an edge whose two ends are one junction. Ends that are both missing (0) are open ends (F), not
// a loop.
bool IsEdgeLoop(const Subject& s) {
  auto edge = InterfacePtr<IEdgeFeatureAccess>::ConstructQuery(s.feature);
  if (!edge) return false;
  LONG from = 0, to = 0;
  if (s.featureType == 8) {
    if (!SimpleEdgeEnds(s, &from, &to)) return false;
  } else if (FAILED(edge->FromEndEID(&from)) || FAILED(edge->ToEndEID(&to))) {
    return false;
  }
  return from == to && from != 0;
}

// B: a feature whose element descriptions are missing or short.
bool LacksElementDescriptions(const Subject& s) {
  std::vector<LONG> eids;
  if (s.featureType == 7 || s.featureType == 8) return !FeatureEids(s, s.elementType, &eids) || eids.empty();
  if (s.featureType != 10) return true;
  if (!FeatureEids(s, 2, &eids)) return true;
  InterfacePtr<IEnumNetworkEID> edges;
  const HRESULT hr = s.descriptions->QueryEdgeElements(s.classId, s.objectId, edges.Reset());
  if (hr == E_OUTOFMEMORY) return false;
  if (FAILED(hr)) return true;
  return ListCount(edges.Get()) < LONG(eids.size());
}

// C: a feature none of whose EIDs is an element of the logical network.
bool LacksLiveElement(const Subject& s) {
  std::vector<LONG> eids;
  if (!FeatureEids(s, s.elementType, &eids)) return true;
  for (const LONG eid : eids) {
    VARIANT_BOOL exists = VARIANT_FALSE;
    if (SUCCEEDED(s.logical->ElementExists(eid, s.elementType, &exists)) && exists) return false;
  }
  return true;
}

// D: a simple feature without exactly one element; a complex edge whose junction query runs out of memory.
bool HasWrongElementCount(const Subject& s) {
  if (s.featureType == 7 || s.featureType == 8) {
    std::vector<LONG> eids;
    return FeatureEids(s, s.elementType, &eids) && eids.size() != 1;
  }
  if (s.featureType != 10) return false;
  InterfacePtr<IEnumNetworkEID> junctions;
  return s.descriptions->QueryEdgeJunctions(s.classId, s.objectId, junctions.Reset()) == E_OUTOFMEMORY;
}

// E: a simple junction one of whose edges has no owner (the look-up fails or names class 0).
bool HasUndescribedJunctionEdge(const Subject& s) {
  auto junction = InterfacePtr<ISimpleJunctionAccess>::ConstructQuery(s.feature);
  LONG eid = 0, count = 0;
  if (!junction || FAILED(junction->JunctionEID(&eid)) || eid <= 0) return false;
  if (FAILED(s.topology->JunctionEdgeCount(eid, &count)) || count <= 0) return false;
  std::vector<LONG> edges(size_t(count), 0);
  std::vector<SHORT> flags(size_t(count), 0);
  if (FAILED(s.topology->JunctionEdges(eid, count, edges.data(), flags.data()))) return false;
  for (const LONG edge : edges) {
    LONG classId = 0, userId = 0, subId = 0;
    // Class 0 is the logical network's answer for an element without an owner.
    if (FAILED(s.logical->ElementOwner(edge, 2, &classId, &userId, &subId)) || classId == 0) return true;
  }
  return false;
}

// Whether either end of edge element `eid` is missing: S_OK yes, S_FALSE no, a failure when unknown.
HRESULT OpenEnd(const Subject& s, LONG eid) {
  LONG from = 0, to = 0;
  const HRESULT hr = s.topology->EdgeEnds(eid, &from, &to);
  if (FAILED(hr)) return hr;
  return from == 0 || to == 0 ? S_OK : S_FALSE;
}

// F: an edge with an end at no junction (a complex edge: its first or last edge element).
bool HasOpenEdgeEnd(const Subject& s) {
  if (!InterfacePtr<IEdgeFeatureAccess>::ConstructQuery(s.feature)) return false;
  if (s.featureType == 8) {
    LONG from = 0, to = 0;
    return SimpleEdgeEnds(s, &from, &to) && (from == 0 || to == 0);
  }
  InterfacePtr<IEnumNetworkEID> edges;
  LONG first = 0, last = 0;
  if (FAILED(s.descriptions->QueryEdgeElements(s.classId, s.objectId, edges.Reset())) || !edges ||
      FAILED(edges->Reset()) || edges->Next(&first) != S_OK || FAILED(edges->Last(&last)))
    return false;
  for (const LONG eid : {first, last}) {
    const HRESULT hr = OpenEnd(s, eid);
    if (hr != S_FALSE) return hr == S_OK;
  }
  return false;
}

InterfacePtr<IImportedGeometry> ShapeOf(const Subject& s) {
  InterfacePtr<IImportedGeometry> shape;
  if (FAILED(s.feature->Shape(shape.Reset()))) shape = nullptr;
  return shape;
}

// G: no shape, or an empty one.
bool HasNoShape(const Subject& s) {
  auto shape = ShapeOf(s);
  VARIANT_BOOL empty = VARIANT_FALSE;
  return !shape || (SUCCEEDED(shape->IsEmpty(&empty)) && empty);
}

// H: a collection of more than one geometry, or a line or polygon of more than one part.
bool IsMultipartShape(const Subject& s) {
  auto shape = ShapeOf(s);
  if (!shape) return false;
  int32_t count = 0;
  if (auto collection = InterfacePtr<IShapeCollection>::ConstructQuery(shape))
    return SUCCEEDED(collection->Count(&count)) && count > 1;
  auto parts = InterfacePtr<IGeometryParts>::ConstructQuery(shape);
  return parts && SUCCEEDED(parts->PartCount(&count)) && count > 1;
}

// I: a curve that ends where it starts.
bool IsClosedShape(const Subject& s) {
  auto curve = InterfacePtr<ICurveShape>::ConstructQuery(ShapeOf(s));
  VARIANT_BOOL closed = VARIANT_FALSE;
  return curve && SUCCEEDED(curve->IsClosed(&closed)) && closed;
}

// J: a curve shorter than the network's tolerance at its from point (a length that does not compare
// is short too).
bool IsShorterThanTolerance(const Subject& s) {
  auto curve = InterfacePtr<ICurveShape>::ConstructQuery(ShapeOf(s));
  double length = 0, tolerance = 0;
  if (!curve || FAILED(curve->Length(&length))) return false;
  InterfacePtr<IPointCoords> from;
  if (!s.maintenance || FAILED(curve->FromPoint(from.Reset())) || !from ||
      FAILED(s.maintenance->ToleranceAtPoint(from.Get(), &tolerance)))
    return false;
  return !(length >= tolerance);
}

bool Fails(Check check, const Subject& s) {
  switch (check) {
    case kA: return IsEdgeLoop(s);
    case kB: return LacksElementDescriptions(s);
    case kC: return LacksLiveElement(s);
    case kD: return HasWrongElementCount(s);
    case kE: return HasUndescribedJunctionEdge(s);
    case kF: return HasOpenEdgeEnd(s);
    case kG: return HasNoShape(s);
    case kH: return IsMultipartShape(s);
    case kI: return IsClosedShape(s);
    case kJ: return IsShorterThanTolerance(s);
  }
  return false;
}

// The class ID, object ID and feature type of `feature`; false when one cannot be read.
bool ReadSubject(IFeatureRow* feature, Subject* s) {
  s->feature = feature;
  if (FAILED(network_feature_helpers::FeatureIds(feature, &s->classId, &s->objectId)) ||
      FAILED(feature->FeatureType(&s->featureType)))
    return false;
  s->elementType = s->featureType == 8 || s->featureType == 10 ? 2 : 1;
  return true;
}

}  // namespace network_error_checks

namespace nec = network_error_checks;

void GeometricNetworkErrorDetector::CheckFeature(IFeatureRow* feature, LONG errorCode, ILogicalNetwork* logical) {
  nec::Subject s{};
  if (!nec::ReadSubject(feature, &s)) return;
  auto topology = InterfacePtr<ILogicalNetworkTopology>::ConstructQuery(logical);
  auto descriptions = InterfacePtr<INetworkElementDescriptions>::ConstructQuery(logical);
  auto maintenance = InterfacePtr<INetworkMaintenance>::ConstructQuery(network);
  const unsigned selected = nec::ChecksOf(errorCode);
  const unsigned needsNetwork = nec::kA | nec::kB | nec::kC | nec::kD | nec::kE | nec::kF;
  // Without the logical network's interfaces the element checks cannot complete: they pass.
  const bool networkReady = logical && topology && descriptions;
  s.logical = logical;
  s.topology = topology.Get();
  s.descriptions = descriptions.Get();
  s.maintenance = maintenance.Get();
  for (const auto& [check, code] : nec::kCheckOrder) {
    if (!(selected & check) || ((check & needsNetwork) && !networkReady)) continue;
    if (nec::Fails(check, s)) {
      RecordNetworkError(s.objectId, s.classId, code);
      return;
    }
  }
}

void GeometricNetworkErrorDetector::CheckFeatures(IFeatureRowCursor* cursor, LONG errorCode, bool* met) {
  InterfacePtr<ILogicalNetwork> logical;
  NetworkLogical(&logical);
  InterfacePtr<IFeatureRow> feature;
  while (cursor->NextFeature(feature.Reset()) == S_OK && feature) {
    *met = true;
    CheckFeature(feature.Get(), errorCode, logical.Get());
  }
}

void GeometricNetworkErrorDetector::CheckFeatures(IRowCursor* cursor, LONG errorCode, bool* met) {
  InterfacePtr<ILogicalNetwork> logical;
  NetworkLogical(&logical);
  InterfacePtr<IStoredRow> row;
  while (cursor->NextRow(row.Reset()) == S_OK && row) {
    *met = true;
    if (auto feature = InterfacePtr<IFeatureRow>::ConstructQuery(row)) CheckFeature(feature.Get(), errorCode, logical.Get());
  }
}
