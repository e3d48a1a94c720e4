// PgFeatureDataset: a feature dataset of a PostgreSQL geodatabase (one GDB_FeatureDataset row), on
// the providers' StoredFeatureDataset. The workspace makes one per dataset (OpenFeatureDataset) and
// keeps it in its feature-dataset cache while anyone holds it; it holds the workspace. Its spatial
// reference is kept under its SRID in the provider's table kes_dataset_references (FORMAT.md). It
// fills what is about PostgreSQL: that table, the extent (the member classes' shape boxes, without
// opening a class), the PgSavepoints of its all-or-nothing steps and the class opening by name
// (through the workspace). Not copyable; the creator's thread.
#pragma once

#include "common/stored_feature_dataset.h"

class PgConnection;
class PgWorkspace;

class PgFeatureDataset final : public StoredFeatureDataset {
 public:
  // Makes kes_dataset_references in a new geodatabase, with the trigger that drops a kept reference
  // once no GDB_FeatureDataset row names its SRID. S_OK; the server's failure, reported.
  static HRESULT CreateCatalog(PgConnection& connection, const IID& failingInterface);

  // The feature dataset `name` of `workspace` (IFeatureDataset): StoredFeatureDataset::OpenCached,
  // a dataset opened now joining the workspace's edit session (PgWorkspace::JoinEditSession).
  static HRESULT Open(PgWorkspace* workspace, BSTR name, IFeatureDataset** dataset);
  // Records a new feature dataset `name` of `workspace`: its GDB_FeatureDataset row and, with a
  // `reference`, the reference under a new SRID, all or nothing (joining a caller's transaction):
  // StoredFeatureDataset::CreateRecords' answers.
  static HRESULT Create(PgWorkspace* workspace, BSTR name, ISpatialReference* reference);

  // The provider's operations.
  // Keeps `reference` under a new SRID and makes it the SRID of the dataset's row (StoreReferenceIn).
  HRESULT StoreSpatialReference(ISpatialReference* reference, LONG* srid) override;
  // The workspace's OpenClassByName, opened directly (not through this dataset).
  HRESULT OpenClassByName(BSTR name, LONG flag, IObjectClassSchema** objectClass) override;
  // `steps` in a PgSavepoint.
  HRESULT RunAllOrNothing(const std::function<HRESULT()>& steps) override;
  // A class made in the dataset is named as the workspace names the classes it makes itself: in the
  // connection's own schema by its table part alone (so its records and every listing built from
  // them name it as they name a class taken into the dataset); a name of another owner or database
  // qualified, to be refused by the table's creation. E_INVALIDARG for a name that is no table's.
  HRESULT QualifyNewClassName(BSTR name, BSTR* qualified) override;

 private:
  explicit PgFeatureDataset(PgWorkspace* workspace) noexcept;
  ~PgFeatureDataset() override;

  HRESULT ReadReference(LONG srid, InterfacePtr<ISpatialReference>* reference) override;
  // Names whose table is gone count as empty; the server's failure.
  HRESULT MembersExtent(WKSEnvelope* extent) override;

  PgWorkspace* pgWorkspace_;  // kept alive by the base's held workspace
};
