// RepairConnectivityTool: the checks that compare one network class's features with the logical
// network's elements and descriptions.
//
// The consistency checks compare one class with the logical network and report each finding as an
// error line ("Error(Mains): Feature OID=4 shares EID=2 with OID=3"); the feature checks also hand
// the feature to the sink, and the deleted-feature walks set the stale flag. Checking only, they
// list, erase and remove nothing; repairing, they list EIDs to delete and features to recreate,
// take repaired keys out of the map, and remove the descriptions that give a feature another
// feature's element (the element, which the other feature's own descriptions still give, stays).
// The description walk erases each unvisited key it reports; the element walk passes over an
// element that is already listed, a list of more than 32 EIDs being searched by bisection over a
// sorted copy (the list keeps its order). A complex edge with any finding has all its elements
// listed and is recreated whole; its chain must be one open path or one ring. Only the
// from-junction of an edge is tested for presence (kept as specified and pinned by a test).
#include <algorithm>
#include <new>
#include <vector>

#include "logicalnet/logical_network.h"
#include "logicalnet/logical_network_elements.h"
#include "network/element_id_map.h"
#include "network/repair_connectivity_tool.h"
#include "network/repair_pass_helpers.h"

namespace repair_tool_checks {

using repair_pass::DescribedFor;
using repair_pass::ElementExists;
using repair_pass::ElementOwnerIds;
using repair_pass::OwnerOf;

// The pairs of an entry, copied: the map's entry changes while a check runs.
struct Pair {
  LONG subId;
  LONG eid;
};
std::vector<Pair> PairsOf(const ElementIdEntry& entry) {
  std::vector<Pair> pairs;
  pairs.reserve(size_t(entry.count));
  for (int32_t i = 0; i < entry.count; ++i) pairs.push_back({entry.SubIdAt(i), entry.EidAt(i)});
  return pairs;
}

// The junctions of a chain with their two marks: used as a from-end, used as a to-end.
class ChainJunctions {
 public:
  explicit ChainJunctions(size_t edges) : limit_(edges + 1) { junctions_.reserve(limit_); }
  // Marks `junction` as a from-end (`toEnd` false) or a to-end; false when it is one twice or it
  // is one junction too many for the chain.
  bool Mark(LONG junction, bool toEnd) {
    auto found = std::find_if(junctions_.begin(), junctions_.end(), [&](const Marks& m) { return m.eid == junction; });
    if (found == junctions_.end()) {
      if (junctions_.size() == limit_) return false;
      junctions_.push_back({junction, false, false});
      found = junctions_.end() - 1;
    }
    bool& mark = toEnd ? found->asTo : found->asFrom;
    if (mark) return false;
    mark = true;
    return true;
  }
  // One open chain (one junction lacks each mark) or one closed ring (none lacks one).
  bool FormOneChain(size_t edges) const {
    const auto lacking = [&](bool Marks::*mark) {
      return std::count_if(junctions_.begin(), junctions_.end(), [&](const Marks& m) { return !(m.*mark); });
    };
    const auto lackFrom = lacking(&Marks::asFrom), lackTo = lacking(&Marks::asTo);
    if (lackFrom > 1 || lackTo > 1) return false;
    if (junctions_.size() == edges) return lackFrom == 0 && lackTo == 0;
    return junctions_.size() == edges + 1 && lackFrom == 1 && lackTo == 1;
  }

 private:
  struct Marks {
    LONG eid;
    bool asFrom;
    bool asTo;
  };
  size_t limit_;
  std::vector<Marks> junctions_;
};

// Membership in the part of a deletion list that stood before a walk: sorted once for a bisection
// when it holds more than 32 EIDs, else scanned.
class ListedBefore {
 public:
  explicit ListedBefore(const std::vector<LONG>& list) : list_(list), size_(list.size()) {}
  bool Contains(LONG eid) {
    if (size_ <= 32) return std::find(list_.begin(), list_.begin() + long(size_), eid) != list_.begin() + long(size_);
    if (sorted_.empty()) {
      sorted_.assign(list_.begin(), list_.begin() + long(size_));
      std::sort(sorted_.begin(), sorted_.end());
    }
    return std::binary_search(sorted_.begin(), sorted_.end(), eid);
  }

 private:
  const std::vector<LONG>& list_;
  size_t size_;
  std::vector<LONG> sorted_;
};

}  // namespace repair_tool_checks

void RepairConnectivityTool::ReportFeatureFinding(const String& text, LONG classId, LONG objectId) {
  LogRepairError(text);
  ReportRepairFeature(classId, objectId);
}

HRESULT RepairConnectivityTool::ReportDeletedDescFeatures(std::vector<LONG>& deletions, ElementIdMap& map) try {
  auto position = map.FirstElementIdEntry();
  LONG key = 0;
  ElementIdEntry* entry = nullptr;
  while (map.NextElementIdEntry(position, &key, &entry)) {
    if (entry->visited) continue;
    String text;
    text.Format(u"Deleted Feature referenced in DESC table OID=%d", key);
    LogRepairError(text);
    staleElementsFound_ = 1;
    if (!repairEnabled_) continue;
    for (int32_t i = 0; i < entry->count; ++i) deletions.push_back(entry->EidAt(i));
    map.EraseElementId(key);
  }
  return S_OK;
} catch (const std::bad_alloc&) {
  return E_OUTOFMEMORY;
}

HRESULT RepairConnectivityTool::ReportDeletedBlobFeatures(ILogicalNetwork* logical, LONG classId, LONG type,
                                                          std::vector<LONG>& deletions, const ElementIdMap& map) try {
  using namespace repair_tool_checks;
  std::vector<LONG> eids;
  const HRESULT hr = repair_pass::ExistingElements(logical, type, eids);
  if (FAILED(hr)) return hr;
  ListedBefore listed(deletions);
  for (const LONG eid : eids) {
    const ElementOwnerIds owner = OwnerOf(logical, eid, type);
    if (owner.classId != classId) continue;
    const ElementIdEntry* entry = map.FindElementId(owner.objectId);
    if (entry && entry->HoldsPair(owner.subId, eid)) continue;
    if (repairEnabled_ && listed.Contains(eid)) continue;
    String text;
    text.Format(u"Deleted Feature referenced in BLOB tables OID=%d", owner.objectId);
    LogRepairError(text);
    staleElementsFound_ = 1;
    if (repairEnabled_) deletions.push_back(eid);
  }
  return S_OK;
} catch (const std::bad_alloc&) {
  return E_OUTOFMEMORY;
}

HRESULT RepairConnectivityTool::CheckSimpleEdgeElement(ILogicalNetwork* elements, ILogicalNetworkTopology* ends,
                                                       LONG classId, LONG objectId, const ElementIdEntry& entry,
                                                       ElementIdMap& map, std::vector<LONG>& deletions,
                                                       std::vector<LONG>& recreations) try {
  using namespace repair_tool_checks;
  const LONG eid = entry.EidAt(0), subId = entry.SubIdAt(0);
  String text;
  bool listEid = true;
  if (!ElementExists(elements, eid, 2)) {
    text.Format(u"Feature OID=%d, EID=%d has no corresponding EID in BLOB tables", objectId, eid);
  } else if (const ElementOwnerIds owner = OwnerOf(elements, eid, 2);
             owner.classId != classId || owner.objectId != objectId || owner.subId != subId) {
    text.Format(u"Feature OID=%d shares EID=%d with OID=%d", objectId, eid, owner.objectId);
    // An element another feature's descriptions also give it stays that feature's.
    listEid = !(repairEnabled_ && DescribedFor(elements, owner, 2, eid));
  } else if (HasValidEdgeEnds(eid, ends, elements) == S_OK) {
    return 0;
  } else {
    text.Format(u"Feature OID=%d has an error in its from-to connectivity", objectId);
  }
  ReportFeatureFinding(text, classId, objectId);
  if (!repairEnabled_) return 1;
  if (listEid) {
    deletions.push_back(eid);
  } else if (HRESULT hr = RemoveFeatureDescriptions(classId, 2, objectId); FAILED(hr)) {
    return hr;
  }
  map.EraseElementId(objectId);
  recreations.push_back(objectId);
  return 1;
} catch (const std::bad_alloc&) {
  return E_OUTOFMEMORY;
}

HRESULT RepairConnectivityTool::CheckComplexEdgeElements(ILogicalNetwork* elements, ILogicalNetworkTopology* ends,
                                                         LONG classId, LONG objectId, const ElementIdEntry& entry,
                                                         ElementIdMap& map, std::vector<LONG>& deletions,
                                                         std::vector<LONG>& recreations) try {
  using namespace repair_tool_checks;
  const std::vector<Pair> pairs = PairsOf(entry);
  std::vector<bool> sound(pairs.size(), false);
  bool finding = false;
  for (size_t j = 0; j < pairs.size(); ++j) {
    const auto [subId, eid] = pairs[j];
    String text;
    if (!ElementExists(elements, eid, 2)) {
      text.Format(u"Feature OID=%d, SUBID=%d, EID=%d has no corresponding EID in BLOB tables", objectId, subId, eid);
      LogRepairError(text);
      finding = true;
      if (!repairEnabled_) break;
      map.RemoveElementIdValue(objectId, subId);
      deletions.push_back(eid);
    } else if (const ElementOwnerIds owner = OwnerOf(elements, eid, 2);
               owner.classId != classId || owner.objectId != objectId || owner.subId != subId) {
      text.Format(u"Feature OID=%d, SUBID=%d shares EID=%d with OID=%d,SUBID=%d", objectId, subId, eid, owner.objectId,
                  owner.subId);
      LogRepairError(text);
      finding = true;
      if (!repairEnabled_) break;
      if (!DescribedFor(elements, owner, 2, eid)) {
        deletions.push_back(eid);
      } else if (HRESULT hr = RemoveSubElementDescription(classId, 2, objectId, subId); FAILED(hr)) {
        return hr;
      }
      map.RemoveElementIdValue(objectId, subId);
    } else {
      sound[j] = repairEnabled_;
    }
  }
  if (!finding) {
    if (IsValidSubElementChain(entry, ends, elements) == S_OK) return 0;
    String text;
    text.Format(u"Feature OID=%d has an error in its sub elements chain", objectId);
    LogRepairError(text);
    if (repairEnabled_) sound.assign(pairs.size(), true);
  }
  ReportRepairFeature(classId, objectId);
  if (!repairEnabled_) return 1;
  for (size_t j = 0; j < pairs.size(); ++j) {
    if (!sound[j]) continue;
    deletions.push_back(pairs[j].eid);
    map.RemoveElementIdValue(objectId, pairs[j].subId);
  }
  recreations.push_back(objectId);
  return 1;
} catch (const std::bad_alloc&) {
  return E_OUTOFMEMORY;
}

HRESULT RepairConnectivityTool::HasValidEdgeEnds(LONG eid, ILogicalNetworkTopology* ends, ILogicalNetwork* elements) {
  LONG from = 0, to = 0;
  if (FAILED(ends->EdgeEnds(eid, &from, &to)) || from == 0 || to == 0) return E_FAIL;
  return repair_pass::ElementExists(elements, from, 1) ? S_OK : E_FAIL;
}

HRESULT RepairConnectivityTool::IsValidSubElementChain(const ElementIdEntry& entry, ILogicalNetworkTopology* ends,
                                                       ILogicalNetwork* elements) try {
  const size_t edges = size_t(entry.count);
  repair_tool_checks::ChainJunctions junctions(edges);
  for (int32_t i = 0; i < entry.count; ++i) {
    const LONG eid = entry.EidAt(i);
    LONG from = 0, to = 0;
    if (FAILED(ends->EdgeEnds(eid, &from, &to)) || from == 0 || to == 0) return E_FAIL;
    if (!repair_pass::ElementExists(elements, from, 1)) return E_FAIL;
    if (!junctions.Mark(from, false) || !junctions.Mark(to, true)) return E_FAIL;
  }
  return junctions.FormOneChain(edges) ? S_OK : E_FAIL;
} catch (const std::bad_alloc&) {
  return E_OUTOFMEMORY;
}

namespace repair_tool_checks {

// The logical network's descriptions, through the network the tool works on.
HRESULT DescriptionsOf(IGeometricNetworkAccess* network, InterfacePtr<INetworkElementDescriptions>& descriptions) {
  if (!network) return E_UNEXPECTED;
  InterfacePtr<IUnknown> logical;
  const HRESULT hr = network->GetLogicalNetwork(logical.Reset());
  if (FAILED(hr)) return hr;
  descriptions.QueryFrom(logical);
  return descriptions ? S_OK : E_NOINTERFACE;
}

}  // namespace repair_tool_checks

HRESULT RepairConnectivityTool::RemoveFeatureDescriptions(LONG classId, LONG type, LONG objectId) {
  InterfacePtr<INetworkElementDescriptions> descriptions;
  HRESULT hr = repair_tool_checks::DescriptionsOf(network_.Get(), descriptions);
  if (SUCCEEDED(hr)) hr = descriptions->DeleteFeatureDescriptions(type, classId, objectId);
  return FAILED(hr) ? hr : S_OK;
}

HRESULT RepairConnectivityTool::RemoveSubElementDescription(LONG classId, LONG type, LONG objectId, LONG subId) {
  InterfacePtr<INetworkElementDescriptions> descriptions;
  HRESULT hr = repair_tool_checks::DescriptionsOf(network_.Get(), descriptions);
  if (SUCCEEDED(hr)) hr = descriptions->DeleteSubElementDescription(type, classId, objectId, subId);
  return FAILED(hr) ? hr : S_OK;
}

HRESULT RepairConnectivityTool::ListOwnElements(ILogicalNetwork* elements, LONG classId, LONG objectId, LONG type,
                                                const ElementIdEntry& entry, std::vector<LONG>& listed) {
  using namespace repair_tool_checks;
  std::vector<bool> foreign(size_t(entry.count), false);
  std::vector<LONG> removedSubIds;
  for (int32_t i = 0; i < entry.count; ++i) {
    const ElementOwnerIds owner = OwnerOf(elements, entry.EidAt(i), type);
    const bool ours = owner.classId == classId && owner.objectId == objectId;
    if (ours || !DescribedFor(elements, owner, type, entry.EidAt(i))) continue;
    foreign[size_t(i)] = true;
    const LONG subId = entry.SubIdAt(i);
    if (std::find(removedSubIds.begin(), removedSubIds.end(), subId) != removedSubIds.end()) continue;
    if (HRESULT hr = RemoveSubElementDescription(classId, type, objectId, subId); FAILED(hr)) return hr;
    removedSubIds.push_back(subId);
  }
  for (int32_t i = 0; i < entry.count; ++i) {
    if (foreign[size_t(i)]) continue;
    const bool undescribed =
        std::find(removedSubIds.begin(), removedSubIds.end(), entry.SubIdAt(i)) != removedSubIds.end();
    if (undescribed && !ElementExists(elements, entry.EidAt(i), type)) continue;
    listed.push_back(entry.EidAt(i));
  }
  return S_OK;
}
