// The subtypes and attribute rules of a class copied between two real files: codes, names and rule
// values kept under the destination class and new IDs, nothing but the class's attribute rules
// copied, the destination untouched without rows, domain names through a translator (a case-only
// difference keeps the source name), and what a failure leaves.
#include "dictionary/subtype_rule_copy.h"

#include <map>
#include <string>
#include <vector>

#include "com/object_base.h"
#include "dictionary/workspace_stand_in.h"
#include "workspace/system_table_fixture.h"

namespace sqlite_test {
namespace {

using dictionary_test::WorkspaceStandIn;

constexpr char kSubtypes[] = "SELECT ID, ClassID, SubtypeCode, SubtypeName FROM GDB_Subtypes ORDER BY ID";
// The destination's rules, each GDB_ValidRules row with its GDB_AttrRules row (NULLs when it has
// none), by field name.
constexpr char kRules[] =
    "SELECT V.RuleType, V.ClassID, V.RuleCategory, V.HelpString, A.Subtype, A.FieldName, A.DomainName "
    "FROM GDB_ValidRules V LEFT JOIN GDB_AttrRules A ON A.RuleID = V.ID ORDER BY A.FieldName, V.ID";

// One entry of the translator double: hands out its name.
class NameEntry final : public ComObject<IDomainNameEntry> {
 public:
  explicit NameEntry(std::u16string name) : ComObjectOn(nullptr), name_(std::move(name)) {}
  HRESULT TranslatedName(BSTR* name) override {
    *name = SysAllocStringLen(name_.data(), UINT(name_.size()));
    return S_OK;
  }

 private:
  std::u16string name_;
};

// The translator double: a map from source names to destination names; a name it does not hold
// gets no entry (S_OK, null). Answers `failure` instead when it is set.
class Translator final : public ComObject<IDomainNameTranslator> {
 public:
  explicit Translator(std::map<std::u16string, std::u16string> names)
      : ComObjectOn(nullptr), names_(std::move(names)) {}
  HRESULT TranslateDomainName(BSTR name, IDomainNameEntry** entry) override {
    *entry = nullptr;
    if (FAILED(failure)) return failure;
    const auto found = names_.find(std::u16string(name, SysStringLen(name)));
    if (found != names_.end()) *entry = NewComObject<NameEntry>(found->second);
    return S_OK;
  }

  HRESULT failure = S_OK;

 private:
  std::map<std::u16string, std::u16string> names_;
};

class SubtypeRuleCopyTest : public TwoFileTest {
 protected:
  void SetUp() override {
    TwoFileTest::SetUp();
    // Source rules: 10 and 11 are attribute rules of class 7; 12 is another rule type of class 7
    // and 13 an attribute rule of class 8, which no copy of class 7 takes.
    ASSERT_EQ(Execute(u"INSERT INTO GDB_ValidRules (ID, RuleType, ClassID, RuleCategory, HelpString) VALUES "
                      u"(10, 1, 7, 3, 'O''Brien''s help'), (11, 1, 7, 0, NULL), (12, 2, 7, 1, 'spatial'), "
                      u"(13, 1, 8, 1, 'other class')"),
              S_OK);
    ASSERT_EQ(Execute(u"INSERT INTO GDB_AttrRules (RuleID, Subtype, FieldName, DomainName) VALUES "
                      u"(10, 2, 'MATERIAL', 'Materials'), (11, 0, 'Tiefe', 'Depth'), (12, 2, 'Spatial', 'X'), "
                      u"(13, 1, 'Other', 'Y')"),
              S_OK);
    // A rule already there, so that the copies' IDs are the destination's own.
    ASSERT_EQ(
        Destination()->ExecuteSQL(BString(u"INSERT INTO GDB_ValidRules (ID, RuleType, ClassID) VALUES (40, 1, 99)")),
        S_OK);
  }
};

TEST_F(SubtypeRuleCopyTest, SubtypesKeepCodeAndNameUnderTheNewClassAndNewIds) {
  ASSERT_EQ(
      Execute(u"INSERT INTO GDB_Subtypes (ID, ClassID, SubtypeCode, SubtypeName) VALUES "
              u"(101, 7, 1, 'Main'), (102, 8, 1, 'Other class'), (103, 7, 2, 'O''Brien''s'), (104, 7, 3, 'Ärger')"),
      S_OK);
  ASSERT_EQ(Destination()->ExecuteSQL(
                BString(u"INSERT INTO GDB_Subtypes (ID, ClassID, SubtypeCode, SubtypeName) VALUES (5, 20, 1, 'Kept')")),
            S_OK);
  EXPECT_EQ(CopySubtypeRecords(workspace_.Get(), Destination(), 7, 30), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(DestinationRows(kSubtypes),
            (std::vector<std::string>{"5|20|1|Kept", "6|30|1|Main", "7|30|2|O'Brien's", "8|30|3|Ärger"}));
}

TEST_F(SubtypeRuleCopyTest, CopiesWithoutRowsLeaveTheDestinationUntouched) {
  ASSERT_EQ(Execute(u"INSERT INTO GDB_Subtypes (ClassID, SubtypeCode, SubtypeName) VALUES (7, 1, 'Main')"), S_OK);
  // A destination without its system-table interfaces shows whether a copy reached for it.
  WorkspaceStandIn closed(Destination(), 1, {IID_ISystemTableNaming, IID_IWorkspaceTableAccess});
  WorkspaceStandIn noAccess(workspace_.Get(), 1, {IID_IWorkspaceTableAccess});
  WorkspaceStandIn noNaming(workspace_.Get(), 1, {IID_ISystemTableNaming});
  EXPECT_EQ(CopySubtypeRecords(workspace_.Get(), &closed, 99, 30), S_FALSE);
  EXPECT_EQ(CopySubtypeRecords(workspace_.Get(), &closed, 7, 30), E_NOINTERFACE);
  EXPECT_EQ(CopySubtypeRecords(&noNaming, Destination(), 7, 30), E_NOINTERFACE);
  EXPECT_EQ(CopyAttributeRules(workspace_.Get(), &closed, 99, 30, nullptr), S_FALSE);
  EXPECT_EQ(CopyAttributeRules(workspace_.Get(), &closed, 7, 30, nullptr), E_NOINTERFACE);
  EXPECT_EQ(CopyAttributeRules(&noAccess, Destination(), 7, 30, nullptr), E_FAIL);
  EXPECT_EQ(CopyAttributeRules(&noNaming, Destination(), 7, 30, nullptr), E_NOINTERFACE);
  EXPECT_EQ(DestinationRows(kSubtypes), std::vector<std::string>{});
  EXPECT_EQ(DestinationRows(kRules), std::vector<std::string>{"1|99|NULL|NULL|NULL|NULL|NULL"});
}

TEST_F(SubtypeRuleCopyTest, AttributeRulesOfTheClassAloneCopiedUnderNewRuleIds) {
  EXPECT_EQ(CopyAttributeRules(workspace_.Get(), Destination(), 7, 30, nullptr), S_FALSE)
      << Utf16ToUtf8(PendingError());
  // Every copied GDB_ValidRules row has its own new ID, which its GDB_AttrRules row carries.
  EXPECT_EQ(DestinationRows("SELECT V.ID FROM GDB_ValidRules V JOIN GDB_AttrRules A ON A.RuleID = V.ID ORDER BY V.ID"),
            (std::vector<std::string>{"41", "42"}));
  EXPECT_EQ(DestinationRows(kRules),
            (std::vector<std::string>{"1|99|NULL|NULL|NULL|NULL|NULL", "1|30|3|O'Brien's help|2|MATERIAL|Materials",
                                      "1|30|0|NULL|0|Tiefe|Depth"}));
}

TEST_F(SubtypeRuleCopyTest, TranslatorRenamesDomainsThatDifferBeyondLetterCase) {
  struct Case {
    std::map<std::u16string, std::u16string> names;
    const char* material;  // the destination's domain names of the two rules
    const char* depth;
  };
  const Case cases[] = {
      {{{u"Materials", u"MATERIALS"}, {u"Depth", u"Tiefe"}}, "Materials", "Tiefe"},
      {{{u"Materials", u"Werkstoffe"}}, "Werkstoffe", "Depth"},  // no entry for Depth: kept
      {{{u"Depth", u"dEPTH"}}, "Materials", "Depth"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(Destination()->ExecuteSQL(BString(u"DELETE FROM GDB_AttrRules")), S_OK);
    Translator translator(c.names);
    EXPECT_EQ(CopyAttributeRules(workspace_.Get(), Destination(), 7, 30, &translator), S_FALSE);
    EXPECT_EQ(DestinationRows("SELECT FieldName, DomainName FROM GDB_AttrRules ORDER BY FieldName"),
              (std::vector<std::string>{std::string("MATERIAL|") + c.material, std::string("Tiefe|") + c.depth}));
  }
}

TEST_F(SubtypeRuleCopyTest, FailuresKeepTheRulesWrittenBeforeThem) {
  // A translator's failure, and a domain name that is not text, stop the copy before anything of
  // their rule is written.
  Translator failing({});
  failing.failure = E_ACCESSDENIED;
  EXPECT_EQ(CopyAttributeRules(workspace_.Get(), Destination(), 7, 30, &failing), E_ACCESSDENIED);
  ASSERT_EQ(Execute(u"UPDATE GDB_AttrRules SET DomainName = NULL WHERE RuleID = 11"), S_OK);
  Translator translator({});
  EXPECT_EQ(CopyAttributeRules(workspace_.Get(), Destination(), 7, 30, &translator), DISP_E_TYPEMISMATCH);
  // A refused GDB_AttrRules row leaves the GDB_ValidRules row of its rule.
  {
    PlainConnection plain(destinationPath_);
    ASSERT_EQ(plain.Rows("CREATE TRIGGER refuse BEFORE INSERT ON GDB_AttrRules WHEN NEW.FieldName = 'Tiefe' "
                         "BEGIN SELECT RAISE(ABORT, 'refused'); END"),
              std::vector<std::string>{});
  }
  ASSERT_EQ(Execute(u"UPDATE GDB_AttrRules SET DomainName = 'Depth' WHERE RuleID = 11"), S_OK);
  EXPECT_TRUE(FAILED(CopyAttributeRules(workspace_.Get(), Destination(), 7, 30, nullptr)));
  PendingError();
  // The query gives rule 10 (MATERIAL) before rule 11 (Tiefe).
  EXPECT_EQ(DestinationRows(kRules),
            (std::vector<std::string>{"1|99|NULL|NULL|NULL|NULL|NULL", "1|30|0|NULL|NULL|NULL|NULL",
                                      "1|30|3|O'Brien's help|2|MATERIAL|Materials",
                                      "1|30|3|O'Brien's help|2|MATERIAL|Materials"}));
}

}  // namespace
}  // namespace sqlite_test
