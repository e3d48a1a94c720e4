// WorkspaceExtensionList: the workspace extensions of one workspace, each paired with the
// WorkspaceHelper that initialised it (one reference per helper, in load order), and the walks over
// them. WorkspaceBase owns one and answers IWorkspaceExtensionsHost, IWorkspaceDatasetEvents and
// the extension operations of IWorkspaceExtensionDatasets from it; the provider fills it once the
// workspace is open (LoadWorkspaceExtensions) and empties it before the workspace goes
// (ShutdownExtensions), which breaks the cycle between a helper and an extension that keeps its
// site. Helpers and extensions are made by class ID through the class table (CLSID_WorkspaceHelper,
// CLSID_TopologyWorkspaceExtension, and the classes of the component category "VORN Geodatabase
// Workspace Extensions"); a class named by a GDB_Extensions row is created only when it is in that
// category. Walks go by position, so an extension that loads another while it is told something
// does not upset them. Operations taking `workspace` pass it to the helpers as the workspace they
// serve (not held). Failures are reported (ReportError) where a contract says so. Throws
// std::bad_alloc; one thread at a time; not copyable.
#pragma once

#include <vector>

#include "com/interface_ptr.h"
#include "interfaces/provider.h"
#include "interfaces/workspace_extensions.h"
#include "interfaces/workspace_services.h"
#include "wendle/string_array.h"
#include "wendle/uid.h"

class WorkspaceExtensionList {
 public:
  WorkspaceExtensionList() = default;
  WorkspaceExtensionList(const WorkspaceExtensionList&) = delete;
  WorkspaceExtensionList& operator=(const WorkspaceExtensionList&) = delete;
  ~WorkspaceExtensionList() = default;  // releases the helpers left (ShutdownExtensions leaves none)

  // Loading. Each appends the helpers of the extensions it loads; those loaded before a failure stay.
  // LoadCategoryExtensions: every class of the category, created for IWorkspaceExtensionInfo, in
  // class-ID text order, without looking for one already loaded. S_OK; kExtensionNotCreated
  // (reported against IWorkspace with the class's ProgID, else its braced class ID) for a listed
  // class that cannot be made; kExtensionNotInitialized (reported against IWorkspace with the
  // extension's name, else the class) when its initialisation fails; E_FAIL when no helper can be
  // made; the failure of reading the category.
  HRESULT LoadCategoryExtensions(IWorkspace* workspace);
  // LoadRegisteredExtensions: LoadExtension for every GDB_Extensions row (Name, CLSID), in the order
  // of a query of all its columns; the first failure ends the walk and is answered (a failing
  // next-row call too). S_OK. When the query cannot be evaluated (older geodatabases lack the
  // table; its error information is dropped) the release is read instead: S_FALSE without a release
  // table (kTableNotFound), the read's failure, else the read's success code. E_NOINTERFACE for a
  // workspace lacking ISqlNameRules, ISystemTableNaming or IWorkspaceTableAccess; kFieldNotFound
  // when ID, Name or CLSID is missing; the failure of qualifying or of making the query.
  HRESULT LoadRegisteredExtensions(IWorkspace* workspace);
  // LoadTopologyExtension: a TopologyWorkspaceExtension, not looking for one already loaded. S_OK;
  // E_FAIL when the helper or the extension cannot be made; kExtensionNotInitialized (reported
  // against IWorkspaceExtensionsHost, no detail) when its initialisation fails.
  HRESULT LoadTopologyExtension(IWorkspace* workspace);
  // LoadExtension: the extension of the class `classId` holds, or without one of the braced class
  // ID `classIdText`, unless one of its class is loaded (S_OK, nothing more). Reported against
  // IWorkspaceExtensionsHost with the detail "<name>, <braced class ID or classIdText>":
  // kExtensionNotCreated for a text that is no class ID, for a class not in the category and for
  // one that cannot be created (in-process, for IWorkspaceExtensionInfo); kExtensionNotInitialized
  // when its initialisation fails. The failure of reading the category (reported the same way);
  // E_FAIL when no helper can be made; S_OK.
  HRESULT LoadExtension(IWorkspace* workspace, BSTR name, BSTR classIdText, IUID* classId);
  // RegisterExtension: records and loads the extension of the class `classId` holds, once the
  // workspace's administrator is known to ask (the caller's test). A class outside the category is
  // refused before anything is written (kExtensionNotCreated, or the failure of reading the
  // category, reported as LoadExtension reports it); then InsertExtensionRecord (its failure
  // answered; a null `classId` is its E_FAIL) and LoadExtension (its failure answered; the row
  // stays).
  HRESULT RegisterExtension(IWorkspace* workspace, BSTR name, IUID* classId);

  // The hosted extensions. Find: the first extension whose ExtensionClassIdentifier answers equal
  // to `classId` (IUID::IsEqual) with a reference added: S_OK; S_FALSE with null; E_POINTER for a
  // null argument. At: the extension at `index` (a new reference): S_OK; E_POINTER; E_FAIL outside
  // 0 .. Count() - 1.
  HRESULT Find(IUID* classId, IUnknown** extension) const;
  LONG Count() const noexcept { return LONG(helpers_.size()); }
  HRESULT At(LONG index, IUnknown** extension) const;

  // The dataset notices, to every extension answering IExtensionDatasetEvents in list order. A
  // failing extension is reported (its code, `kExtension...NoticeFailed`, against IWorkspace with
  // the extension's name) and the others are still told; the last such code is answered, else S_OK.
  HRESULT NotifyDatasetCreated(IDataset* dataset) const;
  HRESULT NotifyDatasetRenamed(IDataset* dataset, BSTR oldName, BSTR newName) const;
  HRESULT NotifyDatasetDeleted(IDataset* dataset) const;

  // Calls `tell(Sink*)` for every extension answering Sink, in list order, while it answers true.
  // True when every one was told.
  template <class Sink, class Tell>
  bool TellEach(Tell tell) const {
    for (size_t i = 0; i < helpers_.size(); ++i) {
      auto sink = InterfacePtr<Sink>::ConstructQuery(ExtensionAt(i));
      if (sink && !tell(sink.Get())) return false;
    }
    return true;
  }

  // Sends `notice` with `args` to every extension answering Sink, in list order; the answers are
  // not looked at. S_OK.
  template <class Sink, class... Params, class... Args>
  HRESULT TellAll(HRESULT (Sink::*notice)(Params...), Args... args) const {
    TellEach<Sink>([&](Sink* sink) {
      (sink->*notice)(args...);
      return true;
    });
    return S_OK;
  }

  // Shuts every helper down in list order and empties the list: S_OK; E_FAIL at the first helper
  // that fails, the list kept as it is.
  HRESULT Shutdown();

  // Appends to *names the data-dictionary table names of every extension, in list order; an
  // extension that fails or names none is passed over.
  void CollectTableNames(StringArray* names) const;
  // The private feature-class names (PrivateDatasetNames of type 5) of the first extension
  // answering ITopologyTableNames that gives them: S_OK, with null when none does; E_POINTER.
  HRESULT PrivateClassNames(IEnumBSTR** names) const;
  // *inList TRUE when `names` (reset first) yields the table part of `name` as `rules` split it,
  // compared ignoring case. S_OK, also for null `names` (FALSE); E_POINTER; the split's failure.
  static HRESULT IsTableNameInList(ISqlNameRules* rules, IEnumBSTR* names, BSTR name, VARIANT_BOOL* inList);

 private:
  // Whether `classId` is in the category: S_OK when it is; kExtensionNotCreated (reported against
  // IWorkspaceExtensionsHost with `detail`) when not; the failure of reading the category (reported
  // the same way).
  static HRESULT CheckWorkspaceExtensionClass(REFCLSID classId, const String& detail);
  // A new helper, with room for it in the list: S_OK; E_FAIL when it cannot be made.
  HRESULT NewHelper(InterfacePtr<IWorkspaceHelperSetup>* helper);
  // The extension of helper i (a held reference; empty when it has none).
  InterfacePtr<IUnknown> ExtensionAt(size_t i) const;
  // NotifyDatasetCreated and its two siblings: `tell` for every IExtensionDatasetEvents.
  template <class Tell>
  HRESULT NotifyEach(HRESULT failure, Tell tell) const;

  std::vector<InterfacePtr<IWorkspaceHelperSetup>> helpers_;
};
