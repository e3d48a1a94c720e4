// RelationshipClassEnumerator over GDB_RelClasses rows of real geodatabase files (written by the
// dictionary's InsertRelationshipClassRecord, until the relationship classes land): the rows a
// feature-dataset name selects with and without database and owner parts (a quote included), the
// workspace's stand-alone and complete lists, the names it makes, its faces and their one position,
// names that fail to open passed over (stand-ins the workspace hands out), private classes of a
// workspace extension left out in any letter case, and the provider's two lists built on it.
#include "datasets/relationship_class_enumerator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "dictionary/relationship_class_records.h"
#include "interfaces/datasets.h"
#include "interfaces/relationships.h"
#include "names_in_file.h"
#include "rel_class_double.h"
#include "test_support/extension_doubles.h"
#include "test_support/sqlite_fixture.h"
#include "test_support/stood_in_datasets.h"

namespace sqlite_test {
namespace {

using datasets_test::RelClassDouble;

// The values of one GDB_RelClasses row a test writes.
struct RelRow {
  const char16_t* name;
  // A row with -1 belongs to no feature dataset. NamesOfWorkspace(false) lists it and
  // NamesOfDataset never does.
  LONG datasetId = -1;
  LONG cardinality = 2;
  LONG notification = 1;
  VARIANT_BOOL composite = VARIANT_FALSE;
  VARIANT_BOOL attributed = VARIANT_FALSE;
};

// Each test writes dictionary rows straight into the file through Insert and DatasetRow, then
// reads them back through the enumerator's factories or the provider. The helpers check with
// EXPECT, so a failed step is reported but the test goes on. A helper may therefore return an
// empty pointer.
class RelationshipClassEnumeratorTest : public SqliteTest {
 protected:
  // Only the values held in RelRow vary. The other arguments are fixed because no test here reads
  // them back.
  void Insert(const RelRow& row) {
    LONG id = -1;
    EXPECT_EQ(InsertRelationshipClassRecord(workspace_.Get(), BString(row.name), 1, 2, BString(u"to"), BString(u"from"),
                                            row.cardinality, row.notification, row.composite, row.attributed,
                                            BString(u"OID"), nullptr, BString(u"FK"), nullptr, row.datasetId, &id),
              S_OK)
        << Utf16ToUtf8(PendingError());
  }

  // A GDB_FeatureDataset row `id` with the parts given (null: NULL).
  void DatasetRow(LONG id, const char16_t* database, const char16_t* owner, const char16_t* name) {
    // Text goes through SqlTextLiteral so that names such as O'Brien can stand in the statement. A
    // null pointer becomes the bare keyword NULL, not a quoted text, which lets a test leave a
    // name part absent.
    auto literal = [](const char16_t* text) {
      return text ? std::u16string(SqlTextLiteral(text).View()) : std::u16string(u"NULL");
    };
    // The ID is written explicitly so that RelRow::datasetId can refer to it. DatasetRow(2,
    // nullptr, u"GIS", u"Transport") gives VALUES (2, NULL, 'GIS', 'Transport').
    const std::u16string sql = u"INSERT INTO GDB_FeatureDataset (ID, DatabaseName, Owner, Name) VALUES (" +
                               Wide(std::to_string(id)) + u", " + literal(database) + u", " + literal(owner) + u", " +
                               literal(name) + u")";
    EXPECT_EQ(Execute(sql.c_str()), S_OK) << Utf16ToUtf8(PendingError());
  }

  // This builds only a name object and does not look for a matching row, so a test can also ask
  // for datasets that do not exist.
  InterfacePtr<IDatasetMoniker> DatasetName(const char16_t* name) { return FeatureDatasetNameIn(workspace_.Get(), name); }

  // The names-mode enumerator of the feature dataset `name`.
  InterfacePtr<IDatasetMonikerEnumerator> NamesOfDataset(const InterfacePtr<IDatasetMoniker>& name) {
    InterfacePtr<IDatasetMonikerEnumerator> names;
    // The interface ID must match the pointer type behind the void** cast, since the compiler
    // cannot check that pairing. The text passed second comes back as the Category of each name.
    EXPECT_EQ(RelationshipClassEnumerator::CreateForFeatureDataset(name.Get(), u"Relationship Class", true,
                                                                   IID_IDatasetMonikerEnumerator,
                                                                   reinterpret_cast<void**>(names.Reset())),
              S_OK);
    return names;
  }

  // With `includeAll` false only rows outside any feature dataset are listed; true adds the rows
  // that belong to one. The null second argument leaves the names' Category empty.
  InterfacePtr<IDatasetMonikerEnumerator> NamesOfWorkspace(bool includeAll) {
    InterfacePtr<IDatasetMonikerEnumerator> names;
    EXPECT_EQ(RelationshipClassEnumerator::CreateForWorkspace(workspace_.Get(), nullptr, true, includeAll,
                                                              IID_IDatasetMonikerEnumerator,
                                                              reinterpret_cast<void**>(names.Reset())),
              S_OK);
    return names;
  }

  // A stand-in relationship class `name` the workspace opens by that name.
  InterfacePtr<RelClassDouble> StandIn(test_support::StoodInDatasets& stood, const char16_t* name) {
    InterfacePtr<RelClassDouble> standIn;
    // Attach takes over the new object's reference without adding another, so the pointer returned
    // here owns it.
    standIn.Attach(NewComObject<RelClassDouble>());
    standIn->name = name;
    // The name is set before this call, so the double answers it from the moment it is registered.
    // The cast picks the IDataset face out of the several interfaces the double implements.
    stood.Add(kDatasetTypeRelationshipClass, static_cast<IDataset*>(standIn.Get()));
    return standIn;
  }
};

// The caller owns the BSTR a getter hands out, so it is passed to Take instead of being read and
// dropped.
std::u16string NameText(IDatasetMoniker* name) {
  BSTR text = nullptr;
  EXPECT_EQ(name->Name(&text), S_OK);
  return Take(text);
}

// The Names `names` hands out until it stops, sorted (the enumerator asks for no order).
std::vector<std::u16string> SortedNames(IDatasetMonikerEnumerator* names) {
  // The walk leaves the enumerator at its end, so a second call needs a Reset in between. Any
  // answer other than S_OK stops the loop; a failing Next therefore shows up as missing names in
  // the comparison.
  std::vector<std::u16string> texts;
  InterfacePtr<IDatasetMoniker> name;
  while (names->Next(name.Reset()) == S_OK) texts.push_back(NameText(name.Get()));
  std::sort(texts.begin(), texts.end());
  return texts;
}

// The names of the IDataset objects `datasets` hands out, sorted.
template <class Enumerator, class Element>
std::vector<std::u16string> SortedDatasetNames(Enumerator* datasets) {
  // The enumerator and element types are separate parameters because Next hands out IDataset on
  // one face and IRelationshipClassAccess on the other. Both elements are asked for IDataset to
  // read the name.
  std::vector<std::u16string> texts;
  InterfacePtr<Element> element;
  while (datasets->Next(element.Reset()) == S_OK) {
    BSTR text = nullptr;
    EXPECT_EQ(As<IDataset>(element)->Name(&text), S_OK);
    texts.push_back(Take(text));
  }
  std::sort(texts.begin(), texts.end());
  return texts;
}

using Names = std::vector<std::u16string>;

// The digit in each class name equals its dataset ID, so an expected list reads as the set of
// GDB_FeatureDataset rows selected. "Lone" belongs to no dataset and must appear in no list.
TEST_F(RelationshipClassEnumeratorTest, AFeatureDatasetNameSelectsByItsPresentParts) {
  DatasetRow(1, nullptr, nullptr, u"Transport");
  DatasetRow(2, nullptr, u"GIS", u"Transport");
  DatasetRow(3, u"db", u"GIS", u"Transport");
  DatasetRow(4, u"db", u"Other", u"Transport");
  DatasetRow(5, nullptr, u"O'Brien", u"Trans'port");
  DatasetRow(6, nullptr, nullptr, u"Water");
  for (const RelRow& row : {RelRow{u"R1", 1}, RelRow{u"R2", 2}, RelRow{u"R3", 3}, RelRow{u"R4", 4},
                            RelRow{u"R5", 5}, RelRow{u"R6", 6}, RelRow{u"Lone"}})
    Insert(row);
  // For "GIS.Transport", rows 2 and 3 match on owner and name whether the database is NULL or
  // "db". Row 1 fails because its owner is NULL, and row 4 because its owner is "Other". The text
  // with OR in it has to be compared as one whole name; pasted raw into the condition, it would
  // select rows.
  const struct {
    const char16_t* dataset;
    Names listed;
  } cases[] = {
      {u"Transport", {u"R1", u"R2", u"R3", u"R4"}},       // the name alone
      {u"GIS.Transport", {u"R2", u"R3"}},                 // owner and name; any database
      {u"db.GIS.Transport", {u"R3"}},                     // all three parts
      {u"db..Transport", {u"R1", u"R2", u"R3", u"R4"}},   // a database without an owner is not compared
      {u"O'Brien.Trans'port", {u"R5"}},                   // quotes stay values
      {u"x' OR '1'='1", {}},
      {u"Nowhere", {}},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(Utf16ToUtf8(each.dataset));
    auto names = NamesOfDataset(DatasetName(each.dataset));
    // SortedNames calls through the pointer, so an empty one has to end the test here.
    ASSERT_TRUE(names);
    EXPECT_EQ(SortedNames(names.Get()), each.listed);
  }
}

TEST_F(RelationshipClassEnumeratorTest, TheWorkspaceListsItsStandAloneOrAllClasses) {
  DatasetRow(1, nullptr, nullptr, u"Town");
  for (const RelRow& row : {RelRow{u"InTown", 1}, RelRow{u"Lone"}, RelRow{u"Solo"}}) Insert(row);
  // InTown carries dataset ID 1, so it shows up only in the complete list on the next line.
  EXPECT_EQ(SortedNames(NamesOfWorkspace(false).Get()), (Names{u"Lone", u"Solo"}));
  EXPECT_EQ(SortedNames(NamesOfWorkspace(true).Get()), (Names{u"InTown", u"Lone", u"Solo"}));
}

TEST_F(RelationshipClassEnumeratorTest, NamesCarryTheRowsValuesAndTheirContainer) {
  DatasetRow(1, nullptr, nullptr, u"Town");
  // The values follow RelRow's field order: dataset 1, cardinality 3, notification 2, then both
  // flags set.
  Insert({u"Owners", 1, 3, 2, VARIANT_TRUE, VARIANT_TRUE});
  Insert({u"Lone", -1, 1, 4});
  // Insert always supplies the value columns, so this row is written by hand with a name only. Its
  // dataset ID is left unset too, and the row is still expected among the stand-alone classes.
  ASSERT_EQ(Execute(u"INSERT INTO GDB_RelClasses (Name) VALUES ('Bare')"), S_OK);
  const struct {
    const char16_t* name;
    LONG cardinality, notification;
    VARIANT_BOOL composite, attributed;
    bool inDataset;
  } cases[] = {{u"Owners", 3, 2, VARIANT_TRUE, VARIANT_TRUE, true},
               {u"Lone", 1, 4, 0, 0, false},
               {u"Bare", 0, 0, 0, 0, false}};  // NULL columns
  // One name object serves all cases because the test later compares pointers: FeatureDatasetName
  // must return the very object the enumerator was created with.
  auto town = DatasetName(u"Town");
  for (const auto& each : cases) {
    SCOPED_TRACE(Utf16ToUtf8(each.name));
    auto names = each.inDataset ? NamesOfDataset(town) : NamesOfWorkspace(false);
    InterfacePtr<IDatasetMoniker> name;
    // The row order is not fixed, so the loop searches for the wanted name. The assertion inside
    // ends the test when the list runs out, which keeps a missing name from looping forever.
    do {
      ASSERT_EQ(names->Next(name.Reset()), S_OK);
    } while (NameText(name.Get()) != each.name);
    auto values = As<IRelationshipClassMoniker>(name);
    LONG number = 0;
    // 7 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so an IsComposite that succeeds
    // without writing its result is caught.
    VARIANT_BOOL flag = 7;
    EXPECT_EQ(values->Cardinality(&number), S_OK);
    EXPECT_EQ(number, each.cardinality);
    EXPECT_EQ(values->Notification(&number), S_OK);
    EXPECT_EQ(number, each.notification);
    EXPECT_EQ(values->IsComposite(&flag), S_OK);
    EXPECT_EQ(flag, each.composite);
    EXPECT_EQ(values->IsAttributed(&flag), S_OK);
    EXPECT_EQ(flag, each.attributed);
    BSTR category = nullptr;
    EXPECT_EQ(name->Category(&category), S_OK);
    EXPECT_EQ(Take(category), each.inDataset ? u"Relationship Class" : u"");
    InterfacePtr<IDatasetMoniker> dataset;
    // A stand-alone class still answers S_OK, with a null dataset name. The workspace name must be
    // present in both situations.
    EXPECT_EQ(values->FeatureDatasetName(dataset.Reset()), S_OK);
    EXPECT_EQ(dataset.Get(), each.inDataset ? town.Get() : nullptr);
    InterfacePtr<IWorkspaceName> workspaceName;
    EXPECT_EQ(name->WorkspaceName(workspaceName.Reset()), S_OK);
    EXPECT_TRUE(workspaceName);
  }
}

TEST_F(RelationshipClassEnumeratorTest, FacesShareOnePositionAndPassOverNamesThatDoNotOpen) {
  // The interleaved walk further down compares its result unsorted, so it relies on these rows
  // coming back in this order. "Missing" sits between two classes that open, so the walk has to
  // step over it midway.
  for (const char16_t* name : {u"First", u"Missing", u"Second", u"Third"}) Insert({name});
  test_support::StoodInDatasets stood(workspace_.Get());
  const auto first = StandIn(stood, u"First"), second = StandIn(stood, u"Second"), third = StandIn(stood, u"Third");

  // Each mode answers its own face and the relationship classes, never the other face.
  InterfacePtr<IUnknown> namesMode, datasetMode;
  // Asking for IUnknown lets creation succeed without choosing a face, so the queries below show
  // which interfaces each mode really offers.
  ASSERT_EQ(RelationshipClassEnumerator::CreateForWorkspace(workspace_.Get(), nullptr, true, true, IID_IUnknown,
                                                            reinterpret_cast<void**>(namesMode.Reset())),
            S_OK);
  ASSERT_EQ(RelationshipClassEnumerator::CreateForWorkspace(workspace_.Get(), nullptr, false, true, IID_IUnknown,
                                                            reinterpret_cast<void**>(datasetMode.Reset())),
            S_OK);
  EXPECT_TRUE(InterfacePtr<IRelationshipClassEnumerator>::ConstructQuery(namesMode));
  EXPECT_TRUE(InterfacePtr<IRelationshipClassEnumerator>::ConstructQuery(datasetMode));
  EXPECT_FALSE(InterfacePtr<IEnumDataset>::ConstructQuery(namesMode));
  EXPECT_FALSE(InterfacePtr<IDatasetMonikerEnumerator>::ConstructQuery(datasetMode));
  InterfacePtr<IEnumDataset> refused;
  // Asking the factory directly for the other mode's face must fail as the query does, and leave
  // the output null.
  EXPECT_EQ(RelationshipClassEnumerator::CreateForWorkspace(workspace_.Get(), nullptr, true, true, IID_IEnumDataset,
                                                            reinterpret_cast<void**>(refused.Reset())),
            E_NOINTERFACE);
  EXPECT_FALSE(refused);

  // The stand-ins open, "Missing" is passed over; names, classes and datasets move one position.
  auto datasets = As<IEnumDataset>(datasetMode);
  // The extra parentheses keep the comma between the template arguments from splitting the macro's
  // arguments.
  EXPECT_EQ((SortedDatasetNames<IEnumDataset, IDataset>(datasets.Get())), (Names{u"First", u"Second", u"Third"}));
  InterfacePtr<IDataset> dataset;
  // Asking twice shows that an exhausted enumerator stays exhausted and does not wrap round to the
  // start.
  EXPECT_EQ(datasets->Next(dataset.Reset()), S_FALSE);
  EXPECT_EQ(datasets->Next(dataset.Reset()), S_FALSE);
  EXPECT_EQ(datasets->Next(nullptr), E_POINTER);
  // Without this rewind the next listing would be empty, because the relationship-class face of
  // the same object continues from the position the dataset face reached.
  ASSERT_EQ(datasets->Reset(), S_OK);
  auto classes = As<IRelationshipClassEnumerator>(datasetMode);
  EXPECT_EQ((SortedDatasetNames<IRelationshipClassEnumerator, IRelationshipClassAccess>(classes.Get())),
            (Names{u"First", u"Second", u"Third"}));

  // Both pointers lead to one object, so a step through either moves the position the other
  // continues from.
  auto names = As<IDatasetMonikerEnumerator>(namesMode);
  auto mixed = As<IRelationshipClassEnumerator>(namesMode);
  std::vector<std::u16string> walked;
  InterfacePtr<IDatasetMoniker> name;
  InterfacePtr<IRelationshipClassAccess> opened;
  // Even steps take a name and odd steps an opened class. Step 0 gives First, step 1 tries Missing
  // and gives Second, step 2 gives Third, and step 3 finds nothing and adds no text.
  for (int step = 0; step < 4; ++step) {
    if (step % 2 == 0) {
      if (names->Next(name.Reset()) == S_OK) walked.push_back(NameText(name.Get()));
    } else if (mixed->Next(opened.Reset()) == S_OK) {
      BSTR text = nullptr;
      EXPECT_EQ(As<IDataset>(opened)->Name(&text), S_OK);
      walked.push_back(Take(text));
    }
  }
  // First as a name; Missing passed over and Second opened; Third as a name; then nothing is left.
  EXPECT_EQ(walked, (Names{u"First", u"Second", u"Third"}));
  EXPECT_EQ(names->Next(name.Reset()), S_FALSE);
  // The rewind goes through the class face and is checked through the name face, which must find a
  // row again.
  ASSERT_EQ(mixed->Reset(), S_OK);
  EXPECT_EQ(names->Next(name.Reset()), S_OK);
}

TEST_F(RelationshipClassEnumeratorTest, ExtensionsPrivateClassesAreLeftOutInAnyLetterCase) {
  constexpr CLSID kKeeperClass = MakeGuid("5b1d9e2c-3f47-4a86-9c0e-7d2a1b3c4e5f");
  using workspace_test::ExtensionClass;
  // A run that ended abruptly may have left the class in the category, which would fail every open.
  ExtensionClass::Categories()->UnRegisterClassImplCategories(kKeeperClass, 1, &ExtensionClass::kCategory);
  workspace_test::ExtensionScript script(u"Keeper");
  // The case differs from the stored "RoadOwners" and "roadowners", and both rows must still be
  // hidden. "ghost" matches no row and must have no effect.
  script.privateDatasets[kDatasetTypeRelationshipClass] = {u"ROADOWNERS", u"ghost"};
  // Parcels is private only as a feature class, so the relationship class of that name has to stay
  // listed.
  script.privateDatasets[kDatasetTypeFeatureClass] = {u"Parcels"};
  DatasetRow(1, nullptr, nullptr, u"Town");
  for (const RelRow& row : {RelRow{u"RoadOwners"}, RelRow{u"Parcels"}, RelRow{u"roadowners", 1}, RelRow{u"Kept", 1}})
    Insert(row);
  {
    ExtensionClass keeper(kKeeperClass, script);
    // The workspace is opened again while the extension class is registered, so that the new
    // workspace picks the extension up.
    Reopen();
    // Of the four rows, RoadOwners and roadowners drop out, the second although it lies in a
    // feature dataset. The dataset's own list below applies the same filter.
    EXPECT_EQ(SortedNames(NamesOfWorkspace(true).Get()), (Names{u"Kept", u"Parcels"}));
    EXPECT_EQ(SortedNames(NamesOfDataset(DatasetName(u"Town")).Get()), (Names{u"Kept"}));
    workspace_ = nullptr;  // its extension goes before the script it follows
  }
  EXPECT_EQ(script.alive, 0);
}

TEST_F(RelationshipClassEnumeratorTest, TheProviderListsStandAloneClassesAndADatasetsClasses) {
  // The provider creates this dataset itself, so its ID is looked up afterwards instead of being
  // chosen as in DatasetRow.
  CreateFeatureDataset(u"Town");
  LONG town = -1;
  ASSERT_EQ(FindFeatureDatasetID(workspace_.Get(), BString(u"Town"), &town), S_OK);
  for (const RelRow& row : {RelRow{u"Lone"}, RelRow{u"Gone"}, RelRow{u"Owners", town}, RelRow{u"Lost", town}})
    Insert(row);
  test_support::StoodInDatasets stood(workspace_.Get());
  const auto lone = StandIn(stood, u"Lone"), owners = StandIn(stood, u"Owners");

  // DatasetsOfType(11): the stand-alone classes that open.
  InterfacePtr<IEnumDataset> datasets;
  ASSERT_EQ(workspace_->DatasetsOfType(kDatasetTypeRelationshipClass, datasets.Reset()), S_OK);
  // Gone is passed over because it does not open, and Owners is absent because it belongs to Town.
  EXPECT_EQ((SortedDatasetNames<IEnumDataset, IDataset>(datasets.Get())), (Names{u"Lone"}));

  // The feature dataset's relationship classes, through its name's member list and its own list.
  auto dataset = OpenDataset(u"Town");
  InterfacePtr<INameMoniker> datasetName;
  ASSERT_EQ(As<IDataset>(dataset)->FullName(datasetName.Reset()), S_OK);
  InterfacePtr<IDatasetMonikerEnumerator> members;
  ASSERT_EQ(As<IFeatureDatasetNameContents>(datasetName)->RelationshipClassNames(members.Reset()), S_OK);
  // Lost appears here because a name list does not open its classes. The opened list below leaves
  // it out.
  EXPECT_EQ(SortedNames(members.Get()), (Names{u"Lost", u"Owners"}));
  InterfacePtr<IRelationshipClassEnumerator> classes;
  ASSERT_EQ(As<IDatasetRelationshipClasses>(dataset)->GetRelationshipClasses(classes.Reset()), S_OK);
  EXPECT_EQ((SortedDatasetNames<IRelationshipClassEnumerator, IRelationshipClassAccess>(classes.Get())),
            (Names{u"Owners"}));
}

TEST_F(RelationshipClassEnumeratorTest, RefusesMissingSources) {
  // The pointer starts as a non-null value that is never dereferenced, so the null check below
  // proves that a refused call clears its output.
  void* out = reinterpret_cast<void*>(1);
  EXPECT_EQ(RelationshipClassEnumerator::CreateForFeatureDataset(nullptr, nullptr, true, IID_IUnknown, &out), E_POINTER);
  EXPECT_EQ(out, nullptr);
  auto orphan = Create<IDatasetMoniker>(CLSID_FeatureDatasetName);  // no workspace name
  EXPECT_EQ(RelationshipClassEnumerator::CreateForFeatureDataset(orphan.Get(), nullptr, true, IID_IUnknown, &out),
            E_FAIL);
  EXPECT_EQ(RelationshipClassEnumerator::CreateForWorkspace(nullptr, nullptr, true, true, IID_IUnknown, &out),
            E_POINTER);
  EXPECT_EQ(RelationshipClassEnumerator::CreateForWorkspace(orphan.Get(), nullptr, true, true, IID_IUnknown, &out),
            E_FAIL);  // no IDataset
  // The workspace is valid here, so E_POINTER can only come from the null output pointer.
  EXPECT_EQ(RelationshipClassEnumerator::CreateForWorkspace(workspace_.Get(), nullptr, true, true, IID_IUnknown,
                                                            nullptr),
            E_POINTER);
}

}  // namespace
}  // namespace sqlite_test
