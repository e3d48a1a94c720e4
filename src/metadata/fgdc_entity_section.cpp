/*
 * Fixes the entity's path once, at construction, then writes the entity's name under it in two
 * places, stopping at the first call that fails.
 */
#include "metadata/fgdc_entity_section.h"

#include "com/interface_ptr.h"
#include "interfaces/workspace.h"
#include "wendle/bstring.h"
#include "wendle/variant.h"

namespace fgdc {

EntitySection::EntitySection(IMetadataElements* document, LONG index) : document_(document) {
  entity_.Format(u"eainfo/detailed[%d]", index);
}

HRESULT EntitySection::WriteName(IUnknown* object) const {
  if (!document_) return E_POINTER;
  auto dataset = InterfacePtr<IDataset>::ConstructQuery(object);
  if (!dataset) return S_OK;
  BString name;
  HRESULT hr = dataset->Name(&name);
  if (FAILED(hr)) return hr;
  const Variant text = Variant::FromBSTR(name);
  // The attribute goes first, so a failure here leaves "enttyp/enttypl" as it was.
  hr = document_->SetElementAttribute(BString(entity_), BString(u"Name"), text, 0);
  if (SUCCEEDED(hr)) hr = Write(text, u"enttyp/enttypl");
  return hr;
}

}  // namespace fgdc
