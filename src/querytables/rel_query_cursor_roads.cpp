// RelQueryCursor: the preparation of a search and the three roads of NextRow.
#include "querytables/rel_query_cursor.h"

HRESULT RelQueryCursor::Prepare(IRowFilter*) { return E_NOTIMPL; }

HRESULT RelQueryCursor::NextRow(IStoredRow** row) {
  if (!row) return E_POINTER;
  *row = nullptr;
  return E_NOTIMPL;
}
