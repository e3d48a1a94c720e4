// CustomComplexJunction: a client's custom complex junction, as a test builds one. It aggregates the
// library's ComplexJunctionFeature (every interface it does not answer is the inner feature's) and
// supplies ICustomConnectionPoints: connection points at fixed offsets from the feature's shape
// (of a point shape; from (0, 0) otherwise), and ICustomJunctionHook; it sets the inner feature's
// junction element count and topology when made. Its connection
// points are JunctionConnectionPoint objects. Stand-alone (no class table row) unless a test
// registers it. The test's thread.
#pragma once

#include <utility>
#include <vector>

#include "com/class_ids.h"
#include "com/class_factory.h"
#include "com/object_base.h"
#include "geometry/envelope.h"
#include "geometry/points.h"
#include "interfaces/network_features.h"
#include "interfaces/rows.h"
#include "ole/object_creation.h"

namespace network_test {

// One connection point: its point geometry.
class JunctionConnectionPoint final : public ComObject<IJunctionConnectionPoint> {
 public:
  explicit JunctionConnectionPoint(IUnknown* outer) noexcept : ComObjectOn(outer) {}
  void SetPoint(IImportedGeometry* point) { point_ = InterfacePtr<IImportedGeometry>(point); }
  HRESULT CustomValue(VARIANT*) override { return E_NOTIMPL; }
  HRESULT SetCustomValue(VARIANT) override { return E_NOTIMPL; }
  HRESULT ConnectionPointGeometry(IImportedGeometry** geometry) override {
    if (!geometry) return E_POINTER;
    *geometry = point_.Get();
    if (*geometry) (*geometry)->AddRef();
    return point_ ? S_OK : E_FAIL;
  }

 private:
  InterfacePtr<IImportedGeometry> point_;
};

class CustomComplexJunction final : public ComObject<ICustomConnectionPoints, ICustomJunctionHook> {
 public:
  explicit CustomComplexJunction(IUnknown* outer) noexcept : ComObjectOn(outer) {}

  // Offsets of the connection points from the shape's point; (0, 0) and (10, 0) by default.
  static std::vector<std::pair<double, double>>& Offsets() {
    static std::vector<std::pair<double, double>> offsets = {{0, 0}, {10, 0}};
    return offsets;
  }
  // The internal topology it sets (0 Chain, 1 Ring, 2 Star, 3 Complete; Chain by default).
  static LONG& Topology() {
    static LONG topology = 0;
    return topology;
  }
  // When set, each connection point hands out an envelope around its place instead of a point.
  static bool& EnvelopePoints() {
    static bool envelopes = false;
    return envelopes;
  }
  // Calls heard by the hook.
  static int& HookCalls() {
    static int calls = 0;
    return calls;
  }

  // The inner complex junction, told the number of connection points and the topology.
  HRESULT FinalConstruct() noexcept override {
    HRESULT hr = CoCreateInstance(CLSID_ComplexJunctionFeature, OuterUnknown(), CLSCTX_INPROC_SERVER, IID_IUnknown,
                                  reinterpret_cast<void**>(inner_.Reset()));
    if (FAILED(hr)) return hr;
    IComplexJunctionAccess* access = nullptr;
    hr = inner_->QueryInterface(IID_IComplexJunctionAccess, reinterpret_cast<void**>(&access));
    if (FAILED(hr)) return hr;
    access->SetJunctionElementCount(static_cast<LONG>(Offsets().size()));
    access->SetInternalTopology(Topology());
    access->Release();
    return S_OK;
  }

  HRESULT ConnectionPointCount(LONG* count) override {
    *count = static_cast<LONG>(Offsets().size());
    return S_OK;
  }
  HRESULT ConnectionPoint(LONG index, IUnknown** point) override {
    if (index < 0 || index >= static_cast<LONG>(Offsets().size())) return E_INVALIDARG;
    double x = 0, y = 0;
    HRESULT hr = ShapeOrigin(&x, &y);
    if (FAILED(hr)) return hr;
    InterfacePtr<IPointCoords> coords;
    hr = coords.CreateInstance(CLSID_PointGeometry, nullptr, CLSCTX_ALL);
    if (FAILED(hr)) return hr;
    coords->PutCoords(x + Offsets()[index].first, y + Offsets()[index].second);
    auto geometry = InterfacePtr<IImportedGeometry>::ConstructQuery(coords.Get());
    const bool hasReference = static_cast<bool>(geometry);
    InterfacePtr<IImportedGeometry> shape;
    if (hasReference && SUCCEEDED(Row()->Shape(shape.Reset())) && shape) {
      InterfacePtr<ISpatialReference> spatial;
      if (SUCCEEDED(shape->SpatialReference(spatial.Reset())) && spatial) {
        geometry->SetSpatialReference(spatial.Get());
      }
    }
    auto made = NewComObject<JunctionConnectionPoint>(nullptr);
    if (!made) return E_OUTOFMEMORY;
    made->SetPoint(geometry.Get());
    if (EnvelopePoints()) {
      InterfacePtr<IImportedShape> box;
      if (SUCCEEDED(box.CreateInstance(CLSID_EnvelopeGeometry, nullptr, CLSCTX_ALL))) {
        box->PutCoords(x - 1, y - 1, x + 1, y + 1);
        made->SetPoint(InterfacePtr<IImportedGeometry>::ConstructQuery(box.Get()).Get());
      }
    }
    const HRESULT answered = made->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(point));
    made->Release();  // the creation's reference: the caller holds the one just answered
    return answered;
  }
  HRESULT CustomValue(VARIANT, VARIANT*) override { return E_NOTIMPL; }
  HRESULT CustomValue2(VARIANT, VARIANT*) override { return E_NOTIMPL; }
  HRESULT CustomHook(IUnknown*, IUnknown*, VARIANT, VARIANT*) override {
    ++HookCalls();
    return S_OK;
  }

 protected:
  HRESULT QueryOtherInterface(REFIID iid, void** out) noexcept override {
    if (!inner_) return ComObjectOn::QueryOtherInterface(iid, out);
    return inner_->QueryInterface(iid, out);
  }

 private:
  IFeatureRow* Row() {
    if (!row_ && inner_) {
      IFeatureRow* row = nullptr;
      if (SUCCEEDED(inner_->QueryInterface(IID_IFeatureRow, reinterpret_cast<void**>(&row)))) {
        row_ = row;
        row->Release();  // the aggregation rule: a reference on the controlling object is not kept
      }
    }
    return row_;
  }
  HRESULT ShapeOrigin(double* x, double* y) {
    *x = 0;
    *y = 0;
    IFeatureRow* row = Row();
    InterfacePtr<IImportedGeometry> shape;
    if (!row || FAILED(row->Shape(shape.Reset())) || !shape) return S_OK;
    auto coords = InterfacePtr<IPointCoords>::ConstructQuery(shape.Get());
    return coords ? coords->QueryCoords(x, y) : S_OK;
  }

  InterfacePtr<IUnknown> inner_;
  IFeatureRow* row_ = nullptr;  // not counted
};

}  // namespace network_test
