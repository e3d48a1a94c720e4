// How the SQLite provider reports its failures: the mapping of SQLite's result codes onto the
// library's named codes (com/error_codes.h, each one of the error manager's table, so that
// ReportError renders its message) and the reporting calls. Every failure of the provider goes
// through ReportError with one of those codes or a platform one and, where it helps, a detail text
// (the path, the name, SQLite's own message). Stateless.
#pragma once

#include <sqlite3.h>

#include <string_view>

#include "com/error_codes.h"
#include "common/report_failure.h"
#include "ole/guid.h"
#include "ole/hresult.h"

// The code for SQLite's (extended) result `rc`: constraint violations, read-only and busy
// databases, full disks and I/O errors, damaged files and out-of-memory each get their own;
// anything else is kUnderlyingDatabaseError.
HRESULT HResultOfSqlite(int rc);
// Reports the last failure of `db` (result `rc`) against `failingInterface`, with SQLite's message
// as the detail, and answers its code.
HRESULT ReportSqliteError(sqlite3* db, int rc, const IID& failingInterface);

// The error source the provider's objects name, so that they answer ISupportErrorInfo.
inline constexpr const OLECHAR* kProviderErrorSource = u"\"kes.SqliteProvider\"";
