/*
 * Keeps a selection of a table's rows either as held rows or as object IDs stored in a workspace.
 * The stored form is one "Selections" row, whose object ID is the selection ID, and one
 * "SelectedObjects" row per selected ID. EnsureStore chooses the workspace, opens the tables and
 * adds the selection row, and the insert steps then write the IDs; StoreHeldRows uses both to turn
 * held rows into stored ones. holdsRows_ tells which form is current, while store_, idTable_ and
 * selectionId_ belong to the stored form. Stored selections are combined by SQL inside their
 * common store. temporary_ marks stored rows that must be deleted when the object is released or
 * restarted.
 */
#include "schema/selection.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "com/class_ids.h"
#include "com/error_manager.h"
#include "interfaces/fields.h"
#include "interfaces/provider.h"
#include "interfaces/querytables.h"
#include "wendle/hand_out.h"
#include "schema/id_set_where_clause.h"
#include "schema/selection_walkers.h"
#include "schema/sql_text.h"
#include "wendle/bstring.h"
#include "wendle/variant.h"

namespace {

// These names are a persistent schema: tables are looked up by them before they are created, so
// changing one would leave the selections already stored in a workspace unfound.
constexpr OLECHAR kSelectionsTable[] = u"Selections";
constexpr OLECHAR kSelectedObjectsTable[] = u"SelectedObjects";
constexpr OLECHAR kSelectionIdField[] = u"SelectionID";
constexpr OLECHAR kTargetNameField[] = u"TargetName";
constexpr OLECHAR kObjectIdField[] = u"ObjectID";
// The category of workspaces that never receive the selection tables.
constexpr OLECHAR kNoSelectionsCategory[] = u"ZNE Database";
// The most IDs one DELETE statement lists.
constexpr size_t kDeleteBatch = 1000;

// The selection tables' schema.

HRESULT MakeField(const OLECHAR* name, LONG type, bool nullable, InterfacePtr<IFieldDefinition>* field) {
  InterfacePtr<IFieldDefinitionEdit> edit;
  HRESULT hr = edit.CreateInstance(CLSID_Field, nullptr, CLSCTX_SERVER_CONTEXTS);
  if (SUCCEEDED(hr)) hr = edit->SetName(BString(name));
  if (SUCCEEDED(hr)) hr = edit->SetType(type);
  // A nullable field keeps the setting the new definition came with; only the required case is
  // written.
  if (SUCCEEDED(hr) && !nullable) hr = edit->SetIsNullable(VARIANT_FALSE);
  if (SUCCEEDED(hr)) hr = field->QueryFrom(edit);
  return hr;
}

HRESULT MakeFieldList(std::initializer_list<IFieldDefinition*> fields, InterfacePtr<IFieldList>* list) {
  InterfacePtr<IFieldListEdit> edit;
  HRESULT hr = edit.CreateInstance(CLSID_Fields, nullptr, CLSCTX_SERVER_CONTEXTS);
  // The count is set first so that the positions filled below exist.
  if (SUCCEEDED(hr)) hr = edit->SetFieldCount(LONG(fields.size()));
  LONG position = 0;
  for (IFieldDefinition* field : fields)
    if (SUCCEEDED(hr)) hr = edit->SetField(position++, field);
  if (SUCCEEDED(hr)) hr = list->QueryFrom(edit);
  return hr;
}

// "Selections": "SelectionID" (the object ID) and "TargetName". The first failing step's code.
HRESULT CreateSelectionsTable(IWorkspaceTableAccess* access, IRowTable** table) {
  InterfacePtr<IFieldDefinition> id, target;
  InterfacePtr<IFieldList> fields;
  // The object-ID type makes the ID of each inserted row serve as its selection ID, which
  // InsertSelectionRow reads back.
  HRESULT hr = MakeField(kSelectionIdField, kFieldTypeOID, false, &id);
  if (SUCCEEDED(hr)) hr = MakeField(kTargetNameField, kFieldTypeString, true, &target);
  if (SUCCEEDED(hr)) hr = MakeFieldList({id.Get(), target.Get()}, &fields);
  if (SUCCEEDED(hr)) hr = access->CreateTable(BString(kSelectionsTable), fields.Get(), nullptr, nullptr, nullptr, table);
  return hr;
}

// "SelectedObjects": "SelectionID" and "ObjectID", both required integers, indexed on "SelectionID".
HRESULT CreateSelectedObjectsTable(IWorkspaceTableAccess* access, IRowTable** table) {
  InterfacePtr<IFieldDefinition> id, object;
  InterfacePtr<IFieldList> fields, keyFields;
  InterfacePtr<IIndexDefinitionEdit> index;
  InterfacePtr<IRowTable> made;
  // Until the end the new table is held in `made`, so a failing step releases it and leaves *table
  // unwritten.
  if (FAILED(MakeField(kSelectionIdField, kFieldTypeInteger, false, &id)) ||
      FAILED(MakeField(kObjectIdField, kFieldTypeInteger, false, &object)) ||
      FAILED(MakeFieldList({id.Get(), object.Get()}, &fields)) ||
      FAILED(access->CreateTable(BString(kSelectedObjectsTable), fields.Get(), nullptr, nullptr, nullptr,
                                 made.Reset())) ||
      !made)
    return E_FAIL;
  if (SUCCEEDED(MakeFieldList({id.Get()}, &keyFields)) &&
      SUCCEEDED(index.CreateInstance(CLSID_Index, nullptr, CLSCTX_SERVER_CONTEXTS)) &&
      SUCCEEDED(index->SetIndexFields(keyFields.Get())))
    made->AddIndex(index.Get());  // the table works without it, only slower
  *table = made.Detach();
  return S_OK;
}

// True when the workspace's property (1, 2) is supported and TRUE: it forbids the selection tables.
bool ForbidsSelectionTables(IUnknown* workspace) {
  auto properties = InterfacePtr<IWorkspaceProperties>::ConstructQuery(workspace);
  InterfacePtr<IWorkspaceProperty> property;
  VARIANT_BOOL supported = VARIANT_FALSE;
  // A workspace without properties, without this property or with an unreadable one is taken not
  // to forbid the tables.
  if (!properties || FAILED(properties->Property(1, 2, property.Reset())) || !property ||
      FAILED(property->IsSupported(&supported)) || supported != VARIANT_TRUE)
    return false;
  Variant value;
  if (FAILED(property->Value(&value))) return false;
  // Other value types are converted in place, so an integer 1 also counts as TRUE.
  if (value.vt != VT_BOOL && FAILED(VariantChangeType(&value, &value, 0, VT_BOOL))) return false;
  return value.boolVal != VARIANT_FALSE;
}

// Opens "Selections" of the workspace, creating it when it is missing. E_FAIL when the workspace
// forbids the selection tables or the table can be neither opened nor made.
HRESULT EnsureSelectionsTable(IWorkspaceTableAccess* access, InterfacePtr<IRowTable>* table) {
  // Tested before opening, so a forbidding workspace is not used even when it already has the
  // table.
  if (ForbidsSelectionTables(access)) return E_FAIL;
  // A failed open for whatever reason leads to an attempt to create the table. The pointer is
  // tested too, so success without a table is not taken as success.
  if (SUCCEEDED(access->OpenTable(BString(kSelectionsTable), table->Reset())) && *table) return S_OK;
  return SUCCEEDED(CreateSelectionsTable(access, table->Reset())) && *table ? S_OK : E_FAIL;
}

HRESULT EnsureSelectedObjectsTable(IWorkspaceTableAccess* access, InterfacePtr<IRowTable>* table) {
  // The forbidding property is not tested here; ChooseStore, the caller, has been through
  // EnsureSelectionsTable for the same workspace first.
  if (SUCCEEDED(access->OpenTable(BString(kSelectedObjectsTable), table->Reset())) && *table) return S_OK;
  return SUCCEEDED(CreateSelectedObjectsTable(access, table->Reset())) && *table ? S_OK : E_FAIL;
}

// A workspace that may receive the selection tables: its flag (no system tables) is FALSE.
HRESULT KeepsSystemTables(IWorkspace* workspace, bool* keeps) {
  VARIANT_BOOL skips = VARIANT_TRUE;
  // A null workspace fails here, which is how ChooseStore turns down a selection that has no
  // container to fall back on.
  if (!workspace || FAILED(workspace->SkipsDictionaryLookups(&skips))) return E_FAIL;
  *keeps = skips == VARIANT_FALSE;
  return S_OK;
}

bool HasNoSelectionsCategory(IWorkspace* workspace) {
  auto dataset = InterfacePtr<IDataset>::ConstructQuery(workspace);
  BString category;
  return dataset && SUCCEEDED(dataset->Category(&category)) && TextOf(category) == kNoSelectionsCategory;
}

// The workspace of `table`, when it may hold the selection tables, with its "Selections" open.
// Empty when it may not; E_FAIL when the table's workspace or its flag cannot be read.
HRESULT TryTableWorkspace(IRowTable* table, InterfacePtr<IWorkspaceTableAccess>* access,
                          InterfacePtr<IRowTable>* selections) {
  auto dataset = InterfacePtr<IDataset>::ConstructQuery(table);
  InterfacePtr<IWorkspace> workspace;
  bool keeps = false;
  if (!dataset || FAILED(dataset->Workspace(workspace.Reset())) || FAILED(KeepsSystemTables(workspace.Get(), &keeps)))
    return E_FAIL;
  // S_OK with *access empty means "not here" and sends ChooseStore on to the container, whereas
  // E_FAIL stops the search altogether.
  if (!keeps || HasNoSelectionsCategory(workspace.Get())) return S_OK;
  access->QueryFrom(workspace);
  // Failure to open or make the table also clears the access, so it leads to the container instead
  // of an error.
  if (*access && FAILED(EnsureSelectionsTable(access->Get(), selections))) *access = nullptr;
  return S_OK;
}

// The store of a selection of `table`: the table's workspace when it may hold the selection tables
// (never for a query table), else `container`; both tables open there. S_OK; E_FAIL.
HRESULT ChooseStore(IRowTable* table, IWorkspace* container, InterfacePtr<IWorkspaceTableAccess>* access,
                    InterfacePtr<IRowTable>* selections, InterfacePtr<IRowTable>* selectedObjects) {
  *access = nullptr;
  // A query table skips its own workspace and goes straight to the container.
  if (!InterfacePtr<IQueryTableMarker>::ConstructQuery(table) && FAILED(TryTableWorkspace(table, access, selections)))
    return E_FAIL;
  if (!*access) {
    bool keeps = false;
    if (FAILED(KeepsSystemTables(container, &keeps)) || !keeps || FAILED(access->QueryFrom(container)) ||
        FAILED(EnsureSelectionsTable(access->Get(), selections)))
      return E_FAIL;
  }
  // Both tables come from the same workspace, since the SQL statements and transactions of a
  // selection run against a single store.
  return EnsureSelectedObjectsTable(access->Get(), selectedObjects);
}

// Adds a "Selections" row naming `name`; its object ID is the new selection ID. A failing step's code.
HRESULT InsertSelectionRow(IRowTable* selections, const String& name, LONG* id) {
  InterfacePtr<IRowValues> buffer;
  InterfacePtr<IRowCursor> cursor;
  LONG position = -1;
  Variant newId;
  HRESULT hr = selections->CreateRowBuffer(buffer.Reset());
  if (SUCCEEDED(hr)) hr = selections->Insert(VARIANT_FALSE, cursor.Reset());
  if (SUCCEEDED(hr)) hr = selections->FindField(BString(kTargetNameField), &position);
  // FindField may succeed with a negative position for a missing column, so the position is tested
  // as well.
  if (SUCCEEDED(hr) && position < 0) hr = E_FAIL;
  if (SUCCEEDED(hr)) hr = buffer->PutValue(position, Variant(name.View()));
  if (SUCCEEDED(hr)) hr = cursor->InsertRow(buffer.Get(), &newId);
  // Only a 32-bit integer ID is accepted because lVal is read next; *id is written only when every
  // step succeeded.
  if (SUCCEEDED(hr) && newId.vt != VT_I4) hr = E_FAIL;
  if (SUCCEEDED(hr)) *id = newId.lVal;
  return hr;
}

HRESULT AddSelectionRow(IRowTable* table, IRowTable* selections, LONG* id) {
  auto dataset = InterfacePtr<IDataset>::ConstructQuery(table);
  BString name;
  // The stored name is the one OpenStored later uses to open the selected table again.
  if (!dataset || FAILED(dataset->Name(&name)) || FAILED(InsertSelectionRow(selections, TextOf(name), id)))
    return E_FAIL;
  return S_OK;
}

// Writes IDs under one selection ID into "SelectedObjects" through one buffering insert cursor.
class IdInserter {
 public:
  // Must succeed before Insert or Finish, which use the buffer and cursor without testing them.
  // The insert cursor is asked to buffer, unlike the one for the "Selections" row, whose new ID is
  // needed at once.
  HRESULT Open(IRowTable* idTable, LONG selectionId) {
    selectionId_ = selectionId;
    if (FAILED(idTable->FindField(BString(kSelectionIdField), &keyPosition_)) ||
        FAILED(idTable->FindField(BString(kObjectIdField), &idPosition_)) || keyPosition_ < 0 || idPosition_ < 0 ||
        FAILED(idTable->CreateRowBuffer(buffer_.Reset())) || FAILED(idTable->Insert(VARIANT_TRUE, cursor_.Reset())))
      return E_FAIL;
    return S_OK;
  }
  HRESULT Insert(LONG id) {
    // One row buffer serves all inserts; both columns are set anew for each row, and the new row's
    // own ID is not asked for.
    if (FAILED(buffer_->PutValue(keyPosition_, Variant(int32_t(selectionId_)))) ||
        FAILED(buffer_->PutValue(idPosition_, Variant(int32_t(id)))) || FAILED(cursor_->InsertRow(buffer_.Get(), nullptr)))
      return E_FAIL;
    ++inserted_;
    return S_OK;
  }
  // Rows may still wait in the cursor's buffer, so callers take the inserted count into count_
  // only after this succeeds.
  HRESULT Finish() { return SUCCEEDED(cursor_->Flush()) ? S_OK : E_FAIL; }
  LONG Inserted() const { return inserted_; }

 private:
  LONG selectionId_ = -1;
  LONG keyPosition_ = -1;
  LONG idPosition_ = -1;
  LONG inserted_ = 0;
  InterfacePtr<IRowValues> buffer_;
  InterfacePtr<IRowCursor> cursor_;
};

// The names of "SelectedObjects" as they go into SQL: the table opened (by its own name) and the two
// columns, delimited by the store's dialect.
struct StoredNames {
  String table, selectionId, objectId;

  explicit StoredNames(IRowTable* idTable) {
    const SqlNameQuoter quoter = SqlNameQuoter::ForDataset(idTable);
    BString name;
    auto dataset = InterfacePtr<IDataset>::ConstructQuery(idTable);
    // A table that cannot tell its name is addressed by the plain constant.
    if (!dataset || FAILED(dataset->Name(&name)) || name.Length() == 0) name = BString(kSelectedObjectsTable);
    table = quoter.TableName(TextOf(name));
    selectionId = quoter.Identifier(kSelectionIdField);
    objectId = quoter.Identifier(kObjectIdField);
  }
};

// A new QueryFilter whose where clause selects the rows of `selectionId` in "SelectedObjects".
HRESULT SelectionRowsFilter(IRowTable* idTable, LONG selectionId, InterfacePtr<IRowFilter>* filter) {
  String clause;
  // For selection 7 the clause reads SelectionID = 7, with the column name delimited as the
  // store's dialect wants. The temporary StoredNames lives until the call ends.
  clause.Format(u"%s = %d ", StoredNames(idTable).selectionId, selectionId);
  if (FAILED(CopyQueryFilter(nullptr, filter->Reset())) || FAILED((*filter)->SetWhereClause(BString(clause))))
    return E_FAIL;
  return S_OK;
}

}  // namespace

// The bracket around the writes of one operation on a store: a transaction of the store (its
// IWorkspaceTransactions) when none is open; the caller's open transaction, joined and never ended
// here; nothing when the store has no transactions. The writes that ran stay when a later one
// fails, as when each committed by itself: Commit ends the bracket whatever the operation answered,
// and so does the destructor (an exception); Abort is for writes that must leave nothing behind.
// Lives for one call.
class Selection::StoreWrites {
 public:
  StoreWrites() = default;
  StoreWrites(const StoreWrites&) = delete;
  StoreWrites& operator=(const StoreWrites&) = delete;
  // Early returns after Begin therefore commit what has been written; code that needs all or
  // nothing must call Abort itself.
  ~StoreWrites() { Commit(); }

  // Opens the bracket over `store`. S_OK; E_FAIL when a transaction cannot start. Call once.
  HRESULT Begin(IWorkspace* store) noexcept {
    transactions_.QueryFrom(store);
    // StartTransaction is expected to answer S_OK only for a transaction it opened. S_FALSE, for
    // one already open or for a store without transactions, leaves started_ false, which makes
    // Commit and Abort do nothing.
    const HRESULT hr = transactions_ ? transactions_->StartTransaction() : S_FALSE;
    started_ = hr == S_OK;
    return FAILED(hr) ? E_FAIL : S_OK;
  }
  // Commits the transaction Begin started (a failing commit aborts it). S_OK; E_FAIL.
  HRESULT Commit() noexcept {
    if (!started_) return S_OK;
    // Cleared before the commit, so that the destructor does not end the same transaction a second
    // time.
    started_ = false;
    if (SUCCEEDED(transactions_->CommitTransaction())) return S_OK;
    transactions_->AbortTransaction();
    return E_FAIL;
  }
  // `outcome` after the commit; E_FAIL when it succeeded but the commit failed.
  HRESULT End(HRESULT outcome) noexcept {
    const HRESULT committed = Commit();
    // The operation's own failure code takes precedence over a failed commit.
    return SUCCEEDED(outcome) && FAILED(committed) ? E_FAIL : outcome;
  }
  // Undoes the transaction Begin started.
  void Abort() noexcept {
    // Inside a caller's transaction nothing is undone here; the writes stay pending for that
    // caller to commit or abort.
    if (started_) transactions_->AbortTransaction();
    started_ = false;
  }

 private:
  InterfacePtr<IWorkspaceTransactions> transactions_;
  bool started_ = false;
};

ComObjectBase* CreateSelection(IUnknown* outer) { return CreateComObject<Selection>(outer); }

const CLSID& Selection::SelectionClassId() const noexcept { return CLSID_Selection; }

void Selection::FinalRelease() noexcept {
  SelectionCore::FinalRelease();
  try {
    // Held rows have nothing in the store, and permanent or opened selections are meant to outlive
    // the object. The outcome is dropped because a release cannot report it.
    if (temporary_ && !holdsRows_) DeleteStored();
  } catch (...) {  // out of memory: the stored rows stay; nothing may leave the release
  }
}

void Selection::RestartStored(IRowTable* newTable, IWorkspace* newContainer) {
  // Must come before ForgetStore, since the deletion needs the store, the ID table and the
  // selection ID. The rows of a permanent selection are merely forgotten and stay stored.
  if (temporary_) DeleteStored();
  ForgetStore();
  // Whatever the object stores next is its own to delete, until MakePermanent or OpenStored clears
  // the flag.
  temporary_ = true;
  Restart(newTable, newContainer);
}

void Selection::ForgetMembers() { RestartStored(nullptr, nullptr); }

void Selection::ForgetStore() noexcept {
  store_ = nullptr;
  selections_ = nullptr;
  idTable_ = nullptr;
  selectionId_ = -1;
}

// IObjectIdSelection

HRESULT Selection::ReservedQuery(IUnknown** query) {
  if (!query) return E_POINTER;
  *query = nullptr;
  return temporary_ ? E_FAIL : E_NOTIMPL;
}

HRESULT Selection::MakePermanent() {
  // Only stored IDs can outlive the object, so held rows are converted first; the flag changes
  // only once that succeeded.
  if (FAILED(RequireTable()) || FAILED(ConvertToIds())) return E_FAIL;
  temporary_ = false;
  return S_OK;
}

HRESULT Selection::Combine(IObjectIdSelection* other, LONG operation, IObjectIdSelection** result) {
  if (!result) return E_POINTER;
  *result = nullptr;
  if (!other) return E_POINTER;
  auto control = InterfacePtr<ISelectionSetControl2>::ConstructQuery(other);
  if (!control) return InvalidArgument(u"the other selection is no Selection");
  if (!IsKnownOperation(operation) || FAILED(RequireTable())) return E_FAIL;
  return Guard([&] {
    LONG otherCount = 0;
    InterfacePtr<IRowTable> otherIds;
    // Pending removals are applied first so that the counts and rows used below no longer include
    // them. A null table from the other selection means that it holds rows.
    if (FAILED(ApplyPendingRemovals()) || FAILED(other->Count(&otherCount)) ||
        FAILED(control->SelectedObjectsTable(otherIds.Reset())))
      return E_FAIL;
    // The sum of both counts bounds the largest possible result, a union without common rows. At
    // or above the limit, or when either side is stored, the work is done in SQL.
    if (holdsRows_ && !otherIds && count_ + otherCount < kSelectionRowLimit)
      return CombineRows(control.Get(), operation, result);
    return CombineStored(control.Get(), operation, result);
  });
}

HRESULT Selection::CombineStored(ISelectionSetControl* other, LONG operation, IObjectIdSelection** result) {
  InterfacePtr<IWorkspace> otherStore;
  // Both operands are converted to stored IDs and stay so afterwards, with the same members. They
  // must share one store because each statement names a single "SelectedObjects" table.
  if (FAILED(ConvertToIds()) || FAILED(other->ConvertToIds()) || FAILED(other->StoreWorkspace(otherStore.Reset())) ||
      !store_ || !otherStore || !otherStore.EqualIdentity(store_))
    return E_FAIL;
  InterfacePtr<ISelectionSetControl> made;
  InterfacePtr<IObjectIdSelection> selection;
  LONG combined = -1, theirs = -1;
  // InitEmpty gives the new selection its own "Selections" row and thus the ID the statements
  // write under. RecountIds must follow them, since SQL changes the stored rows without touching
  // the object's count.
  if (FAILED(made.CreateInstance(CLSID_Selection, nullptr, CLSCTX_SERVER_CONTEXTS)) ||
      FAILED(made->InitEmpty(table_.Get(), store_.Get(), idTable_.Get())) ||
      FAILED(made->SelectionId(&combined)) || FAILED(other->SelectionId(&theirs)) ||
      FAILED(RunCombineStatements(operation, combined, selectionId_, theirs)) || FAILED(made->RecountIds()) ||
      FAILED(selection.QueryFrom(made)))
    return E_FAIL;  // the released new selection deletes its stored rows
  *result = selection.Detach();
  return S_OK;
}

HRESULT Selection::RunCombineStatements(LONG operation, LONG result, LONG mine, LONG theirs) {
  const StoredNames names(idTable_.Get());
  const String& members = names.table;
  const String& key = names.selectionId;
  const String& id = names.objectId;
  String insert, select, remove, keep;
  insert.Format(u"INSERT INTO %s (%s, %s) ", members, key, id);
  // The rows of `from` whose IDs `without` lacks, into the result: one INSERT, then one DELETE.
  auto difference = [&](LONG from, LONG without) {
    // With selection 5 holding {1, 2, 3}, selection 6 holding {2, 3, 4} and result 7, the INSERT
    // copies 1, 2, 3 under 7 and the DELETE takes 2 and 3 away again, leaving 1. The DELETE is
    // confined to the result's rows, so both operands stay intact.
    select.Format(u"SELECT %d, %s FROM %s WHERE %s = %d", result, id, members, key, from);
    remove.Format(u"DELETE FROM %s WHERE %s = ", members, key);
    keep.Format(u"%d AND %s IN (SELECT %s FROM %s WHERE %s = %d)", result, id, id, members, key, without);
    const HRESULT hr = Execute(insert + select);
    return FAILED(hr) ? hr : Execute(remove + keep);
  };
  switch (operation) {
    case kCombineUnion: {
      // The difference must run before this selection's IDs are added, because its DELETE removes
      // from the result every ID this selection has. For {1, 2, 3} and {2, 3, 4} it leaves 4, and
      // the INSERT then adds 1, 2, 3 without a duplicate.
      const HRESULT hr = difference(theirs, mine);
      if (FAILED(hr)) return hr;
      select.Format(u"SELECT %d, %s FROM %s WHERE %s = %d ", result, id, members, key, mine);
      return Execute(insert + select);
    }
    case kCombineIntersection:
      // A single INSERT suffices: this selection's IDs are copied only where the other has them
      // too, giving 2 and 3 for {1, 2, 3} and {2, 3, 4}.
      select.Format(u"SELECT %d, %s FROM %s WHERE %s = %d ", result, id, members, key, mine);
      keep.Format(u" AND %s IN (SELECT %s FROM %s WHERE %s = %d ) ", id, id, members, key, theirs);
      return Execute(insert + select + keep);
    case kCombineDifference:
      return difference(mine, theirs);
    case kCombineSymmetricDifference: {
      // Without this exit the HAVING test below would see a single selection ID for each object
      // and delete nothing, so the result would be the whole selection.
      if (mine == theirs) return S_OK;  // a selection combined with itself: no ID is in exactly one
      // Grouping by object ID inserts each ID of either side once: {1, 2, 3} and {2, 3, 4} give 1,
      // 2, 3, 4.
      select.Format(u"SELECT %d, %s FROM %s WHERE %s IN (%d, %d) GROUP BY %s", result, id, members, key, mine,
                    theirs, id);
      const HRESULT hr = Execute(insert + select);
      if (FAILED(hr)) return hr;
      // The IDs both hold: an ID stored twice under one selection counts once.
      remove.Format(u"DELETE FROM %s WHERE %s = ", members, key);
      keep.Format(u"%d AND %s IN (SELECT %s FROM %s WHERE %s IN (", result, id, id, members, id);
      // Limiting the rows to the two operands keeps those just inserted under the result ID out of
      // the count. Here 2 and 3 occur under both operands and are deleted, leaving 1 and 4.
      select.Format(u"SELECT %s FROM %s WHERE %s IN (%d, %d) GROUP BY %s ", id, members, key, mine, theirs, id);
      String having;
      // The two closing parentheses end the subqueries opened in `keep`, so the four pieces are
      // valid only when joined in this order.
      having.Format(u"HAVING Count(DISTINCT %s) > 1))", key);
      return Execute(remove + keep + select + having);
    }
    default:
      return E_FAIL;
  }
}

HRESULT Selection::Execute(const String& statement) {
  if (!store_) return E_FAIL;
  return SUCCEEDED(store_->ExecuteSQL(BString(statement))) ? S_OK : E_FAIL;
}

HRESULT Selection::UpdateThroughClass(IRowFilter* searchFilter, VARIANT_BOOL recycling, IRowCursor** cursor) {
  return OpenCursor(searchFilter, recycling, VARIANT_TRUE, VARIANT_TRUE, cursor);
}

// ISelectionSetControl

HRESULT Selection::InitEmpty(IRowTable* newTable, IWorkspace* workspace, IRowTable* idTable) {
  const HRESULT hr = CheckInit(newTable, kSelectionTypeRows);
  if (FAILED(hr)) return hr;
  // Checked before Initialize, so a wrong call does not disturb what the object already selects.
  if (idTable && !workspace) return InvalidArgument(u"a stored selection needs its workspace");
  return Initialize([&] {
    RestartStored(newTable, workspace);
    // Without an ID table the selection starts empty and nothing is stored; with one, as
    // CombineStored passes, it starts in stored form.
    if (!idTable) return S_OK;
    auto access = InterfacePtr<IWorkspaceTableAccess>::ConstructQuery(workspace);
    InterfacePtr<IRowTable> selections;
    holdsRows_ = false;
    // The store members are set only after the selection row exists, so DeleteStored finds no
    // store to work on if this fails.
    if (!access || FAILED(EnsureSelectionsTable(access.Get(), &selections)) ||
        FAILED(AddSelectionRow(newTable, selections.Get(), &selectionId_)))
      return E_FAIL;
    store_.Assign(workspace);
    selections_ = selections;
    idTable_.Assign(idTable);
    return S_OK;
  });
}

HRESULT Selection::InitFromFilter(IRowTable* newTable, IRowFilter* newFilter, LONG selectionType, LONG option,
                                  IWorkspace* workspace) {
  const HRESULT checked = CheckInit(newTable, selectionType);
  if (FAILED(checked)) return checked;
  return Initialize([&] {
    RestartStored(newTable, workspace);
    idsPastRowLimit_ = selectionType == kSelectionTypeRowsOrIds;
    // The selection works with its own copy because SelectIds narrows the filter, which must not
    // show in the caller's object.
    if (FAILED(KeepFilterCopy(newFilter))) return E_FAIL;
    HRESULT hr = selectionType == kSelectionTypeIds ? SelectIds(option) : LoadRows(option);
    // S_FALSE from LoadRows makes the rows-or-IDs type start over with stored IDs; for the rows
    // type it goes back to the caller.
    if (hr == S_FALSE && selectionType == kSelectionTypeRowsOrIds) hr = SelectIds(option);
    return hr;
  });
}

HRESULT Selection::InitFromCursor(IRowTable* newTable, IRowCursor* cursor, LONG option, IWorkspace* workspace) {
  if (!cursor) return E_POINTER;
  // A selection made from a cursor is stored as IDs whatever its size, hence the check for the ID
  // type.
  const HRESULT checked = CheckInit(newTable, kSelectionTypeIds);
  if (FAILED(checked)) return checked;
  return Initialize([&] {
    RestartStored(newTable, workspace);
    holdsRows_ = false;
    StoreWrites writes;
    if (FAILED(EnsureStore(&writes))) return E_FAIL;
    // End commits the selection row together with the IDs and reports a failed commit when the
    // insertion itself succeeded.
    return writes.End(InsertIdsFromCursor(option == kSelectionOptionOnlyOne, cursor));
  });
}

HRESULT Selection::ConvertToIds() {
  // Already stored selections succeed at once, so callers may ask for the conversion without
  // testing the form.
  if (!holdsRows_) return S_OK;
  if (FAILED(RequireTable())) return E_FAIL;
  bool converted = false;
  return Guard([&] { return StoreHeldRows({}, &converted); });
}

HRESULT Selection::RecountIds() {
  if (holdsRows_) return S_OK;
  return Guard([&] {
    InterfacePtr<IRowFilter> rows;
    // The stored rows are counted by the database, because SQL statements change them without
    // updating count_.
    if (!idTable_ || FAILED(SelectionRowsFilter(idTable_.Get(), selectionId_, &rows)) ||
        FAILED(idTable_->RowCount(rows.Get(), &count_)))
      return E_FAIL;
    return S_OK;
  });
}

HRESULT Selection::CurrentCount(LONG* out) { return HandOutValue(count_, out); }

HRESULT Selection::RowAt(LONG index, IStoredRow** row) { return HeldRowAt(index, row); }

HRESULT Selection::AddRow(IStoredRow* row) { return AppendRow(row); }

HRESULT Selection::ContainsRow(IStoredRow* row, VARIANT_BOOL* contains) { return HoldsRowOf(row, contains); }

HRESULT Selection::OpenStored(IWorkspace* workspace, LONG selectionId) {
  if (!workspace) return E_POINTER;
  auto access = InterfacePtr<IWorkspaceTableAccess>::ConstructQuery(workspace);
  if (!access) return E_FAIL;
  return Initialize([&] {
    RestartStored(nullptr, workspace);
    InterfacePtr<IRowTable> selections, selected, idTable;
    InterfacePtr<IStoredRow> row;
    LONG position = -1;
    Variant name;
    // The selection ID is the object ID of its "Selections" row, so GetRow finds it directly. The
    // table that row names is opened in the same workspace and must exist there.
    if (FAILED(access->OpenTable(BString(kSelectionsTable), selections.Reset())) ||
        FAILED(selections->GetRow(selectionId, row.Reset())) ||
        FAILED(selections->FindField(BString(kTargetNameField), &position)) || position < 0 ||
        FAILED(row->GetValue(position, &name)) || name.vt != VT_BSTR ||
        FAILED(access->OpenTable(name.bstrVal, selected.Reset())) ||
        FAILED(access->OpenTable(BString(kSelectedObjectsTable), idTable.Reset())))
      return E_FAIL;
    // Members are assigned only after every table was opened, so a failure leaves the selection
    // restarted and empty, without a store.
    table_ = selected;
    holdsRows_ = false;
    store_.Assign(workspace);
    selections_ = selections;
    idTable_ = idTable;
    selectionId_ = selectionId;
    temporary_ = false;  // opened, not made here: the release leaves it stored
    return RecountIds();
  });
}

HRESULT Selection::StoreWorkspace(IWorkspace** workspace) {
  if (!workspace) return E_POINTER;
  *workspace = InterfacePtr<IWorkspace>(store_).Detach();
  // The reference of the temporary copy passes to the caller. While rows are held the answer is
  // S_OK with null, which CombineStored tests for.
  return S_OK;
}

HRESULT Selection::SelectionId(LONG* selectionId) {
  if (!selectionId) return E_POINTER;
  *selectionId = -1;
  if (holdsRows_ || !idTable_) return E_FAIL;
  *selectionId = selectionId_;
  return S_OK;
}

HRESULT Selection::SelectedObjectsTable(IRowTable** idTable) {
  // S_OK with null is a regular answer: it tells Combine that this selection holds rows.
  if (!idTable) return E_POINTER;
  *idTable = InterfacePtr<IRowTable>(idTable_).Detach();
  return S_OK;
}

// SelectionCore's hooks

HRESULT Selection::ConvertAddingIds(LONG n, const LONG* ids, bool* converted) {
  return StoreHeldRows(std::vector<LONG>(ids, ids + n), converted);
}

HRESULT Selection::AddIds(LONG n, const LONG* ids) { return InsertIds(std::vector<LONG>(ids, ids + n)); }

HRESULT Selection::RemoveIds(LONG n, const LONG* ids) {
  // Avoids opening a transaction and recounting when there is nothing to remove.
  if (n == 0) return S_OK;
  const StoredNames names(idTable_.Get());
  String head;
  head.Format(u"DELETE FROM %s WHERE %s = %ld AND %s IN (", names.table, names.selectionId, selectionId_,
              names.objectId);
  // Batches of kDeleteBatch IDs, from the last ID to the first.
  const std::vector<LONG> lastFirst(std::make_reverse_iterator(ids + n), std::make_reverse_iterator(ids));
  // One bracket spans all batches, so 2500 IDs run as three DELETE statements of 1000, 1000 and
  // 500 under a single transaction where the store has them.
  StoreWrites writes;
  if (FAILED(writes.Begin(store_.Get()))) return E_FAIL;
  for (size_t start = 0; start < lastFirst.size(); start += kDeleteBatch) {
    const size_t size = std::min(lastFirst.size() - start, kDeleteBatch);
    if (FAILED(Execute(head + SqlIdList({lastFirst.data() + start, size}) + u")"))) return E_FAIL;
  }
  if (FAILED(writes.Commit())) return E_FAIL;
  // The list may contain IDs that were not selected, so the count is read back instead of being
  // reduced by n.
  return RecountIds();
}

HRESULT Selection::OpenIdCursor(IRowFilter* searchFilter, VARIANT_BOOL recycling, VARIANT_BOOL update,
                                VARIANT_BOOL classUpdate, IRowCursor** cursor) {
  auto dataset = InterfacePtr<IDataset>::ConstructQuery(table_);
  InterfacePtr<IWorkspace> workspace;
  if (!dataset || FAILED(dataset->Workspace(workspace.Reset()))) workspace = nullptr;
  // A subquery on "SelectedObjects" can only run where the selected table lives in the same
  // workspace. Query tables, and tables whose workspace is unknown or different, take the other
  // cursor.
  const bool inStore = !InterfacePtr<IQueryTableMarker>::ConstructQuery(table_) && workspace &&
                       workspace.EqualIdentity(store_);
  return inStore ? CreateSelectionSubqueryCursor(this, searchFilter, recycling, update, classUpdate, cursor)
                 : CreateStoredSelectionCursor(this, searchFilter, recycling, update, classUpdate, cursor);
}

HRESULT Selection::OpenIdEnumerator(IObjectIdEnumerator** ids) { return CreateStoredSelectionIdEnumerator(this, ids); }

// Private steps

HRESULT Selection::EnsureStore(StoreWrites* writes) {
  InterfacePtr<IWorkspaceTableAccess> access;
  InterfacePtr<IRowTable> selections, idTable;
  InterfacePtr<IWorkspace> store;
  LONG id = -1;
  // The bracket opens after the tables were found or made and before the selection row is added,
  // so that row and the caller's inserts share one transaction. The caller owns `writes` and has
  // to end it once its IDs are in.
  if (FAILED(ChooseStore(table_.Get(), container_.Get(), &access, &selections, &idTable)) ||
      FAILED(store.QueryFrom(access)) || FAILED(writes->Begin(store.Get())) ||
      FAILED(AddSelectionRow(table_.Get(), selections.Get(), &id)))
    return E_FAIL;
  // Set only when every step succeeded, so a failure leaves the object with its former store
  // members.
  store_ = store;
  selections_ = selections;
  idTable_ = idTable;
  selectionId_ = id;
  return S_OK;
}

HRESULT Selection::StoreHeldRows(const std::vector<LONG>& added, bool* converted) {
  *converted = false;
  std::vector<LONG> held;
  StoreWrites writes;
  // The held IDs are collected before anything is written, so a failure there touches no store.
  if (FAILED(HeldRowIds(&held)) || FAILED(EnsureStore(&writes))) return E_FAIL;
  const LONG heldCount = count_;
  // InsertIds adds to count_, so it must start from zero: 3 held and 2 added IDs bring it to 3 and
  // then 5.
  count_ = 0;
  HRESULT hr = InsertIds(held);
  // A failure to store the added IDs does not undo the conversion. The held IDs stay stored,
  // *converted becomes true and the failure is returned at the end.
  const HRESULT addition = SUCCEEDED(hr) ? InsertIds(added) : E_FAIL;
  if (SUCCEEDED(hr)) hr = writes.Commit();
  if (FAILED(hr)) {
    // DeleteStored does nothing while rows are held, so the flag is lowered for the call and
    // raised again. Flag, count and rows then stand as before the attempt.
    holdsRows_ = false;  // the partly stored selection goes
    DeleteStored();
    ForgetStore();
    holdsRows_ = true;
    count_ = heldCount;
    return E_FAIL;
  }
  // The rows are given up only after the commit, because until then they are the only dependable
  // copy of the selection.
  holdsRows_ = false;
  ReleaseRows();
  *converted = true;
  return addition;
}

HRESULT Selection::InsertIds(const std::vector<LONG>& ids) {
  // No insert cursor is opened for an empty list, such as the added IDs of a plain conversion.
  if (ids.empty()) return S_OK;
  IdInserter inserter;
  if (!idTable_ || FAILED(inserter.Open(idTable_.Get(), selectionId_))) return E_FAIL;
  HRESULT hr = S_OK;
  for (size_t i = 0; SUCCEEDED(hr) && i < ids.size(); ++i) hr = inserter.Insert(ids[i]);
  if (SUCCEEDED(hr)) hr = inserter.Finish();
  if (FAILED(hr)) return E_FAIL;
  // Taken over only after the flush, so IDs of a failed run do not enter the count.
  count_ += inserter.Inserted();
  return S_OK;
}

HRESULT Selection::InsertIdsFromCursor(bool onlyFirst, IRowCursor* cursor) {
  IdInserter inserter;
  if (!idTable_ || FAILED(inserter.Open(idTable_.Get(), selectionId_))) return E_FAIL;
  InterfacePtr<IStoredRow> row;
  while (cursor->NextRow(row.Reset()) == S_OK && row) {
    LONG id;
    if (!ReadId(row.Get(), &id) || FAILED(inserter.Insert(id))) return E_FAIL;
    // For the only-one option the loop stops before a second row is fetched.
    if (onlyFirst) break;
  }
  if (FAILED(inserter.Finish())) return E_FAIL;
  count_ += inserter.Inserted();
  return S_OK;
}

HRESULT Selection::SelectIds(LONG option) {
  // Leaves the held-row form, also after LoadRows gave up part way, and drops any count it had
  // reached.
  holdsRows_ = false;
  count_ = 0;
  StoreWrites writes;
  if (FAILED(EnsureStore(&writes))) return E_FAIL;
  // An empty selection still gets its "Selections" row, so it has a selection ID and IDs can be
  // added later.
  if (option == kSelectionOptionEmpty) return writes.End(S_OK);
  InterfacePtr<IRowCursor> cursor;
  // A recycling cursor is enough because each ID is read and inserted before the next row is
  // fetched.
  if (FAILED(NarrowFilterToIds()) || FAILED(table_->Search(filter_.Get(), VARIANT_TRUE, cursor.Reset())) || !cursor)
    return E_FAIL;
  return writes.End(InsertIdsFromCursor(option == kSelectionOptionOnlyOne, cursor.Get()));
}

HRESULT Selection::DeleteStored() {
  // Makes the call harmless for held rows and for a selection that has not been stored.
  if (holdsRows_ || !store_ || !idTable_ || selectionId_ < 0) return S_OK;
  const StoredNames names(idTable_.Get());
  String members;
  members.Format(u"DELETE FROM %s WHERE %s = %ld", names.table, names.selectionId, selectionId_);
  InterfacePtr<IStoredRow> row;
  StoreWrites writes;
  if (FAILED(writes.Begin(store_.Get()))) return E_FAIL;
  HRESULT hr = Execute(members);
  // The selection row goes last, after its members, and is reached through the ID it shares with
  // them.
  if (SUCCEEDED(hr)) hr = selections_ ? selections_->GetRow(selectionId_, row.Reset()) : E_FAIL;
  if (SUCCEEDED(hr)) hr = row->Delete();
  if (FAILED(hr)) {
    // Members and selection row should disappear together, so this is the place where a started
    // transaction is undone instead of committed.
    writes.Abort();
    return E_FAIL;
  }
  if (FAILED(writes.Commit())) return E_FAIL;
  // The store members are left as they are; RestartStored and StoreHeldRows follow this call with
  // ForgetStore.
  count_ = 0;
  return S_OK;
}
