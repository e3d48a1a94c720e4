/*
 * Carries a row's values over to another field list by matching field names without regard to
 * case. Read fetches the row's own list, has Follow build or keep the position-to-column table,
 * then places each value through it; a value without a column goes to CheckDropped, which decides
 * whether it may be lost. WriteToEachRow uses the same path once to arrange a buffer for a
 * cursor's fields, then puts the result into each row the cursor returns.
 */
#include "schema/fields_by_name.h"

#include <algorithm>
#include <numeric>

#include "com/error_codes.h"
#include "com/error_manager.h"
#include "schema/bstr_view.h"
#include "system/text.h"
#include "wendle/bstring.h"

namespace {

// The name of `fields`' field `position` into *name (a BString's address). S_OK; the list's or the
// field's failure.
HRESULT NameAt(IFieldList* fields, LONG position, BSTR* name) {
  InterfacePtr<IFieldDefinition> field;
  HRESULT hr = fields->FieldAt(position, field.Reset());
  if (SUCCEEDED(hr)) hr = field ? field->Name(name) : E_FAIL;
  return hr;
}

}  // namespace

HRESULT FieldsByName::Read(IRowValues* row, const std::vector<LONG>* positions, IFieldList* target,
                           const IID& failingInterface, std::vector<Variant>* cells, std::vector<LONG>* columns) {
  InterfacePtr<IFieldList> own;
  HRESULT hr = row->Fields(own.Reset());
  if (SUCCEEDED(hr)) hr = own && target ? Follow(own.Get(), target) : E_FAIL;
  if (FAILED(hr)) return ReportError(hr, &failingInterface, u"the row's fields cannot be read");
  cells->assign(size_t(targetCount_), Variant());
  if (columns) columns->clear();
  // Without `positions` the whole row is read.
  const size_t count = positions ? positions->size() : columns_.size();
  for (size_t k = 0; k < count; ++k) {
    const LONG position = positions ? (*positions)[k] : LONG(k);
    Variant value;
    if (FAILED(hr = row->GetValue(position, &value)))
      return ReportError(hr, &failingInterface, u"the row's values cannot be read");
    const LONG column = Column(position);
    if (column < 0) {
      if (FAILED(hr = CheckDropped(row, position, value, failingInterface))) return hr;
      continue;
    }
    (*cells)[size_t(column)] = std::move(value);
    // A dropped value adds no entry, so `columns` can be shorter than `positions`.
    if (columns) columns->push_back(column);
  }
  return S_OK;
}

HRESULT FieldsByName::Follow(IFieldList* own, IFieldList* target) {
  // The table is kept on pointer identity alone, so the fields of both lists must stay unchanged
  // between calls.
  if (own == own_.Get() && target == target_.Get()) return S_OK;
  LONG ownCount = 0, targetCount = 0;
  HRESULT hr = own->FieldCount(&ownCount);
  if (SUCCEEDED(hr)) hr = target->FieldCount(&targetCount);
  if (FAILED(hr)) return hr;
  std::vector<LONG> columns(size_t(std::max<LONG>(ownCount, 0)), -1);
  if (own == target) {
    std::iota(columns.begin(), columns.end(), 0);
  } else {
    std::vector<BString> names(size_t(std::max<LONG>(targetCount, 0)));
    for (size_t j = 0; j < names.size(); ++j)
      if (FAILED(hr = NameAt(target, LONG(j), &names[j]))) return hr;
    for (size_t i = 0; i < columns.size(); ++i) {
      BString name;
      if (FAILED(hr = NameAt(own, LONG(i), &name))) return hr;
      // The first match wins: own fields {ID, Name} against target {NAME, Shape, id} give columns
      // {2, 0}. An own field without a match keeps -1.
      const auto same = std::find_if(names.begin(), names.end(),
                                     [&](const BString& other) { return CompareNoCase(ViewOf(name), ViewOf(other)) == 0; });
      if (same != names.end()) columns[i] = LONG(same - names.begin());
    }
  }
  // Members change only after every name was read, so a failure leaves the earlier table whole.
  own_.Assign(own);
  target_.Assign(target);
  targetCount_ = std::max<LONG>(targetCount, 0);
  columns_ = std::move(columns);
  return S_OK;
}

LONG FieldsByName::Column(LONG position) const noexcept {
  return position >= 0 && size_t(position) < columns_.size() ? columns_[size_t(position)] : -1;
}

// Accepts the loss of a value that is empty or null, reported as unchanged, or equal to the
// field's default; any other gives kFieldNotFound with the field's name.
HRESULT FieldsByName::CheckDropped(IRowValues* row, LONG position, const Variant& value,
                                   const IID& failingInterface) const {
  if (value.vt == VT_EMPTY || value.vt == VT_NULL) return S_OK;
  // Starts as changed, so a row that cannot tell goes on to the default value test.
  VARIANT_BOOL changed = VARIANT_TRUE;
  auto changes = InterfacePtr<IValueChangeInfo>::ConstructQuery(row);
  if (changes && SUCCEEDED(changes->ValueChanged(position, &changed)) && !changed) return S_OK;
  InterfacePtr<IFieldDefinition> field;
  Variant defaultValue, same;
  BString name;
  if (own_ && SUCCEEDED(own_->FieldAt(position, field.Reset())) && field) {
    // The default is first converted to the value's type, so a VT_I2 default of 5 is compared with
    // a VT_I4 value as VT_I4.
    if (SUCCEEDED(field->DefaultValue(&defaultValue)) && defaultValue.vt != VT_EMPTY &&
        SUCCEEDED(VariantChangeType(&same, &defaultValue, 0, value.vt)) && same == value)
      return S_OK;
    field->Name(&name);
  }
  return ReportError(kFieldNotFound, &failingInterface, name);
}

HRESULT WriteToEachRow(IRowCursor* cursor, IRowValues* buffer, const IID& failingInterface) {
  InterfacePtr<IFieldList> target;
  HRESULT hr = cursor->Fields(target.Reset());
  if (FAILED(hr) || !target) return FAILED(hr) ? hr : E_FAIL;
  std::vector<Variant> values;
  if (FAILED(hr = FieldsByName().Read(buffer, nullptr, target.Get(), failingInterface, &values))) return hr;
  auto presence = InterfacePtr<IFieldPresenceMap>::ConstructQuery(target);
  LONG* map = nullptr;
  // With no map, no field is skipped for lacking a cell.
  if (presence && FAILED(presence->FieldIndexMap(&map))) map = nullptr;
  InterfacePtr<IStoredRow> row;
  while ((hr = cursor->NextRow(row.Reset())) == S_OK) {
    for (LONG field = 0; field < LONG(values.size()); ++field) {
      const Variant& value = values[size_t(field)];
      if (value.vt == VT_EMPTY || (map && map[field] == -1)) continue;
      // A field that is not editable is passed over and the rest of the row is still written; any
      // other failure stops before UpdateRow.
      if (HRESULT put = row->PutValue(field, value); FAILED(put) && put != kFieldNotEditable) return put;
    }
    if (HRESULT written = cursor->UpdateRow(row.Get()); FAILED(written)) return written;
  }
  // A success code other than S_OK from NextRow, such as S_FALSE, ends the loop and is returned as
  // S_OK.
  return FAILED(hr) ? hr : S_OK;
}
