// The object cache of a class (levels, reference probing, checked against a model of levels under
// random operations), its tolerant field look-ups, the feature-typed wrappers of the row operations
// and the shape-field helpers. Over tables of the SQLite provider; the rows cached are the
// provider's rows.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <vector>

#include "com/error_codes.h"
#include "com/object_base.h"
#include "ole/error_records.h"
#include "ole/safearray.h"
#include "test_object_class.h"
#include "test_support/sqlite_fixture.h"
#include "wendle/object_set.h"

namespace classes_test {
namespace {

using sqlite_test::As;
using sqlite_test::Create;
using sqlite_test::Filter;
using sqlite_test::MakeFields;
using sqlite_test::Point;

// The test class with the row operations of the base answered by the provider's table (so that
// the wrappers are seen alone), the notified writes recorded, and the cache's state in reach.
class CacheTestClass final : public TestObjectClass {
 public:
  using TestObjectClass::TestObjectClass;

  // Either flag is enough for levels to be opened and for the clean-up to work; with both off,
  // OpenCacheLevel gives no level and DropUnreferencedCachedRows answers S_FALSE.
  void SetModes(bool cached, bool writeCache) {
    cachedMode = cached;
    writeCacheOn = writeCache;
  }
  // Opens the way for SetOidFieldName, which is refused while this is off.
  void BypassSchemaLocks(bool bypassed) { schemaLocksBypassed = bypassed; }
  // Counts closed levels too until a clean-up removes them, and includes level 0, so a new class
  // answers 1.
  LONG Levels() const { return cacheLevelCount; }
  LONG OidField() const { return oidFieldIndex; }
  std::u16string OidFieldNameText() const { return std::u16string(oidFieldName.View()); }

  // The row operations, the provider's table's.
  HRESULT FindField(BSTR name, LONG* position) override { return table_->FindField(name, position); }
  HRESULT Fields(IFieldList** list) override { return table_->Fields(list); }
  HRESULT CreateRow(IStoredRow** row) override { return table_->CreateRow(row); }
  HRESULT GetRow(LONG oid, IStoredRow** row) override { return table_->GetRow(oid, row); }
  HRESULT GetRows(VARIANT oids, VARIANT_BOOL recycling, IRowCursor** cursor) override {
    return table_->GetRows(oids, recycling, cursor);
  }
  HRESULT RowCount(IRowFilter* filter, LONG* count) override { return table_->RowCount(filter, count); }
  HRESULT Search(IRowFilter* filter, VARIANT_BOOL recycling, IRowCursor** cursor) override {
    return table_->Search(filter, recycling, cursor);
  }
  HRESULT Update(IRowFilter* filter, VARIANT_BOOL recycling, IRowCursor** cursor) override {
    return table_->Update(filter, recycling, cursor);
  }
  HRESULT Insert(VARIANT_BOOL useBuffering, IRowCursor** cursor) override { return table_->Insert(useBuffering, cursor); }
  // The spatial reference is ignored, here and for the list below: the tests look at how the
  // wrapper passes rows on and not at projection.
  HRESULT GetRowProjected(LONG oid, ISpatialReference*, IStoredRow** row) override { return table_->GetRow(oid, row); }
  HRESULT GetRowsProjected(VARIANT oids, VARIANT_BOOL recycling, ISpatialReference*, IRowCursor** cursor) override {
    return table_->GetRows(oids, recycling, cursor);
  }
  // Looks the field up by name, so over a table without SHAPE it gives a failure for the shape
  // helpers to pass on, as the last test needs.
  HRESULT ShapeFieldIndex(LONG* index) override { return table_->FindField(BString(u"SHAPE"), index); }

  // The writes the wrappers pass on: what each received.
  HRESULT NotifiedStoreRow(IStoredRow* row) override { return Record(u"store row", row); }
  HRESULT NotifiedStoreSet(IObjectSet* rows) override { return Record(u"store set", rows); }
  HRESULT NotifiedDeleteRow(IStoredRow* row) override { return Record(u"delete row", row); }
  HRESULT NotifiedDeleteSet(IObjectSet* rows) override { return Record(u"delete set", rows); }
  // One call leaves two entries, the buffer first and then the filter; the expected list in the
  // write test follows that order.
  HRESULT UpdateSearchedRows(IRowFilter* filter, IRowValues* buffer) override {
    Record(u"update searched", buffer);
    return Record(u"filter", filter);
  }
  HRESULT DeleteSearchedRows(IRowFilter* filter) override { return Record(u"delete searched", filter); }

  // Bare addresses that keep nothing alive, good for comparison only while the test holds the
  // objects. Each is the address of the interface the override received, so the expected side must
  // use the same interface type.
  std::vector<std::pair<std::u16string, const void*>> received;

 private:
  HRESULT Record(const char16_t* what, const void* argument) {
    received.emplace_back(what, argument);
    return S_OK;
  }
};

class ObjectCacheTest : public sqlite_test::SqliteTest {
 protected:
  void SetUp() override {
    SqliteTest::SetUp();
    // The order fixes the field positions the tests count on: OBJECTID 0, NAME 1, SHAPE 2, CODE 3.
    table_ = CreateTable(u"PARCELS", MakeFields({{u"OBJECTID", kFieldTypeOID},
                                                 {u"NAME", kFieldTypeString, 20},
                                                 {u"SHAPE", kFieldTypeGeometry},
                                                 {u"CODE", kFieldTypeInteger}}));
    ASSERT_TRUE(table_);
    for (int i = 0; i < 4; ++i) ids_.push_back(sqlite_test::Insert(table_.Get(), {Variant(), Variant(u"n")}));
    // Attach takes over the reference that Make returns without adding another, so held_ is the
    // owner and the object ends with it.
    held_.Attach(TestObjectClass::Make<CacheTestClass>(table_.Get(), workspace_.Get(), u"PARCELS", true));
    ASSERT_TRUE(held_);
    InterfacePtr<IFieldList> fields;
    ASSERT_EQ(table_->Fields(fields.Reset()), S_OK);
    // The class gets the table's own field list, so the positions it finds are those of the table.
    Class().HoldFields(fields.Get());
    cache_ = As<IClassObjectCache>(held_);
  }

  // Valid because SetUp puts a CacheTestClass into held_; it opens the test's switches and the
  // members that no interface offers.
  CacheTestClass& Class() { return static_cast<CacheTestClass&>(*held_.Get()); }

  // A row of the table, fetched afresh (a new object each time).
  InterfacePtr<IUnknown> Row(LONG oid) {
    InterfacePtr<IStoredRow> row;
    EXPECT_EQ(table_->GetRow(oid, row.Reset()), S_OK);
    // Asking for IUnknown gives the one address by which COM identifies an object, so comparing
    // these pointers compares objects.
    return As<IUnknown>(row);
  }

  // The cached object of `oid` (null when none), found from the first level.
  InterfacePtr<IUnknown> Cached(LONG oid) {
    InterfacePtr<IUnknown> row;
    // A miss is also acceptable here, so only a null-output complaint is ruled out; callers tell a
    // miss by the null result.
    EXPECT_NE(cache_->FindCachedRow(oid, row.Reset()), E_POINTER);
    return row;
  }

  // For use only while one of the two modes is on; otherwise the call succeeds with no level and
  // the check here fails.
  InterfacePtr<IObjectSetByClass> OpenLevel() {
    InterfacePtr<IObjectSetByClass> level;
    EXPECT_EQ(cache_->OpenCacheLevel(level.Reset()), S_OK);
    EXPECT_TRUE(level);
    return level;
  }

  InterfacePtr<IRowTable> table_;
  std::vector<LONG> ids_;
  InterfacePtr<IDataset> held_;
  InterfacePtr<IClassObjectCache> cache_;
};

TEST_F(ObjectCacheTest, LevelsAreOpenedOnlyWhileCachingAndSearchedLowestFirst) {
  InterfacePtr<IObjectSetByClass> level;
  // With both modes off the call succeeds but hands out nothing, so a caller must test the level
  // and not the code. Level 0 exists regardless, hence the count of 1.
  EXPECT_EQ(cache_->OpenCacheLevel(level.Reset()), S_OK);
  EXPECT_FALSE(level);
  EXPECT_EQ(Class().Levels(), 1);

  for (auto [cached, writeCache] : {std::pair{true, false}, std::pair{false, true}}) {
    Class().SetModes(cached, writeCache);
    level = OpenLevel();
    // Two separate objects for the same row, one for each level, so that the pointer returned
    // tells which level answered.
    InterfacePtr<IUnknown> inZero = Row(ids_[0]), inLevel = Row(ids_[0]);
    EXPECT_EQ(level->Add(ids_[0], inLevel.Get()), S_OK);
    EXPECT_EQ(cache_->AddCachedRow(ids_[0], inZero.Get()), S_OK);
    EXPECT_EQ(Cached(ids_[0]).Get(), inZero.Get());  // level 0 first
    InterfacePtr<IUnknown> elsewhere;
    // A null level means that none is skipped, so the search runs from level 0 as usual.
    EXPECT_EQ(cache_->FindCachedRowElsewhere(nullptr, ids_[0], elsewhere.Reset()), S_OK);
    EXPECT_EQ(elsewhere.Get(), inZero.Get());
    // Row 1 is in no level. The output still held the object found before, so the null afterwards
    // shows that a miss clears it.
    EXPECT_EQ(cache_->FindCachedRowElsewhere(level.Get(), ids_[1], elsewhere.Reset()), S_FALSE);
    EXPECT_FALSE(elsewhere);

    // A second add of one ID replaces the object and says so; a remove takes it from every level.
    EXPECT_EQ(cache_->AddCachedRow(ids_[0], inLevel.Get()), E_FAIL);
    EXPECT_EQ(Cached(ids_[0]).Get(), inLevel.Get());
    // The row was in level 0 and in the opened level; one call clears both, so the same call again
    // finds nothing and answers S_FALSE.
    EXPECT_EQ(cache_->RemoveCachedRow(ids_[0], nullptr), S_OK);
    EXPECT_FALSE(Cached(ids_[0]));
    EXPECT_EQ(cache_->RemoveCachedRow(ids_[0], nullptr), S_FALSE);
    EXPECT_EQ(cache_->CloseCacheLevel(level.Get()), S_OK);
    // Returns the class to its starting state, so that the pass with the other flag does not
    // inherit entries.
    Class().ResetClassCaches();
  }
}

TEST_F(ObjectCacheTest, ClosingALevelKeepsInLevelZeroOnlyTheRowsSomeoneElseHolds) {
  Class().SetModes(true, false);
  InterfacePtr<IObjectSetByClass> level = OpenLevel();
  InterfacePtr<IUnknown> kept = Row(ids_[1]);
  EXPECT_EQ(level->Add(ids_[1], kept.Get()), S_OK);
  // The temporary reference ends with this statement, leaving the level as the row's sole owner;
  // that is what makes it disposable when the level closes.
  EXPECT_EQ(level->Add(ids_[2], Row(ids_[2]).Get()), S_OK);  // only the level holds it
  EXPECT_EQ(Class().Levels(), 2);

  // Closing sorts the level's rows by whether anyone else holds them: the held one moves to level
  // 0 and can still be found, the other is released, and the level itself is left empty.
  EXPECT_EQ(cache_->CloseCacheLevel(level.Get()), S_OK);
  EXPECT_EQ(Cached(ids_[1]).Get(), kept.Get());
  EXPECT_FALSE(Cached(ids_[2]));
  LONG left = -1;
  // The test's reference keeps the closed level usable, so its emptiness can be checked directly.
  EXPECT_EQ(level->Count(&left), S_OK);
  EXPECT_EQ(left, 0);
  // The closed level is refused a second time and leaves its entry until the next clean-up.
  EXPECT_EQ(cache_->CloseCacheLevel(level.Get()), E_FAIL);
  EXPECT_EQ(cache_->CloseCacheLevel(nullptr), E_FAIL);
  EXPECT_EQ(Class().Levels(), 2);
  EXPECT_EQ(Class().DropUnreferencedCachedRows(), S_OK);
  EXPECT_EQ(Class().Levels(), 1);

  // A level of another class is not one of this class's.
  InterfacePtr<IDataset> other;
  // The second class stands over the same table under the same name, so the refusal below shows
  // that a level belongs to the class object and not to the table.
  other.Attach(TestObjectClass::Make<CacheTestClass>(table_.Get(), workspace_.Get(), u"PARCELS", true));
  static_cast<CacheTestClass&>(*other.Get()).SetModes(true, false);
  InterfacePtr<IObjectSetByClass> foreign;
  EXPECT_EQ(As<IClassObjectCache>(other)->OpenCacheLevel(foreign.Reset()), S_OK);
  EXPECT_EQ(cache_->CloseCacheLevel(foreign.Get()), E_FAIL);

  // Takes away level 0 as well. From here a close answers S_FALSE instead of E_FAIL, and adding a
  // row is E_UNEXPECTED because there is no level to put it in, until PushCacheLevel is called.
  Class().ClearCacheLevels();
  EXPECT_EQ(cache_->CloseCacheLevel(foreign.Get()), S_FALSE);
  EXPECT_EQ(cache_->AddCachedRow(ids_[0], kept.Get()), E_UNEXPECTED);
  EXPECT_EQ(Class().PushCacheLevel(), S_OK);
}

TEST_F(ObjectCacheTest, ProbingKeepsARowACallerHoldsAndDropsItOnceReleased) {
  InterfacePtr<IUnknown> row = Row(ids_[3]);
  EXPECT_EQ(cache_->AddCachedRow(ids_[3], row.Get()), S_OK);
  EXPECT_EQ(Class().DropUnreferencedCachedRows(), S_FALSE);  // neither caching nor editing
  Class().SetModes(false, true);
  EXPECT_EQ(Class().DropUnreferencedCachedRows(), S_OK);
  EXPECT_EQ(Cached(ids_[3]).Get(), row.Get());
  // Gives up the last reference outside the cache. The row stays cached until the next clean-up,
  // which finds the cache as its only holder and drops it.
  row = nullptr;
  EXPECT_EQ(Class().DropUnreferencedCachedRows(), S_OK);
  EXPECT_FALSE(Cached(ids_[3]));
}

// The levels against a model: per level, the IDs it holds and whether a caller still holds the
// row; random opens, closes, adds, removes, releases and clean-ups from a fixed seed, every find
// compared.
TEST_F(ObjectCacheTest, LevelsFollowAModelUnderRandomOperations) {
  Class().SetModes(true, false);
  // What one level should contain. The real level is kept next to it, so that each step can be
  // made on both and the answers compared.
  struct ModelLevel {
    InterfacePtr<IObjectSetByClass> set;  // null for level 0
    std::map<LONG, IUnknown*> rows;  // not held, or the model would keep every row alive
    bool closed = false;
  };
  std::vector<ModelLevel> model(1);
  std::map<LONG, InterfacePtr<IUnknown>> callers;  // the rows the test holds, by ID
  // The generator's sequence is laid down by the C++ standard, and pick uses a plain remainder
  // instead of a library distribution, so a failing step number can be reproduced elsewhere.
  std::mt19937 random(1113);
  auto pick = [&](size_t n) { return size_t(random() % n); };
  // The first level in order that is still open and has the ID wins, the same rule as in the test
  // of level 0 before the opened one.
  auto expected = [&](LONG oid) -> IUnknown* {
    for (const ModelLevel& level : model)
      if (!level.closed && level.rows.count(oid)) return level.rows.at(oid);
    return nullptr;
  };
  auto dropUnheld = [&](std::map<LONG, IUnknown*>& rows) {
    for (auto it = rows.begin(); it != rows.end();) {
      // Having the ID among the callers is not enough: the caller may hold a newer object of the
      // same row, and then the older one in this level is unheld and goes.
      const bool held = callers.count(it->first) && callers.at(it->first).Get() == it->second;
      it = held ? std::next(it) : rows.erase(it);
    }
  };
  for (int step = 0; step < 3000; ++step) {
    const LONG oid = ids_[pick(ids_.size())];
    const size_t levelIndex = pick(model.size());
    // A reference into the vector, which case 0 can reallocate and case 5 can shrink; neither uses
    // it after doing so.
    ModelLevel& level = model[levelIndex];
    switch (pick(7)) {
      case 0:
        // Keeps the model at six levels or fewer, level 0 included. Closed levels count towards
        // this until a clean-up removes them.
        if (model.size() < 6) model.push_back({OpenLevel(), {}, false});
        break;
      case 1:
        // Level 0 has no level object to pass, and a second close would be refused with E_FAIL, so
        // both are skipped.
        if (levelIndex == 0 || level.closed) break;
        ASSERT_EQ(cache_->CloseCacheLevel(level.set.Get()), S_OK);
        dropUnheld(level.rows);
        // The surviving rows move into level 0 and replace an object of the same ID there. Unheld
        // rows must be dropped first, or they would push out level 0's own.
        for (auto& [id, row] : level.rows) model[0].rows[id] = row;
        level.rows.clear();
        level.closed = true;
        break;
      case 2: {
        if (level.closed) break;
        InterfacePtr<IUnknown> row = Row(oid);
        // Adding an ID that the level already has answers E_FAIL and still replaces the object, so
        // the model stores the new pointer in both cases.
        const HRESULT expectedAdd = level.rows.count(oid) ? E_FAIL : S_OK;
        ASSERT_EQ(levelIndex == 0 ? cache_->AddCachedRow(oid, row.Get()) : level.set->Add(oid, row.Get()), expectedAdd);
        level.rows[oid] = row.Get();
        // About half of the rows stay with a caller, replacing the one held for that ID before;
        // the others are left to the cache alone and go at the next close or clean-up.
        if (pick(2)) callers[oid] = row;
        break;
      }
      case 3: {
        bool anywhere = false;
        // The erase stands on the right of |=, which does not short-circuit, so each level loses
        // the ID even after an earlier one had it.
        for (ModelLevel& each : model) anywhere |= each.rows.erase(oid) > 0;
        ASSERT_EQ(cache_->RemoveCachedRow(oid, nullptr), anywhere ? S_OK : S_FALSE);
        break;
      }
      case 4:
        // Releases the caller's row but leaves the model's levels as they are, since the cache
        // keeps the row until something looks for unheld ones.
        callers.erase(oid);
        break;
      case 5:
        ASSERT_EQ(Class().DropUnreferencedCachedRows(), S_OK);
        // A clean-up does two things that the model must repeat: it drops the unheld rows of each
        // level and then forgets the closed levels, after which the two counts must agree.
        for (ModelLevel& each : model) dropUnheld(each.rows);
        std::erase_if(model, [](const ModelLevel& each) { return each.closed; });
        ASSERT_EQ(Class().Levels(), LONG(model.size()));
        break;
      default: {
        ASSERT_EQ(Cached(oid).Get(), expected(oid)) << "step " << step;
        InterfacePtr<IUnknown> elsewhere;
        // For level 0 the model holds a null level, so nothing is skipped and the answer must be
        // that of the ordinary search.
        cache_->FindCachedRowElsewhere(level.set.Get(), oid, elsewhere.Reset());
        IUnknown* skipping = nullptr;
        // Finds the first open level other than the chosen one that has the ID, which is what the
        // skipping search should return.
        for (const ModelLevel& each : model)
          if (!skipping && !each.closed && (levelIndex == 0 || &each != &level) && each.rows.count(oid))
            skipping = each.rows.at(oid);
        ASSERT_EQ(elsewhere.Get(), levelIndex == 0 ? expected(oid) : skipping) << "step " << step;
      }
    }
  }
}

TEST_F(ObjectCacheTest, FieldLookUpsTolerateQualifiedNamesAndNameTheObjectIdField) {
  struct LookUp {
    const char16_t* name;
    LONG qualified;  // FindFieldQualified
    LONG column;     // FindFieldByColumnName
  };
  // Case is ignored and so is the qualifier: "other.Name" finds NAME at 1 although the table is
  // PARCELS. An unknown name is -1 with S_OK, so callers must test the index.
  const LookUp cases[] = {
      {u"NAME", 1, 1},       {u"code", 3, 3},         {u"PARCELS.CODE", 3, 3},
      {u"other.Name", 1, 1}, {u"NOSUCHFIELD", -1, -1}, {u"PARCELS.NOSUCH", -1, -1},
  };
  for (const LookUp& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.name));
    // Neither a position nor the -1 of a miss, so an output left unwritten is noticed.
    LONG index = -2;
    EXPECT_EQ(cache_->FindFieldQualified(BString(c.name), &index), S_OK);
    EXPECT_EQ(index, c.qualified);
    index = -2;
    EXPECT_EQ(cache_->FindFieldByColumnName(BString(c.name), &index), S_OK);
    EXPECT_EQ(index, c.column);
  }
  EXPECT_EQ(cache_->FindFieldByColumnName(BString(u"NAME"), nullptr), E_POINTER);
  // Without a workspace the column look-up finds nothing; the qualified one passes the failure on.
  Class().workspaceFailure = E_ACCESSDENIED;
  LONG index = -2;
  EXPECT_EQ(cache_->FindFieldByColumnName(BString(u"NAME"), &index), S_OK);
  EXPECT_EQ(index, -1);
  EXPECT_EQ(cache_->FindFieldQualified(BString(u"PARCELS.NAME"), &index), E_ACCESSDENIED);
  Class().workspaceFailure = S_OK;

  // The object-ID field is named only while schema locks are bypassed, and only an existing field.
  EXPECT_EQ(cache_->SetOidFieldName(BString(u"CODE")), E_FAIL);
  Class().BypassSchemaLocks(true);
  // An unknown field answers S_FALSE and leaves the index at -1; a caller checking only for
  // failure would take it as set.
  EXPECT_EQ(cache_->SetOidFieldName(BString(u"NOSUCH")), S_FALSE);
  EXPECT_EQ(Class().OidField(), -1);
  EXPECT_EQ(cache_->SetOidFieldName(BString(u"CODE")), S_OK);
  EXPECT_EQ(cache_->OidFieldIndex(&index), S_OK);
  EXPECT_EQ(index, 3);
  EXPECT_EQ(Class().OidFieldNameText(), u"CODE");
  EXPECT_EQ(cache_->OidFieldIndex(nullptr), E_POINTER);
}

TEST_F(ObjectCacheTest, FeatureWrappersAnswerTheRowOperationsAsFeatures) {
  auto features = As<IGeometryClass>(held_);
  InterfacePtr<IFeatureRow> feature;
  EXPECT_EQ(features->GetFeature(ids_[0], feature.Reset()), S_OK);
  ASSERT_TRUE(feature);
  LONG oid = -1;
  EXPECT_EQ(feature->OID(&oid), S_OK);
  EXPECT_EQ(oid, ids_[0]);
  // The output still held the feature fetched above, so the null afterwards shows that it was
  // cleared. The provider's missing-row code is turned into kFeatureNotFound and recorded under
  // the feature interface.
  EXPECT_EQ(features->GetFeature(999, feature.Reset()), kFeatureNotFound);
  EXPECT_FALSE(feature);
  EXPECT_EQ(LastErrorRecord(), std::make_pair(kFeatureNotFound, IID_IGeometryClass));

  // The table is the provider's class, whose CreateRow stores the new row at once.
  EXPECT_EQ(features->CreateFeature(feature.Reset()), S_OK);
  EXPECT_TRUE(feature);
  InterfacePtr<IUnknown> buffer;
  EXPECT_EQ(features->CreateFeatureBuffer(buffer.Reset()), S_OK);
  EXPECT_TRUE(As<IRowValues>(buffer));
  LONG count = 0;
  EXPECT_EQ(features->FeatureCount(nullptr, &count), S_OK);
  // The four rows of SetUp and the one CreateFeature has just stored; the feature buffer adds
  // none.
  EXPECT_EQ(count, 5);

  // Cursors come as feature cursors; an ID list of another type is refused with the out cleared.
  auto countOf = [](IFeatureRowCursor* cursor) {
    int n = 0;
    InterfacePtr<IFeatureRow> next;
    while (cursor && cursor->NextFeature(next.Reset()) == S_OK) ++n;
    return n;
  };
  InterfacePtr<IFeatureRowCursor> cursor;
  EXPECT_EQ(features->SearchFeatures(Filter(u"OBJECTID > 1").Get(), VARIANT_FALSE, cursor.Reset()), S_OK);
  // The five rows less the one with ID 1.
  EXPECT_EQ(countOf(cursor.Get()), 4);
  EXPECT_EQ(features->UpdateFeatures(nullptr, VARIANT_FALSE, cursor.Reset()), S_OK);
  EXPECT_EQ(countOf(cursor.Get()), 5);
  EXPECT_EQ(features->InsertFeatures(VARIANT_FALSE, cursor.Reset()), S_OK);
  EXPECT_TRUE(cursor);
  Variant ids;
  // The tag and the array's element type must agree, since the LONG values are written straight
  // into the array's memory below; the list names two rows.
  ids.vt = VT_ARRAY | VT_I4;
  ids.parray = SafeArrayCreateVector(VT_I4, 0, 2);
  static_cast<LONG*>(ids.parray->pvData)[0] = ids_[1];
  static_cast<LONG*>(ids.parray->pvData)[1] = ids_[3];
  EXPECT_EQ(features->GetFeatures(ids, VARIANT_TRUE, cursor.Reset()), S_OK);
  EXPECT_EQ(countOf(cursor.Get()), 2);
  auto fetch = As<IFeatureFetch>(held_);
  EXPECT_EQ(fetch->GetFeaturesProjected(ids, VARIANT_TRUE, nullptr, cursor.Reset()), S_OK);
  EXPECT_EQ(countOf(cursor.Get()), 2);
  EXPECT_EQ(fetch->GetFeatureProjected(ids_[2], nullptr, feature.Reset()), S_OK);
  EXPECT_TRUE(feature);
  // A missing row is answered, not reported, by the class's own fetch.
  EXPECT_EQ(fetch->GetFeatureProjected(999, nullptr, feature.Reset()), kRowNotFound);
  EXPECT_FALSE(feature);
  // A single integer where an array of IDs is expected; both list fetches refuse it.
  Variant notAList(int32_t(1));
  EXPECT_EQ(features->GetFeatures(notAList, VARIANT_TRUE, cursor.Reset()), E_INVALIDARG);
  EXPECT_EQ(fetch->GetFeaturesProjected(notAList, VARIANT_TRUE, nullptr, cursor.Reset()), E_INVALIDARG);
  EXPECT_FALSE(cursor);
  // The plus sign turns each lambda into a plain function pointer. The four lambdas have different
  // types, and without it the list would have no common element type.
  for (auto* call : {+[](IGeometryClass* c) { return c->SearchFeatures(nullptr, VARIANT_FALSE, nullptr); },
                     +[](IGeometryClass* c) { return c->UpdateFeatures(nullptr, VARIANT_FALSE, nullptr); },
                     +[](IGeometryClass* c) { return c->InsertFeatures(VARIANT_FALSE, nullptr); },
                     +[](IGeometryClass* c) { return c->GetFeature(1, nullptr); }})
    EXPECT_EQ(call(features.Get()), E_POINTER);

  // The rows of a table without a shape field are no features.
  auto plain = CreateTable(u"PLAIN", MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"NAME", kFieldTypeString, 8}}));
  InterfacePtr<IDataset> table;
  table.Attach(TestObjectClass::Make<CacheTestClass>(plain.Get(), workspace_.Get(), u"PLAIN", true));
  // The search itself works, but its result cannot be had as a feature cursor, so the wrapper
  // answers E_NOINTERFACE and clears the output.
  EXPECT_EQ(As<IGeometryClass>(table)->SearchFeatures(nullptr, VARIANT_FALSE, cursor.Reset()), E_NOINTERFACE);
  EXPECT_FALSE(cursor);
}

TEST_F(ObjectCacheTest, FeatureWritesPassTheirArgumentsOnAsRows) {
  auto writes = As<IFeatureSetOperations>(held_);
  InterfacePtr<IUnknown> row = Row(ids_[0]);
  // The row interface of the same object. The wrappers receive a plain IUnknown and must ask for
  // this interface before passing the row on, so this is the address to expect.
  auto stored = As<IStoredRow>(row);
  InterfacePtr<IObjectSet> set;
  ASSERT_EQ(set.CreateInstance(CLSID_ObjectSet, nullptr, CLSCTX_INPROC_SERVER), S_OK);
  auto filter = Filter(u"OBJECTID = 1");
  InterfacePtr<IRowValues> buffer;
  ASSERT_EQ(table_->CreateRowBuffer(buffer.Reset()), S_OK);
  auto point = Point(1, 2);  // an object that is no row

  EXPECT_EQ(writes->StoreFeature(row.Get()), S_OK);
  // A point does not offer the row interface, so it is passed on as a null row and the call still
  // succeeds; the second expected entry shows this.
  EXPECT_EQ(writes->StoreFeature(point.Get()), S_OK);
  EXPECT_EQ(writes->StoreFeatureSet(set.Get()), S_OK);
  EXPECT_EQ(writes->DeleteFeature(row.Get()), S_OK);
  EXPECT_EQ(writes->DeleteFeatureSet(set.Get()), S_OK);
  EXPECT_EQ(Class().UpdateSelectedRows(filter.Get(), buffer.Get()), S_OK);
  EXPECT_EQ(Class().DeleteSelectedRows(filter.Get()), S_OK);
  // In the order of the calls above. The update accounts for two entries, the buffer and then the
  // filter, so seven calls give eight.
  const std::vector<std::pair<std::u16string, const void*>> expected = {
      {u"store row", stored.Get()},      {u"store row", nullptr},        {u"store set", set.Get()},
      {u"delete row", stored.Get()},     {u"delete set", set.Get()},     {u"update searched", buffer.Get()},
      {u"filter", filter.Get()},         {u"delete searched", filter.Get()}};
  EXPECT_EQ(Class().received, expected);
}

TEST_F(ObjectCacheTest, ShapeHelpersReadTheShapeFieldAndTheIndexes) {
  auto maintenance = As<IClassMaintenance>(held_);
  // Both start as true, so the false read below must have been written by the helpers.
  VARIANT_BOOL hasZ = VARIANT_TRUE, hasM = VARIANT_TRUE;
  EXPECT_EQ(maintenance->ShapeHasZ(&hasZ), S_OK);
  EXPECT_EQ(maintenance->ShapeHasM(&hasM), S_OK);
  EXPECT_FALSE(hasZ);
  EXPECT_FALSE(hasM);
  EXPECT_EQ(maintenance->ShapeHasZ(nullptr), E_POINTER);
  InterfacePtr<IGeometryDefinition> definition;
  EXPECT_EQ(Class().GetShapeGeometryDef(definition.Reset()), S_OK);
  EXPECT_TRUE(definition);

  // An index decides only when it is unique and not on the object-ID or shape field alone.
  auto addIndex = [&](const char16_t* name, std::initializer_list<sqlite_test::FieldSpec> specs, bool unique) {
    auto index = Create<IIndexDefinitionEdit>(CLSID_Index);
    index->SetName(BString(name));
    index->SetIsUnique(unique ? VARIANT_TRUE : VARIANT_FALSE);
    index->SetIndexFields(MakeFields(specs).Get());
    return table_->AddIndex(index.Get());
  };
  EXPECT_FALSE(Class().HasUniqueAttributeIndex());
  ASSERT_EQ(addIndex(u"BYNAME", {{u"NAME", kFieldTypeString, 20}}, false), S_OK);
  // This index is on an ordinary field but not unique, so it does not count.
  EXPECT_FALSE(Class().HasUniqueAttributeIndex());
  // The check is made only if the table accepts an index on its object-ID field; a refusal leaves
  // nothing to test.
  if (addIndex(u"BYID", {{u"OBJECTID", kFieldTypeOID}}, true) == S_OK) {
    EXPECT_FALSE(Class().HasUniqueAttributeIndex());
  }
  // Unique and over two ordinary fields, CODE and NAME, so this index turns the answer to true.
  ASSERT_EQ(addIndex(u"BYCODE", {{u"CODE", kFieldTypeInteger}, {u"NAME", kFieldTypeString, 20}}, true), S_OK);
  EXPECT_TRUE(Class().HasUniqueAttributeIndex());

  // A class whose shape field cannot be found passes the failure on.
  auto plain = CreateTable(u"PLAIN", MakeFields({{u"OBJECTID", kFieldTypeOID}}));
  InterfacePtr<IDataset> table;
  table.Attach(TestObjectClass::Make<CacheTestClass>(plain.Get(), workspace_.Get(), u"PLAIN", true));
  // The table has an object-ID field alone, so the search for SHAPE fails. The exact code is left
  // open, since the helper hands on whatever the look-up answered.
  EXPECT_NE(As<IClassMaintenance>(table)->ShapeHasZ(&hasZ), S_OK);
}

}  // namespace
}  // namespace classes_test
