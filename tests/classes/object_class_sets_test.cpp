// Operations on sets of objects of classes over tables of the SQLite provider: sets deleted one by one
// and with their composite parts and relationships (not in an attributed relationship table), moved
// and rotated with the rows being stored unregistered on every exit, stored with messages, collected
// by class, moved through their first feature; and walks over sets whose members take themselves (and
// others) out while the walk runs, failing and succeeding in turn, that meet every member once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "class_over_tables_fixture.h"
#include "com/error_codes.h"
#include "com/weak_link.h"
#include "interfaces/network.h"
#include "related_object_double.h"
#include "test_support/provider_relationship_class.h"
#include "test_support/row_forwarder.h"
#include "test_support/sqlite_fixture.h"

namespace classes_test {
namespace {

using sqlite_test::Create;
using test_support::ProviderRelationshipClass;

using Log = std::vector<std::string>;

// The test class with the set operations' state in reach.
class SetsClass final : public TestObjectClass {
 public:
  using TestObjectClass::TestObjectClass;
  void SetAttributed(bool attributed) { isAttributedRelationshipTable = attributed; }
  // A link never resolved here: `member` need not be an object.
  void SetTopologyObject(IUnknown* member) { topologyLink.Attach(member ? NewComObject<WeakLink>(member) : nullptr); }
  void SetHelper(IUnknown* helper) { relatedObjectHelper = InterfacePtr<IUnknown>(helper); }
  IUnknown* Helper() const { return relatedObjectHelper.Get(); }
  void SetOid() {
    oidFieldName = u"OBJECTID";
    oidFieldIndex = 0;
  }
  LONG BeingStored() const {
    LONG count = -1;
    rowsBeingStored->Count(&count);
    return count;
  }
};

// A stored row dressed as an object of a SetsClass: logs "<name> <step>" for its hooks, its change
// reset, its deleted mark, its store and delete; `failures` > 0 makes that many of its next stores
// or deletes fail; its table is its class. With `Actions` it also answers IFeatureEditActions (and
// IFeatureShapeEdits): deleting a set, it collects (and takes out) the members of its class and
// deletes them with their parts through the class, as a row of the library does.
template <class... Actions>
class Member final : public test_support::RowForwarder<ComObject<IObjectRow, Via<IStoredRow, IObjectRow>, IRowEventHooks,
                                                                 IRowStorage, INetworkAttributeSync, IFieldChangeMarks, Actions...>> {
  using Base = test_support::RowForwarder<
      ComObject<IObjectRow, Via<IStoredRow, IObjectRow>, IRowEventHooks, IRowStorage, INetworkAttributeSync, IFieldChangeMarks, Actions...>>;

 public:
  Member(IStoredRow* row, SetsClass* owner, std::string name, Log* log)
      : Base(row), owner_(owner), name_(std::move(name)), log_(log) {}

  int failures = 0;
  HRESULT hookAnswer = S_OK;

  HRESULT Table(IRowTable** table) override {
    *table = static_cast<IRowTable*>(owner_);
    (*table)->AddRef();
    return S_OK;
  }
  HRESULT Class(IObjectClassSchema** objectClass) override {
    return static_cast<IRowTable*>(owner_)->QueryInterface(IID_IObjectClassSchema,
                                                           reinterpret_cast<void**>(objectClass));
  }
  HRESULT Store() override { return Counted("store", [&] { return this->row_->Store(); }); }
  HRESULT Delete() override { return Counted("delete", [&] { return this->row_->Delete(); }); }
  HRESULT OnChanged() override { return Hook("changed"); }
  HRESULT OnDelete() override { return Hook("delete hook"); }
  HRESULT OnReservedHook3() override { return S_OK; }
  HRESULT OnCreated() override { return S_OK; }
  HRESULT OnReservedHook5() override { return S_OK; }
  HRESULT IsNewRow(VARIANT_BOOL* newRow) override { return ReturnNotImplemented(newRow); }
  HRESULT ResetRow() override { return Hook("reset"); }
  HRESULT StoreNewRow() override { return ReturnNotImplemented(); }
  HRESULT StoreExistingRow() override { return ReturnNotImplemented(); }
  HRESULT StoreExistingRowNotify(IImportedGeometry* offset) override { return ReturnNotImplemented(offset); }
  HRESULT StoreExistingRowNotifyEx(IPointCoords* o, double a) override { return ReturnNotImplemented(o, a); }
  HRESULT DeleteRow() override { return ReturnNotImplemented(); }
  HRESULT WriteThroughClass() override { return ReturnNotImplemented(); }
  HRESULT DeleteThroughClass() override { return ReturnNotImplemented(); }
  HRESULT BeginObjectMessaging(IObjectSet* s, VARIANT_BOOL* t) override { return ReturnNotImplemented(s, t); }
  HRESULT EndObjectMessaging() override { return ReturnNotImplemented(); }
  HRESULT MarkDeleted() override { return Hook("marked"); }
  HRESULT SyncNetworkAttributes() override { return Hook("network"); }
  HRESULT MarkNetworkAttributesPending() override { return ReturnNotImplemented(); }
  HRESULT SyncEnabledState(IUnknown* n, LONG i) override { return ReturnNotImplemented(n, i); }
  HRESULT SyncWeight(IUnknown* n, LONG c, LONG l, LONG f, LONG w) override {
    return ReturnNotImplemented(n, c, l, f, w);
  }
  HRESULT SetChangeMark(LONG position, LONG mark) override { return Marks()->SetChangeMark(position, mark); }
  HRESULT GetChangeMark(LONG position, LONG* mark) override { return Marks()->GetChangeMark(position, mark); }
  HRESULT ClearChangeMarks() override { return Marks()->ClearChangeMarks(); }
  // IFeatureEditActions, IFeatureShapeEdits
  HRESULT DeleteObjectSet(IObjectSet* objects) {
    if (FAILED(Counted("acts", [] { return S_OK; }))) return E_FAIL;
    InterfacePtr<IObjectSet> mine;
    if (HRESULT hr = owner_->CollectClassObjects(objects, mine.Reset(), true); FAILED(hr)) return hr;
    return static_cast<IClassSetOperations*>(owner_)->DeleteSetWithParts(mine.Get());
  }
  HRESULT RemoveFromObjectSet(IObjectSet* s, IUnknown* i, IUnknown** r) { return ReturnNotImplemented(s, i, r); }
  HRESULT MoveObjectSet(IObjectSet*, IImportedGeometry*) { return Hook("moves the set"); }
  HRESULT RotateObjectSet(IObjectSet*, IPointCoords*, double) { return Hook("rotates the set"); }
  HRESULT Split(IImportedGeometry* s, IObjectSet** p) { return ReturnNotImplemented(s, p); }
  HRESULT CopyValuesInto(IUnknown* t) { return ReturnNotImplemented(t); }

 private:
  template <class Call>
  HRESULT Counted(const std::string& step, Call call) {
    if (failures > 0) {
      --failures;
      log_->push_back(name_ + " " + step + " fails");
      return E_FAIL;
    }
    log_->push_back(name_ + " " + step);
    return call();
  }
  InterfacePtr<IFieldChangeMarks> Marks() { return InterfacePtr<IFieldChangeMarks>::ConstructQuery(this->row_.Get()); }
  HRESULT Hook(const std::string& step) {
    log_->push_back(name_ + " " + step);
    return hookAnswer;
  }

  SetsClass* owner_;
  std::string name_;
  Log* log_;
};
using Plain = Member<>;
using Acting = Member<IFeatureShapeEdits, Via<IFeatureEditActions, IFeatureShapeEdits>>;

class ObjectClassSetsTest : public ClassOverTablesTest<SetsClass> {
 protected:
  // A new class over a new table `name` (OBJECTID, NAME), held by the fixture.
  SetsClass* NewClassNamed(const char16_t* name, bool featureClass = false, LONG featureType = 1) {
    auto table = CreateTable(name, sqlite_test::MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"NAME", kFieldTypeString, 20}}));
    auto* made = TestObjectClass::Make<SetsClass>(table.Get(), workspace_.Get(), name, featureClass, featureType);
    EXPECT_TRUE(made);
    held_.emplace_back().Attach(static_cast<IDataset*>(made));
    InterfacePtr<IFieldList> fields;
    EXPECT_EQ(table->Fields(fields.Reset()), S_OK);
    made->HoldFields(fields.Get());
    made->SetOid();
    tables_.emplace_back(table, made);
    return made;
  }
  IRowTable* TableOf(SetsClass* objectClass) {
    for (const auto& [table, c] : tables_)
      if (c == objectClass) return table.Get();
    return nullptr;
  }
  // A new stored row of `objectClass`'s table named `name`, dressed as a Plain or Acting member.
  template <class Kind = Plain>
  Kind* NewMember(SetsClass* objectClass, const std::string& name) {
    IRowTable* table = TableOf(objectClass);
    const LONG oid = sqlite_test::Insert(table, {Variant(), Variant(std::u16string(name.begin(), name.end()).c_str())});
    InterfacePtr<IStoredRow> row;
    EXPECT_EQ(table->GetRow(oid, row.Reset()), S_OK);
    auto* made = NewComObject<Kind>(row.Get(), objectClass, name, &log_);
    members_.emplace_back().Attach(static_cast<IObjectRow*>(made));
    return made;
  }
  static InterfacePtr<IObjectSet> SetOf(std::initializer_list<IObjectRow*> members) {
    auto set = Create<IObjectSet>(CLSID_ObjectSet);
    for (IObjectRow* member : members) EXPECT_EQ(set->Add(member), S_OK);
    return set;
  }
  static LONG CountOf(IObjectSet* set) {
    LONG count = -1;
    set->Count(&count);
    return count;
  }
  LONG RowsIn(SetsClass* objectClass) {
    LONG count = -1;
    EXPECT_EQ(TableOf(objectClass)->RowCount(nullptr, &count), S_OK);
    return count;
  }
  // A composite relationship class `id` from `origin` to `destination`, in both classes' lists.
  ProviderRelationshipClass& Relate(SetsClass* origin, SetsClass* destination, LONG id) {
    auto made = ProviderRelationshipClass::Create(Face<IObjectClassSchema>(origin).Get(),
                                                  Face<IObjectClassSchema>(destination).Get(), id);
    EXPECT_EQ(Face<IClassRelationshipList>(origin)->Add(kRelationshipRoleOrigin, made.Get()), S_OK);
    EXPECT_EQ(Face<IClassRelationshipList>(destination)->Add(kRelationshipRoleDestination, made.Get()), S_OK);
    return ProviderRelationshipClass::Of(made.Get());
  }
  Log Taken() { return std::exchange(log_, {}); }

  Log log_;
  std::vector<std::pair<InterfacePtr<IRowTable>, SetsClass*>> tables_;
  std::vector<InterfacePtr<IObjectRow>> members_;
};

// Stores and deletes one by one whose members fail in turn: each call takes out exactly the members
// it handled, so calling again until it succeeds handles every member once, in order.
TEST_F(ObjectClassSetsTest, OneByOneWalksMeetEveryMemberOnceWhileMembersFailInTurn) {
  for (const bool deleting : {false, true}) {
    SCOPED_TRACE(deleting ? "delete" : "store");
    SetsClass* a = NewClassNamed(deleting ? u"D" : u"S");
    std::vector<Plain*> members;
    for (int i = 0; i < 6; ++i) members.push_back(NewMember(a, "m" + std::to_string(i)));
    for (int i = 1; i < 6; i += 2) members[i]->failures = 1;
    auto set = SetOf({members[0], members[1], members[2], members[3], members[4], members[5]});
    const std::string step = deleting ? " delete" : " store";
    auto run = [&] {
      return deleting ? Face<IClassSetOperations>(a)->DeleteObjectsOneByOne(set.Get())
                      : a->StoreEachObjectOfSet(set.Get());
    };
    std::vector<LONG> left;
    HRESULT hr;
    int calls = 0;
    while ((hr = run()) != S_OK && ++calls < 10) {
      EXPECT_EQ(hr, E_FAIL);
      left.push_back(CountOf(set.Get()));
    }
    EXPECT_EQ(left, (std::vector<LONG>{5, 3, 1}));
    EXPECT_EQ(CountOf(set.Get()), 0);
    EXPECT_EQ(Taken(), (Log{"m0" + step, "m1" + step + " fails", "m1" + step, "m2" + step, "m3" + step + " fails",
                            "m3" + step, "m4" + step, "m5" + step + " fails", "m5" + step}));
    EXPECT_EQ(RowsIn(a), deleting ? 0 : 6);
  }
}

// Members that delete their class's objects themselves alternate with plain rows of another class:
// each acting member takes its class's members (reached or not) out, so nothing is deleted twice and
// the plain rows between them are all deleted.
TEST_F(ObjectClassSetsTest, OneByOneDeletesAlternatingActingAndPlainMembersOnce) {
  SetsClass* a = NewClassNamed(u"A");
  SetsClass* b = NewClassNamed(u"B");
  Acting* a1 = NewMember<Acting>(a, "a1");
  Acting* a2 = NewMember<Acting>(a, "a2");
  Plain* b1 = NewMember(b, "b1");
  Plain* b2 = NewMember(b, "b2");
  auto set = SetOf({a1, b1, a2, b2});
  EXPECT_EQ(Face<IClassSetOperations>(b)->DeleteObjectsOneByOne(set.Get()), S_OK);
  EXPECT_EQ(Taken(), (Log{"a1 acts", "a1 delete hook", "a2 delete hook", "a1 marked", "a2 marked", "b1 delete",
                          "b2 delete"}));
  EXPECT_EQ(CountOf(set.Get()), 0);
  EXPECT_EQ(RowsIn(a), 0);
  EXPECT_EQ(RowsIn(b), 0);
}

// A set deleted with its composite parts: the parts go through their own class (their hooks run),
// the relationships of the set are deleted, the rows are marked and deleted; an attributed
// relationship table deletes only its own rows.
TEST_F(ObjectClassSetsTest, DeletesSetsWithTheirCompositeParts) {
  for (const bool attributed : {false, true}) {
    SCOPED_TRACE(attributed ? "attributed" : "plain");
    SetsClass* a = NewClassNamed(attributed ? u"A1" : u"A2");
    SetsClass* b = NewClassNamed(attributed ? u"B1" : u"B2");
    a->SetAttributed(attributed);
    auto& r = Relate(a, b, 1);
    r.composite = VARIANT_TRUE;
    Plain* a1 = NewMember(a, "a1");
    Acting* b1 = NewMember<Acting>(b, "b1");
    Acting* b2 = NewMember<Acting>(b, "b2");
    r.Relate(static_cast<IObjectRow*>(a1), static_cast<IObjectRow*>(b1));
    r.Relate(static_cast<IObjectRow*>(a1), static_cast<IObjectRow*>(b2));
    auto set = SetOf({a1});
    EXPECT_EQ(Face<IClassSetOperations>(a)->DeleteSetWithParts(set.Get()), S_OK);
    if (attributed) {
      EXPECT_EQ(Taken(), (Log{"a1 delete hook", "a1 marked"}));
      EXPECT_EQ(RowsIn(b), 2);
    } else {
      EXPECT_EQ(Taken(), (Log{"a1 delete hook", "b1 acts", "b1 delete hook", "b2 delete hook", "b1 marked",
                              "b2 marked", "a1 marked"}));
      EXPECT_EQ(RowsIn(b), 0);
    }
    EXPECT_EQ(RowsIn(a), 0);
  }
}

// The failing steps of a set deletion and their reports; nothing is written after a failure.
TEST_F(ObjectClassSetsTest, SetDeletionReportsEachFailingStep) {
  SetsClass* a = NewClassNamed(u"A");
  SetsClass* b = NewClassNamed(u"B");
  auto& r = Relate(a, b, 1);
  r.composite = VARIANT_TRUE;
  Plain* a1 = NewMember(a, "a1");
  Plain* b1 = NewMember(b, "b1");
  r.Relate(static_cast<IObjectRow*>(a1), static_cast<IObjectRow*>(b1));
  auto set = SetOf({a1});

  a1->hookAnswer = E_FAIL;
  EXPECT_EQ(Face<IClassSetOperations>(a)->DeleteSetWithParts(set.Get()), kDeleteMessageFailed);
  a1->hookAnswer = S_OK;
  r.relatedFailure = E_FAIL;
  EXPECT_EQ(Face<IClassSetOperations>(a)->DeleteSetWithParts(set.Get()), kCompositePartsNotDeleted);
  r.relatedFailure = S_OK;
  r.composite = VARIANT_FALSE;  // no parts: the relationships fail
  r.unrelateFailure = E_FAIL;
  EXPECT_EQ(Face<IClassSetOperations>(a)->DeleteSetWithParts(set.Get()), kRelationshipsNotDeleted);
  EXPECT_EQ(RowsIn(a), 1);
  EXPECT_EQ(RowsIn(b), 1);

  a->SetBehaviour(false, true);
  bool member = true;
  a->SetTopologyObject(reinterpret_cast<IUnknown*>(&member));  // only compared with null
  Taken();
  EXPECT_EQ(Face<IClassSetOperations>(a)->DeleteSetWithParts(set.Get()), kTopologyEditSessionRequired);
  a->SetTopologyObject(nullptr);
  EXPECT_TRUE(Taken().empty());
}

// Operations refused outside an edit session when the class needs one, before touching the set.
TEST_F(ObjectClassSetsTest, RefusesSetEditsOutsideAnEditSession) {
  SetsClass* a = NewClassNamed(u"A");
  a->SetBehaviour(false, true);
  Plain* a1 = NewMember(a, "a1");
  auto set = SetOf({a1});
  auto ops = Face<IClassSetOperations>(a);
  for (HRESULT hr : {ops->DeleteObjectsOneByOne(set.Get()), ops->MoveSet(set.Get(), nullptr),
                     ops->RotateSet(set.Get(), nullptr, 1.0), ops->StoreSetWithMessages(set.Get()),
                     a->StoreEachObjectOfSet(set.Get())})
    EXPECT_EQ(hr, kEditSessionRequired);
  EXPECT_TRUE(Taken().empty());
  a->SetCachedMode(true);
  EXPECT_EQ(ops->StoreSetWithMessages(set.Get()), S_OK);
}

// A moved or rotated set: network features prepared, changed hooks, stored, change states reset,
// the helper released; the rows being stored are unregistered on success and on every failure.
TEST_F(ObjectClassSetsTest, MovesAndRotatesSetsUnregisteringTheirRowsOnEveryExit) {
  SetsClass* a = NewClassNamed(u"A", true, 7);
  Plain* a1 = NewMember(a, "a1");
  Plain* a2 = NewMember(a, "a2");
  auto set = SetOf({a1, a2});
  auto ops = Face<IClassSetOperations>(a);
  auto helper = Create<IObjectSet>(CLSID_ObjectSet);
  a->SetHelper(helper.Get());
  EXPECT_EQ(ops->MoveSet(set.Get(), nullptr), S_OK);
  EXPECT_EQ(Taken(), (Log{"a1 network", "a2 network", "a1 changed", "a2 changed", "a1 reset", "a2 reset"}));
  EXPECT_EQ(a->BeingStored(), 0);
  EXPECT_EQ(a->Helper(), nullptr);
  EXPECT_EQ(CountOf(set.Get()), 2);

  a2->hookAnswer = E_FAIL;  // the network preparation fails first
  EXPECT_EQ(ops->RotateSet(set.Get(), nullptr, 1.0), E_FAIL);
  EXPECT_EQ(a->BeingStored(), 0);
  a->SetFeatureClass(false);  // no network preparation: the changed hook fails
  Taken();
  EXPECT_EQ(ops->RotateSet(set.Get(), nullptr, 1.0), kChangedMessageFailed);
  EXPECT_EQ(Taken(), (Log{"a1 changed", "a2 changed"}));
  EXPECT_EQ(a->BeingStored(), 0);
  EXPECT_EQ(ops->MoveSet(set.Get(), nullptr), kChangedMessageFailed);
  EXPECT_EQ(a->BeingStored(), 0);

  a2->hookAnswer = S_OK;  // the related features cannot be moved: the relationship class fails
  SetsClass* b = NewClassNamed(u"B");
  auto& r = Relate(a, b, 2);
  r.notification = kNotificationForward;
  r.relatedFailure = E_FAIL;
  EXPECT_EQ(ops->MoveSet(set.Get(), nullptr), kRelatedFeaturesNotMoved);
  EXPECT_EQ(ops->RotateSet(set.Get(), nullptr, 1.0), kRelatedFeaturesNotRotated);
  EXPECT_EQ(a->BeingStored(), 0);

  auto empty = SetOf({});
  r.relatedFailure = S_OK;
  Taken();
  EXPECT_EQ(ops->MoveSet(empty.Get(), nullptr), S_OK);
  EXPECT_TRUE(Taken().empty());
}

// A set stored with messages: hooks, the store, the change states; an attributed relationship table
// registers nothing and fires no set event.
TEST_F(ObjectClassSetsTest, StoresSetsWithMessages) {
  SetsClass* a = NewClassNamed(u"A");
  Plain* a1 = NewMember(a, "a1");
  Plain* a2 = NewMember(a, "a2");
  auto set = SetOf({a1, a2});
  ASSERT_EQ(a1->PutValue(1, Variant(u"new")), S_OK);
  EXPECT_EQ(Face<IClassSetOperations>(a)->StoreSetWithMessages(set.Get()), S_OK);
  EXPECT_EQ(Taken(), (Log{"a1 changed", "a2 changed", "a1 reset", "a2 reset"}));
  EXPECT_EQ(a->BeingStored(), 0);
  LONG named = -1;
  EXPECT_EQ(TableOf(a)->RowCount(sqlite_test::Filter(u"NAME = 'new'").Get(), &named), S_OK);
  EXPECT_EQ(named, 1);

  a->SetAttributed(true);
  a2->hookAnswer = E_FAIL;
  EXPECT_EQ(Face<IClassSetOperations>(a)->StoreSetWithMessages(set.Get()), E_FAIL);
  EXPECT_EQ(Taken(), (Log{"a1 changed", "a2 changed"}));
  EXPECT_EQ(a->BeingStored(), 0);
}

// Objects collected by class: with the remove flag the source keeps only the other classes'.
TEST_F(ObjectClassSetsTest, CollectsTheObjectsOfTheClass) {
  SetsClass* a = NewClassNamed(u"A");
  SetsClass* b = NewClassNamed(u"B");
  Plain* a1 = NewMember(a, "a1");
  Plain* b1 = NewMember(b, "b1");
  Plain* a2 = NewMember(a, "a2");
  for (const bool remove : {false, true}) {
    auto set = SetOf({a1, b1, a2});
    InterfacePtr<IObjectSet> mine;
    EXPECT_EQ(a->CollectClassObjects(set.Get(), mine.Reset(), remove), S_OK);
    EXPECT_EQ(CountOf(mine.Get()), 2);
    EXPECT_EQ(CountOf(set.Get()), remove ? 1 : 3);
    VARIANT_BOOL contains = VARIANT_FALSE;
    EXPECT_EQ(set->Contains(static_cast<IObjectRow*>(b1), &contains), S_OK);
    EXPECT_TRUE(IsTrue(contains));
  }
  InterfacePtr<IObjectSet> none;
  EXPECT_EQ(a->CollectClassObjects(nullptr, none.Reset(), true), E_FAIL);
  EXPECT_FALSE(none);
}

// A set moved or rotated through its first feature, which handles the whole set; a set without one
// does nothing.
TEST_F(ObjectClassSetsTest, MovesSetsThroughTheirFirstFeature) {
  SetsClass* a = NewClassNamed(u"A", true);
  Plain* p = NewMember(a, "p");
  Acting* f1 = NewMember<Acting>(a, "f1");
  Acting* f2 = NewMember<Acting>(a, "f2");
  auto set = SetOf({p, f1, f2});
  EXPECT_EQ(a->MoveObjectSet(set.Get(), nullptr), S_OK);
  EXPECT_EQ(a->RotateObjectSet(set.Get(), nullptr, 1.0), S_OK);
  EXPECT_EQ(Taken(), (Log{"f1 moves the set", "f1 rotates the set"}));
  f1->hookAnswer = E_NOTIMPL;
  EXPECT_EQ(a->MoveObjectSet(set.Get(), nullptr), E_FAIL);
  auto plain = SetOf({p});
  Taken();
  EXPECT_EQ(a->MoveObjectSet(plain.Get(), nullptr), S_OK);
  EXPECT_TRUE(Taken().empty());
}

}  // namespace
}  // namespace classes_test
