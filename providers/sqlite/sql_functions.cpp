#include "sqlite/sql_functions.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "ole/variant.h"
#include "schema/where_clause_evaluator.h"
#include "common/shape_blob.h"
#include "system/text.h"
#include "system/time.h"

namespace {

std::u16string_view TextArgument(sqlite3_value* value) {
  const void* text = sqlite3_value_text16(value);
  const int bytes = sqlite3_value_bytes16(value);
  return text ? std::u16string_view(static_cast<const char16_t*>(text), size_t(bytes) / 2) : std::u16string_view();
}

template <void (*Fold)(char16_t*, size_t)>
void FoldFunction(sqlite3_context* context, int, sqlite3_value** arguments) {
  if (sqlite3_value_type(arguments[0]) == SQLITE_NULL) return sqlite3_result_null(context);
  std::u16string text(TextArgument(arguments[0]));
  Fold(text.data(), text.size());
  sqlite3_result_text16(context, text.data(), int(text.size() * 2), SQLITE_TRANSIENT);
}

// The form of FoldFunction that SQLite calls on a UTF-8 database. A UTF-8 text of ASCII characters
// alone (each byte its code unit) is folded in one pass as it is stored, where FoldUpper and
// FoldLower change only the letters a-z and A-Z; any other value takes the UTF-16 form.
template <void (*Fold)(char16_t*, size_t), bool kUpper>
void FoldFunctionUtf8(sqlite3_context* context, int count, sqlite3_value** arguments) {
  sqlite3_value* value = arguments[0];
  if (sqlite3_value_type(value) == SQLITE_TEXT && sqlite3_value_encoding(value) == SQLITE_UTF8) {
    const auto* text = static_cast<const unsigned char*>(sqlite3_value_text(value));
    const int bytes = sqlite3_value_bytes(value);
    auto* folded = static_cast<char*>(sqlite3_malloc64(sqlite3_uint64(bytes) + 1));
    if (!folded) return sqlite3_result_error_nomem(context);
    const unsigned char first = kUpper ? 'a' : 'A';
    int i = 0;
    for (; i < bytes && text[i] < 0x80; ++i)
      folded[i] = char(unsigned(text[i] - first) < 26 ? text[i] ^ 0x20 : text[i]);
    if (i == bytes) return sqlite3_result_text64(context, folded, sqlite3_uint64(bytes), sqlite3_free, SQLITE_UTF8);
    sqlite3_free(folded);
  }
  FoldFunction<Fold>(context, count, arguments);
}

// like(pattern, text) and like(pattern, text, escape), as SQLite calls them for "text LIKE pattern".
void LikeFunction(sqlite3_context* context, int count, sqlite3_value** arguments) {
  for (int i = 0; i < count; ++i)
    if (sqlite3_value_type(arguments[i]) == SQLITE_NULL) return sqlite3_result_null(context);
  char16_t escape = 0;
  if (count == 3) {
    const std::u16string_view text = TextArgument(arguments[2]);
    if (text.size() != 1) return sqlite3_result_error(context, "ESCAPE expression must be a single character", -1);
    escape = text[0];
  }
  const std::u16string pattern(TextArgument(arguments[0]));  // the second read may move the first
  sqlite3_result_int(context, MatchesLikePattern(TextArgument(arguments[1]), pattern, escape) ? 1 : 0);
}

void CurrentDateFunction(sqlite3_context* context, int, sqlite3_value**) {
  SYSTEMTIME now;
  GetLocalTime(&now);
  DATE date = 0;
  SystemTimeToVariantTime(&now, &date);
  sqlite3_result_double(context, date);
}

// `value` rounded to a float toward `direction` (-1 down, 1 up) within ±kSpatialIndexLimit; a NaN
// stays one.
double FloatBound(double value, int direction) noexcept {
  const double within = std::clamp(value, -kSpatialIndexLimit, kSpatialIndexLimit);
  const float nearest = float(within);
  if (direction < 0 ? double(nearest) > within : double(nearest) < within)
    return double(std::nextafter(nearest, float(direction) * std::numeric_limits<float>::max()));
  return double(nearest);
}

void ShapeBoundFunction(sqlite3_context* context, int, sqlite3_value** arguments) {
  WKSEnvelope shape;
  const int which = sqlite3_value_int(arguments[1]);
  if (sqlite3_value_type(arguments[0]) != SQLITE_BLOB || which < 0 || which > 3 ||
      !ShapeBlobEnvelope(sqlite3_value_blob(arguments[0]), size_t(sqlite3_value_bytes(arguments[0])), &shape))
    return sqlite3_result_null(context);
  const WKSEnvelope box = SpatialIndexBounds(shape);
  const double bounds[] = {box.XMin, box.XMax, box.YMin, box.YMax};
  sqlite3_result_double(context, bounds[which]);
}

// KES_DIVIDE(a, b): the dialect's division, in doubles: 7 / 2 is 3.5, and a division by zero gives
// ±infinity (0 / 0 a NaN, which SQLite makes NULL).
void DivideFunction(sqlite3_context* context, int, sqlite3_value** arguments) {
  if (sqlite3_value_type(arguments[0]) == SQLITE_NULL || sqlite3_value_type(arguments[1]) == SQLITE_NULL)
    return sqlite3_result_null(context);
  sqlite3_result_double(context, sqlite3_value_double(arguments[0]) / sqlite3_value_double(arguments[1]));
}

// The dialect's comparison of texts: by UTF-16 code unit, as if the shorter were padded with blanks
// ('ab' = 'ab  ').
int ComparePaddedUnits(std::u16string_view x, std::u16string_view y) {
  const size_t common = x.size() < y.size() ? x.size() : y.size();
  const int prefix = x.substr(0, common).compare(y.substr(0, common));
  if (prefix != 0) return prefix < 0 ? -1 : 1;
  const bool xLonger = x.size() > y.size();
  for (const char16_t c : (xLonger ? x : y).substr(common))
    if (c != u' ') return (c > u' ') == xLonger ? 1 : -1;
  return 0;
}

// The collation on texts that SQLite hands over as aligned UTF-16 (on a UTF-16 database).
int ComparePadded(void*, int sizeA, const void* a, int sizeB, const void* b) {
  return ComparePaddedUnits(std::u16string_view(static_cast<const char16_t*>(a), size_t(sizeA) / 2),
                            std::u16string_view(static_cast<const char16_t*>(b), size_t(sizeB) / 2));
}

// `bytes` read as SQLite reads UTF-8 into UTF-16, also where they are not well-formed: a byte below
// 0xC0 is a character of its own (0x80-0xBF the code points U+0080-U+00BF); a byte from 0xC0 on
// takes the value bits of its lead and of every continuation byte after it; a code point below
// 0x80, a surrogate, U+FFFE and U+FFFF read as U+FFFD, and one beyond U+FFFF as a surrogate pair of
// its low 20 bits.
std::u16string Utf16AsSqliteReads(std::string_view bytes) {
  std::u16string units;
  units.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size();) {
    uint32_t c = static_cast<unsigned char>(bytes[i++]);
    if (c >= 0xC0) {
      c &= c < 0xE0 ? 0x1F : c < 0xF0 ? 0x0F : c < 0xF8 ? 0x07 : c < 0xFC ? 0x03 : c < 0xFE ? 0x01 : 0x00;
      while (i < bytes.size() && (static_cast<unsigned char>(bytes[i]) & 0xC0) == 0x80)
        c = (c << 6) + (static_cast<unsigned char>(bytes[i++]) & 0x3F);
      if (c < 0x80 || (c & 0xFFFFF800) == 0xD800 || (c & 0xFFFFFFFE) == 0xFFFE) c = 0xFFFD;
    }
    if (c <= 0xFFFF) {
      units += char16_t(c);
    } else {
      units += char16_t(0xD800 + (((c - 0x10000) >> 10) & 0x3FF));
      units += char16_t(0xDC00 + (c & 0x3FF));
    }
  }
  return units;
}

// The collation on a UTF-8 database, where SQLite hands over the stored bytes: the same order as
// ComparePadded on the UTF-16 that SQLite would make of them. Up to the first byte where either text
// holds a byte from 0x80 on, each byte is its code unit, and such a byte starts a character whose
// first unit is above every ASCII unit; so the texts are compared byte by byte, and read into UTF-16
// only when both have such a byte at the first place where they part.
int ComparePaddedUtf8(void*, int sizeA, const void* a, int sizeB, const void* b) {
  const std::string_view x(static_cast<const char*>(a), size_t(sizeA)), y(static_cast<const char*>(b), size_t(sizeB));
  const size_t common = x.size() < y.size() ? x.size() : y.size();
  for (size_t i = 0; i < common; ++i) {
    const unsigned char p = static_cast<unsigned char>(x[i]), q = static_cast<unsigned char>(y[i]);
    if (p == q && p < 0x80) continue;
    if (p >= 0x80 && q >= 0x80) return ComparePaddedUnits(Utf16AsSqliteReads(x), Utf16AsSqliteReads(y));
    return p < q ? -1 : 1;
  }
  // One text is the other with more bytes: its first that is no blank decides (a multi-byte
  // character never reads as a blank).
  const bool xLonger = x.size() > y.size();
  for (const char c : (xLonger ? x : y).substr(common))
    if (c != ' ') return (static_cast<unsigned char>(c) > ' ') == xLonger ? 1 : -1;
  return 0;
}

constexpr int kPureFunction = SQLITE_UTF16 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
constexpr int kPureUtf8Function = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;

struct SqlFunctionRegistration {
  const char* name;
  int arguments;
  int flags;
  void (*function)(sqlite3_context*, int, sqlite3_value**);
};
constexpr SqlFunctionRegistration kSqlFunctionRegistrations[] = {
    {"UPPER", 1, kPureFunction, FoldFunction<FoldUpper>},
    {"LOWER", 1, kPureFunction, FoldFunction<FoldLower>},
    {"UPPER", 1, kPureUtf8Function, FoldFunctionUtf8<FoldUpper, true>},
    {"LOWER", 1, kPureUtf8Function, FoldFunctionUtf8<FoldLower, false>},
    {"LIKE", 2, kPureFunction, LikeFunction},
    {"LIKE", 3, kPureFunction, LikeFunction},
    {"KES_CURRENT_DATE", 0, SQLITE_UTF8 | SQLITE_INNOCUOUS, CurrentDateFunction},
    {"KES_DIVIDE", 2, kPureUtf8Function, DivideFunction},
    {"KES_SHAPE_BOUND", 2, kPureUtf8Function, ShapeBoundFunction},
};

}  // namespace

int RegisterSqlFunctions(sqlite3* db) {
  for (const SqlFunctionRegistration& r : kSqlFunctionRegistrations) {
    const int rc =
        sqlite3_create_function_v2(db, r.name, r.arguments, r.flags, nullptr, r.function, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) return rc;
  }
  const int rc = sqlite3_create_collation_v2(db, kPaddedCollation, SQLITE_UTF8, nullptr, ComparePaddedUtf8, nullptr);
  if (rc != SQLITE_OK) return rc;
  return sqlite3_create_collation_v2(db, kPaddedCollation, SQLITE_UTF16_ALIGNED, nullptr, ComparePadded, nullptr);
}

WKSEnvelope SpatialIndexBounds(const WKSEnvelope& box) noexcept {
  return {FloatBound(box.XMin, -1), FloatBound(box.YMin, -1), FloatBound(box.XMax, 1), FloatBound(box.YMax, 1)};
}

bool IsRegisteredSqlFunction(std::u16string_view name) {
  for (const SqlFunctionRegistration& r : kSqlFunctionRegistrations)
    if (CompareNoCase(Utf8ToUtf16(r.name), name) == 0) return true;
  return false;
}
