// The transaction bracket of dictionary changes: a transaction started here is committed, or
// aborted on failure (the scope's end); inside a transaction the caller started it neither commits
// nor aborts; without IWorkspaceTransactions the writes go straight in. The three exported steps
// answer as their contract says.
#include "dictionary/dictionary_transaction.h"
#include "dictionary/workspace_stand_in.h"
#include "test_support/sqlite_fixture.h"

namespace sqlite_test {
namespace {

using dictionary_test::WorkspaceStandIn;

class DictionaryTransactionTest : public SqliteTest {
 protected:
  void SetUp() override {
    SqliteTest::SetUp();
    marks_ = CreateTable(u"Marks", MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"N", kFieldTypeInteger}}));
  }
  void Mark() { ASSERT_EQ(Execute(u"INSERT INTO Marks (N) VALUES (1)"), S_OK); }
  size_t Marks() { return Ids(marks_.Get(), nullptr).size(); }
  bool InTransaction() {
    VARIANT_BOOL open = VARIANT_FALSE;
    EXPECT_EQ(As<IWorkspaceTransactions>(workspace_)->IsInTransaction(&open), S_OK);
    return open == VARIANT_TRUE;
  }

  InterfacePtr<IRowTable> marks_;
};

TEST_F(DictionaryTransactionTest, OnlyTheBracketThatStartedTheTransactionEndsIt) {
  const struct {
    const char* what;
    bool outer;      // the caller's transaction is running
    bool commit;     // the bracket reaches its commit (else it fails before)
    size_t marks;    // rows left once the outer transaction, if any, is committed
  } cases[] = {
      {"started here, committed", false, true, 1},
      {"started here, failed", false, false, 0},
      {"inside the caller's, committed", true, true, 1},
      {"inside the caller's, failed: left to the caller", true, false, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(Execute(u"DELETE FROM Marks"), S_OK);
    auto transactions = As<IWorkspaceTransactions>(workspace_);
    if (c.outer) {
      ASSERT_EQ(transactions->StartTransaction(), S_OK);
    }
    {
      DictionaryTransaction transaction;
      ASSERT_EQ(transaction.Begin(workspace_.Get()), S_OK);
      EXPECT_EQ(transaction.Started(), !c.outer);
      EXPECT_TRUE(InTransaction());
      Mark();
      if (c.commit) {
        EXPECT_EQ(transaction.Commit(), S_OK);
        EXPECT_FALSE(transaction.Started());
      }
    }
    EXPECT_EQ(InTransaction(), c.outer);
    if (c.outer) {
      ASSERT_EQ(transactions->CommitTransaction(), S_OK);
    }
    EXPECT_EQ(Marks(), c.marks);
  }
}

TEST_F(DictionaryTransactionTest, WithoutTransactionsTheWritesGoStraightIn) {
  WorkspaceStandIn withoutTransactions(workspace_.Get(), 1, {IID_IWorkspaceTransactions});
  {
    DictionaryTransaction transaction;
    EXPECT_EQ(transaction.Begin(&withoutTransactions), S_OK);
    EXPECT_FALSE(transaction.Started());
    EXPECT_FALSE(InTransaction());
    Mark();
  }  // failed: nothing to abort
  EXPECT_EQ(Marks(), 1u);
}

TEST_F(DictionaryTransactionTest, TheThreeExportedSteps) {
  WorkspaceStandIn withoutTransactions(workspace_.Get(), 1, {IID_IWorkspaceTransactions});
  bool started = true;
  EXPECT_EQ(BeginDictionaryTransaction(static_cast<IWorkspace*>(&withoutTransactions), &started), S_FALSE);
  EXPECT_FALSE(started);
  EXPECT_EQ(BeginDictionaryTransaction(workspace_.Get(), nullptr), E_POINTER);
  EXPECT_EQ(CommitDictionaryTransaction(workspace_.Get(), false), S_FALSE);
  EXPECT_EQ(AbortDictionaryTransaction(workspace_.Get(), false), S_FALSE);

  ASSERT_EQ(BeginDictionaryTransaction(workspace_.Get(), &started), S_OK);
  EXPECT_TRUE(started);
  bool nested = true;
  EXPECT_EQ(BeginDictionaryTransaction(workspace_.Get(), &nested), S_FALSE);  // one is running: joined
  EXPECT_FALSE(nested);
  Mark();
  EXPECT_EQ(CommitDictionaryTransaction(workspace_.Get(), nested), S_FALSE);
  EXPECT_TRUE(InTransaction());
  EXPECT_EQ(AbortDictionaryTransaction(workspace_.Get(), started), S_OK);
  EXPECT_FALSE(InTransaction());
  EXPECT_EQ(Marks(), 0u);

  ASSERT_EQ(BeginDictionaryTransaction(workspace_.Get(), &started), S_OK);
  Mark();
  EXPECT_EQ(CommitDictionaryTransaction(workspace_.Get(), started), S_OK);
  EXPECT_FALSE(InTransaction());
  EXPECT_EQ(Marks(), 1u);
}

}  // namespace
}  // namespace sqlite_test
