// A topology copied into a second geodatabase file: the member classes copied first by the row
// copier (renamed, under other class IDs), then TransferFrom on a new topology of the target, with
// a transfer context mapping names and IDs. Marking dirty or copying the dirty areas and errors
// (swizzled; none with schema only), the rules under the target's class IDs with their GUIDs kept
// or new and the rule-ID map filled (a rule equal to one stored maps to that one), the attribute
// indexes of the copied tables dropped, the instance classes set, the recording state after each
// step, and the refusals.
#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "datatransfer/datatransfer_classes.h"
#include "interfaces/enumerators.h"
#include "interfaces/fields.h"
#include "interfaces/rules.h"
#include "interfaces/workspace.h"
#include "test_support/dataset_mapping.h"
#include "topology_fixture.h"
#include "wendle/data_transfer.h"
#include "wendle/variant.h"

namespace topology_test {
namespace {

class TopologyTransferTest : public TopologyTest {
 protected:
  void SetUp() override {
    TopologyTest::SetUp();
    if (HasFatalFailure()) return;
    RegisterDataTransferClasses();
    StoreFeature(MemberClass(u"Parcels").Get(), Rectangle(0, 0, 10, 10).Get());
    StoreFeature(MemberClass(u"Blocks").Get(), Rectangle(20, 20, 30, 40).Get());
    source_ = CreateTopology(u"Land_Topology");
    ASSERT_TRUE(source_);
    ASSERT_EQ(source_->TopologyID(&topologyId_), S_OK);
    for (const char16_t* name : {u"Parcels", u"Blocks"})
      ASSERT_EQ(source_->AddClass(MemberClass(name).Get(), 5, 1, 1, VARIANT_FALSE), S_OK) << Utf16ToUtf8(PendingError());
    overlapRuleId_ = AddRule(source_.Get(), 4, parcelsId_, blocksId_);
    blocksRuleId_ = AddRule(source_.Get(), 1, blocksId_, -1);
    InsertError(u"PolyErrors", overlapRuleId_, 4, parcelsId_, 1, blocksId_, 1);
    InsertError(u"PolyErrors", blocksRuleId_, 1, blocksId_, 1, 0, 0);

    // The target: a spare class first, so that the copies get other class IDs than the originals.
    ASSERT_EQ(test_support::CreateGeodatabase(factory_.Get(), folder_.path(), "target.geodatabase"), S_OK);
    targetPath_ = Wide(folder_.path()) + u"/target.geodatabase";
    OnTarget([&] {
      auto reference = Create<ISpatialReference>(CLSID_SpatialReference);
      ASSERT_EQ(As<ISpatialReferencePrecision>(reference)->SetXYOriginAndUnits(-1000, -1000, 1000), S_OK);
      CreateFeatureDataset(kDatasetName, reference.Get());
      dataset_ = OpenDataset(kDatasetName);
      ASSERT_TRUE(dataset_);
      MakePolygonClass(u"Spare");
      targetParcelsId_ = ClassIdOf(MakePolygonClass(u"Parcels_1").Get());
      targetBlocksId_ = ClassIdOf(MakePolygonClass(u"Blocks_1").Get());
    });
    mappingHeld_ = test_support::NewDatasetMapping(&mapping_);
    mapping_->MapName(u"Parcels", u"Parcels_1", targetParcelsId_);
    mapping_->MapName(u"Blocks", u"Blocks_1", targetBlocksId_);
    mapping_->Map(parcelsId_, targetParcelsId_);
    mapping_->Map(blocksId_, targetBlocksId_);
    copier_ = Create<ITableDataCopier>(CLSID_TableDataCopier);
    ASSERT_NE(parcelsId_, targetParcelsId_);
  }

  void TearDown() override {
    target_ = nullptr;
    targetDataset_ = nullptr;
    targetWorkspace_ = nullptr;
    source_ = nullptr;
    TopologyTest::TearDown();
  }

  // Runs `step` with the fixture's workspace and dataset those of the target file.
  template <class Step>
  void OnTarget(Step step) {
    if (!targetWorkspace_) targetWorkspace_ = Open(targetPath_);
    std::swap(workspace_, targetWorkspace_);
    std::swap(dataset_, targetDataset_);
    step();
    std::swap(workspace_, targetWorkspace_);
    std::swap(dataset_, targetDataset_);
  }

  // The member classes' rows copied into their copies, and a new topology of the target.
  void CopyClassesAndCreateTarget() {
    for (const auto& [from, to] : {std::pair{u"Parcels", u"Parcels_1"}, {u"Blocks", u"Blocks_1"}}) {
      InterfacePtr<IGeometryClass> copy;
      ASSERT_EQ(As<IClassContainer>(targetDataset_)->ClassByName(BString(to), copy.Reset()), S_OK);
      ASSERT_EQ(As<ITableCopySetup>(copier_)->PrepareCopy(), S_OK);
      ASSERT_EQ(copier_->CopyRows(As<IRowTable>(MemberClass(from)).Get(), As<IRowTable>(copy).Get()), S_OK)
          << Utf16ToUtf8(PendingError());
    }
    OnTarget([&] {
      target_ = CreateTopology(u"Land_Topology_1", u"TOPO_KEYWORD");
      ASSERT_TRUE(target_);
      ASSERT_EQ(target_->TopologyID(&targetTopologyId_), S_OK);
    });
  }

  HRESULT Transfer(VARIANT_BOOL schemaOnly, VARIANT_BOOL keepGuids, VARIANT_BOOL markDirty) {
    return As<ITopologyDefinition>(target_)->TransferFrom(source_.Get(), copier_.Get(), mappingHeld_.Get(), schemaOnly,
                                                         keepGuids, markDirty);
  }

  // A rule of `type` from `origin` to `destination` (-1: none) added to `topology`; its ID.
  static LONG AddRule(ITopologyDataset* topology, LONG type, LONG origin, LONG destination) {
    auto rule = Create<ITopologyRuleDefinition>(CLSID_TopologyRule);
    EXPECT_EQ(rule->SetTopologyRuleType(type), S_OK);
    EXPECT_EQ(rule->SetOriginClassID(origin), S_OK);
    EXPECT_EQ(rule->SetAllOriginSubtypes(VARIANT_TRUE), S_OK);
    if (destination != -1) {
      EXPECT_EQ(rule->SetDestinationClassID(destination), S_OK);
      EXPECT_EQ(rule->SetAllDestinationSubtypes(VARIANT_TRUE), S_OK);
    }
    EXPECT_EQ(As<ITopologyRuleCollection>(topology)->AddRule(rule.Get()), S_OK) << Utf16ToUtf8(PendingError());
    LONG id = -1;
    EXPECT_EQ(As<IValidationRule>(rule)->ID(&id), S_OK);
    return id;
  }

  // One error row in the source's table `suffix`.
  void InsertError(const char16_t* suffix, LONG ruleId, LONG ruleType, LONG originClass, LONG originId,
                   LONG destinationClass, LONG destinationId) {
    auto table = As<IRowTable>(MemberClass((u"T_" + Wide(std::to_string(topologyId_)) + u"_" + suffix).c_str()));
    InsertErrorRow(table.Get(), ruleId, ruleType, originClass, originId, destinationClass, destinationId,
                   Rectangle(0, 0, 1, 1).Get());
  }

  std::vector<std::string> TargetRows(const std::string& sql) { return sqlite_test::PlainConnection(targetPath_).Rows(sql); }
  std::vector<std::string> SourceRows(const std::string& sql) { return FileRows(sql); }
  std::string TargetTable(const char* suffix) const { return "T_" + std::to_string(targetTopologyId_) + "_" + suffix; }
  std::string SourceTable(const char* suffix) const { return "T_" + std::to_string(topologyId_) + "_" + suffix; }

  // The instance class of table `name` in the file at `path`.
  static std::string Clsid(const std::u16string& path, const std::string& name) {
    auto rows = sqlite_test::PlainConnection(path).Rows("SELECT CLSID FROM GDB_ObjectClasses WHERE Name = '" + name + "'");
    return rows.empty() ? "" : rows[0];
  }

  // The names of the indexes of the target's table `suffix` that have no geometry field, and the
  // number of indexes.
  std::pair<std::vector<std::string>, LONG> TargetIndexes(const char* suffix) {
    InterfacePtr<IGeometryClass> table;
    EXPECT_EQ(As<IUnfilteredClassLookup>(targetDataset_)->UnfilteredClassByName(BString(Wide(TargetTable(suffix)).c_str()), table.Reset()),
              S_OK);
    InterfacePtr<IIndexList> indexes;
    LONG count = 0;
    EXPECT_EQ(As<IRowTable>(table)->Indexes(indexes.Reset()), S_OK);
    EXPECT_EQ(indexes->IndexCount(&count), S_OK);
    std::vector<std::string> attribute;
    for (LONG i = 0; i < count; ++i) {
      InterfacePtr<IIndexDefinition> index;
      InterfacePtr<IFieldList> fields;
      EXPECT_EQ(indexes->IndexAt(i, index.Reset()), S_OK);
      EXPECT_EQ(index->IndexFields(fields.Reset()), S_OK);
      LONG fieldCount = 0, type = -1;
      fields->FieldCount(&fieldCount);
      bool spatial = false;
      for (LONG f = 0; f < fieldCount; ++f) {
        InterfacePtr<IFieldDefinition> field;
        fields->FieldAt(f, field.Reset());
        if (field && SUCCEEDED(field->Type(&type)) && type == kFieldTypeGeometry) spatial = true;
      }
      BString name;
      index->Name(&name);
      if (!spatial) attribute.push_back(Utf16ToUtf8(WideTextOf(name)));
    }
    return {attribute, count};
  }

  VARIANT_BOOL TargetRecording() {
    InterfacePtr<IDirtyAreaManager> manager;
    EXPECT_EQ(As<ITopologyDirtyAreas>(target_)->GetDirtyAreaManager(manager.Reset()), S_OK);
    VARIANT_BOOL recording = VARIANT_FALSE;
    if (manager) {
      EXPECT_EQ(manager->IsRecording(&recording), S_OK);
    }
    return recording;
  }

  std::vector<std::string> TargetRules() {
    return TargetRows("SELECT TopologyRuleType, OriginClassID, DestClassID, AllOriginSubtypes FROM GDB_TopoRules "
                      "ORDER BY RuleID");
  }

  std::u16string targetPath_;
  InterfacePtr<IWorkspace> targetWorkspace_;
  InterfacePtr<IFeatureDataset> targetDataset_;
  InterfacePtr<ITopologyDataset> source_, target_;
  InterfacePtr<ITransferContext> mappingHeld_;
  test_support::DatasetMapping* mapping_ = nullptr;
  InterfacePtr<ITableDataCopier> copier_;
  LONG overlapRuleId_ = -1, blocksRuleId_ = -1;
  LONG targetParcelsId_ = -1, targetBlocksId_ = -1, targetTopologyId_ = -1;
};

TEST_F(TopologyTransferTest, CopiesDirtyAreasAndSwizzledErrorsUnderTheTargetsIds) {
  CopyClassesAndCreateTarget();
  ASSERT_EQ(Transfer(VARIANT_FALSE, VARIANT_TRUE, VARIANT_FALSE), S_OK) << Utf16ToUtf8(PendingError());

  // Members and rules under the target's class IDs, the source's GUIDs kept, one pair per rule.
  EXPECT_EQ(TargetRows("SELECT ClassID FROM GDB_TopoClasses ORDER BY ClassID"),
            (std::vector<std::string>{std::to_string(targetParcelsId_), std::to_string(targetBlocksId_)}));
  const std::string parcels = std::to_string(targetParcelsId_), blocks = std::to_string(targetBlocksId_);
  EXPECT_EQ(TargetRules(), (std::vector<std::string>{"4|" + parcels + "|" + blocks + "|1",
                                                     "1|" + blocks + "|" + blocks + "|1"}));
  EXPECT_EQ(TargetRows("SELECT RuleGUID FROM GDB_TopoRules ORDER BY RuleID"),
            SourceRows("SELECT RuleGUID FROM GDB_TopoRules ORDER BY RuleID"));
  const auto targetRuleIds = TargetRows("SELECT RuleID FROM GDB_TopoRules ORDER BY RuleID");
  ASSERT_EQ(targetRuleIds.size(), 2u);
  EXPECT_EQ(mapping_->RuleIds().Pairs(), (std::map<LONG, LONG>{{overlapRuleId_, std::stol(targetRuleIds[0])},
                                                               {blocksRuleId_, std::stol(targetRuleIds[1])}}));

  // The dirty areas as they were; the errors with the target's class and rule IDs.
  EXPECT_EQ(TargetRows("SELECT COUNT(*) FROM " + TargetTable("DirtyAreas")),
            SourceRows("SELECT COUNT(*) FROM " + SourceTable("DirtyAreas")));
  EXPECT_EQ(TargetRows("SELECT OriginClassID, OriginID, DestClassID, DestID, TopoRuleType, TopoRuleID FROM " +
                       TargetTable("PolyErrors") + " ORDER BY ObjectID"),
            (std::vector<std::string>{parcels + "|1|" + blocks + "|1|4|" + targetRuleIds[0],
                                      blocks + "|1|0|0|1|" + targetRuleIds[1]}));

  // Attribute indexes dropped, spatial ones kept; the instance classes set; recording on.
  for (const char* suffix : {"DirtyAreas", "PointErrors", "LineErrors", "PolyErrors"}) {
    const auto [attribute, count] = TargetIndexes(suffix);
    EXPECT_TRUE(attribute.empty()) << suffix;
    EXPECT_GT(count, 0) << suffix;
    EXPECT_EQ(Clsid(targetPath_, TargetTable(suffix)), Clsid(path_, SourceTable(suffix))) << suffix;
  }
  EXPECT_EQ(TargetRecording(), VARIANT_TRUE);
}

TEST_F(TopologyTransferTest, MarkDirtyCoversEveryMembersExtentAndCopiesNoRows) {
  CopyClassesAndCreateTarget();
  ASSERT_EQ(Transfer(VARIANT_FALSE, VARIANT_FALSE, VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
  // New rule GUIDs; no error rows; the dirty area covers both members' extents.
  const auto guids = TargetRows("SELECT RuleGUID FROM GDB_TopoRules ORDER BY RuleID");
  ASSERT_EQ(guids.size(), 2u);
  for (const std::string& guid : SourceRows("SELECT RuleGUID FROM GDB_TopoRules"))
    EXPECT_EQ(std::count(guids.begin(), guids.end(), guid), 0) << guid;
  for (const char* suffix : {"PointErrors", "LineErrors", "PolyErrors"})
    EXPECT_EQ(TargetRows("SELECT COUNT(*) FROM " + TargetTable(suffix))[0], "0") << suffix;
  InterfacePtr<IPolygonShape> dirty;
  ASSERT_EQ(As<ITopologyDefinition>(target_)->AllDirtyAreas(dirty.Reset()), S_OK);
  InterfacePtr<IImportedShape> envelope;
  ASSERT_EQ(As<IImportedGeometry>(dirty)->Envelope(envelope.Reset()), S_OK);
  double xMin = 1, yMin = 1, xMax = 0, yMax = 0;
  envelope->XMin(&xMin);
  envelope->YMin(&yMin);
  envelope->XMax(&xMax);
  envelope->YMax(&yMax);
  EXPECT_LE(xMin, 0.0);
  EXPECT_LE(yMin, 0.0);
  EXPECT_GE(xMax, 30.0);
  EXPECT_GE(yMax, 40.0);
}

TEST_F(TopologyTransferTest, SchemaOnlyCopiesNoRowsButSetsTheInstanceClasses) {
  CopyClassesAndCreateTarget();
  ASSERT_EQ(Transfer(VARIANT_TRUE, VARIANT_FALSE, VARIANT_FALSE), S_OK) << Utf16ToUtf8(PendingError());
  for (const char* suffix : {"DirtyAreas", "PointErrors", "LineErrors", "PolyErrors"}) {
    EXPECT_EQ(TargetRows("SELECT COUNT(*) FROM " + TargetTable(suffix))[0], "0") << suffix;
    EXPECT_EQ(Clsid(targetPath_, TargetTable(suffix)), Clsid(path_, SourceTable(suffix))) << suffix;
    EXPECT_FALSE(TargetIndexes(suffix).first.empty()) << suffix;  // nothing copied, nothing dropped
  }
  EXPECT_EQ(TargetRecording(), VARIANT_TRUE);
}

TEST_F(TopologyTransferTest, ARuleEqualToAStoredOneMapsToThatRulesId) {
  // A source of two classes whose origin-only rules the context turns into one rule of the target.
  source_ = nullptr;
  for (const char16_t* name : {u"North", u"South"}) MakePolygonClass(name);
  source_ = CreateTopology(u"Twin_Topology");
  ASSERT_TRUE(source_);
  ASSERT_EQ(source_->TopologyID(&topologyId_), S_OK);
  LONG ids[2] = {};
  int i = 0;
  for (const char16_t* name : {u"North", u"South"}) {
    auto member = MemberClass(name);
    ASSERT_EQ(source_->AddClass(member.Get(), 5, 1, 1, VARIANT_FALSE), S_OK) << Utf16ToUtf8(PendingError());
    ids[i] = AddRule(source_.Get(), 1, ClassIdOf(member.Get()), -1);
    mapping_->Map(ClassIdOf(member.Get()), targetParcelsId_);
    ++i;
  }
  mapping_->MapName(u"North", u"Parcels_1", targetParcelsId_);
  mapping_->MapName(u"South", u"Blocks_1", targetBlocksId_);
  CopyClassesAndCreateTarget();
  ASSERT_EQ(Transfer(VARIANT_TRUE, VARIANT_FALSE, VARIANT_FALSE), S_OK) << Utf16ToUtf8(PendingError());
  const auto stored = TargetRows("SELECT RuleID FROM GDB_TopoRules");
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(mapping_->RuleIds().Pairs(), (std::map<LONG, LONG>{{ids[0], std::stol(stored[0])},
                                                               {ids[1], std::stol(stored[0])}}));
}

TEST_F(TopologyTransferTest, RefusesNullArgumentsAndAnUnmappedClassName) {
  CopyClassesAndCreateTarget();
  auto definition = As<ITopologyDefinition>(target_);
  EXPECT_EQ(definition->TransferFrom(nullptr, copier_.Get(), mappingHeld_.Get(), 0, 0, 0), E_POINTER);
  EXPECT_EQ(definition->TransferFrom(source_.Get(), nullptr, mappingHeld_.Get(), 0, 0, 0), E_POINTER);
  EXPECT_EQ(definition->TransferFrom(source_.Get(), copier_.Get(), nullptr, 0, 0, 0), E_POINTER);
  // The first member's name unknown to the context: nothing joins.
  test_support::DatasetMapping* partial = nullptr;
  auto partialHeld = test_support::NewDatasetMapping(&partial);
  partial->MapName(u"Blocks", u"Blocks_1", targetBlocksId_);
  EXPECT_EQ(definition->TransferFrom(source_.Get(), copier_.Get(), partialHeld.Get(), 0, 0, VARIANT_TRUE), E_FAIL);
  EXPECT_EQ(TargetRows("SELECT COUNT(*) FROM GDB_TopoClasses")[0], "0");
}

// A transfer that fails after the members joined takes them back, with the tables the first one
// made: the target is as it was, and the transfer can be made again.
TEST_F(TopologyTransferTest, AnUnmappedRuleClassIdFailsAndLeavesTheTargetAsItWas) {
  CopyClassesAndCreateTarget();
  test_support::DatasetMapping* partial = nullptr;
  auto partialHeld = test_support::NewDatasetMapping(&partial);
  partial->MapName(u"Parcels", u"Parcels_1", targetParcelsId_);
  partial->MapName(u"Blocks", u"Blocks_1", targetBlocksId_);
  EXPECT_EQ(As<ITopologyDefinition>(target_)->TransferFrom(source_.Get(), copier_.Get(), partialHeld.Get(), 0, 0,
                                                           VARIANT_TRUE),
            E_FAIL);
  EXPECT_EQ(TargetRows("SELECT COUNT(*) FROM GDB_TopoClasses")[0], "0");
  EXPECT_EQ(TargetRows("SELECT COUNT(*) FROM GDB_TopoRules")[0], "0");
  EXPECT_EQ(TargetRows("SELECT COUNT(*) FROM GDB_FeatureClasses WHERE GraphID IS NOT NULL AND GraphID <> -1")[0], "0");
  EXPECT_EQ(TargetRows("SELECT COUNT(*) FROM sqlite_master WHERE name LIKE 'T\\_" + std::to_string(targetTopologyId_) +
                       "\\_%' ESCAPE '\\'")[0],
            "0");
  EXPECT_TRUE(partial->RuleIds().Pairs().empty());
  LONG members = -1;
  ASSERT_EQ(As<IClassContainer>(target_)->ClassCount(&members), S_OK);
  EXPECT_EQ(members, 0);
  ASSERT_EQ(Transfer(VARIANT_FALSE, VARIANT_FALSE, VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(TargetRows("SELECT COUNT(*) FROM GDB_TopoClasses")[0], "2");
  EXPECT_EQ(TargetRows("SELECT COUNT(*) FROM GDB_TopoRules")[0], "2");
}

// A member whose features reach the domain's edge is marked dirty inside the domain, as AddClass
// marks it.
TEST_F(TopologyTransferTest, AMemberAtTheDomainsEdgeIsMarkedDirtyInsideIt) {
  OnTarget([&] { StoreFeature(MemberClass(u"Parcels_1").Get(), Rectangle(-1000, 0, -990, 10).Get()); });
  CopyClassesAndCreateTarget();
  ASSERT_EQ(Transfer(VARIANT_FALSE, VARIANT_FALSE, VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
  InterfacePtr<IPolygonShape> dirty;
  ASSERT_EQ(As<ITopologyDefinition>(target_)->AllDirtyAreas(dirty.Reset()), S_OK);
  WKSEnvelope extent{};
  ASSERT_EQ(As<IImportedGeometry>(dirty)->QueryWKSEnvelope(&extent), S_OK);
  EXPECT_GT(extent.XMin, -1000.0);
  EXPECT_LT(extent.XMin, -990.0);
  EXPECT_EQ(TargetRows("SELECT COUNT(*) FROM GDB_TopoRules")[0], "2");
}

// A feature touching the domain's edge is stored; its dirty area, grown by the topology's margin,
// stops at the edge instead of refusing the store.
TEST_F(TopologyTransferTest, AFeatureAtTheDomainsEdgeIsStoredAndDirtiedUpToTheEdge) {
  StoreFeature(MemberClass(u"Parcels").Get(), Rectangle(-1000, 0, -990, 10).Get());
  InterfacePtr<IPolygonShape> dirty;
  ASSERT_EQ(As<ITopologyDefinition>(source_)->AllDirtyAreas(dirty.Reset()), S_OK);
  WKSEnvelope extent{};
  ASSERT_EQ(As<IImportedGeometry>(dirty)->QueryWKSEnvelope(&extent), S_OK);
  EXPECT_EQ(extent.XMin, -1000.0);
  EXPECT_GT(extent.XMax, -990.0);
}

TEST_F(TopologyTransferTest, ASourceWithoutMembersTakesOverNothingElse) {
  InterfacePtr<ITopologyDataset> empty = CreateTopology(u"Empty_Topology");
  ASSERT_TRUE(empty);
  CopyClassesAndCreateTarget();
  ASSERT_EQ(As<ITopologyDefinition>(target_)->TransferFrom(empty.Get(), copier_.Get(), mappingHeld_.Get(), 0, 0, 0),
            S_OK);
  EXPECT_EQ(TargetRows("SELECT COUNT(*) FROM GDB_TopoClasses")[0], "0");
  EXPECT_TRUE(mapping_->RuleIds().Pairs().empty());
}

}  // namespace
}  // namespace topology_test
