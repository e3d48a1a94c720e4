// The interfaces by which other subsystems recognise query tables and relationship query tables
// (tables defined by a query over other tables) and reach the table a join is built on. The query
// tables answer them; the selections and the walkers over them ask. Declarations only.
#pragma once

#include "ole/unknown.h"

// A marker without operations, answered by query tables and relationship query tables: a selection of
// such a table is kept outside the table's own workspace and searched by batches of IDs.
KES_INTERFACE(IQueryTableMarker, "459aa558-c36c-469b-ae7a-57fa997e5167");
struct IQueryTableMarker : IUnknown {};
using IQueryDerivedTable = IQueryTableMarker;

// Answered by relationship query tables. Its first operation hands out the join's source table; the
// operations that follow belong to the query tables.
KES_INTERFACE(IRelQueryTableSource, "05dd8e17-2437-417d-9be4-ce1e798f81c3");
struct IRelQueryTableSource : IUnknown {
  // The table the join is built on, with a new reference. S_OK; E_POINTER.
  virtual HRESULT GetSourceTable(IUnknown** table) = 0;
};
using IRelQueryTableSources = IRelQueryTableSource;
