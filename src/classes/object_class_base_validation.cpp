// The validation entry points of ObjectClassBase: IClassValidation and IClassRowValidation. The class
// does no rule work itself: it forwards to its ObjectClassValidator, made by class ID on first need,
// and adds the owner check of AddRule, the empty answer of a class keeping no dictionary records, and
// the attribute rules derived from its fields' default domains.
#include "classes/field_default_record.h"
#include "classes/object_class_base.h"
#include "com/array_enumerator.h"
#include "com/class_ids.h"
#include "com/error_codes.h"
#include "com/error_manager.h"
#include "dictionary/answer_out_of_memory.h"
#include "dictionary/identifier_checks.h"
#include "interfaces/enumerators.h"
#include "interfaces/rules.h"
#include "wendle/bstring.h"
#include "wendle/object_set.h"

// The validator.

HRESULT ObjectClassBase::MakeValidator() noexcept {
  // Built in a local pointer first: the member `validator` is replaced only by an object that was
  // really created, and a success without an object counts as E_NOINTERFACE.
  InterfacePtr<IClassValidation> made;
  HRESULT hr = made.CreateInstance(CLSID_ObjectClassValidator, nullptr, CLSCTX_INPROC_SERVER);
  if (SUCCEEDED(hr) && !made) hr = E_NOINTERFACE;
  if (FAILED(hr)) return hr;
  validator = std::move(made);
  return S_OK;
}

// Makes and initialises the validator on the first call. One that is already there, including one
// set up through Initialize, is handed out as it is and not initialised again.
HRESULT ObjectClassBase::ClassValidator(InterfacePtr<IClassValidation>& out) noexcept {
  if (!validator) {
    InterfacePtr<IWorkspace> workspace;
    // Fetched before MakeValidator, so that a class whose workspace can't be had does not keep a
    // validator it could not initialise.
    HRESULT hr = Workspace(workspace.Reset());
    if (FAILED(hr) || FAILED(hr = MakeValidator())) return hr;
    // The validator keeps the class without a reference: the class holds the validator.
    auto setup = InterfacePtr<IClassRowValidation>::ConstructQuery(validator.Get());
    if (!setup) return E_NOINTERFACE;
    if (FAILED(hr = setup->Initialize(workspace.Get(), static_cast<IRowTable*>(this), objectClassId))) return hr;
  }
  out = validator;
  return S_OK;
}

// The common path of the rule methods: `call` runs only when a validator could be had, and its
// result is the answer. Otherwise the failure of ClassValidator is returned and `call` never runs.
template <class Call>
HRESULT ObjectClassBase::ForwardToValidator(Call call) noexcept {
  InterfacePtr<IClassValidation> rules;
  const HRESULT hr = ClassValidator(rules);
  return FAILED(hr) ? hr : call(rules.Get());
}

// The same path for the operations of IClassRowValidation, which the validator offers as a second
// interface; E_NOINTERFACE if it does not.
template <class Call>
HRESULT ObjectClassBase::ForwardToRowValidator(Call call) noexcept {
  return ForwardToValidator([&](IClassValidation* rules) -> HRESULT {
    auto rowRules = InterfacePtr<IClassRowValidation>::ConstructQuery(rules);
    return rowRules ? call(rowRules.Get()) : E_NOINTERFACE;
  });
}

// True means that the caller should return S_OK at once: *out is already null, which says that
// nothing is invalid. No validator is made in that case.
template <class T>
bool ObjectClassBase::SkipsValidation(T** out) noexcept {
  if (KeepsDictionaryRecords()) return false;
  if (out) *out = nullptr;
  return true;
}

// S_OK is the only success this returns, so callers may test it with FAILED alone.
HRESULT ObjectClassBase::CheckRuleOwner() noexcept {
  InterfacePtr<IWorkspace> workspace;
  HRESULT hr = Workspace(workspace.Reset());
  if (FAILED(hr)) return hr;
  // Ownership fails closed: a failure of the check is answered, not passed over.
  hr = AnswerOutOfMemory([&] { return IsOwnedByConnectedUser(workspace.Get(), name); });
  // S_FALSE means not the owner, yet it is a success code. Without this line FAILED would let it
  // through and AddRule would go on.
  if (hr == S_FALSE) return ReportError(kNotOwner, &IID_IClassValidation, nullptr);
  return FAILED(hr) ? hr : S_OK;
}

// Stops at the first step that fails, which can leave a partly filled rule in `rule`, so callers
// must look at the result before using it. The rule's ID is left to the caller.
HRESULT ObjectClassBase::NewAttributeRule(BSTR domainName, BSTR fieldName, LONG subtype,
                                          InterfacePtr<IAttributeRule>& rule) noexcept {
  HRESULT hr = rule.CreateInstance(CLSID_AttributeRule, nullptr, CLSCTX_INPROC_SERVER);
  if (SUCCEEDED(hr) && !rule) hr = E_NOINTERFACE;
  if (SUCCEEDED(hr)) hr = rule->SetDomainName(domainName);
  if (SUCCEEDED(hr)) hr = rule->SetFieldName(fieldName);
  if (SUCCEEDED(hr)) hr = rule->SetSubtypeCode(subtype);
  return hr;
}

// IClassValidation.

HRESULT ObjectClassBase::Rules(IEnumValidationRule** rules) {
  return ForwardToValidator([&](IClassValidation* v) { return v->Rules(rules); });
}

HRESULT ObjectClassBase::RulesByField(BSTR fieldName, IEnumValidationRule** rules) {
  return ForwardToValidator([&](IClassValidation* v) { return v->RulesByField(fieldName, rules); });
}

HRESULT ObjectClassBase::RulesBySubtype(LONG subtype, IEnumValidationRule** rules) {
  return ForwardToValidator([&](IClassValidation* v) { return v->RulesBySubtype(subtype, rules); });
}

HRESULT ObjectClassBase::AddRule(IValidationRule* rule) {
  BeforeSchemaChange();
  // Runs before the forward, so a rule from someone who does not own the class never reaches the
  // validator.
  const HRESULT hr = CheckRuleOwner();
  if (FAILED(hr)) return hr;
  return ForwardToValidator([&](IClassValidation* v) { return v->AddRule(rule); });
}

HRESULT ObjectClassBase::DeleteRule(IValidationRule* rule) {
  BeforeSchemaChange();
  return ForwardToValidator([&](IClassValidation* v) { return v->DeleteRule(rule); });
}

HRESULT ObjectClassBase::ValidateSearch(IRowFilter* filter, IWorkspace* selectionContainer,
                                        IObjectIdSelection** invalid) {
  // A class without dictionary records answers S_OK with no selection, whatever the filter.
  if (SkipsValidation(invalid)) return S_OK;
  return ForwardToValidator([&](IClassValidation* v) { return v->ValidateSearch(filter, selectionContainer, invalid); });
}

HRESULT ObjectClassBase::ValidateSelection(IObjectIdSelection* selection, IWorkspace* selectionContainer,
                                           IObjectIdSelection** invalid) {
  if (SkipsValidation(invalid)) return S_OK;
  return ForwardToValidator(
      [&](IClassValidation* v) { return v->ValidateSelection(selection, selectionContainer, invalid); });
}

HRESULT ObjectClassBase::ValidateSet(IObjectSet* objects, IObjectSet** invalid) {
  // The set is walked from its start; one that cannot be reset (null included) is E_FAIL.
  if (!objects || FAILED(objects->Reset())) return E_FAIL;
  // Comes after the reset above, so a null set is E_FAIL even for a class that skips validation.
  if (SkipsValidation(invalid)) return S_OK;
  return ForwardToValidator([&](IClassValidation* v) { return v->ValidateSet(objects, invalid); });
}

HRESULT ObjectClassBase::AlterRule(IValidationRule* rule) {
  return ForwardToValidator([&](IClassValidationEx* v) { return v->AlterRule(rule); });
}

// IClassRowValidation.

HRESULT ObjectClassBase::PutFieldRule(IValidationRule* rule) {
  return ForwardToRowValidator([&](IClassRowValidation* v) { return v->PutFieldRule(rule); });
}

HRESULT ObjectClassBase::RemoveFieldRule(BSTR fieldName) {
  return ForwardToRowValidator([&](IClassRowValidation* v) { return v->RemoveFieldRule(fieldName); });
}

// Builds one attribute rule for each field default record that names a domain. With three records
// of which two have a domain, the enumerator gets two rules, both for subtype 0 and with ID -1.
// The rules are made anew on each call and the validator is not asked.
HRESULT ObjectClassBase::DefaultDomainRules(IEnumValidationRule** rules) {
  if (!rules) return E_POINTER;
  *rules = nullptr;
  return AnswerOutOfMemory([&]() -> HRESULT {
    // The array holds plain pointers, each with one reference that must be given back by `release`
    // on every return below.
    BaseArray<IValidationRule*> found;
    // The enumerator takes its own references; these are the list's.
    auto release = [&found] {
      for (IValidationRule* rule : found) rule->Release();
    };
    for (const FieldDefaultRecord* record : fieldDefaultRecords) {
      if (record->domainName.IsEmpty()) continue;
      InterfacePtr<IAttributeRule> rule;
      HRESULT hr = NewAttributeRule(BString(record->domainName), BString(record->fieldName), 0, rule);
      // These rules come from the field records, so all of them carry the same ID, and it can't be
      // used to tell them apart.
      if (SUCCEEDED(hr)) hr = rule->SetID(-1);
      // Gives back the rules gathered so far; the one that failed is not in the list yet and is
      // freed by its own InterfacePtr.
      if (FAILED(hr)) return release(), hr;
      // Detach passes the reference to the list without a new AddRef, which is the one `release`
      // later gives back.
      found.Add(rule.Detach());
    }
    // The result is kept in hr so that the list's references are given back whether or not the
    // enumerator could be made.
    const HRESULT hr = ArrayEnumerator<IRuleEnumerator>::Create(nullptr, found, true, rules);
    release();
    return hr;
  });
}

HRESULT ObjectClassBase::ReservedCheck(VARIANT first, VARIANT second, VARIANT third, VARIANT_BOOL* result) {
  // Set first, so that the caller reads false when there is no validator and the answer is
  // E_NOTIMPL.
  if (result) *result = VARIANT_FALSE;
  // Only a validator the class already has is asked; none is made for this check.
  auto rowRules = InterfacePtr<IClassRowValidation>::ConstructQuery(validator.Get());
  return rowRules ? rowRules->ReservedCheck(first, second, third, result) : E_NOTIMPL;
}

// DeleteSubtype calls this with the code it removed, and SetSubtypeFieldName with 0 when a class
// gets its subtype field. It makes the validator if there is none yet.
HRESULT ObjectClassBase::DeleteSubtypeRules(LONG subtype) {
  return ForwardToRowValidator([&](IClassRowValidation* v) { return v->DeleteSubtypeRules(subtype); });
}

HRESULT ObjectClassBase::InvalidRules(IUnknown* row, IEnumValidationRule** rules) {
  // Cleared here because the forward can fail before the validator sees the pointer, and the
  // caller would then be left with an old value.
  if (rules) *rules = nullptr;
  return ForwardToRowValidator([&](IClassRowValidation* v) { return v->InvalidRules(row, rules); });
}

HRESULT ObjectClassBase::InvalidRulesByField(IUnknown* row, BSTR fieldName, IEnumValidationRule** rules) {
  if (rules) *rules = nullptr;
  return ForwardToRowValidator([&](IClassRowValidation* v) { return v->InvalidRulesByField(row, fieldName, rules); });
}

// Passes on the caller's workspace, class and ID, where ClassValidator would use the class's own.
// A validator that already exists is kept and initialised again with these arguments.
HRESULT ObjectClassBase::Initialize(IWorkspace* workspace, IRowTable* objectClass, LONG classId) {
  // The caller's arguments are the only initialisation a validator made here gets.
  if (!validator) {
    const HRESULT hr = MakeValidator();
    if (FAILED(hr)) return hr;
  }
  // Queried from the member directly and not through ForwardToRowValidator, which would initialise
  // a new validator with the class's own values first.
  auto rowRules = InterfacePtr<IClassRowValidation>::ConstructQuery(validator.Get());
  return rowRules ? rowRules->Initialize(workspace, objectClass, classId) : E_NOINTERFACE;
}

HRESULT ObjectClassBase::ValidateRow(IUnknown* row, BSTR* message, VARIANT_BOOL* valid) {
  // Only `valid` is checked here; `message` goes to the validator as it came.
  if (!valid) return E_POINTER;
  return ForwardToRowValidator([&](IClassRowValidation* v) { return v->ValidateRow(row, message, valid); });
}

HRESULT ObjectClassBase::ValidateField(IUnknown* row, BSTR fieldName, BSTR* message, VARIANT_BOOL* valid) {
  return ForwardToRowValidator([&](IClassRowValidation* v) { return v->ValidateField(row, fieldName, message, valid); });
}
