// The small steps the repair tool's feature passes and checks share: a module message formatted
// with a value, whether an element exists, who owns it and whether that owner's descriptions give it
// back, what a pass reads through and its closing steps, a fetch of listed features, the vertices of
// a shape read part after part and the distance between two of them. Free functions; they hold
// nothing. One thread.
#pragma once

#include <cstdint>
#include <vector>

#include "com/interface_ptr.h"
#include "interfaces/classes.h"
#include "interfaces/datasets.h"
#include "interfaces/enumerators.h"
#include "interfaces/filters.h"
#include "interfaces/idsets.h"
#include "interfaces/network.h"
#include "interfaces/rows.h"
#include "logicalnet/logical_network.h"
#include "ole/types.h"
#include "wendle/string.h"
#include "wendle/wks.h"

class RepairConnectivityTool;
struct IImportedGeometry;

namespace repair_pass {

// The module string `id` formatted with `value` (a pass's status line with a class name).
String ResourceText(UINT id, const String& value);

// Whether element `eid` of `type` exists; a failed look-up reads as absent.
bool ElementExists(ILogicalNetwork* elements, LONG eid, LONG type);

// The owner an element's user data gives; class 0 when the look-up fails.
struct ElementOwnerIds {
  LONG classId = 0;
  LONG objectId = 0;
  LONG subId = 0;
};
ElementOwnerIds OwnerOf(ILogicalNetwork* elements, LONG eid, LONG type);

// Whether the descriptions give `owner`'s element of `type` the EID `eid`: the element is then the
// owner's own, whatever other features' descriptions say.
bool DescribedFor(ILogicalNetwork* elements, const ElementOwnerIds& owner, LONG type, LONG eid);

// What a feature pass reads through: the network's logical network with its element and topology
// sides, and the network's classes, their enumerator reset.
struct FeaturePassSources {
  InterfacePtr<IUnknown> logical;
  InterfacePtr<ILogicalNetwork> elements;
  InterfacePtr<ILogicalNetworkTopology> topology;
  InterfacePtr<IEnumDatasetClasses> classes;
};
// S_OK; E_UNEXPECTED without a network; E_NOINTERFACE; else the failing call's HRESULT.
HRESULT OpenFeaturePass(IGeometricNetworkAccess* network, FeaturePassSources& sources);

// The logical network's EndClassUpdate after the repairs of one class. S_OK; E_NOINTERFACE; or its
// failure.
HRESULT EndClassUpdate(ILogicalNetwork* elements);

// The last step of a feature pass: when `listed` is not empty, "Deleting invalid EIDs (n)" in the
// tool's log, status 389, and the listed elements of `type` deleted in one call (one already gone
// loses the descriptions that still name it). S_OK; E_NOINTERFACE; or the deletion's failure
// (nothing deleted).
HRESULT DeleteInvalidElements(RepairConnectivityTool& tool, IUnknown* logical, LONG type,
                              const std::vector<LONG>& listed);

// The vertices of `shape`, part after part, into `points`, and the part of each into `parts`.
// S_OK; E_NOINTERFACE for a shape without points or parts; else the failing read's HRESULT.
// Throws std::bad_alloc.
HRESULT ReadVertices(IImportedGeometry* shape, std::vector<WKSPoint>& points, std::vector<int32_t>& parts);

// The features of `featureClass` listed in `objectIds`, fetched at once (the IDs passed as a VARIANT
// holding a SAFEARRAY of 32-bit integers), recycling or not. S_OK or the fetch's failure.
HRESULT FetchFeatures(IGeometryClass* featureClass, const std::vector<LONG>& objectIds,
                      InterfacePtr<IFeatureRowCursor>& cursor, bool recycling = false);

// Calls `visit(featureClass, featureType)` for each class of `network`, in the order of its class
// enumeration, and stops at the first answer other than S_OK, which it returns. S_OK after the last
// class; E_NOINTERFACE for a network without class container; else the enumeration's failure.
template <class Visit>
HRESULT ForEachNetworkClass(IGeometricNetworkAccess* network, Visit&& visit) {
  auto container = InterfacePtr<IClassContainer>::ConstructQuery(network);
  if (!container) return E_NOINTERFACE;
  InterfacePtr<IEnumDatasetClasses> classes;
  HRESULT hr = container->Classes(classes.Reset());
  if (FAILED(hr) || FAILED(hr = classes->Reset())) return hr;
  InterfacePtr<IGeometryClass> featureClass;
  while ((hr = classes->Next(featureClass.Reset())) == S_OK && featureClass) {
    LONG featureType = 0;
    if (FAILED(hr = featureClass->FeatureType(&featureType))) return hr;
    if ((hr = visit(featureClass.Get(), featureType)) != S_OK) return hr;
  }
  return FAILED(hr) ? hr : S_OK;
}

// The element side of `network`'s logical network. S_OK; E_NOINTERFACE; or the failure of
// GetLogicalNetwork (`elements` null).
HRESULT LogicalElements(IGeometricNetworkAccess* network, InterfacePtr<ILogicalNetwork>& elements);

// Every existing element of `type`, by EID, into `eids`: the whole network, whatever list was set
// for EnumerateElements before (the error detector sets one). S_OK or the count's failure. Throws
// std::bad_alloc.
HRESULT ExistingElements(ILogicalNetwork* elements, LONG type, std::vector<LONG>& eids);

// The number of junction and edge EIDs `network`'s logical network has handed out. S_OK;
// E_NOINTERFACE; or the failing count's HRESULT.
HRESULT ElementTotal(IGeometricNetworkAccess* network, uint32_t* total);

// Deletes the elements `eids` of `type` from `network`'s logical network in one call (nothing to do
// for none). S_OK; E_NOINTERFACE; or the failing call's HRESULT.
HRESULT DeleteElementList(IGeometricNetworkAccess* network, LONG type, const std::vector<LONG>& eids);

// Adds `objectId` to the ID set of `classId` in `set`, made as a new FIDSet when missing. S_OK or
// the failing call's HRESULT.
HRESULT AddToClassSet(IIdSetsByClass* set, LONG classId, LONG objectId);

// A spatial filter of the object ID and shape fields of `featureClass` for the features whose shape
// meets (intersects) `geometry`. S_OK or the failing call's HRESULT.
HRESULT MeetingFilter(IGeometryClass* featureClass, IImportedGeometry* geometry,
                      InterfacePtr<ISpatialRowFilter>& filter);

// The distance between two points.
double PointDistance(const WKSPoint& a, const WKSPoint& b);

}  // namespace repair_pass
