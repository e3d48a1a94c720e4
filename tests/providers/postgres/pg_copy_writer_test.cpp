// A buffering insert cursor's batches go by binary COPY where the table takes it: rows so written
// (numbers at their types' limits among them) read back as the same rows written one at a time, whatever fields a row leaves unset and on a
// table whose dates keep it to INSERTs; a batch the server refuses (a constraint, a trigger) is
// reported where the batch is written, with the server's message, and leaves the batches before it
// written, none of its own rows, and the cursor (and a transaction around it) going on, whether its
// rows streamed into an open COPY or not. A statement on the workspace while a batch streams sees
// none of its rows. Rows held while a field is added or deleted keep their values in their columns.
#include "postgres/pg_copy_writer.h"

#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "interfaces/provider.h"
#include "postgres/pg_cursor.h"
#include "postgres/pg_sql_translator.h"
#include "test_support/provider_fixture.h"
#include "test_support/sqlite_fixture.h"

namespace {

using sqlite_test::As;
using sqlite_test::Column;
using sqlite_test::Filter;
using sqlite_test::MakeFields;
using sqlite_test::PendingError;
using test_support::Provider;
using test_support::ProviderTest;

class PgCopyWriterTest : public ProviderTest {
 protected:
  InterfacePtr<IRowTable> Make(const char16_t* name, bool withDate) {
    InterfacePtr<IRowTable> table;
    auto fields = withDate ? MakeFields({{u"OBJECTID", kFieldTypeOID},
                                         {u"S", kFieldTypeSmallInteger},
                                         {u"I", kFieldTypeInteger},
                                         {u"F", kFieldTypeSingle},
                                         {u"D", kFieldTypeDouble},
                                         {u"T", kFieldTypeString},
                                         {u"W", kFieldTypeDate}})
                           : MakeFields({{u"OBJECTID", kFieldTypeOID},
                                         {u"S", kFieldTypeSmallInteger},
                                         {u"I", kFieldTypeInteger},
                                         {u"F", kFieldTypeSingle},
                                         {u"D", kFieldTypeDouble},
                                         {u"T", kFieldTypeString}});
    EXPECT_EQ(As<IWorkspaceTableAccess>(workspace_)
                  ->CreateTable(BString(name), fields.Get(), nullptr, nullptr, nullptr, table.Reset()),
              S_OK)
        << Utf16ToUtf8(PendingError());
    return table;
  }

  LONG Count(IRowTable* table, const char16_t* where = u"") {
    LONG count = -1;
    EXPECT_EQ(table->RowCount(Filter(where).Get(), &count), S_OK) << Utf16ToUtf8(PendingError());
    return count;
  }

  bool Run(const std::string& sql) {
    test_support::PgServer server = scratch_->server();
    server.database = scratch_->name();
    return server.Run(sql);
  }
};

// Numbers at their types' limits, which every eleventh row holds: a small integer, an integer, a
// single, a double.
struct Limits {
  int32_t small, whole;
  float single;
  double number;
};
constexpr Limits kLimits[] = {
    {-32768, INT32_MIN, std::numeric_limits<float>::max(), std::numeric_limits<double>::max()},
    {32767, INT32_MAX, -std::numeric_limits<float>::min(), -std::numeric_limits<double>::min()},
    {-1, -1, 1e-30f, 0.1 + 0.2}};

// Row `i`'s values by field position (VT_EMPTY: left unset; every seventh row all NULL), through
// `buffer`, made anew for each row so that an unset field stays unset.
void PutRow(IRowTable* table, int i, bool leaveUnset, LONG fieldCount, InterfacePtr<IRowValues>* buffer) {
  ASSERT_EQ(table->CreateRowBuffer(buffer->Reset()), S_OK);
  const bool nulls = i % 7 == 0, unset = leaveUnset && i % 3 == 0;
  const std::u16string text = u"n\u00e9v " + Utf8ToUtf16(std::to_string(i));
  const Limits ordinary{int32_t(i % 200 - 100), int32_t(i * 1000 - 70000), float(i) / 3, i * 0.1 - 5};
  const Limits& numbers = i % 11 == 5 ? kLimits[size_t(i / 11) % std::size(kLimits)] : ordinary;
  Variant single, date;
  single.vt = VT_R4;
  single.fltVal = numbers.single;
  date.vt = VT_DATE;
  date.date = 36526.25 + i;
  const Variant values[] = {Variant(numbers.small), Variant(numbers.whole), single,
                            Variant(numbers.number), Variant(std::u16string_view(text)), date};
  for (LONG position = 1; position < fieldCount; ++position) {
    if (unset && position % 2 == 0) continue;
    Variant null;
    null.vt = VT_NULL;
    ASSERT_EQ((*buffer)->PutValue(position, nulls ? null : values[position - 1]), S_OK) << Utf16ToUtf8(PendingError());
  }
}

TEST_P(PgCopyWriterTest, RowsWrittenByCopyReadBackAsRowsInsertedOneByOne) {
  // More than two of the INSERT's batches, so that a batch COPY does not take goes in slices.
  constexpr int kRows = int(PgCursor::kBatchRows) * 2 + 200;
  struct Case {
    const char16_t* name;
    bool withDate;    // a table COPY does not take: the server converts its dates
    bool leaveUnset;  // rows that leave different fields to their defaults: a batch COPY does not take
  };
  for (const Case& c : {Case{u"Copied", false, false}, Case{u"Unset", false, true}, Case{u"Dated", true, false}}) {
    SCOPED_TRACE(Utf16ToUtf8(c.name));
    auto buffered = Make(c.name, c.withDate);
    auto single = Make((std::u16string(c.name) + u"_single").c_str(), c.withDate);
    ASSERT_TRUE(buffered && single);
    InterfacePtr<IFieldList> fields;
    ASSERT_EQ(buffered->Fields(fields.Reset()), S_OK);
    LONG fieldCount = 0;
    fields->FieldCount(&fieldCount);
    for (IRowTable* table : {buffered.Get(), single.Get()}) {
      InterfacePtr<IRowCursor> cursor;
      ASSERT_EQ(table->Insert(table == buffered.Get() ? VARIANT_TRUE : VARIANT_FALSE, cursor.Reset()), S_OK);
      for (int i = 0; i < kRows; ++i) {
        InterfacePtr<IRowValues> buffer;
        PutRow(table, i, c.leaveUnset, fieldCount, &buffer);
        ASSERT_EQ(cursor->InsertRow(buffer.Get(), nullptr), S_OK) << Utf16ToUtf8(PendingError());
      }
      ASSERT_EQ(cursor->Flush(), S_OK) << Utf16ToUtf8(PendingError());
    }
    for (LONG position = 0; position < fieldCount; ++position) {
      const std::vector<Variant> read = Column(buffered.Get(), nullptr, position);
      ASSERT_EQ(read.size(), size_t(kRows));
      EXPECT_EQ(read, Column(single.Get(), nullptr, position)) << "field " << position;
    }
  }
}

// The refused row comes before the batch's rows begin to stream into a COPY and after, and the
// load runs outside a transaction and inside one, which the refusal leaves usable.
TEST_P(PgCopyWriterTest, ABatchTheServerRefusesIsReportedAndTheBatchesBeforeItStay) {
  constexpr int kBatch = int(PgCursor::kCopyBatchRows);
  struct Case {
    const char16_t* table;
    std::string refusal;  // SQL on the table "%" before the load
    int32_t i;            // the refused row's I
    std::u16string message;  // in the failure's description
  };
  const Case cases[] = {
      {u"Checked", "ALTER TABLE % ADD CONSTRAINT i_not_13 CHECK (i <> 13)", 13, u"i_not_13"},
      {u"Triggered",
       "CREATE OR REPLACE FUNCTION refuse_13() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN IF NEW.i = 13 THEN "
       "RAISE EXCEPTION 'thirteen is refused'; END IF; RETURN NEW; END $$; "
       "CREATE TRIGGER refuse_13 BEFORE INSERT ON % FOR EACH ROW EXECUTE FUNCTION refuse_13()",
       13, u"thirteen is refused"},
      {u"Unique", "CREATE UNIQUE INDEX % ON % (i)", 100, u"unique_i"},  // the first row's I again
  };
  // The refused row's place in the second batch: before it streams (from kBatchRows rows on), and
  // after.
  for (const int refusedAt : {7, int(PgCursor::kBatchRows) + 6500}) {
    for (const bool inTransaction : {false, true}) {
      for (const Case& c : cases) {
        const std::u16string name = c.table + Utf8ToUtf16(std::to_string(refusedAt)) + (inTransaction ? u"_t" : u"");
        SCOPED_TRACE(Utf16ToUtf8(name));
        auto table = Make(name.c_str(), false);
        ASSERT_TRUE(table);
        std::string refusal = c.refusal;
        if (refusal.find("INDEX %") != std::string::npos) refusal.replace(refusal.find('%'), 1, "unique_i_" + Utf16ToUtf8(name));
        for (size_t at; (at = refusal.find('%')) != std::string::npos;)
          refusal.replace(at, 1, Utf16ToUtf8(QuotePgName(name)));
        ASSERT_TRUE(Run(refusal));
        auto transactions = As<IWorkspaceTransactions>(workspace_);
        if (inTransaction) {
          ASSERT_EQ(transactions->StartTransaction(), S_OK);
        }
        InterfacePtr<IRowCursor> cursor;
        InterfacePtr<IRowValues> buffer;
        ASSERT_EQ(table->Insert(VARIANT_TRUE, cursor.Reset()), S_OK);
        ASSERT_EQ(table->CreateRowBuffer(buffer.Reset()), S_OK);
        // The first batch good, I from 100; the second refused at its row `refusedAt`; then three
        // more rows.
        const auto put = [&](int i, bool refused) {
          EXPECT_EQ(buffer->PutValue(2, Variant(int32_t(refused ? c.i : 100 + i))), S_OK);
        };
        for (int i = 0; i < kBatch; ++i) {
          put(i, false);
          ASSERT_EQ(cursor->InsertRow(buffer.Get(), nullptr), S_OK) << Utf16ToUtf8(PendingError());
        }
        EXPECT_EQ(Count(table.Get()), kBatch);
        HRESULT filled = S_OK;
        for (int i = kBatch; i < 2 * kBatch; ++i) {
          put(i, i == kBatch + refusedAt);
          filled = cursor->InsertRow(buffer.Get(), nullptr);
          if (i < 2 * kBatch - 1) {
            ASSERT_EQ(filled, S_OK) << Utf16ToUtf8(PendingError());
          }
        }
        EXPECT_TRUE(FAILED(filled));
        const std::u16string error = PendingError();
        EXPECT_NE(error.find(c.message), std::u16string::npos) << Utf16ToUtf8(error);
        EXPECT_EQ(Count(table.Get()), kBatch);
        for (int i = 0; i < 3; ++i) {
          put(3 * kBatch + i, false);
          ASSERT_EQ(cursor->InsertRow(buffer.Get(), nullptr), S_OK) << Utf16ToUtf8(PendingError());
        }
        ASSERT_EQ(cursor->Flush(), S_OK) << Utf16ToUtf8(PendingError());
        if (inTransaction) {
          ASSERT_EQ(transactions->CommitTransaction(), S_OK) << Utf16ToUtf8(PendingError());
        }
        EXPECT_EQ(Count(table.Get()), kBatch + 3);
      }
    }
  }
}

// Another statement on the workspace while a batch streams into an open COPY (a count, another
// table's insert, another buffering cursor's batch) sees none of the batch's rows, as when the batch
// waited in the cursor, and is written as it was; every row of the load is written once at Flush,
// outside a transaction and inside one.
TEST_P(PgCopyWriterTest, AStatementWhileABatchStreamsSeesNoneOfItsRowsAndTheLoadGoesOn) {
  constexpr int kRows = int(PgCursor::kCopyBatchRows) / 2;  // one batch, not full
  for (const bool inTransaction : {false, true}) {
    SCOPED_TRACE(inTransaction ? "in a transaction" : "outside one");
    const std::u16string suffix = inTransaction ? u"_t" : u"";
    auto loaded = Make((u"Loaded" + suffix).c_str(), false);
    auto other = Make((u"Other" + suffix).c_str(), false);
    ASSERT_TRUE(loaded && other);
    auto transactions = As<IWorkspaceTransactions>(workspace_);
    if (inTransaction) {
      ASSERT_EQ(transactions->StartTransaction(), S_OK);
    }
    InterfacePtr<IRowCursor> load, second, single;
    InterfacePtr<IRowValues> buffer, otherBuffer;
    ASSERT_EQ(loaded->Insert(VARIANT_TRUE, load.Reset()), S_OK);
    ASSERT_EQ(other->Insert(VARIANT_TRUE, second.Reset()), S_OK);
    ASSERT_EQ(other->Insert(VARIANT_FALSE, single.Reset()), S_OK);
    ASSERT_EQ(loaded->CreateRowBuffer(buffer.Reset()), S_OK);
    ASSERT_EQ(other->CreateRowBuffer(otherBuffer.Reset()), S_OK);
    const auto insert = [&](IRowCursor* cursor, IRowValues* values, int i) {
      ASSERT_EQ(values->PutValue(2, Variant(int32_t(i))), S_OK);
      ASSERT_EQ(cursor->InsertRow(values, nullptr), S_OK) << Utf16ToUtf8(PendingError());
    };
    int written = 0, otherWritten = 0;
    // The load streams alone, then a count, then another table's row written at once, then the
    // other table's buffering cursor in step with the load.
    for (; written < kRows / 4; ++written) ASSERT_NO_FATAL_FAILURE(insert(load.Get(), buffer.Get(), written));
    EXPECT_EQ(Count(loaded.Get()), 0);
    for (; written < kRows / 2; ++written) ASSERT_NO_FATAL_FAILURE(insert(load.Get(), buffer.Get(), written));
    ASSERT_NO_FATAL_FAILURE(insert(single.Get(), otherBuffer.Get(), -1));
    EXPECT_EQ(Count(other.Get()), 1);
    for (; written < kRows; ++written, ++otherWritten) {
      ASSERT_NO_FATAL_FAILURE(insert(load.Get(), buffer.Get(), written));
      ASSERT_NO_FATAL_FAILURE(insert(second.Get(), otherBuffer.Get(), otherWritten));
    }
    EXPECT_EQ(Count(loaded.Get()), 0);
    EXPECT_EQ(Count(other.Get()), 1);
    ASSERT_EQ(load->Flush(), S_OK) << Utf16ToUtf8(PendingError());
    ASSERT_EQ(second->Flush(), S_OK) << Utf16ToUtf8(PendingError());
    if (inTransaction) {
      ASSERT_EQ(transactions->CommitTransaction(), S_OK) << Utf16ToUtf8(PendingError());
    }
    // Each row once, in the order written (object IDs follow the inserts).
    std::vector<Variant> expected;
    for (int i = 0; i < kRows; ++i) expected.emplace_back(int32_t(i));
    EXPECT_EQ(Column(loaded.Get(), nullptr, 2), expected);
    expected.assign(1, Variant(int32_t(-1)));
    for (int i = 0; i < otherWritten; ++i) expected.emplace_back(int32_t(i));
    EXPECT_EQ(Column(other.Get(), nullptr, 2), expected);
  }
}

// Rows a buffering cursor holds when a field of its table is added or deleted are written by their
// fields' names, by COPY and by INSERT alike: each value in its own column, the added field NULL.
TEST_P(PgCopyWriterTest, RowsHeldWhileAFieldIsAddedOrDeletedKeepTheirValuesInTheirColumns) {
  for (const int rows : {3, int(PgCursor::kBatchRows) + 100}) {
    SCOPED_TRACE(rows);
    const std::u16string name = u"Changing" + Utf8ToUtf16(std::to_string(rows));
    auto table = Make(name.c_str(), false);
    ASSERT_TRUE(table);
    const auto fill = [&](auto change) {
      InterfacePtr<IRowCursor> cursor;
      InterfacePtr<IRowValues> buffer;
      ASSERT_EQ(table->Insert(VARIANT_TRUE, cursor.Reset()), S_OK);
      ASSERT_EQ(table->CreateRowBuffer(buffer.Reset()), S_OK);
      ASSERT_EQ(buffer->PutValue(2, Variant(int32_t(5))), S_OK);  // I
      ASSERT_EQ(buffer->PutValue(4, Variant(2.5)), S_OK);         // D
      ASSERT_EQ(buffer->PutValue(5, Variant(u"kept")), S_OK);     // T
      for (int i = 0; i < rows; ++i)
        ASSERT_EQ(cursor->InsertRow(buffer.Get(), nullptr), S_OK) << Utf16ToUtf8(PendingError());
      change();
      ASSERT_EQ(cursor->Flush(), S_OK) << Utf16ToUtf8(PendingError());
    };
    fill([&] { ASSERT_EQ(table->AddField(sqlite_test::NewField(u"Added", kFieldTypeInteger).Get()), S_OK); });
    fill([&] {
      InterfacePtr<IFieldList> fields;
      ASSERT_EQ(table->Fields(fields.Reset()), S_OK);
      InterfacePtr<IFieldDefinition> single;
      ASSERT_EQ(fields->FieldAt(3, single.Reset()), S_OK);  // F, before D and T
      ASSERT_EQ(table->DeleteField(single.Get()), S_OK) << Utf16ToUtf8(PendingError());
    });
    EXPECT_EQ(Count(table.Get(), u"I = 5 AND D = 2.5 AND T = 'kept' AND Added IS NULL"), 2 * rows);
    EXPECT_EQ(Count(table.Get()), 2 * rows);
  }
}

INSTANTIATE_TEST_SUITE_P(Postgres, PgCopyWriterTest, ::testing::Values(Provider::kPostgres),
                         test_support::ProviderName);

}  // namespace
