// The workspace base's own walks over its extensions, through the SQLite provider on real files: an
// older geodatabase without the extensions table, an extension loaded once by class ID, workspace
// events, the extensions' table names and private class names, and the shutdown. What each
// provider answers alike (the loads at open and their refusals, the administrator's registration,
// the dataset notices, the private datasets left out of the listings, the shutdown at release) is
// tested on both in tests/providers/contract/workspace_extensions_contract_test.cpp. The extensions
// are doubles (extension_doubles.h) registered in the category of the test program's registry.
#include <string>
#include <vector>

#include "com/error_codes.h"
#include "interfaces/workspace_services.h"
#include "sqlite/sqlite_workspace.h"
#include "test_support/extension_doubles.h"
#include "test_support/release_geodatabase.h"
#include "test_support/sqlite_fixture.h"
#include "wendle/guid.h"

namespace workspace_test {
namespace {

using sqlite_test::As;
using sqlite_test::PendingError;

// Two double classes, the first before the second in the category's class-ID text order.
constexpr CLSID kAlphaClass = MakeGuid("2a9c3d4e-5f60-4718-8293-a4b5c6d7e8f9");
constexpr CLSID kBetaClass = MakeGuid("7b1d2e3f-4051-4627-9384-95a6b7c8d9e0");

class WorkspaceExtensionsTest : public sqlite_test::SqliteTest {
 protected:
  void SetUp() override {
    UnlistLeftoverClasses({kAlphaClass, kBetaClass});
    SqliteTest::SetUp();
    Journal().clear();
    SetErrorInfo(0, nullptr);  // what earlier tests left would be folded into the reports checked here
  }
  // The workspace goes while the scripts its extensions follow are still here; none stays alive.
  void TearDown() override {
    workspace_ = nullptr;
    SetErrorInfo(0, nullptr);
    for (const ExtensionScript* script : {&alpha_, &beta_}) EXPECT_EQ(script->alive, 0);
  }

  SqliteWorkspace* Base() const { return dynamic_cast<SqliteWorkspace*>(workspace_.Get()); }

  // The names of the hosted extensions, in list order.
  std::vector<std::u16string> ExtensionNames() const { return HostedExtensionNames(workspace_.Get()); }

  // The scripts of the two double classes.
  ExtensionScript alpha_{u"Alpha"};
  ExtensionScript beta_{u"Beta"};
};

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
