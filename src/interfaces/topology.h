// The interfaces of a topology that its member feature classes call. A topology answers them; a
// member class relays its ITopologyMemberForward calls to ITopologyMemberEdits, passing itself as the
// class argument. Argument objects are handed over for the call only. Used by one thread at a time.
// Declarations only.
#pragma once

#include "ole/unknown.h"

struct IStoredRow;         // interfaces/rows.h
struct IRowTable;          // interfaces/tables.h
struct IImportedGeometry;  // geometry/geometry.h

// Per-object calls a member class forwards to its topology. The three calls without arguments are
// accepted with S_OK and have no effect; the other three answer the topology's own work on the
// object `oid` of `memberClass`.
KES_INTERFACE(ITopologyMemberEdits, "50032394-f7d8-47ae-a222-aae8275ca424");
struct ITopologyMemberEdits : IUnknown {
  virtual HRESULT ReservedMemberEdit1() = 0;
  virtual HRESULT ReservedMemberEdit2() = 0;
  virtual HRESULT ReservedMemberEdit3() = 0;
  virtual HRESULT RowDirty(IStoredRow* row, IRowTable* memberClass, LONG oid) = 0;
  virtual HRESULT ShapeDeleted(IImportedGeometry* shape, IRowTable* memberClass, LONG oid) = 0;
  virtual HRESULT RowChanged(IStoredRow* row, IRowTable* memberClass, LONG oid) = 0;
};
// The member class's name for the same interface.
using ITopologyForwardTarget = ITopologyMemberEdits;
