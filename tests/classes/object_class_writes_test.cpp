// Writing rows through the object-class base over tables of the SQLite provider: the write cache
// holding rows back until a list fills, a changed-then-deleted row written once as a delete, the
// edit-session and topology refusals, the edit session's handler, the direct path, the end of
// caching after a failed flush, the flush never starting inside itself, and the topology notices
// around notified writes (a sink double and a topology double).
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "com/error_codes.h"
#include "com/error_manager.h"
#include "interfaces/events.h"
#include "ole/connection_point.h"
#include "test_support/row_forwarder.h"
#include "writes_test_class.h"

namespace classes_test {
namespace {

using sqlite_test::As;
using sqlite_test::Wide;

// A listener of topology edit notices (a sink on the class's connection point, or the class's
// topology): logs "<name> <created|deleted|changed> <phase> <oid>", answers `failure` at
// `failPhase`, throws when `throws`.
class ListenerDouble final : public ComObject<ITopologyEditListener> {
 public:
  ListenerDouble(std::string name, std::vector<std::string>* log)
      : ComObjectOn(nullptr), name_(std::move(name)), log_(log) {}
  LONG failPhase = -1;
  HRESULT failure = E_FAIL;
  bool throws = false;

  HRESULT OnObjectCreated(LONG phase, IStoredRow* row) override { return Note("created", phase, row); }
  HRESULT OnObjectDeleted(LONG phase, IStoredRow* row) override { return Note("deleted", phase, row); }
  HRESULT OnObjectChanged(LONG phase, IStoredRow* row) override { return Note("changed", phase, row); }

 private:
  HRESULT Note(const char* what, LONG phase, IStoredRow* row) {
    log_->push_back(name_ + " " + what + " " + std::to_string(phase) + " " + std::to_string(IdOf(row)));
    if (throws) throw std::runtime_error("sink");
    return phase == failPhase ? failure : S_OK;
  }
  std::string name_;
  std::vector<std::string>* log_;
};

// The edit session's handler of row writes: logs each write it receives.
class HandlerDouble final : public ComObject<IClassSetOperations> {
 public:
  HandlerDouble() : ComObjectOn(nullptr) {}
  std::vector<std::string> received;

  HRESULT NotifiedStoreRow(IStoredRow*) override { return Note("store row"); }
  HRESULT NotifiedStoreSet(IObjectSet*) override { return Note("store set"); }
  HRESULT NotifiedDeleteRow(IStoredRow*) override { return Note("delete row"); }
  HRESULT NotifiedDeleteSet(IObjectSet*) override { return Note("delete set"); }
  HRESULT DeleteObjectsOneByOne(IObjectSet* o) override { return ReturnNotImplemented(o); }
  HRESULT DeleteSetWithParts(IObjectSet* o) override { return ReturnNotImplemented(o); }
  HRESULT MoveSet(IObjectSet* o, IImportedGeometry* g) override { return ReturnNotImplemented(o, g); }
  HRESULT RotateSet(IObjectSet* o, IPointCoords* p, double a) override { return ReturnNotImplemented(o, p, a); }
  HRESULT StoreSetWithMessages(IObjectSet* o) override { return ReturnNotImplemented(o); }
  HRESULT NotifiedUpdateCursor(IRowFilter* f, VARIANT_BOOL r, IRowCursor** c) override {
    return ReturnNotImplemented(f, r, c);
  }
  HRESULT NotifiedInsertCursor(VARIANT_BOOL b, IRowCursor** c) override { return ReturnNotImplemented(b, c); }

 private:
  HRESULT Note(const char* what) {
    received.push_back(what);
    return S_OK;
  }
};

// A row of the provider whose bound field list carries none of its fields.
class FieldlessRowDouble final : public test_support::RowForwarder<ComObject<IStoredRow, IRowSetup>> {
 public:
  FieldlessRowDouble(IStoredRow* inner, IFieldList* fields) : RowForwarder(inner), fields_(fields) {}
  HRESULT GetBoundFields(IFieldList** fields) override {
    *fields = fields_.Get();
    (*fields)->AddRef();
    return S_OK;
  }
  HRESULT BindRow(IRowTable* t, LONG i, IMemoryBlobStream* c, IFieldList* f) override {
    return ReturnNotImplemented(t, i, c, f);
  }
  HRESULT ReleaseCellValues() override { return ReturnNotImplemented(); }
  HRESULT AttachCells(IMemoryBlobStream* c) override { return ReturnNotImplemented(c); }
  HRESULT IsDeleted(VARIANT_BOOL* d) override { return ReturnNotImplemented(d); }
  HRESULT SetNewRow(VARIANT_BOOL n) override { return ReturnNotImplemented(n); }

 private:
  InterfacePtr<IFieldList> fields_;
};

class ObjectClassWritesTest : public WritesTest {
 protected:
  // Each row renamed to `name` (its change mark set), written through `writer`.
  static void RenameAndWrite(IClassRowWriter* writer, const std::vector<InterfacePtr<IStoredRow>>& rows, size_t from,
                             size_t to, const char16_t* name) {
    for (size_t i = from; i < to; ++i) {
      ASSERT_EQ(rows[i]->PutValue(1, Variant(name)), S_OK);
      ASSERT_EQ(writer->WriteRow(rows[i].Get()), S_OK);
    }
  }
  InterfacePtr<IObjectSet> SetOf(std::initializer_list<IUnknown*> members) {
    auto set = sqlite_test::Create<IObjectSet>(CLSID_ObjectSet);
    for (IUnknown* member : members) set->Add(member);
    return set;
  }
};

// 999 stores wait; the 1000th writes all three lists: the new row, the changed rows and the delete.
TEST_F(ObjectClassWritesTest, TheWriteCacheHoldsRowsBackUntilAListHoldsAThousand) {
  WritesTestClass* parcels = Parcels(1001);
  auto writer = Face<IClassRowWriter>(parcels);
  ASSERT_EQ(Face<IClassWriteCache>(parcels)->BeginWriteCache(), S_OK);
  auto rows = ClassRowsOf(parcels, parcels_.Get());
  auto fresh = NewClassRow(parcels);
  ASSERT_EQ(As<IRowDirectValues>(fresh)->SetObjectID(5000), S_OK);
  ASSERT_EQ(fresh->PutValue(1, Variant(u"fresh")), S_OK);
  ASSERT_EQ(parcels->WriteNewRow(fresh.Get()), S_OK);
  ASSERT_EQ(writer->WriteDeleteRow(rows[1000].Get()), S_OK);

  RenameAndWrite(writer.Get(), rows, 0, 999, u"new");
  EXPECT_EQ(CountOf(parcels_.Get(), u"NAME = 'new'"), 0);
  EXPECT_EQ(CountOf(parcels_.Get(), u"OBJECTID = 5000"), 0);
  EXPECT_TRUE(parcels->updates.empty());
  EXPECT_EQ(parcels->PendingChanged(), 999);

  RenameAndWrite(writer.Get(), rows, 999, 1000, u"new");
  EXPECT_EQ(CountOf(parcels_.Get(), u"NAME = 'new'"), 1000);
  EXPECT_EQ(CountOf(parcels_.Get(), u"NAME = 'fresh' AND OBJECTID = 5000"), 1);
  EXPECT_EQ(CountOf(parcels_.Get(), (u"OBJECTID = " + Wide(std::to_string(IdOf(rows[1000].Get())))).c_str()), 0);
  EXPECT_EQ(parcels->PendingNew() + parcels->PendingChanged() + parcels->PendingDeleted(), 0);
  EXPECT_EQ(parcels->inserts, 1);  // the new rows through one insert cursor
  EXPECT_EQ(Face<IClassWriteCache>(parcels)->EndWriteCache(), S_OK);
}

// A row changed and then deleted while caching is written once, as a delete, through one cursor
// whose where clause is the ID list of one row.
TEST_F(ObjectClassWritesTest, AChangedThenDeletedRowIsWrittenOnlyAsADelete) {
  WritesTestClass* parcels = Parcels(3);
  auto writer = Face<IClassRowWriter>(parcels);
  auto cache = Face<IClassWriteCache>(parcels);
  ASSERT_EQ(cache->BeginWriteCache(), S_OK);
  auto rows = ClassRowsOf(parcels, parcels_.Get());
  RenameAndWrite(writer.Get(), rows, 1, 2, u"new");
  ASSERT_EQ(writer->WriteDeleteRow(rows[1].Get()), S_OK);
  EXPECT_EQ(cache->FlushWriteCache(), S_OK);

  ASSERT_EQ(parcels->updates.size(), 1u);
  EXPECT_EQ(parcels->updates[0].where, u"\"OBJECTID\" IN ( " + Wide(std::to_string(IdOf(rows[1].Get()))) + u" ) ");
  EXPECT_EQ(CountOf(parcels_.Get(), u"NAME = 'old'"), 2);
  EXPECT_EQ(CountOf(parcels_.Get(), u"NAME = 'new'"), 0);
  EXPECT_EQ(cache->EndWriteCache(), S_OK);
}

// Outside an edit session a class that needs one refuses single rows (with the write cache on too)
// but not a set; in an edit session nothing is refused.
TEST_F(ObjectClassWritesTest, SingleRowsAreRefusedOutsideAnEditSessionSetsAreNot) {
  WritesTestClass* parcels = Parcels(2);
  parcels->SetBehaviour(false, true);
  auto writer = Face<IClassRowWriter>(parcels);
  auto rows = ClassRowsOf(parcels, parcels_.Get());
  auto set = SetOf({rows[1].Get()});
  struct Case {
    const char* what;
    bool cached, writeCache;
    std::function<HRESULT()> write;
    HRESULT expected;
  };
  const Case cases[] = {
      {"store row", false, false, [&] { return writer->WriteRow(rows[0].Get()); }, kEditSessionRequired},
      {"store row, caching", false, true, [&] { return writer->WriteRow(rows[0].Get()); }, kEditSessionRequired},
      {"new row, caching", false, true, [&] { return parcels->WriteNewRow(rows[0].Get()); }, kEditSessionRequired},
      {"delete row, caching", false, true, [&] { return writer->WriteDeleteRow(rows[0].Get()); }, kEditSessionRequired},
      {"delete set", false, false, [&] { return writer->WriteDeleteSet(set.Get()); }, kEditSessionRequired},
      {"store set", false, false, [&] { return writer->WriteSet(set.Get()); }, S_OK},
      {"store row, edit session", true, false, [&] { return writer->WriteRow(rows[0].Get()); }, S_OK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    parcels->SetModes(c.cached, c.writeCache);
    SetErrorInfo(0, nullptr);
    EXPECT_EQ(c.write(), c.expected);
    const auto [code, iid] = LastErrorRecord();
    EXPECT_EQ(code, c.expected == S_OK ? S_OK : c.expected);
    if (c.expected != S_OK) {
      EXPECT_EQ(iid, IID_IObjectClassSchema);
    }
    parcels->DiscardPendingRows();
  }
}

// A class in a topology that needs an edit session refuses every notified write outside one, with
// the write cache on too; in an edit session they go through.
TEST_F(ObjectClassWritesTest, ATopologyMembersNotifiedWritesNeedAnEditSession) {
  WritesTestClass* parcels = Parcels(1);
  std::vector<std::string> log;
  InterfacePtr<ITopologyEditListener> topology;
  topology.Attach(NewComObject<ListenerDouble>(std::string("topology"), &log));
  parcels->SetTopologyObject(topology.Get());
  parcels->SetBehaviour(false, true);
  parcels->SetModes(false, true);
  auto operations = Face<IClassSetOperations>(parcels);
  auto row = ClassRowsOf(parcels, parcels_.Get())[0];
  auto set = SetOf({row.Get()});
  InterfacePtr<IRowCursor> cursor;
  const std::function<HRESULT()> writes[] = {
      [&] { return operations->NotifiedStoreRow(row.Get()); },
      [&] { return operations->NotifiedStoreSet(set.Get()); },
      [&] { return operations->NotifiedDeleteRow(row.Get()); },
      [&] { return operations->NotifiedDeleteSet(set.Get()); },
      [&] { return operations->NotifiedUpdateCursor(nullptr, VARIANT_TRUE, cursor.Reset()); },
      [&] { return operations->NotifiedInsertCursor(VARIANT_FALSE, cursor.Reset()); },
  };
  for (size_t i = 0; i < std::size(writes); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(writes[i](), kTopologyEditSessionRequired);
    EXPECT_EQ(LastErrorRecord(), std::make_pair(kTopologyEditSessionRequired, IID_IClassSetOperations));
  }
  EXPECT_TRUE(log.empty());
  parcels->SetModes(true, false);
  EXPECT_EQ(writes[0](), S_OK);
  EXPECT_EQ(log, (std::vector<std::string>{"topology changed 0 1", "topology changed 1 1"}));
  parcels->DiscardPendingRows();
}

// In an edit session the handler takes every write, each counted; without one the pending lists take
// it and are written at once, and a filled spatial cache follows them.
TEST_F(ObjectClassWritesTest, InAnEditSessionTheHandlerOrThePendingListsTakeTheWrites) {
  WritesTestClass* parcels = Parcels(2);
  auto writer = Face<IClassRowWriter>(parcels);
  auto rows = ClassRowsOf(parcels, parcels_.Get());
  auto set = SetOf({rows[0].Get(), rows[1].Get()});
  InterfacePtr<HandlerDouble> handler;
  handler.Attach(NewComObject<HandlerDouble>());
  parcels->SetHandler(handler.Get());
  parcels->SetModes(true, false);
  EXPECT_EQ(writer->WriteRow(rows[0].Get()), S_OK);
  EXPECT_EQ(writer->WriteSet(set.Get()), S_OK);
  EXPECT_EQ(writer->WriteDeleteRow(rows[0].Get()), S_OK);
  EXPECT_EQ(writer->WriteDeleteSet(set.Get()), S_OK);
  EXPECT_EQ(handler->received, (std::vector<std::string>{"store row", "store set", "delete row", "delete set"}));
  // Four writes counted: the clean-up comes with the thousandth.
  for (LONG expected = 5; expected <= 999; ++expected) ASSERT_EQ(parcels->CountHandlerWrite(), expected);
  EXPECT_EQ(parcels->CountHandlerWrite(), S_OK);
  EXPECT_EQ(parcels->CountHandlerWrite(), 1);

  parcels->SetHandler(nullptr);
  EXPECT_EQ(writer->WriteSet(set.Get()), S_OK);
  EXPECT_EQ(writer->WriteDeleteRow(rows[1].Get()), S_OK);
  EXPECT_EQ(parcels->PendingChanged(), 0);
  EXPECT_EQ(parcels->PendingDeleted(), 0);
  EXPECT_FALSE(parcels->updates.empty());

  // Features follow into a filled spatial cache.
  WritesTestClass* poles = NewClass(true);
  poles->SetOid(u"OBJECTID", 0);
  poles->SetModes(true, false);
  InterfacePtr<CacheDouble> cache;
  cache.Attach(NewComObject<CacheDouble>());
  poles->SetSpatialCache(cache.Get());
  const LONG pole = sqlite_test::Insert(poles_.Get(), {Variant(), Variant(static_cast<IUnknown*>(sqlite_test::Point(1, 2).Get()))});
  auto feature = ClassRowsOf(poles, poles_.Get())[0];
  EXPECT_EQ(Face<IClassRowWriter>(poles)->WriteRow(feature.Get()), S_OK);
  EXPECT_EQ(Face<IClassRowWriter>(poles)->WriteDeleteRow(feature.Get()), S_OK);
  const std::string id = std::to_string(pole);
  EXPECT_EQ(cache->log, (std::vector<std::string>{"record " + id, "remove " + id}));
  poles->DiscardPendingRows();
}

// The direct path writes the fields the row carries through one cursor over its ID; a value the
// row did not change is not written over what another writer stored meanwhile.
TEST_F(ObjectClassWritesTest, TheDirectPathWritesOnlyWhatTheRowChanged) {
  parcels_ = nullptr;
  parcels_ = CreateTable(u"LOTS", sqlite_test::MakeFields({{u"OBJECTID", kFieldTypeOID},
                                                           {u"NAME", kFieldTypeString, 20},
                                                           {u"CODE", kFieldTypeInteger},
                                                           {u"NOTE", kFieldTypeString, 20}}));
  const LONG id = sqlite_test::Insert(parcels_.Get(), {Variant(), Variant(u"old"), Variant(int32_t(1)), Variant(u"n")});
  WritesTestClass* lots = NewClass(false);
  lots->SetOid(u"OBJECTID", 0);
  InterfacePtr<IRowCursor> cursor;
  ASSERT_EQ(parcels_->Search(sqlite_test::Filter(u"", u"NAME, CODE").Get(), VARIANT_FALSE, cursor.Reset()), S_OK);
  InterfacePtr<IStoredRow> row;
  ASSERT_EQ(cursor->NextRow(row.Reset()), S_OK);
  ASSERT_EQ(row->PutValue(1, Variant(u"new")), S_OK);
  InterfacePtr<IStoredRow> other;
  ASSERT_EQ(parcels_->GetRow(id, other.Reset()), S_OK);
  ASSERT_EQ(other->PutValue(2, Variant(int32_t(7))), S_OK);
  ASSERT_EQ(other->Store(), S_OK);

  EXPECT_EQ(Face<IClassRowWriter>(lots)->WriteRow(row.Get()), S_OK);
  ASSERT_EQ(lots->updates.size(), 1u);
  EXPECT_EQ(lots->updates[0].where, u"\"OBJECTID\" = " + Wide(std::to_string(id)));
  EXPECT_EQ(lots->updates[0].subFields, u"\"OBJECTID\", \"NAME\", \"CODE\"");
  EXPECT_EQ(CountOf(parcels_.Get(), u"NAME = 'new' AND CODE = 7 AND NOTE = 'n'"), 1);

  // A row that carries no field: nothing written; a row the database no longer holds: E_FAIL.
  auto io = Face<IClassRowIO>(lots);
  auto none = sqlite_test::MakeFields({{u"OBJECTID", kFieldTypeOID}});
  LONG* map = nullptr;
  ASSERT_EQ(As<IFieldPresenceMap>(none)->FieldIndexMap(&map), S_OK);
  map[0] = -1;
  InterfacePtr<IStoredRow> fieldless;
  fieldless.Attach(NewComObject<FieldlessRowDouble>(row.Get(), none.Get()));
  EXPECT_EQ(io->StoreRowDirect(fieldless.Get()), S_OK);
  EXPECT_EQ(lots->updates.size(), 1u);
  ASSERT_EQ(other->Delete(), S_OK);
  EXPECT_EQ(io->StoreRowDirect(row.Get()), E_FAIL);
  EXPECT_EQ(io->DeleteRowDirect(row.Get()), E_FAIL);
  lots->SetOid(u"", -1);
  EXPECT_EQ(io->StoreRowDirect(row.Get()), E_FAIL);
  EXPECT_EQ(io->StoreRowDirect(nullptr), E_POINTER);
}

// Sets go to the storage in batches of at most a thousand rows; a delete of a set in one.
TEST_F(ObjectClassWritesTest, DirectSetsGoInBatchesOfAThousand) {
  WritesTestClass* parcels = Parcels(1001);
  auto rows = ClassRowsOf(parcels, parcels_.Get());
  auto set = sqlite_test::Create<IObjectSet>(CLSID_ObjectSet);
  for (auto& row : rows) {
    ASSERT_EQ(row->PutValue(1, Variant(u"new")), S_OK);
    set->Add(row.Get());
  }
  set->Add(sqlite_test::Point(0, 0).Get());  // no row: passed over
  auto writer = Face<IClassRowWriter>(parcels);
  EXPECT_EQ(writer->WriteSet(set.Get()), S_OK);
  EXPECT_EQ(parcels->updates.size(), 2u);
  EXPECT_EQ(CountOf(parcels_.Get(), u"NAME = 'new'"), 1001);
  EXPECT_EQ(writer->WriteDeleteSet(set.Get()), S_OK);
  EXPECT_EQ(parcels->updates.size(), 3u);
  EXPECT_EQ(CountOf(parcels_.Get(), u"OBJECTID > 0"), 0);
  EXPECT_EQ(writer->WriteSet(nullptr), E_POINTER);
  EXPECT_EQ(writer->WriteDeleteRow(nullptr), E_POINTER);
}

// A failing flush keeps the rows; ending the cache after it discards them, stops caching and answers
// the failure; a successful end clears the pending error information.
TEST_F(ObjectClassWritesTest, EndingTheCacheAfterAFailingFlushLeavesNothingPending) {
  WritesTestClass* parcels = Parcels(2);
  auto writer = Face<IClassRowWriter>(parcels);
  auto cache = Face<IClassWriteCache>(parcels);
  EXPECT_EQ(parcels->FlushPendingRows(), S_FALSE);  // neither caching nor in an edit session
  ASSERT_EQ(cache->BeginWriteCache(), S_OK);
  auto rows = ClassRowsOf(parcels, parcels_.Get());
  RenameAndWrite(writer.Get(), rows, 0, 2, u"new");
  parcels->updateFailure = kObjectLocked;
  EXPECT_EQ(cache->FlushWriteCache(), kObjectLocked);
  EXPECT_EQ(parcels->PendingChanged(), 2);
  EXPECT_EQ(cache->EndWriteCache(), kObjectLocked);
  EXPECT_EQ(parcels->PendingChanged(), 0);
  EXPECT_FALSE(parcels->WriteCacheOn());
  VARIANT_BOOL caching = VARIANT_TRUE;
  EXPECT_EQ(cache->IsWriteCaching(&caching), S_OK);
  EXPECT_EQ(caching, VARIANT_FALSE);
  EXPECT_EQ(CountOf(parcels_.Get(), u"NAME = 'new'"), 0);

  parcels->updateFailure = S_OK;
  ASSERT_EQ(cache->BeginWriteCache(), S_OK);
  RenameAndWrite(writer.Get(), rows, 0, 1, u"newer");
  ReportError(E_FAIL, &IID_IRowTable, nullptr);
  EXPECT_EQ(cache->EndWriteCache(), S_OK);
  EXPECT_EQ(LastErrorRecord().first, S_OK);
  EXPECT_EQ(CountOf(parcels_.Get(), u"NAME = 'newer'"), 1);
}

// The rows being stored that carry a change mark join the changed rows during the flush without a
// flush of their own at the thousandth: the flush writes all 1001 through one cursor.
TEST_F(ObjectClassWritesTest, RowsJoiningDuringAFlushStartNoFlushOfTheirOwn) {
  WritesTestClass* parcels = Parcels(1001);
  ASSERT_EQ(Face<IClassWriteCache>(parcels)->BeginWriteCache(), S_OK);
  auto rows = ClassRowsOf(parcels, parcels_.Get());
  for (auto& row : rows) {
    ASSERT_EQ(row->PutValue(1, Variant(u"new")), S_OK);
    parcels->AddBeingStored(IdOf(row.Get()), row.Get());
  }
  EXPECT_EQ(parcels->FlushPendingRows(), S_OK);
  EXPECT_EQ(parcels->updates.size(), 1u);
  EXPECT_EQ(CountOf(parcels_.Get(), u"NAME = 'new'"), 1001);
  EXPECT_EQ(parcels->PendingChanged(), 0);
  EXPECT_EQ(Face<IClassWriteCache>(parcels)->EndWriteCache(), S_OK);
}

// A row being stored that was made while the class had a field A before NAME keeps that layout: its
// changed NAME, marked at its own position, makes it join the changed rows, and the flush writes it
// to NAME.
TEST_F(ObjectClassWritesTest, ARowBeingStoredOfAnEarlierLayoutJoinsByItsOwnMarks) {
  WritesTestClass* parcels = Parcels(1);
  InterfacePtr<IFieldList> fields;
  ASSERT_EQ(Face<IRowTable>(parcels)->Fields(fields.Reset()), S_OK);
  parcels->HoldFields(
      sqlite_test::MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"A"}, {u"NAME", kFieldTypeString, 20}}).Get());
  auto row = NewClassRow(parcels);
  parcels->HoldFields(fields.Get());
  const LONG oid = IdOf(RowsOf(parcels_.Get()).front().Get());
  ASSERT_EQ(sqlite_test::As<IRowDirectValues>(row)->SetObjectID(oid), S_OK);
  ASSERT_EQ(sqlite_test::As<IFieldChangeMarks>(row)->ClearChangeMarks(), S_OK);
  ASSERT_EQ(Face<IClassWriteCache>(parcels)->BeginWriteCache(), S_OK);
  ASSERT_EQ(row->PutValue(2, Variant(u"new")), S_OK);
  parcels->AddBeingStored(oid, row.Get());
  EXPECT_EQ(parcels->FlushPendingRows(), S_OK);
  EXPECT_EQ(CountOf(parcels_.Get(), u"NAME = 'new'"), 1);
  EXPECT_EQ(Face<IClassWriteCache>(parcels)->EndWriteCache(), S_OK);
}

// Cursors for writing first write what waits; the provider's cursors are prepared for the class.
TEST_F(ObjectClassWritesTest, WriteCursorsWriteTheWaitingRowsFirst) {
  WritesTestClass* parcels = Parcels(1);
  ASSERT_EQ(Face<IClassWriteCache>(parcels)->BeginWriteCache(), S_OK);
  auto rows = ClassRowsOf(parcels, parcels_.Get());
  RenameAndWrite(Face<IClassRowWriter>(parcels).Get(), rows, 0, 1, u"new");
  InterfacePtr<IRowCursor> cursor;
  ASSERT_EQ(Face<IRowTable>(parcels)->Insert(VARIANT_FALSE, cursor.Reset()), S_OK);
  EXPECT_EQ(CountOf(parcels_.Get(), u"NAME = 'new'"), 1);
  EXPECT_NE(InterfacePtr<ICursorNotifyControl>::ConstructQuery(cursor).Get(), nullptr);
  InterfacePtr<IRowValues> buffer;
  ASSERT_EQ(parcels_->CreateRowBuffer(buffer.Reset()), S_OK);
  Variant id;
  EXPECT_EQ(cursor->InsertRow(buffer.Get(), &id), S_OK);
  ASSERT_EQ(Face<IRowTable>(parcels)->Update(nullptr, VARIANT_TRUE, cursor.Reset()), S_OK);
  EXPECT_EQ(Face<IClassRowWriter>(parcels)->WriteUpdateCursor(nullptr, VARIANT_TRUE, nullptr), E_POINTER);
  EXPECT_EQ(Face<IClassWriteCache>(parcels)->EndWriteCache(), S_OK);
}

// Notified writes: sinks then the topology with phase 0, the write, the same with phase 1; a sink
// that throws is passed over; a failure at phase 0 stops before the write, and one at phase 1
// (outside an edit session) takes the write back.
TEST_F(ObjectClassWritesTest, TopologyNoticesBracketTheWrite) {
  WritesTestClass* parcels = Parcels(2);
  std::vector<std::string> log;
  parcels->log = &log;
  InterfacePtr<ListenerDouble> thrower, sink, topology;
  thrower.Attach(NewComObject<ListenerDouble>(std::string("thrower"), &log));
  sink.Attach(NewComObject<ListenerDouble>(std::string("sink"), &log));
  topology.Attach(NewComObject<ListenerDouble>(std::string("topology"), &log));
  thrower->throws = true;
  InterfacePtr<IConnectionPoint> point;
  ASSERT_EQ(Face<IConnectionPointContainer>(parcels)->FindConnectionPoint(IID_ITopologyEditListener, point.Reset()),
            S_OK);
  DWORD cookie = 0;
  ASSERT_EQ(point->Advise(thrower.Get(), &cookie), S_OK);
  ASSERT_EQ(point->Advise(sink.Get(), &cookie), S_OK);
  parcels->SetTopologyObject(topology.Get());
  auto operations = Face<IClassSetOperations>(parcels);
  auto rows = ClassRowsOf(parcels, parcels_.Get());
  ASSERT_EQ(rows[0]->PutValue(1, Variant(u"new")), S_OK);

  EXPECT_EQ(operations->NotifiedStoreRow(rows[0].Get()), S_OK);
  EXPECT_EQ(log, (std::vector<std::string>{"thrower changed 0 1", "sink changed 0 1", "topology changed 0 1", "write",
                                           "thrower changed 1 1", "sink changed 1 1", "topology changed 1 1"}));

  log.clear();
  thrower->throws = false;
  auto set = SetOf({rows[0].Get(), sqlite_test::Point(0, 0).Get(), rows[1].Get()});
  sink->failPhase = 0;
  EXPECT_EQ(operations->NotifiedDeleteSet(set.Get()), E_FAIL);
  EXPECT_EQ(log, (std::vector<std::string>{"thrower deleted 0 1", "sink deleted 0 1"}));
  EXPECT_EQ(CountOf(parcels_.Get(), u"OBJECTID > 0"), 2);

  log.clear();
  sink->failPhase = -1;
  topology->failPhase = 1;
  EXPECT_EQ(operations->NotifiedDeleteSet(set.Get()), E_FAIL);
  ASSERT_EQ(log.size(), 3u * 3 + 1 + 3);  // three members with phase 0, the write, the first with phase 1
  EXPECT_EQ(log[8], "topology deleted 0 2");
  EXPECT_EQ(log[9], "write");
  EXPECT_EQ(log.back(), "topology deleted 1 1");
  EXPECT_EQ(CountOf(parcels_.Get(), u"OBJECTID > 0"), 2);

  log.clear();
  topology->failPhase = -1;
  BaseArray<IStoredRow*> array;
  array.Add(rows[1].Get());
  array.Add(rows[0].Get());
  EXPECT_EQ(parcels->NotifyTopologyChangedArray(1, array), S_OK);
  EXPECT_EQ(parcels->NotifyTopologyCreated(0, nullptr), S_OK);
  EXPECT_EQ(log, (std::vector<std::string>{"thrower changed 1 2", "sink changed 1 2", "topology changed 1 2",
                                           "thrower changed 1 1", "sink changed 1 1", "topology changed 1 1",
                                           "thrower created 0 -1", "sink created 0 -1", "topology created 0 -1"}));
  array.Reset();
}

}  // namespace
}  // namespace classes_test
