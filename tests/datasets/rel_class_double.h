// RelClassDouble: a relationship class as a feature dataset takes it in, until the relationship
// classes of a workspace are made by the provider: named `name`, of `workspace` (not held; none
// answers E_NOTIMPL), recording the feature dataset it is moved to and answering `answer`. The
// test's thread.
#pragma once

#include <string>

#include "com/object_base.h"
#include "interfaces/relationships.h"
#include "interfaces/workspace.h"
#include "test_support/dataset_stubs.h"
#include "test_support/endpoint_notify_stubs.h"
#include "test_support/relationship_class_stubs.h"
#include "wendle/hand_out.h"

namespace datasets_test {

class RelClassDouble final
    : public test_support::RelationshipClassStubs<test_support::EndpointNotifyStubs<
          test_support::DatasetStubs<ComObject<IDataset, IRelClassEndpointNotify, IRelationshipClassAccess>>>> {
 public:
  RelClassDouble() : RelationshipClassStubs(nullptr) {}
  std::u16string name = u"Roads";
  IWorkspace* workspace = nullptr;  // not held
  HRESULT answer = S_OK;
  int moves = 0;
  std::u16string movedTo;
  LONG movedToId = 0;

  HRESULT Name(BSTR* n) override { return HandOutText(name.c_str(), n); }
  HRESULT Type(LONG* type) override { return HandOutValue(kDatasetTypeRelationshipClass, type); }
  HRESULT Workspace(IWorkspace** out) override {
    if (!workspace) return ReturnNotImplemented(out);
    workspace->AddRef();
    *out = workspace;
    return S_OK;
  }
  HRESULT MoveToFeatureDataset(BSTR featureDatasetName, LONG datasetId) override {
    ++moves;
    movedTo = featureDatasetName ? featureDatasetName : u"";
    movedToId = datasetId;
    return answer;
  }
};

}  // namespace datasets_test
