// RelQueryTable: the in-memory road, through a relationship query cursor: the prototype cursor of
// the joined fields and the cursor of every in-memory search.
#include "querytables/rel_query_table.h"

void RelQueryTable::BuildJoinFields() {}

HRESULT RelQueryTable::SearchInMemory(IRowFilter*, const VARIANT&, VARIANT_BOOL, IRowCursor**) { return E_NOTIMPL; }
