// HeldLockTypes: the schema-lock types a workspace lists for one class name (IClassSchemaLocks'
// SchemaLocks: this workspace's holds), in its order; empty when it lists none.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "interfaces/datasets.h"
#include "interfaces/provider.h"
#include "wendle/bstring.h"

namespace datasets_test {

inline std::vector<LONG> HeldLockTypes(IUnknown* workspace, const char16_t* name) {
  auto schemaLocks = InterfacePtr<IClassSchemaLocks>::ConstructQuery(workspace);
  InterfacePtr<IEnumSchemaLockInfo> locks;
  if (schemaLocks) schemaLocks->SchemaLocks(BString(name), locks.Reset());
  std::vector<LONG> types;
  InterfacePtr<ISchemaLockInfo> info;
  while (locks && locks->Next(info.Reset()) == S_OK) {
    LONG type = 0;
    EXPECT_EQ(info->LockType(&type), S_OK);
    types.push_back(type);
  }
  return types;
}

}  // namespace datasets_test
