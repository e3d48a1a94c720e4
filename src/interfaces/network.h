// The geometric network and its network features as the object classes reach them: the network's
// main interface (IGeometricNetworkAccess), which a network feature class holds its network by, and
// the network-attribute push of a network feature (INetworkAttributeSync), which a network feature
// class asks of the features it moves or stores as a set, and the network's maintenance and
// rule-validation interfaces (INetworkMaintenance, INetworkRuleValidation), through which a class's
// validator alters and removes connectivity rules, and its error detection and connectivity tools.
// The geometric network and the network features implement them (src/network). The arguments whose
// objects are the network's own (elements, edit collections, move parameters) pass as IUnknown. Texts handed out are new BSTRs, interface pointers new references. One thread at a time.
// Declarations only.
#pragma once

#include "ole/unknown.h"
#include "ole/variant.h"

struct IEnumDatasetClasses;     // interfaces/enumerators.h
struct IFeatureEnumerator;      // interfaces/enumerators.h
struct IFeatureRow;             // interfaces/rows.h
struct IGeometryClass;          // interfaces/classes.h
struct IFeatureDataset;         // the feature datasets' interface
struct IDataset;                // interfaces/workspace.h
struct IRuleEnumerator;         // interfaces/enumerators.h
struct IValidationRule;         // the validation rules' interface
struct IImportedGeometry;       // geometry/geometry.h
struct IObjectSet;              // wendle/object_set.h
struct ISimpleJunctionAccess;   // a simple junction feature's element access
struct IImportedShape;          // geometry/envelope.h
struct IEnumNetworkEID;         // logicalnet/logical_network.h
struct IRowTable;               // interfaces/tables.h

// The network feature types of a feature class.
inline constexpr LONG kFeatureTypeSimpleJunction = 7;
inline constexpr LONG kFeatureTypeSimpleEdge = 8;
inline constexpr LONG kFeatureTypeComplexJunction = 9;
inline constexpr LONG kFeatureTypeComplexEdge = 10;

// The geometric network's main interface, 33 operations. Element IDs (EIDs) are positive; a feature
// type is 7 simple junction, 8 simple edge, 9 complex junction, 10 complex edge.
KES_INTERFACE(IGeometricNetworkAccess, "2b68b1be-19d6-426b-a8a8-2c870bf593e9");
struct IGeometricNetworkAccess : IUnknown {
  // Creates the elements of a new network feature and connects them.
  virtual HRESULT AddFeature(IFeatureRow* feature) = 0;
  // Registers `featureClass` with the network (the two names may be null or empty).
  virtual HRESULT AddNetworkClass(IGeometryClass* featureClass, BSTR enabledFieldName, LONG ancillaryRoleKind,
                                  BSTR ancillaryRoleFieldName) = 0;
  // Deletes the network's features of `features` and takes them out of the set.
  virtual HRESULT DeleteFeatures(IObjectSet* features) = 0;
  virtual HRESULT GetOwnerFeatureDataset(IFeatureDataset** dataset) = 0;
  // The edits of connected features a move of `feature` and `features` by `moveGeometry` needs.
  virtual HRESULT GetConnectedEdits(IFeatureRow* feature, IObjectSet* features, IUnknown* moveGeometry,
                                    IUnknown** edits) = 0;
  // Opens the network of `dataset` with an empty keyword (the feature dataset's opening).
  virtual HRESULT OpenNetworkWithoutKeyword(IDataset* dataset, LONG networkId, BSTR name, VARIANT parameter,
                                            VARIANT_BOOL create) = 0;
  // Not implemented: null and E_NOTIMPL.
  virtual HRESULT ReservedOperation(IUnknown** out) = 0;
  virtual HRESULT SplitEdgeAtPoint(IFeatureRow* edge, IImportedGeometry* point, IObjectSet** newFeatures) = 0;
  // Moves (kind 1) or rotates (kind 3) `features` with their network.
  virtual HRESULT MoveFeatures(IObjectSet* features, LONG kind, IUnknown* parameter) = 0;
  virtual HRESULT ReshapeSetting(VARIANT_BOOL* reshape) = 0;
  virtual HRESULT SetReshapeSetting(VARIANT_BOOL reshape) = 0;
  // The junction classes whose ancillary-role flag is `kind` (0 or 1).
  virtual HRESULT GetAncillaryJunctionClasses(LONG kind, IEnumDatasetClasses** classes) = 0;
  virtual HRESULT SetFlowSourcesAndSinks() = 0;
  // Forwarded to the logical network's flow interface.
  virtual HRESULT FlowOperation(VARIANT argument) = 0;
  // The member classes of one feature type (7 to 10).
  virtual HRESULT GetMemberClassesOfType(LONG featureType, IEnumDatasetClasses** classes) = 0;
  virtual HRESULT CreateOrphanJunction(IImportedGeometry* location, LONG* element,
                                       ISimpleJunctionAccess** junction) = 0;
  virtual HRESULT FindEdgeElementAt(IImportedGeometry* geometry, LONG* eid) = 0;
  virtual HRESULT GetChangeObserver(IUnknown** observer) = 0;
  virtual HRESULT SetChangeObserver(IUnknown* observer) = 0;
  virtual HRESULT FindJunctionElementAt(IImportedGeometry* geometry, LONG* eid) = 0;
  // The logical network (counted); E_FAIL with null when the network holds none.
  virtual HRESULT GetLogicalNetwork(IUnknown** logicalNetwork) = 0;
  // 0 street network, 1 utility network.
  virtual HRESULT GetNetworkType(LONG* networkType) = 0;
  // The member class named after the network with "_Junctions" appended.
  virtual HRESULT GetOrphanJunctionClass(IGeometryClass** junctionClass) = 0;
  virtual HRESULT AddConnectivityRule(IValidationRule* rule) = 0;
  virtual HRESULT RemoveConnectivityRule(IValidationRule* rule) = 0;
  virtual HRESULT EnumConnectivityRules(IRuleEnumerator** rules) = 0;
  virtual HRESULT EnumConnectivityRulesOfSubtype(LONG classId, LONG subtype, IRuleEnumerator** rules) = 0;
  virtual HRESULT FindNetworkFeaturesAt(IImportedGeometry* point, LONG featureType, IFeatureEnumerator** features) = 0;
  virtual HRESULT GetEdgeElementByEID(LONG eid, IUnknown** element) = 0;
  virtual HRESULT GetJunctionElementByEID(LONG eid, IUnknown** element) = 0;
  // The network feature a reference object (class ID, object ID) names.
  virtual HRESULT GetNetworkFeatureByRef(IUnknown* reference, IUnknown** feature) = 0;
  virtual HRESULT ConnectJunction(ISimpleJunctionAccess* junction, LONG element, IImportedGeometry* shape,
                                  VARIANT_BOOL connectEdges) = 0;
  virtual HRESULT AbsorbJunction(ISimpleJunctionAccess* keeper, LONG keeperElement, IUnknown* absorbed) = 0;
};

// The push of a network feature's network attributes (enabled state and weights) into the logical
// network. Also called INetworkFeatureEdit and INetworkFeatureRefresh.
KES_INTERFACE(INetworkAttributeSync, "04ebc817-dba7-4187-8d52-cf39f50bf302");
struct INetworkAttributeSync : IUnknown {
  // Pushes the enabled state and the weights; S_FALSE when the feature has no element.
  virtual HRESULT SyncNetworkAttributes() = 0;
  // Makes the next push write every attribute, changed or not. S_OK.
  virtual HRESULT MarkNetworkAttributesPending() = 0;
  // Hands the value of the field at `enabledFieldIndex` to `logicalNetwork` as the enabled state.
  virtual HRESULT SyncEnabledState(IUnknown* logicalNetwork, LONG enabledFieldIndex) = 0;
  // Hands one weight value (of the field at `fieldIndex`, or the shape's length for
  // `lengthFieldIndex`) to `logicalNetwork`.
  virtual HRESULT SyncWeight(IUnknown* logicalNetwork, LONG userClassId, LONG lengthFieldIndex, LONG fieldIndex,
                             LONG weightId) = 0;
};
using INetworkFeatureEdit = INetworkAttributeSync;
using INetworkFeatureRefresh = INetworkAttributeSync;

// The geometric network's maintenance interface (also called INetworkInternalServices), asked of
// the network by its member classes and features, the connectivity tools and the reconcile. 24
// operations in table order; callers call them by name.
KES_INTERFACE(INetworkMaintenance, "f7977ae7-b860-4a38-a525-99d09118f44f");
struct INetworkMaintenance : IUnknown {
  // Merges the simple junctions near the complex junction's connection points into it.
  virtual HRESULT ConnectComplexJunction(IUnknown* complexJunction) = 0;
  // Stores a changed junction connectivity rule (type 3); other rule types are refused with
  // 0x80041655, reported with IClassValidationEx's ID.
  virtual HRESULT AlterConnectivityRule(IValidationRule* rule) = 0;
  // The tolerance at a point. E_POINTER for a null out-pointer.
  virtual HRESULT ToleranceAtPoint(IUnknown* point, double* tolerance) = 0;
  // The network's snap tolerance (its default point tolerance).
  virtual HRESULT SnapTolerance(double* tolerance) = 0;
  // The steps of a connectivity reconcile between two versions, in the order they run.
  virtual HRESULT BeginReconcile(VARIANT_BOOL useFirstSide) = 0;
  virtual HRESULT PrepareClasses() = 0;
  virtual HRESULT ClassifyChanges() = 0;
  virtual HRESULT CompleteClasses() = 0;
  virtual HRESULT MarkConnectedFeatures(LONG classId, LONG count, LONG* userIds) = 0;
  virtual HRESULT RebuildElements() = 0;
  virtual HRESULT EndReconcile() = 0;
  // Moves (mode 1), rotates (3) or stores (4) the features of a transform group; mode 2 0x80004005.
  virtual HRESULT ProcessTransformGroup(IUnknown* group, LONG mode, IUnknown* description) = 0;
  // Hands a member class opened by its feature dataset its weight associations and the network.
  virtual HRESULT AttachNetworkClass(IGeometryClass* featureClass) = 0;
  // The edge elements and the junction chain of a feature, in chain order.
  virtual HRESULT ElementsOfFeature(LONG userClassId, LONG userId, IEnumNetworkEID** edges,
                                    IEnumNetworkEID** junctions) = 0;
  // Text dumps of the logical network into `fileName`.
  virtual HRESULT DumpFeatureConnectivity(BSTR fileName) = 0;
  virtual HRESULT DumpElementStates(BSTR fileName) = 0;
  virtual HRESULT DumpLogicalNetwork(BSTR fileName) = 0;
  // Connects the edges at a complex junction's connection points.
  virtual HRESULT ConnectComplexJunctionEdges(IUnknown* complexJunction) = 0;
  // The network features of `featureType` (7 to 10) meeting `extent`, only those within
  // `maximumDistance` of `proximity` when it is given.
  virtual HRESULT FeaturesInExtent(IImportedShape* extent, IImportedGeometry* proximity, double maximumDistance,
                                   LONG featureType, IFeatureEnumerator** features) = 0;
  // The search envelope of two points grown by the tolerance.
  virtual HRESULT TwoPointGeometry(IImportedGeometry* first, IImportedGeometry* second,
                                   IImportedGeometry** geometry) = 0;
  // Folds the orphan junctions at a complex junction's connection points into it again.
  virtual HRESULT ReattachComplexJunction(IUnknown* complexJunction) = 0;
  // Connectivity repair of a set of features (class ID -> ID set) within an optional area, removing
  // the elements of `removedFeatures` (optional): the repair tool's set run. E_POINTER for a null
  // `featureSet`; E_NOINTERFACE when it is no such set.
  virtual HRESULT RepairConnectivityInArea(IUnknown* featureSet, IUnknown* area, IUnknown* removedFeatures,
                                           VARIANT_BOOL searchComplexEdges, VARIANT_BOOL allowClustering) = 0;
  // Does nothing: S_OK.
  virtual HRESULT NoOperation() = 0;
  // A further classification step of the reconcile.
  virtual HRESULT ReclassifyDeletedJunctions() = 0;
};
using INetworkInternalServices = INetworkMaintenance;

// Error detection of a geometric network into an error table, forwarded to the network's
// GeometricNetworkErrorDetector, made on first use.
KES_INTERFACE(INetworkErrorDetection, "84287b2f-4c47-4a12-894f-e5c22c5457ed");
struct INetworkErrorDetection : IUnknown {
  // The error table (null when none is set). E_POINTER.
  virtual HRESULT ErrorTable(IRowTable** table) = 0;
  // Keeps `table` (counted; null forgets it). S_OK.
  virtual HRESULT SetErrorTable(IUnknown* table) = 0;
  // The features the error table lists, as selection sets.
  virtual HRESULT ReadErrors(IUnknown** featureSets) = 0;
  // A new error table `name` in the network's workspace, handed out unattached.
  virtual HRESULT CreateErrorTable(BSTR name, IRowTable** table) = 0;
  // The features in error of kind `errorCode` within `extent` or among `featureSets`.
  virtual HRESULT DetectErrors(LONG errorCode, IImportedShape* extent, IUnknown* featureSets,
                               IUnknown** errorSets) = 0;
  virtual HRESULT SubmitFeatureElements(IUnknown* featureSets) = 0;
};

// The binding of a GeometricNetworkErrorDetector to the network it works on: the network makes the
// detector and hands it its IGeometricNetworkAccess before the first forwarded call.
KES_INTERFACE(IErrorDetectorSetup, "ab1ebd02-9bf9-450e-af1c-1dc318d8a159");
struct IErrorDetectorSetup : IUnknown {
  virtual HRESULT SetNetwork(IGeometricNetworkAccess* network) = 0;
};

// Rebuild and repair of a geometric network's connectivity. Also called INetworkRepair.
KES_INTERFACE(INetworkConnectivityTools, "0e66096c-9593-45f4-b7a2-0677d34133b5");
struct INetworkConnectivityTools : IUnknown {
  // Re-creates the elements of every network feature inside `extent` and connects them again.
  virtual HRESULT RebuildConnectivity(IImportedShape* extent) = 0;
  // Checks (and unless `checkOnly` repairs) the whole network, with a log at `logPath`.
  virtual HRESULT RepairConnectivityWithLog(VARIANT_BOOL checkOnly, BSTR logPath, IObjectSet** errorSelection,
                                            VARIANT_BOOL* changesMade, IUnknown* progress) = 0;
  // Runs the repair over a caller-given object; E_POINTER for null.
  virtual HRESULT RepairConnectivityOfFeatures(IUnknown* features) = 0;
};
using INetworkRepair = INetworkConnectivityTools;
using INetworkConnectivityToolsEx = INetworkConnectivityTools;

// The connectivity-rule upkeep and feature validation of a geometric network. Also called
// INetworkRuleMaintenance. Operations 2, 3, 5 and 6 are not implemented (E_NOTIMPL; E_POINTER for a
// null out-pointer).
KES_INTERFACE(INetworkRuleValidation, "27953673-6b0a-4439-a7db-0dd75bc0936e");
struct INetworkRuleValidation : IUnknown {
  // Removes every rule involving subtype `subtype` of member class `classId`; E_FAIL when no member
  // class has that ID.
  virtual HRESULT RemoveSubtypeRules(LONG classId, LONG subtype) = 0;
  virtual HRESULT ReservedRuleOperation(VARIANT value, IUnknown** out) = 0;
  // Validation of a set of features (a row cursor): not implemented.
  virtual HRESULT ValidateFeatureSet(IUnknown* features, IUnknown** out) = 0;
  // Whether `feature`'s connections obey the network's connectivity rules: *valid TRUE or FALSE, and
  // for an invalid feature *message (a new BSTR). E_POINTER for a null `valid`.
  virtual HRESULT ValidateNetworkFeature(IUnknown* feature, BSTR* message, VARIANT_BOOL* valid) = 0;
  virtual HRESULT ReservedOperationFive(VARIANT value, IUnknown** out) = 0;
  virtual HRESULT ReservedOperationSix(VARIANT value, IUnknown** out) = 0;
};
using INetworkRuleMaintenance = INetworkRuleValidation;

// The initialisation of a geometric network made by class ID: with its owning feature dataset, its
// ID (below 1: E_INVALIDARG), its qualified name, a logical-network setting, whether it is new, a
// text setting and an integer setting (the settings are the network's own). Also called
// INetworkClassList.
KES_INTERFACE(IGeometricNetworkSetup, "380f90b6-c9e2-45b9-8397-e167f2446eec");
struct IGeometricNetworkSetup : IUnknown {
  virtual HRESULT OpenNetwork(IFeatureDataset* dataset, LONG networkId, BSTR name, LONG setting1,
                              VARIANT_BOOL isNew, BSTR setting2, LONG setting3) = 0;
};
using INetworkClassList = IGeometricNetworkSetup;

// The progress, message, feature and cancel sink of a connectivity repair run: the repair tool
// reports to it, and RepairConnectivityProgress (src/network) is the library's own. Every event
// operation answers S_OK whatever the connected clients do.
KES_INTERFACE(IRepairProgressSink, "4313048e-d5ef-41ac-bb24-d0df92b87db8");
struct IRepairProgressSink : IUnknown {
  // Fires IRepairProgressEvents::OnStatus with `text`.
  virtual HRESULT SetStatus(BSTR text) = 0;
  // Keeps `text` for RepairMessages::GetMessages; an empty text is kept as nothing. S_OK; E_FAIL
  // when the message file cannot be made or written (nothing kept).
  virtual HRESULT AddMessage(BSTR text) = 0;
  // Records `objectId` of class `classId`, repeats kept. S_OK; E_INVALIDARG for a negative ID.
  virtual HRESULT AddFeature(LONG classId, LONG objectId) = 0;
  virtual HRESULT SetStepCount(LONG count) = 0;
  virtual HRESULT SetStepSize(LONG size) = 0;
  virtual HRESULT Step() = 0;
  // Asks the connected clients whether to stop: they write VARIANT_TRUE into *cancel to stop; the
  // sink itself writes nothing.
  virtual HRESULT QueryCancel(VARIANT_BOOL* cancel) = 0;
  // The object IDs recorded for `classId` in report order, as VT_ARRAY | VT_I4 (VT_EMPTY when none).
  // S_OK; E_POINTER; E_INVALIDARG for a negative ID; E_FAIL when the array cannot be made.
  virtual HRESULT GetFeatures(LONG classId, VARIANT* objectIds) = 0;
};

// The messages a RepairConnectivityProgress received, handed out once.
KES_INTERFACE(RepairMessages, "9c0932df-6c8e-49cc-985b-ba738fe8ffec");
struct RepairMessages : IUnknown {
  // The messages in arrival order as VT_ARRAY | VT_BSTR (VT_EMPTY when none), then forgets them.
  // S_OK; E_POINTER; E_FAIL when the array cannot be made or the kept messages cannot be read back
  // (then they stay kept).
  virtual HRESULT GetMessages(VARIANT* messages) = 0;
};

// The outgoing interface of RepairConnectivityProgress, which a progress display connects to.
KES_INTERFACE(IRepairProgressEvents, "60abded9-f334-4dda-a01d-46c9a65941e7");
struct IRepairProgressEvents : IUnknown {
  virtual HRESULT OnStatus(BSTR text) = 0;
  virtual HRESULT OnStepCount(LONG count) = 0;
  virtual HRESULT OnStepSize(LONG size) = 0;
  virtual HRESULT OnStep() = 0;
  // A client that wants the run to stop writes VARIANT_TRUE into *cancel.
  virtual HRESULT OnQueryCancel(VARIANT_BOOL* cancel) = 0;
};
