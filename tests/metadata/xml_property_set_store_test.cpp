// XmlPropertySet through the dictionary's user-metadata records on a real geodatabase file: the
// document stored is read back by a fresh workspace, and the file holds XML text other programs read.
#include <sqlite3.h>

#include "dictionary/user_metadata_records.h"
#include "metadata/metadata_fixture.h"
#include "test_support/geodatabase.h"

namespace {

// Sends a document through the user-metadata records into a geodatabase file and examines what
// arrived. One check reads the row with plain SQLite, bypassing the records code; the other loads
// it through a fresh workspace. The tests let go of the writing workspace before either check, so
// that the results come from the file. Writing and reading pass the same name, "Parcels", and the
// same type.
constexpr LONG kFeatureClassType = 5;

// Returns "<no row>" when the query fails or finds nothing, so a missing record shows in the
// failure message. The cast yields text whether the column holds text or a blob. The text is
// copied into the string before the statement is finalized, because SQLite's pointer is not valid
// afterwards.
std::string StoredXml(const std::string& file) {
  sqlite3* db = nullptr;
  EXPECT_EQ(SQLITE_OK, sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr));
  sqlite3_stmt* statement = nullptr;
  std::string text = "<no row>";
  if (sqlite3_prepare_v2(db, "SELECT CAST(Xml AS TEXT) FROM GDB_UserMetadata WHERE Name = 'Parcels'", -1, &statement,
                         nullptr) == SQLITE_OK &&
      sqlite3_step(statement) == SQLITE_ROW)
    text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return text;
}

// The document of "Parcels" read from `file` by a fresh workspace.
InterfacePtr<IMetadataElements> StoredDocument(const std::string& file) {
  InterfacePtr<IWorkspace> reopened;
  auto factory = test_support::NewSqliteFactory();
  EXPECT_EQ(S_OK, factory->OpenFromFile(BString(Utf8ToUtf16(file).c_str()), 0, reopened.Reset()));
  InterfacePtr<IPropertyCollection> document;
  EXPECT_EQ(S_OK, ReadUserMetadata(reopened.Get(), BString(u"Parcels"), kFeatureClassType, document.Reset()));
  return InterfacePtr<IMetadataElements>::ConstructQuery(document);
}

}  // namespace

TEST_F(MetadataDocumentTest, StoresThroughTheUserMetadataRecords) {
  test_support::ScratchGeodatabase gdb;
  ASSERT_TRUE(gdb.workspace);
  InterfacePtr<IPersistStreamInit> persist;
  persist.QueryFrom(elements_);
  ASSERT_EQ(S_OK, persist->InitNew());
  ASSERT_EQ(S_OK, Set("idinfo/citation/citeinfo/title", "Parcels & lots"));
  ASSERT_EQ(S_OK, Set("idinfo/descript/abstract", "Land parcels"));
  ASSERT_EQ(S_OK, WriteUserMetadata(gdb.workspace.Get(), BString(u"Parcels"), kFeatureClassType, elements_.Get()));
  gdb.workspace = nullptr;

  const std::string stored = StoredXml(gdb.file);
  EXPECT_EQ(0u, stored.find("<?xml version = \"1.0\"?>")) << stored;
  // The raw row must hold the ampersand escaped, or other XML readers would reject it; read
  // through the object below, it is a plain "&" again.
  EXPECT_NE(std::string::npos, stored.find("<title>Parcels &amp; lots</title>")) << stored;

  auto read = StoredDocument(gdb.file);
  ASSERT_TRUE(read);
  BSTR text = nullptr;
  ASSERT_EQ(S_OK, read->GetElementText(BString(u"idinfo/citation/citeinfo/title"), &text));
  EXPECT_EQ("Parcels & lots", MetaUtf8(text));
  ASSERT_EQ(S_OK, read->GetElementText(BString(u"idinfo/descript/abstract"), &text));
  EXPECT_EQ("Land parcels", MetaUtf8(text));
  VARIANT_BOOL isNew = VARIANT_TRUE;
  ASSERT_EQ(S_OK, read->WasCreatedNew(&isNew));
  // The document was new when it was written, but that state is not stored: one read back counts
  // as loaded.
  EXPECT_EQ(VARIANT_FALSE, isNew);
}

// Values of blanks only (a space, a tab, a line break) are values like any other: a fresh workspace
// reads each as it was written.
TEST_F(MetadataDocumentTest, BlankValuesLoadAgainFromTheFile) {
  test_support::ScratchGeodatabase gdb;
  ASSERT_TRUE(gdb.workspace);
  InterfacePtr<IPersistStreamInit> persist;
  persist.QueryFrom(elements_);
  ASSERT_EQ(S_OK, persist->InitNew());
  // The last value mixes all the blanks and includes a carriage return. XML parsers turn a literal
  // "\r\n" into "\n", so it comes back unchanged only if the carriage return is saved as a
  // character reference.
  const std::pair<const char*, const char*> kValues[] = {
      {"idinfo/descript/abstract", " "}, {"idinfo/descript/purpose", "\t"},
      {"idinfo/descript/supplinf", "\n"}, {"idinfo/citation/citeinfo/title", " \r\n\t "}};
  for (const auto& [path, value] : kValues) ASSERT_EQ(S_OK, Set(path, value)) << path;
  ASSERT_EQ(S_OK, WriteUserMetadata(gdb.workspace.Get(), BString(u"Parcels"), kFeatureClassType, elements_.Get()));
  gdb.workspace = nullptr;

  auto read = StoredDocument(gdb.file);
  ASSERT_TRUE(read);
  // Compares exactly, so a blank that was trimmed, dropped or normalized on the way fails for its
  // own path.
  for (const auto& [path, value] : kValues) {
    BSTR text = nullptr;
    ASSERT_EQ(S_OK, read->GetElementText(MetaText(path), &text)) << path;
    EXPECT_EQ(value, MetaUtf8(text)) << path;
  }
}
