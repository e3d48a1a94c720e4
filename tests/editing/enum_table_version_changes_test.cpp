// EnumTableVersionChanges over tables of a real geodatabase file: pairs walked in the order they
// were added, null members, a reset, pairs added after the end, RemoveAll in the middle of a walk,
// and the references it takes and gives back.
#include <utility>
#include <vector>

#include "com/class_ids.h"
#include "interfaces/table_pairs.h"
#include "test_support/ref_count.h"
#include "test_support/sqlite_fixture.h"

namespace editing_test {
namespace {

using sqlite_test::As;
using sqlite_test::Create;
using sqlite_test::MakeFields;
using test_support::RefCount;

class EnumTableVersionChangesTest : public sqlite_test::SqliteTest {
 protected:
  void SetUp() override {
    SqliteTest::SetUp();
    for (const char16_t* name : {u"Parcels", u"Roads", u"Wells"})
      tables_.push_back(CreateTable(name, MakeFields({{u"OBJECTID", kFieldTypeOID}})));
    collect_ = Create<ITablePairCollect>(CLSID_EnumTableVersionChanges);
    pairs_ = As<ITablePairEnum>(collect_);
  }

  // The remaining pairs of the walk, as raw pointers (the references handed out are released).
  std::vector<std::pair<IRowTable*, IRowTable*>> Walk() {
    std::vector<std::pair<IRowTable*, IRowTable*>> seen;
    InterfacePtr<IRowTable> first, second;
    HRESULT hr;
    while ((hr = pairs_->Next(first.Reset(), second.Reset())) == S_OK) seen.emplace_back(first.Get(), second.Get());
    EXPECT_EQ(hr, S_FALSE);
    EXPECT_FALSE(first);
    EXPECT_FALSE(second);
    return seen;
  }

  IRowTable* Table(size_t index) { return tables_[index].Get(); }

  std::vector<InterfacePtr<IRowTable>> tables_;
  InterfacePtr<ITablePairCollect> collect_;
  InterfacePtr<ITablePairEnum> pairs_;
};

TEST_F(EnumTableVersionChangesTest, HandsPairsOutInTheOrderAdded) {
  EXPECT_TRUE(Walk().empty());  // a new object: S_FALSE at once, both out-pointers cleared

  const std::vector<std::pair<IRowTable*, IRowTable*>> added = {
      {Table(0), Table(1)}, {Table(1), nullptr}, {nullptr, Table(2)}};
  for (const auto& [first, second] : added) ASSERT_EQ(collect_->Add(first, second), S_OK);
  EXPECT_EQ(Walk(), added);
  EXPECT_EQ(pairs_->Reset(), S_OK);
  EXPECT_EQ(Walk(), added);

  // A pair added after the end is handed out without a reset.
  ASSERT_EQ(collect_->Add(Table(2), Table(0)), S_OK);
  EXPECT_EQ(Walk(), (std::vector<std::pair<IRowTable*, IRowTable*>>{{Table(2), Table(0)}}));
}

TEST_F(EnumTableVersionChangesTest, HoldsOneReferencePerMemberUntilRemoveAll) {
  const ULONG before = RefCount(Table(0));
  ASSERT_EQ(collect_->Add(Table(0), Table(0)), S_OK);
  ASSERT_EQ(collect_->Add(Table(0), Table(1)), S_OK);  // no duplicate check
  EXPECT_EQ(RefCount(Table(0)), before + 3);

  // RemoveAll in the middle of a walk ends it and gives every reference back.
  InterfacePtr<IRowTable> first, second;
  ASSERT_EQ(pairs_->Next(first.Reset(), second.Reset()), S_OK);
  first = nullptr;
  second = nullptr;
  EXPECT_EQ(collect_->RemoveAll(), S_OK);
  EXPECT_EQ(RefCount(Table(0)), before);
  EXPECT_TRUE(Walk().empty());

  // Filled again after RemoveAll; the object releases what it holds when it goes.
  ASSERT_EQ(collect_->Add(Table(0), nullptr), S_OK);
  EXPECT_EQ(RefCount(Table(0)), before + 1);
  pairs_ = nullptr;
  collect_ = nullptr;
  EXPECT_EQ(RefCount(Table(0)), before);
}

TEST_F(EnumTableVersionChangesTest, NullOutPointersAreRefused) {
  ASSERT_EQ(collect_->Add(Table(0), Table(1)), S_OK);
  IRowTable* first = Table(2);
  EXPECT_EQ(pairs_->Next(&first, nullptr), E_POINTER);
  EXPECT_EQ(pairs_->Next(nullptr, &first), E_POINTER);
  EXPECT_EQ(Walk().size(), 1u);  // the refused calls did not move the walk
}

}  // namespace
}  // namespace editing_test
