// The storage of rows kept per thread for reuse (RowObjectPool), on rows made by class ID and bound by
// a class of a real geodatabase file.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "classes/object_class_base.h"
#include "com/class_ids.h"
#include "rows/row_object.h"
#include "test_support/sqlite_fixture.h"

namespace rows_test {
namespace {

using namespace sqlite_test;

constexpr LONG kNoteField = 1;

class RowObjectPoolTest : public SqliteTest {
 protected:
  void SetUp() override {
    SqliteTest::SetUp();
    table_ = CreateTable(u"NOTES", MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"NOTE", kFieldTypeString, 20, true}}));
    ASSERT_TRUE(table_);
    objectClass_ = dynamic_cast<ObjectClassBase*>(table_.Get());
    ASSERT_NE(objectClass_, nullptr);
  }

  // A new row bound by the class, holding the text `note` (none when empty).
  InterfacePtr<IRowValues> NewRow(const std::u16string& note) {
    auto row = Create<IRowValues>(CLSID_Object);
    EXPECT_EQ(objectClass_->InitRowValueCells(row.Get()), S_OK);
    if (!note.empty()) {
      EXPECT_EQ(As<IRowDirectValues>(row)->SetValueDirect(kNoteField, Variant(note.c_str())), S_OK);
    }
    return row;
  }

  InterfacePtr<IRowTable> table_;
  ObjectClassBase* objectClass_ = nullptr;
};

// The row's identity: one address per row's storage.
IUnknown* IdentityOf(IUnknown* row) { return InterfacePtr<IUnknown>::ConstructQuery(row).Get(); }

// Rows made on a worker thread, half let go there, the rest after the worker ended, here. Every
// row's texts and storage are freed (the sanitizer build fails on a leak, a double free or a use of
// kept storage), and kept storage serves the thread's next row as a new row.
TEST_F(RowObjectPoolTest, RowsLetGoOnAnyThreadFreeTheirValuesAndStorage) {
  constexpr size_t kMade = 2 * RowObjectPool::kAlwaysKept + 10;
  std::vector<InterfacePtr<IRowValues>> handedOver;
  std::thread worker([&] {
    std::vector<InterfacePtr<IRowValues>> rows;
    for (size_t i = 0; i < kMade; ++i) rows.push_back(NewRow(u"note " + Wide(std::to_string(i))));
    for (size_t i = 0; i < kMade / 2; ++i) handedOver.push_back(std::move(rows[i]));
    // The last let go is kept and serves the next row.
    IUnknown* lastLetGo = IdentityOf(rows.back().Get());
    rows.pop_back();
    auto next = NewRow(u"");
    EXPECT_EQ(IdentityOf(next.Get()), lastLetGo);
    EXPECT_EQ(ValueOf(next.Get(), kNoteField).vt, ValueOf(NewRow(u"").Get(), kNoteField).vt);
    rows.clear();
  });
  worker.join();
  ASSERT_EQ(handedOver.size(), kMade / 2);
  EXPECT_EQ(std::u16string(ValueOf(handedOver.back().Get(), kNoteField).bstrVal),
            u"note " + Wide(std::to_string(kMade / 2 - 1)));
  handedOver.clear();
  EXPECT_EQ(std::u16string(ValueOf(NewRow(u"again").Get(), kNoteField).bstrVal), u"again");
}

// A decay step frees what stayed unused since the step before, down to the blocks always kept; what
// the thread took again in between stays, and so does what it let go after that step.
TEST_F(RowObjectPoolTest, DecayStepsFreeOnlyWhatStayedUnused) {
  constexpr size_t kAlways = RowObjectPool::kAlwaysKept;
  std::thread worker([&] {
    std::vector<InterfacePtr<IRowValues>> rows;
    const auto makeAndLetGo = [&](size_t count) {
      for (size_t i = 0; i < count; ++i) rows.push_back(NewRow(u""));
      rows.clear();
    };
    ASSERT_EQ(RowObjectPool::Kept(), 0u);
    makeAndLetGo(kAlways + 500);
    EXPECT_EQ(RowObjectPool::Kept(), kAlways + 500);
    RowObjectPool::Decay();  // none was kept at the thread's start
    EXPECT_EQ(RowObjectPool::Kept(), kAlways + 500);
    makeAndLetGo(200);
    RowObjectPool::Decay();
    EXPECT_EQ(RowObjectPool::Kept(), kAlways + 200);
    RowObjectPool::Decay();
    EXPECT_EQ(RowObjectPool::Kept(), kAlways);
    RowObjectPool::Decay();
    EXPECT_EQ(RowObjectPool::Kept(), kAlways);
  });
  worker.join();
}

}  // namespace
}  // namespace rows_test
