// The validation-rule records of real files: common rows inserted with the IDs the database gives;
// rule IDs of a class or of one field appended to a caller's text; the deletes taking the kind's rows
// first and the common rows second (a failing second DELETE, made by a trigger, leaves the common
// rows; a failing first leaves both); the GDB_RelClasses rows of a class; junction rules found by
// their four keys and updated with IsDefault only in files of releases that have it; awkward field
// names deleting exactly their own rules; and the interfaces and columns the functions cannot do
// without. A junction rule is a test double.
#include <array>
#include <string>
#include <vector>

#include "com/error_codes.h"
#include "dictionary/awkward_names.h"
#include "dictionary/column_hiding_table.h"
#include "dictionary/sql_literal.h"
#include "dictionary/validation_rule_records.h"
#include "dictionary/workspace_stand_in.h"
#include "interfaces/workspace_services.h"
#include "wendle/hand_out.h"
#include "workspace/system_table_fixture.h"

namespace sqlite_test {
namespace {

using dictionary_test::HidingColumn;
using dictionary_test::kAwkwardNames;
using dictionary_test::Literal;
using dictionary_test::WorkspaceStandIn;

std::u16string Number(LONG value) { return Wide(std::to_string(value)); }

// A junction connectivity rule holding the values a test gives it. It answers
// IJunctionConnectRuleDefault unless told not to, and fails the getter `failing` (by position in
// `values`) with E_UNEXPECTED. Lives on the test's stack.
class JunctionRuleDouble final : public IJunctionConnectRuleDefault {
 public:
  // The getters' values in table order: rule ID, edge class, edge subtype, edge minimum and maximum,
  // junction class, junction subtype, junction minimum and maximum.
  enum Value { kId, kEdgeClass, kEdgeSubtype, kEdgeMin, kEdgeMax, kJunctionClass, kJunctionSubtype, kJunctionMin,
               kJunctionMax, kCount };
  std::array<LONG, kCount> values{};
  VARIANT_BOOL isDefault = VARIANT_FALSE;
  bool answersDefault = true;
  int failing = -1;

  HRESULT QueryInterface(REFIID iid, void** out) override {
    const bool answered = iid == IID_IUnknown || iid == IID_IValidationRule || iid == IID_IJunctionConnectRule ||
                          (answersDefault && iid == IID_IJunctionConnectRuleDefault);
    *out = answered ? this : nullptr;
    return answered ? S_OK : E_NOINTERFACE;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }

  HRESULT Category(LONG*) override { return E_NOTIMPL; }
  HRESULT SetCategory(LONG) override { return E_NOTIMPL; }
  HRESULT HelpString(BSTR*) override { return E_NOTIMPL; }
  HRESULT SetHelpString(BSTR) override { return E_NOTIMPL; }
  HRESULT ID(LONG* id) override { return Get(kId, id); }
  HRESULT SetID(LONG) override { return E_NOTIMPL; }
  HRESULT RuleType(LONG* type) override {
    *type = 3;
    return S_OK;
  }
  HRESULT EdgeClassID(LONG* id) override { return Get(kEdgeClass, id); }
  HRESULT SetEdgeClassID(LONG) override { return E_NOTIMPL; }
  HRESULT EdgeSubtype(LONG* subtype) override { return Get(kEdgeSubtype, subtype); }
  HRESULT SetEdgeSubtype(LONG) override { return E_NOTIMPL; }
  HRESULT EdgeMinCard(LONG* cardinality) override { return Get(kEdgeMin, cardinality); }
  HRESULT SetEdgeMinCard(LONG) override { return E_NOTIMPL; }
  HRESULT EdgeMaxCard(LONG* cardinality) override { return Get(kEdgeMax, cardinality); }
  HRESULT SetEdgeMaxCard(LONG) override { return E_NOTIMPL; }
  HRESULT JunctionClassID(LONG* id) override { return Get(kJunctionClass, id); }
  HRESULT SetJunctionClassID(LONG) override { return E_NOTIMPL; }
  HRESULT JunctionSubtype(LONG* subtype) override { return Get(kJunctionSubtype, subtype); }
  HRESULT SetJunctionSubtype(LONG) override { return E_NOTIMPL; }
  HRESULT JunctionMinCard(LONG* cardinality) override { return Get(kJunctionMin, cardinality); }
  HRESULT SetJunctionMinCard(LONG) override { return E_NOTIMPL; }
  HRESULT JunctionMaxCard(LONG* cardinality) override { return Get(kJunctionMax, cardinality); }
  HRESULT SetJunctionMaxCard(LONG) override { return E_NOTIMPL; }
  HRESULT IsDefault(VARIANT_BOOL* value) override {
    if (failing == kCount) return E_UNEXPECTED;
    *value = isDefault;
    return S_OK;
  }
  HRESULT SetIsDefault(VARIANT_BOOL) override { return E_NOTIMPL; }

 private:
  HRESULT Get(Value which, LONG* out) const {
    if (failing == which) return E_UNEXPECTED;
    *out = values[which];
    return S_OK;
  }
};

// The columns of GDB_JnConnRules the update writes, as PlainConnection reads them.
constexpr char kJunctionColumns[] =
    "EdgeClassID, EdgeSubtype, EdgeMinCard, EdgeMaxCard, JunctionClassID, JunctionSubtype, JunctionMinCard, "
    "JunctionMaxCard";

class ValidationRuleRecordsTest : public SystemTableTest {
 protected:
  // A new rule of `type` for `classId` (InsertValidRuleRecord) with its row in `kindTable`: the
  // attribute rule's FieldName `field`, or no field for a relationship rule. Answers its ID.
  LONG AddRule(LONG type, LONG classId, const char16_t* kindTable, const char16_t* field = nullptr) {
    LONG id = -1;
    EXPECT_EQ(InsertValidRuleRecord(workspace_.Get(), classId, type, 0, nullptr, &id), S_OK)
        << Utf16ToUtf8(PendingError());
    const std::u16string kind = std::u16string(u"INSERT INTO ") + kindTable + u" (RuleID" +
                                (field ? u", FieldName) VALUES (" + Number(id) + u", " + Literal(field) + u")"
                                       : u") VALUES (" + Number(id) + u")");
    EXPECT_EQ(Execute(kind.c_str()), S_OK) << Utf16ToUtf8(PendingError());
    return id;
  }
  LONG AddAttributeRule(LONG classId, const char16_t* field) { return AddRule(1, classId, u"GDB_AttrRules", field); }

  std::vector<std::string> Rows(const std::string& sql) {
    PlainConnection plain(path_);
    return plain.Rows(sql);
  }
  // The rule IDs of GDB_ValidRules and of `kindTable`, each in ID order joined by ",".
  std::string Ids(const std::string& table, const std::string& column) {
    std::string ids;
    for (const std::string& row : Rows("SELECT " + column + " FROM " + table + " ORDER BY " + column))
      ids += (ids.empty() ? "" : ",") + row;
    return ids;
  }
  std::string CommonIds() { return Ids("GDB_ValidRules", "ID"); }
  std::string AttributeIds() { return Ids("GDB_AttrRules", "RuleID"); }
  std::string RelationshipIds() { return Ids("GDB_RelRules", "RuleID"); }

  // A trigger that refuses every delete from `table`.
  void RefuseDeletes(const std::string& table) {
    EXPECT_EQ(Rows("CREATE TRIGGER Refuse" + table + " BEFORE DELETE ON " + table +
                   " BEGIN SELECT RAISE(ABORT, 'refused'); END"),
              std::vector<std::string>{});
  }

  // The qualified names ListRuleIDsOfClass is given.
  String Qualified(BSTR table) {
    BString qualified;
    EXPECT_EQ(As<ISystemTableNaming>(workspace_)->QualifySystemTableName(table, &qualified), S_OK);
    return TextOf(qualified);
  }
};

TEST_F(ValidationRuleRecordsTest, InsertedRulesTakeTheDatabasesIds) {
  LONG first = -1, second = -1;
  ASSERT_EQ(InsertValidRuleRecord(workspace_.Get(), 7, 1, 3, nullptr, &first), S_OK);
  ASSERT_EQ(InsertValidRuleRecord(workspace_.Get(), 8, 5, -1, BString(u"it's"), &second), S_OK);
  EXPECT_GT(second, first);
  EXPECT_EQ(Rows("SELECT ID, ClassID, RuleType, RuleCategory, HelpString FROM GDB_ValidRules ORDER BY ID"),
            (std::vector<std::string>{std::to_string(first) + "|7|1|3|", std::to_string(second) + "|8|5|-1|it's"}));

  EXPECT_EQ(InsertValidRuleRecord(workspace_.Get(), 7, 1, 0, nullptr, nullptr), E_POINTER);
  // A missing column inserts nothing; a missing interface asks nothing.
  WorkspaceStandIn standIn(workspace_.Get(), 1);
  for (const char16_t* hidden : {u"ClassID", u"HelpString"}) {
    standIn.OpenTablesThrough(HidingColumn(hidden));
    LONG id = -9;
    EXPECT_EQ(InsertValidRuleRecord(&standIn, 7, 1, 0, nullptr, &id), kFieldNotFound) << Utf16ToUtf8(hidden);
    EXPECT_EQ(id, -9);
  }
  for (const IID& hidden : {IID_ISystemTableNaming, IID_IWorkspaceTableAccess, IID_ISqlNameRules}) {
    WorkspaceStandIn lacking(workspace_.Get(), 1, {hidden});
    LONG id = -9;
    EXPECT_EQ(InsertValidRuleRecord(&lacking, 7, 1, 0, nullptr, &id), E_NOINTERFACE);
  }
  EXPECT_EQ(CommonIds(), std::to_string(first) + "," + std::to_string(second));
}

TEST_F(ValidationRuleRecordsTest, RuleIdsAreAppendedToTheCallersText) {
  const LONG width = AddAttributeRule(7, u"Width"), depth = AddAttributeRule(7, u"Depth");
  const LONG otherWidth = AddAttributeRule(7, u"WIDTH");
  AddAttributeRule(8, u"Width");
  const LONG relation = AddRule(5, 7, u"GDB_RelRules");
  const String validRules = Qualified(GDB_ValidRules::kTable), attrRules = Qualified(GDB_AttrRules::kTable);
  const String relRules = Qualified(GDB_RelRules::kTable), ruleId = TextOf(GDB_AttrRules::RuleID);
  auto number = [](LONG id) { return std::to_string(id); };

  const struct {
    const char* before;
    LONG type, classId;
    const String& table;
    std::string after;
  } cases[] = {
      // No comma between what the list held and the first number appended.
      {"99", 1, 7, attrRules, "99" + number(width) + "," + number(depth) + "," + number(otherWidth)},
      {"", 5, 7, relRules, number(relation)},  // one rule: one number
      {"1,2", 1, 42, attrRules, "1,2"},        // none: the list as it was
  };
  for (const auto& c : cases) {
    String list(Wide(c.before).c_str());
    EXPECT_EQ(ListRuleIDsOfClass(workspace_.Get(), validRules, c.table, ruleId, c.type, c.classId, &list), S_OK);
    EXPECT_EQ(Utf16ToUtf8(list.View()), c.after);
  }

  // One field, its name ignoring case (the provider's comparisons need the upper-case function).
  String list(u"5");
  EXPECT_EQ(ListAttributeRuleIDsOfField(workspace_.Get(), validRules, attrRules, ruleId, 7, String(u"wIdTh"), &list),
            S_OK);
  EXPECT_EQ(Utf16ToUtf8(list.View()), "5" + number(width) + "," + number(otherWidth));
  EXPECT_EQ(ListAttributeRuleIDsOfField(workspace_.Get(), validRules, attrRules, String(u"ID"), 7, String(u"Width"),
                                        &list),
            E_FAIL);
  EXPECT_EQ(ListRuleIDsOfClass(workspace_.Get(), validRules, attrRules, ruleId, 1, 7, nullptr), E_POINTER);
  WorkspaceStandIn noAccess(workspace_.Get(), 1, {IID_IWorkspaceTableAccess});
  EXPECT_EQ(ListRuleIDsOfClass(&noAccess, validRules, attrRules, ruleId, 1, 7, &list), E_NOINTERFACE);
  EXPECT_EQ(ListAttributeRuleIDsOfField(&noAccess, validRules, attrRules, ruleId, 7, String(u"W"), &list),
            E_NOINTERFACE);
  EXPECT_EQ(Utf16ToUtf8(list.View()), "5" + number(width) + "," + number(otherWidth));
}

TEST_F(ValidationRuleRecordsTest, DeletesTakeTheKindsRowsThenTheCommonRows) {
  AddAttributeRule(7, u"Width");
  const LONG depth = AddAttributeRule(7, u"Depth");
  AddAttributeRule(7, u"WIDTH");
  const LONG elsewhere = AddAttributeRule(8, u"Width");
  const LONG relation = AddRule(5, 7, u"GDB_RelRules"), otherRelation = AddRule(5, 9, u"GDB_RelRules");
  auto ids = [](std::initializer_list<LONG> list) {
    std::string text;
    for (LONG id : list) text += (text.empty() ? "" : ",") + std::to_string(id);
    return text;
  };

  EXPECT_EQ(DeleteAttributeRulesOfField(workspace_.Get(), 7, String(u"width")), S_OK);
  EXPECT_EQ(AttributeIds(), ids({depth, elsewhere}));
  EXPECT_EQ(CommonIds(), ids({depth, elsewhere, relation, otherRelation}));
  EXPECT_EQ(DeleteAttributeRulesOfClass(workspace_.Get(), 7), S_OK);
  EXPECT_EQ(AttributeIds(), ids({elsewhere}));
  EXPECT_EQ(DeleteRelationshipRules(workspace_.Get(), 7), S_OK);
  EXPECT_EQ(RelationshipIds(), ids({otherRelation}));
  EXPECT_EQ(CommonIds(), ids({elsewhere, otherRelation}));
  // Nothing to delete: S_OK, nothing changed.
  EXPECT_EQ(DeleteAttributeRulesOfClass(workspace_.Get(), 7), S_OK);
  EXPECT_EQ(DeleteAttributeRulesOfField(workspace_.Get(), 8, String(u"Depth")), S_OK);
  EXPECT_EQ(CommonIds(), ids({elsewhere, otherRelation}));

  // A failing second DELETE leaves the kind's rows deleted and the common rows; a failing first
  // leaves both.
  RefuseDeletes("GDB_ValidRules");
  EXPECT_TRUE(FAILED(DeleteRelationshipRules(workspace_.Get(), 9)));
  PendingError();
  EXPECT_EQ(RelationshipIds(), "");
  EXPECT_EQ(CommonIds(), ids({elsewhere, otherRelation}));
  RefuseDeletes("GDB_AttrRules");
  EXPECT_TRUE(FAILED(DeleteAttributeRulesOfClass(workspace_.Get(), 8)));
  EXPECT_EQ(AttributeIds(), ids({elsewhere}));
  PendingError();

  for (const IID& hidden : {IID_ISystemTableNaming, IID_ISqlNameRules}) {
    WorkspaceStandIn lacking(workspace_.Get(), 1, {hidden});
    EXPECT_EQ(DeleteAttributeRulesOfClass(&lacking, 8), E_NOINTERFACE);
    EXPECT_EQ(DeleteAttributeRulesOfField(&lacking, 8, String(u"Width")), E_NOINTERFACE);
    EXPECT_EQ(DeleteRelationshipRules(&lacking, 9), E_NOINTERFACE);
  }
}

TEST_F(ValidationRuleRecordsTest, AwkwardFieldNamesDeleteTheirOwnRules) {
  std::vector<LONG> ids;
  for (const auto& name : kAwkwardNames) ids.push_back(AddAttributeRule(7, name.stored));
  for (size_t i = 0; i < ids.size(); ++i) {
    SCOPED_TRACE(Utf16ToUtf8(kAwkwardNames[i].stored));
    EXPECT_EQ(DeleteAttributeRulesOfField(workspace_.Get(), 7, String(kAwkwardNames[i].otherCase)), S_OK);
    std::string remaining;
    for (size_t j = i + 1; j < ids.size(); ++j) remaining += (remaining.empty() ? "" : ",") + std::to_string(ids[j]);
    EXPECT_EQ(AttributeIds(), remaining);
    EXPECT_EQ(CommonIds(), remaining);
  }
}

TEST_F(ValidationRuleRecordsTest, RelationshipClassRowsOfAClassGoFromBothEnds) {
  for (const char16_t* values : {u"('Out', 7, 1)", u"('In', 2, 7)", u"('Self', 7, 7)", u"('Other', 2, 3)"}) {
    ASSERT_EQ(Execute((u"INSERT INTO GDB_RelClasses (Name, OriginClassID, DestClassID) VALUES " +
                       std::u16string(values)).c_str()),
              S_OK);
  }
  const std::string names = "SELECT Name FROM GDB_RelClasses ORDER BY ID";
  // The origin rows go first: a refused delete of one of them runs no second statement.
  EXPECT_EQ(Rows("CREATE TRIGGER KeepOut BEFORE DELETE ON GDB_RelClasses WHEN OLD.Name = 'Out' "
                 "BEGIN SELECT RAISE(ABORT, 'refused'); END"),
            std::vector<std::string>{});
  EXPECT_TRUE(FAILED(DeleteRelationshipClassRecordsOfClass(workspace_.Get(), 7)));
  PendingError();
  EXPECT_EQ(Rows(names), (std::vector<std::string>{"Out", "In", "Self", "Other"}));
  EXPECT_EQ(Rows("DROP TRIGGER KeepOut"), std::vector<std::string>{});
  EXPECT_EQ(DeleteRelationshipClassRecordsOfClass(workspace_.Get(), 7), S_OK);
  EXPECT_EQ(Rows(names), std::vector<std::string>{"Other"});
  WorkspaceStandIn lacking(workspace_.Get(), 1, {IID_ISystemTableNaming});
  EXPECT_EQ(DeleteRelationshipClassRecordsOfClass(&lacking, 3), E_NOINTERFACE);
  EXPECT_EQ(Rows(names), std::vector<std::string>{"Other"});
}

TEST_F(ValidationRuleRecordsTest, JunctionRulesAreFoundByTheirFourKeys) {
  ASSERT_EQ(Execute(u"INSERT INTO GDB_JnConnRules (RuleID, EdgeClassID, EdgeSubtype, EdgeMinCard, EdgeMaxCard, "
                    u"JunctionClassID, JunctionSubtype, JunctionMinCard, JunctionMaxCard, IsDefault) "
                    u"VALUES (4, 10, 1, 0, 5, 20, 2, 1, 3, 0)"),
            S_OK);
  using R = JunctionRuleDouble;
  const struct {
    std::array<LONG, R::kCount> values;
    VARIANT_BOOL found;
  } cases[] = {
      {{4, 10, 1, 0, 5, 20, 2, 1, 3}, VARIANT_TRUE},
      {{99, 10, 1, -1, 1000, 20, 2, 7, 7}, VARIANT_TRUE},  // other ID and cardinalities: the same rule
      {{4, 11, 1, 0, 5, 20, 2, 1, 3}, VARIANT_FALSE},
      {{4, 10, 0, 0, 5, 20, 2, 1, 3}, VARIANT_FALSE},
      {{4, 10, 1, 0, 5, 21, 2, 1, 3}, VARIANT_FALSE},
      {{4, 10, 1, 0, 5, 20, 3, 1, 3}, VARIANT_FALSE},
  };
  for (const auto& c : cases) {
    R rule;
    rule.values = c.values;
    rule.answersDefault = false;
    VARIANT_BOOL found = 7;
    EXPECT_EQ(FindJunctionConnectivityRule(workspace_.Get(), &rule, &found), S_OK);
    EXPECT_EQ(found, c.found);
  }

  R rule;
  rule.values = cases[0].values;
  EXPECT_EQ(FindJunctionConnectivityRule(workspace_.Get(), &rule, nullptr), E_POINTER);
  VARIANT_BOOL found = VARIANT_TRUE;
  EXPECT_EQ(FindJunctionConnectivityRule(workspace_.Get(), nullptr, &found), E_POINTER);
  EXPECT_EQ(found, VARIANT_FALSE);
  rule.failing = R::kJunctionSubtype;
  EXPECT_EQ(FindJunctionConnectivityRule(workspace_.Get(), &rule, &found), E_UNEXPECTED);
  rule.failing = R::kEdgeMax;  // cardinalities are not read
  EXPECT_EQ(FindJunctionConnectivityRule(workspace_.Get(), &rule, &found), S_OK);
  EXPECT_EQ(found, VARIANT_TRUE);
  for (const IID& hidden : {IID_ISqlNameRules, IID_ISystemTableNaming, IID_IWorkspaceTableAccess}) {
    WorkspaceStandIn lacking(workspace_.Get(), 1, {hidden});
    found = VARIANT_TRUE;
    EXPECT_EQ(FindJunctionConnectivityRule(&lacking, &rule, &found), E_NOINTERFACE);
    EXPECT_EQ(found, VARIANT_FALSE);
  }
}

TEST_F(ValidationRuleRecordsTest, JunctionRuleUpdatesWriteIsDefaultWhereTheReleaseHasIt) {
  using R = JunctionRuleDouble;
  const struct {
    GeodatabaseRelease release;
    bool hasIsDefault;
  } releases[] = {{{0, 0, 2}, false}, {{1, 0, 0}, false}, {{1, 1, 0}, true}, {{1, 3, 0}, true}};
  for (const auto& [release, hasIsDefault] : releases) {
    SCOPED_TRACE(std::to_string(release.major) + "." + std::to_string(release.minor) + "." +
                 std::to_string(release.bugfix));
    auto workspace = OpenRelease(release, false);
    ASSERT_TRUE(workspace);
    const std::u16string isDefault = hasIsDefault ? u", IsDefault" : u"";
    for (const char16_t* id : {u"4", u"5"}) {
      ASSERT_EQ(workspace->ExecuteSQL(BString((u"INSERT INTO GDB_JnConnRules (RuleID, EdgeClassID, JunctionClassID" +
                                               isDefault + u") VALUES (" + id + u", 1, 2" +
                                               (hasIsDefault ? u", 0" : u"") + u")")
                                                  .c_str())),
                S_OK);
    }
    BSTR path = nullptr;
    ASSERT_EQ(workspace->PathName(&path), S_OK);
    PlainConnection plain(Take(path));
    const std::string columns = std::string(kJunctionColumns) + (hasIsDefault ? ", IsDefault" : "");
    auto row = [&](int id) { return plain.Rows("SELECT " + columns + " FROM GDB_JnConnRules WHERE RuleID = " +
                                               std::to_string(id)); };

    R rule;
    rule.values = {4, 10, 1, 0, 5, 20, 2, 1, 3};
    rule.isDefault = VARIANT_TRUE;
    EXPECT_EQ(UpdateJunctionConnectivityRuleRecord(workspace.Get(), &rule), S_OK);
    EXPECT_EQ(row(4), std::vector<std::string>{hasIsDefault ? "10|1|0|5|20|2|1|3|1" : "10|1|0|5|20|2|1|3"});
    // Only VARIANT_TRUE stores 1.
    rule.isDefault = 1;
    rule.values[R::kEdgeMax] = 1000000;
    EXPECT_EQ(UpdateJunctionConnectivityRuleRecord(workspace.Get(), &rule), S_OK);
    EXPECT_EQ(row(4), std::vector<std::string>{hasIsDefault ? "10|1|0|1000000|20|2|1|3|0" : "10|1|0|1000000|20|2|1|3"});

    // A rule without IsDefault is asked nothing more where the column is missing, and refused where
    // it is there; a failing read changes nothing.
    const auto before = row(5);
    rule.answersDefault = false;
    rule.values[R::kId] = 5;
    EXPECT_EQ(UpdateJunctionConnectivityRuleRecord(workspace.Get(), &rule), hasIsDefault ? E_NOINTERFACE : S_OK);
    rule.answersDefault = true;
    for (int failing : {int(R::kId), int(R::kJunctionMax), int(R::kCount)}) {
      rule.failing = failing;
      rule.values[R::kEdgeClass] = 77;
      const HRESULT expected = failing == R::kCount && !hasIsDefault ? S_OK : E_UNEXPECTED;
      EXPECT_EQ(UpdateJunctionConnectivityRuleRecord(workspace.Get(), &rule), expected) << failing;
    }
    EXPECT_EQ(row(5), hasIsDefault ? before : std::vector<std::string>{"77|1|0|1000000|20|2|1|3"});
  }

  JunctionRuleDouble rule;
  EXPECT_EQ(UpdateJunctionConnectivityRuleRecord(workspace_.Get(), nullptr), E_POINTER);
  for (const IID& hidden : {IID_ISqlNameRules, IID_ISystemTableNaming, IID_IGeodatabaseReleaseInfo}) {
    WorkspaceStandIn lacking(workspace_.Get(), 1, {hidden});
    EXPECT_EQ(UpdateJunctionConnectivityRuleRecord(&lacking, &rule), E_NOINTERFACE);
  }
}

}  // namespace
}  // namespace sqlite_test
