// RepairConnectivityTool: the control run over a whole network and its element passes.
#include "network/repair_connectivity_tool.h"

HRESULT RepairConnectivityTool::RepairConnectivityControl(IGeometricNetworkAccess*, LONG) { return E_NOTIMPL; }

HRESULT RepairConnectivityTool::ControlJunctionElements() { return E_NOTIMPL; }

HRESULT RepairConnectivityTool::ControlEdgeElements() { return E_NOTIMPL; }
