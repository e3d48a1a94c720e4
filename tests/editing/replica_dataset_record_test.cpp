// GDB_ReplicaDatasets rows on real geodatabase files: rows written from a replica's datasets and
// deleted by replica, and the record fillers' types and IDs on the parent side (opened datasets) and
// the child side (output names in a second geodatabase), with a network double until networks land.
#include <string>
#include <vector>

#include "com/array_enumerator.h"
#include "com/class_ids.h"
#include "editing/replica_dataset_records.h"
#include "interfaces/classes.h"
#include "interfaces/datasets.h"
#include "logicalnet/logical_network.h"
#include "test_support/dataset_stubs.h"
#include "test_support/geometric_network_stubs.h"
#include "test_support/sqlite_fixture.h"
#include "wendle/hand_out.h"

namespace editing_test {
namespace {

using sqlite_test::As;
using sqlite_test::Create;
using sqlite_test::PlainConnection;
using namespace GDBReplicationUtil;

// A logical network that tells its ID.
class LogicalIdentity final : public ComObject<ILogicalNetworkIdentity> {
 public:
  explicit LogicalIdentity(LONG id) : ComObjectOn(nullptr), id_(id) {}
  HRESULT ID(LONG* id) override { return HandOutValue(id_, id); }

 private:
  LONG id_;
};

// A geometric network (or, with another type, any dataset) of a name and type, owned by a feature
// dataset, whose logical network tells `logicalId` (none for -1).
class DatasetDouble final : public test_support::GeometricNetworkStubs<
                                test_support::DatasetStubs<ComObject<IGeometricNetworkAccess, IDataset>>> {
 public:
  // `owner` may be null, as for the datasets of these tests that stand in no feature dataset; the
  // double keeps its own reference to the owner it is given.
  DatasetDouble(const char16_t* name, LONG type, IFeatureDataset* owner, LONG logicalId)
      : GeometricNetworkStubs(nullptr), name_(name), type_(type), owner_(owner), logicalId_(logicalId) {}
  HRESULT Name(BSTR* out) override { return HandOutText(name_, out); }
  HRESULT Type(LONG* type) override { return HandOutValue(type_, type); }
  // Copying `owner_` into a temporary adds a reference and Detach passes that one to the caller,
  // who must release it; the double's own stays in place. Without an owner this answers S_OK with
  // a null pointer, not a failure.
  HRESULT GetOwnerFeatureDataset(IFeatureDataset** owner) override {
    *owner = InterfacePtr<IFeatureDataset>(owner_).Detach();
    return S_OK;
  }
  // The out pointer is cleared first, so the E_FAIL of a negative ID leaves the caller with null.
  // Otherwise each call makes a new LogicalIdentity, whose first reference goes to the caller.
  HRESULT GetLogicalNetwork(IUnknown** network) override {
    *network = nullptr;
    if (logicalId_ < 0) return E_FAIL;
    *network = static_cast<ILogicalNetworkIdentity*>(new LogicalIdentity(logicalId_));
    return S_OK;
  }

 private:
  String name_;
  LONG type_;
  InterfacePtr<IFeatureDataset> owner_;
  LONG logicalId_;
};

// Each test starts with a parent geodatabase (`workspace_`) that holds the feature dataset Plant
// and the table Notes, and with a second geodatabase, `child_`, to which SetUp adds nothing. A
// test that needs a dataset in the child creates it there itself.
class ReplicaDatasetRecordTest : public sqlite_test::SqliteTest {
 protected:
  void SetUp() override {
    SqliteTest::SetUp();
    plantId_ = CreateFeatureDataset(u"Plant");
    CreateTable(u"Notes", sqlite_test::MakeFields({{u"OBJECTID", kFieldTypeOID}}));
    // A fatal failure here keeps the test body from running, so the tests can use the child
    // workspace without checking it again.
    ASSERT_TRUE(child_.workspace);
  }

  // A null `owner` or `db` is set as a default BString and u"" as an explicit empty one; the rows
  // read back show both as empty text.
  static InterfacePtr<IReplicaDataset> Dataset(LONG type, LONG id, const char16_t* owner, const char16_t* db,
                                               LONG replicaId) {
    auto dataset = Create<IReplicaDatasetSetup>(CLSID_ReplicaDataset);
    EXPECT_EQ(dataset->SetDatasetType(type), S_OK);
    EXPECT_EQ(dataset->SetDatasetID(id), S_OK);
    EXPECT_EQ(dataset->SetParentOwner(owner ? BString(owner) : BString()), S_OK);
    EXPECT_EQ(dataset->SetParentDB(db ? BString(db) : BString()), S_OK);
    EXPECT_EQ(dataset->SetReplicaID(replicaId), S_OK);
    return As<IReplicaDataset>(dataset);
  }

  // `items` carries plain pointers, while the references stay with `datasets`, which keeps the
  // objects alive as the enumerator is built. An empty vector gives an enumerator over nothing.
  static InterfacePtr<IEnumReplicaDataset> Walk(std::vector<InterfacePtr<IReplicaDataset>> datasets) {
    BaseArray<IReplicaDataset*> items;
    for (auto& dataset : datasets) items.Add(dataset.Get());
    InterfacePtr<IEnumReplicaDataset> walk;
    EXPECT_EQ(ArrayEnumerator<IEnumReplicaDataset>::Create(nullptr, items, true, walk.Reset()), S_OK);
    items.Reset();
    return walk;
  }

  // The rows are read over a second connection opened on the file's path, so they show what
  // reached the table and not what the workspace object remembers. ORDER BY ID makes the order fit
  // for exact comparison.
  std::vector<std::string> Rows() {
    PlainConnection plain(path_);
    return plain.Rows(
        "SELECT ID, ReplicaID, DatasetType, DatasetID, ParentOwner, ParentDB FROM GDB_ReplicaDatasets "
        "ORDER BY ID");
  }

  LONG ObjectClassId(IWorkspace* workspace, const char16_t* name) {
    InterfacePtr<IObjectClassSchema> opened;
    EXPECT_EQ(As<IWorkspaceTableAccess>(workspace)->OpenClassByName(BString(name), opened.Reset()), S_OK);
    // EXPECT_EQ does not stop the function, so a failed open must skip the call on a null class;
    // the answer is then -1.
    LONG id = -1;
    if (opened) opened->ObjectClassID(&id);
    return id;
  }

  LONG plantId_ = -1;
  test_support::ScratchGeodatabase child_{"child.geodatabase"};
};

TEST_F(ReplicaDatasetRecordTest, RowsFromAReplicasDatasetsAndDeletesByReplica) {
  // Nothing to write is a success that adds no row, while the null enumerator further down is
  // refused with E_POINTER.
  ASSERT_EQ(WriteReplicaDatasetsRecords(workspace_.Get(), Walk({}).Get()), S_OK);
  EXPECT_TRUE(Rows().empty());
  ASSERT_EQ(WriteReplicaDatasetsRecords(workspace_.Get(),
                                        Walk({Dataset(5, 12, u"gis", nullptr, 3), Dataset(11, 4, nullptr, u"db", 3),
                                              Dataset(10, 7, u"", u"", 0)})
                                            .Get()),
            S_OK);
  // The columns are not in the order of Dataset's arguments: type 5, ID 12, owner gis and replica
  // 3 become 1|3|5|12|gis|, with the row's own ID first and the empty database last.
  EXPECT_EQ(Rows(), (std::vector<std::string>{"1|3|5|12|gis|", "2|3|11|4||db", "3|0|10|7||"}));
  EXPECT_EQ(WriteReplicaDatasetsRecords(workspace_.Get(), nullptr), E_POINTER);

  // 0 is a usable replica ID and -1 is not: the call fails and all three rows stay. Deleting for 0
  // then takes only row 3, and deleting for 3 takes rows 1 and 2 together.
  EXPECT_EQ(DeleteReplicaDatasetsRecords(workspace_.Get(), -1), E_UNEXPECTED);
  EXPECT_EQ(Rows().size(), 3u);
  EXPECT_EQ(DeleteReplicaDatasetsRecords(workspace_.Get(), 0), S_OK) << "replica 0's rows";
  EXPECT_EQ(Rows(), (std::vector<std::string>{"1|3|5|12|gis|", "2|3|11|4||db"}));
  EXPECT_EQ(DeleteReplicaDatasetsRecords(workspace_.Get(), 3), S_OK);
  EXPECT_TRUE(Rows().empty());
}

TEST_F(ReplicaDatasetRecordTest, ParentRecordsTakeTypeAndIdFromTheOpenedDataset) {
  auto plant = OpenDataset(u"Plant");
  InterfacePtr<IObjectClassSchema> notes;
  ASSERT_EQ(Access()->OpenClassByName(BString(u"Notes"), notes.Reset()), S_OK);
  // The new double already carries one reference and InterfacePtr adds its own, so the Release
  // below drops the surplus and leaves the pointer as sole owner. The cast settles which of the
  // double's interfaces supplies the IUnknown pointer.
  auto network = InterfacePtr<IUnknown>(static_cast<IDataset*>(new DatasetDouble(u"Net", 7, plant.Get(), 31)));
  network->Release();
  auto unknownType = InterfacePtr<IUnknown>(static_cast<IDataset*>(new DatasetDouble(u"Odd", 6, nullptr, -1)));
  unknownType->Release();
  // A property set is a COM object but no dataset, which makes it the input for the E_FAIL case.
  auto propertySet = Create<IUnknown>(CLSID_PropertySet);
  const struct {
    const char* what;
    IUnknown* dataset;
    HRESULT expected;
    LONG type;
    LONG id;
  } cases[] = {
      {"feature dataset", plant.Get(), S_OK, 4, plantId_},
      {"table", notes.Get(), S_OK, 10, ObjectClassId(workspace_.Get(), u"Notes")},
      {"geometric network", network.Get(), S_OK, 7, 31},
      {"a type outside the table", unknownType.Get(), S_OK, 6, -1},
      {"no dataset", propertySet.Get(), E_FAIL, 0, -1},
  };
  for (const auto& c : cases) {
    ReplicaDatasetRecord record;
    // The 99 shows whether the filler writes the ID at all: for type 6 the expected -1 must
    // replace it.
    record.datasetId = 99;
    EXPECT_EQ(FillParentReplicaDatasetRecord(c.dataset, workspace_.Get(), &record), c.expected) << c.what;
    // After a failure the record is not examined, so the type and ID in the "no dataset" row are
    // never compared.
    if (c.expected != S_OK) continue;
    EXPECT_EQ(record.datasetType, c.type) << c.what;
    EXPECT_EQ(record.datasetId, c.id) << c.what;
    EXPECT_EQ(record.parentDb.Length(), 0u) << c.what << ": a name without database part";
  }
}

TEST_F(ReplicaDatasetRecordTest, ChildRecordsFindTheOutputDatasetInTheChild) {
  // The cast is to a reference, so a workspace of another class would throw here instead of giving
  // a null pointer.
  auto& childWorkspace = dynamic_cast<SqliteWorkspace&>(*child_.workspace.Get());
  ASSERT_EQ(childWorkspace.CreateFeatureDataset(BString(u"Plant"), nullptr, nullptr), S_OK);
  InterfacePtr<IRowTable> copied;
  // No case looks up Placeholder. It stands ahead of NotesCopy so that the child's sequence of
  // datasets differs from the parent's, and an ID taken from the wrong geodatabase is less likely
  // to match.
  ASSERT_EQ(child_.Access()->CreateTable(BString(u"Placeholder"),
                                         sqlite_test::MakeFields({{u"OBJECTID", kFieldTypeOID}}).Get(), nullptr,
                                         nullptr, nullptr, copied.Reset()),
            S_OK);
  ASSERT_EQ(
      child_.Access()->CreateTable(BString(u"NotesCopy"), sqlite_test::MakeFields({{u"OBJECTID", kFieldTypeOID}}).Get(),
                                   nullptr, nullptr, nullptr, copied.Reset()),
      S_OK);
  LONG childPlant = -1;
  // The expected ID comes from the child itself, since Plant has a separate ID in each
  // geodatabase.
  ASSERT_EQ(FindFeatureDatasetID(child_.workspace.Get(), BString(u"Plant"), &childPlant), S_OK);
  auto plant = OpenDataset(u"Plant");
  InterfacePtr<IObjectClassSchema> notes;
  ASSERT_EQ(Access()->OpenClassByName(BString(u"Notes"), notes.Reset()), S_OK);
  auto network = InterfacePtr<IUnknown>(static_cast<IDataset*>(new DatasetDouble(u"Net", 7, plant.Get(), 31)));
  network->Release();
  auto topology = InterfacePtr<IUnknown>(static_cast<IDataset*>(new DatasetDouble(u"Rules", 8, nullptr, -1)));
  topology->Release();
  // Absence is not reported in one way: a feature dataset or topology missing from the child gives
  // S_OK with ID -1, but a missing network or table fails. Success alone therefore does not mean
  // that the dataset was found.
  const struct {
    const char* what;
    IUnknown* dataset;
    const char16_t* output;
    HRESULT expected;
    LONG id;
  } cases[] = {
      {"feature dataset", plant.Get(), u"Plant", S_OK, childPlant},
      {"feature dataset not in the child", plant.Get(), u"Elsewhere", S_OK, -1},
      {"table under another name", notes.Get(), u"NotesCopy", S_OK,
       ObjectClassId(child_.workspace.Get(), u"NotesCopy")},
      {"topology not in the child", topology.Get(), u"Rules", S_OK, -1},
      {"network the child dataset lacks", network.Get(), u"Net", E_FAIL, -1},
  };
  for (const auto& c : cases) {
    ReplicaDatasetRecord record;
    EXPECT_EQ(
        FillChildReplicaDatasetRecord(c.dataset, BString(c.output), workspace_.Get(), child_.workspace.Get(), &record),
        c.expected)
        << c.what;
    // The ID is compared after a failure too: for the network it must be -1, not the 31 that its
    // logical network tells on the parent side.
    EXPECT_EQ(record.datasetId, c.id) << c.what;
  }
  // This case stands outside the table because only the failure is required, not a particular code
  // or the ID left in the record.
  ReplicaDatasetRecord record;
  EXPECT_TRUE(FAILED(FillChildReplicaDatasetRecord(notes.Get(), BString(u"Missing"), workspace_.Get(),
                                                   child_.workspace.Get(), &record)))
      << "a table the child lacks";
}

}  // namespace
}  // namespace editing_test
