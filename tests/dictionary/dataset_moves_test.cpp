// Datasets moved out of a feature dataset on a real file: feature classes of the provider (record
// NULL, the open class marked deleted, the schema lock given back) and relationship classes (the
// class's setter inside the transaction), every refusal before anything is written (type, owner
// with the owner check failing closed, workspace, network class, schema lock), a class at the root
// already, a move inside a caller's transaction (joined, never committed nor aborted), a setter
// failing after its write (aborted); the record check across a move, and feature-dataset names by
// ID through SQL and through the row cache.
#include <string>

#include "com/error_codes.h"
#include "dictionary/dataset_move_fixture.h"
#include "dictionary/dataset_moves.h"
#include "dictionary/field_info_fixture.h"
#include "interfaces/system_table_access.h"
#include "workspace/workspace_doubles.h"

namespace sqlite_test {
namespace {


TEST_F(DatasetMoveTest, FeatureClassLeavesItsFeatureDataset) {
  ClassInTown parcels;
  MakeClassInTown(&parcels, u"Parcels");
  ASSERT_EQ(RecordedDataset(u"Parcels"), kTown);
  const HRESULT expected = MovedClassAnswer(parcels.featureClass.Get());
  EXPECT_EQ(MoveDatasetToWorkspaceRoot(workspace_.Get(), parcels.Dataset()), expected);
  SetErrorInfo(0, nullptr);
  EXPECT_EQ(RecordedDataset(u"Parcels"), -1);
  EXPECT_EQ(IsDeleted(parcels.featureClass.Get()), expected == S_OK);
  EXPECT_FALSE(InTransaction());
  // The exclusive lock of the move was given back: another holder can share the class again.
  auto locks = As<IClassSchemaLocks>(workspace_);
  EXPECT_EQ(locks->AcquireSchemaLock(BString(u"Parcels"), kSchemaLockShared), S_FALSE);  // shared, granted
  EXPECT_EQ(locks->ReleaseSchemaLock(BString(u"Parcels")), S_OK);
  // The record check: the class no longer stands in Town.
  workspace_test::DatasetNameDouble* name = nullptr;
  InterfacePtr<IDatasetMoniker> heldName;
  heldName.Attach(static_cast<IDatasetMoniker*>(name = NewComObject<workspace_test::DatasetNameDouble>()));
  workspace_test::DatasetNameDouble* town = nullptr;
  InterfacePtr<IDatasetMoniker> heldTown;
  heldTown.Attach(static_cast<IDatasetMoniker*>(town = NewComObject<workspace_test::DatasetNameDouble>()));
  name->type = kDatasetTypeFeatureClass;
  name->featureType = 1;
  name->name = u"Parcels";
  town->name = u"Town";
  name->featureDatasetName = heldTown;
  EXPECT_EQ(IsRecordedInFeatureDataset(workspace_.Get(), heldName.Get()), S_FALSE);
  name->featureDatasetName = nullptr;
  EXPECT_EQ(IsRecordedInFeatureDataset(workspace_.Get(), heldName.Get()), S_OK);
}

// A class in no feature dataset is at the root already: nothing is written, nothing is marked.
TEST_F(DatasetMoveTest, ClassAtTheRootAlready) {
  ClassInTown lone;
  MakeClassInTown(&lone, u"Lone", 1, false);
  EXPECT_EQ(MoveDatasetToWorkspaceRoot(workspace_.Get(), lone.Dataset()), S_OK);
  EXPECT_EQ(RecordedDataset(u"Lone"), -1);
  EXPECT_FALSE(IsDeleted(lone.featureClass.Get()));
}

// A class made in a feature dataset of the provider (no doubles): its own shared lock and its
// dataset's count once, so the move's raise is refused only by another workspace holding the class;
// a member opened by name in a fresh workspace answers its dataset; moved, its record reads NULL and
// it opens at the root.
TEST_F(DatasetMoveTest, AMemberOfAStoredFeatureDatasetMovesToTheRoot) {
  auto reference = Create<ISpatialReference>(CLSID_SpatialReference);
  ASSERT_EQ(As<ISpatialReferencePrecision>(reference)->SetXYOriginAndUnits(0, 0, 1000), S_OK);
  const LONG cadastre = CreateFeatureDataset(u"Cadastre", reference.Get());
  {
    InterfacePtr<IGeometryClass> lots;
    ASSERT_EQ(OpenDataset(u"Cadastre")->CreateFeatureClassInDataset(BString(u"Lots"),
                                                                   As<IFieldListEdit>(ShapeFields(kGeometryPolygon)).Get(),
                                                                   nullptr, nullptr, 1, BString(u"SHAPE"), nullptr,
                                                                   lots.Reset()),
              S_OK)
        << Utf16ToUtf8(PendingError());
    auto lock = As<ISchemaLockControl>(lots);
    EXPECT_EQ(lock->ChangeSchemaLock(kSchemaLockExclusive), S_OK) << Utf16ToUtf8(PendingError());
    EXPECT_EQ(lock->ChangeSchemaLock(kSchemaLockShared), S_FALSE);
  }
  Reopen();
  InterfacePtr<IGeometryClass> lots;
  ASSERT_EQ(Access()->OpenFeatureClass(BString(u"Lots"), lots.Reset()), S_OK);
  InterfacePtr<IUnknown> owner;
  ASSERT_EQ(lots->FeatureDataset(owner.Reset()), S_OK) << Utf16ToUtf8(PendingError());
  BString ownerName;
  ASSERT_TRUE(owner);
  EXPECT_EQ(As<IDataset>(owner)->Name(&ownerName), S_OK);
  EXPECT_EQ(TextOf(ownerName), u"Cadastre");

  {
    InterfacePtr<IWorkspace> other = OpenApart(path_);
    InterfacePtr<IGeometryClass> heldThere;
    ASSERT_EQ(As<IWorkspaceTableAccess>(other)->OpenFeatureClass(BString(u"Lots"), heldThere.Reset()), S_OK);
    EXPECT_EQ(MoveDatasetToWorkspaceRoot(workspace_.Get(), As<IDataset>(lots).Get()), kSchemaLockConflict);
    SetErrorInfo(0, nullptr);
    EXPECT_EQ(RecordedDataset(u"Lots"), cadastre);
  }
  EXPECT_EQ(MoveDatasetToWorkspaceRoot(workspace_.Get(), As<IDataset>(lots).Get()), S_OK)
      << Utf16ToUtf8(PendingError());
  EXPECT_TRUE(IsDeleted(lots.Get()));
  EXPECT_EQ(PlainConnection(path_).Rows("SELECT DatasetID FROM GDB_ObjectClasses WHERE Name = 'Lots'"),
            std::vector<std::string>{"NULL"});
  lots = nullptr;
  owner = nullptr;
  Reopen();
  ASSERT_EQ(Access()->OpenFeatureClass(BString(u"Lots"), lots.Reset()), S_OK);
  ASSERT_EQ(lots->FeatureDataset(owner.Reset()), S_OK);
  EXPECT_FALSE(owner);
  LONG members = -1;
  ASSERT_EQ(As<IObjectClassContainer>(OpenDataset(u"Cadastre"))->ObjectClassCount(&members), S_OK);
  EXPECT_EQ(members, 0);
}

// Inside a caller's transaction the move joins it: the transaction stays open, and the caller's
// abort takes the move back.
TEST_F(DatasetMoveTest, MoveInsideACallersTransaction) {
  ClassInTown parcels;
  MakeClassInTown(&parcels, u"Parcels");
  InterfacePtr<IDataset> relHeld;
  RelClassDouble* rel = NewRelClassInTown(&relHeld);
  auto transactions = As<IWorkspaceTransactions>(workspace_);
  ASSERT_EQ(transactions->StartTransaction(), S_OK);
  EXPECT_EQ(MoveDatasetToWorkspaceRoot(workspace_.Get(), parcels.Dataset()), MovedClassAnswer(parcels.featureClass.Get()));
  SetErrorInfo(0, nullptr);
  EXPECT_EQ(MoveDatasetToWorkspaceRoot(workspace_.Get(), relHeld.Get()), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_TRUE(InTransaction());
  EXPECT_EQ(RecordedDataset(u"Parcels"), -1);
  EXPECT_EQ(RecordedRelDataset(u"RoadParcels"), -1);
  ASSERT_EQ(transactions->AbortTransaction(), S_OK);
  EXPECT_EQ(RecordedDataset(u"Parcels"), kTown);
  EXPECT_EQ(RecordedRelDataset(u"RoadParcels"), kTown);
  EXPECT_EQ(rel->setterCalls, 1);
}

TEST_F(DatasetMoveTest, RelationshipClassLeavesItsFeatureDataset) {
  InterfacePtr<IDataset> held;
  RelClassDouble* rel = NewRelClassInTown(&held);
  EXPECT_EQ(MoveDatasetToWorkspaceRoot(workspace_.Get(), held.Get()), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(RecordedRelDataset(u"RoadParcels"), -1);
  EXPECT_EQ(rel->keptDatasetName, u"");
  EXPECT_EQ(rel->keptDatasetId, -1);
  EXPECT_FALSE(InTransaction());
  // Now at the root: the setter is not asked again.
  EXPECT_EQ(MoveDatasetToWorkspaceRoot(workspace_.Get(), held.Get()), S_OK);
  EXPECT_EQ(rel->setterCalls, 1);
}

// A setter that fails after its write: the transaction the move started is aborted, so the record
// is back in Town, and the failure is answered.
TEST_F(DatasetMoveTest, FailingRelationshipSetterIsAborted) {
  InterfacePtr<IDataset> held;
  RelClassDouble* rel = NewRelClassInTown(&held);
  rel->setterAnswer = E_FAIL;
  EXPECT_EQ(MoveDatasetToWorkspaceRoot(workspace_.Get(), held.Get()), E_FAIL);
  EXPECT_EQ(RecordedRelDataset(u"RoadParcels"), kTown);
  EXPECT_FALSE(InTransaction());
}

// Every refusal before anything is written, with its code and the interface it is reported against
// (GUID_NULL: not reported).
TEST_F(DatasetMoveTest, RefusalsWriteNothing) {
  ASSERT_EQ(test_support::CreateGeodatabase(factory_.Get(), folder_.path(), "second.geodatabase"), S_OK);
  auto second = Open(Wide(folder_.path()) + u"/second.geodatabase");
  ASSERT_TRUE(second);
  const std::u16string notSupported = u"The operation is not supported by this implementation.";
  const struct {
    const char* what;
    LONG type;
    HRESULT typeAnswer;
    const char16_t* name;
    IWorkspace* workspace;
    HRESULT hr;
    GUID reportedWith;
  } cases[] = {
      {"geometric network", kDatasetTypeGeometricNetwork, S_OK, u"Parcels", workspace_.Get(), kOperationNotSupported,
       IID_IFeatureDatasetCreation},
      {"topology", kDatasetTypeTopology, S_OK, u"Parcels", workspace_.Get(), kOperationNotSupported,
       IID_IFeatureDatasetCreation},
      {"table", kDatasetTypeTable, S_OK, u"Parcels", workspace_.Get(), kOperationNotSupported,
       IID_IFeatureDatasetCreation},
      {"unreadable type", kDatasetTypeFeatureClass, E_UNEXPECTED, u"Parcels", workspace_.Get(), E_FAIL, GUID_NULL},
      {"another owner", kDatasetTypeFeatureClass, S_OK, u"planner.Parcels", workspace_.Get(), kNotOwner,
       IID_IFeatureDatasetCreation},
      {"another owner's relationship class", kDatasetTypeRelationshipClass, S_OK, u"planner.Roads", workspace_.Get(),
       kNotOwner, IID_IFeatureDatasetCreation},
      // The owner check fails (a name of four parts cannot be split): the move stops there.
      {"owner check failing", kDatasetTypeFeatureClass, S_OK, u"a.b.c.Parcels", workspace_.Get(), E_INVALIDARG,
       IID_ISqlNameRules},
      {"another workspace", kDatasetTypeFeatureClass, S_OK, u"Parcels", second.Get(), kOperationNotSupported,
       IID_IFeatureDatasetCreation},
      {"unreadable workspace", kDatasetTypeFeatureClass, S_OK, u"Parcels", nullptr, E_FAIL, GUID_NULL},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    InterfacePtr<IDataset> held;
    auto* dataset = NewComObject<MovedDatasetDouble>();
    held.Attach(dataset);
    dataset->type = c.type;
    dataset->typeAnswer = c.typeAnswer;
    dataset->name = c.name;
    dataset->workspace.Assign(c.workspace);
    EXPECT_EQ(MoveDatasetToWorkspaceRoot(workspace_.Get(), held.Get()), c.hr);
    const auto [guid, description] = PendingErrorOf();
    EXPECT_EQ(guid, c.reportedWith);
    if (c.hr == kOperationNotSupported) {
      EXPECT_EQ(description, notSupported);
    } else if (c.hr == kNotOwner) {
      EXPECT_EQ(description, u"Must be the owner to perform this operation.");
    }
  }
  EXPECT_EQ(MoveDatasetToWorkspaceRoot(workspace_.Get(), nullptr), E_POINTER);
  EXPECT_FALSE(InTransaction());
}

// A network feature class moves only with its network; a class that another workspace holds (its
// shared lock keeping the exclusive lock of the move out) does not move. Neither writes its record
// or is marked deleted.
TEST_F(DatasetMoveTest, NetworkClassAndLockedClassStay) {
  ClassInTown junctions, parcels;
  MakeClassInTown(&junctions, u"Junctions", 7);
  MakeClassInTown(&parcels, u"Parcels");
  ASSERT_TRUE(As<INetworkFeatureClass>(junctions.featureClass));
  EXPECT_EQ(MoveDatasetToWorkspaceRoot(workspace_.Get(), junctions.Dataset()), kOperationNotSupported);
  EXPECT_EQ(PendingErrorOf().first, IID_IFeatureDatasetCreation);
  InterfacePtr<IWorkspace> other = OpenApart(path_);
  InterfacePtr<IGeometryClass> heldThere;
  ASSERT_EQ(As<IWorkspaceTableAccess>(other)->OpenFeatureClass(BString(u"Parcels"), heldThere.Reset()), S_OK);
  EXPECT_EQ(MoveDatasetToWorkspaceRoot(workspace_.Get(), parcels.Dataset()), kSchemaLockConflict);
  SetErrorInfo(0, nullptr);
  for (const char16_t* name : {u"Junctions", u"Parcels"}) EXPECT_EQ(RecordedDataset(name), kTown);
  EXPECT_FALSE(IsDeleted(junctions.featureClass.Get()));
  EXPECT_FALSE(IsDeleted(parcels.featureClass.Get()));
  EXPECT_FALSE(InTransaction());
}

// Names by ID: the parts present, with and without the SRID, through SQL and through the cache of
// kind 0 alike; an ID no row has is E_FAIL with a null name.
TEST_F(DatasetMoveTest, FeatureDatasetNameByID) {
  ASSERT_EQ(Execute(u"INSERT INTO GDB_FeatureDataset (ID, DatabaseName, Owner, Name, SRID) "
                    u"VALUES (8, '', 'planner', 'Roads', NULL)"),
            S_OK);
  auto access = As<ISystemTableAccess>(workspace_);
  for (bool cached : {false, true}) {
    SCOPED_TRACE(cached ? "cached" : "by SQL");
    if (cached) {
      ASSERT_EQ(access->CreateSystemTableCache(0), S_OK);
    }
    const struct {
      LONG id;
      HRESULT hr;
      const char16_t* name;
      LONG srid;
    } cases[] = {{kTown, S_OK, u"Town", 3}, {8, S_OK, u"Roads", -1}, {99, E_FAIL, u"<null>", -9}};
    for (const auto& c : cases) {
      BSTR name = nullptr;
      LONG srid = -9;
      EXPECT_EQ(GetFeatureDatasetNameByID(workspace_.Get(), c.id, &name, &srid), c.hr) << c.id;
      EXPECT_EQ(Take(name), c.name) << c.id;
      EXPECT_EQ(srid, c.srid) << c.id;
      EXPECT_EQ(GetFeatureDatasetNameByID(workspace_.Get(), c.id, &name, nullptr), c.hr) << c.id;
      EXPECT_EQ(Take(name), c.name) << c.id;
    }
    EXPECT_EQ(GetFeatureDatasetNameByID(workspace_.Get(), kTown, nullptr, nullptr), E_POINTER);
  }
  ASSERT_EQ(access->DropAllSystemTableCaches(), S_OK);
}

}  // namespace
}  // namespace sqlite_test
