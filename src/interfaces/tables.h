// The table interfaces: a table of rows (IRowTable), the cursors it hands out (IRowCursor, and
// IFeatureRowCursor over the features of a feature class), query definitions over one or more
// tables of a workspace (IQueryDefinition) and the table's answer whether its searches honour an ID
// set (ITableIdSetSupport). The object classes of the library, the query tables and the workspace
// providers' tables answer them; every code that reads or writes stored rows calls them. Failures
// are negative HRESULTs passed back unchanged; the end of a cursor is S_FALSE. Texts handed out are
// new BSTRs the caller frees, interface pointers new references. A table and its cursors are used
// by one thread at a time. Declarations only.
#pragma once

#include "ole/unknown.h"
#include "ole/variant.h"

struct IFieldList;           // interfaces/fields.h
struct IFieldDefinition;     // interfaces/fields.h
struct IIndexDefinition;     // interfaces/fields.h
struct IIndexList;           // interfaces/fields.h
struct IRowFilter;           // interfaces/filters.h
struct IPropertyCollection;  // interfaces/properties.h
struct IWorkspace;           // interfaces/workspace.h
struct IRowValues;           // interfaces/rows.h
struct IStoredRow;           // interfaces/rows.h
struct IFeatureRow;          // interfaces/rows.h
struct IObjectIdSelection;   // the selections' interface
struct IUID;                 // wendle/uid.h
struct IRowCursor;

// Named failure codes of tables and cursors (com/error_codes.h): kCursorWrongMode, "This type of
// cursor does not support this operation." (an update on a search cursor, an insert on an update
// cursor, ...); kTableNotFound, "The table was not found."

KES_INTERFACE(IRowTable, "e2cfc8ca-8b54-40b5-98a7-e1a6df6f104f");
struct IRowTable : IUnknown {
  // The position of the field named `name` (ignoring case), -1 when there is none. S_OK; E_POINTER.
  virtual HRESULT FindField(BSTR name, LONG* position) = 0;
  // The table's field list. S_OK; E_POINTER.
  virtual HRESULT Fields(IFieldList** fields) = 0;
  // The table's index list.
  virtual HRESULT Indexes(IIndexList** indexes) = 0;
  // Adds a column of the field's definition; removes the column of `field`.
  virtual HRESULT AddField(IFieldDefinition* field) = 0;
  virtual HRESULT DeleteField(IFieldDefinition* field) = 0;
  // Creates an index of the definition; drops the index of that name.
  virtual HRESULT AddIndex(IIndexDefinition* index) = 0;
  virtual HRESULT DeleteIndex(IIndexDefinition* index) = 0;
  // VARIANT_TRUE when the table has an object-ID field.
  virtual HRESULT HasOID(VARIANT_BOOL* has) = 0;
  // The name of the object-ID field (empty when there is none). S_OK; E_POINTER.
  virtual HRESULT OIDFieldName(BSTR* name) = 0;
  // The class ID of the table's rows and of its extension, as UID objects (null when none).
  virtual HRESULT ClassID(IUID** classId) = 0;
  virtual HRESULT ExtensionClassID(IUID** classId) = 0;
  // The extension object and its properties (null when none).
  virtual HRESULT Extension(IUnknown** extension) = 0;
  virtual HRESULT ExtensionProperties(IPropertyCollection** properties) = 0;
  // A new row, not yet stored: its Store inserts it and gives it an object ID.
  virtual HRESULT CreateRow(IStoredRow** row) = 0;
  // The stored row with object ID `oid`.
  virtual HRESULT GetRow(LONG oid, IStoredRow** row) = 0;
  // A cursor over the rows whose IDs `oids` holds (VT_ARRAY|VT_I4).
  virtual HRESULT GetRows(VARIANT oids, VARIANT_BOOL recycling, IRowCursor** cursor) = 0;
  // A new row buffer carrying the table's fields, for insert cursors.
  virtual HRESULT CreateRowBuffer(IRowValues** buffer) = 0;
  // Writes the values of `buffer` into every row `filter` selects; deletes every row it selects.
  virtual HRESULT UpdateSearchedRows(IRowFilter* filter, IRowValues* buffer) = 0;
  virtual HRESULT DeleteSearchedRows(IRowFilter* filter) = 0;
  // The number of rows `filter` selects (all rows for null).
  virtual HRESULT RowCount(IRowFilter* filter, LONG* count) = 0;
  // A forward cursor over the rows `filter` selects (null: all rows). With `recycling` the cursor
  // may hand out one row object, refilled on each NextRow.
  virtual HRESULT Search(IRowFilter* filter, VARIANT_BOOL recycling, IRowCursor** cursor) = 0;
  // The same, as an update cursor (UpdateRow, DeleteRow on the current row).
  virtual HRESULT Update(IRowFilter* filter, VARIANT_BOOL recycling, IRowCursor** cursor) = 0;
  // An insert cursor; with `useBuffering` rows may be held until Flush or the cursor's release.
  virtual HRESULT Insert(VARIANT_BOOL useBuffering, IRowCursor** cursor) = 0;
  // A selection of the rows `filter` selects.
  virtual HRESULT Select(IRowFilter* filter, LONG selectionType, LONG option, IWorkspace* workspace,
                         IObjectIdSelection** selection) = 0;
};
using IClassSchema = IRowTable;

// A forward cursor over rows: search, update, insert and query cursors share this table, each
// answering kCursorWrongMode for the operations of another kind.
KES_INTERFACE(IRowCursor, "060b622f-b543-46e3-8109-e9faa2e7b511");
struct IRowCursor : IUnknown {
  // The position of the field named `name` in the cursor's rows (ignoring case), -1 when there is
  // none. S_OK; E_POINTER.
  virtual HRESULT FindField(BSTR name, LONG* position) = 0;
  // The field list of the cursor's rows. S_OK; E_POINTER.
  virtual HRESULT Fields(IFieldList** fields) = 0;
  // *row is null first; S_OK with the next row, S_FALSE at the end (and on every later call).
  virtual HRESULT NextRow(IStoredRow** row) = 0;
  // Writes `row`, the current row of an update cursor, back to the table.
  virtual HRESULT UpdateRow(IStoredRow* row) = 0;
  // Deletes the current row of an update cursor.
  virtual HRESULT DeleteRow() = 0;
  // Inserts the values of `buffer` as a new row; `newId` (may be null) receives its object ID as
  // VT_I4. A buffering cursor may write the row only at Flush; the ID is known at once.
  virtual HRESULT InsertRow(IRowValues* buffer, VARIANT* newId) = 0;
  // Writes every row an insert cursor holds. S_OK.
  virtual HRESULT Flush() = 0;
};

// IRowCursor on the features of a feature class, slot by slot.
KES_INTERFACE(IFeatureRowCursor, "4c399291-7df7-4ab9-803a-82546d33bd57");
struct IFeatureRowCursor : IUnknown {
  virtual HRESULT FindField(BSTR name, LONG* position) = 0;
  virtual HRESULT Fields(IFieldList** fields) = 0;
  // As NextRow: *feature is null first; S_OK with the next feature, S_FALSE at the end.
  virtual HRESULT NextFeature(IFeatureRow** feature) = 0;
  virtual HRESULT UpdateFeature(IFeatureRow* feature) = 0;
  virtual HRESULT DeleteFeature() = 0;
  virtual HRESULT InsertFeature(IFeatureRow* buffer, VARIANT* newId) = 0;
  virtual HRESULT Flush() = 0;
};

// A query over one or more tables of one workspace: the tables (with aliases and joins), the
// fields and the where clause, evaluated to a read-only cursor.
KES_INTERFACE(IQueryDefinition, "40fbc4bf-f539-40f4-8774-82d955afbf2a");
struct IQueryDefinition : IUnknown {
  // The tables: one name, or a list such as "A, B" or "A T1, B T2" (aliases).
  virtual HRESULT Tables(BSTR* tables) = 0;
  virtual HRESULT SetTables(BSTR tables) = 0;
  // The fields: "*", or names separated by commas, bare or qualified ("A.X", "T1.X").
  virtual HRESULT SubFields(BSTR* subFields) = 0;
  virtual HRESULT SetSubFields(BSTR subFields) = 0;
  // The where clause (empty for none), which joins the tables.
  virtual HRESULT WhereClause(BSTR* whereClause) = 0;
  virtual HRESULT SetWhereClause(BSTR whereClause) = 0;
  // A cursor over the query's rows. Its FindField matches the sub-field texts as given.
  virtual HRESULT Evaluate(IRowCursor** cursor) = 0;
  // The same with the recycling flag.
  virtual HRESULT EvaluateRecycling(VARIANT_BOOL recycling, IRowCursor** cursor) = 0;
};

// Whether the table's searches honour the ID set of a filter (IQueryFilterIdSet).
KES_INTERFACE(ITableIdSetSupport, "3bdc7470-ffd6-424f-9cac-ccc7ca888b62");
struct ITableIdSetSupport : IUnknown {
  virtual HRESULT SupportsIdSetFilter(VARIANT_BOOL* supported) = 0;
};

// Reads single rows of a table by object ID, one statement prepared once for the reader's life: a
// join that knows the object IDs of its related rows fetches them through it one by one.
KES_INTERFACE(IRelatedRowReader, "51b295f0-99dd-4150-8db7-63a54545f7a9");
struct IRelatedRowReader : IUnknown {
  // *row: the row with the object ID `oid`, with a new reference (the same object on every call of a
  // recycling reader). S_OK; S_FALSE with null when no row has the ID; E_POINTER; the table's
  // failure (*row null).
  virtual HRESULT ReadRow(LONG oid, IStoredRow** row) = 0;
};

// Answered by the tables whose rows can be read by object ID through a reader of their own.
KES_INTERFACE(IRelatedRowSource, "f28cf50c-3611-400c-a1fb-f047f0fcb4fc");
struct IRelatedRowSource : IUnknown {
  // A new reader of the table's rows carrying the fields `subFields` lists (comma-separated; null,
  // empty or "*": every field; the object ID always), handing out one row object again and again
  // when `recycling` is VARIANT_TRUE. S_OK; E_POINTER; the failure of an unknown field (*reader null).
  virtual HRESULT OpenRowReader(BSTR subFields, VARIANT_BOOL recycling, IRelatedRowReader** reader) = 0;
};

// A hint a table may take from a long-lived user of it: Begin (with a mode the table defines; a
// join key index passes 3) when the use starts, End when it ends. Tables act on it as they choose.
KES_INTERFACE(ITableAccessHint, "d42acfb8-26a7-4ed2-9308-0274dfcd9f71");
struct ITableAccessHint : IUnknown {
  virtual HRESULT Begin(LONG mode) = 0;
  virtual HRESULT End() = 0;
};

// A marker without operations, answered by tables whose SQL takes column names without a table
// qualifier: a join strips its members' qualifiers from the clauses it hands such a table.
KES_INTERFACE(IPlainNameTable, "59e43823-ce9c-4a1b-8b0f-065e0923a44e");
struct IPlainNameTable : IUnknown {};
