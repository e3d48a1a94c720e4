#include "system/text.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <utility>
#include <locale.h>
#include <wctype.h>

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool IsHighSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }
bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Decodes one UTF-8 sequence at text[pos]. Advances pos past it, or past the longest invalid prefix
// (at least one byte), answering U+FFFD for the latter.
char32_t DecodeUtf8(std::string_view text, size_t& pos) {
  const auto lead = static_cast<unsigned char>(text[pos++]);
  if (lead < 0x80) return lead;
  size_t extra = 0;
  char32_t cp = 0;
  unsigned char low = 0x80, high = 0xBF;  // the allowed range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    extra = 1, cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    extra = 2, cp = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    extra = 3, cp = lead & 0x07;
    if (lead == 0xF0) low = 0x90;   // no overlong forms
    if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    return kReplacement;
  }
  for (size_t i = 0; i < extra; ++i) {
    if (pos >= text.size()) return kReplacement;
    const auto byte = static_cast<unsigned char>(text[pos]);
    if (i == 0 ? (byte < low || byte > high) : !IsContinuation(byte)) return kReplacement;
    cp = (cp << 6) | (byte & 0x3F);
    ++pos;
  }
  return cp;
}

void AppendUtf16(std::u16string& out, char32_t cp) {
  if (cp < 0x10000) {
    out.push_back(static_cast<char16_t>(cp));
  } else {
    cp -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
  }
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// The fixed Unicode case tables of the C library's built-in UTF-8 locale. Never freed: folding may run
// during the process's static clean-up. Null when that locale is missing; folding is then ASCII only.
locale_t CaseLocale() {
  static const locale_t locale = [] {
    locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
    return l ? l : newlocale(LC_CTYPE_MASK, "C.utf8", locale_t{});
  }();
  return locale;
}

char32_t MapCodePoint(char32_t cp, bool upper) {
  if (locale_t l = CaseLocale()) {
    return static_cast<char32_t>(upper ? towupper_l(cp, l) : towlower_l(cp, l));
  }
  if (upper && cp >= 'a' && cp <= 'z') return cp - 32;
  if (!upper && cp >= 'A' && cp <= 'Z') return cp + 32;
  return cp;
}

void Fold(char16_t* text, size_t units, bool upper) {
  if (!text) return;
  for (size_t i = 0; i < units; ++i) {
    const char32_t unit = text[i];
    if (unit < 0x80) {  // the common case, without a table look-up
      if (upper && unit >= 'a' && unit <= 'z') text[i] = static_cast<char16_t>(unit - 32);
      if (!upper && unit >= 'A' && unit <= 'Z') text[i] = static_cast<char16_t>(unit + 32);
    } else if (IsHighSurrogate(unit) && i + 1 < units && IsLowSurrogate(text[i + 1])) {
      const char32_t cp = 0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      const char32_t mapped = MapCodePoint(cp, upper);
      if (mapped >= 0x10000 && mapped <= 0x10FFFF) {
        text[i] = static_cast<char16_t>(0xD800 + ((mapped - 0x10000) >> 10));
        text[i + 1] = static_cast<char16_t>(0xDC00 + ((mapped - 0x10000) & 0x3FF));
      }
      ++i;
    } else if (!IsHighSurrogate(unit) && !IsLowSurrogate(unit)) {
      const char32_t mapped = MapCodePoint(unit, upper);
      if (mapped < 0x10000 && !IsHighSurrogate(mapped) && !IsLowSurrogate(mapped)) {
        text[i] = static_cast<char16_t>(mapped);
      }
    }
  }
}

std::u16string_view View(const char16_t* text) { return text ? std::u16string_view(text) : std::u16string_view(); }

std::u16string_view ViewN(const char16_t* text, size_t count) {
  size_t n = 0;
  while (text && n < count && text[n]) ++n;
  return std::u16string_view(text ? text : u"", n);
}

// Hands out the units of FoldUpper(text) one at a time, without copying the text.
class UpperUnits {
 public:
  explicit UpperUnits(std::u16string_view text) : text_(text) {}

  // The next folded unit; false at the end.
  bool Next(char16_t& unit) {
    if (pending_ < count_) {
      unit = folded_[pending_++];
      return true;
    }
    if (next_ >= text_.size()) return false;
    folded_[0] = text_[next_];
    count_ = 1;
    if (IsHighSurrogate(folded_[0]) && next_ + 1 < text_.size() && IsLowSurrogate(text_[next_ + 1])) {
      folded_[1] = text_[next_ + 1];
      count_ = 2;
    }
    Fold(folded_, count_, true);
    next_ += count_;
    pending_ = 1;
    unit = folded_[0];
    return true;
  }

 private:
  std::u16string_view text_;
  size_t next_ = 0;     // the first unit not yet folded
  char16_t folded_[2];  // the folded units of the last code point
  size_t count_ = 0, pending_ = 0;
};

int CompareUnits(std::u16string_view a, std::u16string_view b) {
  const int c = a.compare(b);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// Position of the first nonzero digit relative to the decimal point, plus the exponent: positive for
// numbers of magnitude 1 and above. Tells an overflow from an underflow after a range error.
long DecimalMagnitude(std::string_view number) {
  long exponent = 0;
  const size_t e = number.find_first_of("eE");
  if (e != std::string_view::npos) {
    const char* digits = number.data() + e + 1 + (number[e + 1] == '+');
    // An exponent too long for a long, or so near its ends that adding the position would overflow,
    // saturates: the position is bounded by the text's length, far below a quarter of the range.
    if (std::from_chars(digits, number.data() + number.size(), exponent).ec != std::errc())
      exponent = *digits == '-' ? -LONG_MAX / 2 : LONG_MAX / 2;
    exponent = std::clamp(exponent, -LONG_MAX / 2, LONG_MAX / 2);
    number = number.substr(0, e);
  }
  const size_t point = std::min(number.find('.'), number.size());
  const size_t first = number.find_first_of("123456789");
  if (first == std::string_view::npos) return 0;
  const long position = first < point ? static_cast<long>(point - first) : -static_cast<long>(first - point - 1);
  return position + exponent;
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (size_t pos = 0; pos < text.size();) AppendUtf16(out, DecodeUtf8(text, pos));
  return out;
}

namespace {

// Appends the UTF-8 of `text` to *out; an unpaired surrogate becomes U+FFFD, or, with `strict`,
// stops the conversion with false.
bool AppendUtf16AsUtf8(std::u16string_view text, bool strict, std::string* out) {
  out->reserve(out->size() + text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t cp = text[i];
    if (IsHighSurrogate(cp) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[++i] - 0xDC00);
    } else if (IsHighSurrogate(cp) || IsLowSurrogate(cp)) {
      if (strict) return false;
      cp = kReplacement;
    }
    AppendUtf8(*out, cp);
  }
  return true;
}

}  // namespace

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  AppendUtf16AsUtf8(text, false, &out);
  return out;
}

bool Utf16ToUtf8Strict(std::u16string_view text, std::string* out) {
  std::string converted;
  if (!AppendUtf16AsUtf8(text, true, &converted)) return false;
  *out = std::move(converted);
  return true;
}

bool Utf8LengthStrict(std::u16string_view text, size_t* bytes) {
  size_t length = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    if (IsHighSurrogate(unit) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
      length += 4;
      ++i;
    } else if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) {
      return false;
    } else {
      length += unit < 0x80 ? 1 : unit < 0x800 ? 2 : 3;
    }
  }
  *bytes = length;
  return true;
}

bool Utf8ToUtf16Strict(std::string_view text, std::u16string* out) {
  static constexpr std::string_view kReplacementBytes = "\xEF\xBF\xBD";
  // Checked whole first, so that *out keeps its storage (and its text on failure).
  for (size_t pos = 0; pos < text.size();) {
    const size_t start = pos;
    // DecodeUtf8 answers U+FFFD for an invalid sequence; only the character's own bytes are valid.
    if (DecodeUtf8(text, pos) == kReplacement && text.substr(start, pos - start) != kReplacementBytes) return false;
  }
  out->clear();
  for (size_t pos = 0; pos < text.size();) AppendUtf16(*out, DecodeUtf8(text, pos));
  return true;
}

void FoldUpper(char16_t* text, size_t units) { Fold(text, units, true); }
void FoldLower(char16_t* text, size_t units) { Fold(text, units, false); }

std::u16string FoldUpper(std::u16string_view text) {
  std::u16string out(text);
  Fold(out.data(), out.size(), true);
  return out;
}

std::u16string FoldLower(std::u16string_view text) {
  std::u16string out(text);
  Fold(out.data(), out.size(), false);
  return out;
}

int CompareNoCase(std::u16string_view a, std::u16string_view b) {
  UpperUnits left(a), right(b);
  for (;;) {
    char16_t x = 0, y = 0;
    const bool moreLeft = left.Next(x), moreRight = right.Next(y);
    if (!moreLeft || !moreRight) return moreLeft - moreRight;
    if (x != y) return x < y ? -1 : 1;
  }
}

int _wcsicmp(const char16_t* a, const char16_t* b) { return CompareNoCase(View(a), View(b)); }

int _wcsnicoll(const char16_t* a, const char16_t* b, size_t count) {
  return CompareNoCase(ViewN(a, count), ViewN(b, count));
}

size_t WideLength(const char16_t* text) { return View(text).size(); }

int lstrcmpW(const char16_t* a, const char16_t* b) { return CompareUnits(View(a), View(b)); }

int wcscmp(const char16_t* a, const char16_t* b) { return CompareUnits(View(a), View(b)); }

int wcsncmp(const char16_t* a, const char16_t* b, size_t count) { return CompareUnits(ViewN(a, count), ViewN(b, count)); }

bool IsWideSpace(char16_t unit) {
  return (unit >= 0x09 && unit <= 0x0D) || unit == 0x20 || unit == 0x85 || unit == 0xA0 || unit == 0x1680 ||
         (unit >= 0x2000 && unit <= 0x200A) || unit == 0x2028 || unit == 0x2029 || unit == 0x202F ||
         unit == 0x205F || unit == 0x3000;
}

double WideToDouble(std::u16string_view text, size_t* used, bool* rangeError) {
  if (used) *used = 0;
  if (rangeError) *rangeError = false;
  size_t start = 0;
  while (start < text.size() && IsWideSpace(text[start])) ++start;
  // from_chars reads ASCII only and refuses a leading '+': copy the ASCII run, then skip the '+'.
  std::string ascii;
  for (size_t i = start; i < text.size() && text[i] > 0 && text[i] < 0x80; ++i) ascii.push_back(static_cast<char>(text[i]));
  const bool plus = !ascii.empty() && ascii[0] == '+';
  const char* first = ascii.data() + (plus ? 1 : 0);
  if (plus && ascii.size() > 1 && ascii[1] == '-') return 0;  // "+-1" is no number
  double value = 0;
  const auto [end, ec] = std::from_chars(first, ascii.data() + ascii.size(), value, std::chars_format::general);
  if (ec == std::errc::invalid_argument) return 0;
  if (used) *used = start + static_cast<size_t>(end - ascii.data());
  if (ec == std::errc::result_out_of_range) {
    if (rangeError) *rangeError = true;
    const bool negative = *first == '-';
    value = DecimalMagnitude(std::string_view(first, end - first)) > 0 ? HUGE_VAL : 0.0;
    return negative ? -value : value;
  }
  return value;
}
