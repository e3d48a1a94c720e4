// TopoRouteFeature: the route of a coverage-topology dataset. Stored and deleted like a plain feature
// (alone or in a set); its shape may change only when every vertex keeps its x and y exactly (the
// other values held at the vertices may change). Created by class ID as the route classes' instance
// class; the rest is the frame's (rows/topo_feature.h).
#pragma once

#include "rows/topo_feature.h"

class TopoRouteFeature final : public TopoFeature {
 public:
  explicit TopoRouteFeature(IUnknown* outer) noexcept : TopoFeature(outer, kTopoKindRoute) {}

  // The inner feature's SetShape when `shape` and the baseline shape (IShapeChangeInfo: the shape as
  // fetched, or the current one while it was not replaced) both answer IPointSequence with the same
  // point count and every pair of points i has equal x and equal y (no tolerance; two empty
  // sequences are equal). Else kFeatureMutuallyExclusive (reported with IFeatureRow) and the shape
  // stays: also for a null shape, a baseline that cannot be read and a route without a shape yet
  // (which takes its first shape through SetShapeDirect).
  HRESULT SetShape(IImportedGeometry* shape) override;
};
