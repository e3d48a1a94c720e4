// PgTableQuery: the query definition of the PostgreSQL workspace (IWorkspaceTableAccess::
// CreateQueryDefinition) over one table, which is what the dictionary's look-ups ask of it: the
// tables text names one table as OpenTable takes it, the sub-fields are "*" or its field names, the
// where clause is of the library's dialect. Evaluate searches the table (the workspace's OpenTable:
// a user table's class hands out its class's rows) with a query filter of the sub-fields and the
// where clause; the cursor's fields are the table's, those not asked for not carried, and its
// FindField takes the sub-field texts as given (qualified by the table or not). A list of
// tables (a join) answers E_NOTIMPL, reported. The definition holds its workspace. Used by one
// thread at a time.
#pragma once

#include "com/interface_ptr.h"
#include "com/object_base.h"
#include "interfaces/tables.h"
#include "interfaces/provider.h"
#include "interfaces/workspace.h"
#include "postgres/pg_errors.h"
#include "wendle/string.h"

class PgTableQuery final : public ComObject<IQueryDefinition> {
 public:
  explicit PgTableQuery(IUnknown* outer) noexcept : ComObjectOn(outer) {}

  // A new, empty definition over `workspace`'s tables. S_OK; E_POINTER; E_OUTOFMEMORY (reported).
  static HRESULT Create(IWorkspace* workspace, IQueryDefinition** query);

  // The texts as given (none is read before Evaluate). S_OK; E_POINTER; E_OUTOFMEMORY.
  HRESULT Tables(BSTR* tables) override;
  HRESULT SetTables(BSTR tables) override;
  HRESULT SubFields(BSTR* subFields) override;
  HRESULT SetSubFields(BSTR subFields) override;
  HRESULT WhereClause(BSTR* whereClause) override;
  HRESULT SetWhereClause(BSTR whereClause) override;
  // The table's search (above). E_FAIL without tables; E_NOTIMPL (reported) for a list of tables;
  // the failures of the table's open and search.
  HRESULT Evaluate(IRowCursor** cursor) override;
  HRESULT EvaluateRecycling(VARIANT_BOOL recycling, IRowCursor** cursor) override;

  const OLECHAR* ErrorSource() const noexcept override { return kPostgresErrorSource; }

 private:
  // The sub-fields as the table's column names: each sub-field's last part (by `rules`).
  std::u16string BareSubFields(ISqlNameRules* rules) const;

  InterfacePtr<IWorkspace> workspace_;
  String tables_;
  String subFields_;
  String whereClause_;
};
