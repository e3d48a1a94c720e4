/*
 * Runs the component categories manager against the registry, writing through ICatRegister and
 * reading back through ICatInformation. The fixture creates a class key with a fresh id before
 * each test, and the tests then register categories for that class, query or enumerate them, and
 * remove them again. Dump turns registry keys into lines of text, so that two snapshots can be
 * compared to show that removal restores the earlier state. Enumerators are drained and released
 * by All, and the teardown checks that no registry handle is left open.
 */
#include "ole/categories.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ole/object_creation.h"
#include "ole/registry_key.h"
#include "ole/task_memory.h"
#include "platform/ole/ole_fakes.h"
#include "registry/registry_testing.h"

namespace {

using ole_test::NewGuid;

// Every key and text value below HKEY_CLASSES_ROOT\<path>, one line each, in registry order.
void Dump(const std::u16string& path, std::vector<std::u16string>& lines) {
  // A key that cannot be opened adds no lines, so a missing key and a present one give different
  // dumps. The key stays open while its subkeys are walked, and closes when this call returns.
  ole::RegistryKey key;
  if (key.Open(HKEY_CLASSES_ROOT, path.c_str()) != ERROR_SUCCESS) return;
  lines.push_back(path);
  std::u16string name, text;
  for (DWORD i = 0; key.ValueName(i, name) == ERROR_SUCCESS; ++i) {
    // Without the clearing, a value that cannot be read as text could show the text of the value
    // before it.
    text.clear();
    key.ReadText(name.c_str(), text);
    lines.push_back(path + u" [" + name + u"] = " + text);
  }
  std::vector<std::u16string> subkeys;
  for (DWORD i = 0; key.SubkeyName(i, name) == ERROR_SUCCESS; ++i) subkeys.push_back(name);
  for (const auto& subkey : subkeys) Dump(path + u"\\" + subkey, lines);
}

std::vector<std::u16string> Dump(const std::vector<std::u16string>& paths) {
  std::vector<std::u16string> lines;
  for (const auto& path : paths) Dump(path, lines);
  return lines;
}

// The description is cut to 127 units, which leaves the last of the array's 128 at zero as the
// terminator. A text of 200 characters therefore ends up as 127.
CATEGORYINFO Info(REFCATID catid, LCID lcid, std::u16string description) {
  CATEGORYINFO info{catid, lcid, {}};
  description.resize(std::min<size_t>(description.size(), 127));
  std::copy(description.begin(), description.end(), info.szDescription);
  return info;
}

// Takes over the caller's reference and releases it, so the enumerator must not be used
// afterwards. Reading starts at its current position.
std::vector<GUID> All(IEnumGUID* e) {
  std::vector<GUID> ids;
  GUID id;
  while (e->Next(1, &id, nullptr) == S_OK) ids.push_back(id);
  e->Release();
  return ids;
}

bool Contains(const std::vector<GUID>& ids, REFGUID id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }

// A class key that exists before the test (as a registered class's does), and a manager.
class CategoriesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ole::RegistryKey key;
    ASSERT_EQ(key.Create(HKEY_CLASSES_ROOT, ClassPath(clsid).c_str()), ERROR_SUCCESS);
    // The default value gives the key content of its own, so a removal that took away more than
    // the category entries would show in the dumps.
    ASSERT_EQ(key.WriteText(nullptr, u"Kes.TestClass"), ERROR_SUCCESS);
    key.Close();
    ASSERT_EQ(
        CoCreateInstance(CLSID_StdComponentCategoriesMgr, nullptr, 7, IID_ICatRegister, reinterpret_cast<void**>(&reg)),
        S_OK);
    ASSERT_EQ(QueryInterfaceOf(reg, &info), S_OK);
  }
  // Both interfaces are released before the count is read. The locals of the test body are gone by
  // then, so a handle still open here has leaked.
  void TearDown() override {
    info->Release();
    reg->Release();
    EXPECT_EQ(RegistryOpenHandleCountForTesting(), 0u);
  }

  static std::u16string ClassPath(REFCLSID id) { return u"CLSID\\" + ole::GuidToText(id); }

  // The returned text is task memory that the caller frees. When a failure is expected the pointer
  // stays null, the result is empty, and CoTaskMemFree accepts the null.
  std::u16string Description(REFCATID catid, LCID lcid, HRESULT expected = S_OK) {
    LPWSTR text = nullptr;
    EXPECT_EQ(info->GetCategoryDesc(catid, lcid, &text), expected);
    std::u16string result = text ? text : u"";
    CoTaskMemFree(text);
    return result;
  }

  // googletest builds a new fixture for each test, so each one gets its own ids and entries left
  // by one test cannot match in another.
  const CLSID clsid = NewGuid();
  const CATID catA = NewGuid(), catB = NewGuid();
  ICatRegister* reg = nullptr;
  ICatInformation* info = nullptr;
};

TEST_F(CategoriesTest, DefinitionsAndClassEntriesRoundTripAndLeaveNoTrace) {
  const std::vector<std::u16string> watched = {u"Component Categories", ClassPath(clsid)};
  const auto before = Dump(watched);

  std::u16string longText(200, u'x');
  const CATEGORYINFO defs[] = {Info(catA, 0x409, u"Test Category A"), Info(catB, 0x409, longText)};
  ASSERT_EQ(reg->RegisterCategories(2, defs), S_OK);
  // The same category is registered again under a second locale, which adds a description beside
  // the English one and does not replace it.
  const CATEGORYINFO german = Info(catA, 0x407, u"Testkategorie A");
  ASSERT_EQ(reg->RegisterCategories(1, &german), S_OK);
  const CATID both[] = {catA, catB};
  ASSERT_EQ(reg->RegisterClassImplCategories(clsid, 2, both), S_OK);

  EXPECT_EQ(Description(catA, 0x409), u"Test Category A");
  EXPECT_EQ(Description(catA, 0x407), u"Testkategorie A");
  EXPECT_EQ(Description(catB, 0x409), std::u16string(127, u'x'));
  EXPECT_EQ(Description(catB, 0x40c), std::u16string(127, u'x'));  // another locale: the one it has
  EXPECT_EQ(Description(NewGuid(), 0x409, CAT_E_CATIDNOEXIST), u"");

  IEnumCATEGORYINFO* categories = nullptr;
  // Other categories may be registered too, so the loop looks only for catA and checks that it
  // comes with the German text asked for.
  ASSERT_EQ(info->EnumCategories(0x407, &categories), S_OK);
  CATEGORYINFO one{};
  bool sawA = false;
  while (categories->Next(1, &one, nullptr) == S_OK)
    if (one.catid == catA) {
      sawA = true;
      EXPECT_EQ(one.lcid, 0x407u);
      EXPECT_EQ(std::u16string(one.szDescription), u"Testkategorie A");
    }
  categories->Release();
  EXPECT_TRUE(sawA);

  IEnumGUID* classes = nullptr;
  // A count of ULONG(-1) for the required categories means that they are not used as a filter.
  ASSERT_EQ(info->EnumClassesOfCategories(1, &catB, ULONG(-1), nullptr, &classes), S_OK);
  EXPECT_TRUE(Contains(All(classes), clsid));
  IEnumGUID* implemented = nullptr;
  ASSERT_EQ(info->EnumImplCategoriesOfClass(clsid, &implemented), S_OK);
  auto ids = All(implemented);
  EXPECT_EQ(ids.size(), 2u);
  EXPECT_TRUE(Contains(ids, catA) && Contains(ids, catB));

  // Removing one category keeps the list; removing the last removes it.
  ASSERT_EQ(reg->UnRegisterClassImplCategories(clsid, 1, &catA), S_OK);
  ole::RegistryKey list;
  EXPECT_EQ(list.Open(HKEY_CLASSES_ROOT, (ClassPath(clsid) + u"\\Implemented Categories").c_str()), ERROR_SUCCESS);
  // The handle is closed before the next call removes this very key.
  list.Close();
  // catA was already removed above, so this list is only partly present. The call still succeeds
  // and takes out catB, the last entry.
  ASSERT_EQ(reg->UnRegisterClassImplCategories(clsid, 2, both), S_OK);
  ASSERT_EQ(reg->UnRegisterCategories(2, both), S_OK);
  EXPECT_EQ(Dump(watched), before);

  // Removing again finds nothing to remove, and is no failure.
  EXPECT_EQ(reg->UnRegisterClassImplCategories(clsid, 2, both), S_OK);
  EXPECT_EQ(reg->UnRegisterCategories(2, both), S_OK);
  // A class id that has no key at all is treated the same way, and the dump afterwards shows that
  // no key was created for it.
  EXPECT_EQ(reg->UnRegisterClassImplCategories(NewGuid(), 1, &catA), S_OK);
  EXPECT_EQ(Dump(watched), before);
}

TEST_F(CategoriesTest, ClassesQualifyByImplementedAndRequiredCategories) {
  const CATID catC = NewGuid();
  // Neither category is defined through RegisterCategories, so class entries work without a
  // definition.
  ASSERT_EQ(reg->RegisterClassImplCategories(clsid, 1, &catA), S_OK);
  ASSERT_EQ(reg->RegisterClassReqCategories(clsid, 1, &catB), S_OK);
  const CATID aAndC[] = {catC, catA}, bAndC[] = {catB, catC};
  // The class implements A and requires B. One implemented match is enough, so {C, A} qualifies,
  // while a count of 0 matches nothing. Required categories work the other way round: each one the
  // class requires must be in the caller's list, so {B, C} qualifies but {C} and an empty list do
  // not. A count of 1 with a null list is an invalid argument.
  const struct {
    ULONG implementedCount;
    const CATID* implemented;
    ULONG requiredCount;
    const CATID* required;
    HRESULT expected;
  } cases[] = {
      {1, &catA, ULONG(-1), nullptr, S_OK},
      {2, aAndC, ULONG(-1), nullptr, S_OK},  // one of them is enough
      {1, &catC, ULONG(-1), nullptr, S_FALSE},
      {0, nullptr, ULONG(-1), nullptr, S_FALSE},
      {ULONG(-1), nullptr, 2, bAndC, S_OK},
      {ULONG(-1), nullptr, 1, &catC, S_FALSE},  // requires B, not listed
      {1, &catA, 0, nullptr, S_FALSE},
      {ULONG(-1), nullptr, ULONG(-1), nullptr, S_OK},
      {1, nullptr, ULONG(-1), nullptr, E_INVALIDARG},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(info->IsClassOfCategories(clsid, c.implementedCount, c.implemented, c.requiredCount, c.required),
              c.expected);
    // The enumeration must agree with the single query. A class that does not qualify is simply
    // left out, so the call itself still returns S_OK where the query gave S_FALSE.
    IEnumGUID* classes = nullptr;
    HRESULT hr =
        info->EnumClassesOfCategories(c.implementedCount, c.implemented, c.requiredCount, c.required, &classes);
    if (c.expected == E_INVALIDARG) {
      EXPECT_EQ(hr, E_INVALIDARG);
      EXPECT_EQ(classes, nullptr);
    } else {
      ASSERT_EQ(hr, S_OK);
      EXPECT_EQ(Contains(All(classes), clsid), c.expected == S_OK);
    }
  }
  ASSERT_EQ(reg->UnRegisterClassReqCategories(clsid, 1, &catB), S_OK);
  ASSERT_EQ(reg->UnRegisterClassImplCategories(clsid, 1, &catA), S_OK);
}

TEST_F(CategoriesTest, GuidEnumeratorsStepSkipAndClone) {
  const CATID cats[] = {NewGuid(), NewGuid(), NewGuid()};
  ASSERT_EQ(reg->RegisterClassImplCategories(clsid, 3, cats), S_OK);
  IEnumGUID* e = nullptr;
  ASSERT_EQ(info->EnumImplCategoriesOfClass(clsid, &e), S_OK);
  ASSERT_EQ(reg->UnRegisterClassImplCategories(clsid, 3, cats), S_OK);  // the enumerator keeps its snapshot

  GUID ids[3];
  ULONG fetched = 9;
  // The count may be null only when a single item is asked for, and the refusal leaves the
  // position at the start.
  EXPECT_EQ(e->Next(2, ids, nullptr), E_INVALIDARG);
  EXPECT_EQ(e->Skip(1), S_OK);
  IEnumGUID* clone = nullptr;
  ASSERT_EQ(e->Clone(&clone), S_OK);
  // Of three ids one was skipped, so asking for three yields two and S_FALSE.
  EXPECT_EQ(e->Next(3, ids, &fetched), S_FALSE);
  EXPECT_EQ(fetched, 2u);
  EXPECT_EQ(clone->Next(3, ids, &fetched), S_FALSE);  // the clone started where e stood
  EXPECT_EQ(fetched, 2u);
  // At the end there is nothing left to skip, and Reset makes all three available again.
  EXPECT_EQ(e->Skip(1), S_FALSE);
  EXPECT_EQ(e->Reset(), S_OK);
  EXPECT_EQ(e->Next(3, ids, &fetched), S_OK);
  EXPECT_EQ(fetched, 3u);
  // The ids are looked up one by one because the order of enumeration is not part of what is
  // tested.
  for (const CATID& cat : cats) EXPECT_NE(std::find(ids, ids + 3, cat), ids + 3);
  clone->Release();
  e->Release();
}

}  // namespace
