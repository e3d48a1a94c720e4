// TopologyRulesTest: the fixture of the rule-collection and error-maintenance tests. Beside the
// TopologyTest dataset's polygon classes Parcels and Blocks it makes the polyline class Roads, the
// point class Wells and the polygon classes Zones and Lots with the subtypes 1 and 2 (field KIND,
// default 1). MakeTopology creates a topology ("Land_Topology" unless named) with the members it is
// given (GDB_TopoClasses rows written by SQL), creates its four tables when it has members and
// opens it anew in a fresh workspace (Reopen); Reopen releases everything and initialises a new
// topology object from the stored file, as its feature dataset does. Topologies record their dirty
// areas in a DirtyAreaManagerDouble. Helpers make rules, insert error rows and read stored rows with
// a plain SQLite connection. The test's thread.
#pragma once

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "com/error_codes.h"
#include "geometry/points.h"
#include "interfaces/rules.h"
#include "interfaces/tables.h"
#include "interfaces/topology_features.h"
#include "topoengine/gk_engine.h"
#include "dirty_area_manager_double.h"
#include "topology_fixture.h"
#include "wendle/variant.h"

namespace topology_test {

class TopologyRulesTest : public TopologyTest {
 protected:
  void SetUp() override {
    TopologyTest::SetUp();
    if (HasFatalFailure()) return;
    roadsId_ = ClassIdOf(MakeClass(u"Roads", kGeometryPolyline).Get());
    wellsId_ = ClassIdOf(MakeClass(u"Wells", kGeometryPoint).Get());
    zonesId_ = ClassIdOf(MakeSubtypedClass(u"Zones").Get());
    lotsId_ = ClassIdOf(MakeSubtypedClass(u"Lots").Get());
  }

  void TearDown() override {
    topology_object_.reset();
    TopologyTest::TearDown();
  }

  // The topology `name` with `members`, its tables made, opened in a fresh workspace.
  void MakeTopology(std::initializer_list<LONG> members, const char16_t* name = u"Land_Topology") {
    topologyName_ = name;
    auto made = CreateTopology(name);
    ASSERT_TRUE(made);
    ASSERT_EQ(made->TopologyID(&topologyId_), S_OK);
    made = nullptr;
    for (const LONG classId : members) {
      const std::u16string sql =
          u"INSERT INTO GDB_TopoClasses (ClassID, TopologyID, Weight, XYRank, ZRank, EventsOnAnalyze) VALUES (" +
          Wide(std::to_string(classId)) + u", " + Wide(std::to_string(topologyId_)) + u", 5, 1, 1, 0)";
      ASSERT_EQ(Execute(sql.c_str()), S_OK) << Utf16ToUtf8(PendingError());
    }
    Reopen(members.size() == 0);
    if (HasFatalFailure() || members.size() == 0) return;
    ASSERT_EQ(topology_object_->Get()->CreateTopologyTables(false), S_OK) << Utf16ToUtf8(PendingError());
    Reopen();
  }

  // Releases the topology, the dataset and the workspace, opens the file anew and initialises a
  // new topology object from what is stored. Members without (all) their tables (`tablesComplete` false):
  // the initialisation stops at the missing error tables before it links the dataset, so the link
  // is made here, for the test to make the tables.
  void Reopen(bool tablesComplete = true) {
    topology_object_.reset();
    topology_ = nullptr;
    dataset_ = nullptr;
    SqliteTest::Reopen();
    ASSERT_TRUE(workspace_);
    dataset_ = OpenDataset(kDatasetName);
    ASSERT_TRUE(dataset_);
    topology_object_ = std::make_unique<LinkedTopology>();
    const HRESULT hr = topology_object_->Get()->InitTopology(dataset_.Get(), topologyId_,
                                                             BString(topologyName_.c_str()), 0.01, maxErrors_, nullptr,
                                                             VARIANT_FALSE, VARIANT_FALSE, nullptr);
    if (FAILED(hr) && !tablesComplete) {
      SetErrorInfo(0, nullptr);
      ASSERT_EQ(topology_object_->Get()->SetOwnerDataset(dataset_.Get()), S_OK);
      return;
    }
    ASSERT_EQ(hr, S_OK) << Utf16ToUtf8(PendingError());
  }

  Topology& TheTopology() const { return *topology_object_->Get(); }
  ITopologyRuleCollection* Rules() const { return static_cast<ITopologyRuleCollection*>(topology_object_->Get()); }

  // A new rule of `type` (-1: left unset) from `origin` (subtype `originSubtype`, -1: all subtypes)
  // to `destination` (likewise; a destination class of -1 is left unset).
  static InterfacePtr<ITopologyRuleDefinition> MakeRule(LONG type, LONG origin, LONG originSubtype = -1,
                                                        LONG destination = -1, LONG destinationSubtype = -1) {
    auto rule = Create<ITopologyRuleDefinition>(CLSID_TopologyRule);
    if (type != -1) {
      EXPECT_EQ(rule->SetTopologyRuleType(type), S_OK);
    }
    EXPECT_EQ(rule->SetOriginClassID(origin), S_OK);
    if (originSubtype >= 0) {
      EXPECT_EQ(rule->SetOriginSubtype(originSubtype), S_OK);
    }
    EXPECT_EQ(rule->SetAllOriginSubtypes(originSubtype < 0 ? VARIANT_TRUE : VARIANT_FALSE), S_OK);
    if (destination >= 0) {
      EXPECT_EQ(rule->SetDestinationClassID(destination), S_OK);
      if (destinationSubtype >= 0) {
        EXPECT_EQ(rule->SetDestinationSubtype(destinationSubtype), S_OK);
      }
      EXPECT_EQ(rule->SetAllDestinationSubtypes(destinationSubtype < 0 ? VARIANT_TRUE : VARIANT_FALSE), S_OK);
    }
    return rule;
  }

  static LONG RuleIdOf(IUnknown* rule) {
    LONG id = -2;
    EXPECT_EQ(As<IValidationRule>(rule)->ID(&id), S_OK);
    return id;
  }

  // The error table `suffix` ("PointErrors", "LineErrors", "PolyErrors") opened through the dataset.
  InterfacePtr<IRowTable> ErrorTable(const char16_t* suffix) {
    InterfacePtr<IGeometryClass> opened;
    EXPECT_EQ(As<IUnfilteredClassLookup>(dataset_)->UnfilteredClassByName(BString(TableName(suffix).c_str()),
                                                                         opened.Reset()),
              S_OK)
        << Utf16ToUtf8(PendingError());
    return opened ? As<IRowTable>(opened) : InterfacePtr<IRowTable>();
  }

  // One error row of table `suffix` inserted through the class's storage insert cursor (the
  // topology's own way in): rule `ruleId` of `ruleType`, origin and destination, a shape of the
  // table's kind; the new object ID.
  LONG InsertError(const char16_t* suffix, LONG ruleId, LONG ruleType, LONG originClass, LONG originId,
                   LONG destinationClass, LONG destinationId) {
    auto table = ErrorTable(suffix);
    if (!table) return -1;
    const std::u16string kind = suffix;
    InterfacePtr<IImportedGeometry> shape = kind == u"PointErrors" ? sqlite_test::Point(1, 1)
                                            : kind == u"LineErrors" ? Line()
                                                                    : sqlite_test::Box(0, 0, 1, 1);
    LONG id = -1;
    InsertErrorRow(table.Get(), ruleId, ruleType, originClass, originId, destinationClass, destinationId, shape.Get(),
                   &id);
    return id;
  }

  // The rows of `sql` read by a plain SQLite connection to the file (see PlainConnection).
  std::vector<std::string> StoredRows(const std::string& sql) { return sqlite_test::PlainConnection(path_).Rows(sql); }

  std::string ErrorTableName(const char* suffix) const { return "T_" + std::to_string(topologyId_) + "_" + suffix; }
  std::u16string TableName(const char16_t* suffix) const {
    return u"T_" + Wide(std::to_string(topologyId_)) + u"_" + suffix;
  }

  // A polygon class with the subtype field KIND and the subtypes 1 and 2 (default 1).
  InterfacePtr<IGeometryClass> MakeSubtypedClass(const char16_t* name) {
    auto made = MakeClass(name, kGeometryPolygon, true);
    if (!made) return made;
    auto subtypes = As<IClassSubtypes>(made);
    EXPECT_EQ(subtypes->SetSubtypeFieldName(BString(u"KIND")), S_OK) << Utf16ToUtf8(PendingError());
    EXPECT_EQ(subtypes->AddSubtype(1, BString(u"One")), S_OK) << Utf16ToUtf8(PendingError());
    EXPECT_EQ(subtypes->AddSubtype(2, BString(u"Two")), S_OK) << Utf16ToUtf8(PendingError());
    EXPECT_EQ(subtypes->SetDefaultSubtypeCode(1), S_OK) << Utf16ToUtf8(PendingError());
    return made;
  }

  // The member class `classId` of the topology.
  InterfacePtr<IGeometryClass> Member(LONG classId) {
    InterfacePtr<IGeometryClass> member;
    EXPECT_EQ(TheTopology().ClassByID(classId, member.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    return member;
  }

  // An engine parameter block named `firstName` and "1", filled as the validation driver and the
  // graph fill it from the spatial reference of `classId`, with a cluster tolerance of 0.01.
  GK_GraphParams EngineParams(const char* firstName, LONG classId) {
    GK_GraphParams params{};
    std::strcpy(params.first_name, firstName);
    std::strcpy(params.second_name, "1");
    InterfacePtr<ISpatialReference> reference;
    EXPECT_EQ(As<ISpatialExtentSource>(Member(classId))->SpatialReference(reference.Reset()), S_OK);
    auto precision = As<ISpatialReferencePrecision>(reference);
    EXPECT_EQ(precision->XYDomain(&params.domain_xmin, &params.domain_xmax, &params.domain_ymin, &params.domain_ymax),
              S_OK);
    EXPECT_EQ(precision->XYOriginAndUnits(&params.x_origin, &params.y_origin, &params.xy_units), S_OK);
    EXPECT_EQ(precision->ZOriginAndUnits(&params.z_origin, &params.z_units), S_OK);
    EXPECT_EQ(precision->MOriginAndUnits(&params.m_origin, &params.m_units), S_OK);
    params.cluster_tolerance = 0.01;
    params.minus_one = -1.0;
    return params;
  }

  // Scripts each engine status an engine session maps (MapEngineStatus) and checks what `run`
  // answers and reports for it; `check` (may be empty) then looks at what the run left.
  static void CheckEngineStatuses(const std::function<HRESULT()>& run, const std::function<void()>& check = {}) {
    const struct {
      GK_Status status;
      HRESULT expected;
      const char* detail;  // null: nothing reported
    } cases[] = {
        {{0, 0}, S_OK, nullptr},
        {{0, 173}, S_OK, nullptr},
        {{0, 145}, kTopologyEngineTempSpaceFull, nullptr},
        {{0, 10}, kTopologyEngineTempSpaceFull, nullptr},
        {{0, int32_t(kTopologyMemoryConsumed)}, kTopologyMemoryConsumed, nullptr},
        {{3, 999}, kTopologyOverlayFailure, "error id: 999"},
        {{7, 1}, kTopologyEngineFailure, "error id: 1"},
        {{GK_KIND_BOUND, GK_ERROR_INTEGRATION_UNSETTLED}, kTopologyEngineFailure, "did not settle"},
        {{0, int32_t(kTopologyOperationCancelled)}, kTopologyOperationCancelled, "error id: -2147214986"},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(std::to_string(c.status.kind) + "/" + std::to_string(c.status.error));
      SetErrorInfo(0, nullptr);
      ScriptNextEngineStatus(c.status);
      EXPECT_EQ(run(), c.expected);
      const std::string reported = Utf16ToUtf8(PendingError());
      if (c.detail) {
        EXPECT_NE(reported.find(c.detail), std::string::npos) << reported;
      } else {
        EXPECT_TRUE(reported.empty()) << reported;
      }
      if (check) check();
    }
  }

  // A polyline from (0, 0) to (1, 1).
  static InterfacePtr<IImportedGeometry> Line() {
    auto line = Create<IPointSequence>(CLSID_LineGeometry);
    for (const double xy : {0.0, 1.0}) EXPECT_EQ(line->AddPoint(As<IPointCoords>(sqlite_test::Point(xy, xy)).Get()), S_OK);
    return As<IImportedGeometry>(line);
  }

  LONG roadsId_ = -1;
  LONG wellsId_ = -1;
  LONG zonesId_ = -1;
  LONG lotsId_ = -1;
  LONG maxErrors_ = 100;            // the topology's limit of errors a validation writes (-1: none)
  DirtyAreaManagerDouble manager_;  // the dirty areas a topology records, from the test's start
  std::u16string topologyName_ = u"Land_Topology";
  std::unique_ptr<LinkedTopology> topology_object_;
};

}  // namespace topology_test
