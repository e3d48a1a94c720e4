// SimpleEdgeFeature: the creatable row class of simple edge feature classes (feature type 8) of a
// geometric network. A NetworkFeatureCore whose polyline is one edge element (element type 2) of the
// logical network, keyed by the user IDs (its class's object class ID, its object ID, a sub ID that
// starts at 0 and rises by one each time the element is re-created); the element's ends are the
// junction elements of the junctions its end points meet (simple, complex or the network's orphan
// junctions). Nothing about the element is cached: every operation asks the logical network again.
// The class's cursors create it by class ID (the class's instance class). One thread at a time, as
// every row.
//
// By concern: simple_edge_feature.cpp (the interface table, shape rules, end queries, enabled state
// and weights, comparison), simple_edge_feature_elements.cpp (creating, connecting, disconnecting,
// detaching and replacing the element's ends, element lists), simple_edge_feature_geometry.cpp
// (storing a changed shape, flips, following moved junctions, splitting).
#pragma once

#include "network/network_feature_core.h"

class SimpleEdgeFeature final
    : public ComObjectOn<NetworkFeatureCore, ISimpleEdgeAccess, IEdgeFeatureAccess, IEdgeElementMaintenance,
                         ISimpleNetworkFeature, IRowComparison, Via<IFeatureEditActions, IFeatureShapeEdits>,
                         IShapeTypeCheck> {
 public:
  explicit SimpleEdgeFeature(IUnknown* outer) noexcept : ComObjectOn(outer, 8) {}

  const OLECHAR* ErrorSource() const noexcept override { return u"\"vorn.SimpleEdgeFeature\""; }
  const OLECHAR* HelpFile() const noexcept override { return u"\"GeoDatabaseErrors.hlp\""; }

  // ---- Row table: SetShape checks, in this order, the class's spatial reference (0x80041203), a
  // polyline (0x80041002), a length other than 0.0 (0x80041701), an open line (0x80041702) and one
  // part at most (0x80040901), each reported with IFeatureRow; only then the inner feature takes the
  // shape, which is left as it was on a refusal.
  HRESULT SetShape(IImportedGeometry* shape) override;

  // ---- IShapeTypeCheck: a null geometry is accepted; a non-polyline 0x80040901 (reported with
  // IShapeTypeCheck); a polyline is put into the class's spatial reference and simplified.
  HRESULT PrepareShape(IImportedGeometry* shape) override;

  // ---- IFeatureEditActions. Split: the splitter must be a point (0x80041012) that does not snap
  // onto an end of the edge (0x80041013), both reported with IFeatureShapeEdits; then the network
  // splits the edge (SplitEdgeAtPoint). CopyValuesInto is the inner feature's.
  HRESULT Split(IImportedGeometry* splitter, IObjectSet** pieces) override;
  HRESULT CopyValuesInto(IUnknown* target) override;

  // ---- INetworkFeatureAccess. Enabled: the edge element's disabled state, negated (0x80004005
  // without an element); SetEnabled sets the state of every edge element, then writes 1 or 0 into
  // the class's enabled field. CreateElements adds the edge element between the junctions at the end
  // points, making orphan junctions for free ends (from end first); no shape 0x80041015, an empty
  // one 0x80041019 (reported with IFeatureRow). Connect merges orphan junctions at the ends with the
  // simple junctions there, reconnects both end junctions and stores the edge. Disconnect re-creates
  // the element, moving onto new orphans the ends whose junction other features use.
  HRESULT Enabled(VARIANT_BOOL* enabled) override;
  HRESULT SetEnabled(VARIANT_BOOL enabled) override;
  HRESULT Connect() override;
  HRESULT Disconnect() override;
  HRESULT CreateElements(IEnumNetworkEID** eids) override;

  // ---- ISimpleEdgeAccess: the one edge element; 0x80004005 (and 0) for none or several.
  HRESULT EdgeEID(LONG* eid) override;

  // ---- IEdgeFeatureAccess. The end queries read the first edge element's ends (0x80004005 when the
  // feature has none) and open the junction features through the network's member classes.
  // ElementShapeBySubId answers the whole shape for any sub ID. FollowJunctionMove keeps the end on
  // a moved junction: the end vertex moves, or the line is stretched when the network re-fits edges
  // or the edge moves with the set; Z stays; a two- or three-vertex edge whose end would meet its
  // other end is refused with 0x80040505 (reported with IFeatureRow).
  HRESULT DetachElementEnds(LONG edgeEid, LONG fromEid, LONG toEid, VARIANT_BOOL detachFrom,
                            VARIANT_BOOL detachTo) override;
  HRESULT DetachAtJunction(LONG edgeEid, LONG junctionEid) override;
  HRESULT ElementShapeBySubId(LONG subId, IImportedGeometry** geometry) override;
  HRESULT FromEndEID(LONG* eid) override;
  HRESULT FromEndFeature(IJunctionFeatureAccess** junction) override;
  HRESULT ToEndEID(LONG* eid) override;
  HRESULT ToEndFeature(IJunctionFeatureAccess** junction) override;
  HRESULT EndJunctionEIDs(IEnumNetworkEID** eids) override;
  HRESULT FollowJunctionMove(IJunctionFeatureAccess* junction, IImportedGeometry* oldPoint,
                             IImportedGeometry* newPoint, IObjectSet* moved, IUnknown* group) override;

  // ---- IEdgeElementMaintenance. ReplaceEdgeElement and ReplaceEdgeEnd re-create the element with
  // the sub ID raised by one between the new junction of each replaced end and the old junction of
  // the other, then store the edge; no junction is touched. EndJunction: side non-zero the from end,
  // 0 the to end. EdgeElementsFor: the source's order, else (0x8004024C) the one edge element.
  HRESULT ReplaceEdgeElement(LONG edgeEid, LONG fromEid, LONG toEid, VARIANT_BOOL replaceFrom, VARIANT_BOOL replaceTo,
                             LONG newFromEid, LONG newToEid) override;
  HRESULT ReplaceEdgeEnd(LONG edgeEid, LONG junctionEid, LONG newJunctionEid) override;
  HRESULT EndJunction(LONG side, IJunctionFeatureAccess** junction, LONG* eid) override;
  HRESULT EdgeElementsFor(ILogicalNetworkSubElements* source, LONG userClassId, LONG userId,
                          IEnumNetworkEID** eids) override;
  // The junction elements of a user feature's edge, from end then to end: the source's order, else
  // (0x8004024C) the ends of the feature's one edge element. E_POINTER; the source's other failures.
  HRESULT OrderedJunctionEIDs(ILogicalNetworkSubElements* source, LONG userClassId, LONG userId,
                              IEnumNetworkEID** eids);

  // ---- IRowComparison: equal when the inner feature's values are equal and both edges' elements
  // and end junctions have the same owners (sub IDs not compared). E_POINTER; 0x80004005 without
  // `other`; 0x80040957 (reported with IRowComparison) when `other` is no simple edge; a failing
  // query's code (*equal VARIANT_FALSE).
  HRESULT IsEqual(IUnknown* other, VARIANT_BOOL* equal) override;

 protected:
  HRESULT ApplyWeightValue(IUnknown* logicalNetwork, LONG userClassId, LONG weightId, VARIANT value,
                           bool lengthField) override;
  // An unchanged shape: the plain store-existing step. A reversed shape re-creates the element
  // reversed; any other change moves the end junctions (and their edges) onto the new end points;
  // then the network stores every feature changed (ProcessTransformGroup, mode 4).
  HRESULT StoreChangedShape() override;
  HRESULT ApplyDisabledState(IUnknown* logicalNetwork, VARIANT_BOOL disabled) override;

 private:
  // The logical network and the feature's first edge element (0 when it has none: S_FALSE).
  HRESULT FirstEdgeElement(InterfacePtr<IUnknown>* logical, LONG* edgeEid);
  // The first edge element and its two end junctions; 0x80004005 when the feature has none.
  HRESULT EdgeEnds(InterfacePtr<IUnknown>* logical, LONG* edgeEid, LONG* fromEid, LONG* toEid);
  // The junction feature owning junction element `junctionEid`, opened through the network.
  HRESULT JunctionFeatureOf(IUnknown* logical, LONG junctionEid, IJunctionFeatureAccess** junction);
  // The ends of edge element `edgeEid`.
  HRESULT EndsOfElement(LONG edgeEid, LONG* fromEid, LONG* toEid);
  // The feature at end `fromEnd` (true: from end).
  HRESULT EndFeature(bool fromEnd, IJunctionFeatureAccess** junction);
  // Deletes edge element `edgeEid` and adds it again, with the sub ID raised by one, between
  // `fromEid` and `toEid` (element type given only when `typed`); then marks the attributes.
  HRESULT RecreateElement(IUnknown* logical, LONG edgeEid, LONG fromEid, LONG toEid, bool typed);
  // Store steps of a changed shape: the element re-created reversed; the end junctions moved onto the
  // new end points (S_FALSE when the feature has no edge element).
  HRESULT Flip(IUnknown* group);
  HRESULT FollowEnds(IUnknown* group);
  // Whether the end at junction EID `junctionEid` is to be detached on a disconnect.
  HRESULT ShouldDetachEnd(IUnknown* logical, LONG junctionEid, VARIANT_BOOL* detach);
  // The merge pass and the reconnection pass of Connect at one end, on the end's junction as read
  // afresh (element, owner, feature and location).
  struct EndJunctionAt;
  HRESULT ReadEndJunction(IGeometricNetworkAccess* network, bool fromEnd, EndJunctionAt* end);
  HRESULT MergeAtEnd(bool fromEnd);
  HRESULT ReconnectEnd(bool fromEnd);
  // The first edge element of a user feature as `source` lists it (0 when none).
  HRESULT OwnEdgeOf(ILogicalNetworkSubElements* source, LONG userClassId, LONG userId, LONG* edgeEid);
};
