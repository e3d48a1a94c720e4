// WorkspaceProperty: one numbered property of a workspace as IWorkspaceProperties hands it out: a
// value and two flags whose meaning the workspace gives (its providers: the second flag tells
// whether the workspace supports the property). The workspace makes one per request and the caller
// owns it. Creatable (CLSID_WorkspaceProperty): a new one holds an empty value and TRUE for both
// flags. One thread at a time.
#pragma once

#include "com/object_base.h"
#include "interfaces/provider.h"
#include "wendle/variant.h"

class WorkspaceProperty final : public ComObject<IWorkspaceProperty> {
 public:
  explicit WorkspaceProperty(IUnknown* outer) noexcept : ComObjectOn(outer) {}

  // A new property holding a copy of `value` and the two flags, as IWorkspaceProperty in *property.
  // S_OK; E_POINTER; E_OUTOFMEMORY or the copy's failure (*property null).
  static HRESULT Create(const VARIANT& value, VARIANT_BOOL firstFlag, VARIANT_BOOL secondFlag,
                        IWorkspaceProperty** property);

  // Value: a copy of the value into *value, which must hold a valid (or empty) VARIANT: it is
  // cleared first. The copy's answer; E_POINTER. PutValue: the held value cleared and `value`
  // copied in; the failure of either is answered.
  HRESULT Value(VARIANT* value) override;
  HRESULT PutValue(VARIANT value) override;
  // The flags: getters E_POINTER for a null out; setters take any value. S_OK.
  HRESULT FirstFlag(VARIANT_BOOL* flag) override;
  HRESULT SetFirstFlag(VARIANT_BOOL flag) override;
  HRESULT IsSupported(VARIANT_BOOL* supported) override;
  HRESULT SetIsSupported(VARIANT_BOOL supported) override;

 private:
  Variant value_;
  VARIANT_BOOL firstFlag_ = VARIANT_TRUE;
  VARIANT_BOOL secondFlag_ = VARIANT_TRUE;
};
