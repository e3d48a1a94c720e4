// LogicalNetworkDataset: the small dataset object through which the logical-network stand-in hands
// out a logical network it made or opened. It knows its name and nothing of the network's tables:
// Name and BrowseName answer the name, Category "Logical Network"; the flags answer VARIANT_FALSE and
// everything else E_NOTIMPL. It holds no reference to a workspace. One thread.
#pragma once

#include <string>

#include "logicalnet/logical_network.h"
#include "ole/platform_object.h"

class LogicalNetworkDataset final : public PlatformObject<LogicalNetworkDataset, IDataset> {
 public:
  HRESULT Name(BSTR* name) override;
  HRESULT FullName(INameMoniker** name) override;
  HRESULT BrowseName(BSTR* name) override;
  HRESULT SetBrowseName(BSTR name) override;
  HRESULT Type(LONG* type) override;
  HRESULT Category(BSTR* category) override;
  HRESULT Subsets(IEnumDataset** subsets) override;
  HRESULT Workspace(IWorkspace** workspace) override;
  HRESULT PropertySet(IPropertyCollection** properties) override;
  HRESULT CanCopy(VARIANT_BOOL* can) override;
  HRESULT Copy(BSTR copyName, IWorkspace* target, IDataset** copy) override;
  HRESULT CanDelete(VARIANT_BOOL* can) override;
  HRESULT Delete() override;
  HRESULT CanRename(VARIANT_BOOL* can) override;
  HRESULT Rename(BSTR name) override;

 private:
  friend class PlatformObject<LogicalNetworkDataset, IDataset>;
  explicit LogicalNetworkDataset(std::u16string name) : name_(std::move(name)) {}
  ~LogicalNetworkDataset() override = default;

  std::u16string name_;
};
