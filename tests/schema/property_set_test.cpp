/*
 * Tests the property set behind CLSID_PropertySet, an ordered list of named VARIANT values,
 * through three interfaces of the same object. IPropertyCollection reads and changes it,
 * IPersistStream saves and loads it, and IDuplicable copies and compares it. The helpers build
 * values of chosen types and arrays, and the persistence tests compare saved bytes with streams
 * put together by hand. Order matters throughout: a removal moves the last property into the gap,
 * and the saved bytes follow the order of the set.
 */
#include "schema/property_set.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "com/class_ids.h"
#include "com/error_codes.h"
#include "com/interface_ptr.h"
#include "ole/bstr.h"
#include "ole/error_info.h"
#include "ole/safearray.h"
#include "schema/persisted_stream_support.h"
#include "wendle/bstring.h"
#include "wendle/variant.h"

namespace {

using namespace schema_test;

InterfacePtr<IPropertyCollection> NewSet() {
  InterfacePtr<IPropertyCollection> set;
  EXPECT_EQ(set.CreateInstance(CLSID_PropertySet, nullptr, CLSCTX_INPROC_SERVER), S_OK);
  return set;
}

// A value of type `vt` whose value area holds `bits`.
Variant Typed(VARTYPE vt, int64_t bits) {
  VARIANT v;
  VariantInit(&v);
  v.vt = vt;
  // Fills the whole eight-byte area; on a little-endian machine a narrower type reads its low
  // bytes, so -5 is also -5 as VT_I2 and 200 is 200 as VT_UI1.
  v.llVal = bits;
  Variant held;
  held.Attach(v);
  return held;
}
Variant Date(double days) {
  Variant v(days);
  // A date is stored as a double in the same place, so changing the type tag is enough.
  v.vt = VT_DATE;
  return v;
}

// A VT_ARRAY|vt value of `count` elements holding `data` (fixed-size types).
Variant RawArray(VARTYPE vt, ULONG count, const void* data = nullptr) {
  // The new array's elements start zeroed, which is what they stay without data. Strings and
  // variants must not be passed as data, since a raw copy would duplicate their pointers;
  // TextArray and ValueArray fill theirs afterwards.
  SAFEARRAY* array = SafeArrayCreateVector(vt, 0, count);
  void* at = nullptr;
  SafeArrayAccessData(array, &at);
  if (data) std::memcpy(at, data, count * SafeArrayGetElemsize(array));
  SafeArrayUnaccessData(array);
  VARIANT v;
  VariantInit(&v);
  v.vt = VARTYPE(VT_ARRAY | vt);
  v.parray = array;
  Variant held;
  // Hands the array over to held, which is why v is not cleared here.
  held.Attach(v);
  return held;
}
Variant TextArray(std::vector<const char16_t*> texts) {
  Variant v = RawArray(VT_BSTR, ULONG(texts.size()));
  BSTR* at = nullptr;
  SafeArrayAccessData(v.parray, reinterpret_cast<void**>(&at));
  // The array owns these strings and frees them when it is destroyed.
  for (size_t i = 0; i < texts.size(); ++i) at[i] = SysAllocString(texts[i]);
  SafeArrayUnaccessData(v.parray);
  return v;
}
Variant ValueArray(const std::vector<Variant>& values) {
  Variant v = RawArray(VT_VARIANT, ULONG(values.size()));
  VARIANT* at = nullptr;
  SafeArrayAccessData(v.parray, reinterpret_cast<void**>(&at));
  // VariantCopy clears its target first, so it needs a valid VARIANT there; the zeroed elements
  // are VT_EMPTY and qualify.
  for (size_t i = 0; i < values.size(); ++i) VariantCopy(&at[i], &values[i]);
  SafeArrayUnaccessData(v.parray);
  return v;
}

HRESULT Set(IPropertyCollection* set, const char16_t* name, const Variant& value) {
  return set->SetProperty(BString(name), value);
}
Variant Get(IPropertyCollection* set, const char16_t* name) {
  Variant value;
  EXPECT_EQ(set->GetProperty(BString(name), &value), S_OK);
  return value;
}

// The names of the set in its order.
std::vector<std::u16string> Names(IPropertyCollection* set) {
  Variant names, values;
  EXPECT_EQ(set->GetAllProperties(&names, &values), S_OK);
  // The texts are copied out because the array's strings go away with names on return.
  std::vector<std::u16string> result;
  BSTR* at = nullptr;
  SafeArrayAccessData(names.parray, reinterpret_cast<void**>(&at));
  for (LONG i = 0; i < LONG(names.parray->rgsabound[0].cElements); ++i) result.emplace_back(at[i]);
  SafeArrayUnaccessData(names.parray);
  return result;
}

bool Equal(IPropertyCollection* a, IPropertyCollection* b) {
  // Text values must match in case for this comparison, but the order of the properties does not
  // count.
  VARIANT_BOOL equal = VARIANT_FALSE;
  EXPECT_EQ(a->PropertiesEqual(b, &equal), S_OK);
  return equal == VARIANT_TRUE;
}

TEST(PropertySetTest, NamesMatchWithoutCaseAndKeepTheirFirstSpelling) {
  auto set = NewSet();
  ASSERT_EQ(Set(set.Get(), u"Server", Variant(u"alpha")), S_OK);
  // Finds the entry "Server" and replaces its value, leaving the name as first written.
  ASSERT_EQ(Set(set.Get(), u"SERVER", Variant(u"beta")), S_OK);
  LONG count = 0;
  EXPECT_EQ(set->PropertyCount(&count), S_OK);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(Names(set.Get()), std::vector<std::u16string>{u"Server"});
  EXPECT_EQ(std::u16string(Get(set.Get(), u"server").bstrVal), u"beta");
}

TEST(PropertySetTest, MissingNamesFailAndGetPropertiesReportsThem) {
  auto set = NewSet();
  Set(set.Get(), u"A", Variant(1));
  Set(set.Get(), u"B", Variant(2));

  Variant value;
  EXPECT_EQ(set->GetProperty(BString(u"C"), &value), E_FAIL);
  EXPECT_EQ(value.vt, VT_EMPTY);

  // Clears any earlier error object of this thread, so that the one fetched below must come from
  // GetProperties.
  SetErrorInfo(0, nullptr);
  Variant values;
  // One missing name fails the whole call: no values come back for a and b either.
  EXPECT_EQ(set->GetProperties(TextArray({u"a", u"C", u"b"}), &values), kPropertyNotFound);
  EXPECT_EQ(values.vt, VT_EMPTY);
  IErrorInfo* error = nullptr;
  EXPECT_EQ(GetErrorInfo(0, &error), S_OK);
  ASSERT_NE(error, nullptr);
  // GetErrorInfo passes its reference to the caller.
  error->Release();

  // Asking for no names succeeds, yet gives an empty value and not an array of length 0.
  EXPECT_EQ(set->GetProperties(TextArray({}), &values), S_OK);
  EXPECT_EQ(values.vt, VT_EMPTY);
  // The names have to be an array of BSTR; a VARIANT array is refused even though its text names
  // an existing property.
  EXPECT_EQ(set->GetProperties(ValueArray({Variant(u"A")}), &values), E_INVALIDARG);

  // Values come back in the order asked for, b then a, and not in the order of the set.
  ASSERT_EQ(set->GetProperties(TextArray({u"b", u"a"}), &values), S_OK);
  ASSERT_EQ(values.vt, VT_ARRAY | VT_VARIANT);
  VARIANT* got = nullptr;
  SafeArrayAccessData(values.parray, reinterpret_cast<void**>(&got));
  EXPECT_EQ(got[0].lVal, 2);
  EXPECT_EQ(got[1].lVal, 1);
  SafeArrayUnaccessData(values.parray);
}

TEST(PropertySetTest, SetPropertiesNeedsOneValuePerName) {
  auto set = NewSet();
  EXPECT_EQ(set->SetProperties(TextArray({u"A", u"B", u"C"}), ValueArray({Variant(1), Variant(2)})), E_INVALIDARG);
  // The lengths agree here, but the values have to be an array of VARIANT.
  EXPECT_EQ(set->SetProperties(TextArray({u"A"}), TextArray({u"x"})), E_INVALIDARG);
  // Neither refused call stored a part of its names.
  EXPECT_EQ(Names(set.Get()), std::vector<std::u16string>{});

  // The pairs are applied in order: "a" finds the "A" set just before and turns its 1 into 3.
  ASSERT_EQ(set->SetProperties(TextArray({u"A", u"B", u"a"}), ValueArray({Variant(1), Variant(2), Variant(3)})), S_OK);
  EXPECT_EQ(Names(set.Get()), (std::vector<std::u16string>{u"A", u"B"}));
  EXPECT_EQ(Get(set.Get(), u"A").lVal, 3);
}

TEST(PropertySetTest, RemovalMovesTheLastPropertyIntoTheGap) {
  auto set = NewSet();
  for (const char16_t* name : {u"A", u"B", u"C"}) Set(set.Get(), name, Variant(0));
  EXPECT_EQ(set->RemoveProperty(BString(u"a")), S_OK);
  // C, the last of A, B, C, moves into the first place, so B keeps its own.
  EXPECT_EQ(Names(set.Get()), (std::vector<std::u16string>{u"C", u"B"}));
  EXPECT_EQ(set->RemoveProperty(BString(u"A")), S_FALSE);
}

TEST(PropertySetTest, EqualityComparesValuesByTypeAndTextCaseAsAsked) {
  auto a = NewSet(), b = NewSet();
  Set(a.Get(), u"Name", Variant(u"abc"));
  Set(b.Get(), u"name", Variant(u"ABC"));
  // Starts as true, so the false expected below must have been written by the call.
  VARIANT_BOOL equal = VARIANT_TRUE;
  EXPECT_EQ(a->PropertiesEqual(b.Get(), &equal), S_OK);
  EXPECT_EQ(equal, VARIANT_FALSE);
  EXPECT_EQ(a->PropertiesEqualNoCase(b.Get(), &equal), S_OK);
  EXPECT_EQ(equal, VARIANT_TRUE);

  // Same texts but another type differ; a name the other lacks is the other's E_FAIL.
  Set(b.Get(), u"name", Variant(int32_t(7)));
  EXPECT_EQ(a->PropertiesEqualNoCase(b.Get(), &equal), S_OK);
  EXPECT_EQ(equal, VARIANT_FALSE);
  auto c = NewSet();
  Set(c.Get(), u"Other", Variant(u"abc"));
  EXPECT_EQ(a->PropertiesEqual(c.Get(), &equal), E_FAIL);

  // Text arrays compare exactly even when case is ignored.
  Set(a.Get(), u"Name", TextArray({u"x", u"y"}));
  Set(c.Get(), u"Name", TextArray({u"X", u"y"}));
  // Leaves one property in each set, so that the case of "x" decides the result.
  c->RemoveProperty(BString(u"Other"));
  EXPECT_EQ(a->PropertiesEqualNoCase(c.Get(), &equal), S_OK);
  EXPECT_EQ(equal, VARIANT_FALSE);

  // A value of a type the comparison does not know.
  Set(a.Get(), u"Name", Typed(VT_DECIMAL, 0));
  Set(c.Get(), u"Name", Typed(VT_DECIMAL, 0));
  EXPECT_EQ(a->PropertiesEqual(c.Get(), &equal), E_INVALIDARG);
  EXPECT_EQ(a->PropertiesEqualNoCase(c.Get(), &equal), E_INVALIDARG);
}

TEST(PropertySetTest, SavesTheLayoutByteForByteAndLoadsItBack) {
  auto set = NewSet();
  Set(set.Get(), u"Count", Variant(int32_t(7)));
  Set(set.Get(), u"Server", Variant(u"gis"));
  Set(set.Get(), u"When", Date(45000.5));
  Set(set.Get(), u"Nothing", Typed(VT_NULL, 0));
  Set(set.Get(), u"Blob", RawArray(VT_UI1, 0));

  // The layout is an int16 version and an int32 count, then for each property its name, a uint16
  // type and the value. The entry "Count" takes 4 + 10 bytes for the name, 2 for the type and 4
  // for the number, 20 in all. VT_NULL writes nothing after its type, and an empty array just its
  // element count.
  const Bytes expected = LittleEndian<int16_t>(1) + LittleEndian<int32_t>(5) +
                         TextBytes(u"Count") + LittleEndian<uint16_t>(VT_I4) + LittleEndian<int32_t>(7) +
                         TextBytes(u"Server") + LittleEndian<uint16_t>(VT_BSTR) + TextBytes(u"gis") +
                         TextBytes(u"When") + LittleEndian<uint16_t>(VT_DATE) + LittleEndian<double>(45000.5) +
                         TextBytes(u"Nothing") + LittleEndian<uint16_t>(VT_NULL) +
                         TextBytes(u"Blob") + LittleEndian<uint16_t>(VT_ARRAY | VT_UI1) + LittleEndian<int32_t>(0);
  EXPECT_EQ(SavedBytes(set.Get()), expected);

  auto loaded = NewSet();
  // Loading has to drop this property, since it replaces the content and does not add to it.
  Set(loaded.Get(), u"Stale", Variant(1));
  ASSERT_EQ(LoadBytes(loaded.Get(), expected), S_OK);
  EXPECT_TRUE(Equal(loaded.Get(), set.Get()));
  // Saving again also proves that the order survived, which Equal would not notice.
  EXPECT_EQ(SavedBytes(loaded.Get()), expected);
}

TEST(PropertySetTest, EverySavableTypeRoundTrips) {
  const int16_t shorts[] = {-2, 3};
  const double doubles[] = {1.5, -0.25, 1e300};
  const uint8_t bytes[] = {0, 1, 255};
  auto inner = NewSet();
  Set(inner.Get(), u"Nested", Variant(u"yes"));

  auto set = NewSet();
  Set(set.Get(), u"Empty", Variant());
  Set(set.Get(), u"I2", Typed(VT_I2, -5));
  Set(set.Get(), u"Bool", Variant(true));
  // The float's bit pattern goes into the low four bytes; passing 2.5 itself would convert it to
  // the integer 2.
  Set(set.Get(), u"R4", Typed(VT_R4, std::bit_cast<int32_t>(2.5f)));
  // The cast makes the number negative, and its low 32 bits remain the error code.
  Set(set.Get(), u"Error", Typed(VT_ERROR, int32_t(0x80004005)));
  Set(set.Get(), u"R8", Variant(3.25));
  Set(set.Get(), u"CY", Typed(VT_CY, 123456789));
  Set(set.Get(), u"UI1", Typed(VT_UI1, 200));
  Set(set.Get(), u"Text", Variant(u"a\u00e9\u4e2d"));
  Set(set.Get(), u"Shorts", RawArray(VT_I2, 2, shorts));
  Set(set.Get(), u"Doubles", RawArray(VT_R8, 3, doubles));
  Set(set.Get(), u"Bytes", RawArray(VT_UI1, 3, bytes));
  // The empty text in the middle must keep its place and not shift the one after it.
  Set(set.Get(), u"Texts", TextArray({u"one", u"", u"three"}));
  Set(set.Get(), u"Set", Variant(static_cast<IUnknown*>(inner.Get())));

  const Bytes saved = SavedBytes(set.Get());
  auto loaded = NewSet();
  ASSERT_EQ(LoadBytes(loaded.Get(), saved), S_OK);
  // Comparing the bytes of a second save checks types, values and order in one step.
  EXPECT_EQ(SavedBytes(loaded.Get()), saved);

  // The nested set comes back as a new set with the same content.
  Variant nested = Get(loaded.Get(), u"Set");
  ASSERT_EQ(nested.vt, VT_UNKNOWN);
  InterfacePtr<IPropertyCollection> nestedSet;
  ASSERT_EQ(nestedSet.QueryFrom(nested.punkVal), S_OK);
  EXPECT_NE(nestedSet.Get(), inner.Get());
  EXPECT_TRUE(Equal(nestedSet.Get(), inner.Get()));
}

TEST(PropertySetTest, ValuesOfOtherTypesCannotBeSaved) {
  struct Case {
    Variant value;
    HRESULT expected;
  };
  // Two dimensions of two elements each, both starting at index 0.
  const SAFEARRAYBOUND bounds[] = {{2, 0}, {2, 0}};
  VARIANT grid;
  VariantInit(&grid);
  grid.vt = VT_ARRAY | VT_I4;
  grid.parray = SafeArrayCreate(VT_I4, 2, bounds);
  Variant twoDimensions;
  twoDimensions.Attach(grid);
  // The two unsuitable arrays fail with E_INVALIDARG, the two single values of unsupported types
  // with E_FAIL.
  Case cases[] = {{ValueArray({Variant(1)}), E_INVALIDARG},
                  {twoDimensions, E_INVALIDARG},
                  {Typed(VT_DECIMAL, 0), E_FAIL},
                  {Typed(VT_I8, 1), E_FAIL}};
  for (const Case& c : cases) {
    auto set = NewSet();
    // The set takes such a value without complaint; it is Save that fails. Had the value been
    // turned away here, the empty set would save with S_OK.
    Set(set.Get(), u"Value", c.value);
    InterfacePtr<IPersistStream> persist;
    persist.QueryFrom(set);
    InterfacePtr<IStream> stream;
    stream.Attach(CreateMemoryStream());
    EXPECT_EQ(persist->Save(stream.Get(), TRUE), c.expected) << c.value.vt;
  }
}

TEST(PropertySetTest, AnObjectThatCannotSaveItselfFailsTheSave) {
  auto set = NewSet();
  // A memory stream serves as an object without IPersistStream.
  InterfacePtr<IStream> notPersistable;
  notPersistable.Attach(CreateMemoryStream());
  Set(set.Get(), u"Object", Variant(static_cast<IUnknown*>(notPersistable.Get())));
  InterfacePtr<IPersistStream> persist;
  persist.QueryFrom(set);
  InterfacePtr<IStream> stream;
  stream.Attach(CreateMemoryStream());
  // The failed query for that interface becomes the result of the whole save.
  EXPECT_EQ(persist->Save(stream.Get(), TRUE), E_NOINTERFACE);
}

TEST(PropertySetTest, ANewerVersionIsRefusedAndTheSetKept) {
  auto set = NewSet();
  Set(set.Get(), u"Keep", Variant(1));
  // Apart from its version 2 this is a complete stream of an empty set. If it were accepted,
  // "Keep" would be gone, so the version has to be checked before the old content is dropped.
  EXPECT_EQ(LoadBytes(set.Get(), LittleEndian<int16_t>(2) + LittleEndian<int32_t>(0)), E_FAIL);
  EXPECT_EQ(Get(set.Get(), u"Keep").lVal, 1);
}

TEST(PropertySetTest, AfterLoadingANameTwiceGetSeesWhatSetChanged) {
  // Loading does not merge names that differ in case, so the set holds two entries, A = 1 and a =
  // 2. Get, SetProperty and RemoveProperty must then all settle on the first match: Get answers 1,
  // setting "a" makes that same entry 3, and removing "A" takes it out, after which the second
  // entry with 2 is found.
  const Bytes twice = LittleEndian<int16_t>(1) + LittleEndian<int32_t>(2) +
                      TextBytes(u"A") + LittleEndian<uint16_t>(VT_I4) + LittleEndian<int32_t>(1) +
                      TextBytes(u"a") + LittleEndian<uint16_t>(VT_I4) + LittleEndian<int32_t>(2);
  auto set = NewSet();
  ASSERT_EQ(LoadBytes(set.Get(), twice), S_OK);
  EXPECT_EQ(Get(set.Get(), u"A").lVal, 1);
  ASSERT_EQ(Set(set.Get(), u"a", Variant(3)), S_OK);
  EXPECT_EQ(Get(set.Get(), u"A").lVal, 3);
  ASSERT_EQ(set->RemoveProperty(BString(u"A")), S_OK);
  EXPECT_EQ(Get(set.Get(), u"A").lVal, 2);
}

// Gives each test a fresh set with A = 1 and B = "two", in that order.
class PropertySetDuplicableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Set(set.Get(), u"A", Variant(1));
    Set(set.Get(), u"B", Variant(u"two"));
    // A failure here keeps the test body from running with a null duplicable.
    ASSERT_EQ(duplicable.QueryFrom(set), S_OK);
  }
  InterfacePtr<IPropertyCollection> set = NewSet();
  // A second interface of the object in set, so a change made through one shows through the other.
  InterfacePtr<IDuplicable> duplicable;
};

TEST_F(PropertySetDuplicableTest, ACopyEqualsItsSourceUntilTheOrderChanges) {
  InterfacePtr<IUnknown> copy;
  ASSERT_EQ(duplicable->Duplicate(copy.Reset()), S_OK);
  VARIANT_BOOL equal = VARIANT_FALSE;
  EXPECT_EQ(duplicable->ContentEquals(copy.Get(), &equal), S_OK);
  EXPECT_EQ(equal, VARIANT_TRUE);

  auto copySet = InterfacePtr<IPropertyCollection>::ConstructQuery(copy);
  // Removing A moves B to the front, and setting A again appends it: the copy is now B, A against
  // A, B in the source. PropertiesEqual still finds them equal, ContentEquals does not.
  copySet->RemoveProperty(BString(u"A"));
  Set(copySet.Get(), u"A", Variant(1));
  EXPECT_TRUE(Equal(set.Get(), copySet.Get()));
  EXPECT_EQ(duplicable->ContentEquals(copy.Get(), &equal), S_OK);
  EXPECT_EQ(equal, VARIANT_FALSE);
  // A null object is a valid question here, answered with false.
  EXPECT_EQ(duplicable->ContentEquals(nullptr, &equal), S_OK);
  EXPECT_EQ(equal, VARIANT_FALSE);
}

TEST_F(PropertySetDuplicableTest, CopyFromReplacesTheContent) {
  auto other = NewSet();
  Set(other.Get(), u"C", Variant(3.0));
  ASSERT_EQ(duplicable->CopyFrom(other.Get()), S_OK);
  EXPECT_TRUE(Equal(set.Get(), other.Get()));
  // A and B are gone, so the copy replaced the content and did not merge into it.
  EXPECT_EQ(Names(set.Get()), std::vector<std::u16string>{u"C"});
}

TEST_F(PropertySetDuplicableTest, AFailedCopyLeavesTheSetAsItWas) {
  InterfacePtr<IUnknown> foreign;
  // An object of another class, with no properties to copy from.
  ASSERT_EQ(foreign.CreateInstance(CLSID_FIDSet, nullptr, CLSCTX_INPROC_SERVER), S_OK);
  EXPECT_EQ(duplicable->CopyFrom(foreign.Get()), E_FAIL);

  auto unsavable = NewSet();
  // A type that Save refuses also stops a copy, in both directions tried here.
  Set(unsavable.Get(), u"D", Typed(VT_DECIMAL, 0));
  EXPECT_EQ(duplicable->CopyFrom(unsavable.Get()), E_FAIL);
  EXPECT_EQ(Names(set.Get()), (std::vector<std::u16string>{u"A", u"B"}));

  auto unsavableCopy = InterfacePtr<IDuplicable>::ConstructQuery(unsavable);
  // Starts non-null so that the null Duplicate writes on failure can be seen; the pointer is never
  // followed.
  IUnknown* copy = reinterpret_cast<IUnknown*>(1);
  EXPECT_EQ(unsavableCopy->Duplicate(&copy), E_FAIL);
  EXPECT_EQ(copy, nullptr);
}

TEST_F(PropertySetDuplicableTest, SameInstanceComparesIdentityAndNullsAreInvalid) {
  VARIANT_BOOL same = VARIANT_FALSE;
  EXPECT_EQ(duplicable->SameInstance(set.Get(), &same), S_OK);
  EXPECT_EQ(same, VARIANT_TRUE);
  auto other = NewSet();
  // Another object is reported twice, by S_FALSE and by the false written to same.
  EXPECT_EQ(duplicable->SameInstance(other.Get(), &same), S_FALSE);
  EXPECT_EQ(same, VARIANT_FALSE);
  // Unlike ContentEquals, SameInstance treats a null object as an invalid argument.
  EXPECT_EQ(duplicable->SameInstance(nullptr, &same), E_INVALIDARG);
  EXPECT_EQ(duplicable->Duplicate(nullptr), E_INVALIDARG);
  EXPECT_EQ(duplicable->CopyFrom(nullptr), E_INVALIDARG);
  EXPECT_EQ(duplicable->ContentEquals(other.Get(), nullptr), E_INVALIDARG);
}

}  // namespace
