/*
 * Holds one topology rule as plain values: a rule type, an origin and a destination side (class
 * ID, subtype and two subtype flags each), a name, a GUID and an auxiliary flag. The getters hand
 * the fields out and the setters store them, and only the rule type is checked on the way in. The
 * subtype setters and the all-subtypes setters share the "specified" flags, so the order of those
 * calls decides what the flags say. Comparison reads the other rule through its interface, while
 * the questions about types are passed on to helpers that work from the rule type alone.
 */
#include "topology/topology_rule.h"

#include "com/error_codes.h"
#include "com/out_of_memory_guard.h"
#include "topology/topology_rule_types.h"
#include "wendle/hand_out.h"

namespace topology_rule {
namespace {

// Whether `other` answers `mine` through `getter`; a getter that fails leaves no value to agree.
template <class T>
bool Agrees(ITopologyRuleDefinition* other, HRESULT (ITopologyRuleDefinition::*getter)(T*), T mine) {
  T theirs{};
  // The success test comes first, so the zero in theirs is never taken for an answer: a failed
  // getter disagrees even when mine is 0.
  return SUCCEEDED((other->*getter)(&theirs)) && theirs == mine;
}

}  // namespace
}  // namespace topology_rule

HRESULT TopologyRule::Name(BSTR* name) { return HandOutText(name_, name); }
HRESULT TopologyRule::SetName(BSTR name) {
  // Copying the text can run out of memory, so it happens inside the guard, which keeps the
  // exception from crossing the interface.
  return GuardOutOfMemory(IID_ITopologyRuleDefinition, [&] {
    name_ = TextOf(name);
    return S_OK;
  });
}
HRESULT TopologyRule::Guid(BSTR* guid) { return HandOutText(guid_, guid); }

HRESULT TopologyRule::OriginClassID(LONG* classId) { return HandOutValue(originClassId_, classId); }
HRESULT TopologyRule::SetOriginClassID(LONG classId) { return StoreRuleValue(originClassId_, classId); }
HRESULT TopologyRule::OriginSubtype(LONG* subtype) { return HandOutValue(originSubtype_, subtype); }
HRESULT TopologyRule::SetOriginSubtype(LONG subtype) {
  // The all-subtypes flag is not touched here: after SetAllOriginSubtypes(VARIANT_TRUE), setting
  // subtype 3 leaves both flags true.
  originSubtypeSpecified_ = VARIANT_TRUE;
  return StoreRuleValue(originSubtype_, subtype);
}
HRESULT TopologyRule::DestinationClassID(LONG* classId) { return HandOutValue(destinationClassId_, classId); }
HRESULT TopologyRule::SetDestinationClassID(LONG classId) { return StoreRuleValue(destinationClassId_, classId); }
HRESULT TopologyRule::DestinationSubtype(LONG* subtype) { return HandOutValue(destinationSubtype_, subtype); }
HRESULT TopologyRule::SetDestinationSubtype(LONG subtype) {
  destinationSubtypeSpecified_ = VARIANT_TRUE;
  return StoreRuleValue(destinationSubtype_, subtype);
}

HRESULT TopologyRule::TopologyRuleType(LONG* ruleType) { return HandOutValue(ruleType_, ruleType); }
HRESULT TopologyRule::SetTopologyRuleType(LONG ruleType) {
  // A refused type leaves the stored one as it was.
  if (!IsValidTopologyRuleType(ruleType))
    return ReportError(kInvalidTopologyRuleType, &IID_ITopologyRuleDefinition, nullptr);
  return StoreRuleValue(ruleType_, ruleType);
}

HRESULT TopologyRule::AuxiliaryFlag(VARIANT_BOOL* flag) { return HandOutValue(auxiliaryFlag_, flag); }
HRESULT TopologyRule::SetAuxiliaryFlag(VARIANT_BOOL flag) { return StoreRuleValue(auxiliaryFlag_, flag); }

HRESULT TopologyRule::ErrorShapeTypes(VARIANT_BOOL* point, VARIANT_BOOL* line, VARIANT_BOOL* polygon) {
  if (!point || !line || !polygon) return E_POINTER;
  // The shared table gives type 0 every kind, for the errors that mark deleted features; no rule of
  // type 0 can be made, so the rule answers it as a type outside the table.
  if (ruleType_ == 0) {
    *point = VARIANT_TRUE;
    *line = *polygon = VARIANT_FALSE;
    return E_FAIL;
  }
  return ErrorShapeKindsOfRuleType(ruleType_, point, line, polygon);
}

HRESULT TopologyRule::AllOriginSubtypes(VARIANT_BOOL* all) { return HandOutValue(allOriginSubtypes_, all); }
HRESULT TopologyRule::SetAllOriginSubtypes(VARIANT_BOOL all) {
  // Only the flag is dropped; the subtype number stays stored, and a later VARIANT_FALSE does not
  // bring the flag back.
  if (all) originSubtypeSpecified_ = VARIANT_FALSE;
  return StoreRuleValue(allOriginSubtypes_, all);
}
HRESULT TopologyRule::AllDestinationSubtypes(VARIANT_BOOL* all) { return HandOutValue(allDestinationSubtypes_, all); }
HRESULT TopologyRule::SetAllDestinationSubtypes(VARIANT_BOOL all) {
  if (all) destinationSubtypeSpecified_ = VARIANT_FALSE;
  return StoreRuleValue(allDestinationSubtypes_, all);
}
HRESULT TopologyRule::OriginSubtypeSpecified(VARIANT_BOOL* specified) {
  return HandOutValue(originSubtypeSpecified_, specified);
}
HRESULT TopologyRule::DestinationSubtypeSpecified(VARIANT_BOOL* specified) {
  return HandOutValue(destinationSubtypeSpecified_, specified);
}

HRESULT TopologyRule::SetGuid(BSTR guid) {
  return GuardOutOfMemory(IID_ITopologyRuleCompare, [&] {
    guid_ = TextOf(guid);
    return S_OK;
  });
}

HRESULT TopologyRule::IsEqual(ITopologyRuleDefinition* other, VARIANT_BOOL* equal) {
  using topology_rule::Agrees;
  using R = ITopologyRuleDefinition;
  if (!equal) return E_POINTER;
  *equal = VARIANT_FALSE;
  // The answer is already false here, so a caller that passes no rule still reads a defined value.
  if (!other) return E_POINTER;
  // Name, GUID, auxiliary flag and the two "specified" flags take no part, so two rules that
  // differ only in GUID are equal. The chain stops at the first property that disagrees.
  const bool same = Agrees(other, &R::TopologyRuleType, ruleType_) &&
                    Agrees(other, &R::OriginClassID, originClassId_) &&
                    Agrees(other, &R::OriginSubtype, originSubtype_) &&
                    Agrees(other, &R::DestinationClassID, destinationClassId_) &&
                    Agrees(other, &R::DestinationSubtype, destinationSubtype_) &&
                    Agrees(other, &R::AllOriginSubtypes, allOriginSubtypes_) &&
                    Agrees(other, &R::AllDestinationSubtypes, allDestinationSubtypes_);
  // S_FALSE also passes SUCCEEDED, so callers must read the flag or test for S_OK.
  if (!same) return S_FALSE;
  *equal = VARIANT_TRUE;
  return S_OK;
}

HRESULT TopologyRule::InvolvesClassSubtype(LONG classId, LONG subtype, VARIANT_BOOL* involves) {
  // Class and subtype must match on the same side: with origin (3, 1) and destination (5, 2), the
  // pair (3, 2) is not involved. The all-subtypes flags are not consulted.
  return HandOutFlag((classId == originClassId_ && subtype == originSubtype_) ||
                         (classId == destinationClassId_ && subtype == destinationSubtype_),
                     involves);
}

HRESULT TopologyRule::InvolvesClass(LONG classId, VARIANT_BOOL* involves) {
  return HandOutFlag(classId == originClassId_ || classId == destinationClassId_, involves);
}

HRESULT TopologyRule::TypeFlag(VARIANT_BOOL* matchesDestination) {
  return RuleTypeMatchesDestination(ruleType_, matchesDestination);
}

ComObjectBase* CreateTopologyRule(IUnknown* outer) { return CreateComObject<TopologyRule>(outer); }
