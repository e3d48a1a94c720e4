// A geometric network's connectivity rules through the network itself, on a real file: the rules it
// adds are those a fresh workspace loads again; edge rules add the junction rules they imply
// (swapped pairs refused, A = B adding one); a default junction moves from rule to rule, and is
// refused in the releases that keep no flag; a failed commit, an aborted caller's transaction and a
// load that fails leave nothing behind; removals keep junction rules other edge rules need and take
// whole subtypes out. The member classes are the fixture's edge class Mains (M) and junction class
// Valves (V); the rules name subtypes of them (both classes take any subtype code).
#include <functional>
#include <string>
#include <vector>

#include "com/error_codes.h"
#include "interfaces/enumerators.h"
#include "interfaces/rules.h"
#include "network/network_fixture.h"
#include "workspace/read_lock.h"

namespace network_test {
namespace connectivity_rules_test {

using sqlite_test::PlainConnection;

class ConnectivityRulesTest : public NetworkTest {
 protected:
  // An edge rule from Mains subtype `from` to `to` through the Valves subtypes `junctions`, with
  // the default junction Valves `defaultJunction` (none for -1).
  InterfacePtr<IValidationRule> EdgeRule(LONG from, LONG to, std::vector<LONG> junctions, LONG defaultJunction = -1) {
    auto rule = Create<IEdgeConnectionRule>(CLSID_EdgeConnectivityRule);
    rule->SetFromEdgeClassID(mainsId_);
    rule->SetFromEdgeSubtype(from);
    rule->SetToEdgeClassID(mainsId_);
    rule->SetToEdgeSubtype(to);
    rule->SetHelpString(BString(u"edge help"));
    rule->SetCategory(7);
    for (LONG junction : junctions) EXPECT_EQ(rule->AddJunction(valvesId_, junction), S_OK);
    if (defaultJunction != -1) {
      rule->SetDefaultJunctionClassID(valvesId_);
      rule->SetDefaultJunctionSubtype(defaultJunction);
    }
    return As<IValidationRule>(rule);
  }

  // A junction rule of Mains subtype `edge` and Valves subtype `junction`.
  InterfacePtr<IValidationRule> JunctionRule(LONG edge, LONG junction, bool isDefault = false) {
    auto rule = Create<IJunctionConnectRuleDefault>(CLSID_JunctionConnectivityRule);
    rule->SetEdgeClassID(mainsId_);
    rule->SetEdgeSubtype(edge);
    rule->SetJunctionClassID(valvesId_);
    rule->SetJunctionSubtype(junction);
    rule->SetEdgeMaxCard(4);
    rule->SetIsDefault(isDefault ? VARIANT_TRUE : VARIANT_FALSE);
    return As<IValidationRule>(rule);
  }

  // A pair as "M1" or "V0" (the class by its letter, other classes by ID).
  std::string PairText(LONG classId, LONG subtype) const {
    const std::string name = classId == mainsId_ ? "M" : classId == valvesId_ ? "V" : std::to_string(classId) + ":";
    return name + std::to_string(subtype);
  }

  // A rule as "E M1 M2 [V0 V1] V0" (edge rule: its pairs, junctions and default junction) or
  // "J M1 V0 4" and "J M1 V0 4 default" (junction rule: its pairs and edge maximum cardinality).
  std::string Describe(IValidationRule* rule) const {
    LONG type = 0;
    EXPECT_EQ(rule->RuleType(&type), S_OK);
    if (type == kRuleTypeEdgeConnectivity) {
      auto edge = As<IEdgeConnectionRule>(rule);
      LONG a = 0, b = 0, c = 0, d = 0, count = 0;
      edge->FromEdgeClassID(&a);
      edge->FromEdgeSubtype(&b);
      edge->ToEdgeClassID(&c);
      edge->ToEdgeSubtype(&d);
      std::string text = "E " + PairText(a, b) + " " + PairText(c, d) + " [";
      edge->JunctionCount(&count);
      for (LONG i = 0; i < count; ++i) {
        edge->Junction(i, &a, &b);
        text += (i ? " " : "") + PairText(a, b);
      }
      edge->DefaultJunctionClassID(&a);
      edge->DefaultJunctionSubtype(&b);
      return text + "]" + (a == -1 ? "" : " " + PairText(a, b));
    }
    auto junction = As<IJunctionConnectRuleDefault>(rule);
    LONG a = 0, b = 0, c = 0, d = 0, maximum = 0;
    VARIANT_BOOL isDefault = VARIANT_FALSE;
    junction->EdgeClassID(&a);
    junction->EdgeSubtype(&b);
    junction->JunctionClassID(&c);
    junction->JunctionSubtype(&d);
    junction->EdgeMaxCard(&maximum);
    junction->IsDefault(&isDefault);
    return "J " + PairText(a, b) + " " + PairText(c, d) + " " + std::to_string(maximum) +
           (isDefault ? " default" : "");
  }

  std::vector<std::string> Describe(IRuleEnumerator* rules) const {
    std::vector<std::string> texts;
    InterfacePtr<IValidationRule> rule;
    while (rules && rules->Next(rule.Reset()) == S_OK) texts.push_back(Describe(rule.Get()));
    return texts;
  }

  // The network's rules, all or of one pair.
  std::vector<std::string> Rules() {
    InterfacePtr<IRuleEnumerator> rules;
    EXPECT_EQ(network_->EnumConnectivityRules(rules.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    return Describe(rules.Get());
  }
  std::vector<std::string> RulesOf(LONG classId, LONG subtype) {
    InterfacePtr<IRuleEnumerator> rules;
    EXPECT_EQ(network_->EnumConnectivityRulesOfSubtype(classId, subtype, rules.Reset()), S_OK);
    return Describe(rules.Get());
  }

  // The rows of the three rule tables as the file holds them: "ValidRules|EdgeConnRules|JnConnRules".
  std::string StoredRowCounts() {
    PlainConnection file(path_);
    auto rows = file.Rows("SELECT (SELECT count(*) FROM GDB_ValidRules), (SELECT count(*) FROM GDB_EdgeConnRules), "
                          "(SELECT count(*) FROM GDB_JnConnRules)");
    return rows.empty() ? "" : rows.front();
  }

  HRESULT Add(const InterfacePtr<IValidationRule>& rule) { return network_->AddConnectivityRule(rule.Get()); }

  InterfacePtr<INetworkRuleValidation> Validation() { return As<INetworkRuleValidation>(network_); }
};

TEST_F(ConnectivityRulesTest, ANetworkWithoutRulesLoadsNoneAndTheRulesItAddsLoadAgain) {
  EXPECT_EQ(Rules(), std::vector<std::string>{});
  ASSERT_EQ(Add(EdgeRule(1, 2, {0, 1}, 1)), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(Add(JunctionRule(3, 5, true)), S_OK) << Utf16ToUtf8(PendingError());
  const std::vector<std::string> added = {"E M1 M2 [V0 V1] V1", "J M1 V0 -1", "J M2 V0 -1", "J M1 V1 -1",
                                          "J M2 V1 -1", "J M3 V5 4 default"};
  EXPECT_EQ(Rules(), added);
  EXPECT_EQ(StoredRowCounts(), "6|1|5");
  ReopenNetwork();
  EXPECT_EQ(Rules(), added);
  // Of one pair: the edge rules naming it (as an edge or a listed junction), then the junction rules.
  EXPECT_EQ(RulesOf(valvesId_, 1), (std::vector<std::string>{"E M1 M2 [V0 V1] V1", "J M1 V1 -1", "J M2 V1 -1"}));
  EXPECT_EQ(RulesOf(mainsId_, 2), (std::vector<std::string>{"E M1 M2 [V0 V1] V1", "J M2 V0 -1", "J M2 V1 -1"}));
  EXPECT_EQ(RulesOf(mainsId_, 9), std::vector<std::string>{});
  // Loaded once: rows that disappear from the file stay in the loaded lists.
  ASSERT_EQ(Execute(u"DELETE FROM GDB_JnConnRules"), S_OK);
  EXPECT_EQ(Rules(), added);
}

TEST_F(ConnectivityRulesTest, ALoadThatFailsIsAnsweredEveryTimeAndChangesNothing) {
  ASSERT_EQ(Add(JunctionRule(1, 0)), S_OK);
  network_ = nullptr;
  dataset_ = nullptr;
  workspace_ = nullptr;
  {
    PlainConnection file(path_);
    ASSERT_EQ(file.Rows("ALTER TABLE GDB_EdgeConnRules RENAME COLUMN ToSubtype TO Other"), std::vector<std::string>{});
  }
  ReopenNetwork();
  InterfacePtr<IRuleEnumerator> rules;
  // Not "no rules": validation would accept everything and a deletion would leave the rows.
  EXPECT_EQ(network_->EnumConnectivityRules(rules.Reset()), kInvalidSql);
  EXPECT_FALSE(rules);
  EXPECT_EQ(network_->EnumConnectivityRulesOfSubtype(mainsId_, 1, rules.Reset()), kInvalidSql);
  EXPECT_EQ(Add(JunctionRule(2, 0)), kInvalidSql);
  EXPECT_EQ(Validation()->RemoveSubtypeRules(mainsId_, 1), kInvalidSql);
  EXPECT_EQ(StoredRowCounts(), "1|0|1");
}

TEST_F(ConnectivityRulesTest, EdgeRulesAddTheJunctionRulesTheyImply) {
  ASSERT_EQ(Add(JunctionRule(1, 0)), S_OK);
  const struct {
    const char* what;
    InterfacePtr<IValidationRule> rule;
    HRESULT answer;
    std::vector<std::string> added;
  } cases[] = {
      {"(M1, V0) exists: only (M2, V0)", EdgeRule(1, 2, {0}), S_OK, {"E M1 M2 [V0]", "J M2 V0 -1"}},
      {"the same pairs swapped, other junctions", EdgeRule(2, 1, {3}), S_FALSE, {}},
      {"A = B: one junction rule", EdgeRule(3, 3, {4}), S_OK, {"E M3 M3 [V4]", "J M3 V4 -1"}},
      {"a listed default", EdgeRule(1, 4, {0, 5}, 5), S_OK,
       {"E M1 M4 [V0 V5] V5", "J M4 V0 -1", "J M1 V5 -1", "J M4 V5 -1"}},
      {"no junctions", EdgeRule(5, 6, {}), S_OK, {"E M5 M6 []"}},
  };
  // Edge rules come first in the enumeration, junction rules after, each in the order added.
  std::vector<std::string> expected, junctionRules = {"J M1 V0 4"};
  for (const auto& c : cases) {
    const std::string before = StoredRowCounts();
    EXPECT_EQ(Add(c.rule), c.answer) << c.what << Utf16ToUtf8(PendingError());
    if (c.answer == S_FALSE) {
      EXPECT_EQ(StoredRowCounts(), before) << c.what;
    }
    for (const std::string& rule : c.added) (rule[0] == 'E' ? expected : junctionRules).push_back(rule);
  }
  expected.insert(expected.end(), junctionRules.begin(), junctionRules.end());
  EXPECT_EQ(Rules(), expected);
  ReopenNetwork();
  EXPECT_EQ(Rules(), expected);
}

TEST_F(ConnectivityRulesTest, TheDefaultJunctionMovesToTheNewDefaultRule) {
  ASSERT_EQ(Add(JunctionRule(1, 0, true)), S_OK);
  ASSERT_EQ(Add(JunctionRule(2, 0, true)), S_OK);  // another edge pair's default stays
  ASSERT_EQ(Add(JunctionRule(1, 1, true)), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(Add(JunctionRule(1, 1)), S_FALSE) << "the same four IDs";
  const std::vector<std::string> expected = {"J M1 V0 4", "J M2 V0 4 default", "J M1 V1 4 default"};
  EXPECT_EQ(Rules(), expected);
  EXPECT_EQ(StoredRowCounts(), "3|0|3");
  ReopenNetwork();
  EXPECT_EQ(Rules(), expected);
}

TEST_F(ConnectivityRulesTest, OfTwoStoredDefaultsOfOneEdgePairTheFirstIsTheDefault) {
  // Two stored defaults of edge pair M1, the second with a flag of 5, which reads as true.
  auto text = [](LONG value) { return Wide(std::to_string(value)); };
  const struct {
    LONG id, junction, flag;
  } stored[] = {{1, 0, 1}, {2, 1, 5}};
  for (const auto& rule : stored) {
    ASSERT_EQ(Execute((u"INSERT INTO GDB_ValidRules (ID, RuleType, ClassID, RuleCategory) VALUES (" + text(rule.id) +
                       u", 3, " + text(networkId_) + u", 0)").c_str()),
              S_OK);
    ASSERT_EQ(Execute((u"INSERT INTO GDB_JnConnRules (RuleID, EdgeClassID, EdgeSubtype, JunctionClassID, "
                       u"JunctionSubtype, EdgeMinCard, EdgeMaxCard, JunctionMinCard, JunctionMaxCard, IsDefault) "
                       u"VALUES (" + text(rule.id) + u", " + text(mainsId_) + u", 1, " + text(valvesId_) + u", " +
                       text(rule.junction) + u", -1, 4, -1, -1, " + text(rule.flag) + u")").c_str()),
              S_OK);
  }
  ReopenNetwork();
  EXPECT_EQ(Rules(), (std::vector<std::string>{"J M1 V0 4 default", "J M1 V1 4 default"}));
  // A new default takes the flag from the first in list order only.
  ASSERT_EQ(Add(JunctionRule(1, 2, true)), S_OK) << Utf16ToUtf8(PendingError());
  const std::vector<std::string> expected = {"J M1 V0 4", "J M1 V1 4 default", "J M1 V2 4 default"};
  EXPECT_EQ(Rules(), expected);
  ReopenNetwork();
  EXPECT_EQ(Rules(), expected);
}

// The file's release row says 1.0.0, then 0.0.2 (files of those releases keep GDB_JnConnRules without
// IsDefault: the rule rows' own tests write and read such a file).
TEST_F(ConnectivityRulesTest, DefaultJunctionsAreRefusedInReleasesWithoutTheFlag) {
  for (const char* release : {"Major = 1, Minor = 0, Bugfix = 0", "Major = 0, Minor = 0, Bugfix = 2"}) {
    network_ = nullptr;
    dataset_ = nullptr;
    workspace_ = nullptr;
    {
      PlainConnection file(path_);
      ASSERT_EQ(file.Rows(std::string("UPDATE GDB_Release SET ") + release), std::vector<std::string>{});
    }
    ReopenNetwork();
    SetErrorInfo(0, nullptr);
    EXPECT_EQ(Add(JunctionRule(1, 0, true)), kDefaultJunctionsNotSupported) << release;
    EXPECT_EQ(PendingError(), u"Default junctions not supported in this release of the GeoDatabase.");
    EXPECT_EQ(StoredRowCounts(), "0|0|0") << release;
    // Rules that are no defaults go in.
    ASSERT_EQ(Add(EdgeRule(1, 2, {0})), S_OK) << release << Utf16ToUtf8(PendingError());
    ASSERT_EQ(Add(JunctionRule(3, 0)), S_OK) << release << Utf16ToUtf8(PendingError());
    ReopenNetwork();
    EXPECT_EQ(Rules(), (std::vector<std::string>{"E M1 M2 [V0]", "J M1 V0 -1", "J M2 V0 -1", "J M3 V0 4"})) << release;
    EXPECT_EQ(Validation()->RemoveSubtypeRules(valvesId_, 0), S_OK);
    EXPECT_EQ(StoredRowCounts(), "0|0|0") << release;
  }
}

TEST_F(ConnectivityRulesTest, MalformedRulesAreRefusedAndNothingIsWritten) {
  auto junctionAsEdge = Create<IJunctionConnectRuleDefault>(CLSID_JunctionConnectivityRule);
  junctionAsEdge->SetEdgeClassID(valvesId_);
  junctionAsEdge->SetJunctionClassID(valvesId_);
  auto edgeAsJunction = EdgeRule(1, 2, {0});
  As<IEdgeConnectionRule>(edgeAsJunction)->AddJunction(mainsId_, 0);
  auto otherClass = EdgeRule(1, 2, {0}, 0);
  As<IEdgeConnectionRule>(otherClass)->SetToEdgeClassID(mainsId_ + valvesId_ + 1);
  auto attributeRule = Create<IValidationRule>(CLSID_AttributeRule);
  const struct {
    const char* what;
    IValidationRule* rule;
  } cases[] = {{"a junction class as the edge", As<IValidationRule>(junctionAsEdge).Get()},
               {"an edge class among the junctions", edgeAsJunction.Get()},
               {"a class of no member", otherClass.Get()},
               {"no connectivity rule", attributeRule.Get()}};
  for (const auto& c : cases) {
    SetErrorInfo(0, nullptr);
    EXPECT_EQ(network_->AddConnectivityRule(c.rule), kConnectivityRuleInvalid) << c.what;
    EXPECT_EQ(PendingError(), u"The connectivity rule is invalid/malformed.") << c.what;
  }
  EXPECT_EQ(network_->AddConnectivityRule(nullptr), E_POINTER);
  EXPECT_EQ(StoredRowCounts(), "0|0|0");
  EXPECT_EQ(Rules(), std::vector<std::string>{});
}

TEST_F(ConnectivityRulesTest, AFailedCommitLeavesTheListsAndTheFileAsTheyWere) {
  auto formerDefault = JunctionRule(1, 0, true);
  ASSERT_EQ(Add(formerDefault), S_OK);
  const std::vector<std::string> before = Rules();
  auto edge = EdgeRule(1, 2, {0, 1});
  auto newDefault = JunctionRule(1, 2, true);
  {
    sqlite_test::ReadLock lock(path_, workspace_.Get());
    EXPECT_TRUE(FAILED(Add(edge)));
    EXPECT_TRUE(FAILED(Add(newDefault)));
  }
  // The implied junction rules and the former default's loss of its flag were staged, not applied.
  EXPECT_EQ(Rules(), before);
  EXPECT_EQ(StoredRowCounts(), "1|0|1");
  LONG id = 0;
  EXPECT_EQ(edge->ID(&id), S_OK);
  EXPECT_EQ(id, -1) << "a rule not added keeps its ID";
  // The same rules go in once the commit can.
  ASSERT_EQ(Add(edge), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(Add(newDefault), S_OK) << Utf16ToUtf8(PendingError());
  const std::vector<std::string> after = {"E M1 M2 [V0 V1]", "J M1 V0 4",  "J M2 V0 -1",
                                          "J M1 V1 -1",      "J M2 V1 -1", "J M1 V2 4 default"};
  EXPECT_EQ(Rules(), after);
}

TEST_F(ConnectivityRulesTest, InsideACallersTransactionTheCallerDecides) {
  auto transactions = As<IWorkspaceTransactions>(workspace_);
  ASSERT_EQ(transactions->StartTransaction(), S_OK);
  EXPECT_EQ(Add(EdgeRule(1, 2, {0})), S_OK);
  EXPECT_EQ(Add(JunctionRule(3, 0, true)), S_OK) << "not S_FALSE: the rule was added, the caller commits";
  VARIANT_BOOL open = VARIANT_FALSE;
  EXPECT_EQ(transactions->IsInTransaction(&open), S_OK);
  EXPECT_EQ(open, VARIANT_TRUE) << "the additions left the caller's transaction open";
  ASSERT_EQ(transactions->AbortTransaction(), S_OK);
  EXPECT_EQ(StoredRowCounts(), "0|0|0");

  ASSERT_EQ(transactions->StartTransaction(), S_OK);
  EXPECT_EQ(Add(EdgeRule(4, 5, {0})), S_OK);
  ASSERT_EQ(transactions->CommitTransaction(), S_OK);
  ReopenNetwork();
  EXPECT_EQ(Rules(), (std::vector<std::string>{"E M4 M5 [V0]", "J M4 V0 -1", "J M5 V0 -1"}));
}

// Rules added, altered or removed inside a caller's transaction are the caller's: the network lists
// them while the transaction runs, and once the caller aborts it lists what the file kept, also
// when the caller has started its next transaction before the network reads its rules again.
TEST_F(ConnectivityRulesTest, ACallersAbortTakesItsRuleChangesOutOfTheNetwork) {
  ASSERT_EQ(Add(JunctionRule(1, 0, true)), S_OK) << Utf16ToUtf8(PendingError());
  const std::vector<std::string> before = Rules();
  auto transactions = As<IWorkspaceTransactions>(workspace_);
  auto ownRule = [&] {
    InterfacePtr<IRuleEnumerator> rules;
    EXPECT_EQ(network_->EnumConnectivityRules(rules.Reset()), S_OK);
    InterfacePtr<IValidationRule> rule;
    EXPECT_EQ(rules->Next(rule.Reset()), S_OK);
    return rule;
  };
  auto altered = As<IJunctionConnectRuleDefault>(JunctionRule(1, 0, true));
  altered->SetEdgeMaxCard(9);
  const struct {
    const char* what;
    std::function<void()> change;
    std::vector<std::string> during;
  } cases[] = {
      {"added",
       [&] {
         ASSERT_EQ(Add(EdgeRule(1, 2, {0})), S_OK) << Utf16ToUtf8(PendingError());
         ASSERT_EQ(Add(JunctionRule(1, 1, true)), S_OK) << Utf16ToUtf8(PendingError());
       },
       {"E M1 M2 [V0]", "J M1 V0 4", "J M2 V0 -1", "J M1 V1 4 default"}},
      {"altered",
       [&] {
         ASSERT_EQ(As<INetworkMaintenance>(network_)->AlterConnectivityRule(As<IValidationRule>(altered).Get()), S_OK)
             << Utf16ToUtf8(PendingError());
       },
       {"J M1 V0 9 default"}},
      {"removed", [&] { ASSERT_EQ(network_->RemoveConnectivityRule(ownRule().Get()), S_OK); }, {}},
  };
  for (const auto& c : cases) {
    for (const bool nextTransaction : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (nextTransaction ? ", read in the next transaction" : ""));
      ASSERT_EQ(transactions->StartTransaction(), S_OK);
      c.change();
      EXPECT_EQ(Rules(), c.during);
      ASSERT_EQ(transactions->AbortTransaction(), S_OK);
      if (nextTransaction) {
        ASSERT_EQ(transactions->StartTransaction(), S_OK);
      }
      EXPECT_EQ(Rules(), before);
      if (nextTransaction) {
        ASSERT_EQ(transactions->CommitTransaction(), S_OK);
      }
    }
  }
  ReopenNetwork();
  EXPECT_EQ(Rules(), before);
}

// A rule added inside an edit operation goes with the operation when it is aborted.
TEST_F(ConnectivityRulesTest, AnAbortedEditOperationTakesItsRuleOutOfTheNetwork) {
  ASSERT_EQ(Add(JunctionRule(1, 0, true)), S_OK) << Utf16ToUtf8(PendingError());
  const std::vector<std::string> before = Rules();
  StartEditing();
  auto editing = As<IWorkspaceEditing>(workspace_);
  ASSERT_EQ(editing->StartEditOperation(), S_OK);
  ASSERT_EQ(Add(EdgeRule(1, 2, {0})), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(editing->AbortEditOperation(), S_OK);
  EXPECT_EQ(Rules(), before);
  StopEditing(false);
  EXPECT_EQ(StoredRowCounts(), "1|0|1");
}

TEST_F(ConnectivityRulesTest, RemovingARuleKeepsJunctionRulesOtherEdgeRulesNeed) {
  auto first = EdgeRule(1, 2, {0});
  auto second = EdgeRule(1, 3, {0});
  ASSERT_EQ(Add(first), S_OK);
  ASSERT_EQ(Add(second), S_OK);
  InterfacePtr<IRuleEnumerator> rules;
  ASSERT_EQ(network_->EnumConnectivityRulesOfSubtype(mainsId_, 1, rules.Reset()), S_OK);
  InterfacePtr<IValidationRule> rule, shared;
  while (rules->Next(rule.Reset()) == S_OK)
    if (Describe(rule.Get()) == "J M1 V0 -1") shared = rule;
  ASSERT_TRUE(shared);
  EXPECT_EQ(network_->RemoveConnectivityRule(shared.Get()), S_FALSE) << "two edge rules of M1 list V0";
  EXPECT_EQ(network_->RemoveConnectivityRule(first.Get()), S_OK);
  EXPECT_EQ(network_->RemoveConnectivityRule(first.Get()), E_FAIL) << "no longer in the network";
  EXPECT_EQ(network_->RemoveConnectivityRule(shared.Get()), S_OK) << "one edge rule lists it now";
  EXPECT_EQ(network_->RemoveConnectivityRule(nullptr), E_POINTER);
  // The junction rules added with the first edge rule stay.
  const std::vector<std::string> expected = {"E M1 M3 [V0]", "J M2 V0 -1", "J M3 V0 -1"};
  EXPECT_EQ(Rules(), expected);
  ReopenNetwork();
  EXPECT_EQ(Rules(), expected);
}

TEST_F(ConnectivityRulesTest, RemovingASubtypeTakesItsRulesOut) {
  ASSERT_EQ(Add(EdgeRule(1, 2, {0, 1})), S_OK);
  ASSERT_EQ(Add(EdgeRule(2, 3, {1})), S_OK);
  ASSERT_EQ(Add(EdgeRule(3, 4, {2})), S_OK);
  ASSERT_EQ(Add(JunctionRule(1, 7)), S_OK);
  // Edge subtype M1: its edge rule, the junction rules of M1, and those of M2 that only its rule
  // needed ((M2, V0)); (M2, V1) stays, as the rule (M2, M3) lists V1.
  EXPECT_EQ(Validation()->RemoveSubtypeRules(mainsId_, 1), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(Rules(), (std::vector<std::string>{"E M2 M3 [V1]", "E M3 M4 [V2]", "J M2 V1 -1", "J M3 V1 -1",
                                               "J M3 V2 -1", "J M4 V2 -1"}));
  // Junction subtype V1: every edge rule listing it, whole, and its junction rules.
  EXPECT_EQ(Validation()->RemoveSubtypeRules(valvesId_, 1), S_OK);
  const std::vector<std::string> expected = {"E M3 M4 [V2]", "J M3 V2 -1", "J M4 V2 -1"};
  EXPECT_EQ(Rules(), expected);
  EXPECT_EQ(Validation()->RemoveSubtypeRules(mainsId_ + valvesId_ + 1, 1), E_FAIL) << "no member class";
  EXPECT_EQ(StoredRowCounts(), "3|1|2");
  ReopenNetwork();
  EXPECT_EQ(Rules(), expected);
}

}  // namespace connectivity_rules_test
}  // namespace network_test
