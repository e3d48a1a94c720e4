// GeometricNetwork's three roads into the connectivity repair tool: the check or repair of the whole
// network with a log (RepairConnectivityWithLog), the area run over a caller's geometry
// (RepairConnectivityOfFeatures) and the set run over a caller's features (RepairConnectivityInArea).
// Each builds a RepairConnectivityTool for the one call and destroys it afterwards (closing its log).
//
// The entry points: RepairConnectivityWithLog runs the control run (repairing unless check only)
// with the caller's log path or, without one, a log in the folder the registry value
// "RepairConnectivity" (under the current user's "Software\VORN\Geodatabase") names. The value is
// read with its size (a longer one than 1024 bytes, or one that is not text, means no log); its
// folder is its text up to the last separator ("\" read as "/"; a value without separator names no
// folder and gives no log); the file "<network>-<workspace>.log" has "/", "\", ":" and ".." of each
// name replaced by "_", is joined by the path library, refused when it would leave the folder, and
// opened as every repair log is (no symbolic link as its last part). The changes flag is the tool's
// stale flag; the error selection holds one ID selection per member class with features in error,
// from the caller's progress object or one the network makes. RepairConnectivityOfFeatures is the
// area run over the object (an object that is no geometry: S_FALSE), RepairConnectivityInArea the
// set run (E_NOINTERFACE for an object that is no class ID -> ID set table), each with an edit
// session and the rebuilt features stored.
#include <string>

#include "com/class_ids.h"
#include "com/typed_array.h"
#include "geometry/geometry.h"
#include "interfaces/classes.h"
#include "interfaces/datasets.h"
#include "interfaces/enumerators.h"
#include "interfaces/idsets.h"
#include "interfaces/network.h"
#include "interfaces/provider.h"
#include "interfaces/selections.h"
#include "interfaces/workspace.h"
#include "network/geometric_network.h"
#include "network/repair_connectivity_tool.h"
#include "network/repair_log_path.h"
#include "ole/variant.h"
#include "querytables/scratch_workspace.h"
#include "ole/bstr.h"
#include "registry/registry.h"
#include "wendle/bstring.h"
#include "wendle/object_set.h"
#include "wendle/string.h"

namespace network_repair_entry {

// Where the log folder is configured: a REG_SZ under the current user's key.
constexpr const OLECHAR* kRepairSettingsKey = u"Software\\VORN\\Geodatabase";
constexpr const OLECHAR* kRepairFolderValue = u"RepairConnectivity";
// The room for the value, in bytes; a longer value is refused.
constexpr DWORD kFolderValueBytes = 1024;
// The selections the error selection is made of: ID selections held in the scratch workspace.
constexpr LONG kSelectionType = 3;
constexpr LONG kSelectionOption = 3;

// The registry value naming the log folder; empty when it is missing, not text or longer than the
// room for it.
std::u16string ConfiguredFolderValue() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kRepairSettingsKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return {};
  char16_t buffer[kFolderValueBytes / sizeof(char16_t)] = {};
  DWORD type = 0, bytes = kFolderValueBytes;
  const LONG read = RegQueryValueExW(key, kRepairFolderValue, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &bytes);
  RegCloseKey(key);
  if (read != ERROR_SUCCESS || type != REG_SZ) return {};
  std::u16string value(buffer, bytes / sizeof(char16_t));
  while (!value.empty() && value.back() == u'\0') value.pop_back();
  return value;
}

// The name `IDataset` gives `object`.
HRESULT DatasetName(IUnknown* object, std::u16string* name) {
  auto dataset = InterfacePtr<IDataset>::ConstructQuery(object);
  if (!dataset) return E_NOINTERFACE;
  BString text;
  const HRESULT hr = dataset->Name(&text);
  if (SUCCEEDED(hr)) *name = String(static_cast<BSTR>(text)).c_str();
  return hr;
}

// Opens the log the caller names, or the one in the configured folder. A missing folder means no
// log; so does a log that cannot be made (the run goes on without). S_OK or the failure of reading
// the network's or the workspace's name.
HRESULT OpenConfiguredLog(RepairConnectivityTool& tool, IUnknown* network, BSTR logPath) {
  if (logPath && SysStringLen(logPath) > 0) {
    tool.OpenRepairLog(logPath);
    return S_OK;
  }
  const std::string folder = RepairLogFolder(ConfiguredFolderValue());
  if (folder.empty()) return S_OK;
  std::u16string networkName, workspaceName;
  HRESULT hr = DatasetName(network, &networkName);
  if (FAILED(hr)) return hr;
  InterfacePtr<IWorkspace> workspace;
  if (FAILED(hr = InterfacePtr<IDataset>::ConstructQuery(network)->Workspace(workspace.Reset()))) return hr;
  auto identity = InterfacePtr<IWorkspaceIdentity>::ConstructQuery(workspace);
  if (identity) {
    BString name;
    if (FAILED(hr = identity->Name(&name))) return hr;
    workspaceName = String(static_cast<BSTR>(name)).c_str();
  }
  const std::string path = RepairLogPath(folder, networkName, identity ? &workspaceName : nullptr);
  if (!path.empty()) tool.OpenRepairLog(String::FromUtf8(path).c_str());
  return S_OK;
}

// A selection of `featureClass` in `scratch` holding `ids` (a VT_ARRAY | VT_I4), added to `errors`.
HRESULT SelectIds(IGeometryClass* featureClass, IWorkspace* scratch, const VARIANT& ids, IObjectSet* errors) {
  HRESULT hr = TypedArray::CheckType(ids, VT_I4);
  InterfacePtr<IObjectIdSelection> selection;
  if (SUCCEEDED(hr)) hr = featureClass->Select(nullptr, kSelectionType, kSelectionOption, scratch, selection.Reset());
  if (FAILED(hr)) return hr;
  TypedArray list(ids);
  hr = selection->AddList(list.Count(), static_cast<const LONG*>(list.Data()));
  list.Unaccess();
  return FAILED(hr) ? hr : errors->Add(selection.Get());
}

// One ID selection per member class with features in error (as `sink` recorded them), each added to
// `errors`, in the network's class order.
HRESULT SelectErrorFeatures(IClassContainer* members, IRepairProgressSink* sink, IObjectSet* errors) {
  InterfacePtr<IWorkspace> scratch;
  InterfacePtr<IEnumDatasetClasses> classes;
  HRESULT hr = OpenScratchWorkspace(scratch.Reset());
  if (SUCCEEDED(hr)) hr = members->Classes(classes.Reset());
  if (SUCCEEDED(hr)) hr = classes->Reset();
  InterfacePtr<IGeometryClass> featureClass;
  while (SUCCEEDED(hr) && (hr = classes->Next(featureClass.Reset())) == S_OK && featureClass) {
    LONG classId = 0;
    VARIANT ids;
    VariantInit(&ids);
    if (FAILED(hr = featureClass->ObjectClassID(&classId)) || FAILED(hr = sink->GetFeatures(classId, &ids))) break;
    if (ids.vt != VT_EMPTY) hr = SelectIds(featureClass.Get(), scratch.Get(), ids, errors);
    VariantClear(&ids);
  }
  return FAILED(hr) ? hr : S_OK;
}

}  // namespace network_repair_entry

HRESULT GeometricNetwork::RepairConnectivityWithLog(VARIANT_BOOL checkOnly, BSTR logPath, IObjectSet** errorSelection,
                                                    VARIANT_BOOL* changesMade, IUnknown* progress) {
  using namespace network_repair_entry;
  InterfacePtr<IRepairProgressSink> sink;
  if (progress && FAILED(sink.QueryFrom(progress))) return E_FAIL;
  HRESULT hr = S_OK;
  if (!progress && errorSelection &&
      FAILED(hr = sink.CreateInstance(CLSID_RepairConnectivityProgress, nullptr, CLSCTX_INPROC_SERVER)))
    return hr;
  RepairConnectivityTool tool;
  if (sink && FAILED(hr = tool.SetRepairProgressSink(sink.Get()))) return hr;
  auto* network = static_cast<IGeometricNetworkAccess*>(this);
  if (FAILED(hr = OpenConfiguredLog(tool, network, logPath))) return hr;
  InterfacePtr<IObjectSet> errors;
  if (errorSelection) {
    *errorSelection = nullptr;
    if (FAILED(hr = errors.CreateInstance(CLSID_ObjectSet, nullptr, CLSCTX_INPROC_SERVER))) return hr;
    *errorSelection = errors.Get();
    errors->AddRef();
  }
  if (changesMade) *changesMade = VARIANT_FALSE;
  hr = tool.RepairConnectivityControl(network, checkOnly != VARIANT_TRUE ? VARIANT_TRUE : VARIANT_FALSE);
  if (hr != S_OK) return hr;
  LONG errorCount = 0, warningCount = 0;
  BYTE changed = 0;
  if (FAILED(hr = tool.GetRepairCounts(&errorCount, &warningCount, &changed))) return hr;
  if (changesMade && changed) *changesMade = VARIANT_TRUE;
  if (!errors || errorCount <= 0) return S_OK;
  return SelectErrorFeatures(static_cast<IClassContainer*>(this), sink.Get(), errors.Get());
}

HRESULT GeometricNetwork::RepairConnectivityOfFeatures(IUnknown* features) {
  if (!features) return E_POINTER;
  // The object is the area: an object that is no geometry gives nothing to do.
  auto area = InterfacePtr<IImportedGeometry>::ConstructQuery(features);
  RepairConnectivityTool tool;
  return tool.RepairFeaturesInArea(static_cast<IGeometricNetworkAccess*>(this), area.Get(), VARIANT_TRUE, VARIANT_TRUE,
                                   VARIANT_TRUE);
}

HRESULT GeometricNetwork::RepairConnectivityInArea(IUnknown* featureSet, IUnknown* area, IUnknown* removedFeatures,
                                                   VARIANT_BOOL searchComplexEdges, VARIANT_BOOL allowClustering) {
  if (!featureSet) return E_POINTER;
  auto features = InterfacePtr<IIdSetsByClass>::ConstructQuery(featureSet);
  if (!features) return E_NOINTERFACE;
  auto shape = InterfacePtr<IImportedGeometry>::ConstructQuery(area);
  auto removed = InterfacePtr<IIdSetsByClass>::ConstructQuery(removedFeatures);
  RepairConnectivityTool tool;
  return tool.RepairFeatureSet(static_cast<IGeometricNetworkAccess*>(this), features.Get(), shape.Get(), removed.Get(),
                               searchComplexEdges, allowClustering, VARIANT_TRUE, VARIANT_TRUE);
}
