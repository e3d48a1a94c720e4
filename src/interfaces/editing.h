// The interfaces of edit sessions that other subsystems read. IEditSessionState is answered by an
// edit session and forwarded by the object classes to their session (E_FAIL when a class has none);
// the selections read it after the workspace announces an undo or redo, to drop the IDs the undo or
// redo left deleted. IWorkspaceEditing and IEditOperationState are answered by a workspace: whether
// it is being edited and whether an edit operation is open. IEditSessionSink is answered by what
// takes part in a workspace's edit session (object classes, feature datasets, networks,
// topologies). Declarations only; an edit session lives in its creator's apartment.
#pragma once

#include "ole/unknown.h"
#include "ole/variant.h"

KES_INTERFACE(IEditSessionState, "291d9373-5910-4726-a9a8-53d4ed90dde7");
struct IEditSessionState : IUnknown {
  // VARIANT_TRUE after an undo or redo, until the next edit operation starts.
  virtual HRESULT IsActive(VARIANT_BOOL* active) = 0;
  // The number of object IDs the last undo or redo left deleted (the first ID list).
  virtual HRESULT RemovedIdCount(LONG* count) = 0;
  // Copies the first ID list into `ids`, which holds at least `count` entries (count from
  // RemovedIdCount).
  virtual HRESULT RemovedIds(LONG count, LONG* ids) = 0;
  // The number and a copy of the other IDs the last undo or redo changed (the second ID list).
  virtual HRESULT ChangedIdCount(LONG* count) = 0;
  virtual HRESULT ChangedIds(LONG count, LONG* ids) = 0;
};

// Starting and stopping the editing of a workspace and its edit operations.
KES_INTERFACE(IWorkspaceEditing, "ef97fc95-823c-4f34-ab79-6c2063969358");
struct IWorkspaceEditing : IUnknown {
  // VARIANT_TRUE from StartEditing until StopEditing. E_POINTER.
  virtual HRESULT IsBeingEdited(VARIANT_BOOL* edited) = 0;
  virtual HRESULT StartEditing(VARIANT_BOOL withUndoRedo) = 0;
  virtual HRESULT StopEditing(VARIANT_BOOL save) = 0;
  virtual HRESULT StartEditOperation() = 0;
  virtual HRESULT StopEditOperation() = 0;
  virtual HRESULT AbortEditOperation() = 0;
};
using IWorkspaceEditState = IWorkspaceEditing;

// Whether an edit operation of the workspace is open.
KES_INTERFACE(IEditOperationState, "8827202c-933f-4926-a6b0-e8c52c102247");
struct IEditOperationState : IUnknown {
  // VARIANT_TRUE from StartEditOperation until StopEditOperation or AbortEditOperation. E_POINTER.
  virtual HRESULT IsInEditOperation(VARIANT_BOOL* open) = 0;
};
using IWorkspaceEditOperation = IEditOperationState;
using IWorkspaceEditOperationState = IEditOperationState;

// A participant of a workspace's edit session: the workspace's edit steps forwarded to it.
KES_INTERFACE(IEditSessionSink, "4385d4c6-c229-47f6-9e35-bcedc19e331a");
struct IEditSessionSink : IUnknown {
  virtual HRESULT IsBeingEdited(VARIANT_BOOL* edited) = 0;
  // Starts editing within the workspace's open edit session.
  virtual HRESULT StartEditing(VARIANT_BOOL withUndoRedo) = 0;
  virtual HRESULT StopEditing(VARIANT_BOOL save) = 0;
  // Writes the pending edits.
  virtual HRESULT FlushEdits() = 0;
  // Starts an edit operation; S_FALSE when the participant is not being edited.
  virtual HRESULT StartEditOperation() = 0;
  // The same as FlushEdits, in the slot after StartEditOperation that callers also use.
  virtual HRESULT FlushEditsInOperation() = 0;
  virtual HRESULT StopEditOperation() = 0;
  virtual HRESULT AbortEditOperation() = 0;
  virtual HRESULT HasUndos(VARIANT_BOOL* has) = 0;
  virtual HRESULT Undo() = 0;
  virtual HRESULT HasRedos(VARIANT_BOOL* has) = 0;
  virtual HRESULT Redo() = 0;
  virtual HRESULT DisableUndoRedo() = 0;
  virtual HRESULT EnableUndoRedo() = 0;
};
using IEditSessionSinkCompat = IEditSessionSink;

// A participant's end of the edit session when its workspace is freed: nothing can reach the session
// afterwards, so it is let go of whatever the discard answers. Answered by what holds a session of
// its own (object classes, attributed relationship classes) and forwarded by feature datasets.
KES_INTERFACE(IEditSessionAbandon, "2a41bce9-b1bf-44e3-a14d-90cdf2de28d1");
struct IEditSessionAbandon : IUnknown {
  // Discards the edits as StopEditing(FALSE); when that fails, the session is let go of all the same
  // and the file keeps what the discard could not remove, as a crash would leave it. S_OK, or the
  // discard's failure; the participant is not being edited afterwards either way.
  virtual HRESULT AbandonEditing() = 0;
};

// A participant's save in two steps, so that a workspace saves every participant of its session in
// one transaction (all or nothing). Answered by what holds a session of its own (object classes,
// attributed relationship classes and their EditSession, logical networks, topologies) and
// forwarded by feature datasets and geometric networks. The workspace calls FlushEdits on each
// participant first (outside the transaction: what it writes belongs to the session), then
// WriteSavedEdits on each inside the transaction, commits it, and only then EndSavedSession on each.
KES_INTERFACE(IEditSessionSave, "180efc74-3553-4fd8-9d06-f612092a010b");
struct IEditSessionSave : IUnknown {
  // Writes the session's edits into the tables, inside the caller's transaction (one of its own
  // when none is open), and changes nothing else: the participant stays editing with its edits,
  // undo levels and indexes, so that a save rolled back leaves the session as it was. S_OK (S_FALSE
  // when not being edited); the failure (what it wrote goes with the caller's roll-back).
  virtual HRESULT WriteSavedEdits() = 0;
  // Once the transaction of WriteSavedEdits committed: lets go of the session as StopEditing(TRUE)
  // does after its save, writing nothing more (a delta table it cannot drop is dropped by the next
  // session). S_OK (S_FALSE when not being edited); the participant is not being edited afterwards.
  virtual HRESULT EndSavedSession() = 0;
};

// The members a feature dataset drives in its edit session (its opened classes, topology tables
// included, its networks and its topologies), so that a workspace reaches each of them once, through
// the dataset, and never again on its own.
KES_INTERFACE(IEditSessionMembers, "ed2ea9d6-12a2-4dc1-819d-a8f0a701d681");
struct IEditSessionMembers : IUnknown {
  // The number of positions, EditMemberAt's bound. E_POINTER.
  virtual HRESULT EditMemberCount(LONG* count) = 0;
  // The member at `position` with a new reference: S_OK; S_FALSE and null for a member not opened
  // or deleted (it takes no part). E_POINTER; E_INVALIDARG out of range.
  virtual HRESULT EditMemberAt(LONG position, IUnknown** member) = 0;
};

// A participant's undo or redo in two steps, so that a feature dataset undoes or redoes every member
// in one transaction (all or nothing). Answered by object classes and their EditSession, logical
// networks and topologies, and forwarded by geometric networks. The dataset calls WriteUndoOrRedo on
// each member inside the transaction, then EndUndoOrRedo on each: committed once the transaction
// committed, else not.
KES_INTERFACE(IEditSessionUndo, "7852b94a-6226-4a60-a573-744e378c851b");
struct IEditSessionUndo : IUnknown {
  // Writes what Undo (Redo with `redo`) changes in the tables, inside the caller's transaction (one
  // of its own when none is open), and prepares what it changes in memory, changing nothing else:
  // the participant's undo and redo levels and what it holds stay as they were. It answers as Undo
  // or Redo: S_FALSE with nothing to step; the failure (what it wrote goes with the caller's
  // roll-back). Each call replaces what the last one prepared.
  virtual HRESULT WriteUndoOrRedo(VARIANT_BOOL redo) = 0;
  // Once the transaction of WriteUndoOrRedo committed (`committed`): takes the step it prepared, as
  // Undo or Redo does after its writes (the levels step, the caches follow), writing nothing; else
  // forgets it. S_OK; S_FALSE when nothing was prepared; a failure of the participant's memory
  // alone (its caches), the step taken all the same.
  virtual HRESULT EndUndoOrRedo(VARIANT_BOOL committed) = 0;
};

// One call's writes inside an edit session, run in a savepoint of the workspace (a write of many
// rows): what the session records of them in memory (prior states for undo, the edited IDs, a delta
// table it made) follows the savepoint, kept with it or taken back with its roll-back. Answered by
// an edit session; units nest, EndUnit ending the innermost open one.
KES_INTERFACE(IEditSessionUnit, "ae24eb8d-e1b1-4adf-9884-feb7f838a0e1");
struct IEditSessionUnit : IUnknown {
  // Opens a unit. S_OK; E_OUTOFMEMORY (none opened).
  virtual HRESULT BeginUnit() = 0;
  // Ends the innermost unit: `kept` keeps what the session recorded since it opened, else the
  // session forgets it, as the workspace rolled back the rows it wrote. S_OK; S_FALSE when none is
  // open.
  virtual HRESULT EndUnit(VARIANT_BOOL kept) = 0;
};

struct IRowValues;  // interfaces/rows.h

// What edit and provider cursors do beyond IRowCursor. InsertWithPresetId: an insert cursor stores
// `buffer` under the object ID already in its object-ID cell (IRowDirectValues::SetObjectID), as a
// class writes back rows it made while caching. StartClassNotifications: prepares the cursor before
// its first use (the class's notifications); S_OK when nothing is to prepare.
KES_INTERFACE(ICursorNotifyControl, "4814ce3b-bb4b-4182-b04c-1a42368eddf8");
struct ICursorNotifyControl : IUnknown {
  virtual HRESULT InsertWithPresetId(IRowValues* buffer) = 0;
  virtual HRESULT StartClassNotifications() = 0;
};
using ICursorExtension = ICursorNotifyControl;

// An insert cursor that gives out its table's next object ID without writing a row: the ID is
// taken for good (no later insert and no other connection gets it), and a row goes in under it
// later through InsertWithPresetId, or never. kNoOidField for a table without object IDs.
KES_INTERFACE(IObjectIdReservation, "c23e9202-65ba-45af-bfa7-94399e0f78c1");
struct IObjectIdReservation : IUnknown {
  virtual HRESULT ReserveObjectId(LONG* id) = 0;
};

struct IRowTable;   // interfaces/tables.h
struct IStoredRow;  // interfaces/rows.h
struct IRowCursor;  // interfaces/tables.h
struct IRowFilter;  // interfaces/filters.h

// The per-class edit session (EditSession, or EditSessionPeer for a workspace without system
// tables), made by the class that takes part in a workspace's edit session. Operations 1 to 14
// carry the meaning of IEditSessionSink's: QueryEditing, BeginSession (with undo and redo),
// EndSession (save), FlushPending and FlushOperation (no effect), BeginOperation,
// CompleteOperation, CancelOperation (the provider rolls the operation's writes back), CanUndoLevel,
// UndoLevel and RedoLevel (E_FAIL inside an operation or with history suspended; S_FALSE with
// nothing to undo or redo), CanRedoLevel, SuspendHistory and ResumeHistory (E_FAIL inside an
// operation). BindTable binds it to the class's table before BeginSession. The rest is the session's
// cursors' road into it. The object also answers IRowTable (the edited view of the table),
// IClassSetOperations (the class's set writes while editing) and IEditSessionState.
KES_INTERFACE(IDeltaEditSession, "b5f0a8d2-6c3e-4f17-8a9b-2d4e6f708192");
struct IDeltaEditSession : IUnknown {
  virtual HRESULT QueryEditing(VARIANT_BOOL* editing) = 0;
  virtual HRESULT BeginSession(VARIANT_BOOL historyEnabled) = 0;
  virtual HRESULT EndSession(VARIANT_BOOL save) = 0;
  virtual HRESULT FlushPending() = 0;
  virtual HRESULT BeginOperation() = 0;
  virtual HRESULT FlushOperation() = 0;
  virtual HRESULT CompleteOperation() = 0;
  virtual HRESULT CancelOperation() = 0;
  virtual HRESULT CanUndoLevel(VARIANT_BOOL* can) = 0;
  virtual HRESULT UndoLevel() = 0;
  virtual HRESULT CanRedoLevel(VARIANT_BOOL* can) = 0;
  virtual HRESULT RedoLevel() = 0;
  virtual HRESULT SuspendHistory() = 0;
  virtual HRESULT ResumeHistory() = 0;
  virtual HRESULT BindTable(IRowTable* table) = 0;
  virtual HRESULT InsertCreatedRow(IRowValues* values, VARIANT* id, IRowCursor* baseInsert, IRowCursor* deltaInsert,
                                   IRowCursor* changeLogInsert) = 0;
  virtual HRESULT CapturePriorState(IStoredRow* deltaRow, IRowCursor* changeLogInsert) = 0;
  virtual HRESULT InsertEditedRow(IRowValues* values, IStoredRow* baseRow, IRowCursor* deltaInsert) = 0;
  virtual HRESULT InsertDeletedRow(IStoredRow* baseRow, IRowCursor* deltaInsert) = 0;
  virtual HRESULT OpenMergedCursor(LONG mode, IRowFilter* filter, VARIANT_BOOL recycling, IRowCursor** cursor) = 0;
};
using IEditSessionControl = IDeltaEditSession;

// The edit-context object of an edit session, handed by a feature dataset to its member classes.
KES_INTERFACE(IEditContextLink, "1f8d17ba-6360-418f-97e6-0bfd2165e1f2");
struct IEditContextLink : IUnknown {
  virtual HRESULT AttachEditContext(IUnknown* context) = 0;
  virtual HRESULT WithdrawEditContext() = 0;
};
