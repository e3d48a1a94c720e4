// ElementDifferenceList and EdgeDifferenceList: the differences a logical network hands out from
// ILogicalNetworkDifferences, worked out in full when made and walked with Next. They own their
// records. Made by the network only. One thread.
#pragma once

#include <vector>

#include "logicalnet/logical_network_elements.h"
#include "ole/platform_object.h"

class ElementDifferenceList final : public PlatformObject<ElementDifferenceList, IEnumElementDifference> {
 public:
  // A new list holding `records`, with one reference; null when memory runs out.
  static ElementDifferenceList* Make(std::vector<ElementDifferenceRecord> records) noexcept;

  // IEnumElementDifference: E_POINTER for a null record.
  HRESULT Next(ElementDifferenceRecord* record) override;
  HRESULT Reset() override;

 private:
  friend class PlatformObject<ElementDifferenceList, IEnumElementDifference>;
  explicit ElementDifferenceList(std::vector<ElementDifferenceRecord> records) : records_(std::move(records)) {}
  ~ElementDifferenceList() override = default;

  std::vector<ElementDifferenceRecord> records_;
  size_t position_ = 0;
};

class EdgeDifferenceList final : public PlatformObject<EdgeDifferenceList, IEnumEdgeDifference> {
 public:
  // One listed edge: its record, its flag and what Next answers with it (S_OK, or
  // kInconsistentElements for an end junction without an owner).
  struct Entry {
    EdgeDifferenceRecord record;
    bool baseEdgeDeleted;
    HRESULT answer;
  };
  static EdgeDifferenceList* Make(std::vector<Entry> entries) noexcept;

  // IEnumEdgeDifference: E_POINTER for a null out.
  HRESULT Next(EdgeDifferenceRecord* record, VARIANT_BOOL* baseEdgeDeleted) override;
  HRESULT Reset() override;

 private:
  friend class PlatformObject<EdgeDifferenceList, IEnumEdgeDifference>;
  explicit EdgeDifferenceList(std::vector<Entry> entries) : entries_(std::move(entries)) {}
  ~EdgeDifferenceList() override = default;

  std::vector<Entry> entries_;
  size_t position_ = 0;
};
