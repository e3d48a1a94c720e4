// The workspace's move of a dataset to its root, which the dictionary carries out with the
// workspace itself: a provider's feature class and a relationship class leave their feature
// dataset, and a dataset of another workspace is refused.
#include "com/error_codes.h"
#include "dictionary/dataset_move_fixture.h"
#include "interfaces/workspace_services.h"

namespace sqlite_test {
namespace {

TEST_F(DatasetMoveTest, WorkspaceMovesToItsRoot) {
  auto move = As<IDatasetContainerMove>(workspace_);
  ClassInTown parcels;
  MakeClassInTown(&parcels, u"Parcels");
  EXPECT_EQ(move->MoveToWorkspaceRoot(parcels.Dataset()), MovedClassAnswer(parcels.featureClass.Get()));
  SetErrorInfo(0, nullptr);
  EXPECT_EQ(RecordedDataset(u"Parcels"), -1);
  InterfacePtr<IDataset> held;
  NewRelClassInTown(&held);
  EXPECT_EQ(move->MoveToWorkspaceRoot(held.Get()), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(RecordedRelDataset(u"RoadParcels"), -1);
  // A relationship class of another workspace stays where it is.
  ASSERT_EQ(test_support::CreateGeodatabase(factory_.Get(), folder_.path(), "second.geodatabase"), S_OK);
  auto second = Open(Wide(folder_.path()) + u"/second.geodatabase");
  ASSERT_TRUE(second);
  InterfacePtr<IDataset> foreign;
  RelClassDouble* other = NewRelClassInTown(&foreign);
  other->workspace = second;
  EXPECT_EQ(move->MoveToWorkspaceRoot(foreign.Get()), kOperationNotSupported);
  EXPECT_EQ(PendingError(), u"The operation is not supported by this implementation.");
  EXPECT_EQ(other->setterCalls, 0);
  EXPECT_EQ(move->MoveToWorkspaceRoot(nullptr), E_POINTER);
}

}  // namespace
}  // namespace sqlite_test
