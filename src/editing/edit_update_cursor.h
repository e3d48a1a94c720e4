// EditUpdateCursor: the update cursor an edit session hands out (its IRowTable Update). Rows are
// only ever changed in the delta table, so the cursor copies on open: its construction copies every
// base row the filter selects and the session has not edited yet into the delta table (values
// unchanged, both flags 0; in the file variant the ID joins the session's edited IDs, in the
// database variant the rows already in the delta table are left out by a NOT IN sub-query), and
// from then on it walks the delta rows alone. NextRow hands out rows of the class built from the
// delta rows (DeltaRowBuilder), keeping each delta row's prior state for undo when the session
// records history; UpdateRow writes the caller's row back into the delta row it came from,
// DeleteRow marks that delta row deleted, and both tell the class's topology once notifications
// were started (ICursorNotifyControl).
//
// Made by Open only; holds the session, the class, the delta cursor and the row builder; the
// session's edited-ID set is borrowed and must outlive the cursor. Not copyable; one thread.
#pragma once

#include <vector>

#include "editing/delta_row_builder.h"
#include "editing/edit_cursor_base.h"
#include "interfaces/classes.h"
#include "schema/fields_by_name.h"

class EditUpdateCursor final : public ComObjectOn<EditCursorBase, ICursorNotifyControl> {
 public:
  // An update cursor over the rows of `baseClass` that `filter` (may be null) selects, as edited in
  // `session`, whose delta table is `deltaTable`. `history`: the session records undo states;
  // `editedIds`: the file variant's set of edited IDs (null in the database variant). The filter's
  // sub-fields become "*" (a cursor reads whole rows). S_OK with the cursor's IRowCursor in *cursor;
  // E_POINTER; E_FAIL when a step fails, a failing read of the base rows included, E_ACCESSDENIED
  // when the database refuses a read or write of the rows for want of rights (FlattenedFailure)
  // (*cursor null; the rows copied before stay in the delta table).
  static HRESULT Open(IDeltaEditSession* session, IRowTable* baseClass, IRowTable* deltaTable, bool history,
                      IRowFilter* filter, VARIANT_BOOL recycling, FlatIdSet* editedIds, IRowCursor** cursor) noexcept;

  // The next delta row that is not deleted, as a row of the class. S_OK; S_FALSE at the end;
  // E_POINTER; E_FAIL when the delta row cannot be read, its prior state kept or a row built (no row
  // handed out); a read refused for want of rights E_ACCESSDENIED (FlattenedFailure).
  HRESULT NextRow(IStoredRow** row) override;
  // Writes the values of `row` into the current delta row, each to the field of its own field's
  // name (FieldsByName; a field the row lacks keeps the delta row's value), and stores it; the flags
  // stay. Then the topology hears of the change. S_OK; E_FAIL without a current delta row, for a
  // null row, or when a value or the write fails (a write refused for want of rights E_ACCESSDENIED,
  // FlattenedFailure); the topology's refusal as it is (the row written).
  HRESULT UpdateRow(IStoredRow* row) override;
  // Marks the current delta row deleted and stores it; then the topology of a feature class hears of
  // the deleted shape's envelope. Answers as UpdateRow.
  HRESULT DeleteRow() override;
  // E_FAIL: the cursor only updates.
  HRESULT InsertRow(IRowValues* buffer, VARIANT* newId) override;

  // ICursorNotifyControl. InsertWithPresetId: E_NOTIMPL. StartClassNotifications: the first call
  // answers what the class's topology answers to the beginning (S_OK without one); later calls S_OK.
  HRESULT InsertWithPresetId(IRowValues* buffer) override;
  HRESULT StartClassNotifications() override;

  EditUpdateCursor() = default;
  ~EditUpdateCursor() override;

 private:
  // Construction after InitBase: the delta columns, the class's notifier, the copy of the base
  // rows, the delta phase.
  HRESULT Construct() noexcept;
  // Copies the unedited base rows the filter selects into the delta table. S_OK; E_FAIL, or
  // E_ACCESSDENIED (FlattenedFailure).
  HRESULT CopyBaseRows() noexcept;
  // Copies `row` into `buffer` with both flags 0 and inserts it through `deltaInsert` (in the file
  // variant after the edited-ID check: S_FALSE for a row already edited). S_OK; S_FALSE; E_FAIL.
  HRESULT CopyBaseRow(IStoredRow* row, IRowValues* buffer, IRowCursor* deltaInsert) noexcept;
  // The values of `row` as cells of the base class's fields (baseFields_), each by its own field's
  // name; *given (when given) the positions that took a value. S_OK; FieldsByName's refusal
  // (kFieldNotFound) or the row's failure, reported against IRowCursor; E_OUTOFMEMORY.
  HRESULT BaseCellsOf(IRowValues* row, std::vector<Variant>* cells, std::vector<LONG>* given) noexcept;
  // The delta cursor over the delta rows that are not deleted, and the row builder. S_OK; E_FAIL.
  HRESULT OpenDeltaPhase() noexcept;
  // The envelope of the current delta row's shape (null when the class has no shape or the row
  // holds none).
  InterfacePtr<IImportedGeometry> DeletedEnvelope() noexcept;

  DeltaRowBuilder builder_;
  InterfacePtr<IFieldList> baseFields_;  // the base class's fields, as the builder counted them
  FieldsByName byName_;                  // where the values of a written row go among baseFields_
  InterfacePtr<IStoredRow> deltaRow_;
  InterfacePtr<IRowSetup> deltaSetup_;
  LONG isDeletedIndex_ = -1;
  LONG shapeIndex_ = -1;
  std::vector<LONG> fieldTypes_;  // the base fields' types, for writing only what changed
  InterfacePtr<IRowCursor> deltaCursor_;
  bool history_ = false;
  FlatIdSet* editedIds_ = nullptr;  // borrowed from the session
  InterfacePtr<ITopologyMemberForward> classNotifier_;
  bool notifying_ = false;
};
