// The GDB_FieldInfo rows of real files: default values split into the two stored columns; one
// field's default domain and value read ignoring case (awkward names too); the default domains of
// a class listed through the cache or SQL and written back; default values copied between two
// files with numbers that read back equal, touching the destination only when the source has rows;
// stored names that cannot become text answered, not thrown.
#include <functional>
#include <string>
#include <vector>

#include "dictionary/awkward_names.h"
#include "dictionary/field_info_records.h"
#include "dictionary/workspace_stand_in.h"
#include "interfaces/system_table_access.h"
#include "schema/sql_text.h"
#include "workspace/system_table_fixture.h"

namespace sqlite_test {
namespace {

using dictionary_test::kAwkwardNames;
using dictionary_test::WorkspaceStandIn;

std::u16string Literal(const char16_t* text) { return std::u16string(SqlTextLiteral(text).View()); }

constexpr char kRows[] =
    "SELECT ClassID, FieldName, DefaultDomainName, DefaultValueString, DefaultValueNumber FROM GDB_FieldInfo "
    "ORDER BY ClassID, FieldName";

class FieldInfoRecordsTest : public SystemTableTest {
 protected:
  void TearDown() override { As<ISystemTableAccess>(workspace_)->DropAllSystemTableCaches(); }

  // Replaces the rows of `workspace` with `values` ("(ClassID, FieldName, DefaultDomainName,
  // DefaultValueString, DefaultValueNumber)", comma-separated); the other columns as stored plain.
  void Fill(IWorkspace* workspace, const std::u16string& values) {
    ASSERT_EQ(workspace->ExecuteSQL(BString(u"DELETE FROM GDB_FieldInfo")), S_OK);
    if (values.empty()) return;
    const std::u16string insert =
        u"INSERT INTO GDB_FieldInfo (ClassID, FieldName, DefaultDomainName, DefaultValueString, "
        u"DefaultValueNumber) VALUES " + values;
    ASSERT_EQ(workspace->ExecuteSQL(BString(insert.c_str())), S_OK) << Utf16ToUtf8(PendingError());
  }

  InterfacePtr<IWorkspace> SecondFile() {
    EXPECT_EQ(test_support::CreateGeodatabase(factory_.Get(), folder_.path(), "second.geodatabase"), S_OK);
    return Open(secondPath_);
  }

  // The lists ReadFieldDefaultDomains gives for class 7, as "field>index" entries after the domains.
  std::vector<std::u16string> DomainLists(HRESULT expected = S_OK) {
    StringArray domains, fields;
    domains.Add(String(u"Held"));
    BaseArray<int32_t> indexes;
    EXPECT_EQ(ReadFieldDefaultDomains(workspace_.Get(), 7, &domains, &fields, &indexes), expected);
    std::vector<std::u16string> lists;
    for (const String& domain : domains) lists.push_back(std::u16string(domain.View()));
    for (LONG i = 0; i < fields.Count(); ++i)
      lists.push_back(std::u16string(fields[i].View()) + u">" + std::u16string(1, char16_t(u'0' + indexes[i])));
    return lists;
  }

  std::u16string secondPath_ = Wide(folder_.path()) + u"/second.geodatabase";
};

TEST_F(FieldInfoRecordsTest, FieldNeedsARowUnlessPlain) {
  struct Case {
    const char* what;
    std::function<void(IFieldDefinitionEdit*)> change;
    VARIANT_BOOL needs;
  };
  const Case cases[] = {
      {"plain", [](IFieldDefinitionEdit*) {}, VARIANT_FALSE},
      {"alias and model name in other case",
       [](IFieldDefinitionEdit* f) {
         EXPECT_EQ(f->SetAliasName(BString(u"äRGER")), S_OK);
         EXPECT_EQ(As<IAliasText>(f)->SetModelName(BString(u"ÄRGER")), S_OK);
       },
       VARIANT_FALSE},
      {"alias", [](IFieldDefinitionEdit* f) { EXPECT_EQ(f->SetAliasName(BString(u"Anger")), S_OK); }, VARIANT_TRUE},
      {"model name",
       [](IFieldDefinitionEdit* f) { EXPECT_EQ(As<IAliasText>(f)->SetModelName(BString(u"M")), S_OK); },
       VARIANT_TRUE},
      {"default", [](IFieldDefinitionEdit* f) { EXPECT_EQ(f->SetDefaultValue(Variant(int32_t(0))), S_OK); },
       VARIANT_TRUE},
      {"subtype fixed", [](IFieldDefinitionEdit* f) { EXPECT_EQ(f->SetIsSubtypeFixed(VARIANT_TRUE), S_OK); },
       VARIANT_TRUE},
      {"required", [](IFieldDefinitionEdit* f) { EXPECT_EQ(f->SetIsRequired(VARIANT_TRUE), S_OK); }, VARIANT_TRUE},
      {"not editable", [](IFieldDefinitionEdit* f) { f->SetIsEditable(VARIANT_FALSE); }, VARIANT_TRUE},
  };
  for (const Case& c : cases) {
    auto field = Create<IFieldDefinitionEdit>(CLSID_Field);
    ASSERT_EQ(field->SetName(BString(u"Ärger")), S_OK);
    c.change(field.Get());
    VARIANT_BOOL needs = 5;
    EXPECT_EQ(FieldNeedsFieldInfo(nullptr, 7, field.Get(), &needs), S_OK) << c.what;
    EXPECT_EQ(needs, c.needs) << c.what;
    // Class ID -1 answers at once and leaves the flag as the caller set it.
    needs = 5;
    EXPECT_EQ(FieldNeedsFieldInfo(nullptr, -1, field.Get(), &needs), S_OK);
    EXPECT_EQ(needs, 5);
  }
}

TEST_F(FieldInfoRecordsTest, SplitDefaultValueFillsTheColumnThatHoldsTheValue) {
  struct Case {
    Variant value;
    VARIANT_BOOL useNull;
    Variant text, number;
    HRESULT result;
  };
  DATE day = 45000.25;
  Variant date;
  date.vt = VT_DATE;
  date.date = day;
  Variant currency;
  currency.vt = VT_CY;
  currency.cyVal.int64 = 10000;
  Variant null;
  null.vt = VT_NULL;
  const Case cases[] = {
      {null, VARIANT_TRUE, null, null, S_OK},
      {null, VARIANT_FALSE, Variant(u""), null, S_OK},
      {Variant(int16_t(-3)), VARIANT_TRUE, null, Variant(-3.0), S_OK},
      {Variant(int32_t(7)), VARIANT_FALSE, Variant(u""), Variant(7.0), S_OK},
      {Variant(0.1f), VARIANT_TRUE, null, Variant(double(0.1f)), S_OK},
      {Variant(0.1234567891), VARIANT_TRUE, null, Variant(0.1234567891), S_OK},
      {date, VARIANT_TRUE, null, Variant(day), S_OK},
      {Variant(u"it's"), VARIANT_TRUE, Variant(u"it's"), null, S_OK},
      {Variant(u"it's"), VARIANT_FALSE, Variant(u"it's"), Variant(0.0), S_OK},
      {currency, VARIANT_TRUE, null, Variant(), E_INVALIDARG},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value.vt);
    Variant text, number;
    EXPECT_EQ(SplitDefaultValue(c.value, c.useNull, &text, &number), c.result);
    EXPECT_TRUE(text == c.text);
    EXPECT_EQ(number.vt, c.number.vt);
    EXPECT_TRUE(number == c.number);
  }
}

TEST_F(FieldInfoRecordsTest, ReadFieldInfoRecordMatchesTheFieldIgnoringCase) {
  for (const auto& name : kAwkwardNames) {
    SCOPED_TRACE(Utf16ToUtf8(name.stored));
    Fill(workspace_.Get(), u"(7, " + Literal(name.stored) +
                               u", 'Dom''ain', NULL, 2.5), (7, 'Other', 'Else', 'x', NULL), "
                               u"(8, " + Literal(name.stored) + u", 'Wrong', 'y', NULL)");
    VARIANT_BOOL found = VARIANT_FALSE;
    Variant domain, value;
    ASSERT_EQ(ReadFieldInfoRecord(workspace_.Get(), 7, BString(name.otherCase), &found, &domain, &value), S_OK);
    EXPECT_EQ(found, VARIANT_TRUE);
    EXPECT_TRUE(domain == Variant(u"Dom'ain"));
    EXPECT_TRUE(value == Variant(2.5));
  }
  // The stored text wins unless it is NULL or empty; no row reads as not found.
  Fill(workspace_.Get(), u"(7, 'T', NULL, 'text', 1), (7, 'E', NULL, '', NULL), (7, 'N', NULL, '', 4)");
  struct Case {
    const char16_t* field;
    VARIANT_BOOL found;
    Variant value;
  };
  Variant null;
  null.vt = VT_NULL;
  for (const Case& c : {Case{u"t", VARIANT_TRUE, Variant(u"text")}, Case{u"e", VARIANT_TRUE, null},
                        Case{u"n", VARIANT_TRUE, Variant(4.0)}, Case{u"absent", VARIANT_FALSE, null}}) {
    VARIANT_BOOL found = 5;
    Variant domain, value;
    ASSERT_EQ(ReadFieldInfoRecord(workspace_.Get(), 7, BString(c.field), &found, &domain, &value), S_OK);
    EXPECT_EQ(found, c.found) << Utf16ToUtf8(c.field);
    EXPECT_EQ(domain.vt, VT_NULL);
    EXPECT_TRUE(value == c.value) << Utf16ToUtf8(c.field);
  }
  for (const IID& hidden : {IID_ISqlNameRules, IID_ISystemTableNaming, IID_IWorkspaceTableAccess}) {
    WorkspaceStandIn standIn(workspace_.Get(), 1, {hidden});
    VARIANT_BOOL found = 0;
    Variant domain, value;
    EXPECT_EQ(ReadFieldInfoRecord(&standIn, 7, BString(u"T"), &found, &domain, &value), E_NOINTERFACE);
  }
}

TEST_F(FieldInfoRecordsTest, DefaultDomainsListedThroughTheCacheOrSql) {
  Fill(workspace_.Get(),
       u"(7, 'A', 'held', NULL, NULL), (7, 'B', 'Pipe''s', NULL, NULL), (7, 'C', 'PIPE''S', NULL, NULL), "
       u"(7, 'D', '', NULL, NULL), (7, 'E', NULL, NULL, NULL), (8, 'F', 'Other', NULL, NULL)");
  const std::vector<std::u16string> expected = {u"Held", u"Pipe's", u"A>0", u"B>1", u"C>1"};
  EXPECT_EQ(DomainLists(), expected);
  ASSERT_EQ(As<ISystemTableAccess>(workspace_)->CreateSystemTableCache(3), S_OK);
  ASSERT_EQ(Execute(u"DELETE FROM GDB_FieldInfo"), S_OK);
  EXPECT_EQ(DomainLists(), expected);  // the loaded cache alone answers
}

TEST_F(FieldInfoRecordsTest, StoredNamesThatCannotBecomeTextAreAnswered) {
  // A NULL field name cannot become text: the read answers instead of throwing, and keeps the
  // entries before it.
  Fill(workspace_.Get(), u"(7, 'A', 'Dom', NULL, NULL), (7, NULL, 'Dom', NULL, NULL), (7, 'C', 'Dom', NULL, NULL)");
  EXPECT_EQ(DomainLists(DISP_E_TYPEMISMATCH), (std::vector<std::u16string>{u"Held", u"Dom", u"A>1"}));
  auto second = SecondFile();
  ASSERT_TRUE(second);
  for (const char16_t* row : {u"(7, NULL, NULL, 'x', NULL)", u"(7, NULL, NULL, NULL, 2)"}) {
    Fill(workspace_.Get(), row);
    EXPECT_EQ(CopyFieldDefaultValues(workspace_.Get(), second.Get(), 7, 30), DISP_E_TYPEMISMATCH);
  }
}

TEST_F(FieldInfoRecordsTest, WriteFieldDefaultDomainsOneStatementPerDomain) {
  Fill(workspace_.Get(),
       u"(7, 'PIPE_MAT', NULL, NULL, NULL), (7, 'VALVE_MAT', NULL, NULL, NULL), (7, 'O''Neil', NULL, NULL, NULL), "
       u"(7, 'pipe_mat', NULL, NULL, NULL), (8, 'PIPE_MAT', NULL, NULL, NULL)");
  StringArray domains, fields;
  BaseArray<int32_t> indexes;
  for (const char16_t* domain : {u"Material", u"It's", u"Unused"}) domains.Add(String(domain));
  const std::pair<const char16_t*, int32_t> entries[] = {{u"PIPE_MAT", 0}, {u"VALVE_MAT", 0}, {u"O'Neil", 1}};
  for (const auto& [field, index] : entries) {
    fields.Add(String(field));
    indexes.Add(index);
  }
  EXPECT_EQ(WriteFieldDefaultDomains(workspace_.Get(), 7, &domains, &fields, &indexes), S_OK)
      << Utf16ToUtf8(PendingError());
  EXPECT_EQ(PlainConnection(path_).Rows(kRows),
            (std::vector<std::string>{"7|O'Neil|It's|NULL|NULL", "7|PIPE_MAT|Material|NULL|NULL",
                                      "7|VALVE_MAT|Material|NULL|NULL", "7|pipe_mat|NULL|NULL|NULL",
                                      "8|PIPE_MAT|NULL|NULL|NULL"}));
  // A failing statement stops the writing: the domains below it are not written.
  Fill(workspace_.Get(), u"(7, 'PIPE_MAT', NULL, NULL, NULL), (7, 'O''Neil', NULL, NULL, NULL)");
  ASSERT_EQ(PlainConnection(path_).Rows("CREATE TRIGGER refuse BEFORE UPDATE ON GDB_FieldInfo WHEN "
                                        "NEW.DefaultDomainName = 'It''s' BEGIN SELECT RAISE(ABORT, 'no'); END"),
            std::vector<std::string>{});
  EXPECT_TRUE(FAILED(WriteFieldDefaultDomains(workspace_.Get(), 7, &domains, &fields, &indexes)));
  PendingError();
  EXPECT_EQ(PlainConnection(path_).Rows(kRows),
            (std::vector<std::string>{"7|O'Neil|NULL|NULL|NULL", "7|PIPE_MAT|NULL|NULL|NULL"}));
  WorkspaceStandIn noNaming(workspace_.Get(), 1, {IID_ISystemTableNaming});
  EXPECT_EQ(WriteFieldDefaultDomains(&noNaming, 7, &domains, &fields, &indexes), E_NOINTERFACE);
}

TEST_F(FieldInfoRecordsTest, CopiedNumbersReadBackEqual) {
  Fill(workspace_.Get(),
       u"(7, 'Tiny', NULL, NULL, 0.0000001), (7, 'Long', NULL, NULL, 1234.56789012345), "
       u"(7, 'Big', NULL, NULL, 1e300), (7, 'O''Hara', NULL, 'it''s', NULL), (7, 'Both', NULL, 'txt', 3), "
       u"(7, 'Plain', NULL, NULL, NULL), (8, 'Tiny', NULL, NULL, 9)");
  auto second = SecondFile();
  ASSERT_TRUE(second);
  Fill(second.Get(),
       u"(30, 'Tiny', NULL, NULL, NULL), (30, 'Long', NULL, NULL, NULL), (30, 'Big', NULL, NULL, NULL), "
       u"(30, 'O''Hara', NULL, NULL, NULL), (30, 'Both', NULL, NULL, NULL), (30, 'tiny', NULL, NULL, NULL), "
       u"(31, 'Tiny', NULL, NULL, NULL)");
  EXPECT_EQ(CopyFieldDefaultValues(workspace_.Get(), second.Get(), 7, 30), S_OK) << Utf16ToUtf8(PendingError());
  second = nullptr;
  PlainConnection plain(secondPath_);
  EXPECT_EQ(plain.Rows("SELECT FieldName FROM GDB_FieldInfo WHERE ClassID = 30 AND "
                       "((FieldName = 'Tiny' AND DefaultValueNumber = 0.0000001) OR "
                       "(FieldName = 'Long' AND DefaultValueNumber = 1234.56789012345) OR "
                       "(FieldName = 'Big' AND DefaultValueNumber = 1e300) OR "
                       "(FieldName = 'Both' AND DefaultValueNumber = 3 AND DefaultValueString IS NULL) OR "
                       "(FieldName = 'O''Hara' AND DefaultValueString = 'it''s')) ORDER BY FieldName"),
            (std::vector<std::string>{"Big", "Both", "Long", "O'Hara", "Tiny"}));
  EXPECT_EQ(plain.Rows("SELECT FieldName, ClassID FROM GDB_FieldInfo WHERE DefaultValueNumber IS NULL AND "
                       "DefaultValueString IS NULL ORDER BY FieldName"),
            (std::vector<std::string>{"Tiny|31", "tiny|30"}));
}

TEST_F(FieldInfoRecordsTest, CopyTouchesTheDestinationOnlyForRows) {
  Fill(workspace_.Get(), u"(7, 'Width', NULL, NULL, 2), (7, 'Name', 'Dom', NULL, NULL)");
  auto second = SecondFile();
  ASSERT_TRUE(second);
  WorkspaceStandIn unreachable(second.Get(), 1, {IID_ISystemTableNaming});
  EXPECT_EQ(CopyFieldDefaultValues(workspace_.Get(), &unreachable, 99, 30), S_OK);
  EXPECT_EQ(CopyFieldDefaultValues(workspace_.Get(), &unreachable, 7, 30), E_NOINTERFACE);
  for (const IID& hidden : {IID_ISystemTableNaming, IID_IWorkspaceTableAccess}) {
    WorkspaceStandIn noSource(workspace_.Get(), 1, {hidden});
    EXPECT_EQ(CopyFieldDefaultValues(&noSource, second.Get(), 7, 30), E_NOINTERFACE);
  }
}

}  // namespace
}  // namespace sqlite_test
