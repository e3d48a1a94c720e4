// MuteDatasetName: a feature-dataset name that cannot tell its workspace name (or anything else:
// every operation answers E_NOTIMPL), for the tests of the names held in a feature dataset. The
// test's thread.
#pragma once

#include "com/method_bodies.h"
#include "com/object_base.h"
#include "interfaces/names.h"

namespace names_test {

class MuteDatasetName final : public ComObject<IDatasetMoniker> {
 public:
  MuteDatasetName() : ComObjectOn(nullptr) {}
  HRESULT Name(BSTR* out) override { return ReturnNotImplemented(out); }
  HRESULT SetName(BSTR value) override { return ReturnNotImplemented(value); }
  HRESULT Type(LONG* out) override { return ReturnNotImplemented(out); }
  HRESULT Category(BSTR* out) override { return ReturnNotImplemented(out); }
  HRESULT SetCategory(BSTR value) override { return ReturnNotImplemented(value); }
  HRESULT WorkspaceName(IWorkspaceName** out) override { return ReturnNotImplemented(out); }
  HRESULT SetWorkspaceName(IWorkspaceName* value) override { return ReturnNotImplemented(value); }
  HRESULT MemberNames(IDatasetMonikerEnumerator** out) override { return ReturnNotImplemented(out); }
};

}  // namespace names_test
