// The provider's rows as an object class writes them: values set directly (written, but without a
// change mark), change marks and baselines deciding what Store writes, the new-row and deleted
// flags, the object ID of a row not stored yet; and insert cursors inserting under a preset ID with
// the table's own IDs staying above it.
#include <functional>

#include "interfaces/editing.h"
#include "sqlite/sqlite_errors.h"
#include "test_support/sqlite_fixture.h"

namespace sqlite_test {
namespace {

class SqliteRowTest : public SqliteTest {
 protected:
  void SetUp() override {
    SqliteTest::SetUp();
    table_ = CreatePlainTable(u"LOTS", MakeFields({{u"OBJECTID", kFieldTypeOID},
                                              {u"NAME", kFieldTypeString, 20},
                                              {u"CODE", kFieldTypeInteger, 0, false}}));
    ASSERT_TRUE(table_);
    id_ = Insert(table_.Get(), {Variant(), Variant(u"old"), Variant(int32_t(1))});
  }
  InterfacePtr<IStoredRow> Fetched() {
    InterfacePtr<IStoredRow> row;
    EXPECT_EQ(table_->GetRow(id_, row.Reset()), S_OK);
    return row;
  }
  std::vector<Variant> Stored(LONG position) { return Column(table_.Get(), Filter(u"OBJECTID > 0").Get(), position); }

  InterfacePtr<IRowTable> table_;
  LONG id_ = -1;
};

// What Store writes after each way of setting a value, and what the row reports of it.
TEST_F(SqliteRowTest, MarksDecideWhatStoreWrites) {
  struct Case {
    const char* what;
    std::function<void(IStoredRow*)> change;
    LONG mark;
    VARIANT_BOOL changed;
    const char16_t* stored;
  };
  const Case cases[] = {
      {"put", [](IStoredRow* r) { r->PutValue(1, Variant(u"put")); }, 1, VARIANT_TRUE, u"put"},
      {"direct", [](IStoredRow* r) { As<IRowDirectValues>(r)->SetValueDirect(1, Variant(u"direct")); }, 0,
       VARIANT_TRUE, u"direct"},
      {"direct, baseline dropped",
       [](IStoredRow* r) {
         As<IRowDirectValues>(r)->SetValueDirect(1, Variant(u"dropped"));
         As<IBaselineValueControl>(r)->KeepBaselineValue(1, VARIANT_FALSE);
       },
       0, VARIANT_FALSE, u"old"},
      {"direct, all baselines dropped",
       [](IStoredRow* r) {
         As<IRowDirectValues>(r)->SetValueDirect(1, Variant(u"dropped"));
         As<IBaselineValueControl>(r)->KeepAllBaselineValues(VARIANT_FALSE);
       },
       0, VARIANT_FALSE, u"old"},
      {"put, baseline dropped",
       [](IStoredRow* r) {
         r->PutValue(1, Variant(u"kept"));
         As<IBaselineValueControl>(r)->KeepBaselineValue(1, VARIANT_FALSE);
       },
       1, VARIANT_TRUE, u"kept"},
      {"put, mark cleared",
       [](IStoredRow* r) {
         r->PutValue(1, Variant(u"unmarked"));
         As<IFieldChangeMarks>(r)->SetChangeMark(1, 0);
       },
       0, VARIANT_FALSE, u"old"},
      {"put, marks cleared",
       [](IStoredRow* r) {
         r->PutValue(1, Variant(u"unmarked"));
         As<IFieldChangeMarks>(r)->ClearChangeMarks();
       },
       0, VARIANT_FALSE, u"old"},
      {"direct, marks cleared",
       [](IStoredRow* r) {
         As<IRowDirectValues>(r)->SetValueDirect(1, Variant(u"direct"));
         As<IFieldChangeMarks>(r)->ClearChangeMarks();
       },
       0, VARIANT_TRUE, u"direct"},
      {"marked only", [](IStoredRow* r) { As<IFieldChangeMarks>(r)->SetChangeMark(1, 7); }, 1, VARIANT_TRUE, u"old"},
      {"put, row reset: the change mark stays, the value counts as stored",
       [](IStoredRow* r) {
         r->PutValue(1, Variant(u"reset"));
         As<IRowStorage>(r)->ResetRow();
       },
       1, VARIANT_FALSE, u"old"},
      {"put, row reset, marked again",
       [](IStoredRow* r) {
         r->PutValue(1, Variant(u"again"));
         As<IRowStorage>(r)->ResetRow();
         As<IFieldChangeMarks>(r)->SetChangeMark(1, 1);
       },
       1, VARIANT_TRUE, u"again"},
      {"direct, row reset",
       [](IStoredRow* r) {
         As<IRowDirectValues>(r)->SetValueDirect(1, Variant(u"direct"));
         As<IRowStorage>(r)->ResetRow();
       },
       0, VARIANT_FALSE, u"old"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto row = Fetched();
    c.change(row.Get());
    LONG mark = -1;
    VARIANT_BOOL changed = VARIANT_FALSE;
    EXPECT_EQ(As<IFieldChangeMarks>(row)->GetChangeMark(1, &mark), S_OK);
    EXPECT_EQ(As<IValueChangeInfo>(row)->ValueChanged(1, &changed), S_OK);
    EXPECT_EQ(mark, c.mark);
    EXPECT_EQ(changed, c.changed);
    EXPECT_EQ(row->Store(), S_OK);
    EXPECT_EQ(Stored(1), std::vector<Variant>{Variant(c.stored)});
    auto reset = Fetched();
    ASSERT_EQ(reset->PutValue(1, Variant(u"old")), S_OK);
    ASSERT_EQ(reset->Store(), S_OK);
  }
}

// Direct values are converted and checked as put values are, without the editable check; the
// object ID goes into its cell unmarked, and a row not stored yet answers it as its ID.
TEST_F(SqliteRowTest, DirectValuesAndPresetObjectIds) {
  auto row = Fetched();
  auto direct = As<IRowDirectValues>(row);
  EXPECT_EQ(direct->SetValueDirect(2, Variant(u"12")), S_OK);
  EXPECT_EQ(ValueOf(row.Get(), 2), Variant(int32_t(12)));
  EXPECT_EQ(direct->SetValueDirect(2, Variant(u"abc")), kValueTypeIncompatible);
  Variant null;
  null.vt = VT_NULL;
  EXPECT_EQ(direct->SetValueDirect(2, null), kFieldNotNullable);
  EXPECT_EQ(direct->SetValueDirect(3, Variant(u"x")), E_FAIL);
  EXPECT_EQ(direct->SetValueDirect(0, Variant(int32_t(99))), S_OK);  // the key: set, never written
  EXPECT_EQ(row->Store(), S_OK);
  EXPECT_EQ(Ids(table_.Get(), nullptr), std::vector<LONG>{id_});
  EXPECT_EQ(Stored(2), std::vector<Variant>{Variant(int32_t(12))});

  InterfacePtr<IStoredRow> fresh;
  ASSERT_EQ(table_->CreateRow(fresh.Reset()), S_OK);
  LONG oid = 0;
  VARIANT_BOOL has = VARIANT_TRUE;
  EXPECT_EQ(fresh->OID(&oid), E_FAIL);
  EXPECT_EQ(As<IRowDirectValues>(fresh)->SetObjectID(40), S_OK);
  EXPECT_EQ(fresh->OID(&oid), S_OK);
  EXPECT_EQ(oid, 40);
  EXPECT_EQ(fresh->HasOID(&has), S_OK);
  EXPECT_EQ(has, VARIANT_TRUE);
  EXPECT_EQ(ValueOf(fresh.Get(), 0), Variant(int32_t(40)));
  EXPECT_EQ(As<IRowDirectValues>(row)->SetObjectID(41), S_OK);  // a stored row keeps its ID
  EXPECT_EQ(row->OID(&oid), S_OK);
  EXPECT_EQ(oid, id_);

  // A search's row carries only what it fetched.
  InterfacePtr<IRowCursor> cursor;
  ASSERT_EQ(table_->Search(Filter(u"", u"NAME").Get(), VARIANT_FALSE, cursor.Reset()), S_OK);
  InterfacePtr<IStoredRow> partial;
  ASSERT_EQ(cursor->NextRow(partial.Reset()), S_OK);
  EXPECT_EQ(As<IRowDirectValues>(partial)->SetValueDirect(2, Variant(int32_t(3))), E_FAIL);
}

// The flags, and the answers of a plain table's row to what only a class's row can do: the stores
// find no class writer (E_FAIL), the messaging is not there yet; a deletion through the class marks
// the row deleted and leaves the table alone.
TEST_F(SqliteRowTest, FlagsHooksAndTheOperationsLeftToTheClass) {
  auto row = Fetched();
  auto setup = As<IRowSetup>(row);
  auto storage = As<IRowStorage>(row);
  auto hooks = As<IRowEventHooks>(row);
  VARIANT_BOOL flag = VARIANT_TRUE;
  EXPECT_EQ(storage->IsNewRow(&flag), S_OK);
  EXPECT_EQ(flag, VARIANT_FALSE);
  EXPECT_EQ(setup->SetNewRow(VARIANT_TRUE), S_OK);
  EXPECT_EQ(storage->IsNewRow(&flag), S_OK);
  EXPECT_EQ(flag, VARIANT_TRUE);
  InterfacePtr<IStoredRow> fresh;
  ASSERT_EQ(table_->CreateRow(fresh.Reset()), S_OK);
  EXPECT_EQ(As<IRowStorage>(fresh)->IsNewRow(&flag), S_OK);
  EXPECT_EQ(flag, VARIANT_TRUE);

  InterfacePtr<IFieldList> bound, own;
  EXPECT_EQ(setup->GetBoundFields(bound.Reset()), S_OK);
  EXPECT_EQ(row->Fields(own.Reset()), S_OK);
  EXPECT_EQ(bound.Get(), own.Get());
  EXPECT_EQ(setup->GetBoundFields(nullptr), E_FAIL);

  const std::pair<const char*, std::function<HRESULT()>> answers[] = {
      {"BindRow", [&] { return setup->BindRow(nullptr, 0, nullptr, nullptr); }},
      {"ReleaseCellValues", [&] { return setup->ReleaseCellValues(); }},
      {"AttachCells", [&] { return setup->AttachCells(nullptr); }},
      {"BeginObjectMessaging", [&] { return storage->BeginObjectMessaging(nullptr, nullptr); }},
      {"EndObjectMessaging", [&] { return storage->EndObjectMessaging(); }},
  };
  for (const auto& [what, call] : answers) EXPECT_EQ(call(), E_NOTIMPL) << what;
  const std::pair<const char*, std::function<HRESULT()>> noClass[] = {
      {"StoreNewRow", [&] { return storage->StoreNewRow(); }},
      {"StoreExistingRow", [&] { return storage->StoreExistingRow(); }},
      {"StoreExistingRowNotify", [&] { return storage->StoreExistingRowNotify(nullptr); }},
      {"StoreExistingRowNotifyEx", [&] { return storage->StoreExistingRowNotifyEx(nullptr, 0); }},
      {"DeleteRow", [&] { return storage->DeleteRow(); }},
      {"WriteThroughClass", [&] { return storage->WriteThroughClass(); }},
  };
  for (const auto& [what, call] : noClass) EXPECT_EQ(call(), E_FAIL) << what;
  auto other = Fetched();
  EXPECT_EQ(As<IRowStorage>(other)->DeleteThroughClass(), S_OK);
  EXPECT_EQ(As<IRowSetup>(other)->IsDeleted(&flag), S_OK);
  EXPECT_EQ(flag, VARIANT_TRUE);
  EXPECT_EQ(As<IRowStorage>(other)->DeleteThroughClass(), E_FAIL);
  EXPECT_EQ(Ids(table_.Get(), nullptr), std::vector<LONG>{id_});
  EXPECT_EQ(hooks->OnChanged(), S_OK);
  EXPECT_EQ(hooks->OnDelete(), S_OK);
  EXPECT_EQ(hooks->OnReservedHook3(), S_OK);
  EXPECT_EQ(hooks->OnCreated(), S_OK);
  EXPECT_EQ(hooks->OnReservedHook5(), S_OK);

  // Positions outside the fields; a row marked deleted refuses its values but keeps its marks.
  LONG mark = 0;
  EXPECT_EQ(As<IFieldChangeMarks>(row)->GetChangeMark(3, &mark), E_FAIL);
  EXPECT_EQ(As<IFieldChangeMarks>(row)->SetChangeMark(-1, 1), E_FAIL);
  EXPECT_EQ(As<IBaselineValueControl>(row)->KeepBaselineValue(3, VARIANT_FALSE), E_FAIL);
  EXPECT_EQ(As<IValueChangeInfo>(row)->ValueChanged(3, &flag), E_FAIL);
  Variant baseline;
  EXPECT_EQ(As<IValueChangeInfo>(row)->GetBaselineValue(1, &baseline), S_OK);
  EXPECT_EQ(baseline.vt, VT_EMPTY);
  EXPECT_EQ(setup->IsDeleted(&flag), S_OK);
  EXPECT_EQ(flag, VARIANT_FALSE);
  EXPECT_EQ(storage->MarkDeleted(), S_OK);
  EXPECT_EQ(setup->IsDeleted(&flag), S_OK);
  EXPECT_EQ(flag, VARIANT_TRUE);
  EXPECT_EQ(As<IRowDirectValues>(row)->SetValueDirect(1, Variant(u"x")), kRowDeleted);
  EXPECT_EQ(row->Store(), kRowDeleted);
  EXPECT_EQ(As<IFieldChangeMarks>(row)->GetChangeMark(1, &mark), S_OK);
}

// An insert cursor inserts a buffer under the ID in its object-ID cell; the table's own IDs stay
// above it; an ID in use, a buffer without an ID and a cursor of another kind are refused.
TEST_F(SqliteRowTest, InsertCursorsInsertUnderAPresetId) {
  for (const VARIANT_BOOL buffering : {VARIANT_FALSE, VARIANT_TRUE}) {
    SCOPED_TRACE(buffering);
    const LONG preset = buffering ? 80 : 60;
    InterfacePtr<IRowValues> buffer;
    InterfacePtr<IRowCursor> cursor;
    ASSERT_EQ(table_->CreateRowBuffer(buffer.Reset()), S_OK);
    ASSERT_EQ(table_->Insert(buffering, cursor.Reset()), S_OK);
    auto control = As<ICursorNotifyControl>(cursor);
    EXPECT_EQ(control->StartClassNotifications(), S_OK);
    EXPECT_EQ(control->InsertWithPresetId(buffer.Get()), E_FAIL);  // no ID in the cell
    ASSERT_EQ(As<IRowDirectValues>(buffer)->SetValueDirect(1, Variant(u"preset")), S_OK);
    ASSERT_EQ(As<IRowDirectValues>(buffer)->SetValueDirect(2, Variant(int32_t(5))), S_OK);
    ASSERT_EQ(As<IRowDirectValues>(buffer)->SetObjectID(preset), S_OK);
    EXPECT_EQ(control->InsertWithPresetId(buffer.Get()), S_OK);
    EXPECT_EQ(control->InsertWithPresetId(buffer.Get()), kRowOidExists);
    EXPECT_EQ(cursor->Flush(), S_OK);
    EXPECT_EQ(Insert(table_.Get(), {Variant(), Variant(), Variant(int32_t(1))}), preset + 1);
  }
  EXPECT_EQ(Ids(table_.Get(), Filter(u"NAME = 'preset'").Get()), (std::vector<LONG>{60, 80}));

  InterfacePtr<IRowCursor> search;
  ASSERT_EQ(table_->Search(nullptr, VARIANT_TRUE, search.Reset()), S_OK);
  InterfacePtr<IRowValues> buffer;
  ASSERT_EQ(table_->CreateRowBuffer(buffer.Reset()), S_OK);
  EXPECT_EQ(As<ICursorNotifyControl>(search)->InsertWithPresetId(buffer.Get()), kCursorWrongMode);

  // A table without an object-ID field has no ID to insert under.
  auto plain = CreateTable(u"PLAIN", MakeFields({{u"NAME", kFieldTypeString, 20}}));
  InterfacePtr<IRowCursor> inserter;
  ASSERT_EQ(plain->Insert(VARIANT_FALSE, inserter.Reset()), S_OK);
  ASSERT_EQ(plain->CreateRowBuffer(buffer.Reset()), S_OK);
  EXPECT_EQ(As<ICursorNotifyControl>(inserter)->InsertWithPresetId(buffer.Get()), kNoOidField);
  EXPECT_EQ(As<IRowDirectValues>(buffer)->SetObjectID(3), E_FAIL);
}

}  // namespace
}  // namespace sqlite_test
