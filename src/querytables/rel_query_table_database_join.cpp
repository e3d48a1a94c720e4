// RelQueryTable: the database join, a query over both members opened by the source workspace as a
// class of its own under the process-wide name "DBJoin<n>".
#include "querytables/rel_query_table.h"

#include "com/out_of_memory_guard.h"
#include "interfaces/datasets.h"
#include "interfaces/provider.h"
#include "querytables/rel_query_table_helpers.h"
#include "wendle/bstring.h"
#include "wendle/duplicable.h"
#include "wendle/hand_out.h"

namespace {

// The number of the next database join's name: every attempt takes one, failed ones too. The
// library starts no threads, so the counter is not guarded.
int32_t databaseJoinCounter = 0;

// A member's part of the query: its tables, its where clause and its key column as the query names
// it. A nested join gives its own definition's tables and where clause (E_FAIL when it runs in
// memory) and the key as passed; a plain member its name and the key qualified by it.
struct MemberPart {
  String tables, where, key;
};

HRESULT DescribeMember(IRowTable* member, BSTR key, MemberPart* part) {
  if (auto nested = InterfacePtr<IRelQueryTableInfo>::ConstructQuery(member)) {
    InterfacePtr<IQueryDefinition> definition;
    if (nested->GetDatabaseJoinDefinition(definition.Reset()) != S_OK || !definition) return E_FAIL;
    BString tables, where;
    definition->Tables(&tables);
    definition->WhereClause(&where);
    *part = {TextOf(tables), TextOf(where), TextOf(key)};
    return S_OK;
  }
  auto dataset = InterfacePtr<IDataset>::ConstructQuery(member);
  BString name, qualified;
  if (!dataset || FAILED(dataset->Name(&name))) return E_FAIL;
  QualifyFieldName(member, key, &qualified);
  *part = {TextOf(name), String(), TextOf(qualified)};
  return S_OK;
}

// "(source where) AND (destination where) AND (source key = destination key)", empty parts left out.
String DatabaseJoinWhereClause(const MemberPart& source, const MemberPart& destination) {
  String where;
  if (!source.where.IsEmpty()) where = u"(" + source.where + u")";
  if (!destination.where.IsEmpty()) {
    if (!where.IsEmpty()) where += u" AND ";
    where += u"(" + destination.where + u")";
  }
  String joined;
  if (where.IsEmpty())
    joined.Format(u"%s = %s", source.key, destination.key);
  else
    joined.Format(u"%s AND (%s = %s)", where, source.key, destination.key);
  return joined;
}

// The names of every field of `fields`, separated by ", ".
String FieldNameList(IFieldList* fields) {
  String list;
  LONG count = 0;
  fields->FieldCount(&count);
  for (LONG i = 0; i < count; ++i) {
    InterfacePtr<IFieldDefinition> field;
    BString name;
    if (SUCCEEDED(fields->FieldAt(i, field.Reset())) && field) field->Name(&name);
    if (i) list += u", ";
    list += TextOf(name);
  }
  return list;
}

}  // namespace

HRESULT RelQueryTable::BuildDatabaseJoin(IRelationshipClassAccess* relationshipClass, VARIANT_BOOL forward,
                                         IRowTable** table) {
  if (!table) return E_POINTER;
  *table = nullptr;
  if (!joinedFields_) return E_FAIL;
  auto access = InterfacePtr<IWorkspaceTableAccess>::ConstructQuery(WorkspaceOfTable(sourceTable_.Get()));
  InterfacePtr<IQueryDefinition> definition;
  if (!access) return E_FAIL;
  HRESULT hr = access->CreateQueryDefinition(definition.Reset());
  if (FAILED(hr)) return hr;
  BString primaryKey, foreignKey;
  relationshipClass->OriginPrimaryKey(&primaryKey);
  relationshipClass->OriginForeignKey(&foreignKey);
  MemberPart source, destination;
  hr = DescribeMember(sourceTable_.Get(), IsTrue(forward) ? primaryKey : foreignKey, &source);
  if (SUCCEEDED(hr)) hr = DescribeMember(destinationTable_.Get(), IsTrue(forward) ? foreignKey : primaryKey, &destination);
  if (FAILED(hr)) return hr;
  String tables, name;
  tables.Format(u"%s, %s", source.tables, destination.tables);
  definition->SetSubFields(BString(FieldNameList(joinedFields_.Get())));
  definition->SetTables(BString(tables));
  definition->SetWhereClause(BString(DatabaseJoinWhereClause(source, destination)));
  name.Format(u"DBJoin%ld", databaseJoinCounter++);
  InterfacePtr<IUnknown> opened;
  hr = access->OpenQueryDefinition(BString(name), definition.Get(), opened.Reset());
  if (hr != S_OK) return hr;
  auto container = InterfacePtr<IClassContainer>::ConstructQuery(opened);
  InterfacePtr<IGeometryClass> joinClass;
  if (!container) return E_FAIL;
  hr = container->ClassAt(0, joinClass.Reset());
  if (hr != S_OK) return hr;
  InterfacePtr<IRowTable> joinTable;
  joinTable.QueryFrom(joinClass);
  if (!joinTable) return E_FAIL;
  BString oidField;
  if (auto cache = InterfacePtr<IClassObjectCache>::ConstructQuery(joinTable); cache && SUCCEEDED(OIDFieldName(&oidField)))
    cache->SetOidFieldName(oidField);
  *table = joinTable.Detach();
  return S_OK;
}

HRESULT RelQueryTable::GetDatabaseJoinDefinition(IQueryDefinition** definition) {
  if (!definition) return E_POINTER;
  *definition = nullptr;
  auto rowIO = InterfacePtr<IClassRowIO>::ConstructQuery(databaseJoinTable_);
  InterfacePtr<IUnknown> defining;
  if (!rowIO || FAILED(rowIO->DerivedClassReference(defining.Reset())) || !defining) return S_FALSE;
  auto duplicable = InterfacePtr<IDuplicable>::ConstructQuery(defining);
  InterfacePtr<IUnknown> copy;
  if (duplicable && SUCCEEDED(duplicable->Duplicate(copy.Reset())) && copy)
    copy->QueryInterface(IID_IQueryDefinition, reinterpret_cast<void**>(definition));
  return S_OK;
}
