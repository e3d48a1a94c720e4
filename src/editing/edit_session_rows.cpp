// EditSession: the row operations that write the delta table. Creating a row (a row of the class
// under an object ID the base table reserves in the database variant, under the next created-row ID
// in the file variant; no base row is written before the save), the rows an insert cursor creates,
// the first delta state of an edited or deleted base row, and the class's set writes (StoreRowSet,
// DeleteRowSet). Base rows are read and written through the class's own row access (IClassRowIO),
// never its IRowTable, which leads back here while editing.
#include <cstdint>
#include <cstring>
#include <new>

#include "com/class_ids.h"
#include "com/error_codes.h"
#include "com/error_manager.h"
#include "com/method_bodies.h"
#include "com/out_of_memory_guard.h"
#include "dictionary/identifier_checks.h"
#include "editing/edit_session.h"
#include "editing/edit_insert_cursor.h"
#include "editing/edit_session_delta.h"
#include "editing/edit_update_cursor.h"
#include "geometry/envelope.h"
#include "interfaces/classes.h"
#include "interfaces/filters.h"
#include "interfaces/rows.h"
#include "ole/object_creation.h"
#include "ole/task_memory.h"
#include "schema/sql_text.h"
#include "wendle/bstring.h"
#include "wendle/memory_blob_stream.h"
#include "wendle/object_set.h"
#include "wendle/uid.h"
#include "wendle/variant.h"

namespace edit_session_rows {

// The placeholder a created row of the file variant holds in a field of `type` that is not nullable
// (a single blank for text, an empty envelope for a shape, an empty blob). S_OK; E_FAIL for a type
// beyond the blob.
HRESULT CreatedRowPlaceholder(LONG type, Variant& value) noexcept {
  if (ZeroOfFieldType(type, value)) return S_OK;
  switch (type) {
    case kFieldTypeOID:
      value = Variant(int32_t{0});
      return S_OK;
    case kFieldTypeString:
      value = Variant(u" ");
      return S_OK;
    case kFieldTypeGeometry: {
      InterfacePtr<IUnknown> envelope;
      if (FAILED(envelope.CreateInstance(CLSID_EnvelopeGeometry, nullptr, CLSCTX_INPROC_SERVER))) return E_FAIL;
      value = Variant(envelope.Get());
      return S_OK;
    }
    case kFieldTypeBlob: {
      InterfacePtr<IUnknown> blob;
      if (SUCCEEDED(blob.CreateInstance(CLSID_MemoryBlobStream, nullptr, CLSCTX_INPROC_SERVER)) && blob)
        value = Variant(blob.Get());
      else
        value.vt = VT_NULL;
      return S_OK;
    }
    default:
      return E_FAIL;
  }
}

// The placeholder that a required field of `type` takes in a created row of the database variant
// until the caller sets it. S_OK; the failure of making the empty geometry or blob.
HRESULT PlaceholderValue(IFieldDefinition* field, LONG type, Variant& value) noexcept {
  if (ZeroOfFieldType(type, value)) return S_OK;
  switch (type) {
    case kFieldTypeString:
      value = Variant(u"");
      return S_OK;
    case kFieldTypeGeometry: {
      InterfacePtr<IGeometryDefinition> definition;
      LONG geometryType = 0;
      CLSID classId{};
      if (FAILED(field->GeometryDefinition(definition.Reset())) || !definition ||
          FAILED(definition->GeometryType(&geometryType)) || FAILED(GeometryTypeToCLSID(geometryType, &classId)))
        return E_FAIL;
      InterfacePtr<IUnknown> empty;
      if (HRESULT hr = empty.CreateInstance(classId, nullptr, CLSCTX_INPROC_SERVER); FAILED(hr)) return hr;
      value = Variant(empty.Get());
      return S_OK;
    }
    case kFieldTypeBlob: {
      InterfacePtr<IUnknown> blob;
      if (HRESULT hr = blob.CreateInstance(CLSID_MemoryBlobStream, nullptr, CLSCTX_INPROC_SERVER); FAILED(hr))
        return hr;
      value = Variant(blob.Get());
      return S_OK;
    }
    default:
      value.vt = VT_NULL;
      return S_OK;
  }
}

// Frees the values of `count` cells and the array.
void FreeCells(ValueCell* cells, LONG count) noexcept {
  for (LONG i = 0; cells && i < count; ++i) VariantClear(&cells[i].value);
  CoTaskMemFree(cells);
}

// The cells of a created row over `fields`: the object-ID field `oidName` holds `id`, nullable
// fields NULL, the others their placeholders (CreatedRowPlaceholder's in the file variant,
// PlaceholderValue's in the database variant). S_OK with *cells (CoTaskMemAlloc, the caller's);
// E_FAIL; E_OUTOFMEMORY.
HRESULT CreatedRowCells(IFieldList* fields, LONG count, std::u16string_view oidName, LONG id, bool fileVariant,
                        ValueCell** cells) {
  *cells = nullptr;
  const size_t bytes = size_t(count) * sizeof(ValueCell);
  auto* made = static_cast<ValueCell*>(CoTaskMemAlloc(bytes ? bytes : 1));
  if (!made) return E_OUTOFMEMORY;
  std::memset(made, 0, bytes);
  for (LONG i = 0; i < count; ++i) {
    InterfacePtr<IFieldDefinition> field;
    BString name;
    LONG type = -1;
    VARIANT_BOOL nullable = VARIANT_TRUE;
    if (FAILED(fields->FieldAt(i, field.Reset())) || !field || FAILED(field->Name(&name)) ||
        FAILED(field->Type(&type)) || FAILED(field->IsNullable(&nullable))) {
      FreeCells(made, count);
      return E_FAIL;
    }
    Variant value;
    if (TextOf(name).View() == oidName) {
      value = Variant(int32_t(id));
    } else if (nullable != VARIANT_FALSE) {
      value.vt = VT_NULL;
    } else if (FAILED(fileVariant ? CreatedRowPlaceholder(type, value) : PlaceholderValue(field.Get(), type, value))) {
      FreeCells(made, count);
      return E_FAIL;
    }
    made[i].value = value.Detach();
  }
  *cells = made;
  return S_OK;
}

// A new row object of the class `table` (its row class through the class table, in-process), not
// yet bound. S_OK; E_FAIL.
HRESULT NewClassRow(IRowTable* table, InterfacePtr<IStoredRow>& row) noexcept {
  InterfacePtr<IUID> rowClass;
  GUID classId{};
  InterfacePtr<IClassFactory> factory;
  if (FAILED(table->ClassID(rowClass.Reset())) || !rowClass || FAILED(rowClass->Guid(&classId)) ||
      FAILED(CoGetClassObject(classId, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                              reinterpret_cast<void**>(factory.Reset()))) ||
      !factory || FAILED(factory->CreateInstance(nullptr, IID_IStoredRow, reinterpret_cast<void**>(row.Reset()))) ||
      !row || FAILED(OleRun(row.Get())))
    return E_FAIL;
  return S_OK;
}

// An update (or insert) cursor of a delta or base table through its IClassRowIO, else its IRowTable
// (a table that edits no session of its own).
HRESULT StorageUpdate(IRowTable* table, IRowFilter* filter, VARIANT_BOOL recycling, InterfacePtr<IRowCursor>& cursor) {
  if (auto rowIO = InterfacePtr<IClassRowIO>::ConstructQuery(table))
    return rowIO->StorageUpdate(filter, recycling, cursor.Reset());
  return table->Update(filter, recycling, cursor.Reset());
}

HRESULT StorageInsert(IRowTable* table, InterfacePtr<IRowCursor>& cursor) {
  if (auto rowIO = InterfacePtr<IClassRowIO>::ConstructQuery(table))
    return rowIO->StorageInsert(VARIANT_FALSE, cursor.Reset());
  return table->Insert(VARIANT_FALSE, cursor.Reset());
}

}  // namespace edit_session_rows

// Creating rows.

HRESULT EditSession::CreateRow(IStoredRow** row) {
  if (!row) return E_POINTER;
  *row = nullptr;
  HRESULT hr = PrepareDelta();
  InterfacePtr<IClassRowIO> rowIO;
  InterfacePtr<IRowCursor> baseInsert;
  if (SUCCEEDED(hr) && !fileVariant_ && SUCCEEDED(hr = RowIO(rowIO)) &&
      SUCCEEDED(hr = rowIO->StorageInsert(VARIANT_FALSE, baseInsert.Reset())) && !baseInsert)
    hr = E_FAIL;
  LONG id = -1;
  InterfacePtr<IStoredRow> made;
  if (SUCCEEDED(hr) && SUCCEEDED(hr = NextCreatedRowId(baseInsert.Get(), &id))) hr = NewCreatedRow(id, made);
  if (SUCCEEDED(hr) && fileVariant_) newRowIdBase_ = id;
  InterfacePtr<IRowCursor> deltaInsert;
  LONG deltaId = -1;
  if (SUCCEEDED(hr) && SUCCEEDED(hr = OpenDeltaInsert(deltaInsert)) &&
      SUCCEEDED(hr = WriteNewDeltaRow(made.Get(), id, deltaInsert.Get(), &deltaId)))
    hr = CaptureCreation(made.Get(), id, deltaId);
  if (FAILED(hr)) return FlattenedFailure(hr);
  *row = made.Detach();
  return S_OK;
}

HRESULT EditSession::NextCreatedRowId(IRowCursor* baseInsert, LONG* id) noexcept {
  if (fileVariant_) {
    // The base table takes no object ID above the 32-bit range, whatever the session hands out.
    if (newRowIdBase_ == INT32_MAX)
      return ReportError(kUnderlyingDatabaseError, &IID_IRowTable, u"object IDs beyond 2147483647");
    *id = newRowIdBase_ + 1;
    return S_OK;
  }
  // The base table gives the ID out for good, and the row goes in under it when the session saves:
  // a session that never ends (a crash) leaves nothing in the base table.
  auto reservation = InterfacePtr<IObjectIdReservation>::ConstructQuery(baseInsert);
  const HRESULT hr = reservation ? reservation->ReserveObjectId(id) : E_FAIL;
  return FAILED(hr) ? FlattenedFailure(hr) : S_OK;
}

HRESULT EditSession::NewCreatedRow(LONG id, InterfacePtr<IStoredRow>& row) noexcept {
  using namespace edit_session_rows;
  InterfacePtr<IFieldList> fields;
  LONG count = 0;
  LONG oidIndex = -1;
  if (FAILED(baseTable_->Fields(fields.Reset())) || !fields || FAILED(fields->FieldCount(&count)) ||
      FAILED(baseTable_->FindField(BString(oidFieldName_), &oidIndex)) || FAILED(NewClassRow(baseTable_.Get(), row)))
    return E_FAIL;
  auto setup = InterfacePtr<IRowSetup>::ConstructQuery(row);
  InterfacePtr<IMemoryBlobStream> carrier;
  if (!setup || FAILED(carrier.CreateInstance(CLSID_MemoryBlobStream, nullptr, CLSCTX_INPROC_SERVER)))
    return E_FAIL;
  ValueCell* cells = nullptr;
  try {
    if (FAILED(CreatedRowCells(fields.Get(), count, oidFieldName_.View(), id, fileVariant_, &cells))) return E_FAIL;
  } catch (const std::bad_alloc&) {
    return E_FAIL;
  }
  // The stream only lends the cells; the row owns them once bound.
  if (FAILED(carrier->AttachBuffer(cells, uint32_t(size_t(count) * sizeof(ValueCell)), 0)) ||
      FAILED(setup->BindRow(baseTable_.Get(), oidIndex, carrier.Get(), fields.Get()))) {
    FreeCells(cells, count);
    return E_FAIL;
  }
  if (auto featureClass = InterfacePtr<IGeometryClass>::ConstructQuery(baseTable_)) {
    BString shapeName;
    LONG shapeIndex = -1;
    auto binding = InterfacePtr<IRowShapeBinding>::ConstructQuery(row);
    if (binding && SUCCEEDED(featureClass->ShapeFieldName(&shapeName)) &&
        SUCCEEDED(baseTable_->FindField(shapeName, &shapeIndex)))
      binding->BindShapeField(shapeIndex, 0);
  }
  return FAILED(setup->SetNewRow(VARIANT_TRUE)) ? E_FAIL : S_OK;
}

HRESULT EditSession::InsertCreatedRow(IRowValues* values, VARIANT* id, IRowCursor* baseInsert, IRowCursor* deltaInsert,
                                      IRowCursor*) {
  if (id) VariantInit(id);
  if (!values || !deltaInsert || (!fileVariant_ && !baseInsert)) return E_FAIL;
  // The created row lives in the delta table alone until the edits are saved.
  LONG newId = -1;
  LONG deltaId = -1;
  HRESULT hr = PrepareDelta();
  if (SUCCEEDED(hr) && SUCCEEDED(hr = NextCreatedRowId(baseInsert, &newId)))
    hr = WriteNewDeltaRow(values, newId, deltaInsert, &deltaId);
  if (FAILED(hr)) return FlattenedFailure(hr);
  if (fileVariant_) newRowIdBase_ = newId;
  if (id) {
    id->vt = VT_I4;
    id->lVal = newId;
  }
  return FAILED(CaptureCreation(values, newId, deltaId)) ? E_FAIL : S_OK;
}

HRESULT EditSession::WriteNewDeltaRow(IRowValues* values, LONG id, IRowCursor* deltaInsert, LONG* deltaId) noexcept {
  Variant newDeltaId;
  if (const HRESULT hr = WriteRowState(values, id, 1, 0, deltaRowBuffer_.Get()); FAILED(hr)) return hr;
  if (const HRESULT hr = deltaInsert->InsertRow(deltaRowBuffer_.Get(), &newDeltaId); FAILED(hr))
    return FlattenedFailure(hr);
  if (newDeltaId.vt != VT_I4) return E_FAIL;
  *deltaId = newDeltaId.lVal;
  return S_OK;
}

HRESULT EditSession::BaseCellsOf(IRowValues* values, std::vector<Variant>* cells) noexcept {
  if (!baseFields_) return E_FAIL;
  const HRESULT hr = GuardOutOfMemory(
      IID_IRowTable, [&] { return baseCells_.Read(values, nullptr, baseFields_.Get(), IID_IRowTable, cells); });
  return SUCCEEDED(hr) && cells->size() != size_t(baseFieldCount_) ? E_FAIL : hr;
}

HRESULT EditSession::WriteRowState(IRowValues* values, LONG id, SHORT isNew, SHORT isDeleted,
                                   IRowValues* buffer) noexcept {
  std::vector<Variant> cells;
  if (const HRESULT hr = BaseCellsOf(values, &cells); FAILED(hr)) return hr;
  for (LONG i = 0; i < baseFieldCount_; ++i) {
    const LONG position = kDeltaBaseFieldOffset + i;
    if (position == oidCopyIndex_) continue;
    Variant& value = cells[size_t(i)];
    if (value.vt == VT_EMPTY) value.vt = VT_NULL;
    if (FAILED(WriteDeltaCell(buffer, position, value))) return E_FAIL;
  }
  if (FAILED(WriteDeltaCell(buffer, oidCopyIndex_, Variant(int32_t(id)))) ||
      FAILED(WriteDeltaFlag(buffer, kDeltaIsNewPosition, isNew)) ||
      FAILED(WriteDeltaFlag(buffer, kDeltaIsDeletedPosition, isDeleted)))
    return E_FAIL;
  return S_OK;
}

HRESULT EditSession::CaptureCreation(IRowValues* values, LONG id, LONG deltaId) noexcept {
  return historyEnabled_ && FAILED(CaptureCreatedRowState(values, id, deltaId)) ? E_FAIL : S_OK;
}

// The first delta state of base rows.

HRESULT EditSession::InsertEditedRow(IRowValues* values, IStoredRow* baseRow, IRowCursor* deltaInsert) {
  if (!values || !deltaInsert) return E_POINTER;
  if (const HRESULT hr = PrepareDelta(); FAILED(hr)) return hr;
  LONG deltaId = -1;
  return WriteFirstDeltaState(values, baseRow, 0, deltaInsert, &deltaId);
}

HRESULT EditSession::InsertDeletedRow(IStoredRow* baseRow, IRowCursor* deltaInsert) {
  if (!baseRow || !deltaInsert) return E_POINTER;
  if (const HRESULT hr = PrepareDelta(); FAILED(hr)) return hr;
  LONG deltaId = -1;
  return WriteFirstDeltaState(baseRow, nullptr, 1, deltaInsert, &deltaId);
}

HRESULT EditSession::WriteFirstDeltaState(IRowValues* values, IRowValues* fallback, SHORT deleted,
                                          IRowCursor* deltaInsert, LONG* deltaId) noexcept {
  IRowValues* buffer = deltaRowBuffer_.Get();
  std::vector<Variant> cells, stored;
  if (FAILED(BaseCellsOf(values, &cells)) || (fallback && FAILED(BaseCellsOf(fallback, &stored)))) return E_FAIL;
  for (LONG i = 0; i < baseFieldCount_; ++i) {
    const Variant& value = cells[size_t(i)].vt == VT_EMPTY && fallback ? stored[size_t(i)] : cells[size_t(i)];
    if (FAILED(WriteDeltaCell(buffer, kDeltaBaseFieldOffset + i, value))) return E_FAIL;
  }
  Variant newDeltaId;
  if (FAILED(WriteDeltaFlag(buffer, kDeltaIsNewPosition, 0)) ||
      FAILED(WriteDeltaFlag(buffer, kDeltaIsDeletedPosition, deleted)))
    return E_FAIL;
  if (const HRESULT hr = deltaInsert->InsertRow(buffer, &newDeltaId); FAILED(hr) || newDeltaId.vt != VT_I4)
    return FlattenedFailure(hr);
  *deltaId = newDeltaId.lVal;
  MarkEdited(DeltaIntegerAt(buffer, oidCopyIndex_));
  return S_OK;
}

HRESULT EditSession::WriteFirstStateOfBaseRow(LONG id, IRowValues* values) noexcept {
  InterfacePtr<IStoredRow> baseRow;
  InterfacePtr<IRowCursor> deltaInsert;
  LONG deltaId = -1;
  if (const HRESULT hr = FetchBaseRow(id, baseRow); FAILED(hr)) return hr;
  if (const HRESULT hr = OpenDeltaInsert(deltaInsert); FAILED(hr)) return hr;
  const HRESULT written = values ? WriteFirstDeltaState(values, baseRow.Get(), 0, deltaInsert.Get(), &deltaId)
                                 : WriteFirstDeltaState(baseRow.Get(), nullptr, 1, deltaInsert.Get(), &deltaId);
  if (FAILED(written)) return written;
  // Undo brings the row back to its stored values, unedited.
  return FAILED(CaptureRowState(baseRow.Get(), id, deltaId, 0)) ? E_FAIL : S_OK;
}

void EditSession::MarkEdited(LONG id) noexcept {
  if (!editedIds_) return;
  try {
    editedIds_->Add(id);
  } catch (const std::bad_alloc&) {
    editedIdsStale_ = true;  // the delta row is written: the next cursor reads the set anew
  }
}

HRESULT EditSession::RefreshEditedIds() noexcept {
  if (!editedIds_ || !editedIdsStale_) return S_OK;
  std::shared_ptr<const std::vector<LONG>> ids;
  try {
    if (deltaTable_ && FAILED(EditedIdList::Read(deltaTable_.Get(), BString(oidFieldName_), &ids))) return E_FAIL;
  } catch (const std::bad_alloc&) {
    return E_FAIL;
  }
  editedIds_->Clear();
  // Created rows' IDs join too: no base row holds one.
  try {
    if (ids)
      for (const LONG id : *ids) editedIds_->Add(id);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;  // still stale
  }
  editedIdsStale_ = false;
  return S_OK;
}

// The class's set writes.

HRESULT EditSession::StoreRowSet(IObjectSet* rows) noexcept {
  return ForEachStoredRow(rows, &EditSession::StoreOneRow);
}

HRESULT EditSession::DeleteRowSet(IObjectSet* rows) noexcept {
  return ForEachStoredRow(rows, &EditSession::DeleteOneRow);
}

HRESULT EditSession::ForEachStoredRow(IObjectSet* rows, HRESULT (EditSession::*each)(IStoredRow*) noexcept) noexcept {
  if (const HRESULT hr = PrepareDelta(); FAILED(hr)) return hr;
  if (!rows) return E_POINTER;
  if (FAILED(rows->Reset())) return E_FAIL;
  InterfacePtr<IUnknown> member;
  while (rows->Next(member.Reset()) == S_OK) {
    auto row = InterfacePtr<IStoredRow>::ConstructQuery(member);  // other members are skipped
    if (const HRESULT hr = row ? (this->*each)(row.Get()) : S_OK; FAILED(hr)) return FlattenedFailure(hr);
  }
  return S_OK;
}

HRESULT EditSession::StoreOneRow(IStoredRow* row) noexcept {
  LONG id = -1;
  if (FAILED(row->OID(&id))) return E_FAIL;
  InterfacePtr<IRowCursor> cursor;
  InterfacePtr<IStoredRow> deltaRow;
  const HRESULT found = OpenDeltaRowOf(id, cursor, deltaRow);
  if (FAILED(found)) return found;
  if (found == S_OK) {
    // Only the values the row holds that differ from the delta row's are written (a stored shape
    // keeps its spatial index entry); a value never loaded or set, or of a field the row lacks, keeps
    // the delta's.
    std::vector<Variant> cells;
    if (FAILED(BaseCellsOf(row, &cells))) return E_FAIL;
    for (LONG i = 0; i < baseFieldCount_; ++i) {
      const Variant& value = cells[size_t(i)];
      if (value.vt == VT_EMPTY) continue;
      if (FAILED(WriteDeltaCellIfChanged(deltaRow.Get(), kDeltaBaseFieldOffset + i, baseFieldTypes_[size_t(i)], value,
                                         true)))
        return E_FAIL;
    }
    const HRESULT updated = cursor->UpdateRow(deltaRow.Get());
    return FAILED(updated) ? FlattenedFailure(updated) : S_OK;
  }
  return WriteFirstStateOfBaseRow(id, row);
}

HRESULT EditSession::DeleteOneRow(IStoredRow* row) noexcept {
  LONG id = -1;
  if (FAILED(row->OID(&id))) return E_FAIL;
  InterfacePtr<IRowCursor> cursor;
  InterfacePtr<IStoredRow> deltaRow;
  const HRESULT found = OpenDeltaRowOf(id, cursor, deltaRow);
  if (FAILED(found)) return found;
  if (found == S_OK) {
    if (FAILED(WriteDeltaFlag(deltaRow.Get(), kDeltaIsDeletedPosition, 1))) return E_FAIL;
    const HRESULT updated = cursor->UpdateRow(deltaRow.Get());
    return FAILED(updated) ? FlattenedFailure(updated) : S_OK;
  }
  return WriteFirstStateOfBaseRow(id, nullptr);
}

// IClassSetOperations: the single-row and set writes; the rest is the class's.

HRESULT EditSession::SetOfOne(IStoredRow* row, InterfacePtr<IObjectSet>& set) noexcept {
  if (!row) return E_POINTER;
  if (FAILED(set.CreateInstance(CLSID_ObjectSet, nullptr, CLSCTX_INPROC_SERVER)) || !set || FAILED(set->Add(row)))
    return E_FAIL;
  return S_OK;
}

HRESULT EditSession::NotifiedStoreRow(IStoredRow* row) {
  InterfacePtr<IObjectSet> set;
  const HRESULT hr = SetOfOne(row, set);
  return FAILED(hr) ? hr : StoreRowSet(set.Get());
}

HRESULT EditSession::NotifiedDeleteRow(IStoredRow* row) {
  InterfacePtr<IObjectSet> set;
  const HRESULT hr = SetOfOne(row, set);
  return FAILED(hr) ? hr : DeleteRowSet(set.Get());
}

HRESULT EditSession::NotifiedStoreSet(IObjectSet* rows) { return StoreRowSet(rows); }
HRESULT EditSession::NotifiedDeleteSet(IObjectSet* rows) { return DeleteRowSet(rows); }

HRESULT EditSession::DeleteObjectsOneByOne(IObjectSet* objects) { return ReturnNotImplemented(objects); }
HRESULT EditSession::DeleteSetWithParts(IObjectSet* objects) { return ReturnNotImplemented(objects); }
HRESULT EditSession::MoveSet(IObjectSet* objects, IImportedGeometry* offset) {
  return ReturnNotImplemented(objects, offset);
}
HRESULT EditSession::RotateSet(IObjectSet* objects, IPointCoords* origin, double angle) {
  return ReturnNotImplemented(objects, origin, angle);
}
HRESULT EditSession::StoreSetWithMessages(IObjectSet* objects) { return ReturnNotImplemented(objects); }
HRESULT EditSession::NotifiedUpdateCursor(IRowFilter*, VARIANT_BOOL, IRowCursor** cursor) {
  if (cursor) *cursor = nullptr;
  return E_NOTIMPL;
}
HRESULT EditSession::NotifiedInsertCursor(VARIANT_BOOL, IRowCursor** cursor) {
  if (cursor) *cursor = nullptr;
  return E_NOTIMPL;
}

// Single-row look-ups.

HRESULT EditSession::AimLookup(IRowTable* table, LONG id, const OLECHAR* subFields) noexcept {
  try {
    String where;
    where.Format(u" = %d", id);
    where = SqlNameQuoter::ForDataset(table).Identifier(oidFieldName_.View()) + where;
    if (FAILED(lookupFilter_->SetWhereClause(BString(where))) ||
        FAILED(lookupFilter_->SetSubFields(BString(subFields))))
      return E_FAIL;
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_FAIL;
  }
}

HRESULT EditSession::OpenDeltaInsert(InterfacePtr<IRowCursor>& cursor) noexcept {
  const HRESULT hr = deltaTable_ ? edit_session_rows::StorageInsert(deltaTable_.Get(), cursor) : E_FAIL;
  return FAILED(hr) || !cursor ? FlattenedFailure(hr) : S_OK;
}

HRESULT EditSession::OpenDeltaRowOf(LONG id, InterfacePtr<IRowCursor>& cursor, InterfacePtr<IStoredRow>& row) noexcept {
  // Every column is read, the flags' updates included: the prior state kept for undo is the whole row.
  if (!deltaTable_ || FAILED(AimLookup(deltaTable_.Get(), id, u"*"))) return E_FAIL;
  const HRESULT opened = edit_session_rows::StorageUpdate(deltaTable_.Get(), lookupFilter_.Get(), VARIANT_TRUE, cursor);
  if (FAILED(opened) || !cursor) return FlattenedFailure(opened);
  const HRESULT fetched = cursor->NextRow(row.Reset());
  if (FAILED(fetched)) return FlattenedFailure(fetched);
  if (fetched != S_OK || !row) return S_FALSE;
  // The state before this write, for the undo of the open operation.
  return FAILED(CapturePriorState(row.Get(), nullptr)) ? E_FAIL : S_OK;
}

HRESULT EditSession::FetchBaseRow(LONG id, InterfacePtr<IStoredRow>& row) noexcept {
  InterfacePtr<IClassRowIO> rowIO;
  InterfacePtr<IRowCursor> cursor;
  HRESULT hr = E_FAIL;
  if (FAILED(RowIO(rowIO)) || FAILED(AimLookup(baseTable_.Get(), id, u"*")) ||
      FAILED(hr = rowIO->StorageSearch(lookupFilter_.Get(), VARIANT_TRUE, cursor.Reset())) || !cursor ||
      (hr = cursor->NextRow(row.Reset())) != S_OK || !row)
    return FlattenedFailure(hr);
  return S_OK;
}

// Reading the edited view.

HRESULT EditSession::GetRow(LONG oid, IStoredRow** row) {
  if (!row) return E_POINTER;
  *row = nullptr;
  InterfacePtr<IRowFilter> filter;
  InterfacePtr<IRowCursor> cursor;
  try {
    String where;
    where.Format(u" = %d", oid);
    where = SqlNameQuoter::ForDataset(baseTable_.Get()).Identifier(oidFieldName_.View()) + where;
    if (FAILED(filter.CreateInstance(CLSID_QueryFilter, nullptr, CLSCTX_INPROC_SERVER)) ||
        FAILED(filter->SetWhereClause(BString(where))) || FAILED(filter->SetSubFields(BString(u"*"))))
      return E_FAIL;
  } catch (const std::bad_alloc&) {
    return E_FAIL;
  }
  if (const HRESULT hr = Search(filter.Get(), VARIANT_FALSE, cursor.Reset()); FAILED(hr) || !cursor)
    return FlattenedFailure(hr);
  // A row deleted in the session is not found either; the error information names the code of a
  // missing row.
  if (const HRESULT hr = cursor->NextRow(row); hr != S_OK || !*row) {
    if (*row) (*row)->Release();
    *row = nullptr;
    if (SUCCEEDED(hr)) ReportError(kRowNotFound, &IID_IRowTable, nullptr);
    return FlattenedFailure(hr);
  }
  return S_OK;
}

HRESULT EditSession::Search(IRowFilter* filter, VARIANT_BOOL recycling, IRowCursor** cursor) {
  if (!cursor) return E_POINTER;
  *cursor = nullptr;
  if (!baseTable_) return E_FAIL;
  if (!deltaReady_) ReleaseDelta();  // before the first edit the base rows alone
  return OpenMergedCursor(kEditSearchAll, filter, recycling, cursor);
}

HRESULT EditSession::OpenMergedCursor(LONG mode, IRowFilter* filter, VARIANT_BOOL recycling, IRowCursor** cursor) {
  if (!cursor) return E_POINTER;
  *cursor = nullptr;
  if (!baseTable_ || FAILED(RefreshEditedIds())) return E_FAIL;
  return OpenEditSearchCursor(static_cast<IDeltaEditSession*>(this), baseTable_.Get(), deltaTable_.Get(), filter,
                              recycling, mode, fileVariant_, editedIds_.get(), &deltaIds_, cursor);
}

// The cursor factories.

HRESULT EditSession::Update(IRowFilter* filter, VARIANT_BOOL recycling, IRowCursor** cursor) {
  return OpenUpdateCursor(filter, recycling, cursor);
}

HRESULT EditSession::Insert(VARIANT_BOOL useBuffering, IRowCursor** cursor) {
  return OpenInsertCursor(useBuffering, cursor);
}

HRESULT EditSession::OpenInsertCursor(VARIANT_BOOL useBuffering, IRowCursor** cursor) noexcept {
  if (!cursor) return E_POINTER;
  *cursor = nullptr;
  if (const HRESULT hr = PrepareDelta(); FAILED(hr)) return hr;
  return EditInsertCursor::Open(static_cast<IDeltaEditSession*>(this), baseTable_.Get(), deltaTable_.Get(),
                                useBuffering == VARIANT_TRUE, cursor);
}

HRESULT EditSession::OpenUpdateCursor(IRowFilter* filter, VARIANT_BOOL recycling, IRowCursor** cursor) noexcept {
  if (!cursor) return E_POINTER;
  *cursor = nullptr;
  if (const HRESULT hr = PrepareDelta(); FAILED(hr)) return hr;
  if (FAILED(RefreshEditedIds())) return E_FAIL;
  const HRESULT hr = EditUpdateCursor::Open(static_cast<IDeltaEditSession*>(this), baseTable_.Get(), deltaTable_.Get(),
                                            historyEnabled_, filter, recycling, editedIds_.get(), cursor);
  // A copy that failed may have noted an ID whose delta row it did not write: the next cursor reads
  // the set anew from the delta rows.
  if (FAILED(hr) && editedIds_) editedIdsStale_ = true;
  return hr;
}
