// The steps the name enumerators share: reading the qualified names of the datasets their query
// over the system tables selects, and making the name object handed out for an entry. Stateless;
// the caller's thread.
#pragma once

#include "com/interface_ptr.h"
#include "dictionary/dictionary_frame.h"
#include "interfaces/names.h"

// Evaluates `query` and calls `add(const String& name)` with the qualified name of each row, in the
// order the cursor answers them: QualifiedNameOfRow over the columns `columns` (DatabaseName, Owner
// and Name as the sub-fields name them; a part that is no non-empty text is absent). S_OK, also
// when the query cannot be evaluated (nothing added; the provider's error information is cleared,
// as the failure is handled); kFieldNotFound for a column the cursor lacks; the failure of a next
// row, of a read (E_FAIL), of building a name or of `add` (the names before it stay added). Throws
// std::bad_alloc.
template <class Add>
HRESULT AddQualifiedNamesOfRows(IQueryDefinition* query, ISqlNameRules* rules, const String (&columns)[3], Add add) {
  InterfacePtr<IRowCursor> cursor;
  if (FAILED(query->Evaluate(cursor.Reset())) || !cursor) {
    NotFoundForUnevaluatedQuery();
    return S_OK;
  }
  LONG positions[3];
  HRESULT hr = FindColumns(cursor.Get(), columns, positions);
  if (FAILED(hr)) return hr;
  InterfacePtr<IStoredRow> row;
  while ((hr = cursor->NextRow(row.Reset())) == S_OK) {
    String name;
    if (FAILED(hr = QualifiedNameOfRow(rules, row.Get(), positions, &name)) || FAILED(hr = add(name))) return hr;
  }
  return FAILED(hr) ? hr : S_OK;
}

// A new name object of class `classId` (made by class ID, asked for IDatasetMoniker) with `name` as
// its Name and `category` as its Category, in *made. S_OK; the failure of the creation or of a put
// (*made null). Throws std::bad_alloc.
HRESULT NewDatasetName(REFCLSID classId, const String& name, const String& category, IDatasetMoniker** made);
