// PlainFeatureRowOps: IObjectRow and IFeatureRow of a provider's plain row (a row of a plain table,
// no class's object), for both providers' rows. Class answers E_FAIL (a plain table is no object
// class); ShapeCopy a duplicate of Shape's; SetShape puts the shape into the shape field (VT_NULL for
// none); Extent Shape's envelope; FeatureType 1 (simple features); both interfaces are answered only
// while the row's table has a shape field. Derived gives ShapeField() (-1: none), IsDeleted(),
// Shape and PutValue. ShapeOfCell is Shape's answer from the shape field's cell. Stateless beyond
// the row.
#pragma once

#include "com/error_codes.h"
#include "com/interface_ptr.h"
#include "common/report_failure.h"
#include "geometry/envelope.h"
#include "geometry/geometry.h"
#include "interfaces/rows.h"
#include "wendle/duplicable.h"
#include "wendle/variant.h"

template <class Derived, class Base>
class PlainFeatureRowOps : public Base {
 public:
  HRESULT Class(IObjectClassSchema** objectClass) override {
    if (!objectClass) return E_POINTER;
    *objectClass = nullptr;
    return ReportFailure(E_FAIL, IID_IObjectRow, u"the table is not an object class");
  }
  HRESULT ShapeCopy(IImportedGeometry** shape) override {
    InterfacePtr<IImportedGeometry> own;
    HRESULT hr = Self().Shape(own.Reset());
    if (FAILED(hr)) return hr;
    auto duplicable = InterfacePtr<IDuplicable>::ConstructQuery(own);
    InterfacePtr<IUnknown> copy;
    hr = duplicable ? duplicable->Duplicate(copy.Reset()) : E_NOINTERFACE;
    if (SUCCEEDED(hr)) hr = copy->QueryInterface(uuidof<IImportedGeometry>(), reinterpret_cast<void**>(shape));
    return FAILED(hr) ? ReportFailure(hr, IID_IFeatureRow, u"the shape cannot be copied") : S_OK;
  }
  HRESULT SetShape(IImportedGeometry* shape) override {
    const LONG field = Self().ShapeField();
    if (field < 0) return ReportFailure(E_FAIL, IID_IFeatureRow, u"the row has no shape field");
    if (Self().IsDeleted()) return ReportFailure(kRowDeleted, IID_IFeatureRow, {});
    Variant value;
    if (shape) {
      value = Variant(static_cast<IUnknown*>(shape));
    } else {
      value.vt = VT_NULL;
    }
    return Self().PutValue(field, value);
  }
  HRESULT Extent(IImportedShape** extent) override {
    if (!extent) return E_POINTER;
    *extent = nullptr;
    InterfacePtr<IImportedGeometry> shape;
    HRESULT hr = Self().Shape(shape.Reset());
    if (SUCCEEDED(hr)) hr = shape->Envelope(extent);
    return FAILED(hr) ? ReportFailure(hr, IID_IFeatureRow, u"the shape has no envelope") : S_OK;
  }
  HRESULT FeatureType(LONG* type) override {
    if (!type) return E_POINTER;
    *type = 1;
    return S_OK;
  }

  // The shape `cell` (the shape field's, null for none) holds, into *shape. S_OK; E_FAIL (reported)
  // for a cell without a geometry.
  static HRESULT ShapeOfCell(const VARIANT* cell, IImportedGeometry** shape) {
    *shape = nullptr;
    if (!cell || cell->vt != VT_UNKNOWN || !cell->punkVal ||
        FAILED(cell->punkVal->QueryInterface(uuidof<IImportedGeometry>(), reinterpret_cast<void**>(shape))))
      return ReportFailure(E_FAIL, IID_IFeatureRow, u"the row holds no shape");
    return S_OK;
  }

 protected:
  using Base::Base;

  void* FindInterface(REFIID iid) noexcept override {
    if ((iid == uuidof<IFeatureRow>() || iid == uuidof<IObjectRow>()) && Self().ShapeField() < 0) return nullptr;
    return Base::FindInterface(iid);
  }

 private:
  Derived& Self() noexcept { return static_cast<Derived&>(*this); }
};
