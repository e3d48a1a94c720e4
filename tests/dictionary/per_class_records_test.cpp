// The per-class rows on real files: a class's subtypes, default values and field information
// deleted by class ID (a failed statement answered), the model names of every class listed, a
// field's model name tested for uniqueness within its class, and the relationship classes of a class
// listed from the cache and by SQL alike.
#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "dictionary/awkward_names.h"
#include "dictionary/per_class_records.h"
#include "dictionary/workspace_stand_in.h"
#include "interfaces/system_table_access.h"
#include "workspace/system_table_fixture.h"

namespace sqlite_test {
namespace {

using dictionary_test::Identity;
using dictionary_test::WorkspaceStandIn;

// Class 7 is the one worked on and 8 the bystander whose rows must survive. 'Pole' and 'pole'
// differ only in case, F3 has a NULL model name and F4 an empty one, and 'Self' has class 7 at
// both ends, where a careless search would list it twice.
const char16_t* const kPerClassRows[] = {
    u"INSERT INTO GDB_Subtypes (ClassID, SubtypeCode, SubtypeName) VALUES (7, 1, 'a'), (7, 2, 'b'), (8, 1, 'c')",
    u"INSERT INTO GDB_DefaultValues (ClassID, FieldName, Subtype) VALUES (7, 'F1', 1), (7, 'F2', 2), (8, 'G', 1)",
    u"INSERT INTO GDB_FieldInfo (ClassID, FieldName, ModelName) VALUES (7, 'F1', 'Pole'), (7, 'f2', 'pole'), "
    u"(7, 'F3', NULL), (7, 'F4', ''), (7, 'O''Brien', 'It''s'), (8, 'G', 'Pole')",
    u"INSERT INTO GDB_ObjectClasses (ID, DatabaseName, Owner, Name, ModelName) VALUES (3, NULL, NULL, 'Poles', "
    u"'Pole'), (4, NULL, 'A', 'Lines', NULL), (5, 'D', 'B', 'Dots', '')",
    u"INSERT INTO GDB_RelClasses (ID, DatabaseName, Owner, Name, OriginClassID, DestClassID) VALUES "
    u"(1, NULL, NULL, 'Owns', 7, 8), (2, NULL, NULL, 'Self', 7, 7), (3, NULL, NULL, 'Other', 8, 9), "
    u"(4, 'D', 'A', 'Feeds', 9, 7)",
};

// A relationship class as listed: its name and ends.
using Listed = std::tuple<std::string, LONG, LONG>;

class PerClassRecordsTest : public SystemTableTest {
 protected:
  // The base class goes first because the rows are run against the workspace it prepares. A failed
  // ASSERT here keeps the test body from running on half the data.
  void SetUp() override {
    SystemTableTest::SetUp();
    for (const char16_t* row : kPerClassRows) ASSERT_EQ(Execute(row), S_OK) << Utf16ToUtf8(row);
  }
  // The relationship test leaves its caches in place after the cached pass, and they are dropped
  // here.
  void TearDown() override { As<ISystemTableAccess>(workspace_)->DropAllSystemTableCaches(); }

  std::vector<std::string> Rows(const std::string& table, const std::string& columns) {
    // Sorted by the selected columns themselves, so the result does not depend on how the table
    // stores its rows.
    return PlainConnection(path_).Rows("SELECT " + columns + " FROM " + table + " ORDER BY " + columns);
  }

  // The relationship classes of `classId` listed after one entry the lists held before, sorted;
  // *answer the listing's.
  std::vector<Listed> RelationshipClasses(IWorkspace* workspace, LONG classId, HRESULT* answer) {
    StringArray names;
    BaseArray<RelationshipClassEnds> ends;
    names.Add(u"before");
    ends.Add({-5, -6});
    *answer = ListRelationshipClassesOfClass(workspace, classId, &names, &ends);
    std::vector<Listed> listed;
    // The lists run in parallel: the ends at an index belong to the name at the same index, so
    // their counts must agree.
    EXPECT_EQ(names.Count(), ends.count);
    EXPECT_EQ(names[0], u"before");
    EXPECT_EQ(ends.data[0].originClassId, -5);
    // Skips the entry put in beforehand and stops at the shorter list, so unequal counts are
    // reported above without reading past an end.
    for (LONG i = 1; i < names.Count() && i < ends.count; ++i)
      listed.emplace_back(Utf16ToUtf8(names[i].View()), ends.data[i].originClassId, ends.data[i].destinationClassId);
    // Cache and SQL need not list in the same order, so only the content is compared.
    std::sort(listed.begin(), listed.end());
    return listed;
  }
};

TEST_F(PerClassRecordsTest, DeletesRemoveOnlyTheClassesRows) {
  const struct {
    HRESULT (*remove)(IWorkspace*, LONG);
    const char* table;
    const char16_t* drop;
    // What remains once the rows of class 7 are gone: the single row of class 8.
    std::vector<std::string> left;
  } cases[] = {
      {DeleteSubtypeRecords, "GDB_Subtypes", u"DROP TABLE GDB_Subtypes", {"8|1"}},
      {DeleteDefaultValueRecords, "GDB_DefaultValues", u"DROP TABLE GDB_DefaultValues", {"8|G"}},
      {DeleteFieldInfoRecords, "GDB_FieldInfo", u"DROP TABLE GDB_FieldInfo", {"8|G"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.table);
    // A workspace lacking either interface is answered with E_NOINTERFACE.
    for (const IID& hidden : {IID_ISqlNameRules, IID_ISystemTableNaming}) {
      WorkspaceStandIn lacking(workspace_.Get(), 1, {hidden});
      EXPECT_EQ(c.remove(&lacking, 7), E_NOINTERFACE);
    }
    EXPECT_EQ(c.remove(nullptr, 7), E_NOINTERFACE);
    // The interface listed is the one hidden: deleting works without table access, as it needs
    // only a statement.
    WorkspaceStandIn statementsOnly(workspace_.Get(), 1, {IID_IWorkspaceTableAccess});
    EXPECT_EQ(c.remove(&statementsOnly, 7), S_OK);
    EXPECT_EQ(c.remove(workspace_.Get(), 99), S_OK);  // a class without rows
    // GDB_Subtypes has no FieldName column, so its code is the second column shown, as in "8|1"
    // against "8|G".
    const std::string second = std::string(c.table) == "GDB_Subtypes" ? "SubtypeCode" : "FieldName";
    EXPECT_EQ(Rows(c.table, "ClassID, " + second), c.left);
    // A failed statement is answered as the provider's failure, never as S_FALSE.
    ASSERT_EQ(Execute(c.drop), S_OK);
    // Class 8 still had its row before the table was dropped, so the failure comes from the
    // missing table and not from a class without rows.
    EXPECT_TRUE(FAILED(c.remove(workspace_.Get(), 8)));
  }
}

TEST_F(PerClassRecordsTest, ModelNameOfAnotherFieldIsFound) {
  const struct {
    LONG classId;
    const char16_t* field;
    const char16_t* model;
    // S_OK means that no other field of the class has the model name, S_FALSE that one does. Class
    // 9 has no fields at all and so gets S_OK.
    HRESULT found;
  } cases[] = {
      {7, u"F1", u"Pole", S_OK},       // only the field itself has it
      {7, u"f1", u"Pole", S_OK},       // field names ignore case
      {7, u"F2", u"Pole", S_FALSE},    // F1 has it
      {7, u"F1", u"pole", S_FALSE},    // f2 has it: model names are exact
      {7, u"F9", u"POLE", S_OK},
      {7, u"F1", u"", S_FALSE},        // F4's empty model name
      {7, u"F4", u"", S_OK},
      {7, u"F1", u"It's", S_FALSE},
      {7, u"o'brien", u"It's", S_OK},
      {8, u"X", u"Pole", S_FALSE},
      {9, u"X", u"Pole", S_OK},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FindOtherFieldWithModelName(workspace_.Get(), c.classId, c.field, c.model), c.found)
        << c.classId << " " << Utf16ToUtf8(c.field) << " " << Utf16ToUtf8(c.model);
  }
  // No field has any of these as its model name. A quote ending the literal early would make the
  // statement fail or match other rows.
  for (const auto& name : dictionary_test::kAwkwardNames) {
    EXPECT_EQ(FindOtherFieldWithModelName(workspace_.Get(), 7, name.stored, name.stored), S_OK)
        << Utf16ToUtf8(name.stored);
  }
  // The search only reads: the six rows inserted at the start are still there.
  EXPECT_EQ(Rows("GDB_FieldInfo", "ClassID, FieldName").size(), 6u);
  // Table access is needed here, unlike for the deletes, since rows have to be read back.
  for (const IID& hidden : {IID_ISqlNameRules, IID_ISystemTableNaming, IID_IWorkspaceTableAccess}) {
    WorkspaceStandIn lacking(workspace_.Get(), 1, {hidden});
    EXPECT_EQ(FindOtherFieldWithModelName(&lacking, 7, u"F2", u"Pole"), E_NOINTERFACE);
  }
  ASSERT_EQ(Execute(u"DROP TABLE GDB_FieldInfo"), S_OK);
  // F2 with Pole was S_FALSE above. Without the table the answer must be a failure, so that a
  // caller cannot take it for either result.
  EXPECT_TRUE(FAILED(FindOtherFieldWithModelName(workspace_.Get(), 7, u"F2", u"Pole")));
}

TEST_F(PerClassRecordsTest, ModelNamesOfEveryClassListed) {
  StringArray names, modelNames;
  BaseArray<LONG> ids;
  // The lists are treated differently: names is emptied first, while the other two are appended
  // to. After the call names[0] therefore belongs to modelNames[1] and ids[1].
  names.Add(u"emptied");
  modelNames.Add(u"kept");
  ids.Add(42);
  ASSERT_EQ(ListObjectClassModelNames(workspace_.Get(), &names, &modelNames, &ids), S_OK);
  // SQLite's qualified names have no owner or database part.
  EXPECT_EQ(std::vector<String>(names.begin(), names.end()), (std::vector<String>{u"Poles", u"Lines", u"Dots"}));
  // A NULL model name (Lines) and an empty one (Dots) are both listed as empty text, so every
  // class has an entry and the lists stay in step.
  EXPECT_EQ(std::vector<String>(modelNames.begin(), modelNames.end()),
            (std::vector<String>{u"kept", u"Pole", u"", u""}));
  EXPECT_EQ(std::vector<LONG>(ids.data, ids.data + ids.count), (std::vector<LONG>{42, 3, 4, 5}));

  EXPECT_EQ(ListObjectClassModelNames(workspace_.Get(), nullptr, &modelNames, &ids), E_POINTER);
  EXPECT_EQ(ListObjectClassModelNames(workspace_.Get(), &names, nullptr, &ids), E_POINTER);
  EXPECT_EQ(ListObjectClassModelNames(workspace_.Get(), &names, &modelNames, nullptr), E_POINTER);
  for (const IID& hidden : {IID_ISqlNameRules, IID_ISystemTableNaming, IID_IWorkspaceTableAccess}) {
    WorkspaceStandIn lacking(workspace_.Get(), 1, {hidden});
    EXPECT_EQ(ListObjectClassModelNames(&lacking, &names, &modelNames, &ids), E_NOINTERFACE);
  }
  // A query that cannot be evaluated: S_FALSE, the names emptied and nothing appended.
  ASSERT_EQ(Execute(u"DROP TABLE GDB_ObjectClasses"), S_OK);
  names.Add(u"emptied");
  EXPECT_EQ(ListObjectClassModelNames(workspace_.Get(), &names, &modelNames, &ids), S_FALSE);
  EXPECT_EQ(names.Count(), 0);
  // Still four entries, the one put in first and three from the successful call.
  EXPECT_EQ(modelNames.Count(), 4);
  EXPECT_EQ(ids.count, 4);
}

TEST_F(PerClassRecordsTest, RelationshipClassesOfAClassFromTheCacheAndBySqlAlike) {
  // A class counts at either end: 7 is the destination of Feeds, the origin of Owns and both in
  // Self. Other, between 8 and 9, is left out.
  const std::vector<Listed> ofSeven = {{"Feeds", 9, 7}, {"Owns", 7, 8}, {"Self", 7, 7}};
  // SQL has to come first, because the caches made for the second pass stay until TearDown.
  for (const bool cached : {false, true}) {
    SCOPED_TRACE(cached ? "cache" : "SQL");
    if (cached) {
      ASSERT_EQ(As<ISystemTableAccess>(workspace_)->CreateAllSystemTableCaches(), S_OK);
    }
    int tablesOpened = 0;
    WorkspaceStandIn counting(workspace_.Get(), 1);
    counting.OpenTablesThrough([&](IRowTable* table) {
      ++tablesOpened;
      return Identity(table);
    });
    HRESULT answer = E_UNEXPECTED;
    EXPECT_EQ(RelationshipClasses(&counting, 7, &answer), ofSeven);  // Self once
    EXPECT_EQ(answer, S_OK);
    // Proves which path answered: SQL opens one table for the listing, the cache none.
    EXPECT_EQ(tablesOpened, cached ? 0 : 1);
    EXPECT_EQ(RelationshipClasses(workspace_.Get(), 9, &answer), (std::vector<Listed>{{"Feeds", 9, 7}, {"Other", 8, 9}}));
    // A class without relationships is S_OK with nothing appended, not S_FALSE.
    EXPECT_TRUE(RelationshipClasses(workspace_.Get(), 99, &answer).empty());
    EXPECT_EQ(answer, S_OK);
  }
}

TEST_F(PerClassRecordsTest, RelationshipClassesOfAClassFailures) {
  StringArray names;
  BaseArray<RelationshipClassEnds> ends;
  EXPECT_EQ(ListRelationshipClassesOfClass(workspace_.Get(), 7, nullptr, &ends), E_POINTER);
  EXPECT_EQ(ListRelationshipClassesOfClass(workspace_.Get(), 7, &names, nullptr), E_POINTER);
  for (const IID& hidden : {IID_ISqlNameRules, IID_ISystemTableNaming, IID_IWorkspaceTableAccess}) {
    WorkspaceStandIn lacking(workspace_.Get(), 1, {hidden});
    EXPECT_EQ(ListRelationshipClassesOfClass(&lacking, 7, &names, &ends), E_NOINTERFACE);
  }
  // The table remade without Owner: the column is missing. Without DestClassID: the search fails.
  HRESULT answer = E_UNEXPECTED;
  // Makes the table again with the given columns and one row whose origin is class 7, so there is
  // something to find. The insert names only columns that both variants have.
  const auto remake = [&](std::initializer_list<FieldSpec> fields) {
    ASSERT_EQ(Execute(u"DROP TABLE GDB_RelClasses"), S_OK);
    CreateTable(GDB_RelClasses::kTable, MakeFields(fields));
    ASSERT_EQ(Execute(u"INSERT INTO GDB_RelClasses (Name, OriginClassID) VALUES ('Owns', 7)"), S_OK);
  };
  remake({{u"ID", kFieldTypeOID}, {u"DatabaseName", kFieldTypeString, 32}, {u"Name", kFieldTypeString, 160},
          {u"OriginClassID"}, {u"DestClassID"}});
  EXPECT_TRUE(RelationshipClasses(workspace_.Get(), 7, &answer).empty());
  // The condition needs no Owner, so the search itself runs and the missing column is noticed when
  // the results are read.
  EXPECT_EQ(answer, kFieldNotFound);
  remake({{u"ID", kFieldTypeOID}, {u"DatabaseName", kFieldTypeString, 32}, {u"Owner", kFieldTypeString, 32},
          {u"Name", kFieldTypeString, 160}, {u"OriginClassID"}});
  EXPECT_TRUE(RelationshipClasses(workspace_.Get(), 7, &answer).empty());
  // Here the condition cannot be evaluated, which is answered with S_FALSE and empty lists, unlike
  // the missing result column above.
  EXPECT_EQ(answer, S_FALSE);
  EXPECT_EQ(PendingError(), u"");  // the failed search's error information is not left behind
  ASSERT_EQ(Execute(u"DROP TABLE GDB_RelClasses"), S_OK);
  // With the whole table gone the answer is a failure, whereas ListObjectClassModelNames gives
  // S_FALSE in that case.
  EXPECT_TRUE(FAILED(ListRelationshipClassesOfClass(workspace_.Get(), 7, &names, &ends)));
}

}  // namespace
}  // namespace sqlite_test
