// Splitting features of real polyline and polygon classes of a geodatabase file: the Feature is made
// by class ID and bound to the class's cells, stored through the class, then split; the pieces are
// the class's own new features. What is stored is read through a plain connection.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "classes/object_class_base.h"
#include "com/class_ids.h"
#include "com/error_codes.h"
#include "geometry/points.h"
#include "geometry/surface.h"
#include "interfaces/classes.h"
#include "interfaces/domains.h"
#include "interfaces/workspace.h"
#include "rows/row_object.h"
#include "split_relationship_class.h"
#include "test_support/sqlite_fixture.h"
#include "wendle/duplicable.h"
#include "wendle/object_set.h"

namespace rows_test {
namespace {

using namespace sqlite_test;

// Fields of every class: OBJECTID, SHAPE, KIND (subtype 1), then one field per split policy.
constexpr LONG kSplitShape = 1, kSplitKind = 2, kRatioReal = 3, kRatioInteger = 4, kDuplicate = 5, kDefault = 6;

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
    EXPECT_EQ(As<IRowShapeBinding>(feature)->BindShapeField(kSplitShape, 0), S_OK);
    // The class's writer updates stored rows: the feature is bound to a row inserted empty.
    const LONG oid = Insert(featureClass, {Variant(), Variant(), Variant(), Variant(), Variant(), Variant(), Variant()});
    EXPECT_EQ(As<IRowDirectValues>(feature)->SetObjectID(oid), S_OK);
    EXPECT_EQ(feature->SetShape(shape), S_OK);
    EXPECT_EQ(feature->PutValue(kSplitKind, Variant(int16_t{1})), S_OK);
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

  // `feature` (stored by StoredFeature with 10.0 and 5) is not deleted, still has `shape` and is the
  // only stored row of `featureClass`.
  void ExpectUnsplit(IRowTable* featureClass, IFeatureRow* feature, IImportedGeometry* shape) {
    VARIANT_BOOL deleted = VARIANT_TRUE;
    EXPECT_EQ(As<IRowSetup>(feature)->IsDeleted(&deleted), S_OK);
    EXPECT_FALSE(deleted);
    InterfacePtr<IImportedGeometry> current;
    ASSERT_EQ(feature->Shape(current.Reset()), S_OK);
    VARIANT_BOOL same = VARIANT_FALSE;
    EXPECT_EQ(As<IDuplicable>(current)->ContentEquals(shape, &same), S_OK);
    EXPECT_TRUE(same);
    EXPECT_EQ(Stored(featureClass), std::vector<std::string>{"10.0|5|5|5"});
  }

  // A relationship class from `origin` to `destination` joined to `featureClass` in `role` (2 or 3);
  // `ownTable` (may be null) is its own table.
  static InterfacePtr<SplitRelationshipClass> Relationships(IRowTable* featureClass, LONG role, IRowTable* origin,
                                                            IRowTable* destination, IRowTable* ownTable = nullptr) {
    InterfacePtr<SplitRelationshipClass> made;
    made.Attach(NewComObject<SplitRelationshipClass>(As<IObjectClassSchema>(origin).Get(),
                                                     As<IObjectClassSchema>(destination).Get(), ownTable));
    EXPECT_EQ(As<IClassRelationshipList>(featureClass)->Add(role, made.Get()), S_OK);
    return made;
  }

  int classes_ = 0;
};

// Names of the objects of a test ("F", "L", ...), and the relationships of a class as "origin-destination"
// texts of those names, sorted.
class ObjectNames {
 public:
  void Name(IUnknown* object, std::string name) { names_.emplace_back(InterfacePtr<IUnknown>(object), std::move(name)); }
  std::string Of(IUnknown* object) const {
    for (const auto& [named, name] : names_)
      if (named.EqualIdentity(object)) return name;
    return "?";
  }
  std::vector<std::string> Relationships(const SplitRelationshipClass& relationshipClass) const {
    std::vector<std::string> texts;
    for (const auto& relationship : relationshipClass.relationships)
      texts.push_back(Of(relationship->origin.Get()) + "-" + Of(relationship->destination.Get()));
    std::sort(texts.begin(), texts.end());
    return texts;
  }

 private:
  std::vector<std::pair<InterfacePtr<IUnknown>, std::string>> names_;
};

double AreaOf(IUnknown* feature) {
  InterfacePtr<IImportedGeometry> shape;
  EXPECT_EQ(As<IFeatureRow>(feature)->Shape(shape.Reset()), S_OK);
  double area = 0.0;
  EXPECT_EQ(As<ISurfaceGeometry>(shape)->Area(&area), S_OK);
  return area;
}

// The two pieces of a split named "L" (the larger, area 3) and "S" (area 1).
void NamePieces(IObjectSet* pieces, ObjectNames& names) {
  InterfacePtr<IUnknown> piece;
  pieces->Reset();
  while (pieces->Next(piece.Reset()) == S_OK && piece) names.Name(piece.Get(), AreaOf(piece.Get()) > 2 ? "L" : "S");
  pieces->Reset();
}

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
    ExpectUnsplit(featureClass.Get(), feature.Get(), test.shape.Get());
  }
}

// The feature's relationships go to the pieces by the relationship class's cardinality and the kind
// its extension chooses; a composite class's relationships are left to the feature's deletion.
TEST_F(RowObjectSplitTest, RelationshipsFollowTheirKindAndCardinality) {
  constexpr LONG kNone = 0;  // no extension
  const struct {
    const char* what;
    LONG cardinality;
    bool featureIsOrigin, composite, decides;
    LONG extensionKind;
    std::vector<std::string> after;
    int unrelatedBySplit;
  } cases[] = {
      {"plain, feature as origin", 2, true, false, false, kNone, {"L-A", "L-B"}, 1},
      {"plain, feature as destination", 2, false, false, false, kNone, {"A-L", "B-L"}, 1},
      {"extension not deciding", 2, true, false, false, 3, {"L-A", "L-B"}, 1},
      {"to the larger", 2, true, false, true, 2, {"L-A", "L-B"}, 1},
      {"to the smaller", 2, true, false, true, 3, {"S-A", "S-B"}, 1},
      {"both, one to one", 1, true, false, true, 4, {"L-A", "L-B"}, 1},
      {"both, one to many from the origin", 2, true, false, true, 4, {"L-A", "L-B"}, 1},
      {"both, one to many from the destination", 2, false, false, true, 4, {"A-L", "A-S", "B-L", "B-S"}, 1},
      {"both, many to many", 3, true, false, true, 4, {"L-A", "L-B", "S-A", "S-B"}, 1},
      {"dropped", 3, true, false, true, 5, {}, 1},
      {"composite, left to the deletion", 2, false, true, false, kNone, {}, 0},
      {"composite, extension sends them on", 2, false, true, true, 3, {"A-S", "B-S"}, 1},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.what);
    auto featureClass = NewClass(kGeometryPolygon);
    auto otherClass = NewClass(kGeometryPolygon);
    auto feature = StoredFeature(featureClass.Get(), Rectangle(4, 1).Get(), 10.0, 5);
    auto a = StoredFeature(otherClass.Get(), Rectangle(1, 1).Get(), 1.0, 1);
    auto b = StoredFeature(otherClass.Get(), Rectangle(1, 1).Get(), 2.0, 2);
    auto relationshipClass =
        test.featureIsOrigin
            ? Relationships(featureClass.Get(), kRelationshipRoleOrigin, featureClass.Get(), otherClass.Get())
            : Relationships(featureClass.Get(), kRelationshipRoleDestination, otherClass.Get(), featureClass.Get());
    relationshipClass->cardinality = test.cardinality;
    relationshipClass->composite = test.composite ? VARIANT_TRUE : VARIANT_FALSE;
    InterfacePtr<SplitPolicyExtension> extension;
    if (test.extensionKind != kNone) {
      extension.Attach(NewComObject<SplitPolicyExtension>(test.decides, test.extensionKind));
      relationshipClass->extension = InterfacePtr<IUnknown>(static_cast<IRelClassSplitPolicy*>(extension.Get()));
    }
    for (IFeatureRow* related : {a.Get(), b.Get()})
      test.featureIsOrigin ? relationshipClass->Relate(feature.Get(), related)
                           : relationshipClass->Relate(related, feature.Get());

    InterfacePtr<IObjectSet> pieces;
    ASSERT_EQ(As<IFeatureShapeEdits>(feature)->Split(Line({{1, -1}, {1, 2}}).Get(), pieces.Reset()), S_OK)
        << Utf16ToUtf8(PendingError());
    ObjectNames names;
    names.Name(feature.Get(), "F");
    names.Name(a.Get(), "A");
    names.Name(b.Get(), "B");
    NamePieces(pieces.Get(), names);
    EXPECT_EQ(names.Relationships(*relationshipClass.Get()), test.after);
    EXPECT_EQ(relationshipClass->unrelateAllOfCalls, test.unrelatedBySplit);
    if (extension && test.decides) {
      EXPECT_EQ(extension->offered, std::vector<LONG>{test.composite ? 6 : 1}) << "the feature's own choice";
      EXPECT_EQ(names.Of(extension->firstRelated.Get()), "A");
    }
    relationshipClass->relationships.clear();  // the relationships hold the features, which hold their class
  }
}

// An attributed class: each relationship row of the feature becomes a relationship of a piece whose
// attributes are copied from it, its own object ID and keys kept.
TEST_F(RowObjectSplitTest, AttributedRelationshipsCarryTheirValues) {
  auto featureClass = NewClass(kGeometryPolygon);
  auto otherClass = NewClass(kGeometryPolygon);
  auto ownTable = CreatePlainTable(u"LINKS", MakeFields({{u"OBJECTID", kFieldTypeOID},
                                                         {u"ORIGIN_ID", kFieldTypeInteger},
                                                         {u"DEST_ID", kFieldTypeInteger},
                                                         {u"NOTE", kFieldTypeString}}));
  auto feature = StoredFeature(featureClass.Get(), Rectangle(4, 1).Get(), 10.0, 5);
  auto a = StoredFeature(otherClass.Get(), Rectangle(1, 1).Get(), 1.0, 1);
  auto b = StoredFeature(otherClass.Get(), Rectangle(1, 1).Get(), 2.0, 2);
  auto relationshipClass = Relationships(featureClass.Get(), kRelationshipRoleOrigin, featureClass.Get(),
                                         otherClass.Get(), ownTable.Get());
  relationshipClass->cardinality = 3;
  InterfacePtr<SplitPolicyExtension> extension;
  extension.Attach(NewComObject<SplitPolicyExtension>(true, 4));
  relationshipClass->extension = InterfacePtr<IUnknown>(static_cast<IRelClassSplitPolicy*>(extension.Get()));
  relationshipClass->Relate(feature.Get(), a.Get(), Variant(u"first"));
  relationshipClass->Relate(feature.Get(), a.Get(), Variant(u"second"));
  relationshipClass->Relate(feature.Get(), b.Get(), Variant(u"third"));

  InterfacePtr<IObjectSet> pieces;
  ASSERT_EQ(As<IFeatureShapeEdits>(feature)->Split(Line({{1, -1}, {1, 2}}).Get(), pieces.Reset()), S_OK)
      << Utf16ToUtf8(PendingError());
  ObjectNames names;
  names.Name(a.Get(), "A");
  names.Name(b.Get(), "B");
  NamePieces(pieces.Get(), names);
  // "origin-destination note": the keys are the new ends' object IDs.
  std::vector<std::string> carried;
  for (const auto& relationship : relationshipClass->relationships) {
    LONG originOid = -1, destinationOid = -1;
    relationship->origin->OID(&originOid);
    relationship->destination->OID(&destinationOid);
    EXPECT_EQ(ValueOf(As<IRowValues>(relationship.Get()).Get(), 1), Variant(originOid));
    EXPECT_EQ(ValueOf(As<IRowValues>(relationship.Get()).Get(), 2), Variant(destinationOid));
    carried.push_back(names.Of(relationship->origin.Get()) + "-" + names.Of(relationship->destination.Get()) + " " +
                      Utf16ToUtf8(std::u16string(ValueOf(As<IRowValues>(relationship.Get()).Get(), 3).bstrVal)));
  }
  std::sort(carried.begin(), carried.end());
  EXPECT_EQ(carried, (std::vector<std::string>{"L-A first", "L-A second", "L-B third", "S-A first", "S-A second",
                                               "S-B third"}));
  relationshipClass->relationships.clear();
}

// A store refused part-way through a split (the second piece's insertion, the feature's deletion)
// undoes the split: the feature, its shape, the stored rows and the relationships are as they were.
TEST_F(RowObjectSplitTest, AStoreFailingPartWayLeavesEverythingAsItWas) {
  const struct {
    const char* what;
    const char* trigger;
  } cases[] = {
      {"second piece refused", "BEFORE INSERT ON %s WHEN (SELECT count(*) FROM %s) >= 2"},
      {"feature's deletion refused", "BEFORE DELETE ON %s"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.what);
    auto featureClass = NewClass(kGeometryPolygon);
    auto otherClass = NewClass(kGeometryPolygon);
    auto feature = StoredFeature(featureClass.Get(), Rectangle(4, 1).Get(), 10.0, 5);
    auto a = StoredFeature(otherClass.Get(), Rectangle(1, 1).Get(), 1.0, 1);
    auto relationshipClass =
        Relationships(featureClass.Get(), kRelationshipRoleOrigin, featureClass.Get(), otherClass.Get());
    relationshipClass->Relate(feature.Get(), a.Get());
    BString name;
    ASSERT_EQ(As<IDataset>(featureClass)->Name(&name), S_OK);
    const std::string table = Utf16ToUtf8(std::u16string(name));
    char trigger[200];
    std::snprintf(trigger, sizeof trigger, test.trigger, table.c_str(), table.c_str());
    EXPECT_EQ(PlainConnection(path_).Rows("CREATE TRIGGER refuse_" + table + " " + std::string(trigger) +
                                          " BEGIN SELECT RAISE(ABORT, 'refused'); END"),
              std::vector<std::string>{});

    InterfacePtr<IObjectSet> pieces;
    EXPECT_TRUE(FAILED(As<IFeatureShapeEdits>(feature)->Split(Line({{1, -1}, {1, 2}}).Get(), pieces.Reset())));
    EXPECT_FALSE(pieces);
    ExpectUnsplit(featureClass.Get(), feature.Get(), Rectangle(4, 1).Get());
    ObjectNames names;
    names.Name(feature.Get(), "F");
    names.Name(a.Get(), "A");
    EXPECT_EQ(names.Relationships(*relationshipClass.Get()), std::vector<std::string>{"F-A"});
    relationshipClass->relationships.clear();
  }
}

}  // namespace
}  // namespace rows_test
