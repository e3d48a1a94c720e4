// MemberOpenPaths: every way a caller opens a member class of a feature dataset, for the tests that
// check each gives the class bound to its network or topology: through the workspace by name (as a
// feature class, a table or an object class), by its ID through the dictionary or its feature
// dataset, and through a FeatureClassName carried in a stream. Each path answers the class as
// IGeometryClass (empty, and a failure noted, when it cannot be opened). The test's thread.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "com/class_ids.h"
#include "dictionary/field_info_comparison.h"
#include "interfaces/datasets.h"
#include "interfaces/names.h"
#include "interfaces/workspace.h"
#include "ole/stream.h"
#include "test_support/sqlite_fixture.h"
#include "wendle/persistence.h"

namespace test_support {

struct MemberOpenPath {
  const char* what;
  std::function<InterfacePtr<IGeometryClass>(IWorkspace* workspace)> open;
};

// The paths to the class `className` (object-class ID `classId`) of the feature dataset `datasetName`.
inline std::vector<MemberOpenPath> MemberOpenPaths(std::u16string className, std::u16string datasetName,
                                                   LONG classId) {
  using sqlite_test::As;
  using sqlite_test::PendingError;
  const auto access = [](IWorkspace* workspace) { return As<IWorkspaceTableAccess>(workspace); };
  return {
      {"OpenFeatureClass",
       [=](IWorkspace* workspace) {
         InterfacePtr<IGeometryClass> opened;
         EXPECT_EQ(access(workspace)->OpenFeatureClass(BString(className.c_str()), opened.Reset()), S_OK)
             << Utf16ToUtf8(PendingError());
         return opened;
       }},
      {"OpenTable",
       [=](IWorkspace* workspace) {
         InterfacePtr<IRowTable> opened;
         EXPECT_EQ(access(workspace)->OpenTable(BString(className.c_str()), opened.Reset()), S_OK)
             << Utf16ToUtf8(PendingError());
         return As<IGeometryClass>(opened);
       }},
      {"OpenClassByName",
       [=](IWorkspace* workspace) {
         InterfacePtr<IObjectClassSchema> opened;
         EXPECT_EQ(access(workspace)->OpenClassByName(BString(className.c_str()), opened.Reset()), S_OK)
             << Utf16ToUtf8(PendingError());
         return As<IGeometryClass>(opened);
       }},
      {"the dictionary's FindObjectClassByID",
       [=](IWorkspace* workspace) {
         InterfacePtr<IObjectClassSchema> opened;
         EXPECT_EQ(FindObjectClassByID(workspace, classId, opened.Reset()), S_OK) << Utf16ToUtf8(PendingError());
         return As<IGeometryClass>(opened);
       }},
      {"the dataset's ObjectClassByID",
       [=](IWorkspace* workspace) {
         InterfacePtr<IFeatureDataset> dataset;
         EXPECT_EQ(access(workspace)->OpenFeatureDataset(BString(datasetName.c_str()), dataset.Reset()), S_OK);
         InterfacePtr<IObjectClassSchema> opened;
         if (dataset) {
           EXPECT_EQ(As<IObjectClassContainer>(dataset)->ObjectClassByID(classId, opened.Reset()), S_OK)
               << Utf16ToUtf8(PendingError());
         }
         return As<IGeometryClass>(opened);
       }},
      // A FeatureClassName naming the class in the workspace alone, saved, loaded back and opened.
      {"a FeatureClassName from a stream",
       [=](IWorkspace* workspace) {
         InterfacePtr<INameMoniker> workspaceName;
         EXPECT_EQ(As<IDataset>(workspace)->FullName(workspaceName.Reset()), S_OK);
         auto name = sqlite_test::Create<IDatasetMoniker>(CLSID_FeatureClassName);
         EXPECT_EQ(name->SetName(BString(className.c_str())), S_OK);
         EXPECT_EQ(name->SetWorkspaceName(As<IWorkspaceName>(workspaceName).Get()), S_OK);
         InterfacePtr<IStream> stream;
         stream.Attach(CreateMemoryStream());
         EXPECT_EQ(SaveObject(name.Get(), stream.Get(), TRUE), S_OK);
         EXPECT_EQ(stream->Seek(LARGE_INTEGER{0}, STREAM_SEEK_SET, nullptr), S_OK);
         InterfacePtr<INameMoniker> loaded;
         EXPECT_EQ(LoadObject(reinterpret_cast<void**>(loaded.Reset()), IID_INameMoniker, stream.Get(), nullptr),
                   S_OK);
         InterfacePtr<IUnknown> opened;
         if (loaded) {
           EXPECT_EQ(loaded->Open(opened.Reset()), S_OK) << Utf16ToUtf8(PendingError());
         }
         return As<IGeometryClass>(opened);
       }},
  };
}

}  // namespace test_support
