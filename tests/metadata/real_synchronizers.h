// RealSynchronizers: the library's own metadata synchronisation classes, ready for full passes in a
// test program for the helper's lifetime. The module is registered into the program's registry file
// (so that FGDCSynchronizer is a member of "VORN Metadata Synchronizers"), its switch is turned on,
// and the shared MetadataSynchronizer is released if idle, so that the next pass makes one that
// reads the category afresh. At the end the module's registration is removed again and the shared
// synchroniser released, leaving the category as other tests expect it. The test's thread.
#pragma once

#include <gtest/gtest.h>

#include "com/class_ids.h"
#include "metadata/metadata_synchronizer.h"
#include "module/module_entry.h"
#include "ole/guid.h"
#include "wendle/reg_key.h"

namespace metadata_test {

struct RealSynchronizers {
  RealSynchronizers() {
    EXPECT_EQ(DllRegisterServer(), S_OK);
    CRegKey key;
    EXPECT_EQ(key.Create(HKEY_CURRENT_USER, kSynchronizerSwitchesKey), ERROR_SUCCESS);
    EXPECT_EQ(key.SetDWORDValue(ole::GuidToText(CLSID_FGDCSynchronizer).c_str(), 1), ERROR_SUCCESS);
    DllCanUnloadNow();
  }
  ~RealSynchronizers() {
    EXPECT_EQ(DllUnregisterServer(), S_OK);
    DllCanUnloadNow();
  }
  RealSynchronizers(const RealSynchronizers&) = delete;
  RealSynchronizers& operator=(const RealSynchronizers&) = delete;
};

}  // namespace metadata_test
