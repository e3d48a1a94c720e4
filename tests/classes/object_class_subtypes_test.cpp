// Subtypes and default values of the SQLite provider's tables on real files: the subtype field set
// and cleared in GDB_ObjectClasses, codes checked by the field's type, subtypes added, deleted and
// enumerated (an enumerator keeps its copy), the default subtype code, default values per subtype and
// class-level typed by the field, and domains per subtype through a validator double registered under
// the validator's class ID that keeps the class's attribute rules (the library's AttributeRule) in
// memory, over coded-value domains of the workspace's domain store; a subtype a topology has a rule on
// kept from deletion, against a topology double.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "com/array_enumerator.h"
#include "com/class_ids.h"
#include "com/error_codes.h"
#include "com/object_base.h"
#include "interfaces/classes.h"
#include "interfaces/domains.h"
#include "interfaces/enumerators.h"
#include "interfaces/rules.h"
#include "interfaces/topology.h"
#include "test_support/sqlite_fixture.h"
#include "wendle/bstring.h"
#include "wendle/variant.h"
#include "../dictionary/class_double_registration.h"
#include "test_object_class.h"
#include "typed_value.h"
#include "validator_double.h"

namespace classes_test {
namespace {

using sqlite_test::As;
using sqlite_test::MakeFields;
using sqlite_test::PendingError;
using sqlite_test::Take;

// The fixture holds two interfaces of one table object, a validator double that reports what it is
// told into `told`, and helpers that read the file past the provider. Tests can therefore compare
// three things: what the class answers, what was stored and what reached the validator.
class SubtypesTest : public sqlite_test::SqliteTest {
 protected:
  void SetUp() override {
    SqliteTest::SetUp();
    // The log is connected before the table is created, so it also holds whatever the validator is
    // told during the setup steps of a test. Tests that check a later sequence clear `told` first.
    validatorLog = &told;
    // The field types are chosen for the checks below: KIND and WIDE are integers of different
    // ranges, HEIGHT is a numeric field that cannot hold subtypes, and RATE, created with `false`
    // at the end, is the field that refuses a null default.
    table = CreateTable(u"POLES", MakeFields({{u"OBJECTID", kFieldTypeOID},
                                              {u"KIND", kFieldTypeSmallInteger},
                                              {u"WIDE", kFieldTypeInteger},
                                              {u"HEIGHT", kFieldTypeDouble},
                                              {u"LABEL", kFieldTypeString, 8},
                                              {u"SET_ON", kFieldTypeDate},
                                              {u"RATE", kFieldTypeDouble, 0, false}}));
    subtypes = As<IClassSubtypes>(table.Get());
    defaults = As<ISubtypeFieldDefaults>(table.Get());
  }
  void TearDown() override {
    // The log pointer leads to a member of this fixture, and each test gets a new fixture. Left in
    // place, it would point at a destroyed vector once this object is gone.
    validatorLog = nullptr;
    SqliteTest::TearDown();
  }

  // The stored SubtypeField of the class's GDB_ObjectClasses row ("NULL" for NULL).
  std::u16string StoredSubtypeField() {
    return Text(u"SELECT SubtypeField FROM GDB_ObjectClasses WHERE Name = 'POLES'");
  }
  // The first row of `sql` read by a plain connection ("NULL" for null).
  std::u16string Text(const char16_t* sql) {
    // The query runs on a separate connection, which sees what has been committed to the file and
    // not what the class holds in memory. A value the class has changed without storing would be
    // found out here.
    const auto rows = sqlite_test::PlainConnection(path_).Rows(Utf16ToUtf8(sql));
    return rows.empty() ? u"<none>" : sqlite_test::Wide(rows[0]);
  }
  // The codes an enumerator hands out, "code:name" each.
  static std::u16string Codes(ISubtypeCodeEnumerator* all) {
    // The digit is made by adding the code to '0', so the text is right for codes 0 to 9 only.
    // Reading also uses the enumerator up: a second call on the same one gives empty text unless
    // Reset comes in between.
    std::u16string text;
    LONG code = 0;
    BSTR name = nullptr;
    while (all->Next(&code, &name) == S_OK) text += std::u16string(u"") + char16_t(u'0' + code) + u":" + Take(name) + u" ";
    return text;
  }

  // A coded-value domain `name` of field type `type` holding `codes`, added to the workspace's
  // domain store.
  InterfacePtr<IAttributeDomain> StoredDomain(const char16_t* name, LONG type, std::initializer_list<Variant> codes) {
    // The caller gets back the same domain object that was added to the store, ready to be
    // assigned. The codes share the label "c", since the tests look at code values and domain
    // names and not at labels.
    auto domain = sqlite_test::Create<IAttributeDomain>(CLSID_CodedValueDomain);
    EXPECT_EQ(domain->SetName(BString(name)), S_OK);
    EXPECT_EQ(domain->SetFieldType(type), S_OK);
    for (const Variant& code : codes) EXPECT_EQ(As<ICodedValueSet>(domain)->AddCode(code, BString(u"c")), S_OK);
    LONG id = -1;
    EXPECT_EQ(As<IWorkspaceDomainStore>(workspace_)->AddDomain(domain.Get(), &id), S_OK) << Utf16ToUtf8(PendingError());
    return domain;
  }
  // The name of the domain the class answers for (subtype, field), "none" without one.
  std::u16string DomainName(LONG subtype, const char16_t* field) {
    // Success codes other than S_OK are accepted, because having no domain is not an error. Such a
    // field comes out as "none" through the null pointer.
    InterfacePtr<IAttributeDomain> domain;
    EXPECT_TRUE(SUCCEEDED(subtypes->Domain(subtype, BString(field), domain.Reset())));
    return NameOf(domain.Get());
  }
  static std::u16string NameOf(IAttributeDomain* domain) {
    BSTR name = nullptr;
    return domain && SUCCEEDED(domain->Name(&name)) ? Take(name) : u"none";
  }

  // The order of these members matters. The registration exists before SetUp creates the table,
  // and as members are destroyed in reverse order, the class pointers are released first, then the
  // log, and the registration goes last.
  dictionary_test::ClassDoubleRegistration<ValidatorDouble> validatorClass{CLSID_ObjectClassValidator};
  std::vector<std::u16string> told;
  InterfacePtr<IRowTable> table;
  InterfacePtr<IClassSubtypes> subtypes;
  InterfacePtr<ISubtypeFieldDefaults> defaults;
};

TEST_F(SubtypesTest, WithoutSubtypeFieldTheClassIsItsOneSubtype) {
  VARIANT_BOOL has = VARIANT_TRUE;
  // S_FALSE tells the caller that the class has no subtype field, yet the out-parameters are still
  // filled with usable values. Code that tests with SUCCEEDED goes on working, while code that
  // compares with S_OK sees the difference.
  EXPECT_EQ(subtypes->HasSubtype(&has), S_FALSE);
  EXPECT_EQ(has, VARIANT_FALSE);
  BSTR name = nullptr;
  // The code passed in does not matter without a subtype field: 7 was not added anywhere and still
  // gets the class name.
  EXPECT_EQ(subtypes->SubtypeName(7, &name), S_FALSE);
  EXPECT_EQ(Take(name), u"POLES");
  InterfacePtr<ISubtypeCodeEnumerator> all;
  ASSERT_EQ(subtypes->Subtypes(all.Reset()), S_OK);
  EXPECT_EQ(Codes(all.Get()), u"0:POLES ");
  LONG count = 0;
  EXPECT_EQ(defaults->SubtypeCount(&count), S_FALSE);
  EXPECT_EQ(count, 1);
  // Deleting has nothing to do and says so with a success code, while the two calls after it would
  // need a field to keep their value in and are refused with an error.
  EXPECT_EQ(subtypes->DeleteSubtype(0), S_FALSE);
  EXPECT_EQ(subtypes->AddSubtype(1, BString(u"One")), kNoSubtypeField);
  EXPECT_EQ(subtypes->SetDefaultSubtypeCode(1), kNoSubtypeField);
}

TEST_F(SubtypesTest, SubtypeFieldSetCheckedAndCleared) {
  // A field of an unsuitable type and a field that does not exist get the same result. HEIGHT is a
  // double, and of the table's fields the tests use the integers KIND and WIDE to hold subtypes.
  EXPECT_EQ(subtypes->SetSubtypeFieldName(BString(u"HEIGHT")), E_INVALIDARG);
  EXPECT_EQ(subtypes->SetSubtypeFieldName(BString(u"NOSUCH")), E_INVALIDARG);
  ASSERT_EQ(subtypes->SetSubtypeFieldName(BString(u"KIND")), S_OK);
  EXPECT_EQ(StoredSubtypeField(), u"KIND");
  // Until now the class counted as one subtype with code 0. Once a real subtype field is set, the
  // validator is told to drop what it holds under that code. Tests that follow the log later on
  // have to allow for this entry.
  EXPECT_EQ(told, std::vector<std::u16string>{u"delete subtype 0"});
  // A second field is not swapped in silently, as the codes belong to the first one. The field has
  // to be cleared with null before another can be set, which also removes the stored subtypes, as
  // shown below.
  EXPECT_EQ(subtypes->SetSubtypeFieldName(BString(u"WIDE")), kSubtypeFieldAlreadySet);
  ASSERT_EQ(subtypes->AddSubtype(1, BString(u"Wood")), S_OK);
  ASSERT_EQ(subtypes->AddSubtype(2, BString(u"Steel")), S_OK);
  ASSERT_EQ(subtypes->SetSubtypeFieldName(nullptr), S_OK);
  EXPECT_EQ(StoredSubtypeField(), u"NULL");
  EXPECT_EQ(Text(u"SELECT COUNT(*) FROM GDB_Subtypes"), u"0");
  VARIANT_BOOL has = VARIANT_TRUE;
  EXPECT_EQ(subtypes->HasSubtype(&has), S_FALSE);
}

TEST_F(SubtypesTest, ClientTextReachesTheRowAsAValue) {
  // A field name holding a quote cannot be a subtype field, and nothing of it reaches SQL as code.
  EXPECT_EQ(subtypes->SetSubtypeFieldName(BString(u"KIND' WHERE 1=1 --")), E_INVALIDARG);
  EXPECT_EQ(StoredSubtypeField(), u"NULL");
}

TEST_F(SubtypesTest, CodesCheckedByFieldType) {
  ASSERT_EQ(subtypes->SetSubtypeFieldName(BString(u"KIND")), S_OK);
  // KIND is a 16-bit integer, and both ends of its range are valid codes. One step further, -32769
  // or 32768, no longer fits the field and is refused.
  for (LONG code : {-32768, 32767}) EXPECT_EQ(subtypes->AddSubtype(code, BString(u"edge")), S_OK) << code;
  for (LONG code : {-32769, 32768}) EXPECT_EQ(subtypes->AddSubtype(code, BString(u"out")), kSubtypeCodeOutOfRange);
  // The code alone decides whether a subtype exists. A new name does not turn the call into a
  // rename.
  EXPECT_EQ(subtypes->AddSubtype(32767, BString(u"again")), kSubtypeExists);
  EXPECT_EQ(subtypes->SetDefaultSubtypeCode(40000), kSubtypeCodeOutOfRange);
  LONG highest = 0;
  VARIANT_BOOL zero = VARIANT_TRUE;
  // The two results are independent: the highest code in use, and whether code 0 is in use. With
  // -32768 and 32767 stored, the highest is 32767 and the flag is false.
  EXPECT_EQ(defaults->HighestSubtypeCode(&highest, &zero), S_OK);
  EXPECT_EQ(highest, 32767);
  EXPECT_EQ(zero, VARIANT_FALSE);
}

TEST_F(SubtypesTest, SubtypesAddedEnumeratedAndDeleted) {
  ASSERT_EQ(subtypes->SetSubtypeFieldName(BString(u"WIDE")), S_OK);
  LONG highest = -5;
  VARIANT_BOOL zero = VARIANT_TRUE;
  // Without subtypes the highest code comes back as 0, with S_FALSE. The 0 by itself would look
  // like a subtype with code 0, so the result or the flag has to be looked at as well.
  EXPECT_EQ(defaults->HighestSubtypeCode(&highest, &zero), S_FALSE);
  EXPECT_EQ(highest, 0);
  ASSERT_EQ(subtypes->AddSubtype(0, BString(u"Wood")), S_OK);
  ASSERT_EQ(subtypes->AddSubtype(3, BString(u"Steel")), S_OK);
  InterfacePtr<ISubtypeCodeEnumerator> before;
  ASSERT_EQ(subtypes->Subtypes(before.Reset()), S_OK);
  ASSERT_EQ(subtypes->AddSubtype(4, BString(u"Stone")), S_OK);
  EXPECT_EQ(Codes(before.Get()), u"0:Wood 3:Steel ");
  // The first pass left the enumerator at its end, so it must be rewound to be read again. The
  // second pass still lacks Stone, which shows that Reset goes back over the copy and does not
  // read the class anew.
  EXPECT_EQ(before->Reset(), S_OK);
  EXPECT_EQ(Codes(before.Get()), u"0:Wood 3:Steel ");
  BSTR name = nullptr;
  EXPECT_EQ(subtypes->SubtypeName(3, &name), S_OK);
  EXPECT_EQ(Take(name), u"Steel");
  EXPECT_EQ(subtypes->SubtypeName(9, &name), kSubtypeCodeNotFound);
  EXPECT_EQ(defaults->HighestSubtypeCode(&highest, &zero), S_OK);
  EXPECT_EQ(highest, 4);
  EXPECT_EQ(zero, VARIANT_TRUE);
  ASSERT_EQ(subtypes->DeleteSubtype(3), S_OK);
  EXPECT_EQ(Text(u"SELECT GROUP_CONCAT(SubtypeCode) FROM GDB_Subtypes"), u"0,4");
  // With a subtype field set, deleting an unknown code is an error. Without one, the same method
  // answers S_FALSE, as the first test shows.
  EXPECT_EQ(subtypes->DeleteSubtype(9), E_FAIL);
  LONG count = 0;
  EXPECT_EQ(defaults->SubtypeCount(&count), S_OK);
  EXPECT_EQ(count, 2);
}

TEST_F(SubtypesTest, DefaultSubtypeCodeStoredAndReadBack) {
  ASSERT_EQ(subtypes->SetSubtypeFieldName(BString(u"KIND")), S_OK);
  LONG code = 0;
  // No default code is an error here and not a success with 0, because 0 can be a real subtype
  // code.
  EXPECT_EQ(subtypes->DefaultSubtypeCode(&code), kDefaultSubtypeCodeInvalid);
  ASSERT_EQ(subtypes->AddSubtype(2, BString(u"Steel")), S_OK);
  ASSERT_EQ(subtypes->SetDefaultSubtypeCode(2), S_OK);
  EXPECT_EQ(subtypes->DefaultSubtypeCode(&code), S_OK);
  EXPECT_EQ(code, 2);
  // The default code has no column of its own that is checked here: it is found as a default value
  // of the subtype field KIND, in a row whose Subtype is -1. Queries over the defaults of real
  // subtypes have to expect this extra row.
  EXPECT_EQ(Text(u"SELECT FieldName || ':' || Subtype FROM GDB_DefaultValues"), u"KIND:-1");
}

TEST_F(SubtypesTest, DefaultsPerSubtypeTypedByTheField) {
  ASSERT_EQ(subtypes->SetSubtypeFieldName(BString(u"WIDE")), S_OK);
  ASSERT_EQ(subtypes->AddSubtype(1, BString(u"One")), S_OK);
  // A case gives the value handed in, the variant type expected back and the number it must hold.
  // For KIND, 7.9 goes in and a VT_I2 of 7 comes out, so the fraction is cut off; rounding would
  // give 8.
  struct Case {
    const char16_t* field;
    Variant value;
    VARTYPE type;
    double number;
  } cases[] = {{u"KIND", Variant(7.9), VT_I2, 7},
               {u"WIDE", Variant(int32_t(7)), VT_I4, 7},
               {u"HEIGHT", Variant(2.5), VT_R8, 2.5},
               {u"SET_ON", Variant(45000.5), VT_DATE, 45000.5}};
  for (const Case& c : cases) {
    // The message shows the first four characters of the field name as narrow text. This needs
    // names of at least four characters, which the four fields listed here have.
    ASSERT_EQ(subtypes->SetDefaultValue(1, BString(c.field), c.value), S_OK) << std::string(c.field, c.field + 4);
    Variant read;
    EXPECT_EQ(subtypes->DefaultValue(1, BString(c.field), &read), S_OK);
    EXPECT_EQ(read.vt, c.type);
    Variant asDouble;
    VariantChangeType(&asDouble, &read, 0, VT_R8);
    // A date is read from its own member of the variant, the other types after conversion to
    // double. 45000.5 keeps its fraction, which in a VT_DATE is the time of day, here noon.
    EXPECT_EQ(c.type == VT_DATE ? read.date : asDouble.dblVal, c.number);
  }
  // Twice for the same pair leaves one row and the second value.
  ASSERT_EQ(subtypes->SetDefaultValue(1, BString(u"LABEL"), Variant(u"a")), S_OK);
  // The lower-case name finds the field LABEL, and the row keeps the field's own spelling. The
  // query uses LIKE, which ignores ASCII case in SQLite, so a second row written under "label"
  // would turn up in the result as well.
  ASSERT_EQ(subtypes->SetDefaultValue(1, BString(u"label"), Variant(u"b")), S_OK);
  EXPECT_EQ(Text(u"SELECT GROUP_CONCAT(FieldName || '=' || DefaultString) FROM GDB_DefaultValues WHERE "
                 u"FieldName LIKE 'label'"),
            u"LABEL=b");
  // Subtype 5 was not added. Taking the value would leave a default that belongs to no subtype.
  EXPECT_EQ(subtypes->SetDefaultValue(5, BString(u"WIDE"), Variant(int32_t(1))), E_INVALIDARG);
  EXPECT_EQ(subtypes->SetDefaultValue(1, BString(u"RATE"), NullVariant()), kNullDefaultNotSupported);
  Variant none;
  EXPECT_EQ(subtypes->DefaultValue(1, BString(u"RATE"), &none), S_FALSE);
  EXPECT_EQ(none.vt, VT_NULL);
  // Deleting the subtype takes every default of it.
  ASSERT_EQ(subtypes->DeleteSubtype(1), S_OK);
  EXPECT_EQ(Text(u"SELECT COUNT(*) FROM GDB_DefaultValues WHERE Subtype = 1"), u"0");
  // Asking for a default of a deleted subtype is no error: the answer is S_FALSE, as for a field
  // without a default.
  EXPECT_EQ(subtypes->DefaultValue(1, BString(u"WIDE"), &none), S_FALSE);
}

TEST_F(SubtypesTest, ClassLevelDefaultsWithoutSubtypes) {
  // Without subtypes, code 0 stands for the whole class and the value goes into the field's
  // GDB_FieldInfo row. A null value then takes the default away again, unlike with RATE above,
  // which refuses null.
  ASSERT_EQ(subtypes->SetDefaultValue(0, BString(u"HEIGHT"), Variant(3.25)), S_OK);
  EXPECT_EQ(Text(u"SELECT DefaultValueNumber FROM GDB_FieldInfo WHERE FieldName = 'HEIGHT'"), u"3.25");
  Variant read;
  EXPECT_EQ(subtypes->DefaultValue(0, BString(u"HEIGHT"), &read), S_OK);
  EXPECT_EQ(read.vt, VT_R8);
  EXPECT_EQ(read.dblVal, 3.25);
  ASSERT_EQ(subtypes->SetDefaultValue(0, BString(u"HEIGHT"), NullVariant()), S_OK);
  EXPECT_EQ(subtypes->DefaultValue(0, BString(u"HEIGHT"), &read), S_FALSE);
}

TEST_F(SubtypesTest, RefusedWritesLeaveTheClassAsItWas) {
  // A refused UPDATE of the class's row leaves a class without subtype field.
  ASSERT_EQ(Execute(u"CREATE TRIGGER refuse_oc BEFORE UPDATE ON GDB_ObjectClasses BEGIN SELECT RAISE(ABORT, 'no'); END"),
            S_OK);
  // The trigger aborts the UPDATE in the database. The checks that follow ask the class itself,
  // because a class that had changed its memory before writing would now claim a subtype field
  // that the file does not have.
  EXPECT_TRUE(FAILED(subtypes->SetSubtypeFieldName(BString(u"KIND"))));
  VARIANT_BOOL has = VARIANT_TRUE;
  EXPECT_EQ(subtypes->HasSubtype(&has), S_FALSE);
  LONG index = 0;
  EXPECT_EQ(subtypes->SubtypeFieldIndex(&index), S_FALSE);
  // A refused field-information write gives back the class-level default it would have replaced.
  ASSERT_EQ(subtypes->SetDefaultValue(0, BString(u"HEIGHT"), Variant(3.25)), S_OK);
  // The trigger is created after 3.25 is stored, since it would refuse that write too. It fires on
  // INSERT, so the failure that follows shows that replacing an existing default also inserts a
  // row.
  ASSERT_EQ(Execute(u"CREATE TRIGGER refuse_fi BEFORE INSERT ON GDB_FieldInfo BEGIN SELECT RAISE(ABORT, 'no'); END"),
            S_OK);
  EXPECT_TRUE(FAILED(subtypes->SetDefaultValue(0, BString(u"HEIGHT"), Variant(4.5))));
  Variant read;
  EXPECT_EQ(subtypes->DefaultValue(0, BString(u"HEIGHT"), &read), S_OK);
  EXPECT_EQ(read.dblVal, 3.25);
}

TEST_F(SubtypesTest, DomainsPerSubtypeAreAttributeRules) {
  ASSERT_EQ(subtypes->SetSubtypeFieldName(BString(u"KIND")), S_OK);
  ASSERT_EQ(subtypes->AddSubtype(1, BString(u"Wood")), S_OK);
  ASSERT_EQ(subtypes->AddSubtype(2, BString(u"Steel")), S_OK);
  // The two domains share code 1 and differ in the other: Widths allows 1 and 2, Spans allows 1
  // and 3. Of the defaults set next, 9 lies outside Widths and 2 inside, so assigning Widths must
  // clear the first and keep the second.
  auto widths = StoredDomain(u"Widths", kFieldTypeInteger, {Variant(int32_t(1)), Variant(int32_t(2))});
  auto spans = StoredDomain(u"Spans", kFieldTypeInteger, {Variant(int32_t(1)), Variant(int32_t(3))});
  ASSERT_EQ(subtypes->SetDefaultValue(1, BString(u"WIDE"), Variant(int32_t(9))), S_OK);
  ASSERT_EQ(subtypes->SetDefaultValue(2, BString(u"WIDE"), Variant(int32_t(2))), S_OK);
  told.clear();

  // A subtype's domain is its own; a default outside it is cleared.
  ASSERT_EQ(subtypes->SetDomain(1, BString(u"WIDE"), widths.Get()), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(told, std::vector<std::u16string>{u"add"});
  EXPECT_EQ(DomainName(1, u"WIDE"), u"Widths");
  EXPECT_EQ(DomainName(2, u"WIDE"), u"none");
  Variant read;
  EXPECT_EQ(subtypes->DefaultValue(1, BString(u"WIDE"), &read), S_FALSE);
  // The same domain again changes nothing; a default inside the domain stays.
  ASSERT_EQ(subtypes->SetDomain(1, BString(u"WIDE"), widths.Get()), S_OK);
  ASSERT_EQ(defaults->StoreDomain(2, BString(u"WIDE"), widths.Get()), S_OK);
  // The log has two entries after three assignments. Widths given to subtype 1 a second time adds
  // no rule, and the second "add" belongs to subtype 2.
  EXPECT_EQ(told, (std::vector<std::u16string>{u"add", u"add"}));
  EXPECT_EQ(subtypes->DefaultValue(2, BString(u"WIDE"), &read), S_OK);
  EXPECT_EQ(read.lVal, 2);
  // Another domain replaces the subtype's rule; none removes it.
  ASSERT_EQ(defaults->StoreDomain(1, BString(u"WIDE"), spans.Get()), S_OK);
  EXPECT_EQ(DomainName(1, u"WIDE"), u"Spans");
  ASSERT_EQ(subtypes->SetDomain(1, BString(u"WIDE"), nullptr), S_OK);
  EXPECT_EQ(DomainName(1, u"WIDE"), u"none");
  EXPECT_EQ(DomainName(2, u"WIDE"), u"Widths");
  // Replacing Widths by Spans is told as "delete" followed by "add", and removing the domain as a
  // single "delete". That makes five entries in all, and subtype 2 keeps its rule throughout.
  EXPECT_EQ(told, (std::vector<std::u16string>{u"add", u"add", u"delete", u"add", u"delete"}));
  // A default outside the subtype's domain is refused.
  EXPECT_EQ(subtypes->SetDefaultValue(2, BString(u"WIDE"), Variant(int32_t(3))), kDefaultNotInDomain);
}

TEST_F(SubtypesTest, DomainsRefusedWhereTheyCannotApply) {
  auto widths = StoredDomain(u"Widths", kFieldTypeInteger, {Variant(int32_t(1))});
  auto heights = StoredDomain(u"Heights", kFieldTypeDouble, {Variant(1.5)});
  // The field types must agree in both directions. An integer domain is refused on a double field,
  // although its codes could be converted, and a double domain is refused on an integer field.
  EXPECT_EQ(subtypes->SetDomain(0, BString(u"HEIGHT"), widths.Get()), kDomainDoesNotFitField);
  EXPECT_EQ(subtypes->SetDomain(0, BString(u"WIDE"), heights.Get()), kDomainDoesNotFitField);
  EXPECT_EQ(subtypes->SetDomain(0, BString(u"NOSUCH"), widths.Get()), kFieldNotFound);
  ASSERT_EQ(subtypes->SetSubtypeFieldName(BString(u"KIND")), S_OK);
  ASSERT_EQ(subtypes->AddSubtype(1, BString(u"Wood")), S_OK);
  told.clear();
  EXPECT_EQ(subtypes->SetDomain(5, BString(u"WIDE"), widths.Get()), E_INVALIDARG);
  EXPECT_EQ(subtypes->SetDomain(1, BString(u"HEIGHT"), widths.Get()), kDomainDoesNotFitField);
  // The checks come before the validator is involved, so a refused domain leaves no rule behind
  // that would have to be taken back.
  EXPECT_TRUE(told.empty());
  EXPECT_EQ(DomainName(1, u"HEIGHT"), u"none");
}

TEST_F(SubtypesTest, ClassDomainWithoutSubtypesKeptInTheFieldRecord) {
  auto widths = StoredDomain(u"Widths", kFieldTypeInteger, {Variant(int32_t(1)), Variant(int32_t(2))});
  ASSERT_EQ(subtypes->SetDefaultValue(0, BString(u"WIDE"), Variant(int32_t(7))), S_OK);
  ASSERT_EQ(subtypes->SetDomain(0, BString(u"WIDE"), widths.Get()), S_OK) << Utf16ToUtf8(PendingError());
  // A class-level domain reaches the validator as "put", whereas a domain of a subtype arrives as
  // "add". The same step writes the domain's name into the field's GDB_FieldInfo row, which is
  // where the reopened class finds it.
  EXPECT_EQ(told, std::vector<std::u16string>{u"put"});
  EXPECT_EQ(DomainName(0, u"WIDE"), u"Widths");
  EXPECT_EQ(Text(u"SELECT DefaultDomainName FROM GDB_FieldInfo WHERE FieldName = 'WIDE'"), u"Widths");
  Variant read;
  EXPECT_EQ(subtypes->DefaultValue(0, BString(u"WIDE"), &read), S_FALSE) << "7 lies outside the domain";

  // The class opened again takes the domain from the field record.
  subtypes = nullptr;
  defaults = nullptr;
  table = nullptr;
  Reopen();
  table = OpenTable(u"POLES");
  InterfacePtr<IFieldList> fields;
  ASSERT_EQ(table->Fields(fields.Reset()), S_OK);
  LONG index = -1;
  ASSERT_EQ(fields->FindField(BString(u"WIDE"), &index), S_OK);
  InterfacePtr<IFieldDefinition> field;
  ASSERT_EQ(fields->FieldAt(index, field.Reset()), S_OK);
  InterfacePtr<IAttributeDomain> kept;
  ASSERT_EQ(field->Domain(kept.Reset()), S_OK);
  EXPECT_EQ(NameOf(kept.Get()), u"Widths");
}

// A topology that answers its rules on one subtype code of any class (one attribute rule for
// `ruledSubtype`, none for other codes), or `answer` when that fails; what it was asked is kept.
class RuleTopologyDouble final : public ComObject<ITopologyRuleCollection> {
 public:
  RuleTopologyDouble() : ComObject<ITopologyRuleCollection>(nullptr) {}

  // The start value -1 matches neither of the codes 1 and 2 used here, so no subtype has a rule
  // until a test names one.
  LONG ruledSubtype = -1;
  HRESULT answer = S_OK;
  std::vector<std::pair<LONG, LONG>> asked;  // (class ID, subtype) per question

  HRESULT RulesOfClassSubtype(LONG classId, LONG subtype, IRuleEnumerator** rules) override {
    // The question is noted before the answer is chosen, so it is also kept when the double is set
    // to fail. On failure the out-pointer stays null; for a code without a rule the caller gets
    // S_OK with an empty enumerator.
    asked.emplace_back(classId, subtype);
    *rules = nullptr;
    if (FAILED(answer)) return answer;
    BaseArray<IValidationRule*> some;
    if (subtype == ruledSubtype) some.Add(rule_.Get());
    return ArrayEnumerator<IRuleEnumerator>::Create(nullptr, some, true, rules);
  }
  // Deleting a subtype is tested against RulesOfClassSubtype alone. Should the class start to use
  // another method of the topology, it would get E_NOTIMPL from here, and this double would need
  // extending.
  HRESULT RuleByID(LONG, IValidationRule**) override { return E_NOTIMPL; }
  HRESULT Rules(IRuleEnumerator**) override { return E_NOTIMPL; }
  HRESULT RuleByGUID(BSTR, IValidationRule**) override { return E_NOTIMPL; }
  HRESULT RulesOfClass(LONG, IRuleEnumerator**) override { return E_NOTIMPL; }
  HRESULT CanAddRule(ITopologyRuleDefinition*, VARIANT_BOOL*) override { return E_NOTIMPL; }
  HRESULT AddRule(ITopologyRuleDefinition*) override { return E_NOTIMPL; }
  HRESULT RemoveRule(ITopologyRuleDefinition*) override { return E_NOTIMPL; }
  HRESULT MarkErrorAsException(ITopologyErrorRow*) override { return E_NOTIMPL; }
  HRESULT UnmarkErrorAsException(ITopologyErrorRow*) override { return E_NOTIMPL; }

 private:
  InterfacePtr<IValidationRule> rule_ = sqlite_test::Create<IValidationRule>(CLSID_AttributeRule);
};

// Subtypes 1 and 2 of a simple feature class MASTS whose topology is a RuleTopologyDouble.
class SubtypeTopologyTest : public SubtypesTest {
 protected:
  void SetUp() override {
    // The base setup runs first, so POLES and the validator double are present here too.
    // GDB_Subtypes can therefore serve more than one class, which is why StoredCodes filters by
    // the class ID of MASTS.
    SubtypesTest::SetUp();
    InterfacePtr<IGeometryClass> made;
    ASSERT_EQ(Access()->CreateFeatureClass(
                  BString(u"MASTS"),
                  MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"SHAPE", kFieldTypeGeometry}, {u"KIND", kFieldTypeSmallInteger}})
                      .Get(),
                  nullptr, nullptr, 1, BString(u"SHAPE"), nullptr, made.Reset()),
              S_OK)
        << Utf16ToUtf8(PendingError());
    masts = As<IClassSubtypes>(made);
    ASSERT_EQ(masts->SetSubtypeFieldName(BString(u"KIND")), S_OK);
    for (LONG code : {1, 2}) ASSERT_EQ(masts->AddSubtype(code, BString(u"kind")), S_OK);
    member = As<ITopologyMemberSettings>(made);
    ASSERT_EQ(member->SetTopology(static_cast<ITopologyRuleCollection*>(topology.Get())), S_OK);
  }
  void TearDown() override {
    // The class is made to let go of the topology double before the base teardown. The pointer is
    // tested because SetUp may have stopped at a failed assertion before setting it, and TearDown
    // runs even then.
    if (member) member->SetTopology(nullptr);
    SubtypesTest::TearDown();
  }
  std::u16string StoredCodes() {
    return Text(u"SELECT GROUP_CONCAT(SubtypeCode) FROM GDB_Subtypes WHERE ClassID = "
                u"(SELECT ID FROM GDB_ObjectClasses WHERE Name = 'MASTS')");
  }

  // The double is made in the constructor so that it exists when SetUp hands it to the class.
  SubtypeTopologyTest() { topology.Attach(NewComObject<RuleTopologyDouble>()); }

  InterfacePtr<RuleTopologyDouble> topology;
  InterfacePtr<IClassSubtypes> masts;
  InterfacePtr<ITopologyMemberSettings> member;
};

TEST_F(SubtypeTopologyTest, SubtypeWithATopologyRuleIsNotDeleted) {
  const LONG classId = std::stoi(Utf16ToUtf8(Text(u"SELECT ID FROM GDB_ObjectClasses WHERE Name = 'MASTS'")));
  // The graph ID is what makes the class ask its topology at all. Without a non-zero ID the
  // deletions below would go through unchecked, as the end of this test shows with 0.
  ASSERT_EQ(member->SetGraphID(3), S_OK);
  topology->ruledSubtype = 1;
  EXPECT_EQ(masts->DeleteSubtype(1), kSubtypeInTopologyRule);
  EXPECT_EQ(LastErrorRecord(), std::make_pair(kSubtypeInTopologyRule, IID_IClassSubtypes));
  EXPECT_EQ(topology->asked, (std::vector<std::pair<LONG, LONG>>{{classId, 1}}));
  EXPECT_EQ(StoredCodes(), u"1,2");
  // A topology that cannot tell keeps the subtype too.
  topology->answer = E_FAIL;
  // Subtype 2 has no rule, as `ruledSubtype` is still 1. The refusal comes from the failed
  // question alone, so doubt counts as a reason to keep the subtype.
  EXPECT_EQ(masts->DeleteSubtype(2), kSubtypeInTopologyRule);
  EXPECT_EQ(StoredCodes(), u"1,2");
  // Without a rule on it the subtype goes.
  topology->answer = S_OK;
  EXPECT_EQ(masts->DeleteSubtype(2), S_OK);
  EXPECT_EQ(StoredCodes(), u"1");
  // A class in no topology graph does not ask.
  ASSERT_EQ(member->SetGraphID(0), S_OK);
  topology->asked.clear();
  // The double would still report a rule on subtype 1, so the success shows that the class did not
  // ask; the empty log confirms it.
  EXPECT_EQ(masts->DeleteSubtype(1), S_OK);
  EXPECT_TRUE(topology->asked.empty());
  EXPECT_EQ(StoredCodes(), u"NULL");
}

}  // namespace
}  // namespace classes_test
