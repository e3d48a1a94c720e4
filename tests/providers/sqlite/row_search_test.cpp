// Searches restricted by an ID set and by a spatial filter: the R*Tree chooses the candidates, the
// geometry library decides the relation, and the R*Tree follows every insert, update and delete in
// the statement's own transaction.
#include <sqlite3.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "geometry/parts.h"
#include "geometry/points.h"
#include "geometry/relations.h"
#include "interfaces/idsets.h"
#include "sqlite/sqlite_errors.h"
#include "test_support/sqlite_fixture.h"

namespace sqlite_test {
namespace {

InterfacePtr<IImportedGeometry> Polygon(std::initializer_list<std::pair<double, double>> corners) {
  auto polygon = Create<IPointSequence>(CLSID_PolygonGeometry);
  for (const auto& [x, y] : corners) EXPECT_EQ(polygon->AddPoint(As<IPointCoords>(Point(x, y)).Get()), S_OK);
  return As<IImportedGeometry>(polygon);
}

class RowSearchTest : public SqliteTest {
 protected:
  // The R*Tree's entries, read through a connection of its own.
  int IndexEntries() {
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(Utf16ToUtf8(path_).c_str(), &db), SQLITE_OK);
    sqlite3_stmt* count = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, "SELECT count(*) FROM KES_SI_F", -1, &count, nullptr), SQLITE_OK);
    sqlite3_step(count);
    const int entries = sqlite3_column_int(count, 0);
    sqlite3_finalize(count);
    sqlite3_close(db);
    return entries;
  }

  LONG Count(IRowFilter* filter) {
    LONG count = -1;
    EXPECT_EQ(features_->RowCount(filter, &count), S_OK) << Utf16ToUtf8(PendingError());
    return count;
  }

  void MakeGrid() {
    features_ = CreateTable(u"F", MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"N"}, {u"SHAPE", kFieldTypeGeometry}}));
    auto transactions = As<IWorkspaceTransactions>(workspace_);  // one commit for the whole grid
    ASSERT_EQ(transactions->StartTransaction(), S_OK);
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 10; ++x)
        Insert(features_.Get(), {Variant(), Variant(y * 10 + x), Variant(Point(x, y).Get())});
    ASSERT_EQ(transactions->CommitTransaction(), S_OK);
  }

  InterfacePtr<IRowTable> features_;
};

TEST_F(RowSearchTest, IdSetsRestrictSearchesCountsAndUpdates) {
  MakeGrid();
  auto ids = Create<IObjectIdSet>(CLSID_FIDSet);
  for (LONG id : {40, 2, 4, 999}) ids->Add(id);
  auto filter = Filter(u"N < 30");
  ASSERT_EQ(As<IQueryFilterIdSet>(filter)->SetIdSet(ids.Get()), S_OK);
  EXPECT_EQ(Ids(features_.Get(), filter.Get()), (std::vector<LONG>{2, 4}));
  EXPECT_EQ(Count(filter.Get()), 2);
  InterfacePtr<IRowValues> buffer;
  ASSERT_EQ(features_->CreateRowBuffer(buffer.Reset()), S_OK);
  ASSERT_EQ(buffer->PutValue(1, Variant(-1)), S_OK);
  ASSERT_EQ(features_->UpdateSearchedRows(filter.Get(), buffer.Get()), S_OK);
  EXPECT_EQ(Ids(features_.Get(), Filter(u"N = -1").Get()), (std::vector<LONG>{2, 4}));
  ids->RemoveAll();
  EXPECT_EQ(Count(filter.Get()), 0);  // an empty set selects nothing
}

TEST_F(RowSearchTest, EnvelopeSearchesFindTheGridPointsInside) {
  MakeGrid();
  EXPECT_EQ(IndexEntries(), 100);
  auto box = Box(1.5, 2, 3.5, 4);  // x 2..3, y 2..4, edges included
  EXPECT_EQ(Count(Spatial(box.Get(), 2).Get()), 6);
  EXPECT_EQ(Ids(features_.Get(), Spatial(box.Get(), 1, u"N > 30").Get()), (std::vector<LONG>{33, 34, 43, 44}));
  EXPECT_EQ(Count(Spatial(Box(20, 20, 30, 30).Get(), 1).Get()), 0);
  auto point = Point(5, 5);
  EXPECT_EQ(Ids(features_.Get(), Spatial(point.Get(), 1).Get()), std::vector<LONG>{56});
}

// A key search's list is bound beside the search's own parameters: the envelope of a spatial search
// and the IDs of an ID set.
TEST_F(RowSearchTest, KeyListsBindBesideTheSearchesOwnParameters) {
  MakeGrid();
  auto spatial = Spatial(Box(1.5, 2, 3.5, 4).Get(), 1, u"\"N\" in (33, 42, 12)");
  EXPECT_EQ(Ids(features_.Get(), spatial.Get()), (std::vector<LONG>{34, 43}));
  EXPECT_EQ(Count(spatial.Get()), 2);
  auto ids = Create<IObjectIdSet>(CLSID_FIDSet);
  for (LONG id : {41, 3, 5}) ids->Add(id);
  auto listed = Filter(u"\"N\" in (2, 40, 7)");
  ASSERT_EQ(As<IQueryFilterIdSet>(listed)->SetIdSet(ids.Get()), S_OK);
  EXPECT_EQ(Ids(features_.Get(), listed.Get()), (std::vector<LONG>{3, 41}));
  EXPECT_EQ(Count(listed.Get()), 2);
}

TEST_F(RowSearchTest, RelationsAreDecidedByTheGeometryNotTheEnvelope) {
  features_ = CreateTable(u"F", MakeFields({{u"OBJECTID", kFieldTypeOID},
                                            {u"SHAPE", kFieldTypeGeometry, 0, true, nullptr, kGeometryPolygon}}));
  // A triangle whose envelope holds the point (9, 1) though the triangle does not.
  Insert(features_.Get(), {Variant(), Variant(Polygon({{0, 0}, {10, 10}, {0, 10}, {0, 0}}).Get())});
  Insert(features_.Get(), {Variant(), Variant(Polygon({{20, 20}, {30, 20}, {30, 30}, {20, 20}}).Get())});
  auto outside = Point(9, 1);
  auto inside = Point(2, 8);
  auto everything = Box(-1, -1, 40, 40);
  auto besideTriangle = Box(8, 0, 10, 2);  // meets the triangle's envelope, not the triangle
  auto atCorner = Box(10, 10, 12, 12);     // meets the triangle at its corner (10, 10) only
  auto rectangle = Polygon({{-1, -1}, {-1, 40}, {40, 40}, {40, -1}, {-1, -1}});
  auto besideTriangleRectangle = Polygon({{8, 0}, {8, 2}, {10, 2}, {10, 0}, {8, 0}});
  auto triangle = Polygon({{0, 0}, {0, 39}, {39, 0}, {0, 0}});
  auto backAndForth = Polygon({{0, 0}, {0, 31}, {31, 31}, {0, 31}, {0, 0}});  // a line, not an area
  struct Case {
    IImportedGeometry* geometry;
    LONG relation;
    std::vector<LONG> ids;
  } cases[] = {
      {outside.Get(), 1, {}},                                 // intersects
      {outside.Get(), 2, {1}},                                // envelopes meet
      {outside.Get(), 3, {1}},                                // the index's answer
      {inside.Get(), 1, {1}},        {inside.Get(), 7, {1}},  // the search point lies within the row's shape
      {inside.Get(), 8, {}},                                  // a point contains no polygon
      {everything.Get(), 8, {1, 2}},
      {everything.Get(), 1, {1, 2}},                          // an envelope holding the shapes
      {besideTriangle.Get(), 1, {}},
      {atCorner.Get(), 1, {1}},
      // Polygons: a rectangle holding the shapes decides by the envelopes as an envelope does; a
      // triangle whose envelope holds the second shape though the triangle does not, and a ring
      // through the corners that goes back, are no rectangles.
      {rectangle.Get(), 1, {1, 2}},
      {besideTriangleRectangle.Get(), 1, {}},
      {triangle.Get(), 1, {1}},
      {backAndForth.Get(), 1, {1}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Ids(features_.Get(), Spatial(c.geometry, c.relation).Get()), c.ids) << c.relation;
  auto filter = Spatial(inside.Get(), 9);
  ASSERT_EQ(As<ISpatialRowFilter>(filter)->SetSpatialRelationText(BString(u"T********")), S_OK);
  EXPECT_EQ(Ids(features_.Get(), filter.Get()), std::vector<LONG>{1});  // interiors meet
}

// Lines against search envelopes: the search finds exactly the lines the geometry library finds not
// disjoint from the envelope, for random lines (some of two parts) on a half-unit grid, where
// touching a corner or an edge is common, and for lines that pass a corner closer than doubles can
// tell by plain arithmetic. A line with a coordinate beyond what the library relates fails the
// search as it fails the relation.
TEST_F(RowSearchTest, LinesMeetingASearchEnvelopeAreTheOnesTheGeometryLibraryFinds) {
  features_ = CreateTable(u"F", ShapeFields(kGeometryPolyline));
  std::mt19937 random(71);
  auto coordinate = [&] { return double(random() % 41) / 2; };
  std::vector<InterfacePtr<IImportedGeometry>> lines;
  auto add = [&](std::initializer_list<std::initializer_list<std::pair<double, double>>> parts) {
    auto line = Create<IGeometryParts>(CLSID_LineGeometry);
    for (const auto& part : parts) {
      auto points = Create<IPointSequence>(CLSID_LineGeometry);
      for (const auto& [x, y] : part) EXPECT_EQ(points->AddPoint(As<IPointCoords>(Point(x, y)).Get()), S_OK);
      EXPECT_EQ(line->AddPart(As<IImportedGeometry>(points).Get()), S_OK);
    }
    lines.push_back(As<IImportedGeometry>(line));
    Insert(features_.Get(), {Variant(), Variant(lines.back().Get())});
  };
  auto transactions = As<IWorkspaceTransactions>(workspace_);  // one commit for all the lines
  ASSERT_EQ(transactions->StartTransaction(), S_OK);
  for (int i = 0; i < 300; ++i) {
    const double x = coordinate(), y = coordinate();
    if (i % 3 == 0)
      add({{{x, y}, {coordinate(), coordinate()}}, {{coordinate(), coordinate()}, {coordinate(), coordinate()}}});
    else
      add({{{x, y}, {coordinate(), coordinate()}, {coordinate(), coordinate()}}});
  }
  // The line y = x / 3 through the corner (0.3, 0.1): in doubles on it, and just below it.
  add({{{0, 0}, {0.6, 0.2}}});
  add({{{0, 0}, {3, 1}}});
  ASSERT_EQ(transactions->CommitTransaction(), S_OK);
  std::vector<InterfacePtr<IImportedGeometry>> boxes = {Box(0.2, 0.1, 0.3, 0.2)};
  for (int i = 0; i < 40; ++i) {
    const double x = coordinate(), y = coordinate();
    boxes.push_back(Box(x, y, x + double(random() % 9) / 2, y + double(random() % 9) / 2));
  }
  for (const auto& box : boxes) {
    std::vector<LONG> expected;
    for (size_t i = 0; i < lines.size(); ++i) {
      VARIANT_BOOL disjoint = VARIANT_TRUE;
      ASSERT_EQ(As<IShapeRelations>(box)->Disjoint(lines[i].Get(), &disjoint), S_OK);
      if (disjoint == VARIANT_FALSE) expected.push_back(LONG(i) + 1);
    }
    WKSEnvelope extent{};
    box->QueryWKSEnvelope(&extent);
    EXPECT_EQ(Ids(features_.Get(), Spatial(box.Get(), 1).Get()), expected)
        << extent.XMin << " " << extent.YMin << " " << extent.XMax << " " << extent.YMax;
  }
  EXPECT_EQ(Ids(features_.Get(), Spatial(boxes[0].Get(), 1).Get()), std::vector<LONG>{301});

  add({{{5, 5}, {1e101, 5}}});
  InterfacePtr<IRowCursor> cursor;
  InterfacePtr<IStoredRow> row;
  HRESULT hr = features_->Search(Spatial(Box(4, 4, 6, 6).Get(), 1).Get(), VARIANT_FALSE, cursor.Reset());
  while (SUCCEEDED(hr) && (hr = cursor->NextRow(row.Reset())) == S_OK) {
  }
  EXPECT_TRUE(FAILED(hr));
  EXPECT_FALSE(PendingError().empty());
}

TEST_F(RowSearchTest, TheIndexFollowsInsertsUpdatesDeletesAndAbortedTransactions) {
  MakeGrid();
  auto corner = Box(-0.5, -0.5, 0.5, 0.5);
  InterfacePtr<IStoredRow> row;
  ASSERT_EQ(features_->GetRow(1, row.Reset()), S_OK);
  ASSERT_EQ(As<IFeatureRow>(row)->SetShape(Point(50, 50).Get()), S_OK);
  ASSERT_EQ(row->Store(), S_OK);
  EXPECT_EQ(Count(Spatial(corner.Get(), 1).Get()), 0);
  EXPECT_EQ(Ids(features_.Get(), Spatial(Box(49, 49, 51, 51).Get(), 1).Get()), std::vector<LONG>{1});

  EXPECT_EQ(Execute(u"DELETE FROM F WHERE N >= 50"), S_OK);
  EXPECT_EQ(IndexEntries(), 50);
  auto transactions = As<IWorkspaceTransactions>(workspace_);
  ASSERT_EQ(transactions->StartTransaction(), S_OK);
  Insert(features_.Get(), {Variant(), Variant(1000), Variant(Point(0, 0).Get())});
  EXPECT_EQ(Count(Spatial(corner.Get(), 1).Get()), 1);
  EXPECT_EQ(Execute(u"UPDATE F SET SHAPE = NULL"), S_OK);
  EXPECT_EQ(Count(Spatial(Box(-100, -100, 100, 100).Get(), 2).Get()), 0);
  ASSERT_EQ(transactions->AbortTransaction(), S_OK);
  EXPECT_EQ(Count(Spatial(corner.Get(), 1).Get()), 0);
  EXPECT_EQ(IndexEntries(), 50);
  EXPECT_EQ(Count(Spatial(Box(-100, -100, 100, 100).Get(), 2).Get()), 50);
}

// A statement that fails partway inside a transaction gives back only its own rows and their index
// entries (its statement journal, kept in memory), and the transaction goes on with what it wrote
// before.
TEST_F(RowSearchTest, AStatementFailingPartwayInATransactionTakesBackOnlyItsOwnRowsAndEntries) {
  MakeGrid();
  ASSERT_EQ(Execute(u"CREATE UNIQUE INDEX F_N ON F (N)"), S_OK);
  auto transactions = As<IWorkspaceTransactions>(workspace_);
  ASSERT_EQ(transactions->StartTransaction(), S_OK);
  Insert(features_.Get(), {Variant(), Variant(1000), Variant(Point(0.25, 0.25).Get())});
  // The fourth row repeats the first one's N: the three before it were written, index entries too.
  EXPECT_NE(Execute(u"INSERT INTO F (N, SHAPE) SELECT 500 + N % 3, SHAPE FROM F WHERE N < 10 ORDER BY N"), S_OK);
  EXPECT_EQ(Count(nullptr), 101);
  EXPECT_EQ(Count(Spatial(Box(-100, -100, 100, 100).Get(), 1).Get()), 101);
  ASSERT_EQ(transactions->CommitTransaction(), S_OK);
  features_ = nullptr;
  Reopen();
  features_ = OpenTable(u"F");
  EXPECT_EQ(IndexEntries(), 101);
  EXPECT_EQ(Ids(features_.Get(), Spatial(Box(-0.5, -0.5, 0.5, 0.5).Get(), 1).Get()), (std::vector<LONG>{1, 101}));
}

TEST_F(RowSearchTest, SpatialFiltersThatCannotApplyAreRefused) {
  MakeGrid();
  InterfacePtr<IRowCursor> cursor;
  auto filter = Spatial(Point(1, 1).Get(), 1);
  ASSERT_EQ(As<ISpatialRowFilter>(filter)->SetGeometryField(BString(u"N")), S_OK);
  EXPECT_EQ(features_->Search(filter.Get(), VARIANT_FALSE, cursor.Reset()), kSpatialFilterInvalid);
  EXPECT_FALSE(PendingError().empty());
  EXPECT_EQ(features_->Search(Spatial(Point(1, 1).Get(), 12).Get(), VARIANT_FALSE, cursor.Reset()),
            kSpatialRelationUnknown);
  EXPECT_FALSE(PendingError().empty());
  auto empty = Create<IImportedGeometry>(CLSID_PointGeometry);  // an empty search geometry selects nothing
  EXPECT_EQ(Count(Spatial(empty.Get(), 1).Get()), 0);
}

// Look-ups by object ID (a keyed look-up whose compiled statement is kept for the next search of the
// same text) answer what SQL answers, and a kept statement answers nothing of a table another
// program dropped.
TEST_F(RowSearchTest, ObjectIdLookUpsAnswerWhatSqlAnswersAndFollowTheSchema) {
  MakeGrid();
  PlainConnection plain(path_);
  for (const char16_t* clause : {u"OBJECTID = 7", u"\"OBJECTID\" = 7", u" objectid=07 ", u"OBJECTID = 0",
                                 u"OBJECTID = -3", u"OBJECTID = 99999999999", u"OBJECTID = 7 OR N = 3", u"N = 7",
                                 u"OBJECTID = 1 + 1", u"OBJECTID <= 2", u"( \"OBJECTID\" = 7 ) AND ( N <> 3 )",
                                 u"( \"OBJECTID\" = 4 ) AND ( N <> 3 )",
                                 u" ( \"OBJECTID\" IN ( 2, 7 ) ) AND ( OBJECTID NOT IN ( SELECT OBJECTID FROM F "
                                 u"WHERE N = 1 ) ) "}) {
    std::vector<std::string> expected;
    for (const std::string& id : plain.Rows("SELECT OBJECTID FROM F WHERE " + Utf16ToUtf8(clause) + " ORDER BY 1"))
      expected.push_back(id);
    for (int pass = 0; pass < 2; ++pass) {  // the second search takes the kept statement
      std::vector<std::string> found;
      for (const LONG id : Ids(features_.Get(), Filter(clause).Get())) found.push_back(std::to_string(id));
      std::sort(found.begin(), found.end());
      std::sort(expected.begin(), expected.end());
      EXPECT_EQ(found, expected) << Utf16ToUtf8(clause) << " pass " << pass;
      EXPECT_EQ(Count(Filter(clause).Get()), LONG(expected.size())) << Utf16ToUtf8(clause);
    }
  }
  EXPECT_EQ(plain.Rows("DROP TABLE F"), std::vector<std::string>{});
  InterfacePtr<IRowCursor> cursor;
  InterfacePtr<IStoredRow> row;
  HRESULT hr = features_->Search(Filter(u"OBJECTID = 7").Get(), VARIANT_FALSE, cursor.Reset());
  if (SUCCEEDED(hr)) hr = cursor->NextRow(row.Reset());
  EXPECT_TRUE(FAILED(hr));
  EXPECT_FALSE(row);
}

}  // namespace
}  // namespace sqlite_test
