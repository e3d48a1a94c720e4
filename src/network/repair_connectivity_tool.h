// RepairConnectivityTool: the working object of one check or repair of a geometric network's
// connectivity. A plain class (not a COM object): the network's repair entry points make one on
// their stack for one run and destroy it when the run ends. It holds the network under repair (a
// counted reference) and what every pass shares: the text log with its error and warning lines and
// their counters, the progress and cancel protocol towards an optional IRepairProgressSink, the
// tolerances and extent read from the network, and the edit context a repair changes the network
// in. The checks that compare one network class with the logical network are operations of it too.
// Not copyable; one thread.
//
// Log lines are UTF-8 with "\r\n" line ends: "Error(<context>): <text>", "Warning(<context>): <text>"
// and "<text> at <mm/dd hhAM:MM:SS>". The counters count whether or not a log is open; a write
// failure drops the text and never fails the run.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "com/interface_ptr.h"
#include "interfaces/network.h"
#include "ole/types.h"
#include "wendle/string.h"
#include "wendle/wks.h"

class ElementIdMap;
struct ElementIdEntry;
struct ILogicalNetwork;
struct ILogicalNetworkTopology;

// The local time of a repair log line, "%m/%d %I%p:%M:%S" built by hand: 14:15:30 on 1 March is
// "03/01 02PM:15:30"; hour 0 is 12AM and hour 12 is 12PM.
String RepairLogTime(const SYSTEMTIME& time);

class RepairConnectivityTool {
 public:
  RepairConnectivityTool();
  // Aborts an edit context the tool left open, then releases the network, closes the log,
  // releases the sink and the workspace.
  virtual ~RepairConnectivityTool();
  RepairConnectivityTool(const RepairConnectivityTool&) = delete;
  RepairConnectivityTool& operator=(const RepairConnectivityTool&) = delete;

  // --- The network (repair_connectivity_tool_editing.cpp) ---

  // Takes `network` (E_POINTER for null) and reads from it the workspace of its feature dataset,
  // pointTolerance (2 / the XY units of the dataset's spatial reference), defaultTolerance (the
  // geometry settings' default tolerance; 0 reads as pointTolerance x 10000) and the network's
  // extent (empty when it is empty). The first failing call's HRESULT; the fields already read keep
  // their new values.
  HRESULT AttachRepairNetwork(IGeometricNetworkAccess* network);

  // Opens the edit context of a repair. With `useEditSession` (not 0): on a multi-user workspace
  // whose network is not registered as versioned, the road without a session (below); otherwise
  // the workspace's edit session, started when it is not being edited (the tool then ends it), and
  // an edit operation unless one is open. Without it: the network's schema lock becomes exclusive
  // and the logical network is readied for direct changes (neither is undone at the end).
  // `storeRebuilt` (not 0): features whose elements are rebuilt are stored through their class.
  // S_OK; 0x80004005 when the workspace has no IWorkspaceEditing; else the failing call's HRESULT
  // (a session the tool started is stopped without saving when its operation cannot open).
  HRESULT StartRepairEditOperation(VARIANT_BOOL useEditSession, VARIANT_BOOL storeRebuilt);
  // Stops (`abort` false) or aborts the operation the tool opened, then ends a session the tool
  // started: saved once when not aborting (when saving fails, stopped without saving and the save's
  // failure answered), stopped without saving when aborting. An operation or session the tool did
  // not open is left alone. S_OK; 0x80004005 without IWorkspaceEditing; the failing call's HRESULT
  // (a failed stop of the operation leaves it marked open).
  HRESULT StopRepairEditOperation(bool abort);

  // --- The log (repair_connectivity_tool.cpp) ---

  // Closes an open log; with a path, creates the file anew (truncating it; a symbolic link as the
  // last part of the path is refused). S_OK; 0x80004005 when it cannot be made (no log then).
  HRESULT OpenRepairLog(const OLECHAR* path);
  // Writes `text` unchanged (nothing while no log is open).
  void WriteRepairLogText(const String& text);
  // "Error(<context>): <text>\r\n", counted in errorCount.
  void LogRepairError(const String& text);
  // "Warning(<context>): <text>\r\n", counted in warningCount.
  void LogRepairWarning(const String& text);
  // "<text> at <local time>\r\n"; nothing counted.
  void LogRepairTimestamp(const String& text);

  // --- The sink (repair_connectivity_tool.cpp) ---

  // Keeps `sink`'s IRepairProgressSink; an object without one leaves the tool without a sink (S_OK).
  // E_POINTER for null.
  HRESULT SetRepairProgressSink(IUnknown* sink);
  // The sink's SetStatus with `text`, when a sink is held. S_OK.
  HRESULT SetRepairStatus(const String& text);
  // The module string `id` formatted with (value, context) to the sink's AddMessage, when a sink is
  // held; nothing goes to the log. S_OK.
  HRESULT ReportRepairMessage(UINT id, LONG value);
  // The sink's AddFeature with the two IDs, when a sink is held. S_OK.
  HRESULT ReportRepairFeature(LONG classId, LONG objectId);
  // Chooses the step size for `total` units (1 up to 9, 10 up to 9 999, 100 up to 99 999, 500 up to
  // 999 999, else 1000) and announces total / size steps to the sink (SetStepCount, SetStepSize 1).
  HRESULT BeginRepairProgress(uint32_t total);
  // Advances by `units`; when the count lands exactly on a multiple of the step size, steps the sink
  // and asks it whether to cancel. 1 when the sink answered VARIANT_TRUE, else 0.
  int StepRepairProgress(uint32_t units);

  // Copies the counters. S_OK; E_POINTER when an out pointer is null.
  HRESULT GetRepairCounts(LONG* errors, LONG* warnings, BYTE* staleElementsFound) const;

  // --- The consistency checks of one network class (repair_connectivity_tool_checks.cpp) ---
  // Each finding is one error line in the log ("Error(<context>): <text>"). When repairing they
  // also prepare the repair: EIDs to delete go to `deletions`, object IDs of features to recreate
  // to `recreations`, repaired keys leave `map`, and descriptions that name an element of another
  // feature are removed. E_OUTOFMEMORY when a list cannot grow.

  // Reports each unvisited entry of `map` ("Deleted Feature referenced in DESC table OID=%d") and
  // sets the stale flag; when repairing, lists its EIDs in entry order and erases it. S_OK.
  HRESULT ReportDeletedDescFeatures(std::vector<LONG>& deletions, ElementIdMap& map);
  // Walks the elements of `type` and reports each one owned by class `classId` whose (sub ID, EID)
  // `map` does not hold for its owner ("Deleted Feature referenced in BLOB tables OID=%d"), setting
  // the stale flag and, when repairing, listing it; an EID listed already before the walk is passed
  // over silently when repairing. S_OK, or the enumeration's failure.
  HRESULT ReportDeletedBlobFeatures(ILogicalNetwork* logical, LONG classId, LONG type, std::vector<LONG>& deletions,
                                    const ElementIdMap& map);
  // Checks the one edge element of feature `objectId` of class `classId`, whose map entry is
  // `entry`: present, owned by the feature, and with valid ends. 0 consistent; 1 a finding (logged,
  // the feature handed to the sink; when repairing, its EID listed unless the element is another
  // feature's, the key erased and the object ID listed for recreation); or the failure of a
  // description removal.
  HRESULT CheckSimpleEdgeElement(ILogicalNetwork* elements, ILogicalNetworkTopology* ends, LONG classId, LONG objectId,
                                 const ElementIdEntry& entry, ElementIdMap& map, std::vector<LONG>& deletions,
                                 std::vector<LONG>& recreations);
  // The same for a complex edge whose entry holds several pairs, pair by pair, then its chain: with
  // any finding, when repairing, every one of its elements is listed for deletion (or, when another
  // feature's, its description removed) and the edge for recreation; without repairing the walk
  // stops at the first finding.
  HRESULT CheckComplexEdgeElements(ILogicalNetwork* elements, ILogicalNetworkTopology* ends, LONG classId,
                                   LONG objectId, const ElementIdEntry& entry, ElementIdMap& map,
                                   std::vector<LONG>& deletions, std::vector<LONG>& recreations);
  // S_OK when edge `eid` has two non-zero ends and its from-junction exists (only the from-junction
  // is tested); else E_FAIL.
  static HRESULT HasValidEdgeEnds(LONG eid, ILogicalNetworkTopology* ends, ILogicalNetwork* elements);
  // S_OK when each edge of `entry` has valid ends and together they form one open chain (n + 1
  // junctions, each used at most once as a from-end and once as a to-end) or one closed ring (n
  // junctions); else E_FAIL.
  static HRESULT IsValidSubElementChain(const ElementIdEntry& entry, ILogicalNetworkTopology* ends,
                                        ILogicalNetwork* elements);
  // Remove the description rows of `type` of a feature (of one of its sub-elements); the elements
  // stay. S_OK; the failure of the network's LogicalNetwork or of the removal; E_NOINTERFACE when
  // the logical network keeps no descriptions apart.
  HRESULT RemoveFeatureDescriptions(LONG classId, LONG type, LONG objectId);
  HRESULT RemoveSubElementDescription(LONG classId, LONG type, LONG objectId, LONG subId);

  // --- State the runs set and read ---

  const String& Context() const { return context_; }
  void SetContext(const String& context) { context_ = context; }
  bool RepairEnabled() const { return repairEnabled_; }
  void SetRepairEnabled(bool enabled) { repairEnabled_ = enabled; }
  double PointTolerance() const { return pointTolerance_; }
  double DefaultTolerance() const { return defaultTolerance_; }
  const WKSEnvelope& NetworkExtent() const { return networkExtent_; }
  BYTE StaleElementsFound() const { return staleElementsFound_; }
  bool EditOperationOpen() const { return editOperationOpen_; }
  bool EditSessionOpened() const { return editSessionOpened_; }
  bool StoreRebuiltFeatures() const { return storeRebuiltFeatures_; }
  uint32_t ProgressStepSize() const { return progressStepSize_; }
  uint32_t ProgressSteps() const { return progressSteps_; }
  IGeometricNetworkAccess* Network() const { return network_.Get(); }

 private:
  HRESULT StartEditSession();
  HRESULT PrepareDirectChanges();
  HRESULT UsesSessionlessRoad(bool* sessionless);
  // Logs `text` as an error and hands the feature to the sink.
  void ReportFeatureFinding(const String& text, LONG classId, LONG objectId);

  double pointTolerance_ = 0;
  double defaultTolerance_ = 0;
  WKSEnvelope networkExtent_;
  String context_;
  FILE* logFile_ = nullptr;
  InterfacePtr<IGeometricNetworkAccess> network_;
  InterfacePtr<IUnknown> workspace_;
  bool editOperationOpen_ = false;
  bool editSessionOpened_ = false;
  bool storeRebuiltFeatures_ = false;
  bool repairEnabled_ = false;
  LONG errorCount_ = 0;
  LONG warningCount_ = 0;
  BYTE staleElementsFound_ = 0;
  uint32_t progressSteps_ = 0;
  uint32_t progressCount_ = 0;
  uint32_t progressStepSize_ = 1;
  InterfacePtr<IRepairProgressSink> progressSink_;
};
