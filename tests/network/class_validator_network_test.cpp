// A member class's validator taking its network steps through the real geometric network: a row's
// validation asks the network about the feature's connections (one row and a set of rows), and the
// removal of a subtype's rules removes the network's connectivity rules of that subtype from the
// stored file.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "edge_path_fixture.h"
#include "interfaces/classes.h"
#include "interfaces/rules.h"
#include "wendle/bstring.h"
#include "wendle/object_set.h"

namespace network_test {
namespace {

class ClassValidatorNetworkTest : public EdgePathTest {
 protected:
  // A Mains-to-Mains edge rule through Valves (subtype 0 everywhere); the network adds the implied
  // junction rule of Mains and Valves.
  void AddMainsRule() {
    auto rule = Create<IEdgeConnectionRule>(CLSID_EdgeConnectivityRule);
    rule->SetFromEdgeClassID(mainsId_);
    rule->SetFromEdgeSubtype(0);
    rule->SetToEdgeClassID(mainsId_);
    rule->SetToEdgeSubtype(0);
    EXPECT_EQ(rule->AddJunction(valvesId_, 0), S_OK);
    ASSERT_EQ(network_->AddConnectivityRule(As<IValidationRule>(rule).Get()), S_OK) << Utf16ToUtf8(PendingError());
  }

  // The rule types of the network's connectivity rules, as the network lists them.
  std::multiset<LONG> NetworkRuleTypes() {
    InterfacePtr<IRuleEnumerator> rules;
    EXPECT_EQ(network_->EnumConnectivityRules(rules.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    std::multiset<LONG> types;
    InterfacePtr<IValidationRule> rule;
    while (rules && rules->Next(rule.Reset()) == S_OK && rule) {
      LONG type = 0;
      EXPECT_EQ(rule->RuleType(&type), S_OK);
      types.insert(type);
    }
    return types;
  }

  // A main from a valve at (x, 0) to (x + 10, 0), ending on a valve when `closed`, else on an orphan.
  LONG StoreMain(double x, bool closed) {
    AddJunctionAt(x, 0);
    if (closed) AddJunctionAt(x + 10, 0);
    return StoreNew(Mains().Get(), Line({{x, 0}, {x + 10, 0}}).Get());
  }
};

// ValidateRow hands the network's verdict and message on; ValidateSet keeps only the features the
// network finds badly connected.
TEST_F(ClassValidatorNetworkTest, RowsAreValidatedByTheirNetwork) {
  AddMainsRule();
  LONG closed = -1, open = -1;
  StartEditing();
  closed = StoreMain(0, true);
  open = StoreMain(100, false);
  StopEditing(true);
  Reopen();
  auto validation = As<IClassRowValidation>(Mains());
  struct {
    LONG oid;
    std::string message;
  } const cases[] = {{closed, ""},
                     {open, "The edge feature Mains (subtype: Mains) may not connect to the junction feature "
                            "WaterNet_Junctions (subtype: WaterNet_Junctions)."}};
  auto objects = Create<IObjectSet>(CLSID_ObjectSet);
  for (const auto& c : cases) {
    auto feature = FeatureAt(Mains().Get(), c.oid);
    ASSERT_TRUE(feature);
    BString message;
    VARIANT_BOOL valid = VARIANT_FALSE;
    ASSERT_EQ(validation->ValidateRow(feature.Get(), &message, &valid), S_OK) << Utf16ToUtf8(PendingError());
    EXPECT_EQ(valid == VARIANT_TRUE, c.message.empty());
    BSTR text = message;
    EXPECT_EQ(text ? Utf16ToUtf8(text) : std::string(), c.message);
    ASSERT_EQ(objects->Add(feature.Get()), S_OK);
  }
  InterfacePtr<IObjectSet> invalid;
  ASSERT_EQ(As<IClassValidation>(Mains())->ValidateSet(objects.Get(), invalid.Reset()), S_OK)
      << Utf16ToUtf8(PendingError());
  ASSERT_TRUE(invalid);
  std::set<LONG> invalidOids;
  InterfacePtr<IUnknown> member;
  while (invalid->Next(member.Reset()) == S_OK && member) {
    LONG oid = -1;
    EXPECT_EQ(As<IStoredRow>(member)->OID(&oid), S_OK);
    invalidOids.insert(oid);
  }
  EXPECT_EQ(invalidOids, std::set<LONG>{open});
}

// Removing a subtype's rules through the junction class's validator removes, in the stored file, the
// edge rule listing that junction and the junction rule it implied; the edge class's own removal
// takes what is left of its rules.
TEST_F(ClassValidatorNetworkTest, RemovingASubtypesRulesRemovesTheNetworksRules) {
  AddMainsRule();
  auto rule = Create<IJunctionConnectRuleDefault>(CLSID_JunctionConnectivityRule);
  rule->SetEdgeClassID(mainsId_);
  rule->SetEdgeSubtype(0);
  rule->SetJunctionClassID(orphanId_);
  rule->SetJunctionSubtype(0);
  ASSERT_EQ(network_->AddConnectivityRule(As<IValidationRule>(rule).Get()), S_OK) << Utf16ToUtf8(PendingError());
  Reopen();
  EXPECT_EQ(NetworkRuleTypes(), (std::multiset<LONG>{2, 3, 3}));
  ASSERT_EQ(As<IClassRowValidation>(Valves())->DeleteSubtypeRules(0), S_OK) << Utf16ToUtf8(PendingError());
  Reopen();
  EXPECT_EQ(NetworkRuleTypes(), (std::multiset<LONG>{3}));
  ASSERT_EQ(As<IClassRowValidation>(Mains())->DeleteSubtypeRules(0), S_OK) << Utf16ToUtf8(PendingError());
  Reopen();
  EXPECT_TRUE(NetworkRuleTypes().empty());
}

}  // namespace
}  // namespace network_test
