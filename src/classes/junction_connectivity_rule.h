// JunctionConnectivityRule: the creatable value object of a junction connectivity rule of a
// geometric network (rule type 3): edges of one class and subtype may connect to junctions of one
// class and subtype, with minimum and maximum cardinalities on the edge side and on the junction
// side, and whether that junction is the edge's default one. It checks values as they are set and
// neither reads nor writes storage: the network keeps its rules in GDB_ValidRules and
// GDB_JnConnRules, and a class's validator lists them. One table answers IValidationRule,
// IConnectivityRule, IJunctionConnectRule and IJunctionConnectRuleDefault (= IJunctionConnectRuleEx).
// Holds no references. Not copyable; the creator's thread.
#pragma once

#include "classes/validation_rule_on.h"
#include "com/object_base.h"
#include "interfaces/rules.h"

class JunctionConnectivityRule final
    : public ValidationRuleOn<ComObject<IJunctionConnectRuleDefault,
                                        Via<IJunctionConnectRule, IJunctionConnectRuleDefault>,
                                        Via<IConnectivityRule, IJunctionConnectRuleDefault>,
                                        Via<IValidationRule, IJunctionConnectRuleDefault>>> {
 public:
  // The cardinalities a setter accepts.
  static constexpr LONG kMinCardinality = -1;
  static constexpr LONG kMaxCardinality = 1000000;

  explicit JunctionConnectivityRule(IUnknown* outer) noexcept : ValidationRuleOn(outer, -1) {}

  // IValidationRule: category -1, rule ID -1 and an empty help string when new. RuleType: 3.
  HRESULT RuleType(LONG* type) override;

  // IJunctionConnectRule. Getters: E_POINTER for a null out-pointer; every class ID, subtype and
  // cardinality is -1 when new. The class-ID setters refuse a negative ID with E_INVALIDARG
  // (unreported); the cardinality setters refuse a value outside -1 .. 1000000 with
  // kConnectivityRuleCardinalityInvalid, reported against IJunctionConnectRule (minimum and maximum
  // are not compared); a refused value leaves the old one. Subtypes take any value. Else S_OK.
  HRESULT EdgeClassID(LONG* id) override;
  HRESULT SetEdgeClassID(LONG id) override;
  HRESULT EdgeSubtype(LONG* subtype) override;
  HRESULT SetEdgeSubtype(LONG subtype) override;
  HRESULT EdgeMinCard(LONG* cardinality) override;
  HRESULT SetEdgeMinCard(LONG cardinality) override;
  HRESULT EdgeMaxCard(LONG* cardinality) override;
  HRESULT SetEdgeMaxCard(LONG cardinality) override;
  HRESULT JunctionClassID(LONG* id) override;
  HRESULT SetJunctionClassID(LONG id) override;
  HRESULT JunctionSubtype(LONG* subtype) override;
  HRESULT SetJunctionSubtype(LONG subtype) override;
  HRESULT JunctionMinCard(LONG* cardinality) override;
  HRESULT SetJunctionMinCard(LONG cardinality) override;
  HRESULT JunctionMaxCard(LONG* cardinality) override;
  HRESULT SetJunctionMaxCard(LONG cardinality) override;

  // IJunctionConnectRuleDefault: the 16-bit value stored as given (0 when new): S_OK; E_POINTER.
  HRESULT IsDefault(VARIANT_BOOL* isDefault) override;
  HRESULT SetIsDefault(VARIANT_BOOL isDefault) override;

 private:
  ~JunctionConnectivityRule() override = default;

  LONG edgeClassId_ = -1;
  LONG edgeSubtype_ = -1;
  LONG junctionClassId_ = -1;
  LONG junctionSubtype_ = -1;
  LONG edgeMinCard_ = -1;
  LONG edgeMaxCard_ = -1;
  LONG junctionMinCard_ = -1;
  LONG junctionMaxCard_ = -1;
  VARIANT_BOOL isDefault_ = VARIANT_FALSE;
};

ComObjectBase* CreateJunctionConnectivityRule(IUnknown* outer);
