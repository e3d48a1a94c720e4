// ObjectClassBase: the subtypes of a class (IClassSubtypes but its default-value and domain
// operations), kept in `subtypes` as GDB_Subtypes holds them, and the subtype field in
// GDB_ObjectClasses.
#include <memory>

#include "classes/class_rows_query.h"
#include "classes/object_class_base.h"
#include "classes/subtype_enumerator.h"
#include "classes/subtype_records.h"
#include "com/error_codes.h"
#include "com/error_manager.h"
#include "dictionary/answer_out_of_memory.h"
#include "dictionary/dictionary_frame.h"
#include "dictionary/field_info_records.h"
#include "dictionary/identifier_checks.h"
#include "interfaces/domains.h"
#include "interfaces/enumerators.h"
#include "interfaces/rules.h"
#include "interfaces/topology.h"
#include "schema/sql_text.h"
#include "wendle/bstring.h"
#include "wendle/hand_out.h"
#include "wendle/variant.h"
#include "workspace/system_table_schema.h"

namespace {

// Both ends are included: 32767 passes and 32768 does not. The callers ask this only when the
// subtype field is a small integer, so a code such as 40000 is still accepted for an integer
// field.
bool FitsSmallInteger(LONG code) noexcept { return code >= -32768 && code <= 32767; }

// The type of field `index` of `fields` into *type: S_OK or the field's failure.
HRESULT FieldTypeAt(IFieldList* fields, LONG index, LONG* type) noexcept {
  // A call that succeeds but hands back no field is turned into E_FAIL, so on S_OK a field really
  // was asked for its type.
  InterfacePtr<IFieldDefinition> field;
  HRESULT hr = fields->FieldAt(index, field.Reset());
  if (SUCCEEDED(hr)) hr = field ? field->Type(type) : E_FAIL;
  return hr;
}

}  // namespace

// The list holds plain pointers that it owns, so each entry is deleted before the array is
// emptied. Clearing the flag makes the next reader fetch the rows again through LoadSubtypes.
void ObjectClassBase::FreeSubtypeList() noexcept {
  for (SubtypeEntry* entry : subtypes) delete entry;
  subtypes.Reset();
  subtypesLoaded = false;
}

// Reads this class's rows of GDB_Subtypes into `subtypes`. The readers call it on first need, when
// subtypesLoaded is false, and only for a class that has a subtype field.
HRESULT ObjectClassBase::LoadSubtypes(IWorkspaceTableAccess*) noexcept {
  return AnswerOutOfMemory([&]() -> HRESULT {
    using ST = GDB_Subtypes;
    InterfacePtr<IWorkspace> workspace;
    HRESULT hr = Workspace(workspace.Reset());
    if (FAILED(hr)) return hr;
    // Filled in the order of the column list below: positions[1] is the subtype code and
    // positions[2] its name.
    LONG positions[3];
    InterfacePtr<IRowCursor> cursor;
    if (FAILED(hr = OpenClassRows(*this, workspace.Get(), ST::kTable, ST::ClassID, objectClassId,
                                  {ST::ID, ST::SubtypeCode, ST::SubtypeName}, positions, cursor.Reset())))
      return hr;
    InterfacePtr<IStoredRow> row;
    while ((hr = cursor->NextRow(row.Reset())) == S_OK && row) {
      Variant code, name;
      // The code is brought to VT_I4 whatever integer type the column delivers, because only lVal
      // is read afterwards.
      if (FAILED(hr = row->GetValue(positions[1], &code)) || FAILED(hr = row->GetValue(positions[2], &name)) ||
          FAILED(hr = VariantChangeType(&code, &code, 0, VT_I4)))
        return hr;
      auto entry = std::make_unique<SubtypeEntry>();
      entry->code = code.lVal;
      // A name that is null in the row leaves the entry with an empty name; the subtype is still
      // listed.
      if (name.vt == VT_BSTR && name.bstrVal) entry->name = String(name.bstrVal);
      if (FAILED(hr = AppendOwnedEntry(subtypes, std::move(entry)))) return hr;
    }
    if (FAILED(hr)) return hr;
    // Set only once the cursor has ended without a failure, so that a list cut short is not taken
    // for the whole.
    subtypesLoaded = true;
    return S_OK;
  });
}

// A class without a subtype field counts as having the single subtype 0: code 0 gives S_OK and
// true, code 3 gives S_FALSE and false. With a field, an unknown code is S_OK with false, so
// callers must read *exists and not just the result.
HRESULT ObjectClassBase::SubtypeExists(LONG code, VARIANT_BOOL* exists) noexcept {
  if (!exists) return E_POINTER;
  *exists = VARIANT_FALSE;
  if (subtypeFieldIndex == -1) {
    if (code != 0) return S_FALSE;
    *exists = VARIANT_TRUE;
    return S_OK;
  }
  if (!subtypesLoaded) {
    const HRESULT hr = LoadSubtypes(nullptr);
    if (FAILED(hr)) return hr;
  }
  for (const SubtypeEntry* entry : subtypes)
    if (entry->code == code) *exists = VARIANT_TRUE;
  return S_OK;
}

// Doubt counts as yes: once the class has a graph ID, a topology that can't be reached or a query
// that fails answers true, and DeleteSubtype then refuses. Only a query that succeeds and yields
// no rule answers false.
bool ObjectClassBase::IsSubtypeInTopologyRule(LONG code) noexcept {
  if (graphId < 1) return false;
  auto rules = InterfacePtr<ITopologyRuleAccess>::ConstructQuery(LinkedTopology());
  if (!rules) return true;
  InterfacePtr<IRuleEnumerator> found;
  if (FAILED(rules->RulesOfClassSubtype(objectClassId, code, found.Reset())) || !found) return true;
  InterfacePtr<IValidationRule> first;
  return found->Next(first.Reset()) == S_OK && first;
}

// IClassSubtypes.

HRESULT ObjectClassBase::HasSubtype(VARIANT_BOOL* has) {
  if (!has) return E_POINTER;
  *has = subtypeFieldIndex != -1 ? VARIANT_TRUE : VARIANT_FALSE;
  // S_FALSE is a success code, so a caller testing with SUCCEEDED must look at *has.
  return subtypeFieldIndex != -1 ? S_OK : S_FALSE;
}

HRESULT ObjectClassBase::SubtypeFieldName(BSTR* name) { return HandOutText(subtypeFieldName, name); }

// Sets the subtype field, or clears it when the name is null or empty. Rules, subtypes and the
// GDB_ObjectClasses row are changed inside one schema transaction, and the failure returns after
// its start go through `fail`, which aborts it.
HRESULT ObjectClassBase::SetSubtypeFieldName(BSTR name) {
  BeforeSchemaChange();
  return AnswerOutOfMemory([&]() -> HRESULT {
    const bool clearing = !name || !*name;
    bool started = false;
    HRESULT hr = BeginSchemaTransaction(&started);
    if (FAILED(hr)) return hr;
    auto fail = [&](HRESULT failure) {
      AbortSchemaTransaction(started);
      return failure;
    };
    // Stays -1 when clearing, and -1 is the value by which the other methods know that the class
    // has no subtype field.
    LONG index = -1;
    if (!clearing) {
      // One field can't directly replace another: the old one must first be cleared, which also
      // removes its subtypes.
      if (subtypeFieldIndex != -1) return fail(ReportError(kSubtypeFieldAlreadySet, &IID_IClassSubtypes, nullptr));
      LONG type = -1;
      // The field must exist in the class and be a small integer or an integer, since its values
      // are the subtype codes.
      if (FAILED(FindField(name, &index)) || index == -1 || !fields || FAILED(FieldTypeAt(fields.Get(), index, &type)) ||
          (type != kFieldTypeSmallInteger && type != kFieldTypeInteger))
        return fail(E_INVALIDARG);
      // Until now the class had only subtype 0, so the rules kept under that code go before real
      // codes take over.
      if (FAILED(hr = DeleteSubtypeRules(0))) return fail(hr);
    } else {
      // Clearing deletes the subtypes one by one through DeleteSubtype, so each takes its defaults
      // and rules along, and one used by a topology rule stops the whole change. This must happen
      // while subtypeFieldIndex is still set, because without a field DeleteSubtype does nothing
      // but answer S_FALSE.
      InterfacePtr<ISubtypeCodeEnumerator> all;
      if (FAILED(hr = Subtypes(all.Reset()))) return fail(hr);
      LONG code = 0;
      BString subtypeName;
      while ((hr = all->Next(&code, &subtypeName)) == S_OK)
        if (FAILED(hr = DeleteSubtype(code))) return fail(hr);
      if (FAILED(hr)) return fail(hr);
    }
    InterfacePtr<IWorkspace> workspace;
    if (FAILED(hr = Workspace(workspace.Reset()))) return fail(hr);
    using OC = GDB_ObjectClasses;
    hr = ExecuteOnSystemTable(workspace.Get(), OC::kTable, [&](const QualifiedStatementNames& names) {
      String statement;
      // NULL goes in as a bare keyword, while a name goes through SqlTextLiteral; quoting both
      // would store the text "NULL" as a field name.
      statement.Format(u"UPDATE %s SET %s = %s WHERE %s = %d", names.Table(), names.Column(OC::SubtypeField),
                       clearing ? String(u"NULL") : SqlTextLiteral(std::u16string_view(name)), names.Column(OC::ID),
                       objectClassId);
      return statement;
    });
    if (FAILED(hr)) return fail(hr);
    // The row changed: only now does the class follow it.
    subtypeFieldIndex = index;
    subtypeFieldName = clearing ? String() : String(name);
    if (FAILED(hr = CommitSchemaTransaction(started))) return fail(hr);
    return S_OK;
  });
}

// Without a subtype field the code is not looked at: the class's own name is answered with
// S_FALSE. With one, a code not in the list is an error.
HRESULT ObjectClassBase::SubtypeName(LONG code, BSTR* name) {
  if (!name) return E_POINTER;
  if (subtypeFieldIndex == -1) {
    // `this->` is needed because the parameter `name` hides the member.
    const HRESULT hr = HandOutText(this->name, name);
    return FAILED(hr) ? hr : S_FALSE;
  }
  if (!subtypesLoaded) {
    const HRESULT hr = LoadSubtypes(nullptr);
    if (FAILED(hr)) return hr;
  }
  for (const SubtypeEntry* entry : subtypes)
    if (entry->code == code) return HandOutText(entry->name, name);
  return ReportError(kSubtypeCodeNotFound, &IID_IClassSubtypes, nullptr);
}

HRESULT ObjectClassBase::Subtypes(ISubtypeCodeEnumerator** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // A class without a subtype field is listed as one entry that carries the class's name, so
  // callers can enumerate either kind of class in the same way.
  if (subtypeFieldIndex == -1) {
    return AnswerOutOfMemory([&]() -> HRESULT {
      SubtypeEntry only;
      only.name = name;
      const SubtypeEntry* one = &only;
      return SubtypeEnumerator::Create(&one, 1, out);
    });
  }
  if (!subtypesLoaded) {
    const HRESULT hr = LoadSubtypes(nullptr);
    if (FAILED(hr)) return hr;
  }
  return SubtypeEnumerator::Create(subtypes.begin(), size_t(subtypes.count), out);
}

// Checks first, then writes: the field, the duplicate code, the owner and the code's range are all
// tested before the row is inserted. The entry joins the list after the row, and the class's
// defaults are copied last, for a subtype that by then exists.
HRESULT ObjectClassBase::AddSubtype(LONG code, BSTR subtypeName) {
  BeforeSchemaChange();
  return AnswerOutOfMemory([&]() -> HRESULT {
    if (subtypeFieldIndex == -1) return ReportError(kNoSubtypeField, &IID_IClassSubtypes, nullptr);
    VARIANT_BOOL exists = VARIANT_FALSE;
    // This also loads the list if needed, so the entry appended below joins a full list.
    HRESULT hr = SubtypeExists(code, &exists);
    if (FAILED(hr)) return hr;
    if (exists) return ReportError(kSubtypeExists, &IID_IClassSubtypes, nullptr);
    InterfacePtr<IWorkspace> workspace;
    if (FAILED(hr = Workspace(workspace.Reset()))) return hr;
    // Ownership fails closed: a failure of the check is answered, not passed over.
    hr = IsOwnedByConnectedUser(workspace.Get(), name);
    if (FAILED(hr)) return hr;
    if (hr == S_FALSE) return ReportError(kNotOwner, &IID_IClassValidation, nullptr);
    using ST = GDB_Subtypes;
    SystemTableInsert insert;
    if (FAILED(hr = insert.Open(workspace.Get(), ST::kTable))) return hr;
    LONG type = -1;
    // When `fields` is null, hr still holds the success of Open, hence the choice of E_FAIL.
    if (!fields || FAILED(hr = FieldTypeAt(fields.Get(), subtypeFieldIndex, &type))) return FAILED(hr) ? hr : E_FAIL;
    if (type == kFieldTypeSmallInteger && !FitsSmallInteger(code))
      return ReportError(kSubtypeCodeOutOfRange, &IID_IClassSubtypes, nullptr);
    LONG newId = 0;
    // A null name is stored as empty text, and the entry made below gets the same empty name.
    if (FAILED(hr = insert.Put(ST::ClassID, Variant(int32_t(objectClassId)))) ||
        FAILED(hr = insert.Put(ST::SubtypeCode, Variant(int32_t(code)))) ||
        FAILED(hr = insert.Put(ST::SubtypeName, Variant(subtypeName ? subtypeName : u""))) ||
        FAILED(hr = insert.Insert(&newId)))
      return hr;
    // Made only after the insert succeeded, so a refused row leaves the list as it was.
    auto entry = std::make_unique<SubtypeEntry>();
    entry->code = code;
    entry->name = subtypeName ? String(subtypeName) : String();
    if (FAILED(hr = AppendOwnedEntry(subtypes, std::move(entry)))) return hr;
    return CopyClassDefaultsToSubtype(workspace.Get(), code);
  });
}

// Removes the row, then the list entry, then the default values and the rules of the code. Without
// a subtype field there is nothing to delete and the answer is S_FALSE.
HRESULT ObjectClassBase::DeleteSubtype(LONG code) {
  BeforeSchemaChange();
  return AnswerOutOfMemory([&]() -> HRESULT {
    if (subtypeFieldIndex == -1) return S_FALSE;
    // Asked before anything is changed, so a refusal leaves the subtype whole.
    if (IsSubtypeInTopologyRule(code)) return ReportError(kSubtypeInTopologyRule, &IID_IClassSubtypes, nullptr);
    HRESULT hr = S_OK;
    // The list is loaded first, so that the subtype's defaults and rules go with it.
    if (!subtypesLoaded && FAILED(hr = LoadSubtypes(nullptr))) return hr;
    InterfacePtr<IWorkspace> workspace;
    if (FAILED(hr = Workspace(workspace.Reset()))) return hr;
    using ST = GDB_Subtypes;
    hr = ExecuteOnSystemTable(workspace.Get(), ST::kTable, [&](const QualifiedStatementNames& names) {
      String statement;
      // Both conditions are needed: codes repeat between classes, and the code alone would also
      // delete the subtypes of others.
      statement.Format(u"DELETE FROM %s WHERE %s = %d AND %s = %d", names.Table(), names.Column(ST::SubtypeCode), code,
                       names.Column(ST::ClassID), objectClassId);
      return statement;
    });
    if (FAILED(hr)) return hr;
    // With an empty list the work ends here as a success; in a list that has entries, a missing
    // code is E_FAIL.
    if (subtypes.count == 0) return S_OK;
    LONG at = -1;
    for (LONG index = 0; index < subtypes.count && at == -1; ++index)
      if (subtypes[index]->code == code) at = index;
    if (at == -1) return E_FAIL;
    // RemoveAt takes the count first and then the position. It drops only the pointer, so the
    // entry is deleted before it.
    delete subtypes[at];
    subtypes.RemoveAt(1, at);
    if (FAILED(hr = DeleteSubtypeDefaultValues(code))) return hr;
    return DeleteSubtypeRules(code);
  });
}

// The default subtype is the default value of the subtype field itself, read with the same -1
// under which SetDefaultSubtypeCode stores it. Without a field the answer is 0 with S_FALSE.
HRESULT ObjectClassBase::DefaultSubtypeCode(LONG* code) {
  if (!code) return E_POINTER;
  if (subtypeFieldIndex == -1) {
    *code = 0;
    return S_FALSE;
  }
  BString field;
  HRESULT hr = SubtypeFieldName(&field);
  if (FAILED(hr)) return hr;
  Variant value;
  if (FAILED(hr = DefaultValue(-1, field, &value))) return hr;
  // A small integer is widened, so VT_I2 5 becomes VT_I4 5. Any other type, an empty value
  // included, is reported as an invalid default code.
  if (value.vt == VT_I2 && FAILED(hr = VariantChangeType(&value, &value, 0, VT_I4))) return hr;
  if (value.vt != VT_I4) return ReportError(kDefaultSubtypeCodeInvalid, &IID_IClassSubtypes, nullptr);
  *code = value.lVal;
  return S_OK;
}

// The code is checked against the range of the field's type, but not against the list of subtypes.
HRESULT ObjectClassBase::SetDefaultSubtypeCode(LONG code) {
  BeforeSchemaChange();
  return AnswerOutOfMemory([&]() -> HRESULT {
    if (subtypeFieldIndex == -1) return ReportError(kNoSubtypeField, &IID_IClassSubtypes, nullptr);
    InterfacePtr<IFieldDefinition> field;
    HRESULT hr = fields ? fields->FieldAt(subtypeFieldIndex, field.Reset()) : E_FAIL;
    if (SUCCEEDED(hr) && !field) hr = E_FAIL;
    if (FAILED(hr)) return hr;
    BString fieldName;
    LONG type = -1;
    if (FAILED(hr = field->Name(&fieldName)) || FAILED(hr = field->Type(&type))) return hr;
    if (type == kFieldTypeSmallInteger && !FitsSmallInteger(code))
      return ReportError(kSubtypeCodeOutOfRange, &IID_IClassSubtypes, nullptr);
    const Variant value{double(code)};
    // The stored default is written before the field definition in memory, so a failed write
    // leaves the definition unchanged.
    if (FAILED(hr = StoreDefaultValue(-1, fieldName, value))) return hr;
    auto edit = InterfacePtr<IFieldDefinitionEdit>::ConstructQuery(field.Get());
    if (!edit) return E_NOINTERFACE;
    return edit->SetDefaultValue(value);
  });
}
