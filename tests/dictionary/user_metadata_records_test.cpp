// The metadata documents of GDB_UserMetadata on real files: written, replaced, read ignoring case,
// the type-2 rows addressed by type alone, renamed within an owner, copied within a file and between
// two files, awkward names, and the failures (interfaces, columns, the transaction a write started
// or joined). Documents are the library's XmlPropertySet documents: "<m>content</m>".
#include <string>
#include <vector>

#include "com/class_ids.h"
#include "dictionary/awkward_names.h"
#include "dictionary/user_metadata_records.h"
#include "dictionary/workspace_stand_in.h"
#include "interfaces/metadata.h"
#include "ole/bstr.h"
#include "workspace/system_table_fixture.h"

namespace sqlite_test {
namespace {

using dictionary_test::kAwkwardNames;
using dictionary_test::WorkspaceStandIn;

// Rows of types 5 and 10 are looked up by name and type, while the row of type 2 is looked up by
// its type and its name is ignored. The expected rows in the tests spell these values as literals,
// so a changed constant also needs those strings changed.
constexpr LONG kFeatureClass = 5, kTable = 10, kTypeAlone = 2;

// A document "<m>content</m>", one reference for the caller.
InterfacePtr<IUnknown> Document(const std::string& content) {
  // The checks here are EXPECT because ASSERT cannot be used in a function that returns a value,
  // so a failed creation is reported but does not stop the helper.
  InterfacePtr<IMetadataElementsEx> document;
  EXPECT_EQ(document.CreateInstance(CLSID_XmlPropertySet, nullptr, CLSCTX_INPROC_SERVER), S_OK);
  // The content goes between the tags unescaped, so a test must not pass text holding markup
  // characters such as "<" or "&".
  EXPECT_EQ(document->LoadFromText(BString(Wide("<m>" + content + "</m>").c_str())), S_OK);
  return InterfacePtr<IUnknown>::ConstructQuery(document);
}

// The content of "<m>content</m>" (anything else unchanged).
std::string ContentOf(const std::string& xml) {
  // Seven is the length of both tags, 3 + 4. The size test has to come first, or size() - 4 would
  // wrap around for a shorter string. For "<m>doc</m>", 10 characters long, the next line takes 10
  // - 7 = 3 characters from position 3, which is "doc".
  const bool wrapped = xml.size() >= 7 && xml.rfind("<m>", 0) == 0 && xml.compare(xml.size() - 4, 4, "</m>") == 0;
  return wrapped ? xml.substr(3, xml.size() - 7) : xml;
}

class UserMetadataRecordsTest : public SystemTableTest {
 protected:
  HRESULT Write(IWorkspace* workspace, const std::u16string& name, LONG type, const std::string& content) {
    // The temporary name and document live until the end of the full expression, so the raw
    // pointers stay valid for the whole call.
    return WriteUserMetadata(workspace, BString(name.c_str()), type, Document(content).Get());
  }
  HRESULT Write(const std::u16string& name, LONG type, const std::string& content) {
    return Write(workspace_.Get(), name, type, content);
  }

  // The document read for `name` and `type`: its bytes, "<new>" for an empty new one, or the
  // failure's code.
  std::string Read(IWorkspace* workspace, const std::u16string& name, LONG type) {
    InterfacePtr<IPropertyCollection> document;
    const HRESULT hr = ReadUserMetadata(workspace, BString(name.c_str()), type, document.Reset());
    // Any code but S_OK ends here, success codes such as S_FALSE included, and it is printed in
    // decimal.
    if (hr != S_OK) return "error " + std::to_string(hr);
    auto elements = InterfacePtr<IMetadataElements>::ConstructQuery(document);
    VARIANT_BOOL createdNew = VARIANT_FALSE;
    if (!elements || elements->WasCreatedNew(&createdNew) != S_OK) return "<no document>";
    // This flag separates a dataset without a row from one with a stored document, as
    // ReadUserMetadata answers S_OK for both.
    if (createdNew) return "<new>";
    BSTR text = nullptr;
    if (elements->GetElementText(BString(u"/m"), &text) != S_OK) return "<no content>";
    // A null BSTR is a valid empty string: SysStringLen gives 0 for it, and the literal supplies a
    // pointer that can be viewed. The text is copied before it is freed.
    const std::string content = Utf16ToUtf8(std::u16string_view(text ? text : u"", SysStringLen(text)));
    SysFreeString(text);
    return content;
  }
  std::string Read(const std::u16string& name, LONG type) { return Read(workspace_.Get(), name, type); }

  // The rows of `path`'s GDB_UserMetadata: "DatabaseName|Owner|Name|DatasetType|Xml as text".
  static std::vector<std::string> Rows(const std::u16string& path) {
    // SQLite sorts NULL before any value, so within one name the row without an owner comes first.
    // The expected lists rely on this order. DatabaseName is not part of it, so rows differing
    // only there would have no fixed order.
    std::vector<std::string> rows = PlainConnection(path).Rows(
        "SELECT DatabaseName, Owner, Name, DatasetType, CAST(Xml AS TEXT) FROM GDB_UserMetadata "
        "ORDER BY Name, Owner, DatasetType");
    for (std::string& row : rows) {
      // Xml is the last column, so the last "|" marks where it begins; this holds only while no
      // test document contains "|" itself. "NULL|NULL|Lots|10|<m>clean</m>" becomes
      // "NULL|NULL|Lots|10|clean".
      const size_t xml = row.rfind('|') + 1;
      row = row.substr(0, xml) + ContentOf(row.substr(xml));
    }
    return rows;
  }
  std::vector<std::string> Rows() { return Rows(path_); }

  // A second geodatabase in the test's folder: its path and the file opened.
  std::u16string secondPath_ = Wide(folder_.path()) + u"/second.geodatabase";
  InterfacePtr<IWorkspace> OpenSecond() {
    // The file name must agree with secondPath_. The file is created on each call, so a test calls
    // this once and keeps the workspace, asserting that it is not null.
    EXPECT_EQ(test_support::CreateGeodatabase(factory_.Get(), folder_.path(), "second.geodatabase"), S_OK);
    return Open(secondPath_);
  }
};

TEST_F(UserMetadataRecordsTest, WrittenTwiceLeavesOneRowReadIgnoringCase) {
  // Five writes leave four rows, because only the second one repeats both the full name and the
  // type of an earlier one.
  ASSERT_EQ(Write(u"Parcels", kFeatureClass, "first"), S_OK);
  ASSERT_EQ(Write(u"Parcels", kFeatureClass, "second"), S_OK);
  ASSERT_EQ(Write(u"Parcels", kTable, "a table"), S_OK);
  ASSERT_EQ(Write(u"A.Parcels", kFeatureClass, "owner A"), S_OK);
  ASSERT_EQ(Write(u"D.B.Parcels", kFeatureClass, "owner B"), S_OK);
  // The name parts as split and given, one row per name and type.
  EXPECT_EQ(Rows(), (std::vector<std::string>{"NULL|NULL|Parcels|5|second", "NULL|NULL|Parcels|10|a table",
                                              "NULL|A|Parcels|5|owner A", "D|B|Parcels|5|owner B"}));
  const struct {
    const char16_t* name;
    LONG type;
    const char* read;
  } cases[] = {
      {u"PARCELS", kTable, "a table"},
      {u"a.pArCeLs", kFeatureClass, "owner A"},
      {u"d.b.PARCELS", kFeatureClass, "owner B"},
      {u"B.Parcels", kFeatureClass, "owner B"},  // the database part is compared only with an owner
      {u"C.Parcels", kFeatureClass, "<new>"},
      {u"Parcels", 7, "<new>"},
      {u"Roads", kFeatureClass, "<new>"},
      {u"", kFeatureClass, "<new>"},
  };
  // An unmatched owner, type or name, and even an empty name, gives S_OK with a new document and
  // not a failure.
  for (const auto& c : cases) EXPECT_EQ(Read(c.name, c.type), c.read) << Utf16ToUtf8(c.name);
  // The document is saved with its dirty flag cleared.
  auto document = Document("clean");
  // The document is kept in a variable here, which the Write helper does not allow, so that its
  // state can be asked after the save. IsDirty answers S_FALSE for an unchanged object and S_OK
  // for a changed one.
  ASSERT_EQ(WriteUserMetadata(workspace_.Get(), BString(u"Lots"), kTable, document.Get()), S_OK);
  EXPECT_EQ(As<IPersistStreamInit>(document)->IsDirty(), S_FALSE);

  // Each deletion takes the row of its own owner and type only: the first leaves the Parcels rows
  // without an owner and with owner B, the second leaves type 5. Deleting what is not there still
  // answers S_OK.
  EXPECT_EQ(DeleteUserMetadataRecord(workspace_.Get(), BString(u"a.PARCELS"), kFeatureClass), S_OK);
  EXPECT_EQ(DeleteUserMetadataRecord(workspace_.Get(), BString(u"parcels"), kTable), S_OK);
  EXPECT_EQ(DeleteUserMetadataRecord(workspace_.Get(), BString(u"Nothing"), kTable), S_OK);
  EXPECT_EQ(Rows(), (std::vector<std::string>{"NULL|NULL|Lots|10|clean", "NULL|NULL|Parcels|5|second",
                                              "D|B|Parcels|5|owner B"}));
}

TEST_F(UserMetadataRecordsTest, TypeTwoRowsAreAddressedByTypeAlone) {
  ASSERT_EQ(Write(u"Workspace", kTypeAlone, "first"), S_OK);
  ASSERT_EQ(Write(u"Anything", kTypeAlone, "second"), S_OK);  // replaces the first
  ASSERT_EQ(Write(u"Anything", kFeatureClass, "a class"), S_OK);
  // The row carries the name given in the last write, even though that name plays no part in
  // finding it.
  EXPECT_EQ(Rows(), (std::vector<std::string>{"NULL|NULL|Anything|2|second", "NULL|NULL|Anything|5|a class"}));
  EXPECT_EQ(Read(u"Whatever", kTypeAlone), "second");
  // Renaming and copying leave them alone.
  EXPECT_EQ(RenameUserMetadataRecord(workspace_.Get(), BString(u"Anything"), kTypeAlone, BString(u"New")), S_OK);
  // Both calls answer S_OK without doing anything, so the code alone does not tell a caller that a
  // type-2 row was skipped.
  EXPECT_EQ(CopyUserMetadataRecord(workspace_.Get(), BString(u"Anything"), kTypeAlone, BString(u"Copy")), S_OK);
  EXPECT_EQ(Rows(), (std::vector<std::string>{"NULL|NULL|Anything|2|second", "NULL|NULL|Anything|5|a class"}));
  // The name "Other" is ignored and the row stored as "Anything" goes. The type-5 row of that same
  // name stays, because for its type the name counts.
  EXPECT_EQ(DeleteUserMetadataRecord(workspace_.Get(), BString(u"Other"), kTypeAlone), S_OK);
  EXPECT_EQ(Rows(), std::vector<std::string>{"NULL|NULL|Anything|5|a class"});
}

TEST_F(UserMetadataRecordsTest, RenameChangesOnlyTheNameOfItsOwnersRow) {
  // The other two rows each differ from the renamed one in a single part, the owner or the type,
  // so a comparison that left out either would change one of them too.
  ASSERT_EQ(Write(u"A.Parcels", kFeatureClass, "A"), S_OK);
  ASSERT_EQ(Write(u"B.Parcels", kFeatureClass, "B"), S_OK);
  ASSERT_EQ(Write(u"A.Parcels", kTable, "A table"), S_OK);
  // Between owners: the stored owner stays; B's row and the row of the other type are untouched.
  EXPECT_EQ(RenameUserMetadataRecord(workspace_.Get(), BString(u"a.PARCELS"), kFeatureClass, BString(u"C.Lots")),
            S_OK);
  EXPECT_EQ(Rows(), (std::vector<std::string>{"NULL|A|Lots|5|A", "NULL|A|Parcels|10|A table",
                                              "NULL|B|Parcels|5|B"}));
  // A name without a row renames nothing.
  EXPECT_EQ(RenameUserMetadataRecord(workspace_.Get(), BString(u"X.Parcels"), kFeatureClass, BString(u"Y")), S_OK);
  // The row answers to owner A and not C, since only the last part of "C.Lots" was stored.
  EXPECT_EQ(Read(u"A.Lots", kFeatureClass), "A");
  EXPECT_EQ(Read(u"B.Parcels", kFeatureClass), "B");
}

TEST_F(UserMetadataRecordsTest, CopiedWithinAFileReplacingTheSecondNamesRow) {
  ASSERT_EQ(Write(u"Parcels", kFeatureClass, "parcels"), S_OK);
  ASSERT_EQ(Write(u"Lots", kFeatureClass, "old lots"), S_OK);
  ASSERT_EQ(Write(u"Lots", kTable, "lots table"), S_OK);
  // The source is found ignoring case, and the old type-5 row of Lots is replaced while its
  // type-10 row stays.
  EXPECT_EQ(CopyUserMetadataRecord(workspace_.Get(), BString(u"PARCELS"), kFeatureClass, BString(u"Lots")), S_OK);
  // Unlike a rename, a copy stores every part of the new name: X becomes the DatabaseName and Y
  // the Owner.
  EXPECT_EQ(CopyUserMetadataRecord(workspace_.Get(), BString(u"Parcels"), kFeatureClass, BString(u"X.Y.Plots")),
            S_OK);
  // Parcels has no type-10 row, so the answer is S_FALSE and the type-10 row already stored for
  // Lots is not removed.
  EXPECT_EQ(CopyUserMetadataRecord(workspace_.Get(), BString(u"Parcels"), kTable, BString(u"Lots")), S_FALSE);
  EXPECT_EQ(Rows(), (std::vector<std::string>{"NULL|NULL|Lots|5|parcels", "NULL|NULL|Lots|10|lots table",
                                              "NULL|NULL|Parcels|5|parcels", "X|Y|Plots|5|parcels"}));
}

TEST_F(UserMetadataRecordsTest, CopiedBetweenFilesReplacingTheDestinationRow) {
  auto second = OpenSecond();
  ASSERT_TRUE(second);
  ASSERT_EQ(Write(u"A.Parcels", kFeatureClass, "parcels"), S_OK);
  ASSERT_EQ(Write(second.Get(), u"Lots", kFeatureClass, "old lots"), S_OK);
  // This row shares the destination's name but not the type being copied, so it must survive the
  // replacement.
  ASSERT_EQ(Write(second.Get(), u"Lots", kTable, "lots table"), S_OK);
  // The destination's name is qualified by the destination (no owners in SQLite).
  EXPECT_EQ(CopyUserMetadataToWorkspace(workspace_.Get(), second.Get(), BString(u"a.parcels"), BString(u"Q.Lots")),
            S_OK);
  // The owner part "Q" is gone from the stored row, so the copy replaced the existing "Lots" of
  // type 5 and did not land beside it.
  EXPECT_EQ(Rows(secondPath_),
            (std::vector<std::string>{"NULL|NULL|Lots|5|parcels", "NULL|NULL|Lots|10|lots table"}));
  // Nothing stored: nothing written.
  EXPECT_EQ(CopyUserMetadataToWorkspace(workspace_.Get(), second.Get(), BString(u"Roads"), BString(u"Lots")), S_OK);
  EXPECT_EQ(Rows(secondPath_).size(), 2u);
  // Two rows of different types: the one read last is copied, under its own type.
  ASSERT_EQ(Write(u"Rivers", kFeatureClass, "rivers 5"), S_OK);
  ASSERT_EQ(Write(u"Rivers", kTable, "rivers 10"), S_OK);
  EXPECT_EQ(CopyUserMetadataToWorkspace(workspace_.Get(), second.Get(), BString(u"Rivers"), BString(u"Streams")),
            S_OK);
  // The function takes no type, and the test does not fix which Rivers row is read last, so either
  // result is accepted. What must hold is that only one Streams row is added and that its type and
  // content belong together. Streams sorts after both Lots rows, hence index 2.
  const auto rows = Rows(secondPath_);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_TRUE(rows[2] == "NULL|NULL|Streams|5|rivers 5" || rows[2] == "NULL|NULL|Streams|10|rivers 10") << rows[2];

  // A null workspace gives E_POINTER, while a null name gives E_INVALIDARG.
  EXPECT_EQ(CopyUserMetadataToWorkspace(nullptr, second.Get(), BString(u"Rivers"), BString(u"S")), E_POINTER);
  EXPECT_EQ(CopyUserMetadataToWorkspace(workspace_.Get(), nullptr, BString(u"Rivers"), BString(u"S")), E_POINTER);
  EXPECT_EQ(CopyUserMetadataToWorkspace(workspace_.Get(), second.Get(), nullptr, BString(u"S")), E_INVALIDARG);
  EXPECT_EQ(CopyUserMetadataToWorkspace(workspace_.Get(), second.Get(), BString(u"Rivers"), nullptr), E_INVALIDARG);
  for (const IID& hidden : {IID_ISqlNameRules, IID_ISystemTableNaming, IID_IWorkspaceTableAccess}) {
    WorkspaceStandIn lacking(second.Get(), 1, {hidden});
    EXPECT_EQ(CopyUserMetadataToWorkspace(&lacking, workspace_.Get(), BString(u"Lots"), BString(u"S")),
              E_NOINTERFACE);
    EXPECT_EQ(CopyUserMetadataToWorkspace(workspace_.Get(), &lacking, BString(u"Rivers"), BString(u"S")),
              E_NOINTERFACE);
  }
  // None of the refused calls above wrote a row to the second file.
  EXPECT_EQ(Rows(secondPath_).size(), 3u);
}

TEST_F(UserMetadataRecordsTest, AwkwardNamesMatchThemselvesOnly) {
  // This row in another table is a witness: a name that ended its SQL literal early could reach
  // beyond the metadata table, and the last check of the test would show it.
  ASSERT_EQ(Execute(u"INSERT INTO GDB_ObjectClasses (Name) VALUES ('Kept')"), S_OK);
  for (const auto& name : kAwkwardNames) {
    SCOPED_TRACE(Utf16ToUtf8(name.stored));
    const std::u16string stored = name.stored, copy = std::u16string(name.stored) + u" copy";
    ASSERT_EQ(Write(stored, kFeatureClass, "doc"), S_OK);
    EXPECT_EQ(Read(name.otherCase, kFeatureClass), "doc");
    // The copy is made through the other spelling of the name, the rename through the copy's exact
    // name, so each look-up meets the awkward characters.
    EXPECT_EQ(CopyUserMetadataRecord(workspace_.Get(), BString(name.otherCase), kFeatureClass, BString(copy.c_str())),
              S_OK);
    EXPECT_EQ(RenameUserMetadataRecord(workspace_.Get(), BString(copy.c_str()), kFeatureClass, BString(u"Renamed")),
              S_OK);
    EXPECT_EQ(Read(u"Renamed", kFeatureClass), "doc");
    EXPECT_EQ(DeleteUserMetadataRecord(workspace_.Get(), BString(u"Renamed"), kFeatureClass), S_OK);
    // Once the renamed copy is deleted, the original must be the only row left, still in the
    // spelling it was written with.
    EXPECT_EQ(PlainConnection(path_).Rows("SELECT Name FROM GDB_UserMetadata"),
              std::vector<std::string>{Utf16ToUtf8(stored)});
    EXPECT_EQ(DeleteUserMetadataRecord(workspace_.Get(), BString(name.otherCase), kFeatureClass), S_OK);
    // Each round has to end with an empty table, because the next one expects to see its own row
    // alone.
    EXPECT_TRUE(Rows().empty());
  }
  EXPECT_EQ(PlainConnection(path_).Rows("SELECT Name FROM GDB_ObjectClasses"), std::vector<std::string>{"Kept"});
}

TEST_F(UserMetadataRecordsTest, MissingInterfacesAndNullArguments) {
  ASSERT_EQ(Write(u"Parcels", kFeatureClass, "doc"), S_OK);
  const BString name(u"Parcels"), other(u"Other");
  InterfacePtr<IPropertyCollection> document;
  for (const IID& hidden : {IID_ISqlNameRules, IID_ISystemTableNaming, IID_IWorkspaceTableAccess}) {
    WorkspaceStandIn lacking(workspace_.Get(), 1, {hidden});
    // Renaming and deleting work by SQL statements only, so they succeed without table access,
    // while reading, writing and copying need it.
    const bool statementOnly = hidden == IID_IWorkspaceTableAccess;
    EXPECT_EQ(ReadUserMetadata(&lacking, name, kFeatureClass, document.Reset()), E_NOINTERFACE);
    EXPECT_FALSE(document);
    EXPECT_EQ(Write(&lacking, u"Parcels", kFeatureClass, "lost?"), E_NOINTERFACE);
    EXPECT_EQ(CopyUserMetadataRecord(&lacking, name, kFeatureClass, other), E_NOINTERFACE);
    // Type 7 and the name "Other" have no rows, so the calls that do succeed change nothing and
    // the Parcels row is there for the next round.
    EXPECT_EQ(RenameUserMetadataRecord(&lacking, name, 7, other), statementOnly ? S_OK : E_NOINTERFACE);
    EXPECT_EQ(DeleteUserMetadataRecord(&lacking, other, kFeatureClass), statementOnly ? S_OK : E_NOINTERFACE);
  }
  EXPECT_EQ(ReadUserMetadata(nullptr, name, kFeatureClass, document.Reset()), E_NOINTERFACE);
  EXPECT_EQ(DeleteUserMetadataRecord(nullptr, name, kFeatureClass), E_NOINTERFACE);
  EXPECT_EQ(ReadUserMetadata(workspace_.Get(), nullptr, kFeatureClass, document.Reset()), E_POINTER);
  EXPECT_EQ(ReadUserMetadata(workspace_.Get(), name, kFeatureClass, nullptr), E_POINTER);
  // A document must save itself through IPersistStreamInit.
  EXPECT_EQ(WriteUserMetadata(workspace_.Get(), name, kFeatureClass, nullptr), E_FAIL);
  // A plain property set is a live object but cannot be saved as a document, so it fails with the
  // same code as null.
  auto notADocument = Create<IPropertyCollection>(CLSID_PropertySet);
  EXPECT_EQ(WriteUserMetadata(workspace_.Get(), name, kFeatureClass, notADocument.Get()), E_FAIL);
  // The refused writes, whether for a missing interface or an unusable document, left the stored
  // row as it was, although a write normally replaces it.
  EXPECT_EQ(Rows(), std::vector<std::string>{"NULL|NULL|Parcels|5|doc"});

  InterfacePtr<IWorkspaceTransactions> transactions = As<IWorkspaceTransactions>(workspace_);
  EXPECT_EQ(CallOptionalHook(nullptr, true), E_POINTER);
  // With false the call answers S_FALSE; with true, below, it ends the transaction that was
  // started. The null check comes before the flag is considered only as far as true is passed with
  // it.
  EXPECT_EQ(CallOptionalHook(transactions.Get(), false), S_FALSE);
  ASSERT_EQ(transactions->StartTransaction(), S_OK);
  EXPECT_EQ(CallOptionalHook(transactions.Get(), true), S_OK);
  // The variable starts as the opposite of the expected answer, so an output left unwritten would
  // fail the check.
  VARIANT_BOOL open = VARIANT_TRUE;
  EXPECT_EQ(transactions->IsInTransaction(&open), S_OK);
  EXPECT_EQ(open, VARIANT_FALSE);
}

TEST_F(UserMetadataRecordsTest, StoredXmlThatIsNoStreamFailsTheRead) {
  // The row is inserted without a value for Xml, which leaves it NULL. A row is therefore found,
  // but there is no stream to load from.
  ASSERT_EQ(Execute(u"INSERT INTO GDB_UserMetadata (Name, DatasetType) VALUES ('Bare', 5)"), S_OK);
  InterfacePtr<IPropertyCollection> document;
  EXPECT_EQ(ReadUserMetadata(workspace_.Get(), BString(u"bare"), kFeatureClass, document.Reset()), E_FAIL);
  ASSERT_TRUE(document);  // the new document, not loaded
  // A false flag tells this case from a dataset without a row. A caller has to go by the returned
  // code, since the pointer is set even though the read failed.
  VARIANT_BOOL createdNew = VARIANT_TRUE;
  ASSERT_EQ(InterfacePtr<IMetadataElements>::ConstructQuery(document)->WasCreatedNew(&createdNew), S_OK);
  EXPECT_EQ(createdNew, VARIANT_FALSE);
}

TEST(UserMetadataWithoutDoubles, ADatasetWithoutARowGetsANewStampedDocument) {
  // The library's own XmlPropertySet, no double registered.
  TempFolder folder;
  // This test builds its own folder, factory and workspace and does without the fixture the other
  // tests share.
  auto factory = test_support::NewSqliteFactory();
  ASSERT_EQ(test_support::CreateGeodatabase(factory.Get(), folder.path(), "plain.geodatabase"), S_OK);
  InterfacePtr<IWorkspace> workspace;
  ASSERT_EQ(factory->OpenFromFile(BString(Wide(folder.path() + "/plain.geodatabase").c_str()), 0, workspace.Reset()),
            S_OK);
  InterfacePtr<IPropertyCollection> document;
  ASSERT_EQ(ReadUserMetadata(workspace.Get(), BString(u"Parcels"), kFeatureClass, document.Reset()), S_OK);
  auto elements = InterfacePtr<IMetadataElements>::ConstructQuery(document);
  ASSERT_TRUE(elements);
  VARIANT_BOOL isNew = VARIANT_FALSE;
  ASSERT_EQ(elements->WasCreatedNew(&isNew), S_OK);
  EXPECT_EQ(isNew, VARIANT_TRUE);
  // The stamps are checked only for being present and not empty, not for particular values. A null
  // text has length 0, so it fails the check without being dereferenced.
  for (const char16_t* stamp : {u"Vorn/MetaID", u"Vorn/CreaDate", u"Vorn/CreaTime", u"Vorn/SyncOnce"}) {
    BSTR text = nullptr;
    EXPECT_EQ(elements->GetElementText(BString(stamp), &text), S_OK);
    EXPECT_GT(SysStringLen(text), 0u);
    SysFreeString(text);
  }
}

// The table remade without Xml: a write fails at the missing column after its delete.
class UserMetadataWithoutXmlTest : public UserMetadataRecordsTest {
 protected:
  void SetUp() override {
    // The base set-up must run first, as it provides the workspace and the table that are replaced
    // here.
    UserMetadataRecordsTest::SetUp();
    ASSERT_EQ(Execute(u"DROP TABLE GDB_UserMetadata"), S_OK);
    CreateTable(GDB_UserMetadata::kTable, MakeFields({{u"ID", kFieldTypeOID},
                                                      {u"DatabaseName", kFieldTypeString, 32},
                                                      {u"Owner", kFieldTypeString, 32},
                                                      {u"Name", kFieldTypeString, 160},
                                                      {u"DatasetType"}}));
    // The row is put in by SQL because WriteUserMetadata cannot succeed on this table.
    ASSERT_EQ(Execute(u"INSERT INTO GDB_UserMetadata (Name, DatasetType) VALUES ('Parcels', 5)"), S_OK);
  }
  // Rows cannot be used in these tests, since it selects the Xml column that the table lacks.
  std::vector<std::string> Names() { return PlainConnection(path_).Rows("SELECT Name FROM GDB_UserMetadata"); }
};

TEST_F(UserMetadataWithoutXmlTest, AFailedWriteAbortsOnlyTheTransactionItStarted) {
  // Its own transaction: aborted, the old row back.
  EXPECT_EQ(Write(u"Parcels", kFeatureClass, "doc"), kFieldNotFound);
  EXPECT_EQ(Names(), std::vector<std::string>{"Parcels"});
  // The caller's transaction: left open, the delete in it.
  auto transactions = As<IWorkspaceTransactions>(workspace_);
  ASSERT_EQ(transactions->StartTransaction(), S_OK);
  // The same failure as before, but a transaction is already open, so the write must not end it:
  // the decision stays with the caller.
  EXPECT_EQ(Write(u"Parcels", kFeatureClass, "doc"), kFieldNotFound);
  VARIANT_BOOL open = VARIANT_FALSE;
  EXPECT_EQ(transactions->IsInTransaction(&open), S_OK);
  EXPECT_EQ(open, VARIANT_TRUE);
  // The abort brings the old row back, which shows that the delete was made inside the caller's
  // transaction.
  ASSERT_EQ(transactions->AbortTransaction(), S_OK);
  EXPECT_EQ(Names(), std::vector<std::string>{"Parcels"});
  // Without transactions the row is lost (kept as the writer always did).
  WorkspaceStandIn noTransactions(workspace_.Get(), 1, {IID_IWorkspaceTransactions});
  // With the interface hidden nothing can undo the delete that precedes the failing insert. This
  // case comes last because it uses up the only row.
  EXPECT_EQ(Write(&noTransactions, u"Parcels", kFeatureClass, "doc"), kFieldNotFound);
  EXPECT_TRUE(Names().empty());
}

TEST_F(UserMetadataWithoutXmlTest, AFailedCopyKeepsTheDestinationsRow) {
  // The source is an ordinary file with the Xml column, so reading succeeds and the copy fails
  // only when it writes to the destination.
  auto source = OpenSecond();
  ASSERT_TRUE(source);
  ASSERT_EQ(Write(source.Get(), u"Parcels", kFeatureClass, "doc"), S_OK);
  EXPECT_EQ(CopyUserMetadataToWorkspace(source.Get(), workspace_.Get(), BString(u"Parcels"), BString(u"Parcels")),
            kFieldNotFound);
  // The destination had a row of the same name and type, which the copy would have replaced; after
  // the failure it is still there.
  EXPECT_EQ(Names(), std::vector<std::string>{"Parcels"});
}

}  // namespace
}  // namespace sqlite_test
