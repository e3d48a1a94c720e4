// The FGDC transfer-size builder: the dataset's size in megabytes, as the synchronization pass made
// its text, into both size elements of the digital transfer, each judged by its own sync mark.
#include "metadata/fgdc_builders.h"

namespace fgdc {

HRESULT SyncDatasetSize(IMetadataElements* document, const VARIANT& value) {
  HRESULT hr = WriteSyncText(document, u"distinfo/stdorder/digform/digtinfo/transize", value);
  if (SUCCEEDED(hr)) hr = WriteSyncText(document, u"distinfo/stdorder/digform/digtinfo/dssize", value);
  return FAILED(hr) ? hr : S_OK;
}

}  // namespace fgdc
