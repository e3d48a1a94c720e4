// The join key indexes over two real tables (Parcels joined to Owners by PARCEL_ID = PARCEL_FK),
// dressed as tables of a type-0 workspace: the first related row wins a key, null keys join
// nothing, and the index follows object events, workspace notifications and edit-session replays.
// Every behaviour runs over both kinds (the row cache and the tracked object IDs).

#include <gtest/gtest.h>

#include <string>

#include "interfaces/querytables.h"
#include "querytables/join_key_index.h"
#include "test_support/join_members.h"
#include "test_support/provider_relationship_class.h"
#include "test_support/sqlite_fixture.h"
#include "text_variant.h"

namespace sqlite_test {
namespace {

using test_support::JoinMemberClass;
using test_support::TypeZeroWorkspace;
using Event = JoinMemberClass::Event;

// A relationship class from `origin` (key `primaryKey`) to `destination` (key `foreignKey`).
InterfacePtr<IRelationshipClassAccess> Relationship(IObjectClassSchema* origin, const char16_t* primaryKey,
                                                    IObjectClassSchema* destination, const char16_t* foreignKey) {
  auto made = test_support::ProviderRelationshipClass::Create(origin, destination, 1);
  test_support::ProviderRelationshipClass::Of(made.Get()).originPrimaryKey = BString(primaryKey);
  test_support::ProviderRelationshipClass::Of(made.Get()).originForeignKey = BString(foreignKey);
  return made;
}

class JoinKeyIndexTest : public SqliteTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    SqliteTest::SetUp();
    auto parcels = CreateTable(u"Parcels", MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"PARCEL_ID", kFieldTypeString, 20}}));
    auto owners = CreateTable(u"Owners", MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"PARCEL_FK", kFieldTypeString, 20}}));
    ASSERT_TRUE(parcels && owners);
    pA = Insert(parcels.Get(), {Variant(), Text(u"A")});
    pB = Insert(parcels.Get(), {Variant(), Text(u"B")});
    pNull = Insert(parcels.Get(), {Variant(), Variant()});
    pQuote = Insert(parcels.Get(), {Variant(), Text(u"O'Hara")});
    pE = Insert(parcels.Get(), {Variant(), Text(u"E")});
    pDArcy = Insert(parcels.Get(), {Variant(), Text(u"D'Arcy")});
    o1 = Insert(owners.Get(), {Variant(), Text(u"A")});
    o2 = Insert(owners.Get(), {Variant(), Text(u"A")});
    o3 = Insert(owners.Get(), {Variant(), Text(u"O'Hara")});
    o4 = Insert(owners.Get(), {Variant(), Variant()});
    workspace.Attach(zero = new TypeZeroWorkspace(workspace_.Get()));
    parcelsClass = JoinMemberClass::Over(parcels.Get(), workspace.Get(), &this->parcels);
    ownersClass = JoinMemberClass::Over(owners.Get(), workspace.Get(), &this->owners);
    relationship = Relationship(parcelsClass.Get(), u"PARCEL_ID", ownersClass.Get(), u"PARCEL_FK");
  }

  bool Tracked() const { return GetParam(); }

  // A new index of the kind under test, initialised over `relationshipClass` in `forward`.
  InterfacePtr<IJoinKeyIndexSetup> Index(IRelationshipClassAccess* relationshipClass, bool forward = true,
                                         HRESULT expected = S_OK) {
    InterfacePtr<IJoinKeyIndexSetup> index;
    EXPECT_EQ(Tracked() ? TrackedJoinKeyIndex::Create(index.Reset()) : JoinKeyIndex::Create(index.Reset()), S_OK);
    EXPECT_EQ(index->Initialize(relationshipClass, forward ? VARIANT_TRUE : VARIANT_FALSE, nullptr), expected);
    return index;
  }

  // The related object ID the index gives source row `oid`, -1 for none, through its look-up.
  LONG Related(IJoinKeyIndexSetup* index, LONG oid) {
    if (Tracked()) {
      LONG related = -2;
      EXPECT_EQ(InterfacePtr<IJoinKeyIdLookup>::ConstructQuery(index)->RelatedObjectID(oid, &related), S_OK);
      return related;
    }
    InterfacePtr<IStoredRow> row;
    const HRESULT hr = InterfacePtr<IJoinKeyRowLookup>::ConstructQuery(index)->RelatedRow(oid, row.Reset());
    EXPECT_TRUE(hr == S_OK || hr == S_FALSE);
    LONG related = -1;
    if (hr == S_OK) {
      EXPECT_EQ(row->OID(&related), S_OK);
    }
    return related;
  }

  TypeZeroWorkspace* zero = nullptr;
  InterfacePtr<IWorkspace> workspace;
  JoinMemberClass *parcels = nullptr, *owners = nullptr;
  InterfacePtr<IObjectClassSchema> parcelsClass, ownersClass;
  InterfacePtr<IRelationshipClassAccess> relationship;
  LONG pA = 0, pB = 0, pNull = 0, pQuote = 0, pE = 0, pDArcy = 0, o1 = 0, o2 = 0, o3 = 0, o4 = 0;
};

TEST_P(JoinKeyIndexTest, FirstRelatedRowWinsAKeyAndNullKeysJoinNothing) {
  ASSERT_EQ(Execute(u"INSERT INTO Parcels (OBJECTID, PARCEL_ID) VALUES (9000, 'A')"), S_OK);
  auto forward = Index(relationship.Get());
  const std::pair<LONG, LONG> joined[] = {{pA, o1}, {pB, -1}, {pNull, -1}, {pQuote, o3}, {pE, -1}, {9000, o1},
                                          {100000, -1}};
  for (auto [source, related] : joined) EXPECT_EQ(Related(forward.Get(), source), related) << source;
  // Sized from the row count (7 + 100 expected), grown to hold the largest ID met.
  auto& sizes = static_cast<JoinKeyIndexBase&>(*forward.Get());
  EXPECT_EQ(sizes.ExpectedCount(), 107);
  EXPECT_EQ(sizes.MapCapacity(), 12288);
  EXPECT_EQ(sizes.KeyBuckets(), 17);
  EXPECT_EQ(sizes.IdBuckets(), 17);

  auto backward = Index(relationship.Get(), false);
  const std::pair<LONG, LONG> back[] = {{o1, pA}, {o2, pA}, {o3, pQuote}, {o4, -1}};
  for (auto [source, related] : back) EXPECT_EQ(Related(backward.Get(), source), related) << source;
}

TEST_P(JoinKeyIndexTest, AnEmptySourceGetsTheSmallestMap) {
  ASSERT_EQ(Execute(u"DELETE FROM Parcels"), S_OK);
  auto index = Index(relationship.Get());
  auto& sizes = static_cast<JoinKeyIndexBase&>(*index.Get());
  EXPECT_EQ(sizes.ExpectedCount(), 100);
  EXPECT_EQ(sizes.MapCapacity(), 4096);
  EXPECT_EQ(sizes.KeyBuckets(), 17);
}

TEST_P(JoinKeyIndexTest, ObjectEventsKeepTheJoinCurrent) {
  auto index = Index(relationship.Get());
  const LONG o5 = owners->Add({Variant(), Text(u"B")});  // a free key: its parcels join it
  EXPECT_EQ(Related(index.Get(), pB), o5);
  const LONG o6 = owners->Add({Variant(), Text(u"D'Arcy")});  // searched as an escaped literal
  EXPECT_EQ(Related(index.Get(), pDArcy), o6);
  const LONG pD = parcels->Add({Variant(), Text(u"A")});
  EXPECT_EQ(Related(index.Get(), pD), o1);
  parcels->Change(pNull, 1, Text(u"B"));
  EXPECT_EQ(Related(index.Get(), pNull), o5);

  owners->Remove(o2);  // never entered (o1 holds "A"): the join of "A" stays
  EXPECT_EQ(Related(index.Get(), pA), o1);
  owners->Change(o1, 1, Text(u"E"));  // a changed key moves the join
  EXPECT_EQ(Related(index.Get(), pA), -1);
  EXPECT_EQ(Related(index.Get(), pD), -1);
  EXPECT_EQ(Related(index.Get(), pE), o1);
  if (!Tracked()) {
    InterfacePtr<IStoredRow> row;
    ASSERT_EQ(InterfacePtr<IJoinKeyRowLookup>::ConstructQuery(index)->RelatedRow(pE, row.Reset()), S_OK);
    EXPECT_EQ(ValueOf(row.Get(), 1), Text(u"E"));  // the cache holds the changed row
  }
  owners->Change(o4, 1, Text(u"A"));  // a row never entered (its key was null) takes the free key
  EXPECT_EQ(Related(index.Get(), pA), o4);
  EXPECT_EQ(Related(index.Get(), pD), o4);
  Variant null;
  null.vt = VT_NULL;
  owners->Change(o4, 1, null);  // a key gone null leaves the join
  EXPECT_EQ(Related(index.Get(), pA), -1);
  owners->Change(o3, 1, Text(u"B"));  // "B" is o5's: o3 leaves its key and takes none
  EXPECT_EQ(Related(index.Get(), pQuote), -1);
  EXPECT_EQ(Related(index.Get(), pB), o5);
  owners->Remove(o5);
  EXPECT_EQ(Related(index.Get(), pB), -1);
  EXPECT_EQ(Related(index.Get(), pNull), -1);

  ASSERT_EQ(Execute(u"INSERT INTO Parcels (OBJECTID, PARCEL_ID) VALUES (20000, 'E')"), S_OK);
  EXPECT_EQ(parcels->Notify(Event::kCreated, 20000), S_OK);  // beyond the map: it grows
  EXPECT_EQ(Related(index.Get(), 20000), o1);
}

TEST_P(JoinKeyIndexTest, WorkspaceNotificationsRefreshOnlyMarkedSides) {
  auto index = Index(relationship.Get());
  const LONG o5 = Insert(StoredTable(u"Owners").Get(), {Variant(), Text(u"B")});  // behind the index's back
  EXPECT_EQ(zero->Notify(2), S_OK);
  EXPECT_EQ(Related(index.Get(), pB), -1);  // nothing marked: nothing reloaded
  parcels->Change(pNull, 1, Text(u"A"));  // marks the source side only
  EXPECT_EQ(zero->Notify(2), S_OK);
  EXPECT_EQ(Related(index.Get(), pB), -1);
  EXPECT_EQ(Related(index.Get(), pNull), o1);
  owners->Notify(Event::kChanged, o3);  // marks the related side
  EXPECT_EQ(zero->Notify(1), S_OK);     // clears the marks again
  EXPECT_EQ(zero->Notify(2), S_OK);
  EXPECT_EQ(Related(index.Get(), pB), -1);
  owners->Notify(Event::kChanged, o3);
  EXPECT_EQ(zero->Notify(2), S_OK);
  EXPECT_EQ(Related(index.Get(), pB), o5);
}

TEST_P(JoinKeyIndexTest, EditSessionReplaysUnmapDeletedRowsAndMoveChangedOnes) {
  auto index = Index(relationship.Get());
  owners->WriteDeletion(o1);            // an undo deleted o1
  owners->Write(o3, 1, Text(u"E"));     // and changed o3
  owners->SetUndone(true, {o1}, {o3});
  parcels->SetUndone(true, {}, {});
  EXPECT_EQ(zero->Notify(6), S_OK);
  EXPECT_EQ(Related(index.Get(), pA), -1);
  EXPECT_EQ(Related(index.Get(), pQuote), -1);
  EXPECT_EQ(Related(index.Get(), pE), o3);

  // Without an active session on both sides the notification refreshes the marked sides instead.
  owners->Write(o3, 1, Text(u"B"));
  parcels->SetUndone(false, {}, {});
  EXPECT_EQ(zero->Notify(7), S_OK);
  EXPECT_EQ(Related(index.Get(), pB), o3);  // the replay marked the related side
  EXPECT_EQ(Related(index.Get(), pA), o2);  // o2 takes the free key "A" on the reload
}

TEST_P(JoinKeyIndexTest, ANumericSourceKeyIsSearchedOnlyForPlainNumbers) {
  auto lots = CreateTable(u"Lots", MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"NUM", kFieldTypeInteger}}));
  auto tenants = CreateTable(u"Tenants", MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"LOT", kFieldTypeString, 20}}));
  const LONG l1 = Insert(lots.Get(), {Variant(), Variant(LONG(1))});
  const LONG l2 = Insert(lots.Get(), {Variant(), Variant(LONG(2))});
  JoinMemberClass *lotsDouble = nullptr, *tenantsDouble = nullptr;
  auto lotsClass = JoinMemberClass::Over(lots.Get(), workspace.Get(), &lotsDouble);
  auto tenantsClass = JoinMemberClass::Over(tenants.Get(), workspace.Get(), &tenantsDouble);
  auto index = Index(Relationship(lotsClass.Get(), u"NUM", tenantsClass.Get(), u"LOT").Get());
  tenantsDouble->Add({Variant(), Text(u"1 OR 1=1")});  // no lot can hold it: nothing is searched
  EXPECT_EQ(Related(index.Get(), l1), -1);
  EXPECT_EQ(Related(index.Get(), l2), -1);
  const LONG t2 = tenantsDouble->Add({Variant(), Text(u"2")});
  EXPECT_EQ(Related(index.Get(), l2), t2);
  EXPECT_EQ(Related(index.Get(), l1), -1);
}

TEST_P(JoinKeyIndexTest, RefusesWhatItCannotJoin) {
  auto realParcels = OpenTable(u"Parcels");
  auto realOwners = OpenTable(u"Owners");
  // The provider's own workspace is of type 1.
  Index(Relationship(As<IObjectClassSchema>(realParcels).Get(), u"PARCEL_ID",
                                    As<IObjectClassSchema>(realOwners).Get(), u"PARCEL_FK")
            .Get(),
        true, E_FAIL);
  Index(Relationship(parcelsClass.Get(), u"NOPE", ownersClass.Get(), u"PARCEL_FK").Get(), true,
        E_FAIL);
  auto index = Index(relationship.Get());
  EXPECT_EQ(index->Initialize(relationship.Get(), VARIANT_TRUE, nullptr), E_FAIL);  // once only
  if (Tracked()) {
    auto lookup = InterfacePtr<IJoinKeyIdLookup>::ConstructQuery(index);
    LONG related = 0;
    EXPECT_EQ(lookup->RelatedObjectID(-1, &related), E_FAIL);
    EXPECT_EQ(lookup->RelatedObjectID(pA, nullptr), E_POINTER);
  } else {
    auto lookup = InterfacePtr<IJoinKeyRowLookup>::ConstructQuery(index);
    InterfacePtr<IStoredRow> row;
    EXPECT_EQ(lookup->RelatedRow(-1, row.Reset()), E_FAIL);
    EXPECT_EQ(lookup->RelatedRow(pA, nullptr), E_POINTER);
  }
}

INSTANTIATE_TEST_SUITE_P(BothKinds, JoinKeyIndexTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Tracked" : "Rows"; });

}  // namespace
}  // namespace sqlite_test
