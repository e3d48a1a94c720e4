// NetworkUserClass: what a logical network's RegisterUserClass hands out about the class it
// registered (INetworkUserClass): the class ID and the network's ID. Immutable; made by the
// networks only.
#pragma once

#include "logicalnet/logical_network.h"
#include "ole/platform_object.h"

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
