/*
 * Makes objects on request and hands the single construction reference on to the caller, so a
 * successful request leaves no surplus count. The general path creates the object, runs
 * FinalConstruct, then looks for the interface, and destroys the object when a later step fails.
 * The shared path makes its instance once, registers it, and answers every request, the first
 * included, by fetching it back from the global interface table. The factory's reference and the
 * cookie are given up together, so between calls a non-null instance_ goes with a registration.
 */
#include "com/class_factory.h"

#include "com/method_bodies.h"

HRESULT ClassFactory::CreateInstance(IUnknown* outer, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (outer && iid != IID_IUnknown) return RefusedAggregation();
  ComObjectBase* object = NewObject(outer);
  if (!object) return E_OUTOFMEMORY;
  if (const HRESULT constructed = object->FinalConstruct(); FAILED(constructed)) {
    object->Destroy();
    return constructed;
  }
  if (outer) {
    *out = object->InnerUnknown();  // carries the construction reference
    return S_OK;
  }
  // An interface of the object's own table takes over the construction reference as it is.
  if (void* found = object->TableInterface(iid)) {
    *out = found;
    return S_OK;
  }
  // The query adds the caller's reference to the construction one, so the count goes from 1 to 2
  // and the Release below brings it back to 1.
  const HRESULT hr = object->InnerUnknown()->QueryInterface(iid, out);
  if (FAILED(hr)) {
    *out = nullptr;
    object->Destroy();
    return hr;
  }
  object->InnerUnknown()->Release();  // the caller's reference is now the only one
  return S_OK;
}

// The :: reaches the module-wide function; without it the name would find this method and recurse
// without end.
HRESULT ClassFactory::LockServer(BOOL lock) { return ::LockServer(lock); }

SingletonClassFactory::SingletonClassFactory(CreateObjectFunction create) noexcept : ClassFactory(create) {
  CoCreateInstance(CLSID_StdGlobalInterfaceTable, nullptr, CLSCTX_SERVER_CONTEXTS,
                   IID_IGlobalInterfaceTable, reinterpret_cast<void**>(globalInterfaceTable_.Reset()));
}

SingletonClassFactory::~SingletonClassFactory() {
  // Revoking here matters: a registration left behind would keep the instance alive in the table
  // after the module that made it is gone.
  if (instance_) GiveUpInstance();
}

void* SingletonClassFactory::FindInterface(REFIID iid) noexcept {
  void* found = ClassFactory::FindInterface(iid);
  return found ? found : ole::FindEntry<ISingletonRelease>(this, iid);
}

HRESULT SingletonClassFactory::CreateInstance(IUnknown* outer, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  return instance_ ? FetchSharedInstance(iid, out) : CreateSharedInstance(iid, out);
}

HRESULT SingletonClassFactory::ReleaseSingletonIfUnused() {
  if (instance_ && static_cast<ULONG>(instance_->RefCount()) <= idleCount_) GiveUpInstance();
  return S_OK;
}

HRESULT SingletonClassFactory::FetchSharedInstance(REFIID iid, void** out) noexcept {
  UnknownRef shared;
  const HRESULT hr = globalInterfaceTable_->GetInterfaceFromGlobal(cookie_, IID_IUnknown,
                                                                   reinterpret_cast<void**>(shared.Reset()));
  if (FAILED(hr) || !shared) return E_UNEXPECTED;
  return shared->QueryInterface(iid, out);
}

HRESULT SingletonClassFactory::CreateSharedInstance(REFIID iid, void** out) noexcept {
  if (!globalInterfaceTable_) {
    const HRESULT hr = CoCreateInstance(CLSID_StdGlobalInterfaceTable, nullptr, CLSCTX_INPROC_SERVER,
                                        IID_IGlobalInterfaceTable, reinterpret_cast<void**>(globalInterfaceTable_.Reset()));
    if (FAILED(hr)) return hr;
  }
  instance_.reset(NewObject(nullptr));
  if (!instance_) return E_OUTOFMEMORY;
  UnknownRef unknown;
  instance_->InnerUnknown()->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(unknown.Reset()));
  const LONG before = instance_->RefCount();
  const HRESULT hr = globalInterfaceTable_->RegisterInterfaceInGlobal(unknown.Get(), IID_IUnknown, &cookie_);
  if (FAILED(hr)) {
    cookie_ = 0;
    instance_.reset();
    return hr;
  }
  // The references that registering added, plus the factory's own. If before is 2 (factory and
  // unknown) and the table adds one, this gives 3 - 2 + 1 = 2. The temporary reference is in both
  // counts and cancels out.
  idleCount_ = static_cast<ULONG>(instance_->RefCount() - before + 1);
  unknown.Release();
  const HRESULT answer = FetchSharedInstance(iid, out);
  if (FAILED(answer)) GiveUpInstance();
  return answer;
}

void SingletonClassFactory::GiveUpInstance() noexcept {
  instance_.reset();
  // Callers come here only after instance_ was set, which needs the table, so its pointer is not
  // null. The exchange clears cookie_ before the revocation runs.
  globalInterfaceTable_->RevokeInterfaceFromGlobal(std::exchange(cookie_, 0));
}
