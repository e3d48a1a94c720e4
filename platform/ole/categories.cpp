/*
 * Keeps component categories in the registry and answers questions about them, holding no state of
 * its own between calls. Writes create or delete GUID-named subkeys under the category key or
 * under a class's two list keys. Reads collect those subkeys into a vector, filter it where asked,
 * and hand it to an enumerator that no longer depends on the registry. Helpers pass raw registry
 * codes among themselves, and these become HRESULTs on the way out to the caller. Work that
 * allocates runs inside Guarded, so running out of memory becomes a result rather than an
 * exception crossing the interface.
 */
#include "ole/categories.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "ole/platform_object.h"
#include "ole/registry_key.h"
#include "ole/task_memory.h"

namespace {

// As a count, this drops a condition. It has to be tested before the matching array is used, since
// that array may then be null.
constexpr ULONG kAnyCategories = ULONG(-1);
constexpr char16_t kCategoriesKey[] = u"Component Categories";
constexpr char16_t kImplemented[] = u"Implemented Categories";
constexpr char16_t kRequired[] = u"Required Categories";
// One less than the size of CATEGORYINFO::szDescription, which leaves room for the closing NUL.
constexpr size_t kDescriptionUnits = 127;

// For codes of failed or finished registry calls. A missing key is often no failure here, so
// callers sort out ERROR_FILE_NOT_FOUND before they come to this.
HRESULT FromRegistry(LONG rc) { return rc == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(rc); }

// Runs `body`, answering E_OUTOFMEMORY when it runs out of memory.
template <class Body>
HRESULT Guarded(Body body) {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

std::u16string CategoryPath(REFCATID catid) { return std::u16string(kCategoriesKey) + u"\\" + ole::GuidToText(catid); }

std::u16string ClassListPath(REFCLSID clsid, const char16_t* list) {
  return u"CLSID\\" + ole::GuidToText(clsid) + u"\\" + list;
}

// Value names of descriptions: the locale in lower-case hex, "409" for 0x409.
std::u16string LocaleName(LCID lcid) {
  std::u16string name;
  // The lowest digit comes first and later ones go in front of it: 0x409 gives "9", "09", "409".
  // Testing after the insertion makes locale 0 come out as "0" rather than as an empty name.
  do name.insert(name.begin(), u"0123456789abcdef"[lcid & 0xF]);
  while (lcid >>= 4);
  return name;
}

bool ParseLocaleName(const std::u16string& name, LCID& lcid) {
  // Eight hex digits fill the 32 bits of an LCID, so the sum below cannot overflow. An empty name
  // is the key's default value and names no locale.
  if (name.empty() || name.size() > 8) return false;
  LCID value = 0;
  for (char16_t c : name) {
    int digit = c >= u'0' && c <= u'9'   ? c - u'0'
                : c >= u'a' && c <= u'f' ? c - u'a' + 10
                : c >= u'A' && c <= u'F' ? c - u'A' + 10
                                         : -1;
    if (digit < 0) return false;
    value = value * 16 + LCID(digit);
  }
  // Written only once the whole name has parsed, so a rejected name leaves the caller's locale
  // alone.
  lcid = value;
  return true;
}

// The description of an open category key in `lcid`, else in its first locale.
// ERROR_FILE_NOT_FOUND when it has none.
LONG DescriptionOf(const ole::RegistryKey& category, LCID lcid, std::u16string& text, LCID& found) {
  LONG rc = category.ReadText(LocaleName(lcid).c_str(), text);
  if (rc == ERROR_SUCCESS) found = lcid;
  // Success leaves here too. Only the two codes taken to mean that this locale has no text go on
  // to the search through the other values.
  if (rc != ERROR_FILE_NOT_FOUND && rc != ERROR_BADKEY) return rc;
  std::u16string name;
  // Reads by the name as stored, not one rebuilt from the locale: "0409" parses to 0x409, but
  // LocaleName would ask for "409". Values that are no locale or cannot be read as text are passed
  // over.
  for (DWORD i = 0; (rc = category.ValueName(i, name)) == ERROR_SUCCESS; ++i)
    if (ParseLocaleName(name, found) && category.ReadText(name.c_str(), text) == ERROR_SUCCESS) return ERROR_SUCCESS;
  return rc == ERROR_NO_MORE_ITEMS ? ERROR_FILE_NOT_FOUND : rc;
}

// The GUID-named subkeys of `path` (names that are not GUIDs are passed over); none when the key is
// missing.
LONG SubkeyGuids(const std::u16string& path, std::vector<GUID>& out) {
  out.clear();
  ole::RegistryKey key;
  LONG rc = key.Open(HKEY_CLASSES_ROOT, path.c_str());
  // A missing key means an empty list, so a class that was never given categories is not an error.
  if (rc == ERROR_FILE_NOT_FOUND) return ERROR_SUCCESS;
  std::u16string name;
  // The test of rc before the first read keeps a failed Open from being followed by reads on a key
  // that is not open; its code then reaches the return below.
  for (DWORD i = 0; rc == ERROR_SUCCESS && (rc = key.SubkeyName(i, name)) == ERROR_SUCCESS; ++i) {
    GUID id;
    if (ole::GuidFromText(name, id)) out.push_back(id);
  }
  return rc == ERROR_NO_MORE_ITEMS ? ERROR_SUCCESS : rc;
}

HRESULT AddSubkeys(const std::u16string& path, ULONG count, const GUID* ids) {
  // A null array is accepted with a count of 0, and the call then does nothing.
  if (count && !ids) return E_INVALIDARG;
  for (ULONG i = 0; i < count; ++i) {
    ole::RegistryKey key;
    LONG rc = key.Create(HKEY_CLASSES_ROOT, (path + u"\\" + ole::GuidToText(ids[i])).c_str());
    if (rc != ERROR_SUCCESS) return FromRegistry(rc);
  }
  return S_OK;
}

// Deletes the listed subkeys of `path` (with their values), then `path` itself when that left it
// empty.
HRESULT RemoveSubkeys(const std::u16string& path, ULONG count, const GUID* ids) {
  if (count && !ids) return E_INVALIDARG;
  ole::RegistryKey key;
  LONG rc = key.Open(HKEY_CLASSES_ROOT, path.c_str());
  if (rc == ERROR_FILE_NOT_FOUND) return S_OK;
  if (rc != ERROR_SUCCESS) return FromRegistry(rc);
  for (ULONG i = 0; i < count; ++i) {
    rc = RegDeleteKeyW(key.get(), ole::GuidToText(ids[i]).c_str());
    // An entry that is already gone counts as removed, so a repeated removal succeeds.
    if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND) return FromRegistry(rc);
  }
  // With a count of 0 nothing was taken out, so even an empty list key stays.
  if (!count || !key.IsEmpty()) return S_OK;
  // Closes this handle first, so that the key is not held open here while it is being deleted.
  key.Close();
  rc = RegDeleteKeyW(HKEY_CLASSES_ROOT, path.c_str());
  return rc == ERROR_FILE_NOT_FOUND ? S_OK : FromRegistry(rc);
}

// A count of 0 gives an empty range, even with a null list, and so finds nothing.
bool Listed(REFGUID id, ULONG count, const CATID* list) { return std::find(list, list + count, id) != list + count; }

// Checks the lists given to EnumClassesOfCategories and IsClassOfCategories.
bool ValidLists(ULONG implementedCount, const CATID* implemented, ULONG requiredCount, const CATID* required) {
  // The "any" count is tested first because it is nonzero and would otherwise demand an array.
  return (implementedCount == kAnyCategories || !implementedCount || implemented) &&
         (requiredCount == kAnyCategories || !requiredCount || required);
}

// Whether `clsid` implements one of `implemented` and requires nothing outside `required`.
LONG ClassQualifies(REFCLSID clsid, ULONG implementedCount, const CATID* implemented, ULONG requiredCount,
                    const CATID* required, bool& qualifies) {
  // The return value is the registry's code and the verdict goes into `qualifies`. For a class
  // that implements A and B and requires C, asking for implemented {B} and required {C, D} passes,
  // while required {D} alone fails because C is not listed.
  std::vector<GUID> ids;
  qualifies = false;
  if (implementedCount != kAnyCategories) {
    if (LONG rc = SubkeyGuids(ClassListPath(clsid, kImplemented), ids); rc != ERROR_SUCCESS) return rc;
    // True as well for a class with no implemented categories, which therefore fails this
    // condition. A count of 0 fails every class.
    if (std::none_of(ids.begin(), ids.end(), [&](REFGUID id) { return Listed(id, implementedCount, implemented); }))
      return ERROR_SUCCESS;
  }
  if (requiredCount != kAnyCategories) {
    if (LONG rc = SubkeyGuids(ClassListPath(clsid, kRequired), ids); rc != ERROR_SUCCESS) return rc;
    // Holds for an empty list, so a class that requires nothing passes whatever was offered. With
    // a count of 0 only such classes pass.
    if (!std::all_of(ids.begin(), ids.end(), [&](REFGUID id) { return Listed(id, requiredCount, required); }))
      return ERROR_SUCCESS;
  }
  qualifies = true;
  return ERROR_SUCCESS;
}

// An enumerator over a snapshot shared with its clones.
template <class Interface, class Item>
class SnapshotEnumerator : public PlatformObject<SnapshotEnumerator<Interface, Item>, Interface> {
 public:
  using Items = std::shared_ptr<const std::vector<Item>>;
  SnapshotEnumerator(Items items, size_t position) : items_(std::move(items)), position_(position) {}

  // A new enumerator at the start of `items`, as `out`. S_OK or E_OUTOFMEMORY.
  static HRESULT Make(std::vector<Item> items, Interface** out) {
    *out = SnapshotEnumerator::Create(std::make_shared<const std::vector<Item>>(std::move(items)), 0);
    return *out ? S_OK : E_OUTOFMEMORY;
  }

  HRESULT Next(ULONG count, Item* out, ULONG* fetched) override {
    if (fetched) *fetched = 0;
    if (!out) return E_POINTER;
    // Without `fetched` a caller could not tell how many items a short answer holds; for one item
    // the result alone says it.
    if (count != 1 && !fetched) return E_INVALIDARG;
    // position_ never exceeds the size, so the subtraction cannot wrap. With 5 items at position
    // 3, a request for 4 copies 2, moves to 5 and answers S_FALSE.
    ULONG n = ULONG(std::min<size_t>(count, items_->size() - position_));
    std::copy_n(items_->begin() + std::ptrdiff_t(position_), n, out);
    position_ += n;
    if (fetched) *fetched = n;
    return n == count ? S_OK : S_FALSE;
  }
  HRESULT Skip(ULONG count) override {
    size_t n = std::min<size_t>(count, items_->size() - position_);
    position_ += n;
    return n == count ? S_OK : S_FALSE;
  }
  HRESULT Reset() override {
    position_ = 0;
    return S_OK;
  }
  HRESULT Clone(Interface** out) override {
    if (!out) return E_POINTER;
    *out = SnapshotEnumerator::Create(items_, position_);
    return *out ? S_OK : E_OUTOFMEMORY;
  }

 private:
  // Shared by an enumerator and its clones and never changed, so Clone copies no items, and each
  // keeps only its own position.
  Items items_;
  size_t position_;
};

using GuidEnumerator = SnapshotEnumerator<IEnumGUID, GUID>;
using CategoryEnumerator = SnapshotEnumerator<IEnumCATEGORYINFO, CATEGORYINFO>;

HRESULT EnumClassList(REFCLSID clsid, const char16_t* list, IEnumGUID** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // The path is built inside the guard because making its text allocates as well.
  return Guarded([&] {
    std::vector<GUID> ids;
    LONG rc = SubkeyGuids(ClassListPath(clsid, list), ids);
    return rc == ERROR_SUCCESS ? GuidEnumerator::Make(std::move(ids), out) : FromRegistry(rc);
  });
}

// Both interfaces sit on one object, so a client can query from the writing side to the reading
// side.
class CategoryManager : public PlatformObject<CategoryManager, ICatRegister, ICatInformation> {
 public:
  HRESULT RegisterCategories(ULONG count, const CATEGORYINFO* infos) override {
    if (count && !infos) return E_INVALIDARG;
    return Guarded([&] {
      for (ULONG i = 0; i < count; ++i) {
        const CATEGORYINFO& info = infos[i];
        ole::RegistryKey key;
        LONG rc = key.Create(HKEY_CLASSES_ROOT, CategoryPath(info.catid).c_str());
        if (rc == ERROR_SUCCESS) {
          const OLECHAR* text = info.szDescription;
          // Looks at no more than 127 units, so an array without a NUL in them is cut there and
          // not read past its end.
          size_t units = std::find(text, text + kDescriptionUnits, u'\0') - text;
          rc = key.WriteText(LocaleName(info.lcid).c_str(), std::u16string_view(text, units));
        }
        if (rc != ERROR_SUCCESS) return FromRegistry(rc);
      }
      return S_OK;
    });
  }

  HRESULT UnRegisterCategories(ULONG count, const CATID* catids) override {
    return Guarded([&] { return RemoveSubkeys(kCategoriesKey, count, catids); });
  }

  HRESULT RegisterClassImplCategories(REFCLSID clsid, ULONG count, const CATID* catids) override {
    return Guarded([&] { return AddSubkeys(ClassListPath(clsid, kImplemented), count, catids); });
  }
  HRESULT UnRegisterClassImplCategories(REFCLSID clsid, ULONG count, const CATID* catids) override {
    return Guarded([&] { return RemoveSubkeys(ClassListPath(clsid, kImplemented), count, catids); });
  }
  HRESULT RegisterClassReqCategories(REFCLSID clsid, ULONG count, const CATID* catids) override {
    return Guarded([&] { return AddSubkeys(ClassListPath(clsid, kRequired), count, catids); });
  }
  HRESULT UnRegisterClassReqCategories(REFCLSID clsid, ULONG count, const CATID* catids) override {
    return Guarded([&] { return RemoveSubkeys(ClassListPath(clsid, kRequired), count, catids); });
  }

  HRESULT EnumCategories(LCID lcid, IEnumCATEGORYINFO** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    return Guarded([&] {
      std::vector<GUID> ids;
      LONG rc = SubkeyGuids(kCategoriesKey, ids);
      std::vector<CATEGORYINFO> infos;
      for (size_t i = 0; rc == ERROR_SUCCESS && i < ids.size(); ++i) {
        // The empty braces zero the whole description array, so the copy below, at most 127 units,
        // always ends in a NUL.
        CATEGORYINFO info{ids[i], lcid, {}};
        std::u16string text;
        ole::RegistryKey key;
        rc = key.Open(HKEY_CLASSES_ROOT, CategoryPath(ids[i]).c_str());
        if (rc == ERROR_SUCCESS) rc = DescriptionOf(key, lcid, text, info.lcid);
        // Also covers a category deleted since its key was listed: it still appears, with an empty
        // description.
        if (rc == ERROR_FILE_NOT_FOUND) rc = ERROR_SUCCESS;  // no description: an empty one
        text.resize(std::min(text.size(), kDescriptionUnits));
        std::copy(text.begin(), text.end(), info.szDescription);
        infos.push_back(info);
      }
      // Any other failure drops the entries collected so far, so the caller gets a full list or
      // none.
      return rc == ERROR_SUCCESS ? CategoryEnumerator::Make(std::move(infos), out) : FromRegistry(rc);
    });
  }

  HRESULT GetCategoryDesc(REFCATID catid, LCID lcid, LPWSTR* description) override {
    if (!description) return E_POINTER;
    *description = nullptr;
    return Guarded([&] {
      ole::RegistryKey key;
      LONG rc = key.Open(HKEY_CLASSES_ROOT, CategoryPath(catid).c_str());
      // Has to come before DescriptionOf, which answers the same code for a category that exists
      // but has no description.
      if (rc == ERROR_FILE_NOT_FOUND) return CAT_E_CATIDNOEXIST;
      std::u16string text;
      LCID found = 0;
      if (rc == ERROR_SUCCESS) rc = DescriptionOf(key, lcid, text, found);
      if (rc == ERROR_FILE_NOT_FOUND) return CAT_E_NODESCRIPTION;
      if (rc != ERROR_SUCCESS) return FromRegistry(rc);
      // One unit more for the NUL: a text of 5 units takes 12 bytes. Unlike EnumCategories, this
      // does not cut the text to 127 units.
      auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(WCHAR)));
      if (!copy) return E_OUTOFMEMORY;
      std::memcpy(copy, text.c_str(), (text.size() + 1) * sizeof(WCHAR));
      *description = copy;
      return S_OK;
    });
  }

  HRESULT EnumClassesOfCategories(ULONG implementedCount, const CATID* implemented, ULONG requiredCount,
                                  const CATID* required, IEnumGUID** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!ValidLists(implementedCount, implemented, requiredCount, required)) return E_INVALIDARG;
    return Guarded([&] {
      std::vector<GUID> classes, matching;
      LONG rc = SubkeyGuids(u"CLSID", classes);
      // Reads up to two list keys per registered class, so the cost grows with the number of
      // classes under CLSID. The first registry failure ends the walk.
      for (size_t i = 0; rc == ERROR_SUCCESS && i < classes.size(); ++i) {
        bool qualifies = false;
        rc = ClassQualifies(classes[i], implementedCount, implemented, requiredCount, required, qualifies);
        if (qualifies) matching.push_back(classes[i]);
      }
      return rc == ERROR_SUCCESS ? GuidEnumerator::Make(std::move(matching), out) : FromRegistry(rc);
    });
  }

  HRESULT IsClassOfCategories(REFCLSID clsid, ULONG implementedCount, const CATID* implemented, ULONG requiredCount,
                              const CATID* required) override {
    if (!ValidLists(implementedCount, implemented, requiredCount, required)) return E_INVALIDARG;
    return Guarded([&] {
      bool qualifies = false;
      LONG rc = ClassQualifies(clsid, implementedCount, implemented, requiredCount, required, qualifies);
      // A class without list keys is judged as one with empty lists. With both conditions dropped,
      // even a class that is not registered answers S_OK.
      return rc != ERROR_SUCCESS ? FromRegistry(rc) : qualifies ? S_OK : S_FALSE;
    });
  }

  HRESULT EnumImplCategoriesOfClass(REFCLSID clsid, IEnumGUID** out) override {
    return EnumClassList(clsid, kImplemented, out);
  }
  HRESULT EnumReqCategoriesOfClass(REFCLSID clsid, IEnumGUID** out) override {
    return EnumClassList(clsid, kRequired, out);
  }
};

}  // namespace

// The creation function that ole_classes.cpp enters in the class table.
IUnknown* MakeStdComponentCategoriesMgr() { return static_cast<ICatRegister*>(CategoryManager::Create()); }
