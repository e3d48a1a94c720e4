// The object-class validator of network feature classes (classes over the SQLite provider's tables)
// against a geometric-network double: the network's connectivity rules listed for the class and a
// subtype as an edge class and as a junction class names them, connectivity rules added, deleted
// and altered through the network, and a subtype's rules removed from it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "com/array_enumerator.h"
#include "com/class_ids.h"
#include "com/object_base.h"
#include "interfaces/classes.h"
#include "interfaces/enumerators.h"
#include "interfaces/network.h"
#include "interfaces/rules.h"
#include "test_support/geometric_network_stubs.h"
#include "class_over_tables_fixture.h"
#include "test_object_class.h"

namespace classes_test {
namespace {

using sqlite_test::As;
using sqlite_test::Create;

constexpr LONG kClassId = 12;

// A network class with the class ID the test gives it.
class NetworkMemberClass final : public TestObjectClass {
 public:
  using TestObjectClass::TestObjectClass;
  void SetClassId(LONG id) { objectClassId = id; }
};

// A geometric network that lists the rules the test gives it (all of them for a subtype too, so the
// validator's own filter shows) and writes what it was asked into `told`.
class RuleNetwork final
    : public test_support::GeometricNetworkStubs<test_support::NetworkMaintenanceStubs<
          ComObject<IGeometricNetworkAccess, INetworkMaintenance, INetworkRuleValidation>>> {
 public:
  RuleNetwork() : GeometricNetworkStubs(nullptr) {}
  ~RuleNetwork() override { ReleaseAll(rules); }
  BaseArray<IValidationRule*> rules;
  std::vector<std::string> told;

  HRESULT AddConnectivityRule(IValidationRule*) override { return told.push_back("add"), S_OK; }
  HRESULT RemoveConnectivityRule(IValidationRule*) override { return told.push_back("remove"), S_OK; }
  HRESULT EnumConnectivityRules(IRuleEnumerator** out) override {
    return ArrayEnumerator<IRuleEnumerator>::Create(nullptr, rules, true, out);
  }
  HRESULT EnumConnectivityRulesOfSubtype(LONG classId, LONG subtype, IRuleEnumerator** out) override {
    told.push_back("rules of " + std::to_string(classId) + "/" + std::to_string(subtype));
    return EnumConnectivityRules(out);
  }
  HRESULT ConnectComplexJunction(IUnknown* j) override { return ReturnNotImplemented(j); }
  HRESULT AlterConnectivityRule(IValidationRule*) override { return told.push_back("alter"), S_OK; }
  HRESULT ToleranceAtPoint(IUnknown* p, double* t) override { return ReturnNotImplemented(p, t); }
  HRESULT SnapTolerance(double* t) override { return ReturnNotImplemented(t); }
  HRESULT RemoveSubtypeRules(LONG classId, LONG subtype) override {
    told.push_back("remove subtype " + std::to_string(classId) + "/" + std::to_string(subtype));
    return S_OK;
  }
  HRESULT ReservedRuleOperation(VARIANT v, IUnknown** o) override { return ReturnNotImplemented(v, o); }
  HRESULT ValidateFeatureSet(IUnknown* f, IUnknown** o) override { return ReturnNotImplemented(f, o); }
  const char16_t* invalidMessage = nullptr;  // the feature check finds features invalid with it
  HRESULT ValidateNetworkFeature(IUnknown* feature, BSTR* message, VARIANT_BOOL* valid) override {
    told.push_back(feature ? "validate feature" : "validate null");
    *valid = invalidMessage ? VARIANT_FALSE : VARIANT_TRUE;
    if (invalidMessage) *message = SysAllocString(invalidMessage);
    return S_OK;
  }
  HRESULT ReservedOperationFive(VARIANT v, IUnknown** o) override { return ReturnNotImplemented(v, o); }
  HRESULT ReservedOperationSix(VARIANT v, IUnknown** o) override { return ReturnNotImplemented(v, o); }
};

// An edge rule "E<from>.<subtype>-<to>.<subtype>" through junctions (class, subtype).
InterfacePtr<IValidationRule> EdgeRule(LONG from, LONG fromSubtype, LONG to, LONG toSubtype,
                                       std::vector<std::pair<LONG, LONG>> junctions) {
  auto rule = Create<IEdgeConnectionRule>(CLSID_EdgeConnectivityRule);
  rule->SetFromEdgeClassID(from);
  rule->SetFromEdgeSubtype(fromSubtype);
  rule->SetToEdgeClassID(to);
  rule->SetToEdgeSubtype(toSubtype);
  for (const auto& [classId, subtype] : junctions) rule->AddJunction(classId, subtype);
  return As<IValidationRule>(rule);
}

InterfacePtr<IValidationRule> JunctionRule(LONG edge, LONG edgeSubtype, LONG junction, LONG junctionSubtype) {
  auto rule = Create<IJunctionConnectRule>(CLSID_JunctionConnectivityRule);
  rule->SetEdgeClassID(edge);
  rule->SetEdgeSubtype(edgeSubtype);
  rule->SetJunctionClassID(junction);
  rule->SetJunctionSubtype(junctionSubtype);
  return As<IValidationRule>(rule);
}

class ValidatorNetworkTest : public ClassOverTablesTest<NetworkMemberClass> {
 protected:
  void SetUp() override {
    ClassOverTablesTest::SetUp();
    network.Attach(NewComObject<RuleNetwork>());
    // Rules 0..5: edge rules naming the class at an end or among the junctions, junction rules
    // naming it as edge class or as junction class, and rules of other classes.
    for (const auto& rule : {EdgeRule(kClassId, 1, 30, 0, {{40, 0}}), EdgeRule(30, 0, 31, 0, {{kClassId, 2}}),
                             JunctionRule(kClassId, 2, 40, 0), JunctionRule(30, 0, kClassId, 1),
                             EdgeRule(30, 0, 31, 0, {{40, 0}}), JunctionRule(30, 0, 41, 0)}) {
      rule.Get()->AddRef();
      network->rules.Add(rule.Get());
      names.push_back(rule.Get());
    }
  }

  IClassValidation* MemberClass(LONG featureType) {
    NetworkMemberClass* made = NewClass(true, featureType);
    made->SetClassId(kClassId);
    As<INetworkClassInfo>(static_cast<IDataset*>(made))
        ->SetGeometricNetwork(static_cast<IGeometricNetworkAccess*>(network.Get()));
    return static_cast<IClassValidation*>(made);
  }

  // The positions of the listed rules among the network's rules.
  std::vector<int> Positions(IEnumValidationRule* rules) {
    std::vector<int> positions;
    InterfacePtr<IValidationRule> rule;
    while (rules->Next(rule.Reset()) == S_OK)
      for (size_t at = 0; at < names.size(); ++at)
        if (names[at] == rule.Get()) positions.push_back(int(at));
    return positions;
  }

  InterfacePtr<RuleNetwork> network;
  std::vector<IValidationRule*> names;  // the network's rules (held by it)
};

TEST_F(ValidatorNetworkTest, ConnectivityRulesAreFilteredByTheClassesEndKind) {
  const struct {
    LONG featureType;
    LONG subtype;  // -1: all the class's rules
    std::vector<int> expected;
  } cases[] = {
      {8, -1, {0, 2}}, {10, 1, {0}}, {8, 2, {2}},    // edge classes: edge rule ends, junction rules' edges
      {7, -1, {1, 3}}, {9, 2, {1}},  {7, 1, {3}},   // junction classes: edge rules' junctions, junction rules' junctions
  };
  for (const auto& c : cases) {
    IClassValidation* validation = MemberClass(c.featureType);
    InterfacePtr<IEnumValidationRule> rules;
    ASSERT_EQ(c.subtype < 0 ? validation->Rules(rules.Reset()) : validation->RulesBySubtype(c.subtype, rules.Reset()),
              S_OK);
    EXPECT_EQ(Positions(rules.Get()), c.expected) << "type " << c.featureType << " subtype " << c.subtype;
  }
  EXPECT_EQ(network->told, (std::vector<std::string>{"rules of 12/1", "rules of 12/2", "rules of 12/2", "rules of 12/1"}));
}

TEST_F(ValidatorNetworkTest, ConnectivityRuleChangesGoToTheNetwork) {
  IClassValidation* validation = MemberClass(8);
  EXPECT_EQ(validation->AddRule(names[0]), S_OK);
  EXPECT_EQ(validation->DeleteRule(names[2]), S_OK);
  EXPECT_EQ(validation->AlterRule(names[2]), S_OK);
  EXPECT_EQ(As<IClassRowValidation>(validation)->DeleteSubtypeRules(3), S_OK);
  EXPECT_EQ(network->told, (std::vector<std::string>{"add", "remove", "alter", "remove subtype 12/3"}));
}

TEST_F(ValidatorNetworkTest, FeaturesTheNetworkFindsBadlyConnectedGetItsMessage) {
  const struct {
    LONG featureType;
    std::u16string message;
    std::vector<std::string> told;
  } cases[] = {{7, u"Badly connected.", {"validate feature"}}, {9, u"", {"validate feature"}}};
  for (const auto& c : cases) {
    network->told.clear();
    network->invalidMessage = c.message.empty() ? nullptr : c.message.c_str();
    IClassValidation* validation = MemberClass(c.featureType);
    auto row = Create<IRowValues>(CLSID_Feature);
    ASSERT_EQ(dynamic_cast<ObjectClassBase*>(validation)->InitRowValueCells(row.Get()), S_OK);
    BSTR message = nullptr;
    VARIANT_BOOL valid = VARIANT_FALSE;
    ASSERT_EQ(As<IClassRowValidation>(validation)->ValidateRow(row.Get(), &message, &valid), S_OK);
    EXPECT_EQ(message ? sqlite_test::Take(message) : std::u16string(), c.message);
    EXPECT_EQ(valid == VARIANT_TRUE, c.message.empty());
    EXPECT_EQ(network->told, c.told);
  }
}

}  // namespace
}  // namespace classes_test
