// SqliteFeatureDataset: a feature dataset of a SQLite geodatabase (one GDB_FeatureDataset row), on
// the providers' StoredFeatureDataset. The workspace makes one per dataset (IWorkspaceTableAccess
// OpenFeatureDataset) and keeps it in its feature-dataset cache while anyone holds it; it holds the
// workspace. Its spatial reference is the one kept under its SRID (SpatialReferenceStore's dataset
// references). It fills what is about SQLite: the references' store, the extent (the stored shapes
// of its member feature classes, read from their spatial indexes without opening a class), the
// savepoints of its all-or-nothing steps and the class opening by name (through the workspace).
// Not copyable; the creator's thread.
#pragma once

#include "common/stored_feature_dataset.h"

class SqliteWorkspace;

class SqliteFeatureDataset final : public StoredFeatureDataset {
 public:
  // The feature dataset `name` of `workspace` (IFeatureDataset): StoredFeatureDataset::OpenCached,
  // a new dataset joining the workspace's edit session (SqliteWorkspace::JoinEditSession).
  static HRESULT Open(SqliteWorkspace* workspace, BSTR name, IFeatureDataset** dataset);

  // Records a new feature dataset `name` of `workspace`: its GDB_FeatureDataset row and, with a
  // `reference`, the reference under a new SRID (the row's SRID; NULL without one), in one
  // transaction (joining a caller's): StoredFeatureDataset::CreateRecords' answers.
  static HRESULT Create(SqliteWorkspace* workspace, BSTR name, ISpatialReference* reference);

  // The provider's operations.
  // Keeps `reference` under a new SRID and makes it the SRID of the dataset's row (StoreReferenceIn).
  HRESULT StoreSpatialReference(ISpatialReference* reference, LONG* srid) override;
  // The workspace's OpenClassByName, the class opened directly (never routed back through this dataset).
  HRESULT OpenClassByName(BSTR name, LONG flag, IObjectClassSchema** objectClass) override;
  // `steps` in a savepoint of the file.
  HRESULT RunAllOrNothing(const std::function<HRESULT()>& steps) override;

 private:
  explicit SqliteFeatureDataset(SqliteWorkspace* workspace) noexcept;
  ~SqliteFeatureDataset() override;

  HRESULT ReadReference(LONG srid, InterfacePtr<ISpatialReference>* reference) override;
  // Names whose table is gone count as empty; SQLite's failure.
  HRESULT MembersExtent(WKSEnvelope* extent) override;

  SqliteWorkspace* sqliteWorkspace_;  // kept alive by the base's held workspace
};
