/*
 * Passes interface queries that reach QueryOtherInterface to an aggregated Feature, while the
 * associated object is only stored and handed back.
 */
#include "rows/coverage_annotation_feature.h"

#include "com/class_ids.h"

CoverageAnnotationFeature::~CoverageAnnotationFeature() {
  associated_ = nullptr;
  inner_ = nullptr;
}

HRESULT CoverageAnnotationFeature::FinalConstruct() noexcept {
  // Aggregation may add and release references on the outer object; without this extra one the
  // count could fall to zero and destroy the half-built object.
  InnerUnknown()->AddRef();
  const HRESULT hr = inner_.CreateInstance(CLSID_Feature, OuterUnknown(), CLSCTX_INPROC_SERVER);
  InnerUnknown()->Release();
  return hr;
}

HRESULT CoverageAnnotationFeature::QueryOtherInterface(REFIID iid, void** out) noexcept {
  // Without an inner feature, the base class answers.
  if (!inner_) return ComObjectOn::QueryOtherInterface(iid, out);
  return inner_->QueryInterface(iid, out);
}

HRESULT CoverageAnnotationFeature::GetAssociatedObject(IUnknown** object) {
  if (!object) return E_POINTER;
  *object = InterfacePtr<IUnknown>(associated_).Detach();
  return S_OK;
}

HRESULT CoverageAnnotationFeature::PutAssociatedObject(IUnknown* object) {
  if (object != associated_.Get()) associated_ = InterfacePtr<IUnknown>(object);
  return S_OK;
}

ComObjectBase* CreateCoverageAnnotationFeature(IUnknown* outer) {
  return NewComObject<CoverageAnnotationFeature>(outer);
}
