/*
 * Makes one property object holding a copy of the caller's value, and serves that value and two
 * flags through getters and plain setters.
 */
#include "sqlite/workspace_property_item.h"

#include "wendle/hand_out.h"

HRESULT WorkspacePropertyItem::Create(const VARIANT& value, bool supported, IWorkspaceProperty** property) {
  if (!property) return E_POINTER;
  *property = nullptr;
  WorkspacePropertyItem* made = NewComObject<WorkspacePropertyItem>(nullptr);
  if (!made) return E_OUTOFMEMORY;
  // Nobody else has seen the new object yet, so it is destroyed here; whatever the copy's failure
  // was, the caller gets E_OUTOFMEMORY.
  if (FAILED(VariantCopy(&made->value_, &value))) {
    made->Destroy();
    return E_OUTOFMEMORY;
  }
  made->supported_ = supported ? VARIANT_TRUE : VARIANT_FALSE;
  *property = made;
  return S_OK;
}

HRESULT WorkspacePropertyItem::Value(VARIANT* value) {
  if (!value) return E_POINTER;
  // VariantCopy clears its target first, so an uninitialised caller's VARIANT must be made empty;
  // contents it already held are not freed.
  VariantInit(value);
  return VariantCopy(value, &value_);
}

HRESULT WorkspacePropertyItem::PutValue(VARIANT value) { return VariantCopy(&value_, &value); }
HRESULT WorkspacePropertyItem::FirstFlag(VARIANT_BOOL* flag) { return HandOutValue(firstFlag_, flag); }

HRESULT WorkspacePropertyItem::SetFirstFlag(VARIANT_BOOL flag) {
  firstFlag_ = flag;
  return S_OK;
}

HRESULT WorkspacePropertyItem::IsSupported(VARIANT_BOOL* supported) { return HandOutValue(supported_, supported); }

HRESULT WorkspacePropertyItem::SetIsSupported(VARIANT_BOOL supported) {
  supported_ = supported;
  return S_OK;
}
