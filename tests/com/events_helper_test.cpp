/*
 * Exercises the helper objects that stand between a source's connection point and a sink. The
 * fixture supplies two event sources and three recording sinks; a test creates helpers through
 * CoCreateInstance, connects them, fires events from a source and compares what the sinks wrote
 * down. The RelayCases table lets the relay test and the aggregation test repeat the same steps
 * for each helper class. A helper takes no lasting reference on its sink, and the teardown checks
 * this by looking at the sinks' counts and at the module's object count.
 */
#include "com/events_helper.h"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "com/class_ids.h"
#include "com/module.h"
#include "event_test_objects.h"
#include "ole/object_creation.h"

namespace {

// The one answer all `results` agree on, else E_UNEXPECTED.
HRESULT Same(std::initializer_list<HRESULT> results) {
  // The first result is the yardstick: {S_FALSE, S_FALSE} answers S_FALSE, while {S_OK, S_FALSE}
  // answers E_UNEXPECTED. The list must not be empty, since its first element is read in any case.
  for (HRESULT hr : results)
    if (hr != *results.begin()) return E_UNEXPECTED;
  return *results.begin();
}

// A source whose one connection point refuses every Advise.
class RefusingSource final : public IConnectionPointContainer, public IConnectionPoint {
 public:
  HRESULT QueryInterface(REFIID iid, void** out) override {
    *out = nullptr;
    if (iid == IID_IConnectionPoint) *out = static_cast<IConnectionPoint*>(this);
    // Both bases derive from IUnknown, so one of them has to stand for the object's identity. It
    // must be the same one on each query, as COM compares identities by this pointer.
    if (iid == IID_IUnknown || iid == IID_IConnectionPointContainer) *out = static_cast<IConnectionPointContainer*>(this);
    if (!*out) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ULONG(++refs); }
  // Only counts and never deletes, because the object lives on the test's stack. A count back at
  // its starting 1 shows that the helper gave back what it took.
  ULONG Release() override { return ULONG(--refs); }
  HRESULT EnumConnectionPoints(IEnumConnectionPoints**) override { return E_NOTIMPL; }
  HRESULT FindConnectionPoint(REFIID, IConnectionPoint** out) override {
    // The object is its own connection point for whatever interface is asked. The pointer carries
    // a reference that the caller has to release.
    return QueryInterface(IID_IConnectionPoint, reinterpret_cast<void**>(out));
  }
  HRESULT GetConnectionInterface(IID*) override { return E_NOTIMPL; }
  HRESULT GetConnectionPointContainer(IConnectionPointContainer**) override { return E_NOTIMPL; }
  HRESULT Advise(IUnknown*, DWORD* cookie) override {
    *cookie = 0;
    // This code differs from the other failures the test expects, so seeing it come out of Connect
    // proves that the point's own answer was passed on.
    return CONNECT_E_ADVISELIMIT;
  }
  HRESULT Unadvise(DWORD) override { return E_UNEXPECTED; }
  HRESULT EnumConnections(IEnumConnections**) override { return E_NOTIMPL; }

  LONG refs = 1;
};

// Holds the sources and sinks of one test and checks afterwards that nothing leaked. The sinks are
// plain members, while the sources are counted objects kept alive by sourceRef_ and otherRef_;
// source_ and other_ only borrow them.
class EventsHelperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Read before the sources are made, so that TearDown can expect exactly this number once they
    // are released.
    countBefore_ = ModuleObjectCount();
    sourceRef_.reset(source_ = NewComObject<TestEventSource>());
    otherRef_.reset(other_ = NewComObject<TestEventSource>());
    ASSERT_TRUE(source_ && other_);
  }
  void TearDown() override {
    // The sources go first, because a connection point still holding a relay would keep its helper
    // alive and spoil the count below. Helpers held by locals of the test body are already
    // released at this point.
    sourceRef_.reset();
    otherRef_.reset();
    EXPECT_EQ(ModuleObjectCount(), countBefore_) << "an object outlived its test";
    for (const RecordingSink* sink : {&a_, &b_, &c_}) EXPECT_EQ(sink->refs, 1) << sink->name << " kept a reference";
  }

  static InterfacePtr<IEventsHelper> NewHelper(REFCLSID clsid = CLSID_ObjectClassEventsHelper) {
    InterfacePtr<IEventsHelper> helper;
    // EXPECT rather than ASSERT, since a fatal assertion needs a function returning void. On
    // failure the caller gets a null pointer and has to check it where that matters.
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IEventsHelper,
                               reinterpret_cast<void**>(helper.Reset())),
              S_OK);
    return helper;
  }
  // Goes through one fixed base of the sink, so that pointers from GetSink and Connected can be
  // compared with it directly.
  static IUnknown* Unknown(RecordingSink& sink) { return static_cast<IObjectEventsSink*>(&sink); }
  // The sink of each connection of the point of `events` on `source`.
  static std::vector<IUnknown*> Connected(TestEventSource* source, REFIID events = IID_IObjectEventsSink) {
    std::vector<IUnknown*> sinks;
    // Fires with a callback that calls no event method, so listing the connections leaves no trace
    // in the sinks. The pointers are collected without a reference and serve for comparison only.
    source->Fire(events, [&](IUnknown* sink) {
      sinks.push_back(sink);
      return S_OK;
    });
    return sinks;
  }
  static HRESULT FireDeleted(TestEventSource* source) {
    // The null row is what the sinks record as 0, hence the "OnObjectDeleted(0)" strings in the
    // tests below.
    return source->Fire(IID_IObjectEventsSink,
                        [](IUnknown* sink) { return static_cast<IObjectEventsSink*>(sink)->OnObjectDeleted(nullptr); });
  }

  LONG countBefore_ = 0;
  // Declared ahead of the source references, so the sinks are destroyed after them and a source
  // cannot outlive a sink it still points to.
  RecordingSink a_{"a"}, b_{"b"}, c_{"c"};
  TestEventSource* source_ = nullptr;
  TestEventSource* other_ = nullptr;
  ObjectRef sourceRef_, otherRef_;
};

// One helper class: its outgoing interface, a call of every relayed method with distinct arguments
// (answering the one result they agree on) and what the sink records of it.
struct RelayCase {
  const char* helper;
  const CLSID* clsid;
  const IID* events;
  // The pointer passed in must really be one for the `events` interface, because the casts inside
  // are unchecked.
  std::function<HRESULT(IUnknown*)> callAll;
  // The "a:" prefix is the sink's name, so these lists match only when a_ is the sink connected.
  std::vector<std::string> recorded;
};

// The arguments differ within a class and between classes, so a swapped parameter or a call
// relayed to the wrong method changes the recorded text.
std::vector<RelayCase> RelayCases() {
  return {
      {"ObjectClassEventsHelper", &CLSID_ObjectClassEventsHelper, &IID_IObjectEventsSink,
       [](IUnknown* u) {
         // A braced list is evaluated from left to right, unlike function arguments, which is why
         // the order of the recorded calls can be relied on.
         auto* e = static_cast<IObjectEventsSink*>(u);
         return Same({e->OnObjectCreated(FakeArgument<IObjectRow>(11)), e->OnObjectDeleted(FakeArgument<IObjectRow>(12)),
                      e->OnObjectChanged(FakeArgument<IObjectRow>(13))});
       },
       {"a:OnObjectCreated(11)", "a:OnObjectDeleted(12)", "a:OnObjectChanged(13)"}},
      {"ObjectClassSchemaEventsHelper", &CLSID_ObjectClassSchemaEventsHelper, &IID_IClassSchemaEvents,
       [](IUnknown* u) {
         auto* e = static_cast<IClassSchemaEvents*>(u);
         return Same({e->OnFieldAdded(FakeArgument<OLECHAR>(21)), e->OnFieldDeleted(FakeArgument<OLECHAR>(22)),
                      e->OnSchemaChanged()});
       },
       {"a:OnFieldAdded(21)", "a:OnFieldDeleted(22)", "a:OnSchemaChanged()"}},
      {"RelationshipClassEventsHelper", &CLSID_RelationshipClassEventsHelper, &IID_IRowStoreEventsSink,
       [](IUnknown* u) {
         auto* e = static_cast<IRowStoreEventsSink*>(u);
         return Same({e->OnRowCreated(FakeArgument<IStoredRow>(31)), e->OnRowDeleted(FakeArgument<IStoredRow>(32)),
                      e->OnRowChanged(FakeArgument<IStoredRow>(33))});
       },
       {"a:OnRowCreated(31)", "a:OnRowDeleted(32)", "a:OnRowChanged(33)"}},
      {"VersionEventsHelper", &CLSID_VersionEventsHelper, &IID_IVersionEvents,
       [](IUnknown* u) {
         auto* e = static_cast<IVersionEvents*>(u);
         return Same({e->VersionEvent1(41, 42, 43), e->VersionEvent2(44, 45), e->VersionEvent3(), e->VersionEvent4(46, 47)});
       },
       {"a:VersionEvent1(41,42,43)", "a:VersionEvent2(44,45)", "a:VersionEvent3()", "a:VersionEvent4(46,47)"}},
      {"WorkspaceEditEventsHelper", &CLSID_WorkspaceEditEventsHelper, &IID_IWorkspaceChangeSink,
       [](IUnknown* u) {
         auto* e = static_cast<IWorkspaceChangeSink*>(u);
         return Same({e->WorkspaceChange1(51), e->WorkspaceChange2(52), e->WorkspaceChange3(), e->WorkspaceChange4(),
                      e->WorkspaceChange5(), e->WorkspaceChange6(), e->WorkspaceChange7()});
       },
       {"a:WorkspaceChange1(51)", "a:WorkspaceChange2(52)", "a:WorkspaceChange3()", "a:WorkspaceChange4()",
        "a:WorkspaceChange5()", "a:WorkspaceChange6()", "a:WorkspaceChange7()"}},
      {"WorkspaceEventsHelper", &CLSID_WorkspaceEventsHelper, &IID_IWorkspaceEvents,
       [](IUnknown* u) {
         auto* e = static_cast<IWorkspaceEvents*>(u);
         return Same({e->WorkspaceEvent1(61), e->WorkspaceEvent2(62, 63, 64), e->WorkspaceEvent3(65)});
       },
       {"a:WorkspaceEvent1(61)", "a:WorkspaceEvent2(62,63,64)", "a:WorkspaceEvent3(65)"}},
      {"TopologyClassEventsHelper", &CLSID_TopologyClassEventsHelper, &IID_ITopologyEvents,
       [](IUnknown* u) { return static_cast<ITopologyEvents*>(u)->OnAreaValidated(FakeArgument<IPolygonShape>(71)); },
       {"a:OnAreaValidated(71)"}},
      {"InternalObjectClassEventsHelper", &CLSID_InternalObjectClassEventsHelper, &IID_ITopologyEditListener,
       [](IUnknown* u) {
         auto* e = static_cast<ITopologyEditListener*>(u);
         // The first argument is 0 in one call and 1 in the others, so a relay passing a constant
         // there would not match the recorded strings.
         return Same({e->OnObjectCreated(0, FakeArgument<IStoredRow>(81)), e->OnObjectDeleted(1, FakeArgument<IStoredRow>(82)),
                      e->OnObjectChanged(1, FakeArgument<IStoredRow>(83))});
       },
       {"a:OnObjectCreated(0,81)", "a:OnObjectDeleted(1,82)", "a:OnObjectChanged(1,83)"}},
  };
}

TEST_F(EventsHelperTest, EveryHelperRelaysItsEventsToTheSinkItDoesNotHold) {
  for (const RelayCase& test : RelayCases()) {
    SCOPED_TRACE(test.helper);
    // a_ serves all the cases in turn, so the calls of the previous helper class have to be
    // dropped first.
    a_.calls.clear();
    a_.answer = S_FALSE;  // a success code the relay cannot make up
    auto helper = NewHelper(*test.clsid);
    ASSERT_TRUE(helper);
    void* relay = nullptr;
    EXPECT_EQ(helper->QueryInterface(*test.events, &relay), E_NOINTERFACE) << "answered only once connected";

    EXPECT_EQ(helper->Connect(Unknown(a_), test.events, static_cast<IConnectionPointContainer*>(source_)), S_OK);
    EXPECT_EQ(a_.refs, 1) << "Connect leaves the sink's count as it was";
    ASSERT_EQ(helper->QueryInterface(*test.events, &relay), S_OK);
    // The reference is given back at once and the bare pointer used from here on. It stays valid
    // because `helper` keeps the object alive to the end of the iteration, even after Disconnect.
    static_cast<IUnknown*>(relay)->Release();
    EXPECT_EQ(Connected(source_, *test.events), std::vector<IUnknown*>{static_cast<IUnknown*>(relay)})
        << "the source holds the relay, not the sink";
    UnknownRef sink;
    EXPECT_EQ(helper->GetSink(sink.Reset()), S_OK);
    EXPECT_EQ(sink.Get(), Unknown(a_));
    // Drops the reference that GetSink handed out, so the sink is not held by the test while the
    // events run.
    sink = nullptr;

    // S_FALSE comes back only if each relayed method returned it, since callAll answers
    // E_UNEXPECTED as soon as two results differ.
    EXPECT_EQ(source_->Fire(*test.events, test.callAll), S_FALSE) << "the sink's answer goes back to the source";
    EXPECT_EQ(a_.calls, test.recorded);

    EXPECT_EQ(helper->Disconnect(source_->InnerUnknown()), S_OK);
    EXPECT_TRUE(Connected(source_, *test.events).empty());
    EXPECT_EQ(helper->GetSink(sink.Reset()), S_OK);
    EXPECT_EQ(sink.Get(), nullptr);
    EXPECT_EQ(test.callAll(static_cast<IUnknown*>(relay)), S_OK) << "a relay without a sink answers S_OK";
    EXPECT_EQ(a_.calls.size(), test.recorded.size()) << "and forwards nothing";
  }
}

TEST_F(EventsHelperTest, FailedConnectLeavesTheHelperDisconnectedAndReusable) {
  RefusingSource refusing;
  // Makes b_ refuse this one interface, for the "sink lacking the interface" case.
  b_.lacking = &IID_IObjectEventsSink;
  IUnknown* source = static_cast<IConnectionPointContainer*>(source_);
  struct Case {
    const char* what;
    IUnknown* sink;
    const IID* events;
    IUnknown* source;
    HRESULT expected;
  };
  // The cases fail at different stages, from the null checks through the search for a point and
  // the query of the sink to the Advise itself. For "source without connection points" a sink
  // stands in as the source.
  const Case cases[] = {
      {"null sink", nullptr, &IID_IObjectEventsSink, source, E_POINTER},
      {"null interface ID", Unknown(a_), nullptr, source, E_POINTER},
      {"null source", Unknown(a_), &IID_IObjectEventsSink, nullptr, E_POINTER},
      {"source without connection points", Unknown(a_), &IID_IObjectEventsSink, Unknown(c_), E_UNEXPECTED},
      {"no point for the interface", Unknown(a_), &IID_IEventsHelper, source, E_NOINTERFACE},
      {"sink lacking the interface", Unknown(b_), &IID_IObjectEventsSink, source, E_NOINTERFACE},
      {"point refusing the advise", Unknown(a_), &IID_IObjectEventsSink,
       static_cast<IConnectionPointContainer*>(&refusing), CONNECT_E_ADVISELIMIT},
  };
  // One helper goes through all the cases, so state left behind by a failed Connect would show up
  // in the checks of that case or the next one.
  auto helper = NewHelper();
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    EXPECT_EQ(helper->Connect(test.sink, test.events, test.source), test.expected);
    UnknownRef sink;
    EXPECT_EQ(helper->GetSink(sink.Reset()), S_OK);
    EXPECT_EQ(sink.Get(), nullptr);
    EXPECT_EQ(helper->Disconnect(source), E_UNEXPECTED) << "nothing to disconnect";
  }
  // Back at the starting count, so the references gained from the container and its point were
  // released although Advise failed.
  EXPECT_EQ(refusing.refs, 1);
  EXPECT_TRUE(Connected(source_).empty());

  EXPECT_EQ(helper->Connect(Unknown(a_), &IID_IObjectEventsSink, source), S_OK);
  // Both the sink and the second source would be acceptable by themselves, so the refusal can only
  // come from the connection that already exists.
  EXPECT_EQ(helper->Connect(Unknown(c_), &IID_IObjectEventsSink, other_->InnerUnknown()), E_UNEXPECTED)
      << "one connection at a time";
  EXPECT_EQ(FireDeleted(source_), S_OK);
  EXPECT_EQ(a_.calls, std::vector<std::string>{"a:OnObjectDeleted(0)"});
  EXPECT_TRUE(c_.calls.empty());
  EXPECT_EQ(helper->Disconnect(source), S_OK);
}

TEST_F(EventsHelperTest, DisconnectTouchesOnlyTheConnectedSource) {
  auto helper = NewHelper();
  ASSERT_EQ(helper->Connect(Unknown(a_), &IID_IObjectEventsSink, source_->InnerUnknown()), S_OK);
  InterfacePtr<IConnectionPoint> otherPoint;
  ASSERT_EQ(other_->FindConnectionPoint(IID_IObjectEventsSink, otherPoint.Reset()), S_OK);
  DWORD otherCookie = 0;
  // b_ stays connected to other_ for the rest of the test. Its reference is given back when
  // TearDown releases that source, before the counts are checked.
  ASSERT_EQ(otherPoint->Advise(Unknown(b_), &otherCookie), S_OK);
  // Each point numbers its connections by itself, so the helper's cookie on source_ has the same
  // value. A Disconnect that trusted the cookie without comparing the source would cut off b_
  // here.
  ASSERT_EQ(otherCookie, 100u) << "another client's connection under the helper's cookie";

  EXPECT_EQ(helper->Disconnect(nullptr), E_POINTER);
  // A wrong source is E_INVALIDARG while connected, whereas E_UNEXPECTED means that there is no
  // connection at all.
  EXPECT_EQ(helper->Disconnect(other_->InnerUnknown()), E_INVALIDARG);
  EXPECT_EQ(Connected(other_), std::vector<IUnknown*>{Unknown(b_)}) << "the other client stays connected";
  EXPECT_EQ(FireDeleted(source_), S_OK);
  EXPECT_EQ(a_.calls.size(), 1u) << "the helper stays connected";

  EXPECT_EQ(helper->Disconnect(static_cast<IConnectionPointContainer*>(source_)), S_OK)
      << "the source is known by its identity, through any of its interfaces";
  EXPECT_EQ(helper->Disconnect(source_->InnerUnknown()), E_UNEXPECTED) << "a second Disconnect";

  EXPECT_EQ(helper->Connect(Unknown(a_), &IID_IObjectEventsSink, other_->InnerUnknown()), S_OK) << "reconnect elsewhere";
  a_.calls.clear();
  // The old source no longer reaches a_, which shows that reconnecting left nothing behind on
  // source_.
  EXPECT_EQ(FireDeleted(source_), S_OK);
  EXPECT_TRUE(a_.calls.empty());
  EXPECT_EQ(FireDeleted(other_), S_OK);
  EXPECT_EQ(a_.calls.size(), 1u);
  EXPECT_EQ(helper->Disconnect(other_->InnerUnknown()), S_OK);
  EXPECT_EQ(Connected(other_), std::vector<IUnknown*>{Unknown(b_)});
}

TEST_F(EventsHelperTest, SinkDisconnectingDuringAnEventLetsTheWalkGoOn) {
  std::vector<std::string> journal;
  InterfacePtr<IEventsHelper> helpers[3];
  RecordingSink* sinks[] = {&a_, &b_, &c_};
  for (int i = 0; i < 3; ++i) {
    helpers[i] = NewHelper();
    // The three sinks write to one list, so the order of calls across sinks can be checked and not
    // just the calls of each.
    sinks[i]->journal = &journal;
    ASSERT_EQ(helpers[i]->Connect(Unknown(*sinks[i]), &IID_IObjectEventsSink, source_->InnerUnknown()), S_OK);
  }
  // The callback holds a bare pointer. A counted one would keep the helper alive by itself and
  // hide whether the connection point does so during the walk. `done` limits the Disconnect to the
  // first event, after which the pointer may no longer be valid.
  b_.onEvent = [this, middle = helpers[1].Get(), done = false]() mutable {
    if (!std::exchange(done, true)) {
      EXPECT_EQ(middle->Disconnect(source_->InnerUnknown()), S_OK);
    }
  };
  helpers[1] = nullptr;  // the source's point keeps the helper alive until the walk is over

  EXPECT_EQ(FireDeleted(source_), S_OK);
  EXPECT_EQ(FireDeleted(source_), S_OK);
  // The first walk reaches a, b and c although b disconnects in the middle of it; the second
  // reaches a and c. That makes five entries, and a walk upset by the removal would lose c from
  // the first three.
  EXPECT_EQ(journal, (std::vector<std::string>{"a:OnObjectDeleted(0)", "b:OnObjectDeleted(0)", "c:OnObjectDeleted(0)",
                                               "a:OnObjectDeleted(0)", "c:OnObjectDeleted(0)"}));
  for (int i : {0, 2}) EXPECT_EQ(helpers[i]->Disconnect(source_->InnerUnknown()), S_OK);
  // `journal` is a local and the sinks outlive it, so they are pointed back at their own lists
  // before it goes.
  for (RecordingSink* sink : sinks) sink->journal = &sink->calls;
}

TEST_F(EventsHelperTest, FactoryRefusesAggregationForAnythingButIUnknown) {
  for (const RelayCase& test : RelayCases()) {
    SCOPED_TRACE(test.helper);
    // Starts as a non-null value, so that the check for null below proves the failed call cleared
    // it.
    void* out = &out;
    EXPECT_EQ(CoCreateInstance(*test.clsid, Unknown(c_), CLSCTX_INPROC_SERVER, IID_IEventsHelper, &out),
              CLASS_E_NOAGGREGATION);
    EXPECT_EQ(out, nullptr);
    // Without an outer object the creation itself is allowed; it fails because a new helper does
    // not answer its events interface before Connect.
    EXPECT_EQ(CoCreateInstance(*test.clsid, nullptr, CLSCTX_INPROC_SERVER, *test.events, &out), E_NOINTERFACE);
    UnknownRef inner;
    // IUnknown is the one interface an outer object may ask for at creation, as it must receive
    // the inner object's own, non-delegating IUnknown.
    EXPECT_EQ(CoCreateInstance(*test.clsid, Unknown(c_), CLSCTX_INPROC_SERVER, IID_IUnknown,
                               reinterpret_cast<void**>(inner.Reset())),
              S_OK);
    // Declared after `inner` so that it is released first: its Release goes to the outer object,
    // and the inner one must still exist then.
    InterfacePtr<IEventsHelper> helper;
    EXPECT_EQ(helper.QueryFrom(inner), S_OK);
    // One for the sink's starting count and one for `helper`; `inner` counts on the inner object
    // and adds nothing here.
    EXPECT_EQ(c_.refs, 2) << "the aggregate's interfaces count on the outer object";
  }
}

}  // namespace
