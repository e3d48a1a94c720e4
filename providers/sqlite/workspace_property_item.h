// WorkspacePropertyItem: one numbered property of a workspace as IWorkspaceProperties hands it out:
// a value and two flags, the second telling whether the workspace supports the property. The
// workspace makes one per request, filled; the caller owns it. Used by one thread at a time.
#pragma once

#include "com/object_base.h"
#include "interfaces/provider.h"
#include "wendle/variant.h"

class WorkspacePropertyItem final : public ComObject<IWorkspaceProperty> {
 public:
  explicit WorkspacePropertyItem(IUnknown* outer) noexcept : ComObjectOn(outer) {}

  // A new item holding `value`, supported or not, as IWorkspaceProperty in *property. S_OK;
  // E_POINTER; E_OUTOFMEMORY.
  static HRESULT Create(const VARIANT& value, bool supported, IWorkspaceProperty** property);

  HRESULT Value(VARIANT* value) override;
  HRESULT PutValue(VARIANT value) override;
  HRESULT FirstFlag(VARIANT_BOOL* flag) override;
  HRESULT SetFirstFlag(VARIANT_BOOL flag) override;
  HRESULT IsSupported(VARIANT_BOOL* supported) override;
  HRESULT SetIsSupported(VARIANT_BOOL supported) override;

 private:
  Variant value_;
  VARIANT_BOOL firstFlag_ = VARIANT_FALSE;
  VARIANT_BOOL supported_ = VARIANT_FALSE;
};
