// Helpers of the topology graph's element tests: polylines from coordinates (optionally with a
// quarter arc about the origin), edges and nodes held by smart pointers, and a store of parent and
// part records that frees what a test made. The test's thread.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "com/class_ids.h"
#include "com/object_base.h"
#include "geometry/shape_buffer.h"
#include "geometry/shape_codec.h"
#include "test_support/engine_harness.h"
#include "test_support/sqlite_fixture.h"
#include "topology/parent_record.h"
#include "topology/part_record.h"
#include "topology/topology_edge.h"
#include "topology/topology_node.h"

namespace graph_element_test {

using sqlite_test::As;
using sqlite_test::Create;

// A polyline through `points`; the segments starting at `arcVertices` are quarter arcs about the
// origin.
inline InterfacePtr<IPolylineEdit> Line(const std::vector<std::pair<double, double>>& points,
                                        const std::vector<int32_t>& arcVertices = {}) {
  geometry::Shape shape(kGeometryPolyline);
  for (const auto& [x, y] : points) shape.points.push_back(geometry::MakeVertex(x, y));
  shape.parts.push_back(0);
  for (const int32_t v : arcVertices) shape.arcs.push_back({v, true, 0.0, 0.0});
  const std::vector<uint8_t> buffer = test_support::ShapeBufferOf(shape);
  auto line = Create<IPolylineEdit>(CLSID_LineGeometry);
  EXPECT_EQ(As<IShapeBuffer>(line)->Import(buffer.data(), int32_t(buffer.size())), S_OK);
  return line;
}

using EdgeRef = std::unique_ptr<TopologyEdge, ReleaseObject>;
using NodeRef = std::unique_ptr<TopologyNode, ReleaseObject>;

inline EdgeRef MakeEdge(const std::vector<std::pair<double, double>>& points) {
  return EdgeRef(TopologyEdge::MakeEdge(Line(points).Get(), 0, 0));
}

// Records a test makes, freed with the store (the graph's tables do this for a real graph).
class RecordStore {
 public:
  RecordStore() = default;
  RecordStore(const RecordStore&) = delete;
  RecordStore& operator=(const RecordStore&) = delete;
  ~RecordStore() {
    for (PartRecord* record : parts_) FreePartRecord(record);
  }

  ParentRecord* Parent(int32_t objectId, IGeometryClass* featureClass = nullptr, bool takesPart = true) {
    auto& record = parents_.emplace_back(std::make_unique<ParentRecord>());
    record->featureClass = reinterpret_cast<uintptr_t>(featureClass);
    record->objectId = objectId;
    record->takesPart = takesPart ? VARIANT_TRUE : VARIANT_FALSE;
    return record.get();
  }
  // A part record of `parent` with keys and order value and `blocks` blocks whose Z counts from
  // `firstZ` (M is Z + 100).
  PartRecord* Part(ParentRecord* parent, int32_t key1 = 0, int32_t key2 = 0, double order = 0.0, int blocks = 0,
                   double firstZ = 0.0) {
    PartRecord* record = Keep(MakePartRecord(parent));
    record->partKey1 = key1;
    record->partKey2 = key2;
    record->orderValue = order;
    for (int i = 0; i < blocks; ++i) record->blocks.push_back({firstZ + i, firstZ + i + 100, 7, 0, {}});
    return record;
  }
  PartRecord* Keep(PartRecord* record) {
    parts_.push_back(record);
    return record;
  }

 private:
  std::vector<std::unique_ptr<ParentRecord>> parents_;
  std::vector<PartRecord*> parts_;
};

// The Z values of a record's blocks.
inline std::vector<double> Zs(const PartRecord& record) {
  std::vector<double> zs;
  for (const VertexAttributeBlock& block : record.blocks) zs.push_back(block.z);
  return zs;
}

}  // namespace graph_element_test
