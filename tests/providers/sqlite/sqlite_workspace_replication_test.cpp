// What a SQLite workspace offers replication: an empty connected user, a replica's datasets as the
// workspace base lists them, a service object that keeps the arguments of a generated replica, and
// the factory's connection strings ending in ";" as connection-information texts store them.
#include <string>

#include "com/class_ids.h"
#include "interfaces/names.h"
#include "interfaces/replicas.h"
#include "interfaces/replication.h"
#include "interfaces/workspace_replica_service.h"
#include "common/replica_service_object.h"
#include "test_support/ref_count.h"
#include "test_support/sqlite_fixture.h"

namespace sqlite_test {
namespace {

using test_support::RefCount;

using SqliteWorkspaceReplicationTest = SqliteTest;

TEST_F(SqliteWorkspaceReplicationTest, TheConnectedUserHasAnEmptyName) {
  Reopen();
  auto user = As<IConnectedUser>(workspace_);
  BSTR name = nullptr;
  ASSERT_EQ(user->UserName(&name), S_OK);
  ASSERT_NE(name, nullptr);  // empty, not missing
  EXPECT_EQ(Take(name), u"");
  EXPECT_EQ(user->UserName(nullptr), E_POINTER);
}

// The test fixes no particular result. It makes the same request through the service and through
// the base and requires both to agree, whether they succeed or fail.
TEST_F(SqliteWorkspaceReplicationTest, ReplicaDatasetsAreTheBasesUnfilteredList) {
  auto service = As<IWorkspaceReplicaService>(workspace_);
  EXPECT_EQ(service->ReplicaDatasets(1, nullptr), E_POINTER);
  InterfacePtr<IEnumReplicaDataset> fromService, fromBase;
  const HRESULT serviceAnswer = service->ReplicaDatasets(1, fromService.Reset());
  // Clears the thread's COM error object, so that an error left by the first call is not mistaken
  // for one from the second.
  SetErrorInfo(0, nullptr);
  // The service takes only the first argument, 1. The 3 and the null are what it must supply
  // itself for its answer to match the base's.
  const HRESULT baseAnswer =
      As<IReplicaDatasetSelection>(workspace_)->CollectReplicaDatasets(1, 3, nullptr, fromBase.Reset());
  SetErrorInfo(0, nullptr);
  EXPECT_EQ(serviceAnswer, baseAnswer);
  // Only the presence of a list is compared, because two calls may well return two different
  // enumerator objects.
  EXPECT_EQ(bool(fromService), bool(fromBase));
}

TEST_F(SqliteWorkspaceReplicationTest, TheServiceObjectKeepsWhatItWasMadeWith) {
  auto service = As<IWorkspaceReplicaService>(workspace_);
  auto datasets = Create<IUnknown>(CLSID_NamesEnumerator);
  auto description = Create<IUnknown>(CLSID_PropertySet);
  // The count is taken before the service object exists, so the later checks measure the change
  // and do not depend on how many references the test itself holds.
  const ULONG datasetsBefore = RefCount(datasets.Get());
  InterfacePtr<IUnknown> made;
  ASSERT_EQ(service->ServiceObject(datasets.Get(), 4, 2, description.Get(), made.Reset()), S_OK);
  // One more reference means that the service object shares ownership of the enumerator and does
  // not merely borrow the pointer.
  EXPECT_EQ(RefCount(datasets.Get()), datasetsBefore + 1);

  // The arguments are read back through a second interface of the made object. The numbers passed
  // above were 4 and then 2, so a mix-up of replica type and mode would show.
  auto arguments = As<IReplicaServiceArguments>(made);
  InterfacePtr<IUnknown> kept;
  ASSERT_EQ(arguments->Datasets(kept.Reset()), S_OK);
  EXPECT_EQ(kept.Get(), datasets.Get());
  ASSERT_EQ(arguments->Description(kept.Reset()), S_OK);
  EXPECT_EQ(kept.Get(), description.Get());
  LONG value = 0;
  ASSERT_EQ(arguments->ReplicaType(&value), S_OK);
  EXPECT_EQ(value, 4);
  ASSERT_EQ(arguments->Mode(&value), S_OK);
  EXPECT_EQ(value, 2);
  EXPECT_EQ(arguments->Mode(nullptr), E_POINTER);
  EXPECT_EQ(arguments->Datasets(nullptr), E_POINTER);

  // Each request makes an object of its own; null arguments are kept as null.
  InterfacePtr<IUnknown> other;
  ASSERT_EQ(service->ServiceObject(nullptr, 2, 2, nullptr, other.Reset()), S_OK);
  EXPECT_NE(other.Get(), made.Get());
  // The variable held the description until here. Finding it null after S_OK shows that an
  // argument given as null is a valid value to read back, not an error.
  ASSERT_EQ(As<IReplicaServiceArguments>(other)->Datasets(kept.Reset()), S_OK);
  EXPECT_FALSE(kept);
  EXPECT_EQ(service->ServiceObject(nullptr, 2, 2, nullptr, nullptr), E_POINTER);

  // Both made and arguments refer to the service object, so both must be released before it can
  // give up the enumerator. The count returning to its first value shows that nothing still holds
  // it.
  kept = nullptr;
  arguments = nullptr;
  made = nullptr;
  EXPECT_EQ(RefCount(datasets.Get()), datasetsBefore);
}

TEST_F(SqliteWorkspaceReplicationTest, ConnectionStringsMayEndInASemicolon) {
  auto strings = As<IWorkspaceFactoryConnectionString>(factory_);
  // The last ";" ends the value and is not part of it. Quotes are removed and protect a ";" inside
  // them, so "a;b" followed by ";" reads as a;b. With nothing between "=" and ";" the value is an
  // empty text.
  const struct {
    std::u16string text;
    std::u16string database;
  } cases[] = {
      {u"DATABASE=" + path_ + u";", path_},
      {u"DATABASE=\"" + path_ + u"\";", path_},
      {u"DATABASE=\"a;b\";", u"a;b"},
      {u"DATABASE=;", u""},
  };
  for (const auto& each : cases) {
    InterfacePtr<IPropertyCollection> read;
    ASSERT_EQ(strings->FromConnectionString(BString(each.text.c_str()), read.Reset()), S_OK) << Utf16ToUtf8(each.text);
    LONG count = 0;
    EXPECT_EQ(read->PropertyCount(&count), S_OK);
    // The count stays at 1 because the text after the last ";" is empty and must not become a
    // second property.
    EXPECT_EQ(count, 1) << Utf16ToUtf8(each.text);
    Variant value;
    ASSERT_EQ(read->GetProperty(BString(u"DATABASE"), &value), S_OK);
    // The type is checked before bstrVal is read, and it is a string even for the empty value.
    EXPECT_EQ(value.vt, VT_BSTR);
    EXPECT_EQ(WideTextOf(value.bstrVal), each.database) << Utf16ToUtf8(each.text);
  }

  // The properties read from a text ending in ";" open the file (in a fresh workspace).
  InterfacePtr<IPropertyCollection> read;
  ASSERT_EQ(strings->FromConnectionString(BString((u"DATABASE=" + path_ + u";").c_str()), read.Reset()), S_OK);
  // The second pointer keeps the workspace referenced while the fixture's pointer is cleared, and
  // is then cleared as well. Neither holds the earlier workspace when Open runs.
  auto kept = workspace_;
  workspace_ = nullptr;
  kept = nullptr;
  InterfacePtr<IWorkspace> opened;
  // The parsed properties go to Open unchanged, so the whole path from text to open file is
  // covered.
  ASSERT_EQ(factory_->Open(read.Get(), 0, opened.Reset()), S_OK) << Utf16ToUtf8(PendingError());
  BSTR name = nullptr;
  ASSERT_EQ(As<IDataset>(opened)->Name(&name), S_OK);
  EXPECT_EQ(Take(name), u"test.geodatabase");
}

}  // namespace
}  // namespace sqlite_test
