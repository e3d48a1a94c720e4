// RelationshipRule: the creatable value object of a relationship rule (rule type 5): objects of one
// subtype of a relationship class's origin class may be related to objects of one subtype of its
// destination class, each side with a minimum and maximum count of related objects. It stores any
// value without a check and has no storage of its own: the dictionary loads a relationship class's
// rules from GDB_ValidRules and GDB_RelRules and fills each new rule through
// IRelationshipRuleDefinition (a second table over the same values); a class's validator reads them
// through IRelationshipRule (one table with IValidationRule). Holds no references. Not copyable; the
// creator's thread.
#pragma once

#include "classes/validation_rule_on.h"
#include "com/object_base.h"
#include "interfaces/rules.h"

class RelationshipRule final
    : public ValidationRuleOn<ComObject<IRelationshipRule, Via<IValidationRule, IRelationshipRule>,
                                        IRelationshipRuleDefinition>> {
 public:
  explicit RelationshipRule(IUnknown* outer) noexcept : ValidationRuleOn(outer, -1) {}

  // IValidationRule: category -1, rule ID -1 and an empty help string when new. RuleType: 5.
  HRESULT RuleType(LONG* type) override;

  // IRelationshipRule. Getters: E_POINTER for a null out-pointer; every class ID, subtype and
  // cardinality is -1 when new. Setters store any value: S_OK.
  HRESULT DestClassID(LONG* id) override;
  HRESULT SetDestClassID(LONG id) override;
  HRESULT DestSubtype(LONG* subtype) override;
  HRESULT SetDestSubtype(LONG subtype) override;
  HRESULT DestMinCard(LONG* cardinality) override;
  HRESULT SetDestMinCard(LONG cardinality) override;
  HRESULT DestMaxCard(LONG* cardinality) override;
  HRESULT SetDestMaxCard(LONG cardinality) override;
  HRESULT OriginClassID(LONG* id) override;
  HRESULT SetOriginClassID(LONG id) override;
  HRESULT OriginSubtype(LONG* subtype) override;
  HRESULT SetOriginSubtype(LONG subtype) override;
  HRESULT OriginMinCard(LONG* cardinality) override;
  HRESULT SetOriginMinCard(LONG cardinality) override;
  HRESULT OriginMaxCard(LONG* cardinality) override;
  HRESULT SetOriginMaxCard(LONG cardinality) override;

  // IRelationshipRuleDefinition: the same values under the dictionary's names (SetHelpString,
  // SetCategory, SetOriginClassID and SetOriginSubtype are the operations above).
  HRESULT SetRuleID(LONG id) override;
  HRESULT SetOriginMinimumCardinality(LONG cardinality) override;
  HRESULT SetOriginMaximumCardinality(LONG cardinality) override;
  HRESULT SetDestinationClassID(LONG classId) override;
  HRESULT SetDestinationSubtype(LONG subtype) override;
  HRESULT SetDestinationMinimumCardinality(LONG cardinality) override;
  HRESULT SetDestinationMaximumCardinality(LONG cardinality) override;

 private:
  ~RelationshipRule() override = default;

  LONG destClassId_ = -1;
  LONG destSubtype_ = -1;
  LONG originClassId_ = -1;
  LONG originSubtype_ = -1;
  LONG destMinCard_ = -1;
  LONG destMaxCard_ = -1;
  LONG originMinCard_ = -1;
  LONG originMaxCard_ = -1;
};

ComObjectBase* CreateRelationshipRule(IUnknown* outer);
