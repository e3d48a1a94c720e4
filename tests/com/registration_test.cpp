/*
 * Checks what registering and unregistering the classes of a map writes to and removes from the
 * registry. Each RegistrationTest runs on its own registry file in a temporary folder, with a map
 * built from RegisteredRows, so expected keys and counts follow from those rows. Results are read
 * back through ReadText for single values, through Walk and TakeSnapshot for whole-registry
 * comparisons, and through the component categories manager for categories. Key handles must be
 * closed on every path, since TearDown counts the open ones. The module path test runs in child
 * processes instead, because the path depends on where the library was loaded from.
 */
#include "com/registration.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <vector>

#include "com/class_ids.h"
#include "com/module.h"
#include "com_test_objects.h"
#include "fresh_process.h"
#include "module/module_entry.h"
#include "ole/error_records.h"
#include "ole/task_memory.h"
#include "registry/registry_testing.h"
#include "system/module.h"
#include "system/text.h"
#include "test_support/scoped_env.h"

namespace {

// Every key below HKEY_CLASSES_ROOT with its values (type and bytes), by path.
using Snapshot = std::map<std::u16string, std::map<std::u16string, std::pair<DWORD, std::vector<BYTE>>>>;

void Walk(HKEY key, const std::u16string& path, Snapshot& snapshot) {
  // Indexing creates the map entry even for a key without values, so that the bare presence of a
  // key counts when snapshots are compared.
  auto& values = snapshot[path];
  for (DWORD i = 0;; ++i) {
    char16_t name[512];
    BYTE data[2048];
    // Both sizes are set afresh on each pass because RegEnumValueW overwrites them with the
    // lengths it stored.
    DWORD units = 512, bytes = sizeof data, type = 0;
    if (RegEnumValueW(key, i, name, &units, nullptr, &type, data, &bytes) != ERROR_SUCCESS) break;
    values[name] = {type, std::vector<BYTE>(data, data + bytes)};
  }
  for (DWORD i = 0;; ++i) {
    char16_t name[512];
    DWORD units = 512;
    if (RegEnumKeyExW(key, i, name, &units, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    HKEY child = nullptr;
    ASSERT_EQ(RegOpenKeyExW(key, name, 0, KEY_READ, &child), ERROR_SUCCESS);
    // The root has an empty path, so its children get no leading backslash: "CLSID" first, then
    // "CLSID\{...}" below it.
    Walk(child, path.empty() ? std::u16string(name) : path + u"\\" + name, snapshot);
    RegCloseKey(child);
  }
}

Snapshot TakeSnapshot() {
  Snapshot snapshot;
  Walk(HKEY_CLASSES_ROOT, u"", snapshot);
  return snapshot;
}

std::u16string Text(REFGUID guid) { return ole::GuidToText(guid); }

// The text of a REG_SZ value, its byte count in `bytes`; nullopt when the key or value is missing.
std::optional<std::u16string> ReadText(const std::u16string& path, const char16_t* name, DWORD* bytes = nullptr) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return std::nullopt;
  char16_t value[1024] = {};
  DWORD size = sizeof value, type = 0;
  // A null `name` reads the key's default value. `size` goes in as the buffer's bytes and comes
  // back as the bytes stored, including the terminator.
  const LONG status = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
  // Closed before the status is looked at, so a missing value leaves no handle open either.
  RegCloseKey(key);
  if (status != ERROR_SUCCESS || type != REG_SZ) return std::nullopt;
  if (bytes) *bytes = size;
  return std::u16string(value);
}

std::u16string ModulePath() {
  char16_t path[4096];
  const DWORD length = GetModuleFileNameW(ModuleInstance(), path, 4096);
  // The length does not count the terminator, so the string ends exactly at the path's last
  // character.
  return std::u16string(path, length);
}

// The classes the registration tests register: one of each kind of row that registration treats apart.
std::span<const ObjectMapRow> RegisteredRows() {
  // Static storage is needed because the returned span only points at the array. The rows cover
  // row objects and plain classes, each with and without a category of its own.
  static constexpr ObjectMapRow rows[] = {
      RowObjectRow(CLSID_Feature, u"Feature", &TestObject::CreateKind, 2, &CATID_GeoObjects),
      RowObjectRow(CLSID_Row, u"Row", &TestObject::CreateKind, 0),
      PlainRow(CLSID_ObjectClassDescription, u"ObjectClassDescription", &CreateComObject<TestObject>,
               &CATID_GeoObjectClassDescriptions),
      PlainRow(CLSID_Field, u"Field", &CreateComObject<TestObject>),
      PlainRow(CLSID_FGDCSynchronizer, u"FGDCSynchronizer", &CreateComObject<TestObject>, &CATID_MetadataSynchronizers),
  };
  return rows;
}

class RegistrationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    registry_.emplace();
    registry_->Set("KESTRUM_REGISTRY", folder_.path() + "/registry.db");
    // The order matters: the variable names the new file before the reset, and TearDown likewise
    // puts the old value back before its own reset.
    RegistryResetForTesting();
    ASSERT_EQ(map_.Build(RegisteredRows(), false), S_OK);
  }
  void TearDown() override {
    // Checked first, while the registry still is the one the test worked on.
    EXPECT_EQ(RegistryOpenHandleCountForTesting(), 0u) << "registration left a key open";
    map_.Clear();
    registry_.reset();  // the earlier registry file, before the registry is reset
    RegistryResetForTesting();
  }

  InterfacePtr<ICatInformation> Categories() {
    InterfacePtr<ICatInformation> information;
    // An EXPECT, because a fatal assertion cannot be used in a function that returns a value.
    EXPECT_EQ(information.CreateInstance(CLSID_StdComponentCategoriesMgr, nullptr, CLSCTX_INPROC_SERVER), S_OK);
    return information;
  }

  // Declared first and therefore destroyed last, so the folder outlives the members that depend on
  // the file in it.
  TempFolder folder_;
  std::optional<ScopedEnv> registry_;  // KESTRUM_REGISTRY naming the test's file
  ObjectMap map_;
};

TEST_F(RegistrationTest, WritesTheClassAndProgIdKeysOfEveryClass) {
  ASSERT_EQ(RegisterServerClasses(map_), S_OK);
  const std::u16string field = Text(CLSID_Field), classKey = u"CLSID\\" + field;
  // A null `value` means the key's default value. Both the class key and the two ProgID keys are
  // checked, as they refer to each other. The error lookup entry at the end belongs to no class of
  // the map, so registration must write it on its own account.
  const struct {
    std::u16string key;
    const char16_t* value;
    std::u16string expected;
  } entries[] = {
      {classKey, nullptr, u"vornCore.Field"},
      {classKey + u"\\InprocServer32", nullptr, ModulePath()},
      {classKey + u"\\InprocServer32", u"ThreadingModel", u"Apartment"},
      {classKey + u"\\VersionIndependentProgID", nullptr, u"vornCore.Field"},
      {classKey + u"\\ProgID", nullptr, u"vornCore.Field.1"},
      {classKey + u"\\TypeLib", nullptr, Text(LIBID_ObjectLibrary)},
      {u"vornCore.Field", nullptr, u"vornCore.Field"},
      {u"vornCore.Field\\CLSID", nullptr, field},
      {u"vornCore.Field\\CurVer", nullptr, u"vornCore.Field.1"},
      {u"vornCore.Field.1", nullptr, u"vornCore.Field"},
      {u"vornCore.Field.1\\CLSID", nullptr, field},
      {u"CLSID\\" + Text(CLSID_GeoDatabaseErrorSource) + u"\\ExtendedErrors\\" + Text(CLSID_GeoDatabaseErrorLookup),
       nullptr, u"GeoDatabase Error Lookup Service"},
  };
  for (const auto& entry : entries) {
    // A missing key or value shows up as "(missing)", which equals none of the expected texts.
    EXPECT_EQ(ReadText(entry.key, entry.value).value_or(u"(missing)"), entry.expected) << Utf16ToUtf8(entry.key);
  }
  DWORD bytes = 0;
  ReadText(classKey + u"\\InprocServer32", u"ThreadingModel", &bytes);
  // "Apartment" has 9 characters; with the terminator that is 10 units of 2 bytes, so 20.
  EXPECT_EQ(bytes, 20u) << "text length with its terminator, in bytes";
  EXPECT_TRUE(ReadText(u"CLSID\\" + Text(CLSID_Row), nullptr)) << "every class of the map";
}

TEST_F(RegistrationTest, EntersEveryClassInItsCategoriesAndDefinesThem) {
  ASSERT_EQ(RegisterServerClasses(map_), S_OK);
  auto information = Categories();
  // Every registered class is entered in these two, whatever its row says; the row's own category
  // comes on top.
  const CATID common[] = {CATID_DunmarchObjects, CATID_Programmable};
  for (const ObjectMapRow& row : RegisteredRows()) {
    for (const CATID& category : common) {
      // ULONG(-1) with a null list tells the manager to disregard required categories, so the
      // answer depends on the implemented one alone.
      EXPECT_EQ(information->IsClassOfCategories(*row.classId, 1, &category, ULONG(-1), nullptr), S_OK);
    }
    InterfacePtr<IEnumGUID> implemented;
    ASSERT_EQ(information->EnumImplCategoriesOfClass(*row.classId, implemented.Reset()), S_OK);
    // Room for 8 where at most 3 are expected, so a surplus category would show in `count`.
    GUID ids[8];
    ULONG count = 0;
    implemented->Next(8, ids, &count);
    // Feature gives 3, the two common categories and its own; Field gives 2.
    EXPECT_EQ(count, row.category ? 3u : 2u) << Utf16ToUtf8(row.className);
    if (row.category) {
      EXPECT_EQ(information->IsClassOfCategories(*row.classId, 1, row.category, ULONG(-1), nullptr), S_OK);
    }
  }
  // Some of these categories have no class among the rows, CATID_NativeTypes for one, so the
  // definitions must be written independently of the map's content.
  const std::pair<CATID, std::u16string> definitions[] = {
      {CATID_DunmarchObjects, u"Dunmarch Objects"},
      {CATID_GeoObjects, u"VORN GeoObjects"},
      {CATID_GeoObjectClassExtensions, u"VORN GeoObject Class Extensions"},
      {CATID_GeoObjectClassDescriptions, u"VORN GeoObject Class Descriptions"},
      {CATID_GeodatabaseWorkspaceExtensions, u"VORN Geodatabase Workspace Extensions"},
      {CATID_NativeTypes, u"VORN Native Types"},
      {CATID_MetadataSynchronizers, u"VORN Metadata Synchronizers"},
  };
  for (const auto& [category, description] : definitions) {
    // The manager allocates the text and the caller frees it.
    LPWSTR text = nullptr;
    ASSERT_EQ(information->GetCategoryDesc(category, 0x409, &text), S_OK);
    EXPECT_EQ(std::u16string(text), description);
    CoTaskMemFree(text);
  }
}

TEST_F(RegistrationTest, RegisteringTwiceWritesWhatRegisteringOnceWrites) {
  ASSERT_EQ(RegisterServerClasses(map_), S_OK);
  const Snapshot once = TakeSnapshot();
  ASSERT_EQ(RegisterServerClasses(map_), S_OK);
  // Snapshots compare key paths, value names, types and bytes, so a duplicate or changed entry
  // from the second run would be noticed.
  EXPECT_EQ(TakeSnapshot(), once);
}

TEST_F(RegistrationTest, UnregisteringLeavesOnlyTheCategoryDefinitionsAndTheLookupEntry) {
  const Snapshot before = TakeSnapshot();
  ASSERT_EQ(RegisterServerClasses(map_), S_OK);
  ASSERT_EQ(UnregisterServerClasses(map_), S_OK);
  const Snapshot after = TakeSnapshot();
  // The prefixes of what may outlive unregistering: the category definitions and the error
  // source's key with its lookup entry.
  const std::u16string lasting[] = {u"Component Categories", u"CLSID\\" + Text(CLSID_GeoDatabaseErrorSource)};
  for (const auto& [path, values] : after) {
    // Keys that were there beforehand are no leftovers, and neither is the bare CLSID parent,
    // which stays when the class keys below it go.
    if (before.count(path) || path == u"CLSID") continue;
    EXPECT_TRUE(path.starts_with(lasting[0]) || path.starts_with(lasting[1])) << "left behind: " << Utf16ToUtf8(path);
  }
  ASSERT_EQ(RegisterServerClasses(map_), S_OK);
  ASSERT_EQ(UnregisterServerClasses(map_), S_OK);
  EXPECT_EQ(TakeSnapshot(), after) << "a second cycle leaves the registry as the first left it";
  // Unregistering is not repeatable: with the class keys already gone, it reports an error instead
  // of quietly succeeding.
  EXPECT_EQ(UnregisterServerClasses(map_), SELFREG_E_CLASS) << "the first class is no longer registered";
}

TEST_F(RegistrationTest, CategoryDescriptionIsCutTo127Characters) {
  // A class ID serves as the category here because both are plain GUIDs, and registration does not
  // define this one.
  const CATID category = CLSID_TestPlain;
  ASSERT_EQ(CreateComponentCategory(category, std::u16string(200, u'd').c_str()), S_OK);
  LPWSTR text = nullptr;
  ASSERT_EQ(Categories()->GetCategoryDesc(category, 0x409, &text), S_OK);
  // The category information structure holds 128 units, which leaves 127 for text beside the
  // terminator; the other 73 of the 200 are dropped.
  EXPECT_EQ(std::u16string(text), std::u16string(127, u'd'));
  CoTaskMemFree(text);
}

TEST_F(RegistrationTest, DeleteKeyTreeGoesDepthFirstAndStopsAtAnOverlongName) {
  HKEY key = nullptr;
  // Creating a path also creates its missing parents, so three calls make six keys, with branches
  // of different depth under Tree. A key with subkeys cannot be deleted by RegDeleteKey, hence the
  // need to go depth first.
  for (const char16_t* path : {u"Tree\\A\\B\\C", u"Tree\\A\\D", u"Tree\\E"}) {
    ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr), ERROR_SUCCESS);
    RegCloseKey(key);
  }
  EXPECT_TRUE(DeleteKeyTree(HKEY_CLASSES_ROOT, u"Tree"));
  EXPECT_FALSE(ReadText(u"Tree", nullptr));
  EXPECT_EQ(TakeSnapshot().count(u"Tree"), 0u);

  // The child's name alone takes kRegistryTextUnits units, before its terminator. The deletion
  // must then report false and leave the parent in place.
  const std::u16string overlong = u"Stays\\" + std::u16string(kRegistryTextUnits, u'n');
  ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, overlong.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_FALSE(DeleteKeyTree(HKEY_CLASSES_ROOT, u"Stays"));
  EXPECT_EQ(TakeSnapshot().count(u"Stays"), 1u);
  // A key that does not exist counts as a failure too, not as already deleted.
  EXPECT_FALSE(DeleteKeyTree(HKEY_CLASSES_ROOT, u"Missing"));
}

TEST_F(RegistrationTest, ExtendedErrorsNameFallsBackToTheProgIdThenAFixedText) {
  TestMap classTable;  // gives CLSID_TestPlain a ProgID in the class table
  const std::u16string key = u"CLSID\\" + Text(CLSID_Field) + u"\\ExtendedErrors\\";
  // Nothing has registered CLSID_Field in this test, so the call has to create the whole key path
  // itself. The three cases go down the order of choice: a given name wins, then the versioned
  // ProgID, then the fixed text.
  ASSERT_TRUE(RegisterExtendedErrors(CLSID_Field, CLSID_TestPlain, nullptr));
  EXPECT_EQ(ReadText(key + Text(CLSID_TestPlain), nullptr), u"vornCore.TestPlain.1");
  ASSERT_TRUE(RegisterExtendedErrors(CLSID_Field, CLSID_TestShared, u"Named"));
  EXPECT_EQ(ReadText(key + Text(CLSID_TestShared), nullptr), u"Named");
  // A class ID without a ProgID in the class table.
  constexpr CLSID unregistered = MakeGuid("5d0e8f6a-41c7-4b0e-9a55-3f1f3e0c9b21");
  ASSERT_TRUE(RegisterExtendedErrors(CLSID_Field, unregistered, nullptr));
  EXPECT_EQ(ReadText(key + Text(unregistered), nullptr), u"Error Lookup Service");
}

TEST_F(RegistrationTest, ModuleEntryPointsRegisterAndUnregisterTheModulesMap) {
  ASSERT_EQ(DllRegisterServer(), S_OK);
  for (const ObjectMapEntry& entry : ModuleObjectMap().Entries()) {
    // A missing key gives an empty optional, which is unequal to any text and so fails the
    // comparison.
    EXPECT_EQ(ReadText(u"CLSID\\" + Text(*entry.ClassId), nullptr), VersionIndependentProgId(entry.ClassName));
  }
  LPWSTR text = nullptr;
  // Only the presence of the definition matters here; its wording is checked with the other
  // categories.
  ASSERT_EQ(Categories()->GetCategoryDesc(CATID_NativeTypes, 0x409, &text), S_OK);
  CoTaskMemFree(text);
  EXPECT_EQ(DllUnregisterServer(), S_OK);
}

TEST(RegistrationPathTest, ModulePathThatDoesNotFitFailsTheClassInsteadOfCuttingIt) {
  TempFolder folder;
  const std::string registry = "KESTRUM_REGISTRY=" + folder.path() + "/registry.db";
  // 100 + 1 + 100 + 1 + 60 gives 262 characters, already beyond MAX_PATH (260) before the folder
  // and file name are added. The split keeps each directory name short enough for the file system.
  const std::string deep = std::string(100, 'a') + "/" + std::string(100, 'b') + "/" + std::string(60, 'c');
  for (const std::string& sub : {std::string("short"), deep}) {
    const std::string library = PrepareLibraryCopy(folder, sub, nullptr);
    const ChildResult child = RunFreshProcess("register", library, {registry});
    // The child exits with 0 in both cases and reports the registration result as a value, so a
    // nonzero status means that the child itself went wrong.
    ASSERT_EQ(child.exitStatus, 0) << child.output;
    if (sub == deep) {
      // The hexadecimal form of SELFREG_E_CLASS. The server path must then be absent altogether,
      // as a shortened one would name a different file.
      EXPECT_EQ(child.values.at("register"), "80040201") << child.output;
      EXPECT_EQ(child.values.at("inproc"), "absent") << child.output;
    } else {
      EXPECT_EQ(child.values.at("register"), "0") << child.output;
      EXPECT_EQ(child.values.at("inproc"), child.values.at("library")) << "the full path of the module";
    }
  }
}

}  // namespace
