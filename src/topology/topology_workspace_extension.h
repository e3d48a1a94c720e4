// TopologyWorkspaceExtension ("Quillon"): the workspace extension that tells a workspace which
// tables its topologies own. Every workspace loads it (src/workspace: WorkspaceExtensionList, after
// the category's and the registered extensions), pairing it with a WorkspaceHelper, its site.
// Callers ask it, through IWorkspaceExtensionInfo, for the private feature-class names of the whole
// workspace and, through ITopologyTableNames, for the tables of one topology. A topology of ID n
// owns five tables, listed in this order: "T_n_DirtyAreas", "T_n_DirtyObjects", "T_n_PolyErrors",
// "T_n_LineErrors", "T_n_PointErrors" (no database or owner part).
// It holds one reference to its site from InitializeExtension until it goes: the site holds the
// extension too, and the site's ShutdownHelper breaks that cycle. Creatable
// (CLSID_TopologyWorkspaceExtension; aggregated only when IUnknown is asked for, the class
// factory's rule); one thread at a time; not copyable.
//
// The extension names the tables a topology owns, as private feature classes of the workspace
// (`PrivateDatasetNames` of type 5: every topology of `GDB_Topologies`) or for one topology
// (`TopologyTableNames`). Choices:
// - A topology of ID n owns five tables, listed "T_n_DirtyAreas", "T_n_DirtyObjects",
//   "T_n_PolyErrors", "T_n_LineErrors", "T_n_PointErrors": the dirty-objects table, which the
//   topology's deletion drops with the others, is private too. The list is the workspace's
//   (`workspace/topology_maintenance.h`, `AppendTopologyTableNames`), which the deletion drops in the
//   same order.
// - The IDs are read with the dictionary's `OpenSystemTable` and `FindColumn`; a missing
//   `GDB_Topologies` gives an empty list and leaves no error information; a missing ID column is
//   kFieldNotFound; a value that does not convert to a 32-bit integer fails with the conversion's code.
//   A failing next-row call fails the operation (no enumerator handed out): a list cut short would let
//   the later topologies' tables pass for user tables.
// - Without a site, or a site without a workspace, `PrivateDatasetNames` of type 5 answers
//   E_NOINTERFACE.
#pragma once

#include "com/interface_ptr.h"
#include "com/object_base.h"
#include "interfaces/workspace_extensions.h"

class TopologyWorkspaceExtension final
    : public ComObject<IWorkspaceExtensionInfo, IWorkspaceExtensionControl, ITopologyTableNames> {
 public:
  explicit TopologyWorkspaceExtension(IUnknown* outer) noexcept : ComObjectOn(outer) {}

  // IWorkspaceExtensionInfo.
  // ExtensionName: "Quillon". ExtensionClassIdentifier: a new UID holding
  // CLSID_TopologyWorkspaceExtension. S_OK; E_POINTER; E_OUTOFMEMORY (null handed out).
  HRESULT ExtensionName(BSTR* name) override;
  HRESULT ExtensionClassIdentifier(IUID** classId) override;
  // PrivateDatasetNames: E_POINTER; *names null first. Any type but 5: null, S_OK. Type 5: a new
  // enumerator of the tables of every topology of the site's workspace, topology by topology in
  // the order a search of GDB_Topologies gives them (its ID column, converted to a 32-bit integer);
  // an empty one for a workspace without GDB_Topologies (kTableNotFound) or without topologies.
  // E_NOINTERFACE when there is no workspace or it lacks ISystemTableNaming, ISqlNameRules or
  // IWorkspaceTableAccess; kFieldNotFound without an ID column; the failure of qualifying, opening,
  // searching, fetching a row, reading or converting. Nothing is handed out on failure.
  HRESULT PrivateDatasetNames(LONG datasetType, IEnumBSTR** names) override;
  // DataDictionaryTableNames: null (the extension adds no tables), S_OK; E_POINTER.
  HRESULT DataDictionaryTableNames(IEnumBSTR** names) override;

  // IWorkspaceExtensionControl. InitializeExtension: holds `site` (may be null) in place of the
  // one held before; S_OK. ShutdownExtension: nothing; S_OK.
  HRESULT InitializeExtension(IWorkspaceHelper* site) override;
  HRESULT ShutdownExtension() override;

  // ITopologyTableNames. TopologyTableNames: a new enumerator of the five tables of the topology of
  // ID `topologyId`. S_OK; E_POINTER; E_OUTOFMEMORY.
  HRESULT TopologyTableNames(LONG topologyId, IEnumBSTR** names) override;

 private:
  ~TopologyWorkspaceExtension() override = default;

  InterfacePtr<IWorkspaceHelper> site_;
};
