// DirtyAreaManagerDouble: stands in for the topology's dirty-area manager, registered under
// CLSID_DirtyAreaManager as a shadow registration for the holder's lifetime (a topology made
// meanwhile gets it). Init opens the dirty-area class by name through the feature dataset; every
// AddDirtyArea is recorded as the envelope of its geometry, so that a test sees the area a topology
// marked. `failInit` makes Init fail (a connection that cannot be made). The test's thread.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "com/class_ids.h"
#include "com/interface_ptr.h"
#include "com/method_bodies.h"
#include "com/object_base.h"
#include "geometry/envelope.h"
#include "geometry/geometry.h"
#include "interfaces/classes.h"
#include "interfaces/datasets.h"
#include "interfaces/topology.h"
#include "ole/object_creation.h"

namespace topology_test {

struct RecordedArea {
  double xMin, yMin, xMax, yMax;
  LONG objectId;
};

struct DirtyAreaRecord {
  std::vector<RecordedArea> areas;
  int inits = 0;
  bool failInit = false;
};

class RecordingDirtyAreaManager final : public ComObject<IDirtyAreaManager> {
 public:
  RecordingDirtyAreaManager(IUnknown* outer, std::shared_ptr<DirtyAreaRecord> record)
      : ComObjectOn(outer), record_(std::move(record)) {}

  HRESULT Init(IUnknown* featureDataset, BSTR tableName, double, LONG) override {
    ++record_->inits;
    if (record_->failInit) return E_FAIL;
    auto lookup = InterfacePtr<IUnfilteredClassLookup>::ConstructQuery(featureDataset);
    if (!lookup) return E_NOINTERFACE;
    InterfacePtr<IGeometryClass> opened;
    const HRESULT hr = lookup->UnfilteredClassByName(tableName, opened.Reset());
    dirtyAreas_ = opened.Get();
    return hr;
  }
  HRESULT AddDirtyArea(IImportedGeometry* geometry, LONG objectId) override {
    InterfacePtr<IImportedShape> envelope;
    HRESULT hr = geometry->Envelope(envelope.Reset());
    if (FAILED(hr)) return hr;
    RecordedArea area{0, 0, 0, 0, objectId};
    envelope->XMin(&area.xMin);
    envelope->YMin(&area.yMin);
    envelope->XMax(&area.xMax);
    envelope->YMax(&area.yMax);
    record_->areas.push_back(area);
    return S_OK;
  }
  HRESULT GetDirtyAreaClass(IGeometryClass** dirtyAreaClass) override {
    *dirtyAreaClass = dirtyAreas_;
    if (dirtyAreas_) dirtyAreas_->AddRef();
    return S_OK;
  }
  HRESULT GetAllDirtyAreas(IPolygonShape** a) override { return ReturnNotImplemented(a); }
  HRESULT GetDirtyArea(IImportedGeometry* g, IPolygonShape** a) override { return ReturnNotImplemented(g, a); }
  HRESULT AddDirtyAreaOfRow(IStoredRow* r, LONG o) override { return ReturnNotImplemented(r, o); }
  HRESULT RemoveDirtyArea(IImportedGeometry* g, IEnumDirtyArea* r) override { return ReturnNotImplemented(g, r); }
  HRESULT ReplaceDirtyArea(IImportedGeometry* r, IImportedGeometry* a) override { return ReturnNotImplemented(r, a); }
  HRESULT SuspendRecording() override { return ReturnNotImplemented(); }
  HRESULT ResumeRecording() override { return ReturnNotImplemented(); }
  HRESULT IsRecording(VARIANT_BOOL* r) override { return ReturnNotImplemented(r); }
  HRESULT IsRecordingAgain(VARIANT_BOOL* r) override { return ReturnNotImplemented(r); }
  HRESULT EnumAllDirtyAreas(IEnumDirtyArea** a) override { return ReturnNotImplemented(a); }
  HRESULT EnumDirtyAreas(IImportedGeometry* g, LONG s, IEnumDirtyArea** a) override {
    return ReturnNotImplemented(g, s, a);
  }

 private:
  std::shared_ptr<DirtyAreaRecord> record_;
  IGeometryClass* dirtyAreas_ = nullptr;  // not held: the feature dataset holds its classes
};

class DirtyAreaManagerDouble final {
 public:
  DirtyAreaManagerDouble() {
    EXPECT_EQ(CoRegisterClassObject(CLSID_DirtyAreaManager, &factory_, CLSCTX_INPROC_SERVER, KES_REGCLS_SHADOW,
                                    &cookie_),
              S_OK);
  }
  ~DirtyAreaManagerDouble() { Withdraw(); }
  // Revokes the registration early, so that topologies made from now on get the real manager.
  void Withdraw() {
    if (cookie_ != 0) {
      EXPECT_EQ(CoRevokeClassObject(cookie_), S_OK);
    }
    cookie_ = 0;
  }
  DirtyAreaManagerDouble(const DirtyAreaManagerDouble&) = delete;
  DirtyAreaManagerDouble& operator=(const DirtyAreaManagerDouble&) = delete;

  DirtyAreaRecord& Record() { return *factory_.record; }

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
      auto* made = NewComObject<RecordingDirtyAreaManager>(outer, record);
      if (!made) return E_OUTOFMEMORY;
      const HRESULT hr = made->InnerUnknown()->QueryInterface(iid, out);
      made->InnerUnknown()->Release();
      return hr;
    }
    HRESULT LockServer(BOOL) override { return S_OK; }
    std::shared_ptr<DirtyAreaRecord> record = std::make_shared<DirtyAreaRecord>();
  };

  Factory factory_;
  DWORD cookie_ = 0;
};

}  // namespace topology_test
