// The graph-cache session over a real topology's features on a real file with the real engine, into
// a recording element receiver: the edges and nodes of an extent with their parents, sides and
// curves, the element IDs the session numbers, the engine statuses it maps and the failures of its
// receiver.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "com/error_codes.h"
#include "geometry/shape_codec.h"
#include "test_support/engine_harness.h"
#include "topoengine/gk_engine.h"
#include "topology/graph_cache_session.h"
#include "graph_element_helpers.h"
#include "topology_graph_fixture.h"

namespace graph_cache_session_test {

using sqlite_test::As;
using sqlite_test::Create;
using sqlite_test::PendingError;
using topology_test::Rectangle;

// Records what one build hands it, each element as a line of text; AddElement fails with `failure`
// from element number `failAt` (from 1) on.
class RecordingReceiver final : public TopologyElementReceiver {
 public:
  explicit RecordingReceiver(std::vector<std::pair<uintptr_t, std::string>> classNames)
      : classNames(std::move(classNames)) {}

  HRESULT BeginBuild(IImportedShape* extent) override {
    ++begun;
    WKSEnvelope box{};
    EXPECT_EQ(extent->QueryWKSEnvelope(&box), S_OK);
    extentText = Coordinates(box.XMin, box.YMin) + " " + Coordinates(box.XMax, box.YMax);
    elements.clear();
    return S_OK;
  }
  HRESULT AddElement(const GraphRestoration& element) override {
    if (failAt > 0 && int(elements.size()) + 1 >= failAt) return failure;
    elements.push_back(Describe(element));
    return S_OK;
  }
  HRESULT EndBuild() override {
    ++ended;
    return S_OK;
  }

  std::vector<std::string> Sorted() const {
    std::vector<std::string> sorted = elements;
    std::sort(sorted.begin(), sorted.end());
    return sorted;
  }

  int begun = 0, ended = 0;
  int failAt = 0;
  HRESULT failure = E_ABORT;
  std::string extentText;
  std::vector<std::string> elements;

 private:
  static std::string Coordinates(double x, double y) {
    char text[64];
    std::snprintf(text, sizeof(text), "%g,%g", x, y);
    return text;
  }
  std::string Features(const std::vector<GraphFeatureRef>& features) const {
    std::string text;
    for (const GraphFeatureRef& feature : features) {
      std::string name = "?";
      for (const auto& [identity, className] : classNames)
        if (identity == feature.featureClass) name = className;
      text += " " + name + std::to_string(feature.objectId);
    }
    return text;
  }
  // "edge|node x,y x,y ... [arcs n] parents ... | left ... | right ..."
  std::string Describe(const GraphRestoration& element) const {
    int32_t size = 0;
    EXPECT_EQ(As<IShapeBuffer>(element.geometry)->Size(&size), S_OK);
    std::vector<uint8_t> buffer(size_t(size), 0);
    EXPECT_EQ(As<IShapeBuffer>(element.geometry)->Export(buffer.data(), &size), S_OK);
    geometry::Shape shape(kGeometryPolyline);
    EXPECT_EQ(geometry::DecodeShape(buffer.data(), size_t(size), &shape), S_OK);
    std::string text = shape.type == kGeometryPoint ? "node" : "edge";
    for (const geometry::Vertex& vertex : shape.points) text += " " + Coordinates(vertex.x, vertex.y);
    if (!shape.arcs.empty()) text += " arcs " + std::to_string(shape.arcs.size());
    return text + " |" + Features(element.parents) + " | left" + Features(element.sideOne) + " | right" +
           Features(element.sideTwo);
  }

  std::vector<std::pair<uintptr_t, std::string>> classNames;
};

// The topology of Parcels, Roads and Wells of the graph tests; the session is made by hand.
class GraphCacheSessionTest : public topology_graph_test::TopologyGraphFixture {
 protected:
  // The members, the receiver naming them, and a session over the extent (0, 0)-(100, 100).
  void MakeSession() {
    std::vector<InterfacePtr<IGeometryClass>> members;
    std::vector<std::pair<uintptr_t, std::string>> names;
    for (const auto& [id, name] : {std::pair{parcelsId_, "P"}, std::pair{roadsId_, "R"}, std::pair{wellsId_, "W"}}) {
      members.push_back(Member(id));
      names.emplace_back(reinterpret_cast<uintptr_t>(members.back().Get()), name);
    }
    receiver_ = std::make_unique<RecordingReceiver>(std::move(names));
    InterfacePtr<ISpatialReference> reference;
    ASSERT_EQ(As<ISpatialExtentSource>(members[0])->SpatialReference(reference.Reset()), S_OK);
    session_ = std::make_unique<GraphCacheSession>(reference.Get(), std::move(members),
                                                   EngineParams("BuildTopologyCache", parcelsId_), receiver_.get());
    session_->SetExtent(As<IImportedShape>(sqlite_test::Box(0, 0, 100, 100)).Get());
  }

  // A polyline of `points`, the segments starting at `arcVertices` quarter arcs about the origin.
  static InterfacePtr<IImportedGeometry> PolylineOf(const std::vector<std::pair<double, double>>& points,
                                                    const std::vector<int32_t>& arcVertices = {}) {
    return As<IImportedGeometry>(graph_element_test::Line(points, arcVertices));
  }

  std::unique_ptr<RecordingReceiver> receiver_;
  std::unique_ptr<GraphCacheSession> session_;
};

TEST_F(GraphCacheSessionTest, EdgesAndNodesComeWithParentsSidesAndCurves) {
  // Two parcels sharing the boundary x = 10; a straight road; a road from (70, 50) to (50, 0), then a
  // quarter arc of radius 50 about the origin to (0, 50); a well inside the extent and one outside.
  StoreFeature(Member(parcelsId_).Get(), Rectangle(0, 0, 10, 10).Get());
  StoreFeature(Member(parcelsId_).Get(), Rectangle(10, 0, 20, 10).Get());
  StoreFeature(Member(roadsId_).Get(), PolylineOf({{30, 0}, {40, 0}}).Get());
  StoreFeature(Member(roadsId_).Get(), PolylineOf({{70, 50}, {50, 0}, {0, 50}}, {1}).Get());
  StoreFeature(Member(wellsId_).Get(), sqlite_test::Point(60, 80).Get());
  StoreFeature(Member(wellsId_).Get(), sqlite_test::Point(200, 200).Get());
  ASSERT_FALSE(HasFatalFailure());
  Reopen();
  MakeSession();
  ASSERT_FALSE(HasFatalFailure());

  ASSERT_EQ(session_->Run(), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(receiver_->begun, 1);
  EXPECT_EQ(receiver_->ended, 1);
  EXPECT_EQ(receiver_->extentText, "0,0 100,100");
  EXPECT_EQ(receiver_->Sorted(), (std::vector<std::string>{
                                     "edge 0,50 50,0 70,50 arcs 1 | R2 | left | right",
                                     "edge 10,0 0,0 0,10 10,10 | P1 | left | right P1",
                                     "edge 10,0 10,10 | P1 P2 | left P1 | right P2",
                                     "edge 10,0 20,0 20,10 10,10 | P2 | left P2 | right",
                                     "edge 30,0 40,0 | R1 | left | right",
                                     "node 0,50 | | left | right",
                                     "node 10,0 | | left | right",
                                     "node 10,10 | | left | right",
                                     "node 30,0 | | left | right",
                                     "node 40,0 | | left | right",
                                     "node 60,80 | W1 | left | right",
                                     "node 70,50 | | left | right",
                                 }));
  // Every element had an ID from the session, counted from 0.
  EXPECT_EQ(session_->NextFeatureId(), int32_t(receiver_->elements.size()));
}

TEST_F(GraphCacheSessionTest, TheRetrievalsStatusIsMapped) {
  MakeSession();
  ASSERT_FALSE(HasFatalFailure());
  // The build is bracketed whatever the engine answers.
  CheckEngineStatuses(
      [&] {
        receiver_->begun = receiver_->ended = 0;
        return session_->Run();
      },
      [&] {
        EXPECT_EQ(receiver_->begun, 1);
        EXPECT_EQ(receiver_->ended, 1);
      });
  session_->SetExtent(nullptr);
  EXPECT_EQ(session_->Run(), E_FAIL);
}

TEST_F(GraphCacheSessionTest, AFailingReceiverEndsTheRetrieval) {
  StoreFeature(Member(roadsId_).Get(), PolylineOf({{30, 0}, {40, 0}}).Get());
  StoreFeature(Member(wellsId_).Get(), sqlite_test::Point(60, 80).Get());
  ASSERT_FALSE(HasFatalFailure());
  MakeSession();
  ASSERT_FALSE(HasFatalFailure());
  receiver_->failAt = 2;
  SetErrorInfo(0, nullptr);
  EXPECT_EQ(session_->Run(), kTopologyEngineFailure);
  EXPECT_NE(Utf16ToUtf8(PendingError()).find("error id: -2147467260"), std::string::npos);  // E_ABORT
  EXPECT_EQ(receiver_->elements.size(), 1u);
  EXPECT_EQ(receiver_->ended, 1);
  // The next run starts afresh and hands out everything.
  receiver_->failAt = 0;
  ASSERT_EQ(session_->Run(), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(receiver_->elements.size(), 4u);
}

}  // namespace graph_cache_session_test
