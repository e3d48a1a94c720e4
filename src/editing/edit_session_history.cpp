// EditSession: edit operations and their undo and redo levels, and IEditSessionState.
#include <algorithm>
#include <new>

#include "com/class_ids.h"
#include "com/error_manager.h"
#include "editing/edit_session.h"
#include "editing/edit_session_delta.h"
#include "interfaces/filters.h"
#include "interfaces/rows.h"
#include "interfaces/selections.h"
#include "ole/hand_out.h"
#include "ole/object_creation.h"
#include "schema/sql_text.h"
#include "wendle/bstring.h"
#include "wendle/variant.h"

namespace {

// Copies the cells at `first` .. `end` - 1 of `from` into `to`. S_OK; E_FAIL.
HRESULT CopyCells(IRowValues* from, IRowValues* to, LONG first, LONG end) noexcept {
  // Stops at the first cell that fails, so `to` may be left half written; callers give up the row
  // or the capture then.
  for (LONG i = first; i < end; ++i) {
    Variant value;
    if (FAILED(from->GetValue(i, &value)) || FAILED(WriteDeltaCell(to, i, value))) return E_FAIL;
  }
  return S_OK;
}

}  // namespace

// Both stacks get the same size, so one level number indexes either of them. Levels already held
// below the new depth keep their captures.
void EditSession::SizeLevels() {
  undoLevels_.resize(size_t(undoDepth_));
  redoLevels_.resize(size_t(undoDepth_));
}

// Clears contents only: `currentLevel_` and `topLevel_` stay put, and the caller moves them. A
// negative level counts as 0. The ID lists and the applied flag go too, as they describe an undo
// or redo that is no longer the latest event.
void EditSession::DiscardLevelsFrom(LONG level) noexcept {
  for (LONG i = std::max<LONG>(level, 0); i < LONG(undoLevels_.size()); ++i) {
    undoLevels_[size_t(i)].clear();
    redoLevels_[size_t(i)].clear();
  }
  deletedIds_.clear();
  changedIds_.clear();
  historyApplied_ = false;
}

// `currentLevel_` is the latest operation still in effect and `topLevel_` the highest one
// recorded, -1 when there is none. Beginning an operation claims a level for its captures; a begin
// inside an open operation answers S_FALSE and claims none.
HRESULT EditSession::BeginOperation() {
  deltaReadyAtOperationStart_ = deltaReady_;
  if (inOperation_) return S_FALSE;
  inOperation_ = true;
  preparedLevel_.reset();  // its level may move
  if (!historyEnabled_) return S_OK;
  // After an undo, the new operation replaces everything that could be redone. With current 0 and
  // top 2, current becomes 1, levels 1 and 2 are emptied, and top becomes 1.
  if (currentLevel_ < topLevel_) {
    ++currentLevel_;
    DiscardLevelsFrom(currentLevel_);
    topLevel_ = currentLevel_;
  } else if (currentLevel_ == undoDepth_ - 1) {
    // A full stack forgets its oldest operation; the level numbers stay.
    std::rotate(undoLevels_.begin(), undoLevels_.begin() + 1, undoLevels_.end());
    // Both stacks must turn together, or a level's redo states would belong to another operation.
    // With depth 3, the levels 0, 1, 2 become 1, 2, 0.
    std::rotate(redoLevels_.begin(), redoLevels_.begin() + 1, redoLevels_.end());
    // The last slot now holds the oldest operation's captures; uncleared, the new operation's
    // would be appended to them and undone along with them.
    undoLevels_.back().clear();
    redoLevels_.back().clear();
  } else {
    ++currentLevel_;
    ++topLevel_;
  }
  ++operationCount_;
  captureSequence_ = 0;
  deletedIds_.clear();
  changedIds_.clear();
  historyApplied_ = false;
  return S_OK;
}

// The level was already claimed and filled while the operation ran, so ending it only closes it to
// further captures.
HRESULT EditSession::CompleteOperation() {
  if (!inOperation_) return S_FALSE;
  inOperation_ = false;
  if (historyEnabled_) captureSequence_ = 0;
  return S_OK;
}

HRESULT EditSession::CancelOperation() {
  // The workspace rolls back the delta rows the operation wrote; the edited IDs follow them.
  if (editedIds_) editedIdsStale_ = true;
  // Checked before the test for an open operation, so a delta table made since the last begin is
  // released even when the answer is S_FALSE.
  if (!deltaReadyAtOperationStart_ && deltaReady_) {
    // The workspace rolls the operation's writes back, the delta table's creation with them: the
    // next row operation prepares it again.
    ReleaseDelta();
  }
  if (!inOperation_) return S_FALSE;
  inOperation_ = false;
  if (historyEnabled_) {
    captureSequence_ = 0;
    // The level is emptied while the two numbers still point at it. What beginning the operation
    // dropped, a redo branch or the oldest level, does not come back.
    DiscardLevelsFrom(currentLevel_);
    --topLevel_;
    --currentLevel_;
  }
  return S_OK;
}

// Units nest as a stack. The mark notes how far the top level's captures had come, so that a unit
// taken back removes its own captures and leaves the earlier ones of the same operation.
HRESULT EditSession::BeginUnit() {
  UnitMark mark;
  mark.level = topLevel_;
  mark.captures = topLevel_ >= 0 ? undoLevels_[size_t(topLevel_)].size() : 0;
  mark.sequence = captureSequence_;
  mark.deltaReady = deltaReady_;
  try {
    units_.push_back(mark);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

HRESULT EditSession::EndUnit(VARIANT_BOOL kept) {
  if (units_.empty()) return S_FALSE;
  const UnitMark mark = units_.back();
  units_.pop_back();
  if (!kept) TakeBackUnit(mark);
  return S_OK;
}

// Brings the session's memory in line with rows already rolled back. If the mark noted 2 captures
// and the level now has 5, the last 3 are dropped and the sequence returns to its marked value.
void EditSession::TakeBackUnit(const UnitMark& mark) noexcept {
  if (editedIds_) editedIdsStale_ = true;
  deltaIds_.Forget();
  // The delta table made inside the unit went with its roll-back.
  if (!mark.deltaReady && deltaReady_) ReleaseDelta();
  // A level opened since (an operation begun inside the unit) is the operation's to end.
  if (mark.level < 0 || mark.level != topLevel_) return;
  auto& captures = undoLevels_[size_t(mark.level)];
  if (captures.size() > mark.captures) captures.erase(captures.begin() + std::ptrdiff_t(mark.captures), captures.end());
  captureSequence_ = mark.sequence;
}

// After three operations both numbers are 2. Two undos bring current to 0: level 0 can still be
// undone, and level 1 is the next to redo.
HRESULT EditSession::CanUndoLevel(VARIANT_BOOL* can) { return HandOutFlag(currentLevel_ != -1, can); }
HRESULT EditSession::CanRedoLevel(VARIANT_BOOL* can) { return HandOutFlag(currentLevel_ != topLevel_, can); }

// Copies the whole row, DELTA_ID included: undo and redo never write that cell back, but a long
// level finds its rows by it. With 5 base fields, cells 0 to 7 are copied.
HRESULT EditSession::CopyDeltaRow(IRowValues* row, InterfacePtr<IRowValues>& copy) noexcept {
  if (!deltaTable_ || FAILED(deltaTable_->CreateRowBuffer(copy.Reset())) || !copy ||
      FAILED(CopyCells(row, copy.Get(), 0, kDeltaBaseFieldOffset + baseFieldCount_)))
    return E_FAIL;
  return S_OK;
}

// Must run before the delta row is changed. Captures are appended in the order of the writes,
// which `WriteLevel` relies on. Outside an operation, or without history, it succeeds and keeps
// nothing.
HRESULT EditSession::CapturePriorState(IStoredRow* deltaRow, IRowCursor*) {
  if (!deltaRow) return E_POINTER;
  if (!inOperation_ || !historyEnabled_ || topLevel_ < 0) return S_OK;
  try {
    PriorStateCapture capture;
    if (FAILED(CopyDeltaRow(deltaRow, capture.values))) return E_FAIL;
    capture.sequence = ++captureSequence_;
    undoLevels_[size_t(topLevel_)].push_back(std::move(capture));
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_FAIL;
  }
}

HRESULT EditSession::CaptureCreatedRowState(IRowValues* values, LONG newId, LONG deltaId) noexcept {
  // Flag 1 makes the prior state (1, 1), a created row deleted again: undoing a creation marks the
  // delta row deleted instead of removing it.
  return CaptureRowState(values, newId, deltaId, 1);
}

// Builds a prior state for a delta row that did not exist before the write, so there is none to
// copy. `flags` goes into both state columns: 0 gives an unedited base row, 1 a created row taken
// back.
HRESULT EditSession::CaptureRowState(IRowValues* values, LONG newId, LONG deltaId, SHORT flags) noexcept {
  if (!values) return E_POINTER;
  if (!inOperation_ || !historyEnabled_ || topLevel_ < 0) return S_OK;
  try {
    PriorStateCapture capture;
    if (!deltaTable_ || FAILED(deltaTable_->CreateRowBuffer(capture.values.Reset())) || !capture.values) return E_FAIL;
    // `WriteRowState` fills the base fields and flags but not DELTA_ID, which `OpenLevelRows`
    // needs for long levels.
    if (FAILED(WriteRowState(values, newId, flags, flags, capture.values.Get())) ||
        FAILED(WriteDeltaCell(capture.values.Get(), kDeltaIdPosition, Variant(int32_t(deltaId)))))
      return E_FAIL;
    capture.sequence = ++captureSequence_;
    undoLevels_[size_t(topLevel_)].push_back(std::move(capture));
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_FAIL;
  }
}

HRESULT EditSession::UndoLevel() { return StepLevel(false); }
HRESULT EditSession::RedoLevel() { return StepLevel(true); }

HRESULT EditSession::StepLevel(bool redo) noexcept {
  const HRESULT hr = WriteUndoOrRedo(redo ? VARIANT_TRUE : VARIANT_FALSE);
  // With no level to step to, nothing is prepared and this call changes nothing. An empty level is
  // prepared, though, so the position still moves past it.
  if (SUCCEEDED(hr)) EndUndoOrRedo(VARIANT_TRUE);
  return hr;
}

// First half of a step: writes the rows but leaves the level numbers and ID lists alone until
// `EndUndoOrRedo` learns whether the writes were committed.
HRESULT EditSession::WriteUndoOrRedo(VARIANT_BOOL redo) {
  preparedLevel_.reset();
  if (!historyEnabled_ || inOperation_) return E_FAIL;
  if (redo ? currentLevel_ == topLevel_ : currentLevel_ == -1) return S_FALSE;
  // Undo takes the current level and redo the one above. With current 1 and top 2, undo writes
  // level 1 and redo level 2.
  const HRESULT hr = PrepareLevel(redo ? currentLevel_ + 1 : currentLevel_, redo != VARIANT_FALSE);
  return FAILED(hr) ? FlattenedFailure(hr) : hr;
}

HRESULT EditSession::EndUndoOrRedo(VARIANT_BOOL committed) {
  if (!preparedLevel_) return S_FALSE;
  PreparedLevel& prepared = *preparedLevel_;
  if (committed) {
    // The states an undo replaced are the same at each undo of the level: the latest stand for the
    // former.
    if (!prepared.redo) redoLevels_[size_t(prepared.level)].swap(prepared.written.replaced);
    deletedIds_.swap(prepared.written.deleted);
    changedIds_.swap(prepared.written.changed);
    historyApplied_ = true;
    // Undoing level 2 leaves current at 1, and redoing it brings current back to 2. Uncommitted,
    // the prepared step is just dropped and the same step can be tried again.
    currentLevel_ = prepared.redo ? prepared.level : prepared.level - 1;
  }
  preparedLevel_.reset();
  return S_OK;
}

HRESULT EditSession::OpenLevelRows(const LevelCaptures& captures, const std::vector<LONG>& ids, bool redo,
                                   InterfacePtr<IRowCursor>& cursor) {
  const VARIANT_BOOL recycling = redo ? VARIANT_TRUE : VARIANT_FALSE;
  if (captures.size() > kLevelIdListLimit) {
    // A long level goes through a selection of its delta rows' own IDs rather than an ID list.
    std::vector<LONG> deltaIds;
    for (const PriorStateCapture& capture : captures) {
      const LONG id = DeltaIntegerAt(capture.values.Get(), kDeltaIdPosition);
      // A row written several times in the operation has several captures with the same DELTA_ID;
      // it is selected once.
      if (std::find(deltaIds.begin(), deltaIds.end(), id) == deltaIds.end()) deltaIds.push_back(id);
    }
    InterfacePtr<IObjectIdSelection> selection;
    if (FAILED(deltaTable_->Select(nullptr, kSelectionTypeIds, kSelectionOptionEmpty, nullptr, selection.Reset())) ||
        !selection || FAILED(selection->AddList(LONG(deltaIds.size()), deltaIds.data())))
      return E_FAIL;
    const HRESULT opened = selection->Update(nullptr, recycling, cursor.Reset());
    return FAILED(opened) || !cursor ? FlattenedFailure(opened) : S_OK;
  }
  // The delta rows of the captured base IDs, found through the copied object-ID column.
  InterfacePtr<IRowFilter> filter;
  // In the delta table this field name means the copied column with the base row's ID; the table's
  // own object ID is DELTA_ID.
  const String where = SqlNameQuoter::ForDataset(deltaTable_.Get()).Identifier(oidFieldName_.View()) + u" IN (" +
                       SqlIdList(ids) + u")";
  if (FAILED(filter.CreateInstance(CLSID_QueryFilter, nullptr, CLSCTX_INPROC_SERVER)) ||
      FAILED(filter->SetWhereClause(BString(where))))
    return E_FAIL;
  const HRESULT opened = deltaTable_->Update(filter.Get(), recycling, cursor.Reset());
  return FAILED(opened) || !cursor ? FlattenedFailure(opened) : S_OK;
}

HRESULT EditSession::PrepareLevel(LONG level, bool redo) noexcept {
  try {
    const LevelCaptures& captures = (redo ? redoLevels_ : undoLevels_)[size_t(level)];
    std::vector<LONG> ids;
    for (const PriorStateCapture& capture : captures) {
      const LONG id = DeltaIntegerAt(capture.values.Get(), oidCopyIndex_);
      // Undo levels can hold several captures of a row, so their IDs are made distinct. A redo
      // level has one capture for each row its undo rewrote, so the search is spared.
      if (redo || std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
    }
    PreparedLevel prepared{level, redo, {}};
    // Stays S_FALSE for a level without captures, the mark of an operation that changed no row.
    HRESULT hr = S_FALSE;
    if (!ids.empty()) {
      if (!deltaTable_) return E_FAIL;
      hr = RunInTransaction([&] { return WriteLevel(captures, ids, redo, prepared.written); });
      if (FAILED(hr)) return hr;
    }
    // Stored only once the rows are written, so after a failure `EndUndoOrRedo` finds nothing to
    // apply.
    preparedLevel_ = std::move(prepared);
    return hr;
  } catch (const std::bad_alloc&) {
    return E_FAIL;
  }
}

HRESULT EditSession::WriteLevel(const LevelCaptures& captures, const std::vector<LONG>& ids, bool redo,
                                LevelWrite& written) noexcept {
  try {
    InterfacePtr<IRowCursor> cursor;
    if (const HRESULT opened = OpenLevelRows(captures, ids, redo, cursor); FAILED(opened)) return opened;
    const LONG end = kDeltaBaseFieldOffset + baseFieldCount_;
    InterfacePtr<IStoredRow> row;
    HRESULT hr = S_OK;
    while ((hr = cursor->NextRow(row.Reset())) == S_OK && row) {
      const LONG id = DeltaIntegerAt(row.Get(), oidCopyIndex_);
      bool deleted = false;
      if (!redo) {
        // The state the undo replaces, for the redo of this level.
        PriorStateCapture redoCapture;
        // Copied before the loop below overwrites the row; afterwards the state to redo would be
        // lost.
        if (FAILED(CopyDeltaRow(row.Get(), redoCapture.values))) return E_FAIL;
        written.replaced.push_back(std::move(redoCapture));
        // The earliest capture is written last: the row ends as it was before the operation.
        for (auto capture = captures.rbegin(); capture != captures.rend(); ++capture) {
          // If an operation turned A into B and then C, the captures are A, B. Written backwards,
          // B goes in first and A last.
          if (DeltaIntegerAt(capture->values.Get(), oidCopyIndex_) != id) continue;
          if (FAILED(CopyCells(capture->values.Get(), row.Get(), kDeltaIsNewPosition, end))) return E_FAIL;
          deleted = deleted || DeltaIntegerAt(capture->values.Get(), kDeltaIsDeletedPosition) != 0;
        }
      } else {
        // The redo capture is the row's final state after the operation, so one match is enough
        // and order does not matter.
        const auto capture = std::find_if(captures.begin(), captures.end(), [&](const PriorStateCapture& c) {
          return DeltaIntegerAt(c.values.Get(), oidCopyIndex_) == id;
        });
        if (capture != captures.end()) {
          if (FAILED(CopyCells(capture->values.Get(), row.Get(), kDeltaIsNewPosition, end))) return E_FAIL;
          deleted = DeltaIntegerAt(capture->values.Get(), kDeltaIsDeletedPosition) != 0;
        }
      }
      if (const HRESULT updated = cursor->UpdateRow(row.Get()); FAILED(updated)) return FlattenedFailure(updated);
      (deleted ? written.deleted : written.changed).push_back(id);
    }
    // The loop also ends on the cursor's success code for no more rows, so only a real failure is
    // passed on.
    return FAILED(hr) ? FlattenedFailure(hr) : S_OK;
  } catch (const std::bad_alloc&) {
    return E_FAIL;
  }
}

// IEditSessionState

namespace {

HRESULT CopyIds(const std::vector<LONG>& list, LONG count, LONG* ids) noexcept {
  // `count` is the caller's capacity. For 3 IDs, 2 is refused, while 5 is accepted and only the
  // first 3 entries are written. An empty list succeeds even with a null array.
  if (count < LONG(list.size())) return E_INVALIDARG;
  if (list.empty()) return S_OK;
  if (!ids) return E_POINTER;
  std::copy(list.begin(), list.end(), ids);
  return S_OK;
}

HRESULT CountIds(const std::vector<LONG>& list, LONG* count) noexcept {
  if (!count) return E_POINTER;
  *count = LONG(list.size());
  return S_OK;
}

}  // namespace

// True from a committed undo or redo until the next operation begins with history on, or levels
// are discarded. The lists below hold object IDs from the copied column, not DELTA_IDs, and
// describe the latest committed step only.
HRESULT EditSession::IsActive(VARIANT_BOOL* active) { return HandOutFlag(historyApplied_, active); }
HRESULT EditSession::RemovedIdCount(LONG* count) { return CountIds(deletedIds_, count); }
HRESULT EditSession::RemovedIds(LONG count, LONG* ids) { return CopyIds(deletedIds_, count, ids); }
HRESULT EditSession::ChangedIdCount(LONG* count) { return CountIds(changedIds_, count); }
HRESULT EditSession::ChangedIds(LONG count, LONG* ids) { return CopyIds(changedIds_, count, ids); }
