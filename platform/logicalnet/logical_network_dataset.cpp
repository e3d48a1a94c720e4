/*
 * Serves the dataset interface from one stored name that is set at construction and not changed
 * here, so the calls need no particular order. Text and flag reads go through the hand-out
 * helpers, and operations with an interface out-pointer go through NotImplemented.
 */
#include "logicalnet/logical_network_dataset.h"

#include "ole/hand_out.h"

namespace {

// Sets a non-null out-pointer to null and answers E_NOTIMPL: the operations the stand-in leaves out.
template <class T>
HRESULT NotImplemented(T** out) noexcept {
  // Clearing the pointer keeps a caller that overlooks the failure from using or releasing an
  // uninitialized one. A null out also gets E_NOTIMPL, not E_POINTER.
  if (out) *out = nullptr;
  return E_NOTIMPL;
}

}  // namespace

HRESULT LogicalNetworkDataset::Name(BSTR* name) { return HandOutText(name_, name); }
HRESULT LogicalNetworkDataset::FullName(INameMoniker** name) { return NotImplemented(name); }
HRESULT LogicalNetworkDataset::BrowseName(BSTR* name) { return HandOutText(name_, name); }
HRESULT LogicalNetworkDataset::SetBrowseName(BSTR) { return E_NOTIMPL; }
// The out value is not written, so the result must be checked before it is read.
HRESULT LogicalNetworkDataset::Type(LONG*) { return E_NOTIMPL; }
HRESULT LogicalNetworkDataset::Category(BSTR* category) { return HandOutText(u"Logical Network", category); }
HRESULT LogicalNetworkDataset::Subsets(IEnumDataset** subsets) { return NotImplemented(subsets); }
HRESULT LogicalNetworkDataset::Workspace(IWorkspace** workspace) { return NotImplemented(workspace); }
HRESULT LogicalNetworkDataset::PropertySet(IPropertyCollection** properties) { return NotImplemented(properties); }
// The three Can flags must stay in step with Copy, Delete and Rename, which answer E_NOTIMPL.
HRESULT LogicalNetworkDataset::CanCopy(VARIANT_BOOL* can) { return HandOutFlag(false, can); }
HRESULT LogicalNetworkDataset::Copy(BSTR, IWorkspace*, IDataset** copy) { return NotImplemented(copy); }
HRESULT LogicalNetworkDataset::CanDelete(VARIANT_BOOL* can) { return HandOutFlag(false, can); }
HRESULT LogicalNetworkDataset::Delete() { return E_NOTIMPL; }
HRESULT LogicalNetworkDataset::CanRename(VARIANT_BOOL* can) { return HandOutFlag(false, can); }
HRESULT LogicalNetworkDataset::Rename(BSTR) { return E_NOTIMPL; }
