// The interfaces of edit sessions that other subsystems read. IEditSessionState is answered by an
// edit session and forwarded by the object classes to their session (E_FAIL when a class has none);
// the selections read it after the workspace announces an undo or redo, to drop the IDs the undo or
// redo left deleted. Declarations only; an edit session lives in its creator's apartment.
#pragma once

#include "ole/unknown.h"

KES_INTERFACE(IEditSessionState, "291d9373-5910-4726-a9a8-53d4ed90dde7");
struct IEditSessionState : IUnknown {
  // VARIANT_TRUE after an undo or redo, until the next edit operation starts.
  virtual HRESULT IsActive(VARIANT_BOOL* active) = 0;
  // The number of object IDs the last undo or redo left deleted (the first ID list).
  virtual HRESULT RemovedIdCount(LONG* count) = 0;
  // Copies the first ID list into `ids`, which holds at least `count` entries (count from
  // RemovedIdCount).
  virtual HRESULT RemovedIds(LONG count, LONG* ids) = 0;
  // The number and a copy of the other IDs the last undo or redo changed (the second ID list).
  virtual HRESULT ChangedIdCount(LONG* count) = 0;
  virtual HRESULT ChangedIds(LONG count, LONG* ids) = 0;
};
