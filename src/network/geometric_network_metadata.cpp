// GeometricNetwork::SynchronizeMetadata: the network's metadata document brought up to date, first
// with the items every composite dataset shares, then with the network's own description under
// "spdoinfo/netinfo": its type, the logical network's element classes and weights, and every
// connectivity rule. The document is stored back only when every step succeeded.
//
// SynchronizeMetadata (geometric_network_metadata.cpp) opens the pass with src/datasets'
// BeginMetadataSyncPass, writes the composite dataset's items (WriteDefaultDatasetItems), the
// member classes' items, then the elements under "spdoinfo/netinfo" (a role, weight or rule type
// without a text of its own written as its number; a class name that cannot be looked up as empty
// text), the workspace location and the stamps, and stores the document only at the end.
#include <string>

#include "com/base_array.h"
#include "com/error_codes.h"
#include "com/out_of_memory_guard.h"
#include "datasets/metadata_sync_pass.h"
#include "dictionary/object_class_records.h"
#include "interfaces/classes.h"
#include "interfaces/datasets.h"
#include "interfaces/metadata.h"
#include "interfaces/rules.h"
#include "logicalnet/logical_network.h"
#include "network/geometric_network.h"
#include "wendle/bstring.h"
#include "wendle/string.h"
#include "wendle/variant.h"

namespace network_metadata_detail {

// The text of `code` among `texts` (indexed from `first`); the code in decimal for any other.
template <size_t N>
String CodeText(LONG code, const char16_t* const (&texts)[N], LONG first = 0) {
  if (code >= first && code < first + static_cast<LONG>(N)) return String(texts[code - first]);
  String number;
  number.Format(u"%d", code);
  return number;
}

constexpr const char16_t* kRoleTexts[] = {u"None", u"Source Sink"};
constexpr const char16_t* kWeightTypeTexts[] = {u"Null", u"Bit Gate", u"Integer", u"Single", u"Double"};
constexpr const char16_t* kRuleTypeTexts[] = {u"Attribute", u"Edge connectivity", u"Junction connectivity", u"Spatial",
                                              u"Relationship"};
constexpr LONG kBitGateWeight = 1;

// Writes the elements of one pass into the document, each with mode 0 (update or create) and the
// synchronisation mark set.
class NetinfoWriter {
 public:
  NetinfoWriter(IMetadataElements* document, IWorkspace* workspace) : document_(document), workspace_(workspace) {}

  // "spdoinfo/netinfo/" + `path` set to `value`.
  HRESULT Text(const String& path, const String& value) {
    String full(u"spdoinfo/netinfo/");
    full += path;
    return document_->SetElement(BString(full), Variant(value.c_str()), 0, 0, VARIANT_TRUE);
  }
  HRESULT Number(const String& path, LONG value) {
    String text;
    text.Format(u"%d", value);
    return Text(path, text);
  }
  // The qualified name of object class `classId` (empty when the look-up fails, which does not stop
  // the pass).
  HRESULT ClassName(const String& path, LONG classId) {
    BString name;
    if (FAILED(GetObjectClassNameByID(workspace_, classId, &name))) name = BString(u"");
    return Text(path, String(static_cast<BSTR>(name)));
  }

 private:
  IMetadataElements* document_;
  IWorkspace* workspace_;
};

// A path with one index, or two: "prefix[i]/leaf", "prefix[i]/inner[j]/leaf".
String Indexed(const char16_t* prefix, LONG index, const char16_t* leaf) {
  String path;
  path.Format(u"%s[%d]/%s", prefix, index, leaf);
  return path;
}
String Indexed(const char16_t* prefix, LONG index, const char16_t* inner, LONG innerIndex, const char16_t* leaf) {
  String path;
  path.Format(u"%s[%d]/%s[%d]/%s", prefix, index, inner, innerIndex, leaf);
  return path;
}

// Element class `index` of `schema`: its role type, role field (when it has a role) and enabled field.
HRESULT WriteElementClass(NetinfoWriter& writer, ILogicalNetworkClassInfo* schema, LONG index) {
  LONG classId = 0, role = 0;
  BString roleField, enabledField;
  HRESULT hr = schema->ElementClassID(index, &classId);
  if (SUCCEEDED(hr)) hr = schema->AncillaryRoleField(classId, &role, &roleField);
  if (SUCCEEDED(hr)) hr = writer.Text(Indexed(u"elemcls", index, u"roletype"), CodeText(role, kRoleTexts));
  if (SUCCEEDED(hr) && role != 0)
    hr = writer.Text(Indexed(u"elemcls", index, u"rolefld"), String(static_cast<BSTR>(roleField)));
  if (SUCCEEDED(hr)) hr = schema->EnabledFieldName(classId, &enabledField);
  if (SUCCEEDED(hr)) hr = writer.Text(Indexed(u"elemcls", index, u"enabfld"), String(static_cast<BSTR>(enabledField)));
  return hr;
}

// Weight `index` of `schema`: name, type, bit-gate size (bit gates only) and its fields.
HRESULT WriteWeight(NetinfoWriter& writer, ILogicalNetworkClassInfo* schema, LONG index) {
  BString name;
  LONG type = 0, bitGateSize = 0;
  HRESULT hr = schema->WeightInfo(index, &name, &type, &bitGateSize);
  if (SUCCEEDED(hr)) hr = writer.Text(Indexed(u"weight", index, u"weightnm"), String(static_cast<BSTR>(name)));
  if (SUCCEEDED(hr)) hr = writer.Text(Indexed(u"weight", index, u"weighttp"), CodeText(type, kWeightTypeTexts));
  if (SUCCEEDED(hr) && type == kBitGateWeight) hr = writer.Number(Indexed(u"weight", index, u"weightbg"), bitGateSize);
  InterfacePtr<IUnknown> held;
  if (SUCCEEDED(hr)) hr = schema->WeightFieldAssociations(index, held.Reset());
  if (FAILED(hr)) return hr;
  auto associations = InterfacePtr<IEnumWeightAssociation>::ConstructQuery(held);
  if (!associations) return E_NOINTERFACE;
  LONG weightId = 0;
  BString table, field;
  for (LONG j = 0; associations->Next(&weightId, &table, &field) == S_OK; ++j) {
    if (FAILED(hr = writer.Text(Indexed(u"weight", index, u"wghtfld", j, u"tabname"), String(static_cast<BSTR>(table)))) ||
        FAILED(hr = writer.Text(Indexed(u"weight", index, u"wghtfld", j, u"fldname"), String(static_cast<BSTR>(field)))))
      return hr;
    table = BString();
    field = BString();
  }
  return S_OK;
}

// The items every rule shares: its category, help text and type under "connrule[n]".
HRESULT WriteRuleHeader(NetinfoWriter& writer, IValidationRule* rule, LONG n) {
  LONG category = 0, type = 0;
  BString help;
  HRESULT hr = rule->Category(&category);
  if (SUCCEEDED(hr)) hr = writer.Number(Indexed(u"connrule", n, u"rulecat"), category);
  if (SUCCEEDED(hr)) hr = rule->HelpString(&help);
  if (SUCCEEDED(hr)) hr = writer.Text(Indexed(u"connrule", n, u"rulehelp"), String(static_cast<BSTR>(help)));
  if (SUCCEEDED(hr)) hr = rule->RuleType(&type);
  if (SUCCEEDED(hr)) hr = writer.Text(Indexed(u"connrule", n, u"ruletype"), CodeText(type, kRuleTypeTexts, 1));
  return hr;
}

// Two values read from a rule and written under "connrule[n]/`firstLeaf`" and ".../`secondLeaf`":
// the first as the name of the class it identifies when `firstIsClass` (a class and its subtype),
// else as a number (a cardinality range); the second as a number.
template <class Rule>
HRESULT WritePair(NetinfoWriter& writer, Rule* rule, HRESULT (Rule::*firstOf)(LONG*), HRESULT (Rule::*secondOf)(LONG*),
                  LONG n, const char16_t* firstLeaf, const char16_t* secondLeaf, bool firstIsClass = true) {
  LONG first = 0, second = 0;
  HRESULT hr = (rule->*firstOf)(&first);
  if (SUCCEEDED(hr))
    hr = firstIsClass ? writer.ClassName(Indexed(u"connrule", n, firstLeaf), first)
                      : writer.Number(Indexed(u"connrule", n, firstLeaf), first);
  if (SUCCEEDED(hr)) hr = (rule->*secondOf)(&second);
  if (SUCCEEDED(hr)) hr = writer.Number(Indexed(u"connrule", n, secondLeaf), second);
  return hr;
}

HRESULT WriteEdgeRule(NetinfoWriter& writer, IEdgeConnectionRule* rule, LONG n) {
  using R = IEdgeConnectionRule;
  HRESULT hr = WritePair<R>(writer, rule, &R::DefaultJunctionClassID, &R::DefaultJunctionSubtype, n, u"ruledjid",
                            u"ruledjst");
  if (SUCCEEDED(hr)) hr = WritePair<R>(writer, rule, &R::FromEdgeClassID, &R::FromEdgeSubtype, n, u"rulefeid", u"rulefest");
  if (SUCCEEDED(hr)) hr = WritePair<R>(writer, rule, &R::ToEdgeClassID, &R::ToEdgeSubtype, n, u"ruleteid", u"ruletest");
  LONG count = 0;
  if (SUCCEEDED(hr)) hr = rule->JunctionCount(&count);
  for (LONG j = 0; SUCCEEDED(hr) && j < count; ++j) {
    LONG classId = 0, subtype = 0;
    hr = rule->Junction(j, &classId, &subtype);
    if (SUCCEEDED(hr)) hr = writer.ClassName(Indexed(u"connrule", n, u"rulejunc", j, u"junctid"), classId);
    if (SUCCEEDED(hr)) hr = writer.Number(Indexed(u"connrule", n, u"rulejunc", j, u"junctst"), subtype);
  }
  return hr;
}

HRESULT WriteJunctionRule(NetinfoWriter& writer, IJunctionConnectRule* rule, LONG n) {
  using R = IJunctionConnectRule;
  HRESULT hr = WritePair<R>(writer, rule, &R::EdgeClassID, &R::EdgeSubtype, n, u"ruleeid", u"ruleest");
  if (SUCCEEDED(hr)) hr = WritePair<R>(writer, rule, &R::EdgeMinCard, &R::EdgeMaxCard, n, u"ruleemnc", u"ruleemxc", false);
  if (SUCCEEDED(hr)) hr = WritePair<R>(writer, rule, &R::JunctionClassID, &R::JunctionSubtype, n, u"rulejid", u"rulejst");
  if (SUCCEEDED(hr))
    hr = WritePair<R>(writer, rule, &R::JunctionMinCard, &R::JunctionMaxCard, n, u"rulejmnc", u"rulejmxc", false);
  return hr;
}

// The member classes' items: each class's feature-class entry and brief entity, by index.
HRESULT WriteMemberClassItems(IClassContainer* members, ISyncItemWriter* helper, IPropertyCollection* document) {
  LONG count = 0;
  HRESULT hr = members->ClassCount(&count);
  for (LONG i = 0; SUCCEEDED(hr) && i < count; ++i) {
    InterfacePtr<IGeometryClass> member;
    hr = members->ClassAt(i, member.Reset());
    if (SUCCEEDED(hr)) hr = helper->WriteFeatureClassItem(member.Get(), i, document);
    if (SUCCEEDED(hr)) hr = helper->WriteEntityBriefItem(member.Get(), i, document);
  }
  return hr;
}

// The logical network's schema: the "NetworkSchema" item, then its element classes and weights.
HRESULT WriteNetworkSchema(IMetadataSyncAgent* synchronizer, IMetadataElements* elements,
                           ILogicalNetworkClassInfo* schema, NetinfoWriter& writer) {
  // The synchronisers' answers do not decide the outcome.
  synchronizer->SynchronizeItem(elements, BString(u"NetworkSchema"), Variant(static_cast<IUnknown*>(schema)));
  LONG classes = 0, weights = 0;
  HRESULT hr = schema->ElementClassCount(&classes);
  for (LONG k = 0; SUCCEEDED(hr) && k < classes; ++k) hr = WriteElementClass(writer, schema, k);
  if (SUCCEEDED(hr)) hr = schema->WeightCount(&weights);
  for (LONG w = 0; SUCCEEDED(hr) && w < weights; ++w) hr = WriteWeight(writer, schema, w);
  return hr;
}

// Every connectivity rule under one running number, the edge rules first: its "NetworkRule[n]"
// item and its elements. E_FAIL for a rule without IValidationRule.
HRESULT WriteConnectivityRules(IMetadataSyncAgent* synchronizer, IMetadataElements* elements,
                               const BaseArray<IEdgeConnectionRule*>& edgeRules,
                               const BaseArray<IJunctionConnectRule*>& junctionRules, NetinfoWriter& writer) {
  const LONG edgeCount = edgeRules.count;
  for (LONG n = 0; n < edgeCount + junctionRules.count; ++n) {
    IUnknown* rule = n < edgeCount ? static_cast<IUnknown*>(edgeRules[n]) : junctionRules[n - edgeCount];
    auto validation = InterfacePtr<IValidationRule>::ConstructQuery(rule);
    if (!validation) return E_FAIL;
    String item;
    item.Format(u"NetworkRule[%d]", n);
    synchronizer->SynchronizeItem(elements, BString(item), Variant(rule));
    HRESULT hr = WriteRuleHeader(writer, validation.Get(), n);
    if (SUCCEEDED(hr))
      hr = n < edgeCount ? WriteEdgeRule(writer, edgeRules[n], n) : WriteJunctionRule(writer, junctionRules[n - edgeCount], n);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

}  // namespace network_metadata_detail

namespace nmd = network_metadata_detail;

HRESULT GeometricNetwork::SynchronizeMetadata(LONG action, LONG interval) {
  MetadataSyncPass pass;
  HRESULT hr = BeginMetadataSyncPass(this, action, interval, pass);
  if (hr != S_OK) return hr;
  IPropertyCollection* document = pass.document.Get();
  return GuardOutOfMemory(IID_IMetadataHolder, [&]() -> HRESULT {
    hr = WriteDefaultDatasetItems(pass.synchronizer.Get(), pass.writer.Get(), document);
    if (SUCCEEDED(hr)) hr = nmd::WriteMemberClassItems(this, pass.writer.Get(), document);
    InterfacePtr<IWorkspace> workspace;
    if (SUCCEEDED(hr)) hr = static_cast<IDataset*>(this)->Workspace(workspace.Reset());
    if (FAILED(hr)) return hr;
    nmd::NetinfoWriter writer(pass.elements.Get(), workspace.Get());
    if (FAILED(hr = writer.Text(u"nettype", networkType == 0   ? String(u"Street Network")
                                            : networkType == 1 ? String(u"Utility Network")
                                                               : String()))) {
      return hr;
    }
    if (FAILED(hr = EnsureRulesLoaded())) return hr;
    if (auto schema = InterfacePtr<ILogicalNetworkClassInfo>::ConstructQuery(logicalNetwork)) {
      if (FAILED(hr = nmd::WriteNetworkSchema(pass.synchronizer.Get(), pass.elements.Get(), schema.Get(), writer)))
        return hr;
    }
    if (FAILED(hr = nmd::WriteConnectivityRules(pass.synchronizer.Get(), pass.elements.Get(), edgeRules, junctionRules,
                                                writer)))
      return hr;
    if (FAILED(hr = pass.writer->WriteWorkspaceLocationItem(static_cast<IDataset*>(this), document)) ||
        FAILED(hr = pass.writer->EndSync(document)))
      return hr;
    return PutMetadata(document);
  });
}

