// Moving and rotating real network features with their network (MoveFeatures, and a feature's
// MoveObjectSet and RotateObjectSet): the junctions that move, the edges reshaped at a moved junction
// or carried whole, each feature changed once and stored once, the logical network afterwards; the
// refusals before anything moves; and the move-trace cache, reused only for the move it was made for
// and invalid after the move and after GetChangeObserver. Every result is read from the file opened
// again in a fresh workspace.
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <map>
#include <numbers>
#include <utility>
#include <vector>

#include "com/error_codes.h"
#include "geometry/affine_transformation.h"
#include "interfaces/events.h"
#include "ole/connection_point.h"
#include "edge_path_fixture.h"
#include "simple_edge_fixture.h"
#include "wendle/object_set.h"

namespace network_test {
namespace move_features_test_local {

using Vertices = std::vector<std::pair<double, double>>;

// Counts the changed events of a class's objects by object ID: a class fires one for each object of
// a set it stores, moves or rotates.
class ChangeCounter final : public ComObject<IObjectEventsSink> {
 public:
  ChangeCounter() noexcept : ComObjectOn(nullptr) {}
  HRESULT OnObjectCreated(IObjectRow*) override { return S_OK; }
  HRESULT OnObjectDeleted(IObjectRow*) override { return S_OK; }
  HRESULT OnObjectChanged(IObjectRow* object) override {
    LONG oid = -1;
    object->OID(&oid);
    ++changes[oid];
    return S_OK;
  }
  std::map<LONG, int> changes;
};

// A ChangeCounter advised on a class for the scope of a test.
class CountedChanges {
 public:
  explicit CountedChanges(IGeometryClass* featureClass) {
    counter_.Attach(NewComObject<ChangeCounter>());
    EXPECT_EQ(As<IConnectionPointContainer>(featureClass)->FindConnectionPoint(IID_IObjectEventsSink, point_.Reset()),
              S_OK);
    if (point_) {
      EXPECT_EQ(point_->Advise(static_cast<IObjectEventsSink*>(counter_.Get()), &cookie_), S_OK);
    }
  }
  ~CountedChanges() {
    if (point_) point_->Unadvise(cookie_);
  }
  CountedChanges(const CountedChanges&) = delete;
  CountedChanges& operator=(const CountedChanges&) = delete;
  const std::map<LONG, int>& Changes() const { return counter_->changes; }

 private:
  InterfacePtr<ChangeCounter> counter_;
  InterfacePtr<IConnectionPoint> point_;
  DWORD cookie_ = 0;
};

InterfacePtr<IAffineTransformation> Translation(double dx, double dy) {
  auto description = Create<IAffineTransformation>(CLSID_ImportedGeometryHelper);
  EXPECT_EQ(description->Translate(dx, dy), S_OK);
  return description;
}

// The rotation by `angle` about (x, y), described as a feature's RotateObjectSet describes it.
InterfacePtr<IAffineTransformation> Rotation(double x, double y, double angle) {
  auto description = Create<IAffineTransformation>(CLSID_ImportedGeometryHelper);
  EXPECT_EQ(description->Translate(-x, -y), S_OK);
  EXPECT_EQ(description->Rotate(angle), S_OK);
  EXPECT_EQ(description->Translate(x, y), S_OK);
  EXPECT_EQ(description->SetOrigin(As<IPointCoords>(sqlite_test::Point(x, y)).Get()), S_OK);
  return description;
}

// The side of a square from corner `from` (counted round the four `corners`) to the next: where
// side `from - 1` lies after a quarter turn onto itself.
Vertices Side(const std::pair<double, double> (&corners)[4], int from) {
  return {corners[from % 4], corners[(from + 1) % 4]};
}

InterfacePtr<IObjectSet> SetOf(std::initializer_list<IUnknown*> members) {
  auto set = Create<IObjectSet>(CLSID_ObjectSet);
  for (IUnknown* member : members) EXPECT_EQ(set->Add(member), S_OK);
  return set;
}

void ExpectVertices(const Vertices& actual, const Vertices& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t k = 0; k < actual.size(); ++k) {
    EXPECT_NEAR(actual[k].first, expected[k].first, 0.002) << "vertex " << k;
    EXPECT_NEAR(actual[k].second, expected[k].second, 0.002) << "vertex " << k;
  }
}

// The vertices of a feature's shape: a junction's point, an edge's line.
Vertices VerticesOf(IFeatureRow* feature) {
  InterfacePtr<IImportedGeometry> shape;
  EXPECT_EQ(feature->Shape(shape.Reset()), S_OK);
  Vertices vertices;
  if (auto point = InterfacePtr<IPointCoords>::ConstructQuery(shape.Get())) {
    double x = 0, y = 0;
    EXPECT_EQ(point->QueryCoords(&x, &y), S_OK);
    return {{x, y}};
  }
  auto sequence = As<IPointSequence>(shape);
  int32_t count = 0;
  EXPECT_EQ(sequence->PointCount(&count), S_OK);
  for (int32_t k = 0; k < count; ++k) {
    InterfacePtr<IPointCoords> vertex;
    double x = 0, y = 0;
    EXPECT_EQ(sequence->Point(k, vertex.Reset()), S_OK);
    EXPECT_EQ(vertex->QueryCoords(&x, &y), S_OK);
    vertices.emplace_back(x, y);
  }
  return vertices;
}
class MoveFeaturesTest : public SimpleEdgeTest {
 protected:
  // Moves (kind 1) or rotates (kind 3) `features` through the network.
  HRESULT Move(std::initializer_list<IUnknown*> features, LONG kind, IUnknown* parameter) {
    return network_->MoveFeatures(SetOf(features).Get(), kind, parameter);
  }

  Vertices ValveAt(LONG oid) { return VerticesOf(Junction(oid).Get()); }
  Vertices MainAt(LONG oid) { return VerticesOf(Edge(oid).Get()); }

  // Saves the edits and opens the file again in a fresh workspace.
  void SaveAndReopen() {
    StopEditing(true);
    Reopen();
  }
};

// A moved valve moves alone as it is; both mains at it are reshaped there (their other ends stay)
// and, like the valve, stored once. Afterwards the mains still end on the valve's element.
TEST_F(MoveFeaturesTest, AMovedJunctionReshapesItsEdgesAndStoresEachOnce) {
  StartEditing();
  const LONG valve = AddJunctionAt(0, 0);
  const LONG out = AddEdgeBetween({{0, 0}, {10, 0}});
  const LONG in = AddEdgeBetween({{0, 10}, {0, 0}});
  SaveAndReopen();

  StartEditing();
  {
    CountedChanges valves(Valves().Get()), mains(Mains().Get());
    auto moving = Junction(valve);
    ASSERT_EQ(Move({moving.Get()}, 1, Translation(2, 3).Get()), S_OK) << Utf16ToUtf8(PendingError());
    EXPECT_EQ(valves.Changes(), (std::map<LONG, int>{{valve, 1}}));
    EXPECT_EQ(mains.Changes(), (std::map<LONG, int>{{out, 1}, {in, 1}}));
    ExpectVertices(VerticesOf(moving.Get()), {{2, 3}});  // the caller's object is the one moved
  }
  SaveAndReopen();

  ExpectVertices(ValveAt(valve), {{2, 3}});
  ExpectVertices(MainAt(out), {{2, 3}, {10, 0}});
  ExpectVertices(MainAt(in), {{0, 10}, {2, 3}});
  EXPECT_EQ(ViewOf(out).from, (ElementOwnerIds{valvesId_, valve, 0}));
  EXPECT_EQ(ViewOf(in).to, (ElementOwnerIds{valvesId_, valve, 0}));
  EXPECT_TRUE(NetworkIsConsistent());
}

// A moved main moves whole (every vertex) with the junctions at its ends, a valve and an orphan;
// the mains at them are reshaped there. Each is stored once.
TEST_F(MoveFeaturesTest, AMovedEdgeCarriesItsEndJunctionsAndTheirEdgesFollow) {
  StartEditing();
  const LONG valve = AddJunctionAt(0, 0);
  const LONG main = AddEdgeBetween({{0, 0}, {5, 5}, {10, 0}});
  const LONG next = AddEdgeBetween({{10, 0}, {20, 0}});
  const LONG side = AddEdgeBetween({{0, 10}, {0, 0}});
  SaveAndReopen();
  const LONG orphan = OrphanAt(10, 0);
  ASSERT_GT(orphan, 0);

  StartEditing();
  {
    CountedChanges mains(Mains().Get()), orphans(Orphans().Get());
    ASSERT_EQ(Move({Edge(main).Get()}, 1, Translation(1, 2).Get()), S_OK) << Utf16ToUtf8(PendingError());
    EXPECT_EQ(mains.Changes(), (std::map<LONG, int>{{main, 1}, {next, 1}, {side, 1}}));
    EXPECT_EQ(orphans.Changes(), (std::map<LONG, int>{{orphan, 1}}));
  }
  SaveAndReopen();

  ExpectVertices(MainAt(main), {{1, 2}, {6, 7}, {11, 2}});
  ExpectVertices(ValveAt(valve), {{1, 2}});
  ExpectVertices(VerticesOf(FeatureOf(Orphans().Get(), orphan).Get()), {{11, 2}});
  ExpectVertices(MainAt(next), {{11, 2}, {20, 0}});
  ExpectVertices(MainAt(side), {{0, 10}, {1, 2}});
  EXPECT_EQ(ViewOf(main).from, (ElementOwnerIds{valvesId_, valve, 0}));
  EXPECT_EQ(ViewOf(main).to, (ElementOwnerIds{orphanId_, orphan, 0}));
  EXPECT_TRUE(NetworkIsConsistent());
}

// The main between two moved valves follows both of them and, with the reshape setting off, is also
// in the rigid set: it is moved once (its middle vertex too) and stored once. With the setting on it
// is only reshaped, its end vertices alone following the valves.
TEST_F(MoveFeaturesTest, AnEdgeBothReshapedAndRigidIsTransformedAndStoredOnce) {
  struct Case {
    VARIANT_BOOL reshape;
    Vertices between;
  };
  const Case cases[] = {
      {VARIANT_FALSE, {{3, 1}, {8, 5}, {13, 1}}},
      {VARIANT_TRUE, {{3, 1}, {5, 4}, {13, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reshape ? "reshape setting on" : "reshape setting off");
    StartEditing();
    const LONG left = AddJunctionAt(0, 0);
    const LONG right = AddJunctionAt(10, 0);
    const LONG between = AddEdgeBetween({{0, 0}, {5, 4}, {10, 0}});
    const LONG beyond = AddEdgeBetween({{10, 0}, {20, 0}});
    SaveAndReopen();

    ASSERT_EQ(network_->SetReshapeSetting(c.reshape), S_OK);
    StartEditing();
    {
      CountedChanges valves(Valves().Get()), mains(Mains().Get());
      ASSERT_EQ(Move({Junction(left).Get(), Junction(right).Get()}, 1, Translation(3, 1).Get()), S_OK)
          << Utf16ToUtf8(PendingError());
      EXPECT_EQ(valves.Changes(), (std::map<LONG, int>{{left, 1}, {right, 1}}));
      EXPECT_EQ(mains.Changes(), (std::map<LONG, int>{{between, 1}, {beyond, 1}}));
    }
    SaveAndReopen();

    ExpectVertices(ValveAt(left), {{3, 1}});
    ExpectVertices(ValveAt(right), {{13, 1}});
    ExpectVertices(MainAt(between), c.between);
    ExpectVertices(MainAt(beyond), {{13, 1}, {20, 0}});
    EXPECT_TRUE(NetworkIsConsistent());
  }
}

// A main moved with both its valves along itself moves rigidly, whatever the distance: by exactly its
// length the first valve lands where the second one stood, which is no collision, since that one
// moves too. The main beyond the second valve follows it.
TEST_F(MoveFeaturesTest, AnEdgeWithItsJunctionsMovesAlongItselfByAnyDistance) {
  double y = 0;  // each distance on a line of its own
  for (double distance : {5.0, 10.0, 15.0, 20.0}) {
    SCOPED_TRACE(distance);
    y += 100;
    StartEditing();
    const LONG left = AddJunctionAt(0, y);
    const LONG right = AddJunctionAt(10, y);
    const LONG main = AddEdgeBetween({{0, y}, {10, y}});
    const LONG beyond = AddEdgeBetween({{10, y}, {10, y + 50}});
    SaveAndReopen();

    StartEditing();
    ASSERT_EQ(Move({Edge(main).Get(), Junction(left).Get(), Junction(right).Get()}, 1, Translation(distance, 0).Get()),
              S_OK)
        << Utf16ToUtf8(PendingError());
    SaveAndReopen();

    ExpectVertices(ValveAt(left), {{distance, y}});
    ExpectVertices(ValveAt(right), {{10 + distance, y}});
    ExpectVertices(MainAt(main), {{distance, y}, {10 + distance, y}});
    ExpectVertices(MainAt(beyond), {{10 + distance, y}, {10, y + 50}});
    EXPECT_EQ(ViewOf(main).from, (ElementOwnerIds{valvesId_, left, 0}));
    EXPECT_EQ(ViewOf(main).to, (ElementOwnerIds{valvesId_, right, 0}));
    EXPECT_TRUE(NetworkIsConsistent());
  }
}

// Kind 3 turns the moved main and its end junctions about the description's origin; a main at one
// of those junctions follows its end.
TEST_F(MoveFeaturesTest, ARotationTurnsTheFeaturesAboutTheOrigin) {
  StartEditing();
  const LONG valve = AddJunctionAt(10, 0);
  const LONG main = AddEdgeBetween({{10, 0}, {20, 0}});
  const LONG side = AddEdgeBetween({{10, -10}, {10, 0}});
  SaveAndReopen();

  StartEditing();
  ASSERT_EQ(Move({Edge(main).Get()}, 3, Rotation(0, 0, std::numbers::pi / 2).Get()), S_OK)
      << Utf16ToUtf8(PendingError());
  SaveAndReopen();

  ExpectVertices(MainAt(main), {{0, 10}, {0, 20}});
  ExpectVertices(ValveAt(valve), {{0, 10}});
  ExpectVertices(MainAt(side), {{10, -10}, {0, 10}});
  EXPECT_TRUE(NetworkIsConsistent());
}

// A quarter turn of a square of mains about its centre takes each corner junction onto the next
// one's place: the set turns as one, no junction collides with one still to move (an orphan is not
// taken over by the next), and the square keeps its four mains between the same four junctions.
TEST_F(MoveFeaturesTest, AQuarterTurnOfASquareMovesEachCornerOntoTheNext) {
  for (bool valves : {true, false}) {
    SCOPED_TRACE(valves ? "valves" : "orphans");
    const double x = valves ? 0 : 100;
    const std::pair<double, double> corners[] = {{x, 0}, {x + 10, 0}, {x + 10, 10}, {x, 10}};
    StartEditing();
    for (int k = 0; valves && k < 4; ++k) AddJunctionAt(corners[k].first, corners[k].second);
    LONG mains[4] = {};
    for (int k = 0; k < 4; ++k) {
      const auto [x0, y0] = corners[k];
      const auto [x1, y1] = corners[(k + 1) % 4];
      mains[k] = AddEdgeBetween({{x0, y0}, {x1, y1}});
    }
    SaveAndReopen();
    ElementOwnerIds junctions[4];
    for (int k = 0; k < 4; ++k) junctions[k] = ViewOf(mains[k]).from;

    StartEditing();
    ASSERT_EQ(Move({Edge(mains[0]).Get(), Edge(mains[1]).Get(), Edge(mains[2]).Get(), Edge(mains[3]).Get()}, 3,
                   Rotation(x + 5, 5, std::numbers::pi / 2).Get()),
              S_OK)
        << Utf16ToUtf8(PendingError());
    SaveAndReopen();

    for (int k = 0; k < 4; ++k) {
      SCOPED_TRACE(k);
      InterfacePtr<IFeatureRow> junction;
      ASSERT_EQ(Member(junctions[k].classId)->GetFeature(junctions[k].userId, junction.Reset()), S_OK)
          << Utf16ToUtf8(PendingError());
      ExpectVertices(VerticesOf(junction.Get()), {Side(corners, k + 1)[0]});
      ExpectVertices(MainAt(mains[k]), Side(corners, k + 1));
      EXPECT_EQ(ViewOf(mains[k]).from, junctions[k]);
      EXPECT_EQ(ViewOf(mains[k]).to, junctions[(k + 1) % 4]);
    }
    EXPECT_TRUE(NetworkIsConsistent());
  }
}

// Refused moves change nothing and leave the set as it was; an empty set, or one without the
// network's features, is a move of nothing.
TEST_F(MoveFeaturesTest, RefusedAndEmptyMovesChangeNothing) {
  StartEditing();
  const LONG valve = AddJunctionAt(0, 0);
  const LONG main = AddEdgeBetween({{0, 0}, {10, 0}});
  SaveAndReopen();

  auto shift = Translation(5, 5);
  auto point = sqlite_test::Point(1, 1);
  struct Case {
    const char* what;
    bool editing;
    LONG kind;
    IUnknown* parameter;
    HRESULT expected;
  };
  const Case cases[] = {
      {"kind 2", true, 2, shift.Get(), E_FAIL},
      {"kind 4", true, 4, shift.Get(), E_INVALIDARG},
      {"no parameter", true, 1, nullptr, E_POINTER},
      {"a parameter that is no transformation", true, 1, point.Get(), E_NOINTERFACE},
      {"outside an edit session", false, 1, shift.Get(), kEditSessionRequired},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.editing) StartEditing();
    auto set = SetOf({Junction(valve).Get()});
    EXPECT_EQ(network_->MoveFeatures(set.Get(), c.kind, c.parameter), c.expected);
    LONG left = 0;
    EXPECT_EQ(set->Count(&left), S_OK);
    EXPECT_EQ(left, c.editing ? 1 : 0);  // the trace, which changes nothing, runs before the edit check
    if (c.editing) StopEditing(true);
  }
  StartEditing();
  EXPECT_EQ(Move({}, 1, shift.Get()), S_OK);
  auto plain = SetOf({point.Get()});
  EXPECT_EQ(network_->MoveFeatures(plain.Get(), 1, shift.Get()), S_OK);
  LONG left = 0;
  EXPECT_EQ(plain->Count(&left), S_OK);
  EXPECT_EQ(left, 1);
  SaveAndReopen();

  ExpectVertices(ValveAt(valve), {{0, 0}});
  ExpectVertices(MainAt(main), {{0, 0}, {10, 0}});
  EXPECT_TRUE(NetworkIsConsistent());
}

// A trace stored for a move (as the connected edits store theirs; here with a record added by hand,
// so that its use shows) is used by the move of the same features, once: the move leaves the cache
// invalid. A move of other features traces its own, and GetChangeObserver invalidates the cache.
TEST_F(MoveFeaturesTest, AStoredTraceServesOnlyItsOwnMoveAndOnlyOnce) {
  StartEditing();
  const LONG moved = AddJunctionAt(0, 0);
  const LONG extra = AddJunctionAt(50, 0);
  const LONG other = AddJunctionAt(100, 0);
  SaveAndReopen();
  LONG extraEid = 0;
  ASSERT_EQ(Logical<ILogicalNetwork>()->ElementEID(valvesId_, extra, 0, 1, &extraEid), S_OK);

  // Stores a trace of moving `moved` that also lists `extra`.
  auto storeTrace = [&] {
    auto valve = Junction(moved);
    auto set = SetOf({valve.Get()});
    MoveTrace trace;
    MoveTraceKey key;
    ASSERT_EQ(Network().TraceMovedFeatures(set.Get(), valve.Get(), &trace, &key), S_OK);
    trace.junctions.push_back({extraEid, extra, valvesId_, false});
    ASSERT_EQ(Network().StoreMoveTrace(key, trace), S_OK);
  };
  StartEditing();
  storeTrace();
  ASSERT_EQ(Move({Junction(other).Get()}, 1, Translation(0, 1).Get()), S_OK) << Utf16ToUtf8(PendingError());
  storeTrace();
  InterfacePtr<IUnknown> observer;
  EXPECT_EQ(network_->GetChangeObserver(observer.Reset()), S_FALSE);
  ASSERT_EQ(Move({Junction(moved).Get()}, 1, Translation(0, 2).Get()), S_OK) << Utf16ToUtf8(PendingError());
  storeTrace();
  ASSERT_EQ(Move({Junction(moved).Get()}, 1, Translation(0, 4).Get()), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(Move({Junction(moved).Get()}, 1, Translation(0, 8).Get()), S_OK) << Utf16ToUtf8(PendingError());
  SaveAndReopen();

  ExpectVertices(ValveAt(other), {{100, 1}});
  ExpectVertices(ValveAt(moved), {{0, 14}});
  ExpectVertices(ValveAt(extra), {{50, 4}});
  EXPECT_TRUE(NetworkIsConsistent());
}

// A network feature's MoveObjectSet moves the set along the line and RotateObjectSet turns it about
// the origin, through the network: the main at the moved valve follows.
TEST_F(MoveFeaturesTest, AFeatureMovesAndRotatesItsSetThroughTheNetwork) {
  StartEditing();
  const LONG valve = AddJunctionAt(0, 0);
  const LONG main = AddEdgeBetween({{0, 0}, {10, 0}});
  SaveAndReopen();

  StartEditing();
  auto moving = Junction(valve);
  ASSERT_EQ(As<IFeatureShapeEdits>(moving)->MoveObjectSet(SetOf({moving.Get()}).Get(), Line({{1, 1}, {3, 4}}).Get()),
            S_OK)
      << Utf16ToUtf8(PendingError());
  SaveAndReopen();
  ExpectVertices(ValveAt(valve), {{2, 3}});
  ExpectVertices(MainAt(main), {{2, 3}, {10, 0}});

  StartEditing();
  auto turning = Junction(valve);
  ASSERT_EQ(As<IFeatureShapeEdits>(turning)->RotateObjectSet(SetOf({turning.Get()}).Get(),
                                                             As<IPointCoords>(sqlite_test::Point(10, 0)).Get(),
                                                             std::numbers::pi),
            S_OK)
      << Utf16ToUtf8(PendingError());
  SaveAndReopen();
  ExpectVertices(ValveAt(valve), {{18, -3}});
  ExpectVertices(MainAt(main), {{18, -3}, {10, 0}});
  EXPECT_TRUE(NetworkIsConsistent());
}

class MoveComplexFeaturesTest : public EdgePathTest {
 protected:
  void SaveAndReopen() {
    StopEditing(true);
    Reopen();
  }
  HRESULT Move(std::initializer_list<IUnknown*> features, IUnknown* parameter) {
    return network_->MoveFeatures(SetOf(features).Get(), 1, parameter);
  }
  Vertices At(IGeometryClass* featureClass, LONG oid) { return VerticesOf(FeatureAt(featureClass, oid).Get()); }
};

// A moved conduit (a complex edge) moves whole, every vertex, with the valves along it; a main at
// its end follows that end.
TEST_F(MoveComplexFeaturesTest, AMovedComplexEdgeMovesWholeWithItsJunctions) {
  StartEditing();
  const LONG first = StoreNew(Valves().Get(), sqlite_test::Point(0, 0).Get());
  const LONG last = StoreNew(Valves().Get(), sqlite_test::Point(20, 0).Get());
  const LONG conduit = StoreNew(Conduits().Get(), Line({{0, 0}, {5, 3}, {10, 0}, {15, 3}, {20, 0}}).Get());
  const LONG middle = StoreNew(Valves().Get(), sqlite_test::Point(10, 0).Get());  // mid-span
  const LONG main = StoreNew(Mains().Get(), Line({{20, 0}, {30, 0}}).Get());
  SaveAndReopen();
  ASSERT_EQ(Chain(conduitsId_, conduit, false).size(), 2u);

  StartEditing();
  ASSERT_EQ(Move({FeatureAt(Conduits().Get(), conduit).Get()}, Translation(1, 2).Get()), S_OK)
      << Utf16ToUtf8(PendingError());
  SaveAndReopen();

  ExpectVertices(At(Conduits().Get(), conduit), {{1, 2}, {6, 5}, {11, 2}, {16, 5}, {21, 2}});
  ExpectVertices(At(Valves().Get(), first), {{1, 2}});
  ExpectVertices(At(Valves().Get(), middle), {{11, 2}});
  ExpectVertices(At(Valves().Get(), last), {{21, 2}});
  ExpectVertices(At(Mains().Get(), main), {{21, 2}, {30, 0}});
  EXPECT_TRUE(NetworkIsConsistent());
}

// A moved pump (a custom complex junction of two connection points) moves its point; the mains at
// each connection point follow it there.
TEST_F(MoveComplexFeaturesTest, AMovedComplexJunctionCarriesTheEdgesAtItsConnectionPoints) {
  CustomComplexJunction::Offsets() = {{0, 0}, {10, 0}};
  StartEditing();
  const LONG pump = StoreNew(Vaults().Get(), sqlite_test::Point(0, 0).Get());
  const LONG west = StoreNew(Mains().Get(), Line({{-10, 0}, {0, 0}}).Get());
  const LONG east = StoreNew(Mains().Get(), Line({{10, 0}, {20, 0}}).Get());
  SaveAndReopen();

  StartEditing();
  ASSERT_EQ(Move({FeatureAt(Vaults().Get(), pump).Get()}, Translation(1, 2).Get()), S_OK)
      << Utf16ToUtf8(PendingError());
  SaveAndReopen();

  ExpectVertices(At(Vaults().Get(), pump), {{1, 2}});
  ExpectVertices(At(Mains().Get(), west), {{-10, 0}, {1, 2}});
  ExpectVertices(At(Mains().Get(), east), {{11, 2}, {20, 0}});
  EXPECT_TRUE(NetworkIsConsistent());
}

// A quarter turn of a square of conduits about its centre, each corner valve onto the next one's
// place, as for mains.
TEST_F(MoveComplexFeaturesTest, AQuarterTurnOfASquareOfConduitsMovesEachCornerOntoTheNext) {
  const std::pair<double, double> corners[] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  StartEditing();
  LONG valves[4] = {}, conduits[4] = {};
  for (int k = 0; k < 4; ++k)
    valves[k] = StoreNew(Valves().Get(), sqlite_test::Point(corners[k].first, corners[k].second).Get());
  for (int k = 0; k < 4; ++k) {
    const auto [x0, y0] = corners[k];
    const auto [x1, y1] = corners[(k + 1) % 4];
    conduits[k] = StoreNew(Conduits().Get(), Line({{x0, y0}, {x1, y1}}).Get());
  }
  SaveAndReopen();

  StartEditing();
  auto set = SetOf({FeatureAt(Conduits().Get(), conduits[0]).Get(), FeatureAt(Conduits().Get(), conduits[1]).Get(),
                    FeatureAt(Conduits().Get(), conduits[2]).Get(), FeatureAt(Conduits().Get(), conduits[3]).Get()});
  ASSERT_EQ(network_->MoveFeatures(set.Get(), 3, Rotation(5, 5, std::numbers::pi / 2).Get()), S_OK)
      << Utf16ToUtf8(PendingError());
  SaveAndReopen();
  for (int k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    ExpectVertices(At(Valves().Get(), valves[k]), {Side(corners, k + 1)[0]});
    ExpectVertices(At(Conduits().Get(), conduits[k]), Side(corners, k + 1));
  }
  EXPECT_TRUE(NetworkIsConsistent());
}

}  // namespace move_features_test_local
}  // namespace network_test
