// A network feature's connections checked against the network's connectivity rules
// (INetworkRuleValidation::ValidateNetworkFeature), on real junctions, edges, complex edges and a
// client's custom complex junction stored in a SQLite file and read back in a fresh workspace.
#include <gtest/gtest.h>

#include <string>

#include "edge_path_fixture.h"
#include "interfaces/rules.h"
#include "interfaces/tables.h"
#include "wendle/bstring.h"
#include "wendle/variant.h"

namespace network_test {
namespace {

// The cardinalities of a junction rule; -1 leaves a bound open.
struct Bounds {
  LONG edgeMin = -1, edgeMax = -1, junctionMin = -1, junctionMax = -1;
};

// The answer of one validation: valid, and the message of an invalid feature.
struct Verdict {
  bool valid = true;
  std::string message;
};

class ConnectivityValidationTest : public EdgePathTest {
 protected:
  // An edge rule between edge classes `from` and `to` (subtype 0) through junction class
  // `junction`; the network adds the junction rules it implies.
  void AddEdgeRule(LONG from, LONG to, LONG junction) {
    auto rule = Create<IEdgeConnectionRule>(CLSID_EdgeConnectivityRule);
    rule->SetFromEdgeClassID(from);
    rule->SetFromEdgeSubtype(0);
    rule->SetToEdgeClassID(to);
    rule->SetToEdgeSubtype(0);
    EXPECT_EQ(rule->AddJunction(junction, 0), S_OK);
    ASSERT_EQ(network_->AddConnectivityRule(As<IValidationRule>(rule).Get()), S_OK) << Utf16ToUtf8(PendingError());
  }

  // A junction rule between edge class `edge` and junction class `junction` (subtype 0).
  void AddJunctionRule(LONG edge, LONG junction, const Bounds& bounds = {}) {
    auto rule = Create<IJunctionConnectRuleDefault>(CLSID_JunctionConnectivityRule);
    rule->SetEdgeClassID(edge);
    rule->SetEdgeSubtype(0);
    rule->SetJunctionClassID(junction);
    rule->SetJunctionSubtype(0);
    EXPECT_EQ(rule->SetEdgeMinCard(bounds.edgeMin), S_OK);
    EXPECT_EQ(rule->SetEdgeMaxCard(bounds.edgeMax), S_OK);
    EXPECT_EQ(rule->SetJunctionMinCard(bounds.junctionMin), S_OK);
    EXPECT_EQ(rule->SetJunctionMaxCard(bounds.junctionMax), S_OK);
    ASSERT_EQ(network_->AddConnectivityRule(As<IValidationRule>(rule).Get()), S_OK) << Utf16ToUtf8(PendingError());
  }

  // Stores the features `store` makes inside an edit session, then reopens the file.
  template <class Store>
  void StoreAndReopen(Store store) {
    StartEditing();
    store();
    StopEditing(true);
    Reopen();
  }

  Verdict Validate(IGeometryClass* featureClass, LONG oid) {
    auto feature = FeatureAt(featureClass, oid);
    Verdict verdict;
    if (!feature) return verdict;
    BString message;
    VARIANT_BOOL valid = VARIANT_FALSE;
    EXPECT_EQ(As<INetworkRuleValidation>(network_)->ValidateNetworkFeature(feature.Get(), &message, &valid), S_OK)
        << Utf16ToUtf8(PendingError());
    verdict.valid = valid == VARIANT_TRUE;
    EXPECT_EQ(valid == VARIANT_TRUE || valid == VARIANT_FALSE, true);
    if (BSTR text = message) verdict.message = Utf16ToUtf8(text);
    EXPECT_EQ(verdict.valid, verdict.message.empty()) << verdict.message;
    return verdict;
  }

  void ExpectInvalid(IGeometryClass* featureClass, LONG oid, const std::string& message) {
    const Verdict verdict = Validate(featureClass, oid);
    EXPECT_FALSE(verdict.valid);
    EXPECT_EQ(verdict.message, message);
  }
};

// Without rules every feature is valid, before the logical network is looked at: a feature that
// never entered the network passes too. Null arguments and a feature of no network kind are refused.
TEST_F(ConnectivityValidationTest, WithoutRulesEveryFeatureIsValid) {
  LONG main = -1;
  StoreAndReopen([&] { main = StoreNew(Mains().Get(), Line({{0, 0}, {10, 0}}).Get()); });
  EXPECT_TRUE(Validate(Mains().Get(), main).valid);
  auto validation = As<INetworkRuleValidation>(network_);
  StartEditing();
  auto outside = NewFeature(Valves().Get(), sqlite_test::Point(50, 50).Get());
  BSTR message = nullptr;
  VARIANT_BOOL valid = VARIANT_FALSE;
  EXPECT_EQ(validation->ValidateNetworkFeature(outside.Get(), &message, &valid), S_OK);
  EXPECT_EQ(valid, VARIANT_TRUE);
  EXPECT_EQ(message, nullptr);
  EXPECT_EQ(validation->ValidateNetworkFeature(outside.Get(), &message, nullptr), E_POINTER);
  EXPECT_EQ(validation->ValidateNetworkFeature(nullptr, &message, &valid), E_POINTER);
  EXPECT_EQ(validation->ValidateNetworkFeature(sqlite_test::Point(0, 0).Get(), &message, &valid), E_NOINTERFACE);
  outside = nullptr;
  StopEditing(false);
}

// Edge meets edge: an edge rule between their pairs (either order) must list the junction where
// they meet; elements of one complex edge meet without a rule. An edge alone at a junction needs a
// junction rule pairing the two.
TEST_F(ConnectivityValidationTest, EdgesMeetThroughTheJunctionsTheirRulesList) {
  AddEdgeRule(mainsId_, mainsId_, valvesId_);
  AddEdgeRule(conduitsId_, mainsId_, valvesId_);
  Reopen();
  LONG joined = -1, joining = -1, conduit = -1, open = -1;
  StoreAndReopen([&] {
    for (double x : {0.0, 10.0, 20.0, 40.0, 50.0}) AddJunctionAt(x, 0);
    joined = StoreNew(Mains().Get(), Line({{0, 0}, {10, 0}}).Get());
    joining = StoreNew(Mains().Get(), Line({{10, 0}, {20, 0}}).Get());
    conduit = StoreNew(Conduits().Get(), Line({{20, 0}, {30, 0}, {40, 0}}).Get());
    AddJunctionAt(30, 0);  // mid-span: two elements of the conduit meet there
    open = StoreNew(Mains().Get(), Line({{50, 0}, {50, 10}}).Get());
  });
  EXPECT_TRUE(Validate(Mains().Get(), joined).valid);
  EXPECT_TRUE(Validate(Mains().Get(), joining).valid);
  EXPECT_TRUE(Validate(Conduits().Get(), conduit).valid);
  ExpectInvalid(Mains().Get(), open,
                "The edge feature Mains (subtype: Mains) may not connect to the junction feature WaterNet_Junctions "
                "(subtype: WaterNet_Junctions).");
}

// An edge meeting another feature's edge with no edge rule between their pairs, or through a
// junction its rule does not list, breaks the rules (message 263); the junction rules of the junction
// there are not looked at for that meeting.
TEST_F(ConnectivityValidationTest, EdgesMeetingWithoutARuleOrThroughAnotherJunctionAreInvalid) {
  AddEdgeRule(mainsId_, mainsId_, valvesId_);
  AddJunctionRule(conduitsId_, valvesId_);
  AddJunctionRule(mainsId_, vaultsId_);
  Reopen();
  LONG main = -1, conduit = -1, viaVault = -1;
  StoreAndReopen([&] {
    for (double x : {0.0, 10.0, 20.0}) AddJunctionAt(x, 0);
    main = StoreNew(Mains().Get(), Line({{0, 0}, {10, 0}}).Get());
    conduit = StoreNew(Conduits().Get(), Line({{10, 0}, {20, 0}}).Get());
    AddJunctionAt(0, 20);
    AddPump(10, 20);
    viaVault = StoreNew(Mains().Get(), Line({{0, 20}, {10, 20}}).Get());
    StoreNew(Mains().Get(), Line({{10, 20}, {10, 30}}).Get());
  });
  ExpectInvalid(Mains().Get(), main,
                "Mains edge feature (subtype: Mains) may not connect to the Conduits edge feature (subtype: Conduits) "
                "via the Valves junction feature (subtype: Valves).");
  ExpectInvalid(Conduits().Get(), conduit,
                "Conduits edge feature (subtype: Conduits) may not connect to the Mains edge feature (subtype: Mains) "
                "via the Valves junction feature (subtype: Valves).");
  ExpectInvalid(Mains().Get(), viaVault,
                "Mains edge feature (subtype: Mains) may not connect to the Mains edge feature (subtype: Mains) via "
                "the Pumps junction feature (subtype: Pumps).");
}

// The junction counts an edge's junction rules ask for, along a complex edge's whole chain: equal
// bounds give message 260, others 261; a bound of -1 is not checked, so a rule open above never
// fails for too many junctions.
TEST_F(ConnectivityValidationTest, AnEdgeCountsTheJunctionsItsRulesAskFor) {
  struct Case {
    Bounds bounds;
    bool fourValves;  // a conduit through four valves, else one valve and an orphan end
    const char* message;
  };
  const Case cases[] = {
      {{.junctionMin = 2, .junctionMax = 2}, false,
       "Conduits edge feature (subtype: Conduits) does not connect to 2 Valves junction features (subtype: "
       "Valves)."},
      {{.junctionMin = 1, .junctionMax = 3}, true,
       "Conduits edge feature (subtype: Conduits) does not connect to between 1 and 3 Valves junction features "
       "(subtype: Valves)."},
      {{.junctionMin = 1, .junctionMax = 4}, true, ""},
      {{.junctionMin = 1, .junctionMax = -1}, true, ""},
      {{.junctionMin = 5, .junctionMax = -1}, true,
       "Conduits edge feature (subtype: Conduits) does not connect to between 5 and -1 Valves junction features "
       "(subtype: Valves)."},
      {{.junctionMin = -1, .junctionMax = 3}, true,
       "Conduits edge feature (subtype: Conduits) does not connect to between -1 and 3 Valves junction features "
       "(subtype: Valves)."},
      {{}, false, ""},
  };
  AddJunctionRule(conduitsId_, orphanId_);
  Reopen();
  LONG four = -1, one = -1;
  StoreAndReopen([&] {
    for (double x : {0.0, 30.0, 100.0}) AddJunctionAt(x, 0);
    four = StoreNew(Conduits().Get(), Line({{0, 0}, {30, 0}}).Get());
    for (double x : {10.0, 20.0}) AddJunctionAt(x, 0);  // mid-span
    one = StoreNew(Conduits().Get(), Line({{100, 0}, {110, 0}}).Get());
  });
  ASSERT_EQ(Chain(conduitsId_, four, true).size(), 4u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    AddJunctionRule(conduitsId_, valvesId_, c.bounds);
    Reopen();
    const Verdict verdict = Validate(Conduits().Get(), c.fourValves ? four : one);
    EXPECT_EQ(verdict.valid, *c.message == '\0');
    EXPECT_EQ(verdict.message, c.message);
    ASSERT_EQ(As<INetworkRuleValidation>(network_)->RemoveSubtypeRules(valvesId_, 0), S_OK) << Utf16ToUtf8(PendingError());
  }
}

// A junction needs a junction rule for every edge meeting it (message 264), then the edge counts of
// its rules (265 for equal bounds, else 273); a complex junction counts over its connection points,
// not counting its own internal edges.
TEST_F(ConnectivityValidationTest, AJunctionCountsTheEdgesItsRulesAskFor) {
  CustomComplexJunction::Offsets() = {{0, 0}, {10, 0}};
  AddJunctionRule(mainsId_, valvesId_, {.edgeMin = 1, .edgeMax = 3});
  AddJunctionRule(mainsId_, vaultsId_, {.edgeMin = 2, .edgeMax = 2});
  AddJunctionRule(mainsId_, orphanId_);
  Reopen();
  LONG lonely = -1, busy = -1, mixed = -1, vault = -1;
  StoreAndReopen([&] {
    busy = AddJunctionAt(0, 0);
    for (auto [x, y] : {std::pair{10.0, 0.0}, {-10.0, 0.0}, {0.0, 10.0}, {0.0, -10.0}})
      StoreNew(Mains().Get(), Line({{0, 0}, {x, y}}).Get());
    lonely = AddJunctionAt(100, 0);
    StoreNew(Mains().Get(), Line({{100, 0}, {100, 10}}).Get());
    mixed = AddJunctionAt(200, 0);
    StoreNew(Conduits().Get(), Line({{200, 0}, {200, 10}}).Get());
    vault = AddPump(300, 0);
    StoreNew(Mains().Get(), Line({{300, 0}, {300, 10}}).Get());
    StoreNew(Mains().Get(), Line({{310, 0}, {310, 10}}).Get());
  });
  EXPECT_TRUE(Validate(Valves().Get(), lonely).valid);
  ExpectInvalid(Valves().Get(), busy,
                "Valves junction feature (subtype: Valves) does not connect to between 1 and 3 Mains edge features "
                "(subtype: Mains).");
  ExpectInvalid(Valves().Get(), mixed,
                "Valves junction feature (subtype: Valves) may not connect to the Conduits edge feature (subtype: "
                "Conduits).");
  EXPECT_TRUE(Validate(Vaults().Get(), vault).valid);
  StoreAndReopen([&] { StoreNew(Mains().Get(), Line({{310, 0}, {320, -10}}).Get()); });
  ExpectInvalid(Vaults().Get(), vault,
                "Pumps junction feature (subtype: Pumps) does not connect to 2 Mains edge features (subtype: Mains).");
}

// The operations beside the validation of one feature are not implemented; the set form still uses
// up the caller's cursor.
TEST_F(ConnectivityValidationTest, TheSetFormUsesUpTheCursorAndIsNotImplemented) {
  StoreAndReopen([&] { StoreNew(Mains().Get(), Line({{0, 0}, {10, 0}}).Get()); });
  auto validation = As<INetworkRuleValidation>(network_);
  InterfacePtr<IRowCursor> cursor;
  ASSERT_EQ(As<IRowTable>(Mains())->Search(nullptr, VARIANT_FALSE, cursor.Reset()), S_OK);
  IUnknown* out = validation.Get();
  EXPECT_EQ(validation->ValidateFeatureSet(cursor.Get(), nullptr), E_POINTER);
  EXPECT_EQ(validation->ValidateFeatureSet(cursor.Get(), &out), E_NOTIMPL);
  EXPECT_EQ(out, nullptr);
  InterfacePtr<IStoredRow> row;
  EXPECT_EQ(cursor->NextRow(row.Reset()), S_FALSE);
  Variant value;
  out = validation.Get();
  EXPECT_EQ(validation->ReservedRuleOperation(value, nullptr), E_POINTER);
  EXPECT_EQ(validation->ReservedRuleOperation(value, &out), E_NOTIMPL);
  EXPECT_EQ(out, validation.Get());
}

}  // namespace
}  // namespace network_test
