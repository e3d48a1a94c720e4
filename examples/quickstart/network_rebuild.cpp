// The quickstart's network upkeep: DrainNet's connectivity rebuilt over the network's whole extent
// in an edit session, the states of its elements dumped to a text file and printed, the network
// checked (a check only, its log in the temporary folder) with the counts of its findings printed,
// its errors detected into an error table and read back, and its metadata synchronised and the
// network type it records printed.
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
#include "interfaces/selections.h"
#include "interfaces/tables.h"
#include "quickstart.h"
#include "system/files.h"
#include "system/text.h"
#include "wendle/bstring.h"
#include "wendle/object_set.h"

namespace quickstart {

namespace network_rebuild_local {

// The number of lines of `text` that begin with `start`.
int LinesStartingWith(const std::string& text, const std::string& start) {
  int count = text.compare(0, start.size(), start) == 0 ? 1 : 0;
  for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1))
    count += text.compare(at + 1, start.size(), start) == 0 ? 1 : 0;
  return count;
}

// Checks DrainNet without repairing, its log in `folder`, and prints the counts of its findings.
bool CheckDrainNet(INetworkConnectivityTools* tools, const std::u16string& folder) {
  const std::u16string path = folder + u"DrainNet_check.log";
  InterfacePtr<IObjectSet> errors;
  VARIANT_BOOL changes = VARIANT_FALSE;
  if (!Check(tools->RepairConnectivityWithLog(VARIANT_TRUE, BString(path.c_str()), errors.Reset(), &changes, nullptr),
             "Checking DrainNet's connectivity"))
    return false;
  const std::string file = Utf16ToUtf8(path);
  std::ostringstream log;
  log << std::ifstream(file).rdbuf();
  std::remove(file.c_str());
  LONG classes = 0;
  errors->Count(&classes);
  std::printf("Checked DrainNet's connectivity: %d errors, %d warnings, %d classes with features in error, %s\n",
              LinesStartingWith(log.str(), "Error("), LinesStartingWith(log.str(), "Warning("), int(classes),
              changes == VARIANT_TRUE ? "stale elements found" : "no stale elements");
  return true;
}

// The features the selections of `sets` (an IObjectSet) list, and how many classes they span.
void CountSelected(IUnknown* sets, LONG* classes, LONG* features) {
  *classes = *features = 0;
  auto set = InterfacePtr<IObjectSet>::ConstructQuery(sets);
  if (!set) return;
  set->Reset();
  InterfacePtr<IUnknown> member;
  while (set->Next(member.Reset()) == S_OK && member) {
    auto selection = InterfacePtr<IObjectIdSelection>::ConstructQuery(member);
    LONG count = 0;
    if (!selection || FAILED(selection->Count(&count))) continue;
    ++*classes;
    *features += count;
  }
}

// Detects DrainNet's errors of every kind (code 0) over `extent` into a new error table, reads them
// back from the table and prints both counts.
bool DetectDrainNetErrors(IUnknown* network, IImportedShape* extent) {
  auto detection = InterfacePtr<INetworkErrorDetection>::ConstructQuery(network);
  InterfacePtr<IRowTable> table;
  InterfacePtr<IUnknown> detected, read;
  if (!detection || !Check(detection->CreateErrorTable(BString(u"DrainNet_Errors"), table.Reset()),
                           "Making DrainNet's error table") ||
      !Check(detection->SetErrorTable(table.Get()), "Setting DrainNet's error table") ||
      !Check(detection->DetectErrors(0, extent, nullptr, detected.Reset()), "Detecting DrainNet's errors") ||
      !Check(detection->ReadErrors(read.Reset()), "Reading DrainNet's errors back"))
    return false;
  LONG classes = 0, features = 0, readClasses = 0, readFeatures = 0;
  CountSelected(detected.Get(), &classes, &features);
  CountSelected(read.Get(), &readClasses, &readFeatures);
  std::printf("Detected DrainNet's errors: %d features in %d classes; the error table lists %d in %d\n",
              int(features), int(classes), int(readFeatures), int(readClasses));
  return true;
}

}  // namespace network_rebuild_local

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
  if (!network_rebuild_local::CheckDrainNet(tools.Get(), folder) ||
      !network_rebuild_local::DetectDrainNetErrors(network, extent.Get()))
    return false;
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
