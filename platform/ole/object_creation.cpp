/*
 * Keeps a mutex-guarded map from class ID to a stack of factory registrations and answers creation
 * and ProgID requests from it. CoCreateInstance goes through CoGetClassObject, which takes a
 * counted factory reference under the lock and calls the factory once the lock is gone. The ProgID
 * conversions ask the registry first and fall back on the names recorded in the table. Those names
 * belong to the serving registration, so a class must be registered before SetClassProgID can name
 * it.
 */
#include "ole/object_creation.h"

#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "ole/held_ref.h"
#include "ole/registry_key.h"
#include "ole/task_memory.h"
#include "system/text.h"

namespace {

// One registration. The ProgIDs sit beside the factory, so a shadowing entry starts without names
// and revoking it brings back those of the entry beneath.
struct ClassEntry {
  DWORD cookie = 0;
  ole::HeldRef<IUnknown> factory;
  std::u16string progId;
  std::u16string versionIndependentProgId;
};

// CLSID -> its registrations, the serving one last (shadowing registrations stack above the one they
// shadow). Factories are released and called outside the lock, so a factory may use the table from
// its own destructor or CreateInstance.
class ClassTable {
 public:
  // Never destroyed: modules revoke their classes while they unload, in an order nobody controls.
  static ClassTable& Instance() {
    static ClassTable* table = new ClassTable;
    return *table;
  }

  HRESULT Register(REFCLSID clsid, IUnknown* factory, bool shadow, DWORD& cookie) {
    std::lock_guard lock(mutex_);
    auto found = classes_.find(clsid);
    // Tested before operator[] below, which would add an empty stack for a class ID it does not
    // find.
    if (found != classes_.end() && !shadow) return CO_E_OBJISREG;
    std::vector<ClassEntry>& stack = classes_[clsid];
    ClassEntry& entry = stack.emplace_back();
    // One counter serves all classes, which lets Revoke search by cookie alone. The second
    // increment steps over 0 when the counter wraps.
    if (++lastCookie_ == 0) ++lastCookie_;
    entry.cookie = cookie = lastCookie_;
    entry.factory = ole::Hold(factory);
    return S_OK;
  }

  // The entry's factory reference, handed to the caller to release outside the lock; null when
  // no entry has `cookie`. Revoking the serving entry lets the one it shadowed serve again.
  ole::HeldRef<IUnknown> Revoke(DWORD cookie) {
    std::lock_guard lock(mutex_);
    for (auto it = classes_.begin(); it != classes_.end(); ++it) {
      std::vector<ClassEntry>& stack = it->second;
      for (auto entry = stack.begin(); entry != stack.end(); ++entry) {
        if (entry->cookie != cookie) continue;
        // Moved out first, so that erasing the entry does not release the factory while the mutex
        // is held.
        ole::HeldRef<IUnknown> factory = std::move(entry->factory);
        stack.erase(entry);
        // Serving takes back() of whatever stack it finds, so an emptied one must go. Its class ID
        // can then be registered again without the shadow flag.
        if (stack.empty()) classes_.erase(it);
        return factory;
      }
    }
    return nullptr;
  }

  ole::HeldRef<IUnknown> Factory(REFCLSID clsid) {
    std::lock_guard lock(mutex_);
    const ClassEntry* entry = Serving(clsid);
    // The reference is added under the lock, as a revocation on another thread could otherwise
    // drop the last one before the caller uses the pointer.
    return entry ? ole::Hold(entry->factory.get()) : nullptr;
  }

  HRESULT SetProgIds(REFCLSID clsid, std::u16string progId, std::u16string versionIndependent) {
    std::lock_guard lock(mutex_);
    ClassEntry* entry = Serving(clsid);
    if (!entry) return REGDB_E_CLASSNOTREG;
    // The strings were built by the caller, so only moves happen here and both names change
    // together.
    entry->progId = std::move(progId);
    entry->versionIndependentProgId = std::move(versionIndependent);
    return S_OK;
  }

  bool ClassOfProgId(std::u16string_view progId, CLSID& clsid) {
    std::lock_guard lock(mutex_);
    // Looks at serving entries alone; the names of shadowed ones are not found. If two classes
    // record the same ProgID, the lower class ID wins, as the map is in that order.
    for (const auto& [id, stack] : classes_) {
      const ClassEntry& entry = stack.back();
      if (Matches(entry.progId, progId) || Matches(entry.versionIndependentProgId, progId)) {
        clsid = id;
        return true;
      }
    }
    return false;
  }

  std::u16string ProgIdOf(REFCLSID clsid) {
    std::lock_guard lock(mutex_);
    const ClassEntry* entry = Serving(clsid);
    // A copy, made before the lock is released, so later changes to the entry do not reach the
    // caller.
    return entry ? entry->progId : std::u16string();
  }

 private:
  // The registration that serves `clsid` (the last of its stack), or null. Under the lock.
  ClassEntry* Serving(REFCLSID clsid) {
    // The pointer is good only while the lock is held, since registering or revoking may move the
    // entries.
    auto it = classes_.find(clsid);
    return it == classes_.end() ? nullptr : &it->second.back();
  }

  static bool Matches(const std::u16string& recorded, std::u16string_view progId) {
    // An empty recorded name means none was set, and it must not match.
    return !recorded.empty() && CompareNoCase(recorded, progId) == 0;
  }

  std::mutex mutex_;
  std::map<CLSID, std::vector<ClassEntry>> classes_;
  DWORD lastCookie_ = 0;
};


// A ProgID names a key directly below HKEY_CLASSES_ROOT: it is not empty and has no separator.
bool IsProgIdText(std::u16string_view text) { return !text.empty() && text.find(u'\\') == std::u16string_view::npos; }

LPOLESTR TaskCopy(const std::u16string& text) {
  // One unit more than the text, for the terminator that c_str() supplies to the copy.
  auto* copy = static_cast<LPOLESTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(OLECHAR)));
  if (copy) std::memcpy(copy, text.c_str(), (text.size() + 1) * sizeof(OLECHAR));
  return copy;
}

}  // namespace

HRESULT CoRegisterClassObject(REFCLSID clsid, IUnknown* factory, DWORD /*context*/, DWORD flags, DWORD* cookie) {
  if (!cookie) return E_POINTER;
  if (!factory) return E_INVALIDARG;
  try {
    DWORD issued = 0;
    HRESULT hr = ClassTable::Instance().Register(clsid, factory, (flags & KES_REGCLS_SHADOW) != 0, issued);
    if (SUCCEEDED(hr)) *cookie = issued;
    return hr;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

HRESULT CoRevokeClassObject(DWORD cookie) {
  ole::HeldRef<IUnknown> factory = ClassTable::Instance().Revoke(cookie);
  // Null factories are refused at registration, so null here means that no entry had the cookie.
  // The reference itself goes when `factory` leaves scope, after Revoke has unlocked.
  return factory ? S_OK : CO_E_OBJNOTREG;
}

HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, void* /*serverInfo*/, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  ole::HeldRef<IUnknown> factory = ClassTable::Instance().Factory(clsid);
  if (!factory) return REGDB_E_CLASSNOTREG;
  // Checked after the lookup, so an unknown class is reported as such whatever the context.
  // CLSCTX_REMOTE_SERVER alone fails (0x10 & 7 is 0), while CLSCTX_ALL passes (0x17 & 7 is 7).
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
  // Takes over the reference CoGetClassObject returned, without adding one, and keeps the factory
  // alive through CreateInstance.
  ole::HeldRef<IClassFactory> factory(raw);
  hr = factory->CreateInstance(outer, iid, out);
  if (FAILED(hr)) *out = nullptr;
  return hr;
}

HRESULT OleRun(IUnknown* object) { return object ? S_OK : E_INVALIDARG; }

HRESULT CLSIDFromProgID(LPCOLESTR progId, CLSID* clsid) {
  if (!progId || !clsid) return E_POINTER;
  // Braced text is settled here: if it is malformed, neither the registry nor the table is tried.
  if (progId[0] == u'{') return CLSIDFromString(progId, clsid);
  try {
    std::u16string text(progId);
    // Keeps a backslash out of the key path built next, where it would name a deeper key.
    if (!IsProgIdText(text)) return CO_E_CLASSSTRING;
    // A value that does not parse leaves *clsid untouched, so the table can still be asked.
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
  // An empty version-independent name is accepted like a null one: both are stored as empty, which
  // Matches skips.
  if (versionIndependentProgId && *versionIndependentProgId && !IsProgIdText(versionIndependentProgId))
    return E_INVALIDARG;
  try {
    return ClassTable::Instance().SetProgIds(clsid, progId, versionIndependentProgId ? versionIndependentProgId : u"");
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

}  // namespace ole
