// The interfaces by which other subsystems recognise query tables and relationship query tables
// (tables defined by a query over other tables) and reach the table a join is built on, and the
// query-table factory through which query names open their tables. The query tables answer them;
// the selections, the walkers over them and the query names ask. Declarations only.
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

struct IQueryNameDefinition;  // interfaces/names.h
struct IFieldList;            // interfaces/fields.h
struct IRowTable;             // interfaces/tables.h
struct IRowValues;            // interfaces/rows.h

// The query-table factory (one shared instance, made by class ID): the query table of a query name,
// the one it has open for an equal name (same workspace, equal definition, key list and ID flag) or
// a new one; and the table's notice, when it goes, that the factory must forget it.
KES_INTERFACE(IQueryTableFactory, "d4f5b4cb-5afe-4a7d-9c28-dd330056237a");
struct IQueryTableFactory : IUnknown {
  // *table is the query table with a new reference. S_OK; E_POINTER; the table's setup failure.
  virtual HRESULT OpenQueryTable(IQueryNameDefinition* name, IUnknown** table) = 0;
  // S_OK whether or not `table` was remembered; E_POINTER.
  virtual HRESULT ForgetQueryTable(IUnknown* table) = 0;
};
using IQueryTableOpener = IQueryTableFactory;

// The one set-up step of a query table, made by the query-table factory: the dataset name (empty:
// the default name), the query name whose query it opens and the factory that made it.
KES_INTERFACE(IQueryTableSetup, "d9f05df7-517a-4423-b47e-55601cd2e8d8");
struct IQueryTableSetup : IUnknown {
  virtual HRESULT Initialize(BSTR name, IQueryNameDefinition* queryName, IQueryTableFactory* factory) = 0;
};

// The set-up of a query table's row: the field list and table it shows, whether field 0 is its
// virtual object ID, the source row it wraps and that virtual object ID.
KES_INTERFACE(IQueryTableRowSetup, "d8e18e07-e36f-4a8e-9663-57e51bd9737f");
struct IQueryTableRowSetup : IUnknown {
  virtual HRESULT Bind(IFieldList* fields, IRowTable* table, VARIANT_BOOL hasVirtualOid) = 0;
  virtual HRESULT SetSourceRow(IRowValues* row) = 0;
  virtual HRESULT GetSourceRow(IRowValues** row) = 0;
  virtual HRESULT SetVirtualOid(LONG oid) = 0;
};

// Three operations of a query table that nothing in the library calls: the first two answer
// E_NOTIMPL, the third a number (4).
KES_INTERFACE(IQueryTableAuxiliary, "1656b27f-9e61-482e-86c2-46c11496bdff");
struct IQueryTableAuxiliary : IUnknown {
  virtual HRESULT AuxiliaryOperation1(IUnknown* first, IUnknown* second) = 0;
  virtual HRESULT AuxiliaryOperation2(IUnknown* argument) = 0;
  virtual HRESULT AuxiliaryNumber(LONG* number) = 0;
};
