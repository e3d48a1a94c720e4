// A feature class joining a topology on a real file: the checks in their order (nothing written
// for a refused class), the member's rows and settings read back by a second workspace, the four
// tables made with the first member only, the member's extent marked dirty inside the domain, and
// a failed step that leaves neither rows nor membership behind.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "com/error_codes.h"
#include "geometry/parts.h"
#include "geometry/spatial_reference.h"
#include "interfaces/fields.h"
#include "sqlite/sqlite_workspace.h"
#include "topology/topology_tables.h"
#include "dirty_area_manager_double.h"
#include "interfaces/workspace.h"
#include "ole/error_info.h"
#include "topology_fixture.h"

namespace topology_test {
namespace {

using sqlite_test::ShapeFields;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Whether `featureClass` holds an exclusive schema lock.
bool HoldsExclusiveLock(IUnknown* featureClass) {
  InterfacePtr<IEnumSchemaLockInfo> locks;
  if (As<ISchemaLockControl>(featureClass)->CurrentSchemaLocks(locks.Reset()) != S_OK || !locks) return false;
  InterfacePtr<ISchemaLockInfo> info;
  while (locks->Next(info.Reset()) == S_OK) {
    LONG type = 0;
    if (SUCCEEDED(info->LockType(&type)) && type == kSchemaLockExclusive) return true;
  }
  return false;
}

class TopologyMemberClassesTest : public TopologyTest {
 protected:
  void SetUp() override {
    TopologyTest::SetUp();
    if (HasFatalFailure()) return;
    topology_ = CreateTopology(u"Land_Topology");
    ASSERT_TRUE(topology_);
    ASSERT_EQ(topology_->TopologyID(&topologyId_), S_OK);
  }

  HRESULT Add(const char16_t* className, double weight = 5, LONG xyRank = 1, LONG zRank = 1) {
    return topology_->AddClass(MemberClass(className).Get(), weight, xyRank, zRank, VARIANT_TRUE);
  }

  std::vector<std::string> TopoClassRows() {
    return FileRows("SELECT ClassID, TopologyID, Weight, XYRank, ZRank, EventsOnAnalyze FROM GDB_TopoClasses ORDER BY "
                "ClassID");
  }

  std::string GraphIdOf(LONG classId) {
    const auto rows = FileRows("SELECT GraphID FROM GDB_FeatureClasses WHERE ObjectClassID = " + std::to_string(classId));
    return rows.empty() ? "none" : rows[0];
  }

  size_t TopologyTableCount() {
    return FileRows("SELECT Name FROM GDB_ObjectClasses WHERE Name LIKE 'T\\_" + std::to_string(topologyId_) +
                "\\_%' ESCAPE '\\'")
        .size();
  }

  LONG MemberCount() {
    LONG count = -1;
    EXPECT_EQ(As<IClassContainer>(topology_)->ClassCount(&count), S_OK);
    return count;
  }

  DirtyAreaManagerDouble manager_;
};

TEST_F(TopologyMemberClassesTest, RefusedArgumentsAndClassesLeaveNothingBehind) {
  // The arguments first, before the class is looked at (a null class passes the argument checks).
  struct Case {
    double weight;
    LONG xyRank, zRank;
    HRESULT expected;
  };
  const Case cases[] = {{0.5, 1, 1, kInvalidTopologyWeight}, {10.5, 1, 1, kInvalidTopologyWeight},
                        {kNaN, 1, 1, kInvalidTopologyWeight}, {0.5, 0, 0, kInvalidTopologyWeight},
                        {5, 0, 1, static_cast<HRESULT>(0x80041974)}, {5, 1, 64, static_cast<HRESULT>(0x80041974)},
                        {5, 1, 1, E_POINTER}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.weight);
    EXPECT_EQ(topology_->AddClass(nullptr, c.weight, c.xyRank, c.zRank, VARIANT_FALSE), c.expected);
  }
  InterfacePtr<IErrorInfo> info;
  ASSERT_EQ(topology_->AddClass(nullptr, 11, 1, 1, VARIANT_FALSE), kInvalidTopologyWeight);
  ASSERT_EQ(GetErrorInfo(0, info.Reset()), S_OK);
  GUID reported{};
  ASSERT_EQ(info->GetGUID(&reported), S_OK);
  EXPECT_TRUE(IsEqualGUID(reported, IID_ITopologyDataset));

  // A multipoint class, a network class, a class outside any dataset and one of another dataset.
  auto multipoints = MakeFields({{u"OBJECTID", kFieldTypeOID},
                                 {.name = u"SHAPE", .type = kFieldTypeGeometry, .geometryType = kGeometryMultipoint}});
  InterfacePtr<IGeometryClass> made;
  ASSERT_EQ(dataset_->CreateFeatureClassInDataset(BString(u"Wells"), As<IFieldListEdit>(multipoints).Get(), nullptr,
                                                  nullptr, 1, BString(u"SHAPE"), nullptr, made.Reset()),
            S_OK);
  EXPECT_EQ(Add(u"Wells"), kTopologyClassGeometryType);
  // A class of network junctions (feature type 7) is not simple.
  ASSERT_EQ(dataset_->CreateFeatureClassInDataset(BString(u"Valves"), As<IFieldListEdit>(ShapeFields(kGeometryPoint)).Get(),
                                                  &CLSID_SimpleJunctionFeature, nullptr, 7, BString(u"SHAPE"), nullptr,
                                                  made.Reset()),
            S_OK)
      << Utf16ToUtf8(PendingError());
  EXPECT_EQ(Add(u"Valves"), kTopologyClassNotSimple);
  auto outside = As<IGeometryClass>(CreateTable(u"Loose", ShapeFields(kGeometryPolygon)));
  ASSERT_TRUE(outside);
  EXPECT_EQ(topology_->AddClass(outside.Get(), 5, 1, 1, VARIANT_FALSE), kClassNotInFeatureDataset);
  auto reference = Create<ISpatialReference>(CLSID_SpatialReference);
  ASSERT_EQ(As<ISpatialReferencePrecision>(reference)->SetXYOriginAndUnits(-1000, -1000, 1000), S_OK);
  CreateFeatureDataset(u"Sea", reference.Get());
  auto sea = OpenDataset(u"Sea");
  ASSERT_TRUE(sea);
  ASSERT_EQ(sea->CreateFeatureClassInDataset(BString(u"Coast"), As<IFieldListEdit>(ShapeFields(kGeometryPolyline)).Get(),
                                             nullptr, nullptr, 1, BString(u"SHAPE"), nullptr, made.Reset()),
            S_OK);
  EXPECT_EQ(topology_->AddClass(made.Get(), 5, 1, 1, VARIANT_FALSE), kClassInOtherDataset);

  EXPECT_EQ(MemberCount(), 0);
  EXPECT_TRUE(TopoClassRows().empty());
  EXPECT_EQ(TopologyTableCount(), 0u);
}

TEST_F(TopologyMemberClassesTest, MembersAreStoredAndTheFirstMakesTheTables) {
  // The bounds themselves are accepted.
  ASSERT_EQ(Add(u"Parcels", 1, 1, 63), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(TopologyTableCount(), 4u);
  EXPECT_EQ(manager_.Record().inits, 1);
  ASSERT_EQ(Add(u"Blocks", 10, 63, 1), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(TopologyTableCount(), 4u);
  EXPECT_EQ(manager_.Record().inits, 1);

  // Adding a member again is refused, and the class stays in its topology.
  auto parcels = MemberClass(u"Parcels");
  EXPECT_EQ(topology_->AddClass(parcels.Get(), 5, 1, 1, VARIANT_FALSE), kClassAlreadyInTopology);
  VARIANT_BOOL member = VARIANT_FALSE;
  EXPECT_EQ(As<ITopologyMemberClass>(parcels)->IsInTopology(&member), S_OK);
  EXPECT_EQ(member, VARIANT_TRUE);
  // ... as is a class that belongs to another topology.
  auto other = CreateTopology(u"Other_Topology");
  ASSERT_TRUE(other);
  EXPECT_EQ(other->AddClass(parcels.Get(), 5, 1, 1, VARIANT_FALSE), kClassAlreadyInTopology);
  EXPECT_EQ(As<ITopologyMemberClass>(parcels)->IsInTopology(&member), S_OK);
  EXPECT_EQ(member, VARIANT_TRUE);

  const std::string id = std::to_string(topologyId_);
  EXPECT_EQ(TopoClassRows(), (std::vector<std::string>{std::to_string(parcelsId_) + "|" + id + "|1.0|1|63|1",
                                                       std::to_string(blocksId_) + "|" + id + "|10.0|63|1|1"}));
  EXPECT_EQ(GraphIdOf(parcelsId_), id);
  EXPECT_EQ(GraphIdOf(blocksId_), id);
  double weight = 0;
  EXPECT_EQ(As<ITopologyMemberClass>(parcels)->TopologyWeight(&weight), S_OK);
  EXPECT_EQ(weight, 1.0);

  // A second workspace sees both members in order.
  other = nullptr;
  parcels = nullptr;
  ReopenTopology(u"Land_Topology");
  ASSERT_EQ(MemberCount(), 2);
  InterfacePtr<IGeometryClass> first;
  ASSERT_EQ(As<IClassContainer>(topology_)->ClassAt(0, first.Reset()), S_OK);
  EXPECT_EQ(ClassIdOf(first.Get()), parcelsId_);
}

TEST_F(TopologyMemberClassesTest, TheMembersExtentIsMarkedDirtyInsideTheDomain) {
  auto parcels = MemberClass(u"Parcels");
  auto blocks = MemberClass(u"Blocks");
  // Parcels reach within 10 tolerances (0.1) of the domain's lower-left corner (-1000, -1000).
  StoreFeature(parcels.Get(), Rectangle(-999.95, -999.92, -990, -980).Get());
  StoreFeature(blocks.Get(), Rectangle(10, 20, 30, 40).Get());
  ASSERT_EQ(topology_->AddClass(parcels.Get(), 5, 1, 1, VARIANT_FALSE), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(topology_->AddClass(blocks.Get(), 5, 1, 1, VARIANT_FALSE), S_OK) << Utf16ToUtf8(PendingError());
  const auto& areas = manager_.Record().areas;
  ASSERT_EQ(areas.size(), 2u);
  EXPECT_NEAR(areas[0].xMin, -1000 + 0.11, 1e-9);
  EXPECT_NEAR(areas[0].yMin, -1000 + 0.11, 1e-9);
  EXPECT_NEAR(areas[0].xMax, -990, 1e-9);
  EXPECT_NEAR(areas[0].yMax, -980, 1e-9);
  EXPECT_EQ(areas[0].objectId, -1);
  EXPECT_NEAR(areas[1].xMin, 10, 1e-9);
  EXPECT_NEAR(areas[1].yMax, 40, 1e-9);

  // A class without features marks nothing.
  ASSERT_EQ(MakePolygonClass(u"Lots").Get() != nullptr, true);
  ASSERT_EQ(Add(u"Lots"), S_OK);
  EXPECT_EQ(areas.size(), 2u);
}

TEST_F(TopologyMemberClassesTest, AFailedStepLeavesNoRowsAndNoMembership) {
  // The GraphID update fails: the GDB_TopoClasses row goes with the transaction, the class is not a
  // member, and its lock is shared again.
  ASSERT_EQ(Execute(u"CREATE TRIGGER NoGraph BEFORE UPDATE OF GraphID ON GDB_FeatureClasses "
                    u"BEGIN SELECT RAISE(ABORT, 'no graph'); END"),
            S_OK);
  auto parcels = MemberClass(u"Parcels");
  EXPECT_TRUE(FAILED(topology_->AddClass(parcels.Get(), 5, 1, 1, VARIANT_FALSE)));
  EXPECT_EQ(MemberCount(), 0);
  EXPECT_TRUE(TopoClassRows().empty());
  EXPECT_EQ(TopologyTableCount(), 0u);
  VARIANT_BOOL member = VARIANT_TRUE;
  EXPECT_EQ(As<ITopologyMemberClass>(parcels)->IsInTopology(&member), S_OK);
  EXPECT_EQ(member, VARIANT_FALSE);
  EXPECT_FALSE(HoldsExclusiveLock(parcels.Get()));

  // Inside a caller's transaction the rows written are taken back without ending it.
  auto transactions = As<IWorkspaceTransactions>(workspace_);
  ASSERT_EQ(transactions->StartTransaction(), S_OK);
  EXPECT_TRUE(FAILED(topology_->AddClass(parcels.Get(), 5, 1, 1, VARIANT_FALSE)));
  EXPECT_TRUE(TopoClassRows().empty() || TopoClassRows()[0].rfind("error", 0) == 0);
  ASSERT_EQ(transactions->CommitTransaction(), S_OK);
  EXPECT_TRUE(TopoClassRows().empty());
  EXPECT_EQ(MemberCount(), 0);

  // The dirty-area manager cannot connect: the tables made for the first member go again.
  ASSERT_EQ(Execute(u"DROP TRIGGER NoGraph"), S_OK);
  manager_.Record().failInit = true;
  EXPECT_EQ(topology_->AddClass(parcels.Get(), 5, 1, 1, VARIANT_FALSE), E_FAIL);
  EXPECT_EQ(MemberCount(), 0);
  EXPECT_TRUE(TopoClassRows().empty());
  EXPECT_EQ(TopologyTableCount(), 0u);
  EXPECT_EQ(GraphIdOf(parcelsId_), "NULL");

  // The retry succeeds.
  manager_.Record().failInit = false;
  ASSERT_EQ(topology_->AddClass(parcels.Get(), 5, 1, 1, VARIANT_FALSE), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(TopologyTableCount(), 4u);
  EXPECT_EQ(GraphIdOf(parcelsId_), std::to_string(topologyId_));
}

// The topology's tables take its keyword and the first member's grid (none here); a file's tables keep
// that grid as the member has it (a multi-user server fits it to the domain: TopologyContractTest).
TEST_F(TopologyMemberClassesTest, TheTablesTakeTheKeywordAndTheFirstMembersGrid) {
  auto& provider = dynamic_cast<SqliteWorkspace&>(*workspace_.Get());
  auto keyed = CreateTopology(u"Keyed_Topology", u"KW");
  ASSERT_TRUE(keyed);
  LONG keyedId = 0;
  ASSERT_EQ(keyed->TopologyID(&keyedId), S_OK);
  auto parcels = MemberClass(u"Parcels");
  ASSERT_EQ(keyed->AddClass(parcels.Get(), 5, 1, 1, VARIANT_FALSE), S_OK) << Utf16ToUtf8(PendingError());

  const std::vector<double> expectedGrid = sqlite_test::ShapeGridOf(parcels.Get());
  for (int table = 0; table < 4; ++table) {
    const String name = FormatTopologyTableName(keyedId, kTopologyTables[table].suffix);
    SCOPED_TRACE(Utf16ToUtf8(std::u16string(name.View())));
    EXPECT_EQ(provider.ClassKeywordForTesting(BString(name)), TopologyTableKeyword(u"KW", table).View());
    InterfacePtr<IGeometryClass> made;
    ASSERT_EQ(As<IWorkspaceTableAccess>(workspace_)->OpenFeatureClass(BString(name), made.Reset()), S_OK);
    EXPECT_EQ(sqlite_test::ShapeGridOf(made.Get()), expectedGrid);
  }
}

using TopologyMembersDirtyAreaTest = TopologyTest;

TEST_F(TopologyMembersDirtyAreaTest, AJoiningClassesExtentIsStoredAsDirtyAndReadBack) {
  topology_ = CreateTopology(u"Land_Topology");
  ASSERT_TRUE(topology_);
  auto parcels = MemberClass(u"Parcels");
  StoreFeature(parcels.Get(), Rectangle(10, 20, 30, 40).Get());
  ASSERT_EQ(topology_->AddClass(parcels.Get(), 5, 1, 1, VARIANT_FALSE), S_OK) << Utf16ToUtf8(PendingError());
  parcels = nullptr;
  ReopenTopology(u"Land_Topology");
  LONG state = -1;
  EXPECT_EQ(topology_->GetState(&state), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(state, StateDirty);
  InterfacePtr<IPolygonShape> dirty;
  ASSERT_EQ(As<ITopologyDefinition>(topology_)->AllDirtyAreas(dirty.Reset()), S_OK) << Utf16ToUtf8(PendingError());
  WKSEnvelope box{};
  ASSERT_EQ(As<IImportedGeometry>(dirty)->QueryWKSEnvelope(&box), S_OK);
  EXPECT_LE(box.XMin, 10);
  EXPECT_LE(box.YMin, 20);
  EXPECT_GE(box.XMax, 30);
  EXPECT_GE(box.YMax, 40);
}

// A first join inside a caller's transaction makes the topology's four tables, which the abort
// takes away again; with the error tables and the dirty areas read meanwhile, the class joins again
// and the topology works on the tables made anew: each error table is the one the dataset opens by
// its name now (none deleted), and the joined class's extent is read back as dirty.
TEST_F(TopologyMembersDirtyAreaTest, AFirstJoinAbortedAndMadeAgainUsesTheNewTables) {
  topology_ = CreateTopology(u"Land_Topology");
  ASSERT_TRUE(topology_);
  LONG topologyId = -1;
  ASSERT_EQ(topology_->TopologyID(&topologyId), S_OK);
  const auto tableCount = [&] {
    return FileRows("SELECT Name FROM GDB_ObjectClasses WHERE Name LIKE 'T\\_" + std::to_string(topologyId) +
                    "\\_%' ESCAPE '\\'")
        .size();
  };
  auto parcels = MemberClass(u"Parcels");
  StoreFeature(parcels.Get(), Rectangle(10, 20, 30, 40).Get());
  auto transactions = As<IWorkspaceTransactions>(workspace_);
  auto errors = As<ITopologyErrorStore>(topology_);
  ASSERT_EQ(transactions->StartTransaction(), S_OK);
  ASSERT_EQ(topology_->AddClass(parcels.Get(), 5, 1, 1, VARIANT_FALSE), S_OK) << Utf16ToUtf8(PendingError());
  InterfacePtr<IGeometryClass> table;
  ASSERT_EQ(errors->GetErrorTable(kGeometryPolygon, table.Reset()), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_TRUE(table);
  InterfacePtr<IPolygonShape> dirty;
  ASSERT_EQ(As<ITopologyDefinition>(topology_)->AllDirtyAreas(dirty.Reset()), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(transactions->AbortTransaction(), S_OK);
  EXPECT_EQ(tableCount(), 0u);

  ASSERT_EQ(topology_->AddClass(parcels.Get(), 5, 1, 1, VARIANT_FALSE), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(tableCount(), 4u);
  for (const LONG kind : {kGeometryPoint, kGeometryPolyline, kGeometryPolygon}) {
    SCOPED_TRACE(kind);
    ASSERT_EQ(errors->GetErrorTable(kind, table.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    ASSERT_TRUE(table);
    VARIANT_BOOL deleted = VARIANT_TRUE;
    EXPECT_EQ(As<IDeletableDataset>(table)->IsDeleted(&deleted), S_OK);
    EXPECT_EQ(deleted, VARIANT_FALSE);
    BString name;
    ASSERT_EQ(As<IDataset>(table)->Name(&name), S_OK);
    InterfacePtr<IGeometryClass> opened;
    ASSERT_EQ(As<IUnfilteredClassLookup>(dataset_)->UnfilteredClassByName(name, opened.Reset()), S_OK);
    EXPECT_TRUE(opened.EqualIdentity(table));
  }
  ASSERT_EQ(As<ITopologyDefinition>(topology_)->AllDirtyAreas(dirty.Reset()), S_OK) << Utf16ToUtf8(PendingError());
  WKSEnvelope box{};
  ASSERT_EQ(As<IImportedGeometry>(dirty)->QueryWKSEnvelope(&box), S_OK);
  EXPECT_LE(box.XMin, 10);
  EXPECT_GE(box.XMax, 30);
}

// A membership written inside a caller's transaction goes with that transaction's abort: the
// topology lists only its stored member and the class is in no topology, whether read before the
// next transaction or inside it, and asked first of the class or of the topology.
TEST_F(TopologyMemberClassesTest, ACallersAbortTakesTheJoinedClassOutOfTheTopology) {
  ASSERT_EQ(Add(u"Blocks"), S_OK) << Utf16ToUtf8(PendingError());
  auto transactions = As<IWorkspaceTransactions>(workspace_);
  auto parcels = MemberClass(u"Parcels");
  for (const bool nextTransaction : {false, true}) {
    for (const bool classFirst : {false, true}) {
      SCOPED_TRACE(std::string(nextTransaction ? "read in the next transaction" : "read after the abort") +
                   (classFirst ? ", the class asked first" : ""));
      ASSERT_EQ(transactions->StartTransaction(), S_OK);
      ASSERT_EQ(topology_->AddClass(parcels.Get(), 5, 1, 1, VARIANT_FALSE), S_OK) << Utf16ToUtf8(PendingError());
      EXPECT_EQ(MemberCount(), 2);
      ASSERT_EQ(transactions->AbortTransaction(), S_OK);
      if (nextTransaction) {
        ASSERT_EQ(transactions->StartTransaction(), S_OK);
      }
      VARIANT_BOOL member = VARIANT_TRUE;
      if (classFirst) {
        EXPECT_EQ(As<ITopologyMemberClass>(parcels)->IsInTopology(&member), S_OK);
      }
      EXPECT_EQ(MemberCount(), 1);
      if (!classFirst) {
        EXPECT_EQ(As<ITopologyMemberClass>(parcels)->IsInTopology(&member), S_OK);
      }
      EXPECT_EQ(member, VARIANT_FALSE);
      EXPECT_EQ(TopoClassRows().size(), 1u);
      if (nextTransaction) {
        ASSERT_EQ(transactions->CommitTransaction(), S_OK);
      }
    }
  }
  // The class joins again, and a committed join stays.
  ASSERT_EQ(transactions->StartTransaction(), S_OK);
  ASSERT_EQ(topology_->AddClass(parcels.Get(), 5, 1, 1, VARIANT_FALSE), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(transactions->CommitTransaction(), S_OK);
  EXPECT_EQ(MemberCount(), 2);
  VARIANT_BOOL member = VARIANT_FALSE;
  EXPECT_EQ(As<ITopologyMemberClass>(parcels)->IsInTopology(&member), S_OK);
  EXPECT_EQ(member, VARIANT_TRUE);
  EXPECT_EQ(TopoClassRows().size(), 2u);
}

}  // namespace
}  // namespace topology_test
