// Topology membership of classes over a table of the SQLite provider: the member settings a topology
// gives a simple feature class and their ranges, the topology-only values refused to a non-member,
// the calls relayed to the topology, and the objects the topology changed stored with or without
// messages; against a topology double.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "com/error_codes.h"
#include "interfaces/events.h"
#include "interfaces/topology.h"
#include "writes_test_class.h"

namespace classes_test {
namespace {

using sqlite_test::Create;

// A topology that logs what its member class tells it: the forwarded calls ("forward <n>", with the
// class and argument of the last one kept) and the edit notices ("changed <phase> <oid>"), each
// answered `answer`.
class TopologyDouble final : public ComObject<ITopologyForwardTarget, ITopologyEditListener> {
 public:
  TopologyDouble() : ComObjectOn(nullptr) {}

  std::vector<std::string> log;
  HRESULT answer = S_OK;
  IUnknown* argument = nullptr;
  IRowTable* memberClass = nullptr;

  HRESULT ReservedMemberEdit1() override { return Note("forward 1"); }
  HRESULT ReservedMemberEdit2() override { return Note("forward 2"); }
  HRESULT ReservedMemberEdit3() override { return Note("forward 3"); }
  HRESULT RowDirty(IStoredRow* row, IRowTable* c, LONG oid) override { return Keep("forward 4", row, c, oid); }
  HRESULT ShapeDeleted(IImportedGeometry* shape, IRowTable* c, LONG oid) override {
    return Keep("forward 5", shape, c, oid);
  }
  HRESULT RowChanged(IStoredRow* row, IRowTable* c, LONG oid) override { return Keep("forward 6", row, c, oid); }
  HRESULT OnObjectCreated(LONG phase, IStoredRow* row) override { return Notice("created", phase, row); }
  HRESULT OnObjectDeleted(LONG phase, IStoredRow* row) override { return Notice("deleted", phase, row); }
  HRESULT OnObjectChanged(LONG phase, IStoredRow* row) override { return Notice("changed", phase, row); }

  std::vector<std::string> Taken() { return std::exchange(log, {}); }
  // The references others hold.
  ULONG Held() {
    AddRef();
    return Release() - 1;
  }

 private:
  HRESULT Note(const std::string& what) {
    log.push_back(what);
    return answer;
  }
  HRESULT Keep(const std::string& what, IUnknown* arg, IRowTable* c, LONG oid) {
    argument = arg;
    memberClass = c;
    return Note(what + " " + std::to_string(oid));
  }
  HRESULT Notice(const std::string& what, LONG phase, IStoredRow* row) {
    return Note(what + " " + std::to_string(phase) + " " + std::to_string(IdOf(row)));
  }
};

// The write test class with the topology marker in reach.
class MemberClass final : public WritesTestClass {
 public:
  using WritesTestClass::WritesTestClass;
  uint8_t Marker() const { return topologyMarker; }
};

class ObjectClassTopologyTest : public ClassOverTablesTest<MemberClass> {
 protected:
  // A simple feature class over PARCELS holding `rows` rows named "old", not yet a member.
  MemberClass* SimpleFeatureClass(int rows = 0) {
    FillParcels(parcels_.Get(), rows, u"old");
    MemberClass* made = NewClass(false);
    made->SetOid(u"OBJECTID", 0);
    made->SetFeatureClass(true);
    made->SetFeatureType(1);
    return made;
  }
  // `made` attached to `topology_` as the topology's loader does it: the topology, then weight,
  // events on analyze, XY rank and Z rank.
  void Attach(MemberClass* made) {
    auto settings = Face<ITopologyMemberSettings>(made);
    ASSERT_EQ(settings->SetTopology(topology()), S_OK);
    ASSERT_EQ(settings->SetTopologyWeight(2.5), S_OK);
    ASSERT_EQ(settings->SetTopologyEventsOnAnalyze(VARIANT_TRUE), S_OK);
    ASSERT_EQ(settings->SetTopologyXYRank(3), S_OK);
    ASSERT_EQ(settings->SetTopologyZRank(4), S_OK);
  }
  IUnknown* topology() { return static_cast<ITopologyForwardTarget*>(topology_); }

  ObjectClassTopologyTest() { heldTopology_.Attach(topology_); }
  TopologyDouble* topology_ = NewComObject<TopologyDouble>();  // held by heldTopology_
  InterfacePtr<ITopologyForwardTarget> heldTopology_;
};

// What a member class answers of its settings: refused (with the out value written and the error
// reported against ITopologyMemberClass) until a topology attaches, answered while it is attached,
// refused again once it leaves, while the graph ID and the settings themselves stay.
TEST_F(ObjectClassTopologyTest, AnswersItsSettingsOnlyWhileAMember) {
  MemberClass* made = SimpleFeatureClass();
  auto member = Face<ITopologyMemberClass>(made);
  auto settings = Face<ITopologyMemberSettings>(made);
  ASSERT_TRUE(member && settings);
  const auto expectRefused = [&] {
    double weight = 0;
    LONG xy = 0, z = 0;
    VARIANT_BOOL events = VARIANT_TRUE;
    EXPECT_EQ(member->TopologyWeight(&weight), kNotInTopology);
    EXPECT_EQ(LastErrorRecord(), std::make_pair(kNotInTopology, IID_ITopologyMemberClass));
    EXPECT_EQ(member->TopologyXYRank(&xy), kNotInTopology);
    EXPECT_EQ(member->TopologyZRank(&z), kNotInTopology);
    EXPECT_EQ(member->TopologyEventsOnAnalyze(&events), kNotInTopology);
    EXPECT_EQ(weight, -1.0);
    EXPECT_EQ(xy, -1);
    EXPECT_EQ(z, -1);
    EXPECT_EQ(events, VARIANT_FALSE);
    InterfacePtr<IUnknown> none;
    VARIANT_BOOL isMember = VARIANT_TRUE;
    EXPECT_EQ(member->Topology(none.Reset()), S_OK);
    EXPECT_FALSE(none);
    EXPECT_EQ(member->IsInTopology(&isMember), S_OK);
    EXPECT_EQ(isMember, VARIANT_FALSE);
  };
  expectRefused();

  const ULONG held = topology_->Held();
  ASSERT_EQ(settings->SetGraphID(7), S_OK);
  Attach(made);
  EXPECT_EQ(topology_->Held(), held);  // the class does not hold its topology
  double weight = 0;
  LONG xy = 0, z = 0, graph = 0;
  VARIANT_BOOL events = VARIANT_FALSE, isMember = VARIANT_FALSE;
  EXPECT_EQ(member->TopologyWeight(&weight), S_OK);
  EXPECT_EQ(member->TopologyXYRank(&xy), S_OK);
  EXPECT_EQ(member->TopologyZRank(&z), S_OK);
  EXPECT_EQ(member->TopologyEventsOnAnalyze(&events), S_OK);
  EXPECT_EQ(member->IsInTopology(&isMember), S_OK);
  EXPECT_EQ(std::make_tuple(weight, xy, z, events, isMember), std::make_tuple(2.5, 3, 4, VARIANT_TRUE, VARIANT_TRUE));
  {
    InterfacePtr<IUnknown> handed;
    EXPECT_EQ(member->Topology(handed.Reset()), S_OK);
    EXPECT_EQ(handed.Get(), topology());
    EXPECT_EQ(topology_->Held(), held + 1);
  }

  ASSERT_EQ(settings->SetTopology(nullptr), S_OK);
  expectRefused();
  EXPECT_EQ(settings->GraphID(&graph), S_OK);
  EXPECT_EQ(graph, 7);
  ASSERT_EQ(settings->SetTopology(topology()), S_OK);  // the settings stayed with the class
  EXPECT_EQ(member->TopologyWeight(&weight), S_OK);
  EXPECT_EQ(weight, 2.5);

  for (HRESULT hr : {member->Topology(nullptr), member->IsInTopology(nullptr), member->TopologyWeight(nullptr),
                     member->TopologyXYRank(nullptr), member->TopologyZRank(nullptr),
                     member->TopologyEventsOnAnalyze(nullptr), settings->GraphID(nullptr),
                     settings->InMemoryQueryOptionA(nullptr), settings->InMemoryQueryOptionB(nullptr)})
    EXPECT_EQ(hr, E_POINTER);
}

// Weights 1 to 10 and ranks 1 to 63, bounds included: a value outside is refused before membership
// is asked, a value inside refused for a non-member; a refused value leaves the setting.
TEST_F(ObjectClassTopologyTest, ChecksTheRangesOfWeightsAndRanksBeforeMembership) {
  MemberClass* made = SimpleFeatureClass();
  auto settings = Face<ITopologyMemberSettings>(made);
  auto member = Face<ITopologyMemberClass>(made);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double weight;
    LONG rank;
    HRESULT member, nonMember;
  };
  for (const Case& c : {Case{1.0, 1, S_OK, E_FAIL}, Case{10.0, 63, S_OK, E_FAIL}, Case{5.0, 30, S_OK, E_FAIL},
                        Case{0.999, 0, E_INVALIDARG, E_INVALIDARG}, Case{10.001, 64, E_INVALIDARG, E_INVALIDARG},
                        Case{0.5, -1, E_INVALIDARG, E_INVALIDARG}, Case{nan, 1000, E_INVALIDARG, E_INVALIDARG}}) {
    SCOPED_TRACE(std::to_string(c.weight) + " " + std::to_string(c.rank));
    ASSERT_EQ(settings->SetTopology(nullptr), S_OK);
    EXPECT_EQ(settings->SetTopologyWeight(c.weight), c.nonMember);
    EXPECT_EQ(settings->SetTopologyXYRank(c.rank), c.nonMember);
    EXPECT_EQ(settings->SetTopologyZRank(c.rank), c.nonMember);

    Attach(made);
    EXPECT_EQ(settings->SetTopologyWeight(c.weight), c.member);
    EXPECT_EQ(settings->SetTopologyXYRank(c.rank), c.member);
    EXPECT_EQ(settings->SetTopologyZRank(c.rank), c.member);
    double weight = 0;
    LONG xy = 0, z = 0;
    member->TopologyWeight(&weight);
    member->TopologyXYRank(&xy);
    member->TopologyZRank(&z);
    const bool taken = c.member == S_OK;
    EXPECT_EQ(weight, taken ? c.weight : 2.5);
    EXPECT_EQ(xy, taken ? c.rank : 3);
    EXPECT_EQ(z, taken ? c.rank : 4);
  }
}

// The settings without checks: graph ID, events on analyze (also for a non-member), the marker and
// the two in-memory query options.
TEST_F(ObjectClassTopologyTest, KeepsTheUncheckedSettings) {
  MemberClass* made = SimpleFeatureClass();
  auto settings = Face<ITopologyMemberSettings>(made);
  LONG graph = 0;
  SHORT a = 1, b = 1;
  EXPECT_EQ(settings->GraphID(&graph), S_OK);
  EXPECT_EQ(settings->InMemoryQueryOptionA(&a), S_OK);
  EXPECT_EQ(settings->InMemoryQueryOptionB(&b), S_OK);
  EXPECT_EQ(std::make_tuple(graph, a, b), std::make_tuple(-1, SHORT(0), SHORT(0)));
  EXPECT_EQ(made->Marker(), 0);

  EXPECT_EQ(settings->SetGraphID(12), S_OK);
  EXPECT_EQ(settings->SetInMemoryQueryOptionA(1), S_OK);
  EXPECT_EQ(settings->SetInMemoryQueryOptionB(-1), S_OK);
  EXPECT_EQ(settings->SetTopologyEventsOnAnalyze(VARIANT_TRUE), S_OK);
  EXPECT_EQ(settings->RaiseTopologyMarker(), S_OK);
  settings->GraphID(&graph);
  settings->InMemoryQueryOptionA(&a);
  settings->InMemoryQueryOptionB(&b);
  EXPECT_EQ(std::make_tuple(graph, a, b), std::make_tuple(12, SHORT(1), SHORT(-1)));
  EXPECT_EQ(made->Marker(), 1);
  ASSERT_EQ(settings->SetTopology(topology()), S_OK);
  VARIANT_BOOL events = VARIANT_FALSE;
  EXPECT_EQ(Face<ITopologyMemberClass>(made)->TopologyEventsOnAnalyze(&events), S_OK);
  EXPECT_EQ(events, VARIANT_TRUE);
}

// Only simple feature classes answer the member interfaces; every class forwards.
TEST_F(ObjectClassTopologyTest, OnlySimpleFeatureClassesAreMembers) {
  struct Case {
    bool featureClass;
    LONG featureType;
    bool member;
  };
  for (const Case& c : {Case{true, 1, true}, Case{true, 7, false}, Case{true, 11, false}, Case{false, 1, false}}) {
    IDataset* made = NewClass(c.featureClass, c.featureType);
    EXPECT_EQ(bool(InterfacePtr<ITopologyMemberClass>::ConstructQuery(made)), c.member);
    EXPECT_EQ(bool(InterfacePtr<ITopologyMemberSettings>::ConstructQuery(made)), c.member);
    EXPECT_TRUE(InterfacePtr<ITopologyMemberForward>::ConstructQuery(made));
  }
}

// The six calls go to the topology's ITopologyForwardTarget, the last three with the class as
// IRowTable between their arguments, and the topology's answer comes back; without a topology, or a
// topology that does not answer the interface, they do nothing.
TEST_F(ObjectClassTopologyTest, ForwardsToItsTopology) {
  MemberClass* made = SimpleFeatureClass(1);
  auto forward = Face<ITopologyMemberForward>(made);
  auto row = ClassRowsOf(made, parcels_.Get())[0];
  auto shape = sqlite_test::Point(1, 2);
  const auto forwardAll = [&] {
    return std::vector<HRESULT>{forward->ForwardToTopology1(),          forward->ForwardToTopology2(),
                                forward->ForwardToTopology3(),          forward->ForwardToTopology4(row.Get(), 11),
                                forward->ForwardToTopology5(shape.Get(), 12), forward->ForwardToTopology6(row.Get(), 13)};
  };
  const std::vector<HRESULT> allOk(6, S_OK);
  topology_->answer = E_FAIL;
  EXPECT_EQ(forwardAll(), allOk);
  auto notTarget = Create<IObjectSet>(CLSID_ObjectSet);
  ASSERT_EQ(Face<ITopologyMemberSettings>(made)->SetTopology(notTarget.Get()), S_OK);
  EXPECT_EQ(forwardAll(), allOk);
  EXPECT_TRUE(topology_->Taken().empty());

  Attach(made);
  topology_->answer = S_FALSE;
  EXPECT_EQ(forwardAll(), std::vector<HRESULT>(6, S_FALSE));
  EXPECT_EQ(topology_->Taken(), (std::vector<std::string>{"forward 1", "forward 2", "forward 3", "forward 4 11",
                                                          "forward 5 12", "forward 6 13"}));
  EXPECT_EQ(topology_->argument, static_cast<IUnknown*>(row.Get()));
  EXPECT_EQ(topology_->memberClass, Face<IRowTable>(made).Get());
  EXPECT_EQ(forward->ForwardToTopology5(shape.Get(), 12), S_FALSE);
  EXPECT_EQ(topology_->argument, static_cast<IUnknown*>(shape.Get()));
  topology_->answer = E_FAIL;
  EXPECT_EQ(forwardAll(), std::vector<HRESULT>(6, E_FAIL));
}

// The objects the topology changed: stored with hooks, events (the topology's changed notices
// around the write) and change states reset only while the class is editing with events on analyze
// set; otherwise through the plain store of a set, written at once whether editing or not.
TEST_F(ObjectClassTopologyTest, StoresTheObjectsTheTopologyChangedWithOrWithoutMessages) {
  struct Case {
    bool editing, events;
    std::vector<std::string> notices;
  };
  const std::vector<std::string> messages{"changed 0 1", "changed 0 2", "changed 1 1", "changed 1 2"};
  FillParcels(parcels_.Get(), 2, u"old");
  int round = 0;
  for (const Case& c : {Case{false, false, {}}, Case{false, true, {}}, Case{true, false, {}}, Case{true, true, messages}}) {
    SCOPED_TRACE(std::to_string(c.editing) + " " + std::to_string(c.events));
    MemberClass* made = SimpleFeatureClass();
    Attach(made);
    auto settings = Face<ITopologyMemberSettings>(made);
    ASSERT_EQ(settings->SetTopologyEventsOnAnalyze(c.events ? VARIANT_TRUE : VARIANT_FALSE), S_OK);
    made->SetModes(c.editing, false);
    const std::u16string name = u"new" + sqlite_test::Wide(std::to_string(++round));
    auto set = Create<IObjectSet>(CLSID_ObjectSet);
    for (auto& row : ClassRowsOf(made, parcels_.Get())) {
      ASSERT_EQ(row->PutValue(1, Variant(name.c_str())), S_OK);
      set->Add(row.Get());
    }

    EXPECT_EQ(settings->StoreTopologyChangedObjects(set.Get()), S_OK);
    EXPECT_EQ(topology_->Taken(), c.notices);
    EXPECT_EQ(made->PendingChanged(), 0);
    EXPECT_EQ(CountOf(parcels_.Get(), (u"NAME = '" + name + u"'").c_str()), 2);
    made->DiscardPendingRows();  // the class's rows hold the class
    made->SetModes(false, false);
  }
}

// A failing notice of the topology fails the store with messages before anything is written; the
// plain store answers a null set E_POINTER.
TEST_F(ObjectClassTopologyTest, AnswersTheFailureOfTheStore) {
  MemberClass* made = SimpleFeatureClass(1);
  Attach(made);
  auto settings = Face<ITopologyMemberSettings>(made);
  auto set = Create<IObjectSet>(CLSID_ObjectSet);
  set->Add(ClassRowsOf(made, parcels_.Get())[0].Get());
  made->SetModes(true, false);
  topology_->answer = E_FAIL;
  EXPECT_EQ(settings->StoreTopologyChangedObjects(set.Get()), E_FAIL);
  EXPECT_EQ(topology_->Taken(), std::vector<std::string>{"changed 0 1"});
  EXPECT_EQ(made->PendingChanged(), 0);
  made->SetModes(false, false);
  EXPECT_EQ(settings->StoreTopologyChangedObjects(nullptr), E_POINTER);
}

}  // namespace
}  // namespace classes_test
