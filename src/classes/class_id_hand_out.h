// HandOutClassId: a class ID handed out as a new class-identifier object (a UID made through the
// class table), as the class descriptions and the object classes answer their instance and extension
// class IDs. Stateless; any thread.
#pragma once

#include "com/interface_ptr.h"
#include "wendle/uid.h"

// *out = a new UID holding `classId` (subtype 0), one reference for the caller. S_OK; E_POINTER;
// the failure of the object's creation or of SetGuid (*out null).
inline HRESULT HandOutClassId(REFCLSID classId, IUID** out) noexcept {
  if (!out) return E_POINTER;
  *out = nullptr;
  InterfacePtr<IUID> made;
  HRESULT hr = made.CreateInstance(CLSID_UID, nullptr, CLSCTX_SERVER_CONTEXTS);
  if (SUCCEEDED(hr)) hr = made->SetGuid(classId, 0);
  if (SUCCEEDED(hr)) *out = made.Detach();
  return hr;
}
