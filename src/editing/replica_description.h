// ReplicaDescription: the creatable, persistable object that says what a replica holds
// (CLSID_ReplicaDescription): the dataset names a client asked for, the workspace they come from,
// one entry per dataset that follows from them (ReplicaDatasetEntry: an exclusion flag, a dataset
// flag, the dataset ID and a row filter of selected IDs and a where clause), a filter geometry and a
// keyed list of further persistable objects. A Replica holds its description; the replica record
// persists it into GDB_Replicas.DefQuery through IPersistStream (replica_description_stream.cpp has
// the byte layout). Methods answer their HRESULT directly and record no error information. One
// thread. Not copyable.
//
// Files: replica_description.cpp (entries, look-ups, settings), replica_description_filter.cpp (row
// filters and selections), replica_description_objects.cpp (the object list),
// replica_description_stream.cpp (IPersistStream).
#pragma once

#include <memory>
#include <span>
#include <vector>

#include "com/base_array.h"
#include "com/interface_ptr.h"
#include "com/object_base.h"
#include "editing/replica_dataset_entry.h"
#include "interfaces/names.h"
#include "interfaces/replication.h"
#include "ole/stream.h"

struct IExpandedNameList;  // interfaces/name_expansion.h
namespace replica_description_build {
struct Collected;
}

class ReplicaDescription final
    : public ComObject<IReplicaDescription, IReplicaDatasetFilter, IReplicaDatasetFilterSetup,
                       IReplicaDescriptionDatasets, IReplicaDescriptionObjects, IPersistStream,
                       Via<IPersist, IPersistStream>> {
 public:
  // No input names, no workspace name, no entries; kind code 2, options 1 and 2 TRUE, geometry
  // relation 1.
  explicit ReplicaDescription(IUnknown* outer);
  ~ReplicaDescription() override;

  // Appends an entry for the dataset `name` (a table's or relationship class's entry gets row-filter
  // mode 0) and gives its index in *index (may be null). S_OK; S_FALSE when FindDataset finds the
  // name already (nothing added); E_POINTER for null; E_OUTOFMEMORY.
  HRESULT AddDataset(INameMoniker* name, LONG* index);

  // IReplicaDescription (interfaces/replication.h). Init (replica_description_build.cpp) stores the
  // names, the workspace name, the flag and the build mode, has the dataset-name expander
  // (CLSID_DatasetNameExpander) expand the names into a tree and adds an entry per table, feature
  // class and relationship class with a table of its own in it. S_FALSE for the same names and
  // workspace name as before; E_FAIL without a workspace name; kDatasetExists when a name is taken
  // in the workspace and existing datasets are not allowed (the tree kept, no entry added); the
  // expander's or a dataset's failure. Unless the build mode is 1, a class that cannot be edited or
  // is not registered as versioned is left out with its topology or network, and so is every
  // relationship class touching it. AddDatasetNames adds names to the tree (a feature class under
  // its feature dataset's item) and builds again: S_FALSE for the input names themselves; E_FAIL
  // before Init.
  HRESULT Init(IEnumNameMoniker* names, INameMoniker* workspaceName, VARIANT_BOOL allowExisting,
               LONG buildMode) override;
  HRESULT GetInputNames(IEnumNameMoniker** names) override;
  HRESULT GetDatasetCount(LONG* count) override;
  HRESULT GetDatasetName(LONG index, INameMoniker** name) override;
  HRESULT SetDatasetExcluded(LONG index, VARIANT_BOOL excluded) override;
  HRESULT GetDatasetExcluded(LONG index, VARIANT_BOOL* excluded) override;
  HRESULT SetKindCode(LONG code) override;
  HRESULT GetKindCode(LONG* code) override;
  HRESULT FindDataset(INameMoniker* name, LONG* index) override;
  HRESULT AddDatasetNames(IEnumNameMoniker* names) override;
  HRESULT SetDatasetFlag(LONG index, VARIANT_BOOL flag) override;
  HRESULT GetDatasetFlag(LONG index, VARIANT_BOOL* flag) override;

  // IReplicaDatasetFilter.
  HRESULT GetFilterGeometry(IImportedGeometry** geometry) override;
  HRESULT GetGeometryRelation(LONG* relation) override;
  HRESULT GetRowFlag(LONG index, VARIANT_BOOL* flag) override;
  HRESULT GetUseSelection(LONG index, VARIANT_BOOL* use) override;
  HRESULT GetUseWhereClause(LONG index, VARIANT_BOOL* use) override;
  HRESULT GetSelection(LONG index, IObjectIdSelection** selection) override;
  HRESULT GetWhereClause(LONG index, BSTR* whereClause) override;
  HRESULT GetRowFilterMode(LONG index, LONG* mode) override;

  // IReplicaDatasetFilterSetup.
  HRESULT SetFilterGeometry(IImportedGeometry* geometry) override;
  HRESULT SetGeometryRelation(LONG relation) override;
  HRESULT SetRowFlag(LONG index, VARIANT_BOOL flag) override;
  HRESULT SetUseSelection(LONG index, VARIANT_BOOL use) override;
  HRESULT SetUseWhereClause(LONG index, VARIANT_BOOL use) override;
  HRESULT SetSelection(LONG index, IObjectIdSelection* selection) override;
  HRESULT SetWhereClause(LONG index, BSTR whereClause) override;
  HRESULT SetRowFilterMode(LONG index, LONG mode) override;

  // IReplicaDescriptionDatasets.
  HRESULT GetExpandedNames(IUnknown** names) override;
  HRESULT SetOption1(VARIANT_BOOL option) override;
  HRESULT GetOption1(VARIANT_BOOL* option) override;
  HRESULT SetDatasetID(LONG index, LONG id) override;
  HRESULT GetDatasetID(LONG index, LONG* id) override;
  HRESULT FindDatasetByID(LONG id, LONG datasetType, LONG* index) override;
  HRESULT FindDatasetByName(BSTR name, LONG datasetType, LONG* index) override;
  HRESULT GetAllowExisting(VARIANT_BOOL* allow) override;
  HRESULT GetWorkspaceName(INameMoniker** name) override;
  HRESULT SetOption2(VARIANT_BOOL option) override;
  HRESULT GetOption2(VARIANT_BOOL* option) override;

  // IReplicaDescriptionObjects.
  HRESULT FindObject(IReplicaObjectKey* key, LONG* index) override;
  HRESULT GetObjectCount(LONG* count) override;
  HRESULT GetObject(LONG index, IUnknown** object) override;
  HRESULT AddObject(IUnknown* object) override;
  HRESULT RemoveObject(IReplicaObjectKey* key) override;

  // IPersist, IPersistStream. GetClassID: CLSID_ReplicaDescription. IsDirty: always S_OK.
  // Save writes version 5; Load reads any version, refusing counts the stream cannot hold
  // (STG_E_READFAULT) and object elements of classes outside their slot's list (E_ACCESSDENIED).
  // A failed Load keeps the entries read so far. GetSizeMax: S_OK without a size.
  HRESULT GetClassID(CLSID* classId) override;
  HRESULT IsDirty() override;
  HRESULT Load(IStream* stream) override;
  HRESULT Save(IStream* stream, BOOL clearDirty) override;
  HRESULT GetSizeMax(ULARGE_INTEGER* size) override;

 private:
  // The entry at `index`, or null outside 0 .. count - 1.
  ReplicaDatasetEntry* EntryAt(LONG index) const noexcept;
  // The index check of the per-entry operations, then the out-pointer check: E_INVALIDARG; E_POINTER.
  template <class T>
  HRESULT CheckedEntry(LONG index, T* out, ReplicaDatasetEntry** entry) const noexcept {
    *entry = EntryAt(index);
    if (!*entry) return E_INVALIDARG;
    return out ? S_OK : E_POINTER;
  }
  // The per-entry getters and setters of a plain field: the index check, the out-pointer check, the
  // value handed out or stored.
  template <class T>
  HRESULT GetEntryField(LONG index, T ReplicaDatasetEntry::*field, T* out) const noexcept {
    ReplicaDatasetEntry* entry;
    const HRESULT hr = CheckedEntry(index, out, &entry);
    if (SUCCEEDED(hr)) *out = entry->*field;
    return hr;
  }
  template <class T>
  HRESULT SetEntryField(LONG index, T ReplicaDatasetEntry::*field, T value) noexcept {
    ReplicaDatasetEntry* entry = EntryAt(index);
    if (!entry) return E_INVALIDARG;
    entry->*field = value;
    return S_OK;
  }
  // The entry's selection, built from its saved IDs when it has none yet (GetSelection's rule).
  HRESULT EntrySelection(ReplicaDatasetEntry& entry, InterfacePtr<IObjectIdSelection>* selection);
  // The index of the first listed object whose key equals `key`, or -1.
  HRESULT IndexOfKey(IReplicaObjectKey* key, LONG* index) const;
  void ReleaseObjects() noexcept;

  // The dataset list's building (replica_description_build.cpp).
  HRESULT BuildDatasets(IExpandedNameList* tree, LONG buildMode);
  HRESULT CollectDatasets(IExpandedNameList* list, LONG buildMode, replica_description_build::Collected* collected);
  HRESULT InsertDatasetName(IExpandedNameList* tree, INameMoniker* name);

  // The stream's parts (replica_description_stream.cpp).
  HRESULT SaveInputNames(IStream* stream);
  HRESULT SaveEntry(IStream* stream, ReplicaDatasetEntry& entry);
  HRESULT LoadInputNames(IStream* stream);
  HRESULT LoadEntry(IStream* stream, int16_t version, ReplicaDatasetEntry& entry);
  HRESULT LoadObjects(IStream* stream);

  std::vector<std::unique_ptr<ReplicaDatasetEntry>> entries_;
  InterfacePtr<IEnumNameMoniker> inputNames_;
  LONG kindCode_ = 2;
  VARIANT_BOOL option1_ = VARIANT_TRUE;
  VARIANT_BOOL allowExisting_ = VARIANT_FALSE;
  VARIANT_BOOL option2_ = VARIANT_TRUE;
  InterfacePtr<INameMoniker> workspaceName_;
  InterfacePtr<IUnknown> expandedNames_;
  LONG buildMode_ = 0;
  InterfacePtr<IImportedGeometry> filterGeometry_;
  LONG geometryRelation_ = 1;
  BaseArray<IUnknown*> objects_;  // counted references
};

// The classes whose objects a stored description's object list may hold: Load creates no other.
// Empty until a module adds the classes it makes for the list (AddReplicaDescriptionObjectClass,
// at load, before any description is loaded).
std::span<const CLSID> ReplicaDescriptionObjectClasses() noexcept;
void AddReplicaDescriptionObjectClass(REFCLSID classId);

// The object map's creation function: a new ReplicaDescription with one reference; null when memory
// runs out.
ComObjectBase* CreateReplicaDescription(IUnknown* outer);
