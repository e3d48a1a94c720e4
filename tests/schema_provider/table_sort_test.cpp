// TableSort over the SQLite provider: the sorted IDs and rows are checked against a model (the same
// rows in memory, ordered with std::stable_sort by the same keys), for several key lists, directions,
// case sensitivity, sort characters and nulls, and for tables, filters, cursors and selections.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "cursor_walks.h"
#include "forwarding_table.h"
#include "interfaces/idsets.h"
#include "interfaces/selections.h"
#include "interfaces/sorting.h"
#include "system/text.h"
#include "test_support/sqlite_fixture.h"
#include "wendle/cancel_tracker.h"

namespace {

using namespace sqlite_test;
using schema_test::ForwardingTable;
using schema_test::WalkIds;
using schema_test::WalkRows;

// Both text fields are declared with this length and CompareText cuts at it. The longest text Fill
// stores is u"zzzzzz", exactly six characters, so a whole-field comparison loses nothing.
constexpr LONG kTextLength = 6;

// One stored row as the model keeps it.
struct ModelRow {
  // Stays -1 until Fill copies in the ID that the insert returned.
  LONG id = -1;
  // An empty optional stands for a stored null, which is kept apart from u"" here even though the
  // comparisons below treat the two alike.
  std::optional<std::u16string> name, city;
  std::optional<LONG> pop;
  std::optional<double> area;
};

// One key of a model sort; characters 0 compares the whole field.
struct ModelKey {
  // Matched by exact spelling in CompareKey; a name it does not list is compared by ID.
  std::u16string field;
  bool ascending = true;
  bool caseSensitive = false;
  LONG characters = 0;
};

// Reduces a comparison to -1, 0 or 1, so Sign(2, 5) is 0 - 1 = -1. It avoids the overflow a plain
// subtraction could have.
int Sign(auto a, auto b) { return (a > b) - (a < b); }

// A null compares as the empty text, so a null and a stored u"" tie on this key and the next key
// decides between them.
int CompareText(const std::optional<std::u16string>& a, const std::optional<std::u16string>& b, const ModelKey& key) {
  // Clamps the length: 0 and 9 both give the full six characters, while 2 gives two, which makes
  // u"abc" and u"abd" equal.
  const size_t length = key.characters > 0 && key.characters < kTextLength ? size_t(key.characters) : kTextLength;
  const std::u16string left = a.value_or(u"").substr(0, length), right = b.value_or(u"").substr(0, length);
  return key.caseSensitive ? Sign(left.compare(right), 0) : Sign(CompareNoCase(left, right), 0);
}

// Null numbers count as 0, so a null POP ties with a stored 0 and falls between -1 and 1. The last
// line handles OBJECTID.
int CompareKey(const ModelRow& a, const ModelRow& b, const ModelKey& key) {
  if (key.field == u"NAME") return CompareText(a.name, b.name, key);
  if (key.field == u"CITY") return CompareText(a.city, b.city, key);
  if (key.field == u"POP") return Sign(a.pop.value_or(0), b.pop.value_or(0));
  if (key.field == u"AREA") return Sign(a.area.value_or(0.0), b.area.value_or(0.0));
  return Sign(a.id, b.id);
}

// The IDs of `rows` ordered by `keys`, then by ascending ID unless the keys name OBJECTID.
std::vector<LONG> ModelOrder(std::vector<ModelRow> rows, std::vector<ModelKey> keys) {
  // IDs are unique, so this last key leaves no ties and the expected order is fully determined. If
  // the caller already names OBJECTID, keys listed after it can no longer change anything.
  if (std::none_of(keys.begin(), keys.end(), [](const ModelKey& k) { return k.field == u"OBJECTID"; }))
    keys.push_back({u"OBJECTID"});
  // The first key on which the rows differ decides, and a descending key only flips the test. Rows
  // equal on every key must return false both ways, because std::stable_sort requires a strict
  // weak ordering.
  std::stable_sort(rows.begin(), rows.end(), [&](const ModelRow& a, const ModelRow& b) {
    for (const ModelKey& key : keys)
      if (const int order = CompareKey(a, b, key)) return key.ascending ? order < 0 : order > 0;
    return false;
  });
  std::vector<LONG> ids;
  for (const ModelRow& row : rows) ids.push_back(row.id);
  return ids;
}

// Each test fills Towns, sorts it through a sorter, and compares the result with ModelOrder over
// rows_. rows_ mirrors what Fill inserted, so a test that deletes rows has to adjust its
// expectation itself.
class TableSortTest : public SqliteTest {
 protected:
  void SetUp() override {
    SqliteTest::SetUp();
    // The field order matters: Fill writes by position, with OBJECTID at 0 and the four value
    // fields at 1 to 4.
    table_ = CreateTable(u"Towns", MakeFields({{u"OBJECTID", kFieldTypeOID},
                                               {u"NAME", kFieldTypeString, kTextLength},
                                               {u"CITY", kFieldTypeString, kTextLength},
                                               {u"POP", kFieldTypeInteger},
                                               {u"AREA", kFieldTypeDouble}}));
    ASSERT_TRUE(table_);
  }

  // `count` rows of random values from a fixed seed: short texts that differ in case and share
  // prefixes, small numbers, and nulls in every field.
  void Fill(int count) {
    static const char16_t* const texts[] = {u"",  u"a", u"A",  u"ab", u"Ab", u"aB", u"abc",    u"abd",
                                            u"b", u"B", u"ba", u"Bb", u"z",  u"Zz", u"zzzzzz", u"\u00e9t\u00e9"};
    // The output of std::mt19937 for a given seed is fixed by the standard, while the library
    // distributions may differ between implementations. Taking the remainder therefore gives the
    // same rows everywhere. Adding or removing a pick shifts every value after it.
    std::mt19937 random(20240611);
    auto pick = [&](int n) { return int(random() % unsigned(n)); };
    InterfacePtr<IRowValues> buffer;
    InterfacePtr<IRowCursor> cursor;
    ASSERT_EQ(table_->CreateRowBuffer(buffer.Reset()), S_OK);
    ASSERT_EQ(table_->Insert(VARIANT_TRUE, cursor.Reset()), S_OK);
    for (int i = 0; i < count; ++i) {
      ModelRow row;
      // pick(8) is 0 about once in eight, and that leaves the field null.
      if (pick(8)) row.name = texts[pick(std::size(texts))];
      if (pick(8)) row.city = texts[pick(std::size(texts))];
      // pick(11) is 0 to 10, so POP runs from -5 to 5. The narrow range forces many ties, which is
      // what exercises the later keys.
      if (pick(8)) row.pop = pick(11) - 5;
      // Gives multiples of 0.75 from -3.0 to 3.0. Binary floating point holds these exactly, so
      // the stored and the model values compare equal without a tolerance.
      if (pick(8)) row.area = (pick(9) - 4) * 0.75;
      // A missing text comes back as an empty Variant, which the write loop below turns into
      // VT_NULL.
      auto text = [](const std::optional<std::u16string>& t) {
        return t ? Variant(std::u16string_view(*t)) : Variant();
      };
      Variant null;
      null.vt = VT_NULL;
      const Variant values[] = {text(row.name), text(row.city), row.pop ? Variant(*row.pop) : null,
                                row.area ? Variant(*row.area) : null};
      // Starts at 1 because field 0 is the ID, which the insert assigns; values therefore sits one
      // position lower than the field index.
      for (LONG field = 1; field <= 4; ++field) {
        const Variant& value = values[field - 1];
        // One buffer serves all rows, so nulls are written explicitly instead of being skipped.
        ASSERT_EQ(buffer->PutValue(field, value.vt == VT_EMPTY ? null : value), S_OK);
      }
      Variant id;
      ASSERT_EQ(cursor->InsertRow(buffer.Get(), &id), S_OK);
      // The row joins rows_ only after its insert succeeded, with the ID the table gave it.
      row.id = id.lVal;
      rows_.push_back(row);
    }
    ASSERT_EQ(cursor->Flush(), S_OK);
  }

  // A sorter over `table` (null: the fixture's) by `fields`, with the per-field settings of `keys`.
  InterfacePtr<IRowSorter> Sorter(const char16_t* fields, const std::vector<ModelKey>& keys,
                                  IRowTable* table = nullptr) {
    // The checks here are EXPECT and not ASSERT, because the fatal forms of GoogleTest can only be
    // used in functions returning void.
    auto sorter = Create<IRowSorter>(CLSID_TableSort);
    EXPECT_EQ(sorter->SetTable(table ? table : table_.Get()), S_OK);
    EXPECT_EQ(sorter->SetSortFields(BString(fields)), S_OK);
    // keys supplies settings only; which fields are sorted, and in what order, comes from fields
    // alone. An empty keys leaves the sorter at its defaults.
    for (const ModelKey& key : keys) {
      const BString name(key.field.c_str());
      EXPECT_EQ(sorter->SetAscending(name, key.ascending ? VARIANT_TRUE : VARIANT_FALSE), S_OK);
      EXPECT_EQ(sorter->SetCaseSensitive(name, key.caseSensitive ? VARIANT_TRUE : VARIANT_FALSE), S_OK);
      // A length of 0 is not passed on, which leaves the sorter comparing the whole field.
      if (key.characters) {
        EXPECT_EQ(sorter->SetSortCharacters(name, key.characters), S_OK);
      }
    }
    return sorter;
  }

  // Returns an empty list if no enumerator came back. A sorter without a result also gives an
  // empty list, but with S_OK, so callers that care must check for the failure separately.
  static std::vector<LONG> SortedIds(IRowSorter* sorter) {
    InterfacePtr<IObjectIdEnumerator> ids;
    EXPECT_EQ(sorter->GetSortedIds(ids.Reset()), S_OK);
    return ids ? WalkIds(ids.Get()) : std::vector<LONG>();
  }

  // Keeps insertion order. The plain function pointer accepts only lambdas that capture nothing.
  std::vector<ModelRow> RowsWhere(bool (*keep)(const ModelRow&)) const {
    std::vector<ModelRow> kept;
    std::copy_if(rows_.begin(), rows_.end(), std::back_inserter(kept), keep);
    return kept;
  }

  InterfacePtr<IRowTable> table_;
  std::vector<ModelRow> rows_;
};

TEST_F(TableSortTest, SortsLikeTheModelForEveryKeyListDirectionCaseAndLength) {
  Fill(260);
  struct Case {
    const char16_t* fields;
    std::vector<ModelKey> keys;
  };
  // The field lists also vary the spacing around commas. A length of 9 exceeds the field and must
  // act like the whole field, NAME after OBJECTID can have no effect, and an empty list means ID
  // order.
  const Case cases[] = {
      {u"NAME, CITY", {{u"NAME"}, {u"CITY"}}},
      {u"NAME,CITY", {{u"NAME", false, true}, {u"CITY"}}},
      {u"  POP ,AREA ", {{u"POP", false}, {u"AREA"}}},
      {u"AREA, NAME", {{u"AREA"}, {u"NAME", true, true}}},
      {u"NAME, POP", {{u"NAME", true, false, 1}, {u"POP", false}}},
      {u"CITY, NAME", {{u"CITY", false, true, 2}, {u"NAME", true, false, 9}}},
      {u"CITY, OBJECTID, NAME", {{u"CITY"}, {u"OBJECTID", false}, {u"NAME"}}},
      {u"", {}},
      // More keys than the table has fields: each key has a slot of its own.
      {u"NAME, NAME, CITY, CITY, POP, AREA, POP, NAME",
       {{u"NAME"}, {u"NAME"}, {u"CITY"}, {u"CITY"}, {u"POP"}, {u"AREA"}, {u"POP"}, {u"NAME"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.fields));
    auto sorter = Sorter(c.fields, c.keys);
    ASSERT_EQ(sorter->Sort(nullptr), S_OK) << Utf16ToUtf8(PendingError());
    // The model gets the keys and not the field string, so the two columns of a case must name the
    // same fields in the same order.
    const std::vector<LONG> expected = ModelOrder(rows_, c.keys);
    EXPECT_EQ(SortedIds(sorter.Get()), expected);
    // The same result is read a second time as rows, since the ID enumerator and the row cursor
    // are separate ways out of the sorter.
    InterfacePtr<IRowCursor> rows;
    ASSERT_EQ(sorter->GetSortedRows(rows.Reset()), S_OK);
    EXPECT_EQ(WalkRows(rows.Get()), expected);
  }
}

TEST_F(TableSortTest, FiltersCursorsAndSelectionsGiveTheRowsTheySortAndLaterSortsShowThrough) {
  Fill(120);
  const std::vector<ModelKey> keys = {{u"CITY", false}, {u"POP"}};
  // SQL drops nulls from POP > 0 because a comparison with null is not true. The model drops them
  // because it reads null as 0, so both keep the same rows.
  const std::vector<LONG> expected =
      ModelOrder(RowsWhere([](const ModelRow& r) { return r.pop.value_or(0) > 0; }), keys);

  auto sorter = Sorter(u"CITY, POP", keys);
  ASSERT_EQ(sorter->SetQueryFilter(Filter(u"POP > 0").Get()), S_OK);
  ASSERT_EQ(sorter->Sort(nullptr), S_OK);
  EXPECT_EQ(SortedIds(sorter.Get()), expected);

  // An open cursor: its rows are sorted, the stored filter plays no part.
  InterfacePtr<IRowCursor> cursor;
  ASSERT_EQ(table_->Search(Filter(u"POP > 0").Get(), VARIANT_TRUE, cursor.Reset()), S_OK);
  auto fromCursor = Sorter(u"CITY, POP", keys);
  ASSERT_EQ(fromCursor->SetCursor(cursor.Get()), S_OK);
  // This filter is the opposite of the cursor's, so applying it by mistake would leave no rows and
  // the comparison would fail.
  ASSERT_EQ(fromCursor->SetQueryFilter(Filter(u"POP < 0").Get()), S_OK);
  ASSERT_EQ(fromCursor->Sort(nullptr), S_OK);
  EXPECT_EQ(SortedIds(fromCursor.Get()), expected);

  // A selection set: only its rows, whatever form it keeps them in; its table becomes the table.
  for (const CLSID* selectionClass : {&CLSID_FileSelection, &CLSID_Selection}) {
    auto control = Create<ISelectionSetControl>(*selectionClass);
    ASSERT_EQ(control->InitFromFilter(table_.Get(), Filter(u"POP > 0").Get(), kSelectionTypeIds, kSelectionOptionAll,
                                      workspace_.Get()),
              S_OK);
    auto fromSelection = Sorter(u"CITY, POP", keys);
    // Clears the table that Sorter set, so the table returned by GetTable below can only have come
    // from the selection.
    ASSERT_EQ(fromSelection->SetTable(nullptr), S_OK);
    ASSERT_EQ(fromSelection->SetSelectionSet(As<IObjectIdSelection>(control).Get()), S_OK);
    ASSERT_EQ(fromSelection->Sort(nullptr), S_OK) << Utf16ToUtf8(PendingError());
    EXPECT_EQ(SortedIds(fromSelection.Get()), expected);
    InterfacePtr<IRowTable> table;
    ASSERT_EQ(fromSelection->GetTable(table.Reset()), S_OK);
    EXPECT_TRUE(table.EqualIdentity(table_));
    InterfacePtr<IObjectIdSelection> held;
    ASSERT_EQ(fromSelection->GetSelectionSet(held.Reset()), S_OK);
    EXPECT_TRUE(held.EqualIdentity(control));
    ASSERT_EQ(fromSelection->SetCursor(cursor.Get()), S_OK);  // a cursor replaces the selection
    EXPECT_EQ(fromSelection->GetSelectionSet(held.Reset()), E_FAIL);
  }

  // An enumerator made before a later sort reads the new result up to its own count.
  InterfacePtr<IObjectIdEnumerator> early;
  ASSERT_EQ(sorter->GetSortedIds(early.Reset()), S_OK);
  ASSERT_EQ(sorter->SetQueryFilter(nullptr), S_OK);
  ASSERT_EQ(sorter->Sort(nullptr), S_OK);
  // The later sort covers all rows, but the early enumerator was made when only the filtered rows
  // counted. It should therefore give the first expected.size() IDs of the full order.
  std::vector<LONG> all = ModelOrder(rows_, keys);
  all.resize(expected.size());
  EXPECT_EQ(WalkIds(early.Get()), all);
  // Rewinding must not pick up the larger count of the new result.
  ASSERT_EQ(early->Reset(), S_OK);
  EXPECT_EQ(WalkIds(early.Get()).size(), expected.size());
}

TEST_F(TableSortTest, DescendingAndCaseSettingsStayWithTheirFieldAndTheIdKeyStaysAscending) {
  Fill(80);
  auto sorter = Sorter(u"NAME", {{u"NAME", false}});
  ASSERT_EQ(sorter->SetCaseSensitive(BString(u"NAME"), VARIANT_TRUE), S_OK);
  ASSERT_EQ(sorter->Sort(nullptr), S_OK);
  // Rows with equal names are expected in ascending ID order although NAME descends, because
  // ModelOrder appends an ascending ID key.
  EXPECT_EQ(SortedIds(sorter.Get()), ModelOrder(rows_, {{u"NAME", false, true}}));
  // A later sort by other fields sorts them ascending; NAME keeps its settings, matched exactly.
  ASSERT_EQ(sorter->SetSortFields(BString(u"CITY, NAME")), S_OK);
  ASSERT_EQ(sorter->Sort(nullptr), S_OK);
  EXPECT_EQ(SortedIds(sorter.Get()), ModelOrder(rows_, {{u"CITY"}, {u"NAME", false, true}}));
  // The lower-case name still finds the field. The expected order is ascending again but still
  // case-sensitive, so only the direction depends on the exact spelling.
  ASSERT_EQ(sorter->SetSortFields(BString(u"name")), S_OK);
  ASSERT_EQ(sorter->Sort(nullptr), S_OK);
  EXPECT_EQ(SortedIds(sorter.Get()), ModelOrder(rows_, {{u"NAME", true, true}}));
}

// A comparer that orders POP backwards and leaves every other key to the sorter.
class BackwardPop : public ComObject<IRowValueComparer> {
 public:
  explicit BackwardPop(LONG popIndex) : ComObjectOn(nullptr), popIndex_(popIndex) {}
  // The result arrives preset to 2, outside the -1 to 1 of an answer. Leaving it untouched and
  // returning S_OK hands the key back to the sorter.
  HRESULT Compare(VARIANT first, VARIANT second, LONG fieldIndex, LONG keyPosition, LONG* result) override {
    EXPECT_EQ(*result, 2);
    if (fieldIndex != popIndex_) return S_OK;
    // Fill leaves some POP values null, and those must arrive as VT_I4 too. The swapped arguments
    // reverse the order: for 2 against 5 the result is Sign(5, 2) = 1, which puts 2 after 5.
    EXPECT_EQ(first.vt, VT_I4);
    positions.push_back(keyPosition);
    *result = Sign(second.lVal, first.lVal);
    return S_OK;
  }
  // Records the key position of each POP comparison, so the test can prove that the comparer was
  // really asked.
  std::vector<LONG> positions;

 private:
  LONG popIndex_;
};

TEST_F(TableSortTest, ACallerComparerDecidesTheKeysItAnswers) {
  Fill(60);
  auto sorter = Sorter(u"NAME, POP", {});
  LONG popIndex = -1;
  ASSERT_EQ(table_->FindField(BString(u"POP"), &popIndex), S_OK);
  auto* comparer = new BackwardPop(popIndex);
  InterfacePtr<IRowValueComparer> held;
  // held takes over the object's first reference, so the raw pointer stays usable for reading
  // positions whatever the sorter holds.
  held.Attach(comparer);
  ASSERT_EQ(sorter->SetComparer(comparer), S_OK);
  ASSERT_EQ(sorter->Sort(nullptr), S_OK);
  EXPECT_EQ(SortedIds(sorter.Get()), ModelOrder(rows_, {{u"NAME"}, {u"POP", false}}));
  ASSERT_FALSE(comparer->positions.empty());
  // Positions count from 0 in the field list, so in "NAME, POP" the POP key is 1.
  EXPECT_TRUE(std::all_of(comparer->positions.begin(), comparer->positions.end(), [](LONG p) { return p == 1; }));
  ASSERT_EQ(sorter->SetComparer(nullptr), S_OK);
  ASSERT_EQ(sorter->Sort(nullptr), S_OK);
  EXPECT_EQ(SortedIds(sorter.Get()), ModelOrder(rows_, {{u"NAME"}, {u"POP"}}));
}

TEST_F(TableSortTest, FailuresLeaveNoResultAndSayWhy) {
  Fill(10);
  auto sorter = Create<IRowSorter>(CLSID_TableSort);
  EXPECT_EQ(sorter->Sort(nullptr), E_FAIL);
  InterfacePtr<IRowTable> none;
  EXPECT_EQ(sorter->GetTable(none.Reset()), E_FAIL);
  InterfacePtr<IObjectIdSelection> noSelection;
  EXPECT_EQ(sorter->GetSelectionSet(noSelection.Reset()), E_FAIL);
  InterfacePtr<IRowCursor> rows;
  EXPECT_EQ(sorter->GetSortedRows(rows.Reset()), E_FAIL);
  // The null output pointer is reported as E_POINTER even though there is no result to read yet.
  EXPECT_EQ(sorter->GetIdByIndex(0, nullptr), E_POINTER);

  ASSERT_EQ(sorter->SetTable(table_.Get()), S_OK);
  ASSERT_EQ(sorter->Sort(nullptr), S_OK);
  LONG id = 0;
  // Ten rows give the indexes 0 to 9. Index 10 fails and also sets the output to -1, so no earlier
  // ID is left behind.
  EXPECT_EQ(sorter->GetIdByIndex(9, &id), S_OK);
  EXPECT_EQ(sorter->GetIdByIndex(10, &id), E_FAIL);
  EXPECT_EQ(id, -1);
  EXPECT_EQ(sorter->GetIdByIndex(-1, &id), E_FAIL);

  ASSERT_EQ(sorter->SetSortFields(BString(u"NAME, TOWN")), S_OK);
  // Takes any earlier error text first, so the text searched below comes from this sort.
  PendingError();
  EXPECT_EQ(sorter->Sort(nullptr), E_FAIL);
  EXPECT_NE(PendingError().find(u"TOWN"), std::u16string::npos);
  // The earlier sort had ten IDs; a failed sort must discard them and not leave the old order
  // readable.
  EXPECT_EQ(sorter->GetIdByIndex(0, &id), E_FAIL);
  EXPECT_TRUE(SortedIds(sorter.Get()).empty());
  // An empty name between commas is an error, unlike a wholly empty list, which sorts by ID.
  ASSERT_EQ(sorter->SetSortFields(BString(u"NAME,,CITY")), S_OK);
  EXPECT_EQ(sorter->Sort(nullptr), E_FAIL);

  // Text keys longer than a record may hold are refused until fewer characters count.
  auto wide = CreateTable(u"Notes", MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"BODY", kFieldTypeString, 1 << 20}}));
  // The stored text is a single character, so the refusal below depends on the declared length of
  // 1,048,576 and not on the data.
  Insert(wide.Get(), {Variant(), Variant(u"x")});
  ASSERT_EQ(sorter->SetTable(wide.Get()), S_OK);
  ASSERT_EQ(sorter->SetSortFields(BString(u"BODY")), S_OK);
  EXPECT_EQ(sorter->Sort(nullptr), E_FAIL);
  ASSERT_EQ(sorter->SetSortCharacters(BString(u"BODY"), 100), S_OK);
  EXPECT_EQ(sorter->Sort(nullptr), S_OK);
}

TEST_F(TableSortTest, ATrackerStopsTheSortAndSeesItsProgressRangeRestored) {
  Fill(250);
  auto sorter = Sorter(u"POP", {});
  auto* progress = StepProgress::Create();
  auto* tracker = CancelTracker::Create();
  tracker->SetProgress(progress);
  // The tracker keeps the progress object alive from here on, so progress may be used only while
  // held keeps the tracker.
  progress->Release();
  InterfacePtr<ICancelTracker> held;
  held.Attach(tracker);

  // With 0 allowed calls the sort must stop at its first check, hence the single call expected
  // below.
  tracker->StopAfter(0);
  EXPECT_EQ(sorter->Sort(tracker), E_ABORT);
  EXPECT_EQ(tracker->Calls(), 1);
  LONG id = 0;
  EXPECT_EQ(sorter->GetIdByIndex(0, &id), E_FAIL);
  // The first pair is the range the sort sets, the second is the one it puts back even though it
  // was aborted.
  const std::vector<std::pair<LONG, LONG>> ranges = {{0, 2}, {0, 100}};
  EXPECT_EQ(progress->History(), ranges);

  tracker->StopAfter(-1);
  EXPECT_EQ(sorter->Sort(tracker), S_OK);
  // The 250 is the row count passed to Fill, so the two numbers have to change together.
  EXPECT_EQ(tracker->Calls(), 1 + 250);
  EXPECT_EQ(SortedIds(sorter.Get()), ModelOrder(rows_, {{u"POP"}}));
}

TEST_F(TableSortTest, SortedRowsSkipDeletedRowsAndFetchByIdListsWhereTheWorkspaceAsks) {
  Fill(330);
  const std::vector<LONG> expected = ModelOrder(rows_, {{u"AREA"}});
  auto sorter = Sorter(u"AREA", {});
  ASSERT_EQ(sorter->Sort(nullptr), S_OK);
  InterfacePtr<IRowCursor> rows;
  ASSERT_EQ(sorter->GetSortedRows(rows.Reset()), S_OK);
  InterfacePtr<IFeatureRowCursor> features;
  // Towns has no geometry field, so its sorted cursor must not offer the feature interface; the
  // Wells test checks the opposite.
  EXPECT_EQ(features.QueryFrom(rows), E_NOINTERFACE);
  // A row deleted after the sort is passed over, however far ahead of the cursor it lies.
  std::vector<LONG> remaining = expected;
  // The positions run from last to first (329, 200, 0), so erasing one does not shift those still
  // to come.
  for (size_t at : {remaining.size() - 1, size_t(200), size_t(0)}) {
    InterfacePtr<IStoredRow> row;
    ASSERT_EQ(table_->GetRow(remaining[at], row.Reset()), S_OK);
    ASSERT_EQ(row->Delete(), S_OK);
    remaining.erase(remaining.begin() + at);
  }
  EXPECT_EQ(WalkRows(rows.Get()), remaining);
  // The sorted cursor is for reading: there is nothing to flush, and deleting through it is
  // refused.
  EXPECT_EQ(rows->Flush(), S_FALSE);
  EXPECT_EQ(rows->DeleteRow(), E_FAIL);

  // Through a table whose workspace does not support the fetch property, the rows come from
  // searches with ID lists; a negative value does the same; 0 or more goes to GetRows.
  for (const auto& [value, supported, bySearch] :
       {std::tuple(0, false, true), std::tuple(-1, true, true), std::tuple(0, true, false)}) {
    ForwardingTable* wrapper = nullptr;
    auto table = ForwardingTable::Over(table_.Get(), &wrapper);
    wrapper->WithFetchProperty(value, supported);
    auto wrapped = Sorter(u"AREA", {}, table.Get());
    ASSERT_EQ(wrapped->Sort(nullptr), S_OK);
    // Sorting may search the table as well, so the count is taken after Sort and the difference
    // covers only the fetching of rows.
    const int searchesBefore = wrapper->searches;
    ASSERT_EQ(wrapped->GetSortedRows(rows.Reset()), S_OK);
    EXPECT_EQ(WalkRows(rows.Get()), remaining);
    // The 327 remaining rows are fetched in four groups, either by search or by GetRows. Changing
    // the row count or the group size can change this number.
    EXPECT_EQ(wrapper->searches - searchesBefore, bySearch ? 4 : 0);
    // Each pass has its own wrapper, so this is a total and also shows that Sort itself did not
    // call GetRows.
    EXPECT_EQ(wrapper->getRows, bySearch ? 0 : 4);
  }
}

TEST_F(TableSortTest, ATableWithOddNamesSortsAndFetchesItsRows) {
  // The quotes in the names and the SQL keyword Select break any statement that puts names in
  // without quoting them.
  auto table =
      CreateTable(u"Odd 'Names'", MakeFields({{u"Row \"Id\"", kFieldTypeOID}, {u"Select", kFieldTypeInteger}}));
  for (LONG value : {3, 1, 2}) Insert(table.Get(), {Variant(), Variant(value)});
  ForwardingTable* wrapper = nullptr;
  auto wrapped = ForwardingTable::Over(table.Get(), &wrapper);
  // Makes the rows come from searches with ID lists, so the odd ID field name has to work in a
  // filter as well as in the sort.
  wrapper->WithFetchProperty(0, false);
  auto sorter = Sorter(u"Select", {}, wrapped.Get());
  ASSERT_EQ(sorter->Sort(nullptr), S_OK) << Utf16ToUtf8(PendingError());
  // The values 3, 1, 2 were stored under the IDs 1, 2, 3, so ascending values give 2, 3, 1.
  EXPECT_EQ(SortedIds(sorter.Get()), (std::vector<LONG>{2, 3, 1}));
  InterfacePtr<IRowCursor> rows;
  ASSERT_EQ(sorter->GetSortedRows(rows.Reset()), S_OK);
  EXPECT_EQ(WalkRows(rows.Get()), (std::vector<LONG>{2, 3, 1})) << Utf16ToUtf8(PendingError());
}

TEST_F(TableSortTest, AFeatureClassGivesFeaturesInSortedOrder) {
  auto table = CreateTable(
      u"Wells",
      MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"DEPTH", kFieldTypeDouble}, {u"SHAPE", kFieldTypeGeometry}}));
  for (double depth : {5.0, -1.0, 3.5})
    Insert(table.Get(), {Variant(), Variant(depth), Variant(Point(depth, 0).Get())});
  auto sorter = Sorter(u"DEPTH", {{u"DEPTH", false}}, table.Get());  // the provider's feature class
  ASSERT_EQ(sorter->Sort(nullptr), S_OK);
  InterfacePtr<IRowCursor> rows;
  ASSERT_EQ(sorter->GetSortedRows(rows.Reset()), S_OK);
  // The cursor of a table with shapes must also offer the feature interface, through which the
  // rows are read here.
  auto features = As<IFeatureRowCursor>(rows);
  std::vector<LONG> ids;
  InterfacePtr<IFeatureRow> feature;
  while (features->NextFeature(feature.Reset()) == S_OK) {
    LONG id = -1;
    ASSERT_TRUE(feature);
    EXPECT_EQ(feature->OID(&id), S_OK);
    ids.push_back(id);
  }
  // Depths 5.0, -1.0 and 3.5 have the IDs 1, 2 and 3, so descending depth gives 1, 3, 2.
  EXPECT_EQ(ids, (std::vector<LONG>{1, 3, 2}));
  EXPECT_EQ(features->UpdateFeature(nullptr), E_FAIL);
}

}  // namespace
