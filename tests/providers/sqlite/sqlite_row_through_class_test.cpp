// The rows of a feature class the provider created store and delete themselves through the class:
// its event sinks hear created and changed objects, its write cache holds the writes back until a
// flush, it refuses edits outside an edit session when it needs one, a store inside a store of the
// same row leaves the registration to the outer one, a failed store leaves the row to be stored
// again, and rows the write cache holds back are written when the class is let go (a failed write
// reported). What is stored is read through a plain connection, which no write cache reaches.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "com/error_codes.h"
#include "com/module.h"
#include "com/object_base.h"
#include "interfaces/classes.h"
#include "interfaces/editing.h"
#include "interfaces/events.h"
#include "ole/connection_point.h"
#include "ole/hand_out.h"
#include "test_support/object_event_log.h"
#include "test_support/relationship_class_stubs.h"
#include "test_support/sqlite_fixture.h"

namespace sqlite_test {
namespace {

// An object-events log (test_support::ObjectEventLog) that stores the object again from inside its
// changed event while `storeAgain` is set, noting whether the class still holds the row as being
// stored afterwards.
class Sink final : public test_support::ObjectEventLog {
 public:
  bool storeAgain = false;
  HRESULT innerStore = E_UNEXPECTED;
  HRESULT registeredAfterInner = E_UNEXPECTED;

  HRESULT OnObjectChanged(IObjectRow* object) override {
    if (storeAgain) {
      storeAgain = false;
      auto row = As<IStoredRow>(object);
      innerStore = row->Store();
      InterfacePtr<IRowTable> table;
      row->Table(table.Reset());
      registeredAfterInner = As<IClassRowNotify>(table)->RegisterRowBeingStored(row.Get());
    }
    return Note("changed", object);
  }
};

// A composite relationship class with the class at its origin: the class then needs an edit session.
class CompositeRelationship final : public test_support::RelationshipClassStubs<ComObject<IRelationshipClassAccess>> {
 public:
  CompositeRelationship() : RelationshipClassStubs(nullptr) {}
  HRESULT Notification(LONG* notification) override { return HandOutValue(LONG(1), notification); }
  HRESULT IsComposite(VARIANT_BOOL* composite) override { return HandOutFlag(true, composite); }
};

class SqliteRowThroughClassTest : public SqliteTest {
 protected:
  // POLES (OBJECTID, NAME, SHAPE) made by CreateFeatureClass, with "north", "south", "east" stored
  // and the sink advised.
  void SetUp() override {
    SqliteTest::SetUp();
    auto fields = MakeFields(
        {{u"OBJECTID", kFieldTypeOID}, {u"NAME", kFieldTypeString, 20}, {u"SHAPE", kFieldTypeGeometry}});
    InterfacePtr<IGeometryClass> made;
    ASSERT_EQ(Access()->CreateFeatureClass(BString(u"POLES"), fields.Get(), nullptr, nullptr, 1, BString(u"SHAPE"),
                                           nullptr, made.Reset()),
              S_OK)
        << Utf16ToUtf8(PendingError());
    poles_ = As<IRowTable>(made);
    for (const char16_t* name : {u"north", u"south", u"east"})
      Insert(poles_.Get(), {Variant(), Variant(std::u16string_view(name)), Variant(Point(1, 2).Get())});
    sink_.Attach(NewComObject<Sink>());
    InterfacePtr<IConnectionPoint> point;
    ASSERT_EQ(As<IConnectionPointContainer>(poles_)->FindConnectionPoint(IID_IObjectEventsSink, point.Reset()), S_OK);
    DWORD cookie = 0;
    ASSERT_EQ(point->Advise(static_cast<IObjectEventsSink*>(sink_.Get()), &cookie), S_OK);
  }

  InterfacePtr<IStoredRow> Row(LONG oid) {
    InterfacePtr<IStoredRow> row;
    EXPECT_EQ(poles_->GetRow(oid, row.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    return row;
  }
  // "id|name" for every stored pole, in ID order, as another program reads the file.
  std::vector<std::string> Stored() {
    PlainConnection plain(path_);
    return plain.Rows("SELECT OBJECTID, NAME FROM POLES ORDER BY OBJECTID");
  }
  static VARIANT_BOOL Changed(IStoredRow* row, LONG position) {
    VARIANT_BOOL changed = VARIANT_TRUE;
    EXPECT_EQ(As<IValueChangeInfo>(row)->ValueChanged(position, &changed), S_OK);
    return changed;
  }
  static LONG Mark(IStoredRow* row, LONG position) {
    LONG mark = -1;
    EXPECT_EQ(As<IFieldChangeMarks>(row)->GetChangeMark(position, &mark), S_OK);
    return mark;
  }

  InterfacePtr<IRowTable> poles_;
  InterfacePtr<Sink> sink_;
};

// A new row and a changed one go through the class: its sinks hear them, the row is reset (no value
// counts as changed, the change marks stay), and a second store of an unchanged row writes nothing.
TEST_F(SqliteRowThroughClassTest, StoresGoThroughTheClass) {
  InterfacePtr<IStoredRow> created;
  ASSERT_EQ(poles_->CreateRow(created.Reset()), S_OK) << Utf16ToUtf8(PendingError());
  LONG newId = -1;
  ASSERT_EQ(created->OID(&newId), S_OK);
  ASSERT_EQ(created->PutValue(1, Variant(u"west")), S_OK);
  ASSERT_EQ(created->Store(), S_OK) << Utf16ToUtf8(PendingError());
  VARIANT_BOOL isNew = VARIANT_TRUE;
  EXPECT_EQ(As<IRowStorage>(created)->IsNewRow(&isNew), S_OK);
  EXPECT_EQ(isNew, VARIANT_FALSE);

  auto south = Row(2);
  ASSERT_EQ(south->PutValue(1, Variant(u"south west")), S_OK);
  ASSERT_EQ(south->Store(), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(sink_->log, (std::vector<std::string>{"created #" + std::to_string(newId), "changed #2"}));
  EXPECT_EQ(Stored(), (std::vector<std::string>{"1|north", "2|south west", "3|east", std::to_string(newId) + "|west"}));
  EXPECT_EQ(Changed(south.Get(), 1), VARIANT_FALSE);
  EXPECT_EQ(Mark(south.Get(), 1), 1);

  // Changed behind the row's back, then stored again unchanged: nothing is written over it.
  ASSERT_EQ(Execute(u"UPDATE POLES SET NAME = 'moved' WHERE OBJECTID = 2"), S_OK);
  ASSERT_EQ(south->Store(), S_OK);
  EXPECT_EQ(Stored()[1], "2|moved");
  EXPECT_EQ(sink_->log.back(), "changed #2");

  // Stored with the class's moved event in place of the change notification: the sinks hear it once.
  ASSERT_EQ(south->PutValue(1, Variant(u"moved on")), S_OK);
  const size_t heard = sink_->log.size();
  ASSERT_EQ(As<IRowStorage>(south)->StoreExistingRowNotify(Point(1, 1).Get()), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(sink_->log.size(), heard + 1);
  EXPECT_EQ(Stored()[1], "2|moved on");
}

// Through the write cache the stores are held back (the sinks hear them at once) until a flush,
// which writes what the change marks name and clears them; ending the cache writes the rest.
TEST_F(SqliteRowThroughClassTest, TheWriteCacheHoldsStoresBackUntilAFlush) {
  auto cache = As<IClassWriteCache>(poles_);
  ASSERT_EQ(cache->BeginWriteCache(), S_OK);
  auto north = Row(1);
  auto east = Row(3);
  ASSERT_EQ(north->PutValue(1, Variant(u"far north")), S_OK);
  ASSERT_EQ(north->Store(), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(east->PutValue(1, Variant(u"far east")), S_OK);
  ASSERT_EQ(east->Store(), S_OK);
  EXPECT_EQ(sink_->log, (std::vector<std::string>{"changed #1", "changed #3"}));
  EXPECT_EQ(Stored(), (std::vector<std::string>{"1|north", "2|south", "3|east"}));
  EXPECT_EQ(Mark(north.Get(), 1), 1);

  ASSERT_EQ(cache->FlushWriteCache(), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(Stored(), (std::vector<std::string>{"1|far north", "2|south", "3|far east"}));
  EXPECT_EQ(Mark(north.Get(), 1), 0);

  ASSERT_EQ(north->PutValue(1, Variant(u"north again")), S_OK);
  ASSERT_EQ(north->Store(), S_OK);
  EXPECT_EQ(Stored()[0], "1|far north");
  ASSERT_EQ(cache->EndWriteCache(), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(Stored()[0], "1|north again");
}

// A class that needs an edit session refuses stores and deletes outside one: nothing is written,
// the row keeps its change and stays undeleted.
TEST_F(SqliteRowThroughClassTest, OutsideAnEditSessionAClassThatNeedsOneRefuses) {
  InterfacePtr<IRelationshipClassAccess> composite;
  composite.Attach(NewComObject<CompositeRelationship>());
  ASSERT_EQ(As<IClassRelationshipList>(poles_)->Add(2, composite.Get()), S_OK);
  auto north = Row(1);
  ASSERT_EQ(north->PutValue(1, Variant(u"refused")), S_OK);
  EXPECT_EQ(north->Store(), kEditSessionRequired);
  EXPECT_EQ(Mark(north.Get(), 1), 1);  // a written row's marks are cleared
  EXPECT_TRUE(FAILED(north->Delete()));
  VARIANT_BOOL deleted = VARIANT_TRUE;
  EXPECT_EQ(As<IRowSetup>(north)->IsDeleted(&deleted), S_OK);
  EXPECT_EQ(deleted, VARIANT_FALSE);
  EXPECT_EQ(Stored(), (std::vector<std::string>{"1|north", "2|south", "3|east"}));
}

// A store from inside the changed event of the same row finds it registered and leaves the
// registration to the outer store, which ends it; a failing sink fails the store before anything is
// written, and the row, still changed, is stored by the next try.
TEST_F(SqliteRowThroughClassTest, NestedAndFailedStores) {
  auto notify = As<IClassRowNotify>(poles_);
  auto north = Row(1);
  ASSERT_EQ(north->PutValue(1, Variant(u"nested")), S_OK);
  sink_->storeAgain = true;
  ASSERT_EQ(north->Store(), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(sink_->innerStore, S_OK);
  EXPECT_EQ(sink_->registeredAfterInner, S_FALSE);  // the outer store still held it
  EXPECT_EQ(notify->RegisterRowBeingStored(north.Get()), S_OK);  // the outer store let it go
  EXPECT_EQ(notify->UnregisterRowBeingStored(north.Get()), S_OK);
  EXPECT_EQ(sink_->log, (std::vector<std::string>{"changed #1", "changed #1"}));
  EXPECT_EQ(Stored()[0], "1|nested");

  sink_->answer = E_ABORT;
  ASSERT_EQ(north->PutValue(1, Variant(u"second")), S_OK);
  EXPECT_EQ(north->Store(), E_ABORT);
  EXPECT_EQ(Stored()[0], "1|nested");
  EXPECT_EQ(Changed(north.Get(), 1), VARIANT_TRUE);
  EXPECT_EQ(notify->RegisterRowBeingStored(north.Get()), S_OK);  // the failed store let it go too
  EXPECT_EQ(notify->UnregisterRowBeingStored(north.Get()), S_OK);
  sink_->answer = S_OK;
  ASSERT_EQ(north->Store(), S_OK);
  EXPECT_EQ(Stored()[0], "1|second");
}

// Deleting goes through the class's row writer: the row leaves the table (at once, or at the flush
// with the write cache on) and refuses its values and a second delete from then on.
TEST_F(SqliteRowThroughClassTest, DeletesGoThroughTheClass) {
  auto south = Row(2);
  ASSERT_EQ(south->Delete(), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(Stored(), (std::vector<std::string>{"1|north", "3|east"}));
  Variant value;
  EXPECT_EQ(south->GetValue(1, &value), kRowDeleted);
  EXPECT_EQ(south->Delete(), kRowDeleted);
  EXPECT_EQ(PendingError(), u"The feature is deleted.");

  auto cache = As<IClassWriteCache>(poles_);
  ASSERT_EQ(cache->BeginWriteCache(), S_OK);
  ASSERT_EQ(Row(3)->Delete(), S_OK);
  EXPECT_EQ(Stored(), (std::vector<std::string>{"1|north", "3|east"}));
  ASSERT_EQ(cache->EndWriteCache(), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(Stored(), (std::vector<std::string>{"1|north"}));
}

// Rows held back by the write cache reach the file when the caller lets the class go, whichever goes
// last: the rows before the class, or the class while the caller still holds a row (the class then
// lives until the row goes). New, changed and deleted rows are written; the class is destroyed (it
// leaves the workspace's cache) and a fresh workspace reads the new values.
TEST_F(SqliteRowThroughClassTest, HeldBackRowsAreWrittenWhenTheClassIsLetGo) {
  struct Case {
    bool rowOutlivesClass;
    const char16_t* rename;
    const char16_t* added;
    LONG deleted;
  };
  std::vector<std::string> expected = Stored();
  for (const Case& c : {Case{false, u"far north", u"west", 2}, Case{true, u"north again", u"centre", 3}}) {
    SCOPED_TRACE(c.rowOutlivesClass ? "a row outlives the class" : "the rows go first");
    if (!poles_) poles_ = OpenTable(u"POLES");
    ASSERT_EQ(As<IClassWriteCache>(poles_)->BeginWriteCache(), S_OK);
    auto north = Row(1);
    ASSERT_EQ(north->PutValue(1, Variant(c.rename)), S_OK);
    ASSERT_EQ(north->Store(), S_OK) << Utf16ToUtf8(PendingError());
    InterfacePtr<IStoredRow> created;
    ASSERT_EQ(poles_->CreateRow(created.Reset()), S_OK);
    LONG newId = -1;
    ASSERT_EQ(created->OID(&newId), S_OK);
    ASSERT_EQ(created->PutValue(1, Variant(c.added)), S_OK);
    ASSERT_EQ(created->Store(), S_OK) << Utf16ToUtf8(PendingError());
    created = nullptr;
    ASSERT_EQ(Row(c.deleted)->Delete(), S_OK);
    expected.push_back(std::to_string(newId) + "|NULL");  // made with its ID, its values held back
    EXPECT_EQ(Stored(), expected);

    expected[0] = "1|" + Utf16ToUtf8(c.rename);
    expected.back() = std::to_string(newId) + "|" + Utf16ToUtf8(c.added);
    std::erase(expected, std::to_string(c.deleted) + (c.deleted == 2 ? "|south" : "|east"));
    if (!c.rowOutlivesClass) north = nullptr;
    poles_ = nullptr;
    EXPECT_EQ(Stored(), expected);
    north = nullptr;
    InterfacePtr<IUnknown> cached;
    EXPECT_EQ(As<IWorkspaceObjectCache>(workspace_)->FindCachedClass(BString(u"POLES"), cached.Reset()), S_FALSE);

    auto fresh = OpenApart(path_);
    InterfacePtr<IRowTable> reopened;
    ASSERT_EQ(As<IWorkspaceTableAccess>(fresh)->OpenTable(BString(u"POLES"), reopened.Reset()), S_OK);
    EXPECT_EQ(Column(reopened.Get(), Filter(u"OBJECTID = 1").Get(), 1), std::vector<Variant>{Variant(c.rename)});
    EXPECT_EQ(Ids(reopened.Get(), Filter(u"").Get()).size(), expected.size());
  }
}

// A class whose spatial cache holds its features (each holding the class) goes when the caller lets
// it go: it leaves the workspace's cache, and a feature the caller still holds keeps it until then.
// A feature both cached and held back by the write cache is written first and counted once.
TEST_F(SqliteRowThroughClassTest, AClassWithAFilledSpatialCacheGoesWhenLetGo) {
  struct Case {
    bool rowOutlivesClass;
    const char16_t* heldBack;  // a new name stored through the write cache, or null
  };
  for (const Case& c : {Case{false, nullptr}, Case{true, nullptr}, Case{false, u"cached north"}}) {
    SCOPED_TRACE(c.rowOutlivesClass ? "a cached feature outlives the class" : "the class goes alone");
    if (!poles_) poles_ = OpenTable(u"POLES");
    ASSERT_EQ(As<ISpatialCacheLink>(poles_)->RefillSpatialCache(As<IImportedShape>(Box(0, 0, 5, 5)).Get()), S_OK)
        << Utf16ToUtf8(PendingError());
    auto north = Row(1);
    if (c.heldBack) {
      ASSERT_EQ(As<IClassWriteCache>(poles_)->BeginWriteCache(), S_OK);
      ASSERT_EQ(north->PutValue(1, Variant(c.heldBack)), S_OK);
      ASSERT_EQ(north->Store(), S_OK) << Utf16ToUtf8(PendingError());
    }
    if (!c.rowOutlivesClass) north = nullptr;
    poles_ = nullptr;
    InterfacePtr<IUnknown> cached;
    EXPECT_EQ(As<IWorkspaceObjectCache>(workspace_)->FindCachedClass(BString(u"POLES"), cached.Reset()),
              c.rowOutlivesClass ? S_OK : S_FALSE);
    cached = nullptr;
    north = nullptr;
    EXPECT_EQ(As<IWorkspaceObjectCache>(workspace_)->FindCachedClass(BString(u"POLES"), cached.Reset()), S_FALSE);
    if (c.heldBack) {
      EXPECT_EQ(Stored()[0], "1|" + Utf16ToUtf8(c.heldBack));
    }
  }
}

// A member of a feature dataset counts its references with the dataset's: its held-back rows and
// cached features are written and let go when the caller lets go of both, whichever goes last, and
// the dataset and its member then go.
TEST_F(SqliteRowThroughClassTest, AMembersOwnRowsAreLetGoWithItsDataset) {
  auto reference = Create<ISpatialReference>(CLSID_SpatialReference);
  ASSERT_EQ(As<ISpatialReferencePrecision>(reference)->SetXYOriginAndUnits(0, 0, 1000), S_OK);
  CreateFeatureDataset(u"Grid", reference.Get());
  for (bool datasetGoesFirst : {false, true}) {
    SCOPED_TRACE(datasetGoesFirst ? "the dataset goes first" : "the class goes first");
    auto dataset = OpenDataset(u"Grid");
    InterfacePtr<IGeometryClass> lines;
    if (!datasetGoesFirst) {
      auto fields = MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"NAME", kFieldTypeString, 20},
                                {.name = u"SHAPE", .type = kFieldTypeGeometry, .geometryType = kGeometryPoint}});
      ASSERT_EQ(dataset->CreateFeatureClassInDataset(BString(u"LINES"), As<IFieldListEdit>(fields).Get(), nullptr,
                                                     nullptr, 1, BString(u"SHAPE"), nullptr, lines.Reset()),
                S_OK)
          << Utf16ToUtf8(PendingError());
      Insert(As<IRowTable>(lines).Get(), {Variant(), Variant(u"first"), Variant(Point(1, 2).Get())});
    } else {
      ASSERT_EQ(As<IClassContainer>(dataset)->ClassByName(BString(u"LINES"), lines.Reset()), S_OK);
    }
    const char16_t* name = datasetGoesFirst ? u"second" : u"held back";
    ASSERT_EQ(As<ISpatialCacheLink>(lines)->RefillSpatialCache(As<IImportedShape>(Box(0, 0, 5, 5)).Get()), S_OK);
    ASSERT_EQ(As<IClassWriteCache>(lines)->BeginWriteCache(), S_OK);
    InterfacePtr<IStoredRow> row;
    ASSERT_EQ(As<IRowTable>(lines)->GetRow(1, row.Reset()), S_OK);
    ASSERT_EQ(row->PutValue(1, Variant(name)), S_OK);
    ASSERT_EQ(row->Store(), S_OK) << Utf16ToUtf8(PendingError());
    row = nullptr;
    if (datasetGoesFirst) dataset = nullptr;
    lines = nullptr;
    dataset = nullptr;
    EXPECT_EQ(PlainConnection(path_).Rows("SELECT NAME FROM LINES"), std::vector<std::string>{Utf16ToUtf8(name)});
    InterfacePtr<IUnknown> cached;
    EXPECT_EQ(As<IWorkspaceObjectCache>(workspace_)->FindCachedClass(BString(u"LINES"), cached.Reset()), S_FALSE);
  }
}

// An edited class whose spatial cache holds its features, alone or a member of a feature dataset,
// goes with its workspace when the caller lets go of both: the session ends unsaved, and every
// object the test made is freed.
TEST_F(SqliteRowThroughClassTest, AnEditedClassWithAFilledSpatialCacheGoesWithItsWorkspace) {
  auto reference = Create<ISpatialReference>(CLSID_SpatialReference);
  ASSERT_EQ(As<ISpatialReferencePrecision>(reference)->SetXYOriginAndUnits(0, 0, 1000), S_OK);
  CreateFeatureDataset(u"Grid", reference.Get());
  {
    InterfacePtr<IGeometryClass> lines;
    auto fields = MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"NAME", kFieldTypeString, 20},
                              {.name = u"SHAPE", .type = kFieldTypeGeometry, .geometryType = kGeometryPoint}});
    ASSERT_EQ(OpenDataset(u"Grid")->CreateFeatureClassInDataset(BString(u"LINES"), As<IFieldListEdit>(fields).Get(),
                                                                nullptr, nullptr, 1, BString(u"SHAPE"), nullptr,
                                                                lines.Reset()),
              S_OK)
        << Utf16ToUtf8(PendingError());
    Insert(As<IRowTable>(lines).Get(), {Variant(), Variant(u"north"), Variant(Point(1, 2).Get())});
  }
  sink_ = nullptr;
  // A first session with an edit makes what the library makes once per process, before the counting.
  ASSERT_EQ(As<IWorkspaceEditing>(workspace_)->StartEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
  Insert(poles_.Get(), {Variant(), Variant(u"west"), Variant(Point(1, 2).Get())});
  ASSERT_EQ(As<IWorkspaceEditing>(workspace_)->StopEditing(VARIANT_FALSE), S_OK) << Utf16ToUtf8(PendingError());
  for (const bool inDataset : {false, true}) {
    SCOPED_TRACE(inDataset ? "a member of a feature dataset" : "a class alone");
    poles_ = nullptr;
    workspace_ = nullptr;
    const LONG before = ModuleObjectCount();
    workspace_ = Open(path_);
    InterfacePtr<IFeatureDataset> dataset = inDataset ? OpenDataset(u"Grid") : nullptr;
    InterfacePtr<IRowTable> edited;
    if (inDataset) {
      InterfacePtr<IGeometryClass> member;
      ASSERT_EQ(As<IClassContainer>(dataset)->ClassByName(BString(u"LINES"), member.Reset()), S_OK);
      edited = As<IRowTable>(member);
    } else {
      edited = OpenTable(u"POLES");
    }
    const std::string table = inDataset ? "LINES" : "POLES";
    const auto stored = PlainConnection(path_).Rows("SELECT NAME FROM " + table + " ORDER BY OBJECTID");
    auto editing = As<IWorkspaceEditing>(workspace_);
    ASSERT_EQ(editing->StartEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
    ASSERT_EQ(As<ISpatialCacheLink>(edited)->RefillSpatialCache(As<IImportedShape>(Box(0, 0, 5, 5)).Get()), S_OK);
    ASSERT_EQ(editing->StartEditOperation(), S_OK);
    InterfacePtr<IStoredRow> row;
    ASSERT_EQ(edited->GetRow(1, row.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    ASSERT_EQ(row->PutValue(1, Variant(u"edited")), S_OK);
    ASSERT_EQ(row->Store(), S_OK) << Utf16ToUtf8(PendingError());
    row = nullptr;
    ASSERT_EQ(editing->StopEditOperation(), S_OK) << Utf16ToUtf8(PendingError());
    editing = nullptr;
    edited = nullptr;
    dataset = nullptr;
    workspace_ = nullptr;
    EXPECT_EQ(ModuleObjectCount(), before);
    EXPECT_EQ(PlainConnection(path_).Rows("SELECT NAME FROM " + table + " ORDER BY OBJECTID"), stored);
    EXPECT_EQ(PlainConnection(path_).Rows("SELECT COUNT(*) FROM sqlite_master WHERE name LIKE 'DELTA%'"),
              std::vector<std::string>{"0"});
  }
  workspace_ = Open(path_);
}

// A class let go while its held-back rows cannot be written (a trigger refuses one) reports the
// failure through the error information and does not crash; the refused row is left as it was
// (its value and its change mark), the file keeps the old value, and the class goes once the row
// does.
TEST_F(SqliteRowThroughClassTest, AFailedFlushOnLettingTheClassGoIsReported) {
  ASSERT_EQ(Execute(u"CREATE TRIGGER POLES_REFUSE BEFORE UPDATE ON POLES WHEN NEW.NAME = 'refused' "
                    u"BEGIN SELECT RAISE(ABORT, 'refused by trigger'); END"),
            S_OK)
      << Utf16ToUtf8(PendingError());
  ASSERT_EQ(As<IClassWriteCache>(poles_)->BeginWriteCache(), S_OK);
  auto north = Row(1);
  ASSERT_EQ(north->PutValue(1, Variant(u"refused")), S_OK);
  ASSERT_EQ(north->Store(), S_OK) << Utf16ToUtf8(PendingError());
  SetErrorInfo(0, nullptr);

  poles_ = nullptr;
  const std::u16string error = PendingError();
  EXPECT_NE(error.find(u"refused by trigger"), std::u16string::npos) << Utf16ToUtf8(error);
  EXPECT_EQ(Stored(), (std::vector<std::string>{"1|north", "2|south", "3|east"}));
  Variant value;
  EXPECT_EQ(north->GetValue(1, &value), S_OK);
  EXPECT_EQ(value, Variant(u"refused"));
  EXPECT_EQ(Mark(north.Get(), 1), 1);  // a written row's marks are cleared

  north = nullptr;
  InterfacePtr<IUnknown> cached;
  EXPECT_EQ(As<IWorkspaceObjectCache>(workspace_)->FindCachedClass(BString(u"POLES"), cached.Reset()), S_FALSE);
  EXPECT_EQ(Stored(), (std::vector<std::string>{"1|north", "2|south", "3|east"}));
}

}  // namespace
}  // namespace sqlite_test
