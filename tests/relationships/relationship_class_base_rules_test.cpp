// The relationship rules of a stored relationship class on a real SQLite workspace: rules added
// (their GDB_ValidRules and GDB_RelRules rows written in one bracket, the rule's ID its new row's
// object ID), refused (another rule type, a subtype an end class lacks, a commit the file refuses),
// listed, removed by rule ID, and every rule's rows deleted with the class.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "com/class_ids.h"
#include "interfaces/classes.h"
#include "interfaces/enumerators.h"
#include "interfaces/rules.h"
#include "relationship_fixture.h"

namespace sqlite_test {
namespace {

using Strings = std::vector<std::string>;

// Two subtyped classes, Poles (origin; subtypes 1 Wood, 2 Steel) and Wires (destination; subtype 7
// Copper), related by the class PoleWires.
class RelationshipRulesTest : public RelationshipFixture {
 protected:
  void SetUp() override {
    RelationshipFixture::SetUp();
    polesId = SubtypedClass(u"Poles", {{1, u"Wood"}, {2, u"Steel"}});
    wiresId = SubtypedClass(u"Wires", {{7, u"Copper"}});
    poleWires = LoadBetween(u"PoleWires", polesId, wiresId, &poleWiresId);
    ASSERT_TRUE(poleWires);
  }

  // A new class `name` with the subtype field KIND holding `subtypes` (the first the default), held
  // open by the test as a workspace's user would hold it (the relationship class caches its end
  // classes without a reference): answers its class ID.
  LONG SubtypedClass(const char16_t* name, std::initializer_list<std::pair<LONG, const char16_t*>> subtypes) {
    auto table = CreateTable(name, MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"KIND", kFieldTypeSmallInteger}}));
    auto classSubtypes = As<IClassSubtypes>(table);
    EXPECT_EQ(classSubtypes->SetSubtypeFieldName(BString(u"KIND")), S_OK) << Utf16ToUtf8(PendingError());
    for (const auto& [code, subtypeName] : subtypes)
      EXPECT_EQ(classSubtypes->AddSubtype(code, BString(subtypeName)), S_OK) << Utf16ToUtf8(PendingError());
    EXPECT_EQ(classSubtypes->SetDefaultSubtypeCode(subtypes.begin()->first), S_OK) << Utf16ToUtf8(PendingError());
    LONG id = -1;
    EXPECT_EQ(As<IObjectClassSchema>(table)->ObjectClassID(&id), S_OK);
    heldClasses.push_back(table);
    return id;
  }

  // The relationship class `name` from class `originId` to class `destId` (keyed on OBJECTID),
  // recorded (its ID into *id) and opened as a TestRelationshipClass.
  InterfacePtr<IRelationshipClassAccess> LoadBetween(const char16_t* name, LONG originId, LONG destId, LONG* id) {
    EXPECT_EQ(InsertRelationshipClassRecord(workspace_.Get(), BString(name), originId, destId, BString(u"holds"),
                                            BString(u"held by"), kCardinalityOneToMany, kNotificationNone,
                                            VARIANT_FALSE, VARIANT_FALSE, BString(u"OBJECTID"), BString(u"OBJECTID"),
                                            BString(u"KIND"), BString(), -1, id),
              S_OK)
        << Utf16ToUtf8(PendingError());
    return TestRelationshipClass::Open(workspace_.Get(), name);
  }

  // A new relationship rule from origin subtype `origin` to destination subtype `dest`, origin
  // cardinality 0..1 and destination 2..3, category `category`, help text `help`.
  static InterfacePtr<IValidationRule> NewRule(LONG origin, LONG dest, LONG category = 4,
                                               const char16_t* help = u"pole to wire") {
    auto rule = Create<IRelationshipRule>(CLSID_RelationshipRule);
    EXPECT_EQ(rule->SetOriginSubtype(origin), S_OK);
    EXPECT_EQ(rule->SetDestSubtype(dest), S_OK);
    EXPECT_EQ(rule->SetOriginMinCard(0), S_OK);
    EXPECT_EQ(rule->SetOriginMaxCard(1), S_OK);
    EXPECT_EQ(rule->SetDestMinCard(2), S_OK);
    EXPECT_EQ(rule->SetDestMaxCard(3), S_OK);
    EXPECT_EQ(rule->SetCategory(category), S_OK);
    EXPECT_EQ(rule->SetHelpString(BString(help)), S_OK);
    return As<IValidationRule>(rule);
  }

  static LONG IdOf(IValidationRule* rule) {
    LONG id = -2;
    EXPECT_EQ(rule->ID(&id), S_OK);
    return id;
  }

  // The IDs of the rules `relationshipClass` lists, in its order.
  static std::vector<LONG> Listed(IRelationshipClassAccess* relationshipClass) {
    InterfacePtr<IRuleEnumerator> rules;
    EXPECT_EQ(relationshipClass->EnumRules(rules.Reset()), S_OK);
    std::vector<LONG> ids;
    InterfacePtr<IValidationRule> rule;
    while (rules && rules->Next(rule.Reset()) == S_OK) ids.push_back(IdOf(rule.Get()));
    return ids;
  }

  // Every stored rule of the file, "ID|ClassID|RuleType|RuleCategory|HelpString|OriginSubtype|
  // OriginMinCard|OriginMaxCard|DestSubtype|DestMinCard|DestMaxCard" by ID, and the row counts of
  // both tables (so that a row without its partner shows).
  Strings StoredRules() {
    PlainConnection file(path_);
    Strings rows = file.Rows(
        "SELECT V.ID, V.ClassID, V.RuleType, V.RuleCategory, V.HelpString, R.OriginSubtype, R.OriginMinCard, "
        "R.OriginMaxCard, R.DestSubtype, R.DestMinCard, R.DestMaxCard FROM GDB_ValidRules V JOIN GDB_RelRules R "
        "ON R.RuleID = V.ID ORDER BY V.ID");
    const Strings counts =
        file.Rows("SELECT (SELECT count(*) FROM GDB_ValidRules) || ' valid, ' || (SELECT count(*) FROM GDB_RelRules)");
    rows.push_back(counts.at(0) + " rel");
    return rows;
  }

  // The stored row of rule `id` of class `classId` made by NewRule(origin, dest, category, help).
  static std::string RuleRow(LONG classId, LONG id, LONG origin, LONG dest, LONG category = 4,
                             const char* help = "pole to wire") {
    return std::to_string(id) + "|" + std::to_string(classId) + "|5|" + std::to_string(category) + "|" +
           help + "|" + std::to_string(origin) + "|0|1|" + std::to_string(dest) + "|2|3";
  }

  // The GDB_RelRules row of rule `ruleId` refuses to go (the trigger "refuse").
  void RefuseDeletingRule(LONG ruleId) {
    ASSERT_EQ(Execute((u"CREATE TRIGGER refuse BEFORE DELETE ON GDB_RelRules WHEN old.RuleID = " +
                       Wide(std::to_string(ruleId)) + u" BEGIN SELECT RAISE(ABORT, 'refused'); END")
                          .c_str()),
              S_OK);
  }

  bool InTransaction() {
    VARIANT_BOOL open = VARIANT_TRUE;
    EXPECT_EQ(As<IWorkspaceTransactions>(workspace_)->IsInTransaction(&open), S_OK);
    return open == VARIANT_TRUE;
  }

  std::vector<InterfacePtr<IRowTable>> heldClasses;
  LONG polesId = -1, wiresId = -1, poleWiresId = -1;
  InterfacePtr<IRelationshipClassAccess> poleWires;
};

// Deleting the class's rules deletes both rows of every held rule in the order held and leaves the
// rules of other classes; a refused delete stops there, the rules before it gone and the others held.
TEST_F(RelationshipRulesTest, DeletesTheRowsOfEveryHeldRuleInOrder) {
  LONG otherId = -1;
  auto other = LoadBetween(u"WirePoles", wiresId, polesId, &otherId);
  auto kept = NewRule(7, 2);
  ASSERT_EQ(other->AddRule(kept.Get()), S_OK) << Utf16ToUtf8(PendingError());
  std::vector<LONG> ids;
  for (LONG origin : {1, 2, 1}) {
    auto rule = NewRule(origin, 7);
    ASSERT_EQ(poleWires->AddRule(rule.Get()), S_OK) << Utf16ToUtf8(PendingError());
    ids.push_back(IdOf(rule.Get()));
  }
  ASSERT_EQ(Execute(u"CREATE TABLE DELETED (RuleID INTEGER)"), S_OK);
  ASSERT_EQ(Execute(u"CREATE TRIGGER log_delete AFTER DELETE ON GDB_ValidRules BEGIN "
                    u"INSERT INTO DELETED VALUES (old.ID); END"),
            S_OK);
  // The last rule's GDB_RelRules row cannot go: the rules before it are deleted and dropped.
  RefuseDeletingRule(ids[2]);
  auto& base = TestRelationshipClass::Of(poleWires.Get());
  EXPECT_TRUE(FAILED(base.DeleteAllRules()));
  EXPECT_EQ(Listed(poleWires.Get()), std::vector<LONG>{ids[2]});
  EXPECT_EQ(PlainConnection(path_).Rows("SELECT RuleID FROM DELETED"),
            (Strings{std::to_string(ids[0]), std::to_string(ids[1])}));
  EXPECT_EQ(StoredRules()[1], RuleRow(poleWiresId, ids[2], 1, 7));  // both rows of the refused rule stay

  ASSERT_EQ(Execute(u"DROP TRIGGER refuse"), S_OK);
  ASSERT_EQ(base.DeleteAllRules(), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_TRUE(Listed(poleWires.Get()).empty());
  EXPECT_EQ(base.DeleteAllRules(), S_OK);  // none held: nothing to do
  EXPECT_EQ(StoredRules(), (Strings{RuleRow(otherId, IdOf(kept.Get()), 7, 2), "1 valid, 1 rel"}));
  EXPECT_FALSE(InTransaction());
}

// A delete of the class that fails at a rule gives back the rows of the rules deleted before it, and
// the class holds those rules again: deleting it later deletes every rule's rows, none left behind.
TEST_F(RelationshipRulesTest, AFailedDeleteOfTheClassKeepsItsRules) {
  std::vector<LONG> ids;
  for (LONG origin : {1, 2}) {
    auto rule = NewRule(origin, 7);
    ASSERT_EQ(poleWires->AddRule(rule.Get()), S_OK) << Utf16ToUtf8(PendingError());
    ids.push_back(IdOf(rule.Get()));
  }
  RefuseDeletingRule(ids[1]);
  auto& base = TestRelationshipClass::Of(poleWires.Get());
  EXPECT_TRUE(FAILED(base.DeleteClassRecords()));
  EXPECT_EQ(Listed(poleWires.Get()), ids);
  EXPECT_EQ(StoredRules().back(), "2 valid, 2 rel");
  ASSERT_EQ(Execute(u"DROP TRIGGER refuse"), S_OK);
  ASSERT_EQ(base.DeleteClassRecords(), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(StoredRules(), Strings{"0 valid, 0 rel"});
}

// A new rule is stored under the object ID of its new GDB_ValidRules row (also past a gap in the
// IDs), listed after the loaded rules, and loaded again by a class opened later; an enumerator keeps
// the rules it was made over. Classes without subtypes take rules on subtype 0.
TEST_F(RelationshipRulesTest, StoresANewRuleUnderItsRowsObjectIdAndListsItLast) {
  ASSERT_EQ(Execute(u"INSERT INTO GDB_ValidRules (ID, RuleType, ClassID) VALUES (40, 1, 999)"), S_OK);
  ASSERT_EQ(Execute(u"DELETE FROM GDB_ValidRules WHERE ID = 40"), S_OK);
  auto first = NewRule(1, 7);
  EXPECT_EQ(IdOf(first.Get()), -1);
  ASSERT_EQ(poleWires->AddRule(first.Get()), S_OK) << Utf16ToUtf8(PendingError());
  const LONG firstId = IdOf(first.Get());
  EXPECT_GT(firstId, 40);
  EXPECT_EQ(StoredRules(), (Strings{RuleRow(poleWiresId, firstId, 1, 7), "1 valid, 1 rel"}));

  auto again = TestRelationshipClass::Open(workspace_.Get(), u"PoleWires");  // loads the first rule
  InterfacePtr<IRuleEnumerator> before;
  ASSERT_EQ(again->EnumRules(before.Reset()), S_OK);
  auto second = NewRule(2, 7, 9, u"steel");
  ASSERT_EQ(again->AddRule(second.Get()), S_OK) << Utf16ToUtf8(PendingError());
  const LONG secondId = IdOf(second.Get());
  EXPECT_EQ(Listed(again.Get()), (std::vector<LONG>{firstId, secondId}));
  EXPECT_EQ(StoredRules(), (Strings{RuleRow(poleWiresId, firstId, 1, 7), RuleRow(poleWiresId, secondId, 2, 7, 9, "steel"),
                                    "2 valid, 2 rel"}));
  // The listed rule is the object added, not a copy.
  InterfacePtr<IRuleEnumerator> after;
  InterfacePtr<IValidationRule> listed;
  ASSERT_EQ(again->EnumRules(after.Reset()), S_OK);
  ASSERT_EQ(after->Next(listed.Reset()), S_OK);
  ASSERT_EQ(after->Next(listed.Reset()), S_OK);
  EXPECT_TRUE(listed.EqualIdentity(second));
  EXPECT_EQ(after->Next(listed.Reset()), S_FALSE);
  ASSERT_EQ(before->Next(listed.Reset()), S_OK);  // made before the second rule came
  EXPECT_EQ(IdOf(listed.Get()), firstId);
  EXPECT_EQ(before->Next(listed.Reset()), S_FALSE);

  EXPECT_EQ(Listed(TestRelationshipClass::Open(workspace_.Get(), u"PoleWires").Get()),
            (std::vector<LONG>{firstId, secondId}));
  EXPECT_EQ(poleWires->EnumRules(nullptr), E_POINTER);

  // Classes without subtypes take a rule on subtype 0; a rule without help text (a null text) stores
  // the empty text, as the text value it is.
  auto plain = Load(u"ParcelOwners", Record());
  ASSERT_EQ(plain->AddRule(NewRule(0, 0, 4, nullptr).Get()), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(Listed(plain.Get()).size(), 1u);
  EXPECT_EQ(PlainConnection(path_).Rows("SELECT HelpString FROM GDB_ValidRules WHERE ClassID = " +
                                        std::to_string(relationshipClassId)),
            Strings{""});
}

// Rules that cannot be stored are refused before anything is written: another rule type, a subtype
// one of the end classes lacks (each side checked against its own class), no rule at all. The rule
// keeps its ID, nothing is listed and no transaction is left open.
TEST_F(RelationshipRulesTest, RefusesRulesItCannotStoreAndWritesNothing) {
  auto attributeRule = Create<IValidationRule>(CLSID_AttributeRule);
  const struct {
    const char* what;
    InterfacePtr<IValidationRule> rule;
    HRESULT answer;
  } cases[] = {
      {"an attribute rule", attributeRule, E_INVALIDARG},
      {"an origin subtype Poles lacks", NewRule(3, 7), E_FAIL},
      {"a destination subtype Wires lacks", NewRule(1, 8), E_FAIL},
      {"the subtypes of the other sides", NewRule(7, 1), E_FAIL},
      {"no rule", nullptr, E_POINTER},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(poleWires->AddRule(c.rule.Get()), c.answer);
    if (c.rule) {
      EXPECT_EQ(IdOf(c.rule.Get()), -1);
    }
    EXPECT_EQ(StoredRules(), Strings{"0 valid, 0 rel"});
    EXPECT_TRUE(Listed(poleWires.Get()).empty());
    EXPECT_FALSE(InTransaction());
  }
}

// The file refuses the commit (a deferred foreign key that a trigger on GDB_RelRules breaks is
// checked only there): the bracket is aborted, nothing stays stored, the rule is not listed and keeps
// its old ID, and the failure is answered. The next attempt stores the rule.
TEST_F(RelationshipRulesTest, AFailedCommitLeavesNothingStoredOrListed) {
  ASSERT_EQ(Execute(u"CREATE TABLE KEEPERS (Id INTEGER PRIMARY KEY)"), S_OK);
  ASSERT_EQ(Execute(u"CREATE TABLE KEPT (Keeper INTEGER REFERENCES KEEPERS (Id) DEFERRABLE INITIALLY DEFERRED)"), S_OK);
  ASSERT_EQ(Execute(u"CREATE TRIGGER orphan_kept AFTER INSERT ON GDB_RelRules BEGIN INSERT INTO KEPT VALUES (1); END"),
            S_OK);
  ASSERT_EQ(Execute(u"PRAGMA foreign_keys = ON"), S_OK);
  auto rule = NewRule(1, 7);
  EXPECT_TRUE(FAILED(poleWires->AddRule(rule.Get())));
  EXPECT_NE(PendingError().find(u"FOREIGN KEY"), std::u16string::npos) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(IdOf(rule.Get()), -1);
  EXPECT_TRUE(Listed(poleWires.Get()).empty());
  EXPECT_EQ(StoredRules(), Strings{"0 valid, 0 rel"});
  EXPECT_EQ(PlainConnection(path_).Rows("SELECT count(*) FROM KEPT"), Strings{"0"});
  EXPECT_FALSE(InTransaction());

  ASSERT_EQ(Execute(u"DROP TRIGGER orphan_kept"), S_OK);
  ASSERT_EQ(poleWires->AddRule(rule.Get()), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(Listed(poleWires.Get()), std::vector<LONG>{IdOf(rule.Get())});
  EXPECT_EQ(StoredRules(), (Strings{RuleRow(poleWiresId, IdOf(rule.Get()), 1, 7), "1 valid, 1 rel"}));
}

// A rule is removed by its ID: another rule object carrying the ID removes the held one, through this
// class object or another one of the same class; the rows of the other rules stay. Removing what is
// not held, another rule type or from a class without rules is refused and deletes nothing.
TEST_F(RelationshipRulesTest, RemovesTheHeldRuleWithTheSameRuleId) {
  auto noRules = TestRelationshipClass::Open(workspace_.Get(), u"PoleWires");
  std::vector<InterfacePtr<IValidationRule>> rules;
  std::vector<LONG> ids;
  for (LONG origin : {1, 2, 1}) {
    rules.push_back(NewRule(origin, 7));
    ASSERT_EQ(poleWires->AddRule(rules.back().Get()), S_OK) << Utf16ToUtf8(PendingError());
    ids.push_back(IdOf(rules.back().Get()));
  }
  auto carrier = NewRule(2, 7);  // another object with the second rule's ID
  ASSERT_EQ(carrier->SetID(ids[1]), S_OK);
  ASSERT_EQ(poleWires->RemoveRule(carrier.Get()), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(Listed(poleWires.Get()), (std::vector<LONG>{ids[0], ids[2]}));
  const Strings remaining = {RuleRow(poleWiresId, ids[0], 1, 7), RuleRow(poleWiresId, ids[2], 1, 7), "2 valid, 2 rel"};
  EXPECT_EQ(StoredRules(), remaining);

  auto attributeRule = Create<IValidationRule>(CLSID_AttributeRule);
  ASSERT_EQ(attributeRule->SetID(ids[0]), S_OK);
  const struct {
    const char* what;
    IRelationshipClassAccess* from;
    IValidationRule* rule;
    HRESULT answer;
  } refused[] = {
      {"a rule removed already", poleWires.Get(), carrier.Get(), E_FAIL},
      {"an attribute rule with a held ID", poleWires.Get(), attributeRule.Get(), E_INVALIDARG},
      {"a class object holding no rule", noRules.Get(), rules[0].Get(), E_FAIL},
      {"no rule", poleWires.Get(), nullptr, E_POINTER},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.from->RemoveRule(c.rule), c.answer);
    EXPECT_EQ(StoredRules(), remaining);
  }
  EXPECT_EQ(Listed(poleWires.Get()), (std::vector<LONG>{ids[0], ids[2]}));

  auto loaded = TestRelationshipClass::Open(workspace_.Get(), u"PoleWires");
  ASSERT_EQ(loaded->RemoveRule(rules[2].Get()), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(Listed(loaded.Get()), std::vector<LONG>{ids[0]});
  EXPECT_EQ(StoredRules(), (Strings{RuleRow(poleWiresId, ids[0], 1, 7), "1 valid, 1 rel"}));
}

// Both rows of a removed rule go in one bracket: a refused second DELETE takes the first back and
// the rule stays held. Inside a transaction the caller started, the removal leaves it open and the
// caller's abort brings both rows back.
TEST_F(RelationshipRulesTest, RemovesBothRowsOfARuleOrNeither) {
  auto rule = NewRule(1, 7);
  ASSERT_EQ(poleWires->AddRule(rule.Get()), S_OK) << Utf16ToUtf8(PendingError());
  const Strings stored = {RuleRow(poleWiresId, IdOf(rule.Get()), 1, 7), "1 valid, 1 rel"};
  ASSERT_EQ(Execute(u"CREATE TRIGGER refuse BEFORE DELETE ON GDB_RelRules BEGIN SELECT RAISE(ABORT, 'refused'); END"),
            S_OK);
  EXPECT_TRUE(FAILED(poleWires->RemoveRule(rule.Get())));
  EXPECT_EQ(StoredRules(), stored);
  EXPECT_EQ(Listed(poleWires.Get()), std::vector<LONG>{IdOf(rule.Get())});
  EXPECT_FALSE(InTransaction());

  ASSERT_EQ(Execute(u"DROP TRIGGER refuse"), S_OK);
  auto transactions = As<IWorkspaceTransactions>(workspace_);
  ASSERT_EQ(transactions->StartTransaction(), S_OK);
  ASSERT_EQ(poleWires->RemoveRule(rule.Get()), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_TRUE(InTransaction());  // still the caller's
  ASSERT_EQ(transactions->AbortTransaction(), S_OK);
  EXPECT_EQ(StoredRules(), stored);
  EXPECT_TRUE(Listed(poleWires.Get()).empty());
}

}  // namespace
}  // namespace sqlite_test
