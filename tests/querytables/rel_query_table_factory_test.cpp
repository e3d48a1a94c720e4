// RelQueryTableFactory: which open table serves a request (the reuse rule, over in-memory
// relationship classes of provider classes and a listed join standing in for an open table), the
// one shared instance, the refusals, and equal requests (and the table's own name) sharing one open
// table until its last release.
#include "querytables/rel_query_table_factory.h"

#include <gtest/gtest.h>

#include "com/method_bodies.h"
#include "datasets/name_streams.h"
#include "interfaces/classes.h"
#include "interfaces/selections.h"
#include "test_support/dataset_stubs.h"
#include "test_support/sqlite_fixture.h"

namespace querytables_test {
namespace {

using namespace sqlite_test;

// An open join as the factory sees it: its relationship class and its full name (a RelQueryTableName).
class ListedJoin final
    : public test_support::DatasetStubs<ComObject<IRelQueryTableSources, IDataset>> {
 public:
  // Holds a counted reference to both objects. The name may be null: the nameless case below
  // relies on that to get a join whose FullName fails.
  ListedJoin(IRelationshipClassAccess* relationshipClass, INameMoniker* name)
      : DatasetStubs(nullptr), relationshipClass_(relationshipClass), name_(name) {}

  HRESULT GetSourceTable(IUnknown** table) override { return ReturnNotImplemented(table); }
  HRESULT GetDestinationTable(IUnknown** table) override { return ReturnNotImplemented(table); }
  // The temporary InterfacePtr takes its own reference and Detach hands that one to the caller, so
  // the join keeps its member and the caller must release what it got.
  HRESULT GetRelationshipClass(IRelationshipClassAccess** relationshipClass) override {
    *relationshipClass = InterfacePtr<IRelationshipClassAccess>(relationshipClass_).Detach();
    return S_OK;
  }
  // With a null name the caller gets both a null pointer and E_NOTIMPL, so it can go by either.
  HRESULT FullName(INameMoniker** name) override {
    *name = InterfacePtr<INameMoniker>(name_).Detach();
    return name_ ? S_OK : E_NOTIMPL;
  }

 private:
  InterfacePtr<IRelationshipClassAccess> relationshipClass_;
  InterfacePtr<INameMoniker> name_;
};

// A filter that cannot be copied or compared (no IDuplicable).
class PlainFilter final : public ComObject<IRowFilter> {
 public:
  PlainFilter() : ComObjectOn(nullptr) {}
  // Every method answers not implemented, so nothing about this filter can be read and no
  // comparison could fall back on its where clause.
  HRESULT SubFields(BSTR* s) override { return ReturnNotImplemented(s); }
  HRESULT SetSubFields(BSTR s) override { return ReturnNotImplemented(s); }
  HRESULT AddSubField(BSTR n) override { return ReturnNotImplemented(n); }
  HRESULT WhereClause(BSTR* w) override { return ReturnNotImplemented(w); }
  HRESULT SetWhereClause(BSTR w) override { return ReturnNotImplemented(w); }
  HRESULT OutputSpatialReference(BSTR f, ISpatialReference** r) override { return ReturnNotImplemented(f, r); }
  HRESULT SetOutputSpatialReference(BSTR f, ISpatialReference* r) override { return ReturnNotImplemented(f, r); }
};

// Builds PLACES and OWNERS with two possible key fields each (CODE and ALT, PLACECODE and
// ALTCODE), so a test can change one side's key and leave the other side as it was.
class RelQueryTableFactoryTest : public SqliteTest {
 protected:
  void SetUp() override {
    SqliteTest::SetUp();
    places_ = As<IObjectClassSchema>(
        CreateTable(u"PLACES", MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"CODE"}, {u"ALT"}})));
    owners_ = As<IObjectClassSchema>(
        CreateTable(u"OWNERS", MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"PLACECODE"}, {u"ALTCODE"}})));
  }

  // Makes a new in-memory class object on each call, with PLACES as the origin and OWNERS as the
  // destination unless another is given. Two calls with the same arguments therefore give distinct
  // objects with equal values, which is what the reuse rule has to see through.
  InterfacePtr<IRelationshipClassAccess> Related(const char16_t* originKey, const char16_t* destinationKey,
                                                 LONG cardinality = kCardinalityOneToMany,
                                                 IObjectClassSchema* destination = nullptr) {
    auto made = Create<IMemoryRelationshipClassInit>(CLSID_MemoryRelationshipClass);
    EXPECT_EQ(made->Init(BString(u"PlaceOwners"), places_.Get(), BString(originKey),
                         destination ? destination : owners_.Get(), BString(destinationKey), BString(u"f"),
                         BString(u"b"), cardinality),
              S_OK);
    return As<IRelationshipClassAccess>(made);
  }

  // A listed join over `relationshipClass` whose name records forward, filter `where` (null: none),
  // destination fields "OWNER" and both flags off.
  static InterfacePtr<IRelQueryTableSources> Listed(IRelationshipClassAccess* relationshipClass,
                                                    const char16_t* where) {
    auto name = Create<IRelQueryTableMoniker>(CLSID_RelQueryTableName);
    EXPECT_EQ(name->PutForward(VARIANT_TRUE), S_OK);
    // Without a where clause the setter is not called at all, so the name records no filter rather
    // than one with an empty clause.
    if (where) {
      EXPECT_EQ(name->PutSourceFilter(Filter(where).Get()), S_OK);
    }
    EXPECT_EQ(name->PutDestinationFields(BString(u"OWNER")), S_OK);
    InterfacePtr<IRelQueryTableSources> listed;
    // Attach takes over the reference the new object starts with, so the returned pointer is its
    // sole owner.
    listed.Attach(new ListedJoin(relationshipClass, As<INameMoniker>(name).Get()));
    return listed;
  }

  InterfacePtr<IObjectClassSchema> places_, owners_;
};

// Asks Serves directly, without opening a table. One base request matches the listed join, and
// each case changes a single value of it, so a wrong answer points at the value that was changed.
TEST_F(RelQueryTableFactoryTest, AnOpenJoinServesEqualValues) {
  auto relationshipClass = Related(u"CODE", u"PLACECODE");
  auto listed = Listed(relationshipClass.Get(), u"CODE > 1");
  auto twin = Related(u"CODE", u"PLACECODE");
  auto otherKey = Related(u"ALT", u"PLACECODE");
  auto otherForeignKey = Related(u"CODE", u"ALTCODE");
  auto otherCardinality = Related(u"CODE", u"PLACECODE", kCardinalityOneToOne);
  // STREETS has a PLACECODE field too, so the class built on it has the same key names and
  // cardinality as the base and differs in its destination class alone.
  auto streets = As<IObjectClassSchema>(CreateTable(u"STREETS", MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"PLACECODE"}})));
  auto otherClass = Related(u"CODE", u"PLACECODE", kCardinalityOneToMany, streets.Get());
  // A separate object from the filter recorded in the listed name, with the same clause: the match
  // has to come from comparing contents, not pointers.
  auto equalFilter = Filter(u"CODE > 1");
  auto otherFilter = Filter(u"CODE > 2");
  InterfacePtr<IRowFilter> plain;
  plain.Attach(new PlainFilter);
  BString owner(u"OWNER"), other(u"NAME");
  const RelQueryOpenValues same{relationshipClass.Get(), VARIANT_TRUE, equalFilter.Get(), owner, 0, 0};
  struct Case {
    const char* what;
    RelQueryOpenValues values;
    bool served;
  };
  // Works on a copy of the base request, so changes do not pile up from one case to the next.
  const auto with = [&](auto change) {
    RelQueryOpenValues values = same;
    change(values);
    return values;
  };
  const Case cases[] = {
      {"the same values", same, true},
      {"another class object with the same classes, keys and cardinality",
       with([&](auto& v) { v.relationshipClass = twin.Get(); }), true},
      {"another origin key", with([&](auto& v) { v.relationshipClass = otherKey.Get(); }), false},
      {"another foreign key", with([&](auto& v) { v.relationshipClass = otherForeignKey.Get(); }), false},
      {"another cardinality", with([&](auto& v) { v.relationshipClass = otherCardinality.Get(); }), false},
      {"another destination class", with([&](auto& v) { v.relationshipClass = otherClass.Get(); }), false},
      {"no relationship class", with([&](auto& v) { v.relationshipClass = nullptr; }), false},
      {"backward", with([&](auto& v) { v.forward = VARIANT_FALSE; }), false},
      {"another filter", with([&](auto& v) { v.sourceFilter = otherFilter.Get(); }), false},
      {"no filter against a recorded one", with([&](auto& v) { v.sourceFilter = nullptr; }), false},
      {"other destination fields", with([&](auto& v) { v.destinationFields = other; }), false},
      {"no database join", with([&](auto& v) { v.noDatabaseJoin = VARIANT_TRUE; }), false},
      {"keep unmatched", with([&](auto& v) { v.keepUnmatched = VARIANT_TRUE; }), false},
  };
  for (const Case& each : cases)
    EXPECT_EQ(RelQueryTableFactory::Serves(listed.Get(), each.values), each.served) << each.what;

  // Without a recorded filter: no filter, or one that cannot be compared, serves; null fields read
  // as empty ones.
  auto unfiltered = Listed(relationshipClass.Get(), nullptr);
  // The recorded name still says forward and "OWNER", as the request does, so the filter alone
  // decides the answer here and in the next check.
  EXPECT_TRUE(RelQueryTableFactory::Serves(unfiltered.Get(), with([&](auto& v) { v.sourceFilter = nullptr; })));
  EXPECT_TRUE(RelQueryTableFactory::Serves(unfiltered.Get(), with([&](auto& v) { v.sourceFilter = plain.Get(); })));
  // The same plain filter is turned down once the name records "CODE > 1": it cannot be shown to
  // equal that filter.
  EXPECT_FALSE(RelQueryTableFactory::Serves(listed.Get(), with([&](auto& v) { v.sourceFilter = plain.Get(); })));
  // Built by hand because Listed always writes "OWNER"; this name has no destination fields set at
  // all.
  auto name = Create<IRelQueryTableMoniker>(CLSID_RelQueryTableName);
  ASSERT_EQ(name->PutForward(VARIANT_TRUE), S_OK);
  InterfacePtr<IRelQueryTableSources> noFields;
  noFields.Attach(new ListedJoin(relationshipClass.Get(), As<INameMoniker>(name).Get()));
  EXPECT_TRUE(RelQueryTableFactory::Serves(noFields.Get(), with([&](auto& v) {
    v.sourceFilter = nullptr;
    v.destinationFields = nullptr;
  })));
  // A table without a name serves nothing.
  InterfacePtr<IRelQueryTableSources> nameless;
  nameless.Attach(new ListedJoin(relationshipClass.Get(), nullptr));
  // The relationship class is the matching one, so the refusal comes from the failing FullName.
  EXPECT_FALSE(RelQueryTableFactory::Serves(nameless.Get(), same));
}

TEST_F(RelQueryTableFactoryTest, OneSharedFactoryThatRefusesWhatItCannotOpen) {
  auto factory = Create<IRelQueryTableFactory>(CLSID_RelQueryTableFactory);
  EXPECT_TRUE(factory.EqualIdentity(Create<IRelQueryTableFactory>(CLSID_RelQueryTableFactory)));
  // The missing result pointer decides the answer although the relationship class is null as well.
  EXPECT_EQ(factory->Open(nullptr, VARIANT_TRUE, nullptr, nullptr, nullptr, 0, 0, nullptr), E_POINTER);
  InterfacePtr<IRelQueryTableSources> table;
  // Only failure is required, not a particular code, and the result must stay null.
  EXPECT_TRUE(FAILED(factory->Open(nullptr, VARIANT_TRUE, nullptr, nullptr, nullptr, 0, 0, table.Reset())));
  EXPECT_FALSE(table);
  auto registry = As<IRelQueryTableRegistry>(factory);
  // The factory itself stands in for an object that was never listed: removing one is answered
  // S_FALSE, not an error.
  EXPECT_EQ(registry->Unregister(factory.Get()), S_FALSE);
}

TEST_F(RelQueryTableFactoryTest, EqualRequestsShareOneTableUntilItGoes) {
  auto relationshipClass = Related(u"CODE", u"PLACECODE");
  auto factory = Create<IRelQueryTableFactory>(CLSID_RelQueryTableFactory);
  // Passes a new "*" string on each call, so sharing cannot rest on the string's address. It
  // checks with EXPECT because ASSERT cannot be used in a lambda that returns a value; after a
  // failed open the caller has to test the table for null.
  const auto open = [&](IObjectIdSelection* selection, VARIANT_BOOL keepUnmatched) {
    InterfacePtr<IRelQueryTableSources> table;
    EXPECT_EQ(factory->Open(relationshipClass.Get(), VARIANT_TRUE, nullptr, selection, BString(u"*"), VARIANT_FALSE,
                            keepUnmatched, table.Reset()),
              S_OK)
        << Utf16ToUtf8(PendingError());
    return table;
  };
  auto first = open(nullptr, VARIANT_FALSE);
  ASSERT_TRUE(first);
  // The second table is a temporary that is released at the end of the statement, so the count on
  // the shared table falls back to what first holds.
  EXPECT_EQ(open(nullptr, VARIANT_FALSE).Get(), first.Get());
  InterfacePtr<IObjectIdSelection> selection;
  ASSERT_EQ(As<IRowTable>(places_)->Select(nullptr, kSelectionTypeIds, kSelectionOptionEmpty, nullptr,
                                           selection.Reset()),
            S_OK);
  EXPECT_EQ(open(selection.Get(), VARIANT_FALSE).Get(), first.Get());  // the selection is not compared
  auto outer = open(nullptr, VARIANT_TRUE);
  EXPECT_NE(outer.Get(), first.Get());

  // The table's name opens the same table again (through another in-memory class object over the
  // same classes and keys). Saved and loaded, it names the classes by path: they open in the
  // workspace open on the file, so the loaded name opens the same table too.
  InterfacePtr<INameMoniker> name;
  ASSERT_EQ(As<IDataset>(first)->FullName(name.Reset()), S_OK);
  InterfacePtr<IUnknown> opened;
  ASSERT_EQ(name->Open(opened.Reset()), S_OK) << Utf16ToUtf8(PendingError());
  // Compares COM identity, since an IUnknown pointer and an IRelQueryTableSources pointer to one
  // object may differ in address.
  EXPECT_TRUE(opened.EqualIdentity(first));
  auto copy = Create<INameMoniker>(CLSID_RelQueryTableName);
  ASSERT_EQ(names_test::LoadBytes(copy, names_test::SavedBytes(name)), S_OK);
  InterfacePtr<IUnknown> reopened;
  ASSERT_EQ(copy->Open(reopened.Reset()), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_TRUE(reopened.EqualIdentity(first));
  // Three pointers hold the shared table: first, opened and reopened. All must be dropped before
  // it can go; one left behind would keep it listed.
  reopened = nullptr;

  // After its last release the table has left the list, and an equal request makes a new one.
  const IUnknown* gone = static_cast<IUnknown*>(first.Get());
  first = nullptr;
  opened = nullptr;
  // The pointer is now just an address to look up, and S_FALSE shows the entry had already left
  // with the last release. The name is still held here, so holding a name does not keep its table
  // open.
  EXPECT_EQ(As<IRelQueryTableRegistry>(factory)->Unregister(const_cast<IUnknown*>(gone)), S_FALSE);
  // The outer table is still open but was made with keepUnmatched on, so it cannot serve this
  // request.
  EXPECT_TRUE(open(nullptr, VARIANT_FALSE));
}

}  // namespace
}  // namespace querytables_test
