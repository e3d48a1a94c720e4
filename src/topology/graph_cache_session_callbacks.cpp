// The graph-cache callbacks of GraphCacheSession: what the topology engine calls during
// GK_Graph_Get_Topo_Elements to read the member features over the extent, to number the elements it
// makes and to hand each edge and node back. Each answers {0, 0}, or {0, code} on a failure of its
// own (a failing search, a refused record, the receiver's failure); none lets an exception reach
// the engine. No callback checks for cancellation: a graph build has no cancel tracker.
#include <memory>
#include <utility>

#include "com/class_ids.h"
#include "geometry/geometry.h"
#include "geometry/shape_buffer.h"
#include "interfaces/filters.h"
#include "topoengine/gk_callbacks.h"
#include "topology/graph_cache_session.h"
#include "wendle/bstring.h"

namespace graph_cache_callbacks_detail {

// The filter of an iterator over `featureClass`: the features whose envelopes meet `envelope`
// (relation 2), their shapes in `reference` (when given).
HRESULT BuildGraphFilter(IGeometryClass* featureClass, IImportedShape* envelope, ISpatialReference* reference,
                         InterfacePtr<ISpatialRowFilter>* filter) {
  HRESULT hr = filter->CreateInstance(CLSID_SpatialFilter, nullptr, CLSCTX_INPROC_SERVER);
  BString shapeField;
  if (SUCCEEDED(hr)) hr = featureClass->ShapeFieldName(&shapeField);
  if (SUCCEEDED(hr) && reference) hr = (*filter)->SetOutputSpatialReference(shapeField, reference);
  if (SUCCEEDED(hr)) hr = (*filter)->SetGeometryField(shapeField);
  if (SUCCEEDED(hr)) hr = (*filter)->SetSpatialRelation(2);
  if (SUCCEEDED(hr)) hr = (*filter)->SetGeometry(envelope);
  return hr;
}

// The envelope of the engine's area buffer of `size` bytes, in `reference` (when given).
HRESULT AreaEnvelope(const uint8_t* area, int32_t size, ISpatialReference* reference,
                     InterfacePtr<IImportedShape>* envelope) {
  InterfacePtr<IShapeBuffer> polygon;
  HRESULT hr = polygon.CreateInstance(CLSID_PolygonGeometry, nullptr, CLSCTX_INPROC_SERVER);
  if (SUCCEEDED(hr)) hr = polygon->Import(area, size);
  InterfacePtr<IImportedGeometry> geometry;
  if (SUCCEEDED(hr)) hr = geometry.QueryFrom(polygon);
  if (SUCCEEDED(hr)) hr = geometry->Envelope(envelope->Reset());
  if (SUCCEEDED(hr) && reference) hr = (*envelope)->SetSpatialReference(reference);
  return hr;
}

}  // namespace graph_cache_callbacks_detail

// The callbacks, friends of the session.
struct GraphCacheCallbacks {
  static GK_Status GraphGetClasses(void* session, GK_ClassName*** out) {
    return GuardCallback([&]() -> GK_Status {
      auto* s = static_cast<GraphCacheSession*>(session);
      if (!s || !out) return {0, int32_t(E_POINTER)};
      return s->MakeClassRecords(s->classes.size(), out);
    });
  }

  // The area crosses with its size, which the import is told as it stands.
  static GK_Status AreaGetFeatureIterator(const uint8_t* area, int32_t areaSize, void* handle,
                                          GK_RETRIEVAL_TYPE /*retrieval*/, void** iterator) {
    return GuardCallback([&]() -> GK_Status {
      auto* classHandle = static_cast<EngineClassHandle*>(handle);
      if (!classHandle || !classHandle->featureClass || !iterator) return {0, int32_t(E_POINTER)};
      auto* s = static_cast<GraphCacheSession*>(classHandle->session);
      InterfacePtr<IImportedShape> envelope;
      HRESULT hr = graph_cache_callbacks_detail::AreaEnvelope(area, areaSize, s->SpatialReference(), &envelope);
      InterfacePtr<ISpatialRowFilter> filter;
      if (SUCCEEDED(hr))
        hr = graph_cache_callbacks_detail::BuildGraphFilter(classHandle->featureClass, envelope.Get(),
                                                            s->SpatialReference(), &filter);
      auto made = std::make_unique<GraphFeatureIterator>();
      made->session = s;
      if (SUCCEEDED(hr))
        hr = classHandle->featureClass->SearchFeatures(filter.Get(), VARIANT_TRUE, made->cursor.Reset());
      if (FAILED(hr)) return {0, int32_t(hr)};
      *iterator = made.get();
      s->iterators.push_back(std::move(made));
      return {0, 0};
    });
  }

  // The next feature in graph mode; at the end the cursor is released and the out feature is null.
  static GK_Status GetNextFeature(void* iterator, GK_Feature** out) {
    return GuardCallback([&]() -> GK_Status {
      auto* it = static_cast<GraphFeatureIterator*>(iterator);
      if (!it || !out) return {0, int32_t(E_POINTER)};
      *out = nullptr;
      if (!it->cursor) return {0, 0};
      InterfacePtr<IFeatureRow> feature;
      HRESULT hr = it->cursor->NextFeature(feature.Reset());
      if (FAILED(hr)) return {0, int32_t(hr)};
      if (hr != S_OK || !feature) {
        it->cursor = nullptr;
        return {0, 0};
      }
      auto record = std::make_unique<GK_Feature>();
      if (FAILED(hr = MakeGraphFeature(record.get(), feature.Get(), it->session->params.cluster_tolerance)))
        return {0, int32_t(hr)};
      *out = record.release();
      return {0, 0};
    });
  }

  // An edge or node: restored with the tolerance of the engine's graph record, in the session's
  // spatial reference, and handed to the receiver.
  static GK_Status ClassAddFeature(void* handle, GK_Feature* feature) {
    return GuardCallback([&]() -> GK_Status {
      auto* classHandle = static_cast<EngineClassHandle*>(handle);
      if (!classHandle || !classHandle->session || !feature) return {0, int32_t(E_POINTER)};
      auto* s = static_cast<GraphCacheSession*>(classHandle->session);
      const double tolerance = s->graph ? s->graph->restore_tolerance : s->params.cluster_tolerance;
      GraphRestoration element;
      HRESULT hr = RestoreGraphGeometry(*feature, tolerance, &element);
      if (SUCCEEDED(hr) && s->SpatialReference()) hr = element.geometry->SetSpatialReference(s->SpatialReference());
      if (SUCCEEDED(hr)) hr = s->receiver->AddElement(element);
      return StatusOf(hr);
    });
  }

  static GK_Status FidGetNew(void* session, int32_t /*unused*/, int32_t* objectId) {
    auto* s = static_cast<GraphCacheSession*>(session);
    if (!s || !objectId) return {0, int32_t(E_POINTER)};
    *objectId = s->nextFeatureId++;
    return {0, 0};
  }
};

void GraphCacheSession::RegisterGraphCacheCallbacks() noexcept {
  RegisterBaseCallbacks();
  GK_Engine_Register_CB_Graph_Get_Classes(&GraphCacheCallbacks::GraphGetClasses);
  GK_Engine_Register_CB_Area_Get_Feature_Iterator(&GraphCacheCallbacks::AreaGetFeatureIterator);
  GK_Engine_Register_CB_Get_Next_Feature(&GraphCacheCallbacks::GetNextFeature);
  GK_Engine_Register_CB_Class_Add_Feature(&GraphCacheCallbacks::ClassAddFeature);
  GK_Engine_Register_CB_Fid_Get_New(&GraphCacheCallbacks::FidGetNew);
}
