// AlterConnectivityRule: a junction connectivity rule of the network rewritten from a caller's copy
// (its cardinalities and default flag), in its GDB_JnConnRules row and in the network's own rule.
//
// AlterConnectivityRule takes a junction rule (other types 0x80041655) whose keys have a
// GDB_JnConnRules row (else 0x80041657) and a rule of the network's (else 0x80041658), and refuses
// a user who does not own the network (kNotOwner, like a deletion; a SQLite file has no owners)
// before any transaction. In a transaction it starts unless the caller runs one, a rule flagged
// default becomes its edge pair's default junction, the caller's rule takes the stored rule's ID
// and rewrites its row; once stored, the network's own rule takes the caller's cardinalities and
// flag (nothing to copy when the caller hands the network's own rule object).
#include "com/error_codes.h"
#include "com/error_manager.h"
#include "dictionary/answer_out_of_memory.h"
#include "dictionary/validation_rule_records.h"
#include "network/geometric_network.h"
#include "network/rule_list_changes.h"
#include "network/rule_pair.h"

namespace network_rule_altering {

// The values a caller's rule hands to the network's own: both cardinality pairs and the flag.
HRESULT CopyRuleValues(IJunctionConnectRuleDefault* from, IJunctionConnectRuleDefault* to) {
  LONG junctionMin = 0, junctionMax = 0, edgeMin = 0, edgeMax = 0;
  VARIANT_BOOL isDefault = VARIANT_FALSE;
  HRESULT hr = from->JunctionMinCard(&junctionMin);
  if (SUCCEEDED(hr)) hr = from->JunctionMaxCard(&junctionMax);
  if (SUCCEEDED(hr)) hr = from->EdgeMinCard(&edgeMin);
  if (SUCCEEDED(hr)) hr = from->EdgeMaxCard(&edgeMax);
  if (SUCCEEDED(hr)) hr = from->IsDefault(&isDefault);
  if (FAILED(hr)) return hr;
  to->SetJunctionMinCard(junctionMin);
  to->SetJunctionMaxCard(junctionMax);
  to->SetEdgeMinCard(edgeMin);
  to->SetEdgeMaxCard(edgeMax);
  return to->SetIsDefault(isDefault);
}

}  // namespace network_rule_altering

namespace nra = network_rule_altering;

HRESULT GeometricNetwork::AlterConnectivityRule(IValidationRule* rule) {
  if (!rule) return E_POINTER;
  return AnswerOutOfMemory([&]() -> HRESULT {
    LONG type = 0;
    HRESULT hr = rule->RuleType(&type);
    if (FAILED(hr)) return hr;
    if (type != kRuleTypeJunctionConnectivity)
      return ReportError(kAlterRuleTypeNotSupported, &IID_IClassValidation, nullptr);
    auto junctionRule = InterfacePtr<IJunctionConnectRuleDefault>::ConstructQuery(rule);
    if (!junctionRule) return E_NOINTERFACE;
    hr = AlterJunctionConnectivityRule(junctionRule.Get());
    return FAILED(hr) ? hr : S_OK;
  });
}

HRESULT GeometricNetwork::AlterJunctionConnectivityRule(IJunctionConnectRuleDefault* rule) {
  InterfacePtr<IWorkspace> workspace;
  VARIANT_BOOL found = VARIANT_FALSE;
  HRESULT hr = DatasetWorkspace(workspace.Reset());
  if (FAILED(hr) || FAILED(hr = FindJunctionConnectivityRule(workspace.Get(), rule, &found))) return hr;
  if (!found) return ReportError(kAlterRuleNotFound, &IID_IClassValidation, nullptr);
  RulePair edge, junction;
  InterfacePtr<IJunctionConnectRuleDefault> own;
  if (FAILED(hr = JunctionRulePairs(rule, &edge, &junction)) || FAILED(hr = OwnJunctionRule(edge, junction, &own)))
    return hr;
  if (!own) return ReportError(kValidationRuleNotFound, &IID_IClassValidation, nullptr);
  // The rows are the network's: only its owner may rewrite them.
  VARIANT_BOOL owner = VARIANT_FALSE;
  if (FAILED(hr = CanModifyNetworkDataset(&owner))) return hr;
  if (!owner) return ReportError(kNotOwner, &IID_IClassValidation, nullptr);

  bool started = false;
  if (FAILED(hr = BeginRuleTransaction(&started))) return hr;
  RuleListChanges changes;
  hr = WriteAlteredJunctionRule(workspace.Get(), rule, own.Get(), edge, junction, changes);
  if (FAILED(hr)) {
    AbortRuleTransaction(started);
    return hr;
  }
  if (FAILED(hr = CommitRuleTransaction(started))) return hr;
  if (!started) NoteRuleChangeInCallersTransaction();
  // The network's rules follow the rows once they are stored.
  if (FAILED(hr = changes.ApplyTo(edgeRules, junctionRules))) return hr;
  return com_detail::Identity(rule) == com_detail::Identity(own.Get()) ? S_OK : nra::CopyRuleValues(rule, own.Get());
}

HRESULT GeometricNetwork::OwnJunctionRule(const RulePair& edge, const RulePair& junction,
                                          InterfacePtr<IJunctionConnectRuleDefault>* own) {
  HRESULT hr = EnsureRulesLoaded();
  if (FAILED(hr)) return hr;
  for (IJunctionConnectRule* stored : junctionRules) {
    RulePair storedEdge, storedJunction;
    if (FAILED(hr = JunctionRulePairs(stored, &storedEdge, &storedJunction))) return hr;
    if (storedEdge != edge || storedJunction != junction) continue;
    *own = InterfacePtr<IJunctionConnectRuleDefault>::ConstructQuery(stored);
    return *own ? S_OK : E_NOINTERFACE;
  }
  return S_FALSE;
}

HRESULT GeometricNetwork::WriteAlteredJunctionRule(IWorkspace* workspace, IJunctionConnectRuleDefault* rule,
                                                   IJunctionConnectRuleDefault* own, const RulePair& edge,
                                                   const RulePair& junction, RuleListChanges& changes) {
  VARIANT_BOOL isDefault = VARIANT_FALSE;
  HRESULT hr = rule->IsDefault(&isDefault);
  if (FAILED(hr)) return hr;
  if (isDefault != VARIANT_FALSE && FAILED(hr = MakeDefaultJunctionRule(edge, junction, changes))) return hr;
  LONG id = 0;
  if (FAILED(hr = own->ID(&id)) || FAILED(hr = rule->SetID(id))) return hr;
  return UpdateJunctionConnectivityRuleRecord(workspace, rule);
}
