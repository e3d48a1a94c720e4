// SpatialCache, filled from a feature class of the SQLite provider, against a linear scan of the
// same features, both measured in each iteration of one run. Counters: the milliseconds of each
// side for the batch of searches, `ratio` (the cache's time over the scan's; below 1 is faster),
// the features found per search, and the milliseconds of the one fill and of one search handing out
// every feature (which reads the envelopes the scan uses).
//
//   Search: 1,000 envelope searches (relation 2: the envelopes meet), each a 100 x 100 square of a
//           10,000 x 10,000 world holding 100,000 parcels of 1 to 20 units a side, through the
//           cache's Search and cursor vs a hand loop over the same features and their envelopes,
//           collecting the features met. Both are given their filters and envelopes beforehand.
#include <benchmark/benchmark.h>

#include <chrono>
#include <random>
#include <vector>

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

const int kParcels = BenchSize(100000);
const int kSearches = BenchSize(1000);
constexpr double kWorld = 10000;
constexpr double kQuerySide = 100;

double MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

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

// A geodatabase in a scratch folder holding the table "Parcels" of kParcels random rectangles.
struct Parcels {
  test_support::ScratchGeodatabase geodatabase{"bench.geodatabase"};
  InterfacePtr<IRowTable> table;

  Parcels() {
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
    for (int i = 0; i < kParcels; ++i) {
      const double x = corner(random), y = corner(random);
      buffer->PutValue(1, Variant(Rectangle({x, y, x + side(random), y + side(random)}).Get()));
      cursor->InsertRow(buffer.Get(), nullptr);
    }
    cursor->Flush();
  }
};

// The features the cache holds and their envelopes, read once, for the scan.
struct ScannedFeature {
  WKSEnvelope envelope;
  InterfacePtr<IFeatureRow> feature;
};

void EnvelopeSearch(benchmark::State& state) {
  Parcels parcels;
  auto featureClass = ProviderFeatureClass::Over(parcels.table);
  auto cache = Create<ISpatialCache>(CLSID_SpatialCache);
  cache->SetFeatureClass(InterfacePtr<IGeometryClass>::ConstructQuery(featureClass).Get());
  auto extent = Create<IImportedShape>(CLSID_EnvelopeGeometry);
  extent->PutCoords(0, 0, kWorld, kWorld);
  cache->SetExtent(extent.Get());
  const Clock::time_point fillStart = Clock::now();
  cache->Fill();
  const double fillMs = MillisecondsSince(fillStart);

  std::vector<ScannedFeature> scanned;
  const Clock::time_point allStart = Clock::now();
  {
    auto all = Create<ISpatialRowFilter>(CLSID_SpatialFilter);
    all->SetGeometry(extent.Get());
    all->SetSpatialRelation(2);
    InterfacePtr<IRowCursor> cursor;
    cache->Search(InterfacePtr<IRowFilter>::ConstructQuery(all).Get(), VARIANT_FALSE, cursor.Reset());
    auto features = InterfacePtr<IFeatureRowCursor>::ConstructQuery(cursor);
    InterfacePtr<IFeatureRow> feature;
    while (features->NextFeature(feature.Reset()) == S_OK) {
      InterfacePtr<IImportedGeometry> shape;
      WKSEnvelope envelope;
      feature->Shape(shape.Reset());
      shape->QueryWKSEnvelope(&envelope);
      scanned.push_back({envelope, feature});
    }
  }
  const double allMs = MillisecondsSince(allStart);
  if (scanned.size() != size_t(kParcels)) return state.SkipWithError("the cache does not hold every parcel");

  std::mt19937 random(7);
  std::uniform_real_distribution<double> corner(0, kWorld - kQuerySide);
  std::vector<WKSEnvelope> queries;
  std::vector<InterfacePtr<IRowFilter>> filters;
  for (int i = 0; i < kSearches; ++i) {
    const double x = corner(random), y = corner(random);
    queries.push_back({x, y, x + kQuerySide, y + kQuerySide});
    auto box = Create<IImportedShape>(CLSID_EnvelopeGeometry);
    box->PutCoords(x, y, x + kQuerySide, y + kQuerySide);
    auto filter = Create<ISpatialRowFilter>(CLSID_SpatialFilter);
    filter->SetGeometry(box.Get());
    filter->SetSpatialRelation(2);
    filters.push_back(InterfacePtr<IRowFilter>::ConstructQuery(filter));
  }

  double cacheMs = 0, scanMs = 0;
  size_t cacheFound = 0, scanFound = 0;
  for (auto _ : state) {
    Clock::time_point start = Clock::now();
    for (const InterfacePtr<IRowFilter>& filter : filters) {
      InterfacePtr<IRowCursor> cursor;
      cache->Search(filter.Get(), VARIANT_FALSE, cursor.Reset());
      auto features = InterfacePtr<IFeatureRowCursor>::ConstructQuery(cursor);
      InterfacePtr<IFeatureRow> feature;
      while (features->NextFeature(feature.Reset()) == S_OK) ++cacheFound;
    }
    cacheMs += MillisecondsSince(start);

    start = Clock::now();
    std::vector<IFeatureRow*> met;
    for (const WKSEnvelope& query : queries) {
      met.clear();
      for (const ScannedFeature& candidate : scanned)
        if (candidate.envelope.Intersects(query)) met.push_back(candidate.feature.Get());
      scanFound += met.size();
      benchmark::DoNotOptimize(met.data());
    }
    scanMs += MillisecondsSince(start);
  }
  if (cacheFound != scanFound) return state.SkipWithError("the cache and the scan found different features");
  const double n = double(state.iterations());
  state.counters["cache_ms"] = cacheMs / n;
  state.counters["scan_ms"] = scanMs / n;
  state.counters["ratio"] = cacheMs / scanMs;
  state.counters["found_per_search"] = double(cacheFound) / n / kSearches;
  state.counters["fill_ms"] = fillMs;
  state.counters["all_ms"] = allMs;
}
BENCHMARK(EnvelopeSearch)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
