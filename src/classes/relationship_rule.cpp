/*
 * Serves a relationship rule's two interfaces from one set of eight LONG members. The getters pass
 * a member to HandOutValue, and the short-named setters pass it to StoreRuleValue, which assigns
 * it unchecked and answers S_OK. The longer-named setters forward to the short ones, so a value
 * put through either name is read back by the same getter. No setter looks at another member, so
 * they can be called in any order.
 */
#include "classes/relationship_rule.h"

// The type is a constant, not a member, so no setter can change it.
HRESULT RelationshipRule::RuleType(LONG* type) { return HandOutValue(kRuleTypeRelationship, type); }

HRESULT RelationshipRule::DestClassID(LONG* id) { return HandOutValue(destClassId_, id); }
HRESULT RelationshipRule::SetDestClassID(LONG id) { return StoreRuleValue(destClassId_, id); }
HRESULT RelationshipRule::DestSubtype(LONG* subtype) { return HandOutValue(destSubtype_, subtype); }
HRESULT RelationshipRule::SetDestSubtype(LONG subtype) { return StoreRuleValue(destSubtype_, subtype); }
// Minimum and maximum are never compared: a minimum of 5 beside a maximum of 2 is stored as given.
// A stored -1 reads the same as a value never set.
HRESULT RelationshipRule::DestMinCard(LONG* cardinality) { return HandOutValue(destMinCard_, cardinality); }
HRESULT RelationshipRule::SetDestMinCard(LONG cardinality) { return StoreRuleValue(destMinCard_, cardinality); }
HRESULT RelationshipRule::DestMaxCard(LONG* cardinality) { return HandOutValue(destMaxCard_, cardinality); }
HRESULT RelationshipRule::SetDestMaxCard(LONG cardinality) { return StoreRuleValue(destMaxCard_, cardinality); }
HRESULT RelationshipRule::OriginClassID(LONG* id) { return HandOutValue(originClassId_, id); }
HRESULT RelationshipRule::SetOriginClassID(LONG id) { return StoreRuleValue(originClassId_, id); }
HRESULT RelationshipRule::OriginSubtype(LONG* subtype) { return HandOutValue(originSubtype_, subtype); }
HRESULT RelationshipRule::SetOriginSubtype(LONG subtype) { return StoreRuleValue(originSubtype_, subtype); }
HRESULT RelationshipRule::OriginMinCard(LONG* cardinality) { return HandOutValue(originMinCard_, cardinality); }
HRESULT RelationshipRule::SetOriginMinCard(LONG cardinality) { return StoreRuleValue(originMinCard_, cardinality); }
HRESULT RelationshipRule::OriginMaxCard(LONG* cardinality) { return HandOutValue(originMaxCard_, cardinality); }
HRESULT RelationshipRule::SetOriginMaxCard(LONG cardinality) { return StoreRuleValue(originMaxCard_, cardinality); }

// SetID writes the ID held by ValidationRuleOn, so ID answers this number afterwards.
HRESULT RelationshipRule::SetRuleID(LONG id) { return SetID(id); }
HRESULT RelationshipRule::SetOriginMinimumCardinality(LONG cardinality) { return SetOriginMinCard(cardinality); }
HRESULT RelationshipRule::SetOriginMaximumCardinality(LONG cardinality) { return SetOriginMaxCard(cardinality); }
// Forwarding keeps a single writer for the member: after SetDestinationClassID(7), DestClassID
// answers 7.
HRESULT RelationshipRule::SetDestinationClassID(LONG classId) { return SetDestClassID(classId); }
HRESULT RelationshipRule::SetDestinationSubtype(LONG subtype) { return SetDestSubtype(subtype); }
HRESULT RelationshipRule::SetDestinationMinimumCardinality(LONG cardinality) { return SetDestMinCard(cardinality); }
HRESULT RelationshipRule::SetDestinationMaximumCardinality(LONG cardinality) { return SetDestMaxCard(cardinality); }

ComObjectBase* CreateRelationshipRule(IUnknown* outer) { return CreateComObject<RelationshipRule>(outer); }
