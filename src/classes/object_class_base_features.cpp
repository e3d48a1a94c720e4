// The feature-typed wrappers of ObjectClassBase (the row operations answered as features and
// feature cursors), the searched-row writes of its main table, and the shape-field helpers.
#include "classes/object_class_base.h"
#include "com/error_codes.h"
#include "com/error_manager.h"
#include "wendle/bstring.h"

namespace {

// The object IDs a caller passes as one VARIANT: an array of 32-bit integers.
bool IsIdList(const VARIANT& oids) { return oids.vt == (VT_ARRAY | VT_I4); }

// *out = `from` as I when `hr` succeeded: the failure of `hr`, else the query's answer.
template <class I, class From>
HRESULT AnswerAs(HRESULT hr, const InterfacePtr<From>& from, I** out) noexcept {
  // A failure goes back unchanged and `from` is not looked at. A success code other than S_OK is
  // not kept: from here on the answer is that of the query.
  if (FAILED(hr)) return hr;
  // A call that succeeded without handing anything out ends here, so the query below never goes
  // through a null pointer.
  if (!from) return E_NOINTERFACE;
  // The query takes the caller's own reference, so the row or cursor outlives the local pointer
  // the wrapper held it in.
  return from->QueryInterface(uuidof<I>(), reinterpret_cast<void**>(out));
}

// Clears *out first: E_POINTER for a null out-pointer, else S_OK.
template <class I>
HRESULT ClearOut(I** out) noexcept {
  if (!out) return E_POINTER;
  *out = nullptr;
  return S_OK;
}

// The IStoredRow of `object`, or null when it is not a row.
InterfacePtr<IStoredRow> AsStoredRow(IUnknown* object) { return InterfacePtr<IStoredRow>::ConstructQuery(object); }

}  // namespace

// IGeometryClass

HRESULT ObjectClassBase::CreateFeature(IFeatureRow** feature) {
  // ClearOut has a single failure, so its code is written out here instead of being kept in a
  // variable.
  if (FAILED(ClearOut(feature))) return E_POINTER;
  InterfacePtr<IStoredRow> row;
  // AnswerAs takes `row` by reference and reads it only in its body, after CreateRow has filled
  // it, so the order in which the arguments are evaluated does not matter.
  return AnswerAs(CreateRow(row.Reset()), row, feature);
}

HRESULT ObjectClassBase::GetFeature(LONG oid, IFeatureRow** feature) {
  if (FAILED(ClearOut(feature))) return E_POINTER;
  InterfacePtr<IStoredRow> row;
  // Whatever made GetRow fail, the caller gets kFeatureNotFound. GetFeatureProjected differs: it
  // passes the failure of its row call on as it is.
  if (FAILED(GetRow(oid, row.Reset()))) return ReportError(kFeatureNotFound, &IID_IGeometryClass, nullptr);
  return AnswerAs(S_OK, row, feature);
}

HRESULT ObjectClassBase::GetFeatures(VARIANT oids, VARIANT_BOOL recycling, IFeatureRowCursor** cursor) {
  if (FAILED(ClearOut(cursor))) return E_POINTER;
  // The type must match exactly: an array of VT_I2, or one passed with VT_BYREF, is refused before
  // any row is fetched. The cursor is already null by then.
  if (!IsIdList(oids)) return E_INVALIDARG;
  InterfacePtr<IRowCursor> rows;
  return AnswerAs(GetRows(oids, recycling, rows.Reset()), rows, cursor);
}

HRESULT ObjectClassBase::CreateFeatureBuffer(IUnknown** buffer) {
  if (FAILED(ClearOut(buffer))) return E_POINTER;
  InterfacePtr<IRowValues> values;
  // The buffer is handed out as its IUnknown, so the caller has to query it for the interface it
  // wants to work with.
  return AnswerAs(CreateRowBuffer(values.Reset()), values, buffer);
}

HRESULT ObjectClassBase::FeatureCount(IRowFilter* filter, LONG* count) { return RowCount(filter, count); }

HRESULT ObjectClassBase::SearchFeatures(IRowFilter* filter, VARIANT_BOOL recycling, IFeatureRowCursor** cursor) {
  if (FAILED(ClearOut(cursor))) return E_POINTER;
  InterfacePtr<IRowCursor> rows;
  return AnswerAs(Search(filter, recycling, rows.Reset()), rows, cursor);
}

HRESULT ObjectClassBase::UpdateFeatures(IRowFilter* filter, VARIANT_BOOL recycling, IFeatureRowCursor** cursor) {
  if (FAILED(ClearOut(cursor))) return E_POINTER;
  InterfacePtr<IRowCursor> rows;
  return AnswerAs(Update(filter, recycling, rows.Reset()), rows, cursor);
}

HRESULT ObjectClassBase::InsertFeatures(VARIANT_BOOL useBuffering, IFeatureRowCursor** cursor) {
  if (FAILED(ClearOut(cursor))) return E_POINTER;
  InterfacePtr<IRowCursor> rows;
  return AnswerAs(Insert(useBuffering, rows.Reset()), rows, cursor);
}

// IFeatureFetch

HRESULT ObjectClassBase::GetFeatureProjected(LONG oid, ISpatialReference* outputReference, IFeatureRow** feature) {
  if (FAILED(ClearOut(feature))) return E_POINTER;
  InterfacePtr<IStoredRow> row;
  return AnswerAs(GetRowProjected(oid, outputReference, row.Reset()), row, feature);
}

HRESULT ObjectClassBase::GetFeaturesProjected(VARIANT oids, VARIANT_BOOL recycling, ISpatialReference* outputReference,
                                              IFeatureRowCursor** cursor) {
  if (FAILED(ClearOut(cursor))) return E_POINTER;
  if (!IsIdList(oids)) return E_INVALIDARG;
  InterfacePtr<IRowCursor> rows;
  return AnswerAs(GetRowsProjected(oids, recycling, outputReference, rows.Reset()), rows, cursor);
}

// IFeatureSetOperations: IClassSetOperations's notified writes.

HRESULT ObjectClassBase::StoreFeature(IUnknown* feature) { return NotifiedStoreRow(AsStoredRow(feature).Get()); }
HRESULT ObjectClassBase::StoreFeatureSet(IObjectSet* features) { return NotifiedStoreSet(features); }
// The temporary pointer lives until the end of the full expression, so the row stays referenced
// throughout the call. An object that is not a row reaches NotifiedDeleteRow as null.
HRESULT ObjectClassBase::DeleteFeature(IUnknown* feature) { return NotifiedDeleteRow(AsStoredRow(feature).Get()); }
HRESULT ObjectClassBase::DeleteFeatureSet(IObjectSet* features) { return NotifiedDeleteSet(features); }

// The main table's searched-row writes.

HRESULT ObjectClassBase::UpdateSelectedRows(IRowFilter* filter, IUnknown* buffer) {
  // As with AsStoredRow, a buffer without IRowValues is passed on as null, and the queried
  // reference is held until UpdateSearchedRows returns.
  return UpdateSearchedRows(filter, InterfacePtr<IRowValues>::ConstructQuery(buffer).Get());
}

HRESULT ObjectClassBase::DeleteSelectedRows(IRowFilter* filter) { return DeleteSearchedRows(filter); }

// The shape field.

HRESULT ObjectClassBase::GetShapeGeometryDef(IGeometryDefinition** definition) noexcept {
  if (FAILED(ClearOut(definition))) return E_POINTER;
  LONG index = -1;
  HRESULT hr = ShapeFieldIndex(&index);
  if (FAILED(hr)) return hr;
  InterfacePtr<IFieldList> list;
  if (FAILED(hr = Fields(list.Reset()))) return hr;
  // Success alone does not prove that a list was handed out; the null test has to come before
  // FieldAt is called on it.
  if (!list) return E_FAIL;
  InterfacePtr<IFieldDefinition> field;
  if (FAILED(hr = list->FieldAt(index, field.Reset()))) return hr;
  if (!field) return E_FAIL;
  if (FAILED(hr = field->GeometryDefinition(definition))) return hr;
  // S_OK therefore guarantees a non-null definition. ShapeHasZ and ShapeHasM rely on this and use
  // the pointer without testing it.
  return *definition ? S_OK : E_FAIL;
}

HRESULT ObjectClassBase::ShapeHasZ(VARIANT_BOOL* hasZ) {
  if (!hasZ) return E_POINTER;
  InterfacePtr<IGeometryDefinition> definition;
  const HRESULT hr = GetShapeGeometryDef(definition.Reset());
  // When the definition cannot be had, its failure is returned and *hasZ is left unwritten.
  return FAILED(hr) ? hr : definition->HasZ(hasZ);
}

HRESULT ObjectClassBase::ShapeHasM(VARIANT_BOOL* hasM) {
  if (!hasM) return E_POINTER;
  InterfacePtr<IGeometryDefinition> definition;
  const HRESULT hr = GetShapeGeometryDef(definition.Reset());
  return FAILED(hr) ? hr : definition->HasM(hasM);
}

// An index on the object-ID or shape field alone (or a lone blob field) says nothing of the
// attributes.
bool ObjectClassBase::HasUniqueAttributeIndex() noexcept {
  InterfacePtr<IIndexList> indexes;
  LONG count = 0;
  // The provider's index list (IRowTable's and IObjectClassSchema's entry alike).
  if (FAILED(static_cast<IRowTable*>(this)->Indexes(indexes.Reset())) || !indexes || FAILED(indexes->IndexCount(&count))) return false;
  for (LONG i = 0; i < count; ++i) {
    InterfacePtr<IIndexDefinition> index;
    // An index that cannot be read is passed over and does not end the search, so a later one can
    // still give true.
    if (FAILED(indexes->IndexAt(i, index.Reset())) || !index) continue;
    if (IndexesOnlyIdOrShape(index.Get())) continue;
    VARIANT_BOOL unique = VARIANT_FALSE;
    // The first unique index that passes the filter settles the answer. With a unique index on the
    // object ID, a plain one on the shape and a unique one on a text field, the first two are
    // skipped and the third returns true.
    if (SUCCEEDED(index->IsUnique(&unique)) && unique) return true;
  }
  return false;
}

// False also stands for "could not tell": after a failure here the index is not skipped, and
// HasUniqueAttributeIndex goes on to ask whether it is unique.
bool ObjectClassBase::IndexesOnlyIdOrShape(IIndexDefinition* index) noexcept {
  InterfacePtr<IFieldList> indexFields;
  LONG fieldCount = 0;
  // Only a single-field index can be left out. One over the object ID and a text field has a count
  // of 2, gives false and so counts as an attribute index.
  if (FAILED(index->IndexFields(indexFields.Reset())) || !indexFields || FAILED(indexFields->FieldCount(&fieldCount)) ||
      fieldCount != 1 || !fields)
    return false;
  InterfacePtr<IFieldDefinition> indexField;
  BString name;
  if (FAILED(indexFields->FieldAt(0, indexField.Reset())) || !indexField || FAILED(indexField->Name(&name)))
    return false;
  LONG position = -1;
  // The index's field supplies only its name; the type tested below is read from the class's own
  // field of that name.
  const HRESULT found = fields->FindField(name, &position);
  InterfacePtr<IFieldDefinition> classField;
  LONG type = -1;
  if (FAILED(found) || FAILED(fields->FieldAt(position, classField.Reset())) || !classField ||
      FAILED(classField->Type(&type)))
    return false;
  return type == kFieldTypeOID || type == kFieldTypeGeometry || type == kFieldTypeBlob;
}
