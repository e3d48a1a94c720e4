// The enumerators of a topology graph's nodes, edges and parent features (EnumNodeEdges,
// EnumParents, EnumEdgeSelection, EnumEdgeList, EnumNodeSelection, EnumNodeList). Only the graph
// and its elements make them, through the factory functions below; each answers S_OK with a new
// enumerator (one reference, the caller's) in *out, or a failure with *out null.
//
// Every enumerator holds references to what it walks, so that it stays usable after the graph is
// cleared, rebuilt or purged: EnumNodeEdges holds its node, the selection enumerators their graph,
// the list enumerators each element of their array; EnumParents copies each parent's class (with a
// reference), object ID, takes-part flag and attribute mark when it is made. What they read of
// their node or graph is read at each call (a cleared node has no entries, a cleared graph no
// selection). One apartment, no locks.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "com/interface_ptr.h"
#include "com/object_base.h"
#include "interfaces/topology.h"
#include "wendle/duplicable.h"

class TopologyGraph;
class TopologyEdge;
class TopologyNode;
struct ParentList;

// The edges at `node`, once round from its first entry, forward or backward.
HRESULT NewEnumNodeEdges(TopologyNode* node, bool forward, INodeEdgeEnumerator** out) noexcept;
// The parents of the graph's selection (edges, then nodes with their edges), each once.
HRESULT NewEnumParentsOfSelection(TopologyGraph* graph, IGraphParentEnumerator** out) noexcept;
// The parents of an edge.
HRESULT NewEnumParentsOfEdge(TopologyEdge* edge, IGraphParentEnumerator** out) noexcept;
// The parents of a node, then those of its edges, each once.
HRESULT NewEnumParentsOfNode(TopologyNode* node, IGraphParentEnumerator** out) noexcept;
// The features of one side list of `edge` (null: none); with ownOnly those that are its parents.
HRESULT NewEnumParentsOfSide(TopologyEdge* edge, const ParentList* side, bool ownOnly,
                             IGraphParentEnumerator** out) noexcept;
// The graph's live edge or node selection.
HRESULT NewEnumEdgeSelection(TopologyGraph* graph, IGraphEdgeEnumerator** out) noexcept;
HRESULT NewEnumNodeSelection(TopologyGraph* graph, IGraphNodeEnumerator** out) noexcept;
// A copy of `count` edges or nodes (deleted ones included; Next skips them).
HRESULT NewEnumEdgeList(TopologyEdge* const* edges, int32_t count, IGraphEdgeEnumerator** out) noexcept;
HRESULT NewEnumNodeList(TopologyNode* const* nodes, int32_t count, IGraphNodeEnumerator** out) noexcept;

// The edges at one node. Next walks the node's entries as they are at the call: from the first
// entry once round, forward in the node's edge order or backward (first, last, ..., second),
// skipping deleted edges; an edge whose two ends lie at the node comes once for each end.
class EnumNodeEdges final : public ComObject<INodeEdgeEnumerator> {
 public:
  EnumNodeEdges(TopologyNode* node, bool forward);

  // Back to the first entry. S_OK.
  HRESULT Reset() override;
  // S_OK with the next live edge (a reference) and its end at the node (1 from, 0 to); S_FALSE with
  // null after the walk; E_POINTER for either out-pointer null.
  HRESULT Next(IGraphEdge** edge, SHORT* end) override;
  // The node's entries, deleted edges included. S_OK; E_POINTER.
  HRESULT GetCount(LONG* count) override;
  // The direction given at creation. S_OK; E_POINTER.
  HRESULT IsForward(VARIANT_BOOL* forward) override;

  const OLECHAR* ErrorSource() const noexcept override { return u"\"vorn.EnumNodeEdges\""; }

 private:
  ~EnumNodeEdges() override;

  TopologyNode* node_;  // one reference
  int32_t current_ = 0;
  bool forward_;
  bool notStarted_ = false;
};

// One parent feature as EnumParents copied it when it was made.
struct ParentSnapshot {
  InterfacePtr<IGeometryClass> featureClass;  // null when the record named none
  uintptr_t classIdentity = 0;                // the class as the graph compares it
  LONG objectId = 0;
  VARIANT_BOOL takesPart = 0;
  LONG attributeMark = 0;
};

// A sorted snapshot of parent features: by the class's display name (its alias, or its name),
// compared code unit by code unit, then by object ID.
class EnumParents final : public ComObject<IGraphParentEnumerator, IDuplicable> {
 public:
  explicit EnumParents(std::vector<ParentSnapshot> parents, int32_t next = 0)
      : ComObjectOn(nullptr), parents_(std::move(parents)), next_(next) {}

  // IGraphParentEnumerator. Reset: S_OK. Next: S_OK with the record filled (the class with a
  // reference for the caller); S_FALSE at the end with class null, object ID and takes part 0 and
  // the attribute mark untouched; E_POINTER. GetCount: S_OK; E_INVALIDARG for a null out-pointer.
  HRESULT Reset() override;
  HRESULT Next(GraphParentInfo* parent) override;
  HRESULT GetCount(LONG* count) override;

  // IDuplicable. Duplicate: a new EnumParents with the same parents and the same next index
  // (S_OK; E_POINTER; E_OUTOFMEMORY). ContentEquals: S_OK and true when `other` is an EnumParents
  // with the same features (class and object ID) in the same order, the next index aside; S_FALSE
  // and false otherwise; E_POINTER for a null out-pointer. CopyFrom and SameInstance: E_NOTIMPL.
  HRESULT Duplicate(IUnknown** copy) override;
  HRESULT CopyFrom(IUnknown* other) override;
  HRESULT ContentEquals(IUnknown* other, VARIANT_BOOL* equal) override;
  HRESULT SameInstance(IUnknown* other, VARIANT_BOOL* same) override;

  const OLECHAR* ErrorSource() const noexcept override { return u"\"vorn.EnumParents\""; }
  const OLECHAR* HelpFile() const noexcept override { return u"\"Quillon.hlp\""; }

 private:
  ~EnumParents() override = default;

  std::vector<ParentSnapshot> parents_;
  int32_t next_;
};

// The list and selection enumerators share one walk: Next hands out the next element that is not
// deleted at the call, with a reference (S_OK), or null and S_FALSE at the end (E_POINTER for a
// null out-pointer); Reset starts again (S_OK); GetCount answers S_OK or E_POINTER.
template <class Element, class Item, class Enumerator>
class GraphElementWalk : public ComObject<Enumerator> {
 public:
  HRESULT Reset() override;
  HRESULT Next(Item** item) override;
  HRESULT GetCount(LONG* count) override;

 protected:
  GraphElementWalk() : ComObject<Enumerator>(nullptr) {}
  // The number of entries and the entry at `index` (below that number) as they are now.
  virtual int32_t Length() const noexcept = 0;
  virtual Element* At(int32_t index) const noexcept = 0;
  // What GetCount answers.
  virtual LONG Count() const noexcept = 0;

  int32_t next_ = 0;
};

// A walk over a copy of an element array, each element held; GetCount is the number of elements
// not deleted when the enumerator was made.
template <class Element, class Item, class Enumerator>
class GraphElementList : public GraphElementWalk<Element, Item, Enumerator> {
 public:
  // Copies `count` elements and takes a reference to each. std::bad_alloc when memory runs out.
  GraphElementList(Element* const* elements, int32_t count);

 protected:
  ~GraphElementList() override;
  int32_t Length() const noexcept override { return int32_t(elements_.size()); }
  Element* At(int32_t index) const noexcept override { return elements_[size_t(index)]; }
  LONG Count() const noexcept override { return liveAtCreation_; }

 private:
  std::vector<Element*> elements_;  // one reference each
  LONG liveAtCreation_ = 0;
};

// A walk over the graph's selection of edges or nodes as it stands at each call, the graph held;
// GetCount is the selection's length less its deleted elements.
template <class Element, class Item, class Enumerator>
class GraphSelectionWalk : public GraphElementWalk<Element, Item, Enumerator> {
 public:
  explicit GraphSelectionWalk(TopologyGraph* graph);

 protected:
  ~GraphSelectionWalk() override;
  int32_t Length() const noexcept override;
  Element* At(int32_t index) const noexcept override;
  LONG Count() const noexcept override;

 private:
  TopologyGraph* graph_;  // one reference
};

class EnumEdgeList final : public GraphElementList<TopologyEdge, IGraphEdge, IGraphEdgeEnumerator> {
 public:
  using GraphElementList::GraphElementList;
  const OLECHAR* ErrorSource() const noexcept override { return u"\"vorn.EnumEdgeList\""; }
};

class EnumNodeList final : public GraphElementList<TopologyNode, IGraphNode, IGraphNodeEnumerator> {
 public:
  using GraphElementList::GraphElementList;
  const OLECHAR* ErrorSource() const noexcept override { return u"\"vorn.EnumNodeList\""; }
};

class EnumEdgeSelection final : public GraphSelectionWalk<TopologyEdge, IGraphEdge, IGraphEdgeEnumerator> {
 public:
  using GraphSelectionWalk::GraphSelectionWalk;
  const OLECHAR* ErrorSource() const noexcept override { return u"\"vorn.EnumEdgeSelection\""; }
};

class EnumNodeSelection final : public GraphSelectionWalk<TopologyNode, IGraphNode, IGraphNodeEnumerator> {
 public:
  using GraphSelectionWalk::GraphSelectionWalk;
  const OLECHAR* ErrorSource() const noexcept override { return u"\"vorn.EnumNodeSelection\""; }
};
