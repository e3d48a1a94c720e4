// DirtyAreaManager: the keeper of one topology's dirty areas, the regions whose features changed since
// the topology was last validated there. The rows of the topology's dirty-area table
// ("T_<ID>_DirtyAreas": ObjectID, IsRetired, the polygon DirtyArea) are DirtyAreaFeatures; the
// manager merges new dirty polygons into the open row (IsRetired 0) until its polygon passes the
// vertex limit (the row is then retired and the next area opens a new row), subtracts validated
// areas from rows, answers the dirty region inside a geometry and enumerates rows.
//
// The topology creates one by class ID (CLSID_DirtyAreaManager) when it is made, calls Init with
// its feature dataset and its dirty-area table once it knows them, and reaches it for every
// dirty-area change: member-class edits, added classes and rules, validation. Outside an edit
// session with undo and redo every change is written to the table at once, through the rows' writer
// (ITopologyRowWriter); in an edit session with undo and redo the changed rows are kept in memory,
// each operation's changes recorded for undo and redo, and written when the edits are saved.
//
// Holds one reference on the feature dataset's spatial reference, none on the feature dataset or
// the dirty-area class (the dataset keeps its classes and the topology, and so this manager, alive).
// Geometry handed in is projected into that spatial reference before it is stored. One thread (the
// topology's apartment); not copyable.
//
// `DirtyAreaManager` keeps a topology's dirty areas in its dirty-area table: a recorded area (a
// polygon, or an envelope grown by ten times the cluster tolerance and made a rectangle) is projected
// into the feature dataset's spatial reference and merged into the open row (IsRetired 0); a row whose
// polygon passes "MaxDirtyAreaVertexCount" vertices (current user, default 250) is retired and the
// next area opens another. Outside an edit session every change is written at once. The topology
// makes one by class ID, connects it on first need and reaches it for `MarkAreaDirty`, its recording
// switch, its dirty-area class and its dirty region. Choices:
// - The dirty-area class is looked up by name through the dataset's `IUnfilteredClassLookup`, and
//   kept only when the lookup succeeded: before `Init`, or after a failed lookup, every operation that
//   needs the class fails (and the next one tries again) instead of working on no class. The lookup
//   sets the class's search flag (`ITopologyMemberSettings` option A); the classes keep no second
//   setting that it could clear (no class answers such an interface yet). Held without a count: the
//   dataset keeps its classes.
// - A new row is written through the class's insert cursor (`IClassRowWriter::WriteInsertCursor`)
//   with its polygon and retired flag in place: a row made by `CreateFeature` would be stored at once
//   with NULL in columns that refuse it. As the cursor takes coordinates as they come, the polygon is
//   snapped to the grid first, and an area outside the domain is refused there as it is when merged
//   (0x8004197D).
// - Geometry handed in is copied before it is grown, given the spatial reference or projected, so
//   the caller's geometry never changes.
// - `GetAllDirtyAreas` answers the union of every row's polygon in the dataset's spatial reference (an
//   empty polygon without rows); `GetDirtyArea` clips every row to the geometry and answers in the
//   geometry's spatial reference.
// - Areas that are neither polygons nor envelopes (points, lines) are refused with E_INVALIDARG.
// - Outside an edit session a call writes its rows in one transaction (inside the caller's, or an
//   edit operation's, when one runs): a removal over several rows, or a replacement, stores all of
//   them or, after a failure, none, with one commit. A recorded area is one row and one commit per
//   call: it is stored when the call answers, so callers recording many areas at once run them in a
//   transaction of their own, which writes them without a commit each.
// - In an edit session the open rows are cached when editing starts. With undo and redo, each edit
//   operation's additions and removals are recorded in a chain of `DirtyAreaChange` records (split by
//   the vertex limit and by kind), applied to the cached rows only and written at save, in one
//   transaction of the workspace (the caller's when one runs; committed also after a failed row, so
//   that a row written stays written), before the class's `FlushEdits`. `FlushEditsInOperation`, which
//   the workspace calls at the end of every operation, is the second entry of `StopEditOperation`: it
//   closes the record and writes nothing. A row the session needs is inserted with an empty polygon (the table's
//   columns refuse a row without values); one made by a discarded operation is deleted again at save,
//   so none of its areas is stored. Undo resets the cached
//   rows to their state when cached and replays the earlier operations; redo replays the next one.
//   Kept as written: `HasUndos` is FALSE at the first record and `HasRedos` with no current record,
//   although `Undo` and `Redo` act; a dirty area added between two operations is refused while the
//   closed record holds additions below the limit; recording outside an operation is
//   kEditOperationRequired. While tracking, the queries answer from the session's rows: the rows a
//   search finds join the cache (as read from the table), then `EnumDirtyAreas` takes every cached
//   row whose shape, as it stands in the session, meets the geometry (the stored shapes lag behind),
//   `EnumAllDirtyAreas` the cached rows the search found, and `GetDirtyArea`/`GetAllDirtyAreas` clip
//   and join every cached row; rows of discarded operations are left out. The enumerators hand out
//   the cached row objects, so a removal through them changes the session's rows.
// - The row an area goes into is the last open cached row not orphaned and not made by an operation
//   after the one recorded or replayed, and a row made while replaying counts as made by the
//   replayed operation: otherwise undo replayed earlier operations into a row of the undone one, which
//   the next operation orphans, and their areas were lost at save.
// - A workspace saves its participants at the end of every operation (`FlushEditsInOperation`, the
//   same as `FlushEdits`): the manager then stores its changed rows in the class's own session, and an
//   orphaned row, deleted at the first save after it was orphaned, leaves the cache (a second delete
//   failed).
// - `IDeletableDataset` has nothing to delete (`DatasetID` answers -1 and E_NOTIMPL); its refresh
//   (`DiscardCachedRows`) drops the cache and the change chain and caches the open rows again.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "com/interface_ptr.h"
#include "com/object_base.h"
#include "interfaces/datasets.h"
#include "interfaces/editing.h"
#include "interfaces/topology.h"
#include "interfaces/workspace.h"
#include "topology/dirty_area_change.h"
#include "wendle/string.h"

struct IFeatureRow;
struct IRowFilter;
struct ISpatialReference;

class DirtyAreaManager final : public ComObject<IDirtyAreaManager, IEditSessionSink, IDeletableDataset> {
 public:
  // Recording on, the vertex limit read from the current user's "MaxDirtyAreaVertexCount" under
  // "Software\VORN\Geodatabase\Topology" (250 when missing), kept for the object's life.
  explicit DirtyAreaManager(IUnknown* outer);

  // ======== dirty_area_manager.cpp: set-up, the class, recording switch, enumerations ========

  // Keeps the table name, the expansion (by which envelopes grow before they become dirty
  // polygons) and the dataset (not counted); takes the dataset's spatial reference
  // (ISpatialExtentSource); then looks the dirty-area class up and answers that. `reserved` is not
  // read. E_POINTER for no dataset; E_OUTOFMEMORY.
  HRESULT Init(IUnknown* featureDataset, BSTR tableName, double expansion, LONG reserved) override;
  // The dirty-area class with a new reference. The first call opens it by name through the dataset's
  // IUnfilteredClassLookup and sets the class's search flag (ITopologyMemberSettings, option A); a
  // failure is returned and the next call tries again. E_POINTER; E_FAIL before Init;
  // E_NOINTERFACE when the dataset lacks the look-up. *dirtyAreaClass is null on failure.
  HRESULT GetDirtyAreaClass(IGeometryClass** dirtyAreaClass) override;
  // Recording off / on: S_OK. IsRecording (both entries): the flag; E_POINTER.
  HRESULT SuspendRecording() override;
  HRESULT ResumeRecording() override;
  HRESULT IsRecording(VARIANT_BOOL* recording) override;
  HRESULT IsRecordingAgain(VARIANT_BOOL* recording) override;
  // Every row of the table, retired or not, in the class's order (while tracking, the session's
  // row objects). E_POINTER; the class's failures.
  HRESULT EnumAllDirtyAreas(IEnumDirtyArea** areas) override;
  // The rows whose polygon stands in `spatialRelation` (the spatial filter's codes; 1 intersects) to
  // `geometry`, a polygon or an envelope (taken as its rectangle, not grown). While tracking, the
  // session's rows whose shape meets the geometry as it stands in the session, whatever the
  // relation. E_POINTER; E_INVALIDARG for no geometry or another kind; the class's failures.
  // *areas is null on failure.
  HRESULT EnumDirtyAreas(IImportedGeometry* geometry, LONG spatialRelation, IEnumDirtyArea** areas) override;

  // ======== dirty_area_manager_recording.cpp: recording and removing dirty areas ========

  // Records `geometry` as dirty: an envelope grown by the expansion, as a rectangle, or a polygon as
  // it is, projected into the manager's spatial reference (the caller's geometry is not changed)
  // and merged into the open row, which is stored at once. S_FALSE while recording is suspended
  // (nothing done); E_INVALIDARG for no geometry or another kind; kDirtyAreaOutsideDomain
  // (reported, ITopologyDataset) when the area leaves the spatial domain of the class (row not
  // stored); the class's, the row's and the geometry library's failures. `objectId` (the edited
  // feature's, or -1) is not used.
  HRESULT AddDirtyArea(IImportedGeometry* geometry, LONG objectId) override;
  // Records the envelope of `row`'s shape as fetched, before the current edit (a row stored without a
  // shape before, as a new row, gives its current one), as AddDirtyArea does.
  // S_OK while recording is suspended (nothing done); E_INVALIDARG for no row; kFeatureWithoutGeometry
  // (reported, IStoredRow) when the row has no shape; AddDirtyArea's failures.
  HRESULT AddDirtyAreaOfRow(IStoredRow* row, LONG objectId) override;
  // Subtracts `geometry` (projected as above) from each row of `rows` (from its start) and stores
  // them in one transaction; a row left empty stays, its retired flag unchanged. E_INVALIDARG for no
  // geometry or no enumerator; the first failure stops the walk and undoes what it stored.
  HRESULT RemoveDirtyArea(IImportedGeometry* geometry, IEnumDirtyArea* rows) override;
  // Removes `removedArea` from the rows it intersects, then records `addedArea` (a polygon), both in
  // one transaction. E_INVALIDARG for a missing area or an added area that is not a polygon; the
  // failures of the two steps (nothing stored then).
  HRESULT ReplaceDirtyArea(IImportedGeometry* removedArea, IImportedGeometry* addedArea) override;

  // ======== dirty_area_manager_queries.cpp: the dirty region ========

  // The dirty region inside `geometry`: the union of every row's polygon clipped to it (area
  // dimension), a polygon in the geometry's spatial reference (empty when nothing is dirty there);
  // while tracking, of the session's rows.
  // E_POINTER; E_INVALIDARG for no geometry; the class's and the geometry library's failures.
  // *area is null on failure.
  HRESULT GetDirtyArea(IImportedGeometry* geometry, IPolygonShape** area) override;
  // The union of every row's polygon, in the manager's spatial reference; an empty polygon without
  // rows. Failures as GetDirtyArea.
  HRESULT GetAllDirtyAreas(IPolygonShape** area) override;

  // ======== dirty_area_manager_sessions.cpp: edit sessions, undo and redo ========

  // IEditSessionSink. StartEditing (a second call does nothing) caches the open rows (IsRetired 0)
  // and, with undo and redo, starts recording each edit operation's dirty-area additions and
  // removals in a chain of DirtyAreaChange records instead of writing rows at once. FlushEdits
  // stores the cached rows whose shape changed (rows made by discarded operations never) and then
  // flushes the class's own edits, in one workspace transaction (the caller's when one runs);
  // nothing when no change is applied. StopEditing saves when asked
  // (a failed save leaves the session as it was), then drops the cache and the chain.
  // StartEditOperation opens a record (freeing the redo tail and orphaning the rows it made);
  // StopEditOperation closes it, and so does FlushEditsInOperation (its second entry, which writes
  // nothing); AbortEditOperation is Undo. Undo resets every cached row to the
  // shape and retired flag it was cached with and replays the records before the current
  // operation; Redo replays the next operation on top of the rows as they are. HasUndos is FALSE
  // while the current record is the first, HasRedos while none is current, although Undo and Redo
  // act then. Disable/EnableUndoRedo switch whether the operation calls act. E_POINTER for null
  // out-pointers; the class's, the rows' and the geometry library's failures.
  HRESULT IsBeingEdited(VARIANT_BOOL* edited) override;
  HRESULT StartEditing(VARIANT_BOOL withUndoRedo) override;
  HRESULT StopEditing(VARIANT_BOOL save) override;
  HRESULT FlushEdits() override;
  HRESULT StartEditOperation() override;
  HRESULT FlushEditsInOperation() override;
  HRESULT StopEditOperation() override;
  HRESULT AbortEditOperation() override;
  HRESULT HasUndos(VARIANT_BOOL* has) override;
  HRESULT Undo() override;
  HRESULT HasRedos(VARIANT_BOOL* has) override;
  HRESULT Redo() override;
  HRESULT DisableUndoRedo() override;
  HRESULT EnableUndoRedo() override;
  // IDeletableDataset: the manager owns no records. Deletion steps and MarkDeleted: S_OK, nothing
  // done; IsDeleted: FALSE; DiscardCachedRows drops the cache and the change chain and caches the
  // open rows again (its failure); DatasetID: -1 and E_NOTIMPL. E_POINTER for null out-pointers.
  HRESULT DeleteClassRecords() override;
  HRESULT DropDataset() override;
  HRESULT IsDeleted(VARIANT_BOOL* deleted) override;
  HRESULT DiscardCachedRows() override;
  HRESULT DatasetID(LONG* id) override;
  HRESULT MarkDeleted() override;

 private:
  // ======== dirty_area_manager.cpp ========
  // Opens the class once; tableOpened_ is set only when it succeeded. kTableNotFound is reported
  // with the table's name.
  HRESULT EnsureDirtyAreaClass();
  // The rows for `filter` (null: every row) in a new enumerator: the class's search, or while
  // tracking the session's rows (CollectTrackedRows).
  HRESULT EnumDirtyAreasByFilter(IRowFilter* filter, IEnumDirtyArea** areas);
  // The rows the class's search with `filter` finds, in its order.
  HRESULT CollectStoredRows(IRowFilter* filter, std::vector<InterfacePtr<IDirtyAreaFeature>>& rows);
  // A spatial filter of the dirty-area polygons standing in `relation` to `geometry`.
  static HRESULT MakeSpatialFilter(IImportedGeometry* geometry, LONG relation, IRowFilter** filter);
  // The row of the class that takes new dirty geometry (IsRetired 0), or null when there is none.
  HRESULT FindOpenRow(IFeatureRow** row);
  // The workspace of the dirty-area class; empty before the class is opened.
  InterfacePtr<IWorkspace> ClassWorkspace() const;

  // ======== dirty_area_manager_queries.cpp ========
  // The union, as a polygon in `reference`, of every row's polygon, clipped to `clip` (area
  // dimension) unless it is null. While tracking, the rows are the session's (loaded first).
  HRESULT CollectDirtyArea(IImportedGeometry* clip, ISpatialReference* reference, IPolygonShape** area);

  // ======== dirty_area_manager_recording.cpp ========
  // A copy of `geometry`, projected into the manager's spatial reference when it has another one.
  HRESULT AlignSpatialReference(IImportedGeometry* geometry, IImportedGeometry** aligned);
  // Merges `polygon` into the open row and stores it; a new row when none is open.
  HRESULT RecordDirtyArea(IImportedGeometry* polygon);
  // Runs `write` all or nothing in the dirty-area class's workspace (WriteAllOrNothing: a
  // transaction of its own, or a savepoint inside the caller's or an edit operation's), so that a
  // call stores all it changed or nothing, with one commit. Without the class `write` runs
  // alone.
  HRESULT WriteInOneTransaction(const std::function<HRESULT()>& write);
  // Puts `shape` into `row` and the retired flag by its vertex count (neither stored).
  HRESULT PutDirtyShape(IFeatureRow* row, IImportedGeometry* shape);
  // Stores `row` with recording off for the write (its own notifications record nothing).
  HRESULT StoreRow(IUnknown* row);
  // Inserts a new row holding `polygon`, its retired flag by its vertex count; its object ID into
  // `newId` when given.
  HRESULT InsertRow(IImportedGeometry* polygon, LONG* newId = nullptr);
  // Whether a polygon of `shape`'s vertex count retires its row.
  bool PassesVertexLimit(IImportedGeometry* shape) const;

  // ======== dirty_area_manager_sessions.cpp ========
  // A dirty-area row cached in an edit session, with its state when it was cached.
  struct CachedDirtyArea {
    InterfacePtr<IFeatureRow> row;
    LONG objectId = -1;
    int32_t operation = 0;  // the operation that made the row; 0 for a row read from the table
    bool orphaned = false;  // its operation was discarded: never stored
    VARIANT_BOOL isRetired = VARIANT_FALSE;
    InterfacePtr<IImportedGeometry> baseline;  // a copy of its shape when cached
  };
  HRESULT LoadOpenDirtyAreas();
  // Caches, as read from the table, the rows the class's search with `filter` finds that are not
  // cached yet; their object IDs, in the search's order, into `found` when given.
  HRESULT LoadRowsIntoCache(IRowFilter* filter, std::vector<LONG>* found);
  // While tracking, the session's rows for `filter`, as cached (rows of discarded operations left
  // out): with a spatial filter's geometry (a polygon, else E_FAIL) every cached row whose shape
  // meets it, as the shapes stand in the session; otherwise the rows the search found. The rows
  // found join the cache first.
  HRESULT CollectTrackedRows(IRowFilter* filter, std::vector<InterfacePtr<IDirtyAreaFeature>>& rows);
  // The shapes of the session's rows meeting `clip` (every cached row when null), each a feature.
  HRESULT CollectTrackedFeatures(IImportedGeometry* clip, std::vector<InterfacePtr<IFeatureRow>>& rows);
  HRESULT CacheRow(IFeatureRow* row, bool loaded);
  CachedDirtyArea* FindCachedRow(LONG objectId);
  void DropCache();
  // Frees `record` and the records after it, orphaning the rows their operations made.
  void DiscardChangesFrom(DirtyAreaChange* record);
  HRESULT SaveEdits(bool save);
  // Stores the changed cached rows, deletes the orphaned ones and flushes the class's edits.
  HRESULT StoreCachedRows();
  // Deletes `row` with recording off.
  HRESULT DeleteRow(IUnknown* row);
  HRESULT StartNewChange();
  // Puts `polygon` into the current record as a change of `kind`, opening a new record first when
  // the current one is past the vertex limit or holds the other kind. kEditOperationRequired
  // (reported) without a current record.
  HRESULT RecordChange(IImportedGeometry* polygon, uint8_t kind);
  // The operation whose change is recorded or replayed: the current record's (the latest started
  // without one).
  int32_t ApplyingOperation() const noexcept;
  // The cached row that takes new dirty geometry: the last open one, not orphaned and not made by an
  // operation after the one applied. When there is none a row is inserted with an empty polygon (the
  // class's columns refuse a row without values) and cached as made by the operation applied; an
  // orphaned one is deleted again at save.
  HRESULT ActiveCachedRow(IFeatureRow** row);
  HRESULT ResetCacheToBaseline();
  HRESULT ReplayChange(DirtyAreaChange* record);

  // ======== dirty_area_manager_recording.cpp ========
  // Merges `polygon` into `row`'s shape and sets its retired flag (not stored).
  HRESULT MergeIntoRow(IFeatureRow* row, IImportedGeometry* polygon);
  // Subtracts `removed` from `row`'s shape (not stored); nothing for a row without a shape.
  HRESULT SubtractFromRow(IFeatureRow* row, IImportedGeometry* removed);
  // Subtracts `removed` from each row of `rows` (from its start): while tracking from the cached
  // row, else from the row, stored at once. The first failure stops the walk.
  HRESULT SubtractFromRows(IImportedGeometry* removed, IEnumDirtyArea* rows);

  bool undoRedoEnabled_ = false;
  bool changeTracking_ = false;
  int32_t operationCounter_ = 0;
  std::unique_ptr<DirtyAreaChange> firstChange_;
  DirtyAreaChange* currentChange_ = nullptr;  // in the chain of firstChange_, or null
  std::vector<CachedDirtyArea> cachedRows_;

  VARIANT_BOOL recording_ = VARIANT_TRUE;
  VARIANT_BOOL beingEdited_ = VARIANT_FALSE;
  bool tableOpened_ = false;
  int32_t maxVertexCount_;
  double expansion_ = 0;
  String tableName_;
  IUnknown* featureDataset_ = nullptr;  // not held: the dataset holds the topology that holds this
  InterfacePtr<ISpatialReference> spatialReference_;
  IGeometryClass* dirtyAreaClass_ = nullptr;  // not held: the dataset keeps its classes
};
