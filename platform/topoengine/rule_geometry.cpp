#include "topoengine/rule_geometry.h"

#include <algorithm>

namespace topoengine::rules {

namespace rule_geometry_detail {

int DimensionOf(int typeId) {
  switch (typeId) {
    case GEOS_POINT: return 0;
    case GEOS_LINESTRING:
    case GEOS_LINEARRING: return 1;
    case GEOS_POLYGON: return 2;
    default: return -1;
  }
}

void CollectMembers(GEOSContextHandle_t context, const GEOSGeometry* geometry, int dimension,
                    std::vector<const GEOSGeometry*>* members) {
  const int type = GEOSGeomTypeId_r(context, geometry);
  if (type < 0) throw GeometryFailure();
  if (type >= GEOS_MULTIPOINT) {
    const int count = GEOSGetNumGeometries_r(context, geometry);
    for (int i = 0; i < count; ++i) CollectMembers(context, GEOSGetGeometryN_r(context, geometry, i), dimension, members);
    return;
  }
  if (DimensionOf(type) == dimension && GEOSisEmpty_r(context, geometry) == 0) members->push_back(geometry);
}

// A ring or line as an owned line string.
GEOSGeometry* AsLineString(GEOSContextHandle_t context, const GEOSGeometry* line) {
  const GEOSCoordSequence* sequence = GEOSGeom_getCoordSeq_r(context, line);
  GEOSCoordSequence* copy = sequence ? GEOSCoordSeq_clone_r(context, sequence) : nullptr;
  if (!copy) throw GeometryFailure();
  GEOSGeometry* result = GEOSGeom_createLineString_r(context, copy);
  if (!result) throw GeometryFailure();
  return result;
}

// A collection of type `type` taking ownership of `parts`.
OwnedGeometry MakeCollection(GEOSContextHandle_t context, int type, std::vector<OwnedGeometry> parts) {
  std::vector<GEOSGeometry*> raw;
  raw.reserve(parts.size());
  for (OwnedGeometry& part : parts) raw.push_back(part.get());
  GEOSGeometry* collection =
      GEOSGeom_createCollection_r(context, type, raw.data(), static_cast<unsigned>(raw.size()));
  if (!collection) throw GeometryFailure();
  for (OwnedGeometry& part : parts) part.release();  // now the collection's
  return OwnedGeometry(collection, GeometryDeleter{context});
}

}  // namespace rule_geometry_detail

using namespace rule_geometry_detail;

OwnedGeometry Own(GEOSContextHandle_t context, GEOSGeometry* geometry) {
  if (!geometry) throw GeometryFailure();
  return OwnedGeometry(geometry, GeometryDeleter{context});
}

std::vector<const GEOSGeometry*> Members(GEOSContextHandle_t context, const GEOSGeometry* geometry, int dimension) {
  std::vector<const GEOSGeometry*> members;
  if (geometry) CollectMembers(context, geometry, dimension, &members);
  return members;
}

std::vector<OwnedGeometry> CopyAll(GEOSContextHandle_t context, const std::vector<const GEOSGeometry*>& members) {
  std::vector<OwnedGeometry> copies;
  copies.reserve(members.size());
  for (const GEOSGeometry* member : members) copies.push_back(Own(context, GEOSGeom_clone_r(context, member)));
  return copies;
}

OwnedGeometry Linework(GEOSContextHandle_t context, const GEOSGeometry* geometry, int dimension) {
  std::vector<OwnedGeometry> lines;
  if (dimension == 1) {
    for (const GEOSGeometry* line : Members(context, geometry, 1)) lines.push_back(Own(context, AsLineString(context, line)));
  }
  for (const GEOSGeometry* polygon : Members(context, geometry, dimension == 2 ? 2 : -1)) {
    lines.push_back(Own(context, AsLineString(context, GEOSGetExteriorRing_r(context, polygon))));
    const int holes = GEOSGetNumInteriorRings_r(context, polygon);
    for (int i = 0; i < holes; ++i)
      lines.push_back(Own(context, AsLineString(context, GEOSGetInteriorRingN_r(context, polygon, i))));
  }
  return MakeCollection(context, GEOS_MULTILINESTRING, std::move(lines));
}

OwnedGeometry HoleLines(GEOSContextHandle_t context, const GEOSGeometry* geometry) {
  std::vector<OwnedGeometry> lines;
  for (const GEOSGeometry* polygon : Members(context, geometry, 2)) {
    const int holes = GEOSGetNumInteriorRings_r(context, polygon);
    for (int i = 0; i < holes; ++i)
      lines.push_back(Own(context, AsLineString(context, GEOSGetInteriorRingN_r(context, polygon, i))));
  }
  return MakeCollection(context, GEOS_MULTILINESTRING, std::move(lines));
}

std::vector<OwnedGeometry> LineEnds(GEOSContextHandle_t context, const GEOSGeometry* geometry) {
  std::vector<OwnedGeometry> ends;
  for (const GEOSGeometry* line : Members(context, geometry, 1)) {
    if (GEOSisClosed_r(context, line) == 1) continue;
    ends.push_back(Own(context, GEOSGeomGetStartPoint_r(context, line)));
    ends.push_back(Own(context, GEOSGeomGetEndPoint_r(context, line)));
  }
  return ends;
}

OwnedGeometry Collect(GEOSContextHandle_t context, const std::vector<const GEOSGeometry*>& members) {
  return MakeCollection(context, GEOS_GEOMETRYCOLLECTION, CopyAll(context, members));
}

OwnedGeometry Near(GEOSContextHandle_t context, const std::vector<const GEOSGeometry*>& members, double tolerance) {
  OwnedGeometry merged = Own(context, GEOSUnaryUnion_r(context, Collect(context, members).get()));
  if (tolerance <= 0.0 || GEOSisEmpty_r(context, merged.get()) == 1) return merged;
  return Own(context, GEOSBuffer_r(context, merged.get(), tolerance, 8));
}

bool Within(GEOSContextHandle_t context, const GEOSGeometry* a, const GEOSGeometry* b, double tolerance) {
  const char answer = GEOSDistanceWithin_r(context, a, b, std::max(tolerance, 0.0));
  if (answer == 2) throw GeometryFailure();
  return answer == 1;
}

EnvelopeIndex::EnvelopeIndex(GEOSContextHandle_t context, std::vector<const GEOSGeometry*> geometries)
    : context_(context), geometries_(std::move(geometries)), positions_(geometries_.size()) {
  tree_ = GEOSSTRtree_create_r(context_, 10);
  if (!tree_) throw GeometryFailure();
  for (size_t i = 0; i < geometries_.size(); ++i) {
    positions_[i] = i;
    if (GEOSisEmpty_r(context_, geometries_[i]) == 0) GEOSSTRtree_insert_r(context_, tree_, geometries_[i], &positions_[i]);
  }
}

EnvelopeIndex::~EnvelopeIndex() { GEOSSTRtree_destroy_r(context_, tree_); }

std::vector<size_t> EnvelopeIndex::Candidates(const GEOSGeometry* geometry, double tolerance) const {
  std::vector<size_t> found;
  if (geometries_.empty() || GEOSisEmpty_r(context_, geometry) != 0) return found;
  double xmin = 0, ymin = 0, xmax = 0, ymax = 0;
  if (!GEOSGeom_getXMin_r(context_, geometry, &xmin) || !GEOSGeom_getYMin_r(context_, geometry, &ymin) ||
      !GEOSGeom_getXMax_r(context_, geometry, &xmax) || !GEOSGeom_getYMax_r(context_, geometry, &ymax))
    throw GeometryFailure();
  const double grow = std::max(tolerance, 0.0);
  OwnedGeometry box = Own(context_, GEOSGeom_createRectangle_r(context_, xmin - grow, ymin - grow, xmax + grow, ymax + grow));
  GEOSSTRtree_query_r(
      context_, tree_, box.get(),
      [](void* item, void* userData) {
        static_cast<std::vector<size_t>*>(userData)->push_back(*static_cast<const size_t*>(item));
      },
      &found);
  std::sort(found.begin(), found.end());
  return found;
}

}  // namespace topoengine::rules
