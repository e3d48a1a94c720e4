// FileSelection over tables of the SQLite provider: the two member forms, the kinds and options of
// a selection, the set algebra against std::set, and staying current when rows are deleted or an
// undo is announced.
#include <random>

#include "schema/file_selection.h"
#include "selection_test_support.h"

namespace selection_test {
namespace {

class FileSelectionTest : public SelectionFixture {
 protected:
  FileSelectionTest() : SelectionFixture(CLSID_FileSelection) {}
};

TEST_F(FileSelectionTest, KindsAndOptionsChooseFormAndMembers) {
  InsertCodes(table_.Get(), 1, 101);  // object IDs equal the codes
  struct Case {
    const char16_t* where;
    LONG kind, option;
    bool rows;
    std::set<LONG> members;
  };
  const Case cases[] = {
      {u"CODE <= 100", kSelectionTypeRows, kSelectionOptionAll, true, Range(1, 100)},
      {u"CODE <= 101", kSelectionTypeRows, kSelectionOptionAll, true, {}},  // over the row limit: empty
      {u"CODE > 50", kSelectionTypeRows, kSelectionOptionOnlyOne, true, {51}},
      {u"CODE > 50", kSelectionTypeRows, kSelectionOptionEmpty, true, {}},
      {u"CODE <= 101", kSelectionTypeIds, kSelectionOptionAll, false, Range(1, 101)},
      {u"CODE BETWEEN 3 AND 5", kSelectionTypeRowsOrIds, kSelectionOptionAll, false, {3, 4, 5}},
      {u"CODE > 50", kSelectionTypeIds, kSelectionOptionOnlyOne, false, {51}},
      {u"CODE > 50", kSelectionTypeIds, kSelectionOptionEmpty, false, {}},
      {nullptr, kSelectionTypeIds, kSelectionOptionAll, false, Range(1, 101)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "kind " << c.kind << " option " << c.option);
    auto selection = Make(table_.Get(), c.where, c.kind, c.option);
    EXPECT_EQ(HoldsRows(selection.Get()), c.rows);
    EXPECT_EQ(CountOf(selection.Get()), LONG(c.members.size()));
    EXPECT_EQ(MemberSet(selection.Get()), c.members);
  }

  auto control = Create<ISelectionSetControl>(CLSID_FileSelection);
  EXPECT_EQ(control->InitFromFilter(table_.Get(), nullptr, 4, kSelectionOptionAll, nullptr), E_INVALIDARG);
  EXPECT_EQ(control->InitFromFilter(nullptr, nullptr, kSelectionTypeIds, kSelectionOptionAll, nullptr), E_POINTER);
}

// Random additions, removals and combinations against a std::set model, from a fixed seed. IDs run
// past the table's rows and below 0: the ID form holds any non-negative ID and no negative one.
TEST_F(FileSelectionTest, SetAlgebraFollowsStdSetModel) {
  InsertCodes(table_.Get(), 1, 150);
  std::mt19937 random(20240611);
  auto anyId = [&] { return LONG(std::uniform_int_distribution<int>(-5, 400)(random)); };
  auto randomSelection = [&](std::set<LONG>* model) {
    const LONG low = LONG(random() % 150), high = low + LONG(random() % 80);
    const std::u16string where = CodesBetween(low, high);
    *model = Range(std::max<LONG>(low, 1), std::min<LONG>(high, 150));
    return Make(where, kSelectionTypeIds);
  };
  std::set<LONG> model;
  auto selection = randomSelection(&model);
  for (int step = 0; step < 300; ++step) {
    std::vector<LONG> ids(random() % 6);
    for (LONG& id : ids) id = anyId();
    switch (random() % 4) {
      case 0: {
        const LONG id = anyId();
        ASSERT_EQ(selection->Add(id), S_OK);
        if (id >= 0) model.insert(id);
        break;
      }
      case 1:
        ASSERT_EQ(selection->AddList(LONG(ids.size()), ids.data()), S_OK);
        for (LONG id : ids)
          if (id >= 0) model.insert(id);
        break;
      case 2:
        ASSERT_EQ(selection->RemoveList(LONG(ids.size()), ids.data()), S_OK);
        for (LONG id : ids) model.erase(id);
        break;
      default: {
        std::set<LONG> otherModel;
        auto other = randomSelection(&otherModel);
        const LONG operation = LONG(1 + random() % 4);
        InterfacePtr<IObjectIdSelection> result;
        ASSERT_EQ(selection->Combine(other.Get(), operation, result.Reset()), S_OK);
        selection = result;
        model = Combined(model, otherModel, operation);
      }
    }
    ASSERT_EQ(CountOf(selection.Get()), LONG(model.size())) << "step " << step;
    ASSERT_EQ(MemberSet(selection.Get()), model) << "step " << step;
  }
}

TEST_F(FileSelectionTest, CombineKeepsRowsBelowTheLimitTogether) {
  InsertCodes(table_.Get(), 1, 120);
  for (LONG operation = kCombineUnion; operation <= kCombineSymmetricDifference; ++operation) {
    SCOPED_TRACE(::testing::Message() << "operation " << operation);
    // 60 + 39 rows: combined in memory, the operands keep their rows.
    auto a = Make(u"CODE BETWEEN 1 AND 60", kSelectionTypeRows);
    auto b = Make(u"CODE BETWEEN 41 AND 79", kSelectionTypeRows);
    InterfacePtr<IObjectIdSelection> result;
    ASSERT_EQ(a->Combine(b.Get(), operation, result.Reset()), S_OK);
    EXPECT_TRUE(HoldsRows(result.Get()));
    EXPECT_TRUE(HoldsRows(a.Get()) && HoldsRows(b.Get()));
    EXPECT_EQ(MemberSet(result.Get()), Combined(Range(1, 60), Range(41, 79), operation));
    // 60 + 40 rows: combined as ID sets, and both operands are in the ID form afterwards.
    auto c = Make(u"CODE BETWEEN 41 AND 80", kSelectionTypeRows);
    ASSERT_EQ(a->Combine(c.Get(), operation, result.Reset()), S_OK);
    EXPECT_FALSE(HoldsRows(result.Get()));
    EXPECT_FALSE(HoldsRows(a.Get()) || HoldsRows(c.Get()));
    EXPECT_EQ(MemberSet(result.Get()), Combined(Range(1, 60), Range(41, 80), operation));
    EXPECT_EQ(MemberSet(a.Get()), Range(1, 60));
  }
}

TEST_F(FileSelectionTest, CombineRefusesUnknownOperationsAndOperands) {
  InsertCodes(table_.Get(), 1, 10);
  auto a = Make(u"CODE < 5", kSelectionTypeRows);
  auto b = Make(u"CODE > 3", kSelectionTypeRows);
  InterfacePtr<IObjectIdSelection> result;
  EXPECT_EQ(a->Combine(b.Get(), 5, result.Reset()), E_FAIL);
  EXPECT_FALSE(result);
  EXPECT_TRUE(HoldsRows(a.Get()) && HoldsRows(b.Get()));  // nothing was converted
  EXPECT_EQ(a->Combine(nullptr, kCombineUnion, result.Reset()), E_POINTER);
  EXPECT_EQ(a->Combine(b.Get(), kCombineUnion, nullptr), E_POINTER);
  // An operand of another selection class is refused, not read as a FileSelection.
  auto stored = Create<ISelectionSetControl>(CLSID_Selection);
  ASSERT_EQ(stored->InitEmpty(table_.Get(), nullptr, nullptr), S_OK);
  EXPECT_EQ(a->Combine(As<IObjectIdSelection>(stored).Get(), kCombineUnion, result.Reset()), E_INVALIDARG);
  EXPECT_FALSE(result);
}

TEST_F(FileSelectionTest, RowFormAddsRowsOnceAndRemovesThem) {
  InsertCodes(table_.Get(), 1, 10);
  auto selection = Make(u"CODE <= 2", kSelectionTypeRows);
  const LONG more[] = {2, 3, 3, 4, 99};  // 2 is held, 3 twice, 99 has no row
  ASSERT_EQ(selection->AddList(LONG(std::size(more)), more), S_OK);
  EXPECT_EQ(MembersOf(selection.Get()), (std::multiset<LONG>{1, 2, 3, 4}));
  ASSERT_EQ(selection->Add(4), S_OK);  // held already: nothing read
  EXPECT_EQ(selection->Add(99), E_FAIL);
  for (const LONG one : {99, 5})  // a list of one ID passes over a missing row as well
    EXPECT_EQ(selection->AddList(1, &one), S_OK) << one;
  EXPECT_EQ(MembersOf(selection.Get()), (std::multiset<LONG>{1, 2, 3, 4, 5}));
  const LONG gone[] = {1, 3, 77};
  ASSERT_EQ(selection->RemoveList(LONG(std::size(gone)), gone), S_OK);
  EXPECT_EQ(MembersOf(selection.Get()), (std::multiset<LONG>{2, 4, 5}));
  EXPECT_TRUE(HoldsRows(selection.Get()));
  EXPECT_EQ(selection->AddList(-1, more), E_INVALIDARG);
  EXPECT_EQ(selection->AddList(2, nullptr), E_POINTER);
}

// Out-of-range IDs never reach the record-number set: negative ones and those above its range are
// passed over, and the members stay as they were.
TEST_F(FileSelectionTest, IdFormRemovesOnlyIdsInsideItsRange) {
  InsertCodes(table_.Get(), 1, 20);
  auto selection = Make(u"CODE > 10", kSelectionTypeIds);
  const LONG ids[] = {-1, -2147483647 - 1, 1000000, 15, 5};
  ASSERT_EQ(selection->RemoveList(LONG(std::size(ids)), ids), S_OK);
  std::set<LONG> expected = Range(11, 20);
  expected.erase(15);
  EXPECT_EQ(MemberSet(selection.Get()), expected);
  EXPECT_EQ(CountOf(selection.Get()), 9);
  // Adding grows the set past the table's row count; a negative ID is no member.
  ASSERT_EQ(selection->Add(5000), S_OK);
  ASSERT_EQ(selection->Add(-3), S_OK);
  expected.insert(5000);
  EXPECT_EQ(MemberSet(selection.Get()), expected);
}

TEST_F(FileSelectionTest, WhereClauseSearchTurnsRowsIntoIds) {
  InsertCodes(table_.Get(), 1, 30);
  auto selection = Make(u"CODE <= 20", kSelectionTypeRows);
  InterfacePtr<IRowCursor> cursor;
  ASSERT_EQ(selection->Search(Filter(u"CODE > 15").Get(), VARIANT_FALSE, cursor.Reset()), S_OK);
  std::set<LONG> found;
  InterfacePtr<IStoredRow> row;
  while (cursor->NextRow(row.Reset()) == S_OK) {
    LONG id = -1;
    ASSERT_EQ(row->OID(&id), S_OK);
    found.insert(id);
  }
  EXPECT_EQ(found, Range(16, 20));
  EXPECT_FALSE(HoldsRows(selection.Get()));
  EXPECT_EQ(MemberSet(selection.Get()), Range(1, 20));

  // Select answers the ID form whatever kind is asked, and honours the option.
  InterfacePtr<IObjectIdSelection> picked;
  ASSERT_EQ(selection->Select(Filter(u"CODE >= 18").Get(), kSelectionTypeRows, kSelectionOptionAll, nullptr,
                              picked.Reset()),
            S_OK);
  EXPECT_FALSE(HoldsRows(picked.Get()));
  EXPECT_EQ(MemberSet(picked.Get()), Range(18, 20));
  ASSERT_EQ(selection->Select(nullptr, kSelectionTypeIds, kSelectionOptionOnlyOne, nullptr, picked.Reset()), S_OK);
  EXPECT_EQ(CountOf(picked.Get()), 1);
}

TEST_F(FileSelectionTest, RowFormIsWalkedInMemoryInTheOrderOfAddition) {
  InsertCodes(table_.Get(), 1, 10);
  auto selection = Make(u"CODE < 0", kSelectionTypeRows);
  for (LONG id : {5, 2, 9}) ASSERT_EQ(selection->Add(id), S_OK);
  EXPECT_EQ(EnumeratedIds(selection.Get()), (std::vector<LONG>{5, 2, 9}));
  InterfacePtr<IRowCursor> cursor;
  ASSERT_EQ(selection->Search(nullptr, VARIANT_FALSE, cursor.Reset()), S_OK);
  EXPECT_EQ(schema_test::WalkRows(cursor.Get()), (std::vector<LONG>{5, 2, 9}));
  // Through an update cursor the rows are written back.
  ASSERT_EQ(selection->Update(nullptr, VARIANT_FALSE, cursor.Reset()), S_OK);
  InterfacePtr<IStoredRow> row;
  while (cursor->NextRow(row.Reset()) == S_OK) {
    ASSERT_EQ(row->PutValue(2, Variant(u"seen")), S_OK);
    ASSERT_EQ(cursor->UpdateRow(row.Get()), S_OK);
  }
  EXPECT_TRUE(HoldsRows(selection.Get()));
  EXPECT_EQ(Ids(table_.Get(), Filter(u"NAME = 'seen'").Get()), (std::vector<LONG>{2, 5, 9}));
  // The ID form walks in ascending order.
  ASSERT_EQ(As<ISelectionSetControl>(selection)->ConvertToIds(), S_OK);
  EXPECT_EQ(EnumeratedIds(selection.Get()), (std::vector<LONG>{2, 5, 9}));
  EXPECT_EQ(SearchedIds(selection.Get(), nullptr), (std::set<LONG>{2, 5, 9}));
}

TEST_F(FileSelectionTest, DeletedObjectsLeaveAtTheNextCount) {
  InsertCodes(table_.Get(), 1, 10);
  EventedTable* events = nullptr;
  auto evented = EventedTable::Over(table_, &events);
  auto rows = Make(evented.Get(), u"CODE <= 5", kSelectionTypeRows);
  auto ids = Make(evented.Get(), u"CODE <= 5", kSelectionTypeIds);
  EXPECT_EQ(events->SinkCount(), 2);
  events->DeleteObject(2);
  events->DeleteObject(8);  // not selected
  LONG current = 0;
  ASSERT_EQ(As<ISelectionSetControl>(rows)->CurrentCount(&current), S_OK);
  EXPECT_EQ(current, 5);  // queued, not yet taken out
  EXPECT_EQ(CountOf(rows.Get()), 4);
  EXPECT_EQ(CountOf(ids.Get()), 4);
  EXPECT_EQ(MemberSet(rows.Get()), (std::set<LONG>{1, 3, 4, 5}));
  EXPECT_EQ(MemberSet(ids.Get()), (std::set<LONG>{1, 3, 4, 5}));
  // Released selections leave the table's connection point.
  rows = nullptr;
  ids = nullptr;
  EXPECT_EQ(events->SinkCount(), 0);
  events->DeleteObject(3);
}

TEST_F(FileSelectionTest, UndoNotificationRemovesIdsOrRereadsRows) {
  InsertCodes(table_.Get(), 1, 10);
  EventWorkspace* workspace = nullptr;
  auto eventWorkspace = EventWorkspace::Make(&workspace);
  EventedTable* events = nullptr;
  auto evented = EventedTable::Over(table_, &events, eventWorkspace.Get());
  auto ids = Make(evented.Get(), u"CODE <= 6", kSelectionTypeIds);
  auto rows = Make(evented.Get(), u"CODE <= 6", kSelectionTypeRows);

  events->SetUndone(false, {2, 3});  // no undo ran: nothing changes
  ASSERT_EQ(workspace->FireChange6(), S_OK);
  EXPECT_EQ(MemberSet(ids.Get()), Range(1, 6));

  events->SetUndone(true, {2, 3, 9, -4});
  ASSERT_EQ(Execute(u"UPDATE Parcels SET NAME = 'renamed' WHERE OBJECTID = 1"), S_OK);
  ASSERT_EQ(Execute(u"DELETE FROM Parcels WHERE OBJECTID = 4"), S_OK);
  ASSERT_EQ(workspace->FireChange6(), S_OK);
  EXPECT_EQ(MemberSet(ids.Get()), (std::set<LONG>{1, 4, 5, 6}));
  // The row form reads its rows again: the deleted one is gone, the changed one shows its new value.
  EXPECT_EQ(MemberSet(rows.Get()), (std::set<LONG>{1, 2, 3, 5, 6}));
  InterfacePtr<IStoredRow> first;
  ASSERT_EQ(As<ISelectionSetControl>(rows)->RowAt(0, first.Reset()), S_OK);
  EXPECT_EQ(Take(ValueOf(first.Get(), 2).Detach().bstrVal), u"renamed");
}

TEST_F(FileSelectionTest, ControlOperationsOfTheRowForm) {
  InsertCodes(table_.Get(), 1, 5);
  auto selection = Make(u"CODE <= 3", kSelectionTypeRows);
  auto control = As<ISelectionSetControl>(selection);
  InterfacePtr<IStoredRow> row, other;
  EXPECT_EQ(control->RowAt(3, row.Reset()), E_FAIL);
  EXPECT_EQ(control->RowAt(-1, row.Reset()), E_FAIL);
  ASSERT_EQ(table_->GetRow(5, other.Reset()), S_OK);
  VARIANT_BOOL contains = VARIANT_TRUE;
  EXPECT_EQ(control->ContainsRow(other.Get(), &contains), S_OK);
  EXPECT_EQ(contains, VARIANT_FALSE);
  ASSERT_EQ(control->AddRow(other.Get()), S_OK);
  EXPECT_EQ(control->ContainsRow(other.Get(), &contains), S_OK);
  EXPECT_EQ(contains, VARIANT_TRUE);
  // In the ID form AddRow adds the row's ID; no row is held.
  ASSERT_EQ(control->ConvertToIds(), S_OK);
  ASSERT_EQ(table_->GetRow(4, other.Reset()), S_OK);
  ASSERT_EQ(control->AddRow(other.Get()), S_OK);
  EXPECT_EQ(MemberSet(selection.Get()), (std::set<LONG>{1, 2, 3, 4, 5}));
  EXPECT_EQ(control->RowAt(0, row.Reset()), E_FAIL);
  EXPECT_EQ(control->ContainsRow(other.Get(), &contains), E_FAIL);

  // The stored form's operations belong to Selection.
  InterfacePtr<IWorkspace> store;
  LONG key = 0;
  EXPECT_EQ(control->StoreWorkspace(store.Reset()), S_OK);
  EXPECT_FALSE(store);
  EXPECT_EQ(control->SelectionId(&key), E_NOTIMPL);
  EXPECT_EQ(key, -1);
  EXPECT_EQ(control->OpenStored(workspace_.Get(), 1), E_NOTIMPL);
  EXPECT_EQ(selection->MakePermanent(), E_NOTIMPL);
}

TEST_F(FileSelectionTest, UninitialisedSelectionFailsCleanly) {
  auto selection = Create<IObjectIdSelection>(CLSID_FileSelection);
  InterfacePtr<IRowTable> table;
  InterfacePtr<IRowCursor> cursor;
  LONG count = -1;
  EXPECT_EQ(selection->Table(table.Reset()), E_FAIL);
  EXPECT_EQ(selection->Count(&count), S_OK);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(selection->Add(1), E_FAIL);
  EXPECT_EQ(selection->Search(nullptr, VARIANT_FALSE, cursor.Reset()), E_FAIL);
  EXPECT_EQ(selection->Count(nullptr), E_POINTER);
  EXPECT_EQ(selection->Refresh(), E_FAIL);
}

}  // namespace
}  // namespace selection_test
