/*
 * Opens a table by its dataset name through the workspace's table access and answers it as
 * IUnknown. When the open fails, the error information is carried past the release of the
 * workspace.
 */
#include "datasets/table_name.h"

#include "com/class_ids.h"
#include "com/out_of_memory_guard.h"
#include "interfaces/provider.h"
#include "interfaces/tables.h"
#include "ole/error_info.h"
#include "wendle/bstring.h"
#include "wendle/hand_out.h"

namespace {

constexpr SHORT kTableNameVersion = 1;

}  // namespace

ComObjectBase* CreateTableName(IUnknown* outer) { return CreateComObject<TableName>(outer); }

TableName::TableName(IUnknown* outer) noexcept : ComObjectOn(outer, kDatasetTypeTable, kTableNameVersion) {}

HRESULT TableName::Open(IUnknown** object) {
  InterfacePtr<IWorkspaceTableAccess> access;
  HRESULT hr = OpenTableAccess(object, access);
  if (FAILED(hr)) return hr;
  InterfacePtr<IRowTable> table;
  hr = GuardOutOfMemory(IID_INameMoniker, [&] { return access->OpenTable(BString(DatasetName()), table.Reset()); });
  if (FAILED(hr)) {
    // Releasing the workspace may run code that clears the thread's error information.
    IErrorInfo* info = nullptr;
    // GetErrorInfo takes the error object off the thread and passes its reference to this code.
    if (GetErrorInfo(0, &info) != S_OK) info = nullptr;
    access = nullptr;
    // SetErrorInfo takes its own reference, so the one held here is released afterwards. A null
    // `info` clears whatever the release left on the thread.
    SetErrorInfo(0, info);
    if (info) info->Release();
    return hr;
  }
  return table->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(object));
}

HRESULT TableName::GetClassID(CLSID* clsid) { return HandOutValue(CLSID_TableName, clsid); }
