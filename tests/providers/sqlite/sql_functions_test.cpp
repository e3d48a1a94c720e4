// The provider's UPPER, LOWER and KES_PADDED on a UTF-8 database, where SQLite hands their UTF-8
// forms the stored bytes, against a UTF-16 database, where their UTF-16 forms get what SQLite makes
// of the same bytes: for texts of any bytes, well-formed UTF-8 or not, and for values that are no
// text, every result and every comparison is the same. The spatial index's bounds in a real R*Tree.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cmath>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "sqlite/sql_functions.h"
#include "test_support/any_magnitude.h"
#include "test_support/temp_folder.h"

namespace sqlite_test {
namespace {

// A database file of the given encoding with the provider's functions, and one statement over two
// values: UPPER and LOWER of the first, and how the two compare with the padded collation.
class FunctionConnection {
 public:
  FunctionConnection(const std::string& file, const char* encoding) {
    EXPECT_EQ(sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr), SQLITE_OK);
    EXPECT_EQ(RegisterSqlFunctions(db_), SQLITE_OK);
    const std::string setup = std::string("PRAGMA encoding = '") + encoding + "'; CREATE TABLE t (a)";
    EXPECT_EQ(sqlite3_exec(db_, setup.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_EQ(sqlite3_prepare_v2(db_,
                                 "SELECT UPPER(?1), LOWER(?1), ?1 COLLATE KES_PADDED < ?2, "
                                 "?1 COLLATE KES_PADDED = ?2, ?1 COLLATE KES_PADDED > ?2",
                                 -1, &statement_, nullptr),
              SQLITE_OK);
  }
  ~FunctionConnection() {
    sqlite3_finalize(statement_);
    sqlite3_close(db_);
  }
  FunctionConnection(const FunctionConnection&) = delete;
  FunctionConnection& operator=(const FunctionConnection&) = delete;

  // The results for the texts `a` and `b` (bound as the bytes of UTF-8 text; as a blob and an
  // integer when `asOther`), each as its storage class and UTF-16 units.
  std::vector<std::u16string> Results(const std::string& a, const std::string& b, bool asOther = false) {
    if (asOther) {
      sqlite3_bind_blob(statement_, 1, a.data(), int(a.size()), SQLITE_TRANSIENT);
      sqlite3_bind_int64(statement_, 2, int64_t(b.size()));
    } else {
      sqlite3_bind_text(statement_, 1, a.data(), int(a.size()), SQLITE_TRANSIENT);
      sqlite3_bind_text(statement_, 2, b.data(), int(b.size()), SQLITE_TRANSIENT);
    }
    std::vector<std::u16string> results;
    EXPECT_EQ(sqlite3_step(statement_), SQLITE_ROW) << sqlite3_errmsg(db_);
    for (int i = 0; i < sqlite3_column_count(statement_); ++i) {
      const auto* units = static_cast<const char16_t*>(sqlite3_column_text16(statement_, i));
      const std::u16string text(units ? units : u"", size_t(sqlite3_column_bytes16(statement_, i)) / 2);
      results.push_back(char16_t(u'0' + sqlite3_column_type(statement_, i)) + text);
    }
    sqlite3_reset(statement_);
    return results;
  }

 private:
  sqlite3* db_ = nullptr;
  sqlite3_stmt* statement_ = nullptr;
};

// Pieces of texts: ASCII, blanks, bytes of well-formed UTF-8 (letters with case mappings, also
// beyond U+FFFF, and the noncharacters U+FFFE and U+FFFF), and byte sequences that are not UTF-8
// (stray continuation bytes, lone leads, overlong forms, surrogates, code points beyond U+10FFFF).
const std::vector<std::string> kPieces = {
    "a",  "Z",  "q",  "0",  " ",  " ",  "\t", std::string(1, '\0'),
    "\xC3\xA9", "\xC3\x9F", "\xC3\x89", "\xE1\xBA\x9E", "\xEF\xBC\xA1", "\xEF\xBD\x81", "\xF0\x90\x90\x80",
    "\xF0\x90\x90\xA8", "\xEF\xBF\xBE", "\xEF\xBF\xBF", "\xEE\x80\x80", "\x80", "\xBF", "\xC3", "\xE1\xBA",
    "\xF0\x90", "\xC0\x80", "\xC1\xBF", "\xE0\x80\xAF", "\xED\xA0\x80", "\xED\xBF\xBF", "\xF4\x90\x80\x80",
    "\xF8\x88\x80\x80\x80", "\xFC\x84\x80\x80\x80\x80", "\xFE", "\xFF\xBF\xBF\xBF\xBF\xBF\xBF\xBF",
};

TEST(SqlFunctionsTest, Utf8FormsAgreeWithTheUtf16FormsOnAnyBytes) {
  TempFolder folder;
  FunctionConnection utf8(folder.path() + "/utf8.db", "UTF-8");
  FunctionConnection utf16(folder.path() + "/utf16.db", "UTF-16le");
  std::mt19937 random(20240611);
  const auto text = [&] {
    std::string made;
    for (int n = int(random() % 7); n > 0; --n) made += kPieces[random() % kPieces.size()];
    return made;
  };
  for (int i = 0; i < 20000; ++i) {
    const std::string a = text();
    std::string b;
    switch (random() % 5) {  // the second text is the first with a change, or another
      case 0: b = a; break;
      case 1: b = a + std::string(random() % 3, ' ') + (random() % 2 ? "" : text()); break;
      case 2: b = a.substr(0, a.size() ? random() % a.size() : 0); break;
      case 3: b = a.substr(0, a.size() ? random() % a.size() : 0) + text(); break;
      default: b = text(); break;
    }
    const bool asOther = random() % 50 == 0;
    ASSERT_EQ(utf8.Results(a, b, asOther), utf16.Results(a, b, asOther)) << "case " << i;
  }
}

// The spatial index's bounds (what KES_SHAPE_BOUND stores and a search window binds) in a real
// R*Tree, for envelopes of every size: SQLite keeps each bound as it is given, none beyond the
// float range, and a window's bounds select every envelope the window meets.
TEST(SqlFunctionsTest, AnRTreeOfIndexBoundsSelectsEveryEnvelopeAWindowMeets) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
  const std::unique_ptr<sqlite3, int (*)(sqlite3*)> closing(db, sqlite3_close_v2);
  ASSERT_EQ(sqlite3_exec(db, "CREATE VIRTUAL TABLE t USING rtree(id, minx, maxx, miny, maxy)", nullptr, nullptr,
                         nullptr),
            SQLITE_OK);
  // Runs `sql` with the bounds of `box` bound after `id` (as ?1; none below 0): XMin, XMax, YMin,
  // YMax, or for a window XMax, XMin, YMax, YMin; the first column of its rows.
  const auto run = [&](const char* sql, const WKSEnvelope& box, int id, bool window) {
    sqlite3_stmt* statement = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql, -1, &statement, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    const int first = id < 0 ? 1 : 2;
    if (id >= 0) sqlite3_bind_int(statement, 1, id);
    const double bounds[] = {box.XMin, box.XMax, box.YMin, box.YMax};
    for (int i = 0; i < 4; ++i) sqlite3_bind_double(statement, first + i, bounds[window ? i ^ 1 : i]);
    std::set<int> rows;
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) rows.insert(sqlite3_column_int(statement, 0));
    EXPECT_EQ(rc, SQLITE_DONE) << sqlite3_errmsg(db);
    sqlite3_finalize(statement);
    return rows;
  };
  std::mt19937_64 random(20250301);
  std::vector<WKSEnvelope> envelopes;
  for (int id = 0; id < 2000; ++id) {
    envelopes.push_back(test_support::AnyEnvelope(random));
    run("INSERT INTO t VALUES (?1, ?2, ?3, ?4, ?5)", SpatialIndexBounds(envelopes.back()), id, false);
  }
  sqlite3_stmt* read = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT id, minx, miny, maxx, maxy FROM t ORDER BY id", -1, &read, nullptr),
            SQLITE_OK);
  for (const WKSEnvelope& envelope : envelopes) {
    ASSERT_EQ(sqlite3_step(read), SQLITE_ROW);
    const WKSEnvelope given = SpatialIndexBounds(envelope);
    const double kept[] = {given.XMin, given.YMin, given.XMax, given.YMax};
    for (int i = 0; i < 4; ++i) {
      ASSERT_LE(std::fabs(kept[i]), kSpatialIndexLimit);
      ASSERT_EQ(sqlite3_column_double(read, i + 1), kept[i]) << "envelope " << sqlite3_column_int(read, 0);
    }
  }
  sqlite3_finalize(read);
  for (int i = 0; i < 300; ++i) {
    const WKSEnvelope window = test_support::AnyEnvelope(random);
    const std::set<int> selected =
        run("SELECT id FROM t WHERE minx <= ?1 AND maxx >= ?2 AND miny <= ?3 AND maxy >= ?4",
            SpatialIndexBounds(window), -1, true);
    for (int id = 0; id < int(envelopes.size()); ++id)
      ASSERT_TRUE(!envelopes[size_t(id)].Intersects(window) || selected.count(id)) << "window " << i << ", " << id;
  }
}

}  // namespace
}  // namespace sqlite_test
