// CatalogNameEnumerator: the feature classes of a workspace (those outside any feature dataset) or
// of one feature dataset, read once from the system tables (GDB_ObjectClasses joined with
// GDB_FeatureClasses, and GDB_FeatureDataset for a dataset) and handed out as FeatureClassName
// objects, or through the dataset face as the opened classes. Each entry keeps what the query read
// (and what a provider adds), so handing out a name reads no table.
//
// An exported base the workspace providers derive from: the derived class adds its own Create,
// which constructs it and runs one of the two initialisations (and, for a workspace, the loaders);
// the provider may add entries of its own (AddEntry, SetLastEntryValues) and remove entries. The
// enumerator holds the feature-dataset name, the workspace name and each entry's topology name (one
// reference each). Nothing in the library creates one. One thread at a time; not copyable.
#pragma once

#include <cstdint>
#include <vector>

#include "com/interface_ptr.h"
#include "com/object_base.h"
#include "interfaces/names.h"
#include "interfaces/workspace.h"
#include "wendle/string.h"

// The values one entry of the enumerator holds: those of the class's system-table rows, five
// values a provider attaches (0 unless set) and the topology the class belongs to (null for none).
struct CatalogNameEntry {
  String name;  // qualified class name
  String modelName;
  String shapeField;
  LONG classId = -1;
  LONG geometryType = 0;
  LONG featureType = 1;
  LONG extraValues[5] = {};
  InterfacePtr<INameMoniker> topologyName;
};

class CatalogNameEnumerator : public ComObject<IDatasetMonikerEnumerator, IEnumDataset> {
 public:
  // Appends the classes the system tables record (see the .cpp for the query and where clauses):
  // a feature-dataset name's classes, each linked to its topology (LinkTopologies), or the workspace's classes
  // outside any dataset. The entries read before a failure stay. S_OK (also when the query cannot
  // be evaluated: nothing added); E_FAIL without a workspace name that opens to an object, without
  // IWorkspaceTableAccess, without the upper-case function's name, or when the feature-dataset name
  // cannot be read; E_NOINTERFACE for a workspace lacking ISqlNameRules or ISystemTableNaming;
  // the failure of opening the workspace, of making or setting the query, of qualifying or
  // splitting names, of reading a row or converting a number; LinkTopologies' failures;
  // E_OUTOFMEMORY.
  HRESULT LoadFeatureClasses() noexcept;
  // Removes every entry whose table part (ISqlNameRules split) equals, ignoring case, a private
  // feature-class name (PrivateDatasetNames of type 5) of one of the workspace's extensions
  // (IWorkspaceExtensionsHost). Extensions that are null, lack IWorkspaceExtensionInfo or fail to
  // answer names are passed over. S_OK (also without a host); E_FAIL, or the open's failure, as
  // LoadFeatureClasses; E_NOINTERFACE without ISqlNameRules; the failure of a split; E_OUTOFMEMORY.
  HRESULT RemoveExtensionPrivateClasses() noexcept;

  // Appends an entry with those values, extra values 0 and no topology. S_OK; E_OUTOFMEMORY
  // (nothing appended).
  HRESULT AddEntry(const String& name, const String& shapeField, LONG geometryType, LONG featureType,
                   const String& modelName, LONG classId) noexcept;
  // The five extra values of the last entry, in order; nothing without entries.
  void SetLastEntryValues(LONG value1, LONG value2, LONG value3, LONG value4, LONG value5) noexcept;
  // Moves the last entry (all its values) into `index` and drops the last position, releasing the
  // topology name that was at `index`; the position is not adjusted. Answers the new count; an
  // index outside the entries removes nothing.
  LONG RemoveEntry(LONG index) noexcept;

  LONG Count() const noexcept { return LONG(entries_.size()); }
  // The entry at `index`, or null outside the entries.
  const CatalogNameEntry* Entry(LONG index) const noexcept;

  // IDatasetMonikerEnumerator (the protocol of interfaces/enumerators.h): the entry at the position,
  // taken before the name is built (a failure still uses it up), as a new FeatureClassName with its
  // geometry type, feature type, shape field, class ID, model name, name, category, topology name
  // and container (the feature-dataset name, else the workspace name); with ICatalogClassInfo (a
  // workspace without system tables) values 0, 1, 2 = extra values 2, 4, 3, fourth = 1, fifth = 5.
  // S_OK; S_FALSE after the last; E_POINTER; the failure of making the name or of a put (*name
  // null).
  HRESULT Next(IDatasetMoniker** name) override;
  // IEnumDataset: the classes the names open (NextOpenedDataset, datasets/dataset_face.h).
  HRESULT Next(IDataset** dataset) override;
  // Both faces: back to the first entry. S_OK.
  HRESULT Reset() override;

 protected:
  // An empty enumerator: no entries, no names held, an empty category.
  explicit CatalogNameEnumerator(IUnknown* outer) noexcept;
  ~CatalogNameEnumerator() override = default;

  // The feature-dataset form: holds `featureDatasetName` and its workspace name, copies `category`
  // and `flag`. With the name's listing flag set (IFeatureDatasetNameInfo::ListsItself) the one
  // entry is the dataset's own name with the values of a new FeatureClassName (empty texts, class
  // ID -1, geometry type 0, feature type 1); otherwise LoadFeatureClasses, then
  // RemoveExtensionPrivateClasses. Call once, on an empty enumerator. S_OK; E_POINTER for a null
  // name; E_NOINTERFACE for a name without IFeatureDatasetNameInfo; the failure of reading the
  // flag, the workspace name or (listing flag set) the name; E_FAIL when a loader fails;
  // E_OUTOFMEMORY.
  HRESULT InitializeForFeatureDataset(IDatasetMoniker* featureDatasetName, const String& category,
                                      uint8_t flag) noexcept;
  // The workspace form: holds the name object of `workspace` (IDataset::FullName) as its
  // IWorkspaceName, copies `category` and `flag`, loads nothing. S_OK; E_POINTER for a null
  // workspace; E_FAIL when it lacks IDataset or its name object cannot be had or is no workspace
  // name; E_OUTOFMEMORY.
  HRESULT InitializeForWorkspace(IUnknown* workspace, const String& category, uint8_t flag) noexcept;

  // The flag given to the initialisation; kept for the derived class.
  uint8_t Flag() const noexcept { return flag_; }

 private:
  // The workspace the workspace name opens: S_OK; E_FAIL without a workspace name (or INameMoniker
  // on it); the Open's failure.
  HRESULT OpenWorkspace(InterfacePtr<IUnknown>& workspace) const;
  // The query of LoadFeatureClasses and its rows appended (Throws std::bad_alloc).
  HRESULT AppendClassRows(IUnknown* workspace);
  // Links the entries of a feature dataset's classes to their topologies: the workspace's
  // IWorkspaceTopologyNames for the dataset (none, or no enumerator: S_OK), then every
  // GDB_TopoClasses row whose TopologyID one of those names holds (ITopologyIDHolder) gives the
  // first entry of its ClassID that topology name (held). Rows of other topologies are skipped.
  // S_OK (also when the query cannot be evaluated); E_FAIL for a row whose class has no entry (the
  // rows before it stay linked); E_NOINTERFACE; the failures of the workspace's list and its
  // Reset, of the query, of a row or a conversion. Throws std::bad_alloc.
  HRESULT LinkTopologies(IUnknown* workspace);
  // The name at the current position, made and filled (Next's steps after taking the entry).
  HRESULT BuildName(const CatalogNameEntry& entry, IDatasetMoniker** name) const;

  std::vector<CatalogNameEntry> entries_;
  LONG position_ = 0;
  uint8_t flag_ = 0;
  InterfacePtr<IDatasetMoniker> featureDatasetName_;
  InterfacePtr<IWorkspaceName> workspaceName_;
  String category_;
};
