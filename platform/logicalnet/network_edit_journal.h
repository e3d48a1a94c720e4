// NetworkEditJournal: the log of one stored logical network's edit session. Each write the network
// makes while being edited is logged as a change (a step that writes its rows and one that undoes
// them); the changes are grouped per edit operation. The rows wait in the log until the session
// saves. The journal only keeps the books: the network runs the steps and reads its indexes back.
// Owned by the network; not copyable; the network's thread.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "ole/types.h"

class NetworkEditJournal {
 public:
  using Step = std::function<HRESULT()>;
  struct Change {
    Step redo;
    Step undo;
  };
  using Operation = std::vector<Change>;

  NetworkEditJournal() = default;
  NetworkEditJournal(const NetworkEditJournal&) = delete;
  NetworkEditJournal& operator=(const NetworkEditJournal&) = delete;

  bool Editing() const noexcept { return editing_; }
  bool InOperation() const noexcept { return inOperation_; }
  // Whether an undo or a redo is to be had.
  bool HasUndos() const noexcept { return undoable_ > 0; }
  bool HasRedos() const noexcept { return !redo_.empty(); }

  // A session starts empty, keeping `depth` operations for Undo (none when `withUndo` is false).
  void Start(bool withUndo, LONG depth) noexcept;
  // The session ends: everything is forgotten.
  void Stop() noexcept;
  // Undo and redo are off (nothing kept for them) or on again.
  void SetUndoEnabled(bool enabled) noexcept;

  // Room for one more change in the log. Throws std::bad_alloc.
  void Reserve();
  // Logs `change` (after Reserve: does not throw). Inside an operation it joins the operation;
  // outside one it stands alone and cannot be undone, and it ends what earlier operations could
  // undo or redo.
  void Add(Change change) noexcept;

  // An operation opens; its changes gather until CloseOperation or TakeOpenOperation.
  void OpenOperation() noexcept;
  // The open operation is finished: a new undo level when it changed anything (the redos are gone).
  // Throws std::bad_alloc (the operation still open).
  void CloseOperation();
  // The open operation's changes, for the network to undo; the operation is closed.
  const Operation& OpenChanges() const noexcept { return open_; }
  void DropOpenOperation() noexcept;

  // Every change since Start that stays, oldest first: the finished ones (what a save writes), then
  // with `withOpen` the open operation's. Undone operations are left out. Throws std::bad_alloc.
  std::vector<Change> SessionChanges(bool withOpen) const;
  // The operation Undo undoes, then Redo redoes; the moves once the network has run the steps.
  const Operation& NextUndo() const noexcept { return applied_.back(); }
  const Operation& NextRedo() const noexcept { return redo_.back(); }
  // Room for one move either way. Throws std::bad_alloc.
  void ReserveMoves();
  // After ReserveMoves: do not throw.
  void MoveToRedo() noexcept;
  void MoveToApplied() noexcept;

 private:
  bool editing_ = false;
  bool undoEnabled_ = true;
  LONG depth_ = 0;
  bool inOperation_ = false;
  Operation open_;
  std::vector<Operation> applied_;  // since Start, oldest first (single changes too)
  size_t undoable_ = 0;             // how many of applied_'s last entries Undo may take
  std::vector<Operation> redo_;     // undone, the last undone at the back
  Operation spare_;                 // the entry of a lone change, its room made by Reserve
};
