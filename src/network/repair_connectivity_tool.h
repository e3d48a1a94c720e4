// RepairConnectivityTool: the working object of one check or repair of a geometric network's
// connectivity. A plain class (not a COM object): the network's repair entry points make one on
// their stack for one run and destroy it when the run ends. It holds the network under repair (a
// counted reference) and what every pass shares: the text log with its error and warning lines and
// their counters, the progress and cancel protocol towards an optional IRepairProgressSink, the
// tolerances and extent read from the network, the run's cell index of junction and vertex
// positions (RepairCellIndex, owned), and the edit context a repair changes the network in. The
// checks that compare one network class with the logical network, and the steps that connect new
// elements, are operations of it too.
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
#include "network/network_class_layout.h"
#include "network/repair_cell_index.h"
#include "ole/types.h"
#include "wendle/string.h"
#include "wendle/wks.h"

class ElementIdMap;
struct ElementIdEntry;
struct IFeatureRow;
struct IFeatureRowCursor;
struct IIdSetsByClass;
struct IImportedShape;
struct IObjectIdSet;
struct IGeometryClass;
struct IImportedGeometry;
struct ILogicalNetwork;
struct ILogicalNetworkEdit;
struct ILogicalNetworkTopology;
struct IPointCoords;

// The local time of a repair log line, "%m/%d %I%p:%M:%S" built by hand: 14:15:30 on 1 March is
// "03/01 02PM:15:30"; hour 0 is 12AM and hour 12 is 12PM.
String RepairLogTime(const SYSTEMTIME& time);

// One feature of a set as the set run clusters it: its extent first (all a clusterer reads), then
// its object ID and class ID. An empty extent for a feature without shape.
struct FeatureExtentRecord {
  WKSEnvelope extent;
  LONG objectId;
  LONG classId;
};

// One cluster of the set run: the union of its features' extents and the features (records the run
// owns).
struct FeatureExtentCluster {
  WKSEnvelope extent;
  std::vector<const FeatureExtentRecord*> items;
};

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
  // Appends to `listed` the elements of `type` that `entry` gives feature (classId, objectId), for
  // deletion, except one another feature owns and its own descriptions give it: deleting that would
  // take the other feature's element away, so only this feature's descriptions of its sub ID go.
  // An element already gone whose descriptions went with them is not listed either: nothing names
  // it any more. S_OK or the removal's failure. Throws std::bad_alloc.
  HRESULT ListOwnElements(ILogicalNetwork* elements, LONG classId, LONG objectId, LONG type,
                          const ElementIdEntry& entry, std::vector<LONG>& listed);

  // --- Edge connection, orphan junctions, element attributes (repair_connectivity_tool_connection.cpp) ---
  // The junctions an edge meets come from the cell index (CellIndex): the junction passes insert
  // {x, y, EID, object ID, class ID} records into it. Warnings go to the log and messages to the sink.
  // Every failure of a call is answered at once; elements already added stay.

  // Connects edge feature `objectId` of class `classId`: at its from and then its to point the first
  // junction the index holds within pointTolerance (more than one: a warning and message 384), or a
  // new orphan junction (InsertOrphanJunction; `*orphanInserted` set). With `split` (complex edges)
  // the edge gets one element per stretch between junctions at its vertices
  // (ConnectEdgeAtVertexJunctions); else one element with `subId` between the ends. The new elements
  // take the feature's attributes (ApplyElementAttributes). S_OK; S_FALSE when the shape is not
  // usable (IsUsableEdgeShape: nothing done); else the failing call's HRESULT.
  HRESULT ConnectEdgeFeature(LONG classId, LONG objectId, IFeatureRow* feature, const NetworkClassLayout& layout,
                             bool split, LONG subId, bool* orphanInserted);
  // The elements of a complex edge from `fromEid` to `toEid`, cut at the junctions found at its
  // interior vertices (FindVertexJunctions): sub IDs from 0 in order along the line, each taking the
  // attributes with its share of the line's length. One element when the line has two vertices or
  // no interior junction. S_OK or the failing call's HRESULT.
  HRESULT ConnectEdgeAtVertexJunctions(ILogicalNetworkEdit* edit, IFeatureRow* feature,
                                       const NetworkClassLayout& layout, LONG fromEid, LONG toEid, LONG classId,
                                       LONG objectId);
  // Writes into junctions[i] the EID of the first junction indexed within pointTolerance of each
  // interior vertex points[i] (1 <= i <= n - 2) of `shape`, else the element a complex junction
  // answers for the vertex (FindComplexJunctionElement). A vertex within pointTolerance of the first
  // vertex or of a later one is avoided (left 0; a warning and message 380 when a junction lies
  // there); more than one indexed junction gives a warning and message 384. Other entries are left as
  // they are. S_OK; E_NOINTERFACE for a shape without vertices; the searches' failures.
  HRESULT FindVertexJunctions(LONG objectId, IImportedGeometry* shape, const std::vector<WKSPoint>& points,
                              std::vector<LONG>& junctions);
  // Inserts an orphan junction feature at (a copy of) `point` through the network, writes its EID to
  // `*eid` (0 on failure), warns and reports message 383 for edge `edgeObjectId` and indexes the
  // junction (a saturated bucket counts as success). S_OK or the failing call's HRESULT.
  HRESULT InsertOrphanJunction(IPointCoords* point, LONG* eid, LONG edgeObjectId);
  // Adds the junction element (classId, objectId, subId) of `feature` into `*eid`. S_OK; S_FALSE
  // when the shape is not valid (IsValidGeometry: nothing added, *eid 0); else the failing call's
  // HRESULT.
  HRESULT AddFeatureJunctionElement(LONG classId, LONG objectId, IFeatureRow* feature, LONG* eid, LONG subId);
  // Whether `shape` is a curve of length pointTolerance or more (not empty, readable).
  bool IsUsableEdgeShape(IImportedGeometry* shape) const;
  // Whether `shape` exists and answers that it is not empty.
  static bool IsValidGeometry(IImportedGeometry* shape);
  // Fills `layout` for `featureClass` and `elementType`: the enabled field the logical network names
  // for the class, each field with a weight, the class's length field, the logical network's
  // attributes. S_OK; E_FAIL when the enabled field is not found; E_NOINTERFACE when the logical
  // network or the class lacks an interface read; else the failing call's HRESULT.
  HRESULT LoadNetworkClassLayout(IGeometryClass* featureClass, LONG elementType, NetworkClassLayout& layout);
  // Copies `feature`'s enabled state (enabled only for NULL or a value equal to 1) and its weights
  // (NULL as 0) to element `eid`. A non-zero `fraction` scales the weight of the length field
  // (layout.measureField): the element's share of the line. S_OK or the failing call's HRESULT.
  HRESULT ApplyElementAttributes(IFeatureRow* feature, LONG eid, const NetworkClassLayout& layout, double fraction);
  // ApplyElementAttributes for every EID `map` holds for each feature of `featureClass` listed in
  // `objectIds` (fetched at once, in the class's order), each stored through its class
  // (IClassSetOperations::NotifiedStoreRow) when StoreRebuiltFeatures. S_OK or the failing call's
  // HRESULT.
  HRESULT RefreshElementAttributes(IGeometryClass* featureClass, const NetworkClassLayout& layout,
                                   const ElementIdMap& map, const std::vector<LONG>& objectIds);

  // --- The junction feature pass (repair_connectivity_tool_junction_pass.cpp) ---

  // Walks every simple junction class of the network (a complex junction class is warned about and
  // passed over) and compares each feature with the logical network's description of it: no EID,
  // several EIDs, an EID without element, an element of another feature or without connectivity is
  // one error line and one feature handed to the sink. Then the class's deleted features (the
  // description and element walks). Repairing, each such feature gets a new junction element (its
  // old ones listed or its descriptions removed), the new elements take their attributes, and the
  // listed elements that still exist are deleted in one call at the end. With CellIndexEnabled the
  // sound and new junctions are indexed. S_OK; S_FALSE when the sink cancelled (nothing listed is
  // deleted); else the first failing call's HRESULT (a failed row or feature search included).
  HRESULT ControlJunctionFeatures();
  // Repairs junction feature `objectId`: `mode` 0 it has no element, 1 its own elements (those of
  // `entry`, as ListOwnElements finds them) are listed in `classInvalidEids`, 2 its descriptions name
  // another feature's element and are removed; then a new element with sub ID 0, entered in `map`
  // (visited) and, with CellIndexEnabled, indexed. A feature without valid geometry gets none
  // (message 381 and a warning). The object ID joins `reconnectOids` either way. S_OK or the failing
  // call's HRESULT.
  HRESULT RepairJunctionFeature(ILogicalNetwork* elements, LONG classId, LONG objectId, IFeatureRow* feature,
                                const ElementIdEntry* entry, int mode, ElementIdMap& map, std::vector<LONG>& reconnectOids,
                                std::vector<LONG>& classInvalidEids);
  // Indexes the point of junction `eid` of feature `objectId` (a saturated bucket drops it); a
  // feature without valid geometry gives message 381 and a warning instead. S_OK or the failing
  // call's HRESULT.
  HRESULT RecordJunctionPosition(IFeatureRow* feature, LONG classId, LONG objectId, LONG eid);

  // --- The edge feature pass (repair_connectivity_tool_edge_pass.cpp) ---

  // Walks the simple edge classes, then the complex edge classes, comparing each edge feature with
  // the logical network's description of it; repairing, recreates the edge elements of what it
  // found against the indexed junctions and deletes the elements no feature keeps. S_OK; S_FALSE
  // when the sink cancelled; else the first failing call's HRESULT.
  HRESULT ControlEdgeFeatures();
  // Indexes the vertices of edge `eid` of feature `objectId` (only the interior ones with
  // `interiorOnly`). S_OK or the failing call's HRESULT.
  HRESULT RecordEdgeVertices(IFeatureRow* feature, LONG classId, LONG objectId, LONG eid, bool interiorOnly);

  // --- The control run and the element passes (repair_connectivity_tool_control.cpp) ---

  // Checks (and with `repairFlag`'s low 16 bits VARIANT_TRUE, repairs) the whole of `network`: the
  // junction feature, junction element, edge feature and edge element passes in order, each only
  // after the one before answered S_OK, inside an edit operation and with the cell index when
  // repairing. The counters and the stale flag start at 0. The log gets "Control Starting",
  // "Control Interrupted !" or "Control Failed !" as the passes end, and "Control Stopping"; then it
  // is closed and the edit context stopped (aborted unless all passes answered S_OK). S_OK; S_FALSE
  // when cancelled; else the failing step's HRESULT (a failure to stop the edit context replaces the
  // result). A failure before the passes leaves the log open; a repair's edit context that opened is
  // then aborted, and one that cannot open is one error line.
  HRESULT RepairConnectivityControl(IGeometricNetworkAccess* network, LONG repairFlag);
  // The walks over the logical network's junction (edge) elements: an element without an owner,
  // a junction whose edges cannot be counted, an edge whose ends cannot be read or are 0 and an edge
  // whose from-junction does not exist are error lines (an edge with an end 0 at its from side is
  // reported twice) and set the stale flag; repairing, the reported elements are deleted in one
  // call at the end. Neither steps the progress. S_OK or the failing call's HRESULT.
  HRESULT ControlJunctionElements();
  HRESULT ControlEdgeElements();

  // --- The set and area runs (repair_connectivity_tool_runs.cpp) ---
  // Both run inside one edit context (StartRepairEditOperation with `useEditSession` and
  // `storeRebuilt`), zero the counters first, write no log line and ask no sink. Every exit after
  // the edit context opened stops it: saved when the result is S_OK, else aborted (a session the tool
  // started ends unsaved). A failure to stop replaces the result.

  // Gives the features of `featureSet` (class ID -> ID set) new elements, and removes those of
  // `removed` (optional). The search envelope is `area`'s (when given and not empty), else the union
  // of the set's extents. With `allowClustering` VARIANT_TRUE, a large search envelope over few
  // features is repaired cluster by cluster (ChooseClustering). `searchComplexEdges` VARIANT_TRUE
  // also reconnects complex edges through a rebuilt junction. S_OK; E_POINTER without network or set;
  // else the first failing call's HRESULT.
  HRESULT RepairFeatureSet(IGeometricNetworkAccess* network, IIdSetsByClass* featureSet, IImportedGeometry* area,
                           IIdSetsByClass* removed, VARIANT_BOOL searchComplexEdges, VARIANT_BOOL allowClustering,
                           VARIANT_BOOL useEditSession, VARIANT_BOOL storeRebuilt);
  // Rebuilds the network features whose shape meets `area`: with `rebuildAll` VARIANT_TRUE every one
  // (their elements deleted first), else only those without elements (and the complex edges through
  // their new junctions). S_OK; S_FALSE when there is nothing to do (no area, an empty one, or no
  // network feature in it; an edit context opened is aborted); E_POINTER without network; else the
  // first failing call's HRESULT.
  HRESULT RepairFeaturesInArea(IGeometricNetworkAccess* network, IImportedGeometry* area, VARIANT_BOOL rebuildAll,
                               VARIANT_BOOL useEditSession, VARIANT_BOOL storeRebuilt);
  // Whether the set run clusters `featureSet` over `search`: the search envelope covers at least a
  // quarter of the network's extent and the set holds fewer than a quarter as many features as the
  // logical network has elements (classes outside the network count too). A network without extent
  // is never clustered. `*featureCount` gets the count when it was read. S_OK or the failing count's
  // HRESULT.
  HRESULT ChooseClustering(IIdSetsByClass* featureSet, const WKSEnvelope& search, bool* cluster, LONG* featureCount);
  // One junction pass and one edge pass over `envelope` (grown by what the junction pass found).
  HRESULT RunRebuildPasses(IIdSetsByClass* featureSet, IIdSetsByClass* removed, IImportedShape* envelope,
                           bool searchComplexEdges);
  // The junction passes of every cluster in order, then their edge passes; `removed` reaches the
  // first cluster's passes only. A cluster's extent grows by what its junction pass found. The first
  // failure stops both turns.
  HRESULT RunClusteredRebuild(std::vector<FeatureExtentCluster>& clusters, IIdSetsByClass* removed,
                              bool searchComplexEdges);
  // The network features whose shape meets `area`, into a new `featureSet` and the union of their
  // extents into a new `envelope`; with `rebuildAll` their elements are deleted (edges first), without
  // it features that have elements are left out.
  HRESULT CollectFeaturesInArea(IImportedGeometry* area, InterfacePtr<IIdSetsByClass>& featureSet,
                                InterfacePtr<IImportedShape>& envelope, bool rebuildAll);

  // Helpers over a class ID -> ID set table, for the runs and the rebuild passes.
  // The union of the extents of the set's features in network classes (empty for none).
  HRESULT GetSetEnvelope(IIdSetsByClass* set, WKSEnvelope* envelope);
  // Up to `count` records of the set's features in network classes, in class and cursor order.
  HRESULT ReadSetExtents(IIdSetsByClass* set, LONG count, std::vector<FeatureExtentRecord>& records);
  // The features of `featureClass` listed in `set`; no cursor (S_OK) when the set lists none.
  static HRESULT OpenSetCursor(IIdSetsByClass* set, IGeometryClass* featureClass, bool recycling,
                               InterfacePtr<IFeatureRowCursor>& cursor);
  // The features `objectIds` of `featureClass`; no cursor (S_OK) for no IDs.
  static HRESULT GetFeaturesByIds(const std::vector<LONG>& objectIds, IGeometryClass* featureClass, bool recycling,
                                  InterfacePtr<IFeatureRowCursor>& cursor);
  // The IDs of `set` in its order (none for a null set).
  static HRESULT IdSetToArray(IObjectIdSet* set, std::vector<LONG>& ids);
  // The IDs of `first` followed by those of `second` (either may be null), repeats kept.
  static HRESULT MergeIdSets(IObjectIdSet* first, IObjectIdSet* second, std::vector<LONG>& ids);

  // --- The rebuild passes of the runs (repair_connectivity_tool_rebuild_passes.cpp) ---
  // They set the cell index up over the run's envelope and reset it when done; a failure is
  // answered at once without undoing what the pass did.

  // The junction pass: removes the junction elements of `removed`, then gives every simple junction
  // of `featureSet` a new element (none for an invalid shape), its attributes copied and, with
  // `storeRebuilt` of the run, the feature stored. With `searchComplexEdges` the complex edges
  // outside the set with a vertex at a rebuilt junction (the first 32 per junction) go to `found`
  // (left null when there are none). S_OK; E_POINTER without set; else the failing call's HRESULT.
  HRESULT RebuildJunctionElements(IIdSetsByClass* featureSet, IIdSetsByClass* removed, IImportedShape* envelope,
                                  InterfacePtr<IIdSetsByClass>& found, bool searchComplexEdges);
  // The edge pass: indexes the junctions in `envelope`, connects every edge of `featureSet` and
  // `found` (their stores as the run says, or when an orphan junction was inserted), then deletes the
  // edge elements that `removed` and `found` had before. S_OK; E_POINTER without set; else the
  // failing call's HRESULT.
  HRESULT RebuildEdgeElements(IIdSetsByClass* featureSet, IIdSetsByClass* removed, IIdSetsByClass* found,
                              IImportedShape* envelope);
  // Deletes the junction elements of the simple junctions listed in `removed`.
  HRESULT RemoveJunctionElements(IIdSetsByClass* removed);
  // Indexes the interior vertices of the complex edges in `envelope` that are not in `featureSet`.
  HRESULT IndexComplexEdgeVertices(IImportedShape* envelope, IIdSetsByClass* featureSet);
  // Indexes the simple junctions in `envelope` that have exactly one element.
  HRESULT IndexJunctionPoints(IImportedShape* envelope);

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
  bool CellIndexEnabled() const { return cellIndexEnabled_; }
  void SetCellIndexEnabled(bool enabled) { cellIndexEnabled_ = enabled; }
  // The run's index of junction and vertex positions; the passes set it up and fill it.
  RepairCellIndex& CellIndex() { return cellIndex_; }
  uint32_t ProgressStepSize() const { return progressStepSize_; }
  uint32_t ProgressSteps() const { return progressSteps_; }
  IGeometricNetworkAccess* Network() const { return network_.Get(); }

 private:
  HRESULT StartEditSession();
  HRESULT PrepareDirectChanges();
  HRESULT UsesSessionlessRoad(bool* sessionless);
  // The first junction indexed near (x, y) into *eid (0 when none) and how many lie there.
  HRESULT FindIndexedJunction(double x, double y, LONG* eid, int32_t* found);
  // The network's logical network as ILogicalNetworkEdit, then `feature`'s shape.
  HRESULT EditAndShape(IFeatureRow* feature, InterfacePtr<ILogicalNetworkEdit>& edit,
                       InterfacePtr<IImportedGeometry>& shape);
  // One simple junction class of the junction pass; S_FALSE when cancelled.
  HRESULT ControlJunctionClass(IGeometryClass* featureClass, ILogicalNetwork* elements,
                               ILogicalNetworkTopology* topology, std::vector<LONG>& invalidJunctionEids);
  // The control run's cell index: at pointTolerance, reset, and built over the network's extent
  // (a side without width or height grown by pointTolerance both ways) unless that is empty.
  HRESULT PrepareRunCellIndex();
  // The element pass over the elements of `type` (ControlJunctionElements, ControlEdgeElements).
  HRESULT ControlElements(LONG type);
  // The checks of one junction feature against its map entry; S_FALSE when cancelled.
  HRESULT CheckJunctionFeature(ILogicalNetwork* elements, ILogicalNetworkTopology* topology, LONG classId,
                               LONG objectId, IFeatureRow* feature, ElementIdMap& map,
                               std::vector<LONG>& reconnectOids, std::vector<LONG>& classInvalidEids);
  // Logs `text` as an error and hands the feature to the sink.
  void ReportFeatureFinding(const String& text, LONG classId, LONG objectId);
  // The set run's work between its edit context's start and stop.
  HRESULT RebuildFeatureSet(IIdSetsByClass* featureSet, IImportedGeometry* area, IIdSetsByClass* removed,
                            bool searchComplexEdges, bool allowClustering);
  // The area run's work between its edit context's start and stop.
  HRESULT RebuildFeaturesInArea(IImportedGeometry* area, VARIANT_BOOL rebuildAll);
  // Stops the edit context a run opened, aborting unless `result` is S_OK; the stop's failure or
  // `result`.
  HRESULT FinishRun(HRESULT result);
  // The cell index at pointTolerance, reset and built over `envelope`.
  HRESULT PrepareEnvelopeCellIndex(IImportedShape* envelope);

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
  bool cellIndexEnabled_ = false;
  RepairCellIndex cellIndex_;
  LONG errorCount_ = 0;
  LONG warningCount_ = 0;
  BYTE staleElementsFound_ = 0;
  uint32_t progressSteps_ = 0;
  uint32_t progressCount_ = 0;
  uint32_t progressStepSize_ = 1;
  InterfacePtr<IRepairProgressSink> progressSink_;
};
