// The topology records on real files: a topology found by name through the topology cache (no SQL)
// and through SQL with the same answers (ignoring case, NULL DatasetID as -1, outputs -1 first),
// the SQL road's owner and database parts, the topologies of a feature dataset listed and moved
// between datasets (NULL for -1, 0 kept), missing interfaces and columns, and awkward names that
// find exactly their own topology.
#include <algorithm>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "com/error_codes.h"
#include "dictionary/awkward_names.h"
#include "dictionary/topology_records.h"
#include "dictionary/workspace_stand_in.h"
#include "interfaces/system_table_access.h"
#include "workspace/system_table_fixture.h"

namespace sqlite_test {
namespace {

using dictionary_test::Identity;
using dictionary_test::WorkspaceStandIn;

// What FindTopologyID answers: its code, the ID and the DatasetID (77 when left unwritten).
struct Found {
  HRESULT hr;
  LONG id;
  LONG datasetId;
  friend bool operator==(const Found&, const Found&) = default;
};

std::ostream& operator<<(std::ostream& out, const Found& f) {
  return out << "{" << std::hex << f.hr << std::dec << ", " << f.id << ", " << f.datasetId << "}";
}

Found Find(IWorkspace* workspace, const char16_t* name, bool wantDataset = true) {
  Found found{E_UNEXPECTED, 77, 77};
  found.hr = FindTopologyID(workspace, BString(name), &found.id, wantDataset ? &found.datasetId : nullptr);
  return found;
}

class TopologyRecordsTest : public SystemTableTest {
 protected:
  void TearDown() override {
    As<ISystemTableAccess>(workspace_)->DropAllSystemTableCaches();
    PendingError();
  }

  // Adds the topology `name` in `datasetId` (NULL for -1); its ID.
  LONG AddTopology(const char16_t* name, LONG datasetId = -1) {
    return InsertTopology(name, datasetId == -1 ? Variant() : Variant(int32_t{datasetId}), Variant());
  }

  // The topologies as the file holds them: "ID|DatasetID" in ID order.
  std::vector<std::string> TopologyRows() {
    return PlainConnection(path_).Rows("SELECT ID, DatasetID FROM GDB_Topologies ORDER BY ID");
  }

  // The names and IDs ListTopologiesOfDataset appends for `datasetId`, sorted by ID, after one
  // entry already there.
  std::vector<std::string> Listed(IWorkspace* workspace, LONG datasetId, HRESULT expected = S_OK) {
    StringArray names;
    names.Add(u"kept");
    BaseArray<LONG> ids;
    ids.Add(-5);
    EXPECT_EQ(ListTopologiesOfDataset(workspace, datasetId, &names, &ids), expected);
    EXPECT_EQ(names.Count(), ids.count);
    EXPECT_EQ(names[0], u"kept");
    EXPECT_EQ(ids[0], -5);
    std::vector<std::pair<LONG, std::string>> entries;
    for (LONG i = 1; i < names.Count(); ++i) entries.emplace_back(ids[i], Utf16ToUtf8(names[i].View()));
    std::sort(entries.begin(), entries.end());
    std::vector<std::string> listed;
    for (const auto& [id, name] : entries) listed.push_back(std::to_string(id) + "|" + name);
    return listed;
  }
};

TEST_F(TopologyRecordsTest, FindAnswersAlikeThroughSqlAndCache) {
  const LONG topo = AddTopology(u"Topo", 3);
  const LONG adrift = AddTopology(u"Adrift");
  const LONG zero = AddTopology(u"Zero", 0);
  const struct {
    const char16_t* name;
    Found found;
  } cases[] = {
      {u"Topo", {S_OK, topo, 3}},
      {u"tOPO", {S_OK, topo, 3}},  // ignoring case on both roads
      {u"Adrift", {S_OK, adrift, -1}},  // NULL DatasetID
      {u"Zero", {S_OK, zero, 0}},
      {u"Missing", {S_FALSE, -1, -1}},
      {u"", {S_FALSE, -1, -1}},
      {u"Top", {S_FALSE, -1, -1}},
  };
  for (bool cached : {false, true}) {
    if (cached) {
      ASSERT_EQ(As<ISystemTableAccess>(workspace_)->CreateSystemTableCache(7), S_OK);
    }
    WorkspaceStandIn counted(workspace_.Get(), 1);
    counted.OpenTablesThrough(Identity);
    for (const auto& c : cases) {
      SCOPED_TRACE(Utf16ToUtf8(c.name) + (cached ? " cached" : " by SQL"));
      EXPECT_EQ(Find(&counted, c.name), c.found);
      EXPECT_EQ(Find(&counted, c.name, false), (Found{c.found.hr, c.found.id, 77}));
    }
    EXPECT_EQ(counted.QueryDefinitionsMade(), cached ? 0 : 2 * int(std::size(cases)));
  }
  // A topology added after the load: the cache alone answers.
  AddTopology(u"Later", 3);
  EXPECT_EQ(Find(workspace_.Get(), u"Later"), (Found{S_FALSE, -1, -1}));
  // A workspace whose cache cannot be reached goes to SQL.
  WorkspaceStandIn noAccess(workspace_.Get(), 1, {IID_ISystemTableAccess});
  noAccess.OpenTablesThrough(Identity);
  EXPECT_EQ(Find(&noAccess, u"LATER").hr, S_OK);
  EXPECT_EQ(noAccess.QueryDefinitionsMade(), 1);
}

TEST_F(TopologyRecordsTest, FindBySqlComparesEveryPartAndFails) {
  const LONG owned = AddTopology(u"Owned", 4);
  ASSERT_EQ(Execute(u"UPDATE GDB_Topologies SET Owner = 'survey'"), S_OK);
  const LONG deep = AddTopology(u"Deep");
  ASSERT_EQ(Execute(u"UPDATE GDB_Topologies SET Owner = 'survey', DatabaseName = 'gis' WHERE Name = 'Deep'"), S_OK);
  const LONG plain = AddTopology(u"Owned", 5);
  const struct {
    const char16_t* name;
    Found found;
  } cases[] = {
      {u"Owned", {S_OK, plain, 5}},  // no owner part: only the row whose Owner is NULL
      {u"survey.Owned", {S_OK, owned, 4}},
      {u"SURVEY.owned", {S_OK, owned, 4}},
      {u"other.Owned", {S_FALSE, -1, -1}},
      {u"gis.survey.Owned", {S_FALSE, -1, -1}},  // its DatabaseName is NULL
      {u"Deep", {S_FALSE, -1, -1}},
      {u"survey.Deep", {S_FALSE, -1, -1}},
      {u"GIS.survey.Deep", {S_OK, deep, -1}},
  };
  for (const auto& c : cases) EXPECT_EQ(Find(workspace_.Get(), c.name), c.found) << Utf16ToUtf8(c.name);

  LONG datasetId = 77;
  EXPECT_EQ(FindTopologyID(workspace_.Get(), BString(u"Owned"), nullptr, &datasetId), E_POINTER);
  EXPECT_EQ(datasetId, 77);
  for (const IID& hidden : {IID_ISqlNameRules, IID_ISystemTableNaming, IID_IWorkspaceTableAccess}) {
    WorkspaceStandIn lacking(workspace_.Get(), 1, {hidden});
    EXPECT_EQ(Find(&lacking, u"Owned"), (Found{E_NOINTERFACE, -1, -1}));
  }
  EXPECT_EQ(Find(nullptr, u"Owned"), (Found{E_NOINTERFACE, -1, -1}));

  // Without a DatasetID column only the look-up that asks for it fails, with the provider's code.
  EXPECT_EQ(PlainConnection(path_).Rows("ALTER TABLE GDB_Topologies DROP COLUMN DatasetID"),
            std::vector<std::string>{});
  Reopen();
  EXPECT_EQ(Find(workspace_.Get(), u"Owned", false), (Found{S_OK, plain, 77}));
  const Found failed = Find(workspace_.Get(), u"Owned");
  EXPECT_TRUE(FAILED(failed.hr));
  EXPECT_EQ(failed.id, -1);
  EXPECT_NE(PendingError(), u"");
  // A file made before topologies has no table to ask.
  auto older = OpenRelease({1, 2, 0}, true);
  ASSERT_TRUE(older);
  LONG id = 77;
  EXPECT_TRUE(FAILED(FindTopologyID(older.Get(), BString(u"Owned"), &id, nullptr)));
  EXPECT_EQ(id, -1);
}

TEST_F(TopologyRecordsTest, ListedAndMovedBetweenDatasets) {
  const LONG a = AddTopology(u"A", 3);
  const LONG b = AddTopology(u"B", 3);
  const LONG c = AddTopology(u"C");
  const LONG d = AddTopology(u"D", 0);
  const auto entry = [](LONG id, const char* name) { return std::to_string(id) + "|" + name; };
  EXPECT_EQ(Listed(workspace_.Get(), 3), (std::vector<std::string>{entry(a, "A"), entry(b, "B")}));
  EXPECT_EQ(Listed(workspace_.Get(), 0), std::vector<std::string>{entry(d, "D")});
  EXPECT_EQ(Listed(workspace_.Get(), -1), std::vector<std::string>{});  // NULL is no dataset's
  EXPECT_EQ(Listed(workspace_.Get(), 9), std::vector<std::string>{});

  // B leaves its dataset, C joins one, D moves from 0 to 3, A gets 0.
  EXPECT_EQ(SetTopologyDatasetID(workspace_.Get(), b, -1), S_OK);
  EXPECT_EQ(SetTopologyDatasetID(workspace_.Get(), c, 3), S_OK);
  EXPECT_EQ(SetTopologyDatasetID(workspace_.Get(), d, 3), S_OK);
  EXPECT_EQ(SetTopologyDatasetID(workspace_.Get(), a, 0), S_OK);
  EXPECT_EQ(SetTopologyDatasetID(workspace_.Get(), 999, 3), S_OK);  // no such topology: the statement's answer
  const auto row = [](LONG id, const char* dataset) { return std::to_string(id) + "|" + dataset; };
  EXPECT_EQ(TopologyRows(), (std::vector<std::string>{row(a, "0"), row(b, "NULL"), row(c, "3"), row(d, "3")}));
  EXPECT_EQ(Listed(workspace_.Get(), 3), (std::vector<std::string>{entry(c, "C"), entry(d, "D")}));
  EXPECT_EQ(Listed(workspace_.Get(), 0), std::vector<std::string>{entry(a, "A")});
  EXPECT_EQ(Find(workspace_.Get(), u"B"), (Found{S_OK, b, -1}));
  EXPECT_EQ(Find(workspace_.Get(), u"C"), (Found{S_OK, c, 3}));

  // Without the ID array only the names are appended.
  StringArray names;
  EXPECT_EQ(ListTopologiesOfDataset(workspace_.Get(), 0, &names, nullptr), S_OK);
  EXPECT_EQ(names.Count(), 1);
  EXPECT_EQ(ListTopologiesOfDataset(workspace_.Get(), 0, nullptr, nullptr), E_POINTER);

  for (const IID& hidden : {IID_ISqlNameRules, IID_ISystemTableNaming}) {
    WorkspaceStandIn lacking(workspace_.Get(), 1, {hidden});
    EXPECT_EQ(SetTopologyDatasetID(&lacking, a, 5), E_NOINTERFACE);
    EXPECT_EQ(Listed(&lacking, 0, E_NOINTERFACE), std::vector<std::string>{});
  }
  WorkspaceStandIn noAccess(workspace_.Get(), 1, {IID_IWorkspaceTableAccess});
  EXPECT_EQ(Listed(&noAccess, 0, E_NOINTERFACE), std::vector<std::string>{});
  EXPECT_EQ(SetTopologyDatasetID(&noAccess, a, 5), S_OK);  // a statement needs no table access
  EXPECT_EQ(TopologyRows()[0], row(a, "5"));

  // Without the DatasetID column both fail with the provider's code, nothing changed.
  EXPECT_EQ(PlainConnection(path_).Rows("ALTER TABLE GDB_Topologies DROP COLUMN DatasetID"),
            std::vector<std::string>{});
  Reopen();
  EXPECT_TRUE(FAILED(SetTopologyDatasetID(workspace_.Get(), a, 3)));
  PendingError();
  StringArray none;
  EXPECT_TRUE(FAILED(ListTopologiesOfDataset(workspace_.Get(), 3, &none, nullptr)));
  EXPECT_EQ(none.Count(), 0);
}

TEST_F(TopologyRecordsTest, AwkwardNamesFindExactlyTheirOwnTopology) {
  const auto& names = dictionary_test::kAwkwardNames;
  std::vector<LONG> ids;
  for (LONG i = 0; i < LONG(std::size(names)); ++i) ids.push_back(AddTopology(names[i].stored, i));
  for (bool cached : {false, true}) {
    if (cached) {
      ASSERT_EQ(As<ISystemTableAccess>(workspace_)->CreateSystemTableCache(7), S_OK);
    }
    for (LONG i = 0; i < LONG(std::size(names)); ++i) {
      SCOPED_TRACE(Utf16ToUtf8(names[i].stored) + (cached ? " cached" : " by SQL"));
      EXPECT_EQ(Find(workspace_.Get(), names[i].stored), (Found{S_OK, ids[size_t(i)], i}));
      EXPECT_EQ(Find(workspace_.Get(), names[i].otherCase), (Found{S_OK, ids[size_t(i)], i}));
      StringArray listed;
      EXPECT_EQ(ListTopologiesOfDataset(workspace_.Get(), i, &listed, nullptr), S_OK);
      ASSERT_EQ(listed.Count(), 1);
      EXPECT_EQ(listed[0], names[i].stored);
    }
    EXPECT_EQ(Find(workspace_.Get(), u"O'").hr, S_FALSE);
  }
  EXPECT_EQ(PlainConnection(path_).Rows("SELECT COUNT(*) FROM GDB_Topologies"),
            std::vector<std::string>{std::to_string(std::size(names))});
}

}  // namespace
}  // namespace sqlite_test
