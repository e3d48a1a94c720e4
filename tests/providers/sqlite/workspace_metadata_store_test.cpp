// The SQLite workspace's metadata store (documents in GDB_UserMetadata by dataset type and name),
// its dataset check (whether the dataset exists) and its dataset query (a small object naming the
// dataset and its native form).
#include <gtest/gtest.h>

#include "interfaces/metadata.h"
#include "interfaces/provider.h"
#include "test_support/sqlite_fixture.h"

namespace sqlite_test {
namespace {

// Each test reads through whatever workspace_ currently holds. Title() replaces that workspace
// before it reads, so a value it returns must have come from the file and not from memory.
class WorkspaceMetadataStoreTest : public SqliteTest {
 protected:
  // Queried anew on each call because Title() reopens the workspace; a store pointer kept across
  // that call would still belong to the earlier one.
  InterfacePtr<IWorkspaceMetadataStore> Store() { return As<IWorkspaceMetadataStore>(workspace_); }
  // The title of the stored document, read through a fresh workspace; "<new>" for a new document.
  std::string Title(LONG type, const char16_t* name) {
    Reopen();
    InterfacePtr<IPropertyCollection> document;
    EXPECT_EQ(Store()->GetMetadata(type, BString(name), document.Reset()), S_OK);
    auto elements = As<IMetadataElements>(document);
    VARIANT_BOOL isNew = VARIANT_FALSE;
    // The helper returns a string, so it cannot use ASSERT macros; a failure comes back as a
    // marker that the caller's comparison then shows.
    if (!elements || elements->WasCreatedNew(&isNew) != S_OK) return "<none>";
    if (isNew) return "<new>";
    BSTR title = nullptr;
    if (elements->GetElementText(BString(u"idinfo/citation/citeinfo/title"), &title) != S_OK) return "<no title>";
    return Utf16ToUtf8(Take(title));
  }
  // Changes the caller's document in place, then stores it and hands back the result of
  // PutMetadata. A failed SetElement is recorded but does not stop the store.
  HRESULT PutTitle(LONG type, const char16_t* name, IPropertyCollection* document, const char16_t* title) {
    Variant value(title);
    EXPECT_EQ(As<IMetadataElements>(document)->SetElement(BString(u"idinfo/citation/citeinfo/title"), value, 0, 0,
                                                          VARIANT_FALSE),
              S_OK);
    return Store()->PutMetadata(type, BString(name), document);
  }
};

TEST_F(WorkspaceMetadataStoreTest, DocumentsAreKeptByTypeAndNameIgnoringCase) {
  InterfacePtr<IPropertyCollection> document;
  ASSERT_EQ(Store()->GetMetadata(10, BString(u"PARCELS"), document.Reset()), S_OK);
  VARIANT_BOOL isNew = VARIANT_FALSE;
  ASSERT_EQ(As<IMetadataElements>(document)->WasCreatedNew(&isNew), S_OK);
  EXPECT_EQ(isNew, VARIANT_TRUE);
  ASSERT_EQ(PutTitle(10, u"PARCELS", document.Get(), u"First"), S_OK);
  EXPECT_EQ(Title(10, u"parcels"), "First");
  // The same name under type 5 finds nothing, so the type is part of the key.
  EXPECT_EQ(Title(5, u"PARCELS"), "<new>");
  // Replaced, not added.
  ASSERT_EQ(PutTitle(10, u"PARCELS", document.Get(), u"Second"), S_OK);
  EXPECT_EQ(Title(10, u"PARCELS"), "Second");
  // Two puts under type 10 and one read of the absent type 5 leave a single row: the second put
  // replaced the first, and reading stored nothing.
  EXPECT_EQ(PlainConnection(path_).Rows("SELECT COUNT(*) FROM GDB_UserMetadata"), std::vector<std::string>{"1"});

  EXPECT_EQ(Store()->PutMetadata(10, BString(u"PARCELS"), nullptr), E_POINTER);
  EXPECT_EQ(Store()->GetMetadata(10, BString(u"PARCELS"), nullptr), E_POINTER);
  EXPECT_EQ(Store()->NotifySynchronize(10, BString(u"PARCELS"), 1, 0), S_OK);
}

TEST_F(WorkspaceMetadataStoreTest, CheckTellsWhetherTheDatasetExists) {
  ASSERT_TRUE(CreateTable(u"PARCELS", MakeFields({{u"OBJECTID", kFieldTypeOID}})));
  auto check = As<IWorkspaceDatasetCheck>(workspace_);
  struct Case {
    LONG type;
    const char16_t* name;
    VARIANT_BOOL exists;
  };
  // Type 2 is expected to exist even under a name no table was created with, whereas type 5 with
  // an unknown name is not.
  for (const Case& c : {Case{10, u"PARCELS", VARIANT_TRUE}, Case{10, u"parcels", VARIANT_TRUE},
                        Case{5, u"MISSING", VARIANT_FALSE}, Case{2, u"anything", VARIANT_TRUE}}) {
    // 5 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so a Check that succeeds without
    // writing its result fails the comparison.
    VARIANT_BOOL exists = 5;
    EXPECT_EQ(check->Check(c.type, BString(c.name), &exists), S_OK);
    EXPECT_EQ(exists, c.exists) << Utf16ToUtf8(c.name);
    // A missing dataset is an answer, not an error, so no error text may be left pending.
    EXPECT_EQ(PendingError(), u"");
  }
  // Starts as true so that the false below proves the failing call reset it.
  VARIANT_BOOL exists = VARIANT_TRUE;
  EXPECT_EQ(check->Check(10, nullptr, &exists), E_POINTER);
  EXPECT_EQ(exists, VARIANT_FALSE);
  EXPECT_EQ(check->Check(10, BString(u"PARCELS"), nullptr), E_POINTER);
}

TEST_F(WorkspaceMetadataStoreTest, QueryHandsOutTheNameAndNativeForm) {
  auto query = As<IWorkspaceDatasetQuery>(workspace_);
  InterfacePtr<IUnknown> info;
  // No POLES table is created here; the query succeeds for a name alone.
  ASSERT_EQ(query->Query(5, BString(u"POLES"), info.Reset()), S_OK);
  auto text = As<IDatasetQueryInfo>(info);
  BSTR value = nullptr;
  EXPECT_EQ(text->DatasetName(&value), S_OK);
  EXPECT_EQ(Take(value), u"POLES");
  EXPECT_EQ(text->NativeForm(&value), S_OK);
  EXPECT_EQ(Take(value), u"SQLite geodatabase table");
  // info held the object of the first query; after the failed call it must be empty.
  EXPECT_EQ(query->Query(5, nullptr, info.Reset()), E_POINTER);
  EXPECT_FALSE(info);
  EXPECT_EQ(query->Query(5, BString(u"POLES"), nullptr), E_POINTER);
}

}  // namespace
}  // namespace sqlite_test
