// The fixture of the in-memory relationship class tests: two geodatabase files in one temporary
// folder, the first holding Parcels (key PARCEL_ID) and Streets (a class of neither side), the
// second Owners (key PARCEL_FK); the in-memory classes relate Parcels to Owners across the files.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "com/class_ids.h"
#include "interfaces/classes.h"
#include "interfaces/relationships.h"
#include "test_support/sqlite_fixture.h"
#include "wendle/object_array_helper.h"
#include "wendle/object_set.h"

namespace sqlite_test {

// The text `get` hands out through its BSTR out-pointer, which must answer S_OK.
template <class Get>
std::u16string TextFrom(Get get) {
  BSTR value = nullptr;
  EXPECT_EQ(get(&value), S_OK);
  return Take(value);
}

class MemoryRelationshipFixture : public SqliteTest {
 protected:
  void SetUp() override {
    SqliteTest::SetUp();
    parcels = As<IObjectClassSchema>(CreateTable(u"Parcels", KeyedFields(u"PARCEL_ID")));
    streets = As<IObjectClassSchema>(CreateTable(u"Streets", KeyedFields(u"PARCEL_ID")));
    ASSERT_EQ(test_support::CreateGeodatabase(factory_.Get(), folder_.path(), "owners.geodatabase"), S_OK);
    other = Open(otherPath);
    ASSERT_TRUE(other);
    owners = CreateClassIn(other.Get(), u"Owners", u"PARCEL_FK");
    ASSERT_TRUE(parcels && streets && owners);
  }

  // An object ID field and a text key field `key`.
  static InterfacePtr<IFieldList> KeyedFields(const char16_t* key) {
    return MakeFields({{u"OBJECTID", kFieldTypeOID}, {key, kFieldTypeString, 20}});
  }

  // A new class `name` of `workspace` with the key field `key`.
  static InterfacePtr<IObjectClassSchema> CreateClassIn(IWorkspace* workspace, const char16_t* name,
                                                        const char16_t* key) {
    InterfacePtr<IRowTable> table;
    EXPECT_EQ(As<IWorkspaceTableAccess>(workspace)->CreateTable(BString(name), KeyedFields(key).Get(), nullptr,
                                                                 nullptr, nullptr, table.Reset()),
              S_OK)
        << Utf16ToUtf8(PendingError());
    return As<IObjectClassSchema>(table);
  }

  // A new in-memory class made by its class factory and set up: Init must answer `expected`.
  static InterfacePtr<IRelationshipClassAccess> NewClass(IObjectClassSchema* origin, const char16_t* originKey,
                                                         IObjectClassSchema* destination,
                                                         const char16_t* destinationKey, HRESULT expected = S_OK) {
    auto made = Create<IMemoryRelationshipClassInit>(CLSID_MemoryRelationshipClass);
    EXPECT_EQ(made->Init(BString(u"ParcelOwners"), origin, BString(originKey), destination, BString(destinationKey),
                         BString(u"owned by"), BString(u"owns"), kCardinalityOneToMany),
              expected);
    return As<IRelationshipClassAccess>(made);
  }
  InterfacePtr<IRelationshipClassAccess> NewClass() {
    return NewClass(parcels.Get(), u"PARCEL_ID", owners.Get(), u"PARCEL_FK");
  }

  // A new stored object of `objectClass` whose key field (position 1) holds `key` (null: NULL).
  static InterfacePtr<IObjectRow> NewObject(IObjectClassSchema* objectClass, const char16_t* key) {
    auto table = As<IRowTable>(objectClass);
    const LONG oid = Insert(table.Get(), {Variant(), key ? Variant(key) : Variant()});
    InterfacePtr<IStoredRow> row;
    EXPECT_EQ(table->GetRow(oid, row.Reset()), S_OK);
    return As<IObjectRow>(row);
  }

  static LONG IdOf(IUnknown* object) {
    LONG oid = -1;
    EXPECT_EQ(As<IStoredRow>(object)->OID(&oid), S_OK);
    return oid;
  }

  // The object IDs of the members of `set`, walked from where it stands; the walk must end in S_FALSE.
  static std::vector<LONG> IdsOf(IObjectSet* set) {
    std::vector<LONG> ids;
    InterfacePtr<IUnknown> member;
    HRESULT hr;
    while ((hr = set->Next(member.Reset())) == S_OK) ids.push_back(IdOf(member.Get()));
    EXPECT_EQ(hr, S_FALSE);
    return ids;
  }

  static InterfacePtr<IObjectSet> SetOf(const std::vector<InterfacePtr<IObjectRow>>& objects) {
    auto set = Create<IObjectSet>(CLSID_ObjectSet);
    for (const auto& object : objects) EXPECT_EQ(set->Add(object.Get()), S_OK);
    return set;
  }

  std::u16string otherPath = Wide(folder_.path()) + u"/owners.geodatabase";
  InterfacePtr<IWorkspace> other;
  InterfacePtr<IObjectClassSchema> parcels, streets, owners;
};

}  // namespace sqlite_test
