// QueryTableFactory: the one place where query tables are made (creatable, CLSID_QueryTableFactory,
// one shared instance per process through the singleton class factory). Opening a table-query name
// asks it for the table of the query: it hands out an open QueryTable that serves the name (the
// same workspace object, a query definition of equal contents, the same key-field list ignoring
// case and, without keys, the same copy flag) or makes and opens a new one. It remembers each open
// table by its IUnknown pointer without a reference, in a table of 17 buckets; each table tells it
// when it goes (ForgetQueryTable), so after the last release of a table the same name opens a new
// one. Codes are returned without error information. One thread.
#pragma once

#include "com/object_base.h"
#include "com/string_hash.h"
#include "interfaces/names.h"
#include "interfaces/querytables.h"

ComObjectBase* CreateQueryTableFactory(IUnknown* outer);

class QueryTableFactory final : public ComObject<IQueryTableFactory> {
 public:
  explicit QueryTableFactory(IUnknown* outer) noexcept : ComObjectOn(outer) {}

  // *table (null first) is the query table of `name` as IUnknown, with a reference for the caller.
  // E_POINTER; E_OUTOFMEMORY when no table can be made; the new table's failing Initialize (nothing
  // remembered).
  HRESULT OpenQueryTable(IQueryNameDefinition* name, IUnknown** table) override;
  // S_OK whether or not `table` was remembered; E_POINTER for null. The table is not released.
  HRESULT ForgetQueryTable(IUnknown* table) override;

 private:
  // Whether the remembered `table` serves the query name `name`.
  static bool Serves(IUnknown* table, IQueryNameDefinition* name);

  IntHash<IUnknown*, int64_t> tables_{17};
};
