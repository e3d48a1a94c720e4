// Listing a replica's datasets on a real geodatabase file: GDB_ReplicaDatasets rows (written as SQL)
// joined with the object-class, relationship-class and topology records; which rows each listing
// keeps, the names and values of the ReplicaDatasets it appends, and the parent names by given name.
#include "editing/replica_dataset_listing.h"

#include <string>
#include <vector>

#include "test_support/sqlite_fixture.h"
#include "wendle/hand_out.h"

namespace editing_test {
namespace {

using sqlite_test::As;
using sqlite_test::Take;
using namespace GDBReplicationUtil;

// The given names, walked in order.
class GivenNames final : public ComObject<IEnumBSTR> {
 public:
  explicit GivenNames(std::vector<std::u16string> names) : ComObjectOn(nullptr), names_(std::move(names)) {}
  HRESULT Next(BSTR* text) override {
    *text = nullptr;
    if (position_ >= names_.size()) return S_FALSE;
    return HandOutText(names_[position_++], text);
  }
  HRESULT Reset() override {
    position_ = 0;
    return S_OK;
  }

 private:
  std::vector<std::u16string> names_;
  size_t position_ = 0;
};

// One listed dataset's values, "name|type|datasetID|parentOwner|parentDB|replicaID".
std::string Describe(IReplicaDataset* dataset) {
  BSTR name = nullptr, owner = nullptr, db = nullptr;
  LONG type = 0, id = 0, replica = 0;
  dataset->GetName(&name);
  dataset->GetParentOwner(&owner);
  dataset->GetParentDB(&db);
  dataset->GetDatasetType(&type);
  dataset->GetDatasetID(&id);
  dataset->GetReplicaID(&replica);
  return Utf16ToUtf8(Take(name)) + "|" + std::to_string(type) + "|" + std::to_string(id) + "|" +
         Utf16ToUtf8(Take(owner)) + "|" + Utf16ToUtf8(Take(db)) + "|" + std::to_string(replica);
}

class ReplicaDatasetListingTest : public sqlite_test::SqliteTest {
 protected:
  void SetUp() override {
    SqliteTest::SetUp();
    CreateTable(u"Notes", sqlite_test::MakeFields({{u"OBJECTID", kFieldTypeOID}}));
    CreateTable(u"Owners", sqlite_test::MakeFields({{u"OBJECTID", kFieldTypeOID}}));
    notes_ = ClassId(u"Notes");
    owners_ = ClassId(u"Owners");
    // Relationship classes of IDs 101 (1:1, plain), 102 (1:1, attributed), 103 (many to many); a
    // topology of ID 201.
    for (const char16_t* sql :
         {u"INSERT INTO GDB_RelClasses (ID, Name, Cardinality, IsAttributed) VALUES (101, 'Plain', 1, 0)",
          u"INSERT INTO GDB_RelClasses (ID, Name, Cardinality, IsAttributed) VALUES (102, 'Attributed', 1, 1)",
          u"INSERT INTO GDB_RelClasses (ID, Name, Cardinality, IsAttributed) VALUES (103, 'Many', 3, 0)",
          u"INSERT INTO GDB_Topologies (ID, Name) VALUES (201, 'Rules')"})
      ASSERT_EQ(Execute(sql), S_OK) << Utf16ToUtf8(sqlite_test::PendingError());
  }

  LONG ClassId(const char16_t* name) {
    InterfacePtr<IObjectClassSchema> opened;
    EXPECT_EQ(Access()->OpenClassByName(BString(name), opened.Reset()), S_OK);
    LONG id = -1;
    if (opened) opened->ObjectClassID(&id);
    return id;
  }

  void AddRow(LONG replica, LONG type, LONG datasetId, const char* owner = "NULL", const char* db = "NULL") {
    const std::string sql =
        "INSERT INTO GDB_ReplicaDatasets (ReplicaID, DatasetType, DatasetID, ParentOwner, ParentDB) "
        "VALUES (" +
        std::to_string(replica) + ", " + std::to_string(type) + ", " + std::to_string(datasetId) + ", " + owner + ", " +
        db + ")";
    ASSERT_EQ(Execute(Utf8ToUtf16(sql).c_str()), S_OK) << Utf16ToUtf8(sqlite_test::PendingError());
  }

  // The datasets a listing appends to an array already holding one, described; the first is the
  // one that was there.
  template <class Listing>
  std::vector<std::string> Listed(Listing listing, LONG replica, HRESULT expected = S_OK) {
    BaseArray<IReplicaDataset*> datasets;
    auto first = sqlite_test::Create<IReplicaDatasetSetup>(CLSID_ReplicaDataset);
    first->SetName(BString(u"kept"));
    datasets.Add(As<IReplicaDataset>(first).Detach());
    EXPECT_EQ(listing(workspace_.Get(), replica, datasets), expected);
    std::vector<std::string> described;
    for (IReplicaDataset* dataset : datasets) described.push_back(Describe(dataset));
    ReleaseAll(datasets);
    return described;
  }

  LONG notes_ = -1;
  LONG owners_ = -1;
};

TEST_F(ReplicaDatasetListingTest, EachListingKeepsItsKindOfRow) {
  AddRow(3, 10, notes_, "'gis'", "'main'");
  AddRow(3, 5, owners_);   // the type decides, not the class table the ID is found in
  AddRow(3, 11, notes_);   // an ID shared by chance with a relationship class row of another type
  AddRow(4, 10, owners_);  // another replica
  for (LONG rel : {101, 102, 103}) AddRow(3, 11, rel);
  AddRow(3, 8, 201);
  Reopen();
  const std::string notes = std::to_string(notes_), owners = std::to_string(owners_);
  EXPECT_EQ(Listed(GetReplicaObjectClasses, 3),
            (std::vector<std::string>{"kept|0|-1|<null>|<null>|-1", "Notes|10|" + notes + "|gis|main|3",
                                      "Owners|5|" + owners + "|<null>|<null>|3"}));
  EXPECT_EQ(Listed(GetReplicaRTableClasses, 3),
            (std::vector<std::string>{"kept|0|-1|<null>|<null>|-1", "Attributed|11|102|<null>|<null>|3",
                                      "Many|11|103|<null>|<null>|3"}));
  EXPECT_EQ(Listed(GetReplicaTopologies, 3),
            (std::vector<std::string>{"kept|0|-1|<null>|<null>|-1", "Rules|8|201|<null>|<null>|3"}));
  EXPECT_EQ(Listed(GetReplicaObjectClasses, 9), (std::vector<std::string>{"kept|0|-1|<null>|<null>|-1"}))
      << "a replica without rows leaves the array as it was";
}

TEST_F(ReplicaDatasetListingTest, ParentNamesAreKeyedByTheFirstGivenNameThatMatches) {
  AddRow(3, 10, notes_, "'gis'", "'main'");
  AddRow(3, 11, 102);
  AddRow(3, 11, 101);  // not a table of its own: not matched
  Reopen();
  auto* given = new GivenNames({u"Plain", u"notes", u"NOTES", u"attributed"});
  InterfacePtr<IEnumBSTR> names;
  names.Attach(given);
  StringHash<String> parentNames(17);
  StringHash<vornDatasetType> types(17);
  ASSERT_EQ(GetParentReplicaDatasetInfo(names.Get(), workspace_.Get(), 3, parentNames, types), S_OK);
  EXPECT_EQ(parentNames.Find(u"NOTES"), nullptr) << "only the first name met is mapped";
  EXPECT_EQ(parentNames.Find(u"Plain"), nullptr);
  ASSERT_NE(parentNames.Find(u"notes"), nullptr);
  EXPECT_EQ(std::u16string(parentNames.Find(u"notes")->View()), u"Notes")
      << "the provider's qualified names have no database or owner part";
  ASSERT_NE(types.Find(u"notes"), nullptr);
  EXPECT_EQ(*types.Find(u"notes"), 10);
  ASSERT_NE(types.Find(u"attributed"), nullptr);
  EXPECT_EQ(*types.Find(u"attributed"), 11);
  EXPECT_EQ(GetParentReplicaDatasetInfo(nullptr, workspace_.Get(), 3, parentNames, types), E_POINTER);
}

}  // namespace
}  // namespace editing_test
