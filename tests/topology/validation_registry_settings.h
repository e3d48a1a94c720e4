// RegistrySettings: the validation's registry settings (HKEY_CURRENT_USER
// "Software\VORN\Geodatabase\Topology") written for the holder's lifetime, deleted when it goes.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "wendle/reg_key.h"

namespace validation_registry {

constexpr LPCWSTR kTopologyKey = u"Software\\VORN\\Geodatabase\\Topology";
constexpr LPCWSTR kSettingNames[] = {u"FullExtentLevels", u"StartCellAddress", u"MaxIterations",
                                     u"MaxLevelsBeforeVirtualMemory", u"AlwaysUseVirtualMemory",
                                     u"BytesPerSegment"};

// The validation settings written into the registry for the holder's lifetime.
class RegistrySettings {
 public:
  RegistrySettings() { EXPECT_EQ(key_.Create(HKEY_CURRENT_USER, kTopologyKey), ERROR_SUCCESS); }
  ~RegistrySettings() {
    for (LPCWSTR name : kSettingNames) key_.DeleteValue(name);
  }
  RegistrySettings(const RegistrySettings&) = delete;
  RegistrySettings& operator=(const RegistrySettings&) = delete;

  void Int(LPCWSTR name, int32_t value) { EXPECT_EQ(key_.SetDWORDValue(name, DWORD(value)), ERROR_SUCCESS); }
  void Text(LPCWSTR name, LPCWSTR value) { EXPECT_EQ(key_.SetStringValue(name, value), ERROR_SUCCESS); }

 private:
  CRegKey key_;
};

}  // namespace validation_registry
