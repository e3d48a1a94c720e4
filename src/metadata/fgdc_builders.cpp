#include "metadata/fgdc_builders.h"

#include <new>

#include "wendle/bstring.h"

namespace fgdc {

HRESULT WriteSyncText(IMetadataElements* document, const OLECHAR* path, const VARIANT& value) try {
  if (!document || !path) return E_POINTER;
  const BString elementPath(path);
  return document->SetElement(elementPath, value, 0, 0, VARIANT_TRUE);
} catch (const std::bad_alloc&) {
  return E_OUTOFMEMORY;
}

HRESULT ObjectOfValue(const VARIANT& value, IUnknown** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (value.vt == VT_EMPTY) return E_FAIL;
  VARIANT held;  // a reference of its own, taken by the conversion (also from VT_UNKNOWN itself)
  VariantInit(&held);
  if (SUCCEEDED(VariantChangeType(&held, &value, 0, VT_UNKNOWN)) && held.vt == VT_UNKNOWN && held.punkVal) {
    *object = held.punkVal;
    return S_OK;
  }
  VariantClear(&held);
  return E_FAIL;
}

}  // namespace fgdc
