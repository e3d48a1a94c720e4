// Topology's error caches: the error features that already lie in a validation cell, read once per
// cell into one ordered cache per error kind, looked up by the engine's callbacks, the rule-type-0
// errors of the features that stayed marked deleted after a successful run, and the caches released
// at the end of every cell.
//
// An error whose row outlived its rule (the rule ID it names is none the topology holds) is keyed
// as of rule type -1: the engine gets it with no rule position, matches no rule instance to it and
// so leaves it as it is, as the error queries hand it out as it is. The validation log names it.
#include <cstdio>
#include <string>

#include "com/class_ids.h"
#include "com/error_manager.h"
#include "com/out_of_memory_guard.h"
#include "geometry/geometry.h"
#include "interfaces/classes.h"
#include "interfaces/filters.h"
#include "interfaces/topology_features.h"
#include "system/text.h"
#include "topology/topology.h"
#include "topology/topology_error_columns.h"
#include "wendle/variant.h"

namespace topology_error_caches_detail {

// The error kinds in the order of the caches, as the validation log names them.
constexpr const char* kKindWords[3] = {"point", "line", "polygon"};

// Whether `error` has these values (a value that cannot be read is no match).
bool ErrorMatches(IFeatureRow* feature, LONG ruleType, LONG ruleId, LONG originClassId, LONG originId,
                  LONG destinationClassId, LONG destinationId) {
  auto error = InterfacePtr<ITopologyErrorRow>::ConstructQuery(feature);
  auto edit = InterfacePtr<ITopologyErrorRowEdit>::ConstructQuery(feature);
  if (!error || !edit) return false;
  LONG values[6] = {};
  if (FAILED(error->RuleType(&values[0])) || FAILED(edit->StoredRuleID(&values[1])) ||
      FAILED(error->OriginClassID(&values[2])) || FAILED(error->OriginOID(&values[3])) ||
      FAILED(error->DestinationClassID(&values[4])) || FAILED(error->DestinationOID(&values[5])))
    return false;
  const LONG wanted[6] = {ruleType, ruleId, originClassId, originId, destinationClassId, destinationId};
  for (int i = 0; i < 6; ++i)
    if (values[i] != wanted[i]) return false;
  return true;
}

// Whether `feature` is a rule-type-0 error of origin (classId, objectId), read by column position.
bool IsRuleZeroErrorOf(IFeatureRow* feature, const ErrorColumns& columns, LONG classId, LONG objectId) {
  const int wanted[3][2] = {{ErrorColumns::kTopoRuleType, 0},
                            {ErrorColumns::kOriginID, objectId},
                            {ErrorColumns::kOriginClassID, classId}};
  for (const auto& [column, value] : wanted) {
    Variant read;
    Variant converted;
    if (FAILED(feature->GetValue(columns.position[column], &read)) ||
        FAILED(VariantChangeType(&converted, &read, 0, VT_I4)) || converted.lVal != value)
      return false;
  }
  return true;
}

// Hands out `feature` as ITopologyErrorRow.
HRESULT HandOutError(IFeatureRow* feature, ITopologyErrorRow** error) {
  return feature->QueryInterface(IID_ITopologyErrorRow, reinterpret_cast<void**>(error));
}

}  // namespace topology_error_caches_detail

namespace tecd = topology_error_caches_detail;

// ---- Loading and releasing ----

HRESULT Topology::KeyOfAreaError(ITopologyErrorRow* error, int64_t* key, LONG* goneRuleId) {
  *goneRuleId = 0;
  LONG ruleType = 0, originClassId = 0, originId = 0;
  HRESULT hr = error->RuleType(&ruleType);
  if (FAILED(hr)) {
    auto edit = InterfacePtr<ITopologyErrorRowEdit>::ConstructQuery(error);
    LONG ruleId = 0;
    size_t position = 0;
    if (!edit || FAILED(edit->StoredRuleID(&ruleId)) || FindLoadedRule(ruleId, &position) != S_FALSE) return hr;
    *goneRuleId = ruleId;
    ruleType = -1;
  }
  if (FAILED(hr = error->OriginClassID(&originClassId)) || FAILED(hr = error->OriginOID(&originId))) return hr;
  *key = AreaErrorKey(ruleType, originClassId, originId);
  return S_OK;
}

HRESULT Topology::LoadAreaErrors(IImportedGeometry* area, std::FILE* log) {
  VARIANT_BOOL kinds[3] = {VARIANT_FALSE, VARIANT_FALSE, VARIANT_FALSE};
  ErrorShapeKinds(&kinds[0], &kinds[1], &kinds[2]);
  return GuardOutOfMemory(IID_ITopologyErrorStore, [&]() -> HRESULT {
    InterfacePtr<ISpatialRowFilter> filter;
    HRESULT hr = filter.CreateInstance(CLSID_SpatialFilter, nullptr, CLSCTX_INPROC_SERVER);
    if (FAILED(hr) || FAILED(hr = filter->SetGeometry(area)) || FAILED(hr = filter->SetSpatialRelation(1)) ||
        FAILED(hr = filter->SetGeometryField(BString(u"Shape"))))
      return hr;
    for (int index = 0; index < 3; ++index) {
      areaErrors[index] = std::make_unique<AreaErrorCache>();
      if (!kinds[index]) continue;
      IGeometryClass* errorClass = tableClasses[index + 1];
      if (!errorClass) return E_FAIL;
      InterfacePtr<IFeatureRowCursor> cursor;
      if (FAILED(hr = errorClass->SearchFeatures(filter.Get(), VARIANT_FALSE, cursor.Reset()))) return hr;
      InterfacePtr<IFeatureRow> feature;
      while ((hr = cursor->NextFeature(feature.Reset())) == S_OK) {
        auto error = InterfacePtr<ITopologyErrorRow>::ConstructQuery(feature);
        if (!error) return E_NOINTERFACE;
        int64_t key = 0;
        LONG goneRuleId = 0, oid = -1;
        (void)feature->OID(&oid);
        if (FAILED(hr = KeyOfAreaError(error.Get(), &key, &goneRuleId))) {
          const std::string detail =
              std::string("the rule or origin of the ") + tecd::kKindWords[index] + " error " + std::to_string(oid) +
              " cannot be read";
          return ReportUnlessReported(hr, &IID_ITopologyDataset, Utf8ToUtf16(detail).c_str());
        }
        if (goneRuleId != 0 && log)
          std::fprintf(log, " - %s error %d names rule %d, which the topology does not hold: left as it is\n",
                       tecd::kKindWords[index], int(oid), int(goneRuleId));
        areaErrors[index]->emplace(key, std::move(feature));
      }
      if (FAILED(hr)) return hr;
    }
    return S_OK;
  });
}

HRESULT Topology::ReleaseErrorCaches() noexcept {
  for (auto& cache : areaErrors) cache.reset();
  return S_OK;
}

// ---- The engine's look-ups ----

HRESULT Topology::AddAreaError(LONG kind, ITopologyErrorRow* error) {
  if (!error) return E_INVALIDARG;
  const int index = ErrorKindIndex(kind);
  if (index < 0 || !areaErrors[index]) return S_OK;  // no cache outside a cell
  auto feature = InterfacePtr<IFeatureRow>::ConstructQuery(error);
  if (!feature) return E_NOINTERFACE;
  return GuardOutOfMemory(IID_ITopologyErrorStore, [&]() -> HRESULT {
    LONG oid = -1;
    int64_t key = 0;
    LONG goneRuleId = 0;
    HRESULT hr = feature->OID(&oid);
    if (FAILED(hr) || FAILED(hr = KeyOfAreaError(error, &key, &goneRuleId))) return hr;
    AreaErrorCache& cache = *areaErrors[index];
    const auto [first, last] = cache.equal_range(key);
    for (auto at = first; at != last; ++at) {
      LONG cachedOid = -1;
      if (SUCCEEDED(at->second->OID(&cachedOid)) && cachedOid == oid) return S_OK;
    }
    cache.emplace_hint(last, key, std::move(feature));  // after the errors of equal key
    return S_OK;
  });
}

HRESULT Topology::FindAreaError(LONG ruleType, LONG ruleId, LONG kind, LONG originClassId, LONG originId,
                                LONG destinationClassId, LONG destinationId, ITopologyErrorRow** error) {
  if (!error) return E_POINTER;
  *error = nullptr;
  if (originClassId < 0 || originId < 0 || destinationClassId < 0 || destinationId < 0) return E_INVALIDARG;
  const int index = ErrorKindIndex(kind);
  if (index < 0 || !areaErrors[index]) return S_OK;
  const auto [first, last] = areaErrors[index]->equal_range(AreaErrorKey(ruleType, originClassId, originId));
  for (auto at = first; at != last; ++at) {
    if (tecd::ErrorMatches(at->second.Get(), ruleType, ruleId, originClassId, originId, destinationClassId,
                           destinationId))
      return tecd::HandOutError(at->second.Get(), error);
  }
  return S_OK;
}

HRESULT Topology::GetAreaErrorByID(LONG kind, LONG errorId, ITopologyErrorRow** error) {
  if (!error) return E_POINTER;
  *error = nullptr;
  const int index = ErrorKindIndex(kind);
  if (index < 0 || !areaErrors[index]) return E_FAIL;
  for (const auto& [key, feature] : *areaErrors[index]) {
    LONG oid = -1;
    if (SUCCEEDED(feature->OID(&oid)) && oid == errorId) return tecd::HandOutError(feature.Get(), error);
  }
  return E_FAIL;
}

HRESULT Topology::FindFeatureAreaError(LONG, LONG kind, LONG originClassId, LONG originId,
                                       ITopologyErrorRow** error) {
  if (!error) return E_POINTER;
  *error = nullptr;
  const int index = ErrorKindIndex(kind);
  if (index < 0 || !areaErrors[index] || !tableClasses[1]) return E_FAIL;
  return GuardOutOfMemory(IID_ITopologyErrorStore, [&]() -> HRESULT {
    InterfacePtr<IFieldList> fields;
    ErrorColumns columns;
    HRESULT hr = tableClasses[1]->Fields(fields.Reset());
    if (FAILED(hr) || FAILED(hr = columns.Find(fields.Get()))) return hr;
    for (const auto& [key, feature] : *areaErrors[index]) {
      if (tecd::IsRuleZeroErrorOf(feature.Get(), columns, originClassId, originId))
        return tecd::HandOutError(feature.Get(), error);
    }
    return E_FAIL;
  });
}

// ---- After a successful run ----

HRESULT Topology::StoreAreaErrors() {
  if (!markedFeatures[0] && !markedFeatures[1] && !markedFeatures[2]) return S_OK;
  return GuardOutOfMemory(IID_ITopologyErrorStore, [&]() -> HRESULT {
    for (int index = 0; index < 3; ++index) {
      if (!markedFeatures[index] || !areaErrors[index]) continue;
      if (!tableClasses[1]) return E_FAIL;
      InterfacePtr<IFieldList> fields;
      ErrorColumns columns;
      HRESULT hr = tableClasses[1]->Fields(fields.Reset());
      if (FAILED(hr) || FAILED(hr = columns.Find(fields.Get()))) return hr;
      for (const auto& mark : *markedFeatures[index]) {
        const LONG classId = LONG(uint64_t(mark.key) >> 32);
        const LONG objectId = LONG(uint32_t(uint64_t(mark.key)));
        for (const auto& [key, feature] : *areaErrors[index]) {
          if (!tecd::IsRuleZeroErrorOf(feature.Get(), columns, classId, objectId)) continue;
          auto writer = InterfacePtr<ITopologyRowWriter>::ConstructQuery(feature);
          if (!writer) return E_NOINTERFACE;
          if (FAILED(hr = writer->Delete())) return hr;
        }
      }
    }
    return S_OK;
  });
}
