// WorkspaceNameStubs<Base>: the text operations of INameMoniker and every operation of
// IWorkspaceName answering E_NOTIMPL, for doubles that stand in for a workspace name and fill only
// what their test calls (Open at least). Base lists INameMoniker and IWorkspaceName; a double
// derives from it and overrides what it answers. The test's thread.
#pragma once

#include "com/method_bodies.h"
#include "interfaces/names.h"

namespace names_test {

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

}  // namespace names_test
