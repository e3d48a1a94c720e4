// The connection's read-only guard on queries built around a caller's text: it refuses what such a
// statement could be made to write, yet lets SQLite's R*Tree module connect to a spatial index while
// a search is compiled. Spatial reads are the first statements of a workspace just opened on a file
// written and closed before, so the index is connected by the guarded search itself.
#include "sqlite/sqlite_database.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "geometry/geometry_classes.h"
#include "geometry/points.h"
#include "interfaces/classes.h"
#include "test_support/sqlite_fixture.h"
#include "wendle/cancel_tracker.h"

namespace sqlite_test {
namespace {

// A shape of `type` whose envelope is the unit square at (x, y): one point at the corner, two
// opposite corners, a path through three corners, or the square.
InterfacePtr<IImportedGeometry> UnitShape(LONG type, double x, double y) {
  if (type == kGeometryPoint) return Point(x, y);
  std::vector<std::pair<double, double>> corners;
  REFCLSID classId = type == kGeometryMultipoint ? CLSID_MultipointGeometry
                     : type == kGeometryPolyline ? CLSID_LineGeometry
                                                 : CLSID_PolygonGeometry;
  if (type == kGeometryMultipoint) corners = {{x, y}, {x + 1, y + 1}};
  if (type == kGeometryPolyline) corners = {{x, y}, {x + 1, y + 1}, {x + 1, y}};
  if (type == kGeometryPolygon) corners = {{x, y}, {x, y + 1}, {x + 1, y + 1}, {x + 1, y}, {x, y}};
  auto shape = Create<IPointSequence>(classId);
  for (const auto& [cornerX, cornerY] : corners)
    EXPECT_EQ(shape->AddPoint(As<IPointCoords>(Point(cornerX, cornerY)).Get()), S_OK);
  return As<IImportedGeometry>(shape);
}

class SqliteDatabaseTest : public SqliteTest {
 protected:
  struct ShapeCase {
    const char16_t* className;
    LONG geometryType;
  };
  static constexpr ShapeCase kShapeCases[] = {{u"POINTS", kGeometryPoint},
                                              {u"MULTIPOINTS", kGeometryMultipoint},
                                              {u"LINES", kGeometryPolyline},
                                              {u"AREAS", kGeometryPolygon}};

  SqliteDatabase& Database() { return dynamic_cast<SqliteWorkspace&>(*workspace_.Get()).Database(); }

  // One feature class per shape case (OBJECTID, N, SHAPE), each with the features N = 1, 2, 3 at
  // (0, 0), (10, 10) and (20, 20), object IDs 1 to 3. Everything is released before it answers.
  void WriteClasses() {
    for (const ShapeCase& shapes : kShapeCases) {
      auto fields = MakeFields({{u"OBJECTID", kFieldTypeOID},
                                {u"N"},
                                {.name = u"SHAPE", .type = kFieldTypeGeometry, .geometryType = shapes.geometryType}});
      InterfacePtr<IGeometryClass> made;
      ASSERT_EQ(Access()->CreateFeatureClass(BString(shapes.className), fields.Get(), nullptr, nullptr, 1,
                                             BString(u"SHAPE"), nullptr, made.Reset()),
                S_OK)
          << Utf16ToUtf8(PendingError());
      for (int n = 1; n <= 3; ++n)
        Insert(As<IRowTable>(made).Get(),
               {Variant(), Variant(n), Variant(UnitShape(shapes.geometryType, 10.0 * (n - 1), 10.0 * (n - 1)).Get())});
    }
    workspace_ = nullptr;
  }

  // The feature class `name` of a workspace opened anew on the file (nothing of the file is open
  // before it).
  InterfacePtr<IRowTable> ReopenedClass(const char16_t* name) {
    Reopen();
    InterfacePtr<IGeometryClass> featureClass;
    EXPECT_EQ(Access()->OpenFeatureClass(BString(name), featureClass.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    return As<IRowTable>(featureClass);
  }
};

// Each read is the first statement of its workspace touching the class's spatial index, on every
// kind of shape; and after a schema change was rolled back (SQLite then reads the schema again and
// connects the index anew, under the guard of the next search) the same search still runs.
TEST_F(SqliteDatabaseTest, SpatialReadsComeFirstOnAReopenedFile) {
  WriteClasses();
  const std::vector<LONG> middle{2};
  for (const ShapeCase& shapes : kShapeCases) {
    SCOPED_TRACE(Utf16ToUtf8(shapes.className));
    {
      auto featureClass = ReopenedClass(shapes.className);
      ASSERT_TRUE(featureClass);
      EXPECT_EQ(Ids(featureClass.Get(), Spatial(Box(9, 9, 13, 13).Get(), 1).Get()), middle);
      auto transactions = As<IWorkspaceTransactions>(workspace_);
      ASSERT_EQ(transactions->StartTransaction(), S_OK);
      EXPECT_EQ(workspace_->ExecuteSQL(BString(u"CREATE TABLE UNDONE (X)")), S_OK);
      ASSERT_EQ(transactions->AbortTransaction(), S_OK);
      EXPECT_EQ(Ids(featureClass.Get(), Spatial(Box(9, 9, 13, 13).Get(), 1).Get()), middle);
    }
    {
      auto featureClass = ReopenedClass(shapes.className);
      ASSERT_TRUE(featureClass);
      EXPECT_EQ(Ids(featureClass.Get(), Spatial(Box(-1, -1, 13, 13).Get(), 1, u"N <> 1").Get()), middle);
    }
    {
      auto featureClass = ReopenedClass(shapes.className);
      ASSERT_TRUE(featureClass);
      EXPECT_EQ(As<ISpatialCacheLink>(featureClass)->RefillSpatialCache(As<IImportedShape>(Box(-1, -1, 15, 15)).Get()),
                S_OK)
          << Utf16ToUtf8(PendingError());
      VARIANT_BOOL filled = VARIANT_FALSE;
      EXPECT_EQ(As<IClassSearchImpl>(featureClass)->SpatialCacheFilled(&filled), S_OK);
      EXPECT_EQ(filled, VARIANT_TRUE);
      EXPECT_EQ(Ids(featureClass.Get(), Spatial(Box(9, 9, 13, 13).Get(), 1).Get()), middle);
      // The cached features hold the class: what was filled is emptied before the class goes.
      EXPECT_EQ(As<ISpatialCacheLink>(featureClass)->EmptySpatialCache(), S_OK);
    }
  }
}

// What lets the R*Tree module connect does not let a query write: on a workspace just opened, a
// statement that would change the index's own tables (connecting it as it compiles), or any other
// table, or the connection's state, is refused with nothing compiled, and the file keeps its rows.
TEST_F(SqliteDatabaseTest, TheQueryGuardRefusesWritesToTheSpatialIndexToo) {
  WriteClasses();
  Reopen();
  const char16_t* refused[] = {
      u"DELETE FROM POINTS",
      u"INSERT INTO KES_SI_POINTS_node VALUES (99, x'00')",
      u"DELETE FROM KES_SI_POINTS_rowid",
      u"UPDATE KES_SI_POINTS_parent SET parentnode = 1",
      u"INSERT INTO KES_SI_POINTS VALUES (99, 0, 1, 0, 1)",
      u"DROP TABLE KES_SI_POINTS",
      u"PRAGMA writable_schema = 1",
      u"BEGIN",
      u"ATTACH ':memory:' AS other",
  };
  for (const char16_t* sql : refused) {
    SqlStatement statement;
    EXPECT_EQ(Database().PrepareQuery(sql, &statement, IID_IRowTable), E_ACCESSDENIED) << Utf16ToUtf8(sql);
    EXPECT_FALSE(statement.IsPrepared());
    EXPECT_FALSE(PendingError().empty());
  }
  EXPECT_EQ(PlainConnection(path_).Rows("SELECT count(*) FROM KES_SI_POINTS"), std::vector<std::string>{"3"});
  EXPECT_EQ(PlainConnection(path_).Rows("SELECT count(*) FROM POINTS"), std::vector<std::string>{"3"});
}

// A parameter's text holding an unpaired surrogate is refused, and the statement does not run until
// that parameter is bound again: a caller that skipped BindText's answer stores neither NULL nor
// U+FFFD in its place. A pair of surrogates binds as its character.
TEST_F(SqliteDatabaseTest, AParameterRefusedForAnUnpairedSurrogateKeepsItsStatementFromRunning) {
  ASSERT_EQ(Database().Execute(u"CREATE TABLE marks (name TEXT)", IID_IRowTable), S_OK);
  SqlStatement insert;
  ASSERT_EQ(Database().Prepare(u"INSERT INTO marks (name) VALUES (?1)", &insert, IID_IRowTable), S_OK);
  EXPECT_EQ(insert.BindText(1, u"a\xD800"), SQLITE_MISMATCH);
  EXPECT_EQ(insert.Step(), SQLITE_MISMATCH);
  EXPECT_EQ(Database().Fail(SQLITE_MISMATCH, IID_IRowTable), kValueTypeIncompatible);
  EXPECT_FALSE(PendingError().empty());
  insert.Reset();  // parameters keep their values, and their refusal
  EXPECT_EQ(insert.Step(), SQLITE_MISMATCH);
  ASSERT_EQ(insert.BindText(1, u"a\xD83D\xDE00"), SQLITE_OK);
  EXPECT_EQ(insert.Step(), SQLITE_DONE);
  SqlStatement read;
  ASSERT_EQ(Database().Prepare(u"SELECT hex(name) FROM marks", &read, IID_IRowTable), S_OK);
  ASSERT_EQ(read.Step(), SQLITE_ROW);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(sqlite3_column_text(read.Handle(), 0))), "61F09F9880");
  EXPECT_EQ(read.Step(), SQLITE_DONE);
}

// The work a caller's where clause can cause is bounded: what could run on or make huge values is
// refused as the query compiles (a recursive query, a function beyond the short list, a text longer
// than a query may be, also when only its UTF-8 is), and a query that compiles but takes too many
// steps is stopped (unbounded, the cross join would not end before the test's time-out). Through a
// search and a count each answers a failure with error information, and the workspace serves the
// next search as before.
TEST_F(SqliteDatabaseTest, CallersClausesDoBoundedWork) {
  auto table = CreateTable(u"PARCELS", MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"NAME", kFieldTypeString}}));
  for (const char16_t* name : {u"north", u"south"}) Insert(table.Get(), {Variant(), Variant(name)});
  table = nullptr;
  Reopen();
  table = OpenTable(u"PARCELS");
  ASSERT_TRUE(table);
  // About 10^14 rows: the provider's own schema, crossed with itself eight times.
  std::u16string crossJoin = u"OBJECTID < (SELECT count(*) FROM sqlite_master a";
  for (char16_t alias = u'b'; alias <= u'h'; ++alias) crossJoin += u", sqlite_master " + std::u16string(1, alias);
  crossJoin += u")";
  const size_t limit = size_t(SqliteDatabase::kQueryTextLimit);
  const struct {
    const char* what;
    std::u16string clause;
    HRESULT code;
  } cases[] = {
      {"recursive CTE in an IN list",
       u"OBJECTID IN (WITH RECURSIVE r(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM r) SELECT i FROM r)", kInvalidSql},
      {"sub-query over a cross join of the catalog", crossJoin, E_FAIL},
      {"a gigabyte made by randomblob", u"LENGTH(randomblob(100000000)) > 0", kInvalidSql},
      {"a gigabyte made by printf", u"printf('%.*c', 1000000000, 'x') = NAME", kInvalidSql},
      {"longer than the limit", u"NAME = '" + std::u16string(limit, u'x') + u"'", kInvalidSql},
      {"longer than the limit in UTF-8", u"NAME = '" + std::u16string(limit / 3, u'\u20AC') + u"'", kInvalidSql},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    InterfacePtr<IRowCursor> cursor;
    InterfacePtr<IStoredRow> row;
    HRESULT hr = table->Search(Filter(c.clause.c_str()).Get(), VARIANT_FALSE, cursor.Reset());
    if (SUCCEEDED(hr)) hr = cursor->NextRow(row.Reset());
    EXPECT_EQ(hr, c.code);
    EXPECT_FALSE(PendingError().empty());
    LONG count = -1;
    EXPECT_EQ(table->RowCount(Filter(c.clause.c_str()).Get(), &count), c.code);
    EXPECT_FALSE(PendingError().empty());
    cursor = nullptr;
    EXPECT_EQ(Ids(table.Get(), Filter(u"NAME = 'south'").Get()), std::vector<LONG>{2});
  }
  // A query definition's texts go through the same guard, its sub-fields too.
  for (const auto& [subFields, where] : {std::pair{u"LENGTH(zeroblob(1000000000))", u""},
                                         {u"NAME", u"OBJECTID IN (WITH RECURSIVE r(i) AS (SELECT 1 UNION ALL "
                                                   u"SELECT i + 1 FROM r) SELECT i FROM r)"}}) {
    InterfacePtr<IRowCursor> cursor;
    EXPECT_EQ(Query(u"PARCELS", subFields, where)->Evaluate(cursor.Reset()), kInvalidSql) << Utf16ToUtf8(subFields);
    EXPECT_FALSE(PendingError().empty());
  }
  InterfacePtr<IRowCursor> cursor;
  InterfacePtr<IStoredRow> row;
  ASSERT_EQ(Query(u"PARCELS", u"NAME", u"OBJECTID = 1")->Evaluate(cursor.Reset()), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(cursor->NextRow(row.Reset()), S_OK);
  EXPECT_EQ(ValueOf(row.Get(), 0), Variant(u"north"));
}

// The dialect's clauses, sub-queries and the functions of the short list still run under the guard.
TEST_F(SqliteDatabaseTest, TheQueryGuardKeepsTheDialectAndSubQueries) {
  auto table = CreateTable(u"PARCELS", MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"NAME", kFieldTypeString}}));
  for (const char16_t* name : {u"north", u"south", u"east"}) Insert(table.Get(), {Variant(), Variant(name)});
  table = nullptr;
  Reopen();
  table = OpenTable(u"PARCELS");
  ASSERT_TRUE(table);
  const struct {
    const char16_t* clause;
    std::vector<LONG> ids;
  } cases[] = {
      {u"UPPER(NAME) = 'SOUTH' OR LOWER(NAME) LIKE 'no%'", {1, 2}},
      {u"OBJECTID / 2 >= 1 AND NAME IN ('east', 'south')", {2, 3}},
      {u"OBJECTID IN (SELECT OBJECTID FROM PARCELS WHERE LENGTH(NAME) = 4)", {3}},
      {u"OBJECTID = (SELECT MAX(OBJECTID) FROM PARCELS) OR COALESCE(NULLIF(NAME, 'north'), '') = ''", {1, 3}},
      {u"EXISTS (SELECT 1 FROM PARCELS p WHERE p.OBJECTID = PARCELS.OBJECTID + 1) ORDER BY NAME DESC", {2, 1}},
  };
  for (const auto& c : cases) EXPECT_EQ(Ids(table.Get(), Filter(c.clause).Get()), c.ids) << Utf16ToUtf8(c.clause);
}

// A query's step asks the caller's cancel tracker to go on as it works: the first refusal stops it
// with E_FAIL and error information, and the statement, reset, runs to its end without one.
TEST_F(SqliteDatabaseTest, AQueryStepStopsWhenItsCancelTrackerSaysSo) {
  SqlStatement statement;
  ASSERT_EQ(Database().PrepareQuery(u"SELECT count(*) FROM sqlite_master a, sqlite_master b, sqlite_master c",
                                    &statement, IID_IRowTable),
            S_OK)
      << Utf16ToUtf8(PendingError());
  auto* tracker = CancelTracker::Create();
  InterfacePtr<ICancelTracker> held;
  held.Attach(tracker);
  tracker->StopAfter(2);
  const int rc = Database().StepQuery(statement, tracker);
  EXPECT_EQ(rc, SQLITE_INTERRUPT);
  EXPECT_EQ(tracker->Calls(), 3);
  EXPECT_EQ(Database().Fail(rc, IID_IRowTable), E_FAIL);
  EXPECT_NE(PendingError().find(u"cancelled"), std::u16string::npos) << Utf16ToUtf8(PendingError());
  statement.Reset();
  EXPECT_EQ(Database().StepQuery(statement), SQLITE_ROW);
  EXPECT_GT(sqlite3_column_int64(statement.Handle(), 0), 0);
}

}  // namespace
}  // namespace sqlite_test
