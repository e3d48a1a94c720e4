// RepairConnectivityTool: the control run over a whole network and its element passes. The run
// opens the edit context and the cell index, then runs the junction feature, junction element, edge
// feature and edge element passes in that order and closes what it opened. The element passes walk
// the logical network's element tables for elements that no feature owns or whose ends are broken.
//
// The control run (RepairConnectivityControl) repairs only when the repair flag's low 16 bits are
// VARIANT_TRUE; then it opens the edit context (one error line with the "Opening <network>" context
// when it cannot) and sets up the cell index over the network's extent, a side without length (one
// point, one straight row of features) grown by pointTolerance both ways, since the grid needs
// width and height; an empty extent leaves the index unbuilt. A failure after the edit context
// opened and before the passes aborts it at once rather than leaving it to the tool's destructor.
// Each pass runs only after the one before answered S_OK; a cancel writes "Control Interrupted !",
// a failure "Control Failed !", and both abort the edit operation. The element passes
// (ControlJunctionElements, ControlEdgeElements) walk every existing element, whatever list was
// set for EnumerateElements before (the error detector sets one): a junction without owner
// or whose edges cannot be counted, an edge without owner, with an end 0 or unreadable ends, or
// whose from-junction does not exist is an error line that sets the stale flag (an edge whose from
// end is 0 is reported twice, and listed twice: the logical network deletes a repeated EID once).
// An edge whose ends cannot be read names no from-junction, so none is asked about. Repairing, the
// listed elements are deleted in one call.
#include <cstdint>
#include <new>
#include <vector>

#include "com/module.h"
#include "interfaces/workspace.h"
#include "logicalnet/logical_network.h"
#include "network/repair_connectivity_tool.h"
#include "network/repair_pass_helpers.h"
#include "wendle/bstring.h"

namespace repair_control_run {

constexpr LONG kJunction = 1;
constexpr LONG kEdge = 2;

// The resource texts of the run.
constexpr UINT kOpeningStatus = 385;
constexpr UINT kClosingStatus = 386;
constexpr UINT kEdgeElementsStatus = 390;
constexpr UINT kJunctionElementsStatus = 391;

// The cell index's grid depth and the room of its pools during a run.
constexpr int32_t kIndexLevels = 4;
constexpr int32_t kIndexCapacity = 10240;

String ResourceText(UINT id) { return String(id, GetResourceModule()); }

// The texts one element pass writes.
struct ElementPassTexts {
  const char16_t* controllingStatus;
  const char16_t* context;
  const char16_t* processing;
  UINT processingStatus;
  const char16_t* inconsistent;  // with the EID
  const char16_t* deleting;      // with the number of listed EIDs
};

constexpr ElementPassTexts kJunctionTexts{u"Controlling Junction Elements...",
                                          u"Junction Elements",
                                          u"Processing Junction Elements\r\n",
                                          kJunctionElementsStatus,
                                          u"Inconsistent Junction Element EID=%d",
                                          u"Deleting inconsistent Junction Elements (%d)\r\n"};
constexpr ElementPassTexts kEdgeTexts{u"Controlling Edge Elements...",
                                      u"Edge Elements",
                                      u"Processing Edge Elements\r\n",
                                      kEdgeElementsStatus,
                                      u"Inconsistent Edge Element EID=%d",
                                      u"Deleting inconsistent Edge Elements (%d)\r\n"};

// Whether element `eid` of `type` has an owner.
bool HasOwner(ILogicalNetwork* elements, LONG eid, LONG type) {
  return repair_pass::OwnerOf(elements, eid, type).classId != 0;
}

// How often junction `eid` is inconsistent: once when it has no owner or its edges cannot be counted.
int JunctionFindings(ILogicalNetwork* elements, ILogicalNetworkTopology* topology, LONG eid) {
  LONG edges = -1;
  const bool sound = HasOwner(elements, eid, kJunction) && SUCCEEDED(topology->JunctionEdgeCount(eid, &edges)) &&
                     edges >= 0;
  return sound ? 0 : 1;
}

// How often edge `eid` is inconsistent: once without an owner (nothing more is asked); else once
// when its ends cannot be read or one is 0, and once more when its from-junction does not exist. An
// edge whose ends cannot be read names no from-junction, so none is asked about.
int EdgeFindings(ILogicalNetwork* elements, ILogicalNetworkTopology* topology, LONG eid) {
  if (!HasOwner(elements, eid, kEdge)) return 1;
  LONG from = 0, to = 0;
  if (FAILED(topology->EdgeEnds(eid, &from, &to))) return 1;
  const bool fromExists = repair_pass::ElementExists(elements, from, kJunction);
  return (from == 0 || to == 0 ? 1 : 0) + (fromExists ? 0 : 1);
}

// A side of an extent from `min` to `max` without length grows by `by` both ways.
void WidenFlatSide(double& min, double& max, double by) {
  if (min < max) return;
  min -= by;
  max += by;
}

// The network's name (its IDataset's).
HRESULT NetworkName(IGeometricNetworkAccess* network, String* name) {
  auto dataset = InterfacePtr<IDataset>::ConstructQuery(network);
  if (!dataset) return E_NOINTERFACE;
  BString text;
  const HRESULT hr = dataset->Name(&text);
  if (SUCCEEDED(hr)) *name = String(static_cast<BSTR>(text));
  return hr;
}

}  // namespace repair_control_run

HRESULT RepairConnectivityTool::RepairConnectivityControl(IGeometricNetworkAccess* network, LONG repairFlag) try {
  using namespace repair_control_run;
  SetRepairStatus(ResourceText(kOpeningStatus));
  warningCount_ = errorCount_ = 0;
  repairEnabled_ = cellIndexEnabled_ = SHORT(repairFlag & 0xFFFF) == VARIANT_TRUE;
  staleElementsFound_ = 0;
  String name;
  HRESULT hr = AttachRepairNetwork(network);
  if (FAILED(hr) || FAILED(hr = NetworkName(network, &name))) return hr;
  context_.Format(u"Opening %s", name);
  if (repairEnabled_ && FAILED(hr = StartRepairEditOperation(VARIANT_TRUE, VARIANT_FALSE))) {
    LogRepairError(u"Cannot open an Edit Operation. Operation Aborted !");
    return hr;
  }
  uint32_t total = 0;
  if (FAILED(hr = PrepareRunCellIndex()) || FAILED(hr = repair_pass::ElementTotal(network, &total))) {
    // The run never started: the edit context it opened goes without a change made in it.
    if (repairEnabled_) StopRepairEditOperation(true);
    return hr;
  }
  BeginRepairProgress(total);
  LogRepairTimestamp(u"Control Starting");

  hr = ControlJunctionFeatures();
  if (hr == S_OK) hr = ControlJunctionElements();
  if (hr == S_OK) hr = ControlEdgeFeatures();
  if (hr == S_OK) hr = ControlEdgeElements();
  if (hr == S_FALSE) WriteRepairLogText(u"Control Interrupted !\r\n");
  if (FAILED(hr)) WriteRepairLogText(u"Control Failed !\r\n");

  context_.Format(u"Closing %s", name);
  SetRepairStatus(ResourceText(kClosingStatus));
  LogRepairTimestamp(u"Control Stopping");
  if (cellIndexEnabled_) cellIndex_.Reset(0);
  OpenRepairLog(nullptr);
  if (repairEnabled_) {
    const HRESULT stopped = StopRepairEditOperation(hr != S_OK);
    if (FAILED(stopped)) return stopped;
  }
  return hr;
} catch (const std::bad_alloc&) {
  return E_OUTOFMEMORY;
}

HRESULT RepairConnectivityTool::PrepareRunCellIndex() {
  using namespace repair_control_run;
  if (!cellIndexEnabled_) return S_OK;
  cellIndex_.SetTolerance(pointTolerance_);
  HRESULT hr = cellIndex_.Reset(kIndexCapacity);
  if (FAILED(hr) || networkExtent_.IsEmpty()) return hr;
  // The grid needs width and height: an extent of one point or of one straight row of features has
  // a side of none.
  WKSEnvelope extent = networkExtent_;
  WidenFlatSide(extent.XMin, extent.XMax, pointTolerance_);
  WidenFlatSide(extent.YMin, extent.YMax, pointTolerance_);
  return cellIndex_.Build(extent.XMin, extent.YMin, extent.XMax, extent.YMax, kIndexLevels);
}

HRESULT RepairConnectivityTool::ControlJunctionElements() { return ControlElements(repair_control_run::kJunction); }

HRESULT RepairConnectivityTool::ControlEdgeElements() { return ControlElements(repair_control_run::kEdge); }

HRESULT RepairConnectivityTool::ControlElements(LONG type) try {
  using namespace repair_control_run;
  if (!network_) return E_UNEXPECTED;
  InterfacePtr<IUnknown> logical;
  HRESULT hr = network_->GetLogicalNetwork(logical.Reset());
  if (FAILED(hr)) return hr;
  auto elements = InterfacePtr<ILogicalNetwork>::ConstructQuery(logical);
  auto topology = InterfacePtr<ILogicalNetworkTopology>::ConstructQuery(logical);
  auto removal = InterfacePtr<ILogicalNetworkEdit>::ConstructQuery(logical);
  if (!elements || !topology || !removal) return E_NOINTERFACE;
  std::vector<LONG> walk;
  if (FAILED(hr = repair_pass::ExistingElements(elements.Get(), type, walk))) return hr;

  const ElementPassTexts& texts = type == kJunction ? kJunctionTexts : kEdgeTexts;
  SetRepairStatus(texts.controllingStatus);
  context_ = texts.context;
  WriteRepairLogText(texts.processing);
  SetRepairStatus(ResourceText(texts.processingStatus));
  std::vector<LONG> listed;
  listed.reserve(32);
  for (const LONG eid : walk) {
    const int findings = type == kJunction ? JunctionFindings(elements.Get(), topology.Get(), eid)
                                           : EdgeFindings(elements.Get(), topology.Get(), eid);
    for (int k = 0; k < findings; ++k) {
      String text;
      text.Format(texts.inconsistent, eid);
      LogRepairError(text);
      staleElementsFound_ = 1;
      if (repairEnabled_) listed.push_back(eid);
    }
  }
  if (listed.empty()) return S_OK;
  String text;
  text.Format(texts.deleting, LONG(listed.size()));
  WriteRepairLogText(text);
  // An edge listed twice is deleted once: the logical network takes a repeated EID.
  hr = removal->DeleteElements(type, LONG(listed.size()), listed.data());
  return FAILED(hr) ? hr : S_OK;
} catch (const std::bad_alloc&) {
  return E_OUTOFMEMORY;
}
