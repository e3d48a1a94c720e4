/*
 * Repairs names through one routine, Correct, which builds the corrected text and reports whether
 * the original broke a rule. The table-name check hands out both results, while the field-list
 * check uses only the text and writes it into copies of the fields. SetWorkspace supplies the
 * reserved words, so it has to come before a validation that should take them into account.
 */
#include "sqlite/name_validation_helper.h"

#include "com/class_ids.h"
#include "com/method_bodies.h"
#include "com/out_of_memory_guard.h"
#include "dictionary/field_list_helpers.h"
#include "wendle/bstring.h"
#include "wendle/duplicable.h"
#include "wendle/hand_out.h"

namespace {

bool IsAsciiDigit(char16_t unit) { return unit >= u'0' && unit <= u'9'; }

// Whether `unit` may stand in a name: an ASCII letter, digit or "_".
bool IsNameCharacter(char16_t unit) {
  return IsAsciiDigit(unit) || (unit >= u'a' && unit <= u'z') || (unit >= u'A' && unit <= u'Z') || unit == u'_';
}

}  // namespace

// For example, "2nd road" becomes "_2nd_road": the digit gets "_" in front and the space is
// replaced. An empty name becomes "_".
bool NameValidationHelper::Correct(std::u16string_view name, std::u16string* corrected) const {
  bool invalid = name.empty() || name.size() > kMaxNameLength;
  corrected->clear();
  if (name.empty()) corrected->push_back(u'_');
  if (!name.empty() && IsAsciiDigit(name.front())) {
    invalid = true;
    corrected->push_back(u'_');
  }
  for (const char16_t unit : name) {
    const bool allowed = IsNameCharacter(unit);
    invalid = invalid || !allowed;
    corrected->push_back(allowed ? unit : u'_');
  }
  auto rules = InterfacePtr<ISqlNameRules>::ConstructQuery(workspace_.Get());
  // The name is looked up as given, not as corrected so far.
  if (rules && !name.empty() && IsReservedWord(rules.Get(), String(name.data(), LONG(name.size())))) {
    invalid = true;
    corrected->push_back(u'_');
  }
  // The cut comes last because the steps above can lengthen the text: 160 units starting with a
  // digit grow to 161 and lose their last one.
  if (corrected->size() > kMaxNameLength) corrected->resize(kMaxNameLength);
  return invalid;
}

// The rename is made on a duplicate, so the caller's field keeps its name. *copy is set only when
// every step has succeeded.
HRESULT NameValidationHelper::CorrectedField(IFieldDefinition* field, InterfacePtr<IFieldDefinition>* copy) const {
  auto original = InterfacePtr<IDuplicable>::ConstructQuery(field);
  if (!original) return E_NOINTERFACE;
  InterfacePtr<IUnknown> duplicate;
  HRESULT hr = original->Duplicate(duplicate.Reset());
  if (FAILED(hr)) return hr;
  auto edit = InterfacePtr<IFieldDefinitionEdit>::ConstructQuery(duplicate.Get());
  if (!edit) return E_NOINTERFACE;
  BString name;
  if (FAILED(hr = edit->Name(&name))) return hr;
  std::u16string corrected;
  Correct(WideTextOf(name), &corrected);
  // Only a changed name is set, as setting one empties the field's source name.
  if (corrected != WideTextOf(name) && FAILED(hr = edit->SetName(BString(corrected.c_str())))) return hr;
  *copy = InterfacePtr<IFieldDefinition>(edit.Get());
  return S_OK;
}

HRESULT NameValidationHelper::ValidateFieldList(IFieldList* fields, IFieldList** corrected) {
  if (!corrected) return E_POINTER;
  *corrected = nullptr;
  if (!fields) return E_POINTER;
  return GuardOutOfMemory(IID_INameValidation, [&] {
    InterfacePtr<IFieldListEdit> list;
    HRESULT hr = list.CreateInstance(CLSID_Fields, nullptr, CLSCTX_INPROC_SERVER);
    LONG count = 0;
    if (SUCCEEDED(hr)) hr = fields->FieldCount(&count);
    // The first failure ends the loop. The list is still held only locally then, so the caller
    // gets null and never a partial list.
    for (LONG i = 0; SUCCEEDED(hr) && i < count; ++i) {
      InterfacePtr<IFieldDefinition> field, copy;
      hr = fields->FieldAt(i, field.Reset());
      if (SUCCEEDED(hr)) hr = CorrectedField(field.Get(), &copy);
      if (SUCCEEDED(hr)) hr = list->AddField(copy.Get());
    }
    if (FAILED(hr)) return hr;
    return list->QueryInterface(IID_IFieldList, reinterpret_cast<void**>(corrected));
  });
}

HRESULT NameValidationHelper::ValidateTableName(BSTR name, BSTR* corrected, VARIANT_BOOL* invalid) {
  if (corrected) *corrected = nullptr;
  if (!corrected || !invalid) return E_POINTER;
  return GuardOutOfMemory(IID_INameValidation, [&] {
    std::u16string text;
    const bool bad = Correct(WideTextOf(name), &text);
    const HRESULT hr = HandOutText(std::u16string_view(text), corrected);
    // The flag is written only once the text has been handed out; on failure *invalid stays as the
    // caller had it.
    if (FAILED(hr)) return hr;
    *invalid = bad ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  });
}

HRESULT NameValidationHelper::ReservedValidation1() { return ReturnNotImplemented(); }
HRESULT NameValidationHelper::ReservedValidation2() { return ReturnNotImplemented(); }

HRESULT NameValidationHelper::SetWorkspace(IWorkspace* workspace) {
  workspace_ = InterfacePtr<IWorkspace>(workspace);
  return S_OK;
}
