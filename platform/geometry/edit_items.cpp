// FeatureGeometryPair, GeometryEditHelper and ShapeMoveItem (edit_feedback.h): the move items of the
// editing platform, each a geometry and a motion held by reference; the helper adds an anchor.
#include <utility>

#include "geometry/affine_transformation.h"
#include "geometry/edit_feedback.h"
#include "ole/hand_out.h"
#include "ole/held_ref.h"
#include "ole/object_creation.h"
#include "ole/platform_object.h"
#include "ole/stream.h"

namespace geometry {

namespace edit_items_detail {

// `geometry` as a geometry of this library; with `curve`, only a polyline, a path or a two-point
// line. S_OK; E_INVALIDARG for another object.
HRESULT ItemGeometryOf(IUnknown* geometry, bool curve, ole::HeldRef<IImportedGeometry>* held) {
  IImportedGeometry* raw = nullptr;
  if (FAILED(QueryInterfaceOf(geometry, &raw)) || !raw) return E_INVALIDARG;
  ole::HeldRef<IImportedGeometry> asGeometry(raw);
  if (curve) {
    int32_t type = kGeometryNull;
    if (FAILED(asGeometry->GeometryType(&type))) return E_INVALIDARG;
    if (type != kGeometryPolyline && type != kGeometryPath && type != kGeometrySegment) return E_INVALIDARG;
  }
  *held = std::move(asGeometry);
  return S_OK;
}

// Whether `motion` can describe a move: a geometry of this library (a move line, a target point)
// or a transformation description.
bool IsMotion(IUnknown* motion) {
  for (REFIID iid : {IID_IImportedGeometry, IID_IAffineTransformation}) {
    IUnknown* answer = nullptr;
    if (SUCCEEDED(motion->QueryInterface(iid, reinterpret_cast<void**>(&answer))) && answer) {
      answer->Release();
      return true;
    }
  }
  return false;
}

// *out = a new reference to `held`: S_OK; S_FALSE with null when nothing is held; E_POINTER.
template <class I>
HRESULT HandOutHeld(const ole::HeldRef<I>& held, I** out) {
  if (!out) return E_POINTER;
  *out = ole::Hold(held.get()).release();
  return *out ? S_OK : S_FALSE;
}

}  // namespace edit_items_detail

// The body the three items share: `kClassId` is the item's class, `kCurveOnly` whether its geometry
// must be a curve, `Extra` the interfaces it answers besides IEditItem and IPersist.
template <class Derived, const CLSID& kClassId, bool kCurveOnly, class... Extra>
class EditItemObject : public PlatformObject<Derived, IEditItem, IPersist, Extra...> {
 public:
  HRESULT Setup(IUnknown* geometry, IUnknown* motion) override {
    if (!geometry || !motion) return E_POINTER;
    ole::HeldRef<IImportedGeometry> held;
    HRESULT hr = edit_items_detail::ItemGeometryOf(geometry, kCurveOnly, &held);
    if (FAILED(hr)) return hr;
    if (!edit_items_detail::IsMotion(motion)) return E_INVALIDARG;
    geometry_ = std::move(held);
    motion_ = ole::Hold(motion);
    return S_OK;
  }
  HRESULT Geometry(IImportedGeometry** geometry) override { return edit_items_detail::HandOutHeld(geometry_, geometry); }
  HRESULT Motion(IUnknown** motion) override { return edit_items_detail::HandOutHeld(motion_, motion); }
  HRESULT GetClassID(CLSID* clsid) override { return HandOutValue(kClassId, clsid); }

 protected:
  EditItemObject() = default;
  ~EditItemObject() override = default;

 private:
  ole::HeldRef<IImportedGeometry> geometry_;
  ole::HeldRef<IUnknown> motion_;
};

class FeatureGeometryPair final : public EditItemObject<FeatureGeometryPair, CLSID_FeatureGeometryPair, true> {
  friend PlatformObject<FeatureGeometryPair, IEditItem, IPersist>;
  FeatureGeometryPair() = default;
  ~FeatureGeometryPair() override = default;
};

class ShapeMoveItem final : public EditItemObject<ShapeMoveItem, CLSID_ShapeMoveItem, false> {
  friend PlatformObject<ShapeMoveItem, IEditItem, IPersist>;
  ShapeMoveItem() = default;
  ~ShapeMoveItem() override = default;
};

class GeometryEditHelper final
    : public EditItemObject<GeometryEditHelper, CLSID_GeometryEditHelper, true, IEditAnchor> {
 public:
  HRESULT SetAnchor(IPointCoords* anchor) override {
    if (!anchor) return E_POINTER;
    anchor_ = ole::Hold(anchor);
    return S_OK;
  }
  HRESULT Anchor(IPointCoords** anchor) override { return edit_items_detail::HandOutHeld(anchor_, anchor); }

 private:
  friend PlatformObject<GeometryEditHelper, IEditItem, IPersist, IEditAnchor>;
  GeometryEditHelper() = default;
  ~GeometryEditHelper() override = default;

  ole::HeldRef<IPointCoords> anchor_;
};

// The creation functions that geometry_classes.cpp enters in the class table.
IUnknown* MakeFeatureGeometryPair() { return static_cast<IEditItem*>(FeatureGeometryPair::Create()); }
IUnknown* MakeGeometryEditHelper() { return static_cast<IEditItem*>(GeometryEditHelper::Create()); }
IUnknown* MakeShapeMoveItem() { return static_cast<IEditItem*>(ShapeMoveItem::Create()); }

}  // namespace geometry
