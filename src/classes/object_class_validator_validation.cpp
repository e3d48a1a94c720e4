// ObjectClassValidator: the validation of rows, fields, object sets, searches and selections. A row
// is checked in a fixed order (subtype, attribute rules, network, relationships, class extension)
// and the first failure stops it; the set validations check every row (the extension before the
// relationships) and gather the invalid ones. A set validation reads what it needs of the class
// once (SetChecks): the subtypes, each subtype's attribute rules with their fields and domains,
// whether the class has relationship classes.
#include "classes/object_class_validator.h"

#include <vector>

#include "classes/attribute_rule.h"
#include "classes/coded_value_domain.h"
#include "classes/range_domain.h"
#include "com/array_enumerator.h"
#include "com/class_ids.h"
#include "dictionary/answer_out_of_memory.h"
#include "interfaces/class_extensions.h"
#include "interfaces/domains.h"
#include "interfaces/enumerators.h"
#include "interfaces/filters.h"
#include "interfaces/network.h"
#include "interfaces/relationships.h"
#include "interfaces/selections.h"
#include "interfaces/tables.h"
#include "system/text.h"
#include "wendle/bstring.h"
#include "wendle/hand_out.h"
#include "wendle/object_set.h"
#include "wendle/variant.h"

namespace {

// The selection the set validations fill: a new empty selection of the class's IDs in the
// workspace (the class's select with this type and option).
constexpr LONG kEmptySelectionType = 3;
constexpr LONG kEmptySelectionOption = 3;

const char16_t kInvalidSubtypeText[] = u"Invalid subtype code.";

template <class T>
void Clear(T** out) noexcept {
  if (out) *out = nullptr;
}

// *message (when given) = a new BSTR of `text`, the old one freed.
HRESULT PutMessage(const String& text, BSTR* message) noexcept {
  if (!message) return S_OK;
  SysFreeString(*message);
  *message = nullptr;
  return HandOutText(text, message);
}

// S_OK when `subtypes` (reset first) lists `code`, S_FALSE when not; the enumerator's failure.
HRESULT FindSubtype(ISubtypeCodeEnumerator* subtypes, LONG code) {
  HRESULT hr = subtypes->Reset();
  if (FAILED(hr)) return hr;
  LONG listed = 0;
  BString name;
  while ((hr = subtypes->Next(&listed, &name)) == S_OK) {
    if (listed == code) return S_OK;
  }
  return FAILED(hr) ? hr : S_FALSE;
}

// valid follows the extension's message: TRUE when null or empty.
VARIANT_BOOL ValidByMessage(BSTR message) noexcept { return SysStringLen(message) == 0 ? VARIANT_TRUE : VARIANT_FALSE; }

// A new query filter selecting every field.
HRESULT AllFieldsFilter(InterfacePtr<IRowFilter>& filter) {
  HRESULT hr = filter.CreateInstance(CLSID_QueryFilter, nullptr, CLSCTX_INPROC_SERVER);
  if (SUCCEEDED(hr) && !filter) hr = E_NOINTERFACE;
  return FAILED(hr) ? hr : filter->SetSubFields(BString(u"*"));
}

}  // namespace

// Named, not anonymous: ObjectClassValidator::SetChecks holds these, and a member of a class with
// linkage may not be of a type without one.
namespace set_checks_detail {

// One attribute rule of a subtype as the set validations run it. A rule of the library's own class
// whose field and domain were found for the subtype is answered here for a row of the validated
// class whose value the domain takes (valid, as the rule itself would find) or, when the domain is
// the library's range or coded-value domain, refuses (invalid: the rule's message, unused by the
// set validations, cannot fail for those); every other case (a rule of another class, a failure on
// the way) goes to the rule's own Validate, which answers it as for a single row.
struct PreparedRule {
  InterfacePtr<IAttributeRule> rule;
  HRESULT subtypeFailure = S_OK;  // the rule's failure to tell its subtype, answered when reached
  bool resolved = false;          // field and domain looked for (when the rule is first reached)
  LONG field = -1;                // the field's index; -1: always through the rule
  InterfacePtr<IAttributeDomain> domain;
  bool anyValue = false;       // a string domain, which takes every value
  bool answersRefusal = false;  // a refused value is answered here

  enum class Verdict { kValid, kInvalid, kAskRule };
  // What the rule would find of the value of `row`, or kAskRule.
  Verdict Judge(IRowValues* row) const {
    Variant value;
    if (FAILED(row->GetValue(field, &value))) return Verdict::kAskRule;
    if (anyValue) return Verdict::kValid;
    VARIANT_BOOL member = VARIANT_FALSE;
    if (domain->MemberOf(value, &member) != S_OK) return Verdict::kAskRule;
    if (member) return Verdict::kValid;
    return answersRefusal ? Verdict::kInvalid : Verdict::kAskRule;
  }
};

// What the set validations know of one subtype code from its first row on.
struct SubtypeChecks {
  LONG code = 0;
  bool listed = false;       // among the class's subtypes
  bool rulesTaken = false;   // `rules` filled
  std::vector<PreparedRule> rules;  // the rules of the subtype in list order (and those failing to tell it)
};

}  // namespace set_checks_detail

using set_checks_detail::PreparedRule;
using set_checks_detail::SubtypeChecks;

// What the set validations ask of the class once: its subtypes, the extension's and network's checks
// when it has them, and, when first needed, each subtype's rules and whether it has relationship
// classes. The class's rules, subtypes, domains and relationship classes are taken as they are when
// first needed and kept for the rest of the call.
struct ObjectClassValidator::SetChecks {
  InterfacePtr<ISubtypeCodeEnumerator> subtypes;
  InterfacePtr<IClassExtensionValidation> extension;
  InterfacePtr<INetworkRuleValidation> network;
  // The class as its rows name it (IObjectRow::Class) and its subtypes; null when it answers neither.
  InterfacePtr<IObjectClassSchema> objectClass;
  InterfacePtr<IClassSubtypes> classSubtypes;
  std::vector<SubtypeChecks> seen;  // one per subtype code met, in the order met
  enum class Related { kUnasked, kNone, kSome } related = Related::kUnasked;

  // The checks of `code`, whose listing among the class's subtypes is asked when it is first met.
  HRESULT SubtypeOf(LONG code, SubtypeChecks** found) {
    for (SubtypeChecks& known : seen)
      if (known.code == code) return *found = &known, S_OK;
    const HRESULT hr = FindSubtype(subtypes.Get(), code);
    if (FAILED(hr)) return hr;
    SubtypeChecks& added = seen.emplace_back();
    added.code = code;
    added.listed = hr == S_OK;
    *found = &added;
    return S_OK;
  }

  // Takes the rules of `subtype` from `rules` in list order.
  void TakeRules(SubtypeChecks& subtype, const BaseArray<IAttributeRule*>& rules) {
    for (IAttributeRule* rule : rules) {
      LONG code = 0;
      const HRESULT hr = rule->SubtypeCode(&code);
      if (SUCCEEDED(hr) && code != subtype.code) continue;
      PreparedRule& prepared = subtype.rules.emplace_back();
      prepared.rule = InterfacePtr<IAttributeRule>(rule);
      prepared.subtypeFailure = FAILED(hr) ? hr : S_OK;
    }
    subtype.rulesTaken = true;
  }

  // Finds the field and domain of a rule of the library's class for the rows of `subtype`, as the
  // rule looks for them; leaves it to its own check when one cannot be had.
  void Resolve(PreparedRule& rule, LONG subtype) {
    rule.resolved = true;
    if (!objectClass || !classSubtypes || !dynamic_cast<AttributeRule*>(rule.rule.Get())) return;
    BString name;
    LONG index = -1, type = 0;
    InterfacePtr<IAttributeDomain> domain;
    if (FAILED(rule.rule->FieldName(&name)) || FAILED(objectClass->FindField(name, &index)) || index == -1 ||
        FAILED(classSubtypes->Domain(subtype, name, domain.Reset())) || !domain || FAILED(domain->DomainType(&type)))
      return;
    if (type != kDomainTypeRange && type != kDomainTypeCodedValue && type != kDomainTypeString) return;
    rule.field = index;
    rule.domain = domain;
    rule.anyValue = type == kDomainTypeString;
    rule.answersRefusal = dynamic_cast<RangeDomain*>(domain.Get()) || dynamic_cast<CodedValueDomain*>(domain.Get());
  }

  // Whether `row` belongs to the validated class, as the rules find its class.
  bool OfClass(IRowValues* row) const {
    auto objectRow = InterfacePtr<IObjectRow>::ConstructQuery(row);
    InterfacePtr<IObjectClassSchema> rowClass;
    return objectRow && SUCCEEDED(objectRow->Class(rowClass.Reset())) && rowClass.Get() == objectClass.Get();
  }

  // The rules of `subtype` in list order, stopping at the first that `row` breaks (*valid FALSE).
  HRESULT CheckRules(SubtypeChecks& subtype, IRowValues* row, VARIANT_BOOL* valid) {
    int ofClass = -1;  // not asked yet
    for (PreparedRule& rule : subtype.rules) {
      if (FAILED(rule.subtypeFailure)) return rule.subtypeFailure;
      if (!rule.resolved) Resolve(rule, subtype.code);
      if (rule.field != -1) {
        if (ofClass == -1) ofClass = OfClass(row) ? 1 : 0;
        const auto verdict = ofClass == 1 ? rule.Judge(row) : PreparedRule::Verdict::kAskRule;
        if (verdict == PreparedRule::Verdict::kValid) continue;
        if (verdict == PreparedRule::Verdict::kInvalid) return *valid = VARIANT_FALSE, S_OK;
      }
      const HRESULT hr = rule.rule->Validate(row, nullptr, valid);
      if (FAILED(hr) || !*valid) return hr;
    }
    return S_OK;
  }
};

// One row.

HRESULT ObjectClassValidator::CheckSubtype(IUnknown* row, LONG* subtype, String* text, VARIANT_BOOL* valid) {
  *valid = VARIANT_TRUE;
  HRESULT hr = RowSubtypeCode(row, subtype);
  if (FAILED(hr)) return hr;
  auto subtypes = InterfacePtr<IClassSubtypes>::ConstructQuery(class_);
  if (!subtypes) return E_NOINTERFACE;
  InterfacePtr<ISubtypeCodeEnumerator> codes;
  if (FAILED(hr = subtypes->Subtypes(codes.Reset()))) return hr;
  *valid = VARIANT_FALSE;
  if (!codes) return *text = kInvalidSubtypeText, S_OK;
  if (FAILED(hr = FindSubtype(codes.Get(), *subtype))) return hr;
  if (hr == S_OK) *valid = VARIANT_TRUE;
  else *text = kInvalidSubtypeText;
  return S_OK;
}

HRESULT ObjectClassValidator::CheckAttributeRules(IRowValues* row, LONG subtype, BSTR fieldName, BSTR* message,
                                                  VARIANT_BOOL* valid, BaseArray<IValidationRule*>* broken) {
  for (IAttributeRule* rule : rules_) {
    LONG code = 0;
    HRESULT hr = rule->SubtypeCode(&code);
    if (FAILED(hr)) return hr;
    if (code != subtype) continue;
    if (fieldName) {
      BString name;
      if (FAILED(hr = rule->FieldName(&name))) return hr;
      if (CompareNoCase(TextOf(name).View(), TextOf(fieldName).View()) != 0) continue;
    }
    VARIANT_BOOL ruleValid = VARIANT_TRUE;
    if (FAILED(hr = rule->Validate(row, broken ? nullptr : message, &ruleValid))) return hr;
    if (ruleValid) continue;
    *valid = VARIANT_FALSE;
    if (!broken) return S_OK;
    rule->AddRef();
    broken->Add(rule);
  }
  return S_OK;
}

HRESULT ObjectClassValidator::NetworkValidation(InterfacePtr<INetworkRuleValidation>& network) {
  auto networkClass = InterfacePtr<INetworkFeatureClass>::ConstructQuery(class_);
  if (!networkClass) return S_FALSE;
  LONG featureType = 0;
  HRESULT hr = networkClass->FeatureType(&featureType);
  if (FAILED(hr)) return hr;
  if (featureType == 1) return S_FALSE;
  InterfacePtr<IUnknown> held;
  if (FAILED(hr = networkClass->GeometricNetwork(held.Reset()))) return hr;
  if (!held) return S_FALSE;
  network = InterfacePtr<INetworkRuleValidation>::ConstructQuery(held.Get());
  return network ? S_OK : E_NOINTERFACE;
}

HRESULT ObjectClassValidator::ExtensionValidation(InterfacePtr<IClassExtensionValidation>& extension) {
  InterfacePtr<IUnknown> held;
  const HRESULT hr = class_->Extension(held.Reset());
  if (FAILED(hr)) return hr;
  extension = InterfacePtr<IClassExtensionValidation>::ConstructQuery(held.Get());
  return extension ? S_OK : S_FALSE;
}

HRESULT ObjectClassValidator::ValidateRow(IUnknown* row, BSTR* message, VARIANT_BOOL* valid) {
  return CheckRow(row, nullptr, message, valid);
}

HRESULT ObjectClassValidator::ValidateField(IUnknown* row, BSTR fieldName, BSTR* message, VARIANT_BOOL* valid) {
  return AnswerOutOfMemory([&] { return CheckRow(row, BString(fieldName ? fieldName : u""), message, valid); });
}

HRESULT ObjectClassValidator::CheckRow(IUnknown* row, BSTR fieldName, BSTR* message, VARIANT_BOOL* valid) {
  if (!valid) return E_POINTER;
  *valid = VARIANT_TRUE;
  if (!row) return E_POINTER;
  if (message) *message = nullptr;
  return AnswerOutOfMemory([&]() -> HRESULT {
    LONG subtype = 0;
    String text;
    HRESULT hr = CheckSubtype(row, &subtype, &text, valid);
    if (FAILED(hr) || !*valid) return FAILED(hr) ? hr : PutMessage(text, message);
    auto values = InterfacePtr<IRowValues>::ConstructQuery(row);
    if (!values) return E_NOINTERFACE;
    if (FAILED(hr = CheckAttributeRules(values.Get(), subtype, fieldName, message, valid, nullptr)) || !*valid)
      return hr;
    if (!fieldName) {
      InterfacePtr<INetworkRuleValidation> network;
      if (FAILED(hr = NetworkValidation(network))) return hr;
      if (network) {
        auto feature = InterfacePtr<IFeatureRow>::ConstructQuery(row);
        if (FAILED(hr = network->ValidateNetworkFeature(feature.Get(), message, valid)) || !*valid) return hr;
      }
      if (FAILED(hr = CheckRelationshipRules(row, subtype, &text, valid, nullptr))) return hr;
      if (!*valid) return PutMessage(text, message);
    }
    InterfacePtr<IClassExtensionValidation> extension;
    if (FAILED(hr = ExtensionValidation(extension)) || !extension) return FAILED(hr) ? hr : S_OK;
    BString said;
    hr = fieldName ? extension->ValidateField(values.Get(), fieldName, &said)
                   : extension->ValidateRow(values.Get(), &said);
    *valid = ValidByMessage(said);
    if (message) *message = said.Detach();
    return hr;
  });
}

// Broken rules.

HRESULT ObjectClassValidator::InvalidRules(IUnknown* row, IEnumValidationRule** rules) {
  return InvalidRulesOf(row, nullptr, rules);
}

HRESULT ObjectClassValidator::InvalidRulesByField(IUnknown* row, BSTR fieldName, IEnumValidationRule** rules) {
  return AnswerOutOfMemory([&] { return InvalidRulesOf(row, BString(fieldName ? fieldName : u""), rules); });
}

// `fieldName` null: every rule of the row's subtype, then the relationship rules the row breaks.
HRESULT ObjectClassValidator::InvalidRulesOf(IUnknown* row, BSTR fieldName, IEnumValidationRule** rules) {
  if (!rules) return E_POINTER;
  *rules = nullptr;
  if (!row) return E_POINTER;
  return AnswerOutOfMemory([&]() -> HRESULT {
    LONG subtype = 0;
    HRESULT hr = RowSubtypeCode(row, &subtype);
    if (FAILED(hr)) return hr;
    auto values = InterfacePtr<IRowValues>::ConstructQuery(row);
    if (!values) return E_NOINTERFACE;
    BaseArray<IValidationRule*> broken;
    VARIANT_BOOL valid = VARIANT_TRUE;
    hr = CheckAttributeRules(values.Get(), subtype, fieldName, nullptr, &valid, &broken);
    if (SUCCEEDED(hr) && !fieldName) hr = CheckRelationshipRules(row, subtype, nullptr, &valid, &broken);
    if (SUCCEEDED(hr)) hr = ArrayEnumerator<IRuleEnumerator>::Create(nullptr, broken, true, rules);
    ReleaseAll(broken);
    return hr;
  });
}

// Sets of rows.

HRESULT ObjectClassValidator::PrepareSetChecks(SetChecks& checks) {
  checks.classSubtypes = InterfacePtr<IClassSubtypes>::ConstructQuery(class_);
  if (!checks.classSubtypes) return E_NOINTERFACE;
  HRESULT hr = checks.classSubtypes->Subtypes(checks.subtypes.Reset());
  if (FAILED(hr)) return hr;
  if (!checks.subtypes) return E_FAIL;
  checks.objectClass = InterfacePtr<IObjectClassSchema>::ConstructQuery(class_);
  if (FAILED(hr = ExtensionValidation(checks.extension))) return hr;
  hr = NetworkValidation(checks.network);
  return FAILED(hr) ? hr : S_OK;
}

HRESULT ObjectClassValidator::CheckRelationshipsForSet(SetChecks& checks, IUnknown* row, LONG subtype,
                                                       VARIANT_BOOL* valid) {
  using Related = SetChecks::Related;
  if (checks.related == Related::kUnasked) {
    // Asked as the relationship check asks: its failures are the same.
    if (!checks.objectClass) return E_NOINTERFACE;
    InterfacePtr<IRelationshipClassEnumerator> listed;
    HRESULT hr = checks.objectClass->RelationshipClasses(kRelationshipRoleAny, listed.Reset());
    if (FAILED(hr)) return hr;
    InterfacePtr<IRelationshipClassAccess> first;
    if (listed && FAILED(hr = listed->Next(first.Reset()))) return hr;
    checks.related = listed && hr == S_OK ? Related::kSome : Related::kNone;
  }
  *valid = VARIANT_TRUE;
  return checks.related == Related::kNone ? S_OK : CheckRelationshipRules(row, subtype, nullptr, valid, nullptr);
}

HRESULT ObjectClassValidator::CheckRowForSet(SetChecks& checks, IUnknown* row, bool* invalid) {
  *invalid = true;
  LONG subtype = 0;
  HRESULT hr = RowSubtypeCode(row, &subtype);
  if (FAILED(hr)) return hr;
  SubtypeChecks* ofSubtype = nullptr;
  if (FAILED(hr = checks.SubtypeOf(subtype, &ofSubtype)) || !ofSubtype->listed) return hr;
  auto values = InterfacePtr<IRowValues>::ConstructQuery(row);
  if (!values) return E_NOINTERFACE;
  if (!ofSubtype->rulesTaken) checks.TakeRules(*ofSubtype, rules_);
  VARIANT_BOOL valid = VARIANT_TRUE;
  if (FAILED(hr = checks.CheckRules(*ofSubtype, values.Get(), &valid)) || !valid) return hr;
  if (checks.network) {
    auto feature = InterfacePtr<IFeatureRow>::ConstructQuery(row);
    BString discarded;
    if (FAILED(hr = checks.network->ValidateNetworkFeature(feature.Get(), &discarded, &valid)) || !valid) return hr;
  }
  if (checks.extension) {
    BString said;
    if (FAILED(hr = checks.extension->ValidateRow(values.Get(), &said))) return hr;
    if (!ValidByMessage(said)) return S_OK;
  }
  if (FAILED(hr = CheckRelationshipsForSet(checks, row, subtype, &valid))) return hr;
  *invalid = !valid;
  return S_OK;
}

HRESULT ObjectClassValidator::ValidateCursorRows(IRowCursor* cursor, IWorkspace* selectionContainer,
                                                 IObjectIdSelection** invalid) {
  HRESULT hr = class_->Select(nullptr, kEmptySelectionType, kEmptySelectionOption, selectionContainer, invalid);
  if (FAILED(hr)) return hr;
  if (!*invalid) return E_FAIL;
  SetChecks checks;
  if (FAILED(hr = PrepareSetChecks(checks))) return hr;
  if (!cursor) return S_OK;
  // The invalid rows go into the selection in one list at the end, those found before a failure too.
  std::vector<LONG> found;
  InterfacePtr<IStoredRow> row;
  while ((hr = cursor->NextRow(row.Reset())) == S_OK) {
    bool rowInvalid = false;
    if (FAILED(hr = CheckRowForSet(checks, row.Get(), &rowInvalid))) break;
    if (!rowInvalid) continue;
    LONG oid = -1;
    if (FAILED(hr = row->OID(&oid))) break;
    found.push_back(oid);
  }
  const HRESULT added = found.empty() ? S_OK : (*invalid)->AddList(LONG(found.size()), found.data());
  if (FAILED(hr)) return hr;
  return FAILED(added) ? added : S_OK;
}

HRESULT ObjectClassValidator::ValidateSearch(IRowFilter* filter, IWorkspace* selectionContainer,
                                             IObjectIdSelection** invalid) {
  if (!invalid) return E_POINTER;
  *invalid = nullptr;
  return AnswerOutOfMemory([&]() -> HRESULT {
    InterfacePtr<IRowFilter> all;
    HRESULT hr = S_OK;
    if (!filter) {
      if (FAILED(hr = AllFieldsFilter(all))) return hr;
      filter = all.Get();
    }
    InterfacePtr<IRowCursor> cursor;
    if (FAILED(hr = class_->Search(filter, VARIANT_TRUE, cursor.Reset()))) return hr;
    return ValidateCursorRows(cursor.Get(), selectionContainer, invalid);
  });
}

HRESULT ObjectClassValidator::ValidateSelection(IObjectIdSelection* selection, IWorkspace* selectionContainer,
                                                IObjectIdSelection** invalid) {
  if (!invalid) return E_POINTER;
  *invalid = nullptr;
  if (!selection) return E_POINTER;
  return AnswerOutOfMemory([&]() -> HRESULT {
    InterfacePtr<IRowFilter> all;
    HRESULT hr = AllFieldsFilter(all);
    if (FAILED(hr)) return hr;
    InterfacePtr<IRowCursor> cursor;
    if (FAILED(hr = selection->Search(all.Get(), VARIANT_TRUE, cursor.Reset()))) return hr;
    return ValidateCursorRows(cursor.Get(), selectionContainer, invalid);
  });
}

HRESULT ObjectClassValidator::ValidateSet(IObjectSet* objects, IObjectSet** invalid) {
  if (!invalid) return E_POINTER;
  *invalid = nullptr;
  if (!objects) return E_POINTER;
  return AnswerOutOfMemory([&]() -> HRESULT {
    InterfacePtr<IObjectSet> found;
    HRESULT hr = found.CreateInstance(CLSID_ObjectSet, nullptr, CLSCTX_INPROC_SERVER);
    if (SUCCEEDED(hr) && !found) hr = E_NOINTERFACE;
    if (FAILED(hr)) return hr;
    SetChecks checks;
    if (FAILED(hr = PrepareSetChecks(checks)) || FAILED(hr = objects->Reset())) return hr;
    InterfacePtr<IUnknown> object;
    while ((hr = objects->Next(object.Reset())) == S_OK) {
      bool objectInvalid = false;
      if (FAILED(hr = CheckRowForSet(checks, object.Get(), &objectInvalid))) return hr;
      if (objectInvalid && FAILED(hr = found->Add(object.Get()))) return hr;
    }
    if (FAILED(hr)) return hr;
    return found->QueryInterface(IID_IObjectSet, reinterpret_cast<void**>(invalid));
  });
}
