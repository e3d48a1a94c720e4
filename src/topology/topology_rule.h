// TopologyRule: the creatable value object of one rule of a topology (validation rule type 6): its
// rule type, its origin class and subtype (or all its subtypes) and, for two-class rule types, its
// destination class and subtype, with a name and a GUID text. Clients create and fill one and hand it
// to the topology's rule collection; the topology builds one per stored rule when it loads its rules.
// It only holds values and answers questions about them: it touches no database, checks no class and
// does not persist itself. Aggregatable; holds no references. Not copyable; the creator's thread.
//
// The topology rule is a value object: it checks only its rule type against the valid codes and
// leaves classes, subtypes and geometries to the topology that adds it. Choices:
// - One table of error kinds per rule type serves the rule and the topology. It gives type 0 all
//   three kinds (errors that mark deleted features of any shape); the rule, which never holds type 0,
//   answers it as a type outside the table (point only, E_FAIL), as it does any unknown code.
// - `IsEqual` counts a getter of the other rule that fails as a difference (it leaves no value to
//   compare), so a partial rule object never compares equal by accident.
// - The GUID operations are named `Guid` (`ITopologyRuleDefinition`) and `SetGuid`
//   (`ITopologyRuleCompare`), as on `IUID`: `GUID` is the type's name.
#pragma once

#include "classes/rule_base.h"
#include "com/object_base.h"
#include "interfaces/topology.h"
#include "wendle/string.h"

class TopologyRule final : public ComObjectOn<RuleObjectBase, Via<IValidationRule, RuleBase>,
                                              ITopologyRuleDefinition, ITopologyRuleCompare> {
 public:
  // A rule with rule ID -1, category -1, rule type -1, every class ID and subtype -1, empty name and
  // GUID, and every flag false.
  explicit TopologyRule(IUnknown* outer) noexcept : ComObjectOn(outer, kRuleTypeTopology) {}

  // ITopologyRuleDefinition. Getters: E_POINTER for a null out-pointer, nothing written; Name and
  // Guid hand out a new BSTR. Setters store any value: S_OK (SetName: E_OUTOFMEMORY, reported, with
  // the name unchanged).
  HRESULT Name(BSTR* name) override;
  HRESULT SetName(BSTR name) override;
  HRESULT Guid(BSTR* guid) override;
  HRESULT OriginClassID(LONG* classId) override;
  HRESULT SetOriginClassID(LONG classId) override;
  HRESULT OriginSubtype(LONG* subtype) override;
  // Also makes the origin subtype specified.
  HRESULT SetOriginSubtype(LONG subtype) override;
  HRESULT DestinationClassID(LONG* classId) override;
  HRESULT SetDestinationClassID(LONG classId) override;
  HRESULT DestinationSubtype(LONG* subtype) override;
  // Also makes the destination subtype specified.
  HRESULT SetDestinationSubtype(LONG subtype) override;
  HRESULT TopologyRuleType(LONG* ruleType) override;
  // A code outside the valid set (topology_rule_types.h) is refused with kInvalidTopologyRuleType,
  // reported against ITopologyRuleDefinition, and the rule type stays as it was.
  HRESULT SetTopologyRuleType(LONG ruleType) override;
  HRESULT AuxiliaryFlag(VARIANT_BOOL* flag) override;
  HRESULT SetAuxiliaryFlag(VARIANT_BOOL flag) override;
  // The error tables of the rule type (ErrorShapeKindsOfRuleType). E_POINTER for any null
  // out-pointer, nothing written. Type 0 (no rule a client makes) and types outside the table answer
  // point only and E_FAIL, unreported; type -1 (no type set) answers all three.
  HRESULT ErrorShapeTypes(VARIANT_BOOL* point, VARIANT_BOOL* line, VARIANT_BOOL* polygon) override;
  HRESULT AllOriginSubtypes(VARIANT_BOOL* all) override;
  // A non-zero value also makes the origin subtype unspecified; zero leaves that as it was.
  HRESULT SetAllOriginSubtypes(VARIANT_BOOL all) override;
  HRESULT AllDestinationSubtypes(VARIANT_BOOL* all) override;
  // A non-zero value also makes the destination subtype unspecified; zero leaves that as it was.
  HRESULT SetAllDestinationSubtypes(VARIANT_BOOL all) override;
  HRESULT OriginSubtypeSpecified(VARIANT_BOOL* specified) override;
  HRESULT DestinationSubtypeSpecified(VARIANT_BOOL* specified) override;

  // ITopologyRuleCompare. The out boolean is set false first; E_POINTER for a null out-pointer.
  // SetGuid stores the text (null reads as empty): S_OK; E_OUTOFMEMORY, reported, GUID unchanged.
  HRESULT SetGuid(BSTR guid) override;
  // Compares, in this order, rule type, origin class, origin subtype, destination class, destination
  // subtype and the two all-subtypes flags, read from `other` through its getters: S_OK and true
  // when all agree; S_FALSE and false at the first difference. A getter of `other` that fails counts
  // as a difference. E_POINTER for a null `other`.
  HRESULT IsEqual(ITopologyRuleDefinition* other, VARIANT_BOOL* equal) override;
  // True when (classId, subtype) is the origin pair or the destination pair; the all-subtypes flags
  // are not consulted. S_OK.
  HRESULT InvolvesClassSubtype(LONG classId, LONG subtype, VARIANT_BOOL* involves) override;
  // True when classId is the origin or the destination class. S_OK.
  HRESULT InvolvesClass(LONG classId, VARIANT_BOOL* involves) override;
  // RuleTypeMatchesDestination of the rule type. S_OK.
  HRESULT TypeFlag(VARIANT_BOOL* matchesDestination) override;

 private:
  ~TopologyRule() override = default;

  String name_;
  String guid_;
  LONG originClassId_ = -1;
  LONG originSubtype_ = -1;
  LONG destinationClassId_ = -1;
  LONG destinationSubtype_ = -1;
  LONG ruleType_ = -1;
  VARIANT_BOOL auxiliaryFlag_ = VARIANT_FALSE;
  VARIANT_BOOL allOriginSubtypes_ = VARIANT_FALSE;
  VARIANT_BOOL allDestinationSubtypes_ = VARIANT_FALSE;
  VARIANT_BOOL originSubtypeSpecified_ = VARIANT_FALSE;
  VARIANT_BOOL destinationSubtypeSpecified_ = VARIANT_FALSE;
};

ComObjectBase* CreateTopologyRule(IUnknown* outer);
