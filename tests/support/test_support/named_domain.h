// NamedDomain: a test stand-in for an attribute domain of which only its identity and its name
// matter (a field holds it; the dictionary writes and compares its name). It answers
// IAttributeDomain: Name and SetName keep one text, every other operation answers E_NOTIMPL. Made
// with NewComObject or `new` (one reference); the test's thread.
#pragma once

#include "com/method_bodies.h"
#include "com/object_base.h"
#include "interfaces/domains.h"
#include "wendle/hand_out.h"

namespace test_support {

class NamedDomain final : public ComObject<IAttributeDomain> {
 public:
  explicit NamedDomain(IUnknown* outer = nullptr) : ComObjectOn(outer) {}

  HRESULT Name(BSTR* name) override { return HandOutText(name_, name); }
  HRESULT SetName(BSTR name) override {
    name_ = TextOf(name);
    return S_OK;
  }

  HRESULT DomainID(LONG* id) override { return ReturnNotImplemented(id); }
  HRESULT SetDomainID(LONG id) override { return ReturnNotImplemented(id); }
  HRESULT Description(BSTR* description) override { return ReturnNotImplemented(description); }
  HRESULT SetDescription(BSTR description) override { return ReturnNotImplemented(description); }
  HRESULT FieldType(LONG* type) override { return ReturnNotImplemented(type); }
  HRESULT SetFieldType(LONG type) override { return ReturnNotImplemented(type); }
  HRESULT MergePolicy(LONG* policy) override { return ReturnNotImplemented(policy); }
  HRESULT SetMergePolicy(LONG policy) override { return ReturnNotImplemented(policy); }
  HRESULT SplitPolicy(LONG* policy) override { return ReturnNotImplemented(policy); }
  HRESULT SetSplitPolicy(LONG policy) override { return ReturnNotImplemented(policy); }
  HRESULT Owner(BSTR* owner) override { return ReturnNotImplemented(owner); }
  HRESULT SetOwner(BSTR owner) override { return ReturnNotImplemented(owner); }
  HRESULT DomainType(LONG* type) override { return ReturnNotImplemented(type); }
  HRESULT MemberOf(VARIANT value, VARIANT_BOOL* member) override { return ReturnNotImplemented(value, member); }

 private:
  String name_;
};

}  // namespace test_support
