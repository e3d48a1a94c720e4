// RepairConnectivityTool: the junction feature pass, the first pass of a control run. Each simple
// junction class is walked feature by feature against the descriptions the logical network gives
// it; what is found is logged and, when repairing, mended with new junction elements.
//
// The junction feature pass (ControlJunctionFeatures) walks the simple junction classes in the
// network's class order ("Processing <class>"; a complex junction class only gets a warning), each
// feature against its map entry (one progress step per pair): no EID, several EIDs, an absent
// element, another feature's element (or a failed owner look-up) and a junction whose edge count
// cannot be read are error lines with the feature handed to the sink; then the class's deleted
// features. Repairing, a feature gets a new junction element with sub ID 0 (its own old EIDs
// listed; an element another feature owns only loses this feature's descriptions, see
// ListOwnElements), the new elements take
// their attributes, and at the end the listed elements are deleted in one call (one already gone
// loses the descriptions that still name it). A failed feature or row search fails the pass.
// Positions are indexed only with CellIndexEnabled, new junctions too. A repair makes the feature's
// new element while its old one still stands: the logical network lets the newest element hold the
// owner until the old one is deleted at the end of the pass.
#include <new>
#include <vector>

#include "geometry/points.h"
#include "interfaces/classes.h"
#include "interfaces/datasets.h"
#include "interfaces/enumerators.h"
#include "interfaces/rows.h"
#include "interfaces/workspace.h"
#include "logicalnet/logical_network.h"
#include "logicalnet/logical_network_elements.h"
#include "network/element_id_map.h"
#include "network/repair_connectivity_tool.h"
#include "network/repair_feature_walk.h"
#include "network/repair_pass_helpers.h"
#include "wendle/bstring.h"

namespace repair_junction_pass {

// The resource texts of the pass.
constexpr UINT kInvalidJunctionGeometry = 381;
constexpr UINT kRepairingStatus = 387;
constexpr UINT kEstablishingStatus = 388;
constexpr UINT kVerifyingStatus = 419;

}  // namespace repair_junction_pass

HRESULT RepairConnectivityTool::ControlJunctionFeatures() try {
  WriteRepairLogText(u"Controlling Junction Features\r\n");
  repair_pass::FeaturePassSources sources;
  HRESULT hr = repair_pass::OpenFeaturePass(network_.Get(), sources);
  if (FAILED(hr)) return hr;
  std::vector<LONG> invalidJunctionEids;
  invalidJunctionEids.reserve(1024);
  InterfacePtr<IGeometryClass> featureClass;
  while ((hr = sources.classes->Next(featureClass.Reset())) == S_OK && featureClass) {
    const HRESULT done =
        ControlJunctionClass(featureClass.Get(), sources.elements.Get(), sources.topology.Get(), invalidJunctionEids);
    if (done != S_OK) return done;
  }
  if (FAILED(hr)) return hr;
  return repair_pass::DeleteInvalidElements(*this, sources.logical.Get(), 1, invalidJunctionEids);
} catch (const std::bad_alloc&) {
  return E_OUTOFMEMORY;
}

HRESULT RepairConnectivityTool::ControlJunctionClass(IGeometryClass* featureClass, ILogicalNetwork* elements,
                                                     ILogicalNetworkTopology* topology,
                                                     std::vector<LONG>& invalidJunctionEids) {
  using namespace repair_junction_pass;
  LONG featureType = 0;
  HRESULT hr = featureClass->FeatureType(&featureType);
  if (FAILED(hr)) return hr;
  if (featureType != kFeatureTypeSimpleJunction && featureType != kFeatureTypeComplexJunction) return S_OK;
  auto dataset = InterfacePtr<IDataset>::ConstructQuery(featureClass);
  if (!dataset) return E_NOINTERFACE;
  BString name;
  if (FAILED(hr = dataset->Name(&name))) return hr;
  const String className(static_cast<BSTR>(name));
  String text;
  text.Format(u"Processing %s\r\n", className);
  WriteRepairLogText(text);
  context_ = className;
  SetRepairStatus(repair_pass::ResourceText(repairEnabled_ ? kRepairingStatus : kVerifyingStatus, className));
  if (featureType == kFeatureTypeComplexJunction) {
    LogRepairWarning(u"Complex Junctions are not handled, skipping.");
    return S_OK;
  }

  LONG classId = 0;
  ElementIdMap map;
  if (FAILED(hr = featureClass->ObjectClassID(&classId)) ||
      FAILED(hr = map.LoadAllElementIds(network_.Get(), featureClass)))
    return hr;
  std::vector<LONG> classInvalidEids, reconnectOids;
  classInvalidEids.reserve(32);
  reconnectOids.reserve(32);
  RepairFeatureWalk walk;
  if (FAILED(hr = walk.Open(featureClass, cellIndexEnabled_))) return hr;
  InterfacePtr<IFeatureRow> feature;
  while (SUCCEEDED(hr = walk.Next(feature)) && feature) {
    LONG oid = 0;
    if (FAILED(hr = feature->OID(&oid))) return hr;
    hr = CheckJunctionFeature(elements, topology, classId, oid, feature.Get(), map, reconnectOids, classInvalidEids);
    if (hr != S_OK) return hr;
  }
  if (FAILED(hr)) return hr;

  if (FAILED(hr = ReportDeletedDescFeatures(classInvalidEids, map)) ||
      FAILED(hr = ReportDeletedBlobFeatures(elements, classId, 1, classInvalidEids, map)))
    return hr;
  invalidJunctionEids.insert(invalidJunctionEids.end(), classInvalidEids.begin(), classInvalidEids.end());
  if (!reconnectOids.empty()) {
    SetRepairStatus(repair_pass::ResourceText(kEstablishingStatus, className));
    NetworkClassLayout layout;
    if (FAILED(hr = LoadNetworkClassLayout(featureClass, 1, layout)) ||
        FAILED(hr = RefreshElementAttributes(featureClass, layout, map, reconnectOids)))
      return hr;
  }
  return repair_pass::EndClassUpdate(elements);
}

HRESULT RepairConnectivityTool::CheckJunctionFeature(ILogicalNetwork* elements, ILogicalNetworkTopology* topology,
                                                     LONG classId, LONG objectId, IFeatureRow* feature,
                                                     ElementIdMap& map, std::vector<LONG>& reconnectOids,
                                                     std::vector<LONG>& classInvalidEids) {
  using repair_pass::ElementExists;
  ElementIdEntry* entry = map.FindElementId(objectId);
  String text;
  int mode = 1;
  if (!entry) {
    text.Format(u"Feature OID=%d has no EID", objectId);
    mode = 0;
  } else {
    entry->visited = true;
    if (StepRepairProgress(uint32_t(entry->count)) == 1) return S_FALSE;
    const LONG eid = entry->EidAt(0);
    LONG ownerClass = 0, ownerId = 0, ownerSub = 0;
    const bool exists = entry->count == 1 && ElementExists(elements, eid, 1);
    if (exists && FAILED(elements->ElementOwner(eid, 1, &ownerClass, &ownerId, &ownerSub)))
      ownerClass = ownerId = ownerSub = 0;
    if (entry->count != 1) {
      text.Format(u"Simple Junction OID=%d has multiple EIDs(%d)", objectId, entry->count);
    } else if (!exists) {
      text.Format(u"Feature OID=%d, EID=%d has no corresponding EID in BLOB tables", objectId, eid);
    } else if (ownerClass == classId && ownerId == objectId && ownerSub == entry->SubIdAt(0)) {
      LONG edges = 0;
      if (SUCCEEDED(topology->JunctionEdgeCount(eid, &edges)))
        return cellIndexEnabled_ ? RecordJunctionPosition(feature, classId, objectId, eid) : S_OK;
      text.Format(u"Feature OID=%d has corrupt connectivity", objectId);
    } else {
      // The element is another feature's: when that feature's own descriptions give it the element,
      // only this feature's descriptions go.
      text.Format(u"Feature OID=%d shares EID=%d with OID=%d", objectId, eid, ownerId);
      LONG found = 0;
      if (repairEnabled_ && SUCCEEDED(elements->ElementEID(ownerClass, ownerId, ownerSub, 1, &found)) && found == eid)
        mode = 2;
    }
  }
  LogRepairError(text);
  ReportRepairFeature(classId, objectId);
  if (!repairEnabled_) return S_OK;
  return RepairJunctionFeature(elements, classId, objectId, feature, mode == 0 ? nullptr : entry, mode, map,
                               reconnectOids, classInvalidEids);
}

HRESULT RepairConnectivityTool::RepairJunctionFeature(ILogicalNetwork* elements, LONG classId, LONG objectId,
                                                      IFeatureRow* feature, const ElementIdEntry* entry, int mode,
                                                      ElementIdMap& map, std::vector<LONG>& reconnectOids,
                                                      std::vector<LONG>& classInvalidEids) try {
  HRESULT hr = S_OK;
  if (mode == 1 && entry) {
    if (FAILED(hr = ListOwnElements(elements, classId, objectId, 1, *entry, classInvalidEids))) return hr;
    map.EraseElementId(objectId);
  } else if (mode == 2) {
    if (FAILED(hr = RemoveFeatureDescriptions(classId, 1, objectId))) return hr;
    map.EraseElementId(objectId);
  }
  LONG eid = 0;
  if (FAILED(hr = AddFeatureJunctionElement(classId, objectId, feature, &eid, 0))) return hr;
  const bool created = hr == S_OK;
  reconnectOids.push_back(objectId);
  if (!created) {
    ReportRepairMessage(repair_junction_pass::kInvalidJunctionGeometry, objectId);
    String text;
    text.Format(u"Invalid geometry for Junction OID=%d", objectId);
    LogRepairWarning(text);
    return S_OK;
  }
  if (FAILED(hr = map.AddElementIdValue(objectId, 0, eid, true))) return hr;
  // Without the index set up for the run there is nowhere to record the position.
  return cellIndexEnabled_ ? RecordJunctionPosition(feature, classId, objectId, eid) : S_OK;
} catch (const std::bad_alloc&) {
  return E_OUTOFMEMORY;
}

HRESULT RepairConnectivityTool::RecordJunctionPosition(IFeatureRow* feature, LONG classId, LONG objectId, LONG eid) {
  InterfacePtr<IImportedGeometry> shape;
  HRESULT hr = feature->Shape(shape.Reset());
  if (FAILED(hr)) return hr;
  if (!IsValidGeometry(shape.Get())) {
    ReportRepairMessage(repair_junction_pass::kInvalidJunctionGeometry, objectId);
    String text;
    text.Format(u"Invalid geometry for Junction OID=%d", objectId);
    LogRepairWarning(text);
    return S_OK;
  }
  auto point = InterfacePtr<IPointCoords>::ConstructQuery(shape);
  if (!point) return E_NOINTERFACE;
  IndexedPoint record{0, 0, eid, objectId, classId};
  if (FAILED(hr = point->QueryCoords(&record.x, &record.y))) return hr;
  hr = cellIndex_.Insert(record);
  return FAILED(hr) ? hr : S_OK;
}
