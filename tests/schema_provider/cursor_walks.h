// Walks used by the tests of the library's cursors and ID enumerators: every ID an enumerator gives,
// every row ID a cursor gives, each checked to end as the protocol says (S_FALSE, and -1 for an ID).
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "com/interface_ptr.h"
#include "interfaces/idsets.h"
#include "interfaces/rows.h"
#include "interfaces/tables.h"
#include "test_support/sqlite_fixture.h"

namespace schema_test {

inline std::vector<LONG> WalkIds(IObjectIdEnumerator* ids) {
  std::vector<LONG> walked;
  LONG id = 0;
  HRESULT hr;
  while ((hr = ids->Next(&id)) == S_OK) walked.push_back(id);
  EXPECT_EQ(hr, S_FALSE);
  EXPECT_EQ(id, -1);
  return walked;
}

inline std::vector<LONG> WalkRows(IRowCursor* rows) {
  std::vector<LONG> walked;
  InterfacePtr<IStoredRow> row;
  HRESULT hr;
  while ((hr = rows->NextRow(row.Reset())) == S_OK) {
    LONG id = -1;
    EXPECT_EQ(row->OID(&id), S_OK);
    walked.push_back(id);
  }
  EXPECT_EQ(hr, S_FALSE) << Utf16ToUtf8(sqlite_test::PendingError());
  return walked;
}

}  // namespace schema_test
