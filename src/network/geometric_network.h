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

struct IEdgeConnectionRule;   // interfaces/rules.h
struct IJunctionConnectRule;  // interfaces/rules.h
struct IWorkspaceTableAccess;
struct ILogicalNetworkSubElements;

class GeometricNetwork final : public CompositeDatasetHelper,
                               public IEditSessionSink,
                               public IGeometricNetworkAccess,
                               public IGeometricNetworkSetup,
                               public INetworkMaintenance,
                               public INetworkErrorDetection,
                               public INetworkConnectivityTools,
                               public INetworkRuleValidation,
                               public ISchemaLockControl,
                               public IOptionalDatasetExtension {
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

  // IEditSessionSink: every operation forwarded to the logical network (E_FAIL without one).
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

  // IOptionalDatasetExtension: forwarded to the logical network when it answers it, else S_FALSE.
  HRESULT SetExtension(IUnknown* extension) override;
  HRESULT Extension(IUnknown** extension) override;

  // ISchemaLockControl: the logical network's lock; a lock-following class follows a shared lock.
  HRESULT ChangeSchemaLock(LONG lockType) override;
  HRESULT CurrentSchemaLocks(IEnumSchemaLockInfo** locks) override;

  // IMetadataHolder synchronisation of the network's metadata (a later issue's): E_NOTIMPL.
  HRESULT SynchronizeMetadata(LONG action, LONG interval) override;

  // INetworkMaintenance op 23: S_OK.
  HRESULT NoOperation() override;

  // The base point tolerance the open set (2 / the feature dataset's XY units; 2.0 before an open
  // and without XY precision).
  double BasePointTolerance() const noexcept { return basePointTolerance; }

  // ======== geometric_network_stubs.cpp (net-core): later issues' operations, E_NOTIMPL ========
  HRESULT AddFeature(IFeatureRow* feature) override;
  HRESULT GetConnectedEdits(IFeatureRow* feature, IObjectSet* features, IUnknown* moveGeometry,
                            IUnknown** edits) override;
  HRESULT SplitEdgeAtPoint(IFeatureRow* edge, IImportedGeometry* point, IObjectSet** newFeatures) override;
  HRESULT MoveFeatures(IObjectSet* features, LONG kind, IUnknown* parameter) override;
  HRESULT CreateOrphanJunction(IImportedGeometry* location, LONG* element, ISimpleJunctionAccess** junction) override;
  HRESULT GetChangeObserver(IUnknown** observer) override;
  HRESULT SetChangeObserver(IUnknown* observer) override;
  HRESULT ConnectJunction(ISimpleJunctionAccess* junction, LONG element, IImportedGeometry* shape,
                          VARIANT_BOOL connectEdges) override;
  HRESULT AbsorbJunction(ISimpleJunctionAccess* keeper, LONG keeperElement, IUnknown* absorbed) override;
  HRESULT DeleteFeatures(IObjectSet* features) override;
  HRESULT ConnectComplexJunction(IUnknown* complexJunction) override;
  HRESULT AlterConnectivityRule(IValidationRule* rule) override;
  HRESULT BeginReconcile(VARIANT_BOOL useFirstSide) override;
  HRESULT PrepareClasses() override;
  HRESULT ClassifyChanges() override;
  HRESULT CompleteClasses() override;
  HRESULT MarkConnectedFeatures(LONG classId, LONG count, LONG* userIds) override;
  HRESULT RebuildElements() override;
  HRESULT EndReconcile() override;
  HRESULT ProcessTransformGroup(IUnknown* group, LONG mode, IUnknown* description) override;
  HRESULT ElementsOfFeature(LONG userClassId, LONG userId, IEnumNetworkEID** edges,
                            IEnumNetworkEID** junctions) override;
  HRESULT DumpFeatureConnectivity(BSTR fileName) override;
  HRESULT DumpElementStates(BSTR fileName) override;
  HRESULT DumpLogicalNetwork(BSTR fileName) override;
  HRESULT ConnectComplexJunctionEdges(IUnknown* complexJunction) override;
  HRESULT TwoPointGeometry(IImportedGeometry* first, IImportedGeometry* second, IImportedGeometry** geometry) override;
  HRESULT ReattachComplexJunction(IUnknown* complexJunction) override;
  // E_POINTER for a null `target`, else E_NOTIMPL until the repair tool comes.
  HRESULT RepairConnectivityInArea(IUnknown* target, IUnknown* area, IUnknown* log, VARIANT_BOOL checkOnly,
                                   VARIANT_BOOL splitIntoClusters) override;
  HRESULT ReclassifyDeletedJunctions() override;
  HRESULT ErrorTable(IRowTable** table) override;
  HRESULT SetErrorTable(IUnknown* table) override;
  HRESULT ReadErrors(IUnknown** featureSets) override;
  HRESULT CreateErrorTable(BSTR name, IRowTable** table) override;
  HRESULT DetectErrors(LONG errorCode, IImportedShape* extent, IUnknown* featureSets, IUnknown** errorSets) override;
  HRESULT SubmitFeatureElements(IUnknown* featureSets) override;
  HRESULT RebuildConnectivity(IImportedShape* extent) override;
  HRESULT RepairConnectivityWithLog(VARIANT_BOOL checkOnly, BSTR logPath, IObjectSet** errorSelection,
                                    VARIANT_BOOL* changesMade, IUnknown* progress) override;
  HRESULT RepairConnectivityOfFeatures(IUnknown* features) override;
  HRESULT ReservedRuleOperation(VARIANT value, IUnknown** out) override;
  HRESULT ValidateFeatureSet(IUnknown* features, IUnknown** out) override;
  HRESULT ValidateNetworkFeature(IUnknown* feature, BSTR* message, VARIANT_BOOL* valid) override;
  // INetworkRuleValidation ops 5 and 6: null and E_NOTIMPL (E_POINTER for a null out).
  HRESULT ReservedOperationFive(VARIANT value, IUnknown** out) override;
  HRESULT ReservedOperationSix(VARIANT value, IUnknown** out) override;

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
  HRESULT ToleranceAtPoint(IUnknown* point, double* tolerance) override;
  HRESULT SnapTolerance(double* tolerance) override;
  HRESULT AttachNetworkClass(IGeometryClass* featureClass) override;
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
  HRESULT AddNetworkClass(IGeometryClass* featureClass, BSTR enabledFieldName, LONG ancillaryRoleKind,
                          BSTR ancillaryRoleFieldName) override;
  // The member class named after the network with "_Junctions" appended. E_POINTER.
  HRESULT GetOrphanJunctionClass(IGeometryClass** junctionClass) override;
  // The smallest spatial-index grid size of the container's classes.
  static HRESULT SmallestGridSize(IClassContainer* classes, double* size);

  // ======== geometric_network_deletion.cpp (net-delete) ========
  HRESULT CanDelete(VARIANT_BOOL* can) override;  // CanDeleteNetwork
  HRESULT Delete() override;                      // DeleteNetwork
  HRESULT DeleteClassRecords() override;
  HRESULT DropDataset() override;
  HRESULT DiscardCachedRows() override;
  HRESULT MarkDeleted() override;
  // Reads NetworkType of the network's GDB_GeomNetworks row into networkType and `*type`.
  HRESULT ReadNetworkType(IWorkspace* workspace, LONG* type);
  HRESULT CanDeleteNetwork(VARIANT_BOOL* can);
  HRESULT DeleteNetwork();

 protected:
  void* FindInterface(REFIID iid) noexcept override;

 private:
  // ======== geometric_network.cpp (net-core) ========
  ~GeometricNetwork() override;
  // OpenNetwork and OpenNetworkWithoutKeyword, with the settings as the logical network takes them.
  HRESULT Open(IDataset* dataset, LONG networkId, BSTR networkName, VARIANT setting1, VARIANT_BOOL create,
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
  // The orphan junction class's and the logical network's IDatasetLifecycle: E_FAIL when either is
  // missing.
  HRESULT VersioningParticipants(InterfacePtr<IDatasetLifecycle>* orphans, InterfacePtr<IDatasetLifecycle>* logical);

  double basePointTolerance = 2.0;               // 2 / XY units of the feature dataset's reference
  InterfacePtr<INetworkErrorDetection> errorDetector;
  InterfacePtr<IUnknown> logicalNetwork;
  LONG networkType = 0;                          // 0 street network, 1 utility network
  InterfacePtr<IUnknown> lockFollowingClass;     // set by the dropping of the network's tables
  VARIANT_BOOL reshapeOption = VARIANT_FALSE;    // the option flag of moves
  VARIANT_BOOL classesHaveZ = VARIANT_FALSE;
  VARIANT_BOOL zKnown = VARIANT_FALSE;
  InterfacePtr<IUnknown> changeObserver;
  InterfacePtr<IUnknown> elementDescriptor;      // the logical-network component's descriptor
  InterfacePtr<IUnknown> buildReferences[4];     // state of a bulk connectivity build
  VARIANT_BOOL buildOption = VARIANT_FALSE;

  // ======== geometric_network_queries.cpp (net-queries): the move-trace cache ========
  // Edge and junction records of the move trace; their fields come with the move trace.
  struct MoveTraceEdgeRecord {};
  struct MoveTraceJunctionRecord {};
  // Valid flag false.
  void InvalidateMoveTrace() noexcept;
  // Valid flag false; both record lists emptied and their storage freed.
  void ClearMoveTrace() noexcept;
  bool moveTraceValid = false;
  std::vector<MoveTraceEdgeRecord> moveTraceEdges;
  std::vector<MoveTraceJunctionRecord> moveTraceJunctions;

  // ======== geometric_network_rules.cpp (net-rules): the connectivity rules ========
  // Loads both rule lists once (the first call that needs them).
  HRESULT EnsureRulesLoaded();
  bool rulesLoaded = false;
  BaseArray<IEdgeConnectionRule*> edgeRules{16};      // one reference each
  BaseArray<IJunctionConnectRule*> junctionRules{16};  // one reference each

  // ======== geometric_network_registration.cpp (net-register) ========

  // ======== geometric_network_deletion.cpp (net-delete) ========
  // Resets the Enabled (or AncillaryRole) GDB_FieldInfo rows of a member class.
  HRESULT ResetNetworkFieldInfo(IUnknown* featureClass, bool enabled);
  // Removes the connectivity rules of every member class.
  HRESULT RemoveMemberClassRules();
};

// The class factory's creation function (object map row GeometricNetwork).
ComObjectBase* CreateGeometricNetwork(IUnknown* outer);
