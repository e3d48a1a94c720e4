// What both providers' rows answer alike when they write themselves through their table
// (IStoredRow::Store and Delete): the refusals of a row that cannot write, and the delete by ID.
// Header-only: the table is the provider's own class. Stateless.
#pragma once

#include "com/error_codes.h"
#include "common/report_failure.h"
#include "interfaces/rows.h"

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
