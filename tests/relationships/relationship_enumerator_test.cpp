// The relationship enumerators over the rows their class's look-up gives: a new simple relationship
// per row (the keyed class's) or the row itself (the attributed class's), an empty walk when the
// class gives no cursor, a failed look-up failing the creation, and Reset walking again.
#include <gtest/gtest.h>

#include "relationship_fixture.h"
#include "relationships/relationship_enumerator.h"

namespace sqlite_test {
namespace {

class RelationshipEnumeratorTest : public RelationshipFixture {
 protected:
  void SetUp() override {
    RelationshipFixture::SetUp();
    relationshipClass = Load(u"ParcelOwners", Record());
    ASSERT_TRUE(relationshipClass);
    parcel = NewObject(u"Parcels", u"P-1");
  }

  // The relationships handed out until the end, which must be S_FALSE with null.
  static std::vector<InterfacePtr<IRelationshipPair>> Walk(IRelationshipEnumerator* enumerator) {
    std::vector<InterfacePtr<IRelationshipPair>> found;
    InterfacePtr<IRelationshipPair> next;
    HRESULT hr;
    while ((hr = enumerator->Next(next.Reset())) == S_OK) found.push_back(next);
    EXPECT_EQ(hr, S_FALSE);
    EXPECT_FALSE(next);
    return found;
  }

  InterfacePtr<IRelationshipClassAccess> relationshipClass;
  InterfacePtr<IObjectRow> parcel;
};

TEST_F(RelationshipEnumeratorTest, KeyedWalkHandsOutNewRelationshipsOnEveryPass) {
  NewObject(u"Owners", u"P-1");
  NewObject(u"Owners", u"P-2");
  TestRelationshipClass::Of(relationshipClass.Get()).relationshipRows = owners;
  auto objects = Create<IObjectSet>(CLSID_ObjectSet);
  ASSERT_EQ(objects->Add(parcel.Get()), S_OK);
  for (const bool ofSet : {false, true}) {
    InterfacePtr<IRelationshipEnumerator> enumerator;
    ASSERT_EQ(ofSet ? RelationshipEnumerator::Create(relationshipClass.Get(), objects.Get(), enumerator.Reset())
                    : RelationshipEnumerator::Create(relationshipClass.Get(), parcel.Get(), enumerator.Reset()),
              S_OK);
    EXPECT_EQ(enumerator->Next(nullptr), E_POINTER);  // does not move the cursor
    const auto first = Walk(enumerator.Get());
    ASSERT_EQ(first.size(), 2u) << ofSet;
    InterfacePtr<IRelationshipClassAccess> answered;
    EXPECT_EQ(first[0]->GetRelClass(answered.Reset()), S_OK);
    EXPECT_EQ(answered.Get(), relationshipClass.Get());
    EXPECT_FALSE(InterfacePtr<IStoredRow>::ConstructQuery(first[0]));  // a simple relationship, not the row

    InterfacePtr<IRelationshipPair> next;
    EXPECT_EQ(enumerator->Next(next.Reset()), S_FALSE);  // after the end
    EXPECT_EQ(enumerator->Reset(), S_OK);
    const auto second = Walk(enumerator.Get());
    ASSERT_EQ(second.size(), 2u);
    EXPECT_NE(second[0].Get(), first[0].Get());
  }
}

TEST_F(RelationshipEnumeratorTest, StoredWalkHandsOutTheRows) {
  NewObject(u"Owners", u"P-1");
  TestRelationshipClass::Of(relationshipClass.Get()).relationshipRows = owners;
  InterfacePtr<IRelationshipEnumerator> enumerator;
  ASSERT_EQ(StoredRelationshipEnumerator::Create(relationshipClass.Get(), parcel.Get(), enumerator.Reset()), S_OK);
  // A plain stored row is no relationship: S_OK with null, then the end.
  InterfacePtr<IRelationshipPair> next;
  EXPECT_EQ(enumerator->Next(next.Reset()), S_OK);
  EXPECT_FALSE(next);
  EXPECT_EQ(enumerator->Next(next.Reset()), S_FALSE);
}

TEST_F(RelationshipEnumeratorTest, NoCursorIsEmptyAndAFailedLookUpFailsTheCreation) {
  TestRelationshipClass::Of(relationshipClass.Get()).relationshipRows = owners;
  InterfacePtr<IRelationshipEnumerator> enumerator;
  ASSERT_EQ(RelationshipEnumerator::Create(relationshipClass.Get(), static_cast<IObjectRow*>(nullptr),
                                           enumerator.Reset()),
            S_OK);  // the class answers S_FALSE without a cursor
  EXPECT_TRUE(Walk(enumerator.Get()).empty());

  TestRelationshipClass::Of(relationshipClass.Get()).relationshipRows.Release();  // look-ups answer E_NOTIMPL
  EXPECT_EQ(enumerator->Reset(), E_FAIL);
  EXPECT_TRUE(Walk(enumerator.Get()).empty());
  auto objects = Create<IObjectSet>(CLSID_ObjectSet);
  for (const bool ofSet : {false, true}) {
    IRelationshipEnumerator* made = reinterpret_cast<IRelationshipEnumerator*>(0x1);
    EXPECT_EQ(ofSet ? StoredRelationshipEnumerator::Create(relationshipClass.Get(), objects.Get(), &made)
                    : StoredRelationshipEnumerator::Create(relationshipClass.Get(), parcel.Get(), &made),
              E_FAIL);
    EXPECT_EQ(made, nullptr);
  }
  EXPECT_EQ(RelationshipEnumerator::Create(relationshipClass.Get(), parcel.Get(), nullptr), E_POINTER);
}

}  // namespace
}  // namespace sqlite_test
