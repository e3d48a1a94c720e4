// Rows a buffering insert cursor holds back belong to the transaction they were given in, on each
// provider: its commit writes them first, its abort drops them, and the cursor's later Flush or
// release writes none of them; rows held from before a transaction or an edit operation are written
// as it begins, so that its end touches only its own. A row refused when the commit writes it, or
// when another statement wrote it before, fails the commit and leaves the transaction to be
// aborted; a commit the server refuses leaves nothing held. The IDs handed out stay those of the
// rows stored.
#include <algorithm>
#include <string>
#include <vector>

#include "postgres/pg_cursor.h"
#include "sqlite/insert_batch.h"
#include "test_support/provider_fixture.h"
#include "test_support/sqlite_fixture.h"

namespace {

using sqlite_test::As;
using sqlite_test::Ids;
using sqlite_test::MakeFields;
using sqlite_test::PendingError;
using test_support::Provider;
using test_support::ProviderTest;

constexpr LONG kCode = 1;          // the field after the object ID
constexpr int kRefusedCode = 13;  // the code the tests' triggers refuse

// A full batch of each provider written and part of one held: PostgreSQL writes 10,000 rows by one
// COPY and holds the 550 after them, streaming into the next COPY from the 500th on; SQLite writes
// 105 statements of 100 rows and holds 50.
constexpr int kManyRows = int(PgCursor::kCopyBatchRows + PgCursor::kBatchRows) + InsertBatch::kMaxRows / 2;

class InsertCursorTransactionContractTest : public ProviderTest {
 protected:
  void SetUp() override {
    ProviderTest::SetUp();
    if (HasFatalFailure()) return;
    table_ = MakeTable(u"Loads");
    ASSERT_TRUE(table_);
    ASSERT_EQ(table_->CreateRowBuffer(buffer_.Reset()), S_OK);
    transactions_ = As<IWorkspaceTransactions>(workspace_);
  }

  // A table of an object ID and a code.
  InterfacePtr<IRowTable> MakeTable(const char16_t* name) {
    const auto fields = MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"Code"}});
    InterfacePtr<IRowTable> table;
    EXPECT_EQ(Tables(workspace_)->CreateTable(BString(name), fields.Get(), nullptr, nullptr, nullptr, table.Reset()),
              S_OK)
        << Utf16ToUtf8(PendingError());
    return table;
  }

  InterfacePtr<IRowCursor> Inserter() {
    InterfacePtr<IRowCursor> cursor;
    EXPECT_EQ(table_->Insert(VARIANT_TRUE, cursor.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    return cursor;
  }

  // Gives `cursor` `count` rows coded from `first` on; the IDs handed out, appended to *ids.
  void Give(IRowCursor* cursor, int first, int count, std::vector<LONG>* ids) {
    for (int code = first; code < first + count; ++code) {
      ASSERT_EQ(buffer_->PutValue(kCode, Variant(int32_t(code))), S_OK);
      Variant id;
      ASSERT_EQ(cursor->InsertRow(buffer_.Get(), &id), S_OK) << code << Utf16ToUtf8(PendingError());
      ids->push_back(id.lVal);
    }
  }

  // The IDs of the stored rows, ascending.
  std::vector<LONG> Stored() {
    std::vector<LONG> ids = Ids(table_.Get(), nullptr);
    std::sort(ids.begin(), ids.end());
    return ids;
  }

  bool InTransaction() {
    VARIANT_BOOL open = VARIANT_FALSE;
    EXPECT_EQ(transactions_->IsInTransaction(&open), S_OK);
    return open == VARIANT_TRUE;
  }

  bool InOperation() {
    VARIANT_BOOL open = VARIANT_FALSE;
    EXPECT_EQ(As<IEditOperationState>(workspace_)->IsInEditOperation(&open), S_OK);
    return open == VARIANT_TRUE;
  }

  void Empty() {
    ASSERT_EQ(workspace_->ExecuteSQL(BString(u"DELETE FROM Loads")), S_OK) << Utf16ToUtf8(PendingError());
  }

  // A trigger that refuses each row coded kRefusedCode as it is inserted, or with `atCommit` as its
  // transaction commits (PostgreSQL: a deferred constraint trigger); and its removal.
  void Refuse(bool atCommit = false) {
    const std::string refuse =
        "CREATE OR REPLACE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN IF NEW.code = " +
        std::to_string(kRefusedCode) + " THEN RAISE EXCEPTION 'refused by the database'; END IF; RETURN NEW; END $$; ";
    RunPastTheProvider("CREATE TRIGGER Refuse BEFORE INSERT ON Loads WHEN NEW.Code = " + std::to_string(kRefusedCode) +
                           " BEGIN SELECT RAISE(ABORT, 'refused by the database'); END",
                       refuse + (atCommit ? "CREATE CONSTRAINT TRIGGER refuse AFTER INSERT ON loads DEFERRABLE "
                                            "INITIALLY DEFERRED FOR EACH ROW EXECUTE FUNCTION refuse()"
                                          : "CREATE TRIGGER refuse BEFORE INSERT ON loads FOR EACH ROW EXECUTE "
                                            "FUNCTION refuse()"));
  }
  void Allow() { RunPastTheProvider("DROP TRIGGER Refuse", "DROP TRIGGER refuse ON loads"); }

  InterfacePtr<IRowTable> table_;
  InterfacePtr<IRowValues> buffer_;
  InterfacePtr<IWorkspaceTransactions> transactions_;
};

// Each end of a transaction, for a few rows held and for a full batch written with rows held after
// it, by a cursor opened in the transaction or one holding rows from before it: the abort leaves
// only the rows from before, the commit every row, and the cursor's Flush and release add nothing.
TEST_P(InsertCursorTransactionContractTest, HeldRowsGoWithTheTransactionTheyWereGivenIn) {
  for (const bool commit : {false, true}) {
    for (const int rows : {3, kManyRows}) {
      for (const int before : {0, 2}) {
        SCOPED_TRACE((commit ? "commit, " : "abort, ") + std::to_string(rows) + " rows, " +
                     std::to_string(before) + " from before");
        std::vector<LONG> kept, given;
        InterfacePtr<IRowCursor> cursor;
        if (before) {
          cursor = Inserter();
          Give(cursor.Get(), -before, before, &kept);
        }
        ASSERT_EQ(transactions_->StartTransaction(), S_OK) << Utf16ToUtf8(PendingError());
        if (!cursor) cursor = Inserter();
        Give(cursor.Get(), 0, rows, &given);
        if (commit) {
          ASSERT_EQ(transactions_->CommitTransaction(), S_OK) << Utf16ToUtf8(PendingError());
          kept.insert(kept.end(), given.begin(), given.end());
          EXPECT_EQ(Stored(), kept);
        } else {
          ASSERT_EQ(transactions_->AbortTransaction(), S_OK) << Utf16ToUtf8(PendingError());
        }
        EXPECT_EQ(cursor->Flush(), S_OK) << Utf16ToUtf8(PendingError());
        EXPECT_EQ(Stored(), kept);
        // The cursor goes on: a row given now is written under the ID handed out for it.
        Give(cursor.Get(), rows, 1, &kept);
        cursor = nullptr;
        EXPECT_EQ(Stored(), kept);
        Empty();
      }
    }
  }
}

// A transaction started while one is open leaves the rows with the open one; an edit operation is a
// transaction of its own, or nested in the workspace's: its abort drops only the rows given in it.
TEST_P(InsertCursorTransactionContractTest, NestedTransactionsAndEditOperationsKeepTheirOwnRows) {
  auto editing = As<IWorkspaceEditing>(workspace_);
  auto cursor = Inserter();
  std::vector<LONG> kept, dropped;
  for (const bool inTransaction : {false, true}) {
    SCOPED_TRACE(inTransaction ? "in a transaction" : "alone");
    if (inTransaction) {
      ASSERT_EQ(transactions_->StartTransaction(), S_OK);
      EXPECT_EQ(transactions_->StartTransaction(), S_FALSE);
    }
    ASSERT_EQ(editing->StartEditing(VARIANT_FALSE), S_OK) << Utf16ToUtf8(PendingError());
    Give(cursor.Get(), 0, 2, &kept);
    ASSERT_EQ(editing->StartEditOperation(), S_OK) << Utf16ToUtf8(PendingError());
    Give(cursor.Get(), 10, 3, &dropped);
    ASSERT_EQ(editing->AbortEditOperation(), S_OK) << Utf16ToUtf8(PendingError());
    EXPECT_EQ(Stored(), kept);
    ASSERT_EQ(editing->StartEditOperation(), S_OK) << Utf16ToUtf8(PendingError());
    Give(cursor.Get(), 20, 3, &kept);
    ASSERT_EQ(editing->StopEditOperation(), S_OK) << Utf16ToUtf8(PendingError());
    EXPECT_EQ(Stored(), kept);
    ASSERT_EQ(editing->StopEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
    if (inTransaction) {
      ASSERT_EQ(transactions_->AbortTransaction(), S_OK);
      kept.resize(kept.size() - 5);
    }
    EXPECT_EQ(cursor->Flush(), S_OK) << Utf16ToUtf8(PendingError());
    EXPECT_EQ(Stored(), kept);
  }
  // An edit session's save and discard, each a transaction of its own, leave rows held from before
  // them to the cursor, which writes them once.
  for (const VARIANT_BOOL save : {VARIANT_TRUE, VARIANT_FALSE}) {
    SCOPED_TRACE(save ? "saved" : "discarded");
    ASSERT_EQ(editing->StartEditing(VARIANT_FALSE), S_OK) << Utf16ToUtf8(PendingError());
    Give(cursor.Get(), 30, 3, &kept);
    ASSERT_EQ(editing->StopEditing(save), S_OK) << Utf16ToUtf8(PendingError());
    EXPECT_EQ(cursor->Flush(), S_OK) << Utf16ToUtf8(PendingError());
    EXPECT_EQ(Stored(), kept);
  }
}

// Rows the database refuses: held in a transaction, they fail its commit, which leaves the
// transaction open to be aborted, and the abort then drops them without a word; held from before a
// transaction, they fail its start, which begins none. Either way the cursor holds nothing after.
TEST_P(InsertCursorTransactionContractTest, RefusedRowsFailTheCommitOrTheStartThatWritesThem) {
  Refuse();
  auto cursor = Inserter();
  std::vector<LONG> given;
  for (const bool commit : {true, false}) {
    SCOPED_TRACE(commit ? "commit" : "abort");
    ASSERT_EQ(transactions_->StartTransaction(), S_OK);
    Give(cursor.Get(), kRefusedCode - 1, 3, &given);
    if (commit) {
      EXPECT_TRUE(FAILED(transactions_->CommitTransaction()));
      EXPECT_NE(PendingError().find(u"refused by the database"), std::u16string::npos);
      EXPECT_TRUE(InTransaction());
    }
    ASSERT_EQ(transactions_->AbortTransaction(), S_OK) << Utf16ToUtf8(PendingError());
    EXPECT_EQ(cursor->Flush(), S_OK) << Utf16ToUtf8(PendingError());
    EXPECT_TRUE(Stored().empty());
  }
  Give(cursor.Get(), kRefusedCode - 1, 3, &given);
  EXPECT_TRUE(FAILED(transactions_->StartTransaction()));
  EXPECT_NE(PendingError().find(u"refused by the database"), std::u16string::npos);
  EXPECT_FALSE(InTransaction());
  EXPECT_EQ(cursor->Flush(), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_TRUE(Stored().empty());
  Allow();

  // A commit the server refuses once the held rows are written in it (PostgreSQL: a deferred
  // constraint) ends the transaction with them: none is written after.
  if (GetParam() != Provider::kPostgres) return;
  Refuse(true);
  ASSERT_EQ(transactions_->StartTransaction(), S_OK);
  Give(cursor.Get(), kRefusedCode - 1, 3, &given);
  EXPECT_TRUE(FAILED(transactions_->CommitTransaction()));
  EXPECT_NE(PendingError().find(u"refused by the database"), std::u16string::npos);
  EXPECT_FALSE(InTransaction());
  EXPECT_EQ(cursor->Flush(), S_OK) << Utf16ToUtf8(PendingError());
  cursor = nullptr;
  EXPECT_TRUE(Stored().empty());
}

// Rows refused when another statement of the workspace makes them be written first (a search of
// their table, a row stored in another): the commit of the transaction or edit operation they were
// given in fails, reported, leaving it open; its abort drops them with what ran beside them.
TEST_P(InsertCursorTransactionContractTest, RowsRefusedBeforeAnotherStatementFailTheCommit) {
  auto others = MakeTable(u"Others");
  ASSERT_TRUE(others);
  auto editing = As<IWorkspaceEditing>(workspace_);
  Refuse();
  for (const bool operation : {false, true}) {
    for (const bool search : {true, false}) {
      SCOPED_TRACE(std::string(operation ? "edit operation, " : "transaction, ") +
                   (search ? "a search" : "a row stored in another table"));
      auto cursor = Inserter();  // opened outside the edit session: its rows go to the table
      if (operation) {
        ASSERT_EQ(editing->StartEditing(VARIANT_FALSE), S_OK) << Utf16ToUtf8(PendingError());
        ASSERT_EQ(editing->StartEditOperation(), S_OK) << Utf16ToUtf8(PendingError());
      } else {
        ASSERT_EQ(transactions_->StartTransaction(), S_OK) << Utf16ToUtf8(PendingError());
      }
      std::vector<LONG> given;
      Give(cursor.Get(), kRefusedCode - 1, 3, &given);
      if (search) {
        Stored();
      } else {
        InterfacePtr<IStoredRow> row;
        ASSERT_EQ(others->CreateRow(row.Reset()), S_OK) << Utf16ToUtf8(PendingError());
        ASSERT_EQ(row->PutValue(kCode, Variant(int32_t(1))), S_OK);
        ASSERT_EQ(row->Store(), S_OK) << Utf16ToUtf8(PendingError());
      }
      SetErrorInfo(0, nullptr);  // the commit's own report, not the one the failed write left
      EXPECT_TRUE(FAILED(operation ? editing->StopEditOperation() : transactions_->CommitTransaction()));
      EXPECT_FALSE(PendingError().empty());
      EXPECT_TRUE(operation ? InOperation() : InTransaction());
      ASSERT_EQ(operation ? editing->AbortEditOperation() : transactions_->AbortTransaction(), S_OK)
          << Utf16ToUtf8(PendingError());
      if (operation) {
        ASSERT_EQ(editing->StopEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
      }
      cursor = nullptr;
      EXPECT_TRUE(Stored().empty());
      EXPECT_TRUE(Ids(others.Get(), nullptr).empty());
    }
  }
}

KESTRUM_FOR_EACH_PROVIDER(InsertCursorTransactionContractTest);

}  // namespace
