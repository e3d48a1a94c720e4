// The keyed class's checks across version workspaces, over three real files joined by a
// VersionWorkspace: the objects related through the foreign key in the version the flag selects
// (text keys, object-ID keys, NULL keys, batches of 30), the whole check reading the change sets
// in its order and moving origins between them, the marks of changed keys by mode, and failures
// that leave the sets as far as the check got.
#include <gtest/gtest.h>

#include "version_check_fixture.h"

namespace sqlite_test {
namespace {

class KeyedVersionChecksTest : public VersionCheckFixture {
 protected:
  // The first version: Parcels 1 A, 2 B, 3 C, 4 D; Owners 1 A, 2 D, 3 A, 4 C. The second: Parcels
  // 1 A, 2 B; Owners 1 A, 2 B, 3 A.
  void FillVersions() {
    Fill(first.Get(), u"Parcels", {u"A", u"B", u"C", u"D"});
    Fill(first.Get(), u"Owners", {u"A", u"D", u"A", u"C"});
    Fill(second.Get(), u"Parcels", {u"A", u"B"});
    Fill(second.Get(), u"Owners", {u"A", u"B", u"A"});
  }
  static std::vector<LONG> Found(IRelationshipClassAccess* keyed, LONG classId, std::initializer_list<LONG> ids,
                                 VARIANT_BOOL flag, HRESULT expected = S_OK) {
    BaseArray<LONG> given, found;
    for (LONG id : ids) given.Add(id);
    EXPECT_EQ(CheckedKeyedClass::Of(keyed).ReferencedObjectIds(classId, &given, &found, flag), expected);
    return std::vector<LONG>(found.begin(), found.end());
  }
};

TEST_F(KeyedVersionChecksTest, ReferencedObjectsFollowTheForeignKeyInTheChosenVersion) {
  FillVersions();
  Fill(first.Get(), u"Parcels", {nullptr});  // 5, without a key
  auto keyed = Keyed();
  ASSERT_EQ(CheckedKeyedClass::Of(keyed.Get()).OpenTables(), S_OK);
  for (const LookupCase& c : {LookupCase{"origins, first", true, {1, 4}, VARIANT_FALSE, {1, 2, 3}},
                              LookupCase{"origins, second", true, {1, 2}, VARIANT_TRUE, {1, 2, 3}},
                              LookupCase{"an origin without key", true, {5}, VARIANT_FALSE, {}},
                              LookupCase{"destinations, first", false, {2, 4}, VARIANT_FALSE, {3, 4}},
                              LookupCase{"destinations, second", false, {2}, VARIANT_TRUE, {2}}}) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Found(keyed.Get(), c.origins ? parcelsId : ownersId, c.ids, c.flag), c.found);
  }
}

TEST_F(KeyedVersionChecksTest, ObjectIdKeysAreTheIdsThemselves) {
  // Owners' PARCEL_FK holds origin object IDs as text: 2, 2, NULL, "x", 9 (no such parcel).
  Fill(first.Get(), u"Parcels", {u"A", u"B"});
  Fill(first.Get(), u"Owners", {u"2", u"2", nullptr, u"x", u"9"});
  auto keyed = Keyed(u"ParcelOwnersById", u"OBJECTID");
  ASSERT_EQ(CheckedKeyedClass::Of(keyed.Get()).OpenTables(), S_OK);
  EXPECT_EQ(Found(keyed.Get(), parcelsId, {1, 2}, VARIANT_FALSE), (std::vector<LONG>{1, 2}));
  // The foreign keys themselves, NULL and unconvertible ones passed over, no origin read.
  EXPECT_EQ(Found(keyed.Get(), ownersId, {1, 2, 3, 4, 5}, VARIANT_FALSE), (std::vector<LONG>{2, 2, 9}));
}

TEST_F(KeyedVersionChecksTest, SixtyOneObjectsAreLookedUpInThreeBatchesIntoOneArray) {
  FillSixtyOne(false);
  auto keyed = Keyed();
  auto& checked = CheckedKeyedClass::Of(keyed.Get());
  ASSERT_EQ(checked.OpenTables(), S_OK);
  BaseArray<LONG> given, found;
  for (LONG id = 1; id <= 61; ++id) given.Add(id);
  EXPECT_EQ(checked.AllReferencedObjectIds(parcelsId, &given, &found, VARIANT_FALSE), S_OK);
  ASSERT_EQ(checked.lookups.size(), 3u);
  EXPECT_EQ(checked.lookups[2].ids, std::vector<LONG>{61});
  EXPECT_EQ(Sorted(found), OneTo(61));
}

TEST_F(KeyedVersionChecksTest, TheCheckReadsTheSetsInOrderAndMovesOrigins) {
  FillVersions();
  auto keyed = Keyed();
  auto& checked = CheckedKeyedClass::Of(keyed.Get());
  ChangeSetTable& parcels = Own(u"Parcels");
  ChangeSetTable& owners = Own(u"Owners");
  parcels.Fill('C', {1, 2});
  parcels.Fill('A', {4});
  owners.Fill('B', {2, 4});
  owners.Fill('G', {3});
  owners.Fill('I', {1});

  ASSERT_EQ(checked.SetVersionFlag(VARIANT_FALSE), S_OK);
  EXPECT_EQ(checked.RunVersionCheck(), S_OK);
  EXPECT_EQ(checked.CompleteVersionCheck(), S_OK);

  EXPECT_EQ(Log(), (VersionLog{"Parcels C", "Owners C", "Owners B", "Parcels C", "Parcels H", "Owners A", "Owners G",
                               "Owners B", "Owners I", "Parcels A", "Parcels B", "Parcels C", "Parcels I", "Parcels G",
                               "Parcels H"}));
  // Origin 1 is still related in the second version (through owner 1 or 3, both outside B and C).
  EXPECT_EQ(Members(parcels.Set('C')), std::vector<LONG>{2});
  EXPECT_EQ(Members(parcels.Set('H')), std::vector<LONG>{1});
  // Changed keys name origins 1 (owner 3), 4 (owner 2: D, was B) and 3 (owner 4, absent in the
  // second version); owner 1's key is unchanged. 4 is in set A, 1 exists in the second version:
  // only 3 goes to set G.
  EXPECT_EQ(Members(parcels.Set('G')), std::vector<LONG>{3});
  EXPECT_EQ(Members(parcels.Set('A')), std::vector<LONG>{4});
  EXPECT_EQ(Members(owners.Set('B')), (std::vector<LONG>{2, 4}));
  ASSERT_EQ(checked.lookups.size(), 2u);
  EXPECT_EQ(checked.lookups[0].ids, (std::vector<LONG>{1, 2}));
  EXPECT_EQ(checked.lookups[1].ids, (std::vector<LONG>{1, 3}));
  EXPECT_EQ(checked.lookups[1].flag, VARIANT_TRUE);
}

TEST_F(KeyedVersionChecksTest, FailuresLeaveTheSetsAsFarAsTheCheckGot) {
  FillVersions();
  auto keyed = Keyed();
  auto& checked = CheckedKeyedClass::Of(keyed.Get());
  ChangeSetTable& parcels = Own(u"Parcels");
  parcels.Fill('C', {1, 2});
  Own(u"Owners").Fill('G', {3});
  Own(u"Owners").failOn = "G";
  EXPECT_EQ(checked.RunVersionCheck(), E_FAIL);
  EXPECT_TRUE(Members(parcels.Set('C')).empty());  // both still related: moved before the failure
  EXPECT_EQ(Members(parcels.Set('H')), (std::vector<LONG>{1, 2}));
  EXPECT_TRUE(Members(parcels.Set('G')).empty());

  // A version table that cannot be opened ends the check before any set is read.
  test_support::ScratchGeodatabase empty;
  HRESULT missing = S_OK;
  {
    InterfacePtr<IRowTable> none;
    missing = As<IWorkspaceTableAccess>(empty.workspace)->OpenTable(BString(u"Owners"), none.Reset());
  }
  ASSERT_TRUE(FAILED(missing));
  VersionWorkspace::Of(versions.Get()).second = empty.workspace;
  Log().clear();
  EXPECT_EQ(checked.RunVersionCheck(), missing);
  EXPECT_TRUE(Log().empty());

  // A workspace without version workspaces (the provider's own) fails the check at once.
  auto unversioned = CheckedKeyedClass::Open(workspace_.Get(), u"ParcelOwners");
  EXPECT_EQ(As<IVersionCheckSupport>(unversioned)->RunVersionCheck(), E_FAIL);
}

TEST_F(KeyedVersionChecksTest, ChangedKeysAreMarkedByMode) {
  FillVersions();
  auto keyed = Keyed();
  auto& checked = CheckedKeyedClass::Of(keyed.Get());
  ASSERT_EQ(checked.OpenTables(), S_OK);
  auto owners1 = TableOf(first.Get(), u"Owners"), owners2 = TableOf(second.Get(), u"Owners");
  auto parcels1 = TableOf(first.Get(), u"Parcels"), parcels2 = TableOf(second.Get(), u"Parcels");
  BaseArray<LONG> ids, none;
  ids.Add(2);  // D in the first version, B in the second
  ids.Add(4);  // C, absent in the second
  struct Case {
    LONG mode;
    VersionLog marks;
  };
  for (const Case& c : {Case{0, {"Parcels Mark 0: 3 4"}}, Case{1, {"Parcels Mark 1: 3 4"}},
                        Case{2, {"Parcels Mark 1: 3 4", "Parcels Mark 0: 2"}}, Case{3, {}}}) {
    SCOPED_TRACE(c.mode);
    Log().clear();
    EXPECT_EQ(checked.MarkOriginsOfChangedKeys(c.mode, &ids, owners1.Get(), owners2.Get(), parcels1.Get(),
                                               parcels2.Get()),
              S_OK);
    EXPECT_EQ(Log(), c.marks);
  }
  Log().clear();  // no IDs: nothing read, nothing marked
  EXPECT_EQ(checked.MarkOriginsOfChangedKeys(2, &none, owners1.Get(), owners2.Get(), parcels1.Get(), parcels2.Get()),
            S_OK);
  // Without a comparison table every key counts.
  EXPECT_EQ(checked.MarkOriginsOfChangedKeys(1, &ids, owners1.Get(), nullptr, parcels1.Get(), nullptr), S_OK);
  EXPECT_EQ(Log(), VersionLog{"Parcels Mark 1: 3 4"});
  Own(u"Parcels").failOn = "Mark 1: 3 4";  // the first refusal ends the marking
  Log().clear();
  EXPECT_EQ(checked.MarkOriginsOfChangedKeys(2, &ids, owners1.Get(), owners2.Get(), parcels1.Get(), parcels2.Get()),
            kFakeFailure);
  EXPECT_EQ(Log(), VersionLog{"Parcels Mark 1: 3 4"});
}

}  // namespace
}  // namespace sqlite_test
