/*
 * Copies rows between tables in three stages run by CopyRows: pair source columns with target
 * columns, bind the swizzler to the target, then read, fill, swizzle and insert row by row. The
 * pairs are worked out once and hold positions only, so the row loop looks up no field. Options
 * and swizzler persist from one copy to the next, while the counts restart with each CopyRows.
 * Objects handed back by the tables and cursors are held by reference holders, which release them
 * on the early returns too.
 */
#include "datatransfer/table_data_copier.h"

#include "interfaces/fields.h"
#include "interfaces/rows.h"
#include "interfaces/tables.h"
#include "ole/bstr.h"
#include "wendle/hand_out.h"
#include "wendle/variant.h"

namespace table_data_copier_detail {
namespace {

// The name of the field at `position` of `fields` (empty when it has none) and whether it is the
// object-ID field or editable.
struct FieldFacts {
  // Owned here and freed by the destructor, so a FieldFacts must not be copied: both copies would
  // free the same string.
  BSTR name = nullptr;
  LONG type = -1;
  VARIANT_BOOL editable = VARIANT_FALSE;
  ~FieldFacts() { SysFreeString(name); }
};

HRESULT ReadField(IFieldList* fields, LONG position, FieldFacts* facts) {
  ole::HeldRef<IFieldDefinition> field;
  IFieldDefinition* raw = nullptr;
  HRESULT hr = fields->FieldAt(position, &raw);
  // The holder takes the pointer before the result is tested, so a reference handed back along
  // with a failure is still released.
  field.reset(raw);
  if (FAILED(hr) || FAILED(hr = field->Name(&facts->name)) || FAILED(hr = field->Type(&facts->type)) ||
      FAILED(hr = field->IsEditable(&facts->editable)))
    return hr;
  return S_OK;
}

HRESULT FieldsOf(IRowTable* table, ole::HeldRef<IFieldList>* fields, LONG* count) {
  IFieldList* raw = nullptr;
  HRESULT hr = table->Fields(&raw);
  fields->reset(raw);
  if (FAILED(hr)) return hr;
  // Success with a null list becomes a failure, because the next line and MatchColumns dereference
  // it.
  if (!*fields) return E_FAIL;
  return (*fields)->FieldCount(count);
}

}  // namespace
}  // namespace table_data_copier_detail

using namespace table_data_copier_detail;

// ITableCopySetup

HRESULT TableDataCopier::PrepareCopy() {
  // Call this before the setters: called after them, it discards the options, keyword and swizzler
  // they stored.
  matchByName_ = true;
  buffered_ = false;
  skipFailedRows_ = false;
  swizzler_.reset();
  keyword_ = String();
  inserted_ = skipped_ = 0;
  return S_OK;
}

HRESULT TableDataCopier::SetConfigurationKeyword(BSTR keyword) {
  keyword_ = TextOf(keyword);
  return S_OK;
}

// ITableDataCopier

HRESULT TableDataCopier::SetMatchFieldsByName(VARIANT_BOOL byName) {
  matchByName_ = IsTrue(byName);
  return S_OK;
}

HRESULT TableDataCopier::SetBufferedInsert(VARIANT_BOOL buffered) {
  buffered_ = IsTrue(buffered);
  return S_OK;
}

HRESULT TableDataCopier::SetSkipFailedRows(VARIANT_BOOL skip) {
  skipFailedRows_ = IsTrue(skip);
  return S_OK;
}

HRESULT TableDataCopier::CopiedRowCounts(LONG* inserted, LONG* skipped) {
  if (!inserted || !skipped) return E_POINTER;
  *inserted = inserted_;
  *skipped = skipped_;
  return S_OK;
}

HRESULT TableDataCopier::CopyRows(IRowTable* source, IRowTable* target) {
  if (!source || !target) return E_POINTER;
  // Reset after the null check, so a call refused for a null table keeps the counts of the copy
  // before.
  inserted_ = skipped_ = 0;
  try {
    ColumnPairs columns;
    HRESULT hr = MatchColumns(source, target, &columns);
    // Binding comes before the cursors open, so a swizzler that refuses the target ends the copy
    // with no row inserted.
    if (FAILED(hr) || (swizzler_ && FAILED(hr = swizzler_->BindTable(target)))) return hr;
    return CopyMatchedRows(source, target, columns);
  } catch (const std::bad_alloc&) {
    // Growing the pair list can throw, and an exception must not cross a COM interface.
    return E_OUTOFMEMORY;
  }
}

HRESULT TableDataCopier::MatchColumns(IRowTable* source, IRowTable* target, ColumnPairs* columns) const {
  ole::HeldRef<IFieldList> sourceFields, targetFields;
  LONG sourceCount = 0, targetCount = 0;
  HRESULT hr = FieldsOf(source, &sourceFields, &sourceCount);
  if (FAILED(hr) || FAILED(hr = FieldsOf(target, &targetFields, &targetCount))) return hr;
  for (LONG position = 0; position < sourceCount; ++position) {
    FieldFacts from;
    if (FAILED(hr = ReadField(sourceFields.get(), position, &from))) return hr;
    if (from.type == kFieldTypeOID) continue;
    LONG to = position;
    if (matchByName_ && FAILED(hr = targetFields->FindField(from.name, &to))) return hr;
    // Covers both modes: a negative position from FindField, and a source position past the
    // target's end. Matching by position with 5 source and 3 target fields drops positions 3 and
    // 4.
    if (to < 0 || to >= targetCount) continue;
    FieldFacts into;
    if (FAILED(hr = ReadField(targetFields.get(), to, &into))) return hr;
    if (into.type != kFieldTypeOID && into.editable == VARIANT_TRUE) columns->emplace_back(position, to);
  }
  return S_OK;
}

HRESULT TableDataCopier::CopyMatchedRows(IRowTable* source, IRowTable* target, const ColumnPairs& columns) {
  IRowCursor* rawReader = nullptr;
  IRowCursor* rawInserter = nullptr;
  IRowValues* rawBuffer = nullptr;
  HRESULT hr = source->Search(nullptr, VARIANT_TRUE, &rawReader);
  ole::HeldRef<IRowCursor> reader(rawReader);
  if (FAILED(hr)) return hr;
  hr = target->Insert(buffered_ ? VARIANT_TRUE : VARIANT_FALSE, &rawInserter);
  ole::HeldRef<IRowCursor> inserter(rawInserter);
  if (FAILED(hr)) return hr;
  // One buffer serves the whole copy. A row that fails halfway leaves values in it, but the next
  // row puts each paired column again before it is inserted.
  hr = target->CreateRowBuffer(&rawBuffer);
  ole::HeldRef<IRowValues> buffer(rawBuffer);
  if (FAILED(hr)) return hr;
  for (;;) {
    IStoredRow* rawRow = nullptr;
    hr = reader->NextRow(&rawRow);
    ole::HeldRef<IStoredRow> row(rawRow);
    // Any success code other than S_OK also ends the loop and goes on to the final flush. A
    // failure to read the next row ends the copy even when failed rows are skipped.
    if (hr != S_OK) break;
    const HRESULT copied = CopyOneRow(row.get(), buffer.get(), inserter.get(), columns);
    if (SUCCEEDED(copied)) {
      ++inserted_;
    } else if (skipFailedRows_) {
      ++skipped_;
    } else {
      // The flush result is dropped so that the caller gets the row's own failure.
      inserter->Flush();  // the rows inserted before the failure stay
      return copied;
    }
  }
  if (FAILED(hr)) return hr;
  // A failure reported only at this point still becomes the result of the copy.
  return inserter->Flush();
}

HRESULT TableDataCopier::CopyOneRow(IRowValues* row, IRowValues* buffer, IRowCursor* inserter,
                                    const ColumnPairs& columns) {
  HRESULT hr = S_OK;
  for (const auto& [from, to] : columns) {
    Variant value;
    if (FAILED(hr = row->GetValue(from, &value)) || FAILED(hr = buffer->PutValue(to, value))) return hr;
  }
  // Runs after the last value is put, so the swizzler sees the complete row and its changes are
  // what gets inserted.
  if (swizzler_ && FAILED(hr = swizzler_->SwizzleRow(buffer))) return hr;
  return inserter->InsertRow(buffer, nullptr);
}

// ITableCopyHooks

HRESULT TableDataCopier::SetSwizzler(ITableSwizzler* swizzler) {
  swizzler_ = ole::Hold(swizzler);
  return S_OK;
}
