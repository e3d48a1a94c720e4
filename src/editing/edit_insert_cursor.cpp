/*
 * Inserts rows into an edited class by passing each buffer to the session along with a base and a
 * delta insert cursor, both opened once in Open. After the session accepts a row, InsertRow grows
 * the class's extent, tells the topology if notices were started, and collects the new object ID
 * for the spatial cache. InsertRow, Flush and the destructor all empty that one ID list through
 * HandOverIds. Whether IDs are collected at all is settled while the cursor opens.
 */
#include "editing/edit_insert_cursor.h"

#include <new>

#include "com/typed_array.h"
#include "geometry/geometry.h"
#include "interfaces/rows.h"
#include "ole/error_info.h"

namespace edit_insert_cursor {

// The shape `buffer` holds: through IRowEditState where it answers that, else as a feature (a
// class's feature buffer). S_OK with null when it holds none or is no feature.
HRESULT ShapeOfBuffer(IRowValues* buffer, InterfacePtr<IImportedGeometry>& shape) noexcept {
  // Cleared first, so a buffer that answers neither interface yields S_OK with null rather than a
  // shape left from an earlier call.
  shape.Release();
  if (auto edited = InterfacePtr<IRowEditState>::ConstructQuery(buffer)) return edited->Shape(shape.Reset());
  if (auto feature = InterfacePtr<IFeatureRow>::ConstructQuery(buffer)) return feature->Shape(shape.Reset());
  return S_OK;
}

}  // namespace edit_insert_cursor

HRESULT EditInsertCursor::Open(IDeltaEditSession* session, IRowTable* baseClass, IRowTable* deltaTable,
                               bool buffering, IRowCursor** cursor) noexcept {
  if (!cursor) return E_POINTER;
  *cursor = nullptr;
  InterfacePtr<EditInsertCursor> made;
  made.Attach(NewComObject<EditInsertCursor>());
  if (!made) return E_FAIL;
  // The base fields hold a fresh filter, never used, and recycling on.
  if (FAILED(made->InitBase(session, baseClass, deltaTable, nullptr, VARIANT_TRUE))) return E_FAIL;
  // Must be set before OpenInserters, which picks the ID batch size from it.
  made->buffering_ = buffering;
  made->OpenInserters();
  *cursor = static_cast<IRowCursor*>(made.Detach());
  return S_OK;
}

void EditInsertCursor::OpenInserters() noexcept {
  // A cursor that cannot be opened stays null: the session then fails each insert.
  InterfacePtr<IClassRowIO> rowIO;
  if (SUCCEEDED(RowIOOf(baseClass_.Get(), rowIO))) rowIO->StorageInsert(VARIANT_FALSE, baseInsert_.Reset());
  if (SUCCEEDED(RowIOOf(deltaTable_.Get(), rowIO))) rowIO->StorageInsert(VARIANT_FALSE, deltaInsert_.Reset());
  // Drops the error object a failed opening may have left on the thread, since Open still answers
  // S_OK.
  SetErrorInfo(0, nullptr);
  featureFlag_ = InterfacePtr<IGeometryClass>::ConstructQuery(baseClass_) ? 1 : 0;
  searchAid_ = InterfacePtr<IClassSearchImpl>::ConstructQuery(baseClass_);
  classNotifier_ = InterfacePtr<ITopologyMemberForward>::ConstructQuery(baseClass_);
  VARIANT_BOOL filled = VARIANT_FALSE;
  // Asked once, here: a cache that is filled later gets no IDs from this cursor.
  if (searchAid_ && SUCCEEDED(searchAid_->SpatialCacheFilled(&filled)) && filled != VARIANT_FALSE) {
    trackingIds_ = true;
    trackingCapacity_ = buffering_ ? kBufferedIdBatch : 1;
  }
}

EditInsertCursor::~EditInsertCursor() {
  // Both insert cursors go before the pending IDs are handed over, and the topology notice comes
  // last. Failures here have no caller to reach and are dropped.
  baseInsert_.Release();
  deltaInsert_.Release();
  // IDs inserted since the last hand-over are the cache's too: they are not dropped.
  if (trackingIds_ && !trackedIds_.empty()) HandOverIds();
  if (notifying_ && classNotifier_) classNotifier_->ForwardToTopology2();
}

HRESULT EditInsertCursor::NextRow(IStoredRow** row) {
  if (row) *row = nullptr;
  return E_FAIL;
}

HRESULT EditInsertCursor::UpdateRow(IStoredRow*) { return E_FAIL; }
HRESULT EditInsertCursor::DeleteRow() { return E_FAIL; }
HRESULT EditInsertCursor::InsertWithPresetId(IRowValues*) { return E_NOTIMPL; }

HRESULT EditInsertCursor::InsertRow(IRowValues* buffer, VARIANT* newId) {
  Variant given;
  // Once this succeeds the row is in. A failure from a later step does not undo it, so a caller
  // that simply retries inserts a second row.
  if (HRESULT hr = session_->InsertCreatedRow(buffer, &given, baseInsert_.Get(), deltaInsert_.Get(), nullptr);
      FAILED(hr))
    return hr;
  const LONG id = given.lVal;
  if (newId) {
    // Frees what the caller's variant held, so it must arrive initialised.
    VariantClear(newId);
    newId->vt = VT_I4;
    newId->lVal = id;
  }
  InterfacePtr<IImportedGeometry> shape;
  auto maintenance = InterfacePtr<IClassMaintenance>::ConstructQuery(baseClass_);
  // Growing the extent is best effort: a missing shape or a failed envelope or union does not fail
  // the insert.
  if (maintenance && SUCCEEDED(edit_insert_cursor::ShapeOfBuffer(buffer, shape)) && shape) {
    InterfacePtr<IImportedShape> envelope;
    if (SUCCEEDED(shape->Envelope(envelope.Reset())) && envelope)
      maintenance->UnionExtentWithShape(InterfacePtr<IImportedGeometry>::ConstructQuery(envelope).Get());
  }
  if (notifying_ && classNotifier_) {
    auto row = InterfacePtr<IStoredRow>::ConstructQuery(buffer);
    if (HRESULT hr = classNotifier_->ForwardToTopology4(row.Get(), id); FAILED(hr)) return hr;
  }
  if (!trackingIds_) return S_OK;
  try {
    trackedIds_.push_back(id);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  if (!buffering_) return HandOverIds();
  // With buffering, the 199th pending ID just waits and the 200th triggers Flush, which empties
  // the list.
  return trackedIds_.size() >= trackingCapacity_ ? Flush() : S_OK;
}

HRESULT EditInsertCursor::Flush() {
  if (!buffering_) return S_FALSE;
  if (!trackingIds_ || trackedIds_.empty()) return S_OK;
  if (HRESULT hr = HandOverIds(); FAILED(hr)) return hr;
  return notifying_ && classNotifier_ ? classNotifier_->ForwardToTopology3() : S_OK;
}

HRESULT EditInsertCursor::HandOverIds() noexcept {
  VARIANT list;
  VariantInit(&list);
  HRESULT hr = TypedArray(VT_I4, trackedIds_.data(), int32_t(trackedIds_.size())).ToVariant(&list);
  // Cleared before the outcome is known, so a batch the cache refuses is not sent again.
  trackedIds_.clear();
  if (FAILED(hr)) return hr;
  hr = searchAid_->LoadFeaturesIntoCache(list);
  VariantClear(&list);
  return hr;
}

HRESULT EditInsertCursor::StartClassNotifications() {
  if (notifying_) return S_OK;
  // Set before the topology is asked, so a refusal is reported once and later inserts still send
  // their notices.
  notifying_ = true;
  if (!classNotifier_) return S_OK;
  return FAILED(classNotifier_->ForwardToTopology1()) ? E_FAIL : S_OK;
}
