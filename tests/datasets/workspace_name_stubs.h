// Doubles of a workspace that is its own workspace name (its Open hands out itself), for the name
// tests that need a workspace of their own making. WorkspaceNameStubs<Base> answers the text
// operations of INameMoniker and every operation of IWorkspaceName with E_NOTIMPL; Base lists both
// interfaces (and whatever else the double answers), and the double supplies Open. The test's
// thread.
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
