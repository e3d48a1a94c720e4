// Related-object messaging of classes over tables of the SQLite provider: who is told by the
// notification setting and the direction, every event with its hooks and arguments, a relationship
// class of a class to itself, an extension silencing one relationship class, the workspace's scope
// (found open, opened and closed on every exit, absent), nested messaging that tells no object twice,
// the related-object helper lent for the messages only, and the failures.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "bare_workspace.h"
#include "class_over_tables_fixture.h"
#include "related_object_double.h"
#include "test_support/provider_relationship_class.h"
#include "test_support/sqlite_fixture.h"

namespace classes_test {
namespace {

using sqlite_test::As;
using sqlite_test::Create;
using test_support::ProviderRelationshipClass;

using Log = std::vector<std::string>;

// The test class with its extension in reach.
class MessagingClass final : public TestObjectClass {
 public:
  using TestObjectClass::TestObjectClass;
  void SetExtension(IUnknown* component) { extension = InterfacePtr<IUnknown>(component); }
};

// The extension of a class whose objects are told: writes each hook it hears into the log as
// "<name> <hook> ..." and answers `answer`, the change hook's send flag `send`; `onHook` (may be
// empty) runs in every hook.
class HookExtension final
    : public ComObject<IRelatedObjectCreateHook, IRelatedObjectChangeHook, IRelatedObjectNotifiedHook> {
 public:
  HookExtension(std::string name, MessageLog* log) : ComObjectOn(nullptr), name_(std::move(name)), log_(log) {}
  HRESULT answer = S_OK;
  VARIANT_BOOL send = VARIANT_TRUE;
  std::function<void()> onHook;

  HRESULT RelatedObjectCreated(IRelationshipClassAccess* r, IObjectRow* created) override {
    return Heard("created " + Name(created), r);
  }
  HRESULT BeforeNotifyChanged(IRelationshipClassAccess* r, IObjectRow* source, VARIANT_BOOL* s) override {
    return Asked("before changed " + Name(source), r, s);
  }
  HRESULT BeforeNotifyMoved(IRelationshipClassAccess* r, IObjectRow* source, IImportedGeometry* offset,
                            VARIANT_BOOL* s) override {
    return Asked("before moved " + Name(source) + " " + Name(offset), r, s);
  }
  HRESULT BeforeNotifySetMoved(IRelationshipClassAccess* r, IObjectSet* sources, IImportedGeometry* offset,
                               VARIANT_BOOL* s) override {
    return Asked("before set moved " + log_->NamesOf(sources) + " " + Name(offset), r, s);
  }
  HRESULT BeforeNotifyRotated(IRelationshipClassAccess* r, IObjectRow* source, IPointCoords* origin, double angle,
                              VARIANT_BOOL* s) override {
    return Asked("before rotated " + Name(source) + " " + Name(origin) + " " + std::to_string(angle), r, s);
  }
  HRESULT BeforeNotifySetRotated(IRelationshipClassAccess* r, IObjectSet* sources, IPointCoords* origin,
                                 double angle, VARIANT_BOOL* s) override {
    return Asked("before set rotated " + log_->NamesOf(sources) + " " + Name(origin) + " " + std::to_string(angle),
                 r, s);
  }
  HRESULT AfterNotifyChanged(IRelationshipClassAccess* r, IObjectRow* source, IUnknown* related) override {
    return Heard("after changed " + Name(source) + " " + Name(related), r);
  }
  HRESULT AfterNotifyMoved(IRelationshipClassAccess* r, IObjectRow* source, IImportedGeometry* offset,
                           IUnknown* related) override {
    return Heard("after moved " + Name(source) + " " + Name(offset) + " " + Name(related), r);
  }
  HRESULT AfterNotifySetMoved(IRelationshipClassAccess* r, IObjectSet* related, IObjectSet* sources,
                              IImportedGeometry* offset) override {
    return Heard("after set " + log_->NamesOf(related) + " moved by " + log_->NamesOf(sources) + " " + Name(offset),
                 r);
  }
  HRESULT AfterNotifyRotated(IRelationshipClassAccess* r, IObjectRow* source, IPointCoords* origin, double angle,
                             IUnknown* related) override {
    return Heard("after rotated " + Name(source) + " " + Name(origin) + " " + std::to_string(angle) + " " +
                     Name(related),
                 r);
  }
  HRESULT AfterNotifySetRotated(IRelationshipClassAccess* r, IObjectSet* related, IObjectSet* sources,
                                IPointCoords* origin, double angle) override {
    return Heard("after set " + log_->NamesOf(related) + " rotated by " + log_->NamesOf(sources) + " " +
                     Name(origin) + " " + std::to_string(angle),
                 r);
  }

 private:
  std::string Name(IUnknown* object) const { return log_->NameOf(object); }
  HRESULT Heard(const std::string& hook, IRelationshipClassAccess* relationshipClass) {
    log_->Write(name_ + " " + hook + " " + MessageLog::NameOf(relationshipClass));
    if (onHook) onHook();
    return answer;
  }
  HRESULT Asked(const std::string& hook, IRelationshipClassAccess* relationshipClass, VARIANT_BOOL* s) {
    *s = send;
    return Heard(hook, relationshipClass);
  }
  std::string name_;
  MessageLog* log_;
};

class ObjectClassMessagingTest : public ClassOverTablesTest<MessagingClass> {
 protected:
  void SetUp() override {
    ClassOverTablesTest::SetUp();
    log_.Name(offset_.Get(), "off");
    log_.Name(origin_.Get(), "org");
  }

  // A new class over a new table `name` (a feature class over a table of POLES' fields when
  // `featureClass`), held by the fixture.
  MessagingClass* NewClassNamed(const char16_t* name, bool featureClass = false) {
    auto table = CreateTable(name, featureClass ? PoleFields()
                                                : sqlite_test::MakeFields({{u"OBJECTID", kFieldTypeOID}}));
    auto* made = TestObjectClass::Make<MessagingClass>(table.Get(), workspace_.Get(), name, featureClass);
    EXPECT_TRUE(made);
    held_.emplace_back().Attach(static_cast<IDataset*>(made));
    tables_.emplace_back(table, made);
    return made;
  }
  // A new stored row of `objectClass`'s table dressed as the object `name`.
  RelatedObject* NewObject(MessagingClass* objectClass, const std::string& name) {
    IRowTable* table = nullptr;
    for (const auto& [t, c] : tables_)
      if (c == objectClass) table = t.Get();
    const LONG oid = sqlite_test::Insert(table, {Variant()});
    InterfacePtr<IStoredRow> row;
    EXPECT_EQ(table->GetRow(oid, row.Reset()), S_OK);
    auto& made = objects_.emplace_back();
    made.Attach(NewComObject<RelatedObject>(row.Get(), Face<IObjectClassSchema>(objectClass).Get(), name, &log_));
    log_.Name(AsRow(made.Get()), name);
    return made.Get();
  }
  static IObjectRow* AsRow(RelatedObject* object) { return object; }
  // A new relationship class `id` from `origin` to `destination` notifying `notification`, in the
  // origin's list of role 2 and the destination's of role 3.
  ProviderRelationshipClass& Relate(MessagingClass* origin, MessagingClass* destination, LONG id,
                                    LONG notification) {
    auto made = ProviderRelationshipClass::Create(Face<IObjectClassSchema>(origin).Get(),
                                                  Face<IObjectClassSchema>(destination).Get(), id);
    ProviderRelationshipClass::Of(made.Get()).notification = notification;
    EXPECT_EQ(Face<IClassRelationshipList>(origin)->Add(kRelationshipRoleOrigin, made.Get()), S_OK);
    EXPECT_EQ(Face<IClassRelationshipList>(destination)->Add(kRelationshipRoleDestination, made.Get()), S_OK);
    return ProviderRelationshipClass::Of(made.Get());
  }
  // Classes A and B related by R1 (forward): a1 to b1 and b2, a2 to b2.
  struct TwoClasses {
    MessagingClass *a, *b;
    RelatedObject *a1, *a2, *b1, *b2;
    ProviderRelationshipClass* r1;
  };
  TwoClasses RelateTwoClasses() {
    TwoClasses made{};
    made.a = NewClassNamed(u"A");
    made.b = NewClassNamed(u"B");
    made.a1 = NewObject(made.a, "a1");
    made.a2 = NewObject(made.a, "a2");
    made.b1 = NewObject(made.b, "b1");
    made.b2 = NewObject(made.b, "b2");
    made.r1 = &Relate(made.a, made.b, 1, kNotificationForward);
    made.r1->Relate(AsRow(made.a1), AsRow(made.b1));
    made.r1->Relate(AsRow(made.a1), AsRow(made.b2));
    made.r1->Relate(AsRow(made.a2), AsRow(made.b2));
    return made;
  }
  HookExtension* NewExtension(MessagingClass* objectClass, const std::string& name) {
    auto& made = extensions_.emplace_back();
    made.Attach(NewComObject<HookExtension>(name, &log_));
    objectClass->SetExtension(static_cast<IRelatedObjectChangeHook*>(made.Get()));
    return made.Get();
  }
  InterfacePtr<IObjectSet> SetOf(std::initializer_list<IObjectRow*> members) {
    auto set = Create<IObjectSet>(CLSID_ObjectSet);
    for (IObjectRow* member : members) EXPECT_EQ(set->Add(member), S_OK);
    return set;
  }

  static HRESULT Changed(MessagingClass* c, IObjectRow* o) { return Face<IClassEventFiring>(c)->FireObjectChanged(o); }
  HRESULT Moved(MessagingClass* c, IObjectRow* o) {
    return Face<IClassEventFiring>(c)->FireObjectMoved(o, offset_.Get());
  }
  HRESULT Rotated(MessagingClass* c, IObjectRow* o) {
    return Face<IClassEventFiring>(c)->FireObjectRotated(o, origin_.Get(), 0.5);
  }
  static HRESULT Created(MessagingClass* c, IObjectRow* o) { return Face<IClassEventFiring>(c)->FireObjectCreated(o); }
  HRESULT SetMoved(MessagingClass* c, IObjectSet* s) {
    return Face<IClassEventFiring>(c)->FireSetMoved(s, offset_.Get());
  }
  HRESULT SetRotated(MessagingClass* c, IObjectSet* s) {
    return Face<IClassEventFiring>(c)->FireSetRotated(s, origin_.Get(), 0.5);
  }
  static HRESULT SetChanged(MessagingClass* c, IObjectSet* s) { return Face<IClassEventFiring>(c)->FireSetChanged(s); }

  InterfacePtr<IRelatedMessageScope> Scope() { return As<IRelatedMessageScope>(workspace_); }
  // Whether the workspace's scope is open.
  bool ScopeOpen() {
    InterfacePtr<IObjectSet> set;
    return Scope()->CurrentSet(set.Reset()) == S_OK;
  }
  // Opens the workspace's scope as an enclosing cascade would, with `members`.
  void OpenScope(std::initializer_list<IObjectRow*> members) {
    VARIANT_BOOL started = VARIANT_FALSE;
    ASSERT_EQ(Scope()->BeginScope(SetOf(members).Get(), &started), S_OK);
    ASSERT_TRUE(IsTrue(started));
  }
  std::string ScopeMembers() {
    InterfacePtr<IObjectSet> set;
    EXPECT_EQ(Scope()->CurrentSet(set.Reset()), S_OK);
    return set ? log_.NamesOf(set.Get()) : "";
  }
  // The log so far, emptied.
  Log Taken() { return std::exchange(lines_, {}); }

  Log lines_;
  MessageLog log_{&lines_};
  InterfacePtr<IImportedGeometry> offset_ = sqlite_test::Point(1, 2);
  InterfacePtr<IPointCoords> origin_ = Create<IPointCoords>(CLSID_PointGeometry);
  std::vector<std::pair<InterfacePtr<IRowTable>, MessagingClass*>> tables_;
  std::vector<InterfacePtr<RelatedObject>> objects_;
  std::vector<InterfacePtr<HookExtension>> extensions_;
};

// Notification 1 sends nothing, 2 only from origin objects, 3 only from destination objects, 4 both
// ways.
TEST_F(ObjectClassMessagingTest, NotificationDirectionDecidesWhoIsTold) {
  MessagingClass* a = NewClassNamed(u"A");
  MessagingClass* b = NewClassNamed(u"B");
  RelatedObject* a1 = NewObject(a, "a1");
  RelatedObject* b1 = NewObject(b, "b1");
  auto& r1 = Relate(a, b, 1, kNotificationNone);
  r1.Relate(AsRow(a1), AsRow(b1));
  const struct {
    LONG notification;
    Log forward, backward;
  } cases[] = {
      {kNotificationNone, {}, {}},
      {kNotificationForward, {"b1 changed by a1 R1"}, {}},
      {kNotificationBackward, {}, {"a1 changed by b1 R1"}},
      {kNotificationBoth, {"b1 changed by a1 R1"}, {"a1 changed by b1 R1"}},
  };
  for (const auto& c : cases) {
    r1.notification = c.notification;
    EXPECT_EQ(Changed(a, a1), S_OK);
    EXPECT_EQ(Taken(), c.forward) << c.notification;
    EXPECT_EQ(Changed(b, b1), S_OK);
    EXPECT_EQ(Taken(), c.backward) << c.notification;
  }
}

// Every event: the other class's extension hears it first, then each related object with the event's
// arguments, the notified hook after each; a created object reaches the create hook only; a moved or
// rotated set goes to the first related object in one call; a changed set pair by pair. Without
// hooks the objects alone are told.
TEST_F(ObjectClassMessagingTest, EveryEventReachesHooksAndRelatedObjects) {
  const auto [a, b, a1, a2, b1, b2, r1] = RelateTwoClasses();
  auto both = SetOf({a1, a2});
  const struct {
    const char* name;
    std::function<HRESULT()> fire;
    Log withHooks, withoutHooks;
  } cases[] = {
      {"changed",
       [&] { return Changed(a, a1); },
       {"B before changed a1 R1", "b1 changed by a1 R1", "B after changed a1 b1 R1", "b2 changed by a1 R1",
        "B after changed a1 b2 R1"},
       {"b1 changed by a1 R1", "b2 changed by a1 R1"}},
      {"moved",
       [&] { return Moved(a, a1); },
       {"B before moved a1 off R1", "b1 moved by a1 off R1", "B after moved a1 off b1 R1", "b2 moved by a1 off R1",
        "B after moved a1 off b2 R1"},
       {"b1 moved by a1 off R1", "b2 moved by a1 off R1"}},
      {"rotated",
       [&] { return Rotated(a, a1); },
       {"B before rotated a1 org 0.500000 R1", "b1 rotated by a1 org 0.500000 R1",
        "B after rotated a1 org 0.500000 b1 R1", "b2 rotated by a1 org 0.500000 R1",
        "B after rotated a1 org 0.500000 b2 R1"},
       {"b1 rotated by a1 org 0.500000 R1", "b2 rotated by a1 org 0.500000 R1"}},
      {"created", [&] { return Created(a, a1); }, {"B created a1 R1"}, {}},
      {"set moved",
       [&] { return SetMoved(a, both.Get()); },
       {"B before set moved {a1 a2} off R1", "b1 set {b1 b2} moved by {a1 a2} off R1",
        "B after set {b1 b2} moved by {a1 a2} off R1"},
       {"b1 set {b1 b2} moved by {a1 a2} off R1"}},
      {"set rotated",
       [&] { return SetRotated(a, both.Get()); },
       {"B before set rotated {a1 a2} org 0.500000 R1", "b1 set {b1 b2} rotated by {a1 a2} org 0.500000 R1",
        "B after set {b1 b2} rotated by {a1 a2} org 0.500000 R1"},
       {"b1 set {b1 b2} rotated by {a1 a2} org 0.500000 R1"}},
      {"set changed",
       [&] { return SetChanged(a, both.Get()); },
       {"B before changed a1 R1", "b1 changed by a1 R1", "B before changed a1 R1", "b2 changed by a1 R1",
        "B before changed a2 R1", "b2 changed by a2 R1"},
       {"b1 changed by a1 R1", "b2 changed by a1 R1", "b2 changed by a2 R1"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.fire(), S_OK) << c.name;
    EXPECT_EQ(Taken(), c.withoutHooks) << c.name;
  }
  NewExtension(b, "B");
  for (const auto& c : cases) {
    EXPECT_EQ(c.fire(), S_OK) << c.name;
    EXPECT_EQ(Taken(), c.withHooks) << c.name;
  }
  EXPECT_FALSE(ScopeOpen());
}

// A relationship class of a class to itself is its origin relationship only: it sends forward once,
// never backward.
TEST_F(ObjectClassMessagingTest, RelationshipToItselfCountsAsOriginOnly) {
  MessagingClass* a = NewClassNamed(u"A");
  IObjectRow* a1 = NewObject(a, "a1");
  IObjectRow* a2 = NewObject(a, "a2");
  auto& r5 = Relate(a, a, 5, kNotificationForward);
  r5.Relate(a1, a2);
  EXPECT_EQ(Changed(a, a1), S_OK);
  EXPECT_EQ(Changed(a, a2), S_OK);
  EXPECT_EQ(SetMoved(a, SetOf({a1}).Get()), S_OK);
  EXPECT_EQ(Taken(), (Log{"a2 changed by a1 R5", "a2 set {a2} moved by {a1} off R5"}));
  r5.notification = kNotificationBackward;
  EXPECT_EQ(Changed(a, a1), S_OK);
  EXPECT_EQ(Changed(a, a2), S_OK);
  EXPECT_EQ(Taken(), Log{});
}

// An extension answering FALSE keeps the objects of its relationship class from being told; the
// other relationship classes still send.
TEST_F(ObjectClassMessagingTest, ExtensionSilencesOneRelationshipClass) {
  MessagingClass* a = NewClassNamed(u"A");
  MessagingClass* b = NewClassNamed(u"B");
  MessagingClass* c = NewClassNamed(u"C");
  IObjectRow* a1 = NewObject(a, "a1");
  Relate(a, b, 1, kNotificationForward).Relate(a1, AsRow(NewObject(b, "b1")));
  Relate(a, c, 2, kNotificationForward).Relate(a1, AsRow(NewObject(c, "c1")));
  NewExtension(b, "B")->send = VARIANT_FALSE;
  EXPECT_EQ(Changed(a, a1), S_OK);
  EXPECT_EQ(Taken(), (Log{"B before changed a1 R1", "c1 changed by a1 R2"}));
  EXPECT_EQ(SetMoved(a, SetOf({a1}).Get()), S_OK);
  EXPECT_EQ(Taken(), (Log{"B before set moved {a1} off R1", "c1 set {c1} moved by {a1} off R2"}));
  EXPECT_EQ(SetChanged(a, SetOf({a1}).Get()), S_OK);
  EXPECT_EQ(Taken(), (Log{"B before changed a1 R1", "c1 changed by a1 R2"}));
}

// A scope found open: its members are not told, the others are added to it before they are told, and
// the scope stays open. A moved set whose related objects are all members sends nothing to objects;
// a changed set tells only the pairs of the objects it added.
TEST_F(ObjectClassMessagingTest, ScopeFoundOpenSkipsItsMembersAndGrows) {
  const auto [a, b, a1, a2, b1, b2, r1] = RelateTwoClasses();
  NewExtension(b, "B");

  OpenScope({b1, b2});
  EXPECT_EQ(SetMoved(a, SetOf({a1}).Get()), S_OK);
  EXPECT_EQ(Changed(a, a1), S_OK);
  EXPECT_EQ(SetChanged(a, SetOf({a1}).Get()), S_OK);
  EXPECT_EQ(Taken(), (Log{"B before set moved {a1} off R1", "B before changed a1 R1"}));
  EXPECT_EQ(ScopeMembers(), "{b1 b2}");
  ASSERT_EQ(Scope()->EndScope(), S_OK);

  OpenScope({b1});
  EXPECT_EQ(SetMoved(a, SetOf({a1}).Get()), S_OK);
  EXPECT_EQ(Taken(), (Log{"B before set moved {a1} off R1", "b2 set {b2} moved by {a1} off R1",
                          "B after set {b2} moved by {a1} off R1"}));
  EXPECT_EQ(ScopeMembers(), "{b1 b2}");
  ASSERT_EQ(Scope()->EndScope(), S_OK);

  OpenScope({b1});
  EXPECT_EQ(SetChanged(a, SetOf({a1, a2}).Get()), S_OK);
  EXPECT_EQ(Taken(), (Log{"B before changed a1 R1", "b2 changed by a1 R1", "B before changed a2 R1",
                          "b2 changed by a2 R1"}));
  EXPECT_EQ(ScopeMembers(), "{b1 b2}");
  ASSERT_EQ(Scope()->EndScope(), S_OK);
}

// Told objects that change in turn message their own related objects inside the scope the outermost
// call opened: an object reached twice by nested calls is told once, the source never again, and the
// scope is closed afterwards.
TEST_F(ObjectClassMessagingTest, NestedMessagingTellsNoObjectTwice) {
  MessagingClass* a = NewClassNamed(u"A");
  MessagingClass* b = NewClassNamed(u"B");
  MessagingClass* c = NewClassNamed(u"C");
  MessagingClass* d = NewClassNamed(u"D");
  RelatedObject* a1 = NewObject(a, "a1");
  RelatedObject* b1 = NewObject(b, "b1");
  RelatedObject* c1 = NewObject(c, "c1");
  RelatedObject* d1 = NewObject(d, "d1");
  for (RelatedObject* object : {a1, b1, c1, d1}) object->refires = 5;
  Relate(a, b, 1, kNotificationForward).Relate(AsRow(a1), AsRow(b1));
  Relate(a, c, 2, kNotificationForward).Relate(AsRow(a1), AsRow(c1));
  Relate(b, d, 3, kNotificationForward).Relate(AsRow(b1), AsRow(d1));
  Relate(c, d, 4, kNotificationForward).Relate(AsRow(c1), AsRow(d1));
  Relate(d, a, 5, kNotificationForward).Relate(AsRow(d1), AsRow(a1));  // a cycle back to the source
  EXPECT_EQ(Changed(a, a1), S_OK);
  EXPECT_EQ(Taken(), (Log{"b1 changed by a1 R1", "d1 changed by b1 R3", "c1 changed by a1 R2"}));
  EXPECT_FALSE(ScopeOpen());
}

// Without a scope on the workspace every related object is told however often it is reached: an
// object that changes when told is messaged back by the object it told. With the scope, the source is
// not told again.
TEST_F(ObjectClassMessagingTest, WithoutScopeEveryReachedObjectIsTold) {
  MessagingClass* a = NewClassNamed(u"A");
  MessagingClass* b = NewClassNamed(u"B");
  RelatedObject* a1 = NewObject(a, "a1");
  RelatedObject* b1 = NewObject(b, "b1");
  Relate(a, b, 1, kNotificationBoth).Relate(AsRow(a1), AsRow(b1));
  a1->refires = b1->refires = 1;
  EXPECT_EQ(Changed(a, a1), S_OK);
  EXPECT_EQ(Taken(), Log{"b1 changed by a1 R1"});

  InterfacePtr<IWorkspace> bare;
  bare.Attach(NewComObject<BareWorkspace>());
  a->SetWorkspace(bare.Get());
  b->SetWorkspace(bare.Get());
  a1->refires = b1->refires = 1;
  EXPECT_EQ(Changed(a, a1), S_OK);
  EXPECT_EQ(Taken(), (Log{"b1 changed by a1 R1", "a1 changed by b1 R1", "b1 changed by a1 R1"}));
}

// The class's related-object helper is lent to the other class for the messages of the relationship
// class; the other class's own helper (or none) is given back afterwards, also after a failure.
TEST_F(ObjectClassMessagingTest, HelperIsLentForTheMessagesOnly) {
  MessagingClass* a = NewClassNamed(u"A", true);
  MessagingClass* b = NewClassNamed(u"B", true);
  IObjectRow* a1 = NewObject(a, "a1");
  Relate(a, b, 1, kNotificationForward).Relate(a1, AsRow(NewObject(b, "b1")));
  auto lent = Create<IUnknown>(CLSID_ObjectSet);
  auto own = Create<IUnknown>(CLSID_ObjectSet);
  log_.Name(lent.Get(), "lent");
  log_.Name(own.Get(), "own");
  auto helperOfB = [&] {
    InterfacePtr<IUnknown> helper;
    Face<IRelatedObjectHelperLink>(b)->RelatedObjectHelper(helper.Reset());
    return log_.NameOf(helper.Get());
  };
  ASSERT_EQ(Face<IRelatedObjectHelperLink>(a)->SetRelatedObjectHelper(lent.Get()), S_OK);
  HookExtension* extension = NewExtension(b, "B");
  extension->onHook = [&] { lines_.push_back("B holds " + helperOfB()); };

  EXPECT_EQ(Changed(a, a1), S_OK);
  EXPECT_EQ(helperOfB(), "-");
  ASSERT_EQ(Face<IRelatedObjectHelperLink>(b)->SetRelatedObjectHelper(own.Get()), S_OK);
  EXPECT_EQ(Changed(a, a1), S_OK);
  EXPECT_EQ(helperOfB(), "own");
  extension->answer = E_ACCESSDENIED;
  EXPECT_EQ(Changed(a, a1), E_FAIL);
  EXPECT_EQ(helperOfB(), "own");
  EXPECT_EQ(Taken(), (Log{"B before changed a1 R1", "B holds lent", "b1 changed by a1 R1", "B after changed a1 b1 R1",
                          "B holds lent", "B before changed a1 R1", "B holds lent", "b1 changed by a1 R1",
                          "B after changed a1 b1 R1", "B holds lent", "B before changed a1 R1", "B holds lent"}));
}

// A failure ends the messaging: opening the other class fails with its own code, anything else with
// E_FAIL; the objects after a failing one are not told; a scope the call opened is closed on every
// exit. Refusals of the arguments, a class keeping no dictionary records and a class without
// relationship classes.
TEST_F(ObjectClassMessagingTest, FailuresEndTheMessagingAndCloseTheScope) {
  const auto [a, b, a1, a2, b1, b2, r1] = RelateTwoClasses();
  HookExtension* extension = NewExtension(b, "B");
  auto set = SetOf({a1});
  const HRESULT locked = 0x80040351;
  const struct {
    const char* name;
    std::function<void(bool)> fault;  // on, then off
    std::function<HRESULT()> fire;
    HRESULT result;
    Log log;
  } cases[] = {
      {"object", [&](bool on) { b1->answer = on ? E_ACCESSDENIED : S_OK; }, [&] { return Changed(a, a1); }, E_FAIL,
       {"B before changed a1 R1", "b1 changed by a1 R1"}},
      {"object in a set", [&](bool on) { b1->answer = on ? E_ACCESSDENIED : S_OK; },
       [&] { return SetMoved(a, set.Get()); }, E_FAIL,
       {"B before set moved {a1} off R1", "b1 set {b1 b2} moved by {a1} off R1"}},
      {"object of a pair", [&](bool on) { b1->answer = on ? E_ACCESSDENIED : S_OK; },
       [&] { return SetChanged(a, set.Get()); }, E_FAIL, {"B before changed a1 R1", "b1 changed by a1 R1"}},
      {"hook", [&](bool on) { extension->answer = on ? E_ACCESSDENIED : S_OK; }, [&] { return Created(a, a1); },
       E_FAIL, {"B created a1 R1"}},
      {"other class", [&](bool on) { r1->openFailure = on ? locked : S_OK; }, [&] { return Changed(a, a1); }, locked,
       {}},
      {"other class of a set", [&](bool on) { r1->openFailure = on ? locked : S_OK; },
       [&] { return SetChanged(a, set.Get()); }, locked, {}},
      {"related objects", [&](bool on) { r1->relatedFailure = on ? E_ACCESSDENIED : S_OK; },
       [&] { return Rotated(a, a1); }, E_FAIL, {"B before rotated a1 org 0.500000 R1"}},
      {"workspace", [&](bool on) { a->workspaceFailure = on ? E_ACCESSDENIED : S_OK; },
       [&] { return Changed(a, a1); }, E_FAIL, {}},
  };
  for (const auto& c : cases) {
    c.fault(true);
    EXPECT_EQ(c.fire(), c.result) << c.name;
    EXPECT_EQ(Taken(), c.log) << c.name;
    EXPECT_FALSE(ScopeOpen()) << c.name;
    c.fault(false);
  }

  EXPECT_EQ(a->MessageRelatedObjectsOfMovedSet(set.Get(), true, false, false, offset_.Get(), nullptr, 0), E_FAIL);
  EXPECT_EQ(a->MessageRelatedObjectsOfMovedSet(nullptr, false, true, false, offset_.Get(), nullptr, 0), E_FAIL);
  EXPECT_EQ(a->MessageRelatedObjectsOfChangedSet(nullptr), E_FAIL);
  EXPECT_EQ(a->MessageRelatedObjects(nullptr, false, false, false, nullptr, nullptr, 0), E_POINTER);
  a->keepsRecords = false;
  EXPECT_EQ(a->MessageRelatedObjects(a1, false, false, false, nullptr, nullptr, 0), S_OK);
  a->keepsRecords = true;
  MessagingClass* loner = NewClassNamed(u"LONER");
  loner->workspaceFailure = E_ACCESSDENIED;  // never asked
  EXPECT_EQ(Changed(loner, a1), S_OK);
  EXPECT_EQ(SetChanged(loner, set.Get()), S_OK);
  EXPECT_EQ(Taken(), Log{});
}

}  // namespace
}  // namespace classes_test
