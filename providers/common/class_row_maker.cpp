#include "common/class_row_maker.h"

#include <cstring>
#include <utility>

#include "com/class_ids.h"
#include "geometry/geometry.h"
#include "geometry/geometry_support.h"
#include "geometry/spatial_reference.h"
#include "interfaces/tables.h"
#include "ole/error_info.h"
#include "ole/task_memory.h"
#include "wendle/uid.h"

namespace {

// The cells of a row's block, released and freed (a block no row took).
void FreeCells(ValueCell* cells, size_t count) noexcept {
  for (size_t i = 0; i < count; ++i) VariantClear(&cells[i].value);
  CoTaskMemFree(cells);
}

}  // namespace

HRESULT ClassRowMaker::Make(IRowTable* objectClass, std::shared_ptr<const RowLayout> layout,
                            std::unique_ptr<ClassRowMaker>* maker) {
  std::unique_ptr<ClassRowMaker> made(new (std::nothrow) ClassRowMaker);
  if (!made) return E_OUTOFMEMORY;
  made->objectClass_.Assign(objectClass);
  made->carried_.assign(layout->carried.begin(), layout->carried.end());
  made->layout_ = std::move(layout);
  InterfacePtr<IUID> classId;
  HRESULT hr = objectClass->ClassID(classId.Reset());
  if (SUCCEEDED(hr)) hr = classId ? classId->Guid(&made->instanceClass_) : E_FAIL;
  if (SUCCEEDED(hr)) hr = made->carrier_.CreateInstance(CLSID_MemoryBlobStream, nullptr, CLSCTX_INPROC_SERVER);
  if (FAILED(hr)) return hr;
  CoGetClassObject(made->instanceClass_, CLSCTX_INPROC_SERVER, nullptr, uuidof<IClassFactory>(),
                   reinterpret_cast<void**>(made->rowFactory_.Reset()));
  *maker = std::move(made);
  return S_OK;
}

HRESULT ClassRowMaker::CreateRow(InterfacePtr<IRowSetup>& setup) {
  if (!rowFactory_) return setup.CreateInstance(instanceClass_, nullptr, CLSCTX_INPROC_SERVER);
  return rowFactory_->CreateInstance(nullptr, uuidof<IRowSetup>(), reinterpret_cast<void**>(setup.Reset()));
}

HRESULT ClassRowMaker::ReadCellValue(LONG position, VARIANT* value) {
  return record_->ReadField(position, layout_->table->fields[size_t(position)], value, shapes_);
}

HRESULT ClassRowMaker::ReadCells(ValueCell* cells) {
  for (size_t i = 0; i < carried_.size(); ++i) {
    if (!carried_[i]) {
      VariantClear(&cells[i].value);
      continue;
    }
    if (HRESULT hr = ReadCellValue(LONG(i), &cells[i].value); FAILED(hr)) return hr;
  }
  return S_OK;
}

HRESULT ClassRowMaker::ReadLentCells() {
  void* block = nullptr;
  uint32_t bytes = 0;
  HRESULT hr = made_.setup->AttachCells(carrier_.Get());
  if (SUCCEEDED(hr)) hr = carrier_->GetBuffer(&block, &bytes);
  carrier_->AttachBuffer(nullptr, 0, 0);
  auto* cells = static_cast<ValueCell*>(block);
  if (SUCCEEDED(hr) && (!cells || bytes < carried_.size() * sizeof(ValueCell))) hr = E_FAIL;
  return SUCCEEDED(hr) ? ReadCells(cells) : hr;
}

HRESULT ClassRowMaker::DeferCells() {
  return made_.deferring ? made_.deferring->DeferCells(this, carried_.data()) : S_OK;
}

bool ClassRowMaker::SoleHolder(IStoredRow* row) const {
  // A row object of its own counts its references itself; one inside an aggregate is asked.
  RowObject* object = made_.row == row ? made_.deferring : nullptr;
  if (object && object->OuterUnknown() == object->InnerUnknown()) return object->RefCount() == 1;
  row->AddRef();
  return row->Release() == 1;
}

HRESULT ClassRowMaker::BindRow(IMemoryBlobStream* cells) {
  return made_.setup->BindRow(objectClass_.Get(), layout_->table->oidField, cells, layout_->fields.Get());
}

HRESULT ClassRowMaker::BindShape() {
  return made_.shape ? made_.shape->BindShapeField(layout_->table->shapeField, 0) : S_OK;
}

void ClassRowMaker::Remember(IStoredRow* row, IRowSetup* setup) {
  made_ = {row, setup, nullptr, dynamic_cast<RowObject*>(setup)};
  // Rows of an instance class that is no feature have no shape to bind.
  if (layout_->table->shapeField >= 0) made_.shape = InterfacePtr<IRowShapeBinding>::ConstructQuery(setup).Get();
}

HRESULT ClassRowMaker::NewRow(StoredRecord& record, InterfacePtr<IStoredRow>& row) {
  made_ = {};
  record_ = &record;
  InterfacePtr<IRowSetup> setup;
  InterfacePtr<IStoredRow> made;
  HRESULT hr = CreateRow(setup);
  if (SUCCEEDED(hr)) hr = made.QueryFrom(setup);
  if (FAILED(hr)) return hr;
  Remember(made.Get(), setup.Get());
  const size_t count = layout_->table->fields.size();
  const size_t bytes = count * sizeof(ValueCell);
  auto* cells = static_cast<ValueCell*>(CoTaskMemAlloc(bytes ? bytes : sizeof(ValueCell)));
  if (!cells) hr = E_OUTOFMEMORY;
  if (cells) std::memset(cells, 0, bytes);  // VT_EMPTY, no marks
  if (SUCCEEDED(hr) && !made_.deferring) hr = ReadCells(cells);
  // Lent to the row, which owns the block once bound.
  if (SUCCEEDED(hr)) hr = carrier_->AttachBuffer(cells, uint32_t(bytes), 0);
  if (SUCCEEDED(hr)) hr = BindRow(carrier_.Get());
  carrier_->AttachBuffer(nullptr, 0, 0);
  if (FAILED(hr) && cells) FreeCells(cells, count);
  if (SUCCEEDED(hr)) hr = BindShape();
  if (SUCCEEDED(hr)) hr = DeferCells();
  if (FAILED(hr)) {
    made_ = {};
    return hr;
  }
  row = std::move(made);
  return S_OK;
}

bool ClassRowMaker::CanRefill(IStoredRow* row) {
  if (row != made_.row) return false;
  VARIANT_BOOL deleted = VARIANT_TRUE;
  return SoleHolder(row) && SUCCEEDED(made_.setup->IsDeleted(&deleted)) && !deleted;
}

bool ClassRowMaker::CanRefillAsNew(IStoredRow* row) {
  RowObject* object = made_.deferring;
  return object && object->OuterUnknown() == object->InnerUnknown() && CanRefill(row);
}

HRESULT ClassRowMaker::Refill(IStoredRow* row, StoredRecord& record) {
  if (row != made_.row) return E_UNEXPECTED;
  record_ = &record;
  // A row object is bound anew in one step: its last record's unread values are forgotten and their
  // cells stay, for the values read into them later to reuse. Other rows read every value.
  HRESULT hr = S_OK;
  if (made_.deferring) {
    hr = made_.deferring->Refetch(this, carried_.data());
  } else {
    hr = ReadLentCells();
    if (SUCCEEDED(hr)) hr = BindRow(nullptr);  // the marks and baselines of the last row go
    if (SUCCEEDED(hr)) hr = BindShape();
  }
  if (FAILED(hr)) made_ = {};  // the cursor lets the row go
  return hr;
}

void ClassRowMaker::LetGo(IStoredRow* row) {
  // A value that cannot be read is the held row's failure, which it reports when that value is
  // read: the cursor's step goes on with nothing pending.
  if (row && row == made_.row && made_.deferring && !SoleHolder(row) && FAILED(made_.deferring->ReadDeferredCells()))
    SetErrorInfo(0, nullptr);
  made_ = {};
}

HRESULT ClassRowMaker::ChangedPositions(IStoredRow* row, const RowLayout& layout, std::vector<LONG>* positions) {
  auto changes = InterfacePtr<IValueChangeInfo>::ConstructQuery(row);
  if (!changes) return E_NOINTERFACE;
  const TableDefinition& table = *layout.table;
  // A shape changed in place is the same object as fetched: the row's own test tells.
  VARIANT_BOOL shapeChanged = VARIANT_FALSE;
  if (auto shape = InterfacePtr<IShapeChangeInfo>::ConstructQuery(row)) shape->ShapeChanged(&shapeChanged);
  for (LONG i = 0; i < LONG(table.fields.size()); ++i) {
    if (!layout.carried[size_t(i)] || i == table.oidField) continue;
    VARIANT_BOOL changed = VARIANT_FALSE;
    if (HRESULT hr = changes->ValueChanged(i, &changed); FAILED(hr)) return hr;
    if (changed || (i == table.shapeField && shapeChanged)) positions->push_back(i);
  }
  return S_OK;
}

HRESULT ClassRowMaker::MarkStored(IStoredRow* row) {
  if (auto baselines = InterfacePtr<IBaselineValueControl>::ConstructQuery(row)) baselines->KeepAllBaselineValues(VARIANT_FALSE);
  if (auto marks = InterfacePtr<IFieldChangeMarks>::ConstructQuery(row)) marks->ClearChangeMarks();
  return S_OK;
}
