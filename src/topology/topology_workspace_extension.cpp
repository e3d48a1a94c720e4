#include "topology/topology_workspace_extension.h"

#include <utility>
#include <vector>

#include "com/class_ids.h"
#include "com/error_codes.h"
#include "com/out_of_memory_guard.h"
#include "dictionary/dictionary_frame.h"
#include "interfaces/filters.h"
#include "ole/error_info.h"
#include "topology/topology_name_enum.h"
#include "wendle/hand_out.h"
#include "wendle/uid.h"
#include "workspace/system_table_schema.h"
#include "workspace/topology_maintenance.h"

namespace {

// The dataset type whose private datasets the extension names: feature classes.
constexpr LONG kPrivateDatasetType = 5;

// The IDs of the rows of `workspace`'s GDB_Topologies in the order a search gives them into *ids;
// none when the table does not exist. A failing next-row call fails the read: a list cut short would
// let the tables of the later topologies pass for user tables. Throws std::bad_alloc.
HRESULT ReadTopologyIds(IWorkspace* workspace, std::vector<LONG>* ids) {
  if (!InterfacePtr<ISqlNameRules>::ConstructQuery(workspace)) return E_NOINTERFACE;
  InterfacePtr<IRowTable> table;
  HRESULT hr = OpenSystemTable(workspace, GDB_Topologies::kTable, table.Reset());
  if (hr == kTableNotFound) {
    SetErrorInfo(0, nullptr);  // handled: a geodatabase without topology tables has no topologies
    return S_OK;
  }
  InterfacePtr<IRowFilter> filter;
  InterfacePtr<IRowCursor> cursor;
  if (FAILED(hr) || FAILED(hr = filter.CreateInstance(CLSID_QueryFilter, nullptr, CLSCTX_INPROC_SERVER)) ||
      FAILED(hr = table->Search(filter.Get(), VARIANT_TRUE, cursor.Reset())))
    return hr;
  LONG position = -1;
  if (FAILED(hr = FindColumn(cursor.Get(), GDB_Topologies::ID, &position))) return hr;
  InterfacePtr<IStoredRow> row;
  while ((hr = cursor->NextRow(row.Reset())) == S_OK) {
    Variant value, id;
    if (FAILED(hr = row->GetValue(position, &value)) || FAILED(hr = VariantChangeType(&id, &value, 0, VT_I4)))
      return hr;
    ids->push_back(id.lVal);
  }
  return FAILED(hr) ? hr : S_OK;
}

}  // namespace

// IWorkspaceExtensionInfo

HRESULT TopologyWorkspaceExtension::ExtensionName(BSTR* name) { return HandOutText(u"Quillon", name); }

HRESULT TopologyWorkspaceExtension::ExtensionClassIdentifier(IUID** classId) {
  if (!classId) return E_POINTER;
  *classId = nullptr;
  InterfacePtr<IUID> made;
  made.Attach(UID::Create());
  if (!made) return E_OUTOFMEMORY;
  const HRESULT hr = made->SetGuid(CLSID_TopologyWorkspaceExtension, 0);
  if (SUCCEEDED(hr)) *classId = made.Detach();
  return hr;
}

HRESULT TopologyWorkspaceExtension::PrivateDatasetNames(LONG datasetType, IEnumBSTR** names) {
  if (!names) return E_POINTER;
  *names = nullptr;
  if (datasetType != kPrivateDatasetType) return S_OK;
  InterfacePtr<IWorkspace> workspace;
  if (site_) site_->Workspace(workspace.Reset());
  if (!workspace) return E_NOINTERFACE;
  return GuardOutOfMemory(IID_IWorkspaceExtensionInfo, [&] {
    std::vector<LONG> ids;
    const HRESULT hr = ReadTopologyIds(workspace.Get(), &ids);
    if (FAILED(hr)) return hr;
    std::vector<String> tables;
    for (LONG id : ids) AppendTopologyTableNames(id, &tables);
    return TopologyNameEnum::Create(std::move(tables), names);
  });
}

HRESULT TopologyWorkspaceExtension::DataDictionaryTableNames(IEnumBSTR** names) {
  if (!names) return E_POINTER;
  *names = nullptr;
  return S_OK;
}

// IWorkspaceExtensionControl

HRESULT TopologyWorkspaceExtension::InitializeExtension(IWorkspaceHelper* site) {
  site_.Assign(site);
  return S_OK;
}

HRESULT TopologyWorkspaceExtension::ShutdownExtension() { return S_OK; }

// ITopologyTableNames

HRESULT TopologyWorkspaceExtension::TopologyTableNames(LONG topologyId, IEnumBSTR** names) {
  if (!names) return E_POINTER;
  *names = nullptr;
  return GuardOutOfMemory(IID_ITopologyTableNames, [&] {
    std::vector<String> tables;
    AppendTopologyTableNames(topologyId, &tables);
    return TopologyNameEnum::Create(std::move(tables), names);
  });
}

ComObjectBase* CreateTopologyWorkspaceExtension(IUnknown* outer) {
  return CreateComObject<TopologyWorkspaceExtension>(outer);
}
