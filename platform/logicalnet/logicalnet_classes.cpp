/*
 * Makes the component's three classes creatable by CLSID, pairing each with a small function that
 * builds a new object and returns it as IUnknown.
 */
#include "logicalnet/logicalnet_classes.h"

#include "logicalnet/logical_network_workspace.h"
#include "logicalnet/network_eid_list.h"
#include "logicalnet/network_element_descriptor.h"
#include "ole/platform_factory.h"
#include "ole/ole_classes.h"

namespace {

IUnknown* MakeLogicalNetworkWorkspace() {
  // The object inherits IUnknown through several interfaces, so the cast names one to make the
  // conversion unambiguous; a null from Make stays null.
  return static_cast<ILogicalNetworkWorkspace*>(LogicalNetworkWorkspace::Make());
}
IUnknown* MakeNetworkEIDList() { return static_cast<IEnumNetworkEID*>(NetworkEIDList::Make()); }
IUnknown* MakeNetworkElementDescriptor() {
  return static_cast<INetworkElementDescriptor*>(NetworkElementDescriptor::Make());
}

}  // namespace

void RegisterLogicalNetClasses() {
  RegisterOleClasses();
  // Built on the first call; destroyed, and so revoked, when the library unloads.
  static const ole::PlatformFactory factory(CLSID_LogicalNetworkWorkspace, MakeLogicalNetworkWorkspace);
  static const ole::PlatformFactory eidLists(CLSID_NetworkEIDList, MakeNetworkEIDList);
  static const ole::PlatformFactory descriptors(CLSID_NetworkElementDescriptor, MakeNetworkElementDescriptor);
}
