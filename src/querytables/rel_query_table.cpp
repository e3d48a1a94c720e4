// RelQueryTable: the object, its set-up interfaces and the open of a join (the choice of road).
#include "querytables/rel_query_table.h"

#include "com/class_ids.h"
#include "com/out_of_memory_guard.h"
#include "interfaces/enumerators.h"
#include "interfaces/provider.h"
#include "querytables/join_key_index.h"
#include "querytables/rel_query_schema_events_sink.h"
#include "querytables/rel_query_table_helpers.h"
#include "schema/workspace_fetch_property.h"
#include "wendle/bstring.h"
#include "wendle/hand_out.h"

ComObjectBase* CreateRelQueryTable(IUnknown* outer) { return CreateComObject<RelQueryTable>(outer); }

namespace {

// A workspace's type; `fallback` when it cannot be read.
LONG WorkspaceTypeOf(IWorkspace* workspace, LONG fallback) {
  LONG type = fallback;
  // A failed call may still have written to `type`, so the fallback is set again.
  if (workspace && FAILED(workspace->WorkspaceType(&type))) type = fallback;
  return type;
}

// The two members of a join when `table` is one, else nothing.
bool JoinMembers(IRowTable* table, InterfacePtr<IRowTable>* source, InterfacePtr<IRowTable>* destination) {
  // Answering IRelQueryTableSources is what marks a table as a join. The getters' codes are not
  // looked at.
  auto join = InterfacePtr<IRelQueryTableSources>::ConstructQuery(table);
  if (!join) return false;
  InterfacePtr<IUnknown> first, second;
  join->GetSourceTable(first.Reset());
  join->GetDestinationTable(second.Reset());
  source->QueryFrom(first);
  destination->QueryFrom(second);
  return true;
}

}  // namespace

// Unwraps `a` first, then `b`, until neither is a join, and compares the leaves pair by pair. With
// a = join(P, Q) and b = join(R, P), P is tested against R and then against P, which answers true.
bool SharesLeafTable(IRowTable* a, IRowTable* b) {
  InterfacePtr<IRowTable> source, destination;
  if (JoinMembers(a, &source, &destination))
    return SharesLeafTable(source.Get(), b) || SharesLeafTable(destination.Get(), b);
  if (JoinMembers(b, &source, &destination))
    return SharesLeafTable(a, source.Get()) || SharesLeafTable(a, destination.Get());
  return a == b;
}

CLSID SelectionClassOf(IRowTable* table) {
  // The selection is made only to be asked for its interface and is released on return. A failure
  // at any step gives the general Selection class.
  auto innermost = InterfacePtr<IRowTable>::ConstructQuery(InnermostJoinSource(table));
  InterfacePtr<IObjectIdSelection> selection;
  if (innermost &&
      SUCCEEDED(innermost->Select(nullptr, kSelectionTypeRowsOrIds, kSelectionOptionEmpty, nullptr, selection.Reset())) &&
      InterfacePtr<IFileSelectionState>::ConstructQuery(selection))
    return CLSID_FileSelection;
  return CLSID_Selection;
}

RelQueryTable::RelQueryTable(IUnknown* outer) : ComObjectOn(outer) {
  // A constructor has no code to return, so a connection point that cannot be added is thrown as
  // out of memory.
  for (const IID* outgoing : {&IID_IObjectEventsSink, &IID_IClassSchemaEvents})
    if (FAILED(AddConnectionPoint(*outgoing))) throw std::bad_alloc();
}

void RelQueryTable::FinalRelease() noexcept {
  // Must run while the members are still held, since each helper is told which table to leave.
  DisconnectEvents();
  if (registry_) {
    // The registry holds no reference to this table, so it has to drop the pointer before the
    // object is gone.
    registry_->Unregister(static_cast<IRelQueryTableSources*>(this));
    registry_ = nullptr;
  }
  // The schema sinks disconnect from their members as they go.
  sourceSchemaSink_ = nullptr;
  destinationSchemaSink_ = nullptr;
}

// ---- The open.

HRESULT RelQueryTable::OpenJoin(IRelationshipClassAccess* relationshipClass, VARIANT_BOOL forward,
                                IRowFilter* sourceFilter, IObjectIdSelection* sourceSelection, BSTR destinationFields,
                                VARIANT_BOOL noDatabaseJoin, VARIANT_BOOL keepUnmatched) {
  if (!relationshipClass) return E_FAIL;
  return GuardOutOfMemory(IID_IRelQueryTableSetup, [&] {
    // The order of the steps below matters: the workspaces, hasShape_ and manyRelated_ feed
    // WantsDatabaseJoin, and the joined fields must exist before LocateShapeField looks through
    // them.
    HRESULT hr = StoreOpenValues(relationshipClass, forward, sourceFilter, sourceSelection, destinationFields,
                                 noDatabaseJoin, keepUnmatched);
    if (SUCCEEDED(hr)) hr = OpenMembers();
    if (FAILED(hr)) return hr;
    ConnectEvents();
    // A sink that cannot be made leaves its pointer null and does not fail the open; the join then
    // goes without that member's schema events.
    MakeSchemaSink(sourceTable_.Get(), this, sourceSchemaSink_.Reset());
    MakeSchemaSink(destinationTable_.Get(), this, destinationSchemaSink_.Reset());
    sourceWorkspace_ = WorkspaceOfTable(sourceTable_.Get());
    destinationWorkspace_ = WorkspaceOfTable(destinationTable_.Get());
    hasShape_ = bool(InterfacePtr<IGeometryClass>::ConstructQuery(sourceTable_));
    if (SharesLeafTable(sourceTable_.Get(), destinationTable_.Get())) return E_FAIL;
    LONG cardinality = kCardinalityOneToOne;
    relationshipClass_->Cardinality(&cardinality);
    // Read in the join's direction: one-to-many is many-related going forward, but backward each
    // source row has one related row. Any cardinality other than these two counts as many, and an
    // unreadable one stays one-to-one.
    manyRelated_ = !(cardinality == kCardinalityOneToOne || (cardinality == kCardinalityOneToMany && !forward_));
    const bool databaseJoin = WantsDatabaseJoin();
    hasOid_ = VARIANT_FALSE;
    sourceTable_->HasOID(&hasOid_);
    // A source row with three related rows gives three joined rows with the same source object ID,
    // so the ID no longer identifies a row.
    if (manyRelated_) hasOid_ = VARIANT_FALSE;
    BuildJoinFields();
    rowClassId_ = hasShape_ ? CLSID_Feature : CLSID_Object;
    LocateShapeField();
    // A type that cannot be read counts as 0 here and gets the larger limit of 5000; any other
    // type gets 500.
    batchLimit_ = WorkspaceTypeOf(destinationWorkspace_.Get(), 0) != 0 ? kSmallBatchLimit : kBatchLimit;
    selectionClassId_ = SelectionClassOf(sourceTable_.Get());
    databaseJoinTable_ = nullptr;
    keyIndex_ = nullptr;
    // A failed database attempt leaves the in-memory join standing.
    if (databaseJoin && SUCCEEDED(BuildDatabaseJoin(relationshipClass_.Get(), forward_, databaseJoinTable_.Reset())) &&
        databaseJoinTable_)
      return S_OK;
    databaseJoinTable_ = nullptr;
    // Reached only on the in-memory road, so a join that runs in the database has no key index.
    ChooseKeyIndex();
    return S_OK;
  });
}

HRESULT RelQueryTable::StoreOpenValues(IRelationshipClassAccess* relationshipClass, VARIANT_BOOL forward,
                                       IRowFilter* sourceFilter, IObjectIdSelection* sourceSelection,
                                       BSTR destinationFields, VARIANT_BOOL noDatabaseJoin,
                                       VARIANT_BOOL keepUnmatched) {
  // The text is copied before any member changes, so running out of memory here leaves the earlier
  // open values whole.
  String fields = TextOf(destinationFields);
  relationshipClass_.Assign(relationshipClass);
  forward_ = forward;
  sourceFilter_.Assign(sourceFilter);
  destinationFields_ = std::move(fields);
  sourceSelection_.Assign(sourceSelection);
  keepUnmatched_ = keepUnmatched;
  noDatabaseJoin_ = noDatabaseJoin;
  return S_OK;
}

HRESULT RelQueryTable::OpenMembers() {
  InterfacePtr<IObjectClassSchema> origin, destination;
  // The codes are not checked; a null class is what counts as failure.
  relationshipClass_->OpenOriginClass(origin.Reset());
  relationshipClass_->OpenDestClass(destination.Reset());
  if (!origin || !destination) return E_FAIL;
  InterfacePtr<IRowTable> source, related;
  // Forward, the origin class is the source; backward, the destination class is, and the origin
  // becomes the related side.
  source.QueryFrom(IsTrue(forward_) ? origin : destination);
  related.QueryFrom(IsTrue(forward_) ? destination : origin);
  if (!source || !related) return E_FAIL;
  // The events helpers leave the old members only once the new ones are had, so that a refused
  // open leaves the join connected to the members it has.
  DisconnectEvents();
  // Assigned only after DisconnectEvents, which finds the old tables through these same two
  // fields.
  sourceTable_ = std::move(source);
  destinationTable_ = std::move(related);
  return S_OK;
}

void RelQueryTable::ConnectEvents() {
  auto connect = [this](InterfacePtr<IEventsHelper>& helper, IRowTable* table) {
    // A helper is created once and reused by a later open. Without one the open goes on, and that
    // member's object events are not received.
    if (!helper) helper.CreateInstance(CLSID_ObjectClassEventsHelper, nullptr, CLSCTX_SERVER_CONTEXTS);
    if (helper) helper->Connect(static_cast<IObjectEventsSink*>(this), &IID_IObjectEventsSink, table);
  };
  connect(sourceEventsHelper_, sourceTable_.Get());
  connect(destinationEventsHelper_, destinationTable_.Get());
}

void RelQueryTable::DisconnectEvents() noexcept {
  if (sourceEventsHelper_ && sourceTable_) sourceEventsHelper_->Disconnect(sourceTable_.Get());
  if (destinationEventsHelper_ && destinationTable_) destinationEventsHelper_->Disconnect(destinationTable_.Get());
}

bool RelQueryTable::WantsDatabaseJoin() const {
  // Starts as true, so a workspace that fails the call, or succeeds without writing an answer,
  // gets no database join.
  VARIANT_BOOL skips = VARIANT_TRUE;
  return !IsTrue(noDatabaseJoin_) && sourceWorkspace_ && sourceWorkspace_.EqualIdentity(destinationWorkspace_) &&
         SUCCEEDED(sourceWorkspace_->SkipsDictionaryLookups(&skips)) && skips == VARIANT_FALSE &&
         !IsTrue(keepUnmatched_) && !manyRelated_ && hasShape_;
}

// Takes the first geometry field of the joined list. When there is none, or the fields cannot be
// read, shapeFieldIndex_ is not written.
void RelQueryTable::LocateShapeField() {
  LONG count = 0;
  if (!joinedFields_ || FAILED(joinedFields_->FieldCount(&count))) return;
  for (LONG i = 0; i < count; ++i) {
    InterfacePtr<IFieldDefinition> field;
    LONG type = -1;
    if (SUCCEEDED(joinedFields_->FieldAt(i, field.Reset())) && field && SUCCEEDED(field->Type(&type)) &&
        type == kFieldTypeGeometry) {
      shapeFieldIndex_ = i;
      return;
    }
  }
}

void RelQueryTable::ChooseKeyIndex() {
  // The source workspace's wishes, else what the destination workspace's type implies.
  const LONG destinationType = WorkspaceTypeOf(destinationWorkspace_.Get(), -1);
  // A property the source workspace supports decides by being nonzero; only an unsupported one
  // uses the fallback.
  auto flag = [&](LONG code, bool fallback) {
    const auto value = SupportedWorkspaceProperty(sourceWorkspace_.Get(), 2, code);
    return value ? *value != 0 : fallback;
  };
  // By default a destination of type 0 wants the tracked index and allows the plain one. Any other
  // type, or one that cannot be read (-1), gets neither.
  const bool trackedWanted = flag(6, destinationWorkspace_ && destinationType == 0);
  const bool plainRefused = flag(1, !destinationWorkspace_ || destinationType != 0);
  auto initialize = [this](InterfacePtr<IJoinKeyIndexSetup>& index) {
    // keyIndex_ is set only after Initialize succeeds, so a half-made index is never kept and the
    // test below can tell whether the tracked one was had.
    if (index && SUCCEEDED(index->Initialize(relationshipClass_.Get(), forward_, nullptr))) keyIndex_.QueryFrom(index);
  };
  if (trackedWanted && InterfacePtr<IRelatedRowSource>::ConstructQuery(destinationTable_)) {
    InterfacePtr<IJoinKeyIndexSetup> index;
    TrackedJoinKeyIndex::Create(index.Reset());
    initialize(index);
  }
  // A tracked index that was wanted but could not be made falls through to the plain one, unless
  // that is refused.
  if (keyIndex_ || plainRefused) return;
  LONG count = 0;
  // 4999 rows still get the index and 5000 do not; a count that fails also means no index. The
  // rows are counted last, once nothing else rules the index out.
  if (FAILED(destinationTable_->RowCount(nullptr, &count)) || count >= kKeyIndexRowLimit) return;
  InterfacePtr<IJoinKeyIndexSetup> index;
  JoinKeyIndex::Create(index.Reset());
  initialize(index);
}

// ---- IRelQueryTableSetup.

HRESULT RelQueryTable::GetSourceFilter(IRowFilter** filter) {
  if (!filter) return E_POINTER;
  // The caller receives its own reference and must release it.
  sourceFilter_.AddRef();
  *filter = sourceFilter_.Get();
  return S_OK;
}

HRESULT RelQueryTable::PutSourceFilter(IRowFilter* filter) {
  sourceFilter_.Assign(filter);
  return S_OK;
}

HRESULT RelQueryTable::GetSourceRelationshipClasses(LONG role, IRelationshipClassEnumerator** enumerator) {
  // Asked before IObjectClassSchema, because a nested join answers that interface too but its
  // RelationshipClasses is E_NOTIMPL. The recursion ends at the innermost source table.
  if (auto nested = InterfacePtr<IRelQueryTableSetup>::ConstructQuery(sourceTable_))
    return nested->GetSourceRelationshipClasses(role, enumerator);
  auto objectClass = InterfacePtr<IObjectClassSchema>::ConstructQuery(sourceTable_);
  if (!objectClass) return HandOutNull(enumerator, E_FAIL);
  return objectClass->RelationshipClasses(role, enumerator);
}

HRESULT RelQueryTable::PutRegistry(IRelQueryTableRegistry* registry) {
  // Kept so that FinalRelease can unregister this table.
  registry_.Assign(registry);
  return S_OK;
}

// ---- IRelQueryTableSources.

namespace {

// `Out` may be a base of `I`, which lets an IRowTable member go out as IUnknown. An empty pointer
// is handed out as null with S_OK.
template <class I, class Out>
HRESULT HandOutHeld(const InterfacePtr<I>& held, Out** out) noexcept {
  if (!out) return E_POINTER;
  held.Get() ? static_cast<void>(held->AddRef()) : void();
  *out = held.Get();
  return S_OK;
}

}  // namespace

HRESULT RelQueryTable::GetSourceTable(IUnknown** table) { return HandOutHeld(sourceTable_, table); }
HRESULT RelQueryTable::GetDestinationTable(IUnknown** table) { return HandOutHeld(destinationTable_, table); }
HRESULT RelQueryTable::GetRelationshipClass(IRelationshipClassAccess** relationshipClass) {
  return HandOutHeld(relationshipClass_, relationshipClass);
}

// ---- IRelQueryTableInfo.

HRESULT RelQueryTable::GetIsInnerJoin(LONG* inner) { return HandOutValue(LONG(IsTrue(keepUnmatched_) ? 0 : 1), inner); }
// False both for a join that runs in the database and for one that reads related rows through the
// relationship class.
HRESULT RelQueryTable::GetHasKeyIndex(VARIANT_BOOL* hasIndex) { return HandOutFlag(bool(keyIndex_), hasIndex); }

namespace {

// Whether `name` is a field of the member `table` of workspace `workspace`: through a nested join's
// own answer when the member is one and `nested` is set (S_OK for a match), else by its table part
// (which must be the member's) and its column part.
bool MemberHoldsField(IRowTable* table, IWorkspace* workspace, BSTR name) {
  LONG position = -1;
  auto syntax = InterfacePtr<ISqlNameRules>::ConstructQuery(workspace);
  auto dataset = InterfacePtr<IDataset>::ConstructQuery(table);
  // Without name rules or a dataset name the text cannot be taken apart, so it is looked up whole.
  if (!syntax || !dataset) return SUCCEEDED(table->FindField(name, &position)) && position >= 0;
  BString database, owner, tablePart, column, memberName, memberDatabase, memberOwner, memberTable;
  if (FAILED(syntax->SplitColumnName(name, &database, &owner, &tablePart, &column))) return false;
  dataset->Name(&memberName);
  syntax->SplitQualifiedName(memberName, &memberDatabase, &memberOwner, &memberTable);
  // For a member whose table part is Roads, "Roads.Width" goes on to look up Width and
  // "Parcels.Width" is turned down. A bare "Width" has no table part and skips this test. Database
  // and owner parts are not compared.
  if (tablePart.Length() && TextOf(tablePart) != TextOf(memberTable)) return false;
  return SUCCEEDED(table->FindField(column, &position)) && position >= 0;
}

}  // namespace

HRESULT RelQueryTable::FindTableOfField(BSTR fieldName, IRowTable** table) {
  if (!table) return E_POINTER;
  *table = nullptr;
  return GuardOutOfMemory(IID_IRelQueryTableInfo, [&] {
    bool inSource = false, inDestination = false, sourceAnsweredByNested = false;
    if (auto nested = InterfacePtr<IRelQueryTableInfo>::ConstructQuery(sourceTable_)) {
      InterfacePtr<IRowTable> found;
      // Compared with S_OK exactly, since a nested join answers S_FALSE, also a success code, when
      // it finds no single holder.
      sourceAnsweredByNested = nested->FindTableOfField(fieldName, found.Reset()) == S_OK;
      inSource = sourceAnsweredByNested;
    } else if (sourceTable_) {
      inSource = MemberHoldsField(sourceTable_.Get(), WorkspaceOfTable(sourceTable_.Get()).Get(), fieldName);
    }
    auto nestedDestination = InterfacePtr<IRelQueryTableInfo>::ConstructQuery(destinationTable_);
    // Once a nested source has claimed the field, a nested destination is checked by name through
    // MemberHoldsField instead of by its own answer.
    if (nestedDestination && !sourceAnsweredByNested) {
      InterfacePtr<IRowTable> found;
      inDestination = nestedDestination->FindTableOfField(fieldName, found.Reset()) == S_OK;
    } else if (destinationTable_) {
      inDestination = MemberHoldsField(destinationTable_.Get(), WorkspaceOfTable(destinationTable_.Get()).Get(), fieldName);
    }
    // Covers both a field neither member has and one both have; either way the caller gets S_FALSE
    // and null.
    if (inSource == inDestination) return S_FALSE;
    // For a nested join this is the join itself as the direct member, not the inner table that
    // holds the field.
    IRowTable* holder = inSource ? sourceTable_.Get() : destinationTable_.Get();
    holder->AddRef();
    *table = holder;
    return S_OK;
  });
}
