/*
 * Runs the opening steps of a metadata synchronisation in a fixed order, filling the caller's pass
 * as it goes, so an early return leaves the members obtained so far set.
 */
#include "datasets/metadata_sync_pass.h"

#include "com/class_ids.h"

HRESULT BeginMetadataSyncPass(IMetadataHolder* holder, LONG action, LONG interval, MetadataSyncPass& pass) noexcept {
  HRESULT hr = holder->GetMetadata(pass.document.Reset());
  if (FAILED(hr)) return hr;
  pass.elements = InterfacePtr<IXmlDocumentProperties>::ConstructQuery(pass.document);
  if (!pass.elements) return E_NOINTERFACE;
  if (FAILED(pass.writer.CreateInstance(CLSID_FGDCSynchronizationHelper, nullptr, CLSCTX_INPROC_SERVER)) ||
      !pass.writer) {
    return E_FAIL;
  }
  VARIANT_BOOL proceed = VARIANT_FALSE;
  if (FAILED(hr = pass.writer->BeginSync(pass.document.Get(), action, interval, &proceed))) return hr;
  // The refusal comes before the synchroniser is made and the environment items are written, so
  // neither happens on S_FALSE.
  if (!proceed) return S_FALSE;
  hr = pass.synchronizer.CreateInstance(CLSID_MetadataSynchronizer, nullptr, CLSCTX_INPROC_SERVER);
  if (FAILED(hr)) return hr;
  if (!pass.synchronizer) return E_FAIL;
  hr = pass.writer->WriteEnvironmentItems(pass.document.Get());
  return FAILED(hr) ? hr : S_OK;
}
