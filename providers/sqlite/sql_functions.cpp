#include "sqlite/sql_functions.h"

#include <string>

#include "ole/variant.h"
#include "schema/where_clause_evaluator.h"
#include "sqlite/shape_blob.h"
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

void ShapeBoundFunction(sqlite3_context* context, int, sqlite3_value** arguments) {
  WKSEnvelope box;
  const int which = sqlite3_value_int(arguments[1]);
  if (sqlite3_value_type(arguments[0]) != SQLITE_BLOB || which < 0 || which > 3 ||
      !ShapeBlobEnvelope(sqlite3_value_blob(arguments[0]), size_t(sqlite3_value_bytes(arguments[0])), &box))
    return sqlite3_result_null(context);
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
// ('ab' = 'ab  '). SQLite hands both texts over as aligned UTF-16 (the collation is registered so).
int ComparePadded(void*, int sizeA, const void* a, int sizeB, const void* b) {
  const std::u16string_view x(static_cast<const char16_t*>(a), size_t(sizeA) / 2);
  const std::u16string_view y(static_cast<const char16_t*>(b), size_t(sizeB) / 2);
  const size_t common = x.size() < y.size() ? x.size() : y.size();
  const int prefix = x.substr(0, common).compare(y.substr(0, common));
  if (prefix != 0) return prefix < 0 ? -1 : 1;
  const bool xLonger = x.size() > y.size();
  for (const char16_t c : (xLonger ? x : y).substr(common))
    if (c != u' ') return (c > u' ') == xLonger ? 1 : -1;
  return 0;
}

}  // namespace

int RegisterSqlFunctions(sqlite3* db) {
  constexpr int kPure = SQLITE_UTF16 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
  struct Registration {
    const char* name;
    int arguments;
    int flags;
    void (*function)(sqlite3_context*, int, sqlite3_value**);
  };
  const Registration registrations[] = {
      {"UPPER", 1, kPure, FoldFunction<FoldUpper>},
      {"LOWER", 1, kPure, FoldFunction<FoldLower>},
      {"LIKE", 2, kPure, LikeFunction},
      {"LIKE", 3, kPure, LikeFunction},
      {"KES_CURRENT_DATE", 0, SQLITE_UTF8 | SQLITE_INNOCUOUS, CurrentDateFunction},
      {"KES_DIVIDE", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, DivideFunction},
      {"KES_SHAPE_BOUND", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, ShapeBoundFunction},
  };
  for (const Registration& r : registrations) {
    const int rc =
        sqlite3_create_function_v2(db, r.name, r.arguments, r.flags, nullptr, r.function, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) return rc;
  }
  return sqlite3_create_collation_v2(db, kPaddedCollation, SQLITE_UTF16_ALIGNED, nullptr, ComparePadded, nullptr);
}
