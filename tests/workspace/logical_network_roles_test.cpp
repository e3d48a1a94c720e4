// The dataset roles of a stored logical network, through the provider on a real file: the creation
// parameters and keyword as stored, deletion in its two steps (records, then tables) and the marks
// it leaves, the in-memory indexes read again, version registration refused, schema locks taken on
// the network's name, the optional extension, the weight associations read back by weight and by
// table, and classes removed within schema batches.
#include <string>
#include <vector>

#include "interfaces/classes.h"
#include "interfaces/datasets.h"
#include "logicalnet/logicalnet_codes.h"
#include "workspace/stored_logical_network_fixture.h"

namespace sqlite_test {
namespace {

// Drives a stored logical network through its dataset roles and checks each step twice: by the
// object's own answers, and by SQL run on the file with Rows. The split matters because the object
// keeps indexes and marks in memory, which can differ from the tables until it reads them again.
// Tests that must prove something was stored therefore go through Reload, or through Reopen and
// OpenNetwork. Record tables such as GDB_Networks are shared by the networks and keyed by network
// ID, while each network also has tables of its own named N_, its ID and a suffix.
class LogicalNetworkRolesTest : public StoredLogicalNetworkTest {
 protected:
  // Whether the network answers interface I.
  template <class I>
  static bool Answers(StoredLogicalNetwork* network) {
    I* role = nullptr;
    // Any answer other than S_OK counts as a missing role. The reference a successful query hands
    // out is given back at once, so probing leaves the network's reference count as it was.
    if (network->QueryInterface(uuidof<I>(), reinterpret_cast<void**>(&role)) != S_OK) return false;
    role->Release();
    return true;
  }
  // The (weight ID, table, field) texts an association list hands out.
  static std::vector<std::string> Associations(IUnknown* list) {
    std::vector<std::string> entries;
    IEnumWeightAssociation* associations = nullptr;
    EXPECT_EQ(list->QueryInterface(IID_IEnumWeightAssociation, reinterpret_cast<void**>(&associations)), S_OK);
    // A list without the enumerator interface is recorded as a failure above and gives an empty
    // result, so the calling test goes on instead of using a null pointer.
    if (!associations) return entries;
    LONG weight = -1;
    BSTR table = nullptr, field = nullptr;
    while (associations->Next(&weight, &table, &field) == S_OK)
      entries.push_back(std::to_string(weight) + " " + Utf16ToUtf8(Take(table)) + "." + Utf16ToUtf8(Take(field)));
    // The call to Next that ends the loop must also clear its outputs. Because weight starts at
    // -1, finding 0 after an empty list proves that this call wrote to it.
    EXPECT_EQ(weight, 0);
    EXPECT_EQ(table, nullptr);
    associations->Release();
    return entries;
  }
};

TEST_F(LogicalNetworkRolesTest, CreationParametersAndTheKeywordAreStored) {
  struct Case {
    Variant indexType, normalized;
    HRESULT answer;
    std::string stored;  // IndexType|Normalized
  };
  // An index type of -1 or an empty variant is stored as 0, and a normalized value of -1 also
  // becomes 0, while 3 is kept as given. A double is accepted and stored as a whole number, so 1.0
  // reads back as 1. Text in place of the index type refuses the whole creation.
  const Case cases[] = {{Variant(-1), Variant(3), S_OK, "0|3"},
                        {Variant(), Variant(-1), S_OK, "0|0"},
                        {Variant(5), Variant(1.0), S_OK, "5|1"},
                        {Variant(u"x"), Variant(1), E_INVALIDARG, ""}};
  auto networks = As<ILogicalNetworkContainer>(workspace_);
  int number = 0;
  for (const Case& c : cases) {
    // One digit is appended per case, giving Net0 to Net3, so this naming holds for at most ten
    // cases.
    const std::u16string name = u"Net" + std::u16string(1, char16_t(u'0' + number++));
    InterfacePtr<IDataset> made;
    EXPECT_EQ(networks->CreateLogicalNetwork(BString(name.c_str()), 1, c.indexType, BString(u"DEFAULTS"), c.normalized,
                                             made.Reset()),
              c.answer);
    const auto stored =
        Rows("SELECT IndexType, Normalized FROM GDB_Networks WHERE Name = '" + Utf16ToUtf8(name) + "'");
    // A refused creation must leave no row under its name, so the expected result is then an empty
    // list.
    EXPECT_EQ(stored, c.answer == S_OK ? std::vector<std::string>{c.stored} : std::vector<std::string>{});
  }
  // The keyword sits in Props beside the counters, and the network still loads from a fresh workspace.
  const auto id = Rows("SELECT ID FROM GDB_Networks WHERE Name = 'Net0'");
  ASSERT_EQ(id.size(), 1u);
  // Each text is PROPERTY|VALUE|TEXTVALUE. The keyword's row, property 4, carries it in the text
  // column with a VALUE of 0, whereas properties 1 and 2 hold numbers and a NULL text.
  EXPECT_EQ(Rows("SELECT PROPERTY, VALUE, TEXTVALUE FROM N_" + id[0] + "_Props ORDER BY PROPERTY"),
            (std::vector<std::string>{"1|0|NULL", "2|0|NULL", "4|0|DEFAULTS"}));
  Reopen();
  Network opened;
  EXPECT_EQ(OpenNetwork(u"Net0", 1, &opened), S_OK);
  // An empty keyword stores no row.
  InterfacePtr<IDataset> plain;
  ASSERT_EQ(networks->CreateDefaultLogicalNetwork(BString(u"Plain"), 1, Variant(), plain.Reset()), S_OK);
  const auto plainId = Rows("SELECT ID FROM GDB_Networks WHERE Name = 'Plain'");
  // Net0 had three rows here. CreateDefaultLogicalNetwork takes no keyword argument, so property 4
  // is absent and two remain.
  EXPECT_EQ(Rows("SELECT COUNT(*) FROM N_" + plainId.at(0) + "_Props"), std::vector<std::string>{"2"});
}

TEST_F(LogicalNetworkRolesTest, DeletionRemovesTheRecordsThenTheTablesOfThisNetworkOnly) {
  Network keep = Make(u"Gas_Net");
  Network network = Make();
  LONG id = 0, keepId = 0;
  network->ID(&id);
  keep->ID(&keepId);
  // Both networks get one class, one weight and one association, so a delete that ignored the
  // network ID would show as Gas_Net's counts falling from 1 to 0.
  for (StoredLogicalNetwork* each : {keep.get(), network.get()}) {
    ASSERT_EQ(each->RegisterUserClass(12, nullptr), S_OK);
    LONG weight = -1;
    ASSERT_EQ(each->AddWeight(BString(u"Length"), 4, 0, &weight), S_OK);
    ASSERT_EQ(each->AddWeightAssociation(weight, BString(u"Mains"), BString(u"LEN")), S_OK);
    AddJunction(each, 12, 1);
  }
  VARIANT_BOOL flag = VARIANT_FALSE;
  EXPECT_EQ(network->CanDelete(&flag), S_OK);
  EXPECT_EQ(flag, VARIANT_TRUE);
  LONG datasetId = 0;
  EXPECT_EQ(network->DatasetID(&datasetId), S_OK);
  EXPECT_EQ(datasetId, id);
  const std::string ids = std::to_string(id), keepIds = std::to_string(keepId);
  const auto count = [&](const std::string& table, const std::string& column, const std::string& value) {
    return Rows("SELECT COUNT(*) FROM " + table + " WHERE " + column + " = " + value).at(0);
  };
  // The underscore is a wildcard in LIKE, hence the escapes. Without them the pattern for network
  // 1, N_1_%, would also match a table such as N_12_Props, which belongs to network 12.
  const auto tables = [&](const std::string& network) {
    return Rows("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name LIKE 'N\\_" + network +
                "\\_%' ESCAPE '\\'")
        .at(0);
  };
  EXPECT_EQ(tables(ids), "12");

  // The first step takes the class, weight and association rows and the network's own GDB_Networks
  // row together. It also marks the object deleted, which turns CanDelete to false.
  EXPECT_EQ(network->DeleteClassRecords(), S_OK);
  for (const char* table : {"GDB_NetClasses", "GDB_NetWeights", "GDB_NetWeightAsocs"}) {
    EXPECT_EQ(count(table, "NetworkID", ids), "0") << table;
    EXPECT_EQ(count(table, "NetworkID", keepIds), "1") << table;
  }
  EXPECT_EQ(count("GDB_Networks", "ID", ids), "0");
  EXPECT_EQ(network->IsDeleted(&flag), S_OK);
  EXPECT_EQ(flag, VARIANT_TRUE);
  EXPECT_EQ(network->CanDelete(&flag), S_OK);
  EXPECT_EQ(flag, VARIANT_FALSE);
  EXPECT_EQ(network->DeleteClassRecords(), LOGICALNET_E_DELETED);
  // The name is no longer recorded: opening it fails, and the component no longer offers the object.
  Network opened;
  EXPECT_EQ(OpenNetwork(u"Water_Net", 1, &opened), E_INVALIDARG);
  EXPECT_FALSE(opened);
  EXPECT_EQ(tables(ids), "12");  // the tables wait for the second step

  // The mark left by the first step does not block the drop, since the two steps are meant to
  // follow each other. A second drop is refused, and so is reading the indexes again once the
  // tables are gone.
  EXPECT_EQ(network->DropDataset(), S_OK);
  EXPECT_EQ(tables(ids), "0");
  EXPECT_EQ(tables(keepIds), "12");
  EXPECT_EQ(network->DropDataset(), LOGICALNET_E_DELETED);
  EXPECT_EQ(network->DiscardCachedRows(), LOGICALNET_E_DELETED);

  // Marking deletes nothing in the file.
  EXPECT_EQ(keep->MarkDeleted(), S_OK);
  EXPECT_EQ(keep->MarkDeleted(), LOGICALNET_E_DELETED);
  EXPECT_EQ(keep->IsDeleted(&flag), S_OK);
  EXPECT_EQ(flag, VARIANT_TRUE);
  EXPECT_EQ(count("GDB_Networks", "ID", keepIds), "1");
  // The mark lives in the object and not in the file. Letting go of the object and reopening the
  // workspace makes the next open read the stored rows, where Gas_Net is still intact.
  keep.reset();
  Reopen();
  EXPECT_EQ(OpenNetwork(u"Gas_Net", 1, &opened), S_OK);
}

TEST_F(LogicalNetworkRolesTest, DiscardingTheIndexesReadsTheTablesAgain) {
  Network network = Make();
  const LONG a = AddJunction(network.get(), 5, 1);
  LONG id = 0;
  network->ID(&id);
  const std::string props = "N_" + std::to_string(id) + "_Props";
  // The row is changed by SQL, past the network object, so its look-ups go on answering user 1
  // until the indexes are discarded.
  Rows("UPDATE N_" + std::to_string(id) + "_JDesc SET USERID = 77 WHERE EID = " + std::to_string(a));
  LONG classId = 0, userId = 0, subId = 0;
  EXPECT_EQ(network->ElementOwner(a, 1, &classId, &userId, &subId), S_OK);
  EXPECT_EQ(userId, 1);  // the indexes hold what was read
  EXPECT_EQ(network->DiscardCachedRows(), S_OK);
  EXPECT_EQ(network->ElementOwner(a, 1, &classId, &userId, &subId), S_OK);
  EXPECT_EQ(userId, 77);
  // Rows out of range: refused, and the indexes stay as they were.
  Rows("UPDATE " + props + " SET VALUE = -5 WHERE PROPERTY = 1");
  // A failed re-read must not leave the indexes empty or half replaced: the junction count stays 1
  // and the owner stays 77, the values from the last good read.
  EXPECT_EQ(network->DiscardCachedRows(), E_UNEXPECTED);
  LONG junctions = 0;
  EXPECT_EQ(network->JunctionCount(&junctions), S_OK);
  EXPECT_EQ(junctions, 1);
  EXPECT_EQ(network->ElementOwner(a, 1, &classId, &userId, &subId), S_OK);
  EXPECT_EQ(userId, 77);
}

TEST_F(LogicalNetworkRolesTest, VersionRegistrationIsRefusedAndItsFlagKeptInProps) {
  Network network = Make();
  LONG id = 0;
  network->ID(&id);
  const std::string props = "SELECT PROPERTY, VALUE FROM N_" + std::to_string(id) + "_Props ORDER BY PROPERTY";
  InterfacePtr<IUnknown> state;
  ASSERT_EQ(network->StateObject(state.Reset()), S_OK);
  EXPECT_TRUE(As<IWorkspace>(state).EqualIdentity(workspace_));
  // The flag starts as true so that a false answer shows the call really wrote it.
  VARIANT_BOOL flag = VARIANT_TRUE;
  EXPECT_EQ(network->IsRegisteredAsVersioned(&flag), S_OK);
  EXPECT_EQ(flag, VARIANT_FALSE);
  const auto before = Rows(props);
  EXPECT_EQ(network->RegisterAsVersioned(VARIANT_TRUE), LOGICALNET_E_NOTVERSIONABLE);
  EXPECT_EQ(Rows(props), before);
  EXPECT_EQ(network->RegisterAsVersioned(VARIANT_FALSE), S_OK);
  // Registering as not versioned is accepted and adds property 3 with the value 0, taking Props
  // from two rows to three. The refused request above wrote nothing.
  EXPECT_EQ(Rows(props), (std::vector<std::string>{"1|0", "2|0", "3|0"}));
  EXPECT_EQ(network->RegisterAsVersioned(VARIANT_FALSE), S_OK);  // already so: nothing written
  EXPECT_EQ(Rows(props).size(), 3u);
  network = Reload(std::move(network));
  ASSERT_TRUE(network);
  flag = VARIANT_TRUE;
  EXPECT_EQ(network->IsVersioned(&flag), S_OK);
  EXPECT_EQ(flag, VARIANT_FALSE);
}

TEST_F(LogicalNetworkRolesTest, SchemaLocksAreTheWorkspacesOnTheNetworksName) {
  Network network = Make();
  // A second workspace on the same file is needed because the conflict under test is between two
  // holders of the same name.
  auto other = OpenApart(path_);
  auto otherLocks = As<IClassSchemaLocks>(other);
  ASSERT_EQ(network->ChangeSchemaLock(kSchemaLockExclusive), S_OK);
  InterfacePtr<IEnumSchemaLockInfo> locks;
  ASSERT_EQ(network->CurrentSchemaLocks(locks.Reset()), S_OK);
  InterfacePtr<ISchemaLockInfo> info;
  ASSERT_EQ(locks->Next(info.Reset()), S_OK);
  LONG type = 0;
  EXPECT_EQ(info->LockType(&type), S_OK);
  EXPECT_EQ(type, kSchemaLockExclusive);
  // Another workspace on the file cannot take the name while it is held exclusively.
  EXPECT_TRUE(FAILED(otherLocks->AcquireSchemaLock(BString(u"Water_Net"), kSchemaLockShared)));
  // The lock goes from exclusive to shared without a release in between, after which the other
  // workspace can hold a shared lock beside it.
  ASSERT_TRUE(SUCCEEDED(network->ChangeSchemaLock(kSchemaLockShared)));
  EXPECT_TRUE(SUCCEEDED(otherLocks->AcquireSchemaLock(BString(u"Water_Net"), kSchemaLockShared)));
  otherLocks->ReleaseSchemaLock(BString(u"Water_Net"));
  // The test control can hide the role (and the extension's), as a network whose component lacks it.
  EXPECT_EQ(network->HideRole(1, VARIANT_TRUE), S_OK);
  EXPECT_FALSE(Answers<ISchemaLockControl>(network.get()));
  EXPECT_EQ(network->HideRole(1, VARIANT_FALSE), S_OK);
  EXPECT_TRUE(Answers<ISchemaLockControl>(network.get()));
}

TEST_F(LogicalNetworkRolesTest, TheOptionalExtensionIsKeptAndHandedOut) {
  Network network = Make();
  InterfacePtr<IUnknown> extension;
  EXPECT_EQ(network->Extension(extension.Reset()), S_FALSE);
  EXPECT_FALSE(extension);
  EXPECT_EQ(network->Extension(nullptr), E_POINTER);
  // Make's reference is handed over by release() without being dropped, and InterfacePtr adds
  // another, so the extra one is given back below. The cast goes through IDataset to choose which
  // of the object's interface bases supplies the IUnknown.
  InterfacePtr<IUnknown> kept(static_cast<IUnknown*>(static_cast<IDataset*>(Make(u"Other").release())));
  kept->Release();  // the InterfacePtr took its own reference
  EXPECT_EQ(network->SetExtension(kept.Get()), S_OK);
  EXPECT_EQ(network->Extension(extension.Reset()), S_OK);
  EXPECT_EQ(extension.Get(), kept.Get());
  EXPECT_EQ(network->SetExtension(nullptr), S_OK);
  // With no extension set the answer is S_FALSE and the output is cleared, even though the
  // variable held the earlier extension before the call.
  EXPECT_EQ(network->Extension(extension.Reset()), S_FALSE);
  EXPECT_FALSE(extension);
  EXPECT_EQ(network->HideRole(2, VARIANT_TRUE), S_OK);
  EXPECT_FALSE(Answers<IOptionalDatasetExtension>(network.get()));
  // Role 1 is the schema lock control and role 2 the extension; 3 names neither and is refused.
  EXPECT_EQ(network->HideRole(3, VARIANT_TRUE), E_INVALIDARG);
}

TEST_F(LogicalNetworkRolesTest, WeightAssociationsComeBackByWeightAndByTable) {
  Network network = Make();
  LONG length = -1, phases = -1;
  ASSERT_EQ(network->AddWeight(BString(u"Length"), 4, 0, &length), S_OK);
  ASSERT_EQ(network->AddWeight(BString(u"Phases"), 1, 3, &phases), S_OK);
  ASSERT_EQ(network->AddWeightAssociation(length, BString(u"Mains"), BString(u"LEN")), S_OK);
  ASSERT_EQ(network->AddWeightAssociation(phases, BString(u"Mains"), BString(u"PH")), S_OK);
  ASSERT_EQ(network->AddWeightAssociation(length, BString(u"Services"), BString(u"SLEN")), S_OK);
  // The first pass reads associations as they were added in this session, the second as loaded
  // from the file after Reload. Both must give the same entries in the same order.
  for (int pass = 0; pass < 2; ++pass) {
    InterfacePtr<IUnknown> list;
    ASSERT_EQ(network->WeightFieldAssociations(length, list.Reset()), S_OK);
    EXPECT_EQ(Associations(list.Get()), (std::vector<std::string>{"0 Mains.LEN", "0 Services.SLEN"}));
    // The table name is matched without regard to case: MAINS finds the rows added for Mains, and
    // the entries keep the spelling they were added with.
    ASSERT_EQ(network->WeightAssociationsOfTable(BString(u"MAINS"), list.Reset()), S_OK);
    EXPECT_EQ(Associations(list.Get()), (std::vector<std::string>{"0 Mains.LEN", "1 Mains.PH"}));
    // A table without associations gives S_OK and an empty list. An unknown weight is an error
    // instead: the IDs here are 0 and 1, so 2 is refused and the list pointer comes back null.
    ASSERT_EQ(network->WeightAssociationsOfTable(BString(u"Hydrants"), list.Reset()), S_OK);
    EXPECT_EQ(Associations(list.Get()), std::vector<std::string>{});
    EXPECT_EQ(network->WeightFieldAssociations(2, list.Reset()), E_INVALIDARG);
    EXPECT_FALSE(list);
    network = Reload(std::move(network));
    ASSERT_TRUE(network);
  }
}

TEST_F(LogicalNetworkRolesTest, ClassesAreRemovedWithinSchemaBatches) {
  Network network = Make();
  LONG id = 0;
  network->ID(&id);
  ASSERT_EQ(network->Begin(), S_OK);
  ASSERT_EQ(network->RegisterUserClass(12, nullptr), S_OK);
  ASSERT_EQ(network->RegisterUserClass(14, nullptr), S_OK);
  ASSERT_EQ(network->SetEnabledField(14, BString(u"Enabled")), S_OK);
  EXPECT_EQ(network->End(), S_OK);
  EXPECT_EQ(network->End(), S_FALSE);  // no batch open
  EXPECT_EQ(network->Begin(), S_OK);
  // Class 12 was registered in an earlier batch that has already ended, so this removes a class
  // that is already stored.
  EXPECT_EQ(network->RemoveUserClass(12), S_OK);
  EXPECT_EQ(network->RemoveUserClass(12), S_FALSE);  // not registered any more
  EXPECT_EQ(network->End(), S_OK);
  // The same checks run on the live object and on the reloaded one. Element classes are indexed
  // from 0, so with 12 removed, class 14 is at position 0, and asking for the enabled field of 12
  // is an error.
  const auto check = [&](StoredLogicalNetwork* each) {
    LONG count = -1, classId = 0;
    EXPECT_EQ(each->ElementClassCount(&count), S_OK);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(each->ElementClassID(0, &classId), S_OK);
    EXPECT_EQ(classId, 14);
    BSTR field = nullptr;
    EXPECT_EQ(each->EnabledFieldName(12, &field), E_INVALIDARG);
  };
  check(network.get());
  EXPECT_EQ(Rows("SELECT ClassID FROM GDB_NetClasses WHERE NetworkID = " + std::to_string(id)),
            std::vector<std::string>{"14"});
  network = Reload(std::move(network));
  ASSERT_TRUE(network);
  check(network.get());
}

}  // namespace
}  // namespace sqlite_test
