// The quickstart's network upkeep: DrainNet's connectivity rebuilt over the network's whole extent
// in an edit session, the states of its elements dumped to a text file and printed, and its metadata
// synchronised and the network type it records printed.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "geometry/envelope.h"
#include "interfaces/datasets.h"
#include "interfaces/editing.h"
#include "interfaces/metadata.h"
#include "interfaces/network.h"
#include "interfaces/properties.h"
#include "quickstart.h"
#include "system/files.h"
#include "system/text.h"
#include "wendle/bstring.h"

namespace quickstart {

bool RebuildDrainNet(IWorkspace* workspace, IGeometricNetworkAccess* network) {
  auto editing = InterfacePtr<IWorkspaceEditing>::ConstructQuery(workspace);
  auto extentSource = InterfacePtr<ISpatialExtentSource>::ConstructQuery(network);
  auto tools = InterfacePtr<INetworkConnectivityTools>::ConstructQuery(network);
  auto maintenance = InterfacePtr<INetworkMaintenance>::ConstructQuery(network);
  auto holder = InterfacePtr<IMetadataHolder>::ConstructQuery(network);
  InterfacePtr<IImportedShape> extent;
  if (!editing || !extentSource || !tools || !maintenance || !holder ||
      !Check(extentSource->Extent(extent.Reset()), "Reading DrainNet's extent") ||
      !Check(editing->StartEditing(VARIANT_FALSE), "Starting to edit DrainNet") ||
      !Check(tools->RebuildConnectivity(extent.Get()), "Rebuilding DrainNet's connectivity") ||
      !Check(editing->StopEditing(VARIANT_TRUE), "Saving DrainNet's rebuilt connectivity"))
    return false;
  char16_t folder[512] = {};
  GetTempPathW(512, folder);
  const std::u16string path = std::u16string(folder) + u"DrainNet_states.txt";
  if (!Check(maintenance->DumpElementStates(BString(path.c_str())), "Dumping DrainNet's element states")) return false;
  const std::string file = Utf16ToUtf8(path);
  std::ostringstream states;
  states << std::ifstream(file).rdbuf();
  std::remove(file.c_str());
  std::printf("Rebuilt DrainNet's connectivity over its extent; its element states:\n%s\n", states.str().c_str());
  InterfacePtr<IPropertyCollection> document;
  BSTR type = nullptr;
  if (!Check(holder->SynchronizeMetadata(1, 0), "Synchronizing DrainNet's metadata") ||
      !Check(holder->GetMetadata(document.Reset()), "Reading DrainNet's metadata"))
    return false;
  auto elements = InterfacePtr<IMetadataElements>::ConstructQuery(document);
  if (!elements || !Check(elements->GetElementText(BString(u"spdoinfo/netinfo/nettype"), &type),
                          "Reading spdoinfo/netinfo/nettype"))
    return false;
  std::printf("Synchronized DrainNet's metadata: spdoinfo/netinfo/nettype \"%s\"\n", Utf8(type).c_str());
  SysFreeString(type);
  return true;
}

}  // namespace quickstart
