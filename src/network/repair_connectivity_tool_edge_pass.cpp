// RepairConnectivityTool: the edge feature pass, the third pass of a control run. The simple edge
// classes are walked first, then the complex ones; each edge feature is compared with the
// descriptions the logical network gives it, and, when repairing, what is found gets new edge
// elements against the junctions the junction pass indexed. The elements no feature keeps any more
// are deleted at the end of the pass, once every new element stands.
//
// The edge feature pass (ControlEdgeFeatures) sweeps the network's classes twice, the simple edge
// classes first and then the complex ones (the class enumerator reset between), each feature
// against its map entry (one progress step per pair): no EID, and for a simple edge several EIDs,
// are error lines of the pass; one pair goes to the one-element check (complex edges too), several
// pairs of a complex edge to the chain check. Repairing, the features found are fetched at once and
// connected anew against the indexed junctions ("Recreating Edges (n)"; a failing rebuild is logged
// "Insert Fails for Edge OID=n" and ends the pass), each stored through its class only with
// StoreRebuiltFeatures or when an orphan junction was inserted at one of its ends; the listed
// elements are deleted in one call after both sweeps. Of the EIDs of a simple edge with several,
// one that another feature's own descriptions give that feature is kept (only the edge's
// description of it goes): deleting it would leave the other feature without its element. A dead
// EID whose description went with that one's (one sub ID) is not listed: nothing names it any more.
// RecordEdgeVertices indexes an edge's vertices (with interiorOnly, those farther than
// pointTolerance from both ends; of vertices closer than that to each other only the last), and
// gives an unusable shape a warning and message 382 instead.
#include <new>
#include <vector>

#include "interfaces/classes.h"
#include "interfaces/datasets.h"
#include "interfaces/enumerators.h"
#include "interfaces/network.h"
#include "interfaces/rows.h"
#include "logicalnet/logical_network.h"
#include "logicalnet/logical_network_elements.h"
#include "network/element_id_map.h"
#include "network/network_class_layout.h"
#include "network/repair_connectivity_tool.h"
#include "network/repair_feature_walk.h"
#include "network/repair_pass_helpers.h"
#include "wendle/bstring.h"
#include "wendle/string.h"
#include "wendle/wks.h"

namespace repair_edge_pass {

// The resource texts of the pass.
constexpr UINT kInvalidEdgeGeometry = 382;
constexpr UINT kRepairingStatus = 387;
constexpr UINT kEstablishingStatus = 388;
constexpr UINT kVerifyingStatus = 419;

// One edge class of the pass: its features against the map of their descriptions, then the
// features that are gone; repairing, the features found get new elements. The logical network's
// interfaces are borrowed: the caller holds them while the class is done.
class EdgeClassPass {
 public:
  EdgeClassPass(RepairConnectivityTool& tool, ILogicalNetwork* elements, ILogicalNetworkTopology* topology,
                IGeometryClass* featureClass, bool complex)
      : tool_(tool), elements_(elements), topology_(topology), class_(featureClass), complex_(complex) {}

  // Checks (and repairs) the class and appends the EIDs it wants deleted to `invalidEdgeEids`. S_OK;
  // S_FALSE when the sink cancelled; else the failing call's HRESULT.
  HRESULT Run(std::vector<LONG>& invalidEdgeEids) {
    HRESULT hr = Announce();
    if (FAILED(hr) || FAILED(hr = map_.LoadAllElementIds(tool_.Network(), class_))) return hr;
    recreateOids_.reserve(32);
    classInvalidEids_.reserve(32);
    if ((hr = WalkFeatures()) != S_OK) return hr;
    if (FAILED(hr = tool_.ReportDeletedDescFeatures(classInvalidEids_, map_)) ||
        FAILED(hr = tool_.ReportDeletedBlobFeatures(elements_, classId_, 2, classInvalidEids_, map_)))
      return hr;
    if (!recreateOids_.empty() && FAILED(hr = RecreateFeatures())) return hr;
    invalidEdgeEids.insert(invalidEdgeEids.end(), classInvalidEids_.begin(), classInvalidEids_.end());
    return repair_pass::EndClassUpdate(elements_);
  }

 private:
  // Reads the class's ID and name, names it in the log and the status, and makes it the context.
  HRESULT Announce() {
    auto dataset = InterfacePtr<IDataset>::ConstructQuery(class_);
    if (!dataset) return E_NOINTERFACE;
    BString name;
    HRESULT hr = class_->ObjectClassID(&classId_);
    if (FAILED(hr) || FAILED(hr = dataset->Name(&name))) return hr;
    name_ = String(static_cast<BSTR>(name));
    String text;
    text.Format(u"Processing %s\r\n", name_);
    tool_.WriteRepairLogText(text);
    tool_.SetContext(name_);
    tool_.SetRepairStatus(
        repair_pass::ResourceText(tool_.RepairEnabled() ? kRepairingStatus : kVerifyingStatus, name_));
    return S_OK;
  }

  // Every feature of the class, by object ID. S_OK; S_FALSE when cancelled; else a failure.
  HRESULT WalkFeatures() {
    RepairFeatureWalk walk;
    HRESULT hr = walk.Open(class_, false);
    if (FAILED(hr)) return hr;
    InterfacePtr<IFeatureRow> feature;
    while (SUCCEEDED(hr = walk.Next(feature)) && feature) {
      LONG oid = 0;
      if (FAILED(hr = feature->OID(&oid))) return hr;
      if ((hr = CheckFeature(oid)) != S_OK) return hr;
    }
    return FAILED(hr) ? hr : S_OK;
  }

  // One feature against its map entry.
  HRESULT CheckFeature(LONG oid) {
    ElementIdEntry* entry = map_.FindElementId(oid);
    if (!entry) {
      String text;
      text.Format(u"Feature OID=%d has no EID", oid);
      ReportFinding(text, oid);
      if (tool_.RepairEnabled()) recreateOids_.push_back(oid);
      return S_OK;
    }
    entry->visited = true;
    if (tool_.StepRepairProgress(uint32_t(entry->count)) == 1) return S_FALSE;
    HRESULT hr;
    if (entry->count == 1)
      hr = tool_.CheckSimpleEdgeElement(elements_, topology_, classId_, oid, *entry, map_, classInvalidEids_,
                                        recreateOids_);
    else if (!complex_)
      hr = ListMultipleElements(oid, *entry);
    else
      hr = tool_.CheckComplexEdgeElements(elements_, topology_, classId_, oid, *entry, map_, classInvalidEids_,
                                          recreateOids_);
    return FAILED(hr) ? hr : S_OK;
  }

  // A simple edge described by several elements. Repairing, it is recreated and its own elements
  // are listed (ListOwnElements: another feature's element only loses this edge's description).
  HRESULT ListMultipleElements(LONG oid, const ElementIdEntry& entry) {
    String text;
    text.Format(u"Simple Edge OID=%d has multiple EIDs(%d)", oid, entry.count);
    ReportFinding(text, oid);
    if (!tool_.RepairEnabled()) return S_OK;
    if (HRESULT hr = tool_.ListOwnElements(elements_, classId_, oid, 2, entry, classInvalidEids_); FAILED(hr))
      return hr;
    recreateOids_.push_back(oid);
    return map_.EraseElementId(oid);
  }

  // New elements for every listed feature, fetched at once.
  HRESULT RecreateFeatures() {
    String text;
    text.Format(u"Recreating Edges (%d)\r\n", LONG(recreateOids_.size()));
    tool_.WriteRepairLogText(text);
    tool_.SetRepairStatus(repair_pass::ResourceText(kEstablishingStatus, name_));
    NetworkClassLayout layout;
    HRESULT hr = tool_.LoadNetworkClassLayout(class_, 2, layout);
    if (FAILED(hr)) return hr;
    InterfacePtr<IFeatureRowCursor> cursor;
    if (FAILED(hr = repair_pass::FetchFeatures(class_, recreateOids_, cursor))) return hr;
    InterfacePtr<IFeatureRow> feature;
    while ((hr = cursor->NextFeature(feature.Reset())) == S_OK && feature)
      if (FAILED(hr = RecreateFeature(feature.Get(), layout))) return hr;
    return FAILED(hr) ? hr : S_OK;
  }

  // The edge elements of one feature rebuilt; the feature stored when the run stores rebuilt
  // features or an orphan junction was inserted at one of its ends.
  HRESULT RecreateFeature(IFeatureRow* feature, const NetworkClassLayout& layout) {
    LONG oid = 0;
    HRESULT hr = feature->OID(&oid);
    if (FAILED(hr)) return hr;
    bool orphanInserted = false;
    hr = tool_.ConnectEdgeFeature(classId_, oid, feature, layout, complex_, 0, &orphanInserted);
    String text;
    if (FAILED(hr)) {
      text.Format(u"Insert Fails for Edge OID=%d", oid);
      tool_.LogRepairError(text);
      return hr;
    }
    if (hr == S_FALSE) {
      tool_.ReportRepairMessage(kInvalidEdgeGeometry, oid);
      text.Format(u"Invalid geometry for Edge OID=%d", oid);
      tool_.LogRepairError(text);
    }
    if (!tool_.StoreRebuiltFeatures() && !orphanInserted) return S_OK;
    auto store = InterfacePtr<IClassSetOperations>::ConstructQuery(class_);
    if (!store) return E_NOINTERFACE;
    hr = store->NotifiedStoreRow(feature);
    return FAILED(hr) ? hr : S_OK;
  }

  // A feature finding: an error line and the feature handed to the sink.
  void ReportFinding(const String& text, LONG oid) {
    tool_.LogRepairError(text);
    tool_.ReportRepairFeature(classId_, oid);
  }

  RepairConnectivityTool& tool_;
  ILogicalNetwork* elements_;
  ILogicalNetworkTopology* topology_;
  IGeometryClass* class_;
  const bool complex_;
  LONG classId_ = 0;
  String name_;
  ElementIdMap map_;
  std::vector<LONG> recreateOids_;
  std::vector<LONG> classInvalidEids_;
};

// The range of vertices of an edge of n points that RecordEdgeVertices records. All of them; or,
// `interiorOnly`, from the first vertex at least `tolerance` from the start to the last one at least
// `tolerance` from the end (an empty range, first above last, when there is none).
struct VertexRange {
  long first;
  long last;
};
VertexRange RecordedRange(const std::vector<WKSPoint>& points, bool interiorOnly, double tolerance) {
  const long n = long(points.size());
  if (!interiorOnly) return {0, n - 1};
  long first = 1;
  while (first < n && repair_pass::PointDistance(points[size_t(first)], points[0]) < tolerance) ++first;
  long last = n - 2;
  while (last > 0 && repair_pass::PointDistance(points[size_t(last)], points[size_t(n - 1)]) < tolerance) --last;
  return {first, last};
}

}  // namespace repair_edge_pass

HRESULT RepairConnectivityTool::ControlEdgeFeatures() try {
  using namespace repair_edge_pass;
  WriteRepairLogText(u"Controlling Edge Features\r\n");
  repair_pass::FeaturePassSources sources;
  HRESULT hr = repair_pass::OpenFeaturePass(network_.Get(), sources);
  if (FAILED(hr)) return hr;
  std::vector<LONG> invalidEdgeEids;
  invalidEdgeEids.reserve(1024);
  // Two sweeps over the classes: the simple edge classes, then the complex ones.
  for (const LONG wanted : {kFeatureTypeSimpleEdge, kFeatureTypeComplexEdge}) {
    if (wanted == kFeatureTypeComplexEdge && FAILED(hr = sources.classes->Reset())) return hr;
    InterfacePtr<IGeometryClass> featureClass;
    while ((hr = sources.classes->Next(featureClass.Reset())) == S_OK && featureClass) {
      LONG featureType = 0;
      if (FAILED(hr = featureClass->FeatureType(&featureType))) return hr;
      if (featureType != wanted) continue;
      EdgeClassPass pass(*this, sources.elements.Get(), sources.topology.Get(), featureClass.Get(),
                         wanted == kFeatureTypeComplexEdge);
      if ((hr = pass.Run(invalidEdgeEids)) != S_OK) return hr;
    }
    if (FAILED(hr)) return hr;
  }
  return repair_pass::DeleteInvalidElements(*this, sources.logical.Get(), 2, invalidEdgeEids);
} catch (const std::bad_alloc&) {
  return E_OUTOFMEMORY;
}

HRESULT RepairConnectivityTool::RecordEdgeVertices(IFeatureRow* feature, LONG classId, LONG objectId, LONG eid,
                                                   bool interiorOnly) try {
  using namespace repair_edge_pass;
  if (!feature) return E_POINTER;
  InterfacePtr<IImportedGeometry> shape;
  HRESULT hr = feature->Shape(shape.Reset());
  if (FAILED(hr)) return hr;
  if (!IsUsableEdgeShape(shape.Get())) {
    ReportRepairMessage(kInvalidEdgeGeometry, objectId);
    String text;
    text.Format(u"Invalid geometry for Edge OID=%d", objectId);
    LogRepairWarning(text);
    return S_OK;
  }
  std::vector<WKSPoint> points;
  std::vector<int32_t> parts;
  if (FAILED(hr = repair_pass::ReadVertices(shape.Get(), points, parts))) return hr;
  if (interiorOnly && points.size() == 2) return S_OK;
  const auto [first, last] = RecordedRange(points, interiorOnly, pointTolerance_);
  for (long k = first; k <= last; ++k) {
    // Of vertices closer than the tolerance only the last is recorded.
    bool laterNearby = false;
    for (long j = k + 1; !laterNearby && j <= last; ++j)
      laterNearby = repair_pass::PointDistance(points[size_t(k)], points[size_t(j)]) < pointTolerance_;
    if (laterNearby) continue;
    const IndexedPoint record{points[size_t(k)].X, points[size_t(k)].Y, eid, objectId, classId};
    if (FAILED(hr = cellIndex_.Insert(record))) return hr;
  }
  return S_OK;
} catch (const std::bad_alloc&) {
  return E_OUTOFMEMORY;
}
