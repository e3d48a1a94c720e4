// Helpers shared by the files of StoredLogicalNetwork: element-type constants, error information,
// interface queries and reading a network table's rows through a query definition of the provider.
// Internal to kes_logicalnet. One thread.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "interfaces/provider.h"
#include "interfaces/rows.h"
#include "interfaces/tables.h"
#include "interfaces/workspace.h"
#include "ole/held_ref.h"
#include "wendle/bstring.h"
#include "wendle/variant.h"

namespace logicalnet_rows {

// A statement to run and the statement that undoes it.
using Steps = std::vector<std::pair<std::u16string, std::u16string>>;

inline constexpr LONG kJunction = 1;
inline constexpr LONG kEdge = 2;

bool IsElementType(LONG type);
// Sets the thread's error information to `description` and answers `code`.
HRESULT NetworkFailure(HRESULT code, const char16_t* description);
// `value` as a 32-bit integer: S_FALSE for a value that is not one (NULL, text, a fraction, out of
// range).
HRESULT IntegerOf(const VARIANT& value, LONG* out);

template <class I>
ole::HeldRef<I> Ask(IUnknown* object) {
  I* raw = nullptr;
  if (!object || FAILED(object->QueryInterface(uuidof<I>(), reinterpret_cast<void**>(&raw)))) raw = nullptr;
  return ole::HeldRef<I>(raw);
}

// Calls `row(values)` for each row of the table `tables` (as a query definition names it) that
// meets `where` (none when empty; integers only), with the values of the `columns` of `subFields`.
template <class Row>
HRESULT ForEachQueryRow(IWorkspace* workspace, const std::u16string& tables, const std::u16string& subFields,
                        size_t columns, Row row, const std::u16string& where = {}) {
  auto access = Ask<IWorkspaceTableAccess>(workspace);
  if (!access) return E_NOINTERFACE;
  IQueryDefinition* rawQuery = nullptr;
  HRESULT hr = access->CreateQueryDefinition(&rawQuery);
  if (FAILED(hr)) return hr;
  ole::HeldRef<IQueryDefinition> query(rawQuery);
  if (FAILED(hr = query->SetTables(BString(tables.c_str())))) return hr;
  if (FAILED(hr = query->SetSubFields(BString(subFields.c_str())))) return hr;
  if (!where.empty() && FAILED(hr = query->SetWhereClause(BString(where.c_str())))) return hr;
  IRowCursor* rawCursor = nullptr;
  if (FAILED(hr = query->Evaluate(&rawCursor))) return hr;
  ole::HeldRef<IRowCursor> cursor(rawCursor);
  std::vector<Variant> values(columns);
  for (;;) {
    IStoredRow* rawRow = nullptr;
    hr = cursor->NextRow(&rawRow);
    if (hr != S_OK) return FAILED(hr) ? hr : S_OK;
    ole::HeldRef<IStoredRow> stored(rawRow);
    for (size_t i = 0; i < columns; ++i) {
      values[i] = Variant();
      if (FAILED(hr = stored->GetValue(LONG(i), &values[i]))) return hr;
    }
    if (FAILED(hr = row(values))) return hr;
  }
}

// ForEachQueryRow with every value read as a 32-bit integer (a value that is not one: E_UNEXPECTED).
template <class Row>
HRESULT ForEachIntegerRow(IWorkspace* workspace, const std::u16string& tables, const std::u16string& subFields,
                          size_t columns, Row row, const std::u16string& where = {}) {
  std::vector<LONG> integers(columns);
  return ForEachQueryRow(workspace, tables, subFields, columns, [&](const std::vector<Variant>& values) {
    for (size_t i = 0; i < columns; ++i)
      if (IntegerOf(values[i], &integers[i]) != S_OK)
        return NetworkFailure(E_UNEXPECTED, u"A logical network table holds a value that is not an integer.");
    return row(integers);
  }, where);
}

}  // namespace logicalnet_rows
