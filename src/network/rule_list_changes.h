// RuleListChanges: what one addition of a connectivity rule changes in its network's two rule
// lists, gathered while the rule's rows are written and applied only once they are stored: the rules
// to append (the added rule and the junction rules its edge rule implies) and the junction rules
// that stop being their edge pair's default junction. An addition that fails, or whose transaction
// is aborted or fails to commit, drops its changes, so the lists never hold a rule the file lacks.
// Holds one reference to each rule. The network's thread.
#pragma once

#include <vector>

#include "com/base_array.h"
#include "com/interface_ptr.h"
#include "interfaces/rules.h"
#include "network/rule_pair.h"

class RuleListChanges {
 public:
  // Stage a rule to append, or a default junction rule to clear. Throw std::bad_alloc.
  void AppendEdgeRule(IEdgeConnectionRule* rule) { edgeRules_.emplace_back(rule); }
  void AppendJunctionRule(IJunctionConnectRule* rule) { junctionRules_.emplace_back(rule); }
  void ClearDefault(IJunctionConnectRuleDefault* rule) { formerDefaults_.emplace_back(rule); }

  // Whether a staged junction rule has edge pair `edge` and junction pair `junction`: S_OK with
  // *staged, or the failure of reading a rule.
  HRESULT HoldsJunctionRule(const RulePair& edge, const RulePair& junction, bool* staged) const noexcept;

  // The changes applied: the former defaults lose IsDefault, then the staged junction rules and the
  // staged edge rules are appended, in the order staged, each with one reference of the list's. The
  // changes are empty afterwards. S_OK; E_OUTOFMEMORY when a list cannot grow (the rules appended
  // before stay).
  HRESULT ApplyTo(BaseArray<IEdgeConnectionRule*>& edgeRules, BaseArray<IJunctionConnectRule*>& junctionRules) noexcept;

 private:
  std::vector<InterfacePtr<IEdgeConnectionRule>> edgeRules_;
  std::vector<InterfacePtr<IJunctionConnectRule>> junctionRules_;
  std::vector<InterfacePtr<IJunctionConnectRuleDefault>> formerDefaults_;
};
