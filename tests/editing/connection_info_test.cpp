// The connection-information texts of GDBReplicationUtil on real geodatabase files: texts without
// credentials in any letter case while the name keeps them, texts read back into names that open
// the same file (the ProgID marker in any case, trailing blanks dropped, only workspace factories
// taken), failures that leave the name's properties as they were, and a name opened with
// properties persisted in a stream.
#include <initializer_list>
#include <string>
#include <utility>

#include "com/class_ids.h"
#include "editing/connection_info.h"
#include "interfaces/names.h"
#include "interfaces/properties.h"
#include "ole/object_creation.h"
#include "ole/stream.h"
#include "ole/task_memory.h"
#include "sqlite/sqlite_workspace_factory.h"
#include "system/text.h"
#include "test_support/sqlite_fixture.h"
#include "wendle/persistence.h"

namespace editing_test {
namespace {

using sqlite_test::As;
using sqlite_test::Create;
using sqlite_test::PendingError;
using sqlite_test::Take;

constexpr const char16_t* kFactoryProgId = u"Kestrum.SqliteWorkspaceFactory.1";

class ConnectionInfoTest : public sqlite_test::SqliteTest {
 protected:
  // A new property set holding each (name, text value) pair.
  static InterfacePtr<IPropertyCollection> Properties(std::initializer_list<std::pair<const char16_t*, std::u16string>> pairs) {
    auto properties = Create<IPropertyCollection>(CLSID_PropertySet);
    for (const auto& [name, value] : pairs) EXPECT_EQ(properties->SetProperty(BString(name), Variant(value.c_str())), S_OK);
    return properties;
  }

  // A WorkspaceName of the provider's factory holding `properties`.
  static InterfacePtr<IWorkspaceName> NameWith(const InterfacePtr<IPropertyCollection>& properties) {
    auto name = Create<IWorkspaceName>(CLSID_WorkspaceName);
    EXPECT_EQ(name->SetFactoryProgID(BString(kFactoryProgId)), S_OK);
    EXPECT_EQ(name->SetConnectionProperties(properties.Get()), S_OK);
    return name;
  }

  // Whether `name` holds properties equal to `expected`.
  static bool Holds(const InterfacePtr<IWorkspaceName>& name, const InterfacePtr<IPropertyCollection>& expected) {
    InterfacePtr<IPropertyCollection> held;
    EXPECT_EQ(name->ConnectionProperties(held.Reset()), S_OK);
    VARIANT_BOOL equal = VARIANT_FALSE;
    return held && held->PropertiesEqual(expected.Get(), &equal) == S_OK && equal == VARIANT_TRUE;
  }

  // Whether `object` (a workspace name or a workspace) is this test's file.
  bool IsThisFile(IUnknown* object) {
    InterfacePtr<IUnknown> opened(object);
    if (auto name = InterfacePtr<INameMoniker>::ConstructQuery(object)) {
      EXPECT_EQ(name->Open(opened.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    }
    VARIANT_BOOL same = VARIANT_FALSE;
    return opened && As<IWorkspaceIdentity>(workspace_)->IsSameDatabase(opened.Get(), &same) == S_OK &&
           same == VARIANT_TRUE;
  }
};

TEST_F(ConnectionInfoTest, TextLeavesCredentialsOutInAnyCaseAndTheNameKeepsThem) {
  const auto original = Properties({{u"DATABASE", path_}, {u"user", u"me"}, {u"PassWord", u"secret"}});
  auto name = NameWith(original);
  BSTR text = nullptr;
  ASSERT_EQ(GDBReplicationUtil::GetConnectionInfo(name.Get(), &text), S_OK) << Utf16ToUtf8(PendingError());
  const std::u16string info = Take(text);
  EXPECT_EQ(info, u"DATABASE=" + path_ + u";ProgID=" + kFactoryProgId);
  const std::u16string folded = FoldUpper(info);
  EXPECT_EQ(folded.find(u"USER"), std::u16string::npos);
  EXPECT_EQ(folded.find(u"PASSWORD"), std::u16string::npos);
  EXPECT_EQ(folded.find(u"SECRET"), std::u16string::npos);
  EXPECT_TRUE(Holds(name, original));

  // Read back: the same factory, the same properties, the same file (reopened in a fresh workspace).
  InterfacePtr<IWorkspaceName> back;
  ASSERT_EQ(GDBReplicationUtil::GetWorkspaceFromConnectionString(const_cast<OLECHAR*>(info.c_str()), back.Reset()), S_OK)
      << Utf16ToUtf8(PendingError());
  BSTR progId = nullptr;
  ASSERT_EQ(back->FactoryProgID(&progId), S_OK);
  EXPECT_EQ(Take(progId), kFactoryProgId);
  EXPECT_TRUE(Holds(back, Properties({{u"DATABASE", path_}})));
  Reopen();
  EXPECT_TRUE(IsThisFile(back.Get()));
}

TEST_F(ConnectionInfoTest, FailuresLeaveTheNamesPropertiesAsTheyWere) {
  BSTR text = nullptr;
  EXPECT_EQ(GDBReplicationUtil::GetConnectionInfo(nullptr, &text), E_INVALIDARG);
  EXPECT_EQ(GDBReplicationUtil::GetConnectionInfo(NameWith(Properties({})).Get(), nullptr), E_POINTER);

  // An empty connection string: E_FAIL.
  auto empty = NameWith(Properties({}));
  EXPECT_EQ(GDBReplicationUtil::GetConnectionInfo(empty.Get(), &text), E_FAIL);
  EXPECT_EQ(text, nullptr);

  // The factory cannot write a number: its failure, and the credentials are back on the name.
  auto numeric = Properties({{u"DATABASE", path_}, {u"USER", u"me"}});
  ASSERT_EQ(numeric->SetProperty(BString(u"PORT"), Variant(LONG(5))), S_OK);
  auto name = NameWith(numeric);
  EXPECT_EQ(GDBReplicationUtil::GetConnectionInfo(name.Get(), &text), E_INVALIDARG);
  EXPECT_EQ(text, nullptr);
  EXPECT_TRUE(Holds(name, numeric));
  SetErrorInfo(0, nullptr);

  // A name without a factory has no connection string.
  auto bare = Create<IWorkspaceName>(CLSID_WorkspaceName);
  ASSERT_EQ(bare->SetConnectionProperties(numeric.Get()), S_OK);
  EXPECT_EQ(GDBReplicationUtil::GetConnectionInfo(bare.Get(), &text), E_FAIL);
  EXPECT_TRUE(Holds(bare, numeric));
}

TEST_F(ConnectionInfoTest, TextsAreReadWithTheMarkerInAnyCaseAndOnlyWorkspaceFactories) {
  LPOLESTR propertySetProgId = nullptr;
  ASSERT_EQ(ProgIDFromCLSID(CLSID_PropertySet, &propertySetProgId), S_OK);
  const std::u16string notAFactory = propertySetProgId;
  CoTaskMemFree(propertySetProgId);
  const std::u16string database = u"DATABASE=" + path_ + u";";
  const struct {
    std::u16string text;
    HRESULT answer;
  } cases[] = {
      {database + u"ProgID=" + kFactoryProgId, S_OK},
      {database + u"progid=" + kFactoryProgId + u"  \r\n", S_OK},
      {database + u"PROGID=Kestrum.SqliteWorkspaceFactory", S_OK},
      {database + u"ProgID= " + kFactoryProgId, E_INVALIDARG},  // a leading blank stays part of it
      {database, E_INVALIDARG},                                 // no marker
      {database + u"ProgID=", E_INVALIDARG},
      {database + u"ProgID=" + notAFactory, E_INVALIDARG},      // a class, but no workspace factory
      {database + u"ProgID=No.Such.Class", E_INVALIDARG},
      {u"A=\"open;ProgID=" + std::u16string(kFactoryProgId), E_INVALIDARG},  // the factory refuses the text
  };
  for (const auto& each : cases) {
    InterfacePtr<IWorkspaceName> name;
    EXPECT_EQ(GDBReplicationUtil::GetWorkspaceFromConnectionString(const_cast<OLECHAR*>(each.text.c_str()),
                                                                   name.Reset()),
              each.answer)
        << Utf16ToUtf8(each.text);
    SetErrorInfo(0, nullptr);
    EXPECT_EQ(bool(name), each.answer == S_OK);
    if (name) {
      EXPECT_TRUE(IsThisFile(name.Get())) << Utf16ToUtf8(each.text);
    }
  }
  EXPECT_EQ(GDBReplicationUtil::GetWorkspaceFromConnectionString(nullptr, nullptr), E_POINTER);
}

TEST_F(ConnectionInfoTest, OpensANameWithPropertiesFromAStreamAndSetsItsOwnBack) {
  InterfacePtr<IStream> stream;
  stream.Attach(CreateMemoryStream());
  ASSERT_TRUE(stream);
  ASSERT_EQ(As<IPersistStream>(Properties({{u"DATABASE", path_}}))->Save(stream.Get(), TRUE), S_OK);
  const auto own = Properties({{u"DATABASE", path_ + u".missing"}});
  auto name = NameWith(own);

  ASSERT_EQ(stream->Seek(LARGE_INTEGER{0}, STREAM_SEEK_SET, nullptr), S_OK);
  Reopen();
  InterfacePtr<IWorkspace> opened;
  ASSERT_EQ(GDBReplicationUtil::OpenWorkspaceFromConnectionInfo(name.Get(), stream.Get(), opened.Reset()), S_OK)
      << Utf16ToUtf8(PendingError());
  EXPECT_TRUE(IsThisFile(opened.Get()));
  EXPECT_TRUE(Holds(name, own));

  // The name's own properties (a missing file) fail to open and are set back after the failure.
  InterfacePtr<IStream> missing;
  missing.Attach(CreateMemoryStream());
  ASSERT_EQ(As<IPersistStream>(own)->Save(missing.Get(), TRUE), S_OK);
  ASSERT_EQ(missing->Seek(LARGE_INTEGER{0}, STREAM_SEEK_SET, nullptr), S_OK);
  EXPECT_TRUE(FAILED(GDBReplicationUtil::OpenWorkspaceFromConnectionInfo(name.Get(), missing.Get(), opened.Reset())));
  EXPECT_FALSE(opened);
  EXPECT_TRUE(Holds(name, own));
  SetErrorInfo(0, nullptr);

  EXPECT_EQ(GDBReplicationUtil::OpenWorkspaceFromConnectionInfo(name.Get(), nullptr, opened.Reset()), E_INVALIDARG);
  EXPECT_EQ(GDBReplicationUtil::OpenWorkspaceFromConnectionInfo(name.Get(), own.Get(), opened.Reset()), E_INVALIDARG);
  EXPECT_EQ(GDBReplicationUtil::OpenWorkspaceFromConnectionInfo(name.Get(), stream.Get(), nullptr), E_POINTER);
  EXPECT_TRUE(Holds(name, own));
}

}  // namespace
}  // namespace editing_test
