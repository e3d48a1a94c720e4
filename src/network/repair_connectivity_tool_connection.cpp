// RepairConnectivityTool: edges connected to the junctions at their ends (orphan junctions inserted
// where none lies), complex edges cut at the junctions on their vertices, junction elements made for
// junction features, and the enabled state and weights copied to new elements.
//
// The tool owns the run's RepairCellIndex. Connecting an edge takes, at each end, the first
// junction the index holds within pointTolerance (a warning and message 384 when there are more),
// else the element a complex junction answers for the end (the index holds simple junctions only),
// or inserts an orphan junction through the network (CreateOrphanJunction; a warning and message
// 383) and indexes it; a complex edge is cut at the first junction indexed at each interior vertex,
// else at the element a complex junction answers for the vertex (of two coincident vertices the
// earlier one is avoided: a warning and message 380), its elements
// numbered from sub ID 0 along the line. New elements take the feature's enabled state (enabled
// only for NULL or 1) and weights (NULL as 0); an element of a cut edge scales by its share of the
// line the weight of the field at the layout's measureField, the class's length field (the weight
// chosen by field position, not by weight ID). A class of a feature dataset on the SQLite provider
// keeps no length field (the dataset drops SHAPE_Length), so there the layout has none and nothing
// is scaled; the tests name a field themselves.
#include <new>
#include <vector>

#include "com/class_ids.h"
#include "geometry/curves.h"
#include "geometry/geometry.h"
#include "geometry/points.h"
#include "geometry/segments.h"
#include "interfaces/classes.h"
#include "interfaces/fields.h"
#include "interfaces/network_features.h"
#include "interfaces/rows.h"
#include "interfaces/tables.h"
#include "logicalnet/logical_network.h"
#include "network/element_id_map.h"
#include "network/network_feature_core.h"
#include "network/network_feature_helpers.h"
#include "network/repair_connectivity_tool.h"
#include "network/repair_pass_helpers.h"
#include "wendle/bstring.h"
#include "wendle/duplicable.h"
#include "wendle/variant.h"

namespace repair_tool_connection {

// Room for the junctions one radius query hands back.
constexpr int32_t kQueryRoom = 32;

// The resource messages of this file.
constexpr UINT kCoincidentVerticesAvoided = 380;
constexpr UINT kOrphanJunctionInserted = 383;
constexpr UINT kCoincidentJunctions = 384;

// The user IDs of a new element: (classId, objectId, subId) of `type`.
HRESULT DescribeElement(LONG classId, LONG objectId, LONG subId, LONG type, InterfacePtr<INetworkElementDescriptor>& made) {
  HRESULT hr = made.CreateInstance(CLSID_NetworkElementDescriptor, nullptr, CLSCTX_ALL);
  if (SUCCEEDED(hr)) hr = made->SetElementType(type);
  if (SUCCEEDED(hr)) hr = made->SetUserClassID(classId);
  if (SUCCEEDED(hr)) hr = made->SetUserID(objectId);
  if (SUCCEEDED(hr)) hr = made->SetUserSubID(subId);
  return hr;
}

// Adds an edge element described by `descriptor` between two junctions.
HRESULT AddEdgeElement(ILogicalNetworkEdit* edit, INetworkElementDescriptor* descriptor, LONG from, LONG to,
                       LONG* eid) {
  auto ids = InterfacePtr<INetworkElementUserIds>::ConstructQuery(descriptor);
  if (!ids) return E_NOINTERFACE;
  return edit->AddEdge(ids.Get(), from, to, eid);
}

// Whether a VARIANT holds no value (empty or NULL).
bool IsNull(const VARIANT& value) { return value.vt == VT_EMPTY || value.vt == VT_NULL; }

// An element is enabled only for a NULL value or one equal to 1 (a 16-bit integer read as such,
// any other type as a 32-bit integer); a value that cannot be read as one disables it.
bool DisablesElement(const Variant& value) {
  if (value.vt == VT_I2) return value.iVal != 1;
  if (IsNull(value)) return false;
  Variant asLong;
  return FAILED(VariantChangeType(&asLong, &value, 0, VT_I4)) || asLong.lVal != 1;
}

}  // namespace repair_tool_connection

bool RepairConnectivityTool::IsValidGeometry(IImportedGeometry* shape) {
  VARIANT_BOOL empty = VARIANT_TRUE;
  return shape && SUCCEEDED(shape->IsEmpty(&empty)) && empty != VARIANT_TRUE;
}

bool RepairConnectivityTool::IsUsableEdgeShape(IImportedGeometry* shape) const {
  if (!IsValidGeometry(shape)) return false;
  auto curve = InterfacePtr<ICurveShape>::ConstructQuery(shape);
  double length = 0;
  return curve && SUCCEEDED(curve->Length(&length)) && length >= pointTolerance_;
}

HRESULT RepairConnectivityTool::EditAndShape(IFeatureRow* feature, InterfacePtr<ILogicalNetworkEdit>& edit,
                                             InterfacePtr<IImportedGeometry>& shape) {
  if (!network_) return E_UNEXPECTED;
  InterfacePtr<IUnknown> logical;
  HRESULT hr = network_->GetLogicalNetwork(logical.Reset());
  if (FAILED(hr)) return hr;
  edit.QueryFrom(logical);
  if (!edit) return E_NOINTERFACE;
  return feature->Shape(shape.Reset());
}

HRESULT RepairConnectivityTool::FindIndexedJunction(double x, double y, LONG* eid, int32_t* found) {
  IndexedPoint results[repair_tool_connection::kQueryRoom];
  int32_t count = repair_tool_connection::kQueryRoom;
  const HRESULT hr = cellIndex_.RadiusQuery(x, y, results, count);
  if (FAILED(hr)) return hr;
  *found = count;
  *eid = count > 0 ? results[0].elementId : 0;
  return S_OK;
}

HRESULT RepairConnectivityTool::ConnectEdgeFeature(LONG classId, LONG objectId, IFeatureRow* feature,
                                                   const NetworkClassLayout& layout, bool split, LONG subId,
                                                   bool* orphanInserted) try {
  using namespace repair_tool_connection;
  *orphanInserted = false;
  InterfacePtr<ILogicalNetworkEdit> edit;
  InterfacePtr<IImportedGeometry> shape;
  HRESULT hr = EditAndShape(feature, edit, shape);
  if (FAILED(hr)) return hr;
  if (!IsUsableEdgeShape(shape.Get())) return S_FALSE;
  auto curve = InterfacePtr<ICurveShape>::ConstructQuery(shape);
  LONG ends[2] = {0, 0};
  for (int end = 0; end < 2; ++end) {
    InterfacePtr<IPointCoords> point;
    if (FAILED(hr = end == 0 ? curve->FromPoint(point.Reset()) : curve->ToPoint(point.Reset()))) return hr;
    double x = 0, y = 0;
    if (FAILED(hr = point->QueryCoords(&x, &y))) return hr;
    int32_t found = 0;
    if (FAILED(hr = FindIndexedJunction(x, y, &ends[end], &found))) return hr;
    // The index holds simple junctions only: an end on a complex junction's connection point is
    // found as a stored edge finds it, so that no orphan cuts it off the complex junction.
    if (found == 0) {
      auto place = InterfacePtr<IImportedGeometry>::ConstructQuery(point);
      if (!place) return E_NOINTERFACE;
      if (FAILED(hr = NetworkFeatureCore::FindComplexJunctionElement(network_.Get(), place.Get(), &ends[end])))
        return hr;
      if (ends[end] != 0) continue;
      if (FAILED(hr = InsertOrphanJunction(point.Get(), &ends[end], objectId))) return hr;
      *orphanInserted = true;
    } else if (found > 1) {
      String text;
      text.Format(end == 0 ? u"Coincident From junctions OID=%d" : u"Coincident To junctions OID=%d", objectId);
      LogRepairWarning(text);
      ReportRepairMessage(kCoincidentJunctions, objectId);
    }
  }
  if (split) return ConnectEdgeAtVertexJunctions(edit.Get(), feature, layout, ends[0], ends[1], classId, objectId);
  InterfacePtr<INetworkElementDescriptor> descriptor;
  LONG eid = 0;
  if (FAILED(hr = DescribeElement(classId, objectId, subId, 2, descriptor))) return hr;
  if (FAILED(hr = AddEdgeElement(edit.Get(), descriptor.Get(), ends[0], ends[1], &eid))) return hr;
  hr = ApplyElementAttributes(feature, eid, layout, 0);
  return FAILED(hr) ? hr : S_OK;
} catch (const std::bad_alloc&) {
  return E_OUTOFMEMORY;
}

HRESULT RepairConnectivityTool::ConnectEdgeAtVertexJunctions(ILogicalNetworkEdit* edit, IFeatureRow* feature,
                                                             const NetworkClassLayout& layout, LONG fromEid,
                                                             LONG toEid, LONG classId, LONG objectId) try {
  using namespace repair_tool_connection;
  InterfacePtr<IImportedGeometry> shape;
  HRESULT hr = feature->Shape(shape.Reset());
  if (FAILED(hr)) return hr;
  InterfacePtr<INetworkElementDescriptor> descriptor;
  if (FAILED(hr = DescribeElement(classId, objectId, 0, 2, descriptor))) return hr;
  const auto addWhole = [&]() -> HRESULT {
    LONG eid = 0;
    HRESULT added = AddEdgeElement(edit, descriptor.Get(), fromEid, toEid, &eid);
    if (SUCCEEDED(added)) added = ApplyElementAttributes(feature, eid, layout, 0);
    return FAILED(added) ? added : S_OK;
  };
  std::vector<WKSPoint> points;
  std::vector<int32_t> parts;
  if (FAILED(hr = repair_pass::ReadVertices(shape.Get(), points, parts))) return hr;
  const size_t n = points.size();
  if (n <= 2) return addWhole();
  std::vector<LONG> junctions(n, 0);
  if (FAILED(hr = FindVertexJunctions(objectId, shape.Get(), points, junctions))) return hr;
  bool anyInterior = false;
  for (size_t i = 1; i + 1 < n; ++i) anyInterior = anyInterior || junctions[i] != 0;
  if (!anyInterior) return addWhole();

  junctions[n - 1] = toEid;
  auto curve = InterfacePtr<ICurveShape>::ConstructQuery(shape);
  auto segments = InterfacePtr<ISegmentSequence>::ConstructQuery(shape);
  if (!curve || !segments) return E_NOINTERFACE;
  double total = 0;
  if (FAILED(hr = curve->Length(&total))) return hr;
  int32_t segmentCount = 0, nextSegment = 0;
  if (FAILED(hr = segments->SegmentCount(&segmentCount))) return hr;
  double sum = 0;
  LONG start = fromEid, subId = 0;
  for (size_t i = 1; i < n; ++i) {
    // The first vertex of a later part is reached by no segment.
    if (parts[i] == parts[i - 1]) {
      InterfacePtr<ICurveShape> segment;
      if (nextSegment == segmentCount) return E_UNEXPECTED;
      if (FAILED(hr = segments->Segment(nextSegment++, segment.Reset()))) return hr;
      double length = 0;
      if (FAILED(hr = segment->Length(&length))) return hr;
      sum += length;
    }
    if (junctions[i] == 0) continue;
    LONG eid = 0;
    if (FAILED(hr = descriptor->SetUserSubID(subId))) return hr;
    if (FAILED(hr = AddEdgeElement(edit, descriptor.Get(), start, junctions[i], &eid))) return hr;
    if (FAILED(hr = ApplyElementAttributes(feature, eid, layout, sum / total))) return hr;
    start = junctions[i];
    sum = 0;
    ++subId;
  }
  return S_OK;
} catch (const std::bad_alloc&) {
  return E_OUTOFMEMORY;
}

HRESULT RepairConnectivityTool::FindVertexJunctions(LONG objectId, IImportedGeometry* shape,
                                                    const std::vector<WKSPoint>& points, std::vector<LONG>& junctions) {
  using namespace repair_tool_connection;
  auto vertices = InterfacePtr<IPointSequence>::ConstructQuery(shape);
  if (!vertices) return E_NOINTERFACE;
  const size_t n = points.size();
  for (size_t i = 1; i + 1 < n; ++i) {
    // Of two coincident vertices the earlier one is avoided.
    bool avoided = repair_pass::PointDistance(points[i], points[0]) < pointTolerance_;
    for (size_t k = i + 1; !avoided && k < n; ++k)
      avoided = repair_pass::PointDistance(points[i], points[k]) < pointTolerance_;
    LONG eid = 0;
    int32_t found = 0;
    HRESULT hr = FindIndexedJunction(points[i].X, points[i].Y, &eid, &found);
    if (FAILED(hr)) return hr;
    if (found == 0) {
      // The index holds simple junctions only: a complex junction's connection point on the vertex
      // is found as at the edge's ends.
      InterfacePtr<IImportedGeometry> vertex;
      if (FAILED(hr = network_feature_helpers::Vertex(vertices.Get(), int32_t(i), &vertex)) ||
          FAILED(hr = NetworkFeatureCore::FindComplexJunctionElement(network_.Get(), vertex.Get(), &eid)))
        return hr;
      found = eid != 0 ? 1 : 0;
    }
    if (found == 0) continue;
    String text;
    if (avoided) {
      text.Format(u"Junction connected at coincident vertices avoided on Edge OID=%d", objectId);
      LogRepairWarning(text);
      ReportRepairMessage(kCoincidentVerticesAvoided, objectId);
      continue;
    }
    junctions[i] = eid;
    if (found > 1) {
      text.Format(u"Coincident Junctions for Edge OID=%d", objectId);
      LogRepairWarning(text);
      ReportRepairMessage(kCoincidentJunctions, objectId);
    }
  }
  return S_OK;
}

HRESULT RepairConnectivityTool::InsertOrphanJunction(IPointCoords* point, LONG* eid, LONG edgeObjectId) {
  using namespace repair_tool_connection;
  *eid = 0;
  if (!network_) return E_UNEXPECTED;
  auto duplicable = InterfacePtr<IDuplicable>::ConstructQuery(point);
  if (!duplicable) return E_NOINTERFACE;
  InterfacePtr<IUnknown> copied;
  HRESULT hr = duplicable->Duplicate(copied.Reset());
  if (FAILED(hr)) return hr;
  auto copy = InterfacePtr<IImportedGeometry>::ConstructQuery(copied);
  if (!copy) return E_NOINTERFACE;
  InterfacePtr<ISimpleJunctionAccess> junction;
  if (FAILED(hr = network_->CreateOrphanJunction(copy.Get(), eid, junction.Reset()))) return hr;
  String text;
  text.Format(u"Orphan Junction Inserted for Edge OID=%d", edgeObjectId);
  LogRepairWarning(text);
  ReportRepairMessage(kOrphanJunctionInserted, edgeObjectId);
  InterfacePtr<IGeometryClass> orphans;
  if (FAILED(hr = network_->GetOrphanJunctionClass(orphans.Reset()))) return hr;
  IndexedPoint record{};
  record.elementId = *eid;
  auto row = InterfacePtr<IStoredRow>::ConstructQuery(junction);
  if (!row) return E_NOINTERFACE;
  if (FAILED(hr = row->OID(&record.objectId))) return hr;
  if (FAILED(hr = orphans->ObjectClassID(&record.classId))) return hr;
  if (FAILED(hr = point->QueryCoords(&record.x, &record.y))) return hr;
  // A saturated bucket leaves the junction out of the index; the junction itself stands.
  hr = cellIndex_.Insert(record);
  return FAILED(hr) ? hr : S_OK;
}

HRESULT RepairConnectivityTool::AddFeatureJunctionElement(LONG classId, LONG objectId, IFeatureRow* feature,
                                                          LONG* eid, LONG subId) {
  using namespace repair_tool_connection;
  *eid = 0;
  InterfacePtr<ILogicalNetworkEdit> edit;
  InterfacePtr<IImportedGeometry> shape;
  HRESULT hr = EditAndShape(feature, edit, shape);
  if (FAILED(hr)) return hr;
  if (!IsValidGeometry(shape.Get())) return S_FALSE;
  InterfacePtr<INetworkElementDescriptor> descriptor;
  if (FAILED(hr = DescribeElement(classId, objectId, subId, 1, descriptor))) return hr;
  auto ids = InterfacePtr<INetworkElementUserIds>::ConstructQuery(descriptor);
  if (!ids) return E_NOINTERFACE;
  hr = edit->AddJunction(ids.Get(), eid);
  return FAILED(hr) ? hr : S_OK;
}

HRESULT RepairConnectivityTool::LoadNetworkClassLayout(IGeometryClass* featureClass, LONG elementType,
                                                       NetworkClassLayout& layout) try {
  layout = NetworkClassLayout();
  layout.elementType = elementType;
  if (!network_) return E_UNEXPECTED;
  InterfacePtr<IUnknown> logical;
  HRESULT hr = network_->GetLogicalNetwork(logical.Reset());
  if (FAILED(hr)) return hr;
  layout.attributes.QueryFrom(logical);
  auto names = InterfacePtr<ILogicalNetworkClassInfo>::ConstructQuery(logical);
  auto weights = InterfacePtr<INetworkFeatureClass>::ConstructQuery(featureClass);
  auto maintenance = InterfacePtr<IClassMaintenance>::ConstructQuery(featureClass);
  if (!layout.attributes || !names || !weights || !maintenance) return E_NOINTERFACE;

  LONG classId = 0;
  if (FAILED(hr = featureClass->ObjectClassID(&classId))) return hr;
  BString enabledName;
  if (FAILED(hr = names->EnabledFieldName(classId, &enabledName))) return hr;
  LONG enabled = -1;
  hr = featureClass->FindField(enabledName, &enabled);
  if (FAILED(hr) || enabled < 0) return E_FAIL;
  layout.enabledField = enabled;

  InterfacePtr<IFieldList> fields;
  LONG count = 0;
  if (FAILED(hr = featureClass->Fields(fields.Reset())) || FAILED(hr = fields->FieldCount(&count))) return hr;
  for (LONG position = 0; position < count; ++position) {
    LONG weightId = -1;
    if (FAILED(hr = weights->WeightIdOfField(position, &weightId))) return hr;
    if (hr != S_OK) continue;
    layout.weightFields.push_back(position);
    layout.weightIds.push_back(weightId);
    ++layout.weightCount;
  }
  LONG length = -1;
  if (FAILED(hr = maintenance->LengthFieldIndex(&length))) return hr;
  layout.measureField = length;
  return S_OK;
} catch (const std::bad_alloc&) {
  return E_OUTOFMEMORY;
}

HRESULT RepairConnectivityTool::ApplyElementAttributes(IFeatureRow* feature, LONG eid, const NetworkClassLayout& layout,
                                                       double fraction) {
  using namespace repair_tool_connection;
  if (!layout.attributes) return E_UNEXPECTED;
  Variant enabled;
  HRESULT hr = feature->GetValue(layout.enabledField, &enabled);
  if (FAILED(hr)) return hr;
  hr = layout.attributes->SetDisabled(eid, layout.elementType, DisablesElement(enabled) ? VARIANT_TRUE : VARIANT_FALSE);
  if (FAILED(hr)) return hr;
  for (size_t i = 0; i < layout.weightFields.size(); ++i) {
    Variant value;
    if (FAILED(hr = feature->GetValue(layout.weightFields[i], &value))) return hr;
    if (IsNull(value)) value = Variant(int32_t{0});
    // The weight of the length field takes the element's share of the line.
    if (fraction != 0 && layout.weightFields[i] == layout.measureField) {
      Variant asDouble;
      if (FAILED(hr = VariantChangeType(&asDouble, &value, 0, VT_R8))) return hr;
      value = Variant(fraction * asDouble.dblVal);
    }
    if (FAILED(hr = layout.attributes->SetWeightValue(eid, layout.elementType, layout.weightIds[i], value))) return hr;
  }
  return S_OK;
}

HRESULT RepairConnectivityTool::RefreshElementAttributes(IGeometryClass* featureClass, const NetworkClassLayout& layout,
                                                         const ElementIdMap& map, const std::vector<LONG>& objectIds) {
  InterfacePtr<IFeatureRowCursor> cursor;
  HRESULT hr = repair_pass::FetchFeatures(featureClass, objectIds, cursor);
  if (FAILED(hr)) return hr;
  auto store = InterfacePtr<IClassSetOperations>::ConstructQuery(featureClass);
  if (storeRebuiltFeatures_ && !store) return E_NOINTERFACE;
  InterfacePtr<IFeatureRow> feature;
  while ((hr = cursor->NextFeature(feature.Reset())) == S_OK && feature) {
    LONG oid = -1;
    if (FAILED(hr = feature->OID(&oid))) return hr;
    if (const ElementIdEntry* entry = map.FindElementId(oid)) {
      for (int32_t i = 0; i < entry->count; ++i)
        if (FAILED(hr = ApplyElementAttributes(feature.Get(), entry->EidAt(i), layout, 0))) return hr;
    }
    if (storeRebuiltFeatures_ && FAILED(hr = store->NotifiedStoreRow(feature.Get()))) return hr;
  }
  return FAILED(hr) ? hr : S_OK;
}
