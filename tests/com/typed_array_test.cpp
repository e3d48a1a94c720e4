/*
 * Exercises TypedArray in its two forms. Built from an element type, a C array and a count, it
 * hands ToVariant the material for a new SAFEARRAY; built over a caller's VARIANT, it locks the
 * array found there and exposes it through Count, Data and Unaccess. The tests use the first form
 * to make arrays for the second. ScopedVariant frees the results, so each copy must own its
 * contents apart from its source.
 */
#include "com/typed_array.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ole/bstr.h"
#include "ole/hresult.h"
#include "platform/ole/counting_unknown.h"

namespace {

// A VARIANT that clears itself.
struct ScopedVariant : VARIANT {
  ScopedVariant() { VariantInit(this); }
  ~ScopedVariant() { VariantClear(this); }
};

LONG UpperBound(SAFEARRAY* array) {
  // Starts at -2 because -1 is the upper bound of an empty array; a failed call then cannot pass
  // for one.
  LONG upper = -2;
  SafeArrayGetUBound(array, 1, &upper);
  return upper;
}

// A C array becomes a new one-dimensional array from lower bound 0, its elements copied by type.
TEST(TypedArray, ToVariantCopiesTheCArray) {
  const LONG ids[] = {7, -1, 42};
  ScopedVariant result;
  ASSERT_EQ(TypedArray(VT_I4, ids, 3).ToVariant(&result), S_OK);
  // VT_ARRAY (0x2000) combined with VT_I4 (3).
  EXPECT_EQ(result.vt, 0x2003);
  LONG lower = -1;
  SafeArrayGetLBound(result.parray, 1, &lower);
  EXPECT_EQ(lower, 0);
  EXPECT_EQ(UpperBound(result.parray), 2);
  EXPECT_EQ(std::memcmp(result.parray->pvData, ids, sizeof(ids)), 0);

  struct Case {
    VARTYPE vt;
    const void* elements;
    size_t bytes;
  };
  const SHORT shorts[] = {1, -2};
  const double doubles[] = {0.5, 1e300};
  const BYTE bytes[] = {9, 8};
  const Case cases[] = {{VT_I2, shorts, sizeof(shorts)}, {VT_R8, doubles, sizeof(doubles)}, {VT_UI1, bytes, sizeof(bytes)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.vt);
    ScopedVariant copy;
    ASSERT_EQ(TypedArray(c.vt, c.elements, 2).ToVariant(&copy), S_OK);
    EXPECT_EQ(copy.vt, VT_ARRAY | c.vt);
    EXPECT_EQ(std::memcmp(copy.parray->pvData, c.elements, c.bytes), 0);
  }
}

TEST(TypedArray, ToVariantCopiesTextsObjectsAndValues) {
  const OLECHAR* texts[] = {u"alpha", nullptr, u"gamma"};
  ScopedVariant textArray;
  ASSERT_EQ(TypedArray(VT_BSTR, texts, 3).ToVariant(&textArray), S_OK);
  auto* copies = static_cast<BSTR*>(textArray.parray->pvData);
  EXPECT_EQ(std::u16string(copies[0]), u"alpha");
  EXPECT_NE(copies[0], texts[0]);
  // A null text stays a null BSTR and does not end the copying: the text after it still arrives.
  EXPECT_EQ(copies[1], nullptr);
  EXPECT_EQ(SysStringLen(copies[2]), 5u);

  CountingUnknown object;
  IUnknown* objects[] = {&object, &object};
  {
    ScopedVariant objectArray;
    ASSERT_EQ(TypedArray(VT_UNKNOWN, objects, 2).ToVariant(&objectArray), S_OK);
    // One reference from the start plus one for each of the two elements, although both are the
    // same object. Destroying the array at the end of the scope gives those two back.
    EXPECT_EQ(object.refs, 3);
  }
  EXPECT_EQ(object.refs, 1);

  VARIANT values[2];
  VariantInit(&values[0]);
  values[0].vt = VT_BSTR;
  values[0].bstrVal = SysAllocString(u"text");
  VariantInit(&values[1]);
  values[1].vt = VT_I4;
  values[1].lVal = 5;
  ScopedVariant valueArray;
  ASSERT_EQ(TypedArray(VT_VARIANT, values, 2).ToVariant(&valueArray), S_OK);
  auto* valueCopies = static_cast<VARIANT*>(valueArray.parray->pvData);
  EXPECT_NE(valueCopies[0].bstrVal, values[0].bstrVal);
  EXPECT_EQ(std::u16string(valueCopies[0].bstrVal), u"text");
  EXPECT_EQ(valueCopies[1].lVal, 5);
  // Frees only the source text. The array holds its own BSTR, which valueArray frees later; a
  // shared one would be freed twice. The VT_I4 element owns nothing to clear.
  VariantClear(&values[0]);

  const VARIANT_BOOL flags[] = {VARIANT_TRUE, VARIANT_TRUE};  // a type outside the table: zeroed elements
  ScopedVariant flagArray;
  ASSERT_EQ(TypedArray(VT_BOOL, flags, 2).ToVariant(&flagArray), S_OK);
  EXPECT_EQ(UpperBound(flagArray.parray), 1);
  // VARIANT_TRUE is -1, so a copied element would not read as 0 here.
  EXPECT_EQ(static_cast<VARIANT_BOOL*>(flagArray.parray->pvData)[1], 0);
}

// Over a caller's VARIANT: the array stays locked while wrapped, reached through a reference too.
TEST(TypedArray, WrapsAndLocksAVariantArray) {
  ScopedVariant ids;
  const LONG values[] = {3, 1, 4, 1, 5};
  ASSERT_EQ(TypedArray(VT_I4, values, 5).ToVariant(&ids), S_OK);
  SAFEARRAY* array = ids.parray;
  VARIANT byReference;
  VariantInit(&byReference);
  byReference.vt = VT_ARRAY | VT_I4 | VT_BYREF;
  // Points at the local variable, so both VARIANTs reach the same SAFEARRAY, and ids alone owns
  // it.
  byReference.pparray = &array;

  for (const VARIANT* source : {static_cast<const VARIANT*>(&ids), static_cast<const VARIANT*>(&byReference)}) {
    TypedArray wrapped(*source);
    // Expecting exactly one lock in the second round too means the first wrapper must have let go
    // of its own by the end of its scope.
    EXPECT_EQ(array->cLocks, 1u);
    EXPECT_EQ(SafeArrayDestroy(array), DISP_E_ARRAYISLOCKED);
    EXPECT_EQ(wrapped.Count(), 5);
    const LONG* data = static_cast<const LONG*>(wrapped.Data());
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data[4], 5);
    wrapped.Unaccess();

    ScopedVariant copy;  // with no C array, ToVariant copies the wrapped VARIANT
    ASSERT_EQ(wrapped.ToVariant(&copy), S_OK);
    // For the second source this includes VT_BYREF, so clearing the copy leaves the array it
    // refers to alone.
    EXPECT_EQ(copy.vt, source->vt);
  }
  EXPECT_EQ(array->cLocks, 0u);
}

// A VARIANT of the wrong type is refused by CheckType, and wrapping it touches nothing.
TEST(TypedArray, WrongVariantType) {
  VARIANT scalar;
  VariantInit(&scalar);
  scalar.vt = VT_I4;
  // lVal shares its storage with parray, so wrapping without regard to vt would take 12345 for an
  // array's address.
  scalar.lVal = 12345;
  VARIANT nullArray;
  VariantInit(&nullArray);
  nullArray.vt = VT_ARRAY | VT_I4;
  nullArray.parray = nullptr;
  ScopedVariant texts;
  const OLECHAR* text[] = {u"a"};
  ASSERT_EQ(TypedArray(VT_BSTR, text, 1).ToVariant(&texts), S_OK);

  EXPECT_EQ(TypedArray::CheckType(scalar, VT_I4), E_INVALIDARG);
  EXPECT_EQ(TypedArray::CheckType(texts, VT_VARIANT), E_INVALIDARG);
  EXPECT_EQ(TypedArray::CheckType(texts, VT_BSTR), S_OK);
  // The type alone decides: a null array pointer under the right vt passes.
  EXPECT_EQ(TypedArray::CheckType(nullArray, VT_I4), S_OK);

  for (const VARIANT* source : {&scalar, &nullArray}) {
    TypedArray wrapped(*source);
    EXPECT_EQ(wrapped.Count(), 0);
    EXPECT_EQ(wrapped.Data(), nullptr);
    wrapped.Unaccess();
  }
  ScopedVariant empty;
  ASSERT_EQ(TypedArray(scalar).ToVariant(&empty), S_OK);
  EXPECT_EQ(empty.vt, VT_EMPTY);
}

}  // namespace
