// Shared by the registry tests: each test gets a registry file of its own in a fresh folder, and
// must close every key it opens. Small helpers keep the cases short.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "registry/registry.h"
#include "registry/registry_testing.h"
#include "test_support/scoped_env.h"
#include "test_support/temp_folder.h"

// An open key, closed when it goes out of scope.
class KeyHandle {
 public:
  KeyHandle() = default;
  ~KeyHandle() { Close(); }
  KeyHandle(const KeyHandle&) = delete;
  KeyHandle& operator=(const KeyHandle&) = delete;
  // Where a registry call writes the handle it opens.
  HKEY* Out() { return &key_; }
  operator HKEY() const { return key_; }
  void Close() {
    if (key_) {
      EXPECT_EQ(RegCloseKey(key_), ERROR_SUCCESS);
    }
    key_ = nullptr;
  }

 private:
  HKEY key_ = nullptr;
};

class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(temp_.path().empty());
    env_.Set("KESTRUM_REGISTRY", file_.string());
    RegistryResetForTesting();
  }
  void TearDown() override {
    EXPECT_EQ(RegistryOpenHandleCountForTesting(), 0u) << "a key was left open";
    RegistryResetForTesting();
  }

  // Creates `path` below `parent` into `key`, expecting success.
  static void Create(HKEY parent, const char16_t* path, KeyHandle& key) {
    ASSERT_EQ(RegCreateKeyExW(parent, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_READ | KEY_WRITE, nullptr,
                              key.Out(), nullptr),
              ERROR_SUCCESS);
  }
  static LONG SetText(HKEY key, const char16_t* name, std::u16string_view text) {
    std::u16string data(text);
    return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                          DWORD((data.size() + 1) * 2));
  }
  static LONG SetDword(HKEY key, const char16_t* name, DWORD value) {
    return RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
  }
  // The REG_DWORD value; 0 (and a test failure) when it cannot be read.
  static DWORD Dword(HKEY key, const char16_t* name) {
    DWORD value = 0, bytes = sizeof(value);
    EXPECT_EQ(RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &bytes), ERROR_SUCCESS);
    return value;
  }
  // The REG_SZ value's text without its terminator; empty when it cannot be read.
  static std::u16string Text(HKEY key, const char16_t* name) {
    char16_t buffer[512];
    DWORD type = 0, bytes = sizeof(buffer);
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &bytes) != ERROR_SUCCESS ||
        type != REG_SZ || bytes < 2)
      return {};
    return std::u16string(buffer, bytes / 2 - 1);
  }
  // The subkey names (or value names) in enumeration order, up to ERROR_NO_MORE_ITEMS.
  static std::vector<std::u16string> Subkeys(HKEY key) { return Names(key, false); }
  static std::vector<std::u16string> Values(HKEY key) { return Names(key, true); }

  TempFolder temp_;
  const std::filesystem::path folder_{temp_.path()};
  const std::filesystem::path file_{folder_ / "registry.db"};
  ScopedEnv env_;

 private:
  static std::vector<std::u16string> Names(HKEY key, bool values) {
    std::vector<std::u16string> names;
    for (DWORD index = 0;; ++index) {
      char16_t name[300];
      DWORD units = 300;
      LONG result = values ? RegEnumValueW(key, index, name, &units, nullptr, nullptr, nullptr, nullptr)
                           : RegEnumKeyExW(key, index, name, &units, nullptr, nullptr, nullptr, nullptr);
      if (result == ERROR_NO_MORE_ITEMS) break;
      EXPECT_EQ(result, ERROR_SUCCESS);
      if (result != ERROR_SUCCESS) break;
      names.emplace_back(name, units);
    }
    return names;
  }
};
