// The attributed class's checks across version workspaces, over three real files joined by a
// VersionWorkspace: the objects related through relationship rows in the version the flag selects
// (text keys one side, object-ID keys the other, NULL keys, 61 objects), the whole check reading
// the change sets of the classes and the relationship table in its order and moving IDs, the
// second pass by version flag, the marks, the existence tests in blocks of 1000, the change-kind
// question, and failures that leave the sets as far as the check got.
#include <gtest/gtest.h>

#include <algorithm>

#include "sqlite/sqlite_attributed_relationship_class.h"
#include "version_check_fixture.h"

namespace sqlite_test {
namespace {

class AttributedVersionChecksTest : public VersionCheckFixture {
 protected:
  // The first version: Parcels 1 A, 2 B, 3 C, 4 D; four owners; deeds 1 (A, 1), 2 (B, 2), 3 (C, 3),
  // 4 (D, 4), 5 (Z, 9). The second: Parcels 1 A, 2 B; three owners; deeds 1 (A, 1), 2 (B, 2),
  // 3 (A, 2).
  InterfacePtr<IRelationshipClassAccess> AttributedWithVersions() {
    auto attributed = Attributed();
    Fill(first.Get(), u"Parcels", {u"A", u"B", u"C", u"D"});
    Fill(first.Get(), u"Owners", {u"o1", u"o2", u"o3", u"o4"});
    Deeds(first.Get(), {{u"A", 1}, {u"B", 2}, {u"C", 3}, {u"D", 4}, {u"Z", 9}});
    Fill(second.Get(), u"Parcels", {u"A", u"B"});
    Fill(second.Get(), u"Owners", {u"o1", u"o2", u"o3"});
    Deeds(second.Get(), {{u"A", 1}, {u"B", 2}, {u"A", 2}});
    return attributed;
  }
  static std::vector<LONG> Found(IRelationshipClassAccess* attributed, LONG classId, std::initializer_list<LONG> ids,
                                 VARIANT_BOOL flag) {
    BaseArray<LONG> given, found;
    for (LONG id : ids) given.Add(id);
    EXPECT_EQ(CheckedAttributedClass::Of(attributed).ReferencedObjectIds(classId, &given, &found, flag), S_OK);
    return std::vector<LONG>(found.begin(), found.end());
  }
};

TEST_F(AttributedVersionChecksTest, ReferencedObjectsFollowTheRowsOfTheChosenVersion) {
  auto attributed = AttributedWithVersions();
  Fill(first.Get(), u"Parcels", {nullptr});  // 5, without a key
  ASSERT_EQ(CheckedAttributedClass::Of(attributed.Get()).OpenTables(), S_OK);
  for (const LookupCase& c : {LookupCase{"origins by text key, owners by ID", true, {1, 4}, VARIANT_FALSE, {1, 4}},
                              LookupCase{"one row per relationship", true, {1}, VARIANT_TRUE, {1, 2}},
                              LookupCase{"an origin without key", true, {5}, VARIANT_FALSE, {}},
                              LookupCase{"owners by ID, origins by text key", false, {2, 3}, VARIANT_FALSE, {2, 3}},
                              LookupCase{"second version", false, {2}, VARIANT_TRUE, {1, 2}}}) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Found(attributed.Get(), c.origins ? parcelsId : ownersId, c.ids, c.flag), c.found);
  }
}

TEST_F(AttributedVersionChecksTest, SixtyOneObjectsEndInOneArray) {
  auto attributed = Attributed();
  FillSixtyOne(true);
  auto& checked = CheckedAttributedClass::Of(attributed.Get());
  ASSERT_EQ(checked.OpenTables(), S_OK);
  BaseArray<LONG> given, found;
  for (LONG id = 1; id <= 61; ++id) given.Add(id);
  // The origins' primary key is no object-ID field: each batch lists keys.
  EXPECT_EQ(checked.AllReferencedObjectIds(ownersId, &given, &found, VARIANT_FALSE), S_OK);
  EXPECT_EQ(Sorted(found), OneTo(61));
}

TEST_F(AttributedVersionChecksTest, TheCheckReadsTheSetsInOrderAndMovesIds) {
  auto attributed = AttributedWithVersions();
  ChangeSetTable& parcels = Own(u"Parcels");
  ChangeSetTable& owners = Own(u"Owners");
  ChangeSetTable& deeds = Own(u"ParcelDeeds");
  parcels.Fill('C', {1, 2});
  owners.Fill('C', {2, 3});
  deeds.Fill('C', {2});
  deeds.Fill('A', {1, 4});
  parcels.FillClassSet('A', {1});
  parcels.FillClassSet('F', {4});

  EXPECT_EQ(As<IVersionCheckSupport>(attributed)->RunVersionCheck(), S_OK);
  EXPECT_EQ(Log(), (VersionLog{"Before", "Parcels C", "ParcelDeeds C", "ParcelDeeds H", "Parcels H", "Owners C",
                               "ParcelDeeds C", "ParcelDeeds H", "Owners H", "ParcelDeeds A", "Parcels class A",
                               "Parcels class C", "Parcels class H", "Parcels class G", "Parcels class F",
                               "Owners class A", "Owners class C", "Owners class H", "Owners class G",
                               "Owners class F"}));
  // Parcel 1 is referred to twice in the second version (deeds 1 and 3; deed 2 is in set C) and
  // moves once; parcel 2 only through deed 2 and stays. Owner 2 through deed 3.
  EXPECT_EQ(Members(parcels.Set('C')), std::vector<LONG>{2});
  EXPECT_EQ(Members(parcels.Set('H')), std::vector<LONG>{1});
  EXPECT_EQ(Members(owners.Set('C')), std::vector<LONG>{3});
  EXPECT_EQ(Members(owners.Set('H')), std::vector<LONG>{2});
  // Deeds 1 and 4 relate parcels 1 and 4 and owners 1 and 4 in the first version; parcel 1 is in
  // set A; parcel 4 and owner 4 are missing in the second version and go from set F to set G.
  EXPECT_EQ(Members(parcels.ClassSet('G')), std::vector<LONG>{4});
  EXPECT_TRUE(Members(parcels.ClassSet('F')).empty());
  EXPECT_EQ(Members(owners.ClassSet('G')), std::vector<LONG>{4});

  EXPECT_EQ(As<IVersionCheckSupport>(attributed)->ReleaseVersionTables(), S_OK);
  BaseArray<LONG> given, found;  // the version tables are gone
  given.Add(1);
  EXPECT_EQ(CheckedAttributedClass::Of(attributed.Get()).ReferencedObjectIds(parcelsId, &given, &found, VARIANT_FALSE),
            E_FAIL);
}

TEST_F(AttributedVersionChecksTest, TheSecondPassReclassifiesRowsByTheVersionFlag) {
  auto attributed = AttributedWithVersions();
  auto checks = As<IVersionCheckSupport>(attributed);
  ASSERT_EQ(CheckedAttributedClass::Of(attributed.Get()).OpenTables(), S_OK);
  ChangeSetTable& deeds = Own(u"ParcelDeeds");
  deeds.Fill('A', {1, 4});
  deeds.Fill('B', {2});
  deeds.Fill('D', {3});
  deeds.Fill('E', {1});
  Own(u"Parcels").objectKinds = {{1, 1}};
  Own(u"Owners").objectKinds = {{2, 1}, {2, 0}};

  ASSERT_EQ(checks->SetVersionFlag(VARIANT_FALSE), S_OK);
  EXPECT_EQ(checks->CompleteVersionCheck(), S_OK);
  EXPECT_EQ(Log(), (VersionLog{"ParcelDeeds A", "Parcels Kind 1 1", "Parcels Kind 4 1", "Owners Kind 4 1",
                               "ParcelDeeds M", "ParcelDeeds G", "ParcelDeeds B", "Parcels Kind 2 1", "Owners Kind 2 1",
                               "ParcelDeeds N", "ParcelDeeds I", "After 0"}));
  EXPECT_EQ(Members(deeds.Set('A')), std::vector<LONG>{4});
  EXPECT_EQ(Members(deeds.Set('M')), std::vector<LONG>{1});
  EXPECT_EQ(Members(deeds.Set('G')), std::vector<LONG>{1});
  EXPECT_TRUE(Members(deeds.Set('B')).empty());
  EXPECT_EQ(Members(deeds.Set('N')), std::vector<LONG>{2});
  EXPECT_EQ(Members(deeds.Set('I')), std::vector<LONG>{2});

  Log().clear();
  ASSERT_EQ(checks->SetVersionFlag(VARIANT_TRUE), S_OK);
  EXPECT_EQ(checks->CompleteVersionCheck(), S_OK);
  EXPECT_EQ(Log(), (VersionLog{"ParcelDeeds D", "Parcels Kind 1 0", "Owners Kind 2 0", "ParcelDeeds J", "ParcelDeeds E",
                               "Parcels Kind 1 0", "Owners Kind 1 0", "After -1"}));
  EXPECT_TRUE(Members(deeds.Set('D')).empty());
  EXPECT_EQ(Members(deeds.Set('J')), std::vector<LONG>{3});
  EXPECT_EQ(Members(deeds.Set('E')), std::vector<LONG>{1});

  // A deed whose key names no object fails the pass, and AfterVersionCheck is not asked.
  Log().clear();
  EXPECT_EQ(checks->SetVersionFlag(VARIANT_FALSE), S_OK);
  deeds.Fill('A', {5});
  EXPECT_EQ(checks->CompleteVersionCheck(), E_FAIL);
  EXPECT_EQ(std::count(Log().begin(), Log().end(), "After 0"), 0);
}

TEST_F(AttributedVersionChecksTest, ListedRowsMarkTheirObjects) {
  auto attributed = AttributedWithVersions();
  auto& checked = CheckedAttributedClass::Of(attributed.Get());
  ASSERT_EQ(checked.OpenTables(), S_OK);
  ChangeSetTable& deeds = Own(u"ParcelDeeds");
  deeds.Fill('A', {1});
  deeds.Fill('G', {4});
  deeds.Fill('D', {2});
  EXPECT_EQ(checked.MarkObjectsOfListedRelationships(), S_OK);
  EXPECT_EQ(Log(), (VersionLog{"ParcelDeeds A", "ParcelDeeds G", "Parcels Mark 1: 1 4", "Owners Mark 1: 1 4",
                               "ParcelDeeds D", "ParcelDeeds H", "Parcels Mark 0: 2", "Owners Mark 0: 2"}));

  Log().clear();  // another mark marks nothing; a refused mark ends the marking
  BaseArray<LONG> rows;
  rows.Add(1);
  auto deeds1 = TableOf(first.Get(), u"ParcelDeeds");
  auto parcels1 = TableOf(first.Get(), u"Parcels"), owners1 = TableOf(first.Get(), u"Owners");
  EXPECT_EQ(checked.MarkObjectsOfRelationshipRows(2, &rows, deeds1.Get(), parcels1.Get(), owners1.Get()), S_OK);
  EXPECT_TRUE(Log().empty());
  Own(u"Parcels").failOn = "Mark 1: 1";
  EXPECT_EQ(checked.MarkObjectsOfRelationshipRows(1, &rows, deeds1.Get(), parcels1.Get(), owners1.Get()),
            kFakeFailure);
  EXPECT_EQ(Log(), VersionLog{"Parcels Mark 1: 1"});
}

TEST_F(AttributedVersionChecksTest, ExistenceIsAskedInBlocksOf1000AndChangeKindsInTheirOrder) {
  auto attributed = Attributed();
  auto& checked = CheckedAttributedClass::Of(attributed.Get());
  Fill(workspace_.Get(), u"Parcels", {u"A", u"B", u"C"});
  InterfacePtr<IObjectIdSet> ids, existing;
  ASSERT_EQ(NewIdSet(&ids), S_OK);
  ASSERT_EQ(NewIdSet(&existing), S_OK);
  for (LONG id = 1; id <= 1001; ++id) ids->Add(id);
  ChangeSetTable& parcels = Own(u"Parcels");
  EXPECT_EQ(checked.ExistingObjectIds(&parcels, ids.Get(), existing.Get()), S_OK);
  EXPECT_EQ(Log(), (VersionLog{"Parcels GetRows 1000", "Parcels GetRows 1"}));
  EXPECT_EQ(Members(existing.Get()), (std::vector<LONG>{1, 2, 3}));

  struct Case {
    std::set<std::tuple<LONG, LONG, LONG>> kinds;
    bool any;
    VersionLog asked;
  };
  for (const Case& c : {Case{{{3, 4, 2}, {3, 4, 0}}, true, {"Parcels Pair 3 4 2"}},
                        Case{{{3, 4, 0}}, true, {"Parcels Pair 3 4 2", "Parcels Pair 3 4 0"}},
                        Case{{}, false, {"Parcels Pair 3 4 2", "Parcels Pair 3 4 0", "Parcels Pair 3 4 1"}}}) {
    Log().clear();
    parcels.pairKinds = c.kinds;
    EXPECT_EQ(HasAnyChangeKind(&parcels, 3, 4), c.any);
    EXPECT_EQ(Log(), c.asked);
  }
}

TEST_F(AttributedVersionChecksTest, FailuresLeaveTheSetsAsFarAsTheCheckGot) {
  auto attributed = AttributedWithVersions();
  auto& checked = CheckedAttributedClass::Of(attributed.Get());
  ChangeSetTable& parcels = Own(u"Parcels");
  parcels.Fill('C', {1, 2});

  checked.before = kFakeFailure;  // before any set is read
  EXPECT_EQ(checked.RunVersionCheck(), kFakeFailure);
  EXPECT_EQ(Log(), VersionLog{"Before"});

  checked.before = S_OK;
  Own(u"ParcelDeeds").failOn = "A";
  EXPECT_EQ(checked.RunVersionCheck(), kFakeFailure);
  EXPECT_TRUE(Members(parcels.Set('C')).empty());  // both still referred to: moved before the failure
  EXPECT_EQ(Members(parcels.Set('H')), (std::vector<LONG>{1, 2}));

  // The provider's class lives in a workspace without version workspaces; its steps around the
  // checks do nothing.
  InterfacePtr<IUnknown> real;
  ASSERT_EQ(Access()->OpenRelationshipClass(BString(u"ParcelDeeds"), real.Reset()), S_OK);
  auto provided = As<IRelationshipClassAccess>(real);
  EXPECT_EQ(As<IVersionCheckSupport>(provided)->RunVersionCheck(), E_FAIL);
  auto& base = static_cast<AttributedRelationshipClassBase&>(*provided.Get());
  EXPECT_EQ(base.BeforeVersionCheck(), S_OK);
  EXPECT_EQ(base.AfterVersionCheck(VARIANT_TRUE), S_OK);
}

}  // namespace
}  // namespace sqlite_test
