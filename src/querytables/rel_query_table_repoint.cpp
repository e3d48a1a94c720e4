// RelQueryTable: re-pointing an open join at another workspace: its members, its relationship class
// (an in-memory class is rebuilt over the re-opened classes) and its database join.
#include "com/class_ids.h"
#include "interfaces/names.h"
#include "interfaces/provider.h"
#include "querytables/rel_query_schema_events_sink.h"
#include "querytables/rel_query_table.h"
#include "querytables/rel_query_table_helpers.h"
#include "wendle/bstring.h"

namespace {

// The table named like `table` in `workspace`: a feature class when `table` is one, else a table.
InterfacePtr<IRowTable> ReopenByName(IRowTable* table, IWorkspace* workspace) {
  // Needs a dataset name on the table and table access on the workspace. Failures of the open
  // calls are not reported as codes: an empty pointer is the one sign, and both callers test for
  // it.
  auto dataset = InterfacePtr<IDataset>::ConstructQuery(table);
  auto access = InterfacePtr<IWorkspaceTableAccess>::ConstructQuery(workspace);
  BString name;
  InterfacePtr<IRowTable> reopened;
  if (!dataset || !access || FAILED(dataset->Name(&name))) return reopened;
  if (InterfacePtr<IGeometryClass>::ConstructQuery(table)) {
    InterfacePtr<IGeometryClass> featureClass;
    access->OpenFeatureClass(name, featureClass.Reset());
    reopened.QueryFrom(featureClass);
  } else {
    access->OpenTable(name, reopened.Reset());
  }
  return reopened;
}

// Whether `table`'s workspace is `workspace` (COM identity).
bool LivesIn(IUnknown* table, IWorkspace* workspace) {
  auto own = WorkspaceOfTable(table);
  return own && own.EqualIdentity(workspace);
}

}  // namespace

// The order matters: members first, then the relationship class, and last the database join, which
// is built from the new class. S_OK needs at least one member replaced; S_FALSE also tells that no
// relationship class could be had for the new workspace.
HRESULT RelQueryTable::ReplaceWorkspace(IWorkspace* oldWorkspace, IWorkspace* newWorkspace, IReplacementLog* log) {
  const HRESULT sourceReplaced = ReplaceTableWorkspace(sourceTable_.Get(), oldWorkspace, newWorkspace, log);
  const HRESULT destinationReplaced = ReplaceTableWorkspace(destinationTable_.Get(), oldWorkspace, newWorkspace, log);
  InterfacePtr<IRelationshipClassAccess> relationshipClass;
  // An in-memory class is not looked up by name in the new workspace; it is made again from its
  // keys, labels and ends.
  if (InterfacePtr<IMemoryRelationshipClassInit>::ConstructQuery(relationshipClass_)) {
    if (FAILED(RebuildMemoryClass(oldWorkspace, newWorkspace, &relationshipClass)) || !relationshipClass) return S_FALSE;
  } else {
    auto dataset = InterfacePtr<IDataset>::ConstructQuery(relationshipClass_);
    auto access = InterfacePtr<IWorkspaceTableAccess>::ConstructQuery(newWorkspace);
    BString name;
    InterfacePtr<IUnknown> opened;
    if (dataset && access && SUCCEEDED(dataset->Name(&name))) access->OpenRelationshipClass(name, opened.Reset());
    relationshipClass.QueryFrom(opened);
    if (!relationshipClass) return S_FALSE;
  }
  relationshipClass_ = std::move(relationshipClass);
  if (databaseJoinTable_) {
    // The old join table is dropped before the new one is built. If none can be built the pointer
    // stays null, and UsesDatabaseJoin sends later searches to the in-memory path.
    databaseJoinTable_ = nullptr;
    BuildDatabaseJoin(relationshipClass_.Get(), forward_, databaseJoinTable_.Reset());
  }
  return sourceReplaced == S_OK || destinationReplaced == S_OK ? S_OK : S_FALSE;
}

HRESULT RelQueryTable::ReplaceTableWorkspace(IRowTable* table, IWorkspace* oldWorkspace, IWorkspace* newWorkspace,
                                             IReplacementLog* log) {
  // A member that is itself a join re-points its own members and stays the same object, so this
  // join's pointer and event connections need no change.
  if (auto nested = InterfacePtr<IRelQueryTableRepoint>::ConstructQuery(table))
    return nested->ReplaceWorkspace(oldWorkspace, newWorkspace, log);
  if (!LivesIn(table, oldWorkspace)) return S_FALSE;
  auto dataset = InterfacePtr<IDataset>::ConstructQuery(table);
  InterfacePtr<INameMoniker> name;
  if (dataset) dataset->FullName(name.Reset());
  InterfacePtr<IRowTable> replacement;
  if (auto repoint = InterfacePtr<INameRepoint>::ConstructQuery(name)) {
    repoint->Repoint(oldWorkspace, newWorkspace);
    InterfacePtr<IUnknown> opened;
    name->Open(opened.Reset());
    replacement.QueryFrom(opened);
  } else {
    replacement = ReopenByName(table, newWorkspace);
  }
  if (!replacement) return S_FALSE;
  if (log) log->AddPair(table, replacement.Get());
  // ReplaceWorkspace handles the source first. When both members are the same table, a successful
  // first call has already exchanged sourceTable_, so the second call finds no match here and goes
  // to the destination.
  const bool isSource = table == sourceTable_.Get() || sourceTable_.EqualIdentity(table);
  InterfacePtr<IRowTable>& member = isSource ? sourceTable_ : destinationTable_;
  InterfacePtr<IEventsHelper>& helper = isSource ? sourceEventsHelper_ : destinationEventsHelper_;
  // The event connections follow the member: a helper left on the old table would keep this join
  // as a bare pointer after it is gone.
  if (helper) helper->Disconnect(member.Get());
  // The move may release the old table, to which the argument is a bare pointer: it must not be
  // used after this line.
  member = std::move(replacement);
  if (helper) helper->Connect(static_cast<IObjectEventsSink*>(this), &IID_IObjectEventsSink, member.Get());
  MakeSchemaSink(member.Get(), this, (isSource ? sourceSchemaSink_ : destinationSchemaSink_).Reset());
  return S_OK;
}

HRESULT RelQueryTable::RebuildMemoryClass(IWorkspace* oldWorkspace, IWorkspace* newWorkspace,
                                          InterfacePtr<IRelationshipClassAccess>* rebuilt) {
  auto dataset = InterfacePtr<IDataset>::ConstructQuery(relationshipClass_);
  BString name, primaryKey, foreignKey, forwardLabel, backwardLabel;
  InterfacePtr<IObjectClassSchema> ends[2];
  LONG cardinality = kCardinalityOneToOne;
  if (dataset) dataset->Name(&name);
  relationshipClass_->OriginPrimaryKey(&primaryKey);
  relationshipClass_->OriginForeignKey(&foreignKey);
  relationshipClass_->OpenOriginClass(ends[0].Reset());
  relationshipClass_->OpenDestClass(ends[1].Reset());
  relationshipClass_->ForwardLabel(&forwardLabel);
  relationshipClass_->BackwardLabel(&backwardLabel);
  relationshipClass_->Cardinality(&cardinality);
  bool changed = false;
  for (auto& end : ends) {
    // An end that answers IRelQueryTableSources is kept as it is, and so is one outside the old
    // workspace.
    if (InterfacePtr<IRelQueryTableSources>::ConstructQuery(end) || !LivesIn(end.Get(), oldWorkspace)) continue;
    auto reopened = InterfacePtr<IObjectClassSchema>::ConstructQuery(
        ReopenByName(InterfacePtr<IRowTable>::ConstructQuery(end).Get(), newWorkspace));
    if (!reopened) continue;
    // The loop runs by reference, so the reopened class takes the place of ends[0], the origin, or
    // ends[1], the destination. The factory call below depends on that order, since each end is
    // followed by its own key.
    end = std::move(reopened);
    changed = true;
  }
  // With no end moved, the present class is handed back and ReplaceWorkspace stores the same class
  // again; no second one is made.
  if (!changed) {
    *rebuilt = relationshipClass_;
    return S_OK;
  }
  InterfacePtr<IMemoryRelationshipClassFactory> factory;
  HRESULT hr = factory.CreateInstance(CLSID_MemoryRelationshipClassFactory, nullptr, CLSCTX_INPROC_SERVER);
  if (SUCCEEDED(hr))
    hr = factory->OpenMemoryRelationshipClass(name, ends[0].Get(), primaryKey, ends[1].Get(), foreignKey, forwardLabel,
                                              backwardLabel, cardinality, rebuilt->Reset());
  return hr;
}
