// StoredLogicalNetwork's edit-session role (IEditSessionSink). While a session lasts, each write
// changes the indexes and is logged per edit operation with the steps that write its rows and undo
// them; the tables keep what was last saved until the save writes the log's finished operations in
// one write. The session's rows thus live in the log alone, as a class's created rows live in its
// delta table: a program that ends inside its session leaves the network as saved, and another
// workspace never reads rows of a session not saved. A read of the tables while the session lasts
// (the indexes after an undo, a redo or an abort; a chain or descriptions read again) runs with the
// changes that stay written for that read alone, in a write that is always taken back.
#include <functional>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "logicalnet/stored_logical_network.h"
#include "ole/hand_out.h"
#include "wendle/bstring.h"
#include "wendle/variant.h"

namespace stored_network_editing {

// The undo depth when the workspace does not say.
constexpr LONG kDefaultUndoDepth = 30;

LONG UndoDepthOf(IWorkspace* workspace) {
  IUndoDepthSource* source = nullptr;
  if (FAILED(workspace->QueryInterface(IID_IUndoDepthSource, reinterpret_cast<void**>(&source))) || !source)
    return kDefaultUndoDepth;
  LONG depth = kDefaultUndoDepth;
  if (FAILED(source->UndoDepth(&depth))) depth = kDefaultUndoDepth;
  source->Release();
  return depth;
}

}  // namespace stored_network_editing

HRESULT StoredLogicalNetwork::PrepareChange(const Steps& steps, const std::vector<NetworkRowWriter::Row>* rows,
                                            NetworkEditJournal::Change* change) {
  try {
    struct Logged {
      Steps steps;
      std::vector<NetworkRowWriter::Row> rows;
    };
    auto logged = std::make_shared<const Logged>(Logged{steps, rows ? *rows : std::vector<NetworkRowWriter::Row>()});
    // Each direction is whole or nothing: a failure undoes the statements it ran, last first.
    change->redo = [this, logged] { return RunSteps(logged->steps, logged->rows.empty() ? nullptr : &logged->rows); };
    change->undo = [this, logged] {
      const Steps& all = logged->steps;
      size_t left = all.size();
      HRESULT hr = S_OK;
      for (; left > 0; --left)
        if (FAILED(hr = workspace_->ExecuteSQL(BString(all[left - 1].second.c_str())))) break;
      if (FAILED(hr))
        for (; left < all.size(); ++left) workspace_->ExecuteSQL(BString(all[left].first.c_str()));
      return hr;
    };
    journal_.Reserve();
    return S_OK;
  } catch (const std::bad_alloc&) {
    *change = {};
    return E_OUTOFMEMORY;
  }
}

HRESULT StoredLogicalNetwork::PrepareWeightChange(LONG type, LONG weightId, LONG eid, const VARIANT& before,
                                                  const VARIANT& after, NetworkEditJournal::Change* change) {
  try {
    // A row that fails to be written is put back as it was.
    const auto write = [this, type, weightId, eid](const Variant& value, const Variant& previous) {
      const HRESULT hr = StoreWeightRow(type, weightId, eid, value);
      if (FAILED(hr)) StoreWeightRow(type, weightId, eid, previous);
      return hr;
    };
    change->redo = [write, to = Variant(after), from = Variant(before)] { return write(to, from); };
    change->undo = [write, to = Variant(before), from = Variant(after)] { return write(to, from); };
    journal_.Reserve();
    return S_OK;
  } catch (const std::bad_alloc&) {
    *change = {};
    return E_OUTOFMEMORY;
  }
}

namespace stored_network_editing {

using Changes = std::vector<NetworkEditJournal::Change>;

// Runs the redos of `changes` from *done on, counting those that succeed.
HRESULT RedoFrom(const Changes& changes, size_t* done) {
  for (; *done < changes.size(); ++*done)
    if (const HRESULT hr = changes[*done].redo(); FAILED(hr)) return hr;
  return S_OK;
}

// Runs the undos of the first `done` of `changes`, last first.
void UndoFirst(const Changes& changes, size_t done) {
  while (done-- > 0) changes[done].undo();
}

}  // namespace stored_network_editing

HRESULT StoredLogicalNetwork::SaveChanges(const std::vector<NetworkEditJournal::Change>& changes) {
  using namespace stored_network_editing;
  if (changes.empty()) return S_OK;
  size_t done = 0;
  return Bracket([&] { return RedoFrom(changes, &done); }, [&] { UndoFirst(changes, done); });
}

HRESULT StoredLogicalNetwork::ReadWithChanges(const std::vector<NetworkEditJournal::Change>& changes,
                                              const std::function<HRESULT()>& read) {
  using namespace stored_network_editing;
  if (changes.empty()) return read();
  size_t done = 0;
  return Bracket(
      [&] {
        const HRESULT hr = RedoFrom(changes, &done);
        return FAILED(hr) ? hr : read();
      },
      [&] { UndoFirst(changes, done); }, false);
}

HRESULT StoredLogicalNetwork::LoadWithChanges(const std::vector<NetworkEditJournal::Change>& changes) {
  return ReadWithChanges(changes, [this] { return Load(); });
}

HRESULT StoredLogicalNetwork::ReadThroughSession(const std::function<HRESULT()>& read) {
  if (!journal_.Editing()) return read();
  try {
    return ReadWithChanges(journal_.SessionChanges(true), read);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

HRESULT StoredLogicalNetwork::IsBeingEdited(VARIANT_BOOL* edited) { return HandOutFlag(journal_.Editing(), edited); }

HRESULT StoredLogicalNetwork::StartEditing(VARIANT_BOOL withUndoRedo) {
  if (journal_.Editing()) return S_FALSE;
  journal_.Start(withUndoRedo != VARIANT_FALSE, stored_network_editing::UndoDepthOf(workspace_));
  return S_OK;
}

HRESULT StoredLogicalNetwork::StopEditing(VARIANT_BOOL save) {
  if (!journal_.Editing()) return S_FALSE;
  if (save != VARIANT_FALSE) {
    const HRESULT hr = WriteSavedEdits();
    return FAILED(hr) ? hr : EndSavedSession();
  }
  // Nothing of the session reached the tables: the indexes are read back as saved (a deleted
  // network's rows went with it: nothing to read back).
  try {
    if (const HRESULT hr = deleted_ ? S_OK : Load(); FAILED(hr)) return hr;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  journal_.Stop();
  return S_OK;
}

HRESULT StoredLogicalNetwork::WriteSavedEdits() {
  if (!journal_.Editing()) return S_FALSE;
  if (deleted_) return S_OK;  // its rows went with it: nothing to write
  try {
    return SaveChanges(journal_.SessionChanges(false));
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

HRESULT StoredLogicalNetwork::EndSavedSession() {
  if (!journal_.Editing()) return S_FALSE;
  const bool dropsOpen = !deleted_ && journal_.InOperation() && !journal_.OpenChanges().empty();
  journal_.Stop();
  // An operation left open is not kept: the indexes are read back as saved.
  try {
    return dropsOpen ? Load() : S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

HRESULT StoredLogicalNetwork::FlushEdits() { return S_OK; }
HRESULT StoredLogicalNetwork::FlushEditsInOperation() { return S_OK; }

HRESULT StoredLogicalNetwork::StartEditOperation() {
  if (!journal_.Editing() || journal_.InOperation()) return S_FALSE;
  preparedStep_.reset();  // the log it was read from moves on
  journal_.OpenOperation();
  return S_OK;
}

HRESULT StoredLogicalNetwork::StopEditOperation() {
  if (!journal_.InOperation()) return S_FALSE;
  try {
    journal_.CloseOperation();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

HRESULT StoredLogicalNetwork::AbortEditOperation() {
  if (!journal_.InOperation()) return S_FALSE;
  if (!journal_.OpenChanges().empty()) {
    try {
      if (const HRESULT hr = LoadWithChanges(journal_.SessionChanges(false)); FAILED(hr)) return hr;
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
  }
  journal_.DropOpenOperation();
  return S_OK;
}

HRESULT StoredLogicalNetwork::HasUndos(VARIANT_BOOL* has) {
  return HandOutFlag(journal_.HasUndos() && !journal_.InOperation(), has);
}

HRESULT StoredLogicalNetwork::Undo() { return StepThroughLog(false); }

HRESULT StoredLogicalNetwork::HasRedos(VARIANT_BOOL* has) {
  return HandOutFlag(journal_.HasRedos() && !journal_.InOperation(), has);
}

HRESULT StoredLogicalNetwork::Redo() { return StepThroughLog(true); }

HRESULT StoredLogicalNetwork::StepThroughLog(bool redo) {
  const HRESULT hr = WriteUndoOrRedo(redo ? VARIANT_TRUE : VARIANT_FALSE);
  return hr == S_OK ? EndUndoOrRedo(VARIANT_TRUE) : hr;
}

HRESULT StoredLogicalNetwork::WriteUndoOrRedo(VARIANT_BOOL redo) {
  preparedStep_.reset();
  if (!(redo ? journal_.HasRedos() : journal_.HasUndos()) || journal_.InOperation()) return S_FALSE;
  try {
    journal_.ReserveMoves();  // EndUndoOrRedo's move cannot fail then
    std::vector<NetworkEditJournal::Change> kept = journal_.SessionChanges(false);
    if (redo) {
      const NetworkEditJournal::Operation& next = journal_.NextRedo();
      kept.insert(kept.end(), next.begin(), next.end());
    } else {
      kept.resize(kept.size() - journal_.NextUndo().size());
    }
    PreparedStep prepared{redo != VARIANT_FALSE, {}};
    if (const HRESULT hr = ReadWithChanges(kept, [&] { return ReadState(prepared.state); }); FAILED(hr)) return hr;
    preparedStep_ = std::move(prepared);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

HRESULT StoredLogicalNetwork::EndUndoOrRedo(VARIANT_BOOL committed) {
  if (!preparedStep_) return S_FALSE;
  if (committed) {
    TakeState(std::move(preparedStep_->state));
    if (preparedStep_->redo) {
      journal_.MoveToApplied();
    } else {
      journal_.MoveToRedo();
    }
  }
  preparedStep_.reset();
  return S_OK;
}

HRESULT StoredLogicalNetwork::DisableUndoRedo() {
  if (!journal_.Editing()) return S_FALSE;
  journal_.SetUndoEnabled(false);
  return S_OK;
}

HRESULT StoredLogicalNetwork::EnableUndoRedo() {
  if (!journal_.Editing()) return S_FALSE;
  journal_.SetUndoEnabled(true);
  return S_OK;
}
