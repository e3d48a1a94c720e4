// The conversation: start and stop, contexts, opening and closing the one graph through the
// callbacks, and the coordinate adaptation onto the graph's XY grid.
#include <cmath>
#include <cstring>
#include <memory>

#include "topoengine/engine_state.h"

namespace topoengine {

// The state is made on the first call and is the same for all callers, so every context shares one
// set of callbacks, one open graph and one grid.
EngineState& Engine() {
  static EngineState state;
  return state;
}

}  // namespace topoengine

// A context carries no data that matters: its address is the handle, and it counts as open while
// the engine's contexts hold that address.
struct GK_Context {
  int32_t unused = 0;
};

namespace engine_conversation_detail {

using topoengine::CallBack;
using topoengine::Engine;
using topoengine::Failed;
using topoengine::kStatusOk;

// A graph being opened: what the callbacks handed out so far, given back to them if a later step
// fails.
class GraphUnderConstruction {
 public:
  GraphUnderConstruction() : graph_(new GK_Graph{}) {}
  GraphUnderConstruction(const GraphUnderConstruction&) = delete;
  GraphUnderConstruction& operator=(const GraphUnderConstruction&) = delete;
  ~GraphUnderConstruction() {
    if (graph_) CloseAndFree(graph_);
  }

  GK_Graph* get() const { return graph_; }
  // Hands ownership to the caller; the destructor then finds null and closes nothing.
  GK_Graph* release() {
    GK_Graph* graph = graph_;
    graph_ = nullptr;
    return graph;
  }

  // Class_Close per class opened, Graph_Free_Classes, Graph_Close of an obtained session; frees.
  static void CloseAndFree(GK_Graph* graph) {
    const auto& callbacks = Engine().callbacks;
    // Only classes that were opened are counted, so a graph that failed halfway gives back just
    // those. Callback statuses are dropped so that one failure does not keep the rest from being
    // released, and the session goes last because the classes and names were obtained through it.
    for (int32_t i = 0; i < graph->class_count; ++i) {
      if (graph->classes[i].handle) (void)CallBack(callbacks.class_close, graph->classes[i].handle);
    }
    if (graph->class_names) (void)CallBack(callbacks.graph_free_classes, graph->class_names);
    if (graph->session) (void)CallBack(callbacks.graph_close, graph->session);
    delete[] graph->classes;
    delete[] graph->has_z;
    delete[] graph->has_m;
    delete graph;
  }

 private:
  GK_Graph* graph_;
};

// Class_Open and Class_HasZM for every class Graph_Get_Classes named.
GK_Status OpenClasses(GK_Graph* graph) {
  const auto& callbacks = Engine().callbacks;
  int32_t count = 0;
  while (graph->class_names[count]) ++count;
  // Each array hangs on the graph as soon as it is made, so if a later allocation throws,
  // CloseAndFree still deletes the earlier ones.
  graph->classes = new GK_Class[size_t(count)]{};
  graph->has_z = new int32_t[size_t(count)]{};
  graph->has_m = new int32_t[size_t(count)]{};
  for (int32_t i = 0; i < count; ++i) {
    GK_Class& engine_class = graph->classes[i];
    engine_class.graph = graph;
    std::memcpy(&engine_class.name, graph->class_names[i], sizeof(GK_ClassName));
    void* handle = nullptr;
    GK_Status status = CallBack(callbacks.class_open, graph->session, engine_class.name, &handle);
    if (Failed(status)) return status;
    engine_class.handle = handle;
    // Counted before class_has_zm is asked, so that a failure there still closes this class. If
    // the second of three classes fails to open, the count stays 1 and only the first is closed.
    graph->class_count = i + 1;
    status = CallBack(callbacks.class_has_zm, handle, &graph->has_z[i], &graph->has_m[i]);
    if (Failed(status)) return status;
  }
  return kStatusOk;
}

GK_Status OpenGraph(const GK_GraphName& name, GK_Graph** out) {
  const auto& callbacks = Engine().callbacks;
  GraphUnderConstruction building;
  GK_Graph* graph = building.get();
  void* session = nullptr;
  GK_Status status = CallBack(callbacks.graph_open, name, &session);
  if (Failed(status)) return status;
  // From here on a failure closes the session through the destructor of building; before this the
  // session is null and graph_close is not called.
  graph->session = session;
  status = CallBack(callbacks.graph_get_params, session, &graph->params);
  if (Failed(status)) return status;
  graph->restore_tolerance = graph->params.cluster_tolerance;
  GK_ClassName** names = nullptr;
  status = CallBack(callbacks.graph_get_classes, session, &names);
  if (Failed(status)) return status;
  graph->class_names = names;
  // A null list of names is no failure: the graph opens without classes.
  if (names) {
    status = OpenClasses(graph);
    if (Failed(status)) return status;
  }
  *out = building.release();
  return kStatusOk;
}

}  // namespace engine_conversation_detail

using topoengine::Engine;

GK_Status GK_Engine_Start() {
  ++Engine().start_count;
  return topoengine::kStatusOk;
}

GK_Status GK_Engine_Stop() {
  // A stop with no start outstanding leaves the count at 0 and still answers ok.
  if (Engine().start_count > 0) --Engine().start_count;
  return topoengine::kStatusOk;
}

GK_Status GK_Context_Open(GK_Context** context) {
  if (!context) return {GK_KIND_ARGUMENT, GK_ERROR_NULL_POINTER};
  if (Engine().start_count == 0) return {GK_KIND_STATE, GK_ERROR_NOT_STARTED};
  try {
    auto made = std::make_unique<GK_Context>();
    // Recorded while made still owns the context, so an insertion that runs out of memory frees it
    // and leaves the caller's pointer untouched.
    Engine().contexts.insert(made.get());
    *context = made.release();
  } catch (const std::bad_alloc&) {
    return {GK_KIND_MEMORY, GK_ERROR_OUT_OF_MEMORY};
  }
  return topoengine::kStatusOk;
}

GK_Status GK_Context_Close(GK_Context* context) {
  auto& engine = Engine();
  // The handle is looked up by address alone, so one the engine does not hold is refused without
  // being read.
  if (!engine.contexts.erase(context)) return {GK_KIND_STATE, GK_ERROR_UNKNOWN_HANDLE};
  // Closing a context also closes the graph opened under it; a graph opened under another context
  // stays open.
  if (engine.open_graph && engine.open_graph_context == context) (void)GK_Graph_Close(engine.open_graph);
  delete context;
  return topoengine::kStatusOk;
}

GK_Status GK_Graph_Open(GK_Context* context, const GK_GraphName* name, GK_Graph** graph) {
  if (!name || !graph) return {GK_KIND_ARGUMENT, GK_ERROR_NULL_POINTER};
  auto& engine = Engine();
  if (!engine.contexts.count(context)) return {GK_KIND_STATE, GK_ERROR_UNKNOWN_HANDLE};
  // One graph at a time for the whole engine, whichever context asks.
  if (engine.open_graph) return {GK_KIND_STATE, GK_ERROR_GRAPH_OPEN};
  *graph = nullptr;
  GK_Status status;
  // No exception passes to the caller. By the time it is turned into a status, unwinding has given
  // back what the callbacks handed out, and the caller's pointer is still null.
  try {
    status = engine_conversation_detail::OpenGraph(*name, graph);
  } catch (...) {
    status = topoengine::StatusOfCurrentException();
  }
  if (topoengine::Failed(status)) return status;
  // Recorded only after success, so a failed open leaves the engine free to open another graph.
  engine.open_graph = *graph;
  engine.open_graph_context = context;
  return status;
}

GK_Status GK_Graph_Close(GK_Graph* graph) {
  auto& engine = Engine();
  if (!graph || graph != engine.open_graph) return {GK_KIND_STATE, GK_ERROR_UNKNOWN_HANDLE};
  // Cleared before the callbacks run, so a close of the same graph from within one is refused
  // instead of freeing it twice.
  engine.open_graph = nullptr;
  engine.open_graph_context = nullptr;
  engine.grid = topoengine::XYGrid{};
  engine_conversation_detail::GraphUnderConstruction::CloseAndFree(graph);
  return topoengine::kStatusOk;
}

GK_Status GK_Initialize_Coordinate_Adaptation(GK_Graph* graph) {
  auto& engine = Engine();
  if (!graph || graph != engine.open_graph) return {GK_KIND_STATE, GK_ERROR_UNKNOWN_HANDLE};
  engine.grid = {graph->params.x_origin, graph->params.y_origin, graph->params.xy_units};
  graph->adaptation_ready = 1;
  return topoengine::kStatusOk;
}

// These two take no graph: they snap to the engine's one grid, which
// GK_Initialize_Coordinate_Adaptation sets from the open graph and GK_Graph_Close puts back to its
// default.
double GK_X_Adapt(double x) { return Engine().grid.SnapX(x); }
double GK_Y_Adapt(double y) { return Engine().grid.SnapY(y); }

void ScriptNextEngineStatus(GK_Status status) {
  // The separate flag lets an ok status be scripted as well.
  Engine().hooks.status_scripted = true;
  Engine().hooks.scripted_status = status;
}

void SetEngineWorkingSetCap(int32_t vertices) { Engine().hooks.working_set_cap = vertices > 0 ? vertices : 0; }

void ScriptEngineDistressAtFeature(int32_t n, int32_t code) {
  // Zero or a negative number is stored as 0, while the code is stored as given.
  Engine().hooks.distress_at_feature = n > 0 ? n : 0;
  Engine().hooks.distress_code = code;
}

void ClearEngineTestHooks() { Engine().hooks = topoengine::TestHooks{}; }
