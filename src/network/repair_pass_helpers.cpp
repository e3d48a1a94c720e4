// The steps the repair tool's passes and checks share.
#include "network/repair_pass_helpers.h"

#include <cmath>

#include "com/interface_ptr.h"
#include "com/module.h"
#include "com/typed_array.h"
#include "com/class_ids.h"
#include "wendle/bstring.h"
#include "geometry/geometry.h"
#include "geometry/parts.h"
#include "geometry/points.h"
#include "interfaces/datasets.h"
#include "logicalnet/logical_network_elements.h"
#include "network/repair_connectivity_tool.h"

namespace repair_pass {

// The status of the passes' last step, "Cleaning ...".
constexpr UINT kCleaningStatus = 389;

// The module string serves as the format itself, so its placeholder has to suit one String
// argument.
String ResourceText(UINT id, const String& value) {
  const String format(id, GetResourceModule());
  String text;
  text.Format(format.c_str(), value);
  return text;
}

bool ElementExists(ILogicalNetwork* elements, LONG eid, LONG type) {
  VARIANT_BOOL exists = VARIANT_FALSE;
  return SUCCEEDED(elements->ElementExists(eid, type, &exists)) && exists == VARIANT_TRUE;
}

// A failed look-up may already have written some of the three IDs, so the whole owner is reset and
// callers can rely on class 0.
ElementOwnerIds OwnerOf(ILogicalNetwork* elements, LONG eid, LONG type) {
  ElementOwnerIds owner;
  if (FAILED(elements->ElementOwner(eid, type, &owner.classId, &owner.objectId, &owner.subId)))
    owner = ElementOwnerIds();
  return owner;
}

// This runs the look-up opposite to OwnerOf, from owner to EID. If OwnerOf gives (3, 40, 0) for
// element 12 but the descriptions answer 15 for that owner, the result is false, as it is when the
// look-up fails.
bool DescribedFor(ILogicalNetwork* elements, const ElementOwnerIds& owner, LONG type, LONG eid) {
  LONG found = 0;
  return SUCCEEDED(elements->ElementEID(owner.classId, owner.objectId, owner.subId, type, &found)) && found == eid;
}

HRESULT OpenFeaturePass(IGeometricNetworkAccess* network, FeaturePassSources& sources) {
  if (!network) return E_UNEXPECTED;
  HRESULT hr = network->GetLogicalNetwork(sources.logical.Reset());
  if (FAILED(hr)) return hr;
  // Both sides are queried from the one logical network object, so EIDs read through one are valid
  // in the other.
  sources.elements.QueryFrom(sources.logical);
  sources.topology.QueryFrom(sources.logical);
  auto container = InterfacePtr<IClassContainer>::ConstructQuery(network);
  if (!sources.elements || !sources.topology || !container) return E_NOINTERFACE;
  if (FAILED(hr = container->Classes(sources.classes.Reset()))) return hr;
  // The reset makes the pass's first Next start at the first class.
  return sources.classes->Reset();
}

HRESULT EndClassUpdate(ILogicalNetwork* elements) {
  auto descriptions = InterfacePtr<INetworkElementDescriptions>::ConstructQuery(elements);
  if (!descriptions) return E_NOINTERFACE;
  const HRESULT hr = descriptions->EndClassUpdate();
  return FAILED(hr) ? hr : S_OK;
}

HRESULT DeleteInvalidElements(RepairConnectivityTool& tool, IUnknown* logical, LONG type,
                              const std::vector<LONG>& listed) {
  // With nothing listed, the log and the status line stay untouched too.
  if (listed.empty()) return S_OK;
  String text;
  text.Format(u"Deleting invalid EIDs (%d)\r\n", LONG(listed.size()));
  tool.WriteRepairLogText(text);
  // The log line and the status are set before the deletion, so they appear even when it then
  // fails.
  tool.SetRepairStatus(String(kCleaningStatus, GetResourceModule()));
  auto edit = InterfacePtr<ILogicalNetworkEdit>::ConstructQuery(logical);
  if (!edit) return E_NOINTERFACE;
  const HRESULT hr = edit->DeleteElements(type, LONG(listed.size()), listed.data());
  return FAILED(hr) ? hr : S_OK;
}

// The shape is read twice: part by part for the point counts, which fill `parts`, then as one flat
// sequence for the coordinates. Parts of 3 and 2 points give `parts` 0,0,0,1,1, so the point at
// index 3 belongs to part 1. Both vectors must be empty on entry, because results are appended.
HRESULT ReadVertices(IImportedGeometry* shape, std::vector<WKSPoint>& points, std::vector<int32_t>& parts) {
  auto sequence = InterfacePtr<IPointSequence>::ConstructQuery(shape);
  auto partList = InterfacePtr<IGeometryParts>::ConstructQuery(shape);
  if (!sequence || !partList) return E_NOINTERFACE;
  int32_t partCount = 0;
  HRESULT hr = partList->PartCount(&partCount);
  for (int32_t part = 0; SUCCEEDED(hr) && part < partCount; ++part) {
    InterfacePtr<IImportedGeometry> path;
    if (FAILED(hr = partList->Part(part, path.Reset()))) break;
    auto pathPoints = InterfacePtr<IPointSequence>::ConstructQuery(path);
    int32_t count = 0;
    if (!pathPoints) return E_NOINTERFACE;
    // A failed count is not returned here: the loop condition ends the loop and the check after it
    // returns the failure.
    if (SUCCEEDED(hr = pathPoints->PointCount(&count))) parts.insert(parts.end(), size_t(count), part);
  }
  int32_t count = 0;
  if (FAILED(hr) || FAILED(hr = sequence->PointCount(&count))) return hr;
  // The two readings must agree in number, or points[i] and parts[i] would no longer describe the
  // same vertex.
  if (size_t(count) != parts.size()) return E_UNEXPECTED;
  for (int32_t i = 0; i < count; ++i) {
    InterfacePtr<IPointCoords> point;
    WKSPoint p{};
    // A failure here leaves the points read so far in `points`, so the output counts only with
    // S_OK.
    if (FAILED(hr = sequence->Point(i, point.Reset())) || FAILED(hr = point->QueryCoords(&p.X, &p.Y))) return hr;
    points.push_back(p);
  }
  return S_OK;
}

HRESULT FetchFeatures(IGeometryClass* featureClass, const std::vector<LONG>& objectIds,
                      InterfacePtr<IFeatureRowCursor>& cursor, bool recycling) {
  VARIANT ids;
  VariantInit(&ids);
  HRESULT hr = TypedArray(VT_I4, objectIds.data(), int32_t(objectIds.size())).ToVariant(&ids);
  if (FAILED(hr)) return hr;
  hr = featureClass->GetFeatures(ids, recycling ? VARIANT_TRUE : VARIANT_FALSE, cursor.Reset());
  // The VARIANT owns the array of IDs, so it is cleared whether or not the fetch succeeded; hr
  // keeps the fetch's answer.
  VariantClear(&ids);
  return hr;
}

HRESULT LogicalElements(IGeometricNetworkAccess* network, InterfacePtr<ILogicalNetwork>& elements) {
  InterfacePtr<IUnknown> logical;
  const HRESULT hr = network->GetLogicalNetwork(logical.Reset());
  if (FAILED(hr)) return hr;
  elements = InterfacePtr<ILogicalNetwork>::ConstructQuery(logical);
  return elements ? S_OK : E_NOINTERFACE;
}

// The count serves as the highest EID, and each EID from 1 up to it is tested, because deleted
// elements leave gaps. With a highest EID of 5 and element 3 gone, the list is 1, 2, 4, 5, in
// ascending order. Type 1 means junctions; any other value takes the edge count.
HRESULT ExistingElements(ILogicalNetwork* elements, LONG type, std::vector<LONG>& eids) {
  eids.clear();
  LONG highest = 0;
  const HRESULT hr = type == 1 ? elements->JunctionCount(&highest) : elements->EdgeCount(&highest);
  if (FAILED(hr)) return hr;
  for (LONG eid = 1; eid <= highest; ++eid)
    if (ElementExists(elements, eid, type)) eids.push_back(eid);
  return S_OK;
}

HRESULT ElementTotal(IGeometricNetworkAccess* network, uint32_t* total) {
  InterfacePtr<ILogicalNetwork> elements;
  HRESULT hr = LogicalElements(network, elements);
  if (FAILED(hr)) return hr;
  LONG edges = 0, junctions = 0;
  // *total is written only when both counts succeed. They are added unsigned, since two large LONG
  // counts can exceed the signed range but still fit in 32 unsigned bits.
  if (FAILED(hr = elements->EdgeCount(&edges)) || FAILED(hr = elements->JunctionCount(&junctions))) return hr;
  *total = uint32_t(edges) + uint32_t(junctions);
  return S_OK;
}

// Unlike DeleteInvalidElements, this writes no log line and sets no status, and it fetches the
// logical network itself.
HRESULT DeleteElementList(IGeometricNetworkAccess* network, LONG type, const std::vector<LONG>& eids) {
  if (eids.empty()) return S_OK;
  InterfacePtr<IUnknown> logical;
  HRESULT hr = network->GetLogicalNetwork(logical.Reset());
  if (FAILED(hr)) return hr;
  auto edit = InterfacePtr<ILogicalNetworkEdit>::ConstructQuery(logical);
  if (!edit) return E_NOINTERFACE;
  hr = edit->DeleteElements(type, LONG(eids.size()), eids.data());
  return FAILED(hr) ? hr : S_OK;
}

HRESULT AddToClassSet(IIdSetsByClass* set, LONG classId, LONG objectId) {
  InterfacePtr<IObjectIdSet> ids;
  HRESULT hr = set->Find(classId, ids.Reset());
  if (FAILED(hr)) return hr;
  // S_FALSE from Find is taken as "no set for this class yet"; a new one is registered under the
  // class before the ID goes in.
  if (hr == S_FALSE) {
    if (FAILED(hr = ids.CreateInstance(CLSID_FIDSet, nullptr, CLSCTX_INPROC_SERVER)) ||
        FAILED(hr = set->Add(classId, ids.Get())))
      return hr;
  }
  hr = ids->Add(objectId);
  // Success codes other than S_OK are folded, so callers may compare with S_OK.
  return FAILED(hr) ? hr : S_OK;
}

// Each step runs only while hr is a success, so the first failure falls through to the end.
// `filter` may by then hold a half-configured object, so callers must go by the HRESULT and not by
// a non-null filter.
HRESULT MeetingFilter(IGeometryClass* featureClass, IImportedGeometry* geometry,
                      InterfacePtr<ISpatialRowFilter>& filter) {
  BString oidField, shapeField;
  HRESULT hr = featureClass->OIDFieldName(&oidField);
  if (SUCCEEDED(hr)) hr = featureClass->ShapeFieldName(&shapeField);
  if (SUCCEEDED(hr)) hr = filter.CreateInstance(CLSID_SpatialFilter, nullptr, CLSCTX_INPROC_SERVER);
  String subFields;
  if (SUCCEEDED(hr)) {
    subFields.Format(u"%s,%s", String(static_cast<BSTR>(oidField)), String(static_cast<BSTR>(shapeField)));
    hr = filter->SetSubFields(BString(subFields.c_str()));
  }
  if (SUCCEEDED(hr)) hr = filter->SetGeometry(geometry);
  if (SUCCEEDED(hr)) hr = filter->SetGeometryField(shapeField);
  // Relation 1 is the intersects test.
  if (SUCCEEDED(hr)) hr = filter->SetSpatialRelation(1);
  return hr;
}

// hypot avoids overflow in the squares of large differences; offsets of 3 and 4 give 5.
double PointDistance(const WKSPoint& a, const WKSPoint& b) { return std::hypot(a.X - b.X, a.Y - b.Y); }

}  // namespace repair_pass
