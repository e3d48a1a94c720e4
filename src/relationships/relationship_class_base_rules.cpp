// RelationshipClassBase: the class's relationship rules. Each rule is one GDB_ValidRules row (its
// identity) and one GDB_RelRules row (subtypes and cardinalities) whose RuleID is the first row's
// object ID; the class holds the rules it loaded and those added since, in that order.
#include <new>

#include "com/array_enumerator.h"
#include "dictionary/dictionary_frame.h"
#include "interfaces/enumerators.h"
#include "relationships/relationship_class_base.h"
#include "wendle/variant.h"
#include "workspace/system_table_schema.h"

namespace {

// The rule type of `rule`: S_OK when it is a relationship rule; the getter's failure; E_INVALIDARG
// for any other type.
HRESULT RequireRelationshipRule(IValidationRule* rule) {
  LONG type = 0;
  const HRESULT hr = rule->RuleType(&type);
  if (FAILED(hr)) return hr;
  return type == kRuleTypeRelationship ? S_OK : E_INVALIDARG;
}

// The ID of the held rule `held` (through its IValidationRule): S_OK or the failure of either step.
HRESULT HeldRuleId(IRelationshipRuleDefinition* held, LONG* id) {
  InterfacePtr<IValidationRule> rule;
  const HRESULT hr = rule.QueryFrom(held);
  return FAILED(hr) ? hr : rule->ID(id);
}

// S_OK when the end class `opened` (its opening answered `openResult`) knows `subtype`; else E_FAIL.
// Releases the class.
HRESULT CheckSubtype(HRESULT openResult, IObjectClassSchema* opened, LONG subtype) {
  InterfacePtr<IObjectClassSchema> endClass;
  endClass.Attach(opened);
  auto subtypes = InterfacePtr<IClassSubtypes>::ConstructQuery(endClass.Get());
  BString name;
  if (FAILED(openResult) || !subtypes || FAILED(subtypes->SubtypeName(subtype, &name))) return E_FAIL;
  return S_OK;
}

// Puts `value` into `buffer` at `column` of `table`, the insert of GDB_RelRules.
HRESULT PutRelRuleValue(IRowTable* table, IRowValues* buffer, BSTR column, LONG value) {
  return PutColumnValue(table, buffer, column, Variant(int32_t(value)));
}

}  // namespace

HRESULT RelationshipClassBase::EnumRules(IRuleEnumerator** rules) {
  if (!rules) return E_POINTER;
  *rules = nullptr;
  BaseArray<IValidationRule*> listed;
  try {
    for (IRelationshipRuleDefinition* held : rules_) {
      InterfacePtr<IValidationRule> rule;
      const HRESULT hr = rule.QueryFrom(held);
      if (FAILED(hr)) return ReleaseAll(listed), hr;
      listed.Add(rule.Get());
      rule.Detach();
    }
  } catch (char*) {  // the list could not grow
    ReleaseAll(listed);
    return E_OUTOFMEMORY;
  }
  const HRESULT hr = ArrayEnumerator<IRuleEnumerator>::Create(nullptr, listed, true, rules);
  ReleaseAll(listed);
  return hr;
}

HRESULT RelationshipClassBase::AddRule(IValidationRule* rule) {
  if (!rule) return E_POINTER;
  HRESULT hr = RequireRelationshipRule(rule);
  if (FAILED(hr)) return hr;
  InterfacePtr<IRelationshipRule> relationshipRule;
  InterfacePtr<IRelationshipRuleDefinition> held;
  if (FAILED(hr = relationshipRule.QueryFrom(rule)) || FAILED(hr = held.QueryFrom(rule))) return hr;
  LONG oldId = -1;
  if (FAILED(hr = rule->ID(&oldId))) return hr;
  InterfacePtr<IWorkspace> workspace;
  InterfacePtr<IRowTable> relRules;
  if (FAILED(hr = Workspace(workspace.Reset())) ||
      FAILED(hr = OpenSystemTable(workspace.Get(), GDB_RelRules::kTable, relRules.Reset())))
    return hr;
  NoteSchemaChange();
  bool started = false;
  if (FAILED(hr = BeginSchemaTransaction(&started))) return hr;
  // Nothing of a failed attempt stays: the bracket is aborted and the rule keeps its old ID.
  auto fail = [&](HRESULT failure) {
    AbortSchemaTransaction(started);
    rule->SetID(oldId);
    return failure;
  };
  if (FAILED(hr = WriteRelationshipRuleRows(relationshipRule.Get(), relRules.Get()))) return fail(hr);
  try {
    rules_.Add(held.Get());  // appended before the commit, so that a full heap leaves nothing stored
  } catch (char*) {
    return fail(E_OUTOFMEMORY);
  }
  if (FAILED(hr = CommitSchemaTransaction(started))) {
    rules_.RemoveAt();
    return fail(hr);
  }
  held.Detach();  // the array's reference
  return S_OK;
}

HRESULT RelationshipClassBase::RemoveRule(IValidationRule* rule) {
  if (!rule) return E_POINTER;
  HRESULT hr = RequireRelationshipRule(rule);
  if (FAILED(hr)) return hr;
  if (rules_.count == 0) return E_FAIL;
  LONG id = -1;
  if (FAILED(hr = rule->ID(&id))) return hr;
  for (int32_t i = 0; i < rules_.count; ++i) {
    LONG heldId = -1;
    if (FAILED(hr = HeldRuleId(rules_[i], &heldId))) return hr;
    if (heldId != id) continue;
    NoteSchemaChange();
    if (FAILED(hr = DeleteRuleRows(id))) return hr;
    rules_[i]->Release();
    rules_.RemoveAt(1, i);
    return S_OK;
  }
  return E_FAIL;
}

HRESULT RelationshipClassBase::WriteRelationshipRuleRows(IRelationshipRule* rule, IRowTable* relRules) {
  if (!rule || !relRules) return E_POINTER;
  LONG originSubtype = 0, destSubtype = 0;
  HRESULT hr = rule->OriginSubtype(&originSubtype);
  if (FAILED(hr) || FAILED(hr = rule->DestSubtype(&destSubtype))) return hr;
  IObjectClassSchema* endClass = nullptr;
  hr = OpenOriginClass(&endClass);
  if (FAILED(CheckSubtype(hr, endClass, originSubtype))) return E_FAIL;
  endClass = nullptr;
  hr = OpenDestClass(&endClass);
  if (FAILED(CheckSubtype(hr, endClass, destSubtype))) return E_FAIL;
  LONG newId = -1;
  if (FAILED(hr = WriteValidRuleRow(rule, &newId)) || FAILED(hr = rule->SetID(newId))) return hr;
  InterfacePtr<IRowValues> buffer;
  InterfacePtr<IRowCursor> insert;
  if (FAILED(hr = OpenBufferedInsert(relRules, buffer.Reset(), insert.Reset()))) return hr;
  using RR = GDB_RelRules;
  using Getter = HRESULT (IRelationshipRule::*)(LONG*);
  const struct {
    BSTR column;
    Getter getter;
  } values[] = {{RR::OriginSubtype, &IRelationshipRule::OriginSubtype}, {RR::OriginMinCard, &IRelationshipRule::OriginMinCard},
                {RR::OriginMaxCard, &IRelationshipRule::OriginMaxCard}, {RR::DestSubtype, &IRelationshipRule::DestSubtype},
                {RR::DestMinCard, &IRelationshipRule::DestMinCard},     {RR::DestMaxCard, &IRelationshipRule::DestMaxCard}};
  for (const auto& entry : values) {
    LONG value = 0;
    if (FAILED(hr = (rule->*entry.getter)(&value))) return hr;
    if (FAILED(hr = PutRelRuleValue(relRules, buffer.Get(), entry.column, value))) return hr;
  }
  if (FAILED(hr = PutRelRuleValue(relRules, buffer.Get(), RR::RuleID, newId))) return hr;
  return insert->InsertRow(buffer.Get(), nullptr);
}

HRESULT RelationshipClassBase::WriteValidRuleRow(IRelationshipRule* rule, LONG* newId) {
  if (!rule || !newId) return E_POINTER;
  InterfacePtr<IWorkspace> workspace;
  HRESULT hr = Workspace(workspace.Reset());
  if (FAILED(hr)) return hr;
  SystemTableInsert insert;
  if (FAILED(hr = insert.Open(workspace.Get(), GDB_ValidRules::kTable))) return hr;
  BString helpString;
  LONG category = 0;
  if (FAILED(hr = rule->HelpString(&helpString)) || FAILED(hr = rule->Category(&category))) return hr;
  using VR = GDB_ValidRules;
  VARIANT help;
  help.vt = VT_BSTR;
  help.bstrVal = helpString;  // borrowed: the put copies it
  if (FAILED(hr = insert.Put(VR::ClassID, Variant(int32_t(id_)))) ||
      FAILED(hr = insert.Put(VR::RuleType, Variant(int32_t(kRuleTypeRelationship)))) ||
      FAILED(hr = insert.Put(VR::RuleCategory, Variant(int32_t(category)))) || FAILED(hr = insert.Put(VR::HelpString, help)))
    return hr;
  return insert.Insert(newId);
}

HRESULT RelationshipClassBase::DeleteRuleRows(LONG ruleId) {
  InterfacePtr<IWorkspace> workspace;
  HRESULT hr = Workspace(workspace.Reset());
  bool started = false;
  if (FAILED(hr) || FAILED(hr = BeginSchemaTransaction(&started))) return hr;
  // "DELETE FROM <table> WHERE <qualified key column> = <rule ID>": names qualified by the
  // workspace (a workspace lacking ISqlNameRules or ISystemTableNaming fails here with
  // E_NOINTERFACE before anything runs), the ID a number.
  auto deleteWhere = [&](BSTR table, BSTR keyColumn) {
    return ExecuteOnSystemTable(workspace.Get(), table, [&](const QualifiedStatementNames& names) {
      String statement;
      statement.Format(u"DELETE FROM %s WHERE %s = %d", names.Table().c_str(), names.Column(keyColumn).c_str(),
                       ruleId);
      return statement;
    });
  };
  if (FAILED(hr = deleteWhere(GDB_ValidRules::kTable, GDB_ValidRules::ID)) ||
      FAILED(hr = deleteWhere(GDB_RelRules::kTable, GDB_RelRules::RuleID)) ||
      FAILED(hr = CommitSchemaTransaction(started))) {
    AbortSchemaTransaction(started);
    return hr;
  }
  return S_OK;
}

HRESULT RelationshipClassBase::DeleteAllRules() {
  while (rules_.count > 0) {
    LONG id = -1;
    HRESULT hr = HeldRuleId(rules_[0], &id);
    if (FAILED(hr) || FAILED(hr = DeleteRuleRows(id))) return hr;
    rules_[0]->Release();
    rules_.RemoveAt(1, 0);
  }
  return S_OK;
}
