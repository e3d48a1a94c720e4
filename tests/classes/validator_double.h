// ValidatorDouble: a stand-in of the object-class validator, registered by the tests under its class
// ID (dictionary_test::ClassDoubleRegistration). It keeps attribute rules in memory
// (all, by field, added, deleted, taken over and dropped per field, deleted per subtype). What the
// rule-changing operations were told goes to `validatorLog` when set; every operation a class
// forwards is recorded in the double's `calls`, with its Initialize arguments. The test's thread.
#pragma once

#include <string>
#include <vector>

#include "com/array_enumerator.h"
#include "com/object_base.h"
#include "interfaces/classes.h"
#include "interfaces/enumerators.h"
#include "interfaces/rules.h"
#include "ole/bstr.h"
#include "wendle/object_set.h"
#include "attribute_rule_reader.h"

namespace classes_test {

// Where the rule-changing operations of every ValidatorDouble are told (null: nowhere).
inline std::vector<std::u16string>* validatorLog = nullptr;

class ValidatorDouble final : public ComObject<IClassValidation, IClassRowValidation> {
 public:
  // The double made last (while it lives), and what the next Initialize answers.
  static inline ValidatorDouble* latest = nullptr;
  static inline HRESULT initializeAnswer = S_OK;

  ValidatorDouble() : ComObject<IClassValidation, IClassRowValidation>(nullptr) { latest = this; }
  ~ValidatorDouble() override {
    ReleaseAll(rules_);
    if (latest == this) latest = nullptr;
  }

  std::vector<std::u16string> calls;      // the operations called, in order
  HRESULT answer = S_OK;                  // what the validating operations answer
  IRowTable* initializedClass = nullptr;  // Initialize's arguments (no reference)
  IWorkspace* initializedWorkspace = nullptr;
  LONG initializedId = -2;
  IUnknown* firstMember = nullptr;        // ValidateSet's first member (no reference)
  std::vector<std::u16string> invalidFields;  // the fields ValidateField finds not valid
  IUnknown* validatedRow = nullptr;           // ValidateField's row (no reference)

  LONG RuleCount() const { return rules_.count; }

  HRESULT Rules(IEnumValidationRule** out) override { return Called(u"Rules"), Hand(rules_, out); }
  HRESULT RulesByField(BSTR name, IEnumValidationRule** out) override {
    Called(u"RulesByField");
    BaseArray<IValidationRule*> some;
    for (IValidationRule* rule : rules_)
      if (SettingsOf(rule).field == std::u16string(name)) some.Add(rule);
    return Hand(some, out);
  }
  HRESULT RulesBySubtype(LONG, IEnumValidationRule** out) override { return Called(u"RulesBySubtype"), Hand(rules_, out); }
  HRESULT AddRule(IValidationRule* rule) override { return Keep(u"AddRule", u"add", rule); }
  HRESULT DeleteRule(IValidationRule* rule) override {
    Called(u"DeleteRule");
    if (validatorLog) validatorLog->push_back(u"delete");
    for (int32_t at = 0; at < rules_.count; ++at)
      if (rules_[at] == rule) {
        rules_[at]->Release();
        rules_.RemoveAt(1, at);
        return S_OK;
      }
    return E_FAIL;
  }
  HRESULT ValidateSearch(IRowFilter*, IWorkspace*, IObjectIdSelection** out) override {
    return Called(u"ValidateSearch"), *out = nullptr, answer;
  }
  HRESULT ValidateSelection(IObjectIdSelection*, IWorkspace*, IObjectIdSelection** out) override {
    return Called(u"ValidateSelection"), *out = nullptr, answer;
  }
  HRESULT ValidateSet(IObjectSet* objects, IObjectSet** out) override {
    // Keeps the member the walk starts at, to show whether the class reset it.
    Called(u"ValidateSet");
    *out = nullptr;
    InterfacePtr<IUnknown> first;
    objects->Next(first.Reset());
    firstMember = first.Get();
    return answer;
  }
  HRESULT AlterRule(IValidationRule*) override { return Called(u"AlterRule"), answer; }
  HRESULT PutFieldRule(IValidationRule* rule) override { return Keep(u"PutFieldRule", u"put", rule); }
  HRESULT RemoveFieldRule(BSTR) override { return Called(u"RemoveFieldRule"), S_OK; }
  HRESULT DefaultDomainRules(IEnumValidationRule**) override { return E_NOTIMPL; }
  HRESULT ReservedCheck(VARIANT, VARIANT, VARIANT, VARIANT_BOOL*) override { return Called(u"ReservedCheck"), E_NOTIMPL; }
  HRESULT DeleteSubtypeRules(LONG subtype) override {
    Called(u"DeleteSubtypeRules");
    if (validatorLog) validatorLog->push_back(u"delete subtype " + std::u16string(1, char16_t(u'0' + subtype)));
    return S_OK;
  }
  HRESULT InvalidRules(IUnknown*, IEnumValidationRule**) override { return Called(u"InvalidRules"), answer; }
  HRESULT InvalidRulesByField(IUnknown*, BSTR, IEnumValidationRule**) override {
    return Called(u"InvalidRulesByField"), answer;
  }
  HRESULT Initialize(IWorkspace* workspace, IRowTable* objectClass, LONG classId) override {
    Called(u"Initialize");
    initializedWorkspace = workspace;
    initializedClass = objectClass;
    initializedId = classId;
    return initializeAnswer;
  }
  HRESULT ValidateRow(IUnknown*, BSTR*, VARIANT_BOOL*) override { return Called(u"ValidateRow"), answer; }
  // A field named in `invalidFields` is found not valid (the others valid); the row is kept in
  // `validatedRow`.
  HRESULT ValidateField(IUnknown* row, BSTR name, BSTR*, VARIANT_BOOL* valid) override {
    Called(u"ValidateField");
    validatedRow = row;
    bool listed = false;
    for (const std::u16string& field : invalidFields) listed = listed || field == std::u16string(name);
    *valid = listed ? VARIANT_FALSE : VARIANT_TRUE;
    return answer;
  }

 private:
  void Called(const char16_t* what) { calls.push_back(what); }
  HRESULT Keep(const char16_t* what, const char16_t* told, IValidationRule* rule) {
    Called(what);
    if (validatorLog) validatorLog->push_back(told);
    rule->AddRef();
    rules_.Add(rule);
    return S_OK;
  }
  static HRESULT Hand(const BaseArray<IValidationRule*>& rules, IEnumValidationRule** out) {
    return ArrayEnumerator<IRuleEnumerator>::Create(nullptr, rules, true, out);
  }
  BaseArray<IValidationRule*> rules_;
};

}  // namespace classes_test
