// Replicas on each provider: a replica of a class generated for a copy of it, registered in the
// geodatabase of the copy, is found again by name, in the registering workspace and through a fresh
// one, and lists its dataset there; the changes an edit session saved to the replicated class are
// read, with the rows they name, by another connection and by another process.
#include <algorithm>
#include <string>
#include <vector>

#include "editing/name_mapping_double.h"
#include "editing/replica_dataset_listing.h"
#include "editing/replica_generation.h"
#include "interfaces/editing.h"
#include "interfaces/provider.h"
#include "interfaces/replicas.h"
#include "ole/hand_out.h"
#include "system/text.h"
#include "test_support/provider_fixture.h"
#include "test_support/sqlite_fixture.h"
#include "wendle/bstring.h"

namespace {

using editing_test::Item;
using editing_test::Mappings;
using sqlite_test::As;
using sqlite_test::Insert;
using sqlite_test::MakeFields;
using sqlite_test::PendingError;
using sqlite_test::Take;
using test_support::ProviderTest;

class ReplicaContractTest : public ProviderTest {
 protected:
  InterfacePtr<IObjectClassSchema> CreateTable(const char16_t* name) {
    InterfacePtr<IRowTable> made;
    EXPECT_EQ(As<IWorkspaceTableAccess>(workspace_)->CreateTable(
                  BString(name), MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"NAME", kFieldTypeString, 20}}).Get(),
                  nullptr, nullptr, nullptr, made.Reset()),
              S_OK)
        << Utf16ToUtf8(PendingError());
    return As<IObjectClassSchema>(made);
  }

  static LONG ClassId(IObjectClassSchema* objectClass) {
    LONG id = -1;
    EXPECT_EQ(objectClass->ObjectClassID(&id), S_OK);
    return id;
  }

  // The replica "Harbour" of `source`, made for the copy `copy` of the workspace and registered
  // there; its ID.
  LONG RegisterHarbour(IObjectClassSchema* source, const char16_t* copy, InterfacePtr<IReplica>* made = nullptr) {
    InterfacePtr<INameMoniker> sourceName;
    EXPECT_EQ(As<IDataset>(source)->FullName(sourceName.Reset()), S_OK);
    InterfacePtr<IReplica> replica;
    EXPECT_EQ(GDBReplicationUtil::GenerateReplica(workspace_.Get(), nullptr,
                                                  Mappings({Item(sourceName.Get(), copy)}).Get(), BString(u"Harbour"),
                                                  45000.5, workspace_.Get(), nullptr, kReplicaTypeNew, replica.Reset()),
              S_OK)
        << Utf16ToUtf8(PendingError());
    LONG id = -1;
    if (replica) {
      EXPECT_EQ(As<IWorkspaceReplicas>(workspace_)->RegisterReplica(replica.Get(), &id), S_OK)
          << Utf16ToUtf8(PendingError());
    }
    if (made) *made = replica;
    return id;
  }
};

// The logged changes of the replica "Harbour" as `workspace` reads them: the replica found by name,
// each of its object classes, the change-log rows of that class and the row each names now. One
// "class|object ID|state|NAME" text per change (NAME "-" for a row no longer there), sorted; a
// failed step's text instead, so that a child process can tell it.
std::string HarbourChanges(IWorkspace* workspace) {
  InterfacePtr<IReplica> replica;
  LONG replicaId = -1;
  if (As<IWorkspaceReplicaCache>(workspace)->FindReplicaByName(BString(u"Harbour"), replica.Reset()) != S_OK ||
      !replica || replica->GetID(&replicaId) != S_OK)
    return "no replica: " + Utf16ToUtf8(PendingError());
  BaseArray<IReplicaDataset*> datasets;
  if (GDBReplicationUtil::GetReplicaObjectClasses(workspace, replicaId, datasets) != S_OK)
    return "no datasets: " + Utf16ToUtf8(PendingError());
  auto tables = As<IWorkspaceTableAccess>(workspace);
  InterfacePtr<IRowTable> log;
  if (tables->OpenTable(BString(u"GDB_ReplicaChanges"), log.Reset()) != S_OK) return "no change log";
  LONG objectField = -1, stateField = -1;
  log->FindField(BString(u"ObjectID"), &objectField);
  log->FindField(BString(u"State"), &stateField);
  std::vector<std::string> changes;
  for (IReplicaDataset* dataset : datasets) {
    BSTR name = nullptr;
    LONG classId = -1;
    dataset->GetName(&name);
    dataset->GetDatasetID(&classId);
    const std::u16string className = Take(name);
    dataset->Release();
    InterfacePtr<IRowTable> replicated;
    if (tables->OpenTable(BString(className.c_str()), replicated.Reset()) != S_OK) return "no class";
    // The log names an object class, table or feature class, by dataset type 5.
    const std::u16string where = u"ClassID = " + Utf8ToUtf16(std::to_string(classId)) + u" AND DatasetType = 5";
    InterfacePtr<IRowCursor> cursor;
    if (log->Search(sqlite_test::Filter(where.c_str()).Get(), VARIANT_FALSE, cursor.Reset()) != S_OK)
      return "no search: " + Utf16ToUtf8(PendingError());
    for (InterfacePtr<IStoredRow> row; cursor->NextRow(row.Reset()) == S_OK;) {
      Variant object, state;
      row->GetValue(objectField, &object);
      row->GetValue(stateField, &state);
      VariantChangeType(&object, &object, 0, VT_I4);
      VariantChangeType(&state, &state, 0, VT_I4);
      InterfacePtr<IStoredRow> changed;
      Variant value;
      if (replicated->GetRow(object.lVal, changed.Reset()) == S_OK) changed->GetValue(1, &value);
      SetErrorInfo(0, nullptr);
      changes.push_back(Utf16ToUtf8(className) + "|" + std::to_string(object.lVal) + "|" +
                        std::to_string(state.lVal) + "|" +
                        (value.vt == VT_BSTR ? Utf16ToUtf8(WideTextOf(value.bstrVal)) : "-"));
    }
  }
  std::sort(changes.begin(), changes.end());
  std::string text;
  for (const std::string& change : changes) text += change + "\n";
  return text;
}

TEST_P(ReplicaContractTest, AReplicaRegisteredForACopyIsFoundByNameWithItsDataset) {
  auto towns = CreateTable(u"Towns");
  auto copy = CreateTable(u"TownsCopy");
  ASSERT_TRUE(towns && copy);
  InterfacePtr<IReplica> replica;
  const LONG id = RegisterHarbour(towns.Get(), u"TownsCopy", &replica);
  ASSERT_GT(id, 0);
  InterfacePtr<IReplica> cached;
  ASSERT_EQ(As<IWorkspaceReplicaCache>(workspace_)->FindReplicaByName(BString(u"Harbour"), cached.Reset()), S_OK)
      << Utf16ToUtf8(PendingError());
  EXPECT_TRUE(cached.EqualIdentity(replica));

  InterfacePtr<IWorkspace> fresh;
  ASSERT_EQ(factory_->Open(properties_.Get(), 0, fresh.Reset()), S_OK) << Utf16ToUtf8(PendingError());
  InterfacePtr<IReplica> found;
  ASSERT_EQ(As<IWorkspaceReplicaCache>(fresh)->FindReplicaByName(BString(u"Harbour"), found.Reset()), S_OK)
      << Utf16ToUtf8(PendingError());
  LONG foundId = -1, role = 0;
  EXPECT_EQ(found->GetID(&foundId), S_OK);
  EXPECT_EQ(found->GetRole(&role), S_OK);
  EXPECT_EQ(foundId, id);
  EXPECT_EQ(role, kReplicaTypeNew);
  BaseArray<IReplicaDataset*> datasets;
  ASSERT_EQ(GDBReplicationUtil::GetReplicaObjectClasses(fresh.Get(), id, datasets), S_OK) << Utf16ToUtf8(PendingError());
  std::vector<std::string> listed;
  for (IReplicaDataset* dataset : datasets) {
    BSTR name = nullptr;
    LONG datasetId = -1;
    EXPECT_EQ(dataset->GetName(&name), S_OK);
    EXPECT_EQ(dataset->GetDatasetID(&datasetId), S_OK);
    listed.push_back(Utf16ToUtf8(Take(name)) + " " + std::to_string(datasetId));
    dataset->Release();
  }
  EXPECT_EQ(listed, std::vector<std::string>{"TownsCopy " + std::to_string(ClassId(copy.Get()))});
}

// A session saved on the replica's class, in one workspace: a second workspace (a connection of its
// own) and another process find the replica, its class, the inserted, updated and deleted objects
// and the rows the first two name, as the saving workspace does.
TEST_P(ReplicaContractTest, ASessionsChangesToAReplicatedClassAreReadByOtherConnectionsAndProcesses) {
  auto towns = CreateTable(u"Towns");
  auto copy = CreateTable(u"TownsCopy");
  ASSERT_TRUE(towns && copy);
  for (const char16_t* name : {u"north", u"south", u"east"}) Insert(As<IRowTable>(copy).Get(), {Variant(), Variant(name)});
  auto other = SecondWorkspace();
  ASSERT_TRUE(other);
  EXPECT_EQ(HarbourChanges(other.Get()).substr(0, 11), "no replica:");
  ASSERT_GT(RegisterHarbour(towns.Get(), u"TownsCopy"), 0);
  // A workspace's replicas are read once; it reads them again when asked to.
  ASSERT_EQ(As<IWorkspaceReplicaCache>(other)->RefreshReplicas(), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(HarbourChanges(other.Get()), "") << "registered, nothing logged";

  auto editing = As<IWorkspaceEditing>(workspace_);
  auto rows = As<IRowTable>(copy);
  ASSERT_EQ(editing->StartEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(editing->StartEditOperation(), S_OK);
  InterfacePtr<IStoredRow> row;
  ASSERT_EQ(rows->GetRow(1, row.Reset()), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(row->PutValue(1, Variant(u"quay")), S_OK);
  ASSERT_EQ(row->Store(), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(rows->GetRow(2, row.Reset()), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(row->Delete(), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(rows->CreateRow(row.Reset()), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(row->PutValue(1, Variant(u"pier")), S_OK);
  ASSERT_EQ(row->Store(), S_OK) << Utf16ToUtf8(PendingError());
  LONG created = -1;
  ASSERT_EQ(row->OID(&created), S_OK);
  row = nullptr;
  ASSERT_EQ(editing->StopEditOperation(), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(HarbourChanges(other.Get()), "") << "nothing logged before the save";
  ASSERT_EQ(editing->StopEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());

  const std::string expected =
      "TownsCopy|1|1|quay\nTownsCopy|2|2|-\nTownsCopy|" + std::to_string(created) + "|0|pier\n";
  EXPECT_EQ(HarbourChanges(workspace_.Get()), expected) << "the saving workspace";
  EXPECT_EQ(HarbourChanges(other.Get()), expected) << "a workspace opened before the save";
  EXPECT_EQ(InAnotherProcess(HarbourChanges), expected) << "another process";

  // Another process saves a session of its own on the class: its changes join the log, the row
  // inserted above logged as updated besides its insertion.
  EXPECT_EQ(InAnotherProcess([created](IWorkspace* workspace) {
              auto editing = As<IWorkspaceEditing>(workspace);
              InterfacePtr<IRowTable> rows;
              InterfacePtr<IStoredRow> row;
              const bool saved =
                  As<IWorkspaceTableAccess>(workspace)->OpenTable(BString(u"TownsCopy"), rows.Reset()) == S_OK &&
                  editing->StartEditing(VARIANT_FALSE) == S_OK && editing->StartEditOperation() == S_OK &&
                  rows->GetRow(created, row.Reset()) == S_OK && row->PutValue(1, Variant(u"jetty")) == S_OK &&
                  row->Store() == S_OK && rows->GetRow(3, row.Reset()) == S_OK && row->Delete() == S_OK &&
                  editing->StopEditOperation() == S_OK && editing->StopEditing(VARIANT_TRUE) == S_OK;
              return saved ? std::string("saved") : Utf16ToUtf8(PendingError());
            }),
            "saved");
  ASSERT_EQ(As<IWorkspaceReplicaCache>(other)->RefreshReplicas(), S_OK) << Utf16ToUtf8(PendingError());
  const std::string inserted = "TownsCopy|" + std::to_string(created);
  EXPECT_EQ(HarbourChanges(other.Get()), "TownsCopy|1|1|quay\nTownsCopy|2|2|-\nTownsCopy|3|2|-\n" + inserted +
                                             "|0|jetty\n" + inserted + "|1|jetty\n");
}

// What `workspace` answers about its replicas: each one it lists ("id name role date guid", sorted),
// then the replica it finds under each of `names` and `ids` ("-" for none).
std::string ReplicasOf(IWorkspace* workspace, const std::vector<const char16_t*>& names, const std::vector<LONG>& ids) {
  auto properties = [](IReplica* replica) {
    if (!replica) return std::string("-");
    LONG id = -1, role = 0;
    BSTR name = nullptr, guid = nullptr;
    DATE date = 0;
    replica->GetID(&id);
    replica->GetName(&name);
    replica->GetRole(&role);
    replica->GetReplicaDate(&date);
    replica->GetReplicaGuid(&guid);
    // The registering workspace keeps the caller's replica, with a null GUID where the stored row
    // reads an empty one.
    return std::to_string(id) + " " + (name ? Utf16ToUtf8(Take(name)) : "") + " " + std::to_string(role) + " " +
           std::to_string(date) + " " + (guid ? Utf16ToUtf8(Take(guid)) : "");
  };
  auto cache = As<IWorkspaceReplicaCache>(workspace);
  InterfacePtr<IWorkspaceReplicaEnumerator> replicas;
  if (cache->EnumReplicas(replicas.Reset()) != S_OK) return "no listing: " + Utf16ToUtf8(PendingError());
  std::vector<std::string> listed;
  for (InterfacePtr<IReplica> replica; replicas->Next(replica.Reset()) == S_OK && replica;)
    listed.push_back(properties(replica.Get()));
  std::sort(listed.begin(), listed.end());
  std::string text = "listed:";
  for (const std::string& replica : listed) text += " [" + replica + "]";
  InterfacePtr<IReplica> found;
  for (const char16_t* name : names) {
    cache->FindReplicaByName(BString(name), found.Reset());
    text += "\nby name " + Utf16ToUtf8(name) + ": " + properties(found.Get());
  }
  for (const LONG id : ids) {
    cache->FindReplicaByID(id, found.Reset());
    text += "\nby ID " + std::to_string(id) + ": " + properties(found.Get());
  }
  SetErrorInfo(0, nullptr);
  return text;
}

// Each replica call made in a transaction the caller aborts or commits: the workspace that made it
// answers about its replicas as a workspace opened afresh on the geodatabase does.
TEST_P(ReplicaContractTest, ARegistrationCallInATransactionLeavesTheReplicasAsAFreshWorkspaceReadsThem) {
  auto towns = CreateTable(u"Towns");
  ASSERT_TRUE(towns && CreateTable(u"TownsCopy"));
  enum class Call { kRegister, kAlter, kUnregister };
  const struct {
    const char* name;
    Call call;
    bool commit;
  } kCases[] = {
      {"register, aborted", Call::kRegister, false},     {"register, committed", Call::kRegister, true},
      {"alter, aborted", Call::kAlter, false},           {"alter, committed", Call::kAlter, true},
      {"unregister, aborted", Call::kUnregister, false}, {"unregister, committed", Call::kUnregister, true},
  };
  auto transactions = As<IWorkspaceTransactions>(workspace_);
  auto replicas = As<IWorkspaceReplicas>(workspace_);
  for (const auto& entry : kCases) {
    SCOPED_TRACE(entry.name);
    InterfacePtr<IReplica> replica;
    LONG id = -1;
    if (entry.call != Call::kRegister) {
      id = RegisterHarbour(towns.Get(), u"TownsCopy", &replica);
      ASSERT_GT(id, 0);
    }
    ASSERT_EQ(transactions->StartTransaction(), S_OK) << Utf16ToUtf8(PendingError());
    switch (entry.call) {
      case Call::kRegister:
        id = RegisterHarbour(towns.Get(), u"TownsCopy", &replica);
        break;
      case Call::kAlter:
        ASSERT_EQ(As<IReplicaSetup>(replica)->SetName(BString(u"Quay")), S_OK);
        ASSERT_EQ(As<IReplicaSetup>(replica)->SetReplicaDate(46000.25), S_OK);
        EXPECT_EQ(replicas->AlterReplica(replica.Get()), S_OK) << Utf16ToUtf8(PendingError());
        break;
      case Call::kUnregister:
        EXPECT_EQ(replicas->UnregisterReplica(replica.Get()), S_OK) << Utf16ToUtf8(PendingError());
        break;
    }
    ASSERT_EQ(entry.commit ? transactions->CommitTransaction() : transactions->AbortTransaction(), S_OK)
        << Utf16ToUtf8(PendingError());
    auto fresh = SecondWorkspace();
    ASSERT_TRUE(fresh);
    const std::vector<const char16_t*> names{u"Harbour", u"Quay"};
    EXPECT_EQ(ReplicasOf(workspace_.Get(), names, {id}), ReplicasOf(fresh.Get(), names, {id}));

    // The next case starts with no replica stored, whatever this one left in the held workspace.
    ASSERT_EQ(As<IWorkspaceReplicaCache>(workspace_)->RefreshReplicas(), S_OK) << Utf16ToUtf8(PendingError());
    InterfacePtr<IReplica> left;
    while (As<IWorkspaceReplicaCache>(workspace_)->FindReplicaByID(id, left.Reset()) == S_OK && left)
      ASSERT_EQ(replicas->UnregisterReplica(left.Get()), S_OK) << Utf16ToUtf8(PendingError());
  }
}

KESTRUM_FOR_EACH_PROVIDER(ReplicaContractTest);

}  // namespace
