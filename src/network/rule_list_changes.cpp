/*
 * Searches staged rules by their class and subtype pairs, and moves them into the network's lists
 * of raw pointers. References are counted by hand there, because the staged smart pointers release
 * theirs once the changes are cleared.
 */
#include "network/rule_list_changes.h"

namespace rule_list_changes {

// `rule` appended to `list` with a reference of the list's: S_OK or E_OUTOFMEMORY (not appended).
template <class Rule>
HRESULT AppendHeld(BaseArray<Rule*>& list, Rule* rule) noexcept {
  try {
    list.Add(rule);
  } catch (char*) {  // the array found the heap exhausted
    return E_OUTOFMEMORY;
  }
  // The reference is taken only after the array has grown, so a failed append leaves the rule's
  // count unchanged.
  rule->AddRef();
  return S_OK;
}

}  // namespace rule_list_changes

HRESULT RuleListChanges::HoldsJunctionRule(const RulePair& edge, const RulePair& junction,
                                           bool* staged) const noexcept {
  *staged = false;
  for (const auto& rule : junctionRules_) {
    RulePair ruleEdge, ruleJunction;
    const HRESULT hr = JunctionRulePairs(rule.Get(), &ruleEdge, &ruleJunction);
    if (FAILED(hr)) return hr;
    if (ruleEdge == edge && ruleJunction == junction) return *staged = true, S_OK;
  }
  return S_OK;
}

HRESULT RuleListChanges::ApplyTo(BaseArray<IEdgeConnectionRule*>& edgeRules,
                                 BaseArray<IJunctionConnectRule*>& junctionRules) noexcept {
  using rule_list_changes::AppendHeld;
  for (const auto& rule : formerDefaults_) rule->SetIsDefault(VARIANT_FALSE);
  HRESULT hr = S_OK;
  // After a failed append the remaining rules are skipped in both loops, yet the staged changes
  // are still cleared.
  for (const auto& rule : junctionRules_)
    if (SUCCEEDED(hr)) hr = AppendHeld(junctionRules, rule.Get());
  for (const auto& rule : edgeRules_)
    if (SUCCEEDED(hr)) hr = AppendHeld(edgeRules, rule.Get());
  *this = RuleListChanges{};
  return hr;
}
