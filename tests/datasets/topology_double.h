// TopologyDouble: the topology a feature dataset makes by class ID (CLSID_Topology), until the
// topology subsystem lands. Registered for a test's lifetime with ClassDoubleRegistration; it
// records what it was initialised with and the schema locks it was asked for, answers the result
// the test sets for its initialisation and its locks (running the test's onInit inside the
// initialisation), and says it is deleted when told or marked. As a dataset it answers its owner's
// workspace and classes, and no error classes. The last one made is reachable through
// TopologyDouble::last (no reference). AddTopologyRow writes the GDB_Topologies row of a topology
// as the dictionary writes them. The test's thread.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "com/class_ids.h"
#include "com/method_bodies.h"
#include "com/object_base.h"
#include "dictionary/dictionary_frame.h"
#include "dictionary/topology_properties.h"
#include "interfaces/classes.h"
#include "interfaces/datasets.h"
#include "interfaces/topology.h"
#include "class_container_stubs.h"
#include "test_support/dataset_stubs.h"
#include "test_support/topology_error_store_stubs.h"
#include "wendle/bstring.h"
#include "wendle/hand_out.h"
#include "workspace/system_table_schema.h"

namespace datasets_test {

class TopologyDouble final
    : public test_support::TopologyErrorStoreStubs<ClassContainerStubs<test_support::DatasetStubs<
          ComObject<ITopologyDefinition, ITopologyDataset, IDataset, IDeletableDataset, ISchemaLockControl,
                    IClassContainer, ITopologyErrorStore>>>> {
 public:
  TopologyDouble() : TopologyErrorStoreStubs(nullptr) { last = this; }
  ~TopologyDouble() override {
    if (last == this) last = nullptr;
  }

  // What the next topologies answer, set by the test; Reset puts them back.
  static inline TopologyDouble* last = nullptr;
  static inline HRESULT initResult = S_OK;
  static inline HRESULT lockResult = S_OK;
  static inline int made = 0;
  static inline std::function<void()> onInit;  // run inside each initialisation when set
  static void Reset() {
    last = nullptr;
    initResult = S_OK;
    lockResult = S_OK;
    made = 0;
    onInit = nullptr;
  }

  // ITopologyDefinition
  HRESULT InitTopology(IFeatureDataset* owner, LONG topologyId, BSTR topologyName, double clusterTolerance,
                       LONG maxErrorCount, IImportedGeometry* trustedArea, VARIANT_BOOL nothingTrusted,
                       VARIANT_BOOL newTopology, BSTR configurationKeyword) override {
    ++made;
    dataset = owner;
    id = topologyId;
    name = TextOf(topologyName);
    tolerance = clusterTolerance;
    maxErrors = maxErrorCount;
    area = trustedArea;
    nothing = nothingTrusted;
    isNew = newTopology;
    keyword = TextOf(configurationKeyword);
    if (onInit) onInit();
    return initResult;
  }
  HRESULT SetClusterTolerance(double t) override { return ReturnNotImplemented(t); }
  HRESULT StoreClusterTolerance(double t) override { return ReturnNotImplemented(t); }
  HRESULT SetMaxErrorCount(LONG c) override { return ReturnNotImplemented(c); }
  HRESULT SetTrustedArea(IImportedGeometry* a) override { return ReturnNotImplemented(a); }
  HRESULT SetNothingTrusted(VARIANT_BOOL n) override { return ReturnNotImplemented(n); }
  HRESULT ReloadMemberSettings(IGeometryClass* c) override { return ReturnNotImplemented(c); }
  HRESULT GetValidationRunStarted(VARIANT_BOOL* v) override { return ReturnNotImplemented(v); }

  // ITopologyDataset
  HRESULT GetState(LONG* s) override { return ReturnNotImplemented(s); }
  HRESULT ValidateArea(IImportedShape* a, IImportedShape** v) override { return ReturnNotImplemented(a, v); }
  HRESULT GetClusterTolerance(double* t) override { return HandOutValue(tolerance, t); }
  HRESULT GetTopologyGraph(IUnknown** g) override { return ReturnNotImplemented(g); }
  HRESULT GetFeatureDataset(IFeatureDataset** d) override { return ReturnNotImplemented(d); }
  HRESULT AddClass(IGeometryClass* c, double w, LONG xy, LONG z, VARIANT_BOOL e) override {
    return ReturnNotImplemented(c, w, xy, z, e);
  }
  HRESULT ReservedTopologyOperation() override { return ReturnNotImplemented(); }
  HRESULT MaxErrorCount(LONG* c) override { return HandOutValue(maxErrors, c); }
  HRESULT TopologyID(LONG* i) override { return HandOutValue(id, i); }
  HRESULT DirtyAreaWithin(IImportedGeometry* g, IPolygonShape** a) override { return ReturnNotImplemented(g, a); }

  // IDataset
  HRESULT Name(BSTR* out) override { return HandOutText(name, out); }
  HRESULT Type(LONG* type) override { return HandOutValue(kDatasetTypeTopology, type); }
  HRESULT Workspace(IWorkspace** workspace) override { return dataset->Workspace(workspace); }

  // IDeletableDataset
  HRESULT DeleteClassRecords() override { return ReturnNotImplemented(); }
  HRESULT DropDataset() override { return ReturnNotImplemented(); }
  HRESULT IsDeleted(VARIANT_BOOL* value) override { return HandOutFlag(deleted, value); }
  HRESULT DiscardCachedRows() override { return S_OK; }
  HRESULT DatasetID(LONG* i) override { return HandOutValue(id, i); }
  HRESULT MarkDeleted() override {
    deleted = true;
    return S_OK;
  }

  // ISchemaLockControl
  HRESULT ChangeSchemaLock(LONG lockType) override {
    locks.push_back(lockType);
    return lockResult;
  }
  HRESULT CurrentSchemaLocks(IEnumSchemaLockInfo** l) override { return ReturnNotImplemented(l); }

  // The classes of the dataset it was opened with.
  IUnknown* OwnerOfClasses() override { return dataset; }

  // ITopologyErrorStore: no error classes.
  HRESULT GetErrorTable(LONG, IGeometryClass** errorClass) override {
    if (!errorClass) return E_POINTER;
    *errorClass = nullptr;
    return S_OK;
  }

  // What it was initialised with (the dataset without a reference), and asked since.
  IFeatureDataset* dataset = nullptr;
  LONG id = -1;
  String name, keyword;
  double tolerance = -1;
  LONG maxErrors = -1;
  IImportedGeometry* area = nullptr;  // not held: compared by identity only
  VARIANT_BOOL nothing = VARIANT_FALSE;
  VARIANT_BOOL isNew = VARIANT_FALSE;
  std::vector<LONG> locks;
  bool deleted = false;
};

// The GDB_Topologies row of topology `name` in the feature dataset `datasetId` of `workspace`, its
// settings in the Properties blob; its ID (-1 when it could not be written).
inline LONG AddTopologyRow(IWorkspace* workspace, const char16_t* name, LONG datasetId, double tolerance = 0.01,
                           LONG maxErrors = 5, VARIANT_BOOL nothingTrusted = VARIANT_FALSE, IUnknown* area = nullptr,
                           const char16_t* keyword = nullptr) {
  using TP = GDB_Topologies;
  InterfacePtr<IMemoryBlobStream> blob;
  SystemTableInsert insert;
  LONG id = -1;
  EXPECT_EQ(WriteTopologyProperties(area, tolerance, maxErrors, nothingTrusted, keyword, blob.Reset()), S_OK);
  EXPECT_EQ(insert.Open(workspace, TP::kTable), S_OK);
  EXPECT_EQ(insert.Put(TP::Name, Variant(name)), S_OK);
  EXPECT_EQ(insert.Put(TP::DatasetID, Variant(datasetId)), S_OK);
  EXPECT_EQ(insert.Put(TP::Properties, Variant(static_cast<IUnknown*>(blob.Get()))), S_OK);
  EXPECT_EQ(insert.Insert(&id), S_OK);
  return id;
}

}  // namespace datasets_test
