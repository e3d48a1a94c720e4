// The rows of one system table that belong to a class, read through the class's own query
// definition (CreateQueryDefinition, EvaluateQueryDefinition with recycling): the subtypes and the
// default values are read this way. Used by ObjectClassBase's subtype and default-value files.
#pragma once

#include "classes/object_class_base.h"
#include "dictionary/dictionary_frame.h"

// A cursor over the rows of `systemTable` whose `classIdColumn` equals the class's objectClassId,
// with the qualified `columns` as sub-fields (joined by ", "), their positions in positions[0..N).
// S_OK; E_NOINTERFACE for a workspace lacking ISqlNameRules or ISystemTableNaming; the failure of
// making, preparing or evaluating the query; E_FAIL for no cursor; kFieldNotFound for a column the
// cursor lacks. Throws std::bad_alloc.
template <size_t N>
HRESULT OpenClassRows(ObjectClassBase& objectClass, IWorkspace* workspace, BSTR systemTable, BSTR classIdColumn,
                      LONG classId, const BSTR (&columns)[N], LONG* positions, IRowCursor** cursor) {
  QualifiedStatementNames names;
  HRESULT hr = names.Open(workspace, systemTable);
  if (FAILED(hr)) return hr;
  String qualified[N];
  String subFields;
  for (size_t index = 0; index < N; ++index) {
    qualified[index] = names.Column(columns[index]);
    if (index) subFields += u", ";
    subFields += qualified[index];
  }
  String where;
  where.Format(u"%s = %d", names.Column(classIdColumn), classId);
  InterfacePtr<IQueryDefinition> query;
  if (FAILED(hr = objectClass.CreateQueryDefinition(query.Reset())) ||
      FAILED(hr = query->SetTables(BString(names.Table()))) || FAILED(hr = query->SetSubFields(BString(subFields))) ||
      FAILED(hr = query->SetWhereClause(BString(where))))
    return hr;
  InterfacePtr<IRowCursor> rows;
  if (FAILED(hr = objectClass.EvaluateQueryDefinition(query.Get(), VARIANT_TRUE, rows.Reset()))) return hr;
  if (!rows) return E_FAIL;
  if (FAILED(hr = FindColumns(rows.Get(), qualified, positions))) return hr;
  *cursor = rows.Detach();
  return S_OK;
}
