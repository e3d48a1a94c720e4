// WorkspaceNameStubs<Base>: the text operations of INameMoniker and every operation of IWorkspaceName
// answering E_NOTIMPL, for test doubles that stand in for a workspace name (mostly one whose Open hands
// out a workspace of the test's choosing) and fill only what their test calls. Base lists
// INameMoniker and IWorkspaceName; a double derives from it and supplies Open. The test's thread.
#pragma once

#include "com/method_bodies.h"
#include "interfaces/names.h"

namespace test_support {

template <class Base>
class WorkspaceNameStubs : public Base {
 public:
  HRESULT PutMonikerText(BSTR text) override { return ReturnNotImplemented(text); }
  HRESULT MonikerText(BSTR* text) override { return ReturnNotImplemented(text); }

  HRESULT PathName(BSTR* out) override { return ReturnNotImplemented(out); }
  HRESULT SetPathName(BSTR value) override { return ReturnNotImplemented(value); }
  HRESULT FactoryProgID(BSTR* out) override { return ReturnNotImplemented(out); }
  HRESULT SetFactoryProgID(BSTR value) override { return ReturnNotImplemented(value); }
  HRESULT Category(BSTR* out) override { return ReturnNotImplemented(out); }
  HRESULT SetCategory(BSTR value) override { return ReturnNotImplemented(value); }
  HRESULT WorkspaceFactory(IWorkspaceProviderFactory** out) override { return ReturnNotImplemented(out); }
  HRESULT SetConnectionProperties(IPropertyCollection* value) override { return ReturnNotImplemented(value); }
  HRESULT ConnectionProperties(IPropertyCollection** out) override { return ReturnNotImplemented(out); }
  HRESULT WorkspaceType(LONG* out) override { return ReturnNotImplemented(out); }
  HRESULT FactoryFlag(VARIANT* out) override { return ReturnNotImplemented(out); }

 protected:
  using Base::Base;
};

}  // namespace test_support
