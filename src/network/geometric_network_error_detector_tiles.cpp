// GeometricNetworkErrorDetector: the two roads of a detection. The whole network (or an extent) is
// examined in square tiles whose number grows with the logical network's element count, each tile
// searched through the feature dataset's spatial caches filled for it; a caller's feature sets are
// examined selection by selection.
#include <algorithm>
#include <cmath>

#include "com/class_ids.h"
#include "geometry/envelope.h"
#include "interfaces/enumerators.h"
#include "interfaces/filters.h"
#include "interfaces/rows.h"
#include "logicalnet/logical_network.h"
#include "network/geometric_network_error_detector.h"
#include "wendle/bstring.h"

namespace network_error_detector_tiles {

// Elements per step of the tile count: n = elements / 5000 + 1 tiles' worth, side = floor(sqrt(n)).
constexpr LONG kElementsPerTileStep = 5000;
// The largest side a tiling takes, so that side x side stays within 32 bits however large a
// caller's extent is against the dataset's.
constexpr double kMostTilesPerSide = 46340;

// The feature types in the order a tile examines them: simple and complex junctions, then simple
// and complex edges.
constexpr LONG kTileFeatureTypes[] = {7, 9, 8, 10};

double AreaOf(const WKSEnvelope& e) { return e.IsEmpty() ? 0 : (e.XMax - e.XMin) * (e.YMax - e.YMin); }

// The tiles per side for `elements` elements of the logical network.
int32_t SideForElements(LONG junctions, LONG edges) {
  const int64_t n = (int64_t(junctions) + edges) / kElementsPerTileStep + 1;
  return std::max<int32_t>(1, int32_t(std::sqrt(double(n))));
}

// The tiles per side over an extent of `givenArea` where the dataset of `datasetArea` takes `side`:
// the side scaled by the area ratio, truncated, at least 1. A dataset of no area keeps `side`.
int32_t SideForExtent(double givenArea, double datasetArea, int32_t side) {
  if (!(datasetArea > 0) || !std::isfinite(givenArea)) return side;
  const double scaled = std::min(givenArea / datasetArea * side, kMostTilesPerSide);
  return std::max<int32_t>(1, int32_t(scaled));
}

HRESULT EnvelopeOf(IImportedShape* shape, WKSEnvelope* extent) {
  extent->SetEmpty();
  return shape ? shape->QueryWKSEnvelope(extent) : S_OK;
}

// A new envelope of the geometry library over `extent`.
HRESULT NewEnvelope(const WKSEnvelope& extent, InterfacePtr<IImportedShape>* envelope) {
  HRESULT hr = envelope->CreateInstance(CLSID_EnvelopeGeometry, nullptr, CLSCTX_INPROC_SERVER);
  if (SUCCEEDED(hr)) hr = (*envelope)->PutCoords(extent.XMin, extent.YMin, extent.XMax, extent.YMax);
  return hr;
}

// Tile `t` of a tiling of `side` x `side` over `extent`: columns by t / side, rows by t mod side.
WKSEnvelope TileOf(const WKSEnvelope& extent, int32_t side, int32_t t) {
  const double width = (extent.XMax - extent.XMin) / side, height = (extent.YMax - extent.YMin) / side;
  const double xMin = extent.XMin + (t / side) * width, yMin = extent.YMin + (t % side) * height;
  return {xMin, yMin, xMin + width, yMin + height};
}

// The spatial caches of the network's feature dataset, emptied again when a detection leaves.
class TileCaches {
 public:
  explicit TileCaches(ISpatialCacheFill* fill) : fill_(fill) {}
  ~TileCaches() {
    if (fill_) fill_->EmptySpatialCaches();
  }
  TileCaches(const TileCaches&) = delete;
  TileCaches& operator=(const TileCaches&) = delete;
  HRESULT Fill(IImportedShape* tile) { return fill_ ? fill_->FillSpatialCache(tile) : S_OK; }

 private:
  ISpatialCacheFill* fill_;
};

}  // namespace network_error_detector_tiles

namespace nedt = network_error_detector_tiles;

HRESULT GeometricNetworkErrorDetector::TilingPlan(IImportedShape* extent, WKSEnvelope* tiling, int32_t* side) {
  InterfacePtr<IUnknown> held;
  HRESULT hr = network->GetLogicalNetwork(held.Reset());
  auto logical = InterfacePtr<ILogicalNetwork>::ConstructQuery(held);
  if (SUCCEEDED(hr) && !logical) hr = E_NOINTERFACE;
  LONG junctions = 0, edges = 0;
  if (SUCCEEDED(hr)) hr = logical->JunctionCount(&junctions);
  if (SUCCEEDED(hr)) hr = logical->EdgeCount(&edges);
  InterfacePtr<IFeatureDataset> dataset;
  if (SUCCEEDED(hr)) hr = network->GetOwnerFeatureDataset(dataset.Reset());
  auto source = InterfacePtr<ISpatialExtentSource>::ConstructQuery(dataset);
  if (SUCCEEDED(hr) && !source) hr = E_NOINTERFACE;
  InterfacePtr<IImportedShape> datasetExtent;
  if (SUCCEEDED(hr)) hr = source->Extent(datasetExtent.Reset());
  if (SUCCEEDED(hr)) hr = nedt::EnvelopeOf(datasetExtent.Get(), tiling);
  if (FAILED(hr)) return hr;
  *side = nedt::SideForElements(junctions, edges);
  if (!extent) return S_OK;
  WKSEnvelope given;
  if (FAILED(hr = nedt::EnvelopeOf(extent, &given))) return hr;
  *side = nedt::SideForExtent(nedt::AreaOf(given), nedt::AreaOf(*tiling), *side);
  *tiling = given;
  return S_OK;
}

HRESULT GeometricNetworkErrorDetector::DetectInTiles(LONG errorCode, IImportedShape* extent, IUnknown** errorSets) {
  WKSEnvelope tiling;
  int32_t side = 1;
  HRESULT hr = TilingPlan(extent, &tiling, &side);
  InterfacePtr<IFeatureDataset> dataset;
  if (SUCCEEDED(hr)) hr = network->GetOwnerFeatureDataset(dataset.Reset());
  if (FAILED(hr)) return hr;
  auto fill = InterfacePtr<ISpatialCacheFill>::ConstructQuery(dataset);
  nedt::TileCaches caches(fill.Get());
  bool met = false;
  // An empty extent (a dataset without features) has no tiles.
  const int32_t tiles = tiling.IsEmpty() ? 0 : side * side;
  for (int32_t t = 0; t < tiles; ++t) {
    InterfacePtr<IImportedShape> tile;
    bool metHere = false;
    if (FAILED(hr = nedt::NewEnvelope(nedt::TileOf(tiling, side, t), &tile)) || FAILED(hr = caches.Fill(tile.Get())) ||
        FAILED(hr = DetectInTile(tile.Get(), errorCode, &metHere)))
      return hr;
    met = met || metHere;
  }
  if (FAILED(hr = BuildErrorSelections(errorSets)) || FAILED(hr = WriteErrorRows())) return hr;
  return met ? S_OK : S_FALSE;
}

HRESULT GeometricNetworkErrorDetector::DetectInTile(IImportedShape* tile, LONG errorCode, bool* met) {
  InterfacePtr<ISpatialRowFilter> filter;
  HRESULT hr = filter.CreateInstance(CLSID_SpatialFilter, nullptr, CLSCTX_INPROC_SERVER);
  if (SUCCEEDED(hr)) hr = filter->SetGeometry(tile);
  if (SUCCEEDED(hr)) hr = filter->SetSpatialRelation(1);
  for (const LONG featureType : nedt::kTileFeatureTypes) {
    if (FAILED(hr)) return hr;
    if (!IsErrorTypeSupported(errorCode, featureType)) continue;
    InterfacePtr<IEnumDatasetClasses> classes;
    if (FAILED(hr = network->GetMemberClassesOfType(featureType, classes.Reset()))) return hr;
    if (!classes) continue;
    InterfacePtr<IGeometryClass> featureClass;
    while ((hr = classes->Next(featureClass.Reset())) == S_OK && featureClass) {
      BString shapeField;
      InterfacePtr<IFeatureRowCursor> cursor;
      if (FAILED(hr = featureClass->ShapeFieldName(&shapeField)) || FAILED(hr = filter->SetGeometryField(shapeField)) ||
          FAILED(hr = featureClass->SearchFeatures(filter.Get(), VARIANT_TRUE, cursor.Reset())))
        return hr;
      CheckFeatures(cursor.Get(), errorCode, met);
    }
    if (SUCCEEDED(hr)) hr = S_OK;
  }
  return hr;
}

HRESULT GeometricNetworkErrorDetector::DetectInFeatureSets(LONG errorCode, IUnknown* featureSets, IUnknown** errorSets) {
  auto sets = InterfacePtr<IObjectSet>::ConstructQuery(featureSets);
  if (!sets) return E_NOINTERFACE;
  HRESULT hr = sets->Reset();
  InterfacePtr<IUnknown> member;
  while (SUCCEEDED(hr) && (hr = sets->Next(member.Reset())) == S_OK && member) {
    auto selection = InterfacePtr<IObjectIdSelection>::ConstructQuery(member);
    if (!selection) return E_NOINTERFACE;
    InterfacePtr<IRowFilter> filter;
    InterfacePtr<IRowCursor> cursor;
    if (FAILED(hr = filter.CreateInstance(CLSID_QueryFilter, nullptr, CLSCTX_INPROC_SERVER)) ||
        FAILED(hr = selection->Search(filter.Get(), VARIANT_TRUE, cursor.Reset())))
      return hr;
    bool met = false;
    CheckFeatures(cursor.Get(), errorCode, &met);
  }
  if (FAILED(hr) || FAILED(hr = BuildErrorSelections(errorSets)) || FAILED(hr = WriteErrorRows())) return hr;
  return S_OK;
}
