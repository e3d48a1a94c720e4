// TopologyDouble: the topology a feature dataset makes by class ID (CLSID_Topology), until the
// topology subsystem lands. Registered for a test's lifetime with ClassDoubleRegistration; it
// records what it was initialised with and the schema locks it was asked for, answers the result
// the test sets for its initialisation and its locks (running the test's onInit inside the
// initialisation), and says it is deleted when told or marked. As a dataset it answers its owner's
// workspace and classes, the error classes (kinds 1, 3, 4; any other kind E_INVALIDARG) and the
// dirty-area class the test sets (none unless set; through IDirtyAreaManager and
// ITopologyDirtyAreas); it takes part in edit sessions, its steps logged under its name
// (SessionStepSink). The last one made is reachable through
// TopologyDouble::last (no reference). AddTopologyRow writes the GDB_Topologies row of a topology
// as the dictionary writes them. The test's thread.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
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
#include "system/text.h"
#include "test_support/dataset_stubs.h"
#include "test_support/session_step_sink.h"
#include "test_support/topology_error_store_stubs.h"
#include "wendle/bstring.h"
#include "wendle/hand_out.h"
#include "workspace/system_table_schema.h"

namespace datasets_test {

class TopologyDouble final
    : public test_support::TopologyErrorStoreStubs<ClassContainerStubs<test_support::DatasetStubs<
          test_support::SessionStepSink<ComObject<ITopologyDefinition, ITopologyDataset, IDataset, IDeletableDataset,
                                                  ISchemaLockControl, IClassContainer, ITopologyErrorStore,
                                                  IDirtyAreaManager, ITopologyDirtyAreas, IEditSessionSink,
                                                  IEditSessionSave, IEditSessionUndo>>>>> {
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
  HRESULT TransferFrom(ITopologyDataset* s, IUnknown* c, IUnknown* x, VARIANT_BOOL o, VARIANT_BOOL k,
                       VARIANT_BOOL m) override {
    return ReturnNotImplemented(s, c, x, o, k, m);
  }
  HRESULT PutProgressMonitor(IUnknown* m) override { return ReturnNotImplemented(m); }
  HRESULT ConfigurationKeyword(BSTR* k) override { return ReturnNotImplemented(k); }
  HRESULT AllDirtyAreas(IPolygonShape** a) override { return ReturnNotImplemented(a); }
  HRESULT RefreshTopologyGraph(LONG f, LONG s, IUnknown* o) override { return ReturnNotImplemented(f, s, o); }
  HRESULT GetTrustedArea(IPolygonShape** a) override { return ReturnNotImplemented(a); }
  HRESULT NothingTrusted(VARIANT_BOOL* n) override { return ReturnNotImplemented(n); }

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

  // ITopologyErrorStore: the error class set for `kind`, null when none is.
  HRESULT GetErrorTable(LONG kind, IGeometryClass** errorClass) override {
    if (!errorClass) return E_POINTER;
    *errorClass = nullptr;
    if (kind != 1 && kind != 3 && kind != 4) return E_INVALIDARG;
    const auto found = errorClasses.find(kind);
    if (found != errorClasses.end()) *errorClass = InterfacePtr<IGeometryClass>(found->second).Detach();
    return S_OK;
  }

  // IDirtyAreaManager: the dirty-area class set, null when none is; nothing else.
  HRESULT Init(IUnknown* d, BSTR t, double e, LONG r) override { return ReturnNotImplemented(d, t, e, r); }
  HRESULT GetAllDirtyAreas(IPolygonShape** a) override { return ReturnNotImplemented(a); }
  HRESULT GetDirtyArea(IImportedGeometry* g, IPolygonShape** a) override { return ReturnNotImplemented(g, a); }
  HRESULT AddDirtyAreaOfRow(IStoredRow* r, LONG o) override { return ReturnNotImplemented(r, o); }
  HRESULT AddDirtyArea(IImportedGeometry* g, LONG o) override { return ReturnNotImplemented(g, o); }
  HRESULT RemoveDirtyArea(IImportedGeometry* g, IEnumDirtyArea* r) override { return ReturnNotImplemented(g, r); }
  HRESULT ReplaceDirtyArea(IImportedGeometry* r, IImportedGeometry* a) override { return ReturnNotImplemented(r, a); }
  HRESULT GetDirtyAreaClass(IGeometryClass** areaClass) override {
    if (!areaClass) return E_POINTER;
    *areaClass = InterfacePtr<IGeometryClass>(dirtyAreaClass).Detach();
    return S_OK;
  }

  // ITopologyDirtyAreas: the same dirty-area class; nothing else.
  HRESULT MarkAreaDirty(IImportedGeometry* a) override { return ReturnNotImplemented(a); }
  HRESULT GetTopologyDirtyAreaClass(IGeometryClass** areaClass) override { return GetDirtyAreaClass(areaClass); }
  HRESULT SuspendDirtyAreaRecording() override { return ReturnNotImplemented(); }
  HRESULT ResumeDirtyAreaRecording() override { return ReturnNotImplemented(); }
  HRESULT GetDirtyAreaManager(IDirtyAreaManager** m) override { return ReturnNotImplemented(m); }
  HRESULT SuspendRecording() override { return ReturnNotImplemented(); }
  HRESULT ResumeRecording() override { return ReturnNotImplemented(); }
  HRESULT IsRecording(VARIANT_BOOL* r) override { return ReturnNotImplemented(r); }
  HRESULT IsRecordingAgain(VARIANT_BOOL* r) override { return ReturnNotImplemented(r); }
  HRESULT EnumAllDirtyAreas(IEnumDirtyArea** a) override { return ReturnNotImplemented(a); }
  HRESULT EnumDirtyAreas(IImportedGeometry* g, LONG s, IEnumDirtyArea** a) override { return ReturnNotImplemented(g, s, a); }

  // Its edit-session steps are logged under its name.
  std::string SessionLabel() override { return Utf16ToUtf8(name.View()); }

  // The classes the topology keeps its errors (by kind) and dirty areas in, set by the test.
  std::map<LONG, InterfacePtr<IGeometryClass>> errorClasses;
  InterfacePtr<IGeometryClass> dirtyAreaClass;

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
