#include "dictionary/geodatabase_settings.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "ole/bstr.h"
#include "platform/registry/registry_fixture.h"

namespace {

constexpr DWORD kDefaultEnumSystemTables = 0, kDefaultSelectionThreshold = 100, kDefaultUndoRedoSize = 30;

// Each test has a registry file of its own; the fixture checks that every key opened was closed.
class GeodatabaseSettingsTest : public RegistryTest {
 protected:
  void TearDown() override {
    FreeGeodatabaseSettings(settings_);
    RegistryTest::TearDown();
  }

  // The settings key, created when missing.
  void OpenSettings(KeyHandle& key) { Create(HKEY_CURRENT_USER, kGeodatabaseSettingsKey, key); }

  // Stores `data` as the REG_SZ value "UndoRedoSize" of the settings key straight into the registry
  // file, as another program may leave it: the bytes as they are, without a terminator added.
  void StoreRawUndoRedoSize(std::u16string_view data) {
    KeyHandle key;
    OpenSettings(key);
    ASSERT_EQ(SetText(key, u"UndoRedoSize", u""), ERROR_SUCCESS);
    key.Close();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file_.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* update = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "UPDATE reg_values SET data = ?1 WHERE name = 'UndoRedoSize'", -1, &update, nullptr),
              SQLITE_OK);
    sqlite3_bind_blob(update, 1, data.data(), int(data.size() * sizeof(char16_t)), SQLITE_TRANSIENT);
    EXPECT_EQ(sqlite3_step(update), SQLITE_DONE);
    EXPECT_EQ(sqlite3_changes(db), 1);
    sqlite3_finalize(update);
    sqlite3_close(db);
  }

  // The loaded value of `name`; null when the table has no entry.
  const VARIANT* Loaded(const char16_t* name) const {
    VARIANT* const* value = settings_.Find(name);
    return value ? *value : nullptr;
  }
  void ExpectLoadedNumber(const char16_t* name, LONG expected) const {
    const VARIANT* value = Loaded(name);
    ASSERT_NE(value, nullptr) << "no entry";
    EXPECT_EQ(value->vt, VT_I4);
    EXPECT_EQ(value->lVal, expected);
  }
  void ExpectLoadedText(const char16_t* name, std::u16string_view expected) const {
    const VARIANT* value = Loaded(name);
    ASSERT_NE(value, nullptr) << "no entry";
    ASSERT_EQ(value->vt, VT_BSTR);
    EXPECT_EQ(std::u16string_view(value->bstrVal, SysStringLen(value->bstrVal)), expected);
  }

  GeodatabaseSettings settings_{17};
};

TEST_F(GeodatabaseSettingsTest, LoadWithoutTheKeyGivesEveryDefault) {
  VARIANT value;
  value.vt = VT_I2;
  value.iVal = 9;
  EXPECT_EQ(ReadGeodatabaseSetting(u"UndoRedoSize", &value), E_FAIL);
  EXPECT_EQ(value.vt, VT_I2) << "a failed read leaves the value";
  EXPECT_EQ(value.iVal, 9);
  EXPECT_EQ(ReadGeodatabaseSetting(u"UndoRedoSize", nullptr), E_POINTER);

  ASSERT_EQ(LoadGeodatabaseSettings(settings_), S_OK);
  EXPECT_EQ(settings_.Count(), 3);
  ExpectLoadedNumber(u"EnumSystemTables", kDefaultEnumSystemTables);
  ExpectLoadedNumber(u"SelectionThreshold", kDefaultSelectionThreshold);
  ExpectLoadedNumber(u"UndoRedoSize", kDefaultUndoRedoSize);
  EXPECT_EQ(Loaded(u"undoredosize"), nullptr) << "names are compared exactly";
}

TEST_F(GeodatabaseSettingsTest, LoadTakesStoredValuesOfEachTypeAndDefaultsForTheMissing) {
  KeyHandle key;
  OpenSettings(key);
  ASSERT_EQ(SetDword(key, u"SelectionThreshold", 500), ERROR_SUCCESS);
  ASSERT_EQ(SetText(key, u"UndoRedoSize", u"45"), ERROR_SUCCESS);
  const BYTE bytes[] = {1, 2, 3};
  ASSERT_EQ(RegSetValueExW(key, u"EnumSystemTables", 0, REG_BINARY, bytes, sizeof bytes), ERROR_SUCCESS);
  key.Close();

  ASSERT_EQ(LoadGeodatabaseSettings(settings_), S_OK);
  EXPECT_EQ(settings_.Count(), 3);
  ExpectLoadedNumber(u"SelectionThreshold", 500);
  ExpectLoadedText(u"UndoRedoSize", u"45");
  ASSERT_NE(Loaded(u"EnumSystemTables"), nullptr);
  EXPECT_EQ(Loaded(u"EnumSystemTables")->vt, VT_EMPTY) << "a value of another type reads as nothing";
}

// Stored text need not end with a terminator: the read takes exactly the bytes stored, up to a full
// buffer of 256 bytes, and a longer value is refused.
TEST_F(GeodatabaseSettingsTest, TextWithoutTerminatorReadsAsStored) {
  const std::u16string full(128, u'9');
  const struct {
    std::u16string stored;
    HRESULT read;
    std::u16string text;
  } cases[] = {
      {u"45", S_OK, u"45"},
      {full, S_OK, full},
      {std::u16string(u"7\0junk", 6), S_OK, u"7"},
      {full + u"9", E_FAIL, u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.stored.size() << " units");
    StoreRawUndoRedoSize(c.stored);
    VARIANT value;
    VariantInit(&value);
    ASSERT_EQ(ReadGeodatabaseSetting(u"UndoRedoSize", &value), c.read);
    if (c.read == S_OK) {
      ASSERT_EQ(value.vt, VT_BSTR);
      EXPECT_EQ(std::u16string_view(value.bstrVal, SysStringLen(value.bstrVal)), c.text);
    } else {
      EXPECT_EQ(value.vt, VT_EMPTY);
    }
    VariantClear(&value);
  }
}

TEST_F(GeodatabaseSettingsTest, WriteDefaultsFillsOnlyWhatCannotBeRead) {
  ASSERT_EQ(WriteDefaultGeodatabaseSettings(), S_OK);
  KeyHandle key;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, kGeodatabaseSettingsKey, 0, KEY_READ, key.Out()), ERROR_SUCCESS);
  EXPECT_EQ(Values(key), (std::vector<std::u16string>{u"EnumSystemTables", u"SelectionThreshold", u"UndoRedoSize"}));
  EXPECT_EQ(Dword(key, u"EnumSystemTables"), kDefaultEnumSystemTables);
  EXPECT_EQ(Dword(key, u"SelectionThreshold"), kDefaultSelectionThreshold);
  EXPECT_EQ(Dword(key, u"UndoRedoSize"), kDefaultUndoRedoSize);

  // A value set by the user stays; one that is not a number is taken for missing and replaced.
  ASSERT_EQ(SetDword(key, u"SelectionThreshold", 7), ERROR_SUCCESS);
  ASSERT_EQ(SetText(key, u"UndoRedoSize", u"45"), ERROR_SUCCESS);
  ASSERT_EQ(RegDeleteValueW(key, u"EnumSystemTables"), ERROR_SUCCESS);
  ASSERT_EQ(WriteDefaultGeodatabaseSettings(), S_OK);
  EXPECT_EQ(Dword(key, u"EnumSystemTables"), kDefaultEnumSystemTables);
  EXPECT_EQ(Dword(key, u"SelectionThreshold"), 7u);
  EXPECT_EQ(Dword(key, u"UndoRedoSize"), kDefaultUndoRedoSize);
  EXPECT_EQ(Values(key).size(), 3u);
}

// Text settings and records of other types, which the built-in table does not hold, go through the
// same walk.
TEST_F(GeodatabaseSettingsTest, TextDefaultsAreLoadedAndWrittenAndOtherTypesSkipped) {
  const GeodatabaseSettingDefault defaults[] = {
      {REG_SZ, u"Keyword", 0, u"DEFAULTS"},
      {REG_BINARY, u"Blob", 0, nullptr},
      {REG_SZ, u"Given", 0, u"unused"},
  };
  KeyHandle key;
  OpenSettings(key);
  ASSERT_EQ(SetText(key, u"Given", u"mine"), ERROR_SUCCESS);

  ASSERT_EQ(LoadGeodatabaseSettings(settings_, defaults), S_OK);
  EXPECT_EQ(settings_.Count(), 2);
  ExpectLoadedText(u"Keyword", u"DEFAULTS");
  ExpectLoadedText(u"Given", u"mine");
  EXPECT_EQ(Loaded(u"Blob"), nullptr);

  ASSERT_EQ(WriteDefaultGeodatabaseSettings(defaults), S_OK);
  EXPECT_EQ(Values(key), (std::vector<std::u16string>{u"Given", u"Keyword"}));
  EXPECT_EQ(Text(key, u"Keyword"), u"DEFAULTS");
  EXPECT_EQ(Text(key, u"Given"), u"mine");
}

TEST_F(GeodatabaseSettingsTest, LoadReplacesEntriesAndFreeEmptiesTheTableForTheNextLoad) {
  ASSERT_EQ(LoadGeodatabaseSettings(settings_), S_OK);
  KeyHandle key;
  OpenSettings(key);
  ASSERT_EQ(SetDword(key, u"UndoRedoSize", 12), ERROR_SUCCESS);
  key.Close();

  // A second load into the same table replaces the values (the sanitizer sees the first ones freed).
  ASSERT_EQ(LoadGeodatabaseSettings(settings_), S_OK);
  EXPECT_EQ(settings_.Count(), 3);
  ExpectLoadedNumber(u"UndoRedoSize", 12);

  FreeGeodatabaseSettings(settings_);
  EXPECT_EQ(settings_.Count(), 0);
  EXPECT_EQ(settings_.begin(), settings_.end());
  ASSERT_EQ(LoadGeodatabaseSettings(settings_), S_OK);
  ExpectLoadedNumber(u"UndoRedoSize", 12);
  ExpectLoadedNumber(u"SelectionThreshold", kDefaultSelectionThreshold);
}

}  // namespace
