// WeightAssociationList: a snapshot of weight field associations that a logical network hands out
// from ILogicalNetworkClassInfo (the tables and fields of one weight, or the weights and fields of
// one table), read with IEnumWeightAssociation. It owns its copies. Made by the networks only. One
// thread.
#pragma once

#include <string>
#include <vector>

#include "logicalnet/logical_network.h"
#include "ole/platform_object.h"

class WeightAssociationList final : public PlatformObject<WeightAssociationList, IEnumWeightAssociation> {
 public:
  struct Entry {
    LONG weightId = 0;
    std::u16string table;
    std::u16string field;
  };
  // A new list of `entries` with one reference; null when memory runs out.
  static WeightAssociationList* Make(std::vector<Entry> entries) noexcept { return Create(std::move(entries)); }

  // IEnumWeightAssociation. Next: E_POINTER for a null out-pointer; E_OUTOFMEMORY (nothing handed
  // out, the cursor unmoved).
  HRESULT Next(LONG* weightId, BSTR* tableName, BSTR* fieldName) override;
  HRESULT Reset() override;

 private:
  friend class PlatformObject<WeightAssociationList, IEnumWeightAssociation>;
  explicit WeightAssociationList(std::vector<Entry> entries) : entries_(std::move(entries)) {}
  ~WeightAssociationList() override = default;

  std::vector<Entry> entries_;
  size_t position_ = 0;
};
