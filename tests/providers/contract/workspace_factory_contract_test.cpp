// The workspace factories and their workspaces, on each provider: found by class ID and ProgID,
// constant answers, a geodatabase opened by its connection properties, the workspace's transaction.
#include "interfaces/names.h"
#include "interfaces/provider.h"
#include "ole/object_creation.h"
#include "test_support/provider_fixture.h"
#include "wendle/uid.h"

namespace {

using test_support::ProviderTest;
using WorkspaceFactoryContractTest = ProviderTest;

// The workspace's name as a dataset.
std::u16string NameOf(const InterfacePtr<IWorkspace>& workspace) {
  BString name;
  EXPECT_EQ(InterfacePtr<IDataset>::ConstructQuery(workspace)->Name(&name), S_OK);
  return std::u16string(static_cast<BSTR>(name), SysStringLen(name));
}

TEST_P(WorkspaceFactoryContractTest, ProgIdNamesTheFactory) {
  CLSID classId{};
  EXPECT_EQ(CLSIDFromProgID(traits_.progId, &classId), S_OK);
  EXPECT_EQ(classId, traits_.factory);
  InterfacePtr<IUID> uid;
  ASSERT_EQ(factory_->ClassID(uid.Reset()), S_OK);
  GUID held{};
  EXPECT_EQ(uid->Guid(&held), S_OK);
  EXPECT_EQ(held, traits_.factory);
}

TEST_P(WorkspaceFactoryContractTest, ConstantAnswers) {
  LONG type = 0;
  EXPECT_EQ(factory_->WorkspaceType(&type), S_OK);
  EXPECT_EQ(type, traits_.workspaceType);
  EXPECT_EQ(workspace_->WorkspaceType(&type), S_OK);
  EXPECT_EQ(type, traits_.workspaceType);
  Variant flag;
  EXPECT_EQ(factory_->Flag(0, &flag), S_OK);
  EXPECT_EQ(flag.vt, VT_BOOL);
  EXPECT_EQ(flag.boolVal, VARIANT_FALSE);
  InterfacePtr<IWorkspaceProviderFactory> opener;
  EXPECT_EQ(workspace_->WorkspaceFactory(opener.Reset()), S_OK);
  EXPECT_TRUE(opener.EqualIdentity(factory_));
}

TEST_P(WorkspaceFactoryContractTest, TheWorkspaceKeepsPropertiesThatOpenItsGeodatabaseAgain) {
  InterfacePtr<IPropertyCollection> kept;
  ASSERT_EQ(workspace_->ConnectionProperties(kept.Reset()), S_OK);
  VARIANT_BOOL equal = VARIANT_FALSE;
  EXPECT_EQ(kept->PropertiesEqual(properties_.Get(), &equal), S_OK);
  EXPECT_EQ(equal, VARIANT_TRUE);
  InterfacePtr<IWorkspace> again;
  ASSERT_EQ(factory_->Open(kept.Get(), 0, again.Reset()), S_OK);
  EXPECT_EQ(NameOf(again), NameOf(workspace_));
  EXPECT_FALSE(NameOf(workspace_).empty());
}

// While a workspace lives, the factory hands it out again for its connection: an open of its
// properties and of its name (a listing's, a name object's) reach it, also the name of a second
// workspace opened separately on the geodatabase, which no open hands out.
TEST_P(WorkspaceFactoryContractTest, OpensOfALiveWorkspacesConnectionHandItOut) {
  InterfacePtr<IPropertyCollection> kept;
  ASSERT_EQ(workspace_->ConnectionProperties(kept.Reset()), S_OK);
  InterfacePtr<IWorkspace> again;
  ASSERT_EQ(factory_->Open(kept.Get(), 0, again.Reset()), S_OK) << Utf16ToUtf8(sqlite_test::PendingError());
  EXPECT_TRUE(again.EqualIdentity(workspace_));
  InterfacePtr<IWorkspace> second = SecondWorkspace();
  ASSERT_TRUE(second);
  EXPECT_FALSE(second.EqualIdentity(workspace_));
  for (const InterfacePtr<IWorkspace>& named : {workspace_, second}) {
    InterfacePtr<INameMoniker> name;
    ASSERT_EQ(InterfacePtr<IDataset>::ConstructQuery(named)->FullName(name.Reset()), S_OK);
    InterfacePtr<IUnknown> opened;
    ASSERT_EQ(name->Open(opened.Reset()), S_OK) << Utf16ToUtf8(sqlite_test::PendingError());
    EXPECT_TRUE(opened.EqualIdentity(workspace_));
  }
}

TEST_P(WorkspaceFactoryContractTest, TheWorkspacesTransactionIsStartedOnceAndEndedOnce) {
  auto transactions = InterfacePtr<IWorkspaceTransactions>::ConstructQuery(workspace_);
  ASSERT_TRUE(transactions);
  VARIANT_BOOL open = VARIANT_TRUE;
  EXPECT_EQ(transactions->IsInTransaction(&open), S_OK);
  EXPECT_EQ(open, VARIANT_FALSE);
  EXPECT_EQ(transactions->StartTransaction(), S_OK);
  EXPECT_EQ(transactions->StartTransaction(), S_FALSE);
  EXPECT_EQ(transactions->IsInTransaction(&open), S_OK);
  EXPECT_EQ(open, VARIANT_TRUE);
  EXPECT_EQ(transactions->CommitTransaction(), S_OK);
  EXPECT_EQ(transactions->CommitTransaction(), E_FAIL);
  EXPECT_EQ(transactions->StartTransaction(), S_OK);
  EXPECT_EQ(transactions->AbortTransaction(), S_OK);
  EXPECT_EQ(transactions->AbortTransaction(), E_FAIL);
}

KESTRUM_FOR_EACH_PROVIDER(WorkspaceFactoryContractTest);

}  // namespace
