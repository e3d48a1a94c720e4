// FeatureDatasetDouble: a double of a feature dataset that a workspace hands out, for the
// dictionary functions that look for a class among the classes of feature datasets. It answers
// IDataset (type 4, an empty name) and IClassContainer over the member classes the test gives it
// (test_support::ProviderObjectClass stand-ins, say), counting ClassByID questions; every other
// operation answers E_NOTIMPL. Stand it among the workspace's datasets with
// test_support::StoodInDatasets. Holds its members; the test's thread.
#pragma once

#include <vector>

#include "com/interface_ptr.h"
#include "com/method_bodies.h"
#include "com/object_base.h"
#include "interfaces/classes.h"
#include "interfaces/datasets.h"
#include "interfaces/workspace.h"
#include "ole/hand_out.h"

namespace dictionary_test {

class FeatureDatasetDouble final : public ComObject<IDataset, IClassContainer> {
 public:
  FeatureDatasetDouble() : ComObjectOn(nullptr) {}

  std::vector<InterfacePtr<IGeometryClass>> members;
  int classByIdQuestions = 0;

  // IClassContainer: the member of an ID; the rest E_NOTIMPL.
  HRESULT ClassByID(LONG classId, IGeometryClass** featureClass) override {
    ++classByIdQuestions;
    *featureClass = nullptr;
    for (const auto& member : members) {
      LONG id = -1;
      if (member->ObjectClassID(&id) == S_OK && id == classId) {
        *featureClass = InterfacePtr<IGeometryClass>(member).Detach();
        return S_OK;
      }
    }
    return E_INVALIDARG;
  }
  HRESULT ClassAt(LONG index, IGeometryClass** featureClass) override {
    return ReturnNotImplemented(index, featureClass);
  }
  HRESULT ClassByName(BSTR name, IGeometryClass** featureClass) override {
    return ReturnNotImplemented(name, featureClass);
  }
  HRESULT ClassCount(LONG* count) override { return ReturnNotImplemented(count); }
  HRESULT Classes(IEnumDatasetClasses** classes) override { return ReturnNotImplemented(classes); }

  // IDataset: its name and type; the rest E_NOTIMPL.
  HRESULT Name(BSTR* name) override { return HandOutText(u"", name); }
  HRESULT FullName(INameMoniker** name) override { return ReturnNotImplemented(name); }
  HRESULT BrowseName(BSTR* name) override { return ReturnNotImplemented(name); }
  HRESULT SetBrowseName(BSTR name) override { return ReturnNotImplemented(name); }
  HRESULT Type(LONG* type) override { return HandOutValue(LONG(kDatasetTypeFeatureDataset), type); }
  HRESULT Category(BSTR* category) override { return ReturnNotImplemented(category); }
  HRESULT Subsets(IEnumDataset** subsets) override { return ReturnNotImplemented(subsets); }
  HRESULT Workspace(IWorkspace** workspace) override { return ReturnNotImplemented(workspace); }
  HRESULT PropertySet(IPropertyCollection** properties) override { return ReturnNotImplemented(properties); }
  HRESULT CanCopy(VARIANT_BOOL* can) override { return ReturnNotImplemented(can); }
  HRESULT Copy(BSTR copyName, IWorkspace* target, IDataset** copy) override {
    return ReturnNotImplemented(copyName, target, copy);
  }
  HRESULT CanDelete(VARIANT_BOOL* can) override { return ReturnNotImplemented(can); }
  HRESULT Delete() override { return ReturnNotImplemented(); }
  HRESULT CanRename(VARIANT_BOOL* can) override { return ReturnNotImplemented(can); }
  HRESULT Rename(BSTR name) override { return ReturnNotImplemented(name); }
};

}  // namespace dictionary_test
