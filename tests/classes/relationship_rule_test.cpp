// The relationship rule: a new rule's values, every value stored unchecked through IRelationshipRule
// and the dictionary's IRelationshipRuleDefinition alike, and rules stored in a real file's system
// tables loaded back by the dictionary as RelationshipRule objects after reopening, their class IDs
// taken from the relationship class's GDB_RelClasses row.
#include <gtest/gtest.h>

#include <climits>

#include "com/base_array.h"
#include "com/class_ids.h"
#include "dictionary/relationship_rules.h"
#include "dictionary/validation_rule_records.h"
#include "interfaces/rules.h"
#include "test_support/sqlite_fixture.h"
#include "wendle/bstring.h"

namespace classes_test {
namespace {

using sqlite_test::As;
using sqlite_test::PendingError;
using sqlite_test::Take;
using sqlite_test::Wide;

// Runs RelationshipRule objects through their property table and through the dictionary. The table
// pairs each getter with its two setters, so both tests walk the same ten values in one order, and
// a snapshot of a rule is a vector indexed by that order. The first test needs no database and
// checks defaults, null arguments and both setter paths. The second writes the common record
// first, because the ID it hands out keys the GDB_RelRules row, then reopens the workspace and
// compares what the dictionary loads with the snapshots.
InterfacePtr<IRelationshipRule> NewRelationshipRule() {
  return sqlite_test::Create<IRelationshipRule>(CLSID_RelationshipRule);
}

using RelRuleGetter = HRESULT (IRelationshipRule::*)(LONG*);
using RelRuleSetter = HRESULT (IRelationshipRule::*)(LONG);
using DefinitionSetter = HRESULT (IRelationshipRuleDefinition::*)(LONG);

// Each value in table order: its getter, its setter and the dictionary's setter of it.
const struct RelRuleProperty {
  // Goes into failure messages only; what counts is the position of a row in the table. The store
  // test addresses values by index: 0 category, 1 ID, 2 and 6 the class IDs, 3 to 5 the
  // destination's subtype and cardinalities, 7 to 9 the origin's. Moving a row means changing
  // those indexes and the `written` lists.
  const char* name;
  RelRuleGetter get;
  RelRuleSetter set;
  DefinitionSetter define;
} kRelRuleProperties[] = {
    {"Category", &IRelationshipRule::Category, &IRelationshipRule::SetCategory,
     &IRelationshipRuleDefinition::SetCategory},
    {"ID", &IRelationshipRule::ID, &IRelationshipRule::SetID, &IRelationshipRuleDefinition::SetRuleID},
    {"DestClassID", &IRelationshipRule::DestClassID, &IRelationshipRule::SetDestClassID,
     &IRelationshipRuleDefinition::SetDestinationClassID},
    {"DestSubtype", &IRelationshipRule::DestSubtype, &IRelationshipRule::SetDestSubtype,
     &IRelationshipRuleDefinition::SetDestinationSubtype},
    {"DestMinCard", &IRelationshipRule::DestMinCard, &IRelationshipRule::SetDestMinCard,
     &IRelationshipRuleDefinition::SetDestinationMinimumCardinality},
    {"DestMaxCard", &IRelationshipRule::DestMaxCard, &IRelationshipRule::SetDestMaxCard,
     &IRelationshipRuleDefinition::SetDestinationMaximumCardinality},
    {"OriginClassID", &IRelationshipRule::OriginClassID, &IRelationshipRule::SetOriginClassID,
     &IRelationshipRuleDefinition::SetOriginClassID},
    {"OriginSubtype", &IRelationshipRule::OriginSubtype, &IRelationshipRule::SetOriginSubtype,
     &IRelationshipRuleDefinition::SetOriginSubtype},
    {"OriginMinCard", &IRelationshipRule::OriginMinCard, &IRelationshipRule::SetOriginMinCard,
     &IRelationshipRuleDefinition::SetOriginMinimumCardinality},
    {"OriginMaxCard", &IRelationshipRule::OriginMaxCard, &IRelationshipRule::SetOriginMaxCard,
     &IRelationshipRuleDefinition::SetOriginMaximumCardinality},
};

// Reads the rule through IRelationshipRule whichever interface wrote it. The 12345 put in before
// each call is a value no test expects, so a getter that answers S_OK without writing shows up in
// the comparison.
std::vector<LONG> Values(IRelationshipRule* rule) {
  std::vector<LONG> values;
  for (const RelRuleProperty& p : kRelRuleProperties) {
    LONG value = 12345;
    EXPECT_EQ((rule->*p.get)(&value), S_OK) << p.name;
    values.push_back(value);
  }
  return values;
}

TEST(RelationshipRuleTest, ANewRuleAndItsUncheckedValues) {
  auto rule = NewRelationshipRule();
  // Compares raw addresses: asking for the base interface must give the very pointer already held,
  // not merely another interface of the object.
  EXPECT_EQ(static_cast<void*>(As<IValidationRule>(rule).Get()), static_cast<void*>(rule.Get()));
  EXPECT_TRUE(As<IRelationshipRuleDefinition>(rule));
  LONG type = 0;
  // The comma operator runs the call before `type` is read, and drops the call's HRESULT; only the
  // value is compared.
  EXPECT_EQ((rule->RuleType(&type), type), kRuleTypeRelationship);
  EXPECT_EQ(Values(rule.Get()), std::vector<LONG>(std::size(kRelRuleProperties), -1));
  BSTR text = nullptr;
  EXPECT_EQ((rule->HelpString(&text), Take(text)), u"");
  EXPECT_EQ(rule->RuleType(nullptr), E_POINTER);
  for (const RelRuleProperty& p : kRelRuleProperties) EXPECT_EQ((rule.Get()->*p.get)(nullptr), E_POINTER) << p.name;

  // Any value, negative class IDs and minimums above maximums too, through either interface; each
  // setter writes its own value only.
  for (const bool dictionary : {false, true}) {
    auto filled = NewRelationshipRule();
    // A second interface on the same object, so what is set through it must come back from the
    // getters of `filled`.
    auto definition = As<IRelationshipRuleDefinition>(filled);
    std::vector<LONG> expected;
    LONG value = INT_MIN;
    for (const RelRuleProperty& p : kRelRuleProperties) {
      EXPECT_EQ(dictionary ? (definition.Get()->*p.define)(value) : (filled.Get()->*p.set)(value), S_OK) << p.name;
      expected.push_back(value);
      // Gives each property a different value: INT_MIN, -5, -2, 1, 4 and so on up to 19. A setter
      // that wrote a neighbour's value, or two, would therefore break the comparison below.
      value = value == INT_MIN ? -5 : value + 3;
    }
    EXPECT_EQ(Values(filled.Get()), expected);
    EXPECT_EQ((dictionary ? definition->SetHelpString(BString(u"text")) : filled->SetHelpString(BString(u"text"))),
              S_OK);
    EXPECT_EQ((filled->HelpString(&text), Take(text)), u"text");
    // Null is accepted and clears the earlier text, which then reads as an empty string rather
    // than as a failure.
    EXPECT_EQ(definition->SetHelpString(nullptr), S_OK);
    EXPECT_EQ((filled->HelpString(&text), Take(text)), u"");
  }
}

class RelationshipRuleStoreTest : public sqlite_test::SqliteTest {};

TEST_F(RelationshipRuleStoreTest, StoredRulesLoadBackAfterReopening) {
  constexpr LONG kRelClass = 7;
  // Origin 11 and destination 12 differ from each other and from the relationship class's own ID
  // 7, so swapped or mistaken columns would show after loading.
  ASSERT_EQ(Execute(u"INSERT INTO GDB_RelClasses (ID, Name, OriginClassID, DestClassID) VALUES (7, 'Poles', 11, 12)"),
            S_OK);
  // Two rules written from RelationshipRule objects: their common rows through the dictionary, their
  // GDB_RelRules rows from their values.
  const std::vector<std::vector<LONG>> written = {{2, -1, -1, 3, 0, 4, -1, 1, 1, 1}, {0, -1, -1, -1, 5, 2, -1, 9, 0, 0}};
  // The apostrophe would end an SQL string literal if it were not escaped or bound; the null help
  // is expected back as empty text.
  const char16_t* helps[] = {u"O'Brien's poles", nullptr};
  std::vector<std::vector<LONG>> expected;
  for (size_t at = 0; at < written.size(); ++at) {
    auto rule = NewRelationshipRule();
    for (size_t i = 0; i < std::size(kRelRuleProperties); ++i) {
      const RelRuleProperty& property = kRelRuleProperties[i];
      ASSERT_EQ((rule.Get()->*property.set)(written[at][i]), S_OK) << property.name;
    }
    LONG id = -1;
    // The category and help text go in here, as the GDB_RelRules insert below has no column for
    // them. `id` receives the new rule's ID.
    ASSERT_EQ(InsertValidRuleRecord(workspace_.Get(), kRelClass, kRuleTypeRelationship, written[at][0],
                                    BString(helps[at]), &id),
              S_OK)
        << Utf16ToUtf8(PendingError());
    ASSERT_EQ(rule->SetID(id), S_OK);
    // Taken after SetID, so v[1] is the stored ID. The columns below put the origin before the
    // destination, the reverse of the property table: the first rule gives (id, 1, 1, 1, 3, 0, 4),
    // the second (id, 9, 0, 0, -1, 5, 2), whose destination minimum 5 above its maximum 2 must
    // survive too.
    const auto v = Values(rule.Get());
    auto number = [](LONG value) { return Wide(std::to_string(value)); };
    ASSERT_EQ(Execute((u"INSERT INTO GDB_RelRules (RuleID, OriginSubtype, OriginMinCard, OriginMaxCard, DestSubtype, "
                       u"DestMinCard, DestMaxCard) VALUES (" +
                       number(id) + u", " + number(v[7]) + u", " + number(v[8]) + u", " + number(v[9]) + u", " +
                       number(v[3]) + u", " + number(v[4]) + u", " + number(v[5]) + u")")
                          .c_str()),
              S_OK);
    expected.push_back(v);
    // The rules were written with -1 for both class IDs, so the loaded values can't come from the
    // rule rows.
    expected.back()[2] = 12;  // the class IDs of the relationship class
    expected.back()[6] = 11;
  }

  Reopen();
  ASSERT_TRUE(workspace_);
  BaseArray<IRelationshipRuleDefinition*> loaded;
  ASSERT_EQ(LoadRelationshipRules(workspace_.Get(), kRelClass, &loaded), S_OK) << Utf16ToUtf8(PendingError());
  // Has to stop the test on a mismatch, since read[0] and read[1] are used unconditionally below.
  ASSERT_EQ(loaded.count, 2);
  std::vector<std::vector<LONG>> read;
  std::vector<std::u16string> texts;
  for (int at = 0; at < loaded.count; ++at) {
    auto rule = As<IRelationshipRule>(loaded.data[at]);
    // Gives up the array's reference, only after `rule` has taken its own; the other way round the
    // object could be gone before it is queried.
    loaded.data[at]->Release();
    LONG type = 0;
    EXPECT_EQ((rule->RuleType(&type), type), kRuleTypeRelationship);
    read.push_back(Values(rule.Get()));
    BSTR text = nullptr;
    EXPECT_EQ(rule->HelpString(&text), S_OK);
    texts.push_back(Take(text));
  }
  // Puts the rules in order of ID, so the load order doesn't matter, and swaps the texts along to
  // keep them paired. The comparison relies on the rule inserted first having the lower ID.
  if (read[0][1] > read[1][1]) {
    std::swap(read[0], read[1]);
    std::swap(texts[0], texts[1]);
  }
  EXPECT_EQ(read, expected);
  EXPECT_EQ(texts, (std::vector<std::u16string>{u"O'Brien's poles", u""}));
}

}  // namespace
}  // namespace classes_test
