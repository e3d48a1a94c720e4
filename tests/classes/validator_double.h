// ValidatorDouble: a stand-in of the object-class validator for the classes' tests, registered under
// its class ID by the tests (dictionary_test::ClassDoubleRegistration). It keeps attribute rules in
// memory: all, by field (the rule's FieldName), added, deleted, taken over per field; the rest answers
// E_NOTIMPL or S_OK. The test's thread.
#pragma once

#include <string>
#include <vector>

#include "com/array_enumerator.h"
#include "com/base_array.h"
#include "com/object_base.h"
#include "interfaces/classes.h"
#include "interfaces/enumerators.h"
#include "interfaces/rules.h"
#include "test_support/sqlite_fixture.h"
#include "wendle/bstring.h"
#include "wendle/hand_out.h"

namespace classes_test {

// The validator double: attribute rules in memory (all, by field, added, deleted, taken over and
// dropped per field, deleted per subtype). What it was told is counted in `validatorLog` while
// that is set.
inline std::vector<std::u16string>* validatorLog = nullptr;

class ValidatorDouble final : public ComObject<IClassValidation, IClassRowValidation> {
 public:
  ValidatorDouble() : ComObject<IClassValidation, IClassRowValidation>(nullptr) {}
  ~ValidatorDouble() override { ReleaseAll(rules_); }

  HRESULT Rules(IEnumValidationRule** out) override { return Hand(rules_, out); }
  HRESULT RulesByField(BSTR name, IEnumValidationRule** out) override {
    BaseArray<IValidationRule*> some;
    for (IValidationRule* rule : rules_)
      if (FieldOf(rule) == std::u16string(name)) some.Add(rule);
    return Hand(some, out);
  }
  HRESULT RulesBySubtype(LONG, IEnumValidationRule** out) override { return Hand(rules_, out); }
  HRESULT AddRule(IValidationRule* rule) override {
    if (validatorLog) validatorLog->push_back(u"add");
    rule->AddRef();
    rules_.Add(rule);
    return S_OK;
  }
  HRESULT DeleteRule(IValidationRule* rule) override {
    if (validatorLog) validatorLog->push_back(u"delete");
    for (int32_t at = 0; at < rules_.count; ++at)
      if (rules_[at] == rule) {
        rules_[at]->Release();
        rules_.RemoveAt(1, at);
        return S_OK;
      }
    return E_FAIL;
  }
  HRESULT ValidateSearch(IRowFilter*, IWorkspace*, IObjectIdSelection**) override { return E_NOTIMPL; }
  HRESULT ValidateSelection(IObjectIdSelection*, IWorkspace*, IObjectIdSelection**) override { return E_NOTIMPL; }
  HRESULT ValidateSet(IObjectSet*, IObjectSet**) override { return E_NOTIMPL; }
  HRESULT AlterRule(IValidationRule*) override { return E_NOTIMPL; }
  HRESULT PutFieldRule(IValidationRule* rule) override {
    if (validatorLog) validatorLog->push_back(u"put");
    return AddRule(rule);
  }
  HRESULT RemoveFieldRule(BSTR) override { return S_OK; }
  HRESULT DefaultDomainRules(IEnumValidationRule**) override { return E_NOTIMPL; }
  HRESULT ReservedCheck(VARIANT, VARIANT, VARIANT, VARIANT_BOOL*) override { return E_NOTIMPL; }
  HRESULT DeleteSubtypeRules(LONG subtype) override {
    if (validatorLog) validatorLog->push_back(u"delete subtype " + std::u16string(1, char16_t(u'0' + subtype)));
    return S_OK;
  }
  HRESULT InvalidRules(IUnknown*, IEnumValidationRule**) override { return E_NOTIMPL; }
  HRESULT InvalidRulesByField(IUnknown*, BSTR, IEnumValidationRule**) override { return E_NOTIMPL; }
  HRESULT Initialize(IWorkspace*, IRowTable*, LONG) override { return S_OK; }
  HRESULT ValidateRow(IUnknown*, BSTR*, VARIANT_BOOL*) override { return E_NOTIMPL; }
  HRESULT ValidateField(IUnknown*, BSTR, BSTR*, VARIANT_BOOL*) override { return E_NOTIMPL; }

 private:
  // The field name of an attribute rule.
  static std::u16string FieldOf(IValidationRule* rule) {
    BString field;
    sqlite_test::As<IAttributeRuleSettings>(rule)->FieldName(&field);
    return std::u16string(TextOf(field).View());
  }
  static HRESULT Hand(const BaseArray<IValidationRule*>& rules, IEnumValidationRule** out) {
    return ArrayEnumerator<IRuleEnumerator>::Create(nullptr, rules, true, out);
  }
  BaseArray<IValidationRule*> rules_;
};

}  // namespace classes_test
