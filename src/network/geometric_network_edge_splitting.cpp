// GeometricNetwork: splitting an edge feature at a junction. The edge is replaced by two new
// features of its class holding the two halves of its shape; its chain of junctions is kept and
// shared by the halves, and its edge elements are made again as two chains meeting at the junction.
// Also the junction path's connection to the edges through a junction, and the public split.
//
// Splitting an edge at a junction replaces it by two new features of its class holding the halves
// of its shape: the chain of junctions stays and is shared, the edge elements are made again along
// the two halves of the chain (sub IDs from 0), and the old edge's elements and row are deleted
// (its row through its class, as an absorbed orphan's). A new junction's element is inserted
// between the two chains; a junction already on the chain (SplitEdgeAtPoint at a chain junction)
// cuts it there. A chain stored against the shape's direction is turned round first, and the split
// position counted from the other end (for a junction on the chain too: n − s). An element the
// complex edge names that is not in its list, or a junction not inside the chain, is refused with
// 0x80040507. SplitEdgeAtPoint refuses a point whose nearest place on the line is an end
// (0x80041013); with no junction there it makes an orphan first. Two points coincide for these
// operations as for every network comparison (network_feature_helpers::PointsCoincide), measured
// in the reference of the first point, which the code takes from the stored line; the
// complex-feature paths are tested on the real complex edge and a client's custom complex junction
// (edge_path_fixture.h).
#include <algorithm>

#include "com/class_ids.h"
#include "com/error_codes.h"
#include "com/error_manager.h"
#include "geometry/awareness.h"
#include "geometry/curves.h"
#include "geometry/hit_test.h"
#include "geometry/parts.h"
#include "geometry/points.h"
#include "geometry/spatial_reference.h"
#include "interfaces/classes.h"
#include "interfaces/enumerators.h"
#include "interfaces/network_features.h"
#include "interfaces/rows.h"
#include "logicalnet/logical_network.h"
#include "logicalnet/logical_network_elements.h"
#include "network/geometric_network.h"
#include "network/network_feature_helpers.h"
#include "wendle/object_set.h"

namespace geometric_network_edge_splitting_local {

constexpr LONG kJunctionElement = 1;
constexpr LONG kEdgeElement = 2;

HRESULT ReadEids(IEnumNetworkEID* eids, std::vector<LONG>* into) {
  into->clear();
  if (!eids) return S_OK;
  HRESULT hr = eids->Reset();
  LONG eid = 0;
  while (SUCCEEDED(hr) && (hr = eids->Next(&eid)) == S_OK) into->push_back(eid);
  return FAILED(hr) ? hr : S_OK;
}

HRESULT Inconsistent(const IID* iid) { return ReportError(kInconsistentElements, iid, nullptr); }
HRESULT SpatialReferencesDiffer() {
  return ReportError(kSpatialReferencesMismatch, &IID_IGeometricNetworkAccess, nullptr);
}

// Whether the feature's own shape lies in its class's spatial reference: S_OK, or 0x80041203.
HRESULT CheckOwnShape(IUnknown* feature) {
  auto support = InterfacePtr<IFeatureSupport>::ConstructQuery(feature);
  if (!support) return E_NOINTERFACE;
  VARIANT_BOOL matches = VARIANT_FALSE;
  const HRESULT hr = support->ShapeSpatialReferenceMatches(&matches);
  if (FAILED(hr)) return hr;
  return matches ? S_OK : SpatialReferencesDiffer();
}

// Whether `geometry` lies in the spatial reference of the feature's class: S_OK, or 0x80041203.
HRESULT CheckGeometry(IUnknown* feature, IImportedGeometry* geometry) {
  auto support = InterfacePtr<IFeatureSupport>::ConstructQuery(feature);
  if (!support) return E_NOINTERFACE;
  VARIANT_BOOL matches = VARIANT_FALSE;
  const HRESULT hr = support->SpatialReferenceMatches(geometry, &matches);
  if (FAILED(hr)) return hr;
  return matches ? S_OK : SpatialReferencesDiffer();
}

// The from and to points of a feature's line.
HRESULT EndsOf(IFeatureRow* feature, InterfacePtr<IPointCoords>* from, InterfacePtr<IPointCoords>* to) {
  InterfacePtr<IImportedGeometry> shape;
  HRESULT hr = feature->Shape(shape.Reset());
  if (FAILED(hr)) return hr;
  auto curve = InterfacePtr<ICurveShape>::ConstructQuery(shape.Get());
  if (!curve) return E_NOINTERFACE;
  hr = curve->FromPoint(from->Reset());
  if (SUCCEEDED(hr)) hr = curve->ToPoint(to->Reset());
  return hr;
}

// Whether `point` coincides with either end of the feature's line (measured in the line's spatial
// reference: a caller's point need not carry one).
HRESULT IsAtEnd(IFeatureRow* feature, IPointCoords* point, bool* atEnd) {
  InterfacePtr<IPointCoords> from, to;
  HRESULT hr = EndsOf(feature, &from, &to);
  bool coincide = false;
  if (SUCCEEDED(hr)) hr = GeometricNetwork::PointsCoincide(from.Get(), point, &coincide);
  if (SUCCEEDED(hr) && !coincide) hr = GeometricNetwork::PointsCoincide(to.Get(), point, &coincide);
  *atEnd = coincide;
  return hr;
}

}  // namespace geometric_network_edge_splitting_local

namespace splitting_local = geometric_network_edge_splitting_local;

// The edge being split: its feature and owner IDs, its edge elements and its junction chain, both in
// chain order (edge k runs between junctions k and k + 1).
struct GeometricNetwork::EdgeChain {
  InterfacePtr<IFeatureRow> feature;
  LONG classId = 0;
  LONG oid = -1;
  std::vector<LONG> edges;
  std::vector<LONG> junctions;
};

HRESULT GeometricNetwork::FeatureUserIds(IFeatureRow* feature, LONG* classId, LONG* oid) {
  InterfacePtr<IObjectClassSchema> owningClass;
  HRESULT hr = feature->OID(oid);
  if (SUCCEEDED(hr)) hr = feature->Class(owningClass.Reset());
  if (SUCCEEDED(hr)) hr = owningClass ? owningClass->ObjectClassID(classId) : E_FAIL;
  return hr;
}

HRESULT GeometricNetwork::PointsCoincide(IPointCoords* first, IPointCoords* second, bool* coincide) {
  *coincide = false;
  if (!first || !second) return E_POINTER;
  const HRESULT hr = network_feature_helpers::PointsCoincide(first, second, coincide);
  if (hr == S_FALSE) return ReportError(kGeometryMissingSpatialReference, &IID_IGeometricNetworkAccess, nullptr);
  return hr;
}

// ---- the junction path: the edges through a new junction ----

HRESULT GeometricNetwork::ConnectJunctionToEdges(ISimpleJunctionAccess* junction, LONG element,
                                                 IImportedGeometry* shape, bool orphan) {
  InterfacePtr<IFeatureEnumerator> found;
  HRESULT hr = FindNetworkFeaturesAt(shape, 8, found.Reset());
  if (FAILED(hr)) return hr;
  InterfacePtr<IFeatureRow> edge;
  while ((hr = found->Next(edge.Reset())) == S_OK && edge) {
    auto access = InterfacePtr<IEdgeFeatureAccess>::ConstructQuery(edge.Get());
    if (!access) return E_NOINTERFACE;
    bool connected = false;
    if (FAILED(hr = IsJunctionOnEdge(element, access.Get(), &connected))) return hr;
    if (connected) continue;
    InterfacePtr<IObjectSet> halves;
    return SplitEdgeAtJunction(element, shape, access.Get(), halves.Reset());
  }
  if (FAILED(hr)) return hr;
  if (FAILED(hr = ConnectComplexEdgesThrough(element, shape))) return hr;
  if (hr == S_FALSE || !orphan) return S_OK;
  InterfacePtr<IFeatureRow> complexJunction;
  if (FAILED(hr = FirstFeatureAt(shape, 9, complexJunction.Reset()))) return hr;
  if (!complexJunction) return S_OK;
  auto complex = InterfacePtr<IComplexJunctionAccess>::ConstructQuery(complexJunction.Get());
  auto row = InterfacePtr<IFeatureRow>::ConstructQuery(junction);
  if (!complex || !row) return E_NOINTERFACE;
  return FoldOrphanIntoComplexJunction(complex.Get(), row.Get(), element);
}

// Each complex edge through the junction that is not yet connected to it gets it mid-span and is
// stored again; S_FALSE as soon as the junction lies on the end of one (the rest are not looked at).
HRESULT GeometricNetwork::ConnectComplexEdgesThrough(LONG element, IImportedGeometry* shape) {
  if (!InterfacePtr<IPointCoords>::ConstructQuery(shape)) return E_INVALIDARG;
  InterfacePtr<IFeatureEnumerator> found;
  HRESULT hr = FindNetworkFeaturesAt(shape, 10, found.Reset());
  if (FAILED(hr)) return hr;
  InterfacePtr<IFeatureRow> edge;
  while ((hr = found->Next(edge.Reset())) == S_OK && edge) {
    bool atEnd = false;
    if (FAILED(hr = ConnectComplexEdgeMidSpan(edge.Get(), element, shape, &atEnd))) return hr;
    if (atEnd) return S_FALSE;
  }
  return FAILED(hr) ? hr : S_OK;
}

HRESULT GeometricNetwork::ConnectComplexEdgeMidSpan(IFeatureRow* edge, LONG element, IImportedGeometry* shape,
                                                    bool* atEnd) {
  *atEnd = false;
  auto point = InterfacePtr<IPointCoords>::ConstructQuery(shape);
  auto access = InterfacePtr<IEdgeFeatureAccess>::ConstructQuery(edge);
  auto complex = InterfacePtr<IComplexEdgeAccess>::ConstructQuery(edge);
  auto storage = InterfacePtr<IRowStorage>::ConstructQuery(edge);
  if (!point) return E_INVALIDARG;
  if (!access || !complex || !storage) return E_NOINTERFACE;
  bool connected = false;
  HRESULT hr = IsJunctionOnEdge(element, access.Get(), &connected);
  if (FAILED(hr) || connected) return hr;
  if (FAILED(hr = splitting_local::CheckOwnShape(edge))) return hr;
  InterfacePtr<IImportedGeometry> edgeShape;
  if (FAILED(hr = edge->Shape(edgeShape.Reset()))) return hr;
  TellChangeObserver(edgeShape.Get());
  if (FAILED(hr = splitting_local::IsAtEnd(edge, point.Get(), atEnd)) || *atEnd) return hr;
  if (FAILED(hr = complex->InsertJunctionAtPoint(shape, element))) return hr;
  return storage->StoreExistingRow();
}

HRESULT GeometricNetwork::IsJunctionOnEdge(LONG element, IEdgeFeatureAccess* edge, bool* connected) {
  *connected = false;
  std::vector<LONG> own;
  HRESULT hr = S_OK;
  if (auto simple = InterfacePtr<ISimpleEdgeAccess>::ConstructQuery(edge)) {
    LONG eid = 0;
    if (FAILED(hr = simple->EdgeEID(&eid))) return hr;
    own.push_back(eid);
  } else {
    auto row = InterfacePtr<IFeatureRow>::ConstructQuery(edge);
    auto subElements = InterfacePtr<ILogicalNetworkSubElements>::ConstructQuery(logicalNetwork.Get());
    if (!row || !subElements) return E_FAIL;
    LONG classId = 0, oid = -1;
    InterfacePtr<IEnumNetworkEID> list;
    hr = FeatureUserIds(row.Get(), &classId, &oid);
    if (SUCCEEDED(hr)) hr = EdgeElementsOfFeature(subElements.Get(), edge, classId, oid, list.Reset());
    if (SUCCEEDED(hr)) hr = splitting_local::ReadEids(list.Get(), &own);
    if (FAILED(hr)) return hr;
  }
  auto topology = InterfacePtr<ILogicalNetworkTopology>::ConstructQuery(logicalNetwork.Get());
  if (!topology) return E_FAIL;
  LONG count = 0;
  if (FAILED(hr = topology->JunctionEdgeCount(element, &count))) return hr;
  if (count < 0) return splitting_local::Inconsistent(&IID_IGeometricNetworkAccess);
  if (count == 0) return S_OK;
  std::vector<LONG> atJunction(count);
  std::vector<SHORT> ends(count);
  if (FAILED(hr = topology->JunctionEdges(element, count, atJunction.data(), ends.data()))) return hr;
  *connected = std::any_of(atJunction.begin(), atJunction.end(),
                           [&](LONG eid) { return std::find(own.begin(), own.end(), eid) != own.end(); });
  return S_OK;
}

HRESULT GeometricNetwork::FoldOrphanIntoComplexJunction(IComplexJunctionAccess* complexJunction, IFeatureRow* orphan,
                                                        LONG orphanElement) {
  InterfacePtr<IImportedGeometry> shape;
  HRESULT hr = orphan->Shape(shape.Reset());
  if (FAILED(hr)) return hr;
  LONG keeper = 0;
  if (FAILED(complexJunction->JunctionAtPoint(shape.Get(), &keeper))) return S_OK;  // none there: nothing to fold
  if (FAILED(hr = ReattachJunctionEdges(orphanElement, keeper))) return hr;
  if (auto replacement = InterfacePtr<IPendingJunctionEID>::ConstructQuery(orphan)) {
    if (FAILED(hr = replacement->SetPendingJunctionEID(keeper))) return hr;
  }
  return DeleteFreedJunction(orphan);
}

// ---- splitting ----

HRESULT GeometricNetwork::SplitEdgeAtJunction(LONG junction, IImportedGeometry* point, IEdgeFeatureAccess* edge,
                                              IObjectSet** newFeatures) {
  if (!newFeatures) return E_POINTER;
  *newFeatures = nullptr;
  InvalidateMoveTrace();
  InterfacePtr<IFeatureRow> split;
  HRESULT hr = S_OK;
  if (InterfacePtr<ISimpleEdgeAccess>::ConstructQuery(edge)) {
    split = InterfacePtr<IFeatureRow>::ConstructQuery(edge);
  } else if (FAILED(hr = FirstFeatureAt(point, 8, split.Reset()))) {
    return hr;
  }
  if (split) {
    auto access = InterfacePtr<IEdgeFeatureAccess>::ConstructQuery(split.Get());
    if (!access) return E_NOINTERFACE;
    LONG from = 0, to = 0;
    if (FAILED(hr = access->FromEndEID(&from)) || FAILED(hr = access->ToEndEID(&to))) return hr;
    if (junction == from || junction == to) return S_OK;
  } else {
    auto coords = InterfacePtr<IPointCoords>::ConstructQuery(point);
    if (!coords) return E_INVALIDARG;
    InterfacePtr<IFeatureEnumerator> found;
    if (FAILED(hr = FindNetworkFeaturesAt(point, 10, found.Reset()))) return hr;
    InterfacePtr<IFeatureRow> complex;
    while (!split && (hr = found->Next(complex.Reset())) == S_OK && complex) {
      bool atEnd = false;
      if (FAILED(hr = splitting_local::CheckOwnShape(complex.Get())) ||
          FAILED(hr = splitting_local::IsAtEnd(complex.Get(), coords.Get(), &atEnd)))
        return hr;
      if (!atEnd) split = complex;
    }
    if (FAILED(hr)) return hr;
    if (!split) return E_FAIL;
  }
  auto hooks = InterfacePtr<IRowSplitHooks>::ConstructQuery(split.Get());
  if (!hooks) return E_NOINTERFACE;
  if (FAILED(hr = hooks->OnBeforeSplit())) return hr;
  EdgeChain chain;
  LONG index = 0;
  if (FAILED(hr = ReadEdgeChain(split.Get(), &chain))) return hr;
  if (FAILED(hr = SplitIndexAtPoint(split.Get(), point, chain, &index))) return hr;
  return SplitAlongChain(chain, junction, point, index, true, newFeatures);
}

HRESULT GeometricNetwork::SplitEdgeWithJunction(IFeatureRow* junction, LONG element, IImportedGeometry* point,
                                                bool onEdge, IFeatureRow* edge, IObjectSet** newFeatures) {
  if (!newFeatures) return E_POINTER;
  *newFeatures = nullptr;
  InvalidateMoveTrace();
  HRESULT hr = splitting_local::CheckOwnShape(junction);
  if (FAILED(hr)) return hr;
  EdgeChain chain;
  if (FAILED(hr = ReadEdgeChain(edge, &chain))) return hr;
  LONG index = 0;
  if (onEdge) {
    // The junction's place in the chain, which must be an inner one.
    const auto at = std::find(chain.junctions.begin() + 1, chain.junctions.end() - 1, element);
    if (at == chain.junctions.end() - 1) return splitting_local::Inconsistent(&IID_IStoredRow);
    index = static_cast<LONG>(at - chain.junctions.begin());
  } else if (FAILED(hr = SplitIndexAtPoint(edge, point, chain, &index))) {
    return hr;
  }
  auto hooks = InterfacePtr<IRowSplitHooks>::ConstructQuery(edge);
  if (!hooks) return E_NOINTERFACE;
  if (FAILED(hr = hooks->OnBeforeSplit())) return hr;
  return SplitAlongChain(chain, element, point, index, !onEdge, newFeatures);
}

HRESULT GeometricNetwork::ReadEdgeChain(IFeatureRow* edge, EdgeChain* chain) {
  chain->feature = InterfacePtr<IFeatureRow>(edge);
  auto subElements = InterfacePtr<ILogicalNetworkSubElements>::ConstructQuery(logicalNetwork.Get());
  if (!subElements) return E_FAIL;
  InterfacePtr<IEnumNetworkEID> edges, junctions;
  LONG unused = 0;
  HRESULT hr = FeatureUserIds(edge, &chain->classId, &chain->oid);
  if (SUCCEEDED(hr)) hr = EdgeElementsOfFeature(subElements.Get(), edge, chain->classId, chain->oid, edges.Reset());
  if (SUCCEEDED(hr)) hr = subElements->OrderedJunctions(chain->classId, chain->oid, junctions.Reset(), &unused);
  if (SUCCEEDED(hr)) hr = splitting_local::ReadEids(edges.Get(), &chain->edges);
  if (SUCCEEDED(hr)) hr = splitting_local::ReadEids(junctions.Get(), &chain->junctions);
  if (FAILED(hr)) return hr;
  if (chain->edges.empty() || chain->junctions.size() != chain->edges.size() + 1)
    return splitting_local::Inconsistent(&IID_IGeometricNetworkAccess);
  return S_OK;
}

// The position in the chain of the edge element split at `point`: 0 for a simple edge, else the
// complex edge's element there, which must be one of the chain's (0x80040507 otherwise).
HRESULT GeometricNetwork::SplitIndexAtPoint(IFeatureRow* edge, IImportedGeometry* point, const EdgeChain& chain,
                                            LONG* index) {
  *index = 0;
  if (InterfacePtr<ISimpleEdgeAccess>::ConstructQuery(edge)) return S_OK;
  auto lookup = InterfacePtr<IComplexFeatureEdges>::ConstructQuery(edge);
  if (!lookup) return E_NOINTERFACE;
  LONG eid = 0;
  const HRESULT hr = lookup->EdgeAtPoint(point, &eid);
  if (FAILED(hr)) return hr;
  const auto at = std::find(chain.edges.begin(), chain.edges.end(), eid);
  if (at == chain.edges.end()) return splitting_local::Inconsistent(&IID_IGeometricNetworkAccess);
  *index = static_cast<LONG>(at - chain.edges.begin());
  return S_OK;
}

// The common split: two new features of the edge's class take the halves of its shape; the first
// gets the chain's edges up to the junction, the second those after it (with `insertJunction`, the
// edge at `index` is replaced by one edge on each side of the junction); both are stored and the
// edge deleted.
HRESULT GeometricNetwork::SplitAlongChain(EdgeChain& chain, LONG junction, IImportedGeometry* point, LONG index,
                                          bool insertJunction, IObjectSet** newFeatures) {
  IFeatureRow* edge = chain.feature.Get();
  auto coords = InterfacePtr<IPointCoords>::ConstructQuery(point);
  if (!coords) return E_INVALIDARG;
  InterfacePtr<IImportedGeometry> shape;
  HRESULT hr = edge->ShapeCopy(shape.Reset());
  if (SUCCEEDED(hr)) hr = splitting_local::CheckGeometry(edge, point);
  if (FAILED(hr)) return hr;
  auto path = InterfacePtr<IPolylineShape>::ConstructQuery(shape.Get());
  if (!path) return E_NOINTERFACE;
  VARIANT_BOOL split = VARIANT_FALSE;
  int32_t part = -1, segment = -1;
  if (FAILED(hr = path->Simplify()) ||
      FAILED(hr = path->SplitAtPoint(coords.Get(), VARIANT_TRUE, VARIANT_TRUE, &split, &part, &segment)))
    return hr;
  if (!split) return ReportError(kSplitZeroLengthPolyline, &IID_IFeatureShapeEdits, nullptr);
  if (FAILED(hr = splitting_local::CheckGeometry(edge, shape.Get()))) return hr;

  InterfacePtr<IObjectClassSchema> schema;
  InterfacePtr<IFeatureRow> halves[2];
  if (FAILED(hr = edge->Class(schema.Reset()))) return hr;
  auto edgeClass = InterfacePtr<IGeometryClass>::ConstructQuery(schema.Get());
  if (!edgeClass) return E_NOINTERFACE;
  for (auto& half : halves)
    if (FAILED(hr = edgeClass->CreateFeature(half.Reset()))) return hr;
  if (FAILED(hr = OrientChain(chain, shape.Get(), insertJunction, &index))) return hr;

  const std::vector<LONG>& c = chain.junctions;
  std::vector<LONG> first(c.begin(), c.begin() + index + 1), second(c.begin() + index + (insertJunction ? 1 : 0), c.end());
  if (insertJunction) {
    first.push_back(junction);
    second.insert(second.begin(), junction);
  }
  auto edits = InterfacePtr<IFeatureShapeEdits>::ConstructQuery(edge);
  if (!edits) return E_NOINTERFACE;
  const std::vector<LONG>* runs[2] = {&first, &second};
  for (int k = 0; k < 2; ++k) {
    LONG oid = -1;
    if (FAILED(hr = halves[k]->OID(&oid)) || FAILED(hr = AddChainEdges(chain.classId, oid, *runs[k], 0)) ||
        FAILED(hr = AssignSplitParts(halves[k].Get(), shape.Get(), k == 0, part)) ||
        FAILED(hr = edits->CopyValuesInto(halves[k].Get())))
      return hr;
  }
  for (auto& half : halves) {
    if (auto sync = InterfacePtr<INetworkAttributeSync>::ConstructQuery(half.Get())) sync->MarkNetworkAttributesPending();
    auto storage = InterfacePtr<IRowStorage>::ConstructQuery(half.Get());
    if (!storage) return E_NOINTERFACE;
    if (FAILED(hr = storage->StoreNewRow())) return hr;
  }
  // The old edge leaves the network: its elements, then its row through its class.
  auto edit = InterfacePtr<ILogicalNetworkEdit>::ConstructQuery(logicalNetwork.Get());
  auto storage = InterfacePtr<IRowStorage>::ConstructQuery(edge);
  if (!edit || !storage) return E_FAIL;
  if (FAILED(hr = edit->DeleteElements(splitting_local::kEdgeElement, static_cast<LONG>(chain.edges.size()),
                                       chain.edges.data())) ||
      FAILED(hr = storage->DeleteRow()))
    return hr;
  InterfacePtr<IObjectSet> made;
  if (FAILED(hr = made.CreateInstance(CLSID_ObjectSet, nullptr, CLSCTX_INPROC_SERVER))) return hr;
  for (auto& half : halves)
    if (FAILED(hr = made->Add(half.Get()))) return hr;
  made->Reset();
  *newFeatures = made.Detach();
  return S_OK;
}

// The chain is turned round when its first junction is not at the split shape's from point; the
// split index then counts from the other end: the edge at `index` is edge n - 1 - index, the
// junction at `index` is junction n - index.
HRESULT GeometricNetwork::OrientChain(EdgeChain& chain, IImportedGeometry* splitShape, bool insertJunction,
                                      LONG* index) {
  InterfacePtr<IUnknown> start;
  HRESULT hr = GetJunctionElementByEID(chain.junctions.front(), start.Reset());
  if (FAILED(hr)) return hr;
  auto startPoint = InterfacePtr<IPointCoords>::ConstructQuery(start.Get());
  auto curve = InterfacePtr<ICurveShape>::ConstructQuery(splitShape);
  if (!startPoint || !curve) return E_NOINTERFACE;
  InterfacePtr<IPointCoords> from;
  bool coincide = false;
  if (FAILED(hr = curve->FromPoint(from.Reset())) || FAILED(hr = PointsCoincide(from.Get(), startPoint.Get(), &coincide)))
    return hr;
  if (coincide) return S_OK;
  std::reverse(chain.junctions.begin(), chain.junctions.end());
  std::reverse(chain.edges.begin(), chain.edges.end());
  const LONG n = static_cast<LONG>(chain.edges.size());
  *index = insertJunction ? n - 1 - *index : n - *index;
  return S_OK;
}

// Edge elements of feature (classId, oid) along `junctions`, one between each pair, with sub IDs
// from `firstSubId` on.
HRESULT GeometricNetwork::AddChainEdges(LONG classId, LONG oid, const std::vector<LONG>& junctions, LONG firstSubId) {
  auto descriptor = InterfacePtr<INetworkElementDescriptor>::ConstructQuery(elementDescriptor.Get());
  auto ids = InterfacePtr<INetworkElementUserIds>::ConstructQuery(elementDescriptor.Get());
  auto edit = InterfacePtr<ILogicalNetworkEdit>::ConstructQuery(logicalNetwork.Get());
  if (!descriptor || !ids || !edit) return E_FAIL;
  HRESULT hr = S_OK;
  for (size_t k = 0; SUCCEEDED(hr) && k + 1 < junctions.size(); ++k) {
    descriptor->SetUserClassID(classId);
    descriptor->SetUserID(oid);
    descriptor->SetUserSubID(firstSubId + static_cast<LONG>(k));
    descriptor->SetElementType(splitting_local::kEdgeElement);
    LONG added = 0;
    hr = edit->AddEdge(ids.Get(), junctions[k], junctions[k + 1], &added);
  }
  return hr;
}

HRESULT GeometricNetwork::AssignSplitParts(IFeatureRow* feature, IImportedGeometry* shape, bool firstPart,
                                           LONG partIndex) {
  InterfacePtr<IImportedGeometry> line;
  HRESULT hr = line.CreateInstance(CLSID_LineGeometry, nullptr, CLSCTX_INPROC_SERVER);
  if (FAILED(hr)) return hr;
  auto source = InterfacePtr<IGeometryParts>::ConstructQuery(shape);
  auto target = InterfacePtr<IGeometryParts>::ConstructQuery(line.Get());
  auto sourceAwareness = InterfacePtr<IGeometryAwareness>::ConstructQuery(shape);
  auto targetAwareness = InterfacePtr<IGeometryAwareness>::ConstructQuery(line.Get());
  if (!source || !target || !sourceAwareness || !targetAwareness) return E_NOINTERFACE;
  int32_t setting = 0, count = 0;
  InterfacePtr<ISpatialReference> reference;
  if (FAILED(hr = sourceAwareness->Setting(&setting)) || FAILED(hr = targetAwareness->SetSetting(setting)) ||
      FAILED(hr = shape->SpatialReference(reference.Reset())) ||
      FAILED(hr = line->SetSpatialReference(reference.Get())) || FAILED(hr = source->PartCount(&count)))
    return hr;
  const int32_t begin = firstPart ? 0 : partIndex, end = firstPart ? partIndex : count;
  for (int32_t i = begin; i < end; ++i) {
    InterfacePtr<IImportedGeometry> part;
    if (FAILED(hr = source->Part(i, part.Reset())) || FAILED(hr = target->AddPart(part.Get()))) return hr;
  }
  return feature->SetShape(line.Get());
}

HRESULT GeometricNetwork::JunctionTouchesFeature(LONG junction, IFeatureRow* feature, bool* touches) {
  *touches = false;
  auto topology = InterfacePtr<ILogicalNetworkTopology>::ConstructQuery(logicalNetwork.Get());
  auto elements = InterfacePtr<ILogicalNetwork>::ConstructQuery(logicalNetwork.Get());
  if (!topology || !elements) return E_FAIL;
  LONG count = 0;
  HRESULT hr = topology->JunctionEdgeCount(junction, &count);
  if (FAILED(hr) || count <= 0) return hr;
  LONG classId = 0, oid = -1;
  if (FAILED(hr = FeatureUserIds(feature, &classId, &oid))) return hr;
  std::vector<LONG> edges(count);
  std::vector<SHORT> ends(count);
  if (FAILED(hr = topology->JunctionEdges(junction, count, edges.data(), ends.data()))) return hr;
  for (LONG edge : edges) {
    LONG ownerClass = 0, owner = -1, subId = 0;
    if (FAILED(hr = elements->ElementOwner(edge, splitting_local::kEdgeElement, &ownerClass, &owner, &subId))) return hr;
    if (ownerClass == classId && owner == oid) {
      *touches = true;
      break;
    }
  }
  return S_OK;
}

// The junction the public split uses at `point`: the first simple junction there, else the first
// complex junction with an element there (the first already on the edge wins), else none (null).
HRESULT GeometricNetwork::FindSplitJunction(IFeatureRow* edge, IImportedGeometry* point,
                                            InterfacePtr<IFeatureRow>* junction, LONG* element, bool* onEdge) {
  *element = 0;
  *onEdge = false;
  HRESULT hr = FirstFeatureAt(point, 7, junction->Reset());
  if (FAILED(hr)) return hr;
  if (*junction) {
    auto simple = InterfacePtr<ISimpleJunctionAccess>::ConstructQuery(junction->Get());
    if (!simple) return E_NOINTERFACE;
    if (FAILED(hr = simple->JunctionEID(element))) return hr;
    return JunctionTouchesFeature(*element, edge, onEdge);
  }
  InterfacePtr<IFeatureEnumerator> found;
  if (FAILED(hr = FindNetworkFeaturesAt(point, 9, found.Reset()))) return hr;
  InterfacePtr<IFeatureRow> complex;
  while (!*onEdge && (hr = found->Next(complex.Reset())) == S_OK && complex) {
    auto access = InterfacePtr<IComplexJunctionAccess>::ConstructQuery(complex.Get());
    LONG eid = 0;
    if (!access) return E_NOINTERFACE;
    if (FAILED(hr = access->JunctionAtPoint(point, &eid))) return hr;
    if (eid <= 0) continue;
    *junction = complex;
    *element = eid;
    if (FAILED(hr = JunctionTouchesFeature(eid, edge, onEdge))) return hr;
  }
  return FAILED(hr) ? hr : S_OK;
}

HRESULT GeometricNetwork::SplitEdgeAtPoint(IFeatureRow* edge, IImportedGeometry* point, IObjectSet** newFeatures) {
  if (!newFeatures) return E_POINTER;
  *newFeatures = nullptr;
  auto coords = InterfacePtr<IPointCoords>::ConstructQuery(point);
  if (!coords) return E_INVALIDARG;
  if (!edge) return E_POINTER;
  InvalidateMoveTrace();
  InterfacePtr<IImportedGeometry> shape;
  InterfacePtr<IPointCoords> nearest;
  HRESULT hr = edge->Shape(shape.Reset());
  if (SUCCEEDED(hr)) hr = nearest.CreateInstance(CLSID_PointGeometry, nullptr, CLSCTX_INPROC_SERVER);
  if (FAILED(hr)) return hr;
  auto hitTest = InterfacePtr<IShapeHitTest>::ConstructQuery(shape.Get());
  auto shapeAwareness = InterfacePtr<IGeometryAwareness>::ConstructQuery(shape.Get());
  auto nearestAwareness = InterfacePtr<IGeometryAwareness>::ConstructQuery(nearest.Get());
  if (!hitTest || !shapeAwareness || !nearestAwareness) return E_NOINTERFACE;
  int32_t setting = 0;
  InterfacePtr<ISpatialReference> reference;
  VARIANT_BOOL hit = VARIANT_FALSE;
  if (FAILED(hr = shapeAwareness->Setting(&setting)) || FAILED(hr = nearestAwareness->SetSetting(setting)) ||
      FAILED(hr = shape->SpatialReference(reference.Reset())) ||
      FAILED(hr = InterfacePtr<IImportedGeometry>::ConstructQuery(nearest.Get())->SetSpatialReference(reference.Get())) ||
      FAILED(hr = hitTest->HitTest(coords.Get(), -1, kHitBoundary, nearest.Get(), nullptr, nullptr, nullptr, nullptr,
                                   &hit)))
    return hr;
  bool atEnd = false;
  if (FAILED(hr = splitting_local::IsAtEnd(edge, nearest.Get(), &atEnd))) return hr;
  if (atEnd) return ReportError(kSplitZeroLengthPolyline, &IID_IFeatureShapeEdits, nullptr);
  auto support = InterfacePtr<IFeatureSupport>::ConstructQuery(edge);
  if (!support) return E_NOINTERFACE;
  InterfacePtr<IObjectSet> records;
  if (FAILED(hr = support->CollectRelatedObjects(records.Reset()))) return hr;
  InterfacePtr<IFeatureRow> junction;
  LONG element = 0;
  bool onEdge = false;
  if (FAILED(hr = FindSplitJunction(edge, point, &junction, &element, &onEdge))) return hr;
  if (!junction) {
    InterfacePtr<ISimpleJunctionAccess> orphan;
    if (FAILED(hr = CreateOrphanJunction(point, &element, orphan.Reset()))) return hr;
    junction = InterfacePtr<IFeatureRow>::ConstructQuery(orphan.Get());
    if (!junction) return E_NOINTERFACE;
  }
  InterfacePtr<IObjectSet> made;
  if (FAILED(hr = SplitEdgeWithJunction(junction.Get(), element, point, onEdge, edge, made.Reset()))) return hr;
  if (FAILED(hr = support->RestoreRelationships(made.Get(), records.Get()))) return hr;
  *newFeatures = made.Detach();
  return S_OK;
}
