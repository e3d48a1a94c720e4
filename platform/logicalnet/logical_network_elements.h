// The element-level interfaces of a logical network beyond its look-ups and edits: the feature
// descriptions kept apart from the elements, bulk look-ups, the chains of complex features, flow
// directions and the differences against another network of the same history. The stored networks
// (StoredLogicalNetwork) answer them; geometric networks, network features, the reconcile and the
// repair tool call them. Texts and interface pointers handed out are new references. One thread.
// Declarations only.
#pragma once

#include "logicalnet/logical_network.h"

// The network keeps no chain order for a feature: the caller orders its elements itself.
inline constexpr HRESULT kNoChainOrder = ole_detail::Code(0x8004024C);
// An element's connectivity is inconsistent (an edge end without an owner).
inline constexpr HRESULT kInconsistentElements = ole_detail::Code(0x80040507);

// The elements of many features of one class at once. Also called IBulkElementIds.
KES_INTERFACE(ILogicalNetworkBulkLookup, "64b86374-803f-4221-9cd4-1195e7f80fc1");
struct ILogicalNetworkBulkLookup : IUnknown {
  // The elements of `type` that the descriptions give the features (classId, userIds[i]), feature by
  // feature in the order given (each feature's by EID, a repeated user ID once); S_FALSE with an
  // empty list when none has one.
  virtual HRESULT ElementsOfFeatures(LONG classId, LONG type, LONG count, const LONG* userIds,
                                     IEnumNetworkEID** eids) = 0;
};
using IBulkElementIds = ILogicalNetworkBulkLookup;

// A list of feature descriptions: per entry the element's EID and its owner's user ID and sub ID.
KES_INTERFACE(IElementDescriptionList, "4626ef89-bf74-45d0-b6b2-2a954ae680e9");
struct IElementDescriptionList : IUnknown {
  virtual HRESULT Count(LONG* count) = 0;
  // Entry `index` (from 0): E_INVALIDARG out of range, the out value 0.
  virtual HRESULT Eid(LONG index, LONG* eid) = 0;
  virtual HRESULT UserId(LONG index, LONG* userId) = 0;
  virtual HRESULT SubId(LONG index, LONG* subId) = 0;
};

// The feature descriptions of a logical network (its N_<n>_Desc rows), which the repair tool reads
// and mends apart from the elements they describe.
KES_INTERFACE(INetworkElementDescriptions, "3aabfb0a-6b3a-4451-8400-b49672312e0a");
struct INetworkElementDescriptions : IUnknown {
  // The descriptions of `type` of the features (classId, objectIds[i]) in the order given, or of the
  // whole class by user ID and sub ID when `objectIds` is null.
  virtual HRESULT QueryFeatureElements(LONG type, LONG classId, LONG count, const LONG* objectIds,
                                       IElementDescriptionList** list) = 0;
  // The edges the descriptions give the feature, in chain order when one is kept, else by EID.
  virtual HRESULT QueryEdgeElements(LONG classId, LONG objectId, IEnumNetworkEID** eids) = 0;
  // The end junctions of those edges, each once, in the same order (a missing end skipped).
  // E_OUTOFMEMORY only when memory runs out.
  virtual HRESULT QueryEdgeJunctions(LONG classId, LONG objectId, IEnumNetworkEID** eids) = 0;
  // Removes every description of `type` of the feature; the elements stay. S_FALSE when none.
  virtual HRESULT DeleteFeatureDescriptions(LONG type, LONG classId, LONG objectId) = 0;
  // Removes the descriptions of `type` of (classId, objectId, subId); the elements stay.
  virtual HRESULT DeleteSubElementDescription(LONG type, LONG classId, LONG objectId, LONG subId) = 0;
  // Ends the repairs of one class: every change is written already, so S_OK.
  virtual HRESULT EndClassUpdate() = 0;
};

// The chains of complex features: a complex edge's edges and the junctions between them, from its
// start to its end, and the sub IDs free for its new edges. The chains are kept in N_<n>_JTopo2 and
// cached in memory; the cache operations re-read, forget or drop cached entries, never rows. Also
// called IElementSubIds.
KES_INTERFACE(ILogicalNetworkSubElements, "3a1eba72-36ed-4a11-a8bb-b99a47227f9f");
struct ILogicalNetworkSubElements : IUnknown {
  // The feature's edges in chain order (S_FALSE and an empty list when it has none). 0x8004024C
  // when the network keeps no order for it (the caller orders them); *unused 0.
  virtual HRESULT OrderedEdges(LONG classId, LONG userId, IEnumNetworkEID** eids, LONG* unused) = 0;
  // The n + 1 junctions of the feature's chain of n edges, in chain order; answers as OrderedEdges.
  virtual HRESULT OrderedJunctions(LONG classId, LONG userId, IEnumNetworkEID** eids, LONG* unused) = 0;
  // The highest sub ID the feature's edges have had (deleted ones too): base + 1 and up are free.
  virtual HRESULT SubIdBase(LONG edgeEid, LONG classId, LONG userId, LONG* base) = 0;
  // Re-reads the descriptions of `type` of the features (classId, userIds[i]) from their rows, and
  // their chains when next asked.
  virtual HRESULT RefreshFeatureEntries(LONG classId, LONG type, LONG count, const LONG* userIds) = 0;
  // Forgets every cached chain: the next ordered look-up reads the rows again.
  virtual HRESULT ResetSubElementCache() = 0;
  // Drops the cached chains that hold element `eid` of `type`.
  virtual HRESULT DropElementEntries(LONG eid, LONG type) = 0;
  // The owner a deleted element had: S_FALSE and 0s for an element that exists or was never made.
  virtual HRESULT DeletedElementOwner(LONG eid, LONG type, LONG* classId, LONG* userId, LONG* subId) = 0;
};
using IElementSubIds = ILogicalNetworkSubElements;

// Changes made outside an edit session.
KES_INTERFACE(INetworkDirectEditing, "46d21e9f-99ad-4bb2-aec1-8fd932425435");
struct INetworkDirectEditing : IUnknown {
  // Readies the network for direct changes: every change is written through, so S_OK.
  virtual HRESULT PrepareDirectEdits() = 0;
};

// The flow directions of a network's edges, kept in N_<n>_FloDir (EID, DIRECTION: 1 along the
// edge's own direction, 2 against it, 3 indeterminate).
KES_INTERFACE(ILogicalNetworkFlow, "87d8b5d7-a641-47bf-a235-db09e726f7b5");
struct ILogicalNetworkFlow : IUnknown {
  // Sets the flow of every existing edge: `method` 0 each along its own direction; 1 away from the
  // sources and toward the sinks over enabled elements (an edge neither reaches: indeterminate).
  // E_INVALIDARG for another method.
  virtual HRESULT EstablishFlow(VARIANT method) = 0;
  // The junctions flow leaves and the junctions it reaches, for the next EstablishFlow.
  virtual HRESULT SetSourcesAndSinks(LONG sourceCount, const LONG* sources, LONG sinkCount, const LONG* sinks) = 0;
};

// One difference of an element against the other network: EID, owner and why it is listed
// (kDifferenceMissing the other network has no such element, kDifferenceOwner its owner differs,
// kDifferenceEnds only its ends differ).
inline constexpr LONG kDifferenceMissing = 1;
inline constexpr LONG kDifferenceOwner = 2;
inline constexpr LONG kDifferenceEnds = 3;
struct ElementDifferenceRecord {
  LONG eid;
  LONG classId;
  LONG userId;
  LONG subId;
  LONG reason;
};

// An edge whose connectivity differs: the edge's owner, its end junctions' owners and its EID, in
// this order.
struct EdgeDifferenceRecord {
  LONG edgeClassId;
  LONG fromClassId;
  LONG toClassId;
  LONG edgeUserId;
  LONG edgeSubId;
  LONG fromUserId;
  LONG fromSubId;
  LONG toUserId;
  LONG toSubId;
  LONG edgeEid;
};

// The element differences: Next answers S_OK with a record, S_FALSE at the end.
KES_INTERFACE(IEnumElementDifference, "64df100f-1149-4395-93a7-0f5abf0f1b14");
struct IEnumElementDifference : IUnknown {
  virtual HRESULT Next(ElementDifferenceRecord* record) = 0;
  virtual HRESULT Reset() = 0;
};

// The edge connectivity differences: Next answers S_OK with a record and its flag (VARIANT_TRUE for
// an edge of the base deleted here), S_FALSE at the end, and 0x80040507 for an edge whose end
// junction has no owner (the record names the edge).
KES_INTERFACE(IEnumEdgeDifference, "935e4910-f898-4803-9835-0a2ad87d5c91");
struct IEnumEdgeDifference : IUnknown {
  virtual HRESULT Next(EdgeDifferenceRecord* record, VARIANT_BOOL* baseEdgeDeleted) = 0;
  virtual HRESULT Reset() = 0;
};

// The differences of a network against a base network of the same history (another file's copy):
// element IDs up to the base's counts name the same elements in both.
KES_INTERFACE(ILogicalNetworkDifferences, "23e9f5df-8a2d-4698-98fb-41c3a736fef0");
struct ILogicalNetworkDifferences : IUnknown {
  // The edges new here or whose end junctions' owners differ (owners as here, flag false), then the
  // base's edges deleted here (owners as in the base, flag true). `reserved` is 0.
  virtual HRESULT EdgeConnectivityDifferences(IUnknown* baseNetwork, LONG reserved, IEnumEdgeDifference** differences) = 0;
  // `mode` 1: the base's elements of `type` that are missing or deleted here, with the base's
  // owner; 0: this network's elements the base lacks or whose owner or ends differ, with the owner
  // here. E_INVALIDARG for another mode or type.
  virtual HRESULT ElementDifferences(IUnknown* baseNetwork, LONG type, LONG mode, IEnumElementDifference** differences) = 0;
};
