// PgWorkspace: query definitions opened as read-only tables and as a class container's one class.
#include "common/query_class_container.h"
#include "postgres/pg_query_definition.h"
#include "postgres/pg_query_table.h"
#include "postgres/pg_workspace.h"

HRESULT PgWorkspace::OpenQueryDefinition(BSTR name, IQueryDefinition* query, IUnknown** classContainer) {
  return QueryClassContainer::Open(this, name, query, classContainer);
}

HRESULT PgWorkspace::OpenQuery(BSTR name, IQueryDefinition* query, IRowTable** table) {
  return StoredQueryTable::Open<PgQueryTable, PgQueryDefinition>(this, CLSID_PgQueryDefinition, name, query, table);
}
