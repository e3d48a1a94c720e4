/*
 * Reads the base-row IDs from a delta table into a sorted list and hands it out as shared,
 * read-only data. Ids reuses its kept list while table pointer and change stamp both match;
 * otherwise it drops that list and has Read scan the table. Read touches no member, so only Ids
 * and Forget change what is kept.
 */
#include "editing/edited_id_list.h"

#include <algorithm>
#include <new>

#include "com/class_ids.h"
#include "com/interface_ptr.h"
#include "editing/edit_session_delta.h"
#include "interfaces/filters.h"
#include "interfaces/provider.h"
#include "interfaces/tables.h"
#include "querytables/rel_query_table_helpers.h"

namespace {

// The change stamp of `table`'s workspace; false when the workspace answers none.
bool StampOf(IRowTable* table, ULONGLONG* stamp) noexcept {
  auto stamped = InterfacePtr<IWorkspaceChangeStamp>::ConstructQuery(WorkspaceOfTable(table));
  return stamped && SUCCEEDED(stamped->ChangeStamp(stamp));
}

}  // namespace

HRESULT EditedIdList::Ids(IRowTable* deltaTable, const BString& oidName,
                          std::shared_ptr<const std::vector<LONG>>* ids) noexcept {
  // Taken before the scan: a stamp that moves during the scan then differs at the next call and
  // forces a new read.
  ULONGLONG stamp = 0;
  const bool stamped = deltaTable && StampOf(deltaTable, &stamp);
  if (ids_ && stamped && table_ == deltaTable && stamp_ == stamp) {
    *ids = ids_;
    return S_OK;
  }
  Forget();
  std::shared_ptr<const std::vector<LONG>> read;
  try {
    if (!deltaTable || FAILED(Read(deltaTable, oidName, &read))) return E_FAIL;
  } catch (const std::bad_alloc&) {
    return E_FAIL;
  }
  // Without a stamp the list still goes to the caller, but nothing is kept.
  if (stamped) {
    ids_ = read;
    table_ = deltaTable;
    stamp_ = stamp;
  }
  *ids = std::move(read);
  return S_OK;
}

void EditedIdList::Forget() noexcept {
  ids_.reset();
  table_ = nullptr;
}

HRESULT EditedIdList::Read(IRowTable* deltaTable, const BString& oidName,
                           std::shared_ptr<const std::vector<LONG>>* ids) {
  LONG position = -1;
  InterfacePtr<IRowFilter> filter;
  InterfacePtr<IRowCursor> cursor;
  if (FAILED(deltaTable->FindField(oidName, &position)) || position < 0 ||
      FAILED(filter.CreateInstance(CLSID_QueryFilter, nullptr, CLSCTX_INPROC_SERVER)) ||
      FAILED(filter->SetSubFields(oidName)) || FAILED(deltaTable->Search(filter.Get(), VARIANT_TRUE, cursor.Reset())) ||
      !cursor)
    return E_FAIL;
  auto list = std::make_shared<std::vector<LONG>>();
  InterfacePtr<IStoredRow> row;
  HRESULT hr;
  while ((hr = cursor->NextRow(row.Reset())) == S_OK) {
    const LONG id = DeltaIntegerAt(row.Get(), position);
    // One negative ID fails the whole read, so no partial list gets out.
    if (id < 0) return E_FAIL;
    list->push_back(id);
  }
  if (FAILED(hr)) return hr;
  // Duplicates stay: 7, 3, 7 becomes 3, 7, 7.
  std::sort(list->begin(), list->end());
  *ids = std::move(list);
  return S_OK;
}
