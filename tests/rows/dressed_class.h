// DressedClass: a real feature class of the SQLite provider dressed with what the class does not
// record: its SHAPE_Area and SHAPE_Length fields as its area and length fields (IClassMaintenance),
// a shape observer holder and a class extension; every other interface is the real class's.
// RecordingObserver: a shape observer noting the envelope of each shape it sees. Both hold what
// they are given; the test's thread.
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "com/interface_ptr.h"
#include "com/object_base.h"
#include "geometry/geometry.h"
#include "interfaces/classes.h"
#include "interfaces/rows.h"
#include "test_support/sqlite_fixture.h"
#include "test_support/table_forwarder.h"
#include "wendle/bstring.h"

namespace rows_test {

using sqlite_test::As;

// A shape observer noting the envelope of each shape it sees ("xmin ymin xmax ymax").
class RecordingObserver final : public ComObject<IShapeObserver> {
 public:
  RecordingObserver() : ComObjectOn(nullptr) {}
  HRESULT ObserveShape(IImportedGeometry* shape) override {
    WKSEnvelope box;
    shape->QueryWKSEnvelope(&box);
    seen.push_back(std::to_string(std::lround(box.XMin)) + " " + std::to_string(std::lround(box.YMin)) + " " +
                   std::to_string(std::lround(box.XMax)) + " " + std::to_string(std::lround(box.YMax)));
    return S_OK;
  }
  std::vector<std::string> seen;
};

// A real feature class dressed with what the class does not record: the SHAPE_Area and SHAPE_Length
// fields as its area and length fields (IClassMaintenance), a shape observer holder and a class
// extension. Every other interface is the real class's.
class DressedClass final
    : public test_support::TableForwarder<ComObject<IRowTable, IClassMaintenance, IClassShapeObserverHolder>> {
 public:
  explicit DressedClass(IRowTable* inner) : TableForwarder(inner) {}

  HRESULT Extension(IUnknown** extension) override {
    *extension = InterfacePtr<IUnknown>(extension_).Detach();
    return S_OK;
  }
  HRESULT ChangeClsidAndFeatureType(IUID* classId, LONG type) override {
    return Maintenance()->ChangeClsidAndFeatureType(classId, type);
  }
  HRESULT ReservedMaintenance() override { return Maintenance()->ReservedMaintenance(); }
  HRESULT UnionExtentWithShape(IImportedGeometry* shape) override { return Maintenance()->UnionExtentWithShape(shape); }
  HRESULT AssignSpatialReference(ISpatialReference* reference) override {
    return Maintenance()->AssignSpatialReference(reference);
  }
  HRESULT ShapeFieldIndex(LONG* index) override { return Maintenance()->ShapeFieldIndex(index); }
  HRESULT AreaFieldIndex(LONG* index) override { return FieldIndex(u"SHAPE_Area", index); }
  HRESULT LengthFieldIndex(LONG* index) override { return FieldIndex(u"SHAPE_Length", index); }
  HRESULT ShapeHasZ(VARIANT_BOOL* hasZ) override { return Maintenance()->ShapeHasZ(hasZ); }
  HRESULT ShapeHasM(VARIANT_BOOL* hasM) override { return Maintenance()->ShapeHasM(hasM); }
  HRESULT SetShapeObserver(IUnknown* observer) override {
    observer_ = InterfacePtr<IUnknown>(observer);
    return S_OK;
  }
  HRESULT GetShapeObserver(IUnknown** observer) override {
    *observer = InterfacePtr<IUnknown>(observer_).Detach();
    return *observer ? S_OK : E_FAIL;
  }

  InterfacePtr<IUnknown> extension_;
  InterfacePtr<IUnknown> observer_;

 protected:
  HRESULT QueryOtherInterface(REFIID iid, void** out) noexcept override { return inner_->QueryInterface(iid, out); }

 private:
  InterfacePtr<IClassMaintenance> Maintenance() { return As<IClassMaintenance>(inner_); }
  HRESULT FieldIndex(const char16_t* name, LONG* index) {
    const HRESULT hr = inner_->FindField(BString(name), index);
    if (FAILED(hr) || *index < 0) *index = -1;
    return *index < 0 ? S_FALSE : S_OK;
  }
};

}  // namespace rows_test
