/*
 * Checks the query filter and the spatial filter that extends it, through their COM interfaces.
 * The first tests cover defaults, the sub-field list, the single output spatial reference and the
 * geometry ownership value. The stream tests put together the expected bytes by hand, compare them
 * with what a filter saves, and load them back. The last fixture fills one spatial filter and
 * duplicates it, to show which members are copied, shared, compared or ignored.
 */
#include "schema/query_filter.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "com/class_ids.h"
#include "com/interface_ptr.h"
#include "geometry/points.h"
#include "interfaces/properties.h"
#include "ole/bstr.h"
#include "schema/create_support.h"
#include "schema/persisted_stream_support.h"
#include "wendle/bstring.h"

namespace {

using namespace schema_test;

InterfacePtr<IRowFilter2> NewQueryFilter() { return Create<IRowFilter2>(CLSID_QueryFilter); }
InterfacePtr<ISpatialRowFilter> NewSpatialFilter() { return Create<ISpatialRowFilter>(CLSID_SpatialFilter); }

// A failed SetDefinition is recorded as a test failure, but the reference is still returned and
// the calling test goes on.
InterfacePtr<ISpatialReference> NewSpatialReference(const char16_t* definition) {
  auto reference = Create<ISpatialReference>(CLSID_SpatialReference);
  EXPECT_EQ(reference->SetDefinition(BString(definition)), S_OK);
  return reference;
}
InterfacePtr<IImportedGeometry> NewPoint(double x, double y) {
  auto point = Create<IPointCoords>(CLSID_PointGeometry);
  EXPECT_EQ(point->PutCoords(x, y), S_OK);
  // The coordinates are set through IPointCoords; callers get the same object through the
  // interface that the spatial filter takes.
  return InterfacePtr<IImportedGeometry>::ConstructQuery(point);
}
InterfacePtr<IObjectIdSet> NewIds(std::initializer_list<LONG> ids) {
  auto set = Create<IObjectIdSet>(CLSID_FIDSet);
  for (LONG id : ids) set->Add(id);
  return set;
}

// Takes the getter as a member pointer, so one helper reads the sub-fields as well as the where
// clause. A null BSTR comes back as empty text, so checks made through it do not tell null from
// empty.
std::u16string Text(HRESULT (IRowFilter::*getter)(BSTR*), IRowFilter* filter) {
  BString text;
  EXPECT_EQ((filter->*getter)(&text), S_OK);
  return std::u16string(text ? static_cast<BSTR>(text) : u"", text.Length());
}
std::u16string SubFields(IRowFilter* filter) { return Text(&IRowFilter::SubFields, filter); }

// ContentEquals of `a` with `b`, checked to answer S_OK exactly when equal.
bool ContentEqual(IUnknown* a, IUnknown* b) {
  auto duplicable = InterfacePtr<IDuplicable>::ConstructQuery(a);
  // Starts as false, so a call that fails without writing its answer counts as not equal.
  VARIANT_BOOL equal = VARIANT_FALSE;
  const HRESULT hr = duplicable->ContentEquals(b, &equal);
  EXPECT_EQ(hr, equal == VARIANT_TRUE ? S_OK : S_FALSE);
  return equal == VARIANT_TRUE;
}
// Returns the copy as a plain IUnknown; callers query it for the interface they need, which also
// shows that the copy supports it.
InterfacePtr<IUnknown> Duplicate(IUnknown* source) {
  InterfacePtr<IUnknown> copy;
  EXPECT_EQ(InterfacePtr<IDuplicable>::ConstructQuery(source)->Duplicate(copy.Reset()), S_OK);
  return copy;
}

TEST(QueryFilterTest, ANewFilterSelectsEverything) {
  auto filter = NewQueryFilter();
  EXPECT_EQ(SubFields(filter.Get()), u"*");
  EXPECT_EQ(Text(&IRowFilter::WhereClause, filter.Get()), u"");
  // Asking for a reference that was never set is not an error: the call answers S_OK with a null
  // pointer, even for an empty field name.
  for (const char16_t* field : {u"", u"SHAPE"}) {
    InterfacePtr<ISpatialReference> reference;
    EXPECT_EQ(filter->OutputSpatialReference(BString(field), reference.Reset()), S_OK);
    EXPECT_FALSE(reference);
  }
  // Starts at -1, so the 0.0 checked below must have been written by the call.
  double parameter = -1;
  EXPECT_EQ(filter->NumericParameter(&parameter), S_OK);
  EXPECT_EQ(parameter, 0.0);
  auto ids = InterfacePtr<IQueryFilterIdSet>::ConstructQuery(filter);
  InterfacePtr<IObjectIdSet> set;
  EXPECT_EQ(ids->IdSet(set.Reset()), S_OK);
  EXPECT_FALSE(set);
  // The relation between the classes runs one way: a spatial filter answers the query filter's
  // interfaces, but a query filter does not answer the spatial one.
  EXPECT_FALSE(InterfacePtr<ISpatialRowFilter>::ConstructQuery(filter));
  EXPECT_EQ(filter->SubFields(nullptr), E_POINTER);
}

TEST(QueryFilterTest, AddSubFieldAppendsNamesNotYetListed) {
  struct Step {
    const char16_t* name;
    HRESULT result;
    const char16_t* subFields;
  };
  auto filter = NewQueryFilter();
  // "*" already covers the field, so the call succeeds and leaves the text as it is.
  EXPECT_EQ(filter->AddSubField(BString(u"OBJECTID")), S_OK);
  EXPECT_EQ(SubFields(filter.Get()), u"*");
  // The list has to be emptied first: as long as it is "*", added names do not show up in it.
  filter->SetSubFields(BString(u""));
  const Step steps[] = {
      {u"OBJECTID", S_OK, u"OBJECTID"},     {u"NAME", S_OK, u"OBJECTID, NAME"},
      {u"name", S_OK, u"OBJECTID, NAME"},   {u"", S_FALSE, u"OBJECTID, NAME"},
      {u"objectid", S_OK, u"OBJECTID, NAME"}, {u"SHAPE", S_OK, u"OBJECTID, NAME, SHAPE"},
  };
  // The steps build on one another. Names compare without regard to case, so "name" after "NAME"
  // answers S_OK and adds nothing. An empty name answers S_FALSE, and a new one is joined with a
  // comma and a space.
  for (const Step& step : steps) {
    EXPECT_EQ(filter->AddSubField(step.name[0] ? BString(step.name) : BString()), step.result);
    EXPECT_EQ(SubFields(filter.Get()), step.subFields);
  }
  // Items are compared trimmed; the text itself is kept as it was set.
  filter->SetSubFields(BString(u" A ,B"));
  // The list " A ,B" is read as the items A and B, so "a" is found. Nothing is appended, and the
  // odd spacing survives.
  EXPECT_EQ(filter->AddSubField(BString(u"a")), S_OK);
  EXPECT_EQ(SubFields(filter.Get()), u" A ,B");
}

TEST(QueryFilterTest, OneFieldHasTheOutputSpatialReference) {
  auto filter = NewQueryFilter();
  auto reference = NewSpatialReference(u"EPSG:4326");
  // An empty field name is refused together with a reference, yet accepted with a null one at the
  // end of this test.
  EXPECT_EQ(filter->SetOutputSpatialReference(BString(u""), reference.Get()), E_INVALIDARG);
  ASSERT_EQ(filter->SetOutputSpatialReference(BString(u"SHAPE"), reference.Get()), S_OK);
  InterfacePtr<ISpatialReference> got;
  // The field name is matched without regard to case, and the filter hands back the very object it
  // was given, not a copy.
  EXPECT_EQ(filter->OutputSpatialReference(BString(u"shape"), got.Reset()), S_OK);
  EXPECT_EQ(got.Get(), reference.Get());
  EXPECT_EQ(filter->OutputSpatialReference(BString(u"OTHER"), got.Reset()), S_OK);
  EXPECT_FALSE(got);

  // There is room for one field and its reference, so setting OTHER replaces SHAPE instead of
  // adding a second entry.
  ASSERT_EQ(filter->SetOutputSpatialReference(BString(u"OTHER"), reference.Get()), S_OK);
  EXPECT_EQ(filter->OutputSpatialReference(BString(u"SHAPE"), got.Reset()), S_OK);
  EXPECT_FALSE(got);
  EXPECT_EQ(filter->SetOutputSpatialReference(BString(u""), nullptr), S_OK);
}

// The ownership value belongs to the geometry it was set with. A plain SetGeometry puts it back to
// 0, even when it passes the same point again.
TEST(SpatialFilterTest, SetGeometryClearsTheOwnsGeometryValue) {
  auto filter = NewSpatialFilter();
  auto point = NewPoint(1, 2);
  ASSERT_EQ(filter->SetGeometryWithOwnership(point.Get(), -1), S_OK);
  SHORT owns = 0;
  EXPECT_EQ(filter->OwnsGeometry(&owns), S_OK);
  EXPECT_EQ(owns, -1);
  ASSERT_EQ(filter->SetGeometry(point.Get()), S_OK);
  EXPECT_EQ(filter->OwnsGeometry(&owns), S_OK);
  EXPECT_EQ(owns, 0);
  InterfacePtr<IImportedGeometry> held;
  EXPECT_EQ(filter->Geometry(held.Reset()), S_OK);
  EXPECT_EQ(held.Get(), point.Get());
  // The spatial filter answers the query filter's interfaces with the same state.
  auto rowFilter = InterfacePtr<IRowFilter2>::ConstructQuery(filter);
  ASSERT_TRUE(rowFilter);
  filter->SetWhereClause(BString(u"A = 1"));
  EXPECT_EQ(Text(&IRowFilter::WhereClause, rowFilter.Get()), u"A = 1");
}

TEST(QueryFilterStreamTest, ADefaultFilterWritesItsLayout) {
  // Layout of the query part: version 1, sub-fields, where clause, field of the output reference,
  // the reference itself, numeric parameter and ID set. Objects that are not set are written as
  // null objects, so their places in the stream remain.
  const Bytes queryPart = LittleEndian<int16_t>(1) + TextBytes(u"*") + TextBytes(u"") + TextBytes(u"") +
                          NullObjectBytes() + LittleEndian<double>(0.0) + NullObjectBytes();
  auto query = NewQueryFilter();
  EXPECT_EQ(SavedBytes(query.Get()), queryPart);

  // The spatial stream starts with a version of its own, followed by the complete query part with
  // its version. Then come search order, relation, relation text, geometry, geometry field and
  // ownership value.
  const Bytes spatialStream = LittleEndian<int16_t>(1) + queryPart + LittleEndian<int32_t>(0) +
                              LittleEndian<int32_t>(0) + TextBytes(u"") + NullObjectBytes() + TextBytes(u"") +
                              LittleEndian<int16_t>(0);
  auto spatial = NewSpatialFilter();
  EXPECT_EQ(SavedBytes(spatial.Get()), spatialStream);

  auto loaded = NewQueryFilter();
  // Loading must replace this text with the empty one from the stream. CopyFrom behaves
  // differently and keeps the target's text when the source's is empty.
  loaded->SetWhereClause(BString(u"stale"));
  ASSERT_EQ(LoadBytes(loaded.Get(), queryPart), S_OK);
  EXPECT_TRUE(ContentEqual(loaded.Get(), query.Get()));
}

TEST(QueryFilterStreamTest, AFullSpatialFilterWritesEveryMemberAndReadsItBack) {
  auto reference = NewSpatialReference(u"EPSG:3857");
  auto point = NewPoint(10.5, -3);
  auto filter = NewSpatialFilter();
  filter->SetSubFields(BString(u"OBJECTID, SHAPE"));
  filter->SetWhereClause(BString(u"NAME = 'x'"));
  filter->SetOutputSpatialReference(BString(u"SHAPE"), reference.Get());
  InterfacePtr<IRowFilter2>::ConstructQuery(filter)->SetNumericParameter(2.5);
  // Search order and relation are both written as 32-bit values next to each other. The different
  // numbers 3 and 8 make a swap of the two visible in the bytes.
  filter->SetSearchOrder(3);
  filter->SetSpatialRelation(8);
  filter->SetSpatialRelationText(BString(u"T********"));
  filter->SetGeometryWithOwnership(point.Get(), -1);
  filter->SetGeometryField(BString(u"SHAPE"));

  // A held object is written as a head with its class ID, followed by the bytes that the object
  // itself saves. The reference and the point are therefore saved separately here to build the
  // expected stream.
  const Bytes expected = LittleEndian<int16_t>(1) + LittleEndian<int16_t>(1) + TextBytes(u"OBJECTID, SHAPE") +
                         TextBytes(u"NAME = 'x'") + TextBytes(u"SHAPE") + ObjectHeadBytes(CLSID_SpatialReference) +
                         SavedBytes(reference.Get()) + LittleEndian<double>(2.5) + NullObjectBytes() +
                         LittleEndian<int32_t>(3) + LittleEndian<int32_t>(8) + TextBytes(u"T********") +
                         ObjectHeadBytes(CLSID_PointGeometry) + SavedBytes(point.Get()) + TextBytes(u"SHAPE") +
                         LittleEndian<int16_t>(-1);
  const Bytes saved = SavedBytes(filter.Get());
  EXPECT_EQ(saved, expected);

  auto loaded = NewSpatialFilter();
  ASSERT_EQ(LoadBytes(loaded.Get(), saved), S_OK);
  // Saving again compares more than ContentEquals does, which ignores search order, relation text
  // and ownership value.
  EXPECT_EQ(SavedBytes(loaded.Get()), saved);
  EXPECT_TRUE(ContentEqual(loaded.Get(), filter.Get()));
  LONG order = 0;
  loaded->SearchOrder(&order);
  EXPECT_EQ(order, 3);
}

TEST(QueryFilterStreamTest, ANewerVersionIsRefusedAndTheFilterKept) {
  // Both parts are kept without their version numbers, so the loads below can put different
  // versions in front of the same valid data.
  const Bytes queryPart = TextBytes(u"*") + TextBytes(u"") + TextBytes(u"") + NullObjectBytes() +
                          LittleEndian<double>(0.0) + NullObjectBytes();
  const Bytes spatialPart = LittleEndian<int32_t>(0) + LittleEndian<int32_t>(0) + TextBytes(u"") +
                            NullObjectBytes() + TextBytes(u"") + LittleEndian<int16_t>(0);
  auto query = NewQueryFilter();
  query->SetWhereClause(BString(u"KEEP = 1"));
  // Apart from version 2 the stream is valid, so the refusal comes from the version, and it comes
  // before the where clause is overwritten.
  EXPECT_EQ(LoadBytes(query.Get(), LittleEndian<int16_t>(2) + queryPart), E_FAIL);
  EXPECT_EQ(Text(&IRowFilter::WhereClause, query.Get()), u"KEEP = 1");

  auto spatial = NewSpatialFilter();
  spatial->SetWhereClause(BString(u"KEEP = 1"));
  // The outer version is too new here and the inner one is accepted; the next load turns this
  // round. Either one is enough to refuse the stream.
  EXPECT_EQ(LoadBytes(spatial.Get(), LittleEndian<int16_t>(2) + LittleEndian<int16_t>(1) + queryPart + spatialPart),
            E_FAIL);
  EXPECT_EQ(LoadBytes(spatial.Get(), LittleEndian<int16_t>(1) + LittleEndian<int16_t>(2) + queryPart + spatialPart),
            E_FAIL);
  EXPECT_EQ(Text(&IRowFilter::WhereClause, spatial.Get()), u"KEEP = 1");
  // The same bytes with both versions at 1 do load, which shows that the refusals above were not
  // caused by the rest of the data.
  EXPECT_EQ(LoadBytes(spatial.Get(), LittleEndian<int16_t>(1) + LittleEndian<int16_t>(1) + queryPart + spatialPart),
            S_OK);
}

TEST(QueryFilterStreamTest, AFilterHoldingAnIdSetCannotBeSaved) {
  // No ID-set class saves itself into a stream.
  auto filter = NewQueryFilter();
  InterfacePtr<IQueryFilterIdSet>::ConstructQuery(filter)->SetIdSet(NewIds({1}).Get());
  InterfacePtr<IPersistStream> persist;
  persist.QueryFrom(filter);
  InterfacePtr<IStream> stream;
  stream.Attach(CreateMemoryStream());
  // The error of the held object comes out of the filter's own Save instead of the set being
  // skipped.
  EXPECT_EQ(persist->Save(stream.Get(), TRUE), E_NOINTERFACE);
  // The filter still holds the set, so E_POINTER here means that the null stream is noticed before
  // the set is written.
  EXPECT_EQ(persist->Save(nullptr, TRUE), E_POINTER);
  EXPECT_EQ(persist->Load(nullptr), E_POINTER);
}

class FilterDuplicableTest : public ::testing::Test {
 protected:
  // Runs after the members below are constructed, so the reference, point and IDs already exist.
  // Sub-fields and numeric parameter keep their defaults; the other members get values that differ
  // from a new filter's.
  void SetUp() override {
    filter->SetWhereClause(BString(u"A > 1"));
    filter->SetOutputSpatialReference(BString(u"SHAPE"), reference.Get());
    InterfacePtr<IQueryFilterIdSet>::ConstructQuery(filter)->SetIdSet(ids.Get());
    filter->SetSearchOrder(5);
    filter->SetSpatialRelation(1);
    filter->SetSpatialRelationText(BString(u"pattern"));
    filter->SetGeometryWithOwnership(point.Get(), -1);
    filter->SetGeometryField(BString(u"SHAPE"));
  }
  // The filter's held objects.
  InterfacePtr<ISpatialReference> OutputReference(ISpatialRowFilter* of) {
    // Stays null when the filter holds no reference for SHAPE, as the call succeeds in that case
    // too.
    InterfacePtr<ISpatialReference> held;
    EXPECT_EQ(of->OutputSpatialReference(BString(u"SHAPE"), held.Reset()), S_OK);
    return held;
  }
  InterfacePtr<IObjectIdSet> Ids(IUnknown* of) {
    InterfacePtr<IObjectIdSet> held;
    EXPECT_EQ(InterfacePtr<IQueryFilterIdSet>::ConstructQuery(of)->IdSet(held.Reset()), S_OK);
    return held;
  }

  InterfacePtr<ISpatialReference> reference = NewSpatialReference(u"EPSG:4326");
  InterfacePtr<IImportedGeometry> point = NewPoint(1, 1);
  InterfacePtr<IObjectIdSet> ids = NewIds({4, 8});
  InterfacePtr<ISpatialRowFilter> filter = NewSpatialFilter();
};

// The clone points to the same geometry object, but gets its own spatial reference and ID set with
// equal content. A later change to the point would therefore show in both filters, while a change
// to the IDs would not.
TEST_F(FilterDuplicableTest, ACloneSharesTheGeometryAndCopiesTheRest) {
  auto clone = InterfacePtr<ISpatialRowFilter>::ConstructQuery(Duplicate(filter.Get()));
  ASSERT_TRUE(clone);
  InterfacePtr<IImportedGeometry> geometry;
  clone->Geometry(geometry.Reset());
  EXPECT_EQ(geometry.Get(), point.Get());
  auto cloneReference = OutputReference(clone.Get());
  ASSERT_TRUE(cloneReference);
  EXPECT_NE(cloneReference.Get(), reference.Get());
  EXPECT_TRUE(ContentEqual(cloneReference.Get(), reference.Get()));
  auto cloneIds = Ids(clone.Get());
  ASSERT_TRUE(cloneIds);
  EXPECT_NE(cloneIds.Get(), ids.Get());
  EXPECT_TRUE(ContentEqual(cloneIds.Get(), ids.Get()));
  // The source has search order 5 and the clone reads 0, so this value is not carried over.
  // Starting at -1 shows that the 0 was really written.
  LONG order = -1;
  clone->SearchOrder(&order);
  EXPECT_EQ(order, 0);
  SHORT owns = 0;
  clone->OwnsGeometry(&owns);
  EXPECT_EQ(owns, -1);
  EXPECT_EQ(Text(&IRowFilter::WhereClause, clone.Get()), u"A > 1");
  EXPECT_TRUE(ContentEqual(filter.Get(), clone.Get()));
}

// Each ignored difference is put on one duplicate, which is then compared in both directions,
// because a set held by one side could be treated differently depending on which filter is asked.
TEST_F(FilterDuplicableTest, ComparisonIgnoresSearchOrderRelationTextOwnershipAndOneSidedIdSets) {
  auto other = InterfacePtr<ISpatialRowFilter>::ConstructQuery(Duplicate(filter.Get()));
  other->SetSearchOrder(9);
  other->SetSpatialRelationText(BString(u"another"));
  // A different point object with the same coordinates still counts as equal, so geometries are
  // compared by content and not by pointer.
  other->SetGeometryWithOwnership(NewPoint(1, 1).Get(), 0);
  // An ID set missing on one side is ignored. When both sides hold one the members count: {4}
  // against {4, 8} makes the filters differ below.
  InterfacePtr<IQueryFilterIdSet>::ConstructQuery(other)->SetIdSet(nullptr);
  EXPECT_TRUE(ContentEqual(filter.Get(), other.Get()));
  EXPECT_TRUE(ContentEqual(other.Get(), filter.Get()));

  // Each of these makes the filters differ.
  const std::function<void(ISpatialRowFilter*)> changes[] = {
      [](ISpatialRowFilter* f) { f->SetWhereClause(BString(u"a > 1")); },
      [](ISpatialRowFilter* f) { f->SetSubFields(BString(u"A")); },
      [](ISpatialRowFilter* f) { InterfacePtr<IRowFilter2>::ConstructQuery(f)->SetNumericParameter(1); },
      [](ISpatialRowFilter* f) { f->SetOutputSpatialReference(BString(u""), nullptr); },
      [](ISpatialRowFilter* f) {
        f->SetOutputSpatialReference(BString(u"SHAPE"), NewSpatialReference(u"EPSG:3857").Get());
      },
      [](ISpatialRowFilter* f) { InterfacePtr<IQueryFilterIdSet>::ConstructQuery(f)->SetIdSet(NewIds({4}).Get()); },
      [](ISpatialRowFilter* f) { f->SetSpatialRelation(2); },
      [](ISpatialRowFilter* f) { f->SetGeometry(NewPoint(1, 2).Get()); },
      [](ISpatialRowFilter* f) { f->SetGeometry(nullptr); },
      [](ISpatialRowFilter* f) { f->SetGeometryField(BString(u"shape")); },
  };
  // Each change goes to a fresh duplicate, so the differences do not add up and the index printed
  // names the one that was missed. Where clause and geometry field differ by case alone, unlike
  // the field lookups above. A geometry missing on one side also counts as a difference.
  for (size_t i = 0; i < std::size(changes); ++i) {
    auto changed = InterfacePtr<ISpatialRowFilter>::ConstructQuery(Duplicate(filter.Get()));
    changes[i](changed.Get());
    EXPECT_FALSE(ContentEqual(filter.Get(), changed.Get())) << "change " << i;
  }

  // Filters of another class differ.
  EXPECT_FALSE(ContentEqual(filter.Get(), NewQueryFilter().Get()));
}

TEST_F(FilterDuplicableTest, CopyFromKeepsWhatTheSourceLacks) {
  auto target = NewSpatialFilter();
  target->SetWhereClause(BString(u"KEEP = 1"));
  target->SetSearchOrder(7);
  // This source has an empty where clause, no geometry and no ID set; its relation is the one
  // value set on it.
  auto source = NewSpatialFilter();
  source->SetSpatialRelation(4);
  InterfacePtr<IQueryFilterIdSet>::ConstructQuery(target)->SetIdSet(ids.Get());
  auto duplicable = InterfacePtr<IDuplicable>::ConstructQuery(target);
  // The empty where clause does not overwrite the target's, and search order 7 stays, while
  // relation 4 is taken over. The ID set is the exception: the source has none, and the target
  // loses its own.
  ASSERT_EQ(duplicable->CopyFrom(source.Get()), S_OK);
  EXPECT_EQ(Text(&IRowFilter::WhereClause, target.Get()), u"KEEP = 1");
  LONG value = 0;
  target->SearchOrder(&value);
  EXPECT_EQ(value, 7);
  target->SpatialRelation(&value);
  EXPECT_EQ(value, 4);
  EXPECT_FALSE(Ids(target.Get()));

  // A null source is an invalid argument, whereas an object of another class, even a plain query
  // filter, gives E_FAIL. Copying a filter onto itself succeeds.
  EXPECT_EQ(duplicable->CopyFrom(nullptr), E_INVALIDARG);
  EXPECT_EQ(duplicable->CopyFrom(NewQueryFilter().Get()), E_FAIL);
  EXPECT_EQ(duplicable->CopyFrom(Create<IPropertyCollection>(CLSID_PropertySet).Get()), E_FAIL);
  EXPECT_EQ(duplicable->CopyFrom(target.Get()), S_OK);
}

TEST_F(FilterDuplicableTest, SameInstanceIsTheOwnIDuplicablePointerOnly) {
  auto duplicable = InterfacePtr<IDuplicable>::ConstructQuery(filter);
  VARIANT_BOOL same = VARIANT_FALSE;
  EXPECT_EQ(duplicable->SameInstance(duplicable.Get(), &same), S_OK);
  EXPECT_EQ(same, VARIANT_TRUE);
  // This is the same object seen through another interface, and still the answer is false. The
  // pointer passed is compared with the filter's own IDuplicable pointer, so callers must query
  // for that interface first.
  EXPECT_EQ(duplicable->SameInstance(filter.Get(), &same), S_FALSE);
  EXPECT_EQ(same, VARIANT_FALSE);
}

}  // namespace
