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
  ASSERT_EQ(Execute((u"CREATE TRIGGER refuse BEFORE DELETE ON GDB_RelRules WHEN old.RuleID = " +
                     Wide(std::to_string(ids[2])) + u" BEGIN SELECT RAISE(ABORT, 'refused'); END")
                        .c_str()),
            S_OK);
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

}  // namespace
}  // namespace sqlite_test
