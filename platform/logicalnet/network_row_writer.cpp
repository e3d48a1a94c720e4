/*
 * Turns a Row into either an insert into one of the network's tables or a new VALUE in a Props
 * row. Write picks the path, and Insert and SetProperty each look in a map for what an earlier
 * write opened and open it only on a miss.
 */
#include "logicalnet/network_row_writer.h"

#include <new>
#include <utility>

#include "interfaces/editing.h"
#include "logicalnet/logical_network_rows.h"
#include "wendle/bstring.h"
#include "wendle/variant.h"

using logicalnet_rows::Ask;

namespace network_row_writer {

// The Props column a counter is kept in.
constexpr LONG kPropsValueColumn = 1;

}  // namespace network_row_writer

NetworkRowWriter::NetworkRowWriter(IWorkspace* workspace, std::u16string prefix)
    : workspace_(workspace), prefix_(std::move(prefix)) {}

HRESULT NetworkRowWriter::Write(const Row& row) {
  try {
    // A property of 0 means a plain insert, so 0 cannot serve as a Props key.
    return row.property ? SetProperty(row.property, row.values[0]) : Insert(row);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

void NetworkRowWriter::Release() noexcept {
  inserters_.clear();
  properties_.clear();
}

HRESULT NetworkRowWriter::OpenTable(const char16_t* suffix, ole::HeldRef<IRowTable>* table) const {
  auto access = Ask<IWorkspaceTableAccess>(workspace_);
  if (!access) return E_NOINTERFACE;
  IRowTable* raw = nullptr;
  const HRESULT hr = access->OpenTable(BString((prefix_ + suffix).c_str()), &raw);
  *table = ole::HeldRef<IRowTable>(raw);
  return hr;
}

HRESULT NetworkRowWriter::OpenInserter(const char16_t* suffix, Inserter* inserter) const {
  ole::HeldRef<IRowTable> table;
  HRESULT hr = OpenTable(suffix, &table);
  if (FAILED(hr)) return hr;
  IRowCursor* cursor = nullptr;
  // Unbuffered: each row is in the table when Write answers, so a failed step can be undone.
  if (FAILED(hr = table->Insert(VARIANT_FALSE, &cursor))) return hr;
  // Held before the next call can fail, so that an early return still lets the cursor go.
  inserter->cursor = ole::HeldRef<IRowCursor>(cursor);
  IRowValues* buffer = nullptr;
  if (FAILED(hr = table->CreateRowBuffer(&buffer))) return hr;
  inserter->buffer = ole::HeldRef<IRowValues>(buffer);
  VARIANT_BOOL hasId = VARIANT_FALSE;
  if (FAILED(hr = table->HasOID(&hasId))) return hr;
  inserter->presetId = hasId == VARIANT_TRUE;
  return S_OK;
}

HRESULT NetworkRowWriter::Insert(const Row& row) {
  auto at = inserters_.find(std::u16string_view(row.table));
  if (at == inserters_.end()) {
    Inserter opened;
    // An inserter enters the map only once it is fully opened; after a failure the next Write
    // starts over.
    if (HRESULT hr = OpenInserter(row.table, &opened); FAILED(hr)) return hr;
    at = inserters_.emplace(row.table, std::move(opened)).first;
  }
  const Inserter& inserter = at->second;
  // Filled directly: the object-ID column is not editable through PutValue.
  auto direct = Ask<IRowDirectValues>(inserter.buffer.get());
  if (!direct) return E_NOINTERFACE;
  // The buffer serves one row after another, and columns from `count` up are not set here, so a
  // row gives a value for each column of its table.
  for (size_t i = 0; i < row.count; ++i)
    if (HRESULT hr = direct->SetValueDirect(LONG(i), Variant(row.values[i])); FAILED(hr)) return hr;
  // Where the table has an object-ID column, the row must keep the EID the network chose, so it
  // goes in through InsertWithPresetId instead.
  if (!inserter.presetId) return inserter.cursor->InsertRow(inserter.buffer.get(), nullptr);
  auto preset = Ask<ICursorNotifyControl>(inserter.cursor.get());
  return preset ? preset->InsertWithPresetId(inserter.buffer.get()) : E_NOINTERFACE;
}

HRESULT NetworkRowWriter::SetProperty(LONG property, LONG value) {
  auto at = properties_.find(property);
  if (at == properties_.end()) {
    ole::HeldRef<IRowTable> table;
    HRESULT hr = OpenTable(u"Props", &table);
    if (FAILED(hr)) return hr;
    IStoredRow* raw = nullptr;
    // The row is held after this, so later changes of the same property need no look-up.
    if (FAILED(hr = table->GetRow(property, &raw))) return hr;  // PROPERTY is the table's object ID
    at = properties_.emplace(property, ole::HeldRef<IStoredRow>(raw)).first;
  }
  // Every PutValue marks the cell changed, so Store writes it even where the held copy is stale.
  HRESULT hr = at->second->PutValue(network_row_writer::kPropsValueColumn, Variant(value));
  return FAILED(hr) ? hr : at->second->Store();
}
