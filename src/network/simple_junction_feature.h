// SimpleJunctionFeature: the creatable row class of simple junction feature classes (feature type 7)
// of a geometric network, and of the network's orphan junctions. A NetworkFeatureCore whose one
// junction element (element type 1) is keyed by the user IDs (its class's object class ID, its
// object ID, sub ID 0); nothing about the element is cached, every operation asks the logical
// network again. The class's cursors create it by class ID (the class's instance class). One thread
// at a time, as every row.
#pragma once

#include <utility>
#include <vector>

#include "network/network_feature_core.h"

class SimpleJunctionFeature final
    : public ComObjectOn<NetworkFeatureCore, ISimpleJunctionAccess, IPendingJunctionEID, IJunctionFeatureAccess,
                         ISimpleNetworkFeature, IRowComparison, Via<IFeatureEditActions, IFeatureShapeEdits>> {
 public:
  explicit SimpleJunctionFeature(IUnknown* outer) noexcept : ComObjectOn(outer, 7) {}

  const OLECHAR* ErrorSource() const noexcept override { return u"\"vorn.SimpleJunctionFeature\""; }
  const OLECHAR* HelpFile() const noexcept override { return u"\"GeoDatabaseErrors.hlp\""; }

  // ---- Row table: SetShape checks the shape against the class's spatial reference (0x80041203,
  // reported with IFeatureRow) before the inner feature takes it.
  HRESULT SetShape(IImportedGeometry* shape) override;
  // ---- IFeatureEditActions: junctions are not split (0x80041705, reported with
  // IFeatureShapeEdits; *pieces null). CopyValuesInto is refused alike.
  HRESULT Split(IImportedGeometry* splitter, IObjectSet** pieces) override;
  HRESULT CopyValuesInto(IUnknown* target) override;

  // ---- INetworkFeatureAccess. Enabled: the element's disabled state, negated; SetEnabled sets it
  // and writes 1 or 0 into the class's enabled field. Both 0x8004170D (reported with
  // INetworkFeatureAccess) without an element. CreateElements adds the junction element (no shape:
  // 0x80041015, an empty shape 0x80041019, reported with IFeatureRow), marks the attributes pending
  // and hands out a list of the new EID. Connect re-places the element at the junction's point
  // through the network without moving edges. Disconnect hands the junction's edges to a new orphan
  // junction at its place (each edge feature once: a complex edge replaces the end on its first
  // element there, a simple edge only the end on this junction); S_OK without edges (no orphan
  // made); 0x80041710 (reported with INetworkFeatureAccess) for an edge element whose two ends are
  // this junction; the failure of a step (what was handed over stays).
  HRESULT Enabled(VARIANT_BOOL* enabled) override;
  HRESULT SetEnabled(VARIANT_BOOL enabled) override;
  HRESULT Connect() override;
  HRESULT Disconnect() override;
  HRESULT CreateElements(IEnumNetworkEID** eids) override;

  // ---- ISimpleJunctionAccess. ConnectedEdgeCount and ConnectedEdge walk the edge elements at the
  // junction's element in the logical network's order (E_INVALIDARG for an index out of range);
  // JunctionEID answers the element (0 when none).
  HRESULT ConnectedEdgeCount(LONG* count) override;
  HRESULT ConnectedEdge(LONG index, IEdgeFeatureAccess** edge) override;
  HRESULT JunctionEID(LONG* eid) override;

  // ---- IPendingJunctionEID: the EID the network hands the junction before its element is found.
  HRESULT PendingJunctionEID(LONG* eid) override;
  HRESULT SetPendingJunctionEID(LONG eid) override;

  // ---- IJunctionFeatureAccess. JunctionGeometry and BaselineJunctionGeometry: index 0 only
  // (E_INVALIDARG, *geometry null). MoveWithConnectedEdges: the junction moved by `transformation`
  // (an IAffineTransformation; none: it has moved already) re-places its element and lets each
  // other edge feature at it follow (the reference feature's edge excepted), then joins `group`;
  // 0x8004170D without an element, 0x80040507 when the element is missing or its edges cannot be
  // counted (both reported with INetworkFeatureAccess), E_FAIL without a baseline shape, the failure
  // of an edge's follow (the edges moved before stay moved). AncillaryRole: the value of the class's
  // role field (0 none, 1 source, 2 sink); 0 when the class has no role; 0x80040653 (reported with
  // IJunctionFeatureAccess) when the field is missing; E_FAIL for a stored value outside 0..2 or of
  // another type. SetAncillaryRole puts it: 0x80041706 for a role outside 0..2, 0x80041703 for a
  // class without a role, 0x80040653 without the field (all reported with IJunctionFeatureAccess).
  HRESULT JunctionGeometry(LONG index, IImportedGeometry** geometry) override;
  HRESULT BaselineJunctionGeometry(LONG index, IImportedGeometry** geometry) override;
  HRESULT MoveWithConnectedEdges(IUnknown* referenceFeature, IUnknown* transformation, IObjectSet* moved,
                                 IUnknown* group) override;
  HRESULT AncillaryRole(LONG* role) override;
  HRESULT SetAncillaryRole(LONG role) override;

  // ---- IRowComparison: the inner feature's comparison of every value, shape included.
  HRESULT IsEqual(IUnknown* other, VARIANT_BOOL* equal) override;

 protected:
  HRESULT ApplyWeightValue(IUnknown* logicalNetwork, LONG userClassId, LONG weightId, VARIANT value,
                           bool lengthField) override;
  // An unchanged shape: the plain store-existing step. A moved junction re-places its element, its
  // edges follow, and the network stores everything moved (a transform group in store mode).
  HRESULT StoreChangedShape() override;
  HRESULT ApplyDisabledState(IUnknown* logicalNetwork, VARIANT_BOOL disabled) override;

 private:
  // The logical network and the junction's element (0 when none).
  HRESULT JunctionElementId(InterfacePtr<IUnknown>* logical, LONG* eid);
  // The (object ID, class ID) pair of each edge element at the junction, in the network's order.
  HRESULT CollectEdgeFeatures(std::vector<std::pair<LONG, LONG>>* edges);
  // ---- simple_junction_feature_moves.cpp: MoveWithConnectedEdges with the junction-only flag
  // (Connect's: the element re-placed, no edge moved), and its steps.
  HRESULT MoveJunction(IUnknown* referenceFeature, IUnknown* transformation, IObjectSet* moved, IUnknown* group,
                       bool junctionOnly);
  // The junction's new shape: its shape, or a copy of it carried by `transformation` and put.
  HRESULT PlaceMovedShape(IUnknown* transformation, InterfacePtr<IImportedGeometry>* shape);
  // The (object ID, class ID) of the feature the move is made for (-1, -1 for none).
  static HRESULT ReferencePair(IUnknown* referenceFeature, std::pair<LONG, LONG>* pair);
  // The edge feature of `pair` follows the junction's move from `oldPoint` to `newPoint`.
  HRESULT MakeEdgeFollow(IGeometricNetworkAccess* network, std::pair<LONG, LONG> pair, IImportedGeometry* oldPoint,
                         IImportedGeometry* newPoint, IObjectSet* moved, IUnknown* group);

  LONG pendingJunctionEID_ = 0;
};
