// TopologyGraph: the in-memory planar graph of a topology's shared geometry over one extent
// (creatable class, error source "vorn.TopologyGraph"). Every Topology creates one and hands itself
// to it through IGraphCacheSetup (without a counted reference: the topology owns the graph).
// BuildCache runs a graph-cache engine session over an extent; the session hands each element to
// the graph as its TopologyElementReceiver. Editing tools then hit-test, select, move, split and
// reshape its TopologyEdges and TopologyNodes and post the changed shapes back to the features.
//
// Owns its edge and node lists (one reference per entry), the parent table and parent-list table
// (interned records), the part-record list, the selections (no references of their own) and the
// temporary objects list (projected copies of client geometries, one reference each, released at
// the next purge). Deleted elements stay in the lists until the next purge. One apartment, no
// locks; the build registers the graph as the engine's current graph for one call.
//
// The operations live in files by concern: topology_graph.cpp (object, setup, build, insertion,
// end nodes, pseudo-nodes, purge, Clear), topology_graph_queries.cpp (extents, enumerators, hit
// tests; graph_hit_enumerator.h), topology_graph_selection.cpp (selection), topology_graph_split.cpp,
// topology_graph_move.cpp, topology_graph_posting.cpp.
//
// Choices:
// - Containers: the edge, node, part-record, selection and temporary-object lists are the shared
//   `BaseArray`; the parent table and the parent-list table are `IdSkipList`s in the compact layout
//   (the graph owns the records, so a record keeps its address when Post gives a new feature its
//   object ID, `RekeyParent`), each with its own generator seeded with 1. An element's parents,
//   part records and node entries are `std::vector`s kept in the orders the graph gives; a node
//   reserves room for one more entry than it is made with, and grows by a copy where the edits need
//   the replacement link (`GrowNode`).
// - The class identity of a parent is the member class's `IGeometryClass` pointer as the engine
//   reports it ("pFC"), compared unsigned; parent lists hold their records sorted by address.
// - The geometry library hands out a polyline's parts as copies, so an edge keeps the views of its
//   one-path curve from the curve itself (`ISegmentSequence`, `IPointSequence`, `ICurveShape`,
//   `IShapeHitTest`).
// - `SetCurveKeepingAttributes` carries the part records' vertex attributes by a vertex hit test of
//   each old vertex on the new path within the radius; the new vertices that no old vertex reaches
//   take the values the new path holds. `MergeWith` keeps this edge's blocks when only its record
//   has vertex attributes.
// - A node holds a reference to its spatial reference (a node a client keeps may outlive the
//   graph's). When the graph lets go of elements (`Clear`, the purge) they drop the graph's records
//   (parents, side lists, part records, entries, replacement link), and `MarkDeleted` drops the part
//   records, so that a client's late use or release touches nothing the graph freed.
// - `BuildCache` answers E_FAIL before `SetTopology` and when the topology has no spatial reference;
//   a failing engine session empties the graph and answers the session's mapped code (a partial
//   graph would be posted back with the geometry the engine did not report). Destruction releases the
//   temporary objects. The refresh is not built (nothing sets its flag).
// - Speed (bench/topology_graph_bench.cpp): `BuildCache` over 10,000 stored grid polygons (20,784
//   edges) takes about 0.5 s in Release, 2.0 to 2.2 times GEOSNode of their boundaries (target 8).
// - The shared scratch line of the edge directions is made by the first `Clear` (or the first
//   direction of a curved end) and released at the module's unload.
// - The enumerators hold what they walk, so that they stay usable after a `Clear`, a build or a
//   purge: `EnumNodeEdges` its node, the selection walks their graph, the list walks each element;
//   `EnumParents` copies each parent's class (with a reference), object ID, takes-part flag and
//   attribute mark when it is made (a snapshot: later changes of the records are not seen), sorted
//   by display name (asked once per class) and object ID. Its copies compare equal by class and
//   object ID in order. The parents of the selection leave out deleted elements, as the selection
//   walks do.
// - `Post` keeps its edit records in a vector sorted by (class, object ID), fetches each class's
//   features through a selection of their IDs searched with a `QueryFilter` giving the shape field
//   the graph's spatial reference, and builds new shapes with the geometry library's shape factory.
//   Edges without part records (polygons, the edge pass) and the edges of `GetParentGeometry` are
//   joined node to node into chains before their segments are appended, a polygon's chains each into
//   a ring of its own: the library's simplification does not assemble rings from pieces in any
//   order. A failure while rebuilding a feature's shape (a segment copy or append) fails the post at
//   that feature's write instead of writing a shape with a piece missing; a failure to create a new
//   feature or to fetch a class's features fails it likewise. A changed feature the fetch does not
//   return is skipped. `GetParentGeometry` gives points and multipoints the graph's spatial
//   reference too.
//
// Moves (`TransformSelection`, `MoveNode`, the feedback sets):
// - The end nodes of selected edges are split before a move as moving nodes (as if selected): the
//   edges of features that take part go with them and follow the move (their end vertex, or the
//   whole curve stretched), and their edges also give the features that do not take part a
//   companion. Split as unselected nodes, every unselected edge would stay behind and the moved
//   edge would come loose from its neighbours.
// - `MoveNode` leaves behind a staying node whenever an edge at the node does not go with it (also
//   when no edge is selected and an edge has no feature that takes part), not only when some of its
//   edges are selected, so an excluded feature's edge is never stretched.
// - Node-selection entries of nodes replaced by grown copies during the separation point at the
//   copies, so that a selected node whose neighbour got a companion still moves.
// - `MoveNode` never snaps onto the moving node, its own edges, the staying node or the companions
//   it left behind: the snap target is the nearest other element of `HitTestAll` within ten
//   tolerances (a node before any edge). A failing split of the hit edge is answered. The moved
//   node's edges, which end at the target point, get their end vertex at the snap node's point, so
//   that the joined features meet there.
// - The stretch of an end segment moves only the end vertex in place (the same curve the stretch
//   construction would build); an arc ending there follows, keeping its direction at its other end,
//   and a move whose arc would then cross another edge at its ends is refused (0x8004056C, the graph
//   cleared). The whole-curve stretch uses the geometry library's stretched construction without
//   extension, which carries each arc onto its stretched ends. An edge found short is collapsed only when it is still no longer
//   than the tolerance after the last stretch.
// - A transformation given in another spatial reference is replaced by a rigid motion in the graph's
//   that carries an anchor (the transformation's origin, else the centre of the selection) where the
//   given one carries it, with the given rotation (kept as a temporary object). An object that is no
//   `IAffineTransformation` is E_INVALIDARG; the feedback of a node that is not a live node of the
//   graph is E_INVALIDARG. The transform feedback's collected end nodes add nothing (their predicate
//   is false for every node), so they are not collected.
#pragma once

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "com/base_array.h"
#include "com/id_skip_list.h"
#include "com/interface_ptr.h"
#include "com/object_base.h"
#include "geometry/affine_transformation.h"
#include "geometry/envelope.h"
#include "geometry/points.h"
#include "geometry/spatial_reference.h"
#include "interfaces/topology.h"
#include "topology/graph_cache_session.h"
#include "topology/parent_record.h"
#include "topology/part_record.h"
#include "topology/topology_edge.h"
#include "topology/topology_node.h"

class TopologyGraph final : public ComObject<IGraphCache, IGraphCacheSetup>, public TopologyElementReceiver {
 public:
  // Bits of `flags`.
  static constexpr uint8_t kEdited = 0x01;
  static constexpr uint8_t kPurgePending = 0x02;
  static constexpr uint8_t kPosting = 0x04;
  static constexpr uint8_t kRefreshPending = 0x08;  // nothing sets it: the refresh is not built
  static constexpr uint8_t kGraphExtentKnown = 0x10;
  // More than this many temporary objects request a purge.
  static constexpr int32_t kTemporaryObjectsLimit = 10;

  explicit TopologyGraph(IUnknown* outer);

  const OLECHAR* ErrorSource() const noexcept override { return u"\"vorn.TopologyGraph\""; }

  // ---- IGraphCache (topology_graph.cpp) ----
  // Empties the graph (the posting flag and the temporary objects stay). S_OK.
  HRESULT Clear() override;
  // Kinds 1 nodes, 2 edges: those selections emptied, their elements unselected. S_OK.
  HRESULT ClearSelection(LONG kinds) override;
  // Builds the graph for `extent` (projected into the graph's spatial reference when it has
  // another). keepSelection: the selected elements found again by their points. S_OK; E_POINTER;
  // E_FAIL before SetTopology or when the topology has no spatial reference (content unchanged);
  // the engine session's mapped failure, the graph then emptied.
  HRESULT BuildCache(IImportedShape* extent, VARIANT_BOOL keepSelection) override;

  // ---- IGraphCache (topology_graph_queries.cpp: extents, enumerators, hit tests) ----
  // Every operation answers E_POINTER for a null out-pointer (and the null arguments named) before
  // anything changes; an out-pointer is null on every failure.
  // Copies, in the graph's spatial reference: the graph extent (grown over the live edges and the
  // live nodes without edges, never shrunk before Clear), the cache extent (the extent of the last
  // build), the extent of the selected nodes (kinds 1) and edges (kinds 2), with withIncidentEdges
  // also the edges at those nodes and at the selected edges' ends shared with other edges. S_OK;
  // E_OUTOFMEMORY.
  HRESULT GetGraphExtent(IImportedShape** extent) override;
  HRESULT GetCacheExtent(IImportedShape** extent) override;
  HRESULT GetSelectionExtent(LONG kinds, VARIANT_BOOL withIncidentEdges, IImportedShape** extent) override;
  // The nearest node (kinds 1) or, when no node is within `radius`, edge (kinds 2) to `point`, over
  // all elements or the selected ones; the point and radius are projected into the graph's spatial
  // reference first, and the graph purged. S_OK (element and hitPoint written) or S_FALSE (element
  // null, found false); E_POINTER for a null point. `unused` is not read.
  HRESULT HitTest(LONG kinds, IPointCoords* point, double radius, IPointCoords* hitPoint, LONG unused,
                  IGraphElement** element, VARIANT_BOOL* found) override;
  HRESULT HitTestSelection(LONG kinds, IPointCoords* point, double radius, IPointCoords* hitPoint, LONG unused,
                           IGraphElement** element, VARIANT_BOOL* found) override;
  // Every node and then every edge within `radius` (not projected) of `point` (projected), in list
  // order, as an EnumTGHitInfo. S_OK when any was found, S_FALSE when none; E_POINTER for a null
  // point or out-pointer; E_OUTOFMEMORY.
  HRESULT HitTestAll(LONG kinds, IPointCoords* point, double radius, IGraphHitEnumerator** hits,
                     VARIANT_BOOL* found) override;
  // Whether Post is writing. S_OK.
  HRESULT IsPosting(VARIANT_BOOL* posting) override;
  // New enumerators (graph_enumerators.h): the selected nodes and edges, the parents of the
  // selection, all edges and nodes. S_OK; the factory's failure.
  HRESULT GetSelectedNodes(IGraphNodeEnumerator** nodes) override;
  HRESULT GetSelectedEdges(IGraphEdgeEnumerator** edges) override;
  HRESULT GetParents(IGraphParentEnumerator** parents) override;
  HRESULT GetEdges(IGraphEdgeEnumerator** edges) override;
  HRESULT GetNodes(IGraphNodeEnumerator** nodes) override;
  // The nodes (for a line or polygon class the end nodes of its edges, then the nodes carrying it)
  // or the edges of one feature. S_OK; S_FALSE (null) when the graph does not know the feature;
  // E_POINTER also for a null class (GetParentNodes); E_OUTOFMEMORY.
  HRESULT GetParentNodes(IGeometryClass* featureClass, LONG objectId, IGraphNodeEnumerator** nodes) override;
  HRESULT GetParentEdges(IGeometryClass* featureClass, LONG objectId, IGraphEdgeEnumerator** edges) override;
  // Whether `element` is one of this graph's edges or nodes (deleted ones not yet purged too). S_OK;
  // E_POINTER for a null element.
  HRESULT Contains(IUnknown* element, VARIANT_BOOL* contained) override;

  // ---- IGraphCache (topology_graph_selection.cpp) ----
  // Kinds: 1 nodes, 2 edges; methods: 0 new, 1 add, 2 remove, 3 toggle. Selecting an element marks
  // its parents as taking part.
  // The number of selected live nodes and/or edges. S_OK.
  HRESULT GetSelectionCount(LONG kinds, LONG* count) override;
  // Selects or unselects one element of this graph. S_OK when the selection changed, S_FALSE when
  // not (also for a deleted element); E_POINTER; E_INVALIDARG for an element of another graph or
  // class; 0x80041962 for an edge none of whose parents takes part; E_FAIL for another method. The
  // selection is unchanged on every failure.
  HRESULT SelectElement(LONG method, IGraphElement* element, VARIANT_BOOL* changed) override;
  // Applies `method` to every node and/or edge that `shape` (projected into the graph's spatial
  // reference) meets, whatever their parents. S_OK; E_POINTER; E_INVALIDARG for a shape without
  // relational tests; E_FAIL for another method; the projection's failure. Unchanged on failure.
  HRESULT SelectByShape(LONG kinds, LONG method, IImportedGeometry* shape) override;
  // Sets the feature's takes-part flag; selected edges and nodes left without a taking-part parent
  // (a node: of its own or of its edges) leave the selection. S_OK; S_FALSE (unchanged) when the
  // graph does not know the feature; E_POINTER.
  HRESULT SetParentEditable(IGeometryClass* featureClass, LONG objectId, VARIANT_BOOL takesPart,
                            VARIANT_BOOL* selectionChanged) override;

  // ---- IGraphCache (topology_graph_move.cpp) ----
  // The moves answer 0x8004056C, the graph emptied, when an arc that follows a moved node would
  // cross another edge at its ends (an arc keeps its direction at the end that stays).
  HRESULT TransformSelection(LONG direction, IUnknown* transformation, VARIANT_BOOL stretchWholeEdges) override;
  HRESULT GetTransformFeedback(LONG direction, IUnknown* transformation, VARIANT_BOOL stretchWholeEdges,
                               IEditFeedback** feedback) override;
  HRESULT MoveNode(IGraphNode* node, IPointCoords* target, VARIANT_BOOL stretchWholeEdges) override;
  HRESULT GetNodeMoveFeedback(IGraphNode* node, VARIANT_BOOL stretchWholeEdges,
                              ISpatialReference* outputSpatialReference, IEditFeedback** feedback) override;

  // ---- IGraphCache (topology_graph_split.cpp) ----
  HRESULT ReshapeEdge(IGraphEdge* edge, IImportedGeometry* path, VARIANT_BOOL* reshaped) override;
  HRESULT SplitEdgeAtPoint(IGraphEdge* edge, IPointCoords* point, double tolerance, IGraphEdge** firstEdge,
                           IGraphNode** node, IGraphEdge** secondEdge) override;
  HRESULT SplitEdgeAtDistance(IGraphEdge* edge, double distance, VARIANT_BOOL asRatio, double tolerance,
                              IGraphEdge** firstEdge, IGraphNode** node, IGraphEdge** secondEdge) override;
  HRESULT ReplaceEdgeGeometry(IGraphEdge* edge, IImportedGeometry* geometry) override;
  HRESULT DissolvePseudoNodes() override;
  HRESULT DeleteEdge(IGraphEdge* edge) override;

  // ---- IGraphCache (topology_graph_posting.cpp) ----
  HRESULT Post(IImportedShape** changedExtent) override;
  HRESULT GetParentGeometry(IGeometryClass* featureClass, LONG objectId, IImportedGeometry** shape) override;

  // ---- IGraphCacheSetup (topology_graph.cpp) ----
  // Keeps the topology without a reference. S_OK.
  HRESULT SetTopology(ITopologyGraphSource* topology) override;
  // Accepts any two values and does nothing. S_OK.
  HRESULT SetOption(LONG firstFlag, LONG secondFlag) override;
  // Clear unless Post is writing. S_OK.
  HRESULT ClearIfIdle(LONG unused) override;

  // ---- TopologyElementReceiver: the graph-cache session's calls ----
  // Clear, then the cache extent takes a copy of `extent`. S_OK.
  HRESULT BeginBuild(IImportedShape* extent) override;
  // A node (point geometry) or an edge with its parents, sides and part records. S_OK;
  // E_OUTOFMEMORY (nothing added).
  HRESULT AddElement(const GraphRestoration& element) override;
  // End nodes for every edge, then pseudo-nodes dissolved. S_OK; E_OUTOFMEMORY.
  HRESULT EndBuild() override;

  // ---- Internal operations of the graph's edits, queries and enumerators ----
  // The internal operations below that allocate throw std::bad_alloc, or the containers' char*
  // exception, when memory runs out; the COM operations catch both at their boundary.
  // The parent record of (class, object ID), made when new.
  ParentRecord* InternParent(uintptr_t featureClass, int32_t objectId);
  // The record of (class, object ID) when the graph has one, else null.
  ParentRecord* FindParent(uintptr_t featureClass, int32_t objectId);
  // Gives `record` (found in the parent table) the object ID of a feature just created; the record
  // keeps its address, so the elements' pointers stay valid.
  void RekeyParent(ParentRecord* record, int32_t objectId);
  // The interned list of the n records (sorted).
  ParentList* InternParentList(int32_t count, ParentRecord* const* records);
  // Gives every end of the edges first..last a node (new, or a grown copy of an existing node at
  // the same exact point), then dissolves pseudo-nodes over the whole node list.
  void CreateEndNodes(int32_t first, int32_t last);
  // Merges the two edges at `node` when it only joins them (same parents, no own parent; with
  // selectedOnly both selected).
  void DissolvePseudoNode(TopologyNode* node, bool selectedOnly);
  // Releases deleted elements and part records and the temporary objects, while a purge is pending.
  void Purge();
  // Whether two spatial references are the same object or equal in content (or either is absent).
  static bool SameSpatialReference(ISpatialReference* a, ISpatialReference* b);
  // Appends a temporary object (one reference taken); more than the limit requests a purge.
  void AddTemporaryObject(IUnknown* object);
  // `input` in the graph's spatial reference: itself (a new reference) when it has none, the same
  // or an equal one (or the graph has none); else a projected copy, which is also kept as a
  // temporary object. S_OK; E_POINTER; the copy's or projection's failure (*used null).
  HRESULT ProjectInput(IImportedGeometry* input, IImportedGeometry** used);
  // A query point and a tolerance given in its units brought into the graph's spatial reference
  // (topology_graph_projection.cpp): the point as ProjectInput brings it; when it was projected, the
  // tolerance becomes the distance the vertical offset of one tolerance projects to. S_OK; E_POINTER;
  // E_INVALIDARG for no point of the geometry library; the projection's failure (*used null,
  // *tolerance unchanged).
  HRESULT ProjectPointInput(IPointCoords* point, double* tolerance, IPointCoords** used);
  // Appends an element to its list, taking over the caller's reference.
  void AdoptEdge(TopologyEdge* edge);
  void AdoptNode(TopologyNode* node);
  // The nearest node or edge to `point` within `radius` (hit-test search; topology_graph_queries.cpp).
  HRESULT FindNearest(bool selectedOnly, LONG kinds, IPointCoords* point, double radius, IPointCoords* hitPoint,
                      IGraphElement** element, VARIANT_BOOL* found);
  // Brings a query point and radius into the graph's spatial reference (topology_graph_queries.cpp).
  void ProjectQuery(InterfacePtr<IPointCoords>& point, double* radius);
  // The selection primitives (topology_graph_selection.cpp): an edge or node (told apart by its
  // class) enters the selection, its parents marked as taking part, or leaves it; *changed (may be
  // null) says whether it did. Add throws the list's exhaustion before anything changes.
  void AddToSelection(IGraphElement* element, VARIANT_BOOL* changed);
  void RemoveFromSelection(IGraphElement* element, VARIANT_BOOL* changed);
  // The graph's own edge or node behind `element` (deleted ones not yet purged too), or null for an
  // element of another graph or class (topology_graph_queries.cpp).
  TopologyEdge* OwnEdge(IUnknown* element) const noexcept;
  TopologyNode* OwnNode(IUnknown* element) const noexcept;
  bool Has(uint8_t bits) const noexcept { return (flags & bits) != 0; }

  // The shared scratch line of the edge directions (made by the first Clear of the process; null
  // before). Released by ReleaseSharedScratchLine at module unload.
  static ILineConstruction* SharedScratchLine() noexcept;
  static void ReleaseSharedScratchLine() noexcept;

  // ---- Fields ----
  ITopologyGraphSource* topology = nullptr;  // not held: the topology owns the graph
  double clusterTolerance = 0.0;
  BaseArray<TopologyEdge*> edges{16};  // one reference each
  BaseArray<TopologyNode*> nodes{16};  // one reference each
  IdSkipList parentLists;  // interned ParentLists (compact: the values are ours)
  IdSkipList parentTable;  // ParentRecords (compact: the values are ours, so a record never moves)
  BaseArray<PartRecord*> partRecords;  // owned
  BaseArray<TopologyEdge*> edgeSelection;  // no references
  BaseArray<TopologyNode*> nodeSelection;  // no references
  BaseArray<IUnknown*> temporaryObjects;  // one reference each
  InterfacePtr<IPointCoords> firstScratchPoint;
  InterfacePtr<IPointCoords> secondScratchPoint;
  InterfacePtr<ISpatialReference> spatialReference;
  InterfacePtr<IImportedShape> cacheExtent;
  InterfacePtr<IImportedShape> graphExtent;
  uint8_t flags = 0;

 protected:
  ~TopologyGraph() override;

 private:
  // Clear's work without the scratch line (the destructor's too).
  void EmptyGraph();
  // Element insertion of a node and of an edge (AddElement).
  HRESULT AddNodeElement(const GraphRestoration& element);
  HRESULT AddEdgeElement(const GraphRestoration& element);
  // The interned list of one side's features; null for none.
  ParentList* InternSideList(const std::vector<GraphFeatureRef>& side);
  // The node of one run of k equal edge ends (a grown copy of an existing node, or a new one).
  void AddNodeForRun(EndRecord* run, int32_t k, std::map<std::pair<double, double>, TopologyNode*>& existing);
  // BuildCache's steps (topology_graph.cpp). The topology's spatial reference (E_FAIL without one)
  // and cluster tolerance.
  HRESULT ReadTopologySettings();
  // Clears, then runs the engine session over `extent`; a failure leaves the graph empty.
  HRESULT RunBuildSession(const GK_GraphParams& params, IImportedShape* extent);
  // The moves (topology_graph_move.cpp, topology_graph_face_walk.cpp). TransformSelection's
  // separation step: the features that do not take part keep their geometry on companion edges and
  // staying nodes; every parent takes part again afterwards.
  void SeparateNonParticipants();
  // MoveNode's separation of `node` (selected): what does not move with it goes to a staying node
  // (answered, or null when none was needed); the companions made are appended to `companions`.
  TopologyNode* SeparateMovingNode(TopologyNode* node, std::vector<TopologyEdge*>* companions);
  // Node-selection entries of nodes replaced by grown copies point at their live copies.
  void FollowNodeReplacements() noexcept;
  // TransformSelection's steps from the purge on: the selection moved by `transformation`, the edges
  // around it stretched, edges that became too short collapsed; edited set, extent unknown. False
  // when an arc that followed a moved node crosses another edge at that node.
  bool TransformSelected(int32_t direction, IAffineTransformation* transformation, bool stretchWholeEdges);
  // The refusal of a move that TransformSelected answered false for: the graph emptied (the client
  // rebuilds it), 0x8004056C with error information saying why.
  HRESULT RefuseCrossingArc();
  // `transformation` in the graph's spatial reference: itself, or a projected copy kept as a
  // temporary object. S_OK; E_INVALIDARG for an object that is no transformation.
  HRESULT ProjectTransformation(IUnknown* transformation, InterfacePtr<IAffineTransformation>* used);
  // The element MoveNode snaps onto near (x, y): neither the moving node nor its own edges, nor what
  // `exclude` lists. False when nothing lies within ten tolerances.
  bool FindSnapTarget(double x, double y, const std::vector<IUnknown*>& exclude, InterfacePtr<IGraphElement>* element,
                      InterfacePtr<IPointCoords>* hitPoint);
  // MoveNode's snap: the moved node joined with the hit node, or with the node made by splitting the
  // hit edge at `hitPoint`; *moved becomes the joined node. S_OK; the split's failure;
  // RefuseCrossingArc's answer when an arc that followed the joined node crosses another edge there.
  HRESULT SnapMovedNode(IGraphElement* snap, IPointCoords* hitPoint, TopologyNode** moved);
  // MoveNode's polygon check: both faces of every selected edge at `node` walked. False when a walk
  // fails.
  bool PolygonsCloseAt(TopologyNode* node);
  // The face walk of one side (0 first, 1 second) of `start`: true when the ring closes on the start
  // side (its edges then take the start edge's side list), false when it fails.
  bool WalkFace(TopologyEdge* start, int32_t side);
};

// The object map's creation function.
ComObjectBase* CreateTopologyGraph(IUnknown* outer);
