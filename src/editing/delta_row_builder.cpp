// DeltaRowBuilder: row objects of the base class built from delta rows.
#include "editing/delta_row_builder.h"

#include <cstring>
#include <new>

#include "com/class_ids.h"
#include "ole/object_creation.h"
#include "ole/task_memory.h"
#include "wendle/bstring.h"
#include "wendle/uid.h"
#include "wendle/variant.h"

namespace delta_builder {
namespace {

// The position of the field named `name` in `table`, -1 when it has none.
LONG PositionOf(IRowTable* table, BSTR name) noexcept {
  // A failed lookup and a missing field both come out as -1, so callers need only test for a
  // negative position.
  LONG position = -1;
  return SUCCEEDED(table->FindField(name, &position)) ? position : -1;
}

// Empties `count` cells (their values released).
void ClearCells(ValueCell* cells, LONG count) noexcept {
  for (LONG i = 0; i < count; ++i) VariantClear(&cells[i].value);
}

}  // namespace
}  // namespace delta_builder

// The cache level is closed in the body, while the cache and the set are still held; the members
// themselves are released only afterwards.
DeltaRowBuilder::~DeltaRowBuilder() {
  recycledSetup_.Release();
  recycledRow_.Release();
  if (objectCache_ && objectSet_) objectCache_->CloseCacheLevel(objectSet_.Get());
}

// Must succeed before Prepare, which relies on the base class and field count stored here. Without
// a delta table the copied object-ID position stays at -1.
HRESULT DeltaRowBuilder::Init(IRowTable* baseClass, IRowTable* deltaTable) noexcept {
  if (!baseClass) return E_FAIL;
  baseClass_.Assign(baseClass);
  if (FAILED(memoryBlock_.CreateInstance(CLSID_MemoryBlobStream, nullptr, CLSCTX_SERVER_CONTEXTS)) || !memoryBlock_ ||
      FAILED(OleRun(memoryBlock_.Get())))
    return E_FAIL;
  InterfacePtr<IFieldList> fields;
  if (FAILED(baseClass->Fields(fields.Reset())) || !fields || FAILED(fields->FieldCount(&baseFieldCount_)))
    return E_FAIL;
  // A built row has one cell for each base field; the delta columns get none.
  cellCount_ = baseFieldCount_;
  if (deltaTable) {
    BString oidName;
    if (FAILED(baseClass->OIDFieldName(&oidName)) ||
        (deltaOidIndex_ = delta_builder::PositionOf(deltaTable, oidName)) < 0)
      return E_FAIL;
  }
  if (FAILED(objectCache_.QueryFrom(baseClass))) objectCache_.Release();  // a class without a row cache
  return S_OK;
}

// The steps build on each other: positions, then the row factory, then the field-list copy, and
// last the recycled row, which needs all three. RowFor refuses to work until that row exists.
HRESULT DeltaRowBuilder::Prepare(IRowCursor* deltaCursor, bool withObjectSet) noexcept {
  if (!deltaCursor || !baseClass_) return E_FAIL;
  try {
    BString name;
    if (FAILED(baseClass_->OIDFieldName(&name)) || (oidIndex_ = delta_builder::PositionOf(baseClass_.Get(), name)) < 0)
      return E_FAIL;
    // Reset first, so a class without geometry leaves -1 and BindShape then does nothing.
    shapeIndex_ = -1;
    if (auto featureClass = InterfacePtr<IGeometryClass>::ConstructQuery(baseClass_)) {
      BString shapeName;
      if (FAILED(featureClass->ShapeFieldName(&shapeName))) return E_FAIL;
      shapeIndex_ = delta_builder::PositionOf(baseClass_.Get(), shapeName);
    }
    // The row class through IRowTable (an object class answers the same through IObjectClassSchema),
    // so that a class with rows of its own that is no object class gets its rows too.
    InterfacePtr<IUID> classId;
    GUID rowClass{};
    if (FAILED(baseClass_->ClassID(classId.Reset())) || !classId || FAILED(classId->Guid(&rowClass)) ||
        FAILED(CoGetClassObject(rowClass, CLSCTX_INPROC_SERVER, nullptr, uuidof<IClassFactory>(),
                                reinterpret_cast<void**>(rowFactory_.Reset()))) ||
        !rowFactory_)
      return E_FAIL;
    // The copy of the base fields, each cell placed where the delta cursor carries the field.
    InterfacePtr<IFieldList> baseFields, deltaFields;
    // A separate list is built because its cell map is about to be rewritten; writing to the
    // class's own list would alter it for its other users.
    InterfacePtr<IFieldListEdit> copy;
    if (FAILED(baseClass_->Fields(baseFields.Reset())) || !baseFields ||
        FAILED(deltaCursor->Fields(deltaFields.Reset())) || !deltaFields ||
        FAILED(copy.CreateInstance(CLSID_Fields, nullptr, CLSCTX_INPROC_SERVER)) || !copy ||
        FAILED(copy->SetFieldCount(baseFieldCount_)))
      return E_FAIL;
    for (LONG i = 0; i < baseFieldCount_; ++i) {
      InterfacePtr<IFieldDefinition> field;
      if (FAILED(baseFields->FieldAt(i, field.Reset())) || !field || FAILED(copy->SetField(i, field.Get())))
        return E_FAIL;
    }
    auto layout = InterfacePtr<IFieldListLayout>::ConstructQuery(copy);
    LONG* map = nullptr;
    if (!layout || FAILED(layout->FieldIndexMap(&map)) || !map) return E_FAIL;
    // Cell i of a built row holds delta field 3 + i, so the map is written by name to say which
    // base field that is. If the delta fields from 3 on are B, A and the base fields are A, B,
    // then i = 0 finds B at 1 and sets map[1] = 0, and i = 1 sets map[0] = 1.
    for (LONG i = 0; i < cellCount_; ++i) {
      InterfacePtr<IFieldDefinition> deltaField;
      BString fieldName;
      LONG found = -1;
      if (FAILED(deltaFields->FieldAt(i + kDeltaColumnOffset, deltaField.Reset())) || !deltaField ||
          FAILED(deltaField->Name(&fieldName)))
        return E_FAIL;
      if (SUCCEEDED(copy->FindField(fieldName, &found)) && found >= 0) map[found] = i;
    }
    if (FAILED(fieldListCopy_.QueryFrom(copy)) || FAILED(BuildRow(recycledRow_, recycledSetup_))) return E_FAIL;
    // Failing to get a set is no error: with `objectSet_` empty, new rows are simply not
    // registered and purging is skipped.
    if (withObjectSet && objectCache_ && FAILED(objectCache_->OpenCacheLevel(objectSet_.Reset()))) objectSet_.Release();
    // Any value but zero will do; it lets the first purge take place.
    lastPurgeCount_ = 1;
    rowsSincePurge_ = 0;
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_FAIL;
  }
}

// Makes a row in three moves: allocate zeroed cells, lend them to the memory block, and let
// BindRow take them from there. The outputs are emptied first and filled only on success.
HRESULT DeltaRowBuilder::BuildRow(InterfacePtr<IStoredRow>& row, InterfacePtr<IRowSetup>& setup) noexcept {
  row.Release();
  setup.Release();
  const size_t bytes = size_t(cellCount_) * sizeof(ValueCell);
  // A class without fields still asks for room for one cell, so the request is not for zero bytes.
  auto* cells = static_cast<ValueCell*>(CoTaskMemAlloc(bytes ? bytes : sizeof(ValueCell)));
  if (!cells) return E_FAIL;
  // Zeroing matters because VariantCopy later clears each destination first, and would try to free
  // whatever stray bytes it found there.
  std::memset(cells, 0, bytes);  // every VARIANT empty
  InterfacePtr<IStoredRow> made;
  InterfacePtr<IRowSetup> madeSetup;
  HRESULT hr = rowFactory_->CreateInstance(nullptr, uuidof<IStoredRow>(), reinterpret_cast<void**>(made.Reset()));
  if (SUCCEEDED(hr)) hr = made ? madeSetup.QueryFrom(made) : E_FAIL;
  if (SUCCEEDED(hr)) hr = memoryBlock_->AttachBuffer(cells, uint32_t(bytes), 0);
  // The row takes the array when it binds; until then it is the builder's.
  if (SUCCEEDED(hr)) hr = madeSetup->BindRow(baseClass_.Get(), oidIndex_, memoryBlock_.Get(), fieldListCopy_.Get());
  // Detached on success and failure alike: the cells now belong to the row or are about to be
  // freed, and the block must not keep pointing at them.
  memoryBlock_->AttachBuffer(nullptr, 0, 0);
  if (FAILED(hr)) {
    CoTaskMemFree(cells);  // no row took them
    return E_FAIL;
  }
  BindShape(made.Get());
  row = std::move(made);
  setup = std::move(madeSetup);
  return S_OK;
}

// Borrows a row's cells: the row attaches its array to the shared memory block, the pointer and
// size are read out, and the block is detached again. The array still belongs to the row, so the
// pointer must not be freed or used after the row is gone.
HRESULT DeltaRowBuilder::CellsOf(IRowSetup* setup, ValueCell** cells, LONG* count) noexcept {
  void* block = nullptr;
  uint32_t bytes = 0;
  HRESULT hr = setup ? setup->AttachCells(memoryBlock_.Get()) : E_FAIL;
  if (SUCCEEDED(hr)) hr = memoryBlock_->GetBuffer(&block, &bytes);
  memoryBlock_->AttachBuffer(nullptr, 0, 0);
  if (FAILED(hr) || !block) return E_FAIL;
  *cells = static_cast<ValueCell*>(block);
  *count = LONG(bytes / sizeof(ValueCell));
  return S_OK;
}

// Both arrays pass through the same memory block, one after the other; that works because CellsOf
// detaches it each time. With 5 base fields the delta row needs at least 8 cells, and cells 3 to 7
// go to target cells 0 to 4. A copy that fails midway leaves the earlier cells already
// overwritten.
HRESULT DeltaRowBuilder::CopyDeltaCells(IRowSetup* deltaRow, IRowSetup* target) noexcept {
  ValueCell* from = nullptr;
  ValueCell* to = nullptr;
  LONG fromCount = 0, toCount = 0;
  if (FAILED(CellsOf(deltaRow, &from, &fromCount)) || FAILED(CellsOf(target, &to, &toCount)) ||
      fromCount < baseFieldCount_ + kDeltaColumnOffset || toCount < baseFieldCount_)
    return E_FAIL;
  for (LONG i = 0; i < baseFieldCount_; ++i)
    if (FAILED(VariantCopy(&to[i].value, &from[i + kDeltaColumnOffset].value))) return E_FAIL;
  return S_OK;
}

void DeltaRowBuilder::ForgetCachedRow(LONG oid, IUnknown* row) noexcept {
  if (objectCache_) objectCache_->RemoveCachedRow(oid, row);
}

// With recycling, each call returns the same object with a further reference, so a row obtained
// earlier shows the new values after the next call. Callers that keep rows must not ask for
// recycling.
HRESULT DeltaRowBuilder::RowFor(IStoredRow* deltaRow, bool recycling, IStoredRow** row) noexcept {
  if (!row) return E_POINTER;
  *row = nullptr;
  auto deltaSetup = InterfacePtr<IRowSetup>::ConstructQuery(deltaRow);
  if (!deltaSetup || !recycledRow_) return E_FAIL;
  if (recycling) {
    if (FAILED(Refill(deltaSetup.Get()))) return E_FAIL;
    *row = InterfacePtr<IStoredRow>(recycledRow_).Detach();
    return S_OK;
  }
  InterfacePtr<IStoredRow> made;
  if (FAILED(NewOrLiveRow(deltaRow, deltaSetup.Get(), made))) return E_FAIL;
  *row = made.Detach();
  return S_OK;
}

// Empties the old values, copies the new ones in, then binds again. The null memory block in the
// second BindRow means that no new cell array is offered.
HRESULT DeltaRowBuilder::Refill(IRowSetup* deltaRow) noexcept {
  ValueCell* cells = nullptr;
  LONG count = 0;
  if (FAILED(recycledSetup_->ReleaseCellValues()) || FAILED(CellsOf(recycledSetup_.Get(), &cells, &count)))
    return E_FAIL;
  delta_builder::ClearCells(cells, count);
  if (FAILED(CopyDeltaCells(deltaRow, recycledSetup_.Get()))) return E_FAIL;
  // Binding again drops the change marks and baselines of the row's last values (and its shape
  // field, bound anew).
  if (FAILED(recycledSetup_->BindRow(baseClass_.Get(), oidIndex_, nullptr, fieldListCopy_.Get()))) return E_FAIL;
  BindShape(recycledRow_.Get());
  return S_OK;
}

// Does nothing for a class without a shape field or a row that is no feature; the result of the
// binding call is not checked.
void DeltaRowBuilder::BindShape(IStoredRow* row) noexcept {
  if (shapeIndex_ < 0 || !InterfacePtr<IFeatureRow>::ConstructQuery(row)) return;
  if (auto binding = InterfacePtr<IRowShapeBinding>::ConstructQuery(row)) binding->BindShapeField(shapeIndex_, 0);
}

HRESULT DeltaRowBuilder::NewOrLiveRow(IStoredRow* deltaRow, IRowSetup* deltaSetup,
                                      InterfacePtr<IStoredRow>& row) noexcept {
  // Purging comes before the new row is added, so that row is not a candidate.
  PurgeWhenDue();
  InterfacePtr<IStoredRow> made;
  InterfacePtr<IRowSetup> setup;
  if (FAILED(BuildRow(made, setup))) return E_FAIL;
  Variant copiedId, oidValue;
  // Stays -1 when the copied ID cannot be read or converted to a 32-bit integer; the lookup then
  // runs with -1.
  LONG oid = -1;
  if (SUCCEEDED(deltaRow->GetValue(deltaOidIndex_, &copiedId)) &&
      SUCCEEDED(VariantChangeType(&oidValue, &copiedId, 0, VT_I4)))
    oid = oidValue.lVal;
  // The row built above is dropped when a live one is found. The live row keeps its own values: no
  // delta cells are copied into it.
  InterfacePtr<IUnknown> live;
  if (objectCache_ && objectCache_->FindCachedRowElsewhere(objectSet_.Get(), oid, live.Reset()) == S_OK && live &&
      SUCCEEDED(row.QueryFrom(live)) && row)
    return S_OK;  // the live object stands for the row as it is
  // A row whose values cannot be copied is not handed out half made.
  if (FAILED(CopyDeltaCells(deltaSetup, setup.Get()))) return E_FAIL;
  // Only rows the set accepted count towards the next purge; a refused row is still handed out.
  if (objectSet_ && SUCCEEDED(objectSet_->Add(oid, made.Get()))) ++rowsSincePurge_;
  row = std::move(made);
  return S_OK;
}

// After 40 added rows the set is purged. If that drops 12 rows, another purge follows 40 rows
// later; if it drops none, or fails, the stored zero stops purging until Prepare sets the count to
// 1 again.
void DeltaRowBuilder::PurgeWhenDue() noexcept {
  if (!objectSet_ || lastPurgeCount_ == 0 || rowsSincePurge_ < kPurgeInterval) return;
  LONG dropped = 0;
  if (FAILED(objectSet_->PurgeUnreferenced(&dropped))) dropped = 0;
  lastPurgeCount_ = dropped;
  rowsSincePurge_ = 0;
}
