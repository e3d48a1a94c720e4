// The table-sort interfaces: IRowSorter sorts the rows of a table, of a selection over a table or of
// an open cursor by a list of fields and hands the result out as object IDs or rows in sorted order;
// IRowValueComparer is the optional comparison a caller plugs in for any field. TableSort (src/schema)
// answers IRowSorter; clients create it by class ID. A sorter is used by one thread at a time.
// Declarations only.
//
// Conventions: getters answer E_POINTER for a null out-pointer; interface pointers handed out carry a
// new reference; VARIANT_BOOL true is -1.
#pragma once

#include "ole/unknown.h"
#include "ole/variant.h"

struct IRowTable;            // interfaces/tables.h
struct IRowCursor;           // interfaces/tables.h
struct IRowFilter;           // interfaces/filters.h
struct IObjectIdSelection;   // interfaces/selections.h
struct IObjectIdEnumerator;  // interfaces/idsets.h
struct ICancelTracker;       // wendle/cancel_tracker.h

// The caller's comparison of one sort key of two rows.
KES_INTERFACE(IRowValueComparer, "ed620b08-2018-4944-b258-bb852ef2dbb4");
struct IRowValueComparer : IUnknown {
  // Compares the key values of two rows: `fieldIndex` is the field's position in the rows read,
  // `keyPosition` the key's place in the sort list. *result starts as 2; a negative, zero or positive
  // answer orders the first value before, with or after the second; leaving 2 hands the key to the
  // built-in comparison (so does a failure).
  virtual HRESULT Compare(VARIANT first, VARIANT second, LONG fieldIndex, LONG keyPosition, LONG* result) = 0;
};

KES_INTERFACE(IRowSorter, "dc5fb9be-6f75-4770-a6ed-49a1b8e67e47");
struct IRowSorter : IUnknown {
  // Sorts `table`. Null with a selection set sorts the selection's table. S_OK; E_FAIL when the
  // resulting table has no object-ID field (the table is released then).
  virtual HRESULT SetTable(IRowTable* table) = 0;
  // Sorts only the rows of `selection` (its table becomes the table; the cursor is released). Null
  // only clears it. S_OK; E_FAIL when its table has no object-ID field (table and selection released).
  virtual HRESULT SetSelectionSet(IObjectIdSelection* selection) = 0;
  // Sorts the rows `cursor` gives (its fields are read; the table must be set too). A cursor
  // releases the selection set. S_OK.
  virtual HRESULT SetCursor(IRowCursor* cursor) = 0;
  // The filter of the rows read from a table or selection (null: all). S_OK.
  virtual HRESULT SetQueryFilter(IRowFilter* filter) = 0;
  virtual HRESULT GetQueryFilter(IRowFilter** filter) = 0;
  // The sort keys: field names separated by commas, in order of precedence. S_OK.
  virtual HRESULT SetSortFields(BSTR fields) = 0;
  // Per field name (exact case): ascending for VARIANT_TRUE, else descending [ascending]; how many
  // characters of a text count (used when above 0 and below the field length); case-sensitive
  // text comparison for VARIANT_TRUE [not case sensitive]. S_OK.
  virtual HRESULT SetAscending(BSTR field, VARIANT_BOOL ascending) = 0;
  virtual HRESULT SetSortCharacters(BSTR field, LONG characters) = 0;
  virtual HRESULT SetCaseSensitive(BSTR field, VARIANT_BOOL caseSensitive) = 0;
  // The comparison consulted before the built-in one (null removes it). S_OK.
  virtual HRESULT SetComparer(IRowValueComparer* comparer) = 0;
  // A new enumerator of the sorted IDs, or a new cursor over the rows in sorted order. Each reads
  // the IDs from the sorter as it goes but stops at the count of the result it was made over.
  // S_OK; E_POINTER; E_FAIL when it cannot be made.
  virtual HRESULT GetSortedIds(IObjectIdEnumerator** ids) = 0;
  virtual HRESULT GetSortedRows(IRowCursor** rows) = 0;
  // Reads the rows and sorts them; the previous result is discarded first. `tracker` (may be null)
  // is asked after each row whether to go on. S_OK; E_FAIL (no table, no object-ID field, a sort
  // field that is not a field of the rows); E_ABORT when the tracker stopped it; E_OUTOFMEMORY; the
  // failure of reading the rows. No result on failure.
  virtual HRESULT Sort(ICancelTracker* tracker) = 0;
  // The ID at `index` of the result. S_OK; E_POINTER; E_FAIL with -1 outside 0 .. count - 1.
  virtual HRESULT GetIdByIndex(LONG index, LONG* id) = 0;
  // The table and the selection set. S_OK; E_POINTER; E_FAIL when none.
  virtual HRESULT GetTable(IRowTable** table) = 0;
  virtual HRESULT GetSelectionSet(IObjectIdSelection** selection) = 0;
};
