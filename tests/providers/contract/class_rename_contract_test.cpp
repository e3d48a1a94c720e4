// A class renamed through its IDataset, on each provider: the stored table, its rows, its spatial
// search, its indexes, its catalog and its dictionary records all go under the new name and read
// back so through a fresh workspace, while the old name is free for a new class; a refused name
// changes nothing.
#include <string>
#include <vector>

#include "com/error_codes.h"
#include "dictionary/object_class_records.h"
#include "interfaces/classes.h"
#include "interfaces/provider.h"
#include "interfaces/rows.h"
#include "system/text.h"
#include "test_support/provider_fixture.h"
#include "test_support/sqlite_fixture.h"
#include "wendle/bstring.h"

namespace {

using sqlite_test::As;
using sqlite_test::Box;
using sqlite_test::Filter;
using sqlite_test::Ids;
using sqlite_test::IndexLines;
using sqlite_test::IndexOn;
using sqlite_test::Insert;
using sqlite_test::MakeFields;
using sqlite_test::PendingError;
using sqlite_test::Point;
using sqlite_test::Spatial;
using sqlite_test::Take;
using test_support::ProviderTest;

class ClassRenameContractTest : public ProviderTest {
 protected:
  // The feature class `name` (OBJECTID, Name aliased "Pole name", SHAPE) in `workspace`, with the
  // poles at (1, 1) and (8, 8) and an index on Name.
  static InterfacePtr<IRowTable> CreatePoles(const InterfacePtr<IWorkspace>& workspace, const char16_t* name) {
    auto fields = MakeFields(
        {{u"OBJECTID", kFieldTypeOID}, {u"Name", kFieldTypeString, 20, true, u"Pole name"}, {u"SHAPE", kFieldTypeGeometry}});
    InterfacePtr<IGeometryClass> made;
    EXPECT_EQ(As<IWorkspaceTableAccess>(workspace)->CreateFeatureClass(BString(name), fields.Get(), nullptr, nullptr, 1, BString(u"SHAPE"),
                                                    nullptr, made.Reset()),
              S_OK)
        << Utf16ToUtf8(PendingError());
    auto table = As<IRowTable>(made);
    if (!table) return table;
    Insert(table.Get(), {Variant(), Variant(u"first"), Variant(Point(1, 1).Get())});
    Insert(table.Get(), {Variant(), Variant(u"second"), Variant(Point(8, 8).Get())});
    EXPECT_EQ(table->AddIndex(IndexOn(u"ByName", {{u"Name", kFieldTypeString}}).Get()), S_OK)
        << Utf16ToUtf8(PendingError());
    return table;
  }

  static std::u16string Name(IUnknown* dataset) {
    BSTR name = nullptr;
    EXPECT_EQ(As<IDataset>(dataset)->Name(&name), S_OK);
    return Take(name);
  }

  // The names of the workspace's feature classes.
  static std::vector<std::u16string> DatasetNames(const InterfacePtr<IWorkspace>& workspace) {
    InterfacePtr<IEnumDataset> datasets;
    EXPECT_EQ(workspace->DatasetsOfType(kDatasetTypeFeatureClass, datasets.Reset()), S_OK);
    std::vector<std::u16string> names;
    InterfacePtr<IDataset> dataset;
    while (datasets && datasets->Next(dataset.Reset()) == S_OK && dataset) names.push_back(Name(dataset.Get()));
    return names;
  }

  // The dataset name of `table` without the owner or database a provider qualifies it with.
  static std::u16string TablePart(IUnknown* table) {
    const std::u16string text = Name(table);
    return text.substr(text.rfind(u'.') + 1);
  }

  static LONG ClassId(IUnknown* objectClass) {
    LONG id = -1;
    EXPECT_EQ(As<IObjectClassSchema>(objectClass)->ObjectClassID(&id), S_OK);
    return id;
  }

  static HRESULT OpenTable(const InterfacePtr<IWorkspace>& workspace, const char16_t* name, InterfacePtr<IRowTable>* table) {
    const HRESULT hr = As<IWorkspaceTableAccess>(workspace)->OpenTable(BString(name), table->Reset());
    SetErrorInfo(0, nullptr);
    return hr;
  }

  // What a caller reads of the poles table: its name, its rows' IDs, those in the box around the
  // first pole, its indexes' lines and its name field's alias.
  static void ExpectPoles(IRowTable* table, const std::u16string& name) {
    EXPECT_EQ(TablePart(table), name);
    EXPECT_EQ(Ids(table, nullptr), (std::vector<LONG>{1, 2}));
    EXPECT_EQ(Ids(table, Spatial(Box(0, 0, 2, 2).Get(), 1).Get()), std::vector<LONG>{1});
    const std::vector<std::string> indexes = IndexLines(table);
    EXPECT_EQ(indexes.size(), 2u);
    if (indexes.size() == 2) {
      EXPECT_EQ(indexes[1], "ByName plain Name");
    }
    InterfacePtr<IFieldList> fields;
    InterfacePtr<IFieldDefinition> field;
    BSTR alias = nullptr;
    ASSERT_EQ(table->Fields(fields.Reset()), S_OK);
    ASSERT_EQ(fields->FieldAt(1, field.Reset()), S_OK);
    EXPECT_EQ(field->AliasName(&alias), S_OK);
    EXPECT_EQ(Take(alias), u"Pole name");
  }
};

TEST_P(ClassRenameContractTest, ARenamedClassKeepsItsRowsIndexesAndRecordsThroughAFreshWorkspace) {
  auto poles = CreatePoles(workspace_, u"Poles");
  ASSERT_TRUE(poles);
  const LONG id = ClassId(poles.Get());
  ASSERT_EQ(As<IDataset>(poles)->Rename(BString(u"Masts")), S_OK) << Utf16ToUtf8(PendingError());
  ExpectPoles(poles.Get(), u"Masts");
  // The workspace hands the renamed class out under its new name only, named as the workspace names
  // the classes it opens.
  InterfacePtr<IRowTable> same;
  ASSERT_EQ(OpenTable(workspace_, u"Masts", &same), S_OK);
  EXPECT_EQ(same.Get(), poles.Get());
  EXPECT_EQ(OpenTable(workspace_, u"Poles", &same), kTableNotFound);
  EXPECT_EQ(DatasetNames(workspace_), std::vector<std::u16string>{Name(poles.Get())});
  // A row written after the rename goes into the renamed table.
  Insert(poles.Get(), {Variant(), Variant(u"third"), Variant(Point(20, 20).Get())});
  poles = nullptr;

  InterfacePtr<IWorkspace> fresh;
  ASSERT_EQ(factory_->Open(properties_.Get(), 0, fresh.Reset()), S_OK) << Utf16ToUtf8(PendingError());
  InterfacePtr<IRowTable> masts, gone;
  EXPECT_EQ(OpenTable(fresh, u"Poles", &gone), kTableNotFound);
  ASSERT_EQ(OpenTable(fresh, u"Masts", &masts), S_OK);
  EXPECT_EQ(ClassId(masts.Get()), id);
  EXPECT_EQ(Ids(masts.Get(), nullptr), (std::vector<LONG>{1, 2, 3}));
  ASSERT_EQ(masts->DeleteSearchedRows(Filter(u"OBJECTID = 3").Get()), S_OK)
      << Utf16ToUtf8(PendingError());
  ExpectPoles(masts.Get(), u"Masts");
  LONG found = -1;
  EXPECT_EQ(FindObjectClassID(fresh.Get(), BString(u"Masts"), &found, nullptr), S_OK);
  EXPECT_EQ(found, id);
  EXPECT_EQ(FindObjectClassID(fresh.Get(), BString(u"Poles"), &found, nullptr), S_FALSE);

  // The old name is free: a new class under it is a class of its own, with its own rows and index.
  auto again = CreatePoles(fresh, u"Poles");
  ASSERT_TRUE(again);
  EXPECT_NE(ClassId(again.Get()), id);
  ExpectPoles(again.Get(), u"Poles");
}

// A name the workspace refuses, another table's name in any case, or the same name in another
// case: the class keeps its name, table, rows and records.
TEST_P(ClassRenameContractTest, ARefusedNameChangesNothing) {
  auto poles = CreatePoles(workspace_, u"Poles");
  auto other = CreatePoles(workspace_, u"Masts");
  ASSERT_TRUE(poles && other);
  const struct {
    const char16_t* name;
    HRESULT expected;
  } cases[] = {{u"A B", kTableNameInvalid}, {u"", kTableNameInvalid}, {u"Masts", kTableExists},
               {u"MASTS", kTableExists},    {u"POLES", S_OK}};
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.name));
    EXPECT_EQ(As<IDataset>(poles)->Rename(BString(c.name)), c.expected) << Utf16ToUtf8(PendingError());
    SetErrorInfo(0, nullptr);
    ExpectPoles(poles.Get(), u"Poles");
    ExpectPoles(other.Get(), u"Masts");
  }
  LONG found = -1;
  EXPECT_EQ(FindObjectClassID(workspace_.Get(), BString(u"Poles"), &found, nullptr), S_OK);
  EXPECT_EQ(found, ClassId(poles.Get()));
}

// A plain table (a system table, which no class holds) is not renamed: the refusal is E_NOTIMPL with
// error information saying so, and the table keeps its name.
TEST_P(ClassRenameContractTest, APlainTableIsNotRenamedAndSaysSo) {
  InterfacePtr<IRowTable> records;
  ASSERT_EQ(OpenTable(workspace_, u"GDB_ObjectClasses", &records), S_OK);
  EXPECT_EQ(As<IDataset>(records)->Rename(BString(u"Renamed")), E_NOTIMPL);
  EXPECT_FALSE(PendingError().empty());
  InterfacePtr<IRowTable> again;
  EXPECT_EQ(OpenTable(workspace_, u"GDB_ObjectClasses", &again), S_OK);
}

KESTRUM_FOR_EACH_PROVIDER(ClassRenameContractTest);

}  // namespace
