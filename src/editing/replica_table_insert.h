// ReplicaTableInsert: the unbuffered insert into a replica system table (GDB_Replicas,
// GDB_ReplicaDatasets) that the replica-record functions share: the table opened through its
// qualification, a row buffer and an insert cursor without buffering, so that each insert is written
// at once and its failure is the caller's answer. A small value made for one call. The caller's
// thread.
#pragma once

#include <span>

#include "com/error_codes.h"
#include "dictionary/dictionary_frame.h"
#include "workspace/stored_number.h"

class ReplicaTableInsert {
 public:
  // S_OK; E_NOINTERFACE for a workspace lacking ISqlNameRules, ISystemTableNaming or
  // IWorkspaceTableAccess; the failure of qualifying or opening the table, of the buffer or the cursor.
  HRESULT Open(IWorkspace* workspace, BSTR systemTable) {
    HRESULT hr;
    if (FAILED(hr = query_.Open(workspace, systemTable)) || FAILED(hr = query_.OpenTable(table_.Reset())) ||
        FAILED(hr = table_->CreateRowBuffer(buffer_.Reset())))
      return hr;
    return table_->Insert(VARIANT_FALSE, cursor_.Reset());
  }

  const SystemTableQuery& Query() const noexcept { return query_; }
  IRowTable* Table() const noexcept { return table_.Get(); }

  // The value valueOf(column) put into the buffer for each of `columns`, in order; a VT_EMPTY value
  // leaves the column as the buffer has it. S_OK; kFieldNotFound at the first missing column (nothing
  // put after it); the buffer's failure.
  template <class ValueOf>
  HRESULT Put(std::span<const BSTR> columns, ValueOf valueOf) {
    return PutValues(table_.Get(), buffer_.Get(), columns, valueOf);
  }

  // Inserts the buffer: S_OK with the new row's ID in *id (may be null); the insert's failure.
  HRESULT Insert(LONG* id) {
    Variant newId;
    const HRESULT hr = cursor_->InsertRow(buffer_.Get(), &newId);
    if (SUCCEEDED(hr) && id) *id = StoredInteger(newId);
    return hr;
  }

  // Put's steps on any row of `table` (an update cursor's row as well).
  template <class ValueOf>
  static HRESULT PutValues(IRowTable* table, IRowValues* row, std::span<const BSTR> columns, ValueOf valueOf) {
    for (BSTR column : columns) {
      LONG position = -1;
      HRESULT hr = table->FindField(column, &position);
      if (FAILED(hr)) return hr;
      if (position < 0) return kFieldNotFound;
      const Variant value = valueOf(column);
      if (value.vt != VT_EMPTY && FAILED(hr = row->PutValue(position, value))) return hr;
    }
    return S_OK;
  }

 private:
  SystemTableQuery query_;
  InterfacePtr<IRowTable> table_;
  InterfacePtr<IRowValues> buffer_;
  InterfacePtr<IRowCursor> cursor_;
};
