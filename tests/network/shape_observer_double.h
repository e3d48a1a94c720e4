// ShapeObserverDouble: a change observer of a network that counts the references it is given and
// keeps the shapes it is told about. It lives on the test's stack (one reference of its own).
#pragma once

#include <vector>

#include "com/interface_ptr.h"
#include "interfaces/classes.h"

namespace network_test {

class ShapeObserverDouble final : public IShapeObserver {
 public:
  HRESULT QueryInterface(REFIID iid, void** out) override {
    *out = iid == IID_IUnknown || iid == IID_IShapeObserver ? static_cast<IShapeObserver*>(this) : nullptr;
    if (!*out) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++references; }
  ULONG Release() override { return --references; }
  HRESULT ObserveShape(IImportedGeometry* shape) override {
    shapes.emplace_back(shape);
    return S_OK;
  }
  ULONG references = 1;  // the test's own
  std::vector<InterfacePtr<IImportedGeometry>> shapes;
};

}  // namespace network_test
