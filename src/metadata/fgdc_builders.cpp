/*
 * Turns item values into document text, and into objects for the section builders. Numbers are
 * formatted first, then pass through WriteSyncString, which wraps the text in a VARIANT, to
 * WriteSyncText, the one place here that calls SetElement. ObjectOfItem builds on ObjectOfValue
 * and adds the query for a particular interface.
 */
#include "metadata/fgdc_builders.h"

#include <new>

#include "com/interface_ptr.h"
#include "wendle/bstring.h"
#include "wendle/string.h"
#include "wendle/variant.h"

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
  // Success alone is not enough: a VT_UNKNOWN value may carry a null pointer, which counts as no
  // object.
  if (SUCCEEDED(VariantChangeType(&held, &value, 0, VT_UNKNOWN)) && held.vt == VT_UNKNOWN && held.punkVal) {
    *object = held.punkVal;
    // `held` is deliberately not cleared on this path: its reference now belongs to the caller.
    return S_OK;
  }
  VariantClear(&held);
  return E_FAIL;
}

namespace fgdc_builders_detail {

// `value` formatted by `format` and written as text.
template <class T>
HRESULT WriteSyncFormatted(IMetadataElements* document, const OLECHAR* path, const OLECHAR* format, T value) {
  try {
    String text;
    text.Format(format, value);
    return WriteSyncString(document, path, text.c_str());
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

}  // namespace fgdc_builders_detail

HRESULT WriteSyncInteger(IMetadataElements* document, const OLECHAR* path, LONG value) {
  return fgdc_builders_detail::WriteSyncFormatted(document, path, u"%d", value);
}

HRESULT WriteSyncReal(IMetadataElements* document, const OLECHAR* path, double value) {
  return fgdc_builders_detail::WriteSyncFormatted(document, path, u"%f", value);
}

HRESULT ObjectOfItem(const VARIANT& value, REFIID iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  InterfacePtr<IUnknown> unknown;
  if (FAILED(ObjectOfValue(value, unknown.Reset()))) return E_FAIL;
  // The caller keeps the reference QueryInterface took, while `unknown` releases its own on
  // return.
  return SUCCEEDED(unknown->QueryInterface(iid, object)) ? S_OK : E_FAIL;
}

HRESULT WriteSyncString(IMetadataElements* document, const OLECHAR* path, const OLECHAR* text) try {
  // Null text is written as empty text, so the element is still set.
  const Variant value(text ? text : u"");
  return WriteSyncText(document, path, value);
} catch (const std::bad_alloc&) {
  return E_OUTOFMEMORY;
}

}  // namespace fgdc
