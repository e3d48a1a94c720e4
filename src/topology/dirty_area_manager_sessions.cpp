// DirtyAreaManager: taking part in edit sessions. The open dirty-area rows are cached when editing
// starts; with undo and redo every dirty-area change of an edit operation is recorded in a chain of
// DirtyAreaChange records and applied to the cached rows only, which are written when the edits are
// saved. Undo rebuilds the rows from their cached state by replaying the operations that stay; redo
// replays the next operation.
#include "topology/dirty_area_manager.h"

#include <cstddef>

#include "com/class_ids.h"
#include "com/error_codes.h"
#include "com/error_manager.h"
#include "com/method_bodies.h"
#include "com/out_of_memory_guard.h"
#include "dictionary/dictionary_transaction.h"
#include "geometry/parts.h"
#include "geometry/points.h"
#include "geometry/relations.h"
#include "interfaces/classes.h"
#include "interfaces/cursors.h"
#include "interfaces/filters.h"
#include "interfaces/rows.h"
#include "interfaces/tables.h"
#include "interfaces/topology_features.h"
#include "schema/sql_text.h"
#include "wendle/bstring.h"
#include "wendle/duplicable.h"
#include "wendle/hand_out.h"

namespace dirty_area_session_detail {

// A copy of `geometry`, or null for none.
HRESULT CopyShape(IImportedGeometry* geometry, InterfacePtr<IImportedGeometry>& copy) {
  copy = nullptr;
  if (!geometry) return S_OK;
  auto duplicable = InterfacePtr<IDuplicable>::ConstructQuery(geometry);
  if (!duplicable) return E_NOINTERFACE;
  InterfacePtr<IUnknown> made;
  const HRESULT hr = duplicable->Duplicate(made.Reset());
  if (FAILED(hr)) return hr;
  return copy.QueryFrom(made);
}

VARIANT_BOOL IsRetiredRow(IUnknown* row) {
  VARIANT_BOOL retired = VARIANT_FALSE;
  if (auto feature = InterfacePtr<IDirtyAreaFeature>::ConstructQuery(row)) feature->IsRetired(&retired);
  return retired;
}

// Whether `row`'s shape shares a point with `geometry` (a row without a shape meets nothing).
HRESULT ShapeMeets(IFeatureRow* row, IImportedGeometry* geometry, bool* meets) {
  *meets = false;
  InterfacePtr<IImportedGeometry> shape;
  HRESULT hr = row->Shape(shape.Reset());
  if (hr == E_FAIL || (SUCCEEDED(hr) && !shape)) return S_OK;  // E_FAIL: no shape
  if (FAILED(hr)) return hr;
  VARIANT_BOOL empty = VARIANT_TRUE;
  if (FAILED(hr = shape->IsEmpty(&empty)) || empty) return hr;
  auto relations = InterfacePtr<IShapeRelations>::ConstructQuery(shape);
  if (!relations) return E_NOINTERFACE;
  VARIANT_BOOL disjoint = VARIANT_TRUE;
  if (FAILED(hr = relations->Disjoint(geometry, &disjoint))) return hr;
  *meets = disjoint == VARIANT_FALSE;
  return S_OK;
}

}  // namespace dirty_area_session_detail

namespace dasd = dirty_area_session_detail;

// ---- IEditSessionSink ----

HRESULT DirtyAreaManager::IsBeingEdited(VARIANT_BOOL* edited) { return HandOutValue(beingEdited_, edited); }

HRESULT DirtyAreaManager::StartEditing(VARIANT_BOOL withUndoRedo) {
  if (beingEdited_) return S_OK;
  undoRedoEnabled_ = withUndoRedo == VARIANT_TRUE;
  beingEdited_ = VARIANT_TRUE;
  if (undoRedoEnabled_) {
    DiscardChain(std::move(firstChange_));
    currentChange_ = nullptr;
    changeTracking_ = true;
    operationCounter_ = 0;
  }
  return LoadOpenDirtyAreas();
}

HRESULT DirtyAreaManager::StopEditing(VARIANT_BOOL save) {
  beingEdited_ = VARIANT_FALSE;
  if (const HRESULT hr = SaveEdits(save == VARIANT_TRUE); FAILED(hr)) {
    // A failed save ends nothing: the manager stays in the session with its unsaved areas, as the
    // session it belongs to stays edited after a failed stop.
    beingEdited_ = VARIANT_TRUE;
    return hr;
  }
  DropCache();
  DiscardChain(std::move(firstChange_));
  currentChange_ = nullptr;
  undoRedoEnabled_ = false;
  changeTracking_ = false;
  return S_OK;
}

HRESULT DirtyAreaManager::FlushEdits() { return SaveEdits(true); }
// The slot after StartEditOperation is the manager's second entry of StopEditOperation: the
// workspace calls it at the end of every operation, and the rows wait for the save.
HRESULT DirtyAreaManager::FlushEditsInOperation() { return StopEditOperation(); }

HRESULT DirtyAreaManager::StartEditOperation() {
  if (!undoRedoEnabled_) return S_OK;
  return GuardOutOfMemory(IID_IEditSessionSink, [&]() -> HRESULT {
    auto record = std::make_unique<DirtyAreaChange>(operationCounter_ + 1, 1);
    if (const HRESULT hr = record->Init(); FAILED(hr)) return hr;
    ++operationCounter_;
    if (!firstChange_ || !currentChange_) {  // the first operation, or everything undone
      if (firstChange_) DiscardChangesFrom(firstChange_.get());
      firstChange_ = std::move(record);
      currentChange_ = firstChange_.get();
      return S_OK;
    }
    if (currentChange_->next) DiscardChangesFrom(currentChange_->next.get());
    record->previous = currentChange_;
    currentChange_->open = false;
    currentChange_->next = std::move(record);
    currentChange_ = currentChange_->next.get();
    return S_OK;
  });
}

HRESULT DirtyAreaManager::StopEditOperation() {
  if (undoRedoEnabled_ && currentChange_) currentChange_->open = false;
  return S_OK;
}

HRESULT DirtyAreaManager::AbortEditOperation() { return undoRedoEnabled_ ? Undo() : S_OK; }

HRESULT DirtyAreaManager::HasUndos(VARIANT_BOOL* has) {
  const bool undos = undoRedoEnabled_ && firstChange_ && currentChange_ && currentChange_->previous;
  return HandOutValue(VARIANT_BOOL(undos ? VARIANT_TRUE : VARIANT_FALSE), has);
}

HRESULT DirtyAreaManager::HasRedos(VARIANT_BOOL* has) {
  const bool redos = undoRedoEnabled_ && currentChange_ && currentChange_->next;
  return HandOutValue(VARIANT_BOOL(redos ? VARIANT_TRUE : VARIANT_FALSE), has);
}

HRESULT DirtyAreaManager::Undo() {
  if (!undoRedoEnabled_ || !currentChange_) return S_OK;
  HRESULT hr = ResetCacheToBaseline();
  if (FAILED(hr)) return hr;
  DirtyAreaChange* first = currentChange_;
  while (first->previous && first->previous->operation == first->operation) first = first->previous;
  if (first == firstChange_.get()) {
    currentChange_ = nullptr;
    return S_OK;
  }
  for (DirtyAreaChange* record = firstChange_.get(); record != first; record = record->next.get()) {
    currentChange_ = record;
    if (FAILED(hr = ReplayChange(record))) return hr;
  }
  currentChange_ = first->previous;
  return S_OK;
}

HRESULT DirtyAreaManager::Redo() {
  if (!undoRedoEnabled_) return S_OK;
  DirtyAreaChange* next = currentChange_ ? currentChange_->next.get() : firstChange_.get();
  if (!next) return S_OK;
  const int32_t operation = next->operation;
  for (DirtyAreaChange* record = next; record && record->operation == operation; record = record->next.get()) {
    currentChange_ = record;
    if (const HRESULT hr = ReplayChange(record); FAILED(hr)) return hr;
  }
  return S_OK;
}

HRESULT DirtyAreaManager::DisableUndoRedo() {
  undoRedoEnabled_ = false;
  return S_OK;
}

HRESULT DirtyAreaManager::EnableUndoRedo() {
  undoRedoEnabled_ = true;
  return S_OK;
}

// ---- The cache ----

HRESULT DirtyAreaManager::LoadOpenDirtyAreas() {
  return GuardOutOfMemory(IID_IEditSessionSink, [&]() -> HRESULT {
    InterfacePtr<IGeometryClass> dirtyAreas;
    HRESULT hr = GetDirtyAreaClass(dirtyAreas.Reset());
    if (FAILED(hr)) return hr;
    auto filter = InterfacePtr<IRowFilter>::ConstructCreate(CLSID_QueryFilter, nullptr, CLSCTX_INPROC_SERVER);
    if (!filter) return E_OUTOFMEMORY;
    String where = SqlNameQuoter::ForDataset(dirtyAreas.Get()).Identifier(u"IsRetired");
    where += u" = 0";
    if (FAILED(hr = filter->SetWhereClause(BString(where)))) return hr;
    return LoadRowsIntoCache(filter.Get(), nullptr);
  });
}

HRESULT DirtyAreaManager::LoadRowsIntoCache(IRowFilter* filter, std::vector<LONG>* found) {
  InterfacePtr<IGeometryClass> dirtyAreas;
  HRESULT hr = GetDirtyAreaClass(dirtyAreas.Reset());
  if (FAILED(hr)) return hr;
  InterfacePtr<IFeatureRowCursor> cursor;
  if (FAILED(hr = dirtyAreas->SearchFeatures(filter, VARIANT_FALSE, cursor.Reset()))) return hr;
  if (!cursor) return E_FAIL;
  InterfacePtr<IFeatureRow> row;
  while ((hr = cursor->NextFeature(row.Reset())) == S_OK && row) {
    LONG oid = -1;
    if (FAILED(hr = row->OID(&oid))) return hr;
    if (!FindCachedRow(oid) && FAILED(hr = CacheRow(row.Get(), true))) return hr;
    if (found) found->push_back(oid);
  }
  return FAILED(hr) ? hr : S_OK;
}

// ---- Queries while tracking ----

// The stored shapes lag behind the session's, so the cached rows answer: a row the search did not
// find may meet the geometry by now, and a found one may no longer.
HRESULT DirtyAreaManager::CollectTrackedRows(IRowFilter* filter, std::vector<InterfacePtr<IDirtyAreaFeature>>& rows) {
  std::vector<LONG> found;
  HRESULT hr = LoadRowsIntoCache(filter, &found);
  if (FAILED(hr)) return hr;
  InterfacePtr<IImportedGeometry> geometry;
  if (auto spatial = InterfacePtr<ISpatialRowFilter>::ConstructQuery(filter);
      spatial && FAILED(hr = spatial->Geometry(geometry.Reset())))
    return hr;
  const auto take = [&rows](const CachedDirtyArea& cached) -> HRESULT {
    auto row = InterfacePtr<IDirtyAreaFeature>::ConstructQuery(cached.row);
    if (!row) return E_NOINTERFACE;
    rows.push_back(std::move(row));
    return S_OK;
  };
  if (!geometry) {
    for (const LONG oid : found) {
      const CachedDirtyArea* cached = FindCachedRow(oid);
      if (cached && !cached->orphaned && FAILED(hr = take(*cached))) return hr;
    }
    return S_OK;
  }
  if (!InterfacePtr<IPolygonShape>::ConstructQuery(geometry)) return E_FAIL;
  for (const CachedDirtyArea& cached : cachedRows_) {
    if (cached.orphaned) continue;
    bool meets = false;
    if (FAILED(hr = dasd::ShapeMeets(cached.row.Get(), geometry.Get(), &meets))) return hr;
    if (meets && FAILED(hr = take(cached))) return hr;
  }
  return S_OK;
}

HRESULT DirtyAreaManager::CollectTrackedFeatures(IImportedGeometry* clip,
                                                 std::vector<InterfacePtr<IFeatureRow>>& rows) {
  InterfacePtr<IRowFilter> filter;
  HRESULT hr = clip ? MakeSpatialFilter(clip, 1, filter.Reset()) : S_OK;
  if (FAILED(hr) || FAILED(hr = LoadRowsIntoCache(filter.Get(), nullptr))) return hr;
  for (const CachedDirtyArea& cached : cachedRows_)
    if (!cached.orphaned) rows.push_back(cached.row);
  return S_OK;
}

HRESULT DirtyAreaManager::CacheRow(IFeatureRow* row, bool loaded) {
  CachedDirtyArea entry;
  entry.row.Assign(row);
  row->OID(&entry.objectId);
  entry.operation = loaded ? 0 : ApplyingOperation();
  entry.isRetired = dasd::IsRetiredRow(row);
  InterfacePtr<IImportedGeometry> shape;
  HRESULT hr = row->ShapeCopy(shape.Reset());
  if (FAILED(hr) && hr != E_FAIL) return hr;  // E_FAIL: no shape
  entry.baseline = shape;
  cachedRows_.push_back(std::move(entry));
  return S_OK;
}

DirtyAreaManager::CachedDirtyArea* DirtyAreaManager::FindCachedRow(LONG objectId) {
  for (auto& cached : cachedRows_)
    if (cached.objectId == objectId) return &cached;
  return nullptr;
}

void DirtyAreaManager::DropCache() { cachedRows_.clear(); }

void DirtyAreaManager::DiscardChangesFrom(DirtyAreaChange* record) {
  if (!record) return;
  const int32_t operation = record->operation;
  std::unique_ptr<DirtyAreaChange>& owner = record->previous ? record->previous->next : firstChange_;
  DiscardChain(std::move(owner));
  for (auto& cached : cachedRows_)
    if (cached.operation != 0 && cached.operation >= operation) cached.orphaned = true;
}

HRESULT DirtyAreaManager::DiscardCachedRows() {
  DropCache();
  DiscardChain(std::move(firstChange_));
  currentChange_ = nullptr;
  return LoadOpenDirtyAreas();
}

// ---- Saving ----

// The rows are written in one transaction of the workspace (the caller's when one runs, which it
// neither commits nor aborts), committed also after a failed row: each row written stays written, as
// it thinks, and a retry writes only the rest. One commit instead of one per row.
HRESULT DirtyAreaManager::SaveEdits(bool save) {
  if (!save || !currentChange_) return S_OK;
  const InterfacePtr<IWorkspace> workspace = ClassWorkspace();
  bool started = false;
  if (const HRESULT hr = BeginDictionaryTransaction(workspace.Get(), &started); FAILED(hr)) return hr;
  const HRESULT hr = StoreCachedRows();
  const HRESULT committed = CommitDictionaryTransaction(workspace.Get(), started);
  return FAILED(hr) ? hr : FAILED(committed) ? committed : S_OK;
}

HRESULT DirtyAreaManager::StoreCachedRows() {
  HRESULT hr = S_OK;
  for (size_t i = 0; i < cachedRows_.size();) {
    CachedDirtyArea& cached = cachedRows_[i];
    auto change = InterfacePtr<IShapeChangeInfo>::ConstructQuery(cached.row);
    VARIANT_BOOL changed = VARIANT_FALSE;
    if (change && FAILED(hr = change->ShapeChanged(&changed))) return hr;
    if (cached.orphaned) {
      // A row made by a discarded operation holds no dirty area of the saved edits. Once deleted it
      // leaves the cache: the workspace saves at the end of every operation, and a second delete of
      // the row would fail.
      if (FAILED(hr = DeleteRow(cached.row.Get()))) return hr;
      cachedRows_.erase(cachedRows_.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    if (changed && FAILED(hr = StoreRow(cached.row.Get()))) return hr;
    ++i;
  }
  auto classSession = InterfacePtr<IEditSessionSink>::ConstructQuery(dirtyAreaClass_);
  return classSession ? classSession->FlushEdits() : S_OK;
}

HRESULT DirtyAreaManager::DeleteRow(IUnknown* row) {
  auto writer = InterfacePtr<ITopologyRowWriter>::ConstructQuery(row);
  if (!writer) return E_NOINTERFACE;
  const VARIANT_BOOL wasRecording = recording_;
  recording_ = VARIANT_FALSE;
  const HRESULT hr = writer->Delete();
  recording_ = wasRecording;
  return hr;
}

// ---- Recording while tracking ----

HRESULT DirtyAreaManager::StartNewChange() {
  return GuardOutOfMemory(IID_IEditSessionSink, [&]() -> HRESULT {
    auto record = std::make_unique<DirtyAreaChange>(currentChange_->operation, currentChange_->sequence + 1);
    if (const HRESULT hr = record->Init(); FAILED(hr)) return hr;
    record->previous = currentChange_;
    currentChange_->open = false;
    DiscardChain(std::move(currentChange_->next));
    currentChange_->next = std::move(record);
    currentChange_ = currentChange_->next.get();
    return S_OK;
  });
}

HRESULT DirtyAreaManager::RecordChange(IImportedGeometry* polygon, uint8_t kind) {
  if (!currentChange_) return ReportError(kEditOperationRequired, &IID_IStoredRow, nullptr);
  HRESULT hr = S_OK;
  const bool pastLimit = kind == DirtyAreaChange::kAddition && PassesVertexLimit(currentChange_->polygon.Get());
  if ((pastLimit || (currentChange_->hasGeometry && currentChange_->kind != kind)) && FAILED(hr = StartNewChange()))
    return hr;
  return currentChange_->PutGeometry(polygon, kind);
}

int32_t DirtyAreaManager::ApplyingOperation() const noexcept {
  return currentChange_ ? currentChange_->operation : operationCounter_;
}

// A row made by a later operation is passed over: replaying an earlier operation (undo, redo) into
// it would lose that operation's areas when the later one is discarded and its rows orphaned.
HRESULT DirtyAreaManager::ActiveCachedRow(IFeatureRow** row) {
  *row = nullptr;
  const int32_t applying = ApplyingOperation();
  for (auto cached = cachedRows_.rbegin(); cached != cachedRows_.rend(); ++cached) {
    if (cached->orphaned || cached->operation > applying || dasd::IsRetiredRow(cached->row.Get())) continue;
    *row = InterfacePtr<IFeatureRow>(cached->row).Detach();
    return S_OK;
  }
  InterfacePtr<IGeometryClass> dirtyAreas;
  HRESULT hr = GetDirtyAreaClass(dirtyAreas.Reset());
  if (FAILED(hr)) return hr;
  InterfacePtr<IImportedGeometry> empty;
  if (FAILED(hr = empty.CreateInstance(CLSID_PolygonGeometry, nullptr, CLSCTX_INPROC_SERVER)) ||
      FAILED(hr = empty->SetSpatialReference(spatialReference_.Get())))
    return hr;
  LONG oid = -1;
  if (FAILED(hr = InsertRow(empty.Get(), &oid))) return hr;
  InterfacePtr<IFeatureRow> made;
  if (FAILED(hr = dirtyAreas->GetFeature(oid, made.Reset()))) return hr;
  if (FAILED(hr = CacheRow(made.Get(), false))) return hr;
  *row = made.Detach();
  return S_OK;
}

// ---- Undo and redo ----

HRESULT DirtyAreaManager::ResetCacheToBaseline() {
  for (auto& cached : cachedRows_) {
    InterfacePtr<IImportedGeometry> shape;
    HRESULT hr = dasd::CopyShape(cached.baseline.Get(), shape);
    if (FAILED(hr)) return hr;
    auto writer = InterfacePtr<ITopologyRowWriter>::ConstructQuery(cached.row);
    if (!writer) return E_NOINTERFACE;
    if (FAILED(hr = writer->PutShape(shape.Get()))) return hr;
    if (auto baseline = InterfacePtr<IBaselineShapeControl>::ConstructQuery(cached.row))
      baseline->KeepBaselineShape(VARIANT_FALSE);
    auto edit = InterfacePtr<IDirtyAreaFeatureEdit>::ConstructQuery(cached.row);
    if (!edit) return E_NOINTERFACE;
    if (FAILED(hr = edit->SetIsRetired(cached.isRetired))) return hr;
  }
  return S_OK;
}

HRESULT DirtyAreaManager::ReplayChange(DirtyAreaChange* record) {
  if (!record->hasGeometry) return S_OK;
  HRESULT hr = S_OK;
  if (record->kind == DirtyAreaChange::kAddition) {
    InterfacePtr<IFeatureRow> row;
    if (FAILED(hr = ActiveCachedRow(row.Reset()))) return hr;
    return MergeIntoRow(row.Get(), record->polygon.Get());
  }
  for (auto& cached : cachedRows_)
    if (FAILED(hr = SubtractFromRow(cached.row.Get(), record->polygon.Get()))) return hr;
  return S_OK;
}

// ---- IDeletableDataset ----

HRESULT DirtyAreaManager::DeleteClassRecords() { return S_OK; }
HRESULT DirtyAreaManager::DropDataset() { return S_OK; }
HRESULT DirtyAreaManager::IsDeleted(VARIANT_BOOL* deleted) { return HandOutValue(VARIANT_BOOL(VARIANT_FALSE), deleted); }

HRESULT DirtyAreaManager::DatasetID(LONG* id) {
  if (!id) return E_POINTER;
  *id = -1;
  return ReturnNotImplemented();
}

HRESULT DirtyAreaManager::MarkDeleted() { return S_OK; }
