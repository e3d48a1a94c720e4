// The schema-lock list: its enumerator protocol, growth past the first block, appending another
// list (read through ISchemaLockInfo, so any provider's entries will do, all or nothing), and the
// SQLite provider's locks listed through its workspace and through a class.
#include "datasets/schema_lock_info_enum.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "classes/object_class_base.h"
#include "interfaces/classes.h"
#include "interfaces/provider.h"
#include "test_support/sqlite_fixture.h"
#include "wendle/hand_out.h"

namespace sqlite_test {
namespace {

struct Lock {
  LONG type;
  std::u16string first, second;
  bool operator==(const Lock&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Lock& lock) {
  return out << lock.type << " " << Utf16ToUtf8(lock.first) << " " << Utf16ToUtf8(lock.second);
}

Lock Read(ISchemaLockInfo* info) {
  Lock lock{-1, {}, {}};
  BSTR first = nullptr, second = nullptr;
  EXPECT_EQ(info->LockType(&lock.type), S_OK);
  EXPECT_EQ(info->FirstText(&first), S_OK);
  EXPECT_EQ(info->SecondText(&second), S_OK);
  EXPECT_TRUE(first && second) << "texts are BSTRs, empty ones too";
  lock.first = Take(first);
  lock.second = Take(second);
  return lock;
}

// Every entry up to the end, checking the end answers of the protocol.
std::vector<Lock> Drain(IEnumSchemaLockInfo* list) {
  std::vector<Lock> locks;
  InterfacePtr<ISchemaLockInfo> info;
  while (list->Next(info.Reset()) == S_OK) locks.push_back(Read(info.Get()));
  EXPECT_FALSE(info) << "null at the end";
  EXPECT_EQ(list->Next(info.Reset()), S_FALSE) << "again at the end";
  EXPECT_FALSE(info);
  return locks;
}

InterfacePtr<IEnumSchemaLockInfo> MakeList(const std::vector<Lock>& locks) {
  SchemaLockInfoEnumRef list = SchemaLockInfoEnum::Create();
  EXPECT_TRUE(list);
  for (const Lock& lock : locks)
    EXPECT_EQ(list->Add(lock.type, String(lock.first.c_str()), String(lock.second.c_str())), S_OK);
  InterfacePtr<IEnumSchemaLockInfo> handed;
  EXPECT_EQ(SchemaLockInfoEnum::HandOut(list, handed.Reset()), S_OK);
  EXPECT_FALSE(list);
  return handed;
}

TEST(SchemaLockInfoEnum, EnumeratorProtocol) {
  auto empty = MakeList({});
  EXPECT_EQ(empty->Next(nullptr), E_POINTER);
  EXPECT_TRUE(Drain(empty.Get()).empty()) << "a new list ends at once";

  auto list = MakeList({{1, u"PARCELS", u"a.geodatabase"}, {2, u"", u""}});
  const std::vector<Lock> expected{{1, u"PARCELS", u"a.geodatabase"}, {2, u"", u""}};
  InterfacePtr<ISchemaLockInfo> first;
  ASSERT_EQ(list->Next(first.Reset()), S_OK);
  EXPECT_EQ(Drain(list.Get()), std::vector<Lock>{expected[1]});
  EXPECT_EQ(list->Reset(), S_OK);
  InterfacePtr<ISchemaLockInfo> again;
  ASSERT_EQ(list->Next(again.Reset()), S_OK);
  EXPECT_NE(again.Get(), first.Get()) << "a new object per Next";
  EXPECT_EQ(Read(again.Get()), Read(first.Get()));
  list = nullptr;
  EXPECT_EQ(Read(first.Get()), expected[0]) << "handed-out entries outlive the list";

  LONG type;
  BSTR text;
  EXPECT_EQ(first->LockType(nullptr), E_POINTER);
  EXPECT_EQ(first->FirstText(nullptr), E_POINTER);
  EXPECT_EQ(first->SecondText(nullptr), E_POINTER);
  EXPECT_EQ(first->LockType(&type), S_OK);
  EXPECT_EQ(first->FirstText(&text), S_OK);
  SysFreeString(text);
}

TEST(SchemaLockInfoEnum, GrowsBy12ByteEntries) {
  SchemaLockInfoEnumRef list = SchemaLockInfoEnum::Create();
  ASSERT_TRUE(list);
  EXPECT_EQ(list->Capacity(), 5);
  std::vector<Lock> expected;
  const struct {
    int count, capacity;
  } steps[] = {{5, 5}, {6, 10}, {85, 85}, {86, 170}};
  for (const auto& step : steps) {
    while (int(expected.size()) < step.count) {
      const std::u16string name = u"T" + Utf8ToUtf16(std::to_string(expected.size()));
      expected.push_back({LONG(expected.size() % 2 + 1), name, u"x"});
      ASSERT_EQ(list->Add(expected.back().type, String(name.c_str()), String(u"x")), S_OK);
    }
    EXPECT_EQ(list->Capacity(), step.capacity) << step.count;
  }
  InterfacePtr<IEnumSchemaLockInfo> handed;
  ASSERT_EQ(SchemaLockInfoEnum::HandOut(list, handed.Reset()), S_OK);
  EXPECT_EQ(Drain(handed.Get()), expected);
}

// An ISchemaLockInfo of another module: readable only through its interface.
class ForeignLock final : public ComObject<ISchemaLockInfo> {
 public:
  explicit ForeignLock(HRESULT secondAnswer) : ComObjectOn(nullptr), secondAnswer_(secondAnswer) {}
  HRESULT LockType(LONG* type) override { return HandOutValue(LONG(2), type); }
  HRESULT FirstText(BSTR* text) override { return HandOutText(u"FOREIGN", text); }
  HRESULT SecondText(BSTR* text) override {
    return FAILED(secondAnswer_) ? (*text = nullptr, secondAnswer_) : HandOutText(u"elsewhere", text);
  }

 private:
  HRESULT secondAnswer_;
};

// An enumerator of another module handing out ForeignLocks, the last one failing when asked.
class ForeignList final : public ComObject<IEnumSchemaLockInfo> {
 public:
  ForeignList(int count, HRESULT lastSecondAnswer) : ComObjectOn(nullptr), count_(count), last_(lastSecondAnswer) {}
  HRESULT Next(ISchemaLockInfo** info) override {
    if (!info) return E_POINTER;
    *info = nullptr;
    if (position_ >= count_) return S_FALSE;
    ++position_;
    *info = new ForeignLock(position_ == count_ ? last_ : S_OK);
    return S_OK;
  }
  HRESULT Reset() override {
    position_ = 0;
    return S_OK;
  }

 private:
  int count_, position_ = 0;
  HRESULT last_;
};

TEST(SchemaLockInfoEnum, AppendsAnyListThroughItsInterfaceAllOrNothing) {
  SchemaLockInfoEnumRef list = SchemaLockInfoEnum::Create();
  ASSERT_TRUE(list);
  ASSERT_EQ(list->Add(1, String(u"OWN"), String(u"here")), S_OK);

  auto other = MakeList({{1, u"A", u"f"}, {2, u"B", u"f"}});
  InterfacePtr<ISchemaLockInfo> skipped;
  ASSERT_EQ(other->Next(skipped.Reset()), S_OK);
  EXPECT_EQ(list->AppendSchemaLockInfos(other.Get()), S_OK) << "from the start, though the other was moved on";
  InterfacePtr<IEnumSchemaLockInfo> foreign;
  foreign.Attach(new ForeignList(2, S_OK));
  EXPECT_EQ(list->AppendSchemaLockInfos(foreign.Get()), S_OK);
  EXPECT_EQ(list->AddInfo(skipped.Get()), S_OK);
  EXPECT_EQ(list->AppendSchemaLockInfos(nullptr), E_POINTER);
  EXPECT_EQ(list->AddInfo(nullptr), E_POINTER);

  // A failing read appends nothing, however far the other list got.
  InterfacePtr<IEnumSchemaLockInfo> failing;
  failing.Attach(new ForeignList(3, E_OUTOFMEMORY));
  EXPECT_EQ(list->AppendSchemaLockInfos(failing.Get()), E_OUTOFMEMORY);
  InterfacePtr<ISchemaLockInfo> broken;
  broken.Attach(new ForeignLock(E_FAIL));
  EXPECT_EQ(list->AddInfo(broken.Get()), E_FAIL);
  EXPECT_EQ(list->Count(), 6);

  // Appending itself lists its entries twice and ends (its position left where reading itself
  // stopped, as any appended list's is).
  auto* raw = list.get();
  EXPECT_EQ(raw->AppendSchemaLockInfos(raw), S_OK);
  EXPECT_EQ(raw->Reset(), S_OK);
  InterfacePtr<IEnumSchemaLockInfo> handed;
  ASSERT_EQ(SchemaLockInfoEnum::HandOut(list, handed.Reset()), S_OK);
  const std::vector<Lock> once{{1, u"OWN", u"here"},         {1, u"A", u"f"},          {2, u"B", u"f"},
                               {2, u"FOREIGN", u"elsewhere"}, {2, u"FOREIGN", u"elsewhere"}, {1, u"A", u"f"}};
  std::vector<Lock> twice = once;
  twice.insert(twice.end(), once.begin(), once.end());
  EXPECT_EQ(Drain(handed.Get()), twice);
}

// The SQLite provider lists the holds of one workspace: a shared and an exclusive lock, through the
// workspace's IClassSchemaLocks and through a class's ISchemaLockControl, and a composite list made
// of both as a feature dataset makes it.
class SqliteSchemaLockListTest : public SqliteTest {
 protected:
  InterfacePtr<ISchemaLockImpl> Class(const char16_t* name) {
    CreateTable(name, MakeFields({{u"OBJECTID", kFieldTypeOID}}));
    InterfacePtr<IObjectClassSchema> opened;
    EXPECT_EQ(Access()->OpenClassByName(BString(name), opened.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    return As<ISchemaLockImpl>(opened);
  }
};

TEST_F(SqliteSchemaLockListTest, SharedAndExclusiveLocksListedWithTheirValues) {
  auto shared = Class(u"PARCELS");  // an open class holds its shared lock
  auto exclusive = Class(u"ROADS");
  auto workspaceLocks = As<IClassSchemaLocks>(workspace_);
  InterfacePtr<IEnumSchemaLockInfo> list;
  EXPECT_EQ(workspaceLocks->SchemaLocks(BString(u"RIVERS"), list.Reset()), S_FALSE) << "no hold";
  EXPECT_FALSE(list);
  EXPECT_EQ(workspaceLocks->SchemaLocks(BString(u"PARCELS"), nullptr), E_POINTER);

  ASSERT_EQ(As<ISchemaLockControl>(exclusive)->ChangeSchemaLock(kSchemaLockExclusive), S_OK)
      << Utf16ToUtf8(PendingError());

  ASSERT_EQ(workspaceLocks->SchemaLocks(BString(u"parcels"), list.Reset()), S_OK);
  EXPECT_EQ(Drain(list.Get()), (std::vector<Lock>{{1, u"parcels", path_}})) << "the name as asked, ignoring case";
  ASSERT_EQ(As<ISchemaLockControl>(exclusive)->CurrentSchemaLocks(list.Reset()), S_OK);
  EXPECT_EQ(Drain(list.Get()), (std::vector<Lock>{{2, u"ROADS", path_}}));

  // A second shared hold is listed too; the composite list holds the last member's locks first.
  ASSERT_EQ(workspaceLocks->AcquireSchemaLock(BString(u"PARCELS"), kSchemaLockShared), S_FALSE);
  SchemaLockInfoEnumRef composite = SchemaLockInfoEnum::Create();
  ASSERT_TRUE(composite);
  for (auto* member : {exclusive.Get(), shared.Get()}) {
    ASSERT_EQ(member->LockInfo(list.Reset()), S_OK);
    EXPECT_EQ(composite->AppendSchemaLockInfos(list.Get()), S_OK);
  }
  ASSERT_EQ(SchemaLockInfoEnum::HandOut(composite, list.Reset()), S_OK);
  EXPECT_EQ(Drain(list.Get()),
            (std::vector<Lock>{{2, u"ROADS", path_}, {1, u"PARCELS", path_}, {1, u"PARCELS", path_}}));

  // Released, the locks are gone from the list.
  EXPECT_EQ(exclusive->ReleaseLock(), S_OK);
  EXPECT_EQ(As<ISchemaLockControl>(exclusive)->CurrentSchemaLocks(list.Reset()), S_FALSE);
  EXPECT_FALSE(list);
}

}  // namespace
}  // namespace sqlite_test
