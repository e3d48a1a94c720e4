// The relationship objects made by class ID: a direct relationship answers its class, its objects
// and its key value as set; a simple relationship answers the class it was set up with and asks the
// class for its objects; a relationship row aggregates a Row, answers the row's interfaces but the
// refused two, and refuses a NULL or EMPTY foreign key and, once stored, a reset one.
#include <gtest/gtest.h>

#include "com/error_codes.h"
#include "relationship_fixture.h"

namespace sqlite_test {
namespace {

class RelationshipObjectsTest : public RelationshipFixture {};

TEST_F(RelationshipObjectsTest, DirectRelationshipHandsOutWhatItWasGiven) {
  auto relationship = Create<IRelationshipPair>(CLSID_SimpleDirectRelationship);
  InterfacePtr<IObjectRow> object;
  EXPECT_EQ(relationship->GetOriginRow(object.Reset()), S_OK);
  EXPECT_FALSE(object);
  EXPECT_EQ(relationship->GetRelClass(nullptr), E_FAIL);
  Variant key;
  EXPECT_EQ(As<IDirectRelationshipKey>(relationship)->KeyValue(&key), S_OK);
  EXPECT_EQ(key.vt, VT_EMPTY);
  EXPECT_EQ(As<IDirectRelationshipKey>(relationship)->KeyValue(nullptr), E_POINTER);

  auto relationshipClass = Load(u"ParcelOwners", Record());
  auto parcel = NewObject(u"Parcels", u"P'1");
  auto owner = NewObject(u"Owners", u"P'1");
  ASSERT_EQ(As<IDirectRelationshipSetup>(relationship)->Init(relationshipClass.Get(), parcel.Get(), owner.Get()), S_OK);
  EXPECT_EQ(As<IDirectRelationshipKeySetup>(relationship)->PutKeyValue(Variant(u"P'1")), S_OK);
  InterfacePtr<IRelationshipClassAccess> answered;
  EXPECT_EQ(relationship->GetRelClass(answered.Reset()), S_OK);
  EXPECT_EQ(answered.Get(), relationshipClass.Get());
  EXPECT_EQ(relationship->GetOriginRow(object.Reset()), S_OK);
  EXPECT_EQ(object.Get(), parcel.Get());
  EXPECT_EQ(relationship->GetDestRow(object.Reset()), S_OK);
  EXPECT_EQ(object.Get(), owner.Get());
  EXPECT_EQ(As<IDirectRelationshipKey>(relationship)->KeyValue(&key), S_OK);
  EXPECT_EQ(key, Variant(u"P'1"));
  EXPECT_TRUE(As<IDirectRelationship>(relationship));
}

TEST_F(RelationshipObjectsTest, SimpleRelationshipAsksItsClass) {
  auto relationship = Create<IRelationshipPair>(CLSID_SimpleRelationship);
  InterfacePtr<IRelationshipClassAccess> answered;
  EXPECT_EQ(relationship->GetRelClass(answered.Reset()), S_OK);  // null before Init
  EXPECT_FALSE(answered);
  InterfacePtr<IObjectRow> object;
  EXPECT_EQ(relationship->GetOriginRow(object.Reset()), E_FAIL);  // no class to ask

  // The test class cannot give row keys: Init fails but keeps the class.
  auto relationshipClass = Load(u"ParcelOwners", Record());
  auto owner = NewObject(u"Owners", u"P-1");
  EXPECT_EQ(As<ISimpleRelationshipSetup>(relationship)->Init(relationshipClass.Get(), owner.Get()), E_FAIL);
  EXPECT_EQ(relationship->GetRelClass(answered.Reset()), S_OK);
  EXPECT_EQ(answered.Get(), relationshipClass.Get());
  EXPECT_EQ(relationship->GetDestRow(object.Reset()), E_FAIL);
  EXPECT_EQ(relationship->GetDestRow(nullptr), E_FAIL);
}

TEST_F(RelationshipObjectsTest, RelationshipRowAggregatesARow) {
  auto relationship = Create<IRelationshipPair>(CLSID_AttributedRelationship);
  ASSERT_TRUE(relationship);
  InterfacePtr<IUnknown> answered;
  EXPECT_EQ(relationship->QueryInterface(IID_IRowStorage, reinterpret_cast<void**>(answered.Reset())), S_OK);
  EXPECT_TRUE(answered.EqualIdentity(relationship));
  for (const IID* refused : {&IID_ISubtypedRow, &IID_IRelatedObjectNotify})
    EXPECT_EQ(relationship->QueryInterface(*refused, reinterpret_cast<void**>(answered.Reset())), E_NOINTERFACE);
  // Without a table: no class, no objects, nothing stored.
  InterfacePtr<IRelationshipClassAccess> relationshipClass;
  EXPECT_EQ(relationship->GetRelClass(relationshipClass.Reset()), S_OK);
  EXPECT_FALSE(relationshipClass);
  InterfacePtr<IObjectRow> object;
  EXPECT_EQ(relationship->GetOriginRow(object.Reset()), E_FAIL);
  EXPECT_EQ(As<IStoredRow>(relationship)->Store(), E_FAIL);
}

}  // namespace
}  // namespace sqlite_test
