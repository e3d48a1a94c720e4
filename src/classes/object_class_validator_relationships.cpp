// ObjectClassValidator: the check of a row's related objects against the relationship rules of the
// class's relationship classes: a composite child's parent, the count of related objects each rule
// of the row's subtype allows, and related objects that no rule pairs with the row.
#include "classes/object_class_validator.h"

#include <vector>

#include "classes/message_text.h"
#include "dictionary/answer_out_of_memory.h"
#include "interfaces/enumerators.h"
#include "interfaces/relationships.h"
#include "interfaces/tables.h"
#include "interfaces/workspace.h"
#include "wendle/bstring.h"
#include "wendle/hand_out.h"
#include "wendle/object_set.h"

namespace {

// The string-table texts of the messages.
constexpr UINT kNoRuleText = 274;
constexpr UINT kCardinalityText = 275;
constexpr UINT kTooManyParentsText = 289;
constexpr UINT kNoParentText = 290;
constexpr UINT kNoCompositeRuleText = 291;

// The count a relationship class of "many" allows when its rule leaves the range unspecified.
constexpr LONG kManyRelated = 100000000;

// The values of one relationship rule.
struct RuleValues {
  IValidationRule* rule = nullptr;  // held by the rule list
  // originMin and originMax bound how many origin objects one destination object may have,
  // destinationMin and destinationMax how many destination objects one origin object may have. A
  // range of -1 to -1 is unspecified, and CheckCardinality then takes it from the relationship
  // class.
  LONG origin = 0, originSubtype = 0, originMin = 0, originMax = 0;
  LONG destination = 0, destinationSubtype = 0, destinationMin = 0, destinationMax = 0;
};

// Asks for the values one after another and keeps the first failure, after which *values is only
// partly filled and must not be used. The stored pointer is not counted, so the caller has to hold
// the rule.
HRESULT ReadRule(IRelationshipRule* rule, RuleValues* values) {
  HRESULT hr = rule->OriginClassID(&values->origin);
  if (SUCCEEDED(hr)) hr = rule->OriginSubtype(&values->originSubtype);
  if (SUCCEEDED(hr)) hr = rule->OriginMinCard(&values->originMin);
  if (SUCCEEDED(hr)) hr = rule->OriginMaxCard(&values->originMax);
  if (SUCCEEDED(hr)) hr = rule->DestClassID(&values->destination);
  if (SUCCEEDED(hr)) hr = rule->DestSubtype(&values->destinationSubtype);
  if (SUCCEEDED(hr)) hr = rule->DestMinCard(&values->destinationMin);
  if (SUCCEEDED(hr)) hr = rule->DestMaxCard(&values->destinationMax);
  values->rule = rule;
  return hr;
}

// The relationship rules of `relationshipClass` (rules of other kinds are left out), held by `held`.
HRESULT ReadRules(IRelationshipClassAccess* relationshipClass, std::vector<InterfacePtr<IRelationshipRule>>& held,
                  std::vector<RuleValues>& rules) {
  InterfacePtr<IRuleEnumerator> listed;
  HRESULT hr = relationshipClass->EnumRules(listed.Reset());
  // A relationship class that hands out no enumerator counts as one without rules.
  if (FAILED(hr) || !listed) return hr;
  InterfacePtr<IValidationRule> rule;
  while ((hr = listed->Next(rule.Reset())) == S_OK) {
    auto relationshipRule = InterfacePtr<IRelationshipRule>::ConstructQuery(rule.Get());
    if (!relationshipRule) continue;
    RuleValues values;
    if (FAILED(hr = ReadRule(relationshipRule.Get(), &values))) return hr;
    // This reference keeps the raw pointer in `values` alive, so `held` must last as long as
    // `rules` is used.
    held.push_back(relationshipRule);
    rules.push_back(values);
  }
  // The loop ends on the first answer other than S_OK; a success code such as S_FALSE is the
  // normal end of the list and becomes S_OK.
  return FAILED(hr) ? hr : S_OK;
}

// The dataset name of `dataset`.
HRESULT DatasetName(IUnknown* dataset, String* name) {
  auto named = InterfacePtr<IDataset>::ConstructQuery(dataset);
  if (!named) return E_NOINTERFACE;
  BString text;
  const HRESULT hr = named->Name(&text);
  if (SUCCEEDED(hr)) *name = TextOf(text);
  return hr;
}

// The name `objectClass` gives subtype `code`.
HRESULT SubtypeName(IUnknown* objectClass, LONG code, String* name) {
  auto subtypes = InterfacePtr<IClassSubtypes>::ConstructQuery(objectClass);
  if (!subtypes) return E_NOINTERFACE;
  BString text;
  const HRESULT hr = subtypes->SubtypeName(code, &text);
  if (SUCCEEDED(hr)) *name = TextOf(text);
  return hr;
}

// The dictionary ID of `objectClass`.
HRESULT ClassIdOf(IObjectClassSchema* objectClass, LONG* classId) {
  // The null test turns a call that succeeded without handing out a class into E_FAIL.
  return objectClass ? objectClass->ObjectClassID(classId) : E_FAIL;
}

// One related object of the working list: its class and subtype (read on first need) and whether a
// rule paired it with the row.
struct RelatedEntry {
  InterfacePtr<IObjectRow> object;
  // Null until Describe has succeeded, which is how Describe tells that classId and subtype are
  // already read.
  InterfacePtr<IObjectClassSchema> objectClass;
  LONG classId = -1;
  LONG subtype = 0;
  bool marked = false;
};

// The checks of one row against one relationship class at a time.
class RelatedObjectCheck {
 public:
  // `text` is null in collect mode, when no message is built and the broken rules go to `broken`.
  RelatedObjectCheck(IRowTable* objectClass, LONG classId, IUnknown* row, LONG subtype, String* text,
                     BaseArray<IValidationRule*>* broken)
      : class_(objectClass), classId_(classId), row_(row), subtype_(subtype), text_(text), broken_(broken) {}

  // *failed when the row fails `relationshipClass`'s rules. S_OK; the first failing call.
  HRESULT Check(IRelationshipClassAccess* relationshipClass, bool* failed) {
    *failed = false;
    // One check object serves the row's relationship classes in turn, so the related objects and
    // marks of the previous class must go before this one is looked at.
    relationshipClass_ = relationshipClass;
    related_.clear();
    auto objectRow = InterfacePtr<IObjectRow>::ConstructQuery(row_);
    if (!objectRow) return E_NOINTERFACE;
    InterfacePtr<IObjectSet> related;
    HRESULT hr = relationshipClass->RelatedObjectsOf(objectRow.Get(), related.Reset());
    // A null set ends the check as passed. An empty set goes on, because a count of 0 can still
    // break a rule's minimum or leave a composite child without a parent.
    if (FAILED(hr) || !related) return FAILED(hr) ? hr : S_OK;
    if (FAILED(hr = CopyRelated(related.Get()))) return hr;
    VARIANT_BOOL composite = VARIANT_FALSE;
    if (FAILED(hr = relationshipClass->IsComposite(&composite))) return hr;
    // Owns the rules that rules_ points to and ends with this call, so rules_ must not be read
    // after Check has returned.
    std::vector<InterfacePtr<IRelationshipRule>> held;
    rules_.clear();
    if (FAILED(hr = ReadRules(relationshipClass, held, rules_))) return hr;
    // In a composite relationship class a row of the destination class is the child and gets the
    // parent check instead of the range and pairing checks below. Other rows go on to those two.
    if (composite) {
      InterfacePtr<IObjectClassSchema> destination;
      LONG destinationId = -1;
      if (FAILED(hr = relationshipClass->OpenDestClass(destination.Reset())) ||
          FAILED(hr = ClassIdOf(destination.Get(), &destinationId)))
        return hr;
      if (destinationId == classId_) return CheckCompositeChild(failed);
      if (rules_.empty()) return S_OK;
    }
    // The order matters: CheckUnmatched reads the marks that CountPaired sets while
    // CheckCardinality runs.
    if (FAILED(hr = CheckCardinality(failed))) return hr;
    return CheckUnmatched(failed);
  }

 private:
  // Reset puts the set's reading position back to the start, so that no object is passed over.
  // Class and subtype are left to Describe, which spares those calls when the relationship class
  // has no rules.
  HRESULT CopyRelated(IObjectSet* related) {
    HRESULT hr = related->Reset();
    if (FAILED(hr)) return hr;
    InterfacePtr<IUnknown> object;
    while ((hr = related->Next(object.Reset())) == S_OK) {
      RelatedEntry& entry = related_.emplace_back();
      entry.object = InterfacePtr<IObjectRow>::ConstructQuery(object.Get());
      if (!entry.object) return E_NOINTERFACE;
    }
    return FAILED(hr) ? hr : S_OK;
  }

  // Reads the class and subtype of `entry` once.
  static HRESULT Describe(RelatedEntry& entry) {
    if (entry.objectClass) return S_OK;
    HRESULT hr = entry.object->Class(entry.objectClass.Reset());
    if (SUCCEEDED(hr)) hr = ClassIdOf(entry.objectClass.Get(), &entry.classId);
    if (SUCCEEDED(hr)) hr = ObjectClassValidator::RowSubtypeCode(entry.object.Get(), &entry.subtype);
    // The class pointer doubles as the sign of a finished read, so a half-read entry gives it up.
    // Otherwise the next call would take the default class ID or subtype for real values.
    if (FAILED(hr)) entry.objectClass = nullptr;
    return hr;
  }

  // The row is a composite child: it needs exactly one parent and a rule pairing the two subtypes.
  HRESULT CheckCompositeChild(bool* failed) {
    // Without rules the child passes whatever its number of parents.
    if (rules_.empty()) return S_OK;
    const LONG count = LONG(related_.size());
    // Only the subtypes are compared, the rule's origin with the parent and its destination with
    // the row. For a parent of subtype 1 and a row of subtype 2, a rule from 1 to 2 passes the
    // row, while a rule from 1 to 3 does not.
    if (count == 1) {
      HRESULT hr = Describe(related_[0]);
      if (FAILED(hr)) return hr;
      for (const RuleValues& rule : rules_)
        if (rule.originSubtype == related_[0].subtype && rule.destinationSubtype == subtype_) return S_OK;
    }
    *failed = true;
    // In collect mode the failure shows in *failed alone; nothing is added to broken_, as no
    // rule's count is what the row breaks here.
    if (!text_) return S_OK;
    String className, subtypeName;
    HRESULT hr = DatasetName(class_, &className);
    if (SUCCEEDED(hr)) hr = SubtypeName(class_, subtype_, &subtypeName);
    if (FAILED(hr)) return hr;
    // The comma expression stores the message and then answers S_OK: the row is invalid, but the
    // check itself succeeded.
    if (count == 0) return *text_ = MessageText(kNoParentText, className, subtypeName), S_OK;
    if (count > 1) return *text_ = MessageText(kTooManyParentsText, className, subtypeName, count), S_OK;
    // Exactly one parent is left at this point, and Describe has already read its class and
    // subtype above.
    String parentName, parentSubtypeName;
    if (FAILED(hr = DatasetName(related_[0].objectClass.Get(), &parentName)) ||
        FAILED(hr = SubtypeName(related_[0].objectClass.Get(), related_[0].subtype, &parentSubtypeName)))
      return hr;
    *text_ = MessageText(kNoCompositeRuleText, className, subtypeName, parentName, parentSubtypeName);
    return S_OK;
  }

  // The range of related objects a rule allows when it leaves both ends unspecified.
  HRESULT RangeOfCardinality(bool originSide, LONG* minimum, LONG* maximum) {
    LONG cardinality = 0;
    const HRESULT hr = relationshipClass_->Cardinality(&cardinality);
    if (FAILED(hr)) return hr;
    // The sides differ for one-to-many: a destination row needs exactly 1 origin, an origin row 1
    // to 100000000 destinations. One-to-one gives 1 to 1 and many-to-many 1 to 100000000 on either
    // side. With a minimum of 1, a row without a paired object (count 0) breaks the rule.
    if (cardinality == kCardinalityOneToOne || (cardinality == kCardinalityOneToMany && !originSide)) *minimum = 1, *maximum = 1;
    else if (cardinality == kCardinalityOneToMany || cardinality == kCardinalityManyToMany) *minimum = 1, *maximum = kManyRelated;
    return S_OK;
  }

  // The number of related objects `rule` pairs with the row, marking them (both directions count).
  HRESULT CountPaired(const RuleValues& rule, LONG* count) {
    *count = 0;
    // Marks are set here but not cleared, so an object paired by one rule stays marked while the
    // next rule is counted. For a row of class 7, subtype 1, and a rule from (7, 1) to (9, 2), the
    // related objects (9, 2), (9, 2) and (9, 3) give a count of 2 and leave the third unmarked.
    for (RelatedEntry& entry : related_) {
      const HRESULT hr = Describe(entry);
      if (FAILED(hr)) return hr;
      if (rule.origin == classId_ && rule.originSubtype == subtype_ && rule.destination == entry.classId &&
          rule.destinationSubtype == entry.subtype)
        ++*count, entry.marked = true;
      if (rule.destination == classId_ && rule.destinationSubtype == subtype_ && rule.origin == entry.classId &&
          rule.originSubtype == entry.subtype)
        ++*count, entry.marked = true;
    }
    return S_OK;
  }

  HRESULT CheckCardinality(bool* failed) {
    for (const RuleValues& rule : rules_) {
      const bool destinationSide = rule.destination == classId_ && rule.destinationSubtype == subtype_;
      // The destination end is tested first, so a rule naming the row's class and subtype at both
      // ends is measured once, from the destination side.
      const bool originSide = !destinationSide && rule.origin == classId_ && rule.originSubtype == subtype_;
      if (!destinationSide && !originSide) continue;
      // The range of the opposite end applies, since the related objects are the ones counted.
      // With originMin 1 and originMax 2, a destination row with 2 paired origins passes and one
      // with 3 fails.
      LONG minimum = destinationSide ? rule.originMin : rule.destinationMin;
      LONG maximum = destinationSide ? rule.originMax : rule.destinationMax;
      HRESULT hr = S_OK;
      // Both ends have to be -1 for the relationship class to be asked; a rule with limits such as
      // 0 to 5 keeps its own.
      if (minimum == -1 && maximum == -1 && FAILED(hr = RangeOfCardinality(originSide, &minimum, &maximum)))
        return hr;
      LONG count = 0;
      if (FAILED(hr = CountPaired(rule, &count))) return hr;
      *failed = count < minimum || count > maximum;
      if (!*failed) continue;
      if (broken_) {
        // The list's entries are counted and `held` releases its reference when Check returns, so
        // the list needs one of its own.
        rule.rule->AddRef();
        broken_->Add(rule.rule);
        continue;
      }
      return CardinalityMessage(rule, destinationSide, count, minimum, maximum);
    }
    return S_OK;
  }

  // Takes the names from the two ends of the relationship class. It needs text_, so collect mode
  // must not come here; CheckCardinality branches off before the call.
  HRESULT CardinalityMessage(const RuleValues& rule, bool destinationSide, LONG count, LONG minimum, LONG maximum) {
    InterfacePtr<IObjectClassSchema> origin, destination;
    HRESULT hr = relationshipClass_->OpenOriginClass(origin.Reset());
    if (SUCCEEDED(hr)) hr = relationshipClass_->OpenDestClass(destination.Reset());
    if (FAILED(hr)) return hr;
    // Both pointers are borrowed from `origin` and `destination`, which have to stay in scope
    // until the names are read.
    IObjectClassSchema* rowSide = destinationSide ? destination.Get() : origin.Get();
    IObjectClassSchema* otherSide = destinationSide ? origin.Get() : destination.Get();
    // The subtype comes from the rule, not from a related object, because with a count of 0 there
    // is none to ask.
    const LONG otherSubtype = destinationSide ? rule.originSubtype : rule.destinationSubtype;
    String rowClass, rowSubtype, otherClass, otherSubtypeName, relationshipName;
    if (FAILED(hr = DatasetName(rowSide, &rowClass)) || FAILED(hr = SubtypeName(rowSide, subtype_, &rowSubtype)) ||
        FAILED(hr = DatasetName(otherSide, &otherClass)) ||
        FAILED(hr = SubtypeName(otherSide, otherSubtype, &otherSubtypeName)) ||
        FAILED(hr = DatasetName(relationshipClass_, &relationshipName)))
      return hr;
    *text_ = MessageText(kCardinalityText, rowClass, rowSubtype, count, otherClass, otherSubtypeName,
                         relationshipName, minimum, maximum);
    return S_OK;
  }

  // With rules and related objects, every related object must have been paired with the row.
  HRESULT CheckUnmatched(bool* failed) {
    // Without rules there is nothing to pair with, and any related object is accepted.
    if (rules_.empty()) return S_OK;
    for (RelatedEntry& entry : related_) {
      if (entry.marked) continue;
      *failed = true;
      // Collect mode has no rule to add here, since the failure is that none matched.
      if (!text_) return S_OK;
      // The entry may still be unread: when no rule names the row's class and subtype, CountPaired
      // was not called.
      HRESULT hr = Describe(entry);
      String className, subtypeName, relatedName, relatedSubtypeName;
      if (SUCCEEDED(hr)) hr = DatasetName(class_, &className);
      if (SUCCEEDED(hr)) hr = SubtypeName(class_, subtype_, &subtypeName);
      if (SUCCEEDED(hr)) hr = DatasetName(entry.objectClass.Get(), &relatedName);
      if (SUCCEEDED(hr)) hr = SubtypeName(entry.objectClass.Get(), entry.subtype, &relatedSubtypeName);
      if (FAILED(hr)) return hr;
      *text_ = MessageText(kNoRuleText, className, subtypeName, relatedName, relatedSubtypeName);
      return S_OK;
    }
    return S_OK;
  }

  // The raw pointers in this class are borrowed. The class, row, text and list have to outlive the
  // check, which holds because CheckRelationshipRules keeps it as a local.
  IRowTable* class_;
  LONG classId_;
  IUnknown* row_;
  LONG subtype_;
  String* text_;
  BaseArray<IValidationRule*>* broken_;
  // Borrowed for one Check call and replaced by the next.
  IRelationshipClassAccess* relationshipClass_ = nullptr;
  std::vector<RelatedEntry> related_;
  std::vector<RuleValues> rules_;
};

}  // namespace

// Static because Describe also uses it for related objects, which may belong to other classes.
HRESULT ObjectClassValidator::RowSubtypeCode(IUnknown* row, LONG* code) {
  auto subtyped = InterfacePtr<ISubtypedRow>::ConstructQuery(row);
  return subtyped ? subtyped->GetSubtypeCode(code) : E_NOINTERFACE;
}

HRESULT ObjectClassValidator::CheckRelationshipRules(IUnknown* row, LONG subtype, String* text, VARIANT_BOOL* valid,
                                                     BaseArray<IValidationRule*>* broken) {
  *valid = VARIANT_TRUE;
  auto objectClass = InterfacePtr<IObjectClass>::ConstructQuery(class_);
  if (!objectClass) return E_NOINTERFACE;
  InterfacePtr<IRelationshipClassEnumerator> relationshipClasses;
  HRESULT hr = objectClass->RelationshipClasses(kRelationshipRoleAny, relationshipClasses.Reset());
  // No enumerator is taken as no relationship classes, and the row stays valid.
  if (FAILED(hr) || !relationshipClasses) return FAILED(hr) ? hr : S_OK;
  // Passing `broken` selects collect mode and drops `text`, so that no names are looked up for a
  // message.
  RelatedObjectCheck check(class_, classId_, row, subtype, broken ? nullptr : text, broken);
  InterfacePtr<IRelationshipClassAccess> relationshipClass;
  while ((hr = relationshipClasses->Next(relationshipClass.Reset())) == S_OK) {
    bool failed = false;
    if (FAILED(hr = check.Check(relationshipClass.Get(), &failed))) return hr;
    if (!failed) continue;
    *valid = VARIANT_FALSE;
    // One failure settles a plain validation, while in collect mode later relationship classes can
    // still add broken rules.
    if (!broken) return S_OK;
  }
  return FAILED(hr) ? hr : S_OK;
}
