// The enumerators of a topology graph's nodes, edges and parent features (EnumNodeEdges,
// EnumParents, EnumEdgeSelection, EnumEdgeList, EnumNodeSelection, EnumNodeList). Only the graph
// and its elements make them, through the factory functions below; each answers S_OK with a new
// enumerator (one reference, the caller's) in *out, or a failure with *out null. The list and
// selection enumerators hold references to what they walk; EnumParents copies what it hands out.
// One apartment, no locks.
#pragma once

#include <cstdint>

#include "interfaces/topology.h"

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
