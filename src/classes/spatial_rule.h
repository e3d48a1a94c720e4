// SpatialRule: the creatable value object of a spatial rule (it answers rule type 1, the attribute
// rules' code). It holds five parameters (a real number, two integers, two VARIANT values) that
// nothing in the library interprets, and nothing stores spatial rules. Holds no references but what
// its values hold; clears both values when it goes. Not copyable; the creator's thread.
#pragma once

#include "classes/validation_rule_on.h"
#include "com/object_base.h"
#include "interfaces/rules.h"
#include "wendle/variant.h"

class SpatialRule final : public ValidationRuleOn<ComObject<ISpatialRule, Via<IValidationRule, ISpatialRule>>> {
 public:
  explicit SpatialRule(IUnknown* outer) noexcept : ValidationRuleOn(outer, -1) {}

  // IValidationRule: category -1, rule ID -1 and an empty help string when new. RuleType: 1.
  HRESULT RuleType(LONG* type) override;

  // ISpatialRule. Getters: E_POINTER for a null out-pointer; the real parameter is -1.0 and the
  // integers -1 when new, the values empty. The value getters initialise *value and answer
  // VariantCopy's result; the value setters answer VariantCopy's result (the old value cleared).
  HRESULT RealParameter(double* value) override;
  HRESULT SetRealParameter(double value) override;
  HRESULT FirstIntegerParameter(LONG* value) override;
  HRESULT SetFirstIntegerParameter(LONG value) override;
  HRESULT SecondValueParameter(VARIANT* value) override;
  HRESULT SetSecondValueParameter(VARIANT value) override;
  HRESULT SecondIntegerParameter(LONG* value) override;
  HRESULT SetSecondIntegerParameter(LONG value) override;
  HRESULT FirstValueParameter(VARIANT* value) override;
  HRESULT SetFirstValueParameter(VARIANT value) override;
  // E_NOTIMPL; nothing written.
  HRESULT ReservedOperation(LONG first, LONG second, VARIANT* third) override;

 private:
  ~SpatialRule() override = default;

  double realParameter_ = -1.0;
  LONG firstInteger_ = -1;
  LONG secondInteger_ = -1;
  Variant firstValue_;
  Variant secondValue_;
};

ComObjectBase* CreateSpatialRule(IUnknown* outer);
