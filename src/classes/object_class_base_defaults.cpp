// ObjectClassBase: the default values and domains of the class's fields per subtype
// (IClassSubtypes' DefaultValue, SetDefaultValue, Domain, SetDomain; ISubtypeFieldDefaults), kept
// in `defaultValues` as GDB_DefaultValues and the fields' GDB_FieldInfo rows hold them; the domains
// per subtype are the attribute rules of the class's validator.
#include <memory>
#include <vector>

#include "classes/class_rows_query.h"
#include "classes/field_default_record.h"
#include "classes/object_class_base.h"
#include "classes/subtype_records.h"
#include "com/class_ids.h"
#include "com/error_codes.h"
#include "com/error_manager.h"
#include "dictionary/answer_out_of_memory.h"
#include "dictionary/default_values.h"
#include "dictionary/dictionary_frame.h"
#include "dictionary/field_info_records.h"
#include "interfaces/domains.h"
#include "interfaces/enumerators.h"
#include "interfaces/rules.h"
#include "ole/object_creation.h"
#include "ole/bstr.h"
#include "wendle/bstring.h"
#include "wendle/duplicable.h"
#include "wendle/variant.h"
#include "workspace/system_table_schema.h"

namespace {

// The identity of an entry is its subtype number plus its field name without regard to case, so
// Height and HEIGHT are one field. A null fieldName is compared as empty text.
bool SameField(const DefaultValueEntry& entry, LONG subtype, BSTR fieldName) {
  return entry.subtype == subtype && entry.fieldName.CompareNoCase(fieldName ? fieldName : u"") == 0;
}

// A new entry of `value` (a number, date or text) for (subtype, field). Throws std::bad_alloc.
std::unique_ptr<DefaultValueEntry> EntryOf(const VARIANT& value, LONG subtype, const String& fieldName) {
  auto entry = std::make_unique<DefaultValueEntry>();
  entry->fieldName = fieldName;
  entry->subtype = subtype;
  // Whatever is not a BSTR counts as a number, so callers keep VT_NULL away from here. A VT_I4 of
  // 7 is kept as 7.0, and a date as its own double. A null BSTR leaves the text empty, which
  // DefaultValue later answers as no default.
  entry->numeric = value.vt != VT_BSTR;
  if (value.vt == VT_BSTR) {
    if (value.bstrVal) entry->text = String(value.bstrVal);
  } else {
    Variant number;
    if (SUCCEEDED(VariantChangeType(&number, &value, 0, VT_R8))) entry->number = number.dblVal;
    if (value.vt == VT_DATE) entry->number = value.date;
  }
  return entry;
}

// The attribute rule of `subtype` among `rules` (the first), with a reference, or null. S_OK; the
// failure of a rule.
HRESULT FindSubtypeRule(IRuleEnumerator* rules, LONG subtype, InterfacePtr<IAttributeRule>& found) {
  // Success does not mean that a rule was found: without a match the answer is still S_OK and
  // found is left as it came, so callers pass an empty pointer and test it afterwards. Rules that
  // are not attribute rules are passed over.
  InterfacePtr<IValidationRule> rule;
  HRESULT hr = S_OK;
  while ((hr = rules->Next(rule.Reset())) == S_OK && rule) {
    auto attribute = InterfacePtr<IAttributeRule>::ConstructQuery(rule.Get());
    if (!attribute) continue;
    LONG code = 0;
    if (FAILED(hr = attribute->SubtypeCode(&code))) return hr;
    if (code == subtype) {
      found = std::move(attribute);
      return S_OK;
    }
  }
  return FAILED(hr) ? hr : S_OK;
}

// VT_NULL is the value StoreDefaultValue takes as "no default"; the VT_EMPTY that VariantInit
// leaves would be refused there with E_INVALIDARG.
VARIANT NullValue() noexcept {
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_NULL;
  return value;
}

// A field's default value or domain changed where a class without subtypes keeps it: `change` on a
// copy of the field, the copy written to the field's GDB_FieldInfo row (UpdateFieldInfoRecord), then
// `change` on the field itself. S_OK or the first failure (the field unchanged before the write).
template <class Change>
HRESULT WriteFieldDefault(IWorkspace* workspace, ObjectClassBase* objectClass, LONG classId, IFieldDefinition* field,
                          Change change) {
  auto duplicable = InterfacePtr<IDuplicable>::ConstructQuery(field);
  if (!duplicable) return E_NOINTERFACE;
  InterfacePtr<IUnknown> copy;
  HRESULT hr = duplicable->Duplicate(copy.Reset());
  if (FAILED(hr)) return hr;
  // Both edit interfaces are fetched before the row is written, so that a field that cannot be
  // edited is refused while the row and the field still agree.
  auto copyEdit = InterfacePtr<IFieldDefinitionEdit>::ConstructQuery(copy.Get());
  auto edit = InterfacePtr<IFieldDefinitionEdit>::ConstructQuery(field);
  if (!copyEdit || !edit) return E_NOINTERFACE;
  if (FAILED(hr = change(copyEdit.Get())) ||
      FAILED(hr = UpdateFieldInfoRecord(workspace, static_cast<IObjectClassSchema*>(objectClass), classId, field,
                                        copyEdit.Get())))
    return hr;
  // The change runs a second time here, now on the live field, so it must do the same thing each
  // time it is called and must not use up what it captured.
  return change(edit.Get());
}

}  // namespace

// The list holds raw pointers that it owns, so the entries are deleted before the array is reset.
// With the flag cleared, the next reader loads the values again.
void ObjectClassBase::FreeDefaultValueList() noexcept {
  for (DefaultValueEntry* entry : defaultValues) delete entry;
  defaultValues.Reset();
  defaultValuesLoaded = false;
}

// Fills the list from two sources: the class's rows in GDB_DefaultValues, then the default records
// of the fields. It appends to what is there, so callers test defaultValuesLoaded first. The
// parameter is not used, and the callers here pass null.
HRESULT ObjectClassBase::LoadDefaultValues(IWorkspaceTableAccess*) noexcept {
  return AnswerOutOfMemory([&]() -> HRESULT {
    using DV = GDB_DefaultValues;
    InterfacePtr<IWorkspace> workspace;
    HRESULT hr = Workspace(workspace.Reset());
    if (FAILED(hr)) return hr;
    // The positions follow the order of the column list below, and so do the values of each row: 0
    // is the field name, 1 the subtype, 2 the text and 3 the number.
    LONG positions[4];
    InterfacePtr<IRowCursor> cursor;
    if (FAILED(hr = OpenClassRows(*this, workspace.Get(), DV::kTable, DV::ClassID, objectClassId,
                                  {DV::FieldName, DV::Subtype, DV::DefaultString, DV::DefaultNumber}, positions,
                                  cursor.Reset())))
      return hr;
    if (!fields) return E_FAIL;
    InterfacePtr<IStoredRow> row;
    while ((hr = cursor->NextRow(row.Reset())) == S_OK && row) {
      Variant values[4];
      for (int column = 0; column < 4; ++column)
        if (FAILED(hr = row->GetValue(positions[column], &values[column]))) return hr;
      // The subtype is converted to VT_I4 in place because lVal is read further down. A row whose
      // name is not text, whose subtype does not convert, or whose field is not in the class ends
      // the load with kFieldNotFound.
      if (values[0].vt != VT_BSTR || FAILED(hr = VariantChangeType(&values[1], &values[1], 0, VT_I4)))
        return ReportError(kFieldNotFound, &IID_IClassSubtypes, nullptr);
      LONG index = -1, type = -1;
      InterfacePtr<IFieldDefinition> field;
      if (FAILED(fields->FindField(values[0].bstrVal, &index)) || index == -1 ||
          FAILED(fields->FieldAt(index, field.Reset())) || !field || FAILED(field->Type(&type)))
        return ReportError(kFieldNotFound, &IID_IClassSubtypes, nullptr);
      auto entry = std::make_unique<DefaultValueEntry>();
      entry->fieldName = String(values[0].bstrVal);
      entry->subtype = values[1].lVal;
      // The field's type decides which column counts, not which one is filled: for a text field
      // the number column is ignored, and for another field the text column is.
      entry->numeric = type != kFieldTypeString;
      if (!entry->numeric && values[2].vt == VT_BSTR && values[2].bstrVal) entry->text = String(values[2].bstrVal);
      if (entry->numeric && SUCCEEDED(VariantChangeType(&values[3], &values[3], 0, VT_R8)))
        entry->number = values[3].dblVal;
      if (FAILED(hr = AppendOwnedEntry(defaultValues, std::move(entry)))) return hr;
    }
    if (FAILED(hr)) return hr;
    // These entries get no subtype of their own and keep the one a new DefaultValueEntry starts
    // with. They are appended after the table's rows, so when both hold the same subtype and
    // field, DefaultValue finds the table's entry first.
    for (const FieldDefaultRecord* record : fieldDefaultRecords) {
      if (!record->hasDefault) continue;
      auto entry = std::make_unique<DefaultValueEntry>();
      entry->fieldName = record->fieldName;
      entry->numeric = record->isNumeric;
      entry->text = record->defaultText;
      entry->number = record->defaultNumber;
      if (FAILED(hr = AppendOwnedEntry(defaultValues, std::move(entry)))) return hr;
    }
    // Set at the very end, so a load that stopped halfway is not taken for a complete list.
    defaultValuesLoaded = true;
    return S_OK;
  });
}

// S_FALSE with a VT_NULL value means there is no default, so callers that test with FAILED carry
// on with a null. The value is initialized without being cleared, so a variant that still owns
// something must be cleared by the caller beforehand.
HRESULT ObjectClassBase::DefaultValue(LONG subtype, BSTR fieldName, VARIANT* value) {
  if (!value) return E_POINTER;
  VariantInit(value);
  value->vt = VT_NULL;
  HRESULT hr = S_OK;
  if (!defaultValuesLoaded && FAILED(hr = LoadDefaultValues(nullptr))) return hr;
  const DefaultValueEntry* found = nullptr;
  for (const DefaultValueEntry* entry : defaultValues)
    if (!found && SameField(*entry, subtype, fieldName)) found = entry;
  if (!found) return S_FALSE;
  if (!found->numeric) {
    if (found->text.IsEmpty()) return S_FALSE;
    return AnswerOutOfMemory([&] {
      *value = Variant(found->text.View()).Detach();
      return S_OK;
    });
  }
  // An entry keeps numbers and dates alike as a double, so the field's present type is looked up
  // to choose the variant type to return.
  LONG index = -1, type = -1;
  InterfacePtr<IFieldDefinition> field;
  if (!fields || FAILED(fields->FindField(fieldName, &index)) || index == -1 ||
      FAILED(fields->FieldAt(index, field.Reset())) || !field || FAILED(field->Type(&type)))
    return ReportError(kFieldNotFound, &IID_IClassSubtypes, nullptr);
  // The casts drop a fraction: a stored 2.9 comes back as 2 for an integer field and as 2.9 for a
  // double field. A field type outside this list leaves VT_NULL and fails with E_FAIL.
  switch (type) {
    case kFieldTypeSmallInteger: value->vt = VT_I2; value->iVal = SHORT(found->number); break;
    case kFieldTypeInteger: value->vt = VT_I4; value->lVal = LONG(found->number); break;
    case kFieldTypeSingle: value->vt = VT_R4; value->fltVal = float(found->number); break;
    case kFieldTypeDouble: value->vt = VT_R8; value->dblVal = found->number; break;
    case kFieldTypeDate: value->vt = VT_DATE; value->date = found->number; break;
    default: value->vt = VT_NULL; return E_FAIL;
  }
  return S_OK;
}

HRESULT ObjectClassBase::SubtypeField(LONG subtype, BSTR fieldName, bool qualified,
                                      InterfacePtr<IFieldDefinition>& field) noexcept {
  HRESULT hr = S_OK;
  // The subtype is checked only when the class has a subtype field. Without one the number is
  // accepted as it is, although it still takes part in matching the entries and rules.
  if (subtypeFieldIndex != -1) {
    VARIANT_BOOL exists = VARIANT_FALSE;
    if (FAILED(hr = SubtypeExists(subtype, &exists))) return hr;
    if (!exists) return E_INVALIDARG;
  }
  LONG index = -1;
  // SetDomain asks for the qualified look-up and SetDefaultValue for the plain one. A look-up can
  // succeed and still leave -1, which is why the index is tested separately.
  if (FAILED(hr = qualified ? FindFieldQualified(fieldName, &index) : FindField(fieldName, &index))) return hr;
  if (index == -1) return ReportError(kFieldNotFound, &IID_IClassSubtypes, nullptr);
  return fields->FieldAt(index, field.Reset());
}

// Checks the value and leaves the writing to StoreDefaultValue. The value has to pass the domain
// of this subtype, if there is one, and then the field's own check; both refusals are reported as
// kDefaultNotInDomain.
HRESULT ObjectClassBase::SetDefaultValue(LONG subtype, BSTR fieldName, VARIANT value) {
  BeforeSchemaChange();
  InterfacePtr<IFieldDefinition> field;
  HRESULT hr = SubtypeField(subtype, fieldName, false, field);
  if (FAILED(hr)) return hr;
  InterfacePtr<IAttributeDomain> domain;
  if (FAILED(hr = Domain(subtype, fieldName, domain.Reset()))) return hr;
  // Starts as VARIANT_TRUE so that a field without a domain passes: Domain then answers S_FALSE,
  // which is not a failure, and leaves the pointer null.
  VARIANT_BOOL valid = VARIANT_TRUE;
  if (domain && FAILED(hr = domain->MemberOf(value, &valid))) return hr;
  if (!valid) return ReportError(kDefaultNotInDomain, &IID_IClassSubtypes, nullptr);
  if (FAILED(hr = field->CheckValue(value, &valid))) return hr;
  if (!valid) return ReportError(kDefaultNotInDomain, &IID_IClassSubtypes, nullptr);
  return StoreDefaultValue(subtype, fieldName, value);
}

// Stores without testing the domain; SetDefaultValue does that beforehand. VT_NULL takes the
// default away. A variant type outside the list, VT_EMPTY among them, is refused before anything
// is read or changed.
HRESULT ObjectClassBase::StoreDefaultValue(LONG subtype, BSTR fieldName, VARIANT value) noexcept {
  switch (value.vt) {
    case VT_NULL: case VT_I2: case VT_I4: case VT_R4: case VT_R8: case VT_DATE: case VT_BSTR: break;
    default: return E_INVALIDARG;
  }
  return AnswerOutOfMemory([&]() -> HRESULT {
    LONG index = -1;
    HRESULT hr = FindFieldQualified(fieldName, &index);
    if (FAILED(hr)) return hr;
    if (index == -1) return ReportError(kFieldNotFound, &IID_IClassSubtypes, nullptr);
    InterfacePtr<IWorkspace> workspace;
    if (FAILED(hr = Workspace(workspace.Reset()))) return hr;
    // The list must be loaded before it is edited, since a later load would append the stored
    // values to the edited list.
    if (!defaultValuesLoaded && FAILED(hr = LoadDefaultValues(nullptr))) return hr;
    InterfacePtr<IFieldDefinition> field;
    if (FAILED(hr = fields->FieldAt(index, field.Reset()))) return hr;
    // The field's own name is stored and kept, whatever qualified form the caller used.
    BString ownName;
    if (FAILED(hr = field->Name(&ownName))) return hr;
    const String storedName(ownName ? static_cast<BSTR>(ownName) : u"");

    // The entries of (subtype, field) come out; without subtypes they are kept until the write
    // succeeded, so that a failed write puts them back.
    std::vector<DefaultValueEntry*> removed;
    auto takeOut = [&] {
      // Goes from the last entry to the first, because removing one shifts those behind it and a
      // forward walk would skip the next.
      for (LONG at = defaultValues.count - 1; at >= 0; --at) {
        if (!SameField(*defaultValues[at], subtype, ownName)) continue;
        removed.push_back(defaultValues[at]);
        defaultValues.RemoveAt(1, at);
      }
    };
    auto freeRemoved = [&] {
      for (DefaultValueEntry* entry : removed) delete entry;
      removed.clear();
    };

    if (subtypeFieldIndex != -1) {
      using DV = GDB_DefaultValues;
      // Opened, and the null check made, before the old row is deleted, so that a missing table or
      // a refused null leaves the stored default as it was.
      SystemTableInsert insert;
      if (FAILED(hr = insert.Open(workspace.Get(), DV::kTable))) return hr;
      VARIANT_BOOL nullable = VARIANT_TRUE;
      if (FAILED(hr = field->IsNullable(&nullable))) return hr;
      if (value.vt == VT_NULL && !nullable) return ReportError(kNullDefaultNotSupported, &IID_IClassValidation, nullptr);
      if (FAILED(hr = DeleteDefaultValueRecord(workspace.Get(), objectClassId, ownName, subtype))) return hr;
      // The stored row is gone by now, so the matching entries are freed at once rather than kept
      // for putting back.
      takeOut();
      freeRemoved();
      Variant text, number;
      LONG newId = 0;
      if (FAILED(hr = SplitDefaultValue(value, nullable, &text, &number)) ||
          FAILED(hr = insert.Put(DV::ClassID, Variant(int32_t(objectClassId)))) ||
          FAILED(hr = insert.Put(DV::FieldName, Variant(storedName.View()))) ||
          FAILED(hr = insert.Put(DV::Subtype, Variant(int32_t(subtype)))) ||
          FAILED(hr = insert.Put(DV::DefaultNumber, number)) || FAILED(hr = insert.Put(DV::DefaultString, text)) ||
          FAILED(hr = insert.Insert(&newId)))
        return hr;
      if (value.vt != VT_NULL &&
          FAILED(hr = AppendOwnedEntry(defaultValues, EntryOf(value, subtype, storedName))))
        return hr;
      return S_OK;
    }

    // Without subtypes the list changes first and the storage second. The old entries wait in
    // removed, so a failure to append or to write can put them back.
    takeOut();
    if (value.vt != VT_NULL && FAILED(hr = AppendOwnedEntry(defaultValues, EntryOf(value, subtype, storedName)))) {
      for (DefaultValueEntry* entry : removed) defaultValues.Add(entry);
      return hr;
    }
    hr = WriteFieldDefault(workspace.Get(), this, objectClassId, field.Get(), [&](IFieldDefinitionEdit* edit) {
      return edit->SetDefaultValue(value);
    });
    if (FAILED(hr)) {
      // Back to the entries as they were.
      if (value.vt != VT_NULL) {
        // The new entry was appended last, so it is found at the end of the list. This holds as
        // long as nothing between the append and this point adds another entry.
        delete defaultValues[defaultValues.count - 1];
        defaultValues.RemoveAt(1, defaultValues.count - 1);
      }
      for (DefaultValueEntry* entry : removed) defaultValues.Add(entry);
      return hr;
    }
    // The old entries are freed only now that both the row and the field carry the new value.
    freeRemoved();
    return hr;
  });
}

// The rows are deleted before the list is touched, so a failing statement leaves the list as it
// was. S_FALSE says that the list held no entry of this subtype; a list loaded here is read after
// the deletion and no longer shows the rows just removed.
HRESULT ObjectClassBase::DeleteSubtypeDefaultValues(LONG subtype) noexcept {
  return AnswerOutOfMemory([&]() -> HRESULT {
    InterfacePtr<IWorkspace> workspace;
    HRESULT hr = Workspace(workspace.Reset());
    if (FAILED(hr)) return hr;
    using DV = GDB_DefaultValues;
    hr = ExecuteOnSystemTable(workspace.Get(), DV::kTable, [&](const QualifiedStatementNames& names) {
      String statement;
      statement.Format(u"DELETE FROM %s WHERE %s = %d AND %s = %d", names.Table(), names.Column(DV::Subtype), subtype,
                       names.Column(DV::ClassID), objectClassId);
      return statement;
    });
    if (FAILED(hr)) return hr;
    if (!defaultValuesLoaded && FAILED(hr = LoadDefaultValues(nullptr))) return hr;
    bool any = false;
    for (LONG at = defaultValues.count - 1; at >= 0; --at) {
      if (defaultValues[at]->subtype != subtype) continue;
      delete defaultValues[at];
      defaultValues.RemoveAt(1, at);
      any = true;
    }
    return any ? S_OK : S_FALSE;
  });
}

// A rule holds the name of its domain, not the domain itself. The way therefore goes from the
// validator's rules for the field to the rule of this subtype, and from its domain name to the
// workspace's store. Without such a rule the answer is S_FALSE and a null domain.
HRESULT ObjectClassBase::Domain(LONG subtype, BSTR fieldName, IAttributeDomain** domain) {
  if (!domain) return E_POINTER;
  *domain = nullptr;
  InterfacePtr<IClassValidation> rules;
  HRESULT hr = ClassValidator(rules);
  if (FAILED(hr)) return hr;
  InterfacePtr<IRuleEnumerator> ofField;
  if (FAILED(hr = rules->RulesByField(fieldName, ofField.Reset()))) return hr;
  if (!ofField) return S_FALSE;
  InterfacePtr<IAttributeRule> rule;
  if (FAILED(hr = FindSubtypeRule(ofField.Get(), subtype, rule))) return hr;
  if (!rule) return S_FALSE;
  BString domainName;
  if (FAILED(hr = rule->DomainName(&domainName))) return hr;
  InterfacePtr<IWorkspace> workspace;
  if (FAILED(hr = Workspace(workspace.Reset()))) return hr;
  auto store = InterfacePtr<IWorkspaceDomainStore>::ConstructQuery(workspace.Get());
  if (!store) return E_NOINTERFACE;
  return store->FindDomain(domainName, domain);
}

HRESULT ObjectClassBase::SetDomain(LONG subtype, BSTR fieldName, IAttributeDomain* domain) {
  BeforeSchemaChange();
  InterfacePtr<IFieldDefinition> field;
  HRESULT hr = SubtypeField(subtype, fieldName, true, field);
  if (FAILED(hr)) return hr;
  VARIANT_BOOL fixed = VARIANT_FALSE;
  if (FAILED(hr = field->IsSubtypeFixed(&fixed))) return hr;
  // A field that reports itself fixed for subtypes refuses both a new domain and the removal of
  // one, since this test comes before the null domain is looked at.
  if (fixed) return E_FAIL;
  if (domain) {
    LONG domainType = -1, fieldType = -1;
    if (FAILED(hr = domain->FieldType(&domainType)) || FAILED(hr = field->Type(&fieldType))) return hr;
    // The types must be equal; nothing is converted, so a small integer domain does not fit an
    // integer field.
    if (domainType != fieldType) return ReportError(kDomainDoesNotFitField, &IID_IClassSubtypes, nullptr);
  }
  return StoreDomain(subtype, fieldName, domain);
}

// A null domain means removal. Otherwise the present default is brought in line first, and then
// the domain is stored in one of two ways: without a subtype field in the field and its
// GDB_FieldInfo row, with one as an attribute rule of the validator.
HRESULT ObjectClassBase::StoreDomain(LONG subtype, BSTR fieldName, IAttributeDomain* domain) {
  if (!domain) return RemoveDomain(subtype, fieldName);
  return AnswerOutOfMemory([&]() -> HRESULT {
    LONG index = -1;
    HRESULT hr = FindField(fieldName, &index);
    if (FAILED(hr)) return hr;
    if (index == -1) return ReportError(kFieldNotFound, &IID_IClassSubtypes, nullptr);
    InterfacePtr<IFieldDefinition> field;
    if (FAILED(hr = fields->FieldAt(index, field.Reset()))) return hr;
    if (auto codes = InterfacePtr<ICodedValueSet>::ConstructQuery(domain))
      if (FAILED(hr = CheckCodedValueLengths(codes.Get(), field.Get()))) return hr;
    Variant current;
    if (FAILED(hr = DefaultValue(subtype, fieldName, &current))) return hr;
    VARIANT_BOOL member = VARIANT_TRUE, valid = VARIANT_TRUE;
    if (FAILED(hr = domain->MemberOf(current, &member)) || FAILED(hr = field->CheckValue(current, &valid))) return hr;
    // A default that the new domain or the field refuses is set to null before the domain goes in.
    // With a default of 50 and a domain from 0 to 10, MemberOf gives false and the default is
    // taken away. If that fails, the domain is not stored.
    if ((!member || !valid) && FAILED(hr = SetDefaultValue(subtype, fieldName, NullValue()))) return hr;
    BString domainName;
    if (FAILED(hr = domain->Name(&domainName))) return hr;
    InterfacePtr<IAttributeRule> rule;
    if (subtypeFieldIndex == -1) {
      InterfacePtr<IWorkspace> workspace;
      if (FAILED(hr = Workspace(workspace.Reset()))) return hr;
      if (FAILED(hr = WriteFieldDefault(workspace.Get(), this, objectClassId, field.Get(),
                                        [&](IFieldDefinitionEdit* edit) { return edit->SetDomain(domain); })) ||
          FAILED(hr = NewAttributeRule(domainName, fieldName, subtype, rule)))
        return hr;
      InterfacePtr<IClassValidation> rules;
      if (FAILED(hr = ClassValidator(rules))) return hr;
      // The domain is already stored with the field, so the validator is only handed a rule to
      // match it through PutFieldRule. That keeps Domain, which asks the validator, in agreement
      // with the field.
      auto memory = InterfacePtr<IClassRowValidation>::ConstructQuery(rules.Get());
      return memory ? memory->PutFieldRule(rule.Get()) : E_NOINTERFACE;
    }
    InterfacePtr<IClassValidation> rules;
    if (FAILED(hr = ClassValidator(rules))) return hr;
    InterfacePtr<IRuleEnumerator> ofField;
    if (FAILED(hr = rules->RulesByField(fieldName, ofField.Reset()))) return hr;
    InterfacePtr<IAttributeRule> existing;
    if (ofField && FAILED(hr = FindSubtypeRule(ofField.Get(), subtype, existing))) return hr;
    // A subtype has one domain per field, so an old rule is deleted before the new one is added.
    // If it already names this domain, nothing is written; this comparison heeds case.
    if (existing) {
      BString existingName;
      if (FAILED(hr = existing->DomainName(&existingName))) return hr;
      if (String(existingName ? static_cast<BSTR>(existingName) : u"").Compare(domainName ? domainName : u"") == 0)
        return S_OK;
      if (FAILED(hr = rules->DeleteRule(existing.Get()))) return hr;
    }
    if (FAILED(hr = NewAttributeRule(domainName, fieldName, subtype, rule))) return hr;
    return rules->AddRule(rule.Get());
  });
}

HRESULT ObjectClassBase::RemoveDomain(LONG subtype, BSTR fieldName) noexcept {
  return AnswerOutOfMemory([&]() -> HRESULT {
    InterfacePtr<IAttributeDomain> current;
    HRESULT hr = Domain(subtype, fieldName, current.Reset());
    if (FAILED(hr)) return hr;
    // Domain answers S_FALSE with a null pointer when there is none, so removing a domain that is
    // not set ends in E_FAIL rather than in silent success.
    if (!current) return E_FAIL;
    BString domainName;
    if (FAILED(hr = current->Name(&domainName))) return hr;
    InterfacePtr<IClassValidation> rules;
    if (FAILED(hr = ClassValidator(rules))) return hr;
    if (subtypeFieldIndex != -1) {
      InterfacePtr<IRuleEnumerator> ofField;
      if (FAILED(hr = rules->RulesByField(fieldName, ofField.Reset()))) return hr;
      InterfacePtr<IAttributeRule> existing;
      if (ofField && FAILED(hr = FindSubtypeRule(ofField.Get(), subtype, existing))) return hr;
      if (!existing) return S_OK;
      BString existingName;
      if (FAILED(hr = existing->DomainName(&existingName))) return hr;
      // The rule is deleted only while it still names the domain found above; a different name
      // leaves it in place with S_OK.
      if (String(existingName ? static_cast<BSTR>(existingName) : u"").Compare(domainName ? domainName : u"") != 0)
        return S_OK;
      return rules->DeleteRule(existing.Get());
    }
    LONG index = -1;
    if (FAILED(hr = FindField(fieldName, &index))) return hr;
    if (index == -1) return ReportError(kFieldNotFound, &IID_IClassSubtypes, nullptr);
    InterfacePtr<IFieldDefinition> field;
    InterfacePtr<IWorkspace> workspace;
    // The null domain goes to the field's row and to the field before the validator drops its
    // rule, so a failed write leaves the rule standing.
    if (FAILED(hr = fields->FieldAt(index, field.Reset())) || FAILED(hr = Workspace(workspace.Reset())) ||
        FAILED(hr = WriteFieldDefault(workspace.Get(), this, objectClassId, field.Get(),
                                      [](IFieldDefinitionEdit* edit) { return edit->SetDomain(nullptr); })))
      return hr;
    auto memory = InterfacePtr<IClassRowValidation>::ConstructQuery(rules.Get());
    return memory ? memory->RemoveFieldRule(fieldName) : E_NOINTERFACE;
  });
}

// Only text fields are checked, as other types have no text length to exceed. With a field length
// of 5, the code ABCDE passes and ABCDEF, 6 characters long, is refused with
// kValueLongerThanField. A code that is not text gives E_FAIL on a text field.
HRESULT ObjectClassBase::CheckCodedValueLengths(ICodedValueSet* domain, IFieldDefinition* field) noexcept {
  LONG type = -1, length = 0, count = 0;
  HRESULT hr = field->Type(&type);
  if (FAILED(hr)) return hr;
  if (type != kFieldTypeString) return S_OK;
  if (FAILED(hr = field->Length(&length)) || FAILED(hr = domain->CodeCount(&count))) return hr;
  for (LONG index = 0; index < count; ++index) {
    Variant code;
    if (FAILED(hr = domain->CodeValue(index, &code))) return hr;
    if (code.vt != VT_BSTR) return E_FAIL;
    if (LONG(SysStringLen(code.bstrVal)) > length)
      return ReportError(kValueLongerThanField, &IID_IClassSubtypes, nullptr);
  }
  return S_OK;
}

HRESULT ObjectClassBase::SubtypeCount(LONG* count) {
  if (!count) return E_POINTER;
  *count = -1;
  // A class without a subtype field counts as a single subtype, and S_FALSE tells it apart from a
  // class that really has one. If loading the subtypes fails, the count stays -1.
  if (subtypeFieldIndex == -1) {
    *count = 1;
    return S_FALSE;
  }
  HRESULT hr = S_OK;
  if (!subtypesLoaded && FAILED(hr = LoadSubtypes(nullptr))) return hr;
  *count = subtypes.count;
  return S_OK;
}

HRESULT ObjectClassBase::HighestSubtypeCode(LONG* code, VARIANT_BOOL* zeroInUse) {
  if (!code || !zeroInUse) return E_POINTER;
  *zeroInUse = VARIANT_FALSE;
  // Without a subtype field the default subtype's code is given as the highest, and zeroInUse
  // stays VARIANT_FALSE whatever that code is.
  if (subtypeFieldIndex == -1) return DefaultSubtypeCode(code);
  HRESULT hr = S_OK;
  if (!subtypesLoaded && FAILED(hr = LoadSubtypes(nullptr))) return hr;
  // A subtype field without subtypes has no highest code.
  if (subtypes.count == 0) {
    *code = 0;
    return S_FALSE;
  }
  // Starts from the first entry's code and not from 0, so negative codes come out right: -5 and -2
  // give -2. For 0, 3 and 1 the result is 3, with zeroInUse set.
  LONG highest = subtypes[0]->code;
  for (const SubtypeEntry* entry : subtypes) {
    if (entry->code > highest) highest = entry->code;
    if (entry->code == 0) *zeroInUse = VARIANT_TRUE;
  }
  *code = highest;
  return S_OK;
}

// Gives a subtype the domain and default that each field's GDB_FieldInfo row holds for the class
// as a whole. The code must already be a subtype of the class, because SetDefaultValue checks it.
// The first failure ends the copy, and the fields done before it keep what they received.
HRESULT ObjectClassBase::CopyClassDefaultsToSubtype(IWorkspace* workspace, LONG code) noexcept {
  return AnswerOutOfMemory([&]() -> HRESULT {
    LONG count = 0;
    HRESULT hr = fields ? fields->FieldCount(&count) : E_FAIL;
    if (FAILED(hr)) return hr;
    // May be null; that matters only when a field really names a domain, so a class without
    // domains can be copied without the store.
    auto store = InterfacePtr<IWorkspaceDomainStore>::ConstructQuery(workspace);
    for (LONG index = 0; index < count; ++index) {
      InterfacePtr<IFieldDefinition> field;
      LONG type = -1;
      BString fieldName;
      if (FAILED(hr = fields->FieldAt(index, field.Reset())) || FAILED(hr = field->Type(&type)) ||
          FAILED(hr = field->Name(&fieldName)))
        return hr;
      if (type == kFieldTypeOID || type == kFieldTypeGeometry) continue;
      VARIANT_BOOL found = VARIANT_FALSE;
      Variant domainName, defaultValue;
      if (FAILED(hr = ReadFieldInfoRecord(workspace, objectClassId, fieldName, &found, &domainName, &defaultValue)))
        return hr;
      if (!found) continue;
      // The domain goes in before the default, so that SetDefaultValue checks the default against
      // the domain the subtype has just received.
      if (domainName.vt == VT_BSTR && SysStringLen(domainName.bstrVal) > 0) {
        if (!store) return E_NOINTERFACE;
        InterfacePtr<IAttributeDomain> domain;
        if (FAILED(hr = store->FindDomain(domainName.bstrVal, domain.Reset())) ||
            FAILED(hr = StoreDomain(code, fieldName, domain.Get())))
          return hr;
      }
      // Empty text counts as no default, the same way DefaultValue reads it, and is not copied.
      const bool emptyText = defaultValue.vt == VT_BSTR && SysStringLen(defaultValue.bstrVal) == 0;
      if (defaultValue.vt != VT_NULL && !emptyText && FAILED(hr = SetDefaultValue(code, fieldName, defaultValue)))
        return hr;
    }
    return S_OK;
  });
}
