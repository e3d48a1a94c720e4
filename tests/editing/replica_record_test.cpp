// GDB_Replicas rows on real geodatabase files: rows from each writer read back through a plain
// SQLite connection and through both readers in a reopened workspace, a rewrite that keeps the
// stored description, deletes, names with quotes and a blob of another class.
#include <string>
#include <vector>

#include "com/class_ids.h"
#include "com/error_codes.h"
#include "datasets/name_streams.h"
#include "editing/replica_records.h"
#include "interfaces/replication.h"
#include "test_support/sqlite_fixture.h"
#include "wendle/persistence.h"

namespace editing_test {
namespace {

using sqlite_test::As;
using sqlite_test::Create;
using sqlite_test::PlainConnection;
using sqlite_test::Take;
using namespace GDBReplicationUtil;

// Each test makes its objects through the class table, writes rows with the GDBReplicationUtil
// functions and looks at the result from two sides: a separate plain SQLite connection shows the
// raw columns, and the two readers show what a reopened workspace makes of them. Reopening between
// write and read makes the file, and not objects still in memory, the source of the answers. The
// helpers give a description with a telling kind code and a replica already linked to the
// workspace, since the replica writer takes its workspace from the replica itself.
class ReplicaRecordTest : public sqlite_test::SqliteTest {
 protected:
  // A description of kind code 7, to tell it apart when it comes back.
  static InterfacePtr<IReplicaDescription> Description(LONG kindCode = 7) {
    auto description = Create<IReplicaDescription>(CLSID_ReplicaDescription);
    EXPECT_EQ(description->SetKindCode(kindCode), S_OK);
    return description;
  }

  // A replica linked to the open workspace.
  InterfacePtr<IReplicaSetup> NewReplica(const char16_t* name, LONG role = kReplicaTypeNew) {
    // No parent is set here, so the replica keeps its initial parent ID of -1 and the rows written
    // from it show -1 under ParentID.
    auto replica = Create<IReplicaSetup>(CLSID_Replica);
    EXPECT_EQ(replica->SetName(BString(name)), S_OK);
    EXPECT_EQ(replica->SetOwner(BString(u"keeper")), S_OK);
    EXPECT_EQ(replica->SetVersion(BString(u"v1")), S_OK);
    EXPECT_EQ(replica->SetRole(role), S_OK);
    EXPECT_EQ(replica->SetReplicaDate(45000.25), S_OK);
    EXPECT_EQ(replica->SetReplicaGuid(BString(u"{0AB}")), S_OK);
    // WriteReplicaRecord has no workspace argument and finds it through this link; without the
    // link it answers E_NOINTERFACE.
    EXPECT_EQ(As<IReplicaContext>(replica)->SetWorkspace(workspace_.Get()), S_OK);
    return replica;
  }

  // The stored rows as another program reads them.
  std::vector<std::string> Rows(const char* columns =
                                    "ID, Name, Owner, Version, ParentID, RepGuid, RepCInfo, Role, "
                                    "DefQuery IS NULL") {
    // SQLite gives 1 or 0 for "DefQuery IS NULL", which lets the rows show whether a blob is
    // stored without comparing its bytes. Ordering by ID keeps the expected lists stable.
    PlainConnection plain(path_);
    return plain.Rows(std::string("SELECT ") + columns + " FROM GDB_Replicas ORDER BY ID");
  }

  static LONG KindCodeOf(IUnknown* description) {
    LONG code = 0;
    EXPECT_EQ(As<IReplicaDescription>(description)->GetKindCode(&code), S_OK);
    return code;
  }
};

TEST_F(ReplicaRecordTest, ReplicaRowStoresTheTablePartAndTheLowSixteenBitsOfTheType) {
  // 65537 is 65536 + 1, so its low sixteen bits are 1, the value expected in the Role column and
  // from the reader. Of the three-part name the last part, Sync, goes into the row, and the read
  // below must ask for that part.
  auto replica = NewReplica(u"db.owner.Sync", 65537);
  ASSERT_EQ(replica->SetDescription(Description().Get()), S_OK);
  LONG id = -1;
  ASSERT_EQ(WriteReplicaRecord(As<IReplica>(replica).Get(), &id), S_OK);
  EXPECT_EQ(id, 1);
  // RepCInfo is NULL because no connection was set, and the closing 0 says that DefQuery holds a
  // blob.
  EXPECT_EQ(Rows(), (std::vector<std::string>{"1|Sync|keeper|v1|-1|{0AB}|NULL|1|0"}));

  Reopen();
  // The start values differ from the stored 1, -1 and 1, so an out value the reader failed to
  // write would show up.
  LONG readId = 0, parentId = 0, type = 0;
  DATE date = 0;
  BSTR owner = nullptr, version = nullptr, guid = nullptr;
  InterfacePtr<IUnknown> description, connection;
  ASSERT_EQ(ReadReplicaRecord(workspace_.Get(), BString(u"Sync"), &readId, &owner, &version, &parentId, &date,
                              description.Reset(), &guid, connection.Reset(), &type),
            S_OK);
  EXPECT_EQ(readId, 1);
  EXPECT_EQ(Take(owner), u"keeper");
  EXPECT_EQ(Take(version), u"v1");
  EXPECT_EQ(Take(guid), u"{0AB}");
  EXPECT_EQ(parentId, -1);
  EXPECT_EQ(date, 45000.25);
  EXPECT_EQ(type, 1);
  ASSERT_TRUE(description);
  EXPECT_EQ(KindCodeOf(description.Get()), 7) << "the description restored";
  // A NULL RepCInfo is no error: the reader answers S_OK and hands back a null connection.
  EXPECT_FALSE(connection);

  BSTR name = nullptr;
  InterfacePtr<IUnknown> blob;
  // Out pointers the caller doesn't need may be null. Unlike the reader by name, this one hands
  // the description back as the raw stream.
  ASSERT_EQ(ReadReplicaRecordByID(workspace_.Get(), 1, &name, nullptr, nullptr, nullptr, nullptr, blob.Reset(), nullptr,
                                  nullptr, nullptr),
            S_OK);
  EXPECT_EQ(Take(name), u"Sync");
  ASSERT_TRUE(blob);
  // The blob is the class ID, a 32-bit 1 and then the object's own saved bytes. The comparison
  // works because a fresh Description() has the same kind code, 7, as the one that was written.
  auto expected =
      names_test::Layout().Guid(CLSID_ReplicaDescription).Value(int32_t(1)).Raw(names_test::SavedBytes(Description()));
  EXPECT_EQ(names_test::BytesOf(As<IStream>(blob).Get()), expected.bytes()) << "the stored blob, not restored";
}

// The two writers that take loose values instead of a replica object. The parent goes first,
// because the ID it hands back becomes the child's ParentID.
TEST_F(ReplicaRecordTest, ParentAndChildRowsFillTheirDefaults) {
  LONG parent = -1, child = -1;
  // Up is passed once, as the name, yet the row holds it as Name and as Version. ParentID becomes
  // -1, as a parent has none.
  ASSERT_EQ(WriteParentReplicaRecord(workspace_.Get(), Description().Get(), BString(u"Up"), 44000.0, nullptr, &parent,
                                     nullptr, -1),
            S_OK);
  // This writer is given no description, so DefQuery is NULL in the row, shown as the closing 1.
  // Its version, edits, is stored as passed and not replaced by the name.
  ASSERT_EQ(WriteChildReplicaRecord(workspace_.Get(), BString(u"Down"), parent, 44001.0, workspace_.Get(), &child,
                                    BString(u"edits"), kReplicaTypeNew),
            S_OK);
  // The provider stores a null text as an empty one.
  EXPECT_EQ(Rows("ID, Name, Version, ParentID, RepGuid, Role, DefQuery IS NULL"),
            (std::vector<std::string>{"1|Up|Up|-1||-1|0", "2|Down|edits|1||4|1"}));
  Reopen();
  LONG type = 0;
  InterfacePtr<IUnknown> description;
  ASSERT_EQ(ReadReplicaRecordByID(workspace_.Get(), 1, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                  nullptr, &type),
            S_OK);
  // The low sixteen bits of -1 are 0xFFFF, which is 65535 when taken as unsigned; the value must
  // keep its sign on the way in and out.
  EXPECT_EQ(type, -1) << "a stored -1 reads back as -1";
  ASSERT_EQ(ReadReplicaRecord(workspace_.Get(), BString(u"Down"), nullptr, nullptr, nullptr, nullptr, nullptr,
                              description.Reset(), nullptr, nullptr, nullptr),
            S_OK);
  EXPECT_FALSE(description) << "a NULL DefQuery";
  ASSERT_EQ(ReadReplicaRecordByID(workspace_.Get(), 2, nullptr, nullptr, nullptr, nullptr, nullptr, description.Reset(),
                                  nullptr, nullptr, nullptr),
            S_OK);
  EXPECT_FALSE(description);
}

// Altering rewrites the row in place but treats a missing description as "leave the blob alone",
// so a caller that never loaded the description can't wipe it.
TEST_F(ReplicaRecordTest, AlterKeepsTheStoredDescriptionWhenTheReplicaHasNone) {
  auto replica = NewReplica(u"Sync");
  ASSERT_EQ(replica->SetDescription(Description(9).Get()), S_OK);
  LONG id = -1;
  ASSERT_EQ(WriteReplicaRecord(As<IReplica>(replica).Get(), &id), S_OK);
  // AlterReplicaRecord finds the row by the replica's ID, so the replica has to carry the ID that
  // the write handed back.
  ASSERT_EQ(As<IReplicaContext>(replica)->AssignID(id), S_OK);
  ASSERT_EQ(replica->SetDescription(nullptr), S_OK);
  ASSERT_EQ(replica->SetOwner(BString(u"heir")), S_OK);
  ASSERT_EQ(replica->SetName(BString(u"Renamed")), S_OK);
  ASSERT_EQ(AlterReplicaRecord(workspace_.Get(), As<IReplica>(replica).Get()), S_OK);
  // The row is still number 1 with the new name and owner. The final 0 shows that DefQuery
  // survived, and the kind code 9 read below shows that it is the same description.
  EXPECT_EQ(Rows(), (std::vector<std::string>{"1|Renamed|heir|v1|-1|{0AB}|NULL|4|0"}));
  Reopen();
  InterfacePtr<IUnknown> description;
  ASSERT_EQ(ReadReplicaRecord(workspace_.Get(), BString(u"Renamed"), nullptr, nullptr, nullptr, nullptr, nullptr,
                              description.Reset(), nullptr, nullptr, nullptr),
            S_OK);
  ASSERT_TRUE(description);
  EXPECT_EQ(KindCodeOf(description.Get()), 9);

  auto stranger = NewReplica(u"Nowhere");
  // The table holds row 1 alone, so an update for ID 42 matches nothing, which counts as a failure
  // and doesn't insert a row.
  ASSERT_EQ(stranger->SetID(42), S_OK);
  EXPECT_EQ(AlterReplicaRecord(workspace_.Get(), As<IReplica>(stranger).Get()), E_FAIL) << "no row of that ID";
  // The writer misses the workspace on the replica, while AlterReplicaRecord misses it in its own
  // argument; both give the same code.
  auto unlinked = Create<IReplica>(CLSID_Replica);
  EXPECT_EQ(WriteReplicaRecord(unlinked.Get(), nullptr), E_NOINTERFACE) << "a replica without workspace";
  EXPECT_EQ(AlterReplicaRecord(nullptr, unlinked.Get()), E_NOINTERFACE);
  EXPECT_EQ(Rows("COUNT(*)"), (std::vector<std::string>{"1"}));
}

TEST_F(ReplicaRecordTest, DeleteRefusesNegativeIdsAndRemovesOnlyItsRow) {
  // The rows get the IDs 1 for A and 2 for B, on which the deletes below rely.
  for (const char16_t* name : {u"A", u"B"})
    ASSERT_EQ(WriteParentReplicaRecord(workspace_.Get(), nullptr, BString(name), 1.0, nullptr, nullptr, nullptr, 2),
              S_OK);
  // The ID is checked before the workspace: -1 gives E_UNEXPECTED even with a null workspace,
  // while the valid ID 2 with a null workspace gets as far as E_NOINTERFACE.
  EXPECT_EQ(DeleteReplicaRecord(workspace_.Get(), -1), E_UNEXPECTED);
  EXPECT_EQ(DeleteReplicaRecord(nullptr, -1), E_UNEXPECTED) << "before the workspace is asked";
  EXPECT_EQ(DeleteReplicaRecord(workspace_.Get(), 0), S_OK) << "no row of ID 0 is no error";
  EXPECT_EQ(DeleteReplicaRecord(workspace_.Get(), 1), S_OK);
  EXPECT_EQ(Rows("ID, Name"), (std::vector<std::string>{"2|B"}));
  EXPECT_EQ(DeleteReplicaRecord(nullptr, 2), E_NOINTERFACE);
}

TEST_F(ReplicaRecordTest, ReadByNameTakesTheNameAsATextValue) {
  // An apostrophe would end a quoted SQL literal early, so finding this row shows that the name
  // reaches the query as a value.
  ASSERT_EQ(WriteParentReplicaRecord(workspace_.Get(), nullptr, BString(u"O'Brien"), 1.0, nullptr, nullptr, nullptr, 2),
            S_OK);
  Reopen();
  LONG id = 0;
  EXPECT_EQ(ReadReplicaRecord(workspace_.Get(), BString(u"O'Brien"), &id, nullptr, nullptr, nullptr, nullptr, nullptr,
                              nullptr, nullptr, nullptr),
            S_OK);
  EXPECT_EQ(id, 1);
  // As part of the SQL text the first name would make the condition true for the stored row; as a
  // value it matches nothing. The last differs from the stored name in case alone, so this reader
  // compares case, unlike the workspace's replica cache.
  const char16_t* misses[] = {u"x' OR '1'='1", u"Nobody", u"o'brien"};
  for (const char16_t* name : misses)
    EXPECT_EQ(ReadReplicaRecord(workspace_.Get(), BString(name), &id, nullptr, nullptr, nullptr, nullptr, nullptr,
                                nullptr, nullptr, nullptr),
              E_FAIL)
        << Utf16ToUtf8(name);
  EXPECT_EQ(ReadReplicaRecordByID(workspace_.Get(), 5, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                  nullptr, nullptr),
            E_FAIL);
  EXPECT_EQ(Rows("COUNT(*)"), (std::vector<std::string>{"1"}));
}

// The row is inserted directly, so that DefQuery can hold a validly saved object, a property set,
// that is no replica description.
TEST_F(ReplicaRecordTest, StoredBlobOfAnotherClassIsNotRestored) {
  InterfacePtr<IStream> blob;
  blob.Attach(CreateMemoryStream());
  ASSERT_EQ(SaveObject(Create<IUnknown>(CLSID_PropertySet).Get(), blob.Get(), TRUE), S_OK);
  sqlite_test::Insert(OpenTable(u"GDB_Replicas").Get(),
                      {Variant(), Variant(u"Odd"), Variant(), Variant(), Variant(-1), Variant(), Variant(blob.Get())});
  Reopen();
  InterfacePtr<IUnknown> description;
  // The row is found, so the answer is E_ACCESSDENIED and not the E_FAIL of a missing name. The
  // class ID at the head of the blob decides, and no object is handed out.
  EXPECT_EQ(ReadReplicaRecord(workspace_.Get(), BString(u"Odd"), nullptr, nullptr, nullptr, nullptr, nullptr,
                              description.Reset(), nullptr, nullptr, nullptr),
            E_ACCESSDENIED);
  EXPECT_FALSE(description);
}

}  // namespace
}  // namespace editing_test
