// DatasetStubs<Base>: every operation of IDataset answering E_NOTIMPL, for test doubles that stand
// in for a dataset (an owning dataset, a feature dataset) and fill only what their test calls. Base
// lists IDataset or an interface that extends it; a double derives from it and overrides what it
// answers. The test's thread.
#pragma once

#include "com/method_bodies.h"
#include "interfaces/workspace.h"

namespace test_support {

template <class Base>
class DatasetStubs : public Base {
 public:
  HRESULT Name(BSTR* n) override { return ReturnNotImplemented(n); }
  HRESULT FullName(INameMoniker** n) override { return ReturnNotImplemented(n); }
  HRESULT BrowseName(BSTR* n) override { return ReturnNotImplemented(n); }
  HRESULT SetBrowseName(BSTR n) override { return ReturnNotImplemented(n); }
  HRESULT Type(LONG* t) override { return ReturnNotImplemented(t); }
  HRESULT Category(BSTR* c) override { return ReturnNotImplemented(c); }
  HRESULT Subsets(IEnumDataset** s) override { return ReturnNotImplemented(s); }
  HRESULT Workspace(IWorkspace** w) override { return ReturnNotImplemented(w); }
  HRESULT PropertySet(IPropertyCollection** p) override { return ReturnNotImplemented(p); }
  HRESULT CanCopy(VARIANT_BOOL* c) override { return ReturnNotImplemented(c); }
  HRESULT Copy(BSTR n, IWorkspace* w, IDataset** c) override { return ReturnNotImplemented(n, w, c); }
  HRESULT CanDelete(VARIANT_BOOL* c) override { return ReturnNotImplemented(c); }
  HRESULT Delete() override { return ReturnNotImplemented(); }
  HRESULT CanRename(VARIANT_BOOL* c) override { return ReturnNotImplemented(c); }
  HRESULT Rename(BSTR n) override { return ReturnNotImplemented(n); }

 protected:
  using Base::Base;
};

}  // namespace test_support
