#include "logicalnet/logicalnet_classes.h"

#include "logicalnet/logical_network_workspace.h"
#include "ole/platform_factory.h"
#include "ole/ole_classes.h"

namespace {

IUnknown* MakeLogicalNetworkWorkspace() {
  return static_cast<ILogicalNetworkWorkspace*>(LogicalNetworkWorkspace::Make());
}

}  // namespace

void RegisterLogicalNetClasses() {
  RegisterOleClasses();
  // Built on the first call; destroyed, and so revoked, when the library unloads.
  static const ole::PlatformFactory factory(CLSID_LogicalNetworkWorkspace, MakeLogicalNetworkWorkspace);
}
