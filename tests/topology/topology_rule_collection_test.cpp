// The topology's rule collection on a real file: rules added, stored once with their GUIDs and
// read back by a fresh workspace, the extent of their classes marked dirty; the checks that refuse a rule (classes, shapes, equal classes,
// class-level against subtype-level rules); loading stored rows, dropping those that no longer
// fit and keeping nothing of a failed read; removal of a rule with its errors, all or nothing;
// changes inside a caller's transaction that it aborts.
#include <functional>
#include <string>

#include "com/error_codes.h"
#include "interfaces/enumerators.h"
#include "topology_rules_fixture.h"

namespace topology_test {
namespace {

class TopologyRuleCollectionTest : public TopologyRulesTest {
 protected:
  // The IDs of the rules an enumerator hands out, in order.
  static std::vector<LONG> IdsOf(IRuleEnumerator* rules) {
    std::vector<LONG> ids;
    InterfacePtr<IValidationRule> rule;
    while (rules && rules->Next(rule.Reset()) == S_OK) ids.push_back(RuleIdOf(rule.Get()));
    return ids;
  }

  std::vector<LONG> RulesOfClass(LONG classId) {
    InterfacePtr<IRuleEnumerator> rules;
    EXPECT_EQ(Rules()->RulesOfClass(classId, rules.Reset()), S_OK);
    return IdsOf(rules.Get());
  }

  std::vector<LONG> AllRules() {
    InterfacePtr<IRuleEnumerator> rules;
    EXPECT_EQ(Rules()->Rules(rules.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    return IdsOf(rules.Get());
  }

  // A feature of class `classId` over the box given, stored through the class.
  void StoreBox(LONG classId, double xMin, double yMin, double xMax, double yMax) {
    InterfacePtr<IGeometryClass> featureClass;
    ASSERT_EQ(As<IUnfilteredClassLookup>(dataset_)->UnfilteredClassByID(classId, featureClass.Reset()), S_OK);
    InterfacePtr<IFeatureRow> feature;
    ASSERT_EQ(featureClass->CreateFeature(feature.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    ASSERT_EQ(feature->SetShape(Rectangle(xMin, yMin, xMax, yMax).Get()), S_OK);
    ASSERT_EQ(As<IStoredRow>(feature)->Store(), S_OK) << Utf16ToUtf8(PendingError());
  }

  size_t StoredRuleCount() {
    return StoredRows("SELECT RuleID FROM GDB_TopoRules").size();
  }

  void InsertStoredRule(LONG ruleId, LONG type, LONG origin, const char* allOrigin, LONG destination) {
    const std::u16string valid = u"INSERT INTO GDB_ValidRules (ID, RuleType, ClassID, RuleCategory, HelpString) VALUES (" +
                                 Wide(std::to_string(ruleId)) + u", 6, " + Wide(std::to_string(topologyId_)) +
                                 u", 0, 'help')";
    const std::u16string topo =
        u"INSERT INTO GDB_TopoRules (RuleID, OriginClassID, OriginSubtype, AllOriginSubtypes, DestClassID, "
        u"DestSubtype, AllDestSubtypes, TopologyRuleType, Name, RuleGUID) VALUES (" +
        Wide(std::to_string(ruleId)) + u", " + Wide(std::to_string(origin)) + u", 0, " + Wide(allOrigin) + u", " +
        Wide(std::to_string(destination)) + u", 0, 1, " + Wide(std::to_string(type)) + u", 'stored', '" +
        Wide(std::to_string(ruleId)) + u"A8B2C3-0000-4000-8000-00000000000A')";
    ASSERT_EQ(Execute(valid.c_str()), S_OK) << Utf16ToUtf8(PendingError());
    ASSERT_EQ(Execute(topo.c_str()), S_OK) << Utf16ToUtf8(PendingError());
  }
};

TEST_F(TopologyRuleCollectionTest, AddedRulesAreStoredOnceWithGuidsAndFoundByAFreshWorkspace) {
  MakeTopology({parcelsId_, blocksId_, roadsId_, wellsId_});
  ASSERT_FALSE(HasFatalFailure());
  auto mustNotOverlap = MakeRule(4, parcelsId_, -1, blocksId_, -1);
  auto parcelsOwn = MakeRule(1, parcelsId_);  // origin only
  auto wellsOnRoads = MakeRule(29, wellsId_, -1, roadsId_, -1);
  ASSERT_EQ(As<ITopologyRuleCompare>(wellsOnRoads)->SetGuid(BString(u"0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D")), S_OK);
  for (auto* rule : {mustNotOverlap.Get(), parcelsOwn.Get(), wellsOnRoads.Get()})
    ASSERT_EQ(Rules()->AddRule(rule), S_OK) << Utf16ToUtf8(PendingError());
  // An equal rule is accepted and stores nothing.
  EXPECT_EQ(Rules()->AddRule(MakeRule(4, parcelsId_, -1, blocksId_, -1).Get()), S_OK);
  EXPECT_EQ(StoredRuleCount(), 3u);
  EXPECT_EQ(StoredRows("SELECT COUNT(*) FROM GDB_ValidRules WHERE RuleType = 6 AND ClassID = " +
                       std::to_string(topologyId_)),
            std::vector<std::string>{"3"});
  // A rule without a GUID got a fresh one, which the rule object reports too.
  BString guid;
  ASSERT_EQ(mustNotOverlap->Guid(&guid), S_OK);
  EXPECT_EQ(guid.Length(), 36u);
  EXPECT_EQ(StoredRows("SELECT RuleGUID FROM GDB_TopoRules WHERE RuleID = " +
                       std::to_string(RuleIdOf(mustNotOverlap.Get()))),
            std::vector<std::string>{Utf16ToUtf8(std::u16string(guid, guid.Length()))});
  // The origin-only rule stored its origin as destination; a class without subtypes got its
  // default code and still applies to all subtypes.
  EXPECT_EQ(StoredRows("SELECT OriginClassID, OriginSubtype, AllOriginSubtypes, DestClassID, DestSubtype, "
                       "AllDestSubtypes FROM GDB_TopoRules WHERE RuleID = " +
                       std::to_string(RuleIdOf(parcelsOwn.Get()))),
            std::vector<std::string>{std::to_string(parcelsId_) + "|0|1|" + std::to_string(parcelsId_) + "|0|1"});

  const std::vector<LONG> ids = {RuleIdOf(mustNotOverlap.Get()), RuleIdOf(parcelsOwn.Get()),
                                 RuleIdOf(wellsOnRoads.Get())};
  Reopen();
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(AllRules(), ids);
  EXPECT_EQ(RulesOfClass(parcelsId_), (std::vector<LONG>{ids[0], ids[1]}));
  EXPECT_EQ(RulesOfClass(roadsId_), std::vector<LONG>{ids[2]});
  InterfacePtr<IRuleEnumerator> bySubtype;
  ASSERT_EQ(Rules()->RulesOfClassSubtype(blocksId_, 0, bySubtype.Reset()), S_OK);
  EXPECT_EQ(IdsOf(bySubtype.Get()), std::vector<LONG>{ids[0]});
  // Found by ID and by GUID whatever the case of its letters.
  InterfacePtr<IValidationRule> found;
  ASSERT_EQ(Rules()->RuleByID(ids[2], found.Reset()), S_OK);
  LONG type = 0;
  EXPECT_EQ(As<ITopologyRuleDefinition>(found)->TopologyRuleType(&type), S_OK);
  EXPECT_EQ(type, 29);
  ASSERT_EQ(Rules()->RuleByGUID(BString(u"0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d"), found.Reset()), S_OK);
  EXPECT_EQ(RuleIdOf(found.Get()), ids[2]);
  EXPECT_EQ(Rules()->RuleByID(ids[2] + 100, found.Reset()), E_FAIL);
  EXPECT_FALSE(found);
  EXPECT_EQ(Rules()->RuleByGUID(BString(u"0A1B2C3D-0000-4A6B-8C7D-9E0F1A2B3C4D"), found.Reset()), E_FAIL);
  EXPECT_EQ(Rules()->RuleByGUID(BString(u""), found.Reset()), E_INVALIDARG);
  EXPECT_EQ(Rules()->RuleByID(ids[0], nullptr), E_POINTER);
}

TEST_F(TopologyRuleCollectionTest, AnAddedRuleMarksTheExtentOfItsClassesDirty) {
  StoreBox(parcelsId_, 0, 0, 10, 10);
  StoreBox(blocksId_, 20, 5, 30, 40);
  StoreBox(zonesId_, -1000, -1000, -990, -995);  // at the domain's lower left corner
  ASSERT_FALSE(HasFatalFailure());
  MakeTopology({parcelsId_, blocksId_, zonesId_, lotsId_});
  ASSERT_FALSE(HasFatalFailure());
  auto& areas = manager_.Record().areas;
  areas.clear();
  ASSERT_EQ(Rules()->AddRule(MakeRule(4, parcelsId_, -1, blocksId_, -1).Get()), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(Rules()->AddRule(MakeRule(1, blocksId_).Get()), S_OK) << Utf16ToUtf8(PendingError());
  // Within 10 tolerances of the domain's corner: moved 11 tolerances inside it.
  ASSERT_EQ(Rules()->AddRule(MakeRule(3, zonesId_).Get()), S_OK) << Utf16ToUtf8(PendingError());
  // A class without features has no extent to mark.
  ASSERT_EQ(Rules()->AddRule(MakeRule(3, lotsId_).Get()), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(areas.size(), 3u);
  const RecordedArea expected[] = {{0, 0, 30, 40, -1}, {20, 5, 30, 40, -1}, {-999.89, -999.89, -990, -995, -1}};
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(areas[i].xMin, expected[i].xMin, 1e-6);
    EXPECT_NEAR(areas[i].yMin, expected[i].yMin, 1e-6);
    EXPECT_NEAR(areas[i].xMax, expected[i].xMax, 1e-6);
    EXPECT_NEAR(areas[i].yMax, expected[i].yMax, 1e-6);
    EXPECT_EQ(areas[i].objectId, -1);
  }
  // A refused rule marks nothing.
  EXPECT_EQ(Rules()->AddRule(MakeRule(4, parcelsId_, 1, blocksId_, -1).Get()), kTopologyRuleLevelConflict);
  EXPECT_EQ(areas.size(), 3u);
}

TEST_F(TopologyRuleCollectionTest, RefusedRulesAreReportedAndLeaveNothingStored) {
  MakeTopology({parcelsId_, blocksId_, roadsId_, wellsId_, zonesId_});
  ASSERT_FALSE(HasFatalFailure());
  const LONG outsider = lotsId_;  // a class of the dataset that is no member
  const struct {
    const char* name;
    LONG type, origin, originSubtype, destination, destinationSubtype;
    HRESULT added;
    VARIANT_BOOL canAdd;
  } cases[] = {
      {"polygon rule on a polyline class", 1, roadsId_, -1, -1, -1, kInvalidRuleGeometryType, VARIANT_FALSE},
      {"point-in-polygon rule from a polygon class", 13, parcelsId_, -1, blocksId_, -1, kInvalidRuleGeometryType,
       VARIANT_FALSE},
      {"line rule to a point class", 26, roadsId_, -1, wellsId_, -1, kInvalidRuleGeometryType, VARIANT_FALSE},
      {"distinct-classes type on one class", 4, parcelsId_, -1, parcelsId_, -1, kRuleClassesEqual, VARIANT_FALSE},
      {"distinct-classes type, one class, one subtype", 4, zonesId_, 1, zonesId_, 1, kRuleClassesEqual, VARIANT_FALSE},
      {"origin outside the topology", 4, outsider, -1, blocksId_, -1, kInvalidTopologyRule, VARIANT_FALSE},
      {"destination outside the topology", 4, parcelsId_, -1, outsider, -1, kInvalidTopologyRule, VARIANT_FALSE},
      {"subtype the class does not have", 3, zonesId_, 7, -1, -1, kInvalidTopologyRule, VARIANT_FALSE},
      {"distinct-classes type, one class, two subtypes", 4, zonesId_, 1, zonesId_, 2, S_OK, VARIANT_TRUE},
      {"type outside the table takes any shapes", -1, wellsId_, -1, roadsId_, -1, S_OK, VARIANT_TRUE},
  };
  size_t stored = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto rule = MakeRule(c.type, c.origin, c.originSubtype, c.destination, c.destinationSubtype);
    VARIANT_BOOL can = VARIANT_TRUE;
    const HRESULT checked = Rules()->CanAddRule(rule.Get(), &can);
    EXPECT_EQ(checked, c.added == kInvalidTopologyRule ? S_OK : c.added);
    EXPECT_EQ(can, c.canAdd);
    SetErrorInfo(0, nullptr);
    EXPECT_EQ(Rules()->AddRule(rule.Get()), c.added);
    if (FAILED(c.added)) {
      EXPECT_EQ(RuleIdOf(rule.Get()), -1);  // no ID handed out
      EXPECT_FALSE(PendingError().empty());
    } else {
      ++stored;
    }
    EXPECT_EQ(StoredRuleCount(), stored);
  }
  EXPECT_EQ(Rules()->AddRule(nullptr), E_INVALIDARG);
  EXPECT_EQ(Rules()->CanAddRule(nullptr, nullptr), E_POINTER);
}

TEST_F(TopologyRuleCollectionTest, ClassLevelAndSubtypeLevelRulesOfOneTypeConflict) {
  MakeTopology({parcelsId_, blocksId_, zonesId_, lotsId_, roadsId_});
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_EQ(Rules()->AddRule(MakeRule(4, parcelsId_, -1, blocksId_, -1).Get()), S_OK) << Utf16ToUtf8(PendingError());
  const struct {
    const char* name;
    InterfacePtr<ITopologyRuleDefinition> rule;
    HRESULT added;
  } cases[] = {
      {"subtype level beside the class level", MakeRule(4, zonesId_, 1, lotsId_, -1), S_OK},
      {"class level beside the subtype level", MakeRule(4, zonesId_, -1, lotsId_, -1), kTopologyRuleLevelConflict},
      {"another origin subtype", MakeRule(4, zonesId_, 2, lotsId_, -1), S_OK},
      {"same origin subtype, destination by subtype", MakeRule(4, zonesId_, 2, lotsId_, 1), kTopologyRuleLevelConflict},
      {"type 8: destination subtypes side by side", MakeRule(8, zonesId_, 1, lotsId_, 1), S_OK},
      {"type 8: a second destination subtype", MakeRule(8, zonesId_, 1, lotsId_, 2), S_OK},
      {"type 8: all destination subtypes beside them", MakeRule(8, zonesId_, 1, lotsId_, -1), kTopologyRuleLevelConflict},
      {"another type is free", MakeRule(5, zonesId_, -1, lotsId_, -1), S_OK},
      {"another destination class is free", MakeRule(4, zonesId_, -1, parcelsId_, -1), S_OK},
      {"origin-only type by subtype beside the class level", MakeRule(1, zonesId_, 1), S_OK},
      {"origin-only type at the class level", MakeRule(1, zonesId_), kTopologyRuleLevelConflict},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    VARIANT_BOOL can = VARIANT_FALSE;
    EXPECT_EQ(Rules()->CanAddRule(c.rule.Get(), &can), S_OK);
    EXPECT_EQ(can, c.added == S_OK ? VARIANT_TRUE : VARIANT_FALSE);
    EXPECT_EQ(Rules()->AddRule(c.rule.Get()), c.added) << Utf16ToUtf8(PendingError());
  }
  // The first rule and the seven accepted.
  EXPECT_EQ(StoredRuleCount(), 8u);
  Reopen();
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(AllRules().size(), 8u);
  EXPECT_EQ(Rules()->AddRule(MakeRule(4, parcelsId_, 1, blocksId_, -1).Get()), kTopologyRuleLevelConflict);
}

TEST_F(TopologyRuleCollectionTest, LoadKeepsTheRulesThatFitAndAFailedReadKeepsNothing) {
  MakeTopology({parcelsId_, blocksId_, roadsId_});
  ASSERT_FALSE(HasFatalFailure());
  InsertStoredRule(101, 4, parcelsId_, "1", blocksId_);
  InsertStoredRule(102, 4, parcelsId_, "0", roadsId_);  // a polygon rule whose destination is a polyline class
  InsertStoredRule(103, 4, wellsId_, "1", blocksId_);   // origin no member
  InsertStoredRule(104, 26, roadsId_, "0", roadsId_);   // distinct classes required
  InsertStoredRule(105, 4, blocksId_, "0", parcelsId_);
  // Another topology's rule row and a rule row of another kind do not belong to this topology.
  ASSERT_EQ(Execute(u"INSERT INTO GDB_ValidRules (ID, RuleType, ClassID, RuleCategory) VALUES (106, 6, 999, 0)"), S_OK);
  ASSERT_EQ(Execute((u"INSERT INTO GDB_ValidRules (ID, RuleType, ClassID, RuleCategory) VALUES (107, 2, " +
                     Wide(std::to_string(topologyId_)) + u", 0)")
                        .c_str()),
            S_OK);
  Reopen();
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(AllRules(), (std::vector<LONG>{101, 105}));
  InterfacePtr<IValidationRule> rule;
  ASSERT_EQ(Rules()->RuleByID(101, rule.Reset()), S_OK);
  VARIANT_BOOL all = VARIANT_FALSE, specified = VARIANT_TRUE;
  auto definition = As<ITopologyRuleDefinition>(rule);
  EXPECT_EQ(definition->AllOriginSubtypes(&all), S_OK);
  EXPECT_EQ(definition->OriginSubtypeSpecified(&specified), S_OK);
  EXPECT_EQ(all, VARIANT_TRUE);
  EXPECT_EQ(specified, VARIANT_FALSE);
  BString help;
  EXPECT_EQ(rule->HelpString(&help), S_OK);
  EXPECT_EQ(std::u16string(help, help.Length()), u"help");
  ASSERT_EQ(Rules()->RuleByID(105, rule.Reset()), S_OK);
  EXPECT_EQ(As<ITopologyRuleDefinition>(rule)->OriginSubtypeSpecified(&specified), S_OK);
  EXPECT_EQ(specified, VARIANT_TRUE);

  // A row that cannot be read fails every call until it can; then every rule is there once.
  ASSERT_EQ(Execute(u"UPDATE GDB_TopoRules SET OriginClassID = NULL WHERE RuleID = 105"), S_OK);
  Reopen();
  ASSERT_FALSE(HasFatalFailure());
  InterfacePtr<IRuleEnumerator> rules;
  EXPECT_TRUE(FAILED(Rules()->Rules(rules.Reset())));
  EXPECT_TRUE(FAILED(Rules()->RuleByID(101, rule.Reset())));
  EXPECT_TRUE(TheTopology().LoadedRules().empty());
  ASSERT_EQ(Execute((u"UPDATE GDB_TopoRules SET OriginClassID = " + Wide(std::to_string(blocksId_)) +
                     u" WHERE RuleID = 105")
                        .c_str()),
            S_OK);
  EXPECT_EQ(AllRules(), (std::vector<LONG>{101, 105}));
}

TEST_F(TopologyRuleCollectionTest, RemovingARuleDeletesItsRowsAndErrorsOrNothing) {
  MakeTopology({parcelsId_, blocksId_, roadsId_});
  ASSERT_FALSE(HasFatalFailure());
  auto removed = MakeRule(4, parcelsId_, -1, blocksId_, -1);
  auto other = MakeRule(10, roadsId_, -1, parcelsId_, -1);
  ASSERT_EQ(Rules()->AddRule(removed.Get()), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(Rules()->AddRule(other.Get()), S_OK) << Utf16ToUtf8(PendingError());
  const LONG removedId = RuleIdOf(removed.Get());
  // Errors of the removed rule in every table (type 4 has point and polygon errors), and one of
  // another rule.
  InsertError(u"PointErrors", removedId, 4, parcelsId_, 1, blocksId_, 2);
  InsertError(u"PolyErrors", removedId, 4, parcelsId_, 1, blocksId_, 2);
  InsertError(u"LineErrors", removedId, 4, parcelsId_, 1, blocksId_, 2);
  InsertError(u"PolyErrors", RuleIdOf(other.Get()), 10, roadsId_, 1, parcelsId_, 2);
  const std::string countErrors =
      "SELECT (SELECT COUNT(*) FROM " + ErrorTableName("PointErrors") + "), (SELECT COUNT(*) FROM " +
      ErrorTableName("LineErrors") + "), (SELECT COUNT(*) FROM " + ErrorTableName("PolyErrors") + ")";
  ASSERT_EQ(StoredRows(countErrors), std::vector<std::string>{"1|1|2"});

  // A refused deletion of the polygon errors leaves the rule's rows, its errors and the list.
  const std::u16string trigger = u"CREATE TRIGGER KeepPolyErrors BEFORE DELETE ON " + TableName(u"PolyErrors") +
                                 u" BEGIN SELECT RAISE(ABORT, 'kept'); END";
  ASSERT_EQ(Execute(trigger.c_str()), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_TRUE(FAILED(Rules()->RemoveRule(removed.Get())));
  EXPECT_EQ(StoredRuleCount(), 2u);
  EXPECT_EQ(StoredRows("SELECT COUNT(*) FROM GDB_ValidRules WHERE ID = " + std::to_string(removedId)),
            std::vector<std::string>{"1"});
  EXPECT_EQ(StoredRows(countErrors), std::vector<std::string>{"1|1|2"});
  InterfacePtr<IValidationRule> found;
  EXPECT_EQ(Rules()->RuleByID(removedId, found.Reset()), S_OK);

  ASSERT_EQ(Execute(u"DROP TRIGGER KeepPolyErrors"), S_OK);
  Reopen();
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(Rules()->RemoveRule(removed.Get()), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(Rules()->RuleByID(removedId, found.Reset()), E_FAIL);
  EXPECT_EQ(StoredRuleCount(), 1u);
  EXPECT_EQ(StoredRows("SELECT COUNT(*) FROM GDB_ValidRules WHERE ID = " + std::to_string(removedId)),
            std::vector<std::string>{"0"});
  // The line error of the rule stays: a type-4 rule makes no line errors.
  EXPECT_EQ(StoredRows(countErrors), std::vector<std::string>{"0|1|1"});
  // Once gone, the rule is not found again; nothing else is deleted.
  EXPECT_EQ(Rules()->RemoveRule(removed.Get()), E_FAIL);
  EXPECT_EQ(StoredRuleCount(), 1u);
  EXPECT_EQ(Rules()->RemoveRule(nullptr), E_INVALIDARG);
  Reopen();
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(AllRules().size(), 1u);
}

// Rules added or removed inside a caller's transaction are the caller's: once it aborts, the
// topology lists what the file kept, also when the caller has started its next transaction before
// the topology reads its rules again.
TEST_F(TopologyRuleCollectionTest, ACallersAbortTakesItsRuleChangesOutOfTheTopology) {
  MakeTopology({parcelsId_, blocksId_});
  ASSERT_FALSE(HasFatalFailure());
  auto kept = MakeRule(4, parcelsId_, -1, blocksId_, -1);
  ASSERT_EQ(Rules()->AddRule(kept.Get()), S_OK) << Utf16ToUtf8(PendingError());
  const std::vector<LONG> before = AllRules();
  auto transactions = As<IWorkspaceTransactions>(workspace_);
  const struct {
    const char* what;
    std::function<void()> change;
    size_t during;
  } cases[] = {
      {"added", [&] { ASSERT_EQ(Rules()->AddRule(MakeRule(1, parcelsId_).Get()), S_OK) << Utf16ToUtf8(PendingError()); },
       2},
      {"removed", [&] { ASSERT_EQ(Rules()->RemoveRule(kept.Get()), S_OK) << Utf16ToUtf8(PendingError()); }, 0},
  };
  for (const auto& c : cases) {
    for (const bool nextTransaction : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (nextTransaction ? ", read in the next transaction" : ""));
      ASSERT_EQ(transactions->StartTransaction(), S_OK);
      c.change();
      EXPECT_EQ(AllRules().size(), c.during);
      ASSERT_EQ(transactions->AbortTransaction(), S_OK);
      if (nextTransaction) {
        ASSERT_EQ(transactions->StartTransaction(), S_OK);
      }
      EXPECT_EQ(AllRules(), before);
      if (nextTransaction) {
        ASSERT_EQ(transactions->CommitTransaction(), S_OK);
      }
    }
  }
  Reopen();
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(AllRules(), before);
}

// The whole road on the library's own parts: members joined through AddClass, a rule added to the
// topology its dataset opens, the rule's dirty area stored by the dirty-area manager, both read by a
// fresh workspace.
TEST_F(TopologyTest, ARuleBetweenJoinedClassesIsStoredAndItsAreaMarkedDirty) {
  const struct {
    LONG classId;
    double xMin, yMin, xMax, yMax;
  } features[] = {{parcelsId_, 0, 0, 10, 10}, {blocksId_, 20, 5, 30, 40}};
  for (const auto& f : features) {
    InterfacePtr<IGeometryClass> featureClass;
    ASSERT_EQ(As<IUnfilteredClassLookup>(dataset_)->UnfilteredClassByID(f.classId, featureClass.Reset()), S_OK);
    InterfacePtr<IFeatureRow> feature;
    ASSERT_EQ(featureClass->CreateFeature(feature.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    ASSERT_EQ(feature->SetShape(Rectangle(f.xMin, f.yMin, f.xMax, f.yMax).Get()), S_OK);
    ASSERT_EQ(As<IStoredRow>(feature)->Store(), S_OK) << Utf16ToUtf8(PendingError());
  }
  auto made = CreateTopology(u"Land_Topology");
  ASSERT_TRUE(made);
  LONG id = 0;
  ASSERT_EQ(made->TopologyID(&id), S_OK);
  for (const auto& f : features) {
    InterfacePtr<IGeometryClass> member;
    ASSERT_EQ(As<IUnfilteredClassLookup>(dataset_)->UnfilteredClassByID(f.classId, member.Reset()), S_OK);
    ASSERT_EQ(made->AddClass(member.Get(), 5, 1, 1, VARIANT_FALSE), S_OK) << Utf16ToUtf8(PendingError());
  }
  made = nullptr;
  // The joined classes carry the topology's ID in their GDB_FeatureClasses rows.
  EXPECT_EQ(sqlite_test::PlainConnection(path_).Rows("SELECT GraphID FROM GDB_FeatureClasses WHERE ObjectClassID IN (" +
                                                     std::to_string(parcelsId_) + ", " + std::to_string(blocksId_) + ")"),
            std::vector<std::string>(2, std::to_string(id)));
  // The members' own dirty areas go, so that what is left is the rule's.
  ASSERT_EQ(Execute((u"DELETE FROM T_" + Wide(std::to_string(id)) + u"_DirtyAreas").c_str()), S_OK);
  ReopenTopology(u"Land_Topology");
  ASSERT_FALSE(HasFatalFailure());
  auto rule = Create<ITopologyRuleDefinition>(CLSID_TopologyRule);
  ASSERT_EQ(rule->SetTopologyRuleType(4), S_OK);
  ASSERT_EQ(rule->SetOriginClassID(parcelsId_), S_OK);
  ASSERT_EQ(rule->SetDestinationClassID(blocksId_), S_OK);
  ASSERT_EQ(As<ITopologyRuleCollection>(topology_)->AddRule(rule.Get()), S_OK) << Utf16ToUtf8(PendingError());

  ReopenTopology(u"Land_Topology");
  ASSERT_FALSE(HasFatalFailure());
  InterfacePtr<IValidationRule> stored;
  LONG ruleId = -1;
  ASSERT_EQ(As<IValidationRule>(rule)->ID(&ruleId), S_OK);
  ASSERT_EQ(As<ITopologyRuleCollection>(topology_)->RuleByID(ruleId, stored.Reset()), S_OK)
      << Utf16ToUtf8(PendingError());
  InterfacePtr<IPolygonShape> dirty;
  ASSERT_EQ(As<ITopologyDefinition>(topology_)->AllDirtyAreas(dirty.Reset()), S_OK) << Utf16ToUtf8(PendingError());
  InterfacePtr<IImportedShape> bounds;
  ASSERT_EQ(As<IImportedGeometry>(dirty)->Envelope(bounds.Reset()), S_OK);
  // Both classes' extent, grown by ten cluster tolerances.
  const double expected[4] = {-0.1, -0.1, 30.1, 40.1};
  double read[4] = {};
  bounds->XMin(&read[0]);
  bounds->YMin(&read[1]);
  bounds->XMax(&read[2]);
  bounds->YMax(&read[3]);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(read[i], expected[i], 1e-3) << i;
}

}  // namespace
}  // namespace topology_test
