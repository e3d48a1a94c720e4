// Schema locks of object classes, on each provider: two workspaces on one geodatabase (two
// connections) compete for a class's lock (in memory per workspace and in the database's lock: the
// class's lock file on SQLite, an advisory lock on PostgreSQL), with the refusals and their codes;
// and the cache notices of a rename and a removal.
#include <gtest/gtest.h>

#include "classes/object_class_base.h"
#include "com/error_codes.h"
#include "interfaces/workspace_services.h"
#include "test_support/provider_fixture.h"
#include "test_support/sqlite_fixture.h"

namespace sqlite_test {
namespace {

class ObjectClassSchemaLocksTest : public test_support::ProviderTest {
 protected:
  void SetUp() override {
    ProviderTest::SetUp();
    if (HasFatalFailure()) return;
    InterfacePtr<IGeometryClass> made;
    ASSERT_EQ(As<IWorkspaceTableAccess>(workspace_)->CreateFeatureClass(BString(u"POLES"),
                                           MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"SHAPE", kFieldTypeGeometry}}).Get(),
                                           nullptr, nullptr, 1, BString(u"SHAPE"), nullptr, made.Reset()),
              S_OK)
        << Utf16ToUtf8(PendingError());
  }

  static InterfacePtr<ISchemaLockImpl> ClassIn(IWorkspace* workspace) {
    InterfacePtr<IObjectClassSchema> opened;
    EXPECT_EQ(As<IWorkspaceTableAccess>(workspace)->OpenClassByName(BString(u"POLES"), opened.Reset()), S_OK)
        << Utf16ToUtf8(PendingError());
    return As<ISchemaLockImpl>(opened);
  }
};

// Each open class holds a shared lock, which keeps the other workspace's exclusive lock out; a
// class holding one takes no second, and its exclusive request is a raise.
TEST_P(ObjectClassSchemaLocksTest, TwoWorkspacesCompeteForOneClass) {
  auto mine = ClassIn(workspace_.Get());
  InterfacePtr<IWorkspace> otherWorkspace = SecondWorkspace();
  auto theirs = ClassIn(otherWorkspace.Get());

  EXPECT_EQ(mine->AcquireLock(kSchemaLockExclusive), kSchemaLockConflict) << "their open class's shared lock";
  EXPECT_EQ(mine->AcquireLock(kSchemaLockShared), S_FALSE) << "held already";
  EXPECT_EQ(theirs->ReleaseLock(), S_OK);
  EXPECT_EQ(theirs->ReleaseLock(), S_FALSE) << "one lock per class";
  EXPECT_EQ(mine->AcquireLock(kSchemaLockExclusive), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(theirs->AcquireLock(kSchemaLockShared), kSchemaLockConflict);
  EXPECT_EQ(theirs->AcquireLock(kSchemaLockExclusive), kSchemaLockConflict);
  EXPECT_EQ(theirs->ReleaseLock(), S_FALSE) << "a refused lock leaves none";
  PendingError();
  EXPECT_EQ(theirs->ChangeLock(kSchemaLockExclusive), kNotOwner) << "no lock to change";
  EXPECT_FALSE(PendingError().empty());

  // Closing a workspace releases what it held; a class that goes gives its lock back.
  mine = nullptr;
  workspace_ = nullptr;
  EXPECT_EQ(theirs->AcquireLock(kSchemaLockExclusive), S_OK);
  EXPECT_EQ(theirs->ReleaseLock(), S_OK);
  EXPECT_EQ(theirs->ReleaseLock(), S_FALSE);
  mine = ClassIn(otherWorkspace.Get());
  EXPECT_EQ(mine.Get(), theirs.Get()) << "one open class per workspace";
  theirs = nullptr;
  mine = nullptr;
  ASSERT_EQ(factory_->Open(properties_.Get(), 0, workspace_.Reset()), S_OK);
  EXPECT_EQ(ClassIn(workspace_.Get())->AcquireLock(kSchemaLockExclusive), S_OK) << "nothing held elsewhere";
}

// A class's shared lock raised through ISchemaLockControl and given back: the raise reaches the
// database's lock, so the other workspace's holds refuse it and it refuses theirs until it is shared again.
TEST_P(ObjectClassSchemaLocksTest, ASharedHoldChangedToExclusiveCompetesAcrossWorkspaces) {
  auto mine = ClassIn(workspace_.Get());
  auto change = As<ISchemaLockControl>(mine);
  InterfacePtr<IWorkspace> otherWorkspace = SecondWorkspace();
  auto theirs = ClassIn(otherWorkspace.Get());

  EXPECT_EQ(change->ChangeSchemaLock(kSchemaLockExclusive), kSchemaLockConflict) << "their shared hold";
  EXPECT_EQ(theirs->ReleaseLock(), S_OK);
  EXPECT_EQ(change->ChangeSchemaLock(kSchemaLockExclusive), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(theirs->AcquireLock(kSchemaLockShared), kSchemaLockConflict);
  EXPECT_EQ(change->ChangeSchemaLock(kSchemaLockShared), S_FALSE) << "back to the shared hold";
  EXPECT_EQ(theirs->AcquireLock(kSchemaLockExclusive), S_FALSE) << "kept shared";
  EXPECT_EQ(theirs->ChangeLock(kSchemaLockExclusive), kSchemaLockConflict) << "refused by my shared hold";
  EXPECT_EQ(theirs->ReleaseLock(), S_OK);
  EXPECT_EQ(change->ChangeSchemaLock(kSchemaLockExclusive), S_OK);
  EXPECT_EQ(mine->ReleaseLock(), S_OK) << "the raise ends with the hold";
  EXPECT_EQ(theirs->AcquireLock(kSchemaLockExclusive), S_OK) << "released, the other takes it";
  EXPECT_EQ(mine->AcquireLock(kSchemaLockShared), kSchemaLockConflict);
  PendingError();
}

TEST_P(ObjectClassSchemaLocksTest, OwnedByTheConnectedUser) {
  auto locks = As<ISchemaLockControl>(ClassIn(workspace_.Get()));
  EXPECT_EQ(locks->CurrentSchemaLocks(nullptr), E_POINTER);
  auto* base = static_cast<ObjectClassBase*>(As<IDataset>(locks).Get());
  EXPECT_TRUE(base->OwnedByConnectedUser());
}

TEST_P(ObjectClassSchemaLocksTest, CacheNoticesKeepTheWorkspaceCacheInStep) {
  auto opened = ClassIn(workspace_.Get());
  auto* base = static_cast<ObjectClassBase*>(As<IDataset>(opened).Get());
  auto cache = As<IWorkspaceObjectCache>(workspace_);
  EXPECT_EQ(base->CacheRenameNotice(BString(u"POLES"), BString(u"MASTS")), S_FALSE) << "a new entry" << Utf16ToUtf8(PendingError());
  InterfacePtr<IUnknown> found;
  EXPECT_EQ(cache->FindCachedClass(BString(u"MASTS"), found.Reset()), S_OK);
  EXPECT_TRUE(found);
  EXPECT_NE(cache->FindCachedClass(BString(u"POLES"), found.Reset()), S_OK);
  EXPECT_TRUE(SUCCEEDED(base->CacheRemovalNotice(BString(u"MASTS"))));
  EXPECT_NE(cache->FindCachedClass(BString(u"MASTS"), found.Reset()), S_OK);
}

KESTRUM_FOR_EACH_PROVIDER(ObjectClassSchemaLocksTest);

}  // namespace
}  // namespace sqlite_test
