// The queries and services of GeometricNetwork about the network as a whole: its owning feature
// dataset, logical network and type, the member classes of a feature type, the junction classes of
// an ancillary role and the flow sources and sinks they make, the tolerances, the attachment of a
// member class opened by its feature dataset, and the move-trace cache. The look-ups by point, EID
// and reference are in geometric_network_element_queries.cpp, the searches by extent in
// geometric_network_feature_queries.cpp.
#include <cmath>
#include <new>
#include <vector>

#include "com/array_enumerator.h"
#include "com/class_ids.h"
#include "com/error_codes.h"
#include "com/error_manager.h"
#include "geometry/geometry_settings.h"
#include "geometry/points.h"
#include "interfaces/classes.h"
#include "interfaces/enumerators.h"
#include "interfaces/filters.h"
#include "interfaces/rows.h"
#include "interfaces/tables.h"
#include "logicalnet/logical_network_elements.h"
#include "network/geometric_network.h"
#include "ole/hand_out.h"
#include "schema/sql_text.h"
#include "wendle/bstring.h"
#include "wendle/hand_out.h"

namespace geometric_network_queries_local {

// The field a junction class keeps its ancillary role in when the logical network names none.
constexpr char16_t kAncillaryRoleField[] = u"AncillaryRole";

// Appends the object IDs of `featureClass`'s features whose role field holds `role`, then the
// junction elements the logical network gives them to `eids`. S_FALSE when no feature has the role.
HRESULT CollectAncillaryRoleElements(const GeometricNetwork::AncillaryClass& junctions, LONG role, IUnknown* logicalNetwork,
                                     std::vector<LONG>& eids) {
  InterfacePtr<IRowFilter> filter;
  HRESULT hr = filter.CreateInstance(CLSID_QueryFilter, nullptr, CLSCTX_INPROC_SERVER);
  if (FAILED(hr)) return hr;
  // The field name is quoted in the style of the class's own dataset, while the role goes in as a
  // plain number. With role 2 the clause is the quoted field name followed by " = 2".
  String where = SqlNameQuoter::ForDataset(junctions.featureClass.Get()).Identifier(junctions.roleField.View());
  String value;
  value.Format(u" = %d", int32_t(role));
  where += value;
  hr = filter->SetWhereClause(BString(where));
  InterfacePtr<IFeatureRowCursor> cursor;
  if (SUCCEEDED(hr)) hr = junctions.featureClass->SearchFeatures(filter.Get(), VARIANT_TRUE, cursor.Reset());
  if (FAILED(hr)) return hr;
  std::vector<LONG> objectIds;
  InterfacePtr<IFeatureRow> feature;
  // The end of the cursor is a success code other than S_OK, so the check after the loop lets it
  // pass and stops only on a real failure.
  while ((hr = cursor->NextFeature(feature.Reset())) == S_OK && feature) {
    LONG oid = 0;
    if (FAILED(hr = feature->OID(&oid))) return hr;
    objectIds.push_back(oid);
  }
  if (FAILED(hr)) return hr;
  // S_FALSE still counts as success, so a class without sources does not keep
  // SetFlowSourcesAndSinks from looking for its sinks. Leaving here also spares the bulk look-up
  // an empty array.
  if (objectIds.empty()) return S_FALSE;
  auto lookup = InterfacePtr<ILogicalNetworkBulkLookup>::ConstructQuery(logicalNetwork);
  if (!lookup) return E_FAIL;
  LONG classId = 0;
  InterfacePtr<IEnumNetworkEID> found;
  if (FAILED(hr = junctions.featureClass->ObjectClassID(&classId)) ||
      FAILED(hr = lookup->ElementsOfFeatures(classId, 1, LONG(objectIds.size()), objectIds.data(), found.Reset())))
    return hr;
  // Elements are appended and `eids` is not cleared, because the caller gathers several classes
  // into the same list.
  LONG eid = 0;
  while (found && found->Next(&eid) == S_OK) eids.push_back(eid);
  return S_OK;
}

}  // namespace geometric_network_queries_local

// The reference that QueryInterface adds belongs to the caller. The result is null when the
// network has no owner dataset.
HRESULT GeometricNetwork::GetOwnerFeatureDataset(IFeatureDataset** dataset) {
  if (!dataset) return E_POINTER;
  *dataset = nullptr;
  if (!ownerDataset) return E_FAIL;
  return ownerDataset->QueryInterface(IID_IFeatureDataset, reinterpret_cast<void**>(dataset));
}

// Calling this has an effect although it answers E_NOTIMPL: the kept move trace stops being valid.
HRESULT GeometricNetwork::ReservedOperation(IUnknown** out) {
  InvalidateMoveTrace();
  return HandOutNull(out, E_NOTIMPL);
}

// Each class added to `kept` carries a reference of its own, so the caller must call ReleaseAll on
// it, after a failure too, since the array may be partly filled by then.
HRESULT GeometricNetwork::CollectClassesOfType(LONG featureType, BaseArray<IGeometryClass*>& kept) {
  BaseArray<IGeometryClass*> members;
  HRESULT hr = CollectMemberClasses(members);
  try {
    for (int32_t i = 0; SUCCEEDED(hr) && i < members.count; ++i) {
      LONG type = 0;
      // A failed type query also goes through `continue`; the loop condition then sees the failure
      // and ends the loop.
      if (FAILED(hr = members[i]->FeatureType(&type)) || type != featureType) continue;
      // The reference is taken only after Add has succeeded, so an Add that throws leaves none
      // behind.
      kept.Add(members[i]);
      members[i]->AddRef();
    }
  } catch (char*) {
    hr = E_OUTOFMEMORY;
  }
  ReleaseAll(members);
  return hr;
}

HRESULT GeometricNetwork::GetMemberClassesOfType(LONG featureType, IEnumDatasetClasses** classes) {
  if (!classes) return E_POINTER;
  *classes = nullptr;
  // Types 7 to 10 are accepted; 6 or 11 gives E_INVALIDARG, with the output already set to null.
  if (featureType < 7 || featureType > 10) return E_INVALIDARG;
  BaseArray<IGeometryClass*> kept;
  HRESULT hr = CollectClassesOfType(featureType, kept);
  // The array's references are released right after this call whatever its result, so the
  // enumerator has to hold its own.
  if (SUCCEEDED(hr)) hr = ArrayEnumerator<IEnumDatasetClasses>::Create(nullptr, kept, true, classes);
  ReleaseAll(kept);
  return hr;
}

// Keeps the junction classes whose role recorded in the logical network equals `kind`, each with
// the name of its role field. Entries are appended type by type, so `found` may hold some of them
// when a later step fails.
HRESULT GeometricNetwork::CollectAncillaryClasses(LONG kind, std::vector<AncillaryClass>& found) {
  auto classInfo = InterfacePtr<ILogicalNetworkClassInfo>::ConstructQuery(logicalNetwork);
  if (!classInfo) return E_FAIL;
  const LONG junctionTypes[] = {7, 9};  // simple junction classes first
  for (LONG featureType : junctionTypes) {
    BaseArray<IGeometryClass*> junctions;
    HRESULT hr = CollectClassesOfType(featureType, junctions);
    for (int32_t i = 0; SUCCEEDED(hr) && i < junctions.count; ++i) {
      LONG classId = 0, role = 0;
      BString field;
      if (FAILED(hr = junctions[i]->ObjectClassID(&classId)) ||
          FAILED(hr = classInfo->AncillaryRoleField(classId, &role, &field)) || role != kind)
        continue;
      String roleField = TextOf(field);
      if (!roleField.Length()) roleField = geometric_network_queries_local::kAncillaryRoleField;
      // The entry needs its own hold on the class, because ReleaseAll drops the array's reference
      // before the caller uses `found`.
      found.push_back({InterfacePtr<IGeometryClass>(junctions[i]), roleField});
    }
    ReleaseAll(junctions);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

// Two kinds of exception are caught because the containers differ: std::vector throws
// std::bad_alloc, while running out of memory in BaseArray is handled as a thrown char*.
HRESULT GeometricNetwork::GetAncillaryJunctionClasses(LONG kind, IEnumDatasetClasses** classes) {
  if (!classes) return E_POINTER;
  *classes = nullptr;
  if (kind != 0 && kind != 1) return E_INVALIDARG;
  try {
    std::vector<AncillaryClass> found;
    HRESULT hr = CollectAncillaryClasses(kind, found);
    if (FAILED(hr)) return hr;
    BaseArray<IGeometryClass*> listed;
    // These pointers are borrowed from `found`, which stays alive until the enumerator is made;
    // `listed` must therefore not be released.
    for (const AncillaryClass& junctions : found) listed.Add(junctions.featureClass.Get());
    return ArrayEnumerator<IEnumDatasetClasses>::Create(nullptr, listed, true, classes);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (char*) {
    return E_OUTOFMEMORY;
  }
}

// Collects both lists over all classes of kind 1 before the single call that sets them, so a
// failure on the way leaves the logical network's sources and sinks as they were.
HRESULT GeometricNetwork::SetFlowSourcesAndSinks() {
  auto flow = InterfacePtr<ILogicalNetworkFlow>::ConstructQuery(logicalNetwork);
  if (!flow) return E_FAIL;
  try {
    std::vector<AncillaryClass> found;
    HRESULT hr = CollectAncillaryClasses(1, found);
    std::vector<LONG> sources, sinks;
    for (const AncillaryClass& junctions : found) {
      if (FAILED(hr)) break;
      // Role value 1 marks a source and 2 a sink. Two classes with two and one features of role 1
      // and one feature of role 2, each having one element, give three sources and one sink.
      hr = geometric_network_queries_local::CollectAncillaryRoleElements(junctions, 1, logicalNetwork.Get(), sources);
      if (SUCCEEDED(hr))
        hr = geometric_network_queries_local::CollectAncillaryRoleElements(junctions, 2, logicalNetwork.Get(), sinks);
    }
    if (FAILED(hr)) return hr;
    return flow->SetSourcesAndSinks(LONG(sources.size()), sources.data(), LONG(sinks.size()), sinks.data());
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

HRESULT GeometricNetwork::FlowOperation(VARIANT argument) {
  auto flow = InterfacePtr<ILogicalNetworkFlow>::ConstructQuery(logicalNetwork);
  return flow ? flow->EstablishFlow(argument) : E_FAIL;
}

// The caller gets a reference of its own and must release it. Without an open logical network the
// output is null and the result E_FAIL.
HRESULT GeometricNetwork::GetLogicalNetwork(IUnknown** network) {
  if (!network) return E_POINTER;
  *network = logicalNetwork.Get();
  if (!*network) return E_FAIL;
  (*network)->AddRef();
  return S_OK;
}

// Not a plain getter: asking for the type also invalidates the kept move trace, so a later
// CopyMoveTrace fails until a trace is stored again. A null argument returns before that happens.
HRESULT GeometricNetwork::GetNetworkType(LONG* type) {
  if (!type) return E_POINTER;
  InvalidateMoveTrace();
  *type = networkType;
  return S_OK;
}

// The tolerance grows with the size of the coordinates but never drops below the base. At x =
// 500000, y = 4500000 the scaled value is 5000000 * 1e-11 = 0.00005, which is used if the base is
// 0.00001 but not if it is 0.001.
double GeometricNetwork::PointToleranceAt(double x, double y) const noexcept {
  const double scaled = std::fabs((x + y) * 1e-11);
  // NaN (an empty point) compares false and falls back to the base tolerance.
  return scaled > basePointTolerance ? scaled : basePointTolerance;
}

// A null point gives E_POINTER, an object that is no point E_INVALIDARG; `tolerance` is written
// only on success.
HRESULT GeometricNetwork::ToleranceAtPoint(IUnknown* point, double* tolerance) {
  if (!tolerance) return E_POINTER;
  if (!point) return E_POINTER;
  auto coords = InterfacePtr<IPointCoords>::ConstructQuery(point);
  if (!coords) return E_INVALIDARG;
  double x = 0, y = 0;
  const HRESULT hr = coords->QueryCoords(&x, &y);
  if (FAILED(hr)) return hr;
  *tolerance = PointToleranceAt(x, y);
  return S_OK;
}

// A default tolerance of exactly 0 counts as not set and is replaced by 10000 times the base: a
// base of 0.0001 gives 1.
HRESULT GeometricNetwork::SnapTolerance(double* tolerance) {
  if (!tolerance) return E_POINTER;
  InterfacePtr<IGeometrySettings> settings;
  double value = 0;
  HRESULT hr = settings.CreateInstance(CLSID_GeometrySettings, nullptr, CLSCTX_INPROC_SERVER);
  if (SUCCEEDED(hr)) hr = settings->DefaultTolerance(&value);
  if (FAILED(hr)) return hr;
  *tolerance = value == 0 ? 10000 * basePointTolerance : value;
  return S_OK;
}

// Passes the class its weighted fields first and the network last, so a failure while reading or
// adding weights returns before the class is tied to this network.
HRESULT GeometricNetwork::AttachNetworkClass(IGeometryClass* featureClass) {
  if (!featureClass) return E_POINTER;
  auto classInfo = InterfacePtr<ILogicalNetworkClassInfo>::ConstructQuery(logicalNetwork);
  if (!classInfo)
    return ReportError(E_FAIL, &IID_INetworkMaintenance, u"The geometric network has no logical network open.");
  auto dataset = InterfacePtr<IDataset>::ConstructQuery(featureClass);
  auto networkSide = InterfacePtr<INetworkClassInfo>::ConstructQuery(featureClass);
  // A member whose stored feature type was damaged opens as a plain feature class.
  if (!dataset || !networkSide)
    return ReportError(E_NOINTERFACE, &IID_INetworkMaintenance,
                       u"The class is no network class: its stored feature type names no network feature.");
  BString tableName;
  InterfacePtr<IUnknown> found;
  HRESULT hr = dataset->Name(&tableName);
  if (SUCCEEDED(hr)) hr = classInfo->WeightAssociationsOfTable(tableName, found.Reset());
  if (FAILED(hr)) return hr;
  // A table without an enumerator of associations is no error: the loop is skipped and the class
  // is attached without weighted fields.
  auto associations = InterfacePtr<IEnumWeightAssociation>::ConstructQuery(found);
  LONG weightId = 0;
  BString table, field;
  // Next ends the loop with either S_FALSE or a failure; the check after the loop tells them
  // apart.
  while (associations && (hr = associations->Next(&weightId, &table, &field)) == S_OK)
    if (FAILED(hr = networkSide->AddWeightedField(weightId, field))) return hr;
  if (FAILED(hr)) return hr;
  return networkSide->SetGeometricNetwork(static_cast<IGeometricNetworkAccess*>(this));
}

// Clears only the flag. The key and records keep their memory until ClearMoveTrace or the next
// StoreMoveTrace, but CopyMoveTrace no longer hands them out.
void GeometricNetwork::InvalidateMoveTrace() noexcept { moveTraceValid = false; }

void GeometricNetwork::ClearMoveTrace() noexcept {
  moveTraceValid = false;
  moveTraceKey = MoveTraceKey();
  // Swapping with an empty temporary frees the storage, whereas clear() would keep the capacity.
  std::vector<MoveTraceEdgeRecord>().swap(moveTraceEdges);
  std::vector<MoveTraceJunctionRecord>().swap(moveTraceJunctions);
}

// The old trace is gone even when storing the new one fails. Catching std::bad_alloc here matters
// because an exception leaving a noexcept method would end the process.
HRESULT GeometricNetwork::StoreMoveTrace(const MoveTraceKey& key, const MoveTrace& trace) noexcept {
  ClearMoveTrace();
  try {
    moveTraceKey = key;
    moveTraceJunctions = trace.junctions;
    moveTraceEdges = trace.edges;
  } catch (const std::bad_alloc&) {
    ClearMoveTrace();
    return E_OUTOFMEMORY;
  }
  // Set last, so that a half-copied trace is never marked valid.
  moveTraceValid = true;
  return S_OK;
}

// Appends to `trace`, so records already in it stay in front; when it returns false, `trace` is
// untouched. Unlike StoreMoveTrace it lets std::bad_alloc through to the caller.
bool GeometricNetwork::CopyMoveTrace(const MoveTraceKey& key, MoveTrace* trace) const {
  if (!moveTraceValid || !(key == moveTraceKey)) return false;
  trace->junctions.insert(trace->junctions.end(), moveTraceJunctions.begin(), moveTraceJunctions.end());
  trace->edges.insert(trace->edges.end(), moveTraceEdges.begin(), moveTraceEdges.end());
  return true;
}
