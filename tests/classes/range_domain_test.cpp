// The range domain: field types, membership at both ends for every numeric VARIANT type, nulls and
// refused types, limits converted to doubles and handed out as dates for a date domain, copies and
// comparisons (also against a string domain), a date domain stored through the workspace's domain
// store and read back from the reopened file, and a range bound to a field of a SQLite class whose
// default values the class checks against it.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>

#include "com/class_ids.h"
#include "com/error_codes.h"
#include "interfaces/classes.h"
#include "interfaces/domains.h"
#include "interfaces/properties.h"
#include "ole/hand_out.h"
#include "ole/stream.h"
#include "test_support/sqlite_fixture.h"
#include "wendle/bstring.h"
#include "wendle/duplicable.h"
#include "wendle/variant.h"
#include "../dictionary/class_double_registration.h"
#include "domain_equality.h"
#include "typed_value.h"
#include "validator_double.h"

namespace sqlite_test {
namespace {

using classes_test::Equal;

// Builds a range domain through the same setters a caller would use, with the field type set
// before the limits. A negative fieldType leaves the new domain's type unset. The checks are
// EXPECT and not ASSERT because gtest's ASSERT macros return without a value, which a function
// with a result can't do; after a failure the domain is still returned.
InterfacePtr<IAttributeDomain> NewRange(double minimum, double maximum, LONG fieldType = kFieldTypeDouble) {
  auto domain = Create<IAttributeDomain>(CLSID_RangeDomain);
  domain->SetName(BString(u"Span"));
  domain->SetDescription(BString(u"Spans"));
  if (fieldType >= 0) {
    EXPECT_EQ(domain->SetFieldType(fieldType), S_OK);
  }
  EXPECT_EQ(As<IRangeDomain>(domain)->SetMinValue(Variant(minimum)), S_OK);
  EXPECT_EQ(As<IRangeDomain>(domain)->SetMaxValue(Variant(maximum)), S_OK);
  return domain;
}

// Hands back the result code and the answer together, so one EXPECT_EQ can check both. Since 7 is
// neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), a MemberOf that returns without writing fails
// either comparison.
std::pair<HRESULT, VARIANT_BOOL> InRange(IAttributeDomain* domain, const VARIANT& value) {
  VARIANT_BOOL member = 7;  // neither answer
  const HRESULT hr = domain->MemberOf(value, &member);
  return {hr, member};
}

// The limit a getter hands out into a VT_I4 42 (to see whether it writes).
std::pair<HRESULT, Variant> Limit(IAttributeDomain* domain, bool minimum = true) {
  // The limits in these tests come back as VT_I2, VT_R8 or VT_DATE, so a result that is still
  // VT_I4 means the getter left the variable alone.
  Variant value(int32_t{42});
  auto range = As<IRangeDomain>(domain);
  const HRESULT hr = minimum ? range->MinValue(&value) : range->MaxValue(&value);
  return {hr, value};
}

// For each interface, '1' when `object` answers it, else '0'.
std::string Answers(IUnknown* object, std::initializer_list<IID> iids) {
  std::string answers;
  for (const IID& iid : iids) {
    void* found = nullptr;
    // Success alone is not enough: the pointer must be filled too, or the Release below would go
    // through null. That Release gives back the reference QueryInterface added, so the probe
    // leaves the object's count as it was.
    const bool answered = SUCCEEDED(object->QueryInterface(iid, &found)) && found;
    if (answered) static_cast<IUnknown*>(found)->Release();
    answers += answered ? '1' : '0';
  }
  return answers;
}

TEST(RangeDomainTest, ANewDomainAndItsInterfaces) {
  auto domain = Create<IAttributeDomain>(CLSID_RangeDomain);
  LONG number = 0;
  EXPECT_EQ(domain->FieldType(&number), S_OK);
  EXPECT_EQ(number, -1);
  EXPECT_EQ(domain->DomainType(&number), S_OK);
  EXPECT_EQ(number, kDomainTypeRange);
  EXPECT_EQ(domain->DomainID(&number), S_OK);
  EXPECT_EQ(number, -1);
  // Without a field type the getter still reports S_OK, so a caller can't tell from the result
  // code that no limit was written.
  const auto [hr, untouched] = Limit(domain.Get());
  EXPECT_EQ(hr, S_OK);
  EXPECT_EQ(untouched.vt, VT_I4) << "no field type: nothing written";
  // Membership works before a field type is set. Both limits start at zero, so 0 is a member and 1
  // is not.
  EXPECT_EQ(InRange(domain.Get(), Typed(VT_I4, 0)), std::make_pair(S_OK, VARIANT_BOOL(VARIANT_TRUE)));
  EXPECT_EQ(InRange(domain.Get(), Typed(VT_I4, 1)), std::make_pair(S_OK, VARIANT_BOOL(VARIANT_FALSE)));
  ASSERT_EQ(domain->SetFieldType(kFieldTypeInteger), S_OK);
  EXPECT_EQ(Limit(domain.Get()).second.vt, VT_I2) << "a new domain holds the 16-bit 0";

  // The digits follow the order of the list: the first six interfaces are answered, while
  // IPersistStream, ICodedValueSet and IStringDomain are not.
  EXPECT_EQ(Answers(domain.Get(), {IID_IAttributeDomain, IID_IDomainInternal, IID_IRangeDomain, IID_ISchemaLockControl,
                                    IID_IPersist, IID_IDuplicable, IID_IPersistStream, IID_ICodedValueSet, IID_IStringDomain}),
            std::string("111111000"));
  CLSID clsid{};
  EXPECT_EQ(As<IPersist>(domain)->GetClassID(&clsid), S_OK);
  EXPECT_EQ(clsid, CLSID_RangeDomain);
  // All five calls run while the list is built, before the loop starts. A null output pointer is
  // refused even though the domain has a field type and the tested value is of an accepted type.
  for (HRESULT refused : {domain->FieldType(nullptr), domain->DomainType(nullptr),
                          domain->MemberOf(Typed(VT_I4, 1), nullptr), As<IRangeDomain>(domain)->MinValue(nullptr),
                          As<IRangeDomain>(domain)->MaxValue(nullptr)})
    EXPECT_EQ(refused, E_POINTER);
}

TEST(RangeDomainTest, FieldTypesNumbersAndDatesOnly) {
  auto domain = Create<IAttributeDomain>(CLSID_RangeDomain);
  const struct {
    LONG type;
    HRESULT hr;
  } cases[] = {{kFieldTypeSmallInteger, S_OK}, {kFieldTypeString, E_INVALIDARG}, {kFieldTypeInteger, S_OK},
               {kFieldTypeOID, E_INVALIDARG},  {kFieldTypeSingle, S_OK},        {-1, E_INVALIDARG},
               {kFieldTypeDouble, S_OK},       {kFieldTypeBlob, E_INVALIDARG},  {kFieldTypeDate, S_OK},
               {kFieldTypeGeometry, E_INVALIDARG}};
  // Starts at the type of a new domain and then follows the last accepted type. One domain goes
  // through all cases in order, so after the string type is refused the small integer type set
  // just before it must still be there. The refused -1 also means that SetFieldType can't take a
  // type away again.
  LONG expected = -1;
  for (const auto& c : cases) {
    EXPECT_EQ(domain->SetFieldType(c.type), c.hr) << c.type;
    if (c.hr == S_OK) expected = c.type;
    LONG type = 0;
    domain->FieldType(&type);
    EXPECT_EQ(type, expected) << "a refused type keeps the old one: " << c.type;
  }
}

// The domain is of integer type, yet single, double and date values are accepted: the type of the
// value decides whether it can be tested, not the field type. Both limits belong to the range.
TEST(RangeDomainTest, MembershipAtBothEndsByValueType) {
  auto domain = NewRange(1, 10, kFieldTypeInteger);
  // The fractions show that values are compared unrounded. Rounding 0.999 up to 1 or cutting 10.5
  // down to 10 would make members of them. A null counts as a member, while an empty value is
  // refused.
  const struct {
    Variant value;
    HRESULT hr;
    VARIANT_BOOL member;
  } cases[] = {
      {Typed(VT_I2, 1), S_OK, VARIANT_TRUE},      {Typed(VT_I2, 0), S_OK, VARIANT_FALSE},
      {Typed(VT_I2, 5), S_OK, VARIANT_TRUE},      {Typed(VT_I4, 10), S_OK, VARIANT_TRUE},
      {Typed(VT_I4, 11), S_OK, VARIANT_FALSE},    {Typed(VT_I4, -1), S_OK, VARIANT_FALSE},
      {Typed(VT_R4, 5), S_OK, VARIANT_TRUE},      {Typed(VT_R4, 0.999), S_OK, VARIANT_FALSE},
      {Typed(VT_R4, 10), S_OK, VARIANT_TRUE},     {Typed(VT_R8, 1), S_OK, VARIANT_TRUE},
      {Typed(VT_R8, 0.999), S_OK, VARIANT_FALSE}, {Typed(VT_R8, 10.5), S_OK, VARIANT_FALSE},
      {Typed(VT_R8, 10), S_OK, VARIANT_TRUE},     {Typed(VT_DATE, 1), S_OK, VARIANT_TRUE},
      {Typed(VT_DATE, 10.25), S_OK, VARIANT_FALSE},
      {Typed(VT_NULL, 0), S_OK, VARIANT_TRUE},
      // Types the test does not take: refused, never members.
      {Typed(VT_EMPTY, 0), E_FAIL, VARIANT_FALSE}, {Variant(u"5"), E_FAIL, VARIANT_FALSE},
      {Typed(VT_BOOL, 1), E_FAIL, VARIANT_FALSE},  {Typed(VT_CY, 5), E_FAIL, VARIANT_FALSE},
      {Typed(VT_UI1, 5), E_FAIL, VARIANT_FALSE},   {Variant(static_cast<IUnknown*>(nullptr)), E_FAIL, VARIANT_FALSE},
  };
  for (const auto& c : cases) {
    // For the refused types the answer must be VARIANT_FALSE and not the 7 that InRange starts
    // with, so MemberOf writes its answer even when it returns E_FAIL.
    const auto [hr, member] = InRange(domain.Get(), c.value);
    EXPECT_EQ(hr, c.hr) << "type " << c.value.vt;
    EXPECT_EQ(member, c.member) << "type " << c.value.vt;
  }
  // A minimum above the maximum is kept, and then nothing is a member.
  ASSERT_EQ(As<IRangeDomain>(domain)->SetMinValue(Variant(12.0)), S_OK);
  // With the minimum at 12 and the maximum still at 10, the value 11 lies between the two numbers.
  // It would be a member if the domain put the limits in order, but it is below the minimum and
  // above the maximum.
  EXPECT_EQ(InRange(domain.Get(), Typed(VT_I4, 11)), std::make_pair(S_OK, VARIANT_BOOL(VARIANT_FALSE)));
  EXPECT_EQ(Limit(domain.Get()).second.dblVal, 12.0);
}

TEST(RangeDomainTest, LimitsAreDoublesHandedOutByTheFieldType) {
  auto domain = NewRange(0, 0, kFieldTypeInteger);
  auto range = As<IRangeDomain>(domain);
  EXPECT_EQ(range->SetMinValue(Typed(VT_I2, 3)), S_OK);
  // The 16-bit 3 comes back as a double, so the type of the value passed in is not kept.
  EXPECT_EQ(Limit(domain.Get()).second.vt, VT_R8);
  // Limits are more lenient than membership: a numeric text is converted here, while MemberOf
  // refuses the text 5 with E_FAIL.
  EXPECT_EQ(range->SetMinValue(Variant(u"2.5")), S_OK) << "a text holding a number";
  EXPECT_EQ(Limit(domain.Get()).second.dblVal, 2.5);
  // S_FALSE is a success code, so a caller testing with SUCCEEDED would miss that the limit was
  // not taken. A null is turned down in the same way and does not mean an open end.
  EXPECT_EQ(range->SetMinValue(Variant(u"low")), S_FALSE);
  EXPECT_EQ(range->SetMaxValue(Typed(VT_NULL, 0)), S_FALSE);
  EXPECT_EQ(Limit(domain.Get()).second.dblVal, 2.5) << "a value that is no number keeps the old limit";
  EXPECT_EQ(Limit(domain.Get(), false).second.dblVal, 0.0);

  // 2000-01-01 and noon of 2000-12-31, set as a date and as a double.
  const double newYear = 36526, lastNoon = 36891.5;
  ASSERT_EQ(range->SetMinValue(Typed(VT_DATE, newYear)), S_OK);
  ASSERT_EQ(range->SetMaxValue(Variant(lastNoon)), S_OK);
  // The limits are set once and the field type changes around them. The numbers survive each
  // change, and just the date type alters the tag they are handed out with, so a domain may get
  // its type after its limits.
  for (LONG type : {kFieldTypeSmallInteger, kFieldTypeInteger, kFieldTypeSingle, kFieldTypeDouble, kFieldTypeDate}) {
    ASSERT_EQ(domain->SetFieldType(type), S_OK);
    const VARTYPE expected = type == kFieldTypeDate ? VT_DATE : VT_R8;
    const auto [minHr, minimum] = Limit(domain.Get());
    const auto [maxHr, maximum] = Limit(domain.Get(), false);
    EXPECT_EQ(minHr, S_OK);
    EXPECT_EQ(maxHr, S_OK);
    EXPECT_EQ(minimum.vt, expected) << type;
    EXPECT_EQ(maximum.vt, expected) << type;
    // Reading dblVal is right for VT_DATE too, because a VARIANT keeps a date as a double in the
    // same storage.
    EXPECT_EQ(minimum.dblVal, newYear) << type;
    EXPECT_EQ(maximum.dblVal, lastNoon) << type;
  }
  // The loop ends with the date type. Noon itself is the maximum and still a member; 0.01 of a day
  // later, about 14 minutes, is not.
  EXPECT_EQ(InRange(domain.Get(), Typed(VT_DATE, lastNoon)), std::make_pair(S_OK, VARIANT_BOOL(VARIANT_TRUE)));
  EXPECT_EQ(InRange(domain.Get(), Typed(VT_DATE, lastNoon + 0.01)), std::make_pair(S_OK, VARIANT_BOOL(VARIANT_FALSE)));
}

TEST(RangeDomainTest, CopiesAndComparisons) {
  auto domain = NewRange(1, 10);
  // Owner, ID and merge policy get values of their own here, so that the checks on the copy can
  // tell what was carried over from what a new domain starts with.
  domain->SetOwner(BString(u"someone"));
  domain->SetDomainID(7);
  domain->SetMergePolicy(1);

  InterfacePtr<IUnknown> copy;
  ASSERT_EQ(As<IDuplicable>(domain)->Duplicate(copy.Reset()), S_OK);
  auto copied = As<IAttributeDomain>(copy);
  LONG number = 0;
  // The comma expression runs the getter first and then yields the number it wrote. The result
  // code is dropped, so a failing getter would show up as the number left from before.
  EXPECT_EQ((copied->DomainID(&number), number), -1) << "the ID is not copied";
  EXPECT_EQ((copied->FieldType(&number), number), kFieldTypeDouble);
  EXPECT_EQ((copied->MergePolicy(&number), number), 1);
  BString owner;
  copied->Owner(&owner);
  EXPECT_EQ(WideTextOf(owner), u"someone");
  EXPECT_EQ(Limit(copied.Get(), false).second.dblVal, 10.0);
  // Equal although the IDs differ, 7 against -1.
  EXPECT_EQ(Equal(domain.Get(), copied.Get(), S_OK), VARIANT_TRUE);
  VARIANT_BOOL equal = VARIANT_FALSE;
  EXPECT_EQ(As<IDuplicable>(domain)->ContentEquals(copy.Get(), &equal), S_OK);
  EXPECT_EQ(equal, VARIANT_TRUE);
  // The copy has equal content but is another object, so identity and equality give different
  // answers for the same pair.
  EXPECT_EQ(As<IDuplicable>(domain)->SameInstance(copy.Get(), &equal), S_FALSE);
  EXPECT_EQ(As<IDuplicable>(domain)->SameInstance(domain.Get(), &equal), S_OK);
  EXPECT_EQ(equal, VARIANT_TRUE);

  // A new domain (16-bit limits) and its copy (double limits) hold the same numbers.
  auto fresh = Create<IAttributeDomain>(CLSID_RangeDomain);
  ASSERT_EQ(fresh->SetFieldType(kFieldTypeInteger), S_OK);
  ASSERT_EQ(As<IDuplicable>(fresh)->Duplicate(copy.Reset()), S_OK);
  // The comparison goes by the number and not by the VARIANT type, so a 16-bit 0 equals a double
  // 0.
  EXPECT_EQ(Equal(fresh.Get(), As<IAttributeDomain>(copy).Get(), S_OK), VARIANT_TRUE);

  // Owner, ID and the case of name and description are not compared; the rest is.
  const struct {
    const char16_t* what;
    void (*change)(IAttributeDomain*);
    HRESULT hr;
  } cases[] = {
      {u"owner", [](IAttributeDomain* d) { d->SetOwner(BString(u"other")); }, S_OK},
      {u"ID", [](IAttributeDomain* d) { d->SetDomainID(3); }, S_OK},
      {u"name case", [](IAttributeDomain* d) { d->SetName(BString(u"SPAN")); }, S_OK},
      {u"description case", [](IAttributeDomain* d) { d->SetDescription(BString(u"spans")); }, S_OK},
      {u"name", [](IAttributeDomain* d) { d->SetName(BString(u"Spin")); }, S_FALSE},
      {u"merge policy", [](IAttributeDomain* d) { d->SetMergePolicy(2); }, S_FALSE},
      {u"split policy", [](IAttributeDomain* d) { d->SetSplitPolicy(1); }, S_FALSE},
      {u"field type", [](IAttributeDomain* d) { d->SetFieldType(kFieldTypeSingle); }, S_FALSE},
      {u"minimum", [](IAttributeDomain* d) { As<IRangeDomain>(d)->SetMinValue(Variant(1.5)); }, S_FALSE},
      {u"maximum", [](IAttributeDomain* d) { As<IRangeDomain>(d)->SetMaxValue(Typed(VT_I4, 11)); }, S_FALSE},
  };
  for (const auto& c : cases) {
    // Each case changes a fresh copy, so one difference can't hide or add to another.
    InterfacePtr<IUnknown> changed;
    ASSERT_EQ(As<IDuplicable>(domain)->Duplicate(changed.Reset()), S_OK);
    c.change(As<IAttributeDomain>(changed).Get());
    EXPECT_EQ(Equal(domain.Get(), As<IAttributeDomain>(changed).Get(), c.hr), c.hr == S_OK ? VARIANT_TRUE : VARIANT_FALSE)
        << Utf16ToUtf8(c.what);
  }
  EXPECT_EQ(As<IDomainInternal>(domain)->ContentsEqual(nullptr, &equal), E_POINTER);
  EXPECT_EQ(As<IDomainInternal>(domain)->ContentsEqual(domain.Get(), nullptr), E_POINTER);
  EXPECT_EQ(As<IDomainInternal>(domain)->CopyTo(nullptr), E_POINTER);

  // Copied into a string domain: the common part goes over, then E_NOINTERFACE. Compared with a
  // string domain of the same common part: E_NOINTERFACE; through IDuplicable another class.
  auto text = Create<IAttributeDomain>(CLSID_StringDomain);
  // A failed CopyTo may already have changed its target: here the string domain has taken the name
  // although the call reports E_NOINTERFACE.
  EXPECT_EQ(As<IDomainInternal>(domain)->CopyTo(text.Get()), E_NOINTERFACE);
  BString name;
  text->Name(&name);
  EXPECT_EQ(WideTextOf(name), u"Span");
  EXPECT_EQ((text->FieldType(&number), number), -1) << "the string domain refused the double type";
  EXPECT_EQ(Equal(domain.Get(), text.Get(), E_NOINTERFACE), VARIANT_FALSE);
  EXPECT_EQ(As<IDuplicable>(domain)->CopyFrom(text.Get()), E_FAIL);
  EXPECT_EQ(As<IDuplicable>(domain)->ContentEquals(text.Get(), &equal), S_FALSE);
  EXPECT_EQ(equal, VARIANT_FALSE);

  // CopyFrom takes the other range's content.
  auto other = NewRange(-5, 5, kFieldTypeSmallInteger);
  // The two differed in field type (double against small integer), limits and merge policy, so
  // being equal afterwards shows that CopyFrom replaced all of these.
  ASSERT_EQ(As<IDuplicable>(domain)->CopyFrom(other.Get()), S_OK);
  EXPECT_EQ(Equal(domain.Get(), other.Get(), S_OK), VARIANT_TRUE);
}

class RangeDomainStoreTest : public SqliteTest {
 protected:
  // A derived destructor's body runs before the base class is torn down, so PendingError is called
  // while the fixture's own state still exists.
  ~RangeDomainStoreTest() override { PendingError(); }

  // Asks the workspace anew on each call, so no store pointer obtained before Reopen is used after
  // it.
  InterfacePtr<IWorkspaceDomainStore> Store() { return As<IWorkspaceDomainStore>(workspace_); }
  // A failed lookup is recorded but does not stop the test, so the caller goes on with whatever
  // FindDomain left in the pointer.
  InterfacePtr<IAttributeDomain> Find(const char16_t* name) {
    InterfacePtr<IAttributeDomain> domain;
    EXPECT_EQ(Store()->FindDomain(BString(name), domain.Reset()), S_OK) << Utf16ToUtf8(name);
    return domain;
  }
};

TEST_F(RangeDomainStoreTest, DateLimitsReadBackAsDatesFromTheReopenedFile) {
  const double newYear = 36526, lastNoon = 36891.5;
  auto dates = NewRange(0, 0, kFieldTypeDate);
  // NewRange gives each domain the name Span, and the domains are looked up by name later, so each
  // needs one of its own.
  dates->SetName(BString(u"Season"));
  As<IRangeDomain>(dates)->SetMinValue(Typed(VT_DATE, newYear));
  As<IRangeDomain>(dates)->SetMaxValue(Typed(VT_DATE, lastNoon));
  auto depths = NewRange(-0.5, 12.25, kFieldTypeDouble);
  depths->SetName(BString(u"Depth"));
  for (IAttributeDomain* domain : {dates.Get(), depths.Get()}) {
    LONG id = -1;
    ASSERT_EQ(Store()->AddDomain(domain, &id), S_OK) << Utf16ToUtf8(PendingError());
  }
  // The two domain objects built above stay in memory and serve below as the expected content for
  // what is read from the file.
  Reopen();
  auto season = Find(u"Season");
  LONG type = 0;
  EXPECT_EQ((season->DomainType(&type), type), kDomainTypeRange);
  EXPECT_EQ((season->FieldType(&type), type), kFieldTypeDate);
  const auto [minHr, minimum] = Limit(season.Get());
  const auto [maxHr, maximum] = Limit(season.Get(), false);
  EXPECT_EQ(minHr, S_OK);
  EXPECT_EQ(minimum.vt, VT_DATE);
  EXPECT_EQ(minimum.dblVal, newYear);
  EXPECT_EQ(maxHr, S_OK);
  EXPECT_EQ(maximum.vt, VT_DATE);
  EXPECT_EQ(maximum.dblVal, lastNoon);
  EXPECT_EQ(InRange(season.Get(), Typed(VT_DATE, newYear)), std::make_pair(S_OK, VARIANT_BOOL(VARIANT_TRUE)));
  EXPECT_EQ(InRange(season.Get(), Typed(VT_DATE, newYear - 1)), std::make_pair(S_OK, VARIANT_BOOL(VARIANT_FALSE)));
  // The ID takes no part in the comparison, so this leaves the result unchanged; depths is
  // compared below without it.
  dates->SetDomainID(-1);
  EXPECT_EQ(Equal(dates.Get(), season.Get(), S_OK), VARIANT_TRUE);
  EXPECT_EQ(Equal(depths.Get(), Find(u"Depth").Get(), S_OK), VARIANT_TRUE);

  // A copy of a stored domain belongs to no workspace.
  InterfacePtr<IWorkspace> bound;
  EXPECT_EQ(As<IDomainInternal>(season)->BoundWorkspace(bound.Reset()), S_OK);
  InterfacePtr<IUnknown> copy;
  ASSERT_EQ(As<IDuplicable>(season)->Duplicate(copy.Reset()), S_OK);
  // S_FALSE counts as success, so a caller has to look at the pointer, or compare with S_OK,
  // before using the workspace.
  EXPECT_EQ(As<IDomainInternal>(copy)->BoundWorkspace(bound.Reset()), S_FALSE);
  EXPECT_FALSE(bound);
}

// A range bound to the field HEIGHT of a SQLite class: the class takes as a default only values of
// the range, and clears a default outside it when the domain is bound.
class RangeDomainOnAFieldTest : public SqliteTest {
 protected:
  void SetUp() override {
    SqliteTest::SetUp();
    table = CreateTable(u"POLES", MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"HEIGHT", kFieldTypeDouble}}));
    changes = As<IClassSchemaChange>(table.Get());
  }
  ~RangeDomainOnAFieldTest() override { PendingError(); }

  std::u16string StoredDefault() {
    const auto rows =
        PlainConnection(path_).Rows("SELECT DefaultValueNumber FROM GDB_FieldInfo WHERE FieldName = 'HEIGHT'");
    return rows.empty() ? u"<none>" : Wide(rows[0]);
  }

  // Declared before the table pointers on purpose of order: members are built before SetUp runs,
  // so the double is registered when the table is created, and they are destroyed in reverse, so
  // the pointers are released before the registration ends.
  dictionary_test::ClassDoubleRegistration<classes_test::ValidatorDouble> validatorClass{CLSID_ObjectClassValidator};
  InterfacePtr<IRowTable> table;
  InterfacePtr<IClassSchemaChange> changes;
};

TEST_F(RangeDomainOnAFieldTest, DefaultsAreCheckedAgainstTheRange) {
  // Without a domain on the field, 20 is accepted; it becomes an outsider when the range 1 to 10
  // is bound.
  ASSERT_EQ(changes->AlterFieldDefaultValue(BString(u"HEIGHT"), Variant(20.0)), S_OK);
  auto heights = NewRange(1, 10);
  // Binding succeeds with S_OK even though it drops the existing default, so the result code gives
  // no hint of the loss.
  ASSERT_EQ(changes->AlterFieldDomain(BString(u"HEIGHT"), heights.Get()), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(StoredDefault(), u"NULL") << "20 lies outside the range";
  // The outcomes match MemberOf: a number outside the range gives kDefaultNotInDomain, a null
  // passes as a member, and a text, which MemberOf can't test, gives E_FAIL even though 5 would
  // lie inside.
  const struct {
    Variant value;
    HRESULT hr;
  } cases[] = {{Variant(1.0), S_OK},           {Typed(VT_I4, 10), S_OK},          {Typed(VT_R4, 0.5), kDefaultNotInDomain},
               {Variant(10.5), kDefaultNotInDomain}, {Typed(VT_I2, 4), S_OK},     {Typed(VT_NULL, 0), S_OK},
               {Variant(u"5"), E_FAIL}};
  for (const auto& c : cases) {
    EXPECT_EQ(changes->AlterFieldDefaultValue(BString(u"HEIGHT"), c.value), c.hr) << "type " << c.value.vt;
    PendingError();
  }
  // The last default accepted in the loop was null, so the stored 10.0 must come from this call.
  // It is the maximum itself, and the decimal point shows that it is stored as a real number.
  ASSERT_EQ(changes->AlterFieldDefaultValue(BString(u"HEIGHT"), Variant(10.0)), S_OK);
  EXPECT_EQ(StoredDefault(), u"10.0");
}

}  // namespace
}  // namespace sqlite_test
