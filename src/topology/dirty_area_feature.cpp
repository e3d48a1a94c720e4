/*
 * Reads and writes the retired flag of a dirty-area row as the integer column IsRetired, through
 * the column helpers of its base class.
 */
#include "topology/dirty_area_feature.h"

#include "wendle/variant.h"

HRESULT DirtyAreaFeature::IsRetired(VARIANT_BOOL* retired) {
  if (!retired) return E_POINTER;
  *retired = VARIANT_FALSE;
  Variant value;
  HRESULT hr = ReadColumn(u"IsRetired", &value);
  if (FAILED(hr)) return hr;
  // Anything but a 32-bit integer 1, NULL included, reads as not retired.
  if (value.vt == VT_I4 && value.lVal == 1) *retired = VARIANT_TRUE;
  return S_OK;
}

HRESULT DirtyAreaFeature::SetIsRetired(VARIANT_BOOL retired) {
  return WriteIntegerColumn(u"IsRetired", retired ? 1 : 0);
}

ComObjectBase* CreateDirtyAreaFeature(IUnknown* outer) { return NewComObject<DirtyAreaFeature>(outer); }
