// The failure codes the SQLite provider answers, each one of the error manager's table (so that
// ReportError renders its message), and the mapping of SQLite's result codes onto them. Every
// failure of the provider goes through ReportError with one of these and, where it helps, a detail
// text (the path, the name, SQLite's own message). Stateless.
#pragma once

#include <sqlite3.h>

#include <string_view>

#include "ole/guid.h"
#include "ole/hresult.h"

using ole_detail::Code;

inline constexpr HRESULT kInvalidSql = Code(0x80040207);              // "An invalid SQL statement was used."
inline constexpr HRESULT kWorkspaceWrongType = Code(0x8004020B);      // "The workspace is of the wrong type."
inline constexpr HRESULT kObjectLocked = Code(0x8004020F);            // "Object is currently locked."
inline constexpr HRESULT kFileReadWriteError = Code(0x80040211);      // "File read/write error occurred."
inline constexpr HRESULT kDatabaseError = Code(0x80040213);           // "An underlying database error occurred."
inline constexpr HRESULT kReleaseInvalid = Code(0x8004021A);          // "This release of the GeoDatabase is ..."
inline constexpr HRESULT kDatabaseNotFound = Code(0x80040258);        // "The database was not found."
inline constexpr HRESULT kWorkspaceExists = Code(0x8004025A);         // "The workspace already exists."
inline constexpr HRESULT kTableNameInvalid = Code(0x80040352);        // "The table name is invalid."
inline constexpr HRESULT kTableExists = Code(0x80040353);             // "The table already exists."
inline constexpr HRESULT kNoOidField = Code(0x80040354);              // "The table does not have an OID Field."
inline constexpr HRESULT kColumnNotFound = Code(0x80040358);          // "A column was specified that does not exist."
inline constexpr HRESULT kFieldNameInvalid = Code(0x80040652);        // "The name of the Field is invalid: ..."
inline constexpr HRESULT kFieldNotFound = Code(0x80040653);           // "An expected Field was not found ..."
inline constexpr HRESULT kFieldExists = Code(0x80040654);             // "The Field already exists."
inline constexpr HRESULT kFieldTypeInvalid = Code(0x80040655);        // "The Field type is invalid or unsupported ..."
inline constexpr HRESULT kIndexExists = Code(0x80040752);             // "The index already exists."
inline constexpr HRESULT kSpatialRelationUnknown = Code(0x80040852);  // "The spatial relationship is unknown ..."
inline constexpr HRESULT kRowNotFound = Code(0x80040952);             // "A requested row object could not be located."
inline constexpr HRESULT kRowHasNoOid = Code(0x80040953);             // "The row does not have an OID."
inline constexpr HRESULT kRowOidExists = Code(0x80040956);            // "A row with this OID already exists."
inline constexpr HRESULT kCursorInvalidState = Code(0x80041052);      // "The cursor is in an invalid state."
inline constexpr HRESULT kSpatialFilterInvalid = Code(0x80041251);    // "The spatial filter is invalid."
inline constexpr HRESULT kAccessDenied = Code(0x80070005);            // "Access denied"

// The code for SQLite's (extended) result `rc`: constraint violations, read-only and busy
// databases, full disks and I/O errors, damaged files and out-of-memory each get their own;
// anything else is kDatabaseError.
HRESULT HResultOfSqlite(int rc);
// Reports the last failure of `db` (result `rc`) against `failingInterface`, with SQLite's message
// as the detail, and answers its code.
HRESULT ReportSqliteError(sqlite3* db, int rc, const IID& failingInterface);
// Reports `code` against `failingInterface` with `detail` (may be empty); answers `code`.
HRESULT ReportFailure(HRESULT code, const IID& failingInterface, std::u16string_view detail);

// The error source the provider's objects name, so that they answer ISupportErrorInfo.
inline constexpr const OLECHAR* kProviderErrorSource = u"\"kes.SqliteProvider\"";
