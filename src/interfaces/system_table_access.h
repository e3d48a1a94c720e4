// ISystemTableAccess: how the system-table functions reach a workspace's row caches of its system
// tables (ten kinds, 0 GDB_FeatureDataset to 9 GDB_TopoRules) before they compose SQL, and the
// name look-ups that go through them. The workspace base implements it; callers query any
// workspace for it. Texts handed out are new BSTRs the caller frees. One thread. Declarations only.
#pragma once

#include "ole/unknown.h"

struct ISystemTableCache;  // the row caches of the system tables

KES_INTERFACE(ISystemTableAccess, "1698040d-dd38-4b50-9326-dfeaa60c4d38");
struct ISystemTableAccess : IUnknown {
  // The cache of kind `kind`: S_OK with a new reference; S_FALSE with null when the kind is outside
  // 0 to 9 or has no cache; E_POINTER.
  virtual HRESULT GetSystemTableCache(LONG kind, ISystemTableCache** cache) = 0;
  // Makes (or replaces) the cache of `kind`; drops it.
  virtual HRESULT CreateSystemTableCache(LONG kind) = 0;
  virtual HRESULT DropSystemTableCache(LONG kind) = 0;
  virtual HRESULT CreateAllSystemTableCaches() = 0;
  virtual HRESULT DropAllSystemTableCaches() = 0;
  // The stored name of dataset `name` in system table `table`, respectively of the row `id`: S_OK;
  // S_FALSE when not known.
  virtual HRESULT FindCachedDatasetName(BSTR table, BSTR name, BSTR* stored) = 0;
  virtual HRESULT FindCachedDatasetNameByID(BSTR table, LONG id, BSTR* stored) = 0;
};
