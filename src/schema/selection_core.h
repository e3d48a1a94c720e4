// SelectionCore: the base of the two selection classes, FileSelection (members in memory) and
// Selection (members stored in tables). It holds what they share and answers the operations that
// read the same in both: the selected table and a private copy of the filter that made the
// selection, the workspace the caller passed to the Init operations, the row form of the members
// (row objects held in memory, in the order they were added, each with one reference, and the set
// of their IDs, kept as rows come and go), the IDs of deleted rows waiting to be taken out, and the two event connections that keep a selection
// current: the table's object events (a deleted object is queued and taken out before the members
// are next read) and the workspace's change notifications (after the sixth, the held rows are read
// again, or the IDs the table's edit session left deleted by an undo or redo are taken out). The
// ID form of the members is the class's own, reached through the hooks below. Objects are made by
// the classes' factories; one thread.
//
// Failures answer E_FAIL for a failing table, row or cursor call (the provider has left its error
// information), E_POINTER for a null out-pointer, E_INVALIDARG (reported) for a negative ID count,
// E_OUTOFMEMORY (reported). Operations before an Init operation answer E_FAIL.
#pragma once

#include <vector>

#include "com/base_array.h"
#include "com/interface_ptr.h"
#include "com/object_base.h"
#include "com/out_of_memory_guard.h"
#include "interfaces/editing.h"
#include "interfaces/events.h"
#include "interfaces/filters.h"
#include "interfaces/rows.h"
#include "interfaces/selections.h"
#include "interfaces/tables.h"
#include "interfaces/workspace.h"
#include "schema/flat_id_map.h"

class SelectionCore : public ComObject<IObjectIdSelection2, Via<IObjectIdSelection, IObjectIdSelection2>,
                                       IObjectEventsSink, IWorkspaceChangeSink> {
 public:
  // IObjectIdSelection: the operations both classes answer alike.
  HRESULT Table(IRowTable** table) override;
  // Takes the queued deletions out first.
  HRESULT Count(LONG* count) override;
  // Row form: the rows read by ID, those already held excepted (Add: E_FAIL when the ID has no row;
  // AddList reads all in one call and passes over IDs without a row). ID form: AddIds. A selection
  // that holds rows up to the limit (idsPastRowLimit_) and would hold more than kSelectionRowLimit
  // members with the new IDs (those not held, each once) turns into the ID form and adds the new
  // IDs unread, as its search would have stored them (ConvertAddingIds); when that conversion
  // fails, the rows stay held and it holds rows from then on.
  HRESULT Add(LONG id) override;
  HRESULT AddList(LONG count, const LONG* ids) override;
  // Row form and no where clause: a cursor over the held rows, in memory. Otherwise the members turn
  // into the ID form for good, and the class opens the cursor (OpenIdCursor).
  HRESULT Search(IRowFilter* filter, VARIANT_BOOL recycling, IRowCursor** cursor) override;
  HRESULT Update(IRowFilter* filter, VARIANT_BOOL recycling, IRowCursor** cursor) override;
  // A new selection of this class, in the ID form, of the members `filter` selects; the kind is not
  // used. Without `workspace` it gets this one's.
  HRESULT Select(IRowFilter* filter, LONG selectionType, LONG option, IWorkspace* workspace,
                 IObjectIdSelection** selection) override;
  // Row form: reads the held rows again in one search by ID (rows deleted meanwhile are gone; a
  // failing search leaves none). ID form: nothing.
  HRESULT Refresh() override;
  // Row form: the held rows' IDs in their order; ID form: OpenIdEnumerator.
  HRESULT IdEnumerator(IObjectIdEnumerator** ids) override;
  // Row form: the held rows of those IDs are released; ID form: RemoveIds.
  HRESULT RemoveList(LONG count, const LONG* ids) override;

  // IObjectEventsSink: a deleted object is queued (null is ignored); the others do nothing. S_OK.
  HRESULT OnObjectCreated(IObjectRow* object) override;
  HRESULT OnObjectDeleted(IObjectRow* object) override;
  HRESULT OnObjectChanged(IObjectRow* object) override;

  // IWorkspaceChangeSink: the sixth notification refreshes the rows, or takes out the IDs the edit
  // session's undo or redo left deleted (RemoveIds); the others do nothing (S_OK).
  HRESULT WorkspaceChange1(LONG value) override;
  HRESULT WorkspaceChange2(LONG value) override;
  HRESULT WorkspaceChange3() override;
  HRESULT WorkspaceChange4() override;
  HRESULT WorkspaceChange5() override;
  HRESULT WorkspaceChange6() override;
  HRESULT WorkspaceChange7() override;

 protected:
  // No table; row form; rows and pending removals empty with room for 16 each. Throws the BaseArray
  // exhaustion exception when that room cannot be had (NewComObject catches it).
  explicit SelectionCore(IUnknown* outer);
  // Releases the held rows.
  ~SelectionCore() override;
  // Disconnects the events before anything is released.
  void FinalRelease() noexcept override;

  // The class's hooks.
  // The class ID of the selections this class makes (Select, CombineRows).
  virtual const CLSID& SelectionClassId() const noexcept = 0;
  // ISelectionSetControl::ConvertToIds: the held rows into the ID form.
  virtual HRESULT ConvertToIds() = 0;
  // A selection passing its row limit: ConvertToIds, then AddIds of the `n` IDs. *converted tells
  // whether the conversion succeeded; when it did not, the rows stay held, nothing is added and the
  // answer is E_FAIL; else AddIds' answer. Selection writes both in one transaction of its store.
  virtual HRESULT ConvertAddingIds(LONG n, const LONG* ids, bool* converted);
  // The ID form's additions and removals (removals pass over IDs that are no members).
  virtual HRESULT AddIds(LONG n, const LONG* ids) = 0;
  virtual HRESULT RemoveIds(LONG n, const LONG* ids) = 0;
  // A cursor over the ID form's rows that satisfy `filter`.
  virtual HRESULT OpenIdCursor(IRowFilter* filter, VARIANT_BOOL recycling, VARIANT_BOOL update,
                               VARIANT_BOOL classUpdate, IRowCursor** cursor) = 0;
  // An enumerator of the ID form's IDs.
  virtual HRESULT OpenIdEnumerator(IObjectIdEnumerator** ids) = 0;

  // Drops the members, the filter copy and whatever the class keeps of them (a failed
  // initialisation leaves the selection uninitialised).
  virtual void ForgetMembers() = 0;

  // Shared steps.
  // Argument checks of an Init operation: E_POINTER for a null table; E_INVALIDARG (reported) for a
  // selection kind other than 1, 2, 3.
  static HRESULT CheckInit(IRowTable* table, LONG selectionType);
  // Runs the steps of an Init operation, then connects the events. When a step fails, the
  // selection is left uninitialised (ForgetMembers): E_FAIL, or E_OUTOFMEMORY.
  template <class Steps>
  HRESULT Initialize(Steps&& steps) noexcept;
  // E_FAIL until an Init operation kept a table.
  HRESULT RequireTable() const noexcept { return table_ ? S_OK : E_FAIL; }
  // Starts an initialisation: disconnects the events, releases the held rows, drops the pending
  // removals and the filter copy; keeps `newTable` and `newContainer`; row form, count 0, no row limit.
  void Restart(IRowTable* newTable, IWorkspace* newContainer);
  // Keeps a private copy of `source` (null: none) as the filter. S_OK; E_FAIL when it cannot be copied.
  HRESULT KeepFilterCopy(IRowFilter* source);
  // Narrows the filter copy (when there is one) to the object-ID field and, for a spatial filter,
  // its geometry field, so that a search reads IDs only. S_OK; E_FAIL.
  HRESULT NarrowFilterToIds();
  // The row form from a search of the table with the filter copy (sub-fields "*"): every row, or
  // only the first with kSelectionOptionOnlyOne, nothing with kSelectionOptionEmpty. S_OK; S_FALSE
  // when the search found more than kSelectionRowLimit rows (none is held then); E_FAIL.
  HRESULT LoadRows(LONG option);
  // Connects to the table's object events and the change notifications of its workspace, each when
  // its source has connection points, and reads the table's edit-session state. A connection that
  // cannot be made is left out.
  void ConnectEvents();
  // Takes the queued deletions out of the members.
  HRESULT ApplyPendingRemovals();
  // Search, Update and the class update cursor of Selection.
  HRESULT OpenCursor(IRowFilter* filter, VARIANT_BOOL recycling, VARIANT_BOOL update, VARIANT_BOOL classUpdate,
                     IRowCursor** cursor);
  // A new, empty row-form selection of this class filled with the combination (kCombine...) of the
  // held rows and the rows `other` holds. S_OK; E_FAIL.
  HRESULT CombineRows(ISelectionSetControl* other, LONG operation, IObjectIdSelection** result);

  // The held rows, for ISelectionSetControl.
  // The object IDs of the held rows, in order. S_OK; E_FAIL when a row cannot tell its ID.
  HRESULT HeldRowIds(std::vector<LONG>* ids) const;
  // Releases every held row; count 0 in row form.
  void ReleaseRows() noexcept;
  // The row at `index`: S_OK; E_POINTER; E_FAIL (null) when no row is held there.
  HRESULT HeldRowAt(LONG index, IStoredRow** row) const;
  // Row form: appends `row` (no duplicate test) and notes its ID (a row that cannot tell one is held
  // all the same); ID form: adds its ID. S_OK; E_POINTER; E_FAIL.
  HRESULT AppendRow(IStoredRow* row);
  // Whether a held row told `row`'s object ID when it was added. S_OK; E_POINTER; E_FAIL (FALSE) in
  // the ID form.
  HRESULT HoldsRowOf(IStoredRow* row, VARIANT_BOOL* contains) const;
  // The IDs the table's edit session left deleted by its last undo or redo: empty unless there is
  // a session state that is active and holds IDs. S_OK; E_FAIL when the state cannot be read.
  HRESULT UndoneDeletions(std::vector<LONG>* ids) const;
  // `row`'s object ID in *id; false when it cannot tell one.
  static bool ReadId(IStoredRow* row, LONG* id);
  // Known combine operations.
  static bool IsKnownOperation(LONG operation) {
    return operation >= kCombineUnion && operation <= kCombineSymmetricDifference;
  }
  // Runs `body`, turning exhausted memory into E_OUTOFMEMORY (reported).
  template <class Body>
  static HRESULT Guard(Body&& body) noexcept;
  // E_INVALIDARG, reported with `detail`.
  static HRESULT InvalidArgument(const OLECHAR* detail);

  InterfacePtr<IRowTable> table_;
  InterfacePtr<IRowFilter> filter_;     // private copy of the filter of the last InitFromFilter, or null
  InterfacePtr<IWorkspace> container_;  // the workspace given to the last Init operation, or null
  bool holdsRows_ = true;               // row form; the class clears it for its ID form
  bool idsPastRowLimit_ = false;        // rows up to kSelectionRowLimit, then IDs (Add, AddList)
  LONG count_ = 0;                      // members: held rows in row form, IDs in the ID form

 private:
  // Adds the row with `id` unless a held row has it, read through the table. S_OK; E_FAIL (also
  // while a held row cannot tell its ID).
  HRESULT AddRowById(LONG id);
  // Adds the rows of the `n` IDs that no held row has, read in one get-rows call. S_OK; E_FAIL (also
  // while a held row cannot tell its ID).
  HRESULT AddRowsByIds(LONG n, const LONG* ids);
  // Whether the `n` new members take a selection that holds rows up to the limit past it, and it
  // turned into the ID form adding them (ConvertAddingIds; *added its answer): true; false when
  // not, or when the conversion failed (no limit from then on).
  bool AddedPastRowLimit(LONG n, const LONG* ids, HRESULT* added);
  // Releases the held rows whose ID is among the `n` IDs, keeping the others in order.
  void RemoveRowsByIds(LONG n, const LONG* ids);
  HRESULT RefreshRows();
  void DisconnectEvents() noexcept;

  BaseArray<IStoredRow*> rows_;       // each holds one reference
  FlatIdMap<bool> heldIds_;           // the IDs the held rows told when they were added
  LONG idlessRows_ = 0;               // held rows that could not tell an ID
  BaseArray<LONG> pendingRemovals_;   // IDs of deleted objects not yet taken out
  InterfacePtr<IWorkspace> tableWorkspace_;
  InterfacePtr<IEditSessionState> editState_;
  InterfacePtr<IEventsHelper> workspaceHelper_;  // connected to tableWorkspace_
  InterfacePtr<IEventsHelper> objectHelper_;     // connected to objectSource_
  InterfacePtr<IRowTable> objectSource_;
};

template <class Body>
HRESULT SelectionCore::Guard(Body&& body) noexcept {
  return GuardOutOfMemory(IID_IObjectIdSelection, std::forward<Body>(body));
}

template <class Steps>
HRESULT SelectionCore::Initialize(Steps&& steps) noexcept {
  const HRESULT hr = Guard(std::forward<Steps>(steps));
  if (SUCCEEDED(hr)) {
    ConnectEvents();
    return S_OK;
  }
  Guard([&] {
    ForgetMembers();
    return S_OK;
  });
  return hr == E_OUTOFMEMORY ? hr : E_FAIL;
}
