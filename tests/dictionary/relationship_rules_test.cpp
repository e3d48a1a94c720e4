// The relationship rules of a relationship class on real files: loaded as RelationshipRule objects
// (made by class ID, read back through IRelationshipRule) from the row caches and by SQL with the same answers,
// no SQL when the caches answer, copied between two files under new rule IDs, and the failures.
#include <algorithm>
#include <string>
#include <vector>

#include "com/class_ids.h"
#include "dictionary/relationship_rules.h"
#include "dictionary/workspace_stand_in.h"
#include "interfaces/system_table_access.h"
#include "ole/object_creation.h"
#include "test_support/geodatabase.h"
#include "workspace/system_table_fixture.h"

namespace sqlite_test {
namespace {

using dictionary_test::Identity;
using dictionary_test::WorkspaceStandIn;

// What a rule holds, in one comparable value.
struct RuleRecord {
  LONG id = -9, category = -9, originClass = -9, originSubtype = -9, originMin = -9, originMax = -9;
  LONG destClass = -9, destSubtype = -9, destMin = -9, destMax = -9;
  std::u16string help = u"<unset>";
  bool operator==(const RuleRecord&) const = default;
};

// What a loaded rule holds, read through IRelationshipRule.
RuleRecord RecordOf(IRelationshipRuleDefinition* loaded) {
  InterfacePtr<IRelationshipRule> rule;
  EXPECT_EQ(rule.QueryFrom(loaded), S_OK);
  RuleRecord r;
  if (!rule) return r;
  BSTR help = nullptr;
  rule->ID(&r.id);
  rule->Category(&r.category);
  rule->OriginClassID(&r.originClass);
  rule->OriginSubtype(&r.originSubtype);
  rule->OriginMinCard(&r.originMin);
  rule->OriginMaxCard(&r.originMax);
  rule->DestClassID(&r.destClass);
  rule->DestSubtype(&r.destSubtype);
  rule->DestMinCard(&r.destMin);
  rule->DestMaxCard(&r.destMax);
  EXPECT_EQ(rule->HelpString(&help), S_OK);
  r.help = Take(help);
  return r;
}

// A new rule's record.
const RuleRecord kNewRule{-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, u""};

using RuleList = BaseArray<IRelationshipRuleDefinition*>;

// The records of `rules` from `first` on, ordered by rule ID; releases every rule of the list.
std::vector<RuleRecord> Records(RuleList& rules, int first = 0) {
  std::vector<RuleRecord> records;
  for (int i = 0; i < rules.count; ++i) {
    if (i >= first) records.push_back(RecordOf(rules.data[i]));
    rules.data[i]->Release();
  }
  if (rules.count) rules.RemoveAt(rules.count, 0);
  std::sort(records.begin(), records.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
  return records;
}

constexpr LONG kRelClass = 7, kOtherRelClass = 8, kBareRelClass = 9;

// Relationship class 7 (origin 11, destination 12) with two relationship rules, one of them with a
// NULL help string; an attribute rule and a relationship rule without its GDB_RelRules row on the
// same class (neither loaded); a rule of class 8; class 9 without rules.
const char16_t* const kRuleRows[] = {
    u"INSERT INTO GDB_RelClasses (ID, Name, OriginClassID, DestClassID) VALUES (7, 'Poles''s cables', 11, 12)",
    u"INSERT INTO GDB_RelClasses (ID, Name, OriginClassID, DestClassID) VALUES (8, 'Other', 13, 14)",
    u"INSERT INTO GDB_RelClasses (ID, Name, OriginClassID, DestClassID) VALUES (9, 'Bare', 15, 16)",
    u"INSERT INTO GDB_ValidRules (ID, RuleType, ClassID, RuleCategory, HelpString) VALUES "
    u"(1, 5, 7, 2, 'O''Brien''s rule'), (2, 5, 7, 0, NULL), (3, 1, 7, 0, 'attribute'), (4, 5, 7, 0, 'orphan'),"
    u"(5, 5, 8, 1, 'other')",
    u"INSERT INTO GDB_RelRules (RuleID, OriginSubtype, OriginMinCard, OriginMaxCard, DestSubtype, DestMinCard, "
    u"DestMaxCard) VALUES (1, 1, 0, 1, 2, 1, 3), (2, 4, 2, 5, 6, 0, 9), (5, 0, 0, 0, 0, 0, 0)",
};

const std::vector<RuleRecord> kClassRules = {
    {1, 2, 11, 1, 0, 1, 12, 2, 1, 3, u"O'Brien's rule"},
    {2, 0, 11, 4, 2, 5, 12, 6, 0, 9, u""},  // a NULL help string reads as empty
};

class RelationshipRulesTest : public SystemTableTest {
 protected:
  void SetUp() override {
    SystemTableTest::SetUp();
    for (const char16_t* row : kRuleRows) ASSERT_EQ(Execute(row), S_OK) << Utf16ToUtf8(row);
  }
  void TearDown() override {
    As<ISystemTableAccess>(workspace_)->DropAllSystemTableCaches();
  }

  // A second geodatabase in the test's folder, opened.
  InterfacePtr<IWorkspace> NewFile(const char* name) {
    EXPECT_EQ(test_support::CreateGeodatabase(factory_.Get(), folder_.path(), name), S_OK);
    return Open(Wide(folder_.path() + "/" + name));
  }

};

TEST_F(RelationshipRulesTest, LoadedFromTheCachesAndBySqlAlike) {
  for (const bool cached : {true, false}) {
    SCOPED_TRACE(cached ? "caches" : "SQL");
    if (cached) {
      ASSERT_EQ(As<ISystemTableAccess>(workspace_)->CreateAllSystemTableCaches(), S_OK);
    }
    WorkspaceStandIn standIn(workspace_.Get(), 1);
    standIn.OpenTablesThrough(Identity);
    RuleList rules;
    void* held = nullptr;  // a rule the caller held before: it stays first
    ASSERT_EQ(CoCreateInstance(CLSID_RelationshipRule, nullptr, CLSCTX_INPROC_SERVER, IID_IRelationshipRuleDefinition,
                               &held),
              S_OK);
    rules.Add(static_cast<IRelationshipRuleDefinition*>(held));
    EXPECT_EQ(LoadCachedRelationshipRules(&standIn, kRelClass, &rules), cached ? S_OK : E_FAIL);
    EXPECT_EQ(rules.count, cached ? 3 : 1);
    EXPECT_EQ(LoadRelationshipRules(&standIn, kRelClass, &rules), S_OK);
    EXPECT_EQ(RecordOf(rules.data[0]), kNewRule);
    const auto loaded = Records(rules, 1);
    std::vector<RuleRecord> expected = kClassRules;
    if (cached) expected.insert(expected.end(), kClassRules.begin(), kClassRules.end());
    std::sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
    EXPECT_EQ(loaded, expected);
    EXPECT_EQ(standIn.QueryDefinitionsMade(), cached ? 0 : 1);
    As<ISystemTableAccess>(workspace_)->DropAllSystemTableCaches();
  }
}

TEST_F(RelationshipRulesTest, NoRulesLoadNothingAndFailuresAreAnswered) {
  RuleList rules;
  for (const bool cached : {true, false}) {
    if (cached) {
      ASSERT_EQ(As<ISystemTableAccess>(workspace_)->CreateAllSystemTableCaches(), S_OK);
    }
    EXPECT_EQ(LoadRelationshipRules(workspace_.Get(), kBareRelClass, &rules), S_OK);
    EXPECT_EQ(rules.count, 0);
    As<ISystemTableAccess>(workspace_)->DropAllSystemTableCaches();
  }
  EXPECT_EQ(LoadRelationshipRules(workspace_.Get(), kRelClass, nullptr), E_POINTER);
  WorkspaceStandIn noRules(workspace_.Get(), 1, {IID_ISqlNameRules});
  EXPECT_EQ(LoadRelationshipRules(&noRules, kRelClass, &rules), E_NOINTERFACE);
  WorkspaceStandIn noCaches(workspace_.Get(), 1, {IID_ISystemTableAccess});
  EXPECT_EQ(LoadCachedRelationshipRules(&noCaches, kRelClass, &rules), E_FAIL);
  // Without GDB_RelClasses (and without caches) there are no rules.
  ASSERT_EQ(Execute(u"DROP TABLE GDB_RelClasses"), S_OK);
  EXPECT_EQ(LoadRelationshipRules(workspace_.Get(), kRelClass, &rules), S_OK);
  EXPECT_EQ(rules.count, 0);
}

TEST_F(RelationshipRulesTest, CopiedBetweenTwoFilesUnderNewRuleIds) {
  auto destination = NewFile("destination.geodatabase");
  ASSERT_TRUE(destination);
  ASSERT_EQ(destination->ExecuteSQL(BString(
                u"INSERT INTO GDB_RelClasses (ID, Name, OriginClassID, DestClassID) VALUES (20, 'Copy', 21, 22)")),
            S_OK);
  // Twice: two rule pairs per source rule, each with its own new ID.
  EXPECT_EQ(CopyRelationshipRules(workspace_.Get(), destination.Get(), kRelClass, 20), S_OK);
  EXPECT_EQ(CopyRelationshipRules(workspace_.Get(), destination.Get(), kRelClass, 20), S_OK);
  PlainConnection file(Wide(folder_.path() + "/destination.geodatabase"));
  EXPECT_EQ(file.Rows("SELECT COUNT(DISTINCT ID) FROM GDB_ValidRules"), std::vector<std::string>{"4"});
  EXPECT_EQ(file.Rows("SELECT V.RuleType, V.ClassID, V.RuleCategory, V.HelpString, R.OriginSubtype, "
                      "R.OriginMinCard, R.OriginMaxCard, R.DestSubtype, R.DestMinCard, R.DestMaxCard "
                      "FROM GDB_ValidRules V JOIN GDB_RelRules R ON R.RuleID = V.ID ORDER BY V.ID"),
            (std::vector<std::string>{"5|20|2|O'Brien's rule|1|0|1|2|1|3", "5|20|0|NULL|4|2|5|6|0|9",
                                      "5|20|2|O'Brien's rule|1|0|1|2|1|3", "5|20|0|NULL|4|2|5|6|0|9"}));
  // The copies load back as the source's rules on the new class.
  RuleList rules;
  EXPECT_EQ(LoadRelationshipRules(destination.Get(), 20, &rules), S_OK);
  const auto loaded = Records(rules);
  ASSERT_EQ(loaded.size(), 4u);
  EXPECT_EQ(loaded[2].help, u"O'Brien's rule");
  EXPECT_EQ(loaded[3].destMax, 9);
  EXPECT_EQ(loaded[3].originClass, 21);
}

TEST_F(RelationshipRulesTest, CopyTouchesTheDestinationOnlyForRulesAndAnswersFailures) {
  WorkspaceStandIn closed(workspace_.Get(), 1, {IID_ISystemTableNaming, IID_IWorkspaceTableAccess});
  const struct {
    IWorkspace* source;
    LONG sourceId;
    HRESULT expected;
  } cases[] = {
      {workspace_.Get(), kBareRelClass, S_FALSE},  // no rule: the closed destination is never reached
      {workspace_.Get(), kRelClass, E_NOINTERFACE},
      {&closed, kRelClass, E_FAIL},
  };
  for (const auto& c : cases) EXPECT_EQ(CopyRelationshipRules(c.source, &closed, c.sourceId, 20), c.expected);
}

TEST(AppendColumnName, PrefixesAndJoinsNamesOfAnyLength) {
  const std::u16string longName(300, u'C');
  String list, name;
  AppendColumnName(BString(u"OriginSubtype"), &name, &list, u"T1");
  EXPECT_EQ(name.View(), u"T1.OriginSubtype");
  AppendColumnName(BString(longName.c_str()), &name, &list, nullptr);
  EXPECT_EQ(name.View(), longName);
  AppendColumnName(BString(u"HelpString"), &name, &list, u"");
  EXPECT_EQ(list.View(), u"T1.OriginSubtype, " + longName + u", HelpString");
}

}  // namespace
}  // namespace sqlite_test
