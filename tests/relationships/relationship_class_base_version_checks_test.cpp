// The shared steps of the version checks, on a keyed class living in a VersionWorkspace over three
// real files: the work brackets of the origin and then the destination class, IDs looked up in
// batches of 30 with the stored or the given version flag, the IDs found handed to the other side's
// table of the class's own version workspace in the order found, failures stopping the walk where
// they happen, and the version tables opened from the three workspaces and released.
#include <gtest/gtest.h>

#include <numeric>

#include "version_check_fixture.h"

namespace sqlite_test {
namespace {

class RelationshipClassBaseVersionChecksTest : public VersionCheckFixture {
 protected:
  static std::vector<LONG> Ids(LONG count) {
    std::vector<LONG> ids(size_t(count), 0);
    std::iota(ids.begin(), ids.end(), 1);
    return ids;
  }
  static std::vector<size_t> BatchSizes(const CheckedKeyedClass& checked) {
    std::vector<size_t> sizes;
    for (const auto& lookup : checked.lookups) sizes.push_back(lookup.ids.size());
    return sizes;
  }
};

TEST_F(RelationshipClassBaseVersionChecksTest, WorkBracketsOpenTheOriginThenTheDestination) {
  auto keyed = Keyed();
  auto checks = As<IVersionCheckSupport>(keyed);
  EXPECT_EQ(checks->SetVersionFlag(VARIANT_TRUE), S_OK);
  EXPECT_EQ(checks->BeginVersionCheck(), S_OK);
  EXPECT_EQ(checks->EndVersionCheck(), S_OK);
  EXPECT_EQ(Log(), (VersionLog{"Parcels OpenWork", "Owners OpenWork", "Parcels CloseWork", "Owners CloseWork"}));

  Log().clear();
  Own(u"Parcels").failOn = "CloseWork";
  Own(u"Owners").failOn = "OpenWork";
  EXPECT_EQ(checks->BeginVersionCheck(), kFakeFailure);
  EXPECT_EQ(checks->EndVersionCheck(), kFakeFailure);
  EXPECT_EQ(Log(), (VersionLog{"Parcels OpenWork", "Owners OpenWork", "Parcels CloseWork"}));
}

TEST_F(RelationshipClassBaseVersionChecksTest, ReferencedObjectsGoInBatchesOf30ToTheOtherSide) {
  auto keyed = Keyed();
  auto& checked = CheckedKeyedClass::Of(keyed.Get());
  checked.scripted = true;
  ASSERT_EQ(checked.OpenTables(), S_OK);
  ASSERT_EQ(checked.SetVersionFlag(VARIANT_TRUE), S_OK);
  const auto ids = Ids(61);
  struct Case {
    LONG classId;
    const char* receiver;
  };
  for (const Case& side : {Case{parcelsId, "Owners"}, Case{ownersId, "Parcels"}}) {
    SCOPED_TRACE(side.receiver);
    checked.lookups.clear();
    Log().clear();
    EXPECT_EQ(checked.CheckReferencedObjects(side.classId, LONG(ids.size()), ids.data()), S_OK);
    EXPECT_EQ(BatchSizes(checked), (std::vector<size_t>{30, 30, 1}));
    for (const auto& lookup : checked.lookups) {
      EXPECT_EQ(lookup.classId, side.classId);
      EXPECT_EQ(lookup.flag, VARIANT_TRUE);
    }
    EXPECT_EQ(checked.lookups[1].ids.front(), 31);
    ASSERT_EQ(Log().size(), ids.size());
    for (size_t i = 0; i < ids.size(); ++i)
      EXPECT_EQ(Log()[i], std::string(side.receiver) + " Add " + std::to_string(ids[i] + 1000));
  }
}

TEST_F(RelationshipClassBaseVersionChecksTest, AFailureStopsTheHandOverWhereItHappens) {
  auto keyed = Keyed();
  auto& checked = CheckedKeyedClass::Of(keyed.Get());
  checked.scripted = true;
  ASSERT_EQ(checked.OpenTables(), S_OK);
  const auto ids = Ids(61);

  checked.failLookup = 2;  // a failing batch hands nothing over
  EXPECT_EQ(checked.CheckReferencedObjects(parcelsId, LONG(ids.size()), ids.data()), E_FAIL);
  EXPECT_EQ(checked.lookups.size(), 2u);
  EXPECT_TRUE(Log().empty());

  checked.failLookup = 0;
  Own(u"Owners").failOn = "Add 1002";  // a refused ID keeps those before it
  EXPECT_EQ(checked.CheckReferencedObjects(parcelsId, 3, ids.data()), kFakeFailure);
  EXPECT_EQ(Log(), (VersionLog{"Owners Add 1001", "Owners Add 1002"}));

  EXPECT_EQ(checked.ReleaseVersionTables(), S_OK);  // no table to hand to any more
  EXPECT_EQ(checked.CheckReferencedObjects(parcelsId, 3, ids.data()), E_FAIL);
  EXPECT_EQ(checked.CheckReferencedObjects(parcelsId, 3, nullptr), E_POINTER);
}

TEST_F(RelationshipClassBaseVersionChecksTest, AllReferencedObjectIdsKeepsEveryBatchInOneArray) {
  auto keyed = Keyed();
  auto& checked = CheckedKeyedClass::Of(keyed.Get());
  checked.scripted = true;
  ASSERT_EQ(checked.SetVersionFlag(VARIANT_TRUE), S_OK);
  const auto ids = Ids(61);
  BaseArray<LONG> given;
  for (LONG id : ids) given.Add(id);

  BaseArray<LONG> found;
  found.Add(7);  // what the array held stays
  EXPECT_EQ(checked.AllReferencedObjectIds(ownersId, &given, &found, VARIANT_FALSE), S_OK);
  EXPECT_EQ(BatchSizes(checked), (std::vector<size_t>{30, 30, 1}));
  EXPECT_EQ(checked.lookups.back().flag, VARIANT_FALSE);
  ASSERT_EQ(found.count, 62);
  EXPECT_EQ(found[0], 7);
  EXPECT_EQ(found[61], 1061);

  checked.lookups.clear();  // the ForFlag forms pass the stored flag
  EXPECT_EQ(checked.ReferencedObjectIdsForFlag(ownersId, &given, &found), S_OK);
  EXPECT_EQ(checked.AllReferencedObjectIdsForFlag(ownersId, &given, &found), S_OK);
  ASSERT_EQ(checked.lookups.size(), 4u);
  EXPECT_EQ(checked.lookups[0].ids.size(), 61u);  // one call, unbatched
  for (const auto& lookup : checked.lookups) EXPECT_EQ(lookup.flag, VARIANT_TRUE);

  checked.lookups.clear();
  checked.failLookup = 2;
  BaseArray<LONG> partial;
  EXPECT_EQ(checked.AllReferencedObjectIds(ownersId, &given, &partial, VARIANT_TRUE), kFakeFailure);
  EXPECT_EQ(partial.count, 30);
  EXPECT_EQ(checked.lookups.size(), 2u);
}

}  // namespace
}  // namespace sqlite_test
