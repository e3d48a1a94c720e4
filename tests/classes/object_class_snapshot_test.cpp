// Snapshots of the provider's object classes (a table and a feature class) read back item by item,
// copied without shared objects and refused across kinds; classes restored from a snapshot and its
// failures, the stored extent refreshed from the data, classes found by their dictionary ID, and the
// subtype and weighted field checks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "classes/object_class_base.h"
#include "classes/object_class_snapshot.h"
#include "com/class_ids.h"
#include "ole/object_creation.h"
#include "test_support/sqlite_fixture.h"
#include "wendle/duplicable.h"
#include "wendle/uid.h"

namespace sqlite_test {
namespace {

// A null BSTR is turned into empty text here, because building a std::u16string from a null
// pointer is undefined. The price is that the comparisons with "" in the tests below cannot tell a
// null string from an empty one.
std::string Text(BSTR text) { return Utf16ToUtf8(text ? std::u16string(text) : std::u16string()); }

// A null `id` is recorded as a non-fatal failure and answered with an all-zero GUID, so the
// caller's own comparison still runs instead of the test crashing on a null call.
GUID GuidOf(IUID* id) {
  GUID guid{};
  EXPECT_TRUE(id);
  if (id) {
    EXPECT_EQ(id->Guid(&guid), S_OK);
  }
  return guid;
}

// An index-and-name pair of a snapshot, as "index name".
std::string Pair(IClassSnapshotRead* snapshot, HRESULT (IClassSnapshotRead::*read)(LONG*, BSTR*)) {
  // The start value is -2 because -1 is a real answer, meaning that the class has no such field. A
  // getter that returns S_OK without writing the index would show up as "-2 ", not pass for "-1 ".
  LONG index = -2;
  BString name;
  EXPECT_EQ((snapshot->*read)(&index, &name), S_OK);
  return std::to_string(index) + " " + Text(name);
}

// The getter comes in as a pointer to member, so one helper serves the LONG getters and the copy
// test can loop over them. As in Pair, -2 marks a value that was not written, since -1 is what
// unset IDs read as.
LONG Value(IClassSnapshotRead* snapshot, HRESULT (IClassSnapshotRead::*read)(LONG*)) {
  LONG value = -2;
  EXPECT_EQ((snapshot->*read)(&value), S_OK);
  return value;
}

std::string TextOf(IClassSnapshotRead* snapshot, HRESULT (IClassSnapshotRead::*read)(BSTR*)) {
  BString text;
  EXPECT_EQ((snapshot->*read)(&text), S_OK);
  return Text(text);
}

// A null list gives -1 after a recorded failure. Two null lists would compare equal at -1, but the
// failure recorded here still fails the test.
LONG FieldCount(IFieldList* fields) {
  LONG count = -1;
  EXPECT_TRUE(fields);
  if (fields) {
    EXPECT_EQ(fields->FieldCount(&count), S_OK);
  }
  return count;
}

// Each test starts with a feature class POLES and a table OWNERS. The order of their fields
// matters: the tests expect OBJECTID at 0 and SHAPE at 1 in POLES, and name KIND by position 2 in
// POLES and 1 in OWNERS. Inserting a field before these would change the expected pairs.
class ObjectClassSnapshotTest : public SqliteTest {
 protected:
  void SetUp() override {
    SqliteTest::SetUp();
    InterfacePtr<IGeometryClass> made;
    ASSERT_EQ(Access()->CreateFeatureClass(
                  BString(u"POLES"),
                  MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"SHAPE", kFieldTypeGeometry}, {u"KIND", kFieldTypeInteger}}).Get(),
                  nullptr, nullptr, 1, BString(u"SHAPE"), nullptr, made.Reset()),
              S_OK)
        << Utf16ToUtf8(PendingError());
    CreateTable(u"OWNERS", MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"KIND", kFieldTypeInteger}}));
  }

  // A failed open is recorded but does not stop the test, and the pointer returned is then
  // whatever the call left. The caller has to hold the result in a variable for as long as it uses
  // the raw pointer that Base takes from it.
  InterfacePtr<IObjectClassSchema> Opened(const char16_t* name) {
    InterfacePtr<IObjectClassSchema> opened;
    EXPECT_EQ(Access()->OpenClassByName(BString(name), opened.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    return opened;
  }
  // The cast goes through IDataset because static_cast can only reach ObjectClassBase from one of
  // its own base types. The IDataset reference is a temporary that ends with this statement, so
  // the raw pointer returned owns nothing and stays valid only while `opened` or another reference
  // keeps the class alive.
  static ObjectClassBase* Base(const InterfacePtr<IObjectClassSchema>& opened) {
    return static_cast<ObjectClassBase*>(As<IDataset>(opened).Get());
  }
  static LONG ClassId(ObjectClassBase* base) {
    LONG id = -2;
    EXPECT_EQ(base->ObjectClassID(&id), S_OK);
    return id;
  }
  static std::string Alias(ObjectClassBase* base) {
    BString alias;
    EXPECT_EQ(base->AliasName(&alias), S_OK);
    return Text(alias);
  }
  // The position found by name goes straight into FieldAt, so `name` must be a field the class
  // has. For a field the class lacks, a test builds a list with MakeFields instead.
  InterfacePtr<IFieldDefinition> Field(ObjectClassBase* base, const char16_t* name) {
    LONG position = -1;
    InterfacePtr<IFieldList> fields;
    EXPECT_EQ(base->Fields(fields.Reset()), S_OK);
    EXPECT_EQ(fields->FindField(BString(name), &position), S_OK);
    InterfacePtr<IFieldDefinition> field;
    EXPECT_EQ(fields->FieldAt(position, field.Reset()), S_OK);
    return field;
  }
  // The snapshot the class `name` makes of itself.
  InterfacePtr<IClassSnapshotRead> SnapshotOf(const char16_t* name) {
    // The class opened for this call is held by a temporary that is gone once the statement ends.
    // The tests read and change the snapshot afterwards, so it has to stand on its own without
    // that reference.
    InterfacePtr<IClassSnapshotRead> snapshot;
    EXPECT_EQ(As<IClassSnapshotSource>(Opened(name))->MakeSnapshot(snapshot.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    return snapshot;
  }
  // A new query definition over `tables`.
  InterfacePtr<IQueryDefinition> Query(const char16_t* tables) {
    InterfacePtr<IQueryDefinition> query;
    EXPECT_EQ(Access()->CreateQueryDefinition(query.Reset()), S_OK);
    EXPECT_EQ(query->SetTables(BString(tables)), S_OK);
    return query;
  }
};

// Whether `object` answers interface `iid`.
bool Answers(IUnknown* object, REFIID iid) {
  // The smart pointer takes the reference a successful QueryInterface hands out and gives it back
  // on return. With a plain pointer each positive answer would leave the object one reference too
  // many.
  InterfacePtr<IUnknown> answered;
  return object->QueryInterface(iid, reinterpret_cast<void**>(answered.Reset())) == S_OK;
}

TEST_F(ObjectClassSnapshotTest, AFeatureClassSnapshotReadsBackItemByItem) {
  auto poles = Opened(u"POLES");
  ObjectClassBase* base = Base(poles);
  EXPECT_EQ(base->MakeSnapshot(nullptr), E_POINTER);
  auto snapshot = SnapshotOf(u"POLES");
  ASSERT_TRUE(snapshot);
  for (const IID* iid : {&IID_IClassSnapshotRead, &IID_IFeatureClassSnapshotRead, &IID_IFeatureClassSnapshotReadEx,
                         &IID_IClassSnapshotSetup, &IID_IFeatureClassSnapshotSetup, &IID_IFeatureClassSnapshotSetupEx,
                         &IID_IDuplicable})
    EXPECT_TRUE(Answers(snapshot.Get(), *iid));
  // The getters are named through IClassSnapshotRead even for feature-class values such as
  // ShapeType, so the same helpers work on a table's snapshot, which does not answer the
  // feature-class interfaces.
  IClassSnapshotRead* s = snapshot.Get();
  EXPECT_EQ(Value(s, &IClassSnapshotRead::ClassID), ClassId(base));
  EXPECT_EQ(TextOf(s, &IClassSnapshotRead::Name), "POLES");
  // SetUp gives POLES no alias, and the snapshot does not put the class name in its place: the
  // alias reads as empty text. A caller that wants something to display has to fall back to the
  // name itself.
  EXPECT_EQ(TextOf(s, &IClassSnapshotRead::AliasName), "");
  EXPECT_EQ(TextOf(s, &IClassSnapshotRead::ModelName), "");
  InterfacePtr<IUID> instance, extension;
  ASSERT_EQ(s->InstanceClassID(instance.Reset()), S_OK);
  EXPECT_EQ(GuidOf(instance.Get()), CLSID_Feature);
  ASSERT_EQ(s->ExtensionClassID(extension.Reset()), S_OK);
  EXPECT_EQ(GuidOf(extension.Get()), CLSID_Object);
  InterfacePtr<IPropertyCollection> properties;
  // Missing extension properties are no failure: the call answers S_OK with a null pointer.
  // Callers must check the pointer, not just the result. The query definition further down behaves
  // the same way.
  EXPECT_EQ(s->ExtensionProperties(properties.Reset()), S_OK);
  EXPECT_FALSE(properties);
  // Index -1 with an empty name means that there is no such field. The blank at the end of "-1 "
  // comes from Pair, which puts a space between index and name even when the name is empty.
  EXPECT_EQ(Pair(s, &IClassSnapshotRead::SubtypeField), "-1 ");
  EXPECT_EQ(Pair(s, &IClassSnapshotRead::OidField), "0 OBJECTID");
  // The field list is a copy of the class's.
  InterfacePtr<IFieldList> fields, classFields;
  ASSERT_EQ(s->Fields(fields.Reset()), S_OK);
  ASSERT_EQ(base->Fields(classFields.Reset()), S_OK);
  EXPECT_NE(fields.Get(), classFields.Get());
  // Together with the check before it, this tells a copy from a shared list: the pointers differ
  // while the number of fields agrees. A shared list would pass this line and fail the one above.
  EXPECT_EQ(FieldCount(fields.Get()), FieldCount(classFields.Get()));
  // The provider's row-IO object (its table-name list) is no query definition: none is kept.
  InterfacePtr<IQueryDefinition> query;
  EXPECT_EQ(s->QueryDefinition(query.Reset()), S_OK);
  EXPECT_FALSE(query);
  EXPECT_EQ(Value(s, &IClassSnapshotRead::OriginNameCount), 0);
  EXPECT_EQ(Value(s, &IClassSnapshotRead::DestinationNameCount), 0);
  EXPECT_EQ(Value(s, &IClassSnapshotRead::FeatureType), 1);
  EXPECT_EQ(Value(s, &IClassSnapshotRead::ShapeType), 1);
  EXPECT_EQ(Pair(s, &IClassSnapshotRead::ShapeField), "1 SHAPE");
  EXPECT_EQ(Pair(s, &IClassSnapshotRead::AreaField), "-1 ");
  EXPECT_EQ(Pair(s, &IClassSnapshotRead::LengthField), "-1 ");
  // An unset network or graph ID reads as -1, not 0. The difference matters, because 0 is a value
  // of its own that a class can be given and pass on, as the restore test below does with the
  // graph ID.
  EXPECT_EQ(Value(s, &IClassSnapshotRead::NetworkID), -1);
  EXPECT_EQ(Value(s, &IClassSnapshotRead::GraphID), -1);

  // Null out-pointers; pairs need both.
  LONG index = 0;
  BString name;
  EXPECT_EQ(s->ClassID(nullptr), E_POINTER);
  EXPECT_EQ(s->Name(nullptr), E_POINTER);
  EXPECT_EQ(s->Fields(nullptr), E_POINTER);
  EXPECT_EQ(s->OidField(&index, nullptr), E_POINTER);
  EXPECT_EQ(s->ShapeField(nullptr, &name), E_POINTER);
}

TEST_F(ObjectClassSnapshotTest, ATableSnapshotAnswersNoFeatureClassInterface) {
  auto snapshot = SnapshotOf(u"OWNERS");
  ASSERT_TRUE(snapshot);
  for (const IID* iid : {&IID_IClassSnapshotRead, &IID_IClassSnapshotSetup, &IID_IDuplicable})
    EXPECT_TRUE(Answers(snapshot.Get(), *iid));
  // The refusal concerns the interfaces, not the values. Code that needs to know whether a
  // snapshot describes a feature class can ask for one of these interfaces, as the values below
  // remain readable for a table too.
  for (const IID* iid : {&IID_IFeatureClassSnapshotRead, &IID_IFeatureClassSnapshotReadEx,
                         &IID_IFeatureClassSnapshotSetup, &IID_IFeatureClassSnapshotSetupEx})
    EXPECT_FALSE(Answers(snapshot.Get(), *iid));
  EXPECT_EQ(TextOf(snapshot.Get(), &IClassSnapshotRead::Name), "OWNERS");
  EXPECT_EQ(Pair(snapshot.Get(), &IClassSnapshotRead::OidField), "0 OBJECTID");
  // The feature-class part keeps its defaults.
  EXPECT_EQ(Value(snapshot.Get(), &IClassSnapshotRead::FeatureType), 1);
  // ShapeType separates the two kinds here, being 0 for OWNERS and 1 for POLES. FeatureType does
  // not, since it reads 1 for both.
  EXPECT_EQ(Value(snapshot.Get(), &IClassSnapshotRead::ShapeType), 0);
  EXPECT_EQ(Pair(snapshot.Get(), &IClassSnapshotRead::ShapeField), "-1 ");
}

TEST_F(ObjectClassSnapshotTest, ListItemsOutsideTheListsAreBadIndexes) {
  auto snapshot = SnapshotOf(u"OWNERS");
  auto setup = As<IClassSnapshotSetup>(snapshot);
  ASSERT_EQ(setup->AddOriginName(BString(u"OWNS")), S_OK);
  ASSERT_EQ(setup->AddOriginName(nullptr), S_OK);  // adds nothing
  ASSERT_EQ(setup->AddDestinationName(BString(u"HOLDS")), S_OK);
  ASSERT_EQ(setup->AddDestinationName(BString(u"KEEPS")), S_OK);
  using Item = HRESULT (IClassSnapshotRead::*)(LONG, BSTR*);
  // A null `text` marks a case in which the call must fail and clear the caller's string, while a
  // non-null one is the name expected. Positions count from 0, so with the two destination names
  // HOLDS and KEEPS, 1 is the last good index and 2 is already outside.
  struct Case {
    Item item;
    LONG index;
    HRESULT expected;
    const char* text;
  };
  for (const Case& c : {Case{&IClassSnapshotRead::OriginName, 0, S_OK, "OWNS"},
                        Case{&IClassSnapshotRead::OriginName, 1, DISP_E_BADINDEX, nullptr},
                        Case{&IClassSnapshotRead::OriginName, -1, DISP_E_BADINDEX, nullptr},
                        Case{&IClassSnapshotRead::DestinationName, 1, S_OK, "KEEPS"},
                        Case{&IClassSnapshotRead::DestinationName, 2, DISP_E_BADINDEX, nullptr}}) {
    // The out-parameter starts with a real string so that a failing getter that leaves it alone is
    // noticed: the expected null would still be "stale".
    BSTR text = SysAllocString(u"stale");
    // The getter overwrites the pointer and does not take over the old string, so its address is
    // kept here to be freed later.
    BSTR given = text;
    EXPECT_EQ((snapshot.Get()->*c.item)(c.index, &text), c.expected) << c.index;
    if (c.text) {
      EXPECT_EQ(Text(text), c.text);
    } else {
      EXPECT_EQ(text, nullptr);
    }
    SysFreeString(given);
    // When the getter has not touched the pointer, `text` and `given` are the same string, and
    // freeing both would release it twice. A null `text` does no harm, as SysFreeString accepts
    // null.
    if (text != given) SysFreeString(text);
  }
  EXPECT_EQ(snapshot->OriginName(0, nullptr), E_POINTER);
  // AddOriginName was called twice, yet the count is 1. The null name answered S_OK without taking
  // a place in the list, so a caller cannot work out positions by counting its successful calls.
  EXPECT_EQ(Value(snapshot.Get(), &IClassSnapshotRead::OriginNameCount), 1);
  EXPECT_EQ(Value(snapshot.Get(), &IClassSnapshotRead::DestinationNameCount), 2);
}

TEST_F(ObjectClassSnapshotTest, ObjectsAreCopiedInOrLeftOut) {
  auto snapshot = SnapshotOf(u"OWNERS");
  auto setup = As<IClassSnapshotSetup>(snapshot);
  // An object without IDuplicable leaves the field null; null answers S_FALSE.
  auto notAList = Create<IUID>(CLSID_UID);
  // The pointer is really a UID dressed up as a field list. This works only as long as the setter
  // calls nothing but IUnknown methods on it, since a field-list method would land in the method
  // table of another interface.
  EXPECT_EQ(setup->SetFields(reinterpret_cast<IFieldList*>(notAList.Get())), S_OK);
  InterfacePtr<IFieldList> fields;
  EXPECT_EQ(snapshot->Fields(fields.Reset()), S_OK);
  EXPECT_FALSE(fields);
  EXPECT_EQ(setup->SetFields(nullptr), S_FALSE);
  // Passing null clears the stored value and still counts as success, because S_FALSE passes a
  // SUCCEEDED check. The read that follows shows that the instance class ID taken from OWNERS is
  // gone.
  EXPECT_EQ(setup->SetInstanceClassID(nullptr), S_FALSE);
  InterfacePtr<IUID> instance;
  EXPECT_EQ(snapshot->InstanceClassID(instance.Reset()), S_OK);
  EXPECT_FALSE(instance);
  // A class ID is kept in a new UID object.
  ASSERT_EQ(notAList->SetGuid(CLSID_Row, 0), S_OK);
  EXPECT_EQ(setup->SetInstanceClassID(notAList.Get()), S_OK);
  EXPECT_EQ(snapshot->InstanceClassID(instance.Reset()), S_OK);
  EXPECT_NE(instance.Get(), notAList.Get());
  EXPECT_EQ(GuidOf(instance.Get()), CLSID_Row);
  // A query definition is copied; an object that copies into something else is not kept.
  auto query = Query(u"OWNERS");
  EXPECT_EQ(setup->SetQueryDefinition(query.Get()), S_OK);
  InterfacePtr<IQueryDefinition> kept;
  EXPECT_EQ(snapshot->QueryDefinition(kept.Reset()), S_OK);
  ASSERT_TRUE(kept);
  EXPECT_NE(kept.Get(), query.Get());
  // A field list can be duplicated, but its copy is no query definition. The setter answers S_OK
  // all the same and the definition stored before is dropped, so only reading the value back tells
  // the caller that nothing was kept.
  EXPECT_EQ(setup->SetQueryDefinition(MakeFields({{u"X"}}).Get()), S_OK);
  EXPECT_EQ(snapshot->QueryDefinition(kept.Reset()), S_OK);
  EXPECT_FALSE(kept);
}

TEST_F(ObjectClassSnapshotTest, ACopySharesNoObjectWithItsSource) {
  auto source = SnapshotOf(u"POLES");
  auto setup = As<IClassSnapshotSetup>(source);
  // The snapshot a class makes of itself holds no query definition, so one has to be put in before
  // its copying can be tested. The calls after it move other parts off their defaults, such as the
  // graph ID from -1 to 4 and the area field from "-1 " to "2 KIND", so that a part skipped in the
  // copy would differ.
  ASSERT_EQ(setup->SetQueryDefinition(Query(u"POLES").Get()), S_OK);
  ASSERT_EQ(setup->SetAliasName(BString(u"Poles")), S_OK);
  ASSERT_EQ(setup->AddOriginName(BString(u"FEEDS")), S_OK);
  ASSERT_EQ(setup->AddDestinationName(BString(u"HOLDS")), S_OK);
  ASSERT_EQ(setup->SetAreaField(2, BString(u"KIND")), S_OK);
  ASSERT_EQ(setup->SetGraphID(4), S_OK);
  auto duplicable = As<IDuplicable>(source);
  InterfacePtr<IUnknown> made;
  ASSERT_EQ(duplicable->Duplicate(made.Reset()), S_OK);
  auto copy = As<IClassSnapshotRead>(made);
  ASSERT_TRUE(copy);
  EXPECT_TRUE(Answers(copy.Get(), IID_IFeatureClassSnapshotReadEx));

  // Every value read back the same.
  for (auto read : {&IClassSnapshotRead::ClassID, &IClassSnapshotRead::OriginNameCount,
                    &IClassSnapshotRead::DestinationNameCount, &IClassSnapshotRead::FeatureType,
                    &IClassSnapshotRead::ShapeType, &IClassSnapshotRead::NetworkID, &IClassSnapshotRead::GraphID})
    EXPECT_EQ(Value(copy.Get(), read), Value(source.Get(), read));
  for (auto read : {&IClassSnapshotRead::Name, &IClassSnapshotRead::AliasName, &IClassSnapshotRead::ModelName})
    EXPECT_EQ(TextOf(copy.Get(), read), TextOf(source.Get(), read));
  for (auto read : {&IClassSnapshotRead::SubtypeField, &IClassSnapshotRead::OidField, &IClassSnapshotRead::ShapeField,
                    &IClassSnapshotRead::AreaField, &IClassSnapshotRead::LengthField})
    EXPECT_EQ(Pair(copy.Get(), read), Pair(source.Get(), read));
  BString name;
  EXPECT_EQ(copy->DestinationName(0, &name), S_OK);
  EXPECT_EQ(Text(name), "HOLDS");

  // Its objects are its own: changing the source's leaves the copy's.
  InterfacePtr<IUID> sourceId, copyId;
  source->InstanceClassID(sourceId.Reset());
  copy->InstanceClassID(copyId.Reset());
  EXPECT_NE(sourceId.Get(), copyId.Get());
  // The source's UID object is changed in place. Had Duplicate merely added a reference, both
  // pointers would lead to the same object and the copy would now read CLSID_Row.
  ASSERT_EQ(sourceId->SetGuid(CLSID_Row, 0), S_OK);
  EXPECT_EQ(GuidOf(copyId.Get()), CLSID_Feature);
  InterfacePtr<IFieldList> sourceFields, copyFields;
  source->Fields(sourceFields.Reset());
  copy->Fields(copyFields.Reset());
  // The count is taken before the source's list grows, so it serves as the reference for both
  // lists: the source must end one above it and the copy must stay on it.
  const LONG count = FieldCount(copyFields.Get());
  // The temporary class made by Opened lives until the end of this full expression, which is long
  // enough for the raw pointer from Base. The list already holds a KIND field and still takes a
  // second one, so the list object itself does not refuse repeated names.
  ASSERT_EQ(As<IFieldListEdit>(sourceFields)->AddField(Field(Base(Opened(u"OWNERS")), u"KIND").Get()), S_OK);
  EXPECT_EQ(FieldCount(sourceFields.Get()), count + 1);
  EXPECT_EQ(FieldCount(copyFields.Get()), count);
  InterfacePtr<IQueryDefinition> sourceQuery, copyQuery;
  source->QueryDefinition(sourceQuery.Reset());
  copy->QueryDefinition(copyQuery.Reset());
  ASSERT_TRUE(sourceQuery && copyQuery);
  ASSERT_EQ(sourceQuery->SetTables(BString(u"OWNERS")), S_OK);
  BString tables;
  EXPECT_EQ(copyQuery->Tables(&tables), S_OK);
  EXPECT_EQ(Text(tables), "POLES");

  // Identity and comparison.
  VARIANT_BOOL same = VARIANT_FALSE;
  EXPECT_EQ(duplicable->SameInstance(duplicable.Get(), &same), S_OK);
  EXPECT_EQ(same, VARIANT_TRUE);
  // An equal copy is still another instance. As ContentEquals is not implemented, comparing two
  // snapshots means reading their values one by one, as the loops above do.
  EXPECT_EQ(duplicable->SameInstance(made.Get(), &same), S_OK);
  EXPECT_EQ(same, VARIANT_FALSE);
  EXPECT_EQ(duplicable->SameInstance(nullptr, &same), E_POINTER);
  EXPECT_EQ(duplicable->ContentEquals(made.Get(), &same), E_NOTIMPL);
  EXPECT_EQ(duplicable->Duplicate(nullptr), E_POINTER);
}

TEST_F(ObjectClassSnapshotTest, AFeatureClassSnapshotIsRefusedIntoATableSnapshot) {
  auto feature = SnapshotOf(u"POLES");
  auto table = SnapshotOf(u"OWNERS");
  ASSERT_EQ(As<IClassSnapshotSetup>(table)->AddOriginName(BString(u"OWNS")), S_OK);
  auto tableCopy = As<IDuplicable>(table);
  // The kind is checked before anything is taken over, so the refused table snapshot keeps its
  // name. The result tells the cases apart: E_FAIL for a snapshot of the wrong kind, E_POINTER for
  // null and E_NOINTERFACE for an object that is no snapshot.
  EXPECT_EQ(tableCopy->CopyFrom(feature.Get()), E_FAIL);
  EXPECT_EQ(TextOf(table.Get(), &IClassSnapshotRead::Name), "OWNERS");
  EXPECT_EQ(tableCopy->CopyFrom(nullptr), E_POINTER);
  EXPECT_EQ(tableCopy->CopyFrom(MakeFields({{u"X"}}).Get()), E_NOINTERFACE);
  EXPECT_EQ(tableCopy->CopyFrom(table.Get()), S_OK);  // itself: unchanged
  // The one origin name added at the start shows that copying onto itself is treated specially.
  // Clearing the target first would leave 0 names, and appending the source's names would leave 2.
  EXPECT_EQ(Value(table.Get(), &IClassSnapshotRead::OriginNameCount), 1);

  // A table's snapshot goes into a feature-class one, whose feature part takes the defaults; the
  // name lists become the source's.
  auto featureCopy = As<IDuplicable>(feature);
  ASSERT_EQ(featureCopy->CopyFrom(table.Get()), S_OK);
  EXPECT_EQ(TextOf(feature.Get(), &IClassSnapshotRead::Name), "OWNERS");
  EXPECT_EQ(Value(feature.Get(), &IClassSnapshotRead::ShapeType), 0);
  EXPECT_EQ(Pair(feature.Get(), &IClassSnapshotRead::ShapeField), "-1 ");
  EXPECT_EQ(Value(feature.Get(), &IClassSnapshotRead::OriginNameCount), 1);
  // Copying replaces the content but not the kind of the object. It still answers the
  // feature-class interfaces, although it now describes the table OWNERS.
  EXPECT_TRUE(Answers(feature.Get(), IID_IFeatureClassSnapshotRead));
}

TEST_F(ObjectClassSnapshotTest, AClassIsRestoredFromASnapshotKeepingItsName) {
  auto owners = Opened(u"OWNERS");
  ObjectClassBase* base = Base(owners);
  const LONG id = ClassId(base);
  auto snapshot = SnapshotOf(u"OWNERS");
  auto setup = As<IClassSnapshotSetup>(snapshot);
  ASSERT_EQ(setup->SetName(BString(u"IGNORED")), S_OK);
  ASSERT_EQ(setup->SetAliasName(BString(u"Owners of poles")), S_OK);
  ASSERT_EQ(setup->SetModelName(BString(u"OwnerModel")), S_OK);
  ASSERT_EQ(base->RestoreFromSnapshot(snapshot.Get()), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(Alias(base), "Owners of poles");
  BString name;
  EXPECT_EQ(base->Name(&name), S_OK);
  EXPECT_EQ(Text(name), "OWNERS");
  // The dictionary ID stays the same through the restore, so other objects that refer to the class
  // by ID still find it.
  EXPECT_EQ(ClassId(base), id);

  // Failures leave the class as it was: no instance class ID, a relationship class that cannot be
  // opened, no snapshot.
  ASSERT_EQ(setup->SetAliasName(BString(u"Changed")), S_OK);
  auto instance = Create<IUID>(CLSID_UID);
  ASSERT_EQ(instance->SetGuid(CLSID_Object, 0), S_OK);
  ASSERT_EQ(setup->SetInstanceClassID(nullptr), S_FALSE);
  EXPECT_EQ(base->RestoreFromSnapshot(snapshot.Get()), E_FAIL);
  // A valid instance class ID is put back before the bad relationship name is added. Otherwise the
  // next restore would already fail on the missing ID, and the relationship case would not be
  // reached.
  ASSERT_EQ(setup->SetInstanceClassID(instance.Get()), S_OK);
  ASSERT_EQ(setup->AddOriginName(BString(u"NO_SUCH_RELATIONSHIP")), S_OK);
  EXPECT_TRUE(FAILED(base->RestoreFromSnapshot(snapshot.Get())));
  // The snapshot's alias is "Changed" by now, so the old text proves that neither failed restore
  // had taken over the alias before it gave up.
  EXPECT_EQ(Alias(base), "Owners of poles");
  EXPECT_EQ(base->RestoreFromSnapshot(nullptr), E_POINTER);

  // The subtype field the snapshot names is the class's now (ID -1: the field information is not
  // loaded again).
  snapshot = SnapshotOf(u"OWNERS");
  setup = As<IClassSnapshotSetup>(snapshot);
  ASSERT_EQ(setup->SetClassID(-1), S_OK);
  ASSERT_EQ(setup->SetSubtypeField(1, BString(u"KIND")), S_OK);
  ASSERT_EQ(base->RestoreFromSnapshot(snapshot.Get()), S_OK) << Utf16ToUtf8(PendingError());
  VARIANT_BOOL is = VARIANT_FALSE;
  EXPECT_EQ(base->IsSubtypeField(Field(base, u"KIND").Get(), &is), S_OK);
  EXPECT_EQ(is, VARIANT_TRUE);
  EXPECT_EQ(base->IsSubtypeField(Field(base, u"OBJECTID").Get(), &is), S_OK);
  EXPECT_EQ(is, VARIANT_FALSE);
}

TEST_F(ObjectClassSnapshotTest, AFeatureClassSnapshotRestoresTheFeatureValues) {
  auto poles = Opened(u"POLES");
  ObjectClassBase* base = Base(poles);
  auto snapshot = SnapshotOf(u"POLES");
  auto setup = As<IClassSnapshotSetup>(snapshot);
  ASSERT_EQ(setup->SetNetworkID(7), S_OK);
  ASSERT_EQ(setup->SetGraphID(0), S_OK);
  ASSERT_EQ(base->RestoreFromSnapshot(snapshot.Get()), S_OK) << Utf16ToUtf8(PendingError());
  LONG network = -1;
  EXPECT_EQ(base->GeomNetworkID(&network), S_OK);
  EXPECT_EQ(network, 7);
  // The graph ID goes into a snapshot when it is 0 even if object IDs are not usable.
  ASSERT_EQ(base->MakeSnapshot(snapshot.Reset()), S_OK);
  EXPECT_EQ(Value(snapshot.Get(), &IClassSnapshotRead::GraphID), 0);
}

TEST_F(ObjectClassSnapshotTest, TheStoredExtentIsRefreshedFromTheData) {
  auto poles = Opened(u"POLES");
  auto table = As<IRowTable>(poles);
  Insert(table.Get(), {Variant(), Variant(As<IUnknown>(Point(2, 3)).Get())});
  Insert(table.Get(), {Variant(), Variant(As<IUnknown>(Point(12, -4)).Get())});
  ObjectClassBase* base = Base(poles);
  ASSERT_EQ(As<IClassExtentRefresh>(poles)->RefreshStoredExtent(), S_OK) << Utf16ToUtf8(PendingError());
  auto envelope = Create<IImportedShape>(CLSID_EnvelopeGeometry);
  ASSERT_EQ(base->FillEnvelopeWithExtent(envelope.Get()), S_OK);
  WKSEnvelope bounds{};
  envelope->QueryWKSEnvelope(&bounds);
  // The points are (2, 3) and (12, -4), so the box takes each side from whichever point lies
  // furthest out: XMin 2 and YMax 3 from the first, XMax 12 and YMin -4 from the second. An extent
  // that missed either row would get at least two sides wrong.
  EXPECT_EQ(bounds.XMin, 2);
  EXPECT_EQ(bounds.YMin, -4);
  EXPECT_EQ(bounds.XMax, 12);
  EXPECT_EQ(bounds.YMax, 3);
}

TEST_F(ObjectClassSnapshotTest, ClassesAreFoundByTheirDictionaryId) {
  auto polesClass = Opened(u"POLES"), ownersClass = Opened(u"OWNERS");
  ObjectClassBase* poles = Base(polesClass);
  const LONG polesId = ClassId(poles);
  const LONG ownersId = ClassId(Base(ownersClass));
  // std::pair deduces its types by value, so both names become const char* and the two pairs have
  // one type, although the literals differ in length. The list needs that. The lookup is made on
  // POLES for both IDs, so a feature class can open a plain table as well as itself.
  for (auto [id, expected] : {std::pair{polesId, "POLES"}, std::pair{ownersId, "OWNERS"}}) {
    InterfacePtr<IObjectClassSchema> found;
    ASSERT_EQ(poles->OpenObjectClassById(id, found.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    BString name;
    EXPECT_EQ(As<IDataset>(found)->Name(&name), S_OK);
    EXPECT_EQ(Text(name), expected);
  }
  InterfacePtr<IObjectClassSchema> found;
  EXPECT_EQ(poles->OpenObjectClassById(9999, found.Reset()), E_FAIL);
  EXPECT_FALSE(found);
  EXPECT_EQ(poles->OpenObjectClassById(polesId, nullptr), E_POINTER);
}

TEST_F(ObjectClassSnapshotTest, FieldChecksOfAClassWithoutSubtypesOrWeights) {
  auto polesClass = Opened(u"POLES"), ownersClass = Opened(u"OWNERS");
  ObjectClassBase* poles = Base(polesClass);
  ObjectClassBase* owners = Base(ownersClass);
  // The flag starts as VARIANT_TRUE and is set back before the later checks, so a call that
  // returns S_OK without writing its answer is caught.
  VARIANT_BOOL is = VARIANT_TRUE;
  EXPECT_EQ(poles->IsSubtypeField(Field(poles, u"KIND").Get(), &is), S_OK);
  EXPECT_EQ(is, VARIANT_FALSE);
  is = VARIANT_TRUE;
  EXPECT_EQ(poles->IsWeightedField(Field(poles, u"KIND").Get(), &is), S_OK);
  EXPECT_EQ(is, VARIANT_FALSE);
  // A field of another class that this one lacks is neither.
  auto foreign = MakeFields({{u"ELSEWHERE", kFieldTypeInteger}});
  InterfacePtr<IFieldDefinition> elsewhere;
  ASSERT_EQ(foreign->FieldAt(0, elsewhere.Reset()), S_OK);
  is = VARIANT_TRUE;
  // Not having the field is an ordinary "no" here, S_OK with VARIANT_FALSE. An error is kept for
  // null pointers, so callers may ask about fields of other classes without looking them up first.
  EXPECT_EQ(owners->IsSubtypeField(elsewhere.Get(), &is), S_OK);
  EXPECT_EQ(is, VARIANT_FALSE);
  EXPECT_EQ(owners->IsSubtypeField(nullptr, &is), E_POINTER);
  EXPECT_EQ(owners->IsWeightedField(elsewhere.Get(), nullptr), E_POINTER);
}

}  // namespace
}  // namespace sqlite_test
