/*
 * Stores the edge classes, default junction and permitted junctions of a rule and hands them back
 * through COM getters. The junctions lie in two parallel fixed arrays, where one position in both
 * makes up one junction and junctionCount_ tells how many positions are in use. AddJunction is the
 * one method here that raises the count, and the indexed getters and the search stay below it.
 */
#include "classes/edge_connectivity_rule.h"

HRESULT EdgeConnectivityRule::RuleType(LONG* type) { return HandOutValue(kRuleTypeEdgeConnectivity, type); }

HRESULT EdgeConnectivityRule::DefaultJunctionClassID(LONG* id) { return HandOutValue(defaultJunctionClassId_, id); }
// The default junction is kept apart from the list: setting it adds no junction, and
// ContainsJunction does not look at it.
HRESULT EdgeConnectivityRule::SetDefaultJunctionClassID(LONG id) { return StoreRuleValue(defaultJunctionClassId_, id); }
HRESULT EdgeConnectivityRule::DefaultJunctionSubtype(LONG* subtype) {
  return HandOutValue(defaultJunctionSubtype_, subtype);
}
HRESULT EdgeConnectivityRule::SetDefaultJunctionSubtype(LONG subtype) {
  return StoreRuleValue(defaultJunctionSubtype_, subtype);
}
HRESULT EdgeConnectivityRule::FromEdgeClassID(LONG* id) { return HandOutValue(fromEdgeClassId_, id); }
HRESULT EdgeConnectivityRule::SetFromEdgeClassID(LONG id) { return StoreRuleValue(fromEdgeClassId_, id); }
HRESULT EdgeConnectivityRule::FromEdgeSubtype(LONG* subtype) { return HandOutValue(fromEdgeSubtype_, subtype); }
HRESULT EdgeConnectivityRule::SetFromEdgeSubtype(LONG subtype) { return StoreRuleValue(fromEdgeSubtype_, subtype); }
HRESULT EdgeConnectivityRule::ToEdgeClassID(LONG* id) { return HandOutValue(toEdgeClassId_, id); }
HRESULT EdgeConnectivityRule::SetToEdgeClassID(LONG id) { return StoreRuleValue(toEdgeClassId_, id); }
HRESULT EdgeConnectivityRule::ToEdgeSubtype(LONG* subtype) { return HandOutValue(toEdgeSubtype_, subtype); }
HRESULT EdgeConnectivityRule::SetToEdgeSubtype(LONG subtype) { return StoreRuleValue(toEdgeSubtype_, subtype); }

HRESULT EdgeConnectivityRule::JunctionCount(LONG* count) { return HandOutValue(junctionCount_, count); }

HRESULT EdgeConnectivityRule::JunctionClassID(LONG index, LONG* id) {
  if (!id) return E_POINTER;
  // The limit is the count, not the array size: with two junctions, indexes 0 and 1 are answered
  // and 2 is refused, although the slot exists.
  return InRange(index) ? HandOutValue(junctionClassIds_[size_t(index)], id) : E_INVALIDARG;
}

HRESULT EdgeConnectivityRule::JunctionSubtype(LONG index, LONG* subtype) {
  if (!subtype) return E_POINTER;
  return InRange(index) ? HandOutValue(junctionSubtypes_[size_t(index)], subtype) : E_INVALIDARG;
}

HRESULT EdgeConnectivityRule::AddJunction(LONG classId, LONG subtype) {
  // The rule has room for 64 junctions: one more is refused rather than written past the end.
  if (junctionCount_ == kMaxJunctions) return E_INVALIDARG;
  // The count is also the next free position: with three junctions stored, both values go to
  // position 3 and the count becomes 4. Both arrays must be written at the same position, or class
  // IDs and subtypes would pair up wrongly.
  junctionClassIds_[size_t(junctionCount_)] = classId;
  junctionSubtypes_[size_t(junctionCount_)] = subtype;
  ++junctionCount_;
  return S_OK;
}

HRESULT EdgeConnectivityRule::ContainsJunction(LONG classId, LONG subtype, VARIANT_BOOL* contains) {
  if (!contains) return E_POINTER;
  *contains = VARIANT_FALSE;
  // Both values must match at one position: with (5, 1) and (7, 2) stored, (5, 2) is not found.
  for (LONG at = 0; at < junctionCount_; ++at)
    if (junctionClassIds_[size_t(at)] == classId && junctionSubtypes_[size_t(at)] == subtype) {
      *contains = VARIANT_TRUE;
      break;
    }
  return S_OK;
}

HRESULT EdgeConnectivityRule::Junction(LONG index, LONG* classId, LONG* subtype) {
  // Both pointers and the index are tested before the first write, so a failure never leaves one
  // output set and the other not.
  if (!classId || !subtype) return E_POINTER;
  if (!InRange(index)) return E_INVALIDARG;
  *classId = junctionClassIds_[size_t(index)];
  *subtype = junctionSubtypes_[size_t(index)];
  return S_OK;
}

ComObjectBase* CreateEdgeConnectivityRule(IUnknown* outer) { return CreateComObject<EdgeConnectivityRule>(outer); }
