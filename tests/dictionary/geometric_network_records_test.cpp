// The geometric-network records of a real file: the logical network's table names in their exact
// order (by ID, by name, with -1 for a network that has none, and per weight from the last), networks
// and logical networks found by name ignoring case on the parts given (DatasetID left alone when
// NULL, a second match refused), membership of a class, the networks of a feature dataset listed and
// moved, and one table of awkward names that each find their own row.
#include "dictionary/geometric_network_records.h"

#include <string>
#include <utility>
#include <vector>

#include "com/error_codes.h"
#include "dictionary/awkward_names.h"
#include "dictionary/workspace_stand_in.h"
#include "workspace/system_table_fixture.h"

namespace sqlite_test {
namespace {

using dictionary_test::WorkspaceStandIn;

// Rows are added through the workspace's own table interfaces, and the object IDs that come back
// are what the tests compare the look-ups with. Geometric and logical networks live in two tables
// with separate IDs, so a test that needs both kinds has to add both.
class GeometricNetworkRecordsTest : public SystemTableTest {
 protected:
  // Adds a row to `table` with the named values (VT_EMPTY ones left NULL); answers its object ID.
  LONG AddRow(BSTR table, std::initializer_list<std::pair<BSTR, Variant>> values) {
    auto opened = OpenTable(table);
    InterfacePtr<IRowValues> buffer;
    InterfacePtr<IRowCursor> cursor;
    EXPECT_EQ(opened->CreateRowBuffer(buffer.Reset()), S_OK);
    EXPECT_EQ(opened->Insert(VARIANT_FALSE, cursor.Reset()), S_OK);
    for (const auto& [column, value] : values) {
      LONG position = -1;
      // Looked up before the value is tested, so a wrong column name is reported even for a value
      // that is left out.
      EXPECT_EQ(opened->FindField(column, &position), S_OK);
      if (value.vt != VT_EMPTY) {
        EXPECT_EQ(buffer->PutValue(position, value), S_OK);
      }
    }
    Variant id;
    EXPECT_EQ(cursor->InsertRow(buffer.Get(), &id), S_OK) << Utf16ToUtf8(PendingError());
    // A failed insert is recorded above and the test goes on with -1, which is also what the
    // look-ups answer for a name not found.
    return id.vt == VT_I4 ? id.lVal : -1;
  }

  // A GDB_GeomNetworks row (and, with `logical`, a GDB_Networks row of the same name).
  LONG AddNetwork(const char16_t* name, Variant datasetId = Variant(), const char16_t* owner = nullptr,
                  const char16_t* database = nullptr) {
    // A null owner or database becomes an empty Variant, which AddRow leaves out, so the column
    // stays NULL.
    return AddRow(GDB_GeomNetworks::kTable, {{GDB_GeomNetworks::Name, Variant(name)},
                                              {GDB_GeomNetworks::Owner, owner ? Variant(owner) : Variant()},
                                              {GDB_GeomNetworks::DatabaseName, database ? Variant(database) : Variant()},
                                              {GDB_GeomNetworks::DatasetID, datasetId}});
  }
  LONG AddLogicalNetwork(const char16_t* name) {
    return AddRow(GDB_Networks::kTable, {{GDB_Networks::Name, Variant(name)}});
  }
};

// The table names for logical network 12, in reverse alphabetical order. They are compared as
// whole vectors, so the order counts as much as the spelling.
const std::vector<std::u16string> kTablesOf12 = {u"N_12_Props",  u"N_12_JTopo2", u"N_12_JTopo",  u"N_12_JStatus",
                                                 u"N_12_JDesc",  u"N_12_FloDir", u"N_12_ETopo",  u"N_12_EStatus",
                                                 u"N_12_EDesc",  u"N_12_Desc"};

TEST_F(GeometricNetworkRecordsTest, LogicalNetworkTablesInTheirExactOrder) {
  StringArray names;
  names.Add(u"Kept");
  // The ID alone makes the names, so a null workspace will do. They are added after what the array
  // already holds, here "Kept".
  EXPECT_EQ(ListLogicalNetworkTables(nullptr, 12, &names), S_OK);
  std::vector<std::u16string> expected = {u"Kept"};
  expected.insert(expected.end(), kTablesOf12.begin(), kTablesOf12.end());
  EXPECT_EQ(Entries(names), expected);
  EXPECT_EQ(ListLogicalNetworkTables(nullptr, 12, nullptr), E_POINTER);

  // By name: the logical network's ID, or -1 for a name none has.
  for (int i = 0; i < 11; ++i) AddLogicalNetwork(u"Filler");
  // The eleven fillers take the IDs 1 to 11, so Water gets 12 and kTablesOf12 fits it. The test
  // stops here if it does not.
  ASSERT_EQ(AddLogicalNetwork(u"Water"), 12);
  names.RemoveAll();
  EXPECT_EQ(ListLogicalNetworkTablesByName(workspace_.Get(), BString(u"WATER"), &names), S_OK);
  EXPECT_EQ(Entries(names), kTablesOf12);
  names.RemoveAll();
  // An unknown name is no failure: the -1 of the look-up goes into the table names. A caller
  // cannot tell from S_OK that the network exists.
  EXPECT_EQ(ListLogicalNetworkTablesByName(workspace_.Get(), BString(u"Gas"), &names), S_OK);
  ASSERT_EQ(names.Count(), 10);
  EXPECT_EQ(names[0].View(), u"N_-1_Props");
  EXPECT_EQ(names[9].View(), u"N_-1_Desc");
  // Two rows of one name: the look-up's failure, nothing listed.
  AddLogicalNetwork(u"water");
  names.RemoveAll();
  EXPECT_EQ(ListLogicalNetworkTablesByName(workspace_.Get(), BString(u"Water"), &names), E_FAIL);
  EXPECT_EQ(names.Count(), 0);
}

TEST_F(GeometricNetworkRecordsTest, WeightTablesFromTheLastWeightToTheFirst) {
  // Weight 3 belongs to network 13 and stands between the two rows of network 12, so the listing
  // has to filter by network. Weight 2 comes before weight 1, and for each weight the J table
  // before the E table.
  ASSERT_EQ(Execute(u"INSERT INTO GDB_NetWeights (NetworkID, Name, WeightID) VALUES (12, 'Length', 1), "
                    u"(13, 'Other', 3), (12, 'Cost', 2)"),
            S_OK);
  StringArray names;
  EXPECT_EQ(ListLogicalNetworkWeightTables(workspace_.Get(), 12, &names), S_OK);
  EXPECT_EQ(Entries(names), (std::vector<std::u16string>{u"N_12_J2", u"N_12_E2", u"N_12_J1", u"N_12_E1"}));
  names.RemoveAll();
  // A network without weights gives S_OK and adds no names.
  EXPECT_EQ(ListLogicalNetworkWeightTables(workspace_.Get(), 14, &names), S_OK);
  EXPECT_EQ(names.Count(), 0);
  WorkspaceStandIn noAccess(workspace_.Get(), 1, {IID_IWorkspaceTableAccess});
  EXPECT_EQ(ListLogicalNetworkWeightTables(&noAccess, 12, &names), E_NOINTERFACE);
  EXPECT_EQ(names.Count(), 0);
}

TEST_F(GeometricNetworkRecordsTest, NetworksFoundByTheNamePartsGivenIgnoringCase) {
  const LONG water = AddNetwork(u"Water", Variant(int32_t(5)), u"Owner", u"Db");
  const LONG loose = AddNetwork(u"Loose");  // no owner, no database, DatasetID NULL
  AddNetwork(u"Twice");
  AddNetwork(u"TWICE");
  // Only the parts given are compared: "water" finds the row that has an owner and a database, but
  // "other.Water" does not, as its owner differs. No match is S_FALSE and two matches are E_FAIL,
  // with the ID set to -1 in both cases.
  const struct {
    const char16_t* name;
    HRESULT expected;
    LONG id;
    LONG datasetId;  // 77: left as the caller set it
  } cases[] = {
      {u"water", S_OK, water, 5},
      {u"OWNER.WATER", S_OK, water, 5},
      {u"other.Water", S_FALSE, -1, 77},
      {u"db.owner.water", S_OK, water, 5},
      {u"Elsewhere.Owner.Water", S_FALSE, -1, 77},
      {u"loose", S_OK, loose, 77},
      {u"Missing", S_FALSE, -1, 77},
      {u"Twice", E_FAIL, -1, 77},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.name));
    // The 99 must be overwritten in every row, with -1 if need be. The 77 must survive unless a
    // row is found whose DatasetID is not NULL, which is why "loose" succeeds and still leaves it.
    LONG id = 99, datasetId = 77, idOnly = 99;
    EXPECT_EQ(FindGeometricNetworkID(workspace_.Get(), BString(c.name), &id, &datasetId), c.expected);
    EXPECT_EQ(id, c.id);
    EXPECT_EQ(datasetId, c.datasetId);
    // The dataset output is optional; leaving it out must not change the result or the ID.
    EXPECT_EQ(FindGeometricNetworkID(workspace_.Get(), BString(c.name), &idOnly), c.expected);
    EXPECT_EQ(idOnly, c.id);
  }
  LONG id = 99;
  // The geometric network Water does not count here, as logical networks are looked up in their
  // own table.
  EXPECT_EQ(FindLogicalNetworkID(workspace_.Get(), BString(u"Water"), &id), S_FALSE);
  EXPECT_EQ(id, -1);
  const LONG logical = AddLogicalNetwork(u"WATER");
  EXPECT_EQ(FindLogicalNetworkID(workspace_.Get(), BString(u"Water"), &id), S_OK);
  EXPECT_EQ(id, logical);

  WorkspaceStandIn noNaming(workspace_.Get(), 1, {IID_ISystemTableNaming});
  EXPECT_EQ(FindGeometricNetworkID(&noNaming, BString(u"Water"), &id), E_NOINTERFACE);
  EXPECT_EQ(FindLogicalNetworkID(nullptr, BString(u"Water"), &id), E_NOINTERFACE);
  EXPECT_EQ(FindGeometricNetworkID(workspace_.Get(), BString(u"Water"), nullptr), E_POINTER);
}

TEST_F(GeometricNetworkRecordsTest, MembershipOfAClassByItsFeatureClassRow) {
  // Three ways to be outside a network, each answered with S_OK: Parcels has a NULL GeomNetworkID,
  // Table has no feature-class row, and Nothing has no object class. Pipes counts as a member by
  // its value 4 alone, for the test adds no network with that ID.
  ASSERT_EQ(Execute(u"INSERT INTO GDB_ObjectClasses (ID, Name) VALUES (1, 'Pipes'), (2, 'Parcels'), (3, 'Table')"),
            S_OK);
  ASSERT_EQ(Execute(u"INSERT INTO GDB_FeatureClasses (ObjectClassID, FeatureType, GeometryType, ShapeField, "
                    u"GeomNetworkID) VALUES (1, 8, 3, 'Shape', 4), (2, 1, 4, 'Shape', NULL)"),
            S_OK);
  const struct {
    const char16_t* name;
    VARIANT_BOOL expected;
  } cases[] = {{u"PIPES", VARIANT_TRUE}, {u"Parcels", VARIANT_FALSE}, {u"Table", VARIANT_FALSE},
               {u"Nothing", VARIANT_FALSE}};
  for (const auto& c : cases) {
    // 1 is neither VARIANT_TRUE, which is -1, nor VARIANT_FALSE, so the comparison fails unless
    // the call writes its answer.
    VARIANT_BOOL inNetwork = 1;
    EXPECT_EQ(IsClassInGeometricNetwork(workspace_.Get(), BString(c.name), &inNetwork), S_OK);
    EXPECT_EQ(inNetwork, c.expected) << Utf16ToUtf8(c.name);
  }
  // Starts as true to show that the failing call sets the output to false.
  VARIANT_BOOL inNetwork = VARIANT_TRUE;
  WorkspaceStandIn noAccess(workspace_.Get(), 1, {IID_IWorkspaceTableAccess});
  EXPECT_EQ(IsClassInGeometricNetwork(&noAccess, BString(u"Pipes"), &inNetwork), E_NOINTERFACE);
  EXPECT_EQ(inNetwork, VARIANT_FALSE);
  EXPECT_EQ(IsClassInGeometricNetwork(workspace_.Get(), BString(u"Pipes"), nullptr), E_POINTER);
}

TEST_F(GeometricNetworkRecordsTest, NetworksOfADatasetListedAndMoved) {
  const LONG water = AddNetwork(u"Water", Variant(int32_t(5)), u"Owner");
  const LONG gas = AddNetwork(u"Gas", Variant(int32_t(6)));
  const LONG power = AddNetwork(u"Power", Variant(int32_t(5)));
  StringArray names;
  BaseArray<LONG> ids;
  EXPECT_EQ(ListGeometricNetworksOfDataset(workspace_.Get(), 5, &names, &ids), S_OK);
  // The provider's qualified names have no owner part.
  EXPECT_EQ(Entries(names), (std::vector<std::u16string>{u"Water", u"Power"}));
  // The IDs stand in the same order as the names, so that one index serves both arrays.
  EXPECT_EQ(std::vector<LONG>(ids.begin(), ids.end()), (std::vector<LONG>{water, power}));

  EXPECT_EQ(SetGeometricNetworkDatasetID(workspace_.Get(), gas, 5), S_OK);
  // -1 stands for no dataset and is stored as NULL, while the 0 given to Power is stored as the
  // number 0.
  EXPECT_EQ(SetGeometricNetworkDatasetID(workspace_.Get(), water, -1), S_OK);
  EXPECT_EQ(SetGeometricNetworkDatasetID(workspace_.Get(), power, 0), S_OK);
  // Read from the file over a connection of its own, to compare what is stored and not what the
  // workspace reports.
  EXPECT_EQ(PlainConnection(path_).Rows("SELECT Name, DatasetID FROM GDB_GeomNetworks ORDER BY ID"),
            (std::vector<std::string>{"Water|NULL", "Gas|5", "Power|0"}));
  names.RemoveAll();
  EXPECT_EQ(ListGeometricNetworksOfDataset(workspace_.Get(), 5, &names), S_OK);
  EXPECT_EQ(Entries(names), std::vector<std::u16string>{u"Gas"});
  // Dataset 9 has no networks and the array is not cleared first, so the one name left in it is
  // still Gas from the call before.
  EXPECT_EQ(ListGeometricNetworksOfDataset(workspace_.Get(), 9, &names), S_OK);
  EXPECT_EQ(names.Count(), 1);

  LONG datasetId = 77;
  EXPECT_EQ(GetGeometricNetworkDatasetID(workspace_.Get(), BString(u"Power"), &datasetId), S_OK);
  EXPECT_EQ(datasetId, 0);
  // The NULL stored for Water is read as -1 and overwrites the 0 from the call before, unlike
  // FindGeometricNetworkID, which leaves the caller's value alone.
  EXPECT_EQ(GetGeometricNetworkDatasetID(workspace_.Get(), BString(u"Owner.Water"), &datasetId), S_OK);
  EXPECT_EQ(datasetId, -1);
  WorkspaceStandIn noNaming(workspace_.Get(), 1, {IID_ISystemTableNaming});
  EXPECT_EQ(SetGeometricNetworkDatasetID(&noNaming, gas, 1), E_NOINTERFACE);
  EXPECT_EQ(ListGeometricNetworksOfDataset(&noNaming, 5, &names), E_NOINTERFACE);
}

TEST_F(GeometricNetworkRecordsTest, AwkwardNamesFindTheirOwnRows) {
  std::vector<LONG> ids;
  for (const auto& n : dictionary_test::kAwkwardNames) {
    // All the networks share dataset 3, so that one listing at the end has to return every one of
    // them.
    ids.push_back(AddNetwork(n.stored, Variant(int32_t(3))));
    AddLogicalNetwork(n.stored);
  }
  for (size_t i = 0; i < ids.size(); ++i) {
    const auto& n = dictionary_test::kAwkwardNames[i];
    SCOPED_TRACE(Utf16ToUtf8(n.stored));
    LONG id = -1, logical = -1;
    // The name is given in another case than the stored one. A match with a neighbour's row would
    // give a different ID, and a match with two rows would fail.
    EXPECT_EQ(FindGeometricNetworkID(workspace_.Get(), BString(n.otherCase), &id), S_OK);
    EXPECT_EQ(id, ids[i]);
    EXPECT_EQ(FindLogicalNetworkID(workspace_.Get(), BString(n.otherCase), &logical), S_OK);
    // The logical networks were added in the order of the name table, so their IDs count up from
    // 1.
    EXPECT_EQ(logical, LONG(i + 1));
  }
  StringArray names;
  EXPECT_EQ(ListGeometricNetworksOfDataset(workspace_.Get(), 3, &names), S_OK);
  ASSERT_EQ(names.Count(), LONG(ids.size()));
  EXPECT_EQ(names[0].View(), dictionary_test::kAwkwardNames[0].stored);
  // The look-ups and the listing must leave the table with as many rows as were added.
  EXPECT_EQ(PlainConnection(path_).Rows("SELECT COUNT(*) FROM GDB_GeomNetworks"),
            std::vector<std::string>{std::to_string(ids.size())});
}

}  // namespace
}  // namespace sqlite_test
