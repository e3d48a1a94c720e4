// Create<I>: a new object of `classId` through the class table, answering I; the test fails when
// the class cannot make one.
#pragma once

#include <gtest/gtest.h>

#include "com/interface_ptr.h"

namespace schema_test {

template <class I>
InterfacePtr<I> Create(REFCLSID classId) {
  InterfacePtr<I> object;
  EXPECT_EQ(object.CreateInstance(classId, nullptr, CLSCTX_INPROC_SERVER), S_OK);
  return object;
}

}  // namespace schema_test
