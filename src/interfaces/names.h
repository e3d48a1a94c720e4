// The name objects' interface and the list of them: INameMoniker is answered by every name object
// (a persisted reference to a workspace or dataset that can open it again); IEnumNameMoniker walks
// a list of names and INameMonikerList fills and thins it (NamesEnumerator of src/schema answers
// both; the replica description fills one with the names of its datasets). Interface pointers
// handed out carry a new reference; texts are new BSTRs the caller frees. Used by one thread at a
// time. Declarations only.
#pragma once

#include "ole/unknown.h"

KES_INTERFACE(INameMoniker, "6798a886-e15f-4719-96db-97935f1eb4db");
struct INameMoniker : IUnknown {
  // A free text kept with the name and persisted, never interpreted. Put: E_POINTER for null.
  virtual HRESULT PutMonikerText(BSTR text) = 0;
  virtual HRESULT MonikerText(BSTR* text) = 0;
  // Opens the named workspace or dataset; *object is null first. S_OK; E_POINTER; the failure.
  virtual HRESULT Open(IUnknown** object) = 0;
};

KES_INTERFACE(IEnumNameMoniker, "c04fa737-98dc-496d-960f-0bb3719b7c55");
struct IEnumNameMoniker : IUnknown {
  // *name is null first; S_OK with the next name, S_FALSE at the end. E_POINTER.
  virtual HRESULT Next(INameMoniker** name) = 0;
  // The next Next answers the first name. S_OK.
  virtual HRESULT Reset() = 0;
};

KES_INTERFACE(INameMonikerList, "70885c54-7fad-43d9-a25d-97d3187afffb");
struct INameMonikerList : IUnknown {
  // Appends `name` (a reference is taken). S_OK; E_INVALIDARG for null.
  virtual HRESULT Add(INameMoniker* name) = 0;
  // Takes `name` (this very pointer) out of the list. S_OK; S_FALSE when absent; E_INVALIDARG.
  virtual HRESULT Remove(INameMoniker* name) = 0;
  // Takes out the name the last Next answered. S_OK; S_FALSE when there is none.
  virtual HRESULT RemoveCurrent() = 0;
};
