// The complex edge's element edits through the SQLite provider with the real logical network: chain
// ends detached onto orphans or replaced, a junction inserted mid-span by the network when it is
// stored on the edge, interior junctions attached once, and a moved junction followed by the
// stretches touching it when the network moves it. Each scenario is read back from the reopened file.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "com/error_codes.h"
#include "complex_edge_fixture.h"
#include "geometry/points.h"

namespace network_test {
namespace {

class ComplexEdgeEditsTest : public ComplexEdgeTest {
 protected:
  // A stored valve at (x, y); its junction element.
  LONG ValveAt(double x, double y) { return JunctionOf(valvesId_, StoreNew(Valves().Get(), sqlite_test::Point(x, y).Get())); }

  // The owner class of junction element `eid` and the point of its feature.
  struct JunctionPlace {
    LONG classId = 0;
    std::pair<double, double> point;
  };
  JunctionPlace PlaceOf(LONG eid) {
    JunctionPlace place;
    LONG oid = -1, subId = 0;
    EXPECT_EQ(Logical<ILogicalNetwork>()->ElementOwner(eid, 1, &place.classId, &oid, &subId), S_OK);
    InterfacePtr<IImportedGeometry> shape;
    EXPECT_EQ(FeatureAt(Member(place.classId).Get(), oid)->Shape(shape.Reset()), S_OK);
    EXPECT_EQ(As<IPointCoords>(shape)->QueryCoords(&place.point.first, &place.point.second), S_OK);
    return place;
  }

  // The vertices of conduit `oid`.
  std::vector<std::pair<double, double>> VerticesOf(LONG oid) {
    InterfacePtr<IImportedGeometry> shape;
    EXPECT_EQ(FeatureAt(Conduits().Get(), oid)->Shape(shape.Reset()), S_OK);
    auto points = As<IPointSequence>(shape);
    int32_t count = 0;
    EXPECT_EQ(points->PointCount(&count), S_OK);
    std::vector<std::pair<double, double>> vertices(count);
    for (int32_t i = 0; i < count; ++i) {
      InterfacePtr<IPointCoords> point;
      EXPECT_EQ(points->Point(i, point.Reset()), S_OK);
      point->QueryCoords(&vertices[i].first, &vertices[i].second);
    }
    return vertices;
  }

  // A conduit row along y = `y` from x = 0 to 20 over valves at both ends, with one element (sub ID
  // 0) running along the line or against it. Its object ID, its element and the valves' elements (at
  // x 0 and 20).
  struct OneElementConduit {
    LONG oid = -1, element = 0, start = 0, end = 0;
  };
  OneElementConduit OneElementAt(double y, bool against) {
    OneElementConduit made;
    made.start = ValveAt(0, y);
    made.end = ValveAt(20, y);
    made.oid = StoreConduitRow(Line({{0, y}, {20, y}}).Get());
    made.element = AddChainEdge(conduitsId_, made.oid, 0, against ? made.end : made.start, against ? made.start : made.end);
    return made;
  }
};

// A chain end detached (a new orphan where that junction lies) or replaced: only the element at that
// end is made again (sub ID base + 1), with the stored chain order and the computed one, whichever way
// the end element runs (the one at x = 20 runs against the line).
struct EndCase {
  const char* name;
  int end;  // 0: the junction at x = 0, 2: the one at x = 20
  bool replace;
  bool keepOrder;
};

class ComplexEdgeEndTest : public ComplexEdgeEditsTest, public testing::WithParamInterface<EndCase> {};

TEST_P(ComplexEdgeEndTest, OnlyTheEndElementIsMadeAgain) {
  const EndCase c = GetParam();
  MakeMixedChain();
  KeepChainOrder(c.keepOrder);
  const LONG spare = ValveAt(50, 50);
  const LONG left = junction_[c.end];
  ASSERT_EQ(As<IEdgeElementMaintenance>(Conduit())->ReplaceEdgeEnd(element12_, left, c.replace ? spare : -1), S_OK)
      << Utf16ToUtf8(PendingError());
  SaveAndReopen();

  // By sub ID: the element kept (0 or 1), then the one made (2).
  const std::vector<ElementRow> found = ElementsOf(conduit_);
  ASSERT_EQ(found.size(), 2u);
  const ElementRow kept = c.end == 0 ? ElementRow{0, junction_[2], junction_[1]} : ElementRow{1, junction_[0], junction_[1]};
  const ElementRow& made = found[1];
  EXPECT_EQ(found[0], kept);
  EXPECT_EQ(made.subId, 2);
  EXPECT_EQ(made.to, junction_[1]);
  if (c.replace) {
    EXPECT_EQ(made.from, spare);
  } else {
    const JunctionPlace orphan = PlaceOf(made.from);
    EXPECT_EQ(orphan.classId, orphanId_);
    EXPECT_EQ(orphan.point, std::make_pair(c.end == 0 ? 0.0 : 20.0, 0.0));
  }
  EXPECT_TRUE(NetworkIsConsistent());
}

INSTANTIATE_TEST_SUITE_P(
    DetachedOrReplaced, ComplexEdgeEndTest,
    testing::Values(EndCase{"DetachFromEndStoredOrder", 0, false, true}, EndCase{"DetachFromEndComputedOrder", 0, false, false},
                    EndCase{"DetachToEndStoredOrder", 2, false, true}, EndCase{"DetachToEndComputedOrder", 2, false, false},
                    EndCase{"ReplaceFromEnd", 0, true, false}, EndCase{"ReplaceToEnd", 2, true, true}),
    [](const testing::TestParamInfo<EndCase>& info) { return std::string(info.param.name); });

// A one-element edge detached at its junction at x = 0 gets its element made again from a new orphan
// there (sub ID 1), running the way the old one ran.
TEST_F(ComplexEdgeEditsTest, AOneElementEdgeIsMadeAgainFromANewOrphan) {
  const OneElementConduit along = OneElementAt(0, false), against = OneElementAt(30, true);
  for (const OneElementConduit* conduit : {&along, &against}) {
    ASSERT_EQ(
        As<IEdgeFeatureAccess>(FeatureAt(Conduits().Get(), conduit->oid))->DetachAtJunction(conduit->element, conduit->start),
        S_OK)
        << Utf16ToUtf8(PendingError());
  }
  SaveAndReopen();

  for (const OneElementConduit* conduit : {&along, &against}) {
    const bool runsAgainst = conduit == &against;
    SCOPED_TRACE(runsAgainst ? "against the line" : "along the line");
    const std::vector<ElementRow> found = ElementsOf(conduit->oid);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].subId, 1);
    const LONG orphan = runsAgainst ? found[0].to : found[0].from;
    EXPECT_EQ(runsAgainst ? found[0].from : found[0].to, conduit->end);
    const JunctionPlace place = PlaceOf(orphan);
    EXPECT_EQ(place.classId, orphanId_);
    EXPECT_EQ(place.point, std::make_pair(0.0, runsAgainst ? 30.0 : 0.0));
  }
  EXPECT_TRUE(NetworkIsConsistent());
}

// Edits that cannot be made change nothing: re-attaching where no edge of the junction is the
// feature's (0x80040507), following no junction, inserting at no point, at a line or a junction the
// logical network does not have.
TEST_F(ComplexEdgeEditsTest, EditsThatCannotBeMadeChangeNothing) {
  MakeMixedChain();
  const LONG spare = ValveAt(50, 50);
  const std::vector<ElementRow> before = ElementsOf(conduit_);
  auto conduit = Conduit();
  EXPECT_EQ(As<IEdgeFeatureAccess>(conduit)->DetachElementEnds(element12_, spare, junction_[1], VARIANT_TRUE,
                                                                VARIANT_FALSE),
            kInconsistentElements);
  EXPECT_EQ(As<IEdgeFeatureAccess>(conduit)->FollowJunctionMove(nullptr, sqlite_test::Point(10, 0).Get(),
                                                                 sqlite_test::Point(10, 5).Get(), nullptr, nullptr),
            E_FAIL);
  auto complex = As<IComplexEdgeAccess>(conduit);
  EXPECT_EQ(complex->InsertJunctionAtPoint(nullptr, spare), E_POINTER);
  EXPECT_EQ(complex->InsertJunctionAtPoint(Line({{5, 0}, {6, 0}}).Get(), spare), E_INVALIDARG);
  EXPECT_EQ(complex->InsertJunctionAtPoint(sqlite_test::Point(5, 0).Get(), spare + 100), E_INVALIDARG);
  SaveAndReopen();
  EXPECT_EQ(ElementsOf(conduit_), before);
  EXPECT_EQ(VerticesOf(conduit_), (std::vector<std::pair<double, double>>{{0, 0}, {10, 0}, {20, 0}}));
}

// A valve stored inside a complex edge becomes its mid-span junction: the element under it is made
// again as two joined there (sub IDs base + 1 and base + 2, in the old element's direction) and the
// line gets a vertex there.
TEST_F(ComplexEdgeEditsTest, AJunctionStoredOnTheEdgeSplitsTheElementUnderIt) {
  MakeMixedChain();
  const OneElementConduit single = OneElementAt(30, false);
  const LONG onMixed = ValveAt(15, 0), onSingle = ValveAt(5, 30);
  SaveAndReopen();

  EXPECT_EQ(ElementsOf(conduit_), (std::vector<ElementRow>{{1, junction_[0], junction_[1]},
                                                           {2, junction_[2], onMixed},
                                                           {3, onMixed, junction_[1]}}));
  EXPECT_EQ(VerticesOf(conduit_), (std::vector<std::pair<double, double>>{{0, 0}, {10, 0}, {15, 0}, {20, 0}}));
  EXPECT_EQ(ElementsOf(single.oid), (std::vector<ElementRow>{{1, single.start, onSingle}, {2, onSingle, single.end}}));
  EXPECT_EQ(VerticesOf(single.oid), (std::vector<std::pair<double, double>>{{0, 30}, {5, 30}, {20, 30}}));
  EXPECT_TRUE(NetworkIsConsistent());
}

// Valves already lying on interior vertices join the chain once; a vertex without a junction is
// passed over, and a second attachment changes nothing.
TEST_F(ComplexEdgeEditsTest, InteriorJunctionsAreAttachedOnce) {
  const LONG start = ValveAt(0, 0), first = ValveAt(5, 0), second = ValveAt(15, 0), end = ValveAt(20, 0);
  const LONG oid = StoreConduitRow(Line({{0, 0}, {5, 0}, {10, 0}, {15, 0}, {20, 0}}).Get());
  AddChainEdge(conduitsId_, oid, 0, start, end);
  ASSERT_EQ(As<IComplexEdgeAccess>(FeatureAt(Conduits().Get(), oid))->AttachInteriorJunctionsAndStore(), S_OK)
      << Utf16ToUtf8(PendingError());
  SaveAndReopen();

  const std::vector<ElementRow> attached{{1, start, first}, {3, first, second}, {4, second, end}};
  EXPECT_EQ(ElementsOf(oid), attached);
  ASSERT_EQ(As<IComplexEdgeInteriorJunctions>(FeatureAt(Conduits().Get(), oid))->AttachInteriorJunctions(), S_OK)
      << Utf16ToUtf8(PendingError());
  EXPECT_EQ(ElementsOf(oid), attached);
  EXPECT_EQ(VerticesOf(oid), (std::vector<std::pair<double, double>>{{0, 0}, {5, 0}, {10, 0}, {15, 0}, {20, 0}}));
  EXPECT_TRUE(NetworkIsConsistent());
}

// A valve on the edge moved and stored: the edge follows it, and only the stretches of the elements
// at that valve change; the elements stay as they were.
TEST_F(ComplexEdgeEditsTest, AMovedJunctionReshapesOnlyTheStretchesTouchingIt) {
  const struct {
    const char* what;
    double y;
    int moved;  // the valve moved: 1 at x = 10 (interior), 3 at x = 30 (the to end)
    int vertex;  // its vertex
    std::vector<int> untouched;
  } cases[] = {{"interior junction", 0, 1, 2, {0, 4, 5, 6}}, {"end junction", 50, 3, 6, {0, 1, 2, 3, 4}}};
  struct Made {
    LONG conduit = -1;
    std::vector<LONG> valves;
    std::vector<ElementRow> elements;
    std::vector<std::pair<double, double>> vertices;
  } made[2];
  for (int k = 0; k < 2; ++k) {
    const double y = cases[k].y;
    std::vector<LONG> eids;
    for (int i = 0; i < 4; ++i) {
      made[k].valves.push_back(StoreNew(Valves().Get(), sqlite_test::Point(10.0 * i, y).Get()));
      eids.push_back(JunctionOf(valvesId_, made[k].valves.back()));
    }
    made[k].conduit = StoreConduitRow(Line({{0, y}, {5, y}, {10, y}, {15, y}, {20, y}, {25, y}, {30, y}}).Get());
    for (int i = 0; i < 3; ++i) AddChainEdge(conduitsId_, made[k].conduit, i, eids[i], eids[i + 1]);
    made[k].elements = ElementsOf(made[k].conduit);
    made[k].vertices = VerticesOf(made[k].conduit);
  }
  SaveAndReopen();
  for (int k = 0; k < 2; ++k) {
    auto valve = FeatureAt(Valves().Get(), made[k].valves[cases[k].moved]);
    ASSERT_EQ(valve->SetShape(sqlite_test::Point(10.0 * cases[k].moved, cases[k].y + 4).Get()), S_OK);
    ASSERT_EQ(valve->Store(), S_OK) << cases[k].what << ": " << Utf16ToUtf8(PendingError());
  }
  SaveAndReopen();

  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE(cases[k].what);
    const auto vertices = VerticesOf(made[k].conduit);
    ASSERT_EQ(vertices.size(), 7u);
    EXPECT_EQ(vertices[cases[k].vertex], std::make_pair(10.0 * cases[k].moved, cases[k].y + 4));
    for (int i : cases[k].untouched) EXPECT_EQ(vertices[i], made[k].vertices[i]) << "vertex " << i;
    for (int i = 0; i < 7; ++i) {
      if (i != cases[k].vertex && std::count(cases[k].untouched.begin(), cases[k].untouched.end(), i) == 0) {
        EXPECT_GT(vertices[i].second, cases[k].y) << "vertex " << i << " of a stretch touching the valve";
      }
    }
    EXPECT_EQ(ElementsOf(made[k].conduit), made[k].elements);
  }
  EXPECT_TRUE(NetworkIsConsistent());
}

}  // namespace
}  // namespace network_test
