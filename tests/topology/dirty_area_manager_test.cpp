// The dirty-area manager of a real topology (its tables made in the dataset "Land", on EPSG:3857),
// reached through the topology: areas recorded (envelopes grown, polygons merged into the open row,
// rows retired past the vertex limit), projected, refused outside the domain, subtracted, found by
// relation, clipped and unioned, and recording suspended. What is stored is read back through the
// topology of a fresh workspace.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "com/error_codes.h"
#include "com/object_base.h"
#include "geometry/envelope.h"
#include "geometry/parts.h"
#include "geometry/surface.h"
#include "interfaces/tables.h"
#include "interfaces/topology_features.h"
#include "registry/registry.h"
#include "topology_fixture.h"
#include "wendle/reg_key.h"

namespace topology_test {
namespace {

using sqlite_test::Box;

constexpr const char16_t* kTopologyName = u"Land_Topology";
constexpr const char16_t* kSettingsKey = u"Software\\VORN\\Geodatabase\\Topology";
constexpr const char16_t* kVertexLimit = u"MaxDirtyAreaVertexCount";
// Ten times the topology's cluster tolerance (0.01): the growth of a recorded envelope.
constexpr double kExpansion = 0.1;

// One stored dirty-area row as a fresh workspace reads it.
struct StoredArea {
  LONG oid = -1;
  bool retired = false;
  bool empty = true;
  int32_t parts = 0;
  double area = 0;
  WKSEnvelope bounds{};
};

double AreaOf(IUnknown* polygon) {
  double area = -1;
  EXPECT_EQ(As<ISurfaceGeometry>(polygon)->Area(&area), S_OK);
  return area;
}

WKSEnvelope BoundsOf(IUnknown* geometry) {
  WKSEnvelope bounds{};
  EXPECT_EQ(As<IImportedGeometry>(geometry)->QueryWKSEnvelope(&bounds), S_OK);
  return bounds;
}

void ExpectBounds(const WKSEnvelope& bounds, double xMin, double yMin, double xMax, double yMax) {
  EXPECT_NEAR(bounds.XMin, xMin, 1e-3);
  EXPECT_NEAR(bounds.YMin, yMin, 1e-3);
  EXPECT_NEAR(bounds.XMax, xMax, 1e-3);
  EXPECT_NEAR(bounds.YMax, yMax, 1e-3);
}

class DirtyAreaManagerTest : public TopologyTest {
 protected:
  DirtyAreaManagerTest() { datasetDefinition_ = u"EPSG:3857"; }

  void SetUp() override {
    TopologyTest::SetUp();
    if (HasFatalFailure()) return;
    {
      LinkedTopology topology;
      OpenStoredTopologyWithMembers(topology);
      if (HasFatalFailure()) return;
      ASSERT_EQ(topology->CreateTopologyTables(false), S_OK) << Utf16ToUtf8(PendingError());
    }
    ReopenTopology(kTopologyName);
  }

  void TearDown() override {
    manager_ = nullptr;
    UseVertexLimit(-1, false);
    TopologyTest::TearDown();
  }

  // Sets the vertex limit of the current user (-1: removes the value) and, when `reopen`, opens the
  // topology again, so that its new manager reads it.
  void UseVertexLimit(int limit, bool reopen = true) {
    CRegKey key;
    ASSERT_EQ(key.Create(HKEY_CURRENT_USER, kSettingsKey), ERROR_SUCCESS);
    if (limit >= 0) {
      ASSERT_EQ(key.SetDWORDValue(kVertexLimit, static_cast<DWORD>(limit)), ERROR_SUCCESS);
    } else {
      key.DeleteValue(kVertexLimit);
    }
    if (!reopen) return;
    manager_ = nullptr;
    ReopenTopology(kTopologyName);
  }

  // The topology's manager, connected to its table.
  IDirtyAreaManager* Manager() {
    if (!manager_) {
      auto areas = As<ITopologyDirtyAreas>(topology_);
      InterfacePtr<IGeometryClass> dirtyAreaClass;
      EXPECT_EQ(areas->GetTopologyDirtyAreaClass(dirtyAreaClass.Reset()), S_OK) << Utf16ToUtf8(PendingError());
      EXPECT_EQ(areas->GetDirtyAreaManager(manager_.Reset()), S_OK);
    }
    return manager_.Get();
  }

  void Mark(IImportedGeometry* area) {
    EXPECT_EQ(As<ITopologyDirtyAreas>(topology_)->MarkAreaDirty(area), S_OK) << Utf16ToUtf8(PendingError());
  }

  // Every dirty-area row, in object-ID order, read through the topology of a fresh workspace.
  std::vector<StoredArea> StoredAreas() {
    manager_ = nullptr;
    ReopenTopology(kTopologyName);
    std::vector<StoredArea> stored;
    InterfacePtr<IGeometryClass> dirtyAreaClass;
    EXPECT_EQ(As<ITopologyDirtyAreas>(topology_)->GetTopologyDirtyAreaClass(dirtyAreaClass.Reset()), S_OK);
    if (!dirtyAreaClass) return stored;
    InterfacePtr<IFeatureRowCursor> cursor;
    EXPECT_EQ(dirtyAreaClass->SearchFeatures(nullptr, VARIANT_FALSE, cursor.Reset()), S_OK);
    InterfacePtr<IFeatureRow> feature;
    while (cursor && cursor->NextFeature(feature.Reset()) == S_OK) {
      StoredArea row;
      EXPECT_EQ(feature->OID(&row.oid), S_OK);
      VARIANT_BOOL retired = VARIANT_FALSE;
      EXPECT_EQ(As<IDirtyAreaFeature>(feature)->IsRetired(&retired), S_OK);
      row.retired = retired == VARIANT_TRUE;
      InterfacePtr<IImportedGeometry> shape;
      EXPECT_EQ(feature->ShapeCopy(shape.Reset()), S_OK);
      VARIANT_BOOL empty = VARIANT_TRUE;
      if (shape) {
        EXPECT_EQ(shape->IsEmpty(&empty), S_OK);
      }
      row.empty = empty == VARIANT_TRUE;
      if (!row.empty) {
        EXPECT_EQ(As<IGeometryParts>(shape)->PartCount(&row.parts), S_OK);
        row.area = AreaOf(shape.Get());
        row.bounds = BoundsOf(shape.Get());
      }
      stored.push_back(row);
    }
    std::sort(stored.begin(), stored.end(), [](const StoredArea& a, const StoredArea& b) { return a.oid < b.oid; });
    return stored;
  }

  InterfacePtr<IDirtyAreaManager> manager_;
};

// An envelope grows by ten times the cluster tolerance; a polygon is taken as it is and merged into
// the open row, disjoint parts and all; the row is written at once.
TEST_F(DirtyAreaManagerTest, RecordedAreasAreGrownMergedAndStoredAtOnce) {
  Mark(Box(0, 0, 10, 10).Get());
  auto stored = StoredAreas();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_FALSE(stored[0].retired);
  EXPECT_EQ(stored[0].parts, 1);
  ExpectBounds(stored[0].bounds, -kExpansion, -kExpansion, 10 + kExpansion, 10 + kExpansion);

  Mark(Rectangle(20, 20, 30, 30).Get());
  stored = StoredAreas();
  ASSERT_EQ(stored.size(), 1u) << "merged into the open row";
  EXPECT_EQ(stored[0].parts, 2);
  EXPECT_NEAR(stored[0].area, std::pow(10 + 2 * kExpansion, 2) + 100, 1e-3);
  ExpectBounds(stored[0].bounds, -kExpansion, -kExpansion, 30, 30);
  LONG state = -1;
  EXPECT_EQ(topology_->GetState(&state), S_OK);
  EXPECT_EQ(state, StateDirty);
}

// A geometry in another coordinate system is projected into the dataset's before it is merged; the
// caller's geometry keeps its coordinates and its spatial reference.
TEST_F(DirtyAreaManagerTest, AnAreaInAnotherSystemIsProjectedAndTheCallersGeometryKept) {
  auto degrees = Create<ISpatialReference>(CLSID_SpatialReference);
  ASSERT_EQ(degrees->SetDefinition(BString(u"EPSG:4326")), S_OK);
  auto area = Rectangle(1, 1, 2, 2);
  ASSERT_EQ(area->SetSpatialReference(degrees.Get()), S_OK);

  Mark(area.Get());
  ExpectBounds(BoundsOf(area.Get()), 1, 1, 2, 2);
  InterfacePtr<ISpatialReference> kept;
  ASSERT_EQ(area->SpatialReference(kept.Reset()), S_OK);
  EXPECT_EQ(kept.Get(), degrees.Get());

  const auto stored = StoredAreas();
  ASSERT_EQ(stored.size(), 1u);
  // One and two degrees east and north, in metres of the web Mercator.
  ExpectBounds(stored[0].bounds, 111319.491, 111325.143, 222638.982, 222684.209);
}

// A row takes areas while its polygon has at most the limit's vertices (a rectangle has five); the
// area that passes the limit retires the row and the next opens another. Limit 0 retires every row
// at its first area; without the registry value the limit is 250.
TEST_F(DirtyAreaManagerTest, ARowIsRetiredWhenItsPolygonPassesTheVertexLimit) {
  struct Case {
    int limit;  // -1: no registry value
    int areas;
    std::vector<std::pair<int32_t, bool>> rows;  // parts and retired flag of each stored row
  };
  const Case cases[] = {
      {10, 4, {{3, true}, {1, false}}},
      {0, 2, {{1, true}, {1, true}}},
      {-1, 52, {{51, true}, {1, false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.limit);
    ASSERT_EQ(Execute(Wide("DELETE FROM T_" + std::to_string(topologyId_) + "_DirtyAreas").c_str()), S_OK);
    UseVertexLimit(c.limit);
    for (int i = 0; i < c.areas; ++i) Mark(Rectangle(20.0 * i, 0, 20.0 * i + 10, 10).Get());
    const auto stored = StoredAreas();
    ASSERT_EQ(stored.size(), c.rows.size());
    for (size_t i = 0; i < stored.size(); ++i) {
      EXPECT_EQ(stored[i].parts, c.rows[i].first) << i;
      EXPECT_EQ(stored[i].retired, c.rows[i].second) << i;
    }
  }
}

// RemoveDirtyArea subtracts from the rows it is given; over the whole extent the rows stay, empty,
// with their retired flags. ReplaceDirtyArea removes from the rows the removed area touches and
// records the added area.
TEST_F(DirtyAreaManagerTest, RemovedAreasAreSubtractedAndEmptiedRowsStay) {
  UseVertexLimit(9);
  Mark(Rectangle(0, 0, 10, 10).Get());   // row 1, open: five vertices
  Mark(Rectangle(20, 0, 30, 10).Get());  // row 1 retired: ten
  Mark(Rectangle(40, 0, 50, 10).Get());  // row 2, open
  IDirtyAreaManager* manager = Manager();

  auto half = Rectangle(0, 0, 5, 10);
  InterfacePtr<IEnumDirtyArea> touched;
  ASSERT_EQ(manager->EnumDirtyAreas(half.Get(), 1, touched.Reset()), S_OK);
  ASSERT_EQ(manager->RemoveDirtyArea(half.Get(), touched.Get()), S_OK) << Utf16ToUtf8(PendingError());
  auto stored = StoredAreas();
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_NEAR(stored[0].area, 150, 1e-6);
  EXPECT_NEAR(stored[1].area, 100, 1e-6);

  manager = Manager();
  ASSERT_EQ(manager->ReplaceDirtyArea(Rectangle(40, 0, 45, 10).Get(), Rectangle(45, 0, 55, 10).Get()), S_OK)
      << Utf16ToUtf8(PendingError());
  stored = StoredAreas();
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_NEAR(stored[1].area, 100, 1e-6) << "half removed, the added area merged";
  ExpectBounds(stored[1].bounds, 45, 0, 55, 10);

  manager = Manager();
  InterfacePtr<IEnumDirtyArea> all;
  ASSERT_EQ(manager->EnumAllDirtyAreas(all.Reset()), S_OK);
  ASSERT_EQ(manager->RemoveDirtyArea(Rectangle(-100, -100, 200, 200).Get(), all.Get()), S_OK)
      << Utf16ToUtf8(PendingError());
  stored = StoredAreas();
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_TRUE(stored[0].empty);
  EXPECT_TRUE(stored[1].empty);
  EXPECT_TRUE(stored[0].retired);
  EXPECT_FALSE(stored[1].retired);
}

// The rows of another enumerator, then a failure where the next row would come.
class FailingRows final : public ComObject<IEnumDirtyArea> {
 public:
  explicit FailingRows(IEnumDirtyArea* rows) : ComObjectOn(nullptr) { rows_.Assign(rows); }
  HRESULT Next(IDirtyAreaFeature** row) override {
    const HRESULT hr = rows_->Next(row);
    return hr == S_OK ? hr : E_UNEXPECTED;
  }
  HRESULT Reset() override { return rows_->Reset(); }

 private:
  InterfacePtr<IEnumDirtyArea> rows_;
};

// One call, one write: a removal whose walk fails after it changed rows, and a replacement whose
// addition is refused after its removal, leave every row as it was.
TEST_F(DirtyAreaManagerTest, AFailedRemovalLeavesEveryRowAsItWas) {
  UseVertexLimit(9);
  Mark(Rectangle(0, 0, 10, 10).Get());
  Mark(Rectangle(20, 0, 30, 10).Get());  // row 1 retired
  Mark(Rectangle(40, 0, 50, 10).Get());  // row 2, open
  for (const bool replace : {false, true}) {
    SCOPED_TRACE(replace ? "replace" : "remove");
    IDirtyAreaManager* manager = Manager();
    if (replace) {
      // The removal changes row 1, then the added area is refused outside the domain.
      EXPECT_EQ(manager->ReplaceDirtyArea(Rectangle(0, 0, 5, 10).Get(), Rectangle(-5000, -5000, -4000, -4000).Get()),
                kDirtyAreaOutsideDomain);
      PendingError();
    } else {
      InterfacePtr<IEnumDirtyArea> all;
      ASSERT_EQ(manager->EnumAllDirtyAreas(all.Reset()), S_OK);
      InterfacePtr<IEnumDirtyArea> failing;
      failing.Attach(new FailingRows(all.Get()));
      EXPECT_EQ(manager->RemoveDirtyArea(Rectangle(-100, -100, 200, 200).Get(), failing.Get()), E_UNEXPECTED);
    }
    const auto stored = StoredAreas();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_NEAR(stored[0].area, 200, 1e-6);
    EXPECT_NEAR(stored[1].area, 100, 1e-6);
  }
}

// EnumDirtyAreas finds the rows in the given relation to a polygon, or to an envelope taken as its
// rectangle and not grown.
TEST_F(DirtyAreaManagerTest, RowsAreFoundByTheirRelationToAGeometry) {
  UseVertexLimit(0);  // one row per area
  Mark(Rectangle(0, 0, 10, 10).Get());
  Mark(Rectangle(20, 0, 30, 10).Get());
  Mark(Rectangle(2, 2, 4, 4).Get());
  StoredAreas();
  struct Case {
    InterfacePtr<IImportedGeometry> geometry;
    LONG relation;
    std::vector<LONG> rows;  // positions in recording order
  };
  const Case cases[] = {
      {Rectangle(5, 5, 25, 6), 1, {0, 1}},
      {Box(5, 5, 25, 6), 1, {0, 1}},
      {Box(10.05, 0, 19.95, 10), 1, {}},  // between the rows: an envelope is not grown here
      {Rectangle(1, 1, 5, 5), 1, {0, 2}},
      {Rectangle(1, 1, 5, 5), 7, {0}},     // the geometry within the row
      {Rectangle(1, 1, 5, 5), 8, {2}},     // the geometry containing the row
  };
  IDirtyAreaManager* manager = Manager();
  InterfacePtr<IEnumDirtyArea> all;
  ASSERT_EQ(manager->EnumAllDirtyAreas(all.Reset()), S_OK);
  std::vector<LONG> oids;
  InterfacePtr<IDirtyAreaFeature> row;
  while (all->Next(row.Reset()) == S_OK) {
    LONG oid = -1;
    EXPECT_EQ(As<IFeatureRow>(row)->OID(&oid), S_OK);
    oids.push_back(oid);
  }
  EXPECT_EQ(all->Next(row.Reset()), S_FALSE);
  EXPECT_FALSE(row);
  ASSERT_EQ(oids.size(), 3u);
  std::sort(oids.begin(), oids.end());
  for (const Case& c : cases) {
    SCOPED_TRACE(&c - cases);
    InterfacePtr<IEnumDirtyArea> found;
    ASSERT_EQ(manager->EnumDirtyAreas(c.geometry.Get(), c.relation, found.Reset()), S_OK)
        << Utf16ToUtf8(PendingError());
    std::vector<LONG> got;
    while (found->Next(row.Reset()) == S_OK) {
      LONG oid = -1;
      EXPECT_EQ(As<IFeatureRow>(row)->OID(&oid), S_OK);
      got.push_back(oid);
    }
    std::sort(got.begin(), got.end());
    std::vector<LONG> expected;
    for (const LONG position : c.rows) expected.push_back(oids[position]);
    EXPECT_EQ(got, expected);
  }
}

// GetDirtyArea clips every row to the geometry and answers the union in the geometry's spatial
// reference; GetAllDirtyAreas the union of every row in the dataset's.
TEST_F(DirtyAreaManagerTest, TheDirtyRegionIsClippedAndUnioned) {
  IDirtyAreaManager* manager = Manager();
  InterfacePtr<IPolygonShape> region;
  ASSERT_EQ(manager->GetAllDirtyAreas(region.Reset()), S_OK) << "no rows";
  VARIANT_BOOL empty = VARIANT_FALSE;
  EXPECT_EQ(As<IImportedGeometry>(region)->IsEmpty(&empty), S_OK);
  EXPECT_TRUE(empty);

  UseVertexLimit(0);  // one row per area
  Mark(Rectangle(0, 0, 10, 10).Get());
  Mark(Rectangle(5, 0, 15, 10).Get());
  Mark(Rectangle(40, 40, 50, 50).Get());
  StoredAreas();
  manager = Manager();

  ASSERT_EQ(manager->GetAllDirtyAreas(region.Reset()), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_NEAR(AreaOf(region.Get()), 250, 1e-6);
  InterfacePtr<ISpatialReference> reference, datasetReference;
  ASSERT_EQ(As<IImportedGeometry>(region)->SpatialReference(reference.Reset()), S_OK);
  ASSERT_EQ(As<ISpatialExtentSource>(dataset_)->SpatialReference(datasetReference.Reset()), S_OK);
  VARIANT_BOOL same = VARIANT_FALSE;
  ASSERT_TRUE(reference);
  EXPECT_EQ(As<IDuplicable>(reference)->ContentEquals(datasetReference.Get(), &same), S_OK);
  EXPECT_TRUE(same);

  const struct {
    InterfacePtr<IImportedGeometry> clip;
    double area;
  } cases[] = {
      {Box(8, 0, 12, 5), 20},         // the overlap of two rows counted once
      {Rectangle(0, 0, 45, 45), 175}, // two rows and a corner of the third
      {Box(100, 100, 110, 110), 0},   // nothing dirty there: the union of nothing
  };
  for (const auto& c : cases) {
    ASSERT_EQ(manager->GetDirtyArea(c.clip.Get(), region.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    ASSERT_TRUE(region);
    EXPECT_NEAR(AreaOf(region.Get()), c.area, 1e-6);
  }
}

// An area outside the dataset's domain is refused with the topology's code, whether it would open
// a row or merge into one; nothing of it is stored.
TEST_F(DirtyAreaManagerTest, AnAreaOutsideTheDomainIsRefusedAndNothingStored) {
  auto outside = Rectangle(-5000, -5000, -4000, -4000);
  EXPECT_EQ(As<ITopologyDirtyAreas>(topology_)->MarkAreaDirty(outside.Get()), kDirtyAreaOutsideDomain);
  EXPECT_EQ(PendingError(), u"Cannot create a dirty area outside the topology's spatial domain.");
  EXPECT_TRUE(StoredAreas().empty());

  Mark(Rectangle(0, 0, 10, 10).Get());
  EXPECT_EQ(As<ITopologyDirtyAreas>(topology_)->MarkAreaDirty(outside.Get()), kDirtyAreaOutsideDomain);
  PendingError();
  const auto stored = StoredAreas();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_NEAR(stored[0].area, 100, 1e-6);
}

// While recording is suspended nothing is recorded: AddDirtyArea answers S_FALSE, AddDirtyAreaOfRow
// S_OK. Resumed, areas are recorded again.
TEST_F(DirtyAreaManagerTest, SuspendedRecordingRecordsNothing) {
  auto areas = As<ITopologyDirtyAreas>(topology_);
  ASSERT_EQ(areas->SuspendDirtyAreaRecording(), S_OK);
  VARIANT_BOOL recording = VARIANT_TRUE;
  EXPECT_EQ(Manager()->IsRecording(&recording), S_OK);
  EXPECT_EQ(recording, VARIANT_FALSE);
  EXPECT_EQ(areas->MarkAreaDirty(Rectangle(0, 0, 10, 10).Get()), S_FALSE);
  EXPECT_EQ(Manager()->AddDirtyAreaOfRow(nullptr, 7), S_OK);
  EXPECT_TRUE(StoredAreas().empty());

  areas = As<ITopologyDirtyAreas>(topology_);
  ASSERT_EQ(areas->SuspendDirtyAreaRecording(), S_OK);
  ASSERT_EQ(areas->ResumeDirtyAreaRecording(), S_OK);
  EXPECT_EQ(Manager()->IsRecordingAgain(&recording), S_OK);
  EXPECT_EQ(recording, VARIANT_TRUE);
  Mark(Rectangle(0, 0, 10, 10).Get());
  EXPECT_EQ(StoredAreas().size(), 1u);
}

// A row's area is the envelope of its shape as fetched, grown; a row without a shape is refused.
TEST_F(DirtyAreaManagerTest, ARowRecordsTheGrownEnvelopeOfItsFetchedShape) {
  auto parcels = As<IGeometryClass>(OpenTable(u"Parcels"));
  ASSERT_TRUE(parcels);
  InterfacePtr<IFeatureRow> parcel;
  ASSERT_EQ(parcels->CreateFeature(parcel.Reset()), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(parcel->SetShape(Rectangle(0, 0, 10, 20).Get()), S_OK);
  ASSERT_EQ(As<IStoredRow>(parcel)->Store(), S_OK) << Utf16ToUtf8(PendingError());
  LONG oid = -1;
  ASSERT_EQ(parcel->OID(&oid), S_OK);

  InterfacePtr<IFeatureRow> fetched;
  ASSERT_EQ(parcels->GetFeature(oid, fetched.Reset()), S_OK);
  ASSERT_EQ(fetched->SetShape(Rectangle(100, 100, 110, 110).Get()), S_OK);  // not stored
  ASSERT_EQ(Manager()->AddDirtyAreaOfRow(As<IStoredRow>(fetched).Get(), oid), S_OK) << Utf16ToUtf8(PendingError());

  InterfacePtr<IFeatureRow> shapeless;
  ASSERT_EQ(parcels->CreateFeature(shapeless.Reset()), S_OK);
  EXPECT_EQ(Manager()->AddDirtyAreaOfRow(As<IStoredRow>(shapeless).Get(), 2), kFeatureWithoutGeometry);
  EXPECT_EQ(PendingError(), u"The feature does not have any associated geometry.");
  fetched = nullptr;
  shapeless = nullptr;
  parcel = nullptr;
  parcels = nullptr;

  const auto stored = StoredAreas();
  ASSERT_EQ(stored.size(), 1u);
  ExpectBounds(stored[0].bounds, -kExpansion, -kExpansion, 10 + kExpansion, 20 + kExpansion);
}

// The arguments the manager refuses, each before anything is recorded.
TEST_F(DirtyAreaManagerTest, RefusesMissingAndUnfitArguments) {
  IDirtyAreaManager* manager = Manager();
  auto area = Rectangle(0, 0, 1, 1);
  InterfacePtr<IEnumDirtyArea> rows;
  ASSERT_EQ(manager->EnumAllDirtyAreas(rows.Reset()), S_OK);
  InterfacePtr<IPolygonShape> region;
  const struct {
    const char* what;
    HRESULT answer;
    HRESULT expected;
  } cases[] = {
      {"AddDirtyArea without a geometry", manager->AddDirtyArea(nullptr, -1), E_INVALIDARG},
      {"AddDirtyArea of a point", manager->AddDirtyArea(sqlite_test::Point(1, 1).Get(), -1), E_INVALIDARG},
      {"AddDirtyAreaOfRow without a row", manager->AddDirtyAreaOfRow(nullptr, -1), E_INVALIDARG},
      {"RemoveDirtyArea without rows", manager->RemoveDirtyArea(area.Get(), nullptr), E_INVALIDARG},
      {"RemoveDirtyArea without a geometry", manager->RemoveDirtyArea(nullptr, rows.Get()), E_INVALIDARG},
      {"ReplaceDirtyArea without an added area", manager->ReplaceDirtyArea(area.Get(), nullptr), E_INVALIDARG},
      {"ReplaceDirtyArea adding an envelope", manager->ReplaceDirtyArea(area.Get(), Box(0, 0, 1, 1).Get()),
       E_INVALIDARG},
      {"GetDirtyArea without a geometry", manager->GetDirtyArea(nullptr, region.Reset()), E_INVALIDARG},
      {"GetDirtyArea without an out-pointer", manager->GetDirtyArea(area.Get(), nullptr), E_POINTER},
      {"GetAllDirtyAreas without an out-pointer", manager->GetAllDirtyAreas(nullptr), E_POINTER},
      {"EnumDirtyAreas of a point", manager->EnumDirtyAreas(sqlite_test::Point(1, 1).Get(), 1, rows.Reset()),
       E_INVALIDARG},
      {"EnumAllDirtyAreas without an out-pointer", manager->EnumAllDirtyAreas(nullptr), E_POINTER},
      {"GetDirtyAreaClass without an out-pointer", manager->GetDirtyAreaClass(nullptr), E_POINTER},
      {"IsRecording without an out-pointer", manager->IsRecording(nullptr), E_POINTER},
  };
  for (const auto& c : cases) EXPECT_EQ(c.answer, c.expected) << c.what;
  EXPECT_TRUE(StoredAreas().empty());
}

// A manager made by class ID answers its three interfaces. Its class is looked up by Init and only
// a lookup that succeeded is kept: before Init and after a failed one every operation that needs
// the class fails (and tries again), rather than working on no class. The lookup sets the class's
// search flag.
TEST_F(DirtyAreaManagerTest, OnlyASuccessfulLookupKeepsTheClass) {
  auto manager = Create<IDirtyAreaManager>(CLSID_DirtyAreaManager);
  ASSERT_TRUE(manager);
  EXPECT_TRUE(As<IEditSessionSink>(manager));
  EXPECT_TRUE(As<IDeletableDataset>(manager));
  InterfacePtr<ITopologyDataset> notTopology;
  EXPECT_EQ(manager->QueryInterface(IID_ITopologyDataset, reinterpret_cast<void**>(notTopology.Reset())),
            E_NOINTERFACE);

  InterfacePtr<IGeometryClass> dirtyAreaClass;
  EXPECT_EQ(manager->GetDirtyAreaClass(dirtyAreaClass.Reset()), E_FAIL) << "before Init";
  EXPECT_EQ(manager->AddDirtyArea(Rectangle(0, 0, 1, 1).Get(), -1), E_FAIL);

  EXPECT_TRUE(FAILED(manager->Init(dataset_.Get(), BString(u"NoSuchTable"), 1, 0)));
  PendingError();
  EXPECT_TRUE(FAILED(manager->GetDirtyAreaClass(dirtyAreaClass.Reset())));
  PendingError();
  EXPECT_FALSE(dirtyAreaClass);
  InterfacePtr<IEnumDirtyArea> rows;
  EXPECT_TRUE(FAILED(manager->EnumAllDirtyAreas(rows.Reset())));
  PendingError();

  const std::u16string table = u"T_" + Wide(std::to_string(topologyId_)) + u"_DirtyAreas";
  ASSERT_EQ(manager->Init(dataset_.Get(), BString(table.c_str()), 1, 0), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(manager->GetDirtyAreaClass(dirtyAreaClass.Reset()), S_OK);
  SHORT searchFlag = 0;
  EXPECT_EQ(As<ITopologyMemberSettings>(dirtyAreaClass)->InMemoryQueryOptionA(&searchFlag), S_OK);
  EXPECT_EQ(searchFlag, VARIANT_TRUE);
  EXPECT_EQ(manager->AddDirtyArea(Box(0, 0, 1, 1).Get(), -1), S_OK) << Utf16ToUtf8(PendingError());
  dirtyAreaClass = nullptr;
  manager = nullptr;
  const auto stored = StoredAreas();
  ASSERT_EQ(stored.size(), 1u);
  ExpectBounds(stored[0].bounds, -1, -1, 2, 2);
}

// A topology whose tables are not made yet has no dirty-area class: marking an area dirty fails,
// and fails again on the next call rather than working on no class.
using BareTopologyDirtyAreaTest = TopologyTest;

TEST_F(BareTopologyDirtyAreaTest, MarkingAnAreaWithoutTablesFailsEveryTime) {
  auto bare = CreateTopology(u"Bare_Topology");
  ASSERT_TRUE(bare);
  auto areas = As<ITopologyDirtyAreas>(bare);
  for (int attempt = 0; attempt < 2; ++attempt) {
    EXPECT_TRUE(FAILED(areas->MarkAreaDirty(Rectangle(0, 0, 1, 1).Get()))) << attempt;
    PendingError();
    InterfacePtr<IGeometryClass> dirtyAreaClass;
    EXPECT_TRUE(FAILED(areas->GetTopologyDirtyAreaClass(dirtyAreaClass.Reset()))) << attempt;
    PendingError();
    EXPECT_FALSE(dirtyAreaClass);
  }
}

}  // namespace
}  // namespace topology_test
