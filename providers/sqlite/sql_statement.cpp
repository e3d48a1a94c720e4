#include "sqlite/sql_statement.h"

#include <utility>

#include "system/text.h"

SqlStatement::~SqlStatement() { Finalize(); }

SqlStatement::SqlStatement(SqlStatement&& other) noexcept
    : statement_(std::exchange(other.statement_, nullptr)), trailingText_(other.trailingText_) {}

SqlStatement& SqlStatement::operator=(SqlStatement&& other) noexcept {
  if (this != &other) {
    Finalize();
    statement_ = std::exchange(other.statement_, nullptr);
    trailingText_ = other.trailingText_;
  }
  return *this;
}

int SqlStatement::Prepare(sqlite3* db, std::u16string_view sql) {
  Finalize();
  const void* tail = nullptr;
  const int rc = sqlite3_prepare16_v3(db, sql.data(), int(sql.size() * sizeof(char16_t)), 0, &statement_, &tail);
  if (rc != SQLITE_OK) {
    Finalize();
    return rc;
  }
  const char16_t* rest = static_cast<const char16_t*>(tail);
  const char16_t* end = sql.data() + sql.size();
  trailingText_ = false;
  for (; rest && rest < end; ++rest) {
    if (!IsWideSpace(*rest) && *rest != u';') {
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
