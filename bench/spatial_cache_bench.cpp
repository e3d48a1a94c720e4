// SpatialCache, filled from a feature class of the SQLite provider, against the plain work it saves
// or replaces, both measured in each iteration of one run. Every figure is given as the median and
// the minimum over the iterations (`_min`); ratios are of the medians.
//
//   Fill:   a fresh cache filled with 10,000 and with 100,000 parcels (the whole world as extent)
//           vs reading the same features from the database: the same search of the same class
//           (relation 2: the envelopes meet), each feature's object ID and shape envelope read as
//           the fill reads them. `fill_per_read` is the fill's time over the read's at 100,000;
//           `fill_growth` the fill's time at 100,000 over its time at 10,000 (10 for linear work).
//   Search: envelope searches (relation 2) of 100,000 parcels through the cache's Search and
//           cursor vs a hand loop over the same features and their envelopes, collecting the
//           features met; both are given their filters and envelopes beforehand. The argument is
//           the square's side: 100 (about 12 hits), 1,000 (1% of the world), 3,162 (10%) and
//           10,000 (every feature). `cache_ms` and `scan_ms` are per search; `ratio` is the cache's
//           time over the scan's (below 1 is faster); `search_call_ms` is the part of `cache_ms`
//           spent in Search itself (the cells' look-up), the rest is the cursor's walk, which tests
//           each feature's shape against the filter. The scan tests envelopes read beforehand,
//           which is less work than the cache's cursor does for each hit (it asks each feature for
//           its current shape, tests that shape's envelope and hands the feature out through the
//           cursor interface), so a second, equal-work baseline runs beside it: `shape_scan_ms`
//           scans every feature asking it for its current shape and testing that shape's envelope,
//           as the cursor does; `shape_scan_ratio` is the cache's time over it.
//
// Targets, each printed in its benchmark's label: fill_per_read <= 3 and fill_growth <= 12; the
// small window (100) at least twice as fast as the envelope scan (ratio <= 0.5); the 10% search
// (3,162) not slower than the equal-work scan (shape_scan_ratio <= 1). The other ratios are given
// for information.
//
// KESTRUM_BENCH_SMALL divides every count by 100: the names saying 10k and 100k then mean 100 and
// 1,000.
//
// The world is 10,000 x 10,000 units; its parcels are random rectangles of 1 to 20 units a side.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "bench_samples.h"
#include "bench_size.h"
#include "com/class_ids.h"
#include "com/interface_ptr.h"
#include "geometry/envelope.h"
#include "geometry/points.h"
#include "interfaces/fields.h"
#include "interfaces/filters.h"
#include "interfaces/provider.h"
#include "interfaces/rows.h"
#include "interfaces/spatial_cache.h"
#include "interfaces/tables.h"
#include "interfaces/workspace.h"
#include "system/text.h"
#include "test_support/geodatabase.h"
#include "test_support/provider_feature_class.h"
#include "wendle/bstring.h"
#include "wendle/variant.h"

namespace {

using Clock = std::chrono::steady_clock;
using schema_provider_test::ProviderFeatureClass;

const int kFewParcels = BenchSize(10000);
const int kParcels = BenchSize(100000);
constexpr double kWorld = 10000;

template <class I>
InterfacePtr<I> Create(REFCLSID classId) {
  InterfacePtr<I> object;
  object.CreateInstance(classId, nullptr, CLSCTX_INPROC_SERVER);
  return object;
}

InterfacePtr<IImportedGeometry> Rectangle(const WKSEnvelope& box) {
  auto polygon = Create<IPointSequence>(CLSID_PolygonGeometry);
  const WKSPoint corners[] = {{box.XMin, box.YMin}, {box.XMin, box.YMax}, {box.XMax, box.YMax},
                              {box.XMax, box.YMin}, {box.XMin, box.YMin}};
  for (const WKSPoint& corner : corners) {
    auto point = Create<IPointCoords>(CLSID_PointGeometry);
    point->PutCoords(corner.X, corner.Y);
    polygon->AddPoint(point.Get());
  }
  return InterfacePtr<IImportedGeometry>::ConstructQuery(polygon);
}

InterfacePtr<IImportedShape> EnvelopeOf(const WKSEnvelope& box) {
  auto envelope = Create<IImportedShape>(CLSID_EnvelopeGeometry);
  envelope->PutCoords(box.XMin, box.YMin, box.XMax, box.YMax);
  return envelope;
}

// A spatial filter of relation 2 (the envelopes meet) with the envelope `box`.
InterfacePtr<ISpatialRowFilter> EnvelopeFilter(const WKSEnvelope& box) {
  auto filter = Create<ISpatialRowFilter>(CLSID_SpatialFilter);
  filter->SetGeometry(EnvelopeOf(box).Get());
  filter->SetSpatialRelation(2);
  filter->SetGeometryField(BString(u"SHAPE"));
  return filter;
}

constexpr WKSEnvelope kWorldBox{0, 0, kWorld, kWorld};

// A geodatabase in a scratch folder holding the table "Parcels" of `count` random rectangles, and
// the stand-in feature class over it.
struct Parcels {
  test_support::ScratchGeodatabase geodatabase{"bench.geodatabase"};
  InterfacePtr<IRowTable> table;
  InterfacePtr<IGeometryClass> featureClass;

  explicit Parcels(int count) {
    auto fields = Create<IFieldListEdit>(CLSID_Fields);
    for (const auto& [name, type] : {std::pair{u"OBJECTID", kFieldTypeOID}, std::pair{u"SHAPE", kFieldTypeGeometry}}) {
      auto field = Create<IFieldDefinitionEdit>(CLSID_Field);
      field->SetName(BString(name));
      field->SetType(type);
      if (type == kFieldTypeGeometry) {
        auto geometry = Create<IGeometryDefinitionEdit>(CLSID_GeometryDef);
        geometry->SetGeometryType(kGeometryPolygon);
        field->SetGeometryDefinition(geometry.Get());
      }
      fields->AddField(field.Get());
    }
    geodatabase.Access()->CreateTable(
        BString(u"Parcels"), InterfacePtr<IFieldList>::ConstructQuery(fields).Get(), nullptr, nullptr, nullptr,
        table.Reset());
    std::mt19937 random(42);
    std::uniform_real_distribution<double> corner(0, kWorld - 20), side(1, 20);
    InterfacePtr<IRowCursor> cursor;
    InterfacePtr<IRowValues> buffer;
    table->Insert(VARIANT_TRUE, cursor.Reset());
    table->CreateRowBuffer(buffer.Reset());
    for (int i = 0; i < count; ++i) {
      const double x = corner(random), y = corner(random);
      buffer->PutValue(1, Variant(Rectangle({x, y, x + side(random), y + side(random)}).Get()));
      cursor->InsertRow(buffer.Get(), nullptr);
    }
    cursor->Flush();
    featureClass = InterfacePtr<IGeometryClass>::ConstructQuery(ProviderFeatureClass::Over(table));
  }

  // A new cache over the class with the world as extent, not filled.
  InterfacePtr<ISpatialCache> NewCache() const {
    auto cache = Create<ISpatialCache>(CLSID_SpatialCache);
    cache->SetFeatureClass(featureClass.Get());
    cache->SetExtent(EnvelopeOf(kWorldBox).Get());
    return cache;
  }

  // Reads the features of the world as the fill does: the class's search, then each feature's object
  // ID and shape envelope. The number of features read.
  int ReadAll() const {
    auto filter = EnvelopeFilter(kWorldBox);
    InterfacePtr<IFeatureRowCursor> features;
    featureClass->SearchFeatures(InterfacePtr<IRowFilter>::ConstructQuery(filter).Get(), VARIANT_FALSE,
                                 features.Reset());
    int count = 0;
    InterfacePtr<IFeatureRow> feature;
    while (features->NextFeature(feature.Reset()) == S_OK) {
      LONG oid = -1;
      InterfacePtr<IImportedGeometry> shape;
      WKSEnvelope envelope;
      feature->OID(&oid);
      feature->Shape(shape.Reset());
      shape->QueryWKSEnvelope(&envelope);
      benchmark::DoNotOptimize(envelope);
      ++count;
    }
    return count;
  }
};

// The features of a search through the cache, read through its cursor; the milliseconds of the
// Search call alone (the cells' look-up, before the cursor tests and hands out) added to *searchMs.
size_t CacheSearch(ISpatialCache* cache, IRowFilter* filter, double* searchMs = nullptr) {
  InterfacePtr<IRowCursor> cursor;
  const Clock::time_point start = Clock::now();
  cache->Search(filter, VARIANT_FALSE, cursor.Reset());
  if (searchMs) *searchMs += MillisecondsSince(start);
  auto features = InterfacePtr<IFeatureRowCursor>::ConstructQuery(cursor);
  size_t found = 0;
  InterfacePtr<IFeatureRow> feature;
  while (features && features->NextFeature(feature.Reset()) == S_OK) ++found;
  return found;
}

void Fill(benchmark::State& state) {
  const Parcels few(kFewParcels), many(kParcels);
  BenchSamples read10k, fill10k, read100k, fill100k;
  auto measure = [&](const Parcels& parcels, int count, BenchSamples& read, BenchSamples& fill) {
    Clock::time_point start = Clock::now();
    const int readCount = parcels.ReadAll();
    read.Add(MillisecondsSince(start));
    auto cache = parcels.NewCache();
    start = Clock::now();
    cache->Fill();
    fill.Add(MillisecondsSince(start));
    return readCount == count && CacheSearch(cache.Get(), InterfacePtr<IRowFilter>::ConstructQuery(
                                                              EnvelopeFilter(kWorldBox)).Get()) == size_t(count);
  };
  for (auto _ : state) {
    if (!measure(few, kFewParcels, read10k, fill10k) || !measure(many, kParcels, read100k, fill100k))
      return state.SkipWithError("the cache or the read does not hold every parcel");
  }
  read10k.Report(state, "read_10k_ms");
  fill10k.Report(state, "fill_10k_ms");
  read100k.Report(state, "read_100k_ms");
  fill100k.Report(state, "fill_100k_ms");
  state.counters["fill_per_read"] = fill100k.Median() / read100k.Median();
  state.counters["fill_growth"] = fill100k.Median() / fill10k.Median();
  state.SetLabel("targets: fill_per_read <= 3, fill_growth <= 12");
}
BENCHMARK(Fill)->Unit(benchmark::kMillisecond)->Iterations(5);

// The features the cache holds and their envelopes, read once, for the scan.
struct ScannedFeature {
  WKSEnvelope envelope;
  InterfacePtr<IFeatureRow> feature;
};

std::vector<ScannedFeature> ScannedFeatures(ISpatialCache* cache) {
  std::vector<ScannedFeature> scanned;
  InterfacePtr<IRowCursor> cursor;
  cache->Search(InterfacePtr<IRowFilter>::ConstructQuery(EnvelopeFilter(kWorldBox)).Get(), VARIANT_FALSE,
                cursor.Reset());
  auto features = InterfacePtr<IFeatureRowCursor>::ConstructQuery(cursor);
  InterfacePtr<IFeatureRow> feature;
  while (features->NextFeature(feature.Reset()) == S_OK) {
    InterfacePtr<IImportedGeometry> shape;
    WKSEnvelope envelope;
    feature->Shape(shape.Reset());
    shape->QueryWKSEnvelope(&envelope);
    scanned.push_back({envelope, feature});
  }
  return scanned;
}

// The number of searches in one batch for squares of `side`: fewer for larger squares.
int SearchesFor(double side) {
  if (side <= 100) return BenchSize(1000);
  if (side <= 1000) return BenchSize(100);
  if (side < kWorld) return BenchSize(20);
  return 2;
}

// The sides of the searched squares that have targets: the small window and 10% of the world.
constexpr int kSmallSide = 100;
constexpr int kTenPercentSide = 3162;

// The target line of the search of squares of `side`.
const char* SearchTarget(int side) {
  if (side == kSmallSide) return "target: small window, ratio <= 0.5 (cache at least 2x faster than the envelope scan)";
  if (side == kTenPercentSide)
    return "target: 10% search, shape_scan_ratio <= 1 (cache not slower than the equal-work scan); ratio for information";
  return "for information";
}

void Search(benchmark::State& state) {
  const double side = double(state.range(0));
  const Parcels parcels(kParcels);
  auto cache = parcels.NewCache();
  cache->Fill();
  const std::vector<ScannedFeature> scanned = ScannedFeatures(cache.Get());
  if (scanned.size() != size_t(kParcels)) return state.SkipWithError("the cache does not hold every parcel");

  const int searches = SearchesFor(side);
  std::mt19937 random(7);
  std::uniform_real_distribution<double> corner(0, kWorld - side);
  std::vector<WKSEnvelope> queries;
  std::vector<InterfacePtr<IRowFilter>> filters;
  for (int i = 0; i < searches; ++i) {
    const double x = corner(random), y = corner(random);
    queries.push_back({x, y, x + side, y + side});
    filters.push_back(InterfacePtr<IRowFilter>::ConstructQuery(EnvelopeFilter(queries.back())));
  }

  BenchSamples cacheMs, lookUpMs, scanMs, shapeScanMs;
  size_t cacheFound = 0, scanFound = 0, shapeScanFound = 0;
  for (auto _ : state) {
    double searchMs = 0;
    Clock::time_point start = Clock::now();
    for (const InterfacePtr<IRowFilter>& filter : filters)
      cacheFound += CacheSearch(cache.Get(), filter.Get(), &searchMs);
    cacheMs.Add(MillisecondsSince(start) / searches);
    lookUpMs.Add(searchMs / searches);

    start = Clock::now();
    std::vector<IFeatureRow*> met;
    for (const WKSEnvelope& query : queries) {
      met.clear();
      for (const ScannedFeature& candidate : scanned)
        if (candidate.envelope.Intersects(query)) met.push_back(candidate.feature.Get());
      scanFound += met.size();
      benchmark::DoNotOptimize(met.data());
    }
    scanMs.Add(MillisecondsSince(start) / searches);

    start = Clock::now();
    for (const WKSEnvelope& query : queries) {
      met.clear();
      for (const ScannedFeature& candidate : scanned) {
        InterfacePtr<IImportedGeometry> shape;
        WKSEnvelope envelope;
        if (SUCCEEDED(candidate.feature->Shape(shape.Reset())) && SUCCEEDED(shape->QueryWKSEnvelope(&envelope)) &&
            envelope.Intersects(query))
          met.push_back(candidate.feature.Get());
      }
      shapeScanFound += met.size();
      benchmark::DoNotOptimize(met.data());
    }
    shapeScanMs.Add(MillisecondsSince(start) / searches);
  }
  if (cacheFound != scanFound || shapeScanFound != scanFound) return state.SkipWithError("the cache and the scan found different features");
  cacheMs.Report(state, "cache_ms");
  lookUpMs.Report(state, "search_call_ms");
  scanMs.Report(state, "scan_ms");
  shapeScanMs.Report(state, "shape_scan_ms");
  state.counters["ratio"] = cacheMs.Median() / scanMs.Median();
  state.counters["shape_scan_ratio"] = cacheMs.Median() / shapeScanMs.Median();
  state.counters["hits"] = double(cacheFound) / double(state.iterations()) / searches;
  state.SetLabel(SearchTarget(int(state.range(0))));
}
BENCHMARK(Search)->Arg(kSmallSide)->Arg(1000)->Arg(kTenPercentSide)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
