// AttributeRule: the creatable validation rule saying that, for the objects of one subtype, one
// field's value must belong to a domain (rule type 1). It holds the subtype code, field name and
// domain name (and the common rule values), and validates one row: it asks the row's class for the
// domain of the field under the row's subtype and that domain whether the row's value is a member,
// and describes a value that is not with the string table's texts 266 to 272. Class validators keep
// and run such rules; classes make them by class ID for their subtypes' domains. It keeps the field
// index and domain it found for the class and subtype of the last row it validated, with that
// class's field list, and holds references to those two only. Not copyable; the creator's thread.
#pragma once

#include "classes/validation_rule_on.h"
#include "com/interface_ptr.h"
#include "com/object_base.h"
#include "interfaces/classes.h"
#include "interfaces/domains.h"
#include "interfaces/fields.h"
#include "interfaces/rules.h"
#include "wendle/string.h"

class AttributeRule final
    : public ValidationRuleOn<ComObject<IAttributeRuleSettings, Via<IValidationRule, IAttributeRuleSettings>>> {
 public:
  explicit AttributeRule(IUnknown* outer) noexcept : ValidationRuleOn(outer, -1) {}

  // IValidationRule: category -1, rule ID -1 and an empty help string when new. RuleType: 1.
  HRESULT RuleType(LONG* type) override;

  // IAttributeRuleSettings. Getters: E_POINTER for a null out-pointer; texts are new BSTRs. Setters
  // store the value (texts copied, null as empty): S_OK or E_OUTOFMEMORY. The subtype code is -1
  // when new, the texts empty.
  HRESULT DomainName(BSTR* name) override;
  HRESULT SetDomainName(BSTR name) override;
  HRESULT FieldName(BSTR* name) override;
  HRESULT SetFieldName(BSTR name) override;
  HRESULT SubtypeCode(LONG* code) override;
  HRESULT SetSubtypeCode(LONG code) override;
  // Validates the value of the rule's field in `row`, which must answer IObjectRow (its class) and
  // ISubtypedRow (its subtype code). *valid is TRUE first (E_POINTER for a null `valid`, E_POINTER for
  // a null row). The row's and the class's failures (E_NOINTERFACE for a missing interface) are
  // answered as they are; a field the class lacks gives E_FAIL; no domain for the field under the
  // subtype gives kDefaultDomainNotFound (reported with IClassValidation's ID); a domain of a type
  // other than 1 to 3 E_FAIL. A string domain (3) takes any value; range (1) and coded-value (2)
  // domains are asked MemberOf, whose failure is answered. A member: S_OK. Otherwise *valid is FALSE,
  // S_FALSE, and *message (when `message` is not null) a new BSTR describing the value, except when a
  // range domain's bounds do not convert to the value's type (then *message is left as it was). The
  // message is composed only when `message` is not null. The field and domain are looked for again
  // when the row's class or subtype differs from the last row's, when that class hands out another
  // field list, or after a setter; a failed look-up is answered every time it happens.
  HRESULT Validate(IRowValues* row, BSTR* message, VARIANT_BOOL* valid) override;

 private:
  // The field and domain of the rule for one class and subtype.
  struct Found {
    const IObjectClassSchema* objectClass = nullptr;  // identity only, never called through
    LONG subtype = -1;
    InterfacePtr<IFieldList> fields;  // the class's list when found: while it is held, no other takes its place
    LONG index = -1;
    InterfacePtr<IAttributeDomain> domain;
    LONG domainType = 0;
  };

  ~AttributeRule() override = default;
  HRESULT ValidateValue(IRowValues* row, BSTR* message, VARIANT_BOOL* valid);
  // Looks for the field and domain of the rule in `objectClass` under `subtype` into found_: S_OK, or
  // the failure Validate answers.
  HRESULT FindFieldAndDomain(IObjectClassSchema* objectClass, LONG subtype);

  Found found_;  // empty until a look-up succeeded

  String domainName_;
  String fieldName_;
  LONG subtypeCode_ = -1;
};

ComObjectBase* CreateAttributeRule(IUnknown* outer);

// The number text of the attribute rule's messages: `value` printed with "%11f", then the trailing
// zeros and a trailing "." removed (leading blanks stay): 2.5 gives "   2.5", 40 "  40".
String RuleNumberText(double value);
