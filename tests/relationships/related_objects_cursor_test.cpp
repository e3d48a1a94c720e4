// The related-objects cursor over the fixture's Parcels (origin, PARCEL_ID) and Owners (destination,
// PARCEL_FK): pairs from either side, one search over the distinct keys (apostrophes doubled, as
// many and as long as they come), the caller's filter combined but left alone, keep-all off keeping
// the first object found, the look-ups, and the object events keeping the key map current. Then the
// keyed object collection handing out the pairs it was given.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "interfaces/provider.h"
#include "relationship_fixture.h"
#include "relationships/keyed_object_collection.h"
#include "relationships/related_objects_cursor.h"
#include "schema/sql_text.h"

namespace sqlite_test {
namespace {

class RelatedObjectsCursorTest : public RelationshipFixture {
 protected:
  void SetUp() override {
    RelationshipFixture::SetUp();
    relationshipClass = Load(u"ParcelOwners", Record());
    ASSERT_TRUE(relationshipClass);
    InterfacePtr<IObjectClassSchema> end;
    ASSERT_EQ(relationshipClass->OpenOriginClass(end.Reset()), S_OK);
    ASSERT_EQ(relationshipClass->OpenDestClass(end.Reset()), S_OK);
    ASSERT_EQ(As<IRelationshipKeyIndexes>(relationshipClass)
                  ->KeyFieldIndexes(&keys.originPrimaryKey, &keys.destPrimaryKey, &keys.originForeignKey,
                                    &keys.destForeignKey),
              S_OK);
    ASSERT_EQ(keys.originPrimaryKey, 1);
    ASSERT_EQ(keys.originForeignKey, 1);
  }

  InterfacePtr<IRelatedObjectCollector> Open(IObjectSet* sources, VARIANT_BOOL keepAll = VARIANT_TRUE,
                                             IRowFilter* filter = nullptr) {
    InterfacePtr<IRelatedObjectCollector> cursor;
    EXPECT_EQ(RelatedObjectsCursor::Create(relationshipClass.Get(), sources, keys, keepAll, filter, cursor.Reset()),
              S_OK);
    return cursor;
  }

  // A new stored object of `table` whose key is NULL.
  InterfacePtr<IObjectRow> NullKeyObject(const char16_t* table) {
    auto stored = OpenTable(table);
    InterfacePtr<IStoredRow> row;
    EXPECT_EQ(stored->GetRow(Insert(stored.Get(), {Variant(), Variant()}), row.Reset()), S_OK);
    return As<IObjectRow>(row);
  }

  InterfacePtr<IRelationshipClassAccess> relationshipClass;
  RelationshipKeyFieldIndexes keys;
};

TEST_F(RelatedObjectsCursorTest, PairsSourcesOfEitherSideWithTheObjectsOfTheirKeys) {
  auto p1 = NewObject(u"Parcels", u"P1"), hara = NewObject(u"Parcels", u"O'Hara"), lone = NewObject(u"Parcels", u"P3");
  auto o1 = NewObject(u"Owners", u"P1"), o2 = NewObject(u"Owners", u"P1"), o3 = NewObject(u"Owners", u"O'Hara");
  auto stray = NewObject(u"Owners", u"X");
  const LONG P1 = IdOf(p1.Get()), H = IdOf(hara.Get()), O1 = IdOf(o1.Get()), O2 = IdOf(o2.Get()), O3 = IdOf(o3.Get());

  // Origin side, from a set; a source repeated gets the whole list again, one without objects none.
  auto sources = SetOf({p1.Get(), hara.Get(), lone.Get(), p1.Get()});
  auto cursor = Open(sources.Get());
  ASSERT_TRUE(cursor);
  const IdPairs expected{{P1, O1}, {P1, O2}, {H, O3}, {P1, O1}, {P1, O2}};
  EXPECT_EQ(Walk(cursor.Get()), expected);
  EXPECT_EQ(cursor->Reset(), S_OK);
  EXPECT_EQ(Walk(cursor.Get()), expected);
  InterfacePtr<IObjectRow> source;
  EXPECT_EQ(cursor->Next(source.Reset(), nullptr), E_POINTER);

  // The look-ups: the objects of one source's key; other sources against the same map.
  auto lookup = As<IRelatedObjectsLookup>(cursor);
  InterfacePtr<IObjectSet> related;
  ASSERT_EQ(lookup->RelatedObjects(hara.Get(), related.Reset()), S_OK);
  InterfacePtr<IUnknown> member;
  ASSERT_EQ(related->Next(member.Reset()), S_OK);
  EXPECT_EQ(IdOf(member.Get()), O3);
  EXPECT_EQ(related->Next(member.Reset()), S_FALSE);
  EXPECT_EQ(lookup->RelatedObjects(hara.Get(), nullptr), E_POINTER);
  EXPECT_EQ(lookup->RelatedObjects(lone.Get(), related.Reset()), S_FALSE);
  EXPECT_FALSE(related);
  EXPECT_EQ(lookup->SetSourceObjects(ArrayOf({hara.Get()}).Get()), S_OK);
  EXPECT_EQ(Walk(cursor.Get()), (IdPairs{{H, O3}}));
  EXPECT_EQ(lookup->SetSourceObjects(ArrayOf({}).Get()), S_FALSE);  // refused: the old sources stay
  EXPECT_EQ(cursor->Reset(), S_OK);
  EXPECT_EQ(Walk(cursor.Get()), (IdPairs{{H, O3}}));

  // Destination side, from an array: each owner with its parcel; an owner of no parcel gets none.
  InterfacePtr<IRelatedObjectCollector> back;
  auto owned = ArrayOf({o1.Get(), stray.Get(), o3.Get(), o2.Get()});
  ASSERT_EQ(RelatedObjectsCursor::Create(relationshipClass.Get(), owned.Get(), keys, VARIANT_TRUE, nullptr,
                                         back.Reset()),
            S_OK);
  EXPECT_EQ(Walk(back.Get()), (IdPairs{{O1, P1}, {O3, H}, {O2, P1}}));
}

TEST_F(RelatedObjectsCursorTest, KeepAllOffKeepsTheFirstObjectFound) {
  auto p1 = NewObject(u"Parcels", u"P1");
  auto o1 = NewObject(u"Owners", u"P1"), o2 = NewObject(u"Owners", u"P1");
  auto cursor = Open(SetOf({p1.Get()}).Get(), VARIANT_FALSE);
  EXPECT_EQ(Walk(cursor.Get()), (IdPairs{{IdOf(p1.Get()), IdOf(o1.Get())}}));
}

TEST_F(RelatedObjectsCursorTest, CombinesTheCallersFilterWithoutChangingIt) {
  auto p1 = NewObject(u"Parcels", u"P1");
  auto o1 = NewObject(u"Owners", u"P1"), o2 = NewObject(u"Owners", u"P1");
  String where;
  where.Format(u"OBJECTID <> %d", IdOf(o1.Get()));
  auto filter = Filter(where.c_str());
  auto cursor = Open(SetOf({p1.Get()}).Get(), VARIANT_TRUE, filter.Get());
  EXPECT_EQ(Walk(cursor.Get()), (IdPairs{{IdOf(p1.Get()), IdOf(o2.Get())}}));
  BString kept;
  EXPECT_EQ(filter->WhereClause(&kept), S_OK);
  EXPECT_EQ(std::u16string(TextOf(kept).View()), std::u16string(where.View()));
  // An empty where clause gives the key clause alone.
  cursor = Open(SetOf({p1.Get()}).Get(), VARIANT_TRUE, Filter(u"").Get());
  EXPECT_EQ(Walk(cursor.Get()).size(), 2u);
}

TEST_F(RelatedObjectsCursorTest, KeyClauseListsDistinctKeysInFirstSeenOrder) {
  const char16_t* keyTexts[] = {u"B", u"A'x", u"B", u"C", u"A'x", u"B", u"C", u"C", u"A'x", u"B"};
  auto sources = Create<IObjectArray>(CLSID_ObjectArrayHelper);
  for (const char16_t* key : keyTexts) EXPECT_EQ(sources->Add(NewObject(u"Parcels", key).Get()), S_OK);
  auto nullKey = NullKeyObject(u"Parcels");  // a NULL key is left out
  EXPECT_EQ(sources->Add(nullKey.Get()), S_OK);
  String clause;
  ASSERT_EQ(RelatedObjectsCursor::KeyClause(owners.Get(), keys.originForeignKey, sources.Get(), keys.originPrimaryKey,
                                            &clause),
            S_OK);
  const String expected = SqlNameQuoter::ForDataset(owners.Get()).Identifier(u"PARCEL_FK") + u" in ('B','A''x','C')";
  EXPECT_EQ(std::u16string(clause.View()), std::u16string(expected.View()));

  // Only NULL keys: no clause, no search, no pairs.
  EXPECT_EQ(RelatedObjectsCursor::KeyClause(owners.Get(), keys.originForeignKey, ArrayOf({nullKey.Get()}).Get(),
                                            keys.originPrimaryKey, &clause),
            S_FALSE);
  NullKeyObject(u"Owners");
  auto cursor = Open(SetOf({nullKey.Get()}).Get());
  ASSERT_TRUE(cursor);
  EXPECT_TRUE(Walk(cursor.Get()).empty());
}

TEST_F(RelatedObjectsCursorTest, ManyLongKeysGoIntoOneSearch) {
  // Each key is 15 apostrophes and a number: 38 characters in the clause, 2700 of them past 100000.
  auto transactions = As<IWorkspaceTransactions>(workspace_);
  ASSERT_EQ(transactions->StartTransaction(), S_OK);
  auto sources = Create<IObjectSet>(CLSID_ObjectSet);
  auto array = Create<IObjectArray>(CLSID_ObjectArrayHelper);
  const std::u16string quotes(15, u'\'');
  constexpr int kSources = 2700;
  for (int i = 0; i < kSources; ++i) {
    String key;
    key.Format(u"%s%05d", quotes.c_str(), i);
    auto parcel = NewObject(u"Parcels", key.c_str());
    EXPECT_EQ(sources->Add(parcel.Get()), S_OK);
    EXPECT_EQ(array->Add(parcel.Get()), S_OK);
    if (i % 900 == 0) NewObject(u"Owners", key.c_str());
  }
  ASSERT_EQ(transactions->CommitTransaction(), S_OK);
  String clause;
  ASSERT_EQ(RelatedObjectsCursor::KeyClause(owners.Get(), keys.originForeignKey, array.Get(), keys.originPrimaryKey,
                                            &clause),
            S_OK);
  EXPECT_GT(clause.Length(), 100000);

  auto cursor = Open(sources.Get());
  ASSERT_TRUE(cursor);
  EXPECT_EQ(Walk(cursor.Get()).size(), 3u);
}

TEST_F(RelatedObjectsCursorTest, ObjectEventsKeepTheMapCurrent) {
  auto p1 = NewObject(u"Parcels", u"P1"), p2 = NewObject(u"Parcels", u"P'2");
  auto o1 = NewObject(u"Owners", u"P1"), o2 = NewObject(u"Owners", u"P1"), o3 = NewObject(u"Owners", u"P'2");
  const LONG P1 = IdOf(p1.Get()), P2 = IdOf(p2.Get()), O1 = IdOf(o1.Get()), O2 = IdOf(o2.Get()), O3 = IdOf(o3.Get());
  auto cursor = Open(SetOf({p1.Get(), p2.Get()}).Get());
  auto events = As<IObjectEventsSink>(cursor);

  // A new owner of P1 joins its list; one of several under a key leaves alone.
  auto o4 = NewObject(u"Owners", u"P1");
  const LONG O4 = IdOf(o4.Get());
  EXPECT_EQ(events->OnObjectCreated(o4.Get()), S_OK);
  EXPECT_EQ(Walk(cursor.Get()), (IdPairs{{P1, O1}, {P1, O2}, {P1, O4}, {P2, O3}}));
  EXPECT_EQ(events->OnObjectDeleted(o2.Get()), S_OK);
  EXPECT_EQ(events->OnObjectDeleted(o2.Get()), S_FALSE);  // no longer listed
  // The only object under a key takes the key with it; a stored object's change moves nothing.
  EXPECT_EQ(events->OnObjectDeleted(o3.Get()), S_OK);
  EXPECT_EQ(events->OnObjectChanged(o1.Get()), S_FALSE);
  EXPECT_EQ(cursor->Reset(), S_OK);
  EXPECT_EQ(Walk(cursor.Get()), (IdPairs{{P1, O1}, {P1, O4}}));
  // A new object of a key not yet in the map files it there.
  EXPECT_EQ(events->OnObjectCreated(o3.Get()), S_OK);
  EXPECT_EQ(cursor->Reset(), S_OK);
  EXPECT_EQ(Walk(cursor.Get()), (IdPairs{{P1, O1}, {P1, O4}, {P2, O3}}));
  // An object without a key text is not filed.
  auto keyless = NullKeyObject(u"Owners");
  EXPECT_EQ(events->OnObjectCreated(keyless.Get()), S_FALSE);

  // Keep-all off: deleting any object under a key removes the key.
  auto first = Open(SetOf({p1.Get()}).Get(), VARIANT_FALSE);
  EXPECT_EQ(As<IObjectEventsSink>(first)->OnObjectDeleted(o4.Get()), S_OK);
  EXPECT_TRUE(Walk(first.Get()).empty());
}

TEST_F(RelatedObjectsCursorTest, NextFollowsChangesMadeInTheMiddleOfASourcesList) {
  auto p1 = NewObject(u"Parcels", u"P1"), p2 = NewObject(u"Parcels", u"P2");
  auto o1 = NewObject(u"Owners", u"P1"), o2 = NewObject(u"Owners", u"P1"), o3 = NewObject(u"Owners", u"P2");
  const LONG P1 = IdOf(p1.Get()), P2 = IdOf(p2.Get()), O1 = IdOf(o1.Get()), O3 = IdOf(o3.Get());
  auto cursor = Open(SetOf({p1.Get(), p2.Get()}).Get());
  auto events = As<IObjectEventsSink>(cursor);
  auto next = [&] {
    InterfacePtr<IObjectRow> source, related;
    EXPECT_EQ(cursor->Next(source.Reset(), related.Reset()), S_OK);
    return std::make_pair(IdOf(source.Get()), IdOf(related.Get()));
  };

  // P1's key leaves the map and comes back with two new objects: the walk goes on in the new list.
  EXPECT_EQ(next(), std::make_pair(P1, O1));
  EXPECT_EQ(events->OnObjectDeleted(o1.Get()), S_OK);
  EXPECT_EQ(events->OnObjectDeleted(o2.Get()), S_OK);  // the last one: the key goes
  auto o5 = NewObject(u"Owners", u"P1"), o6 = NewObject(u"Owners", u"P1");
  EXPECT_EQ(events->OnObjectCreated(o5.Get()), S_OK);
  EXPECT_EQ(events->OnObjectCreated(o6.Get()), S_OK);
  EXPECT_EQ(Walk(cursor.Get()), (IdPairs{{P1, IdOf(o6.Get())}, {P2, O3}}));

  // The source's own key changes half-way through its list: the rest is read under its new key.
  ASSERT_EQ(cursor->Reset(), S_OK);
  EXPECT_EQ(next(), std::make_pair(P1, IdOf(o5.Get())));
  ASSERT_EQ(p1->PutValue(1, Variant(u"P2")), S_OK);
  EXPECT_EQ(Walk(cursor.Get()), (IdPairs{{P2, O3}}));
}

TEST_F(RelatedObjectsCursorTest, AClassRelatedToItselfGivesOriginSources) {
  // Lots: LOT_ID the origin key, PARENT_ID the foreign key naming a parent lot.
  auto lots = CreateTable(u"Lots", MakeFields({{u"OBJECTID", kFieldTypeOID},
                                               {u"LOT_ID", kFieldTypeString, 20},
                                               {u"PARENT_ID", kFieldTypeString, 20}}));
  ASSERT_TRUE(lots);
  LONG lotsId = -1, recordId = -1;
  ASSERT_EQ(As<IObjectClassSchema>(lots)->ObjectClassID(&lotsId), S_OK);
  ASSERT_EQ(InsertRelationshipClassRecord(workspace_.Get(), BString(u"LotParents"), lotsId, lotsId,
                                          BString(u"parent of"), BString(u"child of"), kCardinalityOneToMany,
                                          kNotificationNone, VARIANT_FALSE, VARIANT_FALSE, BString(u"LOT_ID"),
                                          BString(u"OBJECTID"),
                                          BString(u"PARENT_ID"), BString(), -1, &recordId),
            S_OK);
  auto lotParents = TestRelationshipClass::Open(workspace_.Get(), u"LotParents");
  ASSERT_TRUE(lotParents);
  const LONG parent = Insert(lots.Get(), {Variant(), Variant(u"A"), Variant(u"-")});
  const LONG child = Insert(lots.Get(), {Variant(), Variant(u"B"), Variant(u"A")});
  InterfacePtr<IStoredRow> parentRow, childRow;
  ASSERT_EQ(lots->GetRow(parent, parentRow.Reset()), S_OK);
  ASSERT_EQ(lots->GetRow(child, childRow.Reset()), S_OK);
  const RelationshipKeyFieldIndexes lotKeys{1, 0, 2, -1};
  InterfacePtr<IRelatedObjectCollector> cursor;
  ASSERT_EQ(RelatedObjectsCursor::Create(lotParents.Get(), ArrayOf({As<IObjectRow>(parentRow).Get(),
                                                                    As<IObjectRow>(childRow).Get()}).Get(),
                                         lotKeys, VARIANT_TRUE, nullptr, cursor.Reset()),
            S_OK);
  // As origins the parent pairs with its child; as destinations it would be the child with its parent.
  EXPECT_EQ(Walk(cursor.Get()), (IdPairs{{parent, child}}));
}

TEST_F(RelatedObjectsCursorTest, CreationFailsWithoutSourcesOfEitherEnd) {
  auto others =
      CreateTable(u"Others", MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"PARCEL_ID", kFieldTypeString, 20}}));
  ASSERT_TRUE(others);
  auto stranger = NewObject(u"Others", u"P1");
  InterfacePtr<IRelatedObjectCollector> cursor;
  const InterfacePtr<IObjectSet> refused[] = {SetOf({}), SetOf({stranger.Get()})};
  for (const auto& sources : refused) {
    EXPECT_EQ(RelatedObjectsCursor::Create(relationshipClass.Get(), sources.Get(), keys, VARIANT_TRUE, nullptr,
                                           cursor.Reset()),
              E_FAIL);
    EXPECT_FALSE(cursor);
  }
  EXPECT_EQ(RelatedObjectsCursor::Create(relationshipClass.Get(), ArrayOf({}).Get(), keys, VARIANT_TRUE, nullptr,
                                         cursor.Reset()),
            E_FAIL);
  EXPECT_EQ(RelatedObjectsCursor::Create(relationshipClass.Get(), SetOf({}).Get(), keys, VARIANT_TRUE, nullptr,
                                         nullptr),
            E_POINTER);
}

TEST_F(RelatedObjectsCursorTest, KeyedObjectCollectionHandsOutItsPairsInOrder) {
  auto p1 = NewObject(u"Parcels", u"P1");
  auto o1 = NewObject(u"Owners", u"P1"), o2 = NewObject(u"Owners", u"P1");
  KeyedObjectCollection* made = KeyedObjectCollection::Create();
  ASSERT_TRUE(made);
  InterfacePtr<IRelatedObjectCollector> collection;
  collection.Attach(made);
  EXPECT_TRUE(Walk(collection.Get()).empty());
  EXPECT_EQ(made->AddPair(p1.Get(), o2.Get()), S_OK);
  EXPECT_EQ(made->AddPair(p1.Get(), o1.Get()), S_OK);
  const IdPairs expected{{IdOf(p1.Get()), IdOf(o2.Get())}, {IdOf(p1.Get()), IdOf(o1.Get())}};
  EXPECT_EQ(Walk(collection.Get()), expected);
  EXPECT_EQ(collection->Reset(), S_OK);
  EXPECT_EQ(Walk(collection.Get()), expected);
  InterfacePtr<IObjectRow> source;
  EXPECT_EQ(collection->Next(source.Reset(), nullptr), E_POINTER);
}

}  // namespace
}  // namespace sqlite_test
