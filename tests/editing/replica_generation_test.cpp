// Generating a replica on real geodatabase files: the properties of each side, the datasets of a
// name mapping in order with their types and IDs (parent side) or the IDs of the output datasets
// (child side), the provider's service object, and the failures that hand nothing out.
#include <string>
#include <vector>

#include "editing/replica_generation.h"
#include "name_mapping_double.h"
#include "test_support/geodatabase.h"
#include "test_support/sqlite_fixture.h"

namespace editing_test {
namespace {

using sqlite_test::As;
using sqlite_test::Take;
using namespace GDBReplicationUtil;

// The inherited workspace_ plays the parent and child_.workspace the child. The tests generate the
// replica of either side from the same kind of mapping and compare what each one takes over.
class ReplicaGenerationTest : public ParentChildMappingTest {
 protected:
  void SetUp() override {
    SqliteTest::SetUp();
    // The mappings name only the two copies. The child-side test needs OwnersCopy to have another
    // ID than Owners in the parent, and First and Second stand ahead of the copies in this list.
    MakeTables({u"First", u"Second", u"NotesCopy", u"OwnersCopy"});
  }

  // Notes owning a member mapping of Owners.
  InterfacePtr<IEnumNameMapping> NotesAndOwners() {
    // Owners hangs below Notes instead of beside it, so the tests also cover the walk into member
    // mappings.
    auto members = Mappings({Item(NameOf(u"Owners").Get(), u"OwnersCopy")});
    return Mappings({Item(NameOf(u"Notes").Get(), u"NotesCopy", members.Get())});
  }

  // Each dataset as "name|type|id|replicaId".
  static std::vector<std::string> DatasetsOf(IReplica* replica) {
    // A null enumerator gives an empty list, and the walk ends at the first answer other than S_OK
    // or at a null dataset.
    InterfacePtr<IEnumReplicaDataset> walk;
    EXPECT_EQ(As<IReplicaContext>(replica)->GetDatasets(walk.Reset()), S_OK);
    std::vector<std::string> out;
    InterfacePtr<IReplicaDataset> dataset;
    while (walk && walk->Next(dataset.Reset()) == S_OK && dataset) {
      BSTR name = nullptr;
      LONG type = 0, id = 0, replicaId = 0;
      dataset->GetName(&name);
      dataset->GetDatasetType(&type);
      dataset->GetDatasetID(&id);
      dataset->GetReplicaID(&replicaId);
      out.push_back(Utf16ToUtf8(Take(name)) + "|" + std::to_string(type) + "|" + std::to_string(id) + "|" +
                    std::to_string(replicaId));
    }
    return out;
  }

  // Taking the getter as a member pointer lets one helper read name, version and owner. An unset
  // text comes out as "<null>", which keeps it apart from an empty one.
  static std::u16string Text(HRESULT (IReplica::*getter)(BSTR*), IReplica* replica) {
    BSTR text = nullptr;
    EXPECT_EQ((replica->*getter)(&text), S_OK);
    return Take(text);
  }
};

TEST_F(ReplicaGenerationTest, ChildSideReplicaTakesTheOutputDatasetsAndTheParentsConnection) {
  auto description = sqlite_test::Create<IReplicaDescription>(CLSID_ReplicaDescription);
  InterfacePtr<IReplica> replica;
  // The version argument is null here, and the child workspace is given together with
  // kReplicaTypeNew.
  ASSERT_EQ(GenerateReplica(workspace_.Get(), description.Get(), NotesAndOwners().Get(), BString(u"Field"), 45000.5,
                            child_.workspace.Get(), nullptr, kReplicaTypeNew, replica.Reset()),
            S_OK);
  EXPECT_EQ(Text(&IReplica::GetName, replica.Get()), u"Field");
  EXPECT_EQ(Text(&IReplica::GetVersion, replica.Get()), u"Field") << "a null version takes the name";
  EXPECT_EQ(Text(&IReplica::GetOwner, replica.Get()), u"") << "the child's connection has no user";
  LONG id = 0, role = 0;
  DATE date = 0;
  EXPECT_EQ(replica->GetID(&id), S_OK);
  EXPECT_EQ(id, -1) << "not stored";
  EXPECT_EQ(replica->GetRole(&role), S_OK);
  EXPECT_EQ(role, kReplicaTypeNew);
  EXPECT_EQ(replica->GetReplicaDate(&date), S_OK);
  // The date is passed through unchanged; 45000.5 has an exact binary form, so comparing for
  // equality is sound.
  EXPECT_EQ(date, 45000.5);
  InterfacePtr<IWorkspaceName> connection;
  EXPECT_EQ(replica->GetConnection(connection.Reset()), S_OK);
  EXPECT_TRUE(connection) << "the parent's workspace name";
  InterfacePtr<IReplicaDescription> held;
  EXPECT_EQ(replica->GetDescription(held.Reset()), S_OK);
  EXPECT_TRUE(held.EqualIdentity(description));
  InterfacePtr<IUnknown> service;
  EXPECT_EQ(replica->GetServiceObject(service.Reset()), S_OK);
  EXPECT_TRUE(service) << "the provider's object";
  // Named as in the parent, with the IDs of the copies in the child.
  const LONG ownersCopy = ClassId(child_.workspace.Get(), u"OwnersCopy");
  // Guards the test itself: with equal IDs the list below could not show which side an ID was
  // taken from.
  EXPECT_NE(ownersCopy, ClassId(workspace_.Get(), u"Owners"));
  // Owners comes first although Notes owns it, so members are listed ahead of their owner. The
  // last part is -1 in each line, like the ID of the replica itself.
  EXPECT_EQ(
      DatasetsOf(replica.Get()),
      (std::vector<std::string>{"Owners|10|" + std::to_string(ownersCopy) + "|-1",
                                "Notes|10|" + std::to_string(ClassId(child_.workspace.Get(), u"NotesCopy")) + "|-1"}));
}

TEST_F(ReplicaGenerationTest, ParentSideReplicaTakesTheInputDatasetsAndNoConnection) {
  InterfacePtr<IReplica> replica;
  // Neither a description nor a child workspace is given, and the parent side is generated all the
  // same.
  ASSERT_EQ(GenerateReplica(workspace_.Get(), nullptr, NotesAndOwners().Get(), BString(u""), 1.0, nullptr,
                            BString(u"v2"), kReplicaTypeParent, replica.Reset()),
            S_OK);
  EXPECT_EQ(Text(&IReplica::GetName, replica.Get()), u"<null>") << "an empty name leaves the name unset";
  EXPECT_EQ(Text(&IReplica::GetVersion, replica.Get()), u"v2");
  InterfacePtr<IWorkspaceName> connection;
  EXPECT_EQ(replica->GetConnection(connection.Reset()), S_OK);
  EXPECT_FALSE(connection);
  // The same order as on the child side, but with the IDs of the source tables in the parent.
  EXPECT_EQ(DatasetsOf(replica.Get()),
            (std::vector<std::string>{"Owners|10|" + std::to_string(ClassId(workspace_.Get(), u"Owners")) + "|-1",
                                      "Notes|10|" + std::to_string(ClassId(workspace_.Get(), u"Notes")) + "|-1"}));

  // An empty mapping still gives a replica, with no datasets.
  ASSERT_EQ(GenerateReplica(workspace_.Get(), nullptr, Mappings({}).Get(), nullptr, 1.0, nullptr, nullptr,
                            kReplicaTypeParent, replica.Reset()),
            S_OK);
  // The replica before this one had two datasets, so the empty list must come from the new one.
  EXPECT_TRUE(DatasetsOf(replica.Get()).empty());
}

TEST_F(ReplicaGenerationTest, FailuresHandNothingOut) {
  // The mapping is well formed, but the child has no table called Gone, so the output dataset
  // cannot be found.
  auto missing = Mappings({Item(NameOf(u"Notes").Get(), u"Gone")});
  // A marker that is never dereferenced. It shows up any write to the out pointer, even one of
  // null, which a pointer starting at null would hide.
  IReplica* replica = reinterpret_cast<IReplica*>(0x1);
  EXPECT_TRUE(FAILED(GenerateReplica(workspace_.Get(), nullptr, missing.Get(), BString(u"R"), 1.0,
                                     child_.workspace.Get(), nullptr, kReplicaTypeNew, &replica)));
  EXPECT_EQ(replica, reinterpret_cast<IReplica*>(0x1)) << "left unset";
  EXPECT_EQ(GenerateReplica(workspace_.Get(), nullptr, nullptr, BString(u"R"), 1.0, child_.workspace.Get(), nullptr,
                            kReplicaTypeNew, &replica),
            E_POINTER)
      << "a null mapping";
  // The missing out pointer gives E_POINTER even though this mapping could not have succeeded
  // either.
  EXPECT_EQ(GenerateReplica(workspace_.Get(), nullptr, missing.Get(), BString(u"R"), 1.0, nullptr, nullptr,
                            kReplicaTypeNew, nullptr),
            E_POINTER);
}

}  // namespace
}  // namespace editing_test
