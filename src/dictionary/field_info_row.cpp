/*
 * Gathers what a field gives its row and builds the SQL pieces that select that row.
 * ReadFieldInfoValues has to succeed before IsPlain is asked, since the verdict rests on every
 * value it reads. The two text builders take their column names from the SystemTableQuery passed
 * in, so one query object must serve both for the select list and the where clause to agree.
 */
#include "dictionary/field_info_row.h"

#include "system/text.h"
#include "wendle/hand_out.h"

namespace {

// Whether the name text `other` equals `name` ignoring case.
bool SameNameNoCase(const BString& name, const BString& other) {
  return CompareNoCase(TextOf(name).View(), TextOf(other).View()) == 0;
}

}  // namespace

bool FieldInfoValues::IsPlain() const {
  // Only VT_NULL counts as no default value: an empty text or a zero is a default and makes the
  // field not plain.
  return SameNameNoCase(name, alias) && SameNameNoCase(name, model) && !domain && defaultValue.vt == VT_NULL &&
         !subtypeFixed && !required && editable;
}

HRESULT ReadFieldInfoValues(IFieldDefinition* field, FieldInfoValues* values) {
  HRESULT hr;
  // The chain stops at the first failure and leaves the later members as they were, so *values is
  // usable only after S_OK.
  if (FAILED(hr = field->Name(&values->name)) || FAILED(hr = field->AliasName(&values->alias)) ||
      FAILED(hr = field->Domain(values->domain.Reset())) || FAILED(hr = field->DefaultValue(&values->defaultValue)) ||
      FAILED(hr = field->IsSubtypeFixed(&values->subtypeFixed)) || FAILED(hr = field->IsRequired(&values->required)) ||
      FAILED(hr = field->IsEditable(&values->editable)))
    return hr;
  auto modelName = InterfacePtr<IAliasText>::ConstructQuery(field);
  if (!modelName) {
    values->model = values->name;
    return S_OK;
  }
  return FAILED(hr = modelName->ModelName(&values->model)) ? hr : S_OK;
}

String FieldInfoSubFields(const SystemTableQuery& query) {
  String subFields;
  for (BSTR column : FieldInfoColumns()) {
    if (subFields.Length() != 0) subFields += u", ";
    subFields += query.Column(column);
  }
  return subFields;
}

String FieldInfoRowClause(const SystemTableQuery& query, LONG classId, BSTR fieldName, NameMatch match,
                          const String& upperFunction) {
  const String fieldColumn = query.Column(GDB_FieldInfo::FieldName);
  String clause;
  // For class 12 the clause starts with the qualified ClassID column, then " = 12 AND ", then the
  // name term.
  clause.Format(u"%s = %d AND %s", query.Column(GDB_FieldInfo::ClassID), classId,
                NameMatchClause({{fieldColumn, fieldName, AbsentPart::kEmptyText}}, match, upperFunction));
  return clause;
}
