// DirtyAreaManager: the dirty region within a geometry, and the whole of it.
#include "topology/dirty_area_manager.h"

#include <utility>
#include <vector>

#include "com/class_ids.h"
#include "com/out_of_memory_guard.h"
#include "geometry/geometry.h"
#include "geometry/overlay.h"
#include "geometry/parts.h"
#include "geometry/shape_collection.h"
#include "geometry/spatial_reference.h"
#include "interfaces/rows.h"
#include "interfaces/topology_features.h"

namespace dirty_area_queries_detail {

// The union of the members of `pieces` as a new polygon in `reference`, handed out as IPolygonShape.
HRESULT UnionAsPolygon(IShapeCollection* pieces, ISpatialReference* reference, IPolygonShape** area) {
  InterfacePtr<IImportedGeometry> polygon, merged;
  HRESULT hr = polygon.CreateInstance(CLSID_PolygonGeometry, nullptr, CLSCTX_INPROC_SERVER);
  if (FAILED(hr)) return hr;
  if (FAILED(hr = polygon->SetSpatialReference(reference))) return hr;
  // The empty polygon only provides the overlay operation and the reference. The union is written
  // to `merged`, a separate object, and that is what the caller gets.
  auto overlay = InterfacePtr<IGeometryOverlay>::ConstructQuery(polygon);
  if (!overlay) return E_NOINTERFACE;
  if (FAILED(hr = overlay->UnionCollection(pieces, merged.Reset()))) return hr;
  return merged->QueryInterface(IID_IPolygonShape, reinterpret_cast<void**>(area));
}

// Every row of the dirty-area table, retired or not, as features.
HRESULT StoredFeatures(IDirtyAreaManager* manager, std::vector<InterfacePtr<IFeatureRow>>& features) {
  InterfacePtr<IEnumDirtyArea> rows;
  HRESULT hr = manager->EnumAllDirtyAreas(rows.Reset());
  if (FAILED(hr)) return hr;
  InterfacePtr<IDirtyAreaFeature> row;
  // The loop ends at the first result other than S_OK or at a null row. A failure is passed on
  // below, while a success code such as S_FALSE at the end of the rows becomes S_OK.
  while ((hr = rows->Next(row.Reset())) == S_OK && row) {
    auto feature = InterfacePtr<IFeatureRow>::ConstructQuery(row);
    if (!feature) return E_NOINTERFACE;
    features.push_back(std::move(feature));
  }
  return FAILED(hr) ? hr : S_OK;
}

}  // namespace dirty_area_queries_detail

namespace daqd = dirty_area_queries_detail;

// The answer is built in the spatial reference of `geometry`, not the manager's own. `*area` is
// cleared before the other checks, so an early failure leaves it null.
HRESULT DirtyAreaManager::GetDirtyArea(IImportedGeometry* geometry, IPolygonShape** area) {
  if (!area) return E_POINTER;
  *area = nullptr;
  if (!geometry) return E_INVALIDARG;
  InterfacePtr<ISpatialReference> reference;
  HRESULT hr = geometry->SpatialReference(reference.Reset());
  if (FAILED(hr)) return hr;
  return CollectDirtyArea(geometry, reference.Get(), area);
}

HRESULT DirtyAreaManager::GetAllDirtyAreas(IPolygonShape** area) {
  if (!area) return E_POINTER;
  *area = nullptr;
  // A null clip makes CollectDirtyArea skip the intersection, so whole shapes are united, here in
  // the manager's own reference.
  return CollectDirtyArea(nullptr, spatialReference_.Get(), area);
}

HRESULT DirtyAreaManager::CollectDirtyArea(IImportedGeometry* clip, ISpatialReference* reference,
                                           IPolygonShape** area) {
  return GuardOutOfMemory(IID_IDirtyAreaManager, [&]() -> HRESULT {
    auto pieces = InterfacePtr<IShapeCollection>::ConstructCreate(CLSID_ShapeCollection, nullptr, CLSCTX_INPROC_SERVER);
    auto collection = InterfacePtr<IImportedGeometry>::ConstructQuery(pieces);
    if (!pieces || !collection) return E_OUTOFMEMORY;
    HRESULT hr = collection->SetSpatialReference(reference);
    if (FAILED(hr)) return hr;
    std::vector<InterfacePtr<IFeatureRow>> rows;
    // Under change tracking the clip is handed on to the collecting call. StoredFeatures takes no
    // clip, so it reads rows far from it too, and they drop out below as empty intersections.
    if (FAILED(hr = changeTracking_ ? CollectTrackedFeatures(clip, rows) : daqd::StoredFeatures(this, rows))) return hr;
    for (const InterfacePtr<IFeatureRow>& feature : rows) {
      InterfacePtr<IImportedGeometry> shape;
      if (FAILED(hr = feature->ShapeCopy(shape.Reset()))) return hr;
      if (!shape) continue;
      if (clip) {
        auto overlay = InterfacePtr<IGeometryOverlay>::ConstructQuery(shape);
        if (!overlay) return E_NOINTERFACE;
        InterfacePtr<IImportedGeometry> inside;
        // Only overlap with area counts: squares spanning x 0 to 10 and x 10 to 20 share just an
        // edge, so the result is empty and the row adds nothing.
        if (FAILED(hr = overlay->Intersect(clip, kDimension2, inside.Reset()))) return hr;
        shape = inside;
      }
      // A row can hold an empty shape, for example after SubtractFromRow has removed its whole
      // area, so emptiness is tested even without a clip.
      VARIANT_BOOL empty = VARIANT_TRUE;
      if (FAILED(hr = shape->IsEmpty(&empty))) return hr;
      if (!empty && FAILED(hr = pieces->Add(shape.Get()))) return hr;
    }
    // The union also runs when no row contributed a piece; there is no separate result for
    // "nothing dirty".
    return daqd::UnionAsPolygon(pieces.Get(), reference, area);
  });
}
