// ElementIdMap, the repair tool's map of a class's descriptions: one entry per feature from a pool
// of 10240-entry blocks with a bit per slot (a freed slot is taken again when the slot numbered by the live count is in use); a
// feature of one element keeps its pair inline, more pairs share one block of 4-byte sub IDs
// followed by 4-byte EIDs, grown by 8 pairs of room at each multiple of 8 (and brought back to that
// room when pairs were removed). A load takes the logical network's description list from its end,
// so a feature's pairs stand in the reverse of the list's order; its index's bucket count follows
// the number of object IDs asked for (or descriptions read).

#include "network/element_id_map.h"

#include <cstdlib>
#include <cstring>

#include <vector>

#include "com/class_ids.h"
#include "interfaces/classes.h"
#include "interfaces/filters.h"
#include "interfaces/network.h"
#include "interfaces/rows.h"
#include "interfaces/tables.h"
#include "logicalnet/logical_network_elements.h"
#include "wendle/bstring.h"

namespace element_id_map_detail {

// Room for sub IDs (and as many EIDs) that a pair block gains at a time.
constexpr int32_t kPairBlockStep = 8;

// The bucket count of an index made for `n` expected keys.
int32_t BucketsFor(LONG n) {
  if (n < 100) return 19;
  if (n < 1000) return 1009;
  if (n < 10000) return 10009;
  if (n < 50000) return 50021;
  if (n < 100000) return 100003;
  if (n < 250000) return 250007;
  if (n < 500000) return 500009;
  return 1000009;
}

// The element type of a network feature type; 0 for another feature type.
LONG ElementTypeOf(LONG featureType) {
  switch (featureType) {
    case 7: case 9: return 1;
    case 8: case 10: return 2;
    default: return 0;
  }
}

// Frees the pair block of `entry` and zeroes it.
void ClearEntry(ElementIdEntry& entry) {
  if (entry.count > 1) std::free(entry.subIds);
  std::memset(&entry, 0, sizeof entry);
}

// Makes room for one more pair in `entry` (count > 1) when its count is a multiple of the step: the
// block then holds count + 8 of each, the EID array moved to follow the sub IDs. false (entry
// unchanged) when memory runs out.
bool MakeRoomForPair(ElementIdEntry& entry) {
  if (entry.count % kPairBlockStep != 0) return true;
  const int32_t oldRoom = int32_t(entry.eids - entry.subIds);
  const int32_t newRoom = entry.count + kPairBlockStep;
  if (newRoom == oldRoom) return true;
  const size_t eidBytes = size_t(entry.count) * sizeof(int32_t);
  if (newRoom > oldRoom) {
    auto* block = static_cast<int32_t*>(std::realloc(entry.subIds, size_t(newRoom) * 2 * sizeof(int32_t)));
    if (!block) return false;
    std::memmove(block + newRoom, block + oldRoom, eidBytes);
    entry.subIds = block;
    entry.eids = block + newRoom;
    return true;
  }
  // Fewer pairs than the block once held: the EIDs move down first, then the block shrinks.
  std::memmove(entry.subIds + newRoom, entry.eids, eidBytes);
  entry.eids = entry.subIds + newRoom;
  if (auto* block = static_cast<int32_t*>(std::realloc(entry.subIds, size_t(newRoom) * 2 * sizeof(int32_t)))) {
    entry.subIds = block;
    entry.eids = block + newRoom;
  }
  return true;
}

// Appends (subId, eid) to an entry in use. false (entry unchanged) when memory runs out.
bool AppendPair(ElementIdEntry& entry, LONG subId, LONG eid) {
  if (entry.count == 1) {
    auto* block = static_cast<int32_t*>(std::malloc(2 * kPairBlockStep * sizeof(int32_t)));
    if (!block) return false;
    block[0] = entry.subId;
    block[kPairBlockStep] = entry.eid;
    entry.subIds = block;
    entry.eids = block + kPairBlockStep;
  } else if (!MakeRoomForPair(entry)) {
    return false;
  }
  entry.subIds[entry.count] = subId;
  entry.eids[entry.count] = eid;
  ++entry.count;
  return true;
}

// Removes pair `index` of an entry of several pairs: two pairs leave the other one inline.
void RemovePairAt(ElementIdEntry& entry, int32_t index) {
  if (entry.count == 2) {
    int32_t* block = entry.subIds;
    const int32_t other = 1 - index;
    const int32_t keptSubId = block[other];
    const int32_t keptEid = entry.eids[other];
    std::free(block);
    entry.subId = keptSubId;
    entry.eid = keptEid;
  } else if (index == entry.count - 1) {
    entry.subIds[index] = 0;
    entry.eids[index] = 0;
  } else {
    const size_t later = size_t(entry.count - index - 1) * sizeof(int32_t);
    std::memmove(entry.subIds + index, entry.subIds + index + 1, later);
    std::memmove(entry.eids + index, entry.eids + index + 1, later);
  }
  --entry.count;
}

// The object IDs of the features of `featureClass` whose shape meets `geometry`, in cursor order.
HRESULT ObjectIdsMeeting(IGeometryClass* featureClass, IImportedGeometry* geometry, std::vector<LONG>& objectIds) {
  if (!featureClass) return E_POINTER;
  BString oidField, shapeField;
  InterfacePtr<ISpatialRowFilter> filter;
  HRESULT hr = featureClass->OIDFieldName(&oidField);
  if (SUCCEEDED(hr)) hr = featureClass->ShapeFieldName(&shapeField);
  if (SUCCEEDED(hr)) hr = filter.CreateInstance(CLSID_SpatialFilter, nullptr, CLSCTX_INPROC_SERVER);
  if (SUCCEEDED(hr)) hr = filter->SetSubFields(oidField);
  if (SUCCEEDED(hr)) hr = filter->SetGeometry(geometry);
  if (SUCCEEDED(hr)) hr = filter->SetGeometryField(shapeField);
  if (SUCCEEDED(hr)) hr = filter->SetSpatialRelation(1);
  auto table = InterfacePtr<IRowTable>::ConstructQuery(featureClass);
  if (SUCCEEDED(hr) && !table) hr = E_NOINTERFACE;
  InterfacePtr<IRowCursor> cursor;
  if (SUCCEEDED(hr)) hr = table->Search(filter.Get(), VARIANT_TRUE, cursor.Reset());
  if (FAILED(hr)) return hr;
  InterfacePtr<IStoredRow> row;
  while ((hr = cursor->NextRow(row.Reset())) == S_OK && row) {
    LONG oid = 0;
    if (FAILED(hr = row->OID(&oid))) return hr;
    try {
      objectIds.push_back(oid);
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
  }
  return FAILED(hr) ? hr : S_OK;
}

}  // namespace element_id_map_detail

bool ElementIdEntry::HoldsPair(LONG subIdWanted, LONG eidWanted) const {
  for (int32_t i = 0; i < count; ++i)
    if (SubIdAt(i) == subIdWanted && EidAt(i) == eidWanted) return true;
  return false;
}

ElementIdMap::~ElementIdMap() {
  DestroyIndex();
  ClearPool();
}

// --- Loading ---

HRESULT ElementIdMap::LoadElementIdsForOids(IGeometricNetworkAccess* network, IGeometryClass* featureClass,
                                            const LONG* objectIds, LONG count) {
  ClearPool();
  DestroyIndex();
  if (count == 0 && objectIds) return S_OK;
  if (count < 0 || (count > 0 && !objectIds)) return E_FAIL;
  const HRESULT hr = LoadDescriptions(network, featureClass, objectIds, count);
  if (FAILED(hr)) DestroyIndex();
  return hr;
}

HRESULT ElementIdMap::LoadAllElementIds(IGeometricNetworkAccess* network, IGeometryClass* featureClass) {
  return LoadElementIdsForOids(network, featureClass, nullptr, 0);
}

HRESULT ElementIdMap::LoadClassElementIds(IGeometricNetworkAccess* network, IGeometryClass* featureClass,
                                          IImportedGeometry* geometry) {
  std::vector<LONG> objectIds;
  HRESULT hr = element_id_map_detail::ObjectIdsMeeting(featureClass, geometry, objectIds);
  if (FAILED(hr)) {
    ClearPool();
    DestroyIndex();
    return hr;
  }
  static const LONG kNone = 0;
  return LoadElementIdsForOids(network, featureClass, objectIds.empty() ? &kNone : objectIds.data(),
                               LONG(objectIds.size()));
}

HRESULT ElementIdMap::LoadDescriptions(IGeometricNetworkAccess* network, IGeometryClass* featureClass,
                                       const LONG* objectIds, LONG count) {
  using namespace element_id_map_detail;
  if (!network || !featureClass) return E_POINTER;
  InterfacePtr<IUnknown> logical;
  HRESULT hr = network->GetLogicalNetwork(logical.Reset());
  if (FAILED(hr)) return hr;
  LONG classId = 0, featureType = 0;
  if (FAILED(hr = featureClass->ObjectClassID(&classId)) || FAILED(hr = featureClass->FeatureType(&featureType)))
    return hr;
  const LONG elementType = ElementTypeOf(featureType);
  if (elementType == 0) return E_FAIL;
  auto descriptions = InterfacePtr<INetworkElementDescriptions>::ConstructQuery(logical);
  if (!descriptions) return E_NOINTERFACE;
  InterfacePtr<IElementDescriptionList> list;
  if (FAILED(hr = descriptions->QueryFeatureElements(elementType, classId, count, objectIds, list.Reset()))) return hr;
  LONG listed = 0;
  if (list && FAILED(hr = list->Count(&listed))) return hr;
  if (listed <= 0) return S_OK;
  if (FAILED(hr = CreateIndex(BucketsFor(objectIds ? count : listed))) || FAILED(hr = SetUpPool())) return hr;
  for (LONG i = listed - 1; i >= 0; --i) {
    LONG eid = 0, userId = 0, subId = 0;
    if (FAILED(hr = list->Eid(i, &eid)) || FAILED(hr = list->UserId(i, &userId)) || FAILED(hr = list->SubId(i, &subId)) ||
        FAILED(hr = AddElementIdValue(userId, subId, eid, false)))
      return hr;
  }
  return S_OK;
}

// --- Keys and pairs ---

HRESULT ElementIdMap::AddElementIdValue(LONG key, LONG subId, LONG eid, bool visited) {
  HRESULT hr = S_OK;
  if (!index_ && (FAILED(hr = CreateIndex(1009)) || FAILED(hr = SetUpPool()))) return hr;
  if (ElementIdEntry* entry = FindElementId(key)) {
    if (!element_id_map_detail::AppendPair(*entry, subId, eid)) return E_OUTOFMEMORY;
    entry->visited = visited;
    return S_OK;
  }
  ElementIdEntry* entry = TakeSlot();
  if (!entry) return E_FAIL;
  *entry = ElementIdEntry{visited, 1, {eid}, {subId}};
  try {
    InsertBucketNode(*index_, key, entry);
  } catch (char*) {
    ReleaseSlot(entry);
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

ElementIdEntry* ElementIdMap::FindElementId(LONG key) const {
  if (!index_) return nullptr;
  ElementIdEntry* const* found = index_->Find(key);
  return found ? *found : nullptr;
}

HRESULT ElementIdMap::EraseElementId(LONG key) {
  ElementIdEntry* entry = FindElementId(key);
  if (!entry) return E_FAIL;
  ReleaseSlot(entry);
  index_->Remove(key);
  return S_OK;
}

HRESULT ElementIdMap::RemoveElementIdValue(LONG key, LONG subId) {
  ElementIdEntry* entry = FindElementId(key);
  if (!entry) return E_FAIL;
  if (entry->count == 1) {
    if (entry->subId != subId) return E_FAIL;
    index_->Remove(key);
    ReleaseSlot(entry);
    return S_OK;
  }
  for (int32_t i = 0; i < entry->count; ++i) {
    if (entry->subIds[i] == subId) {
      element_id_map_detail::RemovePairAt(*entry, i);
      return S_OK;
    }
  }
  return E_FAIL;
}

// --- Iteration ---

ElementIdMap::Position ElementIdMap::FirstElementIdEntry() const {
  if (!index_ || index_->begin() == index_->end()) return std::nullopt;
  return index_->begin();
}

bool ElementIdMap::NextElementIdEntry(Position& position, LONG* key, ElementIdEntry** entry) const {
  if (!position || !index_) return false;
  Index::Iterator& at = *position;
  *key = at->key;
  *entry = at->value;
  ++at;
  if (at == index_->end()) position.reset();
  return true;
}

// --- The index and the pool ---

HRESULT ElementIdMap::CreateIndex(int32_t buckets) {
  try {
    index_ = std::make_unique<Index>(buckets);
  } catch (...) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

void ElementIdMap::DestroyIndex() { index_.reset(); }

void ElementIdMap::ClearPool() {
  for (ElementIdEntry* block : blocks_) {
    for (int32_t i = 0; i < blockSize_; ++i) element_id_map_detail::ClearEntry(block[i]);
    std::free(block);
  }
  blocks_.Reset();
  usedBits_ = BitSet();
  liveCount_ = blockSize_ = blockCount_ = 0;
}

HRESULT ElementIdMap::SetUpPool() {
  ClearPool();
  blockSize_ = kPoolBlockSize;
  return GrowPool();
}

HRESULT ElementIdMap::GrowPool() {
  auto* block = static_cast<ElementIdEntry*>(std::calloc(size_t(blockSize_), sizeof(ElementIdEntry)));
  if (!block) return E_FAIL;
  try {
    blocks_.Add(block);
  } catch (char*) {
    std::free(block);
    return E_FAIL;
  }
  if (!usedBits_.Extend(blockSize_, false)) {
    blocks_.RemoveAt(1, blocks_.count - 1);
    std::free(block);
    return E_FAIL;
  }
  ++blockCount_;
  return S_OK;
}

ElementIdEntry* ElementIdMap::TakeSlot() {
  if (liveCount_ == blockSize_ * blockCount_ && FAILED(GrowPool())) return nullptr;
  int32_t slot = liveCount_;
  if (usedBits_.IsSet(slot)) {
    slot = 0;
    while (slot < usedBits_.Size() && usedBits_.IsSet(slot)) ++slot;
    if (slot == usedBits_.Size()) return nullptr;
  }
  usedBits_.Set(slot);
  ++liveCount_;
  return &blocks_[slot / blockSize_][slot % blockSize_];
}

void ElementIdMap::ReleaseSlot(ElementIdEntry* entry) {
  // The entry's slot is found by a scan of the blocks, in order.
  for (int32_t b = 0; b < blocks_.count; ++b) {
    ElementIdEntry* block = blocks_[b];
    if (entry < block || entry >= block + blockSize_) continue;
    const int32_t slot = b * blockSize_ + int32_t(entry - block);
    if (usedBits_.IsSet(slot)) {
      element_id_map_detail::ClearEntry(*entry);
      usedBits_.Clear(slot);
      --liveCount_;
    }
    return;
  }
}
