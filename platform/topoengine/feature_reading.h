// Reading the caller's features into the engine, internal to platform/topoengine. A FeatureStore
// holds the features of one GK_Graph_Validate or GK_Graph_Get_Topo_Elements call with their decoded
// shapes and gives every caller record back through Feature_Free when it goes (whatever the outcome
// of the call). ReadClass walks one class's iterator, checks each record before it reads it (the
// shape buffer's counts against its size, attribute names within their records, curve runs within
// the shape) and raises the distress reports of the working-set cap and the test hooks.
#pragma once

#include <cstdint>
#include <vector>

#include "geometry/shape.h"
#include "topoengine/engine_state.h"

namespace topoengine {

// What ErrorInfo_Get answered for an error feature.
struct ErrorInfo {
  int32_t rule_position = 0;
  int32_t origin_class = 0;
  int32_t origin_id = 0;
  int32_t destination_class = 0;
  int32_t destination_id = 0;
  int32_t exception = 0;
};

struct EngineFeature {
  int32_t class_index = 0;      // position in the graph's classes, from 0
  int32_t object_id = 0;
  int32_t class_number = 0;     // the subtype code the caller passed
  uintptr_t class_identity = 0;  // the "pFC" attribute; 0 without one
  geometry::Shape shape{kGeometryNull};
  const GK_Feature* record = nullptr;  // the caller's record (its curve runs), freed with the store
  bool is_error = false;
  ErrorInfo error;
};

class FeatureStore {
 public:
  FeatureStore() = default;
  FeatureStore(const FeatureStore&) = delete;
  FeatureStore& operator=(const FeatureStore&) = delete;
  ~FeatureStore();

  std::vector<EngineFeature>& features() { return features_; }
  const std::vector<EngineFeature>& features() const { return features_; }
  bool Holds(int32_t class_index, int32_t object_id) const;
  // Takes a caller's record to be freed with the store.
  void Adopt(GK_Feature* record);
  // Gives a record back at once (one left out).
  void Release(GK_Feature* record);

 private:
  std::vector<EngineFeature> features_;
  std::vector<GK_Feature*> records_;
};

// The reading state of one engine call: distress and domain bookkeeping.
struct ReadState {
  explicit ReadState(GK_Graph* graph) : graph(graph) {}
  GK_Graph* graph;
  int32_t features_read = 0;
  int64_t vertices_read = 0;
  bool working_set_reported = false;
  bool left_out_of_domain = false;
};

// Reads the features of class `class_index` over the area buffer with `retrieval` into `store`;
// with `with_error_info` asks ErrorInfo_Get for each. A feature wholly outside the graph's domain is
// given back at once and noted in `state`; with `skip_held` a feature the store holds already is
// given back too. {0, 0}; a callback's status; {GK_KIND_ARGUMENT, GK_ERROR_BAD_SHAPE or
// GK_ERROR_BAD_RECORD} for a record that does not hold.
GK_Status ReadClass(ReadState& state, int32_t class_index, const std::vector<uint8_t>& area,
                    GK_RETRIEVAL_TYPE retrieval, bool with_error_info, bool skip_held, FeatureStore& store);

// The checked shape of a caller's record (GK_ERROR_BAD_SHAPE) and its "pFC" class identity
// (GK_ERROR_BAD_RECORD for attribute sets or curve runs that do not hold).
GK_Status ReadFeatureRecord(const GK_Feature& record, geometry::Shape* shape, uintptr_t* class_identity);

// The shape buffer of `shape` (the geometry library's layout).
std::vector<uint8_t> EncodeShapeBuffer(const geometry::Shape& shape);

// Member classes: polygons, polylines, points. Error classes: their three kinds.
bool IsMemberKind(int32_t kind);
bool IsErrorKind(int32_t kind);

}  // namespace topoengine
