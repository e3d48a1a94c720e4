// Shapes at the ends of the double range, on each provider: points past single precision, a unit of
// least precision off zero, tiny and near the largest double, mixed with ordinary ones, are stored
// one by one, through a buffering insert cursor and inside an edit session, and every spatial search
// finds exactly the points its window holds (by a box, a polygon and the envelope relation; through
// the class, a query table and the spatial cache), with the class's extent holding them all. The
// spatial indexes keep rounded bounds (SQLite's R*Tree single-precision floats, PostgreSQL's box
// bounds its GiST arithmetic can take): these points must neither be lost by the index nor make
// the storing of other rows fail.
#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "com/class_ids.h"
#include "geometry/points.h"
#include "interfaces/classes.h"
#include "interfaces/editing.h"
#include "interfaces/provider.h"
#include "interfaces/querytables.h"
#include "test_support/provider_fixture.h"
#include "test_support/sqlite_fixture.h"

namespace {

using sqlite_test::As;
using sqlite_test::Box;
using sqlite_test::Create;
using sqlite_test::Ids;
using sqlite_test::Insert;
using sqlite_test::PendingError;
using sqlite_test::Point;
using sqlite_test::ShapeFields;
using sqlite_test::Spatial;
using test_support::ProviderTest;

struct Spot {
  double x, y;
};

constexpr double kSubnormal = std::numeric_limits<double>::denorm_min();
constexpr double kLargest = std::numeric_limits<double>::max();

// Points past the 32-bit float range (3.4e38), a unit of least precision off zero, tiny, ordinary
// near them, and near the largest double.
constexpr Spot kExtremes[] = {
    {3.0e38, 0.5},   {3.5e38, 0.5},      {-1e39, 2},  {1e50, 1},        {1e99, -3},   {kSubnormal, 1},
    {2, kSubnormal}, {-kSubnormal, -1},  {-1e-50, 1}, {1e-200, 1e-200}, {2, 0.5},     {2, 1},
    {1.7e308, 1},    {-1.7e308, -1.7e308},
};

// A search window; `polygon`: also searched as a polygon (within the range the geometry library
// relates, 1e100).
struct Window {
  const char* what;
  WKSEnvelope box;
  bool polygon;
};

const Window kWindows[] = {
    {"just inside single precision", {2.9e38, 0, 3.1e38, 1}, true},
    {"just past single precision", {3.4e38, 0, 3.6e38, 1}, true},
    {"past single precision, negative", {-2e39, 1, -0.5e39, 3}, true},
    {"at 1e50", {0.5e50, 0, 2e50, 2}, true},
    {"at 1e99", {0.5e99, -4, 2e99, -2}, true},
    {"past 1e50, holding nothing", {1e60, 0, 1e70, 2}, true},
    {"a least unit right of zero", {-1e-300, 0.9, 1e-300, 1.1}, true},
    {"a least unit above zero", {1.5, -1e-300, 2.5, 1e-300}, true},
    {"a least unit left of zero", {-1e-300, -1.5, 1e-300, -0.5}, true},
    {"subnormal edges, holding nothing", {2 * kSubnormal, 0.9, 1e-310, 1.1}, true},
    {"subnormal edges", {-kSubnormal, -2, kSubnormal, 2}, true},
    {"tiny and negative", {-1e-49, 0.5, -1e-51, 1.5}, true},
    {"tiny", {0, 0, 1e-199, 1e-199}, true},
    {"ordinary", {1.5, 0.25, 2.5, 1.25}, true},
    {"the whole range", {-1e100, -1e100, 1e100, 5e99}, true},
    {"near the largest double", {1e308, 0, kLargest, 2}, false},
    {"near the lowest double", {-kLargest, -kLargest, -1e308, -1e308}, false},
    {"everything", {-kLargest, -kLargest, kLargest, kLargest}, false},
};

// The window as a polygon that is no rectangle: its box with a roof a quarter of its height above.
InterfacePtr<IImportedGeometry> House(const WKSEnvelope& box) {
  auto house = Create<IPointSequence>(CLSID_PolygonGeometry);
  const double roof = box.YMax + (box.YMax - box.YMin) / 4;
  for (const auto& [x, y] : {std::pair{box.XMin, box.YMin}, {box.XMin, box.YMax}, {(box.XMin + box.XMax) / 2, roof},
                             {box.XMax, box.YMax}, {box.XMax, box.YMin}, {box.XMin, box.YMin}})
    EXPECT_EQ(house->AddPoint(As<IPointCoords>(Point(x, y)).Get()), S_OK);
  return As<IImportedGeometry>(house);
}

class ExtremeCoordinatesContractTest : public ProviderTest {
 protected:
  InterfacePtr<IRowTable> CreatePoints(const char16_t* name) {
    InterfacePtr<IRowTable> made;
    EXPECT_EQ(Tables(workspace_)->CreateTable(BString(name), ShapeFields(kGeometryPoint).Get(), nullptr, nullptr,
                                              nullptr, made.Reset()),
              S_OK)
        << Utf16ToUtf8(PendingError());
    return made;
  }

  // The points stored: the extremes (first, midway and last) among ordinary ones on a grid (enough
  // for the index to split its pages) and a block of points a least unit apart at the origin.
  static std::vector<Spot> Mixed() {
    std::vector<Spot> spots(std::begin(kExtremes), std::end(kExtremes));
    for (int i = 0; i < 400; ++i) {
      spots.push_back({10.0 + i % 30, 10.0 + i / 30});
      if (i < 100) spots.push_back({i % 10 * kSubnormal, i / 10 * kSubnormal});
      if (i == 100) spots.insert(spots.end(), std::begin(kExtremes), std::end(kExtremes));
    }
    spots.insert(spots.end(), std::begin(kExtremes), std::end(kExtremes));
    return spots;
  }

  // The IDs of the points of `stored` (ID order from `firstId`) inside `box`, edges included.
  static std::vector<LONG> Inside(const std::vector<Spot>& stored, LONG firstId, const WKSEnvelope& box) {
    std::vector<LONG> ids;
    for (size_t i = 0; i < stored.size(); ++i)
      if (stored[i].x >= box.XMin && stored[i].x <= box.XMax && stored[i].y >= box.YMin && stored[i].y <= box.YMax)
        ids.push_back(firstId + LONG(i));
    return ids;
  }

  // Expects each window's searches of `table` (box, envelope relation, polygon) to find the points
  // of `stored` it holds, and count them; `inRange`: only the windows within ±1e100.
  static void ExpectWindowsFind(IRowTable* table, const std::vector<Spot>& stored, LONG firstId, const char* road,
                                bool inRange = false) {
    for (const Window& w : kWindows) {
      if (inRange && !w.polygon) continue;
      const std::vector<LONG> expected = Inside(stored, firstId, w.box);
      std::vector<std::pair<const char*, InterfacePtr<IRowFilter>>> searches = {
          {"box", Spatial(Box(w.box.XMin, w.box.YMin, w.box.XMax, w.box.YMax).Get(), 1)},
          {"envelopes", Spatial(Box(w.box.XMin, w.box.YMin, w.box.XMax, w.box.YMax).Get(), 2)}};
      if (w.polygon) searches.emplace_back("polygon", Spatial(House(w.box).Get(), 1));
      for (const auto& [how, filter] : searches) {
        std::vector<LONG> found = Ids(table, filter.Get());
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, expected) << road << ", " << w.what << ", " << how << ": " << Utf16ToUtf8(PendingError());
        LONG count = -1;
        EXPECT_EQ(table->RowCount(filter.Get(), &count), S_OK) << Utf16ToUtf8(PendingError());
        EXPECT_EQ(count, LONG(expected.size())) << road << ", " << w.what << ", " << how;
      }
    }
  }
};

TEST_P(ExtremeCoordinatesContractTest, EveryPointIsStoredAndFoundByEveryWindowHoldingIt) {
  const std::vector<Spot> stored = Mixed();
  auto oneByOne = CreatePoints(u"OneByOne");
  auto buffered = CreatePoints(u"Buffered");
  ASSERT_TRUE(oneByOne && buffered);
  for (size_t i = 0; i < stored.size(); ++i)
    ASSERT_EQ(Insert(oneByOne.Get(), {Variant(), Variant(Point(stored[i].x, stored[i].y).Get())}), LONG(i + 1))
        << stored[i].x << ", " << stored[i].y;
  {
    InterfacePtr<IRowValues> buffer;
    InterfacePtr<IRowCursor> cursor;
    ASSERT_EQ(buffered->CreateRowBuffer(buffer.Reset()), S_OK);
    ASSERT_EQ(buffered->Insert(VARIANT_TRUE, cursor.Reset()), S_OK);
    for (const Spot& spot : stored) {
      ASSERT_EQ(buffer->PutValue(1, Variant(Point(spot.x, spot.y).Get())), S_OK);
      ASSERT_EQ(cursor->InsertRow(buffer.Get(), nullptr), S_OK) << Utf16ToUtf8(PendingError());
    }
    ASSERT_EQ(cursor->Flush(), S_OK) << Utf16ToUtf8(PendingError());
  }
  oneByOne = nullptr;
  buffered = nullptr;

  auto again = Reopened();
  ASSERT_TRUE(again);
  for (const char16_t* name : {u"OneByOne", u"Buffered"}) {
    InterfacePtr<IRowTable> table;
    ASSERT_EQ(Tables(again)->OpenTable(BString(name), table.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    LONG count = 0;
    ASSERT_EQ(table->RowCount(nullptr, &count), S_OK);
    EXPECT_EQ(count, LONG(stored.size()));
    ExpectWindowsFind(table.Get(), stored, 1, Utf16ToUtf8(name).c_str());
    // The extent holds every point, however far out.
    InterfacePtr<IImportedShape> extent;
    ASSERT_EQ(As<ISpatialExtentSource>(table)->Extent(extent.Reset()), S_OK);
    WKSEnvelope bounds{};
    ASSERT_EQ(As<IImportedGeometry>(extent)->QueryWKSEnvelope(&bounds), S_OK);
    EXPECT_EQ((std::vector<double>{bounds.XMin, bounds.YMin, bounds.XMax, bounds.YMax}),
              (std::vector<double>{-1.7e308, -1.7e308, 1.7e308, 23}));
  }

  // A query table over the class searches through the same index.
  InterfacePtr<IQueryDefinition> query;
  ASSERT_EQ(Tables(again)->CreateQueryDefinition(query.Reset()), S_OK);
  ASSERT_EQ(query->SetTables(BString(u"Buffered")), S_OK);
  InterfacePtr<IRowTable> queried;
  ASSERT_EQ(As<IWorkspaceQueryTables>(again)->OpenQuery(BString(u"Q"), query.Get(), queried.Reset()), S_OK)
      << Utf16ToUtf8(PendingError());
  ExpectWindowsFind(queried.Get(), stored, 1, "a query table");

  // The spatial cache filled over the whole range answers the windows inside it.
  InterfacePtr<IRowTable> cached;
  ASSERT_EQ(Tables(again)->OpenTable(BString(u"OneByOne"), cached.Reset()), S_OK);
  const auto range = As<IImportedShape>(Box(-1e100, -1e100, 1e100, 1e100));
  ASSERT_EQ(As<ISpatialCacheLink>(cached)->RefillSpatialCache(range.Get()), S_OK) << Utf16ToUtf8(PendingError());
  ExpectWindowsFind(cached.Get(), stored, 1, "the spatial cache", true);
}

// Inside an edit session the rows stored wait in the session's own table, searched through its
// own index.
TEST_P(ExtremeCoordinatesContractTest, PointsStoredInAnEditSessionAreFoundInIt) {
  auto edited = CreatePoints(u"Edited");
  ASSERT_TRUE(edited);
  auto editing = As<IWorkspaceEditing>(workspace_);
  ASSERT_EQ(editing->StartEditing(VARIANT_FALSE), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(editing->StartEditOperation(), S_OK);
  const std::vector<Spot> stored(std::begin(kExtremes), std::end(kExtremes));
  for (const Spot& spot : stored) Insert(edited.Get(), {Variant(), Variant(Point(spot.x, spot.y).Get())});
  ASSERT_EQ(editing->StopEditOperation(), S_OK) << Utf16ToUtf8(PendingError());
  ExpectWindowsFind(edited.Get(), stored, 1, "an edit session");
  ASSERT_EQ(editing->StopEditing(VARIANT_FALSE), S_OK) << Utf16ToUtf8(PendingError());
}

}  // namespace

KESTRUM_FOR_EACH_PROVIDER(ExtremeCoordinatesContractTest);
