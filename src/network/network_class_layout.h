// NetworkClassLayout: where one network class keeps the values that the repair tool copies to the
// elements it makes for the class's features (the enabled field, the weight fields with their
// weight IDs, the length field whose weight is shared out along a complex edge) and the logical
// network's attribute interface that takes them. RepairConnectivityTool::LoadNetworkClassLayout
// fills one per class and element type; a plain value a pass keeps while the class is done. One
// thread.
#pragma once

#include <vector>

#include "com/interface_ptr.h"
#include "logicalnet/logical_network.h"

struct NetworkClassLayout {
  // Position of the class's enabled field; -1 until found.
  LONG enabledField = -1;
  // Position of the class's length field (IClassMaintenance::LengthFieldIndex); -1 when it has none.
  // The weight of this field is scaled by an element's share of a split edge.
  LONG measureField = -1;
  LONG weightCount = 0;
  // 1 junction, 2 edge.
  LONG elementType = 0;
  // The logical network's attributes, held (counted) for the layout's life.
  InterfacePtr<INetworkElementAttributes> attributes;
  // The class's weight fields and their weight IDs, in field order, one pair per weight.
  std::vector<LONG> weightFields;
  std::vector<LONG> weightIds;
};
