// The schema-transaction bracket of a class over the SQLite provider's workspace: the call that
// starts the workspace's transaction ends it, a bracket inside a running transaction leaves it to
// its starter, and a workspace without transactions or without an answer is handled.
#include <gtest/gtest.h>

#include "bare_workspace.h"
#include "test_object_class.h"
#include "test_support/sqlite_fixture.h"

namespace classes_test {
namespace {

using sqlite_test::FieldSpec;
using sqlite_test::MakeFields;

// Drives Begin, Commit and AbortSchemaTransaction of a test class and watches the effect from
// outside. The class, the table and the transaction interface all sit on the fixture's one
// workspace, so rows inserted through the table fall inside the bracket the class opened. Begin
// reports through its flag whether it started the transaction, and the caller hands that flag to
// the matching commit or abort, which acts only when it is true.
class SchemaTransactionTest : public sqlite_test::SqliteTest {
 protected:
  void SetUp() override {
    SqliteTest::SetUp();
    table_ = CreateTable(u"PARCELS", MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"CODE"}}));
    ASSERT_TRUE(table_);
    class_.Attach(TestObjectClass::Make(table_.Get(), workspace_.Get(), u"PARCELS", false));
    ASSERT_TRUE(class_);
    transactions_ = sqlite_test::As<IWorkspaceTransactions>(workspace_);
  }
  TestObjectClass& Class() { return static_cast<TestObjectClass&>(*class_.Get()); }
  bool InTransaction() {
    VARIANT_BOOL open = VARIANT_FALSE;
    EXPECT_EQ(transactions_->IsInTransaction(&open), S_OK);
    return open == VARIANT_TRUE;
  }
  LONG Rows() {
    LONG count = -1;
    EXPECT_EQ(table_->RowCount(nullptr, &count), S_OK);
    return count;
  }

  InterfacePtr<IRowTable> table_;
  InterfacePtr<IDataset> class_;
  InterfacePtr<IWorkspaceTransactions> transactions_;
};

TEST_F(SchemaTransactionTest, TheBracketThatStartedTheTransactionEndsIt) {
  bool started = false;
  ASSERT_EQ(Class().BeginSchemaTransaction(&started), S_OK);
  EXPECT_TRUE(started);
  EXPECT_TRUE(InTransaction());
  // The row is the evidence: it stays after the commit, while the second one, inserted before the
  // abort, leaves the count at 1.
  sqlite_test::Insert(table_.Get(), {Variant(), Variant(1)});
  EXPECT_EQ(Class().CommitSchemaTransaction(started), S_OK);
  EXPECT_FALSE(InTransaction());
  EXPECT_EQ(Rows(), 1);

  ASSERT_EQ(Class().BeginSchemaTransaction(&started), S_OK);
  sqlite_test::Insert(table_.Get(), {Variant(), Variant(2)});
  EXPECT_EQ(Class().AbortSchemaTransaction(started), S_OK);
  EXPECT_FALSE(InTransaction());
  EXPECT_EQ(Rows(), 1);
}

TEST_F(SchemaTransactionTest, ABracketInsideARunningTransactionLeavesItToItsStarter) {
  bool outer = false;
  ASSERT_EQ(Class().BeginSchemaTransaction(&outer), S_OK);
  // Starts as true so that the check below proves Begin wrote false.
  bool inner = true;
  // The enclosing transaction answers another success code; the inner bracket did not start it.
  EXPECT_EQ(Class().BeginSchemaTransaction(&inner), S_FALSE);
  EXPECT_FALSE(inner);
  sqlite_test::Insert(table_.Get(), {Variant(), Variant(3)});
  // With a false flag neither ending touches the transaction: the row inserted above survives this
  // abort and is kept by the outer commit.
  EXPECT_EQ(Class().AbortSchemaTransaction(inner), S_FALSE);
  EXPECT_EQ(Class().CommitSchemaTransaction(inner), S_FALSE);
  EXPECT_TRUE(InTransaction());
  EXPECT_EQ(Class().CommitSchemaTransaction(outer), S_OK);
  EXPECT_FALSE(InTransaction());
  EXPECT_EQ(Rows(), 1);
}

TEST_F(SchemaTransactionTest, AWorkspaceWithoutTransactionsOrWithoutAnAnswer) {
  auto* bare = NewComObject<BareWorkspace>();
  Class().SetWorkspace(bare);
  bare->Release();
  bool started = true;
  EXPECT_EQ(Class().BeginSchemaTransaction(&started), S_FALSE);  // the change runs unbracketed
  EXPECT_FALSE(started);
  // Passes true although Begin reported false: asked to end a transaction the workspace can't
  // have, the class fails instead of answering S_FALSE.
  EXPECT_EQ(Class().CommitSchemaTransaction(true), E_FAIL);
  EXPECT_EQ(Class().AbortSchemaTransaction(true), E_FAIL);

  Class().workspaceFailure = E_ACCESSDENIED;
  started = true;
  // The workspace's own code, E_ACCESSDENIED, does not come through; the caller sees E_FAIL.
  EXPECT_EQ(Class().BeginSchemaTransaction(&started), E_FAIL);
  EXPECT_FALSE(started);
  EXPECT_EQ(Class().CommitSchemaTransaction(true), E_FAIL);
  EXPECT_EQ(Class().AbortSchemaTransaction(true), E_FAIL);
  // A false flag means nothing to end, so even the failing workspace gives no error here.
  EXPECT_EQ(Class().CommitSchemaTransaction(false), S_FALSE);
}

}  // namespace
}  // namespace classes_test
