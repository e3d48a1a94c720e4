// Cursors over many rows, on each provider: more rows than PostgreSQL's server cursor reads in one
// batch come back whole and in order, through searches open side by side with writes between their
// steps, an update cursor writing and deleting as it goes, cursors kept past the end of the
// transaction they began in, and a cursor released part-way, which leaves its table free to drop.
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "com/typed_array.h"
#include "geometry/parts.h"
#include "geometry/segments.h"
#include "ole/safearray.h"

#include "postgres/pg_server_cursor.h"
#include "test_support/blob_bytes.h"
#include "test_support/provider_fixture.h"
#include "test_support/sqlite_fixture.h"

namespace {

using sqlite_test::As;
using sqlite_test::Create;
using sqlite_test::Filter;
using sqlite_test::MakeFields;
using sqlite_test::PendingError;
using sqlite_test::Point;
using sqlite_test::Spatial;
using sqlite_test::ValueAs;
using sqlite_test::ValueOf;
using test_support::Provider;
using test_support::ProviderTest;

// More rows than a batch of the server cursor, and a part of a batch more.
constexpr LONG kRows = 2 * PgServerCursor::kBatchRows + 500;

constexpr LONG kNumberField = 1;  // N, after the object ID
constexpr LONG kShapeField = 2;   // a point at (N, 0)

class TableCursorsContractTest : public ProviderTest {
 protected:
  void SetUp() override {
    ProviderTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(As<IWorkspaceTableAccess>(workspace_)->CreateTable(
                  BString(u"Many"),
                  MakeFields({{u"OBJECTID", kFieldTypeOID},
                              {u"N"},
                              {.name = u"SHAPE", .type = kFieldTypeGeometry, .geometryType = kGeometryPoint}})
                      .Get(),
                  nullptr, nullptr, nullptr, table_.Reset()),
              S_OK)
        << Utf16ToUtf8(PendingError());
    InterfacePtr<IRowValues> buffer;
    InterfacePtr<IRowCursor> inserter;
    ASSERT_EQ(table_->CreateRowBuffer(buffer.Reset()), S_OK);
    ASSERT_EQ(table_->Insert(VARIANT_TRUE, inserter.Reset()), S_OK);
    for (LONG n = 1; n <= kRows; ++n) {
      ASSERT_EQ(buffer->PutValue(kNumberField, Variant(int32_t(n))), S_OK);
      ASSERT_EQ(buffer->PutValue(kShapeField, Variant(Point(n, 0).Get())), S_OK);
      ASSERT_EQ(inserter->InsertRow(buffer.Get(), nullptr), S_OK) << Utf16ToUtf8(PendingError());
    }
    ASSERT_EQ(inserter->Flush(), S_OK) << Utf16ToUtf8(PendingError());
  }

  InterfacePtr<IRowCursor> Search(const char16_t* where, bool update = false) {
    return Search(Filter(where), update);
  }
  InterfacePtr<IRowCursor> Search(const InterfacePtr<IRowFilter>& filter, bool update = false) {
    InterfacePtr<IRowCursor> cursor;
    EXPECT_EQ(update ? table_->Update(filter.Get(), VARIANT_FALSE, cursor.Reset())
                     : table_->Search(filter.Get(), VARIANT_FALSE, cursor.Reset()),
              S_OK)
        << Utf16ToUtf8(PendingError());
    return cursor;
  }

  // The N of the next `count` rows of `cursor` (fewer at its end).
  static std::vector<LONG> Read(IRowCursor* cursor, LONG count) {
    std::vector<LONG> read;
    InterfacePtr<IStoredRow> row;
    HRESULT hr = S_OK;
    while (LONG(read.size()) < count && (hr = cursor->NextRow(row.Reset())) == S_OK)
      read.push_back(ValueOf(row.Get(), kNumberField).lVal);
    EXPECT_TRUE(SUCCEEDED(hr)) << Utf16ToUtf8(PendingError());
    return read;
  }

  static std::vector<LONG> Numbers(LONG first, LONG last) {
    std::vector<LONG> numbers;
    for (LONG n = first; n <= last; ++n) numbers.push_back(n);
    return numbers;
  }

  LONG Count(const char16_t* where) {
    LONG count = -1;
    EXPECT_EQ(table_->RowCount(Filter(where).Get(), &count), S_OK) << Utf16ToUtf8(PendingError());
    return count;
  }

  InterfacePtr<IRowTable> table_;  // "Many": N = 1 .. kRows in object-ID order
};

TEST_P(TableCursorsContractTest, SearchesSideBySideReadEveryRowInOrderWithWritesBetweenTheirSteps) {
  auto ascending = Search(u"");
  auto later = Search(u"N > 1000");
  ASSERT_TRUE(ascending && later);
  std::vector<LONG> all = Read(ascending.Get(), 700);
  std::vector<LONG> upper = Read(later.Get(), 1200);
  // Writes between the steps, to rows neither search has reached and to rows both have read.
  ASSERT_EQ(workspace_->ExecuteSQL(BString(u"UPDATE Many SET N = N WHERE N > 2400 OR N < 10")), S_OK);
  InterfacePtr<IStoredRow> row;
  ASSERT_EQ(table_->GetRow(kRows, row.Reset()), S_OK);
  ASSERT_EQ(row->Delete(), S_OK);
  for (const std::vector<LONG> more = Read(ascending.Get(), kRows); LONG n : more) all.push_back(n);
  for (const std::vector<LONG> more = Read(later.Get(), kRows); LONG n : more) upper.push_back(n);
  // The deleted last row: a search may or may not still see a row deleted after it began.
  if (all.size() == size_t(kRows)) all.pop_back();
  if (upper.size() == size_t(kRows - 1000)) upper.pop_back();
  EXPECT_EQ(all, Numbers(1, kRows - 1));
  EXPECT_EQ(upper, Numbers(1001, kRows - 1));
  EXPECT_EQ(Count(u""), kRows - 1);
}

TEST_P(TableCursorsContractTest, ASpatialSearchOfMoreCandidatesThanABatchReadsThemAllInOrder) {
  std::vector<LONG> expected = Numbers(101, 2200);
  expected.erase(expected.begin() + 49);  // N = 150
  for (const char16_t* subFields : {u"*", u"N"}) {  // the shape read for the test, or not
    SCOPED_TRACE(Utf16ToUtf8(subFields));
    auto filter = Spatial(sqlite_test::Box(100.5, -1, 2200.5, 1).Get(), 1, u"N <> 150");
    ASSERT_EQ(filter->SetSubFields(BString(subFields)), S_OK);
    auto window = Search(filter);
    ASSERT_TRUE(window);
    EXPECT_EQ(Read(window.Get(), kRows), expected);
  }
}

// A polygon with a hole over the points: the outer ring's sides pass through N = 100 and N = 2200,
// the hole's through 1000 and 1100, and 1001 to 1099 lie in the hole. Each relation finds the points
// the polygon's boundary and interior give it, through more candidates than a batch.
TEST_P(TableCursorsContractTest, APolygonSearchWithAHoleFindsThePointsEachRelationGives) {
  auto polygon = Create<IPointSequence>(CLSID_PolygonGeometry);
  const WKSPoint rings[2][5] = {{{100, -1}, {100, 1}, {2200, 1}, {2200, -1}, {100, -1}},
                                {{1000, -0.5}, {1100, -0.5}, {1100, 0.5}, {1000, 0.5}, {1000, -0.5}}};
  for (const auto& ring : rings) {
    auto part = Create<IPointSequence>(CLSID_RingGeometry);
    for (const WKSPoint& corner : ring)
      ASSERT_EQ(part->AddPoint(As<IPointCoords>(Point(corner.X, corner.Y)).Get()), S_OK);
    ASSERT_EQ(As<IGeometryParts>(polygon)->AddPart(As<IImportedGeometry>(part).Get()), S_OK);
  }
  const auto join = [](std::vector<LONG> a, const std::vector<LONG>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  const struct {
    LONG relation;
    std::vector<LONG> expected;
  } cases[] = {
      {1, join(Numbers(100, 1000), Numbers(1100, 2200))},  // intersects
      {4, {100, 1000, 1100, 2200}},                         // touches: on the boundary
      {5, {}},                                              // overlaps
      {6, {}},                                              // crosses
      {7, {}},                                              // the polygon within a point
      {8, join(Numbers(101, 999), Numbers(1101, 2199))},   // contains: inside
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.relation);
    auto window = Search(Spatial(As<IImportedGeometry>(polygon).Get(), c.relation));
    ASSERT_TRUE(window);
    EXPECT_EQ(Read(window.Get(), kRows), c.expected);
  }
}

TEST_P(TableCursorsContractTest, AnUpdateCursorWritesAndDeletesRowsBeyondABatch) {
  auto transactions = As<IWorkspaceTransactions>(workspace_);  // one commit, not one per row
  ASSERT_EQ(transactions->StartTransaction(), S_OK);
  auto cursor = Search(u"N > 10", true);
  ASSERT_TRUE(cursor);
  InterfacePtr<IStoredRow> row;
  HRESULT hr;
  LONG seen = 0;
  while ((hr = cursor->NextRow(row.Reset())) == S_OK) {
    ++seen;
    const LONG n = ValueOf(row.Get(), kNumberField).lVal;
    if (n % 3 == 0) {
      ASSERT_EQ(cursor->DeleteRow(), S_OK) << Utf16ToUtf8(PendingError());
      continue;
    }
    ASSERT_EQ(row->PutValue(kNumberField, Variant(int32_t(-n))), S_OK);
    ASSERT_EQ(cursor->UpdateRow(row.Get()), S_OK) << Utf16ToUtf8(PendingError());
  }
  EXPECT_EQ(hr, S_FALSE) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(seen, kRows - 10);  // rows written behind the cursor are not met again
  ASSERT_EQ(transactions->CommitTransaction(), S_OK);
  EXPECT_EQ(Count(u"N > 10"), 0);
  EXPECT_EQ(Count(u"N < 0"), (kRows - 10) - (kRows / 3 - 3));
  EXPECT_EQ(Count(u""), 10 + (kRows - 10) - (kRows / 3 - 3));
}

TEST_P(TableCursorsContractTest, ACursorKeptPastItsTransactionsCommitReadsOnAndPastAnAbortEndsCleanly) {
  auto transactions = As<IWorkspaceTransactions>(workspace_);
  ASSERT_EQ(transactions->StartTransaction(), S_OK);
  auto committed = Search(u"");
  ASSERT_TRUE(committed);
  std::vector<LONG> read = Read(committed.Get(), 5);
  ASSERT_EQ(transactions->CommitTransaction(), S_OK);
  for (const std::vector<LONG> more = Read(committed.Get(), kRows); LONG n : more) read.push_back(n);
  EXPECT_EQ(read, Numbers(1, kRows));

  ASSERT_EQ(transactions->StartTransaction(), S_OK);
  ASSERT_EQ(workspace_->ExecuteSQL(BString(u"DELETE FROM Many WHERE N > 1500")), S_OK);
  auto aborted = Search(u"");
  ASSERT_TRUE(aborted);
  EXPECT_EQ(Read(aborted.Get(), 5), Numbers(1, 5));
  ASSERT_EQ(transactions->AbortTransaction(), S_OK);
  // Past the rollback the cursor reads on in order (SQLite reads the rows as they stand now) or
  // answers kCursorInvalidState with the reason (PostgreSQL, once the rows it read ahead run out).
  SetErrorInfo(0, nullptr);
  InterfacePtr<IStoredRow> row;
  HRESULT hr = S_OK;
  LONG last = 5;
  while ((hr = aborted->NextRow(row.Reset())) == S_OK) {
    const LONG n = ValueOf(row.Get(), kNumberField).lVal;
    EXPECT_EQ(n, last + 1);
    last = n;
  }
  if (hr == S_FALSE) {
    EXPECT_EQ(last, kRows);
  } else {
    EXPECT_EQ(hr, kCursorInvalidState);
    EXPECT_NE(PendingError().find(u"rolled back"), std::u16string::npos);
  }
  EXPECT_EQ(Count(u""), kRows);
  ASSERT_EQ(transactions->StartTransaction(), S_OK);  // the workspace goes on
  EXPECT_EQ(Count(u"N <= 100"), 100);
  ASSERT_EQ(transactions->CommitTransaction(), S_OK);
}

// A recycling cursor refills the row it handed out last once its caller let it go, across batches;
// never a row, nor a shape, the caller still holds; nor a row it deleted.
TEST_P(TableCursorsContractTest, ARecyclingCursorRefillsOnlyARowItsCallerLetGo) {
  InterfacePtr<IRowCursor> cursor;
  ASSERT_EQ(table_->Search(nullptr, VARIANT_TRUE, cursor.Reset()), S_OK) << Utf16ToUtf8(PendingError());
  InterfacePtr<IStoredRow> held, kept, row;
  ASSERT_EQ(cursor->NextRow(held.Reset()), S_OK);
  const Variant heldShape = ValueOf(held.Get(), kShapeField);
  Variant keptShape;
  for (LONG n = 2; n <= kRows; ++n) {
    ASSERT_EQ(cursor->NextRow(row.Reset()), S_OK) << n << Utf16ToUtf8(PendingError());
    ASSERT_TRUE(row.Get() != held.Get() && row.Get() != kept.Get()) << n;
    ASSERT_EQ(ValueOf(row.Get(), kNumberField).lVal, n);
    if (n == 1500) {
      kept = row;
      keptShape = ValueOf(row.Get(), kShapeField);
    }
  }
  EXPECT_EQ(cursor->NextRow(row.Reset()), S_FALSE);
  const auto x = [](const Variant& shape) {
    double x = -1, y = -1;
    EXPECT_EQ(As<IPointCoords>(shape.punkVal)->QueryCoords(&x, &y), S_OK);
    return x;
  };
  EXPECT_EQ(ValueOf(held.Get(), kNumberField).lVal, 1);
  EXPECT_EQ(x(heldShape), 1);
  EXPECT_EQ(ValueOf(kept.Get(), kNumberField).lVal, 1500);
  EXPECT_EQ(x(keptShape), 1500);
  EXPECT_EQ(x(ValueOf(kept.Get(), kShapeField)), 1500);

  // A deleted row is not refilled: the next one is a new row, written as any.
  auto transactions = As<IWorkspaceTransactions>(workspace_);
  ASSERT_EQ(transactions->StartTransaction(), S_OK);
  ASSERT_EQ(table_->Update(Filter(u"N <= 3").Get(), VARIANT_TRUE, cursor.Reset()), S_OK);
  ASSERT_EQ(cursor->NextRow(row.Reset()), S_OK);
  ASSERT_EQ(cursor->DeleteRow(), S_OK) << Utf16ToUtf8(PendingError());
  for (const LONG n : {2, 3}) {
    ASSERT_EQ(cursor->NextRow(row.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    EXPECT_EQ(ValueOf(row.Get(), kNumberField).lVal, n);
    ASSERT_EQ(row->PutValue(kNumberField, Variant(int32_t(-n))), S_OK);
    ASSERT_EQ(cursor->UpdateRow(row.Get()), S_OK) << Utf16ToUtf8(PendingError());
  }
  ASSERT_EQ(transactions->CommitTransaction(), S_OK);
  EXPECT_EQ(Count(u"N < 0"), 2);
  EXPECT_EQ(Count(u"N <= 3"), 2);
}

// A row its caller still holds reads its unread values as the cursor steps on. A value that cannot be
// read then (a shape whose stored bytes are no shape) is that row's failure: each later read of it
// reports what reading it on its record reported, code and message, while the step answers S_OK
// with no error information pending.
TEST_P(TableCursorsContractTest, AHeldRowsUnreadableValueIsReportedByItsOwnRead) {
  const char16_t* spoil = GetParam() == Provider::kSqlite ? u"UPDATE Many SET SHAPE = X'0102' WHERE N = 1"
                                                           : u"UPDATE Many SET SHAPE = '\\x0102' WHERE N = 1";
  ASSERT_EQ(workspace_->ExecuteSQL(BString(spoil)), S_OK) << Utf16ToUtf8(PendingError());
  const auto readShape = [](IStoredRow* row) {
    Variant shape;
    const HRESULT hr = row->GetValue(kShapeField, &shape);
    return std::to_string(hr) + " " + Utf16ToUtf8(PendingError());
  };
  InterfacePtr<IStoredRow> held, next;
  auto onItsRecord = Search(u"N = 1");
  ASSERT_TRUE(onItsRecord);
  ASSERT_EQ(onItsRecord->NextRow(held.Reset()), S_OK) << Utf16ToUtf8(PendingError());
  const std::string failure = readShape(held.Get());
  ASSERT_NE(failure.substr(0, failure.find(' ')), "0") << "the spoilt shape reads";

  auto cursor = Search(u"N <= 2");
  ASSERT_TRUE(cursor);
  ASSERT_EQ(cursor->NextRow(held.Reset()), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(cursor->NextRow(next.Reset()), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(PendingError(), u"") << "error information behind the step's S_OK";
  EXPECT_EQ(ValueOf(next.Get(), kNumberField).lVal, 2);
  EXPECT_EQ(ValueOf(held.Get(), kNumberField).lVal, 1);
  EXPECT_EQ(readShape(held.Get()), failure);
  EXPECT_EQ(readShape(held.Get()), failure);
}

// A cursor that hands out a new row for each record (search and update cursors, across batches):
// each row holds its own record, unchanged, whatever the caller did to the last one before letting it
// go (a value put and not stored, its shape moved in place); a row and a shape the caller still holds
// keep their values.
TEST_P(TableCursorsContractTest, EachNewRowHoldsItsOwnRecordWhateverTheCallerDidToTheLast) {
  for (const bool update : {false, true}) {
    SCOPED_TRACE(update ? "update cursor" : "search cursor");
    InterfacePtr<IRowCursor> cursor = Search(u"", update);
    ASSERT_TRUE(cursor);
    InterfacePtr<IStoredRow> kept, row;
    Variant keptShape;
    for (LONG n = 1; n <= kRows; ++n) {
      ASSERT_EQ(cursor->NextRow(row.Reset()), S_OK) << n << Utf16ToUtf8(PendingError());
      ASSERT_TRUE(row.Get() != kept.Get()) << n;
      ASSERT_EQ(ValueOf(row.Get(), kNumberField).lVal, n);
      VARIANT_BOOL changed = VARIANT_TRUE;
      ASSERT_EQ(As<IValueChangeInfo>(row)->ValueChanged(kNumberField, &changed), S_OK);
      ASSERT_FALSE(changed) << n;
      const Variant shape = ValueOf(row.Get(), kShapeField);
      double x = -1, y = -1;
      ASSERT_EQ(As<IPointCoords>(shape.punkVal)->QueryCoords(&x, &y), S_OK);
      ASSERT_EQ(x, n);
      if (n == 1500) {
        kept = row;
        keptShape = shape;
        continue;
      }
      ASSERT_EQ(row->PutValue(kNumberField, Variant(int32_t(-n))), S_OK);
      InterfacePtr<IImportedGeometry> own;
      ASSERT_EQ(As<IFeatureRow>(row)->Shape(own.Reset()), S_OK);
      ASSERT_EQ(As<IPointCoords>(own)->PutCoords(-1, -1), S_OK);
    }
    EXPECT_EQ(cursor->NextRow(row.Reset()), S_FALSE);
    EXPECT_EQ(ValueOf(kept.Get(), kNumberField).lVal, 1500);
    double x = -1, y = -1;
    EXPECT_EQ(As<IPointCoords>(keptShape.punkVal)->QueryCoords(&x, &y), S_OK);
    EXPECT_EQ(x, 1500);
  }
  EXPECT_EQ(Count(u"N < 0"), 0);
}

// Values of every field type, NULLs among them, read back exactly as written in every batch of a
// search and by ID (PostgreSQL reads them in binary).
TEST_P(TableCursorsContractTest, ValuesOfEveryTypeReadBackExactlyInEveryBatch) {
  enum : LONG { kText = 1, kDouble, kSingle, kSmall, kInteger, kDate, kBlob, kShape, kFields };
  InterfacePtr<IRowTable> kinds;
  ASSERT_EQ(As<IWorkspaceTableAccess>(workspace_)
                ->CreateTable(BString(u"Kinds"),
                              MakeFields({{u"OBJECTID", kFieldTypeOID},
                                          {u"T", kFieldTypeString, 40},
                                          {u"D", kFieldTypeDouble},
                                          {u"F", kFieldTypeSingle},
                                          {u"S", kFieldTypeSmallInteger},
                                          {u"I"},
                                          {u"W", kFieldTypeDate},
                                          {u"B", kFieldTypeBlob},
                                          {.name = u"SHAPE", .type = kFieldTypeGeometry}})
                                  .Get(),
                              nullptr, nullptr, nullptr, kinds.Reset()),
            S_OK)
      << Utf16ToUtf8(PendingError());
  const auto blob = sqlite_test::BlobValue;
  const Variant null = ValueAs(VT_NULL);
  struct Case {
    Variant text, real, single, small, integer, date;
    std::optional<std::string> bytes;  // none: NULL
    double x, y;                       // the point; NaN: no shape
  };
  const double none = std::nan("");
  const std::u16string withNul(u"a\0b", 3);
  const Case cases[] = {
      {Variant(u"plain"), Variant(2.5), ValueAs(VT_R4, 0.1f), ValueAs(VT_I2, -7), Variant(int32_t(123456)),
       ValueAs(VT_DATE, 45000.5), std::string("\0x\xff", 3), 1.5, -2.25},
      {null, null, null, null, null, null, std::nullopt, none, none},
      {Variant(u"\u00dcn\u00efcode \u2713 \U0001d11e"), Variant(-1.7976931348623157e308), ValueAs(VT_R4, -3.4e38f),
       ValueAs(VT_I2, -32768), Variant(int32_t(INT32_MIN)), ValueAs(VT_DATE, -1.25), "\x01", -1e15, 1e-9},
      {Variant(u""), Variant(4.9e-324), ValueAs(VT_R4, 1e-45f), ValueAs(VT_I2, 32767), Variant(int32_t(INT32_MAX)),
       ValueAs(VT_DATE, 2958465.5), std::string(300, '\x80'), 0, 0},
      {Variant(traits_.textsHoldNul ? std::u16string_view(withNul) : u"  padded  "), Variant(0.1 + 0.2),
       ValueAs(VT_R4, 16777216.0f), ValueAs(VT_I2, 0), Variant(int32_t(0)), ValueAs(VT_DATE, 0), std::nullopt, 123456.789,
       -0.5},
  };
  const LONG rows = PgServerCursor::kBatchRows + 300;
  const auto caseOf = [&](LONG n) -> const Case& { return cases[size_t(n) % std::size(cases)]; };
  InterfacePtr<IRowValues> buffer;
  InterfacePtr<IRowCursor> inserter;
  ASSERT_EQ(kinds->CreateRowBuffer(buffer.Reset()), S_OK);
  ASSERT_EQ(kinds->Insert(VARIANT_TRUE, inserter.Reset()), S_OK);
  for (LONG n = 0; n < rows; ++n) {
    const Case& c = caseOf(n);
    const Variant* values[] = {&c.text, &c.real, &c.single, &c.small, &c.integer, &c.date};
    for (LONG field = kText; field < kBlob; ++field)
      ASSERT_EQ(buffer->PutValue(field, *values[field - kText]), S_OK) << field;
    ASSERT_EQ(buffer->PutValue(kBlob, c.bytes ? blob(*c.bytes) : null), S_OK);
    ASSERT_EQ(buffer->PutValue(kShape, std::isnan(c.x) ? null : Variant(Point(c.x, c.y).Get())), S_OK);
    ASSERT_EQ(inserter->InsertRow(buffer.Get(), nullptr), S_OK) << Utf16ToUtf8(PendingError());
  }
  ASSERT_EQ(inserter->Flush(), S_OK) << Utf16ToUtf8(PendingError());
  inserter = nullptr;

  // The IDs of the first rows, which one statement reads (the object IDs follow on from 1).
  std::vector<LONG> firstIds;
  for (LONG id = 1; id <= LONG(2 * std::size(cases)); ++id) firstIds.push_back(id);
  Variant idList;
  ASSERT_EQ(TypedArray(VT_I4, firstIds.data(), ULONG(firstIds.size())).ToVariant(&idList), S_OK);
  for (const bool byId : {false, true}) {
    SCOPED_TRACE(byId ? "by ID" : "search");
    InterfacePtr<IRowCursor> cursor;
    ASSERT_EQ(byId ? kinds->GetRows(idList, VARIANT_FALSE, cursor.Reset())
                   : kinds->Search(nullptr, VARIANT_FALSE, cursor.Reset()),
              S_OK)
        << Utf16ToUtf8(PendingError());
    InterfacePtr<IStoredRow> row;
    LONG n = 0;
    for (; cursor->NextRow(row.Reset()) == S_OK; ++n) {
      SCOPED_TRACE(n);
      const Case& c = caseOf(n);
      const Variant* values[] = {&c.text, &c.real, &c.single, &c.small, &c.integer, &c.date};
      for (LONG field = kText; field < kBlob; ++field) EXPECT_EQ(ValueOf(row.Get(), field), *values[field - kText]) << field;
      const Variant bytes = ValueOf(row.Get(), kBlob);
      EXPECT_EQ(bytes.vt == VT_NULL ? std::nullopt : std::optional(sqlite_test::BytesOf(bytes)), c.bytes);
      const Variant shape = ValueOf(row.Get(), kShape);
      if (std::isnan(c.x)) {
        EXPECT_TRUE(shape.vt == VT_NULL || (shape.vt == VT_UNKNOWN && !shape.punkVal));
        continue;
      }
      double x = none, y = none;
      ASSERT_EQ(shape.vt, VT_UNKNOWN);
      ASSERT_EQ(As<IPointCoords>(shape.punkVal)->QueryCoords(&x, &y), S_OK);
      EXPECT_EQ(x, c.x);
      EXPECT_EQ(y, c.y);
    }
    EXPECT_EQ(n, byId ? LONG(firstIds.size()) : rows) << Utf16ToUtf8(PendingError());
  }
}

TEST_P(TableCursorsContractTest, ACursorReleasedPartWayLeavesItsTableFreeToDrop) {
  for (const bool update : {false, true}) {
    auto cursor = Search(u"", update);
    ASSERT_TRUE(cursor);
    EXPECT_EQ(Read(cursor.Get(), 3), Numbers(1, 3));
  }
  SetErrorInfo(0, nullptr);
  EXPECT_EQ(As<IDataset>(table_)->Delete(), S_OK) << Utf16ToUtf8(PendingError());
  InterfacePtr<IRowTable> gone;
  EXPECT_EQ(As<IWorkspaceTableAccess>(workspace_)->OpenTable(BString(u"Many"), gone.Reset()), kTableNotFound);
}

KESTRUM_FOR_EACH_PROVIDER(TableCursorsContractTest);

}  // namespace
