// NetworkDouble: the geometric network a feature dataset (or a network class) opens by class ID
// (CLSID_GeometricNetwork) until the network subsystem lands. Registered for a test's lifetime with
// ClassDoubleRegistration; it records how it was opened and the schema locks it was asked for. As a
// dataset it answers its name, type, ID and deleted mark, its owner's workspace, and its owner's
// classes as its own (the owner is the feature dataset that opened it, alive while the double is
// used). It takes part in edit sessions, its steps logged under its name (SessionStepSink). The
// last one made is reachable through NetworkDouble::last (no reference). The test's thread.
#pragma once

#include <vector>

#include "com/object_base.h"
#include "interfaces/classes.h"
#include "interfaces/datasets.h"
#include "class_container_stubs.h"
#include "system/text.h"
#include "test_support/dataset_stubs.h"
#include "test_support/geometric_network_stubs.h"
#include "test_support/session_step_sink.h"
#include "wendle/hand_out.h"

namespace datasets_test {

class NetworkDouble final
    : public test_support::GeometricNetworkStubs<test_support::NetworkMaintenanceStubs<
          ClassContainerStubs<test_support::DatasetStubs<test_support::SessionStepSink<
              ComObject<IGeometricNetworkAccess, ISchemaLockControl, IDataset, IDeletableDataset, IClassContainer,
                        IEditSessionSink, IEditSessionSave, IEditSessionUndo, INetworkMaintenance>>>>>> {
 public:
  NetworkDouble() : GeometricNetworkStubs(nullptr) { last = this; }
  ~NetworkDouble() override {
    if (last == this) last = nullptr;
  }
  static inline NetworkDouble* last = nullptr;  // no reference

  HRESULT OpenNetworkWithoutKeyword(IDataset* owner, LONG networkId, BSTR networkName, VARIANT, VARIANT_BOOL) override {
    dataset = owner;
    id = networkId;
    name = TextOf(networkName);
    return S_OK;
  }
  HRESULT ChangeSchemaLock(LONG lockType) override {
    locks.push_back(lockType);
    return S_OK;
  }
  HRESULT CurrentSchemaLocks(IEnumSchemaLockInfo** l) override { return ReturnNotImplemented(l); }

  // INetworkMaintenance: the classes handed to it are counted and answered `attachAnswer`; the
  // first four operations unfilled.
  HRESULT AttachNetworkClass(IGeometryClass*) override {
    ++attachedClasses;
    return attachAnswer;
  }
  HRESULT ConnectComplexJunction(IUnknown* j) override { return ReturnNotImplemented(j); }
  HRESULT AlterConnectivityRule(IValidationRule* r) override { return ReturnNotImplemented(r); }
  HRESULT ToleranceAtPoint(IUnknown* p, double* t) override { return ReturnNotImplemented(p, t); }
  HRESULT SnapTolerance(double* t) override { return ReturnNotImplemented(t); }

  // IDataset
  HRESULT Name(BSTR* out) override { return HandOutText(name, out); }
  HRESULT Type(LONG* type) override { return HandOutValue(kDatasetTypeGeometricNetwork, type); }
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

  // The classes of the dataset it was opened with.
  IUnknown* OwnerOfClasses() override { return dataset; }
  std::string SessionLabel() override { return Utf16ToUtf8(name.View()); }

  IDataset* dataset = nullptr;  // not held: compared by identity only
  LONG id = -1;
  String name;
  std::vector<LONG> locks;
  int attachedClasses = 0;  // AttachNetworkClass calls
  static inline HRESULT attachAnswer = S_OK;
  bool deleted = false;
};

}  // namespace datasets_test
