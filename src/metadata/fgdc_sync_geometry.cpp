// FGDCSynchronizationHelper: the geometry items of a dataset (its kind, extent and spatial reference).
#include "geometry/envelope.h"
#include "geometry/spatial_reference.h"
#include "interfaces/classes.h"
#include "metadata/fgdc_synchronization_helper.h"
#include "wendle/variant.h"

HRESULT FGDCSynchronizationHelper::WriteGeometryItems(ISpatialExtentSource* dataset, IPropertyCollection* document) try {
  auto elements = InterfacePtr<IMetadataElements>::ConstructQuery(document);
  if (!elements) return E_NOINTERFACE;
  if (!dataset) return E_POINTER;
  InterfacePtr<IMetadataSyncAgent> synchronizer;
  HRESULT hr = fgdc_sync::SharedSynchronizer(synchronizer);
  if (FAILED(hr)) return hr;
  IMetadataSyncAgent* agent = synchronizer.Get();
  fgdc_sync::SendText(agent, elements.Get(), u"GeometryType", u"Vector");

  InterfacePtr<IImportedShape> extent;
  InterfacePtr<ISpatialReference> reference;
  VARIANT_BOOL empty = VARIANT_TRUE;
  if (FAILED(hr = dataset->Extent(extent.Reset())) || FAILED(hr = dataset->SpatialReference(reference.Reset())))
    return hr;
  if (!extent) return E_FAIL;
  if (FAILED(hr = extent->IsEmpty(&empty))) return hr;
  // The synchroniser reads the envelope while it handles the item and keeps no reference to it.
  if (!empty) fgdc_sync::SendItem(agent, elements.Get(), u"NativeExtent", Variant(static_cast<IUnknown*>(extent.Get())));
  if (!reference) return S_OK;
  VARIANT_BOOL defined = VARIANT_FALSE;
  if (FAILED(hr = reference->IsDefined(&defined))) return hr;
  if (!defined) return S_OK;
  fgdc_sync::SendItem(agent, elements.Get(), u"SpatialReference", Variant(static_cast<IUnknown*>(reference.Get())));
  return S_OK;
} catch (const std::bad_alloc&) {
  return E_OUTOFMEMORY;
}
