// ValidationRuleOn: the values every validation rule carries (category, help string, rule ID) and the
// operations of IValidationRule on them, for a rule class whose interface table derives from
// IValidationRule. `Base` is the rule's ComObject (or, for RuleBase, IValidationRule itself); the rule
// class adds RuleType and its own values.
// The rule ID is -1 while the rule is not stored. The creator's thread.
#pragma once

#include "com/object_base.h"
#include "com/out_of_memory_guard.h"
#include "interfaces/rules.h"
#include "wendle/hand_out.h"
#include "wendle/string.h"

// The setter of a rule value taken without a check: stores it, S_OK.
template <class T>
HRESULT StoreRuleValue(T& field, T value) noexcept {
  field = value;
  return S_OK;
}

template <class Base>
class ValidationRuleOn : public Base {
 public:
  // Getters: E_POINTER for a null out-pointer; HelpString hands out a new BSTR. Setters store the
  // value (the help text copied; null reads as empty): S_OK, or E_OUTOFMEMORY (reported).
  HRESULT Category(LONG* category) override { return HandOutValue(category_, category); }
  HRESULT SetCategory(LONG category) override {
    category_ = category;
    return S_OK;
  }
  HRESULT HelpString(BSTR* helpString) override { return HandOutText(helpString_, helpString); }
  HRESULT SetHelpString(BSTR helpString) override {
    return GuardOutOfMemory(IID_IValidationRule, [&] {
      helpString_ = TextOf(helpString);
      return S_OK;
    });
  }
  HRESULT ID(LONG* id) override { return HandOutValue(ruleId_, id); }
  HRESULT SetID(LONG id) override {
    ruleId_ = id;
    return S_OK;
  }

 protected:
  ValidationRuleOn(IUnknown* outer, LONG category) noexcept : Base(outer), category_(category) {}
  // For a `Base` made without arguments (an interface).
  explicit ValidationRuleOn(LONG category) noexcept : category_(category) {}

 private:
  String helpString_;
  LONG category_;
  LONG ruleId_ = -1;
};
