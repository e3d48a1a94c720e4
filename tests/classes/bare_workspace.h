// BareWorkspace: a workspace that answers IWorkspace only, every operation E_NOTIMPL: no
// transactions, no messaging scope, nothing else a class may ask its workspace for. The test's thread.
#pragma once

#include "com/method_bodies.h"
#include "com/object_base.h"
#include "interfaces/workspace.h"

namespace classes_test {

class BareWorkspace final : public ComObject<IWorkspace> {
 public:
  BareWorkspace() : ComObjectOn(nullptr) {}
  HRESULT ConnectionProperties(IPropertyCollection** p) override { return ReturnNotImplemented(p); }
  HRESULT WorkspaceFactory(IWorkspaceProviderFactory** f) override { return ReturnNotImplemented(f); }
  HRESULT DatasetsOfType(LONG t, IEnumDataset** d) override { return ReturnNotImplemented(t, d); }
  HRESULT WorkspaceType(LONG* t) override { return ReturnNotImplemented(t); }
  HRESULT PathName(BSTR* p) override { return ReturnNotImplemented(p); }
  HRESULT RequiresDatasetOwnership(VARIANT_BOOL* r) override { return ReturnNotImplemented(r); }
  HRESULT SkipsDictionaryLookups(VARIANT_BOOL* s) override { return ReturnNotImplemented(s); }
  HRESULT Reserved8() override { return ReturnNotImplemented(); }
  HRESULT ExecuteSQL(BSTR s) override { return ReturnNotImplemented(s); }
};

}  // namespace classes_test
