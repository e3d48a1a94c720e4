// What both providers' insert cursors share for ICursorNotifyControl::InsertWithPresetId: a buffer
// stored under the object ID already in its object-ID cell (the ID a class's row took while it was
// cached). The cursor reads the buffer's cells (lent in place or read by its fields' names) and
// writes the row; this does the checks and the reading of the ID between. Stateless.
#pragma once

#include <span>
#include <vector>

#include "com/error_codes.h"
#include "com/out_of_memory_guard.h"
#include "common/report_failure.h"
#include "interfaces/editing.h"
#include "interfaces/rows.h"
#include "wendle/variant.h"

// The object ID a buffer's object-ID `cell` holds into *oid. S_OK; E_FAIL for a cell holding none;
// E_INVALIDARG for an ID below 1; both reported against ICursorNotifyControl.
HRESULT PresetObjectId(const Variant& cell, LONG* oid);

// `buffer`'s cells read by `readCells` (HRESULT(IRowValues*, std::vector<Variant>* read,
// std::span<const Variant>* cells): the cells, lent or into `read`) and handed with the ID of the
// cell at `oidField` to `insert` (HRESULT(std::span<const Variant> cells, LONG oid)). S_OK; E_POINTER;
// kNoOidField for a table without an object-ID field; PresetObjectId's refusal; E_OUTOFMEMORY; the
// failures of reading and inserting; all reported against ICursorNotifyControl.
template <class ReadCells, class Insert>
HRESULT InsertUnderPresetId(IRowValues* buffer, LONG oidField, ReadCells readCells, Insert insert) {
  if (!buffer) return E_POINTER;
  if (oidField < 0) return ReportFailure(kNoOidField, IID_ICursorNotifyControl, {});
  return GuardOutOfMemory(IID_ICursorNotifyControl, [&] {
    std::vector<Variant> read;
    std::span<const Variant> cells;
    HRESULT hr = readCells(buffer, &read, &cells);
    LONG oid = -1;
    if (SUCCEEDED(hr)) hr = PresetObjectId(cells[size_t(oidField)], &oid);
    return FAILED(hr) ? hr : insert(cells, oid);
  });
}
