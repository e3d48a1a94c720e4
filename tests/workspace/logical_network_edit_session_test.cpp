// A stored logical network's edit session through the provider on a real file: the tables keep
// what was last saved until the session saves; the indexes after an aborted operation, undo and redo
// of finished operations, a discarded session, the undo depth, undo and redo turned off, a failing
// write, and a model check: random operations, undos and redos from a fixed seed against the
// indexes they should give back, the saved tables checked against the file reopened.
#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "dictionary/geodatabase_settings_defaults.h"
#include "interfaces/editing.h"
#include "registry/registry.h"
#include "workspace/stored_logical_network_fixture.h"

namespace sqlite_test {
namespace {

class LogicalNetworkEditSessionTest : public StoredLogicalNetworkTest {
 protected:
  void SetUp() override {
    StoredLogicalNetworkTest::SetUp();
    network_ = Make();
    network_->ID(&id_);
    ASSERT_EQ(network_->RegisterUserClass(5, nullptr), S_OK);
    ASSERT_EQ(network_->AddWeight(BString(u"Length"), 4, 0, &weight_), S_OK);
    a_ = AddJunction(network_.get(), 5, 1);
    b_ = AddJunction(network_.get(), 5, 2);
    edge_ = AddEdge(network_.get(), 7, 1, 0, a_, b_);
  }

  std::vector<std::string> Snapshot() { return Tables(id_); }
  // What the indexes of `network` answer for every element: owner, ends, disabled state, weight.
  std::vector<std::string> Indexes(StoredLogicalNetwork* network) const {
    std::vector<std::string> seen;
    for (LONG type : {1, 2}) {
      LONG count = 0;
      type == 1 ? network->JunctionCount(&count) : network->EdgeCount(&count);
      for (LONG eid = 1; eid <= count; ++eid) {
        LONG classId = 0, userId = 0, subId = 0, from = 0, to = 0;
        VARIANT_BOOL exists = VARIANT_FALSE, disabled = VARIANT_FALSE;
        network->ElementExists(eid, type, &exists);
        network->ElementOwner(eid, type, &classId, &userId, &subId);
        if (type == 2) network->EdgeEnds(eid, &from, &to);
        network->GetDisabled(eid, type, &disabled);
        Variant weight;
        if (type == 2) network->GetWeightValue(eid, type, weight_, &weight);
        seen.push_back(std::to_string(type) + ":" + std::to_string(eid) + " " + std::to_string(exists) + " " +
                       std::to_string(classId) + "/" + std::to_string(userId) + "/" + std::to_string(subId) + " " +
                       std::to_string(from) + "-" + std::to_string(to) + " " + std::to_string(disabled) + " " +
                       (weight.vt == VT_R8 ? std::to_string(weight.dblVal) : "-"));
      }
    }
    return seen;
  }
  std::vector<std::string> Indexes() const { return Indexes(network_.get()); }
  // A few changes of every kind, as one edit operation would make them.
  void ChangeSomething(LONG userId) {
    const LONG c = AddJunction(network_.get(), 5, userId);
    AddEdge(network_.get(), 7, userId, 0, a_, c);
    EXPECT_EQ(network_->SetDisabled(b_, 1, VARIANT_TRUE), S_OK);
    EXPECT_EQ(network_->SetWeightValue(edge_, 2, weight_, Variant(2.5 * userId)), S_OK);
  }
  bool HasUndos() {
    VARIANT_BOOL has = VARIANT_FALSE;
    EXPECT_EQ(network_->HasUndos(&has), S_OK);
    return has == VARIANT_TRUE;
  }
  bool HasRedos() {
    VARIANT_BOOL has = VARIANT_FALSE;
    EXPECT_EQ(network_->HasRedos(&has), S_OK);
    return has == VARIANT_TRUE;
  }

  Network network_;
  LONG id_ = 0, weight_ = -1, a_ = 0, b_ = 0, edge_ = 0;
};

TEST_F(LogicalNetworkEditSessionTest, AnAbortedOperationLeavesEveryRowAsItWas) {
  const auto before = Snapshot();
  ASSERT_EQ(network_->StartEditing(VARIANT_TRUE), S_OK);
  VARIANT_BOOL editing = VARIANT_FALSE;
  EXPECT_EQ(network_->IsBeingEdited(&editing), S_OK);
  EXPECT_EQ(editing, VARIANT_TRUE);
  ASSERT_EQ(network_->StartEditOperation(), S_OK);
  const auto indexes = Indexes();
  ChangeSomething(10);
  EXPECT_EQ(network_->DeleteElement(a_, 1), S_OK);
  EXPECT_EQ(network_->FlushEditsInOperation(), S_OK);
  EXPECT_NE(Indexes(), indexes);
  EXPECT_EQ(Snapshot(), before) << "the session's rows wait for its save";
  ASSERT_EQ(network_->AbortEditOperation(), S_OK);
  EXPECT_EQ(Snapshot(), before);
  EXPECT_EQ(Indexes(), indexes);
  // The indexes follow the rows: the junction is back with its edge, the new EIDs are free again.
  LONG count = 0, from = 0, to = 0;
  EXPECT_EQ(network_->JunctionCount(&count), S_OK);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(network_->EdgeEnds(edge_, &from, &to), S_OK);
  EXPECT_EQ(from, a_);
  EXPECT_EQ(AddJunction(network_.get(), 5, 3), 3);
  EXPECT_EQ(network_->AbortEditOperation(), S_FALSE);  // none open
  EXPECT_EQ(network_->StopEditing(VARIANT_TRUE), S_OK);
  EXPECT_EQ(network_->StopEditing(VARIANT_TRUE), S_FALSE);
  // The save wrote the junction added after the abort, and nothing of the aborted operation.
  const auto saved = Snapshot();
  EXPECT_EQ(std::count(saved.begin(), saved.end(), "N_1_JDesc: 3|5|3|0"), 1);
  EXPECT_EQ(std::count(saved.begin(), saved.end(), "N_1_JDesc: 3|5|10|0"), 0);
  const auto savedIndexes = Indexes();
  network_ = Reload(std::move(network_));
  ASSERT_TRUE(network_);
  EXPECT_EQ(Indexes(), savedIndexes);
}

// Inside an edit operation of the workspace (its savepoint, no transaction of its own) the network's
// writes belong to that operation: they succeed, and saving the session keeps them.
TEST_F(LogicalNetworkEditSessionTest, WritesInsideAWorkspaceEditOperationAreSavedWithIt) {
  auto editing = As<IWorkspaceEditing>(workspace_);
  ASSERT_EQ(editing->StartEditing(VARIANT_FALSE), S_OK);
  ASSERT_EQ(editing->StartEditOperation(), S_OK);
  ChangeSomething(10);
  ASSERT_EQ(editing->StopEditOperation(), S_OK);
  ASSERT_EQ(editing->StopEditing(VARIANT_TRUE), S_OK);
  const auto saved = Snapshot();
  EXPECT_NE(std::find(saved.begin(), saved.end(), "N_1_JDesc: 3|5|10|0"), saved.end());
  EXPECT_NE(std::find(saved.begin(), saved.end(), "N_1_JStatus: 2|1|0|0|0"), saved.end());
}

TEST_F(LogicalNetworkEditSessionTest, FinishedOperationsAreUndoneAndRedoneRowByRow) {
  const auto before = Snapshot();
  const auto s0 = Indexes();
  ASSERT_EQ(network_->StartEditing(VARIANT_TRUE), S_OK);
  EXPECT_FALSE(HasUndos());
  ASSERT_EQ(network_->StartEditOperation(), S_OK);
  ChangeSomething(10);
  ASSERT_EQ(network_->StopEditOperation(), S_OK);
  const auto s1 = Indexes();
  ASSERT_EQ(network_->StartEditOperation(), S_OK);
  EXPECT_EQ(network_->DeleteElement(b_, 1), S_OK);
  EXPECT_EQ(network_->SetWeightValue(edge_, 2, weight_, Variant()), S_OK);
  ASSERT_EQ(network_->StopEditOperation(), S_OK);
  const auto s2 = Indexes();
  // An operation that changed nothing is no undo level.
  ASSERT_EQ(network_->StartEditOperation(), S_OK);
  ASSERT_EQ(network_->StopEditOperation(), S_OK);

  EXPECT_EQ(network_->Undo(), S_OK);
  EXPECT_EQ(Indexes(), s1);
  EXPECT_TRUE(HasRedos());
  EXPECT_EQ(network_->Undo(), S_OK);
  EXPECT_EQ(Indexes(), s0);
  EXPECT_FALSE(HasUndos());
  EXPECT_EQ(network_->Undo(), S_FALSE);
  EXPECT_EQ(network_->Redo(), S_OK);
  EXPECT_EQ(Indexes(), s1);
  EXPECT_EQ(network_->Redo(), S_OK);
  EXPECT_EQ(Indexes(), s2);
  EXPECT_EQ(network_->Redo(), S_FALSE);
  VARIANT value;
  VariantInit(&value);
  EXPECT_EQ(network_->GetWeightValue(edge_, 2, weight_, &value), S_OK);
  EXPECT_EQ(value.vt, VT_NULL);
  EXPECT_EQ(Snapshot(), before) << "the session's rows wait for its save";
  // A new operation after an undo ends the redos.
  EXPECT_EQ(network_->Undo(), S_OK);
  ASSERT_EQ(network_->StartEditOperation(), S_OK);
  AddJunction(network_.get(), 6, 1);
  ASSERT_EQ(network_->StopEditOperation(), S_OK);
  EXPECT_FALSE(HasRedos());
  const auto s3 = Indexes();
  EXPECT_EQ(network_->StopEditing(VARIANT_TRUE), S_OK);
  EXPECT_EQ(Indexes(), s3);
  const auto saved = Snapshot();
  EXPECT_NE(std::find(saved.begin(), saved.end(), "N_1_JDesc: 4|6|1|0"), saved.end());
  network_ = Reload(std::move(network_));
  ASSERT_TRUE(network_);
  EXPECT_EQ(Snapshot(), saved);
  EXPECT_EQ(Indexes(), s3);
}

TEST_F(LogicalNetworkEditSessionTest, DiscardingTheSessionUndoesEverySinceItStarted) {
  const auto before = Snapshot();
  const auto indexes = Indexes();
  ASSERT_EQ(network_->StartEditing(VARIANT_TRUE), S_OK);
  ChangeSomething(10);  // outside an operation: kept for the discard, though no undo level
  EXPECT_FALSE(HasUndos());
  for (LONG user = 20; user < 23; ++user) {
    ASSERT_EQ(network_->StartEditOperation(), S_OK);
    ChangeSomething(user);
    ASSERT_EQ(network_->StopEditOperation(), S_OK);
  }
  EXPECT_EQ(network_->Undo(), S_OK);  // undone ones are not undone twice
  ASSERT_EQ(network_->StartEditOperation(), S_OK);
  EXPECT_EQ(network_->DeleteElement(edge_, 2), S_OK);  // and the open one goes too
  EXPECT_EQ(network_->StopEditing(VARIANT_FALSE), S_OK);
  EXPECT_EQ(Snapshot(), before);
  EXPECT_EQ(Indexes(), indexes);
  LONG count = 0;
  EXPECT_EQ(network_->EdgeCount(&count), S_OK);
  EXPECT_EQ(count, 1);
  network_ = Reload(std::move(network_));
  ASSERT_TRUE(network_);
  EXPECT_EQ(Snapshot(), before);
  // Not editing: nothing to stop, no operation to start, writes not logged.
  EXPECT_EQ(network_->StopEditing(VARIANT_FALSE), S_FALSE);
  EXPECT_EQ(network_->StartEditOperation(), S_FALSE);
}

TEST_F(LogicalNetworkEditSessionTest, TheUndoDepthIsTheWorkspacesAndUndoCanBeTurnedOff) {
  struct Case {
    DWORD setting;  // 0: none, the default of 30 holds
    int operations;
    int undos;
  };
  for (const Case c : {Case{0, 32, 30}, Case{2, 4, 2}}) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kGeodatabaseSettingsKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
    if (c.setting) {
      ASSERT_EQ(RegSetValueExW(key, u"UndoRedoSize", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&c.setting),
                               sizeof c.setting),
                ERROR_SUCCESS);
    }
    ASSERT_EQ(network_->StartEditing(VARIANT_TRUE), S_OK);
    for (int i = 0; i < c.operations; ++i) {
      ASSERT_EQ(network_->StartEditOperation(), S_OK);
      AddJunction(network_.get(), 100 + LONG(c.setting), i);
      ASSERT_EQ(network_->StopEditOperation(), S_OK);
    }
    int undone = 0;
    while (network_->Undo() == S_OK) ++undone;
    EXPECT_EQ(undone, c.undos) << c.setting;
    EXPECT_EQ(network_->StopEditing(VARIANT_FALSE), S_OK);
    if (c.setting) RegDeleteValueW(key, u"UndoRedoSize");
    RegCloseKey(key);
  }
  // Started without undo, or turned off: no level is kept, yet the discard still undoes all.
  const auto before = Snapshot();
  for (const bool startWithout : {true, false}) {
    ASSERT_EQ(network_->StartEditing(startWithout ? VARIANT_FALSE : VARIANT_TRUE), S_OK);
    if (!startWithout) {
      EXPECT_EQ(network_->DisableUndoRedo(), S_OK);
    }
    ASSERT_EQ(network_->StartEditOperation(), S_OK);
    ChangeSomething(40);
    ASSERT_EQ(network_->StopEditOperation(), S_OK);
    EXPECT_FALSE(HasUndos());
    EXPECT_EQ(network_->Undo(), S_FALSE);
    EXPECT_EQ(network_->EnableUndoRedo(), S_OK);
    ASSERT_EQ(network_->StartEditOperation(), S_OK);
    AddJunction(network_.get(), 41, 1);
    ASSERT_EQ(network_->StopEditOperation(), S_OK);
    EXPECT_TRUE(HasUndos());
    EXPECT_EQ(network_->StopEditing(VARIANT_FALSE), S_OK);
    EXPECT_EQ(Snapshot(), before);
  }
}

// A write that fails (a trigger refuses the junction rows) leaves the tables, the indexes and the
// log as they were, on its own or inside the caller's transaction: an undo, which reads the indexes
// back with the first operation's rows written for the read, and the save, after which the session
// stays open. Once the rows can go in, the same undo, redo and save succeed.
TEST_F(LogicalNetworkEditSessionTest, AFailingWriteLeavesTheTablesTheIndexesAndTheLogAsTheyWere) {
  const auto before = Snapshot();
  ASSERT_EQ(network_->StartEditing(VARIANT_TRUE), S_OK);
  ASSERT_EQ(network_->StartEditOperation(), S_OK);
  ChangeSomething(10);
  ASSERT_EQ(network_->StopEditOperation(), S_OK);
  ASSERT_EQ(network_->StartEditOperation(), S_OK);
  AddJunction(network_.get(), 5, 11);
  ASSERT_EQ(network_->StopEditOperation(), S_OK);
  const auto indexes = Indexes();
  const std::string jdesc = "N_" + std::to_string(id_) + "_JDesc";
  Rows("CREATE TRIGGER KeepJunctions BEFORE INSERT ON " + jdesc + " BEGIN SELECT RAISE(ABORT, 'kept'); END");
  auto transactions = As<IWorkspaceTransactions>(workspace_);
  for (const bool outer : {false, true}) {
    SCOPED_TRACE(outer ? "inside the caller's transaction" : "on its own");
    if (outer) {
      ASSERT_EQ(transactions->StartTransaction(), S_OK);
    }
    EXPECT_TRUE(FAILED(network_->Undo()));
    EXPECT_TRUE(FAILED(network_->StopEditing(VARIANT_TRUE)));
    if (outer) {
      ASSERT_EQ(transactions->CommitTransaction(), S_OK);
    }
    EXPECT_EQ(Snapshot(), before);
    EXPECT_EQ(Indexes(), indexes);
    VARIANT_BOOL editing = VARIANT_FALSE;
    EXPECT_EQ(network_->IsBeingEdited(&editing), S_OK);
    EXPECT_EQ(editing, VARIANT_TRUE);
    EXPECT_TRUE(HasUndos());
    EXPECT_FALSE(HasRedos());
  }
  Rows("DROP TRIGGER KeepJunctions");
  EXPECT_EQ(network_->Undo(), S_OK);
  EXPECT_EQ(network_->Redo(), S_OK);
  EXPECT_EQ(Indexes(), indexes);
  EXPECT_EQ(network_->StopEditing(VARIANT_TRUE), S_OK);
  const auto saved = Snapshot();
  EXPECT_NE(std::find(saved.begin(), saved.end(), "N_1_JDesc: 4|5|11|0"), saved.end());
  network_ = Reload(std::move(network_));
  ASSERT_TRUE(network_);
  EXPECT_EQ(Indexes(), indexes);
}

// A network deleted inside its session (records, then tables) has nothing left to save: the
// session's save and discard succeed, and the other networks' tables stay.
TEST_F(LogicalNetworkEditSessionTest, ANetworkDeletedInItsSessionLeavesNothingToSave) {
  for (const bool save : {true, false}) {
    SCOPED_TRACE(save ? "saved" : "discarded");
    Network network = Make(save ? u"Saved_Net" : u"Discarded_Net");
    ASSERT_TRUE(network);
    ASSERT_EQ(network->RegisterUserClass(5, nullptr), S_OK);
    ASSERT_EQ(network->StartEditing(VARIANT_TRUE), S_OK);
    ASSERT_EQ(network->StartEditOperation(), S_OK);
    AddJunction(network.get(), 5, 1);
    ASSERT_EQ(network->StopEditOperation(), S_OK);
    EXPECT_EQ(network->DeleteClassRecords(), S_OK);
    EXPECT_EQ(network->DropDataset(), S_OK);
    EXPECT_TRUE(SUCCEEDED(network->StopEditing(save ? VARIANT_TRUE : VARIANT_FALSE))) << Utf16ToUtf8(PendingError());
  }
  EXPECT_EQ(AddJunction(network_.get(), 5, 9), 3);
}

// A model check: random operations of random changes, undos and redos from a fixed seed; the
// indexes after each step must equal those the history says, the tables must keep what was saved
// until the save, and the saved tables must give the same indexes to the file reopened.
TEST_F(LogicalNetworkEditSessionTest, RandomUndoAndRedoGiveBackTheStateTheHistorySays) {
  std::mt19937 random(4417);
  const auto before = Snapshot();
  ASSERT_EQ(network_->StartEditing(VARIANT_TRUE), S_OK);
  std::vector<std::vector<std::string>> done = {Indexes()};  // done.back() is the current state
  std::vector<std::vector<std::string>> undone;
  LONG user = 1000;
  for (int step = 0; step < 60; ++step) {
    const int action = int(random() % 4);
    if (action == 0 && done.size() > 1) {
      ASSERT_EQ(network_->Undo(), S_OK);
      undone.push_back(done.back());
      done.pop_back();
    } else if (action == 1 && !undone.empty()) {
      ASSERT_EQ(network_->Redo(), S_OK);
      done.push_back(undone.back());
      undone.pop_back();
    } else {
      ASSERT_EQ(network_->StartEditOperation(), S_OK);
      const int changes = 1 + int(random() % 3);
      for (int i = 0; i < changes; ++i) {
        LONG junctions = 0;
        network_->JunctionCount(&junctions);
        const LONG some = 1 + LONG(random() % junctions);
        VARIANT_BOOL exists = VARIANT_FALSE;
        network_->ElementExists(some, 1, &exists);
        switch (random() % 4) {
          case 0: AddJunction(network_.get(), 9, ++user); break;
          case 1:
            if (exists) AddEdge(network_.get(), 8, ++user, 0, some, a_ == some ? b_ : a_);
            break;
          case 2:
            if (exists && some != a_ && some != b_) {
              EXPECT_EQ(network_->DeleteElement(some, 1), S_OK);
            }
            break;
          default:
            if (exists) {
              EXPECT_EQ(network_->SetDisabled(some, 1, random() % 2 ? VARIANT_TRUE : VARIANT_FALSE), S_OK);
            }
            break;
        }
      }
      const bool abort = random() % 5 == 0;
      if (abort) {
        ASSERT_EQ(network_->AbortEditOperation(), S_OK);
      } else {
        ASSERT_EQ(network_->StopEditOperation(), S_OK);
        const auto now = Indexes();
        if (now != done.back()) {
          done.push_back(now);
          undone.clear();
        }
      }
    }
    ASSERT_EQ(Indexes(), done.back()) << "step " << step;
  }
  EXPECT_EQ(Snapshot(), before) << "the session's rows wait for its save";
  ASSERT_EQ(network_->StopEditing(VARIANT_TRUE), S_OK);
  // The saved tables give the same indexes to the file read afresh.
  network_ = Reload(std::move(network_));
  ASSERT_TRUE(network_);
  EXPECT_EQ(Indexes(), done.back());
}

}  // namespace
}  // namespace sqlite_test
