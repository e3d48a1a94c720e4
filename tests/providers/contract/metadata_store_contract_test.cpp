// The metadata documents of a workspace's datasets, on each provider: a class's document written
// through its IMetadataHolder is kept by dataset type and name, replaced rather than added, read
// back through a fresh workspace and carried along when the class is renamed.
#include <string>

#include "interfaces/datasets.h"
#include "interfaces/metadata.h"
#include "interfaces/provider.h"
#include "metadata/real_synchronizers.h"
#include "system/text.h"
#include "test_support/provider_fixture.h"
#include "test_support/sqlite_fixture.h"
#include "wendle/bstring.h"

namespace {

using sqlite_test::As;
using sqlite_test::Filter;
using sqlite_test::MakeFields;
using sqlite_test::PendingError;
using sqlite_test::Take;
using test_support::ProviderTest;

constexpr const char16_t* kTitle = u"idinfo/citation/citeinfo/title";

class MetadataStoreContractTest : public ProviderTest {
 protected:
  // The table `name` (OBJECTID only) made in the test's workspace, as a class.
  InterfacePtr<IRowTable> CreateTable(const char16_t* name) {
    InterfacePtr<IRowTable> made;
    EXPECT_EQ(As<IWorkspaceTableAccess>(workspace_)->CreateTable(
                  BString(name), MakeFields({{u"OBJECTID", kFieldTypeOID}}).Get(), nullptr, nullptr, nullptr, made.Reset()),
              S_OK)
        << Utf16ToUtf8(PendingError());
    return made;
  }

  static HRESULT PutTitle(IUnknown* dataset, const char16_t* title) {
    auto holder = As<IMetadataHolder>(dataset);
    InterfacePtr<IPropertyCollection> document;
    EXPECT_EQ(holder->GetMetadata(document.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    auto elements = As<IMetadataElements>(document);
    if (!elements) return E_NOINTERFACE;
    EXPECT_EQ(elements->SetElement(BString(kTitle), Variant(title), 0, 0, VARIANT_FALSE), S_OK);
    return holder->PutMetadata(document.Get());
  }

  // The title of the document of the table `name` read through a fresh workspace: "<new>" for a
  // document not stored yet, "<none>" when none is handed out.
  std::string StoredTitle(const char16_t* name) {
    InterfacePtr<IWorkspace> fresh;
    EXPECT_EQ(factory_->Open(properties_.Get(), 0, fresh.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    InterfacePtr<IRowTable> table;
    EXPECT_EQ(As<IWorkspaceTableAccess>(fresh)->OpenTable(BString(name), table.Reset()), S_OK);
    InterfacePtr<IPropertyCollection> document;
    if (!table || As<IMetadataHolder>(table)->GetMetadata(document.Reset()) != S_OK) return "<none>";
    auto elements = As<IMetadataElements>(document);
    VARIANT_BOOL isNew = VARIANT_FALSE;
    if (!elements || elements->WasCreatedNew(&isNew) != S_OK) return "<none>";
    if (isNew) return "<new>";
    BSTR title = nullptr;
    if (elements->GetElementText(BString(kTitle), &title) != S_OK) return "<no title>";
    return Utf16ToUtf8(Take(title));
  }

  LONG StoredDocuments() {
    InterfacePtr<IRowTable> documents;
    EXPECT_EQ(As<IWorkspaceTableAccess>(workspace_)->OpenTable(BString(u"GDB_UserMetadata"), documents.Reset()), S_OK);
    LONG count = -1;
    if (documents) {
      EXPECT_EQ(documents->RowCount(nullptr, &count), S_OK);
    }
    return count;
  }
};

TEST_P(MetadataStoreContractTest, AClassDocumentIsKeptReplacedAndRenamedWithTheClass) {
  auto parcels = CreateTable(u"Parcels");
  auto roads = CreateTable(u"Roads");
  ASSERT_TRUE(parcels && roads);
  EXPECT_EQ(StoredTitle(u"Parcels"), "<new>");
  ASSERT_EQ(PutTitle(parcels.Get(), u"First"), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(StoredTitle(u"Parcels"), "First");
  EXPECT_EQ(StoredTitle(u"PARCELS"), "First");
  EXPECT_EQ(StoredTitle(u"Roads"), "<new>");
  ASSERT_EQ(PutTitle(parcels.Get(), u"Second"), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(StoredTitle(u"Parcels"), "Second");
  EXPECT_EQ(StoredDocuments(), 1);

  ASSERT_EQ(As<IDataset>(parcels)->Rename(BString(u"Lots")), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(StoredTitle(u"Lots"), "Second");
  EXPECT_EQ(StoredDocuments(), 1);
}

// A feature dataset's synchronised document names the server's database and user as its location,
// and never a password that a connection value carries: here a database named with a password
// setting in it, a copy of the test's geodatabase.
TEST_P(MetadataStoreContractTest, AServerLocationInADocumentHoldsNoPassword) {
  if (GetParam() == test_support::Provider::kSqlite) GTEST_SKIP() << "a geodatabase file is located by its path";
  const std::string database = scratch_->name() + "_b;Pwd=hunter2";
  const test_support::PgServer& server = scratch_->server();
  ASSERT_TRUE(server.Run("CREATE DATABASE \"" + database + "\" TEMPLATE " + PgTemplateName() + " STRATEGY FILE_COPY"));
  Set(u"DATABASE", database);
  metadata_test::RealSynchronizers synchronizers;
  {
    InterfacePtr<IWorkspace> workspace;
    ASSERT_EQ(factory_->Open(properties_.Get(), 0, workspace.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    InterfacePtr<IFeatureDataset> plots;
    ASSERT_EQ(CreateFeatureDataset(workspace.Get(), u"Plots", nullptr, &plots), S_OK) << Utf16ToUtf8(PendingError());
    auto holder = As<IMetadataHolder>(plots);
    ASSERT_EQ(holder->SynchronizeMetadata(1, 0), S_OK) << Utf16ToUtf8(PendingError());
    InterfacePtr<IPropertyCollection> document;
    ASSERT_EQ(holder->GetMetadata(document.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    BSTR location = nullptr;
    ASSERT_EQ(As<IMetadataElements>(document)->GetElementText(BString(u"idinfo/citation/citeinfo/onlink"), &location),
              S_OK);
    EXPECT_EQ(Utf16ToUtf8(Take(location)), "Database=" + scratch_->name() + "_b; User=" + server.user);
  }
  EXPECT_TRUE(server.Run("DROP DATABASE \"" + database + "\" WITH (FORCE)"));
}

KESTRUM_FOR_EACH_PROVIDER(MetadataStoreContractTest);

}  // namespace
