// ObjectClassValidator: the creatable keeper of one object class's attribute rules and the checker
// of its rows. The object class makes it by class ID on first need, binds it once with Initialize
// (workspace, the class's IRowTable, class ID) and forwards IClassValidation (= IClassValidationEx)
// and IClassRowValidation to it. It holds the class's attribute rules (counted IAttributeRule
// references, in load and insertion order): read from GDB_AttrRules joined to GDB_ValidRules for a
// class with subtypes, taken from the class's default domains (rule ID -1) for one without.
// Relationship rules are always asked of the class's relationship classes and connectivity rules of
// its geometric network. The class and workspace are kept without references (the class owns the
// validator). Not copyable; the class's thread.
//
// Files: the model, loading and rule queries here (object_class_validator.cpp); adding, deleting and
// altering rules in object_class_validator_rules.cpp; row and set validation in
// object_class_validator_validation.cpp.
#pragma once

#include "com/base_array.h"
#include "com/interface_ptr.h"
#include "com/object_base.h"
#include "interfaces/classes.h"
#include "interfaces/rows.h"
#include "interfaces/rules.h"

class SystemTableInsert;  // dictionary/dictionary_frame.h
struct IGeometricNetworkAccess;  // interfaces/network.h

class ObjectClassValidator final : public ComObject<IClassValidation, IClassRowValidation> {
 public:
  explicit ObjectClassValidator(IUnknown* outer) noexcept : ComObjectOn(outer) {}
  ObjectClassValidator(const ObjectClassValidator&) = delete;
  ObjectClassValidator& operator=(const ObjectClassValidator&) = delete;

  // IClassValidation. Every out-pointer: E_POINTER when null; enumerators are new rule enumerators
  // over counted copies.
  // Rules: the attribute rules, then the rules of every relationship class of the class (either
  // role), then, for a network class, the network's connectivity rules that name this class. The
  // first failing call is answered and no enumerator is made.
  HRESULT Rules(IEnumValidationRule** rules) override;
  // The attribute rules whose field name equals `fieldName` ignoring case, in list order.
  HRESULT RulesByField(BSTR fieldName, IEnumValidationRule** rules) override;
  // The attribute rules of `subtype`, the relationship rules naming (class, subtype) as origin or
  // destination, and the network's rules of (class, subtype) that name it as Rules filters them.
  HRESULT RulesBySubtype(LONG subtype, IEnumValidationRule** rules) override;
  // By rule type: 1 writes the GDB_ValidRules and GDB_AttrRules rows in one transaction (started
  // only when none runs) and appends the rule, whose ID becomes its GDB_ValidRules ID; 2 and 3 go
  // to the class's network. S_OK; E_POINTER; E_INVALIDARG for other types; E_FAIL for a subtype
  // code the class lacks, a rule without IAttributeRule, a class without network, a transaction
  // that cannot start; E_NOINTERFACE for a workspace without its naming interfaces; the callee's
  // failure. A failed add leaves the list, the tables and the rule's ID as they were.
  HRESULT AddRule(IValidationRule* rule) override;
  // By rule type: 2 and 3 go to the network; 5 is E_INVALIDARG; others delete the list's rule of
  // the same ID: E_FAIL when none, when its field is missing or subtype-fixed; both system-table
  // rows are deleted in one transaction (started only when none runs) and the rule leaves the list
  // only after that succeeded.
  HRESULT DeleteRule(IValidationRule* rule) override;
  // Row and set validation (object_class_validator_validation.cpp).
  HRESULT ValidateSearch(IRowFilter* filter, IWorkspace* selectionContainer, IObjectIdSelection** invalid) override;
  HRESULT ValidateSelection(IObjectIdSelection* selection, IWorkspace* selectionContainer,
                            IObjectIdSelection** invalid) override;
  HRESULT ValidateSet(IObjectSet* objects, IObjectSet** invalid) override;
  // Hands a connectivity rule (type 2 or 3) to the network's AlterConnectivityRule. Other types
  // report kAlterRuleTypeNotSupported, a class without network kConnectivityRulesNotSupported (both
  // with IClassValidationEx's ID).
  HRESULT AlterRule(IValidationRule* rule) override;

  // IClassRowValidation.
  // In memory only: replaces the first rule of the same field (ignoring case) and appends `rule`
  // (counted). S_OK; E_POINTER; E_NOINTERFACE for a rule without IAttributeRule.
  HRESULT PutFieldRule(IValidationRule* rule) override;
  // In memory only: drops the first rule of `fieldName` (ignoring case). S_OK, also for none.
  HRESULT RemoveFieldRule(BSTR fieldName) override;
  // The class's own default-domain rules (its IClassRowValidation::DefaultDomainRules).
  HRESULT DefaultDomainRules(IEnumValidationRule** rules) override;
  // *result FALSE (when given); E_NOTIMPL.
  HRESULT ReservedCheck(VARIANT first, VARIANT second, VARIANT third, VARIANT_BOOL* result) override;
  // Deletes the rules of `subtype` in list order (their system-table rows first, for stored rules,
  // each rule in its own transaction bracket; the first failure answered, the rules not yet
  // deleted kept), then asks the network, when the class has one, to remove the subtype's
  // connectivity rules and answers that.
  HRESULT DeleteSubtypeRules(LONG subtype) override;
  HRESULT InvalidRules(IUnknown* row, IEnumValidationRule** rules) override;
  HRESULT InvalidRulesByField(IUnknown* row, BSTR fieldName, IEnumValidationRule** rules) override;
  // Binds the validator (class and workspace not counted) and loads the rules (appending to the
  // list; call once). The subtype question's failure; E_NOINTERFACE for a workspace without its
  // naming interfaces (class with subtypes); the first failing read (the rules read before stay).
  // A query that cannot be evaluated loads nothing (S_OK, its error information cleared).
  HRESULT Initialize(IWorkspace* workspace, IRowTable* objectClass, LONG classId) override;
  HRESULT ValidateRow(IUnknown* row, BSTR* message, VARIANT_BOOL* valid) override;
  HRESULT ValidateField(IUnknown* row, BSTR fieldName, BSTR* message, VARIANT_BOOL* valid) override;

 private:
  ~ObjectClassValidator() override;

  // Loading (object_class_validator.cpp).
  HRESULT TakeDefaultDomainRules();
  HRESULT ReadStoredRules();
  HRESULT AppendStoredRule(IStoredRow* row, const LONG* positions);

  // Rule queries. `subtype` is kAnySubtype for the class-wide lists.
  static constexpr LONG kAnySubtype = LONG(0x80000000);
  HRESULT CollectRelationshipRules(LONG subtype, BaseArray<IValidationRule*>& found);
  HRESULT CollectNetworkRules(LONG subtype, BaseArray<IValidationRule*>& found);
  // Whether a network rule concerns this class (and subtype) of the given end kind.
  HRESULT NetworkRuleConcerns(IValidationRule* rule, LONG subtype, bool edgeClass, bool* concerns);
  // The class's network: S_OK with it, S_FALSE (empty) when the class is no network class or has
  // no network; `edgeClass` (may be null) tells whether its feature type is 8 or 10.
  HRESULT ClassNetwork(InterfacePtr<IGeometricNetworkAccess>& network, bool* edgeClass);
  // The list's index of the first rule whose field name equals `fieldName` ignoring case, or -1.
  LONG IndexOfFieldRule(BSTR fieldName);
  // Releases and removes the list's rule at `index`.
  void DropRule(LONG index);

  // Changes (object_class_validator_rules.cpp).
  HRESULT AddAttributeRule(IValidationRule* rule);
  HRESULT WriteAttributeRuleRecords(IValidationRule* rule, SystemTableInsert& attrRules);
  HRESULT DeleteAttributeRule(IValidationRule* rule);
  HRESULT CheckFieldDeletable(IAttributeRule* rule);
  HRESULT DeleteRuleRecords(LONG ruleId);
  // The network of a class that must have one for connectivity rules: E_FAIL when it has none.
  HRESULT RequireNetwork(InterfacePtr<IGeometricNetworkAccess>& network);

  LONG classId_ = -1;
  IRowTable* class_ = nullptr;      // not counted: the class owns the validator
  IWorkspace* workspace_ = nullptr;  // not counted
  BaseArray<IAttributeRule*> rules_;  // counted
};

ComObjectBase* CreateObjectClassValidator(IUnknown* outer);
