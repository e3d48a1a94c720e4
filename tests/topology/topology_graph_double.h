// TopologyGraphDouble: stands in for the topology graph, registered under CLSID_TopologyGraph as a
// shadow registration for the holder's lifetime (a topology made meanwhile gets one). Each graph
// logs the calls it gets ("SetTopology", "SetOption 1 0", "ClearIfIdle 0", "Clear") into the
// holder's log; `failClearIfIdle` makes ClearIfIdle fail, `failCreation` the creation. The test's
// thread.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "com/class_ids.h"
#include "com/interface_ptr.h"
#include "com/object_base.h"
#include "interfaces/topology.h"
#include "ole/object_creation.h"

namespace topology_test {

// Puts a recording COM object in place of the topology graph and lets a test script its failures.
// Constructing the double registers its embedded factory, and each creation through that factory
// makes a new graph that shares one log. Calls on several graphs therefore land in a single
// sequence, in the order they arrive. A test sets the failure flags through Log() before the call
// they should affect and reads the entries afterwards. Shared ownership keeps the log alive for a
// graph that outlives the double.
struct GraphLog {
  std::vector<std::string> calls;
  // Argument of the latest SetTopology on any graph sharing this log, null before the first one. A
  // second graph overwrites what the first one stored.
  ITopologyGraphSource* source = nullptr;  // not held, as the graph keeps it
  // Read at each call, so a test can switch it between two calls on the same graph.
  bool failClearIfIdle = false;
  bool failCreation = false;  // the class factory answers E_OUTOFMEMORY
};

// Only Clear, SetTopology, SetOption and ClearIfIdle are logged and answered. The other operations
// return E_NOTIMPL without a log entry and leave their out parameters untouched, so code that
// starts to depend on one meets a failure instead of an empty success.
class RecordingTopologyGraph final : public ComObject<IGraphCache, IGraphCacheSetup> {
 public:
  RecordingTopologyGraph(IUnknown* outer, std::shared_ptr<GraphLog> log) : ComObjectOn(outer), log_(std::move(log)) {}

  HRESULT Clear() override {
    log_->calls.push_back("Clear");
    return S_OK;
  }
  // The graph's other operations are not asked by the topology.
  HRESULT ClearSelection(LONG) override { return E_NOTIMPL; }
  HRESULT BuildCache(IImportedShape*, VARIANT_BOOL) override { return E_NOTIMPL; }
  HRESULT GetGraphExtent(IImportedShape**) override { return E_NOTIMPL; }
  HRESULT GetCacheExtent(IImportedShape**) override { return E_NOTIMPL; }
  HRESULT HitTest(LONG, IPointCoords*, double, IPointCoords*, LONG, IGraphElement**, VARIANT_BOOL*) override {
    return E_NOTIMPL;
  }
  HRESULT HitTestAll(LONG, IPointCoords*, double, IGraphHitEnumerator**, VARIANT_BOOL*) override { return E_NOTIMPL; }
  HRESULT GetSelectionCount(LONG, LONG*) override { return E_NOTIMPL; }
  HRESULT SelectElement(LONG, IGraphElement*, VARIANT_BOOL*) override { return E_NOTIMPL; }
  HRESULT GetSelectedNodes(IGraphNodeEnumerator**) override { return E_NOTIMPL; }
  HRESULT GetSelectedEdges(IGraphEdgeEnumerator**) override { return E_NOTIMPL; }
  HRESULT GetSelectionExtent(LONG, VARIANT_BOOL, IImportedShape**) override { return E_NOTIMPL; }
  HRESULT TransformSelection(LONG, IUnknown*, VARIANT_BOOL) override { return E_NOTIMPL; }
  HRESULT Post(IImportedShape**) override { return E_NOTIMPL; }
  HRESULT IsPosting(VARIANT_BOOL*) override { return E_NOTIMPL; }
  HRESULT ReshapeEdge(IGraphEdge*, IImportedGeometry*, VARIANT_BOOL*) override { return E_NOTIMPL; }
  HRESULT GetParents(IGraphParentEnumerator**) override { return E_NOTIMPL; }
  HRESULT SetParentEditable(IGeometryClass*, LONG, VARIANT_BOOL, VARIANT_BOOL*) override { return E_NOTIMPL; }
  HRESULT GetParentGeometry(IGeometryClass*, LONG, IImportedGeometry**) override { return E_NOTIMPL; }
  HRESULT GetTransformFeedback(LONG, IUnknown*, VARIANT_BOOL, IEditFeedback**) override { return E_NOTIMPL; }
  HRESULT MoveNode(IGraphNode*, IPointCoords*, VARIANT_BOOL) override { return E_NOTIMPL; }
  HRESULT GetNodeMoveFeedback(IGraphNode*, VARIANT_BOOL, ISpatialReference*, IEditFeedback**) override {
    return E_NOTIMPL;
  }
  HRESULT SplitEdgeAtPoint(IGraphEdge*, IPointCoords*, double, IGraphEdge**, IGraphNode**, IGraphEdge**) override {
    return E_NOTIMPL;
  }
  HRESULT SplitEdgeAtDistance(IGraphEdge*, double, VARIANT_BOOL, double, IGraphEdge**, IGraphNode**,
                              IGraphEdge**) override {
    return E_NOTIMPL;
  }
  HRESULT ReplaceEdgeGeometry(IGraphEdge*, IImportedGeometry*) override { return E_NOTIMPL; }
  HRESULT DissolvePseudoNodes() override { return E_NOTIMPL; }
  HRESULT DeleteEdge(IGraphEdge*) override { return E_NOTIMPL; }
  HRESULT SelectByShape(LONG, LONG, IImportedGeometry*) override { return E_NOTIMPL; }
  HRESULT GetParentNodes(IGeometryClass*, LONG, IGraphNodeEnumerator**) override { return E_NOTIMPL; }
  HRESULT GetParentEdges(IGeometryClass*, LONG, IGraphEdgeEnumerator**) override { return E_NOTIMPL; }
  HRESULT GetEdges(IGraphEdgeEnumerator**) override { return E_NOTIMPL; }
  HRESULT GetNodes(IGraphNodeEnumerator**) override { return E_NOTIMPL; }
  HRESULT Contains(IUnknown*, VARIANT_BOOL*) override { return E_NOTIMPL; }
  HRESULT HitTestSelection(LONG, IPointCoords*, double, IPointCoords*, LONG, IGraphElement**, VARIANT_BOOL*) override {
    return E_NOTIMPL;
  }
  HRESULT SetTopology(ITopologyGraphSource* topology) override {
    log_->calls.push_back("SetTopology");
    log_->source = topology;
    return S_OK;
  }
  HRESULT SetOption(LONG first, LONG second) override {
    log_->calls.push_back("SetOption " + std::to_string(first) + " " + std::to_string(second));
    return S_OK;
  }
  // The entry is written before the flag is looked at, so a failing call shows in the log as well.
  HRESULT ClearIfIdle(LONG unused) override {
    log_->calls.push_back("ClearIfIdle " + std::to_string(unused));
    return log_->failClearIfIdle ? E_FAIL : S_OK;
  }

 private:
  std::shared_ptr<GraphLog> log_;
};

class TopologyGraphDouble final {
 public:
  // The registration is given the address of factory_, a member, so the double has to stay in
  // place until it is revoked. EXPECT_EQ is used because the fatal ASSERT macros return from the
  // function, which a constructor does not allow.
  TopologyGraphDouble() {
    EXPECT_EQ(CoRegisterClassObject(CLSID_TopologyGraph, &factory_, CLSCTX_INPROC_SERVER, KES_REGCLS_SHADOW, &cookie_),
              S_OK);
  }
  // The body runs before the members are destroyed, so the registration ends while factory_ still
  // exists.
  ~TopologyGraphDouble() { EXPECT_EQ(CoRevokeClassObject(cookie_), S_OK); }
  // A copy would hold the same cookie and revoke it a second time.
  TopologyGraphDouble(const TopologyGraphDouble&) = delete;
  TopologyGraphDouble& operator=(const TopologyGraphDouble&) = delete;

  GraphLog& Log() { return *factory_.log; }

 private:
  class Factory final : public IClassFactory {
   public:
    HRESULT QueryInterface(REFIID iid, void** out) override {
      *out = iid == IID_IUnknown || iid == IID_IClassFactory ? static_cast<IClassFactory*>(this) : nullptr;
      return *out ? S_OK : E_NOINTERFACE;
    }
    // Fixed counts: the factory is a member of the double, so Release must not delete it, and
    // QueryInterface can hand out the pointer without counting.
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
      *out = nullptr;
      // Checked before anything is made, so a refused creation leaves a null result and no log
      // entry.
      if (log->failCreation) return E_OUTOFMEMORY;
      auto* made = NewComObject<RecordingTopologyGraph>(outer, log);
      if (!made) return E_OUTOFMEMORY;
      const HRESULT hr = made->InnerUnknown()->QueryInterface(iid, out);
      // Drops the creation reference. After a successful query the caller's reference keeps the
      // graph alive; after a failed one this frees it.
      made->InnerUnknown()->Release();
      return hr;
    }
    HRESULT LockServer(BOOL) override { return S_OK; }
    std::shared_ptr<GraphLog> log = std::make_shared<GraphLog>();
  };

  Factory factory_;
  DWORD cookie_ = 0;
};

}  // namespace topology_test
