// The interfaces of a topology that its member feature classes call. A topology answers them; a
// member class relays its ITopologyMemberForward calls to ITopologyMemberEdits, passing itself as the
// class argument. Argument objects are handed over for the call only. Used by one thread at a time.
// Declarations only.
#pragma once

#include "ole/unknown.h"

struct IStoredRow;         // interfaces/rows.h
struct IRowTable;          // interfaces/tables.h
struct IImportedGeometry;  // geometry/geometry.h

// Per-object calls a member class forwards to its topology. The three calls without arguments are
// accepted with S_OK and have no effect; the other three answer the topology's own work on the
// object `oid` of `memberClass`.
KES_INTERFACE(ITopologyMemberEdits, "50032394-f7d8-47ae-a222-aae8275ca424");
struct ITopologyMemberEdits : IUnknown {
  virtual HRESULT ReservedMemberEdit1() = 0;
  virtual HRESULT ReservedMemberEdit2() = 0;
  virtual HRESULT ReservedMemberEdit3() = 0;
  virtual HRESULT RowDirty(IStoredRow* row, IRowTable* memberClass, LONG oid) = 0;
  virtual HRESULT ShapeDeleted(IImportedGeometry* shape, IRowTable* memberClass, LONG oid) = 0;
  virtual HRESULT RowChanged(IStoredRow* row, IRowTable* memberClass, LONG oid) = 0;
};
// The member class's name for the same interface.
using ITopologyForwardTarget = ITopologyMemberEdits;

struct IValidationRule;         // interfaces/rules.h
struct IRuleEnumerator;         // interfaces/enumerators.h
struct ITopologyRuleDefinition;  // the topology rules
struct ITopologyErrorRow;        // the topology error features

// One rule of a topology, as a value object (class TopologyRule): its rule type, its origin class and
// subtype (or all its subtypes) and, for two-class rule types, its destination class and subtype.
// Getters answer E_POINTER for a null out-pointer and write nothing; setters store without a check
// and answer S_OK, except SetTopologyRuleType, which refuses a code outside the valid set. A subtype
// put makes that subtype specified; a non-zero all-subtypes put makes it unspecified again.
KES_INTERFACE(ITopologyRuleDefinition, "4a129f03-7ee1-42d0-a294-1c35a416efe3");
struct ITopologyRuleDefinition : IUnknown {
  virtual HRESULT Name(BSTR* name) = 0;
  virtual HRESULT SetName(BSTR name) = 0;
  virtual HRESULT Guid(BSTR* guid) = 0;  // set through ITopologyRuleCompare::SetGuid
  virtual HRESULT OriginClassID(LONG* classId) = 0;
  virtual HRESULT SetOriginClassID(LONG classId) = 0;
  virtual HRESULT OriginSubtype(LONG* subtype) = 0;
  virtual HRESULT SetOriginSubtype(LONG subtype) = 0;
  virtual HRESULT DestinationClassID(LONG* classId) = 0;
  virtual HRESULT SetDestinationClassID(LONG classId) = 0;
  virtual HRESULT DestinationSubtype(LONG* subtype) = 0;
  virtual HRESULT SetDestinationSubtype(LONG subtype) = 0;
  virtual HRESULT TopologyRuleType(LONG* ruleType) = 0;
  virtual HRESULT SetTopologyRuleType(LONG ruleType) = 0;
  virtual HRESULT AuxiliaryFlag(VARIANT_BOOL* flag) = 0;
  virtual HRESULT SetAuxiliaryFlag(VARIANT_BOOL flag) = 0;
  // Which error tables (point, line, polygon) can hold errors of the rule type.
  virtual HRESULT ErrorShapeTypes(VARIANT_BOOL* point, VARIANT_BOOL* line, VARIANT_BOOL* polygon) = 0;
  virtual HRESULT AllOriginSubtypes(VARIANT_BOOL* all) = 0;
  virtual HRESULT SetAllOriginSubtypes(VARIANT_BOOL all) = 0;
  virtual HRESULT AllDestinationSubtypes(VARIANT_BOOL* all) = 0;
  virtual HRESULT SetAllDestinationSubtypes(VARIANT_BOOL all) = 0;
  virtual HRESULT OriginSubtypeSpecified(VARIANT_BOOL* specified) = 0;
  virtual HRESULT DestinationSubtypeSpecified(VARIANT_BOOL* specified) = 0;
};

// A topology rule's GUID setter and its comparisons: with another rule (type, classes, subtypes and
// all-subtypes flags), with a class and subtype, with a class; and whether errors of its rule type
// are identified by their destination feature too. Out booleans are set false first; a null
// out-pointer (or other rule) gives E_POINTER.
KES_INTERFACE(ITopologyRuleCompare, "d2b609d6-16cc-4b3a-aa8d-822e9e56ba7c");
struct ITopologyRuleCompare : IUnknown {
  virtual HRESULT SetGuid(BSTR guid) = 0;
  virtual HRESULT IsEqual(ITopologyRuleDefinition* other, VARIANT_BOOL* equal) = 0;
  virtual HRESULT InvolvesClassSubtype(LONG classId, LONG subtype, VARIANT_BOOL* involves) = 0;
  virtual HRESULT InvolvesClass(LONG classId, VARIANT_BOOL* involves) = 0;
  virtual HRESULT TypeFlag(VARIANT_BOOL* matchesDestination) = 0;
};

// The rules of a topology: by ID, all, by GUID text, of one member class, of one class and subtype;
// the check and the add and removal of a rule; the error features marked as exceptions and unmarked.
// Enumerators are snapshots (interfaces/enumerators.h). A member class asks for the rules of one of
// its subtypes before that subtype may go.
KES_INTERFACE(ITopologyRuleCollection, "42adbe03-8b62-4744-b3d7-233e1dc04dcd");
struct ITopologyRuleCollection : IUnknown {
  virtual HRESULT RuleByID(LONG ruleId, IValidationRule** rule) = 0;
  virtual HRESULT Rules(IRuleEnumerator** rules) = 0;
  virtual HRESULT RuleByGUID(BSTR guid, IValidationRule** rule) = 0;
  virtual HRESULT RulesOfClass(LONG classId, IRuleEnumerator** rules) = 0;
  virtual HRESULT RulesOfClassSubtype(LONG classId, LONG subtype, IRuleEnumerator** rules) = 0;
  virtual HRESULT CanAddRule(ITopologyRuleDefinition* rule, VARIANT_BOOL* can) = 0;
  virtual HRESULT AddRule(ITopologyRuleDefinition* rule) = 0;
  virtual HRESULT RemoveRule(ITopologyRuleDefinition* rule) = 0;
  virtual HRESULT MarkErrorAsException(ITopologyErrorRow* error) = 0;
  virtual HRESULT UnmarkErrorAsException(ITopologyErrorRow* error) = 0;
};
// The member class's name for it, and the topology list's.
using ITopologyRuleAccess = ITopologyRuleCollection;
using ITopologyRuleList = ITopologyRuleCollection;

struct IFeatureDataset;   // the feature datasets' interface
struct IGeometryClass;    // interfaces/classes.h
struct ITopologyDataset;  // below
struct IPolygonShape;     // geometry/parts.h

// A topology's own definition: its initialisation, settings, member classes and validation state.
// Declared up to the validation flag, which rows of member classes read; the topology's later
// operations follow in this table.
KES_INTERFACE(ITopologyDefinition, "6f2d3c1e-8a4b-4c7e-9d15-2b7e0c9a4f63");
struct ITopologyDefinition : IUnknown {
  // Initialises the topology of `dataset` (`newTopology`: its tables are created).
  virtual HRESULT InitTopology(IFeatureDataset* dataset, LONG topologyId, BSTR name, double clusterTolerance,
                               LONG maxErrorCount, IImportedGeometry* trustedArea, VARIANT_BOOL nothingTrusted,
                               VARIANT_BOOL newTopology, BSTR configurationKeyword) = 0;
  virtual HRESULT SetClusterTolerance(double tolerance) = 0;
  virtual HRESULT StoreClusterTolerance(double tolerance) = 0;
  virtual HRESULT SetMaxErrorCount(LONG count) = 0;
  virtual HRESULT SetTrustedArea(IImportedGeometry* area) = 0;  // a polygon or null
  virtual HRESULT SetNothingTrusted(VARIANT_BOOL nothingTrusted) = 0;
  // Takes a member class the dataset has just opened and reads its settings again.
  virtual HRESULT ReloadMemberSettings(IGeometryClass* memberClass) = 0;
  // VARIANT_TRUE while a validation runs. S_OK; E_POINTER.
  virtual HRESULT GetValidationRunStarted(VARIANT_BOOL* validating) = 0;
  // Takes over the member classes, rules and tables of `source` after its classes were copied
  // (`copier` and `context` are the transfer tool's row copier and name map).
  virtual HRESULT TransferFrom(ITopologyDataset* source, IUnknown* copier, IUnknown* context,
                               VARIANT_BOOL schemaOnly, VARIANT_BOOL keepRuleGuids, VARIANT_BOOL markDirty) = 0;
  // Keeps the progress and cancel object of long operations (counted; replaces the old one).
  virtual HRESULT PutProgressMonitor(IUnknown* monitor) = 0;
  virtual HRESULT ConfigurationKeyword(BSTR* keyword) = 0;
  // The union of every dirty area, as one polygon.
  virtual HRESULT AllDirtyAreas(IPolygonShape** area) = 0;
  virtual HRESULT RefreshTopologyGraph(LONG firstFlag, LONG secondFlag, IUnknown* object) = 0;
  virtual HRESULT GetTrustedArea(IPolygonShape** area) = 0;
  virtual HRESULT NothingTrusted(VARIANT_BOOL* nothingTrusted) = 0;
};

struct IImportedShape;  // geometry/envelope.h
struct IPolygonShape;   // geometry/parts.h

// A topology's main interface, the one its feature dataset hands out: its state, its validation,
// its settings and its parts. Declared in full slot order; the feature dataset only holds and hands
// out topologies through it. Used by one thread at a time.
KES_INTERFACE(ITopologyDataset, "8494fc1c-2326-4238-b34d-a680b8c42cd8");
struct ITopologyDataset : IUnknown {
  // 0 dirty, 1 validated with errors, 2 validated without errors, 3 empty (no member classes).
  virtual HRESULT GetState(LONG* state) = 0;
  // Validates the dirty areas inside the envelope `area`; *validated the envelope validated.
  virtual HRESULT ValidateArea(IImportedShape* area, IImportedShape** validated) = 0;
  virtual HRESULT GetClusterTolerance(double* tolerance) = 0;
  virtual HRESULT GetTopologyGraph(IUnknown** graph) = 0;
  virtual HRESULT GetFeatureDataset(IFeatureDataset** dataset) = 0;
  virtual HRESULT AddClass(IGeometryClass* memberClass, double weight, LONG xyRank, LONG zRank,
                           VARIANT_BOOL eventsOnAnalyze) = 0;
  // A slot left unfilled: E_NOTIMPL.
  virtual HRESULT ReservedTopologyOperation() = 0;
  virtual HRESULT MaxErrorCount(LONG* count) = 0;
  virtual HRESULT TopologyID(LONG* id) = 0;
  // The dirty area inside `geometry`, as one polygon.
  virtual HRESULT DirtyAreaWithin(IImportedGeometry* geometry, IPolygonShape** area) = 0;
};

struct IDirtyAreaFeature;  // interfaces/topology_features.h

// The dirty-area rows of a topology one at a time, as the dirty-area manager hands them out. Next:
// E_POINTER for a null out-pointer; S_OK with the next row (a new reference), advancing; S_FALSE
// with null after the last. Reset: back to the first row, S_OK. Used by one thread at a time.
KES_INTERFACE(IEnumDirtyArea, "5c56f822-c992-45d8-89b3-dd49f513e529");
struct IEnumDirtyArea : IUnknown {
  virtual HRESULT Next(IDirtyAreaFeature** row) = 0;
  virtual HRESULT Reset() = 0;
};

// A topology's store of errors: the error features of a validation run, pending and committed, per
// kind of error geometry (1 point, 3 line, 4 polygon). Declared in full slot order; the feature
// dataset asks only for the error tables (GetErrorTable). Ops 1 to 4 work on the error caches of the
// cell a validation run is in. Used by one thread at a time.
KES_INTERFACE(ITopologyErrorStore, "053a26c3-24ca-4b69-a863-4187b5feef96");
struct ITopologyErrorStore : IUnknown {
  virtual HRESULT AddAreaError(LONG kind, ITopologyErrorRow* error) = 0;
  virtual HRESULT FindAreaError(LONG ruleType, LONG ruleId, LONG kind, LONG originClassId, LONG originId,
                                LONG destinationClassId, LONG destinationId, ITopologyErrorRow** error) = 0;
  virtual HRESULT GetAreaErrorByID(LONG kind, LONG errorId, ITopologyErrorRow** error) = 0;
  virtual HRESULT FindFeatureAreaError(LONG ruleType, LONG kind, LONG originClassId, LONG originId,
                                       ITopologyErrorRow** error) = 0;
  // The error feature class of `kind` (null while the topology has no member classes).
  virtual HRESULT GetErrorTable(LONG kind, IGeometryClass** errorClass) = 0;
  virtual HRESULT SetErrorTag(LONG kind, LONG errorId, LONG tag) = 0;
  virtual HRESULT GetErrorTag(LONG kind, LONG errorId, LONG* tag) = 0;
  virtual HRESULT CreateError(LONG ruleType, LONG ruleId, LONG kind, LONG originClassId, LONG originId,
                              LONG destinationClassId, LONG destinationId, LONG* errorId) = 0;
  virtual HRESULT GetPendingError(LONG kind, LONG errorId, LONG* ruleType, LONG* ruleId, LONG* originClassId,
                                  LONG* originId, LONG* destinationClassId, LONG* destinationId) = 0;
  virtual HRESULT DiscardPendingError(IGeometryClass* errorClass, LONG errorId) = 0;
  virtual HRESULT CommitPendingError(LONG errorId, IImportedGeometry* shape) = 0;
  virtual HRESULT IsFeatureMarked(LONG kind, LONG classId, LONG objectId, VARIANT_BOOL* marked) = 0;
  virtual HRESULT MarkFeature(LONG kind, LONG classId, LONG objectId) = 0;
  virtual HRESULT UnmarkFeature(LONG kind, LONG classId, LONG objectId) = 0;
  virtual HRESULT ErrorShapeKinds(VARIANT_BOOL* point, VARIANT_BOOL* line, VARIANT_BOOL* polygon) = 0;
};

// A topology's dirty areas, kept in its dirty-area class: recorded, removed, answered within a
// geometry and enumerated by the topology's DirtyAreaManager (topology/dirty_area_manager.h, which
// gives each operation's contract). Declared in full slot order; the feature dataset asks only for
// the class (GetDirtyAreaClass). Used by one thread at a time.
KES_INTERFACE(IDirtyAreaManager, "fe63ba50-279e-4c33-a6da-3a6da1d005ef");
struct IDirtyAreaManager : IUnknown {
  virtual HRESULT Init(IUnknown* featureDataset, BSTR tableName, double expansion, LONG reserved) = 0;
  virtual HRESULT GetAllDirtyAreas(IPolygonShape** area) = 0;
  virtual HRESULT GetDirtyArea(IImportedGeometry* geometry, IPolygonShape** area) = 0;
  virtual HRESULT AddDirtyAreaOfRow(IStoredRow* row, LONG objectId) = 0;
  virtual HRESULT AddDirtyArea(IImportedGeometry* geometry, LONG objectId) = 0;
  virtual HRESULT RemoveDirtyArea(IImportedGeometry* geometry, IEnumDirtyArea* rows) = 0;
  virtual HRESULT ReplaceDirtyArea(IImportedGeometry* removedArea, IImportedGeometry* addedArea) = 0;
  virtual HRESULT GetDirtyAreaClass(IGeometryClass** dirtyAreaClass) = 0;
  virtual HRESULT SuspendRecording() = 0;
  virtual HRESULT ResumeRecording() = 0;
  virtual HRESULT IsRecording(VARIANT_BOOL* recording) = 0;
  virtual HRESULT IsRecordingAgain(VARIANT_BOOL* recording) = 0;
  virtual HRESULT EnumAllDirtyAreas(IEnumDirtyArea** areas) = 0;
  virtual HRESULT EnumDirtyAreas(IImportedGeometry* geometry, LONG spatialRelation, IEnumDirtyArea** areas) = 0;
};

struct ISpatialReference;    // geometry/spatial_reference.h
struct IEnumDatasetClasses;  // interfaces/classes.h

// What a topology graph reads of its topology: the cluster tolerance, the member classes and the
// spatial reference of the topology's feature dataset. Used by one thread at a time.
KES_INTERFACE(ITopologyGraphSource, "b8dad3fa-07f2-4905-a43a-c11ab2a80203");
struct ITopologyGraphSource : IUnknown {
  virtual HRESULT GetClusterTolerance(double* tolerance) = 0;
  virtual HRESULT MemberClasses(IEnumDatasetClasses** classes) = 0;
  virtual HRESULT SpatialReference(ISpatialReference** reference) = 0;
};

// ---- The topology graph ----
// The topology's cached planar graph of shared edges and nodes over one extent (class
// TopologyGraph, made with the topology, src/topology/topology_graph.h). Its elements answer
// IGraphEdge or IGraphNode, both continuing IGraphElement; enumerators hand them out. Everything
// lives in one apartment; nothing is locked.

struct IPointCoords;         // geometry/points.h
struct IEditFeedback;        // geometry/edit_feedback.h
struct IGraphNode;           // below
struct IGraphEdge;           // below
struct IGraphParentEnumerator;
struct INodeEdgeEnumerator;

// What IGraphParentEnumerator::Next fills for its caller: one parent feature of graph elements.
// `featureClass` carries one reference for the caller; `takesPart` is the record's takes-part flag
// (any value other than 0 is true); `attributeMark` the record's attribute mark.
struct GraphParentInfo {
  IGeometryClass* featureClass;
  LONG objectId;
  VARIANT_BOOL takesPart;
  LONG attributeMark;
};

// A node or edge of a topology graph. Every operation answers E_POINTER for a null out-pointer.
// GetGeometry: the edge's own curve (not a copy), or a new point at the node, one reference.
// QueryGeometry: copies the element's geometry into the caller's (a node's into a point only, else
// E_INVALIDARG; E_POINTER for null). GetParents: a new snapshot enumerator of the element's parent
// features. GetMark/SetMark: a client mark kept on the element.
KES_INTERFACE(IGraphElement, "8cf7bfd6-3d5c-4d90-a0cd-8207194de1c8");
struct IGraphElement : IUnknown {
  virtual HRESULT GetGeometry(IImportedGeometry** geometry) = 0;
  virtual HRESULT IsSelected(VARIANT_BOOL* selected) = 0;
  virtual HRESULT QueryGeometry(IImportedGeometry* geometry) = 0;
  virtual HRESULT IsDeleted(VARIANT_BOOL* deleted) = 0;
  virtual HRESULT GetParents(IGraphParentEnumerator** parents) = 0;
  virtual HRESULT GetMark(VARIANT_BOOL* mark) = 0;
  virtual HRESULT SetMark(VARIANT_BOOL mark) = 0;
};

// An edge of a topology graph: its end nodes (null when it has none), the features on its two
// sides (with ownOnly, only those that are also its parents) and two more client marks.
KES_INTERFACE(IGraphEdge, "2cbd915b-e98c-43ae-8c87-ea230c3c5f67");
struct IGraphEdge : IGraphElement {
  virtual HRESULT GetFromNode(IGraphNode** node) = 0;
  virtual HRESULT GetToNode(IGraphNode** node) = 0;
  virtual HRESULT GetFirstSideParents(VARIANT_BOOL ownOnly, IGraphParentEnumerator** parents) = 0;
  virtual HRESULT GetSecondSideParents(VARIANT_BOOL ownOnly, IGraphParentEnumerator** parents) = 0;
  virtual HRESULT GetSecondMark(VARIANT_BOOL* mark) = 0;
  virtual HRESULT SetSecondMark(VARIANT_BOOL mark) = 0;
  virtual HRESULT GetThirdMark(VARIANT_BOOL* mark) = 0;
  virtual HRESULT SetThirdMark(VARIANT_BOOL mark) = 0;
};

// A node of a topology graph: the edges around it (in its edge order, forward or backward), their
// number, and whether it lies inside the extent the graph was built for.
KES_INTERFACE(IGraphNode, "14700e89-7147-4819-a911-86c9e538c36f");
struct IGraphNode : IGraphElement {
  virtual HRESULT GetEdges(VARIANT_BOOL forward, INodeEdgeEnumerator** edges) = 0;
  virtual HRESULT GetDegree(LONG* degree) = 0;
  virtual HRESULT IsInsideCacheExtent(VARIANT_BOOL* inside) = 0;
};

// The edges at one node, once round. Next: S_OK with the next live edge (a reference) and the end
// of it at the node (1 from end, 0 to end); S_FALSE with null after the walk; E_POINTER for either
// out-pointer null. GetCount: the node's entries, deleted edges included.
KES_INTERFACE(INodeEdgeEnumerator, "8b56fec8-6040-455c-a8ba-e02f08ecf443");
struct INodeEdgeEnumerator : IUnknown {
  virtual HRESULT Reset() = 0;
  virtual HRESULT Next(IGraphEdge** edge, SHORT* end) = 0;
  virtual HRESULT GetCount(LONG* count) = 0;
  virtual HRESULT IsForward(VARIANT_BOOL* forward) = 0;
};

// A sorted snapshot of parent features (by display name, then object ID). Next: S_OK and the
// record filled; S_FALSE at the end (class null, object ID and takes part 0). GetCount answers
// E_INVALIDARG for a null out-pointer.
KES_INTERFACE(IGraphParentEnumerator, "b196eae2-31b3-4077-b94b-9a55f1dc73ad");
struct IGraphParentEnumerator : IUnknown {
  virtual HRESULT Reset() = 0;
  virtual HRESULT Next(GraphParentInfo* parent) = 0;
  virtual HRESULT GetCount(LONG* count) = 0;
};

// Edges of a graph: S_OK with the next live edge (a reference), S_FALSE with null at the end.
KES_INTERFACE(IGraphEdgeEnumerator, "92011711-7b22-4945-a00a-feaa46c1a343");
struct IGraphEdgeEnumerator : IUnknown {
  virtual HRESULT Reset() = 0;
  virtual HRESULT Next(IGraphEdge** edge) = 0;
  virtual HRESULT GetCount(LONG* count) = 0;
};

// Nodes of a graph: S_OK with the next live node (a reference), S_FALSE with null at the end.
KES_INTERFACE(IGraphNodeEnumerator, "15c846e9-01d7-4fea-ad90-d22b264c672c");
struct IGraphNodeEnumerator : IUnknown {
  virtual HRESULT Reset() = 0;
  virtual HRESULT Next(IGraphNode** node) = 0;
  virtual HRESULT GetCount(LONG* count) = 0;
};

// The answer of IGraphCache::HitTestAll: nodes first, then edges, each with the point where it was
// hit and the distance. Next: element must not be null (E_POINTER); hitPoint and distance may be.
// S_OK with a reference each; S_FALSE with nulls after the last record.
KES_INTERFACE(IGraphHitEnumerator, "788f6305-adea-4be8-8a6d-c8c0e461a29c");
struct IGraphHitEnumerator : IUnknown {
  virtual HRESULT Reset() = 0;
  virtual HRESULT GetCount(LONG* count) = 0;
  virtual HRESULT Next(IGraphElement** element, IPointCoords** hitPoint, double* distance) = 0;
};

// The graph's main interface. Kinds: bit 1 nodes, bit 2 edges. Null out-pointers and the null
// arguments each operation names answer E_POINTER before anything changes. The class arguments are
// the feature classes as the engine reported them (compared as pointers). See
// src/topology/topology_graph.h for each operation's contract.
KES_INTERFACE(IGraphCache, "32274ac2-739b-47a0-abf1-5bdcb3cbbec1");
struct IGraphCache : IUnknown {
  virtual HRESULT Clear() = 0;
  virtual HRESULT ClearSelection(LONG kinds) = 0;
  virtual HRESULT BuildCache(IImportedShape* extent, VARIANT_BOOL keepSelection) = 0;
  virtual HRESULT GetGraphExtent(IImportedShape** extent) = 0;
  virtual HRESULT GetCacheExtent(IImportedShape** extent) = 0;
  virtual HRESULT HitTest(LONG kinds, IPointCoords* point, double radius, IPointCoords* hitPoint, LONG unused,
                          IGraphElement** element, VARIANT_BOOL* found) = 0;
  virtual HRESULT HitTestAll(LONG kinds, IPointCoords* point, double radius, IGraphHitEnumerator** hits,
                             VARIANT_BOOL* found) = 0;
  virtual HRESULT GetSelectionCount(LONG kinds, LONG* count) = 0;
  // Method 0 new selection, 1 add, 2 remove, 3 toggle.
  virtual HRESULT SelectElement(LONG method, IGraphElement* element, VARIANT_BOOL* changed) = 0;
  virtual HRESULT GetSelectedNodes(IGraphNodeEnumerator** nodes) = 0;
  virtual HRESULT GetSelectedEdges(IGraphEdgeEnumerator** edges) = 0;
  virtual HRESULT GetSelectionExtent(LONG kinds, VARIANT_BOOL withIncidentEdges, IImportedShape** extent) = 0;
  virtual HRESULT TransformSelection(LONG direction, IUnknown* transformation, VARIANT_BOOL stretchWholeEdges) = 0;
  virtual HRESULT Post(IImportedShape** changedExtent) = 0;
  virtual HRESULT IsPosting(VARIANT_BOOL* posting) = 0;
  virtual HRESULT ReshapeEdge(IGraphEdge* edge, IImportedGeometry* path, VARIANT_BOOL* reshaped) = 0;
  virtual HRESULT GetParents(IGraphParentEnumerator** parents) = 0;
  virtual HRESULT SetParentEditable(IGeometryClass* featureClass, LONG objectId, VARIANT_BOOL takesPart,
                                    VARIANT_BOOL* selectionChanged) = 0;
  virtual HRESULT GetParentGeometry(IGeometryClass* featureClass, LONG objectId, IImportedGeometry** shape) = 0;
  virtual HRESULT GetTransformFeedback(LONG direction, IUnknown* transformation, VARIANT_BOOL stretchWholeEdges,
                                       IEditFeedback** feedback) = 0;
  virtual HRESULT MoveNode(IGraphNode* node, IPointCoords* target, VARIANT_BOOL stretchWholeEdges) = 0;
  virtual HRESULT GetNodeMoveFeedback(IGraphNode* node, VARIANT_BOOL stretchWholeEdges,
                                      ISpatialReference* outputSpatialReference, IEditFeedback** feedback) = 0;
  virtual HRESULT SplitEdgeAtPoint(IGraphEdge* edge, IPointCoords* point, double tolerance, IGraphEdge** firstEdge,
                                   IGraphNode** node, IGraphEdge** secondEdge) = 0;
  virtual HRESULT SplitEdgeAtDistance(IGraphEdge* edge, double distance, VARIANT_BOOL asRatio, double tolerance,
                                      IGraphEdge** firstEdge, IGraphNode** node, IGraphEdge** secondEdge) = 0;
  virtual HRESULT ReplaceEdgeGeometry(IGraphEdge* edge, IImportedGeometry* geometry) = 0;
  virtual HRESULT DissolvePseudoNodes() = 0;
  virtual HRESULT DeleteEdge(IGraphEdge* edge) = 0;
  virtual HRESULT SelectByShape(LONG kinds, LONG method, IImportedGeometry* shape) = 0;
  virtual HRESULT GetParentNodes(IGeometryClass* featureClass, LONG objectId, IGraphNodeEnumerator** nodes) = 0;
  virtual HRESULT GetParentEdges(IGeometryClass* featureClass, LONG objectId, IGraphEdgeEnumerator** edges) = 0;
  virtual HRESULT GetEdges(IGraphEdgeEnumerator** edges) = 0;
  virtual HRESULT GetNodes(IGraphNodeEnumerator** nodes) = 0;
  virtual HRESULT Contains(IUnknown* element, VARIANT_BOOL* contained) = 0;
  virtual HRESULT HitTestSelection(LONG kinds, IPointCoords* point, double radius, IPointCoords* hitPoint,
                                   LONG unused, IGraphElement** element, VARIANT_BOOL* found) = 0;
};

// How a topology sets up its graph: SetTopology keeps the source without a reference; SetOption
// takes two flags and answers S_OK; ClearIfIdle (its argument unused; the topology passes 0)
// empties the graph unless it is posting.
KES_INTERFACE(IGraphCacheSetup, "b07bc5ce-e9fd-4a17-b2d0-dccd5dc6e517");
struct IGraphCacheSetup : IUnknown {
  virtual HRESULT SetTopology(ITopologyGraphSource* topology) = 0;
  virtual HRESULT SetOption(LONG firstFlag, LONG secondFlag) = 0;
  virtual HRESULT ClearIfIdle(LONG unused) = 0;
};

// A topology's part in merging the edits of two versions: it opens itself in the related versions,
// lets its member classes take part and marks what changed on the other side dirty. Used by one
// thread at a time.
KES_INTERFACE(ITopologyReconcile, "3ff05bfe-7064-4c31-89c6-6fea4001763c");
struct ITopologyReconcile : IUnknown {
  virtual HRESULT BeginReconcile() = 0;
  virtual HRESULT CallFirstMemberHook() = 0;
  virtual HRESULT ReservedReconcileStep() = 0;  // S_OK
  virtual HRESULT CallSecondMemberHook() = 0;
  virtual HRESULT ReservedReconcileCall(IUnknown* first, IUnknown* second, IUnknown* third) = 0;  // S_OK
  virtual HRESULT Reconcile(IUnknown* argument) = 0;
  virtual HRESULT EndReconcile() = 0;
};

// A topology's dirty areas as its clients reach them: mark an area dirty, the dirty-area class,
// recording suspended and resumed, and the manager itself. Used by one thread at a time.
KES_INTERFACE(ITopologyDirtyAreas, "513a9fe7-56bf-4d9f-a9d4-824ea858e675");
struct ITopologyDirtyAreas : IUnknown {
  virtual HRESULT MarkAreaDirty(IImportedGeometry* area) = 0;
  virtual HRESULT GetTopologyDirtyAreaClass(IGeometryClass** dirtyAreaClass) = 0;
  virtual HRESULT SuspendDirtyAreaRecording() = 0;
  virtual HRESULT ResumeDirtyAreaRecording() = 0;
  virtual HRESULT GetDirtyAreaManager(IDirtyAreaManager** manager) = 0;
};

// The error features of a topology one at a time: S_OK with the next, S_FALSE and null at the end.
KES_INTERFACE(IEnumTopologyError, "4e1b88c4-9980-4a67-85a7-d5fe0bcef2d7");
struct IEnumTopologyError : IUnknown {
  virtual HRESULT Next(ITopologyErrorRow** error) = 0;
};

struct IFeatureRowCursor;  // interfaces/tables.h

// How the topology fills its error enumerator: one more feature cursor to read after the others.
// E_INVALIDARG for a null cursor. Used by one thread at a time.
KES_INTERFACE(ITopologyErrorEnumSetup, "4ffd4341-b79b-4eba-919a-7683e3207107");
struct ITopologyErrorEnumSetup : IUnknown {
  virtual HRESULT AddCursor(IFeatureRowCursor* cursor) = 0;
};

// The error features of a topology found by their rule and features, by rule, by exception state or
// by rule type (kind 1 point, 3 line, 4 polygon; -1 any rule type), within an area or everywhere,
// in the spatial reference given (or the stored one for none). Used by one thread at a time.
KES_INTERFACE(ITopologyErrorQuery, "14585337-3a55-477a-9e49-550e96a0d5bc");
struct ITopologyErrorQuery : IUnknown {
  virtual HRESULT FindError(ISpatialReference* reference, LONG ruleType, LONG kind, LONG originClassId,
                            LONG originId, LONG destinationClassId, LONG destinationId, ITopologyErrorRow** error) = 0;
  virtual HRESULT SearchErrorsByRule(ISpatialReference* reference, ITopologyRuleDefinition* rule,
                                     IImportedGeometry* area, VARIANT_BOOL errors, VARIANT_BOOL exceptions,
                                     IEnumTopologyError** found) = 0;
  virtual HRESULT SearchErrorsByException(ISpatialReference* reference, LONG kind, VARIANT_BOOL exceptions,
                                          IEnumTopologyError** found) = 0;
  virtual HRESULT SearchErrorsByRuleType(ISpatialReference* reference, LONG ruleType, IImportedGeometry* area,
                                         VARIANT_BOOL errors, VARIANT_BOOL exceptions, IEnumTopologyError** found) = 0;
};

// A marker some workspaces answer: the spatial-index grids of the topology tables they hold are
// fitted to the domain of their spatial reference. No operations.
KES_INTERFACE(IWorkspaceKindMarker, "bcd28c46-c3a3-4d9e-8583-649cda41ba9e");
struct IWorkspaceKindMarker : IUnknown {};

struct IIdMap;  // wendle/transfer_context.h

// The set-up of an error-table swizzler (ErrorTableSwizzler, topology/error_table_swizzler.h): the
// transfer context whose class IDs and rule-ID map it uses, or, without one, a class-ID map and a
// rule-ID map; and one object-ID map per target class. Used by one thread at a time.
KES_INTERFACE(IErrorTableSwizzlerSetup, "95c5c09b-cf26-4e4a-8410-d02491897d0f");
struct IErrorTableSwizzlerSetup : IUnknown {
  virtual HRESULT SetTransferContext(IUnknown* context) = 0;
  virtual HRESULT SetClassIdMap(IIdMap* map) = 0;
  virtual HRESULT SetRuleIdMap(IIdMap* map) = 0;
  virtual HRESULT AddObjectIdMap(LONG targetClassId, IIdMap* map) = 0;
};
