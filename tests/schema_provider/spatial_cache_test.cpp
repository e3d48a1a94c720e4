// The spatial cache over a feature class of the SQLite provider: filled from the class's search,
// searched by envelope, spatial relation and where clause against a linear scan of the same
// features and against the provider's own search, kept current by edits made the way an object
// class makes them, and the mended Empty and second Fill.
#include "schema/spatial_cache.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <random>

#include "com/class_ids.h"
#include "geometry/points.h"
#include "geometry/spatial_reference.h"
#include "system/debug.h"
#include "test_support/provider_feature_class.h"
#include "test_support/sqlite_fixture.h"

namespace sqlite_test {
namespace {

using schema_provider_test::ProviderFeatureClass;

// Spatial relation codes of the filters below.
constexpr LONG kIntersects = 1, kEnvelopeIntersects = 2, kIndexIntersects = 3;

struct Rect {
  double xMin, yMin, xMax, yMax;
  bool Meets(const Rect& other) const {
    return xMin <= other.xMax && other.xMin <= xMax && yMin <= other.yMax && other.yMin <= yMax;
  }
};

InterfacePtr<IImportedGeometry> Envelope(const Rect& r) { return Box(r.xMin, r.yMin, r.xMax, r.yMax); }

InterfacePtr<IImportedGeometry> Shape(CLSID shapeClass, std::initializer_list<std::pair<double, double>> points) {
  auto shape = Create<IPointSequence>(shapeClass);
  for (const auto& [x, y] : points) EXPECT_EQ(shape->AddPoint(As<IPointCoords>(Point(x, y)).Get()), S_OK);
  return As<IImportedGeometry>(shape);
}

InterfacePtr<IImportedGeometry> PolygonOf(const Rect& r) {
  return Shape(CLSID_PolygonGeometry,
               {{r.xMin, r.yMin}, {r.xMin, r.yMax}, {r.xMax, r.yMax}, {r.xMax, r.yMin}, {r.xMin, r.yMin}});
}

InterfacePtr<IRowFilter> SpatialFilter(IImportedGeometry* geometry, LONG relation, const char16_t* where = u"") {
  auto filter = Create<ISpatialRowFilter>(CLSID_SpatialFilter);
  EXPECT_EQ(filter->SetGeometry(geometry), S_OK);
  EXPECT_EQ(filter->SetSpatialRelation(relation), S_OK);
  EXPECT_EQ(filter->SetWhereClause(BString(where)), S_OK);
  return As<IRowFilter>(filter);
}

// The references an object has besides the caller's probe.
ULONG References(IUnknown* object) {
  object->AddRef();
  return object->Release();
}

class SpatialCacheTest : public SqliteTest {
 protected:
  void SetUp() override {
    SqliteTest::SetUp();
    table_ = CreateTable(u"Parcels", MakeFields({{u"OBJECTID", kFieldTypeOID},
                                                {u"NAME", kFieldTypeString, 20},
                                                {u"POP"},
                                                {u"SHAPE", kFieldTypeGeometry, 0, true, nullptr, kGeometryPolygon}}));
    // The cache is bound to a stand-in over the provider's class: the tests count its searches,
    // script a failing search and choose its spatial reference, which the class itself cannot do.
    classTable_ = ProviderFeatureClass::Over(table_);
    cache_ = BoundCache(classTable_);
  }

  // A new cache bound to the stand-in class `classTable`.
  static InterfacePtr<ISpatialCache> BoundCache(const InterfacePtr<IRowTable>& classTable) {
    auto cache = Create<ISpatialCache>(CLSID_SpatialCache);
    EXPECT_EQ(cache->SetFeatureClass(As<IGeometryClass>(classTable).Get()), S_OK);
    return cache;
  }
  ProviderFeatureClass& Class() { return ProviderFeatureClass::Of(classTable_.Get()); }

  LONG AddParcel(const Rect& shape, int pop, const char16_t* name = u"p") {
    const LONG id = Insert(table_.Get(), {Variant(), Variant(name), Variant(pop), Variant(PolygonOf(shape).Get())});
    parcels_[id] = shape;
    return id;
  }
  HRESULT SetExtent(const Rect& extent) { return cache_->SetExtent(As<IImportedShape>(Envelope(extent)).Get()); }

  InterfacePtr<IFeatureRow> Feature(LONG id) {
    InterfacePtr<IStoredRow> row;
    EXPECT_EQ(table_->GetRow(id, row.Reset()), S_OK);
    return As<IFeatureRow>(row);
  }

  // The IDs the cache's search hands out, in ascending order (repeats kept).
  std::vector<LONG> CacheIds(IRowFilter* filter, bool evaluateWhereClause = false) {
    std::vector<LONG> ids = CacheIdsInOrder(filter, evaluateWhereClause);
    std::sort(ids.begin(), ids.end());
    return ids;
  }
  // The IDs the cache's search hands out, in the order it hands them out.
  std::vector<LONG> CacheIdsInOrder(IRowFilter* filter, bool evaluateWhereClause = false) {
    std::vector<LONG> ids;
    InterfacePtr<IRowCursor> cursor;
    EXPECT_EQ(cache_->Search(filter, evaluateWhereClause ? VARIANT_TRUE : VARIANT_FALSE, cursor.Reset()), S_OK)
        << Utf16ToUtf8(PendingError());
    if (!cursor) return ids;
    InterfacePtr<IStoredRow> row;
    HRESULT hr;
    while ((hr = cursor->NextRow(row.Reset())) == S_OK) {
      LONG id = -1;
      EXPECT_EQ(row->OID(&id), S_OK);
      ids.push_back(id);
    }
    EXPECT_EQ(hr, S_FALSE);
    return ids;
  }
  // The IDs the provider's search of the table hands out, in ascending order.
  std::vector<LONG> TableIds(IRowFilter* filter) {
    std::vector<LONG> ids = Ids(table_.Get(), filter);
    std::sort(ids.begin(), ids.end());
    return ids;
  }
  // The linear scan: the IDs of the stored parcels whose envelope meets `query`.
  std::vector<LONG> ScannedIds(const Rect& query) const {
    std::vector<LONG> ids;
    for (const auto& [id, shape] : parcels_)
      if (shape.Meets(query)) ids.push_back(id);
    return ids;
  }

  // Parcels and queries on a lattice of quarter cells of kExtent, so that edges fall on cell
  // boundaries and cell middles; one parcel in ten is large.
  static Rect RandomParcel(std::mt19937& random) {
    auto steps = [&](int most) { return 5.0 * std::uniform_int_distribution<int>(0, most)(random); };
    const bool large = std::uniform_int_distribution<int>(0, 9)(random) == 0;
    const double x = steps(199), y = steps(199);
    return {x, y, x + 5 + steps(large ? 120 : 12), y + 5 + steps(large ? 120 : 12)};
  }
  static Rect RandomQuery(std::mt19937& random) {
    auto steps = [&](int most) { return 5.0 * std::uniform_int_distribution<int>(0, most)(random); };
    const double x = kExtent.xMin + steps(120), y = kExtent.yMin + steps(120);
    return {x, y, std::min(kExtent.xMax, x + steps(30)), std::min(kExtent.yMax, y + steps(30))};
  }
  void AddRandomParcels(std::mt19937& random, int count) {
    auto transactions = As<IWorkspaceTransactions>(workspace_);  // one commit for all of them
    ASSERT_EQ(transactions->StartTransaction(), S_OK);
    for (int i = 0; i < count; ++i) AddParcel(RandomParcel(random), i % 100);
    ASSERT_EQ(transactions->CommitTransaction(), S_OK);
  }

  static constexpr Rect kExtent{200, 200, 800, 800};  // cells of 20 x 20

  InterfacePtr<IRowTable> table_;
  InterfacePtr<IRowTable> classTable_;  // the stand-in feature class; it outlives the cache
  InterfacePtr<ISpatialCache> cache_;
  std::map<LONG, Rect> parcels_;  // the stored shapes by object ID
};

TEST_F(SpatialCacheTest, EnvelopeSearchesAgreeWithALinearScanAndTheProvider) {
  std::mt19937 random(20240611);
  AddRandomParcels(random, 400);
  AddParcel({0, 0, 1000, 1000}, 0);  // listed in all 900 cells
  ASSERT_EQ(SetExtent(kExtent), S_OK);
  ASSERT_EQ(cache_->Fill(), S_OK);
  for (int i = 0; i < 150; ++i) {
    const Rect query = i == 0 ? kExtent : RandomQuery(random);
    const std::vector<LONG> scanned = ScannedIds(query);
    const auto envelope = Envelope(query);
    EXPECT_EQ(CacheIds(SpatialFilter(envelope.Get(), kEnvelopeIntersects).Get()), scanned) << "query " << i;
    EXPECT_EQ(CacheIds(SpatialFilter(envelope.Get(), kIntersects).Get()), scanned) << "query " << i;
    EXPECT_EQ(TableIds(SpatialFilter(envelope.Get(), kEnvelopeIntersects).Get()), scanned) << "query " << i;
    // Without a test the cells decide: every feature met, each once, perhaps a few more.
    const std::vector<LONG> listed = CacheIds(SpatialFilter(envelope.Get(), kIndexIntersects).Get());
    EXPECT_TRUE(std::includes(listed.begin(), listed.end(), scanned.begin(), scanned.end())) << "query " << i;
    EXPECT_EQ(std::adjacent_find(listed.begin(), listed.end()), listed.end()) << "query " << i;
  }
}

// A model of the order a search hands features out in: the cells of the query walked row by row,
// each row column by column, a feature taken in the first cell it shares with the query, and the
// features of one cell in the order they were listed there (a fill lists them in the order the
// class's search hands them out; an added or moved feature is listed after every other).
class CellOrderModel {
 public:
  // Forgets every feature, then lists `ids` of `shapes`, in their order.
  void Refill(const std::vector<LONG>& ids, const std::map<LONG, Rect>& shapes) {
    listed_.clear();
    for (const LONG id : ids) List(id, shapes.at(id));
  }
  void List(LONG id, const Rect& shape) { listed_[id] = {shape, ++listings_}; }
  void Drop(LONG id) { listed_.erase(id); }
  bool Holds(LONG id) const { return listed_.count(id) != 0; }

  // What a search of `query` hands out: with `tested`, the features whose envelope meets it; else
  // every feature sharing a cell with it.
  std::vector<LONG> Search(const Rect& query, bool tested) const {
    std::vector<std::pair<std::pair<int, long>, LONG>> found;  // (first shared cell, listing), ID
    const Cells cells = CellsOf(query);
    for (const auto& [id, entry] : listed_) {
      const Cells own = CellsOf(entry.shape);
      const int row = std::max(own.firstRow, cells.firstRow), column = std::max(own.firstColumn, cells.firstColumn);
      const bool shared = row <= std::min(own.lastRow, cells.lastRow) &&
                          column <= std::min(own.lastColumn, cells.lastColumn);
      if (shared && (!tested || entry.shape.Meets(query))) found.push_back({{row * 30 + column, entry.listing}, id});
    }
    std::sort(found.begin(), found.end());
    std::vector<LONG> ids;
    for (const auto& item : found) ids.push_back(item.second);
    return ids;
  }

 private:
  struct Cells {
    int firstColumn, lastColumn, firstRow, lastRow;
  };
  struct Entry {
    Rect shape;
    long listing;
  };
  // The cells of kExtent (30 x 30 of 20 units) that `shape`, clipped to the extent, covers: each
  // edge goes to the nearest cell boundary.
  static Cells CellsOf(const Rect& shape) {
    auto cell = [](double offset) { return std::clamp(int(std::floor(offset / 20 + 0.5)), 0, 29); };
    return {cell(std::max(shape.xMin, 200.0) - 200), cell(std::min(shape.xMax, 800.0) - 200),
            cell(std::max(shape.yMin, 200.0) - 200), cell(std::min(shape.yMax, 800.0) - 200)};
  }

  std::map<LONG, Entry> listed_;
  long listings_ = 0;
};

TEST_F(SpatialCacheTest, SearchesHandOutFeaturesInTheOrderTheCellsMeetThem) {
  std::mt19937 random(31);
  AddRandomParcels(random, 300);
  AddParcel({0, 0, 1000, 1000}, 0);  // met in every cell of every query
  ASSERT_EQ(SetExtent(kExtent), S_OK);
  const auto extentFilter = SpatialFilter(Envelope(kExtent).Get(), kEnvelopeIntersects);
  CellOrderModel model;
  auto searchesAgree = [&](const char* stage) {
    for (int i = 0; i < 25; ++i) {
      const Rect query = i == 0 ? kExtent : RandomQuery(random);
      const auto envelope = Envelope(query);
      EXPECT_EQ(CacheIdsInOrder(SpatialFilter(envelope.Get(), kEnvelopeIntersects).Get()), model.Search(query, true))
          << stage << ", query " << i;
      EXPECT_EQ(CacheIdsInOrder(SpatialFilter(envelope.Get(), kIndexIntersects).Get()), model.Search(query, false))
          << stage << ", query " << i;
    }
  };
  for (const char* fill : {"first fill", "refill"}) {
    ASSERT_EQ(cache_->Fill(), S_OK);
    model.Refill(Ids(classTable_.Get(), extentFilter.Get()), parcels_);
    searchesAgree(fill);
    // New features take new indexes past every search so far; moved ones are listed anew.
    for (int step = 0; step < 40; ++step) {
      const Rect shape = RandomParcel(random);
      if (step % 4 == 0) {
        const LONG id = AddParcel(shape, step);
        EXPECT_EQ(cache_->AddFeature(Feature(id).Get()), shape.Meets(kExtent) ? S_OK : S_FALSE);
        if (shape.Meets(kExtent)) model.List(id, shape);
        continue;
      }
      auto at = parcels_.begin();
      std::advance(at, std::uniform_int_distribution<size_t>(0, parcels_.size() - 1)(random));
      auto feature = Feature(at->first);
      if (step % 4 == 1) {
        EXPECT_EQ(cache_->RemoveFeature(feature.Get()), S_OK);
        model.Drop(at->first);
        continue;
      }
      at->second = shape;
      ASSERT_EQ(feature->SetShape(PolygonOf(shape).Get()), S_OK);
      ASSERT_EQ(feature->Store(), S_OK);
      const bool held = model.Holds(at->first);
      EXPECT_EQ(cache_->UpdateFeature(feature.Get()), held || shape.Meets(kExtent) ? S_OK : S_FALSE);
      if (shape.Meets(kExtent)) model.List(at->first, shape);
      else model.Drop(at->first);
    }
    searchesAgree(fill);
  }
}

// A fill of more features than it lists in one batch (8,192) hands them out in cell order as a
// small one does, and finds each by ID afterwards: updates, removals and a repeated add.
TEST_F(SpatialCacheTest, ALargeFillListsAndFindsEveryFeature) {
  std::mt19937 random(47);
  AddRandomParcels(random, 9000);
  ASSERT_EQ(SetExtent(kExtent), S_OK);
  ASSERT_EQ(cache_->Fill(), S_OK);
  CellOrderModel model;
  model.Refill(Ids(classTable_.Get(), SpatialFilter(Envelope(kExtent).Get(), kEnvelopeIntersects).Get()), parcels_);
  auto searchesAgree = [&](const char* stage) {
    for (int i = 0; i < 8; ++i) {
      const Rect query = i == 0 ? kExtent : RandomQuery(random);
      EXPECT_EQ(CacheIdsInOrder(SpatialFilter(Envelope(query).Get(), kIndexIntersects).Get()), model.Search(query, false))
          << stage << ", query " << i;
    }
  };
  searchesAgree("fill");
  int visited = 0;
  for (const auto& [id, shape] : parcels_) {
    if (visited++ % 997 != 0) continue;
    auto feature = Feature(id);
    EXPECT_EQ(cache_->AddFeature(feature.Get()), S_FALSE) << id;  // cached already, or outside
    if (!model.Holds(id)) continue;
    if (id % 2) {
      EXPECT_EQ(cache_->RemoveFeature(feature.Get()), S_OK) << id;
      model.Drop(id);
    } else {
      EXPECT_EQ(cache_->UpdateFeature(feature.Get()), S_OK) << id;
      model.List(id, shape);
    }
  }
  searchesAgree("edits");
}

// A cached feature whose shape changes without the cache being told stays listed by its old
// envelope, but a search tests the shape it has now: through the row's SetShape, and in place
// through the shape's vertices (after its envelope was asked for).
TEST_F(SpatialCacheTest, SearchesTestTheShapeAFeatureHasNow) {
  constexpr Rect kOld{300, 300, 310, 310}, kNew{600, 600, 610, 610}, kBoth{290, 290, 620, 620};
  const LONG bySetShape = AddParcel(kOld, 1), inPlace = AddParcel(kOld, 2);
  ASSERT_EQ(SetExtent(kExtent), S_OK);
  ASSERT_EQ(cache_->Fill(), S_OK);
  auto cached = [&](LONG id) {  // the object the cache holds
    InterfacePtr<IRowCursor> cursor;
    EXPECT_EQ(cache_->Search(SpatialFilter(Envelope(kOld).Get(), kIntersects).Get(), VARIANT_FALSE, cursor.Reset()),
              S_OK);
    InterfacePtr<IStoredRow> row;
    LONG oid = -1;
    while (cursor->NextRow(row.Reset()) == S_OK && row->OID(&oid) == S_OK && oid != id) continue;
    return As<IFeatureRow>(row);
  };
  ASSERT_EQ(cached(bySetShape)->SetShape(PolygonOf(kNew).Get()), S_OK);
  InterfacePtr<IImportedGeometry> shape;
  ASSERT_EQ(cached(inPlace)->Shape(shape.Reset()), S_OK);
  const std::pair<double, double> corners[] = {
      {kNew.xMin, kNew.yMin}, {kNew.xMin, kNew.yMax}, {kNew.xMax, kNew.yMax}, {kNew.xMax, kNew.yMin}, {kNew.xMin, kNew.yMin}};
  for (int i = 0; i < 5; ++i)
    ASSERT_EQ(As<IPointSequence>(shape)->UpdatePoint(i, As<IPointCoords>(Point(corners[i].first, corners[i].second)).Get()),
              S_OK);
  for (const LONG relation : {kIntersects, kEnvelopeIntersects}) {
    EXPECT_EQ(CacheIds(SpatialFilter(Envelope(kOld).Get(), relation).Get()), std::vector<LONG>{}) << relation;
    EXPECT_EQ(CacheIds(SpatialFilter(Envelope(kBoth).Get(), relation).Get()), (std::vector<LONG>{bySetShape, inPlace}))
        << relation;
  }
}

TEST_F(SpatialCacheTest, EditsMadeAsTheClassMakesThemKeepTheCacheCurrent) {
  std::mt19937 random(7);
  AddRandomParcels(random, 150);
  ASSERT_EQ(SetExtent(kExtent), S_OK);
  ASSERT_EQ(cache_->Fill(), S_OK);
  auto someParcel = [&] {
    auto at = parcels_.begin();
    std::advance(at, std::uniform_int_distribution<size_t>(0, parcels_.size() - 1)(random));
    return at->first;
  };
  for (int step = 0; step < 120; ++step) {
    const int edit = std::uniform_int_distribution<int>(0, 9)(random);
    if (edit < 4) {  // move: the class hands the stored row, a new object, to UpdateFeature
      const LONG id = someParcel();
      auto feature = Feature(id);
      parcels_[id] = RandomParcel(random);
      ASSERT_EQ(feature->SetShape(PolygonOf(parcels_[id]).Get()), S_OK);
      ASSERT_EQ(feature->Store(), S_OK);
      EXPECT_TRUE(SUCCEEDED(cache_->UpdateFeature(feature.Get())));
    } else if (edit < 6) {  // delete
      const LONG id = someParcel();
      auto feature = Feature(id);
      ASSERT_EQ(feature->Delete(), S_OK);
      EXPECT_EQ(cache_->RemoveFeature(feature.Get()), S_OK);
      parcels_.erase(id);
    } else if (edit < 8) {  // insert, announced by AddFeature or UpdateFeature
      InterfacePtr<IStoredRow> row;
      ASSERT_EQ(table_->CreateRow(row.Reset()), S_OK);
      const Rect shape = RandomParcel(random);
      ASSERT_EQ(row->PutValue(2, Variant(step)), S_OK);
      ASSERT_EQ(As<IFeatureRow>(row)->SetShape(PolygonOf(shape).Get()), S_OK);
      ASSERT_EQ(row->Store(), S_OK);
      LONG id = -1;
      ASSERT_EQ(row->OID(&id), S_OK);
      parcels_[id] = shape;
      const HRESULT hr = edit == 6 ? cache_->AddFeature(As<IFeatureRow>(row).Get())
                                   : cache_->UpdateFeature(As<IFeatureRow>(row).Get());
      EXPECT_EQ(hr, shape.Meets(kExtent) ? S_OK : S_FALSE);
    } else {  // a new value, the shape unchanged
      auto feature = Feature(someParcel());
      ASSERT_EQ(feature->PutValue(2, Variant(step)), S_OK);
      ASSERT_EQ(feature->Store(), S_OK);
      EXPECT_TRUE(SUCCEEDED(cache_->UpdateFeature(feature.Get())));
    }
    // The relation is tested on the object the cache holds, and the where clause on its values.
    const Rect query = RandomQuery(random);
    const auto envelope = Envelope(query);
    EXPECT_EQ(CacheIds(SpatialFilter(envelope.Get(), kIntersects).Get()), ScannedIds(query)) << "step " << step;
    const auto recent = SpatialFilter(envelope.Get(), kIntersects, u"POP >= 50");
    EXPECT_EQ(CacheIds(recent.Get(), true), TableIds(recent.Get())) << "step " << step;
  }
}

TEST_F(SpatialCacheTest, FillAnnouncesItselfAndAFillEmptiesFirst) {
  for (int i = 0; i < 12; ++i) AddParcel({10.0 * i, 0, 10.0 * i + 5, 5}, i);
  AddParcel({500, 500, 510, 510}, 99);  // outside the extent
  const auto all = SpatialFilter(Envelope({0, 0, 200, 100}).Get(), kEnvelopeIntersects);
  EXPECT_EQ(cache_->Fill(), E_FAIL);  // no extent yet
  EXPECT_FALSE(PendingError().empty());
  ASSERT_EQ(SetExtent({0, 0, 200, 100}), S_OK);
  ClearDebugOutput();
  ASSERT_EQ(cache_->Fill(), S_OK);
  EXPECT_EQ(DebugOutput(), u"\nCache Parcels ::Filled with 12 features\n");
  VARIANT_BOOL filled = VARIANT_FALSE;
  EXPECT_EQ(cache_->IsFilled(&filled), S_OK);
  EXPECT_EQ(filled, VARIANT_TRUE);
  EXPECT_EQ(Class().featureSearches, 1);  // the class answers no IClassSearchImpl
  EXPECT_EQ(Class().rowSearches, 0);

  // A second fill replaces what the first cached: nothing twice, nothing of the first kept.
  InterfacePtr<IRowCursor> cursor;
  ASSERT_EQ(cache_->Search(all.Get(), VARIANT_FALSE, cursor.Reset()), S_OK);
  InterfacePtr<IStoredRow> first;
  ASSERT_EQ(cursor->NextRow(first.Reset()), S_OK);
  cursor = nullptr;
  EXPECT_EQ(References(first.Get()), 2u);  // this test's and the cache's
  ASSERT_EQ(Execute(u"DELETE FROM Parcels WHERE POP = 11"), S_OK);
  ClearDebugOutput();
  ASSERT_EQ(cache_->Fill(), S_OK);
  EXPECT_EQ(DebugOutput(), u"\nCache Parcels ::Filled with 11 features\n");
  EXPECT_EQ(References(first.Get()), 1u);
  EXPECT_EQ(CacheIds(all.Get()), TableIds(all.Get()));

  // A class answering IClassSearchImpl is searched through it.
  auto searching = ProviderFeatureClass::Over(table_, u"SHAPE", true);
  auto other = BoundCache(searching);
  ASSERT_EQ(other->SetExtent(As<IImportedShape>(Envelope({0, 0, 200, 100})).Get()), S_OK);
  ASSERT_EQ(other->Fill(), S_OK);
  EXPECT_EQ(ProviderFeatureClass::Of(searching.Get()).rowSearches, 1);
  EXPECT_EQ(ProviderFeatureClass::Of(searching.Get()).featureSearches, 0);

  // A failed search leaves the cache empty and not filled.
  Class().searchFailure = E_UNEXPECTED;
  EXPECT_EQ(cache_->Fill(), E_FAIL);
  EXPECT_FALSE(PendingError().empty());
  EXPECT_EQ(cache_->IsFilled(&filled), S_OK);
  EXPECT_EQ(filled, VARIANT_FALSE);
  EXPECT_TRUE(CacheIds(all.Get()).empty());
}

TEST_F(SpatialCacheTest, EmptyDropsTheFeaturesWithTheirCells) {
  for (int i = 0; i < 30; ++i) AddParcel({20.0 * i, 0, 20.0 * i + 10, 10}, i);
  ASSERT_EQ(SetExtent({0, 0, 600, 600}), S_OK);
  ASSERT_EQ(cache_->Fill(), S_OK);
  const auto all = SpatialFilter(Envelope({0, 0, 600, 600}).Get(), kIndexIntersects);
  InterfacePtr<IRowCursor> earlier;
  ASSERT_EQ(cache_->Search(all.Get(), VARIANT_FALSE, earlier.Reset()), S_OK);

  EXPECT_EQ(cache_->Empty(), S_OK);
  VARIANT_BOOL filled = VARIANT_TRUE;
  EXPECT_EQ(cache_->IsFilled(&filled), S_OK);
  EXPECT_EQ(filled, VARIANT_FALSE);
  EXPECT_TRUE(CacheIds(all.Get()).empty());  // no cell names an emptied feature
  // The one feature added after Empty is the only one a search meets, and only in its own cells.
  const LONG last = parcels_.rbegin()->first;
  EXPECT_EQ(cache_->AddFeature(Feature(last).Get()), S_OK);
  EXPECT_EQ(CacheIds(all.Get()), std::vector<LONG>{last});
  EXPECT_TRUE(CacheIds(SpatialFilter(Envelope({0, 0, 15, 15}).Get(), kIndexIntersects).Get()).empty());
  // A cursor made before Empty keeps its features.
  int rows = 0;
  InterfacePtr<IStoredRow> row;
  while (earlier->NextRow(row.Reset()) == S_OK) ++rows;
  EXPECT_EQ(rows, 30);
}

TEST_F(SpatialCacheTest, CellIndexesRoundToTheNearestCellBoundary) {
  // An extent 300 wide has cells 10 wide: x = 14 falls in column 1, x = 16 in column 2 and x = 300
  // in column 29. Relation code 3 hands out what the cells give, untested.
  const LONG at16 = AddParcel({16, 100, 17, 101}, 0);
  const LONG atEdge = AddParcel({299, 100, 300, 101}, 0);
  ASSERT_EQ(SetExtent({0, 0, 300, 300}), S_OK);
  ASSERT_EQ(cache_->Fill(), S_OK);
  auto listed = [&](const Rect& query, LONG relation = kIndexIntersects) {
    return CacheIds(SpatialFilter(Envelope(query).Get(), relation).Get());
  };
  EXPECT_TRUE(listed({13, 100, 14, 101}).empty());                     // column 1 only
  EXPECT_EQ(listed({14, 100, 15, 101}), std::vector<LONG>{at16});      // columns 1 and 2
  EXPECT_TRUE(listed({14, 100, 15, 101}, kEnvelopeIntersects).empty());  // the envelopes do not meet
  EXPECT_EQ(listed({295, 100, 296, 101}), std::vector<LONG>{atEdge});  // column 29
}

TEST_F(SpatialCacheTest, SearchesMustLieInsideTheExtent) {
  const LONG id = AddParcel({0, 0, 10, 10}, 1);
  ASSERT_EQ(SetExtent({0, 0, 100, 100}), S_OK);
  ASSERT_EQ(cache_->Fill(), S_OK);
  EXPECT_EQ(CacheIds(SpatialFilter(Envelope({0, 0, 100, 100}).Get(), kIntersects).Get()), std::vector<LONG>{id});
  auto refused = [&](IRowFilter* filter) {
    InterfacePtr<IRowCursor> cursor;
    const HRESULT hr = cache_->Search(filter, VARIANT_FALSE, cursor.Reset());
    EXPECT_FALSE(cursor);
    EXPECT_FALSE(PendingError().empty());
    return hr;
  };
  EXPECT_EQ(refused(SpatialFilter(Envelope({-0.001, 0, 50, 50}).Get(), kIntersects).Get()), E_FAIL);
  EXPECT_EQ(refused(SpatialFilter(Envelope({50, 50, 100.5, 60}).Get(), kIntersects).Get()), E_FAIL);
  EXPECT_EQ(refused(SpatialFilter(nullptr, kIntersects).Get()), E_FAIL);  // no query geometry
  EXPECT_EQ(refused(Filter(u"POP = 1").Get()), E_FAIL);                   // not a spatial filter
  EXPECT_EQ(cache_->Search(Filter(u"").Get(), VARIANT_FALSE, nullptr), E_POINTER);
}

TEST_F(SpatialCacheTest, AddUpdateAndRemoveCheckTheirFeature) {
  const LONG inside = AddParcel({10, 10, 20, 20}, 1);
  const LONG outside = AddParcel({200, 200, 210, 210}, 2);
  const LONG shapeless = Insert(table_.Get(), {Variant(), Variant(u"none"), Variant(3)});
  ASSERT_EQ(SetExtent({0, 0, 100, 100}), S_OK);
  ASSERT_EQ(cache_->Fill(), S_OK);
  const auto all = SpatialFilter(Envelope({0, 0, 100, 100}).Get(), kIntersects);

  EXPECT_EQ(cache_->AddFeature(Feature(inside).Get()), S_FALSE);  // cached already
  EXPECT_EQ(cache_->AddFeature(Feature(outside).Get()), S_FALSE);
  EXPECT_EQ(cache_->AddFeature(Feature(shapeless).Get()), S_FALSE);
  InterfacePtr<IRowValues> unstored;  // without an object ID (the class's CreateRow would store it)
  ASSERT_EQ(table_->CreateRowBuffer(unstored.Reset()), S_OK);
  ASSERT_EQ(As<IFeatureRow>(unstored)->SetShape(PolygonOf({1, 1, 2, 2}).Get()), S_OK);
  EXPECT_EQ(cache_->AddFeature(As<IFeatureRow>(unstored).Get()), E_FAIL);
  EXPECT_FALSE(PendingError().empty());
  EXPECT_EQ(CacheIds(all.Get()), std::vector<LONG>{inside});

  auto moved = Feature(outside);  // into the extent: added
  ASSERT_EQ(moved->SetShape(PolygonOf({50, 50, 60, 60}).Get()), S_OK);
  ASSERT_EQ(moved->Store(), S_OK);
  EXPECT_EQ(cache_->UpdateFeature(moved.Get()), S_OK);
  EXPECT_EQ(CacheIds(all.Get()), (std::vector<LONG>{inside, outside}));
  auto away = Feature(inside);  // out of the extent: dropped
  ASSERT_EQ(away->SetShape(PolygonOf({300, 300, 310, 310}).Get()), S_OK);
  ASSERT_EQ(away->Store(), S_OK);
  EXPECT_EQ(cache_->UpdateFeature(away.Get()), S_OK);
  EXPECT_EQ(CacheIds(all.Get()), std::vector<LONG>{outside});
  ASSERT_EQ(moved->Delete(), S_OK);
  EXPECT_EQ(cache_->RemoveFeature(moved.Get()), S_OK);
  EXPECT_EQ(cache_->RemoveFeature(moved.Get()), S_OK);  // not cached any more
  EXPECT_TRUE(CacheIds(all.Get()).empty());

  EXPECT_EQ(cache_->AddFeature(nullptr), E_POINTER);
  EXPECT_EQ(cache_->UpdateFeature(nullptr), E_POINTER);
  EXPECT_EQ(cache_->RemoveFeature(nullptr), E_POINTER);
}

TEST_F(SpatialCacheTest, TheExtentIsSetWhileEmptyAndCoversFilters) {
  auto extent = Create<IImportedShape>(CLSID_EnvelopeGeometry);
  auto extentIs = [&](const Rect& expected) {
    ASSERT_EQ(cache_->GetExtent(extent.Get()), S_OK);
    WKSEnvelope got;
    ASSERT_EQ(extent->QueryWKSEnvelope(&got), S_OK);
    EXPECT_EQ(got.XMin, expected.xMin);
    EXPECT_EQ(got.YMin, expected.yMin);
    EXPECT_EQ(got.XMax, expected.xMax);
    EXPECT_EQ(got.YMax, expected.yMax);
  };
  auto inside = [&](IImportedGeometry* geometry) {
    VARIANT_BOOL answer = VARIANT_TRUE;
    EXPECT_EQ(cache_->IsFilterInside(As<ISpatialRowFilter>(SpatialFilter(geometry, kIntersects)).Get(), &answer), S_OK);
    return answer == VARIANT_TRUE;
  };
  ASSERT_EQ(cache_->GetExtent(extent.Get()), S_OK);
  VARIANT_BOOL empty = VARIANT_FALSE;
  EXPECT_EQ(extent->IsEmpty(&empty), S_OK);
  EXPECT_EQ(empty, VARIANT_TRUE);
  EXPECT_FALSE(inside(Envelope({0, 0, 1, 1}).Get()));  // no extent covers nothing

  ASSERT_EQ(SetExtent({0, 0, 100, 50}), S_OK);
  extentIs({0, 0, 100, 50});
  EXPECT_TRUE(inside(Envelope({0, 0, 100, 50}).Get()));  // edges included
  EXPECT_FALSE(inside(Envelope({0, 0, 100.01, 50}).Get()));
  EXPECT_FALSE(inside(nullptr));
  ASSERT_EQ(cache_->Fill(), S_OK);
  EXPECT_EQ(SetExtent({0, 0, 10, 10}), E_FAIL);
  EXPECT_FALSE(PendingError().empty());
  EXPECT_EQ(cache_->SetExtentFromFilter(As<ISpatialRowFilter>(SpatialFilter(Envelope({1, 1, 2, 2}).Get(), 1)).Get()),
            E_FAIL);
  PendingError();
  extentIs({0, 0, 100, 50});
  ASSERT_EQ(cache_->Empty(), S_OK);
  ASSERT_EQ(cache_->SetExtentFromFilter(As<ISpatialRowFilter>(SpatialFilter(PolygonOf({10, 10, 20, 30}).Get(), 1)).Get()),
            S_OK);
  extentIs({10, 10, 20, 30});

  // A filter geometry in another spatial reference is projected, as a copy, into the class's.
  auto degrees = Create<ISpatialReference>(CLSID_SpatialReference);
  auto meters = Create<ISpatialReference>(CLSID_SpatialReference);
  ASSERT_EQ(degrees->SetDefinition(BString(u"EPSG:4326")), S_OK);
  ASSERT_EQ(meters->SetDefinition(BString(u"EPSG:3857")), S_OK);
  Class().spatialReference = degrees;
  const LONG near = AddParcel({4.6, 4.6, 4.8, 4.8}, 1);
  ASSERT_EQ(SetExtent({0, 0, 10, 10}), S_OK);
  ASSERT_EQ(cache_->Fill(), S_OK);
  auto projected = Envelope({500000, 500000, 600000, 600000});  // about 4.5 to 5.4 degrees
  ASSERT_EQ(projected->SetSpatialReference(meters.Get()), S_OK);
  EXPECT_TRUE(inside(projected.Get()));
  EXPECT_EQ(CacheIds(SpatialFilter(projected.Get(), kIntersects).Get()), std::vector<LONG>{near});
  double xMin = 0;
  EXPECT_EQ(As<IImportedShape>(projected)->XMin(&xMin), S_OK);
  EXPECT_EQ(xMin, 500000);  // the filter's own geometry is left as it was
}

TEST_F(SpatialCacheTest, WhereClausesAreEvaluatedInMemoryAsTheProviderEvaluatesThem) {
  const char16_t* names[] = {u"oak", u"Oak", u"elm", u"ash  "};
  for (int i = 0; i < 20; ++i) AddParcel({5.0 * i, 0, 5.0 * i + 4, 4}, i, names[i % 4]);
  Insert(table_.Get(), {Variant(), Variant(), Variant(7), Variant(PolygonOf({1, 1, 2, 2}).Get())});  // NAME null
  ASSERT_EQ(SetExtent({0, 0, 100, 100}), S_OK);
  ASSERT_EQ(cache_->Fill(), S_OK);
  const auto box = Envelope({0, 0, 52, 10});
  for (const char16_t* clause : {u"POP > 3", u"NAME LIKE 'O%'", u"UPPER(NAME) = 'OAK' AND POP < 8",
                                 u"NAME IS NULL OR POP IN (1, 2)", u"Parcels.POP >= 5", u"NAME = 'ash'"}) {
    const auto filter = SpatialFilter(box.Get(), kIntersects, clause);
    EXPECT_EQ(CacheIds(filter.Get(), true), TableIds(filter.Get())) << Utf16ToUtf8(clause);
  }
  const auto all = SpatialFilter(box.Get(), kIntersects);
  EXPECT_EQ(CacheIds(SpatialFilter(box.Get(), kIntersects, u"POP > 3").Get(), false), TableIds(all.Get()));
  for (const char16_t* clause : {u"", u"POP >", u"DEPTH = 1", u"POP = 'x'"}) {
    InterfacePtr<IRowCursor> cursor;
    EXPECT_EQ(cache_->Search(SpatialFilter(box.Get(), kIntersects, clause).Get(), VARIANT_TRUE, cursor.Reset()), E_FAIL)
        << Utf16ToUtf8(clause);
    EXPECT_FALSE(PendingError().empty());
  }
}

TEST_F(SpatialCacheTest, SpatialRelationsAgreeWithTheProvidersSearch) {
  for (int i = 0; i < 5; ++i)
    for (int j = 0; j < 5; ++j) AddParcel({20.0 * i, 20.0 * j, 20.0 * i + 10, 20.0 * j + 10}, i + j);
  AddParcel({15, 15, 35, 35}, 0);
  ASSERT_EQ(SetExtent({0, 0, 100, 100}), S_OK);
  ASSERT_EQ(cache_->Fill(), S_OK);
  const InterfacePtr<IImportedGeometry> queries[] = {
      PolygonOf({5, 5, 45, 25}), PolygonOf({20, 20, 30, 30}), PolygonOf({10, 0, 20, 10}),
      Shape(CLSID_LineGeometry, {{0, 5}, {100, 5}}), Point(25, 25)};
  for (const auto& query : queries) {
    for (LONG relation : {1, 2, 4, 5, 6, 7, 8, 9}) {
      const auto filter = SpatialFilter(query.Get(), relation);
      if (relation == 9) {
        ASSERT_EQ(As<ISpatialRowFilter>(filter)->SetSpatialRelationText(BString(u"T********")), S_OK);
      }
      EXPECT_EQ(CacheIds(filter.Get()), TableIds(filter.Get())) << "relation " << relation;
    }
  }
}

TEST_F(SpatialCacheTest, TheCursorReadsFeaturesAndRefusesWrites) {
  AddParcel({0, 0, 1, 1}, 1);
  AddParcel({2, 2, 3, 3}, 2);
  ASSERT_EQ(SetExtent({0, 0, 10, 10}), S_OK);
  ASSERT_EQ(cache_->Fill(), S_OK);
  InterfacePtr<IRowCursor> cursor;
  ASSERT_EQ(cache_->Search(SpatialFilter(Envelope({0, 0, 10, 10}).Get(), kIntersects).Get(), VARIANT_FALSE,
                           cursor.Reset()),
            S_OK);
  auto features = As<IFeatureRowCursor>(cursor);
  LONG position = -1;
  EXPECT_EQ(cursor->FindField(BString(u"pop"), &position), S_OK);
  EXPECT_EQ(position, 2);
  InterfacePtr<IFieldList> fields;
  EXPECT_EQ(features->Fields(fields.Reset()), S_OK);
  EXPECT_EQ(features->NextFeature(nullptr), E_POINTER);
  InterfacePtr<IStoredRow> row;
  InterfacePtr<IFeatureRow> feature;
  EXPECT_EQ(cursor->NextRow(row.Reset()), S_OK);
  EXPECT_EQ(features->NextFeature(feature.Reset()), S_OK);
  EXPECT_EQ(cursor->NextRow(row.Reset()), S_FALSE);
  EXPECT_EQ(features->NextFeature(feature.Reset()), S_FALSE);
  EXPECT_FALSE(feature);
  EXPECT_EQ(cursor->UpdateRow(row.Get()), E_FAIL);
  EXPECT_EQ(cursor->DeleteRow(), E_FAIL);
  EXPECT_EQ(cursor->InsertRow(nullptr, nullptr), E_FAIL);
  EXPECT_EQ(cursor->Flush(), S_FALSE);
  EXPECT_EQ(features->UpdateFeature(nullptr), E_FAIL);
  EXPECT_EQ(features->DeleteFeature(), E_FAIL);
  EXPECT_EQ(features->InsertFeature(nullptr, nullptr), E_FAIL);
}

}  // namespace
}  // namespace sqlite_test
