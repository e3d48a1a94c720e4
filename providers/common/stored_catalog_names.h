// StoredCatalogNames: the providers' catalog name enumerator (on the library's
// CatalogNameEnumerator), made by the workspace for the feature classes of one feature dataset
// (IWorkspaceObjectCache::EnumFeatureDatasetMembers, contents operation 1) and for its feature
// classes outside any dataset (IWorkspace::DatasetsOfType 5, through the dataset face). It adds
// nothing to the base but its creation. The creator's thread.
#pragma once

#include "datasets/catalog_name_enumerator.h"

// The category of the names of feature classes handed out, as a feature class tells its own.
inline constexpr const char16_t* kFeatureClassCategory = u"Feature Class";
// The category of the providers' relationship classes and of the names the workspaces list of them.
inline constexpr const char16_t* kRelationshipClassCategory = u"Relationship Class";

class StoredCatalogNames final : public ComObjectOn<CatalogNameEnumerator> {
 public:
  // The feature classes of the feature dataset `featureDatasetName` (the base's feature-dataset
  // form, loaded at once), each name given `category`, in *names with one reference for the
  // caller. S_OK; E_POINTER for a null out-pointer; E_OUTOFMEMORY; the initialisation's failure
  // (InitializeForFeatureDataset; *names null).
  static HRESULT ForFeatureDataset(IDatasetMoniker* featureDatasetName, const String& category,
                                   IDatasetMonikerEnumerator** names) noexcept;
  // The feature classes of `workspace` outside any feature dataset (the base's workspace form, then
  // LoadFeatureClasses and RemoveExtensionPrivateClasses), each name given `category`, as the
  // datasets the names open, in *datasets. S_OK; E_POINTER; E_OUTOFMEMORY; the failure of the
  // initialisation or of a loader (*datasets null).
  static HRESULT ForWorkspace(IUnknown* workspace, const String& category, IEnumDataset** datasets) noexcept;

  // IWorkspaceObjectCache::EnumFeatureDatasetMembers of a provider's workspace: the members of the
  // feature dataset `featureDatasetName` of contents operation `contentsOp` as names: 1 its feature
  // classes (ForFeatureDataset, of the name's member category, else "Feature Class"), 2 its
  // geometric networks, 4 its relationship classes; an empty list for any other. *members null
  // first. S_OK; E_POINTER; the enumerators' failures; E_OUTOFMEMORY.
  static HRESULT FeatureDatasetMembers(LONG contentsOp, IDatasetMoniker* featureDatasetName,
                                       IDatasetMonikerEnumerator** members) noexcept;

 private:
  template <class T, class... Args>
  friend T* NewComObject(Args&&... args) noexcept;

  StoredCatalogNames() noexcept : ComObjectOn(nullptr) {}
  ~StoredCatalogNames() override = default;

  // A new enumerator with `initialize(enumerator)` run on it, in *out as Out: S_OK; E_POINTER for
  // a null out-pointer; E_OUTOFMEMORY; the initialisation's failure (the enumerator released,
  // *out null).
  template <class Out, class Initialize>
  static HRESULT Make(Initialize initialize, Out** out) noexcept;
};
