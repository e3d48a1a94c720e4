// Batch writes of ObjectClassBase by object ID: the new rows of a flush inserted through one insert
// cursor under their own IDs, and changed or deleted rows written through one update cursor over
// all their IDs, matched in one pass when the database hands the rows back in ID order. Changed
// shapes are brought into the class's spatial reference first.
#include <algorithm>
#include <vector>

#include "classes/object_class_base.h"
#include "com/class_ids.h"
#include "com/error_codes.h"
#include "com/error_manager.h"
#include "com/out_of_memory_guard.h"
#include "geometry/geometry.h"
#include "interfaces/filters.h"
#include "schema/fields_by_name.h"
#include "schema/sql_text.h"
#include "wendle/bstring.h"
#include "wendle/duplicable.h"
#include "wendle/variant.h"

namespace {

// The number of `row`'s own fields, which its change marks are by. S_OK; the failures of reading it.
HRESULT OwnFieldCount(IStoredRow* row, LONG* count) {
  InterfacePtr<IFieldList> own;
  HRESULT hr = row->Fields(own.Reset());
  if (SUCCEEDED(hr)) hr = own ? own->FieldCount(count) : E_FAIL;
  return hr;
}

// The position of the field named `name` among `row`'s own fields (a row made before a field of its
// class was added or deleted keeps the layout it was made with); -1 for none.
LONG OwnFieldPosition(IStoredRow* row, BSTR name) {
  InterfacePtr<IFieldList> own;
  LONG position = -1;
  if (FAILED(row->Fields(own.Reset())) || !own || FAILED(own->FindField(name, &position))) return -1;
  return position;
}

// The position of `oid` among the sorted `ids`, -1 when absent.
int32_t FindId(const std::vector<LONG>& ids, LONG oid) {
  const auto found = std::lower_bound(ids.begin(), ids.end(), oid);
  return found != ids.end() && *found == oid ? int32_t(found - ids.begin()) : -1;
}

}  // namespace

HRESULT ObjectClassBase::InsertRowsBatch(BaseArray<IStoredRow*>& batch) {
  if (batch.count == 0) return S_OK;
  LONG fieldCount = 0;
  if (!fields) return E_FAIL;
  if (HRESULT hr = fields->FieldCount(&fieldCount); FAILED(hr)) return hr;
  InterfacePtr<IRowValues> buffer;
  InterfacePtr<IRowCursor> cursor;
  if (HRESULT hr = CreateRowBuffer(buffer.Reset()); FAILED(hr)) return hr;
  if (HRESULT hr = StorageInsert(VARIANT_FALSE, cursor.Reset()); FAILED(hr)) return hr;
  auto direct = InterfacePtr<IRowDirectValues>::ConstructQuery(buffer);
  auto inserter = InterfacePtr<ICursorNotifyControl>::ConstructQuery(cursor);
  if (!direct || !inserter) return E_NOINTERFACE;
  for (IStoredRow* row : batch) {
    for (LONG field = 0; field < fieldCount; ++field) {
      if (field == oidFieldIndex) continue;
      // An EMPTY value goes in too: the field takes its default, not the previous row's value.
      Variant value;
      HRESULT hr = row->GetValue(field, &value);
      if (SUCCEEDED(hr)) hr = direct->SetValueDirect(field, value);
      if (FAILED(hr)) return hr;
    }
    LONG oid = -1;
    HRESULT hr = row->OID(&oid);
    if (SUCCEEDED(hr)) hr = direct->SetObjectID(oid);
    if (SUCCEEDED(hr)) hr = inserter->InsertWithPresetId(buffer.Get());
    if (FAILED(hr)) return hr;
  }
  return StoreRowsBatch(batch, false);
}

HRESULT ObjectClassBase::StoreRowsBatch(BaseArray<IStoredRow*>& batch, bool deleteRows) {
  if (!deleteRows)
    if (HRESULT hr = ProjectChangedShapes(batch); FAILED(hr)) return ReportError(hr, &IID_IGeometryClass, nullptr);
  if (batch.count == 0) return S_OK;
  return GuardOutOfMemory(IID_IClassRowIO, [&] {
    std::vector<IStoredRow*> copy(batch.begin(), batch.end());
    return WriteRowsById(copy.data(), LONG(copy.size()), deleteRows);
  });
}

HRESULT ObjectClassBase::WriteRowsById(IStoredRow** rows, LONG count, bool deleteRows) {
  if (count <= 0) return S_OK;
  if (auto session = cachedMode ? InterfacePtr<IClassSetOperations>::ConstructQuery(editSession.Get())
                                : InterfacePtr<IClassSetOperations>())
    return WriteRowsThroughSession(session.Get(), rows, count, deleteRows);
  return GuardOutOfMemory(IID_IClassRowIO, [&] { return WriteSortedRowsById(rows, count, deleteRows); });
}

HRESULT ObjectClassBase::WriteRowsThroughSession(IClassSetOperations* session, IStoredRow** rows, LONG count,
                                                 bool deleteRows) {
  // The session's set writes take each row in one statement of the delta table (its update cursor
  // would copy a stored row into the delta table first and write the values over the copy): a row
  // the delta table refuses leaves nothing of itself written.
  InterfacePtr<IObjectSet> set;
  HRESULT hr = set.CreateInstance(CLSID_ObjectSet, nullptr, CLSCTX_INPROC_SERVER);
  for (LONG i = 0; SUCCEEDED(hr) && i < count; ++i) hr = set->Add(rows[i]);
  if (SUCCEEDED(hr))
    hr = WriteSetThroughSession(session, set.Get(),
                                deleteRows ? &IClassSetOperations::NotifiedDeleteSet : &IClassSetOperations::NotifiedStoreSet);
  if (FAILED(hr) || deleteRows) return hr;
  for (LONG i = 0; i < count; ++i) {
    if (auto marks = InterfacePtr<IFieldChangeMarks>::ConstructQuery(rows[i])) marks->ClearChangeMarks();
    if (!pendingMarkedFields.empty()) pendingMarkedFields.erase(com_detail::Identity(rows[i]));
  }
  return S_OK;
}

HRESULT ObjectClassBase::WriteSetThroughSession(IClassSetOperations* session, IObjectSet* rows,
                                                HRESULT (IClassSetOperations::*setWrite)(IObjectSet*)) noexcept {
  const auto write = [&] { return (session->*setWrite)(rows); };
  LONG count = 0;
  // A row is one statement of the delta table, which the database takes or refuses whole.
  return SUCCEEDED(rows->Count(&count)) && count == 1 ? write() : InOneTransaction(write);
}

HRESULT ObjectClassBase::WriteSortedRowsById(IStoredRow** rows, LONG count, bool deleteRows) {
  std::sort(rows, rows + count, [](IStoredRow* a, IStoredRow* b) { return CompareRowsByObjectId(&a, &b) < 0; });
  std::vector<LONG> ids(size_t(count), -1);
  for (LONG i = 0; i < count; ++i)
    if (FAILED(rows[i]->OID(&ids[size_t(i)]))) ids[size_t(i)] = -1;
  InterfacePtr<IRowCursor> cursor;
  HRESULT hr = UpdateCursorOverIds(ids, cursor);
  if (FAILED(hr) || !cursor) return hr;
  // Rows coming in ID order match the next batch row; after the first that does not, each is searched.
  int32_t next = 0;
  bool inOrder = true;
  std::vector<MarkedValues> marked;
  InterfacePtr<IStoredRow> found;
  while (cursor->NextRow(found.Reset()) == S_OK && found) {
    if (!deleteRows && marked.empty() && FAILED(hr = ReadMarkedValues(rows, count, found.Get(), marked))) return hr;
    LONG oid = -1;
    found->OID(&oid);
    int32_t match = -1;
    if (inOrder && next < count && ids[size_t(next)] == oid) {
      match = next++;
    } else {
      inOrder = false;
      match = FindId(ids, oid);
    }
    if (match < 0) return E_FAIL;
    if (deleteRows) {
      if (FAILED(hr = cursor->DeleteRow())) return hr;
      continue;
    }
    if (FAILED(hr = WriteMarkedValues(marked[size_t(match)], found.Get()))) return hr;
    if (FAILED(hr = cursor->UpdateRow(found.Get()))) return hr;
    if (auto marks = InterfacePtr<IFieldChangeMarks>::ConstructQuery(rows[match])) marks->ClearChangeMarks();
    if (!pendingMarkedFields.empty()) pendingMarkedFields.erase(com_detail::Identity(rows[match]));
  }
  return S_OK;
}

HRESULT ObjectClassBase::UpdateCursorOverIds(const std::vector<LONG>& ids, InterfacePtr<IRowCursor>& cursor) {
  // "<oid> IN ( 1, 2 ) ": the IDs in sorted order.
  const String where = QuotedOidFieldName() + String(u" IN (") + SqlIdList(ids, u" ") + String(u" ) ");
  InterfacePtr<IRowFilter> filter;
  HRESULT hr = filter.CreateInstance(CLSID_QueryFilter, nullptr, CLSCTX_INPROC_SERVER);
  if (SUCCEEDED(hr)) hr = filter->SetWhereClause(BString(where));
  if (FAILED(hr)) return hr;
  return storageDelegate ? storageDelegate->Update(filter.Get(), VARIANT_TRUE, cursor.Reset())
                         : StorageUpdate(filter.Get(), VARIANT_TRUE, cursor.Reset());
}

void ObjectClassBase::RecordMarkedFields(IStoredRow* row) {
  auto marks = InterfacePtr<IFieldChangeMarks>::ConstructQuery(row);
  LONG fieldCount = 0;
  if (!marks || FAILED(OwnFieldCount(row, &fieldCount))) return;
  std::vector<LONG> marked;
  for (LONG field = 0; field < fieldCount; ++field) {
    LONG mark = 0;
    if (marks->GetChangeMark(field, &mark) == S_OK && mark == 1) marked.push_back(field);
  }
  if (marked.empty()) return;
  std::vector<LONG>& recorded = pendingMarkedFields[com_detail::Identity(row)];
  for (const LONG field : marked)
    if (std::find(recorded.begin(), recorded.end(), field) == recorded.end()) recorded.push_back(field);
}

bool ObjectClassBase::MarkedForWrite(IStoredRow* row, IFieldChangeMarks* marks, LONG field) const noexcept {
  LONG mark = 0;
  if (marks && SUCCEEDED(marks->GetChangeMark(field, &mark)) && mark == 1) return true;
  if (pendingMarkedFields.empty()) return false;
  const auto entry = pendingMarkedFields.find(com_detail::Identity(row));
  return entry != pendingMarkedFields.end() &&
         std::find(entry->second.begin(), entry->second.end(), field) != entry->second.end();
}

HRESULT ObjectClassBase::ReadMarkedValues(IStoredRow** rows, LONG count, IStoredRow* cursorRow,
                                          std::vector<MarkedValues>& marked) {
  InterfacePtr<IFieldList> target;
  HRESULT hr = cursorRow->Fields(target.Reset());
  if (FAILED(hr) || !target) return FAILED(hr) ? hr : E_FAIL;
  marked.assign(size_t(count), MarkedValues());
  FieldsByName byName;
  std::vector<LONG> positions, columns;
  std::vector<Variant> cells;
  for (LONG i = 0; i < count; ++i) {
    auto marks = InterfacePtr<IFieldChangeMarks>::ConstructQuery(rows[i]);
    LONG fieldCount = 0;
    if (FAILED(hr = OwnFieldCount(rows[i], &fieldCount))) return hr;
    positions.clear();
    for (LONG field = 0; field < fieldCount; ++field)
      if (MarkedForWrite(rows[i], marks.Get(), field)) positions.push_back(field);
    if (FAILED(hr = byName.Read(rows[i], &positions, target.Get(), IID_IClassRowIO, &cells, &columns))) return hr;
    for (const LONG column : columns)
      if (cells[size_t(column)].vt != VT_EMPTY) marked[size_t(i)].emplace_back(column, std::move(cells[size_t(column)]));
  }
  return S_OK;
}

HRESULT ObjectClassBase::WriteMarkedValues(const MarkedValues& values, IStoredRow* cursorRow) noexcept {
  auto direct = InterfacePtr<IRowDirectValues>::ConstructQuery(cursorRow);
  if (!direct) return E_NOINTERFACE;
  for (const auto& [column, value] : values)
    if (HRESULT hr = direct->SetValueDirect(column, value); FAILED(hr)) return hr;
  return S_OK;
}

HRESULT ObjectClassBase::ProjectChangedShapes(const BaseArray<IStoredRow*>& batch) noexcept {
  LONG shapeIndex = -1;
  if (HRESULT hr = ShapeFieldIndex(&shapeIndex); FAILED(hr)) return hr;
  InterfacePtr<IFieldDefinition> shapeField;
  BString shapeName;
  if (shapeIndex < 0 || !fields || FAILED(fields->FieldAt(shapeIndex, shapeField.Reset())) || !shapeField ||
      FAILED(shapeField->Name(&shapeName)))
    return S_OK;  // no shape field: no shape to bring in
  for (IStoredRow* row : batch) {
    auto feature = InterfacePtr<IFeatureRow>::ConstructQuery(row);
    auto marks = InterfacePtr<IFieldChangeMarks>::ConstructQuery(row);
    // The shape's mark where the row keeps its shape field, which is the class's only while the row
    // has the class's layout.
    const LONG shapeAt = feature ? OwnFieldPosition(row, shapeName) : -1;
    if (shapeAt < 0 || !MarkedForWrite(row, marks.Get(), shapeAt)) continue;
    InterfacePtr<IImportedGeometry> shape;
    if (FAILED(feature->Shape(shape.Reset())) || !shape) continue;
    InterfacePtr<ISpatialReference> reference;
    shape->SpatialReference(reference.Reset());
    if (IsClassSpatialReference(reference.Get())) continue;
    if (!projectForeignShapes) return kSpatialReferencesMismatch;
    if (HRESULT hr = shape->Project(spatialReference.Get()); FAILED(hr)) return hr;
  }
  return S_OK;
}

bool ObjectClassBase::IsClassSpatialReference(ISpatialReference* reference) noexcept {
  if (!spatialReference || spatialReference.EqualIdentity(reference)) return true;
  auto duplicable = InterfacePtr<IDuplicable>::ConstructQuery(spatialReference);
  VARIANT_BOOL equal = VARIANT_FALSE;
  return reference && duplicable && SUCCEEDED(duplicable->ContentEquals(reference, &equal)) && equal;
}
