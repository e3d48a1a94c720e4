// StoredLogicalNetwork's edit-session role (IEditSessionSink): the writes of a session logged per
// edit operation, and undone or written again from the log.
#include <memory>
#include <new>
#include <utility>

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

HRESULT StoredLogicalNetwork::PrepareChange(const std::vector<std::pair<std::u16string, std::u16string>>& steps,
                                            NetworkEditJournal::Change* change) {
  try {
    using Steps = std::vector<std::pair<std::u16string, std::u16string>>;
    auto shared = std::make_shared<const Steps>(steps);
    IWorkspace* workspace = workspace_;  // the network holds it while the journal lives
    // Each direction is whole or nothing: a failure undoes the statements it ran, last first.
    change->redo = [workspace, shared] {
      size_t done = 0;
      HRESULT hr = S_OK;
      for (; done < shared->size(); ++done)
        if (FAILED(hr = workspace->ExecuteSQL(BString((*shared)[done].first.c_str())))) break;
      if (FAILED(hr))
        while (done-- > 0) workspace->ExecuteSQL(BString((*shared)[done].second.c_str()));
      return hr;
    };
    change->undo = [workspace, shared] {
      size_t left = shared->size();
      HRESULT hr = S_OK;
      for (; left > 0; --left)
        if (FAILED(hr = workspace->ExecuteSQL(BString((*shared)[left - 1].second.c_str())))) break;
      if (FAILED(hr))
        for (; left < shared->size(); ++left) workspace->ExecuteSQL(BString((*shared)[left].first.c_str()));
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

HRESULT StoredLogicalNetwork::Replay(const std::vector<NetworkEditJournal::Change>& changes, bool backwards) {
  if (changes.empty()) return S_OK;
  // The steps run in one write; inside the caller's transaction a failure runs the other direction
  // of the steps that ran, last first.
  size_t done = 0;
  const auto step = [&](size_t i, bool undo) {
    const NetworkEditJournal::Change& change = changes[backwards ? changes.size() - 1 - i : i];
    return (undo ? change.undo : change.redo)();
  };
  HRESULT hr = Bracket(
      [&] {
        for (; done < changes.size(); ++done)
          if (HRESULT failed = step(done, backwards); FAILED(failed)) return failed;
        return S_OK;
      },
      [&] {
        while (done-- > 0) step(done, !backwards);
      });
  if (FAILED(hr)) return hr;
  // The rows are as the log says: the indexes follow.
  return Load();
}

HRESULT StoredLogicalNetwork::IsBeingEdited(VARIANT_BOOL* edited) { return HandOutFlag(journal_.Editing(), edited); }

HRESULT StoredLogicalNetwork::StartEditing(VARIANT_BOOL withUndoRedo) {
  if (journal_.Editing()) return S_FALSE;
  journal_.Start(withUndoRedo != VARIANT_FALSE, stored_network_editing::UndoDepthOf(workspace_));
  return S_OK;
}

HRESULT StoredLogicalNetwork::StopEditing(VARIANT_BOOL save) {
  if (!journal_.Editing()) return S_FALSE;
  if (save == VARIANT_FALSE) {
    try {
      const HRESULT hr = Replay(journal_.SessionChanges(), true);
      if (FAILED(hr)) return hr;
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
  } else if (journal_.InOperation()) {
    // An operation left open is not kept.
    const HRESULT hr = Replay(journal_.OpenChanges(), true);
    if (FAILED(hr)) return hr;
  }
  journal_.Stop();
  return S_OK;
}

HRESULT StoredLogicalNetwork::FlushEdits() { return S_OK; }
HRESULT StoredLogicalNetwork::FlushEditsInOperation() { return S_OK; }

HRESULT StoredLogicalNetwork::StartEditOperation() {
  if (!journal_.Editing() || journal_.InOperation()) return S_FALSE;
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
  const HRESULT hr = Replay(journal_.OpenChanges(), true);
  if (FAILED(hr)) return hr;
  journal_.DropOpenOperation();
  return S_OK;
}

HRESULT StoredLogicalNetwork::HasUndos(VARIANT_BOOL* has) {
  return HandOutFlag(journal_.HasUndos() && !journal_.InOperation(), has);
}

HRESULT StoredLogicalNetwork::Undo() {
  if (!journal_.HasUndos() || journal_.InOperation()) return S_FALSE;
  try {
    journal_.ReserveMoves();
    const HRESULT hr = Replay(journal_.NextUndo(), true);
    if (FAILED(hr)) return hr;
    journal_.MoveToRedo();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

HRESULT StoredLogicalNetwork::HasRedos(VARIANT_BOOL* has) {
  return HandOutFlag(journal_.HasRedos() && !journal_.InOperation(), has);
}

HRESULT StoredLogicalNetwork::Redo() {
  if (!journal_.HasRedos() || journal_.InOperation()) return S_FALSE;
  try {
    journal_.ReserveMoves();
    const HRESULT hr = Replay(journal_.NextRedo(), false);
    if (FAILED(hr)) return hr;
    journal_.MoveToApplied();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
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
