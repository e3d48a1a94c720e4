// ObjectClassBase: the changes of a registered class made afterwards (IClassSchemaChange: its row
// class, extension and extension properties, alias and model names, and per field the alias, model
// name, domain and default value), the class's model name in memory (IAliasText) and the clean-up of
// a field's validation rules. Every change goes to the dictionary first and reaches the class only
// once the write succeeded; the class-level ones then fire the schema-changed event.
#include <memory>

#include "classes/object_class_base.h"
#include "classes/subtype_records.h"
#include "com/class_ids.h"
#include "com/error_codes.h"
#include "com/error_manager.h"
#include "dictionary/answer_out_of_memory.h"
#include "dictionary/dictionary_frame.h"
#include "dictionary/field_info_records.h"
#include "dictionary/object_class_records.h"
#include "dictionary/per_class_records.h"
#include "interfaces/domains.h"
#include "interfaces/enumerators.h"
#include "interfaces/rules.h"
#include "ole/bstr.h"
#include "ole/object_creation.h"
#include "schema/sql_text.h"
#include "wendle/bstring.h"
#include "wendle/duplicable.h"
#include "wendle/string_array.h"
#include "wendle/uid.h"
#include "wendle/variant.h"
#include "workspace/system_table_schema.h"

namespace {

// `text` as a BSTR the field setters take: the empty text for null.
BSTR TextOrEmpty(BSTR text) noexcept {
  static OLECHAR empty[] = u"";
  return text ? text : empty;
}

// The class-level default entry of `value` for field `fieldName` (subtype 0): VT_I2, VT_I4 and VT_R4
// as a double, VT_R8 and VT_DATE as their double, each numeric; VT_BSTR as its text. Throws
// std::bad_alloc.
std::unique_ptr<DefaultValueEntry> ClassLevelEntry(const VARIANT& value, const String& fieldName) {
  auto entry = std::make_unique<DefaultValueEntry>();
  entry->fieldName = fieldName;
  entry->subtype = 0;
  entry->numeric = value.vt != VT_BSTR;
  switch (value.vt) {
    case VT_I2: entry->number = value.iVal; break;
    case VT_I4: entry->number = value.lVal; break;
    case VT_R4: entry->number = value.fltVal; break;
    case VT_R8: entry->number = value.dblVal; break;
    case VT_DATE: entry->number = value.date; break;
    default: if (value.bstrVal) entry->text = String(value.bstrVal); break;
  }
  return entry;
}

// Whether the class-level list can hold `value` (the types GDB_FieldInfo and the default-value list
// keep).
bool IsStorableDefault(const VARIANT& value) noexcept {
  switch (value.vt) {
    case VT_NULL: case VT_I2: case VT_I4: case VT_R4: case VT_R8: case VT_DATE: case VT_BSTR: return true;
    default: return false;
  }
}

}  // namespace

// The field at `index` changed by `change` on a copy, the copy written to the field's GDB_FieldInfo
// row (WriteFieldInfoRecord with `onlyIfNeeded`), then `change` on the class's own field.
template <class Change>
HRESULT ObjectClassBase::WriteFieldChange(IWorkspace* workspace, IFieldDefinition* field, bool onlyIfNeeded,
                                          Change change) noexcept {
  auto duplicable = InterfacePtr<IDuplicable>::ConstructQuery(field);
  if (!duplicable) return E_NOINTERFACE;
  InterfacePtr<IUnknown> copy;
  HRESULT hr = duplicable->Duplicate(copy.Reset());
  if (FAILED(hr)) return hr;
  auto copyField = InterfacePtr<IFieldDefinition>::ConstructQuery(copy.Get());
  if (!copyField) return E_NOINTERFACE;
  if (FAILED(hr = change(copyField.Get())) ||
      FAILED(hr = WriteFieldInfoRecord(workspace, static_cast<IObjectClassSchema*>(this), objectClassId, field,
                                       copyField.Get(), onlyIfNeeded)))
    return hr;
  return change(field);
}

// IClassSchemaChange.

HRESULT ObjectClassBase::AlterInstanceClsid(IUID* classId) {
  BeforeSchemaChange();
  InterfacePtr<IWorkspace> workspace;
  if (FAILED(Workspace(workspace.Reset())) || !workspace) return E_FAIL;
  const HRESULT hr = SetObjectClassCLSID(workspace.Get(), objectClassId, classId);
  if (FAILED(hr)) return ReportError(hr, &IID_IClassSchemaChange, nullptr);
  if (FAILED(SetInstanceClsidFromObject(classId))) return E_FAIL;
  // The record names no extension any more: the running one stops too.
  ShutdownClassExtension();
  FireSchemaChanged();
  return S_OK;
}

HRESULT ObjectClassBase::AlterExtensionClsid(IUID* classId, IPropertyCollection* properties) {
  BeforeSchemaChange();
  InterfacePtr<IWorkspace> workspace;
  HRESULT hr = Workspace(workspace.Reset());
  if (FAILED(hr)) return ReportError(hr, &IID_IClassSchemaChange, nullptr);
  if (FAILED(hr = SetObjectClassExtension(workspace.Get(), objectClassId, classId, properties)))
    return ReportError(hr, &IID_IClassSchemaChange, nullptr);
  if (FAILED(ShutdownClassExtension())) return E_FAIL;
  if (!classId) return S_OK;
  if (FAILED(SetExtensionClsidFromObject(classId))) return E_FAIL;
  extensionProperties = InterfacePtr<IPropertyCollection>(properties);
  if (FAILED(StartClassExtension())) return E_FAIL;
  FireSchemaChanged();
  return S_OK;
}

HRESULT ObjectClassBase::AlterExtensionProperties(IPropertyCollection* properties) {
  BeforeSchemaChange();
  // Reported against IClassSchemaChangeEx, which is the same table and interface ID.
  InterfacePtr<IWorkspace> workspace;
  HRESULT hr = Workspace(workspace.Reset());
  if (FAILED(hr)) return ReportError(hr, &IID_IClassSchemaChange, nullptr);
  if (extensionClsid == CLSID_Object) return S_FALSE;
  InterfacePtr<IUID> current;
  if (FAILED(hr = ExtensionClassID(current.Reset())) ||
      FAILED(hr = SetObjectClassExtension(workspace.Get(), objectClassId, current.Get(), properties)))
    return ReportError(hr, &IID_IClassSchemaChange, nullptr);
  // The running extension keeps the properties it was started with.
  extensionProperties = InterfacePtr<IPropertyCollection>(properties);
  FireSchemaChanged();
  return S_OK;
}

HRESULT ObjectClassBase::AlterAliasName(BSTR name) {
  BeforeSchemaChange();
  return AlterClassNameText(true, name);
}
HRESULT ObjectClassBase::AlterModelName(BSTR name) {
  BeforeSchemaChange();
  return AlterClassNameText(false, name);
}
HRESULT ObjectClassBase::AlterFieldAliasName(BSTR fieldName, BSTR name) {
  BeforeSchemaChange();
  return AlterFieldNameText(true, fieldName, name);
}
HRESULT ObjectClassBase::AlterFieldModelName(BSTR fieldName, BSTR name) {
  BeforeSchemaChange();
  return AlterFieldNameText(false, fieldName, name);
}

HRESULT ObjectClassBase::AlterClassNameText(bool isAlias, BSTR text) noexcept {
  return AnswerOutOfMemory([&]() -> HRESULT {
    using OC = GDB_ObjectClasses;
    InterfacePtr<IWorkspace> workspace;
    QualifiedStatementNames names;  // E_NOINTERFACE without the workspace's SQL naming interfaces
    HRESULT hr = Workspace(workspace.Reset());
    if (FAILED(hr) || FAILED(hr = names.Open(workspace.Get(), OC::kTable))) return hr;
    const String newText(TextOrEmpty(text));
    if (!isAlias && !newText.IsEmpty() && FAILED(hr = RefuseModelNameOfOtherClass(workspace.Get(), text))) return hr;
    String statement;
    statement.Format(u"UPDATE %s SET %s = %s WHERE %s = %d", names.Table(),
                     names.Column(isAlias ? OC::AliasName : OC::ModelName), SqlTextLiteral(newText.View()),
                     names.Column(OC::ID), objectClassId);
    if (FAILED(hr = workspace->ExecuteSQL(BString(statement)))) return hr;
    (isAlias ? aliasName : modelName) = newText;
    return S_OK;
  });
}

HRESULT ObjectClassBase::RefuseModelNameOfOtherClass(IWorkspace* workspace, BSTR modelNameText) {
  StringArray carriers;
  HRESULT hr = FindObjectClassByModelName(workspace, modelNameText, &carriers);
  if (FAILED(hr) || carriers.Count() == 0) return FAILED(hr) ? hr : S_OK;
  BString ownName;
  if (FAILED(hr = Name(&ownName))) return hr;
  for (const String& carrier : carriers)
    if (carrier.CompareNoCase(TextOrEmpty(ownName)) != 0)
      return ReportError(kModelNameInUse, &IID_IClassSchemaChange, nullptr);
  return S_OK;
}

HRESULT ObjectClassBase::AlterFieldNameText(bool isAlias, BSTR fieldName, BSTR text) noexcept {
  return AnswerOutOfMemory([&]() -> HRESULT {
    LONG index = -1;
    HRESULT hr = fields ? fields->FindField(fieldName, &index) : E_FAIL;
    if (FAILED(hr)) return hr;
    if (index == -1) return ReportError(kFieldNotFound, &IID_IClassSchemaChange, nullptr);
    InterfacePtr<IWorkspace> workspace;
    if (FAILED(hr = Workspace(workspace.Reset()))) return hr;
    if (!isAlias) {
      hr = FindOtherFieldWithModelName(workspace.Get(), objectClassId, String(TextOrEmpty(fieldName)),
                                       String(TextOrEmpty(text)));
      if (FAILED(hr)) return hr;
      if (hr == S_FALSE) return ReportError(kFieldModelNameInUse, &IID_IClassSchemaChange, nullptr);
    }
    InterfacePtr<IFieldDefinition> field;
    if (FAILED(hr = fields->FieldAt(index, field.Reset()))) return hr;
    // Always recorded: a text differing from the field's name only in case counts as plain, and
    // without its row a fresh workspace would read the name in its place.
    return WriteFieldChange(workspace.Get(), field.Get(), false, [&](IFieldDefinition* target) -> HRESULT {
      if (isAlias) {
        auto edit = InterfacePtr<IFieldDefinitionEdit>::ConstructQuery(target);
        return edit ? edit->SetAliasName(TextOrEmpty(text)) : E_NOINTERFACE;
      }
      auto model = InterfacePtr<IModelName>::ConstructQuery(target);
      return model ? model->SetModelName(TextOrEmpty(text)) : E_NOINTERFACE;
    });
  });
}

HRESULT ObjectClassBase::FieldToChange(BSTR fieldName, InterfacePtr<IFieldDefinition>& field) noexcept {
  LONG index = -1;
  HRESULT hr = FindFieldQualified(fieldName, &index);
  if (FAILED(hr)) return hr;
  if (index == -1) return ReportError(kFieldNotFound, &IID_IClassSchemaChange, nullptr);
  return fields->FieldAt(index, field.Reset());
}

HRESULT ObjectClassBase::AlterFieldDomain(BSTR fieldName, IAttributeDomain* domain) {
  BeforeSchemaChange();
  return AnswerOutOfMemory([&]() -> HRESULT {
    InterfacePtr<IFieldDefinition> field;
    VARIANT_BOOL fixed = VARIANT_FALSE;
    HRESULT hr = FieldToChange(fieldName, field);
    if (FAILED(hr) || FAILED(hr = field->IsSubtypeFixed(&fixed))) return hr;
    if (fixed) return E_FAIL;
    if (domain && FAILED(hr = ClearDefaultOutsideDomain(fieldName, field.Get(), domain))) return hr;
    InterfacePtr<IWorkspace> workspace;
    if (FAILED(hr = Workspace(workspace.Reset())) ||
        FAILED(hr = WriteFieldChange(workspace.Get(), field.Get(), true, [&](IFieldDefinition* target) -> HRESULT {
          auto edit = InterfacePtr<IFieldDefinitionEdit>::ConstructQuery(target);
          return edit ? edit->SetDomain(domain) : E_NOINTERFACE;
        })))
      return hr;
    if (subtypeFieldIndex != -1) return S_OK;  // the domains of a class with subtypes are per subtype
    return FileClassLevelDomainRule(fieldName, domain);
  });
}

HRESULT ObjectClassBase::ClearDefaultOutsideDomain(BSTR fieldName, IFieldDefinition* field,
                                                   IAttributeDomain* domain) noexcept {
  HRESULT hr = S_OK;
  if (auto codes = InterfacePtr<ICodedValueSet>::ConstructQuery(domain))
    if (FAILED(hr = CheckCodedValueLengths(codes.Get(), field))) return hr;
  Variant current;
  if (FAILED(hr = field->DefaultValue(&current))) return hr;
  if (current.vt == VT_NULL || current.vt == VT_EMPTY) return S_OK;
  VARIANT_BOOL member = VARIANT_TRUE, valid = VARIANT_TRUE;
  if (FAILED(hr = domain->MemberOf(current, &member)) || FAILED(hr = field->CheckValue(current, &valid))) return hr;
  if (member && valid) return S_OK;
  VARIANT none;
  VariantInit(&none);
  none.vt = VT_NULL;
  return AlterFieldDefaultValue(fieldName, none);
}

HRESULT ObjectClassBase::FileClassLevelDomainRule(BSTR fieldName, IAttributeDomain* domain) noexcept {
  InterfacePtr<IClassValidation> rules;
  HRESULT hr = ClassValidator(rules);
  if (FAILED(hr)) return hr;
  auto fieldRules = InterfacePtr<IClassRowValidation>::ConstructQuery(rules.Get());
  if (!fieldRules) return E_NOINTERFACE;
  if (!domain) return fieldRules->RemoveFieldRule(fieldName);
  BString domainName;
  if (FAILED(hr = domain->Name(&domainName))) return hr;
  InterfacePtr<IAttributeRule> rule;
  hr = rule.CreateInstance(CLSID_AttributeRule, nullptr, CLSCTX_INPROC_SERVER);
  if (SUCCEEDED(hr) && !rule) hr = E_NOINTERFACE;
  if (SUCCEEDED(hr)) hr = rule->SetDomainName(domainName);
  if (SUCCEEDED(hr)) hr = rule->SetFieldName(fieldName);
  if (SUCCEEDED(hr)) hr = rule->SetSubtypeCode(0);
  if (FAILED(hr)) return hr;
  return fieldRules->PutFieldRule(rule.Get());
}

HRESULT ObjectClassBase::AlterFieldDefaultValue(BSTR fieldName, VARIANT value) {
  BeforeSchemaChange();
  return AnswerOutOfMemory([&]() -> HRESULT {
    InterfacePtr<IFieldDefinition> field;
    InterfacePtr<IAttributeDomain> domain;
    HRESULT hr = FieldToChange(fieldName, field);
    if (FAILED(hr) || FAILED(hr = field->Domain(domain.Reset()))) return hr;
    VARIANT_BOOL valid = VARIANT_TRUE;
    if (domain && FAILED(hr = domain->MemberOf(value, &valid))) return hr;
    if (!valid) return ReportError(kDefaultNotInDomain, &IID_IClassSchemaChange, nullptr);
    if (FAILED(hr = field->CheckValue(value, &valid))) return hr;
    if (!valid) return ReportError(kDefaultNotInDomain, &IID_IClassSchemaChange, nullptr);
    if (!IsStorableDefault(value)) return E_INVALIDARG;
    InterfacePtr<IWorkspace> workspace;
    if (FAILED(hr = Workspace(workspace.Reset()))) return hr;
    if (!defaultValuesLoaded && FAILED(hr = LoadDefaultValues(nullptr))) return hr;
    BString ownName;
    if (FAILED(hr = field->Name(&ownName))) return hr;
    // The entry is made before the write, so that nothing can fail once the record is written.
    std::unique_ptr<DefaultValueEntry> entry;
    if (value.vt != VT_NULL) entry = ClassLevelEntry(value, String(TextOrEmpty(ownName)));
    if (FAILED(hr = WriteFieldChange(workspace.Get(), field.Get(), false, [&](IFieldDefinition* target) -> HRESULT {
          auto edit = InterfacePtr<IFieldDefinitionEdit>::ConstructQuery(target);
          return edit ? edit->SetDefaultValue(value) : E_NOINTERFACE;
        })))
      return hr;
    ReplaceClassLevelEntry(ownName, std::move(entry));
    return S_OK;
  });
}

void ObjectClassBase::ReplaceClassLevelEntry(BSTR fieldName, std::unique_ptr<DefaultValueEntry> entry) {
  for (LONG at = 0; at < defaultValues.count; ++at) {
    if (defaultValues[at]->subtype != 0 || defaultValues[at]->fieldName.CompareNoCase(TextOrEmpty(fieldName)) != 0)
      continue;
    delete defaultValues[at];
    defaultValues.RemoveAt(1, at);
    break;
  }
  // A list that cannot take the entry is dropped: the next read loads it from the dictionary again.
  if (entry && FAILED(AppendOwnedEntry(defaultValues, std::move(entry)))) FreeDefaultValueList();
}

// IAliasText: the class's model name in memory.

HRESULT ObjectClassBase::ModelName(BSTR* name) {
  if (!name) return E_POINTER;
  *name = SysAllocStringLen(modelName.View().data(), UINT(modelName.View().size()));
  return *name ? S_OK : E_OUTOFMEMORY;
}

HRESULT ObjectClassBase::SetModelName(BSTR name) {
  if (SysStringLen(name) == 0) return E_INVALIDARG;
  return AnswerOutOfMemory([&]() -> HRESULT {
    modelName = String(name);
    return S_OK;
  });
}

// The rules of a field.

HRESULT ObjectClassBase::DeleteFieldRules(BSTR fieldName) noexcept {
  InterfacePtr<IClassValidation> rules;
  HRESULT hr = ClassValidator(rules);
  if (FAILED(hr)) return hr;
  InterfacePtr<IEnumValidationRule> ofField;
  if (FAILED(hr = rules->RulesByField(fieldName, ofField.Reset()))) return hr;
  if (!ofField) return S_OK;
  InterfacePtr<IValidationRule> rule;
  while ((hr = ofField->Next(rule.Reset())) == S_OK && rule)
    if (FAILED(hr = rules->DeleteRule(rule.Get()))) return hr;
  return FAILED(hr) ? hr : S_OK;
}
