// A network's weights, weight associations, member classes and connectivity rules copied between two
// real files: rows under the destination network or class with new IDs, class IDs (those inside the
// Junctions blob too) mapped exactly through a copy map, a record naming an unmapped class left out
// whole, malformed Junctions blobs refused with nothing of their rule written, IsDefault across
// files of older releases, and which side a copy reaches when. Then the weight IDs of a network.
#include "dictionary/network_records.h"

#include <cstdio>
#include <string>
#include <vector>

#include "com/method_bodies.h"
#include "com/object_base.h"
#include "dictionary/workspace_stand_in.h"
#include "test_support/dataset_mapping.h"
#include "workspace/system_table_fixture.h"

namespace sqlite_test {
namespace {

using dictionary_test::WorkspaceStandIn;
using test_support::DatasetMapping;

// The little-endian bytes of `fields` as SQLite shows them (hex()), and as a blob literal.
std::string HexOf(std::initializer_list<int32_t> fields) {
  // For example 90 is 0x5A and gives "5A000000". The digits are upper case because SQLite's hex()
  // writes them so and the results are compared as text.
  std::string hex;
  // Two digits and the terminating null that snprintf writes.
  char byte[3];
  for (int32_t field : fields)
    for (int i = 0; i < 4; ++i) {
      // The field is made unsigned before the shift, so a negative value gives its two's
      // complement bytes: -1 becomes "FFFFFFFF".
      std::snprintf(byte, sizeof byte, "%02X", unsigned(uint32_t(field) >> (8 * i)) & 0xFFu);
      hex += byte;
    }
  return hex;
}
// The fields {0, 8, 1} become X'000000000800000001000000', a literal that can be pasted into an
// INSERT statement.
std::u16string BlobLiteral(std::initializer_list<int32_t> fields) { return u"X'" + Wide(HexOf(fields)) + u"'"; }

// The LEFT JOIN keeps a GDB_ValidRules row that has no edge row, so a half-written rule would show
// up with NULL columns. The last column is then empty instead of NULL, because hex(NULL) is an
// empty text in SQLite.
constexpr char kEdgeRules[] =
    "SELECT V.RuleType, V.ClassID, V.RuleCategory, V.HelpString, E.FromClassID, E.FromSubtype, E.ToClassID, "
    "E.ToSubtype, hex(E.Junctions) FROM GDB_ValidRules V LEFT JOIN GDB_EdgeConnRules E ON E.RuleID = V.ID "
    "ORDER BY V.ID";
// Also a LEFT JOIN, so that a rule row copied without its junction row would be seen.
constexpr char kJunctionRules[] =
    "SELECT V.RuleType, V.ClassID, V.HelpString, J.EdgeClassID, J.EdgeSubtype, J.EdgeMinCard, J.EdgeMaxCard, "
    "J.JunctionClassID, J.JunctionSubtype, J.JunctionMinCard, J.JunctionMaxCard, J.IsDefault FROM GDB_ValidRules V "
    "LEFT JOIN GDB_JnConnRules J ON J.RuleID = V.ID ORDER BY V.ID";
// For a file whose GDB_JnConnRules lacks IsDefault: naming that column would make the whole query
// fail.
constexpr char kJunctionRulesOld[] =
    "SELECT V.RuleType, V.ClassID, J.EdgeClassID, J.JunctionClassID, J.JunctionMaxCard FROM GDB_ValidRules V "
    "JOIN GDB_JnConnRules J ON J.RuleID = V.ID ORDER BY V.ID";

// In these tests workspace_ is the source and Destination() the target. The fixture prepares one
// rule in the target and a map from source class IDs to target class IDs, with class 6
// deliberately unmapped.
class NetworkRecordsTest : public TwoFileTest {
 protected:
  void SetUp() override {
    TwoFileTest::SetUp();
    // A rule already there, so that the copies' rule IDs are the destination's own.
    ASSERT_EQ(Execute(Destination(), u"INSERT INTO GDB_ValidRules (ID, RuleType, ClassID) VALUES (40, 1, 99)"), S_OK);
    // Source classes 7, 8 and 9 were copied as 70, 80 and 90; class 6 was not copied.
    mapping_ = test_support::NewDatasetMapping(&map_);
    map_->Map(7, 70);
    map_->Map(8, 80);
    map_->Map(9, 90);
  }

  // Declaring this overload hides the Execute inherited from the base class; the using declaration
  // after it brings the one-argument form back for the source file.
  static HRESULT Execute(IWorkspace* workspace, const std::u16string& sql) {
    return workspace->ExecuteSQL(BString(sql.c_str()));
  }
  using SqliteTest::Execute;

  // Adds a source edge rule of class `classId` with its Junctions value written as `junctions`.
  void AddEdgeRule(LONG ruleId, LONG classId, LONG from, LONG to, const std::u16string& junctions) {
    // The same ID goes into GDB_ValidRules.ID and GDB_EdgeConnRules.RuleID, which is how the two
    // halves of a rule are joined.
    const std::u16string id = Wide(std::to_string(ruleId));
    ASSERT_EQ(Execute(workspace_.Get(), u"INSERT INTO GDB_ValidRules (ID, RuleType, ClassID, RuleCategory, HelpString) "
                                        u"VALUES (" + id + u", 2, " + Wide(std::to_string(classId)) +
                                            u", 4, 'O''Brien''s edge')"),
              S_OK);
    // The junctions text is pasted in as SQL and not quoted, so a caller can pass a blob literal,
    // a malformed one or NULL. Subtypes are fixed at 1 for the from side and 2 for the to side.
    ASSERT_EQ(Execute(workspace_.Get(), u"INSERT INTO GDB_EdgeConnRules (RuleID, FromClassID, FromSubtype, ToClassID, "
                                        u"ToSubtype, Junctions) VALUES (" + id + u", " + Wide(std::to_string(from)) +
                                            u", 1, " + Wide(std::to_string(to)) + u", 2, " + junctions + u")"),
              S_OK);
  }

  InterfacePtr<ITransferContext> mapping_;
  // Points at the object held by mapping_ and owns nothing; the tests use it to add class pairs.
  DatasetMapping* map_ = nullptr;
};

TEST_F(NetworkRecordsTest, WeightsAndAssociationsCopiedUnderTheDestinationNetwork) {
  // The row of network 4 has the same weight ID as 'Length', so a copy that selected by weight
  // instead of network would bring it along. The doubled quotes store a single apostrophe, which
  // must survive the copy.
  ASSERT_EQ(Execute(u"INSERT INTO GDB_NetWeights (NetworkID, Name, WeightID, WeightType, BitGateSize) VALUES "
                    u"(3, 'Length', 1, 3, 0), (4, 'Other', 1, 1, 0), (3, 'O''Brien''s gate', 2, 5, 8)"),
            S_OK);
  ASSERT_EQ(Execute(u"INSERT INTO GDB_NetWeightAsocs (NetworkID, WeightID, TableName, FieldName) VALUES "
                    u"(3, 1, 'PIPES', 'Shape_Length'), (4, 1, 'X', 'Y'), (3, 2, 'Väter', 'Gate')"),
            S_OK);
  // OID 20 is taken in the destination, so the copies are expected at 21 and 22. This row belongs
  // to network 1 and must stay as it is.
  ASSERT_EQ(Execute(Destination(), u"INSERT INTO GDB_NetWeights (OID, NetworkID, Name, WeightID) VALUES "
                                   u"(20, 1, 'Kept', 1)"),
            S_OK);
  // The last two arguments are the source network and the destination network: rows of 3 arrive
  // under 8. Weight IDs are carried over unchanged, which keeps the associations pointing at their
  // weights.
  EXPECT_EQ(CopyNetworkWeightRecords(workspace_.Get(), Destination(), 3, 8), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(CopyNetworkWeightAssociationRecords(workspace_.Get(), Destination(), 3, 8), S_OK);
  EXPECT_EQ(DestinationRows("SELECT OID, NetworkID, Name, WeightID, WeightType, BitGateSize FROM GDB_NetWeights "
                            "ORDER BY OID"),
            (std::vector<std::string>{"20|1|Kept|1|NULL|NULL", "21|8|Length|1|3|0", "22|8|O'Brien's gate|2|5|8"}));
  EXPECT_EQ(DestinationRows("SELECT NetworkID, WeightID, TableName, FieldName FROM GDB_NetWeightAsocs "
                            "ORDER BY WeightID"),
            (std::vector<std::string>{"8|1|PIPES|Shape_Length", "8|2|Väter|Gate"}));
}

TEST_F(NetworkRecordsTest, CopiesReachTheDestinationOnlyWhenTheyMust) {
  ASSERT_EQ(Execute(u"INSERT INTO GDB_NetWeights (NetworkID, Name, WeightID) VALUES (3, 'Length', 1)"), S_OK);
  // Only class 7 has an edge rule and no class has a junction rule, so the cases below can choose
  // between a copy with work to do and one without.
  AddEdgeRule(10, 7, 8, 9, BlobLiteral({0, 8, 0}));
  // A destination without its system-table interfaces shows whether a copy reached for it.
  WorkspaceStandIn closed(Destination(), 1, {IID_ISystemTableNaming, IID_IWorkspaceTableAccess});
  // These two hide one interface each on the source side. For edge rules the answers differ:
  // missing table access gives E_FAIL, missing naming gives E_NOINTERFACE.
  WorkspaceStandIn noAccess(workspace_.Get(), 1, {IID_IWorkspaceTableAccess});
  WorkspaceStandIn noNaming(workspace_.Get(), 1, {IID_ISystemTableNaming});
  ITransferContext* map = mapping_.Get();
  // The copies run while this array is being initialised, in the order listed; the loop afterwards
  // only compares the stored answers. S_FALSE with the closed destination shows that a copy with
  // nothing to do never needed its interfaces.
  const CalledAnswer cases[] = {
      {"weights of a network without any", CopyNetworkWeightRecords(workspace_.Get(), &closed, 5, 8), S_FALSE},
      {"associations without any", CopyNetworkWeightAssociationRecords(workspace_.Get(), &closed, 3, 8), S_FALSE},
      {"weights", CopyNetworkWeightRecords(workspace_.Get(), &closed, 3, 8), E_NOINTERFACE},
      {"weights, source without naming", CopyNetworkWeightRecords(&noNaming, Destination(), 3, 8), E_NOINTERFACE},
      // The network-class copy opens the destination before it reads.
      {"network classes without any", CopyNetworkClassRecords(map, workspace_.Get(), &closed, 5, 8), E_NOINTERFACE},
      {"network classes without a map", CopyNetworkClassRecords(nullptr, workspace_.Get(), Destination(), 3, 8),
       E_POINTER},
      {"edge rules of a class without any", CopyEdgeConnectivityRuleRecords(map, workspace_.Get(), &closed, 8, 80),
       S_FALSE},
      {"junction rules without any", CopyJunctionConnectivityRuleRecords(map, workspace_.Get(), &closed, 7, 70),
       S_FALSE},
      {"edge rules", CopyEdgeConnectivityRuleRecords(map, workspace_.Get(), &closed, 7, 70), E_NOINTERFACE},
      {"edge rules, source without access", CopyEdgeConnectivityRuleRecords(map, &noAccess, Destination(), 7, 70),
       E_FAIL},
      {"edge rules, source without naming", CopyEdgeConnectivityRuleRecords(map, &noNaming, Destination(), 7, 70),
       E_NOINTERFACE},
      {"junction rules, source without naming",
       CopyJunctionConnectivityRuleRecords(map, &noNaming, Destination(), 7, 70), E_NOINTERFACE},
      {"edge rules without a map", CopyEdgeConnectivityRuleRecords(nullptr, workspace_.Get(), Destination(), 7, 70),
       E_POINTER},
  };
  for (const auto& c : cases) EXPECT_EQ(c.answer, c.expected) << c.what;
  // Several of the failing calls were given the real destination, so these counts show that they
  // wrote nothing. The one rule left is the row from SetUp.
  EXPECT_EQ(DestinationRows("SELECT COUNT(*) FROM GDB_NetWeights"), std::vector<std::string>{"0"});
  EXPECT_EQ(DestinationRows("SELECT COUNT(*) FROM GDB_ValidRules"), std::vector<std::string>{"1"});
}

TEST_F(NetworkRecordsTest, NetworkClassesMappedAndUnmappedOnesLeftOut) {
  // Class 6 is in the right network but unmapped, and class 9 is mapped but in another network;
  // each must be missing from the result for its own reason.
  ASSERT_EQ(Execute(u"INSERT INTO GDB_NetClasses (ClassID, NetworkID, EnabledField, AncillaryRole, AncillaryField) "
                    u"VALUES (7, 3, 'Enabled', 0, NULL), (6, 3, 'Lost', 1, 'Role'), (8, 3, 'Ein''s', 2, 'Rolle'), "
                    u"(9, 4, 'Other network', 0, NULL)"),
            S_OK);
  // Leaving out class 6 still gives S_OK here, unlike the rule copies, which answer S_FALSE when
  // they leave a rule out.
  EXPECT_EQ(CopyNetworkClassRecords(mapping_.Get(), workspace_.Get(), Destination(), 3, 8), S_OK)
      << Utf16ToUtf8(PendingError());
  // Network 5 has no classes: the answer is S_OK and the rows compared below stay at two.
  EXPECT_EQ(CopyNetworkClassRecords(mapping_.Get(), workspace_.Get(), Destination(), 5, 8), S_OK);
  EXPECT_EQ(DestinationRows("SELECT ClassID, NetworkID, EnabledField, AncillaryRole, AncillaryField "
                            "FROM GDB_NetClasses ORDER BY ClassID"),
            (std::vector<std::string>{"70|8|Enabled|0|NULL", "80|8|Ein's|2|Rolle"}));
}

// A copy map whose look-ups fail with `failure`, or hand out an entry that is no ITransferredDataset.
class BrokenMapping final : public ComObject<ITransferContext> {
 public:
  // A failing code is returned from the look-up as it is. S_OK makes the look-up succeed with an
  // entry of the wrong kind.
  explicit BrokenMapping(HRESULT failure) : ComObjectOn(nullptr), failure_(failure) {}
  HRESULT FindByID(LONG, LONG, IUnknown** entry) override {
    *entry = nullptr;
    if (FAILED(failure_)) return failure_;
    *entry = static_cast<ITransferContext*>(this);
    // The caller receives its own reference to the entry and releases it, so the object must count
    // one more for handing itself out.
    AddRef();
    return S_OK;
  }
  // FindByID is the only operation with behaviour; a copy that called one of the others would get
  // a failure instead of the answer expected below.
  HRESULT ReservedContext2() override { return ReturnNotImplemented(); }
  HRESULT FindByName(BSTR, LONG, IUnknown**) override { return ReturnNotImplemented(); }
  HRESULT ReservedContext4() override { return ReturnNotImplemented(); }
  HRESULT ReservedContext5() override { return ReturnNotImplemented(); }
  HRESULT ReservedContext6() override { return ReturnNotImplemented(); }
  HRESULT ReservedContext7() override { return ReturnNotImplemented(); }
  HRESULT ReservedContext8() override { return ReturnNotImplemented(); }
  HRESULT RuleIdMap(IIdMap**) override { return ReturnNotImplemented(); }

 private:
  HRESULT failure_;
};

TEST_F(NetworkRecordsTest, FailingMapsEndTheCopiesBeforeTheRecordIsWritten) {
  ASSERT_EQ(Execute(u"INSERT INTO GDB_NetClasses (ClassID, NetworkID, EnabledField) VALUES (7, 3, 'Enabled')"), S_OK);
  AddEdgeRule(10, 7, 8, 9, BlobLiteral({0, 8, 0}));
  for (HRESULT failure : {E_ACCESSDENIED, S_OK}) {
    InterfacePtr<ITransferContext> broken;
    // Attach takes over the reference of the new object without adding another.
    broken.Attach(NewComObject<BrokenMapping>(failure));
    // With S_OK the look-up itself works and the failure comes one step later, when the entry does
    // not offer ITransferredDataset. Any other code must come through the copy unchanged.
    const HRESULT expected = failure == S_OK ? E_NOINTERFACE : failure;
    EXPECT_EQ(CopyNetworkClassRecords(broken.Get(), workspace_.Get(), Destination(), 3, 8), expected);
    EXPECT_EQ(CopyEdgeConnectivityRuleRecords(broken.Get(), workspace_.Get(), Destination(), 7, 70), expected);
  }
  // The class IDs are mapped before the first insert. Written in the other order, the edge copy
  // would leave a GDB_ValidRules row without its GDB_EdgeConnRules row.
  EXPECT_EQ(DestinationRows("SELECT COUNT(*) FROM GDB_NetClasses"), std::vector<std::string>{"0"});
  EXPECT_EQ(DestinationRows("SELECT COUNT(*) FROM GDB_ValidRules"), std::vector<std::string>{"1"});
}

// The blob is a run of 32-bit fields: the entry count, the default class and its subtype, then all
// entry classes, then all entry subtypes. So {2, 9, 3, 9, 8, 5, 6} becomes {2, 90, 3, 90, 80, 5,
// 6}: only the class positions are mapped, and count and subtypes keep their values.
TEST_F(NetworkRecordsTest, EdgeRulesWithTheirJunctionsMappedExactly) {
  // Rule 10: two junction entries (classes 9 and 8, subtypes 5 and 6), default class 9 subtype 3.
  AddEdgeRule(10, 7, 8, 9, BlobLiteral({2, 9, 3, 9, 8, 5, 6}));
  // Rule 11: no junction entry. Rule 12 names class 6 inside its blob, rule 13 as ToClassID; rule 14
  // belongs to another class.
  AddEdgeRule(11, 7, 9, 9, BlobLiteral({0, 8, 1}));
  // The rule's own from and to classes are mapped; class 6 appears only as the blob's single
  // entry, with subtype 5. The whole rule must still be left out, not just that entry.
  AddEdgeRule(12, 7, 8, 9, BlobLiteral({1, 9, 3, 6, 5}));
  AddEdgeRule(13, 7, 8, 6, BlobLiteral({0, 8, 1}));
  AddEdgeRule(14, 8, 8, 9, BlobLiteral({0, 8, 1}));
  // S_FALSE although rules 10 and 11 were written, because rules 12 and 13 were left out.
  EXPECT_EQ(CopyEdgeConnectivityRuleRecords(mapping_.Get(), workspace_.Get(), Destination(), 7, 70), S_FALSE)
      << Utf16ToUtf8(PendingError());
  // No GDB_ValidRules row without its rule row, and every blob's count and subtypes as they were.
  EXPECT_EQ(DestinationRows(kEdgeRules),
            (std::vector<std::string>{"1|99|NULL|NULL|NULL|NULL|NULL|NULL|",
                                      "2|70|4|O'Brien's edge|80|1|90|2|" + HexOf({2, 90, 3, 90, 80, 5, 6}),
                                      "2|70|4|O'Brien's edge|90|1|90|2|" + HexOf({0, 80, 1})}));
  // The source is as it was.
  EXPECT_EQ(PlainConnection(path_).Rows("SELECT hex(Junctions) FROM GDB_EdgeConnRules WHERE RuleID = 10"),
            std::vector<std::string>{HexOf({2, 9, 3, 9, 8, 5, 6})});
}

// A blob must be exactly 12 + 8 * count bytes long. The cases have 8 bytes, 21 bytes where a count
// of 2 needs 28, a count of -1, and 16 bytes where a count of 0 needs 12. NULL is refused as a
// wrong type.
TEST_F(NetworkRecordsTest, MalformedJunctionsRefusedWithNothingOfTheirRuleWritten) {
  const struct {
    const char16_t* junctions;
    HRESULT expected;
  } cases[] = {
      {u"X'0000000008000000'", E_UNEXPECTED},                 // shorter than the 12 fixed bytes
      {u"X'020000000800000001000000080000000500000000'", E_UNEXPECTED},  // count 2, room for one entry
      {u"X'FFFFFFFF0800000001000000'", E_UNEXPECTED},         // a negative count
      {u"X'00000000080000000100000000000000'", E_UNEXPECTED},  // bytes beyond the entries
      {u"NULL", DISP_E_TYPEMISMATCH},
  };
  LONG ruleId = 100, classId = 200;
  for (const auto& c : cases) {
    // Each case gets its own class, so the copy meets only that case's rule and not the malformed
    // ones added before. The first case uses class 201, mapped to 1201, and rule 101.
    ++classId;
    map_->Map(classId, classId + 1000);
    AddEdgeRule(++ruleId, classId, 8, 9, c.junctions);
    EXPECT_EQ(CopyEdgeConnectivityRuleRecords(mapping_.Get(), workspace_.Get(), Destination(), classId, 70),
              c.expected)
        << Utf16ToUtf8(c.junctions);
  }
  // The blob is checked before anything is inserted, so neither table holds a trace of the refused
  // rules.
  EXPECT_EQ(DestinationRows("SELECT COUNT(*) FROM GDB_ValidRules"), std::vector<std::string>{"1"});
  EXPECT_EQ(DestinationRows("SELECT COUNT(*) FROM GDB_EdgeConnRules"), std::vector<std::string>{"0"});
}

TEST_F(NetworkRecordsTest, JunctionRulesCarryIsDefaultWhereBothFilesHaveIt) {
  // Rule 13 has the same class but is of type 2 and has no junction row, so a junction copy must
  // pass over it. Rule 12 names the unmapped class 6 as its edge class below.
  const std::u16string rules =
      u"INSERT INTO GDB_ValidRules (ID, RuleType, ClassID, RuleCategory, HelpString) VALUES (10, 3, 7, 0, 'Valve'), "
      u"(11, 3, 7, 0, NULL), (12, 3, 7, 0, 'Unmapped'), (13, 2, 7, 0, 'Edge rule')";
  // The four %s marks stand for the column name and one value in each of the three rows; they are
  // filled or removed together so that columns and values keep matching.
  const std::u16string rows =
      u"INSERT INTO GDB_JnConnRules (RuleID, EdgeClassID, EdgeSubtype, EdgeMinCard, EdgeMaxCard, JunctionClassID, "
      u"JunctionSubtype, JunctionMinCard, JunctionMaxCard%s) VALUES (10, 8, 1, 0, 2, 9, 3, 1, 4%s), "
      u"(11, 9, 2, 1, 1, 8, 4, 0, 7%s), (12, 6, 2, 1, 1, 8, 4, 0, 7%s)";
  auto withIsDefault = [&](bool isDefault) {
    std::u16string sql = rows;
    const std::u16string parts[] = {u", IsDefault", u", 1", u", 0", u", 0"};
    // Each step replaces the first mark still present, so the parts land in the order listed. No
    // part contains a mark itself, and without IsDefault every mark is replaced by nothing.
    for (const auto& part : parts) sql.replace(sql.find(u"%s"), 2, isDefault ? part : u"");
    return sql;
  };
  ASSERT_EQ(Execute(workspace_.Get(), rules), S_OK);
  ASSERT_EQ(Execute(workspace_.Get(), withIsDefault(true)), S_OK);
  EXPECT_EQ(CopyJunctionConnectivityRuleRecords(mapping_.Get(), workspace_.Get(), Destination(), 7, 70), S_FALSE)
      << Utf16ToUtf8(PendingError());
  EXPECT_EQ(DestinationRows(kJunctionRules),
            (std::vector<std::string>{"1|99|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL",
                                      "3|70|Valve|80|1|0|2|90|3|1|4|1", "3|70|NULL|90|2|1|1|80|4|0|7|0"}));

  // A source of the release 1.0.0 has no IsDefault: the rules come without it, and the handled
  // failure of the first query leaves no error information behind.
  auto old = OpenRelease(kGeodatabaseReleases[1], false);
  ASSERT_TRUE(old);
  ASSERT_EQ(Execute(old.Get(), rules), S_OK);
  ASSERT_EQ(Execute(old.Get(), withIsDefault(false)), S_OK);
  // Copied under class 71, so that these rows can be told apart from those already written under
  // 70. The answer is S_FALSE again because of rule 12.
  EXPECT_EQ(CopyJunctionConnectivityRuleRecords(mapping_.Get(), old.Get(), Destination(), 7, 71), S_FALSE);
  EXPECT_EQ(PendingError(), u"");
  // The destination has the column, but the source had no value to give, so IsDefault is NULL and
  // not 0.
  EXPECT_EQ(DestinationRows("SELECT V.ClassID, J.EdgeClassID, J.IsDefault FROM GDB_ValidRules V "
                            "JOIN GDB_JnConnRules J ON J.RuleID = V.ID WHERE V.ClassID = 71 ORDER BY V.ID"),
            (std::vector<std::string>{"71|80|NULL", "71|90|NULL"}));

  // A destination of the release 1.0.0 takes the rules without it.
  auto oldDestination = OpenRelease(kGeodatabaseReleases[1], false);
  ASSERT_TRUE(oldDestination);
  // The source has IsDefault and this destination does not; the copy must drop the value instead
  // of failing on the unknown column.
  EXPECT_EQ(CopyJunctionConnectivityRuleRecords(mapping_.Get(), workspace_.Get(), oldDestination.Get(), 7, 72),
            S_FALSE);
  // Gives up the workspace before its file is read through a separate plain connection.
  oldDestination = nullptr;
  EXPECT_EQ(PlainConnection(Wide(folder_.path() + "/release2.geodatabase")).Rows(kJunctionRulesOld),
            (std::vector<std::string>{"3|72|80|90|4", "3|72|90|80|7"}));
}

TEST_F(NetworkRecordsTest, WeightIdsListedInTheSearchOrder) {
  // The IDs 2, 1, 5 are inserted out of numeric order, so a list sorted by ID would be noticed.
  // Weight 7 belongs to another network.
  ASSERT_EQ(Execute(u"INSERT INTO GDB_NetWeights (NetworkID, Name, WeightID) VALUES (12, 'A', 2), (12, 'B', 1), "
                    u"(13, 'C', 7), (12, 'D', 5)"),
            S_OK);
  BaseArray<LONG> ids;
  // An entry already in the array, to show that the IDs are appended and the array is not cleared.
  ids.Add(99);
  EXPECT_EQ(ListNetworkWeightIDs(workspace_.Get(), 12, &ids), S_OK);
  EXPECT_EQ(std::vector<LONG>(ids.begin(), ids.end()), (std::vector<LONG>{99, 2, 1, 5}));
  // A network without weights is a success that adds nothing, so the count stays at one old entry
  // and three IDs.
  EXPECT_EQ(ListNetworkWeightIDs(workspace_.Get(), 14, &ids), S_OK);
  EXPECT_EQ(ids.count, 4);
  WorkspaceStandIn noNaming(workspace_.Get(), 1, {IID_ISystemTableNaming});
  // Neither the missing interface nor the missing output array disturbs what ids already holds, as
  // the last count shows.
  EXPECT_EQ(ListNetworkWeightIDs(&noNaming, 12, &ids), E_NOINTERFACE);
  EXPECT_EQ(ListNetworkWeightIDs(workspace_.Get(), 12, nullptr), E_POINTER);
  EXPECT_EQ(ids.count, 4);
}

}  // namespace
}  // namespace sqlite_test
