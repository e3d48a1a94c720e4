// FileSelection: the selection set that keeps everything in memory, for tables whose object class
// does not keep its selections in tables. Object classes create it through their select operation,
// clients through the object map (class FileSelection), and its own Combine and Select make new
// ones. Its members are held in one of two forms: the row objects themselves (row form, at most
// kSelectionRowLimit of them from a search) or their IDs in a RecordNumberSet over 0 .. the table's
// row count - 1, which grows when a larger ID is added (ID form). What it shares with Selection
// (the row form, searches, staying current through the table's and the workspace's events) is
// SelectionCore's; it holds its ID set. Apartment-bound.
//
// Failures answer E_FAIL (the provider has left its error information), E_POINTER for a null
// out-pointer, E_INVALIDARG (reported) for an argument of the wrong kind, E_OUTOFMEMORY (reported).
// Operations before one of the three Init operations answer E_FAIL.
#pragma once

#include "com/interface_ptr.h"
#include "interfaces/idsets.h"
#include "interfaces/selections.h"
#include "schema/selection_core.h"

class FileSelection final : public ComObjectOn<SelectionCore, ISelectionSetControl, IFileSelectionState> {
 public:
  // An uninitialised selection: no table, row form, count 0.
  explicit FileSelection(IUnknown* outer) : ComObjectOn(outer) {}

  // Makes this new selection the ID form of `ids` (a RecordNumberSet, held, not copied) over
  // `table`, connected to the events. S_OK; E_FAIL when the set cannot be counted.
  HRESULT InitFromIdSet(IRowTable* table, IObjectIdSet* ids);

  // IObjectIdSelection, beside SelectionCore's.
  // E_POINTER; null and E_NOTIMPL otherwise.
  HRESULT ReservedQuery(IUnknown** query) override;
  // E_NOTIMPL: a FileSelection is never stored.
  HRESULT MakePermanent() override;
  // A new FileSelection: in row form when both hold rows and fewer than kSelectionRowLimit together,
  // else in ID form (both operands are turned into the ID form first). E_POINTER; E_INVALIDARG when
  // `other` is no FileSelection; E_FAIL for an unknown operation (nothing changed) or a failing step.
  HRESULT Combine(IObjectIdSelection* other, LONG operation, IObjectIdSelection** result) override;

  // ISelectionSetControl. The workspace and ID-table arguments are not used.
  HRESULT InitEmpty(IRowTable* table, IWorkspace* workspace, IRowTable* idTable) override;
  // E_INVALIDARG for a kind other than 1, 2, 3 (nothing changed). Kinds 1 and 3 give the ID form;
  // a kind-2 search finding more than kSelectionRowLimit rows leaves the selection empty (S_OK).
  HRESULT InitFromFilter(IRowTable* table, IRowFilter* filter, LONG selectionType, LONG option,
                         IWorkspace* workspace) override;
  HRESULT InitFromCursor(IRowTable* table, IRowCursor* cursor, LONG option, IWorkspace* workspace) override;
  // Builds the ID set completely before it lets go of the rows: a failure leaves the row form.
  HRESULT ConvertToIds() override;
  HRESULT RecountIds() override;
  HRESULT CurrentCount(LONG* count) override;
  HRESULT RowAt(LONG index, IStoredRow** row) override;
  // Row form: appends the row; ID form: adds the row's ID.
  HRESULT AddRow(IStoredRow* row) override;
  HRESULT ContainsRow(IStoredRow* row, VARIANT_BOOL* contains) override;
  // E_NOTIMPL.
  HRESULT OpenStored(IWorkspace* workspace, LONG selectionId) override;
  // Null; S_OK.
  HRESULT StoreWorkspace(IWorkspace** workspace) override;
  // -1 and E_NOTIMPL; null and E_NOTIMPL.
  HRESULT SelectionId(LONG* selectionId) override;
  HRESULT SelectedObjectsTable(IRowTable** idTable) override;

  // IFileSelectionState.
  HRESULT RecordNumbers(IRecordNumberList** numbers) override;
  HRESULT HoldsRows(VARIANT_BOOL* holdsRows) override;

 protected:
  // SelectionCore's hooks: the ID set's additions (a negative ID is not a member) and removals
  // (only IDs inside its range reach it), the table's search restricted to the ID set, and the
  // set's enumerator (ascending).
  const CLSID& SelectionClassId() const noexcept override;
  HRESULT AddIds(LONG n, const LONG* ids) override;
  HRESULT RemoveIds(LONG n, const LONG* ids) override;
  HRESULT OpenIdCursor(IRowFilter* filter, VARIANT_BOOL recycling, VARIANT_BOOL update, VARIANT_BOOL classUpdate,
                       IRowCursor** cursor) override;
  HRESULT OpenIdEnumerator(IObjectIdEnumerator** ids) override;
  void ForgetMembers() override;

 private:
  // A new empty ID set over 0 .. the table's row count - 1 in place of the present one.
  HRESULT ResetIdSet();
  // Adds the ID of each row `cursor` gives (only the first with `onlyFirst`) to the set.
  HRESULT LoadIds(bool onlyFirst, IRowCursor* cursor);
  // The ID form of the rows the filter copy selects, per `option`.
  HRESULT SelectIds(LONG option);
  HRESULT CombineIds(ISelectionSetControl* other, LONG operation, IObjectIdSelection** result);

  InterfacePtr<IObjectIdSet> idSet_;  // the RecordNumberSet of the ID form
};

// The object map's creation function.
ComObjectBase* CreateFileSelection(IUnknown* outer);
