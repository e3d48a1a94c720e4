// GeometricNetwork: the creatable dataset of one geometric network, a named set of network feature
// classes (feature types 7 to 10) of one feature dataset tied to a logical network, the graph of
// junction and edge elements that the logical-network component keeps in the geodatabase's tables.
// The feature dataset that holds the network creates it by class ID and calls OpenNetwork (new) or
// OpenNetworkWithoutKeyword (existing); until then the object is empty. After a successful open its
// reference count is the feature dataset's (CompositeDatasetHelper), and everything it does reaches
// the database through the feature dataset, its workspace and the logical network.
//
// The class is split into files by concern; each section below names the file that defines it.
// It holds one reference on the logical network, the element descriptor, the change observer, the
// lock-following class, the error detector, the build references and every loaded rule; none on its
// feature dataset. One thread (the creator's apartment).
#pragma once

#include <vector>

#include "com/interface_ptr.h"
#include "interfaces/editing.h"
#include "interfaces/network.h"
#include "network/composite_dataset_helper.h"
#include "network/move_trace_records.h"

struct IEdgeConnectionRule;   // interfaces/rules.h
struct IJunctionConnectRule;  // interfaces/rules.h
struct IWorkspaceTableAccess;
struct IFeatureRowCursor;
struct IClassSetOperations;
struct ILogicalNetworkSubElements;
struct ILogicalNetworkEdit;
struct IJunctionConnectRuleDefault;  // interfaces/rules.h
struct RulePair;                     // network/rule_pair.h
class RuleListChanges;               // network/rule_list_changes.h
struct IEdgeFeatureAccess;            // interfaces/network_features.h
struct IComplexJunctionAccess;        // interfaces/network_features.h
struct IObjectIdSet;                  // interfaces/idsets.h
class ReconcileMembers;               // network/reconcile_members.h

class GeometricNetwork final : public CompositeDatasetHelper,
                               public IEditSessionSink,
                               public IEditSessionSave,
                               public IEditSessionUndo,
                               public IGeometricNetworkAccess,
                               public IGeometricNetworkSetup,
                               public INetworkMaintenance,
                               public INetworkErrorDetection,
                               public INetworkConnectivityTools,
                               public INetworkRuleValidation,
                               public ISchemaLockControl,
                               public IOptionalDatasetExtension,
                               public IWorkspaceHold {
 public:
  // ======== geometric_network.cpp (net-core) ========
  // A new, empty network (dataset type 7) aggregated in `outer` (null: stand-alone). The element
  // descriptor is made by FinalConstruct.
  explicit GeometricNetwork(IUnknown* outer);
  HRESULT FinalConstruct() noexcept override;

  // IUnknown of every interface: the helper's (the table below, the owner's count while linked).
  HRESULT QueryInterface(REFIID iid, void** out) override { return CompositeDatasetHelper::QueryInterface(iid, out); }
  ULONG AddRef() override { return CompositeDatasetHelper::AddRef(); }
  ULONG Release() override { return CompositeDatasetHelper::Release(); }

  // IDataset: type 7; renaming refused (0x80040506, reported against IDataset).
  HRESULT Type(LONG* type) override;
  HRESULT Rename(BSTR name) override;

  // IGeometricNetworkSetup. E_POINTER for a null dataset, E_INVALIDARG for an ID below 1 (nothing
  // changed); then ID, name, keyword and tolerance are kept, the member class IDs loaded (opening),
  // the network type read and the logical network created or opened; the owning dataset is linked
  // only on success.
  HRESULT OpenNetwork(IFeatureDataset* dataset, LONG networkId, BSTR networkName, LONG setting1, VARIANT_BOOL isNew,
                      BSTR keyword, LONG setting3) override;
  // IGeometricNetworkAccess op 6: OpenNetwork with an empty keyword and 0 as its last setting.
  HRESULT OpenNetworkWithoutKeyword(IDataset* dataset, LONG networkId, BSTR networkName, VARIANT parameter,
                                    VARIANT_BOOL create) override;
  // Reshape setting of moves (the option flag). E_POINTER.
  HRESULT ReshapeSetting(VARIANT_BOOL* reshape) override;
  HRESULT SetReshapeSetting(VARIANT_BOOL reshape) override;

  // IDatasetLifecycle ops 2-4: version registration through the orphan junction class, the member
  // classes and the logical network.
  HRESULT IsRegisteredAsVersioned(VARIANT_BOOL* registered) override;
  HRESULT RegisterAsVersioned(VARIANT_BOOL registered) override;
  HRESULT IsVersioned(VARIANT_BOOL* versioned) override;

  // IEditSessionSink, IEditSessionSave and IEditSessionUndo: every operation forwarded to the
  // logical network (E_FAIL without one).
  HRESULT WriteSavedEdits() override;
  HRESULT EndSavedSession() override;
  HRESULT WriteUndoOrRedo(VARIANT_BOOL redo) override;
  HRESULT EndUndoOrRedo(VARIANT_BOOL committed) override;
  HRESULT IsBeingEdited(VARIANT_BOOL* edited) override;
  HRESULT StartEditing(VARIANT_BOOL withUndoRedo) override;
  HRESULT StopEditing(VARIANT_BOOL save) override;
  HRESULT FlushEdits() override;
  HRESULT StartEditOperation() override;
  HRESULT FlushEditsInOperation() override;
  HRESULT StopEditOperation() override;
  HRESULT AbortEditOperation() override;
  HRESULT HasUndos(VARIANT_BOOL* has) override;
  HRESULT Undo() override;
  HRESULT HasRedos(VARIANT_BOOL* has) override;
  HRESULT Redo() override;
  HRESULT DisableUndoRedo() override;
  HRESULT EnableUndoRedo() override;

  // IWorkspaceHold: the owning feature dataset, held by none but its members' edit sessions, asks;
  // passed to the logical network, the network's hold on the workspace (the feature dataset's hold
  // is the network's own). Taken back before the network lets go of its logical network.
  void HoldWorkspaceWeakly(bool weakly) override;

  // ======== geometric_network_schema_locks.cpp (net-locks) ========
  // IOptionalDatasetExtension: forwarded to the logical network when it answers it, else S_FALSE
  // (Extension: E_POINTER first, *extension null).
  HRESULT SetExtension(IUnknown* extension) override;
  HRESULT Extension(IUnknown** extension) override;

  // ISchemaLockControl. ChangeSchemaLock: the logical network's lock (when it answers the
  // interface), then on a shared request the held lock object's lock made shared and let go, then
  // each member class's (ISchemaLockImpl::ChangeLock, index order). S_OK; the first failure, after
  // an exclusive request has put the classes already raised (last first) and the logical network
  // back to shared. CurrentSchemaLocks: the logical network's locks, then each member class's up to
  // the first that lists none or fails (quietly). S_OK; E_POINTER; E_OUTOFMEMORY; 0x80040203
  // (reported) when the logical network does not answer ISchemaLockControl.
  HRESULT ChangeSchemaLock(LONG lockType) override;
  HRESULT CurrentSchemaLocks(IEnumSchemaLockInfo** locks) override;
  // Keeps `object` (counted; null forgets) as the object whose schema lock the network holds until
  // its next shared request.
  void HoldLockOf(IUnknown* object);

  // ======== geometric_network_error_detection.cpp (net-errors) ========
  // INetworkErrorDetection: each operation is the network's error detector's, with the caller's
  // arguments and its answer unchanged. The first call makes the detector (CLSID_
  // GeometricNetworkErrorDetector) and binds it to the network (IErrorDetectorSetup::SetNetwork);
  // a creation or bind that fails answers its failure, keeps nothing and leaves the out-pointers
  // unwritten, so the next call tries again.
  HRESULT ErrorTable(IRowTable** table) override;
  HRESULT SetErrorTable(IUnknown* table) override;
  HRESULT ReadErrors(IUnknown** featureSets) override;
  HRESULT CreateErrorTable(BSTR name, IRowTable** table) override;
  HRESULT DetectErrors(LONG errorCode, IImportedShape* extent, IUnknown* featureSets, IUnknown** errorSets) override;
  HRESULT SubmitFeatureElements(IUnknown* featureSets) override;

  // ======== geometric_network_rule_altering.cpp (net-rules) ========
  // INetworkMaintenance::AlterConnectivityRule: the stored junction rule with the keys of `rule` (a
  // junction rule, type 3) takes its cardinalities and default flag, in its GDB_JnConnRules row
  // (`rule` is given the stored rule's ID) and then in the network's own rule object (unless `rule`
  // is that object); a default flag set makes it its edge pair's default junction. The row is
  // written in a transaction this call starts unless the caller runs one (left open, also on
  // failure). S_OK; E_POINTER; reported with IClassValidationEx: 0x80041655 for another rule type,
  // 0x80041657 without a row of those keys, 0x80041658 when the network has no such rule, kNotOwner
  // (0x80040217) when the connected user does not own the network (all before any transaction);
  // the failure of a read, of the transaction or of a write (a transaction this call started is
  // aborted, the network's rules unchanged).
  HRESULT AlterConnectivityRule(IValidationRule* rule) override;

  // ======== geometric_network.cpp (net-core) ========

  // IMetadataHolder op 3 (geometric_network_metadata.cpp): the metadata document brought up to date
  // (the shared items through the synchronisers and the FGDC helper, the member classes' items,
  // then "spdoinfo/netinfo": the network type, the logical network's element classes and weights
  // when it answers ILogicalNetworkClassInfo, every connectivity rule numbered edge rules first),
  // then stored back. `action` and `interval` go to the helper's decision. S_OK when stored;
  // S_FALSE when the helper declines (nothing written); E_NOINTERFACE without a document or for one
  // without IMetadataElements; E_FAIL without a helper or for a rule without IValidationRule; the
  // first failing step's code, the stored document then unchanged.
  HRESULT SynchronizeMetadata(LONG action, LONG interval) override;

  // INetworkMaintenance op 23: S_OK.
  HRESULT NoOperation() override;

  // The base point tolerance the open set (2 / the feature dataset's XY units; 2.0 before an open
  // and without XY precision).
  double BasePointTolerance() const noexcept { return basePointTolerance; }

  // ======== geometric_network_repair.cpp ========
  // The repair tool's set run over `featureSet` (E_POINTER for null).
  HRESULT RepairConnectivityInArea(IUnknown* featureSet, IUnknown* area, IUnknown* removedFeatures,
                                   VARIANT_BOOL searchComplexEdges, VARIANT_BOOL allowClustering) override;
  HRESULT RepairConnectivityWithLog(VARIANT_BOOL checkOnly, BSTR logPath, IObjectSet** errorSelection,
                                    VARIANT_BOOL* changesMade, IUnknown* progress) override;
  HRESULT RepairConnectivityOfFeatures(IUnknown* features) override;

  // ======== geometric_network_rules.cpp (net-rules) ========
  HRESULT AddConnectivityRule(IValidationRule* rule) override;
  HRESULT RemoveConnectivityRule(IValidationRule* rule) override;
  HRESULT EnumConnectivityRules(IRuleEnumerator** rules) override;
  HRESULT EnumConnectivityRulesOfSubtype(LONG classId, LONG subtype, IRuleEnumerator** rules) override;
  HRESULT RemoveSubtypeRules(LONG classId, LONG subtype) override;

  // ======== geometric_network_queries.cpp (net-queries) ========
  HRESULT GetOwnerFeatureDataset(IFeatureDataset** dataset) override;
  // Not implemented: null and E_NOTIMPL, after clearing the move-trace valid flag.
  HRESULT ReservedOperation(IUnknown** out) override;
  HRESULT GetAncillaryJunctionClasses(LONG kind, IEnumDatasetClasses** classes) override;
  HRESULT SetFlowSourcesAndSinks() override;
  HRESULT FlowOperation(VARIANT argument) override;
  HRESULT GetMemberClassesOfType(LONG featureType, IEnumDatasetClasses** classes) override;
  HRESULT FindEdgeElementAt(IImportedGeometry* geometry, LONG* eid) override;
  HRESULT FindJunctionElementAt(IImportedGeometry* geometry, LONG* eid) override;
  HRESULT GetLogicalNetwork(IUnknown** logicalNetwork) override;
  HRESULT GetNetworkType(LONG* networkType) override;
  HRESULT FindNetworkFeaturesAt(IImportedGeometry* point, LONG featureType, IFeatureEnumerator** features) override;
  HRESULT GetEdgeElementByEID(LONG eid, IUnknown** element) override;
  HRESULT GetJunctionElementByEID(LONG eid, IUnknown** element) override;
  HRESULT GetNetworkFeatureByRef(IUnknown* reference, IUnknown** feature) override;
  // The larger of |x + y| * 1e-11 and the base point tolerance. E_POINTER (a null point too);
  // E_INVALIDARG for a geometry that is no point; *tolerance is written only on S_OK.
  HRESULT ToleranceAtPoint(IUnknown* point, double* tolerance) override;
  HRESULT SnapTolerance(double* tolerance) override;
  // Hands the class each weight the logical network associates with its table's field, then this
  // network. E_POINTER; E_FAIL without a logical network and E_NOINTERFACE for a class that is no
  // network class (both reported); the first refusal (0x80040653 for a field the class lacks;
  // weights handed before it stay).
  HRESULT AttachNetworkClass(IGeometryClass* featureClass) override;
  // The features of `featureType` (7 to 10) meeting `extent` grown by the snap tolerance, in member
  // order and search order; with `proximity` only those within `maximumDistance` of it. S_OK with an
  // enumerator (possibly empty); E_POINTER; E_INVALIDARG for another type; 0x80041203 (reported) for a
  // shape outside its class's spatial reference; a failed search or shape read. The extent's corners
  // are put back on every return; no enumerator on failure.
  HRESULT FeaturesInExtent(IImportedShape* extent, IImportedGeometry* proximity, double maximumDistance,
                           LONG featureType, IFeatureEnumerator** features) override;
  // The orphan junctions meeting `geometry` (within `maximumDistance` of `proximity` when given).
  HRESULT OrphanJunctionsNear(IImportedGeometry* geometry, IImportedGeometry* proximity, double maximumDistance,
                              IFeatureEnumerator** features);
  // The edge elements of a feature in chain order: the logical network's answer, else the feature's
  // own list.
  HRESULT EdgeElementsOfFeature(ILogicalNetworkSubElements* subElements, IUnknown* feature, LONG userClassId,
                                LONG userId, IEnumNetworkEID** edges);

  // ======== geometric_network_registration.cpp (net-register) ========
  // Makes `featureClass` a member: checks it (Z agreement, name, shape, the orphan junction class's
  // name free at the first registration), registers it with the logical network with its enabled
  // field ("Enabled" for a null or empty name) and, for a non-zero `ancillaryRoleKind`, its
  // ancillary-role field ("AncillaryRole"), binds those fields to their domains (the ancillary-role
  // one for kind 1 only), makes the orphan junction class at the first registration, links the class
  // to the network and writes its GDB_FeatureClasses.GeomNetworkID. S_OK; 0x80040508 (Z differs),
  // 0x80040403 (the orphan class's name), 0x8004170C (geometry type), 0x8004050C (orphan class's
  // table exists), 0x80040653 (a network field missing), reported against IGeometricNetworkAccess;
  // the failure of a step. On failure the class is unlinked, taken out of the logical network and out
  // of the member list, and the network's Z is as it was; domains and field records written stay. A
  // member offered again is not added twice, and a failure leaves it the member it was.
  HRESULT AddNetworkClass(IGeometryClass* featureClass, BSTR enabledFieldName, LONG ancillaryRoleKind,
                          BSTR ancillaryRoleFieldName) override;

  // ======== geometric_network_feature_adding.cpp (net-junctions) ========
  // A network feature enters the logical network: it creates its elements (their failure is
  // answered), then by feature type: a simple junction takes the junction path (refusing an orphan
  // on an existing junction); edges take the edge path; complex junctions absorb the orphans at
  // their connection points; other types S_OK. E_POINTER; E_NOINTERFACE for a feature that is no network feature.
  HRESULT AddFeature(IFeatureRow* feature) override;
  // The junction path for a junction whose element exists (an orphan on a junction allowed).
  HRESULT ConnectJunction(ISimpleJunctionAccess* junction, LONG element, IImportedGeometry* shape,
                          VARIANT_BOOL connectEdges) override;
  // The edges of `absorbed` (a simple junction) moved onto `keeperElement` (each edge element
  // re-created with a new sub ID, its feature stored), then `absorbed` deleted, told its replacement
  // (IPendingJunctionEID). `keeper` is not used. A complex junction has no connection point -1:
  // 0x80041017 (reported with IGeometricNetworkAccess), nothing moved.
  HRESULT AbsorbJunction(ISimpleJunctionAccess* keeper, LONG keeperElement, IUnknown* absorbed) override;
  // A new stored orphan junction at `location` (its junction element in *element, -1 until then; its
  // ISimpleJunctionAccess in *junction when asked). E_POINTER without `element`; the failure of a step.
  HRESULT CreateOrphanJunction(IImportedGeometry* location, LONG* element, ISimpleJunctionAccess** junction) override;

 private:
  HRESULT AddSimpleJunction(IFeatureRow* feature, IEnumNetworkEID* elements);
  HRESULT AddEdgeFeature(IFeatureRow* feature, IEnumNetworkEID* elements);
  HRESULT AddComplexJunctionFeature(IFeatureRow* feature, IEnumNetworkEID* elements);
  void RemoveCreatedElements(IEnumNetworkEID* elements, LONG elementType);
  // Checks the shape against the junction's class (0x80041203), merges it with a coincident junction
  // (an orphan on a junction refused with 0x80041707 when `refuseOrphanOnJunction`; two junctions
  // with a shared edge feature 0x80040563), else connects it to the edges through it.
  HRESULT ConnectJunctionCore(ISimpleJunctionAccess* junction, LONG element, IImportedGeometry* shape,
                              bool connectEdges, bool refuseOrphanOnJunction);
  HRESULT MergeCoincidentJunction(ISimpleJunctionAccess* junction, LONG element, IImportedGeometry* shape,
                                  LONG ownClassId, LONG ownOid, LONG orphanClassId, bool refuseOrphanOnJunction,
                                  bool* coincident);
  // The edges through a junction alone at `shape` (geometric_network_edge_splitting.cpp): the first
  // simple edge not yet connected to it is split there; else every complex edge not connected to it
  // gets it as a mid-span junction (none once one of them ends there); an orphan among neither is
  // folded into a complex junction there. S_OK; the failure of a step.
  HRESULT ConnectJunctionToEdges(ISimpleJunctionAccess* junction, LONG element, IImportedGeometry* shape, bool orphan);
  HRESULT JunctionsShareEdgeFeature(LONG first, LONG second, LONG* noSharedEdge);
  // The edges at the junction's element moved onto `keeperElement`: a simple junction's element,
  // or a custom complex junction's at connection point `connectionIndex` (its own internal edges
  // left alone). A simple junction is then told its replacement and deleted; a complex junction
  // never is. 0x80041017 / 0x80041018 (reported with IGeometricNetworkAccess) for a connection
  // point that is missing or no point; the failure of a step (what moved before it stays).
  HRESULT MoveJunctionEdges(LONG keeperElement, IFeatureRow* junction, LONG connectionIndex);
  // Every edge element at junction element `absorbed` re-created on `keeper` (a new sub ID above
  // every one its feature had), its feature stored with its attributes pending. The edges of
  // feature (keptClassId, keptOid), when named, stay where they are.
  HRESULT ReattachJunctionEdges(LONG absorbed, LONG keeper, LONG keptClassId = 0, LONG keptOid = -1);
  HRESULT DeleteFreedJunction(IFeatureRow* junction);
  HRESULT ReattachEdge(ILogicalNetworkEdit* edit, LONG edge, LONG classId, LONG oid, LONG subId, LONG from, LONG to);
  HRESULT OrphanClassId(LONG* classId);
  HRESULT AddOrphanJunctionElement(LONG oid, LONG classId, LONG* element);

  // ---- Connecting edges and splitting them at junctions (net-connect) ----
  // geometric_network_edge_connecting.cpp and geometric_network_edge_splitting.cpp. Feature lists hold
  // one reference per entry.
  using FeatureList = std::vector<InterfacePtr<IFeatureRow>>;

 public:
  // IGeometricNetworkAccess op 8: `edge` split where it passes nearest `point`, at the junction there
  // (one already on the edge's chain splits it without a new element; none there: a new orphan
  // junction). The two new features in *newFeatures, from part first. S_OK; E_POINTER;
  // E_INVALIDARG for a point that is no point; 0x80041013 (reported against IFeatureShapeEdits) at an
  // end of the edge; the failure of a step (elements and features made before it stay).
  HRESULT SplitEdgeAtPoint(IFeatureRow* edge, IImportedGeometry* point, IObjectSet** newFeatures) override;
  // Whether two points coincide (network_feature_helpers::PointsCoincide). S_OK; E_POINTER;
  // 0x80040909 (reported against IGeometricNetworkAccess) when the first point has no spatial
  // reference.
  static HRESULT PointsCoincide(IPointCoords* first, IPointCoords* second, bool* coincide);

 private:
  // AddFeature's edge path: each end of the new edge (from end first) splits the simple edge passing
  // through it, else becomes a mid-span junction of the complex edge passing through it, else is
  // replaced by the default junction of the edge's rules; an end junction that is complex or already
  // has other edges is left alone. S_OK; 0x80041203, 0x80040507 (reported); the failure of a step
  // (the from end's work stays when the to end fails).
  HRESULT ConnectEdgeEnds(IEdgeFeatureAccess* edge);
  struct EdgeEnd;
  HRESULT ConnectEdgeEnd(IFeatureRow* newEdge, EdgeEnd& end, EdgeEnd& otherEnd, bool* collected);
  HRESULT SplitEdgeAtEnd(IFeatureRow* newEdge, EdgeEnd& end, EdgeEnd* toEnd, IFeatureRow* other);
  HRESULT ConnectComplexEdgeAtEnd(IFeatureRow* newEdge, EdgeEnd& end, IFeatureRow* other);
  // The network edges whose shapes lie within the point tolerance at `from` of either point: simple
  // edges first, then complex ones, each group in search order.
  HRESULT CollectEdgesAtEnds(IPointCoords* from, IPointCoords* to, FeatureList* fromList, FeatureList* toList);
  // The entries of `source` that are complex edges (type 10) or that are not (type 8), in order.
  static void FilterEdgesByKind(LONG featureType, const FeatureList& source, FeatureList* target);
  bool IsFeatureNearPoint(IFeatureRow* feature, IPointCoords* point);
  // An orphan end junction replaced by the default junction of the first edge connectivity rule
  // between the new edge and `otherEdge` (either way round); a rule naming no default junction (-1)
  // replaces nothing. *replaced tells whether it was. S_OK; the failure of a step.
  HRESULT ApplyEdgeRuleDefaultJunction(IFeatureRow* endJunction, IFeatureRow* newEdge, IFeatureRow* otherEdge,
                                       LONG otherSubtype, bool* replaced);
  // A new junction of class `classId` and `subtype` at the place of `oldJunction`, which gives it its
  // edges and is deleted; the new junction stored.
  HRESULT ReplaceWithDefaultJunction(IFeatureRow* oldJunction, LONG classId, LONG subtype);
  // Hands `shape` to the change observer when one is set (its answer is not looked at).
  void TellChangeObserver(IImportedGeometry* shape);

  // Splits the edge at junction element `junction` at `point`: `edge` when it is simple (nothing when
  // the junction is one of its ends), else the first simple edge there, else the first complex edge
  // there not ending at the point. S_OK (no set when nothing was split); E_POINTER; E_FAIL when no
  // edge is there; 0x80041203, 0x80040507 (reported); the failure of a step.
  HRESULT SplitEdgeAtJunction(LONG junction, IImportedGeometry* point, IEdgeFeatureAccess* edge,
                              IObjectSet** newFeatures);
  // Splits `edge` at `junction`, whose element `element` lies on the edge's chain when `onEdge`.
  HRESULT SplitEdgeWithJunction(IFeatureRow* junction, LONG element, IImportedGeometry* point, bool onEdge,
                                IFeatureRow* edge, IObjectSet** newFeatures);
  struct EdgeChain;
  HRESULT ReadEdgeChain(IFeatureRow* edge, EdgeChain* chain);
  HRESULT SplitIndexAtPoint(IFeatureRow* edge, IImportedGeometry* point, const EdgeChain& chain, LONG* index);
  HRESULT SplitAlongChain(EdgeChain& chain, LONG junction, IImportedGeometry* point, LONG index, bool insertJunction,
                          IObjectSet** newFeatures);
  HRESULT OrientChain(EdgeChain& chain, IImportedGeometry* splitShape, bool insertJunction, LONG* index);
  HRESULT AddChainEdges(LONG classId, LONG oid, const std::vector<LONG>& junctions, LONG firstSubId);
  static HRESULT AssignSplitParts(IFeatureRow* feature, IImportedGeometry* shape, bool firstPart, LONG partIndex);
  HRESULT JunctionTouchesFeature(LONG junction, IFeatureRow* feature, bool* touches);
  HRESULT FindSplitJunction(IFeatureRow* edge, IImportedGeometry* point, InterfacePtr<IFeatureRow>* junction,
                            LONG* element, bool* onEdge);
  // Whether junction element `element` is an end of an element of `edge`.
  HRESULT IsJunctionOnEdge(LONG element, IEdgeFeatureAccess* edge, bool* connected);
  HRESULT ConnectComplexEdgesThrough(LONG element, IImportedGeometry* shape);
  // Complex edge `edge` gets junction element `element` mid-span at `shape` and is stored, unless the
  // element is already on it or `shape` is one of its ends (*atEnd). S_OK; 0x80041203 (reported) for
  // an edge whose shape is not in its class's spatial reference; the failure of a step.
  HRESULT ConnectComplexEdgeMidSpan(IFeatureRow* edge, LONG element, IImportedGeometry* shape, bool* atEnd);
  // The orphan's edges moved onto the complex junction's element at its place, and the orphan
  // deleted; nothing changes when the complex junction has no element there.
  HRESULT FoldOrphanIntoComplexJunction(IComplexJunctionAccess* complexJunction, IFeatureRow* orphan,
                                        LONG orphanElement);
  // A feature's (object-class ID, object ID).
  static HRESULT FeatureUserIds(IFeatureRow* feature, LONG* classId, LONG* oid);

 public:
  // ======== geometric_network_complex_junctions.cpp (cx-junction) ========
  // A complex junction connected at its connection points (`complexJunction` any interface of it;
  // each connection point's geometry must be a point: 0x8004050A, reported with
  // IGeometricNetworkAccess). Each answers S_OK with nothing done for a junction without connection
  // points, and the failure of a step (connections made before it stay).
  // ConnectComplexJunction (AddFeature's complex junction path too): at each connection point the
  // first orphan junction there gives its edges to the point's element and is deleted.
  HRESULT ConnectComplexJunction(IUnknown* complexJunction) override;
  // Simple edges passing through a connection point are split there; complex edges passing through
  // one get its element mid-span (one ending there is left alone). E_FAIL when the junction has no
  // element at a point an edge passes.
  HRESULT ConnectComplexJunctionEdges(IUnknown* complexJunction) override;
  // Orphan junctions at the connection points folded into the complex junction (other junctions
  // there are left alone).
  HRESULT ReattachComplexJunction(IUnknown* complexJunction) override;

 private:
  struct ConnectionPoints;
  HRESULT CollectConnectionPoints(IUnknown* complexJunction, ConnectionPoints* points);
  // Whether `feature`'s shape lies within `tolerance` of `point`.
  static bool IsNearPoint(IFeatureRow* feature, IImportedGeometry* point, double tolerance);
  // The index of the first connection point within the tolerance of `feature`'s shape (-1: none).
  static LONG FirstConnectionPointNear(IFeatureRow* feature, const ConnectionPoints& points);
  // Connects each edge of `featureType` (simple or complex) near a connection point at the first
  // such point, through ConnectEdgeAtPoint with the junction's element there (E_FAIL when it has none).
  HRESULT ConnectEdgesAtPoints(IComplexJunctionAccess* junction, const ConnectionPoints& points, LONG featureType);
  // A simple edge not yet on `element` is split there; a complex edge gets it mid-span.
  HRESULT ConnectEdgeAtPoint(IFeatureRow* edge, LONG featureType, LONG element, IImportedGeometry* point);

 public:
  // ======== geometric_network_orphan_class.cpp (net-register) ========
  // The member class named after the network with "_Junctions" appended: the member-class lookup's
  // answer (E_INVALIDARG when it is no member). E_POINTER.
  HRESULT GetOrphanJunctionClass(IGeometryClass** junctionClass) override;
  // The smallest level-0 spatial-index grid size among the classes of `classes` (the first geometry
  // field of each; classes whose geometry definition has no positive grid size are passed over);
  // 1000 when none has one. S_OK; E_FAIL for a null container; E_POINTER; the container's or a
  // class's failure.
  static HRESULT SmallestGridSize(IClassContainer* classes, double* size);

  // ======== geometric_network_deletion.cpp (net-delete) ========
  // IDataset: CanDeleteNetwork and DeleteNetwork.
  HRESULT CanDelete(VARIANT_BOOL* can) override;
  HRESULT Delete() override;
  // IDeletableDataset. DeleteClassRecords: the GDB_GeomNetworks row, the metadata row, every
  // connectivity rule, the member classes made simple feature classes, the logical network's
  // records, in one transaction (a caller's left open; a failure aborts one started here).
  // DropDataset: the orphan junction class and "<name>_BUILDERR" (when they open; one deleted
  // already is no failure), then the logical network's tables. Both 0x8004020A (reported) for a deleted network
  // or one whose logical network is deleted, E_FAIL without a logical network. DiscardCachedRows:
  // the logical network's (E_FAIL without one). MarkDeleted: the network lets its logical network
  // go and is deleted, the file untouched; 0x8004020A (reported against IDataset) the second time.
  HRESULT DeleteClassRecords() override;
  HRESULT DropDataset() override;
  HRESULT DiscardCachedRows() override;
  HRESULT MarkDeleted() override;
  // NetworkType of the network's GDB_GeomNetworks row into networkType and *type: S_OK for 0 or 1;
  // E_FAIL for any other value or one that is no integer; 0x80040653 (reported against
  // IGeometricNetworkAccess) without the column; E_POINTER; the failure of opening the table or
  // fetching the row. *type is written only with S_OK.
  HRESULT ReadNetworkType(IWorkspace* workspace, LONG* type);
  // FALSE when the connected user does not own the network (whatever the logical network says),
  // else the logical network's answer. S_OK; E_POINTER; E_FAIL without a logical network; the
  // failure of the owner test or of the logical network.
  HRESULT CanDeleteNetwork(VARIANT_BOOL* can);
  // The records, then the tables; then the network is deleted and the workspace told. 0x8004020A
  // (reported) for a deleted network; E_FAIL when CanDeleteNetwork answers FALSE (nothing changed);
  // the first failing step's code.
  HRESULT DeleteNetwork();

  // ======== geometric_network_transform_group.cpp: transform groups ========
  // Works through `group` (ITransformGroupAccess) class by class (NextGroup, then RemoveKey): mode 1
  // moves each class's set by the description's translation (an IAffineTransformation: its
  // spatial reference and dx, dy, as a two-point line from (0, 0) to (dx, dy)); mode 3 rotates it
  // by the description's angle about its origin; mode 4 (no description) pushes each feature's
  // network attributes and stores the set; any other mode leaves the class's features as they are.
  // S_OK (an empty group at once); E_FAIL, without a report, for mode 2 once the first class is
  // open; E_POINTER for a null group; E_NOINTERFACE for a group or description without its
  // interface; the failure of a step (the classes handled before stay handled).
  HRESULT ProcessTransformGroup(IUnknown* group, LONG mode, IUnknown* description) override;

 private:
  HRESULT MoveClassSet(IClassSetOperations* operations, IObjectSet* features, IUnknown* description);
  HRESULT RotateClassSet(IClassSetOperations* operations, IObjectSet* features, IUnknown* description);
  static HRESULT StoreClassSet(IClassSetOperations* operations, IObjectSet* features);

 public:
  // ======== geometric_network_feature_deleting.cpp: deleting features ========
  // Takes the network's own features out of `features` and deletes them with what the deletion
  // makes invalid: edges and orphan junctions as whole features with all their elements; the edge
  // features ending at a deleted orphan junction too, except a complex edge passing through it that
  // is not being deleted, whose two elements there become one (the next free sub ID); a simple
  // junction with edges of other features is replaced by a new orphan junction at its place, which
  // takes the edges; a custom complex junction gets one at each connection point where edges of
  // other features end, and goes with all its elements. Features are deleted with one delete-set call per class, elements with one
  // delete call per element type and phase. The change observer, when set, sees the shape of each
  // feature deleted as it is, and is released (it serves one call). Other networks' features and
  // plain features stay in the set. S_OK; E_POINTER; E_FAIL (0x80004005) when a class refuses to
  // delete a batch; 0x80040507 (reported) for edge counts or ends the logical network cannot give;
  // 0x80041017 / 0x80041018 (reported) for a complex junction's connection point missing or no
  // point; the failure of a step. No rollback: what
  // was deleted, merged or made before a failure stays, and taken features stay out of the set.
  HRESULT DeleteFeatures(IObjectSet* features) override;
  // The change observer (an IShapeObserver) with a new reference: S_OK; S_FALSE with null when none
  // is set; E_POINTER. Invalidates the move-trace cache.
  HRESULT GetChangeObserver(IUnknown** observer) override;
  // Holds `observer` (null clears) and lets the previous one go; the one held already is kept
  // as it is. S_OK.
  HRESULT SetChangeObserver(IUnknown* observer) override;
  // The feature's edge elements in chain order (the logical network's, else the feature's own
  // list) and its junction chain. S_OK; E_POINTER (outputs null); the failure of either list
  // (both outputs null).
  HRESULT ElementsOfFeature(LONG userClassId, LONG userId, IEnumNetworkEID** edges,
                            IEnumNetworkEID** junctions) override;
  // (geometric_network_search_envelope.cpp) The envelope of the two points grown on every side by
  // the tolerance at `first`, as the search extent of an edge's ends. S_OK; E_POINTER;
  // E_INVALIDARG when either is no point.
  HRESULT TwoPointGeometry(IImportedGeometry* first, IImportedGeometry* second, IImportedGeometry** geometry) override;
  // Whether `feature` is a network feature whose geometric network is this one (COM identity).
  bool IsOwnNetworkFeature(IUnknown* feature);
  // The feature's object-class ID (through its class's IGeometryClass) and object ID.
  static HRESULT GetFeatureUserIds(IFeatureRow* feature, LONG* classId, LONG* oid);
  // Whether `set` holds the feature (classId, oid). The set is reset, before and after the walk:
  // a caller walking it starts again. The failure of reading a member.
  static HRESULT IsFeatureInSet(LONG classId, LONG oid, IObjectSet* set, bool* found);
  // The features `oids` of class `classId` (looked up through the owning feature dataset's
  // IClassContainer), through one get-by-IDs call.
  HRESULT GetFeaturesByOids(LONG classId, LONG count, const LONG* oids, IFeatureRowCursor** cursor);
  // The feature owning element `eid` of `elementType` (member classes only).
  HRESULT GetElementFeature(LONG eid, LONG elementType, IFeatureRow** feature);

 private:
  // The working state of one DeleteFeatures call (geometric_network_feature_deleting.cpp).
  struct FeatureDeletion;
  HRESULT TakeOwnFeatures(IObjectSet* features, FeatureDeletion& deletion);
  HRESULT TakeOwnFeature(IFeatureRow* feature, IObjectSet* features, FeatureDeletion& deletion);
  HRESULT DeleteOrphanJunctionElement(LONG classId, LONG oid, LONG junction, IObjectSet* features,
                                      FeatureDeletion& deletion);
  HRESULT MergeEdgeElements(LONG first, LONG second, LONG junction, FeatureDeletion& deletion);
  HRESULT CollectCascade(FeatureDeletion& deletion);
  void TellChangeObserver(IObjectSet* deleted);
  // Deletes `features` class by class: one batch per owning table through its delete-set call.
  // S_OK; E_FAIL when a class refuses a batch (the set keeps what was not handed over).
  static HRESULT DeleteFeaturesByClass(IObjectSet* features);
  HRESULT DeleteCollectedElements(FeatureDeletion& deletion);
  HRESULT ReplaceJunctions(FeatureDeletion& deletion);
  // A new orphan junction at the junction's place (a simple junction's shape, index -1; else the
  // place of connection point `connectionIndex`) takes over the edges there (MoveJunctionEdges).
  HRESULT ReplaceJunctionByOrphan(IFeatureRow* junction, LONG connectionIndex);

  // ---- A complex junction leaving the network (geometric_network_complex_junction_deleting.cpp) ----
  // Each connection point where an edge of another feature ends is given to a new orphan junction;
  // then the feature is deleted through its class and its junction and edge elements join
  // `junctionElements` and `edgeElements` for the caller to delete. A junction without connection
  // points is deleted all the same. 0x80041017 / 0x80041018 (reported with
  // IGeometricNetworkAccess) for a connection point missing or no point; E_FAIL when its class
  // refuses the deletion; the failure of a step (orphans made before it stay).
  HRESULT ReplaceComplexJunction(IFeatureRow* junction, std::vector<LONG>* junctionElements,
                                 std::vector<LONG>* edgeElements);
  // Connection point `index` of custom complex junction `junction` (any interface of it): its point
  // geometry and, when `element` is given, the junction's element there (IComplexJunctionAccess).
  // 0x80041017 when the connection point cannot be had, 0x80041018 when its geometry is no point
  // (both reported with IGeometricNetworkAccess); the failure of the geometry or element look-up.
  HRESULT ConnectionPointAt(IUnknown* junction, LONG index, InterfacePtr<IImportedGeometry>* point, LONG* element);
  // Whether an edge at junction element `junction` belongs to another feature than (classId, oid).
  HRESULT HasEdgeOfOtherFeature(LONG junction, LONG classId, LONG oid, bool* found);

  // ======== geometric_network_validation.cpp: connectivity validation of one feature ========
 public:
  // INetworkRuleValidation op 4: *valid VARIANT_TRUE when the feature's connections obey the
  // connectivity rules, else VARIANT_FALSE and the first violation's message in a new BSTR (unless
  // `message` is null; not written for a valid feature). No rules: valid, the logical network not
  // read. S_OK; E_POINTER for a null `valid` or feature; E_NOINTERFACE for a feature neither edge nor
  // junction; the failure of loading the rules or of a step (*valid false when it came while a
  // message's names were read).
  HRESULT ValidateNetworkFeature(IUnknown* feature, BSTR* message, VARIANT_BOOL* valid) override;
  // INetworkRuleValidation op 2, not implemented: E_POINTER for a null `out`, else E_NOTIMPL (`out`
  // untouched).
  HRESULT ReservedRuleOperation(VARIANT value, IUnknown** out) override;
  // INetworkRuleValidation op 3, the set form, not implemented: E_POINTER for a null `out`; else *out
  // null, the rules loaded (their failure answered), the rows of `features` (an IRowCursor) fetched
  // to its end unused, and E_NOTIMPL.
  HRESULT ValidateFeatureSet(IUnknown* features, IUnknown** out) override;
  // INetworkRuleValidation ops 5 and 6, reserved and not implemented: *out null and E_NOTIMPL
  // (E_POINTER for a null `out`).
  HRESULT ReservedOperationFive(VARIANT value, IUnknown** out) override;
  HRESULT ReservedOperationSix(VARIANT value, IUnknown** out) override;
  // A feature's class ID, object ID and subtype; a junction element's owner is recorded with them.
  struct ValidatedFeature {
    LONG classId = -1;
    LONG oid = -1;
    LONG subtype = 0;
  };
  struct JunctionRecord {
    LONG element = 0;
    ValidatedFeature owner;
  };

 private:
  // Each answers S_OK with *valid and, for a violation, the first one's message in *message; or the
  // failure of the logical network, of a class or feature fetch or of a subtype read; 0x80040507
  // (reported against IGeometricNetworkAccess) for a negative edge count at a junction element.
  // The rules must be loaded.
  HRESULT ValidateEdgeFeature(IFeatureRow* feature, String* message, bool* valid);
  // One junction of an edge's chain: the edge's own elements there recorded, the edge alone there
  // paired with the junction by a junction rule, another feature's edge there met through an edge
  // rule listing the junction.
  HRESULT CheckEdgeAtJunction(const ValidatedFeature& self, LONG junction, std::vector<JunctionRecord>* records,
                              String* message, bool* valid);
  HRESULT CheckEdgeCardinality(const ValidatedFeature& edge, const std::vector<LONG>& chain,
                               const std::vector<JunctionRecord>& records, String* message, bool* valid);
  HRESULT ValidateJunctionFeature(IFeatureRow* feature, String* message, bool* valid);
  HRESULT CheckJunctionCardinality(const ValidatedFeature& junction, const std::vector<LONG>& elements,
                                   String* message, bool* valid);
  // Message 263: edge pair A may not meet edge pair B through junction element `junction`.
  HRESULT FormatEdgeViaJunctionMessage(const ValidatedFeature& a, LONG classB, LONG subtypeB, LONG junction,
                                       String* message);
  // The feature owning element `eid` of `elementType`, with its class ID, object ID and subtype.
  HRESULT ElementOwnerFeature(LONG eid, LONG elementType, ValidatedFeature* owner);
  // A feature's class ID, object ID and subtype (ISubtypedRow).
  static HRESULT ReadValidatedFeature(IFeatureRow* feature, ValidatedFeature* ids);
  // The junction elements of a junction feature: one per connection point of a complex junction,
  // else the simple junction's element.
  HRESULT JunctionElementsOf(IFeatureRow* feature, std::vector<LONG>* elements);
  // The class name and the subtype name of member class `classId`'s subtype `subtype`.
  HRESULT ClassAndSubtypeNames(LONG classId, LONG subtype, String* className, String* subtypeName);

 public:

 protected:
  void* FindInterface(REFIID iid) noexcept override;

 private:
  // ======== geometric_network.cpp (net-core) ========
  ~GeometricNetwork() override;
  // OpenNetwork and OpenNetworkWithoutKeyword, with the settings as the logical network takes them.
  HRESULT Open(IDataset* dataset, LONG networkId, BSTR networkName, VARIANT setting1, VARIANT_BOOL create,
               BSTR keyword, VARIANT setting3);
  // Open without its report of a failure that left no error information.
  HRESULT OpenRecords(IDataset* dataset, LONG networkId, BSTR networkName, VARIANT setting1, VARIANT_BOOL create,
                      BSTR keyword, VARIANT setting3);
  // The steps of Open.
  HRESULT ReadBasePointTolerance(IDataset* dataset);
  static HRESULT FindOpenWorkspace(IDataset* dataset, IWorkspace** workspace);
  HRESULT LoadMemberClassIDs(IWorkspace* workspace);
  HRESULT LoadMemberClassIDsFromCache(IWorkspace* workspace, bool* loaded);
  HRESULT LoadMemberClassIDsBySql(IWorkspace* workspace);
  HRESULT OpenLogicalNetwork(IWorkspace* workspace, bool create, VARIANT setting1, BSTR keyword, VARIANT setting3);
  // The logical network's IEditSessionSink, or null.
  InterfacePtr<IEditSessionSink> LogicalNetworkSessionSink();
  // Takes back a weak hold asked of the logical network (HoldWorkspaceWeakly), then lets go of it.
  void LetGoOfLogicalNetwork() noexcept;
  // The orphan junction class's and the logical network's IDatasetLifecycle: E_FAIL when either is
  // missing.
  HRESULT VersioningParticipants(InterfacePtr<IDatasetLifecycle>* orphans, InterfacePtr<IDatasetLifecycle>* logical);

  double basePointTolerance = 2.0;               // 2 / XY units of the feature dataset's reference
  InterfacePtr<INetworkErrorDetection> errorDetector;
  InterfacePtr<IUnknown> logicalNetwork;
  bool workspaceHeldWeakly = false;              // the logical network was asked to (HoldWorkspaceWeakly)
  LONG networkType = 0;                          // 0 street network, 1 utility network
  InterfacePtr<IUnknown> lockFollowingClass;     // the held lock object (HoldLockOf)
  VARIANT_BOOL reshapeOption = VARIANT_FALSE;    // the option flag of moves
  VARIANT_BOOL classesHaveZ = VARIANT_FALSE;
  VARIANT_BOOL zKnown = VARIANT_FALSE;
  InterfacePtr<IUnknown> changeObserver;
  InterfacePtr<IUnknown> elementDescriptor;      // the logical-network component's descriptor
  InterfacePtr<IUnknown> buildReferences[4];     // a reconcile's networks (ReconcileNetwork order)
  VARIANT_BOOL buildOption = VARIANT_FALSE;      // a reconcile's side: nonzero the first side

  // ======== geometric_network_queries.cpp (net-queries) ========
 public:
  // A junction class with an ancillary role, and the field that holds the role of its features.
  struct AncillaryClass {
    InterfacePtr<IGeometryClass> featureClass;
    String roleField;
  };

 private:
  // The member classes of `featureType`, in member order, one reference each appended to `kept`
  // (which the caller releases); the first failure is returned.
  HRESULT CollectClassesOfType(LONG featureType, BaseArray<IGeometryClass*>& kept);
  // The simple, then the complex junction classes whose ancillary-role flag is `kind`, with the
  // field the logical network names for the role ("AncillaryRole" when it names none).
  HRESULT CollectAncillaryClasses(LONG kind, std::vector<AncillaryClass>& found);
  // The larger of 1e-11 * |x + y| and the base point tolerance.
  double PointToleranceAt(double x, double y) const noexcept;
  // The first network feature of `featureType` at `point` (null, S_FALSE, when none is there).
  HRESULT FirstFeatureAt(IImportedGeometry* point, LONG featureType, IFeatureRow** feature);
  // The feature that owns element `eid` of `elementType`, and the element's sub ID.
  HRESULT ElementFeature(LONG eid, LONG elementType, IFeatureRow** feature, LONG* subId);
  // ---- the move-trace cache ----
  // Valid flag false.
  void InvalidateMoveTrace() noexcept;
  // Valid flag false; both record lists emptied and their storage freed.
  void ClearMoveTrace() noexcept;
  // When the cache is valid and was made for `key`: its records appended to `trace` (the cache
  // unchanged) and true; else false, nothing appended.
  bool CopyMoveTrace(const MoveTraceKey& key, MoveTrace* trace) const;
  bool moveTraceValid = false;
  MoveTraceKey moveTraceKey;
  std::vector<MoveTraceEdgeRecord> moveTraceEdges;
  std::vector<MoveTraceJunctionRecord> moveTraceJunctions;
  // The (class ID, object ID) of the junctions MoveTracedJunctions is moving; empty otherwise.
  std::vector<std::pair<LONG, LONG>> movingJunctions;

  // ======== geometric_network_rules.cpp (net-rules): the connectivity rules ========
  // Loads both rule lists once (the first call that needs them), and again once a transaction has
  // ended since a change of them that the caller's transaction held (FollowCallersTransactionEnd): S_OK; the
  // failure of the workspace or of reading the rules (connectivity_rule_rows.h), after which both
  // lists are empty and the flag clear, so that the next call loads again.
  HRESULT EnsureRulesLoaded();
  // The junction pair of the first junction rule (in list order) that is the default junction of
  // edge pair (edgeClassId, edgeSubtype), and its position, a rule of junction pair `*passedOver`
  // (when given) passed over: S_OK; S_FALSE with -1 in all three when none is; E_POINTER; the
  // failure of loading or reading a rule (the outputs -1).
  HRESULT FindDefaultJunction(LONG edgeClassId, LONG edgeSubtype, LONG* junctionClassId, LONG* junctionSubtype,
                              LONG* position, const RulePair* passedOver = nullptr);
  // The rules of subtype `subtype` of an edge class, with the junction rules only its edge rules
  // needed, and of a junction class, with every edge rule listing it: each rule's rows deleted, then
  // the rule taken out of its list. S_OK; the first failure (the rules removed before it stay
  // removed). The rules must be loaded.
  HRESULT RemoveEdgeSubtypeRules(LONG classId, LONG subtype);
  HRESULT RemoveJunctionSubtypeRules(LONG classId, LONG subtype);
  // The steps of adding and removing rules.
  void ReleaseRuleLists() noexcept;
  HRESULT IsRuleWellFormed(IValidationRule* rule, bool* ok);
  // Whether `pair` is a subtype of a member edge class (feature type 8 or 10), or of a member
  // junction class (7 or 9).
  bool IsEdgeMember(const RulePair& pair);
  bool IsJunctionMember(const RulePair& pair);
  HRESULT CheckSubtypeNamed(const RulePair& pair);
  HRESULT AddEdgeRule(IRowTable* table, IEdgeConnectionRule* rule);
  HRESULT EdgeRuleExists(const RulePair& from, const RulePair& to, bool* exists);
  HRESULT WriteEdgeRule(IRowTable* table, IEdgeConnectionRule* rule, RuleListChanges& changes);
  HRESULT JunctionRuleKnown(const RulePair& edge, const RulePair& junction, const RuleListChanges& changes,
                            bool* known);
  HRESULT AddImpliedJunctionRule(IEdgeConnectionRule* edgeRule, const RulePair& junction, const RulePair& edge,
                                 IRowTable* table, RuleListChanges& changes);
  HRESULT AddJunctionRuleInTransaction(IRowTable* table, IJunctionConnectRuleDefault* rule);
  HRESULT AddJunctionRule(IRowTable* table, IJunctionConnectRuleDefault* rule, RuleListChanges& changes);
  HRESULT MakeDefaultJunctionRule(const RulePair& edge, const RulePair& junction, RuleListChanges& changes);
  HRESULT IsJunctionRuleShared(IJunctionConnectRule* rule, bool* shared);
  HRESULT DeleteEdgeRuleAt(int32_t position);
  HRESULT DeleteJunctionRuleAt(int32_t position);
  HRESULT RemoveImpliedJunctionRules(IEdgeConnectionRule* rule, const RulePair& pair, bool* involved);
  template <class Matches>
  HRESULT RemoveUnsharedJunctionRules(Matches matches);
  bool rulesLoaded = false;
  BaseArray<IEdgeConnectionRule*> edgeRules{16};      // one reference each
  BaseArray<IJunctionConnectRule*> junctionRules{16};  // one reference each

  // ======== geometric_network_registration.cpp (net-register) ========
  // The steps of AddNetworkClass: the registration proper, the checks before any change, the fields
  // recorded with the logical network, their domains, the orphan junction class joined at the first
  // registration, and the undo of a failed registration.
  HRESULT AddNetworkClassCore(IGeometryClass* featureClass, BSTR enabledFieldName, LONG ancillaryRoleKind,
                              BSTR ancillaryRoleFieldName);
  HRESULT CheckNetworkClass(IGeometryClass* featureClass);
  HRESULT RecordNetworkFields(LONG classId, BSTR enabledFieldName, LONG ancillaryRoleKind, BSTR ancillaryRoleFieldName);
  HRESULT ApplyNetworkFieldDomains(IGeometryClass* featureClass, BSTR enabledFieldName, LONG ancillaryRoleKind,
                                   BSTR ancillaryRoleFieldName);
  HRESULT JoinOrphanJunctionClass();
  // Unlinks the class, takes its ID out of the members appended from `membersBefore` on, and takes
  // it out of the logical network: S_OK, or the failure of the schema batch's begin or end.
  HRESULT UndoNetworkClass(IGeometryClass* featureClass, LONG membersBefore);
  HRESULT RemoveFromLogicalNetwork(LONG classId);
  // S_FALSE without members; else the has-Z flag of the first member class.
  HRESULT ReadMemberZAwareness(VARIANT_BOOL* hasZ);
  // Whether a table named after the network with "_Junctions" appended exists.
  HRESULT OrphanJunctionTableExists(VARIANT_BOOL* exists);
  // GDB_FeatureClasses.GeomNetworkID of the class set to the network's ID.
  HRESULT SetClassGeomNetworkID(IUnknown* featureClass);
  // "<network name>_Junctions".
  String OrphanJunctionClassName() const;
  bool IsMemberClassId(LONG classId) const noexcept;
  // Once the caller's transaction that held a rule or member change has ended (CallersTransactionEnded),
  // the rule lists are let go and the member list read again from the file: members that stay keep
  // their order, those the file adds follow, the classes that left are unlinked (their table may
  // have gone with an abort). S_OK; the failure of reading the members, which keeps the list.
  HRESULT FollowCallersTransactionEnd() override;
  HRESULT ReadMembersAgain();
  // After a rollback (CompositeDatasetHelper::TransactionEnded): the rule lists let go and the
  // members read again (ReadMembersAgain); after a rolled-back deletion the logical network is
  // opened again and every member attached to the network again (AttachNetworkClass).
  HRESULT ReadStoredDefinition(bool wasDeleted) override;
  void UnlinkFormerMember(LONG classId) noexcept;

  // ======== geometric_network_orphan_class.cpp (net-register) ========
  // The orphan junction class made in `dataset` (Z as `hasZ`), registered with the logical network
  // with its enabled field and bound to "EnabledDomain"; removed again when a later step fails.
  HRESULT CreateOrphanJunctionClass(IFeatureDataset* dataset, VARIANT_BOOL hasZ, IGeometryClass** junctionClass);
  // The orphan junction class taken out of the logical network and deleted (failures passed over).
  void DiscardOrphanJunctionClass(IGeometryClass* junctionClass);

  // ======== geometric_network_deletion.cpp (net-delete) ========
  // The class's GDB_FieldInfo row of Enabled (`enabled`) or AncillaryRole, and that field in memory,
  // made neither required nor subtype-fixed. S_OK; E_NOINTERFACE for a class or workspace lacking
  // the interfaces needed; E_FAIL without an upper-case function; the statement's failure.
  HRESULT ResetNetworkFieldInfo(IUnknown* featureClass, bool enabled);
  // Removes every connectivity rule of the network (its rule rows of all three tables).
  HRESULT RemoveMemberClassRules();
  // The member classes made simple feature classes again, in member order (unfetchable ones skipped).
  HRESULT ReleaseMemberClasses(IWorkspace* workspace);
  HRESULT ReleaseMemberClass(IWorkspace* workspace, IGeometryClass* member, IUID* featureClassId);
  // The fixed-domain and required flags of field `fieldName` of the class in memory cleared.
  static HRESULT ClearFieldFlags(IUnknown* featureClass, BSTR fieldName);
  // Whether a table of that name opens in the network's workspace.
  bool TableOpens(BSTR tableName);
  // Deletes the orphan junction class, and "<network>_BUILDERR", when their tables open.
  HRESULT DropOrphanJunctionClass();
  HRESULT DropBuildErrorTable();

  // ======== geometric_network_schema_locks.cpp (net-locks) ========
  // The member classes' part of ChangeSchemaLock; `raisedLogical` (the logical network's lock when
  // the request raised it, else null) goes back to shared on a refused exclusive request.
  HRESULT ChangeMemberSchemaLocks(LONG lockType, ISchemaLockControl* raisedLogical);

  // ======== geometric_network_error_detection.cpp (net-errors) ========
  // The error detector made and bound when the network holds none. S_OK (or the bind's success);
  // the creation's failure, E_NOINTERFACE without IErrorDetectorSetup, or the bind's failure, with
  // the new detector let go.
  HRESULT EnsureErrorDetector();

  // ======== geometric_network_rule_altering.cpp (net-rules) ========
  HRESULT AlterJunctionConnectivityRule(IJunctionConnectRuleDefault* rule);
  // The network's own junction rule of (edge, junction): S_OK; S_FALSE (*own empty) when none is.
  HRESULT OwnJunctionRule(const RulePair& edge, const RulePair& junction,
                          InterfacePtr<IJunctionConnectRuleDefault>* own);
  // The rows of an alteration: the default junction moved when `rule` is flagged default, then the
  // rule's row rewritten under the ID of `own`.
  HRESULT WriteAlteredJunctionRule(IWorkspace* workspace, IJunctionConnectRuleDefault* rule,
                                   IJunctionConnectRuleDefault* own, const RulePair& edge, const RulePair& junction,
                                   RuleListChanges& changes);

 public:
  // ======== geometric_network_move_trace.cpp (move-trace): what follows moved features ========
  // Takes this network's features out of `features` and appends to `trace` what moves with them:
  // the junction elements that move (each once), a rigid record per edge element that moves as it
  // is, and a reshape record per edge end that follows a moved junction (both ends, one record each,
  // when the reshape setting is set). `first` names the first feature of the move (null: none); a
  // valid cached trace made for the same first feature, the same network features and the same
  // reshape setting is appended instead of tracing again. S_OK (the set reset); E_POINTER for a
  // null set or trace; 0x80040507 (reported against IStoredRow) for a simple edge without exactly
  // one edge element or an edge whose ends cannot be read, against IGeometricNetworkAccess for a
  // negative edge count; 0x8004170E (reported against IStoredRow) for a moved simple edge whose two
  // ends are one junction; the failure of a step. On failure `trace` holds what was appended and the
  // features taken out of the set stay out. The cache is left as it was; *key (when asked) names
  // the move, for StoreMoveTrace.
  HRESULT TraceMovedFeatures(IObjectSet* features, IUnknown* first, MoveTrace* trace, MoveTraceKey* key = nullptr);
  // The cache holds a copy of `trace`, made for `key`, and is valid: the connected edits of a move
  // keep their trace for the move. E_OUTOFMEMORY (the cache cleared).
  HRESULT StoreMoveTrace(const MoveTraceKey& key, const MoveTrace& trace) noexcept;

 private:
  // The key of a move of `features` (this network's features only) with first feature `first`.
  HRESULT MoveTraceKeyOf(const std::vector<InterfacePtr<IFeatureRow>>& features, IUnknown* first, MoveTraceKey* key);
  // The working state of one trace.
  struct MoveTraceWalk;
  HRESULT TraceFeature(IFeatureRow* feature, MoveTraceWalk& walk);
  HRESULT TraceSimpleEdge(IFeatureRow* edge, MoveTraceWalk& walk);
  // A simple junction (`feature` given) or junction element `eid` listed; when it was not listed
  // before, the custom complex junctions owning edges at it traced.
  HRESULT TraceJunction(LONG eid, IFeatureRow* feature, MoveTraceWalk& walk);
  // Every edge element of a complex edge or custom complex junction recorded rigid, and the
  // junctions at their ends (a custom complex junction's own junctions too) listed; another custom
  // complex junction met at a newly listed junction traced as well.
  HRESULT TraceComplexFeature(IFeatureRow* feature, MoveTraceWalk& walk);
  // Junction `junction` of the complex feature (classId, oid) listed; when it is new and another
  // custom complex junction owns it, that one traced.
  HRESULT ListComplexFeatureJunction(LONG junction, LONG classId, LONG oid, MoveTraceWalk& walk);
  // The feature owning element `eid` traced as a whole when it is a custom complex junction.
  HRESULT TraceCustomComplexJunction(LONG eid, LONG elementType, LONG ownerClassId, MoveTraceWalk& walk);
  // The feature's user IDs and its elements of `elementType` (`eids` replaced).
  HRESULT ReadFeatureElements(IFeatureRow* feature, LONG elementType, MoveTraceWalk& walk, LONG* classId, LONG* oid,
                              std::vector<LONG>* eids);
  HRESULT MemberFeatureType(LONG classId, MoveTraceWalk& walk, LONG* featureType);
  // The edges at the listed junctions that are not recorded yet: rigid when both ends move (and the
  // reshape setting is clear), else reshaped at each moving end.
  HRESULT TraceEdgesAtMovedJunctions(MoveTraceWalk& walk);
  HRESULT TraceEdgeAtMovedJunction(LONG edge, SHORT atToEnd, MoveTraceWalk& walk);

 public:
  // ======== geometric_network_connected_edits.cpp (connected-edits): what a move changes ========
  // IGeometricNetworkAccess op 5: the edit items of a move of `feature` and `features` (`feature`
  // is added to the set; this network's features leave it) by `moveGeometry`, handed out as the
  // IEditFeedback of a new EditedFeatureSet: a FeatureGeometryPair per rigid edge record (the
  // whole shape, or a complex edge's element), a GeometryEditHelper per reshape record (the shape
  // or element, or with the reshape setting set only its end segment at the moving end, and the
  // point that stays) and a ShapeMoveItem per custom complex junction with edge records. The trace
  // stays in the move-trace cache for the move itself. S_OK; E_POINTER for a null out-pointer,
  // feature or set; E_INVALIDARG for a move geometry that is no geometry; 0x80041203 (reported
  // against IFeatureShapeEdits) when the move geometry is not in an edge's spatial reference or a
  // complex junction's shape not in its class's; 0x80040507 (reported against IStoredRow) when a
  // reshaped element's ends cannot be read; E_FAIL for a feature without shape; the failure of the
  // trace or of a step. *edits is cleared first and written only with S_OK; the cache is invalid
  // after a failed trace.
  HRESULT GetConnectedEdits(IFeatureRow* feature, IObjectSet* features, IUnknown* moveGeometry,
                            IUnknown** edits) override;

 private:
  // The items of the edge records, one class at a time in the order of each class's first record;
  // each record used gets object ID -1.
  HRESULT AddConnectedEditItems(std::vector<MoveTraceEdgeRecord>& edges, IImportedGeometry* move,
                                IObjectSet* collection);
  HRESULT EditEdgeFeature(IFeatureRow* edge, LONG classId, std::vector<MoveTraceEdgeRecord>& edges,
                          IImportedGeometry* move, IObjectSet* collection);
  HRESULT EditComplexJunction(IFeatureRow* junction, LONG classId, std::vector<MoveTraceEdgeRecord>& edges,
                              IImportedGeometry* move, IObjectSet* collection);

 public:
  // ======== geometric_network_moves.cpp (net-moves): moving features with their network ========
  // IGeometricNetworkAccess op 9: the network's features of `features` moved (kind 1) or rotated
  // (kind 3) by `parameter` (an IAffineTransformation: ImportedGeometryHelper) with everything that
  // follows them (the move trace, a valid cached trace of the same move reused): each junction that
  // moves is moved by its feature, which re-places its element and makes the edges at it follow;
  // the features that move as they are go to their classes as a moved or rotated set, the reshaped
  // ones are stored. Each feature is one object for the whole move (the set's own objects where it
  // holds them), transformed once and stored once. The network's features leave the set; the first
  // feature's class shape observer (IRowAuxiliary), when there is one, goes to every moved junction.
  // S_OK (an empty set, or one without this network's features: nothing changes); E_POINTER for a
  // null set or parameter; E_FAIL for kind 2 and E_INVALIDARG for another kind, E_NOINTERFACE for a
  // parameter without IAffineTransformation, 0x80041354 (reported against IGeometricNetworkAccess)
  // when a class of the move is not being edited: all before anything moves; the failure of the
  // trace or of a step. No rollback: what moved before a failure stays moved. The move-trace cache
  // is invalid on every return.
  HRESULT MoveFeatures(IObjectSet* features, LONG kind, IUnknown* parameter) override;
  // The last step of a move, once the junctions of `trace` moved and filled `reshapeGroup`: each
  // feature of a rigid edge record, then of a junction record, taken out of `reshapeGroup` and put
  // in a rigid group, which its classes store as moved (kind 1) or rotated (kind 3) by `parameter`;
  // then `reshapeGroup` stored (ProcessTransformGroup, mode 4). S_OK; the first failure.
  HRESULT ApplyMove(IUnknown* reshapeGroup, LONG kind, IUnknown* parameter, const MoveTrace& trace);

 private:
  // One object per feature of a move, held in a cache level of each class until the move ends.
  class MovedFeatureObjects;
  HRESULT MoveOwnFeatures(IObjectSet* features, LONG kind, IUnknown* parameter);
  // The own network features of `features` that are edges (the moved edge set) and all of them.
  HRESULT CollectMovedFeatures(IObjectSet* features, IObjectSet* movedEdges,
                               std::vector<InterfacePtr<IFeatureRow>>* own);
  // Each junction feature of `trace` given `auxiliary` (when not null) and moved with its edges by
  // `parameter` (MoveWithConnectedEdges, no reference feature), the one furthest ahead in the
  // move's direction first: under a translation a junction lands on the place of another only once
  // that one has gone. Under a rotation no order may do (a ring turned onto itself): while they
  // move, movingJunctions holds them all, and a junction landing on one of them neither merges with
  // it nor connects anew (MergeCoincidentJunction).
  HRESULT MoveTracedJunctions(MoveTrace& trace, IUnknown* parameter, IObjectSet* movedEdges, IUnknown* auxiliary,
                              IUnknown* reshapeGroup);

 public:
  // ======== geometric_network_rebuild.cpp (net-rebuild): the connectivity rebuild ========
  // INetworkConnectivityTools op 1, the library's exported rebuild: the elements of every network
  // feature meeting `extent` (grown by the snap tolerance; its corners put back) deleted and made
  // anew from the features' shapes, junctions before edges and simple edges before complex ones;
  // the features connect again and are stored class by class (ProcessTransformGroup, mode 4), whose
  // answer is the rebuild's. An extent without network features changes nothing. E_POINTER;
  // reported against INetworkConnectivityTools: 0x8004170F for an edge end without any junction,
  // 0x80040507 with message 311 for one on a junction that has no element (outside the extent);
  // the failure of a step. No transaction: what was deleted or added before a failure stays.
  HRESULT RebuildConnectivity(IImportedShape* extent) override;

  // ======== geometric_network_dumps.cpp (net-rebuild): the diagnostic dumps ========
  // INetworkMaintenance ops 15-17: a UTF-8 text file (LF line ends) at `fileName`, made or
  // truncated before anything is read, a symbolic link as its last part refused. The connectivity
  // dump lists per simple edge class the edges not starting at their from-junction and per complex
  // edge class those whose chain junctions are not in order along them; the element-state dump one
  // character per junction and edge ID ('X' deleted, '-' disabled, '.' enabled), 100 to a line; the
  // logical-network dump the same with a key, a BAD line per element whose owner's class or user ID
  // is 0 and the counters of each section. S_OK; E_INVALIDARG for an empty path, or one holding a
  // NUL or unpaired surrogate (no file made); E_FAIL when the file cannot be made or written; the
  // first failing call's code (the file then partly written). A failed owner query leaves -1 and no
  // BAD line.
  HRESULT DumpFeatureConnectivity(BSTR fileName) override;
  HRESULT DumpElementStates(BSTR fileName) override;
  HRESULT DumpLogicalNetwork(BSTR fileName) override;
  // The owner the Desc table `desc` keeps for element `eid` of `type`: true with its user class ID
  // and user ID; false (both -1) when the search fails or finds no row.
  static bool FindDescRow(IRowTable* desc, LONG eid, LONG type, LONG* userClassId, LONG* userId);

 private:
  // The rebuild's working state: its feature lists, element lists and transform group.
  struct RebuildState;
  // The rebuild itself, run by RebuildConnectivity inside its edit operation.
  HRESULT RebuildInExtent(IImportedShape* extent);
  // The descriptions of the enumerated features of `featureType` re-read, class by class.
  HRESULT ClearSubElementIndex(IFeatureEnumerator* features, LONG featureType);
  // Each enumerated feature of `featureType` recorded in the state and its group, its existing
  // elements listed for deletion.
  HRESULT CollectFeatureElements(IFeatureEnumerator* features, LONG featureType, RebuildState& state);
  // The elements made anew: simple junctions, complex junctions, then the simple and complex edges.
  HRESULT AddRebuiltElements(RebuildState& state);
  // The features connected again: simple and complex junctions, then the complex edges' interior
  // junctions.
  HRESULT ConnectRebuiltFeatures(RebuildState& state);
  // The junction elements at an edge's end points, found as a stored edge finds them
  // (NetworkFeatureCore::FindEndJunctions, so a complex junction's connection point away from its
  // own point is found too); an end left without one is refused as JunctionElementAtPoint refuses it.
  HRESULT EdgeEndElements(IImportedGeometry* from, IImportedGeometry* to, LONG* fromEid, LONG* toEid);
  // The junction element at `point`: a simple junction's there (its own answer, a pending element
  // too), else a complex junction's. 0x8004170F without any junction; 0x80040507 (311) for one
  // without element.
  HRESULT JunctionElementAtPoint(IImportedGeometry* point, LONG* eid);

 public:
  // ======== geometric_network_reconcile*.cpp (net-reconcile): a version reconcile ========
  // The steps a versioning provider's reconcile drives, in this order: BeginReconcile, PrepareClasses,
  // ClassifyChanges (and later ReclassifyDeletedJunctions), CompleteClasses, MarkConnectedFeatures,
  // RebuildElements, EndReconcile. Every step but BeginReconcile and EndReconcile answers E_UNEXPECTED
  // (reported against IGeometricNetworkAccess) outside a reconcile, and E_NOINTERFACE (reported) for a
  // member class without IConnectivityBuildItem; an element whose class is no member answers
  // 0x80040507 (reported); failures of the logical networks, workspaces and classes come back
  // unchanged. A failing step leaves what it changed before the failure.
  //
  // Keeps the side (nonzero: the first side) and opens the logical network in the base, second-side,
  // first-side and current workspaces (IReconcileWorkspaces of the network's workspace; the current
  // one is the object answering IWorkspaceIdentity), in this order, then resets their chain caches.
  // The first failing open is answered (E_NOINTERFACE, reported, without IReconcileWorkspaces); the
  // networks opened before it stay held until EndReconcile.
  HRESULT BeginReconcile(VARIANT_BOOL useFirstSide) override;
  // PrepareReconcile (CompleteReconcile) of each member class in member order; the first failure.
  HRESULT PrepareClasses() override;
  HRESULT CompleteClasses() override;
  // Moves the IDs of changed junctions and edges between their classes' change sets against the
  // first side's network, then against the second side's edge differences (0x80040507 with "Missing
  // Junction Elements for Edge with ClassID = %d  FeatureID = %d" or "Bad Topology for Edge with
  // ClassID = %d  FeatureID = %d"). ReclassifyDeletedJunctions: the deleted junctions whose base
  // edges changed on the second side move from RowSetF to RowSetJ, class by class.
  HRESULT ClassifyChanges() override;
  HRESULT ReclassifyDeletedJunctions() override;
  // Marks for their classes (MarkFeature) the features connected, in the chosen side's network, to
  // features `userIds` of member class `classId`. S_OK (nothing marked for a count of 0); E_INVALIDARG
  // for a negative count, E_POINTER for a null array with a positive count, 0x80040507 for a class
  // that is no member (all reported, before anything is marked).
  HRESULT MarkConnectedFeatures(LONG classId, LONG count, LONG* userIds) override;
  // Brings the current network into agreement with the chosen side's: the elements of features the
  // side deleted go, the elements the side made are made again (base EIDs kept, new junctions once,
  // their disabled states and weights copied). 0x80040507 (reported, "ClassID = %d  FeatureID = %d")
  // for a feature whose elements cannot be made.
  HRESULT RebuildElements() override;
  // Resets the four networks' chain caches and lets them go. S_OK, also outside a reconcile.
  HRESULT EndReconcile() override;

 private:
  // The places of a reconcile's networks in buildReferences.
  enum ReconcileNetwork { kBaseNetwork = 0, kFirstSideNetwork = 1, kCurrentNetwork = 2, kSecondSideNetwork = 3 };
  bool InReconcile() const noexcept;
  bool FirstSideChosen() const noexcept { return buildOption != VARIANT_FALSE; }
  IUnknown* ReconcileNetworkAt(ReconcileNetwork which) const noexcept { return buildReferences[which].Get(); }
  HRESULT OpenReconcileNetworks();
  void ResetReconcileCaches();
  // The member classes of the network with their build items; E_UNEXPECTED outside a reconcile.
  HRESULT LoadReconcileMembers(ReconcileMembers* members);
  HRESULT RunMemberStep(bool prepare);
  HRESULT MarkEdgesAtJunction(LONG junction, IUnknown* network, const ReconcileMembers& members);
  HRESULT MarkEdgeEnds(LONG classId, LONG userId, LONG side, IUnknown* network, const ReconcileMembers& members);
  HRESULT MarkChainJunctions(LONG classId, LONG userId, LONG side, IUnknown* network,
                             const ReconcileMembers& members);
  // ---- geometric_network_reconcile_classification.cpp ----
  HRESULT ReclassifyJunctionsAgainstFirstSide(const ReconcileMembers& members);
  HRESULT ReclassifyDeletedJunctionsAgainstBase(const ReconcileMembers& members);
  HRESULT CheckSecondSideEdges(LONG side, const ReconcileMembers& members);
  HRESULT ProcessEdgeDifferences(LONG side, IUnknown* differences, IUnknown* secondSide,
                                 const ReconcileMembers& members);
  HRESULT SettleJunctionShapes(IUnknown* reconcileWorkspaces, const ReconcileMembers& members,
                               const std::vector<InterfacePtr<IObjectIdSet>>& junctionSets);
};

// The class factory's creation function (object map row GeometricNetwork).
ComObjectBase* CreateGeometricNetwork(IUnknown* outer);
