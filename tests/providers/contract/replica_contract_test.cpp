// Replicas on each provider: a replica of a class generated for a copy of it, registered in the
// geodatabase of the copy, is found again by name, in the registering workspace and through a fresh
// one, and lists its dataset there.
#include <string>
#include <vector>

#include "editing/name_mapping_double.h"
#include "editing/replica_dataset_listing.h"
#include "editing/replica_generation.h"
#include "interfaces/replicas.h"
#include "system/text.h"
#include "test_support/provider_fixture.h"
#include "test_support/sqlite_fixture.h"
#include "wendle/bstring.h"

namespace {

using editing_test::Item;
using editing_test::Mappings;
using sqlite_test::As;
using sqlite_test::MakeFields;
using sqlite_test::PendingError;
using sqlite_test::Take;
using test_support::ProviderTest;

class ReplicaContractTest : public ProviderTest {
 protected:
  InterfacePtr<IObjectClassSchema> CreateTable(const char16_t* name) {
    InterfacePtr<IRowTable> made;
    EXPECT_EQ(As<IWorkspaceTableAccess>(workspace_)->CreateTable(
                  BString(name), MakeFields({{u"OBJECTID", kFieldTypeOID}}).Get(), nullptr, nullptr, nullptr, made.Reset()),
              S_OK)
        << Utf16ToUtf8(PendingError());
    return As<IObjectClassSchema>(made);
  }

  static LONG ClassId(IObjectClassSchema* objectClass) {
    LONG id = -1;
    EXPECT_EQ(objectClass->ObjectClassID(&id), S_OK);
    return id;
  }
};

TEST_P(ReplicaContractTest, AReplicaRegisteredForACopyIsFoundByNameWithItsDataset) {
  auto towns = CreateTable(u"Towns");
  auto copy = CreateTable(u"TownsCopy");
  ASSERT_TRUE(towns && copy);
  InterfacePtr<INameMoniker> townsName;
  ASSERT_EQ(As<IDataset>(towns)->FullName(townsName.Reset()), S_OK);
  InterfacePtr<IReplica> replica;
  ASSERT_EQ(GDBReplicationUtil::GenerateReplica(workspace_.Get(), nullptr,
                                                Mappings({Item(townsName.Get(), u"TownsCopy")}).Get(),
                                                BString(u"Harbour"), 45000.5, workspace_.Get(), nullptr,
                                                kReplicaTypeNew, replica.Reset()),
            S_OK)
      << Utf16ToUtf8(PendingError());
  LONG id = -1;
  ASSERT_EQ(As<IWorkspaceReplicas>(workspace_)->RegisterReplica(replica.Get(), &id), S_OK)
      << Utf16ToUtf8(PendingError());
  EXPECT_GT(id, 0);
  InterfacePtr<IReplica> cached;
  ASSERT_EQ(As<IWorkspaceReplicaCache>(workspace_)->FindReplicaByName(BString(u"Harbour"), cached.Reset()), S_OK)
      << Utf16ToUtf8(PendingError());
  EXPECT_TRUE(cached.EqualIdentity(replica));

  InterfacePtr<IWorkspace> fresh;
  ASSERT_EQ(factory_->Open(properties_.Get(), 0, fresh.Reset()), S_OK) << Utf16ToUtf8(PendingError());
  InterfacePtr<IReplica> found;
  ASSERT_EQ(As<IWorkspaceReplicaCache>(fresh)->FindReplicaByName(BString(u"Harbour"), found.Reset()), S_OK)
      << Utf16ToUtf8(PendingError());
  LONG foundId = -1, role = 0;
  EXPECT_EQ(found->GetID(&foundId), S_OK);
  EXPECT_EQ(found->GetRole(&role), S_OK);
  EXPECT_EQ(foundId, id);
  EXPECT_EQ(role, kReplicaTypeNew);
  BaseArray<IReplicaDataset*> datasets;
  ASSERT_EQ(GDBReplicationUtil::GetReplicaObjectClasses(fresh.Get(), id, datasets), S_OK) << Utf16ToUtf8(PendingError());
  std::vector<std::string> listed;
  for (IReplicaDataset* dataset : datasets) {
    BSTR name = nullptr;
    LONG datasetId = -1;
    EXPECT_EQ(dataset->GetName(&name), S_OK);
    EXPECT_EQ(dataset->GetDatasetID(&datasetId), S_OK);
    listed.push_back(Utf16ToUtf8(Take(name)) + " " + std::to_string(datasetId));
    dataset->Release();
  }
  EXPECT_EQ(listed, std::vector<std::string>{"TownsCopy " + std::to_string(ClassId(copy.Get()))});
}

KESTRUM_FOR_EACH_PROVIDER(ReplicaContractTest);

}  // namespace
