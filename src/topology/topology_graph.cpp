// TopologyGraph: the object, its setup, the build and element insertion, end nodes, pseudo-nodes,
// the purge and Clear.
#include "topology/topology_graph.h"

#include <utility>

#include "geometry/curves.h"

TopologyGraph::TopologyGraph(IUnknown* outer)
    : ComObjectOn(outer),
      parentLists(nullptr, 0, 32, true, 1),
      parentTable(nullptr, 0, 32, true, 1) {}

TopologyGraph::~TopologyGraph() = default;

HRESULT TopologyGraph::Clear() { return E_NOTIMPL; }
HRESULT TopologyGraph::ClearSelection(LONG) { return E_NOTIMPL; }
HRESULT TopologyGraph::BuildCache(IImportedShape*, VARIANT_BOOL) { return E_NOTIMPL; }
HRESULT TopologyGraph::SetTopology(ITopologyGraphSource* source) {
  topology = source;
  return S_OK;
}
HRESULT TopologyGraph::SetOption(LONG, LONG) { return S_OK; }
HRESULT TopologyGraph::ClearIfIdle(LONG) { return E_NOTIMPL; }
HRESULT TopologyGraph::BeginBuild(IImportedShape*) { return E_NOTIMPL; }
HRESULT TopologyGraph::AddElement(const GraphRestoration&) { return E_NOTIMPL; }
HRESULT TopologyGraph::EndBuild() { return E_NOTIMPL; }

ComObjectBase* CreateTopologyGraph(IUnknown* outer) { return CreateComObject<TopologyGraph>(outer); }

namespace topology_graph_detail {
// The process-wide scratch line of the edge directions, one reference.
ILineConstruction* g_sharedScratchLine = nullptr;
}  // namespace topology_graph_detail

ILineConstruction* TopologyGraph::SharedScratchLine() noexcept {
  using topology_graph_detail::g_sharedScratchLine;
  if (!g_sharedScratchLine)
    g_sharedScratchLine =
        InterfacePtr<ILineConstruction>::ConstructCreate(CLSID_ExternalSingletonClass, nullptr, CLSCTX_INPROC_SERVER)
            .Detach();
  return g_sharedScratchLine;
}

void TopologyGraph::ReleaseSharedScratchLine() noexcept {
  if (ILineConstruction* line = std::exchange(topology_graph_detail::g_sharedScratchLine, nullptr)) line->Release();
}
