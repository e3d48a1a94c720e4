// Reading the caller's features: checked records, decoded shapes, distress and domain bookkeeping.
#include "topoengine/feature_reading.h"

#include <cstring>

#include "geometry/shape_codec.h"

namespace feature_reading_detail {

using topoengine::CallBack;
using topoengine::Engine;
using topoengine::Failed;
using topoengine::kStatusOk;

// Turns the records a caller's iterator hands out into engine features held by a store. ReadClass
// drives the loop: it adopts a record into the FeatureStore, has ReadFeatureRecord decode and
// check it, counts it in the shared ReadState, reports distress, and then either releases the
// record or appends an EngineFeature pointing at it. Adoption comes first, so a record refused by
// a later step is still freed with the store. The first failing status ends the read, and features
// appended before it stay in the store.
constexpr GK_Status kBadRecord{GK_KIND_ARGUMENT, GK_ERROR_BAD_RECORD};
constexpr GK_Status kBadShape{GK_KIND_ARGUMENT, GK_ERROR_BAD_SHAPE};
// More attribute sets than this on one feature is taken for an unterminated array.
constexpr int32_t kMaxAttributeSets = 1 << 16;

// The attribute's name when it ends within its record, else null.
const char* NameOf(const GK_Attribute& attribute) {
  // The search for the terminating zero stops at the array's size, so the strcmp in
  // ReadAttributeSets cannot run past the record.
  return std::memchr(attribute.name, 0, sizeof(attribute.name)) ? attribute.name : nullptr;
}

// The attribute's value read within its announced size (4 bytes or pointer-wide).
bool ValueOf(const GK_Attribute& attribute, uintptr_t* value) {
  // The cast through uint32_t drops any upper bytes and widens without a sign: four bytes of FF
  // give 4294967295 where pointers have 64 bits. Where pointers have 32 bits, this branch takes
  // both sizes.
  if (attribute.value_size == 4) {
    *value = uintptr_t(uint32_t(attribute.value));
    return true;
  }
  if (attribute.value_size == int32_t(sizeof(uintptr_t))) {
    *value = attribute.value;
    return true;
  }
  return false;
}

// Walks the attribute sets, checking each against its count, and finds "pFC".
bool ReadAttributeSets(GK_AttributeSet** sets, uintptr_t* class_identity) {
  *class_identity = 0;
  if (!sets) return true;
  // The array ends at a null entry or at a set whose count is 0. A negative count does not end it
  // but fails the record.
  for (int32_t s = 0; sets[s] && sets[s]->count != 0; ++s) {
    if (s >= kMaxAttributeSets) return false;
    const GK_AttributeSet& set = *sets[s];
    if (set.count < 0 || !set.attributes) return false;
    for (int16_t a = 0; a < set.count; ++a) {
      const GK_Attribute* attribute = set.attributes[a];
      if (!attribute) return false;
      const char* name = NameOf(*attribute);
      uintptr_t value = 0;
      if (!name || !ValueOf(*attribute, &value)) return false;
      // Only the first set can give the identity, and a later "pFC" within it overwrites an
      // earlier one. The other sets are still walked, since one bad attribute refuses the record.
      if (s == 0 && std::strcmp(name, "pFC") == 0) *class_identity = value;
    }
  }
  return true;
}

// Each run must describe segments of the shape: start vertex first - 1 and its count of segments
// within the points.
bool CurveRunsFit(const GK_CurveRunList* list, const geometry::Shape& shape) {
  if (!list) return true;
  if (list->count < 0 || (list->count > 0 && !list->runs)) return false;
  const int64_t points = int64_t(shape.points.size());
  for (int32_t i = 0; i < list->count; ++i) {
    const GK_CurveRun& run = list->runs[i];
    if (run.first_vertex < 1 || run.segment_count < 1) return false;
    // A run of n segments needs n + 1 vertices. With 5 points, first_vertex 2 and 3 segments end
    // at index 4 and fit; 4 segments would need index 5 and are refused. The 64-bit sum cannot
    // overflow.
    if (int64_t(run.first_vertex) - 1 + run.segment_count >= points) return false;
  }
  return true;
}

bool WhollyOutsideDomain(const geometry::Shape& shape, const GK_GraphParams& params) {
  // A domain without positive width and height, or with a NaN limit, excludes nothing. The negated
  // comparisons are what catch NaN.
  if (!(params.domain_xmin < params.domain_xmax) || !(params.domain_ymin < params.domain_ymax)) return false;
  if (shape.IsEmpty()) return false;
  const WKSEnvelope bounds = shape.Bounds();
  // Separation along one axis is enough. The comparisons are strict, so a shape that touches the
  // domain's edge counts as within it.
  return bounds.XMax < params.domain_xmin || bounds.XMin > params.domain_xmax || bounds.YMax < params.domain_ymin ||
         bounds.YMin > params.domain_ymax;
}

// Distress_Report of the working-set cap and of the test hook for the feature just read.
GK_Status ReportDistress(topoengine::ReadState& state) {
  const auto& hooks = Engine().hooks;
  const auto report = [&](int32_t code) {
    // Without a registered callback the distress counts as accepted and reading goes on.
    if (!Engine().callbacks.distress_report) return kStatusOk;
    return CallBack(Engine().callbacks.distress_report, GK_Status{0, code}, state.graph->session,
                    state.features_read, hooks.working_set_cap);
  };
  if (hooks.distress_at_feature > 0 && state.features_read == hooks.distress_at_feature) {
    const GK_Status status = report(hooks.distress_code);
    if (Failed(status)) return status;
  }
  // The cap is measured in vertices, not features: with a cap of 1000, two features of 600
  // vertices each trigger the report at the second. The flag is set before the call, so one
  // ReadState reports this at most once.
  if (hooks.working_set_cap > 0 && !state.working_set_reported && state.vertices_read > hooks.working_set_cap) {
    state.working_set_reported = true;
    return report(GK_DISTRESS_WORKING_SET);
  }
  return kStatusOk;
}

GK_Status ErrorInfoOf(GK_Class* error_class, int32_t object_id, topoengine::ErrorInfo* info) {
  return CallBack(Engine().callbacks.error_info_get, error_class, object_id, int32_t(0), &info->rule_position,
                  &info->origin_class, &info->origin_id, &info->destination_class, &info->destination_id,
                  &info->exception);
}

}  // namespace feature_reading_detail

namespace topoengine {

using feature_reading_detail::kBadRecord;
using feature_reading_detail::kBadShape;

FeatureStore::~FeatureStore() {
  // A destructor has no way to answer a status, so a failing callback is ignored and the remaining
  // records are still freed.
  for (GK_Feature* record : records_) (void)CallBack(Engine().callbacks.feature_free, record);
}

bool FeatureStore::Holds(int32_t class_index, int32_t object_id) const {
  for (const EngineFeature& feature : features_) {
    if (feature.class_index == class_index && feature.object_id == object_id) return true;
  }
  return false;
}

void FeatureStore::Adopt(GK_Feature* record) {
  try {
    // Growing the list can throw. The record is then in no list the destructor walks, so it is
    // freed here before the exception goes on.
    records_.push_back(record);
  } catch (...) {
    (void)CallBack(Engine().callbacks.feature_free, record);
    throw;
  }
}

void FeatureStore::Release(GK_Feature* record) {
  // The search runs backwards because ReadClass releases the record it adopted last. The entry
  // leaves the list before the free, which keeps the destructor from freeing it again; a record
  // not in the list is left alone.
  for (size_t i = records_.size(); i-- > 0;) {
    if (records_[i] != record) continue;
    records_.erase(records_.begin() + ptrdiff_t(i));
    (void)CallBack(Engine().callbacks.feature_free, record);
    return;
  }
}

GK_Status ReadFeatureRecord(const GK_Feature& record, geometry::Shape* shape, uintptr_t* class_identity) {
  // Sizes below 4, negative ones included, stop here, before the cast to size_t would make a
  // negative size huge.
  if (!record.shape || record.shape_size < 4) return kBadShape;
  if (FAILED(geometry::DecodeShape(record.shape, size_t(record.shape_size), shape))) return kBadShape;
  if (!feature_reading_detail::ReadAttributeSets(record.attribute_sets, class_identity)) return kBadRecord;
  // The runs are checked last because they are measured against the decoded shape's point count.
  if (!feature_reading_detail::CurveRunsFit(record.curve_runs, *shape)) return kBadRecord;
  return kStatusOk;
}

GK_Status ReadClass(ReadState& state, int32_t class_index, const std::vector<uint8_t>& area,
                    GK_RETRIEVAL_TYPE retrieval, bool with_error_info, bool skip_held, FeatureStore& store) {
  const auto& callbacks = Engine().callbacks;
  GK_Class& engine_class = state.graph->classes[class_index];
  void* iterator = nullptr;
  GK_Status status = CallBack(callbacks.area_get_feature_iterator, area.data(), int32_t(area.size()),
                              engine_class.handle, retrieval, &iterator);
  if (Failed(status)) return status;
  for (;;) {
    GK_Feature* record = nullptr;
    status = CallBack(callbacks.get_next_feature, iterator, &record);
    // Adopted before the status is looked at, so a record that arrives together with a failure is
    // freed too.
    if (record) store.Adopt(record);
    if (Failed(status) || !record) return status;
    EngineFeature feature;
    status = ReadFeatureRecord(*record, &feature.shape, &feature.class_identity);
    if (Failed(status)) return status;
    // Counted before the domain and duplicate checks, so features left out below still add to the
    // distress figures.
    ++state.features_read;
    state.vertices_read += int64_t(feature.shape.points.size());
    status = feature_reading_detail::ReportDistress(state);
    if (Failed(status)) return status;
    if (feature_reading_detail::WhollyOutsideDomain(feature.shape, state.graph->params)) {
      state.left_out_of_domain = true;
      store.Release(record);
      continue;
    }
    // Holds scans the features linearly, so it is asked only when the caller wants duplicates
    // skipped.
    if (skip_held && store.Holds(class_index, record->object_id)) {
      store.Release(record);
      continue;
    }
    feature.class_index = class_index;
    feature.object_id = record->object_id;
    feature.class_number = record->class_number;
    // The pointer is borrowed: the store owns the record, so a record must not be released once
    // its feature is appended.
    feature.record = record;
    feature.is_error = with_error_info;
    if (with_error_info) {
      status = feature_reading_detail::ErrorInfoOf(&engine_class, record->object_id, &feature.error);
      if (Failed(status)) return status;
    }
    store.features().push_back(std::move(feature));
  }
}

std::vector<uint8_t> EncodeShapeBuffer(const geometry::Shape& shape) {
  // The buffer gets its full size first, because EncodeShape receives only a pointer and not the
  // room behind it.
  std::vector<uint8_t> buffer(size_t(geometry::EncodedSize(shape)));
  geometry::EncodeShape(shape, buffer.data());
  return buffer;
}

bool IsMemberKind(int32_t kind) {
  return kind == GK_CLASS_POLYGON || kind == GK_CLASS_POLYLINE || kind == GK_CLASS_POINT;
}

bool IsErrorKind(int32_t kind) {
  // A kind listed neither here nor in IsMemberKind gets false from both, so a false answer from
  // one does not imply the other.
  return kind == GK_CLASS_POLYGON_ERRORS || kind == GK_CLASS_LINE_ERRORS || kind == GK_CLASS_POINT_ERRORS;
}

}  // namespace topoengine
