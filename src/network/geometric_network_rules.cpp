// GeometricNetwork: its connectivity rules. The two rule lists are loaded from the network's stored
// rows the first time an operation needs them (connectivity_rule_rows.h), enumerated, added to and
// removed from. An addition writes its rows inside a transaction it starts unless the caller runs
// one, and changes the lists only after the rows are stored (RuleListChanges); a removal deletes the
// rows first and takes the rule out of its list only when that succeeded.
//
// A network keeps its connectivity rules as two lists of rule objects (edge rules, junction rules),
// loaded from its GDB_ValidRules, GDB_EdgeConnRules and GDB_JnConnRules rows by the first operation
// that needs them (geometric_network_rules.cpp). Only a missing rule table reads as no rules; a
// query that cannot be evaluated, an unreadable value or a malformed Junctions blob (a count below
// 0 or above 64, or a length other than 12 + 8n bytes, refused before anything is read) fails the
// load, which then keeps nothing and loads again next time. An addition writes its rows inside a
// transaction it starts unless the caller runs one, and the lists take the rule, the junction rules
// it implies and the loss of a former default's flag only after the rows are stored: a failed or
// aborted commit leaves the lists as they were. A removal deletes the rows first and then takes the
// rule out of its list; no transaction surrounds it. Inside a caller's transaction the lists follow
// the rows written, and once a transaction has ended since (committed or aborted; the caller may
// have started another) the next use reads them again from the file.
#include "network/geometric_network.h"

#include <vector>

#include "com/array_enumerator.h"
#include "com/class_ids.h"
#include "com/error_codes.h"
#include "com/error_manager.h"
#include "dictionary/answer_out_of_memory.h"
#include "dictionary/release_checks.h"
#include "dictionary/validation_rule_records.h"
#include "interfaces/enumerators.h"
#include "interfaces/tables.h"
#include "network/connectivity_rule_rows.h"
#include "network/rule_list_changes.h"
#include "network/rule_pair.h"
#include "ole/bstr.h"
#include "ole/error_info.h"
#include "wendle/variant.h"
#include "workspace/system_table_schema.h"

namespace network_rules {

// Feature types of member classes.
constexpr LONG kSimpleJunction = 7;
constexpr LONG kSimpleEdge = 8;
constexpr LONG kComplexJunction = 9;
constexpr LONG kComplexEdge = 10;

bool IsEdgeType(LONG featureType) noexcept { return featureType == kSimpleEdge || featureType == kComplexEdge; }

// A new enumerator over `rules`, each taking a reference of its own. S_OK; E_OUTOFMEMORY.
HRESULT HandOutRules(const std::vector<IValidationRule*>& rules, IRuleEnumerator** out) noexcept {
  try {
    BaseArray<IValidationRule*> items;
    for (IValidationRule* rule : rules) items.Add(rule);
    return ArrayEnumerator<IRuleEnumerator>::Create(nullptr, items, true, out);
  } catch (char*) {  // the array found the heap exhausted
    return E_OUTOFMEMORY;
  }
}

// Whether an edge rule names `pair` as its from pair, its to pair or one of its junctions.
HRESULT EdgeRuleNames(IEdgeConnectionRule* rule, const RulePair& pair, bool* names) noexcept {
  RulePair from, to;
  VARIANT_BOOL listed = VARIANT_FALSE;
  HRESULT hr = EdgeRulePairs(rule, &from, &to);
  if (SUCCEEDED(hr) && from != pair && to != pair) hr = rule->ContainsJunction(pair.classId, pair.subtype, &listed);
  *names = SUCCEEDED(hr) && (from == pair || to == pair || listed != VARIANT_FALSE);
  return hr;
}

// Whether an edge rule lists junction `junction`.
HRESULT EdgeRuleLists(IEdgeConnectionRule* rule, const RulePair& junction, bool* lists) noexcept {
  VARIANT_BOOL listed = VARIANT_FALSE;
  const HRESULT hr = rule->ContainsJunction(junction.classId, junction.subtype, &listed);
  *lists = SUCCEEDED(hr) && listed != VARIANT_FALSE;
  return hr;
}

// Runs the abort of a failed change while keeping the failure's error information, which the abort
// would otherwise replace with its own.
template <class Abort>
void AbortKeepingError(Abort abort) noexcept {
  IErrorInfo* info = nullptr;
  GetErrorInfo(0, &info);
  abort();
  SetErrorInfo(0, info);
  if (info) info->Release();
}

}  // namespace network_rules

// ---- loading and lookup ----

HRESULT GeometricNetwork::EnsureRulesLoaded() {
  HRESULT hr = FollowCallersTransactionEnd();
  if (FAILED(hr)) return hr;
  if (rulesLoaded) return S_OK;
  InterfacePtr<IWorkspace> workspace;
  if (FAILED(hr = DatasetWorkspace(workspace.Reset()))) return hr;
  EdgeRuleList edges;
  JunctionRuleList junctions;
  // A failed load keeps nothing: the lists stay empty and the flag clear, so the next call loads
  // again from the start.
  if (FAILED(hr = ReadEdgeConnectivityRules(workspace.Get(), datasetId, &edges)) ||
      FAILED(hr = ReadJunctionConnectivityRules(workspace.Get(), datasetId, &junctions)))
    return hr;
  try {
    for (auto& rule : edges) {
      edgeRules.Add(rule.Get());
      rule.Detach();
    }
    for (auto& rule : junctions) {
      junctionRules.Add(rule.Get());
      rule.Detach();
    }
  } catch (char*) {  // a list found the heap exhausted
    ReleaseRuleLists();
    return E_OUTOFMEMORY;
  }
  rulesLoaded = true;
  return S_OK;
}

void GeometricNetwork::ReleaseRuleLists() noexcept {
  for (IEdgeConnectionRule* rule : edgeRules) rule->Release();
  for (IJunctionConnectRule* rule : junctionRules) rule->Release();
  edgeRules.RemoveAt(edgeRules.count, 0);
  junctionRules.RemoveAt(junctionRules.count, 0);
}

HRESULT GeometricNetwork::FindDefaultJunction(LONG edgeClassId, LONG edgeSubtype, LONG* junctionClassId,
                                              LONG* junctionSubtype, LONG* position, const RulePair* passedOver) {
  if (!junctionClassId || !junctionSubtype || !position) return E_POINTER;
  *junctionClassId = *junctionSubtype = *position = -1;
  HRESULT hr = EnsureRulesLoaded();
  if (FAILED(hr)) return hr;
  const RulePair edge{edgeClassId, edgeSubtype};
  for (int32_t at = 0; at < junctionRules.count; ++at) {
    RulePair ruleEdge, ruleJunction;
    if (FAILED(hr = JunctionRulePairs(junctionRules[at], &ruleEdge, &ruleJunction))) return hr;
    if (ruleEdge != edge || (passedOver && ruleJunction == *passedOver)) continue;
    auto rule = InterfacePtr<IJunctionConnectRuleDefault>::ConstructQuery(junctionRules[at]);
    VARIANT_BOOL isDefault = VARIANT_FALSE;
    if (!rule || FAILED(hr = rule->IsDefault(&isDefault))) return rule ? hr : E_NOINTERFACE;
    if (isDefault == VARIANT_FALSE) continue;
    *junctionClassId = ruleJunction.classId;
    *junctionSubtype = ruleJunction.subtype;
    *position = at;
    return S_OK;
  }
  return S_FALSE;
}

// ---- enumeration ----

HRESULT GeometricNetwork::EnumConnectivityRules(IRuleEnumerator** rules) {
  if (!rules) return E_POINTER;
  return AnswerOutOfMemory([&]() -> HRESULT {
    const HRESULT hr = EnsureRulesLoaded();
    if (FAILED(hr)) return hr;
    std::vector<IValidationRule*> all(edgeRules.begin(), edgeRules.end());
    all.insert(all.end(), junctionRules.begin(), junctionRules.end());
    return network_rules::HandOutRules(all, rules);
  });
}

HRESULT GeometricNetwork::EnumConnectivityRulesOfSubtype(LONG classId, LONG subtype, IRuleEnumerator** rules) {
  if (!rules) return E_POINTER;
  return AnswerOutOfMemory([&]() -> HRESULT {
    HRESULT hr = EnsureRulesLoaded();
    if (FAILED(hr)) return hr;
    const RulePair pair{classId, subtype};
    std::vector<IValidationRule*> taken;
    for (IEdgeConnectionRule* rule : edgeRules) {
      bool names = false;
      if (FAILED(hr = network_rules::EdgeRuleNames(rule, pair, &names))) return hr;
      if (names) taken.push_back(rule);
    }
    for (IJunctionConnectRule* rule : junctionRules) {
      RulePair edge, junction;
      if (FAILED(hr = JunctionRulePairs(rule, &edge, &junction))) return hr;
      if (edge == pair || junction == pair) taken.push_back(rule);
    }
    return network_rules::HandOutRules(taken, rules);
  });
}

// ---- adding ----

HRESULT GeometricNetwork::AddConnectivityRule(IValidationRule* rule) {
  if (!rule) return E_POINTER;
  return AnswerOutOfMemory([&]() -> HRESULT {
    HRESULT hr = EnsureRulesLoaded();
    if (FAILED(hr)) return hr;
    bool wellFormed = false;
    if (FAILED(hr = IsRuleWellFormed(rule, &wellFormed))) return hr;
    if (!wellFormed) return ReportError(kConnectivityRuleInvalid, &IID_INetworkRuleValidation, nullptr);
    LONG type = 0;
    LONG formerId = -1;
    if (FAILED(hr = rule->RuleType(&type)) || FAILED(hr = rule->ID(&formerId))) return hr;
    InterfacePtr<IRowTable> table;
    const bool edgeRule = type == kRuleTypeEdgeConnectivity;
    BSTR tableName = edgeRule ? GDB_EdgeConnRules::kTable : GDB_JnConnRules::kTable;
    if (FAILED(hr = OpenSystemTable(tableName, table.Reset(), true))) return hr;
    // IsRuleWellFormed found the rule's interface of its kind.
    hr = edgeRule ? AddEdgeRule(table.Get(), InterfacePtr<IEdgeConnectionRule>::ConstructQuery(rule).Get())
                  : AddJunctionRuleInTransaction(table.Get(),
                                                 InterfacePtr<IJunctionConnectRuleDefault>::ConstructQuery(rule).Get());
    // A rule that was not added keeps the ID it came with.
    if (hr != S_OK) rule->SetID(formerId);
    return hr;
  });
}

HRESULT GeometricNetwork::IsRuleWellFormed(IValidationRule* rule, bool* ok) {
  *ok = false;
  LONG type = 0;
  HRESULT hr = rule->RuleType(&type);
  if (FAILED(hr)) return hr;
  if (type == kRuleTypeEdgeConnectivity) {
    auto edge = InterfacePtr<IEdgeConnectionRule>::ConstructQuery(rule);
    if (!edge) return S_FALSE;
    RulePair from, to, defaultJunction;
    LONG count = 0;
    if (FAILED(hr = EdgeRulePairs(edge.Get(), &from, &to)) ||
        FAILED(hr = edge->DefaultJunctionClassID(&defaultJunction.classId)) ||
        FAILED(hr = edge->DefaultJunctionSubtype(&defaultJunction.subtype)) || FAILED(hr = edge->JunctionCount(&count)))
      return hr;
    if (!IsEdgeMember(from) || !IsEdgeMember(to) ||
        (defaultJunction.classId != -1 && !IsJunctionMember(defaultJunction)))
      return S_FALSE;
    for (LONG i = 0; i < count; ++i) {
      RulePair junction;
      if (FAILED(hr = ListedJunction(edge.Get(), i, &junction))) return hr;
      if (!IsJunctionMember(junction)) return S_FALSE;
    }
  } else {
    // Only the two connectivity kinds are rules of a network; any other type is malformed here.
    auto junctionRule = InterfacePtr<IJunctionConnectRuleDefault>::ConstructQuery(rule);
    if (type != kRuleTypeJunctionConnectivity || !junctionRule) return S_FALSE;
    RulePair edge, junction;
    if (FAILED(hr = JunctionRulePairs(junctionRule.Get(), &edge, &junction))) return hr;
    if (!IsEdgeMember(edge) || !IsJunctionMember(junction)) return S_FALSE;
  }
  *ok = true;
  return S_OK;
}

bool GeometricNetwork::IsEdgeMember(const RulePair& pair) {
  return IsMemberClassOfKind(pair.classId, pair.subtype, network_rules::kSimpleEdge, network_rules::kComplexEdge);
}

bool GeometricNetwork::IsJunctionMember(const RulePair& pair) {
  return IsMemberClassOfKind(pair.classId, pair.subtype, network_rules::kSimpleJunction,
                             network_rules::kComplexJunction);
}

HRESULT GeometricNetwork::CheckSubtypeNamed(const RulePair& pair) {
  InterfacePtr<IGeometryClass> featureClass;
  HRESULT hr = ClassByID(pair.classId, featureClass.Reset());
  if (FAILED(hr)) return hr;
  auto subtypes = InterfacePtr<IClassSubtypes>::ConstructQuery(featureClass);
  BSTR name = nullptr;
  hr = subtypes ? subtypes->SubtypeName(pair.subtype, &name) : E_NOINTERFACE;
  SysFreeString(name);
  return FAILED(hr) ? E_FAIL : S_OK;
}

HRESULT GeometricNetwork::AddEdgeRule(IRowTable* table, IEdgeConnectionRule* rule) {
  RulePair from, to;
  LONG count = 0;
  HRESULT hr = EdgeRulePairs(rule, &from, &to);
  if (FAILED(hr) || FAILED(hr = rule->JunctionCount(&count)) || FAILED(hr = CheckSubtypeNamed(from)) ||
      FAILED(hr = CheckSubtypeNamed(to)))
    return hr;
  for (LONG i = 0; i < count; ++i) {
    RulePair junction;
    if (FAILED(hr = ListedJunction(rule, i, &junction)) || FAILED(hr = CheckSubtypeNamed(junction))) return hr;
  }
  bool exists = false;
  if (FAILED(hr = EdgeRuleExists(from, to, &exists))) return hr;
  if (exists) return S_FALSE;
  bool started = false;
  if (FAILED(hr = BeginRuleTransaction(&started))) return hr;
  RuleListChanges changes;
  if (FAILED(hr = WriteEdgeRule(table, rule, changes)) || FAILED(hr = CommitRuleTransaction(started))) {
    // The lists take none of the staged rules: the rows are not stored.
    network_rules::AbortKeepingError([&] { AbortRuleTransaction(started); });
    return hr;
  }
  changes.AppendEdgeRule(rule);
  if (!started) NoteRuleChangeInCallersTransaction();
  return changes.ApplyTo(edgeRules, junctionRules);
}

HRESULT GeometricNetwork::EdgeRuleExists(const RulePair& from, const RulePair& to, bool* exists) {
  *exists = false;
  for (IEdgeConnectionRule* rule : edgeRules) {
    RulePair ruleFrom, ruleTo;
    const HRESULT hr = EdgeRulePairs(rule, &ruleFrom, &ruleTo);
    if (FAILED(hr)) return hr;
    // The direction of an edge rule carries no meaning.
    if ((ruleFrom == from && ruleTo == to) || (ruleFrom == to && ruleTo == from)) return *exists = true, S_OK;
  }
  return S_OK;
}

HRESULT GeometricNetwork::WriteEdgeRule(IRowTable* table, IEdgeConnectionRule* rule, RuleListChanges& changes) {
  Variant ruleId;
  InterfacePtr<IRowTable> junctionTable;
  RulePair from, to;
  LONG count = 0;
  HRESULT hr = InsertValidRuleRow(rule, &ruleId);
  if (FAILED(hr) || FAILED(hr = InsertEdgeRuleRow(table, rule, ruleId.lVal)) ||
      FAILED(hr = OpenSystemTable(GDB_JnConnRules::kTable, junctionTable.Reset(), true)) ||
      FAILED(hr = EdgeRulePairs(rule, &from, &to)) || FAILED(hr = rule->JunctionCount(&count)))
    return hr;
  // Each edge pair may connect to every junction the rule lists: the junction rules that say so are
  // added where the network has none.
  for (LONG i = 0; i < count; ++i) {
    RulePair junction;
    bool fromCovered = false, toCovered = false;
    if (FAILED(hr = ListedJunction(rule, i, &junction)) ||
        FAILED(hr = JunctionRuleKnown(from, junction, changes, &fromCovered)) ||
        FAILED(hr = JunctionRuleKnown(to, junction, changes, &toCovered)))
      return hr;
    if (!fromCovered && FAILED(hr = AddImpliedJunctionRule(rule, junction, from, junctionTable.Get(), changes)))
      return hr;
    if (!toCovered && to != from &&
        FAILED(hr = AddImpliedJunctionRule(rule, junction, to, junctionTable.Get(), changes)))
      return hr;
  }
  return S_OK;
}

HRESULT GeometricNetwork::JunctionRuleKnown(const RulePair& edge, const RulePair& junction,
                                            const RuleListChanges& changes, bool* known) {
  *known = false;
  for (IJunctionConnectRule* rule : junctionRules) {
    RulePair ruleEdge, ruleJunction;
    const HRESULT hr = JunctionRulePairs(rule, &ruleEdge, &ruleJunction);
    if (FAILED(hr)) return hr;
    if (ruleEdge == edge && ruleJunction == junction) return *known = true, S_OK;
  }
  return changes.HoldsJunctionRule(edge, junction, known);
}

HRESULT GeometricNetwork::AddImpliedJunctionRule(IEdgeConnectionRule* edgeRule, const RulePair& junction,
                                                 const RulePair& edge, IRowTable* table, RuleListChanges& changes) {
  InterfacePtr<IJunctionConnectRuleDefault> rule;
  BSTR helpString = nullptr;
  LONG category = 0;
  HRESULT hr = rule.CreateInstance(CLSID_JunctionConnectivityRule, nullptr, CLSCTX_INPROC_SERVER);
  if (FAILED(hr) || FAILED(hr = edgeRule->HelpString(&helpString)) || FAILED(hr = edgeRule->Category(&category))) {
    SysFreeString(helpString);
    return hr;
  }
  rule->SetHelpString(helpString);
  SysFreeString(helpString);
  rule->SetCategory(category);
  if (FAILED(hr = rule->SetJunctionClassID(junction.classId)) ||
      FAILED(hr = rule->SetJunctionSubtype(junction.subtype)) || FAILED(hr = rule->SetEdgeClassID(edge.classId)) ||
      FAILED(hr = rule->SetEdgeSubtype(edge.subtype)))
    return hr;
  return AddJunctionRule(table, rule.Get(), changes);
}

HRESULT GeometricNetwork::AddJunctionRuleInTransaction(IRowTable* table, IJunctionConnectRuleDefault* rule) {
  bool started = false;
  HRESULT hr = BeginRuleTransaction(&started);
  if (FAILED(hr)) return hr;
  RuleListChanges changes;
  hr = AddJunctionRule(table, rule, changes);
  if (hr != S_OK) {
    network_rules::AbortKeepingError([&] { AbortRuleTransaction(started); });
    return hr;
  }
  if (FAILED(hr = CommitRuleTransaction(started))) {
    network_rules::AbortKeepingError([&] { AbortRuleTransaction(started); });
    return hr;
  }
  // Added, whether this call committed or the caller's transaction holds the rows.
  if (!started) NoteRuleChangeInCallersTransaction();
  return changes.ApplyTo(edgeRules, junctionRules);
}

HRESULT GeometricNetwork::AddJunctionRule(IRowTable* table, IJunctionConnectRuleDefault* rule,
                                          RuleListChanges& changes) {
  RulePair edge, junction;
  HRESULT hr = JunctionRulePairs(rule, &edge, &junction);
  if (FAILED(hr) || FAILED(hr = CheckSubtypeNamed(edge)) || FAILED(hr = CheckSubtypeNamed(junction))) return hr;
  bool known = false;
  if (FAILED(hr = JunctionRuleKnown(edge, junction, changes, &known))) return hr;
  if (known) return S_FALSE;
  VARIANT_BOOL isDefault = VARIANT_FALSE;
  if (FAILED(hr = rule->IsDefault(&isDefault))) return hr;
  if (isDefault != VARIANT_FALSE && FAILED(hr = MakeDefaultJunctionRule(edge, junction, changes))) return hr;
  Variant ruleId;
  if (FAILED(hr = InsertValidRuleRow(rule, &ruleId)) || FAILED(hr = InsertJunctionRuleRow(table, rule, ruleId.lVal)))
    return hr;
  changes.AppendJunctionRule(rule);
  return S_OK;
}

HRESULT GeometricNetwork::MakeDefaultJunctionRule(const RulePair& edge, const RulePair& junction,
                                                  RuleListChanges& changes) {
  InterfacePtr<IWorkspace> workspace;
  LONG major = 0, minor = 0, bugfix = 0;
  HRESULT hr = DatasetWorkspace(workspace.Reset());
  if (FAILED(hr) || FAILED(hr = ReadReleaseRecord(workspace.Get(), &major, &minor, &bugfix))) return hr;
  // The first two releases (0.0.2 and 1.0.0) keep no IsDefault column.
  const LONG release = LookupReleaseIndex(major, minor, bugfix);
  if (release == 0 || release == 1)
    return ReportError(kDefaultJunctionsNotSupported, &IID_IClassValidation, nullptr);
  // The rule being made default is passed over: the caller may have flagged the network's own rule
  // object already, and the former default still has to lose its flag.
  RulePair current;
  LONG position = -1;
  if (FAILED(hr = FindDefaultJunction(edge.classId, edge.subtype, &current.classId, &current.subtype, &position,
                                      &junction)))
    return hr;
  if (hr == S_FALSE) return S_OK;
  // The former default's row is rewritten without its flag now; the rule object loses it only when
  // the addition is stored.
  auto former = InterfacePtr<IJunctionConnectRuleDefault>::ConstructQuery(junctionRules[position]);
  VARIANT_BOOL flag = VARIANT_FALSE;
  if (!former) return E_NOINTERFACE;
  if (FAILED(hr = former->IsDefault(&flag))) return hr;
  former->SetIsDefault(VARIANT_FALSE);
  hr = UpdateJunctionConnectivityRuleRecord(workspace.Get(), former.Get());
  former->SetIsDefault(flag);
  if (FAILED(hr)) return hr;
  changes.ClearDefault(former.Get());
  return S_OK;
}

// ---- removing ----

HRESULT GeometricNetwork::RemoveConnectivityRule(IValidationRule* rule) {
  if (!rule) return E_POINTER;
  return AnswerOutOfMemory([&]() -> HRESULT {
    LONG type = 0, id = 0;
    HRESULT hr = EnsureRulesLoaded();
    if (FAILED(hr) || FAILED(hr = rule->RuleType(&type)) || FAILED(hr = rule->ID(&id))) return hr;
    if (type == kRuleTypeEdgeConnectivity) {
      for (int32_t at = 0; at < edgeRules.count; ++at) {
        LONG ruleId = 0;
        if (FAILED(hr = edgeRules[at]->ID(&ruleId))) return hr;
        // The junction rules added with it stay.
        if (ruleId == id) return DeleteEdgeRuleAt(at);
      }
      return E_FAIL;
    }
    for (int32_t at = 0; at < junctionRules.count; ++at) {
      LONG ruleId = 0;
      if (FAILED(hr = junctionRules[at]->ID(&ruleId))) return hr;
      if (ruleId != id) continue;
      bool shared = false;
      if (FAILED(hr = IsJunctionRuleShared(junctionRules[at], &shared))) return hr;
      return shared ? S_FALSE : DeleteJunctionRuleAt(at);
    }
    return E_FAIL;
  });
}

HRESULT GeometricNetwork::IsJunctionRuleShared(IJunctionConnectRule* rule, bool* shared) {
  *shared = false;
  RulePair edge, junction;
  HRESULT hr = JunctionRulePairs(rule, &edge, &junction);
  if (FAILED(hr)) return hr;
  int count = 0;
  for (IEdgeConnectionRule* edgeRule : edgeRules) {
    RulePair from, to;
    bool lists = false;
    if (FAILED(hr = EdgeRulePairs(edgeRule, &from, &to))) return hr;
    if (from != edge && to != edge) continue;
    if (FAILED(hr = network_rules::EdgeRuleLists(edgeRule, junction, &lists))) return hr;
    if (lists && ++count > 1) return *shared = true, S_OK;
  }
  return S_OK;
}

HRESULT GeometricNetwork::DeleteEdgeRuleAt(int32_t position) {
  LONG id = 0;
  HRESULT hr = edgeRules[position]->ID(&id);
  if (FAILED(hr) || FAILED(hr = DeleteValidRule(id, GDB_EdgeConnRules::kTable, GDB_EdgeConnRules::RuleID))) return hr;
  edgeRules[position]->Release();
  edgeRules.RemoveAt(1, position);
  NoteRuleChangeInCallersTransaction();
  return S_OK;
}

HRESULT GeometricNetwork::DeleteJunctionRuleAt(int32_t position) {
  LONG id = 0;
  HRESULT hr = junctionRules[position]->ID(&id);
  if (FAILED(hr) || FAILED(hr = DeleteValidRule(id, GDB_JnConnRules::kTable, GDB_JnConnRules::RuleID))) return hr;
  junctionRules[position]->Release();
  junctionRules.RemoveAt(1, position);
  NoteRuleChangeInCallersTransaction();
  return S_OK;
}

HRESULT GeometricNetwork::RemoveSubtypeRules(LONG classId, LONG subtype) {
  return AnswerOutOfMemory([&]() -> HRESULT {
    HRESULT hr = EnsureRulesLoaded();
    if (FAILED(hr)) return hr;
    for (LONG memberId : memberClassIds) {
      if (memberId != classId) continue;
      InterfacePtr<IGeometryClass> member;
      LONG featureType = 0;
      if (FAILED(ClassByID(memberId, member.Reset())) || !member) continue;  // a class that cannot be had
      if (FAILED(hr = member->FeatureType(&featureType))) return hr;
      return network_rules::IsEdgeType(featureType) ? RemoveEdgeSubtypeRules(classId, subtype)
                                     : RemoveJunctionSubtypeRules(classId, subtype);
    }
    return E_FAIL;
  });
}

HRESULT GeometricNetwork::RemoveEdgeSubtypeRules(LONG classId, LONG subtype) {
  const RulePair pair{classId, subtype};
  HRESULT hr = S_OK;
  for (int32_t at = 0; at < edgeRules.count;) {
    bool involved = false;
    if (FAILED(hr = RemoveImpliedJunctionRules(edgeRules[at], pair, &involved))) return hr;
    if (!involved) {
      ++at;
    } else if (FAILED(hr = DeleteEdgeRuleAt(at))) {  // the next rule moves into its place
      return hr;
    }
  }
  for (int32_t at = 0; at < junctionRules.count;) {
    RulePair edge, junction;
    if (FAILED(hr = JunctionRulePairs(junctionRules[at], &edge, &junction))) return hr;
    if (edge != pair) {
      ++at;
    } else if (FAILED(hr = DeleteJunctionRuleAt(at))) {
      return hr;
    }
  }
  return S_OK;
}

HRESULT GeometricNetwork::RemoveImpliedJunctionRules(IEdgeConnectionRule* rule, const RulePair& pair, bool* involved) {
  *involved = false;
  RulePair from, to;
  HRESULT hr = EdgeRulePairs(rule, &from, &to);
  if (FAILED(hr)) return hr;
  if (from != pair && to != pair) return S_OK;
  const RulePair other = from == pair ? to : from;
  *involved = true;
  LONG count = 0;
  if (FAILED(hr = rule->JunctionCount(&count))) return hr;
  // A junction rule of the other edge pair goes with this edge rule unless another edge rule of
  // that pair lists its junction too; the same for every junction rule of the removed pair. The edge
  // rule is still in the list here, so a rule it alone needs counts one user.
  for (LONG i = 0; i < count; ++i) {
    RulePair junction;
    if (FAILED(hr = ListedJunction(rule, i, &junction)) ||
        FAILED(hr = RemoveUnsharedJunctionRules([&](const RulePair& e, const RulePair& j) {
          return e == other && j == junction;
        })))
      return hr;
  }
  return RemoveUnsharedJunctionRules([&](const RulePair& e, const RulePair&) { return e == pair; });
}

template <class Matches>
HRESULT GeometricNetwork::RemoveUnsharedJunctionRules(Matches matches) {
  for (int32_t at = 0; at < junctionRules.count;) {
    RulePair edge, junction;
    bool shared = false;
    HRESULT hr = JunctionRulePairs(junctionRules[at], &edge, &junction);
    if (SUCCEEDED(hr) && matches(edge, junction)) hr = IsJunctionRuleShared(junctionRules[at], &shared);
    if (FAILED(hr)) return hr;
    if (!matches(edge, junction) || shared) {
      ++at;
    } else if (FAILED(hr = DeleteJunctionRuleAt(at))) {
      return hr;
    }
  }
  return S_OK;
}

HRESULT GeometricNetwork::RemoveJunctionSubtypeRules(LONG classId, LONG subtype) {
  const RulePair pair{classId, subtype};
  HRESULT hr = S_OK;
  // An edge rule listing the junction goes whole, not only its entry.
  for (int32_t at = 0; at < edgeRules.count;) {
    bool lists = false;
    if (FAILED(hr = network_rules::EdgeRuleLists(edgeRules[at], pair, &lists))) return hr;
    if (!lists) {
      ++at;
    } else if (FAILED(hr = DeleteEdgeRuleAt(at))) {
      return hr;
    }
  }
  for (int32_t at = 0; at < junctionRules.count;) {
    RulePair edge, junction;
    if (FAILED(hr = JunctionRulePairs(junctionRules[at], &edge, &junction))) return hr;
    if (junction != pair) {
      ++at;
    } else if (FAILED(hr = DeleteJunctionRuleAt(at))) {
      return hr;
    }
  }
  return S_OK;
}
