// ComplexEdgeFeature: the creatable row class of complex edge feature classes (feature type 10) of a
// geometric network. A NetworkFeatureCore whose polyline the logical network holds as a chain of edge
// elements (element type 2), one per stretch between consecutive junctions lying on the line, keyed by
// the user IDs (its class's object class ID, its object ID, a sub ID: 0 for the first element, then
// base + 1, base + 2 above the base the logical network reports each time elements are re-created).
// Nothing about the chain is cached: every operation asks the logical network again; the chain's order
// is the logical network's when it keeps one, else computed here from the junctions' positions along
// the line. The class's cursors create it by class ID (the class's instance class). One thread at a
// time, as every row.
//
// By concern: complex_edge_feature.cpp (the interface table, shape rules, enabled state and weights,
// comparison, split, storing a changed shape), complex_edge_feature_queries.cpp (chain order, ends,
// element shapes, the element at a point, one element's enabled state),
// complex_edge_feature_edits.cpp (ends detached and replaced, junctions inserted and attached, moved
// junctions followed); the reconnection and element maintenance in files of their own (section below).
#pragma once

#include <vector>

#include "network/network_feature_core.h"

struct IShapeObserver;
struct ITransformGroupAccess;
struct ILogicalNetwork;
struct ILogicalNetworkTopology;
struct INetworkElementAttributes;

class ComplexEdgeFeature final
    : public ComObjectOn<NetworkFeatureCore, IComplexEdgeAccess, IComplexEdgeInteriorJunctions, IEdgeFeatureAccess,
                         IEdgeElementMaintenance, IComplexFeatureEdges, IRowComparison,
                         Via<IFeatureEditActions, IFeatureShapeEdits>, IShapeTypeCheck> {
 public:
  explicit ComplexEdgeFeature(IUnknown* outer) noexcept : ComObjectOn(outer, 10) {}

  const OLECHAR* ErrorSource() const noexcept override { return u"\"vorn.ComplexEdgeFeature\""; }
  const OLECHAR* HelpFile() const noexcept override { return u"\"GeoDatabaseErrors.hlp\""; }

  // ---- Row table: SetShape checks, in this order, the class's spatial reference (0x80041203), a
  // polyline (0x80041002), a length other than 0.0 (0x80041701), an open line (0x80041702) and one
  // part at most (0x80040902), each reported with IFeatureRow; only then the inner feature takes the
  // shape, which is left as it was on a refusal. The logical network is not touched.
  HRESULT SetShape(IImportedGeometry* shape) override;

  // ---- IShapeTypeCheck: a null geometry is accepted; a non-polyline 0x80040901 (reported with
  // IShapeTypeCheck); a polyline is simplified in place.
  HRESULT PrepareShape(IImportedGeometry* shape) override;

  // ---- IFeatureEditActions. Split: the shape in the class's reference (0x80041203), a point
  // splitter (0x80041012) whose nearest place on the line is no end (0x80041013), each reported with
  // IFeatureShapeEdits; then the network splits the edge (SplitEdgeAtPoint). CopyValuesInto is the
  // inner feature's.
  HRESULT Split(IImportedGeometry* splitter, IObjectSet** pieces) override;
  HRESULT CopyValuesInto(IUnknown* target) override;

  // ---- INetworkFeatureAccess. Enabled: FALSE when any edge element is disabled (TRUE without
  // elements); SetEnabled sets every element's state, then writes 1 or 0 into the class's enabled
  // field (0x80004005 when the class has none). CreateElements, Connect and Disconnect: element
  // maintenance (section below).
  HRESULT Enabled(VARIANT_BOOL* enabled) override;
  HRESULT SetEnabled(VARIANT_BOOL enabled) override;
  HRESULT CreateElements(IEnumNetworkEID** eids) override;
  HRESULT Connect() override;
  HRESULT Disconnect() override;

  // ---- IComplexEdgeAccess (queries). ChainJunctionCount: the element count + 1 (-1 on failure).
  // ChainJunctionAt: the junction at `index` of the chain order; 0x80041708 (reported) outside it.
  // ShapeBetweenPoints: the line between the two points' places on it. ElementShapeByEID: the stretch
  // of the line between the element's from junction and its to junction, in that direction;
  // 0x8004170E (reported with IStoredRow) when both ends are one junction, 0x80004005 when a junction
  // is on no vertex of the line.
  HRESULT ChainJunctionCount(LONG* count) override;
  HRESULT ChainJunctionAt(LONG index, IJunctionFeatureAccess** junction) override;
  HRESULT ShapeBetweenPoints(IImportedGeometry* from, IImportedGeometry* to, IImportedGeometry** shape) override;
  HRESULT ElementShapeByEID(LONG edgeEid, IImportedGeometry** shape) override;
  // ---- IComplexEdgeAccess (edits). InsertJunctionAtPoint: a vertex at `point` (a copy of it takes
  // the line's Z; the caller's point is left as it is) and the element under it made again as two
  // joined at junction `junctionEid` (sub IDs base + 1 and base + 2); marked pending, not stored.
  // E_POINTER; E_INVALIDARG for a geometry that is no point or a junction the logical network does
  // not have (nothing changed); 0x80041203 (reported) for the feature's shape or the point outside the
  // class's reference. AttachInteriorJunctionsAndStore: the interior
  // junctions attached, then the edge stored.
  HRESULT InsertJunctionAtPoint(IImportedGeometry* point, LONG junctionEid) override;
  HRESULT AttachInteriorJunctionsAndStore() override;

  // ---- IComplexEdgeInteriorJunctions: each interior vertex's first simple junction (orphans
  // included) not yet on the chain is inserted there and stored; one without an element is passed
  // over. The edge is marked pending, not stored. 0x80041203 (reported) for a shape outside the
  // class's reference; the first failing insertion's answer (what was attached stays).
  HRESULT AttachInteriorJunctions() override;

  // ---- IEdgeFeatureAccess. The end queries decide the ends geometrically: the from end is the
  // junction nearest the line's from point. ElementShapeBySubId: ElementShapeByEID of the element
  // with that sub ID. DetachElementEnds: the detached ends moved onto new orphan junctions at the
  // line's end where each junction lies: a one-element edge's element made again (sub ID base + 1);
  // otherwise the element of this feature at each detached junction moved onto its orphan and the
  // junction left stored; then the edge stored. 0x80041203 (reported) for a shape outside the
  // class's reference, 0x80004005 without a shape, 0x80040507 (reported) when a detached junction of
  // a longer chain has no element of this feature. DetachAtJunction: ReplaceEdgeEnd with -1.
  // FollowJunctionMove: the line reshaped around the moved junction (only the stretches touching it),
  // the shape observer shown the old and the new shape, the shape put and the edge added to `group`
  // (when given); 0x80004005 without a junction; the reshape's and the put's failures.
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

  // ---- IEdgeElementMaintenance. ReplaceEdgeElement: the element re-created (sub ID base + 1) with
  // the replaced ends, then the edge stored. ReplaceEdgeEnd: at a chain end as ReplaceEdgeElement (or
  // DetachElementEnds for -1); at an interior junction the two elements there become one (-1) or two
  // joined at the replacement; 0x80040507 for a junction off the chain. EndJunction: side 1 the from
  // end, any other the to end. EdgeElementsFor: the source's chain order, else (0x8004024C) computed.
  HRESULT ReplaceEdgeElement(LONG edgeEid, LONG fromEid, LONG toEid, VARIANT_BOOL replaceFrom, VARIANT_BOOL replaceTo,
                             LONG newFromEid, LONG newToEid) override;
  HRESULT ReplaceEdgeEnd(LONG edgeEid, LONG junctionEid, LONG newJunctionEid) override;
  HRESULT EndJunction(LONG side, IJunctionFeatureAccess** junction, LONG* eid) override;
  HRESULT EdgeElementsFor(ILogicalNetworkSubElements* source, LONG userClassId, LONG userId,
                          IEnumNetworkEID** eids) override;
  // The junction elements along a user feature's edge in chain order: the source's order, else
  // (0x8004024C) computed from their places on this feature's line. E_POINTER; the source's other
  // failures.
  HRESULT OrderedJunctionEIDs(ILogicalNetworkSubElements* source, LONG userClassId, LONG userId,
                              IEnumNetworkEID** eids);

  // ---- IComplexFeatureEdges. CountEdges: the logical network's element count. EdgeAtPoint: the
  // element whose stretch holds the point (at an interior junction the one before it in walking
  // order); 0x80004005 for none. EdgeEnabled and SetEdgeEnabled: the element with that sub ID
  // (0x80004005 for none); the enabled field is not touched.
  HRESULT CountEdges(LONG* count) override;
  HRESULT EdgeAtPoint(IImportedGeometry* point, LONG* eid) override;
  HRESULT EdgeEnabled(LONG subId, VARIANT_BOOL* enabled) override;
  HRESULT SetEdgeEnabled(LONG subId, VARIANT_BOOL enabled) override;

  // ---- IRowComparison: equal when the inner feature's values and shape are equal and both chains
  // pass through the same junction features in either walking order (sub IDs not compared).
  // E_POINTER; 0x80004005 without `other`; 0x80040957 (reported) when `other` is no complex edge;
  // 0x80040507 (reported) when a chain cannot be read.
  HRESULT IsEqual(IUnknown* other, VARIANT_BOOL* equal) override;

  // ---- Reconnection and element maintenance (complex_edge_feature_reconnection.cpp and
  // complex_edge_feature_elements.cpp).
  // Whether the stored line runs against the fetched one; E_POINTER.
  HRESULT FlippedTest(VARIANT_BOOL* flipped);
  // The chain re-created in the other direction.
  HRESULT ReverseChain(IUnknown* group);
  // The junctions and elements brought in line with the changed shape, the features changed added to
  // `group`; S_FALSE (1) when the feature has no edge elements (nothing done).
  HRESULT ReconnectJunctions(IUnknown* group, VARIANT_BOOL flipped);
  // The line reshaped so that it follows junction `junctionEid` from `oldPoint` to `newPoint`.
  HRESULT ReshapeAroundJunction(LONG junctionEid, IImportedGeometry* oldPoint, IImportedGeometry* newPoint,
                                IObjectSet* moving, IImportedGeometry** shape);

 private:
  // ---- Reconnection and element maintenance helpers (complex_edge_feature_reconnection.cpp,
  // complex_edge_feature_elements.cpp).
  struct FollowedElement;
  struct ReplacedRun;
  // The junction elements along the edge, the chain order's or the computed one.
  HRESULT ChainJunctionEids(InterfacePtr<IUnknown>* logical, std::vector<LONG>* chain);
  // As ChainJunctionEids for a reconnection: S_FALSE (empty list) when the edge has no element.
  HRESULT ReconnectionChain(std::vector<LONG>* chain);
  // Puts `junction` at a copy of `c` (handing it `observer` when there is one) and lets it carry its
  // other edges along, which adds it to `group`.
  HRESULT MoveJunctionTo(IFeatureRow* junction, IPointCoords* c, IShapeObserver* observer, IUnknown* group);
  // The steps of ReshapeAroundJunction: the feature's elements at the moved junction (two at most;
  // 0x8004170E, 0x80040505 reported), the tolerance at the line's from point, whether stretches are
  // stretched or only their end vertex moved, the run one element replaces and its piece.
  HRESULT ElementsAtMovedJunction(LONG junctionEid, IImportedGeometry* newPoint, std::vector<FollowedElement>* taken);
  HRESULT ToleranceAtFromPoint(IImportedGeometry* line, double* tolerance);
  HRESULT RefitsAroundJunction(IObjectSet* moving, bool* refit);
  HRESULT ReshapedRun(const FollowedElement& element, LONG junctionEid, IImportedGeometry* oldPoint,
                      IImportedGeometry* newPoint, IImportedGeometry* copy, double tolerance, bool refit,
                      ReplacedRun* run);
  static HRESULT ReshapedPiece(IImportedGeometry* part, bool movedAtTo, IPointCoords* target, bool refit,
                               InterfacePtr<IImportedGeometry>* piece);
  // The stretch of the line element `subId` covered with junction `junctionEid` still at `oldPoint`
  // (the whole line when both ends belong to one junction feature). 0x8004170E (reported with
  // IStoredRow) when both ends are one junction element.
  HRESULT ElementGeometryBefore(LONG subId, LONG junctionEid, IImportedGeometry* oldPoint,
                                IImportedGeometry** geometry);
  // Whether the end at `junctionEid` moves onto a new orphan on a disconnect (*detach). It stays when
  // only this edge uses it, or when it merely splits another complex edge, whose two elements there
  // then become one.
  HRESULT EndJunctionKeep(IUnknown* logical, LONG junctionEid, VARIANT_BOOL* detach);
  // Adds both ends of each of `edges` to `group`, then deletes the element.
  HRESULT DeleteElementsIntoGroup(IGeometricNetworkAccess* network, IUnknown* logical, const std::vector<LONG>& edges,
                                  ITransformGroupAccess* group);

 protected:
  // Distributes a weight over the elements by their length when its field is the length field and
  // the value numeric; else every element gets the value (NULL as a 32-bit 0). S_FALSE without
  // elements; 0x8004170A (reported) when an element refuses it.
  HRESULT ApplyWeightValue(IUnknown* logicalNetwork, LONG userClassId, LONG weightId, VARIANT value,
                           bool lengthField) override;
  // An unchanged shape: the plain store-existing step. Otherwise the chain reversed when the line was
  // flipped, the junctions reconnected, and every feature changed stored through the network
  // (ProcessTransformGroup, mode 4).
  HRESULT StoreChangedShape() override;
  // 0x8004170D (reported) without elements; 0x80041709 (reported) when an element refuses.
  HRESULT ApplyDisabledState(IUnknown* logicalNetwork, VARIANT_BOOL disabled) override;

 private:
  // The feature's edge elements in the logical network's own order.
  HRESULT OwnEdgeElements(IUnknown* logical, IEnumNetworkEID** list);
  // The logical network's element attributes with the feature's edge elements in its own order
  // (OwnEdgeElements), and with the element of sub ID `subId` (0x80004005 when none has it).
  HRESULT OwnEdgeList(InterfacePtr<INetworkElementAttributes>* attributes, InterfacePtr<IEnumNetworkEID>* list);
  HRESULT OwnEdgeBySubId(LONG subId, InterfacePtr<INetworkElementAttributes>* attributes, LONG* eid);
  // The logical network with its topology, and the feature's edge elements in chain order
  // (EdgeElementsFor); 0x80004005 when the feature has none.
  HRESULT OrderedEdgeChain(InterfacePtr<IUnknown>* logical, InterfacePtr<ILogicalNetworkTopology>* topology,
                           std::vector<LONG>* chain);
  // Whether the feature's own shape (or `geometry`) is in its class's spatial reference; 0x80041203
  // reported with `iid` when not.
  HRESULT CheckOwnShapeReference(const IID& iid);
  HRESULT CheckReference(IImportedGeometry* geometry, const IID& iid);
  // The junction feature owning junction element `junctionEid`, and its junction point for the
  // element's sub ID.
  HRESULT JunctionFeatureOf(IUnknown* logical, LONG junctionEid, IJunctionFeatureAccess** junction);
  HRESULT JunctionPointOf(IUnknown* logical, LONG junctionEid, IImportedGeometry** point);
  // The chain order computed from the junctions' places along the line (edges or junctions).
  HRESULT ComputeChainOrder(IUnknown* logical, LONG userClassId, LONG userId, bool edges, IEnumNetworkEID** eids);
  // The from-end and to-end junction elements.
  HRESULT EndJunctionPair(LONG* fromEid, LONG* toEid);
  // The stretch of the line from the vertex at `p` to the vertex at `q`.
  HRESULT ExtractElementShape(IImportedGeometry* p, IImportedGeometry* q, IImportedGeometry** shape);
  // The place of `point` along the line as a ratio, with `extension` (0 none, 5 both ends).
  HRESULT PositionAlong(IImportedGeometry* line, IImportedGeometry* point, LONG extension, double* position);
  // ---- Element edits' helpers (complex_edge_feature_edits.cpp).
  // Moves the element of feature (classId, oid) at junction `junctionEid` onto a new orphan junction
  // at `point` (sub ID base + 1), marking this feature pending; 0x80040507 (reported) when no edge at
  // the junction is the feature's.
  HRESULT ReattachAtPoint(LONG classId, LONG oid, LONG junctionEid, IImportedGeometry* point);
  // The junction feature of `junctionEid` stored (optionally marked pending first).
  HRESULT StoreJunctionFeature(IUnknown* logical, LONG junctionEid, bool markPending);
  // The end point of `line` nearer junction `junctionEid`'s place along it.
  HRESULT LineEndAtJunction(IUnknown* logical, IImportedGeometry* line, LONG junctionEid,
                            InterfacePtr<IImportedGeometry>* end);
  // Gives `line` a vertex at `c` (simplified first; `c` takes the line's Z there when it has Z).
  static HRESULT AddVertexAt(IImportedGeometry* line, IPointCoords* c);
  // The first simple junction at interior vertex `vertex` inserted into the chain unless the chain
  // already passes it (or it has no element).
  HRESULT AttachJunctionAtVertex(IGeometricNetworkAccess* network, IUnknown* logical, const Identity& own,
                                 IImportedGeometry* vertex);
};
