// FeatureDatasetNameEnumerator: the feature datasets of a workspace, read from GDB_FeatureDataset,
// handed out as FeatureDatasetNames (Category "Feature Dataset", MemberCategory "Feature Class",
// the workspace's name) or, through its dataset face, as the datasets those names open. It is the
// base of a provider's enumerator: the provider derives its own class (made by its own Create),
// calls Initialize, then ExcludeExtensionDatasets and Load (and AddName for names of its own), and
// hands the enumerator out. The exclusions must be collected before the names they filter are
// added. Holds one reference to the workspace and one to its name; names handed out are new
// objects. One position for both faces. Not copyable; one thread at a time.
#pragma once

#include <cstdint>
#include <vector>

#include "com/interface_ptr.h"
#include "com/object_base.h"
#include "interfaces/names.h"
#include "interfaces/workspace.h"
#include "wendle/string.h"
#include "wendle/string_array.h"

class FeatureDatasetNameEnumerator : public ComObject<IEnumDataset, IDatasetMonikerEnumerator> {
 public:
  // Adds to the exclusions the private dataset names of type 4 (feature dataset) of every extension
  // of `workspace` (AppendExtensionPrivateNames). S_OK (nothing for a workspace without extensions);
  // the failure of the extensions' count; E_OUTOFMEMORY.
  HRESULT ExcludeExtensionDatasets(IUnknown* workspace) noexcept;

  // Appends the names of every GDB_FeatureDataset row (composed from DatabaseName, Owner and Name
  // by ISqlNameRules; no where clause), listing flag 0, leaving out excluded names. S_OK, also for
  // a workspace without IWorkspaceTableAccess or a query that cannot be evaluated (nothing added);
  // E_NOINTERFACE without ISqlNameRules or ISystemTableNaming; the failure of the table's
  // qualification, of making the query, of a next row or of a read (the names before it stay);
  // E_OUTOFMEMORY. Loading twice lists every dataset twice.
  virtual HRESULT Load() noexcept;

  // Appends `name` with its listing flag (true: the name's ListsItself is VARIANT_TRUE), unless the
  // exclusions hold it ignoring case. S_OK when added; S_FALSE when excluded; E_OUTOFMEMORY (nothing
  // added).
  HRESULT AddName(const String& name, bool listsItself) noexcept;
  // Whether the exclusions hold `name`, ignoring case. Throws std::bad_alloc.
  bool IsExcluded(const String& name) const;

  // IDatasetMonikerEnumerator. Next: E_POINTER; else *name null, S_FALSE past the last name;
  // otherwise the position moves on first (an entry that cannot be made into a name is used up, so
  // one bad entry never blocks the rest), then a new FeatureDatasetName: S_OK; the failure of its
  // creation or of a put; E_FAIL when it lacks IFeatureDatasetNameInfo.
  HRESULT Next(IDatasetMoniker** name) override;
  // IEnumDataset: the names opened (NextOpenedDataset, dataset_face.h; a name whose dataset cannot
  // be opened is passed over).
  HRESULT Next(IDataset** dataset) override;
  // Both faces: back to the first name. S_OK.
  HRESULT Reset() override;

 protected:
  FeatureDatasetNameEnumerator() noexcept : ComObjectOn(nullptr) {}
  ~FeatureDatasetNameEnumerator() override = default;

  // Holds `workspace` and its name (IDataset::FullName as IWorkspaceName; none when the name object
  // has no IWorkspaceName) and keeps `flag` for the derived class. S_OK; E_POINTER for a null
  // workspace; E_FAIL when it lacks IDataset or its name object cannot be had (nothing held).
  HRESULT Initialize(IUnknown* workspace, uint8_t flag) noexcept;

  IUnknown* Workspace() const noexcept { return workspace_.Get(); }
  uint8_t Flag() const noexcept { return flag_; }

 private:
  // The name of entry `at` in *name (written only on success); Next's failures.
  HRESULT NameAt(LONG at, IDatasetMoniker** name) noexcept;

  InterfacePtr<IUnknown> workspace_;
  InterfacePtr<IWorkspaceName> workspaceName_;
  uint8_t flag_ = 0;
  LONG position_ = 0;
  StringArray names_;
  std::vector<uint8_t> listingFlags_;  // in step with names_: 1 lists the name itself
  StringArray exclusions_;
};
