// RepairConnectivityTool: the edge feature pass, the third pass of a control run.
#include "network/repair_connectivity_tool.h"

// TODO: the edge feature pass is built apart; until it lands the pass only names itself, so that a
// control run goes on to the edge element pass.
HRESULT RepairConnectivityTool::ControlEdgeFeatures() {
  WriteRepairLogText(u"Controlling Edge Features\r\n");
  return S_OK;
}

HRESULT RepairConnectivityTool::RecordEdgeVertices(IFeatureRow*, LONG, LONG, LONG, bool) { return E_NOTIMPL; }
