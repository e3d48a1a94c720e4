// EditSessionStorage: what a provider's connection does for its workspace's edit session
// (WorkspaceEditSession, workspace_edit_session.h): the savepoint of each edit operation and of the
// session's save (every participant's save in one transaction), and a journal of its own while the
// session is open where the database has one to offer.
#pragma once

#include "ole/unknown.h"

// What a provider's connection does for its workspace's edit session.
class EditSessionStorage {
 public:
  // The connection's journal while a session is open: Begin as the session starts (outside a
  // transaction), Sync before the participants save, so that the save commits durably, End once
  // the session ended. S_OK; S_FALSE when there is nothing to do (the default: the connection keeps
  // no journal of its own for a session); the failure, reported.
  virtual HRESULT BeginSessionJournal(const IID&) { return S_FALSE; }
  virtual HRESULT SyncSessionCommits(const IID&) { return S_FALSE; }
  virtual HRESULT EndSessionJournal(const IID&) { return S_FALSE; }
  // The savepoint of an edit operation, and of the save of the session's edits: Begin opens it, and with it a transaction when none is open
  // (StartTransaction then answers S_FALSE, so what runs inside commits or rolls back with the
  // operation); End keeps its changes (`keep`) or rolls them back, and closes it. S_OK; the failure,
  // reported; E_FAIL for a roll-back when the caller's commit or abort of the transaction around it
  // already ended it.
  virtual HRESULT BeginEditOperation(const IID& failingInterface) = 0;
  virtual HRESULT EndEditOperation(bool keep, const IID& failingInterface) = 0;

 protected:
  ~EditSessionStorage() = default;
};
