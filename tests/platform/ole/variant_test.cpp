/*
 * Checks VARIANT conversion, copying, clearing and date handling. Small builders make owned
 * values, the function under test writes into another owned value, and Describe turns the outcome
 * into text that does not depend on the locale, so expected results are plain strings. One
 * conversion table runs twice, the second time under a locale with a decimal comma. Reference
 * counts, pointer comparisons and ASan show who owns texts, objects and arrays, and several tests
 * check what a failed call leaves in its target.
 */
#include "ole/variant.h"

#include <gtest/gtest.h>

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "ole/bstr.h"
#include "ole/safearray.h"
#include "platform/ole/counting_unknown.h"

namespace {

// A VARIANT the test owns: cleared when it goes, copied deeply.
struct Var : VARIANT {
  Var() { VariantInit(this); }
  // Starts as an empty VARIANT because VariantCopy releases whatever the target holds;
  // uninitialized bytes there could be taken for a pointer to free.
  Var(const Var& other) : Var() { EXPECT_EQ(VariantCopy(this, &other), S_OK); }
  // Tests replace values through the functions under test, so a plain assignment cannot hide a
  // copy or a clear.
  Var& operator=(const Var&) = delete;
  // The result is ignored because some tests leave a type behind that VariantClear refuses, such
  // as 15. A locked array must be unlocked before this point, or the clear is refused and the
  // array leaks.
  ~Var() { VariantClear(this); }
};

// Builds a value of type vt whose payload the callback fills in. The returned Var clears that
// payload later, so a callback that stores a text, object or array must hand over ownership of it.
template <class Set>
Var Make(VARTYPE vt, Set set) {
  Var v;
  v.vt = vt;
  set(v);
  return v;
}

Var Empty() { return Var(); }
Var Null() { return Make(VT_NULL, [](VARIANT&) {}); }
Var I2(SHORT x) { return Make(VT_I2, [&](VARIANT& v) { v.iVal = x; }); }
Var I4(LONG x) { return Make(VT_I4, [&](VARIANT& v) { v.lVal = x; }); }
Var I8(int64_t x) { return Make(VT_I8, [&](VARIANT& v) { v.llVal = x; }); }
Var UI8(uint64_t x) { return Make(VT_UI8, [&](VARIANT& v) { v.ullVal = x; }); }
Var R4(float x) { return Make(VT_R4, [&](VARIANT& v) { v.fltVal = x; }); }
Var R8(double x) { return Make(VT_R8, [&](VARIANT& v) { v.dblVal = x; }); }
Var Date(double x) { return Make(VT_DATE, [&](VARIANT& v) { v.date = x; }); }
// Takes the raw currency integer, which counts ten-thousandths: 123400 stands for 12.34.
Var Cy(int64_t scaled) { return Make(VT_CY, [&](VARIANT& v) { v.cyVal.int64 = scaled; }); }
// True is stored as VARIANT_TRUE, which is -1 and not 1; the table relies on that when booleans
// become numbers.
Var Bool(bool x) { return Make(VT_BOOL, [&](VARIANT& v) { v.boolVal = x ? VARIANT_TRUE : VARIANT_FALSE; }); }
Var Text(const char16_t* x) { return Make(VT_BSTR, [&](VARIANT& v) { v.bstrVal = SysAllocString(x); }); }
// The value is the 96-bit integer hi:lo divided by 10^scale, with the sign kept apart: (true, 0,
// 125, 2) is -1.25.
Var Dec(bool negative, uint32_t hi, uint64_t lo, uint8_t scale) {
  Var v;
  v.decVal = DECIMAL{0, scale, uint8_t(negative ? 0x80 : 0), hi, lo};
  // Set after the decimal, because a DECIMAL overlays the whole VARIANT and its first field shares
  // the bytes of vt. In the other order the type would be overwritten with 0.
  v.vt = VT_DECIMAL;
  return v;
}
Var Unknown(IUnknown* p) {
  return Make(VT_UNKNOWN, [&](VARIANT& v) {
    v.punkVal = p;
    // The Var releases one reference when it is cleared, so it needs one of its own beside the
    // caller's.
    p->AddRef();
  });
}

template <class T>
std::string Shortest(T value) {
  char buffer[64];
  // to_chars without a precision writes the fewest digits that read back as the same value, and it
  // ignores the locale. The type matters: 0.1f gives "0.1", while the same value widened to double
  // would need many more digits.
  return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
}

// Writes a 128-bit integer in decimal, since std::to_string has no overload for it. A DECIMAL's 96
// bits do not fit in 64.
std::string Magnitude(unsigned __int128 m) {
  std::string digits;
  // The body runs before the test, so zero yields "0" and not an empty string.
  do {
    // Digits come out lowest first, so each goes to the front.
    digits.insert(digits.begin(), char('0' + int(m % 10)));
    m /= 10;
  } while (m);
  return digits;
}

// The type and raw value, written without any locale ("R8 2.5", "BSTR 12", "DEC -125 scale 2").
std::string Describe(const VARIANT& v) {
  switch (v.vt) {
    case VT_EMPTY: return "EMPTY";
    case VT_NULL: return "NULL";
    // The cast fixes the sign, as a plain char may be unsigned on some platforms and would then
    // show -128 as 128.
    case VT_I1: return "I1 " + std::to_string(int(static_cast<signed char>(v.cVal)));
    case VT_I2: return "I2 " + std::to_string(v.iVal);
    case VT_I4: return "I4 " + std::to_string(v.lVal);
    case VT_I8: return "I8 " + std::to_string(v.llVal);
    case VT_UI1: return "UI1 " + std::to_string(v.bVal);
    case VT_UI8: return "UI8 " + std::to_string(v.ullVal);
    case VT_R4: return "R4 " + Shortest(v.fltVal);
    case VT_R8: return "R8 " + Shortest(v.dblVal);
    case VT_DATE: return "DATE " + Shortest(v.date);
    case VT_CY: return "CY " + std::to_string(v.cyVal.int64);
    case VT_BOOL: return "BOOL " + std::to_string(v.boolVal);
    // Narrows each UTF-16 unit to one char, which suits the ASCII texts used here. The length
    // comes from the BSTR's prefix, so an embedded NUL does not end the text.
    case VT_BSTR: return "BSTR " + std::string(v.bstrVal, v.bstrVal + SysStringLen(v.bstrVal));
    case VT_DECIMAL:
      // The three parts of the 96-bit value are shown raw, so 1 scale 1 and 10 scale 2 stay
      // distinct although both mean 0.1.
      return "DEC " + std::string(v.decVal.sign ? "-" : "") +
             Magnitude((static_cast<unsigned __int128>(v.decVal.Hi32) << 64) | v.decVal.Lo64) + " scale " +
             std::to_string(v.decVal.scale);
    // Addresses differ from run to run, so only null or not null is shown.
    case VT_UNKNOWN: return v.punkVal ? "UNKNOWN set" : "UNKNOWN null";
    default: return "vt " + std::to_string(v.vt);
  }
}

// One table row: the source, the target type, the expected result code and the expected text. A
// row without a text expects the target to stay empty.
struct Conversion {
  Var from;
  VARTYPE to;
  HRESULT hr;
  const char* result = nullptr;  // Describe() of the result; none on failure
};

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr HRESULT kMismatch = DISP_E_TYPEMISMATCH;
constexpr HRESULT kOverflow = DISP_E_OVERFLOW;

// Shared by two tests so that both locales face the same rows. It uses only EXPECT checks, so one
// wrong row does not hide the others and control returns to a caller that has a locale to restore.
void ExpectConversionTable() {
  // Ties go to the even neighbour before the range check: 32767.5 becomes 32768 and overflows
  // VT_I2, while -32768.5 becomes -32768 and fits. Currency rounds at four places: 1.00005 is
  // 10000.5 units and gives 10000, 1.00015 is 10001.5 and gives 10002. A decimal gives up scale
  // when its digits pass 96 bits: 7.9228162514264337593543950336 would need 2^96 at scale 28, so
  // it is rounded to scale 27. Negative dates count the fraction forward: -1.25 is the day before
  // day 0, at 06:00.
  const Conversion cases[] = {
      // text to numbers: "." always, blanks around, half to even, exact where the target can hold it
      {Text(u"12"), VT_I4, S_OK, "I4 12"},
      {Text(u" \t12 "), VT_I4, S_OK, "I4 12"},
      {Text(u"+1e3"), VT_I2, S_OK, "I2 1000"},
      {Text(u"-12.5"), VT_I4, S_OK, "I4 -12"},
      {Text(u"13.5"), VT_I4, S_OK, "I4 14"},
      {Text(u"9223372036854775807"), VT_I8, S_OK, "I8 9223372036854775807"},
      {Text(u"9223372036854775808"), VT_I8, kOverflow},
      {Text(u"40000"), VT_I2, kOverflow},
      {Text(u"-1"), VT_UI1, kOverflow},
      {Text(u"-0.4"), VT_UI1, S_OK, "UI1 0"},
      {Text(u"2.5"), VT_R8, S_OK, "R8 2.5"},
      {Text(u".5"), VT_R8, S_OK, "R8 0.5"},
      {Text(u"-1.5E-3"), VT_R8, S_OK, "R8 -0.0015"},
      {Text(u"0.1"), VT_R4, S_OK, "R4 0.1"},
      {Text(u"1e999"), VT_R8, kOverflow},
      {Text(u"1e-999"), VT_R8, S_OK, "R8 0"},
      {Text(u"1e39"), VT_R4, kOverflow},
      {Text(u"1.00005"), VT_CY, S_OK, "CY 10000"},
      {Text(u"1.00015"), VT_CY, S_OK, "CY 10002"},
      {Text(u"79228162514264337593543950335"), VT_DECIMAL, S_OK, "DEC 79228162514264337593543950335 scale 0"},
      {Text(u"79228162514264337593543950336"), VT_DECIMAL, kOverflow},
      {Text(u"-0.12345678901234567890123456789"), VT_DECIMAL, S_OK, "DEC -1234567890123456789012345679 scale 28"},
      {Text(u"0.00000000000000000000000000025"), VT_DECIMAL, S_OK, "DEC 2 scale 28"},
      {Text(u"7.9228162514264337593543950336"), VT_DECIMAL, S_OK, "DEC 7922816251426433759354395034 scale 27"},
      // text that is not a number
      {Text(u"abc"), VT_I4, kMismatch},
      {Text(u""), VT_I4, kMismatch},
      {Text(nullptr), VT_R8, kMismatch},
      {Text(u"1,5"), VT_R8, kMismatch},
      {Text(u"12abc"), VT_I4, kMismatch},
      {Text(u"1.2.3"), VT_R8, kMismatch},
      {Text(u"inf"), VT_R8, kMismatch},
      {Text(u"0x10"), VT_I4, kMismatch},
      {Text(u"1e"), VT_R8, kMismatch},
      {Text(u"- 1"), VT_I4, kMismatch},
      {Text(u"."), VT_R8, kMismatch},
      // text and booleans
      {Text(u"True"), VT_BOOL, S_OK, "BOOL -1"},
      {Text(u" false "), VT_BOOL, S_OK, "BOOL 0"},
      {Text(u"-1"), VT_BOOL, S_OK, "BOOL -1"},
      {Text(u"0.0"), VT_BOOL, S_OK, "BOOL 0"},
      {Text(u"yes"), VT_BOOL, kMismatch},
      {Bool(true), VT_BSTR, S_OK, "BSTR -1"},
      {Bool(false), VT_BSTR, S_OK, "BSTR 0"},
      // numbers to text: shortest round-trip digits
      {I4(-12), VT_BSTR, S_OK, "BSTR -12"},
      {UI8(18446744073709551615u), VT_BSTR, S_OK, "BSTR 18446744073709551615"},
      {I8(INT64_MIN), VT_BSTR, S_OK, "BSTR -9223372036854775808"},
      {R8(0.1), VT_BSTR, S_OK, "BSTR 0.1"},
      {R8(1.0 / 3), VT_BSTR, S_OK, "BSTR 0.3333333333333333"},
      {R8(-2.5e-7), VT_BSTR, S_OK, "BSTR -0.00000025"},
      {R8(1e-8), VT_BSTR, S_OK, "BSTR 1e-08"},
      {R8(1.2345678901234568e20), VT_BSTR, S_OK, "BSTR 123456789012345680000"},
      {R8(1e21), VT_BSTR, S_OK, "BSTR 1e+21"},
      {R8(-0.0), VT_BSTR, S_OK, "BSTR 0"},
      {R8(kNaN), VT_BSTR, kOverflow},
      {R4(0.1f), VT_BSTR, S_OK, "BSTR 0.1"},
      {Cy(123400), VT_BSTR, S_OK, "BSTR 12.34"},
      {Dec(true, 0, 125, 2), VT_BSTR, S_OK, "BSTR -1.25"},
      {Empty(), VT_BSTR, S_OK, "BSTR "},
      // floating point to integers: half to even, overflow past the range
      {R8(2.5), VT_I4, S_OK, "I4 2"},
      {R8(3.5), VT_I4, S_OK, "I4 4"},
      {R8(-2.5), VT_I2, S_OK, "I2 -2"},
      {R8(32767.4), VT_I2, S_OK, "I2 32767"},
      {R8(32767.5), VT_I2, kOverflow},
      {R8(-32768.5), VT_I2, S_OK, "I2 -32768"},
      {R8(2147483647.5), VT_I4, kOverflow},
      {R8(1e300), VT_I4, kOverflow},
      {R8(kNaN), VT_I4, kOverflow},
      {R4(2.5f), VT_I2, S_OK, "I2 2"},
      {R8(1e39), VT_R4, kOverflow},
      {I4(255), VT_UI1, S_OK, "UI1 255"},
      {I4(256), VT_UI1, kOverflow},
      {I4(-129), VT_I1, kOverflow},
      {I2(-128), VT_I1, S_OK, "I1 -128"},
      {I8(INT64_MIN), VT_I4, kOverflow},
      // VT_EMPTY and VT_NULL
      {Empty(), VT_I4, S_OK, "I4 0"},
      {Empty(), VT_R8, S_OK, "R8 0"},
      {Empty(), VT_BOOL, S_OK, "BOOL 0"},
      {Empty(), VT_DATE, S_OK, "DATE 0"},
      {Empty(), VT_UNKNOWN, S_OK, "UNKNOWN null"},
      {Empty(), VT_NULL, S_OK, "NULL"},
      {Null(), VT_NULL, S_OK, "NULL"},
      {Null(), VT_I4, kMismatch},
      {Null(), VT_BSTR, kMismatch},
      {Null(), VT_BOOL, kMismatch},
      {Null(), VT_EMPTY, kMismatch},
      // booleans are -1 and 0
      {Bool(true), VT_I4, S_OK, "I4 -1"},
      {Bool(true), VT_R8, S_OK, "R8 -1"},
      {Bool(true), VT_UI1, kOverflow},
      {I4(7), VT_BOOL, S_OK, "BOOL -1"},
      {R8(0.0), VT_BOOL, S_OK, "BOOL 0"},
      {Cy(1), VT_BOOL, S_OK, "BOOL -1"},
      // currency and decimal
      {Cy(25000), VT_I4, S_OK, "I4 2"},
      {Cy(35000), VT_I4, S_OK, "I4 4"},
      {Cy(12345), VT_R8, S_OK, "R8 1.2345"},
      {R8(1.23456), VT_CY, S_OK, "CY 12346"},
      {R8(1e300), VT_CY, kOverflow},
      {I8(INT64_MAX), VT_CY, kOverflow},
      {Dec(false, 0, 25, 1), VT_I4, S_OK, "I4 2"},
      {Dec(false, 0, 123, 2), VT_CY, S_OK, "CY 12300"},
      {Dec(false, 0xFFFFFFFF, UINT64_MAX, 0), VT_I8, kOverflow},
      {Dec(false, 0xFFFFFFFF, UINT64_MAX, 0), VT_R8, S_OK, "R8 7.922816251426434e+28"},
      {Dec(false, 0, 1, 29), VT_I4, E_INVALIDARG},
      {I8(INT64_MIN), VT_DECIMAL, S_OK, "DEC -9223372036854775808 scale 0"},
      {R8(0.1), VT_DECIMAL, S_OK, "DEC 1 scale 1"},
      // dates: 1899-12-30 is day 0, the fraction is the time of day
      {Text(u"1899-12-30"), VT_DATE, S_OK, "DATE 0"},
      {Text(u"1900-01-01"), VT_DATE, S_OK, "DATE 2"},
      {Text(u" 2024-2-29 18:00:00 "), VT_DATE, S_OK, "DATE 45351.75"},
      {Text(u"1899-12-29 06:00:00"), VT_DATE, S_OK, "DATE -1.25"},
      {Date(0), VT_BSTR, S_OK, "BSTR 1899-12-30"},
      {Date(45351.75), VT_BSTR, S_OK, "BSTR 2024-02-29 18:00:00"},
      {Date(-1.25), VT_BSTR, S_OK, "BSTR 1899-12-29 06:00:00"},
      {Date(2958465.5), VT_BSTR, S_OK, "BSTR 9999-12-31 12:00:00"},
      {Date(2.5), VT_R8, S_OK, "R8 2.5"},
      {Date(2.5), VT_I4, S_OK, "I4 2"},
      {I4(2), VT_DATE, S_OK, "DATE 2"},
      {R8(3e6), VT_DATE, kOverflow},
      {Date(3e6), VT_BSTR, kOverflow},
      {Text(u"2023-02-29"), VT_DATE, kMismatch},
      {Text(u"2024-13-01"), VT_DATE, kMismatch},
      {Text(u"2024-01-01 24:00:00"), VT_DATE, kMismatch},
      {Text(u"2024-01-01T10:00:00"), VT_DATE, kMismatch},
      {Text(u"0099-12-31"), VT_DATE, kMismatch},
      {Text(u"45351"), VT_DATE, kMismatch},
      // types that do not convert
      {I4(1), VT_VARIANT, DISP_E_BADVARTYPE},
      {I4(1), VT_I4 | VT_BYREF, DISP_E_BADVARTYPE},
      {I4(1), 15, DISP_E_BADVARTYPE},
      {I4(1), VT_ARRAY | VT_I4, kMismatch},
      {I4(1), VT_ERROR, kMismatch},
      {I4(1), VT_UNKNOWN, kMismatch},
  };
  for (const Conversion& c : cases) {
    // Names the row in a failure message, since the checks below are the same lines for every row.
    SCOPED_TRACE(Describe(c.from) + " to vt " + std::to_string(c.to));
    // A new empty target for each row, so that no result carries over and a failed conversion can
    // be seen to leave it empty.
    Var out;
    EXPECT_EQ(VariantChangeType(&out, &c.from, 0, c.to), c.hr);
    EXPECT_EQ(Describe(out), c.result ? c.result : "EMPTY");
  }
}

TEST(VariantChangeType, ConversionTable) { ExpectConversionTable(); }

// The process locale writes numbers with "," here; the conversions must not notice.
TEST(VariantChangeType, ConversionTableUnderGermanLocale) {
  // Copied into a string because a later setlocale call may overwrite the text behind the returned
  // pointer.
  std::string saved = std::setlocale(LC_ALL, nullptr);
  // A setlocale call that fails changes nothing, so skipping here needs no restore.
  if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "locale de_DE.UTF-8 is missing (scripts/setup builds it)";
  // Confirms that the comma is really in force; without it the second run would repeat the first
  // and prove nothing.
  EXPECT_STREQ(std::localeconv()->decimal_point, ",");
  ExpectConversionTable();
  // The locale belongs to the whole process, so it is put back for the tests that run later.
  std::setlocale(LC_ALL, saved.c_str());
}

TEST(VariantChangeType, BooleanTextWithAlphaBoolFlag) {
  Var out;
  Var yes = Bool(true), no = Bool(false);
  // Without this flag the same value becomes "-1", as the table expects.
  ASSERT_EQ(VariantChangeType(&out, &yes, VARIANT_ALPHABOOL, VT_BSTR), S_OK);
  EXPECT_EQ(Describe(out), "BSTR True");
  ASSERT_EQ(VariantChangeType(&out, &no, VARIANT_ALPHABOOL, VT_BSTR), S_OK);
  EXPECT_EQ(Describe(out), "BSTR False");
  // The target held true and the text is "False", so BOOL 0 can only come from the conversion.
  ASSERT_EQ(VariantChangeType(&yes, &out, 0, VT_BOOL), S_OK);  // and back
  EXPECT_EQ(Describe(yes), "BOOL 0");
}

TEST(VariantChangeType, ConvertsInPlace) {
  Var v = Text(u" 12 ");
  // Source and target are the same object, so the number must be read from the text before the
  // text is freed.
  ASSERT_EQ(VariantChangeType(&v, &v, 0, VT_I4), S_OK);  // the text is freed (ASan)
  EXPECT_EQ(Describe(v), "I4 12");
  ASSERT_EQ(VariantChangeType(&v, &v, 0, VT_BSTR), S_OK);
  EXPECT_EQ(Describe(v), "BSTR 12");
  ASSERT_EQ(VariantChangeType(&v, &v, 0, VT_BSTR), S_OK);  // same type: a fresh copy replaces it
  EXPECT_EQ(Describe(v), "BSTR 12");
}

TEST(VariantChangeType, FailureLeavesTargetUntouched) {
  Var kept = Text(u"keep");
  // Kept so that a target rebuilt with equal text would still be noticed by its changed address.
  BSTR before = kept.bstrVal;
  Var bad = Text(u"abc");
  EXPECT_EQ(VariantChangeType(&kept, &bad, 0, VT_I4), kMismatch);
  EXPECT_EQ(kept.bstrVal, before);
  EXPECT_EQ(Describe(kept), "BSTR keep");

  // The source is also the target here, so its text may be released only once the conversion has
  // succeeded.
  EXPECT_EQ(VariantChangeType(&bad, &bad, 0, VT_I4), kMismatch);  // in place
  EXPECT_EQ(Describe(bad), "BSTR abc");

  // A target that cannot be cleared (its array is locked) keeps its value too.
  Var locked = Make(VT_ARRAY | VT_I4, [](VARIANT& v) { v.parray = SafeArrayCreateVector(VT_I4, 0, 2); });
  SAFEARRAY* array = locked.parray;
  // A locked array cannot be destroyed, which makes any clear of this VARIANT fail.
  ASSERT_EQ(SafeArrayLock(array), S_OK);
  Var twelve = I4(12);
  // Turning 12 into text works by itself; the error comes from clearing the old target, after the
  // new value could already exist.
  EXPECT_EQ(VariantChangeType(&locked, &twelve, 0, VT_BSTR), DISP_E_ARRAYISLOCKED);
  EXPECT_EQ(locked.parray, array);
  EXPECT_EQ(VariantClear(&locked), DISP_E_ARRAYISLOCKED);
  // The refused clear keeps the type as well as the pointer, so the VARIANT still owns the array
  // and can free it later.
  EXPECT_EQ(locked.vt, VT_ARRAY | VT_I4);
  // Has to happen before the scope ends, or the destructor's clear would be refused and the array
  // would leak.
  ASSERT_EQ(SafeArrayUnlock(array), S_OK);

  EXPECT_EQ(VariantChangeType(nullptr, &twelve, 0, VT_I4), E_INVALIDARG);
  EXPECT_EQ(VariantChangeType(&kept, nullptr, 0, VT_I4), E_INVALIDARG);
}

TEST(VariantChangeType, ReadsThroughReferences) {
  LONG seven = 7;
  Var out;
  // Holds only the address of the local, which must outlive it; clearing a reference frees
  // nothing.
  Var byLong = Make(VT_BYREF | VT_I4, [&](VARIANT& v) { v.plVal = &seven; });
  ASSERT_EQ(VariantChangeType(&out, &byLong, 0, VT_BSTR), S_OK);
  EXPECT_EQ(Describe(out), "BSTR 7");

  Var inner = Text(u"42");
  // Two steps lead to the value: the reference to the inner VARIANT, then that VARIANT's text,
  // which is parsed as a number.
  Var byVariant = Make(VT_BYREF | VT_VARIANT, [&](VARIANT& v) { v.pvarVal = &inner; });
  ASSERT_EQ(VariantChangeType(&out, &byVariant, 0, VT_I2), S_OK);
  EXPECT_EQ(Describe(out), "I2 42");

  // In place over a reference: the referenced text stays with its owner.
  Var byText = Make(VT_BYREF | VT_BSTR, [&](VARIANT& v) { v.pbstrVal = &inner.bstrVal; });
  // The target is a reference, so replacing it must drop only the address. Freeing the text would
  // leave inner with a dangling pointer.
  ASSERT_EQ(VariantChangeType(&byText, &byText, 0, VT_R8), S_OK);
  EXPECT_EQ(Describe(byText), "R8 42");
  EXPECT_EQ(Describe(inner), "BSTR 42");

  // The fields are reserved, scale, sign, high and low part, so this is 5 / 10^1 = 0.5.
  DECIMAL half{0, 1, 0, 0, 5};
  Var byDecimal = Make(VT_BYREF | VT_DECIMAL, [&](VARIANT& v) { v.pdecVal = &half; });
  ASSERT_EQ(VariantChangeType(&out, &byDecimal, 0, VT_BSTR), S_OK);
  EXPECT_EQ(Describe(out), "BSTR 0.5");

  // A null address is reported as a bad argument and not followed; out keeps the text of the
  // previous conversion.
  Var dangling = Make(VT_BYREF | VT_I4, [](VARIANT& v) { v.plVal = nullptr; });
  EXPECT_EQ(VariantChangeType(&out, &dangling, 0, VT_I4), E_INVALIDARG);
  EXPECT_EQ(Describe(out), "BSTR 0.5");
}

TEST(VariantChangeType, InterfacesConvertThroughQueryInterface) {
  // Two objects that differ in whether they answer a query for IDispatch. They live outside the
  // block so that their counts can be read once every VARIANT is gone.
  CountingUnknown object, plain(/*answersDispatch=*/false);
  {
    Var unknown = Unknown(&object);
    Var out;
    ASSERT_EQ(VariantChangeType(&out, &unknown, 0, VT_DISPATCH), S_OK);
    EXPECT_EQ(out.vt, VT_DISPATCH);
    EXPECT_EQ(static_cast<void*>(out.pdispVal), static_cast<IDispatch*>(&object));
    // One reference each for the test, unknown and out.
    EXPECT_EQ(object.refs, 3);
    // The query adds a reference for the new pointer and the old one is released, so the total
    // stays at 3.
    ASSERT_EQ(VariantChangeType(&out, &out, 0, VT_UNKNOWN), S_OK);  // back, in place
    EXPECT_EQ(object.refs, 3);

    Var other = Unknown(&plain);
    EXPECT_EQ(VariantChangeType(&out, &other, 0, VT_DISPATCH), kMismatch);
    // The test's and other's references only: the failed query left none behind.
    EXPECT_EQ(plain.refs, 2);
    EXPECT_EQ(VariantChangeType(&out, &unknown, 0, VT_I4), kMismatch);
    EXPECT_EQ(VariantChangeType(&out, &unknown, 0, VT_BSTR), kMismatch);
  }
  EXPECT_EQ(object.refs, 1);
  EXPECT_EQ(plain.refs, 1);
}

TEST(VariantCopy, CopiesDeeplyAndReleasesWhatItReplaces) {
  CountingUnknown object;
  {
    // Five raw bytes with a NUL in the second place. A copy that stopped at a terminator or
    // counted whole UTF-16 units would lose some of them.
    Var text = Make(VT_BSTR, [](VARIANT& v) { v.bstrVal = SysAllocStringByteLen("a\0bcd", 5); });
    Var copy = Text(u"replaced");  // freed by the copy (ASan)
    ASSERT_EQ(VariantCopy(&copy, &text), S_OK);
    EXPECT_NE(copy.bstrVal, text.bstrVal);
    EXPECT_EQ(SysStringByteLen(copy.bstrVal), 5u);  // embedded NUL and odd length kept
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(copy.bstrVal), 5), std::string("a\0bcd", 5));
    // The loop variable is a copy, so each target owns its new text and frees it at the end of its
    // turn.
    for (Var target : {Empty(), Null(), R8(2.5)}) {  // targets that own nothing take a text of their own
      ASSERT_EQ(VariantCopy(&target, &text), S_OK);
      EXPECT_NE(target.bstrVal, text.bstrVal);
      EXPECT_EQ(Describe(target), Describe(text));
    }
    // A null BSTR is a valid value: the copy takes the type VT_BSTR and a null pointer, and
    // nothing of the old number remains.
    Var noText = Make(VT_BSTR, [](VARIANT& v) { v.bstrVal = nullptr; });
    Var target = I4(7);
    ASSERT_EQ(VariantCopy(&target, &noText), S_OK);
    EXPECT_EQ(target.vt, VT_BSTR);
    EXPECT_EQ(target.bstrVal, nullptr);

    Var unknown = Unknown(&object);
    ASSERT_EQ(VariantCopy(&copy, &unknown), S_OK);
    EXPECT_EQ(object.refs, 3);
    // Copying a value onto itself must leave the count as it was; releasing the target first could
    // destroy the source.
    ASSERT_EQ(VariantCopy(&copy, &copy), S_OK);
    EXPECT_EQ(object.refs, 3);

    // A decimal uses bytes beyond the usual payload, including those next to vt, so a copy of type
    // and payload alone would lose the scale, the sign or the high part.
    Var decimal = Dec(true, 7, 9, 3);
    ASSERT_EQ(VariantCopy(&copy, &decimal), S_OK);
    EXPECT_EQ(Describe(copy), Describe(decimal));
    // Taking the decimal released the object that copy held: 3 becomes 2.
    EXPECT_EQ(object.refs, 2);
  }
  EXPECT_EQ(object.refs, 1);
}

TEST(VariantCopy, ArraysAreOwnedByTheirVariant) {
  CountingUnknown object;
  {
    Var list = Make(VT_ARRAY | VT_VARIANT, [](VARIANT& v) { v.parray = SafeArrayCreateVector(VT_VARIANT, 0, 2); });
    Var text = Text(u"element"), unknown = Unknown(&object);
    LONG i = 0;
    ASSERT_EQ(SafeArrayPutElement(list.parray, &i, &text), S_OK);
    i = 1;
    ASSERT_EQ(SafeArrayPutElement(list.parray, &i, &unknown), S_OK);
    // Three holders: the test, unknown and the array's second element, which took a reference of
    // its own when it was stored.
    EXPECT_EQ(object.refs, 3);

    Var copy;
    ASSERT_EQ(VariantCopy(&copy, &list), S_OK);
    ASSERT_NE(copy.parray, list.parray);
    // Copying the VARIANT copies the array and each element in it, so the object gains one more
    // holder.
    EXPECT_EQ(object.refs, 4);
    Var element;
    i = 0;
    ASSERT_EQ(SafeArrayGetElement(copy.parray, &i, &element), S_OK);
    EXPECT_EQ(Describe(element), "BSTR element");

    Var converted;  // an array converts only to its own type, as a copy
    // Arrays have no conversion to a scalar, whatever they contain. The target stays empty, ready
    // for the next call.
    EXPECT_EQ(VariantChangeType(&converted, &list, 0, VT_I4), kMismatch);
    ASSERT_EQ(VariantChangeType(&converted, &list, 0, VT_ARRAY | VT_VARIANT), S_OK);
    // The conversion to the same type made a third array, with its own reference to the object.
    EXPECT_EQ(object.refs, 5);
  }
  EXPECT_EQ(object.refs, 1);  // every array destroyed with its VARIANT, elements released
}

TEST(VariantCopy, FailuresAndReferences) {
  // No VARIANT may hold type 15, so copying and clearing both refuse it.
  Var bad = Make(15, [](VARIANT&) {});
  Var dest = Text(u"old");
  EXPECT_EQ(VariantCopy(&dest, &bad), DISP_E_BADVARTYPE);
  // This differs from VariantChangeType, which keeps the old target when it fails. Code that needs
  // the old value after a failed copy has to save it first.
  EXPECT_EQ(dest.vt, VT_EMPTY);  // a failed copy leaves the target empty
  EXPECT_EQ(VariantClear(&bad), DISP_E_BADVARTYPE);
  EXPECT_EQ(VariantCopy(nullptr, &dest), E_INVALIDARG);
  EXPECT_EQ(VariantClear(nullptr), E_INVALIDARG);

  // VariantCopy keeps a reference as a reference; VariantCopyInd copies the value it points at.
  BSTR owned = SysAllocString(u"owned");
  // Refers to the local variable that holds the text pointer, not to the text, so the local must
  // outlive it.
  Var byRef = Make(VT_BYREF | VT_BSTR, [&](VARIANT& v) { v.pbstrVal = &owned; });
  ASSERT_EQ(VariantCopy(&dest, &byRef), S_OK);
  // The same address as in the source: no text was copied, and both VARIANTs now refer to the
  // caller's variable.
  EXPECT_EQ(dest.pbstrVal, &owned);
  ASSERT_EQ(VariantCopyInd(&dest, &byRef), S_OK);
  EXPECT_EQ(dest.vt, VT_BSTR);
  EXPECT_NE(dest.bstrVal, owned);
  EXPECT_EQ(Describe(dest), "BSTR owned");
  // The reference is replaced by a text of its own, which byRef frees at scope end, while the
  // caller's text stays untouched.
  ASSERT_EQ(VariantCopyInd(&byRef, &byRef), S_OK);  // in place: byRef now owns a copy
  EXPECT_EQ(Describe(byRef), "BSTR owned");
  SysFreeString(owned);  // still the caller's: nothing above freed it
}

TEST(VariantTime, SystemTimeBothWays) {
  // A calendar time and the day number it must match in both directions.
  struct Case {
    SYSTEMTIME time;
    DATE date;
  };
  // SYSTEMTIME puts the day of the week between month and day, with Sunday as 0: {1899, 12, 6, 30}
  // is Saturday, 30 December. The rows include the first day accepted, in the year 100, and the
  // last second of 9999.
  const Case cases[] = {
      {{1899, 12, 6, 30, 0, 0, 0, 0}, 0.0},
      {{1900, 1, 1, 1, 0, 0, 0, 0}, 2.0},
      {{1899, 12, 5, 29, 6, 0, 0, 0}, -1.25},  // before day 0 the fraction still counts forward
      {{1800, 1, 3, 1, 12, 0, 0, 0}, -36522.5},
      {{2024, 2, 4, 29, 18, 0, 0, 0}, 45351.75},
      {{100, 1, 5, 1, 0, 0, 0, 0}, -657434.0},
      {{9999, 12, 5, 31, 23, 59, 59, 0}, 2958465.0 + 86399.0 / 86400.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.date);
    // A start value that no row expects, so an output that was never written cannot pass.
    DATE date = 99;
    ASSERT_TRUE(SystemTimeToVariantTime(&c.time, &date));
    // Fractions such as 86399/86400 have no exact binary form, so the comparison allows a few
    // units in the last place.
    EXPECT_DOUBLE_EQ(date, c.date);
    SYSTEMTIME back{};
    ASSERT_TRUE(VariantTimeToSystemTime(c.date, &back));
    // Compares the day of the week and the milliseconds too, although the first conversion may
    // ignore them. The struct is eight 16-bit fields without padding, so comparing bytes is exact.
    EXPECT_EQ(std::memcmp(&back, &c.time, sizeof back), 0)
        << back.wYear << "-" << back.wMonth << "-" << back.wDay << " dow " << back.wDayOfWeek << " " << back.wHour
        << ":" << back.wMinute << ":" << back.wSecond;
  }

  SYSTEMTIME t{};
  // The value is less than a millisecond short of midnight. Rounding the time has to carry into
  // the date, or the result would be 24:00 on the 30th.
  ASSERT_TRUE(VariantTimeToSystemTime(0.99999999, &t));  // rounds to the next day at midnight
  EXPECT_EQ(t.wDay, 31);
  EXPECT_EQ(t.wHour, 0);
  // The whole part is zero, so the sign has no day to act on and the fraction alone gives noon on
  // the 30th.
  ASSERT_TRUE(VariantTimeToSystemTime(-0.5, &t));  // the same instant as 0.5
  EXPECT_EQ(t.wDay, 30);
  EXPECT_EQ(t.wHour, 12);

  // One broken field each: 29 February in a common year, month 13, a year before 100, hour 24 and
  // day 0.
  const SYSTEMTIME invalid[] = {{2023, 2, 0, 29, 0, 0, 0, 0}, {2024, 13, 0, 1, 0, 0, 0, 0}, {99, 12, 0, 31, 0, 0, 0, 0},
                                {2024, 1, 0, 1, 24, 0, 0, 0}, {2024, 1, 0, 0, 0, 0, 0, 0}};
  DATE date = 7;
  for (const SYSTEMTIME& time : invalid) EXPECT_FALSE(SystemTimeToVariantTime(&time, &date));
  // None of the refused times wrote to the output.
  EXPECT_EQ(date, 7);
  EXPECT_FALSE(VariantTimeToSystemTime(kNaN, &t));
  // The first day after 9999-12-31, which is 2958465; the next line tries the day before the
  // earliest one, -657434.
  EXPECT_FALSE(VariantTimeToSystemTime(2958466.0, &t));
  EXPECT_FALSE(VariantTimeToSystemTime(-657435.0, &t));
}

// OwnsNothing names exactly the types a VARIANT may hold (VariantCopyInd accepts them) that carry no
// text, object, array or reference: a value of one copies as its bits.
TEST(VariantOwnership, OwnsNothingNamesTheValidTypesWithoutOwnedParts) {
  std::vector<VARTYPE> types;
  // Tries each plain type number below 0x80, valid or not, so a type wrongly added to or missing
  // from OwnsNothing shows up.
  for (VARTYPE vt = 0; vt < 0x80; ++vt) types.push_back(vt);
  for (VARTYPE flag : {VT_ARRAY, VT_BYREF}) types.push_back(VARTYPE(flag | VT_I4));
  for (VARTYPE vt : types) {
    Var source;
    // Zeroes the whole VARIANT, unused bytes included, so pointers are null and the later byte
    // comparison has defined contents. The cast selects the plain struct inside Var.
    std::memset(static_cast<VARIANT*>(&source), 0, sizeof(VARIANT));
    source.vt = vt;
    Var copy;
    // VariantCopyInd decides which types count as valid, so the test needs no list of its own that
    // could go out of step.
    const bool valid = VariantCopyInd(&copy, &source) == S_OK;
    // For the array and reference types this is true, so OwnsNothing must say no whatever the copy
    // above returned.
    const bool owner = vt == VT_BSTR || vt == VT_UNKNOWN || vt == VT_DISPATCH || (vt & (VT_ARRAY | VT_BYREF));
    EXPECT_EQ(ole::OwnsNothing(vt), valid && !owner) << "type " << vt;
    if (ole::OwnsNothing(vt)) {
      // All bytes must match, not just the payload that the type uses, because a value of such a
      // type may be copied as raw memory.
      EXPECT_EQ(std::memcmp(static_cast<VARIANT*>(&copy), static_cast<VARIANT*>(&source), sizeof(VARIANT)), 0);
    }
    source.vt = VT_EMPTY;  // its payload is zero: nothing to free, nothing for the clear to refuse
  }
}

}  // namespace
