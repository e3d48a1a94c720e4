// A class's and a geometric network's records removed from a real file: a class purged from every
// table of class records (another class's rows and other metadata kept), refused when it is a network
// member; a network's tables dropped with and without a logical network (a table held by a cursor
// mid-walk stays and stops the drops, the function's own cursors never hold one), its records purged
// by the statements in their order, a failing statement answered after the others ran; the failures
// inside a transaction the function started (aborted) and inside the caller's (left to it); missing
// interfaces; awkward names that purge only their own records.
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "com/error_codes.h"
#include "dictionary/awkward_names.h"
#include "dictionary/dataset_removal.h"
#include "dictionary/workspace_stand_in.h"
#include "interfaces/system_table_access.h"
#include "interfaces/workspace_services.h"
#include "workspace/system_table_fixture.h"

namespace sqlite_test {
namespace {

using dictionary_test::WorkspaceStandIn;
using Rows = std::vector<std::string>;
using Statements = std::vector<std::u16string>;

// Two classes, Poles (7) and Lines (8, a member of network 3), with a row in every table of class
// records, and a metadata document of another dataset type named Poles.
const char16_t* const kClassRows[] = {
    u"INSERT INTO GDB_ObjectClasses (ID, Name, CLSID) VALUES (7, 'Poles', '{P}'), (8, 'Lines', '{L}')",
    u"INSERT INTO GDB_FeatureClasses (ObjectClassID, FeatureType, GeomNetworkID) VALUES (7, 1, NULL), (8, 7, 3)",
    u"INSERT INTO GDB_Subtypes (ClassID, SubtypeCode, SubtypeName) VALUES (7, 1, 'a'), (8, 1, 'b')",
    u"INSERT INTO GDB_DefaultValues (ClassID, FieldName, Subtype) VALUES (7, 'F', 1), (8, 'G', 1)",
    u"INSERT INTO GDB_FieldInfo (ClassID, FieldName) VALUES (7, 'F'), (8, 'G')",
    u"INSERT INTO GDB_ValidRules (ID, RuleType, ClassID) VALUES (1, 1, 7), (2, 1, 8)",
    u"INSERT INTO GDB_AttrRules (RuleID, FieldName) VALUES (1, 'F'), (2, 'G')",
    u"INSERT INTO GDB_UserMetadata (Name, DatasetType) VALUES ('Poles', 5), ('Lines', 5), ('Poles', 10)",
};

// The networks Water (geometric 3, logical 12; members 20 and 21, junction rules 5 and 6, edge rule
// 9, an attribute rule 11 of its own ID) and Gas (geometric 4, logical 13; member 22, rule 10).
const char16_t* const kNetworkRows[] = {
    u"INSERT INTO GDB_GeomNetworks (ID, Name) VALUES (3, 'Water'), (4, 'Gas')",
    u"INSERT INTO GDB_Networks (ID, Name) VALUES (12, 'Water'), (13, 'Gas')",
    u"INSERT INTO GDB_ObjectClasses (ID, Name, CLSID) VALUES (20, 'Mains', '{M}'), (21, 'Valves', '{V}'), "
    u"(22, 'Pipes', '{P}')",
    u"INSERT INTO GDB_FeatureClasses (ObjectClassID, FeatureType, GeomNetworkID) VALUES (20, 8, 3), (21, 7, 3), "
    u"(22, 8, 4)",
    u"INSERT INTO GDB_ValidRules (ID, RuleType, ClassID) VALUES (5, 3, 3), (6, 3, 3), (9, 2, 3), (10, 3, 4), "
    u"(11, 1, 3)",
    u"INSERT INTO GDB_JnConnRules (RuleID, EdgeClassID, JunctionClassID) VALUES (5, 20, 21), (6, 20, 21), "
    u"(10, 22, 22)",
    u"INSERT INTO GDB_EdgeConnRules (RuleID, FromClassID, ToClassID) VALUES (9, 20, 20)",
    u"INSERT INTO GDB_NetClasses (ClassID, NetworkID) VALUES (20, 12), (22, 13)",
    u"INSERT INTO GDB_NetWeights (NetworkID, Name, WeightID) VALUES (12, 'Length', 1), (12, 'Cost', 2), "
    u"(13, 'Length', 1)",
    u"INSERT INTO GDB_NetWeightAsocs (NetworkID, WeightID, TableName) VALUES (12, 1, 'Mains'), (13, 1, 'Pipes')",
};

constexpr char16_t kFeatureClsid[] = u"{F92B7C5D-3952-404C-9151-6D0F3238CC54}";

// The statements that purge Water, in their order.
const Statements kWaterPurge = {
    u"UPDATE GDB_FeatureClasses SET FeatureType = 1, GeomNetworkID = NULL WHERE GeomNetworkID = 3",
    u"UPDATE GDB_ObjectClasses SET CLSID = '" + std::u16string(kFeatureClsid) + u"' WHERE ID IN (20,21)",
    u"DELETE FROM GDB_JnConnRules WHERE RuleID IN (5,6)",
    u"DELETE FROM GDB_EdgeConnRules WHERE RuleID IN (9)",
    u"DELETE FROM GDB_ValidRules WHERE ID IN (5,6,9)",
    u"DELETE FROM GDB_GeomNetworks WHERE ID = 3",
    u"DELETE FROM GDB_Networks WHERE ID = 12",
    u"DELETE FROM GDB_NetClasses WHERE NetworkID = 12",
    u"DELETE FROM GDB_NetWeights WHERE NetworkID = 12",
    u"DELETE FROM GDB_NetWeightAsocs WHERE NetworkID = 12",
};

class DatasetRemovalTest : public SystemTableTest {
 protected:
  void TearDown() override {
    As<ISystemTableAccess>(workspace_)->DropAllSystemTableCaches();
    PendingError();
  }

  void ExecuteAll(std::span<const char16_t* const> rows) {
    for (const char16_t* row : rows) ASSERT_EQ(Execute(row), S_OK) << Utf16ToUtf8(row);
  }

  bool InTransaction() {
    VARIANT_BOOL open = VARIANT_FALSE;
    EXPECT_EQ(As<IWorkspaceTransactions>(workspace_)->IsInTransaction(&open), S_OK);
    return open == VARIANT_TRUE;
  }

  // What each table of class records holds, in the order of the purge's deletes.
  Rows ClassRecords() {
    PlainConnection plain(path_);
    Rows records;
    for (const char* sql : {
             "SELECT group_concat(Name || ':' || DatasetType) FROM "
             "(SELECT Name, DatasetType FROM GDB_UserMetadata ORDER BY 1, 2)",
             "SELECT group_concat(ID) FROM (SELECT ID FROM GDB_ObjectClasses ORDER BY 1)",
             "SELECT group_concat(ObjectClassID) FROM (SELECT ObjectClassID FROM GDB_FeatureClasses ORDER BY 1)",
             "SELECT group_concat(ClassID) FROM (SELECT ClassID FROM GDB_Subtypes ORDER BY 1)",
             "SELECT group_concat(ClassID) FROM (SELECT ClassID FROM GDB_DefaultValues ORDER BY 1)",
             "SELECT group_concat(RuleID) FROM (SELECT RuleID FROM GDB_AttrRules ORDER BY 1)",
             "SELECT group_concat(ID) FROM (SELECT ID FROM GDB_ValidRules ORDER BY 1)",
             "SELECT group_concat(ClassID) FROM (SELECT ClassID FROM GDB_FieldInfo ORDER BY 1)",
         }) {
      records.push_back(plain.Rows(sql).at(0));
    }
    return records;
  }

  // What the network records hold, one entry per table ("<error>" for a table that cannot be read):
  // members, CLSIDs, rules, networks and the logical network's rows.
  Rows NetworkRecords() {
    PlainConnection plain(path_);
    Rows records;
    for (const char* sql : {
             "SELECT group_concat(ObjectClassID || ':' || FeatureType || ':' || ifnull(GeomNetworkID, 'NULL')) "
             "FROM (SELECT * FROM GDB_FeatureClasses ORDER BY 1)",
             "SELECT group_concat(ID || ':' || CLSID) FROM (SELECT * FROM GDB_ObjectClasses ORDER BY ID)",
             "SELECT group_concat(ID) FROM (SELECT ID FROM GDB_ValidRules ORDER BY 1)",
             "SELECT group_concat(RuleID) FROM (SELECT RuleID FROM GDB_JnConnRules ORDER BY 1)",
             "SELECT group_concat(RuleID) FROM GDB_EdgeConnRules",
             "SELECT group_concat(ID) FROM (SELECT ID FROM GDB_GeomNetworks ORDER BY 1)",
             "SELECT group_concat(ID) FROM (SELECT ID FROM GDB_Networks ORDER BY 1)",
             "SELECT group_concat(NetworkID) FROM GDB_NetClasses",
             "SELECT group_concat(NetworkID) FROM (SELECT NetworkID FROM GDB_NetWeights ORDER BY 1)",
             "SELECT group_concat(NetworkID) FROM GDB_NetWeightAsocs",
         }) {
      const Rows rows = plain.Rows(sql);
      records.push_back(rows.size() != 1 || rows[0].starts_with("error") ? "<error>" : rows[0]);
    }
    return records;
  }

  // The user tables of the network's names and of Keep, by name.
  Rows NetworkTables() {
    return PlainConnection(path_).Rows(
        "SELECT name FROM sqlite_master WHERE type = 'table' AND (name LIKE 'N\\_%' ESCAPE '\\' OR "
        "name LIKE 'Water%' OR name LIKE 'Gas%' OR name = 'Keep') ORDER BY name");
  }

  void CreateTables(std::initializer_list<const char16_t*> names) {
    for (const char16_t* name : names) CreateTableWithoutRecords(name, MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"Value"}}));
  }
};

const Rows kClassRecordsBefore = {"Lines:5,Poles:5,Poles:10", "7,8", "7,8", "7,8", "7,8", "1,2", "1,2", "7,8"};
const Rows kPolesPurged = {"Lines:5,Poles:10", "8", "8", "8", "8", "2", "2", "8"};

TEST_F(DatasetRemovalTest, ClassPurgedFromEveryTableOfClassRecords) {
  ExecuteAll(kClassRows);
  ASSERT_EQ(ClassRecords(), kClassRecordsBefore);
  LONG classId = -99;
  EXPECT_EQ(PurgeObjectClass(workspace_.Get(), BString(u"pOLES"), &classId, true), S_OK);
  EXPECT_EQ(classId, 7);
  EXPECT_EQ(ClassRecords(), kPolesPurged);
  EXPECT_FALSE(InTransaction());

  // A name no class has; a network member refused, then purged without the refusal.
  EXPECT_EQ(PurgeObjectClass(workspace_.Get(), BString(u"Poles"), &classId, true), S_FALSE);
  EXPECT_EQ(classId, -1);
  EXPECT_EQ(PurgeObjectClass(workspace_.Get(), BString(u"Lines"), &classId, true), kFeatureClassInGeometricNetwork);
  EXPECT_EQ(classId, 8);
  EXPECT_EQ(ClassRecords(), kPolesPurged);
  EXPECT_EQ(PurgeObjectClass(workspace_.Get(), BString(u"Lines"), &classId, false), S_OK);
  EXPECT_EQ(ClassRecords(), (Rows{"Poles:10", "NULL", "NULL", "NULL", "NULL", "NULL", "NULL", "NULL"}));
  EXPECT_EQ(PurgeObjectClass(workspace_.Get(), BString(u"Lines"), nullptr, false), E_POINTER);
}

TEST_F(DatasetRemovalTest, ClassPurgeFailureAbortsOnlyItsOwnTransaction) {
  ExecuteAll(kClassRows);
  // The last delete fails: its table is gone.
  ASSERT_EQ(Execute(u"DROP TABLE GDB_FieldInfo"), S_OK);
  Rows before = kClassRecordsBefore;
  before.back() = "error: no such table: GDB_FieldInfo";
  ASSERT_EQ(ClassRecords(), before);
  LONG classId = -99;
  EXPECT_TRUE(FAILED(PurgeObjectClass(workspace_.Get(), BString(u"Poles"), &classId, true)));
  EXPECT_FALSE(InTransaction());
  EXPECT_EQ(ClassRecords(), before);  // the transaction it started is aborted

  // Inside the caller's transaction the deletes before the failure are the caller's to keep.
  ASSERT_EQ(As<IWorkspaceTransactions>(workspace_)->StartTransaction(), S_OK);
  EXPECT_TRUE(FAILED(PurgeObjectClass(workspace_.Get(), BString(u"Poles"), &classId, true)));
  EXPECT_TRUE(InTransaction());
  ASSERT_EQ(As<IWorkspaceTransactions>(workspace_)->CommitTransaction(), S_OK);
  Rows purged = kPolesPurged;
  purged.back() = before.back();
  EXPECT_EQ(ClassRecords(), purged);
}

TEST_F(DatasetRemovalTest, ClassPurgeWithoutItsInterfaces) {
  ExecuteAll(kClassRows);
  LONG classId = -99;
  for (const IID& hidden : {IID_ISqlNameRules, IID_ISystemTableNaming, IID_IWorkspaceTableAccess}) {
    WorkspaceStandIn lacking(workspace_.Get(), 1, {hidden});
    EXPECT_EQ(PurgeObjectClass(&lacking, BString(u"Poles"), &classId, true), E_NOINTERFACE);
  }
  // Found through the object-class cache, the class's metadata delete runs before a delete needs
  // the table access: the transaction it ran in is aborted.
  ASSERT_EQ(As<ISystemTableAccess>(workspace_)->CreateSystemTableCache(1), S_OK);
  WorkspaceStandIn noAccess(workspace_.Get(), 1, {IID_IWorkspaceTableAccess});
  EXPECT_EQ(PurgeObjectClass(&noAccess, BString(u"Poles"), &classId, false), E_NOINTERFACE);
  EXPECT_EQ(classId, 7);
  EXPECT_EQ(noAccess.Statements().size(), 1u);
  EXPECT_FALSE(InTransaction());
  EXPECT_EQ(ClassRecords(), kClassRecordsBefore);
}

const Rows kWaterTables = {"Keep",          "N_12_Desc",    "N_12_E1",   "N_12_E2",     "N_12_EDesc",
                           "N_12_EStatus",  "N_12_ETopo",   "N_12_FloDir", "N_12_J1",   "N_12_J2",
                           "N_12_JDesc",    "N_12_JStatus", "N_12_JTopo",  "N_12_JTopo2", "N_12_Props",
                           "Water_BUILDERR", "Water_Junctions"};

TEST_F(DatasetRemovalTest, NetworkTablesDroppedOnceNoCursorIsMidWalk) {
  ExecuteAll(kNetworkRows);
  CreateTables({u"Keep", u"Water_Junctions", u"Water_BUILDERR", u"N_12_Props", u"N_12_JTopo2", u"N_12_JTopo",
                u"N_12_JStatus", u"N_12_JDesc", u"N_12_FloDir", u"N_12_ETopo", u"N_12_EStatus", u"N_12_EDesc",
                u"N_12_Desc", u"N_12_J1", u"N_12_E1", u"N_12_J2", u"N_12_E2"});
  const char16_t* const junctionClass[] = {
      u"INSERT INTO GDB_ObjectClasses (ID, Name, CLSID) VALUES (30, 'Water_Junctions', '{J}')",
      u"INSERT INTO GDB_FeatureClasses (ObjectClassID, FeatureType, GeomNetworkID) VALUES (30, 7, 3)",
      u"INSERT INTO GDB_FieldInfo (ClassID, FieldName) VALUES (30, 'F')",
  };
  ExecuteAll(junctionClass);
  ASSERT_EQ(NetworkTables(), kWaterTables);
  auto keep = OpenTable(u"Keep");
  Insert(keep.Get(), {Variant(), Variant(int32_t{1})});
  Insert(keep.Get(), {Variant(), Variant(int32_t{2})});
  const Rows junctionRecords = PlainConnection(path_).Rows(
      "SELECT (SELECT COUNT(*) FROM GDB_ObjectClasses WHERE ID = 30) + "
      "(SELECT COUNT(*) FROM GDB_FieldInfo WHERE ClassID = 30)");
  ASSERT_EQ(junctionRecords, Rows{"2"});

  {
    // The caller's cursor in the middle of its rows: no table can be dropped, and the first refused
    // drop (the junction class's, after its records were purged) ends the function with the
    // provider's kObjectLocked and its report; no later table is tried.
    InterfacePtr<IRowCursor> cursor;
    InterfacePtr<IStoredRow> row;
    ASSERT_EQ(keep->Search(nullptr, VARIANT_FALSE, cursor.Reset()), S_OK);
    ASSERT_EQ(cursor->NextRow(row.Reset()), S_OK);
    EXPECT_EQ(DropGeometricNetworkTables(workspace_.Get(), BString(u"Water")), kObjectLocked);
    EXPECT_NE(PendingError(), u"");
    EXPECT_EQ(NetworkTables(), kWaterTables);
  }
  EXPECT_EQ(PlainConnection(path_).Rows(
                "SELECT (SELECT COUNT(*) FROM GDB_ObjectClasses WHERE ID = 30) + "
                "(SELECT COUNT(*) FROM GDB_FieldInfo WHERE ClassID = 30)"),
            Rows{"0"});
  ExecuteAll(junctionClass);

  // Without a cursor of the caller's every table goes: the function's own look-ups hold none.
  EXPECT_EQ(DropGeometricNetworkTables(workspace_.Get(), BString(u"Water")), S_OK);
  EXPECT_EQ(NetworkTables(), Rows{"Keep"});
  EXPECT_EQ(PlainConnection(path_).Rows("SELECT COUNT(*) FROM GDB_ObjectClasses WHERE ID = 30"), Rows{"0"});
  // The records the purge removes are still there.
  EXPECT_EQ(PlainConnection(path_).Rows("SELECT group_concat(ID) FROM GDB_Networks"), Rows{"12,13"});
}

TEST_F(DatasetRemovalTest, NetworkTablesWithoutLogicalNetworkOrJunctionClass) {
  // Sewer: no logical network, and a "_Junctions" class that is no network member.
  CreateTables({u"Keep", u"Sewer_Junctions", u"Sewer_BUILDERR"});
  ASSERT_EQ(Execute(u"INSERT INTO GDB_GeomNetworks (ID, Name) VALUES (5, 'Sewer')"), S_OK);
  ASSERT_EQ(Execute(u"INSERT INTO GDB_ObjectClasses (ID, Name, CLSID) VALUES (31, 'Sewer_Junctions', '{J}')"), S_OK);
  ASSERT_EQ(Execute(u"INSERT INTO GDB_FeatureClasses (ObjectClassID, FeatureType) VALUES (31, 1)"), S_OK);
  WorkspaceStandIn recorded(workspace_.Get(), 1);
  EXPECT_EQ(DropGeometricNetworkTables(&recorded, BString(u"Sewer")), S_OK);
  EXPECT_EQ(PendingError(), u"");
  EXPECT_EQ(recorded.Statements(), Statements{});  // no class purged
  EXPECT_EQ(PlainConnection(path_).Rows("SELECT name FROM sqlite_master WHERE type = 'table' AND name IN "
                                        "('Keep', 'Sewer_Junctions', 'Sewer_BUILDERR') ORDER BY name"),
            (Rows{"Keep", "Sewer_Junctions"}));

  for (const IID& hidden : {IID_ISystemTableNaming, IID_IWorkspaceObjectCache}) {
    WorkspaceStandIn lacking(workspace_.Get(), 1, {hidden});
    EXPECT_EQ(DropGeometricNetworkTables(&lacking, BString(u"Sewer")), E_NOINTERFACE);
  }
  // A look-up that fails ends the drop: two logical networks of one name.
  CreateTables({u"Sewer_BUILDERR"});
  ASSERT_EQ(Execute(u"INSERT INTO GDB_Networks (Name) VALUES ('Sewer'), ('Sewer')"), S_OK);
  EXPECT_EQ(DropGeometricNetworkTables(workspace_.Get(), BString(u"Sewer")), E_FAIL);
  EXPECT_EQ(PlainConnection(path_).Rows("SELECT COUNT(*) FROM sqlite_master WHERE name = 'Sewer_BUILDERR'"),
            Rows{"0"});  // dropped before the look-up
}

const Rows kNetworkRecordsBefore = {"20:8:3,21:7:3,22:8:4", "20:{M},21:{V},22:{P}", "5,6,9,10,11", "5,6,10", "9",
                                    "3,4",  "12,13", "12,13", "12,12,13", "12,13"};

// The records once Water is purged; `netClasses` what GDB_NetClasses then reads.
Rows WaterPurged(const std::string& netClasses) {
  const std::string feature = Utf16ToUtf8(kFeatureClsid);
  return {"20:1:NULL,21:1:NULL,22:8:4", "20:" + feature + ",21:" + feature + ",22:{P}", "10,11", "10", "NULL", "4",
          "13", netClasses, "13", "13"};
}

TEST_F(DatasetRemovalTest, NetworkRecordsPurgedByTheStatementsInTheirOrder) {
  ExecuteAll(kNetworkRows);
  ASSERT_EQ(NetworkRecords(), kNetworkRecordsBefore);
  WorkspaceStandIn recorded(workspace_.Get(), 1);
  EXPECT_EQ(PurgeGeometricNetwork(&recorded, BString(u"WATER")), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(recorded.Statements(), kWaterPurge);
  EXPECT_EQ(NetworkRecords(), WaterPurged("13"));
  EXPECT_FALSE(InTransaction());
  // Gone: nothing run.
  EXPECT_EQ(PurgeGeometricNetwork(&recorded, BString(u"Water")), S_FALSE);
  EXPECT_EQ(recorded.Statements().size(), kWaterPurge.size());

  // Without members, rules or a logical network: the member update runs, the CLSID update does not,
  // and nothing of GDB_Networks is touched.
  ASSERT_EQ(Execute(u"INSERT INTO GDB_GeomNetworks (ID, Name) VALUES (6, 'Bare')"), S_OK);
  WorkspaceStandIn bare(workspace_.Get(), 1);
  EXPECT_EQ(PurgeGeometricNetwork(&bare, BString(u"Bare")), S_OK);
  EXPECT_EQ(bare.Statements(),
            (Statements{u"UPDATE GDB_FeatureClasses SET FeatureType = 1, GeomNetworkID = NULL WHERE GeomNetworkID = 6",
                        u"DELETE FROM GDB_GeomNetworks WHERE ID = 6"}));
  EXPECT_EQ(PlainConnection(path_).Rows("SELECT group_concat(ID) FROM GDB_GeomNetworks"), Rows{"4"});

  for (const IID& hidden : {IID_ISqlNameRules, IID_ISystemTableNaming, IID_IWorkspaceTableAccess}) {
    WorkspaceStandIn lacking(workspace_.Get(), 1, {hidden});
    EXPECT_EQ(PurgeGeometricNetwork(&lacking, BString(u"Gas")), E_NOINTERFACE);
    EXPECT_EQ(DeleteConnectivityRulesOfNetwork(&lacking, 4), E_NOINTERFACE);
    EXPECT_EQ(lacking.Statements(), Statements{});
  }
}

TEST_F(DatasetRemovalTest, NetworkPurgeRunsEveryStatementAndAnswersTheFirstFailure) {
  ExecuteAll(kNetworkRows);
  // The delete of the network classes fails: its table is gone.
  ASSERT_EQ(Execute(u"DROP TABLE GDB_NetClasses"), S_OK);
  Rows before = kNetworkRecordsBefore;
  before[7] = "<error>";
  WorkspaceStandIn recorded(workspace_.Get(), 1);
  EXPECT_TRUE(FAILED(PurgeGeometricNetwork(&recorded, BString(u"Water"))));
  EXPECT_EQ(recorded.Statements(), kWaterPurge);  // the statements after the failing one ran too
  EXPECT_FALSE(InTransaction());
  EXPECT_EQ(NetworkRecords(), before);  // aborted: the transaction was the purge's own

  // Inside the caller's transaction: the same answer, the transaction left open with what ran.
  WorkspaceStandIn enclosed(workspace_.Get(), 1);
  ASSERT_EQ(As<IWorkspaceTransactions>(workspace_)->StartTransaction(), S_OK);
  EXPECT_TRUE(FAILED(PurgeGeometricNetwork(&enclosed, BString(u"Water"))));
  EXPECT_EQ(enclosed.Statements(), kWaterPurge);
  EXPECT_TRUE(InTransaction());
  ASSERT_EQ(As<IWorkspaceTransactions>(workspace_)->CommitTransaction(), S_OK);
  EXPECT_EQ(NetworkRecords(), WaterPurged("<error>"));
}

TEST_F(DatasetRemovalTest, ConnectivityRulesOfANetwork) {
  ExecuteAll(kNetworkRows);
  WorkspaceStandIn recorded(workspace_.Get(), 1);
  EXPECT_EQ(DeleteConnectivityRulesOfNetwork(&recorded, 7), S_OK);  // no rules: nothing run
  EXPECT_EQ(DeleteConnectivityRulesOfNetwork(&recorded, 3), S_OK);
  EXPECT_EQ(recorded.Statements(), Statements(kWaterPurge.begin() + 2, kWaterPurge.begin() + 5));
  EXPECT_EQ(PlainConnection(path_).Rows("SELECT group_concat(ID) FROM GDB_ValidRules"), Rows{"10,11"});

  // A rule table that cannot be read: the listing's failure, nothing deleted.
  ASSERT_EQ(Execute(u"DROP TABLE GDB_EdgeConnRules"), S_OK);
  WorkspaceStandIn failing(workspace_.Get(), 1);
  EXPECT_TRUE(FAILED(DeleteConnectivityRulesOfNetwork(&failing, 4)));
  EXPECT_EQ(failing.Statements(), Statements{});
  EXPECT_EQ(PlainConnection(path_).Rows("SELECT group_concat(RuleID) FROM GDB_JnConnRules"), Rows{"10"});
}

TEST_F(DatasetRemovalTest, AwkwardNamesPurgeOnlyTheirOwnRecords) {
  const auto& names = dictionary_test::kAwkwardNames;
  const LONG count = LONG(std::size(names));
  // Each name a class with its metadata document, and a geometric network.
  const std::pair<BSTR, BSTR> named[] = {{GDB_ObjectClasses::kTable, GDB_ObjectClasses::Name},
                                         {GDB_UserMetadata::kTable, GDB_UserMetadata::Name},
                                         {GDB_GeomNetworks::kTable, GDB_GeomNetworks::Name}};
  for (const auto& [tableName, column] : named) {
    auto table = OpenTable(tableName);
    LONG position = -1;
    ASSERT_EQ(table->FindField(column, &position), S_OK);
    for (const auto& n : names) {
      InterfacePtr<IRowValues> buffer;
      InterfacePtr<IRowCursor> cursor;
      ASSERT_EQ(table->CreateRowBuffer(buffer.Reset()), S_OK);
      ASSERT_EQ(table->Insert(VARIANT_FALSE, cursor.Reset()), S_OK);
      ASSERT_EQ(buffer->PutValue(position, Variant(n.stored)), S_OK);
      ASSERT_EQ(cursor->InsertRow(buffer.Get(), nullptr), S_OK) << Utf16ToUtf8(PendingError());
    }
  }
  ASSERT_EQ(Execute(u"UPDATE GDB_UserMetadata SET DatasetType = 5"), S_OK);
  for (LONG i = 0; i < count; ++i) {
    SCOPED_TRACE(Utf16ToUtf8(names[i].stored));
    LONG classId = -99;
    EXPECT_EQ(PurgeObjectClass(workspace_.Get(), BString(names[i].otherCase), &classId, true), S_OK);
    EXPECT_EQ(PurgeGeometricNetwork(workspace_.Get(), BString(names[i].otherCase)), S_OK);
    const std::string left = std::to_string(count - i - 1);
    EXPECT_EQ(PlainConnection(path_).Rows("SELECT (SELECT COUNT(*) FROM GDB_ObjectClasses) || '|' || (SELECT "
                                          "COUNT(*) FROM GDB_UserMetadata) || '|' || (SELECT COUNT(*) FROM "
                                          "GDB_GeomNetworks)"),
              Rows{left + "|" + left + "|" + left});
  }
}

}  // namespace
}  // namespace sqlite_test
