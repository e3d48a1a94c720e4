// RelationshipClassEnumerator: the relationship classes recorded in GDB_RelClasses, those of one
// feature dataset or those of a workspace (all, or only the stand-alone ones), read once when it is
// made into one entry per row (the class's qualified name and its record), then handed out one after
// the other as RelationshipClassNames (names mode) or as the opened classes (dataset mode; a name
// that fails to open is passed over). Relationship classes a workspace extension keeps private are
// left out. The providers make it (CreateForFeatureDataset, CreateForWorkspace) for their member
// lists and their datasets by type, and may derive from it, adding entries with AddEntry. Not
// creatable by class ID. It holds its feature-dataset and workspace names; one thread at a time.
#pragma once

#include <vector>

#include "com/interface_ptr.h"
#include "com/object_base.h"
#include "interfaces/enumerators.h"
#include "interfaces/names.h"
#include "interfaces/workspace.h"
#include "wendle/string.h"
#include "wendle/string_array.h"

// One GDB_RelClasses row as the enumerator keeps it. A NULL column reads -1 for the IDs, 0 for
// cardinality and notification, the empty text for the texts; the two flags are VARIANT_TRUE for any
// non-zero value. DatabaseName and Owner are kept only as far as they qualify the name.
struct RelationshipClassRecord {
  LONG id = -1;
  String databaseName;
  String owner;
  String name;
  LONG originClassId = -1;
  LONG destClassId = -1;
  String forwardLabel;
  String backwardLabel;
  LONG cardinality = 0;
  LONG notification = 0;
  VARIANT_BOOL isComposite = 0;
  VARIANT_BOOL isAttributed = 0;
  String originPrimaryKey;
  String originForeignKey;
  String destPrimaryKey;
  String destForeignKey;
};

class RelationshipClassEnumerator
    : public ComObject<Gated<1, IDatasetMonikerEnumerator>, IRelationshipClassEnumerator, Gated<2, IEnumDataset>> {
 public:
  // One entry: the qualified name (as the workspace's ISqlNameRules builds it) and the record.
  struct Entry {
    String qualifiedName;
    RelationshipClassRecord record;
  };

  // The relationship classes of the feature dataset `featureDatasetName`, whose names get `category`
  // (null as empty), its interface `iid` in *out with one reference. `namesMode` chooses the face:
  // IDatasetMonikerEnumerator (true) or IEnumDataset (false); IRelationshipClassEnumerator is always
  // answered. S_OK; E_POINTER for a null `out` or name; E_FAIL when the name has no workspace name,
  // the workspace cannot be opened or has no IWorkspace, or collecting the exclusions or loading
  // fails; E_NOINTERFACE for the face not chosen; E_OUTOFMEMORY. *out is null on failure.
  static HRESULT CreateForFeatureDataset(IDatasetMoniker* featureDatasetName, const OLECHAR* category, bool namesMode,
                                         REFIID iid, void** out) noexcept;
  // The relationship classes of the workspace `workspace` (an object answering IDataset, whose
  // FullName gives the workspace name): every one with `includeAll`, else those in no feature
  // dataset. S_OK; E_POINTER for a null `out` or workspace; E_FAIL when it has no IDataset or no
  // name object, the name is no IWorkspaceName, or collecting the exclusions or loading fails;
  // E_NOINTERFACE and E_OUTOFMEMORY as above.
  static HRESULT CreateForWorkspace(IUnknown* workspace, const OLECHAR* category, bool namesMode, bool includeAll,
                                    REFIID iid, void** out) noexcept;

  // The protocol of interfaces/enumerators.h, one position for the three faces; a failing entry is
  // used up. Names: a new RelationshipClassName (by class ID) with the entry's name, the category,
  // cardinality, notification and flags, and the feature-dataset name when one is held, else the
  // workspace name; the failure of making or filling it. Relationship classes and datasets: the next
  // name that opens (one that fails to open is passed over), asked for IRelationshipClassAccess or
  // IDataset (that query's answer); E_FAIL for a name without INameMoniker.
  HRESULT Next(IDatasetMoniker** name) override;
  HRESULT Next(IRelationshipClassAccess** relationshipClass) override;
  HRESULT Next(IDataset** dataset) override;
  HRESULT Reset() override;

  // Gate 1 (names) is open in names mode, gate 2 (datasets) in dataset mode.
  bool InterfaceGateOpen(int gate) const noexcept override;

  // Reads the entries: the workspace name opened (E_FAIL without one or without INameMoniker; the
  // Open failure), its IWorkspaceTableAccess (E_FAIL) and a new query definition (its failure), its
  // ISqlNameRules and ISystemTableNaming (E_NOINTERFACE); with a feature-dataset name, E_FAIL when
  // its Name cannot be read. The dataset's name parts are compared exactly, each as an SQL text
  // literal. A query that cannot be evaluated loads nothing (S_OK); a value that cannot be read is
  // E_FAIL, a failing next row its failure (the entries read before stay). E_OUTOFMEMORY.
  HRESULT LoadRelationshipClasses();
  // Appends the entry unless `qualifiedName` is excluded: S_OK appended, S_FALSE left out;
  // E_OUTOFMEMORY (nothing appended).
  HRESULT AddEntry(const String& qualifiedName, const RelationshipClassRecord& record) noexcept;
  // Adds to the exclusions the relationship-class names (dataset type 11) that the extensions of
  // `workspace` keep private (IWorkspaceExtensionsHost; none without it). An extension, list or text
  // that cannot be had is passed over. S_OK; the failure of reading the extension count;
  // E_OUTOFMEMORY.
  HRESULT ExcludeExtensionClasses(IUnknown* workspace) noexcept;
  // Whether `name` equals an exclusion, ignoring case.
  bool IsExcluded(const String& name) const noexcept;

 protected:
  // An empty enumerator with no source, in dataset mode, listing stand-alone classes: for classes
  // that add their entries themselves.
  RelationshipClassEnumerator() noexcept : ComObjectOn(nullptr) {}
  // The category text (null as empty) and the two flags, before an Initialize step. Throws
  // std::bad_alloc.
  RelationshipClassEnumerator(const OLECHAR* category, bool namesMode, bool includeAll);
  ~RelationshipClassEnumerator() override = default;

  // The sources of the two Create operations: the feature-dataset name held and its workspace's
  // exclusions and entries, or the workspace's name, exclusions and entries. Answers as Create.
  HRESULT InitializeForFeatureDataset(IDatasetMoniker* featureDatasetName);
  HRESULT InitializeForWorkspace(IUnknown* workspace);

  const std::vector<Entry>& Entries() const noexcept { return entries_; }

 private:
  template <class T, class... Args>
  friend T* NewComObject(Args&&... args) noexcept;

  static constexpr int kNamesGate = 1;
  static constexpr int kDatasetsGate = 2;

  // The name for entry `entry`, filled; the failure of making or filling it.
  HRESULT NameOf(const Entry& entry, IDatasetMoniker** name) const;

  bool namesMode_ = false;
  bool includeAll_ = false;
  LONG position_ = 0;
  std::vector<Entry> entries_;
  StringArray exclusions_;
  InterfacePtr<IDatasetMoniker> featureDatasetName_;
  InterfacePtr<IWorkspaceName> workspaceName_;
  String category_;
};
