// ElementIdMap: the repair tool's in-memory picture of what a logical network's feature descriptions
// say about one network feature class. For each feature's object ID (the key) it holds the pairs
// (sub ID, EID) described for the feature and a visited mark, which the feature passes set for the
// features they meet; whatever stays unvisited belongs to features that no longer exist. A plain
// class: a pass makes one as a local, loads it once per class and destroys it when the class is
// done. Not copyable; one thread.
//
// Entries come from a pool of blocks of 10240 entries with a bit per slot; a feature of one element
// keeps its pair inline and needs no allocation of its own. The index is an IntHash (src/com) of a
// bucket count chosen by the expected number of keys: 1009 when an add creates it, else by the
// number of object IDs a load asks for (or of descriptions it reads): 19 below 100, 1009 below
// 1000, 10009, 50021, 100003, 250007, 500009, and 1000009 from 500000 on. An entry pointer stays
// valid until its key is next added to, reduced or erased.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include "com/base_array.h"
#include "com/string_hash.h"
#include "ole/types.h"
#include "wendle/bit_set.h"

struct IGeometricNetworkAccess;
struct IGeometryClass;
struct IImportedGeometry;

// The pairs of one feature. With one pair the IDs are held inline; with more, `subIds` points at
// one heap block holding room for n sub IDs followed by room for n EIDs (n a multiple of 8), and
// `eids` points into it. Pairs stand in their order of arrival.
struct ElementIdEntry {
  bool visited;
  int32_t count;
  union {
    int32_t eid;
    int32_t* eids;
  };
  union {
    int32_t subId;
    int32_t* subIds;
  };

  LONG EidAt(int32_t index) const { return count == 1 ? eid : eids[index]; }
  LONG SubIdAt(int32_t index) const { return count == 1 ? subId : subIds[index]; }
  // Whether the entry holds the pair (subId, eid).
  bool HoldsPair(LONG subIdWanted, LONG eidWanted) const;
};

// Links `key` to `value` in `index`: 1 when the key was present and its value replaced, 0 when a
// node was added (each chain stays in ascending order of key >> 4). Throws the IntHash's exhaustion
// exception when memory runs out (the index unchanged).
template <class V, class K>
int InsertBucketNode(IntHash<V, K>& index, std::type_identity_t<K> key, V value) {
  return index.Set(key, std::move(value));
}

class ElementIdMap {
 public:
  using Index = IntHash<ElementIdEntry*>;
  // Where an iteration stands: the node to hand out next, none at the end. Valid while the index
  // lives (a load or a clear ends it).
  using Position = std::optional<Index::Iterator>;

  ElementIdMap() = default;
  // DestroyElementIdMap: frees every node, the index, the pool and the pair blocks.
  ~ElementIdMap();
  ElementIdMap(const ElementIdMap&) = delete;
  ElementIdMap& operator=(const ElementIdMap&) = delete;

  // Replaces the contents with the descriptions of the features `objectIds[0..count)` of
  // `featureClass` (element type from its feature type: 7 and 9 junctions, 8 and 10 edges) in the
  // logical network of `network`. A null list with count 0 loads every feature of the class; a list
  // with count 0 leaves the map empty (S_OK). The descriptions are taken from the end of the list
  // the logical network answers, so a feature's pairs stand in reverse list order. S_OK; E_FAIL for
  // a positive count without a list and for another feature type; E_OUTOFMEMORY; else the failing
  // call's HRESULT. A failed load leaves the map empty.
  HRESULT LoadElementIdsForOids(IGeometricNetworkAccess* network, IGeometryClass* featureClass, const LONG* objectIds,
                                LONG count);
  // The same for every feature of the class.
  HRESULT LoadAllElementIds(IGeometricNetworkAccess* network, IGeometryClass* featureClass);
  // The same for the features of the class whose shape meets `geometry`; no feature: an empty map.
  HRESULT LoadClassElementIds(IGeometricNetworkAccess* network, IGeometryClass* featureClass,
                              IImportedGeometry* geometry);

  // Adds (subId, eid) to `key`'s entry (made when absent) and sets its visited mark to `visited`.
  // S_OK; E_OUTOFMEMORY for a pair block that cannot grow (entry unchanged); E_FAIL when the pool
  // cannot take a new entry.
  HRESULT AddElementIdValue(LONG key, LONG subId, LONG eid, bool visited);
  // The entry of `key`; null when absent or the map has no index.
  ElementIdEntry* FindElementId(LONG key) const;
  // Removes `key` and its pairs. S_OK; E_FAIL when absent.
  HRESULT EraseElementId(LONG key);
  // Removes the first pair of `key` with `subId` (the key with its last pair). S_OK; E_FAIL when the
  // key or such a pair is absent (nothing changes).
  HRESULT RemoveElementIdValue(LONG key, LONG subId);

  // The first entry of an iteration (ascending bucket, each chain in order); none when empty.
  Position FirstElementIdEntry() const;
  // The key and entry at `position`, which moves on; false (nothing written) at the end. The key
  // just handed out may be erased before the next call.
  bool NextElementIdEntry(Position& position, LONG* key, ElementIdEntry** entry) const;

  // The index's bucket count; 0 while there is none.
  int32_t BucketCount() const { return index_ ? index_->BucketCount() : 0; }
  int32_t KeyCount() const { return index_ ? index_->Count() : 0; }

  static constexpr int32_t kPoolBlockSize = 10240;

 private:
  HRESULT LoadDescriptions(IGeometricNetworkAccess* network, IGeometryClass* featureClass, const LONG* objectIds,
                           LONG count);
  HRESULT CreateIndex(int32_t buckets);
  void DestroyIndex();
  // ClearElementIdPool: every entry cleared, every block freed.
  void ClearPool();
  HRESULT SetUpPool();
  HRESULT GrowPool();
  // A free slot's entry, marked in use; null when none can be had.
  ElementIdEntry* TakeSlot();
  // Clears `entry` and frees its slot.
  void ReleaseSlot(ElementIdEntry* entry);

  std::unique_ptr<Index> index_;
  BaseArray<ElementIdEntry*> blocks_;
  BitSet usedBits_;
  int32_t liveCount_ = 0;
  int32_t blockSize_ = 0;
  int32_t blockCount_ = 0;
};
