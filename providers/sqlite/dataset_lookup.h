// DatasetLookup: what a SQLite workspace answers about a dataset given by type and qualified name
// (IWorkspaceDatasetCheck and IWorkspaceDatasetQuery, which SqliteWorkspace answers through it).
// The check says whether the dataset exists: the workspace itself (type 2) always, any other type
// when a table or view of that name does (the caller's name forms of OpenTable). The query hands out
// a small new object answering IDatasetQueryInfo: the name as given and the native form
// kNativeForm. Stateless; the workspace's thread.
#pragma once

#include "interfaces/provider.h"
#include "sqlite/sqlite_database.h"

class DatasetLookup {
 public:
  // The text of every dataset's native form in a SQLite geodatabase.
  static constexpr const char16_t* kNativeForm = u"SQLite geodatabase table";

  // *exists VARIANT_TRUE when the dataset exists, else VARIANT_FALSE. S_OK; E_POINTER for a null
  // out-pointer or name; SQLite's failure (reported against IWorkspaceDatasetCheck).
  static HRESULT Check(SqliteDatabase& database, LONG datasetType, BSTR name, VARIANT_BOOL* exists) noexcept;
  // A new information object about `name` into *info (null first). S_OK; E_POINTER for a null
  // out-pointer or name; E_OUTOFMEMORY.
  static HRESULT Query(LONG datasetType, BSTR name, IUnknown** info) noexcept;
};
