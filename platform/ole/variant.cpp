/*
 * Copies, clears and converts VARIANT values, and turns automation dates into calendar fields and
 * back. A conversion first resolves a reference into a borrowed view, then builds a result that
 * owns its contents, and replaces the destination last, so source and destination may be the same
 * object. Integers, currency and decimals meet in one exact form of sign, 96-bit magnitude and
 * decimal scale. Text is scanned into a digit string first, so that rounding works from the full
 * digits. Copying and clearing recurse when a value is itself a VARIANT.
 */
#include "ole/variant.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <limits>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "ole/bstr.h"
#include "ole/dispatch.h"
#include "ole/hresult.h"
#include "ole/safearray.h"
#include "ole/unknown.h"
#include "system/text.h"

namespace {

// ---------------------------------------------------------------------------------------------
// Types and ownership

bool IsInterface(VARTYPE vt) { return vt == VT_UNKNOWN || vt == VT_DISPATCH; }

// A type a VARIANT can hold by value.
bool IsScalar(VARTYPE vt) { return vt != VT_VARIANT && ole::ValueSize(vt) != 0; }

// VT_EMPTY, VT_NULL, a scalar, VT_ARRAY of a storable element, or VT_BYREF of any of those
// (VT_BYREF|VT_VARIANT included).
bool IsValidType(VARTYPE vt) {
  // VT_BYREF|VT_ARRAY|VT_I4 loses VT_BYREF here and VT_ARRAY below, and passes because VT_I4 has a
  // size. VT_BYREF|VT_EMPTY fails, since VT_EMPTY has none.
  VARTYPE base = vt & VARTYPE(~VT_BYREF);
  if (base & VT_ARRAY) return ole::ValueSize(base & VARTYPE(~VT_ARRAY)) != 0;
  if (vt & VT_BYREF) return ole::ValueSize(base) != 0;
  return vt == VT_EMPTY || vt == VT_NULL || IsScalar(vt);
}

using ole::OwnsNothing;

// Bytes a VT_BYREF of `base` points at.
size_t ReferencedSize(VARTYPE base) { return (base & VT_ARRAY) ? sizeof(SAFEARRAY*) : ole::ValueSize(base); }

// Bitwise copy of `src` into `out`, then the owned parts duplicated. `out` is raw storage; on failure
// it is left VT_EMPTY.
HRESULT CopyInto(const VARIANT& src, VARIANT& out) {
  if (!IsValidType(src.vt)) return DISP_E_BADVARTYPE;
  // The whole structure is copied because a DECIMAL covers its first 16 bytes, vt included. Until
  // the calls below replace them, owned pointers are shared with `src`.
  out = src;
  // A reference is copied as a reference; its target is neither duplicated nor owned by the copy.
  if (src.vt & VT_BYREF) return S_OK;
  HRESULT hr = S_OK;
  if (src.vt & VT_ARRAY)
    hr = SafeArrayCopy(src.parray, &out.parray);
  else if (src.vt == VT_BSTR || IsInterface(src.vt))
    hr = ole::CopyValue(src.vt, &src.llVal, &out.llVal);
  // `out` may still hold the source's pointer here. Left in place, a later VariantClear would free
  // what `src` owns.
  if (FAILED(hr)) VariantInit(&out);
  return hr;
}

// Replaces *dest with a deep copy of `from` (which may live inside *dest).
HRESULT CopyVariant(VARIANT* dest, const VARIANT& from) {
  // The copy is finished before *dest is cleared, because clearing could free `from`, for example
  // when it is an element of an array that *dest owns.
  VARIANT copy;
  HRESULT hr = CopyInto(from, copy);
  if (FAILED(hr)) {
    // A failed copy also empties the destination. The caller gets the error of the copy, not that
    // of the clear.
    VariantClear(dest);
    return hr;
  }
  hr = VariantClear(dest);
  if (FAILED(hr)) {
    // The destination could not be cleared and keeps its value, so the finished copy has no owner
    // and must be released here.
    VariantClear(&copy);
    return hr;
  }
  *dest = copy;
  return S_OK;
}

// A non-owning view of the value `src` holds, read through its reference when it is VT_BYREF.
HRESULT Dereference(const VARIANT& src, VARIANT& view) {
  if (!(src.vt & VT_BYREF)) {
    // The view shares pointers with `src`. It must not be cleared, and is good only as long as the
    // source is.
    view = src;
    return S_OK;
  }
  if (!IsValidType(src.vt)) return DISP_E_BADVARTYPE;
  if (!src.byref) return E_INVALIDARG;
  VARTYPE base = src.vt & VARTYPE(~VT_BYREF);
  if (base == VT_VARIANT) {
    const VARIANT& inner = *src.pvarVal;
    // Only one VARIANT may stand between a reference and its value: VT_BYREF|VT_VARIANT to
    // VT_BYREF|VT_I4 to the number is followed, a further VARIANT reference is refused. This also
    // ends the recursion for a VARIANT that refers to itself.
    if (inner.vt == (VT_BYREF | VT_VARIANT)) return E_INVALIDARG;
    return Dereference(inner, view);
  }
  std::memset(&view, 0, sizeof view);
  // A DECIMAL starts at the beginning of the VARIANT, not at the payload like the other types, so
  // it is assigned as a whole. Its first word lies over vt, which is why vt is set afterwards.
  if (base == VT_DECIMAL)
    view.decVal = *src.pdecVal;
  else
    std::memcpy(&view.llVal, src.byref, ReferencedSize(base));
  view.vt = base;
  return S_OK;
}

// ---------------------------------------------------------------------------------------------
// Exact decimal numbers: integers, VT_CY, VT_DECIMAL and the numbers read from text

using Magnitude = unsigned __int128;
// The gap between 96 and 128 bits leaves room for intermediate values such as 29 decimal digits,
// which can pass this limit before they are checked.
constexpr Magnitude kDecimalLimit = Magnitude(1) << 96;  // DECIMAL magnitudes stay below this
constexpr int kMaxScale = 28;
constexpr int kMaxDigits = 29;  // digits of the largest 96-bit magnitude

// (negative ? -1 : 1) * magnitude / 10^scale, with magnitude < 2^96 and 0 <= scale <= 28.
struct Number {
  bool negative = false;
  Magnitude magnitude = 0;
  int scale = 0;
};

// `n` may be at most 38, the largest power of ten that 128 bits hold. The callers here stay at 29
// or below.
Magnitude Pow10(int n) {
  Magnitude p = 1;
  while (n-- > 0) p *= 10;
  return p;
}

// value / 10^digits rounded half to even; `value` is below 10^29.
Magnitude DivideRounded(Magnitude value, int digits) {
  if (digits <= 0) return value;
  // With 30 or more digits dropped, a value below 10^29 is less than a tenth of a unit and rounds
  // to 0; computing the divisor could overflow.
  if (digits > kMaxDigits) return 0;
  Magnitude divisor = Pow10(digits), quotient = value / divisor, rest = value % divisor;
  // A tie goes to the even quotient: 25 without one digit stays 2, 35 becomes 4. The divisor is a
  // power of ten from 10 up, so its half is exact.
  if (rest > divisor / 2 || (rest == divisor / 2 && (quotient & 1))) ++quotient;
  return quotient;
}

// Gives `n` the scale `scale`: fewer digits round half to even, more digits may not pass 96 bits
// (DISP_E_OVERFLOW, `n` untouched).
HRESULT Rescale(Number& n, int scale) {
  if (scale < n.scale) {
    n.magnitude = DivideRounded(n.magnitude, n.scale - scale);
  } else if (scale > n.scale) {
    Magnitude factor = Pow10(scale - n.scale);
    // The limit is divided instead of multiplying first, because a 96-bit magnitude times 10^28
    // could wrap around even in 128 bits and look small.
    if (n.magnitude > (kDecimalLimit - 1) / factor) return DISP_E_OVERFLOW;
    n.magnitude *= factor;
  }
  n.scale = scale;
  return S_OK;
}

template <class T>
Number FromInteger(T value) {
  Number n;
  if constexpr (std::is_signed_v<T>) {
    n.negative = value < 0;
    // Widening before the negation matters for the smallest LONGLONG: the magnitude of -2^63 is
    // 2^63, which the 64-bit signed type cannot hold.
    n.magnitude = n.negative ? Magnitude(-(static_cast<__int128>(value))) : Magnitude(value);
  } else {
    n.magnitude = value;
  }
  return n;
}

// The integer nearest `n` (half to even). DISP_E_OVERFLOW outside T's range; `out` untouched then.
template <class T>
HRESULT ToInteger(Number n, T& out) {
  // The result can be ignored: a Number's scale is not negative, so going to 0 only drops digits
  // and cannot overflow. `n` is a copy, so the caller's number stays exact.
  Rescale(n, 0);
  // A negative value that rounded to zero, such as -0.4, falls through and gives 0 for unsigned
  // targets too.
  if (n.negative && n.magnitude != 0) {
    if constexpr (std::is_unsigned_v<T>) {
      return DISP_E_OVERFLOW;
    } else {
      // The negative side reaches one further than the positive one: for an 8-bit target 128 gives
      // -128 here, while +128 overflows below.
      if (n.magnitude > Magnitude(std::numeric_limits<T>::max()) + 1) return DISP_E_OVERFLOW;
      out = static_cast<T>(-static_cast<__int128>(n.magnitude));
      return S_OK;
    }
  }
  if (n.magnitude > Magnitude(std::numeric_limits<T>::max())) return DISP_E_OVERFLOW;
  out = static_cast<T>(n.magnitude);
  return S_OK;
}

HRESULT FromDecimal(const DECIMAL& d, Number& out) {
  // Number promises a scale of at most 28, and the later power-of-ten steps depend on it, so a
  // DECIMAL outside that range is refused before `out` is written.
  if (d.scale > kMaxScale) return E_INVALIDARG;
  out.negative = (d.sign & 0x80) != 0;
  out.magnitude = (Magnitude(d.Hi32) << 64) | d.Lo64;
  out.scale = d.scale;
  return S_OK;
}

DECIMAL ToDecimal(const Number& n) {
  DECIMAL d{};
  d.scale = uint8_t(n.scale);
  // Zero is written without a sign, so a scanned "-0" gives a plain zero.
  d.sign = (n.negative && n.magnitude != 0) ? 0x80 : 0;
  d.Hi32 = uint32_t(n.magnitude >> 64);
  d.Lo64 = uint64_t(n.magnitude);
  return d;
}

Number FromCurrency(CY cy) {
  Number n = FromInteger(cy.int64);
  // The stored integer is already the magnitude: 12.5 is held as 125000 and becomes 125000 with
  // scale 4.
  n.scale = 4;
  return n;
}

// Exact text: "-12.5"; the fraction loses its trailing zeros.
std::string FormatNumber(const Number& n) {
  // The digits are produced from the last to the first. At most 29 are needed, either for the
  // magnitude or for 28 decimals and a leading zero.
  char reversed[48];
  int count = 0;
  Magnitude m = n.magnitude;
  // The loop runs at least once so that zero yields a digit. Magnitude 5 with scale 2 gives "5",
  // is padded to "500" in reversed order, and comes out as "0.05".
  do {
    reversed[count++] = char('0' + int(m % 10));
    m /= 10;
  } while (m != 0);
  while (count <= n.scale) reversed[count++] = '0';
  // Magnitude 12500 with scale 3 is reversed as "00521"; two zeros are skipped here and the text
  // becomes "12.5".
  int fractionEnd = 0;  // reversed[fractionEnd..scale) are the fraction digits kept
  while (fractionEnd < n.scale && reversed[fractionEnd] == '0') ++fractionEnd;
  std::string text;
  if (n.negative && n.magnitude != 0) text.push_back('-');
  for (int i = count - 1; i >= n.scale; --i) text.push_back(reversed[i]);
  if (fractionEnd < n.scale) {
    text.push_back('.');
    for (int i = n.scale - 1; i >= fractionEnd; --i) text.push_back(reversed[i]);
  }
  return text;
}

// ---------------------------------------------------------------------------------------------
// Reading numbers from text

// A number read from text: (negative ? -1 : 1) * digits * 10^-scale, where `digits` has neither
// leading nor trailing zeros (empty for zero).
struct ScannedNumber {
  // "123.45" is held as "12345" with scale 2 and has 3 integer digits. "1200" is "12" with scale
  // -2 and has 4. "0.005" is "5" with scale 3 and has -2.
  bool negative = false;
  std::string digits;
  int64_t scale = 0;

  // Digits before the decimal point of the value (may be zero or negative).
  int64_t IntegerDigits() const { return int64_t(digits.size()) - scale; }
};

// Returns a view into the caller's text, valid only as long as that text. Blanks alone give an
// empty view.
template <class Char>
std::basic_string_view<Char> TrimBlanks(std::basic_string_view<Char> text) {
  size_t begin = 0, end = text.size();
  while (begin < end && IsWideSpace(char16_t(text[begin]))) ++begin;
  while (end > begin && IsWideSpace(char16_t(text[end - 1]))) --end;
  return text.substr(begin, end - begin);
}

// Accepts the ASCII digits only; the conversions to a number that follow subtract '0' and depend
// on this.
template <class Char>
bool IsDigit(Char c) {
  return c >= Char('0') && c <= Char('9');
}

// Reads [blanks] [sign] digits [. [digits]] [(e|E) [sign] digits] [blanks], or the same with the
// digits after the point only (".5"). False for anything else.
template <class Char>
bool ScanNumber(std::basic_string_view<Char> text, ScannedNumber& out) {
  text = TrimBlanks(text);
  ScannedNumber n;
  size_t i = 0;
  if (i < text.size() && (text[i] == Char('+') || text[i] == Char('-'))) n.negative = text[i++] == Char('-');
  bool anyDigit = false, point = false;
  int64_t fractionDigits = 0;
  for (; i < text.size(); ++i) {
    Char c = text[i];
    if (IsDigit(c)) {
      anyDigit = true;
      // Leading zeros are not stored, but those after the point still count as fraction digits:
      // "0.05" gives "5" with two fraction digits.
      if (!n.digits.empty() || c != Char('0')) n.digits.push_back(char(c));
      if (point) ++fractionDigits;
    } else if (c == Char('.') && !point) {
      point = true;
    } else {
      // A second point stops the loop as well. What follows must then be an exponent or the end,
      // so "1.2.3" is refused below.
      break;
    }
  }
  // A sign or a point without a digit is not a number, and neither is empty text.
  if (!anyDigit) return false;
  int64_t exponent = 0;
  if (i < text.size() && (text[i] == Char('e') || text[i] == Char('E'))) {
    ++i;
    bool negativeExponent = false;
    if (i < text.size() && (text[i] == Char('+') || text[i] == Char('-'))) negativeExponent = text[i++] == Char('-');
    if (i == text.size() || !IsDigit(text[i])) return false;
    // The cap keeps a very long exponent from overflowing the integer while the digits are still
    // read and checked.
    for (; i < text.size() && IsDigit(text[i]); ++i)
      exponent = std::min<int64_t>(exponent * 10 + (text[i] - Char('0')), 1'000'000'000);  // saturates
    if (negativeExponent) exponent = -exponent;
  }
  if (i != text.size()) return false;
  // "1.50e3" has digits "150" and scale 2 - 3 = -1; dropping the trailing zero leaves "15" with
  // scale -2, which is 1500.
  n.scale = fractionDigits - exponent;
  // RoundedPrefix needs this: without trailing zeros, further digits after the first dropped one
  // prove that the rest is more than a tie.
  while (!n.digits.empty() && n.digits.back() == '0') {
    n.digits.pop_back();
    --n.scale;
  }
  // Assigned only now, so a text that is refused leaves `out` as it was.
  out = std::move(n);
  return true;
}

// `digits` without its last `drop` digits, rounded half to even.
Magnitude RoundedPrefix(const std::string& digits, int64_t drop) {
  // `drop` must not be negative, and at most 29 digits may remain. "1225" without one digit is a
  // tie and stays 122, "1235" becomes 124, and "12251" without two becomes 123.
  int64_t length = int64_t(digits.size());
  if (drop > length) return 0;  // below a tenth of the last kept unit
  Magnitude m = 0;
  for (int64_t i = 0; i < length - drop; ++i) m = m * 10 + Magnitude(digits[i] - '0');
  if (drop > 0) {
    char first = digits[length - drop];
    bool moreAfter = drop > 1;  // `digits` has no trailing zeros, so anything after is non-zero
    if (first > '5' || (first == '5' && (moreAfter || (m & 1)))) ++m;
  }
  return m;
}

// The exact value of `s`, rounded half to even to 28 decimals and to 96 bits. DISP_E_OVERFLOW when
// the integer part does not fit.
HRESULT ToNumber(const ScannedNumber& s, Number& out) {
  Number n;
  n.negative = s.negative;
  if (s.digits.empty()) {
    out = n;
    return S_OK;
  }
  // More than 29 integer digits cannot fit in 96 bits. Refusing them here also bounds the powers
  // and digit counts below.
  if (s.IntegerDigits() > kMaxDigits) return DISP_E_OVERFLOW;
  // Keeps the fewest decimals of three limits: those present, the 28 allowed, and the room beside
  // the integer part. With "12." and 30 decimals that is min(30, 28, 27) = 27.
  int64_t keepScale = std::min<int64_t>({s.scale, kMaxScale, kMaxDigits - s.IntegerDigits()});
  for (;;) {
    Magnitude m = RoundedPrefix(s.digits, s.scale - keepScale);
    // A negative scale means dropped trailing zeros: "12" with scale -2 is multiplied by 100 and
    // stored as 1200 with scale 0.
    if (keepScale < 0) m *= Pow10(int(-keepScale));  // at most 29 digits in all
    if (m < kDecimalLimit) {
      n.magnitude = m;
      n.scale = int(std::max<int64_t>(keepScale, 0));
      out = n;
      return S_OK;
    }
    // 29 digits can still pass 2^96, about 7.9 * 10^28. An 8 followed by 28 decimals therefore
    // loses one decimal, whereas a 29-digit integer that large has none to give up and overflows.
    if (keepScale <= 0) return DISP_E_OVERFLOW;
    // Rounding an already rounded value could go wrong: 1.46 to 1.5 and then to 2, although 1.46
    // itself rounds to 1.
    --keepScale;  // one digit less, rounded again from the full digits
  }
}

// The nearest float or double to `s`. DISP_E_OVERFLOW beyond the type's range; underflow gives 0.
template <class F>
HRESULT ToFloating(const ScannedNumber& s, F& out) {
  // Both float and double end well inside 10^-400 to 10^400, so values outside are settled by
  // their digit count without being parsed.
  constexpr int64_t kBeyondAnyExponent = 400;
  F value = 0;
  if (!s.digits.empty()) {
    if (s.IntegerDigits() > kBeyondAnyExponent) return DISP_E_OVERFLOW;
    if (s.IntegerDigits() >= -kBeyondAnyExponent) {
      // Rebuilds the text as an integer with an exponent, "12345e-2" for 123.45, so that
      // std::from_chars rounds just once.
      std::string text = s.digits + "e" + std::to_string(-s.scale);
      auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
      if (error == std::errc::result_out_of_range) {
        // std::from_chars reports too large and too small with the same error. Digits before the
        // point mean too large; otherwise the value is tiny and becomes 0.
        if (s.IntegerDigits() > 0) return DISP_E_OVERFLOW;
        value = 0;
      } else if (error != std::errc() || end != text.data() + text.size()) {
        return DISP_E_TYPEMISMATCH;
      }
    }
  }
  out = s.negative ? -value : value;
  return S_OK;
}

// A null BSTR reads as empty text. The length comes from the prefix, so embedded null characters
// belong to the text.
std::u16string_view BstrText(BSTR text) { return std::u16string_view(text ? text : u"", SysStringLen(text)); }

// ---------------------------------------------------------------------------------------------
// Writing floating-point numbers

// The shortest digits that read back to `value`: fixed notation for 1e-7 <= |value| < 1e21
// ("0.1", "123456789012"), else scientific ("1e+21", "1.5e-08"). Zero is "0". REQUIRES: finite.
template <class F>
std::string FormatFloating(F value) {
  if (value == 0) return "0";
  char buffer[64];
  // Without a precision argument std::to_chars writes the fewest digits that read back to the same
  // F, so a float 0.1 gives "0.1" and not the digits of its double.
  auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific).ptr;
  std::string_view text(buffer, size_t(end - buffer));  // "-d.ddde+XX"
  size_t e = text.find('e');
  int exponent = 0;
  // std::from_chars accepts a minus but no plus sign, so a plus is skipped together with the 'e'.
  std::from_chars(text.data() + e + (text[e + 1] == '+' ? 2 : 1), text.data() + text.size(), exponent);
  if (exponent < -7 || exponent >= 21) return std::string(text);
  std::string digits;
  for (char c : text.substr(0, e))
    if (IsDigit(c)) digits.push_back(c);
  std::string out = value < 0 ? "-" : "";
  if (exponent < 0) {
    // 1.5e-03 has digits "15" and exponent -3: two zeros go in between, giving "0.0015".
    out += "0." + std::string(size_t(-exponent - 1), '0') + digits;
  } else {
    size_t integerDigits = size_t(exponent) + 1;
    // The exponent fixes the integer digits: 1.5e+03 needs 4 and is padded to "1500", while
    // 1.2345e+02 needs 3 and is split into "123.45".
    if (digits.size() <= integerDigits) {
      out += digits + std::string(integerDigits - digits.size(), '0');
    } else {
      out += digits.substr(0, integerDigits) + "." + digits.substr(integerDigits);
    }
  }
  return out;
}

// ---------------------------------------------------------------------------------------------
// Dates

// Days from 1970-01-01 to the given day of the proleptic Gregorian calendar.
constexpr int64_t DaysFromCivil(int64_t year, unsigned month, unsigned day) {
  // Years are counted from 1 March, so the leap day comes last and does not shift the other
  // months. January and February belong to the year before.
  year -= month <= 2;
  // An era is 400 years or 146097 days, after which the calendar repeats. The adjustment makes the
  // division round down for negative years.
  int64_t era = (year >= 0 ? year : year - 399) / 400;
  unsigned yearOfEra = unsigned(year - era * 400);
  // (153 * m + 2) / 5 is the number of days before month m counted from March: 0 for March, 31 for
  // April, 61 for May.
  unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  // The constant is the day count of 1970-01-01 from 0000-03-01: 4 eras make 584388 days, and day
  // 135080 of the next one gives 719468, so that date returns 0.
  return era * 146097 + int64_t(dayOfEra) - 719468;
}

void CivilFromDays(int64_t days, int64_t& year, unsigned& month, unsigned& day) {
  days += 719468;
  // Rounds down for days before year 0, as in DaysFromCivil, so that dayOfEra stays within 0 to
  // 146096.
  int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  unsigned dayOfEra = unsigned(days - era * 146097);
  // Takes out the leap days before dividing by 365. The last term serves the final day of an era:
  // 146096 - 100 + 4 - 1 = 145999, which gives year 399 and not 400.
  unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  unsigned mp = (5 * dayOfYear + 2) / 153;
  day = dayOfYear - (153 * mp + 2) / 5 + 1;
  // `mp` counts from March, so 0 to 9 are March to December, and 10 and 11 are January and
  // February, which the next line moves into the following year.
  month = mp < 10 ? mp + 3 : mp - 9;
  year = int64_t(yearOfEra) + era * 400 + (month <= 2);
}

bool IsLeapYear(unsigned year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// `month` must be 1 to 12, as it indexes the table; the caller tests it first.
unsigned DaysInMonth(unsigned year, unsigned month) {
  static constexpr unsigned kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Day 0 of OLE Automation dates, 1899-12-30, counted from 1970-01-01.
constexpr int64_t kDateEpoch = DaysFromCivil(1899, 12, 30);
constexpr unsigned kMinYear = 100, kMaxYear = 9999;
constexpr int64_t kSecondsPerDay = 86400;

bool IsDateInRange(double date) {
  constexpr double kFirst = double(DaysFromCivil(kMinYear, 1, 1) - kDateEpoch);
  constexpr double kEnd = double(DaysFromCivil(kMaxYear + 1, 1, 1) - kDateEpoch);
  return date >= kFirst && date < kEnd;
}

// Reads 1 to `maxDigits` digits at text[at...]; advances `at`.
bool ReadField(std::u16string_view text, size_t& at, size_t minDigits, size_t maxDigits, WORD& out) {
  // Stops after `maxDigits` even when more digits follow; the separator or end of text that the
  // caller expects next then fails.
  size_t start = at;
  unsigned value = 0;
  while (at < text.size() && at - start < maxDigits && IsDigit(text[at])) value = value * 10 + (text[at++] - u'0');
  if (at - start < minDigits) return false;
  out = WORD(value);
  return true;
}

bool Expect(std::u16string_view text, size_t& at, char16_t c) {
  if (at >= text.size() || text[at] != c) return false;
  ++at;
  return true;
}

// "YYYY-MM-DD" or "YYYY-MM-DD hh:mm:ss" (one-digit month, day and time fields allowed) with blanks
// around it.
bool ParseDate(std::u16string_view text, DATE& out) {
  text = TrimBlanks(text);
  // The zeroed time fields stand for midnight when the text has only a date.
  SYSTEMTIME t{};
  size_t at = 0;
  if (!ReadField(text, at, 4, 4, t.wYear) || !Expect(text, at, u'-') || !ReadField(text, at, 1, 2, t.wMonth) ||
      !Expect(text, at, u'-') || !ReadField(text, at, 1, 2, t.wDay))
    return false;
  if (at < text.size() &&
      (!Expect(text, at, u' ') || !ReadField(text, at, 1, 2, t.wHour) || !Expect(text, at, u':') ||
       !ReadField(text, at, 1, 2, t.wMinute) || !Expect(text, at, u':') || !ReadField(text, at, 1, 2, t.wSecond)))
    return false;
  // Trailing text is refused before `out` can be written. Field ranges are left to
  // SystemTimeToVariantTime, which turns down month 13 or 30 February.
  return at == text.size() && SystemTimeToVariantTime(&t, &out);
}

HRESULT FormatDate(DATE date, std::string& out) {
  SYSTEMTIME t;
  if (!VariantTimeToSystemTime(date, &t)) return DISP_E_OVERFLOW;
  char buffer[32];
  int n = std::snprintf(buffer, sizeof buffer, "%04u-%02u-%02u", t.wYear, t.wMonth, t.wDay);
  // Midnight is written as the date alone; ParseDate reads both forms back.
  if (t.wHour || t.wMinute || t.wSecond)
    std::snprintf(buffer + n, sizeof buffer - size_t(n), " %02u:%02u:%02u", t.wHour, t.wMinute, t.wSecond);
  out = buffer;
  return S_OK;
}

// ---------------------------------------------------------------------------------------------
// Reading a source value as one kind of value

template <class F>
HRESULT FloatingToNumber(F value, Number& out) {
  // Infinity and NaN have no digits to scan, so they must be stopped before the text form is made.
  if (!std::isfinite(value)) return DISP_E_OVERFLOW;
  char buffer[64];
  auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific).ptr;
  ScannedNumber s;
  // The output of std::to_chars fits the scanner's grammar, so the result needs no check. Going
  // through the shortest digits makes a double 0.1 exactly 0.1 instead of its long binary
  // expansion.
  ScanNumber(std::string_view(buffer, size_t(end - buffer)), s);
  return ToNumber(s, out);
}

HRESULT TextToNumber(BSTR text, Number& out) {
  ScannedNumber s;
  if (!ScanNumber(BstrText(text), s)) return DISP_E_TYPEMISMATCH;
  return ToNumber(s, out);
}

// The exact value of a numeric, boolean, empty or text source; floating-point values by their
// shortest digits.
HRESULT ReadNumber(const VARIANT& v, Number& out) {
  switch (v.vt) {
    case VT_EMPTY: out = Number{}; return S_OK;
    // Whether plain char is signed depends on the platform; the cast makes a stored -1 read as -1
    // and not as 255.
    case VT_I1: out = FromInteger(static_cast<signed char>(v.cVal)); return S_OK;
    case VT_I2: out = FromInteger(v.iVal); return S_OK;
    // VARIANT_TRUE is stored as -1 and counts as -1 in numeric conversions.
    case VT_BOOL: out = FromInteger(v.boolVal); return S_OK;
    case VT_I4: out = FromInteger(v.lVal); return S_OK;
    case VT_INT: out = FromInteger(v.intVal); return S_OK;
    case VT_I8: out = FromInteger(v.llVal); return S_OK;
    case VT_UI1: out = FromInteger(v.bVal); return S_OK;
    case VT_UI2: out = FromInteger(v.uiVal); return S_OK;
    case VT_UI4: out = FromInteger(v.ulVal); return S_OK;
    case VT_UINT: out = FromInteger(v.uintVal); return S_OK;
    case VT_UI8: out = FromInteger(v.ullVal); return S_OK;
    case VT_CY: out = FromCurrency(v.cyVal); return S_OK;
    case VT_DECIMAL: return FromDecimal(v.decVal, out);
    case VT_R4: return FloatingToNumber(v.fltVal, out);
    case VT_R8:
    case VT_DATE: return FloatingToNumber(v.dblVal, out);
    case VT_BSTR: return TextToNumber(v.bstrVal, out);
    default: return DISP_E_TYPEMISMATCH;
  }
}

// The nearest double to a numeric, boolean, empty or text source.
HRESULT ReadDouble(const VARIANT& v, double& out) {
  switch (v.vt) {
    case VT_R4: out = v.fltVal; return S_OK;
    case VT_R8:
    case VT_DATE: out = v.dblVal; return S_OK;
    // Text goes straight to floating point. Through Number, "1e300" would overflow 96 bits and
    // small values would lose digits after 28 decimals.
    case VT_BSTR: {
      ScannedNumber s;
      if (!ScanNumber(BstrText(v.bstrVal), s)) return DISP_E_TYPEMISMATCH;
      return ToFloating(s, out);
    }
    default: break;
  }
  Number n;
  HRESULT hr = ReadNumber(v, n);
  if (FAILED(hr)) return hr;
  // Both operands exact: one correctly rounded division.
  static constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                            1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  // Integers up to 2^53 and powers of ten up to 10^22 are exact as doubles. A currency 0.1 is 1000
  // / 10^4, rounded once to the nearest double.
  if (n.magnitude <= (Magnitude(1) << 53) && n.scale < int(std::size(kPowersOfTen))) {
    out = double(uint64_t(n.magnitude)) / kPowersOfTen[n.scale];
    if (n.negative) out = -out;
    return S_OK;
  }
  // Larger values, such as a 64-bit integer above 2^53, are rounded from their full decimal text,
  // which the scanner accepts.
  ScannedNumber s;
  ScanNumber(std::string_view(FormatNumber(n)), s);
  return ToFloating(s, out);
}

// ---------------------------------------------------------------------------------------------
// Conversion to each target type. The out-parameter is written only on success.

template <class T>
HRESULT ConvertToInteger(const VARIANT& src, T& out) {
  // Halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4, for text as well as for numbers.
  Number n;
  HRESULT hr = ReadNumber(src, n);
  return FAILED(hr) ? hr : ToInteger(n, out);
}

HRESULT ConvertToCurrency(const VARIANT& src, CY& out) {
  Number n;
  HRESULT hr = ReadNumber(src, n);
  // Four decimals are kept and the magnitude becomes the currency's own integer: 12.34567 turns
  // into 123457.
  if (SUCCEEDED(hr)) hr = Rescale(n, 4);
  if (FAILED(hr)) return hr;
  // Without this ToInteger would round the four decimals away. With scale 0 it only checks the
  // 64-bit range.
  n.scale = 0;  // the scaled integer itself
  return ToInteger(n, out.int64);
}

HRESULT ConvertToDecimal(const VARIANT& src, DECIMAL& out) {
  Number n;
  HRESULT hr = ReadNumber(src, n);
  if (SUCCEEDED(hr)) out = ToDecimal(n);
  return hr;
}

HRESULT ConvertToSingle(const VARIANT& src, float& out) {
  // Text is rounded directly to float; going through double would round twice and could miss the
  // nearest float.
  if (src.vt == VT_BSTR) {
    ScannedNumber s;
    if (!ScanNumber(BstrText(src.bstrVal), s)) return DISP_E_TYPEMISMATCH;
    return ToFloating(s, out);
  }
  double value;
  HRESULT hr = ReadDouble(src, value);
  if (FAILED(hr)) return hr;
  float narrowed = float(value);
  // A finite double beyond float's range becomes infinite and counts as overflow, while an
  // infinite source is passed on.
  if (std::isinf(narrowed) && std::isfinite(value)) return DISP_E_OVERFLOW;
  out = narrowed;
  return S_OK;
}

HRESULT ConvertToDate(const VARIANT& src, DATE& out) {
  // Text must have the date form; a day count written as text, such as "45000", is a mismatch,
  // though the number 45000 is accepted below.
  if (src.vt == VT_BSTR) return ParseDate(BstrText(src.bstrVal), out) ? S_OK : DISP_E_TYPEMISMATCH;
  double value;
  HRESULT hr = ReadDouble(src, value);
  if (FAILED(hr)) return hr;
  if (!IsDateInRange(value)) return DISP_E_OVERFLOW;
  out = value;
  return S_OK;
}

HRESULT ConvertToBool(const VARIANT& src, VARIANT_BOOL& out) {
  bool value;
  // Floating values are compared directly because ReadNumber keeps 28 decimals only: 1e-40 would
  // become 0 and so false.
  if (src.vt == VT_R4) {
    value = src.fltVal != 0;
  } else if (src.vt == VT_R8 || src.vt == VT_DATE) {
    value = src.dblVal != 0;
  } else if (src.vt == VT_BSTR) {
    // The words are tried before the number. A number counts by its digits, so "1e-50" is true and
    // "0.00" is false.
    std::u16string_view text = TrimBlanks(BstrText(src.bstrVal));
    ScannedNumber s;
    if (CompareNoCase(text, u"true") == 0)
      value = true;
    else if (CompareNoCase(text, u"false") == 0)
      value = false;
    else if (ScanNumber(text, s))
      value = !s.digits.empty();
    else
      return DISP_E_TYPEMISMATCH;
  } else {
    Number n;
    HRESULT hr = ReadNumber(src, n);
    if (FAILED(hr)) return hr;
    value = n.magnitude != 0;
  }
  out = value ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT ConvertToText(const VARIANT& src, uint16_t flags, BSTR& out) {
  std::string text;
  HRESULT hr = S_OK;
  switch (src.vt) {
    case VT_EMPTY: break;
    case VT_BOOL:
      if (flags & VARIANT_ALPHABOOL)
        text = src.boolVal ? "True" : "False";
      else
        text = src.boolVal ? "-1" : "0";
      break;
    case VT_R4:
      if (!std::isfinite(src.fltVal)) return DISP_E_OVERFLOW;
      text = FormatFloating(src.fltVal);
      break;
    case VT_R8:
      if (!std::isfinite(src.dblVal)) return DISP_E_OVERFLOW;
      text = FormatFloating(src.dblVal);
      break;
    case VT_DATE: hr = FormatDate(src.date, text); break;
    // Integers, currency and decimals are written exactly. Types that ReadNumber does not know
    // leave with its mismatch.
    default: {
      Number n;
      hr = ReadNumber(src, n);
      if (SUCCEEDED(hr)) text = FormatNumber(n);
    }
  }
  if (FAILED(hr)) return hr;
  // Allocates by length and fills in afterwards. The text holds ASCII characters only, so each one
  // widens to a single UTF-16 unit.
  BSTR result = SysAllocStringLen(nullptr, UINT(text.size()));
  if (!result) return E_OUTOFMEMORY;
  std::copy(text.begin(), text.end(), result);
  out = result;
  return S_OK;
}

// VT_UNKNOWN and VT_DISPATCH into each other through QueryInterface; VT_EMPTY gives null.
HRESULT ConvertToInterface(const VARIANT& src, VARTYPE vt, void*& out) {
  // A null interface pointer converts to null, because there is no object to ask.
  if (src.vt == VT_EMPTY || (IsInterface(src.vt) && !src.punkVal)) {
    out = nullptr;
    return S_OK;
  }
  if (!IsInterface(src.vt)) return DISP_E_TYPEMISMATCH;
  void* answered = nullptr;
  if (FAILED(src.punkVal->QueryInterface(vt == VT_DISPATCH ? IID_IDispatch : IID_IUnknown, &answered)))
    return DISP_E_TYPEMISMATCH;
  // The reference that QueryInterface added passes to the result, whose VariantClear releases it.
  out = answered;
  return S_OK;
}

// Converts the (dereferenced) value `src` into `result`, which receives a value of its own.
HRESULT Convert(const VARIANT& src, uint16_t flags, VARTYPE vt, VARIANT& result) {
  // The result is VT_EMPTY until a conversion succeeds, so the caller has nothing to release after
  // a failure.
  VariantInit(&result);
  if (!IsValidType(src.vt) || (vt & VT_BYREF) || !IsValidType(vt)) return DISP_E_BADVARTYPE;
  // An equal type is a deep copy. It is also how arrays, VT_ERROR and VT_NULL get through,
  // provided the target type matches exactly.
  if (src.vt == vt) return CopyInto(src, result);
  if (src.vt == VT_NULL) return DISP_E_TYPEMISMATCH;
  HRESULT hr = DISP_E_TYPEMISMATCH;  // VT_ERROR and arrays convert only from their own type
  switch (vt) {
    // VT_EMPTY as the target accepts each valid source except VT_NULL and drops its value.
    case VT_EMPTY: hr = S_OK; break;
    case VT_NULL: hr = src.vt == VT_EMPTY ? S_OK : DISP_E_TYPEMISMATCH; break;
    case VT_I1: {
      signed char value = 0;
      hr = ConvertToInteger(src, value);
      result.cVal = char(value);
      break;
    }
    case VT_I2: hr = ConvertToInteger(src, result.iVal); break;
    case VT_I4: hr = ConvertToInteger(src, result.lVal); break;
    case VT_INT: hr = ConvertToInteger(src, result.intVal); break;
    case VT_I8: hr = ConvertToInteger(src, result.llVal); break;
    case VT_UI1: hr = ConvertToInteger(src, result.bVal); break;
    case VT_UI2: hr = ConvertToInteger(src, result.uiVal); break;
    case VT_UI4: hr = ConvertToInteger(src, result.ulVal); break;
    case VT_UINT: hr = ConvertToInteger(src, result.uintVal); break;
    case VT_UI8: hr = ConvertToInteger(src, result.ullVal); break;
    case VT_R4: hr = ConvertToSingle(src, result.fltVal); break;
    case VT_R8: hr = ReadDouble(src, result.dblVal); break;
    case VT_CY: hr = ConvertToCurrency(src, result.cyVal); break;
    case VT_DATE: hr = ConvertToDate(src, result.date); break;
    case VT_DECIMAL: hr = ConvertToDecimal(src, result.decVal); break;
    case VT_BOOL: hr = ConvertToBool(src, result.boolVal); break;
    case VT_BSTR: hr = ConvertToText(src, flags, result.bstrVal); break;
    case VT_UNKNOWN:
    case VT_DISPATCH: hr = ConvertToInterface(src, vt, result.byref); break;
    default: break;
  }
  // Set last because a DECIMAL result overwrites the bytes of vt; an earlier assignment would be
  // lost.
  if (SUCCEEDED(hr)) result.vt = vt;
  return hr;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Values stored outside a VARIANT (array elements, VT_BYREF targets)

namespace ole {

// A size of 0 means the type cannot be stored, and the validity checks above build on that. A type
// added here becomes valid everywhere, so one that owns memory also needs its case in CopyValue
// and ClearValue.
ULONG ValueSize(VARTYPE vt) {
  switch (vt) {
    case VT_I1:
    case VT_UI1: return 1;
    case VT_I2:
    case VT_UI2:
    case VT_BOOL: return 2;
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_R4:
    case VT_ERROR: return 4;
    case VT_I8:
    case VT_UI8:
    case VT_R8:
    case VT_CY:
    case VT_DATE: return 8;
    case VT_BSTR:
    case VT_UNKNOWN:
    case VT_DISPATCH: return sizeof(void*);
    case VT_DECIMAL: return sizeof(DECIMAL);
    case VT_VARIANT: return sizeof(VARIANT);
    default: return 0;
  }
}

HRESULT CopyValue(VARTYPE vt, const void* from, void* to) {
  switch (vt) {
    case VT_BSTR: {
      // Copies by byte length, which keeps embedded nulls and odd lengths; a null text stays null.
      // `to` is overwritten without being released, so it must not own anything.
      BSTR text = *static_cast<const BSTR*>(from), copy = nullptr;
      if (text && !(copy = SysAllocStringByteLen(reinterpret_cast<const char*>(text), SysStringByteLen(text))))
        return E_OUTOFMEMORY;
      *static_cast<BSTR*>(to) = copy;
      return S_OK;
    }
    case VT_UNKNOWN:
    case VT_DISPATCH: {
      IUnknown* object = *static_cast<IUnknown* const*>(from);
      if (object) object->AddRef();
      *static_cast<IUnknown**>(to) = object;
      return S_OK;
    }
    case VT_VARIANT: {
      // Built aside, so that `to` is written only when the copy has succeeded.
      VARIANT copy;
      HRESULT hr = CopyInto(*static_cast<const VARIANT*>(from), copy);
      if (SUCCEEDED(hr)) std::memcpy(to, &copy, sizeof copy);
      return hr;
    }
    default: {
      ULONG size = ValueSize(vt);
      if (!size) return DISP_E_BADVARTYPE;
      std::memmove(to, from, size);
      return S_OK;
    }
  }
}

HRESULT ClearValue(VARTYPE vt, void* at) {
  switch (vt) {
    case VT_BSTR: {
      BSTR& text = *static_cast<BSTR*>(at);
      SysFreeString(text);
      text = nullptr;
      return S_OK;
    }
    case VT_UNKNOWN:
    case VT_DISPATCH: {
      // The pointer is set to null before Release, since the object's destruction can run code
      // that reaches this storage again.
      IUnknown* object = std::exchange(*static_cast<IUnknown**>(at), nullptr);
      if (object) object->Release();
      return S_OK;
    }
    case VT_VARIANT: return VariantClear(static_cast<VARIANT*>(at));
    default: return S_OK;
  }
}

}  // namespace ole

// ---------------------------------------------------------------------------------------------
// VARIANT

void VariantInit(VARIANT* v) {
  if (v) std::memset(v, 0, sizeof *v);
}

HRESULT VariantClear(VARIANT* v) {
  if (!v) return E_INVALIDARG;
  if (OwnsNothing(v->vt)) {
    VariantInit(v);
    return S_OK;
  }
  if (v->vt == VT_BSTR || IsInterface(v->vt)) {  // the commonest owners: freed without the general type dispatch
    ole::ClearValue(v->vt, &v->llVal);
    VariantInit(v);
    return S_OK;
  }
  // What an unknown type owns cannot be told, so it is refused and left as it is.
  if (!IsValidType(v->vt)) return DISP_E_BADVARTYPE;
  // A reference is simply forgotten; its target belongs to someone else.
  if (!(v->vt & VT_BYREF)) {
    HRESULT hr = (v->vt & VT_ARRAY) ? SafeArrayDestroy(v->parray) : ole::ClearValue(v->vt, &v->llVal);
    // Returning before the reset keeps the array pointer in place when destroying it fails;
    // otherwise the array would be lost.
    if (FAILED(hr)) return hr;
  }
  VariantInit(v);
  return S_OK;
}

HRESULT VariantCopy(VARIANT* dest, const VARIANT* src) {
  if (!dest || !src) return E_INVALIDARG;
  // Copying a VARIANT onto itself must not reach the clearing below; only its type is checked.
  if (dest == src) return IsValidType(src->vt) ? S_OK : DISP_E_BADVARTYPE;
  if (OwnsNothing(dest->vt)) {
    if (OwnsNothing(src->vt)) {
      *dest = *src;
      return S_OK;
    }
    if (src->vt == VT_BSTR || IsInterface(src->vt)) {  // the commonest owners, copied straight into *dest
      *dest = *src;
      const HRESULT hr = ole::CopyValue(src->vt, &src->llVal, &dest->llVal);
      // After the assignment above *dest shares the source's pointer, so a failed duplication has
      // to wipe it.
      if (FAILED(hr)) VariantInit(dest);
      return hr;
    }
  }
  // Takes the remaining cases: a destination that has something to release, or a source such as an
  // array that needs the general copy.
  return CopyVariant(dest, *src);
}

HRESULT VariantCopyInd(VARIANT* dest, const VARIANT* src) {
  if (!dest || !src) return E_INVALIDARG;
  VARIANT value;
  // `value` is a borrowed view and is not cleared on the paths below.
  HRESULT hr = Dereference(*src, value);
  if (FAILED(hr)) {
    VariantClear(dest);
    return hr;
  }
  if (dest == src && !(src->vt & VT_BYREF)) return VariantCopy(dest, src);
  // With dest == src and a reference, the target's value is duplicated first and then takes the
  // place of the reference.
  return CopyVariant(dest, value);
}

HRESULT VariantChangeType(VARIANT* dest, const VARIANT* src, uint16_t flags, VARTYPE vt) {
  return VariantChangeTypeEx(dest, src, 0, flags, vt);
}

// The locale is ignored, so numbers and dates are read and written in one fixed form.
HRESULT VariantChangeTypeEx(VARIANT* dest, const VARIANT* src, LCID, uint16_t flags, VARTYPE vt) {
  if (!dest || !src) return E_INVALIDARG;
  // The string work can throw std::bad_alloc, which is turned into an HRESULT here instead of
  // passing through the interface.
  try {
    VARIANT value, result;
    HRESULT hr = Dereference(*src, value);
    if (SUCCEEDED(hr)) hr = Convert(value, flags, vt, result);
    // A failed conversion leaves *dest as it was, unlike a failed VariantCopy, which can empty it.
    if (FAILED(hr)) return hr;
    hr = VariantClear(dest);  // may free the source too when dest == src: the result is its own
    if (FAILED(hr)) {
      VariantClear(&result);
      return hr;
    }
    *dest = result;
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

// ---------------------------------------------------------------------------------------------
// Calendar time

INT SystemTimeToVariantTime(const SYSTEMTIME* time, DATE* out) {
  if (!time || !out) return FALSE;
  const SYSTEMTIME& t = *time;
  // The order matters: the month is tested before DaysInMonth uses it as an index. The day of the
  // week and the milliseconds are not looked at.
  if (t.wYear < kMinYear || t.wYear > kMaxYear || t.wMonth < 1 || t.wMonth > 12 || t.wDay < 1 ||
      t.wDay > DaysInMonth(t.wYear, t.wMonth) || t.wHour > 23 || t.wMinute > 59 || t.wSecond > 59)
    return FALSE;
  int64_t day = DaysFromCivil(t.wYear, t.wMonth, t.wDay) - kDateEpoch;
  // 06:00 is 21600 / 86400 = 0.25. On 1900-01-01, day 2, that gives 2.25; on 1899-12-29, day -1,
  // it gives -1.25.
  double fraction = double(t.wHour * 3600 + t.wMinute * 60 + t.wSecond) / double(kSecondsPerDay);
  // Before day 0 the fraction still counts forward from the start of the day.
  *out = day >= 0 ? double(day) + fraction : double(day) - fraction;
  return TRUE;
}

INT VariantTimeToSystemTime(DATE date, SYSTEMTIME* out) {
  if (!out || !IsDateInRange(date)) return FALSE;
  // Truncates toward zero to match that encoding: -1.25 splits into day -1 and 0.25, which is
  // 06:00 on 1899-12-29. Rounding down would give the wrong day.
  double whole = std::trunc(date);
  int64_t day = int64_t(whole);
  int64_t seconds = std::llround(std::fabs(date - whole) * double(kSecondsPerDay));
  // Less than half a second before midnight rounds up to 86400 seconds, which must carry into the
  // next day or the hour would be 24.
  if (seconds == kSecondsPerDay) {
    seconds = 0;
    ++day;
  }
  int64_t year;
  unsigned month, dayOfMonth;
  CivilFromDays(day + kDateEpoch, year, month, dayOfMonth);
  // The carry above can turn the last moment of 9999 into year 10000, which is refused.
  if (year > int64_t(kMaxYear)) return FALSE;
  SYSTEMTIME t{};
  t.wYear = WORD(year);
  t.wMonth = WORD(month);
  t.wDay = WORD(dayOfMonth);
  // The remainder lies between -6 and 6, and adding 13 makes it positive. Day 2, 1900-01-01, gives
  // 15 % 7 = 1, a Monday.
  t.wDayOfWeek = WORD(((day % 7) + 13) % 7);  // day 0 was a Saturday (6); Sunday is 0
  t.wHour = WORD(seconds / 3600);
  t.wMinute = WORD(seconds / 60 % 60);
  t.wSecond = WORD(seconds % 60);
  *out = t;
  return TRUE;
}
