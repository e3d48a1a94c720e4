// GeometricNetwork: moving or rotating network features with their network (MoveFeatures). The move
// trace lists what follows the moved features; each junction that moves is moved by its own feature
// (MoveWithConnectedEdges), which re-places its element and makes the edges at it follow, reshaped
// or, when both their ends move, carried whole. Then the features that move as they are go to their
// classes as one moved or rotated set, and the reshaped ones are stored.
//
// The class's set move and rotation message and write the features as they stand: the shapes are
// moved before, each once. A junction moves itself; an edge that moves whole (a simple edge, or a
// complex edge all of whose elements move) takes its former shape transformed, in place of the
// stretches that following its junctions made. A fetch by object ID answers a new object each time
// unless the class holds the row in its object cache: the move keeps one object per feature in a
// cache level of its class, so that an edge following two junctions carries both changes and the
// rigid set stores the moved object, not a fresh copy of the stored row.
//
// MoveFeatures (geometric_network_moves.cpp) refuses before anything moves: kind 2 (E_FAIL), any
// kind but 1 (move) and 3 (rotation) (E_INVALIDARG), a parameter that is no IAffineTransformation,
// and a move whose classes are not being edited (0x80041354): the classes write only in an edit
// session, and the logical network would otherwise change under rows that stay. An empty set, or
// one without this network's features, changes nothing. The move traces the set (a cached trace
// only when made for the same first feature, features and reshape setting), keeps one object per
// traced feature in a cache level of its class, moves each traced junction through its feature
// (MoveWithConnectedEdges with no reference feature: the element re-placed, the edges at it
// following), gives each edge that moves whole (a simple edge of a rigid record, a complex edge all
// of whose elements are rigid) its former shape transformed once, and then ApplyMove hands the
// rigid features to their classes' set move or rotation and stores the reshape group (mode 4). The
// move-trace cache is invalid when it returns, whatever the answer.
//
// Two things shape this. A fetch by object ID answers a new object every time, in an edit session
// too, unless the class holds the row in its object cache: an edge following two moved junctions
// was fetched twice and kept only the first change, and the rigid group stored a fresh copy of the
// unmoved row. The move's cache level (each object also held by the move, as the class drops rows
// only its cache references when it writes) makes every fetch answer the moved object. And the
// classes' set move and rotation do not move shapes (they message and write): the junctions move
// themselves, so nothing is transformed twice; a rigid edge, stretched once by each of its
// junctions (which moves inner vertices by shares of the length, not rigidly), takes its former
// shape transformed instead. The junctions still move one by one, so a translation moves the one
// furthest ahead in its direction first: a junction never lands on the place of another still to
// move (a set moved along itself by exactly the spacing of its junctions stays whole). A rotation
// keeps the trace's order: a ring turned onto itself has no order that avoids every place still
// taken, so while the junctions move none merges with another of the move (MergeCoincidentJunction
// passes them over), and every edge that moves whole joins the moved set, where meeting its other
// end on the way is no collapse. The
// first feature's shape observer goes to every moved junction when there is one; no class on main
// holds one (nothing answers IClassShapeObserverHolder), so today none is handed on.
#include <algorithm>
#include <new>
#include <utility>
#include <vector>

#include "com/class_ids.h"
#include "com/error_codes.h"
#include "com/error_manager.h"
#include "geometry/affine_transformation.h"
#include "geometry/points.h"
#include "geometry/transform.h"
#include "interfaces/classes.h"
#include "interfaces/datasets.h"
#include "interfaces/editing.h"
#include "interfaces/idsets.h"
#include "interfaces/network_features.h"
#include "interfaces/rows.h"
#include "interfaces/tables.h"
#include "logicalnet/logical_network.h"
#include "network/geometric_network.h"
#include "network/move_trace_grouping.h"
#include "network/network_feature_helpers.h"
#include "wendle/object_set.h"
#include "wendle/wks.h"

namespace geometric_network_moves_local {

constexpr LONG kMove = 1;
constexpr LONG kRefusedKind = 2;
constexpr LONG kRotate = 3;
constexpr LONG kStore = 4;
constexpr LONG kEdgeElement = 2;

using FeatureKey = std::pair<LONG, LONG>;  // (object-class ID, object ID)

// The object IDs named by a move, by class in the order first met, each once.
struct ClassOids {
  LONG classId = 0;
  std::vector<LONG> oids;
};

void NoteFeature(std::vector<ClassOids>& byClass, LONG classId, LONG oid) {
  auto found = std::find_if(byClass.begin(), byClass.end(), [classId](const auto& c) { return c.classId == classId; });
  if (found == byClass.end()) found = byClass.insert(byClass.end(), ClassOids{classId, {}});
  if (std::find(found->oids.begin(), found->oids.end(), oid) == found->oids.end()) found->oids.push_back(oid);
}

// An edge that moves whole, with its shape as it stood before any junction moved.
struct RigidEdgeShape {
  InterfacePtr<IFeatureRow> edge;
  InterfacePtr<IImportedGeometry> shape;
};

// The edges that move whole, each once: a simple edge of a rigid whole-feature record, a complex
// edge whose every edge element has a rigid record (a custom complex junction's internal edges are
// passed over: the junction moves its own point).
HRESULT FindRigidEdges(ILogicalNetwork* elements, const MoveTrace& trace, std::vector<FeatureKey>* whole) {
  std::vector<std::pair<FeatureKey, std::vector<LONG>>> partly;
  for (const auto& record : trace.edges) {
    const FeatureKey key{record.classId, record.oid};
    if (!record.rigid) continue;
    if (record.wholeFeature) {
      if (std::find(whole->begin(), whole->end(), key) == whole->end()) whole->push_back(key);
      continue;
    }
    auto found = std::find_if(partly.begin(), partly.end(), [&key](const auto& p) { return p.first == key; });
    if (found == partly.end()) found = partly.insert(partly.end(), {key, {}});
    if (std::find(found->second.begin(), found->second.end(), record.eid) == found->second.end())
      found->second.push_back(record.eid);
  }
  for (const auto& [key, eids] : partly) {
    LONG count = 0;
    const HRESULT hr = elements->FeatureElementCount(key.first, key.second, kEdgeElement, &count);
    if (FAILED(hr)) return hr;
    if (count == static_cast<LONG>(eids.size())) whole->push_back(key);
  }
  return S_OK;
}

// The edges that move whole with a copy of their shapes.
HRESULT SnapshotRigidEdges(GeometricNetwork& network, const MoveTrace& trace, std::vector<RigidEdgeShape>* shapes) {
  InterfacePtr<IUnknown> logical;
  HRESULT hr = network.GetLogicalNetwork(logical.Reset());
  auto elements = InterfacePtr<ILogicalNetwork>::ConstructQuery(logical.Get());
  if (SUCCEEDED(hr) && !elements) hr = E_NOINTERFACE;
  std::vector<FeatureKey> whole;
  if (SUCCEEDED(hr)) hr = FindRigidEdges(elements.Get(), trace, &whole);
  for (size_t k = 0; SUCCEEDED(hr) && k < whole.size(); ++k) {
    InterfacePtr<IGeometryClass> featureClass;
    RigidEdgeShape taken;
    hr = network.ClassByID(whole[k].first, featureClass.Reset());
    if (SUCCEEDED(hr)) hr = featureClass->GetFeature(whole[k].second, taken.edge.Reset());
    if (FAILED(hr) || !InterfacePtr<IEdgeFeatureAccess>::ConstructQuery(taken.edge.Get())) continue;
    hr = taken.edge->ShapeCopy(taken.shape.Reset());
    if (SUCCEEDED(hr) && taken.shape) shapes->push_back(std::move(taken));
  }
  return hr;
}

// The rigid edges the caller did not name join the moved set: each moves whole, so the junctions
// moving one at a time may pass it through a moment of no length (a turn of a ring of edges takes
// each junction onto the place of one still to move).
HRESULT JoinMovedSet(const std::vector<RigidEdgeShape>& rigidEdges, IObjectSet* moved) {
  for (const auto& rigid : rigidEdges) {
    LONG classId = 0, oid = -1;
    bool named = false;
    HRESULT hr = network_feature_helpers::FeatureIds(rigid.edge.Get(), &classId, &oid);
    if (SUCCEEDED(hr)) hr = network_feature_helpers::InMovedSet(moved, classId, oid, &named);
    if (SUCCEEDED(hr) && !named) hr = moved->Add(rigid.edge.Get());
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

// Each rigid edge takes its former shape transformed once by `parameter`: following its two moved
// junctions stretched it twice, which moves the inner vertices by shares of the length, not rigidly.
HRESULT PlaceRigidEdges(const std::vector<RigidEdgeShape>& shapes, IUnknown* parameter) {
  auto transformation = InterfacePtr<IAffineTransformation>::ConstructQuery(parameter);
  if (!transformation) return E_NOINTERFACE;
  for (const RigidEdgeShape& each : shapes) {
    auto transform = InterfacePtr<IShapeTransform>::ConstructQuery(each.shape.Get());
    HRESULT hr = transform ? transform->Transform(kTransformForward, transformation.Get()) : E_NOINTERFACE;
    if (SUCCEEDED(hr)) hr = each.edge->SetShape(each.shape.Get());
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

// The point of a junction feature and where `transformation` takes it; false when its shape is
// no point.
bool PointAndTarget(IFeatureRow* junction, IAffineTransformation* transformation, WKSPoint* point, WKSPoint* target) {
  InterfacePtr<IImportedGeometry> shape;
  if (FAILED(junction->ShapeCopy(shape.Reset())) || !shape) return false;
  auto coords = InterfacePtr<IPointCoords>::ConstructQuery(shape.Get());
  auto transform = InterfacePtr<IShapeTransform>::ConstructQuery(shape.Get());
  return coords && transform && SUCCEEDED(coords->QueryCoords(&point->X, &point->Y)) &&
         SUCCEEDED(transform->Transform(kTransformForward, transformation)) &&
         SUCCEEDED(coords->QueryCoords(&target->X, &target->Y));
}

// Orders `junctions` so that, moved one at a time, none lands where one still to move stands: by
// how far each lies ahead along its own displacement, the furthest first. For a translation (one
// displacement for all) a junction taking another's place always follows it.
void OrderAheadFirst(IUnknown* parameter, std::vector<InterfacePtr<IFeatureRow>>* junctions) {
  auto transformation = InterfacePtr<IAffineTransformation>::ConstructQuery(parameter);
  if (!transformation) return;
  std::vector<std::pair<double, InterfacePtr<IFeatureRow>>> keyed;
  keyed.reserve(junctions->size());
  for (auto& junction : *junctions) {
    WKSPoint point{}, target{};
    double ahead = 0;
    if (PointAndTarget(junction.Get(), transformation.Get(), &point, &target))
      ahead = point.X * (target.X - point.X) + point.Y * (target.Y - point.Y);
    keyed.emplace_back(ahead, std::move(junction));
  }
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  for (size_t k = 0; k < keyed.size(); ++k) (*junctions)[k] = std::move(keyed[k].second);
}

}  // namespace geometric_network_moves_local

namespace moves_local = geometric_network_moves_local;

// One object per feature of a move, kept in a cache level of its class until the move ends: the
// object the class's cache holds already, else the moved set's own object, else one fetched now.
// Each class must be being edited (network classes are edited in an edit session): one that is
// not refuses the move before anything moves. The levels are emptied and closed on destruction.
class GeometricNetwork::MovedFeatureObjects {
 public:
  MovedFeatureObjects() = default;
  MovedFeatureObjects(const MovedFeatureObjects&) = delete;
  MovedFeatureObjects& operator=(const MovedFeatureObjects&) = delete;
  ~MovedFeatureObjects() {
    for (ClassLevel& each : levels_) {
      each.level->RemoveAll();
      each.cache->CloseCacheLevel(each.level.Get());
    }
  }

  // S_OK; 0x80041354 (reported against IGeometricNetworkAccess) for a class not being edited;
  // E_NOINTERFACE for a class without an object cache; the failure of a look-up or a fetch.
  HRESULT Hold(GeometricNetwork& network, const MoveTrace& trace, const std::vector<InterfacePtr<IFeatureRow>>& own) {
    std::vector<moves_local::ClassOids> byClass;
    for (const auto& record : trace.junctions) moves_local::NoteFeature(byClass, record.classId, record.oid);
    for (const auto& record : trace.edges) moves_local::NoteFeature(byClass, record.classId, record.oid);
    HRESULT hr = S_OK;
    for (const auto& each : byClass)
      if (FAILED(hr = OpenLevel(network, each.classId))) return hr;
    std::vector<std::pair<moves_local::FeatureKey, IFeatureRow*>> given;
    for (const auto& feature : own) {
      moves_local::FeatureKey key;
      if (FAILED(hr = GetFeatureUserIds(feature.Get(), &key.first, &key.second))) return hr;
      given.emplace_back(key, feature.Get());
    }
    for (size_t k = 0; k < byClass.size(); ++k)
      if (FAILED(hr = FillLevel(network, levels_[k], byClass[k].oids, given))) return hr;
    return S_OK;
  }

 private:
  struct ClassLevel {
    LONG classId = 0;
    InterfacePtr<IClassObjectCache> cache;
    InterfacePtr<IObjectSetByClass> level;
  };

  HRESULT OpenLevel(GeometricNetwork& network, LONG classId) {
    InterfacePtr<IGeometryClass> featureClass;
    HRESULT hr = network.ClassByID(classId, featureClass.Reset());
    if (FAILED(hr)) return hr;
    auto session = InterfacePtr<IEditSessionSink>::ConstructQuery(featureClass.Get());
    VARIANT_BOOL edited = VARIANT_FALSE;
    if (!session || FAILED(session->IsBeingEdited(&edited)) || !edited)
      return ReportError(kEditSessionRequired, &IID_IGeometricNetworkAccess, nullptr);
    ClassLevel made;
    made.classId = classId;
    if (FAILED(made.cache.QueryFrom(featureClass.Get()))) return E_NOINTERFACE;
    if (FAILED(hr = made.cache->OpenCacheLevel(made.level.Reset()))) return hr;
    if (!made.level) return ReportError(kEditSessionRequired, &IID_IGeometricNetworkAccess, nullptr);
    levels_.push_back(std::move(made));
    return S_OK;
  }

  HRESULT FillLevel(GeometricNetwork& network, ClassLevel& each, const std::vector<LONG>& oids,
                    const std::vector<std::pair<moves_local::FeatureKey, IFeatureRow*>>& given) {
    std::vector<LONG> missing;
    HRESULT hr = S_OK;
    for (LONG oid : oids) {
      InterfacePtr<IUnknown> live;
      if (each.cache->FindCachedRow(oid, live.Reset()) == S_OK && live) continue;
      const moves_local::FeatureKey key{each.classId, oid};
      auto mine = std::find_if(given.begin(), given.end(), [&key](const auto& g) { return g.first == key; });
      if (mine == given.end()) missing.push_back(oid);
      else if (FAILED(hr = Keep(each, oid, mine->second))) return hr;
    }
    if (missing.empty()) return S_OK;
    InterfacePtr<IFeatureRowCursor> cursor;
    std::vector<InterfacePtr<IFeatureRow>> fetched;
    hr = network.GetFeaturesByOids(each.classId, static_cast<LONG>(missing.size()), missing.data(), cursor.Reset());
    if (SUCCEEDED(hr)) hr = move_trace_grouping::ReadFeatures(cursor.Get(), &fetched);
    for (size_t k = 0; SUCCEEDED(hr) && k < fetched.size(); ++k) {
      LONG oid = -1;
      hr = fetched[k]->OID(&oid);
      if (SUCCEEDED(hr)) hr = Keep(each, oid, fetched[k].Get());
    }
    return hr;
  }

  // The level holds `feature` under `oid`, and so does this object: the class drops the rows that
  // only its cache still references when it writes, which would let the next fetch make another.
  HRESULT Keep(ClassLevel& each, LONG oid, IUnknown* feature) {
    held_.emplace_back(feature);
    return each.level->Add(oid, feature);
  }

  std::vector<ClassLevel> levels_;
  std::vector<InterfacePtr<IUnknown>> held_;
};

HRESULT GeometricNetwork::MoveFeatures(IObjectSet* features, LONG kind, IUnknown* parameter) {
  HRESULT hr;
  try {
    hr = MoveOwnFeatures(features, kind, parameter);
  } catch (const std::bad_alloc&) {
    hr = E_OUTOFMEMORY;
  }
  InvalidateMoveTrace();
  return hr;
}

HRESULT GeometricNetwork::MoveOwnFeatures(IObjectSet* features, LONG kind, IUnknown* parameter) {
  if (!features || !parameter) return E_POINTER;
  // Refused before anything moves: the rigid set could not be stored afterwards.
  if (kind == moves_local::kRefusedKind) return E_FAIL;
  if (kind != moves_local::kMove && kind != moves_local::kRotate) return E_INVALIDARG;
  if (!InterfacePtr<IAffineTransformation>::ConstructQuery(parameter)) return E_NOINTERFACE;
  LONG count = 0;
  HRESULT hr = features->Count(&count);
  if (FAILED(hr) || count == 0) return hr;

  InterfacePtr<IUnknown> first, auxiliary;
  if (SUCCEEDED(hr = features->Reset())) hr = features->Next(first.Reset());
  if (FAILED(hr)) return hr;
  if (auto row = InterfacePtr<IRowAuxiliary>::ConstructQuery(first.Get()))
    if (FAILED(hr = row->GetShapeObserver(auxiliary.Reset()))) return hr;
  InterfacePtr<IObjectSet> movedEdges;
  std::vector<InterfacePtr<IFeatureRow>> own;
  hr = movedEdges.CreateInstance(CLSID_ObjectSet, nullptr, CLSCTX_INPROC_SERVER);
  if (SUCCEEDED(hr)) hr = CollectMovedFeatures(features, movedEdges.Get(), &own);
  MoveTrace trace;
  if (SUCCEEDED(hr)) hr = TraceMovedFeatures(features, first.Get(), &trace);
  if (FAILED(hr) || (trace.junctions.empty() && trace.edges.empty())) return hr;

  MovedFeatureObjects objects;
  InterfacePtr<IUnknown> reshapeGroup;
  hr = objects.Hold(*this, trace, own);
  if (SUCCEEDED(hr)) hr = reshapeGroup.CreateInstance(CLSID_TransformGroup, nullptr, CLSCTX_INPROC_SERVER);
  std::vector<moves_local::RigidEdgeShape> rigidEdges;
  if (SUCCEEDED(hr)) hr = moves_local::SnapshotRigidEdges(*this, trace, &rigidEdges);
  if (SUCCEEDED(hr)) hr = moves_local::JoinMovedSet(rigidEdges, movedEdges.Get());
  if (SUCCEEDED(hr)) hr = MoveTracedJunctions(trace, parameter, movedEdges.Get(), auxiliary.Get(), reshapeGroup.Get());
  if (SUCCEEDED(hr)) hr = moves_local::PlaceRigidEdges(rigidEdges, parameter);
  return FAILED(hr) ? hr : ApplyMove(reshapeGroup.Get(), kind, parameter, trace);
}

HRESULT GeometricNetwork::CollectMovedFeatures(IObjectSet* features, IObjectSet* movedEdges,
                                               std::vector<InterfacePtr<IFeatureRow>>* own) {
  HRESULT hr = features->Reset();
  InterfacePtr<IUnknown> member;
  while (SUCCEEDED(hr) && (hr = features->Next(member.Reset())) == S_OK && member) {
    auto feature = InterfacePtr<IFeatureRow>::ConstructQuery(member.Get());
    if (!feature || !IsOwnNetworkFeature(member.Get())) continue;
    own->push_back(feature);
    if (InterfacePtr<IEdgeFeatureAccess>::ConstructQuery(member.Get())) hr = movedEdges->Add(member.Get());
  }
  if (FAILED(hr)) return hr;
  return features->Reset();
}

HRESULT GeometricNetwork::MoveTracedJunctions(MoveTrace& trace, IUnknown* parameter, IObjectSet* movedEdges,
                                              IUnknown* auxiliary, IUnknown* reshapeGroup) {
  std::vector<InterfacePtr<IFeatureRow>> junctions;
  HRESULT hr = move_trace_grouping::ForEachRecordFeature(*this, trace.junctions, [&](LONG, IFeatureRow* feature) {
    junctions.emplace_back(feature);
    return S_OK;
  });
  if (FAILED(hr)) return hr;
  moves_local::OrderAheadFirst(parameter, &junctions);
  movingJunctions.clear();
  for (size_t k = 0; SUCCEEDED(hr) && k < junctions.size(); ++k) {
    LONG classId = 0, oid = -1;
    hr = network_feature_helpers::FeatureIds(junctions[k].Get(), &classId, &oid);
    if (SUCCEEDED(hr)) movingJunctions.emplace_back(classId, oid);
  }
  for (size_t k = 0; SUCCEEDED(hr) && k < junctions.size(); ++k) {
    if (auxiliary) {
      auto row = InterfacePtr<IRowAuxiliary>::ConstructQuery(junctions[k].Get());
      if (FAILED(hr = row ? row->SetShapeObserver(auxiliary) : E_NOINTERFACE)) break;
    }
    auto junction = InterfacePtr<IJunctionFeatureAccess>::ConstructQuery(junctions[k].Get());
    hr = junction ? junction->MoveWithConnectedEdges(nullptr, parameter, movedEdges, reshapeGroup) : E_NOINTERFACE;
  }
  movingJunctions.clear();
  return FAILED(hr) ? hr : S_OK;
}

HRESULT GeometricNetwork::ApplyMove(IUnknown* reshapeGroup, LONG kind, IUnknown* parameter, const MoveTrace& trace) {
  auto reshaped = InterfacePtr<ITransformGroupAccess>::ConstructQuery(reshapeGroup);
  if (!reshaped) return E_NOINTERFACE;
  InterfacePtr<ITransformGroupAccess> rigid;
  HRESULT hr = rigid.CreateInstance(CLSID_TransformGroup, nullptr, CLSCTX_INPROC_SERVER);
  if (FAILED(hr)) return hr;
  std::vector<moves_local::FeatureKey> taken;
  // A feature both reshaped and rigid leaves the reshape group: it is stored once, as moved.
  auto takeRigid = [&](LONG classId, LONG oid) -> HRESULT {
    const moves_local::FeatureKey key{classId, oid};
    if (std::find(taken.begin(), taken.end(), key) != taken.end()) return S_OK;
    taken.push_back(key);
    reshaped->Remove(classId, oid);  // absent: nothing reshaped it
    InterfacePtr<IGeometryClass> featureClass;
    InterfacePtr<IFeatureRow> feature;
    HRESULT step = ClassByID(classId, featureClass.Reset());
    if (SUCCEEDED(step)) step = featureClass->GetFeature(oid, feature.Reset());
    return FAILED(step) ? step : rigid->Add(classId, oid, feature.Get());
  };
  for (size_t k = 0; SUCCEEDED(hr) && k < trace.edges.size(); ++k)
    if (trace.edges[k].rigid) hr = takeRigid(trace.edges[k].classId, trace.edges[k].oid);
  for (size_t k = 0; SUCCEEDED(hr) && k < trace.junctions.size(); ++k)
    hr = takeRigid(trace.junctions[k].classId, trace.junctions[k].oid);
  if (SUCCEEDED(hr)) hr = ProcessTransformGroup(rigid.Get(), kind, parameter);
  return FAILED(hr) ? hr : ProcessTransformGroup(reshapeGroup, moves_local::kStore, nullptr);
}
