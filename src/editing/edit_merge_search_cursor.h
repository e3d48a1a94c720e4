// EditMergeSearchCursor: the search cursor of an edit session in the file variant (a workspace
// without system tables), made by OpenEditSearchCursor (edit_cursor_base.h). It merges in memory:
// first the base rows whose object IDs are not in the session's set of edited IDs, then the delta
// rows not marked deleted, each turned into a row object of the base class (DeltaRowBuilder). A row
// both stored and edited therefore comes once, in its edited state, after the unedited base rows (a
// base row its caller stores during the walk is not handed out again by the delta phase);
// when the where clause ends in ORDER BY, both phases are read at once and merged (EditRowOrder).
// The search modes are EditCursorBase's: mode 2 reads only the unedited base rows, modes 3 and 4
// only delta rows (4: those marked new).
//
// The cursor reads every field: its construction sets the caller's filter's sub-fields to "*".
// Rows are read through the class's and the delta table's own row access (IClassRowIO). It holds
// what the base holds, both phases' cursors and its builder; the set of edited IDs is borrowed from
// the session. Not copyable; one thread.
#pragma once

#include "editing/delta_row_builder.h"
#include "editing/edit_cursor_base.h"
#include "editing/edit_row_order.h"

class FlatIdSet;

class EditMergeSearchCursor final : public EditCursorBase {
 public:
  EditMergeSearchCursor() = default;

  // Construction: the base's, the builder's first step, the filter's sub-fields "*", then the base
  // phase opened (modes other than 3 and 4) or the delta phase (modes 3 and 4, with a delta table).
  // S_OK; E_FAIL when a step fails; E_ACCESSDENIED when the database refuses a search for want of
  // rights (FlattenedFailure).
  HRESULT Init(IDeltaEditSession* session, IRowTable* baseClass, IRowTable* deltaTable, IRowFilter* filter,
               VARIANT_BOOL recycling, LONG mode, const FlatIdSet* editedIds) noexcept;

  // *row null first. S_OK with the next row; S_FALSE at the end; E_POINTER; E_FAIL when the delta
  // phase cannot open (E_ACCESSDENIED for want of rights, FlattenedFailure), a base row's ID cannot be read, the delta cursor fails or a delta row cannot
  // be built (that row is not handed out); a failing base cursor's answer as it is.
  HRESULT NextRow(IStoredRow** row) override;
  // E_FAIL: the cursor only reads.
  HRESULT UpdateRow(IStoredRow* row) override;
  HRESULT DeleteRow() override;
  HRESULT InsertRow(IRowValues* buffer, VARIANT* newId) override;

 private:
  HRESULT OpenBasePhase() noexcept;
  HRESULT OpenDeltaPhase() noexcept;
  // The next unedited base row (S_OK), or S_FALSE when the base rows ended and the delta phase
  // should follow; *done is set when the cursor's answer is final (the end, or a failure).
  HRESULT NextBaseRow(IStoredRow** row, bool* done) noexcept;
  // The next base row the session has not edited: S_OK; S_FALSE at the end; the failure.
  HRESULT NextUneditedBaseRow(IStoredRow** row) noexcept;
  // The next delta row (as a row of the class) that the base phase did not hand out.
  HRESULT NextDeltaRow(IStoredRow** row) noexcept;
  // NextRow of a merging cursor: the first by the order of the two phases' next rows.
  HRESULT NextMergedRow(IStoredRow** row) noexcept;

  InterfacePtr<IRowCursor> baseCursor_;
  InterfacePtr<IRowCursor> deltaCursor_;
  InterfacePtr<IStoredRow> deltaRow_;
  EditRowOrder order_;                             // the where clause's ORDER BY keys
  EditPhaseMerge merge_;                           // merging: the rows waiting from each phase
  bool merging_ = false;  // a search of every row whose clause ends in ORDER BY: both phases at once
  bool basePhase_ = true;
  LONG mode_ = kEditSearchAll;
  const FlatIdSet* editedIds_ = nullptr;  // the session's; borrowed
  DeltaRowBuilder builder_;               // last: its set leaves the class's cache first
};
