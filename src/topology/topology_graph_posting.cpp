// TopologyGraph: posting the graph's edits to the features (Post) and a feature's shape rebuilt
// from the graph (GetParentGeometry).
//
// Post rebuilds the shape of every changed parent from the elements that carry it and stores the
// feature through its class's ordinary store path, within whatever edit session and operation the
// caller has open. Its steps: the changed parents become edit records (features that do not exist
// yet are created first), the features are fetched one search per class, the shapes are rebuilt
// (lines and rings from part records, the remaining edges, point features from their nodes) and
// written in (class, object ID) order. The first failure stops the run and empties the graph.
#include <algorithm>
#include <new>
#include <unordered_map>
#include <utility>
#include <vector>

#include "com/base_array.h"
#include "com/class_ids.h"
#include "com/id_skip_list.h"
#include "geometry/awareness.h"
#include "geometry/curves.h"
#include "geometry/envelope.h"
#include "geometry/geometry.h"
#include "geometry/geometry_settings.h"
#include "geometry/overlay.h"
#include "geometry/parts.h"
#include "geometry/points.h"
#include "geometry/segments.h"
#include "geometry/shape_buffer.h"
#include "interfaces/classes.h"
#include "interfaces/filters.h"
#include "interfaces/rows.h"
#include "interfaces/selections.h"
#include "interfaces/tables.h"
#include "topology/parent_record.h"
#include "topology/part_record.h"
#include "topology/topology_edge.h"
#include "topology/topology_graph.h"
#include "topology/topology_node.h"
#include "wendle/bstring.h"
#include "wendle/duplicable.h"

namespace topology_graph_posting_detail {

// One changed feature while Post runs.
struct EditRecord {
  explicit EditRecord(ParentRecord* record) : parent(record) {}

  ParentRecord* parent;
  int32_t shapeType = kGeometryNull;           // of the fetched feature's shape
  InterfacePtr<IFeatureRow> feature;           // null when the fetch did not return it
  InterfacePtr<IImportedGeometry> newShape;    // the shape being rebuilt
  InterfacePtr<ISegmentList> segments;         // its segment view (none for points)
  InterfacePtr<IPartList> parts;               // its part view (none for points)
  InterfacePtr<IImportedShape> oldEnvelope;    // of the shape before the post
  std::vector<std::pair<PartRecord*, TopologyEdge*>> pieces;  // the part pass's pairs
  std::vector<TopologyEdge*> edges;            // the edge pass's edges
  HRESULT rebuilt = S_OK;                      // the first failure while rebuilding the shape

  bool Rebuilding() const noexcept { return bool(newShape); }
  void Keep(HRESULT hr) noexcept {
    if (SUCCEEDED(rebuilt) && FAILED(hr)) rebuilt = hr;
  }
};

bool Changed(const ParentRecord* record) noexcept { return record && (record->flags & ParentRecord::kChanged); }

// A new empty geometry of geometry type `type` (1 point, 2 multipoint, 3 polyline, 4 polygon) in
// `reference`, made by the geometry library's shape factory. S_OK; E_INVALIDARG for another type;
// the factory's failure.
HRESULT NewEmptyShape(int32_t type, ISpatialReference* reference, InterfacePtr<IImportedGeometry>* shape) {
  static constexpr int32_t kShapeCodes[] = {kShapeNull, kShapePoint, kShapeMultipoint, kShapePolyline,
                                            kShapePolygon};
  if (type < kGeometryPoint || type > kGeometryPolygon) return E_INVALIDARG;
  InterfacePtr<IShapeFactory> factory;
  HRESULT hr = factory.CreateInstance(CLSID_GeometrySettings, nullptr, CLSCTX_INPROC_SERVER);
  if (SUCCEEDED(hr)) hr = factory->CreateEmpty(kShapeCodes[type], shape->Reset());
  if (SUCCEEDED(hr) && reference) hr = (*shape)->SetSpatialReference(reference);
  return hr;
}

void SetAttributeSetting(IUnknown* geometry, int32_t setting) {
  if (auto flags = InterfacePtr<IAttributeFlags>::ConstructQuery(geometry)) flags->SetAttributeSetting(setting);
}

// A copy of the edge's segments, turned round when `reversed`; with `attributes` (a part record with
// vertex-attribute blocks), block i given to vertex i under the attribute setting `setting` first.
HRESULT CopyOfEdge(const TopologyEdge& edge, bool reversed, const PartRecord* attributes, int32_t setting,
                   InterfacePtr<ISegmentList>* copy) {
  int32_t count = 0;
  HRESULT hr = edge.segments ? edge.segments->SegmentCount(&count) : E_POINTER;
  if (SUCCEEDED(hr)) hr = edge.segments->CopySegments(0, count, copy->Reset());
  if (SUCCEEDED(hr) && attributes && !attributes->blocks.empty()) {
    SetAttributeSetting(copy->Get(), setting);
    auto vertices = InterfacePtr<IPointSequence>::ConstructQuery(*copy);
    int32_t n = 0;
    if (vertices) vertices->PointCount(&n);
    for (int32_t i = 0; i < n && size_t(i) < attributes->blocks.size() && SUCCEEDED(hr); ++i) {
      InterfacePtr<IPointCoords> point;
      hr = vertices->Point(i, point.Reset());
      auto values = InterfacePtr<IVertexAttributes>::ConstructQuery(point);
      if (SUCCEEDED(hr) && values) hr = values->PutVertexAttributes(&attributes->blocks[size_t(i)]);
      if (SUCCEEDED(hr)) hr = vertices->UpdatePoint(i, point.Get());
    }
  }
  if (SUCCEEDED(hr) && reversed) {
    auto curve = InterfacePtr<ICurveShape>::ConstructQuery(*copy);
    hr = curve ? curve->ReverseOrientation() : E_NOINTERFACE;
  }
  return hr;
}

// A new empty part object (a path for polylines, a ring for polygons) with `setting`.
HRESULT NewPart(int32_t shapeType, int32_t setting, InterfacePtr<ISegmentList>* part) {
  const CLSID& kind = shapeType == kGeometryPolyline ? CLSID_ImportedShapeClass : CLSID_RingGeometry;
  HRESULT hr = part->CreateInstance(kind, nullptr, CLSCTX_INPROC_SERVER);
  if (SUCCEEDED(hr)) SetAttributeSetting(part->Get(), setting);
  return hr;
}

HRESULT AddPart(IPartList* parts, ISegmentList* part) {
  auto geometry = InterfacePtr<IImportedGeometry>::ConstructQuery(part);
  return geometry ? parts->AddPart(geometry.Get()) : E_NOINTERFACE;
}

// The part pass of one record: its (part record, edge) pairs in part-record order, one part object
// per first part key, each edge's segments appended in turn.
void BuildFromPieces(EditRecord& record) {
  std::stable_sort(record.pieces.begin(), record.pieces.end(), [](const auto& a, const auto& b) {
    return ComparePartRecords(*a.first, *b.first) < 0;
  });
  const int32_t setting = record.parent->attributeMark;
  SetAttributeSetting(record.newShape.Get(), setting);
  InterfacePtr<ISegmentList> part;
  record.Keep(NewPart(record.shapeType, setting, &part));
  int32_t key = 0;
  for (const auto& [partRecord, edge] : record.pieces) {
    if (FAILED(record.rebuilt)) break;
    if (partRecord->partKey1 != key) {
      record.Keep(AddPart(record.parts.Get(), part.Get()));
      record.Keep(NewPart(record.shapeType, setting, &part));
      key = partRecord->partKey1;
    }
    InterfacePtr<ISegmentList> copy;
    record.Keep(CopyOfEdge(*edge, partRecord->reversed != 0, partRecord, setting, &copy));
    if (SUCCEEDED(record.rebuilt)) record.Keep(part->AppendSegments(copy.Get()));
  }
  if (SUCCEEDED(record.rebuilt)) record.Keep(AddPart(record.parts.Get(), part.Get()));
  record.pieces.clear();
}

// One edge of a chain and whether the chain runs against it.
struct ChainStep {
  TopologyEdge* edge;
  bool reversed;
};

// The edges joined node to node into chains: each chain grows from its first edge at its end and
// then, unless it closed into a ring (`rings`), at its start, taking the first unused edge met at
// the node (turned round where needed). An edge without nodes stands alone.
std::vector<std::vector<ChainStep>> Chains(const std::vector<TopologyEdge*>& edges, bool rings) {
  std::vector<std::vector<ChainStep>> chains;
  std::vector<bool> used(edges.size(), false);
  // The first unused edge with an end at `node`; edges.size() when none.
  const auto unusedAt = [&](const TopologyNode* node) {
    for (size_t k = 0; node && k < edges.size(); ++k)
      if (!used[k] && (edges[k]->fromNode == node || edges[k]->toNode == node)) return k;
    return edges.size();
  };
  for (size_t first = 0; first < edges.size(); ++first) {
    if (used[first]) continue;
    used[first] = true;
    std::vector<ChainStep> chain{{edges[first], false}};
    const TopologyNode* head = edges[first]->fromNode;
    const TopologyNode* tail = edges[first]->toNode;
    for (size_t k; !(rings && tail == head) && (k = unusedAt(tail)) < edges.size();) {
      used[k] = true;
      const bool reversed = edges[k]->fromNode != tail;
      chain.push_back({edges[k], reversed});
      tail = reversed ? edges[k]->fromNode : edges[k]->toNode;
    }
    for (size_t k; !(rings && tail == head) && (k = unusedAt(head)) < edges.size();) {
      used[k] = true;
      const bool reversed = edges[k]->toNode != head;
      chain.insert(chain.begin(), {edges[k], reversed});
      head = reversed ? edges[k]->toNode : edges[k]->fromNode;
    }
    chains.push_back(std::move(chain));
  }
  return chains;
}

// Appends the edges' segments to `shape` (a polyline or polygon of `shapeType`) chain by chain, so
// that the pieces of one path or ring follow each other whatever the order of the edges: a polygon
// gets one ring per chain (a piece that does not join the ring so far starts a new one, left to
// the polygon's simplification); a polyline's segments join into a path where they meet.
HRESULT AppendChains(const std::vector<TopologyEdge*>& edges, int32_t shapeType, IImportedGeometry* shape) {
  const bool polygon = shapeType == kGeometryPolygon;
  auto parts = InterfacePtr<IPartList>::ConstructQuery(shape);
  auto segments = InterfacePtr<ISegmentList>::ConstructQuery(shape);
  if (!parts || !segments) return E_NOINTERFACE;
  for (const std::vector<ChainStep>& chain : Chains(edges, polygon)) {
    InterfacePtr<ISegmentList> ring;
    HRESULT hr = polygon ? NewPart(kGeometryPolygon, 0, &ring) : S_OK;
    for (const ChainStep& step : chain) {
      InterfacePtr<ISegmentList> copy;
      if (SUCCEEDED(hr)) hr = CopyOfEdge(*step.edge, step.reversed, nullptr, 0, &copy);
      if (FAILED(hr)) return hr;
      if (!polygon) {
        hr = segments->AppendSegments(copy.Get());
      } else if (FAILED(ring->AppendSegments(copy.Get()))) {
        hr = AddPart(parts.Get(), ring.Get());  // a gap: the ring so far stands alone
        if (SUCCEEDED(hr)) hr = NewPart(kGeometryPolygon, 0, &ring);
        if (SUCCEEDED(hr)) hr = ring->AppendSegments(copy.Get());
      }
    }
    if (SUCCEEDED(hr) && polygon) hr = AddPart(parts.Get(), ring.Get());
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

// The edit records of one Post, in (class, object ID) order, with the look-up of a parent's record.
class PostRun {
 public:
  explicit PostRun(TopologyGraph& graph) : graph_(graph) {}

  // Collects, fetches, rebuilds and writes; the changed extent (may be null) receives the old and
  // new envelopes of what was written.
  HRESULT Run(IImportedShape* changedExtent) {
    HRESULT hr = CollectChangedParents();
    if (SUCCEEDED(hr)) hr = FetchFeatures();
    if (FAILED(hr)) return hr;
    RebuildShapes();
    return Write(changedExtent);
  }

  // Every posted parent loses its changed flag.
  ~PostRun() {
    for (EditRecord& record : records_) record.parent->flags &= uint16_t(~ParentRecord::kChanged);
  }

 private:
  // The changed parents become edit records; a parent that names no feature yet (object ID -1)
  // first gets a new feature, stored, whose object ID it takes.
  HRESULT CollectChangedParents() {
    std::vector<std::pair<ParentRecord*, InterfacePtr<IFeatureRow>>> created;
    IdSkipList& table = graph_.parentTable;
    for (auto* n = table.First(); n != table.End(); n = table.Step()) {
      auto* record = static_cast<ParentRecord*>(IdSkipList::ValueOf(n));
      if (!Changed(record)) continue;
      if (record->objectId != -1) {
        records_.emplace_back(record);
        continue;
      }
      InterfacePtr<IFeatureRow> feature;
      HRESULT hr = CreateFeature(record, &feature);
      if (FAILED(hr)) return hr;
      created.emplace_back(record, std::move(feature));
    }
    for (auto made = created.rbegin(); made != created.rend(); ++made) {
      LONG objectId = -1;
      if (HRESULT hr = made->second->OID(&objectId); FAILED(hr)) return hr;
      graph_.RekeyParent(made->first, objectId);
      records_.emplace_back(made->first);
    }
    std::stable_sort(records_.begin(), records_.end(), [](const EditRecord& a, const EditRecord& b) {
      return CompareParentRecords(*a.parent, *b.parent) < 0;
    });
    for (EditRecord& record : records_) byParent_.emplace(record.parent, &record);
    return S_OK;
  }

  static HRESULT CreateFeature(ParentRecord* record, InterfacePtr<IFeatureRow>* feature) {
    IGeometryClass* featureClass = record->Class();
    if (!featureClass) return E_POINTER;
    HRESULT hr = featureClass->CreateFeature(feature->Reset());
    if (SUCCEEDED(hr) && !*feature) hr = E_FAIL;
    if (FAILED(hr)) return hr;
    if (auto subtyped = InterfacePtr<ISubtypedRow>::ConstructQuery(*feature))
      if (FAILED(hr = subtyped->InitDefaultValues())) return hr;
    return (*feature)->Store();
  }

  // One search per class over the selection of its changed features' object IDs, the shapes in
  // the graph's spatial reference.
  HRESULT FetchFeatures() {
    for (size_t first = 0; first < records_.size();) {
      size_t last = first + 1;
      while (last < records_.size() && records_[last].parent->featureClass == records_[first].parent->featureClass)
        ++last;
      if (HRESULT hr = FetchClass(first, last); FAILED(hr)) return hr;
      first = last;
    }
    return S_OK;
  }

  HRESULT FetchClass(size_t first, size_t last) {
    IGeometryClass* featureClass = records_[first].parent->Class();
    if (!featureClass) return S_OK;  // no class to ask: nothing fetched, nothing written
    std::vector<LONG> ids;
    for (size_t i = first; i < last; ++i) ids.push_back(records_[i].parent->objectId);
    InterfacePtr<IObjectIdSelection> selection;
    HRESULT hr = featureClass->Select(nullptr, kSelectionTypeIds, kSelectionOptionEmpty, nullptr, selection.Reset());
    if (SUCCEEDED(hr)) hr = selection->AddList(LONG(ids.size()), ids.data());
    InterfacePtr<IRowFilter> filter;
    if (SUCCEEDED(hr)) hr = filter.CreateInstance(CLSID_QueryFilter, nullptr, CLSCTX_INPROC_SERVER);
    BString shapeField;
    if (SUCCEEDED(hr)) hr = featureClass->ShapeFieldName(&shapeField);
    if (SUCCEEDED(hr)) hr = filter->SetOutputSpatialReference(shapeField, graph_.spatialReference.Get());
    InterfacePtr<IRowCursor> cursor;
    if (SUCCEEDED(hr)) hr = selection->Search(filter.Get(), VARIANT_FALSE, cursor.Reset());
    InterfacePtr<IStoredRow> row;
    while (SUCCEEDED(hr) && (hr = cursor->NextRow(row.Reset())) == S_OK) {
      LONG objectId = 0;
      auto feature = InterfacePtr<IFeatureRow>::ConstructQuery(row);
      if (!feature || FAILED(row->OID(&objectId))) continue;
      const auto found = std::lower_bound(records_.begin() + first, records_.begin() + last, objectId,
                                          [](const EditRecord& r, LONG id) { return r.parent->objectId < id; });
      if (found != records_.begin() + last && found->parent->objectId == objectId)
        hr = TakeFeature(*found, std::move(feature), featureClass);
    }
    return FAILED(hr) ? hr : S_OK;
  }

  // The record takes the fetched feature, its old envelope and shape type, and a new shape to
  // rebuild: a copy of a point, an empty geometry of the type otherwise.
  HRESULT TakeFeature(EditRecord& record, InterfacePtr<IFeatureRow> feature, IGeometryClass* featureClass) {
    InterfacePtr<IImportedGeometry> shape;
    feature->Shape(shape.Reset());
    LONG classType = kGeometryNull;
    HRESULT hr = S_OK;
    if (shape) {
      hr = shape->GeometryType(&record.shapeType);
      if (SUCCEEDED(hr)) hr = shape->Envelope(record.oldEnvelope.Reset());
    } else {
      hr = featureClass->ShapeType(&classType);
      record.shapeType = int32_t(classType);
    }
    if (FAILED(hr)) return hr;
    if (record.shapeType == kGeometryPoint && shape) {
      InterfacePtr<IUnknown> copy;
      auto source = InterfacePtr<IDuplicable>::ConstructQuery(shape);
      hr = source ? source->Duplicate(copy.Reset()) : E_NOINTERFACE;
      if (SUCCEEDED(hr)) hr = record.newShape.QueryFrom(copy);
    } else {
      hr = NewEmptyShape(record.shapeType, graph_.spatialReference.Get(), &record.newShape);
    }
    if (FAILED(hr)) return hr;
    record.feature = std::move(feature);
    record.segments.QueryFrom(record.newShape);
    record.parts.QueryFrom(record.newShape);
    return S_OK;
  }

  EditRecord* RecordOf(const ParentRecord* parent) const {
    if (!Changed(parent)) return nullptr;
    const auto found = byParent_.find(parent);
    return found != byParent_.end() && found->second->Rebuilding() ? found->second : nullptr;
  }

  // The part pass, the edge pass and the node pass, as the records' dimensions ask for them.
  void RebuildShapes() {
    bool points = false, lines = false;
    for (const EditRecord& record : records_) {
      if (!record.Rebuilding()) continue;
      const bool zeroDimensional = record.shapeType == kGeometryPoint || record.shapeType == kGeometryMultipoint;
      points = points || zeroDimensional;
      lines = lines || !zeroDimensional;
    }
    if (lines) {
      PartPass();
      EdgePass();
    }
    if (points) NodePass();
  }

  void PartPass() {
    for (int32_t i = graph_.edges.count - 1; i >= 0; --i) {
      TopologyEdge* edge = graph_.edges[i];
      if (edge->IsDeletedEdge()) continue;
      for (PartRecord* part : edge->parts)
        if (EditRecord* record = RecordOf(part->parent); record && record->parts)
          record->pieces.emplace_back(part, edge);
    }
    for (EditRecord& record : records_) {
      if (record.pieces.empty()) continue;
      BuildFromPieces(record);
      record.parent->flags &= uint16_t(~ParentRecord::kChanged);
    }
  }

  void EdgePass() {
    for (int32_t i = graph_.edges.count - 1; i >= 0; --i) {
      TopologyEdge* edge = graph_.edges[i];
      if (edge->IsDeletedEdge()) continue;
      for (ParentRecord* parent : edge->parents)
        if (EditRecord* record = RecordOf(parent); record && record->segments) record->edges.push_back(edge);
    }
    for (EditRecord& record : records_)
      if (!record.edges.empty()) record.Keep(AppendChains(record.edges, record.shapeType, record.newShape.Get()));
  }

  void NodePass() {
    for (int32_t i = graph_.nodes.count - 1; i >= 0; --i) {
      TopologyNode* node = graph_.nodes[i];
      if (node->IsDeletedNode()) continue;
      for (ParentRecord* parent : node->parents) {
        EditRecord* record = RecordOf(parent);
        if (!record) continue;
        if (record->shapeType == kGeometryMultipoint) {
          InterfacePtr<IPointCoords> point;
          HRESULT hr = point.CreateInstance(CLSID_PointGeometry, nullptr, CLSCTX_INPROC_SERVER);
          if (SUCCEEDED(hr)) hr = point->PutCoords(node->x, node->y);
          auto vertices = InterfacePtr<IPointSequence>::ConstructQuery(record->newShape);
          if (SUCCEEDED(hr)) hr = vertices ? vertices->AddPoint(point.Get()) : E_NOINTERFACE;
          record->Keep(hr);
        } else if (record->shapeType == kGeometryPoint) {
          if (auto point = InterfacePtr<IPointCoords>::ConstructQuery(record->newShape))
            record->Keep(point->PutCoords(node->x, node->y));
        }
      }
    }
  }

  // Each rebuilt feature in order: simplified, its envelopes added to the changed extent, given
  // its new shape and stored. The first failure ends the walk.
  HRESULT Write(IImportedShape* changedExtent) {
    for (EditRecord& record : records_) {
      if (!record.feature || !record.newShape) continue;  // gone from its table meanwhile: skipped
      if (FAILED(record.rebuilt)) return record.rebuilt;
      if (record.shapeType == kGeometryPolygon) {
        if (auto polygon = InterfacePtr<IPolygonShape>::ConstructQuery(record.newShape)) polygon->Simplify();
      } else if (record.shapeType == kGeometryPolyline) {
        if (auto polyline = InterfacePtr<IPolylineShape>::ConstructQuery(record.newShape)) polyline->Simplify();
      }
      if (changedExtent) {
        InterfacePtr<IImportedShape> envelope;
        if (SUCCEEDED(record.newShape->Envelope(envelope.Reset())) && envelope) changedExtent->Union(envelope.Get());
        if (record.oldEnvelope) changedExtent->Union(record.oldEnvelope.Get());
      }
      VARIANT_BOOL idAware = VARIANT_FALSE;
      auto ids = InterfacePtr<IAttributeAwareC>::ConstructQuery(record.newShape);
      if (ids && SUCCEEDED(ids->IDAware(&idAware)) && idAware)
        if (auto followUp = InterfacePtr<IAttributeFollowUp>::ConstructQuery(record.newShape))
          followUp->FollowUpAttributes();
      HRESULT hr = record.feature->SetShape(record.newShape.Get());
      if (SUCCEEDED(hr)) hr = record.feature->Store();
      if (FAILED(hr)) return hr;
    }
    return S_OK;
  }

  TopologyGraph& graph_;
  std::vector<EditRecord> records_;
  std::unordered_map<const ParentRecord*, EditRecord*> byParent_;
};

bool IsLive(const TopologyEdge& edge) noexcept { return !edge.IsDeletedEdge(); }
bool IsLive(const TopologyNode& node) noexcept { return !node.IsDeletedNode(); }

// The edges or nodes that carry `record` and are not deleted, last to first.
template <class Element>
std::vector<Element*> CarriersOf(const BaseArray<Element*>& list, const ParentRecord* record) {
  std::vector<Element*> carriers;
  for (int32_t i = list.count - 1; i >= 0; --i)
    if (IsLive(*list[i]) && list[i]->HasParent(record)) carriers.push_back(list[i]);
  return carriers;
}

}  // namespace topology_graph_posting_detail

namespace tgp = topology_graph_posting_detail;

HRESULT TopologyGraph::Post(IImportedShape** changedExtent) {
  InterfacePtr<IImportedShape> extent;
  if (changedExtent) {
    *changedExtent = nullptr;
    HRESULT hr = extent.CreateInstance(CLSID_EnvelopeGeometry, nullptr, CLSCTX_INPROC_SERVER);
    if (FAILED(hr)) return hr;
    if (spatialReference) extent->SetSpatialReference(spatialReference.Get());
    *changedExtent = InterfacePtr<IImportedShape>(extent).Detach();
  }
  if (!Has(kEdited)) return S_OK;
  Purge();
  flags = uint8_t((flags & ~kEdited) | kPosting);
  HRESULT hr = S_OK;
  try {
    hr = tgp::PostRun(*this).Run(extent.Get());
  } catch (const std::bad_alloc&) {
    hr = E_OUTOFMEMORY;
  } catch (char*) {  // a container template ran out of storage
    hr = E_OUTOFMEMORY;
  }
  flags &= uint8_t(~kPosting);
  if (FAILED(hr)) Clear();  // the client rebuilds the graph
  return hr;
}

HRESULT TopologyGraph::GetParentGeometry(IGeometryClass* featureClass, LONG objectId, IImportedGeometry** shape) {
  if (!shape) return E_POINTER;
  *shape = nullptr;
  const ParentRecord* record = FindParent(reinterpret_cast<uintptr_t>(featureClass), objectId);
  if (!record) return S_FALSE;
  if (!featureClass) return E_POINTER;
  try {
    LONG type = kGeometryNull;
    HRESULT hr = featureClass->ShapeType(&type);
    InterfacePtr<IImportedGeometry> made;
    if (SUCCEEDED(hr)) hr = tgp::NewEmptyShape(int32_t(type), spatialReference.Get(), &made);
    if (FAILED(hr)) return hr;
    if (type == kGeometryPoint || type == kGeometryMultipoint) {
      const std::vector<TopologyNode*> carriers = tgp::CarriersOf(nodes, record);
      if (type == kGeometryPoint) {
        if (!carriers.empty()) hr = InterfacePtr<IPointCoords>::ConstructQuery(made)->PutCoords(carriers.front()->x,
                                                                                               carriers.front()->y);
      } else {
        auto vertices = InterfacePtr<IPointSequence>::ConstructQuery(made);
        for (size_t i = 0; i < carriers.size() && SUCCEEDED(hr); ++i) {
          InterfacePtr<IPointCoords> point;
          hr = point.CreateInstance(CLSID_PointGeometry, nullptr, CLSCTX_INPROC_SERVER);
          if (SUCCEEDED(hr)) hr = point->PutCoords(carriers[i]->x, carriers[i]->y);
          if (SUCCEEDED(hr)) hr = vertices->AddPoint(point.Get());
        }
        if (SUCCEEDED(hr)) hr = InterfacePtr<IGeometryOverlay>::ConstructQuery(made)->Simplify();
      }
    } else {
      hr = tgp::AppendChains(tgp::CarriersOf(edges, record), int32_t(type), made.Get());
      if (SUCCEEDED(hr) && type == kGeometryPolygon) hr = InterfacePtr<IPolygonShape>::ConstructQuery(made)->Simplify();
      else if (SUCCEEDED(hr)) hr = InterfacePtr<IGeometryOverlay>::ConstructQuery(made)->Simplify();
    }
    if (FAILED(hr)) return hr;
    *shape = made.Detach();
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}
