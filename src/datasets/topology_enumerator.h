// TopologyEnumerator: the topologies of one feature dataset as GDB_Topologies records them, read
// once when the enumerator is made (one query joining GDB_FeatureDataset and GDB_Topologies, through
// the workspace of the feature dataset's name) and handed out as TopologyNames carrying each
// topology's ID, or as the opened topologies (each name opened; names whose topology cannot be
// opened are passed over). One face is chosen when it is made. The feature dataset makes one over
// its own name for its subsets; workspace providers make one to list a feature dataset's topology
// names. Not creatable by class ID. It holds one reference to the feature dataset's name and one to
// its workspace name. One thread at a time.
#pragma once

#include <vector>

#include "com/interface_ptr.h"
#include "com/object_base.h"
#include "interfaces/names.h"
#include "interfaces/workspace.h"
#include "wendle/string.h"

class TopologyEnumerator final : public ComObject<Gated<1, IDatasetMonikerEnumerator>, Gated<2, IEnumDataset>> {
 public:
  // A new enumerator over the topologies of the feature dataset `featureDatasetName`, in *out with
  // one reference for the caller; every name it hands out gets `category`. CreateNames answers the
  // names, CreateDatasets the opened topologies (and not the other interface). A workspace of type 0
  // (or whose workspace name cannot tell its type) has no topologies: nothing is read. *out null
  // first. S_OK; E_POINTER for a null name or out-pointer; E_FAIL when the name holds no workspace
  // name or the topologies cannot be read (LoadTopologies fails); E_OUTOFMEMORY.
  static HRESULT CreateNames(IDatasetMoniker* featureDatasetName, const String& category,
                             IDatasetMonikerEnumerator** out) noexcept;
  static HRESULT CreateDatasets(IDatasetMoniker* featureDatasetName, const String& category,
                                IEnumDataset** out) noexcept;

  // The protocol of interfaces/enumerators.h, one position for both faces. The names' Next moves the
  // position before it builds the name, so an entry whose name cannot be built (the failure
  // answered) does not hold the walk up. The datasets' Next opens each name (NextOpenedDataset,
  // datasets/dataset_face.h). Reset: S_OK.
  HRESULT Next(IDatasetMoniker** name) override;
  HRESULT Next(IDataset** dataset) override;
  HRESULT Reset() override;

  // Reads the dataset's topologies and appends them (AddEntry) in the order the query answers them.
  // The feature dataset's name is split into database, owner and table parts, each present part
  // compared exactly as an SQL text literal: F.DatabaseName (only with an owner part), F.Owner and
  // F.Name. S_OK, also when the query cannot be evaluated (nothing added); E_FAIL when the workspace
  // name cannot be opened as a name (no INameMoniker), the workspace has no IWorkspaceTableAccess,
  // the dataset's Name cannot be read or a row's values cannot; E_NOINTERFACE for a workspace without
  // ISqlNameRules or ISystemTableNaming; the failure of the workspace name's Open, of making the
  // query, of the split, of finding a column or of a next row (the entries before it stay). A row
  // whose ID is not a 32-bit integer and cannot become one is passed over. Throws std::bad_alloc.
  HRESULT LoadTopologies();
  // Appends the topology `qualifiedName` of ID `topologyId`; answers the new count. Throws
  // std::bad_alloc (nothing appended).
  LONG AddEntry(const String& qualifiedName, LONG topologyId);

  // Gate 1 (names) is open for CreateNames' enumerators, gate 2 (datasets) for CreateDatasets'.
  bool InterfaceGateOpen(int gate) const noexcept override;

 private:
  template <class T, class... Args>
  friend T* NewComObject(Args&&... args) noexcept;

  TopologyEnumerator(IDatasetMoniker* featureDatasetName, const String& category, bool namesFace);
  ~TopologyEnumerator() override = default;

  // A new enumerator of either face, loaded, in *out (its interface of that face).
  template <class Face>
  static HRESULT Create(IDatasetMoniker* featureDatasetName, const String& category, bool namesFace,
                        Face** out) noexcept;
  // The workspace name, then the entries unless the workspace is of type 0. S_OK; E_FAIL.
  HRESULT Initialize();
  // The TopologyName of entry `index`: the entry's name, the category, the feature dataset's name and
  // the topology ID put into a new TopologyName. S_OK; the failure of making it or of a put; E_FAIL
  // when it lacks ITopologyMoniker or ITopologyIDHolder.
  HRESULT NameAt(LONG index, IDatasetMoniker** name) const;

  struct Entry {
    String name;
    LONG topologyId;
  };

  static constexpr int kNamesGate = 1;
  static constexpr int kDatasetsGate = 2;

  const bool namesFace_;
  LONG position_ = 0;
  std::vector<Entry> entries_;
  InterfacePtr<IDatasetMoniker> featureDatasetName_;
  InterfacePtr<IWorkspaceName> workspaceName_;
  String category_;
};
