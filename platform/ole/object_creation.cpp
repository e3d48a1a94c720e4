#include "ole/object_creation.h"

#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <string>

#include "ole/held_ref.h"
#include "ole/registry_key.h"
#include "ole/task_memory.h"
#include "system/text.h"

namespace {

struct ClassEntry {
  DWORD cookie = 0;
  ole::HeldRef<IUnknown> factory;
  std::u16string progId;
  std::u16string versionIndependentProgId;
};

// CLSID -> factory. Factories are released and called outside the lock, so a factory may use the
// table from its own destructor or CreateInstance.
class ClassTable {
 public:
  // Never destroyed: modules revoke their classes while they unload, in an order nobody controls.
  static ClassTable& Instance() {
    static ClassTable* table = new ClassTable;
    return *table;
  }

  HRESULT Register(REFCLSID clsid, IUnknown* factory, DWORD& cookie) {
    std::lock_guard lock(mutex_);
    if (classes_.count(clsid)) return CO_E_OBJISREG;
    ClassEntry& entry = classes_[clsid];
    if (++lastCookie_ == 0) ++lastCookie_;
    entry.cookie = cookie = lastCookie_;
    entry.factory = ole::Hold(factory);
    return S_OK;
  }

  // The entry's factory reference, handed to the caller to release outside the lock; null when
  // no entry has `cookie`.
  ole::HeldRef<IUnknown> Revoke(DWORD cookie) {
    std::lock_guard lock(mutex_);
    for (auto it = classes_.begin(); it != classes_.end(); ++it) {
      if (it->second.cookie != cookie) continue;
      ole::HeldRef<IUnknown> factory = std::move(it->second.factory);
      classes_.erase(it);
      return factory;
    }
    return nullptr;
  }

  ole::HeldRef<IUnknown> Factory(REFCLSID clsid) {
    std::lock_guard lock(mutex_);
    auto it = classes_.find(clsid);
    return it == classes_.end() ? nullptr : ole::Hold(it->second.factory.get());
  }

  HRESULT SetProgIds(REFCLSID clsid, std::u16string progId, std::u16string versionIndependent) {
    std::lock_guard lock(mutex_);
    auto it = classes_.find(clsid);
    if (it == classes_.end()) return REGDB_E_CLASSNOTREG;
    it->second.progId = std::move(progId);
    it->second.versionIndependentProgId = std::move(versionIndependent);
    return S_OK;
  }

  bool ClassOfProgId(std::u16string_view progId, CLSID& clsid) {
    std::lock_guard lock(mutex_);
    for (const auto& [id, entry] : classes_) {
      if (Matches(entry.progId, progId) || Matches(entry.versionIndependentProgId, progId)) {
        clsid = id;
        return true;
      }
    }
    return false;
  }

  std::u16string ProgIdOf(REFCLSID clsid) {
    std::lock_guard lock(mutex_);
    auto it = classes_.find(clsid);
    return it == classes_.end() ? std::u16string() : it->second.progId;
  }

 private:
  static bool Matches(const std::u16string& recorded, std::u16string_view progId) {
    return !recorded.empty() && CompareNoCase(recorded, progId) == 0;
  }

  std::mutex mutex_;
  std::map<CLSID, ClassEntry> classes_;
  DWORD lastCookie_ = 0;
};


// A ProgID names a key directly below HKEY_CLASSES_ROOT: it is not empty and has no separator.
bool IsProgIdText(std::u16string_view text) { return !text.empty() && text.find(u'\\') == std::u16string_view::npos; }

LPOLESTR TaskCopy(const std::u16string& text) {
  auto* copy = static_cast<LPOLESTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(OLECHAR)));
  if (copy) std::memcpy(copy, text.c_str(), (text.size() + 1) * sizeof(OLECHAR));
  return copy;
}

}  // namespace

HRESULT CoRegisterClassObject(REFCLSID clsid, IUnknown* factory, DWORD /*context*/, DWORD /*flags*/, DWORD* cookie) {
  if (!cookie) return E_POINTER;
  if (!factory) return E_INVALIDARG;
  try {
    DWORD issued = 0;
    HRESULT hr = ClassTable::Instance().Register(clsid, factory, issued);
    if (SUCCEEDED(hr)) *cookie = issued;
    return hr;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

HRESULT CoRevokeClassObject(DWORD cookie) {
  ole::HeldRef<IUnknown> factory = ClassTable::Instance().Revoke(cookie);
  return factory ? S_OK : CO_E_OBJNOTREG;
}

HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, void* /*serverInfo*/, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  ole::HeldRef<IUnknown> factory = ClassTable::Instance().Factory(clsid);
  if (!factory) return REGDB_E_CLASSNOTREG;
  if (!(context & CLSCTX_SERVER_CONTEXTS)) return CLASS_E_CLASSNOTAVAILABLE;
  HRESULT hr = factory->QueryInterface(iid, out);
  if (FAILED(hr)) *out = nullptr;
  return hr;
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  IClassFactory* raw = nullptr;
  HRESULT hr = CoGetClassObject(clsid, context, nullptr, IID_IClassFactory, reinterpret_cast<void**>(&raw));
  if (FAILED(hr)) return hr;
  ole::HeldRef<IClassFactory> factory(raw);
  hr = factory->CreateInstance(outer, iid, out);
  if (FAILED(hr)) *out = nullptr;
  return hr;
}

HRESULT OleRun(IUnknown* object) { return object ? S_OK : E_INVALIDARG; }

HRESULT CLSIDFromProgID(LPCOLESTR progId, CLSID* clsid) {
  if (!progId || !clsid) return E_POINTER;
  if (progId[0] == u'{') return CLSIDFromString(progId, clsid);
  try {
    std::u16string text(progId);
    if (!IsProgIdText(text)) return CO_E_CLASSSTRING;
    if (ole::GuidFromText(ole::ReadDefaultText(HKEY_CLASSES_ROOT, text + u"\\CLSID"), *clsid)) return S_OK;
    return ClassTable::Instance().ClassOfProgId(text, *clsid) ? S_OK : CO_E_CLASSSTRING;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

HRESULT ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* progId) {
  if (!progId) return E_POINTER;
  *progId = nullptr;
  try {
    std::u16string text = ole::ReadDefaultText(HKEY_CLASSES_ROOT, u"CLSID\\" + ole::GuidToText(clsid) + u"\\ProgID");
    if (text.empty()) text = ClassTable::Instance().ProgIdOf(clsid);
    if (text.empty()) return REGDB_E_CLASSNOTREG;
    *progId = TaskCopy(text);
    return *progId ? S_OK : E_OUTOFMEMORY;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

namespace ole {

HRESULT SetClassProgID(REFCLSID clsid, LPCOLESTR progId, LPCOLESTR versionIndependentProgId) {
  if (!progId || !IsProgIdText(progId)) return E_INVALIDARG;
  if (versionIndependentProgId && *versionIndependentProgId && !IsProgIdText(versionIndependentProgId))
    return E_INVALIDARG;
  try {
    return ClassTable::Instance().SetProgIds(clsid, progId, versionIndependentProgId ? versionIndependentProgId : u"");
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

}  // namespace ole
