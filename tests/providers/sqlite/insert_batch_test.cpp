// A buffering insert cursor's rows held back and written many to one statement (InsertBatch): the
// IDs known at once and never given twice, every read of the workspace seeing the rows before a
// flush, the spatial index complete for a fresh workspace and for a plain SQLite reader, a failed
// batch writing none of its rows, and a transaction that lost rows held back committing never.
#include <functional>
#include <string>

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
  // A refused first row: the ID it took is not handed out again once another writer inserted.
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

}  // namespace
}  // namespace sqlite_test
