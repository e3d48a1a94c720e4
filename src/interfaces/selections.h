// The selection-set interfaces: the set of rows of one table that a search selected, kept so that it
// can be counted, enlarged, reduced, combined with another selection, searched again and walked.
// Two classes of the library answer them: FileSelection (members in memory: row objects, or a
// RecordNumberSet of IDs) and Selection (members in memory, or IDs stored as rows of the tables
// "Selections" and "SelectedObjects" of a workspace). Object classes create selections through their
// select operation; clients use IObjectIdSelection; the selections' own walkers (row cursors and ID
// enumerators over the members), the object classes and the query tables use the internal
// ISelectionSetControl; IFileSelectionState tells a FileSelection from a Selection. A selection lives
// in its creator's apartment. Declarations only.
//
// Conventions: getters answer E_POINTER for a null out-pointer; interface pointers handed out carry
// a new reference; IDs are 32-bit signed object IDs; VARIANT_BOOL true is -1.
#pragma once

#include "ole/unknown.h"

struct IRowTable;             // interfaces/tables.h
struct IRowCursor;            // interfaces/tables.h
struct IRowFilter;            // interfaces/filters.h
struct IStoredRow;            // interfaces/rows.h
struct IWorkspace;            // interfaces/workspace.h
struct IObjectIdEnumerator;   // interfaces/idsets.h
struct IRecordNumberList;     // interfaces/idsets.h

// Selection kinds (the `selectionType` of every select operation).
inline constexpr LONG kSelectionTypeIds = 1;        // the IDs of every selected row
inline constexpr LONG kSelectionTypeRows = 2;       // the row objects, at most kSelectionRowLimit of them
inline constexpr LONG kSelectionTypeRowsOrIds = 3;  // rows up to the limit, else IDs (FileSelection: IDs)
// Selection options.
inline constexpr LONG kSelectionOptionAll = 1;      // every matching row (any value but 2 and 3)
inline constexpr LONG kSelectionOptionOnlyOne = 2;  // only the first matching row
inline constexpr LONG kSelectionOptionEmpty = 3;    // nothing: the selection starts empty
// Combine operations (IObjectIdSelection::Combine); any other value gives E_FAIL.
inline constexpr LONG kCombineUnion = 1;
inline constexpr LONG kCombineIntersection = 2;
inline constexpr LONG kCombineDifference = 3;           // members of this selection not in the other
inline constexpr LONG kCombineSymmetricDifference = 4;  // members of exactly one of the two
// The most rows a selection holds in row form when they come from a search.
inline constexpr LONG kSelectionRowLimit = 100;

// The public interface of both selection classes.
KES_INTERFACE(IObjectIdSelection, "23a72cc5-984e-484b-a449-e538e6f047a1");
struct IObjectIdSelection : IUnknown {
  // A slot no implementation fills: E_POINTER for null; otherwise E_NOTIMPL or E_FAIL.
  virtual HRESULT ReservedQuery(IUnknown** query) = 0;
  // The selected table. S_OK; E_POINTER.
  virtual HRESULT Table(IRowTable** table) = 0;
  // Keeps a stored selection after its release (Selection); E_NOTIMPL for FileSelection.
  virtual HRESULT MakePermanent() = 0;
  // The number of members, after taking out the rows deleted since the last count. S_OK; E_POINTER.
  virtual HRESULT Count(LONG* count) = 0;
  // Adds one ID, or `count` IDs at `ids`. S_OK; E_FAIL when the rows or the store cannot be written.
  virtual HRESULT Add(LONG id) = 0;
  virtual HRESULT AddList(LONG count, const LONG* ids) = 0;
  // A new selection combining this one with `other` by `operation` (kCombine...). S_OK; E_POINTER;
  // E_INVALIDARG for an operand of another selection class; E_FAIL.
  virtual HRESULT Combine(IObjectIdSelection* other, LONG operation, IObjectIdSelection** result) = 0;
  // A cursor over the selected rows that satisfy `filter` (null: all of them).
  virtual HRESULT Search(IRowFilter* filter, VARIANT_BOOL recycling, IRowCursor** cursor) = 0;
  // A new selection of the selected rows that satisfy `filter`.
  virtual HRESULT Select(IRowFilter* filter, LONG selectionType, LONG option, IWorkspace* workspace,
                         IObjectIdSelection** selection) = 0;
  // Reads the held rows again from the table (row form); nothing in ID form. S_OK; E_FAIL.
  virtual HRESULT Refresh() = 0;
  // A new enumerator of the members' IDs.
  virtual HRESULT IdEnumerator(IObjectIdEnumerator** ids) = 0;
  // Takes the `count` IDs at `ids` out of the selection (IDs that are no members are passed over).
  virtual HRESULT RemoveList(LONG count, const LONG* ids) = 0;
  // As Search, as an update cursor.
  virtual HRESULT Update(IRowFilter* filter, VARIANT_BOOL recycling, IRowCursor** cursor) = 0;
};

// A second interface ID of the same table: an object answering it answers IObjectIdSelection with
// the same pointer.
KES_INTERFACE(IObjectIdSelection2, "e002d8d3-c49d-447b-937d-d818cc552086");
struct IObjectIdSelection2 : IObjectIdSelection {};

// The selections' internal interface: initialisation, the form of the members, the held rows and the
// stored form's keys. Used by the selection classes, their walkers, the object classes and the query
// tables.
KES_INTERFACE(ISelectionSetControl, "88f6ad1e-66b6-4ee6-919c-29babf53fab3");
struct ISelectionSetControl : IUnknown {
  // An empty selection of `table`: row form, or (Selection with an `idTable`) a new stored selection
  // in `workspace` whose IDs go into `idTable`.
  virtual HRESULT InitEmpty(IRowTable* table, IWorkspace* workspace, IRowTable* idTable) = 0;
  // The rows of `table` that `filter` (null: all) selects, in the form `selectionType` asks for.
  virtual HRESULT InitFromFilter(IRowTable* table, IRowFilter* filter, LONG selectionType, LONG option,
                                 IWorkspace* workspace) = 0;
  // The IDs of the rows `cursor` gives (only the first with kSelectionOptionOnlyOne), in ID form.
  virtual HRESULT InitFromCursor(IRowTable* table, IRowCursor* cursor, LONG option, IWorkspace* workspace) = 0;
  // Turns the held rows into the ID form (S_OK at once in ID form).
  virtual HRESULT ConvertToIds() = 0;
  // Reads the number of members again from the ID form (nothing in row form).
  virtual HRESULT RecountIds() = 0;
  // The number of members as last known, deleted rows not yet taken out. S_OK; E_POINTER.
  virtual HRESULT CurrentCount(LONG* count) = 0;
  // The held row at `index` (0 .. count - 1). S_OK; E_POINTER; E_FAIL outside the rows (*row null).
  virtual HRESULT RowAt(LONG index, IStoredRow** row) = 0;
  // Appends `row` to the held rows (no duplicate test). S_OK; E_POINTER for null.
  virtual HRESULT AddRow(IStoredRow* row) = 0;
  // VARIANT_TRUE when a held row has the object ID of `row`. S_OK; E_POINTER.
  virtual HRESULT ContainsRow(IStoredRow* row, VARIANT_BOOL* contains) = 0;
  // Opens the stored selection `selectionId` of `workspace` (Selection); E_NOTIMPL for FileSelection.
  virtual HRESULT OpenStored(IWorkspace* workspace, LONG selectionId) = 0;
  // The workspace holding the stored IDs, or null. S_OK; E_POINTER.
  virtual HRESULT StoreWorkspace(IWorkspace** workspace) = 0;
  // The stored selection's key in "SelectedObjects". S_OK; E_POINTER; E_FAIL in row form;
  // E_NOTIMPL for FileSelection.
  virtual HRESULT SelectionId(LONG* selectionId) = 0;
  // The "SelectedObjects" table of the store, or null. S_OK; E_POINTER; E_NOTIMPL for FileSelection.
  virtual HRESULT SelectedObjectsTable(IRowTable** idTable) = 0;
};

// ISelectionSetControl with one more operation (Selection only).
KES_INTERFACE(ISelectionSetControl2, "1593aefb-ffc7-4f7c-af1a-a1350b8c1a2f");
struct ISelectionSetControl2 : ISelectionSetControl {
  // As IObjectIdSelection::Update, with the rows of a stored selection coming from the update cursor
  // of the table's class row input/output.
  virtual HRESULT UpdateThroughClass(IRowFilter* filter, VARIANT_BOOL recycling, IRowCursor** cursor) = 0;
};

// The in-memory state of a FileSelection; only FileSelection answers it.
KES_INTERFACE(IFileSelectionState, "3550b975-03b3-482e-bc71-0a416aff77f5");
struct IFileSelectionState : IUnknown {
  // The record-number set of the ID form, or null in row form. S_OK; E_POINTER.
  virtual HRESULT RecordNumbers(IRecordNumberList** numbers) = 0;
  // VARIANT_TRUE in row form. S_OK; E_POINTER.
  virtual HRESULT HoldsRows(VARIANT_BOOL* holdsRows) = 0;
};
