// The feature adapter's read side: vertices of shape buffers, and the geometries of the features
// the engine hands back with their curves, vertex attributes, parents and side features restored.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "com/error_manager.h"
#include "com/out_of_memory_guard.h"
#include "geometry/awareness.h"
#include "geometry/geometry_settings.h"
#include "geometry/parts.h"
#include "geometry/points.h"
#include "geometry/segments.h"
#include "geometry/shape_buffer.h"
#include "geometry/shape_codec.h"
#include "topoengine/gk_engine.h"
#include "topology/feature_adapter.h"
#include "wendle/duplicable.h"

namespace feature_adapter_restore_detail {

int32_t ReadInt(const uint8_t* shape, size_t at) noexcept {
  int32_t value = 0;
  std::memcpy(&value, shape + at, sizeof(value));
  return value;
}

// Where the parts and points of a polyline, polygon or multipoint buffer lie.
struct BufferLayout {
  int32_t parts = 0;
  int32_t points = 0;
  size_t partStartsAt = 0;  // 0 for a multipoint (one part)
  size_t pointsAt = 0;
};

// The buffer checked by the geometry library's codec (counts against the size, part starts, values).
bool ReadLayout(const uint8_t* shape, int32_t size, BufferLayout* layout) noexcept {
  geometry::ShapeLayout checked{};
  if (!shape || size < 4 || FAILED(geometry::ReadShapeLayout(shape, size_t(size), &checked))) return false;
  BufferLayout read;
  read.points = checked.points;
  if (checked.type == kGeometryMultipoint) {
    read.parts = 1;
    read.pointsAt = kShapeMultipointPointsAt;
  } else if (checked.type == kGeometryPolyline || checked.type == kGeometryPolygon) {
    read.parts = checked.parts;
    read.partStartsAt = kShapePartStartsAt;
    read.pointsAt = kShapePartStartsAt + 4 * size_t(checked.parts);
  } else {
    return false;
  }
  *layout = read;
  return true;
}

void WritePoint(uint8_t* shape, const BufferLayout& layout, int32_t index, double x, double y) noexcept {
  const double xy[2] = {x, y};
  std::memcpy(shape + layout.pointsAt + 16 * size_t(index), xy, sizeof(xy));
}

// The adapter's working view of one run: its start vertex, segments and registry entry.
struct WorkingRun {
  int32_t start;
  int32_t count;
  const CurveRegistryEntry* entry;
  bool sameFeature;  // taken by the same-feature filter
  int32_t registryIndex;
  bool replaced;     // its segments became the one source curve
};

InterfacePtr<IImportedGeometry> EmptyGeometryFor(const GK_Feature& record, HRESULT* hr) {
  InterfacePtr<IShapeFactory> factory;
  InterfacePtr<IImportedGeometry> geometry;
  if (!record.shape || record.shape_size < 4) {
    *hr = ReportError(E_INVALIDARG, &IID_IShapeBuffer, nullptr);
    return geometry;
  }
  *hr = factory.CreateInstance(CLSID_GeometrySettings, nullptr, CLSCTX_INPROC_SERVER);
  if (SUCCEEDED(*hr)) *hr = factory->CreateEmpty(ReadInt(record.shape, 0), geometry.Reset());
  InterfacePtr<IShapeBuffer> buffer;
  if (SUCCEEDED(*hr)) *hr = buffer.QueryFrom(geometry);
  if (SUCCEEDED(*hr)) *hr = buffer->Import(record.shape, record.shape_size);
  if (FAILED(*hr)) geometry = nullptr;
  return geometry;
}

// One restoration: the geometry being rebuilt, its buffer's layout and the tolerance of run ends.
class Restorer {
 public:
  Restorer(const GK_Feature& record, IImportedGeometry* geometry, const BufferLayout& layout, double tolerance)
      : record_(record), layout_(layout), tol_(10 * tolerance) {
    vertices_.QueryFrom(geometry);
    segments_.QueryFrom(geometry);
    flags_.QueryFrom(geometry);
  }

  // Puts the source of `run` back in its place; `validationMode` chooses the closed-curve rule.
  HRESULT Restore(const WorkingRun& run, bool validationMode) {
    int32_t part = 0, index = 0, endPart = 0;
    double a[2], b[2];
    if (!vertices_ || !segments_ || run.count < 1 ||
        !LocateVertex(record_.shape, record_.shape_size, run.start, &part, &index, a) ||
        !LocateVertex(record_.shape, record_.shape_size, run.start + run.count, &endPart, &index, b) ||
        endPart != part)
      return S_FALSE;  // not a run of this shape: left as it is
    if (!attributesGiven_) GiveAttributeSetting(run.entry->segment);
    int32_t type = 0;
    InterfacePtr<IImportedGeometry> source;
    source.QueryFrom(run.entry->segment);
    if (source) source->GeometryType(&type);
    if (type == kGeometrySegment || (validationMode && run.count == 1)) return RestoreEndAttributes(run);
    return RestoreCurve(run, part, validationMode);
  }

 private:
  void GiveAttributeSetting(ICurveShape* segment) {
    attributesGiven_ = true;
    auto source = InterfacePtr<IAttributeFlags>::ConstructQuery(segment);
    int32_t setting = 0;
    if (source && flags_ && SUCCEEDED(source->AttributeSetting(&setting))) flags_->SetAttributeSetting(setting);
  }

  HRESULT Vertex(int32_t index, InterfacePtr<IPointCoords>* point) { return vertices_->Point(index, point->Reset()); }

  static double Distance(IPointCoords* p, IPointCoords* q) {
    double px = 0, py = 0, qx = 0, qy = 0;
    p->QueryCoords(&px, &py);
    q->QueryCoords(&qx, &qy);
    return std::hypot(px - qx, py - qy);
  }

  // Copies the Z and M of `from` onto vertex `index`.
  HRESULT CopyAttributes(IPointCoords* from, int32_t index) {
    InterfacePtr<IPointCoords> vertex;
    HRESULT hr = Vertex(index, &vertex);
    VertexAttributeBlock block{};
    auto read = InterfacePtr<IVertexAttributes>::ConstructQuery(from);
    auto write = InterfacePtr<IVertexAttributes>::ConstructQuery(vertex);
    if (SUCCEEDED(hr) && read && write) {
      read->QueryVertexAttributes(&block);
      write->PutVertexAttributes(&block);
      hr = vertices_->UpdatePoint(index, vertex.Get());
    }
    return hr;
  }

  // A straight source segment or a one-segment run: the run's ends take the attributes of the
  // source's ends that lie within the tolerance of them.
  HRESULT RestoreEndAttributes(const WorkingRun& run) {
    InterfacePtr<IPointCoords> from, to, a, b;
    HRESULT hr = run.entry->segment->FromPoint(from.Reset());
    if (SUCCEEDED(hr)) hr = run.entry->segment->ToPoint(to.Reset());
    if (SUCCEEDED(hr)) hr = Vertex(run.start, &a);
    if (SUCCEEDED(hr)) hr = Vertex(run.start + run.count, &b);
    if (FAILED(hr)) return hr;
    const int32_t end = run.start + run.count;
    if (Distance(from.Get(), a.Get()) <= tol_) hr = CopyAttributes(from.Get(), run.start);
    else if (Distance(from.Get(), b.Get()) <= tol_) hr = CopyAttributes(from.Get(), end);
    if (FAILED(hr)) return hr;
    if (Distance(to.Get(), b.Get()) <= tol_) hr = CopyAttributes(to.Get(), end);
    else if (Distance(to.Get(), a.Get()) <= tol_) hr = CopyAttributes(to.Get(), run.start);
    return hr;
  }

  HRESULT DistanceAlong(ICurveShape* segment, IPointCoords* point, double* along) {
    InterfacePtr<IPointCoords> nearest;
    double from = 0;
    VARIANT_BOOL right = VARIANT_FALSE;
    return segment->QueryPointAndDistance(kExtendNone, point, VARIANT_FALSE, nearest.Reset(), along, &from, &right);
  }

  bool Inner(double d, double length) const { return std::fabs(d) > tol_ && std::fabs(d - length) > tol_; }

  // A curve in place of its run: whole, reversed, or the part between the run's ends.
  HRESULT RestoreCurve(const WorkingRun& run, int32_t part, bool validationMode) {
    ICurveShape* seg = run.entry->segment;
    InterfacePtr<IPointCoords> a, b;
    double dA = 0, dB = 0, length = 0;
    HRESULT hr = Vertex(run.start, &a);
    if (SUCCEEDED(hr)) hr = Vertex(run.start + run.count, &b);
    if (SUCCEEDED(hr)) hr = DistanceAlong(seg, a.Get(), &dA);
    if (SUCCEEDED(hr)) hr = DistanceAlong(seg, b.Get(), &dB);
    if (SUCCEEDED(hr)) hr = seg->Length(&length);
    if (FAILED(hr)) return hr;
    const bool innerA = Inner(dA, length), innerB = Inner(dB, length);
    std::vector<InterfacePtr<ICurveShape>> pieces;
    if (dA == dB || (!innerA && !innerB)) {
      hr = WholeCurve(seg, dA > dB, a.Get(), b.Get(), &pieces);
    } else {
      VARIANT_BOOL closed = VARIANT_FALSE;
      seg->IsClosed(&closed);
      if (closed == VARIANT_TRUE && !(innerA && innerB)) {
        InterfacePtr<IPointCoords> c;
        double dC = 0;
        hr = ThirdPoint(run, a.Get(), b.Get(), &c);
        if (SUCCEEDED(hr)) hr = DistanceAlong(seg, c.Get(), &dC);
        if (FAILED(hr)) return hr;
        if (!innerB) dB = dC > dA ? length : 0;
        else dA = dC < dB ? 0 : length;
      } else if (!innerA) {
        dA = dA < dB ? 0 : length;
      } else if (!innerB) {
        dB = dA < dB ? length : 0;
      }
      int wrap = 0;  // +1 forward across the curve's start, -1 backward across it
      if (closed == VARIANT_TRUE && validationMode && dA > dB) {
        if (!run.sameFeature) return S_FALSE;  // another feature's run across the start stays densified
        wrap = 1;
      } else if (closed == VARIANT_TRUE && !validationMode) {
        hr = GraphWrap(run, seg, a.Get(), b.Get(), dA, dB, &wrap);
      }
      if (SUCCEEDED(hr)) hr = WrappedSubCurves(seg, dA, dB, wrap, length, a.Get(), b.Get(), &pieces);
    }
    if (SUCCEEDED(hr)) hr = Replace(run.start - part, run.count, pieces);
    return hr;
  }

  // An edge may run either way along a closed source curve: it crosses the curve's start when its
  // third point does not lie between its ends.
  HRESULT GraphWrap(const WorkingRun& run, ICurveShape* seg, IPointCoords* a, IPointCoords* b, double dA, double dB,
                    int* wrap) {
    InterfacePtr<IPointCoords> c;
    double dC = 0;
    HRESULT hr = ThirdPoint(run, a, b, &c);
    if (SUCCEEDED(hr)) hr = DistanceAlong(seg, c.Get(), &dC);
    if (FAILED(hr)) return hr;
    const bool between = std::min(dA, dB) < dC && dC < std::max(dA, dB);
    *wrap = between ? 0 : (dA > dB ? 1 : -1);
    return S_OK;
  }

  // The source between dA and dB as one sub-curve, or across the start (forward: dA to L, then 0 to
  // dB; backward: dA to 0, then L to dB) as two, dropping a piece of no length; the first piece
  // starts at A and the last ends at B.
  static HRESULT WrappedSubCurves(ICurveShape* seg, double dA, double dB, int wrap, double length, IPointCoords* a,
                                  IPointCoords* b, std::vector<InterfacePtr<ICurveShape>>* pieces) {
    if (wrap == 0) return SubCurve(seg, dA, dB, a, b, pieces);
    const double startEnd = wrap > 0 ? length : 0;
    const std::pair<double, double> spans[2] = {{dA, startEnd}, {length - startEnd, dB}};
    const bool keep[2] = {spans[0].first != spans[0].second, spans[1].first != spans[1].second};
    HRESULT hr = S_OK;
    for (int i = 0; i < 2 && SUCCEEDED(hr); ++i)
      if (keep[i] || (!keep[0] && !keep[1] && i == 0))
        hr = SubCurve(seg, spans[i].first, spans[i].second, (i == 0 || !keep[0]) ? a : nullptr,
                      (i == 1 || !keep[1]) ? b : nullptr, pieces);
    return hr;
  }

  // The point that tells a closed curve's direction: the vertex after the run's start, or the
  // midpoint of A and B for a run of one segment.
  HRESULT ThirdPoint(const WorkingRun& run, IPointCoords* a, IPointCoords* b, InterfacePtr<IPointCoords>* c) {
    if (run.count > 1) return Vertex(run.start + 1, c);
    double ax = 0, ay = 0, bx = 0, by = 0;
    a->QueryCoords(&ax, &ay);
    b->QueryCoords(&bx, &by);
    HRESULT hr = Vertex(run.start, c);
    if (SUCCEEDED(hr)) hr = (*c)->PutCoords((ax + bx) * 0.5, (ay + by) * 0.5);
    return hr;
  }

  // A copy of the whole source, reversed when asked, its ends moved onto A and B keeping its own
  // vertex attributes.
  static HRESULT WholeCurve(ICurveShape* seg, bool reversed, IPointCoords* a, IPointCoords* b,
                            std::vector<InterfacePtr<ICurveShape>>* pieces) {
    auto source = InterfacePtr<IDuplicable>::ConstructQuery(seg);
    InterfacePtr<IUnknown> copyObject;
    HRESULT hr = source ? source->Duplicate(copyObject.Reset()) : E_NOINTERFACE;
    InterfacePtr<ICurveShape> copy;
    InterfacePtr<ICurveSegment> ends;
    if (SUCCEEDED(hr)) hr = copy.QueryFrom(copyObject);
    if (SUCCEEDED(hr) && reversed) hr = copy->ReverseOrientation();
    if (SUCCEEDED(hr)) hr = ends.QueryFrom(copy);
    if (SUCCEEDED(hr)) hr = ends->PutFromPointKeepingAttributes(a);
    if (SUCCEEDED(hr)) hr = ends->PutToPointKeepingAttributes(b);
    if (SUCCEEDED(hr)) pieces->push_back(copy);
    return hr;
  }

  // The source's sub-curve from `from` to `to` (distances), its ends set to the whole points given.
  static HRESULT SubCurve(ICurveShape* seg, double from, double to, IPointCoords* a, IPointCoords* b,
                          std::vector<InterfacePtr<ICurveShape>>* pieces) {
    InterfacePtr<ICurveShape> piece;
    InterfacePtr<ICurveSegment> ends;
    HRESULT hr = seg->GetSubcurve(from, to, VARIANT_FALSE, piece.Reset());
    if (SUCCEEDED(hr)) hr = ends.QueryFrom(piece);
    if (SUCCEEDED(hr) && a) hr = ends->PutFromPoint(a);
    if (SUCCEEDED(hr) && b) hr = ends->PutToPoint(b);
    if (SUCCEEDED(hr)) pieces->push_back(piece);
    return hr;
  }

  // Segments [first, first + count) of the geometry replaced by `pieces`, through a path.
  HRESULT Replace(int32_t first, int32_t count, const std::vector<InterfacePtr<ICurveShape>>& pieces) {
    InterfacePtr<ISegmentSequence> path;
    HRESULT hr = S_OK;
    for (const auto& piece : pieces) {
      InterfacePtr<ISegmentSequence> one;
      hr = one.CreateInstance(CLSID_ImportedShapeClass, nullptr, CLSCTX_INPROC_SERVER);
      InterfacePtr<IDuplicable> content;
      if (SUCCEEDED(hr)) hr = content.QueryFrom(one);
      if (SUCCEEDED(hr)) hr = content->CopyFrom(piece.Get());
      if (SUCCEEDED(hr) && path) hr = path->AppendSegments(one.Get());
      if (FAILED(hr)) return hr;
      if (!path) path = one;
    }
    return path ? segments_->ReplaceSegments(first, count, path.Get()) : S_OK;
  }

  const GK_Feature& record_;
  const BufferLayout layout_;
  const double tol_;
  InterfacePtr<IPointSequence> vertices_;
  InterfacePtr<ISegmentSequence> segments_;
  InterfacePtr<IAttributeFlags> flags_;
  bool attributesGiven_ = false;
};

// The record's runs as working runs, in list order; runs naming no registry entry are dropped.
std::vector<WorkingRun> WorkingRuns(const GK_Feature& record) {
  std::vector<WorkingRun> runs;
  const GK_CurveRunList* list = record.curve_runs;
  if (!list || list->count <= 0 || !list->runs) return runs;
  for (int32_t i = 0; i < list->count; ++i) {
    const GK_CurveRun& run = list->runs[i];
    const CurveRegistryEntry* entry = FeatureAdapterRegistry().Find(run.registry_index);
    if (entry && entry->segment)
      runs.push_back({run.first_vertex - 1, run.segment_count, entry, false, run.registry_index, false});
  }
  return runs;
}

HRESULT RestoreValidation(const GK_Feature& record, double tolerance, bool sameFeatureOnly,
                          IImportedGeometry** geometry) {
  HRESULT hr = S_OK;
  InterfacePtr<IImportedGeometry> rebuilt = EmptyGeometryFor(record, &hr);
  if (FAILED(hr)) return hr;
  BufferLayout layout;
  std::vector<WorkingRun> runs = WorkingRuns(record);
  if (!runs.empty() && ReadLayout(record.shape, record.shape_size, &layout)) {
    const uintptr_t featureClass = FeatureClassOf(record);
    const bool filter = sameFeatureOnly && record.object_id > 0 && record.attribute_sets &&
                        record.attribute_sets[0];
    Restorer restorer(record, rebuilt.Get(), layout, tolerance);
    int32_t lastStart = -1;
    for (auto run = runs.rbegin(); run != runs.rend() && SUCCEEDED(hr); ++run) {
      if (filter) {
        run->sameFeature = run->entry->objectId == record.object_id && run->entry->featureClass == featureClass;
        if (!run->sameFeature) {
          lastStart = run->start;
          continue;
        }
      } else if (run->start == lastStart) {
        continue;
      }
      lastStart = run->start;
      hr = restorer.Restore(*run, true);
    }
    if (auto parts = InterfacePtr<IGeometryParts>::ConstructQuery(rebuilt)) parts->PartsChanged();
  }
  if (FAILED(hr)) return hr;
  *geometry = rebuilt.Detach();
  return S_OK;
}

// The features an engine edge names: parents {class, ID}, and side features {"$SideCode", class, ID}.
void ReadGraphFeatures(const GK_Feature& record, GraphRestoration* restored) {
  if (!record.attribute_sets) return;
  for (GK_AttributeSet** set = record.attribute_sets; *set && (*set)->count > 0; ++set) {
    GK_Attribute** attributes = (*set)->attributes;
    const int32_t count = (*set)->count;
    if (!attributes || !attributes[0]) continue;
    if (std::strncmp(attributes[0]->name, "$SideCode", GK_ATTRIBUTE_NAME_SIZE) != 0) {
      if (count >= 2 && attributes[1])
        restored->parents.push_back({attributes[0]->value, int32_t(uint32_t(attributes[1]->value))});
    } else if (count >= 3 && attributes[1] && attributes[2]) {
      auto& side = int32_t(uint32_t(attributes[0]->value)) == 1 ? restored->sideOne : restored->sideTwo;
      side.push_back({attributes[1]->value, int32_t(uint32_t(attributes[2]->value))});
    }
  }
}

// The vertex-attribute pass of graph mode: groups of runs from one source segment give the edge's
// vertices the Z and M of the segment and become SegmentAttributeRecords.
class AttributePass {
 public:
  AttributePass(IImportedGeometry* geometry, double tolerance) : geometry_(geometry), tol_(10 * tolerance) {
    vertices_.QueryFrom(geometry);
    flags_.QueryFrom(geometry);
  }

  HRESULT Run(std::vector<WorkingRun> runs, std::vector<SegmentAttributeRecord>* records) {
    if (!vertices_ || FAILED(vertices_->PointCount(&vertexCount_)) || vertexCount_ < 2) return S_OK;
    Reindex(&runs);
    std::stable_sort(runs.begin(), runs.end(), [](const WorkingRun& a, const WorkingRun& b) {
      return CompareCurveRuns(GK_CurveRun{0, 0, a.registryIndex}, GK_CurveRun{0, 0, b.registryIndex}) < 0;
    });
    HRESULT hr = S_OK;
    for (size_t i = 0; i < runs.size() && SUCCEEDED(hr);) {
      const size_t end = GroupEnd(runs, i);
      if (runs[i].entry->perSegment) hr = Group(runs, i, end, records);
      i = end;
    }
    if (flags_) flags_->CommitAttributeSetting();
    return hr;
  }

 private:
  // Runs replaced by one curve now stand for one segment; the runs after them move back.
  static void Reindex(std::vector<WorkingRun>* runs) {
    int32_t shift = 0;
    for (size_t i = 0; i < runs->size(); ++i) {
      WorkingRun& run = (*runs)[i];
      const int32_t original = run.start;
      run.start -= shift;
      const bool sharesNext = i + 1 < runs->size() && (*runs)[i + 1].start == original;
      if (run.replaced && !sharesNext) shift += run.count - 1;
      if (run.replaced) run.count = 1;
    }
  }

  static bool SameFeature(const WorkingRun& a, const WorkingRun& b) {
    return a.entry->featureClass == b.entry->featureClass && a.entry->objectId == b.entry->objectId;
  }

  // The end of the group starting at `i`: the following runs of its feature whose starts keep
  // rising (or falling) with it.
  static size_t GroupEnd(const std::vector<WorkingRun>& runs, size_t i) {
    size_t j = i + 1;
    if (j == runs.size() || !SameFeature(runs[i], runs[j]) || runs[j].start == runs[i].start) return j;
    const bool rising = runs[i].start < runs[j].start;
    while (j < runs.size() && SameFeature(runs[i], runs[j]) &&
           (rising ? runs[j].start > runs[j - 1].start : runs[j].start < runs[j - 1].start))
      ++j;
    return j;
  }

  HRESULT Along(ICurveShape* segment, int32_t vertex, double* distance, InterfacePtr<IPointCoords>* nearest) {
    InterfacePtr<IPointCoords> point;
    HRESULT hr = vertices_->Point(vertex, point.Reset());
    double from = 0;
    VARIANT_BOOL right = VARIANT_FALSE;
    if (SUCCEEDED(hr))
      hr = segment->QueryPointAndDistance(kExtendNone, point.Get(), VARIANT_FALSE, nearest->Reset(), distance, &from,
                                          &right);
    return hr;
  }

  // Whether the edge runs against the group's source segment: its two vertices of a two-vertex
  // edge (at 10 % and 90 %) or the group's run ends compared along the segment.
  HRESULT Reversed(const std::vector<WorkingRun>& runs, size_t i, size_t end, bool* reversed) {
    ICurveShape* segment = runs[i].entry->segment;
    if (end - i > 1 && vertexCount_ > 2) {
      *reversed = runs[i].start > runs[i + 1].start;
      return S_OK;
    }
    double p = 0, q = 0;
    InterfacePtr<IPointCoords> nearest;
    HRESULT hr = S_OK;
    if (vertexCount_ == 2) {
      auto curve = InterfacePtr<ICurveShape>::ConstructQuery(geometry_);
      InterfacePtr<IPointCoords> at10, at90;
      VARIANT_BOOL right = VARIANT_FALSE;
      double from = 0;
      hr = curve ? curve->QueryPointAlong(kExtendNone, 0.1, VARIANT_TRUE, at10.Reset()) : E_NOINTERFACE;
      if (SUCCEEDED(hr)) hr = curve->QueryPointAlong(kExtendNone, 0.9, VARIANT_TRUE, at90.Reset());
      if (SUCCEEDED(hr))
        hr = segment->QueryPointAndDistance(kExtendNone, at10.Get(), VARIANT_TRUE, nearest.Reset(), &p, &from, &right);
      if (SUCCEEDED(hr))
        hr = segment->QueryPointAndDistance(kExtendNone, at90.Get(), VARIANT_TRUE, nearest.Reset(), &q, &from, &right);
    } else {  // a last run alone: its own two ends
      hr = Along(segment, runs[i].start, &p, &nearest);
      if (SUCCEEDED(hr)) hr = Along(segment, runs[i].start + runs[i].count, &q, &nearest);
    }
    *reversed = p > q;
    return hr;
  }

  // Vertex `vertex` takes the attribute block of the segment's end within tolerance of its
  // projection (the to end for a closed segment of a reversed group at 0), else of the projection.
  HRESULT TakeBlock(ICurveShape* segment, int32_t vertex, bool reversed, bool lastEnd, double* distance) {
    InterfacePtr<IPointCoords> source;
    double length = 0;
    HRESULT hr = Along(segment, vertex, distance, &source);
    if (SUCCEEDED(hr)) hr = segment->Length(&length);
    if (FAILED(hr)) return hr;
    VARIANT_BOOL closed = VARIANT_FALSE;
    segment->IsClosed(&closed);
    if (lastEnd && *distance == 0 && !reversed) *distance = length;
    const bool atStart = std::fabs(*distance) <= tol_;
    const bool toEnd =
        atStart ? (!lastEnd && reversed && closed == VARIANT_TRUE) : std::fabs(*distance - length) <= tol_;
    if (atStart || toEnd) {
      hr = toEnd ? segment->ToPoint(source.Reset()) : segment->FromPoint(source.Reset());
      if (FAILED(hr)) return hr;
      *distance = toEnd ? length : 0;
    }
    InterfacePtr<IPointCoords> target;
    hr = vertices_->Point(vertex, target.Reset());
    auto read = InterfacePtr<IVertexAttributes>::ConstructQuery(source);
    auto write = InterfacePtr<IVertexAttributes>::ConstructQuery(target);
    if (SUCCEEDED(hr) && read && write) {
      VertexAttributeBlock block{};
      read->QueryVertexAttributes(&block);
      write->PutVertexAttributes(&block);
      hr = vertices_->UpdatePoint(vertex, target.Get());
    }
    return hr;
  }

  HRESULT Group(const std::vector<WorkingRun>& runs, size_t i, size_t end,
                std::vector<SegmentAttributeRecord>* records) {
    bool reversed = false;
    HRESULT hr = Reversed(runs, i, end, &reversed);
    ICurveShape* first = runs[i].entry->segment;
    int32_t setting = 0;
    auto sourceFlags = InterfacePtr<IAttributeFlags>::ConstructQuery(first);
    if (sourceFlags) sourceFlags->AttributeSetting(&setting);
    if (flags_ && SUCCEEDED(hr)) hr = flags_->SetAttributeSetting(setting);
    double startRatio = 0;
    for (size_t k = i; k < end && SUCCEEDED(hr); ++k) {
      ICurveShape* segment = runs[k].entry->segment;
      double d = 0, length = 0;
      hr = TakeBlock(segment, runs[k].start + (reversed ? runs[k].count : 0), reversed, false, &d);
      if (SUCCEEDED(hr)) hr = segment->Length(&length);
      if (SUCCEEDED(hr) && k == i) startRatio = length > 0 ? d / length : 0;
      if (setting == 0) break;
      if (SUCCEEDED(hr) && k + 1 == end)
        hr = TakeBlock(segment, runs[k].start + (reversed ? 0 : runs[k].count), reversed, true, &d);
    }
    if (FAILED(hr)) return hr;
    SegmentAttributeRecord record{runs[i].entry->featureClass, runs[i].entry->objectId, runs[i].entry->firstPosition,
                                  runs[i].entry->secondPosition, startRatio, reversed, {}};
    if (setting != 0) hr = ReadBlocks(&record.vertexAttributes);
    if (SUCCEEDED(hr)) records->push_back(std::move(record));
    return hr;
  }

  HRESULT ReadBlocks(std::vector<VertexAttributeBlock>* blocks) {
    InterfacePtr<IVertexCursor> cursor;
    HRESULT hr = vertices_->EnumVertices(cursor.Reset());
    InterfacePtr<IPointCoords> point;
    while (SUCCEEDED(hr) && (hr = cursor->Next(point.Reset(), nullptr, nullptr)) == S_OK) {
      VertexAttributeBlock block{};
      if (auto read = InterfacePtr<IVertexAttributes>::ConstructQuery(point)) read->QueryVertexAttributes(&block);
      blocks->push_back(block);
    }
    return FAILED(hr) ? hr : S_OK;
  }

  IImportedGeometry* geometry_;
  const double tol_;
  InterfacePtr<IPointSequence> vertices_;
  InterfacePtr<IAttributeFlags> flags_;
  int32_t vertexCount_ = 0;
};

HRESULT RestoreGraph(const GK_Feature& record, double tolerance, GraphRestoration* restored) {
  HRESULT hr = S_OK;
  GraphRestoration made;
  made.geometry = EmptyGeometryFor(record, &hr);
  if (FAILED(hr)) return hr;
  ReadGraphFeatures(record, &made);
  BufferLayout layout;
  std::vector<WorkingRun> runs = WorkingRuns(record);
  if (!runs.empty() && ReadLayout(record.shape, record.shape_size, &layout)) {
    Restorer restorer(record, made.geometry.Get(), layout, tolerance);
    int32_t lastStart = -1;
    bool perSegment = false;
    for (auto run = runs.rbegin(); run != runs.rend() && SUCCEEDED(hr); ++run) {
      perSegment = perSegment || run->entry->perSegment;
      if (run->start == lastStart) continue;
      lastStart = run->start;
      int32_t type = 0;
      auto source = InterfacePtr<IImportedGeometry>::ConstructQuery(run->entry->segment);
      if (source) source->GeometryType(&type);
      if (type != kGeometrySegment) {
        hr = restorer.Restore(*run, false);
        run->replaced = hr == S_OK;
      }
    }
    if (SUCCEEDED(hr) && perSegment)
      hr = AttributePass(made.geometry.Get(), tolerance).Run(std::move(runs), &made.attributeRecords);
  }
  if (FAILED(hr)) return hr;
  *restored = std::move(made);
  return S_OK;
}

}  // namespace feature_adapter_restore_detail

using namespace feature_adapter_restore_detail;

void AdaptCurveVertices(uint8_t* shape, int32_t size, const GK_CurveRunList& runs) noexcept {
  BufferLayout layout;
  if (!runs.runs || !ReadLayout(shape, size, &layout)) return;
  for (int32_t i = 0; i < runs.count; ++i) {
    const GK_CurveRun& run = runs.runs[i];
    for (int32_t v = run.first_vertex; v <= run.first_vertex + run.segment_count - 2; ++v) {
      if (v < 0 || v >= layout.points) continue;
      double xy[2];
      std::memcpy(xy, shape + layout.pointsAt + 16 * size_t(v), sizeof(xy));
      WritePoint(shape, layout, v, GK_X_Adapt(xy[0]), GK_Y_Adapt(xy[1]));
    }
  }
}

bool LocateVertex(const uint8_t* shape, int32_t size, int32_t globalIndex, int32_t* part, int32_t* indexInPart,
                  double point[2]) noexcept {
  BufferLayout layout;
  if (!part || !indexInPart || !point || !ReadLayout(shape, size, &layout)) return false;
  if (globalIndex < 0 || globalIndex >= layout.points) return false;
  int32_t found = -1, partStart = 0;
  for (int32_t i = 0; i < layout.parts && layout.partStartsAt; ++i) {
    const int32_t start = ReadInt(shape, layout.partStartsAt + 4 * size_t(i));
    const int32_t next = i + 1 < layout.parts ? ReadInt(shape, layout.partStartsAt + 4 * size_t(i + 1)) : layout.points;
    if (start <= globalIndex && globalIndex < next) {
      found = i;
      partStart = start;
      break;
    }
  }
  if (!layout.partStartsAt) found = 0;
  if (found < 0) return false;
  *part = found;
  *indexInPart = globalIndex - partStart;
  std::memcpy(point, shape + layout.pointsAt + 16 * size_t(globalIndex), 2 * sizeof(double));
  return true;
}

HRESULT RestoreFeatureGeometry(const GK_Feature& record, double tolerance, bool sameFeatureOnly,
                               IImportedGeometry** geometry) noexcept {
  if (!geometry) return E_POINTER;
  *geometry = nullptr;
  return GuardOutOfMemory(IID_IShapeBuffer,
                          [&] { return RestoreValidation(record, tolerance, sameFeatureOnly, geometry); });
}

HRESULT RestoreGraphGeometry(const GK_Feature& record, double tolerance, GraphRestoration* restored) noexcept {
  if (!restored) return E_POINTER;
  return GuardOutOfMemory(IID_IShapeBuffer, [&] { return RestoreGraph(record, tolerance, restored); });
}
