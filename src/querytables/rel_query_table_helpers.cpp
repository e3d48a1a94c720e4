/*
 * Gives joins their combined search filter and their qualified field names, along with small
 * lookups on a table. CombineFilters works on a clone, into which MergeSource brings the source
 * filter's clause and record numbers, so that neither filter passed in has its clause or ID set
 * replaced. The lookups return no failure code: what cannot be read shows as an empty workspace, a
 * zero count, or a name that is null or unqualified.
 */
#include "querytables/rel_query_table_helpers.h"

#include "com/interface_ptr.h"
#include "interfaces/fields.h"
#include "interfaces/idsets.h"
#include "interfaces/provider.h"
#include "interfaces/workspace.h"
#include "ole/bstr.h"
#include "wendle/bstring.h"
#include "wendle/duplicable.h"
#include "wendle/string.h"

namespace {

// The where clause of `filter` as a String.
String WhereOf(IRowFilter* filter) {
  BString where;
  // A clause that cannot be read counts as empty, and MergeSource then leaves it out.
  if (FAILED(filter->WhereClause(&where))) return String();
  return String(static_cast<BSTR>(where), LONG(where.Length()));
}

// The record-number set `filter` carries, or empty.
InterfacePtr<IRecordNumberList> RecordNumbersOf(IRowFilter* filter) {
  auto idFilter = InterfacePtr<IQueryFilterIdSet>::ConstructQuery(filter);
  InterfacePtr<IObjectIdSet> ids;
  if (!idFilter || FAILED(idFilter->IdSet(ids.Reset()))) return nullptr;
  return InterfacePtr<IRecordNumberList>::ConstructQuery(ids);
}

// Merges the where clause and the ID set of `source` into `result`, a copy of the user's filter.
HRESULT MergeSource(IRowFilter* result, IRowFilter* source) {
  const String sourceWhere = WhereOf(source);
  HRESULT hr = S_OK;
  if (!sourceWhere.IsEmpty()) {
    const String userWhere = WhereOf(result);
    String merged = sourceWhere;
    // The parentheses keep an OR inside either clause from mixing with the AND: "A = 1 OR B = 2"
    // and "C = 3" become "(A = 1 OR B = 2) AND (C = 3)".
    if (!userWhere.IsEmpty()) merged.Format(u"(%s) AND (%s)", sourceWhere, userWhere);
    if (FAILED(hr = result->SetWhereClause(BString(merged.c_str())))) return hr;
  }
  auto sourceSet = RecordNumbersOf(source);
  auto resultIds = InterfacePtr<IQueryFilterIdSet>::ConstructQuery(result);
  // ID sets are optional. Without one on the source, or without a place for it on the result, the
  // merge ends with the where clause alone.
  if (!sourceSet || !resultIds) return S_OK;
  auto userSet = RecordNumbersOf(result);
  InterfacePtr<IObjectIdSet> ids;
  // With sets on both sides a row must be in both: source {1, 2, 3} and user {2, 3, 4} leave {2,
  // 3}.
  if (userSet) {
    InterfacePtr<IRecordNumberList> both;
    if (FAILED(hr = userSet->And(sourceSet.Get(), both.Reset()))) return hr;
    ids.QueryFrom(both);
  } else {
    ids.QueryFrom(sourceSet);
  }
  return resultIds->SetIdSet(ids.Get());
}

}  // namespace

HRESULT CloneRowFilter(IRowFilter* filter, InterfacePtr<IRowFilter>* copy) {
  auto duplicable = InterfacePtr<IDuplicable>::ConstructQuery(filter);
  InterfacePtr<IUnknown> made;
  const HRESULT hr = duplicable ? duplicable->Duplicate(made.Reset()) : E_NOINTERFACE;
  if (FAILED(hr)) return hr;
  return copy->QueryFrom(made);
}

InterfacePtr<IWorkspace> WorkspaceOfTable(IUnknown* table) {
  auto dataset = InterfacePtr<IDataset>::ConstructQuery(table);
  InterfacePtr<IWorkspace> workspace;
  if (dataset) dataset->Workspace(workspace.Reset());
  return workspace;
}

LONG FieldCountOf(IRowTable* table) {
  InterfacePtr<IFieldList> fields;
  LONG count = 0;
  if (!table || FAILED(table->Fields(fields.Reset())) || !fields || FAILED(fields->FieldCount(&count))) return 0;
  return count;
}

void QualifyFieldName(IUnknown* table, BSTR name, BSTR* out) {
  if (!out) return;
  *out = nullptr;
  auto dataset = InterfacePtr<IDataset>::ConstructQuery(table);
  if (!dataset) return;
  InterfacePtr<IWorkspace> workspace;
  dataset->Workspace(workspace.Reset());
  auto syntax = InterfacePtr<IWorkspaceSqlSyntax>::ConstructQuery(workspace);
  BString database, owner, tablePart, column, tableName, qualified;
  // Qualifies only when the split finds no table part, so an already qualified name is not
  // qualified twice. If any call in the chain fails, control falls through to the plain copy
  // below.
  if (syntax && SUCCEEDED(syntax->SplitColumnName(name, &database, &owner, &tablePart, &column)) &&
      tablePart.Length() == 0 && SUCCEEDED(dataset->Name(&tableName)) &&
      SUCCEEDED(syntax->QualifyColumnName(tableName, column, &qualified))) {
    *out = qualified.Detach();
    return;
  }
  *out = SysAllocStringLen(name, SysStringLen(name));
}

HRESULT CombineFilters(IRowFilter* user, IRowFilter* source, IRowFilter** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // Success with a null *out means that there is no filter at all; callers must not take S_OK as a
  // promise of an object.
  if (!user && !source) return S_OK;
  InterfacePtr<IRowFilter> result;
  // The user's filter is the preferred base, so whatever else its copy carries stays in the
  // result; only the clause and the ID set are merged.
  HRESULT hr = CloneRowFilter(user ? user : source, &result);
  if (SUCCEEDED(hr) && user && source) hr = MergeSource(result.Get(), source);
  if (FAILED(hr)) return hr;
  *out = result.Detach();
  return S_OK;
}
