// The engine's work on an open graph: validation of an area, the shared edges and nodes of a
// rectangle, and the arc retrieval it does not offer. Each call reads through feature_reading.h and
// hands the features to its step in engine_seams.h.
#include <algorithm>
#include <cmath>

#include "geometry/shape_codec.h"
#include "topoengine/engine_seams.h"

namespace graph_calls_detail {

using topoengine::CallBack;
using topoengine::Engine;
using topoengine::Failed;
using topoengine::kStatusOk;

// More rule instances than this is taken for an unterminated array.
constexpr size_t kMaxRuleInstances = 1 << 20;
// A rule of this type or of the next one makes ReadForValidation read each error class twice;
// without either in the list one read per class is enough.
constexpr int32_t kRuleTypeWholePolygon = 7;
constexpr int32_t kRuleTypeHoldsPoint = 43;

// The scripted status of the test hook, once.
bool TakeScriptedStatus(GK_Status* status) {
  auto& hooks = Engine().hooks;
  if (!hooks.status_scripted) return false;
  // Cleared before returning, so one scripted status serves one call. The entry points ask for it
  // before they check arguments, so a call with null arguments uses it up as well.
  hooks.status_scripted = false;
  *status = hooks.scripted_status;
  return true;
}

// Only addresses are compared, so an unknown handle is refused without reading through it. The
// separate null test refuses a null graph even while open_graph is null too.
bool IsOpenGraph(const GK_Graph* graph) { return graph && graph == Engine().open_graph; }

// The steps Process_Steps_Completed counts: one per class and one per rule instance.
class Progress {
 public:
  Progress(GK_Graph* graph, int32_t total) : graph_(graph), total_(total) {}
  GK_Status Step() {
    // Counted even when no callback is registered. The count goes up before the call, so the first
    // report says 1, not 0: with 3 classes and 2 rules the class reads report 1, 2 and 3 of 5.
    ++done_;
    if (!Engine().callbacks.process_steps_completed) return kStatusOk;
    return CallBack(Engine().callbacks.process_steps_completed, graph_->session, done_, total_);
  }

 private:
  GK_Graph* graph_;
  int32_t total_;
  int32_t done_ = 0;
};

bool NeedsWholeErrors(const std::vector<GK_RuleInstance*>& rules) {
  return std::any_of(rules.begin(), rules.end(), [](const GK_RuleInstance* rule) {
    return rule->rule_type == kRuleTypeWholePolygon || rule->rule_type == kRuleTypeHoldsPoint;
  });
}

// The polygon buffer of the envelope of the member features read (the empty polygon without any).
std::vector<uint8_t> MembersEnvelopeArea(const topoengine::FeatureStore& store) {
  // Two opposite corners per feature are enough, because the bounds of all corners are the union
  // of the boxes. Boxes (0,0)-(2,1) and (5,3)-(6,4) give the rectangle (0,0)-(6,4).
  geometry::Shape all(kGeometryMultipoint);
  for (const auto& feature : store.features()) {
    if (feature.is_error || feature.shape.IsEmpty()) continue;
    const WKSEnvelope bounds = feature.shape.Bounds();
    all.points.push_back(geometry::MakeVertex(bounds.XMin, bounds.YMin));
    all.points.push_back(geometry::MakeVertex(bounds.XMax, bounds.YMax));
  }
  return topoengine::EncodeShapeBuffer(geometry::RectangleShape(all.Bounds()));
}

// Reads the member classes over the area, then the error classes (with ErrorInfo_Get), again over
// the members' envelope with retrieval type 6 when a rule asks for whole errors; one progress step
// per class.
GK_Status ReadForValidation(topoengine::ReadState& state, const std::vector<uint8_t>& area,
                            const std::vector<GK_RuleInstance*>& rules, Progress& progress,
                            topoengine::FeatureStore& store) {
  GK_Graph* graph = state.graph;
  for (int32_t i = 0; i < graph->class_count; ++i) {
    if (!topoengine::IsMemberKind(graph->classes[i].name.kind)) continue;
    GK_Status status = topoengine::ReadClass(state, i, area, GK_RETRIEVE_AREA, false, false, store);
    if (!Failed(status)) status = progress.Step();
    if (Failed(status)) return status;
  }
  std::vector<uint8_t> whole_area;
  // The envelope needs every member class read already, so this stands between the two loops. When
  // no rule asks for whole errors the buffer keeps no bytes, and the test in the loop below skips
  // the second read.
  if (NeedsWholeErrors(rules)) whole_area = MembersEnvelopeArea(store);
  for (int32_t i = 0; i < graph->class_count; ++i) {
    if (!topoengine::IsErrorKind(graph->classes[i].name.kind)) continue;
    GK_Status status = topoengine::ReadClass(state, i, area, GK_RETRIEVE_AREA, true, false, store);
    if (!Failed(status) && !whole_area.empty()) {
      status = topoengine::ReadClass(state, i, whole_area, GK_RETRIEVE_WHOLE_ERRORS, true, true, store);
    }
    // One step per class even after two reads, since the total computed in Validate counts each
    // class once.
    if (!Failed(status)) status = progress.Step();
    if (Failed(status)) return status;
  }
  return kStatusOk;
}

GK_Status Validate(const uint8_t* area_buffer, int32_t area_size, GK_Graph* graph, GK_RuleInstance** rule_array) {
  geometry::Shape area(kGeometryPolygon);
  // The size is tested first because a negative one would turn into a huge size_t in the decode
  // call.
  if (area_size < 4 || FAILED(geometry::DecodeShape(area_buffer, size_t(area_size), &area))) {
    return {GK_KIND_ARGUMENT, GK_ERROR_BAD_SHAPE};
  }
  std::vector<GK_RuleInstance*> rules;
  for (size_t i = 0; rule_array[i]; ++i) {
    // Tested only after a non-null entry was found, so exactly 1 << 20 rules followed by the null
    // still pass and one more is refused.
    if (i >= kMaxRuleInstances) return {GK_KIND_ARGUMENT, GK_ERROR_BAD_RECORD};
    rules.push_back(rule_array[i]);
  }
  const std::vector<uint8_t> area_copy(area_buffer, area_buffer + area_size);
  // Counts the kinds that the two loops of ReadForValidation step for. The conditions must stay
  // the same in both places, or the reported steps would not add up to the total. Classes of other
  // kinds are neither read nor counted.
  int32_t classes = 0;
  for (int32_t i = 0; i < graph->class_count; ++i) {
    const int32_t kind = graph->classes[i].name.kind;
    if (topoengine::IsMemberKind(kind) || topoengine::IsErrorKind(kind)) ++classes;
  }
  Progress progress(graph, classes + int32_t(rules.size()));
  topoengine::ReadState state(graph);
  topoengine::FeatureStore store;
  GK_Status status = ReadForValidation(state, area_copy, rules, progress, store);
  if (Failed(status)) return status;
  // The rule steps go on from where the class steps stopped, through the same counter. The lambda
  // holds progress by reference, so progress must outlive the run.
  topoengine::ValidationRun run{graph, area, rules, store, [&progress] { return progress.Step(); }};
  status = topoengine::IntegrateAndCheck(run);
  if (Failed(status)) return status;
  // The flag gathers over all reads of this state and is answered only after the whole validation
  // went through; an earlier failure takes precedence over it.
  return state.left_out_of_domain ? GK_Status{0, GK_ERROR_OUTSIDE_DOMAIN} : kStatusOk;
}

bool IsValidExtent(const GK_Mbr& extent) {
  const double values[] = {extent.xmin, extent.ymin, extent.xmax, extent.ymax};
  // Finiteness needs its own test, because an infinite maximum would pass the comparisons. Equal
  // minimum and maximum are accepted, so an extent may shrink to a line or a point.
  return std::all_of(std::begin(values), std::end(values), [](double v) { return std::isfinite(v); }) &&
         extent.xmin <= extent.xmax && extent.ymin <= extent.ymax;
}

GK_Status TopoElements(const GK_Mbr& extent, GK_Graph* graph, GK_Class* edges, GK_Class* nodes, int32_t* count) {
  const std::vector<uint8_t> area =
      topoengine::EncodeShapeBuffer(geometry::RectangleShape({extent.xmin, extent.ymin, extent.xmax, extent.ymax}));
  topoengine::ReadState state(graph);
  topoengine::FeatureStore store;
  // Error classes are skipped here, and no progress is reported, unlike in validation.
  for (int32_t i = 0; i < graph->class_count; ++i) {
    if (!topoengine::IsMemberKind(graph->classes[i].name.kind)) continue;
    const GK_Status status = topoengine::ReadClass(state, i, area, GK_RETRIEVE_AREA, false, false, store);
    if (Failed(status)) return status;
  }
  topoengine::TopoElementsRun run{graph, extent, store, edges, nodes};
  // The count is written only after this succeeds, so on failure the caller's value stays
  // untouched, even if some elements were already handed out.
  const GK_Status status = topoengine::BuildTopoElements(run);
  if (Failed(status)) return status;
  *count = run.handed_out;
  return state.left_out_of_domain ? GK_Status{0, GK_ERROR_OUTSIDE_DOMAIN} : kStatusOk;
}

}  // namespace graph_calls_detail

GK_Status GK_Graph_Validate(const uint8_t* area, int32_t area_size, GK_Graph* graph, GK_RuleInstance** rules) {
  GK_Status status;
  if (graph_calls_detail::TakeScriptedStatus(&status)) return status;
  // The graph is left out of this test: a null graph fails the next one and answers
  // GK_ERROR_UNKNOWN_HANDLE, not GK_ERROR_NULL_POINTER.
  if (!area || !rules) return {GK_KIND_ARGUMENT, GK_ERROR_NULL_POINTER};
  if (!graph_calls_detail::IsOpenGraph(graph)) return {GK_KIND_STATE, GK_ERROR_UNKNOWN_HANDLE};
  // The work allocates and may throw, and an exception must not cross the C interface to the
  // caller, so each one becomes a status here.
  try {
    return graph_calls_detail::Validate(area, area_size, graph, rules);
  } catch (...) {
    return topoengine::StatusOfCurrentException();
  }
}

GK_Status GK_Graph_Get_Topo_Elements(const GK_Mbr* extent, GK_Graph* graph, GK_Class* edges, GK_Class* nodes,
                                     int32_t* count) {
  GK_Status status;
  if (graph_calls_detail::TakeScriptedStatus(&status)) return status;
  if (!extent || !edges || !nodes || !count) return {GK_KIND_ARGUMENT, GK_ERROR_NULL_POINTER};
  // Must follow the null test, since it dereferences the extent.
  if (!graph_calls_detail::IsValidExtent(*extent)) return {GK_KIND_ARGUMENT, GK_ERROR_INVALID_MBR};
  if (!graph_calls_detail::IsOpenGraph(graph)) return {GK_KIND_STATE, GK_ERROR_UNKNOWN_HANDLE};
  try {
    return graph_calls_detail::TopoElements(*extent, graph, edges, nodes, count);
  } catch (...) {
    return topoengine::StatusOfCurrentException();
  }
}

GK_Status GK_Graph_Get_Arcs(const GK_Mbr*, GK_Graph*, GK_Class*, int32_t* count) {
  // The count is set although the call fails, so a caller that looks only at it sees no arcs. A
  // null count is tolerated.
  if (count) *count = 0;
  return {GK_KIND_UNSUPPORTED, 0};
}
