// RepairConnectivityTool: the edge feature pass, the third pass of a control run.
#include "network/repair_connectivity_tool.h"

HRESULT RepairConnectivityTool::ControlEdgeFeatures() { return E_NOTIMPL; }

HRESULT RepairConnectivityTool::RecordEdgeVertices(IFeatureRow*, LONG, LONG, LONG, bool) { return E_NOTIMPL; }
