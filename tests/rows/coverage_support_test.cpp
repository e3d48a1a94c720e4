// The coverage features' shared helpers on a coverage dataset of the SQLite provider: the sibling
// class found by its kind word, the values copied from index 2, the tolerances of a shape's spatial
// reference and the vertex-by-vertex shape comparison.
#include "rows/coverage_support.h"

#include <gtest/gtest.h>

#include "test_support/coverage_dataset.h"

namespace sqlite_test {
namespace {

class CoverageSupportTest : public CoverageTest {
 protected:
  static InterfacePtr<IImportedGeometry> WithUnits(InterfacePtr<IImportedGeometry> shape, double units) {
    auto reference = Create<ISpatialReference>(CLSID_SpatialReference);
    EXPECT_EQ(As<ISpatialReferencePrecision>(reference)->SetXYOriginAndUnits(0, 0, units), S_OK);
    EXPECT_EQ(shape->SetSpatialReference(reference.Get()), S_OK);
    return shape;
  }
};

TEST_F(CoverageSupportTest, SiblingClassByKindWord) {
  MakeCoverage();
  const struct {
    const char16_t* kind;
    IGeometryClass* expected;
  } cases[] = {
      {u"node", node_.Get()},   {u"NODE", node_.Get()},  {u"polygon", polygon_.Get()},
      {u"label", label_.Get()}, {u"route", route_.Get()}, {u"nodes", nullptr},
      {u"arcs", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.kind));
    InterfacePtr<IGeometryClass> found;
    EXPECT_EQ(FindSiblingClass(arc_.Get(), c.kind, found.Reset()), S_OK);
    EXPECT_EQ(bool(found), c.expected != nullptr);
    if (c.expected) {
      EXPECT_TRUE(found.EqualIdentity(c.expected));
    }
  }
  EXPECT_EQ(FindSiblingClass(arc_.Get(), u"node", nullptr), E_POINTER);
}

// "nodes" is no node class; a class outside a dataset has no siblings.
TEST_F(CoverageSupportTest, NoSibling) {
  auto reference = Create<ISpatialReference>(CLSID_SpatialReference);
  ASSERT_EQ(As<ISpatialReferencePrecision>(reference)->SetXYOriginAndUnits(0, 0, 1000), S_OK);
  CreateFeatureDataset(u"Loose", reference.Get());
  dataset_ = OpenDataset(u"Loose");
  auto nodes = MakeClass(u"nodes", CLSID_TopoNodeFeature, kGeometryPoint, {});
  InterfacePtr<IGeometryClass> found(nodes);
  EXPECT_EQ(FindSiblingClass(nodes.Get(), u"node", found.Reset()), S_OK);
  EXPECT_FALSE(found);

  InterfacePtr<IGeometryClass> alone;
  ASSERT_EQ(Access()->CreateFeatureClass(BString(u"node"),
                                         MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"SHAPE", kFieldTypeGeometry}}).Get(),
                                         nullptr, nullptr, 1, BString(u"SHAPE"), nullptr, alone.Reset()),
            S_OK);
  found = alone;
  EXPECT_EQ(FindSiblingClass(alone.Get(), u"node", found.Reset()), S_OK);
  EXPECT_FALSE(found);
}

// Fields from index 2 up to the count given are copied; the object ID and the shape never are.
TEST_F(CoverageSupportTest, CopyRowValuesFromIndexTwo) {
  MakeCoverage();
  auto source = NewStored(plain_.Get(), Point(1, 1).Get(), 7);
  for (LONG count : {2, 3}) {
    SCOPED_TRACE(count);
    auto target = NewStored(node_.Get(), Point(5, 5).Get(), 1);
    const LONG oid = OidOf(target.Get());
    CopyRowValues(source.Get(), target.Get(), count);
    EXPECT_EQ(ValueOf(target.Get(), 2), Variant(int32_t(count == 3 ? 7 : 1)));
    EXPECT_EQ(ValueOf(target.Get(), 0), Variant(int32_t(oid)));
    InterfacePtr<IImportedGeometry> shape;
    ASSERT_EQ(target->Shape(shape.Reset()), S_OK);
    double x = 0, y = 0;
    ASSERT_EQ(As<IPointCoords>(shape)->QueryCoords(&x, &y), S_OK);
    EXPECT_EQ(x, 5);
  }
}

TEST_F(CoverageSupportTest, TolerancesFromTheUnits) {
  auto shape = WithUnits(Point(1, 1), 1000);
  EXPECT_DOUBLE_EQ(NodeSearchTolerance(shape.Get()), 0.00175);
  EXPECT_DOUBLE_EQ(ShapeTolerance(shape.Get()), 0.01);
  EXPECT_EQ(NodeSearchTolerance(Point(1, 1).Get()), 0);
  EXPECT_EQ(ShapeTolerance(nullptr), 0);
}

// With a spatial reference each vertex may move by up to 10 / units (1000: 0.01); without one the
// contents must be equal.
TEST_F(CoverageSupportTest, ShapesMatchVertexByVertex) {
  auto baseline = WithUnits(Line({{0, 0}, {10, 0}}), 1000);
  const struct {
    const char* what;
    InterfacePtr<IImportedGeometry> baseline;
    InterfacePtr<IImportedGeometry> current;
    bool match;
  } cases[] = {
      {"the same", baseline, Line({{0, 0}, {10, 0}}), true},
      {"moved by the tolerance", baseline, Line({{0, 0}, {10, 0.01}}), true},
      {"moved beyond it", baseline, Line({{0, 0}, {10, 0.0101}}), false},
      {"a vertex more", baseline, Line({{0, 0}, {5, 0}, {10, 0}}), false},
      {"not a sequence", baseline, Point(0, 0), false},
      {"no shape", baseline, nullptr, false},
      {"without reference, equal", Line({{0, 0}, {10, 0}}), Line({{0, 0}, {10, 0}}), true},
      {"without reference, moved a little", Line({{0, 0}, {10, 0}}), Line({{0, 0}, {10, 0.001}}), false},
  };
  for (const auto& c : cases) EXPECT_EQ(ShapesMatch(c.baseline.Get(), c.current.Get()), c.match) << c.what;
}

}  // namespace
}  // namespace sqlite_test
