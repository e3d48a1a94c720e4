// The fixture of the coverage-feature tests: a coverage-topology dataset on a geodatabase file in a
// temporary folder (SqliteTest), made through the SQLite provider's feature dataset. Its classes are
// created with the coverage class IDs as instance classes, so their cursors hand out coverage
// features: node (TopoNodeFeature, points, "ARC#"), arc (TopoArcFeature, polylines, "FNODE#" and
// "TNODE#" or "$FROMNODE" and "$TONODE"), label (TopoLabelFeature, points), polygon
// (TopoPolygonFeature, polygons), region (TopoRegionFeature, polygons), route (TopoRouteFeature,
// polylines) and a plain coverage class (TopoFeature, points).
// Label and polygon share their attribute fields NAME and CODE from index 2; the label's
// "$POLYGONID" follows them. Every class starts with OBJECTID (0) and SHAPE (1). The dataset's
// spatial reference has XY units kCoverageUnits, so the node search tolerance is 1.75 / 1000 and the
// shape tolerance 10 / 1000.
#pragma once

#include <string>
#include <vector>

#include "geometry/spatial_reference.h"
#include "interfaces/classes.h"
#include "interfaces/coverage.h"
#include "interfaces/datasets.h"
#include "test_support/sqlite_fixture.h"

namespace sqlite_test {

inline constexpr double kCoverageUnits = 1000;

// How the coverage dataset is made.
struct CoverageLayout {
  const char16_t* dataset = u"Cover";
  bool dollarNodeFields = false;  // "$FROMNODE"/"$TONODE" instead of "FNODE#"/"TNODE#"
};

class CoverageTest : public SqliteTest {
 protected:
  // The dataset and its seven classes; a failure fails the test.
  void MakeCoverage(const CoverageLayout& layout = {}) {
    MakeDataset(layout.dataset);
    ASSERT_TRUE(dataset_);
    node_ = MakeClass(u"node", CLSID_TopoNodeFeature, kGeometryPoint, {{u"ARC#"}});
    arc_ = MakeClass(u"arc", CLSID_TopoArcFeature, kGeometryPolyline,
                     layout.dollarNodeFields ? std::vector<FieldSpec>{{u"$FROMNODE"}, {u"$TONODE"}}
                                             : std::vector<FieldSpec>{{u"FNODE#"}, {u"TNODE#"}});
    label_ = MakeClass(u"label", CLSID_TopoLabelFeature, kGeometryPoint,
                       {{u"NAME", kFieldTypeString, 20}, {u"CODE"}, {u"$POLYGONID"}});
    polygon_ = MakeClass(u"polygon", CLSID_TopoPolygonFeature, kGeometryPolygon,
                         {{u"NAME", kFieldTypeString, 20}, {u"CODE"}});
    region_ = MakeClass(u"region", CLSID_TopoRegionFeature, kGeometryPolygon, {{u"CODE"}});
    route_ = MakeClass(u"route", CLSID_TopoRouteFeature, kGeometryPolyline, {{u"CODE"}});
    plain_ = MakeClass(u"plain", CLSID_TopoFeature, kGeometryPoint, {{u"CODE"}});
  }

  // The dataset `name` without classes (dataset_), in the coverage units.
  void MakeDataset(const char16_t* name) {
    auto reference = Create<ISpatialReference>(CLSID_SpatialReference);
    EXPECT_EQ(As<ISpatialReferencePrecision>(reference)->SetXYOriginAndUnits(-1000, -1000, kCoverageUnits), S_OK);
    CreateFeatureDataset(name, reference.Get());
    dataset_ = OpenDataset(name);
  }

  // A new feature of `featureClass` with `shape` set directly (ITopoDirectShape, or SetShape for the
  // kinds without it) and `code` in field 2, stored directly (ITopoDirectStore); answers it.
  static InterfacePtr<IFeatureRow> NewStored(IGeometryClass* featureClass, IImportedGeometry* shape, LONG code = 0) {
    InterfacePtr<IFeatureRow> feature;
    EXPECT_EQ(featureClass->CreateFeature(feature.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    if (!feature) return feature;
    InterfacePtr<ITopoDirectShape> direct;
    if (SUCCEEDED(direct.QueryFrom(feature.Get()))) {
      EXPECT_EQ(direct->SetShapeDirect(shape), S_OK) << Utf16ToUtf8(PendingError());
    } else {
      EXPECT_EQ(feature->SetShape(shape), S_OK) << Utf16ToUtf8(PendingError());
    }
    EXPECT_EQ(feature->PutValue(2, Variant(int32_t(code))), S_OK) << Utf16ToUtf8(PendingError());
    EXPECT_EQ(As<ITopoDirectStore>(feature)->StoreDirect(), S_OK) << Utf16ToUtf8(PendingError());
    return feature;
  }

  // The feature `oid` of `featureClass` read again; empty when it is not there.
  static InterfacePtr<IFeatureRow> Fetch(IGeometryClass* featureClass, LONG oid) {
    InterfacePtr<IFeatureRow> feature;
    featureClass->GetFeature(oid, feature.Reset());
    return feature;
  }

  static LONG OidOf(IStoredRow* row) {
    LONG oid = -1;
    EXPECT_EQ(row->OID(&oid), S_OK);
    return oid;
  }

  // A polyline (or polygon, by class ID) of one part through `points`.
  static InterfacePtr<IImportedGeometry> Path(REFCLSID classId, std::initializer_list<std::pair<double, double>> points) {
    auto sequence = Create<IPointSequence>(classId);
    for (const auto& [x, y] : points) {
      auto point = Create<IPointCoords>(CLSID_PointGeometry);
      EXPECT_EQ(point->PutCoords(x, y), S_OK);
      EXPECT_EQ(sequence->AddPoint(point.Get()), S_OK);
    }
    return As<IImportedGeometry>(sequence);
  }
  static InterfacePtr<IImportedGeometry> Line(std::initializer_list<std::pair<double, double>> points) {
    return Path(CLSID_LineGeometry, points);
  }
  static InterfacePtr<IImportedGeometry> Square(double x, double y, double side) {
    return Path(CLSID_PolygonGeometry, {{x, y}, {x, y + side}, {x + side, y + side}, {x + side, y}, {x, y}});
  }

  // A class `name` of OBJECTID, SHAPE of `geometryType` and `extra` fields in the dataset, whose
  // instance class is `instanceClass`.
  InterfacePtr<IGeometryClass> MakeClass(const char16_t* name, REFCLSID instanceClass, LONG geometryType,
                                         const std::vector<FieldSpec>& extra) {
    auto fields = As<IFieldListEdit>(
        MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"SHAPE", kFieldTypeGeometry, 0, true, nullptr, geometryType}}));
    for (const FieldSpec& spec : extra) {
      auto one = MakeFields({spec});
      InterfacePtr<IFieldDefinition> field;
      EXPECT_EQ(one->FieldAt(0, field.Reset()), S_OK);
      EXPECT_EQ(fields->AddField(field.Get()), S_OK);
    }
    InterfacePtr<IGeometryClass> made;
    EXPECT_EQ(dataset_->CreateFeatureClassInDataset(BString(name), fields.Get(), &instanceClass, nullptr, 1,
                                                    BString(u"SHAPE"), nullptr, made.Reset()),
              S_OK)
        << Utf16ToUtf8(PendingError());
    return made;
  }

  InterfacePtr<IFeatureDataset> dataset_;

 public:  // so that tests may name the classes in tables of member pointers
  InterfacePtr<IGeometryClass> node_, arc_, label_, polygon_, region_, route_, plain_;
};

}  // namespace sqlite_test
