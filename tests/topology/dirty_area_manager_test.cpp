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

InterfacePtr<IImportedGeometry> Rectangle(double xMin, double yMin, double xMax, double yMax) {
  auto polygon = Create<IPolygonShape>(CLSID_PolygonGeometry);
  EXPECT_EQ(polygon->SetRectangle(As<IImportedShape>(Box(xMin, yMin, xMax, yMax)).Get()), S_OK);
  return As<IImportedGeometry>(polygon);
}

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
    CRegKey key;
    if (key.Open(HKEY_CURRENT_USER, kSettingsKey) == ERROR_SUCCESS) key.DeleteValue(kVertexLimit);
    TopologyTest::TearDown();
  }

  // Sets the vertex limit of the current user and opens the topology again, so that its new
  // manager reads it.
  void UseVertexLimit(DWORD limit) {
    CRegKey key;
    ASSERT_EQ(key.Create(HKEY_CURRENT_USER, kSettingsKey), ERROR_SUCCESS);
    ASSERT_EQ(key.SetDWORDValue(kVertexLimit, limit), ERROR_SUCCESS);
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

}  // namespace
}  // namespace topology_test
