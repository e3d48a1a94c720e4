/*
 * Checks the UTF-16 text helpers: case folding, comparison, UTF-8 conversion, number parsing and
 * white space. Folding is one to one and ignores the locale, and the case-insensitive comparisons
 * are defined by it, which a randomized test confirms against folded copies. Conversion comes in
 * two forms: the lenient one substitutes U+FFFD for bad input, and the strict one fails and leaves
 * its output alone.
 */
#include "system/text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <random>

namespace {

// Writes each code unit as four hex digits, so a failure message can show lone surrogates and
// look-alike letters.
std::string Hex(std::u16string_view text) {
  std::string out;
  char unit[8];
  for (char16_t c : text) {
    std::snprintf(unit, sizeof unit, "%04X ", static_cast<unsigned>(c));
    out += unit;
  }
  return out;
}

struct FoldCase {
  std::u16string_view text, upper, lower;
};

TEST(Text, FoldsOneToOneWithoutLocaleRules) {
  const FoldCase cases[] = {
      {u"abc XYZ 09_", u"ABC XYZ 09_", u"abc xyz 09_"},
      {u"\u00E9t\u00E9 \u00FF", u"\u00C9T\u00C9 \u0178", u"\u00E9t\u00E9 \u00FF"},  // Latin-1, y diaeresis leaves it
      {u"\u03B1\u03B2\u03B3\u03C2", u"\u0391\u0392\u0393\u03A3", u"\u03B1\u03B2\u03B3\u03C2"},  // final sigma
      {u"\u0416\u0436", u"\u0416\u0416", u"\u0436\u0436"},                                      // Cyrillic
      {u"\U00010428x\U00010400", u"\U00010400X\U00010400", u"\U00010428x\U00010428"},         // non-BMP
      {u"iI", u"II", u"ii"},            // no Turkish dotted/dotless i
      {u"\u00DF", u"\u00DF", u"\u00DF"},  // sharp s has no one-to-one upper case
      {u"a\xD800" u"b\xDC00", u"A\xD800" u"B\xDC00", u"a\xD800" u"b\xDC00"},  // lone surrogates stay
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Hex(FoldUpper(c.text)), Hex(c.upper)) << Hex(c.text);
    EXPECT_EQ(Hex(FoldLower(c.text)), Hex(c.lower)) << Hex(c.text);
    std::u16string inPlace(c.text);
    // Folding in place works because the result has as many units as the source, surrogate pairs
    // included.
    FoldUpper(inPlace.data(), inPlace.size());
    EXPECT_EQ(inPlace, c.upper);
  }
  FoldUpper(nullptr, 3);  // a null text is left alone
}

TEST(Text, ComparesIgnoringCaseByFoldedUnits) {
  // Null compares as an empty text. "Straße" sorts after "STRASSE" because sharp s stays unfolded:
  // at the fifth unit 0xDF is greater than 0x53.
  struct {
    const char16_t *a, *b;
    int expected;
  } cases[] = {
      {u"ClassID", u"CLASSID", 0},  {u"\u00C9t\u00E9", u"\u00E9T\u00C9", 0}, {u"abc", u"abd", -1},
      {u"abc", u"ab", 1},           {u"Stra\u00DFe", u"STRASSE", 1},        {u"_", u"a", 1},  // letters compare upper-cased: 0x5F > 0x41
      {nullptr, u"", 0},            {u"a", nullptr, 1},                      {u"\U00010428", u"\U00010400", 0},
      {u"\U00010400", u"\uFF21", -1},  // by code unit: a surrogate sorts before U+FF21
  };
  for (const auto& c : cases) {
    // Only the sign is compared, as the C-style functions promise no particular magnitude.
    const auto sign = [](int v) { return (v > 0) - (v < 0); };
    EXPECT_EQ(sign(_wcsicmp(c.a, c.b)), c.expected) << Hex(c.a ? c.a : u"") << "| " << Hex(c.b ? c.b : u"");
  }
  EXPECT_EQ(CompareNoCase(u"false", u"FALSE"), 0);
  EXPECT_EQ(_wcsnicoll(u"abcX", u"ABCy", 3), 0);
  EXPECT_LT(_wcsnicoll(u"abcX", u"ABCy", 4), 0);
  // Both texts end at the NUL after two units, so the limit of 9 and the "c" beyond it play no
  // part.
  EXPECT_EQ(_wcsnicoll(u"ab", u"AB\0c", 9), 0);
}

TEST(Text, CompareNoCaseAgreesWithFoldedCopies) {
  // Random texts over ASCII, Latin-1, Greek, paired and lone surrogates; one fixed seed.
  const char16_t alphabet[] = u"aAzZ_\u00E9\u00C9\u03C3\u03A3\u03C2\xD801\xDC28\xDC00\xD800";
  std::mt19937 random(7);
  const auto text = [&] {
    std::u16string t(random() % 6, u' ');
    // Subtracting 1 keeps the literal's closing NUL out of the draw. Units are drawn singly, so
    // 0xD801 and 0xDC28 sometimes meet and form U+10428, which must then fold as a pair.
    for (auto& c : t) c = alphabet[random() % (std::size(alphabet) - 1)];
    return t;
  };
  for (int i = 0; i < 20000; ++i) {
    const std::u16string a = text(), b = text();
    // The model folds both texts fully and compares by code unit; CompareNoCase must give the same
    // order, here as exactly -1, 0 or 1.
    const int model = FoldUpper(a).compare(FoldUpper(b));
    const int sign = (model > 0) - (model < 0);
    ASSERT_EQ(CompareNoCase(a, b), sign) << Hex(a) << "| " << Hex(b);
  }
}

TEST(Text, ExactComparisonsAndLength) {
  EXPECT_GT(wcscmp(u"a", u"A"), 0);
  EXPECT_EQ(wcscmp(u"abc", u"abc"), 0);
  EXPECT_LT(lstrcmpW(u"ab", u"abc"), 0);
  EXPECT_EQ(lstrcmpW(nullptr, u""), 0);
  EXPECT_EQ(wcsncmp(u"abcX", u"abcY", 3), 0);
  EXPECT_LT(wcsncmp(u"abcX", u"abcY", 4), 0);
  // The length counts code units, so the non-BMP character takes two and "a" the third.
  EXPECT_EQ(WideLength(u"\U00010400a"), 3u);
  EXPECT_EQ(WideLength(nullptr), 0u);
}

TEST(Text, Utf8RoundTripsAndReplacesInvalidInput) {
  for (std::u16string_view s : {u"", u"plain", u"\u00E9\u4E2D\u0000x", u"\U0001F600\U0010FFFF"}) {
    EXPECT_EQ(Utf8ToUtf16(Utf16ToUtf8(s)), s) << Hex(s);
  }
  EXPECT_EQ(Utf16ToUtf8(u"\u00E9\U0001F600"), "\xC3\xA9\xF0\x9F\x98\x80");
  // A truncated but valid beginning becomes one replacement, while bytes that can begin no valid
  // sequence are replaced one by one.
  struct {
    std::string_view utf8;
    std::u16string_view utf16;
  } invalid[] = {
      {"\xC3", u"\uFFFD"},                                    // truncated at the end
      {"a\xF0\x9F\x98" "b", u"a\uFFFDb"},                     // truncated inside: one replacement
      {"\xE0\x80\x80", u"\uFFFD\uFFFD\uFFFD"},                // overlong
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},                // encoded surrogate
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},      // above U+10FFFF
      {"\xFF\x80z", u"\uFFFD\uFFFDz"},
  };
  for (const auto& c : invalid) EXPECT_EQ(Hex(Utf8ToUtf16(c.utf8)), Hex(c.utf16));
  EXPECT_EQ(Utf16ToUtf8(u"a\xD800" u"b\xDC00"), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD");
}

TEST(Text, ParsesNumbersWithPointWhateverTheLocale) {
  // `used` counts leading white space but not the rest: "  -2e3x" uses 6 units and stops at "x",
  // and "1,5" stops at the comma with value 1. It is 0 when there is no number. Overflow gives a
  // signed HUGE_VAL and underflow 0, both with the range flag set and the whole number used.
  struct {
    std::u16string_view text;
    double value;
    size_t used;
    bool rangeError;
  } cases[] = {
      {u"1.5", 1.5, 3, false},        {u"  -2e3x", -2000, 6, false}, {u"+.5", 0.5, 3, false},
      {u"1,5", 1, 1, false},          {u"\u00A0\u30007", 7, 3, false}, {u"abc", 0, 0, false},
      {u"+-1", 0, 0, false},          {u"", 0, 0, false},             {u"1e999", HUGE_VAL, 5, true},
      {u"-1e999", -HUGE_VAL, 6, true}, {u"1e-999", 0, 6, true},
      // exponents at the ends of a 64-bit integer, beside a digit far from the point
      {u"10e9223372036854775807", HUGE_VAL, 22, true}, {u"-0.05e-9223372036854775808", -0.0, 26, true},
      {u"1e99999999999999999999", HUGE_VAL, 22, true},
  };
  for (const auto& c : cases) {
    // Both outputs start with a wrong value, so one that is never written fails the test, also
    // where 0 or false is expected.
    size_t used = 99;
    bool rangeError = !c.rangeError;
    EXPECT_EQ(WideToDouble(c.text, &used, &rangeError), c.value) << Hex(c.text);
    EXPECT_EQ(used, c.used) << Hex(c.text);
    EXPECT_EQ(rangeError, c.rangeError) << Hex(c.text);
  }
  EXPECT_EQ(WideToDouble(u"42", nullptr, nullptr), 42);
}

TEST(Text, WhiteSpaceIsUnicodeWhiteSpace) {
  for (char16_t c : std::u16string_view(u" \t\n\v\f\r\u0085\u00A0\u2003\u3000")) EXPECT_TRUE(IsWideSpace(c)) << int(c);
  // U+200B and U+FEFF are invisible but don't have the Unicode White_Space property.
  for (char16_t c : std::u16string_view(u"a0_\u200B\uFEFF")) EXPECT_FALSE(IsWideSpace(c)) << int(c);
}

}  // namespace

namespace {

// The strict conversions accept exactly what round-trips and refuse what the lenient ones replace.
TEST(Text, StrictConversionsRefuseWhatTheLenientOnesReplace) {
  // U+FFFD is itself valid text, so strict conversion cannot detect errors by looking for
  // replacements in a lenient result.
  const std::u16string_view valid[] = {u"", u"abc", u"\u00E9\u20AC", u"\U0001F600x", u"\uFFFD"};
  for (std::u16string_view text : valid) {
    size_t bytes = 99;
    ASSERT_TRUE(Utf8LengthStrict(text, &bytes)) << Hex(text);
    const std::string utf8 = Utf16ToUtf8(text);
    EXPECT_EQ(bytes, utf8.size()) << Hex(text);
    // The old content must be replaced, not appended to.
    std::string strict = "old";
    ASSERT_TRUE(Utf16ToUtf8Strict(text, &strict)) << Hex(text);
    EXPECT_EQ(strict, utf8);
    std::u16string back = u"old";
    ASSERT_TRUE(Utf8ToUtf16Strict(utf8, &back)) << Hex(text);
    EXPECT_EQ(back, text);
  }
  // In the last text a lone high surrogate stands before a valid pair; the pair must not hide it.
  const std::u16string_view unpaired[] = {u"a\xD800", u"\xDC00" u"b", u"\xD800\xD800\xDC00" u"x"};
  for (std::u16string_view text : unpaired) {
    size_t bytes = 99;
    EXPECT_FALSE(Utf8LengthStrict(text, &bytes)) << Hex(text);
    // Failure leaves the output as it was, so a caller never sees a partial result.
    EXPECT_EQ(bytes, 99u);
    std::string out = "old";
    EXPECT_FALSE(Utf16ToUtf8Strict(text, &out)) << Hex(text);
    EXPECT_EQ(out, "old");
  }
  // A stray continuation byte, a truncated sequence, an overlong form, an encoded surrogate, a
  // value above U+10FFFF and a byte that UTF-8 never uses.
  const std::string_view invalid[] = {"\x80", "a\xC3", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xFF"};
  for (std::string_view text : invalid) {
    std::u16string out = u"old";
    EXPECT_FALSE(Utf8ToUtf16Strict(text, &out));
    EXPECT_EQ(out, u"old");
  }
}

}  // namespace
