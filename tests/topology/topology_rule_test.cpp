// The topology rule object: a new rule's values and interfaces, the rule-type setter's refusals,
// the error tables and destination matching of every rule type, the subtype-specified flags as the
// setters leave them, and the comparisons with another rule and with a class and subtype.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "com/class_ids.h"
#include "com/error_codes.h"
#include "interfaces/rules.h"
#include "interfaces/topology.h"
#include "ole/error_info.h"
#include "test_support/sqlite_fixture.h"
#include "topology/topology_rule_types.h"
#include "wendle/bstring.h"

namespace topology_test {
namespace {

using sqlite_test::As;
using sqlite_test::Take;

using Rule = InterfacePtr<ITopologyRuleDefinition>;

// Callers that need default values, or that change a rule inside a loop, ask for another rule here
// instead of resetting one, because the type setter refuses -1 and so cannot bring back the unset
// state.
Rule NewTopologyRule() { return sqlite_test::Create<ITopologyRuleDefinition>(CLSID_TopologyRule); }

// The yardstick for three tests: the setter must accept exactly these codes, the error table must
// cover exactly these, and the TypeFlag loop walks them. A code added here also needs a row in the
// error table test, and an entry in originOnly if its flag is false.
const std::set<LONG> kValidTypes = {1,  3,  4,  5,  7,  8,  10, 13, 15, 19, 20, 21, 22,
                                    26, 28, 29, 31, 37, 38, 39, 40, 41, 42, 43, 44};

using LongGetter = HRESULT (ITopologyRuleDefinition::*)(LONG*);
using LongSetter = HRESULT (ITopologyRuleDefinition::*)(LONG);
using FlagGetter = HRESULT (ITopologyRuleDefinition::*)(VARIANT_BOOL*);
using FlagSetter = HRESULT (ITopologyRuleDefinition::*)(VARIANT_BOOL);

// Pairs each getter with its setter as member pointers, so one loop can check all the LONG
// properties; the name only labels a failure.
const struct LongValue {
  const char* name;
  LongGetter get;
  LongSetter set;
} kLongValues[] = {
    {"OriginClassID", &ITopologyRuleDefinition::OriginClassID, &ITopologyRuleDefinition::SetOriginClassID},
    {"OriginSubtype", &ITopologyRuleDefinition::OriginSubtype, &ITopologyRuleDefinition::SetOriginSubtype},
    {"DestinationClassID", &ITopologyRuleDefinition::DestinationClassID,
     &ITopologyRuleDefinition::SetDestinationClassID},
    {"DestinationSubtype", &ITopologyRuleDefinition::DestinationSubtype,
     &ITopologyRuleDefinition::SetDestinationSubtype},
    {"TopologyRuleType", &ITopologyRuleDefinition::TopologyRuleType, &ITopologyRuleDefinition::SetTopologyRuleType},
};

// Holds getters only. The flags' setters are exercised by name in the tests, since their effects
// differ from one flag to another.
const struct FlagValue {
  const char* name;
  FlagGetter get;
} kFlagValues[] = {
    {"AuxiliaryFlag", &ITopologyRuleDefinition::AuxiliaryFlag},
    {"AllOriginSubtypes", &ITopologyRuleDefinition::AllOriginSubtypes},
    {"AllDestinationSubtypes", &ITopologyRuleDefinition::AllDestinationSubtypes},
    {"OriginSubtypeSpecified", &ITopologyRuleDefinition::OriginSubtypeSpecified},
    {"DestinationSubtypeSpecified", &ITopologyRuleDefinition::DestinationSubtypeSpecified},
};

// The start value 12345 is one that no test expects, so a getter that returns S_OK without writing
// is caught by the caller's comparison. EXPECT is used because gtest's ASSERT macros cannot return
// from a function that yields a value.
LONG LongOf(ITopologyRuleDefinition* rule, LongGetter get) {
  LONG value = 12345;
  EXPECT_EQ((rule->*get)(&value), S_OK);
  return value;
}

// 7 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so an unwritten flag matches neither
// expected answer.
VARIANT_BOOL FlagOf(ITopologyRuleDefinition* rule, FlagGetter get) {
  VARIANT_BOOL value = 7;
  EXPECT_EQ((rule->*get)(&value), S_OK);
  return value;
}

// Keeps the result code beside the three flags, so a single == checks both what was written and
// what was returned.
struct Shapes {
  VARIANT_BOOL point, line, polygon;
  HRESULT hr;
  bool operator==(const Shapes&) const = default;
};

Shapes ShapesOfRule(ITopologyRuleDefinition* rule) {
  Shapes shapes{7, 7, 7, S_OK};
  shapes.hr = rule->ErrorShapeTypes(&shapes.point, &shapes.line, &shapes.polygon);
  return shapes;
}

// Asks the shared table directly, with no rule object, which lets the tests try codes such as 0 or
// 2 that a rule's setter refuses.
Shapes ShapesOfType(LONG ruleType) {
  Shapes shapes{7, 7, 7, S_OK};
  shapes.hr = ErrorShapeKindsOfRuleType(ruleType, &shapes.point, &shapes.line, &shapes.polygon);
  return shapes;
}

// Comparisons with T are exact: VARIANT_TRUE is -1, so a getter answering 1 for true would fail
// them.
constexpr VARIANT_BOOL T = VARIANT_TRUE;
constexpr VARIANT_BOOL F = VARIANT_FALSE;

TEST(TopologyRuleTest, ANewRuleHoldsNoTypeNoClassesAndAnswersItsThreeInterfacesOnly) {
  auto rule = NewTopologyRule();
  ASSERT_TRUE(rule);
  auto validation = As<IValidationRule>(rule);
  EXPECT_TRUE(As<ITopologyRuleCompare>(rule));
  InterfacePtr<IUnknown> other;
  // ISupportErrorInfo is refused, even though a refused rule type does leave an error object for
  // the thread.
  EXPECT_EQ(rule->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(other.Reset())), E_NOINTERFACE);

  LONG value = 0;
  // The comma operator runs the getter first and then yields the value it wrote; the HRESULT is
  // dropped in this form.
  EXPECT_EQ((validation->ID(&value), value), -1);
  EXPECT_EQ((validation->Category(&value), value), -1);
  EXPECT_EQ((validation->RuleType(&value), value), kRuleTypeTopology);
  // -1 marks "not set" for classes, subtypes and the rule type alike.
  for (const LongValue& v : kLongValues) EXPECT_EQ(LongOf(rule.Get(), v.get), -1) << v.name;
  for (const FlagValue& f : kFlagValues) EXPECT_EQ(FlagOf(rule.Get(), f.get), F) << f.name;
  BSTR text = nullptr;
  EXPECT_EQ((rule->Name(&text), Take(text)), u"");
  EXPECT_EQ((rule->Guid(&text), Take(text)), u"");

  for (const LongValue& v : kLongValues) EXPECT_EQ((rule.Get()->*v.get)(nullptr), E_POINTER) << v.name;
  for (const FlagValue& f : kFlagValues) EXPECT_EQ((rule.Get()->*f.get)(nullptr), E_POINTER) << f.name;
  EXPECT_EQ(rule->Name(nullptr), E_POINTER);
  EXPECT_EQ(rule->Guid(nullptr), E_POINTER);
}

TEST(TopologyRuleTest, SettersStoreAnyValueAndTextsComeBackAsGiven) {
  auto rule = NewTopologyRule();
  for (const LongValue& v : kLongValues) {
    // The rule type is the one LONG property that is validated: -7, 0 and 2147483647 would all be
    // refused, so it has its own test.
    if (v.set == &ITopologyRuleDefinition::SetTopologyRuleType) continue;
    for (LONG value : {LONG(-7), LONG(0), LONG(2147483647)}) {
      EXPECT_EQ((rule.Get()->*v.set)(value), S_OK) << v.name;
      EXPECT_EQ(LongOf(rule.Get(), v.get), value) << v.name;
    }
  }
  EXPECT_EQ(rule->SetAuxiliaryFlag(T), S_OK);
  EXPECT_EQ(FlagOf(rule.Get(), &ITopologyRuleDefinition::AuxiliaryFlag), T);

  BSTR text = nullptr;
  EXPECT_EQ(rule->SetName(BString(u"Must not overlap")), S_OK);
  EXPECT_EQ((rule->Name(&text), Take(text)), u"Must not overlap");
  // A null name is accepted and clears the stored one, so the next read gives an empty text rather
  // than the earlier name.
  EXPECT_EQ(rule->SetName(nullptr), S_OK);
  EXPECT_EQ((rule->Name(&text), Take(text)), u"");
  // The GUID is set through the compare interface and read through the definition interface, so
  // this also shows that both work on the same object's state.
  auto compare = As<ITopologyRuleCompare>(rule);
  EXPECT_EQ(compare->SetGuid(BString(u"{5B1C3E2A-0000-4000-8000-00000000002A}")), S_OK);
  EXPECT_EQ((rule->Guid(&text), Take(text)), u"{5B1C3E2A-0000-4000-8000-00000000002A}");
}

TEST(TopologyRuleTest, TheRuleTypeSetterTakesTheValidCodesAndRefusesEveryOtherLeavingTheTypeAsItWas) {
  auto rule = NewTopologyRule();
  // The range runs past both ends of the valid codes, 1 to 44, and takes in the gaps between them.
  // It includes -1, the value a new rule holds, which the setter nevertheless refuses.
  for (LONG code = -3; code <= 48; ++code) {
    SCOPED_TRACE(code);
    // Puts the type back to a known valid code on each pass, so a refused code must leave exactly
    // 13 behind.
    ASSERT_EQ(rule->SetTopologyRuleType(13), S_OK);
    // Clears the thread's error object, so what GetErrorInfo finds below can only come from the
    // call under test. This has to stay between the two setter calls.
    SetErrorInfo(0, nullptr);
    const HRESULT hr = rule->SetTopologyRuleType(code);
    if (kValidTypes.count(code)) {
      EXPECT_EQ(hr, S_OK);
      EXPECT_EQ(LongOf(rule.Get(), &ITopologyRuleDefinition::TopologyRuleType), code);
      continue;
    }
    EXPECT_EQ(hr, kInvalidTopologyRuleType);
    EXPECT_EQ(LongOf(rule.Get(), &ITopologyRuleDefinition::TopologyRuleType), 13);
    IErrorInfo* info = nullptr;
    // GetErrorInfo answers S_FALSE when there is no error object. On success it hands over the
    // reference, hence the Release at the end of the pass.
    ASSERT_EQ(GetErrorInfo(0, &info), S_OK);
    ASSERT_TRUE(info);
    GUID failing{};
    EXPECT_EQ(info->GetGUID(&failing), S_OK);
    EXPECT_EQ(failing, IID_ITopologyRuleDefinition);
    BSTR description = nullptr;
    info->GetDescription(&description);
    EXPECT_EQ(Take(description), u"Invalid topology rule type.");
    info->Release();
  }
  // The lowest LONG is written as a subtraction because 2147483648 does not fit a 32-bit long
  // before the minus sign is applied.
  for (LONG code : {LONG(-2147483647 - 1), LONG(2147483647)})
    EXPECT_EQ(rule->SetTopologyRuleType(code), kInvalidTopologyRuleType);
}

// The error tables of each rule type, for the rule and for the shared table it reads. The shared
// table answers type 0 with every kind, as the errors of deleted features need; the rule never
// holds type 0.
TEST(TopologyRuleTest, ErrorShapeTypesOfEveryRuleType) {
  // The fields are in the order point, line, polygon, result, so pointLine means errors may be
  // points or lines but not polygons.
  const Shapes pointLine{T, T, F, S_OK}, pointPolygon{T, F, T, S_OK}, pointOnly{T, F, F, S_OK};
  const struct {
    std::set<LONG> types;
    Shapes shapes;
  } kTable[] = {
      {{1, 10, 19, 20, 26, 28, 37, 38, 39, 40, 41, 44}, pointLine},
      {{3, 4, 5, 7, 8, 43}, pointPolygon},
      {{13, 15, 21, 22, 29, 31, 42}, pointOnly},
  };
  // Gathers every code the table has tried, to be compared with kValidTypes after the loops.
  std::set<LONG> covered;
  for (const auto& row : kTable) {
    for (LONG type : row.types) {
      SCOPED_TRACE(type);
      auto rule = NewTopologyRule();
      ASSERT_EQ(rule->SetTopologyRuleType(type), S_OK);
      EXPECT_EQ(ShapesOfRule(rule.Get()), row.shapes);
      EXPECT_EQ(ShapesOfType(type), row.shapes);
      covered.insert(type);
    }
  }
  // Fails if a valid code has no row.
  EXPECT_EQ(covered, kValidTypes);

  // No type set, and a type refused afterwards: every kind.
  auto rule = NewTopologyRule();
  EXPECT_EQ(ShapesOfRule(rule.Get()), (Shapes{T, T, T, S_OK}));
  // The refused 45 leaves the type at -1, so the answer stays the same as before the call.
  EXPECT_EQ(rule->SetTopologyRuleType(45), kInvalidTopologyRuleType);
  EXPECT_EQ(ShapesOfRule(rule.Get()), (Shapes{T, T, T, S_OK}));

  EXPECT_EQ(ShapesOfType(-1), (Shapes{T, T, T, S_OK}));
  EXPECT_EQ(ShapesOfType(0), (Shapes{T, T, T, S_OK}));
  // A code outside the table fails but still writes its outputs: point true, line and polygon
  // false, none left at 7. Only -1 and 0 get every kind with S_OK.
  for (LONG outside : {-2, 2, 6, 45})
    EXPECT_EQ(ShapesOfType(outside), (Shapes{T, F, F, E_FAIL})) << outside;

  // A null out-pointer writes nothing.
  VARIANT_BOOL a = 7, b = 7;
  // The null moves through the third, first and second positions, and a and b are shared by the
  // three calls, so the two checks at the end cover them all.
  EXPECT_EQ(rule->ErrorShapeTypes(&a, &b, nullptr), E_POINTER);
  EXPECT_EQ(rule->ErrorShapeTypes(nullptr, &a, &b), E_POINTER);
  EXPECT_EQ(ErrorShapeKindsOfRuleType(1, &a, nullptr, &b), E_POINTER);
  EXPECT_EQ(a, 7);
  EXPECT_EQ(b, 7);
}

TEST(TopologyRuleTest, TypeFlagTellsTheTypesWhoseErrorsNameADestinationFeature) {
  // The remaining valid types, 3, 8, 19, 20, 22, 28 and 41, must answer true.
  const std::set<LONG> originOnly = {1, 4, 5, 7, 10, 13, 15, 21, 26, 29, 31, 37, 38, 39, 40, 42, 43, 44};
  for (LONG type : kValidTypes) {
    SCOPED_TRACE(type);
    auto rule = NewTopologyRule();
    ASSERT_EQ(rule->SetTopologyRuleType(type), S_OK);
    VARIANT_BOOL flag = 7;
    EXPECT_EQ(As<ITopologyRuleCompare>(rule)->TypeFlag(&flag), S_OK);
    EXPECT_EQ(flag, originOnly.count(type) ? F : T);
  }
  auto rule = As<ITopologyRuleCompare>(NewTopologyRule());
  VARIANT_BOOL flag = F;
  EXPECT_EQ((rule->TypeFlag(&flag), flag), T);  // no type set
  EXPECT_EQ(rule->TypeFlag(nullptr), E_POINTER);
  // The shared function also answers true for codes that are not valid types, so false is given
  // only for the types in originOnly.
  for (LONG other : {0, 2, 45}) EXPECT_EQ((RuleTypeMatchesDestination(other, &flag), flag), T) << other;
}

// Each side's subtype-specified flag follows the order of the subtype and all-subtypes setters.
TEST(TopologyRuleTest, SubtypeSpecifiedFollowsTheOrderOfTheSetters) {
  // Describes each side by its member pointers, so the same sequence of calls runs for origin and
  // destination.
  const struct {
    const char* side;
    LongSetter subtype;
    FlagSetter all;
    FlagGetter specified;
  } kSides[] = {
      {"origin", &ITopologyRuleDefinition::SetOriginSubtype, &ITopologyRuleDefinition::SetAllOriginSubtypes,
       &ITopologyRuleDefinition::OriginSubtypeSpecified},
      {"destination", &ITopologyRuleDefinition::SetDestinationSubtype,
       &ITopologyRuleDefinition::SetAllDestinationSubtypes, &ITopologyRuleDefinition::DestinationSubtypeSpecified},
  };
  for (const auto& s : kSides) {
    SCOPED_TRACE(s.side);
    // Traced through: setting subtype 5 raises the flag, all-subtypes false leaves it raised, and
    // all-subtypes 1 lowers it.
    auto subtypeThenAll = NewTopologyRule();
    (subtypeThenAll.Get()->*s.subtype)(5);
    EXPECT_EQ(FlagOf(subtypeThenAll.Get(), s.specified), T);
    (subtypeThenAll.Get()->*s.all)(F);  // false changes nothing
    EXPECT_EQ(FlagOf(subtypeThenAll.Get(), s.specified), T);
    (subtypeThenAll.Get()->*s.all)(1);  // any non-zero value
    EXPECT_EQ(FlagOf(subtypeThenAll.Get(), s.specified), F);

    // In the reverse order the subtype comes last and the flag ends up raised, so the later of the
    // two setters decides.
    auto allThenSubtype = NewTopologyRule();
    (allThenSubtype.Get()->*s.all)(T);
    (allThenSubtype.Get()->*s.subtype)(5);
    EXPECT_EQ(FlagOf(allThenSubtype.Get(), s.specified), T);
  }
  // One side's setters leave the other side's flag alone.
  auto rule = NewTopologyRule();
  // Checks both directions of leakage: an origin subtype must not raise the destination flag, and
  // all origin subtypes must not lower it once destination subtype 3 has raised it.
  rule->SetOriginSubtype(2);
  EXPECT_EQ(FlagOf(rule.Get(), &ITopologyRuleDefinition::DestinationSubtypeSpecified), F);
  rule->SetDestinationSubtype(3);
  rule->SetAllOriginSubtypes(T);
  EXPECT_EQ(FlagOf(rule.Get(), &ITopologyRuleDefinition::DestinationSubtypeSpecified), T);
}

// A rule of type 3 between class 7 subtype 2 and class 9 subtype 4.
Rule FilledRule() {
  // All five LONG values differ from the -1 default, while both all-subtypes flags keep their
  // false default; the change table below relies on that to make each change a real difference.
  auto rule = NewTopologyRule();
  rule->SetTopologyRuleType(3);
  rule->SetOriginClassID(7);
  rule->SetOriginSubtype(2);
  rule->SetDestinationClassID(9);
  rule->SetDestinationSubtype(4);
  return rule;
}

// Returns the result code and the flag together, because IsEqual reports its answer through both.
std::pair<HRESULT, VARIANT_BOOL> Compare(ITopologyRuleDefinition* rule, ITopologyRuleDefinition* other) {
  VARIANT_BOOL equal = 7;
  const HRESULT hr = As<ITopologyRuleCompare>(rule)->IsEqual(other, &equal);
  return {hr, equal};
}

TEST(TopologyRuleTest, IsEqualComparesTypeClassesSubtypesAndAllSubtypesFlagsOnly) {
  auto rule = FilledRule();
  // S_FALSE is a success code, so SUCCEEDED alone does not tell equal rules from different ones.
  const std::pair<HRESULT, VARIANT_BOOL> same{S_OK, T}, differs{S_FALSE, F};
  EXPECT_EQ(Compare(rule.Get(), rule.Get()), same);

  // Values that take no part: name, GUID, rule ID, category, help text, auxiliary flag, and the
  // subtype-specified flags (a subtype put again after all-subtypes).
  auto other = FilledRule();
  other->SetName(BString(u"other"));
  As<ITopologyRuleCompare>(other)->SetGuid(BString(u"{00000000-0000-0000-0000-000000000001}"));
  auto validation = As<IValidationRule>(other);
  validation->SetID(12);
  validation->SetCategory(3);
  validation->SetHelpString(BString(u"help"));
  other->SetAuxiliaryFlag(T);
  EXPECT_EQ(Compare(rule.Get(), other.Get()), same);

  // Each entry alters a single compared value, for example type 3 to 8. The lambdas capture
  // nothing, which is what lets them convert to plain function pointers.
  const struct {
    const char* change;
    void (*apply)(ITopologyRuleDefinition*);
  } kChanges[] = {
      {"rule type", [](ITopologyRuleDefinition* r) { r->SetTopologyRuleType(8); }},
      {"origin class", [](ITopologyRuleDefinition* r) { r->SetOriginClassID(8); }},
      {"origin subtype", [](ITopologyRuleDefinition* r) { r->SetOriginSubtype(3); }},
      {"destination class", [](ITopologyRuleDefinition* r) { r->SetDestinationClassID(10); }},
      {"destination subtype", [](ITopologyRuleDefinition* r) { r->SetDestinationSubtype(5); }},
      {"all origin subtypes", [](ITopologyRuleDefinition* r) { r->SetAllOriginSubtypes(T); }},
      {"all destination subtypes", [](ITopologyRuleDefinition* r) { r->SetAllDestinationSubtypes(T); }},
  };
  for (const auto& c : kChanges) {
    // A fresh rule on each pass keeps the changes from piling up, so a mismatch is due to the one
    // named value.
    auto changed = FilledRule();
    c.apply(changed.Get());
    EXPECT_EQ(Compare(rule.Get(), changed.Get()), differs) << c.change;
    // Comparing the other way round checks that the answer does not depend on which rule is asked.
    EXPECT_EQ(Compare(changed.Get(), rule.Get()), differs) << c.change;
  }

  // Starts as true to show that IsEqual writes false even when it fails on a null rule, unlike
  // ErrorShapeTypes, which leaves its outputs alone on a null pointer.
  VARIANT_BOOL equal = T;
  EXPECT_EQ(As<ITopologyRuleCompare>(rule)->IsEqual(nullptr, &equal), E_POINTER);
  EXPECT_EQ(equal, F);
  EXPECT_EQ(As<ITopologyRuleCompare>(rule)->IsEqual(other.Get(), nullptr), E_POINTER);
}

TEST(TopologyRuleTest, InvolvesComparesWithTheOriginAndDestinationPairs) {
  auto rule = FilledRule();
  rule->SetAllOriginSubtypes(T);  // not consulted
  auto compare = As<ITopologyRuleCompare>(rule);
  // The rule joins 7/2 and 9/4. For 7/4 the class matches the origin but the subtype belongs to
  // the destination, so the pair fails while the class alone matches. A subtype of -1 is no
  // wildcard: 7/-1 fails as a pair too.
  const struct {
    LONG classId, subtype;
    VARIANT_BOOL pair, classOnly;
  } kCases[] = {
      {7, 2, T, T}, {9, 4, T, T}, {7, 4, F, T}, {9, 2, F, T}, {7, -1, F, T}, {8, 2, F, F}, {-1, -1, F, F},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::to_string(c.classId) + "/" + std::to_string(c.subtype));
    VARIANT_BOOL involves = 7;
    EXPECT_EQ(compare->InvolvesClassSubtype(c.classId, c.subtype, &involves), S_OK);
    EXPECT_EQ(involves, c.pair);
    // Set back to 7 so that the answer of the previous call cannot pass for this one.
    involves = 7;
    EXPECT_EQ(compare->InvolvesClass(c.classId, &involves), S_OK);
    EXPECT_EQ(involves, c.classOnly);
  }
  // All origin subtypes do not make an unset origin subtype match one.
  auto allSubtypes = NewTopologyRule();
  // The origin subtype is left at -1, so asking for 7/2 compares 2 with -1 and finds no match,
  // despite the all-subtypes flag.
  allSubtypes->SetOriginClassID(7);
  allSubtypes->SetAllOriginSubtypes(T);
  VARIANT_BOOL involves = T;
  EXPECT_EQ(As<ITopologyRuleCompare>(allSubtypes)->InvolvesClassSubtype(7, 2, &involves), S_OK);
  EXPECT_EQ(involves, F);
  EXPECT_EQ(compare->InvolvesClassSubtype(7, 2, nullptr), E_POINTER);
  EXPECT_EQ(compare->InvolvesClass(7, nullptr), E_POINTER);
}

}  // namespace
}  // namespace topology_test
