// The topology's error maintenance on a real file: the error shapes its rules and members allow,
// the error classes opened once and marked as its error tables, the errors of a deleted member
// feature removed, exceptions stored through the topology's row writer, and an error finding its
// rule through the topology its dataset opens.
#include <string>

#include "com/error_codes.h"
#include "topology_rules_fixture.h"

namespace topology_test {
namespace {

// Exercises a topology's error tables by planting rows with InsertError instead of running a
// validation, then checking both what the interfaces answer and, for deletions and exception
// marks, what the file holds. Each test starts with MakeTopology, and the helpers work on the
// topology it made. Where a test must see the state as loaded from the file, it reopens between
// planting or changing rows and asking for them, and fetches its interfaces again afterwards.
class TopologyErrorMaintenanceTest : public TopologyRulesTest {
 protected:
  // Cast afresh on each call, so a test that makes or reopens a topology halfway does not keep a
  // pointer to the previous one. The pointer is borrowed: no reference is added.
  ITopologyErrorStore* Store() const { return static_cast<ITopologyErrorStore*>(&TheTopology()); }

  // The object IDs of the rows of error table `suffix`, in ID order, read from the file.
  std::vector<std::string> StoredErrorIds(const char* suffix) {
    // The fixed order lets tests compare whole vectors. IDs come back as text, so expected values
    // go through std::to_string.
    return StoredRows("SELECT ObjectID FROM " + ErrorTableName(suffix) + " ORDER BY ObjectID");
  }

  // The error `oid` of the point error table as the class hands it out.
  InterfacePtr<ITopologyErrorRow> PointError(LONG oid) {
    // A missing table or row gives an empty pointer and at most a non-fatal failure, so a caller
    // that goes on to use the error has to test it first.
    auto table = ErrorTable(u"PointErrors");
    InterfacePtr<IStoredRow> row;
    if (table) {
      EXPECT_EQ(table->GetRow(oid, row.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    }
    return row ? As<ITopologyErrorRow>(row) : InterfacePtr<ITopologyErrorRow>();
  }
};

// Each case builds its own topology under its own name, adds its rule if it has one, and asks
// which of the point, line and polygon error shapes can occur. Wells with Parcels under rule 13
// gives points and polygons but no lines, while Wells alone gives none.
TEST_F(TopologyErrorMaintenanceTest, ErrorShapesFollowTheRulesAndTheMembersShapes) {
  const struct {
    const char16_t* name;
    // The array behind each list lives as long as cases itself, because the lists are initialized
    // in place as members of an aggregate.
    std::initializer_list<LONG> members;
    LONG ruleType, origin, destination;  // rule type 0: no rule
    VARIANT_BOOL point, line, polygon;
  } cases[] = {
      {u"PointsInPolygons", {wellsId_, parcelsId_}, 13, wellsId_, parcelsId_, VARIANT_TRUE, VARIANT_FALSE, VARIANT_TRUE},
      {u"LinesAndPolygons", {roadsId_, parcelsId_}, 0, 0, 0, VARIANT_TRUE, VARIANT_TRUE, VARIANT_TRUE},
      {u"PointsAlone", {wellsId_}, 0, 0, 0, VARIANT_FALSE, VARIANT_FALSE, VARIANT_FALSE},
      {u"PointsOnLines", {wellsId_, roadsId_}, 29, wellsId_, roadsId_, VARIANT_TRUE, VARIANT_TRUE, VARIANT_FALSE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.name));
    MakeTopology(c.members, c.name);
    // An ASSERT inside MakeTopology returns only from that helper, so the test has to stop itself
    // here.
    ASSERT_FALSE(HasFatalFailure());
    if (c.ruleType != 0) {
      ASSERT_EQ(Rules()->AddRule(MakeRule(c.ruleType, c.origin, -1, c.destination, -1).Get()), S_OK)
          << Utf16ToUtf8(PendingError());
      // Rule 15 needs Parcels, which is a member only in the rule 13 case; with members Wells and
      // Roads it is refused. Where it is accepted, the expected shapes stay those of the case.
      ASSERT_EQ(Rules()->AddRule(MakeRule(15, wellsId_, -1, parcelsId_, -1).Get()), c.ruleType == 13 ? S_OK : kInvalidTopologyRule);
      // Clears the thread's error information, so an expected refusal does not show up in the
      // message of a later failure.
      SetErrorInfo(0, nullptr);
    }
    // All start as VARIANT_TRUE, so an expected VARIANT_FALSE must have been written by the call.
    VARIANT_BOOL kinds[3] = {VARIANT_TRUE, VARIANT_TRUE, VARIANT_TRUE};
    EXPECT_EQ(Store()->ErrorShapeKinds(&kinds[0], &kinds[1], &kinds[2]), S_OK);
    EXPECT_EQ(kinds[0], c.point);
    EXPECT_EQ(kinds[1], c.line);
    EXPECT_EQ(kinds[2], c.polygon);
    EXPECT_EQ(Store()->ErrorShapeKinds(&kinds[0], nullptr, &kinds[2]), E_POINTER);
  }
}

TEST_F(TopologyErrorMaintenanceTest, ErrorTablesOpenOnceAsTheTopologysErrorTables) {
  MakeTopology({parcelsId_, blocksId_});
  ASSERT_FALSE(HasFatalFailure());
  const struct {
    LONG kind;
    const char16_t* suffix;
  } kinds[] = {{1, u"PointErrors"}, {3, u"LineErrors"}, {4, u"PolyErrors"}};
  for (const auto& k : kinds) {
    SCOPED_TRACE(Utf16ToUtf8(k.suffix));
    InterfacePtr<IGeometryClass> errors, again;
    ASSERT_EQ(Store()->GetErrorTable(k.kind, errors.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    ASSERT_TRUE(errors);
    BString name;
    EXPECT_EQ(As<IDataset>(errors)->Name(&name), S_OK);
    EXPECT_EQ(std::u16string(name, name.Length()), TableName(k.suffix));
    auto settings = As<ITopologyMemberSettings>(errors);
    LONG graphId = -1;
    // Starts at 0, and graphId at -1, so neither check can pass on a value the call left
    // untouched.
    SHORT errorTable = 0;
    EXPECT_EQ(settings->GraphID(&graphId), S_OK);
    EXPECT_EQ(graphId, topologyId_);
    EXPECT_EQ(settings->InMemoryQueryOptionB(&errorTable), S_OK);
    EXPECT_EQ(errorTable, VARIANT_TRUE);
    ASSERT_EQ(Store()->GetErrorTable(k.kind, again.Reset()), S_OK);
    // Both references are held at once, so equal pointers mean the same open object was handed out
    // twice, not a new one at a reused address.
    EXPECT_EQ(again.Get(), errors.Get());
  }
  InterfacePtr<IGeometryClass> none;
  // Kind 2 is none of the three error table kinds; it is refused with an error message set.
  EXPECT_EQ(Store()->GetErrorTable(2, none.Reset()), kTopologyClassGeometryType);
  EXPECT_FALSE(PendingError().empty());
  EXPECT_EQ(Store()->GetErrorTable(1, nullptr), E_POINTER);

  // A topology without members has no error tables to hand out.
  MakeTopology({}, u"Empty_Topology");
  ASSERT_FALSE(HasFatalFailure());
  // Success with an empty pointer is a valid answer here, so callers must test the pointer as well
  // as the result.
  EXPECT_EQ(Store()->GetErrorTable(1, none.Reset()), S_OK);
  EXPECT_FALSE(none);
}

TEST_F(TopologyErrorMaintenanceTest, AnErrorTableThatCannotBeOpenedFailsTheCall) {
  MakeTopology({parcelsId_, blocksId_});
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_EQ(Execute((u"DROP TABLE " + TableName(u"LineErrors")).c_str()), S_OK) << Utf16ToUtf8(PendingError());
  Reopen(/*tablesComplete=*/false);
  ASSERT_FALSE(HasFatalFailure());
  InterfacePtr<IGeometryClass> errors;
  // Only the line table is gone, yet kinds 1 and 4 fail too: the three tables open as a set or not
  // at all.
  for (const LONG kind : {1, 3, 4}) {
    EXPECT_TRUE(FAILED(Store()->GetErrorTable(kind, errors.Reset()))) << kind;
    EXPECT_FALSE(errors);
  }
  EXPECT_TRUE(FAILED(TheTopology().DeleteErrorsOfRule(4, 1)));
}

// An error matches on class and object ID as a pair, on either side. Blocks 12 to Roads 1 stays
// because its 12 belongs to Blocks, and Parcels 3 to Blocks 12 stays because neither pair is
// Parcels 12.
TEST_F(TopologyErrorMaintenanceTest, DeletingAFeatureRemovesTheErrorsThatNameIt) {
  MakeTopology({parcelsId_, blocksId_, roadsId_});
  ASSERT_FALSE(HasFatalFailure());
  // Parcels 12 as origin or destination goes; Parcels as origin class with 12 as another class's
  // destination ID stays, as do other features' errors.
  const LONG gone1 = InsertError(u"PointErrors", 7, 4, parcelsId_, 12, blocksId_, 3);
  const LONG kept1 = InsertError(u"PointErrors", 7, 4, blocksId_, 12, roadsId_, 1);
  const LONG gone2 = InsertError(u"LineErrors", 8, 10, roadsId_, 3, parcelsId_, 12);
  const LONG kept2 = InsertError(u"PolyErrors", 7, 4, parcelsId_, 3, blocksId_, 12);
  // Both sides name Parcels 12, so one row meets the condition twice.
  const LONG gone3 = InsertError(u"PolyErrors", 9, 3, parcelsId_, 12, parcelsId_, 12);
  ASSERT_GT(gone1 * kept1 * gone2 * kept2 * gone3, 0);
  Reopen();
  ASSERT_FALSE(HasFatalFailure());
  InterfacePtr<IGeometryClass> member;
  ASSERT_EQ(TheTopology().ClassByID(parcelsId_, member.Reset()), S_OK);
  // A null class and a negative object ID are refused as arguments.
  EXPECT_EQ(TheTopology().DeleteErrorsOfFeature(nullptr, 12), E_INVALIDARG);
  EXPECT_EQ(TheTopology().DeleteErrorsOfFeature(As<IObjectClassSchema>(member).Get(), -1), E_INVALIDARG);
  ASSERT_EQ(TheTopology().DeleteErrorsOfFeature(As<IObjectClassSchema>(member).Get(), 12), S_OK)
      << Utf16ToUtf8(PendingError());
  EXPECT_EQ(StoredErrorIds("PointErrors"), std::vector<std::string>{std::to_string(kept1)});
  EXPECT_EQ(StoredErrorIds("LineErrors"), std::vector<std::string>{});
  EXPECT_EQ(StoredErrorIds("PolyErrors"), std::vector<std::string>{std::to_string(kept2)});
}

TEST_F(TopologyErrorMaintenanceTest, ExceptionsAreStoredThroughTheTopology) {
  MakeTopology({parcelsId_, blocksId_});
  ASSERT_FALSE(HasFatalFailure());
  // No rule was added to this topology, so marking an error does not depend on its rule ID, 7,
  // being found.
  const LONG oid = InsertError(u"PointErrors", 7, 4, parcelsId_, 1, blocksId_, 2);
  auto error = PointError(oid);
  ASSERT_TRUE(error);
  // The error's own row refuses to be stored; the topology's mark goes through its writer.
  EXPECT_EQ(As<IStoredRow>(error)->Store(), kTopologyRowReadOnly);
  SetErrorInfo(0, nullptr);
  const std::string isException = "SELECT IsException FROM " + ErrorTableName("PointErrors");
  ASSERT_EQ(Rules()->MarkErrorAsException(error.Get()), S_OK) << Utf16ToUtf8(PendingError());
  // The column holds 1 for an exception, while the interface reports VARIANT_TRUE, which is -1, as
  // the check after reopening shows.
  EXPECT_EQ(StoredRows(isException), std::vector<std::string>{"1"});
  ASSERT_EQ(Rules()->UnmarkErrorAsException(error.Get()), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(StoredRows(isException), std::vector<std::string>{"0"});
  ASSERT_EQ(Rules()->MarkErrorAsException(error.Get()), S_OK);
  // Lets go of the row before its topology and connection are replaced.
  error = nullptr;
  Reopen();
  ASSERT_FALSE(HasFatalFailure());
  VARIANT_BOOL flag = VARIANT_FALSE;
  EXPECT_EQ(PointError(oid)->IsException(&flag), S_OK);
  EXPECT_EQ(flag, VARIANT_TRUE);
  EXPECT_EQ(Rules()->MarkErrorAsException(nullptr), E_INVALIDARG);
}

TEST_F(TopologyErrorMaintenanceTest, AnErrorFindsItsRuleThroughTheTopologyOfItsDataset) {
  MakeTopology({parcelsId_, blocksId_});
  ASSERT_FALSE(HasFatalFailure());
  auto rule = MakeRule(4, parcelsId_, -1, blocksId_, -1);
  ASSERT_EQ(Rules()->AddRule(rule.Get()), S_OK) << Utf16ToUtf8(PendingError());
  const LONG ruleId = RuleIdOf(rule.Get());
  const LONG ruled = InsertError(u"PointErrors", ruleId, 4, parcelsId_, 1, blocksId_, 2);
  const LONG unknown = InsertError(u"PointErrors", ruleId + 50, 4, parcelsId_, 1, blocksId_, 2);
  // Done by hand instead of with the fixture's Reopen, so that the topology comes from the newly
  // opened dataset by name. The old objects are dropped before the database is reopened.
  topology_object_.reset();
  dataset_ = nullptr;
  SqliteTest::Reopen();
  dataset_ = OpenDataset(kDatasetName);
  ASSERT_TRUE(dataset_);
  ASSERT_EQ(As<IDatasetTopologies>(dataset_)->GetTopologyByName(BString(u"Land_Topology"), topology_.Reset()), S_OK)
      << Utf16ToUtf8(PendingError());
  InterfacePtr<IGeometryClass> errors;
  ASSERT_EQ(As<ITopologyErrorStore>(topology_)->GetErrorTable(1, errors.Reset()), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_TRUE(errors);
  InterfacePtr<IFeatureRow> feature;
  ASSERT_EQ(errors->GetFeature(ruled, feature.Reset()), S_OK);
  InterfacePtr<IValidationRule> found;
  ASSERT_EQ(As<ITopologyErrorRow>(feature)->Rule(found.Reset()), S_OK) << Utf16ToUtf8(PendingError());
  // Compared by ID, since the rule was loaded again and is not the object made above.
  EXPECT_EQ(RuleIdOf(found.Get()), ruleId);
  LONG type = -1;
  EXPECT_EQ(As<ITopologyErrorRow>(feature)->RuleType(&type), S_OK);
  EXPECT_EQ(type, 4);
  ASSERT_EQ(errors->GetFeature(unknown, feature.Reset()), S_OK);
  EXPECT_EQ(As<ITopologyErrorRow>(feature)->Rule(found.Reset()), E_FAIL);
  EXPECT_FALSE(found);
  // The row was planted with rule type 4, yet the call fails: the type is taken from the rule
  // found, not from the row.
  EXPECT_EQ(As<ITopologyErrorRow>(feature)->RuleType(&type), E_FAIL);
  // The variable held 4 from the earlier call, so the failing call itself must have written -1.
  EXPECT_EQ(type, -1);
}

}  // namespace
}  // namespace topology_test
