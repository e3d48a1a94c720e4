// Savepoints inside a workspace's open transaction, so that one call writing several rows in a
// caller's transaction can take back what it wrote when refused part way and leave that
// transaction as it was before the call, whether the database undoes a refused statement alone or
// spoils the whole transaction with it (a roll-back to the savepoint mends that). They nest: Release
// and Rollback end the innermost one open. Answered by a provider's workspace; used by one thread at
// a time. Declarations only.
#pragma once

#include "ole/unknown.h"

KES_INTERFACE(IWorkspaceSavepoints, "10e076f2-7ab0-487d-b5d8-3784a5acf864");
struct IWorkspaceSavepoints : IUnknown {
  // Opens a savepoint. S_OK; the failure, reported.
  virtual HRESULT BeginSavepoint() = 0;
  // Keeps what was written since the innermost open savepoint (it commits or rolls back with what
  // is around) and ends it. S_OK; E_FAIL, reported, when none is open; the failure, reported (the
  // savepoint left open).
  virtual HRESULT ReleaseSavepoint() = 0;
  // Undoes what was written since the innermost open savepoint and ends it. S_OK; E_FAIL, reported,
  // when none is open; the failure, reported (the savepoint ended all the same).
  virtual HRESULT RollbackSavepoint() = 0;
};
