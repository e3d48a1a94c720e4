/*
 * Writes and deletes the registry entries that let COM find the module's classes.
 * RegisterObjectMap sends each map entry through RegisterComClass to RegisterProgIds, which clears
 * an earlier registration and then writes the class key, the ProgID keys and the class subkeys, in
 * that order. Key owns the open handles during a step, and Guarded turns an exhausted heap into
 * the answer 0. Nothing is rolled back, so a failing step leaves the earlier ones in the registry.
 * Category work goes through a component-categories manager created anew for each call.
 */
#include "com/registration.h"

#include <algorithm>
#include <new>

#include "com/class_ids.h"
#include "com/module.h"
#include "ole/categories.h"
#include "ole/error_records.h"
#include "ole/task_memory.h"
#include "system/module.h"
#include "wendle/create_instance.h"
#include "wendle/string.h"

namespace {

constexpr REGSAM kCreateAccess = KEY_READ | KEY_WRITE;
constexpr LCID kCategoryLocale = 0x409;

// An open registry key, closed once when the holder goes.
class Key {
 public:
  Key() = default;
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  ~Key() { Close(); }

  // Opens the key when it already exists, as RegCreateKeyExW does, so writing over an earlier
  // registration works. Closing first lets one holder serve several keys in turn.
  bool Create(HKEY parent, const OLECHAR* path) {
    Close();
    return RegCreateKeyExW(parent, path, 0, nullptr, REG_OPTION_NON_VOLATILE, kCreateAccess, nullptr, &key_,
                           nullptr) == ERROR_SUCCESS;
  }
  bool Open(HKEY parent, const OLECHAR* path, REGSAM access) {
    Close();
    return RegOpenKeyExW(parent, path, 0, access, &key_) == ERROR_SUCCESS;
  }
  void Close() {
    // The member is null before the handle is closed, so a later Close or the destructor finds
    // nothing to close.
    if (key_) RegCloseKey(std::exchange(key_, nullptr));
  }
  HKEY get() const { return key_; }

  // Sets the REG_SZ value `name` (null: the default value), its size counting the terminator.
  bool SetText(const OLECHAR* name, std::u16string_view text) const {
    // A view need not end in a terminator, so the text is copied to gain one. The size is in
    // bytes: "Both" has 4 units and is stored as (4 + 1) * 2 = 10 bytes.
    const std::u16string terminated(text);
    return RegSetValueExW(key_, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(terminated.c_str()),
                          static_cast<DWORD>((terminated.size() + 1) * sizeof(OLECHAR))) == ERROR_SUCCESS;
  }

 private:
  HKEY key_ = nullptr;
};

// Strictly less, to leave room for the terminator: 259 units fit, 260 do not.
bool Fits(std::u16string_view text) { return text.size() < kRegistryTextUnits; }

// Creates `parent`\`path` (which must fit the text limit) and sets its default value.
bool CreateWithDefault(Key& key, HKEY parent, const std::u16string& path, std::u16string_view value) {
  // Both lengths are checked before the key is created, so a text that is too long leaves no empty
  // key behind. If SetText fails, the new key stays without its default value.
  return Fits(path) && Fits(value) && key.Create(parent, path.c_str()) && key.SetText(nullptr, value);
}

// The braced text of a GUID; false when it cannot be made.
bool GuidText(REFGUID guid, std::u16string& out) {
  OLECHAR buffer[kGuidTextLength + 1];
  if (GuidToText(guid, buffer, kGuidTextLength + 1) == 0) return false;
  out = buffer;
  return true;
}

// The full path of this module; false when it is unknown or does not fit kRegistryTextUnits.
bool ModuleFilePath(std::u16string& out) {
  OLECHAR buffer[kRegistryTextUnits];
  const DWORD length = GetModuleFileNameW(ModuleInstance(), buffer, kRegistryTextUnits);
  // A path that is too long is cut and answered with the full buffer size, 260, so that length
  // means truncated, not an exact fit.
  if (length == 0 || length >= kRegistryTextUnits) return false;
  out.assign(buffer, length);
  return true;
}

// The codes come from the object map. An unknown one gives null, which RegisterClassIdKey treats
// as a failure before it writes anything.
const OLECHAR* ThreadingModelText(LONG code) {
  switch (code) {
    case 0: return u"Apartment";
    case 1: return u"Free";
    case 2: return u"Both";
    default: return nullptr;
  }
}

// The kinds are 1, 2 and 4, so 3 is not a combination of the first two but an unknown kind,
// answered with null.
const OLECHAR* ServerSubkey(LONG serverKind) {
  switch (serverKind) {
    case kInprocServer: return u"InprocServer32";
    case kInprocHandler: return u"InprocHandler32";
    case kLocalServer: return u"LocalServer32";
    default: return nullptr;
  }
}

std::u16string ClassKeyPath(const std::u16string& classIdText) { return u"CLSID\\" + classIdText; }

// Class name "Abc" with prefix "vornCore" gives "vornCore.Abc"; the overload below adds the
// version, as in "vornCore.Abc.1".
std::u16string ProgId(const OLECHAR* prefix, const OLECHAR* className) {
  String text;
  text.Format(u"%s.%s", prefix, className);
  return std::u16string(text.View());
}

std::u16string ProgId(const OLECHAR* prefix, const OLECHAR* className, LONG version) {
  String text;
  text.Format(u"%s.%s.%ld", prefix, className, version);
  return std::u16string(text.View());
}

HRESULT CreateCategoryManager(InterfacePtr<ICatRegister>& manager) {
  return WendleCreateInstance(CLSID_StdComponentCategoriesMgr, nullptr, CLSCTX_SERVER_CONTEXTS, IID_ICatRegister,
                              reinterpret_cast<void**>(manager.Reset()));
}

// Runs a registration step, answering 0 when memory runs out.
template <class Step>
BOOL Guarded(Step step) noexcept {
  try {
    // Only std::bad_alloc is turned into an answer; any other exception would end the process,
    // because Guarded is noexcept.
    return step() ? TRUE : FALSE;
  } catch (const std::bad_alloc&) {
    return FALSE;
  }
}

// Writes the two ProgID keys: VIProgID with its "CLSID" and "CurVer", VProgID with its "CLSID".
bool WriteProgIdKeys(const std::u16string& independent, const std::u16string& versioned,
                     const std::u16string& classIdText) {
  // The two ProgID keys have holders of their own because subkeys are created under their handles.
  // The single subkey holder is reused, each Create closing the subkey before it.
  Key independentKey, versionedKey, subkey;
  if (!CreateWithDefault(independentKey, HKEY_CLASSES_ROOT, independent, independent)) return false;
  if (!CreateWithDefault(subkey, independentKey.get(), u"CLSID", classIdText)) return false;
  if (!CreateWithDefault(subkey, independentKey.get(), u"CurVer", versioned)) return false;
  if (!CreateWithDefault(versionedKey, HKEY_CLASSES_ROOT, versioned, independent)) return false;
  return CreateWithDefault(subkey, versionedKey.get(), u"CLSID", classIdText);
}

// Writes "VersionIndependentProgID", "ProgID" and "TypeLib" under the class key.
bool WriteClassSubkeys(const std::u16string& classIdText, const std::u16string& independent,
                       const std::u16string& versioned, REFGUID typeLibId) {
  std::u16string typeLibText;
  // The type library's text is made before the class key is touched, so a failure here changes
  // nothing.
  if (!GuidText(typeLibId, typeLibText)) return false;
  Key classKey, subkey;
  const std::u16string path = ClassKeyPath(classIdText);
  // RegisterClassIdKey has already created this key; Create opens it again and leaves its default
  // value and server subkey as they are.
  if (!Fits(path) || !classKey.Create(HKEY_CLASSES_ROOT, path.c_str())) return false;
  return CreateWithDefault(subkey, classKey.get(), u"VersionIndependentProgID", independent) &&
         CreateWithDefault(subkey, classKey.get(), u"ProgID", versioned) &&
         CreateWithDefault(subkey, classKey.get(), u"TypeLib", typeLibText);
}

// The text the error-lookup entry names its service with.
std::u16string LookupServiceName(REFCLSID lookupId, const OLECHAR* name) {
  if (name) return name;
  LPOLESTR progId = nullptr;
  if (SUCCEEDED(ProgIDFromCLSID(lookupId, &progId)) && progId) {
    std::u16string text(progId);
    // ProgIDFromCLSID hands out task memory that the caller must free, so the text is copied
    // before it is released.
    CoTaskMemFree(progId);
    return text;
  }
  return u"Error Lookup Service";
}

}  // namespace

std::u16string VersionIndependentProgId(const OLECHAR* className) { return ProgId(kProgIdPrefix, className); }

std::u16string VersionedProgId(const OLECHAR* className) { return ProgId(kProgIdPrefix, className, kClassVersion); }

HRESULT RegisterServerClasses(const ObjectMap& map) {
  const HRESULT result = RegisterObjectMap(map);
  // The six categories are defined only after all classes went in. Their results are not looked
  // at, nor is that of the error-lookup entry below: the caller gets the object map's result
  // alone.
  if (SUCCEEDED(result)) {
    CreateComponentCategory(CATID_GeoObjects, u"VORN GeoObjects");
    CreateComponentCategory(CATID_GeoObjectClassExtensions, u"VORN GeoObject Class Extensions");
    CreateComponentCategory(CATID_GeoObjectClassDescriptions, u"VORN GeoObject Class Descriptions");
    CreateComponentCategory(CATID_GeodatabaseWorkspaceExtensions, u"VORN Geodatabase Workspace Extensions");
    CreateComponentCategory(CATID_NativeTypes, u"VORN Native Types");
    CreateComponentCategory(CATID_MetadataSynchronizers, u"VORN Metadata Synchronizers");
  }
  RegisterExtendedErrors(CLSID_GeoDatabaseErrorSource, CLSID_GeoDatabaseErrorLookup, u"GeoDatabase Error Lookup Service");
  return result;
}

HRESULT RegisterObjectMap(const ObjectMap& map) {
  for (const ObjectMapEntry& entry : map.Entries()) {
    // A null or empty class name ends the map; entries behind it are not registered.
    // UnregisterServerClasses stops at the same mark, so both walk the same classes.
    if (!entry.ClassName || !*entry.ClassName) break;
    if (!RegisterComClass(entry.ClassName, *entry.ClassId, entry.ThreadingModel, kInprocServer)) return SELFREG_E_CLASS;
    for (const CATID* category : entry.Categories) {
      // Category slots may be null, and a null slot is skipped without ending the list.
      if (category && FAILED(RegisterImplementedCategory(*entry.ClassId, *category))) return E_FAIL;
    }
    if (entry.ExtendedErrorsId && !RegisterExtendedErrors(*entry.ClassId, *entry.ExtendedErrorsId, nullptr))
      return E_FAIL;
  }
  return S_OK;
}

HRESULT UnregisterServerClasses(const ObjectMap& map) {
  for (const ObjectMapEntry& entry : map.Entries()) {
    if (!entry.ClassName || !*entry.ClassName) break;
    // The categories go first, while the class key still exists; UnregisterComClass then deletes
    // that key with whatever is left under it.
    for (const CATID* category : entry.Categories) {
      if (category && FAILED(UnregisterImplementedCategory(*entry.ClassId, *category))) return E_FAIL;
    }
    if (!UnregisterComClass(entry.ClassName, *entry.ClassId)) return SELFREG_E_CLASS;
  }
  return S_OK;
}

BOOL RegisterComClass(const OLECHAR* className, REFCLSID classId, LONG threadingModel, LONG serverKind) {
  return RegisterProgIds(kProgIdPrefix, className, kClassVersion, LIBID_ObjectLibrary, classId, threadingModel,
                         serverKind);
}

BOOL RegisterProgIds(const OLECHAR* prefix, const OLECHAR* className, LONG version, REFGUID typeLibId,
                     REFCLSID classId, LONG threadingModel, LONG serverKind) {
  // The order matters. Deleting first removes stale subkeys, such as the server subkey of another
  // server kind, that rewriting would leave in place. The class key must come before
  // WriteClassSubkeys, which adds to it. Entering CATID_Programmable is last, so its failure
  // answers 0 although the keys are all written.
  return Guarded([&] {
    UnregisterProgIds(prefix, className, version, classId);  // a missing earlier registration is no failure
    const std::u16string independent = ProgId(prefix, className);
    const std::u16string versioned = ProgId(prefix, className, version);
    std::u16string classIdText;
    if (!Fits(independent) || !RegisterClassIdKey(independent.c_str(), classId, threadingModel, serverKind))
      return false;
    if (!GuidText(classId, classIdText) || !WriteProgIdKeys(independent, versioned, classIdText)) return false;
    if (!WriteClassSubkeys(classIdText, independent, versioned, typeLibId)) return false;
    return SUCCEEDED(RegisterImplementedCategory(classId, CATID_Programmable));
  });
}

BOOL RegisterClassIdKey(const OLECHAR* versionIndependentProgId, REFCLSID classId, LONG threadingModel,
                        LONG serverKind) {
  return Guarded([&] {
    const OLECHAR* model = ThreadingModelText(threadingModel);
    const OLECHAR* server = ServerSubkey(serverKind);
    std::u16string classIdText, modulePath;
    // Everything that can be refused is settled here, before the first write: an unknown model or
    // server kind, or a module path that does not fit, leaves the registry untouched by this
    // function.
    if (!model || !server || !GuidText(classId, classIdText) || !ModuleFilePath(modulePath)) return false;
    Key classKey, serverKey;
    if (!CreateWithDefault(classKey, HKEY_CLASSES_ROOT, ClassKeyPath(classIdText), versionIndependentProgId) ||
        !CreateWithDefault(serverKey, classKey.get(), server, modulePath) ||
        !serverKey.SetText(u"ThreadingModel", model))
      return false;
    // Both handles are given up before the category manager records its entry for the same class.
    serverKey.Close();
    classKey.Close();
    // This result is ignored; whether the class could be entered in the category decides the
    // answer.
    CreateComponentCategory(CATID_DunmarchObjects, u"Dunmarch Objects");
    return SUCCEEDED(RegisterImplementedCategory(classId, CATID_DunmarchObjects));
  });
}

BOOL UnregisterComClass(const OLECHAR* className, REFCLSID classId) {
  return UnregisterProgIds(kProgIdPrefix, className, kClassVersion, classId);
}

BOOL UnregisterProgIds(const OLECHAR* prefix, const OLECHAR* className, LONG version, REFCLSID classId) {
  return Guarded([&] {
    // The chain stops at the first failure: if the class key is missing, neither ProgID key is
    // deleted.
    return DeleteClassIdKey(classId) && DeleteKeyTree(HKEY_CLASSES_ROOT, ProgId(prefix, className).c_str()) &&
           DeleteKeyTree(HKEY_CLASSES_ROOT, ProgId(prefix, className, version).c_str());
  });
}

BOOL DeleteClassIdKey(REFCLSID classId) {
  return Guarded([&] {
    std::u16string classIdText;
    Key classes;
    // The parent is the opened "CLSID" key and the name is the braced GUID alone, so the deletion
    // stays within this one class.
    return GuidText(classId, classIdText) && classes.Open(HKEY_CLASSES_ROOT, u"CLSID", KEY_ALL_ACCESS) &&
           DeleteKeyTree(classes.get(), classIdText.c_str());
  });
}

BOOL DeleteKeyTree(HKEY parent, const OLECHAR* name) {
  if (!name || !*name) return FALSE;  // never the parent itself
  Key key;
  if (!key.Open(parent, name, KEY_ALL_ACCESS)) return FALSE;
  // RegDeleteKeyW refuses a key that has subkeys, so the children go first. Index 0 is asked for
  // each time because deleting a child moves the next one into its place; counting up would skip
  // every second child.
  for (;;) {
    OLECHAR child[kRegistryTextUnits];
    // Set again on each pass, because RegEnumKeyExW overwrites it with the length of the name
    // found.
    DWORD units = kRegistryTextUnits;
    if (RegEnumKeyExW(key.get(), 0, child, &units, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    // A child that stays would be found at index 0 forever, so the loop ends. The delete below
    // then fails on the remaining child, and the 0 travels up through each level of the recursion.
    if (!DeleteKeyTree(key.get(), child)) break;
  }
  key.Close();
  return RegDeleteKeyW(parent, name) == ERROR_SUCCESS ? TRUE : FALSE;
}

BOOL RegisterExtendedErrors(REFCLSID classId, REFCLSID lookupId, const OLECHAR* name) {
  return Guarded([&] {
    std::u16string classIdText, lookupText;
    if (!GuidText(classId, classIdText) || !GuidText(lookupId, lookupText)) return false;
    // The path has 6 + 38 + 15 = 59 units. RegCreateKeyExW also creates missing keys along the
    // way, so the class needs no registration of its own beforehand.
    const std::u16string path = ClassKeyPath(classIdText) + u"\\ExtendedErrors";
    Key errors, lookup;
    if (!Fits(path) || !errors.Create(HKEY_CLASSES_ROOT, path.c_str()) || !lookup.Create(errors.get(), lookupText.c_str()))
      return false;
    const std::u16string text = LookupServiceName(lookupId, name);
    return Fits(text) && lookup.SetText(nullptr, text);
  });
}

HRESULT CreateComponentCategory(REFCATID categoryId, const OLECHAR* description) {
  InterfacePtr<ICatRegister> manager;
  const HRESULT hr = CreateCategoryManager(manager);
  if (FAILED(hr)) return hr;
  CATEGORYINFO info{categoryId, kCategoryLocale, {}};
  const std::u16string_view text = description ? std::u16string_view(description) : std::u16string_view();
  // The last slot is kept for the terminator. A null description becomes an empty view, so no
  // units are copied and the text is empty.
  const size_t units = std::min<size_t>(text.size(), std::size(info.szDescription) - 1);
  std::copy_n(text.data(), units, info.szDescription);
  info.szDescription[units] = u'\0';
  return manager->RegisterCategories(1, &info);
}

HRESULT RegisterImplementedCategory(REFCLSID classId, REFCATID categoryId) {
  InterfacePtr<ICatRegister> manager;
  const HRESULT hr = CreateCategoryManager(manager);
  return FAILED(hr) ? hr : manager->RegisterClassImplCategories(classId, 1, &categoryId);
}

HRESULT UnregisterImplementedCategory(REFCLSID classId, REFCATID categoryId) {
  InterfacePtr<ICatRegister> manager;
  const HRESULT hr = CreateCategoryManager(manager);
  return FAILED(hr) ? hr : manager->UnRegisterClassImplCategories(classId, 1, &categoryId);
}

int GuidToText(REFGUID guid, LPOLESTR buffer, int units) {
  const int written = StringFromGUID2(guid, buffer, units);
  // StringFromGUID2 counts the terminator, so 39 becomes 38; its 0 for a buffer that is too small
  // stays 0 instead of becoming -1.
  return written > 0 ? written - 1 : 0;
}
