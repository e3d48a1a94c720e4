#include "topology/topology_error_feature.h"

#include "com/error_codes.h"
#include "geometry/geometry.h"
#include "interfaces/classes.h"
#include "interfaces/datasets.h"
#include "interfaces/rules.h"
#include "interfaces/topology.h"

HRESULT TopologyErrorFeature::ReadLiveInteger(const OLECHAR* name, LONG* value) noexcept {
  if (!value) return E_POINTER;
  *value = -1;
  VARIANT_BOOL deleted = VARIANT_FALSE;
  HRESULT hr = InnerIsDeleted(&deleted);
  if (FAILED(hr)) return hr;
  if (deleted) return kRowDeleted;
  LONG read = -1;
  hr = ReadIntegerColumn(name, &read);
  if (FAILED(hr)) return hr;
  *value = read;
  return S_OK;
}

HRESULT TopologyErrorFeature::ErrorID(LONG* id) { return ReadLiveInteger(u"ObjectID", id); }
HRESULT TopologyErrorFeature::OriginOID(LONG* oid) { return ReadLiveInteger(u"OriginID", oid); }
HRESULT TopologyErrorFeature::OriginClassID(LONG* id) { return ReadLiveInteger(u"OriginClassID", id); }
HRESULT TopologyErrorFeature::DestinationOID(LONG* oid) { return ReadLiveInteger(u"DestID", oid); }
HRESULT TopologyErrorFeature::DestinationClassID(LONG* id) { return ReadLiveInteger(u"DestClassID", id); }

HRESULT TopologyErrorFeature::IsDeleted(VARIANT_BOOL* deleted) {
  if (!deleted) return E_POINTER;
  return InnerIsDeleted(deleted);
}

HRESULT TopologyErrorFeature::IsException(VARIANT_BOOL* exception) {
  if (!exception) return E_POINTER;
  *exception = VARIANT_FALSE;
  VARIANT_BOOL deleted = VARIANT_FALSE;
  HRESULT hr = InnerIsDeleted(&deleted);
  if (FAILED(hr)) return hr;
  if (deleted) return S_FALSE;
  LONG value = 0;
  hr = ReadIntegerColumn(u"IsException", &value);
  if (FAILED(hr)) return hr;
  *exception = value == 1 ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT TopologyErrorFeature::Rule(IValidationRule** rule) {
  if (!rule) return E_POINTER;
  *rule = nullptr;
  LONG ruleId = 0;
  HRESULT hr = StoredRuleID(&ruleId);
  if (FAILED(hr)) return hr;
  if (ruleId == 0) return S_FALSE;
  // The class knows its topology's ID; its feature dataset hands out that topology.
  InterfacePtr<IObjectClassSchema> errorClass;
  if (FAILED(hr = Writer()->Class(errorClass.Reset()))) return hr;
  if (!errorClass) return E_FAIL;
  auto settings = InterfacePtr<ITopologyMemberSettings>::ConstructQuery(errorClass);
  auto featureClass = InterfacePtr<IGeometryClass>::ConstructQuery(errorClass);
  if (!settings || !featureClass) return E_NOINTERFACE;
  LONG topologyId = -1;
  if (FAILED(hr = settings->GraphID(&topologyId))) return hr;
  if (topologyId < 1) return E_FAIL;
  InterfacePtr<IUnknown> dataset;
  if (FAILED(hr = featureClass->FeatureDataset(dataset.Reset()))) return hr;
  auto topologies = InterfacePtr<IDatasetTopologies>::ConstructQuery(dataset);
  if (!topologies) return E_FAIL;
  InterfacePtr<ITopologyDataset> topology;
  if (FAILED(hr = topologies->GetTopologyByID(topologyId, topology.Reset()))) return hr;
  auto rules = InterfacePtr<ITopologyRuleCollection>::ConstructQuery(topology);
  if (!rules) return E_FAIL;
  return rules->RuleByID(ruleId, rule);
}

HRESULT TopologyErrorFeature::RuleType(LONG* type) {
  if (!type) return E_POINTER;
  *type = -1;
  InterfacePtr<IValidationRule> rule;
  HRESULT hr = Rule(rule.Reset());
  if (FAILED(hr)) return hr;
  if (hr == S_FALSE || !rule) {
    *type = 0;
    return S_OK;
  }
  InterfacePtr<ITopologyRuleDefinition> definition;
  hr = definition.QueryFrom(rule.Get());
  if (FAILED(hr)) return hr;
  return definition->TopologyRuleType(type);
}

HRESULT TopologyErrorFeature::ShapeType(LONG* type) {
  if (!type) return E_POINTER;
  *type = 0;
  InterfacePtr<IImportedGeometry> shape;
  HRESULT hr = Shape(shape.Reset());
  if (FAILED(hr)) return hr;
  if (!shape) return E_FAIL;
  int32_t geometryType = 0;
  hr = shape->GeometryType(&geometryType);
  if (FAILED(hr)) return hr;
  *type = geometryType;
  return S_OK;
}

HRESULT TopologyErrorFeature::StoredRuleID(LONG* ruleId) {
  if (!ruleId) return E_POINTER;
  *ruleId = -1;
  return ReadIntegerColumn(u"TopoRuleID", ruleId);
}

HRESULT TopologyErrorFeature::SetIsException(VARIANT_BOOL exception) {
  return WriteIntegerColumn(u"IsException", exception ? 1 : 0);
}

ComObjectBase* CreateTopologyErrorFeature(IUnknown* outer) { return NewComObject<TopologyErrorFeature>(outer); }
