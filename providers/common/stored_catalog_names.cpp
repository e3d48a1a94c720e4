/*
 * Hands out enumerators over the catalog: the dataset names of a feature dataset or the datasets
 * of a workspace. Both factories go through Make, which creates the object, runs the caller's
 * initialization steps and passes it on only when they succeed. FeatureDatasetMembers picks an
 * enumerator by operation number, and only its feature-class case comes back to this class.
 */
#include "common/stored_catalog_names.h"

#include "com/array_enumerator.h"
#include "com/out_of_memory_guard.h"
#include "datasets/geometric_network_enumerator.h"
#include "datasets/relationship_class_enumerator.h"
#include "interfaces/names.h"
#include "interfaces/workspace_services.h"
#include "wendle/bstring.h"
#include "wendle/hand_out.h"

namespace {

// The contents operations of EnumFeatureDatasetMembers (IFeatureDatasetNameContents): a feature
// dataset's feature classes, its geometric networks (NetworkNames), its relationship classes.
constexpr LONG kFeatureClassMembers = 1;
constexpr LONG kNetworkMembers = 2;
constexpr LONG kRelationshipClassMembers = 4;

}  // namespace

// `initialize` runs before Make returns, so the callers' lambdas may capture their arguments by
// reference. On failure `*out` stays null and the half-built object is released here.
template <class Out, class Initialize>
HRESULT StoredCatalogNames::Make(Initialize initialize, Out** out) noexcept {
  if (!out) return E_POINTER;
  *out = nullptr;
  StoredCatalogNames* made = NewComObject<StoredCatalogNames>();
  if (!made) return E_OUTOFMEMORY;
  const HRESULT hr = initialize(*made);
  if (FAILED(hr)) {
    made->Release();
    return hr;
  }
  *out = made;
  return S_OK;
}

HRESULT StoredCatalogNames::ForFeatureDataset(IDatasetMoniker* featureDatasetName, const String& category,
                                                       IDatasetMonikerEnumerator** names) noexcept {
  return Make(
      [&](StoredCatalogNames& enumerator) {
        return enumerator.InitializeForFeatureDataset(featureDatasetName, category, 0);
      },
      names);
}

HRESULT StoredCatalogNames::ForWorkspace(IUnknown* workspace, const String& category,
                                                  IEnumDataset** datasets) noexcept {
  return Make(
      [&](StoredCatalogNames& enumerator) {
        // Each step runs only after the one before succeeded; the first failure goes back to Make,
        // which drops the object.
        HRESULT hr = enumerator.InitializeForWorkspace(workspace, category, 0);
        if (SUCCEEDED(hr)) hr = enumerator.LoadFeatureClasses();
        if (SUCCEEDED(hr)) hr = enumerator.RemoveExtensionPrivateClasses();
        return hr;
      },
      datasets);
}

HRESULT StoredCatalogNames::FeatureDatasetMembers(LONG contentsOp, IDatasetMoniker* featureDatasetName,
                                                  IDatasetMonikerEnumerator** members) noexcept {
  if (!members) return E_POINTER;
  *members = nullptr;
  // The operation is compared as a whole, not as bit flags: 3 (1 + 2) matches no case and gets the
  // empty enumerator.
  switch (contentsOp) {
    case kFeatureClassMembers:
      return GuardOutOfMemory(IID_IWorkspaceObjectCache, [&] {
        String category;
        auto info = InterfacePtr<IFeatureDatasetNameInfo>::ConstructQuery(featureDatasetName);
        BString memberCategory;
        if (info && SUCCEEDED(info->MemberCategory(&memberCategory))) category = TextOf(memberCategory);
        // Reached with an empty category when the name lacks the info interface, MemberCategory
        // fails or its text is empty.
        if (category.IsEmpty()) category = kFeatureClassCategory;
        return ForFeatureDataset(featureDatasetName, category, members);
      });
    case kNetworkMembers:
      return GeometricNetworkEnumerator::CreateNames(featureDatasetName, String(), members);
    case kRelationshipClassMembers:
      // The IID must name the interface `members` points to, since the cast to `void**` removes
      // the compiler's type check.
      return RelationshipClassEnumerator::CreateForFeatureDataset(featureDatasetName, kRelationshipClassCategory, true,
                                                                  IID_IDatasetMonikerEnumerator,
                                                                  reinterpret_cast<void**>(members));
    default:
      // An unknown operation is no error: the caller gets an enumerator over zero names.
      return ArrayEnumerator<IDatasetMonikerEnumerator>::Create(nullptr, BaseArray<IDatasetMoniker*>(0), false,
                                                                members);
  }
}
