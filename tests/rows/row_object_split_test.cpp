// Splitting features of real polyline and polygon classes of a geodatabase file: the Feature is made
// by class ID and bound to the class's cells, stored through the class, then split; the pieces are
// the class's own new features. What is stored is read through a plain connection.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "classes/object_class_base.h"
#include "com/class_ids.h"
#include "com/error_codes.h"
#include "geometry/points.h"
#include "interfaces/classes.h"
#include "interfaces/domains.h"
#include "interfaces/workspace.h"
#include "rows/row_object.h"
#include "test_support/sqlite_fixture.h"
#include "wendle/duplicable.h"
#include "wendle/object_set.h"

namespace rows_test {
namespace {

using namespace sqlite_test;

// Fields of every class: OBJECTID, SHAPE, KIND (subtype 1), then one field per split policy.
constexpr LONG kShape = 1, kKind = 2, kRatioReal = 3, kRatioInteger = 4, kDuplicate = 5, kDefault = 6;

InterfacePtr<IImportedGeometry> Line(std::initializer_list<std::pair<double, double>> vertices) {
  auto line = Create<IPointSequence>(CLSID_LineGeometry);
  for (auto [x, y] : vertices) EXPECT_EQ(line->AddPoint(As<IPointCoords>(Point(x, y)).Get()), S_OK);
  return As<IImportedGeometry>(line);
}

InterfacePtr<IImportedGeometry> Rectangle(double xMax, double yMax) {
  auto ring = Create<IPointSequence>(CLSID_PolygonGeometry);
  for (auto [x, y] : {std::pair{0.0, 0.0}, {0.0, yMax}, {xMax, yMax}, {xMax, 0.0}, {0.0, 0.0}})
    EXPECT_EQ(ring->AddPoint(As<IPointCoords>(Point(x, y)).Get()), S_OK);
  return As<IImportedGeometry>(ring);
}

class RowObjectSplitTest : public SqliteTest {
 protected:
  // A class SPLIT<n> of `geometryType` whose policy fields are bound, in subtype 1, to range domains
  // of the three split policies; DEF has the default 9.
  InterfacePtr<IRowTable> NewClass(LONG geometryType) {
    const std::u16string name = u"SPLIT" + std::u16string(1, char16_t(u'A' + classes_++));
    InterfacePtr<IGeometryClass> made;
    EXPECT_EQ(Access()->CreateFeatureClass(BString(name.c_str()),
                                           MakeFields({{u"OBJECTID", kFieldTypeOID},
                                                       {u"SHAPE", kFieldTypeGeometry, 0, true, nullptr, geometryType},
                                                       {u"KIND", kFieldTypeSmallInteger},
                                                       {u"RATIO_R", kFieldTypeDouble},
                                                       {u"RATIO_I", kFieldTypeInteger},
                                                       {u"DUP", kFieldTypeInteger},
                                                       {u"DEF", kFieldTypeInteger}})
                                               .Get(),
                                           nullptr, nullptr, 1, BString(u"SHAPE"), nullptr, made.Reset()),
              S_OK)
        << Utf16ToUtf8(PendingError());
    auto subtypes = As<IClassSubtypes>(made);
    EXPECT_EQ(subtypes->SetSubtypeFieldName(BString(u"KIND")), S_OK);
    EXPECT_EQ(subtypes->AddSubtype(1, BString(u"One")), S_OK);
    const struct {
      const char16_t* field;
      LONG fieldType;
      LONG policy;
    } bindings[] = {{u"RATIO_R", kFieldTypeDouble, kSplitPolicyGeometryRatio},
                    {u"RATIO_I", kFieldTypeInteger, kSplitPolicyGeometryRatio},
                    {u"DUP", kFieldTypeInteger, kSplitPolicyDuplicate},
                    {u"DEF", kFieldTypeInteger, kSplitPolicyDefaultValue}};
    for (const auto& binding : bindings) {
      auto domain = Create<IAttributeDomain>(CLSID_RangeDomain);
      const std::u16string domainName = name + binding.field;
      domain->SetName(BString(domainName.c_str()));
      domain->SetFieldType(binding.fieldType);
      domain->SetSplitPolicy(binding.policy);
      As<IRangeDomain>(domain)->SetMinValue(Variant(-100.0));
      As<IRangeDomain>(domain)->SetMaxValue(Variant(100.0));
      LONG id = -1;
      EXPECT_EQ(As<IWorkspaceDomainStore>(workspace_)->AddDomain(domain.Get(), &id), S_OK) << Utf16ToUtf8(PendingError());
      EXPECT_EQ(subtypes->SetDomain(1, BString(binding.field), domain.Get()), S_OK) << Utf16ToUtf8(PendingError());
    }
    EXPECT_EQ(subtypes->SetDefaultValue(1, BString(u"DEF"), Variant(9)), S_OK);
    return As<IRowTable>(made);
  }

  // A stored Feature of `featureClass` with `shape`, subtype 1 and the values given.
  static InterfacePtr<IFeatureRow> StoredFeature(IRowTable* featureClass, IImportedGeometry* shape, double real,
                                                 LONG integer) {
    auto feature = Create<IFeatureRow>(CLSID_Feature);
    EXPECT_EQ(dynamic_cast<ObjectClassBase&>(*featureClass).InitRowValueCells(feature.Get()), S_OK);
    EXPECT_EQ(As<IRowShapeBinding>(feature)->BindShapeField(kShape, 0), S_OK);
    // The class's writer updates stored rows: the feature is bound to a row inserted empty.
    const LONG oid = Insert(featureClass, {Variant(), Variant(), Variant(), Variant(), Variant(), Variant(), Variant()});
    EXPECT_EQ(As<IRowDirectValues>(feature)->SetObjectID(oid), S_OK);
    EXPECT_EQ(feature->SetShape(shape), S_OK);
    EXPECT_EQ(feature->PutValue(kKind, Variant(int16_t{1})), S_OK);
    EXPECT_EQ(feature->PutValue(kRatioReal, Variant(real)), S_OK);
    for (LONG field : {kRatioInteger, kDuplicate, kDefault}) EXPECT_EQ(feature->PutValue(field, Variant(integer)), S_OK);
    EXPECT_EQ(feature->Store(), S_OK) << Utf16ToUtf8(PendingError());
    return feature;
  }

  // "RATIO_R|RATIO_I|DUP|DEF" of every stored feature of `featureClass`, by RATIO_R.
  std::vector<std::string> Stored(IRowTable* featureClass) {
    BString name;
    As<IDataset>(featureClass)->Name(&name);
    PlainConnection plain(path_);
    return plain.Rows("SELECT RATIO_R, RATIO_I, DUP, DEF FROM " + Utf16ToUtf8(std::u16string(name)) +
                      " ORDER BY RATIO_R");
  }

  int classes_ = 0;
};

// A rectangle cut into a quarter and three quarters, a line split at a quarter of its length: the
// ratio fields scaled (integers rounded half up toward zero), duplicates copied, defaults taken.
TEST_F(RowObjectSplitTest, PiecesTakeValuesByThePoliciesOfTheirDomains) {
  const struct {
    LONG geometryType;
    InterfacePtr<IImportedGeometry> shape, splitter;
    double real;
    LONG integer;
    std::vector<std::string> stored;
  } cases[] = {
      {kGeometryPolygon, Rectangle(4, 1), Line({{1, -1}, {1, 2}}), 10.0, 5, {"2.5|1|5|9", "7.5|4|5|9"}},
      {kGeometryPolyline, Line({{0, 0}, {4, 0}}), Point(1, 0), 10.0, 5, {"2.5|1|5|9", "7.5|4|5|9"}},
      {kGeometryPolygon, Rectangle(4, 1), Line({{2, -1}, {2, 2}}), 10.0, 5, {"5.0|3|5|9", "5.0|3|5|9"}},
      {kGeometryPolyline, Line({{0, 0}, {4, 0}}), Point(1, 0), -10.0, -5, {"-7.5|-3|-5|9", "-2.5|0|-5|9"}},
  };
  for (const auto& test : cases) {
    auto featureClass = NewClass(test.geometryType);
    auto feature = StoredFeature(featureClass.Get(), test.shape.Get(), test.real, test.integer);
    InterfacePtr<IObjectSet> pieces;
    ASSERT_EQ(As<IFeatureShapeEdits>(feature)->Split(test.splitter.Get(), pieces.Reset()), S_OK)
        << Utf16ToUtf8(PendingError());
    LONG count = 0;
    EXPECT_EQ(pieces->Count(&count), S_OK);
    EXPECT_EQ(count, 2);
    VARIANT_BOOL deleted = VARIANT_FALSE;
    EXPECT_EQ(As<IRowSetup>(feature)->IsDeleted(&deleted), S_OK);
    EXPECT_TRUE(deleted);
    EXPECT_EQ(Stored(featureClass.Get()), test.stored) << test.geometryType;
  }
}

// Refused splits report their code and leave the feature and the class as they were.
TEST_F(RowObjectSplitTest, RefusedSplitsLeaveTheFeatureAsItWas) {
  const struct {
    LONG geometryType;
    InterfacePtr<IImportedGeometry> shape, splitter;
    HRESULT refusal;
  } cases[] = {
      {kGeometryPolygon, Rectangle(4, 1), Point(1, 0), kSplitNeedsPolylineSplitter},
      {kGeometryPolygon, Rectangle(4, 1), Line({{10, -1}, {10, 2}}), kSplitZeroAreaPolygon},
      {kGeometryPolyline, Line({{0, 0}, {4, 0}}), Line({{1, -1}, {1, 1}}), kSplitNeedsPointSplitter},
      {kGeometryPolyline, Line({{0, 0}, {4, 0}}), Point(4, 0), kSplitZeroLengthPolyline},
      {kGeometryPoint, Point(1, 1), Point(1, 1), kSplitTypeNotSupported},
  };
  for (const auto& test : cases) {
    auto featureClass = NewClass(test.geometryType);
    auto feature = StoredFeature(featureClass.Get(), test.shape.Get(), 10.0, 5);
    InterfacePtr<IObjectSet> pieces;
    EXPECT_EQ(As<IFeatureShapeEdits>(feature)->Split(test.splitter.Get(), pieces.Reset()), test.refusal);
    EXPECT_FALSE(pieces);
    VARIANT_BOOL deleted = VARIANT_TRUE;
    EXPECT_EQ(As<IRowSetup>(feature)->IsDeleted(&deleted), S_OK);
    EXPECT_FALSE(deleted);
    InterfacePtr<IImportedGeometry> shape;
    EXPECT_EQ(feature->Shape(shape.Reset()), S_OK);
    VARIANT_BOOL same = VARIANT_FALSE;
    EXPECT_EQ(As<IDuplicable>(shape)->ContentEquals(test.shape.Get(), &same), S_OK);
    EXPECT_TRUE(same);
    EXPECT_EQ(Stored(featureClass.Get()), std::vector<std::string>{"10.0|5|5|5"});
  }
}

}  // namespace
}  // namespace rows_test
