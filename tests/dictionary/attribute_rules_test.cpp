// The domains of a class's attribute rules, listed from GDB_ValidRules and GDB_AttrRules rows of a
// real file: only rules of type 1 and of the class, names kept once whatever their letter case
// (also against what the caller's list held), rows whose DomainName is NULL skipped, awkward names
// kept as stored; the interfaces and tables it cannot do without; and the name-list helpers.
#include <string>
#include <vector>

#include "dictionary/attribute_rules.h"
#include "dictionary/workspace_stand_in.h"
#include "workspace/system_table_fixture.h"

namespace sqlite_test {
namespace {

using dictionary_test::WorkspaceStandIn;

StringArray ListOf(std::initializer_list<const char16_t*> names) {
  StringArray list;
  for (const char16_t* name : names) list.Add(name);
  return list;
}

class AttributeRulesTest : public SystemTableTest {
 protected:
  // Adds a rule of `type` for `classId` with the attribute-rule row's DomainName `domain` (SQL text:
  // a literal or NULL).
  void AddRule(LONG type, LONG classId, const std::u16string& domain) {
    const LONG id = ++rules_;
    const std::u16string rule = u"INSERT INTO GDB_ValidRules (ID, RuleType, ClassID) VALUES (" + Number(id) + u", " +
                                Number(type) + u", " + Number(classId) + u")";
    const std::u16string attr = u"INSERT INTO GDB_AttrRules (RuleID, Subtype, FieldName, DomainName) VALUES (" +
                                Number(id) + u", 0, 'F', " + domain + u")";
    ASSERT_EQ(Execute(rule.c_str()), S_OK) << Utf16ToUtf8(PendingError());
    ASSERT_EQ(Execute(attr.c_str()), S_OK) << Utf16ToUtf8(PendingError());
  }
  static std::u16string Number(LONG value) { return Wide(std::to_string(value)); }

  LONG rules_ = 0;
};

TEST_F(AttributeRulesTest, ListsEachDomainOfTheClassOnce) {
  AddRule(1, 7, u"'Roads'");
  AddRule(1, 7, u"NULL");
  AddRule(1, 7, u"'ROADS'");
  AddRule(2, 7, u"'Spatial'");
  AddRule(1, 8, u"'Elsewhere'");
  AddRule(1, 7, u"'O''Brien'");
  AddRule(1, 7, u"'ärger'");
  AddRule(1, 7, u"'Ärger'");
  AddRule(1, 7, u"'select'");
  struct Case {
    StringArray before;
    LONG classId;
    std::vector<std::u16string> after;
  };
  const Case cases[] = {
      {{}, 7, {u"Roads", u"O'Brien", u"ärger", u"select"}},
      {ListOf({u"rOADS", u"SELECT"}), 7, {u"rOADS", u"SELECT", u"O'Brien", u"ärger"}},
      {ListOf({u"kept"}), 99, {u"kept"}},
      {{}, 8, {u"Elsewhere"}},
  };
  for (const Case& c : cases) {
    StringArray names = c.before;
    EXPECT_EQ(ListAttributeRuleDomains(workspace_.Get(), c.classId, &names), S_OK) << c.classId;
    EXPECT_EQ(Entries(names), c.after) << c.classId;
  }
}

TEST_F(AttributeRulesTest, Failures) {
  StringArray names = ListOf({u"kept"});
  EXPECT_EQ(ListAttributeRuleDomains(workspace_.Get(), 7, nullptr), E_POINTER);
  EXPECT_EQ(ListAttributeRuleDomains(nullptr, 7, &names), E_NOINTERFACE);
  for (const IID& hidden : {IID_IWorkspaceTableAccess, IID_ISystemTableNaming}) {
    WorkspaceStandIn standIn(workspace_.Get(), 1, {hidden});
    EXPECT_EQ(ListAttributeRuleDomains(&standIn, 7, &names), E_NOINTERFACE);
  }
  ASSERT_EQ(Execute(u"DROP TABLE GDB_ValidRules"), S_OK);
  EXPECT_TRUE(FAILED(ListAttributeRuleDomains(workspace_.Get(), 7, &names)));
  PendingError();
  EXPECT_EQ(Entries(names), std::vector<std::u16string>{u"kept"});
}

TEST(NameListTest, FindsTheLastMatchIgnoringCaseAndAddsOnlyNewNames) {
  StringArray names = ListOf({u"Alpha", u"beta", u"ALPHA", u"Ölfeld"});
  struct Case {
    const char16_t* name;
    LONG found;
  };
  for (const Case& c : {Case{u"alpha", 2}, Case{u"BETA", 1}, Case{u"ölFELD", 3}, Case{u"gamma", -1}, Case{u"", -1}}) {
    EXPECT_EQ(FindNameNoCase(c.name, names), c.found) << Utf16ToUtf8(c.name);
  }
  EXPECT_EQ(FindNameNoCase(u"alpha", StringArray()), -1);
  EXPECT_EQ(AddNameOnce(u"Beta", &names), 1);
  EXPECT_EQ(AddNameOnce(u"Gamma", &names), 4);
  EXPECT_EQ(AddNameOnce(u"GAMMA", &names), 4);
  EXPECT_EQ(Entries(names), (std::vector<std::u16string>{u"Alpha", u"beta", u"ALPHA", u"Ölfeld", u"Gamma"}));
}

}  // namespace
}  // namespace sqlite_test
