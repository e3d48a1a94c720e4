// RowObject: kinds, interfaces, value cells, field binding and change state.
#include "rows/row_object.h"

#include <cstring>
#include <new>

#include "com/error_codes.h"
#include "com/error_manager.h"
#include "geometry/geometry.h"
#include "interfaces/classes.h"
#include "interfaces/fields.h"
#include "interfaces/tables.h"
#include "ole/bstr.h"
#include "ole/task_memory.h"
#include "wendle/bstring.h"
#include "wendle/duplicable.h"
#include "wendle/memory_blob_stream.h"

namespace {

// A VARIANT cleared when it goes.
struct ScopedVariant : VARIANT {
  // Starts as VT_EMPTY so that the destructor's VariantClear has a valid value to work on even if
  // nothing was ever stored.
  ScopedVariant() noexcept { VariantInit(this); }
  ~ScopedVariant() { VariantClear(this); }
  // A member-wise copy would share the text or object pointer, and both destructors would then
  // free it.
  ScopedVariant(const ScopedVariant&) = delete;
  ScopedVariant& operator=(const ScopedVariant&) = delete;
};

// Two geometry values: the same object, or equal contents by IDuplicable.
bool GeometriesEqual(IUnknown* a, IUnknown* b) noexcept {
  if (InterfacePtr<IUnknown>::ConstructQuery(a).EqualIdentity(b)) return true;
  auto first = InterfacePtr<IDuplicable>::ConstructQuery(a);
  auto second = InterfacePtr<IDuplicable>::ConstructQuery(b);
  // Distinct objects that cannot be compared count as different.
  if (!first || !second) return false;
  VARIANT_BOOL equal = VARIANT_FALSE;
  return SUCCEEDED(first->ContentEquals(second.Get(), &equal)) && equal;
}

// Two blob values: the same object, or blocks of equal length and bytes.
bool BlobsEqual(IUnknown* a, IUnknown* b) noexcept {
  if (InterfacePtr<IUnknown>::ConstructQuery(a).EqualIdentity(b)) return true;
  auto first = InterfacePtr<IMemoryBlobStream>::ConstructQuery(a);
  auto second = InterfacePtr<IMemoryBlobStream>::ConstructQuery(b);
  if (!first || !second) return false;
  void* firstBlock = nullptr;
  void* secondBlock = nullptr;
  uint32_t firstBytes = 0;
  uint32_t secondBytes = 0;
  if (FAILED(first->GetBuffer(&firstBlock, &firstBytes)) || FAILED(second->GetBuffer(&secondBlock, &secondBytes)))
    return false;
  // Lengths are compared first so that memcmp stays within both blocks, and it is skipped for two
  // empty blobs, whose block pointers may be null.
  return firstBytes == secondBytes && (firstBytes == 0 || std::memcmp(firstBlock, secondBlock, firstBytes) == 0);
}

// Frees the texts and releases the objects held by the cells of `cells` that the `count` fields map
// to (`cellMap`: field -> cell index, -1 none), leaving each such cell's type with a null value.
void ReleaseValues(ValueCell* cells, const LONG* cellMap, LONG count) noexcept {
  // The null tests let this run on a row that has no cells or no layout yet.
  for (LONG position = 0; cells && cellMap && position < count; ++position) {
    if (cellMap[position] < 0) continue;
    VARIANT& value = cells[cellMap[position]].value;
    // The pointer is set to null after the release, so a second pass, such as the destructor's
    // after ReleaseCellValues, finds nothing left to free. Numbers and other plain values are left
    // as they are.
    if (value.vt == VT_UNKNOWN && value.punkVal) {
      value.punkVal->Release();
      value.punkVal = nullptr;
    } else if (value.vt == VT_BSTR && value.bstrVal) {
      SysFreeString(value.bstrVal);
      value.bstrVal = nullptr;
    }
  }
}

// The field count, cell map and value types of the field list `fields` through its cell layout
// `layout`. S_OK; E_FAIL when either is missing or a part cannot be read.
HRESULT ReadCellLayout(IFieldList* fields, IFieldCellLayout* layout, LONG* count, LONG** map, LONG** types) noexcept {
  // The map and the types are handed out as addresses of arrays the row does not own or free. They
  // have to be fetched again whenever the list may have changed, as BindRow and Refetch do.
  if (!fields || !layout || FAILED(fields->FieldCount(count)) || FAILED(layout->FieldIndexMap(map)) ||
      FAILED(layout->FieldValueTypes(types)))
    return E_FAIL;
  return S_OK;
}

}  // namespace

// Types are compared before values, so a VT_I2 5 and a VT_I4 5 are different, and so are EMPTY and
// NULL. Two NULLs are equal, unlike in SQL.
bool FieldValuesEqual(LONG fieldType, const VARIANT& a, const VARIANT& b) noexcept {
  if (a.vt != b.vt) return false;
  if (a.vt == VT_EMPTY || a.vt == VT_NULL) return true;
  if (fieldType == kFieldTypeGeometry || fieldType == kFieldTypeBlob) {
    // Geometry and blob values are compared as objects, so any other type that both sides share is
    // answered as unequal.
    if (a.vt != VT_UNKNOWN) return false;
    return fieldType == kFieldTypeGeometry ? GeometriesEqual(a.punkVal, b.punkVal) : BlobsEqual(a.punkVal, b.punkVal);
  }
  return static_cast<const Variant&>(a) == b;
}

ComObjectBase* CreateRowObject(IUnknown* outer, LONG kind) { return NewComObject<RowObject>(outer, kind); }

RowObject::RowObject(IUnknown* outer, LONG kind) noexcept : ComObjectOn(outer), kind_(kind) { extent_.SetEmpty(); }

// The baselines go with their cache.
RowObject::~RowObject() {
  // The values are released before the block is freed, because the pointers to them lie inside it.
  if (!cells_) return;
  ReleaseValues(cells_, cellMap_, fieldCount_);
  CoTaskMemFree(cells_);
}

// Decides by the row's kind which gated interfaces it answers: a feature opens both gates, an
// object only the first, any other kind neither. A gate not listed here is open.
bool RowObject::InterfaceGateOpen(int gate) const noexcept {
  switch (gate) {
    case kGateObjectKind:
      return kind_ == kRowKindObject || kind_ == kRowKindFeature;
    case kGateFeatureKind:
      return kind_ == kRowKindFeature;
    default:
      return true;
  }
}

const OLECHAR* RowObject::ErrorSource() const noexcept { return u"\"vorn.Feature\""; }
const OLECHAR* RowObject::HelpFile() const noexcept { return u"\"GeoDatabaseErrors.hlp\""; }

// Helpers.

ValueCell* RowObject::CellOf(LONG position) const noexcept {
  // Null for a field that maps to no cell and for a row without cells. KeepBaselineOf and
  // WriteCell use the result untested, so their callers have to make sure first that the field has
  // a cell.
  const LONG cell = CellIndexOf(position);
  return cell < 0 || !cells_ ? nullptr : &cells_[cell];
}

HRESULT RowObject::FieldAt(LONG position, IFieldDefinition** field) const noexcept {
  if (!fields_ || FAILED(fields_->FieldAt(position, field)) || !*field) return E_FAIL;
  return S_OK;
}

// Counts slots by the highest cell index, not by the number of fields, since some fields map to
// none. A map of 0, -1, 2, 1 gives 3, and a map without cells gives 0.
LONG RowObject::CellSlotCount() const noexcept {
  LONG highest = -1;
  for (LONG position = 0; cellMap_ && position < fieldCount_; ++position)
    if (cellMap_[position] > highest) highest = cellMap_[position];
  return highest + 1;
}

HRESULT RowObject::KeepBaselineOf(LONG position) noexcept {
  // An unread cell is filled first; otherwise the baseline would record the empty cell instead of
  // the value in the record.
  HRESULT hr = ReadUnreadCell(position);
  if (SUCCEEDED(hr)) hr = baselines_.EnsureBaselineArray(CellSlotCount());
  if (FAILED(hr)) return hr;
  return baselines_.KeepBaseline(CellIndexOf(position), CellOf(position)->value);
}

HRESULT RowObject::WriteCell(LONG position, const VARIANT& value) noexcept {
  ScopedVariant copy;  // copied first, so that a failed copy leaves the cell alone
  HRESULT hr = VariantCopy(&copy, &value);
  if (FAILED(hr)) return hr;
  // Must come before the clear below, while the cell still holds the old value. If it fails, the
  // cell and its mark stay unchanged.
  if (FAILED(hr = KeepBaselineOf(position))) return hr;
  ValueCell* cell = CellOf(position);
  VariantClear(&cell->value);
  cell->value = copy;
  copy.vt = VT_EMPTY;  // moved into the cell
  cell->changeMark = 1;
  return S_OK;
}

HRESULT RowObject::ReadFromSource(LONG position, VARIANT* value) noexcept {
  // After ReadDeferredCells has let the source go, a cell it could not read answers the first
  // failure it met, with the error information saved then, instead of looking like an empty value.
  if (!cellSource_ && FAILED(unreadFailure_)) {
    SetErrorInfo(0, unreadFailureInfo_.Get());
    return unreadFailure_;
  }
  if (!cellSource_) return ReportError(E_FAIL, &IID_IRowValues, u"the value could not be read from its record");
  const HRESULT hr = cellSource_->ReadCellValue(position, value);
  return FAILED(hr) ? ReportError(hr, &IID_IRowValues, nullptr) : S_OK;
}

// Fills a cell from the source at most once; a cell that is already read costs nothing. CellOf
// cannot be null past the first test, because DeferCells flags only fields that have a cell.
HRESULT RowObject::ReadUnreadCell(LONG position) noexcept {
  if (!CellUnread(position)) return S_OK;
  const HRESULT hr = ReadFromSource(position, &CellOf(position)->value);
  if (FAILED(hr)) return hr;
  // The flag and the count change together and only after a successful read, so a failed cell can
  // be tried again and ReadDeferredCells can stop as soon as the count reaches 0.
  unread_[size_t(position)] = 0;
  --unreadCount_;
  return S_OK;
}

void RowObject::DropFetchedState() noexcept {
  // The qualified name calls this class's own version even if a derived class overrides it. It
  // walks the current layout, so callers install the new layout before coming here.
  RowObject::ClearChangeMarks();
  baselines_.DropAllBaselines();
  extent_.SetEmpty();  // the extent as fetched is that of the values bound now
}

// Answers -1 whenever the field cannot be determined, so a failure looks the same as a table
// without object IDs. Needs table_ and fields_ to be set.
LONG RowObject::FindOidFieldIndex() const noexcept {
  VARIANT_BOOL hasOid = VARIANT_FALSE;
  if (FAILED(table_->HasOID(&hasOid)) || !hasOid) return -1;
  BString name;
  if (FAILED(table_->OIDFieldName(&name)) || name.Length() == 0) return -1;
  LONG index = -1;
  if (FAILED(fields_->FindField(name, &index))) return -1;
  return index;
}

// The row method table.

HRESULT RowObject::GetValue(LONG position, VARIANT* value) {
  if (deleted_) return ReportError(kRowDeleted, &IID_IRowValues, nullptr);
  if (!value) return E_POINTER;
  if (!IsFieldPosition(position)) return E_FAIL;
  // Unread text goes straight to the caller and the cell stays unread, so each further GetValue
  // asks the source again until a write, a baseline or ReadDeferredCells fills the cell. Other
  // types are read into the cell once and copied from there.
  if (CellUnread(position) && VARTYPE(fieldTypes_[position] & 0xFFFF) == VT_BSTR) {
    VariantInit(value);
    return ReadFromSource(position, value);
  }
  if (HRESULT hr = ReadUnreadCell(position); FAILED(hr)) return hr;
  const ValueCell* cell = CellOf(position);
  if (cell && ole::OwnsNothing(cell->value.vt)) {
    *value = cell->value;  // what VariantCopy makes of it, without the call
    return S_OK;
  }
  VariantInit(value);
  // A field without a cell gives VT_EMPTY and S_OK rather than an error.
  return cell ? VariantCopy(value, &cell->value) : S_OK;
}

// The checked way to write: it refuses fields that are not editable and sends the shape field to
// SetShape, while SetValueDirect skips the editable test. The caller keeps ownership of `value`,
// as WriteCell stores a copy.
HRESULT RowObject::PutValue(LONG position, VARIANT value) {
  if (!IsFieldPosition(position) || !CellOf(position)) return E_FAIL;
  if (position == shapeFieldIndex_) {
    InterfacePtr<IFeatureRow> feature;
    // A row that does not answer IFeatureRow cannot have its shape set this way.
    if (FAILED(feature.QueryFrom(this))) return E_FAIL;
    InterfacePtr<IImportedGeometry> shape;
    // VT_NULL leaves `shape` null and passes that on to SetShape. Types other than VT_UNKNOWN and
    // VT_NULL are refused, VT_EMPTY among them.
    if (value.vt == VT_UNKNOWN)
      shape.QueryFrom(value.punkVal);
    else if (value.vt != VT_NULL)
      return E_FAIL;
    return feature->SetShape(shape.Get());
  }
  InterfacePtr<IFieldDefinition> field;
  if (FAILED(FieldAt(position, field.Reset()))) return E_FAIL;
  VARIANT_BOOL editable = VARIANT_FALSE;
  if (FAILED(field->IsEditable(&editable))) return E_FAIL;
  if (!editable) return ReportError(kFieldNotEditable, &IID_IRowValues, nullptr);
  return SetValueDirect(position, value);
}

HRESULT RowObject::Fields(IFieldList** fields) {
  if (!fields) return E_POINTER;
  *fields = nullptr;
  if (!fields_) return E_FAIL;
  *fields = InterfacePtr<IFieldList>(fields_).Detach();
  return S_OK;
}

// Tells whether the row has an ID now, not whether its table has an ID field: a cell that still
// holds NULL or EMPTY answers VARIANT_FALSE.
HRESULT RowObject::HasOID(VARIANT_BOOL* has) {
  if (!has) return E_POINTER;
  *has = oidCell_ && oidCell_->value.vt == VT_I4 ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT RowObject::OID(LONG* oid) {
  if (!oid) return E_POINTER;
  // Reads the cell directly, without the step that fills unread cells; this works because
  // DeferCells reads the ID cell at once.
  if (!oidCell_ || oidCell_->value.vt != VT_I4) {
    *oid = -1;
    return E_FAIL;
  }
  *oid = oidCell_->value.lVal;
  return S_OK;
}

HRESULT RowObject::Table(IRowTable** table) {
  if (!table) return E_POINTER;
  *table = nullptr;
  if (!table_) return E_FAIL;
  *table = InterfacePtr<IRowTable>(table_).Detach();
  return S_OK;
}

HRESULT RowObject::Class(IObjectClassSchema** objectClass) {
  if (!objectClass) return E_POINTER;
  *objectClass = nullptr;
  if (!table_) return E_FAIL;
  return SUCCEEDED(table_->QueryInterface(IID_IObjectClassSchema, reinterpret_cast<void**>(objectClass))) &&
                 *objectClass
             ? S_OK
             : E_FAIL;
}

// IRowSetup.

HRESULT RowObject::BindRow(IRowTable* table, LONG oidFieldIndex, IMemoryBlobStream* cellSource, IFieldList* fields) {
  // The list's layout is asked once per list; its arrays are read anew at each binding, as a change
  // of the list may move them.
  InterfacePtr<IFieldCellLayout> asked;
  IFieldCellLayout* layout = fields == fields_.Get() ? layout_.Get() : nullptr;
  if (!layout && fields) layout = (asked = InterfacePtr<IFieldCellLayout>::ConstructQuery(fields)).Get();
  LONG count = 0;
  LONG* map = nullptr;
  LONG* types = nullptr;
  // Everything that can fail is done before the first member changes, so after E_FAIL the row is
  // still bound as it was.
  if (FAILED(ReadCellLayout(fields, layout, &count, &map, &types))) return E_FAIL;
  ForgetDeferredCells();  // the values bound now are the creator's
  TakeCells(cellSource);  // the last cells go under the last layout
  if (table != table_.Get()) table_ = InterfacePtr<IRowTable>(table);
  if (fields != fields_.Get()) {
    fields_ = InterfacePtr<IFieldList>(fields);
    layout_ = std::move(asked);
  }
  fieldCount_ = count;
  cellMap_ = map;
  fieldTypes_ = types;
  shapeValue_ = nullptr;
  // Points into the cell block, which TakeCells may just have replaced, so it is cleared here and
  // found again below.
  oidCell_ = nullptr;
  DropFetchedState();
  // An index of -1 asks for a lookup by the table's ID field name; any other number is taken as
  // given. Without a table -1 stays, and the row has no ID.
  oidFieldIndex_ = oidFieldIndex == -1 && table_ ? FindOidFieldIndex() : oidFieldIndex;
  if (table_ && IsFieldPosition(oidFieldIndex_)) oidCell_ = CellOf(oidFieldIndex_);
  return S_OK;
}

void RowObject::TakeCells(IMemoryBlobStream* cellSource) noexcept {
  void* block = nullptr;
  uint32_t bytes = 0;
  // A missing or failing source keeps the present cells. The same block handed in again is a
  // refill, and releasing it would destroy the values just placed in it.
  if (!cellSource || FAILED(cellSource->GetBuffer(&block, &bytes)) || block == cells_) return;
  if (cells_) {
    ReleaseValues(cells_, cellMap_, fieldCount_);
    CoTaskMemFree(cells_);
  }
  // The row now owns the block and later frees it with CoTaskMemFree, so it must come from the COM
  // task allocator and the blob must not free it as well.
  cells_ = static_cast<ValueCell*>(block);
}

// Empties the texts and objects but keeps the block, the cell types and the layout, so the same
// cells can be filled again. Pending reads are forgotten first, as they belong to the values being
// dropped.
HRESULT RowObject::ReleaseCellValues() {
  ForgetDeferredCells();
  ReleaseValues(cells_, cellMap_, fieldCount_);
  return S_OK;
}

HRESULT RowObject::GetBoundFields(IFieldList** fields) {
  if (!fields) return E_FAIL;
  return Fields(fields);
}

HRESULT RowObject::AttachCells(IMemoryBlobStream* blob) {
  if (!blob) return E_POINTER;
  // The borrower reads the cells as they are: every value is read first.
  if (HRESULT hr = ReadDeferredCells(); FAILED(hr)) return hr;
  return blob->AttachBuffer(cells_, uint32_t(size_t(fieldCount_) * sizeof(ValueCell)), 0);
}

HRESULT RowObject::IsDeleted(VARIANT_BOOL* deleted) {
  if (!deleted) return E_POINTER;
  *deleted = deleted_ ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT RowObject::SetNewRow(VARIANT_BOOL newRow) {
  newRow_ = (uint16_t(newRow) != 0);
  return S_OK;
}

// Values read on first use.

HRESULT RowObject::DeferCells(RowCellSource* source, const uint8_t* unread) noexcept {
  // Starts from no deferred state, so an allocation failure below leaves no old source or flags in
  // use. `unread` must have an entry for each of the fieldCount_ fields.
  ForgetDeferredCells();
  try {
    unread_.resize(size_t(fieldCount_));
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  LONG count = 0;
  for (LONG position = 0; position < fieldCount_; ++position) {
    // Fields without a cell are never flagged: flags 1, 1, 0 with no cell for the second field
    // become 1, 0, 0 and a count of 1.
    const uint8_t flag = unread[position] && CellOf(position) ? 1 : 0;
    unread_[size_t(position)] = flag;
    count += flag;
  }
  cellSource_ = source;
  unreadCount_ = count;
  // The ID is read right away because HasOID and OID look at its cell without checking whether it
  // is unread.
  return IsFieldPosition(oidFieldIndex_) ? ReadUnreadCell(oidFieldIndex_) : S_OK;
}

// Prepares an already bound row for new values under the same table and field list, keeping its
// cell block. `unread` has to match the field count read here, which may differ from the one at
// binding.
HRESULT RowObject::Refetch(RowCellSource* source, const uint8_t* unread) noexcept {
  LONG count = 0;
  LONG* map = nullptr;
  LONG* types = nullptr;
  if (!table_ || FAILED(ReadCellLayout(fields_.Get(), layout_.Get(), &count, &map, &types))) return E_FAIL;
  fieldCount_ = count;
  cellMap_ = map;
  fieldTypes_ = types;
  // The map may have changed since the binding, so the ID cell is located again.
  oidCell_ = IsFieldPosition(oidFieldIndex_) ? CellOf(oidFieldIndex_) : nullptr;
  RowObject::BindShapeField(shapeFieldIndex_, 0);
  DropFetchedState();
  return DeferCells(source, unread);
}

HRESULT RowObject::ReadDeferredCells() noexcept {
  HRESULT result = S_OK;
  // A failure does not stop the loop, so one bad value does not keep the other cells from being
  // filled. The loop ends early once nothing is unread.
  for (LONG position = 0; unreadCount_ > 0 && position < fieldCount_; ++position) {
    const HRESULT hr = ReadUnreadCell(position);
    if (SUCCEEDED(hr) || FAILED(result)) continue;
    // Kept for the later reads of the cells left unread, and left pending for this caller.
    result = hr;
    GetErrorInfo(0, unreadFailureInfo_.Reset());
    SetErrorInfo(0, unreadFailureInfo_.Get());
  }
  // The source is let go even after a failure. From here on ReadFromSource answers for the
  // remaining cells out of unreadFailure_, which is S_OK when every read succeeded.
  cellSource_ = nullptr;
  unreadFailure_ = result;
  return result;
}

// IRowEventHooks: a plain row has nothing to do around its writes.

HRESULT RowObject::OnChanged() { return S_OK; }
HRESULT RowObject::OnDelete() { return S_OK; }
HRESULT RowObject::OnReservedHook3() { return S_OK; }
HRESULT RowObject::OnCreated() { return S_OK; }
HRESULT RowObject::OnReservedHook5() { return S_OK; }

// IRowDirectValues.

HRESULT RowObject::SetValueDirect(LONG position, VARIANT value) {
  if (deleted_) return ReportError(kRowDeleted, &IID_IRowValues, nullptr);
  // The object ID is not written here: the value is ignored and S_FALSE, which passes a SUCCEEDED
  // test, tells the caller so. SetObjectID changes it.
  if (position == oidFieldIndex_) return S_FALSE;
  if (!IsFieldPosition(position) || !CellOf(position)) return E_FAIL;
  InterfacePtr<IFieldDefinition> field;
  if (FAILED(FieldAt(position, field.Reset()))) return E_FAIL;
  if (value.vt == VT_NULL) {
    VARIANT_BOOL nullable = VARIANT_FALSE;
    if (FAILED(field->IsNullable(&nullable))) return E_FAIL;
    if (!nullable) return ReportError(kFieldNotNullable, &IID_IRowValues, nullptr);
    return WriteCell(position, value);
  }
  const auto fieldType = VARTYPE(fieldTypes_[position] & 0xFFFF);
  // Object fields take an object or NULL; nothing is converted to them.
  if (fieldType == VT_UNKNOWN) return value.vt == VT_UNKNOWN ? WriteCell(position, value) : E_INVALIDARG;
  if (value.vt == fieldType) return WriteCell(position, value);
  ScopedVariant converted;
  // A VT_I2 7 for a VT_I4 field is stored as VT_I4 7, while the text "abc" is reported as
  // incompatible and leaves the cell unchanged.
  if (FAILED(VariantChangeType(&converted, &value, 0, fieldType)))
    return ReportError(kValueTypeIncompatible, &IID_IFeatureRow, nullptr);
  return WriteCell(position, converted);
}

HRESULT RowObject::SetObjectID(LONG oid) {
  if (deleted_) return ReportError(kRowDeleted, &IID_IRowValues, nullptr);
  // Left open by the row's contract: without an OID cell there is nowhere to write.
  if (!oidCell_) return E_FAIL;
  // Writes the cell without WriteCell, so no baseline is kept and ValueChanged does not report the
  // new ID; only the change mark shows it. The clear frees whatever the cell held before the type
  // is overwritten.
  VariantClear(&oidCell_->value);
  oidCell_->value.vt = VT_I4;
  oidCell_->value.lVal = oid;
  oidCell_->changeMark = 1;
  return S_OK;
}

// IFeatureStoreHook.

HRESULT RowObject::ValuesEqual(IUnknown* other, VARIANT_BOOL* equal) {
  // Compares by position over this row's fields and stops at the first difference; extra fields of
  // `other` are not looked at. A row without fields is equal to any object.
  if (!other || !equal) return E_POINTER;
  *equal = VARIANT_FALSE;
  auto otherValues = InterfacePtr<IRowValues>::ConstructQuery(other);
  for (LONG position = 0; position < fieldCount_; ++position) {
    InterfacePtr<IFieldDefinition> field;
    // Stays -1 when the definition cannot be had, and the values are then compared as plain
    // variants.
    LONG fieldType = -1;
    if (SUCCEEDED(FieldAt(position, field.Reset()))) field->Type(&fieldType);
    ScopedVariant mine;
    ScopedVariant theirs;
    const HRESULT hr = GetValue(position, &mine);
    if (FAILED(hr)) return hr;
    // An object without IRowValues, or a value it cannot give, means "not equal" with S_OK. Only a
    // failure to read this row's own value is returned as an error.
    if (!otherValues || FAILED(otherValues->GetValue(position, &theirs))) return S_OK;
    if (!FieldValuesEqual(fieldType, mine, theirs)) return S_OK;
  }
  *equal = VARIANT_TRUE;
  return S_OK;
}

// IValueChangeInfo.

HRESULT RowObject::ValueChanged(LONG position, VARIANT_BOOL* changed) {
  if (!changed) return E_POINTER;
  if (!IsFieldPosition(position)) return E_INVALIDARG;
  // Changed means that a baseline is held, not that the values differ: writing the same value
  // again counts, and so does KeepBaselineValue without any write.
  const LONG cell = CellIndexOf(position);
  *changed = cell >= 0 && baselines_.Baseline(cell) ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT RowObject::GetBaselineValue(LONG position, VARIANT* value) {
  if (!value) return E_POINTER;
  VARIANT_BOOL changed = VARIANT_FALSE;
  const HRESULT hr = ValueChanged(position, &changed);
  if (FAILED(hr)) return hr;
  // Without a baseline the current value is the original one. This path goes through GetValue and
  // so refuses a deleted row, while a kept baseline can still be read from one.
  if (!changed) return GetValue(position, value);
  VariantInit(value);
  return VariantCopy(value, baselines_.Baseline(CellIndexOf(position)));
}

// IBaselineValueControl.

HRESULT RowObject::KeepBaselineValue(LONG position, VARIANT_BOOL keep) {
  if (!IsFieldPosition(position)) return E_FAIL;
  // Left open by the row's contract: a field without a cell has no value to keep.
  if (!CellOf(position)) return S_FALSE;
  if (keep) return KeepBaselineOf(position);
  // Without its baseline the field counts as unchanged, and its current value becomes what
  // GetBaselineValue answers.
  baselines_.DropBaseline(CellIndexOf(position));
  return S_OK;
}

HRESULT RowObject::KeepAllBaselineValues(VARIANT_BOOL keep) {
  if (!keep) {
    baselines_.DropAllBaselines();
    return S_OK;
  }
  for (LONG position = 0; position < fieldCount_; ++position) {
    // S_FALSE for a field without a cell is no failure, so such fields are passed over. A real
    // failure ends the loop and the baselines kept so far remain.
    const HRESULT hr = KeepBaselineValue(position, VARIANT_TRUE);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

// IFieldChangeMarks.

HRESULT RowObject::SetChangeMark(LONG position, LONG mark) {
  if (!IsFieldPosition(position)) return ReportError(kIndexOutOfRange, &IID_IFieldChangeMarks, nullptr);
  ValueCell* cell = CellOf(position);
  if (!cell) return S_FALSE;
  // Marks are kept apart from baselines: setting or clearing one does not alter what ValueChanged
  // answers. Any number is accepted; the row's own writes use 1.
  cell->changeMark = mark;
  return S_OK;
}

HRESULT RowObject::GetChangeMark(LONG position, LONG* mark) {
  if (!mark) return E_POINTER;
  *mark = 0;
  if (!IsFieldPosition(position)) return ReportError(kIndexOutOfRange, &IID_IFieldChangeMarks, nullptr);
  const ValueCell* cell = CellOf(position);
  // S_FALSE with a mark of 0 tells a field without a cell from an unmarked one, which answers S_OK
  // with 0.
  if (!cell) return S_FALSE;
  *mark = cell->changeMark;
  return S_OK;
}

HRESULT RowObject::ClearChangeMarks() {
  // Written only where set: a refilled row's marks are almost always clear already.
  for (LONG position = 0; position < fieldCount_; ++position)
    if (ValueCell* cell = CellOf(position); cell && cell->changeMark) cell->changeMark = 0;
  return S_OK;
}
