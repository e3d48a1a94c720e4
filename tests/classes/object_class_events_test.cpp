// Class events over tables of the SQLite provider: the parties of an object event in their order
// (topology notices, extension, sinks), a failing, throwing or silent party, set events seen member
// by member as changes, the row notifications by kind of row (object, relationship row, plain row),
// the rows being stored, and the schema-changed event, which reaches every sink.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "class_over_tables_fixture.h"
#include "com/weak_link.h"
#include "interfaces/events.h"
#include "related_object_double.h"
#include "test_support/provider_relationship_class.h"
#include "test_support/row_forwarder.h"
#include "test_support/sqlite_fixture.h"
#include "wendle/object_set.h"

namespace classes_test {
namespace {

using sqlite_test::As;
using sqlite_test::Create;

using Log = std::vector<std::string>;

// The test class with its extension, topology and rows being stored in reach, and the class's own
// event helpers callable.
class EventsClass final : public TestObjectClass {
 public:
  using TestObjectClass::TestObjectClass;
  using ObjectClassBase::FireRowDeleted;
  using ObjectClassBase::FireSchemaChanged;
  using ObjectClassBase::RegisterRowsBeingStored;
  using ObjectClassBase::UnregisterRowsBeingStored;

  void SetExtension(IUnknown* component) { extension = InterfacePtr<IUnknown>(component); }
  void SetTopologyField(IUnknown* member) { WeakLinkTo(member, topologyLink.Reset()); }
  IObjectSetByClass* BeingStored() { return rowsBeingStored.Get(); }
  void DropCacheLevels() { ClearCacheLevels(); }
};

// The object ID of `row` as "#id" ("#?" without one).
std::string IdText(IStoredRow* row) {
  LONG id = -1;
  return row && SUCCEEDED(row->OID(&id)) ? "#" + std::to_string(id) : "#?";
}

// One party of the events: a sink of every outgoing interface of a class, its extension or its
// topology. Writes "<name> <event> [<phase>] #<id>" into the shared log and answers `answer`; throws
// instead when `throws`; stops answering its interfaces (after being advised) when `silent`.
class Party final
    : public ComObject<IObjectEventsSink, IRowStoreEventsSink, ITopologyEditListener, IClassSchemaEvents> {
 public:
  Party(std::string name, Log* log) : ComObjectOn(nullptr), name_(std::move(name)), log_(log) {}
  HRESULT answer = S_OK;
  bool throws = false;
  bool silent = false;

  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (silent && iid != IID_IUnknown) {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    return ComObjectOn::QueryInterface(iid, out);
  }
  HRESULT OnObjectCreated(IObjectRow* object) override { return Note("created", object); }
  HRESULT OnObjectDeleted(IObjectRow* object) override { return Note("deleted", object); }
  HRESULT OnObjectChanged(IObjectRow* object) override { return Note("changed", object); }
  HRESULT OnRowCreated(IStoredRow* row) override { return Note("row created", row); }
  HRESULT OnRowDeleted(IStoredRow* row) override { return Note("row deleted", row); }
  HRESULT OnRowChanged(IStoredRow* row) override { return Note("row changed", row); }
  HRESULT OnObjectCreated(LONG phase, IStoredRow* row) override { return Note("created", row, phase); }
  HRESULT OnObjectDeleted(LONG phase, IStoredRow* row) override { return Note("deleted", row, phase); }
  HRESULT OnObjectChanged(LONG phase, IStoredRow* row) override { return Note("changed", row, phase); }
  HRESULT OnFieldAdded(BSTR) override { return Note("field added", nullptr); }
  HRESULT OnFieldDeleted(BSTR) override { return Note("field deleted", nullptr); }
  HRESULT OnSchemaChanged() override { return Note("schema changed", nullptr); }

 private:
  HRESULT Note(const std::string& event, IStoredRow* row, LONG phase = -1) {
    log_->push_back(name_ + " " + event + (phase >= 0 ? " " + std::to_string(phase) : "") +
                    (row ? " " + IdText(row) : ""));
    if (throws) throw std::runtime_error("sink failed");
    return answer;
  }
  std::string name_;
  Log* log_;
};

// A row of an attributed relationship class's table: a provider row that answers IRelationshipPair.
class RelationshipRow final : public test_support::RowForwarder<ComObject<IStoredRow, IRelationshipPair>> {
 public:
  explicit RelationshipRow(IStoredRow* row) : RowForwarder(row) {}
  HRESULT GetRelClass(IRelationshipClassAccess** c) override { return ReturnNotImplemented(c); }
  HRESULT GetOriginRow(IObjectRow** o) override { return ReturnNotImplemented(o); }
  HRESULT GetDestRow(IObjectRow** d) override { return ReturnNotImplemented(d); }
};

// A row whose object ID cannot be read.
class RowWithoutId final : public test_support::RowForwarder<ComObject<IStoredRow>> {
 public:
  explicit RowWithoutId(IStoredRow* row) : RowForwarder(row) {}
  HRESULT OID(LONG* oid) override {
    *oid = -1;
    return E_FAIL;
  }
};

// A feature class over POLES (three stored features) with its parties: "listener" on the topology
// edit point, "sink1" and "sink2" on the object-events point, "rows" on the row-events point,
// "schema1" and "schema2" on the schema point, and "topology" and "extension" in the class's fields.
class ObjectClassEventsTest : public ClassOverTablesTest<EventsClass> {
 protected:
  void SetUp() override {
    ClassOverTablesTest::SetUp();
    for (int i = 0; i < 3; ++i) sqlite_test::Insert(poles_.Get(), {Variant()});
    sqlite_test::Insert(parcels_.Get(), {Variant(), Variant(u"north")});
    class_ = NewClass(true);
    for (const char* name : kParties) parties_.emplace_back().Attach(NewComObject<Party>(name, &log_));
    Advise(IID_ITopologyEditListener, "listener");
    Advise(IID_IObjectEventsSink, "sink1");
    Advise(IID_IObjectEventsSink, "sink2");
    Advise(IID_IRowStoreEventsSink, "rows");
    Advise(IID_IClassSchemaEvents, "schema1");
    Advise(IID_IClassSchemaEvents, "schema2");
    class_->SetTopologyField(static_cast<IObjectEventsSink*>(Named("topology")));
    class_->SetExtension(static_cast<IObjectEventsSink*>(Named("extension")));
    features_ = Members(StoredRows(poles_.Get()).Get());
    plain_ = Members(StoredRows(parcels_.Get()).Get())[0];
  }

  static constexpr const char* kParties[] = {"listener", "sink1",   "sink2",    "rows",
                                            "schema1",  "schema2", "topology", "extension"};

  Party* Named(const std::string& name) {
    for (size_t i = 0; i < parties_.size(); ++i)
      if (name == kParties[i]) return parties_[i].Get();
    ADD_FAILURE() << name;
    return nullptr;
  }
  void Advise(REFIID iid, const std::string& name) {
    InterfacePtr<IConnectionPoint> point;
    ASSERT_EQ(Face<IConnectionPointContainer>(class_)->FindConnectionPoint(iid, point.Reset()), S_OK);
    DWORD cookie = 0;
    ASSERT_EQ(point->Advise(static_cast<IObjectEventsSink*>(Named(name)), &cookie), S_OK);
  }
  static std::vector<InterfacePtr<IStoredRow>> Members(IObjectSet* set) {
    std::vector<InterfacePtr<IStoredRow>> rows;
    InterfacePtr<IUnknown> member;
    set->Reset();
    while (set->Next(member.Reset()) == S_OK) rows.push_back(As<IStoredRow>(member));
    return rows;
  }
  IObjectRow* Feature(int index) { return As<IObjectRow>(features_[index]).Get(); }
  InterfacePtr<IObjectSet> SetOf(std::initializer_list<IUnknown*> members) {
    auto set = Create<IObjectSet>(CLSID_ObjectSet);
    for (IUnknown* member : members) EXPECT_EQ(set->Add(member), S_OK);
    return set;
  }
  // The log so far, emptied.
  Log Taken() { return std::exchange(log_, {}); }

  Log log_;
  EventsClass* class_ = nullptr;
  std::vector<InterfacePtr<Party>> parties_;
  std::vector<InterfacePtr<IStoredRow>> features_;
  InterfacePtr<IStoredRow> plain_;
};

// Each object event, and the deleted one, reaches topology (phase 0), extension, sinks and topology
// (phase 1), in that order; the deleted event has no related-object messaging to show either way.
TEST_F(ObjectClassEventsTest, ObjectEventsReachPartiesInOrder) {
  auto firing = Face<IClassEventFiring>(class_);
  auto offset = sqlite_test::Point(1, 2);
  auto origin = Create<IPointCoords>(CLSID_PointGeometry);
  const struct {
    const char* name;
    std::function<HRESULT()> fire;
    std::string event;
  } cases[] = {
      {"changed", [&] { return firing->FireObjectChanged(Feature(0)); }, "changed"},
      {"moved", [&] { return firing->FireObjectMoved(Feature(0), offset.Get()); }, "changed"},
      {"rotated", [&] { return firing->FireObjectRotated(Feature(0), origin.Get(), 0.5); }, "changed"},
      {"created", [&] { return firing->FireObjectCreated(Feature(0)); }, "created"},
      {"deleted", [&] { return class_->FireRowDeleted(Feature(0)); }, "deleted"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.fire(), S_OK) << c.name;
    const std::string& e = c.event;
    EXPECT_EQ(Taken(), (Log{"listener " + e + " 0 #1", "topology " + e + " 0 #1", "extension " + e + " #1",
                            "sink1 " + e + " #1", "sink2 " + e + " #1", "listener " + e + " 1 #1",
                            "topology " + e + " 1 #1"}))
        << c.name;
  }
}

// A failing party ends the event with its failure: nobody after it hears of it, the topology gets no
// phase-1 notice. A throwing sink is passed over, a sink that no longer answers the interface too.
TEST_F(ObjectClassEventsTest, FailingPartyEndsTheEvent) {
  const HRESULT refused = 0x80041006;
  const Log prefix = {"listener changed 0 #2", "topology changed 0 #2", "extension changed #2"};
  const Log all = {"listener changed 0 #2", "topology changed 0 #2", "extension changed #2", "sink1 changed #2",
                   "sink2 changed #2",      "listener changed 1 #2", "topology changed 1 #2"};
  const struct {
    const char* party;
    HRESULT answer;
    bool throws, silent;
    HRESULT result;
    Log log;
  } cases[] = {
      {"listener", refused, false, false, refused, {"listener changed 0 #2"}},
      {"topology", refused, false, false, refused, {"listener changed 0 #2", "topology changed 0 #2"}},
      {"extension", refused, false, false, refused, prefix},
      {"sink1", refused, false, false, refused, {prefix[0], prefix[1], prefix[2], "sink1 changed #2"}},
      {"sink1", S_FALSE, false, false, S_OK, all},  // success codes go on
      {"sink1", S_OK, true, false, S_OK, all},
      {"sink1", S_OK, false, true, S_OK, {all[0], all[1], all[2], all[4], all[5], all[6]}},
      {"sink2", refused, false, false, refused, {all[0], all[1], all[2], all[3], all[4]}},
  };
  auto firing = Face<IClassEventFiring>(class_);
  for (const auto& c : cases) {
    Party* party = Named(c.party);
    party->answer = c.answer;
    party->throws = c.throws;
    party->silent = c.silent;
    EXPECT_EQ(firing->FireObjectChanged(Feature(1)), c.result) << c.party;
    EXPECT_EQ(Taken(), c.log) << c.party;
    party->answer = S_OK;
    party->throws = party->silent = false;
  }
}

// A class without sinks, extension and topology answers every event S_OK; null objects and sets are
// refused.
TEST_F(ObjectClassEventsTest, WithoutPartiesEveryEventSucceeds) {
  EventsClass* bare = NewClass(true);
  auto firing = Face<IClassEventFiring>(bare);
  auto notify = Face<IClassRowNotify>(bare);
  auto set = SetOf({features_[0].Get(), features_[1].Get()});
  auto offset = sqlite_test::Point(1, 2);
  auto origin = Create<IPointCoords>(CLSID_PointGeometry);
  EXPECT_EQ(firing->FireObjectChanged(Feature(0)), S_OK);
  EXPECT_EQ(firing->FireObjectMoved(Feature(0), offset.Get()), S_OK);
  EXPECT_EQ(firing->FireObjectRotated(Feature(0), origin.Get(), 1.0), S_OK);
  EXPECT_EQ(firing->FireObjectCreated(Feature(0)), S_OK);
  EXPECT_EQ(firing->FireSetChanged(set.Get()), S_OK);
  EXPECT_EQ(firing->FireSetMoved(set.Get(), offset.Get()), S_OK);
  EXPECT_EQ(firing->FireSetRotated(set.Get(), origin.Get(), 1.0), S_OK);
  EXPECT_EQ(notify->NotifyRowChanged(features_[0].Get()), S_OK);
  EXPECT_EQ(notify->NotifyRowCreated(features_[0].Get()), S_OK);
  EXPECT_EQ(bare->FireRowDeleted(features_[0].Get()), S_OK);
  EXPECT_EQ(bare->FireSchemaChanged(), S_OK);
  EXPECT_EQ(Taken(), Log{});

  EXPECT_EQ(firing->FireObjectChanged(nullptr), E_POINTER);
  EXPECT_EQ(notify->NotifyRowChanged(nullptr), E_POINTER);
  EXPECT_EQ(firing->FireSetChanged(nullptr), E_FAIL);
  EXPECT_EQ(firing->FireSetMoved(nullptr, offset.Get()), E_FAIL);
}

// Related objects hear an object or set event after the sinks and before the topology's phase-1
// notices.
TEST_F(ObjectClassEventsTest, RelatedObjectsHearEventsBetweenSinksAndPhaseOne) {
  EventsClass* other = NewClass(false);
  MessageLog messages(&log_);
  InterfacePtr<RelatedObject> source, related;
  source.Attach(
      NewComObject<RelatedObject>(features_[0].Get(), Face<IObjectClassSchema>(class_).Get(), "#1", &messages));
  related.Attach(
      NewComObject<RelatedObject>(plain_.Get(), Face<IObjectClassSchema>(other).Get(), "parcel", &messages));
  IObjectRow* object = source.Get();
  messages.Name(object, "#1");
  auto relationshipClass = test_support::ProviderRelationshipClass::Create(
      Face<IObjectClassSchema>(class_).Get(), Face<IObjectClassSchema>(other).Get(), 7);
  auto& settings = test_support::ProviderRelationshipClass::Of(relationshipClass.Get());
  settings.notification = kNotificationForward;
  settings.Relate(object, static_cast<IObjectRow*>(related.Get()));
  ASSERT_EQ(Face<IClassRelationshipList>(class_)->Add(kRelationshipRoleOrigin, relationshipClass.Get()), S_OK);
  ASSERT_EQ(Face<IClassRelationshipList>(other)->Add(kRelationshipRoleDestination, relationshipClass.Get()), S_OK);

  EXPECT_EQ(Face<IClassEventFiring>(class_)->FireObjectChanged(object), S_OK);
  EXPECT_EQ(Taken(), (Log{"listener changed 0 #1", "topology changed 0 #1", "extension changed #1", "sink1 changed #1",
                          "sink2 changed #1", "parcel changed by #1 R7", "listener changed 1 #1",
                          "topology changed 1 #1"}));
  EXPECT_EQ(Face<IClassEventFiring>(class_)->FireSetChanged(SetOf({object}).Get()), S_OK);
  EXPECT_EQ(Taken(), (Log{"listener changed 0 #1", "topology changed 0 #1", "extension changed #1", "sink1 changed #1",
                          "sink2 changed #1", "parcel changed by #1 R7", "listener changed 1 #1",
                          "topology changed 1 #1"}));
}

// Rows notify by kind: an object fires the object event, a relationship row goes to the row-events
// sinks only, a plain row (no IObjectRow, no IRelationshipPair) fires nothing.
TEST_F(ObjectClassEventsTest, RowNotificationsRouteByKindOfRow) {
  auto notify = Face<IClassRowNotify>(class_);
  EXPECT_EQ(notify->NotifyRowCreated(features_[2].Get()), S_OK);
  EXPECT_EQ(Taken(), (Log{"listener created 0 #3", "topology created 0 #3", "extension created #3", "sink1 created #3",
                          "sink2 created #3", "listener created 1 #3", "topology created 1 #3"}));

  InterfacePtr<RelationshipRow> relationship;
  relationship.Attach(NewComObject<RelationshipRow>(plain_.Get()));
  auto relationshipRow = As<IStoredRow>(static_cast<IRelationshipPair*>(relationship.Get()));
  EXPECT_EQ(notify->NotifyRowChanged(relationshipRow.Get()), S_OK);
  EXPECT_EQ(notify->NotifyRowCreated(relationshipRow.Get()), S_OK);
  EXPECT_EQ(class_->FireRowDeleted(relationshipRow.Get()), S_OK);
  EXPECT_EQ(Taken(), (Log{"rows row changed #1", "rows row created #1", "rows row deleted #1"}));
  Named("rows")->answer = E_ACCESSDENIED;
  EXPECT_EQ(notify->NotifyRowChanged(relationshipRow.Get()), E_ACCESSDENIED);
  Taken();

  ASSERT_FALSE(InterfacePtr<IObjectRow>::ConstructQuery(plain_));
  EXPECT_EQ(notify->NotifyRowChanged(plain_.Get()), S_OK);
  EXPECT_EQ(notify->NotifyRowCreated(plain_.Get()), S_OK);
  EXPECT_EQ(class_->FireRowDeleted(plain_.Get()), S_OK);
  EXPECT_EQ(Taken(), Log{});
}

// A changed, moved or rotated set: the topology's notices for every stored row of the set around one
// changed event per object to the extension and the sinks; the set is left reset.
TEST_F(ObjectClassEventsTest, SetEventsReachSinksAsChangesPerMember) {
  auto firing = Face<IClassEventFiring>(class_);
  auto offset = sqlite_test::Point(1, 2);
  auto origin = Create<IPointCoords>(CLSID_PointGeometry);
  auto set = SetOf({features_[1].Get(), plain_.Get(), features_[2].Get()});
  const Log expected = {"listener changed 0 #2", "topology changed 0 #2", "listener changed 0 #1",
                        "topology changed 0 #1", "listener changed 0 #3", "topology changed 0 #3",
                        "extension changed #2",  "sink1 changed #2",      "sink2 changed #2",
                        "extension changed #3",  "sink1 changed #3",      "sink2 changed #3",
                        "listener changed 1 #2", "topology changed 1 #2", "listener changed 1 #1",
                        "topology changed 1 #1", "listener changed 1 #3", "topology changed 1 #3"};
  const std::function<HRESULT()> fires[] = {
      [&] { return firing->FireSetChanged(set.Get()); },
      [&] { return firing->FireSetMoved(set.Get(), offset.Get()); },
      [&] { return firing->FireSetRotated(set.Get(), origin.Get(), 0.25); },
  };
  for (const auto& fire : fires) {
    set->Next(InterfacePtr<IUnknown>().Reset());  // left anywhere: the events start from the first member
    EXPECT_EQ(fire(), S_OK);
    EXPECT_EQ(Taken(), expected);
    InterfacePtr<IUnknown> first;
    EXPECT_EQ(set->Next(first.Reset()), S_OK);
    EXPECT_TRUE(first.EqualIdentity(features_[1]));
  }

  // The second member's refusal by a sink ends the set event before the phase-1 notices.
  Named("sink2")->answer = E_ACCESSDENIED;
  EXPECT_EQ(firing->FireSetMoved(set.Get(), offset.Get()), E_ACCESSDENIED);
  EXPECT_EQ(Taken(), Log(expected.begin(), expected.begin() + 9));
}

// Registering a row keeps the first row of an object ID; the second row of that ID answers S_FALSE.
TEST_F(ObjectClassEventsTest, RowBeingStoredRegistersOncePerObjectId) {
  auto notify = Face<IClassRowNotify>(class_);
  auto again = Members(StoredRows(poles_.Get()).Get());  // other row objects of the same features
  ASSERT_FALSE(again[0].EqualIdentity(features_[0]));
  IObjectSetByClass* beingStored = class_->BeingStored();
  auto registered = [&](LONG oid) {
    InterfacePtr<IUnknown> row;
    return beingStored->Find(oid, row.Reset()) == S_OK ? row : InterfacePtr<IUnknown>();
  };

  EXPECT_EQ(notify->RegisterRowBeingStored(features_[0].Get()), S_OK);
  EXPECT_EQ(notify->RegisterRowBeingStored(again[0].Get()), S_FALSE);
  EXPECT_TRUE(registered(1).EqualIdentity(features_[0]));
  EXPECT_EQ(notify->UnregisterRowBeingStored(again[0].Get()), S_OK);  // by object ID
  EXPECT_FALSE(registered(1));
  EXPECT_EQ(notify->UnregisterRowBeingStored(features_[0].Get()), S_FALSE);
  EXPECT_EQ(notify->RegisterRowBeingStored(again[0].Get()), S_OK);
  EXPECT_TRUE(registered(1).EqualIdentity(again[0]));

  // A set: stored rows only, each ID once (the one registered before stays), the set left reset.
  auto point = Create<IUnknown>(CLSID_PointGeometry);
  auto set = SetOf({features_[0].Get(), point.Get(), features_[1].Get(), again[1].Get()});
  EXPECT_EQ(class_->RegisterRowsBeingStored(set.Get()), S_OK);
  LONG count = 0;
  EXPECT_EQ(beingStored->Count(&count), S_OK);
  EXPECT_EQ(count, 2);
  EXPECT_TRUE(registered(1).EqualIdentity(again[0]));
  EXPECT_TRUE(registered(2).EqualIdentity(features_[1]));
  InterfacePtr<IUnknown> first;
  EXPECT_EQ(set->Next(first.Reset()), S_OK);
  EXPECT_TRUE(first.EqualIdentity(features_[0]));
  EXPECT_EQ(class_->UnregisterRowsBeingStored(set.Get()), S_OK);
  EXPECT_EQ(beingStored->Count(&count), S_OK);
  EXPECT_EQ(count, 0);

  // Refusals.
  InterfacePtr<RowWithoutId> noId;
  noId.Attach(NewComObject<RowWithoutId>(features_[2].Get()));
  auto withoutId = SetOf({static_cast<IUnknown*>(features_[2].Get()), static_cast<IStoredRow*>(noId.Get())});
  EXPECT_EQ(class_->RegisterRowsBeingStored(withoutId.Get()), E_FAIL);
  EXPECT_TRUE(registered(3));  // what came before stays
  EXPECT_EQ(class_->UnregisterRowsBeingStored(withoutId.Get()), E_FAIL);
  EXPECT_EQ(notify->RegisterRowBeingStored(static_cast<IStoredRow*>(noId.Get())), E_FAIL);
  EXPECT_EQ(class_->RegisterRowsBeingStored(nullptr), E_FAIL);
  EXPECT_EQ(notify->RegisterRowBeingStored(nullptr), E_POINTER);
  class_->DropCacheLevels();
  EXPECT_EQ(notify->RegisterRowBeingStored(features_[0].Get()), E_UNEXPECTED);
  EXPECT_EQ(notify->UnregisterRowBeingStored(features_[0].Get()), E_UNEXPECTED);
  EXPECT_EQ(class_->RegisterRowsBeingStored(set.Get()), E_UNEXPECTED);
}

// The schema-changed event reaches every sink whatever they answer (a failure, an exception); a sink
// that no longer answers the interface is passed over.
TEST_F(ObjectClassEventsTest, SchemaChangedReachesEverySink) {
  Named("schema1")->answer = E_FAIL;
  EXPECT_EQ(class_->FireSchemaChanged(), S_OK);
  Named("schema1")->throws = true;
  EXPECT_EQ(class_->FireSchemaChanged(), S_OK);
  Named("schema1")->silent = true;
  EXPECT_EQ(class_->FireSchemaChanged(), S_OK);
  EXPECT_EQ(Taken(), (Log{"schema1 schema changed", "schema2 schema changed", "schema1 schema changed",
                          "schema2 schema changed", "schema2 schema changed"}));
}

}  // namespace
}  // namespace classes_test
