// ShapeCollection: the class behind CLSID_ShapeCollection (shape_collection.h). It holds its
// members by reference, in the order added, and a spatial reference of its own. Its extent is the
// union of the members' extents as they stand (no projection); it is empty when no member holds
// coordinates.
#include "geometry/shape_collection.h"

#include <algorithm>
#include <new>
#include <vector>

#include "geometry/envelope.h"
#include "geometry/geometry_object.h"
#include "geometry/geometry_support.h"
#include "geometry/geos_bridge.h"
#include "ole/platform_object.h"

namespace geometry {

class ShapeCollection final
    : public SpatialReferenceHolder<PlatformObject<ShapeCollection, IShapeCollection, IImportedGeometry>> {
 public:
  // IShapeCollection (shape_collection.h).
  HRESULT Add(IImportedGeometry* geometry) override;
  HRESULT Count(int32_t* count) override { return HandOutValue(int32_t(members_.size()), count); }
  HRESULT Geometry(int32_t index, IImportedGeometry** geometry) override;

  // IImportedGeometry (geometry.h).
  HRESULT GeometryType(int32_t* type) override { return HandOutValue(kGeometryCollection, type); }
  HRESULT Dimension(int32_t* dimension) override;
  HRESULT IsEmpty(VARIANT_BOOL* empty) override;
  HRESULT SetEmpty() override {
    members_.clear();
    return S_OK;
  }
  HRESULT QueryEnvelope(IImportedShape* target) override;
  HRESULT Envelope(IImportedShape** envelope) override;
  // Members are held by reference and may be shared, so the collection does not move them.
  HRESULT Project(ISpatialReference*) override { return E_NOTIMPL; }
  HRESULT SnapToSpatialReference() override { return E_NOTIMPL; }
  HRESULT QueryWKSEnvelope(WKSEnvelope* envelope) override;

 private:
  friend PlatformObject<ShapeCollection, IShapeCollection, IImportedGeometry>;
  ShapeCollection() = default;
  ~ShapeCollection() override = default;

  // The union of the members' extents (the empty record when none has coordinates). S_OK; a
  // member's failure.
  HRESULT MembersExtent(WKSEnvelope* box) const;

  std::vector<ole::HeldRef<IImportedGeometry>> members_;
};

// The creation function that geometry_classes.cpp enters in the class table.
IUnknown* MakeShapeCollection() { return static_cast<IShapeCollection*>(ShapeCollection::Create()); }

// IShapeCollection ------------------------------------------------------------------------------

HRESULT ShapeCollection::Add(IImportedGeometry* geometry) {
  if (!geometry) return E_POINTER;
  // Every shape class and the envelope hand their coordinates to GEOS; nothing else can be united.
  if (!SourceOf(geometry)) return E_INVALIDARG;
  try {
    members_.push_back(ole::Hold(geometry));
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

HRESULT ShapeCollection::Geometry(int32_t index, IImportedGeometry** geometry) {
  if (!geometry) return E_POINTER;
  *geometry = nullptr;
  if (index < 0 || size_t(index) >= members_.size()) return E_INVALIDARG;
  *geometry = ole::Hold(members_[size_t(index)].get()).release();
  return S_OK;
}

// IImportedGeometry -----------------------------------------------------------------------------

HRESULT ShapeCollection::Dimension(int32_t* dimension) {
  if (!dimension) return E_POINTER;
  int32_t highest = kDimension0;
  for (const auto& member : members_) {
    int32_t own = kDimension0;
    if (HRESULT hr = member->Dimension(&own); FAILED(hr)) return hr;
    highest = std::max(highest, own);
  }
  *dimension = highest;
  return S_OK;
}

HRESULT ShapeCollection::IsEmpty(VARIANT_BOOL* empty) {
  if (!empty) return E_POINTER;
  for (const auto& member : members_) {
    VARIANT_BOOL memberEmpty = VARIANT_TRUE;
    if (HRESULT hr = member->IsEmpty(&memberEmpty); FAILED(hr)) return hr;
    if (memberEmpty == VARIANT_FALSE) return HandOutFlag(false, empty);
  }
  return HandOutFlag(true, empty);
}

HRESULT ShapeCollection::MembersExtent(WKSEnvelope* box) const {
  WKSEnvelope all;
  all.SetEmpty();
  for (const auto& member : members_) {
    WKSEnvelope own;
    if (HRESULT hr = member->QueryWKSEnvelope(&own); FAILED(hr)) return hr;
    all.Union(own);
  }
  *box = all;
  return S_OK;
}

HRESULT ShapeCollection::QueryEnvelope(IImportedShape* target) {
  if (!target) return E_POINTER;
  WKSEnvelope box;
  HRESULT hr = MembersExtent(&box);
  return FAILED(hr) ? hr : FillEnvelope(target, box, Range{kNaN, kNaN}, Range{kNaN, kNaN}, reference_.get());
}

HRESULT ShapeCollection::Envelope(IImportedShape** envelope) { return NewEnvelopeOf(this, envelope); }

HRESULT ShapeCollection::QueryWKSEnvelope(WKSEnvelope* envelope) {
  if (!envelope) return E_POINTER;
  WKSEnvelope box;
  HRESULT hr = MembersExtent(&box);
  if (SUCCEEDED(hr)) *envelope = box;
  return hr;
}

}  // namespace geometry
