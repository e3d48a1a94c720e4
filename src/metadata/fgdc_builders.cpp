#include "metadata/fgdc_builders.h"

#include "wendle/bstring.h"

namespace fgdc {

HRESULT WriteSyncText(IMetadataElements* document, const OLECHAR* path, const VARIANT& value) {
  if (!document || !path) return E_POINTER;
  const BString elementPath(path);
  return document->SetElement(elementPath, value, 0, 0, VARIANT_TRUE);
}

}  // namespace fgdc
