// Topology's error queries: one error by its rule type and features, or the errors of a rule, of a
// rule type or of an exception state, within an area or everywhere. Each query becomes a where
// clause over the error tables' columns (quoted by the workspace's dialect; the values are integers)
// and a spatial filter, run against every error table that can hold errors of the rule type; the
// cursors are chained behind one TopologyErrorEnumerator.
#include "com/class_ids.h"
#include "com/error_codes.h"
#include "com/error_manager.h"
#include "com/out_of_memory_guard.h"
#include "interfaces/classes.h"
#include "interfaces/filters.h"
#include "interfaces/rules.h"
#include "interfaces/topology_features.h"
#include "schema/sql_text.h"
#include "topology/topology.h"
#include "topology/topology_error_columns.h"
#include "topology/topology_error_enum.h"
#include "topology/topology_rule_types.h"

namespace topology_error_queries_detail {

// The error tables' column names, delimited by the dialect of the point error table's workspace.
struct QuotedErrorColumns {
  String originClass, origin, destinationClass, destination, ruleType, ruleId, isException;
  explicit QuotedErrorColumns(IUnknown* errorTable) {
    const SqlNameQuoter quoter = SqlNameQuoter::ForDataset(errorTable);
    originClass = quoter.Identifier(u"OriginClassID");
    origin = quoter.Identifier(u"OriginID");
    destinationClass = quoter.Identifier(u"DestClassID");
    destination = quoter.Identifier(u"DestID");
    ruleType = quoter.Identifier(u"TopoRuleType");
    ruleId = quoter.Identifier(u"TopoRuleID");
    isException = quoter.Identifier(u"IsException");
  }
};

// A new spatial filter with `where`, the output spatial reference of "Shape" and, with an area, the
// area as its geometry (relation 1 on "Shape").
HRESULT NewQueryFilter(ISpatialReference* reference, IImportedGeometry* area, const String& where,
                       IRowFilter** filter) {
  InterfacePtr<ISpatialRowFilter> made;
  HRESULT hr = made.CreateInstance(CLSID_SpatialFilter, nullptr, CLSCTX_INPROC_SERVER);
  if (FAILED(hr)) return hr;
  if (area && (FAILED(hr = made->SetGeometry(area)) || FAILED(hr = made->SetSpatialRelation(1)) ||
               FAILED(hr = made->SetGeometryField(BString(u"Shape")))))
    return hr;
  if (FAILED(hr = made->SetWhereClause(BString(where)))) return hr;
  if (reference && FAILED(hr = made->SetOutputSpatialReference(BString(u"Shape"), reference))) return hr;
  return made->QueryInterface(IID_IRowFilter, reinterpret_cast<void**>(filter));
}

// Whether a query asked for errors, exceptions or both: the IsException value of one, -1 for both.
LONG ExceptionValue(VARIANT_BOOL errors, VARIANT_BOOL exceptions) {
  if (errors && exceptions) return -1;
  return exceptions ? 1 : 0;
}

}  // namespace topology_error_queries_detail

namespace teqd = topology_error_queries_detail;

HRESULT Topology::AddErrorCursor(LONG kind, IRowFilter* filter, IEnumTopologyError** errors) {
  if (!errors) return E_POINTER;
  if (ErrorKindIndex(kind) < 0) return ReportError(kTopologyClassGeometryType, &IID_ITopologyDataset, nullptr);
  IGeometryClass* errorClass = nullptr;
  HRESULT hr = OpenErrorClassOfKind(kind, &errorClass);
  if (FAILED(hr)) return hr;
  InterfacePtr<IFeatureRowCursor> cursor;
  hr = errorClass->SearchFeatures(filter, VARIANT_FALSE, cursor.Reset());
  if (FAILED(hr)) return hr;
  if (!*errors) return TopologyErrorEnumerator::Create(cursor.Get(), errors);
  auto setup = InterfacePtr<ITopologyErrorEnumSetup>::ConstructQuery(*errors);
  return setup ? setup->AddCursor(cursor.Get()) : E_NOINTERFACE;
}

HRESULT Topology::SearchErrorTablesOfRuleType(LONG ruleType, IRowFilter* filter, IEnumTopologyError** found) {
  VARIANT_BOOL kinds[3] = {VARIANT_TRUE, VARIANT_FALSE, VARIANT_FALSE};
  ErrorShapeKindsOfRuleType(ruleType, &kinds[0], &kinds[1], &kinds[2]);  // an unknown type: point errors
  const LONG shapes[3] = {1, 3, 4};
  IEnumTopologyError* errors = nullptr;  // made by the first table's search, then filled
  for (int i = 0; i < 3; ++i) {
    if (!kinds[i]) continue;
    const HRESULT hr = AddErrorCursor(shapes[i], filter, &errors);
    if (FAILED(hr)) {
      if (errors) errors->Release();  // a failed query hands out no partial enumerator
      return hr;
    }
  }
  *found = errors;
  return S_OK;
}

HRESULT Topology::FindError(ISpatialReference* reference, LONG ruleType, LONG kind, LONG originClassId,
                            LONG originId, LONG destinationClassId, LONG destinationId, ITopologyErrorRow** error) {
  if (!error) return E_POINTER;
  *error = nullptr;
  if (originClassId < 0 || originId < 0 || destinationClassId < 0 || destinationId < 0) return E_INVALIDARG;
  return GuardOutOfMemory(IID_ITopologyErrorQuery, [&]() -> HRESULT {
    if (const HRESULT opened = OpenTopologyTables(); FAILED(opened)) return opened;
    const teqd::QuotedErrorColumns c(tableClasses[1]);
    VARIANT_BOOL matchesDestination = VARIANT_FALSE;
    RuleTypeMatchesDestination(ruleType, &matchesDestination);
    String where;
    if (matchesDestination) {
      where.Format(u"%s = %d AND %s = %d AND %s = %d AND %s = %d AND %s = %d", c.ruleType, ruleType, c.originClass,
                   originClassId, c.origin, originId, c.destinationClass, destinationClassId, c.destination,
                   destinationId);
    } else if (ruleType == 5) {
      where.Format(u"%s = %d AND ((%s = %d AND %s = %d) OR (%s = %d AND %s = %d))", c.ruleType, 5, c.originClass,
                   originClassId, c.origin, originId, c.destinationClass, destinationClassId, c.destination,
                   destinationId);
    } else {
      where.Format(u"%s = %d AND %s = %d AND %s = %d", c.ruleType, ruleType, c.originClass, originClassId, c.origin,
                   originId);
    }
    InterfacePtr<IRowFilter> filter;
    InterfacePtr<IEnumTopologyError> errors;
    HRESULT hr = teqd::NewQueryFilter(reference, nullptr, where, filter.Reset());
    if (FAILED(hr) || FAILED(hr = AddErrorCursor(kind, filter.Get(), errors.Reset()))) return hr;
    return errors->Next(error);
  });
}

HRESULT Topology::SearchErrorsByRule(ISpatialReference* reference, ITopologyRuleDefinition* rule,
                                     IImportedGeometry* area, VARIANT_BOOL errors, VARIANT_BOOL exceptions,
                                     IEnumTopologyError** found) {
  if (!found) return E_POINTER;
  *found = nullptr;
  if (!errors && !exceptions) return E_INVALIDARG;
  const HRESULT searched = GuardOutOfMemory(IID_ITopologyErrorQuery, [&]() -> HRESULT {
    LONG ruleType = -1, ruleId = 0, originClassId = 0, destinationClassId = 0;
    HRESULT hr = S_OK;
    if (rule) {
      auto validation = InterfacePtr<IValidationRule>::ConstructQuery(rule);
      if (!validation) return E_NOINTERFACE;
      if (FAILED(hr = validation->ID(&ruleId)) || FAILED(hr = rule->TopologyRuleType(&ruleType)) ||
          FAILED(hr = rule->OriginClassID(&originClassId)) || FAILED(hr = rule->DestinationClassID(&destinationClassId)))
        return hr;
    }
    if (const HRESULT opened = OpenTopologyTables(); FAILED(opened)) return opened;
    const teqd::QuotedErrorColumns c(tableClasses[1]);
    const LONG exception = teqd::ExceptionValue(errors, exceptions);
    String where;
    if (!rule) {
      if (exception != -1) where.Format(u"%s = %d", c.isException, exception);
    } else {
      // The rule's type and ID, the exception state when one was asked for, then its classes.
      String head;
      if (exception == -1) {
        head.Format(u"%s = %d AND %s = %d", c.ruleType, ruleType, c.ruleId, ruleId);
      } else {
        head.Format(u"%s = %d AND %s = %d AND %s = %d", c.ruleType, ruleType, c.ruleId, ruleId, c.isException,
                    exception);
      }
      VARIANT_BOOL matchesDestination = VARIANT_FALSE;
      RuleTypeMatchesDestination(ruleType, &matchesDestination);
      if (matchesDestination) {
        where.Format(u"%s AND %s = %d AND %s = %d", head, c.originClass, originClassId, c.destinationClass,
                     destinationClassId);
      } else if (ruleType == 5) {
        where.Format(u"%s AND ((%s = %d) OR (%s = %d))", head, c.originClass, originClassId, c.destinationClass,
                     destinationClassId);
      } else {
        where.Format(u"%s AND %s = %d", head, c.originClass, originClassId);
      }
    }
    InterfacePtr<IRowFilter> filter;
    if (FAILED(hr = teqd::NewQueryFilter(reference, area, where, filter.Reset()))) return hr;
    return SearchErrorTablesOfRuleType(ruleType, filter.Get(), found);
  });
  return ReportUnlessReported(searched, &IID_ITopologyErrorQuery, u"the topology's stored rows may be missing or damaged");
}

HRESULT Topology::SearchErrorsByException(ISpatialReference* reference, LONG kind, VARIANT_BOOL exceptions,
                                          IEnumTopologyError** found) {
  if (!found) return E_POINTER;
  *found = nullptr;
  return GuardOutOfMemory(IID_ITopologyErrorQuery, [&]() -> HRESULT {
    if (const HRESULT opened = OpenTopologyTables(); FAILED(opened)) return opened;
    const teqd::QuotedErrorColumns c(tableClasses[1]);
    String where;
    where.Format(u"%s = %d", c.isException, exceptions ? 1 : 0);
    InterfacePtr<IRowFilter> filter;
    InterfacePtr<IEnumTopologyError> errors;
    HRESULT hr = teqd::NewQueryFilter(reference, nullptr, where, filter.Reset());
    if (FAILED(hr) || FAILED(hr = AddErrorCursor(kind, filter.Get(), errors.Reset()))) return hr;
    *found = errors.Detach();
    return S_OK;
  });
}

HRESULT Topology::SearchErrorsByRuleType(ISpatialReference* reference, LONG ruleType, IImportedGeometry* area,
                                         VARIANT_BOOL errors, VARIANT_BOOL exceptions, IEnumTopologyError** found) {
  if (!found) return E_POINTER;
  *found = nullptr;
  if (!errors && !exceptions) return E_INVALIDARG;
  const HRESULT searched = GuardOutOfMemory(IID_ITopologyErrorQuery, [&]() -> HRESULT {
    if (const HRESULT opened = OpenTopologyTables(); FAILED(opened)) return opened;
    const teqd::QuotedErrorColumns c(tableClasses[1]);
    const LONG exception = teqd::ExceptionValue(errors, exceptions);
    String where;
    if (exception == -1) {
      if (ruleType != -1) where.Format(u"%s = %d", c.ruleType, ruleType);
    } else if (ruleType == -1) {
      where.Format(u"%s = %d", c.isException, exception);
    } else {
      where.Format(u"%s = %d AND %s = %d", c.ruleType, ruleType, c.isException, exception);
    }
    InterfacePtr<IRowFilter> filter;
    const HRESULT hr = teqd::NewQueryFilter(reference, area, where, filter.Reset());
    return FAILED(hr) ? hr : SearchErrorTablesOfRuleType(ruleType, filter.Get(), found);
  });
  return ReportUnlessReported(searched, &IID_ITopologyErrorQuery, u"the topology's stored rows may be missing or damaged");
}
