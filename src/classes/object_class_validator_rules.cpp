// ObjectClassValidator: adding, deleting and altering rules. Attribute rules live in GDB_ValidRules
// and GDB_AttrRules, written and deleted two rows at a time inside the dictionary's transaction
// bracket, so that a failed step leaves neither the tables nor the rule list half changed;
// connectivity rules go to the class's geometric network.
#include "classes/object_class_validator.h"

#include "com/error_codes.h"
#include "com/error_manager.h"
#include "dictionary/answer_out_of_memory.h"
#include "dictionary/dictionary_frame.h"
#include "dictionary/dictionary_transaction.h"
#include "dictionary/validation_rule_records.h"
#include "interfaces/fields.h"
#include "interfaces/network.h"
#include "wendle/bstring.h"
#include "wendle/variant.h"
#include "workspace/system_table_schema.h"

// ClassNetwork's S_FALSE is a success code that comes with an empty pointer. Turned into E_FAIL
// here, it is caught by the callers' FAILED tests before they use the network.
HRESULT ObjectClassValidator::RequireNetwork(InterfacePtr<IGeometricNetworkAccess>& network) {
  const HRESULT hr = ClassNetwork(network, nullptr);
  return hr == S_FALSE ? E_FAIL : hr;
}

// Adding.

HRESULT ObjectClassValidator::AddRule(IValidationRule* rule) {
  if (!rule) return E_POINTER;
  LONG type = 0;
  HRESULT hr = rule->RuleType(&type);
  if (FAILED(hr)) return hr;
  if (type == kRuleTypeAttribute) return AddAttributeRule(rule);
  // Relationship rules end here too: they are read from the relationship classes and are not kept
  // in this validator's list.
  if (type != kRuleTypeEdgeConnectivity && type != kRuleTypeJunctionConnectivity) return E_INVALIDARG;
  InterfacePtr<IGeometricNetworkAccess> network;
  if (FAILED(hr = RequireNetwork(network))) return hr;
  auto connectivityRule = InterfacePtr<IConnectivityRule>::ConstructQuery(rule);
  return connectivityRule ? network->AddConnectivityRule(connectivityRule.Get()) : E_NOINTERFACE;
}

HRESULT ObjectClassValidator::AddAttributeRule(IValidationRule* rule) {
  return AnswerOutOfMemory([&]() -> HRESULT {
    SystemTableInsert attrRules;
    HRESULT hr = attrRules.Open(workspace_, GDB_AttrRules::kTable);
    if (FAILED(hr)) return hr;
    DictionaryTransaction transaction;
    if (FAILED(hr = transaction.Begin(workspace_))) return hr;
    // A failed add gives the rule back the ID it came with (-1 for a new rule).
    LONG previousId = -1;
    if (FAILED(hr = rule->ID(&previousId))) return hr;
    // Commit is reached only when both rows are written, so a rule is stored with its two rows or
    // not at all.
    hr = WriteAttributeRuleRecords(rule, attrRules);
    if (SUCCEEDED(hr)) hr = transaction.Commit();
    // WriteAttributeRuleRecords may already have given the rule its new ID when a later insert or
    // the commit fails. Without the reset the caller's rule would carry the ID of a row that was
    // rolled back.
    if (FAILED(hr)) {
      transaction.Abort();
      rule->SetID(previousId);
      return hr;
    }
    // The rule joins the list after the commit, so the list does not get a rule whose rows were
    // undone. Detach hands the counted reference over to rules_, and DropRule releases it later.
    auto attributeRule = InterfacePtr<IAttributeRule>::ConstructQuery(rule);
    rules_.Add(attributeRule.Detach());
    return S_OK;
  });
}

HRESULT ObjectClassValidator::WriteAttributeRuleRecords(IValidationRule* rule, SystemTableInsert& attrRules) {
  auto attributeRule = InterfacePtr<IAttributeRule>::ConstructQuery(rule);
  if (!attributeRule) return E_FAIL;
  LONG subtype = 0;
  HRESULT hr = attributeRule->SubtypeCode(&subtype);
  if (FAILED(hr)) return hr;
  // A class with subtypes answers only its own codes; one without answers every code.
  auto subtypes = InterfacePtr<IClassSubtypes>::ConstructQuery(class_);
  BString subtypeName;
  if (!subtypes || FAILED(subtypes->SubtypeName(subtype, &subtypeName))) return E_FAIL;
  LONG type = 0, category = 0, newId = -1;
  BString help, field, domain;
  if (FAILED(hr = rule->RuleType(&type)) || FAILED(hr = rule->Category(&category)) ||
      FAILED(hr = rule->HelpString(&help)) || FAILED(hr = attributeRule->FieldName(&field)) ||
      FAILED(hr = attributeRule->DomainName(&domain)))
    return hr;
  // The GDB_ValidRules row goes first because its insert yields the ID that links the two tables.
  // If it answers 57, the rule's ID becomes 57 and the GDB_AttrRules row below gets RuleID 57.
  if (FAILED(hr = InsertValidRuleRecord(workspace_, classId_, type, category, help, &newId))) return hr;
  // Changes the caller's object before the second row is written; AddAttributeRule undoes it when
  // anything after this fails.
  if (FAILED(hr = rule->SetID(newId))) return hr;
  LONG attrRowId = -1;
  if (FAILED(hr = attrRules.Put(GDB_AttrRules::RuleID, Variant(int32_t(newId)))) ||
      FAILED(hr = attrRules.Put(GDB_AttrRules::FieldName, Variant::FromBSTR(field))) ||
      FAILED(hr = attrRules.Put(GDB_AttrRules::Subtype, Variant(int32_t(subtype)))) ||
      FAILED(hr = attrRules.Put(GDB_AttrRules::DomainName, Variant::FromBSTR(domain))))
    return hr;
  return attrRules.Insert(&attrRowId);
}

// Deleting.

HRESULT ObjectClassValidator::DeleteRule(IValidationRule* rule) {
  if (!rule) return E_POINTER;
  LONG type = 0;
  HRESULT hr = rule->RuleType(&type);
  if (FAILED(hr)) return hr;
  // Types other than this one and the two connectivity types go on to DeleteAttributeRule, which
  // looks for the ID in the list and answers E_FAIL when it is not there.
  if (type == kRuleTypeRelationship) return E_INVALIDARG;
  if (type != kRuleTypeEdgeConnectivity && type != kRuleTypeJunctionConnectivity) return DeleteAttributeRule(rule);
  InterfacePtr<IGeometricNetworkAccess> network;
  if (FAILED(hr = RequireNetwork(network))) return hr;
  auto connectivityRule = InterfacePtr<IConnectivityRule>::ConstructQuery(rule);
  return connectivityRule ? network->RemoveConnectivityRule(connectivityRule.Get()) : E_NOINTERFACE;
}

HRESULT ObjectClassValidator::DeleteAttributeRule(IValidationRule* rule) {
  LONG id = 0;
  HRESULT hr = rule->ID(&id);
  if (FAILED(hr)) return hr;
  LONG index = 0;
  // The match is by ID, not by pointer, so the caller may pass another object that stands for the
  // same rule. A listed rule that cannot tell its ID is passed over.
  for (; index < rules_.count; ++index) {
    LONG listed = 0;
    if (SUCCEEDED(rules_[index]->ID(&listed)) && listed == id) break;
  }
  if (index == rules_.count) return E_FAIL;
  // The field check gets the listed rule, not the caller's object, and runs before anything is
  // deleted. The list is changed last, so a failed delete leaves the rule in force.
  if (FAILED(hr = CheckFieldDeletable(rules_[index])) || FAILED(hr = DeleteRuleRecords(id))) return hr;
  DropRule(index);
  return S_OK;
}

// E_FAIL when the rule's field is missing from the class or is subtype-fixed (its domain may not
// vary by subtype); S_OK otherwise.
HRESULT ObjectClassValidator::CheckFieldDeletable(IAttributeRule* rule) {
  return AnswerOutOfMemory([&]() -> HRESULT {
    BString name;
    LONG position = -1;
    InterfacePtr<IFieldList> fields;
    InterfacePtr<IFieldDefinition> field;
    VARIANT_BOOL fixed = VARIANT_FALSE;
    // Each failure in this chain gives the same E_FAIL, so a caller cannot tell a missing field
    // from a fixed one. The order is needed: FindField fills the position that FieldAt takes, and
    // `field` must be tested before it is asked.
    if (FAILED(rule->FieldName(&name)) || FAILED(class_->FindField(name, &position)) || position < 0 ||
        FAILED(class_->Fields(fields.Reset())) || !fields || FAILED(fields->FieldAt(position, field.Reset())) ||
        !field || FAILED(field->IsSubtypeFixed(&fixed)) || fixed)
      return E_FAIL;
    return S_OK;
  });
}

// The two rows of a stored rule, GDB_ValidRules first, in one transaction bracket: S_OK; E_FAIL
// when a transaction cannot start; E_NOINTERFACE without the naming interfaces; the first failing
// statement (the bracket's own transaction aborted, so neither row is gone).
HRESULT ObjectClassValidator::DeleteRuleRecords(LONG ruleId) {
  DictionaryTransaction transaction;
  HRESULT hr = transaction.Begin(workspace_);
  if (FAILED(hr)) return hr;
  // Builds and runs one DELETE, with the table and column names as `names` gives them for the
  // workspace. For rule 57 the statement ends in "= 57"; the two calls below differ only in table
  // and ID column.
  auto deleteRow = [&](BSTR table, BSTR idColumn) {
    return ExecuteOnSystemTable(workspace_, table, [&](const QualifiedStatementNames& names) {
      String statement;
      statement.Format(u"DELETE FROM %s WHERE %s = %d", names.Table(), names.Column(idColumn), ruleId);
      return statement;
    });
  };
  // The second delete runs only after the first succeeded, and a failure returns before Commit.
  if (FAILED(hr = deleteRow(GDB_ValidRules::kTable, GDB_ValidRules::ID)) ||
      FAILED(hr = deleteRow(GDB_AttrRules::kTable, GDB_AttrRules::RuleID)))
    return hr;
  return transaction.Commit();
}

HRESULT ObjectClassValidator::DeleteSubtypeRules(LONG subtype) {
  // The index moves on only past a rule that stays, because DropRule brings the next rule to the
  // same index. Deleting subtype 2 from rules of subtypes 1, 2, 2, 3 drops index 1 twice and then
  // looks at the 3.
  for (LONG index = 0; index < rules_.count;) {
    LONG code = 0, id = -1;
    HRESULT hr = rules_[index]->SubtypeCode(&code);
    if (FAILED(hr)) return hr;
    if (code != subtype) {
      ++index;
      continue;
    }
    // Rules taken from default domains have ID -1 and no stored rows, so they are just dropped
    // from the list. For a stored rule the rows go first, and a failure keeps it and the rules
    // after it listed.
    if (FAILED(hr = rules_[index]->ID(&id)) || (id >= 0 && FAILED(hr = DeleteRuleRecords(id)))) return hr;
    DropRule(index);
  }
  InterfacePtr<IGeometricNetworkAccess> network;
  const HRESULT hr = ClassNetwork(network, nullptr);
  // S_FALSE means there is no network to clean up, which is a success here, unlike in
  // RequireNetwork.
  if (hr != S_OK) return FAILED(hr) ? hr : S_OK;
  auto maintenance = InterfacePtr<INetworkRuleValidation>::ConstructQuery(network.Get());
  return maintenance ? maintenance->RemoveSubtypeRules(classId_, subtype) : E_NOINTERFACE;
}

// Altering.

HRESULT ObjectClassValidator::AlterRule(IValidationRule* rule) {
  if (!rule) return E_POINTER;
  LONG type = 0;
  HRESULT hr = rule->RuleType(&type);
  if (FAILED(hr)) return hr;
  if (type != kRuleTypeEdgeConnectivity && type != kRuleTypeJunctionConnectivity)
    return ReportError(kAlterRuleTypeNotSupported, &IID_IClassValidation, nullptr);
  // Asked before RequireNetwork so that a class that is no network class gets the specific error.
  // A network class that has no network still ends in RequireNetwork's E_FAIL.
  if (!InterfacePtr<INetworkFeatureClass>::ConstructQuery(class_))
    return ReportError(kConnectivityRulesNotSupported, &IID_IClassValidation, nullptr);
  InterfacePtr<IGeometricNetworkAccess> network;
  if (FAILED(hr = RequireNetwork(network))) return hr;
  auto maintenance = InterfacePtr<INetworkMaintenance>::ConstructQuery(network.Get());
  return maintenance ? maintenance->AlterConnectivityRule(rule) : E_NOINTERFACE;
}
