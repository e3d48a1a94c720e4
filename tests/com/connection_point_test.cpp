/*
 * Exercises an event source's connection points: advising and unadvising sinks, walking
 * connections and points, and firing events while the list changes. The source hands out one point
 * per event interface; a point records each sink with a cookie, and enumerators walk those
 * records. Unadvising during a walk only hides a record, and the last enumerator to go releases
 * it. Enumerators also keep alive what they walk, so sinks, points and the source are freed in an
 * order the tests check by reference counts. The fixture ends each test by confirming that nothing
 * was left behind.
 */
#include "com/connection_point.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "com/module.h"
#include "event_test_objects.h"

namespace {

using Connection = std::pair<IUnknown*, DWORD>;

// The source and three recording sinks are made anew for each test. The sinks are members, not
// heap objects, so a point that still held one after the test would keep a dangling pointer.
class ConnectionPointTest : public ::testing::Test {
 protected:
  void SetUp() override {
    countBefore_ = ModuleObjectCount();
    source_ = NewComObject<TestEventSource>();
    ASSERT_NE(source_, nullptr);
    sourceRef_.reset(source_);
  }
  void TearDown() override {
    // The source goes first, since its points hold the sinks. A test's own pointers are already
    // gone by now, so every count should be back at its starting value.
    sourceRef_.reset();
    EXPECT_EQ(ModuleObjectCount(), countBefore_) << "an object outlived its test";
    for (const RecordingSink* sink : {&a_, &b_, &c_}) EXPECT_EQ(sink->refs, 1) << sink->name << " kept a reference";
  }

  InterfacePtr<IConnectionPoint> Point(REFIID iid = IID_IObjectEventsSink) {
    InterfacePtr<IConnectionPoint> point;
    EXPECT_EQ(source_->FindConnectionPoint(iid, point.Reset()), S_OK);
    return point;
  }
  static DWORD Advise(IConnectionPoint* point, RecordingSink& sink) {
    DWORD cookie = 0;
    EXPECT_EQ(point->Advise(static_cast<IObjectEventsSink*>(&sink), &cookie), S_OK);
    return cookie;
  }
  // What `enumerator` hands out from here on, one Next at a time; the references are given back.
  static std::vector<Connection> Rest(IEnumConnections* enumerator) {
    std::vector<Connection> walked;
    CONNECTDATA data;
    while (enumerator->Next(1, &data, nullptr) == S_OK) {
      walked.emplace_back(data.pUnk, data.dwCookie);
      // The stored pointer serves only for comparison after this. The point's own reference keeps
      // the sink alive.
      data.pUnk->Release();
    }
    return walked;
  }
  static std::vector<Connection> Walk(IConnectionPoint* point) {
    InterfacePtr<IEnumConnections> enumerator;
    // A point without connections refuses to make an enumerator, which counts here as an empty
    // walk.
    if (FAILED(point->EnumConnections(enumerator.Reset()))) return {};
    return Rest(enumerator.Get());
  }
  // Casts the same way as Advise, so that both sides compare the same base pointer of a sink with
  // several interfaces.
  static Connection Of(RecordingSink& sink, DWORD cookie) { return {static_cast<IObjectEventsSink*>(&sink), cookie}; }

  LONG countBefore_ = 0;
  RecordingSink a_{"a"}, b_{"b"}, c_{"c"};
  // A plain view of the object that sourceRef_ owns; it must not be used once sourceRef_ is reset.
  TestEventSource* source_ = nullptr;
  ObjectRef sourceRef_;
};

TEST_F(ConnectionPointTest, CookiesCountUpFromHundredPerPointAndConnectionsWalkInAdviseOrder) {
  auto objects = Point();
  auto schema = Point(IID_IClassSchemaEvents);
  EXPECT_EQ(Advise(objects.Get(), a_), 100u);
  EXPECT_EQ(Advise(objects.Get(), b_), 101u);
  EXPECT_EQ(Advise(schema.Get(), a_), 100u) << "each point counts its own cookies";
  EXPECT_EQ(objects->Unadvise(100), S_OK);
  EXPECT_EQ(Advise(objects.Get(), c_), 102u) << "a cookie is never handed out twice";
  EXPECT_EQ(Advise(objects.Get(), a_), 103u);

  EXPECT_EQ(Walk(objects.Get()), (std::vector<Connection>{Of(b_, 101), Of(c_, 102), Of(a_, 103)}));
  // The connection under cookie 100 on objects is gone. What remains is one on each point plus the
  // sink's initial count: 1 + 2 = 3.
  EXPECT_EQ(a_.refs, 3) << "one reference per connection";
  // Destroying the container is not enough while the test still holds points. The sinks are
  // released only when objects and schema are dropped as well.
  source_->DestroyConnectionPointContainer();
  objects = nullptr;
  schema = nullptr;
  EXPECT_EQ(a_.refs, 1) << "the last point reference releases every recorded sink";
}

TEST_F(ConnectionPointTest, RefusalsLeaveThePointAsItWas) {
  auto point = Point();
  // Makes the sink refuse the point's interface. Advise queries for that interface whatever
  // pointer it is given, and so cannot connect.
  b_.lacking = &IID_IObjectEventsSink;
  DWORD cookie = 7;
  EXPECT_EQ(point->Advise(static_cast<IClassSchemaEvents*>(&b_), &cookie), CONNECT_E_CANNOTCONNECT);
  EXPECT_EQ(cookie, 0u);
  // Reset to a non-zero value before each refusal to show that Advise clears the cookie on
  // failure.
  cookie = 7;
  EXPECT_EQ(point->Advise(nullptr, &cookie), E_POINTER);
  EXPECT_EQ(cookie, 0u);
  EXPECT_EQ(point->Advise(static_cast<IObjectEventsSink*>(&a_), nullptr), E_POINTER);

  EXPECT_EQ(point->Unadvise(100), CONNECT_E_NOCONNECTION) << "a point without records";
  IEnumConnections* enumerator = reinterpret_cast<IEnumConnections*>(&cookie);
  EXPECT_EQ(point->EnumConnections(&enumerator), OLE_E_NOCONNECTION);
  EXPECT_EQ(enumerator, nullptr);

  EXPECT_EQ(Advise(point.Get(), a_), 100u) << "refused advises take no cookie";
  // Zero is rejected as an argument, while 101 is a plausible cookie that no record carries; the
  // two errors differ.
  EXPECT_EQ(point->Unadvise(0), E_INVALIDARG);
  EXPECT_EQ(point->Unadvise(101), CONNECT_E_NOCONNECTION);
  EXPECT_EQ(Walk(point.Get()), std::vector<Connection>{Of(a_, 100)});
  EXPECT_EQ(b_.refs, 1);
  EXPECT_EQ(point->Unadvise(100), S_OK);
}

TEST_F(ConnectionPointTest, UnadviseDuringAWalkWaitsForTheLastEnumerator) {
  auto point = Point();
  Advise(point.Get(), a_);
  const DWORD bCookie = Advise(point.Get(), b_);
  InterfacePtr<IEnumConnections> walk;
  ASSERT_EQ(point->EnumConnections(walk.Reset()), S_OK);
  CONNECTDATA data;
  ASSERT_EQ(walk->Next(1, &data, nullptr), S_OK);
  // The walk now stands after a, which is the position the clone made below takes over.
  EXPECT_EQ(Connection(data.pUnk, data.dwCookie), Of(a_, 100));
  data.pUnk->Release();

  EXPECT_EQ(point->Unadvise(bCookie), S_OK);
  EXPECT_EQ(b_.refs, 2) << "the record stays while an enumerator lives";
  EXPECT_EQ(Advise(point.Get(), c_), 102u);
  InterfacePtr<IEnumConnections> clone;
  // Cloned before the rest is read, because the clone copies the current position and would
  // otherwise start at the end.
  ASSERT_EQ(walk->Clone(clone.Reset()), S_OK);
  EXPECT_EQ(Rest(walk.Get()), std::vector<Connection>{Of(c_, 102)}) << "b is skipped, c appended and reached";
  EXPECT_EQ(Rest(clone.Get()), std::vector<Connection>{Of(c_, 102)}) << "the clone walks on from the same place";

  walk = nullptr;
  EXPECT_EQ(b_.refs, 2) << "the clone still defers the removal";
  clone = nullptr;
  EXPECT_EQ(b_.refs, 1);
  EXPECT_EQ(Walk(point.Get()), (std::vector<Connection>{Of(a_, 100), Of(c_, 102)}));
  // The cookie stays unknown after the record is really removed; it does not pass to c or to a
  // later sink.
  EXPECT_EQ(point->Unadvise(bCookie), CONNECT_E_NOCONNECTION);
}

// A sink that unadvises during an event, itself or another: the walk goes on without repeating or
// skipping anyone else, and the next walk no longer reaches the removed sink.
TEST_F(ConnectionPointTest, SinkUnadvisingDuringAnEventDisturbsNoOtherSink) {
  struct Case {
    const char* what;
    // The actor is the sink that calls Unadvise from its event handler, and removed is the sink
    // whose connection it ends.
    int actor, removed;  // indexes into {a, b, c}
    std::vector<std::string> firstWalk, secondWalk;
  };
  const std::vector<Case> cases = {
      {"b removes itself", 1, 1, {"a", "b", "c"}, {"a", "c"}},
      {"a removes c, not yet reached", 0, 2, {"a", "b"}, {"a", "b"}},
      {"c removes a, already called", 2, 0, {"a", "b", "c"}, {"b", "c"}},
  };
  RecordingSink* sinks[] = {&a_, &b_, &c_};
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    auto point = Point();
    std::vector<std::string> journal;
    DWORD cookies[3];
    for (int i = 0; i < 3; ++i) {
      sinks[i]->journal = &journal;
      cookies[i] = Advise(point.Get(), *sinks[i]);
    }
    // The done flag limits the removal to the first event the actor receives. Without it the
    // second walk would unadvise the same cookie again and fail the check.
    sinks[test.actor]->onEvent = [&, done = false]() mutable {
      if (!std::exchange(done, true)) {
        EXPECT_EQ(point->Unadvise(cookies[test.removed]), S_OK);
      }
    };
    // The first walk runs while the removal happens and the second after it. A sink already called
    // stays in the first list, while one not yet reached is missing from both.
    for (const auto* expected : {&test.firstWalk, &test.secondWalk}) {
      journal.clear();
      const auto deleted = [](IUnknown* sink) { return static_cast<IObjectEventsSink*>(sink)->OnObjectDeleted(nullptr); };
      EXPECT_EQ(source_->Fire(IID_IObjectEventsSink, deleted), S_OK);
      std::vector<std::string> called;
      // Each journal entry starts with the sink's one-letter name, which is all this comparison
      // needs.
      for (const auto& call : journal) called.push_back(call.substr(0, 1));
      EXPECT_EQ(called, *expected);
    }
    EXPECT_EQ(sinks[test.removed]->refs, 1) << "released once the walk's enumerator went";
    // All cases share one point, so the two remaining sinks are unadvised to give the next case an
    // empty list. The journal and handler are detached because they refer to variables that end
    // with this pass of the loop.
    for (int i = 0; i < 3; ++i) {
      if (i != test.removed) {
        EXPECT_EQ(point->Unadvise(cookies[i]), S_OK);
      }
      sinks[i]->journal = &sinks[i]->calls;
      sinks[i]->onEvent = nullptr;
    }
  }
}

TEST_F(ConnectionPointTest, ConnectionEnumeratorCountsAndSkipsLiveRecords) {
  auto point = Point();
  for (RecordingSink* sink : {&a_, &b_, &c_}) Advise(point.Get(), *sink);
  InterfacePtr<IEnumConnections> walk;
  ASSERT_EQ(point->EnumConnections(walk.Reset()), S_OK);

  CONNECTDATA data[5] = {};
  ULONG fetched = 9;
  // Asking for nothing succeeds, even though records remain, and still sets the fetched count.
  EXPECT_EQ(walk->Next(0, data, &fetched), S_OK);
  EXPECT_EQ(fetched, 0u);
  EXPECT_EQ(data[0].pUnk, nullptr) << "a count of 0 writes nothing";
  EXPECT_EQ(walk->Next(1, nullptr, &fetched), E_POINTER);
  // The fetched count may be null only when a single record is asked for, as Rest does.
  EXPECT_EQ(walk->Next(2, data, nullptr), E_POINTER);

  EXPECT_EQ(walk->Skip(1), S_OK);
  EXPECT_EQ(Rest(walk.Get()), (std::vector<Connection>{Of(b_, 101), Of(c_, 102)}));
  EXPECT_EQ(walk->Reset(), S_OK);
  // Five are asked for and three exist, so the answer is S_FALSE although three valid entries were
  // written. Each carries a reference the caller must release.
  EXPECT_EQ(walk->Next(5, data, &fetched), S_FALSE);
  EXPECT_EQ(fetched, 3u);
  for (ULONG i = 0; i < fetched; ++i) data[i].pUnk->Release();

  walk->Reset();
  EXPECT_EQ(point->Unadvise(101), S_OK);
  EXPECT_EQ(walk->Skip(1), S_OK) << "passes a, lands past the pending b on c";
  EXPECT_EQ(Rest(walk.Get()), std::vector<Connection>{Of(c_, 102)});
  walk->Reset();
  // Two live records remain, a and c, so skipping two leaves nothing to read. The pending b is not
  // counted.
  EXPECT_EQ(walk->Skip(2), S_FALSE) << "skipping every remaining record reaches the end";
  EXPECT_EQ(Rest(walk.Get()), std::vector<Connection>{});
  // The enumerator is still alive, so these removals also wait. It goes at the end of the test,
  // before TearDown checks the sinks.
  for (DWORD cookie : {100u, 102u}) point->Unadvise(cookie);
}

TEST_F(ConnectionPointTest, ContainerFindsAndEnumeratesItsPointsInOrder) {
  // The order is part of the expectation: the enumerator must hand out the points in this
  // sequence.
  const IID order[] = {IID_IObjectEventsSink, IID_IClassSchemaEvents, IID_IRowStoreEventsSink, IID_ITopologyEditListener,
                       IID_IWorkspaceChangeSink, IID_ITopologyEvents, IID_IVersionEvents, IID_IWorkspaceEvents};
  InterfacePtr<IEnumConnectionPoints> points;
  ASSERT_EQ(source_->EnumConnectionPoints(points.Reset()), S_OK);
  for (const IID& iid : order) {
    IConnectionPoint* point = nullptr;
    ULONG fetched = 0;
    ASSERT_EQ(points->Next(1, &point, &fetched), S_OK);
    IID answered{};
    EXPECT_EQ(point->GetConnectionInterface(&answered), S_OK);
    EXPECT_EQ(answered, iid);
    EXPECT_EQ(point, Point(iid).Get()) << "FindConnectionPoint answers the same point";
    InterfacePtr<IConnectionPointContainer> container;
    EXPECT_EQ(point->GetConnectionPointContainer(container.Reset()), S_OK);
    EXPECT_EQ(container.Get(), static_cast<IConnectionPointContainer*>(source_));
    point->Release();
  }
  // Serves only as a non-null start value. The temporary's reference is already given back, and
  // the source keeps the point alive.
  IConnectionPoint* missing = Point().Get();
  EXPECT_EQ(source_->FindConnectionPoint(IID_IEventsHelper, &missing), E_NOINTERFACE);
  EXPECT_EQ(missing, nullptr);
}

TEST_F(ConnectionPointTest, PointEnumeratorNextSkipAndClone) {
  InterfacePtr<IEnumConnectionPoints> points;
  ASSERT_EQ(source_->EnumConnectionPoints(points.Reset()), S_OK);
  IConnectionPoint* out[5];
  ULONG fetched = 9;
  EXPECT_EQ(points->Next(1, out, nullptr), E_POINTER) << "the fetched count is required even for one point";
  // Eight points exist, so three are left after this skip.
  EXPECT_EQ(points->Skip(5), S_OK);
  InterfacePtr<IEnumConnectionPoints> clone;
  ASSERT_EQ(points->Clone(clone.Reset()), S_OK);

  // Unlike the connection enumerator, this one answers S_OK for a partial result and sets the
  // unused entries to null. S_FALSE comes only when nothing is left.
  EXPECT_EQ(points->Next(5, out, &fetched), S_OK) << "fewer than asked is still S_OK";
  EXPECT_EQ(fetched, 3u);
  EXPECT_EQ(out[3], nullptr);
  EXPECT_EQ(out[4], nullptr);
  for (ULONG i = 0; i < fetched; ++i) out[i]->Release();
  fetched = 9;
  EXPECT_EQ(points->Next(1, out, &fetched), S_FALSE);
  EXPECT_EQ(fetched, 9u) << "fetched is left alone at the end";
  EXPECT_EQ(out[0], nullptr);

  // The clone still stands at position 5, untouched by the walk of the original. Skipping its
  // three remaining points reaches the end and gives S_FALSE; after Reset, skipping seven of eight
  // leaves the last one, so the answer is S_OK.
  EXPECT_EQ(clone->Skip(3), S_FALSE) << "skipping exactly the remaining points";
  clone->Reset();
  EXPECT_EQ(clone->Skip(7), S_OK);
  EXPECT_EQ(clone->Next(1, out, &fetched), S_OK);
  EXPECT_EQ(out[0], Point(IID_IWorkspaceEvents).Get());
  out[0]->Release();
  EXPECT_EQ(clone->Clone(nullptr), E_POINTER);
}

TEST_F(ConnectionPointTest, EnumeratorsHoldWhatTheyWalk) {
  auto point = Point();
  Advise(point.Get(), a_);
  InterfacePtr<IEnumConnectionPoints> points;
  InterfacePtr<IEnumConnections> connections;
  ASSERT_EQ(source_->EnumConnectionPoints(points.Reset()), S_OK);
  ASSERT_EQ(point->EnumConnections(connections.Reset()), S_OK);
  // From here the source and the connection enumerator keep the point alive.
  point = nullptr;
  const LONG alive = ModuleObjectCount();

  // The source pointer is not used after this. Once the point enumerator goes too, the source
  // itself is destroyed, and TearDown finds nothing left to reset.
  sourceRef_.reset();
  EXPECT_EQ(ModuleObjectCount(), alive) << "the point enumerator holds the source";
  points = nullptr;
  EXPECT_EQ(ModuleObjectCount(), alive - 9) << "the source and 8 points went; the walked point is held";
  EXPECT_EQ(Rest(connections.Get()), std::vector<Connection>{Of(a_, 100)});
  // The walked point still records the sink, giving 1 + 1 = 2, until the connection enumerator
  // lets the point go.
  EXPECT_EQ(a_.refs, 2);
  connections = nullptr;
  EXPECT_EQ(a_.refs, 1);
}

TEST_F(ConnectionPointTest, DestroyedContainerLeavesHeldPointsWithoutContainer) {
  auto point = Point();
  Advise(point.Get(), a_);
  // Detaches the points from the source without ending the source itself, so its methods can still
  // be called and must answer with errors.
  source_->DestroyConnectionPointContainer();
  IEnumConnectionPoints* points = nullptr;
  EXPECT_EQ(source_->EnumConnectionPoints(&points), OLE_E_NOCONNECTION);
  EXPECT_EQ(points, nullptr);
  IConnectionPoint* missing = nullptr;
  EXPECT_EQ(source_->FindConnectionPoint(IID_IObjectEventsSink, &missing), E_NOINTERFACE);
  IConnectionPointContainer* container = nullptr;
  // The held point no longer has a container to return, and it clears the caller's pointer.
  EXPECT_EQ(point->GetConnectionPointContainer(&container), E_UNEXPECTED);
  EXPECT_EQ(container, nullptr);
  EXPECT_EQ(Walk(point.Get()), std::vector<Connection>{Of(a_, 100)}) << "the point itself still works";
}

}  // namespace
