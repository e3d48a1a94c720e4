// ClassContainerStubs<Base>: every operation of IClassContainer answering E_NOTIMPL but Classes,
// which answers the classes of the feature dataset the double names as its owner (OwnerClasses). For
// doubles of a network or topology whose classes are those of the dataset that opened them. Base
// lists IClassContainer. The test's thread.
#pragma once

#include "com/method_bodies.h"
#include "interfaces/datasets.h"

namespace datasets_test {

template <class Base>
class ClassContainerStubs : public Base {
 public:
  using Base::Base;
  HRESULT ClassAt(LONG i, IGeometryClass** c) override { return ReturnNotImplemented(i, c); }
  HRESULT ClassByID(LONG i, IGeometryClass** c) override { return ReturnNotImplemented(i, c); }
  HRESULT ClassByName(BSTR n, IGeometryClass** c) override { return ReturnNotImplemented(n, c); }
  HRESULT ClassCount(LONG* c) override { return ReturnNotImplemented(c); }
  HRESULT Classes(IEnumDatasetClasses** classes) override {
    auto container = InterfacePtr<IClassContainer>::ConstructQuery(OwnerOfClasses());
    return container ? container->Classes(classes) : E_NOINTERFACE;
  }

 protected:
  // The dataset whose classes Classes answers (not held).
  virtual IUnknown* OwnerOfClasses() = 0;
};

}  // namespace datasets_test
