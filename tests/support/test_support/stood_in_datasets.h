// StoodInDatasets: doubles stood among the datasets of a workspace of the SQLite provider while it
// lives, for the tests of functions that find classes through IWorkspace::DatasetsOfType. It puts
// each double among the datasets of one type through the workspace's test hook
// (SqliteWorkspace::AddDatasetForTesting) and takes them all away again when it goes, breaking the
// cycle a double holding its table makes. Not copyable; the workspace outlives it. Needs kes_sqlite
// and GoogleTest; the test's thread.
#pragma once

#include <gtest/gtest.h>

#include "com/interface_ptr.h"
#include "interfaces/workspace.h"
#include "sqlite/sqlite_workspace.h"

namespace test_support {

class StoodInDatasets {
 public:
  explicit StoodInDatasets(IWorkspace* workspace) : workspace_(dynamic_cast<SqliteWorkspace*>(workspace)) {
    EXPECT_NE(workspace_, nullptr);
  }
  ~StoodInDatasets() { workspace_->ClearDatasetsForTesting(); }
  StoodInDatasets(const StoodInDatasets&) = delete;
  StoodInDatasets& operator=(const StoodInDatasets&) = delete;

  // Hands out `dataset` among the datasets of type `type`.
  void Add(LONG type, IUnknown* dataset) {
    auto asDataset = InterfacePtr<IDataset>::ConstructQuery(dataset);
    ASSERT_TRUE(asDataset);
    workspace_->AddDatasetForTesting(type, asDataset.Get());
  }

 private:
  SqliteWorkspace* workspace_;  // the test's workspace, which outlives this
};

}  // namespace test_support
