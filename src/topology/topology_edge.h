// TopologyEdge: one edge of a topology graph (topology_graph.h), a piece of shared line geometry
// between two nodes carried by one or more parent features. It holds its curve (a polyline of one
// path) with views of that path, its end nodes, its parents, the features on its two sides and its
// part records. Only the graph and its edits make edges; clients see them through IGraphEdge and
// IGraphElement. The graph's lists hold one reference each; an edge holds no reference on its
// nodes, its companion or the records, which belong to the graph. One apartment, no locks.
#pragma once

#include <cstdint>
#include <vector>

#include "com/interface_ptr.h"
#include "com/object_base.h"
#include "geometry/curves.h"
#include "geometry/hit_test.h"
#include "geometry/points.h"
#include "geometry/segments.h"
#include "interfaces/topology.h"
#include "topology/parent_record.h"
#include "topology/part_record.h"

class TopologyNode;

class TopologyEdge final : public ComObject<IGraphEdge, Via<IGraphElement, IGraphEdge>> {
 public:
  // Bits of `state`.
  static constexpr uint16_t kOperationMark = 0x01;  // within one graph edit
  static constexpr uint16_t kFirstSideWalked = 0x02;  // the face walk's marks
  static constexpr uint16_t kSecondSideWalked = 0x04;
  static constexpr uint16_t kClientMark = 0x08;  // IGraphElement's mark
  static constexpr uint16_t kSecondMark = 0x10;  // IGraphEdge's marks
  static constexpr uint16_t kThirdMark = 0x20;
  static constexpr uint16_t kSelected = 0x40;
  static constexpr uint16_t kDeleted = 0x80;
  static constexpr uint16_t kNeedsRederivation = 0x100;

  // The makers: a new edge with one reference (the caller's), both nodes null unless said, or null
  // when memory runs out. Each sets the curve (SetCurve).
  // Element insertion: parents and part records sized for the counts, the caller fills them.
  static TopologyEdge* MakeEdge(IPolylineEdit* curve, int32_t partRecordCount, int32_t parentCount) noexcept;
  // Edge splits: both arrays copied.
  static TopologyEdge* MakeSplitEdge(IPolylineEdit* curve, int32_t parentCount, ParentRecord* const* parents,
                                     int32_t partRecordCount, PartRecord* const* parts, ParentList* firstSide,
                                     ParentList* secondSide) noexcept;
  // SplitOffNonParticipants: source's nodes (their entries untouched), side lists and state, the
  // parents copied, `parts` taken as given, a clone of source's curve.
  static TopologyEdge* MakeCompanionEdge(TopologyEdge* source, int32_t parentCount, ParentRecord* const* parents,
                                         std::vector<PartRecord*> parts) noexcept;
  // The node split: a new two-vertex line from a's point to b's, attached to a as its from end and
  // to b as its to end; no side lists; both arrays copied.
  static TopologyEdge* MakeConnectingEdge(TopologyNode* a, TopologyNode* b, int32_t parentCount,
                                          ParentRecord* const* parents, int32_t partRecordCount,
                                          PartRecord* const* parts) noexcept;

  // IGraphElement. E_POINTER for a null out-pointer (or geometry), else S_OK.
  HRESULT GetGeometry(IImportedGeometry** geometry) override;
  HRESULT IsSelected(VARIANT_BOOL* selected) override;
  HRESULT QueryGeometry(IImportedGeometry* geometry) override;  // the copy-from's result
  HRESULT IsDeleted(VARIANT_BOOL* deleted) override;
  HRESULT GetParents(IGraphParentEnumerator** parents) override;
  HRESULT GetMark(VARIANT_BOOL* mark) override;
  HRESULT SetMark(VARIANT_BOOL mark) override;
  // IGraphEdge.
  HRESULT GetFromNode(IGraphNode** node) override;
  HRESULT GetToNode(IGraphNode** node) override;
  HRESULT GetFirstSideParents(VARIANT_BOOL ownOnly, IGraphParentEnumerator** parents) override;
  HRESULT GetSecondSideParents(VARIANT_BOOL ownOnly, IGraphParentEnumerator** parents) override;
  HRESULT GetSecondMark(VARIANT_BOOL* mark) override;
  HRESULT SetSecondMark(VARIANT_BOOL mark) override;
  HRESULT GetThirdMark(VARIANT_BOOL* mark) override;
  HRESULT SetThirdMark(VARIANT_BOOL mark) override;

  const OLECHAR* ErrorSource() const noexcept override { return u"\"vorn.TopologyEdge\""; }
  const OLECHAR* HelpFile() const noexcept override { return u"\"Quillon.hlp\""; }

  // ---- Internal operations of the graph and its edits (AddPartRecord throws std::bad_alloc when
  // memory runs out; the others do not throw) ----
  bool Has(uint16_t bits) const noexcept { return (state & bits) != 0; }
  bool IsDeletedEdge() const noexcept { return Has(kDeleted); }
  bool IsSelectedEdge() const noexcept { return Has(kSelected); }
  // The to node when `node` is the from node, else the from node.
  TopologyNode* OtherNode(const TopologyNode* node) const noexcept;
  // The end node at the end `end` (1 from, 0 to), and setting it.
  TopologyNode* NodeAt(uint8_t end) const noexcept { return end ? fromNode : toNode; }
  void SetNodeAt(uint8_t end, TopologyNode* node) noexcept { (end ? fromNode : toNode) = node; }
  // Whether some parent's class has the polygon shape type (asked last to first).
  bool HasPolygonParent() const noexcept;
  // Whether some parent takes part.
  bool HasParticipatingParent() const noexcept;
  bool HasParent(const ParentRecord* record) const noexcept;
  void MarkParentsChanged() noexcept;
  void AddPartRecord(PartRecord* record);
  // Moves the parents that do not take part, with their part records, to a new companion edge
  // (linked both ways) and answers it; null (and the link cleared) when none or all take part.
  TopologyEdge* SplitOffNonParticipants() noexcept;
  // Gives the edge `path` as its new curve; with verticesChanged, the part records' vertex
  // attributes follow the old vertices within `radius` onto the new path.
  void SetCurveKeepingAttributes(IImportedGeometry* path, bool verticesChanged, double radius) noexcept;
  // After a face change: the polyline parents, then the side features met on one side only; part
  // records of parents no longer held go.
  void RederiveParents() noexcept;
  // Takes over `other`'s part records' vertex attributes when two edges are merged at a node; the
  // other's records are marked deleted and its array emptied. Nothing when the counts differ.
  void MergeWith(TopologyEdge* other, bool prependOther, bool reverseOther) noexcept;
  // Final: part records marked deleted and let go, detached from both nodes, unselected, deleted.
  void MarkDeleted() noexcept;
  // The direction (radians) and curvature with which the edge leaves the node at one end.
  void EndDirection(bool atFromEnd, double* angle, double* curvature) const noexcept;
  // Lets go of what belongs to the graph: the part records and, with parentsToo, the parents and
  // side lists, so that a client's late release touches nothing of the graph's.
  void ForgetGraphRecords(bool parentsToo) noexcept;
  // Sets the curve and its views (the curve's change mark set, its first part as the path).
  void SetCurve(IPolylineEdit* newCurve) noexcept;
  // The views of the curve as their interfaces for the graph's queries.
  IImportedGeometry* CurveGeometry() const noexcept;

  // ---- Fields (the graph and its edits read and write them directly) ----
  TopologyNode* fromNode = nullptr;  // not held
  TopologyNode* toNode = nullptr;    // not held
  TopologyEdge* companion = nullptr;  // not held
  std::vector<ParentRecord*> parents;  // the graph's records, in order
  ParentList* firstSide = nullptr;     // side code 1, interned by the graph
  ParentList* secondSide = nullptr;    // any other side code
  std::vector<PartRecord*> parts;      // the graph's records
  uint16_t state = 0;
  InterfacePtr<IPolylineEdit> curve;
  InterfacePtr<ISegmentList> segments;  // path 0 as segments
  InterfacePtr<IShapeHitTest> hitTest;  // the curve's
  InterfacePtr<IVertexList> vertices;   // path 0's vertices
  InterfacePtr<ICurveEnds> ends;        // path 0's ends

  explicit TopologyEdge(IUnknown* outer) : ComObjectOn(outer) {}

 protected:
  // Destruction marks the part records it still holds deleted (they belong to the graph).
  ~TopologyEdge() override;
};
