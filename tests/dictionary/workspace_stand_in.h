// WorkspaceStandIn: a test double dressing a real workspace (the SQLite provider's, on its file) as
// another kind: it answers its own workspace type and, when given, its own connection properties,
// refuses the interfaces it is told to hide, and hands every other interface of the real workspace
// out as it is (so its COM identity is not one object; the dictionary never compares it). Lives on
// the test's stack and must outlive every use; the test's thread.
#pragma once

#include <algorithm>
#include <vector>

#include "com/interface_ptr.h"
#include "interfaces/properties.h"
#include "interfaces/workspace.h"

namespace dictionary_test {

class WorkspaceStandIn final : public IWorkspace {
 public:
  // Over `inner`, answering `workspaceType` and hiding `hidden`.
  WorkspaceStandIn(IWorkspace* inner, LONG workspaceType, std::vector<IID> hidden = {})
      : inner_(inner), type_(workspaceType), hidden_(std::move(hidden)) {}

  // The connection properties to hand out from now on (null: the real workspace's).
  void SetConnectionProperties(IPropertyCollection* properties) { properties_.Assign(properties); }

  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (iid == IID_IUnknown || iid == IID_IWorkspace) {
      *out = static_cast<IWorkspace*>(this);
      AddRef();
      return S_OK;
    }
    if (std::find(hidden_.begin(), hidden_.end(), iid) != hidden_.end()) return E_NOINTERFACE;
    return inner_->QueryInterface(iid, out);
  }
  ULONG AddRef() override { return ++references_; }
  ULONG Release() override { return --references_; }

  HRESULT ConnectionProperties(IPropertyCollection** properties) override {
    if (!properties_) return inner_->ConnectionProperties(properties);
    *properties = properties_.Get();
    (*properties)->AddRef();
    return S_OK;
  }
  HRESULT WorkspaceFactory(IWorkspaceProviderFactory** factory) override { return inner_->WorkspaceFactory(factory); }
  HRESULT DatasetsOfType(LONG type, IEnumDataset** datasets) override { return inner_->DatasetsOfType(type, datasets); }
  HRESULT WorkspaceType(LONG* type) override {
    *type = type_;
    return S_OK;
  }
  HRESULT PathName(BSTR* path) override { return inner_->PathName(path); }
  HRESULT RequiresDatasetOwnership(VARIANT_BOOL* required) override {
    return inner_->RequiresDatasetOwnership(required);
  }
  HRESULT SkipsDictionaryLookups(VARIANT_BOOL* skips) override { return inner_->SkipsDictionaryLookups(skips); }
  HRESULT Reserved8() override { return inner_->Reserved8(); }
  HRESULT ExecuteSQL(BSTR statement) override { return inner_->ExecuteSQL(statement); }

 private:
  InterfacePtr<IWorkspace> inner_;
  InterfacePtr<IPropertyCollection> properties_;
  LONG type_;
  std::vector<IID> hidden_;
  ULONG references_ = 1;
};

}  // namespace dictionary_test
