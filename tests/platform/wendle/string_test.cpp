/*
 * Checks String from formatting to streaming: printf-like directives, buffers shared between
 * copies, searching and case folding, number parsing, UTF-8 and BSTR conversion, resource strings
 * and the stream form. Most tests compare results with literals; the refusal tests also check
 * whether the string kept its former value. Stream tests go through memory streams, and one uses a
 * recording stream to see how much a read asks for.
 */
#include "wendle/string.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "ole/bstr.h"
#include "ole/held_ref.h"
#include "stream_fixture.h"
#include "system/module.h"
#include "wendle/persistence.h"

namespace {

using wendle_test::Bytes;
using wendle_test::BytesOf;
using wendle_test::Int32Bytes;
using wendle_test::StreamOf;
using wendle_test::operator+;

// Formats into a fresh String and copies the result out, so the tables can hold plain
// std::u16string values.
template <class... Args>
std::u16string Fmt(const OLECHAR* format, const Args&... args) {
  String s;
  s.Format(format, args...);
  return std::u16string(s.View());
}

// Turns UTF-16 text into UTF-8 for the failure messages, which are narrow streams.
std::string Narrow(std::u16string_view text) { return String(text.data(), LONG(text.size())).ToUtf8(); }

TEST(String, FormatTable) {
  struct Case {
    std::u16string actual, expected;
  };
  const String owner(u"owner");
  // Arguments are checked against their directive: a wrong kind or a missing argument prints
  // nothing, and an unknown directive is copied without using up its argument. So "%q%d" with 5
  // gives "%q5".
  const Case cases[] = {
      {Fmt(u"VXT error: %ld", LONG(-2147220991)), u"VXT error: -2147220991"},
      {Fmt(u"%s.%s.%ld", owner, u"Parcels", LONG(7)), u"owner.Parcels.7"},
      {Fmt(u"N_%ld_E%ld", 12, -3), u"N_12_E-3"},
      {Fmt(u"SelectionID = %ld", 0), u"SelectionID = 0"},
      {Fmt(u"%d|%u", UINT(0xFFFFFFFF), -1), u"-1|4294967295"},  // int32 and uint32, whatever is passed
      {Fmt(u"%lld %I64d", int64_t(-5000000000), int64_t(1) << 40), u"-5000000000 1099511627776"},
      {Fmt(u"%x %X %08lX %#x", 255, 0xABCDEFu, 0x1A2B, 16), u"ff ABCDEF 00001A2B 0x10"},
      {Fmt(u"%3d|%-4d|%05d|%+d|% d", 5, 5, -42, 5, 7), u"  5|5   |-0042|+5| 7"},
      {Fmt(u"%f %f %f", 1.5, -0.5, 0.0), u"1.500000 -0.500000 0.000000"},
      {Fmt(u"%11f|%.3f|%6.1f|%4.1f%%", 3.25, 2.0 / 3, 12.34, 7.0), u"   3.250000|0.667|  12.3| 7.0%"},
      {Fmt(u"%e %g %G", 12345.678, 0.0001, 1e20), u"1.234568e+04 0.0001 1E+20"},
      {Fmt(u"%f", 1e15), u"1000000000000000.000000"},
      {Fmt(u"%s|%.2s|%5s|%-3s|", u"text", u"text", u"ab", u"ab"), u"text|te|   ab|ab |"},
      {Fmt(u"[%s][%S]", static_cast<const char16_t*>(nullptr), "Gr\xC3\xBC\xC3\x9F" "e"), u"[][Grüße]"},
      {Fmt(u"%c%c", u'Z', 0x263A), u"Z\u263A"},
      {Fmt(u"100%% sure, 100%"), u"100% sure, 100%"},
      {Fmt(u"%q%d", 5), u"%q5"},                    // unknown directive copied, argument kept
      {Fmt(u"%d and %d", 1), u"1 and "},            // missing argument prints nothing
      {Fmt(u"<%d><%s>", u"text", 3), u"<><>"},      // wrong kinds print nothing
      {Fmt(u"plain"), u"plain"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.actual, c.expected) << Narrow(c.expected);
}

TEST(String, FormatIgnoresTheProcessLocale) {
  // Copied into a std::string because a later setlocale call may overwrite the text the returned
  // pointer refers to.
  std::string saved = std::setlocale(LC_ALL, nullptr);
  if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "no German locale installed";
  std::u16string text = Fmt(u"%f|%.3f|%11f|%g", 1234.5, -0.25, 3.0, 2.5);
  // Restored before the comparison, so the tests that follow run under the former locale whatever
  // the outcome.
  std::setlocale(LC_ALL, saved.c_str());
  EXPECT_EQ(text, u"1234.500000|-0.250|   3.000000|2.5");
}

TEST(String, CopiesShareUntilOneChanges) {
  String a(u"shared");
  String b = a;
  // Equal pointers show that the copy shares one buffer; the writes to b below must therefore give
  // it a buffer of its own and leave a alone.
  EXPECT_EQ(a.c_str(), b.c_str());
  b.SetAt(0, u'S');
  b += u" text";
  EXPECT_EQ(a, u"shared");
  EXPECT_EQ(b, u"Shared text");
  String c = b;
  c.MakeUpper();
  EXPECT_EQ(b, u"Shared text");
  EXPECT_EQ(c, u"SHARED TEXT");
  c.Empty();
  EXPECT_TRUE(c.IsEmpty());
  EXPECT_EQ(c.c_str()[0], u'\0');
}

TEST(String, AppendsAndAssignsFromItself) {
  String s(u"ab");
  // Here and below the source lies inside the string's own buffer, so growing must not lose the
  // text before it has been copied.
  s += s;
  EXPECT_EQ(s, u"abab");
  // Two characters from offset 1 of "abab" are "ba", which gives "ababba".
  s.Append(s.c_str() + 1, 2);
  EXPECT_EQ(s, u"ababba");
  // Each pass doubles the length through a pointer into the string itself: 6 characters become 6 *
  // 1024 after ten passes.
  for (int i = 0; i < 10; ++i) s += s.c_str();
  EXPECT_EQ(s.Length(), 6 * 1024);
  // Assigns the string's own last three characters; the text still ends in "ababba", so "bba"
  // remains.
  s = s.c_str() + 6 * 1024 - 3;
  EXPECT_EQ(s, u"bba");
  EXPECT_EQ(u"<" + s + u'>', u"<bba>");
  // The explicit length keeps the embedded NUL; without it the text would end after "a".
  String withNul(u"a\0b", 3);
  EXPECT_EQ(withNul.Length(), 3);
  EXPECT_EQ(withNul + withNul, String(u"a\0ba\0b", 6));
}

TEST(String, TrimFindAndParts) {
  String s(u" \t Parcels.Owner \r\n");
  s.TrimLeft();
  EXPECT_EQ(s, u"Parcels.Owner \r\n");
  s.TrimRight();
  EXPECT_EQ(s, u"Parcels.Owner");
  EXPECT_EQ(s.Find(u'.'), 7);
  EXPECT_EQ(s.Find(u'x'), -1);
  // The search starts at index 5, past the "e" at 4, and finds the one at 11.
  EXPECT_EQ(s.Find(u'e', 5), 11);
  EXPECT_EQ(s.Find(u"Own"), 8);
  EXPECT_EQ(s.Find(u"own"), -1);
  EXPECT_EQ(s.Find(u""), -1);
  EXPECT_EQ(s.FindNoCase(u"OWNER"), 8);
  EXPECT_EQ(s.FindNoCase(u"p", 1), -1);
  // A negative start counts as 0. An empty search text, as above, is never found, not even at the
  // start.
  EXPECT_EQ(s.FindNoCase(u"P", -4), 0);
  EXPECT_EQ(s.Left(7), u"Parcels");
  EXPECT_EQ(s.Right(5), u"Owner");
  EXPECT_EQ(s.Mid(8), u"Owner");
  EXPECT_EQ(s.Mid(3, 2), u"ce");
  // Left, Right and Mid clamp counts and positions to the text instead of failing.
  EXPECT_EQ(s.Left(99), s);
  EXPECT_EQ(s.Right(-1), u"");
  EXPECT_EQ(s.Mid(50, 2), u"");
  // Outside the text GetAt returns NUL and SetAt changes nothing.
  EXPECT_EQ(s.GetAt(99), u'\0');
  s.SetAt(99, u'x');
  EXPECT_EQ(s, u"Parcels.Owner");
  // U+3000, the ideographic space, counts as white space too.
  String blank(u" \u3000 ");
  blank.TrimRight();
  EXPECT_TRUE(blank.IsEmpty());
}

TEST(String, CaseRulesReachBeyondAscii) {
  String city(u"Москва Ärger");
  EXPECT_EQ(city.CompareNoCase(u"МОСКВА äRGER"), 0);
  EXPECT_NE(city.Compare(u"МОСКВА äRGER"), 0);
  EXPECT_LT(String(u"abc").CompareNoCase(u"ABD"), 0);
  EXPECT_EQ(city.FindNoCase(u"скв"), 2);
  city.MakeUpper();
  EXPECT_EQ(city, u"МОСКВА ÄRGER");
  city.MakeLower();
  EXPECT_EQ(city, u"москва ärger");
  // "i" and "I" must match each other, which Turkish casing rules would not grant.
  EXPECT_EQ(String(u"dotted i").CompareNoCase(u"DOTTED I"), 0);
}

TEST(String, ToLongTable) {
  struct Case {
    const char16_t* text;
    LONG value;
  };
  // Leading blanks are skipped and parsing stops at the first character that is no digit, so "
  // -17abc" gives -17. A sign must touch its digits, hence 0 for "- 5". Values out of range stop
  // at the nearest limit instead of wrapping.
  const Case cases[] = {{u"42", 42},
                        {u"  -17abc", -17},
                        {u"+8", 8},
                        {u"abc", 0},
                        {u"", 0},
                        {u"- 5", 0},
                        {u"2147483647", INT32_MAX},
                        {u"-2147483648", INT32_MIN},
                        {u"99999999999999999999", INT32_MAX},
                        {u"-99999999999", INT32_MIN}};
  for (const Case& c : cases) EXPECT_EQ(String(c.text).ToLong(), c.value) << Narrow(c.text);
}

TEST(String, Utf8EdgesAndBstr) {
  // The literal is split before "e" because a hex escape takes in every hex digit that follows it,
  // and "e" is one.
  String s = String::FromUtf8("Stra\xC3\x9F" "e \xF0\x9F\x8C\x8D");
  EXPECT_EQ(s, u"Straße \U0001F30D");
  EXPECT_EQ(s.ToUtf8(), "Stra\xC3\x9F" "e \xF0\x9F\x8C\x8D");
  String withNul(u"x\0y", 3);
  BSTR b = withNul.MakeBSTR();
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(SysStringLen(b), 3u);
  EXPECT_EQ(std::u16string_view(b, 3), std::u16string_view(u"x\0y", 3));
  SysFreeString(b);
  // An empty string still gives an allocated BSTR of length 0, not null; the caller frees it like
  // the other.
  BSTR empty = String().MakeBSTR();
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(SysStringLen(empty), 0u);
  SysFreeString(empty);
}

TEST(String, LoadsResourceStrings) {
  // The address of a static variable identifies the module this test was built into.
  static int anchor;
  HMODULE module = GetModuleHandleFromAddress(&anchor);
  ASSERT_NE(module, nullptr);
  const ModuleString table[] = {{306, u"Invalid characters in the object name"}, {409, u"Query Table"}};
  ASSERT_TRUE(RegisterModuleStrings(module, table, 2));
  EXPECT_EQ(String(409, module), u"Query Table");
  String s(u"old");
  EXPECT_TRUE(s.LoadStringW(306, module));
  EXPECT_EQ(s, u"Invalid characters in the object name");
  // A failed load empties the string instead of keeping the text loaded before.
  EXPECT_FALSE(s.LoadStringW(999, module));
  EXPECT_TRUE(s.IsEmpty());
  EXPECT_FALSE(s.LoadStringW(306, nullptr));
  // Passes an empty table for the module before the local one goes out of scope.
  RegisterModuleStrings(module, nullptr, 0);
}

TEST(String, StreamRoundTripAndByteForm) {
  ole::HeldRef<IStream> stream(CreateMemoryStream());
  ASSERT_TRUE(stream);
  const String texts[] = {String(u"Ab"), String(), String(u"a\0b", 3), String(u"Grüße \U0001F30D")};
  for (const String& t : texts) ASSERT_EQ(t.Write(stream.get()), S_OK);
  Bytes bytes = BytesOf(stream.get());
  // The stream form is a little-endian 32-bit count of UTF-16 units, then the units without a
  // terminator. "Ab" takes 8 bytes, the empty string only its 4-byte count, and the last 4 bytes
  // here are the count of "a\0b".
  const Bytes head = {2, 0, 0, 0, 'A', 0, 'b', 0, 0, 0, 0, 0, 3, 0, 0, 0};
  ASSERT_GE(bytes.size(), head.size());
  EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + long(head.size())), head);
  stream->Seek(LARGE_INTEGER{0}, STREAM_SEEK_SET, nullptr);
  for (const String& t : texts) {
    // Starts with other text, so that reading the empty string must clear it.
    String back(u"stale");
    ASSERT_EQ(back.Read(stream.get()), S_OK);
    EXPECT_EQ(back, t);
  }
  EXPECT_EQ(String().Write(nullptr), E_POINTER);
  EXPECT_EQ(String().Read(nullptr), E_POINTER);
}

TEST(String, ReadRefusesTruncatedAndLyingStreams) {
  struct Case {
    const char* what;
    Bytes bytes;
    HRESULT expected;
  };
  // A count of 2 needs 4 bytes, so 3 bytes are refused. Of the negative counts only -1 is
  // accepted, and it reads as an empty string.
  const Case cases[] = {
      {"no count", {}, STG_E_READFAULT},
      {"half a count", {5, 0}, STG_E_READFAULT},
      {"count beyond the data", Int32Bytes(1000) + Bytes{'A', 0}, STG_E_READFAULT},
      {"huge count", Int32Bytes(INT32_MAX) + Bytes{'A', 0}, STG_E_READFAULT},
      {"odd byte short", Int32Bytes(2) + Bytes{'A', 0, 'B'}, STG_E_READFAULT},
      {"negative count", Int32Bytes(-2), STG_E_READFAULT},
      {"null marker", Int32Bytes(-1), S_OK},
  };
  for (const Case& c : cases) {
    ole::HeldRef<IStream> stream = StreamOf(c.bytes);
    String s(u"kept");
    EXPECT_EQ(s.Read(stream.get()), c.expected) << c.what;
    // A refused read must leave the old text in place; only the null marker empties it.
    EXPECT_EQ(s, c.expected == S_OK ? u"" : u"kept") << c.what;
  }
  // A stream that cannot Stat: the lying count is still refused before anything is read for it.
  ole::HeldRef<wendle_test::RecordingStream> lying(
      wendle_test::RecordingStream::Create(Int32Bytes(0x20000000) + Bytes{'A', 0}));
  String s(u"kept");
  EXPECT_EQ(s.Read(lying.get()), STG_E_READFAULT);
  // The count announces 0x20000000 units, which is 1 GiB, yet no single read may ask for more than
  // the 4 bytes of the count itself.
  EXPECT_LE(lying->largestRead, 4u);
  EXPECT_EQ(s, u"kept");
}

}  // namespace
