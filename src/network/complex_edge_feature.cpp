// ComplexEdgeFeature: the interface table, the shape rules, the enabled state and weights, the
// comparison of two complex edges, the split and the store of a changed shape.
//
// A complex edge is one polyline (one part, not closed, not of length 0; the setter refuses each in
// that order, a second part with 0x80040902) held as a chain of edge elements between the junctions
// on it. The chain's order is the logical network's when it keeps one; else (0x8004024C) it is
// computed: the junctions of the feature's elements are ranked by their place along the line
// (junctions at one place in the order first met), and each pair of neighbours takes the first
// element joining them; an edge without elements has an empty chain. The ends are decided by
// geometry (the junction nearest the line's from point is the from end), whatever the elements'
// directions. An element's shape runs from its from junction's vertex to its to junction's vertex,
// so an element stored against the line gives a reversed stretch. EdgeAtPoint walks the chain from
// its start junction; a point on an interior junction answers the element met first. A weight of
// the length field is shared out by the elements' lengths (numeric values only); the feature-wide
// enabled put writes the enabled field, one element's does not. IsEqual compares the junction
// features the two chains pass, in either walking order. ReplaceEdgeEnd at an interior junction
// merges the two elements there (the junction stored) or joins them at the replacement (sub IDs
// base + 1, base + 2); a junction off the chain is refused with 0x80040507; at a chain end it
// re-creates the chain's end element, whichever element of the feature the caller named. The
// reconnection and element maintenance are in files of their own
// (complex_edge_feature_reconnection.cpp, complex_edge_feature_elements.cpp).
#include "network/complex_edge_feature.h"

#include <string>
#include <vector>

#include "com/class_ids.h"
#include "com/error_codes.h"
#include "com/error_manager.h"
#include "geometry/curves.h"
#include "geometry/hit_test.h"
#include "geometry/parts.h"
#include "geometry/points.h"
#include "geometry/spatial_reference.h"
#include "interfaces/classes.h"
#include "interfaces/datasets.h"
#include "logicalnet/logical_network.h"
#include "logicalnet/logical_network_elements.h"
#include "network/network_feature_helpers.h"
#include "ole/variant.h"

namespace complex_edge_feature_local {

constexpr LONG kJunctionElement = 1;
constexpr LONG kEdgeElement = 2;
constexpr LONG kStoreMode = 4;
// An element that refuses a weight value: a code without a message of its own.
constexpr HRESULT kWeightNotApplied = static_cast<HRESULT>(0x8004170AL);

// Every EID of `list`, from its start.
HRESULT ReadAll(IEnumNetworkEID* list, std::vector<LONG>* eids) {
  return network_feature_helpers::ReadEids(list, eids);
}

// Whether junction elements `a` (in `first`) and `b` (in `second`) belong to one junction feature.
HRESULT SameJunctionFeature(ILogicalNetwork* first, LONG a, ILogicalNetwork* second, LONG b, bool* same) {
  LONG classA = 0, userA = 0, subA = 0, classB = 0, userB = 0, subB = 0;
  HRESULT hr = first->ElementOwner(a, kJunctionElement, &classA, &userA, &subA);
  if (SUCCEEDED(hr)) hr = second->ElementOwner(b, kJunctionElement, &classB, &userB, &subB);
  *same = SUCCEEDED(hr) && classA == classB && userA == userB;
  return hr;
}

// One complex edge's side of a comparison: its logical network, ordered elements and end junctions.
struct ChainSide {
  InterfacePtr<IUnknown> logical;
  InterfacePtr<ILogicalNetwork> elements;
  InterfacePtr<ILogicalNetworkTopology> topology;
  LONG oid = -1;
  std::vector<LONG> edges;
  LONG start = 0;
  LONG end = 0;
};

// The junctions a chain passes, walked from its start junction (forwards from its first element when
// the start is one of that element's ends, else backwards from its end junction).
HRESULT WalkJunctions(const ChainSide& side, std::vector<LONG>* junctions) {
  junctions->clear();
  if (side.edges.empty()) return E_FAIL;
  LONG from = 0, to = 0;
  HRESULT hr = side.topology->EdgeEnds(side.edges.front(), &from, &to);
  if (FAILED(hr)) return hr;
  const bool forwards = side.start == from || side.start == to;
  LONG reached = forwards ? side.start : side.end;
  const size_t count = side.edges.size();
  for (size_t step = 0; step < count; ++step) {
    const LONG edge = side.edges[forwards ? step : count - 1 - step];
    if (FAILED(hr = side.topology->EdgeEnds(edge, &from, &to))) return hr;
    reached = from == reached ? to : from;
    junctions->push_back(reached);
  }
  return S_OK;
}

}  // namespace complex_edge_feature_local

namespace complex_local = complex_edge_feature_local;

// ---- Shared look-ups.

HRESULT ComplexEdgeFeature::OwnEdgeElements(IUnknown* logical, IEnumNetworkEID** list) {
  *list = nullptr;
  auto elements = InterfacePtr<ILogicalNetwork>::ConstructQuery(logical);
  if (!elements) return E_NOINTERFACE;
  Identity own;
  const HRESULT hr = OwnIdentity(&own);
  return FAILED(hr) ? hr : elements->FeatureElements(own.classId, own.oid, complex_local::kEdgeElement, list);
}

HRESULT ComplexEdgeFeature::OwnEdgeList(InterfacePtr<INetworkElementAttributes>* attributes,
                                         InterfacePtr<IEnumNetworkEID>* list) {
  InterfacePtr<IUnknown> logical;
  const HRESULT hr = LogicalNetwork(&logical);
  if (FAILED(hr)) return hr;
  *attributes = InterfacePtr<INetworkElementAttributes>::ConstructQuery(logical.Get());
  if (!*attributes) return E_NOINTERFACE;
  return OwnEdgeElements(logical.Get(), list->Reset());
}

HRESULT ComplexEdgeFeature::CheckOwnShapeReference(const IID& iid) {
  auto support = Inner<IFeatureSupport>();
  if (!support) return E_NOINTERFACE;
  VARIANT_BOOL matches = VARIANT_FALSE;
  const HRESULT hr = support->ShapeSpatialReferenceMatches(&matches);
  if (FAILED(hr)) return hr;
  return matches ? S_OK : ReportError(kSpatialReferencesMismatch, &iid, nullptr);
}

HRESULT ComplexEdgeFeature::CheckReference(IImportedGeometry* geometry, const IID& iid) {
  auto support = Inner<IFeatureSupport>();
  if (!support) return E_NOINTERFACE;
  VARIANT_BOOL matches = VARIANT_FALSE;
  const HRESULT hr = support->SpatialReferenceMatches(geometry, &matches);
  if (FAILED(hr)) return hr;
  return matches ? S_OK : ReportError(kSpatialReferencesMismatch, &iid, nullptr);
}

// ---- The shape.

HRESULT ComplexEdgeFeature::SetShape(IImportedGeometry* shape) {
  return SetEdgeShape(shape, kMultipartEdgeNotSupported);
}

HRESULT ComplexEdgeFeature::PrepareShape(IImportedGeometry* shape) {
  if (!shape) return S_OK;
  auto polyline = InterfacePtr<IPolylineShape>::ConstructQuery(shape);
  if (!polyline) return ReportError(kGeometryTypeNotSupported, &IID_IShapeTypeCheck, nullptr);
  return polyline->Simplify();
}

HRESULT ComplexEdgeFeature::CopyValuesInto(IUnknown* target) {
  auto edits = Inner<IFeatureShapeEdits>();
  return edits ? edits->CopyValuesInto(target) : E_NOINTERFACE;
}

HRESULT ComplexEdgeFeature::Split(IImportedGeometry* splitter, IObjectSet** pieces) {
  return SplitEdge(splitter, SplitterCheck::AfterNetwork, pieces);
}

// ---- The enabled state and the weights.

HRESULT ComplexEdgeFeature::Enabled(VARIANT_BOOL* enabled) {
  if (!enabled) return E_POINTER;
  *enabled = VARIANT_TRUE;
  InterfacePtr<INetworkElementAttributes> attributes;
  InterfacePtr<IEnumNetworkEID> list;
  HRESULT hr = OwnEdgeList(&attributes, &list);
  if (FAILED(hr)) return hr;
  LONG eid = 0;
  while ((hr = list->Next(&eid)) == S_OK) {
    VARIANT_BOOL disabled = VARIANT_FALSE;
    if (FAILED(hr = attributes->GetDisabled(eid, complex_local::kEdgeElement, &disabled))) return hr;
    if (disabled) {
      *enabled = VARIANT_FALSE;
      return S_OK;
    }
  }
  return FAILED(hr) ? hr : S_OK;
}

HRESULT ComplexEdgeFeature::SetEnabled(VARIANT_BOOL enabled) {
  InterfacePtr<INetworkElementAttributes> attributes;
  InterfacePtr<IEnumNetworkEID> list;
  HRESULT hr = OwnEdgeList(&attributes, &list);
  if (FAILED(hr)) return hr;
  LONG eid = 0;
  while ((hr = list->Next(&eid)) == S_OK)
    if (FAILED(hr = attributes->SetDisabled(eid, complex_local::kEdgeElement, enabled ? VARIANT_FALSE : VARIANT_TRUE)))
      return hr;
  return FAILED(hr) ? hr : WriteEnabledField(enabled);
}

HRESULT ComplexEdgeFeature::ApplyDisabledState(IUnknown* logicalNetwork, VARIANT_BOOL disabled) {
  auto attributes = InterfacePtr<INetworkElementAttributes>::ConstructQuery(logicalNetwork);
  if (!attributes) return E_NOINTERFACE;
  InterfacePtr<IEnumNetworkEID> list;
  HRESULT hr = OwnEdgeElements(logicalNetwork, list.Reset());
  if (FAILED(hr)) return hr;
  std::vector<LONG> eids;
  if (FAILED(hr = complex_local::ReadAll(list.Get(), &eids))) return hr;
  if (eids.empty()) return ReportError(kNetworkFeatureNoElement, &IID_IRowValues, nullptr);
  for (LONG eid : eids)
    if (FAILED(attributes->SetDisabled(eid, complex_local::kEdgeElement, disabled)))
      return ReportError(kEnabledFieldNotSet, &IID_INetworkFeatureAccess, nullptr);
  return S_OK;
}

HRESULT ComplexEdgeFeature::ApplyWeightValue(IUnknown* logicalNetwork, LONG userClassId, LONG weightId,
                                             VARIANT value, bool lengthField) {
  auto elements = InterfacePtr<ILogicalNetwork>::ConstructQuery(logicalNetwork);
  auto attributes = InterfacePtr<INetworkElementAttributes>::ConstructQuery(logicalNetwork);
  if (!elements || !attributes) return E_NOINTERFACE;
  LONG oid = -1;
  HRESULT hr = OID(&oid);
  if (FAILED(hr)) return hr;
  InterfacePtr<IEnumNetworkEID> list;
  hr = elements->FeatureElements(userClassId, oid, complex_local::kEdgeElement, list.Reset());
  if (FAILED(hr)) return hr;
  std::vector<LONG> eids;
  if (hr == S_OK && FAILED(hr = complex_local::ReadAll(list.Get(), &eids))) return hr;
  if (eids.empty()) return S_FALSE;

  // A numeric value of the length field is shared out by the elements' lengths.
  double total = 0;
  double number = 0;
  bool distributed = false;
  if (lengthField) {
    InterfacePtr<IImportedGeometry> shape;
    if (FAILED(hr = Shape(shape.Reset()))) return hr;
    auto curve = InterfacePtr<ICurveShape>::ConstructQuery(shape.Get());
    if (!curve) return E_NOINTERFACE;
    if (FAILED(hr = curve->Length(&total))) return hr;
    distributed = true;
    switch (value.vt) {
      case VT_I2: number = value.iVal; break;
      case VT_I4: number = value.lVal; break;
      case VT_R4: number = value.fltVal; break;
      case VT_R8: number = value.dblVal; break;
      default: distributed = false;
    }
  }
  const VARIANT given = WeightValueOrZero(value);
  for (LONG eid : eids) {
    VARIANT copy = given;
    if (distributed) {
      InterfacePtr<IImportedGeometry> piece;
      if (FAILED(hr = ElementShapeByEID(eid, piece.Reset()))) return hr;
      auto pieceCurve = InterfacePtr<ICurveShape>::ConstructQuery(piece.Get());
      if (!pieceCurve) return E_NOINTERFACE;
      double length = 0;
      if (FAILED(hr = pieceCurve->Length(&length))) return hr;
      VariantInit(&copy);
      copy.vt = VT_R8;
      copy.dblVal = number * length / total;
    }
    if (FAILED(attributes->SetWeightValue(eid, complex_local::kEdgeElement, weightId, copy)))
      return ReportError(complex_local::kWeightNotApplied, &IID_INetworkFeatureAccess, nullptr);
  }
  return S_OK;
}

// ---- Storing a changed shape.

HRESULT ComplexEdgeFeature::StoreChangedShape() {
  auto change = Inner<IShapeChangeInfo>();
  VARIANT_BOOL changed = VARIANT_FALSE;
  if (!change || FAILED(change->ShapeChanged(&changed))) changed = VARIANT_FALSE;
  if (!changed) return StoreExistingRow();
  InterfacePtr<IUnknown> group;
  HRESULT hr = group.CreateInstance(CLSID_TransformGroup, nullptr, CLSCTX_ALL);
  if (FAILED(hr)) return hr;
  VARIANT_BOOL flipped = VARIANT_FALSE;
  if (FAILED(hr = FlippedTest(&flipped))) return hr;
  if (flipped && FAILED(hr = ReverseChain(group.Get()))) return hr;
  if (FAILED(hr = ReconnectJunctions(group.Get(), flipped))) return hr;
  if (hr == S_FALSE) {
    // No elements to keep in line: the row alone is written.
    auto storage = Inner<IRowStorage>();
    return storage ? storage->StoreExistingRow() : E_NOINTERFACE;
  }
  InterfacePtr<IGeometricNetworkAccess> network;
  if (FAILED(hr = GeometricNetwork(network.Reset()))) return hr;
  auto maintenance = InterfacePtr<INetworkMaintenance>::ConstructQuery(network.Get());
  if (!maintenance) return E_NOINTERFACE;
  return maintenance->ProcessTransformGroup(group.Get(), complex_local::kStoreMode, nullptr);
}

// ---- IRowComparison.

HRESULT ComplexEdgeFeature::IsEqual(IUnknown* other, VARIANT_BOOL* equal) {
  if (!equal) return E_POINTER;
  *equal = VARIANT_FALSE;
  if (!other) return E_FAIL;
  auto values = Inner<IRowComparison>();
  if (!values) return E_NOINTERFACE;
  VARIANT_BOOL sameValues = VARIANT_FALSE;
  HRESULT hr = values->IsEqual(other, &sameValues);
  if (FAILED(hr) || !sameValues) return hr;
  *equal = VARIANT_FALSE;
  auto otherEdge = InterfacePtr<IComplexEdgeAccess>::ConstructQuery(other);
  auto otherAccess = InterfacePtr<INetworkFeatureAccess>::ConstructQuery(other);
  auto otherEnds = InterfacePtr<IEdgeFeatureAccess>::ConstructQuery(other);
  auto otherRow = InterfacePtr<IFeatureRow>::ConstructQuery(other);
  if (!otherEdge || !otherAccess || !otherEnds || !otherRow)
    return ReportError(kIncompatibleTypes, &IID_IRowComparison, nullptr);

  Identity own;
  complex_local::ChainSide sides[2];
  if (FAILED(hr = OwnIdentity(&own)) || FAILED(hr = LogicalNetwork(&sides[0].logical))) return hr;
  sides[0].oid = own.oid;
  InterfacePtr<IGeometricNetworkAccess> otherNetwork;
  if (FAILED(hr = otherAccess->GeometricNetwork(otherNetwork.Reset())) ||
      FAILED(hr = otherNetwork->GetLogicalNetwork(sides[1].logical.Reset())) ||
      FAILED(hr = otherRow->OID(&sides[1].oid)))
    return hr;
  for (auto& side : sides) {
    auto source = InterfacePtr<ILogicalNetworkSubElements>::ConstructQuery(side.logical.Get());
    side.elements.QueryFrom(side.logical.Get());
    side.topology.QueryFrom(side.logical.Get());
    if (!source || !side.elements || !side.topology) return E_NOINTERFACE;
    InterfacePtr<IEnumNetworkEID> ordered;
    hr = EdgeElementsFor(source.Get(), own.classId, side.oid, ordered.Reset());
    if (SUCCEEDED(hr)) hr = complex_local::ReadAll(ordered.Get(), &side.edges);
    if (FAILED(hr)) {
      const std::string text = "Invalid Edge Chain for Complex Edge ClassID = " + std::to_string(own.classId) +
                               "  FeatureID = " + std::to_string(side.oid);
      const std::u16string detail(text.begin(), text.end());
      return ReportError(kInconsistentElements, &IID_IGeometricNetworkAccess, detail.c_str());
    }
  }
  if (sides[0].edges.size() != sides[1].edges.size()) return S_OK;

  IEdgeFeatureAccess* ends[2] = {static_cast<IEdgeFeatureAccess*>(this), otherEnds.Get()};
  for (int i = 0; i < 2; ++i) {
    InterfacePtr<IEnumNetworkEID> pair;
    if (FAILED(hr = ends[i]->EndJunctionEIDs(pair.Reset()))) return hr;
    std::vector<LONG> eids;
    if (FAILED(hr = complex_local::ReadAll(pair.Get(), &eids))) return hr;
    if (eids.size() != 2) return E_FAIL;
    sides[i].start = eids[0];
    sides[i].end = eids[1];
  }
  bool same = false;
  if (FAILED(hr = complex_local::SameJunctionFeature(sides[0].elements.Get(), sides[0].start, sides[1].elements.Get(),
                                                      sides[1].start, &same)))
    return hr;
  if (!same) return S_OK;
  if (sides[0].edges.size() == 1) {
    if (FAILED(hr = complex_local::SameJunctionFeature(sides[0].elements.Get(), sides[0].end, sides[1].elements.Get(),
                                                        sides[1].end, &same)))
      return hr;
    *equal = same ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  std::vector<LONG> walks[2];
  for (int i = 0; i < 2; ++i)
    if (FAILED(hr = complex_local::WalkJunctions(sides[i], &walks[i]))) return hr;
  for (size_t step = 0; step < walks[0].size(); ++step) {
    if (FAILED(hr = complex_local::SameJunctionFeature(sides[0].elements.Get(), walks[0][step],
                                                        sides[1].elements.Get(), walks[1][step], &same)))
      return hr;
    if (!same) return S_OK;
  }
  *equal = VARIANT_TRUE;
  return S_OK;
}

ComObjectBase* CreateComplexEdgeFeature(IUnknown* outer) { return NewComObject<ComplexEdgeFeature>(outer); }
