// DomainDouble: a coded-value domain for scripted failures (its AddCode can be told to fail from a
// given call on), or a domain of a kind no class implements (any DomainType). It keeps every
// property of IAttributeDomain, its codes and the bound workspace (IDomainInternal, a plain
// pointer), and answers ICodedValueSet only as kind 2. NewDomainOfKind makes the library's domain
// classes by class ID for the kinds they implement. Made with `new` (one reference); the test's
// thread.
#pragma once

#include <utility>
#include <vector>

#include "com/class_ids.h"
#include "com/interface_ptr.h"
#include "com/method_bodies.h"
#include "com/object_base.h"
#include "interfaces/domains.h"
#include "interfaces/workspace.h"
#include "ole/object_creation.h"
#include "wendle/bstring.h"
#include "wendle/hand_out.h"
#include "wendle/variant.h"

namespace test_support {

class DomainDouble : public ComObject<IAttributeDomain, ICodedValueSet, IDomainInternal> {
 public:
  explicit DomainDouble(LONG kind) : ComObjectOn(nullptr), kind_(kind) {}

  // AddCode answers `code` from its `after`-th call on (0: every call).
  void FailAddCodeAfter(int after, HRESULT code) {
    addCodesBeforeFailure_ = after;
    addCodeFailure_ = code;
  }

  // IAttributeDomain.
  HRESULT DomainID(LONG* id) override { return HandOutValue(id_, id); }
  HRESULT SetDomainID(LONG id) override { return Set(id_, id); }
  HRESULT Description(BSTR* description) override { return HandOutText(description_, description); }
  HRESULT SetDescription(BSTR description) override { return Set(description_, TextOf(description)); }
  HRESULT FieldType(LONG* type) override { return HandOutValue(fieldType_, type); }
  HRESULT SetFieldType(LONG type) override { return Set(fieldType_, type); }
  HRESULT MergePolicy(LONG* policy) override { return HandOutValue(mergePolicy_, policy); }
  HRESULT SetMergePolicy(LONG policy) override { return Set(mergePolicy_, policy); }
  HRESULT SplitPolicy(LONG* policy) override { return HandOutValue(splitPolicy_, policy); }
  HRESULT SetSplitPolicy(LONG policy) override { return Set(splitPolicy_, policy); }
  HRESULT Name(BSTR* name) override { return HandOutText(name_, name); }
  HRESULT SetName(BSTR name) override { return Set(name_, TextOf(name)); }
  HRESULT Owner(BSTR* owner) override { return HandOutText(owner_, owner); }
  HRESULT SetOwner(BSTR owner) override { return Set(owner_, TextOf(owner)); }
  HRESULT DomainType(LONG* type) override { return HandOutValue(kind_, type); }
  HRESULT MemberOf(VARIANT value, VARIANT_BOOL* member) override { return ReturnNotImplemented(value, member); }

  // ICodedValueSet.
  HRESULT CodeCount(LONG* count) override { return HandOutValue(LONG(codes_.size()), count); }
  HRESULT CodeName(LONG index, BSTR* name) override {
    return InRange(index) ? HandOutText(codes_[size_t(index)].second, name) : E_INVALIDARG;
  }
  HRESULT CodeValue(LONG index, VARIANT* value) override {
    return InRange(index) ? VariantCopy(value, &codes_[size_t(index)].first) : E_INVALIDARG;
  }
  HRESULT AddCode(VARIANT value, BSTR name) override {
    if (FAILED(addCodeFailure_) && addCodesBeforeFailure_-- <= 0) return addCodeFailure_;
    for (const auto& code : codes_)
      if (code.first == value) return E_FAIL;
    codes_.emplace_back(Variant(value), TextOf(name));
    return S_OK;
  }
  HRESULT DeleteCode(VARIANT value) override {
    for (auto it = codes_.begin(); it != codes_.end(); ++it) {
      if (it->first == value) {
        codes_.erase(it);
        return S_OK;
      }
    }
    return S_FALSE;
  }

  // IDomainInternal.
  HRESULT BindWorkspace(IWorkspace* workspace) override { return Set(workspace_, workspace); }
  HRESULT BoundWorkspace(IWorkspace** workspace) override {
    if (!workspace) return E_POINTER;
    *workspace = workspace_;
    if (!workspace_) return S_FALSE;
    workspace_->AddRef();
    return S_OK;
  }
  HRESULT CopyTo(IAttributeDomain* target) override { return ReturnNotImplemented(target); }
  HRESULT ContentsEqual(IAttributeDomain* other, VARIANT_BOOL* equal) override {
    return ReturnNotImplemented(other, equal);
  }

 protected:
  // ICodedValueSet only as kind 2.
  void* FindInterface(REFIID iid) noexcept override {
    if (iid == IID_ICodedValueSet && kind_ != 2) return nullptr;
    return ComObjectOn::FindInterface(iid);
  }

 private:
  template <class T, class V>
  static HRESULT Set(T& field, V&& value) {
    field = std::forward<V>(value);
    return S_OK;
  }
  bool InRange(LONG index) const { return index >= 0 && size_t(index) < codes_.size(); }

  LONG kind_;
  LONG id_ = -1, fieldType_ = -1, mergePolicy_ = 3, splitPolicy_ = 3;
  String name_, description_, owner_;
  std::vector<std::pair<Variant, String>> codes_;
  IWorkspace* workspace_ = nullptr;  // bound, not held
  int addCodesBeforeFailure_ = 0;
  HRESULT addCodeFailure_ = S_OK;
};

// A new domain of `kind`: the library's RangeDomain, CodedValueDomain or StringDomain (made by
// class ID) for 1, 2 and 3, else a DomainDouble of that kind.
inline InterfacePtr<IAttributeDomain> NewDomainOfKind(LONG kind) {
  static const CLSID* const classes[] = {&CLSID_RangeDomain, &CLSID_CodedValueDomain, &CLSID_StringDomain};
  InterfacePtr<IAttributeDomain> domain;
  if (kind >= 1 && kind <= 3)
    CoCreateInstance(*classes[kind - 1], nullptr, CLSCTX_INPROC_SERVER, IID_IAttributeDomain,
                     reinterpret_cast<void**>(domain.Reset()));
  else
    domain.Attach(new DomainDouble(kind));
  return domain;
}

}  // namespace test_support
