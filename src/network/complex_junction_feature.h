// ComplexJunctionFeature: the row class of complex junction feature classes (feature type 9) of a
// geometric network. A NetworkFeatureCore that the logical network represents by several junction
// elements, one per connection point (sub IDs 0 .. n-1, a star's hub n), joined by internal edge
// elements (sub IDs 0, 1, ...), all keyed by the feature's class ID and object ID. It is not complete
// alone: a client's custom complex junction aggregates it and supplies ICustomConnectionPoints (and
// the rotation and look-up of IComplexJunctionAccess); this object forwards those to its controlling
// object and refuses them (0x8004100E) when the controlling object has no implementation of its own.
// The custom object sets JunctionElementCount and InternalTopology before the feature is first stored.
// Nothing about the elements is cached. One thread at a time, as every row.
#pragma once

#include <functional>
#include <utility>
#include <vector>

#include "network/network_feature_core.h"

struct INetworkElementAttributes;

class ComplexJunctionFeature final
    : public ComObjectOn<NetworkFeatureCore, IComplexJunctionAccess, IJunctionFeatureAccess, IComplexFeatureEdges,
                         IRowComparison, Via<IFeatureEditActions, IFeatureShapeEdits>, ICustomJunctionHook,
                         ICustomConnectionPoints> {
 public:
  explicit ComplexJunctionFeature(IUnknown* outer) noexcept : ComObjectOn(outer, 9) {}
  ComplexJunctionFeature(const ComplexJunctionFeature&) = delete;
  ComplexJunctionFeature& operator=(const ComplexJunctionFeature&) = delete;

  const OLECHAR* ErrorSource() const noexcept override { return u"\"vorn.ComplexJunctionFeature\""; }
  const OLECHAR* HelpFile() const noexcept override { return u"\"GeoDatabaseErrors.hlp\""; }

  // ---- Row table: SetShape checks the spatial reference (0x80041203, reported with IFeatureRow),
  // then refuses a point over a stored non-point shape (0x8004170B, reported with IFeatureRow); the
  // inner feature takes it. The logical network follows when the feature is stored.
  HRESULT SetShape(IImportedGeometry* shape) override;
  // ---- IFeatureEditActions: junctions are not split (0x80041705, reported with IFeatureShapeEdits;
  // *pieces null). CopyValuesInto is refused alike.
  HRESULT Split(IImportedGeometry* splitter, IObjectSet** pieces) override;
  HRESULT CopyValuesInto(IUnknown* target) override;

  // ---- ICustomConnectionPoints, ApplyRotation, CustomLookup and ICustomJunctionHook: the custom
  // object's answers. E_POINTER for a null out argument; 0x8004100E (reported with the forwarded
  // interface) when the controlling object has no implementation of its own.
  HRESULT ConnectionPointCount(LONG* count) override;
  HRESULT ConnectionPoint(LONG index, IUnknown** point) override;
  HRESULT CustomValue(VARIANT value, VARIANT* result) override;
  HRESULT CustomValue2(VARIANT value, VARIANT* result) override;
  HRESULT ApplyRotation(double angle) override;
  HRESULT CustomLookup(VARIANT value, VARIANT* result) override;
  HRESULT CustomHook(IUnknown* first, IUnknown* second, VARIANT value, VARIANT* result) override;

  // ---- IComplexJunctionAccess (complex_junction_feature.cpp). AuxiliaryObject: E_FAIL (*object
  // null). InternalTopology (-1 until set), SetInternalTopology and SetJunctionElementCount (-1 until
  // set) keep the value unchecked; CreateElements checks them.
  HRESULT AuxiliaryObject(VARIANT value, IUnknown** object) override;
  HRESULT InternalTopology(LONG* topology) override;
  HRESULT SetInternalTopology(LONG topology) override;
  HRESULT SetJunctionElementCount(LONG count) override;
  // ---- (complex_junction_feature_elements.cpp). ExternalEdgeCount: the number of edge elements at
  // connection point `index`'s junction element less one; ExternalEdge: the edge feature of the
  // `edgeIndex`-th edge there owned by another feature, in the logical network's order. Both
  // E_INVALIDARG for an index out of range (*out -1 / null). NetworkJunctionCount: the feature's
  // junction elements (the hub included). JunctionAtPoint: the junction element of the first
  // connection point within the network's tolerance of `point`; E_FAIL (*eid 0) when none is;
  // 0x80041203 (reported) for a point or connection point of another spatial reference.
  HRESULT ExternalEdgeCount(LONG index, LONG* count) override;
  HRESULT ExternalEdge(LONG index, LONG edgeIndex, IEdgeFeatureAccess** edge) override;
  HRESULT NetworkJunctionCount(LONG* count) override;
  HRESULT JunctionAtPoint(IImportedGeometry* point, LONG* eid) override;

  // ---- IJunctionFeatureAccess. JunctionGeometry: the geometry of connection point `index`;
  // BaselineJunctionGeometry: E_NOTIMPL for a valid index. Both E_INVALIDARG outside 0 .. count-1
  // (*geometry null). MoveWithConnectedEdges: the shape moved by `transformation` (none: it has
  // moved already, and the edges of `referenceFeature` stay), the elements re-attached through the
  // network, then each edge of another feature at a connection point follows it from its place
  // before to its place after (once per feature and point), and the feature joins `group`.
  // E_POINTER without a group, or without a reference feature when there is no transformation; the
  // failure of a step (what moved before it stays). AncillaryRole as
  // the simple junction's, except that the put needs the logical network's role flag to be exactly 1
  // (else 0x80041703, reported with IJunctionFeatureAccess).
  HRESULT JunctionGeometry(LONG index, IImportedGeometry** geometry) override;
  HRESULT BaselineJunctionGeometry(LONG index, IImportedGeometry** geometry) override;
  HRESULT MoveWithConnectedEdges(IUnknown* referenceFeature, IUnknown* transformation, IObjectSet* moved,
                                 IUnknown* group) override;
  HRESULT AncillaryRole(LONG* role) override;
  HRESULT SetAncillaryRole(LONG role) override;

  // ---- IComplexFeatureEdges (complex_junction_feature_elements.cpp). CountEdges: the internal
  // edge elements. EdgeAtPoint: E_FAIL (*eid -1): a complex junction looks no edge up by point.
  // EdgeEnabled / SetEdgeEnabled: the disabled state of the internal edge of user sub ID `subId`,
  // negated; E_FAIL when the feature has no such edge. The enabled field is not touched.
  HRESULT CountEdges(LONG* count) override;
  HRESULT EdgeAtPoint(IImportedGeometry* point, LONG* eid) override;
  HRESULT EdgeEnabled(LONG subId, VARIANT_BOOL* enabled) override;
  HRESULT SetEdgeEnabled(LONG subId, VARIANT_BOOL enabled) override;

  // ---- INetworkFeatureAccess (complex_junction_feature_elements.cpp). Enabled: false when any
  // element is disabled (true without elements). SetEnabled sets every element, then writes 1 or 0
  // into the class's enabled field (E_FAIL when the class has none). CreateElements: the
  // connection-point junctions, a star's hub, then the internal edges of the topology; E_FAIL for a
  // junction count below 1 (nothing added) and for a topology outside 0..3 (after the junctions);
  // 0x80041015 / 0x80041019 (reported with IFeatureRow) without a shape or with an empty one. The
  // list handed out holds the connection-point junctions, then the edges (never the hub). Connect:
  // the network's ConnectComplexJunction. Disconnect: each edge of another feature ending at a
  // junction element moves that end onto a new orphan junction; a complex edge passing through one
  // has its two elements there joined at a new orphan of the same place.
  HRESULT Enabled(VARIANT_BOOL* enabled) override;
  HRESULT SetEnabled(VARIANT_BOOL enabled) override;
  HRESULT Connect() override;
  HRESULT Disconnect() override;
  HRESULT CreateElements(IEnumNetworkEID** eids) override;

  // ---- IRowComparison: the inner feature's comparison of every value, then the two versions'
  // elements by owner keys (junctions by class, object and sub ID; edges by theirs and their ends');
  // 0x80040957 (reported) when `other` is no complex junction; E_FAIL for a null `other`.
  HRESULT IsEqual(IUnknown* other, VARIANT_BOOL* equal) override;

 protected:
  // Every edge element (weights first on edges, then on junctions) gets the value.
  HRESULT ApplyWeightValue(IUnknown* logicalNetwork, LONG userClassId, LONG weightId, VARIANT value,
                           bool lengthField) override;
  // An unchanged shape: the plain store-existing step; a moved one moves with its edges and the
  // network stores the transform group (store mode).
  HRESULT StoreChangedShape() override;
  // Every junction element, then every edge element; 0x8004170D (reported with IRowValues) without
  // junction elements.
  HRESULT ApplyDisabledState(IUnknown* logicalNetwork, VARIANT_BOOL disabled) override;

 private:
  // The controlling object's own implementation of I (null when it has none: it answers with this
  // object's table, or there is no controlling object).
  template <class I>
  InterfacePtr<I> CustomInterface();
  // The geometry of connection point `index` (the custom object's).
  HRESULT ConnectionPointShape(LONG index, InterfacePtr<IImportedGeometry>* geometry);
  // The class ID, object ID and logical network of the feature.
  HRESULT OwnerIds(LONG* classId, LONG* oid, InterfacePtr<IUnknown>* logical);
  // The feature's elements of `type` in `logical` (class `classId`, object `oid`).
  static HRESULT ElementsOf(IUnknown* logical, LONG classId, LONG oid, LONG type, std::vector<LONG>* eids);
  // The internal edge element of user sub ID `subId` (0 when none).
  HRESULT InternalEdgeBySubId(LONG subId, InterfacePtr<IUnknown>* logical, LONG* eid);
  // The logical network's element attributes and the internal edge element of user sub ID `subId`;
  // 0x80004005 when there is none.
  HRESULT InternalEdgeAttributes(LONG subId, InterfacePtr<INetworkElementAttributes>* attributes, LONG* eid);
  // Calls `visit`(attributes, eid, element type) for each of the feature's junction elements, then
  // each of its edge elements; stops at the first answer other than S_OK and returns it.
  HRESULT VisitOwnElements(const std::function<HRESULT(INetworkElementAttributes*, LONG, LONG)>& visit);
  // The edge elements at junction element `junction`, in the logical network's order.
  static HRESULT EdgesAtJunction(IUnknown* logical, LONG junction, std::vector<LONG>* edges);
  // The junction element of connection point `index`: JunctionAtPoint of its geometry.
  HRESULT ConnectionPointJunction(LONG index, LONG* junction);
  // The internal edges of the topology over `junctions` (n connection points, then a star's hub) as
  // (from, to) pairs; false for a topology outside 0..3.
  bool InternalEdges(const std::vector<LONG>& junctions, LONG n, std::vector<std::pair<LONG, LONG>>* edges) const;
  // Disconnect's steps: the edges of other features at `junction` let go of it; a complex edge
  // passing through it is joined at a new orphan at the junction's point instead.
  HRESULT DisconnectAtJunction(IGeometricNetworkAccess* network, IUnknown* logical, LONG classId, LONG oid,
                               LONG junction);
  HRESULT JoinAtNewOrphan(IGeometricNetworkAccess* network, IUnknown* logical, IFeatureRow* edgeFeature, LONG edge,
                          LONG junction);
  // Feature `oid` of the network's member class `classId`.
  static HRESULT MemberFeature(IGeometricNetworkAccess* network, LONG classId, LONG oid,
                               InterfacePtr<IFeatureRow>* feature);
  // ---- complex_junction_feature_moves.cpp.
  // Copies of the points of connection points 0 .. count-1; the first failure.
  HRESULT CopyConnectionPoints(LONG count, std::vector<InterfacePtr<IImportedGeometry>>* points);
  // The shape carried by `transformation` (an IAffineTransformation) and put through the controlling
  // object; a rotation handed to the custom object.
  HRESULT TransformShape(IUnknown* transformation);
  // The (object ID, class ID) of every edge of another feature at the feature's junction elements.
  HRESULT OtherEdgeOwners(IUnknown* logical, LONG classId, LONG oid, std::vector<std::pair<LONG, LONG>>* owners);
  // Edge feature `pair` follows a connection point from `before` to `after`.
  HRESULT FollowAtConnectionPoint(IGeometricNetworkAccess* network, std::pair<LONG, LONG> pair,
                                  IImportedGeometry* before, IImportedGeometry* after, IObjectSet* moved,
                                  IUnknown* group);

  LONG junctionElementCount_ = -1;
  LONG internalTopology_ = -1;
};
