/*
 * Answers whether a dataset exists by resolving its name in the table catalog, and answers a query
 * with a small object that only carries the name, without looking at the database.
 */
#include "sqlite/dataset_lookup.h"

#include <new>
#include <string>

#include "com/error_codes.h"
#include "com/object_base.h"
#include "interfaces/workspace.h"
#include "ole/error_info.h"
#include "ole/hand_out.h"
#include "sqlite/table_catalog.h"

namespace {

// The object IWorkspaceDatasetQuery hands out.
class DatasetQueryInfo final : public ComObject<IDatasetQueryInfo> {
 public:
  explicit DatasetQueryInfo(std::u16string name) : ComObjectOn(nullptr), name_(std::move(name)) {}

  HRESULT DatasetName(BSTR* name) override { return HandOutText(name_, name); }
  HRESULT NativeForm(BSTR* text) override { return HandOutText(DatasetLookup::kNativeForm, text); }

 private:
  std::u16string name_;
};

}  // namespace

HRESULT DatasetLookup::Check(SqliteDatabase& database, LONG datasetType, BSTR name, VARIANT_BOOL* exists) noexcept {
  if (!exists) return E_POINTER;
  *exists = VARIANT_FALSE;
  if (!name) return E_POINTER;
  // The workspace needs no look-up, so the name is not read here, though a null one has already
  // been refused.
  if (datasetType == kDatasetTypeWorkspace) return HandOutFlag(true, exists);
  try {
    std::u16string table;
    const HRESULT hr = TableCatalog::ResolveTableName(database, name, IID_IWorkspaceDatasetCheck, &table);
    if (hr == kTableNotFound) {
      // A missing table is an ordinary answer here, so error information left by the resolution is
      // cleared; otherwise the caller could find it beside S_OK.
      SetErrorInfo(0, nullptr);
      return S_OK;
    }
    return FAILED(hr) ? hr : HandOutFlag(true, exists);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

HRESULT DatasetLookup::Query(LONG /*datasetType*/, BSTR name, IUnknown** info) noexcept {
  if (!info) return E_POINTER;
  *info = nullptr;
  if (!name) return E_POINTER;
  *info = static_cast<IDatasetQueryInfo*>(NewComObject<DatasetQueryInfo>(name));
  return *info ? S_OK : E_OUTOFMEMORY;
}
