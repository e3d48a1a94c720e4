/*
 * Answers the rule type from the constant member set at construction.
 */
#include "classes/rule_base.h"

HRESULT RuleBase::RuleType(LONG* type) { return HandOutValue(ruleType_, type); }
