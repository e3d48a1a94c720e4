// The SQLite workspace's schema locks: holds counted by class name ignoring case (S_OK exclusive,
// S_FALSE shared, a conflict when none can be had), the holds of one workspace never keeping each
// other out, a change back giving way to the holds it was raised over, and the lock files that
// tables of other workspaces on the same geodatabase see.
#include "common/schema_lock_table.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <utility>

#include "com/error_codes.h"
#include "sqlite/schema_lock_file.h"
#include "system/text.h"
#include "test_support/temp_folder.h"

namespace {

TEST(SchemaLockTableTest, HoldsCompeteAsTheirModesSay) {
  const SchemaLockOpener memory = SchemaLockFileOpener(u"");  // no file: the locks stay in memory
  SchemaLockTable locks;
  EXPECT_EQ(locks.Acquire(memory, u"Parcels", 1), S_FALSE) << "a shared hold";
  EXPECT_EQ(locks.Acquire(memory, u"PARCELS", 2), S_OK) << "the workspace's own shared hold does not keep it out";
  EXPECT_EQ(locks.Acquire(memory, u"Parcels", 1), S_FALSE) << "added beside its own exclusive lock";
  EXPECT_EQ(locks.Release(u"Parcels"), S_OK) << "the exclusive lock goes first";
  EXPECT_EQ(locks.Change(memory, u"parcels", 2), S_OK) << "two shared holds raised";
  EXPECT_EQ(locks.Change(memory, u"Parcels", 1), S_FALSE) << "back to the two shared holds";
  EXPECT_EQ(locks.Change(memory, u"parcels", 2), S_OK);
  EXPECT_EQ(locks.Release(u"Parcels"), S_OK);
  EXPECT_EQ(locks.Release(u"Parcels"), S_OK) << "the last hold ends the raise";
  EXPECT_EQ(locks.Release(u"Parcels"), S_FALSE);
  EXPECT_EQ(locks.Change(memory, u"Parcels", 1), S_OK) << "nothing is exclusive";

  // An acquired exclusive lock changed to shared stays held, shared.
  EXPECT_EQ(locks.Acquire(memory, u"Rivers", 2), S_OK);
  EXPECT_EQ(locks.Change(memory, u"Rivers", 1), S_FALSE);
  EXPECT_EQ(locks.Change(memory, u"Rivers", 2), S_OK);
  EXPECT_EQ(locks.Release(u"Rivers"), S_OK);
  EXPECT_EQ(locks.Release(u"Rivers"), S_FALSE);

  // A change on a class nobody holds leaves nothing behind once it goes back.
  EXPECT_EQ(locks.Change(memory, u"Roads", 2), S_OK);
  EXPECT_EQ(locks.Change(memory, u"Roads", 1), S_OK);
  EXPECT_EQ(locks.Acquire(memory, u"Roads", 2), S_OK);
  EXPECT_EQ(locks.Rename(memory, u"Roads", u"Streets"), S_OK);
  EXPECT_EQ(locks.Release(u"Roads"), S_FALSE);
  EXPECT_EQ(locks.Acquire(memory, u"Streets", 1), S_FALSE);
  EXPECT_EQ(locks.Rename(memory, u"Streets", u"STREETS"), S_OK);
  EXPECT_EQ(locks.Release(u"streets"), S_OK);
  EXPECT_EQ(locks.Release(u"streets"), S_OK);
  EXPECT_EQ(locks.Release(u"streets"), S_FALSE);

  for (LONG mode : {0, 3}) {
    EXPECT_EQ(locks.Acquire(memory, u"Parcels", mode), E_INVALIDARG);
    EXPECT_EQ(locks.Change(memory, u"Parcels", mode), E_INVALIDARG);
  }
  EXPECT_EQ(locks.Acquire(memory, u"", 1), E_INVALIDARG);
  EXPECT_EQ(locks.Release(u""), E_INVALIDARG);
}

// Two tables of one geodatabase file stand for two workspaces: each sees the other's locks through
// the lock files, and a table's end (its workspace closing) releases them.
TEST(SchemaLockTableTest, LockFilesShareLocksBetweenWorkspaces) {
  TempFolder dir;
  const SchemaLockOpener files = SchemaLockFileOpener(Utf8ToUtf16(dir.path() + "/shared.gdb"));
  SchemaLockTable first;
  auto second = std::make_unique<SchemaLockTable>();
  EXPECT_EQ(first.Acquire(files, u"Parcels", 2), S_OK);
  EXPECT_EQ(second->Acquire(files, u"PARCELS", 1), kSchemaLockConflict);
  EXPECT_EQ(second->Acquire(files, u"Parcels", 2), kSchemaLockConflict);
  EXPECT_EQ(second->Change(files, u"Parcels", 2), kSchemaLockConflict);
  EXPECT_EQ(first.Change(files, u"Parcels", 1), S_FALSE);
  EXPECT_EQ(second->Acquire(files, u"Parcels", 2), S_FALSE) << "the other holds it shared";
  EXPECT_EQ(first.Change(files, u"Parcels", 2), kSchemaLockConflict);
  EXPECT_EQ(second->Release(u"Parcels"), S_OK);
  EXPECT_EQ(first.Change(files, u"Parcels", 2), S_OK);

  // Several holds of one workspace are raised together; the other workspace is kept out until they
  // are shared again, and its hold then keeps them from rising.
  EXPECT_EQ(first.Acquire(files, u"Roads", 1), S_FALSE);
  EXPECT_EQ(first.Acquire(files, u"Roads", 1), S_FALSE);
  EXPECT_EQ(first.Change(files, u"Roads", 2), S_OK);
  EXPECT_EQ(second->Acquire(files, u"Roads", 1), kSchemaLockConflict);
  EXPECT_EQ(first.Change(files, u"Roads", 1), S_FALSE);
  EXPECT_EQ(second->Acquire(files, u"Roads", 1), S_FALSE);
  EXPECT_EQ(first.Change(files, u"Roads", 2), kSchemaLockConflict);
  EXPECT_EQ(first.Acquire(files, u"Roads", 2), S_FALSE) << "kept shared";

  // A renamed class keeps its lock under its new name's file.
  EXPECT_EQ(first.Rename(files, u"Parcels", u"Lots"), S_OK);
  EXPECT_EQ(second->Acquire(files, u"Parcels", 2), S_OK);
  EXPECT_EQ(second->Acquire(files, u"Lots", 1), kSchemaLockConflict);
  second.reset();  // closing releases every lock
  SchemaLockTable third;
  EXPECT_EQ(third.Acquire(files, u"Parcels", 2), S_OK);
  EXPECT_EQ(first.Release(u"Lots"), S_OK);
  EXPECT_EQ(third.Acquire(files, u"Lots", 2), S_OK);
}

// The workspace that refused an exclusive request may let go before the shared hold it falls back
// on is taken (another workspace's lock ends when its connection closes): the request is then
// granted, not answered as kept shared by a holder that is gone.
TEST(SchemaLockTableTest, AnExclusiveRequestWhoseHolderLetsGoMeanwhileIsGranted) {
  // A lock file handle whose first refused exclusive request lets `holder` go before answering.
  class LettingGo final : public SchemaLockHandle {
   public:
    LettingGo(std::unique_ptr<SchemaLockHandle> file, std::function<void()> letGo)
        : file_(std::move(file)), letGo_(std::move(letGo)) {}
    HRESULT Lock(bool exclusive) override {
      const HRESULT hr = file_->Lock(exclusive);
      if (hr == kSchemaLockConflict && letGo_) std::exchange(letGo_, nullptr)();
      return hr;
    }

   private:
    std::unique_ptr<SchemaLockHandle> file_;
    std::function<void()> letGo_;
  };
  TempFolder dir;
  const SchemaLockOpener files = SchemaLockFileOpener(Utf8ToUtf16(dir.path() + "/shared.gdb"));
  SchemaLockTable holder, asker;
  ASSERT_EQ(holder.Acquire(files, u"Parcels", 2), S_OK);
  const SchemaLockOpener lettingGo = [&](std::u16string_view name, std::unique_ptr<SchemaLockHandle>* handle) {
    std::unique_ptr<SchemaLockHandle> file;
    const HRESULT hr = files(name, &file);
    if (SUCCEEDED(hr)) *handle = std::make_unique<LettingGo>(std::move(file), [&] { holder.Release(u"Parcels"); });
    return hr;
  };
  EXPECT_EQ(asker.Acquire(lettingGo, u"Parcels", 2), S_OK);
  EXPECT_EQ(holder.Acquire(files, u"Parcels", 1), kSchemaLockConflict) << "the asker's lock is exclusive";
  EXPECT_EQ(asker.Release(u"Parcels"), S_OK);
  EXPECT_EQ(holder.Acquire(files, u"Parcels", 2), S_OK);
}

}  // namespace
