// ID-set where clauses: four functions that turn a set of object IDs into SQL where-clause text and
// attach it to a query filter, so that a search through a provider's table returns only the rows of
// a selection. The cursors over selection sets call them (a selection in memory becomes a list of
// IDs, a selection stored in the SelectedObjects table a sub-query on it); the edit session takes
// private copies of filters with CopyQueryFilter. Names go into the text delimited by the
// provider's dialect (sql_text.h); IDs are written as decimal numbers. No error information is
// recorded. Stateless; called on the thread that owns the objects passed.
#pragma once

#include "interfaces/filters.h"
#include "interfaces/tables.h"
#include "interfaces/workspace.h"
#include "wendle/string.h"

// A filter of the caller's own in *copy: a Duplicate of `source` (any object answering IDuplicable
// and IRowFilter), or a new QueryFilter when `source` is null. S_OK; E_POINTER for a null out-pointer;
// E_FAIL when the source cannot be copied or its copy is no filter; the failure of the creation.
// *copy is null on failure.
HRESULT CopyQueryFilter(IUnknown* source, IRowFilter** copy);

// *clause = `table`'s object-ID field (trimmed), " NOT " when `negate` is non-zero, then
// " IN ( SELECT <idColumn> FROM <idTable's name> WHERE <keyColumn> = <keyValue> ) ". Always S_OK: a
// name that cannot be read is empty. Throws nothing; E_OUTOFMEMORY when the text cannot be made.
HRESULT BuildIdSubqueryClause(IRowTable* table, IDataset* idTable, const String& idColumn,
                              const String& keyColumn, LONG keyValue, VARIANT_BOOL negate, String* clause);

// *clause = `table`'s object-ID field (trimmed), " NOT IN ( " or " IN ( ", the `count` IDs at `ids`
// in their order each written " %d" with "," between them, and " ) ". One list, however long.
// Always S_OK (E_OUTOFMEMORY when the text cannot be made).
HRESULT BuildIdListClause(IRowTable* table, LONG count, const LONG* ids, VARIANT_BOOL negate, String* clause);

// Restricts `filter` to `clause` as well: its where clause becomes "( <old> ) AND  ( <clause> )",
// or `clause` unchanged when it had none. S_OK; E_POINTER for a null filter; the filter's failure
// to read or store its where clause; E_OUTOFMEMORY.
HRESULT AppendWhereClause(IRowFilter* filter, const String& clause);
