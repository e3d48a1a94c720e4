// Feature classes and relationship classes made in a feature dataset of the SQLite provider: the new
// class's records, spatial reference, schema lock and membership; the refusals that create nothing;
// the dataset's spatial reference imposed on a shape field in each of its cases; relationship
// classes created in the dataset (refused before the workspace is asked) and taken into it (a
// relationship-class double records what it is told) behind the owner checks.
#include "datasets/feature_dataset_base.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ole/guid.h"
#include "rel_class_double.h"
#include "sqlite/sqlite_feature_dataset.h"
#include "test_support/dataset_stubs.h"
#include "test_support/sqlite_fixture.h"
#include "wendle/hand_out.h"

namespace sqlite_test {
namespace {

using datasets_test::RelClassDouble;

// A spatial reference with XY units `xyUnits` and, when `mUnits` is not 0, M precision.
InterfacePtr<ISpatialReference> Reference(double xyUnits, double mOrigin = 0, double mUnits = 0) {
  auto reference = Create<ISpatialReference>(CLSID_SpatialReference);
  auto precision = As<ISpatialReferencePrecision>(reference);
  EXPECT_EQ(precision->SetXYOriginAndUnits(0, 0, xyUnits), S_OK);
  if (mUnits != 0) {
    EXPECT_EQ(precision->SetMOriginAndUnits(mOrigin, mUnits), S_OK);
  }
  return reference;
}

bool SameContents(ISpatialReference* first, ISpatialReference* second) {
  VARIANT_BOOL equal = VARIANT_FALSE;
  return first && second && As<IDuplicable>(first)->ContentEquals(second, &equal) == S_OK && equal == VARIANT_TRUE;
}

std::string GuidText(REFGUID guid) {
  OLECHAR text[kGuidTextLength + 1] = {};
  StringFromGUID2(guid, text, kGuidTextLength + 1);
  return Utf16ToUtf8(text);
}

class FeatureDatasetCreationTest : public SqliteTest {
 protected:
  // The feature dataset `name` recorded with `reference` (may be null) and opened.
  InterfacePtr<IFeatureDataset> NewDataset(const char16_t* name, ISpatialReference* reference) {
    datasetId_ = CreateFeatureDataset(name, reference);
    return OpenDataset(name);
  }
  // A dataset of another owner ("planner.Town"), its row written by hand.
  InterfacePtr<IFeatureDataset> OthersDataset() {
    EXPECT_EQ(Execute(u"INSERT INTO GDB_FeatureDataset (ID, Owner, Name) VALUES (40, 'planner', 'Town')"), S_OK);
    return OpenDataset(u"planner.Town");
  }
  // OBJECTID, a geometry field SHAPE of `geometryType` holding `reference` (may be null), and the
  // area field a database derives from it.
  static InterfacePtr<IFieldListEdit> ShapeFields(LONG geometryType, ISpatialReference* reference = nullptr) {
    auto fields = As<IFieldListEdit>(MakeFields({{u"OBJECTID", kFieldTypeOID},
                                                 {u"SHAPE", kFieldTypeGeometry, 0, true, nullptr, geometryType},
                                                 {u"SHAPE_Area", kFieldTypeDouble}}));
    if (reference) {
      EXPECT_EQ(Definition(fields.Get())->SetSpatialReference(reference), S_OK);
    }
    return fields;
  }
  static InterfacePtr<IGeometryDefinitionEdit> Definition(IFieldListEdit* fields) {
    InterfacePtr<IFieldDefinition> field;
    EXPECT_EQ(fields->FieldAt(1, field.Reset()), S_OK);
    InterfacePtr<IGeometryDefinition> definition;
    EXPECT_EQ(field->GeometryDefinition(definition.Reset()), S_OK);
    return As<IGeometryDefinitionEdit>(definition);
  }
  static InterfacePtr<ISpatialReference> ReferenceOf(IFieldListEdit* fields) {
    InterfacePtr<ISpatialReference> reference;
    Definition(fields)->SpatialReference(reference.Reset());
    return reference;
  }
  static HRESULT CreateIn(IFeatureDataset* dataset, const char16_t* name, IFieldListEdit* fields,
                          InterfacePtr<IGeometryClass>* made, LONG featureType = 1,
                          const char16_t* shapeField = u"SHAPE") {
    return dataset->CreateFeatureClassInDataset(BString(name), fields, nullptr, nullptr, featureType,
                                                BString(shapeField), nullptr, made->Reset());
  }
  std::vector<std::string> Rows(const std::string& sql) { return PlainConnection(path_).Rows(sql); }
  LONG MemberCount(IFeatureDataset* dataset) {
    LONG count = -1;
    EXPECT_EQ(As<IObjectClassContainer>(dataset)->ObjectClassCount(&count), S_OK);
    return count;
  }

  LONG datasetId_ = -1;
};

TEST_F(FeatureDatasetCreationTest, NewClassIsRecordedInTheDatasetAndBecomesAMember) {
  auto reference = Reference(1000);
  auto dataset = NewDataset(u"Town", reference.Get());
  auto fields = ShapeFields(kGeometryPolygon);
  InterfacePtr<IGeometryClass> parcels;
  ASSERT_EQ(CreateIn(dataset.Get(), u"Parcels", fields.Get(), &parcels), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_TRUE(parcels);

  // One record of each kind, in the dataset, with the Feature class ID for an instance class not
  // given and no extension; the records the workspace's table creation wrote made way for these.
  const std::string id = std::to_string(datasetId_);
  EXPECT_EQ(Rows("SELECT DatasetID, CLSID, EXTCLSID FROM GDB_ObjectClasses WHERE Name = 'Parcels'"),
            std::vector<std::string>{id + "|" + GuidText(CLSID_Feature) + "|NULL"});
  EXPECT_EQ(Rows("SELECT FeatureType, GeometryType, ShapeField FROM GDB_FeatureClasses F JOIN GDB_ObjectClasses O "
                 "ON F.ObjectClassID = O.ID WHERE O.Name = 'Parcels'"),
            std::vector<std::string>{"1|4|SHAPE"});
  // The area field the database derives is left to it.
  LONG position = 0;
  EXPECT_EQ(fields->FindField(BString(u"SHAPE_Area"), &position), S_OK);
  EXPECT_EQ(position, -1);

  // The shape field took the dataset's spatial reference, and so did the class.
  InterfacePtr<ISpatialReference> held, own;
  ASSERT_EQ(As<ISpatialExtentSource>(dataset)->SpatialReference(held.Reset()), S_OK);
  EXPECT_TRUE(SameContents(ReferenceOf(fields.Get()).Get(), reference.Get()));
  ASSERT_EQ(As<ISpatialExtentSource>(parcels)->SpatialReference(own.Reset()), S_OK);
  EXPECT_TRUE(SameContents(own.Get(), reference.Get()));

  // The class holds a shared schema lock and is the dataset's member, opened.
  InterfacePtr<IEnumSchemaLockInfo> locks;
  EXPECT_EQ(As<IClassSchemaLocks>(workspace_)->SchemaLocks(BString(u"Parcels"), locks.Reset()), S_OK);
  EXPECT_EQ(MemberCount(dataset.Get()), 1);
  InterfacePtr<IGeometryClass> found;
  ASSERT_EQ(As<IClassContainer>(dataset)->ClassByName(BString(u"Parcels"), found.Reset()), S_OK);
  EXPECT_TRUE(found.EqualIdentity(parcels.Get()));
  InterfacePtr<IUnknown> owner;
  ASSERT_EQ(parcels->FeatureDataset(owner.Reset()), S_OK);
  EXPECT_TRUE(owner.EqualIdentity(dataset.Get()));
}

// Every refusal before the table is made: the code, its report, and nothing created.
TEST_F(FeatureDatasetCreationTest, RefusalsCreateNothing) {
  auto dataset = NewDataset(u"Town", Reference(1000).Get());
  auto others = OthersDataset();
  auto bare = NewDataset(u"Bare", nullptr);
  auto twoShapes = As<IFieldListEdit>(MakeFields({{u"OBJECTID", kFieldTypeOID},
                                                  {u"SHAPE", kFieldTypeGeometry},
                                                  {u"SHAPE2", kFieldTypeGeometry}}));
  const struct {
    const char* what;
    IFeatureDataset* dataset;
    InterfacePtr<IFieldListEdit> fields;
    LONG featureType;
    const char16_t* shapeField;
    HRESULT hr;
    const char16_t* message;
  } cases[] = {
      {"two geometry fields", dataset.Get(), twoShapes, 1, u"SHAPE", kMultipleGeometryFields,
       u"The Fields collection contained multiple geometry fields."},
      {"another owner's dataset", others.Get(), ShapeFields(kGeometryPolygon), 1, u"SHAPE", kNotOwner,
       u"Must be the owner to perform this operation."},
      {"shape field missing", dataset.Get(), ShapeFields(kGeometryPolygon), 1, u"GEOM", E_FAIL,
       u"General function failure [the shape field is not in the field list]"},
      {"shape field without geometry", dataset.Get(), ShapeFields(kGeometryPolygon), 1, u"OBJECTID", E_POINTER,
       u"Invalid pointer function parameter [the shape field has no geometry definition]"},
      {"no spatial reference on either side", bare.Get(), ShapeFields(kGeometryPolygon), 1, u"SHAPE", E_FAIL,
       u"General function failure [neither the feature dataset nor the shape field has a spatial reference]"},
      {"junctions of polygons", dataset.Get(), ShapeFields(kGeometryPolygon), 7, u"SHAPE",
       kNetworkClassGeometryTypeInvalid, u"An invalid geometry type is associated with a network feature class."},
      {"edges of points", dataset.Get(), ShapeFields(kGeometryPoint), 8, u"SHAPE", kNetworkClassGeometryTypeInvalid,
       u"An invalid geometry type is associated with a network feature class."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PendingError();
    InterfacePtr<IGeometryClass> made;
    EXPECT_EQ(CreateIn(c.dataset, u"Parcels", c.fields.Get(), &made, c.featureType, c.shapeField), c.hr);
    EXPECT_FALSE(made);
    EXPECT_EQ(PendingError(), c.message);
    EXPECT_EQ(MemberCount(c.dataset), 0);
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM GDB_ObjectClasses WHERE Name = 'Parcels'"), std::vector<std::string>{"0"});
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM sqlite_master WHERE name = 'Parcels'"), std::vector<std::string>{"0"});
  }
  InterfacePtr<IGeometryClass> made;
  EXPECT_EQ(dataset->CreateFeatureClassInDataset(BString(u"Parcels"), ShapeFields(kGeometryPolygon).Get(), nullptr,
                                                 nullptr, 1, BString(u"SHAPE"), nullptr, nullptr),
            E_POINTER);
}

// The recorded spatial reference must hold what the dataset's does: a store that changed under an
// open dataset refuses the new class.
TEST_F(FeatureDatasetCreationTest, RecordedSpatialReferenceMustMatch) {
  auto dataset = NewDataset(u"Town", Reference(1000).Get());
  CreateFeatureDataset(u"Elsewhere", Reference(10).Get());
  ASSERT_EQ(Rows("UPDATE KES_DatasetSpatialReferences SET Reference = (SELECT Reference FROM "
                 "KES_DatasetSpatialReferences WHERE SRID = (SELECT SRID FROM GDB_FeatureDataset WHERE Name = "
                 "'Elsewhere')) WHERE SRID = (SELECT SRID FROM GDB_FeatureDataset WHERE Name = 'Town')"),
            std::vector<std::string>{});
  InterfacePtr<IGeometryClass> made;
  EXPECT_EQ(CreateIn(dataset.Get(), u"Parcels", ShapeFields(kGeometryPolygon).Get(), &made),
            kSpatialReferencesMismatch);
  EXPECT_EQ(PendingError(), u"The spatial references do not match");
  EXPECT_EQ(Rows("SELECT COUNT(*) FROM sqlite_master WHERE name = 'Parcels'"), std::vector<std::string>{"0"});
}

// What a shape field is given in each case of the field's and the dataset's references.
TEST_F(FeatureDatasetCreationTest, ImposedSpatialReferenceByCase) {
  auto reference = Reference(1000);
  auto dataset = NewDataset(u"Town", reference.Get());
  auto& base = static_cast<FeatureDatasetBase&>(*dataset.Get());
  InterfacePtr<ISpatialReference> held;
  ASSERT_EQ(base.SpatialReference(held.Reset()), S_OK);
  auto bare = NewDataset(u"Bare", nullptr);
  auto& bareBase = static_cast<FeatureDatasetBase&>(*bare.Get());

  auto withM = Reference(10, 5, 100);
  auto other = Reference(10);
  const struct {
    const char* what;
    FeatureDatasetBase* dataset;
    ISpatialReference* own;
    HRESULT hr;
    ISpatialReference* expected;  // the very object the field ends with; null: see below
  } cases[] = {
      {"field without one", &base, nullptr, S_OK, held.Get()},
      {"field with another", &base, other.Get(), S_OK, held.Get()},
      {"field with the dataset's", &base, held.Get(), S_OK, held.Get()},
      {"field with M precision", &base, withM.Get(), S_OK, nullptr},
      {"dataset without one", &bareBase, other.Get(), S_OK, other.Get()},
      {"neither has one", &bareBase, nullptr, E_FAIL, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto fields = ShapeFields(kGeometryPolyline, c.own);
    EXPECT_EQ(c.dataset->ImposeDatasetSpatialReference(fields.Get(), BString(u"SHAPE")), c.hr);
    auto given = ReferenceOf(fields.Get());
    if (c.expected) {
      EXPECT_EQ(given.Get(), c.expected);
    } else if (c.own) {
      // A copy of the dataset's keeping the field's M origin and units.
      ASSERT_TRUE(given);
      EXPECT_NE(given.Get(), held.Get());
      double falseX = 0, falseY = 0, units = 0, mOrigin = 0, mUnits = 0;
      auto precision = As<ISpatialReferencePrecision>(given);
      EXPECT_EQ(precision->XYOriginAndUnits(&falseX, &falseY, &units), S_OK);
      EXPECT_EQ(units, 1000);
      EXPECT_EQ(precision->MOriginAndUnits(&mOrigin, &mUnits), S_OK);
      EXPECT_EQ(mOrigin, 5);
      EXPECT_EQ(mUnits, 100);
    } else {
      EXPECT_FALSE(given);
    }
  }
  // The shape field by name: missing, or a field without a geometry definition.
  auto fields = ShapeFields(kGeometryPolyline);
  EXPECT_EQ(base.ImposeDatasetSpatialReference(fields.Get(), BString(u"GEOM")), E_FAIL);
  EXPECT_EQ(base.ImposeDatasetSpatialReference(fields.Get(), BString(u"OBJECTID")), E_POINTER);
  EXPECT_EQ(base.ImposeDatasetSpatialReference(nullptr, BString(u"SHAPE")), E_POINTER);
}

// A relationship class made in the dataset needs the owner and one end that is a feature class of
// the dataset, before the workspace is asked (which refuses these settings: they name no keys).
TEST_F(FeatureDatasetCreationTest, RelationshipClassCreationRefusals) {
  auto dataset = NewDataset(u"Town", Reference(1000).Get());
  auto elsewhere = NewDataset(u"Elsewhere", Reference(1000).Get());
  auto others = OthersDataset();
  InterfacePtr<IGeometryClass> parcels, lots;
  ASSERT_EQ(CreateIn(dataset.Get(), u"Parcels", ShapeFields(kGeometryPolygon).Get(), &parcels), S_OK);
  ASSERT_EQ(CreateIn(elsewhere.Get(), u"Lots", ShapeFields(kGeometryPolygon).Get(), &lots), S_OK);
  auto owners = As<IUnknown>(CreateTable(u"Owners", MakeFields({{u"OBJECTID", kFieldTypeOID}})));
  auto roads = As<IUnknown>(CreateTable(u"Roads", MakeFields({{u"OBJECTID", kFieldTypeOID},
                                                              {u"SHAPE", kFieldTypeGeometry}})));
  const struct {
    const char* what;
    IFeatureDataset* dataset;
    IUnknown* origin;
    IUnknown* destination;
    HRESULT hr;
  } cases[] = {
      {"two tables", dataset.Get(), owners.Get(), owners.Get(), kRelationshipClassInvalid},
      {"a stand-alone feature class", dataset.Get(), roads.Get(), owners.Get(), kRelationshipClassInvalid},
      {"another dataset's class", dataset.Get(), lots.Get(), roads.Get(), kRelationshipClassInvalid},
      {"another owner's dataset", others.Get(), parcels.Get(), owners.Get(), kNotOwner},
      {"origin in the dataset", dataset.Get(), parcels.Get(), owners.Get(), kRelationshipClassInvalid},
      {"destination in the dataset", dataset.Get(), owners.Get(), parcels.Get(), kRelationshipClassInvalid},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    InterfacePtr<IUnknown> made;
    EXPECT_EQ(As<IDatasetRelationshipClasses>(c.dataset)->CreateRelationshipClassInDataset(
                  BString(u"ParcelOwners"), c.origin, c.destination, nullptr, made.Reset()),
              c.hr);
    EXPECT_FALSE(made);
  }
  EXPECT_EQ(As<IDatasetRelationshipClasses>(dataset)->CreateRelationshipClassInDataset(
                BString(u"ParcelOwners"), parcels.Get(), owners.Get(), nullptr, nullptr),
            E_POINTER);
}

// Taking a relationship class in tells it the dataset's name and ID, after the owner checks of the
// dataset and of the class; a refusal or a failing check tells it nothing.
TEST_F(FeatureDatasetCreationTest, RelationshipClassTakenInByTheOwner) {
  auto dataset = NewDataset(u"Town", Reference(1000).Get());
  auto others = OthersDataset();
  const struct {
    const char* what;
    IFeatureDataset* dataset;
    const char16_t* name;
    HRESULT answer;
    HRESULT hr;
  } cases[] = {
      {"moved", dataset.Get(), u"Roads", S_OK, S_OK},
      {"the class's answer", dataset.Get(), u"Roads", E_ACCESSDENIED, E_ACCESSDENIED},
      {"another owner's dataset", others.Get(), u"Roads", S_OK, kNotOwner},
      {"another owner's class", dataset.Get(), u"planner.Roads", S_OK, kNotOwner},
      {"a name the check cannot split", dataset.Get(), u"a.b.c.Roads", S_OK, E_INVALIDARG},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto* relationshipClass = new RelClassDouble();
    InterfacePtr<IUnknown> held;
    held.Attach(relationshipClass->InnerUnknown());
    relationshipClass->name = c.name;
    relationshipClass->answer = c.answer;
    PendingError();
    EXPECT_EQ(As<IDatasetRelationshipClasses>(c.dataset)->AddRelationshipClassToDataset(held.Get()), c.hr);
    if (c.hr == kNotOwner) {
      EXPECT_EQ(PendingError(), u"Must be the owner to perform this operation.");
    }
    const bool told = c.hr == c.answer;
    EXPECT_EQ(relationshipClass->moves, told ? 1 : 0);
    if (told) {
      EXPECT_EQ(relationshipClass->movedTo, u"Town");
      EXPECT_EQ(relationshipClass->movedToId, datasetId_);
    }
  }
  auto relationships = As<IDatasetRelationshipClasses>(dataset);
  EXPECT_EQ(relationships->AddRelationshipClassToDataset(nullptr), E_POINTER);
  EXPECT_EQ(relationships->AddRelationshipClassToDataset(As<IUnknown>(workspace_).Get()), E_NOINTERFACE);
  EXPECT_EQ(relationships->GetRelationshipClasses(nullptr), E_POINTER);
}

}  // namespace
}  // namespace sqlite_test
