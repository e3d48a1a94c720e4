// The rules family: the interfaces through which the library builds and reads the validation rules
// a geodatabase keeps in GDB_ValidRules and its per-kind rule tables: the common IValidationRule,
// the dictionary's filling of a relationship rule, and a junction connectivity rule's values
// (IJunctionConnectRule, IJunctionConnectRuleDefault), the connectivity rules' IConnectivityRule and
// an edge connectivity rule's IEdgeConnectionRule, an attribute rule's IAttributeRuleSettings, a
// relationship rule's IRelationshipRule and a spatial rule's ISpatialRule, and the rule type codes.
// Declarations only; the rule classes are created by class ID (src/com/class_ids.h). One thread.
#pragma once

#include "ole/unknown.h"
#include "ole/variant.h"

// The rule types: IValidationRule::RuleType and the RuleType column of GDB_ValidRules. The spatial
// rule answers the attribute rules' code; 4 is answered by no class.
inline constexpr LONG kRuleTypeAttribute = 1;
inline constexpr LONG kRuleTypeEdgeConnectivity = 2;
inline constexpr LONG kRuleTypeJunctionConnectivity = 3;
inline constexpr LONG kRuleTypeRelationship = 5;
inline constexpr LONG kRuleTypeTopology = 6;

// How the dictionary fills a new relationship rule (class RelationshipRule): each setter stores its
// value and answers S_OK; SetHelpString copies the text (null allowed).
KES_INTERFACE(IRelationshipRuleDefinition, "57d66452-eb34-455e-a52c-0b7cb022255c");
struct IRelationshipRuleDefinition : IUnknown {
  virtual HRESULT SetRuleID(LONG id) = 0;
  virtual HRESULT SetHelpString(BSTR helpString) = 0;
  virtual HRESULT SetCategory(LONG category) = 0;
  virtual HRESULT SetOriginClassID(LONG classId) = 0;
  virtual HRESULT SetOriginSubtype(LONG subtype) = 0;
  virtual HRESULT SetOriginMinimumCardinality(LONG cardinality) = 0;
  virtual HRESULT SetOriginMaximumCardinality(LONG cardinality) = 0;
  virtual HRESULT SetDestinationClassID(LONG classId) = 0;
  virtual HRESULT SetDestinationSubtype(LONG subtype) = 0;
  virtual HRESULT SetDestinationMinimumCardinality(LONG cardinality) = 0;
  virtual HRESULT SetDestinationMaximumCardinality(LONG cardinality) = 0;
};

// What every validation rule answers, in table order: its category, help text and ID (the ID of its
// GDB_ValidRules row, -1 while not stored) with their setters, and its rule type (1 attribute, 2 edge
// connectivity, 3 junction connectivity, 5 relationship, 6 topology; fixed per class). Getters answer
// E_POINTER for a null out-pointer; HelpString hands out a new BSTR the caller frees.
KES_INTERFACE(IValidationRule, "1b1ed876-be4b-4506-aa18-28d4d680e775");
struct IValidationRule : IUnknown {
  virtual HRESULT Category(LONG* category) = 0;
  virtual HRESULT SetCategory(LONG category) = 0;
  virtual HRESULT HelpString(BSTR* helpString) = 0;
  virtual HRESULT SetHelpString(BSTR helpString) = 0;
  virtual HRESULT ID(LONG* id) = 0;
  virtual HRESULT SetID(LONG id) = 0;
  virtual HRESULT RuleType(LONG* type) = 0;
};

// A connectivity rule of a geometric network (edge or junction rule): IValidationRule and nothing
// more; the class's validator hands its connectivity rules to the network through it. Also called
// IConnectionRule.
KES_INTERFACE(IConnectivityRule, "8b43eef2-1086-4376-8804-73b99fe2e26e");
struct IConnectivityRule : IValidationRule {};
using IConnectionRule = IConnectivityRule;

// An edge connectivity rule of a geometric network (class EdgeConnectivityRule, rule type 2): edges
// of one class and subtype may connect to edges of another through the junctions listed (class ID,
// subtype; at most 64, duplicates kept), one of which is the default junction. A value holder: getters
// answer E_POINTER for a null out-pointer, setters store the value and answer S_OK. The junction
// getters answer E_INVALIDARG for an index outside 0 .. count - 1; AddJunction appends (E_INVALIDARG
// when 64 are held); ContainsJunction answers S_OK with whether a junction has both values.
KES_INTERFACE(IEdgeConnectionRule, "8663ca9c-7d8d-4a24-9107-c22cab7ab3ac");
struct IEdgeConnectionRule : IConnectivityRule {
  virtual HRESULT DefaultJunctionClassID(LONG* id) = 0;
  virtual HRESULT SetDefaultJunctionClassID(LONG id) = 0;
  virtual HRESULT DefaultJunctionSubtype(LONG* subtype) = 0;
  virtual HRESULT SetDefaultJunctionSubtype(LONG subtype) = 0;
  virtual HRESULT FromEdgeClassID(LONG* id) = 0;
  virtual HRESULT SetFromEdgeClassID(LONG id) = 0;
  virtual HRESULT FromEdgeSubtype(LONG* subtype) = 0;
  virtual HRESULT SetFromEdgeSubtype(LONG subtype) = 0;
  virtual HRESULT ToEdgeClassID(LONG* id) = 0;
  virtual HRESULT SetToEdgeClassID(LONG id) = 0;
  virtual HRESULT ToEdgeSubtype(LONG* subtype) = 0;
  virtual HRESULT SetToEdgeSubtype(LONG subtype) = 0;
  virtual HRESULT JunctionCount(LONG* count) = 0;
  virtual HRESULT JunctionClassID(LONG index, LONG* id) = 0;
  virtual HRESULT JunctionSubtype(LONG index, LONG* subtype) = 0;
  virtual HRESULT AddJunction(LONG classId, LONG subtype) = 0;
  virtual HRESULT ContainsJunction(LONG classId, LONG subtype, VARIANT_BOOL* contains) = 0;
  virtual HRESULT Junction(LONG index, LONG* classId, LONG* subtype) = 0;
};

// A junction connectivity rule of a geometric network (class JunctionConnectivityRule, rule type 3):
// an edge class and subtype may connect to a junction class and subtype, with minimum and maximum
// cardinalities on each side (-1 to 1000000; a setter refuses another value, reporting 0x80041653,
// and keeps the old one). The class-ID setters refuse a negative ID with E_INVALIDARG. The
// dictionary reads a rule's values to store and find it in GDB_JnConnRules. Getters answer E_POINTER
// for a null out-pointer. A connectivity rule: the same table answers IConnectivityRule.
KES_INTERFACE(IJunctionConnectRule, "96f6f07e-3547-4207-9f91-07e6ddb7418c");
struct IJunctionConnectRule : IConnectivityRule {
  virtual HRESULT EdgeClassID(LONG* id) = 0;
  virtual HRESULT SetEdgeClassID(LONG id) = 0;
  virtual HRESULT EdgeSubtype(LONG* subtype) = 0;
  virtual HRESULT SetEdgeSubtype(LONG subtype) = 0;
  virtual HRESULT EdgeMinCard(LONG* cardinality) = 0;
  virtual HRESULT SetEdgeMinCard(LONG cardinality) = 0;
  virtual HRESULT EdgeMaxCard(LONG* cardinality) = 0;
  virtual HRESULT SetEdgeMaxCard(LONG cardinality) = 0;
  virtual HRESULT JunctionClassID(LONG* id) = 0;
  virtual HRESULT SetJunctionClassID(LONG id) = 0;
  virtual HRESULT JunctionSubtype(LONG* subtype) = 0;
  virtual HRESULT SetJunctionSubtype(LONG subtype) = 0;
  virtual HRESULT JunctionMinCard(LONG* cardinality) = 0;
  virtual HRESULT SetJunctionMinCard(LONG cardinality) = 0;
  virtual HRESULT JunctionMaxCard(LONG* cardinality) = 0;
  virtual HRESULT SetJunctionMaxCard(LONG cardinality) = 0;
};

// The whole table of a junction connectivity rule: IJunctionConnectRule and whether the junction is
// the edge's default one (the 16-bit value stored as given; GDB_JnConnRules.IsDefault is 1 exactly
// for VARIANT_TRUE). The same object answers both interfaces.
KES_INTERFACE(IJunctionConnectRuleDefault, "7571aec2-c645-4b8d-b2be-1e35085ef791");
struct IJunctionConnectRuleDefault : IJunctionConnectRule {
  virtual HRESULT IsDefault(VARIANT_BOOL* isDefault) = 0;
  virtual HRESULT SetIsDefault(VARIANT_BOOL isDefault) = 0;
};
using IJunctionConnectRuleEx = IJunctionConnectRuleDefault;

struct IRowValues;  // interfaces/rows.h

// An attribute rule (class AttributeRule, rule type 1): for the objects of one subtype, one field's
// value must belong to a domain, named here. Setters store the value and answer S_OK; text getters
// hand out new BSTRs. Validate asks the row's class for the domain of the field under the row's
// subtype and that domain for the row's value: S_OK valid, S_FALSE not (the message written then,
// unless the message out-pointer is null), or a failure.
KES_INTERFACE(IAttributeRuleSettings, "c038ef67-69b4-495e-b8d5-70dd7696fa1d");
struct IAttributeRuleSettings : IValidationRule {
  virtual HRESULT DomainName(BSTR* name) = 0;
  virtual HRESULT SetDomainName(BSTR name) = 0;
  virtual HRESULT FieldName(BSTR* name) = 0;
  virtual HRESULT SetFieldName(BSTR name) = 0;
  virtual HRESULT SubtypeCode(LONG* code) = 0;
  virtual HRESULT SetSubtypeCode(LONG code) = 0;
  virtual HRESULT Validate(IRowValues* row, BSTR* message, VARIANT_BOOL* valid) = 0;
};
using IAttributeRule = IAttributeRuleSettings;

// A relationship rule (class RelationshipRule, rule type 5): objects of one subtype of a relationship
// class's origin class may be related to objects of one subtype of its destination class, with a
// minimum and maximum count of related objects on each side (-1 at both ends of a range: the range
// of the relationship class's cardinality). The destination properties come before the origin ones.
// Getters answer E_POINTER for a null out-pointer; setters store any value and answer S_OK.
KES_INTERFACE(IRelationshipRule, "06904022-7ece-4afd-881f-3e683a914b32");
struct IRelationshipRule : IValidationRule {
  virtual HRESULT DestClassID(LONG* id) = 0;
  virtual HRESULT SetDestClassID(LONG id) = 0;
  virtual HRESULT DestSubtype(LONG* subtype) = 0;
  virtual HRESULT SetDestSubtype(LONG subtype) = 0;
  virtual HRESULT DestMinCard(LONG* cardinality) = 0;
  virtual HRESULT SetDestMinCard(LONG cardinality) = 0;
  virtual HRESULT DestMaxCard(LONG* cardinality) = 0;
  virtual HRESULT SetDestMaxCard(LONG cardinality) = 0;
  virtual HRESULT OriginClassID(LONG* id) = 0;
  virtual HRESULT SetOriginClassID(LONG id) = 0;
  virtual HRESULT OriginSubtype(LONG* subtype) = 0;
  virtual HRESULT SetOriginSubtype(LONG subtype) = 0;
  virtual HRESULT OriginMinCard(LONG* cardinality) = 0;
  virtual HRESULT SetOriginMinCard(LONG cardinality) = 0;
  virtual HRESULT OriginMaxCard(LONG* cardinality) = 0;
  virtual HRESULT SetOriginMaxCard(LONG cardinality) = 0;
};

// A spatial rule (class SpatialRule; it answers rule type 1, the attribute rules' code): a holder of
// five parameters that nothing in the library interprets or stores. Getters answer E_POINTER for a
// null out-pointer; the value getters hand out a copy (VariantCopy, its failure answered) and the
// value setters copy the argument in (VariantCopy's result answered); the other setters store the
// value and answer S_OK. ReservedOperation answers E_NOTIMPL.
KES_INTERFACE(ISpatialRule, "edcc1e67-2f42-4b08-8824-56acfdd0a4bb");
struct ISpatialRule : IValidationRule {
  virtual HRESULT RealParameter(double* value) = 0;
  virtual HRESULT SetRealParameter(double value) = 0;
  virtual HRESULT FirstIntegerParameter(LONG* value) = 0;
  virtual HRESULT SetFirstIntegerParameter(LONG value) = 0;
  virtual HRESULT SecondValueParameter(VARIANT* value) = 0;
  virtual HRESULT SetSecondValueParameter(VARIANT value) = 0;
  virtual HRESULT SecondIntegerParameter(LONG* value) = 0;
  virtual HRESULT SetSecondIntegerParameter(LONG value) = 0;
  virtual HRESULT FirstValueParameter(VARIANT* value) = 0;
  virtual HRESULT SetFirstValueParameter(VARIANT value) = 0;
  virtual HRESULT ReservedOperation(LONG first, LONG second, VARIANT* third) = 0;
};
