// NetworkElementDescriptor: the owner of an element about to be added to a logical network (user
// class ID, user ID, sub ID, element type), set through INetworkElementDescriptor and read by the
// add operations through INetworkElementUserIds. Every value starts at 0. Created by
// CLSID_NetworkElementDescriptor (alias CLSID_ElementDescriptor). One thread.
#pragma once

#include "logicalnet/logical_network.h"
#include "ole/platform_object.h"

class NetworkElementDescriptor final
    : public PlatformObject<NetworkElementDescriptor, INetworkElementDescriptor, INetworkElementUserIds> {
 public:
  // A new descriptor with one reference; null when memory runs out.
  static NetworkElementDescriptor* Make() noexcept { return Create(); }

  HRESULT SetUserClassID(LONG classId) override { return classId_ = classId, S_OK; }
  HRESULT SetUserID(LONG userId) override { return userId_ = userId, S_OK; }
  HRESULT SetUserSubID(LONG subId) override { return subId_ = subId, S_OK; }
  // E_INVALIDARG for a type other than 1 (junction) or 2 (edge).
  HRESULT SetElementType(LONG type) override;
  HRESULT UserClassID(LONG* classId) override;
  HRESULT UserID(LONG* userId) override;
  HRESULT UserSubID(LONG* subId) override;
  HRESULT ElementType(LONG* type) override;

 private:
  friend class PlatformObject<NetworkElementDescriptor, INetworkElementDescriptor, INetworkElementUserIds>;
  NetworkElementDescriptor() = default;
  ~NetworkElementDescriptor() override = default;

  LONG classId_ = 0;
  LONG userId_ = 0;
  LONG subId_ = 0;
  LONG type_ = 0;
};
