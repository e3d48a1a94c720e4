/*
 * Stores the two sides of a junction rule, each with a class ID, a subtype and a cardinality
 * range, and hands them back through COM getters. Class IDs and cardinalities pass through two
 * local helpers that test a value before storing it, while subtypes and the default flag are
 * stored untested. Each setter looks at its own value alone, so they can be called in any order.
 */
#include "classes/junction_connectivity_rule.h"

#include "com/error_codes.h"
#include "com/error_manager.h"

namespace {

// A class ID: never negative.
HRESULT StoreClassId(LONG& field, LONG id) noexcept {
  // 0 is accepted. The initial -1 is not, so once a class ID is stored, a setter cannot put it
  // back to unset.
  return id < 0 ? E_INVALIDARG : StoreRuleValue(field, id);
}

// A cardinality: -1 .. 1000000, compared as a double.
HRESULT StoreCardinality(LONG& field, LONG cardinality) {
  // A double holds every 32-bit integer exactly, so the limits are sharp: -1 and 1000000 are
  // stored, -2 and 1000001 are refused.
  const double value = cardinality;
  if (value < JunctionConnectivityRule::kMinCardinality || value > JunctionConnectivityRule::kMaxCardinality)
    return ReportError(kConnectivityRuleCardinalityInvalid, &IID_IJunctionConnectRule, nullptr);
  return StoreRuleValue(field, cardinality);
}

}  // namespace

HRESULT JunctionConnectivityRule::RuleType(LONG* type) { return HandOutValue(kRuleTypeJunctionConnectivity, type); }

HRESULT JunctionConnectivityRule::EdgeClassID(LONG* id) { return HandOutValue(edgeClassId_, id); }
HRESULT JunctionConnectivityRule::SetEdgeClassID(LONG id) { return StoreClassId(edgeClassId_, id); }
HRESULT JunctionConnectivityRule::EdgeSubtype(LONG* subtype) { return HandOutValue(edgeSubtype_, subtype); }
HRESULT JunctionConnectivityRule::SetEdgeSubtype(LONG subtype) { return StoreRuleValue(edgeSubtype_, subtype); }
HRESULT JunctionConnectivityRule::EdgeMinCard(LONG* cardinality) { return HandOutValue(edgeMinCard_, cardinality); }
HRESULT JunctionConnectivityRule::SetEdgeMinCard(LONG cardinality) {
  return StoreCardinality(edgeMinCard_, cardinality);
}
HRESULT JunctionConnectivityRule::EdgeMaxCard(LONG* cardinality) { return HandOutValue(edgeMaxCard_, cardinality); }
HRESULT JunctionConnectivityRule::SetEdgeMaxCard(LONG cardinality) {
  // A minimum of 5 followed by a maximum of 2 is stored as given; a caller that needs an ordered
  // range has to compare the two itself.
  return StoreCardinality(edgeMaxCard_, cardinality);
}
HRESULT JunctionConnectivityRule::JunctionClassID(LONG* id) { return HandOutValue(junctionClassId_, id); }
HRESULT JunctionConnectivityRule::SetJunctionClassID(LONG id) { return StoreClassId(junctionClassId_, id); }
HRESULT JunctionConnectivityRule::JunctionSubtype(LONG* subtype) { return HandOutValue(junctionSubtype_, subtype); }
HRESULT JunctionConnectivityRule::SetJunctionSubtype(LONG subtype) {
  return StoreRuleValue(junctionSubtype_, subtype);
}
HRESULT JunctionConnectivityRule::JunctionMinCard(LONG* cardinality) {
  return HandOutValue(junctionMinCard_, cardinality);
}
HRESULT JunctionConnectivityRule::SetJunctionMinCard(LONG cardinality) {
  // Unlike a class ID, a cardinality can be set back to its initial -1, as the range includes it.
  return StoreCardinality(junctionMinCard_, cardinality);
}
HRESULT JunctionConnectivityRule::JunctionMaxCard(LONG* cardinality) {
  return HandOutValue(junctionMaxCard_, cardinality);
}
HRESULT JunctionConnectivityRule::SetJunctionMaxCard(LONG cardinality) {
  return StoreCardinality(junctionMaxCard_, cardinality);
}

// The value comes back exactly as it was set: after a 1 the getter answers 1, not VARIANT_TRUE,
// which is -1. Callers should therefore test against VARIANT_FALSE.
HRESULT JunctionConnectivityRule::IsDefault(VARIANT_BOOL* isDefault) { return HandOutValue(isDefault_, isDefault); }
HRESULT JunctionConnectivityRule::SetIsDefault(VARIANT_BOOL isDefault) { return StoreRuleValue(isDefault_, isDefault); }

ComObjectBase* CreateJunctionConnectivityRule(IUnknown* outer) {
  return CreateComObject<JunctionConnectivityRule>(outer);
}
