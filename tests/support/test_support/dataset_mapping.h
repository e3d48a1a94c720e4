// DatasetMapping: the test stand-in of a transfer tool's context (ITransferContext, alias
// IDatasetMapping): a map from (source ID, dataset type) to the ID of the copy, filled by the test
// with Map. FindByID hands out a new entry (ITransferredDataset, alias IDatasetMappingEntry) for a
// mapped pair and S_FALSE with null for any other; it counts its look-ups. Made with
// NewDatasetMapping; the test's thread.
#pragma once

#include <map>
#include <utility>

#include "com/interface_ptr.h"
#include "com/method_bodies.h"
#include "com/object_base.h"
#include "wendle/transfer_context.h"

namespace test_support {

class DatasetMapping final : public ComObject<ITransferContext> {
 public:
  explicit DatasetMapping(IUnknown* outer) noexcept : ComObjectOn(outer) {}

  // The copy of the source dataset `sourceId` of `datasetType` is `targetId` from now on.
  void Map(LONG sourceId, LONG targetId, LONG datasetType = 5) { targets_[{sourceId, datasetType}] = targetId; }
  int LookUps() const noexcept { return lookUps_; }

  HRESULT FindByID(LONG sourceId, LONG datasetType, IUnknown** entry) override {
    if (!entry) return E_POINTER;
    *entry = nullptr;
    ++lookUps_;
    const auto found = targets_.find({sourceId, datasetType});
    if (found == targets_.end()) return S_FALSE;
    Entry* made = NewComObject<Entry>(found->second);
    if (!made) return E_OUTOFMEMORY;
    *entry = static_cast<ITransferredDataset*>(made);
    return S_OK;
  }

 private:
  class Entry final : public ComObject<ITransferredDataset> {
   public:
    explicit Entry(LONG target) noexcept : ComObjectOn(nullptr), target_(target) {}
    HRESULT ReservedTransferred1() override { return ReturnNotImplemented(); }
    HRESULT TargetID(LONG* id) override {
      if (!id) return E_POINTER;
      *id = target_;
      return S_OK;
    }

   private:
    LONG target_;
  };

  std::map<std::pair<LONG, LONG>, LONG> targets_;
  int lookUps_ = 0;
};

// A new, empty mapping held by the caller.
inline InterfacePtr<ITransferContext> NewDatasetMapping(DatasetMapping** object = nullptr) {
  InterfacePtr<ITransferContext> held;
  DatasetMapping* made = NewComObject<DatasetMapping>(nullptr);
  held.Attach(made);
  if (object) *object = made;
  return held;
}

}  // namespace test_support
