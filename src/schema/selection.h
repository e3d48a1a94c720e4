// Selection: the selection set of tables whose object class keeps its selections in tables (the
// default). Object classes create it through their select operation, clients through the object map
// (class Selection), and its own Combine and Select make new ones. Beside the row form it shares with
// FileSelection (at most kSelectionRowLimit row objects in memory), its members can be stored: one
// row per selection in the table "Selections" (its object ID, "SelectionID", is the selection ID;
// "TargetName" names the selected table) and one row per member in "SelectedObjects"
// ("SelectionID", "ObjectID", indexed on "SelectionID"). Both tables are created on first use in the
// store: the selected table's own workspace when it can hold them, else the workspace the caller
// passed. Combining two stored selections runs as SQL inside the store. The writes of one operation
// (a new stored selection with its first IDs, one Add or AddList, one RemoveList) go in one
// transaction when the store offers one, or in the caller's open transaction, which is never ended
// here. A stored selection is temporary: when the object goes, its rows of both tables are deleted
// (one transaction), unless MakePermanent kept them for a later OpenStored. What it shares with
// FileSelection (the row form, searches, staying current through the table's and the workspace's
// events) is SelectionCore's; it holds its store and its two tables. Apartment-bound.
//
// Failures answer E_FAIL (the provider has left its error information), E_POINTER for a null
// out-pointer, E_INVALIDARG (reported) for an argument of the wrong kind, E_OUTOFMEMORY (reported).
// Statements already run are not undone when a later one of the same operation fails.
#pragma once

#include <vector>

#include "com/interface_ptr.h"
#include "interfaces/selections.h"
#include "interfaces/workspace.h"
#include "schema/selection_core.h"
#include "wendle/string.h"

class Selection final
    : public ComObjectOn<SelectionCore, ISelectionSetControl2, Via<ISelectionSetControl, ISelectionSetControl2>> {
 public:
  // An uninitialised, temporary selection: no table, row form, selection ID -1.
  explicit Selection(IUnknown* outer) : ComObjectOn(outer) {}

  // IObjectIdSelection, beside SelectionCore's. In the stored form Add and AddList store one more
  // "SelectedObjects" row for each ID without testing whether it is stored already (Count then
  // counts it twice); RemoveList deletes by DELETE statements of at most 1000 IDs each; Search
  // and Update search a table in the store with one sub-query, any other by batches of IDs.
  // E_POINTER; else null, and E_FAIL while temporary, E_NOTIMPL once permanent.
  HRESULT ReservedQuery(IUnknown** query) override;
  // Stores the members (ConvertToIds) and keeps them after the release. S_OK; E_FAIL.
  HRESULT MakePermanent() override;
  // A new Selection: in row form when this one holds rows, `other` holds rows and they hold fewer
  // than kSelectionRowLimit together; else stored, by SQL in the store both must share. E_POINTER;
  // E_INVALIDARG when `other` is no Selection; E_FAIL for an unknown operation (nothing changed),
  // operands of two stores, or a failing step (the new selection's stored rows are deleted then).
  HRESULT Combine(IObjectIdSelection* other, LONG operation, IObjectIdSelection** result) override;

  // ISelectionSetControl. A re-initialisation first deletes the stored rows of a temporary selection.
  // With `idTable` (the "SelectedObjects" table of `workspace`): a new, empty stored selection.
  HRESULT InitEmpty(IRowTable* table, IWorkspace* workspace, IRowTable* idTable) override;
  // E_INVALIDARG for a kind other than 1, 2, 3 (nothing changed). Kind 3 holds rows up to the limit
  // and stores the IDs beyond it, from its search and from later Add and AddList calls alike.
  HRESULT InitFromFilter(IRowTable* table, IRowFilter* filter, LONG selectionType, LONG option,
                         IWorkspace* workspace) override;
  HRESULT InitFromCursor(IRowTable* table, IRowCursor* cursor, LONG option, IWorkspace* workspace) override;
  // Stores the held rows' IDs; a failure leaves the row form (and no stored rows).
  HRESULT ConvertToIds() override;
  HRESULT RecountIds() override;
  HRESULT CurrentCount(LONG* count) override;
  HRESULT RowAt(LONG index, IStoredRow** row) override;
  // Row form: appends the row; stored form: stores the row's ID.
  HRESULT AddRow(IStoredRow* row) override;
  HRESULT ContainsRow(IStoredRow* row, VARIANT_BOOL* contains) override;
  // Opens the stored selection `selectionId` of `workspace` and its table (named by its
  // "Selections" row, opened in `workspace`). The opened selection is permanent: its release leaves
  // the stored rows. S_OK; E_POINTER; E_FAIL.
  HRESULT OpenStored(IWorkspace* workspace, LONG selectionId) override;
  HRESULT StoreWorkspace(IWorkspace** workspace) override;
  HRESULT SelectionId(LONG* selectionId) override;
  HRESULT SelectedObjectsTable(IRowTable** idTable) override;
  // ISelectionSetControl2: as Update, the rows of a stored selection coming from the update cursor
  // of the table's class row input/output.
  HRESULT UpdateThroughClass(IRowFilter* filter, VARIANT_BOOL recycling, IRowCursor** cursor) override;

 protected:
  // Disconnects the events, then deletes the stored rows of a temporary selection.
  void FinalRelease() noexcept override;

  // SelectionCore's hooks: inserts into and DELETE statements on "SelectedObjects", the cursors and
  // the enumerator over the stored IDs.
  const CLSID& SelectionClassId() const noexcept override;
  // The held IDs, then `ids`, stored under a new selection ID in one transaction of the store.
  HRESULT ConvertAddingIds(LONG n, const LONG* ids, bool* converted) override;
  HRESULT AddIds(LONG n, const LONG* ids) override;
  HRESULT RemoveIds(LONG n, const LONG* ids) override;
  HRESULT OpenIdCursor(IRowFilter* filter, VARIANT_BOOL recycling, VARIANT_BOOL update, VARIANT_BOOL classUpdate,
                       IRowCursor** cursor) override;
  HRESULT OpenIdEnumerator(IObjectIdEnumerator** ids) override;
  // Deletes what a temporary selection stored, then forgets everything.
  void ForgetMembers() override;

 private:
  class StoreWrites;  // the transaction bracket of one operation's writes to the store

  // Forgets the members and the store for a new initialisation (deleting a temporary stored selection).
  void RestartStored(IRowTable* table, IWorkspace* container);
  // Chooses the store, opens (or creates) its two tables, opens `writes` over the store and adds
  // this selection's "Selections" row inside it.
  HRESULT EnsureStore(StoreWrites* writes);
  // Stores the held rows' IDs, then `added`, under a new selection ID, in one bracket of writes.
  // *converted when the held IDs were stored (ID form; the answer is the addition's: S_OK or
  // E_FAIL); else E_FAIL, and the rows stay held with nothing stored.
  HRESULT StoreHeldRows(const std::vector<LONG>& added, bool* converted);
  // Inserts `ids` under this selection's ID through one buffering insert cursor; adds to count.
  HRESULT InsertIds(const std::vector<LONG>& ids);
  // Inserts the IDs of the rows `cursor` gives (only the first with `onlyFirst`); adds to count.
  HRESULT InsertIdsFromCursor(bool onlyFirst, IRowCursor* cursor);
  // The stored form of the rows the filter copy selects, per `option`.
  HRESULT SelectIds(LONG option);
  // Deletes this selection's rows of both tables: one DELETE statement for its "SelectedObjects"
  // rows, then its "Selections" row, inside one transaction when the store has one.
  HRESULT DeleteStored();
  // Forgets the store and selection ID.
  void ForgetStore() noexcept;
  HRESULT CombineStored(ISelectionSetControl* other, LONG operation, IObjectIdSelection** result);
  // The statements that fill selection `result` with the combination of `mine` and `theirs`.
  HRESULT RunCombineStatements(LONG operation, LONG result, LONG mine, LONG theirs);
  HRESULT Execute(const String& statement);

  bool temporary_ = true;
  InterfacePtr<IWorkspace> store_;      // holds "Selections" and "SelectedObjects" for this selection
  InterfacePtr<IRowTable> selections_;  // the store's "Selections"
  LONG selectionId_ = -1;
  InterfacePtr<IRowTable> idTable_;     // the store's "SelectedObjects"
};

// The object map's creation function.
ComObjectBase* CreateSelection(IUnknown* outer);
