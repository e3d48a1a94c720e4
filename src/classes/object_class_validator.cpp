// ObjectClassValidator: its model, the loading of the class's rules and the rule queries. The rule
// changes are object_class_validator_rules.cpp, the validation object_class_validator_validation.cpp.
#include "classes/object_class_validator.h"

#include "com/array_enumerator.h"
#include "com/class_ids.h"
#include "com/method_bodies.h"
#include "dictionary/answer_out_of_memory.h"
#include "dictionary/dictionary_frame.h"
#include "interfaces/enumerators.h"
#include "interfaces/network.h"
#include "interfaces/relationships.h"
#include "system/text.h"
#include "wendle/bstring.h"
#include "wendle/hand_out.h"
#include "workspace/stored_number.h"
#include "workspace/system_table_schema.h"

namespace {

// The rules of `found` handed out in a new enumerator (its own references); the list's references
// are released either way.
HRESULT HandOutRules(BaseArray<IValidationRule*>& found, IEnumValidationRule** out) noexcept {
  const HRESULT hr = ArrayEnumerator<IRuleEnumerator>::Create(nullptr, found, true, out);
  ReleaseAll(found);
  return hr;
}

// Appends every rule `rules` hands out (counted) to `found`, those `keep` accepts: S_OK at the end,
// the first failure of Next or of `keep`.
template <class Keep>
HRESULT AppendRules(IRuleEnumerator* rules, BaseArray<IValidationRule*>& found, Keep keep) {
  // Each pass of Reset lets go of the rule from the pass before, so a rule that `keep` turns down
  // is released here, while Detach hands the reference of an accepted one over to `found`.
  InterfacePtr<IValidationRule> rule;
  HRESULT hr;
  while ((hr = rules->Next(rule.Reset())) == S_OK) {
    bool kept = false;
    const HRESULT checked = keep(rule.Get(), &kept);
    // Rules appended before the failure stay in `found` with their references; the public queries
    // release the whole list when a collector fails.
    if (FAILED(checked)) return checked;
    if (kept) found.Add(rule.Detach());
  }
  return FAILED(hr) ? hr : S_OK;
}

// Whether a rule's end (ruleClassId, ruleSubtype) is (classId, subtype); with `anySubtype` the
// class alone decides.
bool SameEnd(LONG classId, LONG subtype, LONG ruleClassId, LONG ruleSubtype, bool anySubtype) {
  // For class 7 and subtype 2, the end (7, 2) matches and (7, 3) does not; with `anySubtype` both
  // match, and (9, 2) never does.
  return ruleClassId == classId && (anySubtype || ruleSubtype == subtype);
}

}  // namespace

// The list holds plain pointers, each owning one reference, so they have to be released by hand.
ObjectClassValidator::~ObjectClassValidator() { ReleaseAll(rules_); }

// Loading.

HRESULT ObjectClassValidator::Initialize(IWorkspace* workspace, IRowTable* objectClass, LONG classId) {
  // The members are set before anything is loaded because the loaders take their input from them:
  // ReadStoredRules uses the workspace and the class ID, DefaultDomainRules the class. Both
  // loaders append to rules_ without emptying it, so this belongs on a fresh validator.
  classId_ = classId;
  class_ = objectClass;
  workspace_ = workspace;
  auto subtypes = InterfacePtr<IClassSubtypes>::ConstructQuery(class_);
  if (!subtypes) return E_NOINTERFACE;
  VARIANT_BOOL has = VARIANT_FALSE;
  const HRESULT hr = subtypes->HasSubtype(&has);
  if (FAILED(hr)) return hr;
  // A class with subtypes gets its rules from the system tables; one without gets the rules that
  // the class itself offers as defaults.
  return has ? ReadStoredRules() : TakeDefaultDomainRules();
}

// Fills rules_ from the enumerator that DefaultDomainRules obtains from the class. Rules taken
// before a failure remain in the list until the destructor releases them.
HRESULT ObjectClassValidator::TakeDefaultDomainRules() {
  InterfacePtr<IEnumValidationRule> defaults;
  HRESULT hr = DefaultDomainRules(defaults.Reset());
  if (FAILED(hr)) return hr;
  return AnswerOutOfMemory([&]() -> HRESULT {
    InterfacePtr<IValidationRule> rule;
    HRESULT next;
    while ((next = defaults->Next(rule.Reset())) == S_OK) {
      auto attributeRule = InterfacePtr<IAttributeRule>::ConstructQuery(rule.Get());
      // A default rule that is no attribute rule ends the load with an error instead of being
      // skipped, since rules_ can hold only IAttributeRule pointers.
      if (!attributeRule) return E_NOINTERFACE;
      rules_.Add(attributeRule.Detach());
    }
    return FAILED(next) ? next : S_OK;
  });
}

// Joins the two rule tables on the rule ID, keeps the rows of this class and turns each row into
// one in-memory rule through AppendStoredRule.
HRESULT ObjectClassValidator::ReadStoredRules() {
  return AnswerOutOfMemory([&]() -> HRESULT {
    SystemTableJoin join;
    HRESULT hr = join.Open(workspace_, GDB_AttrRules::kTable, GDB_ValidRules::kTable);
    if (FAILED(hr)) return hr;
    const SystemTableQuery& attr = join.First();
    const QualifiedStatementNames& valid = join.Second();
    // The order of this array is a contract: the select list, `positions` and the values[0] to
    // values[5] of AppendStoredRule all follow it, so a column added or moved here must be changed
    // there too.
    const String columns[] = {attr.Column(GDB_AttrRules::RuleID),      attr.Column(GDB_AttrRules::Subtype),
                              attr.Column(GDB_AttrRules::DomainName),  attr.Column(GDB_AttrRules::FieldName),
                              valid.Column(GDB_ValidRules::HelpString), valid.Column(GDB_ValidRules::RuleCategory)};
    String subFields, where;
    // For class ID 7 the condition reads: ID of the valid-rules table = RuleID of the
    // attribute-rules table AND ClassID = 7. The first half is what joins the tables; without it
    // every attribute rule would pair with every row of the class.
    subFields.Format(u"%s, %s, %s, %s, %s, %s", columns[0], columns[1], columns[2], columns[3], columns[4],
                     columns[5]);
    where.Format(u"%s = %s AND %s = %d", valid.Column(GDB_ValidRules::ID), columns[0],
                 valid.Column(GDB_ValidRules::ClassID), classId_);
    InterfacePtr<IQueryDefinition> query;
    if (FAILED(hr = join.NewQuery(subFields, where, query.Reset()))) return hr;
    InterfacePtr<IRowCursor> cursor;
    hr = query->EvaluateRecycling(VARIANT_TRUE, cursor.Reset());
    // A query that cannot be evaluated loads nothing and is not reported.
    if (FAILED(hr)) return NotFoundForUnevaluatedQuery(), S_OK;
    // Success without rows to walk is an ordinary outcome and leaves the class with no stored
    // rules.
    if (hr == S_FALSE || !cursor) return S_OK;
    LONG positions[6];
    if (FAILED(hr = FindColumns(cursor.Get(), columns, positions))) return hr;
    InterfacePtr<IStoredRow> row;
    // Each row is read out completely before the next is fetched, as a recycling cursor may reuse
    // the same row object.
    while ((hr = cursor->NextRow(row.Reset())) == S_OK)
      if (FAILED(hr = AppendStoredRule(row.Get(), positions))) return hr;
    return FAILED(hr) ? hr : S_OK;
  });
}

// One row of the loading query (RuleID, Subtype, DomainName, FieldName, HelpString, RuleCategory)
// as a new AttributeRule appended to the list.
HRESULT ObjectClassValidator::AppendStoredRule(IStoredRow* row, const LONG* positions) {
  Variant values[6];
  HRESULT hr = ReadColumnValues(row, positions, 6, values);
  if (FAILED(hr)) return hr;
  InterfacePtr<IAttributeRule> rule;
  hr = rule.CreateInstance(CLSID_AttributeRule, nullptr, CLSCTX_INPROC_SERVER);
  // A creation that reports success but yields no pointer is turned into a failure, so the setters
  // below never run on null.
  if (SUCCEEDED(hr) && !rule) hr = E_NOINTERFACE;
  // Each setter runs only if all steps before it succeeded. A rule that fails halfway is released
  // by its smart pointer and never reaches rules_, so the list holds only completely filled rules.
  if (SUCCEEDED(hr)) hr = rule->SetID(StoredInteger(values[0]));
  if (SUCCEEDED(hr)) hr = rule->SetSubtypeCode(StoredInteger(values[1]));
  if (SUCCEEDED(hr)) hr = rule->SetHelpString(StoredTextOrNull(values[4]));
  if (SUCCEEDED(hr)) hr = rule->SetCategory(StoredInteger(values[5]));
  if (SUCCEEDED(hr)) hr = rule->SetDomainName(StoredTextOrNull(values[2]));
  if (SUCCEEDED(hr)) hr = rule->SetFieldName(StoredTextOrNull(values[3]));
  if (FAILED(hr)) return hr;
  rules_.Add(rule.Detach());
  return S_OK;
}

// Rule queries.

HRESULT ObjectClassValidator::Rules(IEnumValidationRule** rules) {
  if (!rules) return E_POINTER;
  *rules = nullptr;
  // Gathers three sources into one list: the in-memory attribute rules, the rules of the
  // relationship classes and the connectivity rules of the network.
  return AnswerOutOfMemory([&]() -> HRESULT {
    BaseArray<IValidationRule*> found;
    for (IAttributeRule* rule : rules_) {
      // `found` owns one reference per entry, because HandOutRules and the failure path release
      // them all; without this AddRef they would take away the reference that rules_ relies on.
      rule->AddRef();
      found.Add(rule);
    }
    HRESULT hr = CollectRelationshipRules(kAnySubtype, found);
    if (SUCCEEDED(hr)) hr = CollectNetworkRules(kAnySubtype, found);
    if (FAILED(hr)) return ReleaseAll(found), hr;
    return HandOutRules(found, rules);
  });
}

// Searches the in-memory attribute rules only; relationship and connectivity rules are not
// consulted. Names are compared without regard to case, so "Height" finds a rule on "HEIGHT".
HRESULT ObjectClassValidator::RulesByField(BSTR fieldName, IEnumValidationRule** rules) {
  if (!rules) return E_POINTER;
  *rules = nullptr;
  return AnswerOutOfMemory([&]() -> HRESULT {
    BaseArray<IValidationRule*> found;
    for (IAttributeRule* rule : rules_) {
      BString name;
      const HRESULT hr = rule->FieldName(&name);
      // Unlike IndexOfFieldRule, which passes over a rule whose name cannot be read, the query
      // fails as a whole rather than hand out an incomplete answer.
      if (FAILED(hr)) return ReleaseAll(found), hr;
      if (CompareNoCase(TextOf(name).View(), TextOf(fieldName).View()) != 0) continue;
      rule->AddRef();
      found.Add(rule);
    }
    return HandOutRules(found, rules);
  });
}

HRESULT ObjectClassValidator::RulesBySubtype(LONG subtype, IEnumValidationRule** rules) {
  if (!rules) return E_POINTER;
  *rules = nullptr;
  return AnswerOutOfMemory([&]() -> HRESULT {
    BaseArray<IValidationRule*> found;
    HRESULT hr = S_OK;
    for (IAttributeRule* rule : rules_) {
      LONG code = 0;
      // The break leaves the failure in `hr`, which skips both collectors and leads to the single
      // release of `found` below.
      if (FAILED(hr = rule->SubtypeCode(&code))) break;
      // The code is compared literally, so kAnySubtype is no wildcard in this loop, although the
      // two collectors read it as the whole class.
      if (code != subtype) continue;
      rule->AddRef();
      found.Add(rule);
    }
    if (SUCCEEDED(hr)) hr = CollectRelationshipRules(subtype, found);
    if (SUCCEEDED(hr)) hr = CollectNetworkRules(subtype, found);
    if (FAILED(hr)) return ReleaseAll(found), hr;
    return HandOutRules(found, rules);
  });
}

// Walks the relationship classes in which this class takes part in any role and appends their
// rules through the filter below. On failure `found` may be partly filled, and the caller releases
// it.
HRESULT ObjectClassValidator::CollectRelationshipRules(LONG subtype, BaseArray<IValidationRule*>& found) {
  auto objectClass = InterfacePtr<IObjectClass>::ConstructQuery(class_);
  if (!objectClass) return E_NOINTERFACE;
  InterfacePtr<IRelationshipClassEnumerator> relationshipClasses;
  HRESULT hr = objectClass->RelationshipClasses(kRelationshipRoleAny, relationshipClasses.Reset());
  if (FAILED(hr)) return hr;
  if (!relationshipClasses) return S_OK;
  const bool any = subtype == kAnySubtype;
  // Class-wide: every rule; by subtype: the relationship rules naming (class, subtype) at an end.
  auto keep = [&](IValidationRule* rule, bool* kept) -> HRESULT {
    *kept = any;
    auto relationshipRule = InterfacePtr<IRelationshipRule>::ConstructQuery(rule);
    // Class-wide, the rule is kept without looking at its ends, whatever its kind. By subtype, a
    // rule that is no relationship rule names no end to compare and is left out.
    if (any || !relationshipRule) return S_OK;
    // Class and subtype must match at the same end. For class 7 and subtype 2, a rule from (7, 2)
    // to (9, 1) is kept, but one from (7, 3) to (9, 2) is not, since that 2 belongs to class 9.
    LONG origin = 0, originSubtype = 0, destination = 0, destinationSubtype = 0;
    HRESULT read = relationshipRule->OriginClassID(&origin);
    if (SUCCEEDED(read)) read = relationshipRule->OriginSubtype(&originSubtype);
    if (SUCCEEDED(read)) read = relationshipRule->DestClassID(&destination);
    if (SUCCEEDED(read)) read = relationshipRule->DestSubtype(&destinationSubtype);
    *kept = SameEnd(classId_, subtype, origin, originSubtype, false) ||
            SameEnd(classId_, subtype, destination, destinationSubtype, false);
    return read;
  };
  InterfacePtr<IRelationshipClassAccess> relationshipClass;
  while ((hr = relationshipClasses->Next(relationshipClass.Reset())) == S_OK) {
    InterfacePtr<IRuleEnumerator> rules;
    if (FAILED(hr = relationshipClass->EnumRules(rules.Reset()))) return hr;
    // A relationship class may give no enumerator at all, which counts as having no rules.
    if (rules && FAILED(hr = AppendRules(rules.Get(), found, keep))) return hr;
  }
  return FAILED(hr) ? hr : S_OK;
}

// S_FALSE means that the class belongs to no network, either because it is no network class or
// because it has no network set; `network` is then left alone. Callers must therefore test for
// S_OK, not just for success.
HRESULT ObjectClassValidator::ClassNetwork(InterfacePtr<IGeometricNetworkAccess>& network, bool* edgeClass) {
  auto networkClass = InterfacePtr<INetworkFeatureClass>::ConstructQuery(class_);
  if (!networkClass) return S_FALSE;
  InterfacePtr<IUnknown> held;
  HRESULT hr = networkClass->GeometricNetwork(held.Reset());
  if (FAILED(hr)) return hr;
  if (!held) return S_FALSE;
  // `edgeClass` is optional. Feature types 8 and 10 count as edges, and NetworkRuleConcerns treats
  // every other type as the junction side.
  if (edgeClass) {
    LONG featureType = 0;
    if (FAILED(hr = networkClass->FeatureType(&featureType))) return hr;
    *edgeClass = featureType == 8 || featureType == 10;
  }
  network = InterfacePtr<IGeometricNetworkAccess>::ConstructQuery(held.Get());
  return network ? S_OK : E_NOINTERFACE;
}

HRESULT ObjectClassValidator::CollectNetworkRules(LONG subtype, BaseArray<IValidationRule*>& found) {
  InterfacePtr<IGeometricNetworkAccess> network;
  bool edgeClass = false;
  HRESULT hr = ClassNetwork(network, &edgeClass);
  // S_FALSE goes back to the callers as success with nothing added, so a class outside a network
  // still gets its other rules.
  if (hr != S_OK) return hr;
  InterfacePtr<IRuleEnumerator> rules;
  // The class-wide call does not name the class, so its answer can include rules of other classes;
  // the filter passed to AppendRules below picks out those that concern this one.
  hr = subtype == kAnySubtype ? network->EnumConnectivityRules(rules.Reset())
                              : network->EnumConnectivityRulesOfSubtype(classId_, subtype, rules.Reset());
  if (FAILED(hr) || !rules) return hr;
  return AppendRules(rules.Get(), found, [&](IValidationRule* rule, bool* kept) {
    return NetworkRuleConcerns(rule, subtype, edgeClass, kept);
  });
}

// Decides by the kind of rule and by whether this class is an edge or a junction class. A false
// answer with S_OK drops the rule, while a failure ends the collection.
HRESULT ObjectClassValidator::NetworkRuleConcerns(IValidationRule* rule, LONG subtype, bool edgeClass,
                                                  bool* concerns) {
  *concerns = false;
  const bool any = subtype == kAnySubtype;
  if (auto junctionRule = InterfacePtr<IJunctionConnectRule>::ConstructQuery(rule)) {
    LONG classId = 0, code = 0;
    // A junction rule has one edge end and one junction end, and only the end of this class's own
    // kind is compared. An edge class 7 is thus matched against the rule's edge class, never its
    // junction class.
    HRESULT hr = edgeClass ? junctionRule->EdgeClassID(&classId) : junctionRule->JunctionClassID(&classId);
    if (SUCCEEDED(hr)) hr = edgeClass ? junctionRule->EdgeSubtype(&code) : junctionRule->JunctionSubtype(&code);
    *concerns = SameEnd(classId_, subtype, classId, code, any);
    return hr;
  }
  auto edgeRule = InterfacePtr<IEdgeConnectionRule>::ConstructQuery(rule);
  // A rule of neither kind is left out without an error.
  if (!edgeRule) return S_OK;
  if (edgeClass) {
    // Both ends of an edge rule are edges, so an edge class is concerned when it stands at either
    // of them.
    LONG from = 0, fromSubtype = 0, to = 0, toSubtype = 0;
    HRESULT hr = edgeRule->FromEdgeClassID(&from);
    if (SUCCEEDED(hr)) hr = edgeRule->FromEdgeSubtype(&fromSubtype);
    if (SUCCEEDED(hr)) hr = edgeRule->ToEdgeClassID(&to);
    if (SUCCEEDED(hr)) hr = edgeRule->ToEdgeSubtype(&toSubtype);
    *concerns = SameEnd(classId_, subtype, from, fromSubtype, any) || SameEnd(classId_, subtype, to, toSubtype, any);
    return hr;
  }
  // With a subtype given, the rule can be asked directly whether it lists this junction;
  // class-wide there is no subtype to pass, so the junctions are walked by class ID instead.
  if (!any) {
    VARIANT_BOOL contains = VARIANT_FALSE;
    const HRESULT hr = edgeRule->ContainsJunction(classId_, subtype, &contains);
    *concerns = contains != VARIANT_FALSE;
    return hr;
  }
  LONG count = 0;
  HRESULT hr = edgeRule->JunctionCount(&count);
  // Stops at the first match or failure. With junction classes 9, 7, 7 and this class 7, index 1
  // settles it and index 2 is not read. A failed JunctionCount keeps the loop from starting.
  for (LONG index = 0; SUCCEEDED(hr) && index < count && !*concerns; ++index) {
    LONG classId = 0;
    hr = edgeRule->JunctionClassID(index, &classId);
    *concerns = classId == classId_;
  }
  return hr;
}

// The in-memory rules.

LONG ObjectClassValidator::IndexOfFieldRule(BSTR fieldName) {
  // Gives the first match in list order, ignoring case, or -1. A rule whose name cannot be read
  // counts as no match.
  for (LONG index = 0; index < rules_.count; ++index) {
    BString name;
    if (SUCCEEDED(rules_[index]->FieldName(&name)) &&
        CompareNoCase(TextOf(name).View(), TextOf(fieldName).View()) == 0)
      return index;
  }
  return -1;
}

// `index` must be valid; callers pass only what IndexOfFieldRule found. The pointer is saved and
// taken out of the list before its release, so rules_ never contains a rule that may already be
// gone.
void ObjectClassValidator::DropRule(LONG index) {
  IAttributeRule* rule = rules_[index];
  rules_.RemoveAt(1, index);
  rule->Release();
}

HRESULT ObjectClassValidator::PutFieldRule(IValidationRule* rule) {
  if (!rule) return E_POINTER;
  // This reference of its own keeps the rule alive even if it is the very one that DropRule
  // releases below; it then passes to rules_.
  auto attributeRule = InterfacePtr<IAttributeRule>::ConstructQuery(rule);
  if (!attributeRule) return E_NOINTERFACE;
  return AnswerOutOfMemory([&]() -> HRESULT {
    BString name;
    const HRESULT hr = attributeRule->FieldName(&name);
    if (FAILED(hr)) return hr;
    const LONG index = IndexOfFieldRule(name);
    // The match is by field name alone, and at most one rule is replaced. The new rule goes to the
    // end: with rules on A, B and C, putting one on b leaves A, C, b.
    if (index >= 0) DropRule(index);
    rules_.Add(attributeRule.Detach());
    return S_OK;
  });
}

// Drops the first rule on the field; a name without a rule is no error and also gives S_OK.
HRESULT ObjectClassValidator::RemoveFieldRule(BSTR fieldName) {
  return AnswerOutOfMemory([&] {
    const LONG index = IndexOfFieldRule(fieldName);
    if (index >= 0) DropRule(index);
    return S_OK;
  });
}

// Asks the class anew each time and does not look at rules_, so changes made through PutFieldRule
// or RemoveFieldRule do not show in this answer.
HRESULT ObjectClassValidator::DefaultDomainRules(IEnumValidationRule** rules) {
  if (!rules) return E_POINTER;
  *rules = nullptr;
  auto classRules = InterfacePtr<IClassRowValidation>::ConstructQuery(class_);
  return classRules ? classRules->DefaultDomainRules(rules) : E_NOINTERFACE;
}

HRESULT ObjectClassValidator::ReservedCheck(VARIANT first, VARIANT second, VARIANT third, VARIANT_BOOL* result) {
  // The result is cleared before the call is refused, so a caller that passes one finds a defined
  // value; a null `result` is accepted.
  if (result) *result = VARIANT_FALSE;
  return ReturnNotImplemented(first, second, third);
}

// The new validator knows no class yet: Initialize has to run before the rule queries, which work
// on the class, the class ID and the rules set there.
ComObjectBase* CreateObjectClassValidator(IUnknown* outer) { return CreateComObject<ObjectClassValidator>(outer); }
