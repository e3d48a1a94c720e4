// RuleBase: the part of a rule class that answers IValidationRule on the values every rule carries
// (category -1, help string empty, rule ID -1 when made) and a rule type fixed when it is made. It is
// no COM object by itself: QueryInterface, AddRef and Release stay pure, for the class that contains
// it, which answers IValidationRule with it. RuleObjectBase pairs it with the object base, so that a
// rule class lists `Via<IValidationRule, RuleBase>` among its interfaces:
//
//   class TopologyRule final : public ComObjectOn<RuleObjectBase, ITopologyRule,
//                                                 Via<IValidationRule, RuleBase>> {
//    public:
//     explicit TopologyRule(IUnknown* outer) : ComObjectOn(outer, kRuleTypeTopology) {}
//   };
//
// Exported for the rule classes of later subsystems. Not copyable; the creator's thread.
#pragma once

#include "classes/validation_rule_on.h"
#include "com/object_base.h"
#include "interfaces/rules.h"

class RuleBase : public ValidationRuleOn<IValidationRule> {
 public:
  explicit RuleBase(LONG ruleType) noexcept : ValidationRuleOn(-1), ruleType_(ruleType) {}
  RuleBase(const RuleBase&) = delete;
  RuleBase& operator=(const RuleBase&) = delete;
  virtual ~RuleBase() = default;

  // The rule type given when made: S_OK; E_POINTER for a null out-pointer.
  HRESULT RuleType(LONG* type) override;

 private:
  const LONG ruleType_;
};

// The object base of a rule class built on RuleBase: the object (outer object or none) and the rule
// type. The class's interface list answers IValidationRule through `Via<IValidationRule, RuleBase>`.
class RuleObjectBase : public ComObjectBase, public RuleBase {
 protected:
  RuleObjectBase(IUnknown* outer, LONG ruleType) noexcept : ComObjectBase(outer), RuleBase(ruleType) {}
};
