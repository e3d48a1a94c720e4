// GeometricNetwork's reconcile element rebuild: the current network's elements made to agree with
// the chosen side's, from the side's element differences against the base. Elements of the base keep
// their EIDs in every network; elements a side made are made again in the current network, their end
// junctions mapped through each junction class's map of the junctions made so far.
#include <algorithm>
#include <map>
#include <memory>
#include <vector>

#include "com/class_ids.h"
#include "com/error_manager.h"
#include "com/id_skip_list.h"
#include "com/interface_ptr.h"
#include "com/out_of_memory_guard.h"
#include "logicalnet/logical_network.h"
#include "logicalnet/logical_network_elements.h"
#include "network/geometric_network.h"
#include "network/network_feature_helpers.h"
#include "network/reconcile_members.h"
#include "ole/variant.h"
#include "wendle/variant.h"

namespace reconcile_rebuild_detail {

constexpr LONG kJunctionElement = 1;
constexpr LONG kEdgeElement = 2;
constexpr int kJunctionMapBlock = 32;

// A junction map entry: the junction's (user ID, sub ID) key and its EID in the current network.
struct MappedJunction {
  LONG userId;
  LONG subId;
  LONG eid;
};

int CompareMappedJunctions(const void* key, const void* value, IdSkipList::Iterator*) {
  const auto* a = static_cast<const MappedJunction*>(key);
  const auto* b = static_cast<const MappedJunction*>(value);
  if (a->userId != b->userId) return a->userId < b->userId ? -1 : 1;
  if (a->subId != b->subId) return a->subId < b->subId ? -1 : 1;
  return 0;
}

// The junction maps of one RebuildElements call: one per member class of feature type 7 or 9.
class JunctionMaps {
 public:
  explicit JunctionMaps(const ReconcileMembers& members) {
    for (LONG i = 0; i < members.Count(); ++i)
      if (members.At(i).featureType == 7 || members.At(i).featureType == 9)
        maps_.emplace(members.At(i).classId,
                      std::make_unique<IdSkipList>(CompareMappedJunctions, sizeof(MappedJunction), kJunctionMapBlock,
                                                   false));
  }
  bool Has(LONG classId) const { return maps_.count(classId) != 0; }
  // The EID kept for (classId, userId, subId), 0 when none.
  LONG Find(LONG classId, LONG userId, LONG subId) {
    const auto found = maps_.find(classId);
    if (found == maps_.end()) return 0;
    const MappedJunction key{userId, subId, 0};
    uint8_t present = 0;
    IdSkipList::Node* node = found->second->Find(&key, &present);
    return present ? static_cast<MappedJunction*>(IdSkipList::ValueOf(node))->eid : 0;
  }
  // Keeps `eid` for the key unless one is kept already.
  void Insert(LONG classId, LONG userId, LONG subId, LONG eid) {
    const auto found = maps_.find(classId);
    if (found == maps_.end()) return;
    const MappedJunction key{userId, subId, eid};
    uint8_t present = 0;
    found->second->Find(&key, &present);
    if (present) return;
    *static_cast<MappedJunction*>(found->second->PendingCell()) = key;
    found->second->Insert(false);
  }

 private:
  std::map<LONG, std::unique_ptr<IdSkipList>> maps_;
};

// A difference record kept for re-creation.
struct KeptRecord {
  LONG eid;
  LONG userId;
  LONG subId;
  LONG classId;
  LONG further;
};

struct Owner {
  LONG classId = 0;
  LONG userId = 0;
  LONG subId = 0;
  bool operator==(const Owner&) const = default;
};

template <class I>
InterfacePtr<I> Query(IUnknown* source) {
  return InterfacePtr<I>::ConstructQuery(source);
}

// Re-creates, in the current (target) network, the elements of the chosen side (source) that the
// current network lacks.
class ElementRebuild {
 public:
  ElementRebuild(IUnknown* source, IUnknown* target, const ReconcileMembers& members, JunctionMaps& maps)
      : sourceLogical_(Query<ILogicalNetwork>(source)), sourceTopology_(Query<ILogicalNetworkTopology>(source)),
        sourceAttributes_(Query<INetworkElementAttributes>(source)), sourceSchema_(Query<ILogicalNetworkClassInfo>(source)),
        targetLogical_(Query<ILogicalNetwork>(target)), targetEdit_(Query<ILogicalNetworkEdit>(target)),
        targetAttributes_(Query<INetworkElementAttributes>(target)),
        targetChains_(Query<ILogicalNetworkSubElements>(target)),
        members_(members), maps_(maps) {}

  HRESULT Prepare(IUnknown* base) {
    auto baseLogical = InterfacePtr<ILogicalNetwork>::ConstructQuery(base);
    if (!baseLogical || !sourceLogical_ || !sourceTopology_ || !sourceAttributes_ || !sourceSchema_ ||
        !targetLogical_ || !targetEdit_ || !targetAttributes_ || !targetChains_)
      return E_NOINTERFACE;
    HRESULT hr = baseLogical->JunctionCount(&baseJunctions_);
    if (FAILED(hr) || FAILED(hr = sourceSchema_->WeightCount(&weightCount_))) return hr;
    return NewDescriptor(&descriptor_);
  }

  HRESULT Recreate(IEnumElementDifference* differences, LONG type) {
    std::vector<KeptRecord> kept;
    HRESULT hr = Collect(differences, &kept);
    if (FAILED(hr) || kept.empty()) return hr;
    std::sort(kept.begin(), kept.end(), [](const KeptRecord& a, const KeptRecord& b) {
      if (a.classId != b.classId) return a.classId < b.classId;
      if (a.userId != b.userId) return a.userId < b.userId;
      return a.eid < b.eid;
    });
    Prefetch(kept);
    for (size_t at = 0; at < kept.size();) {
      size_t end = at;
      while (end < kept.size() && kept[end].classId == kept[at].classId && kept[end].userId == kept[at].userId) ++end;
      if (FAILED(hr = RecreateFeature(kept[at].classId, kept[at].userId, type))) return hr;
      at = end;
    }
    return S_OK;
  }

 private:
  // The records of member features that the side changed (kinds 0 to 2 of side 1) and did not
  // delete (kinds 3 to 5).
  HRESULT Collect(IEnumElementDifference* differences, std::vector<KeptRecord>* kept) {
    ElementDifferenceRecord record{};
    HRESULT hr;
    while ((hr = differences->Next(&record)) == S_OK) {
      if (record.classId == 0) continue;
      if (members_.Find(record.classId) < 0) return ReportReconcileInconsistency();
      const ElementCollection& items = members_.Collection();
      if (!CompositeDatasetHelper::InChangeStates345(record.classId, record.userId, 1, items) &&
          CompositeDatasetHelper::InChangeStates012(record.classId, record.userId, 1, items))
        kept->push_back({record.eid, record.userId, record.subId, record.classId, record.reason});
    }
    return FAILED(hr) ? hr : S_OK;
  }

  // Loads the descriptions of each class's kept features into the target's index, one call a class.
  void Prefetch(const std::vector<KeptRecord>& kept) {
    for (size_t at = 0; at < kept.size();) {
      size_t end = at;
      std::vector<LONG> userIds;
      while (end < kept.size() && kept[end].classId == kept[at].classId) userIds.push_back(kept[end++].userId);
      const LONG position = members_.Find(kept[at].classId);
      if (members_.At(position).featureType != 9)
        targetChains_->RefreshFeatureEntries(kept[at].classId, members_.At(position).elementType,
                                             LONG(userIds.size()), userIds.data());
      at = end;
    }
  }

  HRESULT RecreateFeature(LONG classId, LONG userId, LONG passType) {
    const ReconcileMembers::Member& member = members_.At(members_.Find(classId));
    const LONG type = member.featureType == 9 ? passType : member.elementType;
    if (type == 0) return S_OK;
    std::vector<LONG> source, target;
    HRESULT hr = ElementsOf(sourceLogical_.Get(), classId, userId, type, &source);
    if (FAILED(hr) || FAILED(hr = ElementsOf(targetLogical_.Get(), classId, userId, type, &target))) return hr;
    bool made = true;
    if (member.featureType == 7 || member.featureType == 8) {
      hr = RecreateSimple(type, source, target, &made);
    } else if (member.featureType == 9 || member.featureType == 10) {
      hr = RecreateComplex(type, source, target, &made);
    }
    if (FAILED(hr)) return hr;
    return made ? S_OK : ReportReconcileInconsistency("", classId, userId);
  }

  static HRESULT ElementsOf(ILogicalNetwork* network, LONG classId, LONG userId, LONG type, std::vector<LONG>* eids) {
    InterfacePtr<IEnumNetworkEID> list;
    const HRESULT hr = network->FeatureElements(classId, userId, type, list.Reset());
    if (FAILED(hr) || !list) {
      eids->clear();
      return FAILED(hr) ? hr : S_OK;
    }
    return network_feature_helpers::ReadEids(list.Get(), eids);
  }

  // A simple feature: its target elements go when the source has none; made when only the source
  // has some (*made false when none could be made); else left alone.
  HRESULT RecreateSimple(LONG type, const std::vector<LONG>& source, const std::vector<LONG>& target, bool* made) {
    if (source.empty()) return target.empty() ? S_OK : targetEdit_->DeleteElements(type, LONG(target.size()), target.data());
    if (!target.empty()) return S_OK;
    *made = false;
    for (LONG s : source) {
      VARIANT_BOOL exists = VARIANT_FALSE;
      HRESULT hr = sourceLogical_->ElementExists(s, type, &exists);
      if (FAILED(hr)) return hr;
      if (!exists) continue;
      bool added = false;
      if (FAILED(hr = AddFromSource(s, type, &added))) return hr;
      if (!added) return S_OK;
      *made = true;
    }
    return S_OK;
  }

  // A complex feature: source and target elements paired by owner (and ends); the target's unpaired
  // ones deleted, the source's unpaired ones made (*made false at the first that cannot be).
  HRESULT RecreateComplex(LONG type, const std::vector<LONG>& source, const std::vector<LONG>& target, bool* made) {
    std::vector<LONG> sourcePair(std::max(source.size(), target.size()), -1), targetPair(sourcePair);
    HRESULT hr = S_OK;
    for (size_t i = 0; i < source.size(); ++i)
      for (size_t j = 0; j < target.size(); ++j) {
        if (targetPair[j] >= 0) continue;
        bool same = false;
        if (FAILED(hr = SameOwner(type, source[i], target[j], &same))) return hr;
        if (!same) continue;
        sourcePair[i] = LONG(j);
        targetPair[j] = LONG(i);
        break;
      }
    std::vector<LONG> unpaired;
    for (size_t j = 0; j < target.size(); ++j)
      if (targetPair[j] < 0) unpaired.push_back(target[j]);
    if (FAILED(hr = targetEdit_->DeleteElements(type, LONG(unpaired.size()), unpaired.data()))) return hr;
    for (size_t i = 0; i < source.size(); ++i) {
      if (sourcePair[i] >= 0) continue;
      bool added = false;
      if (FAILED(hr = AddFromSource(source[i], type, &added))) return hr;
      if (!added) {
        *made = false;
        return S_OK;
      }
    }
    return S_OK;
  }

  // Makes source element `s` in the target with its owner, mapped ends, disabled state and weights;
  // *added false when the add or an end's mapping fails.
  HRESULT AddFromSource(LONG s, LONG type, bool* added) {
    Owner owner;
    HRESULT hr = sourceLogical_->ElementOwner(s, type, &owner.classId, &owner.userId, &owner.subId);
    if (FAILED(hr)) return hr;
    LONG t = 0;
    if (type == kJunctionElement) {
      if (FAILED(FillDescriptor(descriptor_.Get(), owner, type)) || FAILED(targetEdit_->AddJunction(descriptor_.Get(), &t)))
        return S_OK;
      maps_.Insert(owner.classId, owner.userId, owner.subId, t);
    } else {
      LONG from = 0, to = 0;
      if (FAILED(hr = sourceTopology_->EdgeEnds(s, &from, &to))) return hr;
      const LONG mappedFrom = MapJunction(from), mappedTo = MapJunction(to);
      if (mappedFrom == 0 || mappedTo == 0 || FAILED(FillDescriptor(descriptor_.Get(), owner, type)) ||
          FAILED(targetEdit_->AddEdge(descriptor_.Get(), mappedFrom, mappedTo, &t)))
        return S_OK;
    }
    if (FAILED(hr = CopyElementAttributes(s, t, type))) return hr;
    *added = true;
    return S_OK;
  }

  // The current network's EID of source junction `s`: itself when the base has it, else the one made
  // for its owner so far or found in the target, else a new one. 0 when none can be had (also for a
  // class without a junction map).
  LONG MapJunction(LONG s) {
    if (s <= baseJunctions_) return s;
    Owner owner;
    if (FAILED(sourceLogical_->ElementOwner(s, kJunctionElement, &owner.classId, &owner.userId, &owner.subId)) ||
        !maps_.Has(owner.classId))
      return 0;
    LONG t = maps_.Find(owner.classId, owner.userId, owner.subId);
    if (t != 0) return t;
    if (SUCCEEDED(targetLogical_->ElementEID(owner.classId, owner.userId, owner.subId, kJunctionElement, &t)) && t != 0)
      return t;
    InterfacePtr<INetworkElementUserIds> descriptor;
    if (FAILED(NewDescriptor(&descriptor)) || FAILED(FillDescriptor(descriptor.Get(), owner, kJunctionElement)) ||
        FAILED(targetEdit_->AddJunction(descriptor.Get(), &t)) || FAILED(CopyElementAttributes(s, t, kJunctionElement)))
      return 0;
    maps_.Insert(owner.classId, owner.userId, owner.subId, t);
    return t;
  }

  HRESULT CopyElementAttributes(LONG s, LONG t, LONG type) {
    VARIANT_BOOL disabled = VARIANT_FALSE;
    HRESULT hr = sourceAttributes_->GetDisabled(s, type, &disabled);
    if (FAILED(hr) || FAILED(hr = targetAttributes_->SetDisabled(t, type, disabled))) return hr;
    for (LONG weight = 0; weight < weightCount_; ++weight) {
      Variant value;
      if (FAILED(hr = sourceAttributes_->GetWeightValue(s, type, weight, &value)) ||
          FAILED(hr = targetAttributes_->SetWeightValue(t, type, weight, value)))
        return hr;
    }
    return S_OK;
  }

  // Whether source element `s` and target element `t` have one owner (edges: and ends of one owner).
  HRESULT SameOwner(LONG type, LONG s, LONG t, bool* same) {
    *same = false;
    Owner a, b;
    HRESULT hr = sourceLogical_->ElementOwner(s, type, &a.classId, &a.userId, &a.subId);
    if (FAILED(hr) || FAILED(hr = targetLogical_->ElementOwner(t, type, &b.classId, &b.userId, &b.subId))) return hr;
    if (!(a == b)) return S_OK;
    if (type == kJunctionElement) {
      *same = true;
      return S_OK;
    }
    LONG sourceEnds[2] = {}, targetEnds[2] = {};
    if (FAILED(hr = sourceTopology_->EdgeEnds(s, &sourceEnds[0], &sourceEnds[1])) ||
        FAILED(hr = targetEdit_->EdgeJunctions(t, &targetEnds[0], &targetEnds[1])))
      return hr;
    for (int end = 0; end < 2; ++end) {
      if (FAILED(hr = sourceLogical_->ElementOwner(sourceEnds[end], kJunctionElement, &a.classId, &a.userId, &a.subId)) ||
          FAILED(hr = targetLogical_->ElementOwner(targetEnds[end], kJunctionElement, &b.classId, &b.userId, &b.subId)))
        return hr;
      if (!(a == b)) return S_OK;
    }
    *same = true;
    return S_OK;
  }

  static HRESULT NewDescriptor(InterfacePtr<INetworkElementUserIds>* descriptor) {
    return descriptor->CreateInstance(CLSID_NetworkElementDescriptor, nullptr, CLSCTX_INPROC_SERVER);
  }
  static HRESULT FillDescriptor(INetworkElementUserIds* descriptor, const Owner& owner, LONG type) {
    auto fill = InterfacePtr<INetworkElementDescriptor>::ConstructQuery(descriptor);
    if (!fill) return E_NOINTERFACE;
    HRESULT hr;
    if (FAILED(hr = fill->SetUserClassID(owner.classId)) || FAILED(hr = fill->SetUserID(owner.userId)) ||
        FAILED(hr = fill->SetUserSubID(owner.subId)))
      return hr;
    return fill->SetElementType(type);
  }

  InterfacePtr<ILogicalNetwork> sourceLogical_;
  InterfacePtr<ILogicalNetworkTopology> sourceTopology_;
  InterfacePtr<INetworkElementAttributes> sourceAttributes_;
  InterfacePtr<ILogicalNetworkClassInfo> sourceSchema_;
  InterfacePtr<ILogicalNetwork> targetLogical_;
  InterfacePtr<ILogicalNetworkEdit> targetEdit_;
  InterfacePtr<INetworkElementAttributes> targetAttributes_;
  InterfacePtr<ILogicalNetworkSubElements> targetChains_;
  InterfacePtr<INetworkElementUserIds> descriptor_;
  const ReconcileMembers& members_;
  JunctionMaps& maps_;
  LONG baseJunctions_ = 0;
  LONG weightCount_ = 0;
};

// Deletes from `network` the elements of `type` whose features the side deleted (change kind 1 of
// `side`), or, for complex features, changed (kind 2).
HRESULT DeleteChangedElements(IEnumElementDifference* differences, LONG type, IUnknown* network, LONG side,
                              const ReconcileMembers& members) {
  auto edit = InterfacePtr<ILogicalNetworkEdit>::ConstructQuery(network);
  if (!edit) return E_NOINTERFACE;
  std::vector<LONG> eids;
  ElementDifferenceRecord record{};
  HRESULT hr;
  while ((hr = differences->Next(&record)) == S_OK) {
    if (record.classId == 0) continue;
    const LONG position = members.Find(record.classId);
    if (position < 0) return ReportReconcileInconsistency();
    IConnectivityBuildItem* item = members.Item(position);
    VARIANT_BOOL has = VARIANT_FALSE;
    if (FAILED(hr = item->HasChangeState(record.userId, side, 1, &has))) return hr;
    const LONG featureType = members.At(position).featureType;
    if (!has && featureType != 7 && featureType != 8 && FAILED(hr = item->HasChangeState(record.userId, side, 2, &has)))
      return hr;
    if (has) eids.push_back(record.eid);
  }
  if (FAILED(hr)) return hr;
  return edit->DeleteElements(type, LONG(eids.size()), eids.data());
}

HRESULT Differences(IUnknown* side, IUnknown* base, LONG type, LONG mode, InterfacePtr<IEnumElementDifference>* list) {
  auto differences = InterfacePtr<ILogicalNetworkDifferences>::ConstructQuery(side);
  if (!differences) return E_NOINTERFACE;
  const HRESULT hr = differences->ElementDifferences(base, type, mode, list->Reset());
  return SUCCEEDED(hr) && !*list ? E_FAIL : hr;
}

}  // namespace reconcile_rebuild_detail

namespace rrd = reconcile_rebuild_detail;

HRESULT GeometricNetwork::RebuildElements() {
  ReconcileMembers members;
  HRESULT hr = LoadReconcileMembers(&members);
  if (FAILED(hr)) return hr;
  const bool first = FirstSideChosen();
  IUnknown* source = ReconcileNetworkAt(first ? kFirstSideNetwork : kSecondSideNetwork);
  IUnknown* base = ReconcileNetworkAt(kBaseNetwork);
  IUnknown* deleteFrom = first ? logicalNetwork.Get() : ReconcileNetworkAt(kCurrentNetwork);
  const LONG side = first ? 0 : 1;
  return GuardOutOfMemory(IID_IGeometricNetworkAccess, [&] {
    InterfacePtr<IEnumElementDifference> list;
    HRESULT step = S_OK;
    for (LONG type : {rrd::kJunctionElement, rrd::kEdgeElement})
      if (FAILED(step = rrd::Differences(source, base, type, 1, &list)) ||
          FAILED(step = rrd::DeleteChangedElements(list.Get(), type, deleteFrom, side, members)))
        return step;
    rrd::JunctionMaps maps(members);
    rrd::ElementRebuild rebuild(source, ReconcileNetworkAt(kCurrentNetwork), members, maps);
    if (FAILED(step = rebuild.Prepare(base))) return step;
    for (LONG type : {rrd::kJunctionElement, rrd::kEdgeElement})
      if (FAILED(step = rrd::Differences(source, base, type, 0, &list)) || FAILED(step = rebuild.Recreate(list.Get(), type)))
        return step;
    return S_OK;
  });
}
