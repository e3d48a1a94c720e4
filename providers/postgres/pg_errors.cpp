/*
 * Turns a failed libpq result into one of the library's codes, chosen by SQLSTATE, and reports it
 * with the server's message as detail.
 */
#include "postgres/pg_errors.h"

#include <libpq-fe.h>

#include <string>

#include "system/text.h"

HRESULT HResultOfSqlState(std::string_view state) {
  struct Mapped {
    std::string_view state;  // a full code, or a class (two characters)
    HRESULT code;
  };
  static constexpr Mapped kCodes[] = {
      {"3D000", kDatabaseNotFound},      {"42P04", kWorkspaceExists},     {"23502", kFieldNotNullable},
      {"42501", E_ACCESSDENIED},         {"25006", E_ACCESSDENIED},       {"55P03", kObjectLocked},
      {"40P01", kObjectLocked},          {"40001", kObjectLocked},        {"53100", kFileReadWriteError},
      {"53200", E_OUTOFMEMORY},          {"58030", kFileReadWriteError},  {"28", kInvalidUserOrPassword},
      {"34000", kCursorInvalidState},    {"42", kInvalidSql},
  };
  // The first match wins and an entry matches as a prefix, so full codes must stand before their
  // class: 42501 gives E_ACCESSDENIED, while 42601 falls through to "42" and gives kInvalidSql.
  for (const Mapped& mapped : kCodes)
    if (state.substr(0, mapped.state.size()) == mapped.state) return mapped.code;
  return kUnderlyingDatabaseError;
}

HRESULT ReportPgError(const pg_result* result, std::u16string_view fallback, const IID& failingInterface) {
  const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
  // Covers both a null result and one that carries no SQLSTATE.
  if (!state) return ReportFailure(kUnderlyingDatabaseError, failingInterface, fallback);
  const char* message = PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY);
  return ReportFailure(HResultOfSqlState(state), failingInterface,
                       Utf8ToUtf16(std::string(message ? message : "") + " (SQLSTATE " + state + ")"));
}
