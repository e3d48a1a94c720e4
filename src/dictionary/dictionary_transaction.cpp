#include "dictionary/dictionary_transaction.h"

namespace {

// The answer of `end` on the workspace's transactions when `started`; S_FALSE when not.
template <class End>
HRESULT EndStartedTransaction(IUnknown* workspace, bool started, End end) noexcept {
  if (!started) return S_FALSE;
  auto transactions = InterfacePtr<IWorkspaceTransactions>::ConstructQuery(workspace);
  return transactions ? end(transactions.Get()) : E_NOINTERFACE;
}

}  // namespace

HRESULT BeginDictionaryTransaction(IUnknown* workspace, bool* started) noexcept {
  if (!started) return E_POINTER;
  *started = false;
  auto transactions = InterfacePtr<IWorkspaceTransactions>::ConstructQuery(workspace);
  if (!transactions) return S_FALSE;
  const HRESULT hr = transactions->StartTransaction();
  *started = hr == S_OK;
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

DictionaryTransaction::~DictionaryTransaction() { Abort(); }

HRESULT DictionaryTransaction::Begin(IWorkspace* workspace) noexcept {
  workspace_.Assign(workspace);
  return FAILED(BeginDictionaryTransaction(workspace, &started_)) ? E_FAIL : S_OK;
}

HRESULT DictionaryTransaction::Commit() noexcept {
  if (!started_) return S_OK;
  const HRESULT hr = CommitDictionaryTransaction(workspace_.Get(), started_);
  if (SUCCEEDED(hr)) started_ = false;
  return hr;
}

HRESULT DictionaryTransaction::Abort() noexcept {
  const HRESULT hr = AbortDictionaryTransaction(workspace_.Get(), started_);
  started_ = false;
  return hr;
}
