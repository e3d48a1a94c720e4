#include "metadata/fgdc_builders.h"

#include "wendle/bstring.h"
#include "wendle/string.h"
#include "wendle/variant.h"

namespace fgdc {

HRESULT WriteSyncText(IMetadataElements* document, const OLECHAR* path, const VARIANT& value) {
  if (!document || !path) return E_POINTER;
  const BString elementPath(path);
  return document->SetElement(elementPath, value, 0, 0, VARIANT_TRUE);
}

HRESULT WriteSyncString(IMetadataElements* document, const OLECHAR* path, const OLECHAR* text) try {
  const Variant value(text ? text : u"");
  return WriteSyncText(document, path, value);
} catch (const std::bad_alloc&) {
  return E_OUTOFMEMORY;
}

HRESULT WriteSyncNumber(IMetadataElements* document, const OLECHAR* path, double number) try {
  String text;
  text.Format(u"%f", number);
  return WriteSyncString(document, path, text.c_str());
} catch (const std::bad_alloc&) {
  return E_OUTOFMEMORY;
}

}  // namespace fgdc
