// DatasetMapping: the test stand-in of a transfer tool's context (ITransferContext, alias
// IDatasetMapping): maps from (source ID, dataset type) to the ID of the copy and from (source name,
// dataset type) to the copy's name and ID, filled by the test with Map and MapName, and the
// transfer's rule-ID map (an IdMap made with the context). FindByID and FindByName hand out a new
// entry (ITransferredDataset, alias IDatasetMappingEntry) for a mapped pair and S_FALSE with null for
// any other; the context counts its look-ups by ID. IdMap: a plain ID map (IIdMap) that counts its
// look-ups. Made with NewDatasetMapping and NewIdMap; the test's thread.
#pragma once

#include <map>
#include <string>
#include <utility>

#include "com/interface_ptr.h"
#include "com/method_bodies.h"
#include "com/object_base.h"
#include "ole/bstr.h"
#include "wendle/hand_out.h"
#include "wendle/transfer_context.h"

namespace test_support {

// A new object of class `T` held through its interface `I` by the caller; *object (when asked) the
// object itself, for the test to fill and read.
template <class T, class I>
InterfacePtr<I> NewHeld(T** object) {
  InterfacePtr<I> held;
  T* made = NewComObject<T>(nullptr);
  held.Attach(made);
  if (object) *object = made;
  return held;
}

class IdMap final : public ComObject<IIdMap> {
 public:
  explicit IdMap(IUnknown* outer) noexcept : ComObjectOn(outer) {}

  const std::map<LONG, LONG>& Pairs() const noexcept { return pairs_; }
  int LookUps() const noexcept { return lookUps_; }

  HRESULT Record(LONG sourceId, LONG targetId) override {
    pairs_[sourceId] = targetId;
    return S_OK;
  }
  HRESULT ReservedIdMap2() override { return ReturnNotImplemented(); }
  HRESULT Map(LONG sourceId, LONG* targetId) override {
    if (!targetId) return E_POINTER;
    ++lookUps_;
    const auto found = pairs_.find(sourceId);
    if (found == pairs_.end()) return S_FALSE;
    *targetId = found->second;
    return S_OK;
  }

 private:
  std::map<LONG, LONG> pairs_;
  int lookUps_ = 0;
};

// A new, empty ID map held by the caller.
inline InterfacePtr<IIdMap> NewIdMap(IdMap** object = nullptr) { return NewHeld<IdMap, IIdMap>(object); }

class DatasetMapping final : public ComObject<ITransferContext> {
 public:
  explicit DatasetMapping(IUnknown* outer) noexcept : ComObjectOn(outer) { ruleIds_ = NewIdMap(&ruleIdMap_); }

  // The copy of the source dataset `sourceId` of `datasetType` is `targetId` from now on.
  void Map(LONG sourceId, LONG targetId, LONG datasetType = 5) { targets_[{sourceId, datasetType}] = targetId; }
  // The copy of the source dataset named `sourceName` is `targetName` (of ID `targetId`).
  void MapName(const std::u16string& sourceName, const std::u16string& targetName, LONG targetId = -1,
               LONG datasetType = 5) {
    names_[{sourceName, datasetType}] = {targetName, targetId};
  }
  int LookUps() const noexcept { return lookUps_; }
  // The transfer's rule-ID map; WithoutRuleIdMap makes RuleIdMap answer E_FAIL.
  IdMap& RuleIds() noexcept { return *ruleIdMap_; }
  void WithoutRuleIdMap() noexcept { ruleIds_.Reset(); }

  HRESULT FindByID(LONG sourceId, LONG datasetType, IUnknown** entry) override {
    if (!entry) return E_POINTER;
    *entry = nullptr;
    ++lookUps_;
    const auto found = targets_.find({sourceId, datasetType});
    if (found == targets_.end()) return S_FALSE;
    return HandOutEntry(found->second, u"", entry);
  }
  HRESULT ReservedContext2() override { return ReturnNotImplemented(); }
  HRESULT FindByName(BSTR sourceName, LONG datasetType, IUnknown** entry) override {
    if (!entry) return E_POINTER;
    *entry = nullptr;
    const auto found = names_.find({WideTextOf(sourceName), datasetType});
    if (found == names_.end()) return S_FALSE;
    return HandOutEntry(found->second.second, found->second.first, entry);
  }
  HRESULT ReservedContext4() override { return ReturnNotImplemented(); }
  HRESULT ReservedContext5() override { return ReturnNotImplemented(); }
  HRESULT ReservedContext6() override { return ReturnNotImplemented(); }
  HRESULT ReservedContext7() override { return ReturnNotImplemented(); }
  HRESULT ReservedContext8() override { return ReturnNotImplemented(); }
  HRESULT RuleIdMap(IIdMap** map) override {
    if (!map) return E_POINTER;
    *map = nullptr;
    if (!ruleIds_) return E_FAIL;
    *map = InterfacePtr<IIdMap>(ruleIds_).Detach();
    return S_OK;
  }

 private:
  class Entry final : public ComObject<ITransferredDataset> {
   public:
    Entry(LONG target, std::u16string name) noexcept : ComObjectOn(nullptr), target_(target), name_(std::move(name)) {}
    HRESULT ReservedTransferred1() override { return ReturnNotImplemented(); }
    HRESULT TargetID(LONG* id) override {
      if (!id) return E_POINTER;
      *id = target_;
      return S_OK;
    }
    HRESULT TargetName(BSTR* name) override { return HandOutText(name_.c_str(), name); }

   private:
    LONG target_;
    std::u16string name_;
  };

  static HRESULT HandOutEntry(LONG target, const std::u16string& name, IUnknown** entry) {
    Entry* made = NewComObject<Entry>(target, name);
    if (!made) return E_OUTOFMEMORY;
    *entry = static_cast<ITransferredDataset*>(made);
    return S_OK;
  }

  std::map<std::pair<LONG, LONG>, LONG> targets_;
  std::map<std::pair<std::u16string, LONG>, std::pair<std::u16string, LONG>> names_;
  InterfacePtr<IIdMap> ruleIds_;
  IdMap* ruleIdMap_ = nullptr;
  int lookUps_ = 0;
};

// A new, empty mapping held by the caller.
inline InterfacePtr<ITransferContext> NewDatasetMapping(DatasetMapping** object = nullptr) {
  return NewHeld<DatasetMapping, ITransferContext>(object);
}

}  // namespace test_support
