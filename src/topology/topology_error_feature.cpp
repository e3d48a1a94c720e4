#include "topology/topology_error_feature.h"

#include "com/error_codes.h"
#include "geometry/geometry.h"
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
  return E_NOTIMPL;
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
