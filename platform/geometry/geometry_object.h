// GeometryObject: what every geometry class of this library adds to its PlatformObject base, the
// spatial reference it holds (by reference), the eight relational tests of IShapeRelations and the
// distance of IShapeProximity, evaluated through GEOS on the coordinates its MakeGeos hands over.
// Internal to platform/geometry;
// `Base` is the class's PlatformObject (under DuplicableValue, which answers IDuplicable), whose
// interface list includes IImportedGeometry (or a descendant), IShapeRelations, IShapeProximity,
// IDuplicable and IPersistStream.
#pragma once

#include "geometry/geometry_support.h"
#include "geometry/geos_bridge.h"
#include "geometry/proximity.h"
#include "geometry/relations.h"
#include "wendle/duplicable_value.h"

namespace geometry {

// The spatial reference a geometry of this library holds (by reference), answering
// IImportedGeometry's two operations; `Base`'s interface list includes IImportedGeometry. The
// geometry classes hold it through GeometryObject, the shape collection directly.
template <class Base>
class SpatialReferenceHolder : public Base {
 public:
  HRESULT SpatialReference(ISpatialReference** reference) override {
    if (!reference) return E_POINTER;
    *reference = ole::Hold(reference_.get()).release();
    return S_OK;
  }
  HRESULT SetSpatialReference(ISpatialReference* reference) override {
    reference_ = ole::Hold(reference);
    return S_OK;
  }

 protected:
  ole::HeldRef<ISpatialReference> reference_;
};

template <class Base>
class GeometryObject : public SpatialReferenceHolder<Base>, public ShapeSource {
 public:

  // IShapeRelations (relations.h).
  HRESULT Equals(IImportedGeometry* o, VARIANT_BOOL* r) override { return Test(Predicate::kEquals, o, r); }
  HRESULT Touches(IImportedGeometry* o, VARIANT_BOOL* r) override { return Test(Predicate::kTouches, o, r); }
  HRESULT Contains(IImportedGeometry* o, VARIANT_BOOL* r) override { return Test(Predicate::kContains, o, r); }
  HRESULT Within(IImportedGeometry* o, VARIANT_BOOL* r) override { return Test(Predicate::kWithin, o, r); }
  HRESULT Disjoint(IImportedGeometry* o, VARIANT_BOOL* r) override { return Test(Predicate::kDisjoint, o, r); }
  HRESULT Crosses(IImportedGeometry* o, VARIANT_BOOL* r) override { return Test(Predicate::kCrosses, o, r); }
  HRESULT Overlaps(IImportedGeometry* o, VARIANT_BOOL* r) override { return Test(Predicate::kOverlaps, o, r); }
  HRESULT Relation(IImportedGeometry* o, BSTR text, VARIANT_BOOL* r) override {
    return TestRelation(*this, o, Predicate::kPattern, text, r);
  }

  // IShapeProximity (proximity.h).
  HRESULT DistanceTo(IImportedGeometry* other, double* distance) override {
    return MeasureDistance(*this, other, distance);
  }

  // IPersistStream::IsDirty: always S_OK, as changes are not tracked.
  HRESULT IsDirty() override { return S_OK; }

 protected:
  using SpatialReferenceHolder<Base>::reference_;

 private:
  HRESULT Test(Predicate predicate, IImportedGeometry* other, VARIANT_BOOL* result) {
    return TestRelation(*this, other, predicate, nullptr, result);
  }
};

}  // namespace geometry
