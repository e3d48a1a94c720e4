// The workspace: SQL execution with its narrow rewrite, the SQL name rules, the numbered
// properties, transactions (nested, committed, aborted, seen from another connection), the
// workspace as a dataset and its edit state.
#include <sqlite3.h>

#include <map>

#include "com/error_codes.h"
#include "interfaces/editing.h"
#include "ole/enumerators.h"
#include "test_support/sqlite_fixture.h"

namespace sqlite_test {
namespace {

using SqliteWorkspaceTest = SqliteTest;

// Returns the values of N in the order the table yields its rows, not sorted: a later check
// expects 11 before 2. The column is read at position 1, so a table passed here must declare
// OBJECTID first and N second, and lVal is read without a type check, so N must hold 32-bit
// integers.
std::vector<LONG> Ns(IRowTable* table) {
  std::vector<LONG> values;
  for (const Variant& value : Column(table, Filter(u"", u"N").Get(), 1)) values.push_back(value.lVal);
  return values;
}

TEST_F(SqliteWorkspaceTest, ExecuteSqlRunsTheStatementsTheLibraryComposes) {
  auto table = CreateTable(u"T", MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"N"}}));
  auto copy = CreateTable(u"C", MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"N"}}));
  // The empty first value leaves the object ID to the provider. The duplicate 2 is there for the
  // grouping and the delete below.
  for (int n : {1, 2, 2, 3}) Insert(table.Get(), {Variant(), Variant(n)});
  // Grouping gives 1 once, 2 twice and 3 once, so HAVING lets only the 2 through and C ends with a
  // single row.
  EXPECT_EQ(Execute(u"INSERT INTO C (N) SELECT N FROM T GROUP BY N HAVING Count(*) > 1"), S_OK);
  EXPECT_EQ(Ns(copy.Get()), std::vector<LONG>{2});
  // The rewrite: an alias without AS, and qualified SET targets.
  EXPECT_EQ(Execute(u"UPDATE T T1 SET T1.N = 10, \"T1\".N = T1.N + 10 WHERE T1.N = 1"), S_OK)
      << Utf16ToUtf8(PendingError());
  // SQLite evaluates the right-hand sides against the old row and, when a column is set twice,
  // keeps the last assignment. N was 1, so the result is 1 + 10 = 11, not 20.
  EXPECT_EQ(Ns(table.Get()), (std::vector<LONG>{11, 2, 2, 3}));
  EXPECT_EQ(Execute(u"DELETE FROM T T1 WHERE T1.N IN (SELECT N FROM C)"), S_OK) << Utf16ToUtf8(PendingError());
  // C holds only the value 2, so both rows with 2 are deleted while 11 and 3 stay.
  EXPECT_EQ(Ns(table.Get()), (std::vector<LONG>{11, 3}));
  // Text that merely looks like the forms stays as written.
  EXPECT_EQ(Execute(u"UPDATE T SET N = 7 WHERE N = 3"), S_OK);
  EXPECT_EQ(Ns(table.Get()), (std::vector<LONG>{11, 7}));
}

TEST_F(SqliteWorkspaceTest, NameRulesHaveNoOwnerPart) {
  auto rules = As<ISqlNameRules>(workspace_);
  BSTR name = nullptr;
  // The database and owner are accepted but do not appear in the result.
  EXPECT_EQ(rules->BuildQualifiedName(BString(u"db"), BString(u"owner"), BString(u"PARCELS"), &name), S_OK);
  EXPECT_EQ(Take(name), u"PARCELS");
  // Here the dot belongs to the table name itself. The quotes keep it from being read as a
  // separator between owner and table, and splitting the quoted form below gives the whole name
  // back.
  EXPECT_EQ(rules->BuildQualifiedName(nullptr, nullptr, BString(u"DELTA_OWNER.PARCELS"), &name), S_OK);
  EXPECT_EQ(Take(name), u"\"DELTA_OWNER.PARCELS\"");
  EXPECT_EQ(rules->QualifyColumnName(BString(u"PARCELS"), BString(u"ID"), &name), S_OK);
  EXPECT_EQ(Take(name), u"PARCELS.ID");

  // Parts are assigned from the right: the last is the table, the one before it the owner, the
  // first of three the database. A quoted name counts as one part, whatever dots it contains.
  struct Split {
    const char16_t* name;
    std::u16string database, owner, table;
  } splits[] = {
      {u"T", u"", u"", u"T"},
      {u"a.b", u"", u"a", u"b"},
      {u"a.b.c", u"a", u"b", u"c"},
      {u"\"DELTA_OWNER.PARCELS\"", u"", u"", u"DELTA_OWNER.PARCELS"},
  };
  for (const Split& s : splits) {
    BSTR database = nullptr, owner = nullptr, table = nullptr;
    EXPECT_EQ(rules->SplitQualifiedName(BString(s.name), &database, &owner, &table), S_OK);
    EXPECT_EQ(Take(database), s.database) << Utf16ToUtf8(s.name);
    EXPECT_EQ(Take(owner), s.owner) << Utf16ToUtf8(s.name);
    EXPECT_EQ(Take(table), s.table) << Utf16ToUtf8(s.name);
  }
  BSTR database = nullptr, owner = nullptr, table = nullptr, column = nullptr;
  EXPECT_EQ(rules->SplitColumnName(BString(u"T1.NAME"), &database, &owner, &table, &column), S_OK);
  // Missing parts come back as empty texts. The joined form therefore starts with two bars, for no
  // database and no owner.
  EXPECT_EQ(Take(database) + u"|" + Take(owner) + u"|" + Take(table) + u"|" + Take(column), u"||T1|NAME");

  // An unknown code such as 3 is answered with S_FALSE and an empty name, not with a failure code.
  const std::map<LONG, std::pair<HRESULT, std::u16string>> functions = {
      {10, {S_OK, u"LOWER"}}, {14, {S_OK, u"UPPER"}}, {3, {S_FALSE, u""}}};
  for (const auto& [code, expected] : functions) {
    EXPECT_EQ(rules->FunctionName(code, &name), expected.first);
    EXPECT_EQ(Take(name), expected.second);
  }
  // Codes 5 and 6 are known but have no character, while 7 is not known. All three give an empty
  // text, so only the HRESULT tells them apart.
  const std::map<LONG, std::pair<HRESULT, std::u16string>> characters = {
      {1, {S_OK, u"%"}}, {2, {S_OK, u"_"}}, {3, {S_OK, u"\""}}, {4, {S_OK, u"\""}},
      {5, {S_OK, u""}},  {6, {S_OK, u""}},  {7, {S_FALSE, u""}}};
  for (const auto& [code, expected] : characters) {
    EXPECT_EQ(rules->SpecialCharacter(code, &name), expected.first) << code;
    EXPECT_EQ(Take(name), expected.second) << code;
  }
  InterfacePtr<IEnumBSTR> words;
  ASSERT_EQ(rules->ReservedWords(words.Reset()), S_OK);
  std::vector<std::u16string> all;
  while (words->Next(&name) == S_OK) all.push_back(Take(name));
  EXPECT_NE(std::find(all.begin(), all.end(), u"SELECT"), all.end());
  // Asking again after the end must keep answering S_FALSE and set the name to null, so that a
  // caller never finds an earlier string in it.
  EXPECT_EQ(words->Next(&name), S_FALSE);
  EXPECT_EQ(name, nullptr);
  VARIANT_BOOL upper = VARIANT_FALSE;
  EXPECT_EQ(rules->ComparisonsNeedUpper(&upper), S_OK);
  EXPECT_EQ(upper, VARIANT_TRUE);
}

TEST_F(SqliteWorkspaceTest, OpenTableTakesTheNameFormsTheRulesMake) {
  CreateTable(u"DELTA_OWNER.PARCELS", MakeFields({{u"OBJECTID", kFieldTypeOID}}));
  CreateTable(u"Roads", MakeFields({{u"OBJECTID", kFieldTypeOID}}));
  // The quoted, the bare and the lower-case form must all reach one table, although splitting the
  // bare form would yield an owner and a table. The dataset then reports the name as it was
  // created, not as it was asked for.
  for (const char16_t* name : {u"\"DELTA_OWNER.PARCELS\"", u"DELTA_OWNER.PARCELS", u"delta_owner.parcels"}) {
    auto table = OpenTable(name);
    BSTR opened = nullptr;
    EXPECT_EQ(As<IDataset>(table)->Name(&opened), S_OK);
    EXPECT_EQ(Take(opened), u"DELTA_OWNER.PARCELS");
  }
  // No table has this full name, so it is found by its last part alone, regardless of case, and
  // the owner is ignored.
  auto roads = OpenTable(u"someone.ROADS");
  BSTR opened = nullptr;
  EXPECT_EQ(As<IDataset>(roads)->Name(&opened), S_OK);
  EXPECT_EQ(Take(opened), u"Roads");
}

TEST_F(SqliteWorkspaceTest, NumberedProperties) {
  auto source = As<IWorkspaceProperties>(workspace_);
  // Of these pairs only group 1, code 8 is supported, with the value 1000. The others, including
  // the unknown 9, 9, still return a property object whose calls succeed, so a caller must ask
  // IsSupported and not rely on a failure.
  struct Case {
    LONG group, code;
    bool supported;
    Variant value;
  } cases[] = {{1, 2, false, Variant()},
               {1, 8, true, Variant(1000)},
               {2, 6, false, Variant()},
               {2, 1, false, Variant()},
               {9, 9, false, Variant()}};
  for (const Case& c : cases) {
    InterfacePtr<IWorkspaceProperty> property;
    ASSERT_EQ(source->Property(c.group, c.code, property.Reset()), S_OK);
    VARIANT_BOOL supported = VARIANT_TRUE;
    EXPECT_EQ(property->IsSupported(&supported), S_OK);
    EXPECT_EQ(supported, c.supported ? VARIANT_TRUE : VARIANT_FALSE) << c.group << "," << c.code;
    Variant value;
    EXPECT_EQ(property->Value(&value), S_OK);
    EXPECT_TRUE(value == c.value) << c.group << "," << c.code;
  }
}

TEST_F(SqliteWorkspaceTest, TransactionsNestCommitAbortAndStayInvisibleToOthersUntilCommitted) {
  auto table = CreateTable(u"T", MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"N"}}));
  auto transactions = As<IWorkspaceTransactions>(workspace_);
  // A plain SQLite connection outside the provider sees only committed rows, which makes it the
  // judge of whether a transaction has really ended.
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(Utf16ToUtf8(path_).c_str(), &other), SQLITE_OK);
  // Each call prepares, steps and finalizes its own statement. A statement left open would keep
  // its read transaction, which could show old rows and get in the way of the workspace's commit.
  auto othersSee = [&] {
    sqlite3_stmt* count = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(other, "SELECT count(*) FROM T", -1, &count, nullptr), SQLITE_OK);
    EXPECT_EQ(sqlite3_step(count), SQLITE_ROW);
    const int rows = sqlite3_column_int(count, 0);
    sqlite3_finalize(count);
    return rows;
  };

  EXPECT_EQ(transactions->CommitTransaction(), E_FAIL);  // none open
  EXPECT_FALSE(PendingError().empty());
  ASSERT_EQ(transactions->StartTransaction(), S_OK);
  EXPECT_EQ(transactions->StartTransaction(), S_FALSE);  // already open: only its starter ends it
  Insert(table.Get(), {Variant(), Variant(1)});
  EXPECT_EQ(othersSee(), 0);
  // Two starts came before this, yet one commit makes the row visible: the second start, answered
  // with S_FALSE, added no level that needs its own commit.
  ASSERT_EQ(transactions->CommitTransaction(), S_OK);
  EXPECT_EQ(othersSee(), 1);
  VARIANT_BOOL open = VARIANT_TRUE;
  EXPECT_EQ(transactions->IsInTransaction(&open), S_OK);
  EXPECT_EQ(open, VARIANT_FALSE);

  ASSERT_EQ(transactions->StartTransaction(), S_OK);
  Insert(table.Get(), {Variant(), Variant(2)});
  // The insert went through the table and this delete through SQL text. The abort must undo both,
  // leaving just the committed row with N = 1.
  EXPECT_EQ(Execute(u"DELETE FROM T WHERE N = 1"), S_OK);
  ASSERT_EQ(transactions->AbortTransaction(), S_OK);
  EXPECT_EQ(Ns(table.Get()), std::vector<LONG>{1});
  EXPECT_EQ(othersSee(), 1);
  sqlite3_close(other);
}

TEST_F(SqliteWorkspaceTest, WorkspaceAsDataset) {
  auto dataset = As<IDataset>(workspace_);
  BSTR text = nullptr;
  EXPECT_EQ(dataset->Name(&text), S_OK);
  EXPECT_EQ(Take(text), u"test.geodatabase");
  EXPECT_EQ(dataset->Category(&text), S_OK);
  EXPECT_EQ(Take(text), u"Local Geodatabase");
  LONG type = 0;
  EXPECT_EQ(dataset->Type(&type), S_OK);
  EXPECT_EQ(type, kDatasetTypeWorkspace);
  // A workspace is no member of a workspace: its own name rules serve where a dataset's workspace's would.
  InterfacePtr<IWorkspace> itself;
  // The call is refused and the out pointer stays null, so code that handles datasets in general
  // must be ready for a workspace that has no containing workspace.
  EXPECT_EQ(dataset->Workspace(itself.Reset()), kOperationNotSupported);
  EXPECT_FALSE(itself);
  VARIANT_BOOL flag = VARIANT_TRUE;
  EXPECT_EQ(workspace_->SkipsDictionaryLookups(&flag), S_OK);  // the seventh operation
  EXPECT_EQ(flag, VARIANT_FALSE);
  EXPECT_EQ(workspace_->RequiresDatasetOwnership(&flag), S_OK);
  EXPECT_EQ(flag, VARIANT_FALSE);
  EXPECT_EQ(As<ITableIdSetSupport>(workspace_)->SupportsIdSetFilter(&flag), S_OK);
  EXPECT_EQ(flag, VARIANT_TRUE);
}

TEST_F(SqliteWorkspaceTest, EditStateFollowsStartsAndStopsAndRefusesThemOutOfOrder) {
  auto editing = As<IWorkspaceEditing>(workspace_);
  auto operation = As<IEditOperationState>(workspace_);
  // Naming the calls lets the table below list them as data. The two ways of stopping are the same
  // method with a different save flag.
  enum Op { StartEditing, StopSaving, StopDiscarding, StartOperation, StopOperation, AbortOperation };
  const auto run = [&](Op op) {
    switch (op) {
      case StartEditing: return editing->StartEditing(VARIANT_TRUE);
      case StopSaving: return editing->StopEditing(VARIANT_TRUE);
      case StopDiscarding: return editing->StopEditing(VARIANT_FALSE);
      case StartOperation: return editing->StartEditOperation();
      case StopOperation: return editing->StopEditOperation();
      case AbortOperation: return editing->AbortEditOperation();
    }
    // Reached only by a value outside the enum, but the lambda needs a result on every path.
    return E_FAIL;
  };
  // The steps run in order on one workspace, so each row depends on the state the rows before it
  // left, and inserting or moving a row changes what follows. A refused step repeats the flags of
  // the row above, because a refusal must change nothing. For example, starting a second operation
  // gives E_UNEXPECTED and leaves the first one open.
  const struct {
    Op op;
    HRESULT result;
    bool edited, inOperation;  // the flags afterwards
  } steps[] = {
      {StartOperation, kWorkspaceNotBeingEdited, false, false},
      {StopOperation, kWorkspaceNotBeingEdited, false, false},
      {AbortOperation, kWorkspaceNotBeingEdited, false, false},
      {StopSaving, kWorkspaceNotBeingEdited, false, false},
      {StartEditing, S_OK, true, false},
      {StartEditing, kNotAllowedWhileEditing, true, false},
      {StopOperation, kEditOperationRequired, true, false},
      {AbortOperation, kEditOperationRequired, true, false},
      {StartOperation, S_OK, true, true},
      {StartOperation, E_UNEXPECTED, true, true},
      {StartEditing, kNotAllowedWhileEditing, true, true},
      {StopOperation, S_OK, true, false},
      {StopOperation, kEditOperationRequired, true, false},
      {StartOperation, S_OK, true, true},
      {AbortOperation, S_OK, true, false},
      {StartOperation, S_OK, true, true},
      {StopDiscarding, S_OK, false, false},  // stopping editing ends the open operation with it
      {StopDiscarding, kWorkspaceNotBeingEdited, false, false},
      {StartEditing, S_OK, true, false},
      {StopSaving, S_OK, false, false},
  };
  for (size_t i = 0; i < std::size(steps); ++i) {
    // Adds the step's index to a failure message, since the same checks run for every row.
    SCOPED_TRACE(i);
    EXPECT_EQ(run(steps[i].op), steps[i].result);
    // A refusal must leave an error text and a success none, even when the step just before was
    // refused, as with the first StartEditing.
    EXPECT_EQ(PendingError().empty(), steps[i].result == S_OK);
    VARIANT_BOOL edited = VARIANT_FALSE, inOperation = VARIANT_FALSE;
    EXPECT_EQ(editing->IsBeingEdited(&edited), S_OK);
    EXPECT_EQ(operation->IsInEditOperation(&inOperation), S_OK);
    EXPECT_EQ(edited == VARIANT_TRUE, steps[i].edited);
    EXPECT_EQ(inOperation == VARIANT_TRUE, steps[i].inOperation);
  }
  EXPECT_EQ(editing->IsBeingEdited(nullptr), E_POINTER);
  EXPECT_EQ(operation->IsInEditOperation(nullptr), E_POINTER);
}

}  // namespace
}  // namespace sqlite_test
