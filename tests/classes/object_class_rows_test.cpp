// Row access of the object-class base over a table of the SQLite provider: the provider's storage
// operations as the derived class gives them, rows fetched by ID and by ID list on both sides of the
// 30-ID switch, counted and searched through the object cache, the spatial cache (a double), the
// edit session's storage delegate (the provider's table standing in) and the provider's cursors,
// and the refusals.
#include <gtest/gtest.h>

#include <vector>

#include "com/error_codes.h"
#include "com/object_base.h"
#include "interfaces/cursors.h"
#include "interfaces/filters.h"
#include "interfaces/selections.h"
#include "ole/error_records.h"
#include "ole/safearray.h"
#include "test_object_class.h"
#include "test_support/row_forwarder.h"
#include "test_support/sqlite_fixture.h"
#include "test_support/table_forwarder.h"

namespace classes_test {
namespace {

using sqlite_test::As;
using sqlite_test::Create;
using sqlite_test::Filter;
using sqlite_test::MakeFields;

// The test class with the storage searches recorded (where clause and sub-fields each received)
// and the modes and sources of the base in reach.
class RowsTestClass final : public TestObjectClass {
 public:
  using TestObjectClass::TestObjectClass;

  // One entry per StorageSearch call. The texts are copied out of the filter during the call, so
  // later changes to the filter do not reach them; no filter and an empty clause both read as an
  // empty string.
  struct Received {
    std::u16string where, subFields;
  };
  // Kept in call order, so back() is the latest search. Tests that count searches clear the list
  // or note its size first.
  std::vector<Received> searches;
  int counts = 0;

  // Sets only the two flags. A test that then puts rows into the object cache calls
  // ResetClassCaches() between setting the modes and adding the rows.
  void SetModes(bool cached, bool writeCache) {
    cachedMode = cached;
    writeCacheOn = writeCache;
  }
  void SetDelegate(IRowTable* table) { storageDelegate.Assign(table); }
  void SetSpatialCache(ISpatialCache* cache) { spatialCache.Assign(cache); }
  void SetQueryOptions(SHORT a) { inMemoryQueryOptionA = a; }
  void SetOidFieldName(const char16_t* fieldName) { oidFieldName = fieldName; }
  void SetShapeFieldName(const char16_t* fieldName) { shapeFieldName = fieldName; }

  // Counts the call before passing it on. A RowCount() that leaves `counts` alone was therefore
  // answered some other way, which is how the cached road is told from the storage road.
  HRESULT StorageRowCount(IRowFilter* filter, LONG* count) override {
    ++counts;
    return TestObjectClass::StorageRowCount(filter, count);
  }
  // Records the filter before passing the call on, so a search the provider refuses is still on
  // the list. The test with a quote in the ID field's name relies on this: its search fails, and
  // the clause is checked all the same.
  HRESULT StorageSearch(IRowFilter* filter, VARIANT_BOOL recycling, IRowCursor** cursor) override {
    BString where, subFields;
    if (filter) {
      filter->WhereClause(&where);
      filter->SubFields(&subFields);
    }
    // An empty BSTR may be a null pointer, from which no std::u16string can be built, so a zero
    // length takes the literal instead.
    searches.push_back({std::u16string(where.Length() ? static_cast<BSTR>(where) : u""),
                        std::u16string(subFields.Length() ? static_cast<BSTR>(subFields) : u"")});
    return TestObjectClass::StorageSearch(filter, recycling, cursor);
  }
};

// A spatial cache that answers what the test sets and records the searches it ran.
class SpatialCacheDouble final : public ComObject<ISpatialCache> {
 public:
  SpatialCacheDouble() : ComObjectOn(nullptr) {}
  // Both start true, so the cache qualifies until a test turns one of them off.
  VARIANT_BOOL filled = VARIANT_TRUE, inside = VARIANT_TRUE;
  std::vector<VARIANT_BOOL> searches;  // the evaluate-where-clause flag of each
  int empties = 0;

  HRESULT IsFilled(VARIANT_BOOL* answer) override {
    *answer = filled;
    return S_OK;
  }
  // The filter is not looked at; `inside` alone decides, so the tests need no geometry.
  HRESULT IsFilterInside(ISpatialRowFilter*, VARIANT_BOOL* answer) override {
    *answer = inside;
    return S_OK;
  }
  // Succeeds but hands out no cursor. Tests must judge by `searches` whether the cache was asked,
  // since there are no rows to read.
  HRESULT Search(IRowFilter*, VARIANT_BOOL evaluateWhereClause, IRowCursor** cursor) override {
    searches.push_back(evaluateWhereClause);
    *cursor = nullptr;
    return S_OK;
  }
  HRESULT Empty() override {
    ++empties;
    return S_OK;
  }
  // The remaining members have no scripted answer and leave no record; a test that needs one of
  // them has to give it a body first.
  HRESULT SetFeatureClass(IGeometryClass* c) override { return ReturnNotImplemented(c); }
  HRESULT GetExtent(IImportedShape* e) override { return ReturnNotImplemented(e); }
  HRESULT SetExtent(IImportedShape* e) override { return ReturnNotImplemented(e); }
  HRESULT SetExtentFromFilter(ISpatialRowFilter* f) override { return ReturnNotImplemented(f); }
  HRESULT Fill() override { return ReturnNotImplemented(); }
  HRESULT AddFeature(IFeatureRow* f) override { return ReturnNotImplemented(f); }
  HRESULT UpdateFeature(IFeatureRow* f) override { return ReturnNotImplemented(f); }
  HRESULT RemoveFeature(IFeatureRow* f) override { return ReturnNotImplemented(f); }
};

// A row of the provider dressed as a new row: its values and storage are the provider row's; it
// answers IRowSetup and records the new-row flag it was given.
class NewRowDouble final : public test_support::RowForwarder<ComObject<IStoredRow, IRowSetup>> {
 public:
  explicit NewRowDouble(IStoredRow* inner) : RowForwarder(inner) {}
  // Starts false, so a true value can only have come through SetNewRow().
  VARIANT_BOOL isNew = VARIANT_FALSE;
  HRESULT newRowAnswer = S_OK;

  // Keeps the flag even when `newRowAnswer` is a failure, so both the call and its refusal can be
  // checked.
  HRESULT SetNewRow(VARIANT_BOOL flag) override {
    isNew = flag;
    return newRowAnswer;
  }
  HRESULT BindRow(IRowTable* t, LONG i, IMemoryBlobStream* c, IFieldList* f) override {
    return ReturnNotImplemented(t, i, c, f);
  }
  HRESULT ReleaseCellValues() override { return ReturnNotImplemented(); }
  HRESULT GetBoundFields(IFieldList** f) override { return ReturnNotImplemented(f); }
  HRESULT AttachCells(IMemoryBlobStream* c) override { return ReturnNotImplemented(c); }
  HRESULT IsDeleted(VARIANT_BOOL* d) override { return ReturnNotImplemented(d); }
};

// The edit session's storage delegate: the provider's table, whose created rows are stored at once
// and come as NewRowDouble.
class DelegateDouble final : public test_support::TableForwarder<ComObject<IRowTable>> {
 public:
  explicit DelegateDouble(IRowTable* inner) : TableForwarder(inner) {}
  // Holds no reference. It is good only while something else, such as the caller's row pointer or
  // the object cache, keeps the row alive.
  NewRowDouble* lastMade = nullptr;
  // Copied into each row as it is made; changing it affects the rows created afterwards, not those
  // already handed out.
  HRESULT newRowAnswer = S_OK;

  // Inserts a row without values into the inner table, reads it back by its new ID and wraps it.
  // The row is in the database before the caller sees it, and stays there even if the caller then
  // rejects the wrapper.
  HRESULT CreateRow(IStoredRow** row) override {
    InterfacePtr<IStoredRow> made;
    if (HRESULT hr = inner_->GetRow(sqlite_test::Insert(inner_.Get(), {}), made.Reset()); FAILED(hr)) return hr;
    // The wrapper goes to the caller through *row with no further AddRef, so the reference it was
    // created with is the caller's.
    lastMade = NewComObject<NewRowDouble>(made.Get());
    lastMade->newRowAnswer = newRowAnswer;
    *row = lastMade;
    return S_OK;
  }
};

// A VARIANT holding `ids` as VT_ARRAY | VT_I4, destroyed with it.
class IdList {
 public:
  // An empty vector gives a real array of zero elements rather than an empty VARIANT, so the type
  // check on ID lists still passes for it.
  explicit IdList(const std::vector<LONG>& ids) {
    value_.vt = VT_ARRAY | VT_I4;
    value_.parray = SafeArrayCreateVector(VT_I4, 0, ULONG(ids.size()));
    // SafeArrayPutElement takes the index as a pointer to LONG and copies the element, hence the
    // LONG counter and the address of each ID.
    for (LONG i = 0; i < LONG(ids.size()); ++i) SafeArrayPutElement(value_.parray, &i, &ids[size_t(i)]);
  }
  // VT_ARRAY in the type makes VariantClear destroy the array as well.
  ~IdList() { VariantClear(&value_); }
  // A copy would share the array pointer, and both destructors would destroy the same array.
  IdList(const IdList&) = delete;
  IdList& operator=(const IdList&) = delete;
  // The reference is good only while the IdList lives, so the tests keep the list in a named
  // variable across the call.
  const VARIANT& Get() const { return value_; }

 private:
  VARIANT value_{};
};

// The object IDs a cursor hands out, in order.
std::vector<LONG> IdsOf(IRowCursor* cursor) {
  std::vector<LONG> ids;
  InterfacePtr<IStoredRow> row;
  // A null cursor gives an empty list. The loop stops at the first answer that is not S_OK, so the
  // normal end and a failing read look the same here; callers compare the whole list to notice
  // missing rows.
  while (cursor && cursor->NextRow(row.Reset()) == S_OK) {
    // Preset to a value no test expects, so an OID() that writes nothing shows up in the list.
    LONG id = -1;
    EXPECT_EQ(row->OID(&id), S_OK);
    ids.push_back(id);
  }
  return ids;
}

// `table_` is the provider's own table, and `rows_` is the class under test laid over it. Work
// done through `table_` does not appear in Class().searches, so tests can prepare and check data
// there without disturbing the record.
class ObjectClassRowsTest : public sqlite_test::SqliteTest {
 protected:
  void SetUp() override {
    SqliteTest::SetUp();
    table_ = CreateTable(u"PARCELS", MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"NAME", kFieldTypeString, 20}}));
    ASSERT_TRUE(table_);
    // Forty rows reach past the 30-ID switch. The ID is left to the provider and collected in
    // `ids_`; filters such as OBJECTID <= 5, expected to match five rows, count on IDs that run
    // from 1 without gaps.
    for (int i = 0; i < 40; ++i) ids_.push_back(sqlite_test::Insert(table_.Get(), {Variant(), Variant(u"n")}));
    held_.Attach(TestObjectClass::Make<RowsTestClass>(table_.Get(), workspace_.Get(), u"PARCELS", false));
    ASSERT_TRUE(held_);
    InterfacePtr<IFieldList> fields;
    ASSERT_EQ(table_->Fields(fields.Reset()), S_OK);
    // The class needs the field list and the ID field's name before rows are asked for: the name
    // goes into the clauses it builds, and the fields give column types for where clauses
    // evaluated in memory.
    Class().HoldFields(fields.Get());
    Class().SetOidFieldName(u"OBJECTID");
    // The same object as `held_`, asked for its table interface.
    rows_ = As<IRowTable>(held_);
  }

  // The cast is unchecked. It holds because SetUp() puts nothing but a RowsTestClass into `held_`.
  RowsTestClass& Class() { return static_cast<RowsTestClass&>(*held_.Get()); }
  // `n` must not exceed the number of inserted rows, 40, or the range runs past the end of `ids_`.
  std::vector<LONG> FirstIds(size_t n) const { return {ids_.begin(), ids_.begin() + ptrdiff_t(n)}; }

  InterfacePtr<IRowTable> table_;
  std::vector<LONG> ids_;
  InterfacePtr<IDataset> held_;
  InterfacePtr<IRowTable> rows_;
};

// The provider's operations the base calls, as the derived class gives them.
TEST_F(ObjectClassRowsTest, TheDerivedClassGivesTheProvidersStorage) {
  // Calling through this interface reaches the storage operations directly, without the choice
  // between caches, delegate and storage that the calls on `rows_` go through.
  auto io = As<IClassRowIO>(held_);
  LONG count = 0;
  EXPECT_EQ(io->StorageRowCount(nullptr, &count), S_OK);
  EXPECT_EQ(count, 40);
  // No value is put into the buffer, so the inserted row has a null NAME. All the rows of SetUp()
  // are named "n", which makes NAME IS NULL find exactly this one.
  InterfacePtr<IRowValues> buffer;
  EXPECT_EQ(rows_->CreateRowBuffer(buffer.Reset()), S_OK);
  InterfacePtr<IRowCursor> cursor;
  EXPECT_EQ(io->StorageInsert(VARIANT_FALSE, cursor.Reset()), S_OK);
  Variant id;
  EXPECT_EQ(cursor->InsertRow(buffer.Get(), &id), S_OK);
  EXPECT_EQ(io->StorageSearch(Filter(u"NAME IS NULL").Get(), VARIANT_FALSE, cursor.Reset()), S_OK);
  EXPECT_EQ(IdsOf(cursor.Get()), std::vector<LONG>{id.lVal});
  EXPECT_EQ(io->StorageUpdate(nullptr, VARIANT_TRUE, cursor.Reset()), S_OK);

  // The default road creates a row through a buffer and an insert cursor, then fetches it.
  InterfacePtr<IStoredRow> made;
  ASSERT_EQ(io->CreateRowDirect(made.Reset()), S_OK);
  LONG madeId = 0;
  EXPECT_EQ(made->OID(&madeId), S_OK);
  EXPECT_EQ(io->StorageRowCount(nullptr, &count), S_OK);
  // 40 rows from SetUp(), one from the insert cursor and one from CreateRowDirect().
  EXPECT_EQ(count, 42);
  // The last recorded search is the fetch by ID that ends CreateRowDirect(), so the new row came
  // back through StorageSearch().
  EXPECT_EQ(Class().searches.back().where, u"\"OBJECTID\" = " + sqlite_test::Wide(std::to_string(madeId)));
}

TEST_F(ObjectClassRowsTest, GetRowFindsByDelimitedIdAndMissesQuietly) {
  InterfacePtr<IStoredRow> row;
  // With IDs counted from 1, ids_[2] is 3 and the expected clause is "OBJECTID" = 3, the name in
  // double quotes and the number bare.
  ASSERT_EQ(rows_->GetRow(ids_[2], row.Reset()), S_OK);
  LONG id = 0;
  EXPECT_EQ(row->OID(&id), S_OK);
  EXPECT_EQ(id, ids_[2]);
  EXPECT_EQ(Class().searches.back().where, u"\"OBJECTID\" = " + sqlite_test::Wide(std::to_string(ids_[2])));

  // Empties the thread's error record, so whatever LastErrorRecord() returns below was left by the
  // missed fetch.
  SetErrorInfo(0, nullptr);
  // No row has this ID. `row` still holds the row found above, so the check after it also shows
  // that a miss leaves the caller with null rather than the old row.
  EXPECT_EQ(rows_->GetRow(9999, row.Reset()), kRowNotFound);
  EXPECT_FALSE(row);
  EXPECT_EQ(LastErrorRecord().first, S_OK);  // nothing reported
  EXPECT_EQ(rows_->GetRow(1, nullptr), E_POINTER);

  // A field name holding the delimiter stays one identifier.
  Class().SetOidFieldName(u"OBJ\"ECTID");
  // No column has this name, so the provider refuses the search. The clause was recorded before
  // that, and shows the inner quote doubled: OBJ"ECTID becomes "OBJ""ECTID".
  EXPECT_TRUE(FAILED(rows_->GetRow(ids_[0], row.Reset())));
  EXPECT_EQ(Class().searches.back().where, u"\"OBJ\"\"ECTID\" = " + sqlite_test::Wide(std::to_string(ids_[0])));
}

TEST_F(ObjectClassRowsTest, IdListsUpToThirtyAreOneClauseLongerOnesASelection) {
  // 0 is the empty list, 30 the last length that goes into one clause, 31 the first that goes
  // through a selection, and 40 every row of the table.
  for (size_t n : {size_t(0), size_t(2), size_t(30), size_t(31), size_t(40)}) {
    SCOPED_TRACE(n);
    Class().searches.clear();
    IdList list(FirstIds(n));
    InterfacePtr<IRowCursor> cursor;
    ASSERT_EQ(rows_->GetRows(list.Get(), VARIANT_FALSE, cursor.Reset()), S_OK);
    EXPECT_EQ(IdsOf(cursor.Get()), FirstIds(n));
    // How many searches the selection road makes is left open. Only the form is checked: no
    // recorded clause may contain an IN list starting with the first ID.
    if (n > 30) {  // through the selection: no list of the IDs in any clause
      for (const auto& search : Class().searches)
        EXPECT_EQ(search.where.find(u"IN ( " + sqlite_test::Wide(std::to_string(ids_[0]))), std::u16string::npos);
      continue;
    }
    ASSERT_EQ(Class().searches.size(), 1u);
    // For n = 2 and IDs 1 and 2 the loop builds "OBJECTID" IN ( 1, 2 ), with the spaces inside the
    // brackets being part of the expected text.
    std::u16string expected = u"\"OBJECTID\" IN ( ";
    for (size_t i = 0; i < n; ++i)
      expected += (i ? u", " : u"") + sqlite_test::Wide(std::to_string(ids_[i]));
    // An empty list still goes to the storage, as IN with nothing between the brackets. SQLite
    // accepts that and matches no row, so the caller gets an empty cursor and not an error.
    EXPECT_EQ(Class().searches[0].where, n ? expected + u" )" : u"\"OBJECTID\" IN (  )");
  }
}

TEST_F(ObjectClassRowsTest, IdListsOfAnyOtherTypeAreRefusedBeforeAnyRead) {
  // A single LONG has the right element type but is no array.
  Variant single(LONG(1));
  InterfacePtr<IRowCursor> cursor;
  EXPECT_EQ(rows_->GetRows(single, VARIANT_FALSE, cursor.Reset()), E_INVALIDARG);
  // The opposite case: an array, but of strings. The check therefore has to look at the element
  // type and not only at VT_ARRAY.
  VARIANT texts{};
  texts.vt = VT_ARRAY | VT_BSTR;
  texts.parray = SafeArrayCreateVector(VT_BSTR, 0, 2);
  EXPECT_EQ(rows_->GetRows(texts, VARIANT_FALSE, cursor.Reset()), E_INVALIDARG);
  EXPECT_EQ(As<IRowsById>(held_)->GetRowsProjected(texts, VARIANT_FALSE, nullptr, cursor.Reset()), E_INVALIDARG);
  VariantClear(&texts);
  EXPECT_FALSE(cursor);
  // No search was recorded, so all three refusals came before the storage was touched.
  EXPECT_TRUE(Class().searches.empty());
  // A valid list, so the missing cursor pointer is the only thing left to refuse.
  IdList list({1});
  EXPECT_EQ(rows_->GetRows(list.Get(), VARIANT_FALSE, nullptr), E_POINTER);
}

TEST_F(ObjectClassRowsTest, CachedRowsAreServedFromTheObjectCacheWhenAllAreThere) {
  Class().SetModes(true, false);
  ASSERT_EQ(Class().ResetClassCaches(), S_OK);
  auto cache = As<IClassObjectCache>(held_);
  // Keeps the cached rows alive for the whole test, so the pointer comparison below is between
  // live objects.
  std::vector<InterfacePtr<IStoredRow>> cached;
  for (LONG id : FirstIds(3)) {
    cached.emplace_back();
    // Fetched from the provider's table, not through the class, so filling the cache does not go
    // through the road under test.
    ASSERT_EQ(table_->GetRow(id, cached.back().Reset()), S_OK);
    ASSERT_EQ(cache->AddCachedRow(id, cached.back().Get()), S_OK);
  }
  Class().searches.clear();
  InterfacePtr<IStoredRow> row;
  ASSERT_EQ(rows_->GetRow(ids_[1], row.Reset()), S_OK);
  // Compares the objects and not just the IDs: a row fetched anew with the same ID would fail
  // here.
  EXPECT_EQ(row.Get(), cached[1].Get());

  IdList all(FirstIds(3));
  InterfacePtr<IRowCursor> cursor;
  ASSERT_EQ(rows_->GetRows(all.Get(), VARIANT_FALSE, cursor.Reset()), S_OK);
  EXPECT_EQ(IdsOf(cursor.Get()).size(), 3u);
  EXPECT_TRUE(Class().searches.empty());  // the storage was never asked

  // Three of these rows are cached and the fourth is not. One missing row is enough to send the
  // whole list to the storage, so one search names all four IDs; the result is not put together
  // from cache and storage.
  IdList oneMore(FirstIds(4));
  ASSERT_EQ(rows_->GetRows(oneMore.Get(), VARIANT_FALSE, cursor.Reset()), S_OK);
  EXPECT_EQ(IdsOf(cursor.Get()), FirstIds(4));
  EXPECT_EQ(Class().searches.size(), 1u);  // the whole list went to the storage
}

TEST_F(ObjectClassRowsTest, NonRecyclingSearchesWhileCachingAskForAllFields) {
  // Only the write cache is on here, which is enough to widen the sub-fields. With both modes off,
  // at the end of the test, the same search goes through as asked.
  Class().SetModes(false, true);
  auto named = Filter(u"NAME = 'n'", u"NAME");
  InterfacePtr<IRowCursor> cursor;
  ASSERT_EQ(rows_->Search(named.Get(), VARIANT_FALSE, cursor.Reset()), S_OK);
  // The caller asked for NAME alone and the storage was asked for every field. The where clause is
  // kept, and the widening is done without touching the caller's filter, as the next checks show.
  EXPECT_EQ(Class().searches.back().subFields, u"*");
  EXPECT_EQ(Class().searches.back().where, u"NAME = 'n'");
  BString subFields;
  EXPECT_EQ(named->SubFields(&subFields), S_OK);
  EXPECT_EQ(std::u16string_view(subFields), u"NAME");  // the caller's filter is unchanged

  ASSERT_EQ(rows_->Search(named.Get(), VARIANT_TRUE, cursor.Reset()), S_OK);
  EXPECT_EQ(Class().searches.back().subFields, u"NAME");  // recycling: as asked
  Class().SetModes(false, false);
  ASSERT_EQ(rows_->Search(named.Get(), VARIANT_FALSE, cursor.Reset()), S_OK);
  EXPECT_EQ(Class().searches.back().subFields, u"NAME");
}

// The cache is asked only if the filter is spatial, the cache is filled, the filter lies inside
// it, and the where clause is either empty or can be evaluated in memory. Each step breaks one
// condition and checks that the cache's search count stands still.
TEST_F(ObjectClassRowsTest, TheSpatialCacheAnswersOnlyQualifyingSpatialFilters) {
  // The raw pointer stays for reading the double's records; the reference itself belongs to
  // `cache`.
  auto* cacheDouble = NewComObject<SpatialCacheDouble>();
  InterfacePtr<ISpatialCache> cache;
  cache.Attach(cacheDouble);
  Class().SetSpatialCache(cache.Get());
  auto spatial = Create<IRowFilter>(CLSID_SpatialFilter);
  InterfacePtr<IRowCursor> cursor;

  // A plain attribute filter and a missing filter both pass the cache by, although it is filled
  // and covers everything.
  ASSERT_EQ(rows_->Search(Filter(u"").Get(), VARIANT_FALSE, cursor.Reset()), S_OK);  // not spatial
  ASSERT_EQ(rows_->Search(nullptr, VARIANT_FALSE, cursor.Reset()), S_OK);
  EXPECT_TRUE(cacheDouble->searches.empty());

  ASSERT_EQ(rows_->Search(spatial.Get(), VARIANT_FALSE, cursor.Reset()), S_OK);
  // Without a where clause the cache is told that it has none to evaluate.
  EXPECT_EQ(cacheDouble->searches, std::vector<VARIANT_BOOL>{VARIANT_FALSE});

  // A where clause needs an in-memory query option, and then one the evaluator accepts.
  ASSERT_EQ(spatial->SetWhereClause(BString(u"NAME = 'n'")), S_OK);
  // The two non-spatial searches above are already on the list, so the next check compares with
  // this size instead of a fixed number.
  const size_t storageSearches = Class().searches.size();
  ASSERT_EQ(rows_->Search(spatial.Get(), VARIANT_FALSE, cursor.Reset()), S_OK);
  EXPECT_EQ(Class().searches.size(), storageSearches + 1);
  Class().SetQueryOptions(1);
  ASSERT_EQ(rows_->Search(spatial.Get(), VARIANT_FALSE, cursor.Reset()), S_OK);
  // With a query option set the cache is asked again, and now has to apply the where clause
  // itself.
  EXPECT_EQ(cacheDouble->searches.back(), VARIANT_TRUE);
  // A clause that needs its columns' types: the class's fields give them, or the storage answers.
  ASSERT_EQ(spatial->SetWhereClause(BString(u"NAME LIKE NAME")), S_OK);
  ASSERT_EQ(rows_->Search(spatial.Get(), VARIANT_FALSE, cursor.Reset()), S_OK);
  // The third cache search: one without a clause, one with the equality and one with LIKE between
  // two columns.
  EXPECT_EQ(cacheDouble->searches.size(), 3u);
  ASSERT_EQ(spatial->SetWhereClause(BString(u"NOSUCH LIKE NAME")), S_OK);
  // NOSUCH is no field of the class, so its type cannot be found and the search falls back to the
  // storage, which fails on the unknown column. The cache's count staying at 3 shows that it was
  // not tried.
  EXPECT_TRUE(FAILED(rows_->Search(spatial.Get(), VARIANT_FALSE, cursor.Reset())));  // the storage's answer
  EXPECT_EQ(cacheDouble->searches.size(), 3u);

  // Not filled, or not covering the filter: the storage.
  ASSERT_EQ(spatial->SetWhereClause(BString(u"")), S_OK);
  // The clause is empty again, so from here only `inside` and `filled` decide, and they are turned
  // off one at a time.
  cacheDouble->inside = VARIANT_FALSE;
  ASSERT_EQ(rows_->Search(spatial.Get(), VARIANT_FALSE, cursor.Reset()), S_OK);
  cacheDouble->inside = VARIANT_TRUE;
  cacheDouble->filled = VARIANT_FALSE;
  ASSERT_EQ(rows_->Search(spatial.Get(), VARIANT_FALSE, cursor.Reset()), S_OK);
  EXPECT_EQ(cacheDouble->searches.size(), 3u);

  Class().SetFeatureClass(true);  // the link is a feature class's
  // Preset to true, so the false answer must have been written. It comes from the double, whose
  // `filled` was turned off above.
  VARIANT_BOOL filled = VARIANT_TRUE;
  EXPECT_EQ(As<IClassSearchImpl>(held_)->SpatialCacheFilled(&filled), S_OK);
  EXPECT_EQ(filled, VARIANT_FALSE);
  EXPECT_EQ(As<ISpatialCacheLink>(held_)->EmptySpatialCache(), S_OK);
  EXPECT_EQ(cacheDouble->empties, 1);
  Class().SetSpatialCache(nullptr);
  // A class without a cache answers S_FALSE: nothing to do, but no failure. Refilling does the
  // same, even with a null argument.
  EXPECT_EQ(As<ISpatialCacheLink>(held_)->EmptySpatialCache(), S_FALSE);
  EXPECT_EQ(As<ISpatialCacheLink>(held_)->RefillSpatialCache(nullptr), S_FALSE);
}

TEST_F(ObjectClassRowsTest, TheStorageDelegateReplacesTheProvidersCursors) {
  // The delegate is the very table the class lies over, so the rows are the same on either road.
  // Only the empty search record shows that the class's own storage was passed by.
  Class().SetDelegate(table_.Get());
  InterfacePtr<IStoredRow> row;
  ASSERT_EQ(rows_->GetRow(ids_[0], row.Reset()), S_OK);
  InterfacePtr<IRowCursor> cursor;
  ASSERT_EQ(rows_->Search(nullptr, VARIANT_TRUE, cursor.Reset()), S_OK);
  EXPECT_EQ(IdsOf(cursor.Get()).size(), 40u);
  EXPECT_TRUE(Class().searches.empty());
}

TEST_F(ObjectClassRowsTest, RowsAreCountedByTheStorageOrBySearchingWhileCached) {
  LONG count = 0;
  EXPECT_EQ(rows_->RowCount(Filter(u"OBJECTID <= 5").Get(), &count), S_OK);
  EXPECT_EQ(count, 5);
  EXPECT_EQ(Class().counts, 1);
  // From here the rows are counted by running a search and going through its cursor, not by
  // StorageRowCount().
  Class().SetModes(true, false);
  EXPECT_EQ(rows_->RowCount(Filter(u"OBJECTID <= 5").Get(), &count), S_OK);
  EXPECT_EQ(count, 5);
  // The counting search asks for the ID field alone, delimited like the names in the clauses.
  EXPECT_EQ(Class().searches.back().subFields, u"\"OBJECTID\"");
  EXPECT_EQ(rows_->RowCount(nullptr, &count), S_OK);
  EXPECT_EQ(count, 40);
  // Still the one call from before the mode was switched on; neither cached count reached
  // StorageRowCount().
  EXPECT_EQ(Class().counts, 1);
  EXPECT_EQ(rows_->RowCount(nullptr, nullptr), E_POINTER);
}

TEST_F(ObjectClassRowsTest, CreatedRowsAreMarkedNewAndCachedInAnEditSession) {
  InterfacePtr<IRowTable> delegate;
  delegate.Attach(NewComObject<DelegateDouble>(table_.Get()));
  // The double stays reachable by its own type for `lastMade` and `newRowAnswer`. The cast holds
  // because the line above puts a DelegateDouble there.
  auto& maker = static_cast<DelegateDouble&>(*delegate.Get());
  Class().SetDelegate(delegate.Get());
  Class().SetModes(true, false);
  ASSERT_EQ(Class().ResetClassCaches(), S_OK);
  // The same setting makes CreateRow() refuse in
  // ClassesNeedingAnEditSessionRefuseWritesOutsideOne; here the delegate and the cached mode are
  // set first.
  Class().SetBehaviour(false, true);  // allowed: the class is in an edit session

  InterfacePtr<IStoredRow> row;
  ASSERT_EQ(rows_->CreateRow(row.Reset()), S_OK);
  EXPECT_EQ(row.Get(), static_cast<IStoredRow*>(maker.lastMade));
  EXPECT_EQ(maker.lastMade->isNew, VARIANT_TRUE);
  LONG id = 0;
  ASSERT_EQ(row->OID(&id), S_OK);
  InterfacePtr<IUnknown> cached;
  EXPECT_EQ(As<IClassObjectCache>(held_)->FindCachedRow(id, cached.Reset()), S_OK);
  // The cache hands out IUnknown. Pointers to different interfaces of one object can differ, so it
  // is asked for IStoredRow before the two are compared.
  EXPECT_EQ(As<IStoredRow>(cached).Get(), row.Get());
  InterfacePtr<IStoredRow> fetched;
  ASSERT_EQ(rows_->GetRow(id, fetched.Reset()), S_OK);
  EXPECT_EQ(fetched.Get(), row.Get());  // from the object cache

  // A row whose new-row flag cannot be set is not handed out.
  maker.newRowAnswer = E_UNEXPECTED;
  // The delegate has already inserted the row when SetNewRow() fails, so the refusal concerns only
  // what the caller gets. `row` held the earlier row and must come back null.
  EXPECT_EQ(rows_->CreateRow(row.Reset()), E_UNEXPECTED);
  EXPECT_FALSE(row);
}

TEST_F(ObjectClassRowsTest, TheSupportingOperationsOfTheRowRoads) {
  // A row that is no feature is handed out unprojected, whatever the spatial reference.
  auto byId = As<IRowsById>(held_);
  auto reference = Create<ISpatialReference>(CLSID_SpatialReference);
  InterfacePtr<IStoredRow> row;
  ASSERT_EQ(byId->GetRowProjected(ids_[3], reference.Get(), row.Reset()), S_OK);
  EXPECT_TRUE(row);
  // A missing row gives the same code as GetRow(), so the projection step does not hide the miss.
  EXPECT_EQ(byId->GetRowProjected(9999, reference.Get(), row.Reset()), kRowNotFound);
  EXPECT_EQ(byId->GetRowProjected(ids_[3], nullptr, nullptr), E_POINTER);

  // Loading features into a spatial cache: refused lists, a class without a cache.
  auto search = As<IClassSearchImpl>(held_);
  EXPECT_EQ(search->LoadFeaturesIntoCache(Variant(LONG(1))), E_INVALIDARG);
  IdList list(FirstIds(2));
  // The list is valid, but the class has no spatial cache to load into. The empty list below
  // succeeds all the same, because it leaves nothing to load.
  EXPECT_EQ(search->LoadFeaturesIntoCache(list.Get()), E_FAIL);
  IdList none({});
  EXPECT_EQ(search->LoadFeaturesIntoCache(none.Get()), S_OK);
  EXPECT_EQ(search->SearchStorage(nullptr, VARIANT_FALSE, nullptr), E_POINTER);

  // The derived class's reference is kept counted and handed out with a reference.
  auto io = As<IClassRowIO>(held_);
  InterfacePtr<IUnknown> kept;
  EXPECT_EQ(io->DerivedClassReference(kept.Reset()), S_OK);
  // Before a reference is set the call succeeds with null, so callers must test the pointer and
  // not only the result.
  EXPECT_FALSE(kept);
  EXPECT_EQ(io->SetDerivedClassReference(table_.Get()), S_OK);
  EXPECT_EQ(io->DerivedClassReference(kept.Reset()), S_OK);
  EXPECT_EQ(kept.Get(), static_cast<IUnknown*>(table_.Get()));
  EXPECT_EQ(io->SetDerivedClassReference(nullptr), S_OK);
  EXPECT_EQ(io->DerivedClassReference(nullptr), E_POINTER);
}

TEST_F(ObjectClassRowsTest, ClassesNeedingAnEditSessionRefuseWritesOutsideOne) {
  Class().SetBehaviour(false, true);
  // Clears what earlier calls may have left, so the record read below belongs to the refused
  // CreateRow().
  SetErrorInfo(0, nullptr);
  InterfacePtr<IStoredRow> row;
  EXPECT_EQ(rows_->CreateRow(row.Reset()), kEditSessionRequired);
  auto [code, iid] = LastErrorRecord();
  EXPECT_EQ(code, kEditSessionRequired);
  // The refusal is reported under the schema interface, not under IRowTable through which the call
  // came.
  EXPECT_EQ(iid, IID_IObjectClassSchema);
  InterfacePtr<IRowCursor> cursor;
  EXPECT_EQ(rows_->Update(nullptr, VARIANT_TRUE, cursor.Reset()), kEditSessionRequired);
  EXPECT_EQ(rows_->Insert(VARIANT_FALSE, cursor.Reset()), kEditSessionRequired);
  LastErrorRecord();
  LONG count = 0;
  // Reading needs no edit session: the same class that refuses all three writes still counts its
  // rows.
  EXPECT_EQ(rows_->RowCount(nullptr, &count), S_OK);
  EXPECT_EQ(count, 40);  // nothing was created
}

TEST_F(ObjectClassRowsTest, ClassesWithCustomBehaviourWriteThroughObjectCursors) {
  Class().SetBehaviour(true, false);
  InterfacePtr<IRowCursor> cursor;
  ASSERT_EQ(rows_->Update(nullptr, VARIANT_TRUE, cursor.Reset()), S_OK);
  // Only the presence of this interface is checked; it tells an object cursor from the provider's
  // own.
  EXPECT_TRUE(As<IObjectCursorInit>(cursor));
  ASSERT_EQ(rows_->Insert(VARIANT_FALSE, cursor.Reset()), S_OK);
  EXPECT_TRUE(As<IObjectCursorInit>(cursor));

  // Removes IDs 1 to 5 through the class; the count is then taken from the provider's table, 40 -
  // 5 = 35.
  ASSERT_EQ(rows_->DeleteSearchedRows(Filter(u"OBJECTID <= 5").Get()), S_OK);
  LONG count = 0;
  EXPECT_EQ(table_->RowCount(nullptr, &count), S_OK);
  EXPECT_EQ(count, 35);
  InterfacePtr<IRowValues> buffer;
  ASSERT_EQ(rows_->CreateRowBuffer(buffer.Reset()), S_OK);
  // Index 1 is NAME; index 0 is the ID field, which is left alone.
  ASSERT_EQ(buffer->PutValue(1, Variant(u"renamed")), S_OK);
  ASSERT_EQ(rows_->UpdateSearchedRows(Filter(u"OBJECTID <= 8").Get(), buffer.Get()), S_OK);
  // The filter covers IDs 1 to 8, but 1 to 5 are gone, so only 6, 7 and 8 are renamed.
  EXPECT_EQ(sqlite_test::Ids(table_.Get(), Filter(u"NAME = 'renamed'").Get()).size(), 3u);
  EXPECT_EQ(rows_->UpdateSearchedRows(nullptr, nullptr), E_POINTER);
}

TEST_F(ObjectClassRowsTest, ASelectionIsMadeOverTheClass) {
  InterfacePtr<IObjectIdSelection> selection;
  // Goes through the class, so the selection is made over `rows_` and not over the provider's
  // table. The filter matches IDs 1 to 4.
  ASSERT_EQ(rows_->Select(Filter(u"OBJECTID <= 4").Get(), kSelectionTypeIds, kSelectionOptionAll, nullptr,
                          selection.Reset()),
            S_OK);
  LONG count = 0;
  EXPECT_EQ(selection->Count(&count), S_OK);
  EXPECT_EQ(count, 4);
  EXPECT_EQ(rows_->Select(nullptr, 1, 1, nullptr, nullptr), E_POINTER);
}

}  // namespace
}  // namespace classes_test
