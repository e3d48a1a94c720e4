// The workspace's extensions through the SQLite provider on real files: loaded at open from the
// component category, the GDB_Extensions rows and the topology extension (a row naming a class
// outside the category refused), registered only by the administrator, told of dataset changes and
// workspace events despite failing ones, and shut down when the workspace goes. The extensions are
// doubles (extension_doubles.h) registered in the category of the test program's registry.
#include <string>
#include <vector>

#include "com/error_codes.h"
#include "dictionary/feature_dataset_records.h"
#include "interfaces/workspace_services.h"
#include "sqlite/sqlite_workspace.h"
#include "test_support/release_geodatabase.h"
#include "test_support/sqlite_fixture.h"
#include "wendle/guid.h"
#include "workspace/extension_doubles.h"

namespace workspace_test {
namespace {

using sqlite_test::As;
using sqlite_test::PendingError;
using sqlite_test::Take;

// Two double classes, the first before the second in the category's class-ID text order, and one
// that is never put in the category.
constexpr CLSID kAlphaClass = MakeGuid("2a9c3d4e-5f60-4718-8293-a4b5c6d7e8f9");
constexpr CLSID kBetaClass = MakeGuid("7b1d2e3f-4051-4627-9384-95a6b7c8d9e0");
constexpr CLSID kOutsiderClass = MakeGuid("4c8e9fa0-b1c2-43d4-85e6-f708192a3b4c");

class WorkspaceExtensionsTest : public sqlite_test::SqliteTest {
 protected:
  void SetUp() override {
    // A run that ended abruptly may have left a double class in the category of this program's
    // registry, which would fail every open.
    for (const CLSID& classId : {kAlphaClass, kBetaClass, kOutsiderClass})
      ExtensionClass::Categories()->UnRegisterClassImplCategories(classId, 1, &ExtensionClass::kCategory);
    SqliteTest::SetUp();
    Journal().clear();
    SetErrorInfo(0, nullptr);  // what earlier tests left would be folded into the reports checked here
  }
  // The workspace goes while the scripts its extensions follow are still here; none stays alive.
  void TearDown() override {
    workspace_ = nullptr;
    SetErrorInfo(0, nullptr);
    for (const ExtensionScript* script : {&alpha_, &beta_, &outsider_}) EXPECT_EQ(script->alive, 0);
  }

  SqliteWorkspace* Base() const { return dynamic_cast<SqliteWorkspace*>(workspace_.Get()); }
  InterfacePtr<IWorkspaceExtensionsHost> Host() const { return As<IWorkspaceExtensionsHost>(workspace_); }

  // The names of the hosted extensions, in list order.
  std::vector<std::u16string> ExtensionNames() const {
    auto host = Host();
    LONG count = -1;
    EXPECT_EQ(host->GetExtensionCount(&count), S_OK);
    std::vector<std::u16string> names;
    for (LONG i = 0; i < count; ++i) {
      InterfacePtr<IUnknown> extension;
      EXPECT_EQ(host->GetExtension(i, extension.Reset()), S_OK);
      BSTR name = nullptr;
      As<IWorkspaceExtensionInfo>(extension)->ExtensionName(&name);
      names.push_back(Take(name));
    }
    return names;
  }

  // The file opened once more, as a workspace of its own (an ordinary open hands out the workspace
  // that is open): its answer.
  HRESULT OpenAgain() {
    InterfacePtr<IWorkspace> workspace;
    return test_support::OpenSeparateWorkspace(path_, workspace.Reset());
  }

  // The GDB_Extensions rows as another program reads them ("Name|CLSID").
  std::vector<std::string> ExtensionRows() const {
    return sqlite_test::PlainConnection(path_).Rows("SELECT Name, CLSID FROM GDB_Extensions ORDER BY ID");
  }


  // The scripts of the three double classes.
  ExtensionScript alpha_{u"Alpha"};
  ExtensionScript beta_{u"Beta"};
  ExtensionScript outsider_{u"Outsider"};

  // The GDB_Extensions rows replaced by one, written as another program could write it.
  void ReplaceExtensionRows(const std::string& name, const std::string& classIdText) {
    sqlite_test::PlainConnection file(path_);
    EXPECT_TRUE(file.Rows("DELETE FROM GDB_Extensions").empty());
    EXPECT_TRUE(
        file.Rows("INSERT INTO GDB_Extensions (Name, CLSID) VALUES ('" + name + "', '" + classIdText + "')").empty());
  }
};

TEST_F(WorkspaceExtensionsTest, EveryWorkspaceLoadsTheTopologyExtension) {
  EXPECT_EQ(ExtensionNames(), std::vector<std::u16string>{u"Quillon"});
  InterfacePtr<IUID> topologyClass;
  topologyClass.Attach(UID::Create());
  topologyClass->SetGuid(CLSID_TopologyWorkspaceExtension, 0);
  InterfacePtr<IUnknown> found;
  EXPECT_EQ(Host()->FindExtension(topologyClass.Get(), found.Reset()), S_OK);
  EXPECT_TRUE(found);

  // The host's refusals.
  EXPECT_EQ(Host()->FindExtension(nullptr, found.Reset()), E_POINTER);
  EXPECT_EQ(Host()->FindExtension(topologyClass.Get(), nullptr), E_POINTER);
  EXPECT_EQ(Host()->GetExtensionCount(nullptr), E_POINTER);
  EXPECT_EQ(Host()->GetExtension(0, nullptr), E_POINTER);
  for (LONG index : {-1, 1}) {
    EXPECT_EQ(Host()->GetExtension(index, found.Reset()), E_FAIL) << index;
    EXPECT_FALSE(found);
  }
  topologyClass->SetGuid(kAlphaClass, 0);
  EXPECT_EQ(Host()->FindExtension(topologyClass.Get(), found.Reset()), S_FALSE);
  EXPECT_FALSE(found);
}

TEST_F(WorkspaceExtensionsTest, LoadsTheCategoryThenTheRowsThenTheTopologyAndShutsThemDownWithTheWorkspace) {
  ExtensionClass alphaClass(kAlphaClass, alpha_), betaClass(kBetaClass, beta_);
  LONG id = -1;
  ASSERT_EQ(InsertExtensionRecord(workspace_.Get(), BString(u"Beta"), betaClass.Identifier().Get(), &id), S_OK);
  Reopen();
  ASSERT_TRUE(workspace_);

  // Beta's row finds Beta loaded from the category: one object of each class.
  EXPECT_EQ(ExtensionNames(), (std::vector<std::u16string>{u"Alpha", u"Beta", u"Quillon"}));
  EXPECT_EQ(alpha_.made, 1);
  EXPECT_EQ(beta_.made, 1);
  EXPECT_EQ(Journal(), (std::vector<std::u16string>{u"Alpha initialize", u"Beta initialize"}));

  // The last reference shuts them down, in list order, while the workspace can still be reached
  // through their sites, and nothing is left alive.
  Journal().clear();
  workspace_ = nullptr;
  EXPECT_EQ(Journal(), (std::vector<std::u16string>{u"Alpha shutdown", u"Beta shutdown"}));
  EXPECT_EQ(alpha_.pathSeenAtShutdown, path_);
  EXPECT_EQ(alpha_.alive, 0);
  EXPECT_EQ(beta_.alive, 0);
}

TEST_F(WorkspaceExtensionsTest, ARowNamingAClassOutsideTheCategoryIsNeverCreated) {
  ExtensionClass outsiderClass(kOutsiderClass, outsider_, /*inCategory=*/false);
  const std::string outsiderText = Utf16ToUtf8(Guid(kOutsiderClass).Text());
  const struct {
    const char* name;
    std::string classIdText;
  } rows[] = {{"Outsider", outsiderText}, {"Broken", "not a class"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    ReplaceExtensionRows(row.name, row.classIdText);
    EXPECT_EQ(OpenAgain(), kExtensionNotCreated);
    const std::u16string error = PendingError();
    EXPECT_NE(error.find(Utf8ToUtf16(std::string(row.name) + ", " + row.classIdText)), std::u16string::npos)
        << Utf16ToUtf8(error);
    EXPECT_EQ(outsider_.made, 0);
    EXPECT_EQ(ExtensionRows(), std::vector<std::string>{std::string(row.name) + "|" + row.classIdText});
  }
  // Listed in the category, the same class loads (from the category; its row then finds it).
  ASSERT_EQ(ExtensionClass::Categories()->RegisterClassImplCategories(kOutsiderClass, 1, &ExtensionClass::kCategory),
            S_OK);
  ReplaceExtensionRows("Outsider", outsiderText);
  EXPECT_EQ(OpenAgain(), S_OK);
  EXPECT_EQ(outsider_.made, 1);
  EXPECT_EQ(outsider_.alive, 0);
  ExtensionClass::Categories()->UnRegisterClassImplCategories(kOutsiderClass, 1, &ExtensionClass::kCategory);
}

TEST_F(WorkspaceExtensionsTest, ACategoryClassThatCannotBeMadeOrInitialisedFailsTheOpen) {
  // A class in the category that nothing in the process can create: named by its class ID.
  ASSERT_EQ(ExtensionClass::Categories()->RegisterClassImplCategories(kOutsiderClass, 1, &ExtensionClass::kCategory),
            S_OK);
  EXPECT_EQ(OpenAgain(), kExtensionNotCreated);
  EXPECT_NE(PendingError().find(Guid(kOutsiderClass).Text()), std::u16string::npos);
  ExtensionClass::Categories()->UnRegisterClassImplCategories(kOutsiderClass, 1, &ExtensionClass::kCategory);

  // One whose initialisation fails: named by its name; the extension loaded before it is shut down.
  beta_.initializeAnswer = E_ACCESSDENIED;
  ExtensionClass alphaClass(kAlphaClass, alpha_), betaClass(kBetaClass, beta_);
  EXPECT_EQ(OpenAgain(), kExtensionNotInitialized);
  EXPECT_NE(PendingError().find(u"Beta"), std::u16string::npos);
  EXPECT_EQ(Journal(), (std::vector<std::u16string>{u"Alpha initialize", u"Beta initialize", u"Alpha shutdown"}));
  EXPECT_EQ(alpha_.alive + beta_.alive, 0);
}

TEST_F(WorkspaceExtensionsTest, AnOlderGeodatabaseWithoutTheExtensionsTableLoadsTheTopologyExtension) {
  const std::string older = folder_.path() + "/older.geodatabase";
  ASSERT_EQ(test_support::CreateGeodatabaseOfRelease(older, kGeodatabaseReleases[1]), S_OK);  // 1.0.0
  InterfacePtr<IWorkspace> workspace;
  ASSERT_EQ(factory_->OpenFromFile(BString(Utf8ToUtf16(older).c_str()), 0, workspace.Reset()), S_OK);
  LONG count = 0;
  EXPECT_EQ(As<IWorkspaceExtensionsHost>(workspace)->GetExtensionCount(&count), S_OK);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(PendingError(), u"");  // the failed query of GDB_Extensions left nothing behind
}

TEST_F(WorkspaceExtensionsTest, LoadExtensionLoadsAClassOnceAndRefusesWhatIsNoClass) {
  ExtensionClass alphaClass(kAlphaClass, alpha_);  // listed after this workspace was opened
  const BString classText(Guid(kAlphaClass).Text().c_str());
  EXPECT_EQ(Base()->LoadExtension(BString(u"Alpha"), classText, nullptr), S_OK);
  EXPECT_EQ(Base()->LoadExtension(BString(u"Alpha"), nullptr, alphaClass.Identifier().Get()), S_OK);
  EXPECT_EQ(alpha_.made, 1);
  EXPECT_EQ(ExtensionNames(), (std::vector<std::u16string>{u"Quillon", u"Alpha"}));

  EXPECT_EQ(Base()->LoadExtension(BString(u"Odd"), BString(u"{not-a-guid}"), nullptr), kExtensionNotCreated);
  EXPECT_NE(PendingError().find(u"Odd, {not-a-guid}"), std::u16string::npos);
  EXPECT_EQ(ExtensionNames().size(), 2u);
}

// The file's user administers it (a role that does not is refused on PostgreSQL:
// pg_workspace_users_test.cpp): only classes of the category are registered.
TEST_F(WorkspaceExtensionsTest, TheAdministratorRegistersOnlyClassesOfTheCategory) {
  ExtensionClass alphaClass(kAlphaClass, alpha_), outsiderClass(kOutsiderClass, outsider_, /*inCategory=*/false);
  const std::string alphaRow = "Alpha|" + Utf16ToUtf8(Guid(kAlphaClass).Text());

  EXPECT_EQ(Host()->RegisterExtension(BString(u"Outsider"), outsiderClass.Identifier().Get()), kExtensionNotCreated);
  EXPECT_TRUE(ExtensionRows().empty());
  EXPECT_EQ(outsider_.made, 0);
  EXPECT_EQ(Host()->RegisterExtension(BString(u"Alpha"), alphaClass.Identifier().Get()), S_OK);
  EXPECT_EQ(ExtensionRows(), std::vector<std::string>{alphaRow});
  EXPECT_EQ(ExtensionNames(), (std::vector<std::u16string>{u"Quillon", u"Alpha"}));

  // Unregistering removes the row; the extension stays loaded until the workspace goes.
  EXPECT_EQ(Host()->UnregisterExtension(alphaClass.Identifier().Get()), S_OK);
  EXPECT_TRUE(ExtensionRows().empty());
  EXPECT_EQ(ExtensionNames().size(), 2u);
}

TEST_F(WorkspaceExtensionsTest, EveryExtensionIsToldOfDatasetChangesThoughOneFails) {
  alpha_.noticeAnswer = E_UNEXPECTED;
  ExtensionClass alphaClass(kAlphaClass, alpha_), betaClass(kBetaClass, beta_);
  Reopen();
  Journal().clear();

  // CreateTable tells them; the table is made and no error is left for a later report.
  InterfacePtr<IRowTable> table = CreateTable(u"parcels", sqlite_test::MakeFields({{u"OBJECTID", kFieldTypeOID}}));
  ASSERT_TRUE(table);
  EXPECT_EQ(PendingError(), u"");
  auto dataset = As<IDataset>(table);
  auto events = As<IWorkspaceDatasetEvents>(workspace_);
  EXPECT_EQ(events->NotifyDatasetRenamed(dataset.Get(), BString(u"old"), BString(u"new")),
            kExtensionRenamedNoticeFailed);
  EXPECT_NE(PendingError().find(u"Alpha"), std::u16string::npos);
  EXPECT_EQ(events->NotifyDatasetDeleted(dataset.Get()), kExtensionDeletedNoticeFailed);
  EXPECT_EQ(events->NotifyDatasetCreated(nullptr), kExtensionCreatedNoticeFailed);
  EXPECT_EQ(Journal(), (std::vector<std::u16string>{u"Alpha created parcels", u"Beta created parcels",
                                                     u"Alpha renamed old>new parcels", u"Beta renamed old>new parcels",
                                                     u"Alpha deleted parcels", u"Beta deleted parcels",
                                                     u"Alpha created ", u"Beta created "}));
  alpha_.noticeAnswer = S_OK;
  EXPECT_EQ(events->NotifyDatasetDeleted(dataset.Get()), S_OK);
}

TEST_F(WorkspaceExtensionsTest, WorkspaceEventsReachEveryExtensionUntilOneStopsThem) {
  ExtensionClass alphaClass(kAlphaClass, alpha_), betaClass(kBetaClass, beta_);
  Reopen();
  Journal().clear();
  SqliteWorkspace* base = Base();
  EXPECT_EQ(base->FireWorkspaceChange1(5), S_OK);
  EXPECT_EQ(base->FireWorkspaceChange7(), S_OK);
  VARIANT_BOOL stop = VARIANT_FALSE;
  EXPECT_EQ(base->FireWorkspaceChangeEx1(1, &stop, 3), S_OK);
  EXPECT_EQ(base->FireWorkspaceChangeEx4(8, 9), S_OK);
  alpha_.stopsChangeEx1 = true;
  EXPECT_EQ(base->FireWorkspaceChangeEx1(2, &stop, 4), S_FALSE);
  EXPECT_EQ(stop, VARIANT_TRUE);
  EXPECT_EQ(Journal(), (std::vector<std::u16string>{u"Alpha change1 5", u"Beta change1 5", u"Alpha change7",
                                                     u"Beta change7", u"Alpha changeEx1 1 3", u"Beta changeEx1 1 3",
                                                     u"Alpha changeEx4 8 9", u"Beta changeEx4 8 9",
                                                     u"Alpha changeEx1 2 4"}));
}

TEST_F(WorkspaceExtensionsTest, ExtensionTablesAndPrivateClassNames) {
  alpha_.dictionaryTables = {u"ALPHA_ONE", u"ALPHA_TWO"};
  ExtensionClass alphaClass(kAlphaClass, alpha_);
  Reopen();
  StringArray tables;
  tables.Add(u"EARLIER");
  EXPECT_EQ(Base()->CollectExtensionTableNames(tables), S_OK);
  EXPECT_EQ(std::vector<String>(tables.begin(), tables.end()),
            (std::vector<String>{u"EARLIER", u"ALPHA_ONE", u"ALPHA_TWO"}));

  // The private classes are the topology extension's (the one answering ITopologyTableNames).
  ASSERT_EQ(Execute(u"INSERT INTO GDB_Topologies (ID, Name) VALUES (3, 'roads')"), S_OK);
  auto datasets = As<IWorkspaceExtensionDatasets>(workspace_);
  InterfacePtr<IEnumBSTR> names;
  ASSERT_EQ(datasets->GetExtensionPrivateClassNames(names.Reset()), S_OK);
  ASSERT_TRUE(names);
  EXPECT_EQ(datasets->GetExtensionPrivateClassNames(nullptr), E_POINTER);

  // IsTableNameInList: the table part of a qualified name, ignoring case; a null list holds nothing.
  const struct {
    const char16_t* name;
    VARIANT_BOOL inList;
  } cases[] = {{u"T_3_DirtyAreas", VARIANT_TRUE}, {u"main.t_3_pointerrors", VARIANT_TRUE},
               {u"T_3_Dirty", VARIANT_FALSE}, {u"T_4_DirtyAreas", VARIANT_FALSE}};
  for (const auto& c : cases) {
    VARIANT_BOOL inList = VARIANT_FALSE;
    EXPECT_EQ(datasets->IsTableNameInList(names.Get(), BString(c.name), &inList), S_OK);
    EXPECT_EQ(inList, c.inList) << Utf16ToUtf8(c.name);
  }
  VARIANT_BOOL inList = VARIANT_TRUE;
  EXPECT_EQ(datasets->IsTableNameInList(nullptr, BString(u"T_3_DirtyAreas"), &inList), S_OK);
  EXPECT_EQ(inList, VARIANT_FALSE);
  EXPECT_EQ(datasets->IsTableNameInList(names.Get(), BString(u"x"), nullptr), E_POINTER);
}

TEST_F(WorkspaceExtensionsTest, ShutdownEmptiesTheListAndLeavesNoExtensionAlive) {
  ExtensionClass alphaClass(kAlphaClass, alpha_);
  Reopen();
  EXPECT_EQ(Base()->ShutdownExtensions(), S_OK);
  EXPECT_EQ(alpha_.alive, 0);
  EXPECT_TRUE(ExtensionNames().empty());
  InterfacePtr<IEnumBSTR> privateClasses;
  EXPECT_EQ(As<IWorkspaceExtensionDatasets>(workspace_)->GetExtensionPrivateClassNames(privateClasses.Reset()), S_OK);
  EXPECT_FALSE(privateClasses);  // no extension answers ITopologyTableNames
  EXPECT_EQ(Base()->ShutdownExtensions(), S_OK);
  EXPECT_EQ(Base()->LoadWorkspaceExtensions(), S_OK);  // the provider loads once; the base allows more
  EXPECT_EQ(ExtensionNames(), (std::vector<std::u16string>{u"Alpha", u"Quillon"}));
}

}  // namespace
}  // namespace workspace_test
