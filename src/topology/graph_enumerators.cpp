// The graph's enumerators: the edges at a node, sorted parent snapshots, and the walks over element
// lists and the graph's selections.
#include "topology/graph_enumerators.h"

#include <algorithm>
#include <map>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "com/base_array.h"
#include "com/method_bodies.h"
#include "interfaces/classes.h"
#include "ole/bstr.h"
#include "ole/hand_out.h"
#include "topology/parent_record.h"
#include "topology/topology_edge.h"
#include "topology/topology_graph.h"
#include "topology/topology_node.h"

namespace graph_enumerators_detail {

// Collects parent records, each once: a record taken is marked with its visit bit, and the marks
// are cleared again when the collector goes (also when collecting ran out of memory).
class ParentCollector {
 public:
  ParentCollector() = default;
  ParentCollector(const ParentCollector&) = delete;
  ParentCollector& operator=(const ParentCollector&) = delete;
  ~ParentCollector() {
    // Clears only the visit bit and leaves the record's other flags alone. Only records this
    // collector marked are in the list, because Add skips one that was already marked.
    for (ParentRecord* record : records) record->flags &= uint16_t(~ParentRecord::kVisited);
  }

  void Add(ParentRecord* record) {
    if (!record || (record->flags & ParentRecord::kVisited)) return;
    // The push comes before the mark. If it throws, the record stays unmarked; marked first, it
    // would keep a bit the destructor never clears, and later collections would skip it.
    records.push_back(record);
    record->flags |= ParentRecord::kVisited;
  }
  void AddAll(const std::vector<ParentRecord*>& list) {
    for (ParentRecord* record : list) Add(record);
  }
  // A node's own parents, then those of its edges from its last entry to its first.
  void AddNode(const TopologyNode& node) {
    AddAll(node.parents);
    // An edge that appears in two entries is walked twice, but its parents are taken once thanks
    // to the visit marks. Entries without an edge are passed over.
    for (auto entry = node.entries.rbegin(); entry != node.entries.rend(); ++entry)
      if (entry->edge) AddAll(entry->edge->parents);
  }

  std::vector<ParentRecord*> records;
};

// The display name of a class (its alias, or its name when it has none); empty when it has none.
std::u16string DisplayName(IGeometryClass* featureClass) {
  if (!featureClass) return {};
  BSTR name = nullptr;
  std::u16string text;
  // The length comes from the string itself and not from a terminator. A failed call leaves the
  // text empty, and such classes sort before the named ones.
  if (SUCCEEDED(featureClass->AliasName(&name)) && name) text.assign(name, SysStringLen(name));
  SysFreeString(name);
  return text;
}

// Copies of the records, sorted by their classes' display names (each class asked once), compared
// code unit by code unit, then by object ID. Throws std::bad_alloc.
std::vector<ParentSnapshot> SortedSnapshots(const std::vector<ParentRecord*>& records) {
  std::vector<ParentSnapshot> parents;
  parents.reserve(records.size());
  // Keyed by the class identity stored in the record, the same value the snapshot keeps as
  // classIdentity, so the comparison below finds a name for each snapshot.
  std::map<uintptr_t, std::u16string> names;
  for (const ParentRecord* record : records) {
    parents.push_back({InterfacePtr<IGeometryClass>(record->Class()), record->featureClass, record->objectId,
                       record->takesPart, record->attributeMark});
    if (!names.contains(record->featureClass)) names.emplace(record->featureClass, DisplayName(record->Class()));
  }
  // Parents named Roads 7, Roads 3 and Parcels 9 come out as Parcels 9, Roads 3, Roads 7. Two
  // classes with the same display name are interleaved by object ID, and full ties keep the order
  // in which they were collected. Code unit order puts capital Latin letters before small ones.
  std::stable_sort(parents.begin(), parents.end(), [&names](const ParentSnapshot& a, const ParentSnapshot& b) {
    const int order = names.at(a.classIdentity).compare(names.at(b.classIdentity));
    return order != 0 ? order < 0 : a.objectId < b.objectId;
  });
  return parents;
}

// A new EnumParents over copies of `records`, in *out. S_OK; E_OUTOFMEMORY (*out null).
HRESULT HandOutParents(const std::vector<ParentRecord*>& records, IGraphParentEnumerator** out) noexcept {
  *out = nullptr;
  // Memory can run out in two ways: SortedSnapshots throws, while a failed object creation shows
  // as null. Both become E_OUTOFMEMORY, since an exception leaving this noexcept function would
  // end the process.
  try {
    *out = NewComObject<EnumParents>(SortedSnapshots(records));
    return *out ? S_OK : E_OUTOFMEMORY;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

// Collects with `collect` and hands the parents out. E_POINTER; E_OUTOFMEMORY.
template <class Collect>
HRESULT CollectParents(IGraphParentEnumerator** out, Collect collect) noexcept {
  if (!out) return E_POINTER;
  *out = nullptr;
  try {
    // The collector lives until HandOutParents has copied the records, and its marks stay set
    // until then. A second collector over the same records must not be alive at the same time, as
    // it would skip everything marked here.
    ParentCollector collector;
    collect(collector);
    return HandOutParents(collector.records, out);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

bool IsDeleted(const TopologyEdge& edge) noexcept { return edge.IsDeletedEdge(); }
bool IsDeleted(const TopologyNode& node) noexcept { return node.IsDeletedNode(); }

// The second parameter is never read: its type alone picks the overload, so templates can pass a
// null pointer of their element type to reach the edge or the node selection.
const BaseArray<TopologyEdge*>& SelectionOf(const TopologyGraph& graph, const TopologyEdge*) noexcept {
  return graph.edgeSelection;
}
const BaseArray<TopologyNode*>& SelectionOf(const TopologyGraph& graph, const TopologyNode*) noexcept {
  return graph.nodeSelection;
}

// Makes an enumerator of class T from `args` and hands out its interface I. E_POINTER;
// E_OUTOFMEMORY.
template <class T, class I, class... Args>
HRESULT HandOut(I** out, Args&&... args) noexcept {
  if (!out) return E_POINTER;
  *out = NewComObject<T>(std::forward<Args>(args)...);
  return *out ? S_OK : E_OUTOFMEMORY;
}

}  // namespace graph_enumerators_detail

namespace ged = graph_enumerators_detail;

// ---- The factories ----

HRESULT NewEnumNodeEdges(TopologyNode* node, bool forward, INodeEdgeEnumerator** out) noexcept {
  if (!node) return HandOutNull(out, E_POINTER);
  // A null out pointer is answered inside HandOut, before the enumerator is made.
  return ged::HandOut<EnumNodeEdges>(out, node, forward);
}

HRESULT NewEnumParentsOfSelection(TopologyGraph* graph, IGraphParentEnumerator** out) noexcept {
  if (!graph) return HandOutNull(out, E_POINTER);
  // Deleted elements stay in the selection arrays and are skipped here. A selected node also
  // brings in the parents of its edges, whether or not those edges are selected. A record reached
  // by several paths appears once, and because the result is sorted, walking backwards matters
  // only for ties.
  return ged::CollectParents(out, [graph](ged::ParentCollector& collector) {
    const BaseArray<TopologyEdge*>& edges = graph->edgeSelection;
    for (int32_t i = edges.count - 1; i >= 0; --i)
      if (!edges[i]->IsDeletedEdge()) collector.AddAll(edges[i]->parents);
    const BaseArray<TopologyNode*>& nodes = graph->nodeSelection;
    for (int32_t i = nodes.count - 1; i >= 0; --i)
      if (!nodes[i]->IsDeletedNode()) collector.AddNode(*nodes[i]);
  });
}

HRESULT NewEnumParentsOfEdge(TopologyEdge* edge, IGraphParentEnumerator** out) noexcept {
  if (!edge) return HandOutNull(out, E_POINTER);
  return ged::CollectParents(out, [edge](ged::ParentCollector& collector) { collector.AddAll(edge->parents); });
}

HRESULT NewEnumParentsOfNode(TopologyNode* node, IGraphParentEnumerator** out) noexcept {
  if (!node) return HandOutNull(out, E_POINTER);
  return ged::CollectParents(out, [node](ged::ParentCollector& collector) { collector.AddNode(*node); });
}

HRESULT NewEnumParentsOfSide(TopologyEdge* edge, const ParentList* side, bool ownOnly,
                             IGraphParentEnumerator** out) noexcept {
  if (!edge) return HandOutNull(out, E_POINTER);
  return ged::CollectParents(out, [&](ged::ParentCollector& collector) {
    // A missing side is not an error: the caller gets an enumerator with no parents.
    if (!side) return;
    for (int32_t i = 0; i < side->count; ++i) {
      ParentRecord* record = side->Records()[i];
      // With ownOnly set, a record on the side is kept only if it is also a parent of this edge.
      if (!ownOnly || edge->HasParent(record)) collector.Add(record);
    }
  });
}

HRESULT NewEnumEdgeSelection(TopologyGraph* graph, IGraphEdgeEnumerator** out) noexcept {
  if (!graph) return HandOutNull(out, E_POINTER);
  return ged::HandOut<EnumEdgeSelection>(out, graph);
}

HRESULT NewEnumNodeSelection(TopologyGraph* graph, IGraphNodeEnumerator** out) noexcept {
  if (!graph) return HandOutNull(out, E_POINTER);
  return ged::HandOut<EnumNodeSelection>(out, graph);
}

HRESULT NewEnumEdgeList(TopologyEdge* const* edges, int32_t count, IGraphEdgeEnumerator** out) noexcept {
  // A null array is accepted when there is nothing to read. A negative count becomes 0 below,
  // because the list constructor forms its end pointer as elements plus count.
  if (!edges && count > 0) return HandOutNull(out, E_POINTER);
  return ged::HandOut<EnumEdgeList>(out, edges, std::max(count, 0));
}

HRESULT NewEnumNodeList(TopologyNode* const* nodes, int32_t count, IGraphNodeEnumerator** out) noexcept {
  if (!nodes && count > 0) return HandOutNull(out, E_POINTER);
  return ged::HandOut<EnumNodeList>(out, nodes, std::max(count, 0));
}

// ---- EnumNodeEdges ----

EnumNodeEdges::EnumNodeEdges(TopologyNode* node, bool forward) : ComObjectOn(nullptr), node_(node), forward_(forward) {
  // The reference keeps the node alive as long as the enumerator, so the methods can read its
  // entries without a null check. It is taken before Reset, which already asks the node for its
  // entry count.
  node_->AddRef();
  Reset();
}

EnumNodeEdges::~EnumNodeEdges() { node_->Release(); }

HRESULT EnumNodeEdges::Reset() {
  current_ = 0;
  // Position 0 means both the start and the end of a full circle, and this flag tells them apart.
  // For a node without entries it is false at once, so Next ends the walk until a Reset finds
  // entries.
  notStarted_ = node_->EntryCount() > 0;
  return S_OK;
}

HRESULT EnumNodeEdges::Next(IGraphEdge** edge, SHORT* end) {
  if (!edge || !end) return E_POINTER;
  *edge = nullptr;
  for (;;) {
    // The entries are read as they are now: a node that lost entries since ends the walk.
    const int32_t count = node_->EntryCount();
    // Back at 0 after the start means the circle is closed. With 3 entries the forward walk reads
    // 0, 1, 2 and the backward walk 0, 2, 1; both then stand at 0 and stop. The second test
    // catches a position left beyond a list that has shrunk.
    if ((!notStarted_ && current_ == 0) || current_ >= count) return S_FALSE;
    notStarted_ = false;
    // Copied before the position moves on, so the step below cannot change which entry is handed
    // out.
    const NodeEntry entry = node_->entries[size_t(current_)];
    if (forward_) current_ = current_ + 1 == count ? 0 : current_ + 1;
    else current_ = current_ == 0 ? count - 1 : current_ - 1;
    // The position has already advanced, so skipping cannot loop forever: if every edge is
    // deleted, the walk returns to 0 and answers S_FALSE.
    if (!entry.edge || entry.edge->IsDeletedEdge()) continue;
    *edge = entry.edge;
    // The caller receives its own reference and must release it.
    entry.edge->AddRef();
    *end = SHORT(entry.end);
    return S_OK;
  }
}

// Counts all current entries, including those Next skips for a missing or deleted edge, so it can
// exceed the number of edges handed out.
HRESULT EnumNodeEdges::GetCount(LONG* count) { return HandOutValue(LONG(node_->EntryCount()), count); }

HRESULT EnumNodeEdges::IsForward(VARIANT_BOOL* forward) { return HandOutFlag(forward_, forward); }

// ---- EnumParents ----

HRESULT EnumParents::Reset() {
  next_ = 0;
  return S_OK;
}

HRESULT EnumParents::Next(GraphParentInfo* parent) {
  if (!parent) return E_POINTER;
  // The position does not move at the end, so further calls keep answering S_FALSE until Reset.
  if (next_ >= int32_t(parents_.size())) {
    parent->featureClass = nullptr;
    parent->objectId = 0;
    parent->takesPart = 0;
    return S_FALSE;
  }
  const ParentSnapshot& snapshot = parents_[size_t(next_++)];
  // Detach passes a counted reference to the caller, who must release the class. The snapshot
  // keeps its own, so the same parent can be handed out again after Reset.
  parent->featureClass = InterfacePtr<IGeometryClass>(snapshot.featureClass).Detach();
  parent->objectId = snapshot.objectId;
  parent->takesPart = snapshot.takesPart;
  parent->attributeMark = snapshot.attributeMark;
  return S_OK;
}

HRESULT EnumParents::GetCount(LONG* count) {
  if (!count) return E_INVALIDARG;
  *count = LONG(parents_.size());
  return S_OK;
}

HRESULT EnumParents::Duplicate(IUnknown** copy) {
  if (!copy) return E_POINTER;
  // The copy starts at the current position, not at the beginning. After that the two enumerators
  // advance independently.
  IDuplicable* made = NewComObject<EnumParents>(parents_, next_);
  *copy = made;
  return made ? S_OK : E_OUTOFMEMORY;
}

HRESULT EnumParents::CopyFrom(IUnknown* other) { return ReturnNotImplemented(other); }

HRESULT EnumParents::ContentEquals(IUnknown* other, VARIANT_BOOL* equal) {
  if (!equal) return E_POINTER;
  *equal = VARIANT_FALSE;
  auto duplicable = InterfacePtr<IDuplicable>::ConstructQuery(other);
  // Only another EnumParents can be compared, since its parent list is read directly. Any other
  // object gives S_FALSE with the flag false.
  const auto* enumerator = dynamic_cast<const EnumParents*>(duplicable.Get());
  if (!enumerator) return S_FALSE;
  // Equal means the same class and object ID at each place and the same length. The positions of
  // the two walks, takesPart and attributeMark play no part.
  const bool same = std::equal(parents_.begin(), parents_.end(), enumerator->parents_.begin(),
                               enumerator->parents_.end(), [](const ParentSnapshot& a, const ParentSnapshot& b) {
                                 return a.classIdentity == b.classIdentity && a.objectId == b.objectId;
                               });
  if (!same) return S_FALSE;
  *equal = VARIANT_TRUE;
  return S_OK;
}

HRESULT EnumParents::SameInstance(IUnknown* other, VARIANT_BOOL* same) { return ReturnNotImplemented(other, same); }

// ---- The list and selection walks ----

template <class Element, class Item, class Enumerator>
HRESULT GraphElementWalk<Element, Item, Enumerator>::Reset() {
  next_ = 0;
  return S_OK;
}

template <class Element, class Item, class Enumerator>
HRESULT GraphElementWalk<Element, Item, Enumerator>::Next(Item** item) {
  if (!item) return E_POINTER;
  *item = nullptr;
  // Length is asked again on each step and deletion is tested when an element is reached, so an
  // element deleted during the walk is skipped. The caller owns a reference to what it receives.
  while (next_ < Length()) {
    Element* element = At(next_++);
    if (!element || ged::IsDeleted(*element)) continue;
    element->AddRef();
    *item = element;
    return S_OK;
  }
  return S_FALSE;
}

template <class Element, class Item, class Enumerator>
HRESULT GraphElementWalk<Element, Item, Enumerator>::GetCount(LONG* count) {
  return HandOutValue(Count(), count);
}

template <class Element, class Item, class Enumerator>
GraphElementList<Element, Item, Enumerator>::GraphElementList(Element* const* elements, int32_t count)
    : elements_(elements, elements + count) {
  // Each element is referenced without a null check, so the array must hold no null entries.
  // Deleted elements are held too and released with the others in the destructor.
  for (Element* element : elements_) {
    element->AddRef();
    // Counted from the state at creation, while Next tests again at each step, so a later deletion
    // can make the walk yield fewer elements.
    if (!ged::IsDeleted(*element)) ++liveAtCreation_;
  }
}

template <class Element, class Item, class Enumerator>
GraphElementList<Element, Item, Enumerator>::~GraphElementList() {
  for (Element* element : elements_) element->Release();
}

template <class Element, class Item, class Enumerator>
GraphSelectionWalk<Element, Item, Enumerator>::GraphSelectionWalk(TopologyGraph* graph) : graph_(graph) {
  // The walk holds the graph, not the selected elements, and reads the selection as it stands at
  // each call. The destructor must release through the same interface.
  static_cast<IGraphCache*>(graph_)->AddRef();
}

template <class Element, class Item, class Enumerator>
GraphSelectionWalk<Element, Item, Enumerator>::~GraphSelectionWalk() {
  static_cast<IGraphCache*>(graph_)->Release();
}

template <class Element, class Item, class Enumerator>
int32_t GraphSelectionWalk<Element, Item, Enumerator>::Length() const noexcept {
  return ged::SelectionOf(*graph_, static_cast<const Element*>(nullptr)).count;
}

template <class Element, class Item, class Enumerator>
Element* GraphSelectionWalk<Element, Item, Enumerator>::At(int32_t index) const noexcept {
  return ged::SelectionOf(*graph_, static_cast<const Element*>(nullptr))[index];
}

template <class Element, class Item, class Enumerator>
LONG GraphSelectionWalk<Element, Item, Enumerator>::Count() const noexcept {
  const auto& selection = ged::SelectionOf(*graph_, static_cast<const Element*>(nullptr));
  // Counted afresh on each call, so deletions and selection changes show at once. Unlike Next, it
  // expects no null entries in the selection.
  return LONG(std::count_if(selection.begin(), selection.end(),
                            [](const Element* element) { return !ged::IsDeleted(*element); }));
}

// The template members are defined in this source file, so other sources can link only to the
// instantiations listed here. A further element type needs its own lines, plus overloads of
// IsDeleted and SelectionOf.
template class GraphElementWalk<TopologyEdge, IGraphEdge, IGraphEdgeEnumerator>;
template class GraphElementWalk<TopologyNode, IGraphNode, IGraphNodeEnumerator>;
template class GraphElementList<TopologyEdge, IGraphEdge, IGraphEdgeEnumerator>;
template class GraphElementList<TopologyNode, IGraphNode, IGraphNodeEnumerator>;
template class GraphSelectionWalk<TopologyEdge, IGraphEdge, IGraphEdgeEnumerator>;
template class GraphSelectionWalk<TopologyNode, IGraphNode, IGraphNodeEnumerator>;
