// The stored form of a network's connectivity rules on real files: rules read back from rows written
// with SQL (other networks' rules left out, n = 0, IsDefault stored as 5 or NULL, a file of an older
// release without the column), malformed Junctions blobs refused before anything is read, missing
// rule tables read as none while a query that cannot be evaluated fails, and rows written by the
// network's writers read back as the same rules.
#include "network/connectivity_rule_rows.h"

#include <cstdio>
#include <string>
#include <vector>

#include "com/error_codes.h"
#include "dictionary/validation_rule_records.h"
#include "test_support/release_geodatabase.h"
#include "test_support/sqlite_fixture.h"
#include "workspace/system_table_schema.h"

namespace network_test {
namespace rule_rows_test {

using namespace sqlite_test;

// A blob literal of little-endian 32-bit `fields`, as SQL text.
std::u16string Blob(std::initializer_list<int32_t> fields) {
  // Each field becomes eight hex digits, lowest byte first, so Blob({2, 9}) gives
  // X'0200000009000000'.
  std::string hex;
  char byte[3];
  for (int32_t field : fields)
    for (int i = 0; i < 4; ++i) {
      // The cast to uint32_t makes the shift well defined for negative fields: -1 is written as
      // FFFFFFFF. The buffer holds the two digits and the terminating zero.
      std::snprintf(byte, sizeof byte, "%02X", unsigned(uint32_t(field) >> (8 * i)) & 0xFFu);
      hex += byte;
    }
  return u"X'" + Wide(hex) + u"'";
}

std::u16string Number(long value) { return Wide(std::to_string(value)); }

// An edge rule as its values read back: ID, help, category, from and to pairs, default junction,
// junctions (class ID, subtype) in order.
struct EdgeRuleValues {
  // Aggregate initialisation follows declaration order, so the expected values in the tests are
  // written as ID, category, help, then the pairs.
  LONG id, category;
  std::u16string help;
  LONG from[2], to[2], defaultJunction[2];
  std::vector<std::pair<LONG, LONG>> junctions;
  // The defaulted comparison covers every member, arrays and junction order included; EXPECT_EQ on
  // whole rules relies on it.
  friend bool operator==(const EdgeRuleValues&, const EdgeRuleValues&) = default;
};

EdgeRuleValues ValuesOf(IEdgeConnectionRule* rule) {
  EdgeRuleValues v{};
  BSTR help = nullptr;
  LONG count = 0;
  EXPECT_EQ(rule->ID(&v.id), S_OK);
  EXPECT_EQ(rule->Category(&v.category), S_OK);
  EXPECT_EQ(rule->HelpString(&help), S_OK);
  v.help = Take(help);
  rule->FromEdgeClassID(&v.from[0]);
  rule->FromEdgeSubtype(&v.from[1]);
  rule->ToEdgeClassID(&v.to[0]);
  rule->ToEdgeSubtype(&v.to[1]);
  rule->DefaultJunctionClassID(&v.defaultJunction[0]);
  rule->DefaultJunctionSubtype(&v.defaultJunction[1]);
  EXPECT_EQ(rule->JunctionCount(&count), S_OK);
  for (LONG i = 0; i < count; ++i) {
    LONG classId = 0, subtype = 0;
    EXPECT_EQ(rule->Junction(i, &classId, &subtype), S_OK);
    v.junctions.emplace_back(classId, subtype);
  }
  return v;
}

// A junction rule as its values read back: ID, help, category, edge and junction pairs, the four
// cardinalities, IsDefault.
std::vector<LONG> ValuesOf(IJunctionConnectRuleDefault* rule) {
  // The slots start at 0, so a -1 in a cardinality or subtype was delivered by the rule object and
  // is not left over from here. The vector returned has eleven values, the last being the flag as
  // a VARIANT_BOOL, which is -1 for VARIANT_TRUE.
  std::vector<LONG> v(12);
  VARIANT_BOOL isDefault = VARIANT_FALSE;
  rule->ID(&v[0]);
  rule->Category(&v[1]);
  rule->EdgeClassID(&v[2]);
  rule->EdgeSubtype(&v[3]);
  rule->JunctionClassID(&v[4]);
  rule->JunctionSubtype(&v[5]);
  rule->EdgeMinCard(&v[6]);
  rule->EdgeMaxCard(&v[7]);
  rule->JunctionMinCard(&v[8]);
  rule->JunctionMaxCard(&v[9]);
  rule->IsDefault(&isDefault);
  v[10] = isDefault;
  v.pop_back();
  return v;
}

// Rows are put in with plain SQL, so the readers are tested against stored values that the
// network's own writers need not be able to produce. Each rule takes two rows: one in
// GDB_ValidRules, whose ClassID holds the network's ID, and one in the rule type's own table, tied
// to it by RuleID.
class ConnectivityRuleRowsTest : public SqliteTest {
 protected:
  static constexpr LONG kNetwork = 3;

  HRESULT Run(IWorkspace* workspace, const std::u16string& sql) { return workspace->ExecuteSQL(BString(sql.c_str())); }

  // `help` is pasted in as an SQL expression, so a text brings its own quotes. The category is
  // fixed at 4, which is the 4 in the expected values of rules added this way.
  void AddValidRule(IWorkspace* workspace, LONG id, LONG type, LONG network, const char16_t* help = u"'help'") {
    ASSERT_EQ(Run(workspace, u"INSERT INTO GDB_ValidRules (ID, RuleType, ClassID, RuleCategory, HelpString) VALUES (" +
                                 Number(id) + u", " + Number(type) + u", " + Number(network) + u", 4, " + help + u")"),
              S_OK)
        << Utf16ToUtf8(PendingError());
  }

  // `junctions` is also raw SQL, which lets a test store a text or NULL where a blob belongs. The
  // edge pairs are fixed at (7, 1) and (8, 2).
  void AddEdgeRule(LONG id, LONG network, const std::u16string& junctions, IWorkspace* workspace = nullptr) {
    workspace = workspace ? workspace : workspace_.Get();
    AddValidRule(workspace, id, kRuleTypeEdgeConnectivity, network);
    ASSERT_EQ(Run(workspace, u"INSERT INTO GDB_EdgeConnRules (RuleID, FromClassID, FromSubtype, ToClassID, ToSubtype, "
                             u"Junctions) VALUES (" + Number(id) + u", 7, 1, 8, 2, " + junctions + u")"),
              S_OK)
        << Utf16ToUtf8(PendingError());
  }

  // A junction rule of edge (7, 1) and junction (9, `id`) with the cardinalities 0, 5, 1, 2 and
  // `isDefault` (an SQL value; none for a file without the column).
  void AddJunctionRule(LONG id, LONG network, const char16_t* isDefault, IWorkspace* workspace = nullptr) {
    workspace = workspace ? workspace : workspace_.Get();
    AddValidRule(workspace, id, kRuleTypeJunctionConnectivity, network);
    // Column name and value are added or left out together, so the statement stays balanced: u"5"
    // appends ", IsDefault" and ", 5", while a null pointer appends nothing and suits a table
    // without the column.
    const std::u16string columns = isDefault ? u", IsDefault" : u"";
    const std::u16string value = isDefault ? u", " + std::u16string(isDefault) : u"";
    ASSERT_EQ(Run(workspace, u"INSERT INTO GDB_JnConnRules (RuleID, EdgeClassID, EdgeSubtype, JunctionClassID, "
                             u"JunctionSubtype, EdgeMinCard, EdgeMaxCard, JunctionMinCard, JunctionMaxCard" + columns +
                                 u") VALUES (" + Number(id) + u", 7, 1, 9, " + Number(id) + u", 0, 5, 1, 2" + value +
                                 u")"),
              S_OK)
        << Utf16ToUtf8(PendingError());
  }

  // The list is returned after a failure too, so callers can check that a refused read hands out
  // no rules.
  EdgeRuleList ReadEdgeRules(HRESULT expected = S_OK) {
    EdgeRuleList rules;
    EXPECT_EQ(ReadEdgeConnectivityRules(workspace_.Get(), kNetwork, &rules), expected) << Utf16ToUtf8(PendingError());
    return rules;
  }
};

TEST_F(ConnectivityRuleRowsTest, EdgeRulesOfTheNetworkReadWithTheirJunctions) {
  // The blob starts with the junction count and the default junction's class and subtype, followed
  // by one pair per junction. Here that means 2 junctions, default (9, 3), then (9, 0) and (11,
  // 4).
  AddEdgeRule(10, kNetwork, Blob({2, 9, 3, 9, 11, 0, 4}));
  AddEdgeRule(11, kNetwork + 1, Blob({0, -1, -1}));  // another network's
  AddEdgeRule(12, kNetwork, Blob({0, 9, 5}));        // no junctions, a default all the same
  AddValidRule(workspace_.Get(), 13, kRuleTypeJunctionConnectivity, kNetwork);  // no edge row
  Reopen();
  auto rules = ReadEdgeRules();
  ASSERT_EQ(rules.size(), 2u);
  EXPECT_EQ(ValuesOf(rules[0].Get()), (EdgeRuleValues{10, 4, u"help", {7, 1}, {8, 2}, {9, 3}, {{9, 0}, {11, 4}}}));
  EXPECT_EQ(ValuesOf(rules[1].Get()), (EdgeRuleValues{12, 4, u"help", {7, 1}, {8, 2}, {9, 5}, {}}));
}

TEST_F(ConnectivityRuleRowsTest, MalformedJunctionsBlobsRefusedBeforeTheirJunctionsAreRead) {
  // Three header fields and 65 pairs make 133 fields. The count agrees with the length, so the
  // number of junctions is the only thing wrong; 64 are accepted in the round trip test below.
  std::vector<int32_t> sixtyFive(3 + 2 * 65, 9);
  sixtyFive[0] = 65;
  std::u16string tooMany = u"X'";
  // Blob takes a braced list, not a vector, so the fields are converted one by one; substr(2, 8)
  // cuts the eight digits out of X'........'.
  for (int32_t field : sixtyFive) tooMany += Blob({field}).substr(2, 8);
  tooMany += u"'";
  const struct {
    const char* what;
    std::u16string junctions;
  } cases[] = {
      {"a count of 3 over two junctions", Blob({3, 9, 0, 9, 9, 0, 0})},
      {"a negative count", Blob({-1, 9, 0})},
      {"more junctions than a rule holds", tooMany},
      {"a blob longer than its count says", Blob({1, 9, 0, 9, 0, 7})},
      {"a blob shorter than its header", u"X'0000000009'"},
      {"a text", u"'junctions'"},
      {"no value", u"NULL"},
  };
  // The lengths are off in both directions: a count of 3 needs 3 + 2 * 3 = 9 fields but 7 are
  // stored, and a count of 1 needs 5 but 6 are stored. The short header has 5 bytes where 12 are
  // needed.
  for (const auto& c : cases) {
    // Every case reuses rule ID 10, and a bad row left from the case before could cause the
    // failure expected of the next one.
    ASSERT_EQ(Run(workspace_.Get(), u"DELETE FROM GDB_EdgeConnRules"), S_OK);
    ASSERT_EQ(Run(workspace_.Get(), u"DELETE FROM GDB_ValidRules"), S_OK);
    AddEdgeRule(10, kNetwork, c.junctions);
    EXPECT_TRUE(ReadEdgeRules(E_FAIL).empty()) << c.what;
  }
}

TEST_F(ConnectivityRuleRowsTest, JunctionRulesReadWithTheirDefaultFlag) {
  AddJunctionRule(1, kNetwork, u"1");
  AddJunctionRule(2, kNetwork, u"0");
  AddJunctionRule(3, kNetwork, u"5");  // any non-zero value is true
  AddJunctionRule(4, kNetwork, u"NULL");
  AddJunctionRule(5, kNetwork + 1, u"1");
  // Only rule 2 gets a cardinality beyond what the rule object takes; 1000000 is still accepted in
  // the round trip test below. The other values of its row must be read all the same.
  ASSERT_EQ(Run(workspace_.Get(), u"UPDATE GDB_JnConnRules SET EdgeMaxCard = 2000000 WHERE RuleID = 2"), S_OK);
  Reopen();
  JunctionRuleList rules;
  ASSERT_EQ(ReadJunctionConnectivityRules(workspace_.Get(), kNetwork, &rules), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(rules.size(), 4u);
  // A cardinality the rule object refuses keeps its initial -1.
  const std::vector<LONG> expected[] = {{1, 4, 7, 1, 9, 1, 0, 5, 1, 2, VARIANT_TRUE},
                                        {2, 4, 7, 1, 9, 2, 0, -1, 1, 2, VARIANT_FALSE},
                                        {3, 4, 7, 1, 9, 3, 0, 5, 1, 2, VARIANT_TRUE},
                                        {4, 4, 7, 1, 9, 4, 0, 5, 1, 2, VARIANT_FALSE}};
  // The comparison goes by position, so the rules have to come back in the order 1 to 4.
  for (size_t i = 0; i < rules.size(); ++i) EXPECT_EQ(ValuesOf(rules[i].Get()), expected[i]) << i;
  EXPECT_EQ(PendingError(), u"") << "a refused value is no failure of the read";
}

TEST_F(ConnectivityRuleRowsTest, OlderReleaseWithoutIsDefaultReadsAndWritesEveryRuleAsNoDefault) {
  const std::string path = folder_.path() + "/old.geodatabase";
  ASSERT_EQ(test_support::CreateGeodatabaseOfRelease(path, kGeodatabaseReleases[1]), S_OK);
  auto old = Open(Wide(path));
  ASSERT_TRUE(old);
  AddJunctionRule(1, kNetwork, nullptr, old.Get());
  // A default rule written into the old file leaves the flag out.
  auto written = Create<IJunctionConnectRuleDefault>(CLSID_JunctionConnectivityRule);
  // Only the two classes and the flag are set. The subtypes and cardinalities stay at -1 and are
  // stored that way, as the last expectation of this test shows.
  written->SetEdgeClassID(7);
  written->SetJunctionClassID(9);
  written->SetIsDefault(VARIANT_TRUE);
  LONG id = -1;
  // The valid rule record comes first because it yields the ID that the junction row must carry.
  ASSERT_EQ(InsertValidRuleRecord(old.Get(), kNetwork, kRuleTypeJunctionConnectivity, 0, nullptr, &id), S_OK);
  InterfacePtr<IRowTable> table;
  ASSERT_EQ(As<IWorkspaceTableAccess>(old)->OpenTable(GDB_JnConnRules::kTable, table.Reset()), S_OK);
  ASSERT_EQ(InsertJunctionRuleRow(table.Get(), written.Get(), id), S_OK) << Utf16ToUtf8(PendingError());
  // Table and workspace are released before the file is opened again, so the rules are read
  // through a new workspace.
  table = nullptr;
  old = nullptr;
  old = Open(Wide(path));
  JunctionRuleList rules;
  ASSERT_EQ(ReadJunctionConnectivityRules(old.Get(), kNetwork, &rules), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(rules.size(), 2u);
  EXPECT_EQ(ValuesOf(rules[0].Get()), (std::vector<LONG>{1, 4, 7, 1, 9, 1, 0, 5, 1, 2, VARIANT_FALSE}));
  // The flag reads back false although it was set to true on the rule: the old table has no place
  // for it, and the write still succeeds.
  EXPECT_EQ(ValuesOf(rules[1].Get()), (std::vector<LONG>{id, 0, 7, -1, 9, -1, -1, -1, -1, -1, VARIANT_FALSE}));
}

TEST_F(ConnectivityRuleRowsTest, MissingRuleTablesHoldNoRulesButAQueryThatCannotRunFails) {
  AddEdgeRule(10, kNetwork, Blob({0, -1, -1}));
  AddJunctionRule(11, kNetwork, u"0");
  {
    // The block closes this plain connection before the workspace is reopened. Renaming a column
    // leaves the table in place but without a field the reader needs, which must not pass for a
    // table without rules.
    PlainConnection file(path_);
    ASSERT_EQ(file.Rows("ALTER TABLE GDB_JnConnRules RENAME COLUMN EdgeSubtype TO Other"), std::vector<std::string>{});
    ASSERT_EQ(file.Rows("ALTER TABLE GDB_EdgeConnRules RENAME COLUMN FromSubtype TO Other"),
              std::vector<std::string>{});
  }
  Reopen();
  EXPECT_TRUE(ReadEdgeRules(kInvalidSql).empty());
  JunctionRuleList junctionRules;
  // The two readers report the lost column differently: the edge reader as invalid SQL, the
  // junction reader as a field not found.
  EXPECT_EQ(ReadJunctionConnectivityRules(workspace_.Get(), kNetwork, &junctionRules), kFieldNotFound);
  {
    PlainConnection file(path_);
    // Only the rule tables go; the GDB_ValidRules rows 10 and 11 remain and must not turn into
    // rules by themselves.
    ASSERT_EQ(file.Rows("DROP TABLE GDB_EdgeConnRules"), std::vector<std::string>{});
    ASSERT_EQ(file.Rows("DROP TABLE GDB_JnConnRules"), std::vector<std::string>{});
  }
  Reopen();
  // Clears the error left by the failed reads above, so the last check speaks for the reads of the
  // missing tables alone.
  SetErrorInfo(0, nullptr);
  EXPECT_TRUE(ReadEdgeRules(S_OK).empty());
  EXPECT_EQ(ReadJunctionConnectivityRules(workspace_.Get(), kNetwork, &junctionRules), S_OK);
  EXPECT_TRUE(junctionRules.empty());
  EXPECT_EQ(PendingError(), u"") << "a missing table is no failure";
}

TEST_F(ConnectivityRuleRowsTest, WrittenRowsReadBackAsTheSameRules) {
  auto edge = Create<IEdgeConnectionRule>(CLSID_EdgeConnectivityRule);
  edge->SetFromEdgeClassID(7);
  edge->SetFromEdgeSubtype(1);
  edge->SetToEdgeClassID(8);
  edge->SetToEdgeSubtype(-3);
  edge->SetDefaultJunctionClassID(9);
  edge->SetDefaultJunctionSubtype(2);
  // The apostrophe would end an SQL text literal early, so this help string survives only if the
  // writer does not paste it unescaped into a statement.
  edge->SetHelpString(BString(u"O'Brien's rule"));
  edge->SetCategory(6);
  // This fills the rule to 64 junctions, one below the count refused above. Classes cycle through
  // 9, 10 and 11 while the subtype is the index, from (9, 0) to (9, 63), so a lost or reordered
  // junction shows up in the comparison.
  for (LONG i = 0; i < 64; ++i) ASSERT_EQ(edge->AddJunction(9 + i % 3, i), S_OK);
  auto junction = Create<IJunctionConnectRuleDefault>(CLSID_JunctionConnectivityRule);
  using J = IJunctionConnectRule;
  // The first std::pair fixes the element type for the braced pairs after it. The setters are
  // named through the base interface J so that all of them share one member pointer type.
  for (auto [set, value] : {std::pair{&J::SetEdgeClassID, 7}, {&J::SetEdgeSubtype, 1}, {&J::SetJunctionClassID, 9},
                            {&J::SetJunctionSubtype, 2}, {&J::SetEdgeMinCard, 1}, {&J::SetEdgeMaxCard, 1000000},
                            {&J::SetJunctionMinCard, -1}, {&J::SetJunctionMaxCard, 3}})
    ASSERT_EQ((junction.Get()->*set)(value), S_OK);
  junction->SetIsDefault(VARIANT_TRUE);
  const struct {
    IValidationRule* rule;
    const char16_t* table;
  } written[] = {{edge.Get(), GDB_EdgeConnRules::kTable}, {junction.Get(), GDB_JnConnRules::kTable}};
  for (const auto& w : written) {
    LONG type = 0, category = 0, id = -1;
    BSTR help = nullptr;
    w.rule->RuleType(&type);
    w.rule->Category(&category);
    w.rule->HelpString(&help);
    // The new ID is needed by the row written into the rule's own table below, so this insert has
    // to come first.
    ASSERT_EQ(InsertValidRuleRecord(workspace_.Get(), kNetwork, type, category, help, &id), S_OK);
    SysFreeString(help);
    // The rule in memory takes the stored ID too; without it the comparisons at the end would
    // differ in the ID.
    w.rule->SetID(id);
    auto table = OpenTable(w.table);
    ASSERT_EQ(type == kRuleTypeEdgeConnectivity ? InsertEdgeRuleRow(table.Get(), edge.Get(), id)
                                                : InsertJunctionRuleRow(table.Get(), junction.Get(), id),
              S_OK)
        << Utf16ToUtf8(PendingError());
  }
  Reopen();
  auto edges = ReadEdgeRules();
  JunctionRuleList junctions;
  ASSERT_EQ(ReadJunctionConnectivityRules(workspace_.Get(), kNetwork, &junctions), S_OK);
  ASSERT_EQ(edges.size(), 1u);
  ASSERT_EQ(junctions.size(), 1u);
  // The values cover ID, category, help string, pairs and all 64 junctions in order.
  EXPECT_EQ(ValuesOf(edges[0].Get()), ValuesOf(edge.Get()));
  EXPECT_EQ(ValuesOf(junctions[0].Get()), ValuesOf(junction.Get()));
}

}  // namespace rule_rows_test
}  // namespace network_test
