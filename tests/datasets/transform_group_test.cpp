// The transform group made by class ID, filled with rows of a class of a real SQLite workspace:
// use counts, removal marks and the cursor of the entry walk, and the groups of live rows a key
// hands out.
#include <vector>

#include "com/class_ids.h"
#include "interfaces/datasets.h"
#include "test_support/sqlite_fixture.h"
#include "wendle/object_set.h"

namespace datasets_test {
namespace {

using sqlite_test::As;

struct Entry {
  LONG key, value, useCount;
  bool operator==(const Entry&) const = default;
};

class TransformGroupTest : public sqlite_test::SqliteTest {
 protected:
  void SetUp() override {
    SqliteTest::SetUp();
    group_ = sqlite_test::Create<ITransformGroupAccess>(CLSID_TransformGroup);
    ASSERT_TRUE(group_);
    table_ = CreateTable(u"Poles", sqlite_test::MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"N"}}));
    ASSERT_TRUE(table_);
  }

  // A stored row of the class, as IUnknown.
  InterfacePtr<IUnknown> NewRow() {
    const LONG id = sqlite_test::Insert(table_.Get(), {Variant(), Variant(1)});
    InterfacePtr<IStoredRow> row;
    EXPECT_EQ(table_->GetRow(id, row.Reset()), S_OK);
    return InterfacePtr<IUnknown>(row.Get());
  }

  // What Next answers, or nothing at the end.
  std::vector<Entry> Next() {
    Entry entry{-5, -5, -5};
    const HRESULT hr = group_->Next(&entry.key, &entry.value, &entry.useCount);
    if (hr == S_FALSE) {
      EXPECT_EQ(entry, (Entry{0, 0, 0}));
      return {};
    }
    EXPECT_EQ(hr, S_OK);
    return {entry};
  }

  // The key and the members of the next group; key 0 and none at the end.
  std::pair<LONG, std::vector<IUnknown*>> NextGroup() {
    LONG key = -5;
    InterfacePtr<IObjectSet> set;
    const HRESULT hr = group_->NextGroup(&key, set.Reset());
    EXPECT_EQ(hr, set ? S_OK : S_FALSE);
    std::vector<IUnknown*> members;
    for (InterfacePtr<IUnknown> member; set && set->Next(member.Reset()) == S_OK;)
      members.push_back(member.Get());  // the entries hold them too
    return {key, members};
  }

  InterfacePtr<ITransformGroupAccess> group_;
  InterfacePtr<IRowTable> table_;
};

TEST_F(TransformGroupTest, CountsAddsAndMarksRemovalsInPlace) {
  auto a = NewRow(), b = NewRow();
  LONG key = 0;
  EXPECT_EQ(group_->Next(&key, &key, nullptr), E_POINTER);
  EXPECT_EQ(group_->Next(nullptr, &key, &key), E_POINTER);
  EXPECT_TRUE(Next().empty()) << "an empty group";
  EXPECT_EQ(group_->Remove(7, 1), E_FAIL);
  EXPECT_EQ(group_->RemoveKey(7), S_OK);

  ASSERT_EQ(group_->Add(7, 1, a.Get()), S_OK);
  ASSERT_EQ(group_->Add(7, 1, b.Get()), S_OK);  // counted; b is not stored
  ASSERT_EQ(group_->Add(7, 2, b.Get()), S_OK);
  ASSERT_EQ(group_->Add(9, 1, a.Get()), S_OK);
  // The cursor moves past each entry answered: a walk that removes nothing reaches the end.
  EXPECT_EQ(Next(), (std::vector<Entry>{{7, 1, 2}}));
  EXPECT_EQ(Next(), (std::vector<Entry>{{7, 2, 1}}));
  EXPECT_EQ(Next(), (std::vector<Entry>{{9, 1, 1}}));
  EXPECT_TRUE(Next().empty()) << "the end of a walk that removed nothing";
  EXPECT_EQ(NextGroup(), std::make_pair(LONG(7), std::vector<IUnknown*>{a.Get(), b.Get()}));

  // One removal takes the entry out whatever its count; the walk then moves on to the next live one.
  ASSERT_EQ(group_->Reset(), S_OK);
  EXPECT_EQ(group_->Remove(7, 1), S_OK);
  EXPECT_EQ(group_->Remove(7, 1), E_FAIL);
  EXPECT_EQ(Next(), (std::vector<Entry>{{7, 2, 1}}));
  ASSERT_EQ(group_->Add(7, 1, a.Get()), S_OK);  // a removed pair comes back as a new entry at the end
  EXPECT_EQ(group_->RemoveKey(7), S_OK);
  EXPECT_EQ(Next(), (std::vector<Entry>{{9, 1, 1}}));
  EXPECT_EQ(group_->RemoveKey(9), S_OK);
  EXPECT_TRUE(Next().empty());
  EXPECT_EQ(NextGroup(), std::make_pair(LONG(0), std::vector<IUnknown*>{}));
}

TEST_F(TransformGroupTest, GroupsHoldTheLiveRowsOfOneKeyAtATime) {
  auto live = NewRow(), deleted = NewRow(), later = NewRow(), otherKey = NewRow();
  ASSERT_EQ(As<IStoredRow>(deleted)->Delete(), S_OK);
  auto notARow = sqlite_test::Create<IUnknown>(CLSID_PropertySet);
  ASSERT_EQ(group_->Add(3, 1, otherKey.Get()), S_OK);
  ASSERT_EQ(group_->Remove(3, 1), S_OK);  // a removed entry before the first live one
  const struct {
    LONG key, value;
    IUnknown* object;
  } entries[] = {{7, 1, live.Get()},  {7, 2, deleted.Get()}, {9, 1, otherKey.Get()},
                 {7, 3, nullptr},     {7, 4, notARow.Get()}, {7, 5, later.Get()}};
  for (const auto& entry : entries) ASSERT_EQ(group_->Add(entry.key, entry.value, entry.object), S_OK);

  LONG key = 0;
  EXPECT_EQ(group_->NextGroup(nullptr, nullptr), E_POINTER);
  EXPECT_EQ(group_->NextGroup(&key, nullptr), E_POINTER);
  EXPECT_EQ(NextGroup(), std::make_pair(LONG(7), std::vector<IUnknown*>{live.Get(), later.Get()}));
  EXPECT_EQ(NextGroup(), std::make_pair(LONG(7), std::vector<IUnknown*>{live.Get(), later.Get()}))
      << "nothing is removed until the caller removes the key";
  EXPECT_TRUE(Next().empty()) << "the cursor ends after the last entry";
  ASSERT_EQ(group_->RemoveKey(7), S_OK);
  EXPECT_EQ(NextGroup(), std::make_pair(LONG(9), std::vector<IUnknown*>{otherKey.Get()}));
  ASSERT_EQ(group_->RemoveKey(9), S_OK);
  EXPECT_EQ(NextGroup(), std::make_pair(LONG(0), std::vector<IUnknown*>{}));
}

}  // namespace
}  // namespace datasets_test
