// CatalogNameEnumerator's loaders and entries, through a small derived class over real geodatabase
// files: the classes of a feature dataset and of the workspace with their record values, the where
// clause for names with and without owner and database parts (names holding quotes among them),
// the single entry of a name that lists itself, the private feature classes of workspace extensions
// left out in any letter case, the moves of RemoveEntry, and the entries' extra values in the names
// handed out where the workspace skips its system tables.
#include "datasets/catalog_name_enumerator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../dictionary/workspace_stand_in.h"
#include "dictionary/object_class_records.h"
#include "interfaces/workspace_services.h"
#include "name_doubles.h"
#include "test_support/extension_doubles.h"
#include "test_support/sqlite_fixture.h"

namespace sqlite_test {
namespace {

// The base with its two initialisations open to the tests.
class TestCatalog final : public ComObjectOn<CatalogNameEnumerator> {
 public:
  TestCatalog() noexcept : ComObjectOn(nullptr) {}
  using CatalogNameEnumerator::InitializeForFeatureDataset;
  using CatalogNameEnumerator::InitializeForWorkspace;
};

InterfacePtr<TestCatalog> NewCatalog() {
  InterfacePtr<TestCatalog> catalog;
  catalog.Attach(NewComObject<TestCatalog>());
  return catalog;
}

std::vector<std::u16string> EntryNames(const CatalogNameEnumerator& catalog) {
  std::vector<std::u16string> names;
  for (LONG index = 0; index < catalog.Count(); ++index)
    names.push_back(std::u16string(catalog.Entry(index)->name.View()));
  return names;
}

class CatalogNameEnumeratorTest : public SqliteTest {
 protected:
  void SetUp() override {
    SqliteTest::SetUp();
    parcels_ = CreateFeatureDataset(u"Parcels");
    CreateClassInDataset(parcels_, u"Lots", ShapeFields(kGeometryPolygon));
    CreateClassInDataset(parcels_, u"Roads", ShapeFields(kGeometryPolyline));
    CreateClassInDataset(parcels_, u"Notes", MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"N"}}));
    CreateClassInDataset(CreateFeatureDataset(u"Network"), u"Pipes", ShapeFields(kGeometryPolyline));
    CreateTable(u"Wells", ShapeFields(kGeometryPoint));
  }


  InterfacePtr<IWorkspaceName> WorkspaceNameObject() {
    InterfacePtr<INameMoniker> name;
    EXPECT_EQ(As<IDataset>(workspace_)->FullName(name.Reset()), S_OK);
    return As<IWorkspaceName>(name);
  }

  // A new feature-dataset name `name` with the workspace name `workspaceName` (null: this workspace's).
  InterfacePtr<IDatasetMoniker> DatasetName(const char16_t* name, IWorkspaceName* workspaceName = nullptr) {
    auto made = Create<IDatasetMoniker>(CLSID_FeatureDatasetName);
    EXPECT_EQ(made->SetName(BString(name)), S_OK);
    EXPECT_EQ(made->SetWorkspaceName(workspaceName ? workspaceName : WorkspaceNameObject().Get()), S_OK);
    return made;
  }

  // The entries of a catalog of the dataset `name`; empty when the initialisation fails.
  std::vector<std::u16string> ClassesOf(const char16_t* name) {
    auto catalog = NewCatalog();
    const HRESULT hr = catalog->InitializeForFeatureDataset(DatasetName(name).Get(), String(), 0);
    EXPECT_EQ(hr, S_OK) << Utf16ToUtf8(name);
    return SUCCEEDED(hr) ? EntryNames(*catalog.Get()) : std::vector<std::u16string>{u"<failed>"};
  }

  LONG ClassId(const char16_t* name) {
    LONG id = -1;
    EXPECT_EQ(FindObjectClassID(workspace_.Get(), BString(name), &id, nullptr), S_OK);
    return id;
  }

  LONG parcels_ = -1;
};

TEST_F(CatalogNameEnumeratorTest, ListsTheFeatureClassesOfADatasetOrOfTheWorkspaceWithTheirRecords) {
  ASSERT_EQ(Execute(u"UPDATE GDB_ObjectClasses SET ModelName = 'LotModel' WHERE Name = 'Lots'"), S_OK);
  auto catalog = NewCatalog();
  ASSERT_EQ(catalog->InitializeForFeatureDataset(DatasetName(u"Parcels").Get(), String(u"Feature Class"), 3), S_OK)
      << Utf16ToUtf8(PendingError());
  // A table without a shape field has no GDB_FeatureClasses row, and another dataset's class is not listed.
  ASSERT_EQ(EntryNames(*catalog.Get()), (std::vector<std::u16string>{u"Lots", u"Roads"}));
  const struct {
    LONG index;
    const char16_t* model;
    LONG geometryType;
  } expected[] = {{0, u"LotModel", kGeometryPolygon}, {1, u"", kGeometryPolyline}};
  for (const auto& e : expected) {
    const CatalogNameEntry& entry = *catalog->Entry(e.index);
    EXPECT_EQ(entry.modelName.View(), e.model);
    EXPECT_EQ(entry.shapeField.View(), u"SHAPE");
    EXPECT_EQ(entry.geometryType, e.geometryType);
    EXPECT_EQ(entry.featureType, 1);
    EXPECT_EQ(entry.classId, ClassId(entry.name.c_str()));
    for (LONG value : entry.extraValues) EXPECT_EQ(value, 0);
    EXPECT_FALSE(entry.topologyName);
  }
  EXPECT_EQ(catalog->Entry(2), nullptr);
  EXPECT_EQ(catalog->Entry(-1), nullptr);

  // The workspace form loads nothing until asked; its classes are those outside every dataset, and
  // a second load lists them twice.
  auto workspaceCatalog = NewCatalog();
  ASSERT_EQ(workspaceCatalog->InitializeForWorkspace(workspace_.Get(), String(), 0), S_OK);
  EXPECT_EQ(workspaceCatalog->Count(), 0);
  ASSERT_EQ(workspaceCatalog->LoadFeatureClasses(), S_OK);
  EXPECT_EQ(EntryNames(*workspaceCatalog.Get()), std::vector<std::u16string>{u"Wells"});
  EXPECT_EQ(workspaceCatalog->Entry(0)->geometryType, kGeometryPoint);
  ASSERT_EQ(workspaceCatalog->LoadFeatureClasses(), S_OK);
  EXPECT_EQ(EntryNames(*workspaceCatalog.Get()), (std::vector<std::u16string>{u"Wells", u"Wells"}));
}

TEST_F(CatalogNameEnumeratorTest, TheDatasetIsFoundByItsTablePartAsWrittenAndItsOtherPartsInAnyCase) {
  // A dataset whose record has owner and database parts, its name and owner holding quotes, and
  // one named like an injection (a query broken by either would list nothing).
  ASSERT_EQ(Execute(u"UPDATE GDB_FeatureDataset SET Name = 'O''Neil', Owner = 'd''bo', DatabaseName = 'main' "
                    u"WHERE Name = 'Parcels'"),
            S_OK);
  ASSERT_EQ(Execute(u"UPDATE GDB_FeatureDataset SET Name = 'x'' OR ''1''=''1' WHERE Name = 'Network'"), S_OK);
  const std::vector<std::u16string> parcels = {u"Lots", u"Roads"}, pipes = {u"Pipes"}, none;
  const struct {
    const char16_t* name;
    const std::vector<std::u16string>& classes;
  } cases[] = {
      {u"O'Neil", parcels},             // no owner part: the table part alone
      {u"o'neil", none},                // the table part is compared as written
      {u"D'BO.O'Neil", parcels},        // the owner part in any case
      {u"d'bo.O'Neil", parcels},
      {u"dbo.O'Neil", none},
      {u"MAIN.d'bo.O'Neil", parcels},   // the database part in any case
      {u"other.d'bo.O'Neil", none},
      {u"x' OR '1'='1", pipes},         // one text, not a condition
      {u"d'bo.x' OR '1'='1", none},
      {u"Parcels", none},
  };
  for (const auto& c : cases) EXPECT_EQ(ClassesOf(c.name), c.classes) << Utf16ToUtf8(c.name);
}

TEST_F(CatalogNameEnumeratorTest, ANameThatListsItselfIsTheOneEntryWithTheValuesOfANewName) {
  // No query runs: the name need not name a dataset, nor have a workspace name.
  auto name = Create<IDatasetMoniker>(CLSID_FeatureDatasetName);
  ASSERT_EQ(name->SetName(BString(u"Nowhere")), S_OK);
  ASSERT_EQ(As<IFeatureDatasetNameInfo>(name)->SetListsItself(VARIANT_TRUE), S_OK);
  auto catalog = NewCatalog();
  ASSERT_EQ(catalog->InitializeForFeatureDataset(name.Get(), String(), 0), S_OK);
  ASSERT_EQ(catalog->Count(), 1);
  const CatalogNameEntry& entry = *catalog->Entry(0);
  EXPECT_EQ(entry.name.View(), u"Nowhere");
  EXPECT_TRUE(entry.modelName.IsEmpty());
  EXPECT_TRUE(entry.shapeField.IsEmpty());
  EXPECT_EQ(entry.classId, -1);
  EXPECT_EQ(entry.geometryType, 0);
  EXPECT_EQ(entry.featureType, 1);
  for (LONG value : entry.extraValues) EXPECT_EQ(value, 0);
  EXPECT_FALSE(entry.topologyName);
}

TEST_F(CatalogNameEnumeratorTest, InitialisationFailures) {
  auto catalog = NewCatalog();
  EXPECT_EQ(catalog->InitializeForFeatureDataset(nullptr, String(), 0), E_POINTER);
  EXPECT_EQ(catalog->InitializeForWorkspace(nullptr, String(), 0), E_POINTER);
  // A name that is no feature-dataset name; an object that is no dataset.
  auto tableName = Create<IDatasetMoniker>(CLSID_TableName);
  EXPECT_EQ(NewCatalog()->InitializeForFeatureDataset(tableName.Get(), String(), 0), E_NOINTERFACE);
  EXPECT_EQ(NewCatalog()->InitializeForWorkspace(tableName.Get(), String(), 0), E_FAIL);
  // A name without a workspace name cannot be loaded.
  auto lone = Create<IDatasetMoniker>(CLSID_FeatureDatasetName);
  ASSERT_EQ(lone->SetName(BString(u"Parcels")), S_OK);
  EXPECT_EQ(NewCatalog()->InitializeForFeatureDataset(lone.Get(), String(), 0), E_FAIL);
  EXPECT_EQ(NewCatalog()->LoadFeatureClasses(), E_FAIL);
  EXPECT_EQ(NewCatalog()->RemoveExtensionPrivateClasses(), E_FAIL);
}

TEST_F(CatalogNameEnumeratorTest, AFeatureClassTableThatCannotBeQueriedListsNothing) {
  ASSERT_EQ(Execute(u"DROP TABLE GDB_FeatureClasses"), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(ClassesOf(u"Parcels"), std::vector<std::u16string>{});
  EXPECT_TRUE(PendingError().empty());
}

TEST_F(CatalogNameEnumeratorTest, PrivateFeatureClassesOfExtensionsAreLeftOutInAnyCase) {
  constexpr CLSID kPrivateClass = MakeGuid("5b0c2e61-7d3f-4a8e-9c21-d4e5f6a7b8c9");
  constexpr CLSID kSilentClass = MakeGuid("6c1d3f72-8e40-4b9f-8d32-e5f6a7b8c9d0");
  using workspace_test::ExtensionClass;
  for (const CLSID& id : {kPrivateClass, kSilentClass})
    ExtensionClass::Categories()->UnRegisterClassImplCategories(id, 1, &ExtensionClass::kCategory);
  workspace_test::ExtensionScript privates(u"Privates");
  privates.privateDatasets[kDatasetTypeFeatureClass] = {u"LOTS", u"wells", u"Missing"};
  workspace_test::ExtensionScript silent(u"Silent");  // answers no private names (E_NOTIMPL)
  {
    ExtensionClass privateClass(kPrivateClass, privates);
    ExtensionClass silentClass(kSilentClass, silent);
    Reopen();
    EXPECT_EQ(ClassesOf(u"Parcels"), std::vector<std::u16string>{u"Roads"});
    auto catalog = NewCatalog();
    ASSERT_EQ(catalog->InitializeForWorkspace(workspace_.Get(), String(), 0), S_OK);
    ASSERT_EQ(catalog->LoadFeatureClasses(), S_OK);
    ASSERT_EQ(catalog->RemoveExtensionPrivateClasses(), S_OK);
    EXPECT_EQ(catalog->Count(), 0);
    // Entries of a provider's own, qualified ones too; a removal brings the last entry to the same
    // index, which is looked at again.
    for (const char16_t* name : {u"Lots", u"Roads", u"main.dbo.lots", u"x.WELLS"})
      ASSERT_EQ(catalog->AddEntry(String(name), String(), 0, 1, String(), -1), S_OK);
    ASSERT_EQ(catalog->RemoveExtensionPrivateClasses(), S_OK);
    EXPECT_EQ(EntryNames(*catalog.Get()), std::vector<std::u16string>{u"Roads"});
    catalog = nullptr;
    workspace_ = nullptr;  // the extensions go before the scripts they follow
  }
  EXPECT_EQ(privates.alive, 0);
}

TEST_F(CatalogNameEnumeratorTest, ClassesAreLinkedToTheTopologiesOfTheirDataset) {
  for (const char16_t* sql :
       {u"INSERT INTO GDB_Topologies (Name, DatasetID) "
        u"SELECT 'NetTopo', ID FROM GDB_FeatureDataset WHERE Name = 'Network'",
        u"INSERT INTO GDB_Topologies (Name, DatasetID) "
        u"SELECT 'ParcelTopo', ID FROM GDB_FeatureDataset WHERE Name = 'Parcels'",
        u"INSERT INTO GDB_TopoClasses (ClassID, TopologyID) "
        u"SELECT OC.ID, T.ID FROM GDB_ObjectClasses OC, GDB_Topologies T WHERE (OC.Name = 'Pipes' AND T.Name = 'NetTopo') OR (OC.Name = 'Lots' AND T.Name = 'ParcelTopo')"})
    ASSERT_EQ(Execute(sql), S_OK) << Utf16ToUtf8(PendingError());
  auto catalog = NewCatalog();
  ASSERT_EQ(catalog->InitializeForFeatureDataset(DatasetName(u"Parcels").Get(), String(), 0), S_OK)
      << Utf16ToUtf8(PendingError());
  ASSERT_EQ(EntryNames(*catalog.Get()), (std::vector<std::u16string>{u"Lots", u"Roads"}));
  const InterfacePtr<INameMoniker>& topology = catalog->Entry(0)->topologyName;
  ASSERT_TRUE(topology);
  EXPECT_FALSE(catalog->Entry(1)->topologyName);
  BSTR text = nullptr;
  EXPECT_EQ(As<IDatasetMoniker>(topology)->Name(&text), S_OK);
  EXPECT_EQ(Take(text), u"ParcelTopo");
  // The name handed out carries the same topology name.
  InterfacePtr<IDatasetMoniker> lots;
  ASSERT_EQ(catalog->Next(lots.Reset()), S_OK) << Utf16ToUtf8(PendingError());
  InterfacePtr<INameMoniker> owning;
  EXPECT_EQ(As<IClassTopologyMoniker>(lots)->OwningTopologyName(owning.Reset()), S_OK);
  EXPECT_EQ(owning.Get(), topology.Get());

  // A membership of the dataset's topology naming a class the dataset does not list fails the load.
  ASSERT_EQ(Execute(u"INSERT INTO GDB_TopoClasses (ClassID, TopologyID) SELECT 9999, ID FROM GDB_Topologies "
                    u"WHERE Name = 'ParcelTopo'"),
            S_OK);
  EXPECT_EQ(NewCatalog()->InitializeForFeatureDataset(DatasetName(u"Parcels").Get(), String(), 0), E_FAIL);
}

TEST_F(CatalogNameEnumeratorTest, RemoveEntryMovesTheLastEntryWithAllItsValues) {
  auto catalog = NewCatalog();
  auto topology = Create<INameMoniker>(CLSID_TableName);
  for (LONG index = 0; index < 3; ++index) {
    const std::u16string name = u"C" + Wide(std::to_string(index));
    ASSERT_EQ(catalog->AddEntry(String(name.c_str()), String(u"S"), index, 1, String(u"M"), 10 + index), S_OK);
    catalog->SetLastEntryValues(index, index + 1, index + 2, index + 3, index + 4);
  }
  // The topology name of the last entry, as a loader links it.
  const_cast<CatalogNameEntry*>(catalog->Entry(2))->topologyName = topology;
  EXPECT_EQ(catalog->RemoveEntry(0), 2);
  EXPECT_EQ(EntryNames(*catalog.Get()), (std::vector<std::u16string>{u"C2", u"C1"}));
  const CatalogNameEntry& moved = *catalog->Entry(0);
  EXPECT_EQ(moved.classId, 12);
  EXPECT_EQ(moved.geometryType, 2);
  EXPECT_EQ(moved.shapeField.View(), u"S");
  EXPECT_EQ(moved.modelName.View(), u"M");
  EXPECT_EQ(std::vector<LONG>(std::begin(moved.extraValues), std::end(moved.extraValues)),
            (std::vector<LONG>{2, 3, 4, 5, 6}));
  EXPECT_EQ(moved.topologyName.Get(), topology.Get());
  // Outside the entries nothing is removed; the last entry goes without a move.
  EXPECT_EQ(catalog->RemoveEntry(2), 2);
  EXPECT_EQ(catalog->RemoveEntry(-1), 2);
  EXPECT_EQ(catalog->RemoveEntry(1), 1);
  EXPECT_EQ(EntryNames(*catalog.Get()), std::vector<std::u16string>{u"C2"});
  EXPECT_EQ(catalog->RemoveEntry(0), 0);
  catalog->SetLastEntryValues(1, 2, 3, 4, 5);  // nothing to set
  EXPECT_EQ(catalog->Count(), 0);
}

TEST_F(CatalogNameEnumeratorTest, NamesCarryTheExtraValuesOfTheirEntriesOnlyWhereTheWorkspaceSkipsSystemTables) {
  // The file's workspace, dressed as one that skips its system tables when told, is what the
  // dataset name opens: the classes are read from the file, and the names handed out answer
  // ICatalogClassInfo while it skips.
  dictionary_test::WorkspaceStandIn standIn(workspace_.Get(), 1);
  InterfacePtr<IWorkspaceName> overStandIn;
  overStandIn.Attach(new names_test::WorkspaceNameOver(static_cast<IWorkspace*>(&standIn), 1));
  // Catalog values 0, 1, 2, fourth, fifth of each name: extra values 2, 4, 3, 1, 5 of its entry.
  const std::vector<std::vector<LONG>> filled = {{0, 0, 0, 0, 0}, {2, 4, 3, 1, 5}, {70, 90, 80, 60, 100}};
  const std::vector<LONG> untouched = {-1, -1, -1, -1, 0};  // those of a new name
  const struct {
    const char* what;
    HRESULT answer;
    VARIANT_BOOL skips;
    bool carried;
  } gates[] = {{"skipping", S_OK, VARIANT_TRUE, true},
               {"keeping its tables", S_OK, VARIANT_FALSE, false},
               {"a failing skip flag", E_FAIL, VARIANT_TRUE, false}};
  for (const auto& gate : gates) {
    standIn.SetSkipsLookups(gate.answer, gate.skips);
    auto catalog = NewCatalog();
    ASSERT_EQ(catalog->InitializeForFeatureDataset(DatasetName(u"Parcels", overStandIn.Get()).Get(), String(), 0), S_OK)
        << gate.what << Utf16ToUtf8(PendingError());
    // Lots keeps the values it was loaded with; the provider sets those of Roads and adds a class.
    catalog->SetLastEntryValues(1, 2, 3, 4, 5);
    ASSERT_EQ(catalog->AddEntry(String(u"Wells"), String(u"SHAPE"), kGeometryPoint, 1, String(), -1), S_OK);
    catalog->SetLastEntryValues(60, 70, 80, 90, 100);
    std::vector<InterfacePtr<IDatasetMoniker>> names;
    std::vector<std::u16string> texts;
    for (InterfacePtr<IDatasetMoniker> name; catalog->Next(name.Reset()) == S_OK;) {
      BSTR text = nullptr;
      EXPECT_EQ(name->Name(&text), S_OK);
      texts.push_back(Take(text));
      names.push_back(name);
    }
    ASSERT_EQ(texts, (std::vector<std::u16string>{u"Lots", u"Roads", u"Wells"})) << gate.what;
    // The values are read with the gate open: a name made while it was shut holds a new name's.
    standIn.SetSkipsLookups(S_OK, VARIANT_TRUE);
    for (size_t index = 0; index < names.size(); ++index) {
      auto info = As<ICatalogClassInfo>(names[index]);
      ASSERT_TRUE(info);
      std::vector<LONG> values(5);
      for (LONG at = 0; at < 3; ++at) EXPECT_EQ(info->ValueAt(at, &values[size_t(at)]), S_OK);
      EXPECT_EQ(info->FourthValue(&values[3]), S_OK);
      EXPECT_EQ(info->FifthValue(&values[4]), S_OK);
      EXPECT_EQ(values, gate.carried ? filled[index] : untouched) << gate.what << ", name " << index;
    }
  }
}

}  // namespace
}  // namespace sqlite_test
