// Schema locks on PostgreSQL's advisory locks: every spelling of a qualified name is one lock, the
// holders of other sessions are listed with their roles, and a plain PostgreSQL client holding the
// provider's advisory lock keeps a workspace out as another workspace would.
#include "postgres/pg_schema_locks.h"

#include <string>
#include <vector>

#include <functional>

#include "com/error_codes.h"
#include "com/object_base.h"
#include "interfaces/datasets.h"
#include "interfaces/provider.h"
#include "postgres/pg_workspace.h"
#include "test_support/provider_fixture.h"
#include "test_support/sqlite_fixture.h"
#include "workspace/exclusive_schema_lock.h"

namespace {

using sqlite_test::As;
using sqlite_test::PendingError;
using sqlite_test::Take;
using test_support::Provider;
using test_support::ProviderTest;

class PgSchemaLocksTest : public ProviderTest {
 protected:
  std::u16string User() const { return Utf8ToUtf16(scratch_->server().user); }
};

HRESULT Acquire(IClassSchemaLocks* locks, const std::u16string& name, LONG mode) {
  const HRESULT hr = locks->AcquireSchemaLock(BString(name.c_str()), mode);
  SetErrorInfo(0, nullptr);
  return hr;
}

struct Entry {
  LONG type;
  std::u16string name, holder;
  bool operator==(const Entry&) const = default;
};

std::vector<Entry> Listed(IClassSchemaLocks* locks, const char16_t* name) {
  InterfacePtr<IEnumSchemaLockInfo> list;
  EXPECT_TRUE(SUCCEEDED(locks->SchemaLocks(BString(name), list.Reset()))) << Utf16ToUtf8(PendingError());
  std::vector<Entry> entries;
  InterfacePtr<ISchemaLockInfo> info;
  while (list && list->Next(info.Reset()) == S_OK) {
    Entry entry{};
    BSTR first = nullptr, second = nullptr;
    info->LockType(&entry.type);
    info->FirstText(&first);
    info->SecondText(&second);
    entry.name = Take(first);
    entry.holder = Take(second);
    entries.push_back(entry);
  }
  return entries;
}

TEST_P(PgSchemaLocksTest, EverySpellingOfAQualifiedNameIsOneLock) {
  auto first = As<IClassSchemaLocks>(workspace_);
  auto second = As<IClassSchemaLocks>(SecondWorkspace());
  ASSERT_TRUE(second);
  const std::u16string database = Utf8ToUtf16(scratch_->name());
  EXPECT_EQ(Acquire(first.Get(), u"Parcels", 2), S_OK);
  for (const std::u16string& name : std::vector<std::u16string>{User() + u".PARCELS", database + u"." + User() + u".parcels",
                                                                u"\"" + User() + u"\".\"Parcels\"", u"\"PARCELS\""})
    EXPECT_EQ(Acquire(second.Get(), name, 1), kSchemaLockConflict) << Utf16ToUtf8(name);
  for (const char16_t* name : {u"Parcel", u"gis.Parcels", u"Parcels_2"})
    EXPECT_EQ(Acquire(second.Get(), name, 2), S_OK) << Utf16ToUtf8(name);
  EXPECT_EQ(Acquire(second.Get(), u"a.b.c.d", 1), E_INVALIDARG);
  EXPECT_EQ(Acquire(second.Get(), u"", 1), E_INVALIDARG);
}

TEST_P(PgSchemaLocksTest, TheHoldersOfEverySessionAreListed) {
  auto first = As<IClassSchemaLocks>(workspace_);
  auto second = As<IClassSchemaLocks>(SecondWorkspace());
  ASSERT_TRUE(second);
  const std::u16string name = u"Parcels";
  EXPECT_EQ(Acquire(first.Get(), u"Parcels", 1), S_FALSE);
  EXPECT_EQ(Acquire(first.Get(), u"Parcels", 1), S_FALSE);
  EXPECT_EQ(Acquire(second.Get(), u"parcels", 1), S_FALSE);
  // Its own holds one by one; another session's once for each kind it holds; each entry names the
  // connected user's own table as the workspace names it, by its table part.
  EXPECT_EQ(Listed(first.Get(), u"Parcels"),
            (std::vector<Entry>{{1, name, User()}, {1, name, User()}, {1, name, User()}}));
  EXPECT_EQ(Listed(second.Get(), u"PARCELS"), (std::vector<Entry>{{1, u"PARCELS", User()}, {1, u"PARCELS", User()}}));
  EXPECT_EQ(Listed(second.Get(), (User() + u".Parcels").c_str()), (std::vector<Entry>{{1, name, User()}, {1, name, User()}}));
  EXPECT_EQ(second->ReleaseSchemaLock(BString(u"Parcels")), S_OK);
  EXPECT_EQ(first->ChangeSchemaLock(BString(u"Parcels"), 2), S_OK);
  EXPECT_EQ(Listed(second.Get(), u"Parcels"), (std::vector<Entry>{{2, name, User()}}));
  EXPECT_EQ(Listed(second.Get(), u"Rivers"), std::vector<Entry>{});
  // Another owner's table keeps its owner.
  EXPECT_EQ(Acquire(first.Get(), u"gis.Parcels", 1), S_FALSE);
  EXPECT_EQ(Listed(second.Get(), u"gis.Parcels"), (std::vector<Entry>{{1, u"gis.Parcels", User()}}));
}

// Inside a transaction PostgreSQL keeps its first view of the server's sessions: a holder whose
// session began after the listing workspace's transaction first looked is listed with its role all
// the same.
TEST_P(PgSchemaLocksTest, AHolderThatConnectedDuringATransactionIsListedWithItsRole) {
  auto locks = As<IClassSchemaLocks>(workspace_);
  auto early = As<IClassSchemaLocks>(SecondWorkspace());
  ASSERT_TRUE(early);
  EXPECT_EQ(Acquire(early.Get(), u"Parcels", 1), S_FALSE);
  ASSERT_EQ(As<IWorkspaceTransactions>(workspace_)->StartTransaction(), S_OK);
  EXPECT_EQ(Listed(locks.Get(), u"Parcels"), (std::vector<Entry>{{1, u"Parcels", User()}}));
  auto late = As<IClassSchemaLocks>(SecondWorkspace());
  ASSERT_TRUE(late);
  EXPECT_EQ(Acquire(late.Get(), u"Parcels", 1), S_FALSE);
  EXPECT_EQ(Listed(locks.Get(), u"Parcels"), (std::vector<Entry>{{1, u"Parcels", User()}, {1, u"Parcels", User()}}));
  EXPECT_EQ(As<IWorkspaceTransactions>(workspace_)->CommitTransaction(), S_OK);
}

TEST_P(PgSchemaLocksTest, AnotherClientsAdvisoryLockKeepsAWorkspaceOut) {
  auto* pg = dynamic_cast<PgWorkspace*>(workspace_.Get());
  ASSERT_NE(pg, nullptr);
  int32_t key = 0;
  ASSERT_EQ(PgSchemaLocks::KeyOf(pg->Connection(), u"Parcels", &key), S_OK);
  auto client = scratch_->server().Connect(scratch_->name());
  const auto run = [&](const std::string& sql) {
    std::unique_ptr<PGresult, void (*)(PGresult*)> result(PQexec(client.get(), sql.c_str()), PQclear);
    EXPECT_EQ(PQresultStatus(result.get()), PGRES_TUPLES_OK) << PQerrorMessage(client.get());
  };
  const std::string keys = "(" + std::to_string(kPgSchemaLockSpace) + ", " + std::to_string(key) + ")";
  run("SELECT pg_advisory_lock_shared" + keys);
  auto locks = As<IClassSchemaLocks>(workspace_);
  EXPECT_EQ(Acquire(locks.Get(), u"Parcels", 2), S_FALSE) << "kept shared: the client holds it shared";
  EXPECT_EQ(locks->ChangeSchemaLock(BString(u"Parcels"), 2), kSchemaLockConflict);
  SetErrorInfo(0, nullptr);
  run("SELECT pg_advisory_unlock_shared" + keys);
  EXPECT_EQ(locks->ChangeSchemaLock(BString(u"Parcels"), 2), S_OK);
}

// A name holding an unpaired surrogate names no table PostgreSQL can keep: every schema-lock call
// refuses it before its lock key is reckoned, so that it never shares a key with another such name,
// nor with the name that holds U+FFFD in the surrogate's place (what a lenient UTF-8 conversion
// would make of it), whose hold stays as it was.
TEST_P(PgSchemaLocksTest, ANameWithAnUnpairedSurrogateIsRefusedByEveryCall) {
  auto first = As<IClassSchemaLocks>(workspace_);
  auto second = As<IClassSchemaLocks>(SecondWorkspace());
  ASSERT_TRUE(second);
  const std::u16string replaced = u"Parcels\uFFFD";
  ASSERT_EQ(Acquire(first.Get(), replaced, 2), S_OK);
  const BString lone(u"Parcels\xD800"), otherLone(u"Parcels\xDC01");
  InterfacePtr<IEnumSchemaLockInfo> list;
  const HRESULT answers[] = {second->AcquireSchemaLock(lone, 2),
                             second->AcquireSchemaLock(otherLone, 1),
                             second->ChangeSchemaLock(lone, 1),
                             second->ReleaseSchemaLock(lone),
                             second->SchemaLocks(lone, list.Reset()),
                             As<IOwnSchemaLocks>(second)->OwnSchemaLocks(lone, list.Reset()),
                             first->NotifyRename(BString(replaced.c_str()), lone)};
  SetErrorInfo(0, nullptr);
  for (const HRESULT hr : answers) EXPECT_EQ(hr, E_INVALIDARG);
  EXPECT_EQ(Listed(second.Get(), replaced.c_str()), (std::vector<Entry>{{2, replaced, User()}}));
}

// A hold let go while a failed statement has spoilt the workspace's transaction goes all the same:
// once the transaction ends, another workspace takes the name exclusively, shared or exclusive
// as the hold was.
TEST_P(PgSchemaLocksTest, AHoldLetGoInASpoiltTransactionGoes) {
  for (const LONG mode : {1, 2}) {
    for (const bool commit : {false, true}) {
      SCOPED_TRACE(std::string(mode == 2 ? "exclusive, " : "shared, ") + (commit ? "committed" : "aborted"));
      auto* pg = dynamic_cast<PgWorkspace*>(workspace_.Get());
      ASSERT_NE(pg, nullptr);
      auto locks = As<IClassSchemaLocks>(workspace_);
      auto second = As<IClassSchemaLocks>(SecondWorkspace());
      ASSERT_TRUE(second);
      ASSERT_TRUE(SUCCEEDED(Acquire(locks.Get(), u"Parcels", mode)));
      auto transactions = As<IWorkspaceTransactions>(workspace_);
      ASSERT_EQ(transactions->StartTransaction(), S_OK);
      EXPECT_TRUE(FAILED(pg->Connection().Execute(u"SELECT 1 / 0", IID_IClassSchemaLocks, nullptr)));
      SetErrorInfo(0, nullptr);
      EXPECT_EQ(locks->ReleaseSchemaLock(BString(u"Parcels")), S_OK);
      commit ? transactions->CommitTransaction() : transactions->AbortTransaction();
      SetErrorInfo(0, nullptr);
      EXPECT_EQ(Acquire(second.Get(), u"Parcels", 2), S_OK);
      EXPECT_EQ(second->ReleaseSchemaLock(BString(u"Parcels")), S_OK);
    }
  }
}

// A workspace's lock service, each listing followed by `afterListing`: what another session does
// between a step's listing of a lock and its raise.
class ListingHook final : public ComObject<IClassSchemaLocks, IOwnSchemaLocks> {
 public:
  ListingHook(IClassSchemaLocks* locks, std::function<void()> afterListing)
      : ComObjectOn(nullptr), locks_(locks), afterListing_(std::move(afterListing)) {}
  HRESULT AcquireSchemaLock(BSTR name, LONG mode) override { return locks_->AcquireSchemaLock(name, mode); }
  HRESULT ReleaseSchemaLock(BSTR name) override { return locks_->ReleaseSchemaLock(name); }
  HRESULT ChangeSchemaLock(BSTR name, LONG mode) override { return locks_->ChangeSchemaLock(name, mode); }
  HRESULT NotifyRename(BSTR oldName, BSTR newName) override { return locks_->NotifyRename(oldName, newName); }
  HRESULT SchemaLocks(BSTR name, IEnumSchemaLockInfo** locks) override {
    const HRESULT hr = locks_->SchemaLocks(name, locks);
    afterListing_();
    return hr;
  }
  HRESULT OwnSchemaLocks(BSTR name, IEnumSchemaLockInfo** locks) override {
    const HRESULT hr = As<IOwnSchemaLocks>(locks_)->OwnSchemaLocks(name, locks);
    afterListing_();
    return hr;
  }

 private:
  InterfacePtr<IClassSchemaLocks> locks_;
  std::function<void()> afterListing_;
};

// Another session's exclusive lock, let go between a step's listing and its raise, is not taken
// for the step's own: the step's raise goes back when it is done, and the name is free again.
TEST_P(PgSchemaLocksTest, ARaiseAnotherSessionLetGoOfBeforeItIsGivenBack) {
  auto locks = As<IClassSchemaLocks>(workspace_);
  auto other = As<IClassSchemaLocks>(SecondWorkspace());
  ASSERT_TRUE(other);
  ASSERT_EQ(Acquire(other.Get(), u"Parcels", 2), S_OK);
  InterfacePtr<IClassSchemaLocks> hooked;
  hooked.Attach(NewComObject<ListingHook>(locks.Get(), [&] { other->ReleaseSchemaLock(BString(u"Parcels")); }));
  ASSERT_TRUE(hooked);
  const BString name(u"Parcels");
  bool ran = false;
  EXPECT_EQ(WhileSchemaLockExclusive(NameSchemaLock{hooked.Get(), name}, RaiseFailure::kStops, [&] {
              ran = true;
              return S_OK;
            }),
            S_OK)
      << Utf16ToUtf8(PendingError());
  EXPECT_TRUE(ran);
  EXPECT_EQ(Listed(locks.Get(), u"Parcels"), std::vector<Entry>{}) << "the raise went back";
  EXPECT_EQ(Acquire(other.Get(), u"Parcels", 2), S_OK);
}

INSTANTIATE_TEST_SUITE_P(Postgres, PgSchemaLocksTest, ::testing::Values(Provider::kPostgres),
                         test_support::ProviderName);

}  // namespace
