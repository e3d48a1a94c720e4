// Geodatabase files as older releases of the layout made them, for tests of the code that reads
// the release and copes with what an older file lacks (see providers/sqlite/system_tables.h):
// made by the SQLite provider's own file creation, since no workspace operation makes an old file.
// A program using this links kes_sqlite and SQLite.
#pragma once

#include <memory>
#include <string>

#include "ole/unknown.h"
#include "sqlite/sqlite_database.h"
#include "sqlite/system_tables.h"
#include "system/text.h"
#include "workspace/system_table_schema.h"

namespace test_support {

// Creates the geodatabase file `path` with the system tables of `release`, its release row kept in
// GDB_ReleaseInfo instead of GDB_Release when `releaseInfoTable`; the file is closed again. The
// provider's answer (kWorkspaceExists for an existing file, E_INVALIDARG for an unknown release).
inline HRESULT CreateGeodatabaseOfRelease(const std::string& path, const GeodatabaseRelease& release,
                                          bool releaseInfoTable = false) {
  std::unique_ptr<SqliteDatabase> database;
  return SqliteDatabase::Create(Utf8ToUtf16(path), SystemTableLayout{release, releaseInfoTable}, IID_IUnknown,
                                &database);
}

}  // namespace test_support
