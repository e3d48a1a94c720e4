// RowObjects made by class ID and bound to a class of a real geodatabase file store and delete
// themselves through the class: the hooks of their controlling object, the registration among the
// rows being stored, the class's sinks, the write and the reset, and the deletion of object sets.
// What is stored is read through a plain connection.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "classes/object_class_base.h"
#include "com/class_ids.h"
#include "com/error_codes.h"
#include "interfaces/classes.h"
#include "interfaces/events.h"
#include "interfaces/provider.h"
#include "ole/connection_point.h"
#include "rows/row_object.h"
#include "test_support/sqlite_fixture.h"
#include "wendle/object_set.h"

namespace rows_test {
namespace {

using namespace sqlite_test;

constexpr LONG kName = 1;

// What the hooks and the class's sinks heard, in order.
using Log = std::vector<std::string>;

// An object aggregating an Object. With hooks it answers the row's event hooks itself: it logs
// them, answers `answer`, and stores the row again from its change hook once while `storeAgain` is
// set. Without hooks the row's own are not reached either: the controlling object has none.
class Outer final : public ComObject<Gated<1, IRowEventHooks>> {
 public:
  Outer(bool hooks, Log& log) noexcept : ComObjectOn(nullptr), hooks_(hooks), log_(log) {}
  bool InterfaceGateOpen(int) const noexcept override { return hooks_; }
  HRESULT OnChanged() override {
    log_.push_back("hook changed");
    if (storeAgain) {
      storeAgain = false;
      log_.push_back("inner store " + std::to_string(As<IStoredRow>(inner)->Store()));
    }
    return answer;
  }
  HRESULT OnDelete() override { return log_.push_back("hook delete"), answer; }
  HRESULT OnReservedHook3() override { return S_OK; }
  HRESULT OnCreated() override { return log_.push_back("hook created"), answer; }
  HRESULT OnReservedHook5() override { return S_OK; }
  HRESULT Aggregate() { return inner.CreateInstance(CLSID_Object, OuterUnknown(), CLSCTX_INPROC_SERVER); }

  InterfacePtr<IUnknown> inner;
  HRESULT answer = S_OK;
  bool storeAgain = false;

 protected:
  HRESULT QueryOtherInterface(REFIID iid, void** out) noexcept override {
    if (iid == IID_IRowEventHooks) return E_NOINTERFACE;
    return inner ? inner->QueryInterface(iid, out) : E_NOINTERFACE;
  }

 private:
  bool hooks_;
  Log& log_;
};

// A sink of the class's object events: logs each event with whether the class holds the row as
// being stored meanwhile, answers `answer`, and stores the object again from its changed event once
// while `storeAgain` is set.
class Sink final : public ComObject<IObjectEventsSink> {
 public:
  Sink(IClassRowNotify* notify, Log& log) noexcept : ComObjectOn(nullptr), notify_(notify), log_(log) {}
  HRESULT OnObjectCreated(IObjectRow* object) override { return Heard("created", object); }
  HRESULT OnObjectDeleted(IObjectRow* object) override { return Heard("deleted", object); }
  HRESULT OnObjectChanged(IObjectRow* object) override {
    if (storeAgain) {
      storeAgain = false;
      log_.push_back("inner store " + std::to_string(object->Store()));
    }
    return Heard("changed", object);
  }

  HRESULT answer = S_OK;
  bool storeAgain = false;

 private:
  HRESULT Heard(const char* event, IObjectRow* object) {
    const HRESULT found = notify_->RegisterRowBeingStored(object);
    if (found == S_OK) notify_->UnregisterRowBeingStored(object);
    log_.push_back(std::string(event) + (found == S_FALSE ? " registered" : " unregistered"));
    return answer;
  }
  IClassRowNotify* notify_;
  Log& log_;
};

class RowStorageTest : public SqliteTest {
 protected:
  // POSTS (OBJECTID, NAME) with "first" and "second" stored, and the sink advised.
  void SetUp() override {
    SqliteTest::SetUp();
    table_ = CreateTable(u"POSTS", MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"NAME", kFieldTypeString, 20}}));
    ASSERT_TRUE(table_);
    for (const char16_t* name : {u"first", u"second"})
      Insert(table_.Get(), {Variant(), Variant(std::u16string_view(name))});
    notify_ = As<IClassRowNotify>(table_);
    sink_.Attach(NewComObject<Sink>(notify_.Get(), log_));
    InterfacePtr<IConnectionPoint> point;
    ASSERT_EQ(As<IConnectionPointContainer>(table_)->FindConnectionPoint(IID_IObjectEventsSink, point.Reset()), S_OK);
    DWORD cookie = 0;
    ASSERT_EQ(point->Advise(static_cast<IObjectEventsSink*>(sink_.Get()), &cookie), S_OK);
  }

  // A row of the class for the stored row `oid`, made by class ID (inside `outer` when given), bound
  // by the class and marked new when `newRow`; NAME becomes `name`.
  InterfacePtr<IStoredRow> Bound(LONG oid, bool newRow, Outer* outer = nullptr, const char16_t* name = u"renamed") {
    InterfacePtr<IUnknown> made;
    if (outer) {
      EXPECT_EQ(outer->Aggregate(), S_OK);
      made = outer->inner;
    } else {
      made = Create<IUnknown>(CLSID_Object);
    }
    EXPECT_EQ(dynamic_cast<ObjectClassBase*>(table_.Get())->InitRowValueCells(made.Get()), S_OK);
    EXPECT_EQ(As<IRowDirectValues>(made)->SetObjectID(oid), S_OK);
    EXPECT_EQ(As<IRowSetup>(made)->SetNewRow(newRow ? VARIANT_TRUE : VARIANT_FALSE), S_OK);
    auto row = As<IStoredRow>(made);
    EXPECT_EQ(row->PutValue(kName, Variant(std::u16string_view(name))), S_OK);
    return row;
  }

  // "id|name" for every stored post, in ID order, as another program reads the file.
  std::vector<std::string> Stored() {
    PlainConnection plain(path_);
    return plain.Rows("SELECT OBJECTID, NAME FROM POSTS ORDER BY OBJECTID");
  }

  // Whether the class holds `row` as being stored (asked by registering it, and undone).
  bool Registered(IStoredRow* row) {
    const HRESULT found = notify_->RegisterRowBeingStored(row);
    if (found == S_OK) notify_->UnregisterRowBeingStored(row);
    return found == S_FALSE;
  }

  static bool IsNew(IUnknown* row) {
    VARIANT_BOOL isNew = VARIANT_FALSE;
    EXPECT_EQ(As<IRowStorage>(row)->IsNewRow(&isNew), S_OK);
    return isNew != VARIANT_FALSE;
  }
  static bool Changed(IUnknown* row) {
    VARIANT_BOOL changed = VARIANT_FALSE;
    EXPECT_EQ(As<IValueChangeInfo>(row)->ValueChanged(kName, &changed), S_OK);
    return changed != VARIANT_FALSE;
  }
  static LONG Mark(IUnknown* row) {
    LONG mark = -1;
    EXPECT_EQ(As<IFieldChangeMarks>(row)->GetChangeMark(kName, &mark), S_OK);
    return mark;
  }
  static bool IsDeleted(IUnknown* row) {
    VARIANT_BOOL deleted = VARIANT_FALSE;
    EXPECT_EQ(As<IRowSetup>(row)->IsDeleted(&deleted), S_OK);
    return deleted != VARIANT_FALSE;
  }

  InterfacePtr<IRowTable> table_;
  InterfacePtr<IClassRowNotify> notify_;
  Log log_;
  InterfacePtr<Sink> sink_;
};

// New and existing rows, plain or inside an outer object with and without hooks: the hooks run on
// the controlling object, the sinks hear the store while the row is registered, the value is
// written and the baselines dropped while the change marks stay. Without hooks nothing is done.
TEST_F(RowStorageTest, StoresRunTheHooksOfTheControllingObject) {
  enum Kind { kPlain, kWithHooks, kWithoutHooks };
  struct Case {
    Kind kind;
    bool newRow;
    HRESULT result;
    Log heard;
  };
  const std::vector<Case> cases = {
      {kPlain, false, S_OK, {"changed registered"}},
      {kPlain, true, S_OK, {"created registered"}},
      {kWithHooks, false, S_OK, {"hook changed", "changed registered"}},
      {kWithHooks, true, S_OK, {"hook created", "created registered"}},
      {kWithoutHooks, false, kRowHooksNotFound, {}},
      {kWithoutHooks, true, kRowHooksNotFound, {}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << test.kind << (test.newRow ? " new" : " existing"));
    log_.clear();
    InterfacePtr<Outer> outer;
    if (test.kind != kPlain) outer.Attach(NewComObject<Outer>(test.kind == kWithHooks, log_));
    auto row = Bound(1, test.newRow, outer.Get(), test.newRow ? u"made" : u"renamed");
    EXPECT_EQ(row->Store(), test.result);
    EXPECT_EQ(log_, test.heard);
    const bool stored = test.result == S_OK;
    EXPECT_EQ(Stored()[0], stored ? (test.newRow ? "1|made" : "1|renamed") : "1|first");
    EXPECT_EQ(PendingError(), stored ? u"" : u"A required interface on the feature was not found (QI problem).");
    EXPECT_EQ(IsNew(row.Get()), test.newRow && !stored);
    EXPECT_EQ(Changed(row.Get()), !stored);
    EXPECT_EQ(Mark(row.Get()), 1);
    EXPECT_FALSE(Registered(row.Get()));
    ASSERT_EQ(Execute(u"UPDATE POSTS SET NAME = 'first' WHERE OBJECTID = 1"), S_OK);
  }
}

// A store re-entered from the change hook or from a sink finds the row registered, leaves the
// registration to the outer store, which ends it.
TEST_F(RowStorageTest, StoresReenteredFromHooksAndSinks) {
  InterfacePtr<Outer> outer;
  outer.Attach(NewComObject<Outer>(true, log_));
  auto fromHook = Bound(1, false, outer.Get());
  outer->storeAgain = true;
  ASSERT_EQ(fromHook->Store(), S_OK);
  EXPECT_EQ(log_, (Log{"hook changed", "hook changed", "changed registered", "inner store 0", "changed registered"}));
  EXPECT_FALSE(Registered(fromHook.Get()));

  log_.clear();
  auto fromSink = Bound(2, false, nullptr, u"again");
  sink_->storeAgain = true;
  ASSERT_EQ(fromSink->Store(), S_OK);
  EXPECT_EQ(log_, (Log{"changed registered", "inner store 0", "changed registered"}));
  EXPECT_FALSE(Registered(fromSink.Get()));
  EXPECT_EQ(Stored(), (std::vector<std::string>{"1|renamed", "2|again"}));
}

// A first store that fails, in the creation hook, a sink or the write, leaves the row new and
// changed, and nothing written: the next store is again a creation.
TEST_F(RowStorageTest, AFailedFirstStoreLeavesTheRowNew) {
  enum Failing { kHook, kSink, kWrite };
  for (const Failing failing : {kHook, kSink, kWrite}) {
    SCOPED_TRACE(failing);
    log_.clear();
    InterfacePtr<Outer> outer;
    outer.Attach(NewComObject<Outer>(true, log_));
    // The write fails for a row whose stored copy the class cannot find.
    auto row = Bound(failing == kWrite ? 99 : 2, true, outer.Get());
    if (failing == kHook) outer->answer = E_ABORT;
    if (failing == kSink) sink_->answer = E_ABORT;
    EXPECT_EQ(row->Store(), failing == kWrite ? E_FAIL : E_ABORT);
    EXPECT_TRUE(IsNew(row.Get()));
    EXPECT_TRUE(Changed(row.Get()));
    EXPECT_FALSE(Registered(row.Get()));
    EXPECT_EQ(Stored()[1], "2|second");

    outer->answer = sink_->answer = S_OK;
    if (failing == kWrite) {
      ASSERT_EQ(As<IRowDirectValues>(row)->SetObjectID(2), S_OK);
    }
    log_.clear();
    ASSERT_EQ(row->Store(), S_OK);
    EXPECT_EQ(log_, (Log{"hook created", "created registered"}));
    EXPECT_FALSE(IsNew(row.Get()));
    EXPECT_EQ(Stored()[1], "2|renamed");
    ASSERT_EQ(Execute(u"UPDATE POSTS SET NAME = 'second' WHERE OBJECTID = 2"), S_OK);
  }
}

// Delete goes through the class's set deletion: the delete hook of the controlling object, the
// deleted event, the row gone from the file; the deleted row refuses reads, a second delete and a
// store, each with kRowDeleted and its message, and the file stays as the delete left it.
TEST_F(RowStorageTest, DeleteGoesThroughTheClassSetDeletion) {
  InterfacePtr<Outer> outer;
  outer.Attach(NewComObject<Outer>(true, log_));
  auto row = Bound(1, false, outer.Get());
  ASSERT_EQ(row->Delete(), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(log_, (Log{"hook delete", "deleted unregistered"}));
  EXPECT_EQ(Stored(), (std::vector<std::string>{"2|second"}));
  EXPECT_TRUE(IsDeleted(row.Get()));
  Variant value;
  EXPECT_EQ(row->GetValue(kName, &value), kRowDeleted);
  for (HRESULT (IStoredRow::*write)() : {&IStoredRow::Delete, &IStoredRow::Store}) {
    EXPECT_EQ((row.Get()->*write)(), kRowDeleted);
    EXPECT_EQ(PendingError(), u"The feature is deleted.");
  }
  EXPECT_EQ(As<IRowStorage>(row)->DeleteThroughClass(), E_FAIL);
  EXPECT_EQ(Stored(), (std::vector<std::string>{"2|second"}));

  // A refused set deletion (the delete hook fails) leaves the row alive and stored.
  log_.clear();
  InterfacePtr<Outer> refusing;
  refusing.Attach(NewComObject<Outer>(true, log_));
  refusing->answer = E_ABORT;
  auto refused = Bound(2, false, refusing.Get());
  EXPECT_EQ(refused->Delete(), kDeleteMessageFailed);
  EXPECT_FALSE(IsDeleted(refused.Get()));
  EXPECT_EQ(Stored(), (std::vector<std::string>{"2|second"}));
}

// DeleteThroughClass hands the row to the class's row writer; a table without one, or no table at
// all, deletes nothing: E_FAIL and the row stays unmarked. Stores fail the same way.
TEST_F(RowStorageTest, DeleteThroughClassNeedsARowWriter) {
  auto row = Bound(1, false);
  ASSERT_EQ(As<IRowStorage>(row)->DeleteThroughClass(), S_OK);
  EXPECT_TRUE(IsDeleted(row.Get()));
  EXPECT_EQ(Stored(), (std::vector<std::string>{"2|second"}));
  EXPECT_EQ(log_, Log{});  // the row writer alone: no hooks, no events

  auto plain = Bound(2, false);
  InterfacePtr<IFieldList> fields;
  ASSERT_EQ(table_->Fields(fields.Reset()), S_OK);
  ASSERT_EQ(As<IRowSetup>(plain)->BindRow(StoredTable(u"POSTS").Get(), -1, nullptr, fields.Get()), S_OK);
  auto unbound = Create<IStoredRow>(CLSID_Object);
  for (IStoredRow* refused : {plain.Get(), unbound.Get()}) {
    EXPECT_EQ(As<IRowStorage>(refused)->DeleteThroughClass(), E_FAIL);
    EXPECT_EQ(refused->Delete(), E_FAIL);
    EXPECT_EQ(refused->Store(), E_FAIL);
    EXPECT_FALSE(IsDeleted(refused));
  }
  EXPECT_EQ(Stored(), (std::vector<std::string>{"2|second"}));
}

// The workspace's messaging bookkeeping, reached through the row's class.
TEST_F(RowStorageTest, ObjectMessagingGoesToTheWorkspace) {
  auto storage = As<IRowStorage>(Bound(1, false));
  auto objects = Create<IObjectSet>(CLSID_ObjectSet);
  VARIANT_BOOL taken = VARIANT_FALSE;
  EXPECT_EQ(storage->BeginObjectMessaging(objects.Get(), &taken), S_OK);
  EXPECT_EQ(taken, VARIANT_TRUE);
  EXPECT_EQ(storage->BeginObjectMessaging(objects.Get(), &taken), S_FALSE);
  EXPECT_EQ(taken, VARIANT_FALSE);
  EXPECT_EQ(storage->EndObjectMessaging(), S_OK);
  EXPECT_EQ(storage->BeginObjectMessaging(objects.Get(), nullptr), E_POINTER);

  auto unbound = Create<IRowStorage>(CLSID_Object);
  taken = VARIANT_TRUE;
  EXPECT_EQ(unbound->BeginObjectMessaging(objects.Get(), &taken), E_FAIL);
  EXPECT_EQ(taken, VARIANT_FALSE);
  EXPECT_EQ(unbound->EndObjectMessaging(), E_FAIL);
  EXPECT_EQ(unbound->MarkDeleted(), S_OK);
  EXPECT_TRUE(IsDeleted(unbound.Get()));
}

}  // namespace
}  // namespace rows_test
