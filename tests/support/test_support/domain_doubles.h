// Stand-ins of the domain classes the object-class layer does not provide yet (range, string), and
// a coded-value double for scripted failures: DomainDouble keeps every property of
// IAttributeDomain, the kind's content and the bound workspace (IDomainInternal, a plain pointer),
// and answers its kind's interface only; it can be told to fail its AddCode from a given call on.
// DomainClassDoubles registers doubles of kind 1 and 3 in the class table under CLSID_RangeDomain
// and CLSID_StringDomain for its lifetime, so that code making domains by class ID gets them; coded
// domains come from the library's CodedValueDomain (NewDomainOfKind). Made with `new` (one
// reference); the test's thread.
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

class DomainDouble : public ComObject<IAttributeDomain, IRangeDomain, ICodedValueSet, IStringDomain, IDomainInternal> {
 public:
  explicit DomainDouble(LONG kind) : ComObjectOn(nullptr), kind_(kind) {}

  // AddCode answers `code` from its `after`-th call on (0: every call).
  void FailAddCodeAfter(int after, HRESULT code) {
    addCodesBeforeFailure_ = after;
    addCodeFailure_ = code;
  }
  IWorkspace* Bound() const { return workspace_; }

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

  // IRangeDomain.
  HRESULT MinValue(VARIANT* value) override { return VariantCopy(value, &min_); }
  HRESULT SetMinValue(VARIANT value) override { return Set(min_, Variant(value)); }
  HRESULT MaxValue(VARIANT* value) override { return VariantCopy(value, &max_); }
  HRESULT SetMaxValue(VARIANT value) override { return Set(max_, Variant(value)); }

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

  // IStringDomain.
  HRESULT Format(BSTR* format) override { return HandOutText(format_, format); }
  HRESULT SetFormat(BSTR format) override { return Set(format_, TextOf(format)); }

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
  // The kind's interface only: IRangeDomain for 1, ICodedValueSet for 2, IStringDomain for 3.
  void* FindInterface(REFIID iid) noexcept override {
    if ((iid == IID_IRangeDomain && kind_ != 1) || (iid == IID_ICodedValueSet && kind_ != 2) ||
        (iid == IID_IStringDomain && kind_ != 3))
      return nullptr;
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
  String name_, description_, owner_, format_;
  Variant min_, max_;
  std::vector<std::pair<Variant, String>> codes_;
  IWorkspace* workspace_ = nullptr;  // bound, not held
  int addCodesBeforeFailure_ = 0;
  HRESULT addCodeFailure_ = S_OK;
};

// A new domain of `kind`: the library's CodedValueDomain (made by its class ID) for 2, else a
// DomainDouble of that kind.
inline InterfacePtr<IAttributeDomain> NewDomainOfKind(LONG kind) {
  InterfacePtr<IAttributeDomain> domain;
  if (kind == 2)
    CoCreateInstance(CLSID_CodedValueDomain, nullptr, CLSCTX_INPROC_SERVER, IID_IAttributeDomain,
                     reinterpret_cast<void**>(domain.Reset()));
  else
    domain.Attach(new DomainDouble(kind));
  return domain;
}

// While it lives, the class table makes the range and string doubles under their classes' IDs;
// `made` (when given) receives every double made, with a reference, so a test can reach them.
class DomainClassDoubles final {
 public:
  explicit DomainClassDoubles(std::vector<InterfacePtr<IAttributeDomain>>* made = nullptr)
      : range_(1, made), string_(3, made) {
    CoRegisterClassObject(CLSID_RangeDomain, &range_, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookies_[0]);
    CoRegisterClassObject(CLSID_StringDomain, &string_, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookies_[1]);
  }
  ~DomainClassDoubles() {
    for (DWORD cookie : cookies_) CoRevokeClassObject(cookie);
  }
  DomainClassDoubles(const DomainClassDoubles&) = delete;
  DomainClassDoubles& operator=(const DomainClassDoubles&) = delete;

 private:
  struct Factory : IClassFactory {
    explicit Factory(LONG kind, std::vector<InterfacePtr<IAttributeDomain>>* made) : kind(kind), made(made) {}
    HRESULT QueryInterface(REFIID iid, void** out) override {
      *out = iid == IID_IUnknown || iid == IID_IClassFactory ? static_cast<IClassFactory*>(this) : nullptr;
      return *out ? S_OK : E_NOINTERFACE;
    }
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
      if (outer) return CLASS_E_NOAGGREGATION;
      auto* double_ = new DomainDouble(kind);
      const HRESULT hr = double_->QueryInterface(iid, out);
      if (made && SUCCEEDED(hr)) made->push_back(InterfacePtr<IAttributeDomain>::ConstructQuery(double_));
      double_->Release();
      return hr;
    }
    HRESULT LockServer(BOOL) override { return S_OK; }

    LONG kind;
    std::vector<InterfacePtr<IAttributeDomain>>* made;
  };
  Factory range_, string_;
  DWORD cookies_[2] = {};
};

}  // namespace test_support
