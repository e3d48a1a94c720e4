// EditSession: the edit session of one table or object class (creatable, CLSID_EditSession, and
// the same class under CLSID_EditSessionPeer). An object class makes one when it starts editing,
// binds it to its own IRowTable (BindTable), starts it (BeginSession), routes its row traffic and
// its edit-operation notifications to it while editing, and stops it (EndSession) and releases it
// when editing ends. A session serves one editing period.
//
// The session keeps the edits in a delta table beside the base table (edit_session_delta.h for its
// name and columns), made at the first row operation that needs it (PrepareDelta) and deleted when
// the session stops. It works in the database variant, or in the file variant when the base
// table's workspace keeps no system tables (IWorkspace::SkipsDictionaryLookups TRUE); the variant is
// fixed at binding.
//
// The session binds, starts and stops inside a workspace transaction, prepares its delta table
// (removing a stale one) and answers the schema operations of IRowTable from the base table. Rows
// it creates, the class's set writes and its update and insert cursors write the delta table; its
// searches read the base rows merged with the delta rows (edit_session_rows.cpp). Stopping saves
// the delta rows into the base table, with the change log in GDB_ReplicaChanges in the database
// variant, or discards them (edit_session_save.cpp).
// Edit operations with history on open levels of a fixed stack (the undo depth) holding the prior
// states of the delta rows they changed (CapturePriorState); undo writes those states back into the
// delta table, redo the states the undo replaced (edit_session_history.cpp).
//
// Failures are answered by return code, the deeper step's error information left as it reported
// it; the session reports its own only for a row GetRow does not find and a created row past the
// last object ID (file variant). Not copyable; used by the one class that made it, in its apartment.
//
// Choices:
// - One class for both class IDs: the variant (database or file) follows the workspace's
//   `SkipsDictionaryLookups` flag, read at binding.
// - A table found under the delta name is dropped as stale only when its first three fields are
//   `DELTA_ID`, `DELTA_ISNEW`, `DELTA_ISDELETED`; any other table of that name fails the
//   preparation (E_FAIL) and is left as it is.
// - The delta table lives in the workspace that `IDeltaWorkspaceSource` names, else in the base
//   table's workspace.
// - Row operations that write (`edit_session_rows.cpp`): `CreateRow` builds a row of the class,
//   written nowhere but the delta table until the save: in the database variant under an object ID
//   the base table reserves for good (`IObjectIdReservation`, on an insert cursor of the class's
//   storage), its required fields holding placeholders ("", 0, an empty geometry of the field's
//   type, an empty blob); in the file variant under the next created-row ID (text " ", an empty
//   envelope for a shape); nullable fields NULL in both (defaults are the caller's to set, through
//   the row's InitDefaultValues, as an insert cursor's unset values are written NULL). The new-row
//   delta state follows, with the "did not exist" capture. `InsertCreatedRow` does the same for an
//   insert cursor (the ID reserved through its base insert cursor). So a session that never ends
//   (a crashed program) leaves nothing in the base table, other connections see no created row
//   before the save, and a created row is written once. `StoreRowSet` and `DeleteRowSet` (the class's set
//   writes) update the delta row, or write the first delta state of a stored row and capture its
//   stored state (flags 0, 0) for undo; the delta row is always read whole, so that the capture is
//   whole. In the file variant a base row's first delta state puts its ID into the edited-ID set;
//   after a cancelled operation (whose delta rows the workspace rolls back) the next cursor has the
//   set made anew from the delta rows left. Every write takes a buffer's or row's values by the
//   names of its own fields (`FieldsByName`, as the class's writes outside a session do), so a row
//   made before a field of the class was added or deleted is written, captured and undone alike.
// - Reads and cursors (`edit_session_rows.cpp`): `Search` opens the search cursor in mode 1 (before
//   the first edit without a delta table: the base rows alone), `OpenMergedCursor` in the caller's
//   mode, both through `OpenEditSearchCursor`; `GetRow` is the first row such a search finds by ID
//   (E_FAIL for a row deleted in the session, with the error information of a missing row,
//   0x80040952); `Update` and `Insert` open `EditUpdateCursor` and `EditInsertCursor` after
//   preparing the delta table. The session answers `IClassSetOperations` for classes that keep no
//   dictionary records: their single-row and set writes go to `StoreRowSet` and `DeleteRowSet`, the
//   rest E_NOTIMPL (such a class counts its rows by search meanwhile).
// - `EditInsertCursor` passes each insert to `InsertCreatedRow` with the base and delta insert
//   cursors it opened once, then grows the class's extent by the new shape (the buffer's
//   `IRowEditState`, else its `IFeatureRow`: a class's feature buffer answers only the latter),
//   tells the class's topology (`ITopologyMemberForward`: begin, end, flush, created) once
//   notifications were started, and feeds the new IDs to a filled spatial cache
//   (`IClassSearchImpl::LoadFeaturesIntoCache`): every insert without buffering, batches of 200 and
//   `Flush` with it. Its destruction hands the IDs still collected to the cache rather than
//   dropping them.
// - `EditUpdateCursor` copies the selected base rows the session has not edited into the delta
//   table when it opens (the database variant leaves the others out by the `NOT IN` sub-query, the
//   file variant by the edited-ID set, which it fills), then walks the delta rows that are not
//   deleted as rows of the class (`DeltaRowBuilder`), capturing each one's prior state when history
//   is on. A base read that fails during the copy fails the opening (E_FAIL) rather than ending the
//   copy early. `UpdateRow` writes the caller's values into the delta row value by value, each by
//   its own field's name (`WriteDeltaCell`), so that the delta table's cursor sees them as changed; `DeleteRow` sets
//   `DELTA_ISDELETED`. The topology hears of changes (`RowChanged`) and, for feature classes, of
//   deleted shapes with their envelope taken from the delta row's shape (`ShapeDeleted`).
// - Saving and discarding (`edit_session_save.cpp`), inside `EndSession`'s transaction: base rows
//   are addressed by `ObjectIdListClause` (the base object-ID field through `SqlNameQuoter`, IDs
//   through `SqlIdList`, at most 30 per list; the file variant's deletions in one list) and written
//   through the class's own update and insert cursors (`IClassRowIO`). Both variants append created
//   rows under the IDs the session handed out (`ICursorNotifyControl::InsertWithPresetId`; a cursor
//   without it must give the same ID), flush the insert cursor, and delete only base rows deleted
//   in the session (`DELTA_ISNEW` = 0). The database variant writes the five change-
//   log statements through `ExecuteSQL` with every name delimited, before it rewrites any base row:
//   a base row edited and kept is logged as updated only when its delta row differs from it in some
//   value (an edit undone or put back logs nothing). Each statement's answer is taken, and any
//   failure fails the save: `EndSession` aborts its own transaction (a caller's stays open), keeps
//   the delta table and stays callable. Discarding writes nothing to the base table.
// - Undo and redo (`edit_session_history.cpp`): a fixed stack of levels, one per operation started
//   with history on; `CapturePriorState` keeps a copy of every cell of a delta row in the open
//   level. Undo finds the level's delta rows by the copied object-ID column (the provider's
//   quoting, `SqlIdList`), takes a redo copy of each, writes the earliest captured state back and
//   lists the row as deleted or changed (`IEditSessionState`); redo writes the first redo copy of
//   each row. Cells are copied by position (`IRowDirectValues::SetValueDirect`, else `PutValue`). A
//   level of more than 500 captures reaches its rows through a selection of their `DELTA_ID`s (the
//   delta class's `Select`, `AddList`, `Update`) instead.
// - Search cursors (`OpenEditSearchCursor`, for the session's search operations): modes 1 all rows
//   as edited, 2 unedited base rows, 3 edited rows, 4 rows created in the session. The sub-query
//   cursor leaves out the base rows the delta table holds with `<base>.<oid> NOT IN ( SELECT <oid>
//   FROM <delta> )` (names delimited by the provider's quoting; a full recycling search instead
//   passes over the IDs of the session's `EditedIdList`, read again only once the workspace's change
//   stamp moved), then reads the delta rows through
//   the class while its derived-class reference is a query definition over the delta table; for
//   that read a copy of the filter names the delta table in its qualified sub-fields and loses the
//   qualifiers of its where clause's column names (found by the where-clause scanner, never inside
//   literals). The merge cursor drops base rows whose IDs are in the session's set of edited IDs
//   and builds the delta rows into rows of the class (`DeltaRowBuilder`); like the update cursor,
//   it sets the caller's filter's sub-fields to "*". Every read of the delta table
//   (`EditCursorBase::DeltaFilter`, the merge and update cursors') drops the qualifiers of the
//   where clause's column names as the sub-query cursor does, since a name qualified by the base
//   table names no column of the delta table. A delta row whose cells cannot be copied into a new
//   row fails the fetch (E_FAIL) and is not handed out.
// - `CaptureCreatedRowState` keeps the "did not exist" state of a row created in an operation (both
//   flags 1), which creating a row in an operation calls: undo leaves such a row created and
//   deleted and lists it as deleted.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "com/interface_ptr.h"
#include "com/object_base.h"
#include "editing/edited_id_list.h"
#include "interfaces/classes.h"
#include "interfaces/editing.h"
#include "interfaces/tables.h"
#include "interfaces/workspace.h"
#include "schema/fields_by_name.h"
#include "schema/flat_id_set.h"
#include "wendle/string.h"

class SqlNameQuoter;
struct IClassRowIO;
struct IFieldList;
struct IObjectSet;
struct IObjectSetByClass;
struct IRowValues;

class EditSession final
    : public ComObject<IDeltaEditSession, IRowTable, IEditSessionState, IClassSetOperations, IEditSessionSave,
                       IEditSessionUndo, IEditSessionUnit> {
 public:
  explicit EditSession(IUnknown* outer) : ComObjectOn(outer) {}
  ~EditSession() override;

  // IDeltaEditSession.
  // VARIANT_TRUE. S_OK; E_POINTER.
  HRESULT QueryEditing(VARIANT_BOOL* editing) override;
  // Starts editing: the history flag, the base table's workspace, in the file variant the count of
  // stored rows and a spatial index on the shape field (its answer ignored), the undo depth the
  // workspace gives (IUndoDepthSource). S_OK; E_FAIL before BindTable or when the workspace or the
  // file variant's row count cannot be read.
  HRESULT BeginSession(VARIANT_BOOL historyEnabled) override;
  // Stops editing. Without a prepared delta table S_OK at once. Else inside a transaction the
  // session starts (when the workspace answers IWorkspaceTransactions; one already open is left to
  // its starter) the edits are saved (`save` exactly VARIANT_TRUE) or discarded, the transaction
  // committed and the delta table deleted. Saving deletes the base rows of deleted delta rows and
  // rewrites those of the others, in lists of at most 30 IDs (the file variant deletes in one
  // list), and appends created rows under the IDs it handed out; the database variant writes the
  // change log first. Discarding leaves the base table as it is.
  // E_FAIL when the transaction cannot start or commit, or a step of the save or discard fails (a
  // change-log statement included); E_ACCESSDENIED or kObjectLocked when the database refuses one of
  // these for want of rights or for another connection's lock (FlattenedFailure): the session's own
  // transaction is aborted, the delta table kept and the session stays bound, so that EndSession can
  // be called again.
  HRESULT EndSession(VARIANT_BOOL save) override;
  // IEditSessionSave: EndSession's two halves, so that the save of several sessions commits once.
  // WriteSavedEdits saves the edits as EndSession does, in the transaction EndSession would use,
  // and keeps the delta table and every other state (S_OK at once without a delta table);
  // EndSavedSession then deletes the delta table (a failure left to the next session) and lets go
  // of it. The session stays bound either way.
  HRESULT WriteSavedEdits() override;
  HRESULT EndSavedSession() override;
  // IEditSessionUndo: UndoLevel's and RedoLevel's two halves, so that the undo of several sessions
  // commits once. WriteUndoOrRedo writes the level back as they do, in the transaction they would
  // use, and answers as they do, keeping what the write left (PreparedLevel) and changing nothing
  // else; EndUndoOrRedo then takes it (the redo captures of an undo, the IDs it left deleted and
  // changed, the level stepped) or forgets it. An operation begun in between forgets it too.
  HRESULT WriteUndoOrRedo(VARIANT_BOOL redo) override;
  HRESULT EndUndoOrRedo(VARIANT_BOOL committed) override;
  // No effect; S_OK.
  HRESULT FlushPending() override;
  // Opens an edit operation: S_FALSE when one is open. With history on it opens an undo level
  // (dropping the undone levels, or the oldest level of a full stack) and counts the operation.
  HRESULT BeginOperation() override;
  // No effect; S_OK.
  HRESULT FlushOperation() override;
  // Closes the open operation; its level stays. S_FALSE without one.
  HRESULT CompleteOperation() override;
  // Closes the open operation and drops its level; delta rows are not rewritten (the workspace
  // rolls its writes back). When the delta table was first prepared inside the operation, the next
  // row operation prepares it again. S_FALSE without an open operation.
  HRESULT CancelOperation() override;
  // Whether a level can be undone / redone. S_OK; E_POINTER.
  HRESULT CanUndoLevel(VARIANT_BOOL* can) override;
  // Writes the prior states of the current level back into the delta table and steps down. S_OK;
  // S_FALSE with nothing to undo (or a level without captures, still stepped over); E_FAIL inside
  // an operation, with history off, or when a delta row cannot be read or written (E_ACCESSDENIED or
  // kObjectLocked as the database refused it: FlattenedFailure). The level is written all or
  // nothing, in a transaction of the session's own: a failure leaves the delta rows, the levels and
  // IEditSessionState as they were, so that the undo can be tried again. Inside a transaction the
  // caller opened, the rows written before the failure stay in it until the caller aborts.
  HRESULT UndoLevel() override;
  HRESULT CanRedoLevel(VARIANT_BOOL* can) override;
  // Writes back the states the undo of the next level replaced and steps up; answers as UndoLevel.
  HRESULT RedoLevel() override;
  // Turn history recording off and on. S_OK; E_FAIL inside an operation (recording unchanged).
  HRESULT SuspendHistory() override;
  HRESULT ResumeHistory() override;
  // Binds the session to `table`: the variant, the object-ID field, in the file variant an empty set
  // of edited IDs, in the database variant the change-log mode. S_OK; E_POINTER for null; E_FAIL
  // when the table answers no IDataset, or its workspace or the system-table flag cannot be read.
  HRESULT BindTable(IRowTable* table) override;
  // A row created through an insert cursor of the session (edit_session_rows.cpp): its object ID
  // into *id (VT_I4; `id` may be null), its new-row delta state (`values` in base-field positions,
  // empty ones as NULL) through `deltaInsert`, and with history on its "did not exist" state. The
  // database variant reserves the ID through `baseInsert` (IObjectIdReservation), the file variant
  // hands out the next created-row ID; neither writes a base row. The change-log cursor is ignored.
  // S_OK; E_FAIL when the delta table cannot be prepared, a cursor the variant needs is null, or a
  // write fails (a reserved ID stays taken); E_ACCESSDENIED when the database refuses a step for want
  // of rights (FlattenedFailure).
  HRESULT InsertCreatedRow(IRowValues* values, VARIANT* id, IRowCursor* baseInsert, IRowCursor* deltaInsert,
                           IRowCursor* changeLogInsert) override;
  // Inside an operation with history on, keeps a copy of every cell of `deltaRow` (a row of the
  // delta table about to change) in the operation's level; the change-log cursor is ignored. S_OK
  // (also outside an operation or with history off: nothing kept); E_POINTER for a null row; E_FAIL
  // without a delta table or when the copy cannot be made.
  HRESULT CapturePriorState(IStoredRow* deltaRow, IRowCursor* changeLogInsert) override;
  // The first delta state of an edited base row through `deltaInsert`: each base field's value in
  // `values`, or where that is empty the value of `baseRow` (may be null: then empty), both flags 0.
  // S_OK; E_POINTER for null `values` or cursor; E_FAIL when the delta table cannot be prepared (its
  // preparation's E_ACCESSDENIED as it came) or a value or the insert fails.
  HRESULT InsertEditedRow(IRowValues* values, IStoredRow* baseRow, IRowCursor* deltaInsert) override;
  // The first delta state of a deleted base row through `deltaInsert`: the base row's values,
  // DELTA_ISNEW 0, DELTA_ISDELETED 1. Answers as InsertEditedRow.
  HRESULT InsertDeletedRow(IStoredRow* baseRow, IRowCursor* deltaInsert) override;
  // The session's search cursor in `mode` (kEditSearchAll ... kEditSearchInserted, passed through):
  // the merge cursor in the file variant, the sub-query cursor in the database variant
  // (OpenEditSearchCursor). S_OK; E_POINTER; the construction's failure (*cursor null).
  HRESULT OpenMergedCursor(LONG mode, IRowFilter* filter, VARIANT_BOOL recycling, IRowCursor** cursor) override;

  // IRowTable. The thirteen schema operations and CreateRowBuffer answer the base table's answers
  // (E_FAIL before BindTable). The row operations are the edited view's (edit_session_rows.cpp):
  // CreateRow as above; GetRow the row of the ID as Search finds it (E_FAIL when there is none, a
  // deleted row included, with the missing row's code 0x80040952 reported; a search the database
  // refuses for want of rights E_ACCESSDENIED); Search the search cursor in mode kEditSearchAll (without a delta table
  // the base rows alone); Update and Insert OpenUpdateCursor and OpenInsertCursor. GetRows and
  // RowCount E_NOTIMPL. UpdateSearchedRows and DeleteSearchedRows prepare the delta table (E_FAIL
  // when that fails), then E_NOTIMPL. Select E_FAIL.
  HRESULT FindField(BSTR name, LONG* position) override;
  HRESULT Fields(IFieldList** fields) override;
  HRESULT Indexes(IIndexList** indexes) override;
  HRESULT AddField(IFieldDefinition* field) override;
  HRESULT DeleteField(IFieldDefinition* field) override;
  HRESULT AddIndex(IIndexDefinition* index) override;
  HRESULT DeleteIndex(IIndexDefinition* index) override;
  HRESULT HasOID(VARIANT_BOOL* has) override;
  HRESULT OIDFieldName(BSTR* name) override;
  HRESULT ClassID(IUID** classId) override;
  HRESULT ExtensionClassID(IUID** classId) override;
  HRESULT Extension(IUnknown** extension) override;
  HRESULT ExtensionProperties(IPropertyCollection** properties) override;
  HRESULT CreateRow(IStoredRow** row) override;
  HRESULT GetRow(LONG oid, IStoredRow** row) override;
  HRESULT GetRows(VARIANT oids, VARIANT_BOOL recycling, IRowCursor** cursor) override;
  HRESULT CreateRowBuffer(IRowValues** buffer) override;
  HRESULT UpdateSearchedRows(IRowFilter* filter, IRowValues* buffer) override;
  HRESULT DeleteSearchedRows(IRowFilter* filter) override;
  HRESULT RowCount(IRowFilter* filter, LONG* count) override;
  HRESULT Search(IRowFilter* filter, VARIANT_BOOL recycling, IRowCursor** cursor) override;
  HRESULT Update(IRowFilter* filter, VARIANT_BOOL recycling, IRowCursor** cursor) override;
  HRESULT Insert(VARIANT_BOOL useBuffering, IRowCursor** cursor) override;
  HRESULT Select(IRowFilter* filter, LONG selectionType, LONG option, IWorkspace* workspace,
                 IObjectIdSelection** selection) override;

  // IClassSetOperations: the writes of a class that keeps no dictionary records while it edits.
  // NotifiedStoreRow and NotifiedStoreSet answer StoreRowSet (a row as a set of one), the two
  // deletes DeleteRowSet; the other operations E_NOTIMPL.
  HRESULT DeleteObjectsOneByOne(IObjectSet* objects) override;
  HRESULT DeleteSetWithParts(IObjectSet* objects) override;
  HRESULT MoveSet(IObjectSet* objects, IImportedGeometry* offset) override;
  HRESULT RotateSet(IObjectSet* objects, IPointCoords* origin, double angle) override;
  HRESULT StoreSetWithMessages(IObjectSet* objects) override;
  HRESULT NotifiedStoreRow(IStoredRow* row) override;
  HRESULT NotifiedStoreSet(IObjectSet* rows) override;
  HRESULT NotifiedDeleteRow(IStoredRow* row) override;
  HRESULT NotifiedDeleteSet(IObjectSet* rows) override;
  HRESULT NotifiedUpdateCursor(IRowFilter* filter, VARIANT_BOOL recycling, IRowCursor** cursor) override;
  HRESULT NotifiedInsertCursor(VARIANT_BOOL useBuffering, IRowCursor** cursor) override;

  // IEditSessionState: VARIANT_TRUE after an undo or redo until the next operation starts; the IDs
  // it left deleted and the others it changed, in the order met. RemovedIds and ChangedIds copy the
  // list into `ids`: E_INVALIDARG when `count` is below the list's size, E_POINTER for a null array
  // with IDs to copy.
  HRESULT IsActive(VARIANT_BOOL* active) override;
  HRESULT RemovedIdCount(LONG* count) override;
  HRESULT RemovedIds(LONG count, LONG* ids) override;
  HRESULT ChangedIdCount(LONG* count) override;
  HRESULT ChangedIds(LONG count, LONG* ids) override;

  // IEditSessionUnit: a unit marks the open level's captures, the capture sequence and whether the
  // delta table was prepared; a unit not kept drops the captures taken since, lets the edited IDs
  // be read anew from the delta rows left (file variant: RefreshEditedIds; database variant: the
  // delta IDs of full searches) and, when the delta table was first prepared inside it, prepares it
  // again at the next row operation, as a cancelled operation does.
  HRESULT BeginUnit() override;
  HRESULT EndUnit(VARIANT_BOOL kept) override;

  // Inside an operation with history on, keeps the "did not exist" state of a row created in it:
  // the created row's base values (`values`, by name: BaseCellsOf; empty ones as NULL) under the
  // copied object ID `newId`, both delta flags 1, in a delta row buffer whose own ID is `deltaId`
  // (the new delta row's), so that undo leaves the row created and deleted. S_OK (also outside an
  // operation or with history off); E_POINTER; E_FAIL without a delta table or when the copy fails.
  HRESULT CaptureCreatedRowState(IRowValues* values, LONG newId, LONG deltaId) noexcept;
  // As CaptureCreatedRowState with both delta flags `flags`: 1 a row that did not exist, 0 a base
  // row as stored (the state before its first delta row).
  HRESULT CaptureRowState(IRowValues* values, LONG newId, LONG deltaId, SHORT flags) noexcept;
  // Writes the rows of `rows` that answer IStoredRow (others are skipped) into the delta table: the
  // values set in each row (not empty) that differ from its delta row's, or, for a base row without
  // one, its first delta state (its unset values from the stored row): one statement per row. Inside an operation with history on, the
  // prior state of each delta row changed is kept for undo. S_OK; E_POINTER for null; E_FAIL when
  // the delta table cannot be prepared, the set cannot be reset, a row without a delta row is not
  // stored, or a read or write fails (the rows before it stay written); E_ACCESSDENIED when the
  // database refuses a read or write for want of rights (FlattenedFailure).
  HRESULT StoreRowSet(IObjectSet* rows) noexcept;
  // Marks the delta row of each row of `rows` deleted, or for a base row without one writes its
  // first delta state as deleted; prior states kept as StoreRowSet does. Answers as StoreRowSet.
  HRESULT DeleteRowSet(IObjectSet* rows) noexcept;
  // The session's insert cursor (EditInsertCursor): prepares the delta table first. `useBuffering`
  // counts only as exactly VARIANT_TRUE. S_OK; E_POINTER; E_FAIL when the delta table cannot be
  // prepared or the cursor cannot be made (*cursor null); the preparation's E_ACCESSDENIED as it came.
  HRESULT OpenInsertCursor(VARIANT_BOOL useBuffering, IRowCursor** cursor) noexcept;
  // The session's update cursor (EditUpdateCursor) over the rows `filter` selects: prepares the
  // delta table first. S_OK; E_POINTER; E_FAIL when the delta table cannot be prepared or the cursor
  // cannot be made (*cursor null); E_ACCESSDENIED when the database refuses the preparation or the
  // cursor's reads or writes for want of rights (FlattenedFailure).
  HRESULT OpenUpdateCursor(IRowFilter* filter, VARIANT_BOOL recycling, IRowCursor** cursor) noexcept;
  // The number of edit operations started with history on (-1 before the first). S_OK; E_POINTER.
  HRESULT GetOperationCount(LONG* count) const noexcept;
  // Whether the session works in the file variant (fixed at binding).
  bool FileVariant() const noexcept { return fileVariant_; }
  // Whether the delta table is prepared.
  bool DeltaReady() const noexcept { return deltaReady_; }
  // The delta table the session holds, or null; no reference added.
  IRowTable* DeltaTable() const noexcept { return deltaTable_.Get(); }
  // File variant: the ID base of created rows (the stored rows when editing started).
  LONG NewRowIdBase() const noexcept { return newRowIdBase_; }
  // The number of undo levels in effect.
  LONG UndoDepth() const noexcept { return undoDepth_; }
  // The undo-stack positions: the highest level holding an operation, the level the next undo
  // undoes; -1 when the stack is empty.
  LONG TopLevel() const noexcept { return topLevel_; }
  LONG CurrentLevel() const noexcept { return currentLevel_; }
  // The change-log mode found at binding: 0 none, 1 object class, 2 relationship class.
  LONG ChangeLogMode() const noexcept { return changeLogMode_; }
  // The delta table's name for the bound table (edit_session_delta.h). S_OK; E_FAIL before
  // BindTable or when the table's names cannot be read; E_OUTOFMEMORY.
  HRESULT DeltaName(String* name) const noexcept;
  // Prepares the delta table when it is not prepared: removes a stale one of the same name (only a
  // table whose first three fields are the delta columns; any other table of that name fails the
  // preparation and is left alone), creates the table with its indexes and the delta row buffer.
  // S_OK; E_FAIL when a step fails (the session stays unprepared), E_ACCESSDENIED when the database
  // refuses the removal or the creation for want of rights (FlattenedFailure).
  HRESULT PrepareDelta() noexcept;

 private:
  // The base table's workspace once the session has begun; E_FAIL before. The session holds no
  // reference to it: an edited class held by none but its session lets go of its workspace, and
  // the session must not keep it (providers/sqlite/sqlite_object_class.cpp).
  HRESULT SessionWorkspace(InterfacePtr<IWorkspace>& workspace) const noexcept;
  HRESULT DeltaWorkspace(InterfacePtr<IWorkspace>& workspace) const noexcept;
  HRESULT CreateDelta(IWorkspace* deltaWorkspace, const String& name) noexcept;
  HRESULT RowIO(InterfacePtr<IClassRowIO>& rowIO) const noexcept;

  // Row operations (edit_session_rows.cpp).
  // The ID of the next created row: in the file variant the next created-row ID (taken once the
  // caller sets newRowIdBase_ to it), in the database variant an ID the base table reserves through
  // `baseInsert` (an insert cursor of the class's storage). S_OK; E_FAIL (FlattenedFailure);
  // kUnderlyingDatabaseError, reported, when the file variant's IDs reached 2147483647.
  HRESULT NextCreatedRowId(IRowCursor* baseInsert, LONG* id) noexcept;
  // A created row: a row of the class under `id`, not stored, its required cells holding the
  // variant's placeholders, its nullable ones NULL. S_OK; E_FAIL.
  HRESULT NewCreatedRow(LONG id, InterfacePtr<IStoredRow>& row) noexcept;
  // Inserts through `deltaInsert` the new-row delta state of the row `id` holding `values`; its
  // DELTA_ID into *deltaId. S_OK; E_FAIL (FlattenedFailure).
  HRESULT WriteNewDeltaRow(IRowValues* values, LONG id, IRowCursor* deltaInsert, LONG* deltaId) noexcept;
  // The values of `values` (a buffer or row, perhaps made before a field of the class was added or
  // deleted) as cells of the base fields the delta table was laid out from, each by its own field's
  // name (FieldsByName, the rule of the class's writes outside a session): VT_EMPTY where it gives
  // none; a changed value whose field the class no longer has is refused. S_OK; kFieldNotFound or the
  // row's failure, reported against IRowTable; E_OUTOFMEMORY.
  HRESULT BaseCellsOf(IRowValues* values, std::vector<Variant>* cells) noexcept;
  // Writes into `buffer` (a delta row buffer) the state of row `id`: the base values of `values` by
  // name (BaseCellsOf; empty ones as NULL; the object-ID field left out) and the copied object ID
  // `id`, then the two flags. S_OK; BaseCellsOf's refusal; E_FAIL.
  HRESULT WriteRowState(IRowValues* values, LONG id, SHORT isNew, SHORT isDeleted, IRowValues* buffer) noexcept;
  // Keeps the "did not exist" state of a row just created, when history is on. S_OK; E_FAIL.
  HRESULT CaptureCreation(IRowValues* values, LONG id, LONG deltaId) noexcept;
  // Inserts through `deltaInsert` the first delta state of base row: each base field's value of
  // `values`, or where that is empty of `fallback` (may be null), both by name (BaseCellsOf),
  // DELTA_ISNEW 0, DELTA_ISDELETED `deleted`; its DELTA_ID into *deltaId. File variant: the row's ID
  // joins the edited IDs. S_OK; E_FAIL (FlattenedFailure; a refusal of BaseCellsOf in the error
  // information).
  HRESULT WriteFirstDeltaState(IRowValues* values, IRowValues* fallback, SHORT deleted, IRowCursor* deltaInsert,
                               LONG* deltaId) noexcept;
  // Writes the first delta state of the stored base row `id` (its unset values from the stored row
  // when `values` is given, else deleted) and keeps its stored state for undo. S_OK; E_FAIL, or
  // E_ACCESSDENIED (FlattenedFailure).
  HRESULT WriteFirstStateOfBaseRow(LONG id, IRowValues* values) noexcept;
  // Points lookupFilter at the row `id` of `table` and reads `subFields` of it.
  HRESULT AimLookup(IRowTable* table, LONG id, const OLECHAR* subFields) noexcept;
  // An insert cursor over the delta table, without buffering. S_OK; E_FAIL (FlattenedFailure).
  HRESULT OpenDeltaInsert(InterfacePtr<IRowCursor>& cursor) noexcept;
  // The delta row of base row `id` (all columns) opened for update with its prior state kept: S_OK
  // with the row and its cursor; S_FALSE when the ID has no delta row; E_FAIL (FlattenedFailure).
  HRESULT OpenDeltaRowOf(LONG id, InterfacePtr<IRowCursor>& cursor, InterfacePtr<IStoredRow>& row) noexcept;
  // The stored base row `id` with all fields. S_OK; E_FAIL when it cannot be read or is absent
  // (FlattenedFailure).
  HRESULT FetchBaseRow(LONG id, InterfacePtr<IStoredRow>& row) noexcept;
  // `row` as a set of one. S_OK; E_POINTER; E_FAIL.
  static HRESULT SetOfOne(IStoredRow* row, InterfacePtr<IObjectSet>& set) noexcept;
  // Prepares the delta table and calls `each` for every member of `rows` that is a stored row, until
  // one fails. S_OK; E_POINTER; E_FAIL, or E_ACCESSDENIED (FlattenedFailure).
  HRESULT ForEachStoredRow(IObjectSet* rows, HRESULT (EditSession::*each)(IStoredRow*) noexcept) noexcept;
  // StoreRowSet's and DeleteRowSet's step for one row. S_OK; E_FAIL (FlattenedFailure).
  HRESULT StoreOneRow(IStoredRow* row) noexcept;
  HRESULT DeleteOneRow(IStoredRow* row) noexcept;
  // File variant: `id` is edited in the session from now on (the merged searches skip its base row);
  // when memory runs out the set is marked to be set anew.
  void MarkEdited(LONG id) noexcept;
  // File variant: after an operation was cancelled (its delta rows rolled back by the workspace), an
  // update cursor failed to open or an ID could not be noted, sets the edited IDs anew from the
  // delta rows left, before the next cursor reads them. S_OK; E_FAIL, E_OUTOFMEMORY (the set stays
  // to be set anew).
  HRESULT RefreshEditedIds() noexcept;
  // Saves (`save`) or discards the delta table's edits (edit_session_save.cpp). S_OK, or E_FAIL at
  // the first failing step (a base row's write the database refuses for want of rights:
  // E_ACCESSDENIED, FlattenedFailure); the delta table is never changed.
  HRESULT ApplyDelta(bool save) noexcept;
  // Adds an unnamed index over the shape field of a feature class whose shape field is a geometry
  // (searches by shape run against the base table in the file variant); the answer is not taken.
  void IndexShapeField() noexcept;

  // The save and the discard, step by step (edit_session_save.cpp). Each answers S_OK or E_FAIL.
  // The base rows of `ids` as a where clause over the base object-ID field (ObjectIdListClause).
  String BaseIdListClause(const std::vector<LONG>& ids, bool spaced) const;
  // Deletes the base rows of `ids` through the class's update cursor.
  HRESULT DeleteBaseRows(const std::vector<LONG>& ids, bool spaced);
  // Rewrites each base row of `ids` from its delta row in `batch` (keyed by object ID): every base
  // field from the delta row's cell 3 + i, written directly.
  HRESULT UpdateBaseRows(const std::vector<LONG>& ids, IObjectSetByClass* batch, bool spaced);
  // Inserts `created` (delta rows of created rows) into the base table under the object IDs the
  // session handed out, then flushes the insert cursor.
  HRESULT AppendCreatedRows(const std::vector<InterfacePtr<IRowValues>>& created);
  // Every row of the delta table, or those `where` picks with the sub-fields `subFields`.
  HRESULT SearchDelta(const OLECHAR* subFields, const String& where, bool recycling, InterfacePtr<IRowCursor>& cursor);
  HRESULT SaveDatabaseVariant();
  HRESULT SaveFileVariant();
  // The five change-log statements of the database variant, run before the base rows are
  // rewritten; the first failing one fails the save (E_FAIL, E_ACCESSDENIED: FlattenedFailure).
  HRESULT WriteChangeLog();
  // The SQL condition, over the delta table named `delta`, that a delta row holds every value of its
  // base row (nulls equal). S_OK; E_FAIL. Throws std::bad_alloc.
  HRESULT UnchangedBaseRowCondition(const SqlNameQuoter& quoter, const String& delta, String& condition);
  void ReleaseDelta() noexcept;
  // Runs `steps` (a save or discard of the edits, a level's undo or redo) inside a transaction the
  // session starts when the workspace answers IWorkspaceTransactions and has none open (one already
  // open is left to its starter, and so is what the steps wrote in it). The steps' answer; the
  // failure to start or commit the transaction (FlattenedFailure). When the steps or the commit
  // fail, the session's own transaction is rolled back: nothing of the steps stays.
  HRESULT RunInTransaction(const std::function<HRESULT()>& steps) noexcept;
  // Deletes the delta table (a failure dropped: the next session removes a table left behind) and
  // lets go of it.
  void DropDelta() noexcept;

  // Where a unit began (IEditSessionUnit).
  struct UnitMark {
    LONG level = -1;  // the level taking captures then (topLevel_)
    size_t captures = 0;
    LONG sequence = 0;
    bool deltaReady = false;
  };
  // Forgets what the session recorded since `mark`: the unit's writes were rolled back.
  void TakeBackUnit(const UnitMark& mark) noexcept;

  // One prior state of a delta row: every cell of the row, in a row buffer of the delta table.
  struct PriorStateCapture {
    LONG sequence = 0;
    InterfacePtr<IRowValues> values;
  };
  using LevelCaptures = std::vector<PriorStateCapture>;

  // The delta row buffer holding a copy of every cell of `row`. S_OK; E_FAIL.
  HRESULT CopyDeltaRow(IRowValues* row, InterfacePtr<IRowValues>& copy) noexcept;
  // Sizes both level lists for the undo depth in effect (levels beyond it are dropped).
  void SizeLevels();
  // Frees the captures of levels `level` up to the top of both lists and forgets the last undo or
  // redo.
  void DiscardLevelsFrom(LONG level) noexcept;
  // What writing a level back left: the states an undo replaced (the level's redo captures) and the
  // IDs it left deleted and changed.
  struct LevelWrite {
    LevelCaptures replaced;
    std::vector<LONG> deleted, changed;
  };
  // What WriteUndoOrRedo wrote and EndUndoOrRedo takes: the level, which way, what it left.
  struct PreparedLevel {
    LONG level = -1;
    bool redo = false;
    LevelWrite written;
  };
  // Writes the captures of `level` back into the delta table, all or nothing (RunInTransaction):
  // the undo list (earliest state of each row) or the redo list (first capture of each row), and
  // keeps what the writes left in preparedLevel_; the session's levels and IDs stay as they were
  // (EndUndoOrRedo takes them). S_OK; S_FALSE without captures (prepared all the same: the level
  // is stepped over); E_FAIL (or the database's refusal, FlattenedFailure), nothing prepared.
  HRESULT PrepareLevel(LONG level, bool redo) noexcept;
  // UndoLevel and RedoLevel: both halves of IEditSessionUndo, the second taken once the first
  // succeeded.
  HRESULT StepLevel(bool redo) noexcept;
  // PrepareLevel's writes of the delta rows of `ids` from `captures`, into `written`. S_OK; E_FAIL (or
  // the database's refusal, FlattenedFailure).
  HRESULT WriteLevel(const LevelCaptures& captures, const std::vector<LONG>& ids, bool redo,
                     LevelWrite& written) noexcept;
  // An update cursor over the delta rows of `captures` (whose copied object IDs are `ids`): an ID
  // list of the copied object-ID column, or above kLevelIdListLimit captures a selection of their
  // delta IDs. S_OK; E_FAIL (or the database's refusal, FlattenedFailure). Throws std::bad_alloc.
  HRESULT OpenLevelRows(const LevelCaptures& captures, const std::vector<LONG>& ids, bool redo,
                        InterfacePtr<IRowCursor>& cursor);
  // The most captures a level's rows are found by through an ID list.
  static constexpr size_t kLevelIdListLimit = 500;

  String oidFieldName_;
  InterfacePtr<IRowTable> baseTable_;
  InterfacePtr<IRowTable> deltaTable_;
  InterfacePtr<IRowValues> deltaRowBuffer_;
  InterfacePtr<IRowFilter> lookupFilter_;
  LONG oidCopyIndex_ = -1;
  LONG baseFieldCount_ = 0;
  std::vector<LONG> baseFieldTypes_;  // the base fields' types, read with the delta table's layout
  InterfacePtr<IFieldList> baseFields_;  // the base fields the delta table was laid out from
  FieldsByName baseCells_;               // where written values go among baseFields_ (BaseCellsOf)
  LONG operationCount_ = -1;
  LONG captureSequence_ = 0;
  LONG topLevel_ = -1;
  LONG currentLevel_ = -1;
  std::vector<LevelCaptures> undoLevels_ = std::vector<LevelCaptures>(30);
  std::vector<LevelCaptures> redoLevels_ = std::vector<LevelCaptures>(30);
  std::vector<LONG> deletedIds_, changedIds_;  // what the last undo or redo left deleted / changed
  bool historyApplied_ = false;
  std::optional<PreparedLevel> preparedLevel_;  // WriteUndoOrRedo's, until EndUndoOrRedo
  LONG undoDepth_ = 30;
  LONG newRowIdBase_ = 0;
  std::unique_ptr<FlatIdSet> editedIds_;  // file variant: the IDs edited in the session
  bool editedIdsStale_ = false;           // file variant: to be set anew from the delta rows (RefreshEditedIds)
  EditedIdList deltaIds_;                 // database variant: the delta table's IDs as full searches read them
  LONG changeLogMode_ = 0;
  bool inOperation_ = false;
  bool deltaReady_ = false;
  bool deltaReadyAtOperationStart_ = false;
  bool historyEnabled_ = true;
  bool fileVariant_ = false;
  bool begun_ = false;  // BeginSession found the workspace
  std::vector<UnitMark> units_;  // the open units, innermost last
};

// The class factory's creation function (module/object_map_rows.cpp).
ComObjectBase* CreateEditSession(IUnknown* outer);
