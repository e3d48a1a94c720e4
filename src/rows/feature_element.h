// FeatureElement: the creatable value object that pairs a feature with a geometry, a further
// element and an integer setting for clients that pass such pairs around. Clients create it by class
// ID and fill it through IFeatureElementEdit; the library keeps none. It holds one counted reference
// to each object set, released when it goes. Not copyable; the creator's thread.
#pragma once

#include "com/interface_ptr.h"
#include "com/object_base.h"
#include "interfaces/feature_element.h"

class FeatureElement final : public ComObject<IFeatureElement, IFeatureElementEdit> {
 public:
  explicit FeatureElement(IUnknown* outer) noexcept : ComObjectOn(outer) {}

  // IFeatureElement (contracts in interfaces/feature_element.h).
  HRESULT GetFeature(IFeatureRow** feature) override;
  HRESULT GetSetting(LONG* setting) override;
  HRESULT GetGeometry(IImportedGeometry** geometry) override;
  HRESULT GetElement(IFeatureElement** element) override;

  // IFeatureElementEdit.
  HRESULT SetFeature(IUnknown* feature) override;
  HRESULT SetSetting(LONG setting) override;
  HRESULT SetGeometry(IUnknown* geometry) override;
  HRESULT SetElement(IUnknown* element) override;

 private:
  ~FeatureElement() override = default;

  InterfacePtr<IUnknown> feature_;
  InterfacePtr<IUnknown> geometry_;
  InterfacePtr<IUnknown> element_;
  LONG setting_ = 32;
};

ComObjectBase* CreateFeatureElement(IUnknown* outer);
