// The FGDC relationship builders: a relationship class as an entity of type "Relationship" in the
// entity-and-attribute section, "eainfo/detailed[i]" (SyncRelationshipBrief stops after the type),
// with its "relinfo": the related classes' names, the key fields, the path labels, the cardinality,
// the notification, the attributed and composite flags and one "relrule" element per rule. Elements
// are matched by position and nothing is deleted.
#include <new>

#include "com/interface_ptr.h"
#include "dictionary/object_class_records.h"
#include "interfaces/classes.h"
#include "interfaces/enumerators.h"
#include "interfaces/relationships.h"
#include "interfaces/rules.h"
#include "interfaces/workspace.h"
#include "metadata/fgdc_builders.h"
#include "metadata/fgdc_entity_section.h"
#include "wendle/bstring.h"
#include "wendle/variant.h"

namespace fgdc_relationships {

using fgdc::CodeText;
using fgdc::EntitySection;

constexpr const OLECHAR* kCardinalityTexts[] = {u"One to One", u"One to Many", u"Many to Many"};
constexpr const OLECHAR* kNotificationTexts[] = {u"None", u"Forward", u"Backward", u"Both"};
constexpr const OLECHAR* kRuleTypeTexts[] = {u"Attribute", u"Edge connectivity", u"Junction connectivity",
                                             u"Spatial", u"Relationship"};

Variant Number(LONG value) { return Variant(int32_t(value)); }
Variant Flag(VARIANT_BOOL value) { return Variant(value != VARIANT_FALSE ? u"TRUE" : u"FALSE"); }

// What the rule elements need of the relationship class: its workspace (null when the class does
// not answer IDataset) and its two end classes (null when it gives none).
struct RelatedClasses {
  InterfacePtr<IWorkspace> workspace;
  InterfacePtr<IObjectClassSchema> origin;
  InterfacePtr<IObjectClassSchema> destination;
};

// The relationship class out of the item's value, then its name and the type "Relationship"; with
// `workspace`, the class's workspace into it. E_FAIL, nothing written, when the value holds no
// relationship class.
HRESULT WriteRelationshipType(const EntitySection& entity, const VARIANT& value,
                              InterfacePtr<IRelationshipClassAccess>* relationshipClass,
                              InterfacePtr<IWorkspace>* workspace) {
  InterfacePtr<IUnknown> object;
  if (FAILED(fgdc::ObjectOfValue(value, object.Reset())) || FAILED(relationshipClass->QueryFrom(object)))
    return E_FAIL;
  HRESULT hr = entity.WriteName(object.Get());
  auto dataset = InterfacePtr<IDataset>::ConstructQuery(object);
  if (SUCCEEDED(hr) && workspace && dataset) hr = dataset->Workspace(workspace->Reset());
  if (SUCCEEDED(hr)) hr = entity.Write(Variant(u"Relationship"), u"enttyp/enttypt");
  return hr;
}

// The name of an end class into `element` when the class is given and answers IDataset.
HRESULT WriteEndClassName(const EntitySection& entity, IObjectClassSchema* endClass, const OLECHAR* element) {
  auto dataset = InterfacePtr<IDataset>::ConstructQuery(endClass);
  if (!dataset) return S_OK;
  BString name;
  const HRESULT hr = dataset->Name(&name);
  return FAILED(hr) ? hr : entity.Write(Variant::FromBSTR(name), u"relinfo/%s", element);
}

// The related classes' names, the key fields, the labels, the cardinality, the notification and the
// two flags, in that order; the end classes into *classes.
HRESULT WriteRelationshipInfo(const EntitySection& entity, IRelationshipClassAccess* relationshipClass,
                              RelatedClasses* classes) {
  HRESULT hr = relationshipClass->OpenOriginClass(classes->origin.Reset());
  if (SUCCEEDED(hr)) hr = WriteEndClassName(entity, classes->origin.Get(), u"otfcname");
  if (SUCCEEDED(hr)) hr = relationshipClass->OpenDestClass(classes->destination.Reset());
  if (SUCCEEDED(hr)) hr = WriteEndClassName(entity, classes->destination.Get(), u"dtfcname");
  using TextGetter = HRESULT (IRelationshipClassAccess::*)(BSTR*);
  const struct {
    TextGetter get;
    const OLECHAR* element;
  } texts[] = {{&IRelationshipClassAccess::OriginPrimaryKey, u"otfcpkey"},
               {&IRelationshipClassAccess::DestPrimaryKey, u"dtfcpkey"},
               {&IRelationshipClassAccess::OriginForeignKey, u"otfcfkey"},
               {&IRelationshipClassAccess::DestForeignKey, u"dtfcfkey"},
               {&IRelationshipClassAccess::ForwardLabel, u"relflab"},
               {&IRelationshipClassAccess::BackwardLabel, u"relblab"}};
  for (const auto& text : texts) {
    BString read;
    if (SUCCEEDED(hr)) hr = (relationshipClass->*text.get)(&read);
    if (SUCCEEDED(hr)) hr = entity.Write(Variant::FromBSTR(read), u"relinfo/%s", text.element);
  }
  LONG cardinality = 0, notification = 0;
  VARIANT_BOOL attributed = VARIANT_FALSE, composite = VARIANT_FALSE;
  if (SUCCEEDED(hr)) hr = relationshipClass->Cardinality(&cardinality);
  if (SUCCEEDED(hr)) hr = entity.Write(Variant(CodeText(cardinality, 1, kCardinalityTexts)), u"relinfo/relcard");
  if (SUCCEEDED(hr)) hr = relationshipClass->Notification(&notification);
  if (SUCCEEDED(hr)) hr = entity.Write(Variant(CodeText(notification, 1, kNotificationTexts)), u"relinfo/relnodir");
  if (SUCCEEDED(hr)) hr = relationshipClass->IsAttributed(&attributed);
  if (SUCCEEDED(hr)) hr = entity.Write(Flag(attributed), u"relinfo/relattr");
  if (SUCCEEDED(hr)) hr = relationshipClass->IsComposite(&composite);
  if (SUCCEEDED(hr)) hr = entity.Write(Flag(composite), u"relinfo/relcomp");
  return hr;
}

// The name of object class `classId` into "relrule[r]/<element>": empty when the workspace cannot
// name it (or there is no workspace to ask); the look-up's result does not count.
HRESULT WriteClassNameOfId(const EntitySection& entity, IWorkspace* workspace, LONG r, LONG classId,
                           const OLECHAR* element) {
  BString name;
  if (workspace) GetObjectClassNameByID(workspace, classId, &name);
  return entity.Write(Variant::FromBSTR(name), u"relinfo/relrule[%d]/%s", r, element);
}

// The subtype `code` of an end class into "relrule[r]/<element>": its name when the class answers
// IClassSubtypes (a class without subtypes gives its own name; a code it lacks fails), else the code.
HRESULT WriteSubtypeOfClass(const EntitySection& entity, IObjectClassSchema* endClass, LONG r, LONG code,
                            const OLECHAR* element) {
  auto subtypes = InterfacePtr<IClassSubtypes>::ConstructQuery(endClass);
  if (!subtypes) return entity.Write(Number(code), u"relinfo/relrule[%d]/%s", r, element);
  BString name;
  const HRESULT hr = subtypes->SubtypeName(code, &name);
  return FAILED(hr) ? hr : entity.Write(Variant::FromBSTR(name), u"relinfo/relrule[%d]/%s", r, element);
}

// The elements only a relationship rule has: its classes, subtypes and cardinalities.
HRESULT WriteCardinalityRule(const EntitySection& entity, LONG r, IRelationshipRule* rule,
                             const RelatedClasses& classes) {
  LONG destinationId = 0, originId = 0, destinationSubtype = 0, originSubtype = 0;
  HRESULT hr = rule->DestClassID(&destinationId);
  if (SUCCEEDED(hr)) hr = WriteClassNameOfId(entity, classes.workspace.Get(), r, destinationId, u"ruledcid");
  if (SUCCEEDED(hr)) hr = rule->OriginClassID(&originId);
  if (SUCCEEDED(hr)) hr = WriteClassNameOfId(entity, classes.workspace.Get(), r, originId, u"ruleocid");
  if (SUCCEEDED(hr)) hr = rule->DestSubtype(&destinationSubtype);
  if (SUCCEEDED(hr))
    hr = WriteSubtypeOfClass(entity, classes.destination.Get(), r, destinationSubtype, u"ruledstp");
  if (SUCCEEDED(hr)) hr = rule->OriginSubtype(&originSubtype);
  if (SUCCEEDED(hr)) hr = WriteSubtypeOfClass(entity, classes.origin.Get(), r, originSubtype, u"ruleostp");
  using CountGetter = HRESULT (IRelationshipRule::*)(LONG*);
  const struct {
    CountGetter get;
    const OLECHAR* element;
  } counts[] = {{&IRelationshipRule::DestMinCard, u"ruledmnc"},
                {&IRelationshipRule::OriginMinCard, u"ruleomnc"},
                {&IRelationshipRule::DestMaxCard, u"ruledmxc"},
                {&IRelationshipRule::OriginMaxCard, u"ruleomxc"}};
  for (const auto& count : counts) {
    LONG read = 0;
    if (SUCCEEDED(hr)) hr = (rule->*count.get)(&read);
    if (SUCCEEDED(hr)) hr = entity.Write(Number(read), u"relinfo/relrule[%d]/%s", r, count.element);
  }
  return hr;
}

// The "relrule" element r: the category, help text and type of any rule, then what a relationship
// rule adds.
HRESULT WriteRule(const EntitySection& entity, LONG r, IValidationRule* rule, const RelatedClasses& classes) {
  LONG category = 0, type = 0;
  BString help;
  HRESULT hr = rule->Category(&category);
  if (SUCCEEDED(hr)) hr = entity.Write(Number(category), u"relinfo/relrule[%d]/rulecat", r);
  if (SUCCEEDED(hr)) hr = rule->HelpString(&help);
  if (SUCCEEDED(hr)) hr = entity.Write(Variant::FromBSTR(help), u"relinfo/relrule[%d]/rulehelp", r);
  if (SUCCEEDED(hr)) hr = rule->RuleType(&type);
  if (SUCCEEDED(hr)) hr = entity.Write(Variant(CodeText(type, 1, kRuleTypeTexts)), u"relinfo/relrule[%d]/ruletype", r);
  auto cardinalityRule = InterfacePtr<IRelationshipRule>::ConstructQuery(rule);
  if (SUCCEEDED(hr) && cardinalityRule) hr = WriteCardinalityRule(entity, r, cardinalityRule.Get(), classes);
  return hr;
}

// Every rule in the order of the class's enumerator, numbered from 0; the walk ends at the first
// step that is not S_OK.
HRESULT WriteRules(const EntitySection& entity, IRelationshipClassAccess* relationshipClass,
                   const RelatedClasses& classes) {
  InterfacePtr<IRuleEnumerator> rules;
  HRESULT hr = relationshipClass->EnumRules(rules.Reset());
  if (FAILED(hr) || !rules) return FAILED(hr) ? hr : E_FAIL;
  InterfacePtr<IValidationRule> rule;
  for (LONG r = 0; rules->Next(rule.Reset()) == S_OK && rule; ++r)
    if (FAILED(hr = WriteRule(entity, r, rule.Get(), classes))) return hr;
  return S_OK;
}

}  // namespace fgdc_relationships

namespace fgdc {

HRESULT SyncRelationship(IMetadataElements* document, const VARIANT& value, LONG index) try {
  const EntitySection entity(document, index);
  InterfacePtr<IRelationshipClassAccess> relationshipClass;
  fgdc_relationships::RelatedClasses classes;
  HRESULT hr = fgdc_relationships::WriteRelationshipType(entity, value, &relationshipClass, &classes.workspace);
  if (SUCCEEDED(hr)) hr = fgdc_relationships::WriteRelationshipInfo(entity, relationshipClass.Get(), &classes);
  if (SUCCEEDED(hr)) hr = fgdc_relationships::WriteRules(entity, relationshipClass.Get(), classes);
  return FAILED(hr) ? hr : S_OK;
} catch (const std::bad_alloc&) {
  return E_OUTOFMEMORY;
}

HRESULT SyncRelationshipBrief(IMetadataElements* document, const VARIANT& value, LONG index) try {
  const EntitySection entity(document, index);
  InterfacePtr<IRelationshipClassAccess> relationshipClass;
  const HRESULT hr = fgdc_relationships::WriteRelationshipType(entity, value, &relationshipClass, nullptr);
  return FAILED(hr) ? hr : S_OK;
} catch (const std::bad_alloc&) {
  return E_OUTOFMEMORY;
}

}  // namespace fgdc
