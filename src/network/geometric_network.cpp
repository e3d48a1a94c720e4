// GeometricNetwork itself: construction and destruction, its interface table, opening and creating,
// the forwarding of edit sessions, extensions and schema locks to the logical network, and the
// version registration through the member classes.
//
// The feature dataset makes a network by class ID and calls OpenNetwork (a new network, after
// writing its GDB_GeomNetworks row) or OpenNetworkWithoutKeyword (an existing one). The open keeps
// the ID, name and keyword, takes the base point tolerance from the dataset's XY units (2 / units;
// 2 without XY precision), finds the workspace (the dataset's IDatasetLifecycle state object when
// it is a workspace, else its IDataset workspace), loads the member class IDs (from the workspace's
// feature-class row cache when loaded, else by a search of GDB_FeatureClasses on GeomNetworkID),
// reads the network type and creates or opens the logical network through the workspace's
// ILogicalNetworkContainer. Only a successful open links the owning dataset.
#include "network/geometric_network.h"

#include <algorithm>

#include "com/class_ids.h"
#include "com/error_codes.h"
#include "com/error_manager.h"
#include "com/out_of_memory_guard.h"
#include "dictionary/dictionary_frame.h"
#include "geometry/spatial_reference.h"
#include "interfaces/logical_network.h"
#include "interfaces/provider.h"
#include "interfaces/rows.h"
#include "interfaces/rules.h"
#include "interfaces/system_table_access.h"
#include "interfaces/system_table_cache.h"
#include "interfaces/tables.h"
#include "interfaces/workspace_services.h"
#include "logicalnet/logical_network.h"
#include "network/network_feature_helpers.h"
#include "wendle/bstring.h"
#include "wendle/hand_out.h"
#include "wendle/variant.h"
#include "workspace/system_table_schema.h"

namespace geometric_network_detail {

// The kind of the feature-class row cache (GDB_FeatureClasses) for SystemTableCacheOf.
constexpr LONG kFeatureClassesCacheKind = 2;

// The ObjectClassID of every row of `rows` as a 32-bit integer, appended to `ids`.
HRESULT AppendClassIds(IEnumSystemTableRow* rows, BaseArray<LONG>& ids) {
  // Starts at -1 so that a lookup which succeeds without finding the column is still caught: a
  // position below 0 becomes kFieldNotFound instead of being used to read values.
  LONG position = -1;
  HRESULT hr = rows->FindField(GDB_FeatureClasses::ObjectClassID, &position);
  if (FAILED(hr)) return hr;
  if (position < 0) return kFieldNotFound;
  InterfacePtr<IRowValues> row;
  // The loop runs only while Next answers exactly S_OK, so both the end of the rows and a failure
  // leave it with their code in hr. IDs appended before a failure stay in the list.
  while ((hr = rows->Next(row.Reset())) == S_OK) {
    // Fresh variants for each row, so no value carries over from the row before. The conversion
    // takes whatever integer type the column is stored in; a null class ID cannot become VT_I4, so
    // it ends the read with the conversion's failure.
    Variant value, id;
    if (FAILED(hr = row->GetValue(position, &value)) || FAILED(hr = VariantChangeType(&id, &value, 0, VT_I4)))
      return hr;
    ids.Add(id.lVal);
  }
  // The code that ended the loop may be a success code such as S_FALSE; callers get a plain S_OK
  // for it, also when there were no rows at all.
  return FAILED(hr) ? hr : S_OK;
}

}  // namespace geometric_network_detail

namespace gnd = geometric_network_detail;

ComObjectBase* CreateGeometricNetwork(IUnknown* outer) { return NewComObject<GeometricNetwork>(outer); }

// The reserves only set aside capacity; both move-trace lists start empty and their cache starts
// invalid.
GeometricNetwork::GeometricNetwork(IUnknown* outer) : CompositeDatasetHelper(kDatasetTypeGeometricNetwork, outer) {
  moveTraceEdges.reserve(3);
  moveTraceJunctions.reserve(4);
}

HRESULT GeometricNetwork::FinalConstruct() noexcept {
  return elementDescriptor.CreateInstance(CLSID_NetworkElementDescriptor, nullptr, CLSCTX_INPROC_SERVER);
}

// Rule references are released one by one only when rulesLoaded is set, because the arrays hold
// raw pointers and Reset is called afterwards just to empty them. The smart pointers are cleared
// by hand to fix the order of release, which would otherwise follow the member declarations
// backwards.
GeometricNetwork::~GeometricNetwork() {
  if (rulesLoaded) {
    ReleaseAll(edgeRules);
    ReleaseAll(junctionRules);
  }
  edgeRules.Reset();
  junctionRules.Reset();
  ClearMoveTrace();
  for (int i = 3; i >= 0; --i) buildReferences[i] = nullptr;
  elementDescriptor = nullptr;
  changeObserver = nullptr;
  lockFollowingClass = nullptr;
  // Goes through the helper instead of a plain assignment, so that a weak workspace hold is taken
  // back while the logical network can still be reached.
  LetGoOfLogicalNetwork();
  errorDetector = nullptr;
}

// IUnknown is reached through IDataset because several bases derive from it and the cast would be
// ambiguous. COM identity also requires the same IUnknown pointer for every query, so this path
// must stay fixed. A newly implemented interface must be added to this table to be found here.
void* GeometricNetwork::FindInterface(REFIID iid) noexcept {
  return ole::FindEntry<IDataset, IDeletableDataset, IEditSessionSink, IEditSessionSave, IEditSessionUndo,
                        IClassContainer, IGeometricNetworkAccess,
                        IGeometricNetworkSetup, INetworkMaintenance, INetworkErrorDetection, INetworkConnectivityTools,
                        IOwnerDatasetLink, Via<IUnknown, IDataset>, IDatasetLifecycle, INetworkRuleValidation,
                        IMetadataHolder, IDatasetCopyCheck, IDatasetNameQuery, ISchemaLockControl,
                        ISpatialExtentSource, IOptionalDatasetExtension, IWorkspaceHold,
                        ICallersTransactionFollower, ISchemaTransactionEnd>(this, iid);
}

// Repeated requests for the same state stop at the first line, so the logical network sees only
// changes. The flag is set before the query and therefore records the request even when the
// logical network does not offer IWorkspaceHold.
void GeometricNetwork::HoldWorkspaceWeakly(bool weakly) {
  if (weakly == workspaceHeldWeakly) return;
  workspaceHeldWeakly = weakly;
  if (auto hold = InterfacePtr<IWorkspaceHold>::ConstructQuery(logicalNetwork)) hold->HoldWorkspaceWeakly(weakly);
}

// The order matters: the strong hold is asked back first, since after the pointer is cleared
// nobody could be asked. It also leaves the flag false, so a logical network opened next starts
// with flag and hold in step.
void GeometricNetwork::LetGoOfLogicalNetwork() noexcept {
  HoldWorkspaceWeakly(false);
  logicalNetwork = nullptr;
}

// ---- IDataset ----

HRESULT GeometricNetwork::Type(LONG* type) { return HandOutValue(datasetType, type); }

HRESULT GeometricNetwork::Rename(BSTR) { return ReportError(kGeometricNetworkCannotRename, &IID_IDataset, nullptr); }

// ---- Opening ----

HRESULT GeometricNetwork::OpenNetwork(IFeatureDataset* dataset, LONG networkId, BSTR networkName, LONG setting1,
                                      VARIANT_BOOL isNew, BSTR keyword, LONG setting3) {
  // The two LONG settings are wrapped as variants so that both public entry points share one path;
  // the temporaries live until Open returns.
  return Open(dataset, networkId, networkName, Variant(setting1), isNew, keyword, Variant(setting3));
}

HRESULT GeometricNetwork::OpenNetworkWithoutKeyword(IDataset* dataset, LONG networkId, BSTR networkName,
                                                    VARIANT parameter, VARIANT_BOOL create) {
  return Open(dataset, networkId, networkName, parameter, create, nullptr, Variant(0));
}

HRESULT GeometricNetwork::Open(IDataset* dataset, LONG networkId, BSTR networkName, VARIANT setting1,
                               VARIANT_BOOL create, BSTR keyword, VARIANT setting3) {
  // Tested here, before OpenRecords, because the steps below query and call the dataset directly.
  if (!dataset) return E_POINTER;
  const HRESULT hr = OpenRecords(dataset, networkId, networkName, setting1, create, keyword, setting3);
  // A network whose stored rows were damaged fails deep in a read that reports nothing: the
  // caller still learns which network could not be opened.
  if (create) return hr;
  return ReportUnlessReported(hr, &IID_IGeometricNetworkSetup,
                              u"The geometric network could not be opened: its stored records are missing or damaged.");
}

// The ID is tested before anything is assigned, so a bad ID leaves the object as it was. Later
// failures are different: the ID, name, keyword and class source stay set, and only ownerDataset
// tells a completed open from a failed one.
HRESULT GeometricNetwork::OpenRecords(IDataset* dataset, LONG networkId, BSTR networkName, VARIANT setting1,
                                      VARIANT_BOOL create, BSTR keyword, VARIANT setting3) {
  if (networkId < 1) return E_INVALIDARG;
  return GuardOutOfMemory(IID_IGeometricNetworkSetup, [&] {
    // Must come before the member loading, which reads the network ID from this field and not from
    // a parameter.
    datasetId = networkId;
    name = TextOf(networkName);
    secondText = TextOf(keyword);
    classSource = dataset;
    HRESULT hr = ReadBasePointTolerance(dataset);
    if (FAILED(hr)) return hr;
    InterfacePtr<IWorkspace> workspace;
    if (FAILED(hr = FindOpenWorkspace(dataset, workspace.Reset()))) return hr;
    // A network being created has no member classes yet, so their IDs are loaded only when an
    // existing one is opened.
    if (!create && FAILED(hr = LoadMemberClassIDs(workspace.Get()))) return hr;
    LONG type = 0;
    // Has to precede OpenLogicalNetwork, which passes the networkType field this call fills on to
    // the container; the local copy is not used further.
    if (FAILED(hr = ReadNetworkType(workspace.Get(), &type))) return hr;
    if (FAILED(hr = OpenLogicalNetwork(workspace.Get(), create, setting1, keyword, setting3))) return hr;
    // Last on purpose: from here on the reference count is the dataset's, which must not happen
    // for a network that failed to open.
    ownerDataset = dataset;
    return S_OK;
  });
}

// A reference without the precision interface, or one that fails or denies HasXYPrecision, keeps
// units at 1 and is no error. Once precision is reported, a failure to read the units fails the
// open.
HRESULT GeometricNetwork::ReadBasePointTolerance(IDataset* dataset) {
  auto extentSource = InterfacePtr<ISpatialExtentSource>::ConstructQuery(dataset);
  if (!extentSource) return E_NOINTERFACE;
  InterfacePtr<ISpatialReference> reference;
  HRESULT hr = extentSource->SpatialReference(reference.Reset());
  if (FAILED(hr)) return hr;
  double units = 1.0;
  auto precision = InterfacePtr<ISpatialReferencePrecision>::ConstructQuery(reference);
  VARIANT_BOOL hasPrecision = VARIANT_FALSE;
  if (precision && SUCCEEDED(precision->HasXYPrecision(&hasPrecision)) && hasPrecision) {
    double falseX = 0, falseY = 0;
    if (FAILED(hr = precision->XYOriginAndUnits(&falseX, &falseY, &units))) return hr;
  }
  // The tolerance is 2 / units: 1000 units per map unit give 0.002, and the default of 1 gives
  // 2.0.
  basePointTolerance = network_feature_helpers::NetworkTolerance(units);
  return S_OK;
}

// A dataset without a lifecycle interface, a failing StateObject and a state object that is no
// workspace all fall through to the dataset's own Workspace call. Detach passes the found
// reference to the caller, who releases it.
HRESULT GeometricNetwork::FindOpenWorkspace(IDataset* dataset, IWorkspace** workspace) {
  if (auto lifecycle = InterfacePtr<IDatasetLifecycle>::ConstructQuery(dataset)) {
    InterfacePtr<IUnknown> state;
    if (SUCCEEDED(lifecycle->StateObject(state.Reset())))
      if (auto found = InterfacePtr<IWorkspace>::ConstructQuery(state)) {
        *workspace = found.Detach();
        return S_OK;
      }
  }
  return dataset->Workspace(workspace);
}

// The search runs only when the cache step succeeded without loading anything. A failure of an
// existing cache is answered as it is and not retried by a search.
HRESULT GeometricNetwork::LoadMemberClassIDs(IWorkspace* workspace) {
  bool loaded = false;
  HRESULT hr = LoadMemberClassIDsFromCache(workspace, &loaded);
  if (SUCCEEDED(hr) && !loaded) hr = LoadMemberClassIDsBySql(workspace);
  // GDB_FeatureClasses has no key to read its rows by, and a server hands them out in any order (an
  // updated row moves to the end): the members are kept in the order their classes were made.
  if (SUCCEEDED(hr)) std::sort(memberClassIds.begin(), memberClassIds.end());
  return hr;
}

HRESULT GeometricNetwork::LoadMemberClassIDsFromCache(IWorkspace* workspace, bool* loaded) {
  auto cache = SystemTableCacheOf<IFeatureClassesTableCache>(workspace, gnd::kFeatureClassesCacheKind);
  // S_OK with *loaded still false tells the caller that there is no cache to read, which is how it
  // knows to search the table.
  if (!cache) return S_OK;
  InterfacePtr<IEnumSystemTableRow> rows;
  HRESULT hr = cache->EnumByNetwork(datasetId, rows.Reset());
  if (FAILED(hr)) return hr;
  // Success without an enumerator is treated as a failure, so that it cannot pass for a network
  // without members.
  if (!rows) return E_FAIL;
  if (FAILED(hr = gnd::AppendClassIds(rows.Get(), memberClassIds))) return hr;
  *loaded = true;
  return S_OK;
}

HRESULT GeometricNetwork::LoadMemberClassIDsBySql(IWorkspace* workspace) {
  using FC = GDB_FeatureClasses;
  return LoadMemberClassIdsOf(workspace, FC::kTable, FC::GeomNetworkID, FC::ObjectClassID);
}

HRESULT GeometricNetwork::OpenLogicalNetwork(IWorkspace* workspace, bool create, VARIANT setting1, BSTR keyword,
                                             VARIANT setting3) {
  // The old logical network goes first, so a failed open or creation leaves the network with none
  // and not with the previous one.
  LetGoOfLogicalNetwork();
  auto container = InterfacePtr<ILogicalNetworkContainer>::ConstructQuery(workspace);
  if (!container) return E_NOINTERFACE;
  const BString networkName(name);
  if (!create) return container->OpenLogicalNetwork(networkName, networkType, 1, logicalNetwork.Reset());
  // Creation hands out an IDataset while the field holds an IUnknown, so the result is received in
  // a local and moved over only on success.
  InterfacePtr<IDataset> made;
  const HRESULT hr = container->CreateLogicalNetwork(networkName, networkType, setting1, keyword, setting3,
                                                     made.Reset());
  if (SUCCEEDED(hr)) logicalNetwork = InterfacePtr<IUnknown>(made.Get());
  return hr;
}

// ---- Reshape setting ----

HRESULT GeometricNetwork::ReshapeSetting(VARIANT_BOOL* reshape) { return HandOutValue(reshapeOption, reshape); }

// The move-trace cache needs no clearing here: the reshape setting is part of what a cached trace
// must match, so a trace made under the other setting is not reused.
HRESULT GeometricNetwork::SetReshapeSetting(VARIANT_BOOL reshape) {
  reshapeOption = reshape;
  return S_OK;
}

// ---- IDatasetLifecycle ops 2-4 ----

HRESULT GeometricNetwork::VersioningParticipants(InterfacePtr<IDatasetLifecycle>* orphans,
                                                 InterfacePtr<IDatasetLifecycle>* logical) {
  // The lookup's own failure code is replaced by E_FAIL, so callers cannot tell a missing orphan
  // junction class from a missing logical network.
  InterfacePtr<IGeometryClass> orphanClass;
  if (FAILED(GetOrphanJunctionClass(orphanClass.Reset()))) return E_FAIL;
  orphans->QueryFrom(orphanClass);
  logical->QueryFrom(logicalNetwork);
  return *orphans && *logical ? S_OK : E_FAIL;
}

HRESULT GeometricNetwork::IsRegisteredAsVersioned(VARIANT_BOOL* registered) {
  // The result is cleared before the participants are looked up, so a failure there leaves FALSE
  // behind and not the caller's old value.
  if (!registered) return E_POINTER;
  *registered = VARIANT_FALSE;
  InterfacePtr<IDatasetLifecycle> orphans, logical;
  HRESULT hr = VersioningParticipants(&orphans, &logical);
  if (FAILED(hr)) return hr;
  // An AND over three parties that stops at the first failure or the first no. If the orphan
  // junction class says yes and a member class says no, the answer is S_OK with FALSE and the
  // logical network is not asked.
  if (FAILED(hr = orphans->IsRegisteredAsVersioned(registered)) || !*registered) return hr;
  if (FAILED(hr = AllMemberClassesAgree(registered)) || !*registered) return hr;
  return logical->IsRegisteredAsVersioned(registered);
}

// The workspace's check comes before any change so that a refusal leaves everything untouched. A
// workspace that cannot be had, or one without IWorkspaceEditControl, skips the check and does not
// fail the call. After that the first failure stops the sequence, and the steps already done are
// not undone here.
HRESULT GeometricNetwork::RegisterAsVersioned(VARIANT_BOOL registered) {
  InterfacePtr<IWorkspace> workspace;
  HRESULT hr;
  if (SUCCEEDED(DatasetWorkspace(workspace.Reset())))
    if (auto control = InterfacePtr<IWorkspaceEditControl>::ConstructQuery(workspace))
      if (FAILED(hr = control->CheckVersionRegistrationChange())) return hr;
  InterfacePtr<IDatasetLifecycle> orphans, logical;
  if (FAILED(hr = VersioningParticipants(&orphans, &logical))) return hr;
  if (FAILED(hr = orphans->RegisterAsVersioned(registered))) return hr;
  if (FAILED(hr = RunOnMemberClasses(registered))) return hr;
  return logical->RegisterAsVersioned(registered);
}

// Asks the logical network alone, unlike IsRegisteredAsVersioned, which needs the agreement of the
// orphan junction class and the members too.
HRESULT GeometricNetwork::IsVersioned(VARIANT_BOOL* versioned) {
  auto logical = InterfacePtr<IDatasetLifecycle>::ConstructQuery(logicalNetwork);
  if (!logical) return E_FAIL;
  return logical->IsVersioned(versioned);
}

// ---- IEditSessionSink: the logical network's ----

InterfacePtr<IEditSessionSink> GeometricNetwork::LogicalNetworkSessionSink() {
  // Queried anew on each call and not kept, so the answer follows logicalNetwork when it is opened
  // again or let go.
  return InterfacePtr<IEditSessionSink>::ConstructQuery(logicalNetwork);
}

namespace geometric_network_detail {

// `step` on the logical network's edit-session sink; E_FAIL without one.
template <class Step>
HRESULT ForwardSessionStep(const InterfacePtr<IEditSessionSink>& sink, Step step) {
  // The caller's temporary pointer keeps the sink referenced until the step returns, even if the
  // step makes the network drop its logical network. The lambdas may capture by reference because
  // they run before this returns.
  return sink ? step(sink.Get()) : E_FAIL;
}

}  // namespace geometric_network_detail

// The save and undo calls query their own interfaces, since ForwardSessionStep takes only an
// IEditSessionSink. They keep the same rule: E_FAIL when the interface is missing.
HRESULT GeometricNetwork::WriteSavedEdits() {
  auto save = InterfacePtr<IEditSessionSave>::ConstructQuery(logicalNetwork);
  return save ? save->WriteSavedEdits() : E_FAIL;
}
HRESULT GeometricNetwork::EndSavedSession() {
  auto save = InterfacePtr<IEditSessionSave>::ConstructQuery(logicalNetwork);
  return save ? save->EndSavedSession() : E_FAIL;
}
HRESULT GeometricNetwork::WriteUndoOrRedo(VARIANT_BOOL redo) {
  auto undo = InterfacePtr<IEditSessionUndo>::ConstructQuery(logicalNetwork);
  return undo ? undo->WriteUndoOrRedo(redo) : E_FAIL;
}
HRESULT GeometricNetwork::EndUndoOrRedo(VARIANT_BOOL committed) {
  auto undo = InterfacePtr<IEditSessionUndo>::ConstructQuery(logicalNetwork);
  return undo ? undo->EndUndoOrRedo(committed) : E_FAIL;
}
// Without a sink the answer is E_FAIL and the out-parameter is not written, so callers must look
// at the code first. The same holds for HasUndos and HasRedos.
HRESULT GeometricNetwork::IsBeingEdited(VARIANT_BOOL* edited) {
  return gnd::ForwardSessionStep(LogicalNetworkSessionSink(), [&](IEditSessionSink* s) { return s->IsBeingEdited(edited); });
}
HRESULT GeometricNetwork::StartEditing(VARIANT_BOOL withUndoRedo) {
  return gnd::ForwardSessionStep(LogicalNetworkSessionSink(),
                                 [&](IEditSessionSink* s) { return s->StartEditing(withUndoRedo); });
}
HRESULT GeometricNetwork::StopEditing(VARIANT_BOOL save) {
  return gnd::ForwardSessionStep(LogicalNetworkSessionSink(), [&](IEditSessionSink* s) { return s->StopEditing(save); });
}
HRESULT GeometricNetwork::FlushEdits() {
  return gnd::ForwardSessionStep(LogicalNetworkSessionSink(), [](IEditSessionSink* s) { return s->FlushEdits(); });
}
HRESULT GeometricNetwork::StartEditOperation() {
  return gnd::ForwardSessionStep(LogicalNetworkSessionSink(),
                                 [](IEditSessionSink* s) { return s->StartEditOperation(); });
}
HRESULT GeometricNetwork::FlushEditsInOperation() {
  return gnd::ForwardSessionStep(LogicalNetworkSessionSink(),
                                 [](IEditSessionSink* s) { return s->FlushEditsInOperation(); });
}
HRESULT GeometricNetwork::StopEditOperation() {
  return gnd::ForwardSessionStep(LogicalNetworkSessionSink(), [](IEditSessionSink* s) { return s->StopEditOperation(); });
}
// Only the logical network is told. The rule and member lists this object keeps are brought up to
// date through ReadStoredDefinition and FollowCallersTransactionEnd, not by this call.
HRESULT GeometricNetwork::AbortEditOperation() {
  return gnd::ForwardSessionStep(LogicalNetworkSessionSink(),
                                 [](IEditSessionSink* s) { return s->AbortEditOperation(); });
}
HRESULT GeometricNetwork::HasUndos(VARIANT_BOOL* has) {
  return gnd::ForwardSessionStep(LogicalNetworkSessionSink(), [&](IEditSessionSink* s) { return s->HasUndos(has); });
}
// Like the abort, this touches nothing held in this object; Redo is its counterpart under the same
// rule.
HRESULT GeometricNetwork::Undo() {
  return gnd::ForwardSessionStep(LogicalNetworkSessionSink(), [](IEditSessionSink* s) { return s->Undo(); });
}
HRESULT GeometricNetwork::HasRedos(VARIANT_BOOL* has) {
  return gnd::ForwardSessionStep(LogicalNetworkSessionSink(), [&](IEditSessionSink* s) { return s->HasRedos(has); });
}
HRESULT GeometricNetwork::Redo() {
  return gnd::ForwardSessionStep(LogicalNetworkSessionSink(), [](IEditSessionSink* s) { return s->Redo(); });
}
HRESULT GeometricNetwork::DisableUndoRedo() {
  return gnd::ForwardSessionStep(LogicalNetworkSessionSink(), [](IEditSessionSink* s) { return s->DisableUndoRedo(); });
}
HRESULT GeometricNetwork::EnableUndoRedo() {
  return gnd::ForwardSessionStep(LogicalNetworkSessionSink(), [](IEditSessionSink* s) { return s->EnableUndoRedo(); });
}

HRESULT GeometricNetwork::NoOperation() { return S_OK; }
