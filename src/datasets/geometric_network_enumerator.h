// GeometricNetworkEnumerator: the geometric networks of one feature dataset, read once from
// GDB_GeomNetworks joined with GDB_FeatureDataset, handed out as GeometricNetworkNames (the
// enumerator's category, the feature-dataset name as container) or, through the dataset face, as
// the networks those names open. It has one face, chosen when it is made: the names
// (IDatasetMonikerEnumerator) or the datasets (IEnumDataset), never both. The workspace's member
// lists and the feature dataset's subsets make one with Create; a workspace of type 0 (no system
// tables) lists none. Holds one reference to the feature-dataset name and one to its workspace
// name; names handed out are new objects. Not copyable; one thread at a time.
//
// The query: tables "FD, GN" (GDB_FeatureDataset, GDB_GeomNetworks, qualified), sub-fields
// GN.DatabaseName, GN.Owner, GN.Name, and the where clause for the dataset name split into
// database D, owner O and table T (each part an SQL text literal, SqlTextLiteral):
//   FD.ID = GN.DatasetID [AND FD.DatabaseName = 'D' (only with O)] [AND U(FD.Owner) = 'O upper-cased']
//   AND FD.Name = 'T'
// where U is the dialect's upper-case function: the database and table parts are compared exactly.
#pragma once

#include "com/interface_ptr.h"
#include "com/object_base.h"
#include "interfaces/names.h"
#include "interfaces/workspace.h"
#include "wendle/string.h"
#include "wendle/string_array.h"

struct QualifiedNameParts;  // dictionary/dictionary_frame.h
class SystemTableJoin;      // dictionary/dictionary_frame.h

class GeometricNetworkEnumerator final
    : public ComObject<Gated<1, IDatasetMonikerEnumerator>, Gated<2, IEnumDataset>> {
 public:
  // A new enumerator over the networks of the feature dataset `featureDatasetName`, each name with
  // the Category `category`, loaded at once (Load) unless the workspace name reports workspace type
  // 0 or no type at all; in *out with one reference for the caller. CreateNames answers the names,
  // CreateDatasets the opened networks. S_OK; E_POINTER for a null name or out-pointer; E_FAIL when
  // the name reports no workspace name or the load fails; E_OUTOFMEMORY (*out null).
  static HRESULT CreateNames(IDatasetMoniker* featureDatasetName, const String& category,
                             IDatasetMonikerEnumerator** out) noexcept;
  static HRESULT CreateDatasets(IDatasetMoniker* featureDatasetName, const String& category,
                                IEnumDataset** out) noexcept;

  // Appends the names of the dataset's networks (the query above). S_OK, also when the query cannot
  // be evaluated (nothing added); E_FAIL when the workspace name has no INameMoniker, the workspace
  // no IWorkspaceTableAccess, the dataset name's Name cannot be read or the upper-case function
  // cannot be had; E_NOINTERFACE without ISqlNameRules or ISystemTableNaming; the failure of opening
  // the workspace, of a qualification, of the split, of making the query, of a next row or of a read
  // (the names before it stay); E_OUTOFMEMORY.
  HRESULT Load() noexcept;
  // Appends `name`. S_OK; E_OUTOFMEMORY (nothing added).
  HRESULT AddName(const String& name) noexcept;

  // IDatasetMonikerEnumerator. Next: E_POINTER; else *name null, S_FALSE past the last name;
  // otherwise the position moves on first (a name that cannot be made is used up), then a new
  // GeometricNetworkName with the name, the category and the feature-dataset name: S_OK; the
  // failure of its creation or of a put; E_FAIL when it lacks IGeometricNetworkMoniker.
  HRESULT Next(IDatasetMoniker** name) override;
  // IEnumDataset: the names opened (NextOpenedDataset, dataset_face.h; a network that cannot be
  // opened is passed over).
  HRESULT Next(IDataset** dataset) override;
  // Back to the first name. S_OK.
  HRESULT Reset() override;

  // Gate 1 (names) is open for CreateNames' enumerators, gate 2 (datasets) for CreateDatasets'.
  bool InterfaceGateOpen(int gate) const noexcept override;

 private:
  template <class T, class... Args>
  friend T* NewComObject(Args&&... args) noexcept;

  GeometricNetworkEnumerator(IDatasetMoniker* featureDatasetName, const String& category, bool namesFace) noexcept;
  ~GeometricNetworkEnumerator() override = default;

  // The name of entry `at` in *name (written only on success); Next's failures.
  HRESULT NameAt(LONG at, IDatasetMoniker** name) noexcept;
  // Takes the workspace name of the feature-dataset name and loads unless the workspace type is 0
  // or cannot be had. S_OK; E_FAIL.
  HRESULT Initialize() noexcept;
  // The new enumerator of Create in *out (made, initialised, then asked for `iid`).
  static HRESULT Create(IDatasetMoniker* featureDatasetName, const String& category, bool namesFace, REFIID iid,
                        void** out) noexcept;
  // The where clause over the qualified columns for the dataset name's parts. Throws std::bad_alloc.
  static String WhereClause(const QualifiedNameParts& parts, const SystemTableJoin& tables,
                            const String& upperFunction);

  static constexpr int kNamesGate = 1;
  static constexpr int kDatasetsGate = 2;

  const bool namesFace_;
  LONG position_ = 0;
  StringArray names_;
  InterfacePtr<IDatasetMoniker> featureDatasetName_;
  InterfacePtr<IWorkspaceName> workspaceName_;
  String category_;
};
