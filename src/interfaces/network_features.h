// The network features as their geometric network reaches them: the common interface of the four
// network feature kinds (INetworkFeatureAccess, INetworkFeatureGuard), the simple features' marks and
// element access (ISimpleNetworkFeature, ISimpleJunctionAccess, IPendingJunctionEID,
// ISimpleEdgeAccess), the complex edges' chain (IComplexEdgeAccess), the edges' element access and upkeep
// (IEdgeFeatureAccess, IEdgeElementMaintenance), the junctions' (IJunctionFeatureAccess), and the
// element look-ups of complex features (IComplexJunctionAccess, IComplexFeatureEdges). The network
// feature classes implement them; the geometric network (src/network) calls them to find an element
// at a point, the geometry of an element and the edges of a feature. Operations are in table order;
// callers call them by name. Out-pointers are required (E_POINTER) and cleared first; interface
// pointers handed out are new references. One thread at a time. Declarations only.
#pragma once

#include "ole/unknown.h"
#include "ole/variant.h"

struct IGeometricNetworkAccess;     // interfaces/network.h
struct IImportedGeometry;           // geometry/geometry.h
struct IObjectSet;                  // wendle/object_set.h
struct IEnumNetworkEID;             // logicalnet/logical_network.h
struct ILogicalNetworkSubElements;  // logicalnet/logical_network_elements.h
struct IEdgeFeatureAccess;          // below

// The common interface of network features.
KES_INTERFACE(INetworkFeatureAccess, "e8abfd83-f60b-4c6a-8455-f79d3d4539a5");
struct INetworkFeatureAccess : IUnknown {
  // The geometric network of the feature's class.
  virtual HRESULT GeometricNetwork(IGeometricNetworkAccess** network) = 0;
  // Whether the feature's elements are enabled; the put form also writes the class's enabled field.
  virtual HRESULT Enabled(VARIANT_BOOL* enabled) = 0;
  virtual HRESULT SetEnabled(VARIANT_BOOL enabled) = 0;
  // Connects the feature's existing elements at their place; takes them out of the network.
  virtual HRESULT Connect() = 0;
  virtual HRESULT Disconnect() = 0;
  virtual HRESULT CheckDisconnect() = 0;
  // Creates the feature's elements in the logical network and hands out their EIDs.
  virtual HRESULT CreateElements(IEnumNetworkEID** eids) = 0;
};

// Checks a network feature runs before it connects (CheckConnect) and before an edge feature uses a
// connected edge (CheckEdgeUse); a failure stops the caller. The network features answer S_OK.
KES_INTERFACE(INetworkFeatureGuard, "f97d59d3-e468-4f9c-b03b-16ec27634cc1");
struct INetworkFeatureGuard : IUnknown {
  virtual HRESULT CheckConnect() = 0;
  virtual HRESULT CheckEdgeUse() = 0;
};

// Answered by simple junctions and simple edges only: tells simple network features from complex ones.
KES_INTERFACE(ISimpleNetworkFeature, "dc3a6b7a-78a3-4d4c-b553-eb43bc28e3fe");
struct ISimpleNetworkFeature : IUnknown {};

// The junction side of network features (simple and complex junctions).
KES_INTERFACE(IJunctionFeatureAccess, "56b676cd-0313-4921-be70-b7e7782221c1");
struct IJunctionFeatureAccess : IUnknown {
  // The point of junction element `index` (a simple junction: index 0, its shape; another index
  // E_INVALIDARG).
  virtual HRESULT JunctionGeometry(LONG index, IImportedGeometry** geometry) = 0;
  // The same point as the feature was fetched.
  virtual HRESULT BaselineJunctionGeometry(LONG index, IImportedGeometry** geometry) = 0;
  // Moves the junction and lets the connected edges follow; changed features join `group`.
  virtual HRESULT MoveWithConnectedEdges(IUnknown* referenceFeature, IUnknown* transformation, IObjectSet* moved,
                                         IUnknown* group) = 0;
  virtual HRESULT AncillaryRole(LONG* role) = 0;
  virtual HRESULT SetAncillaryRole(LONG role) = 0;
};

// A simple junction's element and its edges (also answered by the network's orphan junctions).
KES_INTERFACE(ISimpleJunctionAccess, "55ee3d20-11e7-44f2-a882-d906142b1350");
struct ISimpleJunctionAccess : IUnknown {
  // The number of edge elements at the junction's element (-1 on failure); a complex edge passing
  // through counts once per element there.
  virtual HRESULT ConnectedEdgeCount(LONG* count) = 0;
  // The edge feature of edge element `index` in the logical network's order; E_INVALIDARG out of range.
  virtual HRESULT ConnectedEdge(LONG index, IEdgeFeatureAccess** edge) = 0;
  // The junction's element (0: none; -1 on failure).
  virtual HRESULT JunctionEID(LONG* eid) = 0;
};

// A junction EID the network hands a junction before the junction's own element can be found through
// its user IDs (also the EID of the junction that replaces it when it is deleted). 0 until set.
KES_INTERFACE(IPendingJunctionEID, "a71ec68d-9e16-4f90-b3e9-0fdd546d6456");
struct IPendingJunctionEID : IUnknown {
  virtual HRESULT PendingJunctionEID(LONG* eid) = 0;
  virtual HRESULT SetPendingJunctionEID(LONG eid) = 0;
};

// The edge side of network features (simple and complex edges).
KES_INTERFACE(IEdgeFeatureAccess, "bb480a04-0b2a-4cbf-a7c1-3c0d890f6948");
struct IEdgeFeatureAccess : IUnknown {
  // Re-creates edge element `edgeEid`, moving each flagged end onto a new orphan junction.
  virtual HRESULT DetachElementEnds(LONG edgeEid, LONG fromEid, LONG toEid, VARIANT_BOOL detachFrom,
                                    VARIANT_BOOL detachTo) = 0;
  virtual HRESULT DetachAtJunction(LONG edgeEid, LONG junctionEid) = 0;
  // The geometry of the feature's edge element with user sub ID `subId` (a simple edge: its shape).
  virtual HRESULT ElementShapeBySubId(LONG subId, IImportedGeometry** geometry) = 0;
  virtual HRESULT FromEndEID(LONG* eid) = 0;
  virtual HRESULT FromEndFeature(IJunctionFeatureAccess** junction) = 0;
  virtual HRESULT ToEndEID(LONG* eid) = 0;
  virtual HRESULT ToEndFeature(IJunctionFeatureAccess** junction) = 0;
  virtual HRESULT EndJunctionEIDs(IEnumNetworkEID** eids) = 0;
  // Reshapes the edge so that its end stays on `junction` moved from `oldPoint` to `newPoint`.
  virtual HRESULT FollowJunctionMove(IJunctionFeatureAccess* junction, IImportedGeometry* oldPoint,
                                     IImportedGeometry* newPoint, IObjectSet* moved, IUnknown* group) = 0;
};

// The element upkeep of edge features, for the geometric network. Also called IEdgeEndJunctions.
KES_INTERFACE(IEdgeElementMaintenance, "132700bb-02e3-4d6a-9d9f-f0df4e8e7d6f");
struct IEdgeElementMaintenance : IUnknown {
  virtual HRESULT ReplaceEdgeElement(LONG edgeEid, LONG fromEid, LONG toEid, VARIANT_BOOL replaceFrom,
                                     VARIANT_BOOL replaceTo, LONG newFromEid, LONG newToEid) = 0;
  virtual HRESULT ReplaceEdgeEnd(LONG edgeEid, LONG junctionEid, LONG newJunctionEid) = 0;
  // The junction feature and EID at the from end (`side` non-zero) or the to end (0).
  virtual HRESULT EndJunction(LONG side, IJunctionFeatureAccess** junction, LONG* eid) = 0;
  // The feature's edge elements in chain order: `source`'s order, else the feature's own.
  virtual HRESULT EdgeElementsFor(ILogicalNetworkSubElements* source, LONG userClassId, LONG userId,
                                  IEnumNetworkEID** eids) = 0;
};
using IEdgeEndJunctions = IEdgeElementMaintenance;

// A simple edge's one edge element: 0x80004005 when the feature has none or several (then 0).
KES_INTERFACE(ISimpleEdgeAccess, "585f0aac-f511-4c00-a18b-d43c4e03d4fa");
struct ISimpleEdgeAccess : IUnknown {
  virtual HRESULT EdgeEID(LONG* eid) = 0;
};

// A complex edge's chain of junctions and elements (four queries), and its two edits: a junction
// inserted mid-span at a point, and the interior junctions attached before the edge is stored.
KES_INTERFACE(IComplexEdgeAccess, "40ae9dd9-ae46-456f-8e5d-12f03015b362");
struct IComplexEdgeAccess : IUnknown {
  virtual HRESULT ChainJunctionCount(LONG* count) = 0;
  virtual HRESULT ChainJunctionAt(LONG index, IJunctionFeatureAccess** junction) = 0;
  virtual HRESULT ShapeBetweenPoints(IImportedGeometry* from, IImportedGeometry* to, IImportedGeometry** shape) = 0;
  virtual HRESULT ElementShapeByEID(LONG edgeEid, IImportedGeometry** shape) = 0;
  virtual HRESULT InsertJunctionAtPoint(IImportedGeometry* point, LONG junctionEid) = 0;
  virtual HRESULT AttachInteriorJunctionsAndStore() = 0;
};

// A complex junction's own side: its connection points, inner topology and junction elements.
KES_INTERFACE(IComplexJunctionAccess, "f24b14fe-92ae-444a-ad5b-2877cb9a60c1");
struct IComplexJunctionAccess : IUnknown {
  virtual HRESULT AuxiliaryObject(VARIANT value, IUnknown** object) = 0;
  // The edges of other features at connection point `index`.
  virtual HRESULT ExternalEdgeCount(LONG index, LONG* count) = 0;
  virtual HRESULT ExternalEdge(LONG index, LONG edgeIndex, IEdgeFeatureAccess** edge) = 0;
  virtual HRESULT InternalTopology(LONG* topology) = 0;
  virtual HRESULT SetInternalTopology(LONG topology) = 0;
  virtual HRESULT ApplyRotation(double angle) = 0;
  virtual HRESULT CustomLookup(VARIANT value, VARIANT* result) = 0;
  virtual HRESULT NetworkJunctionCount(LONG* count) = 0;
  virtual HRESULT SetJunctionElementCount(LONG count) = 0;
  // The junction element at `point`; 0x80004005 when the point is none of its connection points.
  virtual HRESULT JunctionAtPoint(IImportedGeometry* point, LONG* eid) = 0;
};

// The connection points a custom complex junction supplies; a connection point's geometry is its
// third operation. The two further operations are not used by the library. Also called
// IJunctionConnectionPoints.
KES_INTERFACE(ICustomConnectionPoints, "516b1851-37b9-413b-86fd-ba6513a4997f");
struct ICustomConnectionPoints : IUnknown {
  virtual HRESULT ConnectionPointCount(LONG* count) = 0;
  virtual HRESULT ConnectionPoint(LONG index, IUnknown** point) = 0;
  virtual HRESULT CustomValue(VARIANT value, VARIANT* result) = 0;
  virtual HRESULT CustomValue2(VARIANT value, VARIANT* result) = 0;
};
using IJunctionConnectionPoints = ICustomConnectionPoints;

// A connection point a custom complex junction hands out through ICustomConnectionPoints. The library
// uses only its third operation, the connection point's point geometry; the first two are the custom
// object's own.
KES_INTERFACE(IJunctionConnectionPoint, "add71e95-7d63-47a2-bd7b-b822e66371b2");
struct IJunctionConnectionPoint : IUnknown {
  virtual HRESULT CustomValue(VARIANT* value) = 0;
  virtual HRESULT SetCustomValue(VARIANT value) = 0;
  virtual HRESULT ConnectionPointGeometry(IImportedGeometry** geometry) = 0;
};

// A custom complex junction's own hook of four arguments; the library forwards it and never calls it.
KES_INTERFACE(ICustomJunctionHook, "50a3191b-008c-4ddc-9029-b1b90ab03b7a");
struct ICustomJunctionHook : IUnknown {
  virtual HRESULT CustomHook(IUnknown* first, IUnknown* second, VARIANT value, VARIANT* result) = 0;
};

// The edge elements of complex features (complex edges and complex junctions).
KES_INTERFACE(IComplexFeatureEdges, "38064490-c026-4b82-8867-1047a2cd11d4");
struct IComplexFeatureEdges : IUnknown {
  virtual HRESULT CountEdges(LONG* count) = 0;
  // The edge element at `point`; 0x80004005 when none lies there.
  virtual HRESULT EdgeAtPoint(IImportedGeometry* point, LONG* eid) = 0;
  virtual HRESULT EdgeEnabled(LONG subId, VARIANT_BOOL* enabled) = 0;
  virtual HRESULT SetEdgeEnabled(LONG subId, VARIANT_BOOL enabled) = 0;
};

// A complex edge picking up the simple junctions that already sit on its interior vertices (each
// inserted mid-span into its chain of edge elements); the edge is not stored.
KES_INTERFACE(IComplexEdgeInteriorJunctions, "d6dde1e8-4db8-4bd9-926a-1ec06845396f");
struct IComplexEdgeInteriorJunctions : IUnknown {
  virtual HRESULT AttachInteriorJunctions() = 0;
};
