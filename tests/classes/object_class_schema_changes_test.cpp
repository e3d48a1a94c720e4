// Schema changes of the SQLite provider's registered classes on real files: row class, extension and
// its properties, alias and model names, and per field the alias, model name, domain and default,
// each read back from the dictionary with plain SQL. Refusing triggers make the writes fail: the class
// must then be as it was. The class-level changes fire the schema-changed event; the class's field
// rules live in a validator double registered under the validator's class ID.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "com/array_enumerator.h"
#include "com/class_ids.h"
#include "classes/object_class_base.h"
#include "com/error_codes.h"
#include "interfaces/class_extensions.h"
#include "interfaces/classes.h"
#include "interfaces/domains.h"
#include "interfaces/enumerators.h"
#include "interfaces/events.h"
#include "interfaces/rules.h"
#include "ole/categories.h"
#include "attribute_rule_reader.h"
#include "test_support/sqlite_fixture.h"
#include "wendle/bstring.h"
#include "wendle/guid.h"
#include "wendle/uid.h"
#include "wendle/variant.h"
#include "typed_value.h"
#include "../com/error_info_reader.h"
#include "../dictionary/class_double_registration.h"

namespace classes_test {
namespace {

using error_test::Uid;
using sqlite_test::As;
using sqlite_test::Create;
using sqlite_test::MakeFields;
using sqlite_test::Take;

// Registered in the fixture for the extension double, and put into the category of class
// extensions by SetUp().
constexpr CLSID kCountedExtension = MakeGuid("7b3e1c52-0d94-4f6a-8e21-5a9c0b7d4e13");
// Used as a row class ID only. The same double is registered under it, but it is not entered in
// the extension category.
constexpr CLSID kRowClass = MakeGuid("2f8d6a14-93c5-4b7e-a0f1-6e4d2c9b8a57");

// What the extension doubles saw.
int extensionInits = 0;
// Global because the doubles are created through their class ID and the tests hold no pointer to
// them. SetUp() sets both counters back to zero.
int extensionShutdowns = 0;

class CountedExtension final : public ComObject<IExtensionComponent> {
 public:
  CountedExtension() : ComObject<IExtensionComponent>(nullptr) {}
  // Ignores the helper and the properties and only counts, so a restart of the extension would
  // show as a second Init.
  HRESULT Init(IHelperClassAccess*, IPropertyCollection*) override { return ++extensionInits, S_OK; }
  HRESULT Shutdown() override { return ++extensionShutdowns, S_OK; }
};

// The field-rule calls the validator double heard.
// The validator double keeps its rules in memory; `told` lists the field-rule calls it heard, and
// its deletes answer `deleteAnswer`.
std::vector<std::u16string> told;
// Global for the same reason as the counters: the validator is made by the class under test. A
// failure code here makes DeleteRule() refuse and keep the rule.
HRESULT deleteAnswer = S_OK;

// Implements just what the field-rule calls of the class need. AddRule, PutFieldRule and
// DeleteRule change the stored rules; `told` is what the tests compare.
class FieldRuleValidator final : public ComObject<IClassValidation, IClassRowValidation> {
 public:
  FieldRuleValidator() : ComObject<IClassValidation, IClassRowValidation>(nullptr) {}
  // Gives back the reference AddRule() took for each rule still stored.
  ~FieldRuleValidator() override { ReleaseAll(rules_); }

  // Collects the rules of one field in the order they were filed, comparing names exactly. That
  // order is the one in which DeleteFieldRules() is expected to delete them.
  HRESULT RulesByField(BSTR name, IEnumValidationRule** out) override {
    BaseArray<IValidationRule*> some;
    for (IValidationRule* rule : rules_)
      if (SettingsOf(rule).field == std::u16string(name)) some.Add(rule);
    return ArrayEnumerator<IRuleEnumerator>::Create(nullptr, some, true, out);
  }
  // Takes one reference per stored rule, given back by DeleteRule() or the destructor. It leaves
  // nothing in `told`; PutFieldRule() makes the entry before calling it.
  HRESULT AddRule(IValidationRule* rule) override {
    rule->AddRef();
    rules_.Add(rule);
    return S_OK;
  }
  HRESULT DeleteRule(IValidationRule* rule) override {
    // Noted before the refusal, so a failed delete is listed too. The domain name must also be
    // read before the rule is released, which may destroy it.
    told.push_back(u"delete " + SettingsOf(rule).domain);
    if (FAILED(deleteAnswer)) return deleteAnswer;
    // Finds the rule by pointer, not by content. The function returns right after the removal, so
    // the shifted positions are not walked again; a rule that is not stored gives E_FAIL.
    for (int32_t at = 0; at < rules_.count; ++at)
      if (rules_[at] == rule) {
        rules_[at]->Release();
        rules_.RemoveAt(1, at);
        return S_OK;
      }
    return E_FAIL;
  }
  // Notes the call as field, domain and subtype, for instance "put KIND:Kinds:0". The subtype
  // becomes a single character, readable as a digit only from 0 to 9. Earlier rules of the same
  // field are kept, so two domains in a row leave two rules.
  HRESULT PutFieldRule(IValidationRule* rule) override {
    const RuleSettings settings = SettingsOf(rule);
    told.push_back(u"put " + settings.field + u":" + settings.domain + u":" + char16_t(u'0' + settings.subtype));
    return AddRule(rule);
  }
  // Only notes the call; the stored rules stay as they are.
  HRESULT RemoveFieldRule(BSTR name) override {
    told.push_back(u"remove " + std::u16string(name));
    return S_OK;
  }
  // Succeeds without keeping anything, so the class can set the validator up.
  HRESULT Initialize(IWorkspace*, IRowTable*, LONG) override { return S_OK; }
  // From here on the members refuse with E_NOTIMPL and leave nothing in `told`.
  HRESULT Rules(IEnumValidationRule**) override { return E_NOTIMPL; }
  HRESULT RulesBySubtype(LONG, IEnumValidationRule**) override { return E_NOTIMPL; }
  HRESULT ValidateSearch(IRowFilter*, IWorkspace*, IObjectIdSelection**) override { return E_NOTIMPL; }
  HRESULT ValidateSelection(IObjectIdSelection*, IWorkspace*, IObjectIdSelection**) override { return E_NOTIMPL; }
  HRESULT ValidateSet(IObjectSet*, IObjectSet**) override { return E_NOTIMPL; }
  HRESULT AlterRule(IValidationRule*) override { return E_NOTIMPL; }
  HRESULT DefaultDomainRules(IEnumValidationRule**) override { return E_NOTIMPL; }
  HRESULT ReservedCheck(VARIANT, VARIANT, VARIANT, VARIANT_BOOL*) override { return E_NOTIMPL; }
  HRESULT DeleteSubtypeRules(LONG) override { return E_NOTIMPL; }
  HRESULT InvalidRules(IUnknown*, IEnumValidationRule**) override { return E_NOTIMPL; }
  HRESULT InvalidRulesByField(IUnknown*, BSTR, IEnumValidationRule**) override { return E_NOTIMPL; }
  HRESULT ValidateRow(IUnknown*, BSTR*, VARIANT_BOOL*) override { return E_NOTIMPL; }
  HRESULT ValidateField(IUnknown*, BSTR, BSTR*, VARIANT_BOOL*) override { return E_NOTIMPL; }

 private:
  BaseArray<IValidationRule*> rules_;
};

// A schema-events sink counting schema changes.
class CountingSchemaSink final : public ComObject<IClassSchemaEvents> {
 public:
  CountingSchemaSink() : ComObject<IClassSchemaEvents>(nullptr) {}
  int changes = 0;
  // The only event counted; added and deleted fields are accepted without a trace.
  HRESULT OnSchemaChanged() override { return ++changes, S_OK; }
  HRESULT OnFieldAdded(BSTR) override { return S_OK; }
  HRESULT OnFieldDeleted(BSTR) override { return S_OK; }
};

// A VT_I2 value.
Variant Small(LONG number) {
  Variant value;
  // Type and value are set by hand so that the VARIANT is a 16-bit integer like the KIND field.
  // `number` is cut to SHORT, so it has to fit.
  value.vt = VT_I2;
  value.iVal = SHORT(number);
  return value;
}

// Each test works on a fresh POLES table with a sink connected. Changes go through `changes`, are
// read back in memory through `table`, and in the file through Stored() and StoredField().
class SchemaChangesTest : public sqlite_test::SqliteTest {
 protected:
  void SetUp() override {
    SqliteTest::SetUp();
    // The doubles' records are globals and outlive a test, so they are cleared before anything
    // here can create a double.
    told.clear();
    deleteAnswer = S_OK;
    extensionInits = extensionShutdowns = 0;
    auto categories = InterfacePtr<ICatRegister>::ConstructCreate(CLSID_StdComponentCategoriesMgr, nullptr,
                                                                  CLSCTX_INPROC_SERVER);
    // Enters the extension's class ID in the category of class extensions; TearDown() takes the
    // entry out again.
    ASSERT_EQ(categories->RegisterClassImplCategories(kCountedExtension, 1, &CATID_GeoObjectClassExtensions), S_OK);
    // The field types matter to the tests: KIND takes the 16-bit codes of the domain, and LABEL
    // holds 8 characters, which the test of default values exceeds.
    table = CreateTable(u"POLES", MakeFields({{u"OBJECTID", kFieldTypeOID},
                                              {u"KIND", kFieldTypeSmallInteger},
                                              {u"HEIGHT", kFieldTypeDouble},
                                              {u"LABEL", kFieldTypeString, 8}}));
    changes = As<IClassSchemaChange>(table.Get());
    auto container = As<IConnectionPointContainer>(table.Get());
    ASSERT_EQ(container->FindConnectionPoint(IID_IClassSchemaEvents, point.Reset()), S_OK);
    sink.Attach(NewComObject<CountingSchemaSink>());
    // The cookie is the only way to end the connection, so it is kept for TearDown().
    ASSERT_EQ(point->Advise(static_cast<IClassSchemaEvents*>(sink.Get()), &cookie), S_OK);
  }
  void TearDown() override {
    // Ends the connection while the table is still there, before the base fixture takes its part
    // down.
    point->Unadvise(cookie);
    auto categories = InterfacePtr<ICatRegister>::ConstructCreate(CLSID_StdComponentCategoriesMgr, nullptr,
                                                                  CLSCTX_INPROC_SERVER);
    categories->UnRegisterClassImplCategories(kCountedExtension, 1, &CATID_GeoObjectClassExtensions);
    SqliteTest::TearDown();
  }

  // The first value of `sql` read by a plain connection ("NULL" for null).
  std::u16string Text(const std::u16string& sql) {
    // Uses a connection of its own, so the text is what reached the file and not what the class
    // holds in memory.
    const auto rows = sqlite_test::PlainConnection(path_).Rows(Utf16ToUtf8(sql));
    return rows.empty() ? u"<none>" : sqlite_test::Wide(rows[0]);
  }
  // The column text is pasted into the statement, so an expression works as well: "EXTPROPS IS NOT
  // NULL" reads as 1 when the column is filled.
  std::u16string Stored(const char16_t* column) {
    return Text(u"SELECT " + std::u16string(column) + u" FROM GDB_ObjectClasses WHERE Name = 'POLES'");
  }
  // Looks the record up by field name alone, without the class. It fits the fields asked for here,
  // which only POLES has; a second table with a field of that name would make the answer
  // ambiguous.
  std::u16string StoredField(const char16_t* column, const char16_t* field) {
    return Text(u"SELECT " + std::u16string(column) + u" FROM GDB_FieldInfo WHERE FieldName = '" +
                std::u16string(field) + u"'");
  }
  // Refuses every `what` (UPDATE, INSERT) on `table` while it lives.
  void Refuse(const char16_t* what, const char16_t* onTable) {
    // RAISE(ABORT) fails the statement and undoes what it changed. The trigger's name is fixed, so
    // only one can exist at a time, and Allow() must run before the next Refuse().
    ASSERT_EQ(Execute((u"CREATE TRIGGER refuse BEFORE " + std::u16string(what) + u" ON " + onTable +
                       u" BEGIN SELECT RAISE(ABORT, 'no'); END").c_str()),
              S_OK);
  }
  void Allow() { ASSERT_EQ(Execute(u"DROP TRIGGER refuse"), S_OK); }

  std::u16string AliasName() {
    BSTR name = nullptr;
    EXPECT_EQ(As<IObjectClassSchema>(table.Get())->AliasName(&name), S_OK);
    return Take(name);
  }
  std::u16string ModelName() {
    BSTR name = nullptr;
    EXPECT_EQ(As<IAliasText>(table.Get())->ModelName(&name), S_OK);
    return Take(name);
  }
  // Asks the table for its field list anew on each call, so the tests see the field as the class
  // holds it now.
  InterfacePtr<IFieldDefinition> Field(const char16_t* name) {
    InterfacePtr<IFieldList> fields;
    EXPECT_EQ(table->Fields(fields.Reset()), S_OK);
    LONG index = -1;
    EXPECT_EQ(fields->FindField(BString(name), &index), S_OK);
    InterfacePtr<IFieldDefinition> field;
    EXPECT_EQ(fields->FieldAt(index, field.Reset()), S_OK);
    return field;
  }
  // Takes the getter as a member pointer, so one helper reads both the row class and the extension
  // class. A null ID comes out as "none".
  std::u16string ClassIdText(HRESULT (IRowTable::*which)(IUID**)) {
    InterfacePtr<IUID> id;
    EXPECT_EQ((table.Get()->*which)(id.Reset()), S_OK);
    if (!id) return u"none";
    Guid guid;
    EXPECT_EQ(guid.Assign(id.Get()), S_OK);
    return guid.Text();
  }
  // Reads the default for subtype 0. The result code is not checked; a field without an entry is
  // recognised by the VARIANT's type.
  Variant ClassDefault(const char16_t* field) {
    Variant value;
    As<IClassSubtypes>(table.Get())->DefaultValue(0, BString(field), &value);
    return value;
  }
  // Every call makes a new domain named "Kinds", so two calls give different objects with the same
  // name. The codes are 16-bit to match the domain's field type, and all share the label "k",
  // since only the values matter.
  InterfacePtr<IAttributeDomain> Codes(std::initializer_list<LONG> codes) {
    auto domain = Create<IAttributeDomain>(CLSID_CodedValueDomain);
    domain->SetName(BString(u"Kinds"));
    domain->SetFieldType(kFieldTypeSmallInteger);
    for (LONG code : codes) EXPECT_EQ(As<ICodedValueSet>(domain)->AddCode(Small(code), BString(u"k")), S_OK);
    return domain;
  }

  // Members, so the registrations are in place before SetUp() runs. They are declared before the
  // pointers to the table, which are therefore released before the class IDs are taken back.
  dictionary_test::ClassDoubleRegistration<CountedExtension> extensionClass{kCountedExtension};
  dictionary_test::ClassDoubleRegistration<CountedExtension> rowClass{kRowClass};
  dictionary_test::ClassDoubleRegistration<FieldRuleValidator> validatorClass{CLSID_ObjectClassValidator};
  InterfacePtr<IRowTable> table;
  InterfacePtr<IClassSchemaChange> changes;
  InterfacePtr<IConnectionPoint> point;
  InterfacePtr<CountingSchemaSink> sink;
  DWORD cookie = 0;
};

TEST_F(SchemaChangesTest, ExtensionStartsStopsAndKeepsItsRecord) {
  auto properties = Create<IPropertyCollection>(CLSID_PropertySet);
  ASSERT_EQ(properties->SetProperty(BString(u"Mode"), Variant(int32_t(3))), S_OK);
  ASSERT_EQ(changes->AlterExtensionClsid(Uid(kCountedExtension).Get(), properties.Get()), S_OK);
  // The record keeps the class ID as text, in the form Guid::Text() gives.
  EXPECT_EQ(Stored(u"EXTCLSID"), Guid(kCountedExtension).Text());
  EXPECT_EQ(Stored(u"EXTPROPS IS NOT NULL"), u"1");
  EXPECT_EQ(ClassIdText(&IRowTable::ExtensionClassID), Guid(kCountedExtension).Text());
  // Started once by the change itself; the test does nothing else to start it.
  EXPECT_EQ(extensionInits, 1);
  EXPECT_EQ(sink->changes, 1);

  // New properties reach the record; the running extension keeps its own.
  auto other = Create<IPropertyCollection>(CLSID_PropertySet);
  ASSERT_EQ(changes->AlterExtensionProperties(other.Get()), S_OK);
  EXPECT_EQ(extensionInits, 1) << "not restarted";
  EXPECT_EQ(sink->changes, 2);
  InterfacePtr<IPropertyCollection> held;
  ASSERT_EQ(table->ExtensionProperties(held.Reset()), S_OK);
  // The class hands back the very object it was given, although the running extension was not told
  // of it.
  EXPECT_EQ(held.Get(), other.Get());

  // A new row class: the record names no extension any more, so the running one stops.
  ASSERT_EQ(changes->AlterInstanceClsid(Uid(kRowClass).Get()), S_OK);
  // Changing the row class also empties the extension column, so the class in memory has to drop
  // its extension as well; the checks below cover both sides.
  EXPECT_EQ(Stored(u"CLSID"), Guid(kRowClass).Text());
  EXPECT_EQ(Stored(u"EXTCLSID"), u"NULL");
  EXPECT_EQ(ClassIdText(&IRowTable::ClassID), Guid(kRowClass).Text());
  EXPECT_EQ(ClassIdText(&IRowTable::ExtensionClassID), u"none");
  EXPECT_EQ(extensionShutdowns, 1);
  EXPECT_EQ(sink->changes, 3);
  // Without an extension there is nothing to give the properties to: S_FALSE, and no event, as the
  // final count shows.
  EXPECT_EQ(changes->AlterExtensionProperties(other.Get()), S_FALSE);

  // Clearing an extension fires nothing.
  ASSERT_EQ(changes->AlterExtensionClsid(Uid(kCountedExtension).Get(), nullptr), S_OK);
  ASSERT_EQ(changes->AlterExtensionClsid(nullptr, nullptr), S_OK);
  EXPECT_EQ(Stored(u"EXTCLSID"), u"NULL");
  EXPECT_EQ(ClassIdText(&IRowTable::ExtensionClassID), u"none");
  // Three events before, one for setting the extension again and none for clearing it.
  EXPECT_EQ(sink->changes, 4);
}

TEST_F(SchemaChangesTest, RefusedClassRecordLeavesTheClassAsItWas) {
  ASSERT_EQ(changes->AlterExtensionClsid(Uid(kCountedExtension).Get(), nullptr), S_OK);
  ASSERT_EQ(changes->AlterAliasName(BString(u"Poles")), S_OK);
  // Setting the extension has fired an event already, so the end of the test compares with this
  // number and not with zero.
  const int events = sink->changes;
  const std::u16string rowClass = ClassIdText(&IRowTable::ClassID);
  // Lets every read through and fails only updates of the class record, so each change below gets
  // as far as its write.
  Refuse(u"UPDATE", u"GDB_ObjectClasses");
  EXPECT_TRUE(FAILED(changes->AlterInstanceClsid(Uid(kRowClass).Get())));
  EXPECT_TRUE(FAILED(changes->AlterExtensionClsid(nullptr, nullptr)));
  EXPECT_TRUE(FAILED(changes->AlterExtensionProperties(nullptr)));
  EXPECT_TRUE(FAILED(changes->AlterAliasName(BString(u"Masts"))));
  EXPECT_TRUE(FAILED(changes->AlterModelName(BString(u"Mast"))));
  SetErrorInfo(0, nullptr);
  Allow();
  EXPECT_EQ(ClassIdText(&IRowTable::ClassID), rowClass);
  EXPECT_EQ(ClassIdText(&IRowTable::ExtensionClassID), Guid(kCountedExtension).Text());
  // The extension was not stopped, so the record must be written before the running extension is
  // touched. Stopping it first would leave the class without one after a refused write.
  EXPECT_EQ(extensionShutdowns, 0);
  EXPECT_EQ(AliasName(), u"Poles");
  EXPECT_EQ(ModelName(), u"");
  EXPECT_EQ(sink->changes, events);
}

TEST_F(SchemaChangesTest, ClassNamesAreWrittenAsLiterals) {
  ASSERT_EQ(changes->AlterAliasName(BString(u"O'Brien's poles")), S_OK);
  EXPECT_EQ(Stored(u"AliasName"), u"O'Brien's poles");
  EXPECT_EQ(AliasName(), u"O'Brien's poles");
  // Contains a quote, a condition and a comment mark. Put into the statement without doubling the
  // quote, it would end the literal early; it has to come back whole, both from the file and from
  // memory.
  ASSERT_EQ(changes->AlterModelName(BString(u"x' WHERE 1=1 --")), S_OK);
  EXPECT_EQ(Stored(u"ModelName"), u"x' WHERE 1=1 --");
  EXPECT_EQ(ModelName(), u"x' WHERE 1=1 --");
  EXPECT_EQ(sink->changes, 0) << "names fire no event";
}

TEST_F(SchemaChangesTest, ModelNamesAreUniqueAmongClasses) {
  CreateTable(u"MASTS", MakeFields({{u"OBJECTID", kFieldTypeOID}}));
  auto masts = As<IClassSchemaChange>(OpenTable(u"MASTS"));
  ASSERT_EQ(masts->AlterModelName(BString(u"Pole")), S_OK);
  // The test for uniqueness leaves out the class itself, so setting the same name again is no
  // conflict.
  EXPECT_EQ(masts->AlterModelName(BString(u"Pole")), S_OK) << "its own name";
  EXPECT_EQ(changes->AlterModelName(BString(u"Pole")), kModelNameInUse);
  EXPECT_TRUE(error_test::TakeThreadError()) << "reported";
  EXPECT_EQ(ModelName(), u"");
  // NULL and not an empty text: the refused name never reached the record.
  EXPECT_EQ(Stored(u"ModelName"), u"NULL");
  // The empty model name skips the test and is written; in memory only a text is taken.
  ASSERT_EQ(masts->AlterModelName(BString(u"")), S_OK);
  // The empty name is stored as an empty text, which differs from the NULL of a record never
  // written. A null pointer, next, is stored in the same way.
  EXPECT_EQ(Text(u"SELECT ModelName FROM GDB_ObjectClasses WHERE Name = 'MASTS'"), u"");
  EXPECT_EQ(changes->AlterModelName(nullptr), S_OK);
  EXPECT_EQ(Stored(u"ModelName"), u"");
  // This interface changes only the class in memory. It refuses the empty and the null name, which
  // the schema change above accepts.
  auto inMemory = As<IAliasText>(table.Get());
  EXPECT_EQ(inMemory->SetModelName(BString(u"")), E_INVALIDARG);
  EXPECT_EQ(inMemory->SetModelName(nullptr), E_INVALIDARG);
  EXPECT_EQ(inMemory->ModelName(nullptr), E_POINTER);
  ASSERT_EQ(inMemory->SetModelName(BString(u"Memory")), S_OK);
  EXPECT_EQ(ModelName(), u"Memory");
  EXPECT_EQ(Stored(u"ModelName"), u"") << "memory only";
}

TEST_F(SchemaChangesTest, FieldNamesReachRecordThenField) {
  ASSERT_EQ(changes->AlterFieldAliasName(BString(u"HEIGHT"), BString(u"Pole's height")), S_OK);
  // The quote in the name has to survive the statement here as well, as it does for class names.
  EXPECT_EQ(StoredField(u"AliasName", u"HEIGHT"), u"Pole's height");
  BSTR text = nullptr;
  ASSERT_EQ(Field(u"HEIGHT")->AliasName(&text), S_OK);
  EXPECT_EQ(Take(text), u"Pole's height");
  ASSERT_EQ(changes->AlterFieldModelName(BString(u"HEIGHT"), BString(u"Height")), S_OK);
  EXPECT_EQ(StoredField(u"ModelName", u"HEIGHT"), u"Height");
  // HEIGHT already has this model name, and the names must differ among the fields of a class.
  EXPECT_EQ(changes->AlterFieldModelName(BString(u"KIND"), BString(u"Height")), kFieldModelNameInUse);
  EXPECT_EQ(changes->AlterFieldModelName(BString(u"NOSUCH"), BString(u"X")), kFieldNotFound);
  ASSERT_EQ(As<IModelName>(Field(u"KIND"))->ModelName(&text), S_OK);
  // A field without a model name of its own answers with its field name, so this also shows that
  // the refused name was not kept.
  EXPECT_EQ(Take(text), u"KIND") << "unchanged";
  // A refused write leaves the field as it was.
  Refuse(u"INSERT", u"GDB_FieldInfo");
  EXPECT_TRUE(FAILED(changes->AlterFieldAliasName(BString(u"HEIGHT"), BString(u"Other"))));
  SetErrorInfo(0, nullptr);
  Allow();
  ASSERT_EQ(Field(u"HEIGHT")->AliasName(&text), S_OK);
  EXPECT_EQ(Take(text), u"Pole's height");
  // Changes to a field's names fire no class-level event.
  EXPECT_EQ(sink->changes, 0);
}

TEST_F(SchemaChangesTest, DefaultValueWrittenBeforeTheList) {
  ASSERT_EQ(changes->AlterFieldDefaultValue(BString(u"HEIGHT"), Variant(2.5)), S_OK);
  EXPECT_EQ(StoredField(u"DefaultValueNumber", u"HEIGHT"), u"2.5");
  EXPECT_EQ(ClassDefault(u"HEIGHT").dblVal, 2.5);
  ASSERT_EQ(changes->AlterFieldDefaultValue(BString(u"LABEL"), Variant(u"it's")), S_OK);
  EXPECT_EQ(StoredField(u"DefaultValueString", u"LABEL"), u"it's");
  // The text has 12 characters and LABEL takes 8. A default that does not fit the field is refused
  // with the same code as one outside a domain.
  EXPECT_EQ(changes->AlterFieldDefaultValue(BString(u"LABEL"), Variant(u"far too long")), kDefaultNotInDomain);
  // A refused write keeps the list's entry and the field's default.
  Refuse(u"INSERT", u"GDB_FieldInfo");
  EXPECT_TRUE(FAILED(changes->AlterFieldDefaultValue(BString(u"HEIGHT"), Variant(4.0))));
  // Clearing the default is a write too, so it has to fail in the same way and keep the old value.
  EXPECT_TRUE(FAILED(changes->AlterFieldDefaultValue(BString(u"HEIGHT"), NullVariant())));
  SetErrorInfo(0, nullptr);
  Allow();
  EXPECT_EQ(ClassDefault(u"HEIGHT").dblVal, 2.5);
  Variant own;
  // The default is held twice, in the class's list by subtype and on the field itself. Both must
  // still be 2.5 after the refused writes.
  ASSERT_EQ(Field(u"HEIGHT")->DefaultValue(&own), S_OK);
  EXPECT_EQ(own.dblVal, 2.5);
  // NULL takes the entry out and adds none.
  ASSERT_EQ(changes->AlterFieldDefaultValue(BString(u"HEIGHT"), NullVariant()), S_OK);
  // With the entry gone, the list answers VT_NULL for the field.
  EXPECT_EQ(ClassDefault(u"HEIGHT").vt, VT_NULL);
  EXPECT_EQ(StoredField(u"DefaultValueNumber", u"HEIGHT"), u"NULL");
}

TEST_F(SchemaChangesTest, DomainClearsADefaultOutsideItAndFilesTheFieldRule) {
  // There is no domain yet, so 7 is accepted; the domain set next has only the codes 1 and 2.
  ASSERT_EQ(changes->AlterFieldDefaultValue(BString(u"KIND"), Small(7)), S_OK);
  auto kinds = Codes({1, 2});
  ASSERT_EQ(changes->AlterFieldDomain(BString(u"KIND"), kinds.Get()), S_OK);
  EXPECT_EQ(StoredField(u"DefaultDomainName", u"KIND"), u"Kinds");
  EXPECT_EQ(StoredField(u"DefaultValueNumber", u"KIND"), u"NULL") << "7 is no code of the domain";
  EXPECT_EQ(ClassDefault(u"KIND").vt, VT_NULL);
  InterfacePtr<IAttributeDomain> held;
  ASSERT_EQ(Field(u"KIND")->Domain(held.Reset()), S_OK);
  EXPECT_EQ(held.Get(), kinds.Get());
  // Once the domain is in place it also guards new defaults: 3 is no code and is refused, 2 is
  // accepted.
  EXPECT_EQ(changes->AlterFieldDefaultValue(BString(u"KIND"), Small(3)), kDefaultNotInDomain);
  ASSERT_EQ(changes->AlterFieldDefaultValue(BString(u"KIND"), Small(2)), S_OK);
  ASSERT_EQ(changes->AlterFieldDomain(BString(u"KIND"), nullptr), S_OK);
  EXPECT_EQ(StoredField(u"DefaultDomainName", u"KIND"), u"NULL");
  // Taking the domain away keeps the default, since 2 was valid. It reads as 2.0 because the
  // column holds floating-point numbers.
  EXPECT_EQ(StoredField(u"DefaultValueNumber", u"KIND"), u"2.0");
  // One call for setting the domain and one for taking it away; the changes of the default told
  // the validator nothing.
  EXPECT_EQ(told, (std::vector<std::u16string>{u"put KIND:Kinds:0", u"remove KIND"}));
  EXPECT_EQ(changes->AlterFieldDomain(BString(u"NOSUCH"), nullptr), kFieldNotFound);
  // A refused write leaves the field without the domain.
  Refuse(u"INSERT", u"GDB_FieldInfo");
  EXPECT_TRUE(FAILED(changes->AlterFieldDomain(BString(u"KIND"), kinds.Get())));
  SetErrorInfo(0, nullptr);
  Allow();
  // Any success code will do, as long as no domain comes back. `held` still had the earlier
  // domain, so the null below was set by this call.
  EXPECT_TRUE(SUCCEEDED(Field(u"KIND")->Domain(held.Reset())));
  EXPECT_FALSE(held);
  // The refused write filed no rule, so the validator is told only after the record has been
  // written.
  EXPECT_EQ(told.size(), 2u);
}

TEST_F(SchemaChangesTest, FieldRulesDeletedInOrderUntilOneFails) {
  auto kinds = Codes({1});
  ASSERT_EQ(changes->AlterFieldDomain(BString(u"KIND"), kinds.Get()), S_OK);
  auto heights = Codes({2});
  // A different name, so that `told` can tell the two rules apart.
  heights->SetName(BString(u"Other"));
  // The double keeps the rule of the first domain, so KIND now has two rules, filed as Kinds and
  // then Other.
  ASSERT_EQ(changes->AlterFieldDomain(BString(u"KIND"), heights.Get()), S_OK);
  // DeleteFieldRules() is called on the class itself, so the table is cast down to the base that
  // has it.
  auto* objectClass = dynamic_cast<ObjectClassBase*>(static_cast<IRowTable*>(table.Get()));
  ASSERT_NE(objectClass, nullptr);
  // Drops the two "put" entries, leaving only deletes to compare.
  told.clear();
  deleteAnswer = E_ACCESSDENIED;
  EXPECT_EQ(objectClass->DeleteFieldRules(BString(u"KIND")), E_ACCESSDENIED);
  // The first refusal ends the run and its code is returned; the rule for Other is not tried.
  EXPECT_EQ(told, std::vector<std::u16string>{u"delete Kinds"});
  deleteAnswer = S_OK;
  told.clear();
  EXPECT_EQ(objectClass->DeleteFieldRules(BString(u"KIND")), S_OK);
  // Kinds comes first again, because the refused delete left it in place.
  EXPECT_EQ(told, (std::vector<std::u16string>{u"delete Kinds", u"delete Other"}));
  // With no rules left the call succeeds and asks for no delete, so the list stays at two entries.
  EXPECT_EQ(objectClass->DeleteFieldRules(BString(u"KIND")), S_OK);
  EXPECT_EQ(told.size(), 2u);
}

}  // namespace
}  // namespace classes_test
