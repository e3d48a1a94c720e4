// WorkspaceName on real geodatabase files: its stream byte for byte, refused versions and classes,
// the workspace opened again from its path, its connection properties and its connection string.
#include "datasets/workspace_name.h"

#include <gtest/gtest.h>

#include "interfaces/names.h"
#include "name_streams.h"
#include "sqlite/sqlite_workspace_factory.h"
#include "test_support/sqlite_fixture.h"

namespace sqlite_test {
namespace {

using names_test::Bytes;
using names_test::Layout;

// Works on the file, factory and open workspace that the base fixture provides. Tests build a name
// over the file, alter or stream it, and prove that it still leads to the right database by
// opening it and comparing with `workspace_`.
class WorkspaceNameTest : public SqliteTest {
 protected:
  // A WorkspaceName of the test's file, set up as the workspace's own name is.
  InterfacePtr<IWorkspaceName> NameOfPath() {
    // The properties are passed as null, so the name starts with a path and a factory alone. Tests
    // that need the properties slot empty in the saved bytes, or an open by path, rely on this.
    auto setup = Create<IWorkspaceNameSetup>(CLSID_WorkspaceName);
    EXPECT_EQ(setup->InitializeName(BString(path_.c_str()), nullptr, factory_.Get()), S_OK);
    return As<IWorkspaceName>(setup);
  }

  // Opens `name` and checks that it gives this test's file.
  void ExpectOpensThisFile(const InterfacePtr<IWorkspaceName>& name) {
    // An ASSERT in a void helper leaves the helper but not the calling test, so a failed open is
    // recorded and the test runs on. `same` starts as VARIANT_FALSE, so a comparison that writes
    // nothing also fails.
    InterfacePtr<IUnknown> opened;
    ASSERT_EQ(As<INameMoniker>(name)->Open(opened.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    VARIANT_BOOL same = VARIANT_FALSE;
    EXPECT_EQ(As<IWorkspaceIdentity>(workspace_)->IsSameDatabase(opened.Get(), &same), S_OK);
    EXPECT_EQ(same, VARIANT_TRUE);
  }
};

// Fixes the stream format from both sides: the saved bytes must equal a layout built by hand, and
// a name loaded from that layout must save the same bytes again. Changing the order or width of a
// field breaks this test, as it would break names already stored.
TEST_F(WorkspaceNameTest, SavesItsLayoutByteForByteAndLoadsItBack) {
  auto name = NameOfPath();
  ASSERT_EQ(name->SetCategory(BString(u"Local Geodatabase")), S_OK);
  ASSERT_EQ(As<INameMoniker>(name)->PutMonikerText(BString(u"free")), S_OK);
  // The category is set before the moniker text, yet the stream holds path, moniker text,
  // category: the order comes from the format, not from the calls. The uint8_t 1 says that a
  // factory class ID follows; the last int32_t is the workspace type, read back below as 1.
  const Bytes expected = Layout()
                             .Value(int16_t(1))
                             .Text(path_)
                             .Text(u"free")
                             .Text(u"Local Geodatabase")
                             .NullObject()  // no connection properties held
                             .Value(uint8_t(1))
                             .Guid(CLSID_SqliteWorkspaceFactory)
                             .Value(int32_t(1))
                             .bytes();
  EXPECT_EQ(names_test::SavedBytes(name), expected);

  auto loaded = Create<IWorkspaceName>(CLSID_WorkspaceName);
  ASSERT_EQ(names_test::LoadBytes(loaded, expected), S_OK);
  EXPECT_EQ(names_test::SavedBytes(loaded), expected);
  LONG type = 0;
  EXPECT_EQ(loaded->WorkspaceType(&type), S_OK);
  EXPECT_EQ(type, 1);
  ExpectOpensThisFile(loaded);

  // A new name: version, three empty texts, the null properties, no factory, type 0.
  auto empty = Create<IWorkspaceName>(CLSID_WorkspaceName);
  // Without a factory the flag byte is 0 and no GUID follows it, so the type comes straight after
  // the flag.
  const Bytes emptyLayout =
      Layout().Value(int16_t(1)).Text(u"").Text(u"").Text(u"").NullObject().Value(uint8_t(0)).Value(int32_t(0)).bytes();
  EXPECT_EQ(names_test::SavedBytes(empty), emptyLayout);
  // A name with nothing set is still a valid stream; it is Open that fails, having neither path
  // nor factory to work from.
  EXPECT_EQ(names_test::LoadBytes(empty, emptyLayout), S_OK);
  InterfacePtr<IUnknown> opened;
  EXPECT_EQ(As<INameMoniker>(empty)->Open(opened.Reset()), E_FAIL);
}

// Covers three refusals of differing strength: a higher version fails before anything is read, a
// foreign class in the properties slot fails the load, and an unsuitable factory class merely
// leaves the name without a factory.
TEST_F(WorkspaceNameTest, LoadRefusesHigherVersionsAndClassesOutsideItsSlots) {
  auto name = NameOfPath();
  const Bytes saved = names_test::SavedBytes(name);
  // Patches a copy of the saved bytes; the version is the int16_t at the very start, so two bytes
  // are overwritten and the rest stays valid.
  auto withVersion = [&](int16_t version) {
    Bytes bytes = saved;
    std::memcpy(bytes.data(), &version, 2);
    return bytes;
  };
  auto target = NameOfPath();
  EXPECT_EQ(names_test::LoadBytes(target, withVersion(2)), E_FAIL);
  BSTR text = nullptr;
  EXPECT_EQ(target->PathName(&text), S_OK);
  EXPECT_EQ(Take(text), path_);  // nothing was read
  // The version is compared as a signed number: -1 has the bits of 65535 and would be refused as
  // higher than 1 if it were read as unsigned.
  EXPECT_EQ(names_test::LoadBytes(target, withVersion(0)), S_OK);
  EXPECT_EQ(names_test::LoadBytes(target, withVersion(-1)), S_OK);

  // The properties slot takes property sets only: a name object there is refused.
  auto tableName = Create<IDatasetMoniker>(CLSID_TableName);
  // The nested object is a genuine saved table name, so the refusal below comes from its class and
  // not from a damaged body.
  const Bytes nested = names_test::SavedBytes(tableName);
  Bytes foreign = Layout()
                      .Value(int16_t(1))
                      .Text(u"")
                      .Text(u"")
                      .Text(u"")
                      .Guid(CLSID_TableName)
                      .Value(int32_t(1))
                      .Raw(nested)
                      .Value(uint8_t(0))
                      .Value(int32_t(0))
                      .bytes();
  EXPECT_EQ(names_test::LoadBytes(Create<IWorkspaceName>(CLSID_WorkspaceName), foreign), E_ACCESSDENIED);

  // The factory is created only for a class registered as a workspace factory.
  const struct {
    // The class ID written into the factory slot, and the answer expected from the load.
    GUID factory;
    HRESULT load;
  } cases[] = {
      {CLSID_SqliteWorkspaceFactory, S_OK},
      {CLSID_PropertySet, S_FALSE},  // creatable, but no workspace factory
      {CLSID_TableName, S_FALSE},
      {MakeGuid("01234567-89ab-cdef-0123-456789abcdef"), S_FALSE},  // not registered at all
  };
  for (const auto& each : cases) {
    const Bytes bytes = Layout()
                            .Value(int16_t(1))
                            .Text(path_)
                            .Text(u"")
                            .Text(u"")
                            .NullObject()
                            .Value(uint8_t(1))
                            .Guid(each.factory)
                            .Value(int32_t(1))
                            .bytes();
    auto loaded = Create<IWorkspaceName>(CLSID_WorkspaceName);
    // S_FALSE is a success code, so SUCCEEDED does not tell a name that lost its factory from a
    // complete one; a caller has to compare with S_OK or ask for the factory, which then answers
    // E_FAIL.
    EXPECT_EQ(names_test::LoadBytes(loaded, bytes), each.load);
    InterfacePtr<IWorkspaceProviderFactory> factory;
    EXPECT_EQ(loaded->WorkspaceFactory(factory.Reset()), each.load == S_OK ? S_OK : E_FAIL);
  }
}

// The order of the steps matters: the open by path has to come before ConnectionProperties is
// asked for, because that call makes the name hold properties and later opens go through them.
TEST_F(WorkspaceNameTest, OpensFromPathPropertiesAndConnectionString) {
  // The workspace's own name (path and properties), its path alone, then the properties read from
  // the path (opened by properties and handed the path).
  InterfacePtr<INameMoniker> own;
  ASSERT_EQ(As<IDataset>(workspace_)->FullName(own.Reset()), S_OK);
  ExpectOpensThisFile(As<IWorkspaceName>(own));
  auto name = NameOfPath();
  ExpectOpensThisFile(name);
  InterfacePtr<IPropertyCollection> first, second;
  ASSERT_EQ(name->ConnectionProperties(first.Reset()), S_OK);
  ASSERT_EQ(name->ConnectionProperties(second.Reset()), S_OK);
  EXPECT_NE(first.Get(), second.Get());  // copies
  ExpectOpensThisFile(name);

  // Connection string both ways through the name.
  BSTR text = nullptr;
  ASSERT_EQ(As<IWorkspaceConnectionString>(name)->ConnectionString(&text), S_OK);
  const std::u16string connection = Take(text);
  // Expects the path unquoted, which holds as long as the fixture's path has no character that
  // forces quoting, such as a semicolon.
  EXPECT_EQ(connection, u"DATABASE=" + path_);
  auto fromString = NameOfPath();
  // The path is emptied first, so the file can be reached through the connection string alone.
  ASSERT_EQ(fromString->SetPathName(BString(u"")), S_OK);
  ASSERT_EQ(As<IWorkspaceConnectionString>(fromString)->SetConnectionString(BString(connection.c_str())), S_OK);
  ExpectOpensThisFile(fromString);

  // Another path handed to the workspace opened by properties is refused.
  ASSERT_EQ(fromString->SetPathName(BString((path_ + u".other").c_str())), S_OK);
  ASSERT_EQ(As<IWorkspaceConnectionString>(fromString)->SetConnectionString(BString(connection.c_str())), S_OK);
  InterfacePtr<IUnknown> opened;
  // The string still names `path_` while the name's path ends in ".other". The two disagree, so
  // Open fails rather than choosing one of them.
  EXPECT_EQ(As<INameMoniker>(fromString)->Open(opened.Reset()), E_INVALIDARG);
}

// The omit settings act on the stream and not on the held properties: of the 4 set here, the name
// still reports 4, while a name loaded from its bytes reports 4 - 3 = 1. Just the counts are
// compared, not which key is left.
TEST_F(WorkspaceNameTest, SaveLeavesOmittedPropertiesOutAndKeepsThem) {
  auto properties = Create<IPropertyCollection>(CLSID_PropertySet);
  for (const char16_t* key : {u"DATABASE", u"USER", u"PASSWORD", u"VERSION"})
    ASSERT_EQ(properties->SetProperty(BString(key), Variant(u"x")), S_OK);
  auto name = NameOfPath();
  ASSERT_EQ(name->SetConnectionProperties(properties.Get()), S_OK);
  auto setup = As<IWorkspaceNameSetup>(name);
  ASSERT_EQ(setup->OmitCredentials(VARIANT_TRUE), S_OK);
  ASSERT_EQ(setup->OmitVersion(1), S_OK);
  auto loaded = Create<IWorkspaceName>(CLSID_WorkspaceName);
  ASSERT_EQ(names_test::LoadBytes(loaded, names_test::SavedBytes(name)), S_OK);
  InterfacePtr<IPropertyCollection> kept, saved;
  ASSERT_EQ(name->ConnectionProperties(kept.Reset()), S_OK);
  ASSERT_EQ(loaded->ConnectionProperties(saved.Reset()), S_OK);
  LONG count = 0;
  EXPECT_EQ(kept->PropertyCount(&count), S_OK);
  EXPECT_EQ(count, 4);
  EXPECT_EQ(saved->PropertyCount(&count), S_OK);
  EXPECT_EQ(count, 1);
}

// Writes properties to text and reads them back, so quoting and parsing must agree. A value is
// quoted when it holds a semicolon or a quote or has spaces at its ends, and inner quotes are
// doubled: say "hi" becomes "say ""hi""". An empty value stays bare, giving DATABASE=;USER=me.
TEST_F(WorkspaceNameTest, FactoryConnectionStringsBothWays) {
  auto strings = As<IWorkspaceFactoryConnectionString>(factory_);
  const struct {
    std::u16string value;
    std::u16string written;
  } cases[] = {
      {u"/data/a.geodatabase", u"/data/a.geodatabase"},
      {u"a;b", u"\"a;b\""},
      {u"say \"hi\"", u"\"say \"\"hi\"\"\""},
      {u" padded ", u"\" padded \""},
      {u"", u""},
  };
  for (const auto& each : cases) {
    auto properties = Create<IPropertyCollection>(CLSID_PropertySet);
    ASSERT_EQ(properties->SetProperty(BString(u"DATABASE"), Variant(each.value.c_str())), S_OK);
    // A second property after the tested value shows that the value ends where it should: with a;b
    // left unquoted, the text would split at the inner semicolon.
    ASSERT_EQ(properties->SetProperty(BString(u"USER"), Variant(u"me")), S_OK);
    BSTR text = nullptr;
    ASSERT_EQ(strings->ToConnectionString(properties.Get(), &text), S_OK);
    const std::u16string written = Take(text);
    EXPECT_EQ(written, u"DATABASE=" + each.written + u";USER=me");
    InterfacePtr<IPropertyCollection> read;
    ASSERT_EQ(strings->FromConnectionString(BString(written.c_str()), read.Reset()), S_OK);
    VARIANT_BOOL equal = VARIANT_FALSE;
    EXPECT_EQ(read->PropertiesEqual(properties.Get(), &equal), S_OK);
    EXPECT_EQ(equal, VARIANT_TRUE) << Utf16ToUtf8(written);
  }
  // In turn: a key without an equals sign, an empty key, a quote never closed, and text after the
  // closing quote. The result pointer must stay null for them.
  for (const char16_t* malformed : {u"DATABASE", u"=x", u"A=\"open", u"A=\"x\"y"}) {
    InterfacePtr<IPropertyCollection> read;
    EXPECT_EQ(strings->FromConnectionString(BString(malformed), read.Reset()), E_INVALIDARG) << Utf16ToUtf8(malformed);
    EXPECT_FALSE(read);
  }
  // A number is refused instead of being turned into text, and the out string stays null.
  auto numeric = Create<IPropertyCollection>(CLSID_PropertySet);
  ASSERT_EQ(numeric->SetProperty(BString(u"PORT"), Variant(LONG(5))), S_OK);
  BSTR text = nullptr;
  EXPECT_EQ(strings->ToConnectionString(numeric.Get(), &text), E_INVALIDARG);
  EXPECT_EQ(text, nullptr);
  // COM keeps the error object per thread, so it is cleared here to keep a failure provoked above
  // from showing up in a later test.
  SetErrorInfo(0, nullptr);
}

}  // namespace
}  // namespace sqlite_test
