// Searches of a class with an output spatial reference for the shape field: the shapes handed out
// carry it, projected from the class's stored reference when the two differ, whatever the search
// (spatial, a where clause, a selection of object IDs); a spatial search's geometry is taken in it.
#include <gtest/gtest.h>

#include "interfaces/selections.h"
#include "interfaces/tables.h"
#include "test_support/coverage_dataset.h"
#include "wendle/duplicable.h"

namespace sqlite_test {
namespace {

class SpatialOutputReferenceTest : public CoverageTest {
 protected:
  static InterfacePtr<ISpatialReference> Reference(const char16_t* definition) {
    auto reference = Create<ISpatialReference>(CLSID_SpatialReference);
    EXPECT_EQ(reference->SetDefinition(BString(definition)), S_OK);
    return reference;
  }
  // A node class in a dataset of `stored`, holding one node at `x`, `y`.
  void MakeNodes(ISpatialReference* stored, double x, double y) {
    CreateFeatureDataset(u"Nodes", stored);
    dataset_ = OpenDataset(u"Nodes");
    ASSERT_TRUE(dataset_);
    node_ = MakeClass(u"node", CLSID_TopoNodeFeature, kGeometryPoint, {{u"ARC#"}});
    NewStored(node_.Get(), Point(x, y).Get());
  }
  // The shapes the node class's search around `x`, `y` (within 1) with `relation` and `output`
  // (null: none) hands out.
  std::vector<InterfacePtr<IImportedGeometry>> Found(double x, double y, LONG relation, ISpatialReference* output) {
    auto filter = Create<ISpatialRowFilter>(CLSID_SpatialFilter);
    auto area = Create<IImportedShape>(CLSID_EnvelopeGeometry);
    EXPECT_EQ(area->PutCoords(x - 1, y - 1, x + 1, y + 1), S_OK);
    EXPECT_EQ(filter->SetGeometry(area.Get()), S_OK);
    EXPECT_EQ(filter->SetSpatialRelation(relation), S_OK);
    if (output) {
      EXPECT_EQ(filter->SetOutputSpatialReference(BString(u"SHAPE"), output), S_OK);
    }
    InterfacePtr<IFeatureRowCursor> cursor;
    EXPECT_EQ(node_->SearchFeatures(filter.Get(), VARIANT_FALSE, cursor.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    std::vector<InterfacePtr<IImportedGeometry>> shapes;
    InterfacePtr<IFeatureRow> node;
    while (cursor && cursor->NextFeature(node.Reset()) == S_OK) {
      InterfacePtr<IImportedGeometry> shape;
      EXPECT_EQ(node->ShapeCopy(shape.Reset()), S_OK);
      shapes.push_back(shape);
    }
    return shapes;
  }
  // The shapes a search of the node class with a plain filter (no geometry) and the output
  // reference `output` hands out: through the class's search, and through a selection of `id`.
  std::vector<InterfacePtr<IImportedGeometry>> FoundWithoutGeometry(LONG id, ISpatialReference* output) {
    auto filter = Create<IRowFilter>(CLSID_QueryFilter);
    EXPECT_EQ(filter->SetOutputSpatialReference(BString(u"SHAPE"), output), S_OK);
    std::vector<InterfacePtr<IImportedGeometry>> shapes;
    InterfacePtr<IFeatureRowCursor> features;
    EXPECT_EQ(node_->SearchFeatures(filter.Get(), VARIANT_FALSE, features.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    InterfacePtr<IFeatureRow> node;
    while (features && features->NextFeature(node.Reset()) == S_OK) shapes.push_back(ShapeOf(node.Get()));
    InterfacePtr<IObjectIdSelection> selection;
    EXPECT_EQ(node_->Select(nullptr, kSelectionTypeIds, kSelectionOptionEmpty, nullptr, selection.Reset()), S_OK);
    EXPECT_EQ(selection->Add(id), S_OK);
    InterfacePtr<IRowCursor> rows;
    EXPECT_EQ(selection->Search(filter.Get(), VARIANT_FALSE, rows.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    InterfacePtr<IStoredRow> row;
    while (rows && rows->NextRow(row.Reset()) == S_OK) shapes.push_back(ShapeOf(As<IFeatureRow>(row).Get()));
    return shapes;
  }
  static InterfacePtr<IImportedGeometry> ShapeOf(IFeatureRow* feature) {
    InterfacePtr<IImportedGeometry> shape;
    EXPECT_EQ(feature->ShapeCopy(shape.Reset()), S_OK);
    return shape;
  }
  static bool SameContent(ISpatialReference* reference, ISpatialReference* expected) {
    VARIANT_BOOL equal = VARIANT_FALSE;
    return reference && SUCCEEDED(As<IDuplicable>(reference)->ContentEquals(expected, &equal)) && equal;
  }
  static InterfacePtr<ISpatialReference> ReferenceOf(IImportedGeometry* shape) {
    InterfacePtr<ISpatialReference> reference;
    EXPECT_EQ(shape->SpatialReference(reference.Reset()), S_OK);
    return reference;
  }
};

TEST_F(SpatialOutputReferenceTest, TheShapesOfASearchCarryTheOutputReference) {
  auto stored = Reference(u"EPSG:4326");
  MakeNodes(stored.Get(), 10, 20);
  for (LONG relation : {1, 2}) {
    auto plain = Found(10, 20, relation, nullptr);
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_TRUE(SameContent(ReferenceOf(plain[0].Get()).Get(), stored.Get()));  // the class's copy
    auto shapes = Found(10, 20, relation, stored.Get());
    ASSERT_EQ(shapes.size(), 1u) << relation;
    EXPECT_TRUE(ReferenceOf(shapes[0].Get()).EqualIdentity(stored.Get())) << relation;
  }
}

TEST_F(SpatialOutputReferenceTest, AnotherOutputReferenceProjectsTheSearchAndTheShapes) {
  MakeNodes(Reference(u"EPSG:4326").Get(), 10, 0);
  auto mercator = Reference(u"EPSG:3857");
  const double x = 1113194.9079327357;  // 10 degrees east on the equator
  for (LONG relation : {1, 2}) {
    EXPECT_TRUE(Found(x, 0, relation, nullptr).empty());
    auto shapes = Found(x, 0, relation, mercator.Get());
    ASSERT_EQ(shapes.size(), 1u) << relation;
    EXPECT_TRUE(ReferenceOf(shapes[0].Get()).EqualIdentity(mercator.Get()));
    double px = 0, py = 0;
    EXPECT_EQ(As<IPointCoords>(shapes[0])->QueryCoords(&px, &py), S_OK);
    EXPECT_NEAR(px, x, 1e-3);
    EXPECT_NEAR(py, 0, 1e-3);
  }
}

TEST_F(SpatialOutputReferenceTest, SearchesWithoutGeometryGiveTheShapesTheOutputReference) {
  MakeNodes(Reference(u"EPSG:4326").Get(), 10, 0);
  auto mercator = Reference(u"EPSG:3857");
  const auto shapes = FoundWithoutGeometry(1, mercator.Get());
  ASSERT_EQ(shapes.size(), 2u);  // the class's search, then the selection's
  for (const auto& shape : shapes) {  // the selection's search hands its own copy of the reference on
    auto reference = ReferenceOf(shape.Get());
    VARIANT_BOOL equal = VARIANT_FALSE;
    ASSERT_TRUE(reference);
    EXPECT_EQ(As<IDuplicable>(reference)->ContentEquals(mercator.Get(), &equal), S_OK);
    double px = 0, py = 0;
    EXPECT_EQ(As<IPointCoords>(shape)->QueryCoords(&px, &py), S_OK);
    EXPECT_NEAR(px, 1113194.9079327357, 1e-3);  // 10 degrees east on the equator
    EXPECT_NEAR(py, 0, 1e-3);
  }
}

TEST_F(SpatialOutputReferenceTest, StoredShapesComeBackInTheirClassReference) {
  auto stored = Reference(u"EPSG:4326");
  MakeNodes(stored.Get(), 10, 20);
  NewStored(node_.Get(), Point(11, 21).Get());
  node_ = nullptr;
  dataset_ = nullptr;
  Reopen();
  ASSERT_EQ(As<IWorkspaceTableAccess>(workspace_)->OpenFeatureClass(BString(u"node"), node_.Reset()), S_OK);
  InterfacePtr<ISpatialReference> classReference;
  ASSERT_EQ(As<ISpatialExtentSource>(node_)->SpatialReference(classReference.Reset()), S_OK);
  ASSERT_TRUE(classReference);
  std::vector<InterfacePtr<IImportedGeometry>> shapes;
  // By object ID, and through every search: plain and recycling, of the class and of a selection.
  InterfacePtr<IFeatureRow> feature;
  ASSERT_EQ(node_->GetFeature(1, feature.Reset()), S_OK);
  shapes.push_back(ShapeOf(feature.Get()));
  for (VARIANT_BOOL recycling : {VARIANT_FALSE, VARIANT_TRUE}) {
    InterfacePtr<IFeatureRowCursor> cursor;
    ASSERT_EQ(node_->SearchFeatures(nullptr, recycling, cursor.Reset()), S_OK);
    while (cursor->NextFeature(feature.Reset()) == S_OK) shapes.push_back(ShapeOf(feature.Get()));
    InterfacePtr<IObjectIdSelection> selection;
    ASSERT_EQ(node_->Select(nullptr, kSelectionTypeIds, kSelectionOptionEmpty, nullptr, selection.Reset()), S_OK);
    ASSERT_EQ(selection->Add(2), S_OK);
    InterfacePtr<IRowCursor> rows;
    ASSERT_EQ(selection->Search(nullptr, recycling, rows.Reset()), S_OK);
    InterfacePtr<IStoredRow> row;
    while (rows->NextRow(row.Reset()) == S_OK) shapes.push_back(ShapeOf(As<IFeatureRow>(row).Get()));
  }
  ASSERT_EQ(shapes.size(), 7u);
  for (const auto& shape : shapes) EXPECT_TRUE(SameContent(ReferenceOf(shape.Get()).Get(), classReference.Get()));
}

}  // namespace
}  // namespace sqlite_test
