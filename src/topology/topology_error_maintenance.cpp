// Topology's error maintenance: opening its three error classes, the error shapes it can have,
// deleting the errors of a removed rule or of a deleted member feature, and marking errors as
// exceptions. Error rows are changed only through their row writer (ITopologyRowWriter) or the
// class's own set deletion, never through the public row operations, which refuse.
#include "com/class_ids.h"
#include "com/error_codes.h"
#include "com/error_manager.h"
#include "com/out_of_memory_guard.h"
#include "interfaces/cursors.h"
#include "interfaces/filters.h"
#include "interfaces/rows.h"
#include "interfaces/tables.h"
#include "interfaces/topology_features.h"
#include "schema/sql_text.h"
#include "topology/topology.h"
#include "topology/topology_rule_types.h"
#include "wendle/bstring.h"
#include "wendle/object_set.h"
#include "wendle/variant.h"

namespace topology_error_maintenance_detail {

// The error classes by shape code: 1 point, 3 polyline, 4 polygon; the entries of the topology's
// table list (0 is the dirty-area table). -1 for any other code.
int ErrorTableIndex(LONG shape) noexcept {
  switch (shape) {
    case 1: return 1;
    case 3: return 2;
    case 4: return 3;
    default: return -1;
  }
}

// A new query filter (spatial when `spatial`) with `where`.
HRESULT NewErrorFilter(bool spatial, const String& where, IRowFilter** filter) {
  InterfacePtr<IRowFilter> made;
  HRESULT hr = made.CreateInstance(spatial ? CLSID_SpatialFilter : CLSID_QueryFilter, nullptr, CLSCTX_INPROC_SERVER);
  if (FAILED(hr) || FAILED(hr = made->SetWhereClause(BString(where)))) return hr;
  *filter = made.Detach();
  return S_OK;
}

// Every row `filter` finds in `errors` (not recycled), collected in a new object set.
HRESULT CollectErrorRows(IRowTable* errors, IRowFilter* filter, IObjectSet** rows) {
  InterfacePtr<IObjectSet> set;
  InterfacePtr<IRowCursor> cursor;
  HRESULT hr = set.CreateInstance(CLSID_ObjectSet, nullptr, CLSCTX_INPROC_SERVER);
  if (FAILED(hr) || FAILED(hr = errors->Search(filter, VARIANT_FALSE, cursor.Reset()))) return hr;
  InterfacePtr<IStoredRow> row;
  while ((hr = cursor->NextRow(row.Reset())) == S_OK)
    if (FAILED(hr = set->Add(row.Get()))) return hr;
  if (FAILED(hr)) return hr;
  if (FAILED(hr = set->Reset())) return hr;
  *rows = set.Detach();
  return S_OK;
}

}  // namespace topology_error_maintenance_detail

namespace tem = topology_error_maintenance_detail;

IGeometryClass* Topology::ErrorClassOfShape(LONG shape) const noexcept {
  const int index = tem::ErrorTableIndex(shape);
  return index < 0 ? nullptr : tableClasses[index];
}

// ---- Opening ----

HRESULT Topology::OpenTopologyTables() {
  if (errorTablesOpen) return S_OK;
  topologyTableIds.Reset();  // a retry after a partial failure starts again
  return GuardOutOfMemory(IID_ITopologyDataset, [&]() -> HRESULT {
    for (int table = 1; table <= 3; ++table) {
      BString qualified;
      HRESULT hr = QualifiedTableName(table, qualified);
      if (FAILED(hr)) return hr;
      InterfacePtr<IGeometryClass> errors;
      // The dataset answers a missing table without a report: this is where its name is known.
      if (FAILED(hr = UnfilteredClassByName(qualified, errors.Reset())))
        return hr == kTableNotFound ? ReportError(hr, &IID_ITopologyDataset, qualified) : hr;
      if (!errors) return E_FAIL;
      tableClasses[table] = errors.Get();  // not held: the feature dataset keeps its open classes
      LONG id = 0;
      if (FAILED(hr = errors->ObjectClassID(&id))) return hr;
      if (auto settings = InterfacePtr<ITopologyMemberSettings>::ConstructQuery(errors)) {
        settings->SetGraphID(datasetId);
        settings->SetInMemoryQueryOptionB(VARIANT_TRUE);  // marks the class as an error table
      }
      topologyTableIds.Add(id);
    }
    errorTablesOpen = true;
    return S_OK;
  });
}

HRESULT Topology::GetErrorTable(LONG kind, IGeometryClass** errorClass) {
  if (!errorClass) return E_POINTER;
  *errorClass = nullptr;
  if (tem::ErrorTableIndex(kind) < 0) return ReportError(kTopologyClassGeometryType, &IID_ITopologyDataset, nullptr);
  if (memberClassIds.count == 0) return S_OK;
  const HRESULT hr = OpenTopologyTables();
  if (FAILED(hr)) return hr;
  *errorClass = ErrorClassOfShape(kind);
  if (*errorClass) (*errorClass)->AddRef();
  return S_OK;
}

// ---- Error shapes ----

HRESULT Topology::ErrorShapeKinds(VARIANT_BOOL* point, VARIANT_BOOL* line, VARIANT_BOOL* polygon) {
  if (!point || !line || !polygon) return E_POINTER;
  *point = *line = *polygon = VARIANT_FALSE;
  const auto all = [&] { return *point && *line && *polygon; };
  for (const auto& rule : loadedRules) {
    VARIANT_BOOL kinds[3] = {VARIANT_FALSE, VARIANT_FALSE, VARIANT_FALSE};
    rule->ErrorShapeTypes(&kinds[0], &kinds[1], &kinds[2]);
    if (kinds[0]) *point = VARIANT_TRUE;
    if (kinds[1]) *line = VARIANT_TRUE;
    if (kinds[2]) *polygon = VARIANT_TRUE;
    if (all()) return S_OK;
  }
  for (int32_t i = 0; i < memberClassIds.count; ++i) {
    InterfacePtr<IGeometryClass> member;
    LONG shape = 0;
    if (FAILED(ClassByID(memberClassIds[i], member.Reset())) || !member || FAILED(member->ShapeType(&shape))) break;
    if (shape == 3) *point = *line = VARIANT_TRUE;
    if (shape == 4) *point = *polygon = VARIANT_TRUE;
    if (*line && *polygon) return S_OK;
  }
  return S_OK;
}

// ---- Deleting errors ----

HRESULT Topology::DeleteMatchingErrors(IRowTable* errors, IRowFilter* filter) {
  InterfacePtr<IRowCursor> cursor;
  HRESULT hr = errors->Update(filter, VARIANT_TRUE, cursor.Reset());
  if (FAILED(hr)) return hr;
  InterfacePtr<IStoredRow> row;
  while ((hr = cursor->NextRow(row.Reset())) == S_OK) {
    auto writer = InterfacePtr<ITopologyRowWriter>::ConstructQuery(row);
    if (!writer) return E_NOINTERFACE;
    const HRESULT deleted = writer->Delete();
    if (FAILED(deleted)) return deleted;
  }
  return FAILED(hr) ? hr : S_OK;
}

HRESULT Topology::DeleteErrorsOfFeature(IObjectClassSchema* memberClass, LONG objectId) {
  if (!memberClass || objectId < 0) return E_INVALIDARG;
  HRESULT hr = OpenTopologyTables();
  if (FAILED(hr)) return hr;
  LONG classId = -1;
  if (FAILED(hr = memberClass->ObjectClassID(&classId))) return hr;
  return GuardOutOfMemory(IID_ITopologyDataset, [&]() -> HRESULT {
    const SqlNameQuoter quoter = SqlNameQuoter::ForDataset(tableClasses[1]);
    String where;
    where.Format(u"(%s = %d AND %s = %d) OR (%s = %d AND %s = %d)", quoter.Identifier(u"OriginClassID"), classId,
                 quoter.Identifier(u"OriginID"), objectId, quoter.Identifier(u"DestClassID"), classId,
                 quoter.Identifier(u"DestID"), objectId);
    InterfacePtr<IRowFilter> filter;
    if (FAILED(hr = tem::NewErrorFilter(false, where, filter.Reset()))) return hr;
    VARIANT_BOOL kinds[3] = {VARIANT_FALSE, VARIANT_FALSE, VARIANT_FALSE};
    ErrorShapeKinds(&kinds[0], &kinds[1], &kinds[2]);
    const LONG shapes[3] = {1, 3, 4};
    for (int i = 0; i < 3; ++i) {
      if (!kinds[i]) continue;
      auto errors = InterfacePtr<IRowTable>::ConstructQuery(ErrorClassOfShape(shapes[i]));
      if (!errors) return E_FAIL;
      if (FAILED(hr = DeleteMatchingErrors(errors.Get(), filter.Get()))) return hr;
    }
    return S_OK;
  });
}

HRESULT Topology::DeleteErrorsOfRule(LONG ruleType, LONG ruleId) {
  VARIANT_BOOL kinds[3] = {VARIANT_FALSE, VARIANT_FALSE, VARIANT_FALSE};
  ErrorShapeKindsOfRuleType(ruleType, &kinds[0], &kinds[1], &kinds[2]);  // an unknown type: point errors
  HRESULT hr = OpenTopologyTables();
  if (FAILED(hr)) return hr;
  return GuardOutOfMemory(IID_ITopologyDataset, [&]() -> HRESULT {
    String where;
    where.Format(u"(%s = %d)", SqlNameQuoter::ForDataset(tableClasses[1]).Identifier(u"TopoRuleID"), ruleId);
    InterfacePtr<IRowFilter> filter;
    if (FAILED(hr = tem::NewErrorFilter(true, where, filter.Reset()))) return hr;
    const LONG shapes[3] = {1, 3, 4};
    for (int i = 0; i < 3; ++i) {
      if (!kinds[i]) continue;
      IGeometryClass* errorClass = ErrorClassOfShape(shapes[i]);
      auto errors = InterfacePtr<IRowTable>::ConstructQuery(errorClass);
      auto writer = InterfacePtr<IClassRowWriter>::ConstructQuery(errorClass);
      if (!errors || !writer) return E_FAIL;
      InterfacePtr<IObjectSet> rows;
      if (FAILED(hr = tem::CollectErrorRows(errors.Get(), filter.Get(), rows.Reset())) ||
          FAILED(hr = writer->WriteDeleteSet(rows.Get())))
        return hr;
    }
    return S_OK;
  });
}

// ---- Exceptions ----

HRESULT Topology::SetErrorException(ITopologyErrorRow* error, VARIANT_BOOL flag) {
  if (!error) return E_INVALIDARG;
  auto edit = InterfacePtr<ITopologyErrorRowEdit>::ConstructQuery(error);
  auto writer = InterfacePtr<ITopologyRowWriter>::ConstructQuery(error);
  if (!edit || !writer) return E_NOINTERFACE;
  const HRESULT hr = edit->SetIsException(flag == VARIANT_TRUE ? VARIANT_TRUE : VARIANT_FALSE);
  return FAILED(hr) ? hr : writer->Store();
}

HRESULT Topology::MarkErrorAsException(ITopologyErrorRow* error) { return SetErrorException(error, VARIANT_TRUE); }

HRESULT Topology::UnmarkErrorAsException(ITopologyErrorRow* error) { return SetErrorException(error, VARIANT_FALSE); }
