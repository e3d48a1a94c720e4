/*
 * Drives one engine run that streams a graph's edges and nodes to a receiver. Run holds the
 * conversation lock, starts the engine, registers the callbacks, then opens context and graph.
 * RetrieveElements asks for the elements over the extent, and elementHandle leads the element
 * callback back to this session. Once the engine has started, teardown is reached whichever later
 * step fails.
 */
#include "topology/graph_cache_session.h"

#include <cstring>
#include <mutex>
#include <utility>

#include "topoengine/gk_engine.h"
#include "wendle/wks.h"

namespace graph_cache_session_detail {

// Error 173 also passes as success while kind is 0, so statuses must be tested here and not
// against zero.
bool Succeeded(const GK_Status& status) { return status.kind == 0 && (status.error == 0 || status.error == 173); }

}  // namespace graph_cache_session_detail

GraphCacheSession::GraphCacheSession(ISpatialReference* spatialReference,
                                     std::vector<InterfacePtr<IGeometryClass>> members, const GK_GraphParams& params,
                                     TopologyElementReceiver* receiver)
    : receiver(receiver) {
  heldReference = InterfacePtr<IUnknown>(spatialReference);
  classes = std::move(members);
  this->params = params;
  elementHandle.session = this;
}

GraphCacheSession::~GraphCacheSession() { iterators.clear(); }

HRESULT GraphCacheSession::Run() {
  using graph_cache_session_detail::Succeeded;
  std::lock_guard<std::recursive_mutex> conversation(EngineConversationMutex());
  if (!extent || !receiver) return E_FAIL;
  GK_Status status = GK_Engine_Start();
  if (!Succeeded(status)) return MapEngineStatus(status, 0, 0, nullptr);
  RegisterGraphCacheCallbacks();
  GK_Context* context = nullptr;
  status = GK_Context_Open(&context);
  HRESULT result = S_OK;
  if (Succeeded(status)) {
    CurrentEngineSession() = this;
    GK_GraphName name;
    std::memcpy(&name, &params, sizeof(name));
    // A failed open ends the run with its status (a callback's failure among them).
    status = GK_Graph_Open(context, &name, &graph);
    if (Succeeded(status)) {
      result = receiver->BeginBuild(extent.Get());
      if (SUCCEEDED(result)) {
        status = RetrieveElements();
        // Cleared before EndBuild, so the receiver's closing work runs with no current session. A
        // failed status still replaces what EndBuild answers.
        CurrentEngineSession() = nullptr;
        result = receiver->EndBuild();
      }
    }
    CurrentEngineSession() = nullptr;
  }
  // The retrieval's failure comes first: the receiver's end follows from it.
  if (!Succeeded(status)) result = MapEngineStatus(status, 0, 0, nullptr);
  if (graph) (void)GK_Graph_Close(graph);
  graph = nullptr;
  if (context) (void)GK_Context_Close(context);
  // The engine was given raw pointers to these iterators, so they are freed only after the graph
  // and context are closed.
  iterators.clear();
  ReleaseClassRecords();
  (void)GK_Engine_Stop();
  return result;
}

GK_Status GraphCacheSession::RetrieveElements() {
  GK_GraphName names;
  std::memcpy(&names, &params, sizeof(names));
  GK_Class chains{}, nodes{};
  FillNamedClassName(&chains.name, names, GK_CLASS_CHAINS, "chains");
  FillNamedClassName(&nodes.name, names, GK_CLASS_NODES, "nodes");
  // Both classes share one handle, so edges and nodes arrive through the same callback.
  chains.graph = nodes.graph = graph;
  chains.handle = nodes.handle = &elementHandle;
  WKSEnvelope box{};
  const HRESULT hr = extent->QueryWKSEnvelope(&box);
  if (FAILED(hr)) return StatusOf(hr);
  const GK_Mbr mbr{box.XMin, box.YMin, box.XMax, box.YMax};
  int32_t count = 0;
  return GK_Graph_Get_Topo_Elements(&mbr, graph, &chains, &nodes, &count);
}
