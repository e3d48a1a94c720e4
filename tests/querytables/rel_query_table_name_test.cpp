// RelQueryTableName: its stream byte for byte (written as version 2), version 1 streams with their
// in-memory-class rule, the loads it refuses without changing anything (later versions, classes
// outside a slot's list, objects without a slot's interface, streams cut short), the type code from
// the source class, and the faces it answers with nothing of its own.
#include "querytables/rel_query_table_name.h"

#include <gtest/gtest.h>

#include "datasets/name_streams.h"
#include "interfaces/classes.h"
#include "interfaces/relationships.h"
#include "interfaces/selections.h"
#include "test_support/sqlite_fixture.h"

namespace querytables_test {
namespace {

using namespace sqlite_test;
using names_test::Bytes;
using names_test::Layout;

// Holds two tables and an in-memory one-to-one relationship class between them, so a name can be
// filled, saved and loaded without a stored relationship class. FilledName and FilledItems
// describe the same items, once through the interface and once as bytes; a change to one needs the
// same change in the other.
class RelQueryTableNameTest : public SqliteTest {
 protected:
  void SetUp() override {
    SqliteTest::SetUp();
    // The geometry field makes PLACES a feature class, while OWNERS below has none and stays a
    // plain table. The type test depends on that difference.
    places_ = As<IObjectClassSchema>(CreateTable(
        u"PLACES", MakeFields({{u"OBJECTID", kFieldTypeOID},
                               {.name = u"SHAPE", .type = kFieldTypeGeometry, .geometryType = kGeometryPoint},
                               {u"CODE"}})));
    owners_ = As<IObjectClassSchema>(
        CreateTable(u"OWNERS", MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"PLACECODE"}, {u"OWNER", kFieldTypeString}})));
    auto made = Create<IMemoryRelationshipClassInit>(CLSID_MemoryRelationshipClass);
    ASSERT_EQ(made->Init(BString(u"PlaceOwners"), places_.Get(), BString(u"CODE"), owners_.Get(),
                         BString(u"PLACECODE"), BString(u"owned by"), BString(u"owns"), kCardinalityOneToOne),
              S_OK);
    relationshipClass_ = As<IRelationshipClassAccess>(made);
    // The name is asked of the class itself, so it is the name of an in-memory class, which is
    // what the version 1 rule looks for.
    ASSERT_EQ(As<IDataset>(relationshipClass_)->FullName(className_.Reset()), S_OK);
  }

  // A name holding every item but the selection (which cannot be saved), none at its initial value.
  InterfacePtr<IRelQueryTableMoniker> FilledName() {
    auto name = Create<IRelQueryTableMoniker>(CLSID_RelQueryTableName);
    EXPECT_EQ(As<IDatasetMoniker>(name)->SetName(BString(u"PlacesAndOwners")), S_OK);
    EXPECT_EQ(As<INameMoniker>(name)->PutMonikerText(BString(u"note")), S_OK);
    EXPECT_EQ(name->PutRelationshipClassName(className_.Get()), S_OK);
    EXPECT_EQ(name->PutForward(VARIANT_TRUE), S_OK);
    EXPECT_EQ(name->PutSourceFilter(Filter(u"CODE > 1", u"CODE").Get()), S_OK);
    EXPECT_EQ(name->PutDestinationFields(BString(u"OWNER")), S_OK);
    EXPECT_EQ(name->PutKeepUnmatched(VARIANT_TRUE), S_OK);
    EXPECT_EQ(name->PutNoDatabaseJoin(VARIANT_TRUE), S_OK);
    return name;
  }

  // The layout of FilledName's stream after the version, up to the keep-unmatched flag.
  Layout FilledItems(int16_t version) {
    // The filter comes from a separate FilledName, which works because the streams are compared by
    // content and not by object identity. The null object after it is the selection's slot, and
    // the trailing no-database-join flag is left for the caller to append. True flags are stored
    // as the 16-bit value -1.
    InterfacePtr<IRowFilter> filter;
    EXPECT_EQ(FilledName()->GetSourceFilter(filter.Reset()), S_OK);
    return Layout()
        .Value(version)
        .Text(u"PlacesAndOwners")
        .Text(u"note")
        .Object(className_)
        .Value(int16_t(-1))
        .Object(filter)
        .NullObject()
        .Text(u"OWNER")
        .Value(int16_t(-1));
  }

  InterfacePtr<IObjectClassSchema> places_, owners_;
  InterfacePtr<IRelationshipClassAccess> relationshipClass_;
  InterfacePtr<INameMoniker> className_;
};

TEST_F(RelQueryTableNameTest, SavesVersion2ByteForByteAndLoadsItBack) {
  // Unset object slots still take their place in the stream as null objects and unset texts as
  // empty ones, so the order of items is the same for an empty name as for a filled one.
  const Bytes empty = Layout()
                          .Value(int16_t(2))
                          .Text(u"")
                          .Text(u"")
                          .NullObject()
                          .Value(int16_t(0))
                          .NullObject()
                          .NullObject()
                          .Text(u"")
                          .Value(int16_t(0))
                          .Value(int16_t(0))
                          .bytes();
  EXPECT_EQ(names_test::SavedBytes(Create<IRelQueryTableMoniker>(CLSID_RelQueryTableName)), empty);

  auto filled = FilledName();
  const Bytes expected = FilledItems(2).Value(int16_t(-1)).bytes();
  EXPECT_EQ(names_test::SavedBytes(filled), expected);
  auto loaded = Create<IRelQueryTableMoniker>(CLSID_RelQueryTableName);
  ASSERT_EQ(names_test::LoadBytes(loaded, expected), S_OK);
  // Saving the loaded name again compares every stored item at once; the getters below then check
  // two of them through the interface.
  EXPECT_EQ(names_test::SavedBytes(loaded), expected);
  VARIANT_BOOL flag = 0;
  EXPECT_EQ(loaded->GetNoDatabaseJoin(&flag), S_OK);
  EXPECT_EQ(flag, VARIANT_TRUE);
  InterfacePtr<IRowFilter> filter;
  ASSERT_EQ(loaded->GetSourceFilter(filter.Reset()), S_OK);
  BSTR where = nullptr;
  ASSERT_EQ(filter->WhereClause(&where), S_OK);
  EXPECT_EQ(Take(where), u"CODE > 1");

  // A selection cannot save itself: the save fails.
  InterfacePtr<IObjectIdSelection> selection;
  ASSERT_EQ(As<IRowTable>(places_)->Select(nullptr, kSelectionTypeIds, kSelectionOptionEmpty, nullptr,
                                           selection.Reset()),
            S_OK);
  // Done last on this name, because once it holds a selection it can no longer be saved for the
  // byte comparisons above.
  ASSERT_EQ(filled->PutSourceSelection(selection.Get()), S_OK);
  auto stream = names_test::StreamOf({});
  EXPECT_EQ(As<IPersistStream>(filled)->Save(stream.Get(), TRUE), E_NOINTERFACE);
}

// Version 1 ends after the keep-unmatched flag, so the loader has to derive the no-database-join
// flag from the class name: true for an in-memory class, false for a stored class or when there is
// no name.
TEST_F(RelQueryTableNameTest, Version1StreamsSetTheFlagForInMemoryClasses) {
  struct Case {
    const char* what;
    InterfacePtr<IUnknown> className;
    int16_t noDatabaseJoin;
  };
  const Case cases[] = {
      {"an in-memory class's name", InterfacePtr<IUnknown>(className_.Get()), -1},
      {"a stored class's name", names_test::NewObject(CLSID_RelationshipClassName), 0},
      {"no name", nullptr, 0},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.what);
    Layout head = Layout().Value(int16_t(1)).Text(u"J").Text(u"");
    if (each.className) head.Object(each.className);
    else head.NullObject();
    const Layout items = Layout(head).Value(int16_t(0)).NullObject().NullObject().Text(u"*").Value(int16_t(0));
    auto name = Create<IRelQueryTableMoniker>(CLSID_RelQueryTableName);
    ASSERT_EQ(names_test::LoadBytes(name, items.bytes()), S_OK);
    // Starts at 1, which is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so a getter that left
    // it unwritten would fail every case.
    VARIANT_BOOL flag = 1;
    EXPECT_EQ(name->GetNoDatabaseJoin(&flag), S_OK);
    EXPECT_EQ(flag, each.noDatabaseJoin);
    // Saved again as version 2, the flag written last.
    Bytes resaved = Layout(items).Value(each.noDatabaseJoin).bytes();
    // The version is a 16-bit value at the front with its low byte first, so changing byte 0 from
    // 1 to 2 turns the expected bytes into a version 2 stream.
    resaved[0] = 2;
    EXPECT_EQ(names_test::SavedBytes(name), resaved);
  }
}

// One filled name goes through all the cases, and its saved bytes are compared after each load.
// The streams with a wrong object start with empty texts, so a loader that stored items as it read
// them would lose "PlacesAndOwners" and be caught.
TEST_F(RelQueryTableNameTest, RefusedStreamsChangeNothing) {
  auto name = FilledName();
  const Bytes before = names_test::SavedBytes(name);
  const Layout table = Layout().Object(names_test::NewObject(CLSID_TableName));
  const Layout propertySet = Layout().Object(names_test::NewObject(CLSID_PropertySet));
  struct Case {
    const char* what;
    Bytes bytes;
    HRESULT expected;  // S_OK: any failure of the read
  };
  // Dropping one byte leaves half of the final 16-bit flag, so the read fails only after every
  // earlier item has been read.
  Bytes cut = FilledItems(2).bytes();
  cut.resize(cut.size() - 1);
  // E_ACCESSDENIED answers an object whose class the slot does not admit. The selection's class
  // gets past that check and fails later with E_NOINTERFACE; its class id and a number are written
  // by hand because a selection cannot save itself.
  const Case cases[] = {
      {"a later version", FilledItems(3).Value(int16_t(0)).bytes(), E_FAIL},
      {"a table's name as the relationship class name",
       Layout().Value(int16_t(2)).Text(u"").Text(u"").Raw(table.bytes()).bytes(), E_ACCESSDENIED},
      {"a property set as the source filter",
       Layout().Value(int16_t(2)).Text(u"").Text(u"").NullObject().Value(int16_t(0)).Raw(propertySet.bytes()).bytes(),
       E_ACCESSDENIED},
      {"a filter as the source selection",
       Layout().Value(int16_t(2)).Text(u"").Text(u"").NullObject().Value(int16_t(0)).NullObject()
           .Object(Filter(u"", u"*")).bytes(),
       E_ACCESSDENIED},
      {"a selection, which cannot load itself",
       Layout().Value(int16_t(2)).Text(u"").Text(u"").NullObject().Value(int16_t(0)).NullObject()
           .Guid(CLSID_Selection).Value(int32_t(1)).bytes(),
       E_NOINTERFACE},
      {"a text longer than the stream", Layout().Value(int16_t(2)).Value(int32_t(0x3fffffff)).bytes(), S_OK},
      {"a stream cut short", cut, S_OK},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.what);
    const HRESULT hr = names_test::LoadBytes(name, each.bytes);
    EXPECT_TRUE(FAILED(hr));
    if (each.expected != S_OK) {
      EXPECT_EQ(hr, each.expected);
    }
    EXPECT_EQ(names_test::SavedBytes(name), before);
  }
  EXPECT_EQ(As<IPersistStream>(name)->Load(nullptr), E_POINTER);
  EXPECT_EQ(As<IPersistStream>(name)->Save(nullptr, TRUE), E_POINTER);
}

TEST_F(RelQueryTableNameTest, TheTypeFollowsTheSourceClassAndTheOtherFacesHoldNothing) {
  auto name = FilledName();
  auto dataset = As<IDatasetMoniker>(name);
  LONG type = 0;
  EXPECT_EQ(dataset->Type(&type), S_OK);
  EXPECT_EQ(type, kDatasetTypeFeatureClass);  // forward: the origin, a feature class
  // Read backwards, the join's source is the destination class OWNERS, which has no geometry, so
  // the same name now reports a table.
  ASSERT_EQ(name->PutForward(VARIANT_FALSE), S_OK);
  EXPECT_EQ(dataset->Type(&type), S_OK);
  EXPECT_EQ(type, kDatasetTypeTable);
  type = 0;
  auto empty = Create<IDatasetMoniker>(CLSID_RelQueryTableName);
  // With no relationship class name there is no source class to take a type from, so the call
  // fails and leaves the caller's value at 0.
  EXPECT_EQ(empty->Type(&type), E_FAIL);
  EXPECT_EQ(type, 0);
  EXPECT_EQ(empty->Type(nullptr), E_POINTER);
  InterfacePtr<IUnknown> opened;
  EXPECT_EQ(As<INameMoniker>(empty)->Open(opened.Reset()), E_FAIL);

  // A non-null start value shows that Category really writes null; starting from null would pass
  // even if it wrote nothing.
  BSTR text = reinterpret_cast<BSTR>(1);
  EXPECT_EQ(dataset->Category(&text), S_OK);
  EXPECT_EQ(text, nullptr);
  // S_FALSE still counts as success, so callers that only test for failure carry on although the
  // category is not kept.
  EXPECT_EQ(dataset->SetCategory(BString(u"kept")), S_FALSE);
  InterfacePtr<IWorkspaceName> workspace;
  EXPECT_EQ(dataset->WorkspaceName(workspace.Reset()), S_OK);
  EXPECT_FALSE(workspace);
  EXPECT_EQ(dataset->SetWorkspaceName(nullptr), S_FALSE);
  EXPECT_EQ(As<INameMoniker>(name)->PutMonikerText(nullptr), E_POINTER);
  CLSID classId{};
  EXPECT_EQ(As<IPersist>(name)->GetClassID(&classId), S_OK);
  EXPECT_EQ(classId, CLSID_RelQueryTableName);
  // A null field list is accepted and reads back as an empty text, unlike the null moniker text
  // above, which is refused with E_POINTER.
  ASSERT_EQ(name->PutDestinationFields(nullptr), S_OK);
  BSTR fields = nullptr;
  EXPECT_EQ(name->GetDestinationFields(&fields), S_OK);
  EXPECT_EQ(Take(fields), u"");
}

}  // namespace
}  // namespace querytables_test
