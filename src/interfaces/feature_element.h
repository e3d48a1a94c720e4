// The feature element's two interfaces: a client-side value that pairs a feature with a geometry,
// a further element and an integer setting. FeatureElement (rows/feature_element.h) answers both;
// the library itself creates and reads none. Getters hand out new references. Declarations only.
#pragma once

#include "ole/unknown.h"

struct IFeatureRow;        // interfaces/rows.h
struct IImportedGeometry;  // geometry/geometry.h

// Reading a feature element.
KES_INTERFACE(IFeatureElement, "13d5b44a-f938-42cf-8ae7-a7d9b96eea98");
struct IFeatureElement : IUnknown {
  // The held feature as IFeatureRow. E_POINTER; else *feature is null first, S_FALSE when none is
  // held, otherwise the held object's QueryInterface answer.
  virtual HRESULT GetFeature(IFeatureRow** feature) = 0;
  // The setting (32 when new). S_OK; E_POINTER.
  virtual HRESULT GetSetting(LONG* setting) = 0;
  // The held geometry as IImportedGeometry; answers as GetFeature does.
  virtual HRESULT GetGeometry(IImportedGeometry** geometry) = 0;
  // The held further element as IFeatureElement; answers as GetFeature does.
  virtual HRESULT GetElement(IFeatureElement** element) = 0;
};

// Changing a feature element. The object setters hold `object` (null empties the field) without
// asking it for any interface; setting the object already held changes nothing. All answer S_OK.
KES_INTERFACE(IFeatureElementEdit, "92b28034-4a3e-4b43-9f77-9c3c7618d22f");
struct IFeatureElementEdit : IUnknown {
  virtual HRESULT SetFeature(IUnknown* feature) = 0;
  virtual HRESULT SetSetting(LONG setting) = 0;
  virtual HRESULT SetGeometry(IUnknown* geometry) = 0;
  virtual HRESULT SetElement(IUnknown* element) = 0;
};
