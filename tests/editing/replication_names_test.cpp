// The replication names and utilities of GDBReplicationUtil: synchronisation version names,
// topology table names, the local time as an OLE date, and StringIHashClass with ReleaseHash
// (references taken and given back, copies that own their own table).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>

#include "editing/replication_names.h"
#include "ole/variant.h"
#include "system/time.h"
#include "test_support/ref_count.h"
#include "test_support/sqlite_fixture.h"

namespace editing_test {
namespace {

using sqlite_test::Take;
using test_support::RefCount;

// The names are built from a fixed text and a number and handed out as strings the caller owns;
// each function is run over ordinary, negative and missing input and then with a null out pointer.
// The later tests bracket the current time between two clock readings and follow reference counts
// through copies of the hash table, where a balanced count at the end shows that nothing leaked or
// was released twice.
TEST(ReplicationNamesTest, VersionAndTopologyTableNames) {
  // The name is upper-cased and joined by an underscore, as in Rep1 and 12 to REP1_SYNC_12; a null
  // or empty name drops the underscore too. The accented name shows that upper-casing goes beyond
  // ASCII, and -3 keeps its sign.
  const struct {
    const char16_t* name;
    LONG id;
    vornReplicaType type;
    const char16_t* expected;
  } versions[] = {
      {u"Rep1", 12, 4, u"REP1_SYNC_12"},
      {u"Rep1", 12, 2, u"REP1_SYNC_12"},  // the type changes nothing
      {nullptr, 12, 4, u"SYNC_12"},
      {u"", 12, 4, u"SYNC_12"},
      {u"\u00e9t\u00e9", -3, 4, u"\u00c9T\u00c9_SYNC_-3"},
  };
  for (const auto& each : versions) {
    BSTR text = nullptr;
    // The names are plain literals without the length prefix of a BSTR, so the function has to
    // find their end by the terminator.
    EXPECT_EQ(GDBReplicationUtil::GetReplicaSyncVersionName(const_cast<OLECHAR*>(each.name), each.id, each.type,
                                                            &text),
              S_OK);
    EXPECT_EQ(Take(text), each.expected);
  }
  EXPECT_EQ(GDBReplicationUtil::GetReplicaSyncVersionName(nullptr, 1, 4, nullptr), E_POINTER);

  BSTR text = nullptr;
  // The flag chooses between SEND and RECEIVE.
  GDBReplicationUtil::MakeReplicationSyncVersionName(7, true, &text);
  EXPECT_EQ(Take(text), u"SYNC_SEND_7");
  GDBReplicationUtil::MakeReplicationSyncVersionName(7, false, &text);
  EXPECT_EQ(Take(text), u"SYNC_RECEIVE_7");
  GDBReplicationUtil::MakeReplicationSyncVersionName(7, false, nullptr);  // left alone

  EXPECT_EQ(GDBReplicationUtil::GetDirtyAreasName(5, &text), S_OK);
  EXPECT_EQ(Take(text), u"T_5_DirtyAreas");
  EXPECT_EQ(GDBReplicationUtil::GetDirtyAreasName(-1, &text), S_OK);
  EXPECT_EQ(Take(text), u"T_-1_DirtyAreas");
  EXPECT_EQ(GDBReplicationUtil::GetDirtyAreasName(5, nullptr), E_POINTER);

  // Types 2, 3 and 4 have a table name; the neighbours 0, 1 and 5 are refused and leave a null
  // text, which Take shows as <null>.
  const struct {
    tagvornGeometryType geometryType;
    HRESULT answer;
    const char16_t* expected;
  } errors[] = {{2, S_OK, u"T_5_PointErrors"}, {3, S_OK, u"T_5_LineErrors"}, {4, S_OK, u"T_5_PolyErrors"},
                {1, E_INVALIDARG, u"<null>"},  {0, E_INVALIDARG, u"<null>"},  {5, E_INVALIDARG, u"<null>"}};
  for (const auto& each : errors) {
    text = reinterpret_cast<BSTR>(&text);  // a stale value: cleared on every path
    EXPECT_EQ(GDBReplicationUtil::GetTopologyErrorName(each.geometryType, 5, &text), each.answer);
    EXPECT_EQ(Take(text), each.expected) << each.geometryType;
  }
  EXPECT_EQ(GDBReplicationUtil::GetTopologyErrorName(4, 5, nullptr), E_POINTER);
}

TEST(ReplicationNamesTest, CurrentVariantTimeIsTheLocalTimeInWholeSeconds) {
  SYSTEMTIME before{};
  GetLocalTime(&before);
  double date = -1;
  ASSERT_TRUE(GDBReplicationUtil::GetCurrentVariantTime(&date));
  SYSTEMTIME after{};
  GetLocalTime(&after);
  // The tested date has whole seconds, so the bounds drop their milliseconds: a date of second 10
  // taken at 10.7 must not fall below the lower bound.
  before.wMilliseconds = after.wMilliseconds = 0;
  DATE low = 0, high = 0;
  ASSERT_TRUE(SystemTimeToVariantTime(&before, &low));
  ASSERT_TRUE(SystemTimeToVariantTime(&after, &high));
  EXPECT_GE(date, low);
  EXPECT_LE(date, high);
  // A day has 86400 seconds, so the product should be a whole number; the tolerance absorbs the
  // rounding of a date stored as a fraction of a day.
  const double seconds = date * 86400.0;
  EXPECT_NEAR(seconds, std::round(seconds), 1e-3);
  EXPECT_FALSE(GDBReplicationUtil::GetCurrentVariantTime(nullptr));
}

// A counted object of the test (its count read through RefCount).
class Counted final : public IUnknown {
 public:
  HRESULT QueryInterface(REFIID, void** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++count_; }
  ULONG Release() override { return --count_; }

 private:
  ULONG count_ = 1;
};

TEST(StringIHashClassTest, CopiesOwnTheirEntriesAndReleaseTheirReferences) {
  Counted a, b;
  {
    GDBReplicationUtil::StringIHashClass first;
    EXPECT_EQ(first.BucketCount(), 17);
    GDBReplicationUtil::ReleaseHash(first);  // empty: nothing happens
    EXPECT_EQ(first.Count(), 0);
    for (auto [key, value] : {std::pair{u"a", static_cast<IUnknown*>(&a)}, {u"b", &b}, {u"none", nullptr}}) {
      // Set stores the pointer without adding a reference, so the caller adds the one that the
      // table later gives back. A null value is a valid entry and has nothing to count.
      first.Set(key, value);
      if (value) value->AddRef();
    }
    EXPECT_EQ(RefCount(&a), 2u);

    GDBReplicationUtil::StringIHashClass second;
    second.Set(u"old", &b);
    b.AddRef();
    // For b the count is 3 before: the test, first and the old entry. Releasing the old entry
    // gives 2 and copying first's entry gives 3 again, while a goes from 2 to 3.
    second = first;  // the old entry released, each copied value referenced once more
    EXPECT_EQ(second.Count(), 3);
    EXPECT_EQ(RefCount(&a), 3u);
    EXPECT_EQ(RefCount(&b), 3u);
    EXPECT_EQ(*second.Find(u"a"), &a);
    EXPECT_EQ(second.Find(u"old"), nullptr);
    // Assigning a table to itself must not release the entries it is about to copy; the count
    // stays at 3.
    second = second;
    EXPECT_EQ(RefCount(&a), 3u);

    {
      // The copy constructor adds a reference of its own, 3 to 4 for b, and the destructor at the
      // end of the block returns it.
      GDBReplicationUtil::StringIHashClass third(second);
      EXPECT_EQ(RefCount(&b), 4u);
    }
    EXPECT_EQ(RefCount(&b), 3u);

    // Emptied and filled again; the copy keeps its own entries.
    GDBReplicationUtil::ReleaseHash(first);
    EXPECT_EQ(first.Count(), 0);
    // The test and second still hold a, so releasing first's entries takes it from 3 to 2.
    EXPECT_EQ(RefCount(&a), 2u);
    first.Set(u"b", &b);
    b.AddRef();
    EXPECT_EQ(first.Count(), 1);
    EXPECT_EQ(second.Count(), 3);
  }
  EXPECT_EQ(RefCount(&a), 1u);
  EXPECT_EQ(RefCount(&b), 1u);
}

}  // namespace
}  // namespace editing_test
