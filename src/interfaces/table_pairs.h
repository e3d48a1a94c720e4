// Pairs of tables collected and walked again in the order they were added: a client moving open
// tables to another version of their workspace adds (the table as it was, the table re-opened in
// the other version) through ITablePairCollect and walks the pairs through ITablePairEnum.
// EnumTableVersionChanges (src/editing, creatable) answers both. Either member of a pair may be
// null. Interface pointers handed out carry a new reference. One thread. Declarations only.
#pragma once

#include "ole/unknown.h"

struct IRowTable;  // interfaces/tables.h

KES_INTERFACE(ITablePairEnum, "d0662ebb-9347-4b01-a5fd-211970dd5adc");
struct ITablePairEnum : IUnknown {
  // Both out-pointers are cleared first (E_POINTER when either is null); S_OK with the next pair,
  // S_FALSE after the last one.
  virtual HRESULT Next(IRowTable** first, IRowTable** second) = 0;
  // The next Next answers the first pair. S_OK.
  virtual HRESULT Reset() = 0;
};

KES_INTERFACE(ITablePairCollect, "6109e49a-4c3a-49a1-8ad9-c01d85a92f56");
struct ITablePairCollect : IUnknown {
  // Appends the pair (references taken; no duplicate check). S_OK; E_OUTOFMEMORY (nothing added).
  virtual HRESULT Add(IRowTable* first, IRowTable* second) = 0;
  // Releases every pair and moves the walk to the start. S_OK.
  virtual HRESULT RemoveAll() = 0;
};
