/*
 * Brackets several workspace writes so that they stand or fall together, with a started flag that
 * records whether this bracket opened the transaction. StartOrJoinTransaction sets the flag, and
 * the commit and abort calls act only when it is true, so a nested bracket leaves the outer
 * transaction running. WriteAllOrNothing covers the nested case with a savepoint.
 * DictionaryTransaction keeps the flag and the workspace together, so that its destructor can
 * abort what Begin started.
 */
#include "dictionary/dictionary_transaction.h"

#include "com/kept_error_info.h"
#include "interfaces/workspace_savepoints.h"
#include "workspace/transaction_end_notice.h"

namespace {

// The answer of `end` on the workspace's transactions when `started`; S_FALSE when not.
template <class End>
HRESULT EndStartedTransaction(IUnknown* workspace, bool started, End end) noexcept {
  if (!started) return S_FALSE;
  auto transactions = InterfacePtr<IWorkspaceTransactions>::ConstructQuery(workspace);
  return transactions ? end(transactions.Get()) : E_NOINTERFACE;
}

}  // namespace

namespace {

// BeginDictionaryTransaction without the note of a schema change (a write of rows).
HRESULT StartOrJoinTransaction(IUnknown* workspace, bool* started) noexcept {
  if (!started) return E_POINTER;
  *started = false;
  auto transactions = InterfacePtr<IWorkspaceTransactions>::ConstructQuery(workspace);
  if (!transactions) return S_FALSE;
  // S_FALSE is a success code but not S_OK: the flag then stays false, and this bracket later ends
  // nothing.
  const HRESULT hr = transactions->StartTransaction();
  *started = hr == S_OK;
  return hr;
}

}  // namespace

HRESULT BeginDictionaryTransaction(IUnknown* workspace, bool* started) noexcept {
  const HRESULT hr = StartOrJoinTransaction(workspace, started);
  if (SUCCEEDED(hr)) NoteSchemaChange(workspace);
  return hr;
}

HRESULT CommitDictionaryTransaction(IUnknown* workspace, bool started) noexcept {
  return EndStartedTransaction(workspace, started,
                               [](IWorkspaceTransactions* transactions) { return transactions->CommitTransaction(); });
}

HRESULT AbortDictionaryTransaction(IUnknown* workspace, bool started) noexcept {
  return EndStartedTransaction(workspace, started,
                               [](IWorkspaceTransactions* transactions) { return transactions->AbortTransaction(); });
}

HRESULT WriteAllOrNothing(IUnknown* workspace, const std::function<HRESULT()>& write) noexcept {
  bool started = false;
  HRESULT hr = StartOrJoinTransaction(workspace, &started);
  if (FAILED(hr)) return hr;
  // SQLite undoes only the refused statement of an open transaction: the call's savepoint takes
  // back the rows it wrote before.
  auto savepoints = started ? InterfacePtr<IWorkspaceSavepoints>()
                            : InterfacePtr<IWorkspaceSavepoints>::ConstructQuery(workspace);
  // Returning here skips write(), so there is nothing to undo yet.
  if (savepoints && FAILED(hr = savepoints->BeginSavepoint())) return hr;
  hr = write();
  if (SUCCEEDED(hr)) {
    // A started transaction leaves savepoints null, so one way of keeping the rows applies at
    // most. A failure here becomes hr and leads into the undo block below.
    const HRESULT kept = started      ? CommitDictionaryTransaction(workspace, true)
                         : savepoints ? savepoints->ReleaseSavepoint()
                                      : S_OK;
    if (FAILED(kept)) hr = kept;
  }
  if (FAILED(hr)) {
    // Made before the undo calls, which could otherwise replace the failing step's error
    // information.
    KeptErrorInfo report;
    if (started) AbortDictionaryTransaction(workspace, true);
    if (savepoints) savepoints->RollbackSavepoint();
  }
  return hr;
}

DictionaryTransaction::~DictionaryTransaction() { Abort(); }

HRESULT DictionaryTransaction::Begin(IWorkspace* workspace) noexcept {
  workspace_.Assign(workspace);
  return FAILED(BeginDictionaryTransaction(workspace, &started_)) ? E_FAIL : S_OK;
}

HRESULT DictionaryTransaction::Commit() noexcept {
  if (!started_) return S_OK;
  const HRESULT hr = CommitDictionaryTransaction(workspace_.Get(), started_);
  // The flag stays true after a failed commit, so that Abort or the destructor still ends the
  // transaction.
  if (SUCCEEDED(hr)) started_ = false;
  return hr;
}

HRESULT DictionaryTransaction::Abort() noexcept {
  const HRESULT hr = AbortDictionaryTransaction(workspace_.Get(), started_);
  // Cleared even when the abort fails, so the destructor does not try a second time.
  started_ = false;
  return hr;
}
