/*
 * Carries a row buffer's values into cells laid out by a table's current definition. Each read
 * first brings the kept field mapping up to date, then moves every requested value to its mapped
 * column; a value without a column must pass the check for droppable values or the read fails.
 * Object-ID cells are converted separately for inserts under a given ID.
 */
#include "common/buffer_columns.h"

#include <algorithm>

#include "com/error_codes.h"
#include "common/report_failure.h"
#include "interfaces/editing.h"
#include "ole/hand_out.h"
#include "system/text.h"
#include "wendle/bstring.h"

HRESULT BufferColumns::Read(IRowValues* buffer, const std::vector<LONG>* positions,
                            const std::shared_ptr<const TableDefinition>& table, const IID& failingInterface,
                            std::vector<Variant>* cells, std::vector<LONG>* columns) {
  InterfacePtr<IFieldList> fields;
  HRESULT hr = buffer->Fields(fields.Reset());
  if (SUCCEEDED(hr)) hr = fields ? Follow(fields.Get(), table) : E_FAIL;
  if (FAILED(hr)) return ReportFailure(hr, failingInterface, u"the buffer's fields cannot be read");
  cells->assign(table->fields.size(), Variant());
  if (columns) columns->clear();
  // Taken after Follow, so without `positions` the loop covers the field list the buffer has now.
  const size_t count = positions ? positions->size() : columns_.size();
  for (size_t k = 0; k < count; ++k) {
    const LONG position = positions ? (*positions)[k] : LONG(k);
    Variant value;
    if (FAILED(hr = buffer->GetValue(position, &value)))
      return ReportFailure(hr, failingInterface, u"the buffer's values cannot be read");
    // A position outside the mapping counts as a field the table lacks, instead of indexing past
    // the end.
    const LONG column = position >= 0 && size_t(position) < columns_.size() ? columns_[size_t(position)] : -1;
    if (column < 0) {
      if (FAILED(hr = CheckDropped(position, value, failingInterface))) return hr;
      continue;
    }
    (*cells)[size_t(column)] = std::move(value);
    if (columns) columns->push_back(column);
  }
  return S_OK;
}

HRESULT BufferColumns::Follow(IFieldList* fields, const std::shared_ptr<const TableDefinition>& table) {
  // Comparing pointers is enough because both objects are held: neither address can be reused
  // while it is remembered here.
  if (fields == fields_.Get() && table == table_) return S_OK;
  LONG count = 0;
  HRESULT hr = fields->FieldCount(&count);
  if (FAILED(hr)) return hr;
  // Buffer fields A, B, C against table fields C, A give 1, -1, 0; a negative count gives an empty
  // mapping.
  std::vector<LONG> columns(size_t(std::max<LONG>(count, 0)), -1);
  const bool own = fields == table->fieldList.Get();
  for (LONG i = 0; i < LONG(columns.size()); ++i) {
    if (own) {
      columns[size_t(i)] = i;
      continue;
    }
    InterfacePtr<IFieldDefinition> field;
    BString name;
    if (FAILED(hr = fields->FieldAt(i, field.Reset())) || FAILED(hr = field->Name(&name))) return hr;
    for (size_t j = 0; j < table->fields.size(); ++j)
      if (CompareNoCase(table->fields[j].name, WideTextOf(name)) == 0) columns[size_t(i)] = LONG(j);
  }
  // Replaced only once every name was read, so a failure above leaves the last list, table and
  // mapping matching each other.
  fields_.Assign(fields);
  table_ = table;
  columns_ = std::move(columns);
  return S_OK;
}

HRESULT BufferColumns::CheckDropped(LONG position, const Variant& value, const IID& failingInterface) const {
  if (value.vt == VT_EMPTY || value.vt == VT_NULL) return S_OK;
  InterfacePtr<IFieldDefinition> field;
  // The default is converted to the value's type before comparing: a default of text "5" matches a
  // long 5, which is then dropped.
  Variant defaultValue, same;
  BString name;
  if (SUCCEEDED(fields_->FieldAt(position, field.Reset())) && field) {
    // A new row holds its fields' defaults without having been given them.
    if (SUCCEEDED(field->DefaultValue(&defaultValue)) && defaultValue.vt != VT_EMPTY &&
        SUCCEEDED(VariantChangeType(&same, &defaultValue, 0, value.vt)) && same == value)
      return S_OK;
    field->Name(&name);
  }
  return ReportFailure(kFieldNotFound, failingInterface, WideTextOf(name));
}

// Any type that converts to a long will do, so text "42" gives 42; *oid is written only on
// success.
HRESULT PresetObjectId(const Variant& cell, LONG* oid) {
  Variant id;
  if (cell.vt == VT_EMPTY || cell.vt == VT_NULL || FAILED(VariantChangeType(&id, &cell, 0, VT_I4)))
    return ReportFailure(E_FAIL, IID_ICursorNotifyControl, u"the buffer holds no object ID");
  *oid = id.lVal;
  return S_OK;
}
