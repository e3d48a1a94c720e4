/*
 * Drives the GK_ entry points as a caller would, with an EngineHarness supplying the callbacks and
 * logging them. A typical test adds classes, opens the graph, clears the log, makes one call and
 * then compares the status, the order of callbacks and the features still held. Scripts on the
 * harness make a chosen callback fail or throw, while the engine's test hooks force distress or a
 * status from inside. The graph and those hooks outlast a single call, so the fixture closes and
 * clears them after every test.
 */
#include "topoengine/gk_engine.h"

#include <gtest/gtest.h>

#include <cmath>

#include "test_support/engine_harness.h"

namespace gk_engine_test {

using test_support::EngineHarness;
using test_support::HarnessErrorInfo;
using test_support::LineBuffer;
using test_support::PointBuffer;
using test_support::RectangleBuffer;
using Calls = std::vector<std::string>;

constexpr GK_Status kOk{0, 0};
constexpr GK_Status kCancelled{0, int32_t(0x80041976)};
constexpr GK_Status kMemoryConsumed{0, int32_t(0x80041975)};
constexpr GK_Status kThrew{GK_KIND_CALLBACK, GK_ERROR_CALLBACK_THREW};

class GkEngine : public ::testing::Test {
 protected:
  // The graph is closed before the counts are checked, because the class array is only given back
  // during the close. The hooks are set through free functions, not on the harness, and would
  // otherwise reach into the next test.
  void TearDown() override {
    harness.Close();
    ClearEngineTestHooks();
    EXPECT_EQ(harness.live_features, 0) << "features handed out and never freed";
    EXPECT_EQ(harness.live_class_arrays, 0) << "class arrays never given back";
  }

  // Two member classes and a polygon error class over the area (0, 0)-(10, 10).
  void AddTopologyClasses() {
    auto& parcels = harness.AddClass("parcels", GK_CLASS_POLYGON);
    // Parcel 2 reaches to 12, past the area's edge at 10, so the envelope of the members read is
    // larger than the area asked for.
    parcels.features = {{1, RectangleBuffer(1, 1, 3, 3)}, {2, RectangleBuffer(5, 5, 12, 12)},
                        {3, RectangleBuffer(50, 50, 60, 60)}};  // 3 lies outside the area
    auto& roads = harness.AddClass("roads", GK_CLASS_POLYLINE);
    roads.features = {{7, LineBuffer({{0, 0}, {4, 4}})}};
    auto& errors = harness.AddClass("errors", GK_CLASS_POLYGON_ERRORS);
    // Error 21 lies inside the area. Error 22 lies outside it but within (0, 0)-(12, 12), so only
    // a read over the members' envelope finds it.
    errors.features = {{21, RectangleBuffer(8, 8, 9, 9)}, {22, RectangleBuffer(11, 11, 11.5, 11.5)}};
    errors.error_info[21] = HarnessErrorInfo{1, 1, 2, 1, 2, 0};
    errors.error_info[22] = HarnessErrorInfo{1, 1, 2, 1, 2, 1};
  }

  // Validates the open graph over (0, 0)-(10, 10) with one rule instance per given type, numbered
  // from 1. An empty list passes no rules, just the closing null.
  GK_Status Validate(std::vector<int32_t> rule_types) {
    std::vector<GK_RuleInstance> instances;
    for (size_t i = 0; i < rule_types.size(); ++i) {
      instances.push_back({rule_types[i], int32_t(i + 1), 1, 1, 0, 0, 0, 0});
    }
    // Addresses are taken only once the instances are complete, since a growing vector may move
    // its elements and leave earlier pointers dangling.
    std::vector<GK_RuleInstance*> pointers;
    for (auto& instance : instances) pointers.push_back(&instance);
    pointers.push_back(nullptr);
    const auto area = RectangleBuffer(0, 0, 10, 10);
    return GK_Graph_Validate(area.data(), int32_t(area.size()), harness.graph, pointers.data());
  }

  EngineHarness harness;
};

TEST_F(GkEngine, OpenAndCloseCallBackInConversationOrder) {
  harness.AddClass("parcels", GK_CLASS_POLYGON).has_z = 1;
  harness.AddClass("roads", GK_CLASS_POLYLINE).has_m = 1;
  harness.params.cluster_tolerance = 0.25;
  ASSERT_EQ(harness.Open(), kOk);
  // Each class is opened and asked for its Z and M before the next one is opened.
  EXPECT_EQ(harness.Calls(), (Calls{"Graph_Open:TopologyClean", "Graph_Get_Params", "Graph_Get_Classes",
                                    "Class_Open:parcels", "Class_HasZM:parcels", "Class_Open:roads",
                                    "Class_HasZM:roads"}));
  GK_Graph* graph = harness.graph;
  EXPECT_EQ(graph->session, &harness);
  EXPECT_EQ(graph->restore_tolerance, 0.25);
  ASSERT_EQ(graph->class_count, 2);
  EXPECT_EQ(graph->classes[1].graph, graph);
  EXPECT_EQ(graph->classes[1].name.kind, GK_CLASS_POLYLINE);
  EXPECT_EQ(graph->classes[0].handle, &harness.classes[0]);
  EXPECT_EQ(graph->has_z[0], 1);
  EXPECT_EQ(graph->has_m[1], 1);

  // One graph per process: a second open calls nothing back.
  harness.ClearLog();
  GK_GraphName name{};
  GK_Graph* second = nullptr;
  EXPECT_EQ(GK_Graph_Open(harness.context, &name, &second), (GK_Status{GK_KIND_STATE, GK_ERROR_GRAPH_OPEN}));
  EXPECT_EQ(second, nullptr);
  EXPECT_TRUE(harness.calls.empty());

  EXPECT_EQ(GK_Graph_Close(graph), kOk);
  // The test closed the graph itself, so the harness must drop the stale handle before TearDown
  // calls Close.
  harness.graph = nullptr;
  // Classes are closed in the order they were opened, then their array is freed, and the graph
  // goes last.
  EXPECT_EQ(harness.Calls(), (Calls{"Class_Close:parcels", "Class_Close:roads", "Graph_Free_Classes", "Graph_Close"}));
  EXPECT_EQ(GK_Graph_Close(graph), (GK_Status{GK_KIND_STATE, GK_ERROR_UNKNOWN_HANDLE}));
}

TEST_F(GkEngine, StartsAndStopsAreCounted) {
  GK_Context* context = nullptr;
  EXPECT_EQ(GK_Context_Open(&context), (GK_Status{GK_KIND_STATE, GK_ERROR_NOT_STARTED}));
  (void)GK_Engine_Start();
  (void)GK_Engine_Start();
  (void)GK_Engine_Stop();
  // Two starts less one stop leave a count of one, so the engine is still running.
  ASSERT_EQ(GK_Context_Open(&context), kOk);
  EXPECT_EQ(GK_Context_Close(context), kOk);
  EXPECT_EQ(GK_Context_Close(context), (GK_Status{GK_KIND_STATE, GK_ERROR_UNKNOWN_HANDLE}));
  (void)GK_Engine_Stop();
  (void)GK_Engine_Stop();  // one too many: ignored
  EXPECT_EQ(GK_Context_Open(&context), (GK_Status{GK_KIND_STATE, GK_ERROR_NOT_STARTED}));
  (void)GK_Engine_Start();
  // Had the surplus stop taken the count to -1, this start would only bring it to 0 and the
  // context would be refused.
  ASSERT_EQ(GK_Context_Open(&context), kOk);
  EXPECT_EQ(GK_Context_Close(context), kOk);
  (void)GK_Engine_Stop();
}

TEST_F(GkEngine, AFailingOrThrowingCallbackEndsTheOpenAndGivesBackWhatItGot) {
  struct Case {
    const char* callback;
    int32_t at_call;
    Calls cleanup;  // the calls after the failing one
  };
  // The cleanup covers only what had succeeded by then. A failed Graph_Open leaves nothing to
  // close, and a failed Graph_Get_Classes no array to free. When the second Class_Open fails only
  // parcels is closed, but when the second Class_HasZM fails roads is already open and is closed
  // too.
  const Case cases[] = {
      {"Graph_Open", 1, {}},
      {"Graph_Get_Params", 1, {"Graph_Close"}},
      {"Graph_Get_Classes", 1, {"Graph_Close"}},
      {"Class_Open", 2, {"Class_Close:parcels", "Graph_Free_Classes", "Graph_Close"}},
      {"Class_HasZM", 2, {"Class_Close:parcels", "Class_Close:roads", "Graph_Free_Classes", "Graph_Close"}},
  };
  harness.AddClass("parcels", GK_CLASS_POLYGON);
  harness.AddClass("roads", GK_CLASS_POLYLINE);
  for (const Case& c : cases) {
    for (const bool throws : {false, true}) {
      SCOPED_TRACE(std::string(c.callback) + (throws ? " throws" : " fails"));
      harness.scripts = {{c.callback, {c.at_call, GK_Status{0, int32_t(0x80004005)}, throws}}};
      harness.ClearLog();
      // A returned status reaches the caller unchanged, while an exception becomes kThrew whatever
      // status the script holds.
      EXPECT_EQ(harness.Open(), throws ? kThrew : (GK_Status{0, int32_t(0x80004005)}));
      EXPECT_EQ(harness.graph, nullptr);
      const Calls calls = harness.Calls();
      // Finds the scripted call in the log by prefix, because entries may carry a class name after
      // the callback's. For Class_Open at call 2, the first match is index 3 (parcels) and the
      // next is index 5 (roads), with the cleanup starting at index 6.
      size_t failing = 0;
      while (failing < calls.size() && calls[failing].rfind(c.callback, 0) != 0) ++failing;
      for (int32_t n = 1; n < c.at_call; ++n) {
        ++failing;
        while (failing < calls.size() && calls[failing].rfind(c.callback, 0) != 0) ++failing;
      }
      // Stops here if the call was never logged, as the iterator arithmetic below would run past
      // the end.
      ASSERT_LT(failing, calls.size());
      EXPECT_EQ(Calls(calls.begin() + ptrdiff_t(failing) + 1, calls.end()), c.cleanup);
      EXPECT_EQ(harness.live_class_arrays, 0);
      harness.Close();
    }
  }
  // Nothing stayed open: the next conversation opens.
  harness.scripts.clear();
  EXPECT_EQ(harness.Open(), kOk);
}

TEST_F(GkEngine, AnUnknownClassNameEndsTheOpenAsAThrowingCallback) {
  harness.AddClass("parcels", GK_CLASS_POLYGON);
  // The caller names a class in Graph_Get_Classes that its Class_Open does not know.
  harness.scripts = {{"Class_Open", {1, kOk, true}}};
  // The script throws with an OK status, so this result can come only from the exception.
  EXPECT_EQ(harness.Open(), kThrew);
  EXPECT_EQ(harness.Calls("Graph_Close"), Calls{"Graph_Close"});
}

TEST_F(GkEngine, AdaptationRoundsOntoTheGridOfTheOpenGraph) {
  harness.params.x_origin = 0.5;
  harness.params.y_origin = -3;
  harness.params.xy_units = 100;
  EXPECT_EQ(GK_X_Adapt(1.23456), 1.23456);  // no graph adapted yet
  ASSERT_EQ(harness.Open(), kOk);
  // Opening the graph is not enough: values pass unchanged until adaptation is initialized for it.
  EXPECT_EQ(GK_X_Adapt(1.23456), 1.23456);
  ASSERT_EQ(GK_Initialize_Coordinate_Adaptation(harness.graph), kOk);
  // 1.23456 lies 73.456 grid steps above the origin 0.5, which rounds to 73 steps and gives 1.23.
  // For y the origin is -3, so 423.456 steps round to 423.
  EXPECT_EQ(GK_X_Adapt(1.23456), 0.5 + 73.0 / 100);
  EXPECT_EQ(GK_Y_Adapt(1.23456), -3 + 423.0 / 100);
  EXPECT_EQ(GK_X_Adapt(0.5), 0.5);
  EXPECT_TRUE(std::isnan(GK_X_Adapt(NAN)));
  harness.Close();
  EXPECT_EQ(GK_X_Adapt(1.23456), 1.23456);  // closed: identity again

  harness.params.xy_units = 0;  // no grid
  ASSERT_EQ(harness.Open(), kOk);
  // With zero units the initialization still succeeds, and coordinates pass through as they are.
  ASSERT_EQ(GK_Initialize_Coordinate_Adaptation(harness.graph), kOk);
  EXPECT_EQ(GK_X_Adapt(1.23456), 1.23456);
}

TEST_F(GkEngine, ValidateReadsMembersOverTheAreaThenErrorsWithTheirInfo) {
  AddTopologyClasses();
  ASSERT_EQ(harness.Open(), kOk);
  harness.ClearLog();
  // Three classes read and one rule make four steps, hence the progress from 1 of 4 to 4 of 4
  // below.
  EXPECT_EQ(Validate({3}), kOk);
  EXPECT_EQ(harness.Calls("Area_Get_Feature_Iterator"),
            (Calls{"Area_Get_Feature_Iterator:parcels", "Area_Get_Feature_Iterator:roads",
                   "Area_Get_Feature_Iterator:errors"}));
  for (const auto& request : harness.iterator_requests) {
    EXPECT_EQ(request.retrieval, GK_RETRIEVE_AREA);
    EXPECT_EQ(request.area.XMax, 10);
  }
  // Error 22 lies outside the area, so it is not read and its info is not asked for.
  EXPECT_EQ(harness.Calls("ErrorInfo_Get"), Calls{"ErrorInfo_Get:errors:21"});
  // Parcels 1 and 2, road 7, error 21: each given back once.
  EXPECT_EQ(harness.Calls("Feature_Free").size(), 4u);
  // One step per class read and per rule instance.
  EXPECT_EQ(harness.progress, (std::vector<std::pair<int32_t, int32_t>>{{1, 4}, {2, 4}, {3, 4}, {4, 4}}));
}

TEST_F(GkEngine, WholeErrorRulesReadTheErrorsAgainOverTheMembersEnvelope) {
  struct Case {
    int32_t rule_type;
    bool whole_errors;
  };
  // Types 7 and 43 cause a second read of the errors, type 3 does not. Type 1 goes along in each
  // pass, so one such rule among others is enough.
  for (const Case c : {Case{3, false}, Case{7, true}, Case{43, true}}) {
    SCOPED_TRACE(c.rule_type);
    AddTopologyClasses();
    ASSERT_EQ(harness.Open(), kOk);
    harness.ClearLog();
    harness.iterator_requests.clear();
    EXPECT_EQ(Validate({1, c.rule_type}), kOk);
    const auto& requests = harness.iterator_requests;
    // Must hold before requests[3] is touched below.
    ASSERT_EQ(requests.size(), c.whole_errors ? 4u : 3u);
    if (c.whole_errors) {
      EXPECT_EQ(requests[3].class_name, "errors");
      EXPECT_EQ(requests[3].retrieval, GK_RETRIEVE_WHOLE_ERRORS);
      // The envelope of the members read: parcels 1 and 2 and road 7.
      EXPECT_EQ(requests[3].area.XMin, 0);
      EXPECT_EQ(requests[3].area.YMin, 0);
      // Road 7 sets the minimum at 0 and parcel 2 the maximum at 12. Parcel 3 was not read, so its
      // 60 does not count.
      EXPECT_EQ(requests[3].area.XMax, 12);
      EXPECT_EQ(requests[3].area.YMax, 12);
      // Error 21 came in both reads and is asked about once; 22 lies beyond the area.
      EXPECT_EQ(harness.Calls("ErrorInfo_Get"), (Calls{"ErrorInfo_Get:errors:21", "ErrorInfo_Get:errors:22"}));
    } else {
      EXPECT_EQ(harness.Calls("ErrorInfo_Get"), Calls{"ErrorInfo_Get:errors:21"});
    }
    harness.Close();
    // AddTopologyClasses runs again in the next pass and would otherwise add the same classes
    // twice.
    harness.classes.clear();
  }
}

TEST_F(GkEngine, FeaturesWhollyOutsideTheDomainAreLeftOut) {
  harness.params.domain_xmax = 100;
  harness.params.domain_ymax = 100;
  auto& points = harness.AddClass("wells", GK_CLASS_POINT);
  points.features = {{1, PointBuffer(5, 5)}};
  ASSERT_EQ(harness.Open(), kOk);
  EXPECT_EQ(Validate({}), kOk);
  // Added after the open and still found, since features are read during the validation.
  points.features.push_back({2, PointBuffer(150, 5)});  // beyond the domain, inside the area's reach
  // Reaches to x = 200, so the well at 150 is read although the domain ends at 100.
  const auto area = RectangleBuffer(0, 0, 200, 10);
  GK_RuleInstance* none[] = {nullptr};
  // One feature beyond the domain decides the answer of the whole call, even with well 1 inside
  // it.
  EXPECT_EQ(GK_Graph_Validate(area.data(), int32_t(area.size()), harness.graph, none),
            (GK_Status{0, GK_ERROR_OUTSIDE_DOMAIN}));
}

TEST_F(GkEngine, ACallbackFailureOrCancellationEndsTheValidationAndFreesWhatWasRead) {
  struct Case {
    const char* callback;
    int32_t at_call;
    GK_Status status;
    bool throws;
  };
  const Case cases[] = {
      {"Area_Get_Feature_Iterator", 2, kCancelled, false},
      {"Get_Next_Feature", 2, kCancelled, false},
      {"Get_Next_Feature", 3, {0, int32_t(0x80004005)}, true},
      {"ErrorInfo_Get", 1, {0, int32_t(0x80040000)}, false},
      {"Process_Steps_Completed", 1, kCancelled, false},
      {"Process_Steps_Completed", 4, kCancelled, false},
  };
  AddTopologyClasses();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.callback) + " #" + std::to_string(c.at_call));
    ASSERT_EQ(harness.Open(), kOk);
    harness.scripts = {{c.callback, {c.at_call, c.status, c.throws}}};
    harness.ClearLog();
    EXPECT_EQ(Validate({3}), c.throws ? kThrew : c.status);
    // Nothing is asked after the failing call but the return of the features read.
    const Calls calls = harness.calls;
    // Steps back over the trailing Feature_Free entries, so that the last entry left must be the
    // failing callback itself.
    size_t last = calls.size();
    while (last > 0 && calls[last - 1] == "Feature_Free") --last;
    ASSERT_GT(last, 0u);
    EXPECT_EQ(calls[last - 1].rfind(c.callback, 0), 0u) << calls[last - 1];
    EXPECT_EQ(harness.live_features, 0);
    harness.scripts.clear();
    harness.Close();
  }
}

TEST_F(GkEngine, DistressIsReportedAtTheWorkingSetCapAndAtTheScriptedFeature) {
  AddTopologyClasses();
  ASSERT_EQ(harness.Open(), kOk);
  // Parcels of five vertices: the second one passes a cap of 6, once per call.
  SetEngineWorkingSetCap(6);
  // Parcel 1 brings the working set to 5 vertices and parcel 2 to 10, which passes 6. The features
  // read after that do not raise a second report.
  EXPECT_EQ(Validate({3}), kOk);
  EXPECT_EQ(harness.distress_codes, std::vector<int32_t>{GK_DISTRESS_WORKING_SET});
  // The caller declines to go on: the call ends with its answer, the features given back.
  harness.distress_codes.clear();
  harness.distress_answer = kMemoryConsumed;
  EXPECT_EQ(Validate({3}), kMemoryConsumed);
  EXPECT_EQ(harness.live_features, 0);
  // The log was not cleared between the two calls, so a single read of roads shows that the second
  // call ended while still on parcels.
  EXPECT_EQ(harness.Calls("Area_Get_Feature_Iterator:roads").size(), 1u);  // only in the first call

  // A cap of 0 switches the limit off, leaving the scripted distress as the only one reported.
  SetEngineWorkingSetCap(0);
  harness.distress_codes.clear();
  ScriptEngineDistressAtFeature(3, GK_DISTRESS_MEMORY);
  // The 3 counts features as they are read, which makes it road 7; parcel 3 lies outside the area.
  // The harness still gives the refusing answer set above.
  EXPECT_EQ(Validate({3}), kMemoryConsumed);
  EXPECT_EQ(harness.distress_codes, std::vector<int32_t>{GK_DISTRESS_MEMORY});
  harness.distress_answer = kOk;
  harness.distress_codes.clear();
  // The scripted distress is not used up by the first call and is raised again here.
  EXPECT_EQ(Validate({3}), kOk);
  EXPECT_EQ(harness.distress_codes, std::vector<int32_t>{GK_DISTRESS_MEMORY});
}

TEST_F(GkEngine, AScriptedStatusAnswersTheNextCallOnly) {
  AddTopologyClasses();
  ASSERT_EQ(harness.Open(), kOk);
  const GK_Status statuses[] = {{0, 10}, {0, 145}, {0, 147}, {GK_KIND_OVERLAY, 999}, {0, GK_ERROR_OUTSIDE_DOMAIN}};
  const GK_Mbr extent{0, 0, 10, 10};
  GK_Class edges{}, nodes{};
  for (const GK_Status status : statuses) {
    SCOPED_TRACE(status.error);
    harness.ClearLog();
    ScriptNextEngineStatus(status);
    EXPECT_EQ(Validate({3}), status);
    // The scripted status is returned before any callback is made.
    EXPECT_TRUE(harness.calls.empty());
    // The script was spent on the previous call, so this one runs as usual.
    EXPECT_EQ(Validate({3}), kOk);
    int32_t count = -1;
    ScriptNextEngineStatus(status);
    EXPECT_EQ(GK_Graph_Get_Topo_Elements(&extent, harness.graph, &edges, &nodes, &count), status);
    // A scripted answer leaves the output count untouched.
    EXPECT_EQ(count, -1);
  }
}

TEST_F(GkEngine, MalformedBuffersAreRefusedBeforeTheyAreRead) {
  auto& parcels = harness.AddClass("parcels", GK_CLASS_POLYGON);
  auto truncated = RectangleBuffer(1, 1, 2, 2);
  truncated.resize(truncated.size() - 8);  // the point count announces more than the bytes hold
  parcels.features = {{1, RectangleBuffer(1, 1, 3, 3)}, {2, truncated}};
  ASSERT_EQ(harness.Open(), kOk);
  EXPECT_EQ(Validate({}), (GK_Status{GK_KIND_ARGUMENT, GK_ERROR_BAD_SHAPE}));
  // Parcel 1, read before the malformed one, and the malformed one itself have both been given
  // back.
  EXPECT_EQ(harness.live_features, 0);

  // The area too crosses with its size, and is checked against it.
  const auto area = RectangleBuffer(0, 0, 10, 10);
  GK_RuleInstance* none[] = {nullptr};
  harness.ClearLog();
  EXPECT_EQ(GK_Graph_Validate(area.data(), int32_t(area.size()) - 1, harness.graph, none),
            (GK_Status{GK_KIND_ARGUMENT, GK_ERROR_BAD_SHAPE}));
  // Three bytes cannot even hold the type word at the start of a shape.
  EXPECT_EQ(GK_Graph_Validate(area.data(), 3, harness.graph, none), (GK_Status{GK_KIND_ARGUMENT, GK_ERROR_BAD_SHAPE}));
  EXPECT_TRUE(harness.calls.empty());
}

TEST_F(GkEngine, TopoElementsReadTheMembersOverTheRectangle) {
  AddTopologyClasses();
  ASSERT_EQ(harness.Open(), kOk);
  harness.ClearLog();
  const GK_Mbr extent{0, 0, 4, 4};
  test_support::HarnessClass chains{"chains", GK_CLASS_CHAINS, {}, 0, 0, {}};
  test_support::HarnessClass nodes_class{"nodes", GK_CLASS_NODES, {}, 0, 0, {}};
  // These two classes are tied to the harness only through their handles and are not among the
  // graph's own, so they do not show up in the reads checked below.
  GK_Class edges{harness.graph, {}, &chains}, nodes{harness.graph, {}, &nodes_class};
  int32_t count = -1;
  EXPECT_EQ(GK_Graph_Get_Topo_Elements(&extent, harness.graph, &edges, &nodes, &count), kOk);
  EXPECT_EQ(count, int32_t(harness.added.size()));
  // The errors class is left out: only member classes are read here, unlike in a validation.
  EXPECT_EQ(harness.Calls("Area_Get_Feature_Iterator"),
            (Calls{"Area_Get_Feature_Iterator:parcels", "Area_Get_Feature_Iterator:roads"}));
  EXPECT_EQ(harness.iterator_requests[0].area.XMax, 4);
  // Parcel 2 starts at (5, 5), beyond the rectangle's corner at (4, 4).
  EXPECT_EQ(harness.Calls("Feature_Free").size(), 2u);  // parcel 1 and road 7

  const GK_Mbr inverted{4, 0, 0, 4};
  EXPECT_EQ(GK_Graph_Get_Topo_Elements(&inverted, harness.graph, &edges, &nodes, &count),
            (GK_Status{GK_KIND_ARGUMENT, GK_ERROR_INVALID_MBR}));
  count = -1;
  EXPECT_EQ(GK_Graph_Get_Arcs(&extent, harness.graph, &edges, &count), (GK_Status{GK_KIND_UNSUPPORTED, 0}));
  // The unsupported call still writes its output: the count goes from -1 to 0.
  EXPECT_EQ(count, 0);
}

TEST_F(GkEngine, CallsOnAGraphThatIsNotOpenAreRefused) {
  AddTopologyClasses();
  ASSERT_EQ(harness.Open(), kOk);
  // Keeps the old address past the close, to be passed in as a stale handle.
  GK_Graph* graph = harness.graph;
  harness.Close();
  harness.ClearLog();
  const auto area = RectangleBuffer(0, 0, 10, 10);
  GK_RuleInstance* none[] = {nullptr};
  EXPECT_EQ(GK_Graph_Validate(area.data(), int32_t(area.size()), graph, none),
            (GK_Status{GK_KIND_STATE, GK_ERROR_UNKNOWN_HANDLE}));
  EXPECT_EQ(GK_Initialize_Coordinate_Adaptation(graph), (GK_Status{GK_KIND_STATE, GK_ERROR_UNKNOWN_HANDLE}));
  // Both calls were refused without a single callback to the caller.
  EXPECT_TRUE(harness.calls.empty());
}

}  // namespace gk_engine_test
