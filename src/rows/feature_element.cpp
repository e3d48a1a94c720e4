// FeatureElement: getters query the held object for the interface they hand out; setters hold.
#include "rows/feature_element.h"

#include "geometry/geometry.h"
#include "interfaces/rows.h"
#include "ole/hand_out.h"

namespace {

// *out = the held object's I: E_POINTER without out-pointer; null and S_FALSE when nothing is held;
// otherwise the query's answer.
template <class I>
HRESULT HandOutHeldAs(const InterfacePtr<IUnknown>& held, I** out) noexcept {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!held) return S_FALSE;
  return held->QueryInterface(uuidof<I>(), reinterpret_cast<void**>(out));
}

}  // namespace

HRESULT FeatureElement::GetFeature(IFeatureRow** feature) { return HandOutHeldAs(feature_, feature); }

HRESULT FeatureElement::GetSetting(LONG* setting) { return HandOutValue(setting_, setting); }

HRESULT FeatureElement::GetGeometry(IImportedGeometry** geometry) { return HandOutHeldAs(geometry_, geometry); }

HRESULT FeatureElement::GetElement(IFeatureElement** element) { return HandOutHeldAs(element_, element); }

HRESULT FeatureElement::SetFeature(IUnknown* feature) {
  feature_.Assign(feature);
  return S_OK;
}

HRESULT FeatureElement::SetSetting(LONG setting) {
  setting_ = setting;
  return S_OK;
}

HRESULT FeatureElement::SetGeometry(IUnknown* geometry) {
  geometry_.Assign(geometry);
  return S_OK;
}

HRESULT FeatureElement::SetElement(IUnknown* element) {
  element_.Assign(element);
  return S_OK;
}

ComObjectBase* CreateFeatureElement(IUnknown* outer) { return CreateComObject<FeatureElement>(outer); }
