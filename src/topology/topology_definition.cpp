// Topology: its settings. The cluster tolerance is checked against the topology engine's bounds for
// the members' extent; the tolerance, the stored error count, the nothing-trusted flag and the
// trusted area are written together as the Properties blob of the topology's GDB_Topologies row,
// and the feature dataset's entry of the topology follows them.
#include "com/error_codes.h"
#include "com/error_manager.h"
#include "com/out_of_memory_guard.h"
#include "dictionary/dictionary_frame.h"
#include "dictionary/topology_properties.h"
#include "geometry/envelope.h"
#include "geometry/overlay.h"
#include "geometry/parts.h"
#include "interfaces/datasets.h"
#include "interfaces/filters.h"
#include "interfaces/rows.h"
#include "interfaces/tables.h"
#include "topoengine/mbr_tolerance.h"
#include "topology/topology.h"
#include "topology/topology_settings.h"
#include "wendle/hand_out.h"
#include "wendle/reg_key.h"
#include "wendle/variant.h"
#include "workspace/system_table_schema.h"

namespace topology_definition_detail {

// The limit of generated errors among the user's topology settings (HKEY_CURRENT_USER).
constexpr LPCWSTR kMaxGeneratedErrorCount = u"MaxGeneratedErrorCount";

// The feature dataset's entry of the topology, when the dataset keeps one.
InterfacePtr<ITopologyEntryUpdate> EntryOf(IUnknown* dataset) {
  // A dataset without the interface gives an empty pointer. The three setters that call this take
  // that as nothing to update and end with S_OK once the row is written.
  return InterfacePtr<ITopologyEntryUpdate>::ConstructQuery(dataset);
}

}  // namespace topology_definition_detail

namespace tdd = topology_definition_detail;

// The stored count is passed as the fallback, so a setting of the user in the registry takes
// precedence over it.
LONG Topology::EffectiveMaxErrorCount(LONG stored) {
  return GetRegInt(kTopologySettingsKey, tdd::kMaxGeneratedErrorCount, stored);
}

// ---- Cluster tolerance ----

HRESULT Topology::ToleranceBounds(double* minimum, double* maximum) {
  InterfacePtr<IImportedShape> extent;
  HRESULT hr = Extent(extent.Reset());
  if (FAILED(hr)) return hr;
  // The engine takes a plain rectangle, so the four sides of the extent are copied into one. Both
  // bounds depend on this extent and are worked out anew at each call.
  GK_Mbr mbr{};
  extent->XMin(&mbr.xmin);
  extent->YMin(&mbr.ymin);
  extent->XMax(&mbr.xmax);
  extent->YMax(&mbr.ymax);
  const GK_Status ok{0, 0};
  // The engine's status has two fields. Anything but {0, 0} becomes E_FAIL, so the engine's own
  // code does not reach the caller.
  if (!(GK_Mbr_Get_Minimum_Tolerance(&mbr, GK_OPTION_CLUSTER_TOLERANCE, minimum) == ok)) return E_FAIL;
  // A null maximum means that only the smallest tolerance is wanted, as in GetClusterTolerance.
  if (maximum && !(GK_Mbr_Get_Maximum_Tolerance(&mbr, GK_OPTION_CLUSTER_TOLERANCE, maximum) == ok)) return E_FAIL;
  return S_OK;
}

HRESULT Topology::GetClusterTolerance(double* tolerance) {
  if (!tolerance) return E_POINTER;
  // The value -1.0 marks a topology without a tolerance of its own. It then answers with the
  // minimum for the present extent, which is not kept, so the answer can change as the extent
  // does.
  if (clusterTolerance != -1.0) {
    *tolerance = clusterTolerance;
    return S_OK;
  }
  return ToleranceBounds(tolerance, nullptr);
}

HRESULT Topology::SetClusterTolerance(double tolerance) {
  if (tolerance == clusterTolerance) return S_OK;
  double minimum = 0, maximum = 0;
  HRESULT hr = ToleranceBounds(&minimum, &maximum);
  if (FAILED(hr)) return hr;
  // Written as a negated range test so that a NaN, which fails both comparisons, is refused as
  // well. Both bounds themselves are accepted.
  if (!(tolerance >= minimum && tolerance <= maximum))
    return ReportError(kInvalidClusterTolerance, &IID_ITopologyDataset, nullptr);
  // Read before the store, which overwrites the member. Going from 0.001 to 0.002 marks the
  // dataset dirty, while going from 0.002 to 0.001 ends after the store. An old value of -1.0 is
  // below any positive tolerance, so the first one set also marks everything dirty.
  const double old = clusterTolerance;
  if (FAILED(hr = StoreClusterTolerance(tolerance))) return hr;
  if (!(tolerance > old)) return S_OK;
  // A larger tolerance can change what validation found anywhere: all of the dataset is dirty.
  auto source = InterfacePtr<ISpatialExtentSource>::ConstructQuery(classSource);
  // The dirty area is the extent reported by the class source, not the one ToleranceBounds used
  // for the limits.
  if (!source) return E_NOINTERFACE;
  InterfacePtr<IImportedShape> extent;
  if (FAILED(hr = source->Extent(extent.Reset()))) return hr;
  if (!dirtyAreaManager) return E_FAIL;
  return dirtyAreaManager->AddDirtyArea(extent.Get(), -1);
}

// Does neither the range check nor the dirty marking; SetClusterTolerance adds both around it.
HRESULT Topology::StoreClusterTolerance(double tolerance) {
  if (tolerance == clusterTolerance) return S_OK;
  // The member must be set before the write, because WriteTopologySettings builds the blob from
  // the members and takes no arguments.
  clusterTolerance = tolerance;
  const HRESULT hr = WriteTopologySettings();
  if (FAILED(hr)) return hr;
  if (auto entry = tdd::EntryOf(classSource)) return entry->SetTopologyEntryTolerance(datasetId, tolerance);
  return S_OK;
}

// ---- Error count, trust ----

HRESULT Topology::SetMaxErrorCount(LONG count) {
  // Zero is a valid count; only negative ones are refused.
  if (count < 0) return E_INVALIDARG;
  // Compared with the count kept in the row. The count in force is a separate field, the one
  // MaxErrorCount hands out.
  if (count == storedMaxErrorCount) return S_OK;
  storedMaxErrorCount = count;
  maxErrorCount = count;  // the caller's value counts from now on, whatever the registry says
  const HRESULT hr = WriteTopologySettings();
  if (FAILED(hr)) return hr;
  if (auto entry = tdd::EntryOf(classSource)) return entry->SetTopologyEntryMaxErrors(datasetId, count);
  return S_OK;
}

// Only the row carries this flag; unlike the other setters, there is no entry of the feature
// dataset to bring up to date.
HRESULT Topology::SetNothingTrusted(VARIANT_BOOL nothing) {
  if (nothing == nothingTrusted) return S_OK;
  nothingTrusted = nothing;
  return WriteTopologySettings();
}

HRESULT Topology::SetTrustedArea(IImportedGeometry* area) {
  HRESULT hr = S_OK;
  if (auto overlay = InterfacePtr<IGeometryOverlay>::ConstructQuery(area))
    if (FAILED(hr = overlay->Simplify())) return hr;
  trustedArea.Assign(area);
  if (FAILED(hr = WriteTopologySettings())) return hr;
  auto entry = tdd::EntryOf(classSource);
  return entry ? entry->SetTopologyEntryTrustedArea(datasetId, area) : S_OK;
}

HRESULT Topology::GetTrustedArea(IPolygonShape** area) {
  if (!area) return E_POINTER;
  *area = nullptr;
  // Detach passes the reference to the caller, who must release it. Without a trusted area the
  // answer is null with S_OK, so callers have to test the pointer and not only the result.
  if (trustedArea) *area = InterfacePtr<IPolygonShape>::ConstructQuery(trustedArea).Detach();
  return S_OK;
}

HRESULT Topology::NothingTrusted(VARIANT_BOOL* nothing) { return HandOutValue(nothingTrusted, nothing); }

HRESULT Topology::MaxErrorCount(LONG* count) { return HandOutValue(maxErrorCount, count); }

// ---- The stored row ----

HRESULT Topology::WriteTopologySettings() {
  NoteSchemaChangeOfDataset();
  // Building the blob and its strings can throw on lack of memory; the guard turns that into a
  // failure code for the COM caller.
  return GuardOutOfMemory(IID_ITopologyDataset, [&]() -> HRESULT {
    InterfacePtr<IMemoryBlobStream> blob;
    // The blob is written whole, so a change to one setting stores all of them again. It takes the
    // stored error count and not the one in force, which keeps a user's registry setting out of
    // the shared row.
    const HRESULT hr = WriteTopologyProperties(trustedArea.Get(), clusterTolerance, storedMaxErrorCount,
                                               nothingTrusted, secondText.c_str(), blob.Reset());
    if (FAILED(hr)) return hr;
    return SaveTopologyProperties(blob.Get());
  });
}

HRESULT Topology::SaveTopologyProperties(IUnknown* blob) {
  return WriteTopologyRowValue(GDB_Topologies::Properties, Variant(blob));
}

// Changes one column of the topology's own row through an update cursor. The new value is stored
// by the last call only, so a failure in any earlier step leaves the row as it was.
HRESULT Topology::WriteTopologyRowValue(BSTR column, const VARIANT& value) {
  using TP = GDB_Topologies;
  InterfacePtr<IWorkspace> workspace;
  HRESULT hr = DatasetWorkspace(workspace.Reset());
  if (FAILED(hr)) return hr;
  SystemTableQuery table;
  InterfacePtr<IRowTable> topologies;
  if (FAILED(hr = table.Open(workspace.Get(), TP::kTable)) || FAILED(hr = table.OpenTable(topologies.Reset())))
    return hr;
  InterfacePtr<IRowFilter> filter;
  if (FAILED(hr = filter.CreateInstance(CLSID_QueryFilter, nullptr, CLSCTX_INPROC_SERVER))) return hr;
  // The identifier alone selects the row: a datasetId of 7 gives a clause of the form "column =
  // 7".
  String where;
  where.Format(u"%s = %d", table.Column(TP::ID), datasetId);
  if (FAILED(hr = filter->SetWhereClause(BString(where)))) return hr;
  InterfacePtr<IRowCursor> cursor;
  if (FAILED(hr = topologies->Update(filter.Get(), VARIANT_FALSE, cursor.Reset()))) return hr;
  LONG position = -1;
  // A failed lookup and a negative index are answered alike, and before a row is fetched.
  if (FAILED(cursor->FindField(column, &position)) || position < 0) return kFieldNotFound;
  InterfacePtr<IStoredRow> row;
  if (FAILED(hr = cursor->NextRow(row.Reset()))) return hr;
  // NextRow can succeed without a row, which FAILED does not catch, hence the separate comparison
  // with S_OK.
  if (hr != S_OK || !row) return E_FAIL;  // the topology's row is gone: nothing is written
  auto values = InterfacePtr<IRowValues>::ConstructQuery(row);
  if (!values) return E_NOINTERFACE;
  if (FAILED(hr = values->PutValue(position, value))) return hr;
  // PutValue changed only the row object; this call sends it to the table.
  return cursor->UpdateRow(row.Get());
}

HRESULT Topology::ReadTopologyRowValue(BSTR column, VARIANT* value) {
  InterfacePtr<IWorkspace> workspace;
  HRESULT hr = DatasetWorkspace(workspace.Reset());
  if (FAILED(hr)) return hr;
  SystemTableQuery table;
  if (FAILED(hr = table.Open(workspace.Get(), GDB_Topologies::kTable))) return hr;
  String where;
  where.Format(u"%s = %d", table.Column(GDB_Topologies::ID), datasetId);
  // The same qualified name goes into the query and into the lookup of its position, so that the
  // two agree.
  const String quoted = table.Column(column);
  InterfacePtr<IQueryDefinition> query;
  InterfacePtr<IRowCursor> cursor;
  LONG position = -1;
  // The steps are chained so that each runs only after the one before succeeded, and hr holds the
  // first failure.
  if (FAILED(hr = table.NewQuery(quoted, where, query.Reset())) || FAILED(hr = query->Evaluate(cursor.Reset())) ||
      FAILED(hr = FindColumn(cursor.Get(), quoted, &position)))
    return hr;
  InterfacePtr<IStoredRow> row;
  if (FAILED(hr = cursor->NextRow(row.Reset()))) return hr;
  if (hr != S_OK || !row) return E_FAIL;  // the topology's row is gone
  return row->GetValue(position, value);
}
