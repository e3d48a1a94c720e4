// RowObject: its subtype code, the default values of its subtype, and validation by its class's
// validator (reached through the class's row validation).
#include "com/class_ids.h"
#include "com/error_codes.h"
#include "com/error_manager.h"
#include "interfaces/classes.h"
#include "interfaces/fields.h"
#include "interfaces/tables.h"
#include "interfaces/workspace.h"
#include "rows/row_object.h"
#include "wendle/bstring.h"
#include "wendle/string.h"
#include "wendle/variant.h"

namespace {

// The class's subtype field index through `subtypes`: S_OK with the index or S_FALSE with -1 when
// the class has none; E_INVALIDARG without `subtypes`; the class's failure.
HRESULT SubtypeFieldOf(IClassSubtypes* subtypes, LONG* index) noexcept {
  *index = -1;
  if (!subtypes) return E_INVALIDARG;
  const HRESULT hr = subtypes->SubtypeFieldIndex(index);
  if (FAILED(hr)) return hr;
  return *index == -1 ? S_FALSE : S_OK;
}

// The class's row validation, or kValidationNotSupported (reported) without one.
HRESULT RowValidationOf(IRowTable* table, InterfacePtr<IClassRowValidation>& validation) noexcept {
  if (FAILED(validation.QueryFrom(table))) return ReportError(kValidationNotSupported, &IID_IRowValidation, nullptr);
  return S_OK;
}

}  // namespace

// ISubtypedRow.

HRESULT RowObject::GetSubtypeCode(LONG* code) {
  if (!code) return E_POINTER;
  *code = -1;
  auto subtypes = InterfacePtr<IClassSubtypes>::ConstructQuery(table_);
  LONG index = -1;
  HRESULT hr = SubtypeFieldOf(subtypes.Get(), &index);
  if (FAILED(hr)) return hr;
  if (hr == S_FALSE) {
    *code = 0;
    return S_FALSE;
  }
  Variant value;
  if (FAILED(hr = GetValue(index, &value))) return hr;
  if (value.vt == VT_I2 || value.vt == VT_I4) {
    *code = value.vt == VT_I2 ? LONG(value.iVal) : value.lVal;
    return S_OK;
  }
  // The detail names the class and the row (-1 for a row without an object ID).
  BString className;
  if (auto dataset = InterfacePtr<IDataset>::ConstructQuery(table_)) dataset->Name(&className);
  LONG oid = -1;
  OID(&oid);
  String detail;
  detail.Format(u"(class name: %s, oid: %d)", std::u16string_view(className), oid);
  return ReportError(value.vt == VT_NULL ? kSubtypeCodeNull : kSubtypeCodeNotInteger, &IID_IClassSubtypes,
                     detail.c_str());
}

HRESULT RowObject::SetSubtypeCode(LONG code) {
  auto subtypes = InterfacePtr<IClassSubtypes>::ConstructQuery(table_);
  LONG index = -1;
  const HRESULT hr = SubtypeFieldOf(subtypes.Get(), &index);
  if (FAILED(hr)) return hr;
  if (hr == S_FALSE) return code == 0 ? S_OK : E_FAIL;
  BString name;
  if (subtypes->SubtypeName(code, &name) != S_OK) return E_FAIL;
  return PutValue(index, Variant(code));
}

HRESULT RowObject::InitDefaultValues() {
  InterfacePtr<IFieldList> fields;
  HRESULT hr = Fields(fields.Reset());
  if (FAILED(hr)) return hr;
  auto subtypes = InterfacePtr<IClassSubtypes>::ConstructQuery(table_);
  if (!subtypes) return E_INVALIDARG;
  LONG code = 0;
  hr = GetSubtypeCode(&code);
  if (hr == kSubtypeCodeNull) return S_FALSE;
  if (FAILED(hr)) return hr;
  LONG subtypeField = -1;
  LONG count = 0;
  if (FAILED(hr = SubtypeFieldOf(subtypes.Get(), &subtypeField)) || FAILED(hr = fields->FieldCount(&count))) return hr;
  InterfacePtr<IRowValues> values;  // the controlling object's, so that an outer PutValue runs
  if (FAILED(hr = values.QueryFrom(this))) return hr;
  for (LONG position = 0; position < count; ++position) {
    if (position == subtypeField) continue;
    InterfacePtr<IFieldDefinition> field;
    BString name;
    Variant value;
    if (FAILED(hr = fields->FieldAt(position, field.Reset())) || FAILED(hr = field->Name(&name))) return hr;
    if (FAILED(hr = subtypes->DefaultValue(code, name, &value))) return hr;
    if (hr == S_FALSE) continue;
    if (FAILED(hr = values->PutValue(position, value))) return hr;
  }
  return S_OK;
}

// IRowValidation: the row goes to the validator as its row method table.

HRESULT RowObject::GetInvalidFields(IFieldList** fields) {
  if (!fields) return E_POINTER;
  *fields = nullptr;
  InterfacePtr<IClassRowValidation> validation;
  HRESULT hr = RowValidationOf(table_.Get(), validation);
  if (FAILED(hr)) return hr;
  InterfacePtr<IFieldListEdit> invalid;
  if (FAILED(hr = invalid.CreateInstance(CLSID_Fields, nullptr, CLSCTX_INPROC_SERVER))) return hr;
  auto* self = static_cast<IFeatureRow*>(this);
  // The field at position 0 and the shape field are not examined.
  for (LONG position = 1; position < fieldCount_; ++position) {
    if (position == shapeFieldIndex_) continue;
    InterfacePtr<IFieldDefinition> field;
    BString name;
    BString message;
    VARIANT_BOOL valid = VARIANT_TRUE;
    if (FAILED(hr = FieldAt(position, field.Reset())) || FAILED(hr = field->Name(&name))) return hr;
    if (FAILED(hr = validation->ValidateField(self, name, &message, &valid))) return hr;
    if (!valid && FAILED(hr = invalid->AddField(field.Get()))) return hr;
  }
  return invalid->QueryInterface(IID_IFieldList, reinterpret_cast<void**>(fields));
}

HRESULT RowObject::GetInvalidRules(IRuleEnumerator** rules) {
  InterfacePtr<IClassRowValidation> validation;
  const HRESULT hr = RowValidationOf(table_.Get(), validation);
  return FAILED(hr) ? hr : validation->InvalidRules(static_cast<IFeatureRow*>(this), rules);
}

HRESULT RowObject::GetInvalidRulesByField(BSTR fieldName, IRuleEnumerator** rules) {
  InterfacePtr<IClassRowValidation> validation;
  const HRESULT hr = RowValidationOf(table_.Get(), validation);
  return FAILED(hr) ? hr : validation->InvalidRulesByField(static_cast<IFeatureRow*>(this), fieldName, rules);
}

HRESULT RowObject::Validate(BSTR* message, VARIANT_BOOL* valid) {
  InterfacePtr<IClassRowValidation> validation;
  const HRESULT hr = RowValidationOf(table_.Get(), validation);
  return FAILED(hr) ? hr : validation->ValidateRow(static_cast<IFeatureRow*>(this), message, valid);
}
