// ComplexJunctionFeature: a complex junction that moves (its shape transformed, its elements
// re-attached, the edges of other features at its connection points following), and a changed
// complex junction stored with everything it moved.
#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "com/class_ids.h"
#include "geometry/affine_transformation.h"
#include "geometry/geometry.h"
#include "geometry/spatial_reference.h"
#include "geometry/transform.h"
#include "interfaces/classes.h"
#include "interfaces/datasets.h"
#include "logicalnet/logical_network.h"
#include "network/complex_junction_feature.h"
#include "wendle/duplicable.h"
#include "wendle/object_set.h"

namespace complex_junction_moves_local {

// The element types the logical network's calls expect, with the same values as the constants used
// when the elements are created; the two sets must agree.
constexpr LONG kJunctionElement = 1;
constexpr LONG kEdgeElement = 2;

// A new point with `source`'s spatial reference and coordinates.
HRESULT CopyPoint(IImportedGeometry* source, InterfacePtr<IImportedGeometry>* copy) {
  // The copy is a separate point, so a place taken before the move does not change when the shape
  // is transformed later.
  HRESULT hr = copy->CreateInstance(CLSID_PointGeometry, nullptr, CLSCTX_ALL);
  InterfacePtr<ISpatialReference> reference;
  if (SUCCEEDED(hr)) hr = source->SpatialReference(reference.Reset());
  if (SUCCEEDED(hr)) hr = (*copy)->SetSpatialReference(reference.Get());
  auto duplicable = InterfacePtr<IDuplicable>::ConstructQuery(copy->Get());
  if (SUCCEEDED(hr) && !duplicable) hr = E_NOINTERFACE;
  return FAILED(hr) ? hr : duplicable->CopyFrom(source);
}

// The (object ID, class ID) of the feature the move is made for.
HRESULT ReferencePair(IUnknown* referenceFeature, std::pair<LONG, LONG>* pair) {
  // The pair is object ID first, class ID second, the order OtherEdgeOwners also uses; the move
  // compares the two directly. An object that is not a feature row is refused like a null one.
  auto row = InterfacePtr<IFeatureRow>::ConstructQuery(referenceFeature);
  if (!row) return E_POINTER;
  InterfacePtr<IObjectClassSchema> schema;
  HRESULT hr = row->OID(&pair->first);
  if (SUCCEEDED(hr)) hr = row->Class(schema.Reset());
  if (FAILED(hr)) return hr;
  return schema->ObjectClassID(&pair->second);
}

}  // namespace complex_junction_moves_local

namespace cj_moves = complex_junction_moves_local;

// Entry i of the list is connection point i. On failure the list may be partly filled, and the
// caller must not use it.
HRESULT ComplexJunctionFeature::CopyConnectionPoints(LONG count, std::vector<InterfacePtr<IImportedGeometry>>* points) {
  points->clear();
  for (LONG i = 0; i < count; ++i) {
    InterfacePtr<IImportedGeometry> place, copy;
    HRESULT hr = ConnectionPointShape(i, &place);
    if (SUCCEEDED(hr)) hr = cj_moves::CopyPoint(place.Get(), &copy);
    if (FAILED(hr)) return hr;  // the before and after lists stay in step
    points->push_back(copy);
  }
  return S_OK;
}

// Anything but an affine transformation is refused before the shape is read. The shape is changed
// and set first, and the rotation is passed on only once that has worked.
HRESULT ComplexJunctionFeature::TransformShape(IUnknown* transformation) {
  auto affine = InterfacePtr<IAffineTransformation>::ConstructQuery(transformation);
  if (!affine) return E_INVALIDARG;
  InterfacePtr<IImportedGeometry> shape;
  HRESULT hr = Shape(shape.Reset());
  if (FAILED(hr)) return hr;
  auto transform = InterfacePtr<IShapeTransform>::ConstructQuery(shape.Get());
  if (!transform) return E_NOINTERFACE;
  hr = transform->Transform(kTransformForward, affine.Get());
  // Put through the controlling object, so that a custom object sees the new shape.
  if (SUCCEEDED(hr)) hr = Self()->SetShape(shape.Get());
  double angle = 0;
  if (SUCCEEDED(hr)) hr = affine->Angle(&angle);
  // A transformation that does not rotate, such as a plain shift, is finished here with the result
  // so far.
  if (FAILED(hr) || angle == 0.0) return hr;
  return ApplyRotation(angle);
}

// Lists the owners of foreign edges at all the feature's junctions. An edge that meets two of them
// appears twice, which does no harm because the list is only searched for membership.
HRESULT ComplexJunctionFeature::OtherEdgeOwners(IUnknown* logical, LONG classId, LONG oid,
                                                std::vector<std::pair<LONG, LONG>>* owners) {
  std::vector<LONG> junctions;
  HRESULT hr = ElementsOf(logical, classId, oid, cj_moves::kJunctionElement, &junctions);
  if (FAILED(hr)) return hr;
  auto elements = InterfacePtr<ILogicalNetwork>::ConstructQuery(logical);
  for (LONG junction : junctions) {
    std::vector<LONG> edges;
    hr = EdgesAtJunction(logical, junction, &edges);
    if (FAILED(hr)) return hr;
    for (LONG edge : edges) {
      LONG owner = 0, user = 0, sub = 0;
      hr = elements->ElementOwner(edge, cj_moves::kEdgeElement, &owner, &user, &sub);
      if (FAILED(hr)) return hr;
      // Either ID being different makes it another feature: object 12 of class 9 is not object 12
      // of class 7.
      if (owner != classId || user != oid) owners->emplace_back(user, owner);
    }
  }
  return S_OK;
}

// The order matters: the old places are copied before the shape is transformed and the new ones
// after it, the owners of the connected edges are read before the junction is re-attached, and
// only then do the edges follow. Each step runs only if the one before succeeded.
HRESULT ComplexJunctionFeature::MoveWithConnectedEdges(IUnknown* referenceFeature, IUnknown* transformation,
                                                       IObjectSet* moved, IUnknown* group) {
  auto transformGroup = InterfacePtr<ITransformGroupAccess>::ConstructQuery(group);
  if (!transformGroup) return E_POINTER;
  // Without a transformation the reference feature's edges are left where they are.
  std::pair<LONG, LONG> excluded{-1, -1};
  // With a transformation the pair stays at -1, -1 and is not meant to match any edge's owner, so
  // no feature is held back.
  HRESULT hr = transformation ? S_OK : cj_moves::ReferencePair(referenceFeature, &excluded);
  LONG count = 0;
  if (SUCCEEDED(hr)) hr = ConnectionPointCount(&count);
  std::vector<InterfacePtr<IImportedGeometry>> before, after;
  if (SUCCEEDED(hr)) hr = CopyConnectionPoints(count, &before);
  if (SUCCEEDED(hr) && transformation) hr = TransformShape(transformation);
  if (SUCCEEDED(hr)) hr = CopyConnectionPoints(count, &after);
  LONG classId = 0, oid = -1;
  InterfacePtr<IUnknown> logical;
  if (SUCCEEDED(hr)) hr = OwnerIds(&classId, &oid, &logical);
  InterfacePtr<IGeometricNetworkAccess> network;
  if (SUCCEEDED(hr)) hr = GeometricNetwork(network.Reset());
  std::vector<std::pair<LONG, LONG>> candidates;
  // Read before the re-attachment, so that only features connected before the move follow. An edge
  // found at a junction afterwards whose owner is not in this list is left alone.
  if (SUCCEEDED(hr)) hr = OtherEdgeOwners(logical.Get(), classId, oid, &candidates);
  if (FAILED(hr)) return hr;
  auto maintenance = InterfacePtr<INetworkMaintenance>::ConstructQuery(network.Get());
  auto elements = InterfacePtr<ILogicalNetwork>::ConstructQuery(logical.Get());
  if (!maintenance || !elements) return E_NOINTERFACE;
  hr = maintenance->ReattachComplexJunction(static_cast<IComplexJunctionAccess*>(this));
  if (FAILED(hr)) return hr;
  // Each edge feature follows once per connection point it meets.
  std::vector<std::array<LONG, 3>> done;
  for (LONG i = 0; i < count; ++i) {
    LONG junction = 0;
    std::vector<LONG> edges;
    // The junction is looked up afresh after the re-attachment, with the connection point's index
    // as sub ID. A star's hub has no index below `count` and is not visited.
    hr = elements->ElementEID(classId, oid, i, cj_moves::kJunctionElement, &junction);
    if (SUCCEEDED(hr)) hr = EdgesAtJunction(logical.Get(), junction, &edges);
    if (FAILED(hr)) return hr;
    for (LONG edge : edges) {
      LONG owner = 0, user = 0, sub = 0;
      hr = elements->ElementOwner(edge, cj_moves::kEdgeElement, &owner, &user, &sub);
      if (FAILED(hr)) return hr;
      const std::pair<LONG, LONG> pair{user, owner};
      // The connection point is part of the key. An edge feature that meets points 0 and 2 follows
      // twice, with keys ending in 0 and 2, while a complex edge with two elements at point 0
      // follows once there.
      const std::array<LONG, 3> key{user, owner, i};
      if (std::find(candidates.begin(), candidates.end(), pair) == candidates.end() ||
          std::find(done.begin(), done.end(), key) != done.end() || pair == excluded)
        continue;
      hr = FollowAtConnectionPoint(network.Get(), pair, before[i].Get(), after[i].Get(), moved, group);
      if (FAILED(hr)) return hr;
      done.push_back(key);
    }
  }
  // The junction itself enters the group last, after every edge has followed without a failure.
  return transformGroup->Add(classId, oid, static_cast<IFeatureRow*>(this));
}

// The row's shape observer (when it has one) goes to the edge first, then the edge follows.
HRESULT ComplexJunctionFeature::FollowAtConnectionPoint(IGeometricNetworkAccess* network, std::pair<LONG, LONG> pair,
                                                        IImportedGeometry* before, IImportedGeometry* after,
                                                        IObjectSet* moved, IUnknown* group) {
  InterfacePtr<IFeatureRow> edge;
  // The pair holds the object ID first, while MemberFeature takes the class ID first, hence
  // `second` before `first`.
  HRESULT hr = MemberFeature(network, pair.second, pair.first, &edge);
  if (FAILED(hr)) return hr;
  InterfacePtr<IUnknown> observer;
  auto own = InterfacePtr<IRowAuxiliary>::ConstructQuery(Self().Get());
  // A row that cannot give an observer, or has none, simply skips this step. Once there is one, an
  // edge unable to take it is refused and does not follow.
  if (own && SUCCEEDED(own->GetShapeObserver(observer.Reset())) && observer) {
    auto edgeAuxiliary = InterfacePtr<IRowAuxiliary>::ConstructQuery(edge.Get());
    if (!edgeAuxiliary) return E_NOINTERFACE;
    if (FAILED(hr = edgeAuxiliary->SetShapeObserver(observer.Get()))) return hr;
  }
  auto follower = InterfacePtr<IEdgeFeatureAccess>::ConstructQuery(edge.Get());
  if (!follower) return E_NOINTERFACE;
  return follower->FollowJunctionMove(static_cast<IJunctionFeatureAccess*>(this), before, after, moved, group);
}

// An unchanged shape takes the ordinary way of storing the row. A changed one is not stored
// directly here: MoveWithConnectedEdges adds the junction to a new group, and the network then
// processes that group.
HRESULT ComplexJunctionFeature::StoreChangedShape() {
  auto change = Inner<IShapeChangeInfo>();
  if (!change) return E_NOINTERFACE;
  VARIANT_BOOL changed = VARIANT_FALSE;
  HRESULT hr = change->ShapeChanged(&changed);
  if (FAILED(hr)) return hr;
  if (!changed) return StoreExistingRow();
  InterfacePtr<IUnknown> group;
  hr = group.CreateInstance(CLSID_TransformGroup, nullptr, CLSCTX_ALL);
  // The row already holds its new shape, so no transformation is passed. That makes a reference
  // feature necessary, and the junction names itself: its own edges are not among the candidates,
  // so no other feature's edge is held back.
  if (SUCCEEDED(hr)) hr = MoveWithConnectedEdges(Self().Get(), nullptr, nullptr, group.Get());
  InterfacePtr<IGeometricNetworkAccess> network;
  if (SUCCEEDED(hr)) hr = GeometricNetwork(network.Reset());
  if (FAILED(hr)) return hr;
  auto maintenance = InterfacePtr<INetworkMaintenance>::ConstructQuery(network.Get());
  return maintenance ? maintenance->ProcessTransformGroup(group.Get(), 4, nullptr) : E_NOINTERFACE;
}
