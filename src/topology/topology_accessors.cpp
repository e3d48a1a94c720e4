// Topology: the parts it hands out (graph, feature dataset, member classes), the member classes'
// settings read again from their GDB_TopoClasses rows, the graph's refresh and whether every member
// is registered as versioned.
#include "com/error_codes.h"
#include "com/error_manager.h"
#include "com/out_of_memory_guard.h"
#include "dictionary/dictionary_frame.h"
#include "interfaces/classes.h"
#include "interfaces/querytables.h"
#include "interfaces/rows.h"
#include "interfaces/tables.h"
#include "ole/variant.h"
#include "topology/topology.h"
#include "wendle/hand_out.h"
#include "wendle/variant.h"
#include "workspace/system_table_schema.h"

namespace topology_accessors_detail {

using TC = GDB_TopoClasses;

// The columns LoadMemberClassSettings reads, in the order of its query.
constexpr int kSettingColumns = 5;
inline const BSTR kSettingColumn[kSettingColumns] = {TC::TopologyID, TC::Weight, TC::XYRank, TC::ZRank,
                                                      TC::EventsOnAnalyze};

// The value at `position` of `row` converted to `type` into *converted.
HRESULT ValueAs(IRowValues* row, LONG position, VARTYPE type, Variant* converted) {
  Variant value;
  const HRESULT hr = row->GetValue(position, &value);
  if (FAILED(hr)) return hr;
  return VariantChangeType(converted, &value, 0, type);
}

// Puts the settings of one GDB_TopoClasses row (values at `positions`) into `settings`: weight,
// events (1 is on, anything else off), XY rank and Z rank, in that order; the first failure.
HRESULT ApplySettingsRow(IRowValues* row, const LONG (&positions)[kSettingColumns],
                         ITopologyMemberSettings* settings) {
  Variant weight, xyRank, zRank, events;
  HRESULT hr = ValueAs(row, positions[1], VT_R8, &weight);
  if (FAILED(hr) || FAILED(hr = settings->SetTopologyWeight(weight.dblVal))) return hr;
  if (FAILED(hr = ValueAs(row, positions[4], VT_I4, &events)) ||
      FAILED(hr = settings->SetTopologyEventsOnAnalyze(events.lVal == 1 ? VARIANT_TRUE : VARIANT_FALSE)))
    return hr;
  if (FAILED(hr = ValueAs(row, positions[2], VT_I4, &xyRank)) ||
      FAILED(hr = settings->SetTopologyXYRank(xyRank.lVal)))
    return hr;
  if (FAILED(hr = ValueAs(row, positions[3], VT_I4, &zRank))) return hr;
  return settings->SetTopologyZRank(zRank.lVal);
}

}  // namespace topology_accessors_detail

namespace tad = topology_accessors_detail;

HRESULT Topology::GetTopologyGraph(IUnknown** graph) {
  if (!graph) return E_POINTER;
  *graph = InterfacePtr<IUnknown>::ConstructQuery(topologyGraph).Detach();
  return S_OK;
}

HRESULT Topology::GetFeatureDataset(IFeatureDataset** dataset) {
  if (!dataset) return E_POINTER;
  *dataset = InterfacePtr<IFeatureDataset>::ConstructQuery(classSource).Detach();
  return S_OK;
}

HRESULT Topology::MemberClasses(IEnumDatasetClasses** classes) { return Classes(classes); }

HRESULT Topology::IsRegisteredAsVersioned(VARIANT_BOOL* registered) {
  if (!registered) return E_POINTER;
  *registered = VARIANT_FALSE;
  return AllMemberClassesAgree(registered);
}

// ---- The graph ----

HRESULT Topology::RefreshTopologyGraph(LONG firstFlag, LONG secondFlag, IUnknown*) {
  // The object is not asked for anything: the graph takes a value it does not use, and 0 is passed.
  if ((firstFlag == 0 && secondFlag == 0) || !topologyGraph) return S_OK;
  auto setup = InterfacePtr<IGraphCacheSetup>::ConstructQuery(topologyGraph);
  if (!setup) return S_OK;
  setup->SetOption(firstFlag, secondFlag);
  if (FAILED(setup->ClearIfIdle(0))) topologyGraph->Clear();
  return S_OK;
}

// ---- Member settings ----

HRESULT Topology::ReloadMemberSettings(IGeometryClass* memberClass) {
  auto settings = InterfacePtr<ITopologyMemberSettings>::ConstructQuery(memberClass);
  if (!settings) return E_NOINTERFACE;
  settings->SetTopology(static_cast<ITopologyDataset*>(this));
  return LoadMemberClassSettings(memberClass);
}

HRESULT Topology::LoadMemberClassSettings(IGeometryClass* memberClass) {
  return GuardOutOfMemory(IID_ITopologyDataset, [&]() -> HRESULT {
    auto settings = InterfacePtr<ITopologyMemberSettings>::ConstructQuery(memberClass);
    if (!settings) return E_NOINTERFACE;
    InterfacePtr<IWorkspace> workspace;
    HRESULT hr = DatasetWorkspace(workspace.Reset());
    if (FAILED(hr)) return hr;
    SystemTableQuery table;
    if (FAILED(hr = table.Open(workspace.Get(), tad::TC::kTable))) return hr;
    String columns[tad::kSettingColumns];
    for (int i = 0; i < tad::kSettingColumns; ++i) columns[i] = table.Column(tad::kSettingColumn[i]);
    String subFields;
    subFields.Format(u"%s, %s, %s, %s, %s", columns[0], columns[1], columns[2], columns[3], columns[4]);
    LONG classId = -1;
    if (FAILED(hr = memberClass->ObjectClassID(&classId))) return hr;
    String where;
    where.Format(u"%s = %d", table.Column(tad::TC::ClassID), classId);
    InterfacePtr<IQueryDefinition> query;
    InterfacePtr<IRowCursor> cursor;
    if (FAILED(hr = table.NewQuery(subFields, where, query.Reset())) ||
        FAILED(hr = query->EvaluateRecycling(VARIANT_TRUE, cursor.Reset())))
      return hr;
    LONG positions[tad::kSettingColumns];
    if (FAILED(hr = FindColumns(cursor.Get(), columns, positions))) return hr;
    InterfacePtr<IStoredRow> row;
    if ((hr = cursor->NextRow(row.Reset())) != S_OK) return FAILED(hr) ? hr : S_FALSE;
    auto values = InterfacePtr<IRowValues>::ConstructQuery(row);
    if (!values) return E_NOINTERFACE;
    Variant topologyId;
    if (FAILED(hr = tad::ValueAs(values.Get(), positions[0], VT_I4, &topologyId))) return hr;
    if (topologyId.lVal != datasetId) return ReportError(kTopoClassesInconsistent, &IID_ITopologyDataset, nullptr);
    if (FAILED(hr = tad::ApplySettingsRow(values.Get(), positions, settings.Get()))) return hr;
    if (FAILED(hr = cursor->NextRow(row.Reset()))) return hr;
    return hr == S_OK ? S_FALSE : S_OK;
  });
}
