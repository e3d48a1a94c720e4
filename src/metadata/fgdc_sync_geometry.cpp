// FGDCSynchronizationHelper: the geometry items of a dataset (its kind, extent and spatial reference).
#include "com/class_ids.h"
#include "geometry/coordinate_frames.h"
#include "geometry/envelope.h"
#include "geometry/spatial_reference.h"
#include "interfaces/classes.h"
#include "metadata/fgdc_synchronization_helper.h"
#include "wendle/bstring.h"
#include "wendle/string.h"
#include "wendle/variant.h"

namespace fgdc_sync_geometry_detail {

// The geographic system beneath a projected one as a spatial reference of its own, made from the
// base's EPSG code. S_OK with *geographic set; S_FALSE (*geographic null) when the base has no code,
// so there is no system to project into; the failure of a step.
HRESULT GeographicBaseReference(IProjectedFrame* projected, InterfacePtr<ISpatialReference>& geographic) {
  geographic = nullptr;
  InterfacePtr<IGeographicFrame> base;
  HRESULT hr = projected->GeographicBase(base.Reset());
  if (FAILED(hr)) return hr;
  if (!base) return E_FAIL;
  LONG code = 0;
  if (FAILED(hr = base->FactoryCode(&code))) return hr;
  if (code <= 0) return S_FALSE;
  InterfacePtr<ISpatialReference> made;
  if (FAILED(hr = made.CreateInstance(CLSID_SpatialReference, nullptr, CLSCTX_INPROC_SERVER))) return hr;
  if (!made) return E_FAIL;
  String definition;
  definition.Format(u"EPSG:%d", code);
  if (FAILED(hr = made->SetDefinition(BString(definition.c_str())))) return hr;
  geographic = made;
  return S_OK;
}

// The extent projected in place into `geographic`. An extent that carries no spatial reference is in
// the dataset's (`native`), which it is given first so that the projection knows where it starts.
HRESULT ProjectExtent(IImportedShape* extent, ISpatialReference* native, ISpatialReference* geographic) {
  InterfacePtr<ISpatialReference> carried;
  HRESULT hr = extent->SpatialReference(carried.Reset());
  if (FAILED(hr)) return hr;
  if (!carried && FAILED(hr = extent->SetSpatialReference(native))) return hr;
  return extent->Project(geographic);
}

}  // namespace fgdc_sync_geometry_detail

HRESULT FGDCSynchronizationHelper::WriteGeometryItems(ISpatialExtentSource* dataset, IPropertyCollection* document) try {
  using namespace fgdc_sync_geometry_detail;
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
  // The synchroniser reads the envelope while it handles the item and keeps no reference to it, so
  // the same object can be projected for the geographic extent afterwards.
  if (!empty) fgdc_sync::SendItem(agent, elements.Get(), u"NativeExtent", Variant(static_cast<IUnknown*>(extent.Get())));
  if (!reference || InterfacePtr<IUndefinedFrame>::ConstructQuery(reference)) return S_OK;

  // A projected system's extent goes into its geographic base; a geographic one's is sent as it is.
  bool geographicKnown = true;
  InterfacePtr<ISpatialReference> geographic;
  if (auto projected = InterfacePtr<IProjectedFrame>::ConstructQuery(reference)) {
    if (FAILED(hr = GeographicBaseReference(projected.Get(), geographic))) return hr;
    geographicKnown = hr == S_OK;
  } else if (!InterfacePtr<IGeographicFrame>::ConstructQuery(reference)) {
    return E_FAIL;
  }
  if (!empty && geographicKnown) {
    if (geographic && FAILED(hr = ProjectExtent(extent.Get(), reference.Get(), geographic.Get()))) return hr;
    fgdc_sync::SendItem(agent, elements.Get(), u"DDExtent", Variant(static_cast<IUnknown*>(extent.Get())));
  }
  fgdc_sync::SendItem(agent, elements.Get(), u"SpatialReference", Variant(static_cast<IUnknown*>(reference.Get())));
  return S_OK;
} catch (const std::bad_alloc&) {
  return E_OUTOFMEMORY;
}
