#include "editing/edit_update_cursor.h"

#include <new>

#include "com/error_manager.h"
#include "com/out_of_memory_guard.h"
#include "editing/edit_session_delta.h"
#include "geometry/geometry.h"
#include "ole/error_info.h"
#include "querytables/rel_query_table_helpers.h"
#include "wendle/bstring.h"
#include "wendle/variant.h"

HRESULT EditUpdateCursor::Open(IDeltaEditSession* session, IRowTable* baseClass, IRowTable* deltaTable, bool history,
                               IRowFilter* filter, VARIANT_BOOL recycling, FlatIdSet* editedIds,
                               IRowCursor** cursor) noexcept {
  if (!cursor) return E_POINTER;
  *cursor = nullptr;
  InterfacePtr<EditUpdateCursor> made;
  made.Attach(NewComObject<EditUpdateCursor>());
  if (!made || !deltaTable || FAILED(made->InitBase(session, baseClass, deltaTable, filter, recycling))) return E_FAIL;
  made->history_ = history;
  made->editedIds_ = editedIds;
  if (const HRESULT hr = made->Construct(); FAILED(hr)) return FlattenedFailure(hr);
  *cursor = static_cast<IRowCursor*>(made.Detach());
  return S_OK;
}

HRESULT EditUpdateCursor::Construct() noexcept {
  // The cursor reads whole rows, whatever the caller's filter named.
  if (FAILED(filter_->SetSubFields(BString(u"*"))) || FAILED(builder_.Init(baseClass_.Get(), deltaTable_.Get())) ||
      FAILED(baseClass_->Fields(baseFields_.Reset())) || !baseFields_ ||
      FAILED(deltaTable_->FindField(BString(kDeltaIsDeletedField), &isDeletedIndex_)) || isDeletedIndex_ < 0 ||
      FAILED(LeadingFieldTypes(baseClass_.Get(), builder_.BaseFieldCount(), &fieldTypes_)))
    return E_FAIL;
  classNotifier_ = InterfacePtr<ITopologyMemberForward>::ConstructQuery(baseClass_);
  if (auto featureClass = InterfacePtr<IGeometryClass>::ConstructQuery(baseClass_)) {
    featureFlag_ = 1;
    BString shapeName;
    if (FAILED(featureClass->ShapeFieldName(&shapeName)) || FAILED(baseClass_->FindField(shapeName, &shapeIndex_)))
      shapeIndex_ = -1;
  }
  HRESULT hr = CopyBaseRows();
  if (SUCCEEDED(hr)) hr = OpenDeltaPhase();
  return FAILED(hr) ? FlattenedFailure(hr) : S_OK;
}

HRESULT EditUpdateCursor::CopyBaseRows() noexcept {
  // The database variant leaves the rows the delta table holds out in the search itself; the file
  // variant checks each row against the session's edited IDs.
  InterfacePtr<IRowFilter> baseFilter;
  InterfacePtr<IClassRowIO> baseIO, deltaIO;
  InterfacePtr<IRowCursor> baseCursor, deltaInsert;
  InterfacePtr<IRowValues> buffer;
  const HRESULT filtered =
      skipsSystemTables_ ? CloneRowFilter(filter_.Get(), &baseFilter) : FilterWithExclusion(baseFilter);
  HRESULT hr = E_FAIL;
  if (FAILED(filtered) || !baseFilter || FAILED(RowIOOf(baseClass_.Get(), baseIO)) ||
      FAILED(RowIOOf(deltaTable_.Get(), deltaIO)) ||
      FAILED(hr = baseIO->StorageSearch(baseFilter.Get(), VARIANT_TRUE, baseCursor.Reset())) || !baseCursor ||
      FAILED(hr = deltaIO->StorageInsert(VARIANT_FALSE, deltaInsert.Reset())) || !deltaInsert ||
      FAILED(hr = deltaTable_->CreateRowBuffer(buffer.Reset())) || !buffer)
    return FlattenedFailure(hr);
  InterfacePtr<IStoredRow> row;
  while ((hr = baseCursor->NextRow(row.Reset())) == S_OK && row) {
    if (const HRESULT copied = CopyBaseRow(row.Get(), buffer.Get(), deltaInsert.Get()); FAILED(copied))
      return FlattenedFailure(copied);
  }
  // A base read that fails is no end of the rows: the copy would be missing rows.
  return FAILED(hr) ? FlattenedFailure(hr) : S_OK;
}

HRESULT EditUpdateCursor::CopyBaseRow(IStoredRow* row, IRowValues* buffer, IRowCursor* deltaInsert) noexcept {
  if (skipsSystemTables_) {
    LONG oid = -1;
    if (FAILED(row->OID(&oid))) return E_FAIL;
    if (editedIds_ && editedIds_->Contains(oid)) {
      builder_.ForgetCachedRow(oid, row);
      return S_FALSE;
    }
    try {
      if (editedIds_) editedIds_->Add(oid);
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
  }
  std::vector<Variant> cells;
  if (FAILED(BaseCellsOf(row, &cells, nullptr))) return E_FAIL;
  for (LONG i = 0; i < builder_.BaseFieldCount(); ++i)
    if (FAILED(WriteDeltaCell(buffer, kDeltaBaseFieldOffset + i, cells[size_t(i)]))) return E_FAIL;
  Variant deltaId;
  HRESULT hr = E_FAIL;
  if (FAILED(WriteDeltaFlag(buffer, kDeltaIsNewPosition, 0)) || FAILED(WriteDeltaFlag(buffer, isDeletedIndex_, 0)) ||
      FAILED(hr = deltaInsert->InsertRow(buffer, &deltaId)))
    return FlattenedFailure(hr);
  return S_OK;
}

HRESULT EditUpdateCursor::BaseCellsOf(IRowValues* row, std::vector<Variant>* cells, std::vector<LONG>* given) noexcept {
  const HRESULT hr = GuardOutOfMemory(
      IID_IRowCursor, [&] { return byName_.Read(row, nullptr, baseFields_.Get(), IID_IRowCursor, cells, given); });
  return SUCCEEDED(hr) && cells->size() != size_t(builder_.BaseFieldCount()) ? E_FAIL : hr;
}

HRESULT EditUpdateCursor::OpenDeltaPhase() noexcept {
  InterfacePtr<IRowFilter> deltaFilter;
  InterfacePtr<IClassRowIO> deltaIO;
  // With history the delta rows are kept apart (each row's prior state is captured from it).
  const VARIANT_BOOL deltaRecycling = history_ ? VARIANT_FALSE : VARIANT_TRUE;
  HRESULT hr = E_FAIL;
  if (FAILED(DeltaFilter(kEditSearchAll, deltaFilter)) || FAILED(RowIOOf(deltaTable_.Get(), deltaIO)) ||
      FAILED(hr = deltaIO->StorageUpdate(deltaFilter.Get(), deltaRecycling, deltaCursor_.Reset())) || !deltaCursor_ ||
      FAILED(builder_.Prepare(deltaCursor_.Get(), recycling_ == VARIANT_FALSE)))
    return FlattenedFailure(hr);
  return S_OK;
}

EditUpdateCursor::~EditUpdateCursor() {
  deltaSetup_.Release();
  deltaRow_.Release();
  deltaCursor_.Release();
  if (notifying_ && classNotifier_) classNotifier_->ForwardToTopology2();
}

HRESULT EditUpdateCursor::NextRow(IStoredRow** row) {
  if (!row) return E_POINTER;
  *row = nullptr;
  deltaSetup_.Release();
  const HRESULT fetched = deltaCursor_->NextRow(deltaRow_.Reset());
  if (fetched == S_FALSE) return S_FALSE;
  if (fetched != S_OK || !deltaRow_ || FAILED(deltaSetup_.QueryFrom(deltaRow_))) {
    deltaRow_.Release();
    return FlattenedFailure(fetched);
  }
  if (history_ && FAILED(session_->CapturePriorState(deltaRow_.Get(), nullptr))) return E_FAIL;
  return FAILED(builder_.RowFor(deltaRow_.Get(), recycling_ != VARIANT_FALSE, row)) ? E_FAIL : S_OK;
}

HRESULT EditUpdateCursor::UpdateRow(IStoredRow* row) {
  if (!deltaRow_ || !row) return E_FAIL;
  // Value by value rather than cell by cell: the delta table's cursor writes the values its row
  // knows as changed, and a cell written behind the row's back is not. A value the delta row holds
  // already is not written again (a stored shape keeps its spatial index entry); the shape object
  // both rows share is, when the row says it changed in place.
  VARIANT_BOOL shapeChanged = VARIANT_TRUE;
  if (auto shape = InterfacePtr<IShapeChangeInfo>::ConstructQuery(row); !shape || FAILED(shape->ShapeChanged(&shapeChanged)))
    shapeChanged = VARIANT_TRUE;
  // Each value goes to the field of its own field's name; a field the row lacks keeps the delta's.
  std::vector<Variant> cells;
  std::vector<LONG> given;
  if (FAILED(BaseCellsOf(row, &cells, &given))) return E_FAIL;
  for (const LONG i : given) {
    const bool changedInPlace = i != shapeIndex_ || shapeChanged != VARIANT_FALSE;
    if (FAILED(WriteDeltaCellIfChanged(deltaRow_.Get(), kDeltaBaseFieldOffset + i, fieldTypes_[size_t(i)],
                                       cells[size_t(i)], changedInPlace)))
      return E_FAIL;
  }
  if (const HRESULT hr = deltaCursor_->UpdateRow(deltaRow_.Get()); FAILED(hr)) return FlattenedFailure(hr);
  if (!notifying_ || !classNotifier_) return S_OK;
  LONG oid = -1;
  if (FAILED(row->OID(&oid))) return E_FAIL;
  return classNotifier_->ForwardToTopology6(row, oid);
}

HRESULT EditUpdateCursor::DeleteRow() {
  HRESULT hr = E_FAIL;
  if (!deltaRow_ || FAILED(WriteDeltaFlag(deltaRow_.Get(), isDeletedIndex_, 1)) ||
      FAILED(hr = deltaCursor_->UpdateRow(deltaRow_.Get())))
    return FlattenedFailure(hr);
  // A row without a shape leaves no area for the topology to check.
  if (!notifying_ || !classNotifier_ || shapeIndex_ < 0) return S_OK;
  const LONG oid = DeltaIntegerAt(deltaRow_.Get(), builder_.DeltaOidIndex());
  return classNotifier_->ForwardToTopology5(DeletedEnvelope().Get(), oid);
}

InterfacePtr<IImportedGeometry> EditUpdateCursor::DeletedEnvelope() noexcept {
  Variant value;
  InterfacePtr<IImportedShape> envelope;
  if (FAILED(deltaRow_->GetValue(kDeltaBaseFieldOffset + shapeIndex_, &value)) || value.vt != VT_UNKNOWN ||
      !value.punkVal)
    return {};
  auto shape = InterfacePtr<IImportedGeometry>::ConstructQuery(value.punkVal);
  VARIANT_BOOL empty = VARIANT_TRUE;
  if (!shape || FAILED(shape->IsEmpty(&empty)) || empty != VARIANT_FALSE || FAILED(shape->Envelope(envelope.Reset())))
    return {};
  return InterfacePtr<IImportedGeometry>::ConstructQuery(envelope);
}

HRESULT EditUpdateCursor::InsertRow(IRowValues*, VARIANT*) { return E_FAIL; }
HRESULT EditUpdateCursor::InsertWithPresetId(IRowValues*) { return E_NOTIMPL; }

HRESULT EditUpdateCursor::StartClassNotifications() {
  if (notifying_) return S_OK;
  notifying_ = true;
  return classNotifier_ ? classNotifier_->ForwardToTopology1() : S_OK;
}
