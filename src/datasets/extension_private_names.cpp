/*
 * Collects the dataset names that workspace extensions report as private and checks a name against
 * such a list. Names are added as they come, so duplicates and the array's earlier contents stay.
 */
#include "datasets/extension_private_names.h"

#include <algorithm>

#include "com/interface_ptr.h"
#include "interfaces/workspace_extensions.h"
#include "interfaces/workspace_services.h"
#include "wendle/bstring.h"
#include "wendle/hand_out.h"

HRESULT AppendExtensionPrivateNames(IUnknown* workspace, LONG datasetType, StringArray* names) {
  auto host = InterfacePtr<IWorkspaceExtensionsHost>::ConstructQuery(workspace);
  if (!host) return S_OK;
  LONG count = 0;
  const HRESULT hr = host->GetExtensionCount(&count);
  if (FAILED(hr)) return hr;
  for (LONG index = 0; index < count; ++index) {
    InterfacePtr<IUnknown> extension;
    // One failing extension does not keep the names of the others from being collected.
    if (FAILED(host->GetExtension(index, extension.Reset()))) continue;
    auto info = InterfacePtr<IWorkspaceExtensionInfo>::ConstructQuery(extension);
    InterfacePtr<IEnumBSTR> privateNames;
    if (!info || FAILED(info->PrivateDatasetNames(datasetType, privateNames.Reset())) || !privateNames) continue;
    BString name;
    while (privateNames->Next(&name) == S_OK) names->Add(TextOf(name));
  }
  return S_OK;
}

bool HoldsNameIgnoringCase(const StringArray& names, const String& name) {
  return std::any_of(names.begin(), names.end(),
                     [&](const String& held) { return held.CompareNoCase(name.View()) == 0; });
}
