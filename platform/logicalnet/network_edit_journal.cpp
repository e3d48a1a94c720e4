/*
 * Keeps the edit log as two stacks of operations, applied and undone, plus the operation now open.
 * A finished operation moves from the open list to the applied stack, and undo and redo shift
 * whole operations between the stacks. A counter limits how many of the newest applied entries may
 * be undone; older ones stay, because a save needs them too. Adding and moving entries cannot
 * throw only because a reserve call made room just before.
 */
#include "logicalnet/network_edit_journal.h"

#include <algorithm>
#include <utility>

namespace network_edit_journal_local {

// Room for one more entry, growing the list geometrically: reserving exactly one more each time
// would copy the whole list at every entry.
template <class List>
void ReserveOneMore(List& list) {
  // An empty list gets room for 16 entries; a full list of 16 grows to 32.
  if (list.size() == list.capacity()) list.reserve(std::max<size_t>(16, 2 * list.capacity()));
}

}  // namespace network_edit_journal_local

using network_edit_journal_local::ReserveOneMore;

void NetworkEditJournal::Start(bool withUndo, LONG depth) noexcept {
  Stop();
  editing_ = true;
  undoEnabled_ = withUndo;
  depth_ = std::max(depth, LONG(0));
}

void NetworkEditJournal::Stop() noexcept {
  editing_ = inOperation_ = false;
  open_.clear();
  applied_.clear();
  redo_.clear();
  undoable_ = 0;
}

void NetworkEditJournal::SetUndoEnabled(bool enabled) noexcept {
  undoEnabled_ = enabled;
  if (enabled) return;
  undoable_ = 0;
  redo_.clear();
}

void NetworkEditJournal::Reserve() {
  if (inOperation_) {
    ReserveOneMore(open_);
  } else {
    ReserveOneMore(applied_);
    // Add moves the spare entry's storage into the log, so each lone change needs fresh room here.
    spare_.reserve(1);
  }
}

void NetworkEditJournal::Add(Change change) noexcept {
  if (inOperation_) {
    open_.push_back(std::move(change));
    return;
  }
  // Reserve made room for the entry and in the spare entry: nothing allocates here.
  spare_.push_back(std::move(change));
  applied_.push_back(std::move(spare_));
  spare_ = Operation();
  undoable_ = 0;
  redo_.clear();
}

void NetworkEditJournal::OpenOperation() noexcept {
  inOperation_ = true;
  open_.clear();
}

void NetworkEditJournal::CloseOperation() {
  if (!open_.empty()) {
    applied_.push_back(std::move(open_));
    // With depth 2, a third operation leaves the count at 2 while all three stay in the log.
    undoable_ = undoEnabled_ ? std::min(undoable_ + 1, size_t(depth_)) : 0;
    redo_.clear();
  }
  open_.clear();
  inOperation_ = false;
}

void NetworkEditJournal::DropOpenOperation() noexcept {
  open_.clear();
  inOperation_ = false;
}

std::vector<NetworkEditJournal::Change> NetworkEditJournal::SessionChanges(bool withOpen) const {
  std::vector<Change> changes;
  for (const Operation& operation : applied_) changes.insert(changes.end(), operation.begin(), operation.end());
  if (withOpen) changes.insert(changes.end(), open_.begin(), open_.end());
  return changes;
}

void NetworkEditJournal::ReserveMoves() {
  ReserveOneMore(redo_);
  ReserveOneMore(applied_);
}

void NetworkEditJournal::MoveToRedo() noexcept {
  redo_.push_back(std::move(applied_.back()));
  applied_.pop_back();
  // The count is unsigned, so calling this with no undo available would wrap it around.
  --undoable_;
}

void NetworkEditJournal::MoveToApplied() noexcept {
  applied_.push_back(std::move(redo_.back()));
  redo_.pop_back();
  undoable_ = std::min(undoable_ + 1, size_t(depth_));
}
