/*
 * Checks that the shared method bodies return their fixed codes and that LockServer raises and
 * lowers the module's object count by one.
 */
#include "com/method_bodies.h"

#include <gtest/gtest.h>

#include "com/module.h"

namespace {

TEST(MethodBodiesTest, SharedBodiesAndLockServer) {
  EXPECT_EQ(ReturnFailure(nullptr), E_FAIL);
  EXPECT_EQ(ReturnFailureNoArguments(), E_FAIL);
  EXPECT_EQ(ReturnNotImplemented(1, u"x", 2.0), E_NOTIMPL);
  EXPECT_EQ(ReturnOne(), S_FALSE);
  const LONG count = ModuleObjectCount();
  EXPECT_EQ(LockServer(TRUE), S_OK);
  EXPECT_EQ(ModuleObjectCount(), count + 1);
  EXPECT_EQ(LockServer(FALSE), S_OK);
  EXPECT_EQ(ModuleObjectCount(), count);
}

}  // namespace
