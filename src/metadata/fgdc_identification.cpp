// The FGDC synchronizer's identification builders: dataset name, language and metadata standard.
#include "com/interface_ptr.h"
#include "metadata/fgdc_builders.h"
#include "metadata/fgdc_core_builders.h"
#include "wendle/bstring.h"
#include "wendle/string.h"

namespace fgdc {

namespace {

// The value at `first`, then at `second`: the first failure.
HRESULT WriteTwice(IMetadataElements* document, const OLECHAR* first, const OLECHAR* second, const VARIANT& value) {
  HRESULT hr = WriteSyncText(document, first, value);
  if (FAILED(hr) || FAILED(hr = WriteSyncText(document, second, value))) return hr;
  return S_OK;
}

}  // namespace

HRESULT SyncDatasetName(IMetadataElements* document, const VARIANT& value) {
  return WriteTwice(document, u"idinfo/citation/citeinfo/title", u"idinfo/citation/citeinfo/ftname", value);
}

HRESULT SyncLanguage(IMetadataElements* document, const VARIANT& value) {
  return WriteTwice(document, u"idinfo/descript/langdata", u"metainfo/langmeta", value);
}

HRESULT SyncMetadataStandard(IMetadataElements* document, const VARIANT&) try {
  HRESULT hr = WriteSyncString(document, u"metainfo/metstdn", u"FGDC Content Standards for Digital Geospatial Metadata");
  if (FAILED(hr) || FAILED(hr = WriteSyncString(document, u"metainfo/metstdv", u"FGDC-STD-001-1998")) ||
      FAILED(hr = WriteSyncString(document, u"metainfo/mettc", u"local time")))
    return hr;
  // The extension an earlier pass wrote goes, unless a user edited its address (which took the mark).
  auto elements = InterfacePtr<IMetadataElementsEx>::ConstructQuery(document);
  if (!elements) return E_NOINTERFACE;
  hr = elements->DeleteWithAttribute(BString(u"metainfo/metextns/onlink"), BString(u"Sync"), BString(u"TRUE"),
                                     VARIANT_TRUE);
  if (FAILED(hr)) return hr;
  LONG kept = 0;
  if (FAILED(document->CountElements(BString(u"metainfo/metextns"), &kept)) || kept < 0) kept = 0;
  String path;
  path.Format(u"metainfo/metextns[%d]/onlink", kept);
  if (FAILED(hr = WriteSyncString(document, path.c_str(), kProfileAddress))) return hr;
  path.Format(u"metainfo/metextns[%d]/metprof", kept);
  return FAILED(hr = WriteSyncString(document, path.c_str(), u"VORN Metadata Profile")) ? hr : S_OK;
} catch (const std::bad_alloc&) {
  return E_OUTOFMEMORY;
}

}  // namespace fgdc
