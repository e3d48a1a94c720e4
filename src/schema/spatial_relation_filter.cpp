/*
 * Decides in memory whether candidate geometries stand in a given spatial relation to a search's
 * query geometry. Bind comes first and settles the output spatial reference; Prepare then brings
 * the query geometry into it and keeps its envelope, relational interface, relation code and
 * relation text. TestGeometry works from that kept state, and TestFeature passes a row's shape to
 * it. Candidates are not projected here, so callers must supply them in the output spatial
 * reference.
 */
#include "schema/spatial_relation_filter.h"

#include "com/out_of_memory_guard.h"
#include "wendle/hand_out.h"
#include "wendle/duplicable.h"
#include "wendle/string.h"

namespace {

// The spatial relation codes (ISpatialRowFilter::SpatialRelation).
enum SpatialRelationCode : LONG {
  // Prepare falls back to zero when the filter cannot give its relation, and zero turns testing
  // off.
  kRelationUndefined = 0,
  kRelationIntersects = 1,
  kRelationEnvelopeIntersects = 2,
  kRelationIndexIntersects = 3,
  kRelationTouches = 4,
  kRelationOverlaps = 5,
  kRelationCrosses = 6,
  kRelationWithin = 7,
  kRelationContains = 8,
  kRelationRelation = 9,
};

// The spatial reference of `geometry`, or null when it has none or cannot say.
InterfacePtr<ISpatialReference> ReferenceOf(IImportedGeometry* geometry) {
  InterfacePtr<ISpatialReference> reference;
  // Clearing on failure makes a failed read look like a geometry without a reference, so the
  // caller then applies its assumed one.
  if (FAILED(geometry->SpatialReference(reference.Reset()))) reference = nullptr;
  return reference;
}

// The result of one relational test; false when the test fails.
template <class Test>
bool Holds(Test test) {
  VARIANT_BOOL result = VARIANT_FALSE;
  return SUCCEEDED(test(&result)) && result == VARIANT_TRUE;
}

}  // namespace

HRESULT GeometryInSpatialReference(IImportedGeometry* geometry, ISpatialReference* assumed, ISpatialReference* target,
                                   bool inPlace, InterfacePtr<IImportedGeometry>* result) {
  *result = nullptr;
  InterfacePtr<ISpatialReference> own = ReferenceOf(geometry);
  const bool hadReference = static_cast<bool>(own);
  if (!hadReference) own.Assign(assumed);
  // The comparison is by object identity: two separate objects describing the same coordinate
  // system still lead to a projection.
  if (!target || own.EqualIdentity(target)) {
    result->Assign(geometry);
    return S_OK;
  }
  InterfacePtr<IImportedGeometry> moved;
  // Projecting in place changes the caller's own object, which is why Prepare asks for it only
  // when the filter owns its geometry.
  if (inPlace) {
    moved.Assign(geometry);
  } else {
    auto duplicable = InterfacePtr<IDuplicable>::ConstructQuery(geometry);
    if (!duplicable) return E_FAIL;
    InterfacePtr<IUnknown> copy;
    HRESULT hr = duplicable->Duplicate(copy.Reset());
    if (SUCCEEDED(hr)) hr = moved.QueryFrom(copy);
    if (FAILED(hr)) return hr;
    // The copy must know its source system before Project can convert from it; the original
    // geometry stays without one.
    if (!hadReference && FAILED(hr = moved->SetSpatialReference(assumed))) return hr;
  }
  const HRESULT hr = moved->Project(target);
  if (FAILED(hr)) return hr;
  *result = std::move(moved);
  return S_OK;
}

SpatialRelationFilter::SpatialRelationFilter() { searchEnvelope_.SetEmpty(); }

HRESULT SpatialRelationFilter::Bind(IRowFilter* filter, IGeometryClass* featureClass) {
  classReference_ = nullptr;
  outputReference_ = nullptr;
  if (featureClass) {
    auto source = InterfacePtr<ISpatialExtentSource>::ConstructQuery(featureClass);
    // Without the class's reference there is no fallback for the output one, so this failure ends
    // Bind, while the filter lookups below may fail harmlessly.
    if (!source || FAILED(source->SpatialReference(classReference_.Reset()))) return E_FAIL;
  }
  if (filter) {
    BString fieldName;
    auto spatial = InterfacePtr<ISpatialRowFilter>::ConstructQuery(filter);
    HRESULT hr = S_OK;
    if (spatial)
      hr = spatial->GeometryField(&fieldName);
    else if (featureClass)
      hr = featureClass->ShapeFieldName(&fieldName);
    if (SUCCEEDED(hr) && fieldName.Length() > 0 &&
        FAILED(filter->OutputSpatialReference(fieldName, outputReference_.Reset())))
      outputReference_ = nullptr;
  }
  // Reached with null when there is no filter, no field name or no answer for that field.
  if (!outputReference_) outputReference_ = classReference_;
  return S_OK;
}

HRESULT SpatialRelationFilter::Prepare(IRowFilter* filter, bool keepIndexTest) {
  // State from an earlier Prepare is cleared first, so every early return below leaves a filter
  // that tests nothing.
  testNeeded_ = false;
  searchGeometry_ = nullptr;
  searchRelations_ = nullptr;
  searchEnvelope_.SetEmpty();
  relationText_ = BString();
  if (FAILED(spatialFilter_.QueryFrom(filter))) return S_OK;
  return GuardOutOfMemory(IID_ISpatialRowFilter, [&]() -> HRESULT {
    if (FAILED(spatialFilter_->SpatialRelation(&relation_))) relation_ = kRelationUndefined;
    BString description;
    if (SUCCEEDED(spatialFilter_->SpatialRelationText(&description)) && description.Length() > 0) {
      String text;
      // The description FF* becomes RELATE(G1, G2, 'FF*'); without a description the text stays
      // empty, which TestGeometry takes as a relation that holds.
      text.Format(u"%s%s')", u"RELATE(G1, G2, '", TextOf(description));
      relationText_ = BString(text);
    }
    InterfacePtr<IImportedGeometry> geometry;
    if (FAILED(spatialFilter_->Geometry(geometry.Reset()))) return E_FAIL;
    if (!geometry) return S_OK;
    // Code 1 gives true; code 3 gives true only with keepIndexTest; code 0 gives false.
    testNeeded_ = !(relation_ == kRelationUndefined || (relation_ == kRelationIndexIntersects && !keepIndexTest));
    SHORT owns = 0;
    if (FAILED(spatialFilter_->OwnsGeometry(&owns))) owns = 0;
    InterfacePtr<IImportedGeometry> prepared;
    // The output reference is passed both as assumed and as target, so a query geometry without a
    // reference counts as already there and is used unprojected.
    HRESULT hr = GeometryInSpatialReference(geometry.Get(), outputReference_.Get(), outputReference_.Get(), owns != 0,
                                            &prepared);
    if (SUCCEEDED(hr)) hr = searchRelations_.QueryFrom(prepared);
    if (SUCCEEDED(hr)) hr = prepared->QueryWKSEnvelope(&searchEnvelope_);
    // A half-prepared filter is undone; searchGeometry_ is assigned last, so HasSearchGeometry
    // implies that the relations and the envelope are ready too.
    if (FAILED(hr)) {
      testNeeded_ = false;
      searchRelations_ = nullptr;
      searchEnvelope_.SetEmpty();
      return hr;
    }
    searchGeometry_ = std::move(prepared);
    return S_OK;
  });
}

bool SpatialRelationFilter::TestGeometry(IImportedGeometry* candidate) const {
  if (!candidate || !searchRelations_) return false;
  // This exit precedes the envelope check because a relation without text holds even for
  // geometries far apart.
  if (relation_ == kRelationRelation && relationText_.Length() == 0) return true;
  // Every relation but a described one needs a point the geometries share, which geometries whose
  // envelopes are disjoint lack: those are decided by the envelopes, the rest by the geometry
  // library. An envelope that cannot be read decides nothing.
  WKSEnvelope envelope;
  const bool envelopeRead = SUCCEEDED(candidate->QueryWKSEnvelope(&envelope));
  if (relation_ != kRelationRelation && envelopeRead && !searchEnvelope_.Intersects(envelope)) return false;
  IShapeRelations& search = *searchRelations_.Get();
  switch (relation_) {
    case kRelationIntersects:
      return !Holds([&](VARIANT_BOOL* r) { return search.Disjoint(candidate, r); });
    // Disjoint envelopes were rejected above, so an envelope that was read is known to meet the
    // query's here.
    case kRelationEnvelopeIntersects:
    case kRelationIndexIntersects:
      // Two envelopes are disjoint exactly when their closed rectangles share no point, so the
      // envelopes are compared as numbers rather than handed to the geometry library.
      return envelopeRead;
    case kRelationTouches:
      return Holds([&](VARIANT_BOOL* r) { return search.Touches(candidate, r); });
    case kRelationOverlaps:
      return Holds([&](VARIANT_BOOL* r) { return search.Overlaps(candidate, r); });
    case kRelationCrosses:
      return Holds([&](VARIANT_BOOL* r) { return search.Crosses(candidate, r); });
    // The query geometry is the receiver: Within asks whether it lies in the candidate. Exchanging
    // the operands would turn codes 7 and 8 into each other.
    case kRelationWithin:
      return Holds([&](VARIANT_BOOL* r) { return search.Within(candidate, r); });
    case kRelationContains:
      return Holds([&](VARIANT_BOOL* r) { return search.Contains(candidate, r); });
    case kRelationRelation:
      return Holds([&](VARIANT_BOOL* r) { return search.Relation(candidate, relationText_, r); });
    default:
      return false;
  }
}

bool SpatialRelationFilter::TestFeature(IFeatureRow* feature) const {
  InterfacePtr<IImportedGeometry> shape;
  if (!feature || FAILED(feature->Shape(shape.Reset())) || !shape) return false;
  return TestGeometry(shape.Get());
}
