/*
 * Checks the field and field-list classes through their COM interfaces: defaults, rules that
 * depend on the type, lookups, copying and comparing. Flag and Number read one property through a
 * pointer to its getter, and Layout copies out the two arrays a list keeps beside its fields.
 * Comparison has a direction, because a stored value on one side is held against what the other
 * side's getter answers; the order of the arguments to ContentEquals therefore matters. Refusals
 * may leave an error report on the thread, which TakeErrorDescription reads and clears.
 */
#include "schema/field.h"

#include <gtest/gtest.h>

#include <vector>

#include "com/error_codes.h"
#include "interfaces/domains.h"
#include "interfaces/provider.h"
#include "ole/error_info.h"
#include "schema/field_test_support.h"
#include "system/text.h"
#include "test_support/named_domain.h"

namespace {

using namespace field_test;

// The thread's pending error description, which is cleared; empty when there is none.
std::u16string TakeErrorDescription() {
  InterfacePtr<IErrorInfo> info;
  // GetErrorInfo takes the report off the thread, so a second call finds nothing until another
  // error is reported.
  if (GetErrorInfo(0, info.Reset()) != S_OK || !info) return u"";
  BSTR text = nullptr;
  info->GetDescription(&text);
  return Take(text);
}

bool Flag(IFieldDefinition* field, HRESULT (IFieldDefinition::*getter)(VARIANT_BOOL*)) {
  // Starts at 1, which is neither of the two legal values, so a getter that writes nothing, or
  // writes a plain 1 for true, fails the check below.
  VARIANT_BOOL value = 1;
  EXPECT_EQ((field->*getter)(&value), S_OK);
  EXPECT_TRUE(value == VARIANT_TRUE || value == VARIANT_FALSE);
  return value == VARIANT_TRUE;
}

LONG Number(IFieldDefinition* field, HRESULT (IFieldDefinition::*getter)(LONG*)) {
  // No property read through this helper is expected to be -99, so a getter that leaves the output
  // unwritten shows up in the caller's comparison.
  LONG value = -99;
  EXPECT_EQ((field->*getter)(&value), S_OK);
  return value;
}

// An attribute domain stand-in: only its identity matters to a field.
using TestDomain = test_support::NamedDomain;

// A name parser that splits at "." and answers the last part as the column.
class DotNameParser final : public ComObject<ISqlNameRules> {
 public:
  DotNameParser() : ComObjectOn(nullptr) {}
  HRESULT SplitColumnName(BSTR name, BSTR* database, BSTR* owner, BSTR* table, BSTR* column) override {
    if (!name) return E_INVALIDARG;
    // For "db.x.Area" the text after the last dot is "Area". Without a dot, rfind answers npos,
    // and npos + 1 wraps to 0, so the whole name is the column.
    std::u16string text(name, SysStringLen(name));
    *database = *owner = *table = nullptr;
    *column = SysAllocString(text.substr(text.rfind(u'.') + 1).c_str());
    return S_OK;
  }
  // The field list is tested with SplitColumnName alone, so the other methods just refuse and
  // leave their outputs untouched.
  HRESULT BuildQualifiedName(BSTR, BSTR, BSTR, BSTR*) override { return E_NOTIMPL; }
  HRESULT QualifyColumnName(BSTR, BSTR, BSTR*) override { return E_NOTIMPL; }
  HRESULT SplitQualifiedName(BSTR, BSTR*, BSTR*, BSTR*) override { return E_NOTIMPL; }
  HRESULT FunctionName(LONG, BSTR*) override { return E_NOTIMPL; }
  HRESULT SpecialCharacter(LONG, BSTR*) override { return E_NOTIMPL; }
  HRESULT ReservedWords(IEnumBSTR**) override { return E_NOTIMPL; }
  HRESULT InvalidCharacters(BSTR*) override { return E_NOTIMPL; }
  HRESULT ReservedOperation1() override { return E_NOTIMPL; }
  HRESULT ReservedOperation2() override { return E_NOTIMPL; }
  HRESULT ComparisonsNeedUpper(VARIANT_BOOL*) override { return E_NOTIMPL; }
};

// ----- Field ---------------------------------------------------------------------------------

TEST(FieldTest, NewFieldHasTheDocumentedDefaultsAndFallsBackToItsName) {
  auto field = NewField(u"PARCEL_ID");
  EXPECT_EQ(Number(field.Get(), &IFieldDefinition::Type), kFieldTypeInteger);
  EXPECT_TRUE(Flag(field.Get(), &IFieldDefinition::IsNullable));
  EXPECT_TRUE(Flag(field.Get(), &IFieldDefinition::IsEditable));
  EXPECT_FALSE(Flag(field.Get(), &IFieldDefinition::IsRequired));
  EXPECT_FALSE(Flag(field.Get(), &IFieldDefinition::IsSubtypeFixed));
  EXPECT_EQ(Number(field.Get(), &IFieldDefinition::VarType), VT_I4);

  auto model = InterfacePtr<IModelName>::ConstructQuery(field);
  auto named = InterfacePtr<IFieldDefinition2>::ConstructQuery(field);
  // None of these three names has been set, so each getter falls back to the field's name. The
  // stored values stay empty, which matters when fields are compared.
  EXPECT_EQ(Text(field, &IFieldDefinition::AliasName), u"PARCEL_ID");
  EXPECT_EQ(Text(model, &IModelName::ModelName), u"PARCEL_ID");
  EXPECT_EQ(Text(named, &IFieldDefinition2::SourceName), u"PARCEL_ID");

  VARIANT value;
  // Set to another type first, so that VT_NULL below must have been written by DefaultValue.
  // S_FALSE means that there is no default, not that the call failed.
  value.vt = VT_I4;
  EXPECT_EQ(field->DefaultValue(&value), S_FALSE);
  EXPECT_EQ(value.vt, VT_NULL);
  // A junk non-null pointer that is never dereferenced; it proves that Domain writes null when the
  // field has no domain.
  IAttributeDomain* domain = reinterpret_cast<IAttributeDomain*>(1);
  EXPECT_EQ(field->Domain(&domain), S_FALSE);
  EXPECT_EQ(domain, nullptr);
  EXPECT_EQ(field->Name(nullptr), E_POINTER);
  EXPECT_EQ(field->SetName(nullptr), E_INVALIDARG);
  EXPECT_EQ(field->SetAliasName(nullptr), E_INVALIDARG);
  EXPECT_EQ(model->SetModelName(nullptr), E_INVALIDARG);
}

TEST(FieldTest, ObjectIdTypeMakesTheFieldRequiredAndRefusesNullability) {
  auto field = NewField(u"OBJECTID", kFieldTypeOID);
  // Nothing here was set by hand: choosing the object-ID type alone turns the three flags round
  // from the defaults of a new field and fixes the length at 4.
  EXPECT_TRUE(Flag(field.Get(), &IFieldDefinition::IsRequired));
  EXPECT_FALSE(Flag(field.Get(), &IFieldDefinition::IsNullable));
  EXPECT_FALSE(Flag(field.Get(), &IFieldDefinition::IsEditable));
  EXPECT_EQ(Number(field.Get(), &IFieldDefinition::Length), 4);
  EXPECT_EQ(Number(field.Get(), &IFieldDefinition::Scale), 0);

  SetErrorInfo(0, nullptr);  // a report an earlier test left pending would come first
  EXPECT_EQ(field->SetIsNullable(VARIANT_TRUE), kFieldNotNullable);
  EXPECT_EQ(TakeErrorDescription(), u"The field is not nullable.");
  EXPECT_EQ(field->SetIsNullable(1), kFieldNotNullable) << "any non-zero value is refused";
  EXPECT_EQ(field->SetIsNullable(VARIANT_FALSE), S_OK);

  // Made nullable explicitly first: the type is refused but kept, the rest stays.
  auto nullable = NewField(u"ID");
  ASSERT_EQ(nullable->SetScale(3), S_OK);
  ASSERT_EQ(nullable->SetIsNullable(VARIANT_TRUE), S_OK);
  // A new field is nullable by default and still accepts this type; it is the explicit
  // SetIsNullable that causes the refusal. The call stores the type before it fails and skips the
  // rest, which is why the scale stays 3 here but is 0 on the field above.
  EXPECT_EQ(nullable->SetType(kFieldTypeOID), kFieldNotNullable);
  EXPECT_EQ(TakeErrorDescription(), u"The field is not nullable.");
  EXPECT_EQ(Number(nullable.Get(), &IFieldDefinition::Type), kFieldTypeOID);
  EXPECT_TRUE(Flag(nullable.Get(), &IFieldDefinition::IsNullable));
  EXPECT_EQ(Number(nullable.Get(), &IFieldDefinition::Scale), 3);
}

TEST(FieldTest, TypesMapToVariantTypesAndIntegerTypesDropTheScale) {
  struct Case {
    LONG type;
    LONG varType;
    bool keepsScale;
  };
  // The last two rows show that unknown types are not refused: they are stored, map to VT_NULL and
  // keep the scale.
  const Case cases[] = {{0, VT_I2, false},   {1, VT_I4, false},       {2, VT_R4, true},
                        {3, VT_R8, true},    {4, VT_BSTR, false},     {5, VT_DATE, true},
                        {6, VT_I4, false},   {7, VT_UNKNOWN, true},   {8, VT_UNKNOWN, true},
                        {99, VT_NULL, true}, {-1, VT_NULL, true}};
  for (const Case& c : cases) {
    auto field = Create<IFieldDefinitionEdit>(CLSID_Field);
    // The scale must be set before the type, since it is SetType that drops it. With 2 stored
    // first, a 0 afterwards can only come from the change of type.
    ASSERT_EQ(field->SetScale(2), S_OK);
    EXPECT_EQ(field->SetType(c.type), S_OK) << c.type;
    EXPECT_EQ(Number(field.Get(), &IFieldDefinition::Type), c.type);
    EXPECT_EQ(Number(field.Get(), &IFieldDefinition::VarType), c.varType) << c.type;
    EXPECT_EQ(Number(field.Get(), &IFieldDefinition::Scale), c.keepsScale ? 2 : 0) << c.type;
  }
}

TEST(FieldTest, EditableIsOneWayExceptThroughForceEditable) {
  auto field = NewField(u"A");
  auto setup = InterfacePtr<IFieldSetup>::ConstructQuery(field);
  ASSERT_EQ(field->SetIsEditable(VARIANT_FALSE), S_OK);
  // S_FALSE reports that the request was ignored, so a caller that tests only for failure will not
  // notice that the field stays read-only.
  EXPECT_EQ(field->SetIsEditable(VARIANT_TRUE), S_FALSE);
  EXPECT_FALSE(Flag(field.Get(), &IFieldDefinition::IsEditable));
  // ForceEditable on IFieldSetup writes the flag without the one-way rule and is the way back to
  // an editable field.
  EXPECT_EQ(setup->ForceEditable(VARIANT_TRUE), S_OK);
  EXPECT_TRUE(Flag(field.Get(), &IFieldDefinition::IsEditable));
}

TEST(FieldTest, BooleanSettersStoreTrueOnlyForMinusOne) {
  using Setter = HRESULT (IFieldDefinitionEdit::*)(VARIANT_BOOL);
  using Getter = HRESULT (IFieldDefinition::*)(VARIANT_BOOL*);
  const std::pair<Setter, Getter> pairs[] = {
      {&IFieldDefinitionEdit::SetIsNullable, &IFieldDefinition::IsNullable},
      {&IFieldDefinitionEdit::SetIsRequired, &IFieldDefinition::IsRequired},
      {&IFieldDefinitionEdit::SetIsSubtypeFixed, &IFieldDefinition::IsSubtypeFixed},
      {&IFieldDefinitionEdit::SetIsEditable, &IFieldDefinition::IsEditable},
  };
  for (const auto& [setter, getter] : pairs) {
    // Each pair gets a fresh field, so one flag cannot influence the next.
    auto field = NewField(u"A");
    ASSERT_EQ((field.Get()->*setter)(VARIANT_TRUE), S_OK);
    EXPECT_TRUE(Flag(field.Get(), getter));
    // VARIANT_TRUE is -1, so a C-style 1 is stored as false. For IsEditable this is also the one
    // direction that the setter allows. An object-ID field treats 1 differently: SetIsNullable
    // refuses it there as a request for nullability.
    ASSERT_EQ((field.Get()->*setter)(1), S_OK);
    EXPECT_FALSE(Flag(field.Get(), getter));
  }
}

TEST(FieldTest, GeometryRulesDependOnTheType) {
  auto text = NewField(u"NAME", kFieldTypeString);
  auto definition = Create<IGeometryDefinition>(CLSID_GeometryDef);
  // A geometry definition is accepted only while the field has the geometry type. The rule for
  // IsSubtypeFixed runs the other way: a text field may clear it, a geometry field may not.
  EXPECT_EQ(text->SetGeometryDefinition(definition.Get()), E_FAIL);
  EXPECT_EQ(text->SetIsSubtypeFixed(VARIANT_FALSE), S_OK);

  auto shape = NewField(u"SHAPE", kFieldTypeGeometry);
  EXPECT_EQ(shape->SetIsSubtypeFixed(VARIANT_FALSE), E_FAIL);
  ASSERT_EQ(shape->SetGeometryDefinition(definition.Get()), S_OK);
  InterfacePtr<IGeometryDefinition> got;
  EXPECT_EQ(shape->GeometryDefinition(got.Reset()), S_OK);
  EXPECT_EQ(got.Get(), definition.Get());

  // Changed to another type it hands out none, but still compares the one it keeps.
  auto copy = Duplicate<IFieldDefinitionEdit>(shape);
  ASSERT_EQ(shape->SetType(kFieldTypeBlob), S_OK);
  // The copy was made while the type was still geometry, so it stores a definition as well. Both
  // fields are now blobs, which leaves each with a stored definition that its getter no longer
  // hands out.
  ASSERT_EQ(copy->SetType(kFieldTypeBlob), S_OK);
  EXPECT_EQ(shape->GeometryDefinition(got.Reset()), S_OK);
  EXPECT_FALSE(got);
  auto setup = InterfacePtr<IFieldSetup>::ConstructQuery(copy);
  VARIANT_BOOL equal = VARIANT_TRUE;
  // The copy holds its stored definition against what the other field's getter answers, which is
  // none, so even two fields that both store one compare as different.
  EXPECT_EQ(setup->IsEqualTo(shape.Get(), &equal), S_FALSE) << "its stored definition against none";
  EXPECT_EQ(equal, VARIANT_FALSE);
}

TEST(FieldTest, CheckValueTestsSmallIntegerRangeAndStringLength) {
  auto small = NewField(u"S", kFieldTypeSmallInteger);
  auto text = NewField(u"T", kFieldTypeString);
  ASSERT_EQ(text->SetLength(5), S_OK);
  BString six(u"abcdef"), five(u"abcde");
  auto i4 = [](LONG v) { VARIANT x; x.vt = VT_I4; x.lVal = v; return x; };
  auto r8 = [](double v) { VARIANT x; x.vt = VT_R8; x.dblVal = v; return x; };
  // Copies the pointer and not the text, so `six` and `five` must live as long as the table of
  // cases below.
  auto bstr = [](BSTR v) { VARIANT x; x.vt = VT_BSTR; x.bstrVal = v; return x; };
  struct Case {
    IFieldDefinition* field;
    VARIANT value;
    bool valid;
  };
  // The range test applies to the VT_I4 values, with -32768 and 32767 as the last good ones; 1e300
  // passes because it arrives as VT_R8. The text field likewise measures the string, where five
  // characters fit and six do not, and lets a number through.
  const Case cases[] = {
      {small.Get(), i4(32767), true},   {small.Get(), i4(-32768), true}, {small.Get(), i4(32768), false},
      {small.Get(), i4(-32769), false}, {small.Get(), r8(1e300), true},  {text.Get(), bstr(six), false},
      {text.Get(), bstr(five), true},   {text.Get(), i4(1 << 30), true},
  };
  for (const Case& c : cases) {
    VARIANT_BOOL valid = 1;
    EXPECT_EQ(c.field->CheckValue(c.value, &valid), c.valid ? S_OK : S_FALSE);
    EXPECT_EQ(valid, c.valid ? VARIANT_TRUE : VARIANT_FALSE);
  }
}

TEST(FieldTest, DuplicateCopiesEveryPropertyAndSharesTheDomain) {
  auto field = NewField(u"AREA", kFieldTypeDouble);
  ObjectRef domain(new TestDomain());
  // The reference is to a general object, so the pointer goes down to TestDomain and then up to
  // IAttributeDomain. The result is the exact interface pointer that the copy must hand out later.
  auto* domainInterface = static_cast<IAttributeDomain*>(static_cast<TestDomain*>(domain.get()));
  ASSERT_EQ(field->SetAliasName(BString(u"Area (m2)")), S_OK);
  ASSERT_EQ(InterfacePtr<IModelName>::ConstructQuery(field)->SetModelName(BString(u"AreaModel")), S_OK);
  ASSERT_EQ(field->SetDefaultValue(Variant(2.5)), S_OK);
  ASSERT_EQ(field->SetDomain(domainInterface), S_OK);
  // Length, precision and scale get three different numbers, so a copy that mixes them up is
  // caught.
  ASSERT_EQ(field->SetLength(8), S_OK);
  ASSERT_EQ(field->SetPrecision(12), S_OK);
  ASSERT_EQ(field->SetScale(3), S_OK);
  // Each of the four flags is set to the opposite of its default, since a copy that skipped one
  // would otherwise still look right.
  ASSERT_EQ(field->SetIsRequired(VARIANT_TRUE), S_OK);
  ASSERT_EQ(field->SetIsSubtypeFixed(VARIANT_TRUE), S_OK);
  ASSERT_EQ(field->SetIsNullable(VARIANT_FALSE), S_OK);
  ASSERT_EQ(field->SetIsEditable(VARIANT_FALSE), S_OK);

  auto copy = Duplicate<IFieldDefinitionEdit>(field);
  ASSERT_TRUE(copy);
  EXPECT_NE(copy.Get(), field.Get());
  EXPECT_EQ(Text(copy, &IFieldDefinition::AliasName), u"Area (m2)");
  EXPECT_EQ(Text(InterfacePtr<IModelName>::ConstructQuery(copy), &IModelName::ModelName), u"AreaModel");
  Variant value;
  EXPECT_EQ(copy->DefaultValue(&value), S_OK);
  EXPECT_TRUE(value == Variant(2.5));
  InterfacePtr<IAttributeDomain> sharedDomain;
  EXPECT_EQ(copy->Domain(sharedDomain.Reset()), S_OK);
  EXPECT_EQ(sharedDomain.Get(), domainInterface) << "the domain is shared, not copied";
  EXPECT_EQ(Number(copy.Get(), &IFieldDefinition::Type), kFieldTypeDouble);
  EXPECT_EQ(Number(copy.Get(), &IFieldDefinition::Length), 8);
  EXPECT_EQ(Number(copy.Get(), &IFieldDefinition::Precision), 12);
  EXPECT_EQ(Number(copy.Get(), &IFieldDefinition::Scale), 3);
  EXPECT_TRUE(Flag(copy.Get(), &IFieldDefinition::IsRequired));
  EXPECT_TRUE(Flag(copy.Get(), &IFieldDefinition::IsSubtypeFixed));
  EXPECT_FALSE(Flag(copy.Get(), &IFieldDefinition::IsNullable));
  EXPECT_FALSE(Flag(copy.Get(), &IFieldDefinition::IsEditable)) << "copied past the one-way rule";
}

TEST(FieldTest, SourceNameMakesAFieldDifferFromItsCloneButNotTheReverse) {
  auto field = NewField(u"ROAD");
  auto clone = Duplicate<IFieldDefinitionEdit>(field);
  EXPECT_EQ(Text(InterfacePtr<IFieldDefinition2>::ConstructQuery(clone), &IFieldDefinition2::SourceName), u"ROAD");
  // The clone stores the source name "ROAD", and the original's getter also answers "ROAD" by
  // falling back to its name, so they are equal. Asked the other way round, the original's stored
  // name is empty and does not match "ROAD".
  EXPECT_EQ(ContentEquals(clone, field), 1);
  EXPECT_EQ(ContentEquals(field, clone), 0) << "the field's own source name is empty";

  // SetName empties the source name; a second generation carries the first one's source name.
  auto grandchild = Duplicate<IFieldDefinitionEdit>(clone);
  EXPECT_EQ(ContentEquals(clone, grandchild), 1);
  // The clone's stored source name was "ROAD". Had SetName kept it, the getter would still answer
  // "ROAD"; the new name shows that the fallback is in use again.
  ASSERT_EQ(clone->SetName(BString(u"STREET")), S_OK);
  EXPECT_EQ(Text(InterfacePtr<IFieldDefinition2>::ConstructQuery(clone), &IFieldDefinition2::SourceName), u"STREET");
}

TEST(FieldTest, CopyFromLeavesWhatTheSourceDoesNotHave) {
  ObjectRef domain(new TestDomain());
  auto target = NewField(u"KEEP");
  ASSERT_EQ(target->SetDomain(static_cast<TestDomain*>(domain.get())), S_OK);
  ASSERT_EQ(target->SetDefaultValue(Variant(int32_t(7))), S_OK);
  auto source = Create<IFieldDefinitionEdit>(CLSID_Field);  // no name, no domain, no default
  ASSERT_EQ(source->SetType(kFieldTypeString), S_OK);

  auto duplicable = InterfacePtr<IDuplicable>::ConstructQuery(target);
  // The type is replaced, while the name, default and domain stay because the source has none to
  // give. A field that is reused as a copy target therefore keeps old values unless the source
  // overrides them.
  EXPECT_EQ(duplicable->CopyFrom(source.Get()), S_OK);
  EXPECT_EQ(Text(target, &IFieldDefinition::Name), u"KEEP");
  EXPECT_EQ(Number(target.Get(), &IFieldDefinition::Type), kFieldTypeString);
  Variant value;
  EXPECT_EQ(target->DefaultValue(&value), S_OK);
  EXPECT_TRUE(value == Variant(int32_t(7)));
  InterfacePtr<IAttributeDomain> kept;
  EXPECT_EQ(target->Domain(kept.Reset()), S_OK);
  EXPECT_TRUE(kept);
}

TEST(FieldTest, DuplicableRefusesOtherClassesAndKnowsItsOwnPointer) {
  auto field = NewField(u"A");
  auto list = Create<IFieldList>(CLSID_Fields);
  auto duplicable = InterfacePtr<IDuplicable>::ConstructQuery(field);
  ObjectRef domain(new TestDomain());  // answers no IPersist

  // An object of another class and one that cannot report its class are both refused with E_FAIL;
  // null is told apart as E_POINTER.
  EXPECT_EQ(duplicable->CopyFrom(list.Get()), E_FAIL);
  EXPECT_EQ(duplicable->CopyFrom(static_cast<TestDomain*>(domain.get())), E_FAIL);
  EXPECT_EQ(duplicable->CopyFrom(nullptr), E_POINTER);
  EXPECT_EQ(ContentEquals(field, list), 0);
  EXPECT_EQ(duplicable->CopyFrom(duplicable.Get()), S_OK);
  EXPECT_EQ(Text(field, &IFieldDefinition::Name), u"A");

  VARIANT_BOOL same = VARIANT_FALSE;
  EXPECT_EQ(duplicable->SameInstance(duplicable.Get(), &same), S_OK);
  EXPECT_EQ(same, VARIANT_TRUE);
  EXPECT_EQ(duplicable->SameInstance(field.Get(), &same), S_FALSE) << "another interface of the same field";
  EXPECT_EQ(same, VARIANT_FALSE);

  CLSID classId{};
  EXPECT_EQ(InterfacePtr<IPersist>::ConstructQuery(field)->GetClassID(&classId), S_OK);
  EXPECT_EQ(classId, CLSID_Field);
}

TEST(FieldTest, ModelNamesCompareAsStoredNotAsTheGetterAnswers) {
  struct Case {
    const char16_t* first;
    const char16_t* second;
    int equal;
  };
  // Both fields are named "A", so the getter answers "A" for an empty model name too. Their source
  // names are stored, so that nothing else tells them apart.
  const Case cases[] = {{u"", u"A", 0}, {u"A", u"", 0}, {u"", u"", 1}, {u"A", u"A", 1}, {u"M", u"A", 0}};
  for (const Case& c : cases) {
    auto first = NewField(u"A");
    auto second = NewField(u"A");
    // The braces copy the interface pointers and not the fields, so the source name is set on the
    // two real objects.
    for (const auto& field : {first, second})
      ASSERT_EQ(InterfacePtr<IFieldSetup>::ConstructQuery(field)->SetSourceName(BString(u"A")), S_OK);
    ASSERT_EQ(InterfacePtr<IModelName>::ConstructQuery(first)->SetModelName(BString(c.first)), S_OK);
    ASSERT_EQ(InterfacePtr<IModelName>::ConstructQuery(second)->SetModelName(BString(c.second)), S_OK);
    EXPECT_EQ(ContentEquals(first, second), c.equal) << Utf16ToUtf8(c.first) << " against " << Utf16ToUtf8(c.second);
  }
}

TEST(FieldTest, DefaultValuesCompareByTypeAndValue) {
  auto withDefault = [](const VARIANT& value) {
    auto field = NewField(u"V");
    EXPECT_EQ(field->SetDefaultValue(value), S_OK);
    return field;
  };
  // A 64-bit integer can be stored as a default but not compared, even with an equal value. The
  // helper answers -1 for such a failed comparison; the end of the test asks directly for the code
  // behind it.
  VARIANT i8;
  i8.vt = VT_I8;
  i8.llVal = 5;
  struct Case {
    Variant a, b;
    int expected;
  };
  // The type is compared before the value, so integer 1 and double 1.0 differ. Strings are
  // compared with their case.
  const Case cases[] = {
      {Variant(int32_t(1)), Variant(int32_t(1)), 1}, {Variant(int32_t(1)), Variant(int32_t(2)), 0},
      {Variant(int32_t(1)), Variant(1.0), 0},        {Variant(u"abc"), Variant(u"abc"), 1},
      {Variant(u"abc"), Variant(u"abd"), 0},         {Variant(u"abc"), Variant(u"ABC"), 0},
      {Variant(i8), Variant(i8), -1},
  };
  for (const Case& c : cases) {
    auto a = withDefault(c.a);
    // Starting from a duplicate gives `b` a stored source name that matches `a`, so only the
    // default can make the two differ. For the same reason `b` must be the one that is asked.
    auto b = Duplicate<IFieldDefinitionEdit>(a);
    ASSERT_EQ(b->SetDefaultValue(c.b), S_OK);
    EXPECT_EQ(ContentEquals(b, a), c.expected);
  }
  auto a = withDefault(i8);
  auto b = Duplicate<IFieldDefinitionEdit>(a);
  VARIANT_BOOL equal = VARIANT_TRUE;
  // On failure the flag is still written, and as false, so a caller that ignores the result reads
  // the fields as different.
  EXPECT_EQ(InterfacePtr<IDuplicable>::ConstructQuery(b)->ContentEquals(a.Get(), &equal), E_INVALIDARG);
  EXPECT_EQ(equal, VARIANT_FALSE);
}

// ----- Fields ----------------------------------------------------------------------------------

std::vector<LONG> Layout(const InterfacePtr<IFieldListEdit>& list, bool valueTypes) {
  auto layout = InterfacePtr<IFieldListLayout>::ConstructQuery(list);
  LONG count = 0;
  EXPECT_EQ(list->FieldCount(&count), S_OK);
  LONG* array = nullptr;
  // The array belongs to the list and is not freed here; it has one entry for each field, which is
  // why the count is read first. Copying it into a vector keeps the result valid after the list
  // changes.
  EXPECT_EQ(valueTypes ? layout->FieldValueTypes(&array) : layout->FieldIndexMap(&array), S_OK);
  if (!array) return {};
  return std::vector<LONG>(array, array + count);
}

TEST(FieldsTest, AddFieldBuildsTheCellMapAndSetFieldCountLeavesEmptyPositions) {
  auto list = Create<IFieldListEdit>(CLSID_Fields);
  EXPECT_EQ(Layout(list, false), std::vector<LONG>{});
  ASSERT_EQ(list->AddField(NewField(u"OBJECTID", kFieldTypeOID).Get()), S_OK);
  ASSERT_EQ(list->AddField(NewField(u"NAME", kFieldTypeString).Get()), S_OK);
  ASSERT_EQ(list->AddField(NewField(u"SHAPE", kFieldTypeGeometry).Get()), S_OK);
  EXPECT_EQ(Layout(list, false), (std::vector<LONG>{0, 1, 2}));
  EXPECT_EQ(Layout(list, true), (std::vector<LONG>{VT_I4, VT_BSTR, VT_UNKNOWN}));

  InterfacePtr<IFieldDefinition> field;
  // FieldAt tells two cases apart: a position outside the list is E_INVALIDARG, while an empty
  // position inside it, as made further down, is E_FAIL.
  EXPECT_EQ(list->FieldAt(-1, field.Reset()), E_INVALIDARG);
  EXPECT_EQ(list->FieldAt(3, field.Reset()), E_INVALIDARG);
  EXPECT_EQ(list->FieldAt(1, field.Reset()), S_OK);
  EXPECT_EQ(Text(field, &IFieldDefinition::Name), u"NAME");

  // The count is already 3, yet the call is no no-op: it drops the fields and leaves three empty
  // positions, with -1 in the cell map and 0 as value type.
  ASSERT_EQ(list->SetFieldCount(3), S_OK);
  EXPECT_EQ(list->FieldAt(0, field.Reset()), E_FAIL);
  EXPECT_FALSE(field);
  EXPECT_EQ(Layout(list, false), (std::vector<LONG>{-1, -1, -1}));
  EXPECT_EQ(Layout(list, true), (std::vector<LONG>{0, 0, 0}));
  // SetField answers E_FAIL to a position outside the list, where FieldAt answers E_INVALIDARG.
  EXPECT_EQ(list->SetField(-1, NewField(u"A").Get()), E_FAIL);
  EXPECT_EQ(list->SetField(3, NewField(u"A").Get()), E_FAIL);
  EXPECT_EQ(list->SetField(0, nullptr), E_POINTER);
  // Filling a position updates its value type only. Lists built with SetFieldCount and SetField
  // thus keep -1 in the cell map, unlike those built with AddField.
  EXPECT_EQ(list->SetField(1, NewField(u"D", kFieldTypeDate).Get()), S_OK);
  EXPECT_EQ(Layout(list, false), (std::vector<LONG>{-1, -1, -1})) << "SetField leaves the cell map";
  EXPECT_EQ(Layout(list, true), (std::vector<LONG>{0, VT_DATE, 0}));
  EXPECT_EQ(list->SetFieldCount(-1), E_INVALIDARG);
}

TEST(FieldsTest, ASecondObjectIdFieldIsRefused) {
  auto list = NewFieldList({u"A"});
  ASSERT_EQ(list->AddField(NewField(u"OID", kFieldTypeOID).Get()), S_OK);
  // The refusal comes before the field is stored, so the count below is still 2: "A" at position 0
  // and "OID" at position 1.
  EXPECT_EQ(list->AddField(NewField(u"OID2", kFieldTypeOID).Get()), kMultipleOidFields);
  EXPECT_EQ(TakeErrorDescription(), u"The Fields collection contained multiple OID fields.");
  LONG count = 0;
  EXPECT_EQ(list->FieldCount(&count), S_OK);
  EXPECT_EQ(count, 2);
  // Position 1 holds the object-ID field, so placing another at 0 would make two. Replacing
  // position 1 itself keeps the number at one and is allowed.
  EXPECT_EQ(list->SetField(0, NewField(u"OID2", kFieldTypeOID).Get()), kMultipleOidFields);
  EXPECT_EQ(list->SetField(1, NewField(u"OID3", kFieldTypeOID).Get()), S_OK) << "the object-ID field's own position";
}

TEST(FieldsTest, LookupsIgnoreCaseAndSkipEmptyPositions) {
  // The first two names are equal when case is ignored, so the lowest position must win. The third
  // checks that letters outside ASCII are folded too.
  auto list = NewFieldList({u"Owner", u"owner", u"ÄREA"});
  InterfacePtr<IFieldDefinition> first;
  ASSERT_EQ(list->FieldAt(0, first.Reset()), S_OK);
  // The list hands out the field itself and not a copy, so setting the alias through this pointer
  // changes what the list finds.
  ASSERT_EQ(InterfacePtr<IFieldDefinitionEdit>::ConstructQuery(first)->SetAliasName(BString(u"Eigentümer")), S_OK);
  auto find = [&](const char16_t* name, bool byAlias = false) {
    // A name that is not found answers S_OK with -1, so the start value must be something other
    // than -1 to show that the position was written.
    LONG position = -99;
    EXPECT_EQ(byAlias ? list->FindFieldByAliasName(BString(name), &position) : list->FindField(BString(name), &position),
              S_OK);
    return position;
  };
  EXPECT_EQ(find(u"OWNER"), 0);
  EXPECT_EQ(find(u"äreA"), 2);
  EXPECT_EQ(find(u"missing"), -1);
  EXPECT_EQ(find(u"EIGENTÜMER", true), 0);
  // The second field has no alias, so its name "owner" serves as one and gives position 1.
  EXPECT_EQ(find(u"owner", true), 1) << "the first field's alias hides its name";
  LONG position = 0;
  EXPECT_EQ(list->FindField(nullptr, &position), E_POINTER);
  EXPECT_EQ(list->FindField(BString(u"A"), nullptr), E_POINTER);

  // Both fields are dropped here, and only position 1 is filled again. The search has to step over
  // the empty position 0 to reach it.
  ASSERT_EQ(list->SetFieldCount(2), S_OK);
  ASSERT_EQ(list->SetField(1, NewField(u"X").Get()), S_OK);
  EXPECT_EQ(find(u"x"), 1);
}

TEST(FieldsTest, FindFieldByColumnNameComparesTheColumnParts) {
  auto list = NewFieldList({u"gis.parcels.OWNER", u"AREA"});
  auto qualified = InterfacePtr<IFieldList>::ConstructQuery(list);
  ObjectRef parser(new DotNameParser());
  auto* rules = static_cast<ISqlNameRules*>(static_cast<DotNameParser*>(parser.get()));
  struct Case {
    ISqlNameRules* parser;
    const char16_t* name;
    LONG expected;
  };
  // With a parser both sides are cut to their last part: "owner" matches "gis.parcels.OWNER",
  // "db.x.Area" matches "AREA", and "PARCELS" fails because it is a middle part. Without one the
  // whole names are compared, so "owner" no longer matches while "area" does.
  const Case cases[] = {{rules, u"owner", 0},   {rules, u"db.x.Area", 1}, {rules, u"PARCELS", -1},
                        {nullptr, u"owner", -1}, {nullptr, u"area", 1}};
  for (const Case& c : cases) {
    LONG position = -99;
    EXPECT_EQ(qualified->FindFieldByColumnName(c.parser, BString(c.name), &position), S_OK);
    EXPECT_EQ(position, c.expected) << std::string(c.name, c.name + WideLength(c.name));
  }
  EXPECT_EQ(qualified->FindFieldByColumnName(rules, BString(u"a"), nullptr), E_POINTER);
  EXPECT_TRUE(InterfacePtr<IFieldList2>::ConstructQuery(list));
}

TEST(FieldsTest, DeleteFieldFindsTheVeryPointerAndRebuildsTheCellMap) {
  auto list = Create<IFieldListEdit>(CLSID_Fields);
  auto a = NewField(u"A");
  auto b = NewField(u"B", kFieldTypeString);
  EXPECT_EQ(list->DeleteField(a.Get()), E_FAIL) << "empty list";
  ASSERT_EQ(list->AddField(a.Get()), S_OK);
  ASSERT_EQ(list->AddField(b.Get()), S_OK);
  // This is another interface of the same field, so the pointer differs from the one that was
  // added. DeleteField compares pointers and does not find it; callers must pass the very pointer
  // the list holds.
  auto otherPointer = InterfacePtr<IFieldDefinition2>::ConstructQuery(a);
  EXPECT_EQ(list->DeleteField(otherPointer.Get()), E_FAIL);
  EXPECT_EQ(list->DeleteField(nullptr), E_POINTER);
  EXPECT_EQ(list->DeleteField(a.Get()), S_OK);
  // With "A" gone, "B" moves to position 0. The cell map is built anew as {0} and not merely
  // shortened, and the value type moves along with its field.
  EXPECT_EQ(Layout(list, false), (std::vector<LONG>{0}));
  EXPECT_EQ(Layout(list, true), (std::vector<LONG>{VT_BSTR}));
  EXPECT_EQ(list->DeleteAllFields(), S_OK);
  EXPECT_EQ(Layout(list, false), std::vector<LONG>{});
}

TEST(FieldsTest, DuplicateMakesNewFieldsAndKeepsTheCellMap) {
  auto list = NewFieldList({u"A", u"B"});
  // FieldIndexMap gives access to the list's own array, so what is written through `map` changes
  // the list.
  LONG* map = nullptr;
  ASSERT_EQ(InterfacePtr<IFieldListLayout>::ConstructQuery(list)->FieldIndexMap(&map), S_OK);
  map[0] = -1;  // written in place, as rows do
  map[1] = 0;

  auto copy = Duplicate<IFieldListEdit>(list);
  ASSERT_TRUE(copy);
  // The values are not the {0, 1} that AddField produces, so the copy must have taken the map over
  // as it stood and not built its own.
  EXPECT_EQ(Layout(copy, false), (std::vector<LONG>{-1, 0}));
  EXPECT_EQ(ContentEquals(copy, list), 1);
  EXPECT_EQ(ContentEquals(list, copy), 0) << "the original fields have no source name, their copies do";
  InterfacePtr<IFieldDefinition> original, copied;
  ASSERT_EQ(list->FieldAt(1, original.Reset()), S_OK);
  ASSERT_EQ(copy->FieldAt(1, copied.Reset()), S_OK);
  EXPECT_NE(original.Get(), copied.Get());
  EXPECT_EQ(Text(copied, &IFieldDefinition::Name), u"B");

  // The list now has {-1, 1} and the copy still {-1, 0}: the copy has an array of its own, and the
  // maps take part in the comparison.
  map[1] = 1;
  EXPECT_EQ(ContentEquals(copy, list), 0) << "cell maps differ";
}

TEST(FieldsTest, ListsBuiltInTheTwoWaysDiffer) {
  auto added = NewFieldList({u"A", u"B"});
  auto placed = Create<IFieldListEdit>(CLSID_Fields);
  ASSERT_EQ(placed->SetFieldCount(2), S_OK);
  for (LONG i = 0; i < 2; ++i) {
    InterfacePtr<IFieldDefinition> field;
    ASSERT_EQ(added->FieldAt(i, field.Reset()), S_OK);
    ASSERT_EQ(placed->SetField(i, field.Get()), S_OK);
  }
  // Both lists hold the same field objects in the same order. AddField gave the first the cell map
  // {0, 1}, while SetFieldCount and SetField left {-1, -1} in the second, so they are not equal.
  EXPECT_EQ(ContentEquals(added, placed), 0);
  EXPECT_EQ(ContentEquals(NewFieldList({u"A", u"B"}), NewFieldList({u"B", u"A"})), 0);
  EXPECT_EQ(ContentEquals(NewFieldList({u"A"}), NewFieldList({u"A", u"B"})), 0);
  EXPECT_EQ(ContentEquals(Create<IFieldList>(CLSID_Fields), Create<IFieldList>(CLSID_Fields)), 1);
}

TEST(FieldsTest, CopyKeepsEmptyPositionsAndCopyOntoItselfChangesNothing) {
  auto list = Create<IFieldListEdit>(CLSID_Fields);
  ASSERT_EQ(list->SetFieldCount(3), S_OK);
  ASSERT_EQ(list->SetField(1, NewField(u"MIDDLE").Get()), S_OK);
  auto copy = Duplicate<IFieldListEdit>(list);
  ASSERT_TRUE(copy);
  InterfacePtr<IFieldDefinition> field;
  // The empty positions 0 and 2 must survive the copy. Closing the gap would move "MIDDLE" to
  // position 0 and change what every position refers to.
  EXPECT_EQ(copy->FieldAt(0, field.Reset()), E_FAIL);
  EXPECT_EQ(copy->FieldAt(1, field.Reset()), S_OK);
  EXPECT_EQ(ContentEquals(copy, list), 1);

  auto duplicable = InterfacePtr<IDuplicable>::ConstructQuery(list);
  // A copy that emptied the target first would lose the fields here, because the source is the
  // same list.
  EXPECT_EQ(duplicable->CopyFrom(list.Get()), S_OK);
  EXPECT_EQ(list->FieldAt(1, field.Reset()), S_OK) << "a list copied onto itself keeps its fields";
  EXPECT_EQ(duplicable->CopyFrom(NewField(u"A").Get()), E_FAIL);
}

}  // namespace
