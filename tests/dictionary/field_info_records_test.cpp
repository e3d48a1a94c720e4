// The GDB_FieldInfo rows of real files: default values split into the two stored columns; one
// field's default domain and value read ignoring case (awkward names too); the default domains of
// a class listed through the cache or SQL and written back; default values copied between two
// files with numbers that read back equal, touching the destination only when the source has rows;
// stored names that cannot become text answered, not thrown.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "dictionary/awkward_names.h"
#include "dictionary/column_hiding_table.h"
#include "dictionary/field_info_fixture.h"
#include "dictionary/field_info_comparison.h"
#include "dictionary/field_info_records.h"
#include "dictionary/sql_literal.h"
#include "dictionary/workspace_stand_in.h"

namespace sqlite_test {
namespace {

using dictionary_test::kAwkwardNames;
using dictionary_test::Literal;
using dictionary_test::WorkspaceStandIn;

// Tests the functions that split, read, write, copy and delete GDB_FieldInfo rows. Rows enter
// through Fill's plain SQL or through the library's writers, and most results are read back over a
// plain SQLite connection, so the checks see what the database holds and not what a cache
// remembers. Copying uses a second geodatabase in the same folder as its destination. The later
// tests depend on the comparison as well: replacing or deleting a row requires an old field that
// the row still describes.
constexpr char kFieldInfoRows[] =
    "SELECT ClassID, FieldName, DefaultDomainName, DefaultValueString, DefaultValueNumber FROM GDB_FieldInfo "
    "ORDER BY ClassID, FieldName";

class FieldInfoRecordsTest : public FieldInfoTest {
 protected:
  // Uses EXPECT because an ASSERT cannot stand in a function that returns a value. Callers
  // therefore check the returned pointer themselves before using it.
  InterfacePtr<IWorkspace> SecondFile() {
    EXPECT_EQ(test_support::CreateGeodatabase(factory_.Get(), folder_.path(), "second.geodatabase"), S_OK);
    return Open(secondPath_);
  }

  // The lists ReadFieldDefaultDomains gives for class 7, as "field>index" entries after the domains.
  std::vector<std::u16string> DomainLists(HRESULT expected = S_OK) {
    StringArray domains, fields;
    // The list starts with a domain already in it, so the results show that reading keeps the
    // caller's entries and that the indexes count from the start of the whole list.
    domains.Add(String(u"Held"));
    BaseArray<int32_t> indexes;
    EXPECT_EQ(ReadFieldDefaultDomains(workspace_.Get(), 7, &domains, &fields, &indexes), expected);
    std::vector<std::u16string> lists;
    for (const String& domain : domains) lists.push_back(std::u16string(domain.View()));
    // `fields` and `indexes` run in parallel. An index is printed as a single character counted up
    // from '0', so the entries are readable only for indexes 0 to 9.
    for (LONG i = 0; i < fields.Count(); ++i)
      lists.push_back(std::u16string(fields[i].View()) + u">" + std::u16string(1, char16_t(u'0' + indexes[i])));
    return lists;
  }

  // Initialized from the inherited `folder_`, which is constructed before this member. The file
  // name must stay the same as the one SecondFile creates.
  std::u16string secondPath_ = Wide(folder_.path()) + u"/second.geodatabase";
};

TEST_F(FieldInfoRecordsTest, FieldNeedsARowUnlessPlain) {
  struct Case {
    const char* what;
    std::function<void(IFieldDefinitionEdit*)> change;
    VARIANT_BOOL needs;
  };
  // A default of 0 is still a default and needs a row. An alias or model name that differs from
  // the field name only in case does not, and "äRGER" against "Ärger" shows that this holds beyond
  // ASCII letters.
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
    // Every case starts from a new field, so the changes do not add up.
    auto field = Create<IFieldDefinitionEdit>(CLSID_Field);
    ASSERT_EQ(field->SetName(BString(u"Ärger")), S_OK);
    c.change(field.Get());
    // 5 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so a flag that was not written cannot
    // pass for an answer.
    VARIANT_BOOL needs = 5;
    // The workspace is null: the answer for class 7 comes from the field alone, without a look at
    // stored rows.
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
  // VT_CY counts ten-thousandths, so 10000 is an amount of 1. Even such a simple number is refused
  // because of its type.
  Variant currency;
  currency.vt = VT_CY;
  currency.cyVal.int64 = 10000;
  Variant null;
  null.vt = VT_NULL;
  // `useNull` chooses the filler for the column that does not hold the value: NULL, or else "" for
  // text and 0.0 for the number. A NULL value without `useNull` gives "" for the text, but its
  // number stays NULL. A float is widened as it is, so 0.1f becomes about 0.10000000149 and not
  // 0.1. The refused currency leaves a NULL text and an untouched number.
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
    // Both results begin as VT_EMPTY, which is how the currency case can tell that the number was
    // not written.
    Variant text, number;
    EXPECT_EQ(SplitDefaultValue(c.value, c.useNull, &text, &number), c.result);
    EXPECT_TRUE(text == c.text);
    // The type is checked by itself so that empty, NULL and 0.0 are told apart without relying on
    // how operator== treats them.
    EXPECT_EQ(number.vt, c.number.vt);
    EXPECT_TRUE(number == c.number);
  }
}

TEST_F(FieldInfoRecordsTest, ReadFieldInfoRecordMatchesTheFieldIgnoringCase) {
  for (const auto& name : kAwkwardNames) {
    SCOPED_TRACE(Utf16ToUtf8(name.stored));
    // The decoys cover both parts of the key: another field in class 7, and the same field name in
    // class 8 with a different domain and value.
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
  // Field T holds 'text' and 1 and reads as "text". E holds '' and NULL and reads as NULL. N holds
  // '' and 4, so the empty text gives way to 4.0. The lower-case names also show that the match
  // ignores case.
  for (const Case& c : {Case{u"t", VARIANT_TRUE, Variant(u"text")}, Case{u"e", VARIANT_TRUE, null},
                        Case{u"n", VARIANT_TRUE, Variant(4.0)}, Case{u"absent", VARIANT_FALSE, null}}) {
    // Starting from 5 proves that the missing row really sets the flag to VARIANT_FALSE.
    VARIANT_BOOL found = 5;
    Variant domain, value;
    ASSERT_EQ(ReadFieldInfoRecord(workspace_.Get(), 7, BString(c.field), &found, &domain, &value), S_OK);
    EXPECT_EQ(found, c.found) << Utf16ToUtf8(c.field);
    // Holds for the absent field too: without a row the domain comes back as NULL, not as an empty
    // variant.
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
  // D has an empty domain, E has none and F belongs to class 8, so none of the three may appear in
  // the lists.
  Fill(workspace_.Get(),
       u"(7, 'A', 'held', NULL, NULL), (7, 'B', 'Pipe''s', NULL, NULL), (7, 'C', 'PIPE''S', NULL, NULL), "
       u"(7, 'D', '', NULL, NULL), (7, 'E', NULL, NULL, NULL), (8, 'F', 'Other', NULL, NULL)");
  // 'held' matches the caller's "Held" ignoring case and takes index 0 without a new entry.
  // "Pipe's" is added at index 1 in the spelling met first, and 'PIPE''S' shares that index.
  const std::vector<std::u16string> expected = {u"Held", u"Pipe's", u"A>0", u"B>1", u"C>1"};
  EXPECT_EQ(DomainLists(), expected);
  ASSERT_EQ(As<ISystemTableAccess>(workspace_)->CreateSystemTableCache(3), S_OK);
  // The rows are removed after the cache was loaded, so a second reading through SQL would find
  // nothing and return only "Held".
  ASSERT_EQ(Execute(u"DELETE FROM GDB_FieldInfo"), S_OK);
  EXPECT_EQ(DomainLists(), expected);  // the loaded cache alone answers
}

TEST_F(FieldInfoRecordsTest, StoredNamesThatCannotBecomeTextAreAnswered) {
  // A NULL field name cannot become text: the read answers instead of throwing, and keeps the
  // entries before it.
  Fill(workspace_.Get(), u"(7, 'A', 'Dom', NULL, NULL), (7, NULL, 'Dom', NULL, NULL), (7, 'C', 'Dom', NULL, NULL)");
  // 'Dom' is added at index 1 for field A, then the NULL name ends the reading, so C is missing
  // although its row is good.
  EXPECT_EQ(DomainLists(DISP_E_TYPEMISMATCH), (std::vector<std::u16string>{u"Held", u"Dom", u"A>1"}));
  auto second = SecondFile();
  ASSERT_TRUE(second);
  // One row carries a text default and the other a number, so the NULL name is met with either
  // kind of value.
  for (const char16_t* row : {u"(7, NULL, NULL, 'x', NULL)", u"(7, NULL, NULL, NULL, 2)"}) {
    Fill(workspace_.Get(), row);
    EXPECT_EQ(CopyFieldDefaultValues(workspace_.Get(), second.Get(), 7, 30), DISP_E_TYPEMISMATCH);
  }
}

TEST_F(FieldInfoRecordsTest, WriteFieldDefaultDomainsOneStatementPerDomain) {
  // 'pipe_mat' and the row of class 8 are there to stay unchanged. 'O''Neil' makes the statement
  // quote a field name as well as a domain.
  Fill(workspace_.Get(),
       u"(7, 'PIPE_MAT', NULL, NULL, NULL), (7, 'VALVE_MAT', NULL, NULL, NULL), (7, 'O''Neil', NULL, NULL, NULL), "
       u"(7, 'pipe_mat', NULL, NULL, NULL), (8, 'PIPE_MAT', NULL, NULL, NULL)");
  StringArray domains, fields;
  BaseArray<int32_t> indexes;
  for (const char16_t* domain : {u"Material", u"It's", u"Unused"}) domains.Add(String(domain));
  // The number is a position in `domains`: two fields share "Material" at 0, "It's" at 1 has one
  // field, and "Unused" at 2 has none.
  const std::pair<const char16_t*, int32_t> entries[] = {{u"PIPE_MAT", 0}, {u"VALVE_MAT", 0}, {u"O'Neil", 1}};
  for (const auto& [field, index] : entries) {
    fields.Add(String(field));
    indexes.Add(index);
  }
  EXPECT_EQ(WriteFieldDefaultDomains(workspace_.Get(), 7, &domains, &fields, &indexes), S_OK)
      << Utf16ToUtf8(PendingError());
  // Writing matches field names exactly, unlike reading, so 'pipe_mat' keeps its NULL. It sorts
  // after 'VALVE_MAT' because the order is by bytes, with capitals before small letters.
  EXPECT_EQ(PlainConnection(path_).Rows(kFieldInfoRows),
            (std::vector<std::string>{"7|O'Neil|It's|NULL|NULL", "7|PIPE_MAT|Material|NULL|NULL",
                                      "7|VALVE_MAT|Material|NULL|NULL", "7|pipe_mat|NULL|NULL|NULL",
                                      "8|PIPE_MAT|NULL|NULL|NULL"}));
  // A failing statement stops the writing: the domains below it are not written.
  Fill(workspace_.Get(), u"(7, 'PIPE_MAT', NULL, NULL, NULL), (7, 'O''Neil', NULL, NULL, NULL)");
  // The trigger belongs to the database itself, so it also fires for updates made through the
  // workspace's own connection. It refuses only the domain "It's", the one at index 1.
  ASSERT_EQ(PlainConnection(path_).Rows("CREATE TRIGGER refuse BEFORE UPDATE ON GDB_FieldInfo WHEN "
                                        "NEW.DefaultDomainName = 'It''s' BEGIN SELECT RAISE(ABORT, 'no'); END"),
            std::vector<std::string>{});
  EXPECT_TRUE(FAILED(WriteFieldDefaultDomains(workspace_.Get(), 7, &domains, &fields, &indexes)));
  PendingError();
  // PIPE_MAT is still NULL although nothing forbids "Material": the domains are written from the
  // last to the first, so the failure at index 1 comes before index 0 is reached.
  EXPECT_EQ(PlainConnection(path_).Rows(kFieldInfoRows),
            (std::vector<std::string>{"7|O'Neil|NULL|NULL|NULL", "7|PIPE_MAT|NULL|NULL|NULL"}));
  WorkspaceStandIn noNaming(workspace_.Get(), 1, {IID_ISystemTableNaming});
  EXPECT_EQ(WriteFieldDefaultDomains(&noNaming, 7, &domains, &fields, &indexes), E_NOINTERFACE);
}

TEST_F(FieldInfoRecordsTest, CopiedNumbersReadBackEqual) {
  // The numbers are very small, very large or have many digits, so a conversion to text with too
  // few digits would change them. 'Both' has text and a number, 'Plain' has neither, and the row
  // of class 8 must not be taken for that of class 7.
  Fill(workspace_.Get(),
       u"(7, 'Tiny', NULL, NULL, 0.0000001), (7, 'Long', NULL, NULL, 1234.56789012345), "
       u"(7, 'Big', NULL, NULL, 1e300), (7, 'O''Hara', NULL, 'it''s', NULL), (7, 'Both', NULL, 'txt', 3), "
       u"(7, 'Plain', NULL, NULL, NULL), (8, 'Tiny', NULL, NULL, 9)");
  auto second = SecondFile();
  ASSERT_TRUE(second);
  // Copying fills rows that already exist, so the destination needs one for each field that should
  // receive a value. 'tiny' and the row of class 31 differ from a copied row in letter case or
  // class alone.
  Fill(second.Get(),
       u"(30, 'Tiny', NULL, NULL, NULL), (30, 'Long', NULL, NULL, NULL), (30, 'Big', NULL, NULL, NULL), "
       u"(30, 'O''Hara', NULL, NULL, NULL), (30, 'Both', NULL, NULL, NULL), (30, 'tiny', NULL, NULL, NULL), "
       u"(31, 'Tiny', NULL, NULL, NULL)");
  EXPECT_EQ(CopyFieldDefaultValues(workspace_.Get(), second.Get(), 7, 30), S_OK) << Utf16ToUtf8(PendingError());
  second = nullptr;
  PlainConnection plain(secondPath_);
  // SQLite compares the numbers inside the query, so equality is tested on the stored values and
  // not on their printed digits. For 'Both' the number 3 is copied and the text stays NULL,
  // whereas ReadFieldInfoRecord prefers the text.
  EXPECT_EQ(plain.Rows("SELECT FieldName FROM GDB_FieldInfo WHERE ClassID = 30 AND "
                       "((FieldName = 'Tiny' AND DefaultValueNumber = 0.0000001) OR "
                       "(FieldName = 'Long' AND DefaultValueNumber = 1234.56789012345) OR "
                       "(FieldName = 'Big' AND DefaultValueNumber = 1e300) OR "
                       "(FieldName = 'Both' AND DefaultValueNumber = 3 AND DefaultValueString IS NULL) OR "
                       "(FieldName = 'O''Hara' AND DefaultValueString = 'it''s')) ORDER BY FieldName"),
            (std::vector<std::string>{"Big", "Both", "Long", "O'Hara", "Tiny"}));
  // The two rows still without a default show that the update matches the class and the exact
  // field name. 'Plain' is missing from the list because copying inserted no row for it.
  EXPECT_EQ(plain.Rows("SELECT FieldName, ClassID FROM GDB_FieldInfo WHERE DefaultValueNumber IS NULL AND "
                       "DefaultValueString IS NULL ORDER BY FieldName"),
            (std::vector<std::string>{"Tiny|31", "tiny|30"}));
}

TEST_F(FieldInfoRecordsTest, CopyTouchesTheDestinationOnlyForRows) {
  Fill(workspace_.Get(), u"(7, 'Width', NULL, NULL, 2), (7, 'Name', 'Dom', NULL, NULL)");
  auto second = SecondFile();
  ASSERT_TRUE(second);
  WorkspaceStandIn unreachable(second.Get(), 1, {IID_ISystemTableNaming});
  // Class 99 has no rows in the source, so the destination's missing interface goes unnoticed. The
  // same call for class 7 has a default to copy and fails.
  EXPECT_EQ(CopyFieldDefaultValues(workspace_.Get(), &unreachable, 99, 30), S_OK);
  EXPECT_EQ(CopyFieldDefaultValues(workspace_.Get(), &unreachable, 7, 30), E_NOINTERFACE);
  // On the source side the interfaces are needed to read the rows at all, so hiding either one
  // fails before anything is copied.
  for (const IID& hidden : {IID_ISystemTableNaming, IID_IWorkspaceTableAccess}) {
    WorkspaceStandIn noSource(workspace_.Get(), 1, {hidden});
    EXPECT_EQ(CopyFieldDefaultValues(&noSource, second.Get(), 7, 30), E_NOINTERFACE);
  }
}

TEST_F(FieldInfoRecordsTest, WriteFieldInfoRecordsWritesTheFieldsThatAreNotPlain) {
  auto list = Create<IFieldListEdit>(CLSID_Fields);
  // "Plain" has an alias and a model name that differ from its name only in case, so it must get
  // no row. Each of the other three has at least one property that requires one.
  const FieldSetup setups[] = {
      {.name = u"Plain", .alias = u"PLAIN", .model = u"plain"},
      {.name = u"Breite", .alias = u"Width", .model = u"WIDTH_M", .domain = u"Dom'ain", .defaultValue = Variant(2.5),
       .required = true},
      {.name = u"Label", .type = kFieldTypeString, .defaultValue = Variant(u"it's")},
      {.name = u"Locked", .subtypeFixed = true, .editable = false},
  };
  for (const FieldSetup& setup : setups) ASSERT_EQ(list->AddField(MakeField(setup).Get()), S_OK);
  auto fields = As<IFieldList>(list);
  EXPECT_EQ(WriteFieldInfoRecords(workspace_.Get(), 7, fields.Get()), S_OK) << Utf16ToUtf8(PendingError());
  // The columns are those of StoredRows. An alias or model name that was not set is stored as the
  // field's own name, as for Label. The value "it's" goes to the text column and 2.5 to the number
  // column, and flags are stored as 1 and 0.
  const std::vector<std::string> written = {"7|Breite|Width|WIDTH_M|Dom'ain|NULL|2.5|1|0|1",
                                            "7|Label|Label|Label|NULL|it's|NULL|0|0|1",
                                            "7|Locked|Locked|Locked|NULL|NULL|NULL|0|1|0"};
  EXPECT_EQ(StoredRows(), written);
  // No registered class: nothing written. Rows already stored and no old field: the first write
  // fails, nothing changes.
  EXPECT_EQ(WriteFieldInfoRecords(workspace_.Get(), -1, fields.Get()), S_OK);
  EXPECT_EQ(WriteFieldInfoRecords(workspace_.Get(), 7, fields.Get()), E_FAIL);
  EXPECT_EQ(StoredRows(), written);
  // A null field list is refused even though class 8 has no rows that could be in the way.
  EXPECT_EQ(WriteFieldInfoRecords(workspace_.Get(), 8, nullptr), E_POINTER);
}

TEST_F(FieldInfoRecordsTest, WriteFieldInfoRecordReplacesOnlyARowThatDescribesTheOldField) {
  auto objectClass = ClassDouble(7);
  auto old = MakeField({.name = u"Width", .alias = u"Breite"});
  // The first write needs neither an object class nor an old field, since there is no stored row
  // to compare with.
  ASSERT_EQ(WriteFieldInfoRecord(workspace_.Get(), nullptr, 7, nullptr, old.Get(), false), S_OK);
  const std::vector<std::string> written = {"7|Width|Breite|Width|NULL|NULL|NULL|0|0|1"};
  ASSERT_EQ(StoredRows(), written);
  auto changed = MakeField({.name = u"Span", .alias = u"Spanne", .defaultValue = Variant(3.5)});

  // A stored row (matched ignoring case) and no old field: E_FAIL, nothing changed.
  EXPECT_EQ(WriteFieldInfoRecord(workspace_.Get(), objectClass.Get(), 7, nullptr, MakeField({.name = u"WIDTH"}).Get(),
                                 false),
            E_FAIL);
  EXPECT_EQ(StoredRows(), written);
  // An old field the row no longer describes: reported with IClassSchemaChange, the row kept.
  auto stale = MakeField({.name = u"Width", .alias = u"Other"});
  EXPECT_EQ(UpdateFieldInfoRecord(workspace_.Get(), objectClass.Get(), 7, stale.Get(), changed.Get()),
            kFieldGeneralError);
  // PendingErrorOf takes the error information off the thread, so the next check does not see this
  // failure again.
  const auto [failing, message] = PendingErrorOf();
  EXPECT_EQ(failing, IID_IClassSchemaChange);
  EXPECT_NE(message.find(u"A general error when something is wrong with a Field."), std::u16string::npos);
  EXPECT_EQ(StoredRows(), written);
  // The matching old field: the row is replaced, keyed by the old field's name.
  EXPECT_EQ(UpdateFieldInfoRecord(workspace_.Get(), objectClass.Get(), 7, old.Get(), changed.Get()), S_OK)
      << Utf16ToUtf8(PendingError());
  // FieldName is still 'Width' although the new field is called Span: the new name shows up only
  // as the model name, which was not set and so follows the field's name. A later search for this
  // row must use the old name.
  EXPECT_EQ(StoredRows(), (std::vector<std::string>{"7|Width|Spanne|Span|NULL|NULL|3.5|0|0|1"}));

  // Only if needed: a plain new field deletes the stored row and inserts nothing; without a stored
  // row a plain field gets none and another field gets its row.
  auto depth = MakeField({.name = u"Depth", .required = true});
  // With the last argument `true` only fields that need a row get one. Depth is required, so it
  // does.
  ASSERT_EQ(WriteFieldInfoRecord(workspace_.Get(), nullptr, 8, nullptr, depth.Get(), true), S_OK);
  ASSERT_EQ(StoredRows().size(), 2u);
  EXPECT_EQ(WriteFieldInfoRecord(workspace_.Get(), objectClass.Get(), 8, depth.Get(), MakeField({.name = u"Depth"}).Get(),
                                 true),
            S_OK);
  EXPECT_EQ(WriteFieldInfoRecord(workspace_.Get(), nullptr, 8, nullptr, MakeField({.name = u"Flat"}).Get(), true), S_OK);
  EXPECT_EQ(StoredRows(), (std::vector<std::string>{"7|Width|Spanne|Span|NULL|NULL|3.5|0|0|1"}));

  EXPECT_EQ(WriteFieldInfoRecord(workspace_.Get(), nullptr, 7, nullptr, nullptr, false), E_POINTER);
  WorkspaceStandIn noNaming(workspace_.Get(), 1, {IID_ISystemTableNaming});
  // Class 9 has no row, so the missing interface is the only thing that can make this write fail.
  EXPECT_EQ(WriteFieldInfoRecord(&noNaming, nullptr, 9, nullptr, depth.Get(), false), E_NOINTERFACE);
}

TEST_F(FieldInfoRecordsTest, AMissingColumnInsertsNothing) {
  WorkspaceStandIn standIn(workspace_.Get(), 1);
  // These are the first and the last of the ten columns StoredRows lists, so the failure is tested
  // at both ends of the row.
  for (const char16_t* hidden : {u"ClassID", u"IsEditable"}) {
    standIn.OpenTablesThrough(dictionary_test::HidingColumn(hidden));
    EXPECT_EQ(WriteFieldInfoRecord(&standIn, nullptr, 7, nullptr, MakeField({.name = u"W", .required = true}).Get(),
                                   false),
              kFieldNotFound)
        << Utf16ToUtf8(hidden);
    // The table must be empty, not hold a half-filled row: a missing column has to be noticed
    // before the insert takes effect.
    EXPECT_EQ(StoredRows(), std::vector<std::string>{});
  }
}

TEST_F(FieldInfoRecordsTest, DeleteFieldInfoRecordDeletesOnlyADescribingRow) {
  auto objectClass = ClassDouble(7);
  auto field = MakeField({.name = u"Width", .alias = u"Breite"});
  ASSERT_EQ(WriteFieldInfoRecord(workspace_.Get(), nullptr, 7, nullptr, field.Get(), false), S_OK);
  // Both classes get the same field, so the class ID is all that tells the two rows apart.
  ASSERT_EQ(WriteFieldInfoRecord(workspace_.Get(), nullptr, 8, nullptr, field.Get(), false), S_OK);
  const std::vector<std::string> both = {"7|Width|Breite|Width|NULL|NULL|NULL|0|0|1",
                                         "8|Width|Breite|Width|NULL|NULL|NULL|0|0|1"};
  // The row is found by name but its alias is 'Breite', so it does not describe this field. The
  // delete is refused with kFieldGeneralError and error information.
  EXPECT_EQ(DeleteFieldInfoRecord(workspace_.Get(), objectClass.Get(), 7,
                                  MakeField({.name = u"Width", .alias = u"Wide"}).Get()),
            kFieldGeneralError);
  EXPECT_EQ(PendingErrorOf().first, IID_IClassSchemaChange);
  EXPECT_EQ(StoredRows(), both);
  // With no row for class 9 the failure is a bare E_FAIL without error information, which sets it
  // apart from a row that differs.
  EXPECT_EQ(DeleteFieldInfoRecord(workspace_.Get(), objectClass.Get(), 9, field.Get()), E_FAIL);
  EXPECT_EQ(PendingErrorOf().first, GUID_NULL);
  for (const IID& hidden : {IID_ISqlNameRules, IID_ISystemTableNaming, IID_IWorkspaceTableAccess}) {
    WorkspaceStandIn standIn(workspace_.Get(), 1, {hidden});
    EXPECT_EQ(DeleteFieldInfoRecord(&standIn, objectClass.Get(), 7, field.Get()), E_NOINTERFACE);
  }
  EXPECT_EQ(StoredRows(), both);
  // A field of another letter case deletes the row of its class alone.
  EXPECT_EQ(DeleteFieldInfoRecord(workspace_.Get(), objectClass.Get(), 7,
                                  MakeField({.name = u"WIDTH", .alias = u"BREITE", .model = u"width"}).Get()),
            S_OK);
  EXPECT_EQ(StoredRows(), std::vector<std::string>{both[1]});
}

TEST_F(FieldInfoRecordsTest, AwkwardNamesWriteCompareAndDeleteOnlyTheirOwnRow) {
  auto objectClass = ClassDouble(7);
  std::vector<std::string> expected;
  for (const auto& name : kAwkwardNames) {
    // The model name is not set, so it is stored as the field's name. This is why `expected`
    // repeats the name in the fourth column.
    auto field = MakeField({.name = name.stored, .alias = u"A"});
    ASSERT_EQ(WriteFieldInfoRecord(workspace_.Get(), nullptr, 7, nullptr, field.Get(), false), S_OK)
        << Utf16ToUtf8(name.stored);
    ASSERT_EQ(WriteFieldInfoRecord(workspace_.Get(), nullptr, 8, nullptr, field.Get(), false), S_OK);
    expected.push_back("8|" + Utf16ToUtf8(name.stored) + "|A|" + Utf16ToUtf8(name.stored) + "|NULL|NULL|NULL|0|0|1");
  }
  // StoredRows orders by field name, so the expected lines are sorted the same way, by their UTF-8
  // bytes.
  std::sort(expected.begin(), expected.end());
  size_t left = std::size(kAwkwardNames);
  for (const auto& name : kAwkwardNames) {
    SCOPED_TRACE(Utf16ToUtf8(name.stored));
    // The name in other case finds its row ignoring case; a different alias tells the rows apart.
    auto otherCase = MakeField({.name = name.otherCase, .alias = u"a", .model = name.stored});
    EXPECT_EQ(CompareFieldInfoRecord(workspace_.Get(), objectClass.Get(), 7, otherCase.Get()), S_OK);
    // S_FALSE, and not E_FAIL, shows that the awkward name did find its row and only the alias
    // differs.
    EXPECT_EQ(CompareFieldInfoRecord(workspace_.Get(), objectClass.Get(), 7,
                                     MakeField({.name = name.stored, .alias = u"B"}).Get()),
              S_FALSE);
    EXPECT_EQ(DeleteFieldInfoRecord(workspace_.Get(), objectClass.Get(), 7, otherCase.Get()), S_OK);
    // `left` counts the rows of class 7 that remain, and class 8 keeps one for every name. With N
    // names the first pass leaves N - 1 + N rows, so a delete that hit a second row would show at
    // once.
    EXPECT_EQ(StoredRows().size(), --left + std::size(kAwkwardNames));
  }
  // Class 7 is empty by now, and the rows of class 8 must be exactly as they were written.
  EXPECT_EQ(StoredRows(), expected);
}

}  // namespace
}  // namespace sqlite_test
