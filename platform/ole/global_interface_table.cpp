/*
 * Hands out one process-wide object that maps cookies to counted interface references. Registering
 * stores a reference under a fresh cookie, fetching puts the caller's interface request to the
 * stored object, and revoking removes the entry. One mutex guards the map and the cookie counter;
 * QueryInterface on a registered object and the release of a revoked one run after it is let go.
 */
#include "ole/global_interface_table.h"

#include <map>
#include <mutex>
#include <new>

#include "ole/held_ref.h"

namespace {

class GlobalInterfaceTable final : public IGlobalInterfaceTable {
 public:
  // Never destroyed: modules revoke what they registered while they unload, in any order.
  static GlobalInterfaceTable& Instance() {
    static GlobalInterfaceTable* table = new GlobalInterfaceTable;
    return *table;
  }

  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = iid == IID_IUnknown || iid == IID_IGlobalInterfaceTable ? this : nullptr;
    return *out ? S_OK : E_NOINTERFACE;
  }
  // No count is kept, as the instance is never deleted; the fixed answers stay above zero, so no
  // caller takes it for destroyed.
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }

  HRESULT RegisterInterfaceInGlobal(IUnknown* object, REFIID, DWORD* cookie) override {
    if (!cookie) return E_POINTER;
    *cookie = 0;
    if (!object) return E_INVALIDARG;
    try {
      // Declared ahead of the lock, so when the insertion fails the reference is released with the
      // mutex already free.
      ole::HeldRef<IUnknown> held = ole::Hold(object);
      std::lock_guard lock(mutex_);
      // Steps past 0, the failure value, and past cookies still in use once the counter has
      // wrapped.
      do ++lastCookie_;
      while (lastCookie_ == 0 || entries_.count(lastCookie_));
      entries_.emplace(lastCookie_, std::move(held));
      *cookie = lastCookie_;
      return S_OK;
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
  }

  HRESULT RevokeInterfaceFromGlobal(DWORD cookie) override {
    ole::HeldRef<IUnknown> dropped;  // released after the lock, as it may destroy the object
    std::lock_guard lock(mutex_);
    auto it = entries_.find(cookie);
    if (it == entries_.end()) return E_INVALIDARG;
    dropped = std::move(it->second);
    entries_.erase(it);
    return S_OK;
  }

  HRESULT GetInterfaceFromGlobal(DWORD cookie, REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    ole::HeldRef<IUnknown> object;
    {
      std::lock_guard lock(mutex_);
      auto it = entries_.find(cookie);
      if (it == entries_.end()) return E_INVALIDARG;
      // A reference of its own keeps the object alive through the query even if another thread
      // revokes the cookie meanwhile.
      object = ole::Hold(it->second.get());
    }
    HRESULT hr = object->QueryInterface(iid, out);
    if (FAILED(hr)) *out = nullptr;
    return hr;
  }

 private:
  GlobalInterfaceTable() = default;
  ~GlobalInterfaceTable() = default;

  std::mutex mutex_;
  std::map<DWORD, ole::HeldRef<IUnknown>> entries_;
  DWORD lastCookie_ = 0;
};

}  // namespace

// The creation function that ole_classes.cpp enters in the class table.
IUnknown* MakeStdGlobalInterfaceTable() { return &GlobalInterfaceTable::Instance(); }
