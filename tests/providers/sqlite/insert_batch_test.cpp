// A buffering insert cursor's rows held back and written many to one statement (InsertBatch): the
// IDs known at once and never given twice, every read of the workspace seeing the rows before a
// flush, the spatial index complete for a fresh workspace and for a plain SQLite reader, a failed
// batch writing none of its rows, a transaction that lost rows held back committing never, and the
// object IDs of every kind of insert kept within their range.
#include <functional>
#include <string>

#include "interfaces/editing.h"
#include "sqlite/insert_batch.h"
#include "test_support/sqlite_fixture.h"

namespace sqlite_test {
namespace {

class InsertBatchTest : public SqliteTest {
 protected:
  void SetUp() override {
    SqliteTest::SetUp();
    table_ = CreateTable(u"P", MakeFields({{u"OBJECTID", kFieldTypeOID}, {.name = u"SHAPE", .type = kFieldTypeGeometry},
                                           {u"CODE"}, {.name = u"TAG", .nullable = false}}));
    ASSERT_TRUE(table_);
    ASSERT_EQ(table_->CreateRowBuffer(buffer_.Reset()), S_OK);
  }

  InterfacePtr<IRowCursor> Inserter() {
    InterfacePtr<IRowCursor> cursor;
    EXPECT_EQ(table_->Insert(VARIANT_TRUE, cursor.Reset()), S_OK);
    return cursor;
  }

  // Inserts the point (code % 20, code / 20) with `code` (and a TAG, which is required, unless not
  // `tagged`) through `cursor`; its answer, the new ID in *id.
  HRESULT Add(IRowCursor* cursor, int code, LONG* id = nullptr, bool tagged = true) {
    EXPECT_EQ(buffer_->PutValue(1, Variant(static_cast<IUnknown*>(Point(code % 20, code / 20).Get()))), S_OK);
    EXPECT_EQ(buffer_->PutValue(2, Variant(int32_t(code))), S_OK);
    EXPECT_EQ(buffer_->PutValue(3, tagged ? Variant(int32_t(1)) : Variant()), S_OK);
    Variant newId;
    const HRESULT hr = cursor->InsertRow(buffer_.Get(), &newId);
    if (id) *id = newId.vt == VT_I4 ? newId.lVal : -1;
    return hr;
  }

  std::vector<LONG> IdsOfCode(int code) {
    return Ids(table_.Get(), Filter(Wide("CODE = " + std::to_string(code)).c_str()).Get());
  }

  InterfacePtr<IRowTable> table_;
  InterfacePtr<IRowValues> buffer_;
};

TEST_F(InsertBatchTest, ALoadReachesEveryReaderWithItsSpatialIndex) {
  const int rows = 2 * InsertBatch::kMaxRows + 7;  // two whole batches and part of one
  auto cursor = Inserter();
  for (int code = 0; code < rows; ++code) {
    LONG id = -1;
    ASSERT_EQ(Add(cursor.Get(), code, &id), S_OK) << Utf16ToUtf8(PendingError());
    EXPECT_EQ(id, code + 1);
  }
  // The 25 points in x 0..4, y 0..4, before the flush: the workspace's reads see what is held back.
  auto box = Spatial(Box(-0.5, -0.5, 4.5, 4.5).Get(), 1);
  EXPECT_EQ(Ids(table_.Get(), nullptr).size(), size_t(rows));
  EXPECT_EQ(Ids(table_.Get(), box.Get()).size(), 25u);
  InterfacePtr<IStoredRow> last;
  EXPECT_EQ(table_->GetRow(rows, last.Reset()), S_OK) << Utf16ToUtf8(PendingError());
  for (int code = rows; code < rows + 3; ++code) ASSERT_EQ(Add(cursor.Get(), code), S_OK);
  EXPECT_EQ(cursor->Flush(), S_OK) << Utf16ToUtf8(PendingError());
  cursor = nullptr;

  auto apart = OpenApart(path_);
  ASSERT_TRUE(apart);
  InterfacePtr<IRowTable> reopened;
  ASSERT_EQ(As<IWorkspaceTableAccess>(apart)->OpenTable(BString(u"P"), reopened.Reset()), S_OK);
  EXPECT_EQ(Ids(reopened.Get(), box.Get()).size(), 25u);
  PlainConnection plain(path_);
  EXPECT_EQ(plain.Rows("SELECT count(*) FROM P"), std::vector<std::string>{std::to_string(rows + 3)});
  EXPECT_EQ(plain.Rows("SELECT count(*), max(id) FROM KES_SI_P"),
            std::vector<std::string>{std::to_string(rows + 3) + "|" + std::to_string(rows + 3)});
  EXPECT_EQ(plain.Rows("SELECT count(*) FROM KES_SI_P WHERE minx >= -0.5 AND maxx <= 4.5 AND miny >= -0.5 "
                       "AND maxy <= 4.5"),
            std::vector<std::string>{"25"});
  EXPECT_EQ(plain.Rows("SELECT seq FROM sqlite_sequence WHERE name = 'P'"),
            std::vector<std::string>{std::to_string(rows + 3)});
}

TEST_F(InsertBatchTest, CursorsAndOtherWritersInterleavedNeverShareAnId) {
  auto first = Inserter();
  auto second = Inserter();
  // A refused first row takes no ID; the writers after it never share one.
  EXPECT_EQ(Add(first.Get(), 0, nullptr, false), kFieldNotNullable);
  PendingError();
  std::vector<std::pair<int, LONG>> written;  // code, ID
  // By code: 0 an unbuffered insert, 1 the first cursor, 2 the second.
  const int writers[] = {0, 1, 1, 2, 1, 0, 2, 2};
  for (int code = 1; code <= 8; ++code) {
    const int writer = writers[code - 1];
    LONG id = -1;
    if (writer == 0) {
      id = Insert(table_.Get(), {Variant(), Variant(), Variant(int32_t(code)), Variant(1)});
    } else {
      ASSERT_EQ(Add(writer == 1 ? first.Get() : second.Get(), code, &id), S_OK) << Utf16ToUtf8(PendingError());
    }
    written.emplace_back(code, id);
  }
  EXPECT_EQ(Execute(u"INSERT INTO P (CODE, TAG) VALUES (9, 1)"), S_OK) << Utf16ToUtf8(PendingError());
  LONG id = -1;
  ASSERT_EQ(Add(first.Get(), 10, &id), S_OK);
  written.emplace_back(10, id);
  first = nullptr;
  second = nullptr;
  for (const auto& [code, id] : written) EXPECT_EQ(IdsOfCode(code), std::vector<LONG>{id}) << code;
  EXPECT_EQ(Ids(table_.Get(), nullptr).size(), 10u);
}

TEST_F(InsertBatchTest, AFailedBatchWritesNoneOfItsRowsAndTheCursorGoesOn) {
  ASSERT_EQ(table_->AddIndex(IndexOn(u"P_CODE", {{u"CODE"}}, true).Get()), S_OK) << Utf16ToUtf8(PendingError());
  auto cursor = Inserter();
  for (int code : {1, 2, 3}) ASSERT_EQ(Add(cursor.Get(), code), S_OK);
  ASSERT_EQ(cursor->Flush(), S_OK);
  // Failing at the flush.
  for (int code : {4, 5, 1, 6}) ASSERT_EQ(Add(cursor.Get(), code), S_OK);
  EXPECT_TRUE(FAILED(cursor->Flush()));
  EXPECT_FALSE(PendingError().empty());
  for (int code : {4, 5, 6}) EXPECT_TRUE(IdsOfCode(code).empty()) << code;
  // Failing when a read writes the batch first: the read goes on, the next insert answers the failure.
  ASSERT_EQ(Add(cursor.Get(), 7), S_OK);
  EXPECT_EQ(IdsOfCode(7).size(), 1u);
  ASSERT_EQ(Add(cursor.Get(), 9), S_OK);
  ASSERT_EQ(Add(cursor.Get(), 2), S_OK);
  EXPECT_EQ(Ids(table_.Get(), nullptr).size(), 4u);
  EXPECT_TRUE(FAILED(Add(cursor.Get(), 10)));
  EXPECT_FALSE(PendingError().empty());
  ASSERT_EQ(Add(cursor.Get(), 11), S_OK);
  EXPECT_EQ(cursor->Flush(), S_OK);
  cursor = nullptr;
  Reopen();
  table_ = OpenTable(u"P");
  for (int code : {1, 2, 3, 7, 11}) EXPECT_EQ(IdsOfCode(code).size(), 1u) << code;
  EXPECT_EQ(Ids(table_.Get(), nullptr).size(), 5u);
}

TEST_F(InsertBatchTest, HeldRowsRollBackWithTheTransactionAroundThem) {
  auto transactions = As<IWorkspaceTransactions>(workspace_);
  ASSERT_EQ(transactions->StartTransaction(), S_OK);
  auto cursor = Inserter();
  ASSERT_EQ(Add(cursor.Get(), 1), S_OK);
  ASSERT_EQ(transactions->AbortTransaction(), S_OK);
  EXPECT_EQ(cursor->Flush(), S_OK);
  EXPECT_TRUE(Ids(table_.Get(), nullptr).empty());
  ASSERT_EQ(Add(cursor.Get(), 2), S_OK);
  cursor = nullptr;
  EXPECT_EQ(IdsOfCode(2).size(), 1u);
}

// Rows held back in a transaction and refused when written, however that came about: every commit
// answers them and leaves the transaction open, and only the abort ends it. An edit operation's
// roll-back forgets what was lost in it, not what the transaction lost before; rows lost outside a
// transaction (the cursors' write batch) are their cursor's to answer, not the next transaction's.
TEST_F(InsertBatchTest, RowsLostInATransactionKeepItFromCommitting) {
  ASSERT_EQ(Execute(u"CREATE TRIGGER Refuse BEFORE INSERT ON P WHEN NEW.CODE = 13 "
                    u"BEGIN SELECT RAISE(ABORT, 'refused by the database'); END"),
            S_OK)
      << Utf16ToUtf8(PendingError());
  auto transactions = As<IWorkspaceTransactions>(workspace_);
  auto editing = As<IWorkspaceEditing>(workspace_);
  const auto start = [&] {  // with a row of code 1 stored in the transaction
    ASSERT_EQ(transactions->StartTransaction(), S_OK) << Utf16ToUtf8(PendingError());
    Insert(table_.Get(), {Variant(), Variant(), Variant(int32_t(1)), Variant(int32_t(1))});
  };
  const auto refused = [&](IRowCursor* cursor) {
    for (const int code : {12, 13}) ASSERT_EQ(Add(cursor, code), S_OK) << Utf16ToUtf8(PendingError());
  };
  const auto search = [&] { Ids(table_.Get(), nullptr); };
  const auto operation = [&](IRowCursor* cursor) {  // rolled back, with refused rows written in it
    ASSERT_EQ(editing->StartEditing(VARIANT_FALSE), S_OK) << Utf16ToUtf8(PendingError());
    ASSERT_EQ(editing->StartEditOperation(), S_OK) << Utf16ToUtf8(PendingError());
    if (cursor) refused(cursor);
    search();
    ASSERT_EQ(editing->AbortEditOperation(), S_OK) << Utf16ToUtf8(PendingError());
    ASSERT_EQ(editing->StopEditing(VARIANT_FALSE), S_OK) << Utf16ToUtf8(PendingError());
  };
  struct Case {
    const char* name;
    std::function<void(IRowCursor*)> steps;  // given a cursor opened before them
    const char16_t* report;                  // what the first commit reports; null: it commits
  };
  const char16_t* const kLost = u"held back by a buffering insert cursor could not be written";
  const Case cases[] = {
      {"written by the commit",
       [&](IRowCursor* c) {
         start();
         refused(c);
       },
       u"refused by the database"},
      {"written before a search",
       [&](IRowCursor* c) {
         start();
         refused(c);
         search();
       },
       kLost},
      {"written before another cursor's row",
       [&](IRowCursor* c) {
         start();
         refused(c);
         EXPECT_EQ(Add(Inserter().Get(), 2), S_OK) << Utf16ToUtf8(PendingError());
       },
       kLost},
      {"written by the flush",
       [&](IRowCursor* c) {
         start();
         refused(c);
         EXPECT_TRUE(FAILED(c->Flush()));
       },
       kLost},
      {"written as their cursor goes",
       [&](IRowCursor*) {
         start();
         refused(Inserter().Get());
       },
       kLost},
      {"lost before an edit operation",
       [&](IRowCursor* c) {
         start();
         refused(c);
         search();
         operation(nullptr);
       },
       kLost},
      {"lost in an edit operation",
       [&](IRowCursor* c) {
         start();
         operation(c);
       },
       nullptr},
      {"lost before the transaction",
       [&](IRowCursor* c) {
         refused(c);
         search();
         start();
         EXPECT_TRUE(FAILED(c->Flush()));
       },
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto cursor = Inserter();
    c.steps(cursor.Get());
    if (HasFatalFailure()) return;
    // Each commit tried fails, the second for the rows lost whatever the first met, and leaves the
    // transaction open.
    for (const char16_t* report : {c.report, kLost}) {
      if (!c.report) break;
      SetErrorInfo(0, nullptr);
      EXPECT_TRUE(FAILED(transactions->CommitTransaction()));
      EXPECT_NE(PendingError().find(report), std::u16string::npos) << Utf16ToUtf8(report);
      VARIANT_BOOL open = VARIANT_FALSE;
      EXPECT_EQ(transactions->IsInTransaction(&open), S_OK);
      EXPECT_EQ(open, VARIANT_TRUE);
    }
    EXPECT_EQ(c.report ? transactions->AbortTransaction() : transactions->CommitTransaction(), S_OK)
        << Utf16ToUtf8(PendingError());
    cursor = nullptr;
    EXPECT_EQ(Ids(table_.Get(), nullptr), c.report ? std::vector<LONG>{} : IdsOfCode(1));
    EXPECT_EQ(IdsOfCode(1).size(), c.report ? 0u : 1u);
    ASSERT_EQ(Execute(u"DELETE FROM P"), S_OK) << Utf16ToUtf8(PendingError());
  }
}

// Object IDs stay within 1..2147483647 whatever the table's sequence or its stored rows say, for a
// buffering load, single inserts, preset IDs and reserved IDs alike. An insert that would pass the
// top is refused with the reason and changes nothing in the file (its sequence included), inside a
// transaction or not.
TEST_F(InsertBatchTest, ObjectIdsStayInRangeAndARefusalChangesNothing) {
  const auto refusedAtTheTop = [&](HRESULT hr) {
    EXPECT_TRUE(FAILED(hr));
    EXPECT_NE(PendingError().find(u"2147483647"), std::u16string::npos);
  };
  // `count` rows through one cursor, buffering or not: the first `written` taken from the ID
  // `first` on, the others refused at the top.
  const auto insert = [&](bool buffering, int count, int written, LONG first) {
    InterfacePtr<IRowCursor> cursor;
    ASSERT_EQ(table_->Insert(buffering ? VARIANT_TRUE : VARIANT_FALSE, cursor.Reset()), S_OK);
    for (int code = 0; code < count; ++code) {
      LONG id = -1;
      const HRESULT hr = Add(cursor.Get(), code, &id);
      if (code >= written) {
        refusedAtTheTop(hr);
        continue;
      }
      EXPECT_EQ(hr, S_OK) << Utf16ToUtf8(PendingError());
      EXPECT_EQ(id, first + code);
    }
    EXPECT_EQ(cursor->Flush(), S_OK) << Utf16ToUtf8(PendingError());
  };
  const auto load = [&](int count, int written, LONG first = 0) { insert(true, count, written, first); };
  const auto single = [&](int count, int written, LONG first = 0) { insert(false, count, written, first); };
  // A row under the preset ID `id` through both kinds of cursor: stored by the first when `taken`.
  const auto preset = [&](LONG id, bool taken) {
    for (const VARIANT_BOOL buffering : {VARIANT_FALSE, VARIANT_TRUE}) {
      InterfacePtr<IRowCursor> cursor;
      ASSERT_EQ(table_->Insert(buffering, cursor.Reset()), S_OK);
      ASSERT_EQ(As<IRowDirectValues>(buffer_)->SetValueDirect(3, Variant(int32_t(1))), S_OK);
      ASSERT_EQ(As<IRowDirectValues>(buffer_)->SetObjectID(id), S_OK);
      const HRESULT hr = As<ICursorNotifyControl>(cursor)->InsertWithPresetId(buffer_.Get());
      EXPECT_EQ(hr, taken && !buffering ? S_OK : taken ? kRowOidExists : E_INVALIDARG) << id;
      EXPECT_EQ(PendingError().empty(), hr == S_OK);
      EXPECT_EQ(cursor->Flush(), S_OK);
    }
  };
  const auto reserve = [&](LONG expected) {
    InterfacePtr<IRowCursor> cursor;
    ASSERT_EQ(table_->Insert(VARIANT_FALSE, cursor.Reset()), S_OK);
    LONG id = -1;
    const HRESULT hr = As<IObjectIdReservation>(cursor)->ReserveObjectId(&id);
    if (expected < 0) return refusedAtTheTop(hr);
    EXPECT_EQ(hr, S_OK);
    EXPECT_EQ(id, expected);
  };
  struct Case {
    const char* name;
    std::vector<const char16_t*> sql;  // run first, on the table emptied and without a sequence
    std::function<void()> steps;
    std::string rows;      // count|min|max of the stored IDs afterwards
    std::string sequence;  // the sequence afterwards
  };
  const Case cases[] = {
      {"a load crossing the top",
       {u"INSERT INTO sqlite_sequence (name, seq) VALUES ('P', 2147483594)"},
       [&] {
         load(120, 53, 2147483595);
         single(2, 0);
         reserve(-1);
       },
       "53|2147483595|2147483647",
       "2147483647"},
      {"single inserts at and past the top",
       {u"INSERT INTO sqlite_sequence (name, seq) VALUES ('P', 2147483645)"},
       [&] {
         single(3, 2, 2147483646);
         load(2, 0);
       },
       "2|2147483646|2147483647",
       "2147483647"},
      {"the sequence set past the top",
       {u"INSERT INTO sqlite_sequence (name, seq) VALUES ('P', 3000000000)"},
       [&] {
         single(1, 0);
         load(1, 0);
         reserve(-1);
       },
       "0|NULL|NULL",
       "3000000000"},
      {"a row stored at the top",
       {u"INSERT INTO P (OBJECTID, CODE, TAG) VALUES (2147483647, 0, 1)"},
       [&] {
         single(1, 0);
         load(1, 0);
         reserve(-1);
       },
       "1|2147483647|2147483647",
       "2147483647"},
      {"a row stored past the top, the sequence below it",
       {u"INSERT INTO P (OBJECTID, CODE, TAG) VALUES (5000000000, 0, 1)",
        u"UPDATE sqlite_sequence SET seq = 10 WHERE name = 'P'"},
       [&] {
         single(1, 0);
         load(1, 0);
         reserve(-1);
       },
       "1|5000000000|5000000000",
       "10"},
      {"the sequence and a row below 1",
       {u"INSERT INTO P (OBJECTID, CODE, TAG) VALUES (-10, 0, 1)",
        u"UPDATE sqlite_sequence SET seq = -100 WHERE name = 'P'"},
       [&] {
         single(1, 1, 1);
         load(2, 2, 2);
         reserve(4);
       },
       "4|-10|3",
       "4"},
      {"preset IDs",
       {},
       [&] {
         preset(0, false);
         preset(-5, false);
         preset(2147483647, true);
         single(1, 0);
         load(1, 0);
       },
       "1|2147483647|2147483647",
       "2147483647"},
  };
  auto transactions = As<IWorkspaceTransactions>(workspace_);
  PlainConnection plain(path_);
  for (const bool inTransaction : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (inTransaction ? ", in a transaction" : ""));
      for (const char16_t* sql : {u"DELETE FROM P", u"DELETE FROM sqlite_sequence WHERE name = 'P'"})
        ASSERT_EQ(Execute(sql), S_OK) << Utf16ToUtf8(PendingError());
      for (const char16_t* sql : c.sql) ASSERT_EQ(Execute(sql), S_OK) << Utf16ToUtf8(PendingError());
      if (inTransaction) {
        ASSERT_EQ(transactions->StartTransaction(), S_OK);
      }
      c.steps();
      if (inTransaction) {
        EXPECT_EQ(transactions->CommitTransaction(), S_OK) << Utf16ToUtf8(PendingError());
      }
      EXPECT_EQ(plain.Rows("SELECT count(*), min(OBJECTID), max(OBJECTID) FROM P"), std::vector<std::string>{c.rows});
      EXPECT_EQ(plain.Rows("SELECT seq FROM sqlite_sequence WHERE name = 'P'"), std::vector<std::string>{c.sequence});
      EXPECT_EQ(plain.Rows("SELECT (SELECT count(*) FROM KES_SI_P) = (SELECT count(*) FROM P WHERE SHAPE IS NOT NULL)"),
                std::vector<std::string>{"1"});
    }
  }
}

}  // namespace
}  // namespace sqlite_test
