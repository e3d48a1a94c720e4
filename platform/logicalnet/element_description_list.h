// ElementDescriptionList: the feature descriptions a logical network hands out from
// INetworkElementDescriptions::QueryFeatureElements, entry by entry (EID, user ID, sub ID). It owns
// its entries. Made by the network only. One thread.
#pragma once

#include <vector>

#include "logicalnet/logical_network_elements.h"
#include "ole/platform_object.h"

class ElementDescriptionList final : public PlatformObject<ElementDescriptionList, IElementDescriptionList> {
 public:
  struct Entry {
    LONG eid = 0;
    LONG userId = 0;
    LONG subId = 0;
  };
  // A new list holding `entries`, with one reference; null when memory runs out.
  static ElementDescriptionList* Make(std::vector<Entry> entries) noexcept;

  // IElementDescriptionList: E_POINTER for a null out; E_INVALIDARG (out 0) for an index out of range.
  HRESULT Count(LONG* count) override;
  HRESULT Eid(LONG index, LONG* eid) override;
  HRESULT UserId(LONG index, LONG* userId) override;
  HRESULT SubId(LONG index, LONG* subId) override;

 private:
  friend class PlatformObject<ElementDescriptionList, IElementDescriptionList>;
  explicit ElementDescriptionList(std::vector<Entry> entries) : entries_(std::move(entries)) {}
  ~ElementDescriptionList() override = default;

  // The entry's field `member`, or E_INVALIDARG.
  HRESULT Field(LONG index, LONG Entry::*member, LONG* out) const;

  std::vector<Entry> entries_;
};
