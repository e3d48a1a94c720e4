// GeometricNetwork: whether one network feature's connections obey the network's connectivity rules
// (INetworkRuleValidation::ValidateNetworkFeature, which the class validator calls). An edge is
// checked at each junction of its chain: against the edge rules where it meets another feature's
// edge, against the junction rules where it is the only edge, then the junction counts its junction
// rules ask for. A junction is checked at each of its elements against the junction rules for every
// edge meeting it, then the edge counts. The first violation found answers S_OK with valid false and
// its message; later checks are not run.
//
// ValidateNetworkFeature (geometric_network_validation.cpp), which a member class's validator calls
// for each row, answers S_OK with valid false and the message of the first violation, or valid
// true; without any rule every feature is valid and the logical network is not read. An edge is
// walked junction by junction along its chain: where it meets another feature's edge, an edge rule
// between the two (class, subtype) pairs, either way round, must list the junction's pair (message
// 263); where it is the only edge, a junction rule must pair the junction with it (262); elements
// of one complex edge meet without a rule. Then each junction rule of the edge's pair counts the
// edge's junctions of its junction pair (260 when the bounds are equal, else 261). A junction, at
// its element or at each connection point of a complex junction, needs a junction rule for every
// edge meeting it (264) and then the edge counts of its rules (265, 273); a complex junction's own
// internal edges are passed over (no rule can name them). A bound of -1 is not checked, so a rule
// open at one end fails only at the other; both -1 leaves the rule out. Messages name classes by
// their dataset names and subtypes by the class's subtype names (the class name for a class without
// subtypes). A null message pointer is accepted; a feature neither edge nor junction answers
// E_NOINTERFACE.
#include <vector>

#include "classes/message_text.h"
#include "com/error_manager.h"
#include "dictionary/answer_out_of_memory.h"
#include "interfaces/classes.h"
#include "interfaces/network_features.h"
#include "interfaces/rows.h"
#include "interfaces/tables.h"
#include "interfaces/workspace.h"
#include "logicalnet/logical_network.h"
#include "logicalnet/logical_network_elements.h"
#include "network/geometric_network.h"
#include "network/junction_edges.h"
#include "network/network_feature_helpers.h"
#include "network/rule_pair.h"
#include "wendle/bstring.h"
#include "wendle/hand_out.h"

namespace geometric_network_validation_local {

constexpr LONG kJunctionElement = 1;
constexpr LONG kEdgeElement = 2;
constexpr LONG kNoBound = -1;

// The string-table texts of the messages.
constexpr UINT kEdgeJunctionCountText = 260;
constexpr UINT kEdgeJunctionRangeText = 261;
constexpr UINT kEdgeJunctionNoRuleText = 262;
constexpr UINT kEdgeEdgeNoRuleText = 263;
constexpr UINT kJunctionEdgeNoRuleText = 264;
constexpr UINT kJunctionEdgeCountText = 265;
constexpr UINT kJunctionEdgeRangeText = 273;

RulePair PairOf(const GeometricNetwork::ValidatedFeature& feature) { return {feature.classId, feature.subtype}; }

// Whether `count` lies outside [minimum, maximum]; a bound of -1 is not checked.
bool OutsideBounds(LONG count, LONG minimum, LONG maximum) {
  return (minimum != kNoBound && count < minimum) || (maximum != kNoBound && count > maximum);
}

// Whether a junction rule pairs `edge` with `junction`.
HRESULT HasJunctionRule(const BaseArray<IJunctionConnectRule*>& rules, const RulePair& edge, const RulePair& junction,
                        bool* found) {
  *found = false;
  for (int32_t at = 0; at < rules.count; ++at) {
    RulePair ruleEdge, ruleJunction;
    const HRESULT hr = JunctionRulePairs(rules[at], &ruleEdge, &ruleJunction);
    if (FAILED(hr)) return hr;
    if (ruleEdge == edge && ruleJunction == junction) {
      *found = true;
      return S_OK;
    }
  }
  return S_OK;
}

// The first edge rule between pairs `a` and `b` (either way round); null when none is.
HRESULT FindEdgeRule(const BaseArray<IEdgeConnectionRule*>& rules, const RulePair& a, const RulePair& b,
                     IEdgeConnectionRule** found) {
  *found = nullptr;
  for (int32_t at = 0; at < rules.count; ++at) {
    RulePair from, to;
    const HRESULT hr = EdgeRulePairs(rules[at], &from, &to);
    if (FAILED(hr)) return hr;
    if ((from == a && to == b) || (from == b && to == a)) {
      *found = rules[at];
      return S_OK;
    }
  }
  return S_OK;
}

// The subtype of the first record owned by (classId, oid); false when no record is.
bool RecordedSubtype(const std::vector<GeometricNetwork::JunctionRecord>& records, LONG classId, LONG oid,
                     LONG* subtype) {
  for (const auto& record : records)
    if (record.owner.classId == classId && record.owner.oid == oid) {
      *subtype = record.owner.subtype;
      return true;
    }
  return false;
}

}  // namespace geometric_network_validation_local

namespace validation_local = geometric_network_validation_local;

HRESULT GeometricNetwork::ValidateNetworkFeature(IUnknown* feature, BSTR* message, VARIANT_BOOL* valid) {
  if (!valid) return E_POINTER;
  *valid = VARIANT_TRUE;
  if (!feature) return E_POINTER;
  return AnswerOutOfMemory([&]() -> HRESULT {
    HRESULT hr = EnsureRulesLoaded();
    if (FAILED(hr)) return hr;
    auto row = InterfacePtr<IFeatureRow>::ConstructQuery(feature);
    const bool isEdge = bool(InterfacePtr<IEdgeFeatureAccess>::ConstructQuery(feature));
    if (!row || (!isEdge && !bool(InterfacePtr<IJunctionFeatureAccess>::ConstructQuery(feature)))) return E_NOINTERFACE;
    String text;
    bool ok = true;
    hr = isEdge ? ValidateEdgeFeature(row.Get(), &text, &ok) : ValidateJunctionFeature(row.Get(), &text, &ok);
    if (!ok) *valid = VARIANT_FALSE;
    if (FAILED(hr) || ok || !message) return hr;
    return HandOutText(text, message);
  });
}

HRESULT GeometricNetwork::ReservedRuleOperation(VARIANT, IUnknown** out) { return out ? E_NOTIMPL : E_POINTER; }

// Operations 5 and 6 are reserved: the network builds neither, and hands out no object.
HRESULT GeometricNetwork::ReservedOperationFive(VARIANT, IUnknown** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  return E_NOTIMPL;
}

HRESULT GeometricNetwork::ReservedOperationSix(VARIANT value, IUnknown** out) {
  return ReservedOperationFive(value, out);
}

HRESULT GeometricNetwork::ValidateFeatureSet(IUnknown* features, IUnknown** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  const HRESULT hr = EnsureRulesLoaded();
  if (FAILED(hr)) return hr;
  // The caller's cursor is used up, as a validation of its rows would.
  if (auto cursor = InterfacePtr<IRowCursor>::ConstructQuery(features)) {
    InterfacePtr<IStoredRow> row;
    while (cursor->NextRow(row.Reset()) == S_OK) {
    }
  }
  return E_NOTIMPL;
}

HRESULT GeometricNetwork::ValidateEdgeFeature(IFeatureRow* feature, String* message, bool* valid) {
  *valid = true;
  if (edgeRules.count == 0 && junctionRules.count == 0) return S_OK;
  ValidatedFeature self;
  HRESULT hr = ReadValidatedFeature(feature, &self);
  if (FAILED(hr)) return hr;
  InterfacePtr<IEnumNetworkEID> edgeList, chainList;
  if (FAILED(hr = ElementsOfFeature(self.classId, self.oid, edgeList.Reset(), chainList.Reset()))) return hr;
  std::vector<LONG> chain;
  if (chainList && FAILED(hr = network_feature_helpers::ReadEids(chainList.Get(), &chain))) return hr;
  std::vector<JunctionRecord> records;
  for (LONG junction : chain)
    if (FAILED(hr = CheckEdgeAtJunction(self, junction, &records, message, valid)) || !*valid) return hr;
  return CheckEdgeCardinality(self, chain, records, message, valid);
}

HRESULT GeometricNetwork::CheckEdgeAtJunction(const ValidatedFeature& self, LONG junction,
                                              std::vector<JunctionRecord>* records, String* message, bool* valid) {
  auto topology = InterfacePtr<ILogicalNetworkTopology>::ConstructQuery(logicalNetwork.Get());
  auto elements = InterfacePtr<ILogicalNetwork>::ConstructQuery(logicalNetwork.Get());
  if (!topology || !elements) return E_FAIL;
  std::vector<LONG> edges;
  HRESULT hr = JunctionEdgesOf(topology.Get(), junction, IID_IGeometricNetworkAccess, &edges);
  if (FAILED(hr)) return hr;
  // The junction's owning feature, fetched once at the first edge that needs it.
  ValidatedFeature junctionOwner;
  bool ownerRead = false;
  auto readJunctionOwner = [&]() -> HRESULT {
    if (ownerRead) return S_OK;
    const HRESULT read = ElementOwnerFeature(junction, validation_local::kJunctionElement, &junctionOwner);
    ownerRead = SUCCEEDED(read);
    return read;
  };
  for (LONG edge : edges) {
    LONG ownerClassId = 0, ownerOid = 0, subId = 0;
    if (FAILED(hr = elements->ElementOwner(edge, validation_local::kEdgeElement, &ownerClassId, &ownerOid, &subId)))
      return hr;
    if (ownerClassId == self.classId && ownerOid == self.oid) {
      // One of this feature's own edge elements: the junction is recorded; when this is the only edge
      // there, a junction rule must pair the junction with this edge.
      if (FAILED(hr = readJunctionOwner())) return hr;
      records->push_back({junction, junctionOwner});
      bool allowed = edges.size() != 1;
      if (!allowed && FAILED(hr = validation_local::HasJunctionRule(junctionRules, validation_local::PairOf(self),
                                                                    validation_local::PairOf(junctionOwner), &allowed)))
        return hr;
      if (allowed) continue;
      String edgeClass, edgeSubtype, junctionClass, junctionSubtype;
      if (FAILED(hr = ClassAndSubtypeNames(self.classId, self.subtype, &edgeClass, &edgeSubtype)) ||
          FAILED(hr = ClassAndSubtypeNames(junctionOwner.classId, junctionOwner.subtype, &junctionClass,
                                           &junctionSubtype)))
        return hr;
      *message = MessageText(validation_local::kEdgeJunctionNoRuleText, edgeClass, edgeSubtype, junctionClass,
                             junctionSubtype);
      *valid = false;
      return S_OK;
    }
    // Another feature's edge: an edge rule between the two pairs must list this junction.
    ValidatedFeature other;
    IEdgeConnectionRule* rule = nullptr;  // held by the rule list
    if (FAILED(hr = ElementOwnerFeature(edge, validation_local::kEdgeElement, &other)) ||
        FAILED(hr = validation_local::FindEdgeRule(edgeRules, validation_local::PairOf(self),
                                                   validation_local::PairOf(other), &rule)))
      return hr;
    if (rule) {
      VARIANT_BOOL listed = VARIANT_FALSE;
      if (FAILED(hr = readJunctionOwner()) ||
          FAILED(hr = rule->ContainsJunction(junctionOwner.classId, junctionOwner.subtype, &listed)))
        return hr;
      if (listed) continue;
    }
    if (FAILED(hr = FormatEdgeViaJunctionMessage(self, other.classId, other.subtype, junction, message))) return hr;
    *valid = false;
    return S_OK;
  }
  return S_OK;
}

HRESULT GeometricNetwork::FormatEdgeViaJunctionMessage(const ValidatedFeature& a, LONG classB, LONG subtypeB,
                                                       LONG junction, String* message) {
  ValidatedFeature owner;
  HRESULT hr = ElementOwnerFeature(junction, validation_local::kJunctionElement, &owner);
  String junctionClass, junctionSubtype, classNameA, subtypeNameA, classNameB, subtypeNameB;
  if (SUCCEEDED(hr)) hr = ClassAndSubtypeNames(owner.classId, owner.subtype, &junctionClass, &junctionSubtype);
  if (SUCCEEDED(hr)) hr = ClassAndSubtypeNames(a.classId, a.subtype, &classNameA, &subtypeNameA);
  if (SUCCEEDED(hr)) hr = ClassAndSubtypeNames(classB, subtypeB, &classNameB, &subtypeNameB);
  if (FAILED(hr)) return hr;
  *message = MessageText(validation_local::kEdgeEdgeNoRuleText, classNameA, subtypeNameA, classNameB, subtypeNameB,
                         junctionClass, junctionSubtype);
  return S_OK;
}

HRESULT GeometricNetwork::CheckEdgeCardinality(const ValidatedFeature& edge, const std::vector<LONG>& chain,
                                               const std::vector<JunctionRecord>& records, String* message,
                                               bool* valid) {
  *valid = true;
  auto elements = InterfacePtr<ILogicalNetwork>::ConstructQuery(logicalNetwork.Get());
  if (!elements) return E_FAIL;
  for (int32_t at = 0; at < junctionRules.count; ++at) {
    IJunctionConnectRule* rule = junctionRules[at];
    RulePair ruleEdge, ruleJunction;
    LONG minimum = 0, maximum = 0;
    HRESULT hr = JunctionRulePairs(rule, &ruleEdge, &ruleJunction);
    if (SUCCEEDED(hr)) hr = rule->JunctionMinCard(&minimum);
    if (SUCCEEDED(hr)) hr = rule->JunctionMaxCard(&maximum);
    if (FAILED(hr)) return hr;
    if (!(ruleEdge == validation_local::PairOf(edge))) continue;
    if (minimum == validation_local::kNoBound && maximum == validation_local::kNoBound) continue;
    LONG count = 0;
    for (LONG junction : chain) {
      LONG classId = 0, oid = 0, subId = 0, subtype = 0;
      if (FAILED(hr = elements->ElementOwner(junction, validation_local::kJunctionElement, &classId, &oid, &subId)))
        return hr;
      if (classId != ruleJunction.classId) continue;
      if (!validation_local::RecordedSubtype(records, classId, oid, &subtype)) {
        ValidatedFeature owner;
        if (FAILED(hr = ElementOwnerFeature(junction, validation_local::kJunctionElement, &owner))) return hr;
        subtype = owner.subtype;
      }
      if (subtype == ruleJunction.subtype) ++count;
    }
    if (!validation_local::OutsideBounds(count, minimum, maximum)) continue;
    *valid = false;
    String edgeClass, edgeSubtype, junctionClass, junctionSubtype;
    if (FAILED(hr = ClassAndSubtypeNames(edge.classId, edge.subtype, &edgeClass, &edgeSubtype)) ||
        FAILED(hr = ClassAndSubtypeNames(ruleJunction.classId, ruleJunction.subtype, &junctionClass,
                                         &junctionSubtype)))
      return hr;
    *message = minimum == maximum
                   ? MessageText(validation_local::kEdgeJunctionCountText, edgeClass, edgeSubtype, minimum,
                                 junctionClass, junctionSubtype)
                   : MessageText(validation_local::kEdgeJunctionRangeText, edgeClass, edgeSubtype, minimum, maximum,
                                 junctionClass, junctionSubtype);
    return S_OK;
  }
  return S_OK;
}

HRESULT GeometricNetwork::ValidateJunctionFeature(IFeatureRow* feature, String* message, bool* valid) {
  *valid = true;
  if (edgeRules.count == 0 && junctionRules.count == 0) return S_OK;
  auto topology = InterfacePtr<ILogicalNetworkTopology>::ConstructQuery(logicalNetwork.Get());
  if (!topology) return E_FAIL;
  ValidatedFeature self;
  std::vector<LONG> junctions;
  HRESULT hr = ReadValidatedFeature(feature, &self);
  if (SUCCEEDED(hr)) hr = JunctionElementsOf(feature, &junctions);
  if (FAILED(hr)) return hr;
  for (LONG junction : junctions) {
    std::vector<LONG> edges;
    if (FAILED(hr = JunctionEdgesOf(topology.Get(), junction, IID_IGeometricNetworkAccess, &edges))) return hr;
    for (LONG edge : edges) {
      ValidatedFeature owner;
      if (FAILED(hr = ElementOwnerFeature(edge, validation_local::kEdgeElement, &owner))) return hr;
      // A complex junction's internal edges are its own: no rule speaks of them.
      if (owner.classId == self.classId && owner.oid == self.oid) continue;
      bool allowed = false;
      hr = validation_local::HasJunctionRule(junctionRules, validation_local::PairOf(owner),
                                             validation_local::PairOf(self), &allowed);
      if (FAILED(hr)) return hr;
      if (allowed) continue;
      *valid = false;
      String junctionClass, junctionSubtype, edgeClass, edgeSubtype;
      if (FAILED(hr = ClassAndSubtypeNames(self.classId, self.subtype, &junctionClass, &junctionSubtype)) ||
          FAILED(hr = ClassAndSubtypeNames(owner.classId, owner.subtype, &edgeClass, &edgeSubtype)))
        return hr;
      *message = MessageText(validation_local::kJunctionEdgeNoRuleText, junctionClass, junctionSubtype, edgeClass,
                             edgeSubtype);
      return S_OK;
    }
  }
  return CheckJunctionCardinality(self, junctions, message, valid);
}

HRESULT GeometricNetwork::CheckJunctionCardinality(const ValidatedFeature& junction,
                                                   const std::vector<LONG>& elements, String* message, bool* valid) {
  *valid = true;
  auto topology = InterfacePtr<ILogicalNetworkTopology>::ConstructQuery(logicalNetwork.Get());
  if (!topology) return E_FAIL;
  for (int32_t at = 0; at < junctionRules.count; ++at) {
    IJunctionConnectRule* rule = junctionRules[at];
    RulePair ruleEdge, ruleJunction;
    LONG minimum = 0, maximum = 0;
    HRESULT hr = JunctionRulePairs(rule, &ruleEdge, &ruleJunction);
    if (SUCCEEDED(hr)) hr = rule->EdgeMinCard(&minimum);
    if (SUCCEEDED(hr)) hr = rule->EdgeMaxCard(&maximum);
    if (FAILED(hr)) return hr;
    if (!(ruleJunction == validation_local::PairOf(junction))) continue;
    if (minimum == validation_local::kNoBound && maximum == validation_local::kNoBound) continue;
    // An edge meeting two elements of a complex junction counts twice.
    LONG count = 0;
    for (LONG element : elements) {
      std::vector<LONG> edges;
      if (FAILED(hr = JunctionEdgesOf(topology.Get(), element, IID_IGeometricNetworkAccess, &edges))) return hr;
      for (LONG edge : edges) {
        ValidatedFeature owner;
        if (FAILED(hr = ElementOwnerFeature(edge, validation_local::kEdgeElement, &owner))) return hr;
        if (validation_local::PairOf(owner) == ruleEdge) ++count;
      }
    }
    if (!validation_local::OutsideBounds(count, minimum, maximum)) continue;
    *valid = false;
    String junctionClass, junctionSubtype, edgeClass, edgeSubtype;
    if (FAILED(hr = ClassAndSubtypeNames(junction.classId, junction.subtype, &junctionClass, &junctionSubtype)) ||
        FAILED(hr = ClassAndSubtypeNames(ruleEdge.classId, ruleEdge.subtype, &edgeClass, &edgeSubtype)))
      return hr;
    *message = minimum == maximum
                   ? MessageText(validation_local::kJunctionEdgeCountText, junctionClass, junctionSubtype, minimum,
                                 edgeClass, edgeSubtype)
                   : MessageText(validation_local::kJunctionEdgeRangeText, junctionClass, junctionSubtype, minimum,
                                 maximum, edgeClass, edgeSubtype);
    return S_OK;
  }
  return S_OK;
}

HRESULT GeometricNetwork::ElementOwnerFeature(LONG eid, LONG elementType, ValidatedFeature* owner) {
  InterfacePtr<IFeatureRow> feature;
  const HRESULT hr = GetElementFeature(eid, elementType, feature.Reset());
  if (FAILED(hr)) return hr;
  if (!feature) return E_FAIL;
  return ReadValidatedFeature(feature.Get(), owner);
}

HRESULT GeometricNetwork::ReadValidatedFeature(IFeatureRow* feature, ValidatedFeature* ids) {
  auto subtyped = InterfacePtr<ISubtypedRow>::ConstructQuery(feature);
  if (!subtyped) return E_NOINTERFACE;
  const HRESULT hr = GetFeatureUserIds(feature, &ids->classId, &ids->oid);
  return FAILED(hr) ? hr : subtyped->GetSubtypeCode(&ids->subtype);
}

HRESULT GeometricNetwork::JunctionElementsOf(IFeatureRow* feature, std::vector<LONG>* elements) {
  elements->clear();
  if (auto custom = InterfacePtr<ICustomConnectionPoints>::ConstructQuery(feature)) {
    LONG count = 0;
    HRESULT hr = custom->ConnectionPointCount(&count);
    if (FAILED(hr)) return hr;
    for (LONG index = 0; index < count; ++index) {
      LONG element = 0;
      if (FAILED(hr = ConnectionPointAt(feature, index, nullptr, &element))) return hr;
      if (element > 0) elements->push_back(element);
    }
    return S_OK;
  }
  auto simple = InterfacePtr<ISimpleJunctionAccess>::ConstructQuery(feature);
  if (!simple) return E_NOINTERFACE;
  LONG element = 0;
  const HRESULT hr = simple->JunctionEID(&element);
  if (FAILED(hr)) return hr;
  if (element > 0) elements->push_back(element);
  return S_OK;
}

HRESULT GeometricNetwork::ClassAndSubtypeNames(LONG classId, LONG subtype, String* className, String* subtypeName) {
  InterfacePtr<IGeometryClass> member;
  HRESULT hr = ClassByID(classId, member.Reset());
  if (FAILED(hr)) return hr;
  auto dataset = InterfacePtr<IDataset>::ConstructQuery(member.Get());
  auto subtypes = InterfacePtr<IClassSubtypes>::ConstructQuery(member.Get());
  if (!dataset || !subtypes) return E_NOINTERFACE;
  BString name, subtypeText;
  if (FAILED(hr = dataset->Name(&name)) || FAILED(hr = subtypes->SubtypeName(subtype, &subtypeText))) return hr;
  *className = TextOf(name);
  *subtypeName = TextOf(subtypeText);
  return S_OK;
}
