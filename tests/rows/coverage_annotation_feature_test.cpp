// The coverage annotation feature: a plain Feature under its own identity, holding the object a client
// associates with it; stored through a coverage dataset's class of the SQLite provider. Also the
// coverage features' construction failing with the inner feature's creation.
#include "rows/coverage_annotation_feature.h"

#include <gtest/gtest.h>

#include "dictionary/class_double_registration.h"
#include "rows/row_object.h"
#include "test_support/coverage_dataset.h"

namespace sqlite_test {
namespace {

class CoverageAnnotationFeatureTest : public CoverageTest {};

ULONG References(IUnknown* object) {
  object->AddRef();
  return object->Release();
}

TEST_F(CoverageAnnotationFeatureTest, InnerFeatureUnderItsIdentity) {
  auto annotation = Create<ICoverageAnnotationFeature>(CLSID_CoverageAnnotationFeature);
  ASSERT_TRUE(annotation);
  auto row = As<IFeatureRow>(annotation);
  EXPECT_TRUE(dynamic_cast<RowObject*>(row.Get()));  // the inner feature's own table
  InterfacePtr<IUnknown> identity, annotationIdentity;
  ASSERT_EQ(row->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(identity.Reset())), S_OK);
  ASSERT_EQ(annotation->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(annotationIdentity.Reset())), S_OK);
  EXPECT_EQ(identity.Get(), annotationIdentity.Get());
  EXPECT_TRUE(InterfacePtr<ICoverageAnnotationFeature>::ConstructQuery(row.Get()));
  EXPECT_FALSE(InterfacePtr<ITopoDirectStore>::ConstructQuery(row.Get()));
}

TEST_F(CoverageAnnotationFeatureTest, AssociatedObject) {
  auto annotation = Create<ICoverageAnnotationFeature>(CLSID_CoverageAnnotationFeature);
  EXPECT_EQ(annotation->GetAssociatedObject(nullptr), E_POINTER);
  InterfacePtr<IUnknown> held(As<IUnknown>(annotation));
  EXPECT_EQ(annotation->GetAssociatedObject(held.Reset()), S_OK);
  EXPECT_FALSE(held);

  auto object = As<IUnknown>(Point(1, 1));
  const ULONG alone = References(object.Get());
  EXPECT_EQ(annotation->PutAssociatedObject(object.Get()), S_OK);
  EXPECT_EQ(References(object.Get()), alone + 1);
  EXPECT_EQ(annotation->PutAssociatedObject(object.Get()), S_OK);  // the same object: one reference
  EXPECT_EQ(References(object.Get()), alone + 1);
  EXPECT_EQ(annotation->GetAssociatedObject(held.Reset()), S_OK);
  EXPECT_EQ(held.Get(), object.Get());
  held = nullptr;
  EXPECT_EQ(annotation->PutAssociatedObject(nullptr), S_OK);
  EXPECT_EQ(References(object.Get()), alone);

  // Released with the feature.
  EXPECT_EQ(annotation->PutAssociatedObject(object.Get()), S_OK);
  annotation = nullptr;
  EXPECT_EQ(References(object.Get()), alone);
}

// An annotation class of a coverage dataset stores and reads its features as plain features.
TEST_F(CoverageAnnotationFeatureTest, StoredAsAPlainFeature) {
  MakeCoverage();
  auto annotations = MakeClass(u"annotation", CLSID_CoverageAnnotationFeature, kGeometryPolygon, {{u"CODE"}});
  InterfacePtr<IFeatureRow> feature;
  ASSERT_EQ(annotations->CreateFeature(feature.Reset()), S_OK);
  EXPECT_TRUE(InterfacePtr<ICoverageAnnotationFeature>::ConstructQuery(feature.Get()));
  ASSERT_EQ(feature->SetShape(Square(0, 0, 4).Get()), S_OK);
  ASSERT_EQ(feature->PutValue(2, Variant(int32_t(3))), S_OK);
  ASSERT_EQ(feature->Store(), S_OK) << Utf16ToUtf8(PendingError());
  auto fetched = Fetch(annotations.Get(), OidOf(feature.Get()));
  ASSERT_TRUE(fetched);
  EXPECT_TRUE(InterfacePtr<ICoverageAnnotationFeature>::ConstructQuery(fetched.Get()));
  EXPECT_EQ(ValueOf(fetched.Get(), 2), Variant(int32_t(3)));
  EXPECT_EQ(fetched->Delete(), S_OK);
  EXPECT_FALSE(Fetch(annotations.Get(), OidOf(feature.Get())));
}

// Never made: its factory refuses the aggregation every coverage feature asks for.
struct NoFeature final : IUnknown {
  HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 0; }
};

// A coverage feature whose inner Feature cannot be made is not made: the creation's code.
TEST_F(CoverageAnnotationFeatureTest, ConstructionFailsWithTheInnerCreation) {
  dictionary_test::ClassDoubleRegistration<NoFeature> noFeature{CLSID_Feature};
  for (const CLSID* classId : {&CLSID_TopoFeature, &CLSID_TopoNodeFeature, &CLSID_TopoRegionFeature,
                               &CLSID_TopoRouteFeature, &CLSID_CoverageAnnotationFeature}) {
    InterfacePtr<IUnknown> made;
    EXPECT_EQ(made.CreateInstance(*classId, nullptr, CLSCTX_INPROC_SERVER), CLASS_E_NOAGGREGATION);
    EXPECT_FALSE(made);
  }
}

}  // namespace
}  // namespace sqlite_test
