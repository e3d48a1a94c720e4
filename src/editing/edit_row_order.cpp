// EditRowOrder: the ORDER BY keys of a session's search and the order of two rows by them.
#include "editing/edit_row_order.h"

#include <new>

#include "com/error_codes.h"
#include "com/error_manager.h"
#include "schema/where_clause_evaluator.h"
#include "schema/where_clause_parser.h"
#include "wendle/bstring.h"
#include "wendle/hand_out.h"
#include "wendle/string.h"
#include "wendle/variant.h"

namespace {

// The rank of a value's kind in the providers' order: NULL, numbers (and dates), texts, the rest.
int KindRank(const VARIANT& value) {
  // Only the order of these ranks matters. Dates and booleans share rank 1 with the numbers
  // because CompareValues turns all of them into doubles.
  switch (value.vt) {
    case VT_EMPTY: case VT_NULL: return 0;
    case VT_I1: case VT_I2: case VT_I4: case VT_I8: case VT_INT: case VT_UI1: case VT_UI2: case VT_UI4:
    case VT_UI8: case VT_UINT: case VT_R4: case VT_R8: case VT_CY: case VT_DATE: case VT_DECIMAL: case VT_BOOL:
      return 1;
    case VT_BSTR: return 2;
    default: return 3;
  }
}

// Negative, zero or positive as `a` sorts before, with or after `b` in ascending order.
int CompareValues(const VARIANT& a, const VARIANT& b) {
  const int rank = KindRank(a), other = KindRank(b);
  // Different kinds are settled by rank alone: NULL against 5 gives 0 - 1 = -1, so NULL comes
  // first ascending and last descending.
  if (rank != other) return rank - other;
  if (rank == 2)
    return ComparePaddedTexts({a.bstrVal, SysStringLen(a.bstrVal)}, {b.bstrVal, SysStringLen(b.bstrVal)});
  // Two NULLs, or two values of the remaining kinds, tie and leave the decision to the next key.
  if (rank != 1) return 0;
  Variant x, y;
  // A value that will not convert to a double also counts as a tie.
  if (FAILED(VariantChangeType(&x, &a, 0, VT_R8)) || FAILED(VariantChangeType(&y, &b, 0, VT_R8))) return 0;
  return x.dblVal < y.dblVal ? -1 : x.dblVal > y.dblVal ? 1 : 0;
}

}  // namespace

HRESULT EditRowOrder::Read(IRowFilter* filter, IRowTable* table) noexcept {
  keys_.clear();
  names_.clear();
  BString text;
  if (FAILED(filter->WhereClause(&text))) return E_FAIL;
  const std::u16string_view where(static_cast<BSTR>(text), text.Length());
  try {
    WhereOrderBy order;
    if (ScanWhereOrderBy(where, order) == kWhereOutOfMemory) return E_OUTOFMEMORY;
    // No ORDER BY tail: the key list stays empty, and Before then answers false for every pair.
    if (order.start == where.size()) return S_OK;
    if (order.keys.empty())
      return ReportError(kInvalidSql, &IID_IRowTable, u"an edited table's rows are sorted by columns only");
    for (const WhereOrderKey& item : order.keys) {
      // The position starts at -1, so a FindField that succeeds without setting one is still
      // refused.
      Key key{-1, item.descending};
      if (FAILED(table->FindField(BString(item.column.c_str()), &key.field)) || key.field < 0)
        return ReportError(kInvalidSql, &IID_IRowTable, (u"ORDER BY names no field: " + item.column).c_str());
      keys_.push_back(key);
      names_.push_back(item.column);
    }
    return S_OK;
  } catch (const std::bad_alloc&) {
    keys_.clear();
    return E_OUTOFMEMORY;
  }
}

HRESULT EditRowOrder::FetchKeys(IRowFilter* filter) const noexcept {
  BString subFields;
  HRESULT hr = filter->SubFields(&subFields);
  if (FAILED(hr)) return hr;
  String fields = TextOf(subFields);
  fields.TrimLeft();
  fields.TrimRight();
  // A blank list or "*" is left alone, as adding a name could narrow it. A list such as "NAME"
  // sorted by AGE gets AGE added, or Before could not read its key.
  if (fields.Length() == 0 || fields.View() == u"*") return S_OK;  // every field already
  for (const std::u16string& name : names_)
    if (FAILED(hr = filter->AddSubField(BString(name.c_str())))) return hr;
  return S_OK;
}

bool EditRowOrder::Before(IRowValues* row, IRowValues* other) const noexcept {
  for (const Key& key : keys_) {
    Variant a, b;
    // Key positions come from the table given to Read, so both rows must have that table's field
    // layout. An unreadable value answers false, just like a tie.
    if (FAILED(row->GetValue(key.field, &a)) || FAILED(other->GetValue(key.field, &b))) return false;
    const int order = CompareValues(a, b);
    // The first key that differs decides. With A ascending and B descending, (1, 9) comes before
    // (1, 4): A ties, then B compares as 1, which descending order accepts.
    if (order != 0) return key.descending ? order > 0 : order < 0;
  }
  return false;
}
