// The fixture of the replica-description tests: a geodatabase file with a feature class "Wells", and
// the tables "Notes" (three rows, IDs 1 to 3) and "Owners", the name objects of those datasets, a
// selection of Notes rows, and a small keyed object class that the object list may hold
// (KeyedThing, registered in the class table and as a description object class).
#pragma once

#include <string>
#include <vector>

#include "com/class_ids.h"
#include "com/object_base.h"
#include "editing/replica_description.h"
#include "interfaces/classes.h"
#include "interfaces/replication.h"
#include "interfaces/selections.h"
#include "ole/platform_factory.h"
#include "test_support/sqlite_fixture.h"
#include "wendle/string.h"

namespace editing_test {

inline constexpr CLSID CLSID_KeyedThing = MakeGuid("d0c2659a-07eb-422a-8c03-75f703b63937");

// A persistable object of the description's object list whose key is a text.
class KeyedThing final
    : public ComObject<IReplicaKeyedObject, IReplicaObjectKey, IPersistStream, Via<IPersist, IPersistStream>> {
 public:
  explicit KeyedThing(IUnknown* outer) : ComObjectOn(outer) {}
  static InterfacePtr<IUnknown> Make(const char16_t* key) {
    auto* thing = NewComObject<KeyedThing>(nullptr);
    thing->key_ = key;
    InterfacePtr<IUnknown> made;
    made.Attach(thing->InnerUnknown());
    return made;
  }
  const String& key() const { return key_; }

  HRESULT GetKey(IReplicaObjectKey** key) override {
    *key = this;
    AddRef();
    return S_OK;
  }
  HRESULT IsEqual(IReplicaObjectKey* other, VARIANT_BOOL* equal) override {
    auto* thing = dynamic_cast<KeyedThing*>(other);
    *equal = thing && thing->key_ == key_ ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  HRESULT GetClassID(CLSID* classId) override {
    *classId = CLSID_KeyedThing;
    return S_OK;
  }
  HRESULT IsDirty() override { return S_OK; }
  HRESULT Load(IStream* stream) override { return key_.Read(stream); }
  HRESULT Save(IStream* stream, BOOL) override { return key_.Write(stream); }
  HRESULT GetSizeMax(ULARGE_INTEGER*) override { return S_OK; }

 private:
  String key_;
};

inline IUnknown* MakeKeyedThing() { return NewComObject<KeyedThing>(nullptr)->InnerUnknown(); }

class ReplicaDescriptionTest : public sqlite_test::SqliteTest {
 protected:
  void SetUp() override {
    SqliteTest::SetUp();
    static const ole::PlatformFactory keyedThings(CLSID_KeyedThing, MakeKeyedThing);
    AddReplicaDescriptionObjectClass(CLSID_KeyedThing);
    notes_ =
        CreateTable(u"Notes", sqlite_test::MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"NAME", kFieldTypeString, 20}}));
    for (const char16_t* name : {u"a", u"b", u"c"}) sqlite_test::Insert(notes_.Get(), {Variant(), Variant(name)});
    CreateTable(u"Owners", sqlite_test::MakeFields({{u"OBJECTID", kFieldTypeOID}}));
    InterfacePtr<IGeometryClass> wells;
    ASSERT_EQ(Access()->CreateFeatureClass(BString(u"Wells"), sqlite_test::ShapeFields(kGeometryPoint).Get(), nullptr,
                                           nullptr, 1, BString(u"SHAPE"), nullptr, wells.Reset()),
              S_OK);
  }

  // The name object of the dataset `name` (a table or feature class) of the open workspace.
  InterfacePtr<INameMoniker> NameOf(const char16_t* name) {
    InterfacePtr<IObjectClassSchema> opened;
    EXPECT_EQ(Access()->OpenClassByName(BString(name), opened.Reset()), S_OK);
    InterfacePtr<INameMoniker> full;
    EXPECT_EQ(sqlite_test::As<IDataset>(opened)->FullName(full.Reset()), S_OK);
    return full;
  }

  // The Notes rows whose IDs differ from 2, as a selection.
  InterfacePtr<IObjectIdSelection> NotesSelection() {
    InterfacePtr<IObjectIdSelection> selection;
    EXPECT_EQ(notes_->Select(sqlite_test::Filter(u"OBJECTID <> 2").Get(), kSelectionTypeIds, kSelectionOptionAll,
                             workspace_.Get(), selection.Reset()),
              S_OK);
    return selection;
  }

  // A new description made through the class table, with its object for the C++-only AddDataset.
  static InterfacePtr<IReplicaDescription> NewDescription() {
    return sqlite_test::Create<IReplicaDescription>(CLSID_ReplicaDescription);
  }
  static ReplicaDescription& Object(const InterfacePtr<IReplicaDescription>& description) {
    return dynamic_cast<ReplicaDescription&>(*description.Get());
  }
  // Adds the dataset `name` of the open workspace; answers its index.
  LONG Add(const InterfacePtr<IReplicaDescription>& description, const char16_t* name) {
    LONG index = -1;
    EXPECT_EQ(Object(description).AddDataset(NameOf(name).Get(), &index), S_OK);
    return index;
  }

  // The IDs a selection holds, walked from the start.
  static std::vector<LONG> IdsOf(IObjectIdSelection* selection) {
    std::vector<LONG> ids;
    InterfacePtr<IObjectIdEnumerator> walk;
    EXPECT_EQ(selection->IdEnumerator(walk.Reset()), S_OK);
    LONG id = -1;
    while (walk && walk->Next(&id) == S_OK) ids.push_back(id);
    return ids;
  }

  InterfacePtr<IRowTable> notes_;
};

}  // namespace editing_test
