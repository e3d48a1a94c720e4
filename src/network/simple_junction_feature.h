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
  // IFeatureShapeEdits; *pieces null). CopyValuesInto is the inner feature's.
  HRESULT Split(IImportedGeometry* splitter, IObjectSet** pieces) override;
  HRESULT CopyValuesInto(IUnknown* target) override;

  // ---- INetworkFeatureAccess. Enabled: the element's disabled state, negated; SetEnabled sets it
  // and writes 1 or 0 into the class's enabled field. Both 0x8004170D (reported with
  // INetworkFeatureAccess) without an element. CreateElements adds the junction element (no shape:
  // 0x80041015, an empty shape 0x80041019, reported with IFeatureRow), marks the attributes pending
  // and hands out a list of the new EID. Connect re-places the element at the junction's point
  // through the network without moving edges. Disconnect (handing the edges to an orphan) comes
  // with the edge features: E_NOTIMPL.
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
  // (E_INVALIDARG, *geometry null). A moved junction carrying its edges, and the ancillary role, come
  // with the edge features: E_NOTIMPL.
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
  // An unchanged shape: the plain store-existing step. A moved junction (its edges following) comes
  // with the edge features: E_NOTIMPL, nothing stored.
  HRESULT StoreChangedShape() override;
  HRESULT ApplyDisabledState(IUnknown* logicalNetwork, VARIANT_BOOL disabled) override;

 private:
  // The logical network and the junction's element (0 when none).
  HRESULT JunctionElementId(InterfacePtr<IUnknown>* logical, LONG* eid);
  // The (object ID, class ID) pair of each edge element at the junction, in the network's order.
  HRESULT CollectEdgeFeatures(std::vector<std::pair<LONG, LONG>>* edges);

  LONG pendingJunctionEID_ = 0;
};
