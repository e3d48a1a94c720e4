// Texts read from SQLite columns into VARIANTs, on a UTF-8 and a UTF-16 database: whatever a
// column holds (ASCII, other well-formed or ill-formed UTF-8 bytes, NUL units, numbers, a blob), a
// text field reads the BSTR of the column's UTF-16 form, as SQLite makes it.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "ole/bstr.h"
#include "sqlite/column_value.h"
#include "sqlite/table_catalog.h"
#include "test_support/temp_folder.h"
#include "wendle/variant.h"

namespace sqlite_test {
namespace {

// One value bound as `kind` ('t' UTF-8 text bytes, 'i' integer, 'r' real, 'b' blob).
struct Bound {
  char kind;
  std::string bytes;
};

class ColumnConnection {
 public:
  ColumnConnection(const std::string& file, const char* encoding) {
    EXPECT_EQ(sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr), SQLITE_OK);
    const std::string setup = std::string("PRAGMA encoding = '") + encoding + "'; CREATE TABLE t (a)";
    EXPECT_EQ(sqlite3_exec(db_, setup.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_EQ(sqlite3_prepare_v2(db_, "SELECT ?1", -1, &statement_, nullptr), SQLITE_OK);
  }
  ~ColumnConnection() {
    sqlite3_finalize(statement_);
    sqlite3_close(db_);
  }
  ColumnConnection(const ColumnConnection&) = delete;
  ColumnConnection& operator=(const ColumnConnection&) = delete;

  // `value` read as a text field, and the column's UTF-16 form read from a fresh step.
  std::pair<Variant, std::u16string> Read(const Bound& value) {
    StoredField field;
    field.type = kFieldTypeString;
    Variant read;
    Step(value);
    EXPECT_EQ(ReadFieldValue(statement_, 0, field, &read), S_OK);
    Step(value);
    const auto* units = static_cast<const char16_t*>(sqlite3_column_text16(statement_, 0));
    std::u16string expected(units ? units : u"", size_t(sqlite3_column_bytes16(statement_, 0)) / 2);
    sqlite3_reset(statement_);
    return {std::move(read), std::move(expected)};
  }

 private:
  void Step(const Bound& value) {
    sqlite3_reset(statement_);
    const int size = int(value.bytes.size());
    if (value.kind == 't') sqlite3_bind_text(statement_, 1, value.bytes.data(), size, SQLITE_TRANSIENT);
    if (value.kind == 'b') sqlite3_bind_blob(statement_, 1, value.bytes.data(), size, SQLITE_TRANSIENT);
    if (value.kind == 'i') sqlite3_bind_int64(statement_, 1, std::stoll(value.bytes));
    if (value.kind == 'r') sqlite3_bind_double(statement_, 1, std::stod(value.bytes));
    EXPECT_EQ(sqlite3_step(statement_), SQLITE_ROW) << sqlite3_errmsg(db_);
  }

  sqlite3* db_ = nullptr;
  sqlite3_stmt* statement_ = nullptr;
};

TEST(ColumnValueTest, TextFieldsReadTheColumnsUtf16FormOnEitherEncoding) {
  const std::vector<Bound> values = {
      {'t', ""},
      {'t', "owner of a parcel"},
      {'t', std::string("a\0b", 3)},
      {'t', "\x7F~ \t"},
      {'t', "K\xC3\xB6ln"},
      {'t', "\xF0\x90\x90\x80x"},
      {'t', "ab\x80"},
      {'t', "\xC0\x80"},
      {'t', "\xED\xA0\x80"},
      {'i', "-42"},
      {'r', "2.5"},
      {'b', "abcd"},
      {'b', "abc"},
  };
  TempFolder folder;
  for (const char* encoding : {"UTF-8", "UTF-16le", "UTF-16be"}) {
    ColumnConnection connection(folder.path() + "/" + encoding + ".db", encoding);
    for (const Bound& value : values) {
      const auto [read, expected] = connection.Read(value);
      ASSERT_EQ(read.vt, VT_BSTR) << encoding << " " << value.kind << " " << value.bytes;
      EXPECT_EQ(std::u16string(read.bstrVal, SysStringLen(read.bstrVal)), expected)
          << encoding << " " << value.kind << " " << value.bytes;
    }
  }
}

}  // namespace
}  // namespace sqlite_test
