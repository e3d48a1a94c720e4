// RepairConnectivityTool: the set and area runs. Rather than checking the whole network they give
// chosen features new logical-network elements through the rebuild passes, inside one edit context
// that is saved when the passes succeed and aborted on every other exit. A large search area over
// few features is repaired cluster by cluster, each cluster over a small area.
//
// The set run (RepairFeatureSet) and the area run (RepairFeaturesInArea) give chosen features new
// elements through the rebuild passes, inside one edit context that is saved when the passes answer
// S_OK and aborted on every other exit, also after a failure before the passes and when there is
// nothing to do (S_FALSE): an area run that rebuilds everything has deleted elements by then. They
// write no log line and ask no sink. The set run searches over the area's envelope, or over the
// union of the set's extents without an area or with an empty one; it clusters only when the search
// envelope covers at least a quarter of the network's extent and the set holds fewer than a quarter
// as many features as the logical network has elements (a network extent without area never
// clusters), repairing cluster by cluster, the removed features given to the first cluster only.
// The clusters come from ExtentClusterer with a threshold of 1/64 of the network extent's area. The
// area run collects simple junctions and simple and complex edges meeting the area; complex
// junctions are left alone, since no pass of the run gives them elements again. The junction pass
// stores a feature after its element is made (as the edge pass does); the edge pass deletes the
// elements the removed and found edges had only after every new one stands. A feature of the set
// that is not also removed keeps its old elements beside its new ones (kept as specified). Whatever
// a run deletes is a feature's own: an element whose owner is another feature that its own
// descriptions give it only loses the rebuilt feature's description (ListOwnElements).
#include <new>
#include <vector>

#include "com/base_array.h"
#include "com/class_ids.h"
#include "geometry/envelope.h"
#include "interfaces/classes.h"
#include "interfaces/filters.h"
#include "interfaces/idsets.h"
#include "interfaces/network.h"
#include "interfaces/rows.h"
#include "interfaces/tables.h"
#include "network/element_id_map.h"
#include "network/extent_clusterer.h"
#include "network/repair_connectivity_tool.h"
#include "network/repair_pass_helpers.h"
#include "system/memory.h"
#include "wendle/wks.h"

namespace repair_runs {

// The search envelope must cover this share of the network's extent, and the set hold fewer than
// this many features per element, for the set run to cluster.
constexpr double kClusterAreaShare = 0.25;
constexpr LONG kFeaturesPerElementDivisor = 4;
// A cluster's extent may cover this share of the network's extent (1/64).
constexpr double kClusterThresholdShare = 0.015625;

double AreaOf(const WKSEnvelope& e) { return e.IsEmpty() ? 0.0 : (e.XMax - e.XMin) * (e.YMax - e.YMin); }

// Groups the set's extent records into clusters whose extents stay at or below `threshold` in area
// where possible (ExtentClusterer; a record's extent is its first member, so the clusterer's items
// are the records).
HRESULT ClusterFeatureExtents(const std::vector<FeatureExtentRecord>& records, double threshold,
                              std::vector<FeatureExtentCluster>& clusters) {
  BaseArray<WKSEnvelope*> items;
  for (const FeatureExtentRecord& record : records) items.Add(const_cast<WKSEnvelope*>(&record.extent));
  BaseArray<ExtentCluster*> groups;
  ExtentClusterer clusterer;
  const HRESULT hr = clusterer.Cluster(items, threshold, groups);
  if (FAILED(hr)) return hr;
  try {
    for (const ExtentCluster* group : groups) {
      FeatureExtentCluster& cluster = clusters.emplace_back(FeatureExtentCluster{group->extent, {}});
      for (int32_t i = 0; i < group->itemCount; ++i)
        cluster.items.push_back(reinterpret_cast<const FeatureExtentRecord*>(group->items[i]));
    }
  } catch (...) {
    clusterer.FreeClusters(groups);
    throw;
  }
  return clusterer.FreeClusters(groups);
}

// A new empty envelope object.
HRESULT NewEnvelope(InterfacePtr<IImportedShape>& envelope) {
  return envelope.CreateInstance(CLSID_EnvelopeGeometry, nullptr, CLSCTX_INPROC_SERVER);
}

// `extent` grown by `by` in x and y into the envelope object.
HRESULT PutGrownExtent(IImportedShape* envelope, const WKSEnvelope& extent, double by) {
  HRESULT hr = envelope->PutWKSEnvelope(extent);
  return FAILED(hr) ? hr : envelope->Expand(by, by, VARIANT_FALSE);
}

// Whether `geometry` exists and answers that it is not empty (a failed answer counts as empty).
bool HasCoordinates(IImportedGeometry* geometry) {
  VARIANT_BOOL empty = VARIANT_TRUE;
  return geometry && SUCCEEDED(geometry->IsEmpty(&empty)) && empty == VARIANT_FALSE;
}

// A new class ID -> ID set table of the features of `cluster`.
HRESULT ClusterSet(const FeatureExtentCluster& cluster, InterfacePtr<IIdSetsByClass>& set) {
  HRESULT hr = set.CreateInstance(CLSID_IndexedFIDSets, nullptr, CLSCTX_INPROC_SERVER);
  for (const FeatureExtentRecord* item : cluster.items)
    if (SUCCEEDED(hr)) hr = repair_pass::AddToClassSet(set.Get(), item->classId, item->objectId);
  return hr;
}

// The number of IDs in all the sets of `featureSet`, in its enumeration order.
HRESULT CountSetFeatures(IIdSetsByClass* featureSet, LONG* count) {
  *count = 0;
  auto walk = InterfacePtr<IEnumIdSetsByClass>::ConstructQuery(featureSet);
  if (!walk) return E_NOINTERFACE;
  HRESULT hr = walk->Reset();
  LONG classId = 0;
  InterfacePtr<IObjectIdSet> ids;
  while (SUCCEEDED(hr) && (hr = walk->Next(&classId, ids.Reset())) == S_OK && ids) {
    LONG n = 0;
    if (FAILED(hr = ids->Count(&n))) return hr;
    *count += n;
  }
  return FAILED(hr) ? hr : S_OK;
}

}  // namespace repair_runs

// --- The set run ---

HRESULT RepairConnectivityTool::RepairFeatureSet(IGeometricNetworkAccess* network, IIdSetsByClass* featureSet,
                                                 IImportedGeometry* area, IIdSetsByClass* removed,
                                                 VARIANT_BOOL searchComplexEdges, VARIANT_BOOL allowClustering,
                                                 VARIANT_BOOL useEditSession, VARIANT_BOOL storeRebuilt) {
  if (!network || !featureSet) return E_POINTER;
  errorCount_ = warningCount_ = 0;
  staleElementsFound_ = 0;
  HRESULT hr = AttachRepairNetwork(network);
  if (FAILED(hr) || FAILED(hr = StartRepairEditOperation(useEditSession, storeRebuilt))) return hr;
  return FinishRun(RebuildFeatureSet(featureSet, area, removed, searchComplexEdges == VARIANT_TRUE,
                                     allowClustering == VARIANT_TRUE));
}

HRESULT RepairConnectivityTool::RebuildFeatureSet(IIdSetsByClass* featureSet, IImportedGeometry* area,
                                                  IIdSetsByClass* removed, bool searchComplexEdges,
                                                  bool allowClustering) try {
  using namespace repair_runs;
  WKSEnvelope search;
  HRESULT hr = HasCoordinates(area) ? area->QueryWKSEnvelope(&search) : GetSetEnvelope(featureSet, &search);
  if (FAILED(hr)) return hr;
  bool cluster = false;
  LONG featureCount = 0;
  if (allowClustering && FAILED(hr = ChooseClustering(featureSet, search, &cluster, &featureCount))) return hr;
  if (cluster) {
    std::vector<FeatureExtentRecord> records;
    std::vector<FeatureExtentCluster> clusters;
    if (FAILED(hr = ReadSetExtents(featureSet, featureCount, records)) ||
        FAILED(hr = ClusterFeatureExtents(records, AreaOf(networkExtent_) * kClusterThresholdShare, clusters)))
      return hr;
    return RunClusteredRebuild(clusters, removed, searchComplexEdges);
  }
  InterfacePtr<IImportedShape> envelope;
  if (FAILED(hr = NewEnvelope(envelope)) || FAILED(hr = PutGrownExtent(envelope.Get(), search, defaultTolerance_)))
    return hr;
  return RunRebuildPasses(featureSet, removed, envelope.Get(), searchComplexEdges);
} catch (const std::bad_alloc&) {
  return E_OUTOFMEMORY;
}

HRESULT RepairConnectivityTool::ChooseClustering(IIdSetsByClass* featureSet, const WKSEnvelope& search, bool* cluster,
                                                 LONG* featureCount) {
  using namespace repair_runs;
  *cluster = false;
  const double networkArea = AreaOf(networkExtent_);
  if (!(networkArea > 0) || AreaOf(search) < kClusterAreaShare * networkArea) return S_OK;
  uint32_t elements = 0;
  HRESULT hr = repair_pass::ElementTotal(network_.Get(), &elements);
  if (FAILED(hr) || FAILED(hr = CountSetFeatures(featureSet, featureCount))) return hr;
  *cluster = int64_t(*featureCount) * kFeaturesPerElementDivisor < int64_t(elements);
  return S_OK;
}

HRESULT RepairConnectivityTool::RunRebuildPasses(IIdSetsByClass* featureSet, IIdSetsByClass* removed,
                                                 IImportedShape* envelope, bool searchComplexEdges) {
  InterfacePtr<IIdSetsByClass> found;
  HRESULT hr = RebuildJunctionElements(featureSet, removed, envelope, found, searchComplexEdges);
  if (FAILED(hr)) return hr;
  if (found) {
    WKSEnvelope extent;
    InterfacePtr<IImportedShape> grown;
    if (FAILED(hr = GetSetEnvelope(found.Get(), &extent)) || FAILED(hr = repair_runs::NewEnvelope(grown)) ||
        FAILED(hr = repair_runs::PutGrownExtent(grown.Get(), extent, defaultTolerance_)) ||
        FAILED(hr = envelope->Union(grown.Get())))
      return hr;
  }
  hr = RebuildEdgeElements(featureSet, removed, found.Get(), envelope);
  return FAILED(hr) ? hr : S_OK;
}

HRESULT RepairConnectivityTool::RunClusteredRebuild(std::vector<FeatureExtentCluster>& clusters,
                                                    IIdSetsByClass* removed, bool searchComplexEdges) try {
  using namespace repair_runs;
  std::vector<InterfacePtr<IIdSetsByClass>> found(clusters.size());
  InterfacePtr<IImportedShape> envelope;
  HRESULT hr = NewEnvelope(envelope);
  for (size_t i = 0; SUCCEEDED(hr) && i < clusters.size(); ++i) {
    InterfacePtr<IIdSetsByClass> set;
    if (FAILED(hr = PutGrownExtent(envelope.Get(), clusters[i].extent, defaultTolerance_)) ||
        FAILED(hr = ClusterSet(clusters[i], set)) ||
        FAILED(hr = RebuildJunctionElements(set.Get(), i == 0 ? removed : nullptr, envelope.Get(), found[i],
                                            searchComplexEdges)))
      break;
    WKSEnvelope extent;
    if (found[i] && SUCCEEDED(hr = GetSetEnvelope(found[i].Get(), &extent))) clusters[i].extent.Union(extent);
  }
  for (size_t i = 0; SUCCEEDED(hr) && i < clusters.size(); ++i) {
    InterfacePtr<IIdSetsByClass> set;
    if (SUCCEEDED(hr = PutGrownExtent(envelope.Get(), clusters[i].extent, defaultTolerance_)) &&
        SUCCEEDED(hr = ClusterSet(clusters[i], set)))
      hr = RebuildEdgeElements(set.Get(), i == 0 ? removed : nullptr, found[i].Get(), envelope.Get());
  }
  if (FAILED(hr)) {
    _fpreset();
    return hr;
  }
  return S_OK;
} catch (const std::bad_alloc&) {
  return E_OUTOFMEMORY;
}

// --- The area run ---

HRESULT RepairConnectivityTool::RepairFeaturesInArea(IGeometricNetworkAccess* network, IImportedGeometry* area,
                                                     VARIANT_BOOL rebuildAll, VARIANT_BOOL useEditSession,
                                                     VARIANT_BOOL storeRebuilt) {
  if (!network) return E_POINTER;
  errorCount_ = warningCount_ = 0;
  staleElementsFound_ = 0;
  if (!repair_runs::HasCoordinates(area)) return S_FALSE;
  HRESULT hr = AttachRepairNetwork(network);
  if (FAILED(hr) || FAILED(hr = StartRepairEditOperation(useEditSession, storeRebuilt))) return hr;
  return FinishRun(RebuildFeaturesInArea(area, rebuildAll));
}

HRESULT RepairConnectivityTool::RebuildFeaturesInArea(IImportedGeometry* area, VARIANT_BOOL rebuildAll) try {
  InterfacePtr<IIdSetsByClass> featureSet;
  InterfacePtr<IImportedShape> envelope;
  HRESULT hr = CollectFeaturesInArea(area, featureSet, envelope, rebuildAll == VARIANT_TRUE);
  if (FAILED(hr)) return hr;
  if (!repair_runs::HasCoordinates(envelope.Get())) return S_FALSE;
  if (FAILED(hr = envelope->Expand(defaultTolerance_, defaultTolerance_, VARIANT_FALSE))) return hr;
  return RunRebuildPasses(featureSet.Get(), nullptr, envelope.Get(), rebuildAll == VARIANT_FALSE);
} catch (const std::bad_alloc&) {
  return E_OUTOFMEMORY;
}

HRESULT RepairConnectivityTool::CollectFeaturesInArea(IImportedGeometry* area, InterfacePtr<IIdSetsByClass>& featureSet,
                                                      InterfacePtr<IImportedShape>& envelope, bool rebuildAll) try {
  using namespace repair_runs;
  HRESULT hr = NewEnvelope(envelope);
  if (FAILED(hr) || FAILED(hr = featureSet.CreateInstance(CLSID_IndexedFIDSets, nullptr, CLSCTX_INPROC_SERVER)))
    return hr;
  std::vector<LONG> junctionEids, edgeEids;
  InterfacePtr<ILogicalNetwork> elements;
  if (rebuildAll && FAILED(hr = repair_pass::LogicalElements(network_.Get(), elements))) return hr;
  WKSEnvelope extent;
  extent.SetEmpty();
  hr = repair_pass::ForEachNetworkClass(network_.Get(), [&](IGeometryClass* featureClass, LONG featureType) {
    // Complex junctions are left alone: no pass of the run gives them elements again.
    const bool edge = featureType == kFeatureTypeSimpleEdge || featureType == kFeatureTypeComplexEdge;
    if (!edge && featureType != kFeatureTypeSimpleJunction) return S_OK;
    LONG classId = 0;
    ElementIdMap map;
    InterfacePtr<ISpatialRowFilter> filter;
    InterfacePtr<IFeatureRowCursor> cursor;
    HRESULT step = featureClass->ObjectClassID(&classId);
    if (SUCCEEDED(step)) step = map.LoadClassElementIds(network_.Get(), featureClass, area);
    if (SUCCEEDED(step)) step = repair_pass::MeetingFilter(featureClass, area, filter);
    if (SUCCEEDED(step)) step = featureClass->SearchFeatures(filter.Get(), VARIANT_TRUE, cursor.Reset());
    if (FAILED(step)) return step;
    InterfacePtr<IFeatureRow> feature;
    while ((step = cursor->NextFeature(feature.Reset())) == S_OK && feature) {
      LONG oid = 0;
      if (FAILED(step = feature->OID(&oid))) return step;
      if (const ElementIdEntry* entry = map.FindElementId(oid); entry && entry->count > 0) {
        if (!rebuildAll) continue;
        // A feature's own elements only: another feature's element loses this one's description.
        if (FAILED(step = ListOwnElements(elements.Get(), classId, oid, edge ? 2 : 1, *entry,
                                          edge ? edgeEids : junctionEids)))
          return step;
      }
      if (FAILED(step = repair_pass::AddToClassSet(featureSet.Get(), classId, oid))) return step;
      InterfacePtr<IImportedGeometry> shape;
      if (FAILED(step = feature->Shape(shape.Reset()))) return step;
      WKSEnvelope shapeExtent;
      if (HasCoordinates(shape.Get()) && SUCCEEDED(step = shape->QueryWKSEnvelope(&shapeExtent)))
        extent.Union(shapeExtent);
      if (FAILED(step)) return step;
    }
    return FAILED(step) ? step : S_OK;
  });
  if (FAILED(hr) || FAILED(hr = envelope->PutWKSEnvelope(extent))) return hr;
  if (!rebuildAll || FAILED(hr = repair_pass::DeleteElementList(network_.Get(), 2, edgeEids))) return hr;
  return repair_pass::DeleteElementList(network_.Get(), 1, junctionEids);
} catch (const std::bad_alloc&) {
  return E_OUTOFMEMORY;
}

HRESULT RepairConnectivityTool::FinishRun(HRESULT result) {
  const HRESULT stopped = StopRepairEditOperation(result != S_OK);
  return FAILED(stopped) ? stopped : result;
}

// --- Helpers over a class ID -> ID set table ---

HRESULT RepairConnectivityTool::GetSetEnvelope(IIdSetsByClass* set, WKSEnvelope* envelope) {
  envelope->SetEmpty();
  return repair_pass::ForEachNetworkClass(network_.Get(), [&](IGeometryClass* featureClass, LONG) {
    InterfacePtr<IFeatureRowCursor> cursor;
    HRESULT hr = OpenSetCursor(set, featureClass, true, cursor);
    if (FAILED(hr) || !cursor) return hr;
    InterfacePtr<IFeatureRow> feature;
    while ((hr = cursor->NextFeature(feature.Reset())) == S_OK && feature) {
      InterfacePtr<IImportedGeometry> shape;
      WKSEnvelope extent;
      if (FAILED(hr = feature->Shape(shape.Reset()))) return hr;
      if (!repair_runs::HasCoordinates(shape.Get())) continue;
      if (FAILED(hr = shape->QueryWKSEnvelope(&extent))) return hr;
      envelope->Union(extent);
    }
    return FAILED(hr) ? hr : S_OK;
  });
}

HRESULT RepairConnectivityTool::ReadSetExtents(IIdSetsByClass* set, LONG count,
                                               std::vector<FeatureExtentRecord>& records) try {
  records.reserve(size_t(count > 0 ? count : 0));
  return repair_pass::ForEachNetworkClass(network_.Get(), [&](IGeometryClass* featureClass, LONG) {
    InterfacePtr<IFeatureRowCursor> cursor;
    LONG classId = 0;
    HRESULT hr = featureClass->ObjectClassID(&classId);
    if (SUCCEEDED(hr)) hr = OpenSetCursor(set, featureClass, true, cursor);
    if (FAILED(hr) || !cursor) return hr;
    InterfacePtr<IFeatureRow> feature;
    while (LONG(records.size()) < count && (hr = cursor->NextFeature(feature.Reset())) == S_OK && feature) {
      FeatureExtentRecord record{};
      record.extent.SetEmpty();
      record.classId = classId;
      InterfacePtr<IImportedGeometry> shape;
      if (FAILED(hr = feature->OID(&record.objectId)) || FAILED(hr = feature->Shape(shape.Reset()))) return hr;
      if (repair_runs::HasCoordinates(shape.Get()) && FAILED(hr = shape->QueryWKSEnvelope(&record.extent))) return hr;
      records.push_back(record);
    }
    return FAILED(hr) ? hr : S_OK;
  });
} catch (const std::bad_alloc&) {
  return E_OUTOFMEMORY;
}

HRESULT RepairConnectivityTool::OpenSetCursor(IIdSetsByClass* set, IGeometryClass* featureClass, bool recycling,
                                              InterfacePtr<IFeatureRowCursor>& cursor) try {
  cursor = nullptr;
  LONG classId = 0;
  InterfacePtr<IObjectIdSet> ids;
  HRESULT hr = featureClass->ObjectClassID(&classId);
  if (SUCCEEDED(hr)) hr = set->Find(classId, ids.Reset());
  if (hr != S_OK) return FAILED(hr) ? hr : S_OK;
  std::vector<LONG> objectIds;
  if (FAILED(hr = IdSetToArray(ids.Get(), objectIds))) return hr;
  return GetFeaturesByIds(objectIds, featureClass, recycling, cursor);
} catch (const std::bad_alloc&) {
  return E_OUTOFMEMORY;
}

HRESULT RepairConnectivityTool::GetFeaturesByIds(const std::vector<LONG>& objectIds, IGeometryClass* featureClass,
                                                 bool recycling, InterfacePtr<IFeatureRowCursor>& cursor) {
  cursor = nullptr;
  if (objectIds.empty()) return S_OK;
  return repair_pass::FetchFeatures(featureClass, objectIds, cursor, recycling);
}

HRESULT RepairConnectivityTool::IdSetToArray(IObjectIdSet* set, std::vector<LONG>& ids) try {
  if (!set) return S_OK;
  LONG count = 0;
  HRESULT hr = set->Count(&count);
  if (FAILED(hr) || FAILED(hr = set->Reset())) return hr;
  ids.reserve(ids.size() + size_t(count > 0 ? count : 0));
  LONG id = 0;
  while ((hr = set->Next(&id)) == S_OK) ids.push_back(id);
  return FAILED(hr) ? hr : S_OK;
} catch (const std::bad_alloc&) {
  return E_OUTOFMEMORY;
}

HRESULT RepairConnectivityTool::MergeIdSets(IObjectIdSet* first, IObjectIdSet* second, std::vector<LONG>& ids) {
  ids.clear();
  const HRESULT hr = IdSetToArray(first, ids);
  return FAILED(hr) ? hr : IdSetToArray(second, ids);
}
