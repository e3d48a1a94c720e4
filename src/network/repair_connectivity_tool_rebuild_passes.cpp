// RepairConnectivityTool: the junction and edge rebuild passes of the set and area runs. The
// junction pass gives every simple junction of a set a new junction element (and can find the
// complex edges outside the set that pass through one); the edge pass connects every edge of the set
// and of the found set to the junctions indexed at its ends. Both remove the elements of a second
// set of features. The elements an edge had before are deleted only once every new one stands.
#include <algorithm>
#include <new>
#include <vector>

#include "com/class_ids.h"
#include "geometry/envelope.h"
#include "geometry/points.h"
#include "interfaces/classes.h"
#include "interfaces/filters.h"
#include "interfaces/idsets.h"
#include "interfaces/network.h"
#include "interfaces/rows.h"
#include "interfaces/tables.h"
#include "network/element_id_map.h"
#include "network/network_class_layout.h"
#include "network/repair_cell_index.h"
#include "network/repair_connectivity_tool.h"
#include "network/repair_pass_helpers.h"

namespace repair_rebuild_passes {

// The cell index of a pass: its grid depth, the room of its pools, and how many indexed vertices
// are considered around one rebuilt junction.
constexpr int32_t kIndexLevels = 4;
constexpr int32_t kIndexCapacity = 10240;
constexpr int32_t kVerticesPerJunction = 32;

// The ID set of `classId` in `set` (null when the set or the class's entry is missing).
HRESULT ClassIds(IIdSetsByClass* set, LONG classId, InterfacePtr<IObjectIdSet>& ids) {
  ids = nullptr;
  if (!set) return S_OK;
  const HRESULT hr = set->Find(classId, ids.Reset());
  return FAILED(hr) ? hr : S_OK;
}

// The object-class ID of `featureClass` and the IDs `set` lists for it, in the set's order (none
// when the set or the class's entry is missing).
HRESULT ClassMembers(IGeometryClass* featureClass, IIdSetsByClass* set, LONG* classId, std::vector<LONG>& members) {
  InterfacePtr<IObjectIdSet> ids;
  HRESULT hr = featureClass->ObjectClassID(classId);
  if (SUCCEEDED(hr)) hr = ClassIds(set, *classId, ids);
  return FAILED(hr) ? hr : RepairConnectivityTool::IdSetToArray(ids.Get(), members);
}

// Appends to `listed` the elements of `type` the descriptions give the features `objectIds` of
// `featureClass`, each feature's own ones only (RepairConnectivityTool::ListOwnElements).
HRESULT ListElementsOf(RepairConnectivityTool& tool, IGeometricNetworkAccess* network, IGeometryClass* featureClass,
                       LONG type, const std::vector<LONG>& objectIds, std::vector<LONG>& listed) {
  if (objectIds.empty()) return S_OK;
  ElementIdMap map;
  InterfacePtr<ILogicalNetwork> elements;
  LONG classId = 0;
  HRESULT hr = map.LoadElementIdsForOids(network, featureClass, objectIds.data(), LONG(objectIds.size()));
  if (SUCCEEDED(hr)) hr = repair_pass::LogicalElements(network, elements);
  if (SUCCEEDED(hr)) hr = featureClass->ObjectClassID(&classId);
  for (size_t i = 0; SUCCEEDED(hr) && i < objectIds.size(); ++i)
    if (const ElementIdEntry* entry = map.FindElementId(objectIds[i]))
      hr = tool.ListOwnElements(elements.Get(), classId, objectIds[i], type, *entry, listed);
  return FAILED(hr) ? hr : S_OK;
}

// Stores `feature` through its class.
HRESULT StoreThroughClass(IGeometryClass* featureClass, IFeatureRow* feature) {
  auto store = InterfacePtr<IClassSetOperations>::ConstructQuery(featureClass);
  if (!store) return E_NOINTERFACE;
  const HRESULT hr = store->NotifiedStoreRow(feature);
  return FAILED(hr) ? hr : S_OK;
}

// Runs `visit(feature, objectId)` over the features of `featureClass` meeting `envelope`, searched
// with recycling.
template <class Visit>
HRESULT ForEachFeatureMeeting(IGeometryClass* featureClass, IImportedShape* envelope, Visit&& visit) {
  InterfacePtr<ISpatialRowFilter> filter;
  InterfacePtr<IFeatureRowCursor> cursor;
  HRESULT hr = repair_pass::MeetingFilter(featureClass, envelope, filter);
  if (SUCCEEDED(hr)) hr = featureClass->SearchFeatures(filter.Get(), VARIANT_TRUE, cursor.Reset());
  if (FAILED(hr)) return hr;
  InterfacePtr<IFeatureRow> feature;
  while ((hr = cursor->NextFeature(feature.Reset())) == S_OK && feature) {
    LONG oid = 0;
    if (FAILED(hr = feature->OID(&oid)) || FAILED(hr = visit(feature.Get(), oid))) return hr;
  }
  return FAILED(hr) ? hr : S_OK;
}

}  // namespace repair_rebuild_passes

HRESULT RepairConnectivityTool::PrepareEnvelopeCellIndex(IImportedShape* envelope) {
  WKSEnvelope extent;
  HRESULT hr = envelope->QueryWKSEnvelope(&extent);
  if (FAILED(hr) || FAILED(hr = cellIndex_.SetTolerance(pointTolerance_)) ||
      FAILED(hr = cellIndex_.Reset(repair_rebuild_passes::kIndexCapacity)))
    return hr;
  // Without an extent the index stays unbuilt and grows from its first point.
  if (extent.IsEmpty()) return S_OK;
  return cellIndex_.Build(extent.XMin, extent.YMin, extent.XMax, extent.YMax, repair_rebuild_passes::kIndexLevels);
}

// --- The junction pass ---

HRESULT RepairConnectivityTool::RebuildJunctionElements(IIdSetsByClass* featureSet, IIdSetsByClass* removed,
                                                        IImportedShape* envelope, InterfacePtr<IIdSetsByClass>& found,
                                                        bool searchComplexEdges) try {
  using namespace repair_rebuild_passes;
  found = nullptr;
  if (!featureSet || !envelope) return E_POINTER;
  if (!network_) return E_UNEXPECTED;
  HRESULT hr = removed ? RemoveJunctionElements(removed) : S_OK;
  if (FAILED(hr) || (searchComplexEdges && FAILED(hr = IndexComplexEdgeVertices(envelope, featureSet)))) return hr;
  std::vector<IndexedPoint> near(kVerticesPerJunction);
  hr = repair_pass::ForEachNetworkClass(network_.Get(), [&](IGeometryClass* featureClass, LONG featureType) {
    if (featureType != kFeatureTypeSimpleJunction) return S_OK;
    InterfacePtr<IFeatureRowCursor> cursor;
    LONG classId = 0;
    HRESULT step = OpenSetCursor(featureSet, featureClass, false, cursor);
    if (FAILED(step) || !cursor) return step;
    NetworkClassLayout layout;
    if (FAILED(step = featureClass->ObjectClassID(&classId)) ||
        FAILED(step = LoadNetworkClassLayout(featureClass, 1, layout)))
      return step;
    InterfacePtr<IFeatureRow> feature;
    while ((step = cursor->NextFeature(feature.Reset())) == S_OK && feature) {
      LONG oid = 0, eid = 0;
      if (FAILED(step = feature->OID(&oid)) || FAILED(step = AddFeatureJunctionElement(classId, oid, feature.Get(), &eid, 0)))
        return step;
      if (step == S_OK && FAILED(step = ApplyElementAttributes(feature.Get(), eid, layout, 0))) return step;
      if (storeRebuiltFeatures_ && FAILED(step = StoreThroughClass(featureClass, feature.Get()))) return step;
      if (!searchComplexEdges || eid == 0) continue;
      // The complex edges with a vertex at the new junction are connected again by the edge pass.
      InterfacePtr<IImportedGeometry> shape;
      if (FAILED(step = feature->Shape(shape.Reset()))) return step;
      auto point = InterfacePtr<IPointCoords>::ConstructQuery(shape);
      double x = 0, y = 0;
      int32_t count = kVerticesPerJunction;
      if (!point) return HRESULT(E_NOINTERFACE);
      if (FAILED(step = point->QueryCoords(&x, &y)) || FAILED(step = cellIndex_.RadiusQuery(x, y, near.data(), count)))
        return step;
      for (int32_t i = 0; i < count; ++i) {
        if (!found && FAILED(step = found.CreateInstance(CLSID_IndexedFIDSets, nullptr, CLSCTX_INPROC_SERVER)))
          return step;
        if (FAILED(step = repair_pass::AddToClassSet(found.Get(), near[size_t(i)].classId, near[size_t(i)].objectId)))
          return step;
      }
    }
    return FAILED(step) ? step : S_OK;
  });
  if (searchComplexEdges) {
    const HRESULT reset = cellIndex_.Reset(0);
    if (SUCCEEDED(hr)) hr = reset;
  }
  if (FAILED(hr)) found = nullptr;
  return FAILED(hr) ? hr : S_OK;
} catch (const std::bad_alloc&) {
  return E_OUTOFMEMORY;
}

HRESULT RepairConnectivityTool::RemoveJunctionElements(IIdSetsByClass* removed) try {
  using namespace repair_rebuild_passes;
  std::vector<LONG> listed;
  listed.reserve(128);
  HRESULT hr = repair_pass::ForEachNetworkClass(network_.Get(), [&](IGeometryClass* featureClass, LONG featureType) {
    if (featureType != kFeatureTypeSimpleJunction) return S_OK;
    LONG classId = 0;
    std::vector<LONG> objectIds;
    const HRESULT step = ClassMembers(featureClass, removed, &classId, objectIds);
    return FAILED(step) ? step : ListElementsOf(*this, network_.Get(), featureClass, 1, objectIds, listed);
  });
  return FAILED(hr) ? hr : repair_pass::DeleteElementList(network_.Get(), 1, listed);
} catch (const std::bad_alloc&) {
  return E_OUTOFMEMORY;
}

HRESULT RepairConnectivityTool::IndexComplexEdgeVertices(IImportedShape* envelope, IIdSetsByClass* featureSet) try {
  using namespace repair_rebuild_passes;
  HRESULT hr = PrepareEnvelopeCellIndex(envelope);
  if (FAILED(hr)) return hr;
  return repair_pass::ForEachNetworkClass(network_.Get(), [&](IGeometryClass* featureClass, LONG featureType) {
    if (featureType != kFeatureTypeComplexEdge) return S_OK;
    LONG classId = 0;
    std::vector<LONG> members;
    const HRESULT step = ClassMembers(featureClass, featureSet, &classId, members);
    if (FAILED(step)) return step;
    std::sort(members.begin(), members.end());
    return ForEachFeatureMeeting(featureClass, envelope, [&](IFeatureRow* feature, LONG oid) {
      if (std::binary_search(members.begin(), members.end(), oid)) return HRESULT(S_OK);
      return RecordEdgeVertices(feature, classId, oid, 0, true);
    });
  });
} catch (const std::bad_alloc&) {
  return E_OUTOFMEMORY;
}

// --- The edge pass ---

HRESULT RepairConnectivityTool::IndexJunctionPoints(IImportedShape* envelope) {
  using namespace repair_rebuild_passes;
  HRESULT hr = PrepareEnvelopeCellIndex(envelope);
  if (FAILED(hr)) return hr;
  return repair_pass::ForEachNetworkClass(network_.Get(), [&](IGeometryClass* featureClass, LONG featureType) {
    if (featureType != kFeatureTypeSimpleJunction) return S_OK;
    LONG classId = 0;
    ElementIdMap map;
    HRESULT step = featureClass->ObjectClassID(&classId);
    if (SUCCEEDED(step)) step = map.LoadClassElementIds(network_.Get(), featureClass, envelope);
    if (FAILED(step)) return step;
    // A junction with no element or with several is not indexed.
    return ForEachFeatureMeeting(featureClass, envelope, [&](IFeatureRow* feature, LONG oid) {
      const ElementIdEntry* entry = map.FindElementId(oid);
      if (!entry || entry->count != 1) return HRESULT(S_OK);
      return RecordJunctionPosition(feature, classId, oid, entry->EidAt(0));
    });
  });
}

HRESULT RepairConnectivityTool::RebuildEdgeElements(IIdSetsByClass* featureSet, IIdSetsByClass* removed,
                                                    IIdSetsByClass* found, IImportedShape* envelope) try {
  using namespace repair_rebuild_passes;
  if (!featureSet || !envelope) return E_POINTER;
  if (!network_) return E_UNEXPECTED;
  HRESULT hr = IndexJunctionPoints(envelope);
  if (FAILED(hr)) return hr;
  std::vector<LONG> listed;
  listed.reserve(128);
  hr = repair_pass::ForEachNetworkClass(network_.Get(), [&](IGeometryClass* featureClass, LONG featureType) {
    if (featureType != kFeatureTypeSimpleEdge && featureType != kFeatureTypeComplexEdge) return S_OK;
    LONG classId = 0;
    InterfacePtr<IObjectIdSet> setIds, foundIds, removedIds;
    HRESULT step = featureClass->ObjectClassID(&classId);
    if (SUCCEEDED(step)) step = ClassIds(featureSet, classId, setIds);
    if (SUCCEEDED(step)) step = ClassIds(found, classId, foundIds);
    if (SUCCEEDED(step)) step = ClassIds(removed, classId, removedIds);
    // The elements the removed and found edges have before this pass.
    std::vector<LONG> old;
    if (SUCCEEDED(step)) step = MergeIdSets(removedIds.Get(), foundIds.Get(), old);
    if (SUCCEEDED(step)) step = ListElementsOf(*this, network_.Get(), featureClass, 2, old, listed);
    if (FAILED(step)) return step;
    std::vector<LONG> rebuilt;
    InterfacePtr<IFeatureRowCursor> cursor;
    if (FAILED(step = MergeIdSets(setIds.Get(), foundIds.Get(), rebuilt)) ||
        FAILED(step = GetFeaturesByIds(rebuilt, featureClass, false, cursor)) || !cursor)
      return step;
    NetworkClassLayout layout;
    if (FAILED(step = LoadNetworkClassLayout(featureClass, 2, layout))) return step;
    InterfacePtr<IFeatureRow> feature;
    while ((step = cursor->NextFeature(feature.Reset())) == S_OK && feature) {
      LONG oid = 0;
      bool orphanInserted = false;
      if (FAILED(step = feature->OID(&oid)) ||
          FAILED(step = ConnectEdgeFeature(classId, oid, feature.Get(), layout,
                                           featureType == kFeatureTypeComplexEdge, 0, &orphanInserted)))
        return step;
      if ((storeRebuiltFeatures_ || orphanInserted) && FAILED(step = StoreThroughClass(featureClass, feature.Get())))
        return step;
    }
    return FAILED(step) ? step : S_OK;
  });
  if (FAILED(hr) || FAILED(hr = repair_pass::DeleteElementList(network_.Get(), 2, listed))) return hr;
  return cellIndex_.Reset(0);
} catch (const std::bad_alloc&) {
  return E_OUTOFMEMORY;
}
