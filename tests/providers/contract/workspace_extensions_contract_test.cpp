// The workspace's extensions, on each provider: loaded at open from the component category, the
// GDB_Extensions rows and the topology extension (a row naming a class outside the category, a class
// that cannot be made and one whose initialisation fails refuse the open), registered by the
// administrator and found again by a workspace opened afterwards, told of the datasets the provider
// makes despite failing ones, their private datasets left out of the workspace's listings, and shut
// down when the workspace goes. The extensions are doubles (test_support/extension_doubles.h)
// registered in the category of the test program's registry; the base's own walks are tested on
// SQLite alone (tests/workspace/workspace_extensions_test.cpp).
#include <string>
#include <vector>

#include "com/error_codes.h"
#include "dictionary/feature_dataset_records.h"
#include "interfaces/provider.h"
#include "interfaces/workspace_services.h"
#include "test_support/extension_doubles.h"
#include "test_support/provider_fixture.h"
#include "test_support/sqlite_fixture.h"
#include "wendle/guid.h"

namespace {

using sqlite_test::As;
using sqlite_test::PendingError;
using sqlite_test::Take;
using workspace_test::ExtensionClass;
using workspace_test::ExtensionScript;
using workspace_test::Journal;

// Two double classes, the first before the second in the category's class-ID text order, and one
// that is never put in the category.
constexpr CLSID kAlphaClass = MakeGuid("2a9c3d4e-5f60-4718-8293-a4b5c6d7e8f9");
constexpr CLSID kBetaClass = MakeGuid("7b1d2e3f-4051-4627-9384-95a6b7c8d9e0");
constexpr CLSID kOutsiderClass = MakeGuid("4c8e9fa0-b1c2-43d4-85e6-f708192a3b4c");

class WorkspaceExtensionsContractTest : public test_support::ProviderTest {
 protected:
  void SetUp() override {
    workspace_test::UnlistLeftoverClasses({kAlphaClass, kBetaClass, kOutsiderClass});
    ProviderTest::SetUp();
    Journal().clear();
    SetErrorInfo(0, nullptr);  // what earlier tests left would be folded into the reports checked here
  }
  // The workspaces go while the scripts their extensions follow are still here; none stays alive.
  void TearDown() override {
    workspace_ = nullptr;
    SetErrorInfo(0, nullptr);
    for (const ExtensionScript* script : {&alpha_, &beta_, &outsider_}) EXPECT_EQ(script->alive, 0);
  }

  static std::vector<std::u16string> ExtensionNames(const InterfacePtr<IWorkspace>& workspace) {
    return workspace_test::HostedExtensionNames(workspace.Get());
  }

  // The answer of opening the geodatabase once more, as a workspace of its own.
  HRESULT OpenAgain() {
    InterfacePtr<IWorkspace> workspace;
    return OpenSecondWorkspace(workspace.Reset());
  }

  // The GDB_Extensions rows ("Name|CLSID") in the order of their IDs.
  std::vector<std::u16string> ExtensionRows() {
    InterfacePtr<IRowTable> table;
    EXPECT_EQ(Tables(workspace_)->OpenTable(BString(u"GDB_Extensions"), table.Reset()), S_OK);
    if (!table) return {};
    LONG name = -1, classId = -1;
    EXPECT_EQ(table->FindField(BString(u"Name"), &name), S_OK);
    EXPECT_EQ(table->FindField(BString(u"CLSID"), &classId), S_OK);
    const auto texts = [&](LONG position) {
      std::vector<std::u16string> values;
      for (const Variant& value : sqlite_test::Column(table.Get(), nullptr, position))
        values.push_back(value.vt == VT_BSTR ? std::u16string(value.bstrVal) : u"<not a text>");
      return values;
    };
    std::vector<std::u16string> rows = texts(name);
    const std::vector<std::u16string> classIds = texts(classId);
    for (size_t i = 0; i < rows.size() && i < classIds.size(); ++i) rows[i] += u"|" + classIds[i];
    return rows;
  }

  // The GDB_Extensions rows replaced by one, written past the provider as another program could.
  void ReplaceExtensionRows(const std::string& name, const std::string& classIdText) {
    RunPastTheProvider("DELETE FROM GDB_Extensions; INSERT INTO GDB_Extensions (Name, CLSID) VALUES ('" + name +
                           "', '" + classIdText + "')",
                       "DELETE FROM gdb_extensions; INSERT INTO gdb_extensions (name, clsid) VALUES ('" + name +
                           "', '" + classIdText + "')");
  }

  // The scripts of the three double classes.
  ExtensionScript alpha_{u"Alpha"};
  ExtensionScript beta_{u"Beta"};
  ExtensionScript outsider_{u"Outsider"};
};

TEST_P(WorkspaceExtensionsContractTest, EveryWorkspaceLoadsTheTopologyExtension) {
  auto host = As<IWorkspaceExtensionsHost>(workspace_);
  EXPECT_EQ(ExtensionNames(workspace_), std::vector<std::u16string>{u"Quillon"});
  InterfacePtr<IUID> topologyClass;
  topologyClass.Attach(UID::Create());
  topologyClass->SetGuid(CLSID_TopologyWorkspaceExtension, 0);
  InterfacePtr<IUnknown> found;
  EXPECT_EQ(host->FindExtension(topologyClass.Get(), found.Reset()), S_OK);
  EXPECT_TRUE(found);

  // The host's refusals.
  EXPECT_EQ(host->FindExtension(nullptr, found.Reset()), E_POINTER);
  EXPECT_EQ(host->FindExtension(topologyClass.Get(), nullptr), E_POINTER);
  EXPECT_EQ(host->GetExtensionCount(nullptr), E_POINTER);
  EXPECT_EQ(host->GetExtension(0, nullptr), E_POINTER);
  for (LONG index : {-1, 1}) {
    EXPECT_EQ(host->GetExtension(index, found.Reset()), E_FAIL) << index;
    EXPECT_FALSE(found);
  }
  topologyClass->SetGuid(kAlphaClass, 0);
  EXPECT_EQ(host->FindExtension(topologyClass.Get(), found.Reset()), S_FALSE);
  EXPECT_FALSE(found);
}

TEST_P(WorkspaceExtensionsContractTest, LoadsTheCategoryThenTheRowsThenTheTopologyAndShutsThemDownWithTheWorkspace) {
  ExtensionClass alphaClass(kAlphaClass, alpha_), betaClass(kBetaClass, beta_);
  LONG id = -1;
  ASSERT_EQ(InsertExtensionRecord(workspace_.Get(), BString(u"Beta"), betaClass.Identifier().Get(), &id), S_OK);
  auto opened = SecondWorkspace();
  ASSERT_TRUE(opened);

  // Beta's row finds Beta loaded from the category: one object of each class.
  EXPECT_EQ(ExtensionNames(opened), (std::vector<std::u16string>{u"Alpha", u"Beta", u"Quillon"}));
  EXPECT_EQ(alpha_.made, 1);
  EXPECT_EQ(beta_.made, 1);
  EXPECT_EQ(Journal(), (std::vector<std::u16string>{u"Alpha initialize", u"Beta initialize"}));

  // The last reference shuts them down, in list order, while the workspace can still be reached
  // through their sites, and nothing is left alive.
  BSTR name = nullptr;
  ASSERT_EQ(As<IDataset>(opened)->Name(&name), S_OK);
  const std::u16string workspaceName = Take(name);
  Journal().clear();
  opened = nullptr;
  EXPECT_EQ(Journal(), (std::vector<std::u16string>{u"Alpha shutdown", u"Beta shutdown"}));
  EXPECT_EQ(alpha_.workspaceSeenAtShutdown, workspaceName);
  EXPECT_EQ(alpha_.alive, 0);
  EXPECT_EQ(beta_.alive, 0);
}

TEST_P(WorkspaceExtensionsContractTest, ARowNamingAClassOutsideTheCategoryIsNeverCreated) {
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
    EXPECT_EQ(ExtensionRows(), std::vector<std::u16string>{Utf8ToUtf16(std::string(row.name) + "|" + row.classIdText)});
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

TEST_P(WorkspaceExtensionsContractTest, ACategoryClassThatCannotBeMadeOrInitialisedFailsTheOpen) {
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

// The test's user administers the geodatabase (a role that does not is refused on PostgreSQL:
// pg_workspace_users_test.cpp): only classes of the category are registered, and a workspace opened
// afterwards hosts the one registered.
TEST_P(WorkspaceExtensionsContractTest, TheAdministratorRegistersOnlyClassesOfTheCategory) {
  ExtensionClass alphaClass(kAlphaClass, alpha_), outsiderClass(kOutsiderClass, outsider_, /*inCategory=*/false);
  const std::u16string alphaRow = u"Alpha|" + Guid(kAlphaClass).Text();
  auto host = As<IWorkspaceExtensionsHost>(workspace_);

  EXPECT_EQ(host->RegisterExtension(BString(u"Outsider"), outsiderClass.Identifier().Get()), kExtensionNotCreated);
  EXPECT_TRUE(ExtensionRows().empty());
  EXPECT_EQ(outsider_.made, 0);
  EXPECT_EQ(host->RegisterExtension(BString(u"Alpha"), alphaClass.Identifier().Get()), S_OK);
  EXPECT_EQ(ExtensionRows(), std::vector<std::u16string>{alphaRow});
  EXPECT_EQ(ExtensionNames(workspace_), (std::vector<std::u16string>{u"Quillon", u"Alpha"}));
  {
    auto reopened = SecondWorkspace();
    ASSERT_TRUE(reopened);
    InterfacePtr<IUnknown> found;
    EXPECT_EQ(As<IWorkspaceExtensionsHost>(reopened)->FindExtension(alphaClass.Identifier().Get(), found.Reset()),
              S_OK);
    EXPECT_TRUE(found);
  }

  // Unregistering removes the row; the extension stays loaded until the workspace goes.
  EXPECT_EQ(host->UnregisterExtension(alphaClass.Identifier().Get()), S_OK);
  EXPECT_TRUE(ExtensionRows().empty());
  EXPECT_EQ(ExtensionNames(workspace_).size(), 2u);
}

TEST_P(WorkspaceExtensionsContractTest, EveryExtensionIsToldOfDatasetChangesThoughOneFails) {
  alpha_.noticeAnswer = E_UNEXPECTED;
  ExtensionClass alphaClass(kAlphaClass, alpha_), betaClass(kBetaClass, beta_);
  auto opened = SecondWorkspace();
  ASSERT_TRUE(opened);
  Journal().clear();

  // CreateTable tells them; the table is made and no error is left for a later report.
  InterfacePtr<IRowTable> table;
  const auto fields = sqlite_test::MakeFields({{u"OBJECTID", kFieldTypeOID}});
  ASSERT_EQ(Tables(opened)->CreateTable(BString(u"parcels"), fields.Get(), nullptr, nullptr, nullptr, table.Reset()),
            S_OK)
      << Utf16ToUtf8(PendingError());
  EXPECT_EQ(PendingError(), u"");
  auto dataset = As<IDataset>(table);
  auto events = As<IWorkspaceDatasetEvents>(opened);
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
  table = nullptr;
  dataset = nullptr;
}

// An extension's private feature classes and feature datasets, named in any case, are left out of
// the workspace's listings of their types; a workspace opened without the extension lists them.
TEST_P(WorkspaceExtensionsContractTest, PrivateDatasetsAreLeftOutOfTheListings) {
  alpha_.privateDatasets = {{kDatasetTypeFeatureClass, {u"HIDDEN"}}, {kDatasetTypeFeatureDataset, {u"hiddenset"}}};
  for (const char16_t* name : {u"Hidden", u"Shown"}) {
    InterfacePtr<IGeometryClass> made;
    ASSERT_EQ(Tables(workspace_)->CreateFeatureClass(
                  BString(name),
                  sqlite_test::MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"SHAPE", kFieldTypeGeometry}}).Get(),
                  nullptr, nullptr, 1, BString(u"SHAPE"), nullptr, made.Reset()),
              S_OK)
        << Utf16ToUtf8(PendingError());
  }
  for (const char16_t* name : {u"HiddenSet", u"ShownSet"})
    ASSERT_EQ(CreateFeatureDataset(workspace_.Get(), name, nullptr, nullptr), S_OK) << Utf16ToUtf8(PendingError());

  EXPECT_EQ(DatasetNames(kDatasetTypeFeatureClass), (std::vector<std::u16string>{u"Hidden", u"Shown"}));
  EXPECT_EQ(DatasetNames(kDatasetTypeFeatureDataset), (std::vector<std::u16string>{u"HiddenSet", u"ShownSet"}));

  // The workspace opened again with the extension (its listings' names open the workspace an open
  // by the test's connection properties hands out, this one).
  ExtensionClass alphaClass(kAlphaClass, alpha_);
  workspace_ = nullptr;
  ASSERT_EQ(factory_->Open(properties_.Get(), 0, workspace_.Reset()), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(alpha_.alive, 1);
  EXPECT_EQ(DatasetNames(kDatasetTypeFeatureClass), std::vector<std::u16string>{u"Shown"});
  EXPECT_EQ(DatasetNames(kDatasetTypeFeatureDataset), std::vector<std::u16string>{u"ShownSet"});
  workspace_ = nullptr;
}

KESTRUM_FOR_EACH_PROVIDER(WorkspaceExtensionsContractTest);

}  // namespace
