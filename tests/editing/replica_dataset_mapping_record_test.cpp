// GDB_ReplicaDatasets rows from a name mapping on real geodatabase files: the mapping split into
// input and output names (members before their owner, items without a name object left out), and
// the rows written on the parent side and, under the output names, on the child side.
#include <string>
#include <vector>

#include "com/array_enumerator.h"
#include "editing/replica_dataset_records.h"
#include "name_mapping_double.h"
#include "test_support/geodatabase.h"
#include "test_support/sqlite_fixture.h"
#include "wendle/hand_out.h"

namespace editing_test {
namespace {

using sqlite_test::As;
using sqlite_test::PlainConnection;
using namespace GDBReplicationUtil;

class ReplicaDatasetMappingRecordTest : public ParentChildMappingTest {
 protected:
  void SetUp() override {
    SqliteTest::SetUp();
    MakeTables({u"Placeholder", u"NotesCopy", u"OwnersCopy"});
  }

  // Notes owning a member mapping of Owners, then an item whose source is no name object.
  InterfacePtr<IEnumNameMapping> NotesAndOwners() {
    auto members = Mappings({Item(NameOf(u"Owners").Get(), u"OwnersCopy")});
    auto notAName = sqlite_test::Create<IUnknown>(CLSID_PropertySet);
    return Mappings({Item(NameOf(u"Notes").Get(), u"NotesCopy", members.Get()), Item(notAName.Get(), u"Nothing")});
  }

  static std::vector<std::string> Rows(const std::u16string& path) {
    return PlainConnection(path).Rows("SELECT ReplicaID, DatasetType, DatasetID FROM GDB_ReplicaDatasets ORDER BY ID");
  }
};

TEST_F(ReplicaDatasetMappingRecordTest, MappingSplitsIntoNamesWithMembersFirst) {
  InputOutputNames names;
  ASSERT_EQ(GetInputOutputNames(NotesAndOwners().Get(), names), S_OK);
  ASSERT_EQ(names.inputs.count, 2);
  ASSERT_EQ(names.outputs.Count(), 2);
  EXPECT_EQ(std::u16string(names.outputs[0].c_str()), u"OwnersCopy");
  EXPECT_EQ(std::u16string(names.outputs[1].c_str()), u"NotesCopy");
  BSTR first = nullptr;
  ASSERT_EQ(As<IDatasetMoniker>(names.inputs[0])->Name(&first), S_OK);
  EXPECT_EQ(sqlite_test::Take(first), u"Owners");
  EXPECT_EQ(GetInputOutputNames(nullptr, names), E_POINTER);
  EXPECT_EQ(GetInputOutputNames(Mappings({}).Get(), names), S_OK);
  EXPECT_EQ(names.inputs.count, 2) << "appended to, never emptied";
}

TEST_F(ReplicaDatasetMappingRecordTest, ParentAndChildRowsFromAMapping) {
  ASSERT_EQ(WriteParentReplicaDatasetRecords(workspace_.Get(), NotesAndOwners().Get(), 9), S_OK);
  const std::string owners = std::to_string(ClassId(workspace_.Get(), u"Owners"));
  const std::string notes = std::to_string(ClassId(workspace_.Get(), u"Notes"));
  EXPECT_EQ(Rows(path_), (std::vector<std::string>{"9|10|" + owners, "9|10|" + notes}));

  ASSERT_EQ(WriteChildReplicaDatasetRecords(child_.workspace.Get(), NotesAndOwners().Get(), 4, workspace_.Get()), S_OK);
  const std::string ownersCopy = std::to_string(ClassId(child_.workspace.Get(), u"OwnersCopy"));
  const std::string notesCopy = std::to_string(ClassId(child_.workspace.Get(), u"NotesCopy"));
  EXPECT_NE(ownersCopy, owners);
  EXPECT_EQ(Rows(Utf8ToUtf16(child_.file)), (std::vector<std::string>{"4|10|" + ownersCopy, "4|10|" + notesCopy}));

  // An output name the child lacks fails at its row; the rows before it stay.
  auto missing = Mappings({Item(NameOf(u"Owners").Get(), u"OwnersCopy"), Item(NameOf(u"Notes").Get(), u"Gone")});
  EXPECT_TRUE(FAILED(WriteChildReplicaDatasetRecords(child_.workspace.Get(), missing.Get(), 5, workspace_.Get())));
  EXPECT_EQ(Rows(Utf8ToUtf16(child_.file)).size(), 3u);
  EXPECT_EQ(WriteParentReplicaDatasetRecords(workspace_.Get(), nullptr, 9), E_POINTER);
}

}  // namespace
}  // namespace editing_test
