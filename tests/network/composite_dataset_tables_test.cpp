// The system-table helpers of CompositeDatasetHelper on the fixture's network, on the real file:
// the rule-transaction bracket inside and outside a caller's transaction and without transaction
// support, a validation-rule row inserted with its new ID, a rule's rows deleted (and its own row
// kept when the GDB_ValidRules row cannot go), rows deleted by ID, and tables opened by name.
#include <string>
#include <vector>

#include "com/class_ids.h"
#include "dictionary/workspace_stand_in.h"
#include "interfaces/provider.h"
#include "interfaces/rules.h"
#include "network_fixture.h"
#include "test_support/dataset_stubs.h"
#include "workspace/system_table_schema.h"

namespace network_test {
namespace {

using sqlite_test::PlainConnection;

class CompositeDatasetTablesTest : public NetworkTest {
 protected:
  // A new edge connectivity rule object (not stored).
  static InterfacePtr<IValidationRule> NewRule() {
    auto rule = Create<IValidationRule>(CLSID_EdgeConnectivityRule);
    EXPECT_EQ(rule->SetHelpString(BString(u"mains to mains")), S_OK);
    EXPECT_EQ(rule->SetCategory(3), S_OK);
    return rule;
  }

  // Inserts the rule's GDB_ValidRules row through the network; the rule's new ID.
  LONG InsertRule() {
    auto rule = NewRule();
    Variant id;
    EXPECT_EQ(Network().InsertValidRuleRow(rule.Get(), &id), S_OK) << Utf16ToUtf8(PendingError());
    LONG ruleId = -1;
    EXPECT_EQ(rule->ID(&ruleId), S_OK);
    EXPECT_EQ(id.vt, VT_I4);
    EXPECT_EQ(id.lVal, ruleId);
    return ruleId;
  }

  std::vector<std::string> Stored(const std::string& sql) { return PlainConnection(path_).Rows(sql); }
  std::string Count(const std::string& table) { return Stored("SELECT COUNT(*) FROM " + table)[0]; }

  ITransactionControl* Transactions() {
    transactions_ = As<ITransactionControl>(workspace_);
    return transactions_.Get();
  }

  InterfacePtr<ITransactionControl> transactions_;
};

TEST_F(CompositeDatasetTablesTest, InsertedRuleRowCarriesTheNetworkIdAndGivesTheRuleItsId) {
  const LONG first = InsertRule();
  const LONG second = InsertRule();
  EXPECT_GT(first, 0);
  EXPECT_GT(second, first);
  EXPECT_EQ(Stored("SELECT ClassID, RuleType, RuleCategory, HelpString FROM GDB_ValidRules WHERE ID = " +
                   std::to_string(second)),
            std::vector<std::string>{std::to_string(networkId_) + "|2|3|mains to mains"});
}

// A bracket the helper started commits or aborts its work; inside a caller's transaction it
// neither commits nor aborts, and the caller's abort undoes the work.
TEST_F(CompositeDatasetTablesTest, RuleTransactionBracketsOnlyItsOwnTransaction) {
  const std::string before = Count("GDB_ValidRules");
  for (bool commit : {false, true}) {
    bool started = false;
    ASSERT_EQ(Network().BeginRuleTransaction(&started), S_OK);
    EXPECT_TRUE(started);
    InsertRule();
    EXPECT_EQ(commit ? Network().CommitRuleTransaction(started) : Network().AbortRuleTransaction(started), S_OK);
    EXPECT_EQ(Count("GDB_ValidRules"), commit ? std::to_string(std::stoi(before) + 1) : before) << commit;
  }
  const std::string committed = Count("GDB_ValidRules");

  ASSERT_EQ(Transactions()->StartTransaction(), S_OK);
  bool started = true;
  EXPECT_EQ(Network().BeginRuleTransaction(&started), S_FALSE);
  EXPECT_FALSE(started);
  InsertRule();
  EXPECT_EQ(Network().CommitRuleTransaction(started), S_FALSE);
  EXPECT_EQ(Network().AbortRuleTransaction(started), S_FALSE);
  VARIANT_BOOL open = VARIANT_FALSE;
  ASSERT_EQ(Transactions()->IsInTransaction(&open), S_OK);
  EXPECT_TRUE(open);
  ASSERT_EQ(Transactions()->AbortTransaction(), S_OK);
  EXPECT_EQ(Count("GDB_ValidRules"), committed);
}

// An owning dataset double handing out `workspace` (not held).
class OwnerOf final : public test_support::DatasetStubs<ComObject<IDataset>> {
 public:
  explicit OwnerOf(IWorkspace* workspace) : DatasetStubs(nullptr), workspace_(workspace) {}
  HRESULT Workspace(IWorkspace** out) override {
    *out = workspace_;
    workspace_->AddRef();
    return S_OK;
  }

 private:
  IWorkspace* workspace_;
};

TEST_F(CompositeDatasetTablesTest, WithoutTransactionSupportTheBracketDoesNothing) {
  dictionary_test::WorkspaceStandIn plain(workspace_.Get(), 1, {IID_IWorkspaceTransactions});
  auto owner = InterfacePtr<IDataset>(NewComObject<OwnerOf>(&plain));
  owner->Release();
  InterfacePtr<IUnknown> realOwner;
  ASSERT_EQ(Network().OwnerDataset(realOwner.Reset()), S_OK);
  Network().SetOwnerDataset(owner.Get());
  bool started = true;
  EXPECT_EQ(Network().BeginRuleTransaction(&started), S_FALSE);
  EXPECT_FALSE(started);
  EXPECT_EQ(Network().CommitRuleTransaction(started), S_FALSE);
  EXPECT_EQ(Network().AbortRuleTransaction(started), S_FALSE);
  Network().SetOwnerDataset(realOwner.Get());
}

TEST_F(CompositeDatasetTablesTest, DeletingARuleRemovesBothRowsOrKeepsItsOwnRow) {
  auto insertEdgeRow = [&](LONG ruleId) {
    const std::u16string sql = u"INSERT INTO GDB_EdgeConnRules (RuleID, FromClassID, FromSubtype, ToClassID, ToSubtype) "
                               u"VALUES (" + Wide(std::to_string(ruleId)) + u", 1, 0, 1, 0)";
    ASSERT_EQ(Execute(sql.c_str()), S_OK) << Utf16ToUtf8(PendingError());
  };
  const LONG kept = InsertRule();
  const LONG removed = InsertRule();
  insertEdgeRow(kept);
  insertEdgeRow(removed);
  EXPECT_EQ(Network().DeleteValidRule(removed, GDB_EdgeConnRules::kTable, GDB_EdgeConnRules::RuleID), S_OK)
      << Utf16ToUtf8(PendingError());
  EXPECT_EQ(Stored("SELECT RuleID FROM GDB_EdgeConnRules"), std::vector<std::string>{std::to_string(kept)});
  EXPECT_EQ(Stored("SELECT ID FROM GDB_ValidRules"), std::vector<std::string>{std::to_string(kept)});

  // The GDB_ValidRules row refuses to go: the rule's own row stays.
  ASSERT_EQ(Execute(u"CREATE TRIGGER KeepRules BEFORE DELETE ON GDB_ValidRules BEGIN SELECT RAISE(ABORT, 'kept'); END"),
            S_OK);
  EXPECT_TRUE(FAILED(Network().DeleteValidRule(kept, GDB_EdgeConnRules::kTable, GDB_EdgeConnRules::RuleID)));
  EXPECT_EQ(Stored("SELECT RuleID FROM GDB_EdgeConnRules"), std::vector<std::string>{std::to_string(kept)});
}

TEST_F(CompositeDatasetTablesTest, RowsDeletedByIdAndTablesOpenedByName) {
  const LONG first = InsertRule();
  const LONG second = InsertRule();
  EXPECT_EQ(Network().DeleteRowsByID(GDB_ValidRules::kTable, first), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(Stored("SELECT ID FROM GDB_ValidRules"), std::vector<std::string>{std::to_string(second)});
  EXPECT_TRUE(FAILED(Network().DeleteRowsByID(GDB_ValidRules::kTable, first)));
  EXPECT_EQ(Network().DeleteFromTableWhere(GDB_ValidRules::kTable, networkId_, GDB_ValidRules::ClassID), S_OK);
  EXPECT_EQ(Count("GDB_ValidRules"), "0");

  InterfacePtr<IRowTable> table;
  EXPECT_EQ(Network().OpenSystemTable(GDB_ValidRules::kTable, table.Reset(), true), S_OK);
  EXPECT_TRUE(table);
  EXPECT_EQ(Network().OpenSystemTable(BString(kJunctionClassName), table.Reset(), false), S_OK);
  EXPECT_TRUE(table);
  EXPECT_TRUE(FAILED(Network().OpenSystemTable(BString(u"NoSuchTable"), table.Reset(), false)));
  EXPECT_FALSE(table);
  SetErrorInfo(0, nullptr);
}

}  // namespace
}  // namespace network_test
