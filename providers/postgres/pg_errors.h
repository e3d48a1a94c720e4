// How the PostgreSQL provider reports its failures: the server's SQLSTATE codes onto the library's
// named codes (com/error_codes.h), and the reporting calls, which give the server's own message as
// the detail. Stateless.
#pragma once

#include <string_view>

#include "com/error_codes.h"
#include "common/report_failure.h"
#include "ole/guid.h"
#include "ole/hresult.h"

struct pg_result;  // libpq's PGresult

// The code for the five-character SQLSTATE `state`: a missing database kDatabaseNotFound, a database
// that exists kWorkspaceExists, a NOT NULL violation kFieldNotNullable, syntax errors and unknown
// tables, columns and functions kInvalidSql, refused privileges and read-only transactions
// E_ACCESSDENIED, a refused login (no such role, a wrong password) kInvalidUserOrPassword, lock timeouts, deadlocks and serialization failures kObjectLocked, a full
// disk or failing storage kFileReadWriteError, the server out of memory E_OUTOFMEMORY, a cursor
// that is no longer open kCursorInvalidState; anything else kUnderlyingDatabaseError.
HRESULT HResultOfSqlState(std::string_view state);
// Reports the failure `result` holds (its SQLSTATE's code, the server's primary message and the
// SQLSTATE as the detail) against `failingInterface`, and answers the code; kUnderlyingDatabaseError
// with `fallback` as the detail when there is no result (the connection failed).
HRESULT ReportPgError(const pg_result* result, std::u16string_view fallback, const IID& failingInterface);

// The error source the provider's objects name, so that they answer ISupportErrorInfo.
inline constexpr const OLECHAR* kPostgresErrorSource = u"\"kes.PostgresProvider\"";
