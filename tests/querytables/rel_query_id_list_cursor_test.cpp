// The cursor of a relationship query table's reads by object ID: batches of IDs searched as IN lists
// over a real provider table (seen through a recorder of the where clauses), a batch whose rows are
// all gone leading on to the next, the feature face and the refusals.
#include "querytables/rel_query_id_list_cursor.h"

#include <vector>

#include "com/typed_array.h"
#include "interfaces/filters.h"
#include "test_support/sqlite_fixture.h"
#include "test_support/table_forwarder.h"
#include "rel_query_table_fixture.h"

namespace querytables_test {
namespace {

using namespace sqlite_test;

// The provider's table, recording the where clause of every search passed on.
class RecordingTable final : public test_support::TableForwarder<ComObject<IRowTable>> {
 public:
  explicit RecordingTable(IRowTable* inner) : TableForwarder(inner) {}
  std::vector<std::u16string> searches;

  HRESULT Search(IRowFilter* filter, VARIANT_BOOL recycling, IRowCursor** cursor) override {
    BSTR where = nullptr;
    if (filter) filter->WhereClause(&where);
    searches.push_back(Take(where));
    return inner_->Search(filter, recycling, cursor);
  }
};

class RelQueryIdListCursorTest : public SqliteTest {
 protected:
  void SetUp() override {
    SqliteTest::SetUp();
    parcels_ = CreateTable(u"PARCELS", MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"ID"}}));
    for (LONG i = 1; i <= 12; ++i) Insert(parcels_.Get(), {Variant(), Variant(i * 10)});
    recorder_ = new RecordingTable(parcels_.Get());
    recording_.Attach(static_cast<IRowTable*>(recorder_));
  }

  static Variant Ids(const std::vector<LONG>& ids) {
    Variant array;
    EXPECT_EQ(TypedArray(VT_I4, ids.data(), int32_t(ids.size())).ToVariant(&array), S_OK);
    return array;
  }

  // The ID field's values of every row the cursor hands out, and the answer that ended it.
  static std::vector<LONG> Read(IRowCursor* cursor, HRESULT* end = nullptr) {
    std::vector<LONG> values;
    InterfacePtr<IStoredRow> row;
    HRESULT hr;
    while ((hr = cursor->NextRow(row.Reset())) == S_OK) values.push_back(ValueOf(row.Get(), 1).lVal);
    if (end) *end = hr;
    return values;
  }

  InterfacePtr<IRowTable> parcels_;
  RecordingTable* recorder_ = nullptr;
  InterfacePtr<IRowTable> recording_;
};

TEST_F(RelQueryIdListCursorTest, ReadsTheListInBatchesOfInLists) {
  struct Case {
    const char* what;
    std::vector<LONG> ids;
    LONG batchSize;
    std::vector<std::u16string> searches;
    std::vector<LONG> values;
  };
  const Case cases[] = {
      {"12 IDs by 5",
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
       5,
       {u"OBJECTID IN ( 1,2,3,4,5)", u"OBJECTID IN ( 6,7,8,9,10)", u"OBJECTID IN ( 11,12)"},
       {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120}},
      {"an empty list searches nothing", {}, 5, {}, {}},
      // The first and third batches' rows are all gone: the cursor goes on past them.
      {"gone batches lead on", {40, 41, 3, 4, 50, 51, 12}, 2,
       {u"OBJECTID IN ( 40,41)", u"OBJECTID IN ( 3,4)", u"OBJECTID IN ( 50,51)", u"OBJECTID IN ( 12)"},
       {30, 40, 120}},
      {"a batch size below 1 is 1", {2, 3}, 0, {u"OBJECTID IN ( 2)", u"OBJECTID IN ( 3)"}, {20, 30}},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.what);
    recorder_->searches.clear();
    InterfacePtr<IRowCursor> cursor;
    ASSERT_EQ(RelQueryIdListCursor::Create(Ids(each.ids), recording_.Get(), each.batchSize, VARIANT_FALSE,
                                           cursor.Reset()),
              S_OK);
    HRESULT end = S_OK;
    EXPECT_EQ(Read(cursor.Get(), &end), each.values);
    EXPECT_EQ(end, S_FALSE);
    EXPECT_EQ(recorder_->searches, each.searches);
    InterfacePtr<IStoredRow> row;
    EXPECT_EQ(cursor->NextRow(row.Reset()), S_FALSE);  // and on every later call
    EXPECT_EQ(recorder_->searches.size(), each.searches.size());
  }

  // The IDs are copied: the caller's array may change or go.
  InterfacePtr<IRowCursor> cursor;
  {
    Variant ids = Ids({5, 6});
    Variant byReference;
    byReference.vt = VT_BYREF | VT_ARRAY | VT_I4;
    byReference.pparray = &ids.parray;
    ASSERT_EQ(RelQueryIdListCursor::Create(byReference, parcels_.Get(), 50, VARIANT_TRUE, cursor.Reset()), S_OK);
  }
  EXPECT_EQ(Read(cursor.Get()), (std::vector<LONG>{50, 60}));
}

TEST_F(RelQueryIdListCursorTest, FieldsWritesAndRefusals) {
  InterfacePtr<IRowCursor> cursor;
  EXPECT_EQ(RelQueryIdListCursor::Create(Ids({1}), nullptr, 5, VARIANT_FALSE, cursor.Reset()), E_POINTER);
  EXPECT_EQ(RelQueryIdListCursor::Create(Variant(u"1,2"), parcels_.Get(), 5, VARIANT_FALSE, cursor.Reset()), S_OK);
  InterfacePtr<IStoredRow> row;
  EXPECT_EQ(cursor->NextRow(row.Reset()), S_FALSE);  // no array: an empty list
  Variant texts;
  const BSTR words[] = {nullptr};
  ASSERT_EQ(TypedArray(VT_BSTR, words, 1).ToVariant(&texts), S_OK);
  EXPECT_EQ(RelQueryIdListCursor::Create(texts, parcels_.Get(), 5, VARIANT_FALSE, cursor.Reset()), E_INVALIDARG);
  EXPECT_FALSE(cursor);

  // Before the first batch the fields are the table's; then the batch cursor's.
  ASSERT_EQ(RelQueryIdListCursor::Create(Ids({2}), parcels_.Get(), 5, VARIANT_FALSE, cursor.Reset()), S_OK);
  LONG position = -1;
  EXPECT_EQ(cursor->FindField(BString(u"ID"), &position), S_OK);
  EXPECT_EQ(position, 1);
  InterfacePtr<IFieldList> fields;
  EXPECT_EQ(cursor->Fields(fields.Reset()), S_OK);
  EXPECT_TRUE(fields);
  ASSERT_EQ(cursor->NextRow(row.Reset()), S_OK);
  EXPECT_EQ(cursor->FindField(BString(u"ID"), &position), S_OK);
  EXPECT_EQ(position, 1);
  EXPECT_EQ(cursor->Flush(), S_FALSE);
  EXPECT_EQ(cursor->UpdateRow(row.Get()), E_FAIL);
  EXPECT_EQ(cursor->DeleteRow(), E_FAIL);
  EXPECT_EQ(cursor->InsertRow(As<IRowValues>(row).Get(), nullptr), E_FAIL);
  EXPECT_FALSE(InterfacePtr<IFeatureRowCursor>::ConstructQuery(cursor));  // a table: no feature face
  EXPECT_TRUE(InterfacePtr<IRelQueryIdListCursorSetup>::ConstructQuery(cursor));

  // Over a feature class the cursor answers IFeatureRowCursor.
  auto places = CreateTable(u"PLACES", ShapeFields(kGeometryPoint));
  Insert(places.Get(), {Variant(), Variant(Point(1, 2).Get())});
  ASSERT_EQ(RelQueryIdListCursor::Create(Ids({1}), places.Get(), 5, VARIANT_FALSE, cursor.Reset()), S_OK);
  auto features = As<IFeatureRowCursor>(cursor);
  InterfacePtr<IFeatureRow> feature;
  EXPECT_EQ(features->NextFeature(feature.Reset()), S_OK);
  EXPECT_TRUE(feature);
  EXPECT_EQ(features->NextFeature(feature.Reset()), S_FALSE);
  EXPECT_EQ(features->Flush(), S_FALSE);
  EXPECT_EQ(features->DeleteFeature(), E_FAIL);
}

}  // namespace
}  // namespace querytables_test

namespace sqlite_test {
namespace {

// Over real joins (the database join of a keyed one-to-one class, and the same join in memory
// keeping unmatched parcels): each batch is one search of the join by its own object-ID field, and
// batches that find nothing (an ID that is gone, a parcel without owner in the inner join) lead on.
TEST_F(RelQueryTableTest, TheIdListCursorSearchesAJoinBatchByBatch) {
  struct Case {
    const char* what;
    OpenArgs args;
    HRESULT inDatabase;  // GetDatabaseJoinDefinition's answer
    std::vector<std::u16string> names;
  };
  const Case cases[] = {
      {"the database join", {}, S_OK, {u"north"}},
      {"in memory, keeping unmatched rows", {.keepUnmatched = true}, S_FALSE, {u"south", u"north"}},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.what);
    auto join = As<IRowTable>(OpenJoin(Keyed(u"ParcelOwner", kCardinalityOneToOne).Get(), each.args));
    InterfacePtr<IQueryDefinition> definition;
    EXPECT_EQ(As<IRelQueryTableInfo>(join)->GetDatabaseJoinDefinition(definition.Reset()), each.inDatabase);
    const LONG ids[] = {9, 2, 1};
    Variant list;
    ASSERT_EQ(TypedArray(VT_I4, ids, 3).ToVariant(&list), S_OK);
    InterfacePtr<IRowCursor> cursor;
    ASSERT_EQ(RelQueryIdListCursor::Create(list, join.Get(), 1, VARIANT_FALSE, cursor.Reset()), S_OK);
    EXPECT_EQ(Column(cursor.Get(), u"Parcels.NAME"), each.names);
  }
}

}  // namespace
}  // namespace sqlite_test
