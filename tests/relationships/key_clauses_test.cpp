// The key clause builders on two stored classes of a geodatabase file: Parcels (text key PARCEL_ID,
// with a double and a date) and Owners (integer PARCEL_NO, text PARCEL_FK). Key texts from tables of
// cases; every clause that writes a literal is run against the file, with a key holding an
// apostrophe among the keys; the key look-ups through a wrapper that counts the provider's searches.
#include "relationships/key_clauses.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "com/object_base.h"
#include "test_support/dataset_forwarder.h"
#include "test_support/sqlite_fixture.h"
#include "test_support/table_forwarder.h"
#include "wendle/object_set.h"

namespace sqlite_test {
namespace {

// Stores a few rows in two tables, turns their keys into SQL text, and checks both the text and
// the rows it finds. The fixture makes both tables empty for each test, and its helpers insert a
// row, read it back and quote its key the way the look-ups expect. Literals from Literal go into
// string arrays for the look-ups, while finished clauses go through ParcelsWhereKey to the
// database. Where the number of searches matters, a recording wrapper stands between the look-up
// and the table. Output strings often start as "stale", so a builder that leaves its output
// untouched is caught.
constexpr LONG kParcelId = 1, kArea = 2, kSurveyed = 3;  // Parcels' fields
constexpr LONG kParcelNo = 1, kParcelFk = 2;             // Owners' fields
constexpr double kMarch1st2024 = 45352.0;                // an OLE date: days since 1899-12-30

// Sets the type tag by hand, because a plain double such as Variant(2.5) is what these tests store
// in AREA. 45352.0 has no fraction, so it means midnight, and its expected key text is the bare
// date 2024-03-01.
Variant Date(double days) {
  Variant value;
  value.vt = VT_DATE;
  value.date = days;
  return value;
}

// A provider table seen through a wrapper that records the where clause of every search it passes on.
class SearchRecordingTable final
    : public test_support::DatasetForwarder<test_support::TableForwarder<ComObject<IRowTable, IDataset>>> {
 public:
  // Returns the owning pointer and also hands out the concrete object, because `clauses` can't be
  // reached through IRowTable. The pointer in `wrapper` holds no count of its own, so use it only
  // while the returned table is alive.
  static InterfacePtr<IRowTable> Over(IRowTable* inner, SearchRecordingTable** wrapper) {
    *wrapper = new SearchRecordingTable(inner);
    // Attach takes over the reference the new object starts with; a plain assignment would add a
    // second one that nothing releases.
    InterfacePtr<IRowTable> table;
    table.Attach(static_cast<IRowTable*>(*wrapper));
    return table;
  }

  // Records the clause before passing the call on, so a search that then fails is still listed.
  // The filter is used unchecked and must not be null. The qualified call reaches the forwarding
  // version; unqualified, it would call this override again without end.
  HRESULT Search(IRowFilter* filter, VARIANT_BOOL recycling, IRowCursor** cursor) override {
    BSTR where = nullptr;
    filter->WhereClause(&where);
    clauses.push_back(Take(where));
    return TableForwarder::Search(filter, recycling, cursor);
  }

  // Where clauses in the order the searches came, one entry for each call, so the size is also the
  // number of searches.
  std::vector<std::u16string> clauses;

 private:
  explicit SearchRecordingTable(IRowTable* inner) : DatasetForwarder(inner) {}
};

class KeyClausesTest : public SqliteTest {
 protected:
  void SetUp() override {
    SqliteTest::SetUp();
    // The order of the fields fixes the index constants: OBJECTID is 0, so PARCEL_ID is 1, AREA 2
    // and SURVEYED 3. Insert's value lists follow the same order, so a field put in the middle
    // would shift both.
    parcels = CreateTable(u"Parcels", MakeFields({{u"OBJECTID", kFieldTypeOID},
                                                  {u"PARCEL_ID", kFieldTypeString, 40},
                                                  {u"AREA", kFieldTypeDouble},
                                                  {u"SURVEYED", kFieldTypeDate}}));
    owners = CreateTable(u"Owners", MakeFields({{u"OBJECTID", kFieldTypeOID},
                                                {u"PARCEL_NO", kFieldTypeInteger},
                                                {u"PARCEL_FK", kFieldTypeString, 40}}));
    // A fatal failure in SetUp keeps the test body from running, so the tests can use both tables
    // without checking them.
    ASSERT_TRUE(parcels && owners);
  }

  // The stored row `oid` of `table`.
  static InterfacePtr<IStoredRow> Row(IRowTable* table, LONG oid) {
    InterfacePtr<IStoredRow> row;
    // EXPECT rather than ASSERT, because ASSERT returns without a value and can't be used in a
    // function that returns one. After a failure the caller gets whatever `row` then holds.
    EXPECT_EQ(table->GetRow(oid, row.Reset()), S_OK);
    return row;
  }
  // Inserts the values by position, with an empty Variant in the OBJECTID place, then fetches the
  // row again by its new ID. The tests thus read keys as the table stored them, not as they were
  // passed in.
  InterfacePtr<IStoredRow> NewParcel(Variant key, Variant area = Variant(), Variant surveyed = Variant()) {
    return Row(parcels.Get(), Insert(parcels.Get(), {Variant(), key, area, surveyed}));
  }
  // The quoted key text of `row` at `index`, as the callers of the look-ups make their keys.
  static String Literal(IStoredRow* row, LONG index) {
    String text;
    EXPECT_EQ(KeyValueText(row, index, true, &text), S_OK);
    return text;
  }
  // The object IDs of the Parcels rows whose PARCEL_ID satisfies "PARCEL_ID <clause>".
  std::vector<LONG> ParcelsWhereKey(const String& clause) {
    // Puts the field name in front, since the builders' clauses start after it: " = 'O''Neil'" or
    // "IN ( 'a', 7 )". The extra space before "=" does no harm in SQL.
    return Ids(parcels.Get(), Filter((String(u"PARCEL_ID ") + clause).c_str()).Get());
  }

  InterfacePtr<IRowTable> parcels, owners;
};

TEST_F(KeyClausesTest, KeyTextsOfEveryValueKind) {
  auto parcel = NewParcel(Variant(u"O'Neil"), Variant(2.5), Date(kMarch1st2024));
  auto bare = NewParcel(Variant(u"abc"));  // AREA and SURVEYED NULL
  // The smallest 32-bit integer is written as a subtraction because 2147483648 doesn't fit an int,
  // so -2147483648 isn't an int literal. PARCEL_FK is left empty.
  auto owner = Row(owners.Get(), Insert(owners.Get(), {Variant(), Variant(int32_t(-2147483647 - 1)), Variant()}));
  struct Case {
    // Borrowed pointers: `parcel`, `bare` and `owner` hold the rows and must outlive the table of
    // cases.
    IStoredRow* row;
    LONG index;
    bool quote;
    HRESULT answer;
    const char16_t* text;
  } cases[] = {
      {parcel.Get(), kParcelId, true, S_OK, u"'O''Neil'"},
      {parcel.Get(), kParcelId, false, S_OK, u"O'Neil"},
      {bare.Get(), kParcelId, true, S_OK, u"'abc'"},
      {parcel.Get(), kArea, true, S_OK, u"2.5"},  // numbers are never quoted, "." in every locale
      {parcel.Get(), kArea, false, S_OK, u"2.5"},
      {parcel.Get(), kSurveyed, true, S_OK, u"2024-03-01"},
      {parcel.Get(), 0, true, S_OK, u"1"},
      {owner.Get(), 1, true, S_OK, u"-2147483648"},  // integers as decimal digits, never quoted
      {bare.Get(), kArea, true, S_FALSE, u""},
      {bare.Get(), kSurveyed, false, S_FALSE, u""},
      {parcel.Get(), 17, true, E_FAIL, u""},  // no such field
  };
  for (const Case& c : cases) {
    // Starts non-empty so that the S_FALSE and E_FAIL cases show the output is cleared, not merely
    // left alone.
    String text(u"stale");
    EXPECT_EQ(KeyValueText(c.row, c.index, c.quote, &text), c.answer) << c.index << " " << c.quote;
    EXPECT_EQ(std::u16string(text.View()), c.text) << c.index << " " << c.quote;
  }
  String unquoted;
  EXPECT_EQ(KeyValueTextUnquoted(parcel.Get(), kParcelId, &unquoted), S_OK);
  EXPECT_EQ(std::u16string(unquoted.View()), u"O'Neil");
  EXPECT_EQ(KeyValueText(nullptr, kParcelId, true, &unquoted), E_POINTER);
  EXPECT_EQ(KeyValueText(parcel.Get(), kParcelId, true, nullptr), E_POINTER);

  // The cursor's key texts: texts doubled but unquoted, with their literals; NULL has none.
  struct MapCase {
    // Differs from KeyValueText without quotes, which gives O'Neil: here the first text keeps the
    // doubled apostrophe, O''Neil, and lacks just the outer quotes that the literal adds.
    IStoredRow* row;
    LONG index;
    HRESULT answer;
    const char16_t* text;
    const char16_t* literal;
  } mapCases[] = {
      {parcel.Get(), kParcelId, S_OK, u"O''Neil", u"'O''Neil'"},
      {parcel.Get(), kArea, S_OK, u"2.5", u"2.5"},
      {bare.Get(), kArea, S_FALSE, u"", u""},
      {parcel.Get(), 17, E_FAIL, u"", u""},
  };
  for (const MapCase& c : mapCases) {
    String text(u"stale"), literal(u"stale");
    EXPECT_EQ(KeyMapText(c.row, c.index, &text, &literal), c.answer) << c.index;
    EXPECT_EQ(std::u16string(text.View()), c.text) << c.index;
    EXPECT_EQ(std::u16string(literal.View()), c.literal) << c.index;
  }
}

TEST_F(KeyClausesTest, AFieldTheRowDoesNotCarryHasNoKeyText) {
  NewParcel(Variant(u"abc"));
  InterfacePtr<IRowCursor> cursor;
  // Asks for OBJECTID alone, so the row comes back without its PARCEL_ID although "abc" is stored
  // there.
  ASSERT_EQ(parcels->Search(Filter(u"", u"OBJECTID").Get(), VARIANT_FALSE, cursor.Reset()), S_OK);
  InterfacePtr<IStoredRow> row;
  ASSERT_EQ(cursor->NextRow(row.Reset()), S_OK);
  Variant value;
  ASSERT_EQ(row->GetValue(kParcelId, &value), S_OK);
  ASSERT_EQ(value.vt, VT_EMPTY) << "a field not fetched";
  String text(u"stale");
  // A field that was not fetched is an error, whereas a stored NULL answers S_FALSE. Treating the
  // two alike would pass off a row with a key as one without.
  EXPECT_EQ(KeyValueText(row.Get(), kParcelId, true, &text), E_FAIL);
  EXPECT_TRUE(text.IsEmpty());
}

TEST_F(KeyClausesTest, EqualsClauseFindsTheKeyWithAnApostrophe) {
  // The second parcel, "O", is the part of the key before the apostrophe; it must not turn up in
  // the result. The third has no key and serves the S_FALSE case below.
  auto oneil = NewParcel(Variant(u"O'Neil"));
  NewParcel(Variant(u"O"));
  auto unkeyed = NewParcel(Variant());
  String clause;
  ASSERT_EQ(KeyEqualsClause(oneil.Get(), kParcelId, &clause), S_OK);
  EXPECT_EQ(std::u16string(clause.View()), u" = 'O''Neil'");
  LONG oid = -1;
  ASSERT_EQ(oneil->OID(&oid), S_OK);
  EXPECT_EQ(ParcelsWhereKey(clause), std::vector<LONG>{oid});

  clause = u"stale";
  EXPECT_EQ(KeyEqualsClause(unkeyed.Get(), kParcelId, &clause), S_FALSE);
  EXPECT_TRUE(clause.IsEmpty());
  EXPECT_EQ(KeyEqualsClause(oneil.Get(), 17, &clause), E_FAIL);
  EXPECT_TRUE(clause.IsEmpty());
}

TEST_F(KeyClausesTest, InListClauseListsTheKnownKeysInSetOrder) {
  auto a = NewParcel(Variant(u"a"));
  auto quoted = NewParcel(Variant(u"b'c"));
  auto unkeyed = NewParcel(Variant());
  NewParcel(Variant(u"d"));
  // An Owners row in the same set: the index 1 is applied to whichever table a row belongs to, so
  // here it reads PARCEL_NO and adds an unquoted 7.
  auto owner = Row(owners.Get(), Insert(owners.Get(), {Variant(), Variant(7), Variant(u"a")}));
  auto objects = Create<IObjectSet>(CLSID_ObjectSet);
  for (IUnknown* object : std::initializer_list<IUnknown*>{a.Get(), unkeyed.Get(), owner.Get(), quoted.Get()})
    ASSERT_EQ(objects->Add(object), S_OK);
  // The set now holds a reference to itself and could never reach a count of zero, which is why
  // RemoveAll is called on it below.
  ASSERT_EQ(objects->Add(objects.Get()), S_OK);  // no stored row: left out
  // Moves the set's position past its first member. A builder that went on from there would lose
  // 'a' from the list. Next hands out a reference, so it is released here.
  IUnknown* walked = nullptr;
  ASSERT_EQ(objects->Next(&walked), S_OK);  // the clause walks the set from its start all the same
  walked->Release();

  String clause;
  ASSERT_EQ(KeyInListClause(objects.Get(), kParcelId, &clause), S_OK);
  // The row without a key leaves no gap or spare comma, and the others keep the order in which
  // they were added.
  EXPECT_EQ(std::u16string(clause.View()), u"IN ( 'a', 7, 'b''c' )");
  LONG idA = -1, idQuoted = -1;
  ASSERT_EQ(a->OID(&idA), S_OK);
  ASSERT_EQ(quoted->OID(&idQuoted), S_OK);
  EXPECT_EQ(ParcelsWhereKey(clause), (std::vector<LONG>{idA, idQuoted}));
  objects->RemoveAll();  // the set held itself

  auto nulls = Create<IObjectSet>(CLSID_ObjectSet);
  ASSERT_EQ(nulls->Add(unkeyed.Get()), S_OK);
  // With no known key the answer is S_FALSE, yet the text is still an empty list, "IN (  )".
  // Callers must therefore test the return value and not whether the clause is empty.
  EXPECT_EQ(KeyInListClause(nulls.Get(), kParcelId, &clause), S_FALSE);
  EXPECT_EQ(std::u16string(clause.View()), u"IN (  )");
  ASSERT_EQ(nulls->RemoveAll(), S_OK);
  EXPECT_EQ(KeyInListClause(nulls.Get(), kParcelId, &clause), S_FALSE);
  EXPECT_EQ(KeyInListClause(nullptr, kParcelId, &clause), E_POINTER);
}

TEST_F(KeyClausesTest, SearchByObjectIdsReadsTheGivenRows) {
  std::vector<LONG> ids;
  for (const char16_t* key : {u"a", u"b", u"c", u"d"}) {
    LONG oid = -1;
    ASSERT_EQ(NewParcel(Variant(key))->OID(&oid), S_OK);
    ids.push_back(oid);
  }
  // The fourth and second IDs, deliberately not in ascending order. The keys found are gathered in
  // a std::set, so the test doesn't depend on the order in which the cursor returns rows.
  const std::vector<LONG> wanted{ids[3], ids[1]};
  InterfacePtr<IRowCursor> cursor;
  ASSERT_EQ(SearchByObjectIds(parcels.Get(), wanted, Filter(u"", u"OBJECTID , PARCEL_ID").Get(), cursor.Reset()),
            S_OK);
  std::set<std::u16string> keys;
  InterfacePtr<IStoredRow> row;
  while (cursor->NextRow(row.Reset()) == S_OK) keys.insert(std::u16string(Literal(row.Get(), kParcelId).View()));
  EXPECT_EQ(keys, (std::set<std::u16string>{u"'b'", u"'d'"}));

  // An empty ID list gives a cursor that is at its end at once, not one over the whole table, and
  // a null filter is accepted.
  ASSERT_EQ(SearchByObjectIds(parcels.Get(), {}, nullptr, cursor.Reset()), S_OK);
  EXPECT_EQ(cursor->NextRow(row.Reset()), S_FALSE);
  EXPECT_EQ(SearchByObjectIds(parcels.Get(), wanted, nullptr, nullptr), E_POINTER);
}

// The members of an ID set, ascending.
std::vector<LONG> Members(IObjectIdSet* set) {
  std::vector<LONG> members;
  set->Reset();
  // Stops at the first answer other than S_OK, so a failing Next looks the same as the end of the
  // set.
  for (LONG id = 0; set->Next(&id) == S_OK;) members.push_back(id);
  return members;
}

TEST_F(KeyClausesTest, ObjectIdsForKeysSearchesThirtyKeysAtATime) {
  StringArray keys;
  std::vector<LONG> expected;
  for (int i = 0; i < 31; ++i) {
    // 31 keys are one more than a batch holds. The key with the apostrophe comes last, at i = 30,
    // so it lands alone in the second search.
    const std::u16string key = i == 30 ? u"O'Neil" : u"P" + Wide(std::to_string(i));
    auto parcel = NewParcel(Variant(key.c_str()));
    keys.Add(Literal(parcel.Get(), kParcelId));
    LONG oid = -1;
    ASSERT_EQ(parcel->OID(&oid), S_OK);
    expected.push_back(oid);
  }
  NewParcel(Variant(u"unasked"));
  SearchRecordingTable* recorder = nullptr;
  auto table = SearchRecordingTable::Over(parcels.Get(), &recorder);

  InterfacePtr<IObjectIdSet> ids;
  ASSERT_EQ(ObjectIdsForKeys(table.Get(), String(u"PARCEL_ID"), keys, ids.Reset()), S_OK);
  EXPECT_EQ(Members(ids.Get()), expected);
  ASSERT_EQ(recorder->clauses.size(), 2u);
  EXPECT_EQ(recorder->clauses[1], u"\"PARCEL_ID\" IN ( 'O''Neil' )");
  // Thirty keys are parted by 29 commas. Counting them works because none of the keys P0 to P29
  // contains a comma.
  EXPECT_EQ(std::count(recorder->clauses[0].begin(), recorder->clauses[0].end(), u','), 29);
}

TEST_F(KeyClausesTest, KeysOfTheObjectIdFieldAreTheIds) {
  SearchRecordingTable* recorder = nullptr;
  auto table = SearchRecordingTable::Over(parcels.Get(), &recorder);
  StringArray keys;
  keys.Add(String(u"12"));
  keys.Add(String(u"3"));
  InterfacePtr<IObjectIdSet> ids;
  // The field name is given in lower case but still matches OBJECTID. The key texts "12" and "3"
  // are turned into numbers, so the set yields 3 before 12.
  ASSERT_EQ(ObjectIdsForKeys(table.Get(), String(u"objectid"), keys, ids.Reset()), S_OK);
  EXPECT_EQ(Members(ids.Get()), (std::vector<LONG>{3, 12}));

  StringHash<LONG> map;
  ASSERT_EQ(KeyObjectIdMap(table.Get(), String(u"OBJECTID"), keys, map), S_OK);
  ASSERT_TRUE(map.Find(u"12"));
  EXPECT_EQ(*map.Find(u"12"), 12);
  EXPECT_TRUE(recorder->clauses.empty()) << "nothing is searched";
}

TEST_F(KeyClausesTest, KeyObjectIdMapFilesRowsUnderTheirQuotedKeys) {
  LONG first = -1, later = -1, oneil = -1;
  ASSERT_EQ(NewParcel(Variant(u"twin"))->OID(&first), S_OK);
  ASSERT_EQ(NewParcel(Variant(u"O'Neil"))->OID(&oneil), S_OK);
  ASSERT_EQ(NewParcel(Variant(u"twin"))->OID(&later), S_OK);
  NewParcel(Variant(u"Twin"));  // keys compare exactly: not asked for
  StringArray keys;
  // The keys are passed already quoted, and the map is later asked with the same quoted text; a
  // bare twin would not be the key it was filed under.
  keys.Add(String(u"'twin'"));
  keys.Add(String(u"'O''Neil'"));
  StringHash<LONG> map;
  ASSERT_EQ(KeyObjectIdMap(parcels.Get(), String(u"PARCEL_ID"), keys, map), S_OK);
  // Find gives null for a missing key, so this must stop the test before the results are
  // dereferenced.
  ASSERT_TRUE(map.Find(u"'twin'") && map.Find(u"'O''Neil'"));
  // Two rows share the key, but the map holds one ID for it, so the earlier row's ID is replaced.
  EXPECT_EQ(*map.Find(u"'twin'"), std::max(first, later)) << "the later row wins";
  EXPECT_EQ(*map.Find(u"'O''Neil'"), oneil);
  EXPECT_FALSE(map.Find(u"'Twin'"));
}

TEST_F(KeyClausesTest, FailingSearchesAnswerEFail) {
  StringArray keys;
  keys.Add(String(u"'a'"));
  InterfacePtr<IObjectIdSet> ids;
  // The unknown field makes the search itself fail. The look-up answers E_FAIL and leaves no ID
  // set behind, so a caller can't mistake the failure for an empty result.
  EXPECT_EQ(ObjectIdsForKeys(parcels.Get(), String(u"NO_SUCH_FIELD"), keys, ids.Reset()), E_FAIL);
  EXPECT_FALSE(ids);
  StringHash<LONG> map;
  EXPECT_EQ(KeyObjectIdMap(parcels.Get(), String(u"NO_SUCH_FIELD"), keys, map), E_FAIL);
  EXPECT_EQ(ObjectIdsForKeys(nullptr, String(u"PARCEL_ID"), keys, ids.Reset()), E_POINTER);
}

}  // namespace
}  // namespace sqlite_test
