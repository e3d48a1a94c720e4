// The logical-network component's interfaces: the per-workspace object that keeps the logical
// networks behind a geodatabase's geometric networks (CLSID_LogicalNetworkWorkspace). A geodatabase
// workspace creates one by class ID, attaches itself through ILogicalNetworkWorkspaceSetup and
// forwards to the others; geometric networks call them on their own account. Arguments whose
// meaning is the component's own pass as VARIANTs. The component is a client of the geodatabase's
// declared interfaces (IWorkspace, IDataset). Texts handed out are new BSTRs, interface pointers new
// references. One thread. Declarations only.
#pragma once

#include "interfaces/workspace.h"
#include "ole/unknown.h"
#include "ole/variant.h"

KES_INTERFACE(ILogicalNetworkWorkspace, "2394525d-eb49-4966-b7fb-591ec364945e");
struct ILogicalNetworkWorkspace : IUnknown {
  // Opens the logical network `name` of type `networkType` (0 or 1); `flag` is 1 for every caller.
  virtual HRESULT OpenLogicalNetwork(BSTR name, LONG networkType, LONG flag, IUnknown** network) = 0;
  virtual HRESULT WorkspaceOperationB(VARIANT a1) = 0;
};

KES_INTERFACE(ILogicalNetworkWorkspaceSetup, "80fdf59d-de0e-4996-a6f7-be779dd6edc4");
struct ILogicalNetworkWorkspaceSetup : IUnknown {
  // Attaches the component to the geodatabase workspace `workspace`.
  virtual HRESULT AttachWorkspace(IWorkspace* workspace) = 0;
};

KES_INTERFACE(ILogicalNetworkFactory, "3b069cad-0ce3-467b-9eb1-f6d61e3b8bcd");
struct ILogicalNetworkFactory : IUnknown {
  virtual HRESULT FactoryOperationA(VARIANT a1) = 0;
  virtual HRESULT FactoryOperationB(VARIANT a1, VARIANT a2) = 0;
  virtual HRESULT FactoryOperationC(VARIANT a1, VARIANT a2) = 0;
  // Makes the logical network `name` of type `networkType` and hands it out as a dataset.
  virtual HRESULT CreateLogicalNetwork(BSTR name, LONG networkType, VARIANT parameter1, BSTR keyword,
                                       VARIANT parameter2, IDataset** network) = 0;
};

KES_INTERFACE(ILogicalNetworkTarget, "c9ac9765-3e56-4b83-bfaa-969110a4aeb2");
struct ILogicalNetworkTarget : IUnknown {
  virtual HRESULT TargetOperationA(VARIANT a1) = 0;
  virtual HRESULT TargetOperationB(VARIANT a1, VARIANT a2, VARIANT a3, VARIANT a4) = 0;
};

// The schema reads of a logical network: its element classes, weights and the per-class field
// names the network features keep their attributes in. Network feature classes and geometric
// networks ask it of the logical network their network hands out. Also called INetworkClassNames.
// Answered by the stored logical networks (StoredLogicalNetwork).
KES_INTERFACE(ILogicalNetworkClassInfo, "5281b5ff-5764-4ea7-8c06-fae0193ec734");
struct ILogicalNetworkClassInfo : IUnknown {
  virtual HRESULT ElementClassCount(LONG* count) = 0;
  virtual HRESULT ElementClassID(LONG index, LONG* classId) = 0;
  virtual HRESULT ElementClassInfo(LONG index, LONG* role, BSTR* roleFieldName, BSTR* enabledFieldName) = 0;
  virtual HRESULT WeightCount(LONG* count) = 0;
  // Weight `index` (weight IDs are 0 to count - 1): its name, type 0 to 4 and bit-gate size.
  virtual HRESULT WeightInfo(LONG index, BSTR* name, LONG* type, LONG* bitGateSize) = 0;
  // The (table name, field name) pairs that carry weight `weightIndex`.
  virtual HRESULT WeightFieldAssociations(LONG weightIndex, IUnknown** associations) = 0;
  // The (weight ID, field name) pairs of the table `tableName`.
  virtual HRESULT WeightAssociationsOfTable(BSTR tableName, IUnknown** associations) = 0;
  // Not implemented: E_NOTIMPL.
  virtual HRESULT ReservedOperation() = 0;
  // Whether the class `classId` has an ancillary role (*role 0 or 1) and the name of its field;
  // S_FALSE when it has none.
  virtual HRESULT AncillaryRoleField(LONG classId, LONG* role, BSTR* fieldName) = 0;
  // The name of the enabled field of the class `classId`.
  virtual HRESULT EnabledFieldName(LONG classId, BSTR* fieldName) = 0;
};
using INetworkClassNames = ILogicalNetworkClassInfo;

KES_CLSID(LogicalNetworkWorkspace, "45304eaf-05ef-48db-8175-781579ebc387");

// A list of element IDs (EIDs) read front to back: the answer of the look-ups that hand out several
// elements. Next answers S_OK with the next EID and S_FALSE (EID 0) past the end; Previous walks
// back the same way; Last answers the last EID (S_FALSE and 0 for an empty list); Reset goes back
// before the first. Also called IElementIdEnumerator.
KES_INTERFACE(IEnumNetworkEID, "819e0737-6553-45ea-844c-0b0adb1f1b83");
struct IEnumNetworkEID : IUnknown {
  virtual HRESULT Count(LONG* count) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Next(LONG* eid) = 0;
  virtual HRESULT Last(LONG* eid) = 0;
  virtual HRESULT Previous(LONG* eid) = 0;
};
using IElementIdEnumerator = IEnumNetworkEID;

// Fills a NetworkEIDList: EIDs appended in order, and the element type the list holds (1 junction,
// 2 edge).
KES_INTERFACE(INetworkEIDListBuilder, "3c5e5ca7-1ea0-4fca-9449-6fa7c7f6b043");
struct INetworkEIDListBuilder : IUnknown {
  virtual HRESULT Add(LONG eid) = 0;
  virtual HRESULT SetElementType(LONG type) = 0;
  // Appends `count` EIDs from `eids` (E_POINTER for null eids with a positive count).
  virtual HRESULT AddMany(LONG count, const LONG* eids) = 0;
};

// The owner of an element to add: the user class ID, the user (object) ID, the sub ID (0 for a
// simple feature) and, optionally, the element type. Also called IElementDescriptor.
KES_INTERFACE(INetworkElementDescriptor, "10b0b3df-67ad-40f6-abe5-27fb16c1dcf8");
struct INetworkElementDescriptor : IUnknown {
  virtual HRESULT SetUserClassID(LONG classId) = 0;
  virtual HRESULT SetUserID(LONG userId) = 0;
  virtual HRESULT SetUserSubID(LONG subId) = 0;
  virtual HRESULT SetElementType(LONG type) = 0;
};
using IElementDescriptor = INetworkElementDescriptor;

// The reading side of a NetworkElementDescriptor, which the add operations take. ElementType
// answers 0 when none was set.
KES_INTERFACE(INetworkElementUserIds, "d901949c-dc53-4d72-99c0-0aabc5a55211");
struct INetworkElementUserIds : IUnknown {
  virtual HRESULT UserClassID(LONG* classId) = 0;
  virtual HRESULT UserID(LONG* userId) = 0;
  virtual HRESULT UserSubID(LONG* subId) = 0;
  virtual HRESULT ElementType(LONG* type) = 0;
};
using IElementUserData = INetworkElementUserIds;

// Element look-ups of a logical network, the network object's main interface. Element types are 1
// (junction) and 2 (edge); EIDs count from 1 per type and are never reused; EID 0 means "none". A
// sub ID of -1 in a look-up matches any sub ID. Also called IElementUserIds and INetworkElements.
KES_INTERFACE(ILogicalNetwork, "58a29fa1-07f5-440a-8481-50c62cd7c9c4");
struct ILogicalNetwork : IUnknown {
  // Whether element `eid` of `type` exists (VARIANT_FALSE for a deleted or never-made EID).
  virtual HRESULT ElementExists(LONG eid, LONG type, VARIANT_BOOL* exists) = 0;
  // The EID the feature descriptions give (classId, userId, subId) of `type` (the lowest when
  // several do); 0 and S_FALSE when none.
  virtual HRESULT ElementEID(LONG classId, LONG userId, LONG subId, LONG type, LONG* eid) = 0;
  // How many elements of `type` the descriptions give the feature (classId, userId).
  virtual HRESULT FeatureElementCount(LONG classId, LONG userId, LONG type, LONG* count) = 0;
  // The elements of `type` the descriptions give the feature, by EID; S_FALSE with an empty list
  // when they give none.
  virtual HRESULT FeatureElements(LONG classId, LONG userId, LONG type, IEnumNetworkEID** eids) = 0;
  // The owner of element `eid`: class ID 0 (and IDs 0) and S_FALSE when it has none.
  virtual HRESULT ElementOwner(LONG eid, LONG type, LONG* classId, LONG* userId, LONG* subId) = 0;
  // The highest junction (edge) EID handed out: deleted elements keep their place.
  virtual HRESULT JunctionCount(LONG* count) = 0;
  virtual HRESULT EdgeCount(LONG* count) = 0;
  // The existing elements of `type`, by EID, or the list SetElementList gave for that type.
  virtual HRESULT EnumerateElements(LONG type, IEnumNetworkEID** eids) = 0;
  // The list EnumerateElements of `type` walks until an element of that type is added or deleted.
  virtual HRESULT SetElementList(LONG type, LONG count, const LONG* eids) = 0;
};
using IElementUserIds = ILogicalNetwork;
using INetworkElements = ILogicalNetwork;

// Element changes of a logical network, written through to its tables: a failed change leaves the
// tables and the in-memory state as they were. Also called INetworkElementRemoval and
// ILogicalNetworkBulkEdit.
KES_INTERFACE(ILogicalNetworkEdit, "a577b682-fdbb-4b6f-b53e-a3f724577e75");
struct ILogicalNetworkEdit : IUnknown {
  // The junctions at the ends of `edge` (0 for a missing end).
  virtual HRESULT EdgeJunctions(LONG edge, LONG* fromEid, LONG* toEid) = 0;
  virtual HRESULT JunctionEdgeCount(LONG junction, LONG* count) = 0;
  // The first `count` edges at `junction` into eids[count], with flags[i] non-zero where the
  // junction is the edge's to end.
  virtual HRESULT JunctionEdges(LONG junction, LONG count, LONG* eids, SHORT* flags) = 0;
  // A new junction owned as `descriptor` says; its EID in *eid.
  virtual HRESULT AddJunction(INetworkElementUserIds* descriptor, LONG* eid) = 0;
  // A new edge from junction `fromEid` to junction `toEid`; its EID in *eid.
  virtual HRESULT AddEdge(INetworkElementUserIds* descriptor, LONG fromEid, LONG toEid, LONG* eid) = 0;
  virtual HRESULT DeleteElement(LONG eid, LONG type) = 0;
  // Deletes `count` elements of `type` (0: nothing; an EID given twice is deleted once).
  virtual HRESULT DeleteElements(LONG type, LONG count, const LONG* eids) = 0;
  virtual HRESULT DeleteElementList(IEnumNetworkEID* eids, LONG type) = 0;
};
using INetworkElementRemoval = ILogicalNetworkEdit;
using ILogicalNetworkBulkEdit = ILogicalNetworkEdit;

// Connectivity queries of a logical network. Also called ILogicalTopology and INetworkEdgeEnds.
KES_INTERFACE(ILogicalNetworkTopology, "91986522-d300-41a8-8e60-7fd6cb03cb92");
struct ILogicalNetworkTopology : IUnknown {
  virtual HRESULT EdgeEnds(LONG edge, LONG* fromEid, LONG* toEid) = 0;
  virtual HRESULT JunctionEdgeCount(LONG junction, LONG* count) = 0;
  // Edge `index` (from 0) at `junction`, with *atToEnd non-zero where the junction is its to end.
  virtual HRESULT JunctionEdgeAt(LONG junction, LONG index, LONG* edgeEid, SHORT* atToEnd) = 0;
  virtual HRESULT JunctionEdges(LONG junction, LONG count, LONG* eids, SHORT* flags) = 0;
};
using ILogicalTopology = ILogicalNetworkTopology;
using INetworkEdgeEnds = ILogicalNetworkTopology;

// The disabled state and the weight values of a network's elements. Also called
// IElementDisabledState. A disabled element stays in the network; traces pass over it.
KES_INTERFACE(INetworkElementAttributes, "d4f7b4d1-c590-4fa4-8166-be3733f970b6");
struct INetworkElementAttributes : IUnknown {
  // Disables (VARIANT_TRUE) or enables element `eid` of `type`; E_INVALIDARG for no such element.
  virtual HRESULT SetDisabled(LONG eid, LONG type, VARIANT_BOOL disabled) = 0;
  // Stores `value` as the weight `weightId` of the element, in the weight's type.
  virtual HRESULT SetWeightValue(LONG eid, LONG type, LONG weightId, VARIANT value) = 0;
  virtual HRESULT GetDisabled(LONG eid, LONG type, VARIANT_BOOL* disabled) = 0;
  // The weight `weightId` of the element: VT_NULL when none was stored.
  virtual HRESULT GetWeightValue(LONG eid, LONG type, LONG weightId, VARIANT* value) = 0;
};
using IElementDisabledState = INetworkElementAttributes;

// The schema writes of a logical network: the user classes whose features own its elements, each
// class's ancillary role and enabled field, and the weights with the fields that carry them. Weight
// IDs count from 0 in the order the weights are added. Also called ILogicalNetworkSchema where the
// writes are meant.
KES_INTERFACE(ILogicalNetworkSchemaEdit, "d6fbb663-7abd-422a-abac-fdcc2d92931f");
struct ILogicalNetworkSchemaEdit : IUnknown {
  // Registers the user class `classId` (once: a second call changes nothing). *classObject, when
  // asked for, receives an object describing the class (INetworkUserClass); callers may release it
  // unused.
  virtual HRESULT RegisterUserClass(LONG classId, IUnknown** classObject) = 0;
  // The ancillary role `kind` of the registered class and the field that holds it.
  virtual HRESULT SetAncillaryRole(LONG classId, LONG kind, BSTR fieldName) = 0;
  // The field that holds the enabled state of the registered class's features.
  virtual HRESULT SetEnabledField(LONG classId, BSTR fieldName) = 0;
  // A new weight `name` of `type` (0 null, 1 bit gate, 2 integer, 3 single, 4 double), with
  // `bitGateSize` bits for a bit gate; its ID in *weightId.
  virtual HRESULT AddWeight(BSTR name, LONG type, LONG bitGateSize, LONG* weightId) = 0;
  // The field `fieldName` of the table `tableName` carries weight `weightId`.
  virtual HRESULT AddWeightAssociation(LONG weightId, BSTR tableName, BSTR fieldName) = 0;
};

// A weight's field associations as ILogicalNetworkClassInfo hands them out: Next answers S_OK with
// the next association's weight ID, table name and field name (new BSTRs), S_FALSE (0 and nulls)
// past the end; Reset goes back before the first.
KES_INTERFACE(IEnumWeightAssociation, "3c6e2c7f-d5ef-4f6f-9c6d-c3763f7909d5");
struct IEnumWeightAssociation : IUnknown {
  virtual HRESULT Next(LONG* weightId, BSTR* tableName, BSTR* fieldName) = 0;
  virtual HRESULT Reset() = 0;
};

// A batch of schema changes of a logical network (the registration of a class with its fields):
// Begin opens it, End closes it. Also called ILogicalNetworkEditOperation.
KES_INTERFACE(ILogicalNetworkSchemaBatch, "cb4cb00a-c4b8-4d41-9be4-45965957823b");
struct ILogicalNetworkSchemaBatch : IUnknown {
  virtual HRESULT Begin() = 0;
  virtual HRESULT End() = 0;
};
using ILogicalNetworkEditOperation = ILogicalNetworkSchemaBatch;

// Takes a user class out of a logical network's schema (its GDB_NetClasses row); callers ignore
// the answer.
KES_INTERFACE(ILogicalNetworkClassRemoval, "ad4259e6-63a5-4e24-825d-d997f5871c63");
struct ILogicalNetworkClassRemoval : IUnknown {
  virtual HRESULT RemoveUserClass(LONG classId) = 0;
};

// A user class registered with a logical network, as RegisterUserClass describes it: the class ID
// and the ID of the network (ILogicalNetworkIdentity) it is registered with.
KES_INTERFACE(INetworkUserClass, "8e3b5fbd-4c9b-4646-9346-b0d9a83a85c7");
struct INetworkUserClass : IUnknown {
  virtual HRESULT ClassID(LONG* classId) = 0;
  virtual HRESULT NetworkID(LONG* networkId) = 0;
};

// The ID of a logical network: its GDB_Networks row's ID, which names its tables.
KES_INTERFACE(ILogicalNetworkIdentity, "9fed2e94-a96a-473b-b3ab-08cf4979adc8");
struct ILogicalNetworkIdentity : IUnknown {
  virtual HRESULT ID(LONG* id) = 0;
};

KES_CLSID(NetworkEIDList, "ba26d224-36df-47dd-9f98-d1277a405b39");
KES_CLSID(NetworkElementDescriptor, "e05467d3-1526-4201-a08a-c822009d190a");
inline constexpr const CLSID& CLSID_ElementDescriptor = CLSID_NetworkElementDescriptor;
