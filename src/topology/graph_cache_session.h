// GraphCacheSession: the engine session that builds the cache of a topology graph. The graph's build
// makes one on its stack with the graph's spatial reference, the topology's member classes, the
// parameter block it filled ("BuildTopologyCache") and the element receiver, sets the extent and
// runs it once; the engine then reads the member features over the extent through the graph-cache
// callbacks (graph_cache_session_callbacks.cpp) and hands back every shared edge and node, which the
// session restores through the feature adapter's graph mode (curves, parents, sides, vertex
// attributes) and passes to the receiver.
//
// Holds the spatial reference, the classes and the extent; the receiver is the caller's (not owned,
// must outlive Run). The engine's conversation thread; EngineConversationMutex is held while it runs.
//
// `GraphCacheSession` is the second engine session: over the member classes, in the graph's spatial
// reference and with the graph's parameter block ("BuildTopologyCache"), `Run` brackets
// `GK_Graph_Get_Topo_Elements` over the extent with the receiver's `BeginBuild` and `EndBuild`, and
// each edge and node the engine hands out is restored through the adapter's graph mode and given to
// the receiver's `AddElement` (`TopologyElementReceiver`, a plain abstract class the topology graph
// implements). Choices:
// - `Run` examines the engine's statuses: a failed start, context or graph open, or retrieval
//   answers its status mapped by `MapEngineStatus` (a failing callback or receiver with its "error
//   id"); `EndBuild` still follows a failed retrieval, and the receiver keeps what it was given.
// - The area the engine passes is imported with the size it crosses with; the search meets its
//   envelope (relation 2) in a recycling cursor, shapes in the session's spatial reference, which the
//   restored elements are given too.
// - Elements are restored with the tolerance of the engine's graph record (its block's cluster
//   tolerance); features are densified with the block's cluster tolerance.
// - Graph_Get_Classes of both sessions is the base's `MakeClassRecords` (member form for the first
//   classes, error form for the rest).
// - No arc session: the graph's refresh, its only caller, never runs, and the engine offers no arc
//   retrieval.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "geometry/envelope.h"
#include "geometry/spatial_reference.h"
#include "interfaces/tables.h"
#include "topology/engine_session_base.h"
#include "topology/feature_adapter.h"


// What receives the elements of one graph-cache build (the topology graph). Each operation answers
// S_OK or a failure, which ends the build with that failure.
class TopologyElementReceiver {
 public:
  virtual ~TopologyElementReceiver() = default;
  // Before the engine hands out the first element of `extent`: the cache starts afresh.
  virtual HRESULT BeginBuild(IImportedShape* extent) = 0;
  // One edge or node: its geometry (in the session's spatial reference), parents, sides and vertex
  // attribute records. The element is the caller's: the receiver copies what it keeps.
  virtual HRESULT AddElement(const GraphRestoration& element) = 0;
  // After the engine's last element, also when the retrieval failed.
  virtual HRESULT EndBuild() = 0;
};

// An open feature iterator of a graph-cache run: the search cursor over one member class, released
// when the engine has read its last feature.
class GraphCacheSession;
struct GraphFeatureIterator {
  InterfacePtr<IFeatureRowCursor> cursor;
  GraphCacheSession* session = nullptr;
};

class GraphCacheSession final : public EngineSessionBase {
 public:
  // A session over `members` (in class-number order) in `spatialReference` (may be null: geometries
  // keep the classes' own), with the caller's parameter block and `receiver`.
  GraphCacheSession(ISpatialReference* spatialReference, std::vector<InterfacePtr<IGeometryClass>> members,
                    const GK_GraphParams& params, TopologyElementReceiver* receiver);
  ~GraphCacheSession() override;

  // The extent of the next run (held; the old one is released).
  void SetExtent(IImportedShape* extent) noexcept { this->extent = InterfacePtr<IImportedShape>(extent); }

  // One engine run: starts the engine, opens the graph, brackets the element retrieval over the
  // extent with the receiver's BeginBuild and EndBuild, closes and stops. S_OK; E_FAIL without an
  // extent or a receiver; the engine's failing status mapped by MapEngineStatus (a failed graph
  // open, a failing callback or receiver among them, with its "error id"); the receiver's failure
  // of BeginBuild or EndBuild. The receiver keeps what it was given before a failure.
  HRESULT Run() override;

  // The next feature ID the engine is given (0 at creation, 1 more at each request).
  int32_t NextFeatureId() const noexcept { return nextFeatureId; }

 private:
  friend struct GraphCacheCallbacks;

  // Registers the base set and the graph-cache set.
  static void RegisterGraphCacheCallbacks() noexcept;
  ISpatialReference* SpatialReference() const noexcept {
    return static_cast<ISpatialReference*>(heldReference.Get());
  }
  // The retrieval itself, between an open graph and its close: the engine's status.
  GK_Status RetrieveElements();

  InterfacePtr<IImportedShape> extent;
  TopologyElementReceiver* receiver = nullptr;
  EngineClassHandle elementHandle;  // the class handle of "chains" and "nodes"
  std::vector<std::unique_ptr<GraphFeatureIterator>> iterators;
  int32_t nextFeatureId = 0;
};
