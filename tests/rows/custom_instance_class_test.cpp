// A feature class of the SQLite provider whose instance class is a custom class registered by class
// ID: an object aggregating a Feature (made with the custom object as its controlling object). The
// class's CreateFeature, GetFeature and searches hand out the custom object, whose values, shape and
// store work through the inner feature.
#include <gtest/gtest.h>

#include "dictionary/class_double_registration.h"
#include "interfaces/classes.h"
#include "test_support/sqlite_fixture.h"
#include "wendle/uid.h"

namespace {

using namespace sqlite_test;

const CLSID kCustomFeatureClass = {0x5d0c1a7e, 0x93b2, 0x4c61, {0x8e, 0x4f, 0x21, 0x6a, 0x9b, 0x0d, 0x37, 0xc5}};

// The custom object: answers IUnknown itself and every other interface through its inner Feature.
class CustomFeature final : public IUnknown {
 public:
  CustomFeature() { EXPECT_EQ(inner_.CreateInstance(CLSID_Feature, this, CLSCTX_INPROC_SERVER), S_OK); }
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (iid == IID_IUnknown) {
      *out = static_cast<IUnknown*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return inner_ ? inner_->QueryInterface(iid, out) : E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++references_; }
  ULONG Release() override {
    const ULONG left = --references_;
    if (left == 0) {
      references_ = 1;  // the inner object's release must not free this twice
      inner_ = nullptr;
      delete this;
    }
    return left;
  }

 private:
  ULONG references_ = 1;
  InterfacePtr<IUnknown> inner_;
};

// Whether `row` is the custom object (its identity).
bool IsCustom(IUnknown* row) {
  InterfacePtr<IUnknown> identity;
  return row && SUCCEEDED(row->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(identity.Reset()))) &&
         dynamic_cast<CustomFeature*>(identity.Get());
}

class CustomInstanceClassTest : public SqliteTest {
 protected:
  dictionary_test::ClassDoubleRegistration<CustomFeature> registration_{kCustomFeatureClass};
};

TEST_F(CustomInstanceClassTest, TheClassHandsOutTheCustomObjects) {
  auto instanceClass = Create<IUID>(CLSID_UID);
  ASSERT_EQ(instanceClass->SetGuid(kCustomFeatureClass, 0), S_OK);
  InterfacePtr<IGeometryClass> wells;
  ASSERT_EQ(Access()->CreateFeatureClass(BString(u"Wells"),
                                         MakeFields({{u"OBJECTID", kFieldTypeOID},
                                                     {u"DEPTH"},
                                                     {u"SHAPE", kFieldTypeGeometry}})
                                             .Get(),
                                         instanceClass.Get(), nullptr, 1, BString(u"SHAPE"), nullptr, wells.Reset()),
            S_OK)
      << Utf16ToUtf8(PendingError());

  InterfacePtr<IFeatureRow> created;
  ASSERT_EQ(wells->CreateFeature(created.Reset()), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_TRUE(IsCustom(created.Get()));
  ASSERT_EQ(created->PutValue(1, Variant(int32_t(40))), S_OK);
  ASSERT_EQ(created->SetShape(Point(3, 4).Get()), S_OK);
  ASSERT_EQ(created->Store(), S_OK) << Utf16ToUtf8(PendingError());
  LONG oid = -1;
  ASSERT_EQ(created->OID(&oid), S_OK);
  InterfacePtr<IRowTable> table;
  ASSERT_EQ(created->Table(table.Reset()), S_OK);
  EXPECT_TRUE(table.EqualIdentity(wells));
  created = nullptr;

  InterfacePtr<IFeatureRow> fetched;
  ASSERT_EQ(wells->GetFeature(oid, fetched.Reset()), S_OK);
  EXPECT_TRUE(IsCustom(fetched.Get()));
  EXPECT_EQ(ValueOf(fetched.Get(), 1), Variant(int32_t(40)));
  InterfacePtr<IImportedGeometry> shape;
  ASSERT_EQ(fetched->Shape(shape.Reset()), S_OK);
  double x = 0, y = 0;
  ASSERT_EQ(As<IPointCoords>(shape)->QueryCoords(&x, &y), S_OK);
  EXPECT_EQ(std::make_pair(x, y), std::make_pair(3.0, 4.0));
  ASSERT_EQ(fetched->PutValue(1, Variant(int32_t(55))), S_OK);
  ASSERT_EQ(fetched->Store(), S_OK) << Utf16ToUtf8(PendingError());
  fetched = nullptr;

  InterfacePtr<IFeatureRowCursor> cursor;
  ASSERT_EQ(wells->SearchFeatures(nullptr, VARIANT_FALSE, cursor.Reset()), S_OK);
  InterfacePtr<IFeatureRow> found;
  ASSERT_EQ(cursor->NextFeature(found.Reset()), S_OK);
  EXPECT_TRUE(IsCustom(found.Get()));
  EXPECT_EQ(ValueOf(found.Get(), 1), Variant(int32_t(55)));
  EXPECT_EQ(cursor->NextFeature(found.Reset()), S_FALSE);
}

}  // namespace
