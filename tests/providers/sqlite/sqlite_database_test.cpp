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

}  // namespace
}  // namespace sqlite_test
