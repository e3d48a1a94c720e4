// The bracket around dictionary changes that write several rows which belong together: a
// workspace transaction when the workspace has IWorkspaceTransactions, ended only by the call that
// started it, so that brackets nest inside a caller's transaction (which they then neither commit
// nor abort). Without IWorkspaceTransactions the work runs without one.
//
// BeginDictionaryTransaction, CommitDictionaryTransaction and AbortDictionaryTransaction are the
// three steps as free functions over a caller's started flag, for callers outside the dictionary;
// DictionaryTransaction is the same bracket as a scope object for the dictionary's own functions:
//
//   DictionaryTransaction transaction;
//   HRESULT hr = transaction.Begin(workspace);   // E_FAIL when a transaction cannot start
//   if (FAILED(hr)) return hr;
//   ... writes; on failure `return hr;` (the transaction this call started is aborted) ...
//   return transaction.Commit();
//
// Stateless functions; a DictionaryTransaction lives for one call, on the caller's thread.
#pragma once

#include <functional>

#include "com/interface_ptr.h"
#include "interfaces/provider.h"
#include "interfaces/workspace.h"

// Clears *started, then starts a transaction and notes a schema change with the workspace
// (NoteSchemaChange, workspace/transaction_end_notice.h): S_FALSE when the workspace (any interface
// of it, or null) has no IWorkspaceTransactions; else StartTransaction's answer, *started true only
// when it answered S_OK (this call started it). E_POINTER for a null flag.
HRESULT BeginDictionaryTransaction(IUnknown* workspace, bool* started) noexcept;
// S_FALSE when `started` is false; else CommitTransaction's answer (E_NOINTERFACE when the
// workspace has no IWorkspaceTransactions).
HRESULT CommitDictionaryTransaction(IUnknown* workspace, bool started) noexcept;
// S_FALSE when `started` is false; else AbortTransaction's answer (E_NOINTERFACE when the workspace
// has no IWorkspaceTransactions).
HRESULT AbortDictionaryTransaction(IUnknown* workspace, bool started) noexcept;

// Runs `write`, one call's writes of several rows, so that a failure part way leaves none of them:
// in a transaction of `workspace` started here when none is open (committed when `write` succeeds,
// aborted when it or the commit fails); inside an open one (the caller's, an edit operation's) in
// a savepoint when the workspace answers IWorkspaceSavepoints (released when `write` succeeds,
// rolled back when it or the release fails), so that the caller's transaction goes on as it was
// before the call; a workspace that answers neither runs it as it is. The error information of a
// failure is the failing step's. `write`'s answer; the failure to start, commit or release.
HRESULT WriteAllOrNothing(IUnknown* workspace, const std::function<HRESULT()>& write) noexcept;

// The bracket of one dictionary call. Not copyable. The destructor aborts a transaction that Begin
// started and that was not committed (a failure of the abort is lost: call Abort to learn it).
class DictionaryTransaction {
 public:
  DictionaryTransaction() = default;
  DictionaryTransaction(const DictionaryTransaction&) = delete;
  DictionaryTransaction& operator=(const DictionaryTransaction&) = delete;
  ~DictionaryTransaction();

  // Opens the bracket over `workspace` (held until the bracket ends; BeginDictionaryTransaction): S_OK when this call started a transaction, when one was
  // running already and when the workspace has none; E_FAIL when the start failed (nothing to end
  // then). Call once.
  HRESULT Begin(IWorkspace* workspace) noexcept;
  // Commits a transaction Begin started: CommitTransaction's answer; S_OK when Begin started none.
  // After a failed commit the transaction stays this call's: Abort, or the destructor, ends it.
  HRESULT Commit() noexcept;
  // Aborts a transaction Begin started and that is not committed: AbortTransaction's answer; S_FALSE
  // when there is none to abort.
  HRESULT Abort() noexcept;

  // Whether Begin started the transaction (and it has not been ended yet).
  bool Started() const noexcept { return started_; }

 private:
  InterfacePtr<IWorkspace> workspace_;
  bool started_ = false;
};
