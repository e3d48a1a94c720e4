// The SQLite provider's catalog name enumerator as its workspace hands it out: the feature-class list
// of a feature dataset's name (EnumFeatureDatasetMembers 1) as FeatureClassNames carrying what the
// records hold, one position for both faces, the single name of a self-listing dataset name, and
// DatasetsOfType 5 (the classes outside every dataset, opened; a name whose class cannot be opened
// passed over).
#include "common/stored_catalog_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dictionary/object_class_records.h"
#include "interfaces/fields.h"
#include "test_support/sqlite_fixture.h"

namespace sqlite_test {
namespace {

class StoredCatalogNamesTest : public SqliteTest {
 protected:
  void SetUp() override {
    SqliteTest::SetUp();
    const LONG parcels = CreateFeatureDataset(u"Parcels");
    CreateClassInDataset(parcels, u"Lots", ShapeFields(kGeometryPolygon));
    CreateClassInDataset(parcels, u"Roads", ShapeFields(kGeometryPolyline));
    CreateTable(u"Wells", ShapeFields(kGeometryPoint));
    CreateTable(u"Notes", MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"N"}}));
    ASSERT_EQ(Execute(u"UPDATE GDB_ObjectClasses SET ModelName = 'LotModel' WHERE Name = 'Lots'"), S_OK);
  }


  // The name of the feature dataset "Parcels" as the dataset hands it out.
  InterfacePtr<IDatasetMoniker> ParcelsName() {
    InterfacePtr<INameMoniker> name;
    EXPECT_EQ(As<IDataset>(OpenDataset(u"Parcels"))->FullName(name.Reset()), S_OK);
    return As<IDatasetMoniker>(name);
  }

  static std::u16string NameOf(IDataset* dataset) {
    BSTR text = nullptr;
    EXPECT_EQ(dataset->Name(&text), S_OK);
    return Take(text);
  }
};

TEST_F(StoredCatalogNamesTest, ADatasetNameListsItsFeatureClassesAsNamesCarryingTheirRecords) {
  auto datasetName = ParcelsName();
  ASSERT_EQ(As<IFeatureDatasetNameInfo>(datasetName)->SetMemberCategory(BString(u"Member")), S_OK);
  InterfacePtr<IDatasetMonikerEnumerator> names;
  ASSERT_EQ(As<IFeatureDatasetNameContents>(datasetName)->FeatureClassNames(names.Reset()), S_OK)
      << Utf16ToUtf8(PendingError());
  const struct {
    const char16_t* name;
    const char16_t* model;
    LONG geometryType;
  } expected[] = {{u"Lots", u"LotModel", kGeometryPolygon}, {u"Roads", u"", kGeometryPolyline}};
  for (const auto& e : expected) {
    InterfacePtr<IDatasetMoniker> name;
    ASSERT_EQ(names->Next(name.Reset()), S_OK);
    BSTR text = nullptr;
    EXPECT_EQ(name->Name(&text), S_OK);
    EXPECT_EQ(Take(text), e.name);
    EXPECT_EQ(name->Category(&text), S_OK);
    EXPECT_EQ(Take(text), u"Member");
    auto featureClass = As<IFeatureClassMoniker>(name);
    LONG value = 0;
    EXPECT_EQ(featureClass->GeometryType(&value), S_OK);
    EXPECT_EQ(value, e.geometryType);
    EXPECT_EQ(featureClass->FeatureType(&value), S_OK);
    EXPECT_EQ(value, 1);
    EXPECT_EQ(featureClass->ShapeFieldName(&text), S_OK);
    EXPECT_EQ(Take(text), u"SHAPE");
    InterfacePtr<IDatasetMoniker> container;
    EXPECT_EQ(featureClass->FeatureDatasetName(container.Reset()), S_OK);
    EXPECT_EQ(container.Get(), datasetName.Get());
    LONG stored = -1;
    ASSERT_EQ(FindObjectClassID(workspace_.Get(), BString(e.name), &stored, nullptr), S_OK);
    // The class ID and model name are the records' (put, so no look-up changes them).
    ASSERT_EQ(Execute(u"UPDATE GDB_ObjectClasses SET ModelName = 'Changed', ID = ID + 100"), S_OK);
    EXPECT_EQ(As<IObjectClassIDQuery>(name)->ObjectClassID(&value), S_OK);
    EXPECT_EQ(value, stored);
    EXPECT_EQ(As<IAliasText>(name)->ModelName(&text), S_OK);
    EXPECT_EQ(Take(text), e.model);
    ASSERT_EQ(Execute(u"UPDATE GDB_ObjectClasses SET ID = ID - 100"), S_OK);
    // Without system tables to skip, no catalog values are offered.
    InterfacePtr<ICatalogClassInfo> catalog;
    EXPECT_EQ(catalog.QueryFrom(name), E_NOINTERFACE);
  }
  InterfacePtr<IDatasetMoniker> name;
  EXPECT_EQ(names->Next(name.Reset()), S_FALSE);
  EXPECT_EQ(names->Next(name.Reset()), S_FALSE);
  EXPECT_EQ(names->Next(nullptr), E_POINTER);

  // One position for both faces: the dataset face opens the next name's class.
  ASSERT_EQ(names->Reset(), S_OK);
  ASSERT_EQ(names->Next(name.Reset()), S_OK);
  auto datasets = As<IEnumDataset>(names);
  InterfacePtr<IDataset> opened;
  ASSERT_EQ(datasets->Next(opened.Reset()), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(NameOf(opened.Get()), u"Roads");
  EXPECT_EQ(datasets->Next(opened.Reset()), S_FALSE);
  EXPECT_FALSE(opened);
}

TEST_F(StoredCatalogNamesTest, ASelfListingNameIsTheOneNameWithTheValuesOfANewName) {
  auto datasetName = ParcelsName();
  ASSERT_EQ(As<IFeatureDatasetNameInfo>(datasetName)->SetListsItself(VARIANT_TRUE), S_OK);
  InterfacePtr<IDatasetMonikerEnumerator> names;
  ASSERT_EQ(As<IWorkspaceDatasetCatalog>(workspace_)->EnumFeatureDatasetMembers(1, datasetName.Get(), names.Reset()),
            S_OK);
  InterfacePtr<IDatasetMoniker> name;
  ASSERT_EQ(names->Next(name.Reset()), S_OK);
  BSTR text = nullptr;
  EXPECT_EQ(name->Name(&text), S_OK);
  EXPECT_EQ(Take(text), u"Parcels");
  EXPECT_EQ(name->Category(&text), S_OK);
  EXPECT_EQ(Take(text), u"Feature Class");  // the dataset name gives its members no category
  LONG value = 7;
  EXPECT_EQ(As<IObjectClassIDQuery>(name)->ObjectClassID(&value), S_OK);
  EXPECT_EQ(value, -1);
  EXPECT_EQ(As<IFeatureClassMoniker>(name)->GeometryType(&value), S_OK);
  EXPECT_EQ(value, 0);
  EXPECT_EQ(As<IFeatureClassMoniker>(name)->FeatureType(&value), S_OK);
  EXPECT_EQ(value, 1);
  EXPECT_EQ(As<IAliasText>(name)->ModelName(&text), S_OK);
  EXPECT_EQ(Take(text), u"");
  EXPECT_EQ(names->Next(name.Reset()), S_FALSE);
  // A null dataset name cannot be listed.
  EXPECT_EQ(As<IWorkspaceDatasetCatalog>(workspace_)->EnumFeatureDatasetMembers(1, nullptr, names.Reset()),
            E_POINTER);
  EXPECT_FALSE(names);
}

TEST_F(StoredCatalogNamesTest, DatasetsOfTypeFiveOpensTheFeatureClassesOutsideEveryDataset) {
  // A recorded feature class whose table is gone: its name does not open and is passed over.
  ASSERT_EQ(Execute(u"INSERT INTO GDB_ObjectClasses (Name) VALUES ('Ghost')"), S_OK);
  ASSERT_EQ(Execute(u"INSERT INTO GDB_FeatureClasses (ObjectClassID, FeatureType, GeometryType, ShapeField) "
                    u"SELECT ID, 1, 1, 'SHAPE' FROM GDB_ObjectClasses WHERE Name = 'Ghost'"),
            S_OK);
  CreateTable(u"Springs", ShapeFields(kGeometryPoint));
  InterfacePtr<IEnumDataset> datasets;
  ASSERT_EQ(workspace_->DatasetsOfType(kDatasetTypeFeatureClass, datasets.Reset()), S_OK)
      << Utf16ToUtf8(PendingError());
  std::vector<std::u16string> names;
  InterfacePtr<IDataset> dataset;
  while (datasets->Next(dataset.Reset()) == S_OK) {
    names.push_back(NameOf(dataset.Get()));
    LONG type = 0;
    EXPECT_EQ(dataset->Type(&type), S_OK);
    EXPECT_EQ(type, kDatasetTypeFeatureClass);
  }
  EXPECT_EQ(names, (std::vector<std::u16string>{u"Wells", u"Springs"}));
  EXPECT_EQ(datasets->Next(dataset.Reset()), S_FALSE);
}

}  // namespace
}  // namespace sqlite_test
