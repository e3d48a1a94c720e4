/*
 * Gathers feature dataset names into two lists kept in step, names_ and listingFlags_, and builds
 * a name object from an entry only when a Next call reaches it. Initialize supplies the workspace
 * that Load queries and the workspace name that NameAt puts on its results, so it has to come
 * first. Rows from Load pass through AddName, which is where the exclusions apply. Both Next
 * overloads and Reset work on the one position_.
 */
#include "datasets/feature_dataset_name_enumerator.h"

#include "com/class_ids.h"
#include "com/out_of_memory_guard.h"
#include "datasets/dataset_face.h"
#include "datasets/extension_private_names.h"
#include "datasets/indexed_walk.h"
#include "datasets/name_enumeration.h"
#include "workspace/system_table_schema.h"

namespace {

constexpr const OLECHAR* kDatasetCategory = u"Feature Dataset";
constexpr const OLECHAR* kMemberCategory = u"Feature Class";

}  // namespace

HRESULT FeatureDatasetNameEnumerator::Initialize(IUnknown* workspace, uint8_t flag) noexcept {
  if (!workspace) return E_POINTER;
  auto dataset = InterfacePtr<IDataset>::ConstructQuery(workspace);
  InterfacePtr<INameMoniker> name;
  // Everything that can fail is done before a member is assigned, so a failed call leaves the
  // object as it was.
  if (!dataset || FAILED(dataset->FullName(name.Reset()))) return E_FAIL;
  workspace_.Assign(workspace);
  workspaceName_ = InterfacePtr<IWorkspaceName>::ConstructQuery(name);
  flag_ = flag;
  return S_OK;
}

HRESULT FeatureDatasetNameEnumerator::ExcludeExtensionDatasets(IUnknown* workspace) noexcept {
  return GuardOutOfMemory(IID_IEnumDataset, [&] {
    return AppendExtensionPrivateNames(workspace, kDatasetTypeFeatureDataset, &exclusions_);
  });
}

HRESULT FeatureDatasetNameEnumerator::Load() noexcept {
  using Datasets = GDB_FeatureDataset;
  // A workspace without table access counts as one with no feature datasets, so a derived class
  // can still add names of its own.
  if (!InterfacePtr<IWorkspaceTableAccess>::ConstructQuery(workspace_)) return S_OK;
  return GuardOutOfMemory(IID_IEnumDataset, [&]() -> HRESULT {
    SystemTableQuery table;
    HRESULT hr = table.Open(workspace_.Get(), Datasets::kTable);
    if (FAILED(hr)) return hr;
    // The same array supplies the select list and tells the row reader which fields to read, so
    // the two cannot drift apart.
    const String columns[3] = {table.Column(Datasets::DatabaseName), table.Column(Datasets::Owner),
                               table.Column(Datasets::Name)};
    String subFields;
    subFields.Format(u"%s, %s, %s", columns[0], columns[1], columns[2]);
    InterfacePtr<IQueryDefinition> query;
    if (FAILED(hr = table.NewQuery(subFields, String(), query.Reset()))) return hr;
    return AddQualifiedNamesOfRows(query.Get(), table.Rules(), columns,
                                   [this](const String& name) { return AddName(name, false); });
  });
}

HRESULT FeatureDatasetNameEnumerator::AddName(const String& name, bool listsItself) noexcept {
  return GuardOutOfMemory(IID_IEnumDataset, [&] {
    if (IsExcluded(name)) return S_FALSE;
    // Reserving first means push_back cannot throw after names_.Add has succeeded. Otherwise an
    // allocation failure between the two would leave a name without a flag, and NameAt would read
    // past the end of listingFlags_.
    listingFlags_.reserve(listingFlags_.size() + 1);
    names_.Add(name);
    listingFlags_.push_back(listsItself ? 1 : 0);
    return S_OK;
  });
}

bool FeatureDatasetNameEnumerator::IsExcluded(const String& name) const {
  return HoldsNameIgnoringCase(exclusions_, name);
}

HRESULT FeatureDatasetNameEnumerator::Next(IDatasetMoniker** name) {
  return NextByPosition(true, names_.Count(), &position_, [this](LONG at, IDatasetMoniker** made) { return NameAt(at, made); },
                        name);
}

HRESULT FeatureDatasetNameEnumerator::NameAt(LONG at, IDatasetMoniker** name) noexcept {
  return GuardOutOfMemory(IID_IDatasetMonikerEnumerator, [&]() -> HRESULT {
    InterfacePtr<IDatasetMoniker> made;
    HRESULT hr = NewDatasetName(CLSID_FeatureDatasetName, names_[at], String(kDatasetCategory), made.Reset());
    if (SUCCEEDED(hr)) hr = made->SetWorkspaceName(workspaceName_.Get());
    // The caller's pointer is written only after every put has succeeded; on an early return the
    // half-filled name is released by `made`.
    if (FAILED(hr)) return hr;
    auto info = InterfacePtr<IFeatureDatasetNameInfo>::ConstructQuery(made);
    if (!info) return E_FAIL;
    if (FAILED(hr = info->SetMemberCategory(BString(kMemberCategory)))) return hr;
    if (FAILED(hr = info->SetListsItself(listingFlags_[size_t(at)] == 1 ? VARIANT_TRUE : VARIANT_FALSE))) return hr;
    *name = made.Detach();
    return S_OK;
  });
}

HRESULT FeatureDatasetNameEnumerator::Next(IDataset** dataset) {
  // Draws on the name overload, so the faces advance together: after one name has been read, the
  // first dataset asked for comes from the second entry or later.
  return NextOpenedDataset([this](IDatasetMoniker** name) { return Next(name); }, dataset);
}

HRESULT FeatureDatasetNameEnumerator::Reset() {
  position_ = 0;
  return S_OK;
}
