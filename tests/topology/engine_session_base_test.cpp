// The topology engine holds one conversation at a time: every session is made, run and freed under
// EngineConversationMutex. A validation waits for a conversation under way before it touches the
// engine's shared state; two threads, each validating and building the graph of its own topology in
// its own geodatabase file, take turns and both find what a lone thread finds.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "com/class_ids.h"
#include "geometry/envelope.h"
#include "geometry/parts.h"
#include "geometry/spatial_reference.h"
#include "interfaces/datasets.h"
#include "interfaces/topology.h"
#include "sqlite/sqlite_workspace.h"
#include "test_support/geodatabase.h"
#include "test_support/sqlite_fixture.h"
#include "topology/engine_session_base.h"
#include "topology/feature_adapter.h"
#include "topology_fixture.h"

namespace engine_session_base_test {

using sqlite_test::As;
using sqlite_test::Create;
using topology_test::Rectangle;

// A geodatabase of its own with the polygon class Squares: a row of squares, each overlapping the
// next, and the topology Squares_Topology over it with the rule "must not overlap".
class SquaresFile {
 public:
  static constexpr int kSquares = 12;

  // Builds everything; false (with a failure noted) when a step failed.
  bool Build() {
    if (!file_.workspace) return false;
    auto reference = Create<ISpatialReference>(CLSID_SpatialReference);
    EXPECT_EQ(As<ISpatialReferencePrecision>(reference)->SetXYOriginAndUnits(-1000, -1000, 1000), S_OK);
    InterfacePtr<IFeatureDataset> dataset;
    InterfacePtr<IGeometryClass> squares;
    auto* workspace = dynamic_cast<SqliteWorkspace*>(file_.workspace.Get());
    if (!workspace || workspace->CreateFeatureDataset(BString(u"Land"), reference.Get(), dataset.Reset()) != S_OK ||
        dataset->CreateFeatureClassInDataset(BString(u"Squares"), As<IFieldListEdit>(sqlite_test::ShapeFields(kGeometryPolygon)).Get(),
                                             nullptr, nullptr, 1, BString(u"SHAPE"), nullptr, squares.Reset()) != S_OK)
      return false;
    for (int i = 0; i < kSquares; ++i) {
      InterfacePtr<IFeatureRow> feature;
      if (squares->CreateFeature(feature.Reset()) != S_OK ||
          feature->SetShape(Rectangle(10.0 * i, 0, 10.0 * i + 12, 10).Get()) != S_OK ||
          As<IStoredRow>(feature)->Store() != S_OK)
        return false;
    }
    LONG classId = -1;
    auto rule = Create<ITopologyRuleDefinition>(CLSID_TopologyRule);
    return As<IDatasetTopologies>(dataset)->CreateTopologyInDataset(BString(u"Squares_Topology"), 0.01, 1000, nullptr,
                                                                   topology_.Reset()) == S_OK &&
           topology_->AddClass(squares.Get(), 5, 1, 1, VARIANT_FALSE) == S_OK &&
           squares->ObjectClassID(&classId) == S_OK && rule->SetTopologyRuleType(3) == S_OK &&
           rule->SetOriginClassID(classId) == S_OK &&
           As<ITopologyRuleCollection>(topology_)->AddRule(rule.Get()) == S_OK;
  }

  // Marks everything dirty, validates it and builds the graph over it: the polygon errors found
  // and the graph's edges, or -1 for a failed step.
  std::pair<LONG, LONG> ValidateAndBuildGraph() {
    auto everything = As<IImportedShape>(sqlite_test::Box(-1, -1, 10.0 * kSquares + 13, 11));
    InterfacePtr<IImportedShape> validated;
    InterfacePtr<IUnknown> graph;
    InterfacePtr<IGeometryClass> errors;
    InterfacePtr<IGraphEdgeEnumerator> edges;
    LONG errorCount = -1, edgeCount = -1;
    if (As<ITopologyDirtyAreas>(topology_)->MarkAreaDirty(As<IImportedGeometry>(everything).Get()) != S_OK ||
        topology_->ValidateArea(everything.Get(), validated.Reset()) != S_OK ||
        As<ITopologyErrorStore>(topology_)->GetErrorTable(4, errors.Reset()) != S_OK ||
        As<IRowTable>(errors)->RowCount(nullptr, &errorCount) != S_OK ||
        topology_->GetTopologyGraph(graph.Reset()) != S_OK ||
        As<IGraphCache>(graph)->BuildCache(everything.Get(), VARIANT_FALSE) != S_OK ||
        As<IGraphCache>(graph)->GetEdges(edges.Reset()) != S_OK || edges->GetCount(&edgeCount) != S_OK)
      return {-1, -1};
    return {errorCount, edgeCount};
  }

 private:
  test_support::ScratchGeodatabase file_;
  InterfacePtr<ITopologyDataset> topology_;
};

// While one conversation holds the engine (here the test's thread, with an entry of its own in the
// feature adapter's registry), another thread's validation waits before it makes its session,
// which would empty the registry, and then runs in full.
TEST(EngineConversationTest, AValidationWaitsForTheConversationUnderWay) {
  SquaresFile file;
  ASSERT_TRUE(file.Build()) << Utf16ToUtf8(sqlite_test::PendingError());
  std::atomic<bool> done{false};
  std::pair<LONG, LONG> found{-1, -1};
  {
    std::unique_lock<std::recursive_mutex> conversation(EngineConversationMutex());
    FeatureAdapterRegistry().Add({0, nullptr, 1, 0, 0, false});
    std::thread other([&] {
      found = file.ValidateAndBuildGraph();
      done = true;
    });
    for (int wait = 0; wait < 100 && FeatureAdapterRegistry().Count() == 1 && !done; ++wait)
      std::this_thread::sleep_for(std::chrono::milliseconds(15));
    EXPECT_EQ(FeatureAdapterRegistry().Count(), 1);
    EXPECT_FALSE(done);
    FeatureAdapterRegistry().Clear();
    conversation.unlock();
    other.join();
  }
  EXPECT_EQ(FeatureAdapterRegistry().Count(), 0) << "a finished conversation leaves nothing registered";
  EXPECT_EQ(found.first, SquaresFile::kSquares - 1);
  EXPECT_GT(found.second, 0);
}

TEST(EngineConversationTest, TwoTopologiesOnTwoThreadsTakeTurnsWithTheEngine) {
  SquaresFile files[2];
  for (SquaresFile& file : files) ASSERT_TRUE(file.Build()) << Utf16ToUtf8(sqlite_test::PendingError());
  const std::pair<LONG, LONG> alone = files[0].ValidateAndBuildGraph();
  ASSERT_EQ(alone.first, SquaresFile::kSquares - 1);
  ASSERT_GT(alone.second, 0);

  constexpr int kRounds = 10;
  std::vector<std::pair<LONG, LONG>> found[2];
  std::vector<std::thread> threads;
  for (int t = 0; t < 2; ++t)
    threads.emplace_back([&, t] {
      for (int round = 0; round < kRounds; ++round) found[t].push_back(files[t].ValidateAndBuildGraph());
    });
  for (std::thread& thread : threads) thread.join();
  const std::vector<std::pair<LONG, LONG>> expected(kRounds, alone);
  for (int t = 0; t < 2; ++t) EXPECT_EQ(found[t], expected) << "thread " << t;
}

}  // namespace engine_session_base_test
