// The names each provider gives the library (ISqlNameRules, ISystemTableNaming): qualified names
// split at the dots outside double quotes and build back, a dataset's qualified name belongs to the
// connected user, and the table it names opens and takes statements by it. What the providers spell
// differently (the owner part, the reserved words) is read from their own answers.
#include <algorithm>
#include <vector>

#include "interfaces/provider.h"
#include "interfaces/tables.h"
#include "ole/enumerators.h"
#include "test_support/provider_fixture.h"
#include "test_support/sqlite_fixture.h"

namespace {

using sqlite_test::As;
using sqlite_test::PendingError;
using sqlite_test::Take;
using test_support::ProviderTest;
using SqlNamesContractTest = ProviderTest;

// Drives the naming interfaces of each provider's workspace and compares their answers with
// literal parts or with one another. Split gathers the three strings of SplitQualifiedName into
// one Parts value, so a case is checked in a single comparison, and QualifiedDataset does the like
// for QualifyDatasetName. No owner name is written down as expected: a qualified name is split and
// its owner handed back to IsConnectedUser. The last test works on a table of its own, whose names
// sit exactly at the length limit.
struct Parts {
  std::u16string database, owner, table;
  bool operator==(const Parts&) const = default;
};

// The parts SplitQualifiedName gives `name`, or its failure.
HRESULT Split(ISqlNameRules* rules, const std::u16string& name, Parts* parts) {
  // Starting from null lets a refused call show: a pointer left untouched reads as "<null>", which
  // differs from the empty text of an absent part.
  BSTR database = nullptr, owner = nullptr, table = nullptr;
  const HRESULT hr = rules->SplitQualifiedName(BString(name.c_str()), &database, &owner, &table);
  *parts = {Take(database), Take(owner), Take(table)};
  return hr;
}

// A failure here is recorded without stopping the test, so the caller goes on with whatever text
// Take gives.
std::u16string QualifiedDataset(ISystemTableNaming* naming, const char16_t* name) {
  BSTR qualified = nullptr;
  EXPECT_EQ(naming->QualifyDatasetName(BString(name), &qualified), S_OK) << Utf16ToUtf8(PendingError());
  return Take(qualified);
}

TEST_P(SqlNamesContractTest, QualifiedNamesSplitAtTheDotsOutsideQuotes) {
  auto rules = As<ISqlNameRules>(workspace_);
  // Parts fill from the right: one name is the table, two are owner and table. In "a.b".c the
  // quoted dot belongs to the owner, which leaves two parts, not three; in "x""y" the doubled
  // quote stands for one, giving x"y.
  const struct {
    const char16_t* name;
    Parts parts;
  } cases[] = {
      {u"Parcels", {u"", u"", u"Parcels"}},
      {u"gis.Parcels", {u"", u"gis", u"Parcels"}},
      {u"db.gis.Parcels", {u"db", u"gis", u"Parcels"}},
      {u"\"a.b\".c", {u"", u"a.b", u"c"}},
      {u"gis.\"x\"\"y\"", {u"", u"gis", u"x\"y"}},
  };
  for (const auto& c : cases) {
    Parts parts;
    EXPECT_EQ(Split(rules.Get(), c.name, &parts), S_OK) << Utf16ToUtf8(c.name);
    EXPECT_EQ(parts, c.parts) << Utf16ToUtf8(c.name);
  }
  Parts parts;
  // Four parts are one more than database, owner and table can hold, so the name is refused, not
  // cut.
  EXPECT_EQ(Split(rules.Get(), u"a.b.c.d", &parts), E_INVALIDARG);
  EXPECT_EQ(parts, (Parts{u"<null>", u"<null>", u"<null>"})) << "nothing handed out";
  // Clears the thread's error information, so that the expected refusal does not turn up in the
  // message of a later check.
  SetErrorInfo(0, nullptr);

  BSTR database = nullptr, owner = nullptr, table = nullptr, column = nullptr;
  EXPECT_EQ(rules->SplitColumnName(BString(u"db.gis.Parcels.Area"), &database, &owner, &table, &column), S_OK);
  EXPECT_EQ((std::vector<std::u16string>{Take(database), Take(owner), Take(table), Take(column)}),
            (std::vector<std::u16string>{u"db", u"gis", u"Parcels", u"Area"}));
  // A lone name is the column. The other parts come back as empty text, not null, and replace the
  // values of the call before.
  EXPECT_EQ(rules->SplitColumnName(BString(u"Area"), &database, &owner, &table, &column), S_OK);
  EXPECT_EQ((std::vector<std::u16string>{Take(database), Take(owner), Take(table), Take(column)}),
            (std::vector<std::u16string>{u"", u"", u"", u"Area"}));
  BSTR name = nullptr;
  EXPECT_EQ(rules->QualifyColumnName(BString(u"gis.Parcels"), BString(u"Area"), &name), S_OK);
  EXPECT_EQ(Take(name), u"gis.Parcels.Area");
  // Without a table the column stands alone, with no leading dot.
  EXPECT_EQ(rules->QualifyColumnName(nullptr, BString(u"Area"), &name), S_OK);
  EXPECT_EQ(Take(name), u"Area");

  // A table part that holds a dot or a quote comes back whole from the name built with it.
  for (const char16_t* odd : {u"a.b", u"x\"y", u"Parcels"}) {
    // Only the table part is given. Were a.b built without quotes, Split would read it as owner a
    // and table b.
    ASSERT_EQ(rules->BuildQualifiedName(nullptr, nullptr, BString(odd), &name), S_OK);
    const std::u16string built = Take(name);
    EXPECT_EQ(Split(rules.Get(), built, &parts), S_OK);
    EXPECT_EQ(parts.table, odd) << Utf16ToUtf8(built);
  }
}

TEST_P(SqlNamesContractTest, ADatasetsQualifiedNameIsTheConnectedUsersAndNamesItsTable) {
  auto naming = As<ISystemTableNaming>(workspace_);
  auto rules = As<ISqlNameRules>(workspace_);
  for (const char16_t* name : {u"Parcels", u"GDB_Release"}) {
    SCOPED_TRACE(Utf16ToUtf8(name));
    const std::u16string qualified = QualifiedDataset(naming.Get(), name);
    Parts parts;
    ASSERT_EQ(Split(rules.Get(), qualified, &parts), S_OK);
    EXPECT_EQ(parts.table, name);
    EXPECT_EQ(parts.database, u"") << "the connected database goes without saying";
    VARIANT_BOOL connected = VARIANT_FALSE;
    // The owner is the provider's own spelling, so the check holds whatever user the connection
    // has; starting from VARIANT_FALSE, the yes must come from the call.
    EXPECT_EQ(naming->IsConnectedUser(BString(parts.owner.c_str()), &connected), S_OK);
    EXPECT_EQ(connected, VARIANT_TRUE) << Utf16ToUtf8(parts.owner);
    // Qualifying a qualified name must change nothing, or a name passed through twice would gain a
    // second owner.
    EXPECT_EQ(QualifiedDataset(naming.Get(), qualified.c_str()), qualified) << "qualified once for all";
    BSTR rebuilt = nullptr;
    EXPECT_EQ(rules->BuildQualifiedName(BString(parts.database.c_str()), BString(parts.owner.c_str()),
                                        BString(parts.table.c_str()), &rebuilt),
              S_OK);
    EXPECT_EQ(Take(rebuilt), qualified);
  }
  BSTR qualified = nullptr;
  EXPECT_EQ(naming->QualifyDatasetName(BString(u"a.b.c.d"), &qualified), E_INVALIDARG);
  EXPECT_EQ(qualified, nullptr);
  SetErrorInfo(0, nullptr);

  // The system table by its qualified name: it opens, and a statement reaches it.
  const std::u16string release = QualifiedDataset(naming.Get(), u"GDB_Release");
  InterfacePtr<IRowTable> table;
  EXPECT_EQ(As<IWorkspaceTableAccess>(workspace_)->OpenTable(BString(release.c_str()), table.Reset()), S_OK)
      << Utf16ToUtf8(PendingError());
  EXPECT_EQ(workspace_->ExecuteSQL(BString((u"UPDATE " + release + u" SET Bugfix = 9").c_str())), S_OK)
      << Utf16ToUtf8(PendingError());

  // An empty owner counts as the connected user, which suits names that carry no owner part; a
  // name no user has does not. The expectation tests the first character, which is zero for the
  // empty text.
  for (const char16_t* owner : {u"", u"nobody_at_all"}) {
    VARIANT_BOOL connected = VARIANT_FALSE;
    EXPECT_EQ(naming->IsConnectedUser(BString(owner), &connected), S_OK);
    EXPECT_EQ(connected, *owner ? VARIANT_FALSE : VARIANT_TRUE) << Utf16ToUtf8(owner);
  }
}

TEST_P(SqlNamesContractTest, TheDialectsSpellingsAreTheLibrarys) {
  auto rules = As<ISqlNameRules>(workspace_);
  auto naming = As<ISystemTableNaming>(workspace_);
  // S_FALSE marks a code without an answer. Characters 5 and 6 give S_OK with empty text and 7
  // gives S_FALSE with the same text, so only the exact result tells them apart; SUCCEEDED would
  // accept both.
  const struct {
    LONG code;
    const char16_t* text;
    HRESULT answer;
  } functions[] = {{10, u"LOWER", S_OK}, {14, u"UPPER", S_OK}, {1, u"", S_FALSE}},
    characters[] = {{1, u"%", S_OK},  {2, u"_", S_OK}, {3, u"\"", S_OK}, {4, u"\"", S_OK},
                    {5, u"", S_OK},   {6, u"", S_OK},  {7, u"", S_FALSE}};
  for (const auto& c : functions) {
    BSTR text = nullptr;
    EXPECT_EQ(rules->FunctionName(c.code, &text), c.answer) << c.code;
    EXPECT_EQ(Take(text), c.text) << c.code;
  }
  for (const auto& c : characters) {
    BSTR text = nullptr;
    EXPECT_EQ(rules->SpecialCharacter(c.code, &text), c.answer) << c.code;
    EXPECT_EQ(Take(text), c.text) << c.code;
  }
  BSTR text = nullptr;
  EXPECT_EQ(naming->UpperFunctionName(&text), S_OK);
  EXPECT_EQ(Take(text), u"UPPER");
  // Unlike a dataset's name, a system table's name is expected back just as given, on either
  // provider.
  EXPECT_EQ(naming->QualifySystemTableName(BString(u"GDB_Items"), &text), S_OK);
  EXPECT_EQ(Take(text), u"GDB_Items");
  EXPECT_EQ(rules->InvalidCharacters(&text), S_OK);
  const std::u16string invalid = Take(text);
  // Only membership is checked, so a provider may list further characters. The underscore must
  // stay out, as names like GDB_Items contain it.
  for (char16_t c : std::u16string(u" .\"'-;")) EXPECT_NE(invalid.find(c), std::u16string::npos) << char(c);
  EXPECT_EQ(invalid.find(u'_'), std::u16string::npos);
  VARIANT_BOOL needUpper = VARIANT_FALSE;
  EXPECT_EQ(rules->ComparisonsNeedUpper(&needUpper), S_OK);
  EXPECT_EQ(needUpper, VARIANT_TRUE);

  InterfacePtr<IEnumBSTR> words;
  ASSERT_EQ(rules->ReservedWords(words.Reset()), S_OK) << Utf16ToUtf8(PendingError());
  std::vector<std::u16string> reserved;
  while (words->Next(&text) == S_OK) reserved.push_back(Take(text));
  // The match is exact, so the words must come in upper case. Four common ones are looked for
  // because the full lists differ between providers.
  for (const char16_t* word : {u"SELECT", u"FROM", u"WHERE", u"TABLE"})
    EXPECT_NE(std::find(reserved.begin(), reserved.end(), word), reserved.end()) << Utf16ToUtf8(word);
}

// A name longer than PostgreSQL keeps (63 bytes) reaches neither the table nor the column its first
// 63 bytes name, on either provider: no open, statement or where clause reads or writes them.
TEST_P(SqlNamesContractTest, ANameLongerThanTheServerKeepsReachesNothing) {
  // Both names are exactly 63 bytes, all ASCII: 8 + 55 for the table and 5 + 58 for the field.
  const std::u16string table63 = u"parcels_" + std::u16string(55, u'x'), field63 = u"area_" + std::u16string(58, u'y');
  // One more letter makes 64 bytes; cut back to 63, these would be the very names of the existing
  // table and field.
  const std::u16string table64 = table63 + u"z", field64 = field63 + u"z";
  auto access = As<IWorkspaceTableAccess>(workspace_);
  InterfacePtr<IRowTable> kept;
  ASSERT_EQ(access->CreateTable(BString(table63.c_str()),
                                sqlite_test::MakeFields({{u"OBJECTID", kFieldTypeOID}, {field63.c_str(), kFieldTypeInteger}})
                                    .Get(),
                                nullptr, nullptr, nullptr, kept.Reset()),
            S_OK)
      << Utf16ToUtf8(PendingError());
  sqlite_test::Insert(kept.Get(), {Variant(), Variant(7)});

  InterfacePtr<IRowTable> opened;
  EXPECT_EQ(access->OpenTable(BString(table64.c_str()), opened.Reset()), kTableNotFound);
  EXPECT_FALSE(opened);
  EXPECT_FALSE(PendingError().empty());
  // Each statement holds one name that is too long and is otherwise valid. If that name were cut,
  // the statement would succeed and empty the table, overwrite the 7 or add a row.
  for (const std::u16string& statement :
       {u"DELETE FROM " + table64, u"UPDATE " + table64 + u" SET " + field63 + u" = 1",
        u"UPDATE \"" + table64 + u"\" SET " + field63 + u" = 1", u"UPDATE " + table63 + u" SET " + field64 + u" = 1",
        u"INSERT INTO " + table63 + u" (" + field64 + u") VALUES (1)"}) {
    EXPECT_TRUE(FAILED(workspace_->ExecuteSQL(BString(statement.c_str())))) << Utf16ToUtf8(statement);
    EXPECT_FALSE(PendingError().empty()) << Utf16ToUtf8(statement);
  }
  for (const std::u16string& where : {field64 + u" = 7", field64 + u" = 7 AND OBJECTID > 0"}) {
    InterfacePtr<IRowCursor> cursor;
    // A provider may refuse the clause at the search or only at the first row, so hr carries
    // whichever failure comes; the cursor is used only if the search succeeded.
    HRESULT hr = kept->Search(sqlite_test::Filter(where.c_str()).Get(), VARIANT_FALSE, cursor.Reset());
    InterfacePtr<IStoredRow> row;
    if (SUCCEEDED(hr)) hr = cursor->NextRow(row.Reset());
    EXPECT_TRUE(FAILED(hr)) << Utf16ToUtf8(where);
    SetErrorInfo(0, nullptr);
  }
  // Comparing the whole column catches an added or a deleted row as well as a changed value.
  EXPECT_EQ(sqlite_test::Column(kept.Get(), nullptr, 1), std::vector<Variant>{Variant(7)}) << "the row is untouched";
}

// TEST_P bodies run only for the parameters their suite is instantiated with, so a new suite needs
// this line too.
KESTRUM_FOR_EACH_PROVIDER(SqlNamesContractTest);

}  // namespace
