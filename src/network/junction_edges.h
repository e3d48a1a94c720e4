// JunctionEdgesOf: the edge elements at one junction element, in the order the logical network
// lists them, read through either of its interfaces that answer the two queries
// (ILogicalNetworkEdit, ILogicalNetworkTopology). Used by the geometric network and by the junction
// features. A negative count is an answer that cannot be: 0x80040507 "Inconsistency with the network
// elements.", reported with the caller's interface ID. Header-only; no state.
#pragma once

#include <vector>

#include "com/error_manager.h"
#include "logicalnet/logical_network_elements.h"

template <class Topology>
HRESULT JunctionEdgesOf(Topology* topology, LONG junction, REFIID reportedWith, std::vector<LONG>* edges) {
  LONG count = 0;
  HRESULT hr = topology->JunctionEdgeCount(junction, &count);
  if (FAILED(hr)) return hr;
  if (count < 0) return ReportError(kInconsistentElements, &reportedWith, nullptr);
  edges->assign(count, 0);
  if (count == 0) return S_OK;
  std::vector<SHORT> ends(count);
  return topology->JunctionEdges(junction, count, edges->data(), ends.data());
}
