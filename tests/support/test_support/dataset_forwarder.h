// DatasetForwarder<Base>: the IDataset of a double that wraps a provider table, answered by the
// wrapped table's own IDataset operation for operation (its name, type, workspace and the rest).
// Base is a TableForwarder over an object base that lists IDataset; a double derives from it and
// overrides only what it stands in for (a replaced workspace, another type). TableDataset() is the
// table's IDataset, empty when the table has none (a double that may wrap such a table hides
// IDataset then; the operations need it). The test's thread.
#pragma once

#include "com/interface_ptr.h"
#include "interfaces/workspace.h"

namespace test_support {

template <class Base>
class DatasetForwarder : public Base {
 public:
  HRESULT Name(BSTR* name) override { return TableDataset()->Name(name); }
  HRESULT FullName(INameMoniker** name) override { return TableDataset()->FullName(name); }
  HRESULT BrowseName(BSTR* name) override { return TableDataset()->BrowseName(name); }
  HRESULT SetBrowseName(BSTR name) override { return TableDataset()->SetBrowseName(name); }
  HRESULT Type(LONG* type) override { return TableDataset()->Type(type); }
  HRESULT Category(BSTR* category) override { return TableDataset()->Category(category); }
  HRESULT Subsets(IEnumDataset** subsets) override { return TableDataset()->Subsets(subsets); }
  HRESULT Workspace(IWorkspace** workspace) override { return TableDataset()->Workspace(workspace); }
  HRESULT PropertySet(IPropertyCollection** properties) override { return TableDataset()->PropertySet(properties); }
  HRESULT CanCopy(VARIANT_BOOL* can) override { return TableDataset()->CanCopy(can); }
  HRESULT Copy(BSTR copyName, IWorkspace* target, IDataset** copy) override {
    return TableDataset()->Copy(copyName, target, copy);
  }
  HRESULT CanDelete(VARIANT_BOOL* can) override { return TableDataset()->CanDelete(can); }
  HRESULT Delete() override { return TableDataset()->Delete(); }
  HRESULT CanRename(VARIANT_BOOL* can) override { return TableDataset()->CanRename(can); }
  HRESULT Rename(BSTR name) override { return TableDataset()->Rename(name); }

 protected:
  using Base::Base;

  InterfacePtr<IDataset> TableDataset() const noexcept { return InterfacePtr<IDataset>::ConstructQuery(this->inner_); }
};

}  // namespace test_support
