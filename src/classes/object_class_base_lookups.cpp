// The class look-ups other modules call on an object class: a class of the workspace by its
// dictionary ID, and whether a field is the class's subtype field or one of its weighted fields.
#include "classes/object_class_base.h"
#include "dictionary/answer_out_of_memory.h"
#include "dictionary/dictionary_frame.h"
#include "ole/hand_out.h"
#include "wendle/bstring.h"
#include "wendle/variant.h"
#include "workspace/system_table_schema.h"

namespace {

// The name the first row of `cursor` holds in its Name column into `name`: S_OK; E_FAIL without the
// column, without a row or when the value cannot be read as text; the failure of reading the row.
HRESULT NameOfFirstRow(IRowCursor* cursor, BString& name) {
  LONG column = -1;
  if (FAILED(cursor->FindField(GDB_ObjectClasses::Name, &column)) || column == -1) return E_FAIL;
  InterfacePtr<IStoredRow> row;
  const HRESULT hr = cursor->NextRow(row.Reset());
  if (FAILED(hr)) return hr;
  Variant value;
  if (hr != S_OK || !row || FAILED(row->GetValue(column, &value))) return E_FAIL;
  if (value.vt != VT_BSTR && FAILED(VariantChangeType(&value, &value, 0, VT_BSTR))) return E_FAIL;
  name.Attach(value.bstrVal);
  value.vt = VT_EMPTY;  // the text now belongs to `name`
  return S_OK;
}

}  // namespace

HRESULT ObjectClassBase::OpenObjectClassById(LONG classId, IObjectClassSchema** objectClass) noexcept {
  if (!objectClass) return E_POINTER;
  *objectClass = nullptr;
  return AnswerOutOfMemory([&]() -> HRESULT {
    InterfacePtr<IQueryDefinition> query;
    InterfacePtr<IWorkspace> workspace;
    HRESULT hr = CreateQueryDefinition(query.Reset());
    if (SUCCEEDED(hr)) hr = Workspace(workspace.Reset());
    if (FAILED(hr)) return hr;
    QualifiedStatementNames names;
    if (FAILED(names.Open(workspace.Get(), GDB_ObjectClasses::kTable))) return E_NOINTERFACE;
    String where;
    where.Format(u"%s = %d", names.Column(GDB_ObjectClasses::ID), classId);
    if (FAILED(hr = query->SetTables(BString(names.Table()))) || FAILED(hr = query->SetSubFields(BString(u"*"))) ||
        FAILED(hr = query->SetWhereClause(BString(where))))
      return hr;
    InterfacePtr<IRowCursor> cursor;
    if (FAILED(hr = EvaluateQueryDefinition(query.Get(), VARIANT_TRUE, cursor.Reset()))) return hr;
    BString className;
    if (!cursor) return E_FAIL;
    if (FAILED(hr = NameOfFirstRow(cursor.Get(), className))) return hr;
    auto access = InterfacePtr<IWorkspaceTableAccess>::ConstructQuery(workspace);
    if (!access || FAILED(access->OpenClassByName(className, objectClass))) return E_FAIL;
    return S_OK;
  });
}

HRESULT ObjectClassBase::IsSubtypeField(IFieldDefinition* field, VARIANT_BOOL* is) noexcept {
  if (!is) return E_POINTER;
  *is = VARIANT_FALSE;
  LONG position = -1, subtypeIndex = -1;
  HRESULT hr = FieldPosition(field, &position);
  if (SUCCEEDED(hr)) hr = SubtypeFieldIndex(&subtypeIndex);
  if (FAILED(hr)) return hr;
  *is = position != -1 && position == subtypeIndex ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT ObjectClassBase::IsWeightedField(IFieldDefinition* field, VARIANT_BOOL* is) noexcept {
  if (!is) return E_POINTER;
  *is = VARIANT_FALSE;
  LONG position = -1, count = 0;
  HRESULT hr = FieldPosition(field, &position);
  if (SUCCEEDED(hr)) hr = BuildWeightedFieldList(&count);
  for (LONG entry = 0; SUCCEEDED(hr) && entry < count && !*is; ++entry) {
    LONG fieldIndex = -1, weightId = -1;
    hr = WeightedField(entry, &fieldIndex, &weightId);
    if (SUCCEEDED(hr) && fieldIndex == position) *is = VARIANT_TRUE;
  }
  return FAILED(hr) ? hr : S_OK;
}

HRESULT ObjectClassBase::FieldPosition(IFieldDefinition* field, LONG* position) noexcept {
  if (!field) return E_POINTER;
  BString fieldName;
  const HRESULT hr = field->Name(&fieldName);
  return FAILED(hr) ? hr : FindField(fieldName, position);
}
