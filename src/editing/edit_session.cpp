// EditSession: binding, starting and stopping, the delta table's preparation and the table
// operations.
#include "editing/edit_session.h"

#include <new>

#include "com/class_ids.h"
#include "com/error_manager.h"
#include "com/kept_error_info.h"
#include "com/method_bodies.h"
#include "editing/edit_session_delta.h"
#include "interfaces/classes.h"
#include "interfaces/filters.h"
#include "interfaces/provider.h"
#include "interfaces/relationships.h"
#include "interfaces/rows.h"
#include "ole/error_info.h"
#include "ole/hand_out.h"
#include "ole/object_creation.h"
#include "wendle/bstring.h"
#include "wendle/hand_out.h"
#include "wendle/variant.h"

ComObjectBase* CreateEditSession(IUnknown* outer) { return NewComObject<EditSession>(outer); }

// Only lets the members go and does not call DropDelta. A session destroyed without EndSession or
// EndSavedSession leaves its delta table in the workspace, where the next preparation under the
// same name meets it.
EditSession::~EditSession() = default;

namespace {

// The workspace of `table` through its IDataset; E_FAIL when it answers none.
HRESULT WorkspaceOfTable(IRowTable* table, InterfacePtr<IWorkspace>& workspace) noexcept {
  auto dataset = InterfacePtr<IDataset>::ConstructQuery(table);
  // A call that succeeds but hands out no workspace counts as a failure, so callers may use
  // `workspace` after S_OK without a null test.
  if (!dataset || FAILED(dataset->Workspace(workspace.Reset())) || !workspace) return E_FAIL;
  return S_OK;
}

// The highest object ID stored in `table` (0 when it holds no row), read through the class's own row
// access when it has one, else the table's search. A file-variant session hands out created-row IDs
// above it: a table whose rows were deleted holds IDs above its row count, and the provider never
// hands out an ID twice. E_FAIL when the rows cannot be read.
HRESULT HighestStoredId(IRowTable* table, const String& oidFieldName, LONG* highest) noexcept {
  *highest = 0;
  InterfacePtr<IRowFilter> filter;
  // Only the object-ID field is fetched, since the scan reads every row of the table and needs
  // nothing else from it.
  if (FAILED(filter.CreateInstance(CLSID_QueryFilter, nullptr, CLSCTX_INPROC_SERVER)) ||
      FAILED(filter->SetSubFields(BString(oidFieldName))))
    return E_FAIL;
  InterfacePtr<IRowCursor> cursor;
  auto rowIO = InterfacePtr<IClassRowIO>::ConstructQuery(table);
  // StorageSearch comes first because the class's public search routes back to the session while
  // the class is edited. Recycling is fine here: each row's ID is copied out before the next row
  // is read.
  const HRESULT opened = rowIO ? rowIO->StorageSearch(filter.Get(), VARIANT_TRUE, cursor.Reset())
                               : table->Search(filter.Get(), VARIANT_TRUE, cursor.Reset());
  if (FAILED(opened) || !cursor) return E_FAIL;
  InterfacePtr<IStoredRow> row;
  HRESULT fetched = S_OK;
  while ((fetched = cursor->NextRow(row.Reset())) == S_OK) {
    LONG id = 0;
    if (FAILED(row->OID(&id))) return E_FAIL;
    // The rows come in no promised order, so the maximum is kept by comparison: IDs 3, 9, 5 leave
    // 9.
    if (id > *highest) *highest = id;
  }
  // The loop ends at S_FALSE as well as at a failure, and only the first means that every row was
  // seen. A maximum from a scan cut short could be too low, and created rows would then get IDs
  // that stored rows already hold.
  return FAILED(fetched) ? E_FAIL : S_OK;
}

}  // namespace

// IDeltaEditSession: the session's lifecycle.

HRESULT EditSession::QueryEditing(VARIANT_BOOL* editing) { return HandOutFlag(true, editing); }

HRESULT EditSession::BindTable(IRowTable* table) {
  if (!table) return E_POINTER;
  baseTable_ = InterfacePtr<IRowTable>(table);
  // What an earlier binding left of the variant, the change-log mode and the edited IDs is cleared
  // before anything is read, so the early returns below leave the defaults standing.
  changeLogMode_ = 0;
  fileVariant_ = false;
  editedIds_.reset();
  editedIdsStale_ = false;
  try {
    InterfacePtr<IWorkspace> workspace;
    VARIANT_BOOL skipsLookups = VARIANT_FALSE;
    if (FAILED(WorkspaceOfTable(table, workspace)) || FAILED(workspace->SkipsDictionaryLookups(&skipsLookups)))
      return E_FAIL;
    fileVariant_ = skipsLookups != VARIANT_FALSE;
    // One filter is made here and kept for the session's single-row lookups, so that they need not
    // create one each time.
    if (FAILED(lookupFilter_.CreateInstance(CLSID_QueryFilter, nullptr, CLSCTX_INPROC_SERVER)) ||
        FAILED(lookupFilter_->SetSubFields(BString(u"*"))))
      return E_FAIL;
    BString oidName;
    if (FAILED(table->OIDFieldName(&oidName))) return E_FAIL;
    oidFieldName_ = TextOf(oidName);
    // The file variant ends here: it keeps its edited IDs in memory and its changeLogMode_ stays
    // 0. In the database variant editedIds_ stays null, so code that uses the set must go by the
    // variant.
    if (fileVariant_) {
      editedIds_ = std::make_unique<FlatIdSet>();
      return S_OK;
    }
    // A relationship class's table (an object class too) is logged under the relationship class.
    const bool relationshipClass = bool(InterfacePtr<IRelationshipClassAccess>::ConstructQuery(table));
    LONG classId = -1;
    // For a relationship class the first operand already decides, and the class ID stays -1 even
    // when the table answers IObjectClassSchema. Below, -1 therefore means either a relationship
    // class or a table without a class ID, and `relationshipClass` tells them apart.
    if (auto schema = InterfacePtr<IObjectClassSchema>::ConstructQuery(table);
        relationshipClass || !schema || FAILED(schema->ObjectClassID(&classId)))
      classId = -1;
    // A plain table without a class ID has nothing to be logged under, so it keeps mode 0.
    if (classId == -1 && !relationshipClass) return S_OK;
    // The change log is written only where the workspace keeps its table; the table itself is
    // opened again when the edits are saved.
    InterfacePtr<IRowTable> changeLog;
    // Reached with a class ID or a relationship class only: a class with ID 7 gets mode 1, a
    // relationship class (-1) gets mode 2. The opened table merely proves that the log exists and
    // is let go at the end of the block.
    if (auto access = InterfacePtr<IWorkspaceTableAccess>::ConstructQuery(workspace);
        access && SUCCEEDED(access->OpenTable(BString(u"GDB_ReplicaChanges"), changeLog.Reset())) && changeLog)
      changeLogMode_ = classId == -1 ? 2 : 1;
    else
      SetErrorInfo(0, nullptr);  // a workspace without a change log is no failure
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_FAIL;  // binding answers E_POINTER or E_FAIL only
  }
}

HRESULT EditSession::BeginSession(VARIANT_BOOL historyEnabled) {
  if (!baseTable_) return E_FAIL;
  historyEnabled_ = historyEnabled != VARIANT_FALSE;
  InterfacePtr<IWorkspace> workspace;
  if (FAILED(WorkspaceOfTable(baseTable_.Get(), workspace))) return E_FAIL;
  begun_ = true;
  if (fileVariant_) {
    if (FAILED(HighestStoredId(baseTable_.Get(), oidFieldName_, &newRowIdBase_))) return E_FAIL;
    IndexShapeField();
  }
  LONG depth = 0;
  // A workspace that answers no depth, fails, or gives 0 or less leaves undoDepth_ as it was, 30
  // in a new session. SizeLevels must follow, as it sizes both level lists by this value.
  if (auto source = InterfacePtr<IUndoDepthSource>::ConstructQuery(workspace);
      source && SUCCEEDED(source->UndoDepth(&depth)) && depth > 0)
    undoDepth_ = depth;
  try {
    SizeLevels();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

void EditSession::IndexShapeField() noexcept {
  // Searches by shape run against the base table while editing; a spatial index helps them.
  auto featureClass = InterfacePtr<IGeometryClass>::ConstructQuery(baseTable_);
  BString shapeName;
  LONG position = -1;
  InterfacePtr<IFieldList> fields;
  InterfacePtr<IFieldDefinition> shape;
  LONG type = -1;
  // Each operand uses what the one before it read, so the order matters. FindField can succeed
  // with position -1 for an unknown name, hence the separate test before FieldAt.
  if (featureClass && SUCCEEDED(featureClass->ShapeFieldName(&shapeName)) &&
      SUCCEEDED(baseTable_->FindField(shapeName, &position)) && position >= 0 &&
      SUCCEEDED(baseTable_->Fields(fields.Reset())) && SUCCEEDED(fields->FieldAt(position, shape.Reset())) &&
      shape && SUCCEEDED(shape->Type(&type)) && type == kFieldTypeGeometry) {
    InterfacePtr<IFieldListEdit> keyList;
    InterfacePtr<IFieldList> keyFields;
    InterfacePtr<IIndexDefinitionEdit> index;
    // The index takes its key as a field list, so the shape field is put into a list of one and
    // that list is queried for its read interface. AddIndex stands last and runs only once the
    // definition is complete.
    if (SUCCEEDED(keyList.CreateInstance(CLSID_Fields, nullptr, CLSCTX_INPROC_SERVER)) &&
        SUCCEEDED(keyList->AddField(shape.Get())) && SUCCEEDED(keyFields.QueryFrom(keyList)) &&
        SUCCEEDED(index.CreateInstance(CLSID_Index, nullptr, CLSCTX_INPROC_SERVER)) &&
        SUCCEEDED(index->SetIndexFields(keyFields.Get())) && FAILED(baseTable_->AddIndex(index.Get())))
      SetErrorInfo(0, nullptr);  // the index only speeds searches up
  }
}

HRESULT EditSession::EndSession(VARIANT_BOOL save) {
  // Edits live only in the delta table, so without one there is nothing to save or discard and no
  // transaction is started.
  if (!deltaReady_) {
    ReleaseDelta();
    return S_OK;
  }
  // Only the exact VARIANT_TRUE (-1) saves; a caller passing 1 discards the edits.
  const HRESULT applied = RunInTransaction([&] { return ApplyDelta(save == VARIANT_TRUE); });
  if (FAILED(applied)) return applied;
  // The delta table goes only after the commit succeeded. Dropped earlier, it would take the edits
  // with it when the commit is refused, and a second EndSession would have nothing left to save.
  DropDelta();
  return S_OK;
}

HRESULT EditSession::WriteSavedEdits() {
  return deltaReady_ ? RunInTransaction([&] { return ApplyDelta(true); }) : S_OK;
}

HRESULT EditSession::EndSavedSession() {
  DropDelta();
  return S_OK;
}

HRESULT EditSession::RunInTransaction(const std::function<HRESULT()>& steps) noexcept {
  bool ownsTransaction = false;
  InterfacePtr<IWorkspace> workspace;
  // SessionWorkspace fails before BeginSession, so it is asked only in a begun session; otherwise
  // `workspace` stays empty and the steps run without a transaction of their own.
  if (begun_ && FAILED(SessionWorkspace(workspace))) return E_FAIL;
  auto transactions = InterfacePtr<IWorkspaceTransactions>::ConstructQuery(workspace);
  if (transactions) {
    const HRESULT started = transactions->StartTransaction();
    if (FAILED(started)) return FlattenedFailure(started);
    // Only S_OK means that this call opened the transaction. Another success code, such as
    // S_FALSE, leaves ownsTransaction false, and then neither the commit nor the abort below
    // touches the caller's transaction.
    ownsTransaction = started == S_OK;
  }
  HRESULT hr = steps();
  if (SUCCEEDED(hr) && ownsTransaction) {
    // Only a failed commit replaces `hr`. A success code of the steps, such as the S_FALSE of a
    // level without captures, reaches the caller unchanged.
    const HRESULT committed = transactions->CommitTransaction();
    if (FAILED(committed)) hr = FlattenedFailure(committed);
  }
  if (FAILED(hr) && ownsTransaction) {
    // Nothing of the steps stays, also after a commit the database refused (SQLite's busy file
    // keeps the transaction open); the steps' report stands.
    KeptErrorInfo report;
    VARIANT_BOOL open = VARIANT_FALSE;
    // The state is asked first because the database may already have ended the transaction by
    // itself, and then there is nothing to abort.
    if (SUCCEEDED(transactions->IsInTransaction(&open)) && open != VARIANT_FALSE) transactions->AbortTransaction();
  }
  return hr;
}

void EditSession::DropDelta() noexcept {
  // The table is deleted through deltaTable_, so this must come before ReleaseDelta clears that
  // pointer. The session lets go of the table even when the delete fails.
  if (auto dataset = InterfacePtr<IDataset>::ConstructQuery(deltaTable_); dataset && FAILED(dataset->Delete()))
    SetErrorInfo(0, nullptr);  // a delta table left behind is removed by the next session
  ReleaseDelta();
}

void EditSession::ReleaseDelta() noexcept {
  // The remembered IDs describe the table being let go and would be wrong for the next one. The
  // base field layout is kept, as CreateDelta sets it anew.
  deltaIds_.Forget();
  deltaTable_.Release();
  deltaRowBuffer_.Release();
  deltaReady_ = false;
}

HRESULT EditSession::FlushPending() { return S_OK; }
HRESULT EditSession::FlushOperation() { return S_OK; }

HRESULT EditSession::SuspendHistory() {
  // Recording may not change within an operation: its level would then hold the prior states of
  // only some of the rows changed, and undo would restore only part of it.
  if (inOperation_) return E_FAIL;
  historyEnabled_ = false;
  return S_OK;
}

HRESULT EditSession::ResumeHistory() {
  if (inOperation_) return E_FAIL;
  historyEnabled_ = true;
  return S_OK;
}

HRESULT EditSession::GetOperationCount(LONG* count) const noexcept {
  if (!count) return E_POINTER;
  *count = operationCount_;
  return S_OK;
}


// The delta table.

HRESULT EditSession::DeltaName(String* name) const noexcept {
  if (!name) return E_POINTER;
  auto dataset = InterfacePtr<IDataset>::ConstructQuery(baseTable_);
  BString datasetName;
  if (!dataset || FAILED(dataset->Name(&datasetName))) return E_FAIL;
  try {
    String featureDatasetName;
    // The feature dataset's name goes into the delta table's name in the file variant only. A
    // class outside a feature dataset, or a dataset whose name cannot be read, is no failure here.
    if (fileVariant_) {
      InterfacePtr<IUnknown> featureDataset;
      BString text;
      if (auto featureClass = InterfacePtr<IGeometryClass>::ConstructQuery(baseTable_);
          featureClass && SUCCEEDED(featureClass->FeatureDataset(featureDataset.Reset())) && featureDataset) {
        if (auto named = InterfacePtr<IDataset>::ConstructQuery(featureDataset); named && SUCCEEDED(named->Name(&text)))
          featureDatasetName = TextOf(text);
      }
    }
    *name = DeltaTableName(TextOf(datasetName).View(), featureDatasetName.View(), fileVariant_);
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

HRESULT EditSession::SessionWorkspace(InterfacePtr<IWorkspace>& workspace) const noexcept {
  return begun_ ? WorkspaceOfTable(baseTable_.Get(), workspace) : E_FAIL;
}

HRESULT EditSession::DeltaWorkspace(InterfacePtr<IWorkspace>& workspace) const noexcept {
  InterfacePtr<IWorkspace> base;
  // WorkspaceOfTable is used rather than SessionWorkspace, so a delta table can be prepared for a
  // table that is bound but not yet begun.
  if (FAILED(WorkspaceOfTable(baseTable_.Get(), base))) return E_FAIL;
  if (auto source = InterfacePtr<IDeltaWorkspaceSource>::ConstructQuery(base)) {
    // Once the workspace answers IDeltaWorkspaceSource its word is final: a failure or a null
    // workspace fails the preparation instead of falling back to the base workspace.
    if (FAILED(source->DeltaWorkspace(workspace.Reset())) || !workspace) return E_FAIL;
    return S_OK;
  }
  workspace = std::move(base);
  return S_OK;
}

HRESULT EditSession::CreateDelta(IWorkspace* deltaWorkspace, const String& name) noexcept {
  auto access = InterfacePtr<IWorkspaceTableAccess>::ConstructQuery(deltaWorkspace);
  InterfacePtr<IFieldList> baseFields;
  InterfacePtr<IFieldList> deltaFields;
  LONG oidCopyIndex = -1;
  if (!access || FAILED(baseTable_->Fields(baseFields.Reset())) || !baseFields ||
      FAILED(baseFields->FieldCount(&baseFieldCount_)) ||
      FAILED(BuildDeltaFields(baseFields.Get(), oidFieldName_.View(), deltaFields.Reset(), &oidCopyIndex)))
    return E_FAIL;
  const HRESULT made =
      access->CreateTable(BString(name), deltaFields.Get(), nullptr, nullptr, nullptr, deltaTable_.Reset());
  if (FAILED(made) || !deltaTable_) return FlattenedFailure(made);
  // The layout members are set only after the table exists. They describe the base fields as they
  // were at this moment, and later row writes are matched against them.
  oidCopyIndex_ = oidCopyIndex;
  baseFields_ = std::move(baseFields);
  if (FAILED(LeadingFieldTypes(baseTable_.Get(), baseFieldCount_, &baseFieldTypes_))) return E_FAIL;
  // No answer is taken: indexes only speed up reading the delta table, so it is usable without
  // them.
  CopyDeltaIndexes(baseTable_.Get(), deltaTable_.Get(), oidCopyIndex_);
  SetErrorInfo(0, nullptr);  // indexes the store could not make leave no report behind
  return S_OK;
}

HRESULT EditSession::PrepareDelta() noexcept {
  // Every row operation that needs the delta table may call this; once the table is prepared the
  // call costs nothing and changes nothing.
  if (deltaReady_) return S_OK;
  if (!baseTable_) return E_FAIL;
  ReleaseDelta();
  try {
    String name;
    InterfacePtr<IWorkspace> deltaWorkspace;
    // Starts as a failure because the first two steps below do not store their answer in `hr`, and
    // a failure of either must still come out as E_FAIL.
    HRESULT hr = E_FAIL;
    // The order is fixed: a table left under this name must be gone before CreateTable uses the
    // name, and the row buffer is made from the new table.
    if (FAILED(DeltaName(&name)) || FAILED(DeltaWorkspace(deltaWorkspace)) ||
        FAILED(hr = RemoveLeftDeltaTable(deltaWorkspace.Get(), name)) ||
        FAILED(hr = CreateDelta(deltaWorkspace.Get(), name)) ||
        FAILED(hr = deltaTable_->CreateRowBuffer(deltaRowBuffer_.Reset())) || !deltaRowBuffer_) {
      // Lets go of the table without deleting it. One that CreateDelta already made stays under
      // its name, and the next call meets it in RemoveLeftDeltaTable.
      ReleaseDelta();
      return FlattenedFailure(hr);
    }
    // Set last, so that DeltaReady() implies the table, its layout and its row buffer all exist.
    deltaReady_ = true;
    return S_OK;
  } catch (const std::bad_alloc&) {
    ReleaseDelta();
    return E_FAIL;
  }
}

// IRowTable: the schema operations answer the base table's answers.

HRESULT EditSession::FindField(BSTR name, LONG* position) {
  return baseTable_ ? baseTable_->FindField(name, position) : E_FAIL;
}
HRESULT EditSession::Fields(IFieldList** fields) { return baseTable_ ? baseTable_->Fields(fields) : E_FAIL; }
HRESULT EditSession::Indexes(IIndexList** indexes) { return baseTable_ ? baseTable_->Indexes(indexes) : E_FAIL; }
// Changes the base table only. A delta table already prepared keeps the columns it was made with,
// which is why row values are matched to its fields by name and not by position.
HRESULT EditSession::AddField(IFieldDefinition* field) { return baseTable_ ? baseTable_->AddField(field) : E_FAIL; }
HRESULT EditSession::DeleteField(IFieldDefinition* field) {
  return baseTable_ ? baseTable_->DeleteField(field) : E_FAIL;
}
HRESULT EditSession::AddIndex(IIndexDefinition* index) { return baseTable_ ? baseTable_->AddIndex(index) : E_FAIL; }
HRESULT EditSession::DeleteIndex(IIndexDefinition* index) {
  return baseTable_ ? baseTable_->DeleteIndex(index) : E_FAIL;
}
HRESULT EditSession::HasOID(VARIANT_BOOL* has) { return baseTable_ ? baseTable_->HasOID(has) : E_FAIL; }
HRESULT EditSession::OIDFieldName(BSTR* name) { return baseTable_ ? baseTable_->OIDFieldName(name) : E_FAIL; }
HRESULT EditSession::ClassID(IUID** classId) { return baseTable_ ? baseTable_->ClassID(classId) : E_FAIL; }
HRESULT EditSession::ExtensionClassID(IUID** classId) {
  return baseTable_ ? baseTable_->ExtensionClassID(classId) : E_FAIL;
}
HRESULT EditSession::Extension(IUnknown** extension) {
  return baseTable_ ? baseTable_->Extension(extension) : E_FAIL;
}
HRESULT EditSession::ExtensionProperties(IPropertyCollection** properties) {
  return baseTable_ ? baseTable_->ExtensionProperties(properties) : E_FAIL;
}
// The buffer has the base table's fields, without the delta columns; deltaRowBuffer_ is the one
// laid out like the delta table.
HRESULT EditSession::CreateRowBuffer(IRowValues** buffer) {
  return baseTable_ ? baseTable_->CreateRowBuffer(buffer) : E_FAIL;
}

// IRowTable: the row operations. They reach the class's own storage, never the class's public
// operations, which route back to this session while editing.

HRESULT EditSession::RowIO(InterfacePtr<IClassRowIO>& rowIO) const noexcept {
  if (!baseTable_) return E_FAIL;
  // Tells two cases apart: E_FAIL above for an unbound session, E_NOTIMPL for a bound table that
  // offers no storage access of its own.
  return SUCCEEDED(rowIO.QueryFrom(baseTable_)) && rowIO ? S_OK : E_NOTIMPL;
}

HRESULT EditSession::GetRows(VARIANT, VARIANT_BOOL, IRowCursor** cursor) {
  if (cursor) *cursor = nullptr;
  return E_NOTIMPL;
}

HRESULT EditSession::UpdateSearchedRows(IRowFilter*, IRowValues*) {
  // The preparation takes effect although the operation is not offered: afterwards DeltaReady() is
  // true, and EndSession runs its transaction and deletes the table even if no row was edited.
  return FAILED(PrepareDelta()) ? E_FAIL : E_NOTIMPL;
}

HRESULT EditSession::DeleteSearchedRows(IRowFilter*) { return FAILED(PrepareDelta()) ? E_FAIL : E_NOTIMPL; }

HRESULT EditSession::RowCount(IRowFilter*, LONG*) { return E_NOTIMPL; }

HRESULT EditSession::Select(IRowFilter*, LONG, LONG, IWorkspace*, IObjectIdSelection** selection) {
  // The out pointer is cleared before the failure is answered, so a caller that releases it
  // regardless does not release a stray value.
  if (selection) *selection = nullptr;
  return E_FAIL;
}

