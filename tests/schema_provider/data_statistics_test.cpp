// DataStatistics over cursors of the SQLite provider: statistics and unique values of a field, the
// sample limit, values that are null or cannot be converted, walks that go on where the last one
// stopped, and cancellation by the Escape key.
#include "schema/data_statistics.h"

#include <cmath>
#include <utility>

#include "com/class_ids.h"
#include "system/message_queue.h"
#include "test_support/sqlite_fixture.h"

namespace sqlite_test {
namespace {

// The value of each row (VT_EMPTY: NULL) for the fields COUNT (integer), LABEL (text), in the order
// of the rows.
struct Row {
  Row(Variant count, Variant label = Variant()) : count(std::move(count)), label(std::move(label)) {}  // NOLINT
  Variant count;
  Variant label;
};

class DataStatisticsTest : public SqliteTest {
 protected:
  void SetUp() override {
    SqliteTest::SetUp();
    table_ =
        CreateTable(u"Wells", MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"COUNT"}, {u"LABEL", kFieldTypeString}}));
    statistics_ = Create<IValueStatistics>(CLSID_DataStatistics);
    ASSERT_EQ(statistics_->SetFieldName(BString(u"COUNT")), S_OK);
  }

  void Fill(std::initializer_list<Row> rows) {
    for (const Row& row : rows) Insert(table_.Get(), {Variant(), row.count, row.label});
    Restart();
  }
  // A new cursor over all rows for the statistics object.
  void Restart() {
    InterfacePtr<IRowCursor> cursor;
    ASSERT_EQ(table_->Search(nullptr, VARIANT_TRUE, cursor.Reset()), S_OK);
    ASSERT_EQ(statistics_->SetCursor(cursor.Get()), S_OK);
  }

  // The statistics of the next walk: count, min, max, sum, mean, deviation.
  std::vector<double> Statistics() {
    InterfacePtr<IStatisticsResults> results;
    EXPECT_EQ(statistics_->GetStatistics(results.Reset()), S_OK);
    if (!results) return {};
    LONG count = 0;
    double minimum = 0, maximum = 0, sum = 0, mean = 0, deviation = 0;
    results->Count(&count);
    results->Minimum(&minimum);
    results->Maximum(&maximum);
    results->Sum(&sum);
    results->Mean(&mean);
    results->StandardDeviation(&deviation);
    return {double(count), minimum, maximum, sum, mean, deviation};
  }

  // The texts of the next unique-values walk, read through IStatisticsValueEnumerator.
  std::vector<std::u16string> UniqueTexts(HRESULT expected = S_OK) {
    InterfacePtr<IEnumVARIANT> values;
    EXPECT_EQ(statistics_->GetUniqueValues(values.Reset()), expected);
    std::vector<std::u16string> texts;
    if (!values) return texts;
    auto one = As<IStatisticsValueEnumerator>(values);
    Variant value;
    while (one->NextValue(&value) == S_OK) {
      EXPECT_EQ(value.vt, VT_BSTR);
      texts.emplace_back(value.bstrVal);
      value.Clear();
    }
    EXPECT_EQ(value.vt, VT_EMPTY);
    return texts;
  }

  SHORT LimitReached() {
    SHORT reached = -1;
    EXPECT_EQ(statistics_->GetSampleLimitReached(&reached), S_OK);
    return reached;
  }

  InterfacePtr<IRowTable> table_;
  InterfacePtr<IValueStatistics> statistics_;
};

// Takes every waiting key-down out of the thread's queue; answers their keys.
std::vector<WPARAM> DrainKeys() {
  std::vector<WPARAM> keys;
  MSG message{};
  while (PeekMessage(&message, nullptr, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE)) keys.push_back(message.wParam);
  return keys;
}

TEST_F(DataStatisticsTest, StatisticsOfAFieldSkipNullsAndStopAtTheSample) {
  Fill({{Variant()}, {4}, {2}, {Variant()}, {6}, {8}, {10}, {1}, {3}, {5}});
  statistics_->SetSampleSize(3);  // three values, the nulls not counted
  EXPECT_EQ(Statistics(), (std::vector<double>{3, 2, 6, 12, 4, std::sqrt(8.0 / 3)}));
  EXPECT_EQ(LimitReached(), 1);
  statistics_->SetSampleSize(0);  // the rest, from where the last walk stopped
  EXPECT_EQ(Statistics(), (std::vector<double>{5, 1, 10, 27, 5.4, std::sqrt(10.64)}));
  EXPECT_EQ(LimitReached(), 0);
  EXPECT_EQ(Statistics(), (std::vector<double>{0, 0, 0, 0, 0, 0}));  // the cursor is spent
}

// Texts that are no numbers are passed over (and not counted) instead of ending the walk.
TEST_F(DataStatisticsTest, ValuesThatAreNoNumbersArePassedOver) {
  Fill({{1, Variant(u"1.5")}, {2, Variant(u"many")}, {3, Variant(u"3e400")}, {4, Variant()}, {5, Variant(u"2.5")},
        {6, Variant(u"7")}});
  statistics_->SetFieldName(BString(u"LABEL"));
  statistics_->SetSampleSize(2);
  EXPECT_EQ(Statistics(), (std::vector<double>{2, 1.5, 2.5, 4, 2, 0.5}));
}

TEST_F(DataStatisticsTest, UniqueValuesInFirstSeenOrderNeverTwiceUntilTheCursorIsSet) {
  Fill({{1}, {2}, {1}, {Variant()}, {3}, {2}, {4}});
  statistics_->SetSampleSize(4);  // 1, 2, 1 and the null count
  EXPECT_EQ(UniqueTexts(), (std::vector<std::u16string>{u"1", u"2"}));
  LONG unique = 0;
  EXPECT_EQ(statistics_->GetUniqueValueCount(&unique), S_OK);
  EXPECT_EQ(unique, 2);
  EXPECT_EQ(LimitReached(), 1);
  statistics_->SetSampleSize(-1);
  EXPECT_EQ(UniqueTexts(), (std::vector<std::u16string>{u"3", u"4"}));  // 2 was handed out before
  EXPECT_EQ(UniqueTexts(), (std::vector<std::u16string>{}));  // the spent cursor
  statistics_->GetUniqueValueCount(&unique);
  EXPECT_EQ(unique, 0);
  Restart();
  EXPECT_EQ(UniqueTexts(), (std::vector<std::u16string>{u"1", u"2", u"3", u"4"}));
}

TEST_F(DataStatisticsTest, TheValueEnumeratorHandsOutCopiesSeveralAtATime) {
  Fill({{1}, {2}, {3}, {4}});
  InterfacePtr<IEnumVARIANT> values;
  ASSERT_EQ(statistics_->GetUniqueValues(values.Reset()), S_OK);
  VARIANT batch[10];
  ULONG fetched = 99;
  EXPECT_EQ(values->Next(0, batch, &fetched), E_INVALIDARG);
  EXPECT_EQ(values->Next(1, nullptr, &fetched), E_POINTER);
  ASSERT_EQ(values->Skip(1), S_OK);
  InterfacePtr<IEnumVARIANT> clone;
  ASSERT_EQ(values->Clone(clone.Reset()), S_OK);
  ASSERT_EQ(values->Next(10, batch, &fetched), S_OK);  // 3 of the 10 asked for
  ASSERT_EQ(fetched, 3u);
  EXPECT_EQ(std::u16string(batch[0].bstrVal) + batch[2].bstrVal, u"24");
  for (ULONG i = 0; i < fetched; ++i) VariantClear(&batch[i]);
  EXPECT_EQ(values->Next(10, batch, &fetched), S_FALSE);
  EXPECT_EQ(fetched, 0u);
  EXPECT_EQ(values->Skip(1), S_FALSE);

  ASSERT_EQ(clone->Next(1, batch, nullptr), S_OK);  // the clone stood where the original stood
  EXPECT_EQ(std::u16string(batch[0].bstrVal), u"2");
  VariantClear(&batch[0]);
  ASSERT_EQ(clone->Reset(), S_OK);
  ASSERT_EQ(clone->Skip(100), S_OK);
  EXPECT_EQ(clone->Next(1, batch, nullptr), S_FALSE);
  EXPECT_EQ(clone->Clone(nullptr), E_FAIL);
}

// A waiting Escape ends the next walk after its first row and is taken out of the queue; another key
// stays and the walk goes on. A cancelled unique-values walk forgets the texts it met.
TEST_F(DataStatisticsTest, EscapeCancelsAWalkBetweenRows) {
  Fill({{1}, {2}, {1}, {3}});
  DrainKeys();
  ASSERT_TRUE(PostKeyDown('A'));
  EXPECT_EQ(Statistics(), (std::vector<double>{4, 1, 3, 7, 1.75, std::sqrt(0.6875)}));
  EXPECT_EQ(DrainKeys(), (std::vector<WPARAM>{'A'}));

  Restart();
  ASSERT_TRUE(PostKeyDown(VK_ESCAPE));
  ASSERT_TRUE(PostKeyDown('B'));
  InterfacePtr<IStatisticsResults> results;
  EXPECT_EQ(statistics_->GetStatistics(results.Reset()), S_FALSE);
  EXPECT_FALSE(results);
  EXPECT_EQ(DrainKeys(), (std::vector<WPARAM>{'B'}));
  EXPECT_EQ(Statistics(), (std::vector<double>{3, 1, 3, 6, 2, std::sqrt(2.0 / 3)}));  // rows 2 to 4 only

  Restart();
  ASSERT_TRUE(PostKeyDown(VK_ESCAPE));
  EXPECT_EQ(UniqueTexts(S_FALSE), (std::vector<std::u16string>{}));  // met "1", then cancelled
  SHORT done = -1;
  EXPECT_EQ(statistics_->GetDoneFlag(&done), S_OK);
  EXPECT_EQ(done, 0);
  EXPECT_EQ(UniqueTexts(), (std::vector<std::u16string>{u"2", u"1", u"3"}));
  EXPECT_TRUE(DrainKeys().empty());
}

TEST_F(DataStatisticsTest, WalksRefuseWhatTheyCannotRead) {
  auto blank = Create<IValueStatistics>(CLSID_DataStatistics);
  InterfacePtr<IStatisticsResults> results;
  InterfacePtr<IEnumVARIANT> values;
  EXPECT_EQ(blank->GetStatistics(results.Reset()), E_FAIL);  // no field name
  EXPECT_EQ(blank->GetUniqueValues(nullptr), E_FAIL);
  blank->SetFieldName(BString(u"COUNT"));
  EXPECT_EQ(blank->GetUniqueValues(values.Reset()), E_FAIL);  // no cursor
  Fill({{1}});
  statistics_->SetFieldName(BString(u"NOSUCHFIELD"));
  EXPECT_EQ(statistics_->GetStatistics(results.Reset()), E_INVALIDARG);
  EXPECT_FALSE(results);

  BSTR name = nullptr;
  EXPECT_EQ(statistics_->GetFieldName(&name), S_OK);
  EXPECT_EQ(Take(name), u"NOSUCHFIELD");
  LONG size = 0;
  EXPECT_EQ(statistics_->GetSampleSize(&size), S_OK);
  EXPECT_EQ(size, -1);
  SHORT flag = 0;
  statistics_->SetUserFlag(7);
  EXPECT_EQ(statistics_->GetUserFlag(&flag), S_OK);
  EXPECT_EQ(flag, 7);
  EXPECT_EQ(statistics_->GetFieldName(nullptr), E_POINTER);
  EXPECT_EQ(statistics_->GetSampleLimitReached(nullptr), E_POINTER);
}

}  // namespace
}  // namespace sqlite_test
