// Keyed relationship classes on a real file: created through the workspace (record, key checks,
// key indexes) and opened once per class, whatever the letter case of its name (attributed ones too); integer keys written as text and stored as numbers, row
// keys as quoted literals; relating in either order, a destination moved to another
// origin (the replaced relationship carrying the old key), null origin keys reported and null or
// foreign keys of another origin left alone, the relationships of an object walked, the set-wide
// deletions batched by 200 and stopped by a refusing BeforeRelationshipDelete, a many-to-many
// record refused, and a refused schema lock giving the lock already taken back. Then the related
// objects of one object and of sets (searched 200 objects at a time, the first object deciding the
// side, NULL keys finding nothing) and the related-objects cursors the class hands out.
#include "relationships/keyed_relationship_class_base.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "com/error_codes.h"
#include "com/module.h"
#include "com/class_ids.h"
#include "interfaces/classes.h"
#include "interfaces/enumerators.h"
#include "interfaces/properties.h"
#include "interfaces/rules.h"
#include "keyed_test_class.h"
#include "relationship_fixture.h"
#include "common/stored_keyed_relationship_class.h"

namespace sqlite_test {
namespace {

// The smallest keyed class a provider would make, counting its batches and refusing deletions on
// request.
class CountingKeyedClass final : public KeyedTestClass<CountingKeyedClass> {
 public:
  HRESULT RelationshipRowsForObjectSet(IObjectSet* objects, IRowCursor** rows) override {
    LONG count = 0;
    objects->Count(&count);
    batches.push_back(count);
    return KeyedRelationshipClassBase::RelationshipRowsForObjectSet(objects, rows);
  }
  HRESULT OpenRelatedObjectCursor(IObjectSet* sources, IRowCursor** cursor) override {
    LONG count = 0;
    sources->Count(&count);
    searches.push_back(count);
    return KeyedRelationshipClassBase::OpenRelatedObjectCursor(sources, cursor);
  }
  HRESULT BeforeRelationshipDelete(IRelationshipPair*) override { return refuse ? E_ABORT : S_OK; }

  std::vector<LONG> batches;   // the sizes of the sets whose relationship rows were asked for
  std::vector<LONG> searches;  // the sizes of the sets whose related objects were searched
  bool refuse = false;

 private:
  friend KeyedTestClass;
  using KeyedTestClass::KeyedTestClass;
};

class KeyedRelationshipClassTest : public RelationshipFixture {
 protected:
  // Settings of a keyed class from Parcels (PARCEL_ID) to Owners (PARCEL_FK, OBJECTID).
  InterfacePtr<IPropertyCollection> Settings(LONG cardinality, const char16_t* originForeignKey = u"PARCEL_FK") {
    auto settings = Create<IPropertyCollection>(CLSID_PropertySet);
    settings->SetProperty(BString(u"Cardinality"), Variant(int32_t(cardinality)));
    settings->SetProperty(BString(u"OriginPrimaryKey"), Variant(u"PARCEL_ID"));
    settings->SetProperty(BString(u"DestPrimaryKey"), Variant(u"OBJECTID"));
    settings->SetProperty(BString(u"OriginForeignKey"), Variant(originForeignKey));
    settings->SetProperty(BString(u"ForwardLabel"), Variant(u"owns"));
    return settings;
  }
  InterfacePtr<IRelationshipClassAccess> CreateKeyed(const char16_t* name, LONG cardinality) {
    InterfacePtr<IUnknown> made;
    EXPECT_EQ(Access()->CreateRelationshipClass(BString(name), parcels.Get(), owners.Get(),
                                                Settings(cardinality).Get(), made.Reset()),
              S_OK)
        << Utf16ToUtf8(PendingError());
    return InterfacePtr<IRelationshipClassAccess>::ConstructQuery(made);
  }
  // ParcelOwners (one to many) created through the workspace, then opened again as a
  // CountingKeyedClass.
  InterfacePtr<IRelationshipClassAccess> CountingParcelOwners() {
    EXPECT_TRUE(CreateKeyed(u"ParcelOwners", kCardinalityOneToMany));
    return CountingKeyedClass::Open(workspace_.Get(), u"ParcelOwners");
  }
  // The keyed class PlotTenants from `plots` (PLOT_NO) to `tenants` (PLOT_FK, OBJECTID).
  InterfacePtr<IRelationshipClassAccess> CreatePlotTenants(IRowTable* plots, IRowTable* tenants) {
    auto settings = Create<IPropertyCollection>(CLSID_PropertySet);
    settings->SetProperty(BString(u"OriginPrimaryKey"), Variant(u"PLOT_NO"));
    settings->SetProperty(BString(u"DestPrimaryKey"), Variant(u"OBJECTID"));
    settings->SetProperty(BString(u"OriginForeignKey"), Variant(u"PLOT_FK"));
    InterfacePtr<IUnknown> made;
    EXPECT_EQ(Access()->CreateRelationshipClass(BString(u"PlotTenants"), plots, tenants, settings.Get(), made.Reset()),
              S_OK)
        << Utf16ToUtf8(PendingError());
    return InterfacePtr<IRelationshipClassAccess>::ConstructQuery(made);
  }
  // A new stored object of `table` whose key is NULL.
  InterfacePtr<IObjectRow> NullKeyObject(const char16_t* table) {
    auto stored = OpenTable(table);
    const LONG oid = Insert(stored.Get(), {Variant(), Variant()});
    InterfacePtr<IStoredRow> row;
    EXPECT_EQ(stored->GetRow(oid, row.Reset()), S_OK);
    return As<IObjectRow>(row);
  }
  // The stored foreign key of `owner`, read again from the table.
  Variant StoredKey(IObjectRow* owner) {
    LONG oid = -1;
    EXPECT_EQ(owner->OID(&oid), S_OK);
    InterfacePtr<IStoredRow> row;
    EXPECT_EQ(owners->GetRow(oid, row.Reset()), S_OK);
    Variant value;
    EXPECT_EQ(row->GetValue(1, &value), S_OK);
    return value;
  }
  // The object ID of the origin (destination) the relationship finds; -1 for none.
  static LONG OriginOf(IRelationshipPair* relationship) {
    InterfacePtr<IObjectRow> origin;
    EXPECT_EQ(relationship->GetOriginRow(origin.Reset()), S_OK);
    return OidOf(origin.Get());
  }
  static LONG DestinationOf(IRelationshipPair* relationship) {
    InterfacePtr<IObjectRow> destination;
    EXPECT_EQ(relationship->GetDestRow(destination.Reset()), S_OK);
    return OidOf(destination.Get());
  }
  static LONG OidOf(IObjectRow* object) {
    LONG oid = -1;
    if (object) {
      EXPECT_EQ(object->OID(&oid), S_OK);
    }
    return oid;
  }
};

TEST_F(KeyedRelationshipClassTest, CreatedOnceOpenedOnceAndIndexed) {
  LONG indexesBefore = 0, indexesAfter = 0;
  InterfacePtr<IIndexList> indexes;
  ASSERT_EQ(owners->Indexes(indexes.Reset()), S_OK);
  ASSERT_EQ(indexes->IndexCount(&indexesBefore), S_OK);
  auto relationshipClass = CreateKeyed(u"ParcelOwners", kCardinalityOneToMany);
  ASSERT_TRUE(relationshipClass);
  ASSERT_EQ(owners->Indexes(indexes.Reset()), S_OK);
  ASSERT_EQ(indexes->IndexCount(&indexesAfter), S_OK);
  EXPECT_EQ(indexesAfter, indexesBefore + 2);  // PARCEL_FK and OBJECTID

  InterfacePtr<IUnknown> again;
  ASSERT_EQ(Access()->OpenRelationshipClass(BString(u"ParcelOwners"), again.Reset()), S_OK);
  EXPECT_TRUE(again.EqualIdentity(relationshipClass));
  BString text;
  EXPECT_EQ(As<IDataset>(relationshipClass)->Category(&text), S_OK);
  EXPECT_EQ(TextOf(text), u"Relationship Class");
  EXPECT_EQ(relationshipClass->ForwardLabel(&text), S_OK);
  EXPECT_EQ(TextOf(text), u"owns");

  // A missing key field fails the creation with nothing written.
  InterfacePtr<IUnknown> made;
  EXPECT_EQ(Access()->CreateRelationshipClass(BString(u"Broken"), parcels.Get(), owners.Get(),
                                              Settings(kCardinalityOneToOne, u"NO_SUCH_FIELD").Get(), made.Reset()),
            kRelationshipClassInvalid);
  EXPECT_FALSE(PendingError().empty());
  EXPECT_TRUE(FAILED(Access()->OpenRelationshipClass(BString(u"Broken"), made.Reset())));
  EXPECT_EQ(Access()->CreateRelationshipClass(BString(u"Many"), parcels.Get(), owners.Get(),
                                              Settings(kCardinalityManyToMany).Get(), made.Reset()),
            E_INVALIDARG);  // a many-to-many class without a destination foreign key
  EXPECT_TRUE(FAILED(Access()->OpenRelationshipClass(BString(u"Many"), made.Reset())));  // nothing kept
}

// A relationship class opened by any letter case of its name is the one open object, named as its
// record stores the name, keyed and attributed alike: a rule added through one spelling is listed
// through another (and stored), a class opened anew by another spelling is found by the stored one,
// and after a rename every spelling of the new name finds it.
TEST_F(KeyedRelationshipClassTest, OneOpenObjectWhateverTheLetterCaseOfItsName) {
  auto manyToMany = Settings(kCardinalityManyToMany);
  manyToMany->SetProperty(BString(u"DestForeignKey"), Variant(u"OWNER_KEY"));
  struct Case {
    const char16_t* stored;
    const char16_t* upper;
    const char16_t* lower;
    InterfacePtr<IPropertyCollection> settings;
  };
  const Case cases[] = {{u"ParcelOwners", u"PARCELOWNERS", u"parcelowners", Settings(kCardinalityOneToMany)},
                        {u"ParcelTenants", u"PARCELTENANTS", u"parceltenants", manyToMany}};
  auto open = [&](const char16_t* name) {
    InterfacePtr<IUnknown> opened;
    EXPECT_EQ(Access()->OpenRelationshipClass(BString(name), opened.Reset()), S_OK) << Utf16ToUtf8(name);
    return InterfacePtr<IRelationshipClassAccess>::ConstructQuery(opened);
  };
  auto nameOf = [](IUnknown* relationshipClass) {
    BString name;
    EXPECT_EQ(As<IDataset>(relationshipClass)->Name(&name), S_OK);
    return std::u16string(TextOf(name));
  };
  auto rulesOf = [](IRelationshipClassAccess* relationshipClass) {
    InterfacePtr<IRuleEnumerator> rules;
    EXPECT_EQ(relationshipClass->EnumRules(rules.Reset()), S_OK);
    std::vector<LONG> ids;
    InterfacePtr<IValidationRule> rule;
    LONG id = -1;
    while (rules && rules->Next(rule.Reset()) == S_OK && SUCCEEDED(rule->ID(&id))) ids.push_back(id);
    return ids;
  };
  for (const Case& kind : cases) {
    SCOPED_TRACE(Utf16ToUtf8(kind.stored));
    InterfacePtr<IUnknown> created;
    ASSERT_EQ(Access()->CreateRelationshipClass(BString(kind.stored), parcels.Get(), owners.Get(),
                                                kind.settings.Get(), created.Reset()),
              S_OK)
        << Utf16ToUtf8(PendingError());
    auto byUpper = open(kind.upper), byLower = open(kind.lower);
    ASSERT_TRUE(byUpper && byLower);
    EXPECT_TRUE(byUpper.EqualIdentity(created));
    EXPECT_TRUE(byLower.EqualIdentity(created));
    EXPECT_EQ(nameOf(byLower.Get()), kind.stored);

    auto rule = Create<IRelationshipRule>(CLSID_RelationshipRule);
    ASSERT_EQ(byUpper->AddRule(As<IValidationRule>(rule).Get()), S_OK) << Utf16ToUtf8(PendingError());
    LONG ruleId = -1;
    ASSERT_EQ(As<IValidationRule>(rule)->ID(&ruleId), S_OK);
    EXPECT_EQ(rulesOf(byLower.Get()), std::vector<LONG>{ruleId});

    created = nullptr;
    byUpper = nullptr;
    byLower = nullptr;
    auto again = open(kind.lower);
    ASSERT_TRUE(again);
    EXPECT_EQ(nameOf(again.Get()), kind.stored);
    EXPECT_TRUE(open(kind.stored).EqualIdentity(again));
    EXPECT_TRUE(open(kind.upper).EqualIdentity(again));

    const std::u16string renamed = std::u16string(kind.stored) + u"Renamed";
    ASSERT_EQ(As<IDataset>(again)->Rename(BString(renamed.c_str())), S_OK) << Utf16ToUtf8(PendingError());
    for (const std::u16string& spelling : {renamed, std::u16string(kind.lower) + u"renamed"})
      EXPECT_TRUE(open(spelling.c_str()).EqualIdentity(again)) << Utf16ToUtf8(spelling);
    InterfacePtr<IUnknown> gone;
    EXPECT_TRUE(FAILED(Access()->OpenRelationshipClass(BString(kind.upper), gone.Reset())));
    PendingError();
  }

  // The rules were stored: another workspace on the file lists them.
  auto apart = As<IWorkspaceTableAccess>(OpenApart(path_));
  ASSERT_TRUE(apart);
  for (const Case& kind : cases) {
    InterfacePtr<IUnknown> reopened;
    ASSERT_EQ(apart->OpenRelationshipClass(BString((std::u16string(kind.upper) + u"RENAMED").c_str()),
                                           reopened.Reset()),
              S_OK)
        << Utf16ToUtf8(PendingError());
    EXPECT_EQ(rulesOf(As<IRelationshipClassAccess>(reopened).Get()).size(), 1u) << Utf16ToUtf8(kind.stored);
  }
}

// The end classes are cached without a reference: once every holder let them go, they are opened
// again (with their key indexes) instead of handed out from the cache.
// A relationship class made in a caller's transaction that is aborted, held on to, then made again
// under its name with another cardinality (a many-to-many class has a table of its own): the second
// is a new object of the new cardinality, the first answers deleted, each end class lists the new
// one alone, and letting go of everything frees every object.
TEST_F(KeyedRelationshipClassTest, WhatAnAbortedTransactionMadeIsMadeAnewUnderItsName) {
  const auto settings = [&](LONG cardinality) {
    auto made = Settings(cardinality);
    made->SetProperty(BString(u"DestForeignKey"), Variant(u"OWNER_KEY"));
    return made;
  };
  const std::pair<LONG, LONG> cases[] = {{kCardinalityOneToMany, kCardinalityOneToOne},
                                         {kCardinalityManyToMany, kCardinalityOneToMany},
                                         {kCardinalityOneToOne, kCardinalityManyToMany}};
  int round = 0;
  for (const auto& [firstCardinality, secondCardinality] : cases) {
    SCOPED_TRACE(firstCardinality);
    const BString name(Wide("Made" + std::to_string(round++)).c_str());
    parcels = owners = nullptr;
    workspace_ = nullptr;
    const LONG before = ModuleObjectCount();
    workspace_ = Open(path_);
    parcels = OpenTable(u"Parcels");
    owners = OpenTable(u"Owners");
    auto transactions = As<IWorkspaceTransactions>(workspace_);
    ASSERT_EQ(transactions->StartTransaction(), S_OK);
    InterfacePtr<IUnknown> first, second;
    ASSERT_EQ(Access()->CreateRelationshipClass(name, parcels.Get(), owners.Get(), settings(firstCardinality).Get(),
                                                first.Reset()),
              S_OK)
        << Utf16ToUtf8(PendingError());
    ASSERT_EQ(transactions->AbortTransaction(), S_OK);
    transactions = nullptr;
    VARIANT_BOOL deleted = VARIANT_FALSE;
    EXPECT_EQ(As<IDeletableDataset>(first)->IsDeleted(&deleted), S_OK);
    EXPECT_EQ(deleted, VARIANT_TRUE);
    ASSERT_EQ(Access()->CreateRelationshipClass(name, parcels.Get(), owners.Get(), settings(secondCardinality).Get(),
                                                second.Reset()),
              S_OK)
        << Utf16ToUtf8(PendingError());
    EXPECT_FALSE(second.EqualIdentity(first));
    LONG cardinality = -1;
    ASSERT_EQ(As<IRelationshipClassAccess>(second)->Cardinality(&cardinality), S_OK);
    EXPECT_EQ(cardinality, secondCardinality);
    InterfacePtr<IUnknown> opened;
    ASSERT_EQ(Access()->OpenRelationshipClass(name, opened.Reset()), S_OK);
    EXPECT_TRUE(opened.EqualIdentity(second));
    for (const auto& [end, role] :
         {std::pair{parcels, kRelationshipRoleOrigin}, std::pair{owners, kRelationshipRoleDestination}}) {
      InterfacePtr<IRelationshipClassEnumerator> listed;
      ASSERT_EQ(As<IObjectClassSchema>(end)->RelationshipClasses(role, listed.Reset()), S_OK);
      int named = 0;  // the earlier rounds' classes are listed too
      for (InterfacePtr<IRelationshipClassAccess> entry; listed->Next(entry.Reset()) == S_OK;) {
        BString entryName;
        ASSERT_EQ(As<IDataset>(entry)->Name(&entryName), S_OK);
        if (WideTextOf(entryName) != WideTextOf(name)) continue;
        ++named;
        EXPECT_TRUE(entry.EqualIdentity(second));
      }
      EXPECT_EQ(named, 1);
    }
    first = second = opened = nullptr;
    parcels = owners = nullptr;
    workspace_ = nullptr;
    EXPECT_EQ(ModuleObjectCount(), before);
  }
  workspace_ = Open(path_);
}

TEST_F(KeyedRelationshipClassTest, EndClassesThatWentAwayAreOpenedAgain) {
  auto relationshipClass = CreateKeyed(u"ParcelOwners", kCardinalityOneToMany);
  ASSERT_TRUE(relationshipClass);
  parcels = nullptr;
  owners = nullptr;
  for (int round = 0; round < 2; ++round) {
    InterfacePtr<IObjectClassSchema> origin, destination;
    ASSERT_EQ(relationshipClass->OpenOriginClass(origin.Reset()), S_OK);
    ASSERT_EQ(relationshipClass->OpenDestClass(destination.Reset()), S_OK);
    BString name;
    EXPECT_EQ(As<IDataset>(origin)->Name(&name), S_OK);
    EXPECT_EQ(TextOf(name), u"Parcels");
    EXPECT_EQ(As<IDataset>(destination)->Name(&name), S_OK);
    EXPECT_EQ(TextOf(name), u"Owners");
  }
}

TEST_F(KeyedRelationshipClassTest, RelatesInEitherOrderAndMovesADestination) {
  for (const LONG cardinality : {kCardinalityOneToOne, kCardinalityOneToMany}) {
    const BString name(cardinality == kCardinalityOneToOne ? u"OneToOne" : u"OneToMany");
    auto relationshipClass = CreateKeyed(name, cardinality);
    ASSERT_TRUE(relationshipClass);
    // Keys of their own in each pass: the origin is found by its key.
    const std::u16string firstKey = u"P'1" + WideTextOf(name), secondKey = u"P-2" + WideTextOf(name);
    auto first = NewObject(u"Parcels", firstKey.c_str());
    auto second = NewObject(u"Parcels", secondKey.c_str());
    auto owner = NullKeyObject(u"Owners");

    InterfacePtr<IRelationshipPair> relationship;
    ASSERT_EQ(relationshipClass->RelateObjects(owner.Get(), first.Get(), relationship.Reset()), S_OK)  // reversed
        << Utf16ToUtf8(PendingError());
    EXPECT_EQ(StoredKey(owner.Get()), Variant(firstKey.c_str()));
    EXPECT_EQ(OriginOf(relationship.Get()), OidOf(first.Get()));
    ASSERT_EQ(relationshipClass->FindRelationship(first.Get(), owner.Get(), relationship.Reset()), S_OK);
    EXPECT_EQ(DestinationOf(relationship.Get()), OidOf(owner.Get()));

    // Moved to the second origin: the replaced relationship carries the first origin's key.
    InterfacePtr<IRelationshipPair> created, replaced;
    auto& keyed = dynamic_cast<KeyedRelationshipClassBase&>(*relationshipClass.Get());
    ASSERT_EQ(keyed.RelateByForeignKey(second.Get(), owner.Get(), created.Reset(), replaced.Reset()), S_OK);
    Variant oldKey;
    ASSERT_EQ(As<IDirectRelationshipKey>(replaced)->KeyValue(&oldKey), S_OK);
    EXPECT_EQ(oldKey, Variant(firstKey.c_str()));
    EXPECT_EQ(StoredKey(owner.Get()), Variant(secondKey.c_str()));
    EXPECT_EQ(OriginOf(created.Get()), OidOf(second.Get()));
    EXPECT_EQ(relationshipClass->FindRelationship(first.Get(), owner.Get(), relationship.Reset()), S_FALSE);
    EXPECT_FALSE(relationship);
    // Another origin's key is never cleared.
    EXPECT_EQ(relationshipClass->UnrelateObjects(first.Get(), owner.Get()), S_FALSE);
    EXPECT_EQ(StoredKey(owner.Get()), Variant(secondKey.c_str()));
    EXPECT_EQ(relationshipClass->UnrelateObjects(owner.Get(), second.Get()), S_OK);
    EXPECT_EQ(StoredKey(owner.Get()).vt, VT_NULL);
  }
}

TEST_F(KeyedRelationshipClassTest, NullKeys) {
  auto relationshipClass = CreateKeyed(u"ParcelOwners", kCardinalityOneToMany);
  ASSERT_TRUE(relationshipClass);
  auto keyless = NullKeyObject(u"Parcels");
  auto parcel = NewObject(u"Parcels", u"P-1");
  auto owner = NullKeyObject(u"Owners");
  auto unrelated = NullKeyObject(u"Owners");
  InterfacePtr<IRelationshipPair> relationship;
  SetErrorInfo(0, nullptr);
  EXPECT_EQ(relationshipClass->RelateObjects(keyless.Get(), owner.Get(), relationship.Reset()), kOriginKeyUnavailable);
  EXPECT_EQ(PendingError(), u"Unable to obtain primary key value for origin object");
  EXPECT_EQ(StoredKey(owner.Get()).vt, VT_NULL);
  EXPECT_EQ(relationshipClass->FindRelationship(keyless.Get(), owner.Get(), relationship.Reset()),
            kOriginKeyUnavailable);

  EXPECT_EQ(relationshipClass->FindRelationship(parcel.Get(), unrelated.Get(), relationship.Reset()), S_FALSE);
  EXPECT_FALSE(relationship);
  EXPECT_EQ(relationshipClass->UnrelateObjects(parcel.Get(), unrelated.Get()), S_FALSE);
  EXPECT_EQ(relationshipClass->UnrelateAllOf(keyless.Get()), S_FALSE);
}

TEST_F(KeyedRelationshipClassTest, KeyTextsAndLookUps) {
  // An integer key is written as its text and stored as the number by the row.
  auto plots = CreateTable(u"Plots", MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"PLOT_NO", kFieldTypeInteger}}));
  auto tenants = CreateTable(u"Tenants", MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"PLOT_FK", kFieldTypeInteger}}));
  auto plotTenants = CreatePlotTenants(plots.Get(), tenants.Get());
  ASSERT_TRUE(plotTenants);
  InterfacePtr<IStoredRow> plot, tenant;
  ASSERT_EQ(plots->GetRow(Insert(plots.Get(), {Variant(), Variant(int32_t(42))}), plot.Reset()), S_OK);
  const LONG tenantId = Insert(tenants.Get(), {Variant(), Variant()});
  ASSERT_EQ(tenants->GetRow(tenantId, tenant.Reset()), S_OK);
  InterfacePtr<IRelationshipPair> relationship;
  ASSERT_EQ(plotTenants->RelateObjects(As<IObjectRow>(plot).Get(), As<IObjectRow>(tenant).Get(),
                                       relationship.Reset()),
            S_OK);
  InterfacePtr<IStoredRow> stored;
  ASSERT_EQ(tenants->GetRow(tenantId, stored.Reset()), S_OK);
  Variant value;
  ASSERT_EQ(stored->GetValue(1, &value), S_OK);
  EXPECT_EQ(value, Variant(int32_t(42)));

  // Row keys are quoted literals (apostrophes doubled), null for NULL; a null key finds nothing.
  auto relationshipClass = CreateKeyed(u"ParcelOwners", kCardinalityOneToMany);
  auto lookup = As<IRelationshipLookup>(relationshipClass);
  auto owner = NewObject(u"Owners", u"P'1");
  BString originKey, destinationKey;
  ASSERT_EQ(lookup->RowKeys(As<IRowValues>(owner).Get(), &originKey, &destinationKey), S_OK);
  EXPECT_EQ(TextOf(originKey), u"'P''1'");
  EXPECT_EQ(WideTextOf(destinationKey), Wide(std::to_string(OidOf(owner.Get()))));
  ASSERT_EQ(lookup->RowKeys(As<IRowValues>(NullKeyObject(u"Owners")).Get(), &originKey, &destinationKey), S_OK);
  EXPECT_EQ(static_cast<BSTR>(originKey), nullptr);
  InterfacePtr<IObjectRow> found;
  EXPECT_EQ(lookup->OriginObjectOf(relationship.Get(), nullptr, found.Reset()), S_OK);
  EXPECT_FALSE(found);
  EXPECT_EQ(lookup->OriginObjectOf(nullptr, nullptr, found.Reset()), E_POINTER);
}

TEST_F(KeyedRelationshipClassTest, WalksTheRelationshipsOfAnObject) {
  auto relationshipClass = CreateKeyed(u"ParcelOwners", kCardinalityOneToMany);
  ASSERT_TRUE(relationshipClass);
  auto parcel = NewObject(u"Parcels", u"P'1");
  for (int i = 0; i < 2; ++i) {
    InterfacePtr<IRelationshipPair> relationship;
    ASSERT_EQ(relationshipClass->RelateObjects(parcel.Get(), NullKeyObject(u"Owners").Get(),
                                               relationship.Reset()),
              S_OK);
  }
  InterfacePtr<IRelationshipEnumerator> relationships;
  ASSERT_EQ(relationshipClass->RelationshipsOf(parcel.Get(), relationships.Reset()), S_OK);
  InterfacePtr<IRelationshipPair> next;
  int found = 0;
  while (relationships->Next(next.Reset()) == S_OK) {
    ++found;
    EXPECT_EQ(OriginOf(next.Get()), OidOf(parcel.Get()));  // found again by its quoted key
  }
  EXPECT_EQ(found, 2);
  EXPECT_EQ(relationshipClass->RelationshipsOf(nullptr, relationships.Reset()), E_FAIL);
}

TEST_F(KeyedRelationshipClassTest, SetWideDeletionsBatchAndStopOnARefusal) {
  auto relationshipClass = CountingParcelOwners();
  ASSERT_TRUE(relationshipClass);
  auto& counting = CountingKeyedClass::Of(relationshipClass.Get());
  auto parcelSet = Create<IObjectSet>(CLSID_ObjectSet);
  std::vector<InterfacePtr<IObjectRow>> ownerRows;
  for (int i = 0; i < 450; ++i) {
    const std::u16string key = u"K" + std::u16string(1, char16_t(u'A' + i % 26)) + Wide(std::to_string(i));
    auto parcel = NewObject(u"Parcels", key.c_str());
    parcelSet->Add(parcel.Get());
    if (i % 100 == 0) {
      ownerRows.push_back(NewObject(u"Owners", key.c_str()));
    }
  }
  // A refusal stores nothing.
  counting.refuse = true;
  EXPECT_EQ(relationshipClass->UnrelateAllOfSet(parcelSet.Get()), E_FAIL);
  EXPECT_EQ(StoredKey(ownerRows[0].Get()), Variant(u"KA0"));
  parcelSet->Reset();
  InterfacePtr<IUnknown> member;
  parcelSet->Next(member.Reset());
  EXPECT_EQ(relationshipClass->UnrelateAllOf(As<IObjectRow>(member).Get()), E_FAIL);
  EXPECT_EQ(StoredKey(ownerRows[0].Get()), Variant(u"KA0"));

  counting.refuse = false;
  counting.batches.clear();
  EXPECT_EQ(relationshipClass->UnrelateAllOfSet(parcelSet.Get()), S_OK);
  EXPECT_EQ(counting.batches, (std::vector<LONG>{200, 200, 50}));
  for (const auto& owner : ownerRows) EXPECT_EQ(StoredKey(owner.Get()).vt, VT_NULL);

  auto empty = Create<IObjectSet>(CLSID_ObjectSet);
  EXPECT_EQ(relationshipClass->UnrelateAllOfSet(empty.Get()), S_OK);
  auto keyless = Create<IObjectSet>(CLSID_ObjectSet);
  keyless->Add(NullKeyObject(u"Parcels").Get());
  EXPECT_EQ(relationshipClass->UnrelateAllOfSet(keyless.Get()), S_FALSE);
}

TEST_F(KeyedRelationshipClassTest, RefusesManyToManyAndGivesBackTheOriginLock) {
  // A many-to-many record cannot be opened as a keyed class.
  Load(u"ManyToMany", Record(u"PARCEL_ID", u"OBJECTID", u"PARCEL_FK", VARIANT_FALSE, kCardinalityManyToMany));
  InterfacePtr<IRelationshipClassAccess> opened;
  EXPECT_EQ(StoredKeyedRelationshipClass::Open(workspace_.Get(), BString(u"ManyToMany"), opened.Reset()), E_FAIL);
  EXPECT_FALSE(opened);

  Load(u"ParcelOwners", Record());
  parcels = nullptr;  // the fixture's open classes would keep the other workspace's exclusive lock out
  owners = nullptr;
  auto apart = OpenApart(path_);
  ASSERT_TRUE(apart);
  auto apartLocks = As<IClassSchemaLocks>(apart);
  ASSERT_EQ(apartLocks->AcquireSchemaLock(BString(u"Owners"), 2), S_OK);
  EXPECT_TRUE(FAILED(StoredKeyedRelationshipClass::Open(workspace_.Get(), BString(u"ParcelOwners"), opened.Reset())));
  EXPECT_EQ(apartLocks->AcquireSchemaLock(BString(u"Parcels"), 2), S_OK);  // the origin's shared lock went back
  apartLocks->ReleaseSchemaLock(BString(u"Parcels"));
  apartLocks->ReleaseSchemaLock(BString(u"Owners"));

  ASSERT_EQ(StoredKeyedRelationshipClass::Open(workspace_.Get(), BString(u"ParcelOwners"), opened.Reset()), S_OK);
  EXPECT_EQ(apartLocks->AcquireSchemaLock(BString(u"Parcels"), 2), S_FALSE);  // kept shared: the class holds it
  apartLocks->ReleaseSchemaLock(BString(u"Parcels"));
  auto session = As<IEditSessionSink>(opened);
  EXPECT_EQ(session->StopEditing(VARIANT_TRUE), S_FALSE);
  EXPECT_EQ(session->StartEditing(VARIANT_FALSE), S_OK);
  EXPECT_EQ(session->StartEditing(VARIANT_FALSE), S_OK);
  EXPECT_EQ(session->StartEditOperation(), S_OK);
  EXPECT_EQ(session->StopEditing(VARIANT_TRUE), S_OK);
  EXPECT_EQ(session->StartEditOperation(), S_FALSE);
  EXPECT_EQ(As<ISchemaLockControl>(opened)->CurrentSchemaLocks(nullptr), E_INVALIDARG);
  session.Release();
  opened.Release();
  EXPECT_EQ(apartLocks->AcquireSchemaLock(BString(u"Parcels"), 2), S_OK);
  apartLocks->ReleaseSchemaLock(BString(u"Parcels"));
}

// The object IDs of the members of `set`, sorted.
std::vector<LONG> SortedIds(IObjectSet* set) {
  std::vector<LONG> ids;
  InterfacePtr<IUnknown> member;
  set->Reset();
  while (set->Next(member.Reset()) == S_OK) ids.push_back(IdOf(member.Get()));
  std::sort(ids.begin(), ids.end());
  return ids;
}

std::vector<LONG> Sorted(std::vector<LONG> ids) {
  std::sort(ids.begin(), ids.end());
  return ids;
}

TEST_F(KeyedRelationshipClassTest, RelatedObjectsOfOneObject) {
  auto relationshipClass = CreateKeyed(u"ParcelOwners", kCardinalityOneToMany);
  ASSERT_TRUE(relationshipClass);
  auto hara = NewObject(u"Parcels", u"O'Hara"), lone = NewObject(u"Parcels", u"P2");
  auto keyless = NullKeyObject(u"Parcels");
  auto o1 = NewObject(u"Owners", u"O'Hara"), o2 = NewObject(u"Owners", u"O'Hara"), o3 = NewObject(u"Owners", u"O'Hara");
  auto unowned = NullKeyObject(u"Owners"), stray = NewObject(u"Owners", u"X");
  const struct {
    const char* what;
    IObjectRow* object;
    std::vector<LONG> related;
  } cases[] = {
      {"an origin: every destination holding its key", hara.Get(), {IdOf(o1.Get()), IdOf(o2.Get()), IdOf(o3.Get())}},
      {"a destination: the origin its foreign key names", o2.Get(), {IdOf(hara.Get())}},
      {"an origin without destinations", lone.Get(), {}},
      {"a NULL origin key finds no NULL foreign key", keyless.Get(), {}},
      {"a NULL foreign key finds no NULL origin key", unowned.Get(), {}},
      {"a foreign key naming no origin", stray.Get(), {}},
  };
  for (const auto& c : cases) {
    InterfacePtr<IObjectSet> related;
    ASSERT_EQ(relationshipClass->RelatedObjectsOf(c.object, related.Reset()), S_OK) << c.what;
    EXPECT_EQ(SortedIds(related.Get()), Sorted(c.related)) << c.what;
  }
  InterfacePtr<IObjectSet> related;
  EXPECT_EQ(relationshipClass->RelatedObjectsOf(hara.Get(), nullptr), E_POINTER);
  EXPECT_EQ(relationshipClass->RelatedObjectsOf(nullptr, related.Reset()), E_FAIL);
  EXPECT_FALSE(related);
}

TEST_F(KeyedRelationshipClassTest, RelatedObjectsOfSetsBatchAndTakeTheFirstObjectsSide) {
  auto relationshipClass = CountingParcelOwners();
  ASSERT_TRUE(relationshipClass);
  auto& counting = CountingKeyedClass::Of(relationshipClass.Get());
  auto transactions = As<IWorkspaceTransactions>(workspace_);
  ASSERT_EQ(transactions->StartTransaction(), S_OK);
  auto parcelSet = Create<IObjectSet>(CLSID_ObjectSet);
  std::vector<InterfacePtr<IObjectRow>> parcelRows, ownerRows;
  for (int i = 0; i < 401; ++i) {
    const std::u16string key = u"K'" + Wide(std::to_string(i));
    parcelRows.push_back(NewObject(u"Parcels", key.c_str()));
    parcelSet->Add(parcelRows.back().Get());
    if (i % 100 == 0) ownerRows.push_back(NewObject(u"Owners", key.c_str()));
  }
  ASSERT_EQ(transactions->CommitTransaction(), S_OK);
  std::vector<LONG> ownerIds;
  for (const auto& owner : ownerRows) ownerIds.push_back(IdOf(owner.Get()));

  InterfacePtr<IObjectSet> related;
  ASSERT_EQ(relationshipClass->RelatedObjectsOfSet(parcelSet.Get(), related.Reset()), S_OK);
  EXPECT_EQ(counting.searches, (std::vector<LONG>{200, 200, 1}));
  EXPECT_EQ(SortedIds(related.Get()), ownerIds);
  counting.searches.clear();
  ASSERT_EQ(relationshipClass->RelatedObjectsOfSet(SetOf({}).Get(), related.Reset()), S_OK);
  EXPECT_TRUE(counting.searches.empty());
  EXPECT_TRUE(SortedIds(related.Get()).empty());

  // Both key fields sit at index 1, so the first object's side decides which class is searched.
  IObjectRow *p0 = parcelRows[0].Get(), *p100 = parcelRows[100].Get();
  IObjectRow *o0 = ownerRows[0].Get(), *o100 = ownerRows[1].Get();
  auto keyless = NullKeyObject(u"Parcels"), alsoKeyless = NullKeyObject(u"Parcels");
  NullKeyObject(u"Owners");  // what a search for NULL keys would wrongly find
  const struct {
    const char* what;
    InterfacePtr<IObjectSet> objects;
    std::vector<LONG> related;
  } cases[] = {
      {"destinations give their origins", SetOf({o0, o100}), {IdOf(p0), IdOf(p100)}},
      {"a destination first: a parcel's key read as a foreign key", SetOf({o0, p100}), {IdOf(p0), IdOf(p100)}},
      {"an origin first: an owner's key read as a primary key", SetOf({p0, o100}), {IdOf(o0), IdOf(o100)}},
      {"NULL keys left out", SetOf({keyless.Get(), p0}), {IdOf(o0)}},
      {"only NULL keys: the never-true clause", SetOf({keyless.Get(), alsoKeyless.Get()}), {}},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(relationshipClass->RelatedObjectsOfSet(c.objects.Get(), related.Reset()), S_OK) << c.what;
    EXPECT_EQ(SortedIds(related.Get()), Sorted(c.related)) << c.what;
  }

  // The one search of a set: an empty set or no out-pointer fails.
  auto& keyed = dynamic_cast<KeyedRelationshipClassBase&>(*relationshipClass.Get());
  InterfacePtr<IRowCursor> rows;
  EXPECT_EQ(keyed.OpenRelatedObjectCursor(SetOf({}).Get(), rows.Reset()), E_FAIL);
  EXPECT_EQ(keyed.OpenRelatedObjectCursor(SetOf({p0}).Get(), nullptr), E_FAIL);
  EXPECT_EQ(relationshipClass->RelatedObjectsOfSet(parcelSet.Get(), nullptr), E_POINTER);
}

TEST_F(KeyedRelationshipClassTest, RelatedObjectsReadEachSidesOwnKeyField) {
  // Integer keys at different positions: a tenant's NAME (position 1) names a plot number too, so a
  // key read from the wrong field finds the wrong plot.
  auto plots = CreateTable(u"Plots", MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"PLOT_NO", kFieldTypeInteger}}));
  auto tenants = CreateTable(u"Tenants", MakeFields({{u"OBJECTID", kFieldTypeOID},
                                                     {u"NAME", kFieldTypeString, 20},
                                                     {u"PLOT_FK", kFieldTypeInteger}}));
  auto plotTenants = CreatePlotTenants(plots.Get(), tenants.Get());
  ASSERT_TRUE(plotTenants);
  auto objectOf = [](IRowTable* table, LONG oid) {
    InterfacePtr<IStoredRow> row;
    EXPECT_EQ(table->GetRow(oid, row.Reset()), S_OK);
    return As<IObjectRow>(row);
  };
  auto plot = objectOf(plots.Get(), Insert(plots.Get(), {Variant(), Variant(int32_t(42))}));
  auto decoy = objectOf(plots.Get(), Insert(plots.Get(), {Variant(), Variant(int32_t(7))}));
  auto tenant = objectOf(tenants.Get(), Insert(tenants.Get(), {Variant(), Variant(u"7"), Variant(int32_t(42))}));
  const LONG plotId = IdOf(plot.Get()), tenantId = IdOf(tenant.Get());

  InterfacePtr<IObjectSet> related;
  ASSERT_EQ(plotTenants->RelatedObjectsOf(plot.Get(), related.Reset()), S_OK);
  EXPECT_EQ(SortedIds(related.Get()), (std::vector<LONG>{tenantId}));
  ASSERT_EQ(plotTenants->RelatedObjectsOf(tenant.Get(), related.Reset()), S_OK);
  EXPECT_EQ(SortedIds(related.Get()), (std::vector<LONG>{plotId}));
  ASSERT_EQ(plotTenants->RelatedObjectsOfSet(SetOf({tenant.Get()}).Get(), related.Reset()), S_OK);
  EXPECT_EQ(SortedIds(related.Get()), (std::vector<LONG>{plotId}));
  ASSERT_EQ(plotTenants->RelatedObjectsOfSet(SetOf({decoy.Get(), plot.Get()}).Get(), related.Reset()), S_OK);
  EXPECT_EQ(SortedIds(related.Get()), (std::vector<LONG>{tenantId}));
  InterfacePtr<IRelatedObjectCollector> cursor;
  ASSERT_EQ(plotTenants->OpenRelatedObjectsOfSet(SetOf({tenant.Get()}).Get(), cursor.Reset()), S_OK);
  EXPECT_EQ(Walk(cursor.Get()), (IdPairs{{tenantId, plotId}}));
  ASSERT_EQ(plotTenants->OpenRelatedObjectsOfSet(SetOf({plot.Get()}).Get(), cursor.Reset()), S_OK);
  EXPECT_EQ(Walk(cursor.Get()), (IdPairs{{plotId, tenantId}}));
}

TEST_F(KeyedRelationshipClassTest, OutlivesTheClassesItWasCreatedWith) {
  // The end classes open at the creation list the new class, as classes opened later do; once they
  // are gone the class opens them again by name.
  InterfacePtr<IRelationshipClassAccess> plotTenants;
  InterfacePtr<IObjectRow> plot;
  LONG tenantId = -1;
  {
    auto plots = CreateTable(u"Plots", MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"PLOT_NO", kFieldTypeInteger}}));
    auto tenants =
        CreateTable(u"Tenants", MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"PLOT_FK", kFieldTypeInteger}}));
    plotTenants = CreatePlotTenants(plots.Get(), tenants.Get());
    ASSERT_TRUE(plotTenants);
    for (const auto& [end, role] :
         {std::pair{plots, kRelationshipRoleOrigin}, std::pair{tenants, kRelationshipRoleDestination}}) {
      LONG listed = 0;
      EXPECT_EQ(As<IClassRelationshipList>(end)->Count(role, &listed), S_OK);
      EXPECT_EQ(listed, 1);
    }
    InterfacePtr<IStoredRow> row;
    ASSERT_EQ(plots->GetRow(Insert(plots.Get(), {Variant(), Variant(int32_t(42))}), row.Reset()), S_OK);
    plot = As<IObjectRow>(row);
    tenantId = Insert(tenants.Get(), {Variant(), Variant(int32_t(42))});
  }
  InterfacePtr<IObjectSet> related;
  ASSERT_EQ(plotTenants->RelatedObjectsOf(plot.Get(), related.Reset()), S_OK);
  EXPECT_EQ(SortedIds(related.Get()), (std::vector<LONG>{tenantId}));
}

TEST_F(KeyedRelationshipClassTest, OpensRelatedObjectCursorsOfEitherEnd) {
  auto relationshipClass = CreateKeyed(u"ParcelOwners", kCardinalityOneToMany);
  ASSERT_TRUE(relationshipClass);
  auto hara = NewObject(u"Parcels", u"O'Hara"), p2 = NewObject(u"Parcels", u"P2");
  auto o1 = NewObject(u"Owners", u"O'Hara"), o2 = NewObject(u"Owners", u"O'Hara"), o3 = NewObject(u"Owners", u"P2");
  auto stray = NewObject(u"Owners", u"X");
  const LONG H = IdOf(hara.Get()), P2 = IdOf(p2.Get()), O1 = IdOf(o1.Get()), O2 = IdOf(o2.Get()), O3 = IdOf(o3.Get());
  String where;
  where.Format(u"OBJECTID <> %d", O1);
  auto filter = Filter(where.c_str());
  auto parcelSet = SetOf({hara.Get(), p2.Get()});

  InterfacePtr<IRelatedObjectCollector> cursor;
  ASSERT_EQ(relationshipClass->OpenRelatedObjectsOfSet(parcelSet.Get(), cursor.Reset()), S_OK);
  EXPECT_EQ(Walk(cursor.Get()), (IdPairs{{H, O1}, {H, O2}, {P2, O3}}));
  ASSERT_EQ(relationshipClass->OpenRelatedObjects(parcelSet.Get(), nullptr, VARIANT_FALSE, cursor.Reset()), S_OK);
  EXPECT_EQ(Walk(cursor.Get()), (IdPairs{{H, O1}, {P2, O3}}));  // the first object found per key
  ASSERT_EQ(relationshipClass->OpenRelatedObjects(parcelSet.Get(), filter.Get(), VARIANT_TRUE, cursor.Reset()), S_OK);
  EXPECT_EQ(Walk(cursor.Get()), (IdPairs{{H, O2}, {P2, O3}}));
  BString kept;
  EXPECT_EQ(filter->WhereClause(&kept), S_OK);
  EXPECT_EQ(std::u16string(TextOf(kept).View()), std::u16string(where.View()));
  ASSERT_EQ(relationshipClass->OpenRelatedObjectsForArray(ArrayOf({o2.Get(), stray.Get(), o3.Get()}).Get(), nullptr,
                                                          VARIANT_TRUE, cursor.Reset()),
            S_OK);
  EXPECT_EQ(Walk(cursor.Get()), (IdPairs{{O2, H}, {O3, P2}}));

  EXPECT_EQ(relationshipClass->OpenRelatedObjects(SetOf({}).Get(), nullptr, VARIANT_TRUE, cursor.Reset()), E_FAIL);
  EXPECT_FALSE(cursor);
  EXPECT_EQ(relationshipClass->OpenRelatedObjectsForArray(nullptr, nullptr, VARIANT_TRUE, cursor.Reset()), E_FAIL);
  EXPECT_EQ(relationshipClass->OpenRelatedObjectsOfSet(parcelSet.Get(), nullptr), E_POINTER);
}

}  // namespace
}  // namespace sqlite_test
