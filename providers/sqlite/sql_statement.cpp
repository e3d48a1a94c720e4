#include "sqlite/sql_statement.h"

#include <string>
#include <utility>

#include "system/text.h"

SqlStatement::~SqlStatement() { Finalize(); }

SqlStatement::SqlStatement(SqlStatement&& other) noexcept
    : statement_(std::exchange(other.statement_, nullptr)),
      pending_(std::exchange(other.pending_, nullptr)),
      trailingText_(other.trailingText_) {}

SqlStatement& SqlStatement::operator=(SqlStatement&& other) noexcept {
  if (this != &other) {
    Finalize();
    statement_ = std::exchange(other.statement_, nullptr);
    pending_ = std::exchange(other.pending_, nullptr);
    trailingText_ = other.trailingText_;
  }
  return *this;
}

// Compiled from UTF-8 made by the library's converter, never by SQLite's own UTF-16 decoder: that one
// takes the unit after a lone surrogate as its partner, which can be the quote closing a literal or
// a name. The converter writes U+FFFD for a lone surrogate, so every quote stays a quote.
int SqlStatement::Prepare(sqlite3* db, std::u16string_view sql) {
  Finalize();
  const std::string text = Utf16ToUtf8(sql);
  const char* tail = nullptr;
  // The length counts the terminating NUL that std::string keeps, which spares SQLite a copy.
  const int rc = sqlite3_prepare_v3(db, text.c_str(), int(text.size() + 1), 0, &statement_, &tail);
  if (rc != SQLITE_OK) {
    Finalize();
    return rc;
  }
  // SQLite stops at a character boundary, so the UTF-8 after it reads back as the units after the
  // statement (a lone surrogate there as U+FFFD, which is no more space than the surrogate was).
  const char* end = text.c_str() + text.size();
  const std::u16string rest = tail ? Utf8ToUtf16(std::string_view(tail, size_t(end - tail))) : u"";
  trailingText_ = false;
  for (const char16_t unit : rest) {
    if (!IsWideSpace(unit) && unit != u';') {
      trailingText_ = true;
      break;
    }
  }
  return rc;
}

int SqlStatement::BindText(int index, std::u16string_view text) noexcept {
  const char16_t* units = text.data() ? text.data() : u"";  // a null pointer would bind NULL
  return sqlite3_bind_text16(statement_, index, units, int(text.size() * sizeof(char16_t)), SQLITE_TRANSIENT);
}

int SqlStatement::BindBlob(int index, const void* bytes, size_t size) noexcept {
  static const char empty = 0;  // a null pointer would bind NULL
  return sqlite3_bind_blob64(statement_, index, bytes ? bytes : &empty, size, SQLITE_TRANSIENT);
}

void SqlStatement::Finalize() noexcept {
  sqlite3_finalize(statement_);
  statement_ = nullptr;
  trailingText_ = false;
}
