// TopologyNode: one node of a topology graph (topology_graph.h): a point where edges meet or a
// point feature's location, with its own parent features and one entry for every edge end on it.
// Also the order of the edges around a node, and the node operations the graph's edits use. Only
// the graph makes nodes; clients see them through IGraphNode and IGraphElement. The graph's lists
// hold one reference each; a node holds none on its edges or its replacement. One apartment, no
// locks.
#pragma once

#include <cstdint>
#include <vector>

#include "com/interface_ptr.h"
#include "com/object_base.h"
#include "geometry/spatial_reference.h"
#include "interfaces/topology.h"
#include "topology/parent_record.h"

class TopologyEdge;
class TopologyNode;
struct IImportedShape;

// One edge end on a node: the edge (no reference) and which end of it (1 from, 0 to).
struct NodeEntry {
  TopologyEdge* edge;
  uint8_t end;
};

// An edge end with the node's point, as the edge order and the build's end-node search take it.
struct EndRecord {
  TopologyEdge* edge;
  uint8_t end;
  double x;
  double y;
};

// The edge order around a node: each record's edge leaves the point at the angle its EndDirection
// gives; sorted by angle, then curvature, greatest first (clockwise from the direction nearest π).
void OrderEntries(int32_t n, EndRecord* records);
// Node points by x, then y, ascending: negative, 0 or positive.
int CompareNodePoints(double ax, double ay, double bx, double by) noexcept;

// What SplitForMove made: the staying node or null, the connecting edge or null, and the nodes
// that replaced the far nodes of companion edges. Each new object carries its creation reference,
// which the caller takes into its lists.
struct NodeSplit {
  TopologyNode* staying = nullptr;
  TopologyEdge* connecting = nullptr;
  std::vector<TopologyNode*> replacements;
};

class TopologyNode final : public ComObject<IGraphNode, Via<IGraphElement, IGraphNode>> {
 public:
  // Bits of `state`.
  static constexpr uint8_t kVisited = 0x01;
  static constexpr uint8_t kClientMark = 0x02;
  static constexpr uint8_t kDeleted = 0x04;
  static constexpr uint8_t kEntriesSorted = 0x08;
  static constexpr uint8_t kSelected = 0x10;
  static constexpr uint8_t kInsideCacheExtent = 0x20;

  // The makers: a new node with one reference (the caller's), or null when memory runs out; every
  // node has room for its entries and `room` more (at least one).
  // End-node creation: the n entries in order, each edge's end pointed at the node; sorted.
  static TopologyNode* MakeNode(double x, double y, int32_t n, const NodeEntry* entries,
                                ISpatialReference* spatialReference) noexcept;
  static TopologyNode* MakeNodeAtPoint(double x, double y, ISpatialReference* spatialReference,
                                       int32_t room = 1) noexcept;
  static TopologyNode* MakeEmptyNode(int32_t room = 1) noexcept;
  // Edge splits: at a's first (endA 1) or last vertex, entries (a, endA) and (b, endB); sorted.
  static TopologyNode* MakeSplitNode(TopologyEdge* a, uint8_t endA, TopologyEdge* b, uint8_t endB) noexcept;
  // Joins a and b at (x, y): a's entries then b's, a's parents then b's that a lacks; a and b
  // emptied (ClearEntries); sorted.
  static TopologyNode* MakeMergedNode(double x, double y, TopologyNode* a, TopologyNode* b) noexcept;
  // A copy of `source` (point, reference, parents, entries and the bits visited, client mark,
  // deleted, entries sorted, selected) with room for `room` more entries.
  static TopologyNode* CopyNodeWithRoom(const TopologyNode& source, int32_t room) noexcept;

  // IGraphElement. E_POINTER for a null out-pointer or geometry, else S_OK unless said.
  HRESULT GetGeometry(IImportedGeometry** geometry) override;
  HRESULT IsSelected(VARIANT_BOOL* selected) override;
  HRESULT QueryGeometry(IImportedGeometry* geometry) override;  // E_INVALIDARG for a non-point
  HRESULT IsDeleted(VARIANT_BOOL* deleted) override;
  HRESULT GetParents(IGraphParentEnumerator** parents) override;
  HRESULT GetMark(VARIANT_BOOL* mark) override;
  HRESULT SetMark(VARIANT_BOOL mark) override;
  // IGraphNode.
  HRESULT GetEdges(VARIANT_BOOL forward, INodeEdgeEnumerator** edges) override;
  HRESULT GetDegree(LONG* degree) override;
  HRESULT IsInsideCacheExtent(VARIANT_BOOL* inside) override;

  const OLECHAR* ErrorSource() const noexcept override { return u"\"vorn.TopologyNode\""; }
  const OLECHAR* HelpFile() const noexcept override { return u"\"Topology.hlp\""; }

  // ---- Node operations (those not noexcept throw std::bad_alloc when memory runs out) ----
  bool Has(uint8_t bits) const noexcept { return (state & bits) != 0; }
  bool IsDeletedNode() const noexcept { return Has(kDeleted); }
  bool IsSelectedNode() const noexcept { return Has(kSelected); }
  int32_t EntryCount() const noexcept { return int32_t(entries.size()); }
  bool HasParent(const ParentRecord* record) const noexcept;
  // A copy with room for k more entries that replaces this node (replacement link; this node
  // unselected and deleted); the entries' edges point at the copy. Null when memory runs out.
  TopologyNode* GrowNode(int32_t k) noexcept;
  // A copy holding this node's entries and the k given ones (edges pointed at the copy, unsorted);
  // this node only gets its deleted bit.
  TopologyNode* GrowNodeWithEnds(int32_t k, const NodeEntry* ends) noexcept;
  // Appends (edge, end), points the edge's end here, clears entries sorted.
  void AddEntry(TopologyEdge* edge, uint8_t end);
  // Removes the first (edge, end) and clears that end of the edge; a node left without entries and
  // parents is deleted. Nothing when there is no such entry.
  void RemoveEntry(TopologyEdge* edge, uint8_t end) noexcept;
  // Clears the node end of every entry's edge, empties the entries, unselects and deletes.
  void ClearEntries() noexcept;
  // Moves the parents whose takes-part flag equals takesPart to `target` (last to first).
  void SplitParentsByParticipation(TopologyNode* target, VARIANT_BOOL takesPart);
  void MarkParentsChanged() noexcept;
  // Unites the node's point and its edges' curve envelopes into `target` (scratch as work space).
  void ExtendEnvelope(IImportedShape* scratch, IImportedShape* target) noexcept;
  // The transform feedback's node predicate: false for every node.
  bool FeedbackPredicate() const noexcept { return false; }
  // Orders the entries around the node unless they are known sorted.
  void SortEntries();
  // Splits the node before a move into what moves and what stays (see NodeSplit).
  NodeSplit SplitForMove();
  // After a move: the selected polygon edges' vertex attributes at the node are copied onto the
  // unselected edges' records of the same parents.
  void ReconcileAttributes() noexcept;

  // Lets go of everything of the graph's (entries, parents, replacement link) when the graph
  // releases the node, so that a client's late use touches nothing the graph freed.
  void ForgetGraph() noexcept;

  // ---- Fields ----
  uint8_t state = 0;
  double x = 0.0;
  double y = 0.0;
  // The graph's, held: a node a client keeps may outlive the graph's reference.
  InterfacePtr<ISpatialReference> spatialReference;
  std::vector<ParentRecord*> parents;  // the graph's records
  TopologyNode* replacement = nullptr;  // not held
  std::vector<NodeEntry> entries;  // capacity reserved at construction

  explicit TopologyNode(IUnknown* outer) : ComObjectOn(outer) {}

 protected:
  ~TopologyNode() override = default;
};
