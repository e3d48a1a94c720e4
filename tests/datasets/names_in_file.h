// The names of the test's geodatabase file: the workspace's own WorkspaceName and a new
// FeatureDatasetName held in it, for the name and name-enumerator tests. Needs GoogleTest and the
// SQLite fixture; the test's thread.
#pragma once

#include "test_support/sqlite_fixture.h"

namespace sqlite_test {

// The workspace name `workspace` hands out (IDataset::FullName).
inline InterfacePtr<IWorkspaceName> FileWorkspaceName(IWorkspace* workspace) {
  InterfacePtr<INameMoniker> name;
  EXPECT_EQ(As<IDataset>(workspace)->FullName(name.Reset()), S_OK);
  return As<IWorkspaceName>(name);
}

// A new FeatureDatasetName `name` held in the workspace name of `workspace`.
inline InterfacePtr<IDatasetMoniker> FeatureDatasetNameIn(IWorkspace* workspace, const char16_t* name) {
  auto dataset = Create<IDatasetMoniker>(CLSID_FeatureDatasetName);
  EXPECT_EQ(dataset->SetName(BString(name)), S_OK);
  EXPECT_EQ(dataset->SetWorkspaceName(FileWorkspaceName(workspace).Get()), S_OK);
  return dataset;
}

}  // namespace sqlite_test
