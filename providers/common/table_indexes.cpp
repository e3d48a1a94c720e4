/*
 * Converts between the index objects callers handle and StoredIndex records, which name key fields
 * by position in a TableDefinition. ReadIndexRequest goes inward, turning key names into
 * positions; BuildIndexList goes outward, turning positions back into Field objects through
 * AppendIndex. Because a record holds only positions, it must be listed against a definition with
 * the same field order as the one it was read against. Nothing is kept between calls.
 */
#include "common/table_indexes.h"

#include "com/class_ids.h"
#include "com/error_codes.h"
#include "com/interface_ptr.h"
#include "common/report_failure.h"
#include "ole/hand_out.h"
#include "system/text.h"
#include "wendle/bstring.h"

namespace {

// Appends to `list` a new Index made from `stored`. S_OK; the class table's or the index's failure.
HRESULT AppendIndex(const TableDefinition& table, const StoredIndex& stored, IIndexListEdit* list) {
  InterfacePtr<IIndexDefinitionEdit> index;
  InterfacePtr<IFieldListEdit> keys;
  HRESULT hr = index.CreateInstance(CLSID_Index, nullptr, CLSCTX_INPROC_SERVER);
  if (SUCCEEDED(hr)) hr = keys.CreateInstance(CLSID_Fields, nullptr, CLSCTX_INPROC_SERVER);
  // Stops at the first field that fails, and the checks below then skip every later step, so a
  // half-built index is never added to the list.
  for (size_t k = 0; SUCCEEDED(hr) && k < stored.fields.size(); ++k) {
    InterfacePtr<IFieldDefinition> field;
    hr = table.fieldList->FieldAt(stored.fields[k], field.Reset());
    if (SUCCEEDED(hr)) hr = keys->AddField(field.Get());
  }
  InterfacePtr<IFieldList> fields;
  if (SUCCEEDED(hr)) hr = fields.QueryFrom(keys);
  if (SUCCEEDED(hr)) hr = index->SetName(BString(stored.name.c_str()));
  if (SUCCEEDED(hr)) hr = index->SetIsUnique(stored.unique ? VARIANT_TRUE : VARIANT_FALSE);
  if (SUCCEEDED(hr)) hr = index->SetIndexFields(fields.Get());
  if (SUCCEEDED(hr)) hr = list->AddIndex(index.Get());
  return hr;
}

}  // namespace

HRESULT ReadIndexRequest(IIndexDefinition* index, const TableDefinition& table, const IID& failingInterface,
                         StoredIndex* request) {
  BString name;
  VARIANT_BOOL unique = VARIANT_FALSE;
  InterfacePtr<IFieldList> keys;
  LONG count = 0;
  HRESULT hr = index->Name(&name);
  if (SUCCEEDED(hr)) hr = index->IsUnique(&unique);
  if (SUCCEEDED(hr)) hr = index->IndexFields(keys.Reset());
  // A definition that succeeds but hands out no field list leaves count at 0 and is refused below
  // as E_INVALIDARG.
  if (SUCCEEDED(hr) && keys) hr = keys->FieldCount(&count);
  if (FAILED(hr) || count <= 0)
    return ReportFailure(FAILED(hr) ? hr : E_INVALIDARG, failingInterface, u"an index without fields");
  request->name = WideTextOf(name);
  request->unique = unique == VARIANT_TRUE;
  request->fields.clear();
  // Keeps the caller's key order: with table fields A, B, C, an index on C then A gives positions
  // {2, 0}.
  for (LONG i = 0; i < count; ++i) {
    InterfacePtr<IFieldDefinition> field;
    BString fieldName;
    LONG position = -1;
    hr = keys->FieldAt(i, field.Reset());
    if (SUCCEEDED(hr)) hr = field->Name(&fieldName);
    if (SUCCEEDED(hr)) hr = table.fieldList->FindField(fieldName, &position);
    // Whatever step failed, the caller gets kFieldNotFound; request then still holds the name and
    // the positions read so far, so it is usable only after S_OK.
    if (FAILED(hr) || position < 0 || size_t(position) >= table.fields.size())
      return ReportFailure(kFieldNotFound, failingInterface, WideTextOf(fieldName));
    request->fields.push_back(position);
  }
  return S_OK;
}

bool IsSpatialIndexRequest(const StoredIndex& request, const TableDefinition& table) {
  // A table without a shape field has a negative shapeField, which no position from
  // ReadIndexRequest can equal.
  return request.fields.size() == 1 && request.fields[0] == table.shapeField && !table.spatialIndex.empty();
}

const StoredIndex* FindStoredIndex(const std::vector<StoredIndex>& indexes, std::u16string_view name) {
  // The result points into the caller's vector and is valid only until that vector changes.
  for (const StoredIndex& stored : indexes)
    if (CompareNoCase(stored.name, name) == 0) return &stored;
  return nullptr;
}

HRESULT BuildIndexList(const TableDefinition& table, const std::vector<StoredIndex>& indexes,
                       const IID& failingInterface, IIndexList** list) {
  *list = nullptr;
  InterfacePtr<IIndexListEdit> made;
  HRESULT hr = made.CreateInstance(CLSID_Indexes, nullptr, CLSCTX_INPROC_SERVER);
  // The spatial index serves the shape field as AddIndex's indexes serve theirs: listed with them.
  if (SUCCEEDED(hr) && table.shapeField >= 0 && !table.spatialIndex.empty())
    hr = AppendIndex(table, {table.spatialIndex, table.spatialIndex, false, {table.shapeField}}, made.Get());
  for (size_t i = 0; SUCCEEDED(hr) && i < indexes.size(); ++i) hr = AppendIndex(table, indexes[i], made.Get());
  InterfacePtr<IIndexList> done;
  if (SUCCEEDED(hr)) hr = done.QueryFrom(made);
  if (FAILED(hr)) return ReportFailure(hr, failingInterface, u"the table's indexes cannot be listed");
  *list = done.Detach();
  return S_OK;
}
