#include "dictionary/field_info_comparison.h"

#include <array>

#include "dictionary/answer_out_of_memory.h"
#include "dictionary/dictionary_frame.h"
#include "dictionary/field_info_row.h"
#include "interfaces/datasets.h"
#include "interfaces/rows.h"
#include "system/text.h"
#include "wendle/hand_out.h"

namespace {

using Info = GDB_FieldInfo;

// The stored values a comparison reads, in the order of the columns compared.
struct StoredFieldInfo {
  Variant alias, model, domain, text, number, required, subtypeFixed, editable;
};

// The first row of `definition` into *row: S_OK, S_FALSE when there is none, or the failure.
HRESULT FirstRow(IQueryDefinition* definition, IRowCursor** cursor, IStoredRow** row) {
  const HRESULT hr = definition->Evaluate(cursor);
  return FAILED(hr) ? hr : (*cursor)->NextRow(row);
}

// The row of field `name` of class `classId`, matched exactly and then ignoring case, into *stored:
// S_OK; E_FAIL when there is none or the query or the upper-case function cannot be had;
// kFieldNotFound for a missing column; the provider's failure.
HRESULT ReadStoredFieldInfo(const SystemTableQuery& query, LONG classId, BSTR name, StoredFieldInfo* stored) {
  InterfacePtr<IQueryDefinition> definition;
  if (FAILED(query.NewQuery(FieldInfoSubFields(query), FieldInfoRowClause(query, classId, name, NameMatch::kExact, {}),
                            definition.Reset())))
    return E_FAIL;
  InterfacePtr<IRowCursor> cursor;
  InterfacePtr<IStoredRow> row;
  HRESULT hr = FirstRow(definition.Get(), cursor.Reset(), row.Reset());
  if (hr == S_FALSE) {
    String upperFunction;
    if (FAILED(query.UpperFunction(&upperFunction))) return E_FAIL;
    const String where = FieldInfoRowClause(query, classId, name, NameMatch::kIgnoringCase, upperFunction);
    if (FAILED(hr = definition->SetWhereClause(BString(where)))) return hr;
    hr = FirstRow(definition.Get(), cursor.Reset(), row.Reset());
    if (hr == S_FALSE) return E_FAIL;
  }
  if (FAILED(hr)) return hr;
  const std::array<std::pair<BSTR, Variant*>, 8> columns = {{{Info::AliasName, &stored->alias},
                                                             {Info::ModelName, &stored->model},
                                                             {Info::DefaultDomainName, &stored->domain},
                                                             {Info::DefaultValueString, &stored->text},
                                                             {Info::DefaultValueNumber, &stored->number},
                                                             {Info::IsRequired, &stored->required},
                                                             {Info::IsSubtypeFixed, &stored->subtypeFixed},
                                                             {Info::IsEditable, &stored->editable}}};
  std::array<LONG, 8> positions{};
  for (size_t i = 0; i < columns.size(); ++i)
    if (FAILED(hr = FindColumn(cursor.Get(), query.Column(columns[i].first), &positions[i]))) return hr;
  for (size_t i = 0; i < columns.size(); ++i)
    if (FAILED(hr = row->GetValue(positions[i], columns[i].second))) return hr;
  return S_OK;
}

// Whether the stored text `stored`, converted to text, equals `text` ignoring case, into *same:
// S_OK or DISP_E_TYPEMISMATCH.
HRESULT SameTextNoCase(const VARIANT& stored, const BString& text, bool* same) {
  String converted;
  const HRESULT hr = StoredValueAsText(stored, &converted);
  if (SUCCEEDED(hr)) *same = CompareNoCase(converted.View(), TextOf(text).View()) == 0;
  return hr;
}

// Whether the stored alias, model name, default domain and flags describe the field, into *same.
HRESULT SameBeforeDefault(const StoredFieldInfo& stored, const FieldInfoValues& field, const BString& domainName,
                          bool* same) {
  HRESULT hr;
  if (FAILED(hr = SameTextNoCase(stored.alias, field.alias, same)) || !*same ||
      FAILED(hr = SameTextNoCase(stored.model, field.model, same)) || !*same)
    return hr;
  if (domainName.Length() != 0 && stored.domain.vt == VT_BSTR && TextOf(stored.domain.bstrVal) != TextOf(domainName)) {
    *same = false;
    return S_OK;
  }
  *same = StoredFlag(stored.required) == (field.required != VARIANT_FALSE) &&
          StoredFlag(stored.subtypeFixed) == (field.subtypeFixed != VARIANT_FALSE) &&
          StoredFlag(stored.editable) == (field.editable != VARIANT_FALSE);
  return S_OK;
}

// Whether field `name` is the subtype field of `objectClass` (found by its ID when null), into
// *isSubtypeField: S_OK or the failure of finding the class or of its SubtypeFieldName.
HRESULT IsSubtypeField(IWorkspace* workspace, IObjectClassSchema* objectClass, LONG classId, const BString& name,
                       bool* isSubtypeField) {
  *isSubtypeField = false;
  InterfacePtr<IObjectClassSchema> found;
  if (!objectClass) {
    const HRESULT hr = FindObjectClassByID(workspace, classId, found.Reset());
    if (FAILED(hr)) return hr;
    objectClass = found.Get();
  }
  auto subtypes = InterfacePtr<IClassSubtypes>::ConstructQuery(objectClass);
  if (!subtypes) return S_OK;
  BString subtypeField;
  const HRESULT hr = subtypes->SubtypeFieldName(&subtypeField);
  if (FAILED(hr)) return hr;
  *isSubtypeField = hr == S_OK && subtypeField.Length() != 0 &&
                    CompareNoCase(TextOf(subtypeField).View(), TextOf(name).View()) == 0;
  return S_OK;
}

// Whether the stored DefaultValueString `stored` describes the default `value` of a text field.
bool SameTextDefault(const VARIANT& stored, const VARIANT& value, bool isSubtypeField) {
  if (stored.vt == VT_BSTR && value.vt != VT_BSTR) return false;
  if (isSubtypeField) return true;
  if (stored.vt == VT_NULL) return value.vt == VT_NULL;
  if (stored.vt != VT_BSTR || value.vt != VT_BSTR) return true;
  return TextOf(stored.bstrVal) == TextOf(value.bstrVal);
}

// `value` as a double into *number: whether the conversion succeeded.
bool AsDouble(const VARIANT& value, double* number) {
  VARIANT converted;
  VariantInit(&converted);
  if (FAILED(VariantChangeType(&converted, &value, 0, VT_R8))) return false;
  *number = converted.dblVal;
  return true;
}

// Whether the stored DefaultValueNumber `stored` describes the default `value` of another field.
bool SameNumberDefault(const VARIANT& stored, const VARIANT& value, bool isSubtypeField) {
  if (stored.vt != VT_NULL && value.vt == VT_NULL) return false;
  if (isSubtypeField) return true;
  if (stored.vt == VT_NULL) return value.vt == VT_NULL;
  double storedNumber = 0, number = 0;
  return AsDouble(stored, &storedNumber) && AsDouble(value, &number) && number == storedNumber;
}

// Calls `found` with each dataset of type `type` until it answers true: S_OK then, S_FALSE when
// none does, or the failure of DatasetsOfType.
template <class Found>
HRESULT FirstDatasetOfType(IWorkspace* workspace, LONG type, Found found) {
  InterfacePtr<IEnumDataset> datasets;
  const HRESULT hr = workspace->DatasetsOfType(type, datasets.Reset());
  if (FAILED(hr)) return hr;
  if (!datasets) return S_FALSE;
  InterfacePtr<IDataset> dataset;
  while (datasets->Next(dataset.Reset()) == S_OK)
    if (dataset && found(dataset.Get())) return S_OK;
  return S_FALSE;
}

}  // namespace

HRESULT CompareFieldInfoRecord(IWorkspace* workspace, IObjectClassSchema* objectClass, LONG classId,
                               IFieldDefinition* field) {
  if (!field) return E_POINTER;
  return AnswerOutOfMemory([&]() -> HRESULT {
    SystemTableQuery query;
    HRESULT hr = query.Open(workspace, Info::kTable);
    if (FAILED(hr)) return hr;
    BString name;
    if (FAILED(hr = field->Name(&name))) return hr;
    StoredFieldInfo stored;
    if (FAILED(hr = ReadStoredFieldInfo(query, classId, name, &stored))) return hr;
    FieldInfoValues values;
    BString domainName;
    if (FAILED(hr = ReadFieldInfoValues(field, &values)) ||
        (values.domain && FAILED(hr = values.domain->Name(&domainName))))
      return hr;
    bool same = false;
    if (FAILED(hr = SameBeforeDefault(stored, values, domainName, &same)) || !same) return FAILED(hr) ? hr : S_FALSE;
    bool isSubtypeField = false;
    LONG type = 0;
    if (FAILED(hr = IsSubtypeField(workspace, objectClass, classId, name, &isSubtypeField)) ||
        FAILED(hr = field->Type(&type)))
      return hr;
    same = type == kFieldTypeString ? SameTextDefault(stored.text, values.defaultValue, isSubtypeField)
                                   : SameNumberDefault(stored.number, values.defaultValue, isSubtypeField);
    return same ? S_OK : S_FALSE;
  });
}

HRESULT FindObjectClassByID(IWorkspace* workspace, LONG classId, IObjectClassSchema** objectClass) {
  if (!objectClass) return E_POINTER;
  *objectClass = nullptr;
  if (!workspace) return E_POINTER;
  auto isTheClass = [&](IDataset* dataset) {
    auto candidate = InterfacePtr<IObjectClassSchema>::ConstructQuery(dataset);
    LONG id = -1;
    if (!candidate || FAILED(candidate->ObjectClassID(&id)) || id != classId) return false;
    *objectClass = candidate.Detach();
    return true;
  };
  auto holdsTheClass = [&](IDataset* dataset) {
    auto container = InterfacePtr<IClassContainer>::ConstructQuery(dataset);
    InterfacePtr<IGeometryClass> member;
    if (!container || container->ClassByID(classId, member.Reset()) != S_OK || !member) return false;
    *objectClass = member.Detach();
    return true;
  };
  return AnswerOutOfMemory([&]() -> HRESULT {
    HRESULT hr = FirstDatasetOfType(workspace, kDatasetTypeTable, isTheClass);
    if (hr == S_FALSE) hr = FirstDatasetOfType(workspace, kDatasetTypeFeatureClass, isTheClass);
    if (hr == S_FALSE) hr = FirstDatasetOfType(workspace, kDatasetTypeFeatureDataset, holdsTheClass);
    return hr == S_FALSE ? E_FAIL : hr;
  });
}
