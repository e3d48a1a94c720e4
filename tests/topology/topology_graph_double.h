// TopologyGraphDouble: stands in for the topology graph, registered under CLSID_TopologyGraph as a
// shadow registration for the holder's lifetime (a topology made meanwhile gets one). Each graph
// logs the calls it gets ("SetTopology", "SetOption 1 0", "ClearIfIdle 0", "Clear") into the
// holder's log; `failClearIfIdle` makes ClearIfIdle fail. The test's thread.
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

struct GraphLog {
  std::vector<std::string> calls;
  ITopologyGraphSource* source = nullptr;  // not held, as the graph keeps it
  bool failClearIfIdle = false;
};

class RecordingTopologyGraph final : public ComObject<IGraphCache, IGraphCacheSetup> {
 public:
  RecordingTopologyGraph(IUnknown* outer, std::shared_ptr<GraphLog> log) : ComObjectOn(outer), log_(std::move(log)) {}

  HRESULT Clear() override {
    log_->calls.push_back("Clear");
    return S_OK;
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
  HRESULT ClearIfIdle(LONG unused) override {
    log_->calls.push_back("ClearIfIdle " + std::to_string(unused));
    return log_->failClearIfIdle ? E_FAIL : S_OK;
  }

 private:
  std::shared_ptr<GraphLog> log_;
};

class TopologyGraphDouble final {
 public:
  TopologyGraphDouble() {
    EXPECT_EQ(CoRegisterClassObject(CLSID_TopologyGraph, &factory_, CLSCTX_INPROC_SERVER, KES_REGCLS_SHADOW, &cookie_),
              S_OK);
  }
  ~TopologyGraphDouble() { EXPECT_EQ(CoRevokeClassObject(cookie_), S_OK); }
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
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
      auto* made = NewComObject<RecordingTopologyGraph>(outer, log);
      if (!made) return E_OUTOFMEMORY;
      const HRESULT hr = made->InnerUnknown()->QueryInterface(iid, out);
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
