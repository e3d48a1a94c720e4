// The workspace's replica cache on real geodatabase files: replicas registered, found by name, ID
// and GUID after a reopen, their selected datasets, the role checks, altering and unregistering
// with the rows and the cache in step after failures, and loads of files without replicas or with a
// damaged row.
#include <string>
#include <vector>

#include "com/array_enumerator.h"
#include "com/error_codes.h"
#include "editing/replica_records.h"
#include "interfaces/provider.h"
#include "interfaces/replicas.h"
#include "replica_description_fixture.h"

namespace editing_test {
namespace {

using sqlite_test::As;
using sqlite_test::Create;
using sqlite_test::Take;

// Replicas are registered, altered and unregistered through IWorkspaceReplicas and looked up
// through IWorkspaceReplicaCache, both asked of the same workspace. Each change is then checked
// twice, in the cache and in the rows that a separate SQLite connection reads, because the two
// have to agree after failures as well. ReopenFresh gives a workspace that must load its cache
// from the file. NewChildReplica builds the usual subject: two datasets and a description that
// flags one of them, so that selections differ from the full list.
class WorkspaceReplicaCacheTest : public ReplicaDescriptionTest {
 protected:
  // A fresh workspace over the file: the fixture's table goes first, as it holds the workspace.
  void ReopenFresh() {
    notes_ = nullptr;
    Reopen();
  }

  InterfacePtr<IWorkspaceReplicaCache> Cache() { return As<IWorkspaceReplicaCache>(workspace_); }
  InterfacePtr<IWorkspaceReplicas> Replicas() { return As<IWorkspaceReplicas>(workspace_); }

  // A replica dataset of the table `name` (type 10) as GDB_ReplicaDatasets records it.
  InterfacePtr<IReplicaDataset> DatasetOf(const char16_t *name) {
    auto dataset = Create<IReplicaDatasetSetup>(CLSID_ReplicaDataset);
    EXPECT_EQ(dataset->SetName(BString(name)), S_OK);
    EXPECT_EQ(dataset->SetDatasetType(10), S_OK);
    EXPECT_EQ(dataset->SetDatasetID(ClassId(name)), S_OK);
    return As<IReplicaDataset>(dataset);
  }

  LONG ClassId(const char16_t *name) {
    InterfacePtr<IObjectClassSchema> opened;
    EXPECT_EQ(Access()->OpenClassByName(BString(name), opened.Reset()), S_OK);
    LONG id = -1;
    // EXPECT_EQ doesn't stop the test, so a class that failed to open is guarded here and gives -1
    // instead of a null call.
    if (opened) opened->ObjectClassID(&id);
    return id;
  }

  // A child replica `name` over Notes and Owners whose description flags Owners, so that only Notes
  // is selected.
  InterfacePtr<IReplica> NewChildReplica(const char16_t *name, LONG role = kReplicaTypeNew) {
    auto replica = Create<IReplicaSetup>(CLSID_Replica);
    EXPECT_EQ(replica->SetName(BString(name)), S_OK);
    EXPECT_EQ(replica->SetVersion(BString(u"v1")), S_OK);
    EXPECT_EQ(replica->SetRole(role), S_OK);
    // The GUID is in lower case on purpose; a lookup with {AB-12} later shows that case doesn't
    // matter.
    EXPECT_EQ(replica->SetReplicaGuid(BString(u"{ab-12}")), S_OK);
    auto description = NewDescription();
    auto index = As<IReplicaDescriptionDatasets>(description);
    for (const char16_t *table : {u"Notes", u"Owners"}) {
      const LONG entry = Add(description, table);
      // The entry gets the same class ID that DatasetOf gives the matching dataset, so description
      // and datasets speak of the same tables.
      EXPECT_EQ(index->SetDatasetID(entry, ClassId(table)), S_OK);
      EXPECT_EQ(description->SetDatasetFlag(entry, table == std::u16string(u"Owners") ? VARIANT_TRUE : VARIANT_FALSE),
                S_OK);
    }
    EXPECT_EQ(replica->SetDescription(description.Get()), S_OK);
    BaseArray<IReplicaDataset *> datasets;
    // These two variables keep the datasets alive while the walk is made from the raw pointers in
    // the array.
    auto notes = DatasetOf(u"Notes"), owners = DatasetOf(u"Owners");
    datasets.Add(notes.Get());
    datasets.Add(owners.Get());
    InterfacePtr<IEnumReplicaDataset> all;
    EXPECT_EQ(ArrayEnumerator<IEnumReplicaDataset>::Create(nullptr, datasets, true, all.Reset()), S_OK);
    EXPECT_EQ(As<IReplicaContext>(replica)->SetDatasets(all.Get()), S_OK);
    return As<IReplica>(replica);
  }

  // The names of the datasets a walk gives from its start.
  static std::vector<std::u16string> NamesOf(IEnumReplicaDataset *datasets) {
    std::vector<std::u16string> names;
    if (datasets) {
      // Rewinding first lets the same walk be read again after an earlier call has run it to its
      // end. A null walk gives an empty list.
      EXPECT_EQ(datasets->Reset(), S_OK);
    }
    InterfacePtr<IReplicaDataset> dataset;
    while (datasets && datasets->Next(dataset.Reset()) == S_OK && dataset) {
      BSTR name = nullptr;
      dataset->GetName(&name);
      names.push_back(Take(name));
    }
    return names;
  }

  // The names of the cached replicas, in the cache's order.
  std::vector<std::u16string> CachedNames() {
    InterfacePtr<IWorkspaceReplicaEnumerator> replicas;
    EXPECT_EQ(Cache()->EnumReplicas(replicas.Reset()), S_OK);
    std::vector<std::u16string> names;
    InterfacePtr<IReplica> replica;
    while (replicas && replicas->Next(replica.Reset()) == S_OK && replica) {
      BSTR name = nullptr;
      replica->GetName(&name);
      names.push_back(Take(name));
    }
    return names;
  }

  // Being a second connection, it sees what has been committed to the file and not changes still
  // pending in the workspace.
  std::vector<std::string> StoredRows(const char *sql) { return sqlite_test::PlainConnection(path_).Rows(sql); }

  // The found object is dropped and the answer alone returned: S_OK for a hit, S_FALSE for a miss,
  // an error for an empty name or a failed load.
  HRESULT FindByName(const char16_t *name) {
    InterfacePtr<IReplica> found;
    return Cache()->FindReplicaByName(BString(name), found.Reset());
  }
};

TEST_F(WorkspaceReplicaCacheTest, RegisteredReplicaIsFoundAfterReopenWithItsSelectedDatasets) {
  auto replica = NewChildReplica(u"Field");
  LONG id = -1;
  ASSERT_EQ(Replicas()->RegisterReplica(replica.Get(), &id), S_OK) << Utf16ToUtf8(sqlite_test::PendingError());
  EXPECT_GT(id, 0);
  LONG held = -1;
  EXPECT_EQ(replica->GetID(&held), S_OK);
  // Registration also writes the new ID into the caller's object, which had none before.
  EXPECT_EQ(held, id);
  InterfacePtr<IReplica> found;
  ASSERT_EQ(Cache()->FindReplicaByID(id, found.Reset()), S_OK);
  EXPECT_TRUE(found.EqualIdentity(replica)) << "the registered object is cached";
  // Both datasets are stored, the flagged one included; the selection happens when they are read
  // back.
  EXPECT_EQ(StoredRows("SELECT DatasetType FROM GDB_ReplicaDatasets ORDER BY ID"),
            (std::vector<std::string>{"10", "10"}));

  // With both references to the registered object dropped, what is found after the reopen must
  // have been built from the rows.
  replica = nullptr;
  found = nullptr;
  ReopenFresh();
  EXPECT_EQ(CachedNames(), std::vector<std::u16string>{u"Field"});
  EXPECT_EQ(FindByName(u"field"), S_OK) << "names compare upper-cased";
  EXPECT_EQ(FindByName(u"Other"), S_FALSE);
  EXPECT_EQ(Cache()->FindReplicaByGuid(BString(u"{AB-12}"), found.Reset()), S_OK);
  LONG role = 0;
  EXPECT_EQ(found->GetRole(&role), S_OK);
  EXPECT_EQ(role, kReplicaTypeNew);
  // A miss answers S_FALSE and leaves a null pointer, although found held a replica before the
  // call.
  EXPECT_EQ(Cache()->FindReplicaByID(id + 1, found.Reset()), S_FALSE);
  EXPECT_FALSE(found);

  InterfacePtr<IEnumReplicaDataset> selected;
  // The stored description is used here: its flag on Owners removes that dataset, leaving Notes
  // from the two rows.
  ASSERT_EQ(As<IWorkspaceReplicaDatasets>(workspace_)->GetReplicaDatasetsByID(id, selected.Reset()), S_OK);
  EXPECT_EQ(NamesOf(selected.Get()), std::vector<std::u16string>{u"Notes"}) << "Owners is flagged";
  ASSERT_EQ(As<IWorkspaceReplicaDatasets>(workspace_)->GetReplicaDatasetsByName(BString(u"Field"), selected.Reset()),
            S_OK);
  EXPECT_EQ(NamesOf(selected.Get()), std::vector<std::u16string>{u"Notes"});
  EXPECT_EQ(As<IWorkspaceReplicaDatasets>(workspace_)->GetReplicaDatasetsByName(BString(u"None"), selected.Reset()),
            S_FALSE);
  EXPECT_FALSE(selected);
  // An empty name or a null GUID is a bad argument, kept apart from the S_FALSE of a name that
  // simply isn't there.
  EXPECT_EQ(FindByName(u""), E_INVALIDARG);
  EXPECT_EQ(Cache()->FindReplicaByGuid(nullptr, found.Reset()), E_INVALIDARG);
}

// Kind 1 keeps the flagged entries, kind 2 the unflagged ones and kind 5 none. Kind 3 does no
// filtering and says so with S_FALSE, handing back the very walk it was given.
TEST_F(WorkspaceReplicaCacheTest, FilterKeepsFlaggedOrUnflaggedEntriesAndKindThreeHandsBackTheWalk) {
  auto replica = NewChildReplica(u"Field");
  LONG id = -1;
  ASSERT_EQ(Replicas()->RegisterReplica(replica.Get(), &id), S_OK);
  InterfacePtr<IReplicaDescription> description;
  ASSERT_EQ(replica->GetDescription(description.Reset()), S_OK);
  auto selection = As<IReplicaDatasetSelection>(workspace_);
  InterfacePtr<IEnumReplicaDataset> all, filtered;
  ASSERT_EQ(selection->CollectReplicaDatasets(id, 3, description.Get(), all.Reset()), S_OK);
  // Reading the names leaves this walk at its end. The first filter below still finds Owners in
  // it, so the filter can't depend on where the caller left the walk.
  EXPECT_EQ(NamesOf(all.Get()), (std::vector<std::u16string>{u"Notes", u"Owners"}));
  const struct {
    LONG kind;
    HRESULT answer;
    std::vector<std::u16string> kept;
  } cases[] = {{1, S_OK, {u"Owners"}}, {2, S_OK, {u"Notes"}}, {5, S_OK, {}}, {3, S_FALSE, {u"Notes", u"Owners"}}};
  for (const auto &c : cases) {
    EXPECT_EQ(selection->FilterReplicaDatasets(all.Get(), kReplicaTypeNew, c.kind, description.Get(), filtered.Reset()),
              c.answer)
        << c.kind;
    // For kind 3 filtered is the same object as all, so reading it moves the shared walk too.
    EXPECT_EQ(NamesOf(filtered.Get()), c.kept) << c.kind;
  }
  EXPECT_EQ(selection->FilterReplicaDatasets(all.Get(), kReplicaTypeNew, 3, description.Get(), filtered.Reset()),
            S_FALSE);
  EXPECT_TRUE(filtered.EqualIdentity(all)) << "kind 3 hands back the walk it was given";
  EXPECT_EQ(selection->FilterReplicaDatasets(all.Get(), kReplicaTypeNew, 2, nullptr, filtered.Reset()), S_FALSE);
  EXPECT_TRUE(filtered.EqualIdentity(all)) << "no description filters nothing";
  // CollectReplicaDatasets reads the datasets by replica ID and applies the kind in one call; kind
  // 2 gives the same result as the separate filter above.
  ASSERT_EQ(selection->CollectReplicaDatasets(id, 2, description.Get(), filtered.Reset()), S_OK);
  EXPECT_EQ(NamesOf(filtered.Get()), std::vector<std::u16string>{u"Notes"});
}

// The role checks come before the first insert, so a refused replica leaves no trace in either
// table, in the cache or in the caller's ID.
TEST_F(WorkspaceReplicaCacheTest, RolesAreValidatedBeforeAnythingIsWritten) {
  auto first = NewChildReplica(u"First");
  ASSERT_EQ(Replicas()->RegisterReplica(first.Get(), nullptr), S_OK) << "no ID asked for";
  // The cached child does not count against itself.
  EXPECT_EQ(Replicas()->AlterReplica(first.Get()), S_OK);
  // The first case is refused because First is already registered as a child; the two parent roles
  // are refused by their kind, as this type of database can't be a parent.
  const struct {
    const char16_t *name;
    LONG role;
    std::u16string detail;
  } cases[] = {{u"Second", 1, u"Cannot have multiple child replicas in a database."},
               {u"Parent", kReplicaTypeParent, u"Local GeoDatabase cannot be a parent replica."},
               {u"Parent8", kReplicaTypeParentSecond, u"Local GeoDatabase cannot be a parent replica."}};
  for (const auto &c : cases) {
    auto replica = NewChildReplica(c.name, c.role);
    // The odd start value shows that a refused registration doesn't touch the out ID.
    LONG id = -7;
    EXPECT_EQ(Replicas()->RegisterReplica(replica.Get(), &id), kInvalidReplica) << Utf16ToUtf8(c.name);
    // The detail is searched for as part of the message, so other text around it doesn't matter.
    EXPECT_NE(sqlite_test::PendingError().find(c.detail), std::u16string::npos) << Utf16ToUtf8(c.name);
    EXPECT_EQ(id, -7);
  }
  EXPECT_EQ(StoredRows("SELECT Name FROM GDB_Replicas"), std::vector<std::string>{"First"});
  // The two rows are the Notes and Owners datasets of First; none came from the three refused
  // replicas.
  EXPECT_EQ(StoredRows("SELECT COUNT(*) FROM GDB_ReplicaDatasets"), std::vector<std::string>{"2"});
  EXPECT_EQ(CachedNames(), std::vector<std::u16string>{u"First"});
}

TEST_F(WorkspaceReplicaCacheTest, AlterAndUnregisterKeepRowsAndCacheInStep) {
  auto replica = NewChildReplica(u"Field");
  LONG id = -1;
  ASSERT_EQ(Replicas()->RegisterReplica(replica.Get(), &id), S_OK);
  // The cache holds this same object, so its name changes at once. AlterReplica must then both
  // rewrite the row and move the cache entry, or a lookup of Field would still succeed.
  ASSERT_EQ(As<IReplicaSetup>(replica)->SetName(BString(u"Renamed")), S_OK);
  ASSERT_EQ(Replicas()->AlterReplica(replica.Get()), S_OK);
  EXPECT_EQ(FindByName(u"Field"), S_FALSE);
  EXPECT_EQ(FindByName(u"Renamed"), S_OK);
  EXPECT_EQ(CachedNames(), std::vector<std::u16string>{u"Renamed"});

  // A failing second delete aborts the first: the row and the cache entry both stay.
  ASSERT_EQ(Execute(u"ALTER TABLE GDB_ReplicaDatasets RENAME TO Kept"), S_OK);
  EXPECT_TRUE(FAILED(Replicas()->UnregisterReplica(replica.Get())));
  EXPECT_EQ(FindByName(u"Renamed"), S_OK);
  EXPECT_EQ(StoredRows("SELECT Name FROM GDB_Replicas"), std::vector<std::string>{"Renamed"});
  ASSERT_EQ(Execute(u"ALTER TABLE Kept RENAME TO GDB_ReplicaDatasets"), S_OK);

  // A replica whose row went away cannot be altered; its cache entry stays under its name.
  auto ghost = NewChildReplica(u"Ghost");
  // No row has this ID, so the alter finds nothing to change and must fail without adding Ghost to
  // the cache.
  ASSERT_EQ(As<IReplicaContext>(ghost)->AssignID(id + 100), S_OK);
  EXPECT_TRUE(FAILED(Replicas()->AlterReplica(ghost.Get())));
  // Unregistering a replica the cache does not hold still deletes its rows (none here).
  EXPECT_EQ(Replicas()->UnregisterReplica(ghost.Get()), S_OK);
  EXPECT_EQ(CachedNames(), std::vector<std::u16string>{u"Renamed"});

  ASSERT_EQ(Replicas()->UnregisterReplica(replica.Get()), S_OK);
  EXPECT_EQ(FindByName(u"Renamed"), S_FALSE);
  // Unregistering removes the replica's dataset rows along with its own row; leftover rows would
  // belong to a replica that no longer exists.
  EXPECT_TRUE(StoredRows("SELECT * FROM GDB_Replicas").empty());
  EXPECT_TRUE(StoredRows("SELECT * FROM GDB_ReplicaDatasets").empty());
  // The cache is empty before this as well; a fresh load shows that the file agrees.
  ReopenFresh();
  EXPECT_TRUE(CachedNames().empty());
}

// Replicas a caller keeps once the workspace has gone, whether the cache still held them or not,
// answer E_FAIL for their workspace, and so do the writes and copies that need it; a replica the
// caller linked to a workspace itself holds that workspace.
TEST_F(WorkspaceReplicaCacheTest, ReplicasKeptAfterTheWorkspaceGoesAnswerAnError) {
  auto registered = NewChildReplica(u"Field");
  ASSERT_EQ(Replicas()->RegisterReplica(registered.Get(), nullptr), S_OK);
  // After the refresh the next lookup loads a second object for the same row. That gives the two
  // cases to test: registered, which the cache has let go, and loaded, which it holds.
  ASSERT_EQ(Cache()->RefreshReplicas(), S_OK) << "the registered object leaves the cache";
  InterfacePtr<IReplica> loaded;
  ASSERT_EQ(Cache()->FindReplicaByName(BString(u"Field"), loaded.Reset()), S_OK);
  ASSERT_NE(loaded.Get(), registered.Get());
  auto own = NewChildReplica(u"Own");
  // A link made by the caller holds the workspace, so own keeps it open after the fixture lets go.
  ASSERT_EQ(As<IReplicaContext>(own)->SetWorkspace(workspace_.Get()), S_OK);

  notes_ = nullptr;
  workspace_ = nullptr;
  InterfacePtr<IWorkspace> linked;
  ASSERT_EQ(As<IReplicaContext>(own)->GetWorkspace(linked.Reset()), S_OK);
  ASSERT_TRUE(linked) << "held by the replica the caller linked";
  InterfacePtr<IReplica> again;
  // The workspace is still alive here with its cache intact, as the lookup returns the same object
  // as before.
  EXPECT_EQ(As<IWorkspaceReplicaCache>(linked)->FindReplicaByName(BString(u"Field"), again.Reset()), S_OK);
  EXPECT_EQ(again.Get(), loaded.Get());
  // Both pointers must be cleared first: linked itself holds the workspace, which would otherwise
  // outlive the call that is meant to end it.
  again = nullptr;
  linked = nullptr;
  ASSERT_EQ(As<IReplicaContext>(own)->SetWorkspace(nullptr), S_OK) << "the workspace goes";

  for (IReplica *kept : {registered.Get(), loaded.Get()}) {
    // A replica whose workspace has gone answers E_FAIL, unlike one that was never linked, which
    // answers S_OK with a null pointer.
    EXPECT_EQ(As<IReplicaContext>(kept)->GetWorkspace(linked.Reset()), E_FAIL);
    EXPECT_FALSE(linked);
    EXPECT_EQ(GDBReplicationUtil::WriteReplicaRecord(kept, nullptr), E_FAIL);
    // CopyFrom takes over the source's workspace link, so it fails when that workspace can no
    // longer be reached.
    EXPECT_EQ(As<IReplicaSetup>(own)->CopyFrom(kept), E_FAIL);
  }
  Reopen();
  EXPECT_EQ(StoredRows("SELECT Name FROM GDB_Replicas"), std::vector<std::string>{"Field"}) << "nothing written";
}

TEST_F(WorkspaceReplicaCacheTest, LoadsOfFilesWithoutReplicasAndOfDamagedRows) {
  // Written by SQL and not by registration, so the row can lack a name, owner and GUID. The load
  // must accept it and not fail as a whole.
  ASSERT_EQ(Execute(u"INSERT INTO GDB_Replicas (ID, Name, Owner, Role) VALUES "
                    u"(5, NULL, NULL, 4)"),
            S_OK);
  ReopenFresh();
  // The NULL name is reported as an empty text; the key Unknown_Name_5 serves lookups and isn't
  // shown as the name.
  EXPECT_EQ(CachedNames(), std::vector<std::u16string>{u""});
  EXPECT_EQ(FindByName(u"Unknown_Name_5"), S_OK) << "a nameless replica is keyed by its ID";

  // A failed load is not kept: the next call loads again.
  ASSERT_EQ(Execute(u"ALTER TABLE GDB_Replicas RENAME COLUMN Role TO Kind"), S_OK);
  EXPECT_EQ(Cache()->RefreshReplicas(), kFieldNotFound);
  InterfacePtr<IReplica> found;
  // The lookup loads again and reports the same error. Answering S_FALSE would wrongly say that
  // replica 5 doesn't exist.
  EXPECT_EQ(Cache()->FindReplicaByID(5, found.Reset()), kFieldNotFound);
  ASSERT_EQ(Execute(u"ALTER TABLE GDB_Replicas RENAME COLUMN Kind TO Role"), S_OK);
  // Once the column is back the lookup succeeds without another refresh, as the failed load left
  // nothing behind that blocks it.
  EXPECT_EQ(Cache()->FindReplicaByID(5, found.Reset()), S_OK);

  // A file without GDB_Replicas has no replicas.
  ASSERT_EQ(Execute(u"DROP TABLE GDB_Replicas"), S_OK);
  // The reference is dropped before the reopen, so the later lookup starts from a null pointer and
  // a new workspace.
  found = nullptr;
  ReopenFresh();
  EXPECT_TRUE(CachedNames().empty());
  // An absent table behaves like an empty one: a lookup is a plain miss, and a refresh succeeds.
  EXPECT_EQ(Cache()->FindReplicaByID(5, found.Reset()), S_FALSE);
  EXPECT_EQ(Cache()->RefreshReplicas(), S_OK);
}

}  // namespace
}  // namespace editing_test
