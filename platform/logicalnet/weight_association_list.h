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

// NetworkUserClass: what RegisterUserClass hands out about the class it registered (INetworkUserClass).
class NetworkUserClass final : public PlatformObject<NetworkUserClass, INetworkUserClass> {
 public:
  // A new object with one reference; null when memory runs out.
  static NetworkUserClass* Make(LONG classId, LONG networkId) noexcept { return Create(classId, networkId); }

  HRESULT ClassID(LONG* classId) override;
  HRESULT NetworkID(LONG* networkId) override;

 private:
  friend class PlatformObject<NetworkUserClass, INetworkUserClass>;
  NetworkUserClass(LONG classId, LONG networkId) : classId_(classId), networkId_(networkId) {}
  ~NetworkUserClass() override = default;

  LONG classId_;
  LONG networkId_;
};
