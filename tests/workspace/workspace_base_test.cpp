// The workspace base through the SQLite provider's workspace on a real file: the interfaces it
// answers, its fixed answers, copies of its connection properties, the references it holds on its
// factory, and what the provider fills for it (system-table naming, the datasets by type).
#include <algorithm>
#include <vector>

#include "com/error_codes.h"
#include "interfaces/domains.h"
#include "interfaces/logical_network.h"
#include "interfaces/replicas.h"
#include "interfaces/system_table_access.h"
#include "interfaces/workspace_services.h"
#include "test_support/ref_count.h"
#include "test_support/sqlite_fixture.h"
#include "workspace/system_table_schema.h"

namespace sqlite_test {
namespace {

using WorkspaceBaseTest = SqliteTest;
using test_support::RefCount;

TEST_F(WorkspaceBaseTest, AnswersEveryInterfaceAsOneObject) {
  const IID interfaces[] = {
      IID_IWorkspace, IID_IDatasetNameUsage, IID_IDatasetContainerMove, IID_IWorkspaceObjectSet,
      IID_IWorkspaceDatasetEvents, IID_IWorkspaceExtensionsHost, IID_IDataset, IID_IWorkspaceDatasetMaintenance,
      IID_IWorkspaceObjectCache, IID_IWorkspaceExtensionDatasets, IID_IProviderOperationA, IID_IWorkspaceTransactions,
      IID_IWorkspaceDomainStore, IID_IWorkspaceTableAccess, IID_ISystemTableNaming, IID_ILogicalNetworkContainer,
      IID_IWorkspaceSetup, IID_ISqlNameRules, IID_IColumnNameDelimiting, IID_IProviderOperationB,
      IID_IClassSchemaLocks, IID_IClassRegistrationByName, IID_IDatasetDeletion, IID_ILogicalNetworkForward,
      IID_IWorkspaceReplicaCache, IID_IWorkspaceReplicas, IID_IWorkspaceReplicaDatasets, IID_IReplicaDatasetSelection,
      IID_IGeodatabaseReleaseInfo, IID_ISystemTableAccess, IID_IWorkspaceFlagSet, IID_IWorkspaceFlagQuery,
      IID_ISchemaChangeRoster,
      // the provider's own
      IID_IWorkspaceProperties, IID_ITableIdSetSupport};
  // COM promises one IUnknown pointer for an object, whichever interface is asked for it. Other
  // interface pointers to the same object may differ, so the loop compares these.
  auto identity = As<IUnknown>(workspace_);
  for (const IID& iid : interfaces) {
    IUnknown* answered = nullptr;
    // Fatal, because the pointer is used right away. QueryInterface hands out a reference, which
    // the Release at the end of the round gives back; back holds another of its own.
    ASSERT_EQ(workspace_->QueryInterface(iid, reinterpret_cast<void**>(&answered)), S_OK);
    // Each interface leads back to the same object.
    auto back = InterfacePtr<IUnknown>::ConstructQuery(answered);
    EXPECT_EQ(back.Get(), identity.Get());
    answered->Release();
  }
}

TEST_F(WorkspaceBaseTest, FixedAnswersOfTheWorkspace) {
  auto dataset = As<IDataset>(workspace_);
  LONG type = 0;
  EXPECT_EQ(dataset->Type(&type), S_OK);
  EXPECT_EQ(type, kDatasetTypeWorkspace);

  // The refusals come in two codes, kOperationNotSupported and E_NOTIMPL, and callers can tell
  // them apart. In each case nothing is handed out.
  InterfacePtr<IWorkspace> workspace;
  EXPECT_EQ(dataset->Workspace(workspace.Reset()), kOperationNotSupported);
  EXPECT_FALSE(workspace);
  InterfacePtr<IPropertyCollection> properties;
  EXPECT_EQ(dataset->PropertySet(properties.Reset()), E_NOTIMPL);
  EXPECT_FALSE(properties);
  InterfacePtr<IDataset> copy;
  // The missing name is reported before the refusal: a null name gives E_POINTER, and only a call
  // with a name gets as far as kOperationNotSupported.
  EXPECT_EQ(dataset->Copy(nullptr, nullptr, copy.Reset()), E_POINTER);
  EXPECT_EQ(dataset->Copy(BString(u"copy"), nullptr, copy.Reset()), kOperationNotSupported);
  EXPECT_FALSE(copy);
  EXPECT_EQ(dataset->Delete(), kOperationNotSupported);

  // The flags, and E_POINTER for a null out-pointer.
  using FlagOf = HRESULT (*)(IUnknown*, VARIANT_BOOL*);
  // The lambdas capture nothing and so convert to plain function pointers, which lets one table
  // cover flags read through four different interfaces.
  const struct {
    const char* name;
    FlagOf read;
    VARIANT_BOOL expected;
  } flags[] = {
      {"CanCopy", [](IUnknown* w, VARIANT_BOOL* f) { return As<IDataset>(w)->CanCopy(f); }, VARIANT_FALSE},
      {"CanDelete", [](IUnknown* w, VARIANT_BOOL* f) { return As<IDataset>(w)->CanDelete(f); }, VARIANT_TRUE},
      {"CanRename", [](IUnknown* w, VARIANT_BOOL* f) { return As<IDataset>(w)->CanRename(f); }, VARIANT_TRUE},
      {"ObjectFlag",
       [](IUnknown* w, VARIANT_BOOL* f) { return As<IWorkspaceDatasetMaintenance>(w)->ObjectFlag(w, f); },
       VARIANT_FALSE},
      {"ReleaseFlag", [](IUnknown* w, VARIANT_BOOL* f) { return As<IGeodatabaseReleaseInfo>(w)->ReleaseFlag(f); },
       VARIANT_FALSE},
      {"WorkspaceFlag", [](IUnknown* w, VARIANT_BOOL* f) { return As<IWorkspaceFlagQuery>(w)->WorkspaceFlag(f); },
       VARIANT_FALSE},
  };
  for (const auto& flag : flags) {
    // 7 is neither VARIANT_FALSE (0) nor VARIANT_TRUE (-1), so a call that returns S_OK without
    // writing the flag is caught.
    VARIANT_BOOL value = 7;
    EXPECT_EQ(flag.read(workspace_.Get(), &value), S_OK) << flag.name;
    EXPECT_EQ(value, flag.expected) << flag.name;
    EXPECT_EQ(flag.read(workspace_.Get(), nullptr), E_POINTER) << flag.name;
  }
  VARIANT_BOOL value = VARIANT_TRUE;
  auto maintenance = As<IWorkspaceDatasetMaintenance>(workspace_);
  // ObjectFlag takes an object as well as the out-pointer, and a null object is refused even when
  // the out-pointer is valid.
  EXPECT_EQ(maintenance->ObjectFlag(nullptr, &value), E_POINTER);
  for (auto operation : {&IWorkspaceDatasetMaintenance::ReservedMaintenance1,
                         &IWorkspaceDatasetMaintenance::ReservedMaintenance2,
                         &IWorkspaceDatasetMaintenance::ReservedMaintenance3})
    EXPECT_EQ((maintenance.Get()->*operation)(), E_NOTIMPL);

  // The last operation of the release information reports what it answers.
  EXPECT_EQ(As<IGeodatabaseReleaseInfo>(workspace_)->UnsupportedOperation(), kOperationNotSupported);
  // Only a part of the error text is compared, so the words around it can change without breaking
  // the test.
  EXPECT_NE(PendingError().find(u"not supported by this implementation"), std::u16string::npos);

  // The one-way flag stays set.
  auto flagQuery = As<IWorkspaceFlagQuery>(workspace_);
  // The second round shows that setting the flag again does not switch it back. This has to come
  // after the table above, which expects the flag to be VARIANT_FALSE still.
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(As<IWorkspaceFlagSet>(workspace_)->SetWorkspaceFlag(), S_OK);
    EXPECT_EQ(flagQuery->WorkspaceFlag(&value), S_OK);
    EXPECT_EQ(value, VARIANT_TRUE);
  }
}

TEST_F(WorkspaceBaseTest, ReleaseNumbersAreTheFilesRelease) {
  auto release = As<IGeodatabaseReleaseInfo>(workspace_);
  // Starts at -9 because a release number can be 0 or even -1, so neither of those would reveal a
  // number that was never written.
  LONG major = -9, minor = -9, bugfix = -9;
  EXPECT_EQ(release->MajorRelease(&major), S_OK);
  EXPECT_EQ(release->MinorRelease(&minor), S_OK);
  EXPECT_EQ(release->BugfixRelease(&bugfix), S_OK);
  // The three numbers are compared together as one release, and IsCurrentRelease below must agree
  // with the result.
  EXPECT_EQ((GeodatabaseRelease{major, minor, bugfix}), kCurrentGeodatabaseRelease);
  VARIANT_BOOL current = VARIANT_FALSE;
  EXPECT_EQ(release->IsCurrentRelease(&current), S_OK);
  EXPECT_EQ(current, VARIANT_TRUE);
  EXPECT_EQ(release->MajorRelease(nullptr), E_POINTER);
  EXPECT_EQ(release->IsCurrentRelease(nullptr), E_POINTER);
}

TEST_F(WorkspaceBaseTest, CategoryTextIsBrowseNameAndCategory) {
  auto dataset = As<IDataset>(workspace_);
  BSTR text = nullptr;
  EXPECT_EQ(dataset->BrowseName(&text), S_OK);
  EXPECT_EQ(Take(text), u"Local Geodatabase");
  // Until a browse name is set, the workspace answers a fixed text of its own; afterwards it
  // answers the name that was set.
  EXPECT_EQ(dataset->SetBrowseName(BString(u"Survey data")), S_OK);
  EXPECT_EQ(dataset->BrowseName(&text), S_OK);
  EXPECT_EQ(Take(text), u"Survey data");
  // The category is never set by itself: it gives the browse name set above, so a change of one
  // shows in the other.
  EXPECT_EQ(dataset->Category(&text), S_OK);
  EXPECT_EQ(Take(text), u"Survey data");
  EXPECT_EQ(dataset->BrowseName(nullptr), E_POINTER);
}

TEST_F(WorkspaceBaseTest, ConnectionPropertiesAreFreshCopies) {
  InterfacePtr<IPropertyCollection> first, second;
  ASSERT_EQ(workspace_->ConnectionProperties(first.Reset()), S_OK);
  ASSERT_EQ(workspace_->ConnectionProperties(second.Reset()), S_OK);
  // Two calls must give two objects with equal contents. Handing out one shared object would let a
  // caller change the workspace's own properties.
  EXPECT_FALSE(first.EqualIdentity(second));
  VARIANT_BOOL equal = VARIANT_FALSE;
  EXPECT_EQ(first->PropertiesEqual(second.Get(), &equal), S_OK);
  EXPECT_EQ(equal, VARIANT_TRUE);
  Variant database;
  EXPECT_EQ(first->GetProperty(BString(u"DATABASE"), &database), S_OK);
  ASSERT_EQ(database.vt, VT_BSTR);
  EXPECT_EQ(std::u16string(database.bstrVal), path_);
  Variant user;
  EXPECT_NE(first->GetProperty(BString(u"USER"), &user), S_OK);  // the file has no users

  // A change to a copy stays in the copy.
  EXPECT_EQ(first->SetProperty(BString(u"DATABASE"), Variant(std::u16string_view(u"elsewhere"))), S_OK);
  InterfacePtr<IPropertyCollection> third;
  ASSERT_EQ(workspace_->ConnectionProperties(third.Reset()), S_OK);
  // Compared with the second copy, which nobody has changed and which therefore still shows the
  // original contents; the first now holds "elsewhere".
  EXPECT_EQ(third->PropertiesEqual(second.Get(), &equal), S_OK);
  EXPECT_EQ(equal, VARIANT_TRUE);
  EXPECT_EQ(workspace_->ConnectionProperties(nullptr), E_POINTER);

  BSTR path = nullptr;
  EXPECT_EQ(workspace_->PathName(&path), S_OK);
  EXPECT_EQ(Take(path), path_);
}

TEST_F(WorkspaceBaseTest, FactoryIsHeldByOneReference) {
  InterfacePtr<IWorkspaceProviderFactory> held;
  EXPECT_EQ(workspace_->WorkspaceFactory(held.Reset()), S_OK);
  EXPECT_TRUE(held.EqualIdentity(factory_));

  auto setup = As<IWorkspaceSetup>(workspace_);
  auto other = test_support::NewSqliteFactory();
  // Both counts include the references the test itself holds, so only the differences from them
  // mean anything. They are taken after held has received its reference to the first factory.
  const ULONG before = RefCount(other.Get()), openerBefore = RefCount(factory_.Get());
  // Setting a factory moves the workspace's single reference: one more on the new factory and one
  // less on the one that opened the file, which the test still keeps alive.
  EXPECT_EQ(setup->SetWorkspaceFactory(other.Get()), S_OK);
  EXPECT_EQ(RefCount(other.Get()), before + 1);
  EXPECT_EQ(RefCount(factory_.Get()), openerBefore - 1);
  EXPECT_EQ(setup->SetWorkspaceFactory(other.Get()), S_OK);  // the same one again: no change
  EXPECT_EQ(RefCount(other.Get()), before + 1);
  // Null is accepted and simply gives up the reference, bringing the count back to where it was
  // before the first set.
  EXPECT_EQ(setup->SetWorkspaceFactory(nullptr), S_OK);
  EXPECT_EQ(RefCount(other.Get()), before);
  // Having no factory is not an error: the answer is S_OK with a null pointer, which replaces the
  // factory that held has kept since the start.
  EXPECT_EQ(workspace_->WorkspaceFactory(held.Reset()), S_OK);
  EXPECT_FALSE(held);
  EXPECT_EQ(workspace_->WorkspaceFactory(nullptr), E_POINTER);

  // PathName answers the text last set, even though it is not the path of the file that is open.
  EXPECT_EQ(setup->SetPathName(BString(u"/elsewhere/x.geodatabase")), S_OK);
  BSTR path = nullptr;
  EXPECT_EQ(workspace_->PathName(&path), S_OK);
  EXPECT_EQ(Take(path), u"/elsewhere/x.geodatabase");
}

TEST_F(WorkspaceBaseTest, SystemTableNamingOfTheFile) {
  auto naming = As<ISystemTableNaming>(workspace_);
  BSTR text = nullptr;
  EXPECT_EQ(naming->QualifySystemTableName(BString(u"GDB_ObjectClasses"), &text), S_OK);
  EXPECT_EQ(Take(text), u"GDB_ObjectClasses");
  // The file has no owners or databases, so those parts are dropped: "db.owner.Parcels" becomes
  // "Parcels". A quoted name is a single part, so the dot inside it does not split it, and its
  // quotes stay.
  const struct {
    const char16_t* name;
    const char16_t* qualified;
  } datasets[] = {
      {u"Parcels", u"Parcels"},
      {u"owner.Parcels", u"Parcels"},
      {u"db.owner.Parcels", u"Parcels"},
      {u"\"DELTA_OWNER.PARCELS\"", u"\"DELTA_OWNER.PARCELS\""},
  };
  for (const auto& d : datasets) {
    EXPECT_EQ(naming->QualifyDatasetName(BString(d.name), &text), S_OK);
    EXPECT_EQ(Take(text), d.qualified);
  }
  EXPECT_EQ(naming->QualifyDatasetName(BString(u"T"), nullptr), E_POINTER);

  VARIANT_BOOL connected = VARIANT_FALSE;
  // A null or empty user counts as the connected one, because a name without an owner belongs to
  // whoever is connected. A named user such as "surveyor" does not match.
  EXPECT_EQ(naming->IsConnectedUser(nullptr, &connected), S_OK);
  EXPECT_EQ(connected, VARIANT_TRUE);
  EXPECT_EQ(naming->IsConnectedUser(BString(u""), &connected), S_OK);
  EXPECT_EQ(connected, VARIANT_TRUE);
  EXPECT_EQ(naming->IsConnectedUser(BString(u"surveyor"), &connected), S_OK);
  EXPECT_EQ(connected, VARIANT_FALSE);
  EXPECT_EQ(naming->UpperFunctionName(&text), S_OK);
  EXPECT_EQ(Take(text), u"UPPER");
}

// The names of the datasets an enumerator hands out, in its order.
std::vector<std::u16string> Names(IEnumDataset* datasets) {
  std::vector<std::u16string> names;
  InterfacePtr<IDataset> dataset;
  // Any code other than S_OK ends the loop, whether it is the end of the list or a failure, so a
  // failing enumerator shows up as a list that is too short.
  while (datasets->Next(dataset.Reset()) == S_OK) {
    BSTR name = nullptr;
    // EXPECT and not ASSERT, because GoogleTest's fatal checks can be used only in functions that
    // return void.
    EXPECT_EQ(dataset->Name(&name), S_OK);
    names.push_back(Take(name));
  }
  return names;
}

TEST_F(WorkspaceBaseTest, DatasetsOfTypeListsUserTablesOnly) {
  CreateTable(u"Parcels", MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"N"}}));
  CreateTable(u"Wells", MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"SHAPE", kFieldTypeGeometry}}));
  // These are made by plain SQL, past the provider. The two with the system prefix, one of them in
  // lower case, must stay out of every list, while Plain must appear although it has no OBJECTID
  // column.
  for (const char16_t* sql : {u"CREATE TABLE GDB_Items (ID INTEGER)", u"CREATE TABLE gdb_lower (ID INTEGER)",
                              u"CREATE TABLE Plain (N INTEGER)"})
    ASSERT_EQ(Execute(sql), S_OK) << Utf16ToUtf8(PendingError());

  // A geometry column makes Wells a feature class; the other two are tables. The names come in
  // order of creation, not of the alphabet, as Plain comes after Wells. A type without datasets
  // gives an empty enumerator, not an error.
  const struct {
    LONG type;
    std::vector<std::u16string> names;
  } cases[] = {
      {kDatasetTypeAny, {u"Parcels", u"Wells", u"Plain"}},
      {kDatasetTypeFeatureClass, {u"Wells"}},
      {kDatasetTypeTable, {u"Parcels", u"Plain"}},
      {kDatasetTypeFeatureDataset, {}},
  };
  for (const auto& c : cases) {
    InterfacePtr<IEnumDataset> datasets;
    ASSERT_EQ(workspace_->DatasetsOfType(c.type, datasets.Reset()), S_OK);
    EXPECT_EQ(Names(datasets.Get()), c.names) << c.type;
    // The first pass has used the enumerator up, so it has to be reset before the second, which
    // must give the same names in the same order.
    EXPECT_EQ(datasets->Reset(), S_OK);
    EXPECT_EQ(Names(datasets.Get()), c.names) << c.type;
  }
  // The workspace's subsets are all of them.
  InterfacePtr<IEnumDataset> subsets;
  ASSERT_EQ(As<IDataset>(workspace_)->Subsets(subsets.Reset()), S_OK);
  EXPECT_EQ(Names(subsets.Get()), cases[0].names);
  EXPECT_EQ(workspace_->DatasetsOfType(kDatasetTypeAny, nullptr), E_POINTER);
}

TEST_F(WorkspaceBaseTest, DropClassTableDropsTheTable) {
  CreateTable(u"Parcels", MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"N"}}));
  auto cache = As<IWorkspaceObjectCache>(workspace_);
  // Although it is reached through the cache interface, this drops the table in the file itself:
  // opening it afterwards fails, and a second drop reports kTableNotFound instead of passing
  // silently.
  EXPECT_EQ(cache->DropClassTable(BString(u"Parcels")), S_OK);
  InterfacePtr<IRowTable> table;
  EXPECT_EQ(Access()->OpenTable(BString(u"Parcels"), table.Reset()), kTableNotFound);
  EXPECT_EQ(cache->DropClassTable(BString(u"Parcels")), kTableNotFound);
}

}  // namespace
}  // namespace sqlite_test
