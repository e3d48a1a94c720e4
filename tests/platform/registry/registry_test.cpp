/*
 * Tests the registry's calls one process at a time: storing and reading values, naming, creating,
 * enumerating and deleting keys, and refusing bad handles and arguments. Small helpers wrap the
 * raw calls, and the fixture supplies the key handles and the Values and Subkeys listings by which
 * most results are judged. Where a call must be refused, the tests often look at the data again
 * afterwards, since a refusal must leave it as it was. The last test drives one key with random
 * operations and compares it with ordered maps.
 */
#include "registry/registry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <thread>

#include "platform/registry/registry_fixture.h"
#include "system/text.h"

namespace {

// Copies the units in the machine's byte order and adds no terminator. A caller that wants one
// makes the view long enough to cover it: u"abc" with length 4 gives 8 bytes, the last two zero.
// The copy is skipped for empty text, where the pointers may be null.
std::vector<BYTE> UnitBytes(std::u16string_view text) {
  std::vector<BYTE> bytes(text.size() * 2);
  if (!bytes.empty()) std::memcpy(bytes.data(), text.data(), bytes.size());
  return bytes;
}

// Empty data is passed as a null pointer with size 0, which the tests expect to be accepted; null
// with a size above 0 is refused.
LONG SetBytes(HKEY key, const char16_t* name, DWORD type, const std::vector<BYTE>& data) {
  return RegSetValueExW(key, name, 0, type, data.empty() ? nullptr : data.data(), DWORD(data.size()));
}

// The value's type and bytes, read first for its size and then into a buffer of exactly that size.
std::pair<DWORD, std::vector<BYTE>> Read(HKEY key, const char16_t* name) {
  DWORD type = 0, bytes = 0;
  EXPECT_EQ(RegQueryValueExW(key, name, nullptr, &type, nullptr, &bytes), ERROR_SUCCESS);
  std::vector<BYTE> data(bytes + 1, 0xCC);  // one more, never written
  // The count from the first call goes back in as the capacity, so the buffer is offered as
  // exactly large enough although it holds one byte more. An overrun would change that last byte.
  EXPECT_EQ(RegQueryValueExW(key, name, nullptr, &type, data.data(), &bytes), ERROR_SUCCESS);
  EXPECT_EQ(data.back(), 0xCC);
  data.resize(bytes);
  return {type, data};
}

LONG Open(HKEY parent, const char16_t* path, KeyHandle& key) {
  return RegOpenKeyExW(parent, path, 0, KEY_READ, key.Out());
}

// One value to store. The data must already be in its final stored form, terminators included,
// because it is compared byte for byte with what is read back.
struct ValueCase {
  const char* label;
  const char16_t* name;
  DWORD type;
  std::vector<BYTE> data;
};

TEST_F(RegistryTest, ValuesOfEachTypeRoundTripAndPersist) {
  DWORD number = 0xDEADBEEF;
  // The number is spelt out lowest byte first, as EF BE AD DE, to pin the stored order. The list's
  // length of 6 takes in the literal's own closing zero, giving "a", "bc" and the empty string
  // that ends the list.
  const std::vector<ValueCase> cases = {
      {"text", u"ThreadingModel", REG_SZ, UnitBytes(std::u16string_view(u"Apartment", 10))},
      {"empty text", u"Empty", REG_SZ, {0, 0}},
      {"dword", u"Number", REG_DWORD, {BYTE(number), BYTE(number >> 8), BYTE(number >> 16), BYTE(number >> 24)}},
      {"binary with zeros", u"Blob", REG_BINARY, {0, 1, 0, 255, 0}},
      {"empty binary", u"Nothing", REG_BINARY, {}},
      {"text list", u"List", REG_MULTI_SZ, UnitBytes(std::u16string_view(u"a\0bc\0", 6))},
      {"other type", u"Other", 11, {1, 2, 3, 4, 5, 6, 7, 8}},
  };
  ASSERT_EQ(cases[0].data.size(), 20u);  // "Apartment" counts its terminator
  {
    KeyHandle key;
    Create(HKEY_CLASSES_ROOT, u"CLSID\\{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}\\InprocServer32", key);
    // All values are written before any is read, so a write that disturbed another value would
    // show.
    for (const ValueCase& c : cases) ASSERT_EQ(SetBytes(key, c.name, c.type, c.data), ERROR_SUCCESS) << c.label;
    for (const ValueCase& c : cases) EXPECT_EQ(Read(key, c.name), std::pair(c.type, c.data)) << c.label;
    EXPECT_EQ(Dword(key, u"Number"), number);
  }
  RegistryResetForTesting();  // read back from the file alone
  KeyHandle key;
  ASSERT_EQ(Open(HKEY_CLASSES_ROOT, u"CLSID\\{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}\\InprocServer32", key),
            ERROR_SUCCESS);
  for (const ValueCase& c : cases) EXPECT_EQ(Read(key, c.name), std::pair(c.type, c.data)) << c.label;
}

TEST_F(RegistryTest, TextGetsItsTerminatorAndMalformedDataIsRefused) {
  // The bytes handed in, the expected result, and the bytes that must then be stored; refused
  // cases leave the last field empty.
  struct Case {
    const char* label;
    DWORD type;
    std::vector<BYTE> given;
    LONG result;
    std::vector<BYTE> stored;  // when accepted
  };
  auto units = [](std::u16string_view text) { return UnitBytes(text); };
  // Missing terminators are added, and only as many as are missing: "a", zero, "b" is 3 units and
  // is stored as 5, while "a", zero is 2 units and is stored as 3. An empty list gets a single
  // zero unit. Three bytes cannot be whole 16-bit units, and a dword must have exactly 4 bytes.
  const std::vector<Case> cases = {
      {"text without terminator", REG_SZ, units(u"abc"), ERROR_SUCCESS, units(std::u16string_view(u"abc", 4))},
      {"no text at all", REG_SZ, {}, ERROR_SUCCESS, {0, 0}},
      {"expandable text", REG_EXPAND_SZ, units(u"x"), ERROR_SUCCESS, units(std::u16string_view(u"x", 2))},
      {"list missing both", REG_MULTI_SZ, units(std::u16string_view(u"a\0b", 3)), ERROR_SUCCESS,
       units(std::u16string_view(u"a\0b\0", 5))},
      {"list missing the last", REG_MULTI_SZ, units(std::u16string_view(u"a\0", 2)), ERROR_SUCCESS,
       units(std::u16string_view(u"a\0", 3))},
      {"empty list", REG_MULTI_SZ, {}, ERROR_SUCCESS, {0, 0}},
      {"half a unit", REG_SZ, {'a', 0, 'b'}, ERROR_INVALID_PARAMETER, {}},
      {"short dword", REG_DWORD, {1, 2}, ERROR_INVALID_PARAMETER, {}},
      {"long dword", REG_DWORD, {1, 2, 3, 4, 5, 6, 7, 8}, ERROR_INVALID_PARAMETER, {}},
  };
  KeyHandle key;
  Create(HKEY_CURRENT_USER, u"Software\\Data", key);
  for (const Case& c : cases) {
    // Every case starts from the dword 7, so a refused write can be told from one that replaced or
    // removed the value.
    ASSERT_EQ(SetDword(key, u"v", 7), ERROR_SUCCESS);
    EXPECT_EQ(SetBytes(key, u"v", c.type, c.given), c.result) << c.label;
    if (c.result == ERROR_SUCCESS)
      EXPECT_EQ(Read(key, u"v"), std::pair(c.type, c.stored)) << c.label;
    else
      EXPECT_EQ(Dword(key, u"v"), 7u) << c.label << ": a refused write changed the value";
  }
  // A null pointer that claims to hold 4 bytes is refused, whatever the type.
  EXPECT_EQ(RegSetValueExW(key, u"v", 0, REG_BINARY, nullptr, 4), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(Dword(key, u"v"), 7u);
}

TEST_F(RegistryTest, DefaultValueHasTheEmptyName) {
  KeyHandle key;
  Create(HKEY_CLASSES_ROOT, u"vornCore.Field", key);
  DWORD bytes = 0;
  // A new key has no default value until one is set; asking for it is an error, not empty text.
  EXPECT_EQ(RegQueryValueExW(key, nullptr, nullptr, nullptr, nullptr, &bytes), ERROR_FILE_NOT_FOUND);
  ASSERT_EQ(SetText(key, nullptr, u"vornCore.Field"), ERROR_SUCCESS);
  ASSERT_EQ(SetText(key, u"Named", u"other"), ERROR_SUCCESS);
  // An empty name and a null name reach the same value, for reading here and for deleting below.
  EXPECT_EQ(Text(key, u""), u"vornCore.Field");
  EXPECT_EQ(Text(key, nullptr), u"vornCore.Field");
  // The default value is listed like any other, and its empty name sorts first.
  EXPECT_EQ(Values(key), (std::vector<std::u16string>{u"", u"Named"}));
  EXPECT_EQ(RegDeleteValueW(key, u""), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteValueW(key, nullptr), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(Values(key), (std::vector<std::u16string>{u"Named"}));
}

TEST_F(RegistryTest, NamesIgnoreCaseAndKeepTheCaseTheyWereMadeWith) {
  KeyHandle made, again, other;
  Create(HKEY_CURRENT_USER, u"Software\\Vorn\\Ärger", made);
  DWORD disposition = 0;
  // Ä and ä must match as well, so the folding has to reach beyond ASCII.
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"SOFTWARE\\vORN\\äRGER", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            again.Out(), &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
  ASSERT_EQ(SetText(made, u"ThreadingModel", u"Apartment"), ERROR_SUCCESS);
  EXPECT_EQ(Text(again, u"threadingmodel"), u"Apartment");
  // Writing under another spelling replaces the data but not the name: the list still shows the
  // spelling of the first write.
  ASSERT_EQ(SetText(again, u"THREADINGMODEL", u"Free"), ERROR_SUCCESS);
  EXPECT_EQ(Values(made), (std::vector<std::u16string>{u"ThreadingModel"}));
  EXPECT_EQ(Text(made, u"ThreadingModel"), u"Free");
  ASSERT_EQ(Open(HKEY_CURRENT_USER, u"software\\VORN", other), ERROR_SUCCESS);
  // Reopening the key as "äRGER" did not rename it.
  EXPECT_EQ(Subkeys(other), (std::vector<std::u16string>{u"Ärger"}));
}

TEST_F(RegistryTest, CreateMakesEveryMissingKeyAndTellsWhetherItWasNew) {
  KeyHandle first, second, self, middle;
  DWORD disposition = 0;
  ASSERT_EQ(
      RegCreateKeyExW(HKEY_CLASSES_ROOT, u"a\\b\\c", 0, nullptr, 0, KEY_WRITE, nullptr, first.Out(), &disposition),
      ERROR_SUCCESS);
  // Reports on the last key of the path. The same call made again finds it there and only opens
  // it.
  EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
  ASSERT_EQ(
      RegCreateKeyExW(HKEY_CLASSES_ROOT, u"a\\b\\c", 0, nullptr, 0, KEY_WRITE, nullptr, second.Out(), &disposition),
      ERROR_SUCCESS);
  EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
  ASSERT_EQ(Open(HKEY_CLASSES_ROOT, u"a\\b", middle), ERROR_SUCCESS);
  EXPECT_EQ(Subkeys(middle), (std::vector<std::u16string>{u"c"}));
  ASSERT_EQ(Open(first, u"", self), ERROR_SUCCESS);  // the key itself, as a new handle
  ASSERT_EQ(SetDword(self, u"n", 5), ERROR_SUCCESS);
  // The write made through one handle is seen through another, so handles refer to the key and
  // hold no copy of its values.
  EXPECT_EQ(Dword(second, u"n"), 5u);
  KeyHandle missing;
  EXPECT_EQ(Open(HKEY_CLASSES_ROOT, u"a\\x", missing), ERROR_FILE_NOT_FOUND);
  // A failed open leaves no handle behind for the caller to close.
  EXPECT_EQ(static_cast<HKEY>(missing), nullptr);
}

TEST_F(RegistryTest, EnumerationFollowsNamesIgnoringCaseAndEnds) {
  KeyHandle key;
  Create(HKEY_CURRENT_USER, u"Order", key);
  // Added out of order and in mixed case. Plain code-unit order would put "Bravo" and "Charlie"
  // before "alpha"; the expected order ignores case, and "b" comes before the longer "Bravo".
  for (const char16_t* name : {u"delta", u"Bravo", u"alpha", u"Charlie", u"b"}) {
    KeyHandle child;
    Create(key, name, child);
    ASSERT_EQ(SetDword(key, name, 1), ERROR_SUCCESS);
  }
  const std::vector<std::u16string> expected = {u"alpha", u"b", u"Bravo", u"Charlie", u"delta"};
  EXPECT_EQ(Subkeys(key), expected);
  EXPECT_EQ(Values(key), expected);
  char16_t name[32];
  DWORD units = 32;
  // Five entries have the indexes 0 to 4, so 5 is the first one past the end.
  EXPECT_EQ(RegEnumKeyExW(key, 5, name, &units, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
  units = 32;
  // The largest index must also count as past the end; taken as a signed number it would be -1.
  EXPECT_EQ(RegEnumValueW(key, 0xFFFFFFFF, name, &units, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
}

TEST_F(RegistryTest, SmallBuffersGetMoreDataWithTheSizeNeeded) {
  KeyHandle key;
  Create(HKEY_CURRENT_USER, u"Sizes", key);
  // The text is 17 characters and a terminator, 18 units of 2 bytes.
  ASSERT_EQ(SetText(key, u"RepairConnectivity", u"/var/log/kestrum/"), ERROR_SUCCESS);  // 36 bytes
  BYTE buffer[64];
  std::memset(buffer, 0xCC, sizeof(buffer));
  // One byte short of what is needed. The call must still give the type and the full size, so that
  // a caller can make room and ask again.
  DWORD type = 0, bytes = 35;
  EXPECT_EQ(RegQueryValueExW(key, u"RepairConnectivity", nullptr, &type, buffer, &bytes), ERROR_MORE_DATA);
  EXPECT_EQ(bytes, 36u);
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(buffer[0], 0xCC) << "the buffer was written although it was too small";
  bytes = 36;
  EXPECT_EQ(RegQueryValueExW(key, u"RepairConnectivity", nullptr, &type, buffer, &bytes), ERROR_SUCCESS);

  // A 300-unit key name does not fit the 260-unit buffer that registration enumerates with.
  std::u16string longName(300, u'k');
  KeyHandle child;
  Create(key, longName.c_str(), child);
  // Room for the 300 units and a terminator, although the first call is told of only 260.
  char16_t name[301];
  DWORD units = 260;
  EXPECT_EQ(RegEnumKeyExW(key, 0, name, &units, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
  // The two results count differently: the size needed includes the terminator, 301, while the
  // length after success leaves it out, 300. The second call passes the 301 straight back as its
  // capacity.
  EXPECT_EQ(units, 301u);
  EXPECT_EQ(RegEnumKeyExW(key, 0, name, &units, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(units, 300u);
  EXPECT_EQ(std::u16string(name), longName);

  // A value whose name fits but whose data does not: both sizes are answered.
  units = 301;
  bytes = 4;
  EXPECT_EQ(RegEnumValueW(key, 0, name, &units, nullptr, &type, buffer, &bytes), ERROR_MORE_DATA);
  EXPECT_EQ(std::u16string(name, units), u"RepairConnectivity");
  EXPECT_EQ(bytes, 36u);
  // Now the data fits and the name does not. The name has 18 units, so 19 are needed with the
  // terminator.
  units = 5;
  bytes = sizeof(buffer);
  EXPECT_EQ(RegEnumValueW(key, 0, name, &units, nullptr, &type, buffer, &bytes), ERROR_MORE_DATA);
  EXPECT_EQ(units, 19u);
}

TEST_F(RegistryTest, OnlyKeysWithoutSubkeysAreDeleted) {
  {
    // Both handles live in this inner scope, so they are gone before the deletes are tried.
    KeyHandle leaf, parent;
    Create(HKEY_CLASSES_ROOT, u"Tree\\Leaf", leaf);
    ASSERT_EQ(Open(HKEY_CLASSES_ROOT, u"Tree", parent), ERROR_SUCCESS);
    ASSERT_EQ(SetText(parent, nullptr, u"kept"), ERROR_SUCCESS);
    ASSERT_EQ(SetText(leaf, u"x", u"y"), ERROR_SUCCESS);
  }
  // Refused because of the subkey. The block below checks that neither the subkey nor the parent's
  // value was lost in the attempt.
  EXPECT_EQ(RegDeleteKeyW(HKEY_CLASSES_ROOT, u"Tree"), ERROR_ACCESS_DENIED);
  {
    KeyHandle parent;
    ASSERT_EQ(Open(HKEY_CLASSES_ROOT, u"tree", parent), ERROR_SUCCESS);
    EXPECT_EQ(Text(parent, nullptr), u"kept");
    EXPECT_EQ(RegDeleteKeyW(parent, u"LEAF"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKeyW(parent, u"Leaf"), ERROR_FILE_NOT_FOUND);
  }
  // Tree still has its default value here. Only subkeys prevent a delete; values go with their
  // key.
  EXPECT_EQ(RegDeleteKeyW(HKEY_CLASSES_ROOT, u"Tree"), ERROR_SUCCESS);
  KeyHandle remade;
  Create(HKEY_CLASSES_ROOT, u"Tree", remade);
  EXPECT_TRUE(Values(remade).empty()) << "a deleted key's values came back";
  // An empty path means the key itself, and a root key may not be deleted. A null path is a wrong
  // argument instead and gets a different error.
  EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u""), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, nullptr), ERROR_INVALID_PARAMETER);
}

TEST_F(RegistryTest, ClassesRootAndLocalMachineShareOneHiveApartFromTheUser) {
  KeyHandle made, seen, absent;
  Create(HKEY_CLASSES_ROOT, u"Shared", made);
  EXPECT_EQ(Open(HKEY_LOCAL_MACHINE, u"Shared", seen), ERROR_SUCCESS);
  EXPECT_EQ(Open(HKEY_CURRENT_USER, u"Shared", absent), ERROR_FILE_NOT_FOUND);
  // Closing a predefined key succeeds and changes nothing: the next write through it must still
  // work.
  EXPECT_EQ(RegCloseKey(HKEY_CURRENT_USER), ERROR_SUCCESS);
  EXPECT_EQ(SetDword(HKEY_CURRENT_USER, u"StillOpen", 1), ERROR_SUCCESS);
}

TEST_F(RegistryTest, BadHandlesAreRefusedNotFollowed) {
  KeyHandle closed;
  Create(HKEY_CURRENT_USER, u"Closed", closed);
  HKEY stale = closed;
  closed.Close();
  int local = 0;
  // No key at all, a handle already closed, an arbitrary number, and the address of real memory
  // that is not a key. The last would be readable if followed, so only a check of the handle
  // itself can turn it away.
  const HKEY bad[] = {nullptr, stale, reinterpret_cast<HKEY>(0x1234), reinterpret_cast<HKEY>(&local)};
  char16_t name[8];
  BYTE data[8];
  // One entry for each call that takes a handle, with otherwise usable arguments, so that the bad
  // handle is what decides the result.
  const std::vector<std::function<LONG(HKEY)>> calls = {
      [](HKEY k) {
        HKEY out;
        return RegCreateKeyExW(k, u"x", 0, nullptr, 0, 0, nullptr, &out, nullptr);
      },
      [](HKEY k) {
        HKEY out;
        return RegOpenKeyExW(k, u"", 0, 0, &out);
      },
      [](HKEY k) { return RegCloseKey(k); },
      [&](HKEY k) { return RegSetValueExW(k, u"v", 0, REG_BINARY, data, 1); },
      [&](HKEY k) {
        DWORD bytes = sizeof(data);
        return RegQueryValueExW(k, u"v", nullptr, nullptr, data, &bytes);
      },
      [](HKEY k) { return RegDeleteValueW(k, u"v"); },
      [&](HKEY k) {
        DWORD units = 8;
        return RegEnumKeyExW(k, 0, name, &units, nullptr, nullptr, nullptr, nullptr);
      },
      [&](HKEY k) {
        DWORD units = 8;
        return RegEnumValueW(k, 0, name, &units, nullptr, nullptr, nullptr, nullptr);
      },
      [](HKEY k) { return RegDeleteKeyW(k, u"x"); },
  };
  for (HKEY key : bad)
    for (size_t i = 0; i < calls.size(); ++i)
      EXPECT_EQ(calls[i](key), ERROR_INVALID_HANDLE) << "call " << i << " on handle " << key;
}

TEST_F(RegistryTest, KeyDeletedWhileOpenFailsCleanly) {
  KeyHandle doomed;
  Create(HKEY_CURRENT_USER, u"Doomed", doomed);
  ASSERT_EQ(SetDword(doomed, u"v", 1), ERROR_SUCCESS);
  // Deleting succeeds although a handle to the key is still open; that handle then refers to a key
  // that no longer exists.
  ASSERT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u"Doomed"), ERROR_SUCCESS);
  KeyHandle successor, child;
  Create(HKEY_CURRENT_USER, u"Doomed", successor);  // same name, another key
  ASSERT_EQ(SetDword(successor, u"v", 2), ERROR_SUCCESS);

  DWORD value = 0, bytes = sizeof(value);
  char16_t name[8];
  DWORD units = 8;
  // The old handle must not find its way to the successor by name. If it did, this would succeed
  // and the value checked at the end would be 3, not 2.
  EXPECT_EQ(SetDword(doomed, u"v", 3), ERROR_KEY_DELETED);
  EXPECT_EQ(RegQueryValueExW(doomed, u"v", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &bytes),
            ERROR_KEY_DELETED);
  EXPECT_EQ(RegEnumValueW(doomed, 0, name, &units, nullptr, nullptr, nullptr, nullptr), ERROR_KEY_DELETED);
  EXPECT_EQ(RegCreateKeyExW(doomed, u"child", 0, nullptr, 0, 0, nullptr, child.Out(), nullptr), ERROR_KEY_DELETED);
  // Reported as deleted, not as a refusal to delete.
  EXPECT_EQ(RegDeleteKeyW(doomed, u""), ERROR_KEY_DELETED);
  EXPECT_EQ(Dword(successor, u"v"), 2u);
  // The attempt to create "child" through the old handle left nothing under the new key either.
  EXPECT_TRUE(Subkeys(successor).empty());
}

TEST_F(RegistryTest, MalformedPathsNamesAndArgumentsAreRefused) {
  const std::u16string tooLong(REGISTRY_MAX_NAME_UNITS + 1, u'n');
  // 0xD800 is the first half of a surrogate pair and needs a second half after it. The reversed
  // pair below has both halves in the wrong order, so neither is valid.
  const std::u16string loneSurrogate = {u'a', char16_t(0xD800), u'b'};
  const std::u16string reversedPair = {char16_t(0xDC00), char16_t(0xD800)};
  const std::u16string badPaths[] = {u"\\Leading", u"Trailing\\", u"Double\\\\Slash",
                                     tooLong,      loneSurrogate, u"ok\\" + reversedPair};
  for (const std::u16string& path : badPaths) {
    KeyHandle key;
    EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, 0, nullptr, key.Out(), nullptr),
              ERROR_INVALID_PARAMETER);
    EXPECT_EQ(Open(HKEY_CURRENT_USER, path.c_str(), key), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, path.c_str()), ERROR_INVALID_PARAMETER);
  }
  EXPECT_EQ(SetDword(HKEY_CURRENT_USER, loneSurrogate.c_str(), 1), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(SetDword(HKEY_CURRENT_USER, tooLong.c_str(), 1), ERROR_INVALID_PARAMETER);
  // Several bad paths begin with a good name, such as "Trailing" or "ok". An empty root shows that
  // the whole path is checked before any part of it is created.
  EXPECT_TRUE(Subkeys(HKEY_CURRENT_USER).empty());
  EXPECT_TRUE(Values(HKEY_CURRENT_USER).empty());

  // A name at the limit is fine; a backslash is an ordinary character in a value name.
  const std::u16string longest(REGISTRY_MAX_NAME_UNITS, u'n');
  KeyHandle key;
  Create(HKEY_CURRENT_USER, longest.c_str(), key);
  EXPECT_EQ(SetDword(key, u"a\\b", 1), ERROR_SUCCESS);
  EXPECT_EQ(Dword(key, u"a\\b"), 1u);

  DWORD reserved = 0, bytes = 4;
  BYTE data[4];
  EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"x", 0, nullptr, 0, 0, nullptr, nullptr, nullptr),
            ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"x", 0, 0, nullptr), ERROR_INVALID_PARAMETER);
  // The reserved argument has to be null; a pointer is refused even though the number behind it is
  // 0.
  EXPECT_EQ(RegQueryValueExW(key, u"a\\b", &reserved, nullptr, data, &bytes), ERROR_INVALID_PARAMETER);
  // A buffer without a size gives no way to know how much may be written.
  EXPECT_EQ(RegQueryValueExW(key, u"a\\b", nullptr, nullptr, data, nullptr), ERROR_INVALID_PARAMETER);
  DWORD units = 4;
  EXPECT_EQ(RegEnumKeyExW(key, 0, nullptr, &units, nullptr, nullptr, nullptr, nullptr), ERROR_INVALID_PARAMETER);
}

TEST_F(RegistryTest, ThreadsCallingAtOnceAreSerialised) {
  constexpr int kThreads = 4, kRounds = 100;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // The thread number is captured by value, since the loop variable changes while the threads
    // run.
    threads.emplace_back([t] {
      for (int round = 0; round < kRounds; ++round) {
        std::string text = std::to_string(t) + "-" + std::to_string(round);
        std::u16string name(text.begin(), text.end());
        KeyHandle key;
        // All threads create keys below the same parent, which does not exist at the start, so
        // they also compete to make it.
        Create(HKEY_CURRENT_USER, (u"Threads\\" + name).c_str(), key);
        ASSERT_EQ(SetDword(key, u"round", DWORD(round)), ERROR_SUCCESS);
        ASSERT_EQ(Dword(key, u"round"), DWORD(round));
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  KeyHandle all;
  ASSERT_EQ(Open(HKEY_CURRENT_USER, u"Threads", all), ERROR_SUCCESS);
  // Four threads with 100 rounds each leave 400 different names, from "0-0" to "3-99".
  EXPECT_EQ(Subkeys(all).size(), size_t(kThreads * kRounds));
}

// Random sets, deletes and look-ups of the values and subkeys of one key, in names of mixed case,
// checked against ordered maps keyed by the folded name.
TEST_F(RegistryTest, ValuesAndSubkeysFollowAModel) {
  // The map's key is the folded name used for matching, so the spelling that a listing must show
  // is kept here.
  struct ModelValue {
    std::u16string name;  // as first written
    DWORD data;
  };
  std::map<std::u16string, ModelValue> values;
  std::map<std::u16string, std::u16string> subkeys;
  KeyHandle key;
  Create(HKEY_CURRENT_USER, u"Model", key);
  // A fixed seed repeats the same operations in every run, so a failing step can be found again.
  std::mt19937 random(20240611);
  // The empty name has to stay last: pick(false) draws from the first six only. It is valid for a
  // value, where it means the default one, but as a subkey path it would mean the key itself.
  const std::u16string names[] = {u"alpha", u"Beta", u"gamma", u"Ärger", u"zeta", u"b", u""};
  auto pick = [&](bool allowEmpty) {
    std::u16string name = names[random() % (allowEmpty ? 7 : 6)];
    // Each letter is folded up or down by chance, so the same name keeps coming back in different
    // spellings, such as "aLPha" and "AlphA".
    for (char16_t& unit : name) {
      if (random() % 2)
        FoldUpper(&unit, 1);
      else
        FoldLower(&unit, 1);
    }
    return name;
  };
  // The maps run in order of the upper-case names, which is the order the listings must have. Ä is
  // above Z in that order, so "Ärger" comes after "zeta".
  auto compare = [&] {
    std::vector<std::u16string> valueNames, subkeyNames;
    for (const auto& [fold, value] : values) valueNames.push_back(value.name);
    for (const auto& [fold, name] : subkeys) subkeyNames.push_back(name);
    ASSERT_EQ(Values(key), valueNames);
    ASSERT_EQ(Subkeys(key), subkeyNames);
  };
  for (int step = 0; step < 2000; ++step) {
    switch (random() % 5) {
      case 0: {
        std::u16string name = pick(true);
        DWORD data = random();
        ASSERT_EQ(SetDword(key, name.c_str(), data), ERROR_SUCCESS);
        // try_emplace leaves an existing entry alone, so the first spelling is kept and only the
        // data is replaced on the next line. After a delete, the next write sets a new spelling.
        auto [at, added] = values.try_emplace(FoldUpper(name), ModelValue{name, data});
        at->second.data = data;
        break;
      }
      case 1: {
        std::u16string name = pick(true);
        // The model is changed first, and whether it held the name decides which result the
        // registry must give.
        bool present = values.erase(FoldUpper(name)) > 0;
        ASSERT_EQ(RegDeleteValueW(key, name.c_str()), present ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND);
        break;
      }
      case 2: {
        std::u16string name = pick(false);
        KeyHandle child;
        DWORD disposition = 0;
        ASSERT_EQ(RegCreateKeyExW(key, name.c_str(), 0, nullptr, 0, 0, nullptr, child.Out(), &disposition),
                  ERROR_SUCCESS);
        // Whether the map took a new entry says which disposition to expect; an existing subkey
        // keeps its first spelling.
        bool added = subkeys.try_emplace(FoldUpper(name), name).second;
        ASSERT_EQ(disposition, added ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY);
        break;
      }
      case 3: {
        std::u16string name = pick(false);
        bool present = subkeys.erase(FoldUpper(name)) > 0;
        // The subkeys made here never get subkeys of their own, so a delete is never refused for
        // that reason.
        ASSERT_EQ(RegDeleteKeyW(key, name.c_str()), present ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND);
        break;
      }
      default: {
        std::u16string name = pick(true);
        auto found = values.find(FoldUpper(name));
        DWORD data = 0, bytes = sizeof(data);
        LONG result = RegQueryValueExW(key, name.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(&data), &bytes);
        ASSERT_EQ(result, found == values.end() ? ERROR_FILE_NOT_FOUND : ERROR_SUCCESS);
        if (found != values.end()) {
          ASSERT_EQ(data, found->second.data);
        }
      }
    }
    // Listing everything is done only at steps 0, 250 and so on up to 1750; each step between
    // still checks its own result. The call after the loop covers the remaining steps.
    if (step % 250 == 0) compare();
  }
  compare();
}

}  // namespace
