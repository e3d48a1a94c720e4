// MemoryRelationshipClass relating Parcels of one geodatabase file to Owners of another: the set-up's
// refusals (a refused cardinality keeping its definition), the definition it answers and the
// operations it refuses, related objects of one object and of sets (200 sources per search, NULL keys
// relating nothing), each side's key field delimited by its own workspace, the related-objects
// cursors, and the full name.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "memory_relationship_fixture.h"

namespace sqlite_test {
namespace {

using MemoryRelationshipClassTest = MemoryRelationshipFixture;
using Ids = std::vector<LONG>;
using IdPairs = std::vector<std::pair<LONG, LONG>>;

// The name is read through IDataset, which the class answers beside its relationship interface.
// TextFrom also expects S_OK, so a refused call fails the test here.
std::u16string NameOf(IRelationshipClassAccess* relationshipClass) {
  return TextFrom([&](BSTR* out) { return As<IDataset>(relationshipClass)->Name(out); });
}

// A failed call is recorded but does not stop the test, so the pointer handed back may then be
// null.
InterfacePtr<IObjectClassSchema> OriginOf(IRelationshipClassAccess* relationshipClass) {
  InterfacePtr<IObjectClassSchema> origin;
  EXPECT_EQ(relationshipClass->OpenOriginClass(origin.Reset()), S_OK);
  return origin;
}

// Each case calls Init a second time on a class that NewClass has already set up as ParcelOwners
// (Parcels to Owners, cardinality 2, labels "owned by" and "owns"). The checks after it can then
// tell whether the old definition survived or the new one took its place.
TEST_F(MemoryRelationshipClassTest, SetUpRefusesNullClassesAndMissingKeysAndKeepsARefusedCardinality) {
  struct Case {
    const char* what;
    IObjectClassSchema* origin;
    const char16_t* originKey;
    IObjectClassSchema* destination;
    const char16_t* destinationKey;
    LONG cardinality;
    HRESULT expected;
    bool stored;  // the new definition replaced the first one
  };
  // The result and the stored flag are separate: many to many answers E_FAIL and yet replaces the
  // definition. The two stored cases use Streets as origin, so the class handed back differs from
  // the first one. PARCEL_ID as destination key fails because Owners lacks that field, though
  // Parcels has it.
  const Case cases[] = {
      {"no origin class", nullptr, u"PARCEL_ID", owners.Get(), u"PARCEL_FK", 2, E_POINTER, false},
      {"no destination class", parcels.Get(), u"PARCEL_ID", nullptr, u"PARCEL_FK", 2, E_POINTER, false},
      {"origin key missing", parcels.Get(), u"NOPE", owners.Get(), u"PARCEL_FK", 2, E_FAIL, false},
      {"destination key missing", parcels.Get(), u"PARCEL_ID", owners.Get(), u"PARCEL_ID", 2, E_FAIL, false},
      {"many to many", streets.Get(), u"PARCEL_ID", owners.Get(), u"PARCEL_FK", 3, E_FAIL, true},
      {"one to one", streets.Get(), u"PARCEL_ID", owners.Get(), u"PARCEL_FK", 1, S_OK, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh class for each case keeps a definition stored by one case from showing up in the
    // next.
    auto relationshipClass = NewClass();
    auto init = As<IMemoryRelationshipClassInit>(relationshipClass);
    EXPECT_EQ(init->Init(BString(u"Second"), c.origin, BString(c.originKey), c.destination, BString(c.destinationKey),
                         BString(u"f"), BString(u"b"), c.cardinality),
              c.expected);
    EXPECT_EQ(NameOf(relationshipClass.Get()), c.stored ? u"Second" : u"ParcelOwners");
    EXPECT_TRUE(OriginOf(relationshipClass.Get()).EqualIdentity(c.stored ? streets : parcels));
    LONG cardinality = 0;
    EXPECT_EQ(relationshipClass->Cardinality(&cardinality), S_OK);
    // After the many to many case this reads 3 although Init failed; after the first four cases it
    // is still the 2 set by NewClass.
    EXPECT_EQ(cardinality, c.stored ? c.cardinality : 2);
    EXPECT_EQ(TextFrom([&](BSTR* out) { return relationshipClass->BackwardLabel(out); }), c.stored ? u"b" : u"owns");
  }
}

TEST_F(MemoryRelationshipClassTest, AnswersItsDefinitionAndRefusesWhatWouldStore) {
  auto relationshipClass = NewClass();
  auto* access = relationshipClass.Get();
  auto memory = As<IMemoryRelationshipAccess>(relationshipClass);
  // The cast asks for no interface, so the two pointers are equal only if the query for the memory
  // interface gave the same pointer as the relationship interface.
  EXPECT_EQ(static_cast<IRelationshipClassAccess*>(memory.Get()), access) << "one table under both IDs";

  auto dataset = As<IDataset>(relationshipClass);
  EXPECT_EQ(TextFrom([&](BSTR* out) { return access->OriginPrimaryKey(out); }), u"PARCEL_ID");
  EXPECT_EQ(TextFrom([&](BSTR* out) { return access->OriginForeignKey(out); }), u"PARCEL_FK");
  // Both keys given to Init are answered on the origin side, the destination's PARCEL_FK as the
  // origin foreign key. The destination pair is empty text with S_OK, not a refusal.
  EXPECT_EQ(TextFrom([&](BSTR* out) { return access->DestPrimaryKey(out); }), u"");
  EXPECT_EQ(TextFrom([&](BSTR* out) { return access->DestForeignKey(out); }), u"");
  EXPECT_EQ(TextFrom([&](BSTR* out) { return access->ForwardLabel(out); }), u"owned by");
  EXPECT_EQ(TextFrom([&](BSTR* out) { return dataset->Category(out); }), u"Memory relationship class");
  EXPECT_EQ(TextFrom([&](BSTR* out) { return dataset->BrowseName(out); }), u"ParcelOwners");
  LONG value = 0;
  EXPECT_EQ(access->RelClassID(&value), S_OK);
  EXPECT_EQ(value, -1);
  EXPECT_EQ(access->Notification(&value), S_OK);
  EXPECT_EQ(value, kNotificationNone);
  EXPECT_EQ(dataset->Type(&value), S_OK);
  EXPECT_EQ(value, kDatasetTypeRelationshipClass);
  // The flag starts as the opposite of the answer expected, and the FALSE left by IsAttributed is
  // again the opposite for CanRename, so neither check passes unless the call writes its result.
  VARIANT_BOOL flag = VARIANT_TRUE;
  EXPECT_EQ(access->IsAttributed(&flag), S_OK);
  EXPECT_EQ(flag, VARIANT_FALSE);
  EXPECT_EQ(dataset->CanRename(&flag), S_OK);
  EXPECT_EQ(flag, VARIANT_TRUE);
  InterfacePtr<IObjectClassSchema> destination;
  EXPECT_EQ(access->OpenDestClass(destination.Reset()), S_OK);
  EXPECT_TRUE(destination.EqualIdentity(owners));
  InterfacePtr<IWorkspace> workspace;
  // Success comes with a null workspace here, so a caller has to test the pointer as well as the
  // result.
  EXPECT_EQ(dataset->Workspace(workspace.Reset()), S_OK);
  EXPECT_FALSE(workspace);
  // Renaming comes after the checks of Name's sibling BrowseName, which still expect ParcelOwners.
  EXPECT_EQ(dataset->Rename(BString(u"Renamed")), S_OK);
  EXPECT_EQ(NameOf(access), u"Renamed");

  // Most of these calls pass null arguments and still expect E_NOTIMPL rather than E_POINTER: the
  // refusal does not depend on what is passed.
  const std::pair<const char*, std::function<HRESULT()>> refused[] = {
      {"OpenContainingDataset", [&] { InterfacePtr<IUnknown> out; return access->OpenContainingDataset(out.Reset()); }},
      {"RelateObjects", [&] { return access->RelateObjects(nullptr, nullptr, nullptr); }},
      {"FindRelationship", [&] { return access->FindRelationship(nullptr, nullptr, nullptr); }},
      {"UnrelateObjects", [&] { return access->UnrelateObjects(nullptr, nullptr); }},
      {"RelationshipsOf", [&] { return access->RelationshipsOf(nullptr, nullptr); }},
      {"UnrelateAllOf", [&] { return access->UnrelateAllOf(nullptr); }},
      {"RelationshipsOfSet", [&] { return access->RelationshipsOfSet(nullptr, nullptr); }},
      {"UnrelateAllOfSet", [&] { return access->UnrelateAllOfSet(nullptr); }},
      {"EnumRules", [&] { return access->EnumRules(nullptr); }},
      {"AddRule", [&] { return access->AddRule(nullptr); }},
      {"RemoveRule", [&] { return access->RemoveRule(nullptr); }},
      {"Delete", [&] { return dataset->Delete(); }},
      {"PropertySet", [&] { InterfacePtr<IPropertyCollection> out; return dataset->PropertySet(out.Reset()); }},
  };
  for (const auto& [what, call] : refused) EXPECT_EQ(call(), E_NOTIMPL) << what;
  // This refusal answers E_FAIL, not E_NOTIMPL, and so stands outside the table.
  EXPECT_EQ(dataset->SetBrowseName(BString(u"x")), E_FAIL);
}

TEST_F(MemoryRelationshipClassTest, RelatesOneObjectToTheOtherFilesObjectsOfItsKey) {
  auto relationshipClass = NewClass();
  auto p1 = NewObject(parcels.Get(), u"P1"), hara = NewObject(parcels.Get(), u"O'Hara");
  auto unkeyed = NewObject(parcels.Get(), nullptr);
  auto o1 = NewObject(owners.Get(), u"P1"), o2 = NewObject(owners.Get(), u"O'Hara");
  auto o3 = NewObject(owners.Get(), u"P1");
  // This owner without a key is there to be found by mistake: if NULL matched NULL, the unkeyed
  // parcel below would relate to it.
  NewObject(owners.Get(), nullptr);
  // The street has a PARCEL_ID field holding P1, a key that owners do have, so only its class can
  // be the reason it is refused.
  auto street = NewObject(streets.Get(), u"P1");

  // The value -99 marks a call that handed out no set, which keeps that apart from a set handed
  // out empty.
  auto related = [&](IObjectRow* object) {
    InterfacePtr<IObjectSet> set;
    EXPECT_EQ(relationshipClass->RelatedObjectsOf(object, set.Reset()), S_OK);
    return set ? IdsOf(set.Get()) : Ids{-99};
  };
  EXPECT_EQ(related(p1.Get()), (Ids{IdOf(o1.Get()), IdOf(o3.Get())}));
  // The apostrophe in the key must not end the text literal of the search early.
  EXPECT_EQ(related(hara.Get()), (Ids{IdOf(o2.Get())}));
  // The same call works from the destination side: an owner as source is looked up among the
  // parcels.
  EXPECT_EQ(related(o3.Get()), (Ids{IdOf(p1.Get())}));
  EXPECT_EQ(related(unkeyed.Get()), Ids{}) << "a NULL key relates nothing, not even other NULL keys";

  InterfacePtr<IObjectSet> set;
  EXPECT_EQ(relationshipClass->RelatedObjectsOf(street.Get(), set.Reset()), E_FAIL);
  EXPECT_FALSE(set);
  EXPECT_EQ(relationshipClass->RelatedObjectsOf(p1.Get(), nullptr), E_POINTER);
}

TEST_F(MemoryRelationshipClassTest, RelatesSetsTwoHundredSourcesPerSearch) {
  // One owner per parcel, stored in the reverse order: each search answers its owners in stored
  // order, so the result shows where one search ended and the next began.
  constexpr int kParcels = 450;
  std::vector<InterfacePtr<IObjectRow>> sources, nullKeys;
  // Indexed by the number in the key, not by the order of insertion, since the owners are inserted
  // from K449 down to K0.
  std::vector<LONG> ownerOf(kParcels);
  auto key = [](int i) { return u"K" + Wide(std::to_string(i)); };
  {
    // One transaction per file keeps the 900 inserts quick.
    auto parcelsFile = As<IWorkspaceTransactions>(workspace_), ownersFile = As<IWorkspaceTransactions>(other);
    ASSERT_EQ(parcelsFile->StartTransaction(), S_OK);
    ASSERT_EQ(ownersFile->StartTransaction(), S_OK);
    for (int i = 0; i < kParcels; ++i) sources.push_back(NewObject(parcels.Get(), key(i).c_str()));
    for (int i = kParcels - 1; i >= 0; --i) ownerOf[i] = IdOf(NewObject(owners.Get(), key(i).c_str()).Get());
    ASSERT_EQ(parcelsFile->CommitTransaction(), S_OK);
    ASSERT_EQ(ownersFile->CommitTransaction(), S_OK);
  }
  Ids expected;
  // The ranges are half-open, 200 + 200 + 50 sources. The owners of K199 down to K0 come first,
  // then K399 to K200, then K449 to K400; a single search over all the keys would give K449 down
  // to K0 instead.
  for (auto [first, end] : {std::pair{0, 200}, std::pair{200, 400}, std::pair{400, 450}})
    for (int i = end - 1; i >= first; --i) expected.push_back(ownerOf[i]);

  auto relationshipClass = NewClass();
  auto related = [&](const std::vector<InterfacePtr<IObjectRow>>& objects) {
    InterfacePtr<IObjectSet> set;
    EXPECT_EQ(relationshipClass->RelatedObjectsOfSet(SetOf(objects).Get(), set.Reset()), S_OK);
    return set ? IdsOf(set.Get()) : Ids{-99};
  };
  EXPECT_EQ(related(sources), expected);
  for (int i = 0; i < 3; ++i) nullKeys.push_back(NewObject(parcels.Get(), nullptr));
  EXPECT_EQ(related(nullKeys), Ids{}) << "a batch without keys searches for nothing";
  // An empty set of sources is accepted and gives an empty result, whereas opening a cursor over
  // an empty set fails.
  EXPECT_EQ(related({}), Ids{});

  InterfacePtr<IObjectSet> set;
  // An owner with key K1 exists, so the failure comes from the source's class and not from a key
  // without a match.
  EXPECT_EQ(relationshipClass->RelatedObjectsOfSet(SetOf({NewObject(streets.Get(), u"K1")}).Get(), set.Reset()),
            E_FAIL);
  EXPECT_EQ(relationshipClass->RelatedObjectsOfSet(nullptr, set.Reset()), E_POINTER);
  EXPECT_EQ(relationshipClass->RelatedObjectsOfSet(SetOf({}).Get(), nullptr), E_POINTER);
}

TEST_F(MemoryRelationshipClassTest, EachSideDelimitsItsOwnKeyField) {
  // Key fields named by SQL keywords work only when delimited, each in its own file's search.
  auto blocks = CreateClassIn(workspace_.Get(), u"Blocks", u"GROUP");
  auto lots = CreateClassIn(other.Get(), u"Lots", u"ORDER");
  ASSERT_TRUE(blocks && lots);
  auto relationshipClass = NewClass(blocks.Get(), u"GROUP", lots.Get(), u"ORDER");
  auto block = NewObject(blocks.Get(), u"B"), lot = NewObject(lots.Get(), u"B");
  // A lot with another key, which must stay out of the results.
  NewObject(lots.Get(), u"C");
  // Going from block to lot searches Lots by ORDER, and going back searches Blocks by GROUP, so
  // both directions are needed to try both field names.
  for (auto [from, to] : {std::pair{block, lot}, std::pair{lot, block}}) {
    InterfacePtr<IObjectSet> set;
    EXPECT_EQ(relationshipClass->RelatedObjectsOf(from.Get(), set.Reset()), S_OK);
    ASSERT_TRUE(set);
    EXPECT_EQ(IdsOf(set.Get()), Ids{IdOf(to.Get())});
    EXPECT_EQ(relationshipClass->RelatedObjectsOfSet(SetOf({from}).Get(), set.Reset()), S_OK);
    ASSERT_TRUE(set);
    EXPECT_EQ(IdsOf(set.Get()), Ids{IdOf(to.Get())});
  }
}

TEST_F(MemoryRelationshipClassTest, RelatedObjectsCursorsPairEachSourceWithItsRelatedObjects) {
  auto relationshipClass = NewClass();
  auto p1 = NewObject(parcels.Get(), u"P1"), p2 = NewObject(parcels.Get(), u"P2");
  auto o1 = NewObject(owners.Get(), u"P1"), o2 = NewObject(owners.Get(), u"P2"), o3 = NewObject(owners.Get(), u"P1");
  const LONG P1 = IdOf(p1.Get()), P2 = IdOf(p2.Get()), O1 = IdOf(o1.Get()), O2 = IdOf(o2.Get()), O3 = IdOf(o3.Get());
  // The walk ends at the first result other than S_OK. A failing Next therefore looks like the end
  // of the cursor and shows up only as missing pairs.
  auto walk = [](IRelatedObjectCollector* cursor) {
    IdPairs pairs;
    InterfacePtr<IObjectRow> source, related;
    while (cursor->Next(source.Reset(), related.Reset()) == S_OK)
      pairs.emplace_back(IdOf(source.Get()), IdOf(related.Get()));
    return pairs;
  };

  InterfacePtr<IRelatedObjectCollector> cursor;
  auto sources = SetOf({p1, p2});
  ASSERT_EQ(relationshipClass->OpenRelatedObjectsOfSet(sources.Get(), cursor.Reset()), S_OK);
  // Pairs follow the order of the sources and, within one source, the stored order: O3 was stored
  // after O2 but comes before it because it belongs to P1.
  EXPECT_EQ(walk(cursor.Get()), (IdPairs{{P1, O1}, {P1, O3}, {P2, O2}}));

  const std::u16string where = u"OBJECTID <> " + Wide(std::to_string(O1));
  // The filter narrows the related objects, not the sources, so P1 keeps its other owner, O3. The
  // same source set is used again without a reset, so the earlier walk must not have used it up.
  ASSERT_EQ(relationshipClass->OpenRelatedObjects(sources.Get(), Filter(where.c_str()).Get(), VARIANT_TRUE,
                                                  cursor.Reset()),
            S_OK);
  EXPECT_EQ(walk(cursor.Get()), (IdPairs{{P1, O3}, {P2, O2}}));

  auto array = Create<IObjectArray>(CLSID_ObjectArrayHelper);
  // The owners are added as o3 then o2, against their stored order, to show that the pairs follow
  // the array. The source stays first in each pair, also from the destination side.
  for (auto* object : {o3.Get(), o2.Get()}) ASSERT_EQ(array->Add(object), S_OK);
  ASSERT_EQ(relationshipClass->OpenRelatedObjectsForArray(array.Get(), nullptr, VARIANT_TRUE, cursor.Reset()), S_OK);
  EXPECT_EQ(walk(cursor.Get()), (IdPairs{{O3, P1}, {O2, P2}}));

  // The pointer still held the array's cursor before this call; a failed opening must leave it
  // empty rather than keep the old one.
  EXPECT_EQ(relationshipClass->OpenRelatedObjects(SetOf({}).Get(), nullptr, VARIANT_TRUE, cursor.Reset()), E_FAIL);
  EXPECT_FALSE(cursor);
  EXPECT_EQ(relationshipClass->OpenRelatedObjectsOfSet(sources.Get(), nullptr), E_POINTER);
}

TEST_F(MemoryRelationshipClassTest, FullNameRecordsTheDefinitionAndTheClassesNames) {
  auto relationshipClass = NewClass();
  InterfacePtr<INameMoniker> name;
  ASSERT_EQ(As<IDataset>(relationshipClass)->FullName(name.Reset()), S_OK);
  auto memory = As<IMemoryRelationshipClassMoniker>(name);
  EXPECT_EQ(TextFrom([&](BSTR* out) { return As<IDatasetMoniker>(name)->Name(out); }), u"ParcelOwners");
  EXPECT_EQ(TextFrom([&](BSTR* out) { return As<IDatasetMoniker>(name)->Category(out); }),
            u"Memory relationship class");
  EXPECT_EQ(TextFrom([&](BSTR* out) { return memory->ForwardLabel(out); }), u"owned by");
  EXPECT_EQ(TextFrom([&](BSTR* out) { return memory->BackwardLabel(out); }), u"owns");
  EXPECT_EQ(TextFrom([&](BSTR* out) { return memory->OriginKey(out); }), u"PARCEL_ID");
  EXPECT_EQ(TextFrom([&](BSTR* out) { return memory->DestinationKey(out); }), u"PARCEL_FK");
  LONG cardinality = 0, notification = 0;
  auto settings = As<IRelationshipClassMoniker>(name);
  EXPECT_EQ(settings->Cardinality(&cardinality), S_OK);
  EXPECT_EQ(settings->Notification(&notification), S_OK);
  EXPECT_EQ(std::pair(cardinality, notification), std::pair(kCardinalityOneToMany, kNotificationNone));
  // Both getters have the same signature, which lets one loop call them through a member pointer,
  // each paired with the class its name must open.
  for (auto [get, expected] : {std::pair{&IMemoryRelationshipClassMoniker::OriginClassName, parcels},
                               std::pair{&IMemoryRelationshipClassMoniker::DestinationClassName, owners}}) {
    InterfacePtr<INameMoniker> className;
    ASSERT_EQ((memory.Get()->*get)(className.Reset()), S_OK);
    ASSERT_TRUE(className);
    InterfacePtr<IUnknown> opened;
    // Opening the recorded name must lead back to the very class object the fixture holds, not
    // merely to one of the same name.
    EXPECT_EQ(className->Open(opened.Reset()), S_OK);
    EXPECT_TRUE(expected.EqualIdentity(opened)) << "the class's own full name";
  }

  // Made by its class factory without Init, this class has no definition to record, so FullName
  // fails and clears the name obtained above.
  auto unset = Create<IDataset>(CLSID_MemoryRelationshipClass);
  EXPECT_EQ(unset->FullName(name.Reset()), E_FAIL);
  EXPECT_FALSE(name);
  // The null pointer is reported even though the definition is missing too, so that check takes
  // precedence over the E_FAIL above.
  EXPECT_EQ(unset->FullName(nullptr), E_POINTER);
}

}  // namespace
}  // namespace sqlite_test
