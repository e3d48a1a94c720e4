// NetworkEIDList: a list of element IDs that the logical networks hand out from their look-ups and
// that callers build to pass several elements at once (INetworkEIDListBuilder, then read as
// IEnumNetworkEID). It owns its EIDs; a cursor walks them forwards and backwards. Created by
// CLSID_NetworkEIDList or by a network directly. One thread.
#pragma once

#include <vector>

#include "logicalnet/logical_network.h"
#include "ole/platform_object.h"

class NetworkEIDList final : public PlatformObject<NetworkEIDList, IEnumNetworkEID, INetworkEIDListBuilder> {
 public:
  // A new list holding `eids` of `type`, with one reference; null when memory runs out.
  static NetworkEIDList* Make(std::vector<LONG> eids = {}, LONG type = 0) noexcept;

  // IEnumNetworkEID.
  HRESULT Count(LONG* count) override;
  HRESULT Reset() override;
  HRESULT Next(LONG* eid) override;
  HRESULT Last(LONG* eid) override;
  HRESULT Previous(LONG* eid) override;
  // INetworkEIDListBuilder. Add and AddMany answer E_OUTOFMEMORY with the list as it was.
  HRESULT Add(LONG eid) override;
  HRESULT SetElementType(LONG type) override;
  HRESULT AddMany(LONG count, const LONG* eids) override;

  // The EIDs held, in order, and the type set.
  const std::vector<LONG>& Eids() const { return eids_; }
  LONG ElementType() const { return type_; }

 private:
  friend class PlatformObject<NetworkEIDList, IEnumNetworkEID, INetworkEIDListBuilder>;
  NetworkEIDList(std::vector<LONG> eids, LONG type) : eids_(std::move(eids)), type_(type) {}
  ~NetworkEIDList() override = default;

  std::vector<LONG> eids_;
  LONG type_;
  // The cursor: the number of EIDs Next has passed (0 before the first).
  size_t position_ = 0;
};
