#include "sqlite/sql_statement.h"

#include <new>
#include <string>
#include <utility>

#include "system/text.h"

SqlStatement::~SqlStatement() { Finalize(); }

SqlStatement::SqlStatement(SqlStatement&& other) noexcept
    : statement_(std::exchange(other.statement_, nullptr)),
      pending_(std::exchange(other.pending_, nullptr)),
      trailingText_(other.trailingText_),
      refused_(std::exchange(other.refused_, 0)),
      refusedBeyond_(std::exchange(other.refusedBeyond_, false)) {}

SqlStatement& SqlStatement::operator=(SqlStatement&& other) noexcept {
  if (this != &other) {
    Finalize();
    statement_ = std::exchange(other.statement_, nullptr);
    pending_ = std::exchange(other.pending_, nullptr);
    trailingText_ = other.trailingText_;
    refused_ = std::exchange(other.refused_, 0);
    refusedBeyond_ = std::exchange(other.refusedBeyond_, false);
  }
  return *this;
}

// Compiled from UTF-8 made by the library's strict converter, never by SQLite's own UTF-16 decoder:
// that one takes the unit after a lone surrogate as its partner, which can be the quote closing a
// literal or a name. A text with a lone surrogate is refused whole, so nothing in it is changed.
int SqlStatement::Prepare(sqlite3* db, std::u16string_view sql) {
  Finalize();
  std::string text;
  if (!Utf16ToUtf8Strict(sql, &text)) return SQLITE_MISMATCH;
  const char* tail = nullptr;
  // The length counts the terminating NUL that std::string keeps, which spares SQLite a copy.
  const int rc = sqlite3_prepare_v3(db, text.c_str(), int(text.size() + 1), 0, &statement_, &tail);
  if (rc != SQLITE_OK) {
    Finalize();
    return rc;
  }
  // SQLite stops at a character boundary, so the UTF-8 after it reads back as the units after the
  // statement.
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

// Converted by the library's strict converter, as Prepare's text is: SQLite's UTF-16 decoder would
// store U+FFFD, or take the next unit as a lone surrogate's partner.
int SqlStatement::BindText(int index, std::u16string_view text) noexcept {
  std::string utf8;
  try {
    if (!Utf16ToUtf8Strict(text, &utf8)) {
      sqlite3_bind_null(statement_, index);
      if (index >= 1 && index <= 64)
        refused_ |= uint64_t(1) << (index - 1);
      else
        refusedBeyond_ = true;
      return SQLITE_MISMATCH;
    }
  } catch (const std::bad_alloc&) {
    return SQLITE_NOMEM;
  }
  // std::string's data() is never null, so an empty text binds as empty, not NULL.
  return Bound(index, sqlite3_bind_text64(statement_, index, utf8.data(), utf8.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
}

int SqlStatement::BindBlob(int index, const void* bytes, size_t size) noexcept {
  static const char empty = 0;  // a null pointer would bind NULL
  return Bound(index, sqlite3_bind_blob64(statement_, index, bytes ? bytes : &empty, size, SQLITE_TRANSIENT));
}

int SqlStatement::Bound(int index, int rc) noexcept {
  if (rc == SQLITE_OK && index >= 1 && index <= 64) refused_ &= ~(uint64_t(1) << (index - 1));
  return rc;
}

void SqlStatement::Finalize() noexcept {
  sqlite3_finalize(statement_);
  statement_ = nullptr;
  trailingText_ = false;
  refused_ = 0;
  refusedBeyond_ = false;
}
