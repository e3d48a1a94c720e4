/*
 * Runs the SAFEARRAY functions through creation, bounds, element access, resizing, copying,
 * locking and destruction. Most arrays sit in a wrapper that destroys them at scope end and
 * expects S_OK, so a lock left held fails the test. Ownership shows in three ways: reference
 * counts on CountingUnknown objects, pointer comparisons for texts, and ASan for frees and leaks.
 * The lock test handles a raw pointer instead, because there destruction has to be refused first
 * and succeed later.
 */
#include "ole/safearray.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "ole/bstr.h"
#include "platform/ole/bstr_text.h"
#include "platform/ole/counting_unknown.h"

namespace {

// An array the test owns, destroyed when it goes.
struct Array {
  // Takes ownership of the array. A null from a failed creation is accepted too, since destroying
  // null returns S_OK.
  explicit Array(SAFEARRAY* array) : array(array) {}
  ~Array() { EXPECT_EQ(SafeArrayDestroy(array), S_OK); }
  // A copied wrapper would destroy the same array a second time.
  Array(const Array&) = delete;
  Array& operator=(const Array&) = delete;
  operator SAFEARRAY*() const { return array; }
  SAFEARRAY* array;
};


TEST(SafeArray, VectorBoundsAndIndexChecks) {
  Array a(SafeArrayCreateVector(VT_I4, 5, 3));
  ASSERT_NE(a.array, nullptr);
  EXPECT_EQ(SafeArrayGetDim(a), 1u);
  LONG lower = 0, upper = 0;
  ASSERT_EQ(SafeArrayGetLBound(a, 1, &lower), S_OK);
  ASSERT_EQ(SafeArrayGetUBound(a, 1, &upper), S_OK);
  EXPECT_EQ(lower, 5);
  // Upper bound = lower + count - 1, here 5 + 3 - 1 = 7.
  EXPECT_EQ(upper, 7);
  // Dimensions count from 1, so 0 and 2 both miss this one-dimensional array.
  EXPECT_EQ(SafeArrayGetLBound(a, 0, &lower), DISP_E_BADINDEX);
  EXPECT_EQ(SafeArrayGetUBound(a, 2, &upper), DISP_E_BADINDEX);
  // Still 7 from the earlier call: a refused query leaves its output alone.
  EXPECT_EQ(upper, 7);
  VARTYPE vt = 0;
  ASSERT_EQ(SafeArrayGetVartype(a, &vt), S_OK);
  EXPECT_EQ(vt, VT_I4);

  LONG value = 42, read = 0;
  // The indices directly outside 5..7, one on each side.
  for (LONG bad : {4, 8}) {
    EXPECT_EQ(SafeArrayPutElement(a, &bad, &value), DISP_E_BADINDEX);
    EXPECT_EQ(SafeArrayGetElement(a, &bad, &read), DISP_E_BADINDEX);
  }
  LONG last = 7;
  ASSERT_EQ(SafeArrayPutElement(a, &last, &value), S_OK);
  ASSERT_EQ(SafeArrayGetElement(a, &last, &read), S_OK);
  EXPECT_EQ(read, 42);
  EXPECT_EQ(SafeArrayPutElement(a, &last, nullptr), E_INVALIDARG);

  Array empty(SafeArrayCreateVector(VT_BSTR, 0, 0));
  ASSERT_NE(empty.array, nullptr);
  ASSERT_EQ(SafeArrayGetUBound(empty, 1, &upper), S_OK);
  // No elements from lower bound 0 gives 0 + 0 - 1 = -1, so a loop from lower to upper runs zero
  // times.
  EXPECT_EQ(upper, -1);
  void* data = nullptr;
  ASSERT_EQ(SafeArrayAccessData(empty, &data), S_OK);
  EXPECT_NE(data, nullptr);
  ASSERT_EQ(SafeArrayUnaccessData(empty), S_OK);
}

TEST(SafeArray, ElementSizesAndRefusedTypes) {
  // Pointer elements take 8 bytes, so the table assumes a 64-bit build. VT_BOOL is the two-byte
  // VARIANT_BOOL, not a C++ bool.
  const std::pair<VARTYPE, UINT> sizes[] = {{VT_VARIANT, 24}, {VT_BSTR, 8}, {VT_UNKNOWN, 8}, {VT_DISPATCH, 8},
                                            {VT_DECIMAL, 16}, {VT_R8, 8},   {VT_I4, 4},      {VT_BOOL, 2},
                                            {VT_I2, 2},       {VT_UI1, 1}};
  for (auto [vt, size] : sizes) {
    Array a(SafeArrayCreateVector(vt, 0, 1));
    ASSERT_NE(a.array, nullptr) << vt;
    EXPECT_EQ(SafeArrayGetElemsize(a), size) << vt;
  }
  for (VARTYPE vt : {VARTYPE(VT_EMPTY), VARTYPE(VT_NULL), VARTYPE(VT_ARRAY | VT_I4), VARTYPE(15)})
    EXPECT_EQ(SafeArrayCreateVector(vt, 0, 1), nullptr) << vt;
}

TEST(SafeArray, SizesThatOverflowAreRefused) {
  // The counts multiply to (2^32 - 1)^2, just under 2^64. Only the factor of 24 bytes per VARIANT
  // leaves the 64-bit range, so the byte size needs a check as well as the element count.
  const SAFEARRAYBOUND huge[] = {{0xFFFFFFFFu, 0}, {0xFFFFFFFFu, 0}};
  EXPECT_EQ(SafeArrayCreate(VT_VARIANT, 2, huge), nullptr);  // 2^64 elements
  // The last index would be 2147483647 + 2 - 1 = 2147483648, one more than a LONG holds.
  EXPECT_EQ(SafeArrayCreateVector(VT_I4, std::numeric_limits<LONG>::max(), 2), nullptr);  // upper bound past LONG
  EXPECT_EQ(SafeArrayCreate(VT_I4, 0, huge), nullptr);

  // Redim multiplies the other dimensions by the new count: 2^32 * 2^31 elements.
  const SAFEARRAYBOUND wide[] = {{0x10000, 0}, {0x10000, 0}, {0, 0}};
  // The empty last dimension makes the total size 0, so creation succeeds although the other two
  // already multiply to 2^32.
  Array a(SafeArrayCreate(VT_VARIANT, 3, wide));
  ASSERT_NE(a.array, nullptr);
  // 2^63 elements of 24 bytes are 3 * 2^66 bytes, which wraps to exactly 0 in 64 bits. An
  // unchecked product would look like a tiny request.
  SAFEARRAYBOUND grown{0x80000000u, 0};
  EXPECT_EQ(SafeArrayRedim(a, &grown), E_OUTOFMEMORY);
  LONG upper = 1;
  ASSERT_EQ(SafeArrayGetUBound(a, 3, &upper), S_OK);
  // The refused resize left the dimension empty; upper started at 1 so that this value must come
  // from the call.
  EXPECT_EQ(upper, -1);
}

TEST(SafeArray, MultipleDimensionsLeftmostIndexFastest) {
  // Each bound is the element count first, then the lower bound.
  const SAFEARRAYBOUND bounds[] = {{3, 1}, {2, -1}};  // rows 1..3, columns -1..0
  Array a(SafeArrayCreate(VT_I2, 2, bounds));
  ASSERT_NE(a.array, nullptr);
  EXPECT_EQ(SafeArrayGetDim(a), 2u);
  LONG lower = 0, upper = 0;
  ASSERT_EQ(SafeArrayGetLBound(a, 2, &lower), S_OK);
  ASSERT_EQ(SafeArrayGetUBound(a, 2, &upper), S_OK);
  EXPECT_EQ(lower, -1);
  EXPECT_EQ(upper, 0);
  EXPECT_EQ(SafeArrayGetLBound(a, 3, &lower), DISP_E_BADINDEX);

  for (LONG column = -1; column <= 0; ++column)
    for (LONG row = 1; row <= 3; ++row) {
      LONG at[] = {row, column};
      // The tens digit is the row and the units digit the column's position: row 2, column 0
      // stores 21.
      SHORT value = SHORT(10 * row + column + 1);
      ASSERT_EQ(SafeArrayPutElement(a, at, &value), S_OK);
    }
  SHORT* data = nullptr;
  ASSERT_EQ(SafeArrayAccessData(a, reinterpret_cast<void**>(&data)), S_OK);
  // Viewing the six SHORTs as char16_t lets one string comparison check the whole layout: column
  // -1 comes first with 10, 20, 30, then column 0.
  EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(data), 6), (std::u16string{10, 20, 30, 11, 21, 31}));
  ASSERT_EQ(SafeArrayUnaccessData(a), S_OK);
  LONG outside[] = {4, 0};
  void* element = nullptr;
  EXPECT_EQ(SafeArrayPtrOfIndex(a, outside, &element), DISP_E_BADINDEX);
  LONG inside[] = {2, 0};
  ASSERT_EQ(SafeArrayPtrOfIndex(a, inside, &element), S_OK);
  // Offset = (row - 1) + (column + 1) * 3, so {2, 0} gives 1 + 3 = 4.
  EXPECT_EQ(element, data + 4);

  // Redim changes the last dimension and keeps every element where it was.
  SAFEARRAYBOUND columns{3, -1};
  // The last dimension varies slowest, so a third column is appended after the six existing
  // elements and none of them moves.
  ASSERT_EQ(SafeArrayRedim(a, &columns), S_OK);
  SHORT read = -1;
  ASSERT_EQ(SafeArrayGetElement(a, inside, &read), S_OK);
  EXPECT_EQ(read, 21);
  LONG added[] = {3, 1};
  ASSERT_EQ(SafeArrayGetElement(a, added, &read), S_OK);
  // The variable held 21 before, so 0 shows that the new element was really read and is zeroed.
  EXPECT_EQ(read, 0);
}

TEST(SafeArray, TextElementsAreOwned) {
  Array a(SafeArrayCreateVector(VT_BSTR, 0, 3));
  BSTR first = SysAllocString(u"first"), replacement = SysAllocString(u"replacement");
  LONG i = 0;
  ASSERT_EQ(SafeArrayPutElement(a, &i, first), S_OK);  // a copy goes in
  ASSERT_EQ(SafeArrayPutElement(a, &i, replacement), S_OK);  // the old copy is freed (ASan)
  SysFreeString(first);
  i = 1;
  ASSERT_EQ(SafeArrayPutElement(a, &i, nullptr), S_OK);  // a null BSTR is a value too

  BSTR out = nullptr;
  i = 0;
  ASSERT_EQ(SafeArrayGetElement(a, &i, &out), S_OK);
  EXPECT_EQ(BstrText(out), u"replacement");
  BSTR* data = nullptr;
  ASSERT_EQ(SafeArrayAccessData(a, reinterpret_cast<void**>(&data)), S_OK);
  EXPECT_NE(out, data[0]);  // the caller's own copy
  ASSERT_EQ(SafeArrayUnaccessData(a), S_OK);
  SysFreeString(out);

  SAFEARRAY* copy = nullptr;
  ASSERT_EQ(SafeArrayCopy(a, &copy), S_OK);
  Array copied(copy);
  // Reuses the variable freed above to hold the new text until the next line frees it; the array
  // keeps its own copy.
  ASSERT_EQ(SafeArrayPutElement(copy, &i, first = SysAllocString(u"changed")), S_OK);
  SysFreeString(first);
  // Index 0 of the source still has its old text, so the copied array does not share texts with
  // it.
  ASSERT_EQ(SafeArrayGetElement(a, &i, &out), S_OK);
  EXPECT_EQ(BstrText(out), u"replacement");
  SysFreeString(out);

  SAFEARRAYBOUND one{1, 0};
  ASSERT_EQ(SafeArrayRedim(copy, &one), S_OK);  // the dropped element is freed (ASan)
  SAFEARRAYBOUND four{4, 0};
  ASSERT_EQ(SafeArrayRedim(a, &four), S_OK);
  i = 3;
  ASSERT_EQ(SafeArrayGetElement(a, &i, &out), S_OK);
  EXPECT_EQ(out, nullptr);  // new elements are zeroed
  SysFreeString(replacement);
}  // both arrays destroyed with their texts (ASan reports any leak)

TEST(SafeArray, InterfaceAndVariantElementsKeepReferencesBalanced) {
  // Declared outside the block so that the counts can be read after the arrays are gone. Each
  // object starts with one reference, the test's own.
  CountingUnknown first, second;
  {
    Array objects(SafeArrayCreateVector(VT_UNKNOWN, 0, 2));
    LONG i = 0;
    ASSERT_EQ(SafeArrayPutElement(objects, &i, static_cast<IUnknown*>(&first)), S_OK);
    EXPECT_EQ(first.refs, 2);
    ASSERT_EQ(SafeArrayPutElement(objects, &i, static_cast<IUnknown*>(&second)), S_OK);  // replaces and releases
    EXPECT_EQ(first.refs, 1);
    EXPECT_EQ(second.refs, 2);
    IUnknown* out = nullptr;
    ASSERT_EQ(SafeArrayGetElement(objects, &i, &out), S_OK);
    EXPECT_EQ(out, static_cast<IUnknown*>(&second));
    EXPECT_EQ(second.refs, 3);
    // Gives back the reference that the get added for the caller: 3 becomes 2.
    out->Release();

    Array values(SafeArrayCreateVector(VT_VARIANT, 0, 2));
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_UNKNOWN;
    // Stored without AddRef, so v must not be cleared while it holds this borrowed pointer.
    v.punkVal = &first;
    ASSERT_EQ(SafeArrayPutElement(values, &i, &v), S_OK);  // v stays the caller's, with no reference of its own
    EXPECT_EQ(first.refs, 2);
    SAFEARRAY* copy = nullptr;
    ASSERT_EQ(SafeArrayCopy(values, &copy), S_OK);
    EXPECT_EQ(first.refs, 3);
    // The get overwrites the borrowed pointer without releasing it, so the count rises from 3 to 4
    // and v now owns a reference that has to be cleared.
    ASSERT_EQ(SafeArrayGetElement(copy, &i, &v), S_OK);
    EXPECT_EQ(first.refs, 4);
    ASSERT_EQ(VariantClear(&v), S_OK);
    ASSERT_EQ(SafeArrayDestroy(copy), S_OK);
    EXPECT_EQ(first.refs, 2);
  }
  EXPECT_EQ(first.refs, 1);
  EXPECT_EQ(second.refs, 1);
}

TEST(SafeArray, LocksGuardDestroyAndRedim) {
  SAFEARRAY* a = SafeArrayCreateVector(VT_BSTR, 0, 1);
  void* data = nullptr;
  ASSERT_EQ(SafeArrayAccessData(a, &data), S_OK);
  ASSERT_EQ(SafeArrayLock(a), S_OK);
  // Accessing the data counts as a lock, so it adds up with the explicit one and both must be
  // undone.
  EXPECT_EQ(a->cLocks, 2u);
  SAFEARRAYBOUND bound{2, 0};
  EXPECT_EQ(SafeArrayRedim(a, &bound), DISP_E_ARRAYISLOCKED);
  EXPECT_EQ(SafeArrayDestroy(a), DISP_E_ARRAYISLOCKED);
  ASSERT_EQ(SafeArrayUnlock(a), S_OK);
  ASSERT_EQ(SafeArrayUnaccessData(a), S_OK);
  // The count is back at 0, and a further unlock is reported instead of wrapping below zero.
  EXPECT_EQ(SafeArrayUnlock(a), E_UNEXPECTED);
  EXPECT_EQ(SafeArrayDestroy(a), S_OK);

  EXPECT_EQ(SafeArrayDestroy(nullptr), S_OK);
  EXPECT_EQ(SafeArrayLock(nullptr), E_INVALIDARG);
  EXPECT_EQ(SafeArrayAccessData(nullptr, &data), E_INVALIDARG);
  // Only a non-null starting value, which the copy of a null array must overwrite with null. The
  // array behind it is already destroyed, so it must not be used.
  SAFEARRAY* copy = a;
  EXPECT_EQ(SafeArrayCopy(nullptr, &copy), S_OK);
  EXPECT_EQ(copy, nullptr);
}

}  // namespace
