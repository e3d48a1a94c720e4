// The object-class validator on the SQLite provider's classes over real files: attribute rules added
// to a class with subtypes are written to GDB_ValidRules and GDB_AttrRules in one transaction and
// read back after reopening; a class without subtypes takes its rules from its default domains; the
// rules listed for the class, a field and a subtype, with the rules of its relationship classes
// (doubles); deletes whose second statement is refused (a trigger) leave both rows and the rule;
// the refusals with their codes and messages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "com/array_enumerator.h"
#include "com/class_ids.h"
#include "com/error_codes.h"
#include "com/object_base.h"
#include "interfaces/classes.h"
#include "interfaces/domains.h"
#include "interfaces/enumerators.h"
#include "interfaces/rules.h"
#include "test_support/relationship_class_stubs.h"
#include "test_support/sqlite_fixture.h"
#include "wendle/bstring.h"

namespace classes_test {
namespace {

using sqlite_test::As;
using sqlite_test::Create;
using sqlite_test::MakeFields;
using sqlite_test::PendingError;
using sqlite_test::Take;

// A relationship class that hands out the rules the test gives it.
class RuleHoldingRelationship final
    : public test_support::RelationshipClassStubs<ComObject<IRelationshipClassAccess>> {
 public:
  RuleHoldingRelationship() : RelationshipClassStubs(nullptr) {}
  // The array holds bare pointers, so the reference that the test takes for each rule it adds is
  // given back here.
  ~RuleHoldingRelationship() override { ReleaseAll(rules); }
  BaseArray<IValidationRule*> rules;
  // Each call makes a new enumerator over the array as it is filled at that moment, so a listing
  // that starts later begins again at the first rule.
  HRESULT EnumRules(IRuleEnumerator** out) override {
    return ArrayEnumerator<IRuleEnumerator>::Create(nullptr, rules, true, out);
  }
};

// Builds the rule in memory only; it has no row until AddRule takes it. The setters are checked
// with EXPECT, so a refused one is reported and the rule is still returned, with that property
// unset.
InterfacePtr<IValidationRule> AttributeRule(LONG subtype, const char16_t* field, const char16_t* domain,
                                            const char16_t* help = u"", LONG category = 0) {
  auto rule = Create<IAttributeRule>(CLSID_AttributeRule);
  EXPECT_EQ(rule->SetSubtypeCode(subtype), S_OK);
  EXPECT_EQ(rule->SetFieldName(BString(field)), S_OK);
  EXPECT_EQ(rule->SetDomainName(BString(domain)), S_OK);
  EXPECT_EQ(rule->SetHelpString(BString(help)), S_OK);
  EXPECT_EQ(rule->SetCategory(category), S_OK);
  return As<IValidationRule>(rule);
}

// The setters' results are not checked here; a refused one shows up only as a wrong subtype or a
// missing rule in a later listing.
InterfacePtr<IValidationRule> RelationshipRule(LONG origin, LONG originSubtype, LONG destination,
                                               LONG destinationSubtype) {
  auto rule = Create<IRelationshipRule>(CLSID_RelationshipRule);
  rule->SetOriginClassID(origin);
  rule->SetOriginSubtype(originSubtype);
  rule->SetDestClassID(destination);
  rule->SetDestSubtype(destinationSubtype);
  return As<IValidationRule>(rule);
}

LONG RuleId(IValidationRule* rule) {
  // Starts at -2 because -1 is a real answer, the ID of a rule without a stored row. A result of
  // -2 means that ID wrote nothing.
  LONG id = -2;
  rule->ID(&id);
  return id;
}

// "<type>:<field or origin>/<subtype>" for each rule of `rules`, in order.
std::vector<std::u16string> Listed(IEnumValidationRule* rules) {
  // Listing uses up the enumerator from its current position, so a test needs a new one for each
  // list it compares.
  std::vector<std::u16string> listed;
  InterfacePtr<IValidationRule> rule;
  // Any answer other than S_OK ends the loop, so a failing Next looks like the end of the list. A
  // rule missing from a listing can therefore also mean an error.
  while (rules->Next(rule.Reset()) == S_OK) {
    LONG type = 0;
    rule->RuleType(&type);
    // The type becomes one character by counting up from '0', so 1 gives "1:" and 5 gives "5:".
    // This holds for 0 to 9 only, as it does for the subtypes below.
    std::u16string text = std::u16string(1, char16_t(u'0' + type)) + u":";
    // The interface the rule answers to picks the text, not its type number. A rule that is
    // neither an attribute nor a relationship rule is listed as its type and colon alone.
    if (auto attribute = InterfacePtr<IAttributeRule>::ConstructQuery(rule.Get())) {
      BSTR field = nullptr;
      LONG subtype = 0;
      attribute->FieldName(&field);
      attribute->SubtypeCode(&subtype);
      text += Take(field) + u"/" + char16_t(u'0' + subtype);
    } else if (auto relationship = InterfacePtr<IRelationshipRule>::ConstructQuery(rule.Get())) {
      LONG subtype = 0;
      // Only the origin's subtype is written, even where the class is the destination. A rule from
      // subtype 3 of another class to subtype 1 of this one reads "5:origin/3".
      relationship->OriginSubtype(&subtype);
      // The digit is wrapped in a string because adding a character to a literal would move the
      // pointer instead of joining text.
      text += u"origin/" + std::u16string(1, char16_t(u'0' + subtype));
    }
    listed.push_back(text);
  }
  return listed;
}

class ObjectClassValidatorTest : public sqlite_test::SqliteTest {
 protected:
  void SetUp() override {
    SqliteTest::SetUp();
    // The order matters below: FIXED is at index 3, and KIND becomes the field that holds the
    // subtype code.
    auto fields = MakeFields({{u"OBJECTID", kFieldTypeOID},
                              {u"KIND", kFieldTypeSmallInteger},
                              {u"HEIGHT", kFieldTypeDouble},
                              {u"FIXED", kFieldTypeDouble}});
    InterfacePtr<IFieldDefinition> fixed;
    ASSERT_EQ(fields->FieldAt(3, fixed.Reset()), S_OK);
    // The mark has to be on the definition before CreateTable makes the table from it. The first
    // test relies on it when deleting the FIXED rule is refused.
    ASSERT_EQ(As<IFieldDefinitionEdit>(fixed)->SetIsSubtypeFixed(VARIANT_TRUE), S_OK);
    CreateTable(u"POLES", fields);
    OpenPoles();
    auto subtypes = As<IClassSubtypes>(table);
    ASSERT_EQ(subtypes->SetSubtypeFieldName(BString(u"KIND")), S_OK);
    ASSERT_EQ(subtypes->AddSubtype(1, BString(u"One")), S_OK);
    ASSERT_EQ(subtypes->AddSubtype(2, BString(u"Two")), S_OK);
    ASSERT_EQ(subtypes->SetDefaultSubtypeCode(1), S_OK);
  }

  void OpenPoles() {
    table = OpenTable(u"POLES");
    validation = As<IClassValidation>(table);
    LONG id = 0;
    // The ID is read from the class at each opening, since ValidRows filters on it and the
    // relationship rules name it as an end.
    As<IObjectClass>(table)->ObjectClassID(&id);
    classId = id;
  }
  void ReopenPoles() {
    // Both pointers are interfaces of the same class object. They are let go before Reopen so that
    // the class opened afterwards has to read its rules from the file, not from the old object's
    // memory.
    validation = nullptr;
    table = nullptr;
    Reopen();
    OpenPoles();
  }

  // The stored rows of the class's rules: "ID|RuleType|RuleCategory|HelpString" and
  // "RuleID|FieldName|Subtype|DomainName".
  std::vector<std::string> ValidRows() {
    // Reads through a connection of its own, so the rows seen are the committed ones, independent
    // of what the class holds in memory.
    return sqlite_test::PlainConnection(path_).Rows(
        "SELECT ID, RuleType, RuleCategory, HelpString FROM GDB_ValidRules WHERE ClassID = " + std::to_string(classId));
  }
  std::vector<std::string> AttrRows() {
    // There is no filter on the class here, so the counts are right only while POLES is the one
    // class with attribute rules.
    return sqlite_test::PlainConnection(path_).Rows("SELECT RuleID, FieldName, Subtype, DomainName FROM GDB_AttrRules");
  }

  std::vector<std::u16string> AllRules() {
    InterfacePtr<IEnumValidationRule> rules;
    EXPECT_EQ(validation->Rules(rules.Reset()), S_OK);
    return rules ? Listed(rules.Get()) : std::vector<std::u16string>{u"<none>"};
  }

  InterfacePtr<IRowTable> table;
  InterfacePtr<IClassValidation> validation;
  LONG classId = -1;
};

TEST_F(ObjectClassValidatorTest, AttributeRulesAreStoredInOneTransactionAndReadBack) {
  auto height = AttributeRule(1, u"HEIGHT", u"Heights", u"tall", 3);
  auto fixed = AttributeRule(2, u"FIXED", u"Fixed");
  ASSERT_EQ(validation->AddRule(height.Get()), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(validation->AddRule(fixed.Get()), S_OK);
  // AddRule writes the new row's ID back into the rule it was given; the rows are compared against
  // that ID.
  const LONG id = RuleId(height.Get());
  ASSERT_GT(id, 0);
  const std::string ids = std::to_string(id);
  // The second rule has neither help text nor category, so its row ends in "|1|0|" with nothing
  // after the last bar.
  EXPECT_EQ(ValidRows(), (std::vector<std::string>{ids + "|1|3|tall", std::to_string(RuleId(fixed.Get())) + "|1|0|"}));
  EXPECT_EQ(AttrRows()[0], ids + "|HEIGHT|1|Heights");

  ReopenPoles();
  EXPECT_EQ(AllRules(), (std::vector<std::u16string>{u"1:HEIGHT/1", u"1:FIXED/2"}));
  InterfacePtr<IEnumValidationRule> rules;
  // The name is given in lower case on purpose: the lookup must find HEIGHT regardless of case.
  ASSERT_EQ(validation->RulesByField(BString(u"height"), rules.Reset()), S_OK);
  InterfacePtr<IValidationRule> loaded;
  ASSERT_EQ(rules->Next(loaded.Reset()), S_OK);
  EXPECT_EQ(RuleId(loaded.Get()), id);
  BSTR help = nullptr;
  LONG category = 0;
  loaded->HelpString(&help);
  loaded->Category(&category);
  EXPECT_EQ(Take(help), u"tall");
  EXPECT_EQ(category, 3);
  ASSERT_EQ(validation->RulesBySubtype(2, rules.Reset()), S_OK);
  EXPECT_EQ(Listed(rules.Get()), (std::vector<std::u16string>{u"1:FIXED/2"}));

  // Deleting removes both rows; the subtype-fixed field's rule stays.
  EXPECT_EQ(validation->DeleteRule(loaded.Get()), S_OK);
  // The rule is no longer among the class's rules, so a second delete is refused, though the
  // test's pointer still keeps the object alive.
  EXPECT_EQ(validation->DeleteRule(loaded.Get()), E_FAIL);
  ASSERT_EQ(validation->RulesBySubtype(2, rules.Reset()), S_OK);
  InterfacePtr<IValidationRule> fixedLoaded;
  ASSERT_EQ(rules->Next(fixedLoaded.Reset()), S_OK);
  EXPECT_EQ(validation->DeleteRule(fixedLoaded.Get()), E_FAIL);
  // Two rules were added and one was deleted, so one row is left in each table.
  EXPECT_EQ(ValidRows().size(), 1u);
  EXPECT_EQ(AttrRows().size(), 1u);
  EXPECT_EQ(AllRules(), (std::vector<std::u16string>{u"1:FIXED/2"}));
}

TEST_F(ObjectClassValidatorTest, RefusedStatementsLeaveRowsRulesAndIdsAsTheyWere) {
  auto stored = AttributeRule(1, u"HEIGHT", u"Heights");
  // This rule has to go in before the trigger exists; it is the one row that the counts below
  // expect to survive.
  ASSERT_EQ(validation->AddRule(stored.Get()), S_OK);
  // A refused second insert: the first row is rolled back and the rule keeps its old ID.
  ASSERT_EQ(Execute(u"CREATE TRIGGER no_attr_insert BEFORE INSERT ON GDB_AttrRules BEGIN SELECT RAISE(ABORT, 'no'); END"),
            S_OK);
  // The trigger aborts only the insert into GDB_AttrRules. The row already put into GDB_ValidRules
  // disappears only if the whole transaction is rolled back.
  auto refused = AttributeRule(2, u"HEIGHT", u"Heights");
  EXPECT_TRUE(FAILED(validation->AddRule(refused.Get())));
  EXPECT_EQ(RuleId(refused.Get()), -1);
  EXPECT_EQ(ValidRows().size(), 1u);
  // A refused second delete: both rows and the rule in memory stay.
  ASSERT_EQ(Execute(u"CREATE TRIGGER no_attr_delete BEFORE DELETE ON GDB_AttrRules BEGIN SELECT RAISE(ABORT, 'no'); END"),
            S_OK);
  EXPECT_TRUE(FAILED(validation->DeleteRule(stored.Get())));
  EXPECT_EQ(ValidRows().size(), 1u);
  EXPECT_EQ(AttrRows().size(), 1u);
  EXPECT_EQ(AllRules(), (std::vector<std::u16string>{u"1:HEIGHT/1"}));
  // Deleting by subtype meets the same trigger and must likewise drop nothing from memory when the
  // rows cannot be deleted.
  EXPECT_TRUE(FAILED(As<IClassRowValidation>(table)->DeleteSubtypeRules(1)));
  EXPECT_EQ(AllRules(), (std::vector<std::u16string>{u"1:HEIGHT/1"}));
  // With the trigger gone the same call succeeds, which shows that the failed attempts left the
  // rule in a state that can still be deleted. The insert trigger stays, but does not affect
  // deletes.
  ASSERT_EQ(Execute(u"DROP TRIGGER no_attr_delete"), S_OK);
  EXPECT_EQ(As<IClassRowValidation>(table)->DeleteSubtypeRules(1), S_OK);
  EXPECT_EQ(ValidRows().size(), 0u);
  EXPECT_EQ(AllRules(), (std::vector<std::u16string>{}));
}

TEST_F(ObjectClassValidatorTest, RefusalsAnswerTheirCodesAndMessages) {
  const struct {
    const char* what;
    InterfacePtr<IValidationRule> rule;
    // The expected answers to AddRule, DeleteRule and AlterRule, called in that order on the same
    // rule.
    HRESULT add, remove, alter;
    const char16_t* alterMessage;
  } cases[] = {
      {"relationship rule", RelationshipRule(classId, 1, classId, 2), E_INVALIDARG, E_INVALIDARG,
       kAlterRuleTypeNotSupported, u"Altering this type of validation rule is not supported."},
      {"unknown subtype", AttributeRule(9, u"HEIGHT", u"Heights"), E_FAIL, E_FAIL, kAlterRuleTypeNotSupported,
       u"Altering this type of validation rule is not supported."},
      {"spatial rule", As<IValidationRule>(Create<ISpatialRule>(CLSID_SpatialRule)), E_FAIL, E_FAIL,
       kAlterRuleTypeNotSupported, u"Altering this type of validation rule is not supported."},
      {"edge rule on a simple class", As<IValidationRule>(Create<IEdgeConnectionRule>(CLSID_EdgeConnectivityRule)),
       E_FAIL, E_FAIL, kConnectivityRulesNotSupported, u"Connectivity rules are not supported on simple features."},
      {"junction rule on a simple class",
       As<IValidationRule>(Create<IJunctionConnectRule>(CLSID_JunctionConnectivityRule)), E_FAIL, E_FAIL,
       kConnectivityRulesNotSupported, u"Connectivity rules are not supported on simple features."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(validation->AddRule(c.rule.Get()), c.add) << c.what;
    // The rule was refused just before, so this deletes one the class does not hold. The
    // relationship rule is turned away as an argument, the others with a plain failure.
    EXPECT_EQ(validation->DeleteRule(c.rule.Get()), c.remove) << c.what;
    // Clears what the two refused calls may have left on the thread, so the message compared below
    // can come only from AlterRule.
    SetErrorInfo(0, nullptr);
    EXPECT_EQ(validation->AlterRule(c.rule.Get()), c.alter) << c.what;
    EXPECT_EQ(PendingError(), c.alterMessage) << c.what;
  }
  EXPECT_EQ(ValidRows().size(), 0u);
  EXPECT_EQ(AllRules(), (std::vector<std::u16string>{}));
}

TEST_F(ObjectClassValidatorTest, RelationshipRulesAreListedForTheClassAndBySubtype) {
  ASSERT_EQ(validation->AddRule(AttributeRule(1, u"HEIGHT", u"Heights").Get()), S_OK);
  InterfacePtr<RuleHoldingRelationship> origin, destination;
  origin.Attach(NewComObject<RuleHoldingRelationship>());
  destination.Attach(NewComObject<RuleHoldingRelationship>());
  // The first two rules have this class as origin, the third as destination. The pairs release
  // their rules when the loop ends, so each needs the extra AddRef that the holder's destructor
  // balances.
  for (const auto& [holder, rule] : {std::pair{origin.Get(), RelationshipRule(classId, 1, 99, 0)},
                                     std::pair{origin.Get(), RelationshipRule(classId, 2, 99, 0)},
                                     std::pair{destination.Get(), RelationshipRule(98, 3, classId, 1)}})
    holder->rules.Add(rule.Get()), rule.Get()->AddRef();
  // The doubles are put straight into the opened class's list, so their rules are found without
  // any stored relationship class.
  auto list = As<IClassRelationshipList>(table);
  ASSERT_EQ(list->Add(kRelationshipRoleOrigin, origin.Get()), S_OK);
  ASSERT_EQ(list->Add(kRelationshipRoleDestination, destination.Get()), S_OK);

  // The class's own rule comes first, then those of the origin role, then those of the destination
  // role.
  EXPECT_EQ(AllRules(), (std::vector<std::u16string>{u"1:HEIGHT/1", u"5:origin/1", u"5:origin/2", u"5:origin/3"}));
  // A rule counts for a subtype by this class's end of it. Subtype 1 gets "5:origin/3" because
  // that rule's destination is subtype 1 here, while subtype 3 gets nothing because 3 belongs to
  // class 98.
  const struct {
    LONG subtype;
    std::vector<std::u16string> listed;
  } cases[] = {{1, {u"1:HEIGHT/1", u"5:origin/1", u"5:origin/3"}}, {2, {u"5:origin/2"}}, {3, {}}};
  for (const auto& c : cases) {
    InterfacePtr<IEnumValidationRule> rules;
    ASSERT_EQ(validation->RulesBySubtype(c.subtype, rules.Reset()), S_OK);
    EXPECT_EQ(Listed(rules.Get()), c.listed) << "subtype " << c.subtype;
  }
}

TEST_F(ObjectClassValidatorTest, ClassWithoutSubtypesTakesItsDefaultDomainRules) {
  CreateTable(u"PIPES", MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"DEPTH", kFieldTypeDouble}}));
  auto domain = Create<IAttributeDomain>(CLSID_RangeDomain);
  ASSERT_EQ(domain->SetName(BString(u"Depths")), S_OK);
  ASSERT_EQ(domain->SetFieldType(kFieldTypeDouble), S_OK);
  LONG domainId = -1;
  // The workspace has to know the domain before a field can be given it in the next step.
  ASSERT_EQ(As<IWorkspaceDomainStore>(workspace_)->AddDomain(domain.Get(), &domainId), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(As<IClassSchemaChange>(OpenTable(u"PIPES"))->AlterFieldDomain(BString(u"DEPTH"), domain.Get()), S_OK);
  // After reopening, the rule can come only from the field's stored domain, since no rule was ever
  // added.
  Reopen();
  auto pipes = OpenTable(u"PIPES");
  InterfacePtr<IEnumValidationRule> rules;
  ASSERT_EQ(As<IClassValidation>(pipes)->Rules(rules.Reset()), S_OK);
  InterfacePtr<IValidationRule> rule;
  ASSERT_EQ(rules->Next(rule.Reset()), S_OK);
  // The rule is made from the domain and has no row in GDB_ValidRules, hence -1.
  EXPECT_EQ(RuleId(rule.Get()), -1);
  BSTR domainName = nullptr;
  As<IAttributeRule>(rule)->DomainName(&domainName);
  EXPECT_EQ(Take(domainName), u"Depths");
  // DEPTH is the only field given a domain, so exactly one rule is listed.
  EXPECT_EQ(rules->Next(rule.Reset()), S_FALSE);
  // Deleting subtype 0 takes them out of memory only.
  const auto validRowsBefore = sqlite_test::PlainConnection(path_).Rows("SELECT COUNT(*) FROM GDB_ValidRules");
  // A class without subtypes keeps its rules under code 0.
  EXPECT_EQ(As<IClassRowValidation>(pipes)->DeleteSubtypeRules(0), S_OK);
  ASSERT_EQ(As<IClassValidation>(pipes)->Rules(rules.Reset()), S_OK);
  EXPECT_EQ(rules->Next(rule.Reset()), S_FALSE);
  // The count covers the rules of all classes, so it would also reveal a delete that hit rows of
  // another class.
  EXPECT_EQ(sqlite_test::PlainConnection(path_).Rows("SELECT COUNT(*) FROM GDB_ValidRules"), validRowsBefore);
}

}  // namespace
}  // namespace classes_test
