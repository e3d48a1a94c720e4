// The statement frame's name arrangements, ID lists and deletes over them, run through the SQLite
// provider: each arrangement's text for names with and without owner and database parts, and the
// rows of GDB_ObjectClasses it selects; the IDs of a cursor appended to a caller's list; and
// "DELETE ... IN" over a list, which an empty list leaves unrun; the column positions FindColumns
// finds for every form of name list it takes.
#include <array>
#include <span>
#include <vector>

#include "com/error_codes.h"
#include "dictionary/dictionary_frame.h"
#include "dictionary/workspace_stand_in.h"
#include "test_support/sqlite_fixture.h"
#include "workspace/constant_bstr.h"
#include "workspace/system_table_schema.h"

namespace sqlite_test {
namespace {

using OC = GDB_ObjectClasses;

using DictionaryFrameTest = SqliteTest;

// Selects the clause builder a case runs. Complete puts the owner before the name, and appended
// puts the name first; both leave out absent parts. All parts writes a term for every column, with
// IS NULL for an absent part.
enum class Arrangement { kComplete, kAppended, kAllParts };

TEST_F(DictionaryFrameTest, NameArrangementsWriteTheirTermsAndSelectTheirRows) {
  auto classes = OpenTable(OC::kTable);
  // Rows by (database, owner, name).
  const LONG bare = Insert(classes.Get(), {Variant(), Variant(), Variant(), Variant(u"Parcels")});
  const LONG owned = Insert(classes.Get(), {Variant(), Variant(), Variant(u"survey"), Variant(u"Parcels")});
  // The only name stored in lowercase, so an exact comparison with "Parcels" misses this row while
  // one ignoring case finds it.
  const LONG full = Insert(classes.Get(), {Variant(), Variant(u"db"), Variant(u"survey"), Variant(u"parcels")});
  // A database without an owner, the row that tells the three arrangements apart for
  // "db..Parcels".
  const LONG noOwner = Insert(classes.Get(), {Variant(), Variant(u"db"), Variant(), Variant(u"Parcels")});
  const std::vector<LONG> all = {bare, owned, full, noOwner};

  SystemTableQuery query;
  ASSERT_EQ(query.Open(workspace_.Get(), OC::kTable), S_OK);
  // Starts at the value not expected, so the check below proves that DialectMatch set it.
  NameMatch dialect = NameMatch::kExact;
  String upper;
  ASSERT_EQ(query.DialectMatch(&dialect, &upper), S_OK);  // SQLite compares exactly: UPPER on both sides
  EXPECT_EQ(dialect, NameMatch::kIgnoringCase);
  EXPECT_EQ(upper, String(u"UPPER"));
  const String database(u"DatabaseName"), owner(u"Owner"), name(u"Name");
  const NameColumns columns{database, owner, name};

  // "db..Parcels" shows the differences: complete drops the database and selects all four rows,
  // appended keeps it and selects `full` and `noOwner`, and all parts also demands a NULL owner,
  // leaving `noOwner`. An empty name is compared with '' in the first arrangement but becomes IS
  // NULL in the last.
  const struct {
    const char16_t* qualifiedName;
    Arrangement arrangement;
    NameMatch match;
    const char16_t* clause;
    std::vector<LONG> rows;
  } cases[] = {
      {u"Parcels", Arrangement::kComplete, NameMatch::kIgnoringCase, u"UPPER(Name) = 'PARCELS'", all},
      {u"survey.Parcels", Arrangement::kComplete, NameMatch::kIgnoringCase,
       u"UPPER(Owner) = 'SURVEY' AND UPPER(Name) = 'PARCELS'", {owned, full}},
      {u"db.survey.Parcels", Arrangement::kComplete, NameMatch::kIgnoringCase,
       u"UPPER(DatabaseName) = 'DB' AND UPPER(Owner) = 'SURVEY' AND UPPER(Name) = 'PARCELS'", {full}},
      // A database part is compared only together with an owner part.
      {u"db..Parcels", Arrangement::kComplete, NameMatch::kIgnoringCase, u"UPPER(Name) = 'PARCELS'", all},
      {u"O'Brien.Parcels", Arrangement::kComplete, NameMatch::kIgnoringCase,
       u"UPPER(Owner) = 'O''BRIEN' AND UPPER(Name) = 'PARCELS'", {}},
      {u"Parcels", Arrangement::kAppended, NameMatch::kIgnoringCase, u"UPPER(Name) = 'PARCELS'", all},
      {u"survey.Parcels", Arrangement::kAppended, NameMatch::kIgnoringCase,
       u"UPPER(Name) = 'PARCELS' AND UPPER(Owner) = 'SURVEY'", {owned, full}},
      {u"db.survey.Parcels", Arrangement::kAppended, NameMatch::kIgnoringCase,
       u"UPPER(Name) = 'PARCELS' AND UPPER(DatabaseName) = 'DB' AND UPPER(Owner) = 'SURVEY'", {full}},
      {u"db..Parcels", Arrangement::kAppended, NameMatch::kIgnoringCase,
       u"UPPER(Name) = 'PARCELS' AND UPPER(DatabaseName) = 'DB'", {full, noOwner}},
      {u"Parcels", Arrangement::kAllParts, NameMatch::kExact,
       u"Name = 'Parcels' AND Owner IS NULL AND DatabaseName IS NULL", {bare}},
      {u"survey.Parcels", Arrangement::kAllParts, NameMatch::kExact,
       u"Name = 'Parcels' AND Owner = 'survey' AND DatabaseName IS NULL", {owned}},
      {u"db.survey.Parcels", Arrangement::kAllParts, NameMatch::kExact,
       u"Name = 'Parcels' AND Owner = 'survey' AND DatabaseName = 'db'", {}},  // stored "parcels"
      {u"db.survey.Parcels", Arrangement::kAllParts, NameMatch::kIgnoringCase,
       u"UPPER(Name) = 'PARCELS' AND UPPER(Owner) = 'SURVEY' AND UPPER(DatabaseName) = 'DB'", {full}},
      {u"db..Parcels", Arrangement::kAllParts, NameMatch::kExact,
       u"Name = 'Parcels' AND Owner IS NULL AND DatabaseName = 'db'", {noOwner}},
      {u"", Arrangement::kComplete, NameMatch::kIgnoringCase, u"UPPER(Name) = ''", {}},
      {u"", Arrangement::kAllParts, NameMatch::kExact,
       u"Name IS NULL AND Owner IS NULL AND DatabaseName IS NULL", {}},
  };
  for (const auto& c : cases) {
    // Names the case in any failure below, since the loop runs the same checks for every entry.
    SCOPED_TRACE(Utf16ToUtf8(c.qualifiedName) + " in arrangement " + std::to_string(int(c.arrangement)));
    QualifiedNameParts parts;
    // Splitting goes through the query, which therefore has to be open already; the parts it gives
    // feed whichever builder is chosen.
    ASSERT_EQ(query.Split(BString(c.qualifiedName), &parts), S_OK);
    // `upper` is passed for exact matches too, but the expected exact clauses contain no UPPER:
    // the match argument decides whether it is used.
    const String clause = c.arrangement == Arrangement::kComplete ? CompleteNameClause(parts, columns, c.match, upper)
                          : c.arrangement == Arrangement::kAppended ? AppendedNameClause(parts, columns, c.match, upper)
                                                                     : AllPartsNameClause(parts, columns, c.match, upper);
    EXPECT_EQ(Utf16ToUtf8(clause.c_str()), Utf16ToUtf8(c.clause));
    // Runs the clause as a real filter, so a text that matches the expectation must also be valid
    // SQL and select the right rows. The expected IDs are listed in insertion order.
    EXPECT_EQ(Ids(classes.Get(), Filter(clause.c_str(), u"ID").Get()), c.rows);
  }
}

// Gives the ID-list tests a small Rules table and a helper that runs a filter and appends the
// cursor's IDs. RULEID may be left NULL and CODE holds text, which lets the tests reach the type
// conversion and its failure.
class DictionaryIdListTest : public SqliteTest {
 protected:
  void SetUp() override {
    // The base setup comes first, so that the fixture is ready when the table is created.
    SqliteTest::SetUp();
    rules_ = CreateTable(u"Rules", MakeFields({{u"OBJECTID", kFieldTypeOID},
                                               {u"RULEID", kFieldTypeInteger},
                                               {u"CODE", kFieldTypeString, 10}}));
  }
  // The IDs of the rows `where` selects appended to `list`: the answer, and the list after.
  std::pair<HRESULT, std::string> Append(const char16_t* where, std::string list, const char16_t* column = u"RULEID") {
    InterfacePtr<IRowCursor> cursor;
    // The cursor carries only RULEID and CODE, so any other column name passed to Append cannot be
    // found in it.
    EXPECT_EQ(rules_->Search(Filter(where, u"RULEID, CODE").Get(), VARIANT_TRUE, cursor.Reset()), S_OK);
    String text(Wide(list).c_str());
    // The list is handed over by address and read back whatever the result, which lets a test see
    // whether a failed call changed it.
    const HRESULT hr = AppendIdsOfCursor(cursor.Get(), String(column), &text);
    return {hr, Utf16ToUtf8(text.c_str())};
  }

  InterfacePtr<IRowTable> rules_;
};

TEST_F(DictionaryIdListTest, IdsOfACursorAreAppendedWithCommasBetweenTheNewOnes) {
  // These rows get OBJECTID 1, 2 and 3, which the filters below use to pick RULEID 5, 6 and 9.
  for (LONG id : {5, 6, 9}) Insert(rules_.Get(), {Variant(), Variant(id)});
  Insert(rules_.Get(), {Variant(), Variant(), Variant(u"12")});  // OBJECTID 4: no RULEID
  using Answer = std::pair<HRESULT, std::string>;
  EXPECT_EQ(Append(u"OBJECTID <= 3", ""), Answer(S_OK, "5,6,9"));
  // The held "1" and the new "5" run together as 15, so a caller extending a filled list has to
  // end it with a comma first.
  EXPECT_EQ(Append(u"OBJECTID <= 2", "1"), Answer(S_OK, "15,6"));  // no comma after what the list held
  EXPECT_EQ(Append(u"OBJECTID = 3", ""), Answer(S_OK, "9"));
  // A cursor without rows is a success and leaves the list as it was.
  EXPECT_EQ(Append(u"OBJECTID > 9", "7"), Answer(S_OK, "7"));
  EXPECT_EQ(Append(u"OBJECTID = 4", "", u"CODE"), Answer(S_OK, "12"));  // converted to an integer
  // Row 3 yields a valid 9 before the NULL of row 4, yet the list stays "1": IDs reach the
  // caller's list only once the whole cursor has been read.
  EXPECT_EQ(Append(u"OBJECTID >= 3", "1"), Answer(DISP_E_TYPEMISMATCH, "1"));  // a NULL: nothing appended
  EXPECT_EQ(Append(u"OBJECTID = 1", "", u"MISSING"), Answer(kFieldNotFound, ""));
}

TEST_F(DictionaryIdListTest, DeleteInRunsOnlyOverAListOfNumbers) {
  // The new rows take OBJECTID 1 to 4, the values the deletes below refer to.
  for (LONG id : {1, 2, 3, 4}) Insert(rules_.Get(), {Variant(), Variant(id)});
  const String table(u"Rules"), column(u"OBJECTID");
  // The table doesn't exist, so S_OK is possible only because the empty list stops the call before
  // any SQL runs. The last delete names the same table with a filled list and gets kInvalidSql.
  EXPECT_EQ(DeleteRowsWithIds(workspace_.Get(), String(u"NoSuchTable"), column, String()), S_OK);  // nothing run
  EXPECT_EQ(DeleteRowsWithIds(workspace_.Get(), table, column, String(u"1,3")), S_OK);
  EXPECT_EQ(Ids(rules_.Get(), nullptr), (std::vector<LONG>{2, 4}));
  // Spliced into "IN (...)", this text would close the bracket and match every row. It is refused
  // as not being a list of numbers.
  EXPECT_EQ(DeleteRowsWithIds(workspace_.Get(), table, column, String(u"2) OR (1 = 1")), E_INVALIDARG);
  // A leading minus sign is accepted, and an ID without a row is no error: only row 4 goes. Row 2
  // remaining afterwards also shows that the refused list deleted nothing.
  EXPECT_EQ(DeleteRowsWithIds(workspace_.Get(), table, column, String(u"-1,4")), S_OK);
  EXPECT_EQ(Ids(rules_.Get(), nullptr), std::vector<LONG>{2});
  EXPECT_EQ(DeleteRowsWithIds(workspace_.Get(), String(u"NoSuchTable"), column, String(u"2")), kInvalidSql);
  PendingError();
}

// FindColumns takes the names as the sub-fields give them (Strings) or as plain column constants
// (BSTRs), in an array, a std::array, a span or a vector: every form finds the same positions, and
// a missing name stops the walk there.
TEST_F(DictionaryIdListTest, FindColumnsTakesStringsOrColumnConstantsInAnyArray) {
  static constexpr ConstantBstr kRuleId{u"RULEID"};
  static constexpr ConstantBstr kCode{u"CODE"};
  static constexpr ConstantBstr kMissing{u"MISSING"};
  InterfacePtr<IRowCursor> cursor;
  // The cursor lists CODE before RULEID, the reverse of the order the names are asked for below,
  // so positions simply counted off would be caught.
  ASSERT_EQ(rules_->Search(Filter(u"", u"CODE, RULEID").Get(), VARIANT_TRUE, cursor.Reset()), S_OK);
  LONG code = -1, ruleId = -1;
  // The expected positions come from the cursor's own lookup instead of being written as
  // constants, so the test doesn't depend on how the provider numbers columns.
  ASSERT_EQ(cursor->FindField(kCode, &code), S_OK);
  ASSERT_EQ(cursor->FindField(kRuleId, &ruleId), S_OK);
  // Ordered like the names passed in, not like the cursor's columns.
  const std::vector<LONG> found = {ruleId, code};

  const String strings[2] = {String(u"RULEID"), String(u"CODE")};
  // 99 marks a slot not yet written, so a position that FindColumns fails to store shows up in the
  // comparison.
  LONG fromStrings[2] = {99, 99};
  EXPECT_EQ(FindColumns(cursor.Get(), strings, fromStrings), S_OK);
  EXPECT_EQ(std::vector<LONG>(fromStrings, fromStrings + 2), found);
  // The output is a bare pointer in these calls, so its array needs at least as many slots as
  // there are names.
  const std::array<BSTR, 2> constants = {kRuleId, kCode};
  std::array<LONG, 2> fromConstants = {99, 99};
  EXPECT_EQ(FindColumns(cursor.Get(), constants, fromConstants.data()), S_OK);
  EXPECT_EQ(std::vector<LONG>(fromConstants.begin(), fromConstants.end()), found);
  std::vector<LONG> fromSpan(2, 99);
  EXPECT_EQ(FindColumns(cursor.Get(), std::span<const BSTR>(constants), fromSpan.data()), S_OK);
  EXPECT_EQ(fromSpan, found);

  // The missing name stands between two present ones: the first slot gets its position, the second
  // reads -1, and the third keeps 99 although CODE exists.
  const std::vector<String> withMissing = {String(u"RULEID"), String(u"MISSING"), String(u"CODE")};
  std::vector<LONG> stopped(3, 99);
  EXPECT_EQ(FindColumns(cursor.Get(), withMissing, stopped.data()), kFieldNotFound);
  EXPECT_EQ(stopped, (std::vector<LONG>{ruleId, -1, 99}));
  // With the missing name first, no position is found at all, and the slot of the present CODE
  // stays untouched. A caller must not read the slots after a failure as positions.
  const BSTR missingFirst[2] = {kMissing, kCode};
  LONG stoppedFirst[2] = {99, 99};
  EXPECT_EQ(FindColumns(cursor.Get(), missingFirst, stoppedFirst), kFieldNotFound);
  EXPECT_EQ(stoppedFirst[0], -1);
  EXPECT_EQ(stoppedFirst[1], 99);
}

}  // namespace
}  // namespace sqlite_test
