#include "nameexpander/dataset_name_expander.h"

#include <new>

#include "interfaces/names.h"
#include "interfaces/provider.h"
#include "interfaces/workspace.h"
#include "nameexpander/expanded_name_tree.h"
#include "ole/bstr.h"
#include "ole/held_ref.h"

namespace dataset_name_expander_detail {
namespace {

template <class I>
ole::HeldRef<I> QueryAs(IUnknown* object) {
  I* found = nullptr;
  if (object) object->QueryInterface(uuidof<I>(), reinterpret_cast<void**>(&found));
  return ole::HeldRef<I>(found);
}

// Appends to `list` an item for every name `names` gives (null: nothing). S_OK; the walk's failure.
HRESULT AppendMembers(IDatasetMonikerEnumerator* names, ExpandedNameList& list) {
  if (!names) return S_OK;
  HRESULT hr = names->Reset();
  IDatasetMoniker* name = nullptr;
  while (SUCCEEDED(hr) && (hr = names->Next(&name)) == S_OK) {
    ole::HeldRef<IDatasetMoniker> held(name);
    ole::HeldRef<ExpandedNameItem> item(ExpandedNameItem::Make(name, false));
    if (!item) return E_OUTOFMEMORY;
    list.AppendItem(item.get());
  }
  return FAILED(hr) ? hr : S_OK;
}

// One member list of a feature dataset's name, appended to `list`.
template <class Contents>
HRESULT AppendMemberList(Contents* contents, HRESULT (Contents::*listOf)(IDatasetMonikerEnumerator**),
                         ExpandedNameList& list) {
  if (!contents) return S_OK;
  IDatasetMonikerEnumerator* names = nullptr;
  HRESULT hr = (contents->*listOf)(&names);
  ole::HeldRef<IDatasetMonikerEnumerator> held(names);
  return FAILED(hr) ? hr : AppendMembers(names, list);
}

// Fills `list` with the members of the feature dataset named by `name`.
HRESULT AppendFeatureDatasetMembers(IUnknown* name, ExpandedNameList& list) {
  auto contents = QueryAs<IFeatureDatasetNameContents>(name);
  auto contentsEx = QueryAs<IFeatureDatasetNameContentsEx>(name);
  HRESULT hr = AppendMemberList(contents.get(), &IFeatureDatasetNameContents::FeatureClassNames, list);
  if (SUCCEEDED(hr))
    hr = AppendMemberList(contents.get(), &IFeatureDatasetNameContents::RelationshipClassNames, list);
  if (SUCCEEDED(hr)) hr = AppendMemberList(contents.get(), &IFeatureDatasetNameContents::NetworkNames, list);
  if (SUCCEEDED(hr)) hr = AppendMemberList(contentsEx.get(), &IFeatureDatasetNameContentsEx::TopologyNames, list);
  return hr;
}

// The dataset type of a name object; 0 for an object that is no dataset name.
LONG DatasetTypeOf(IUnknown* name) {
  auto dataset = QueryAs<IDatasetMoniker>(name);
  LONG type = 0;
  if (!dataset || FAILED(dataset->Type(&type))) return 0;
  return type;
}

// The item of one input name: a feature dataset's holds its members.
HRESULT MakeInputItem(INameMoniker* name, ole::HeldRef<ExpandedNameItem>& item) {
  const bool featureDataset = DatasetTypeOf(name) == kDatasetTypeFeatureDataset;
  item.reset(ExpandedNameItem::Make(name, featureDataset));
  if (!item) return E_OUTOFMEMORY;
  return featureDataset ? AppendFeatureDatasetMembers(name, *item->ChildList()) : S_OK;
}

// The tree of the input names: one item each, in their order.
HRESULT BuildTree(IEnumNameMoniker* names, ExpandedNameList& tree) {
  HRESULT hr = names->Reset();
  INameMoniker* name = nullptr;
  while (SUCCEEDED(hr) && (hr = names->Next(&name)) == S_OK) {
    ole::HeldRef<INameMoniker> held(name);
    ole::HeldRef<ExpandedNameItem> item;
    hr = MakeInputItem(name, item);
    if (SUCCEEDED(hr)) tree.AppendItem(item.get());
  }
  return FAILED(hr) ? hr : S_OK;
}

// The dataset check of the workspace `workspaceName` opens.
HRESULT OpenDatasetCheck(INameMoniker* workspaceName, ole::HeldRef<IWorkspaceDatasetCheck>& check) {
  if (!workspaceName) return E_INVALIDARG;
  IUnknown* opened = nullptr;
  HRESULT hr = workspaceName->Open(&opened);
  ole::HeldRef<IUnknown> held(opened);
  if (FAILED(hr)) return hr;
  check = QueryAs<IWorkspaceDatasetCheck>(opened);
  return check ? S_OK : E_NOINTERFACE;
}

// Whether the dataset `name` names is taken in the workspace `check` answers for (a name that is
// no dataset name is never taken).
HRESULT IsTaken(IWorkspaceDatasetCheck* check, IUnknown* name, bool* taken) {
  *taken = false;
  auto dataset = QueryAs<IDatasetMoniker>(name);
  if (!dataset) return S_OK;
  BSTR text = nullptr;
  LONG type = 0;
  HRESULT hr = dataset->Name(&text);
  if (SUCCEEDED(hr)) hr = dataset->Type(&type);
  VARIANT_BOOL found = VARIANT_FALSE;
  if (SUCCEEDED(hr)) hr = check->Check(type, text, &found);
  SysFreeString(text);
  *taken = SUCCEEDED(hr) && found == VARIANT_TRUE;
  return hr;
}

// Whether any input name of `tree`'s top level is taken in the workspace `workspaceName` opens.
HRESULT AnyInputTaken(ExpandedNameList& tree, INameMoniker* workspaceName, bool* taken) {
  *taken = false;
  ole::HeldRef<IWorkspaceDatasetCheck> check;
  HRESULT hr = OpenDatasetCheck(workspaceName, check);
  tree.Reset();
  IExpandedNameItem* item = nullptr;
  while (SUCCEEDED(hr) && !*taken && (hr = tree.Next(&item)) == S_OK) {
    ole::HeldRef<IExpandedNameItem> held(item);
    hr = IsTaken(check.get(), static_cast<ExpandedNameItem*>(item)->Object(), taken);
  }
  tree.Reset();
  return FAILED(hr) ? hr : S_OK;
}

}  // namespace
}  // namespace dataset_name_expander_detail

bool* DatasetNameExpander::OptionFlag(LONG option) noexcept {
  if (option == kExpanderReportExisting) return &reportExisting_;
  if (option == kExpanderSecondOption) return &secondOption_;
  return nullptr;
}

HRESULT DatasetNameExpander::SetOption(LONG option, VARIANT_BOOL on) {
  bool* flag = OptionFlag(option);
  if (!flag) return E_INVALIDARG;
  *flag = on != VARIANT_FALSE;
  return S_OK;
}

HRESULT DatasetNameExpander::Option(LONG option, VARIANT_BOOL* on) {
  if (!on) return E_POINTER;
  const bool* flag = OptionFlag(option);
  if (!flag) return E_INVALIDARG;
  *on = *flag ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT DatasetNameExpander::Expand(IEnumNameMoniker* names, INameMoniker* workspaceName, IExpandedNameList** tree,
                                    VARIANT_BOOL* exists) {
  using namespace dataset_name_expander_detail;
  if (!tree || !exists) return E_POINTER;
  *tree = nullptr;
  *exists = VARIANT_FALSE;
  if (!names) return E_INVALIDARG;
  ole::HeldRef<ExpandedNameList> made(ExpandedNameList::Make());
  if (!made) return E_OUTOFMEMORY;
  bool taken = false;
  HRESULT hr;
  try {
    hr = BuildTree(names, *made);
    if (SUCCEEDED(hr) && reportExisting_) hr = AnyInputTaken(*made, workspaceName, &taken);
  } catch (const std::bad_alloc&) {
    hr = E_OUTOFMEMORY;
  }
  if (FAILED(hr)) return hr;
  *exists = taken ? VARIANT_TRUE : VARIANT_FALSE;
  *tree = made.release();
  return S_OK;
}
