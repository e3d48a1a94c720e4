// SavepointStack: the savepoints a provider's workspace opens for IWorkspaceSavepoints, innermost
// last, each an object of the connection's savepoint class (`Savepoint`: made over the connection,
// answering Begin, Release and Rollback with the failing interface). Owned by the workspace and let
// go of before its connection; used by the workspace's thread.
#pragma once

#include <memory>
#include <vector>

#include "com/out_of_memory_guard.h"
#include "common/report_failure.h"
#include "interfaces/workspace_savepoints.h"

template <class Savepoint>
class SavepointStack {
 public:
  // Opens a savepoint over `connection`. S_OK; its failure, reported; E_OUTOFMEMORY.
  template <class Connection>
  HRESULT Begin(Connection& connection) {
    return GuardOutOfMemory(IID_IWorkspaceSavepoints, [&] {
      auto savepoint = std::make_unique<Savepoint>(connection);
      const HRESULT hr = savepoint->Begin(IID_IWorkspaceSavepoints);
      if (SUCCEEDED(hr)) savepoints_.push_back(std::move(savepoint));
      return hr;
    });
  }
  // Keeps what the innermost savepoint holds and ends it. S_OK; E_FAIL, reported, when none is open;
  // the failure, reported (the savepoint left to the roll-back that follows).
  HRESULT Release() {
    if (savepoints_.empty()) return NoneOpen();
    const HRESULT hr = savepoints_.back()->Release(IID_IWorkspaceSavepoints);
    if (SUCCEEDED(hr)) savepoints_.pop_back();
    return hr;
  }
  // Rolls the innermost savepoint back and ends it. S_OK; E_FAIL, reported, when none is open; the
  // failure, reported (the savepoint ended all the same).
  HRESULT Rollback() {
    if (savepoints_.empty()) return NoneOpen();
    const HRESULT hr = savepoints_.back()->Rollback(IID_IWorkspaceSavepoints);
    savepoints_.pop_back();
    return hr;
  }

 private:
  static HRESULT NoneOpen() { return ReportFailure(E_FAIL, IID_IWorkspaceSavepoints, u"no savepoint is open"); }

  std::vector<std::unique_ptr<Savepoint>> savepoints_;
};
