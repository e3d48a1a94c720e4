// RuleDouble: an attribute rule that keeps the values it is given, for tests that register it under
// the attribute rule's class ID (dictionary_test::ClassDoubleRegistration). Validates nothing.
#pragma once

#include <string>

#include "com/object_base.h"
#include "interfaces/rules.h"
#include "ole/bstr.h"

namespace classes_test {

class RuleDouble final : public ComObject<IAttributeRuleSettings> {
 public:
  RuleDouble() : ComObject<IAttributeRuleSettings>(nullptr) {}
  std::u16string domain, field;
  LONG subtype = -1, id = -1;
  HRESULT Category(LONG* c) override { return *c = 0, S_OK; }
  HRESULT SetCategory(LONG) override { return S_OK; }
  HRESULT HelpString(BSTR* t) override { return *t = nullptr, S_OK; }
  HRESULT SetHelpString(BSTR) override { return S_OK; }
  HRESULT ID(LONG* v) override { return *v = id, S_OK; }
  HRESULT SetID(LONG v) override { return id = v, S_OK; }
  HRESULT RuleType(LONG* t) override { return *t = 1, S_OK; }
  HRESULT DomainName(BSTR* t) override { return *t = SysAllocString(domain.c_str()), S_OK; }
  HRESULT SetDomainName(BSTR t) override { return domain = t ? t : u"", S_OK; }
  HRESULT FieldName(BSTR* t) override { return *t = SysAllocString(field.c_str()), S_OK; }
  HRESULT SetFieldName(BSTR t) override { return field = t ? t : u"", S_OK; }
  HRESULT SubtypeCode(LONG* c) override { return *c = subtype, S_OK; }
  HRESULT SetSubtypeCode(LONG c) override { return subtype = c, S_OK; }
  HRESULT Validate(IRowValues*, BSTR*, VARIANT_BOOL*) override { return E_NOTIMPL; }
};

// The double behind a rule the class under test made.
inline RuleDouble* AsRuleDouble(IValidationRule* rule) {
  return static_cast<RuleDouble*>(static_cast<IAttributeRuleSettings*>(rule));
}

}  // namespace classes_test
