// The SQLite workspace's schema locks in memory: holds counted by class name ignoring case, the
// exclusive lock had only over at most one shared hold, and a change back to shared giving way to
// what the exclusive lock replaced.
#include "sqlite/schema_lock_table.h"

#include <gtest/gtest.h>

#include "com/error_codes.h"

namespace {

TEST(SchemaLockTableTest, HoldsCompeteAsTheirModesSay) {
  SchemaLockTable locks;
  EXPECT_EQ(locks.Acquire(u"Parcels", 1), S_OK);
  EXPECT_EQ(locks.Acquire(u"PARCELS", 2), S_FALSE) << "a shared hold keeps others from the exclusive lock";
  EXPECT_EQ(locks.Change(u"parcels", 2), S_OK) << "the one shared hold may be raised";
  EXPECT_EQ(locks.Acquire(u"Parcels", 1), S_FALSE);
  EXPECT_EQ(locks.Change(u"Parcels", 1), S_OK);
  EXPECT_EQ(locks.Acquire(u"Parcels", 1), S_OK) << "back to the one shared hold";
  EXPECT_EQ(locks.Change(u"Parcels", 2), kSchemaLockConflict) << "two shared holds";
  EXPECT_EQ(locks.Release(u"Parcels"), S_OK);
  EXPECT_EQ(locks.Release(u"Parcels"), S_OK);
  EXPECT_EQ(locks.Release(u"Parcels"), S_FALSE);

  // A change on a class nobody holds leaves nothing behind once it goes back.
  EXPECT_EQ(locks.Change(u"Roads", 2), S_OK);
  EXPECT_EQ(locks.Change(u"Roads", 1), S_OK);
  EXPECT_EQ(locks.Acquire(u"Roads", 2), S_OK);
  EXPECT_EQ(locks.Rename(u"Roads", u"Streets"), S_OK);
  EXPECT_EQ(locks.Release(u"Roads"), S_FALSE);
  EXPECT_EQ(locks.Acquire(u"Streets", 1), S_FALSE);
  EXPECT_EQ(locks.Rename(u"Streets", u"STREETS"), S_OK);
  EXPECT_EQ(locks.Release(u"streets"), S_OK);

  for (LONG mode : {0, 3}) {
    EXPECT_EQ(locks.Acquire(u"Parcels", mode), E_INVALIDARG);
    EXPECT_EQ(locks.Change(u"Parcels", mode), E_INVALIDARG);
  }
  EXPECT_EQ(locks.Acquire(u"", 1), E_INVALIDARG);
  EXPECT_EQ(locks.Release(u""), E_INVALIDARG);
}

}  // namespace
