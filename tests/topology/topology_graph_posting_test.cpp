// Posting the topology graph's edits to the features, on a real file with the real engine: a graph
// built over stored features, its elements changed through the edges' and nodes' own operations
// (parents marked changed, the graph marked edited), Post inside an edit operation, then the
// features read back from the file in a fresh workspace. Also GetParentGeometry.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "com/error_codes.h"
#include "geometry/overlay.h"
#include "geometry/shape_codec.h"
#include "geometry/surface.h"
#include "graph_element_helpers.h"
#include "interfaces/editing.h"
#include "topology/topology_graph.h"
#include "topology_graph_fixture.h"

namespace topology_graph_posting_test {

using graph_element_test::Line;
using sqlite_test::As;
using sqlite_test::PendingError;
using topology_test::Rectangle;

using topology_graph_test::Polyline;

class TopologyGraphPostingTest : public topology_graph_test::TopologyGraphFixture {
 protected:
  // Stores the features, reopens the file, links the member classes to the topology (as opening
  // them through their dataset does, so that their stores record dirty areas), starts editing and
  // an edit operation (unless `editing` is false), and builds the graph over (0, 0)-(100, 100).
  void BuildOver(const std::vector<std::pair<LONG, InterfacePtr<IImportedGeometry>>>& features, bool editing = true) {
    for (const auto& [classId, shape] : features) Store(classId, shape);
    ASSERT_FALSE(HasFatalFailure());
    Reopen();
    for (const LONG classId : {parcelsId_, roadsId_, wellsId_})
      ASSERT_EQ(TheTopology().ReloadMemberSettings(Member(classId).Get()), S_OK) << Utf16ToUtf8(PendingError());
    if (editing) {
      ASSERT_EQ(Editing()->StartEditing(VARIANT_FALSE), S_OK) << Utf16ToUtf8(PendingError());
      ASSERT_EQ(Editing()->StartEditOperation(), S_OK) << Utf16ToUtf8(PendingError());
    }
    ASSERT_EQ(Graph().BuildCache(As<IImportedShape>(sqlite_test::Box(0, 0, 100, 100)).Get(), VARIANT_FALSE), S_OK)
        << Utf16ToUtf8(PendingError());
    manager_.Record().areas.clear();
  }
  InterfacePtr<IWorkspaceEditing> Editing() { return As<IWorkspaceEditing>(workspace_); }
  // Ends the operation and the session, saving, and reopens the file.
  void SaveAndReopen() {
    ASSERT_EQ(Editing()->StopEditOperation(), S_OK) << Utf16ToUtf8(PendingError());
    ASSERT_EQ(Editing()->StopEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
    Reopen();
  }

  // The live edge carrying exactly the features `objectIds` of `classId`.
  TopologyEdge* EdgeOf(LONG classId, std::vector<LONG> objectIds) {
    std::sort(objectIds.begin(), objectIds.end());
    for (TopologyEdge* edge : Graph().edges) {
      if (edge->IsDeletedEdge()) continue;
      std::vector<LONG> ids;
      for (const ParentRecord* parent : edge->parents)
        if (ClassIdOf(parent->Class()) == classId) ids.push_back(parent->objectId);
      std::sort(ids.begin(), ids.end());
      if (ids == objectIds && ids.size() == edge->parents.size()) return edge;
    }
    ADD_FAILURE() << "no edge";
    return nullptr;
  }
  // An edit as the graph's edits make it: the edge's new curve runs from its from node through
  // `via` to its to node; its parents are marked changed and the graph edited.
  void Reshape(TopologyEdge* edge, std::vector<std::pair<double, double>> via) {
    via.insert(via.begin(), {edge->fromNode->x, edge->fromNode->y});
    via.emplace_back(edge->toNode->x, edge->toNode->y);
    edge->SetCurve(graph_element_test::Line(via).Get());
    edge->MarkParentsChanged();
    Graph().flags |= TopologyGraph::kEdited;
  }

  InterfacePtr<IImportedGeometry> StoredShape(LONG classId, LONG objectId) {
    InterfacePtr<IFeatureRow> feature;
    EXPECT_EQ(Member(classId)->GetFeature(objectId, feature.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    InterfacePtr<IImportedGeometry> shape;
    if (feature) {
      EXPECT_EQ(feature->ShapeCopy(shape.Reset()), S_OK);
    }
    return shape;
  }
  double AreaOf(LONG classId, LONG objectId) {
    double area = 0;
    EXPECT_EQ(As<ISurfaceGeometry>(StoredShape(classId, objectId))->Area(&area), S_OK);
    return area;
  }
  // "x,y x,y ..." of a shape's vertices.
  static std::string Vertices(IImportedGeometry* shape) {
    const auto text = [](double x, double y) { return std::to_string(int(x)) + "," + std::to_string(int(y)); };
    if (auto point = InterfacePtr<IPointCoords>::ConstructQuery(shape)) {
      double x = 0, y = 0;
      point->QueryCoords(&x, &y);
      return text(x, y);
    }
    std::string list;
    auto vertices = As<IPointSequence>(shape);
    int32_t count = 0;
    EXPECT_EQ(vertices->PointCount(&count), S_OK);
    for (int32_t i = 0; i < count; ++i) {
      InterfacePtr<IPointCoords> point;
      double x = 0, y = 0;
      EXPECT_EQ(vertices->Point(i, point.Reset()), S_OK);
      point->QueryCoords(&x, &y);
      list += (i ? " " : "") + text(x, y);
    }
    return list;
  }
  static WKSEnvelope Box(IImportedGeometry* shape) {
    WKSEnvelope box{};
    EXPECT_EQ(shape->QueryWKSEnvelope(&box), S_OK);
    return box;
  }
  // The object IDs of the features whose stores recorded dirty areas since the build.
  std::vector<LONG> StoredSinceBuild() {
    std::vector<LONG> ids;
    for (const topology_test::RecordedArea& area : manager_.Record().areas) ids.push_back(area.objectId);
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
  }
};

TEST_F(TopologyGraphPostingTest, ASharedEdgeIsWrittenToBothParentsAndNothingElse) {
  BuildOver({{parcelsId_, Rectangle(0, 0, 10, 10)},
             {parcelsId_, Rectangle(10, 0, 20, 10)},
             {parcelsId_, Rectangle(50, 50, 60, 60)}});
  ASSERT_FALSE(HasFatalFailure());
  Reshape(EdgeOf(parcelsId_, {1, 2}), {{12, 5}});

  InterfacePtr<IImportedShape> changed;
  ASSERT_EQ(Graph().Post(changed.Reset()), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_FALSE(Graph().Has(TopologyGraph::kEdited | TopologyGraph::kPosting));
  for (auto n = Graph().parentTable.First(); n != Graph().parentTable.End(); n = Graph().parentTable.Step())
    EXPECT_FALSE(static_cast<ParentRecord*>(IdSkipList::ValueOf(n))->flags & ParentRecord::kChanged);
  const WKSEnvelope box = Box(changed.Get());
  EXPECT_EQ(std::vector<double>({box.XMin, box.YMin, box.XMax, box.YMax}), std::vector<double>({0, 0, 20, 10}));
  EXPECT_EQ(StoredSinceBuild(), (std::vector<LONG>{1, 2}));  // the third parcel is not rewritten

  // A second post without edits writes nothing and answers an empty extent.
  manager_.Record().areas.clear();
  ASSERT_EQ(Graph().Post(changed.Reset()), S_OK);
  VARIANT_BOOL empty = VARIANT_FALSE;
  EXPECT_EQ(changed->IsEmpty(&empty), S_OK);
  EXPECT_TRUE(empty);
  EXPECT_TRUE(manager_.Record().areas.empty());
  EXPECT_GT(Graph().edges.count, 0);  // the graph stays

  SaveAndReopen();
  EXPECT_NEAR(AreaOf(parcelsId_, 1), 110, 1e-9);  // the triangle (10,0) (12,5) (10,10) joins the first
  EXPECT_NEAR(AreaOf(parcelsId_, 2), 90, 1e-9);
  EXPECT_NEAR(AreaOf(parcelsId_, 3), 100, 1e-9);
  const WKSEnvelope first = Box(StoredShape(parcelsId_, 1).Get());
  EXPECT_EQ(first.XMax, 12);
}

TEST_F(TopologyGraphPostingTest, APointFeatureFollowsItsNodeAndTheExtentCoversBothPlaces) {
  BuildOver({{wellsId_, sqlite_test::Point(60, 80)}, {wellsId_, sqlite_test::Point(20, 20)}});
  ASSERT_FALSE(HasFatalFailure());
  TopologyNode* moved = nullptr;
  for (TopologyNode* node : Graph().nodes)
    if (!node->IsDeletedNode() && node->x == 60) moved = node;
  ASSERT_NE(moved, nullptr);
  moved->x = 70;
  moved->y = 90;
  moved->MarkParentsChanged();
  Graph().flags |= TopologyGraph::kEdited;

  InterfacePtr<IImportedShape> changed;
  ASSERT_EQ(Graph().Post(changed.Reset()), S_OK) << Utf16ToUtf8(PendingError());
  const WKSEnvelope box = Box(changed.Get());
  EXPECT_EQ(std::vector<double>({box.XMin, box.YMin, box.XMax, box.YMax}), std::vector<double>({60, 80, 70, 90}));
  EXPECT_EQ(StoredSinceBuild(), (std::vector<LONG>{1}));
  SaveAndReopen();
  EXPECT_EQ(Vertices(StoredShape(wellsId_, 1).Get()), "70,90");
  EXPECT_EQ(Vertices(StoredShape(wellsId_, 2).Get()), "20,20");
}

TEST_F(TopologyGraphPostingTest, ALineComesBackAsOnePathInTheOrderOfItsPartRecords) {
  // A well splits the road into two edges, each with a part record of the road.
  BuildOver({{roadsId_, Polyline({{50, 20}, {70, 20}})}, {wellsId_, sqlite_test::Point(60, 20)}});
  ASSERT_FALSE(HasFatalFailure());
  TopologyEdge* second = nullptr;
  for (TopologyEdge* edge : Graph().edges)
    if (!edge->IsDeletedEdge() && std::min(edge->fromNode->x, edge->toNode->x) == 60) second = edge;
  ASSERT_NE(second, nullptr);
  ASSERT_EQ(second->parts.size(), 1u);
  Reshape(second, {{65, 25}});
  // The second edge turned round, its part record saying so: the road comes out the same.
  ASSERT_EQ(second->ends->ReverseOrientation(), S_OK);
  std::swap(second->fromNode, second->toNode);
  second->parts[0]->reversed = second->parts[0]->reversed ? VARIANT_FALSE : VARIANT_TRUE;

  ASSERT_EQ(Graph().Post(nullptr), S_OK) << Utf16ToUtf8(PendingError());
  SaveAndReopen();
  EXPECT_EQ(Vertices(StoredShape(roadsId_, 1).Get()), "50,20 60,20 65,25 70,20");
}

TEST_F(TopologyGraphPostingTest, AParentWithoutAFeatureGetsANewOneAndKeepsItsRecord) {
  BuildOver({{parcelsId_, Rectangle(50, 50, 60, 60)}});
  ASSERT_FALSE(HasFatalFailure());
  TopologyEdge* ring = EdgeOf(parcelsId_, {1});
  ASSERT_NE(ring, nullptr);
  ParentRecord* fresh = Graph().InternParent(ring->parents[0]->featureClass, -1);
  ring->parents.push_back(fresh);
  fresh->flags |= ParentRecord::kChanged;
  Graph().flags |= TopologyGraph::kEdited;
  // The dirty-area double records no areas of rows (a new feature's): the class leaves the
  // topology out of its stores here.
  ASSERT_EQ(As<ITopologyMemberSettings>(Member(parcelsId_))->SetTopology(nullptr), S_OK);

  ASSERT_EQ(Graph().Post(nullptr), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(fresh->objectId, 2);  // the record the edge holds, re-keyed
  EXPECT_EQ(Graph().FindParent(fresh->featureClass, 2), fresh);
  EXPECT_EQ(Graph().FindParent(fresh->featureClass, -1), nullptr);
  SaveAndReopen();
  EXPECT_NEAR(AreaOf(parcelsId_, 2), 100, 1e-9);
}

TEST_F(TopologyGraphPostingTest, AFailingStoreStopsThePostAndEmptiesTheGraph) {
  // Outside an edit session the stores go straight to the file, where a trigger refuses to change
  // the second parcel.
  BuildOver({{parcelsId_, Rectangle(0, 0, 10, 10)}, {parcelsId_, Rectangle(10, 0, 20, 10)}}, false);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_EQ(FileRows("CREATE TRIGGER refuse BEFORE UPDATE ON Parcels WHEN OLD.OBJECTID = 2 "
                     "BEGIN SELECT RAISE(ABORT, 'refused'); END"),
            std::vector<std::string>{});
  Reshape(EdgeOf(parcelsId_, {1, 2}), {{12, 5}});
  InterfacePtr<IImportedShape> changed;
  const HRESULT hr = Graph().Post(changed.Reset());
  EXPECT_TRUE(FAILED(hr)) << std::hex << hr;
  EXPECT_TRUE(changed);  // handed out whatever follows
  EXPECT_EQ(Graph().edges.count + Graph().nodes.count, 0);
  EXPECT_EQ(Graph().parentTable.Count(), 0);
  EXPECT_FALSE(Graph().Has(TopologyGraph::kPosting | TopologyGraph::kEdited));
  Reopen();
  EXPECT_NEAR(AreaOf(parcelsId_, 1), 110, 1e-9);  // written before the failure
  EXPECT_NEAR(AreaOf(parcelsId_, 2), 100, 1e-9);
}

TEST_F(TopologyGraphPostingTest, GetParentGeometryRebuildsAFeatureFromTheGraph) {
  BuildOver({{parcelsId_, Rectangle(0, 0, 10, 10)},
             {parcelsId_, Rectangle(10, 0, 20, 10)},
             {roadsId_, Polyline({{50, 20}, {70, 20}})},
             {wellsId_, sqlite_test::Point(60, 20)}});
  ASSERT_FALSE(HasFatalFailure());
  Reshape(EdgeOf(parcelsId_, {1, 2}), {{12, 5}});
  const struct {
    LONG classId, objectId;
    const char* vertices;  // null: only the area is checked
    double area;
  } cases[] = {{parcelsId_, 1, nullptr, 110}, {parcelsId_, 2, nullptr, 90},
               {roadsId_, 1, "50,20 60,20 70,20", 0}, {wellsId_, 1, "60,20", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.classId) + "/" + std::to_string(c.objectId));
    InterfacePtr<IImportedGeometry> shape;
    ASSERT_EQ(Graph().GetParentGeometry(Member(c.classId).Get(), c.objectId, shape.Reset()), S_OK);
    InterfacePtr<ISpatialReference> reference;
    EXPECT_EQ(shape->SpatialReference(reference.Reset()), S_OK);
    EXPECT_TRUE(reference.EqualIdentity(Graph().spatialReference.Get()));
    if (c.vertices) {
      EXPECT_EQ(Vertices(shape.Get()), c.vertices);
    } else {
      double area = 0;
      EXPECT_EQ(As<ISurfaceGeometry>(shape)->Area(&area), S_OK);
      EXPECT_NEAR(area, c.area, 1e-9);
    }
  }
  InterfacePtr<IImportedGeometry> none = sqlite_test::Point(0, 0);
  EXPECT_EQ(Graph().GetParentGeometry(Member(parcelsId_).Get(), 99, none.Reset()), S_FALSE);
  EXPECT_FALSE(none);
  EXPECT_EQ(Graph().GetParentGeometry(Member(parcelsId_).Get(), 1, nullptr), E_POINTER);
  EXPECT_TRUE(manager_.Record().areas.empty());  // nothing written
}

// ---- True arcs through the graph ----

// The shape's content as the geometry library holds it.
geometry::Shape ContentOf(IImportedGeometry* shape) {
  int32_t size = 0;
  EXPECT_EQ(As<IShapeBuffer>(shape)->Size(&size), S_OK);
  std::vector<uint8_t> buffer(static_cast<size_t>(size));
  EXPECT_EQ(As<IShapeBuffer>(shape)->Export(buffer.data(), &size), S_OK);
  geometry::Shape content(kGeometryNull);
  EXPECT_EQ(geometry::DecodeShape(buffer.data(), buffer.size(), &content), S_OK);
  return content;
}

// Two lots share a half circle about (10, 5) from (10, 0) to (10, 10), bulging east: L1 (0,0)-(10,10)
// with the half disc, L2 (10,0)-(20,10) without it; together the rectangle (0,0)-(20,10).
constexpr double kHalfDisc = 12.5 * 3.14159265358979323846;
InterfacePtr<IImportedGeometry> WestLot() {
  return sqlite_test::ArcPolygon({{{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}}}, {{2, false, 10, 5}});
}
InterfacePtr<IImportedGeometry> EastLot() {
  return sqlite_test::ArcPolygon({{{10, 0}, {10, 10}, {20, 10}, {20, 0}, {10, 0}}}, {{0, true, 10, 5}});
}

// Two lots share the edge from (10, 0) straight up to (10, 10) and on along a half circle about
// (10, 15), bulging east, to (10, 20); together the rectangle (0,0)-(20,20).
InterfacePtr<IImportedGeometry> TallWestLot() {
  return sqlite_test::ArcPolygon({{{0, 0}, {0, 20}, {10, 20}, {10, 10}, {10, 0}, {0, 0}}}, {{2, false, 10, 15}});
}
InterfacePtr<IImportedGeometry> TallEastLot() {
  return sqlite_test::ArcPolygon({{{10, 0}, {10, 10}, {10, 20}, {20, 20}, {20, 0}, {10, 0}}}, {{1, true, 10, 15}});
}

class TopologyGraphArcTest : public TopologyGraphPostingTest {
 protected:
  double Area(IImportedGeometry* shape) {
    double area = 0;
    EXPECT_EQ(As<ISurfaceGeometry>(shape)->Area(&area), S_OK);
    return area;
  }
  // The lots tile `total` (NaN: their union's area): areas `areas` (NaN: not checked), no overlap,
  // each ring simple (its area kept by simplifying a copy), and each with `arcs` arcs. Areas are
  // measured on arcs cut into chords within 1e-4 of their radius: 1e-2 off at most here; an overlap
  // of the same chords is none.
  void ExpectTiling(const std::vector<InterfacePtr<IImportedGeometry>>& lots, const std::vector<double>& areas,
                    double total, const std::vector<size_t>& arcs) {
    ASSERT_FALSE(lots.empty());
    double sum = 0;
    for (size_t i = 0; i < lots.size(); ++i) {
      SCOPED_TRACE("lot " + std::to_string(i + 1));
      ASSERT_TRUE(lots[i]);
      const double area = Area(lots[i].Get());
      sum += area;
      if (!std::isnan(areas[i])) {
        EXPECT_NEAR(area, areas[i], 1e-2);
      }
      EXPECT_EQ(ContentOf(lots[i].Get()).arcs.size(), arcs[i]);
      InterfacePtr<IUnknown> copy;
      ASSERT_EQ(As<IDuplicable>(lots[i])->Duplicate(copy.Reset()), S_OK);
      ASSERT_EQ(As<IPolygonShape>(copy)->Simplify(), S_OK);
      EXPECT_NEAR(Area(As<IImportedGeometry>(copy).Get()), area, 1e-2) << "not simple";
      for (size_t j = i + 1; j < lots.size(); ++j) {
        InterfacePtr<IImportedGeometry> overlap;
        ASSERT_EQ(As<IGeometryOverlay>(lots[i])->Intersect(lots[j].Get(), kDimension2, overlap.Reset()), S_OK);
        EXPECT_NEAR(Area(overlap.Get()), 0, 1e-6) << "overlaps lot " << j + 1;
      }
    }
    if (std::isnan(total)) {
      InterfacePtr<IImportedGeometry> all = lots[0];
      for (size_t i = 1; i < lots.size(); ++i) {
        InterfacePtr<IImportedGeometry> joined;
        ASSERT_EQ(As<IGeometryOverlay>(all)->Union(lots[i].Get(), joined.Reset()), S_OK);
        all = joined;
      }
      total = Area(all.Get());
    }
    EXPECT_NEAR(sum, total, 1e-2);
  }
  std::vector<InterfacePtr<IImportedGeometry>> StoredLots(LONG count) {
    std::vector<InterfacePtr<IImportedGeometry>> lots;
    for (LONG id = 1; id <= count; ++id) lots.push_back(StoredShape(parcelsId_, id));
    return lots;
  }
  TopologyNode* NodeAt(double x, double y) {
    for (TopologyNode* node : Graph().nodes)
      if (!node->IsDeletedNode() && std::abs(node->x - x) < 1e-9 && std::abs(node->y - y) < 1e-9) return node;
    ADD_FAILURE() << "no node at " << x << "," << y;
    return nullptr;
  }
  // Selects the node at (x, y) and moves it to (toX, toY).
  HRESULT MoveNodeAt(double x, double y, double toX, double toY, VARIANT_BOOL stretchWhole = VARIANT_FALSE) {
    TopologyNode* node = NodeAt(x, y);
    if (!node) return E_FAIL;
    VARIANT_BOOL changed = VARIANT_FALSE;
    EXPECT_EQ(Graph().SelectElement(1, node, &changed), S_OK);
    return Graph().MoveNode(node, As<IPointCoords>(sqlite_test::Point(toX, toY)).Get(), stretchWhole);
  }
};

TEST_F(TopologyGraphArcTest, AnArcNobodyEditedIsPostedAndRebuiltAsAnArc) {
  // A third lot on top; its corner (20, 10) with the east lot moves east: both are rewritten, the
  // half circle untouched.
  BuildOver({{parcelsId_, WestLot()}, {parcelsId_, EastLot()}, {parcelsId_, Rectangle(0, 10, 20, 20)}});
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_EQ(MoveNodeAt(20, 10, 22, 10), S_OK) << Utf16ToUtf8(PendingError());
  const std::vector<double> areas{100 + kHalfDisc, 110 - kHalfDisc, 210};
  std::vector<InterfacePtr<IImportedGeometry>> rebuilt(3);
  for (LONG id : {1, 2, 3})
    ASSERT_EQ(Graph().GetParentGeometry(Member(parcelsId_).Get(), id, rebuilt[id - 1].Reset()), S_OK);
  ExpectTiling(rebuilt, areas, 420, {1, 1, 0});
  ASSERT_EQ(Graph().Post(nullptr), S_OK) << Utf16ToUtf8(PendingError());
  SaveAndReopen();
  ExpectTiling(StoredLots(3), areas, 420, {1, 1, 0});
  EXPECT_EQ(ContentOf(StoredShape(parcelsId_, 2).Get()).points.size(), 5u);  // the four corners, closed
}

TEST_F(TopologyGraphArcTest, AnArcFollowsItsMovedEndNodeOrTheMoveIsRefused) {
  // The half circle keeps its direction at (10, 0): moved from (10, 10) to (10, 9) it is the half
  // circle about (10, 4.5). Moved up to (10, 11) instead, the east lot's top edge from (20, 10) turns
  // down into the disc of the half circle about (10, 5.5): the move is refused.
  const double halfDisc = 0.5 * 3.14159265358979323846 * 4.5 * 4.5;
  BuildOver({{parcelsId_, WestLot()}, {parcelsId_, EastLot()}});
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(MoveNodeAt(10, 10, 10, 11), kCannotRebuildPolygons);
  EXPECT_NE(Utf16ToUtf8(PendingError()).find("arc"), std::string::npos);
  EXPECT_EQ(Graph().edges.count, 0);  // emptied: the client builds it again
  ASSERT_EQ(Graph().BuildCache(As<IImportedShape>(sqlite_test::Box(0, 0, 100, 100)).Get(), VARIANT_FALSE), S_OK);
  ASSERT_EQ(MoveNodeAt(10, 10, 10, 9), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(Graph().Post(nullptr), S_OK) << Utf16ToUtf8(PendingError());
  SaveAndReopen();
  ExpectTiling(StoredLots(2), {95 + halfDisc, 95 - halfDisc}, 190, {1, 1});
}

TEST_F(TopologyGraphArcTest, AnArcSplitAtANodeThatMovesKeepsBothHalvesAsArcs) {
  // A node at the half circle's east point (15, 5) splits it into two quarter arcs; the node moves
  // east by one. Each quarter keeps its level direction at (10, 0) or (10, 10): arcs of radius 6.1
  // about (10, 6.1) and (10, 3.9).
  BuildOver({{parcelsId_, WestLot()}, {parcelsId_, EastLot()}});
  ASSERT_FALSE(HasFatalFailure());
  TopologyEdge* arc = EdgeOf(parcelsId_, {1, 2});
  ASSERT_NE(arc, nullptr);
  InterfacePtr<IGraphEdge> first, second;
  InterfacePtr<IGraphNode> middle;
  ASSERT_EQ(Graph().SplitEdgeAtPoint(arc, As<IPointCoords>(sqlite_test::Point(15, 5)).Get(), 0.001, first.Reset(),
                                     middle.Reset(), second.Reset()),
            S_OK)
      << Utf16ToUtf8(PendingError());
  ASSERT_EQ(MoveNodeAt(15, 5, 16, 5), S_OK) << Utf16ToUtf8(PendingError());
  // The bulge: the triangle (10,0) (16,5) (10,10) and two circle segments over chords of sqrt(61).
  const double angle = 2 * std::asin(std::sqrt(61.0) / 12.2);
  const double bulge = 30 + 2 * 6.1 * 6.1 / 2 * (angle - std::sin(angle));
  std::vector<InterfacePtr<IImportedGeometry>> rebuilt(2);
  for (LONG id : {1, 2})
    ASSERT_EQ(Graph().GetParentGeometry(Member(parcelsId_).Get(), id, rebuilt[id - 1].Reset()), S_OK);
  ExpectTiling(rebuilt, {100 + bulge, 100 - bulge}, 200, {2, 2});
  ASSERT_EQ(Graph().Post(nullptr), S_OK) << Utf16ToUtf8(PendingError());
  SaveAndReopen();
  ExpectTiling(StoredLots(2), {100 + bulge, 100 - bulge}, 200, {2, 2});
}

TEST_F(TopologyGraphArcTest, ReshapeAndStretchOfASharedEdgeKeepTheArcTheyLeaveWhole) {
  const double westArea = 200 + kHalfDisc, eastArea = 200 - kHalfDisc, nan = std::nan("");
  // Reshaped across its straight part, the shared edge takes the triangle (10, 11/3) (12, 5)
  // (10, 19/3) into the west lot and keeps its half circle.
  BuildOver({{parcelsId_, TallWestLot()}, {parcelsId_, TallEastLot()}});
  ASSERT_FALSE(HasFatalFailure());
  VARIANT_BOOL reshaped = VARIANT_FALSE;
  ASSERT_EQ(Graph().ReshapeEdge(EdgeOf(parcelsId_, {1, 2}), Polyline({{9, 3}, {12, 5}, {9, 7}}).Get(), &reshaped), S_OK)
      << Utf16ToUtf8(PendingError());
  EXPECT_TRUE(reshaped);
  Graph().flags |= TopologyGraph::kEdited;
  ASSERT_EQ(Graph().Post(nullptr), S_OK) << Utf16ToUtf8(PendingError());
  ExpectTiling(StoredLots(2), {westArea + 8.0 / 3, eastArea - 8.0 / 3}, 400, {1, 1});

  // Moved from (10, 20) to (12, 22) stretching whole edges, the shared edge carries its half circle
  // along.
  ASSERT_EQ(Graph().BuildCache(As<IImportedShape>(sqlite_test::Box(0, 0, 100, 100)).Get(), VARIANT_FALSE), S_OK);
  ASSERT_EQ(MoveNodeAt(10, 20, 12, 22, VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(Graph().Post(nullptr), S_OK) << Utf16ToUtf8(PendingError());
  SaveAndReopen();
  ExpectTiling(StoredLots(2), {nan, nan}, nan, {1, 1});
}

// Lots a twentieth of the size of those above share the half circle about (0.5, 0.25). Their node
// (0.5, 0.5) moves down to (0.5, 0.49), which the arc can follow; a well at (0.5, 0.58) lies within
// ten tolerances (0.1) of that point, and the snap onto it would take the arc's end up, where the east
// lot's top edge turns into the arc's disc: refused as the move is. Moved to (0.5, 0.45) instead, the
// node snaps onto the well at (0.5, 0.36) and the arc follows it down.
TEST_F(TopologyGraphArcTest, ASnappedMoveIsRefusedWhereTheArcWouldCrossAnotherEdge) {
  const auto westLot =
      sqlite_test::ArcPolygon({{{0, 0}, {0, 0.5}, {0.5, 0.5}, {0.5, 0}, {0, 0}}}, {{2, false, 0.5, 0.25}});
  const auto eastLot =
      sqlite_test::ArcPolygon({{{0.5, 0}, {0.5, 0.5}, {1, 0.5}, {1, 0}, {0.5, 0}}}, {{0, true, 0.5, 0.25}});
  BuildOver({{parcelsId_, westLot},
             {parcelsId_, eastLot},
             {wellsId_, As<IImportedGeometry>(sqlite_test::Point(0.5, 0.58))},
             {wellsId_, As<IImportedGeometry>(sqlite_test::Point(0.5, 0.36))}});
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(MoveNodeAt(0.5, 0.5, 0.5, 0.49), kCannotRebuildPolygons);
  EXPECT_NE(Utf16ToUtf8(PendingError()).find("arc"), std::string::npos);
  EXPECT_EQ(Graph().edges.count, 0);  // emptied: the client builds it again
  ASSERT_EQ(Graph().BuildCache(As<IImportedShape>(sqlite_test::Box(0, 0, 100, 100)).Get(), VARIANT_FALSE), S_OK);
  ASSERT_EQ(MoveNodeAt(0.5, 0.5, 0.5, 0.45), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(Graph().Post(nullptr), S_OK) << Utf16ToUtf8(PendingError());
  SaveAndReopen();
  // The outline loses the triangle (0, 0.5) (0.5, 0.36) (1, 0.5); the half disc of radius 0.18 passes
  // from the east lot to the west one.
  const double halfDisc = 0.5 * 3.14159265358979323846 * 0.18 * 0.18;
  ExpectTiling(StoredLots(2), {0.215 + halfDisc, 0.215 - halfDisc}, 0.43, {1, 1});
}

}  // namespace topology_graph_posting_test
