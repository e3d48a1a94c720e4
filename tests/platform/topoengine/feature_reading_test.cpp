/*
 * Reads one sound feature record, and variants of it spoiled in one place, through
 * topoengine::ReadFeatureRecord and compares the status returned. A fresh Record wires its own
 * members together, a lambda from the case table alters it, and the reader then sees only the
 * GK_Feature inside it. Trouble with the shape buffer must answer kBadShape, trouble with
 * attributes or curve runs kBadRecord. Records that pass must also deliver their points and
 * identity.
 */
#include "topoengine/feature_reading.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "test_support/engine_harness.h"

namespace feature_reading_test {

constexpr GK_Status kOk{0, 0};
constexpr GK_Status kBadShape{GK_KIND_ARGUMENT, GK_ERROR_BAD_SHAPE};
constexpr GK_Status kBadRecord{GK_KIND_ARGUMENT, GK_ERROR_BAD_RECORD};

// A caller's record over a three-vertex line, with {"pFC", "FID"} and one curve run, that each case
// spoils in one place.
struct Record {
  // The feature points into this very object, so a Record must stay where it was built: a copy
  // would still refer to the members of the original.
  Record() {
    std::strcpy(pfc.name, "pFC");
    pfc.value_size = 8;
    pfc.value = 0x1234;
    std::strcpy(fid.name, "FID");
    fid.value_size = 4;
    fid.value = 9;
    feature.shape = shape.data();
    feature.shape_size = int32_t(shape.size());
    feature.attribute_sets = sets;
    feature.curve_runs = &runs;
  }
  std::vector<uint8_t> shape = test_support::LineBuffer({{0, 0}, {1, 1}, {2, 0}});
  GK_Attribute pfc{}, fid{};
  GK_Attribute* attributes[3] = {&pfc, &fid, nullptr};
  // The count of 2 and the null that ends the array must agree. Nulling attributes[1] leaves one
  // attribute where two are counted.
  GK_AttributeSet set{2, attributes};
  GK_AttributeSet* sets[2] = {&set, nullptr};
  // Vertices are counted from 1, so the run goes from vertex 2 to vertex 3, the last one. With two
  // segments it would need a vertex 4.
  GK_CurveRun run{2, 1, 0};  // the second segment
  GK_CurveRunList runs{1, &run};
  GK_Feature feature{};
};

TEST(FeatureReading, RecordsAreReadWithinTheirSizesAndCounts) {
  struct Case {
    const char* what;
    std::function<void(Record&)> spoil;
    GK_Status expected;
  };
  const Case cases[] = {
      {"sound", [](Record&) {}, kOk},
      {"no attribute sets, no runs", [](Record& r) { r.feature.attribute_sets = nullptr, r.feature.curve_runs = nullptr; },
       kOk},
      {"no shape", [](Record& r) { r.feature.shape = nullptr; }, kBadShape},
      {"shorter than a type word", [](Record& r) { r.feature.shape_size = 3; }, kBadShape},
      {"counts beyond the size", [](Record& r) { r.feature.shape_size -= 1; }, kBadShape},
      {"a name without its end", [](Record& r) { std::memset(r.fid.name, 'F', sizeof(r.fid.name)); }, kBadRecord},
      {"a value of no known size", [](Record& r) { r.fid.value_size = 3; }, kBadRecord},
      {"fewer attributes than counted", [](Record& r) { r.attributes[1] = nullptr; }, kBadRecord},
      {"a negative count", [](Record& r) { r.set.count = -2; }, kBadRecord},
      {"a run past the last vertex", [](Record& r) { r.run.segment_count = 2; }, kBadRecord},
      {"a run before the first vertex", [](Record& r) { r.run.first_vertex = 0; }, kBadRecord},
      {"runs counted but absent", [](Record& r) { r.runs.runs = nullptr; }, kBadRecord},
      {"a negative run count", [](Record& r) { r.runs.count = -1; }, kBadRecord},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Built anew for each case, so that no damage carries over to the next.
    Record record;
    c.spoil(record);
    geometry::Shape shape(kGeometryNull);
    uintptr_t identity = 0;
    EXPECT_EQ(topoengine::ReadFeatureRecord(record.feature, &shape, &identity), c.expected);
    if (c.expected == kOk) {
      EXPECT_EQ(shape.points.size(), 3u);
      // The identity is the value of pFC, not the 9 held by FID. Without attribute sets there is
      // nothing to take it from, and it is 0.
      EXPECT_EQ(identity, record.feature.attribute_sets ? 0x1234u : 0u);
    }
  }
}

}  // namespace feature_reading_test
