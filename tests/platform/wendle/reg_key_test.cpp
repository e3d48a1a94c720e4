/*
 * Exercises CRegKey on a key under HKEY_CURRENT_USER, then the GetRegInt and GetRegString helpers
 * that read a setting by path. The first test creates the key, writes typed values, closes it and
 * reopens it for reading, so the values must outlive the handle. The second writes through a
 * CRegKey that is closed before the helpers look, and checks when they fall back to the caller's
 * default.
 */
#include "wendle/reg_key.h"

#include <gtest/gtest.h>

#include "platform/registry/registry_fixture.h"

namespace {

constexpr char16_t kKey[] = u"Software\\WendleTest\\Settings";

using CRegKeyTest = RegistryTest;

TEST_F(CRegKeyTest, WritesAndReadsTypedValues) {
  CRegKey key;
  EXPECT_EQ(key.Open(HKEY_CURRENT_USER, kKey), ERROR_FILE_NOT_FOUND);
  DWORD disposition = 0;
  ASSERT_EQ(key.Create(HKEY_CURRENT_USER, kKey, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
  ASSERT_EQ(key.SetDWORDValue(u"UndoRedoSize", 30), ERROR_SUCCESS);
  ASSERT_EQ(key.SetStringValue(u"Name", u"Parcels"), ERROR_SUCCESS);
  ASSERT_EQ(key.Close(), ERROR_SUCCESS);

  ASSERT_EQ(key.Open(HKEY_CURRENT_USER, kKey, KEY_READ), ERROR_SUCCESS);
  DWORD number = 0;
  ASSERT_EQ(key.QueryDWORDValue(u"UndoRedoSize", number), ERROR_SUCCESS);
  EXPECT_EQ(number, 30u);
  char16_t text[260];
  ULONG units = 260;
  ASSERT_EQ(key.QueryStringValue(u"Name", text, &units), ERROR_SUCCESS);
  // The size is both input and output: it goes in as the buffer's room and comes back as the units
  // used, 7 letters and the terminator.
  EXPECT_EQ(units, 8u);  // with the terminator
  EXPECT_EQ(std::u16string(text), u"Parcels");

  // The raw read of a 256-byte buffer.
  BYTE buffer[256];
  DWORD type = 0;
  ULONG bytes = sizeof buffer;
  ASSERT_EQ(key.QueryValue(u"UndoRedoSize", &type, buffer, &bytes), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_DWORD);
  EXPECT_EQ(bytes, 4u);
  EXPECT_EQ(key.QueryValue(u"Missing", &type, buffer, &bytes), ERROR_FILE_NOT_FOUND);

  // Typed reads refuse the other type; a short buffer learns the size it needs.
  EXPECT_EQ(key.QueryDWORDValue(u"Name", number), ERROR_BADKEY);
  // A refused read leaves the earlier number in place.
  EXPECT_EQ(number, 30u);
  // Set again before each call, because the previous one may have changed it.
  units = 260;
  EXPECT_EQ(key.QueryStringValue(u"UndoRedoSize", text, &units), ERROR_BADKEY);
  units = 3;
  EXPECT_EQ(key.QueryStringValue(u"Name", text, &units), ERROR_MORE_DATA);
  // Three units can't hold the text, so the call reports the 8 it needs, and a caller can retry
  // with that much room.
  EXPECT_EQ(units, 8u);
  EXPECT_EQ(key.SetStringValue(u"Name", nullptr), ERROR_INVALID_PARAMETER);
  // Closed by the destructor; the fixture checks that no handle is left open.
}

TEST_F(CRegKeyTest, DeletesValuesAndReadsSettingsWithDefaults) {
  {
    CRegKey key;
    ASSERT_EQ(key.Create(HKEY_CURRENT_USER, kKey), ERROR_SUCCESS);
    ASSERT_EQ(key.SetDWORDValue(u"MaxIterations", DWORD(-1)), ERROR_SUCCESS);
    ASSERT_EQ(key.SetDWORDValue(u"Gone", 1), ERROR_SUCCESS);
    ASSERT_EQ(key.DeleteValue(u"Gone"), ERROR_SUCCESS);
    EXPECT_EQ(key.DeleteValue(u"Gone"), ERROR_FILE_NOT_FOUND);
    ASSERT_EQ(key.SetStringValue(u"StartCellAddress", u"A12"), ERROR_SUCCESS);
  }
  // Stored as the DWORD 0xFFFFFFFF and returned as a signed int, so -1 comes back and not the
  // default 10.
  EXPECT_EQ(GetRegInt(kKey, u"MaxIterations", 10), -1);
  // A deleted value counts as missing and gives the default, as do a value of the other type and a
  // missing key below.
  EXPECT_EQ(GetRegInt(kKey, u"Gone", 375), 375);
  EXPECT_EQ(GetRegInt(kKey, u"StartCellAddress", 5), 5);  // text is not a number
  EXPECT_EQ(GetRegInt(u"Software\\WendleTest\\Missing", u"MaxIterations", 7), 7);
  EXPECT_EQ(GetRegString(kKey, u"StartCellAddress", u"none"), u"A12");
  EXPECT_EQ(GetRegString(kKey, u"MaxIterations", u"none"), u"none");
  // A null default is allowed and yields an empty string.
  EXPECT_EQ(GetRegString(kKey, u"Missing", nullptr), u"");
}

}  // namespace
