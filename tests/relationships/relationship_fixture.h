// The fixture of the relationship tests: a geodatabase holding two stored classes, Parcels (origin:
// PARCEL_ID) and Owners (destination: PARCEL_FK), a relationship class recorded between them
// through the dictionary (InsertRelationshipClassRecord), and TestRelationshipClass, the smallest
// class a provider would derive from RelationshipClassBase: one identity with its own count, its
// name, category and workspace, LoadDefinition through the base's reading steps; every operation
// of a relationship kind answers E_NOTIMPL (the relating ones through RelatingOperationStubs). Then
// the walks and sets the related-object tests share.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>
#include <vector>

#include "com/method_bodies.h"
#include "dictionary/relationship_class_records.h"
#include "relationships/relationship_class_base.h"
#include "test_support/relationship_class_stubs.h"
#include "test_support/sqlite_fixture.h"
#include "wendle/hand_out.h"
#include "wendle/object_array_helper.h"
#include "wendle/object_set.h"

namespace sqlite_test {

class TestRelationshipClass final : public test_support::RelatingOperationStubs<RelationshipClassBase> {
 public:
  // A new class `name` of `workspace`, its definition loaded: the class with one reference, or
  // empty when loading failed.
  static InterfacePtr<IRelationshipClassAccess> Open(IWorkspace* workspace, const char16_t* name) {
    auto* made = new TestRelationshipClass();
    made->workspace.Assign(workspace);
    made->name_ = BString(name);
    InterfacePtr<IRelationshipClassAccess> held;
    held.Attach(static_cast<IRelationshipClassAccess*>(made));
    EXPECT_EQ(made->LoadDefinition(), S_OK) << Utf16ToUtf8(PendingError());
    return held;
  }
  static TestRelationshipClass& Of(IRelationshipClassAccess* access) {
    return *static_cast<TestRelationshipClass*>(access);
  }

  InterfacePtr<IWorkspace> workspace;  // null: no workspace to be had
  // When set, the relationship rows of any object or set are all rows of this table (a null object
  // has none: S_FALSE without a cursor); else those look-ups answer E_NOTIMPL.
  InterfacePtr<IRowTable> relationshipRows;

  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = FindRelationshipClassInterface(iid);
    if (!*out) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ULONG(++references_); }
  ULONG Release() override {
    const LONG count = --references_;
    if (count == 0) delete this;
    return ULONG(count);
  }

  HRESULT Name(BSTR* name) override { return HandOutText(static_cast<BSTR>(name_), name); }
  HRESULT Category(BSTR* category) override { return HandOutText(u"Test Relationship", category); }
  HRESULT Workspace(IWorkspace** out) override {
    if (!out) return E_POINTER;
    *out = InterfacePtr<IWorkspace>(workspace).Detach();
    return workspace ? S_OK : E_FAIL;
  }
  HRESULT RenameCachedDataset(BSTR oldName, BSTR newName) override { return RenameInWorkspace(oldName, newName); }
  HRESULT LoadDefinition() override {
    HRESULT hr = ReadDefinitionRecord(workspace.Get(), name_);
    if (SUCCEEDED(hr)) hr = ReadFeatureDatasetName(workspace.Get());
    if (SUCCEEDED(hr)) hr = ReadEndClassNames(workspace.Get());
    if (SUCCEEDED(hr)) hr = LoadRules(workspace.Get());
    return hr;
  }
  HRESULT SetName(BSTR name) override {
    name_ = BString(name);
    return S_OK;
  }

  // The operations of a relationship kind.
  HRESULT OpenRelatedObjectCursor(IObjectSet* sources, IRowCursor** cursor) override {
    return ReturnNotImplemented(sources, cursor);
  }
  HRESULT ReferencedObjectIds(LONG classId, BaseArray<LONG>* ids, BaseArray<LONG>* found, VARIANT_BOOL flag) override {
    return ReturnNotImplemented(classId, ids, found, flag);
  }
  HRESULT DropDataset() override { return ReturnNotImplemented(); }
  HRESULT DiscardCachedRows() override { return ReturnNotImplemented(); }
  HRESULT RowKeys(IRowValues* row, BSTR* originKey, BSTR* destinationKey) override {
    return ReturnNotImplemented(row, originKey, destinationKey);
  }
  HRESULT OriginObjectOf(IRelationshipPair* relationship, BSTR key, IObjectRow** object) override {
    return ReturnNotImplemented(relationship, key, object);
  }
  HRESULT DestinationObjectOf(IRelationshipPair* relationship, BSTR key, IObjectRow** object) override {
    return ReturnNotImplemented(relationship, key, object);
  }
  HRESULT RelationshipRowsForObject(IObjectRow* object, IRowCursor** rows) override {
    if (!relationshipRows) return ReturnNotImplemented(object, rows);
    *rows = nullptr;
    return object ? relationshipRows->Search(nullptr, VARIANT_FALSE, rows) : S_FALSE;
  }
  HRESULT RelationshipRowsForObjectSet(IObjectSet* objects, IRowCursor** rows) override {
    if (!relationshipRows) return ReturnNotImplemented(objects, rows);
    return relationshipRows->Search(nullptr, VARIANT_FALSE, rows);
  }
  HRESULT RunVersionCheck() override { return ReturnNotImplemented(); }
  HRESULT CompleteVersionCheck() override { return ReturnNotImplemented(); }

 private:
  TestRelationshipClass() = default;

  LONG references_ = 1;
  BString name_;
};

// The object ID of a stored row.
inline LONG IdOf(IUnknown* object) {
  LONG oid = -1;
  EXPECT_EQ(As<IStoredRow>(object)->OID(&oid), S_OK);
  return oid;
}

// (source, related) object-ID pairs as a related-objects collector hands them out.
using IdPairs = std::vector<std::pair<LONG, LONG>>;

// Every pair the collector hands out from where it stands, as object IDs; the walk must end in S_FALSE
// with both out-pointers null.
inline IdPairs Walk(IRelatedObjectCollector* collector) {
  IdPairs pairs;
  InterfacePtr<IObjectRow> source, related;
  HRESULT hr;
  while ((hr = collector->Next(source.Reset(), related.Reset())) == S_OK)
    pairs.emplace_back(IdOf(source.Get()), IdOf(related.Get()));
  EXPECT_EQ(hr, S_FALSE);
  EXPECT_FALSE(source || related);
  return pairs;
}

inline InterfacePtr<IObjectSet> SetOf(std::initializer_list<IObjectRow*> objects) {
  auto set = Create<IObjectSet>(CLSID_ObjectSet);
  for (IObjectRow* object : objects) EXPECT_EQ(set->Add(object), S_OK);
  return set;
}

inline InterfacePtr<IObjectArray> ArrayOf(std::initializer_list<IObjectRow*> objects) {
  auto array = Create<IObjectArray>(CLSID_ObjectArrayHelper);
  for (IObjectRow* object : objects) EXPECT_EQ(array->Add(object), S_OK);
  return array;
}

// The values of a GDB_RelClasses row the tests vary.
struct RecordSpec {
  const char16_t* originPrimaryKey;
  const char16_t* destPrimaryKey;
  const char16_t* originForeignKey;
  VARIANT_BOOL attributed;
  LONG cardinality;
  LONG datasetId = -1;
};

class RelationshipFixture : public SqliteTest {
 protected:
  void SetUp() override {
    SqliteTest::SetUp();
    parcels = CreateTable(u"Parcels", MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"PARCEL_ID", kFieldTypeString, 20}}));
    owners = CreateTable(u"Owners", MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"PARCEL_FK", kFieldTypeString, 20}}));
    ASSERT_TRUE(parcels && owners);
    ASSERT_EQ(As<IObjectClassSchema>(parcels)->ObjectClassID(&parcelsId), S_OK);
    ASSERT_EQ(As<IObjectClassSchema>(owners)->ObjectClassID(&ownersId), S_OK);
  }

  // A record from Parcels to Owners (keys PARCEL_ID, OBJECTID, PARCEL_FK, no destination foreign
  // key): labels "owns" and "owned by", notification both, composite.
  static RecordSpec Record(const char16_t* originPrimaryKey = u"PARCEL_ID",
                           const char16_t* destPrimaryKey = u"OBJECTID",
                           const char16_t* originForeignKey = u"PARCEL_FK", VARIANT_BOOL attributed = VARIANT_FALSE,
                           LONG cardinality = kCardinalityOneToMany) {
    return {originPrimaryKey, destPrimaryKey, originForeignKey, attributed, cardinality};
  }

  // The relationship class `name` recorded as `record` and opened as a TestRelationshipClass.
  InterfacePtr<IRelationshipClassAccess> Load(const char16_t* name, const RecordSpec& record) {
    auto text = [](const char16_t* value) { return value ? BString(value) : BString(); };
    EXPECT_EQ(InsertRelationshipClassRecord(workspace_.Get(), BString(name), parcelsId, ownersId, BString(u"owns"),
                                            BString(u"owned by"), record.cardinality, kNotificationBoth, VARIANT_TRUE,
                                            record.attributed, text(record.originPrimaryKey),
                                            text(record.destPrimaryKey), text(record.originForeignKey), BString(),
                                            record.datasetId, &relationshipClassId),
              S_OK)
        << Utf16ToUtf8(PendingError());
    return TestRelationshipClass::Open(workspace_.Get(), name);
  }

  // A new stored object of `table` whose key field (position 1) holds `key`.
  InterfacePtr<IObjectRow> NewObject(const char16_t* table, const char16_t* key) {
    auto stored = OpenTable(table);
    const LONG oid = Insert(stored.Get(), {Variant(), Variant(key)});
    InterfacePtr<IStoredRow> row;
    EXPECT_EQ(stored->GetRow(oid, row.Reset()), S_OK);
    return As<IObjectRow>(row);
  }

  static LONG FieldIndex(IObjectClassSchema* objectClass, const char16_t* name) {
    LONG index = -1;
    EXPECT_EQ(objectClass->FindField(BString(name), &index), S_OK);
    return index;
  }

  InterfacePtr<IRowTable> parcels, owners;
  LONG parcelsId = -1, ownersId = -1, relationshipClassId = -1;
};

}  // namespace sqlite_test
