// Failing document writes in the FGDC spatial-reference and vector-term builders: a document that
// fails its k-th write or removal makes the builder answer that failure at once, with nothing more
// asked of the document and what was written before kept, for every k up to the last write.
#include <gtest/gtest.h>

#include <string>

#include "com/method_bodies.h"
#include "com/object_base.h"
#include "geometry/geometry.h"
#include "geometry/spatial_reference.h"
#include "interfaces/classes.h"
#include "metadata/fgdc_builders.h"
#include "metadata_fixture.h"
#include "test_support/sqlite_fixture.h"

namespace fgdc_builder_faults_test {

constexpr HRESULT kInjected = HRESULT(0x80041234);

// A real document whose k-th change (element write, attribute write or removal) fails with
// kInjected; counts the changes asked for.
class FailingDocument final : public ComObject<IMetadataElements> {
 public:
  FailingDocument(IMetadataElements* real, int failAt) : ComObjectOn(nullptr), real_(real), failAt_(failAt) {}

  int changes = 0;

  HRESULT CountElements(BSTR path, LONG* count) override { return real_->CountElements(path, count); }
  HRESULT FindByAttribute(BSTR name, BSTR value, VARIANT_BOOL namesOnly, VARIANT* paths, VARIANT* values) override {
    return real_->FindByAttribute(name, value, namesOnly, paths, values);
  }
  HRESULT SetElement(BSTR path, VARIANT value, LONG kind, LONG mode, VARIANT_BOOL sync) override {
    return Change() ? real_->SetElement(path, value, kind, mode, sync) : kInjected;
  }
  HRESULT DeleteElements(BSTR path) override { return Change() ? real_->DeleteElements(path) : kInjected; }
  HRESULT DeleteByAttribute(BSTR name, BSTR value, VARIANT_BOOL deleteParent) override {
    return real_->DeleteByAttribute(name, value, deleteParent);
  }
  HRESULT GetElementText(BSTR path, BSTR* text) override { return real_->GetElementText(path, text); }
  HRESULT WriteToFile(BSTR stylesheet, BSTR header, VARIANT_BOOL toAnsi, BSTR* filePath) override {
    return real_->WriteToFile(stylesheet, header, toAnsi, filePath);
  }
  HRESULT WasCreatedNew(VARIANT_BOOL* isNew) override { return real_->WasCreatedNew(isNew); }
  HRESULT SetElementAttribute(BSTR path, BSTR name, VARIANT value, LONG mode) override {
    return Change() ? real_->SetElementAttribute(path, name, value, mode) : kInjected;
  }
  HRESULT ExportPictures(BSTR fileTemplate, VARIANT* fileList) override {
    return real_->ExportPictures(fileTemplate, fileList);
  }
  HRESULT StampNewDocument() override { return real_->StampNewDocument(); }

 private:
  // True when the change may go ahead.
  bool Change() { return ++changes != failAt_; }

  InterfacePtr<IMetadataElements> real_;
  int failAt_;
};

// Runs `build` on a fresh document failing at each change in turn, until a run asks for fewer
// changes than the failing one, which must succeed after `allChanges`: every earlier run answers
// kInjected after exactly k changes, and keeps the elements `firstPath` names once the first change
// went through.
template <class Build>
void FailEachChangeInTurn(Build build, const std::string& firstPath, int allChanges) {
  for (int failAt = 1;; ++failAt) {
    SCOPED_TRACE(failAt);
    InterfacePtr<IMetadataElementsEx> real;
    ASSERT_EQ(S_OK, real.CreateInstance(CLSID_XmlPropertySet, nullptr, CLSCTX_INPROC_SERVER));
    ASSERT_EQ(S_OK, real->LoadFromText(MetaText("<metadata/>")));
    InterfacePtr<FailingDocument> document;
    document.Attach(NewComObject<FailingDocument>(real.Get(), failAt));
    const HRESULT hr = build(document.Get());
    if (document->changes < failAt) {
      EXPECT_EQ(hr, S_OK);
      EXPECT_EQ(document->changes, allChanges);
      return;
    }
    EXPECT_EQ(hr, kInjected);
    EXPECT_EQ(document->changes, failAt);  // nothing asked after the failure
    LONG count = -1;
    real->CountElements(MetaText(firstPath), &count);
    EXPECT_EQ(count, failAt > 1 ? 1 : 0);
  }
}

TEST(FgdcBuilderFaults, SpatialReferenceStopsAtTheFailingChange) {
  InterfacePtr<ISpatialReference> reference;
  ASSERT_EQ(S_OK, reference.CreateInstance(CLSID_SpatialReference, nullptr, CLSCTX_INPROC_SERVER));
  ASSERT_EQ(S_OK, reference->SetDefinition(MetaText("EPSG:26729")));
  ASSERT_EQ(S_OK, sqlite_test::As<ISpatialReferencePrecision>(reference)->SetZOriginAndUnits(0, 1000));
  Variant value(static_cast<IUnknown*>(reference.Get()));
  FailEachChangeInTurn([&](IMetadataElements* document) { return fgdc::SyncSpatialReference(document, value); },
                       "spref/horizsys/cordsysn/geogcsn",
                       22);  // 2 names, 5 removals, grid name and zone, 5 parameters, 2 planar, 4 geodetic, 2 vertical
}

class FgdcVectorTermFaultsTest : public sqlite_test::SqliteTest {};

TEST_F(FgdcVectorTermFaultsTest, FeatureClassStopsAtTheFailingChange) {
  InterfacePtr<IGeometryClass> made;
  ASSERT_EQ(Access()->CreateFeatureClass(BString(u"Wells"), sqlite_test::ShapeFields(kGeometryPoint).Get(), nullptr,
                                         nullptr, 1, BString(u"SHAPE"), nullptr, made.Reset()),
            S_OK);
  Variant value(static_cast<IUnknown*>(made.Get()));
  FailEachChangeInTurn([&](IMetadataElements* document) { return fgdc::SyncFeatureClass(document, value, 0); },
                       "spdoinfo/ptvctinf/vornterm",
                       10);  // 2 names, 3 types, membership, 2 counts, spatial index, measures
}

}  // namespace fgdc_builder_faults_test
