/*
 * Maps SQLite result codes to the library's error codes and reports them with a detail text, taken
 * from the connection when there is one and from the code alone otherwise.
 */
#include "sqlite/sqlite_errors.h"

#include <string>

#include "com/error_manager.h"
#include "common/sql_refusal.h"
#include "interfaces/fields.h"
#include "system/text.h"

HRESULT HResultOfSqlite(int rc) {
  switch (rc) {
    case SQLITE_CONSTRAINT_NOTNULL: return kFieldNotNullable;
    case SQLITE_CONSTRAINT_PRIMARYKEY:
    case SQLITE_CONSTRAINT_ROWID: return kRowOidExists;
    default: break;
  }
  // An extended code keeps its primary code in the low byte: SQLITE_BUSY_SNAPSHOT, 517, masks to
  // 5, SQLITE_BUSY. The constraint codes above must be matched first, since each masks to 19 and
  // would end in the default.
  switch (rc & 0xFF) {
    case SQLITE_ERROR: return kInvalidSql;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH: return E_ACCESSDENIED;
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return kObjectLocked;
    case SQLITE_IOERR:
    case SQLITE_FULL:
    case SQLITE_CANTOPEN: return kFileReadWriteError;
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT: return kWorkspaceWrongType;
    case SQLITE_NOMEM: return E_OUTOFMEMORY;
    case SQLITE_MISMATCH: return kValueTypeIncompatible;
    default: return kUnderlyingDatabaseError;
  }
}

HRESULT ReportSqliteError(sqlite3* db, int rc, const IID& failingInterface) {
  // SQLITE_MISMATCH that SQLite did not raise itself is SqlStatement's refusal of a text.
  if (rc == SQLITE_MISMATCH && (!db || sqlite3_errcode(db) != SQLITE_MISMATCH))
    return ReportError(HResultOfSqlite(rc), &failingInterface, std::u16string(kUnpairedSurrogate).c_str());
  // sqlite3_errmsg16 can itself answer null when memory runs out, hence the second test below.
  const void* message = db ? sqlite3_errmsg16(db) : nullptr;
  const std::u16string detail =
      message ? std::u16string(static_cast<const char16_t*>(message)) : Utf8ToUtf16(sqlite3_errstr(rc));
  return ReportError(HResultOfSqlite(rc), &failingInterface, detail.c_str());
}
