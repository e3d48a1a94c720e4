// What both providers' rows answer alike when they write themselves through their table
// (IStoredRow::Store and Delete): the refusals of a row that cannot write, the write of its values
// and the delete by ID. Header-only: the table is the provider's own class. Stateless.
#pragma once

#include <memory>
#include <span>
#include <vector>

#include "com/error_codes.h"
#include "common/report_failure.h"
#include "common/stored_field.h"
#include "interfaces/rows.h"
#include "schema/fields_by_name.h"

// kRowDeleted for a row deleted already, E_FAIL for a row of no table (a buffer), both reported
// against IStoredRow; else S_OK.
inline HRESULT CheckRowCanWrite(bool deleted, const void* owner) {
  if (deleted) return ReportFailure(kRowDeleted, IID_IStoredRow, {});
  return owner ? S_OK : ReportFailure(E_FAIL, IID_IStoredRow, u"the row belongs to no table");
}

// Deletes the stored row `oid` of `owner` (its DeleteRowById) and marks it *deleted. S_OK;
// CheckRowCanWrite's refusals; E_FAIL for a row not stored yet; the table's failure. Reported
// against IStoredRow.
template <class Table>
HRESULT DeleteStoredRow(Table* owner, bool stored, LONG oid, bool* deleted) {
  HRESULT hr = CheckRowCanWrite(*deleted, owner);
  if (FAILED(hr)) return hr;
  if (!stored) return ReportFailure(E_FAIL, IID_IStoredRow, u"the row is not stored");
  if (SUCCEEDED(hr = owner->DeleteRowById(oid, IID_IStoredRow))) *deleted = true;
  return hr;
}

// Writes `row`'s values into its table `owner` as the table is now: a row not `stored` inserted (its
// new object ID into *oid), a stored one's values at its `changed` positions written to row *oid
// (nothing when none changed). A row made for the table's definition now (`made`) gives its `cells`
// as they are; one made before a field of the table was added or deleted gives its values by its
// fields' names (FieldsByName). S_OK; FieldsByName's refusals; the table's failure; reported
// against IStoredRow.
template <class Table>
HRESULT WriteRowCells(Table* owner, IRowValues* row, const std::shared_ptr<const TableDefinition>& made,
                      std::span<const Variant> cells, bool stored, const std::vector<LONG>& changed, LONG* oid) {
  const auto write = [&](const std::vector<LONG>& positions, std::span<const Variant> values) {
    if (!stored) return owner->InsertCells(values, oid, IID_IStoredRow);
    return positions.empty() ? S_OK : owner->UpdateCells(*oid, positions, values, IID_IStoredRow);
  };
  if (made == owner->Definition()) return write(changed, cells);
  std::vector<Variant> moved;
  std::vector<LONG> columns;
  const HRESULT hr = FieldsByName().Read(row, stored ? &changed : nullptr, owner->Definition()->fieldList.Get(),
                                         IID_IStoredRow, &moved, &columns);
  return FAILED(hr) ? hr : write(columns, moved);
}
