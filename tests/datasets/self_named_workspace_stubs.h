// SelfNamedWorkspaceStubs<Base>: a workspace double that is its own workspace name: INameMoniker's
// Open hands out the object itself, the texts and every IWorkspaceName operation answer E_NOTIMPL.
// Base lists INameMoniker and IWorkspaceName (and the workspace interfaces the double answers); a
// double derives from it, so that a name object holding it as its workspace name reaches it as its
// workspace. The test's thread.
#pragma once

#include "com/method_bodies.h"
#include "interfaces/names.h"

namespace datasets_test {

template <class Base>
class SelfNamedWorkspaceStubs : public Base {
 public:
  HRESULT PutMonikerText(BSTR text) override { return ReturnNotImplemented(text); }
  HRESULT MonikerText(BSTR* text) override { return ReturnNotImplemented(text); }
  HRESULT Open(IUnknown** object) override {
    *object = static_cast<INameMoniker*>(this);
    this->AddRef();
    return S_OK;
  }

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

}  // namespace datasets_test
