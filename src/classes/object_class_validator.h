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

class String;             // wendle/string.h
class SystemTableInsert;  // dictionary/dictionary_frame.h
struct IClassExtensionValidation;  // interfaces/class_extensions.h
struct IGeometricNetworkAccess;    // interfaces/network.h
struct INetworkRuleValidation;     // interfaces/network.h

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
  // Set validations (object_class_validator_validation.cpp): every row goes through the row checks
  // (subtype, attribute rules, network, extension, relationships) and the invalid ones are gathered.
  // ValidateSearch searches the class with `filter` (null: every row, all fields) and
  // ValidateSelection searches `selection`; both put the object IDs of the invalid rows into a new
  // empty selection of the class in `selectionContainer` (the class's select, type 3, option 3).
  // ValidateSet puts the invalid objects of `objects` into a new object set. E_POINTER for a null
  // out-pointer (or a null selection or set); the first failing call, the selection made so far
  // left in *invalid.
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
  // The attribute rules of the row's subtype (and of `fieldName` ignoring case) that the row breaks,
  // in list order; InvalidRules adds the relationship rules whose count of related objects the row
  // breaks. No subtype, network or extension check. E_POINTER; the first failing call.
  HRESULT InvalidRules(IUnknown* row, IEnumValidationRule** rules) override;
  HRESULT InvalidRulesByField(IUnknown* row, BSTR fieldName, IEnumValidationRule** rules) override;
  // Binds the validator (class and workspace not counted) and loads the rules (appending to the
  // list; call once). The subtype question's failure; E_NOINTERFACE for a workspace without its
  // naming interfaces (class with subtypes); the first failing read (the rules read before stay).
  // A query that cannot be evaluated loads nothing (S_OK, its error information cleared).
  HRESULT Initialize(IWorkspace* workspace, IRowTable* objectClass, LONG classId) override;
  // Validates `row` in this order, stopping at the first failure: its subtype code among the class's
  // ("Invalid subtype code."), the attribute rules of its subtype in list order (the rule's message),
  // the network's feature check of a network class (its message), the class's relationship classes
  // (messages 274, 275, 289-291) and the class extension (its message). S_OK with *valid FALSE and
  // *message (a new BSTR; null when valid; `message` may be null) for an invalid row; E_POINTER for a
  // null `valid` or row; the first failing call (the message and flag as the steps before left them).
  HRESULT ValidateRow(IUnknown* row, BSTR* message, VARIANT_BOOL* valid) override;
  // As ValidateRow for one field: the subtype, the rules of the field, the extension's field check.
  HRESULT ValidateField(IUnknown* row, BSTR fieldName, BSTR* message, VARIANT_BOOL* valid) override;

  // The subtype code of `row` (ISubtypedRow; E_NOINTERFACE without it).
  static HRESULT RowSubtypeCode(IUnknown* row, LONG* code);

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

  // Row and set validation (object_class_validator_validation.cpp).
  struct SetChecks;  // what the set validations ask of the class once
  // Steps 1 to 3 of a row's validation: *valid TRUE, the row's subtype code, and *valid FALSE with
  // "Invalid subtype code." in *text when the class's subtypes lack it.
  HRESULT CheckSubtype(IUnknown* row, LONG* subtype, String* text, VARIANT_BOOL* valid);
  // ValidateRow (`fieldName` null) and ValidateField (the field's rules and the extension's field
  // check only).
  HRESULT CheckRow(IUnknown* row, BSTR fieldName, BSTR* message, VARIANT_BOOL* valid);
  // Lets each rule of `subtype` (and of `fieldName` ignoring case, when given) validate `row` in list
  // order. Without `broken` it stops at the first rule that clears *valid (its message in *message);
  // with `broken` it collects (counted) every rule that does.
  HRESULT CheckAttributeRules(IRowValues* row, LONG subtype, BSTR fieldName, BSTR* message, VARIANT_BOOL* valid,
                              BaseArray<IValidationRule*>* broken);
  // The network's feature check of a network class whose feature type is not 1: S_OK with it,
  // S_FALSE (empty) when the class has none to ask.
  HRESULT NetworkValidation(InterfacePtr<INetworkRuleValidation>& network);
  // The class extension's checks: S_OK with them, S_FALSE (empty) when the class has no extension
  // answering them.
  HRESULT ExtensionValidation(InterfacePtr<IClassExtensionValidation>& extension);
  HRESULT InvalidRulesOf(IUnknown* row, BSTR fieldName, IEnumValidationRule** rules);
  HRESULT PrepareSetChecks(SetChecks& checks);
  // Whether `row` fails one of the set validations' checks (the extension before the relationships).
  HRESULT CheckRowForSet(SetChecks& checks, IUnknown* row, bool* invalid);
  // The relationship check of a set's row, passed over (valid) once the class was found to have no
  // relationship classes.
  HRESULT CheckRelationshipsForSet(SetChecks& checks, IUnknown* row, LONG subtype, VARIANT_BOOL* valid);
  HRESULT ValidateCursorRows(IRowCursor* cursor, IWorkspace* selectionContainer, IObjectIdSelection** invalid);

  // The check of a row's related objects against the rules of the class's relationship classes
  // (object_class_validator_relationships.cpp). Without `broken` it stops at the first relationship
  // class the row fails, its message in *text; with `broken` it goes through every relationship
  // class, builds no message and collects (counted) the relationship rules whose count the row
  // breaks. *valid FALSE when the row fails one.
  HRESULT CheckRelationshipRules(IUnknown* row, LONG subtype, String* text, VARIANT_BOOL* valid,
                                 BaseArray<IValidationRule*>* broken);

  LONG classId_ = -1;
  IRowTable* class_ = nullptr;      // not counted: the class owns the validator
  IWorkspace* workspace_ = nullptr;  // not counted
  BaseArray<IAttributeRule*> rules_;  // counted
};

ComObjectBase* CreateObjectClassValidator(IUnknown* outer);
