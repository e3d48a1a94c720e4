// Splitting an edge at a junction, through the SQLite provider with the real logical network: the
// coincidence of two points, the public split's refusals, and complex edges split into two features
// whose element chains meet at the junction, whichever way the old chain was stored.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "com/error_codes.h"
#include "edge_path_fixture.h"
#include "geometry/curves.h"
#include "logicalnet/logical_network_elements.h"
#include "network/network_feature_core.h"

namespace network_test {
namespace {

class EdgeSplittingTest : public EdgePathTest {
 protected:
  // Valves at x = 0, 10, 20, 30 on y = 0 (their elements in valve_[]) and a conduit through them,
  // whose three edge elements run along its shape or, with `reversed`, from its to end back (its row
  // is written alone and the elements added here).
  void MakeConduitOverValves(bool reversed) {
    for (int k = 0; k < 4; ++k) {
      const LONG oid = StoreNew(Valves().Get(), sqlite_test::Point(10.0 * k, 0).Get());
      valve_[k] = JunctionOf(valvesId_, oid);
      ASSERT_GT(valve_[k], 0);
    }
    conduit_ = StoreConduitRow(Line({{0, 0}, {10, 0}, {20, 0}, {30, 0}}).Get());
    for (int k = 0; k < 3; ++k)
      edge_[k] = reversed ? AddChainEdge(conduitsId_, conduit_, k, valve_[3 - k], valve_[2 - k])
                          : AddChainEdge(conduitsId_, conduit_, k, valve_[k], valve_[k + 1]);
  }

  // Splits the conduit at (x, 0); the new features' object IDs.
  std::vector<LONG> SplitConduitAt(double x) {
    InterfacePtr<IObjectSet> made;
    EXPECT_EQ(network_->SplitEdgeAtPoint(FeatureAt(Conduits().Get(), conduit_).Get(), sqlite_test::Point(x, 0).Get(),
                                         made.Reset()),
              S_OK)
        << Utf16ToUtf8(PendingError());
    std::vector<LONG> oids;
    InterfacePtr<IUnknown> member;
    while (made && made->Next(member.Reset()) == S_OK && member) {
      oids.push_back(-1);
      EXPECT_EQ(As<IFeatureRow>(member)->OID(&oids.back()), S_OK);
    }
    return oids;
  }

  // The X of the feature's shape's from and to points.
  std::pair<double, double> EndsOf(LONG oid) {
    InterfacePtr<IImportedGeometry> shape;
    EXPECT_EQ(FeatureAt(Conduits().Get(), oid)->Shape(shape.Reset()), S_OK);
    InterfacePtr<IPointCoords> from, to;
    EXPECT_EQ(As<ICurveShape>(shape)->FromPoint(from.Reset()), S_OK);
    EXPECT_EQ(As<ICurveShape>(shape)->ToPoint(to.Reset()), S_OK);
    double fx = 0, tx = 0, y = 0;
    from->QueryCoords(&fx, &y);
    to->QueryCoords(&tx, &y);
    return {fx, tx};
  }

  // A split between chain junctions makes an orphan junction there; the edge holding the point (the
  // middle one, stored either way) is replaced by one edge on each side of it. A chain stored against
  // the shape is turned round first.
  void ExpectSplitBetweenChainJunctions(bool reversed) {
    StartEditing();
    MakeConduitOverValves(reversed);
    const std::vector<LONG> halves = SplitConduitAt(15);
    ASSERT_EQ(halves.size(), 2u);
    StopEditing(true);
    Reopen();

    EXPECT_EQ(StoredIds(Conduits().Get()), halves);
    const std::vector<LONG> orphans = StoredIds(Orphans().Get());
    ASSERT_EQ(orphans.size(), 1u);
    const LONG orphan = JunctionOf(orphanId_, orphans[0]);
    EXPECT_EQ(EndsOf(halves[0]), std::make_pair(0.0, 15.0));
    EXPECT_EQ(EndsOf(halves[1]), std::make_pair(15.0, 30.0));
    EXPECT_EQ(Chain(conduitsId_, halves[0], true), (std::vector<LONG>{valve_[0], valve_[1], orphan}));
    EXPECT_EQ(Chain(conduitsId_, halves[1], true), (std::vector<LONG>{orphan, valve_[2], valve_[3]}));
    for (LONG edge : edge_) {
      VARIANT_BOOL exists = VARIANT_TRUE;
      EXPECT_EQ(Logical<ILogicalNetwork>()->ElementExists(edge, 2, &exists), S_OK);
      EXPECT_EQ(exists, VARIANT_FALSE);
    }
  }

  // At a junction already on the chain nothing is inserted: the chain is cut there, and both halves
  // meet at that junction, also when the chain was stored against the shape.
  void ExpectSplitAtChainJunction(bool reversed) {
    StartEditing();
    MakeConduitOverValves(reversed);
    const std::vector<LONG> halves = SplitConduitAt(20);
    ASSERT_EQ(halves.size(), 2u);
    StopEditing(true);
    Reopen();

    EXPECT_TRUE(StoredIds(Orphans().Get()).empty());
    EXPECT_EQ(EndsOf(halves[0]), std::make_pair(0.0, 20.0));
    EXPECT_EQ(Chain(conduitsId_, halves[0], true), (std::vector<LONG>{valve_[0], valve_[1], valve_[2]}));
    EXPECT_EQ(Chain(conduitsId_, halves[1], true), (std::vector<LONG>{valve_[2], valve_[3]}));
  }

  LONG valve_[4] = {};
  LONG edge_[3] = {};
  LONG conduit_ = -1;
};

// The network and its features compare points alike: a split and a feature's own end tests find the
// same points one place.
TEST_F(EdgeSplittingTest, PointsCoincideWithinTwoUnitsOfTheFirstPointsReference) {
  // The fixture's reference has XY units 1000: points closer than 0.002 on both axes coincide.
  const struct {
    double dx, dy;
    bool coincide;
  } cases[] = {{0, 0, true},         {0.0015, 0, true},   {0, -0.0015, true},        {0.0019, -0.0019, true},
               {0.0021, 0, false},   {0, -0.0021, false}, {0.01, 0.0001, false}};
  auto reference = Create<ISpatialReference>(CLSID_SpatialReference);
  ASSERT_EQ(As<ISpatialReferencePrecision>(reference)->SetXYOriginAndUnits(-1000, -1000, kXYUnits), S_OK);
  auto first = sqlite_test::Point(5, 5);
  ASSERT_EQ(first->SetSpatialReference(reference.Get()), S_OK);
  for (const auto& c : cases) {
    auto second = sqlite_test::Point(5 + c.dx, 5 + c.dy);
    bool coincide = !c.coincide;
    EXPECT_EQ(GeometricNetwork::PointsCoincide(As<IPointCoords>(first).Get(), As<IPointCoords>(second).Get(), &coincide),
              S_OK);
    EXPECT_EQ(coincide, c.coincide) << c.dx << ", " << c.dy;
    EXPECT_EQ(NetworkFeatureCore::PointsCoincide(first.Get(), second.Get()), c.coincide) << c.dx << ", " << c.dy;
  }
  // Without a spatial reference on the first point.
  bool coincide = true;
  EXPECT_EQ(GeometricNetwork::PointsCoincide(As<IPointCoords>(sqlite_test::Point(5, 5)).Get(),
                                             As<IPointCoords>(first).Get(), &coincide),
            kGeometryMissingSpatialReference);
  EXPECT_FALSE(coincide);
}

TEST_F(EdgeSplittingTest, AnEdgeReadBackFromTheFileSplits) {
  // Its shape comes back in its class's spatial reference, which the split measures in.
  StartEditing();
  MakeConduitOverValves(false);
  StopEditing(true);
  Reopen();
  StartEditing();
  EXPECT_EQ(SplitConduitAt(15).size(), 2u);
  StopEditing(true);
}

TEST_F(EdgeSplittingTest, SplitEdgeAtPointRefusesBadArgumentsAndTheEdgesEnds) {
  StartEditing();
  MakeConduitOverValves(false);
  auto conduit = FeatureAt(Conduits().Get(), conduit_);
  InterfacePtr<IObjectSet> made;
  EXPECT_EQ(network_->SplitEdgeAtPoint(conduit.Get(), sqlite_test::Point(5, 0).Get(), nullptr), E_POINTER);
  EXPECT_EQ(network_->SplitEdgeAtPoint(conduit.Get(), Line({{0, 0}, {1, 1}}).Get(), made.Reset()), E_INVALIDARG);
  EXPECT_EQ(network_->SplitEdgeAtPoint(nullptr, sqlite_test::Point(5, 0).Get(), made.Reset()), E_POINTER);
  // The nearest point of the line, not the given one, decides: (-3, 1) is nearest the from end.
  for (auto point : {sqlite_test::Point(30, 0), sqlite_test::Point(-3, 1)}) {
    EXPECT_EQ(network_->SplitEdgeAtPoint(conduit.Get(), point.Get(), made.Reset()), kSplitZeroLengthPolyline);
    EXPECT_FALSE(made);
  }
  EXPECT_EQ(StoredIds(Orphans().Get()).size(), 0u);
  EXPECT_EQ(StoredIds(Conduits().Get()), std::vector<LONG>{conduit_});
}

TEST_F(EdgeSplittingTest, AComplexEdgeSplitsIntoTwoChainsMeetingAtANewOrphan) {
  ExpectSplitBetweenChainJunctions(false);
}
TEST_F(EdgeSplittingTest, AComplexEdgeWithAReversedChainSplitsIntoTheHalvesOfItsShape) {
  ExpectSplitBetweenChainJunctions(true);
}
TEST_F(EdgeSplittingTest, AComplexEdgeSplitAtItsOwnChainJunctionKeepsThatJunction) { ExpectSplitAtChainJunction(false); }
TEST_F(EdgeSplittingTest, AReversedChainSplitAtItsOwnJunctionMeetsThere) { ExpectSplitAtChainJunction(true); }

// A simple edge split where no junction lies gets a new orphan there; where an unconnected junction
// lies, that junction. Each half holds one element, the first ending and the second starting there.
TEST_F(EdgeSplittingTest, ASimpleEdgeSplitsAtANewOrphanOrAtTheJunctionThere) {
  for (bool junctionThere : {false, true}) {
    SCOPED_TRACE(junctionThere ? "junction there" : "no junction there");
    const double y = junctionThere ? 50 : 0;
    StartEditing();
    // A junction stored before the edge lies inside it unconnected: an edge connects at its ends only.
    const LONG valve = junctionThere ? StoreNew(Valves().Get(), sqlite_test::Point(4, y).Get()) : -1;
    const LONG edge = StoreNew(Mains().Get(), Line({{0, y}, {10, y}}).Get());
    const std::vector<LONG> ends = Chain(mainsId_, edge, true);
    const size_t orphansBefore = StoredIds(Orphans().Get()).size();
    InterfacePtr<IObjectSet> made;
    ASSERT_EQ(network_->SplitEdgeAtPoint(FeatureAt(Mains().Get(), edge).Get(), sqlite_test::Point(4, y + 0.0005).Get(),
                                         made.Reset()),
              S_OK)
        << Utf16ToUtf8(PendingError());
    std::vector<LONG> halves;
    InterfacePtr<IUnknown> member;
    while (made->Next(member.Reset()) == S_OK && member) {
      halves.push_back(-1);
      ASSERT_EQ(As<IFeatureRow>(member)->OID(&halves.back()), S_OK);
    }
    made = nullptr;
    member = nullptr;
    StopEditing(true);
    Reopen();
    ASSERT_EQ(halves.size(), 2u);
    const std::vector<LONG> orphans = StoredIds(Orphans().Get());
    EXPECT_EQ(orphans.size(), orphansBefore + (junctionThere ? 0 : 1));
    const LONG middle = junctionThere ? JunctionOf(valvesId_, valve) : JunctionOf(orphanId_, orphans.back());
    EXPECT_EQ(Chain(mainsId_, halves[0], true), (std::vector<LONG>{ends[0], middle}));
    EXPECT_EQ(Chain(mainsId_, halves[1], true), (std::vector<LONG>{middle, ends[1]}));
    const std::vector<LONG> mains = StoredIds(Mains().Get());
    EXPECT_EQ(std::count(mains.begin(), mains.end(), edge), 0);
  }
}

}  // namespace
}  // namespace network_test
