// fgdc::SyncFeatureClass: the item "FeatureClass[n]" as the point-and-vector object information of
// one feature class under "spdoinfo/ptvctinf": the class's own terms in "vornterm[n]" (feature and
// geometry type, topology or network membership, feature count, spatial index, measures, network
// role, topology settings and rules) and the SDTS terms in "sdtsterm[n]" unless the document
// describes its data with VPF terms. Nothing under "spdoinfo/ptvctinf" is ever removed.
#include <new>

#include "com/interface_ptr.h"
#include "interfaces/classes.h"
#include "interfaces/enumerators.h"
#include "interfaces/fields.h"
#include "interfaces/rules.h"
#include "interfaces/topology.h"
#include "interfaces/workspace.h"
#include "metadata/fgdc_builders.h"
#include "wendle/bstring.h"
#include "wendle/string.h"
#include "wendle/variant.h"

namespace fgdc {

namespace fgdc_vector_terms_detail {

constexpr LONG kAnnotationFeature = 11;

// The "efeatyp" text of a feature type code; empty for a code outside the list.
const OLECHAR* FeatureTypeText(LONG type) {
  switch (type) {
    case 1: return u"Simple";
    case 7: return u"Simple Junction";
    case 8: return u"Simple Edge";
    case 9: return u"Complex Junction";
    case 10: return u"Complex Edge";
    case kAnnotationFeature: return u"Annotation";
    default: return u"";
  }
}

// The "efeageom" text of a shape type code; empty for a code outside 1 to 5.
const OLECHAR* GeometryTypeText(LONG shapeType) {
  switch (shapeType) {
    case 1: return u"Point";
    case 2: return u"Multipoint";
    case 3: return u"Polyline";
    case 4: return u"Polygon";
    case 5: return u"Envelope";
    default: return u"";
  }
}

// The "sdtstype" text of a shape type code; empty for a code outside 1 to 5.
const OLECHAR* SdtsTypeText(LONG shapeType, LONG featureType) {
  switch (shapeType) {
    case 1: return featureType == kAnnotationFeature ? u"Label point" : u"Entity point";
    case 2: return u"Composite object";
    case 3: return u"String";
    case 4:
    case 5: return u"G-polygon";
    default: return u"";
  }
}

// The "netwrole" text of a network role; empty for another role.
const OLECHAR* NetworkRoleText(LONG role) {
  switch (role) {
    case 0: return u"None";
    case 1: return u"Source Sink";
    default: return u"";
  }
}

const OLECHAR* FlagText(bool flag) { return flag ? u"TRUE" : u"FALSE"; }

// The paths of one class's terms: "spdoinfo/ptvctinf/vornterm[n]" and ".../sdtsterm[n]".
class TermPaths {
 public:
  explicit TermPaths(LONG index) {
    vornterm_.Format(u"spdoinfo/ptvctinf/vornterm[%d]", index);
    sdtsterm_.Format(u"spdoinfo/ptvctinf/sdtsterm[%d]", index);
  }
  const String& Vornterm() const { return vornterm_; }
  const String& Sdtsterm() const { return sdtsterm_; }
  String Vorn(const OLECHAR* element) const { return vornterm_ + u"/" + element; }
  String Sdts(const OLECHAR* element) const { return sdtsterm_ + u"/" + element; }

 private:
  String vornterm_;
  String sdtsterm_;
};

HRESULT WriteText(IMetadataElements* document, const String& path, const OLECHAR* text) {
  Variant value(text);
  return WriteSyncText(document, path, value);
}

// The "Name" attribute of the element at `path`, set whatever the element's mark.
HRESULT SetNameAttribute(IMetadataElements* document, const String& path, BSTR name) {
  Variant value = Variant::FromBSTR(name);
  BString elementPath(path);
  BString attribute(u"Name");
  return document->SetElementAttribute(elementPath, attribute, value, 0);
}

// Whether the document describes its data with VPF terms.
bool HasVpfTerms(IMetadataElements* document) {
  LONG count = 0;
  BString path(u"spdoinfo/ptvctinf/vpfterm");
  document->CountElements(path, &count);  // only the count decides
  return count != 0;
}

// The class's name on both term elements, for a class that answers IDataset.
HRESULT SyncNames(IMetadataElements* document, IGeometryClass* featureClass, const TermPaths& paths, bool sdts) {
  InterfacePtr<IDataset> dataset;
  if (FAILED(dataset.QueryFrom(featureClass))) return S_OK;
  BString name;
  HRESULT hr = dataset->Name(&name);
  if (SUCCEEDED(hr)) hr = SetNameAttribute(document, paths.Vornterm(), name);
  if (SUCCEEDED(hr) && sdts) hr = SetNameAttribute(document, paths.Sdtsterm(), name);
  return hr;
}

HRESULT SyncTypes(IMetadataElements* document, IGeometryClass* featureClass, const TermPaths& paths, bool sdts) {
  LONG featureType = 0, shapeType = 0;
  HRESULT hr = featureClass->FeatureType(&featureType);
  if (SUCCEEDED(hr)) hr = WriteText(document, paths.Vorn(u"efeatyp"), FeatureTypeText(featureType));
  if (SUCCEEDED(hr)) hr = featureClass->ShapeType(&shapeType);
  if (SUCCEEDED(hr)) hr = WriteText(document, paths.Vorn(u"efeageom"), GeometryTypeText(shapeType));
  if (SUCCEEDED(hr) && sdts) hr = WriteText(document, paths.Sdts(u"sdtstype"), SdtsTypeText(shapeType, featureType));
  return hr;
}

// How the class takes part in a network or topology. A failing test leaves it outside both.
struct Membership {
  InterfacePtr<INetworkFeatureClass> network;      // set for a class of a geometric network
  InterfacePtr<ITopologyMemberClass> topology;     // set for a class in a topology
};

Membership MembershipOf(IGeometryClass* featureClass) {
  Membership membership;
  InterfacePtr<INetworkFeatureClass> networkClass;
  if (SUCCEEDED(networkClass.QueryFrom(featureClass))) {
    InterfacePtr<IUnknown> network;
    if (SUCCEEDED(networkClass->GeometricNetwork(network.Reset())) && network) membership.network = networkClass;
    return membership;
  }
  InterfacePtr<ITopologyMemberClass> memberClass;
  VARIANT_BOOL inTopology = VARIANT_FALSE;
  if (SUCCEEDED(memberClass.QueryFrom(featureClass)) && SUCCEEDED(memberClass->IsInTopology(&inTopology)) &&
      inTopology)
    membership.topology = memberClass;
  return membership;
}

HRESULT SyncFeatureCount(IMetadataElements* document, IGeometryClass* featureClass, const TermPaths& paths,
                         bool sdts) {
  LONG count = 0;
  HRESULT hr = featureClass->FeatureCount(nullptr, &count);
  if (SUCCEEDED(hr)) hr = WriteSyncInteger(document, paths.Vorn(u"efeacnt"), count);
  if (SUCCEEDED(hr) && sdts) hr = WriteSyncInteger(document, paths.Sdts(u"ptvctcnt"), count);
  return hr;
}

// "TRUE" when an index of the class includes its shape field.
HRESULT SyncSpatialIndex(IMetadataElements* document, IGeometryClass* featureClass, const TermPaths& paths) {
  InterfacePtr<IIndexList> indexes;
  InterfacePtr<IIndexEnumerator> onShape;
  InterfacePtr<IIndexDefinition> index;
  BString shapeField;
  HRESULT hr = featureClass->Indexes(indexes.Reset());
  if (SUCCEEDED(hr)) hr = featureClass->ShapeFieldName(&shapeField);
  if (SUCCEEDED(hr)) hr = indexes->IndexesOnField(shapeField, onShape.Reset());
  if (SUCCEEDED(hr)) hr = onShape->Next(index.Reset());
  if (FAILED(hr)) return hr;
  return WriteText(document, paths.Vorn(u"spindex"), FlagText(bool(index)));
}

// "TRUE" when the shape field's geometry definition carries measures; E_FAIL when the class's
// field list lacks its shape field.
HRESULT SyncMeasures(IMetadataElements* document, IGeometryClass* featureClass, const TermPaths& paths) {
  InterfacePtr<IFieldList> fields;
  BString shapeField;
  LONG position = -1;
  HRESULT hr = featureClass->Fields(fields.Reset());
  if (SUCCEEDED(hr)) hr = featureClass->ShapeFieldName(&shapeField);
  if (SUCCEEDED(hr)) hr = fields->FindField(shapeField, &position);
  if (FAILED(hr)) return hr;
  if (position < 0) return E_FAIL;
  InterfacePtr<IFieldDefinition> field;
  InterfacePtr<IGeometryDefinition> geometry;
  VARIANT_BOOL hasM = VARIANT_FALSE;
  hr = fields->FieldAt(position, field.Reset());
  if (SUCCEEDED(hr)) hr = field->GeometryDefinition(geometry.Reset());
  if (SUCCEEDED(hr)) hr = geometry ? geometry->HasM(&hasM) : E_FAIL;
  if (FAILED(hr)) return hr;
  return WriteText(document, paths.Vorn(u"linrefer"), FlagText(hasM != VARIANT_FALSE));
}

// The network role; a role that cannot be read writes nothing.
HRESULT SyncNetworkRole(IMetadataElements* document, const TermPaths& paths, INetworkFeatureClass* networkClass) {
  LONG role = 0;
  if (FAILED(networkClass->AncillaryRole(&role))) return S_OK;
  return WriteText(document, paths.Vorn(u"netwrole"), NetworkRoleText(role));
}

// The IDs of the topology's rules in which the class takes part, as "partTopoRules[j]/topoRuleID".
HRESULT SyncTopologyRules(IMetadataElements* document, const TermPaths& paths, IGeometryClass* featureClass,
                          IUnknown* topology) {
  InterfacePtr<ITopologyRuleList> rules;
  InterfacePtr<IRuleEnumerator> ofClass;
  LONG classId = 0;
  HRESULT hr = featureClass->ObjectClassID(&classId);
  if (SUCCEEDED(hr)) hr = rules.QueryFrom(topology);
  if (SUCCEEDED(hr)) hr = rules->RulesOfClass(classId, ofClass.Reset());
  if (SUCCEEDED(hr)) hr = ofClass->Reset();
  if (FAILED(hr)) return hr;
  InterfacePtr<IValidationRule> rule;
  for (LONG j = 0; ofClass->Next(rule.Reset()) == S_OK; ++j) {
    LONG ruleId = 0;
    String path;
    path.Format(u"%s/partTopoRules[%d]/topoRuleID", paths.Vornterm(), j);
    hr = rule->ID(&ruleId);
    if (SUCCEEDED(hr)) hr = WriteSyncInteger(document, path, ruleId);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

// The class's topology settings and rules; E_FAIL when it has no topology.
HRESULT SyncTopologyTerms(IMetadataElements* document, const TermPaths& paths, IGeometryClass* featureClass,
                          ITopologyMemberClass* memberClass) {
  LONG xyRank = 0, zRank = 0;
  double weight = 0;
  VARIANT_BOOL events = VARIANT_FALSE;
  HRESULT hr = memberClass->TopologyXYRank(&xyRank);
  if (SUCCEEDED(hr)) hr = WriteSyncInteger(document, paths.Vorn(u"XYRank"), xyRank);
  if (SUCCEEDED(hr)) hr = memberClass->TopologyZRank(&zRank);
  if (SUCCEEDED(hr)) hr = WriteSyncInteger(document, paths.Vorn(u"ZRank"), zRank);
  if (SUCCEEDED(hr)) hr = memberClass->TopologyWeight(&weight);
  if (SUCCEEDED(hr)) hr = WriteSyncReal(document, paths.Vorn(u"topoWeight"), weight);
  if (SUCCEEDED(hr)) hr = memberClass->TopologyEventsOnAnalyze(&events);
  if (SUCCEEDED(hr)) hr = WriteText(document, paths.Vorn(u"validateEvents"), FlagText(events != VARIANT_FALSE));
  InterfacePtr<IUnknown> topology;
  if (SUCCEEDED(hr)) hr = memberClass->Topology(topology.Reset());
  if (FAILED(hr)) return hr;
  if (!topology) return E_FAIL;
  return SyncTopologyRules(document, paths, featureClass, topology.Get());
}

HRESULT SyncTerms(IMetadataElements* document, IGeometryClass* featureClass, LONG index) {
  const TermPaths paths(index);
  const bool sdts = !HasVpfTerms(document);
  HRESULT hr = SyncNames(document, featureClass, paths, sdts);
  if (SUCCEEDED(hr)) hr = SyncTypes(document, featureClass, paths, sdts);
  if (FAILED(hr)) return hr;
  const Membership membership = MembershipOf(featureClass);
  hr = WriteText(document, paths.Vorn(u"vorntopo"), FlagText(bool(membership.network) || bool(membership.topology)));
  if (SUCCEEDED(hr)) hr = SyncFeatureCount(document, featureClass, paths, sdts);
  if (SUCCEEDED(hr)) hr = SyncSpatialIndex(document, featureClass, paths);
  if (SUCCEEDED(hr)) hr = SyncMeasures(document, featureClass, paths);
  if (SUCCEEDED(hr) && membership.network) hr = SyncNetworkRole(document, paths, membership.network.Get());
  if (SUCCEEDED(hr) && membership.topology)
    hr = SyncTopologyTerms(document, paths, featureClass, membership.topology.Get());
  return FAILED(hr) ? hr : S_OK;
}

}  // namespace fgdc_vector_terms_detail

HRESULT SyncFeatureClass(IMetadataElements* document, const VARIANT& value, LONG index) {
  if (!document) return E_POINTER;
  try {
    InterfacePtr<IGeometryClass> featureClass;
    if (FAILED(ObjectOfItem(value, uuidof<IGeometryClass>(), reinterpret_cast<void**>(featureClass.Reset()))))
      return E_FAIL;
    return fgdc_vector_terms_detail::SyncTerms(document, featureClass.Get(), index);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

}  // namespace fgdc
