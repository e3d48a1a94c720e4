/*
 * Keeps a VARIANT and two flags for one property: values pass in and out through VariantCopy, so
 * strings and arrays are duplicated and interface pointers gain a reference, while flags are plain
 * assignments.
 */
#include "datasets/workspace_property.h"

#include "ole/hand_out.h"

HRESULT WorkspaceProperty::Create(const VARIANT& value, VARIANT_BOOL firstFlag, VARIANT_BOOL secondFlag,
                                  IWorkspaceProperty** property) {
  if (!property) return E_POINTER;
  *property = nullptr;
  WorkspaceProperty* made = NewComObject<WorkspaceProperty>(nullptr);
  if (!made) return E_OUTOFMEMORY;
  // The caller's pointer stays null until this copy has succeeded, so on failure the new object
  // can be destroyed with nobody holding it.
  const HRESULT hr = VariantCopy(&made->value_, &value);
  if (FAILED(hr)) {
    made->Destroy();
    return hr;
  }
  made->firstFlag_ = firstFlag;
  made->secondFlag_ = secondFlag;
  *property = made;
  return S_OK;
}

HRESULT WorkspaceProperty::Value(VARIANT* value) {
  if (!value) return E_POINTER;
  return VariantCopy(value, &value_);
}

HRESULT WorkspaceProperty::PutValue(VARIANT value) {
  // Once this succeeds the previous value is gone, even if the copy then fails.
  const HRESULT hr = VariantClear(&value_);
  return FAILED(hr) ? hr : VariantCopy(&value_, &value);
}

HRESULT WorkspaceProperty::FirstFlag(VARIANT_BOOL* flag) { return HandOutValue(firstFlag_, flag); }

HRESULT WorkspaceProperty::SetFirstFlag(VARIANT_BOOL flag) {
  firstFlag_ = flag;
  return S_OK;
}

HRESULT WorkspaceProperty::IsSupported(VARIANT_BOOL* supported) { return HandOutValue(secondFlag_, supported); }

HRESULT WorkspaceProperty::SetIsSupported(VARIANT_BOOL supported) {
  secondFlag_ = supported;
  return S_OK;
}

ComObjectBase* CreateWorkspaceProperty(IUnknown* outer) { return CreateComObject<WorkspaceProperty>(outer); }
