// ReplicaDescription: building the dataset list from the names a client chose, through the
// dataset-name expander (replica_description.h).
#include <vector>

#include "com/error_codes.h"
#include "editing/replica_description.h"
#include "interfaces/classes.h"
#include "interfaces/datasets.h"
#include "interfaces/domains.h"
#include "interfaces/name_expansion.h"
#include "interfaces/names.h"
#include "interfaces/relationships.h"
#include "interfaces/workspace.h"
#include "wendle/bstring.h"

namespace replica_description_build {

constexpr LONG kBuildWithoutChecks = 1;
constexpr LONG kFeatureDatasetType = 4;
constexpr LONG kManyToMany = 3;

using Items = std::vector<InterfacePtr<IExpandedNameItem>>;

// What a walk of the tree collects: the items left out, the relationship-class items, and those of
// them that are to get an entry once the left-out classes are known.
struct Collected {
  // Items wait here until the walk is over, because removing them earlier would change a list that
  // is still being stepped through.
  Items excluded;
  Items relationships;
  // Holds the same item pointers as `relationships`, which lets BuildDatasets match the two lists
  // by plain pointer comparison.
  Items relationshipEntries;
};

// Two interface pointers to one COM object may differ in address, so unequal pointers are compared
// by object identity. Two nulls count as the same, one null does not.
bool SameIdentity(IUnknown* a, IUnknown* b) {
  if (a == b) return true;
  if (!a || !b) return false;
  return InterfacePtr<IUnknown>(a).EqualIdentity(b);
}

// A flag asked through interface I, TRUE when the object does not answer I.
template <class I>
VARIANT_BOOL FlagOr(IUnknown* object, HRESULT (I::*ask)(VARIANT_BOOL*)) {
  auto part = InterfacePtr<I>::ConstructQuery(object);
  VARIANT_BOOL flag = VARIANT_TRUE;
  // A failing call may have written to the flag, so TRUE is put back. A class is therefore left
  // out just when it clearly answers FALSE, not when it cannot tell.
  if (part && FAILED((part.Get()->*ask)(&flag))) flag = VARIANT_TRUE;
  return flag;
}

// The topology of a topology member class, else the geometric network of a network feature class.
InterfacePtr<IDataset> ControllingDataset(IUnknown* dataset) {
  InterfacePtr<IUnknown> controller;
  if (auto member = InterfacePtr<ITopologyMemberClass>::ConstructQuery(dataset)) member->Topology(controller.Reset());
  // The network is asked for just when no topology was found, so a class that has both yields its
  // topology.
  if (!controller)
    if (auto networkClass = InterfacePtr<INetworkFeatureClass>::ConstructQuery(dataset))
      networkClass->GeometricNetwork(controller.Reset());
  return InterfacePtr<IDataset>::ConstructQuery(controller);
}

// Appends the item of `controller` found in `list` to the excluded items.
void ExcludeController(IDataset* controller, IExpandedNameList* list, Items* excluded) {
  BString name;
  LONG type = 0;
  InterfacePtr<IExpandedNameItem> found;
  // The controller is an opened dataset while the tree holds name items, so it is matched by name
  // and type. Nothing is added when the look-up fails.
  if (SUCCEEDED(controller->Name(&name)) && SUCCEEDED(controller->Type(&type)) &&
      list->FindByNameAndType(name, type, found.Reset()) == S_OK && found)
    excluded->push_back(found);
}

// Whether a relationship class has a table of its own (attributed, or many to many).
bool HasOwnTable(IRelationshipClassMoniker* name) {
  LONG cardinality = 0;
  VARIANT_BOOL attributed = VARIANT_FALSE;
  // The results are not checked: a failed call leaves the starting value, 0 or FALSE, which speaks
  // for no own table. Cardinality 1 without attributes gives false; cardinality 3 gives true with
  // or without them.
  name->Cardinality(&cardinality);
  name->IsAttributed(&attributed);
  return cardinality == kManyToMany || attributed == VARIANT_TRUE;
}

// Whether the relationship class of `item` has, as origin or destination, a class of an excluded item.
bool TouchesExcluded(IExpandedNameItem* item, const Items& excluded) {
  InterfacePtr<IUnknown> object, opened;
  InterfacePtr<IObjectClassSchema> origin, destination;
  InterfacePtr<INameMoniker> name;
  // A relationship class that cannot be reached or opened counts as not touching anything, so it
  // stays in the tree and may still get its entry.
  if (FAILED(item->NameObject(object.Reset())) || !(name = InterfacePtr<INameMoniker>::ConstructQuery(object)) ||
      FAILED(name->Open(opened.Reset())))
    return false;
  auto relationship = InterfacePtr<IRelationshipClassAccess>::ConstructQuery(opened);
  if (!relationship) return false;
  relationship->OpenOriginClass(origin.Reset());
  relationship->OpenDestClass(destination.Reset());
  for (const auto& left : excluded) {
    InterfacePtr<IUnknown> leftObject, leftOpened;
    // An excluded item that cannot be named or opened is passed over, and the others are still
    // compared.
    if (FAILED(left->NameObject(leftObject.Reset()))) continue;
    auto leftName = InterfacePtr<INameMoniker>::ConstructQuery(leftObject);
    if (!leftName || !InterfacePtr<IDatasetMoniker>::ConstructQuery(leftObject) ||
        FAILED(leftName->Open(leftOpened.Reset())))
      continue;
    // The comparison is by object identity, so it depends on Open and the relationship class
    // handing out the same object for the same class.
    if ((origin && leftOpened.EqualIdentity(origin)) || (destination && leftOpened.EqualIdentity(destination)))
      return true;
  }
  return false;
}

}  // namespace replica_description_build

HRESULT ReplicaDescription::Init(IEnumNameMoniker* names, INameMoniker* workspaceName, VARIANT_BOOL allowExisting,
                                 LONG buildMode) {
  namespace build = replica_description_build;
  // Identity of the enumerator is what counts, not the names in it: another enumerator with equal
  // names builds again. On this early return the given flag and build mode are not stored.
  if (build::SameIdentity(names, inputNames_.Get()) && build::SameIdentity(workspaceName, workspaceName_.Get()))
    return S_FALSE;
  // The arguments are stored before anything can fail, so AddDatasetNames later finds the input
  // names and the build mode even when the expansion did not succeed.
  inputNames_.Assign(names);
  workspaceName_.Assign(workspaceName);
  allowExisting_ = allowExisting;
  buildMode_ = buildMode;
  if (!workspaceName) return E_FAIL;
  InterfacePtr<IDatasetNameExpander> expander;
  HRESULT hr = expander.CreateInstance(CLSID_DatasetNameExpander, nullptr, CLSCTX_SERVER_CONTEXTS);
  if (FAILED(hr)) return hr;
  if (allowExisting == VARIANT_TRUE) expander->SetOption(kExpanderReportExisting, VARIANT_FALSE);
  expander->SetOption(kExpanderSecondOption, VARIANT_FALSE);
  // The old tree is dropped before expanding, so a failed expansion leaves no tree that belongs to
  // earlier names.
  expandedNames_ = nullptr;
  InterfacePtr<IExpandedNameList> tree;
  VARIANT_BOOL exists = VARIANT_FALSE;
  if (FAILED(hr = expander->Expand(names, workspaceName, tree.Reset(), &exists))) return hr;
  // Stored before the test for existing datasets, so that after kDatasetExists a client can still
  // read the tree through GetExpandedNames.
  expandedNames_.Assign(tree.Get());
  if (allowExisting != VARIANT_TRUE && exists == VARIANT_TRUE) return kDatasetExists;
  hr = BuildDatasets(tree.Get(), buildMode);
  // Success codes such as the S_FALSE for a missing tree become S_OK, since S_FALSE from Init
  // means that nothing changed.
  return FAILED(hr) ? hr : S_OK;
}

HRESULT ReplicaDescription::AddDatasetNames(IEnumNameMoniker* names) {
  if (replica_description_build::SameIdentity(names, inputNames_.Get())) return S_FALSE;
  // With null `names` this line is reached only when input names are held, and gives E_POINTER;
  // null against null has already returned S_FALSE above. Names given before Init give E_FAIL.
  if (!inputNames_ || !names) return names ? E_FAIL : E_POINTER;
  auto tree = InterfacePtr<IExpandedNameList>::ConstructQuery(expandedNames_);
  if (!tree) return E_FAIL;
  HRESULT hr = names->Reset();
  InterfacePtr<INameMoniker> name;
  // The first failed insertion ends the loop and skips the build, but names inserted before it
  // stay in the tree.
  while (SUCCEEDED(hr) && names->Next(name.Reset()) == S_OK && name) {
    InterfacePtr<IExpandedNameItem> found;
    BString text;
    if (auto dataset = InterfacePtr<IDatasetMoniker>::ConstructQuery(name)) {
      LONG type = 0;
      // A dataset the tree already holds is skipped, so it is added neither to the tree nor to the
      // input names.
      if (SUCCEEDED(dataset->Name(&text)) && SUCCEEDED(dataset->Type(&type)) &&
          tree->FindByNameAndType(text, type, found.Reset()) == S_OK)
        continue;
      hr = InsertDatasetName(tree.Get(), name.Get());
    } else if (auto domain = InterfacePtr<IAttributeDomain>::ConstructQuery(name)) {
      // A domain is looked up by name alone and appended at the top level. A name that is neither
      // a dataset nor a domain is passed over.
      if (SUCCEEDED(domain->Name(&text)) && tree->FindByName(text, found.Reset()) == S_OK) continue;
      hr = tree->Append(name.Get(), nullptr);
    }
  }
  // The whole tree is walked again with the mode Init stored. Entries from the earlier build
  // survive with their settings, because AddDataset adds nothing for a name it finds.
  return FAILED(hr) ? hr : BuildDatasets(tree.Get(), buildMode_);
}

HRESULT ReplicaDescription::InsertDatasetName(IExpandedNameList* tree, INameMoniker* name) {
  // The top level is the default place, kept whenever a step of the feature dataset look-up fails.
  InterfacePtr<IExpandedNameList> insertion(tree);
  InterfacePtr<IDatasetMoniker> featureDataset;
  auto featureClass = InterfacePtr<IFeatureClassMoniker>::ConstructQuery(name);
  if (featureClass && SUCCEEDED(featureClass->FeatureDatasetName(featureDataset.Reset())) && featureDataset) {
    BString text;
    InterfacePtr<IExpandedNameItem> found;
    InterfacePtr<IExpandedNameList> children;
    // A feature class goes under its feature dataset's item when the tree holds it.
    if (SUCCEEDED(featureDataset->Name(&text)) &&
        tree->FindByNameAndType(text, replica_description_build::kFeatureDatasetType, found.Reset()) == S_OK &&
        SUCCEEDED(found->Children(children.Reset())) && children)
      insertion = children;
  }
  HRESULT hr = insertion->Append(name, nullptr);
  if (FAILED(hr)) return hr;
  // The name also joins the input names, so GetInputNames reports it, provided the held enumerator
  // can be extended as a list.
  auto list = InterfacePtr<INameMonikerList>::ConstructQuery(inputNames_);
  return list ? list->Add(name) : S_OK;
}

// Works in two passes. The walk adds classes at once but just gathers relationship classes, since
// a class they touch may be left out later in the walk. Entries for relationship classes therefore
// follow those of the classes added in the same build.
HRESULT ReplicaDescription::BuildDatasets(IExpandedNameList* tree, LONG buildMode) {
  namespace build = replica_description_build;
  if (!tree) return S_FALSE;
  build::Collected collected;
  tree->Reset();
  HRESULT hr = CollectDatasets(tree, buildMode, &collected);
  if (FAILED(hr)) return hr;
  tree->Reset();
  // A relationship class that touches a class left out goes with it; the others get their entry now.
  for (const auto& relationship : collected.relationships) {
    // The cheap test for an empty list comes first, because TouchesExcluded opens the relationship
    // class and the excluded datasets.
    if (!collected.excluded.empty() && build::TouchesExcluded(relationship.Get(), collected.excluded)) {
      tree->Remove(relationship.Get());
      continue;
    }
    for (const auto& entry : collected.relationshipEntries) {
      // A relationship class without its own table has no match here: it stays in the tree but
      // gets no entry.
      if (entry.Get() != relationship.Get()) continue;
      InterfacePtr<IUnknown> object;
      if (SUCCEEDED(entry->NameObject(object.Reset())))
        AddDataset(InterfacePtr<INameMoniker>::ConstructQuery(object).Get(), nullptr);
    }
  }
  tree->Reset();
  for (const auto& left : collected.excluded) tree->Remove(left.Get());
  return S_OK;
}

HRESULT ReplicaDescription::CollectDatasets(IExpandedNameList* list, LONG buildMode,
                                            replica_description_build::Collected* collected) {
  namespace build = replica_description_build;
  list->Reset();
  InterfacePtr<IExpandedNameItem> item;
  while (list->Next(item.Reset()) == S_OK && item) {
    InterfacePtr<IExpandedNameList> children;
    // The members come first; their walk's failure does not end this one.
    if (SUCCEEDED(item->Children(children.Reset())) && children) CollectDatasets(children.Get(), buildMode, collected);
    InterfacePtr<IUnknown> object;
    // Items that do not name a dataset, such as domains, stay in the tree and need no entry.
    if (FAILED(item->NameObject(object.Reset())) || !InterfacePtr<IDatasetMoniker>::ConstructQuery(object)) continue;
    auto relationship = InterfacePtr<IRelationshipClassMoniker>::ConstructQuery(object);
    if (relationship) {
      // Recorded before the table test, so a relationship class without its own table can still be
      // removed when it touches a left-out class.
      collected->relationships.push_back(item);
      if (!build::HasOwnTable(relationship.Get())) continue;
    }
    if (buildMode != build::kBuildWithoutChecks) {
      auto name = InterfacePtr<INameMoniker>::ConstructQuery(object);
      InterfacePtr<IUnknown> opened;
      const HRESULT hr = name ? name->Open(opened.Reset()) : E_NOINTERFACE;
      // A dataset that cannot be opened ends the walk of this level. At the top level that fails
      // the build; in a nested level the caller's walk goes on.
      if (FAILED(hr)) return hr;
      if (build::FlagOr(opened.Get(), &IClassCapabilityFlags::CanEdit) == VARIANT_FALSE ||
          build::FlagOr(opened.Get(), &IDatasetLifecycle::IsRegisteredAsVersioned) == VARIANT_FALSE) {
        // The topology or network goes with its member. If a class in a topology is not registered
        // as versioned, both items land in `excluded`, and a relationship class with that class as
        // origin is later removed too.
        if (auto controller = build::ControllingDataset(opened.Get()))
          build::ExcludeController(controller.Get(), list, &collected->excluded);
        collected->excluded.push_back(item);
        continue;
      }
    }
    if (relationship)
      collected->relationshipEntries.push_back(item);
    else if (InterfacePtr<IClassNameMarker>::ConstructQuery(object))
      AddDataset(InterfacePtr<INameMoniker>::ConstructQuery(object).Get(), nullptr);
  }
  return S_OK;
}
