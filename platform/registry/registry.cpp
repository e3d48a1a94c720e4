#include "registry/registry.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include "registry/registry_store.h"
#include "registry/registry_testing.h"

// A predefined root names its hive. Open handles are not tags: they are odd cookies, never
// dereferenced, which no tag's address can equal.
struct RegistryKeyTag {
  RegistryKeyId hive;
};

namespace {

RegistryKeyTag classesRoot{kMachineHive};
RegistryKeyTag currentUser{kUserHive};
RegistryKeyTag localMachine{kMachineHive};

}  // namespace

constinit const HKEY HKEY_CLASSES_ROOT = &classesRoot;
constinit const HKEY HKEY_CURRENT_USER = &currentUser;
constinit const HKEY HKEY_LOCAL_MACHINE = &localMachine;

namespace {

// The process's registry: the file and the table of open handles, guarded by one lock.
struct RegistryState {
  std::mutex lock;
  RegistryStore store;
  std::unordered_map<uintptr_t, RegistryKeyId> handles;
  uintptr_t handlesMade = 0;
};

void CloseAtExit();

// Never destroyed, so that a static destructor elsewhere may still close its keys; the file itself
// is closed at exit, which folds its write-ahead log back.
RegistryState& State() {
  static RegistryState* state = [] {
    auto* made = new RegistryState;
    std::atexit(CloseAtExit);
    return made;
  }();
  return *state;
}

void CloseAtExit() {
  RegistryState& state = State();
  std::lock_guard guard(state.lock);
  state.store.Close();
}

// Runs `body` with the state locked; running out of memory is ERROR_OUTOFMEMORY.
template <class Body>
LONG Serialised(Body body) {
  try {
    RegistryState& state = State();
    std::lock_guard guard(state.lock);
    return body(state);
  } catch (const std::bad_alloc&) {
    return ERROR_OUTOFMEMORY;
  }
}

LONG Resolve(const RegistryState& state, HKEY key, RegistryKeyId* id) {
  for (HKEY root : {HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
    if (key == root) {
      *id = root->hive;
      return ERROR_SUCCESS;
    }
  }
  auto found = state.handles.find(reinterpret_cast<uintptr_t>(key));
  if (found == state.handles.end()) return ERROR_INVALID_HANDLE;
  *id = found->second;
  return ERROR_SUCCESS;
}

HKEY NewHandle(RegistryState& state, RegistryKeyId id) {
  uintptr_t cookie = 2 * (state.handlesMade + 1) + 1;
  state.handles.emplace(cookie, id);
  ++state.handlesMade;
  return reinterpret_cast<HKEY>(cookie);
}

// A name is at most REGISTRY_MAX_NAME_UNITS units of well-formed UTF-16 (no lone surrogate).
bool IsValidName(std::u16string_view name) {
  if (name.size() > REGISTRY_MAX_NAME_UNITS) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    char16_t unit = name[i];
    bool high = unit >= 0xD800 && unit <= 0xDBFF;
    bool low = unit >= 0xDC00 && unit <= 0xDFFF;
    if (low) return false;
    if (high && (i + 1 == name.size() || name[i + 1] < 0xDC00 || name[i + 1] > 0xDFFF)) return false;
    if (high) ++i;
  }
  return true;
}

// Splits `subKey` at '\' into its names; null or empty is the empty path.
LONG SplitPath(LPCWSTR subKey, RegistryPath* path) {
  if (!subKey) return ERROR_SUCCESS;
  std::u16string_view rest(subKey);
  while (!rest.empty()) {
    size_t cut = rest.find(u'\\');
    std::u16string_view name = rest.substr(0, cut);
    if (name.empty() || !IsValidName(name)) return ERROR_INVALID_PARAMETER;
    path->push_back(name);
    if (cut == std::u16string_view::npos) break;
    rest.remove_prefix(cut + 1);
    if (rest.empty()) return ERROR_INVALID_PARAMETER;  // a trailing '\'
  }
  return ERROR_SUCCESS;
}

LONG ValueName(LPCWSTR name, std::u16string_view* view) {
  *view = name ? std::u16string_view(name) : std::u16string_view();
  return IsValidName(*view) ? ERROR_SUCCESS : ERROR_INVALID_PARAMETER;
}

bool IsTextType(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ; }

// What is stored for `bytes` of `data` of `type`: text ends with its terminator (a list of texts
// with two), so that every reader finds the end; a DWORD is exactly 4 bytes.
LONG StoredData(DWORD type, const BYTE* data, DWORD bytes, std::vector<BYTE>* stored) {
  if (!data && bytes > 0) return ERROR_INVALID_PARAMETER;
  if (type == REG_DWORD && bytes != sizeof(DWORD)) return ERROR_INVALID_PARAMETER;
  if (IsTextType(type) && bytes % 2 != 0) return ERROR_INVALID_PARAMETER;
  if (bytes > 0) stored->assign(data, data + bytes);
  if (!IsTextType(type)) return ERROR_SUCCESS;
  auto endsWithNul = [&](size_t unitsFromEnd) {
    size_t units = stored->size() / 2;
    return units >= unitsFromEnd && (*stored)[2 * (units - unitsFromEnd)] == 0 &&
           (*stored)[2 * (units - unitsFromEnd) + 1] == 0;
  };
  if (!endsWithNul(1)) stored->insert(stored->end(), {0, 0});
  // A list holding texts ends with an empty one; a lone terminator is the empty list.
  if (type == REG_MULTI_SZ && stored->size() > 2 && !endsWithNul(2)) stored->insert(stored->end(), {0, 0});
  return ERROR_SUCCESS;
}

// Answers a value's type and data into the caller's buffers; ERROR_MORE_DATA when the data does not
// fit, with *bytes the size needed.
LONG AnswerData(const RegistryValue& value, DWORD* type, BYTE* data, DWORD* bytes) {
  if (type) *type = value.type;
  if (!bytes) return ERROR_SUCCESS;
  DWORD size = DWORD(value.data.size());
  bool fits = !data || *bytes >= size;
  if (data && fits && size > 0) std::memcpy(data, value.data.data(), size);
  *bytes = size;
  return fits ? ERROR_SUCCESS : ERROR_MORE_DATA;
}

// Copies a name with its terminator into a buffer of *units; when it does not fit, answers false
// with *units the buffer size needed.
bool AnswerName(const std::u16string& text, LPWSTR name, DWORD* units) {
  if (*units <= text.size()) {
    *units = DWORD(text.size() + 1);
    return false;
  }
  std::memcpy(name, text.c_str(), (text.size() + 1) * sizeof(char16_t));
  *units = DWORD(text.size());
  return true;
}

}  // namespace

LONG RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD, LPWSTR, DWORD, REGSAM, void*, HKEY* result, DWORD* disposition) {
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  return Serialised([&](RegistryState& state) {
    RegistryKeyId parent = 0, id = 0;
    RegistryPath path;
    bool created = false;
    if (LONG resolved = Resolve(state, key, &parent); resolved != ERROR_SUCCESS) return resolved;
    if (LONG split = SplitPath(subKey, &path); split != ERROR_SUCCESS) return split;
    if (LONG made = state.store.CreateKey(parent, path, &id, &created); made != ERROR_SUCCESS) return made;
    *result = NewHandle(state, id);
    if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    return ERROR_SUCCESS;
  });
}

LONG RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD, REGSAM, HKEY* result) {
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  return Serialised([&](RegistryState& state) {
    RegistryKeyId parent = 0, id = 0;
    RegistryPath path;
    if (LONG resolved = Resolve(state, key, &parent); resolved != ERROR_SUCCESS) return resolved;
    if (LONG split = SplitPath(subKey, &path); split != ERROR_SUCCESS) return split;
    if (LONG opened = state.store.OpenKey(parent, path, &id); opened != ERROR_SUCCESS) return opened;
    *result = NewHandle(state, id);
    return ERROR_SUCCESS;
  });
}

LONG RegCloseKey(HKEY key) {
  return Serialised([&](RegistryState& state) {
    RegistryKeyId id = 0;
    if (LONG resolved = Resolve(state, key, &id); resolved != ERROR_SUCCESS) return resolved;
    state.handles.erase(reinterpret_cast<uintptr_t>(key));  // nothing for a root
    return ERROR_SUCCESS;
  });
}

LONG RegSetValueExW(HKEY key, LPCWSTR name, DWORD, DWORD type, const BYTE* data, DWORD bytes) {
  return Serialised([&](RegistryState& state) {
    RegistryKeyId id = 0;
    std::u16string_view valueName;
    std::vector<BYTE> stored;
    if (LONG resolved = Resolve(state, key, &id); resolved != ERROR_SUCCESS) return resolved;
    if (LONG named = ValueName(name, &valueName); named != ERROR_SUCCESS) return named;
    if (LONG checked = StoredData(type, data, bytes, &stored); checked != ERROR_SUCCESS) return checked;
    return state.store.SetValue(id, valueName, type, stored);
  });
}

LONG RegQueryValueExW(HKEY key, LPCWSTR name, DWORD* reserved, DWORD* type, BYTE* data, DWORD* bytes) {
  if (reserved || (data && !bytes)) return ERROR_INVALID_PARAMETER;
  return Serialised([&](RegistryState& state) {
    RegistryKeyId id = 0;
    std::u16string_view valueName;
    RegistryValue value;
    if (LONG resolved = Resolve(state, key, &id); resolved != ERROR_SUCCESS) return resolved;
    if (LONG named = ValueName(name, &valueName); named != ERROR_SUCCESS) return named;
    if (LONG read = state.store.QueryValue(id, valueName, &value); read != ERROR_SUCCESS) return read;
    return AnswerData(value, type, data, bytes);
  });
}

LONG RegDeleteValueW(HKEY key, LPCWSTR name) {
  return Serialised([&](RegistryState& state) {
    RegistryKeyId id = 0;
    std::u16string_view valueName;
    if (LONG resolved = Resolve(state, key, &id); resolved != ERROR_SUCCESS) return resolved;
    if (LONG named = ValueName(name, &valueName); named != ERROR_SUCCESS) return named;
    return state.store.DeleteValue(id, valueName);
  });
}

LONG RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, DWORD* nameUnits, DWORD* reserved, LPWSTR keyClass,
                   DWORD* classUnits, FILETIME* lastWrite) {
  if (!name || !nameUnits || reserved) return ERROR_INVALID_PARAMETER;
  return Serialised([&](RegistryState& state) {
    RegistryKeyId id = 0;
    RegistrySubkey subkey;
    if (LONG resolved = Resolve(state, key, &id); resolved != ERROR_SUCCESS) return resolved;
    if (LONG read = state.store.SubkeyAt(id, index, &subkey); read != ERROR_SUCCESS) return read;
    if (!AnswerName(subkey.name, name, nameUnits)) return ERROR_MORE_DATA;
    if (keyClass && classUnits && *classUnits > 0) keyClass[0] = u'\0';
    if (classUnits) *classUnits = 0;
    if (lastWrite) *lastWrite = subkey.lastWrite;
    return ERROR_SUCCESS;
  });
}

LONG RegEnumValueW(HKEY key, DWORD index, LPWSTR name, DWORD* nameUnits, DWORD* reserved, DWORD* type, BYTE* data,
                   DWORD* bytes) {
  if (!name || !nameUnits || reserved || (data && !bytes)) return ERROR_INVALID_PARAMETER;
  return Serialised([&](RegistryState& state) {
    RegistryKeyId id = 0;
    RegistryValue value;
    if (LONG resolved = Resolve(state, key, &id); resolved != ERROR_SUCCESS) return resolved;
    if (LONG read = state.store.ValueAt(id, index, &value); read != ERROR_SUCCESS) return read;
    bool nameFits = AnswerName(value.name, name, nameUnits);
    LONG answered = AnswerData(value, type, data, bytes);
    return nameFits ? answered : ERROR_MORE_DATA;
  });
}

LONG RegDeleteKeyW(HKEY key, LPCWSTR subKey) {
  if (!subKey) return ERROR_INVALID_PARAMETER;
  return Serialised([&](RegistryState& state) {
    RegistryKeyId parent = 0;
    RegistryPath path;
    if (LONG resolved = Resolve(state, key, &parent); resolved != ERROR_SUCCESS) return resolved;
    if (LONG split = SplitPath(subKey, &path); split != ERROR_SUCCESS) return split;
    return state.store.DeleteKey(parent, path);
  });
}

void RegistryResetForTesting() {
  Serialised([](RegistryState& state) {
    state.store.Close();
    state.handles.clear();
    return ERROR_SUCCESS;
  });
}

size_t RegistryOpenHandleCountForTesting() {
  size_t count = 0;
  Serialised([&](RegistryState& state) {
    count = state.handles.size();
    return ERROR_SUCCESS;
  });
  return count;
}
