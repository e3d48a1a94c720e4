// A junction connectivity rule altered through the network's maintenance interface: the stored row
// and the network's own rule take the caller's cardinalities and default flag (as a fresh workspace
// reads them again), the refusals change nothing, and a caller's transaction is left open. The
// rules name subtypes of the fixture's Mains (edge) and Valves (junction) classes.
#include <string>
#include <vector>

#include "com/error_codes.h"
#include "interfaces/enumerators.h"
#include "interfaces/provider.h"
#include "interfaces/rules.h"
#include "network/network_fixture.h"

namespace network_test {
namespace rule_altering_test {

using sqlite_test::PlainConnection;

class RuleAlteringTest : public NetworkTest {
 protected:
  // A junction rule of Mains subtype `edge` and Valves subtype `junction` with an edge maximum.
  InterfacePtr<IJunctionConnectRuleDefault> JunctionRule(LONG edge, LONG junction, LONG edgeMax,
                                                         bool isDefault = false) {
    auto rule = Create<IJunctionConnectRuleDefault>(CLSID_JunctionConnectivityRule);
    rule->SetEdgeClassID(mainsId_);
    rule->SetEdgeSubtype(edge);
    rule->SetJunctionClassID(valvesId_);
    rule->SetJunctionSubtype(junction);
    rule->SetEdgeMaxCard(edgeMax);
    rule->SetJunctionMaxCard(edgeMax + 1);
    rule->SetIsDefault(isDefault ? VARIANT_TRUE : VARIANT_FALSE);
    return rule;
  }
  HRESULT Add(IJunctionConnectRuleDefault* rule) { return network_->AddConnectivityRule(rule); }
  HRESULT Alter(IUnknown* rule) {
    return As<INetworkMaintenance>(network_)->AlterConnectivityRule(As<IValidationRule>(rule).Get());
  }

  // The junction rules the network holds: "M1 V0 4/5" (edge and junction maximum) and " default".
  std::vector<std::string> NetworkRules() {
    InterfacePtr<IRuleEnumerator> rules;
    EXPECT_EQ(network_->EnumConnectivityRules(rules.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    std::vector<std::string> texts;
    InterfacePtr<IValidationRule> rule;
    while (rules && rules->Next(rule.Reset()) == S_OK) {
      auto junction = As<IJunctionConnectRuleDefault>(rule);
      if (!junction) continue;
      LONG edge = 0, node = 0, edgeMax = 0, junctionMax = 0;
      VARIANT_BOOL isDefault = VARIANT_FALSE;
      junction->EdgeSubtype(&edge);
      junction->JunctionSubtype(&node);
      junction->EdgeMaxCard(&edgeMax);
      junction->JunctionMaxCard(&junctionMax);
      junction->IsDefault(&isDefault);
      texts.push_back("M" + std::to_string(edge) + " V" + std::to_string(node) + " " + std::to_string(edgeMax) + "/" +
                      std::to_string(junctionMax) + (isDefault ? " default" : ""));
    }
    return texts;
  }
  // The network's own rule object of (Mains `edge`, Valves `junction`).
  InterfacePtr<IJunctionConnectRuleDefault> OwnRule(LONG edge, LONG junction) {
    InterfacePtr<IRuleEnumerator> rules;
    EXPECT_EQ(network_->EnumConnectivityRules(rules.Reset()), S_OK);
    InterfacePtr<IValidationRule> rule;
    while (rules && rules->Next(rule.Reset()) == S_OK) {
      auto own = As<IJunctionConnectRuleDefault>(rule);
      LONG e = -1, j = -1;
      if (own && SUCCEEDED(own->EdgeSubtype(&e)) && SUCCEEDED(own->JunctionSubtype(&j)) && e == edge && j == junction)
        return own;
    }
    return {};
  }
  // The file's GDB_JnConnRules rows as "RuleID EdgeSubtype JunctionSubtype EdgeMaxCard JunctionMaxCard
  // IsDefault", by rule ID.
  std::vector<std::string> StoredRows() {
    PlainConnection file(path_);
    return file.Rows(
        "SELECT RuleID, EdgeSubtype, JunctionSubtype, EdgeMaxCard, JunctionMaxCard, IsDefault FROM GDB_JnConnRules "
        "ORDER BY RuleID");
  }
  // Whether the pending error names IClassValidationEx's ID (the error is cleared).
  static bool ReportedAgainstClassValidation() {
    IErrorInfo* info = nullptr;
    if (GetErrorInfo(0, &info) != S_OK || !info) return false;
    GUID iid{};
    info->GetGUID(&iid);
    info->Release();
    return iid == IID_IClassValidation;
  }
  static LONG IdOf(IJunctionConnectRuleDefault* rule) {
    LONG id = 0;
    EXPECT_EQ(rule->ID(&id), S_OK);
    return id;
  }
};

// A caller's copy gets the stored rule's ID, rewrites its row and the network's rule; a copy flagged
// default takes the flag from the former default, in the file and in the network.
TEST_F(RuleAlteringTest, ACopyRewritesTheRowAndTheNetworksRule) {
  ASSERT_EQ(Add(JunctionRule(1, 0, 4, true).Get()), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(Add(JunctionRule(1, 1, 4).Get()), S_OK) << Utf16ToUtf8(PendingError());
  const LONG storedId = IdOf(OwnRule(1, 1).Get());
  auto copy = JunctionRule(1, 1, 9, true);
  copy->SetID(0);
  ASSERT_EQ(Alter(copy.Get()), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(IdOf(copy.Get()), storedId);
  const std::vector<std::string> altered = {"M1 V0 4/5", "M1 V1 9/10 default"};
  EXPECT_EQ(NetworkRules(), altered);
  EXPECT_EQ(StoredRows().size(), 2u);
  ReopenNetwork();
  EXPECT_EQ(NetworkRules(), altered);
}

// The network's own rule object handed back rewrites its row from its own values.
TEST_F(RuleAlteringTest, TheNetworksOwnRuleObjectRewritesItsRow) {
  ASSERT_EQ(Add(JunctionRule(2, 3, 4).Get()), S_OK) << Utf16ToUtf8(PendingError());
  auto own = OwnRule(2, 3);
  ASSERT_TRUE(own);
  own->SetEdgeMaxCard(7);
  ASSERT_EQ(Alter(own.Get()), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(NetworkRules(), std::vector<std::string>{"M2 V3 7/5"});
  ReopenNetwork();
  EXPECT_EQ(NetworkRules(), std::vector<std::string>{"M2 V3 7/5"});
}

// The network's own rule flagged default by the caller before the alteration takes the flag from the
// former default, which the network lists after it: one default stays, in the file and the network.
TEST_F(RuleAlteringTest, AnOwnRuleFlaggedDefaultBeforehandTakesTheFlagFromTheFormerDefault) {
  ASSERT_EQ(Add(JunctionRule(1, 1, 4).Get()), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(Add(JunctionRule(1, 0, 4, true).Get()), S_OK) << Utf16ToUtf8(PendingError());
  auto own = OwnRule(1, 1);
  ASSERT_TRUE(own);
  own->SetIsDefault(VARIANT_TRUE);
  ASSERT_EQ(Alter(own.Get()), S_OK) << Utf16ToUtf8(PendingError());
  const std::vector<std::string> altered = {"M1 V1 4/5 default", "M1 V0 4/5"};
  EXPECT_EQ(NetworkRules(), altered);
  ReopenNetwork();
  EXPECT_EQ(NetworkRules(), altered);
}

// Refusals, each before anything is written: another rule type, keys no row has, and a row the
// network's loaded rules lack (written behind its back after the load).
TEST_F(RuleAlteringTest, RefusalsChangeNothing) {
  ASSERT_EQ(Add(JunctionRule(1, 0, 4).Get()), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(Execute(u"INSERT INTO GDB_JnConnRules (RuleID, EdgeClassID, EdgeSubtype, EdgeMinCard, EdgeMaxCard, "
                    u"JunctionClassID, JunctionSubtype, JunctionMinCard, JunctionMaxCard, IsDefault) "
                    u"SELECT RuleID + 100, EdgeClassID, EdgeSubtype, EdgeMinCard, EdgeMaxCard, JunctionClassID, 8, "
                    u"JunctionMinCard, JunctionMaxCard, IsDefault FROM GDB_JnConnRules"),
            S_OK);
  const std::vector<std::string> rows = StoredRows();
  auto edgeRule = Create<IEdgeConnectionRule>(CLSID_EdgeConnectivityRule);
  edgeRule->SetFromEdgeClassID(mainsId_);
  edgeRule->SetToEdgeClassID(mainsId_);
  const struct {
    const char* what;
    InterfacePtr<IUnknown> rule;
    HRESULT answer;
  } cases[] = {
      {"an edge rule", As<IUnknown>(edgeRule), kAlterRuleTypeNotSupported},
      {"no row of its keys", As<IUnknown>(JunctionRule(1, 7, 9)), kAlterRuleNotFound},
      {"no rule of the network's", As<IUnknown>(JunctionRule(1, 8, 9)), kValidationRuleNotFound},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Alter(c.rule.Get()), c.answer) << c.what;
    EXPECT_TRUE(ReportedAgainstClassValidation()) << c.what;
  }
  EXPECT_EQ(StoredRows(), rows);
  EXPECT_EQ(NetworkRules(), std::vector<std::string>{"M1 V0 4/5"});
  EXPECT_EQ(As<INetworkMaintenance>(network_)->AlterConnectivityRule(nullptr), E_POINTER);
}

// Inside a caller's transaction the alteration neither commits nor aborts, also when it fails: the
// caller's abort takes the row back.
TEST_F(RuleAlteringTest, ACallersTransactionIsLeftOpen) {
  ASSERT_EQ(Add(JunctionRule(1, 0, 4).Get()), S_OK) << Utf16ToUtf8(PendingError());
  const std::vector<std::string> rows = StoredRows();
  auto transactions = As<IWorkspaceTransactions>(workspace_);
  ASSERT_EQ(transactions->StartTransaction(), S_OK);
  EXPECT_EQ(Alter(JunctionRule(1, 0, 9).Get()), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(Alter(JunctionRule(1, 5, 9).Get()), kAlterRuleNotFound);
  VARIANT_BOOL open = VARIANT_FALSE;
  EXPECT_EQ(transactions->IsInTransaction(&open), S_OK);
  EXPECT_TRUE(open);
  ASSERT_EQ(transactions->AbortTransaction(), S_OK);
  EXPECT_EQ(StoredRows(), rows);
}

// A member class's validator alters a connectivity rule through its network.
TEST_F(RuleAlteringTest, AMemberClassesValidatorAltersThroughItsNetwork) {
  ASSERT_EQ(Add(JunctionRule(1, 0, 4).Get()), S_OK) << Utf16ToUtf8(PendingError());
  auto validation = As<IClassValidation>(Mains());
  ASSERT_TRUE(validation);
  ASSERT_EQ(validation->AlterRule(As<IValidationRule>(JunctionRule(1, 0, 6)).Get()), S_OK)
      << Utf16ToUtf8(PendingError());
  ReopenNetwork();
  EXPECT_EQ(NetworkRules(), std::vector<std::string>{"M1 V0 6/7"});
}

}  // namespace rule_altering_test
}  // namespace network_test
