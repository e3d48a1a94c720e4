// The fixture of the version-check tests: the relationship fixture's file (Parcels, Owners) as the
// class's own workspace, and two further geodatabase files holding the same two classes as its
// first and second version workspaces, all three joined by a VersionWorkspace (version_fakes.h).
// CheckedKeyedClass: the smallest keyed class a provider would make, living in the VersionWorkspace;
// it notes every ReferencedObjectIds call and can answer them from a script (ID + 1000) or fail one.
#pragma once

#include <algorithm>
#include <vector>

#include "relationship_fixture.h"
#include "checked_attributed_class.h"
#include "keyed_test_class.h"
#include "test_support/version_fakes.h"

namespace sqlite_test {

class CheckedKeyedClass final : public KeyedTestClass<CheckedKeyedClass> {
 public:
  struct Lookup {
    LONG classId;
    std::vector<LONG> ids;
    VARIANT_BOOL flag;
  };
  HRESULT ReferencedObjectIds(LONG classId, BaseArray<LONG>* ids, BaseArray<LONG>* found,
                              VARIANT_BOOL flag) override {
    lookups.push_back({classId, std::vector<LONG>(ids->begin(), ids->end()), flag});
    if (lookups.size() == failLookup) return kFakeFailure;
    if (!scripted) return KeyedRelationshipClassBase::ReferencedObjectIds(classId, ids, found, flag);
    for (LONG id : *ids) found->Add(id + 1000);
    return S_OK;
  }
  HRESULT OpenTables() { return OpenVersionTables(nullptr); }

  std::vector<Lookup> lookups;
  bool scripted = false;   // answer ID + 1000 for each ID instead of searching
  size_t failLookup = 0;   // the call (counted from 1) that fails; 0: none

 private:
  friend KeyedTestClass;
  using KeyedTestClass::KeyedTestClass;
};

class VersionCheckFixture : public RelationshipFixture {
 protected:
  // A case of the referenced-object tests: objects of one side, the version, the IDs found.
  struct LookupCase {
    const char* what;
    bool origins;
    std::initializer_list<LONG> ids;
    VARIANT_BOOL flag;
    std::vector<LONG> found;
  };

  void SetUp() override {
    RelationshipFixture::SetUp();
    for (const char* name : {"first.geodatabase", "second.geodatabase"}) {
      ASSERT_EQ(test_support::CreateGeodatabase(factory_.Get(), folder_.path(), name), S_OK);
      auto opened = Open(Wide(folder_.path() + "/" + name));
      ASSERT_TRUE(opened);
      for (const char16_t* table : {u"Parcels", u"Owners"}) CreateIn(opened.Get(), table);
      (first ? second : first) = opened;
    }
    versions = VersionWorkspace::Over(workspace_.Get(), first.Get(), second.Get());
  }

  // A class `name` with an object-ID field and the key field (position 1) of Parcels and Owners.
  static void CreateIn(IWorkspace* workspace, const char16_t* name, const char16_t* keyField = nullptr) {
    if (!keyField) keyField = String(name) == String(u"Parcels") ? u"PARCEL_ID" : u"PARCEL_FK";
    InterfacePtr<IRowTable> table;
    EXPECT_EQ(As<IWorkspaceTableAccess>(workspace)->CreateTable(
                  BString(name), MakeFields({{u"OBJECTID", kFieldTypeOID}, {keyField, kFieldTypeString, 20}}).Get(),
                  nullptr, nullptr, nullptr, table.Reset()),
              S_OK)
        << Utf16ToUtf8(PendingError());
  }
  // Adds rows to `table` of `workspace` with the keys `keys` in order (null: NULL).
  static void Fill(IWorkspace* workspace, const char16_t* table, std::initializer_list<const char16_t*> keys) {
    InterfacePtr<IRowTable> opened;
    EXPECT_EQ(As<IWorkspaceTableAccess>(workspace)->OpenTable(BString(table), opened.Reset()), S_OK);
    for (const char16_t* key : keys) {
      Variant value;
      if (key) value = Variant(key);
      else value.vt = VT_NULL;
      Insert(opened.Get(), {Variant(), value});
    }
  }
  static InterfacePtr<IRowTable> TableOf(IWorkspace* workspace, const char16_t* name) {
    InterfacePtr<IRowTable> table;
    EXPECT_EQ(As<IWorkspaceTableAccess>(workspace)->OpenTable(BString(name), table.Reset()), S_OK);
    return table;
  }

  // The keyed class Parcels (PARCEL_ID) -> Owners (PARCEL_FK) recorded in the own file as `name`
  // and opened in the VersionWorkspace.
  InterfacePtr<IRelationshipClassAccess> Keyed(const char16_t* name = u"ParcelOwners",
                                               const char16_t* originPrimaryKey = u"PARCEL_ID") {
    EXPECT_EQ(InsertRelationshipClassRecord(workspace_.Get(), BString(name), parcelsId, ownersId, BString(u"owns"),
                                            BString(u"owned by"), kCardinalityOneToMany, kNotificationNone,
                                            VARIANT_FALSE, VARIANT_FALSE, BString(originPrimaryKey),
                                            BString(u"OBJECTID"), BString(u"PARCEL_FK"), BString(), -1,
                                            &relationshipClassId),
              S_OK)
        << Utf16ToUtf8(PendingError());
    return CheckedKeyedClass::Open(versions.Get(), name);
  }

  // The attributed class ParcelDeeds (PARCEL_KEY text for Parcels' PARCEL_ID, OWNER_KEY integer for
  // Owners' OBJECTID) recorded in all three files, opened in the VersionWorkspace over the own
  // file's relationship table.
  InterfacePtr<IRelationshipClassAccess> Attributed() {
    for (IWorkspace* workspace : {workspace_.Get(), first.Get(), second.Get()}) {
      InterfacePtr<IRowTable> table;
      EXPECT_EQ(As<IWorkspaceTableAccess>(workspace)->CreateTable(
                    BString(u"ParcelDeeds"),
                    MakeFields({{u"OBJECTID", kFieldTypeOID},
                                {u"PARCEL_KEY", kFieldTypeString, 20},
                                {u"OWNER_KEY", kFieldTypeInteger}})
                        .Get(),
                    nullptr, nullptr, nullptr, table.Reset()),
                S_OK);
      LONG id = -1;
      EXPECT_EQ(InsertRelationshipClassRecord(workspace, BString(u"ParcelDeeds"), ClassIdOf(workspace, u"Parcels"),
                                              ClassIdOf(workspace, u"Owners"), BString(u"deeds"), BString(u"deeded by"),
                                              kCardinalityOneToMany, kNotificationNone, VARIANT_FALSE, VARIANT_TRUE,
                                              BString(u"PARCEL_ID"), BString(u"OBJECTID"), BString(u"PARCEL_KEY"),
                                              BString(u"OWNER_KEY"), -1, &id),
                S_OK)
          << Utf16ToUtf8(PendingError());
    }
    InterfacePtr<IUnknown> real;
    EXPECT_EQ(Access()->OpenRelationshipClass(BString(u"ParcelDeeds"), real.Reset()), S_OK);
    return CheckedAttributedClass::Open(versions.Get(), As<IRowTable>(real).Get(), u"ParcelDeeds",
                                        VersionWorkspace::Of(versions.Get()).log);
  }
  // Adds relationship rows (parcel key, owner ID) to ParcelDeeds of `workspace`, in order.
  static void Deeds(IWorkspace* workspace, std::initializer_list<std::pair<const char16_t*, LONG>> rows) {
    InterfacePtr<IRowTable> table = TableOf(workspace, u"ParcelDeeds");
    for (const auto& [parcel, owner] : rows) Insert(table.Get(), {Variant(), Variant(parcel), Variant(int32_t(owner))});
  }
  // 61 parcels (keys K1..K61) and 61 owners (the same keys) in the first version; with `deeds`, 61
  // deeds relating parcel i and owner i.
  void FillSixtyOne(bool deeds) {
    auto parcels1 = TableOf(first.Get(), u"Parcels"), owners1 = TableOf(first.Get(), u"Owners");
    InterfacePtr<IRowTable> deeds1;
    if (deeds) deeds1 = TableOf(first.Get(), u"ParcelDeeds");
    for (int i = 1; i <= 61; ++i) {
      String key;
      key.Format(u"K%d", i);
      Insert(parcels1.Get(), {Variant(), Variant(key.c_str())});
      Insert(owners1.Get(), {Variant(), Variant(key.c_str())});
      if (deeds1) Insert(deeds1.Get(), {Variant(), Variant(key.c_str()), Variant(int32_t(i))});
    }
  }
  static std::vector<LONG> Sorted(const BaseArray<LONG>& ids) {
    std::vector<LONG> sorted(ids.begin(), ids.end());
    std::sort(sorted.begin(), sorted.end());
    return sorted;
  }
  static std::vector<LONG> OneTo(LONG last) {
    std::vector<LONG> ids;
    for (LONG id = 1; id <= last; ++id) ids.push_back(id);
    return ids;
  }
  static LONG ClassIdOf(IWorkspace* workspace, const char16_t* name) {
    LONG id = -1;
    EXPECT_EQ(As<IObjectClassSchema>(TableOf(workspace, name))->ObjectClassID(&id), S_OK);
    return id;
  }

  ChangeSetTable& Own(const char16_t* name) { return VersionWorkspace::Of(versions.Get()).Table(name); }
  VersionLog& Log() { return *VersionWorkspace::Of(versions.Get()).log; }

  InterfacePtr<IWorkspace> first, second, versions;
};

}  // namespace sqlite_test
