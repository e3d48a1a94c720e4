// The member classes of geometric networks and topologies on real files: the three-table joins
// through the provider, the container's name matched exactly with IS NULL for its absent parts,
// names appended to what the array held, missing interfaces and columns, and awkward names that
// list exactly their own members.
#include <algorithm>
#include <string>
#include <vector>

#include "dictionary/awkward_names.h"
#include "dictionary/feature_class_records.h"
#include "dictionary/member_class_names.h"
#include "dictionary/object_class_records.h"
#include "dictionary/workspace_stand_in.h"
#include "wendle/uid.h"
#include "workspace/system_table_fixture.h"

namespace sqlite_test {
namespace {

using dictionary_test::WorkspaceStandIn;

using ListMembers = HRESULT (*)(IWorkspace*, BSTR, StringArray*);

class MemberClassNamesTest : public SystemTableTest {
 protected:
  // Adds the object class `name` (a qualified name: its parts stored); its ID.
  LONG AddClass(const std::u16string& name) {
    auto uid = Create<IUID>(CLSID_UID);
    EXPECT_EQ(uid->SetGuid(CLSID_UID, 0), S_OK);
    LONG id = -1;
    EXPECT_EQ(InsertObjectClassRecord(workspace_.Get(), BString(name.c_str()), uid.Get(), nullptr, nullptr, -1, &id),
              S_OK);
    return id;
  }

  // Adds the geometric network `name`; its ID.
  LONG AddNetwork(const std::u16string& name) {
    auto table = OpenTable(GDB_GeomNetworks::kTable);
    LONG position = -1;
    EXPECT_EQ(table->FindField(GDB_GeomNetworks::Name, &position), S_OK);
    InterfacePtr<IRowValues> buffer;
    InterfacePtr<IRowCursor> cursor;
    EXPECT_EQ(table->CreateRowBuffer(buffer.Reset()), S_OK);
    EXPECT_EQ(table->Insert(VARIANT_FALSE, cursor.Reset()), S_OK);
    EXPECT_EQ(buffer->PutValue(position, Variant(name.c_str())), S_OK);
    Variant id;
    EXPECT_EQ(cursor->InsertRow(buffer.Get(), &id), S_OK) << Utf16ToUtf8(PendingError());
    return id.vt == VT_I4 ? id.lVal : -1;
  }

  // Makes class `classId` a member of network `networkId`.
  void JoinNetwork(LONG classId, LONG networkId) {
    EXPECT_EQ(InsertFeatureClassRecord(workspace_.Get(), classId, 7, 3, BString(u"Shape"), networkId, -1), S_OK);
  }

  // Makes class `classId` a member of topology `topologyId`.
  void JoinTopology(LONG classId, LONG topologyId) {
    String statement;
    statement.Format(u"INSERT INTO GDB_TopoClasses (ClassID, TopologyID) VALUES (%d, %d)", classId, topologyId);
    EXPECT_EQ(Execute(statement.c_str()), S_OK) << Utf16ToUtf8(PendingError());
  }

  // The names `list` appends for `name` after one entry already there, sorted; the entry kept.
  std::vector<std::u16string> Members(IWorkspace* workspace, ListMembers list, const char16_t* name,
                                      HRESULT expected = S_OK) {
    StringArray names;
    names.Add(u"kept");
    EXPECT_EQ(list(workspace, BString(name), &names), expected) << Utf16ToUtf8(name);
    EXPECT_EQ(names[0], String(u"kept"));
    std::vector<std::u16string> members;
    for (LONG i = 1; i < names.Count(); ++i) members.emplace_back(names[i].View());
    std::sort(members.begin(), members.end());
    return members;
  }
};

using MemberNames = std::vector<std::u16string>;

TEST_F(MemberClassNamesTest, NetworkAndTopologyMembersByExactName) {
  const LONG lines = AddClass(u"Lines"), points = AddClass(u"Points"), owned = AddClass(u"survey.Owned");
  const LONG other = AddClass(u"Other");
  AddClass(u"Alone");
  const LONG net = AddNetwork(u"Net"), otherNet = AddNetwork(u"OtherNet");
  JoinNetwork(lines, net);
  JoinNetwork(owned, net);
  JoinNetwork(other, otherNet);
  JoinNetwork(points, -1);
  const LONG topo = InsertTopology(u"Topo", Variant(), Variant());
  const LONG ownedTopo = InsertTopology(u"Topo", Variant(), Variant());
  String owner;
  owner.Format(u"UPDATE GDB_Topologies SET Owner = 'gis' WHERE ID = %d", ownedTopo);
  ASSERT_EQ(Execute(owner.c_str()), S_OK);
  JoinTopology(lines, topo);
  JoinTopology(points, topo);
  JoinTopology(other, ownedTopo);

  const auto networks = ListNetworkClassNames;
  const auto topologies = ListTopologyClassNames;
  const struct {
    ListMembers list;
    const char16_t* name;
    MemberNames members;
  } cases[] = {
      // A member's name is built by the dialect, which keeps no owner part.
      {networks, u"Net", {u"Lines", u"Owned"}},
      {networks, u"OtherNet", {u"Other"}},
      {networks, u"net", {}},  // exact
      {networks, u"survey.Net", {}},  // the network's Owner is NULL
      {networks, u"Missing", {}},
      {networks, u"", {}},
      {topologies, u"Topo", {u"Lines", u"Points"}},  // only the topology whose Owner is NULL
      {topologies, u"gis.Topo", {u"Other"}},
      {topologies, u"GIS.Topo", {}},
      {topologies, u"db.gis.Topo", {}},  // its DatabaseName is NULL
  };
  for (const auto& c : cases) EXPECT_EQ(Members(workspace_.Get(), c.list, c.name), c.members) << Utf16ToUtf8(c.name);
}

TEST_F(MemberClassNamesTest, MissingInterfacesAndColumnsFail) {
  const LONG lines = AddClass(u"Lines");
  JoinNetwork(lines, AddNetwork(u"Net"));
  JoinTopology(lines, InsertTopology(u"Topo", Variant(), Variant()));
  for (ListMembers list : {ListNetworkClassNames, ListTopologyClassNames}) {
    for (const IID& hidden : {IID_ISqlNameRules, IID_ISystemTableNaming, IID_IWorkspaceTableAccess}) {
      WorkspaceStandIn lacking(workspace_.Get(), 1, {hidden});
      EXPECT_EQ(Members(&lacking, list, u"Net", E_NOINTERFACE), MemberNames{});
    }
    EXPECT_EQ(list(workspace_.Get(), BString(u"Net"), nullptr), E_POINTER);
    EXPECT_EQ(list(nullptr, BString(u"Net"), nullptr), E_POINTER);
  }
  EXPECT_EQ(Members(workspace_.Get(), ListNetworkClassNames, u"Net"), MemberNames{u"Lines"});
  EXPECT_EQ(Members(workspace_.Get(), ListTopologyClassNames, u"Topo"), MemberNames{u"Lines"});

  // A membership table without its link column: the provider's failure, nothing appended.
  for (const char* drop : {"ALTER TABLE GDB_TopoClasses DROP COLUMN TopologyID",
                           "ALTER TABLE GDB_FeatureClasses DROP COLUMN GeomNetworkID"}) {
    EXPECT_EQ(PlainConnection(path_).Rows(drop), std::vector<std::string>{});
  }
  Reopen();
  const std::pair<ListMembers, const char16_t*> containers[] = {{ListNetworkClassNames, u"Net"},
                                                                 {ListTopologyClassNames, u"Topo"}};
  for (const auto& [list, name] : containers) {
    StringArray names;
    EXPECT_TRUE(FAILED(list(workspace_.Get(), BString(name), &names)));
    EXPECT_EQ(names.Count(), 0);
    EXPECT_NE(PendingError(), u"");
  }
}

TEST_F(MemberClassNamesTest, AwkwardNamesListExactlyTheirOwnMembers) {
  for (const auto& n : dictionary_test::kAwkwardNames) {
    const LONG member = AddClass(n.stored);
    JoinNetwork(member, AddNetwork(n.stored));
    JoinTopology(member, InsertTopology(n.stored, Variant(), Variant()));
  }
  for (const auto& n : dictionary_test::kAwkwardNames) {
    SCOPED_TRACE(Utf16ToUtf8(n.stored));
    for (ListMembers list : {ListNetworkClassNames, ListTopologyClassNames}) {
      EXPECT_EQ(Members(workspace_.Get(), list, n.stored), MemberNames{n.stored});
      EXPECT_EQ(Members(workspace_.Get(), list, n.otherCase), MemberNames{});
    }
  }
  EXPECT_EQ(Members(workspace_.Get(), ListTopologyClassNames, u"O'"), MemberNames{});
  PlainConnection plain(path_);
  const std::string count = std::to_string(std::size(dictionary_test::kAwkwardNames));
  for (const char* table : {"GDB_ObjectClasses", "GDB_GeomNetworks", "GDB_Topologies", "GDB_TopoClasses"})
    EXPECT_EQ(plain.Rows(std::string("SELECT COUNT(*) FROM ") + table), std::vector<std::string>{count}) << table;
}

}  // namespace
}  // namespace sqlite_test
