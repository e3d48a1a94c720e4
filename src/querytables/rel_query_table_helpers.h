// What a relationship query table shares with its cursors, the rewriting of where clauses for
// joins and the related-objects cursor of the relationship classes: the qualification of a
// member's field name, the merge of a search's filter with the join's source filter, and the
// IN-list limit of the innermost member's workspace. (A table is a join when it answers
// IRelQueryTableSources, interfaces/querytables.h.) Free functions without state; the caller's
// thread.
#pragma once

#include "com/interface_ptr.h"
#include "interfaces/filters.h"
#include "interfaces/tables.h"
#include "interfaces/workspace.h"
#include "schema/workspace_fetch_property.h"

// *out = `name` qualified by the name of `table` as the table's workspace writes it
// (ISqlNameRules::QualifyColumnName), unless the name carries a table part already or the workspace
// has no SQL syntax (then the name unchanged); a new BSTR. Null when `table` answers no IDataset.
// Nothing happens for a null `out`.
void QualifyFieldName(IUnknown* table, BSTR name, BSTR* out);

// *out = the filter of a search of a join: a copy of `user` whose where clause is "(source) AND
// (user)" (the source's alone when the user's is empty; the user's when the source's is) and whose
// ID set is the source filter's record-number set, intersected with the user's when that is one
// too; a copy of whichever filter is given alone; null for neither. S_OK; E_POINTER; the failure of
// a copy or of the intersection (*out null).
HRESULT CombineFilters(IRowFilter* user, IRowFilter* source, IRowFilter** out);

// The IN-list limit of the searches of a join: property (1, 8) of the workspace of the innermost
// source table, 0x7FFFFFFF when it is not supported.
inline LONG GetInListLimit(IRowTable* table) noexcept { return FetchByIdArrayLimit(table); }

// *copy = a copy of `filter` (IDuplicable) as IRowFilter. S_OK; E_NOINTERFACE for a filter that cannot
// be copied; the copy's failure (*copy empty).
HRESULT CloneRowFilter(IRowFilter* filter, InterfacePtr<IRowFilter>* copy);

// The workspace of `table` (IDataset::Workspace), empty when it has none.
InterfacePtr<IWorkspace> WorkspaceOfTable(IUnknown* table);

// The number of fields of `table`, 0 when it cannot be read.
LONG FieldCountOf(IRowTable* table);
