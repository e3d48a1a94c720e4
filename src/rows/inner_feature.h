// AggregateInnerFeature: the plain Feature that a feature kind built on it (coverage features,
// network features) aggregates and hands every interface it does not answer itself.
#pragma once

#include "com/class_ids.h"
#include "com/interface_ptr.h"
#include "interfaces/rows.h"

// Makes a Feature aggregated in `outer`: *inner receives its own IUnknown (the reference that keeps
// it) and *row its IFeatureRow, not counted (a counted one would count `outer`, which must not hold
// itself). The creation's or the query's failure is returned, and nothing is kept.
inline HRESULT AggregateInnerFeature(IUnknown* outer, InterfacePtr<IUnknown>* inner, IFeatureRow** row) {
  InterfacePtr<IUnknown> made;
  HRESULT hr = made.CreateInstance(CLSID_Feature, outer, CLSCTX_INPROC_SERVER);
  if (FAILED(hr)) return hr;
  IFeatureRow* found = nullptr;
  hr = made->QueryInterface(IID_IFeatureRow, reinterpret_cast<void**>(&found));
  if (FAILED(hr) || !found) return FAILED(hr) ? hr : E_NOINTERFACE;
  outer->Release();  // the query counted the controlling object
  *row = found;
  *inner = std::move(made);
  return S_OK;
}
