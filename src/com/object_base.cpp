#include "com/object_base.h"

#include "com/module.h"
#include "ole/error_info.h"
#include "ole/held_ref.h"

ComObjectBase::ComObjectBase(IUnknown* outer) noexcept : inner_(*this), outer_(outer ? outer : &inner_) {
  IncrementModuleObjectCount();
}

ComObjectBase::~ComObjectBase() { DecrementModuleObjectCount(); }

LONG ComObjectBase::RefCount() const noexcept { return __atomic_load_n(&refCount_, __ATOMIC_SEQ_CST); }

void* ComObjectBase::FindInterface(REFIID) noexcept { return nullptr; }

bool ComObjectBase::InterfaceGateOpen(int) const noexcept { return true; }

HRESULT ComObjectBase::QueryOtherInterface(REFIID, void** out) noexcept {
  *out = nullptr;
  return E_NOINTERFACE;
}

HRESULT ComObjectBase::OwnQueryInterface(REFIID iid, void** out) noexcept {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (void* found = FindInterface(iid)) {
    outer_->AddRef();  // as AddRef through the found interface would
    *out = found;
    return S_OK;
  }
  if (iid == IID_IUnknown) {
    OwnAddRef();
    *out = &inner_;
    return S_OK;
  }
  if (iid == IID_ISupportErrorInfo && ErrorSource()) return CreateSupportErrorInfoTearOff(*this, out);
  return QueryOtherInterface(iid, out);
}

ULONG ComObjectBase::OwnAddRef() noexcept { return static_cast<ULONG>(InterlockedIncrement(&refCount_)); }

ULONG ComObjectBase::OwnRelease() noexcept {
  const LONG count = InterlockedDecrement(&refCount_);
  if (count == 0) {
    // A reference taken and given back during FinalRelease (a callee reaching the object through a
    // pointer it holds without a reference) must not release the object a second time.
    __atomic_store_n(&refCount_, kReleasingCount, __ATOMIC_SEQ_CST);
    FinalRelease();
    delete this;
  }
  return static_cast<ULONG>(count);
}

HRESULT ComObjectBase::Unknown::QueryInterface(REFIID iid, void** out) { return owner_.OwnQueryInterface(iid, out); }
ULONG ComObjectBase::Unknown::AddRef() { return owner_.OwnAddRef(); }
ULONG ComObjectBase::Unknown::Release() { return owner_.OwnRelease(); }

// The tear-off keeps the owner's controlling unknown rather than its inner one: a client holding
// the tear-off of an aggregated object must keep the whole aggregate alive, and QueryInterface for
// IUnknown through it must answer the aggregate's identity.
class SupportErrorInfoTearOff final : public ISupportErrorInfo {
 public:
  explicit SupportErrorInfoTearOff(IUnknown* owner) noexcept : owner_(ole::Hold(owner)) {}
  SupportErrorInfoTearOff(const SupportErrorInfoTearOff&) = delete;
  SupportErrorInfoTearOff& operator=(const SupportErrorInfoTearOff&) = delete;

  HRESULT QueryInterface(REFIID iid, void** out) override { return owner_->QueryInterface(iid, out); }
  ULONG AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&refCount_)); }
  ULONG Release() override {
    const LONG count = InterlockedDecrement(&refCount_);
    if (count == 0) delete this;
    return static_cast<ULONG>(count);
  }
  // Every interface of the owner reports its failures through error information.
  HRESULT InterfaceSupportsErrorInfo(REFIID) override { return S_OK; }

 private:
  ~SupportErrorInfoTearOff() = default;

  ole::HeldRef<IUnknown> owner_;
  LONG refCount_ = 1;
};

HRESULT CreateSupportErrorInfoTearOff(ComObjectBase& owner, void** out) noexcept {
  auto* tearOff = new (std::nothrow) SupportErrorInfoTearOff(owner.OuterUnknown());
  *out = tearOff ? static_cast<ISupportErrorInfo*>(tearOff) : nullptr;
  return tearOff ? S_OK : E_OUTOFMEMORY;
}
