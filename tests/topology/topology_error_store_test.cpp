// The topology's error store and error caches on a real file, driven as validation drives a cell:
// reset, load, create, discard, commit, store, close, release. What a cell wrote is read back from
// the file by a plain connection or through a fresh workspace.
#include <set>
#include <string>
#include <tuple>

#include "com/error_codes.h"
#include "topology/topology_error_columns.h"
#include "topology_rules_fixture.h"

namespace topology_test {
namespace {

// Drives one topology's error store through the steps of a cell and checks each step's result code
// and what reaches the error tables. A cell starts with ResetErrorRunState; CreateError then hands
// out a negative pending ID, and that ID is either discarded or committed with a shape. Committed
// rows may wait in a buffer until CloseErrorCaches, so tests that count stored rows at the end of
// a cell close first. Kinds 1, 3 and 4 stand for the PointErrors, LineErrors and PolyErrors
// tables. The derived fixture further down writes errors into the file beforehand, so that
// loading, lookup and deletion have rows to work on.
class TopologyErrorStoreTest : public TopologyRulesTest {
 protected:
  // A borrowed pointer: the cast adds no reference, so it is fetched anew at each use and not kept
  // across a Reopen.
  ITopologyErrorStore* Store() const { return static_cast<ITopologyErrorStore*>(&TheTopology()); }

  // The error class of `kind` as the topology opened it.
  InterfacePtr<IGeometryClass> ErrorClass(LONG kind) {
    InterfacePtr<IGeometryClass> errors;
    // EXPECT and not ASSERT, because a fatal assertion can only return from a void function; the
    // same holds in NewError.
    EXPECT_EQ(Store()->GetErrorTable(kind, errors.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    return errors;
  }

  // A new pending error of `kind` (rule 0 unless given) for origin (classId, objectId); its ID.
  LONG NewError(LONG kind, LONG classId, LONG objectId, LONG ruleType = 0, LONG ruleId = 0) {
    // Stays 0 when creation fails. Pending IDs are negative, so a 0 cannot be mistaken for one.
    LONG id = 0;
    EXPECT_EQ(Store()->CreateError(ruleType, ruleId, kind, classId, objectId, 0, 0, &id), S_OK)
        << Utf16ToUtf8(PendingError());
    return id;
  }

  // The rows of error table `suffix` as "OriginClassID|OriginID|DestClassID|DestID|TopoRuleType|
  // TopoRuleID|IsException", in object-ID order.
  std::vector<std::string> StoredErrors(const char* suffix) {
    // Joining the columns in SQL makes each row one string to compare. In SQLite a NULL operand
    // makes the whole concatenation NULL, so a column left unset would not pass for a 0.
    return StoredRows("SELECT OriginClassID || '|' || OriginID || '|' || DestClassID || '|' || DestID || '|' || "
                      "TopoRuleType || '|' || TopoRuleID || '|' || IsException FROM " +
                      ErrorTableName(suffix) + " ORDER BY ObjectID");
  }
  size_t StoredCount(const char* suffix) {
    // COUNT(*) yields exactly one row; at(0) throws if the query gave none, instead of reading
    // past the end.
    return std::stoul(StoredRows("SELECT COUNT(*) FROM " + ErrorTableName(suffix)).at(0));
  }
};

TEST_F(TopologyErrorStoreTest, ACellCreatesDiscardsAndCommitsItsErrors) {
  MakeTopology({parcelsId_, blocksId_, roadsId_});
  // A fatal assertion inside MakeTopology leaves only that helper, so the test has to ask for it
  // here before it uses the topology.
  ASSERT_FALSE(HasFatalFailure());
  TheTopology().ResetErrorRunState();
  // Three member classes and three error tables, no rules: pending IDs start at -2 x 6.
  LONG first = 0, second = 0, third = 0;
  // Rule type 4 and rule ID 9 are accepted although no rule was added: creating an error does not
  // require the rule to exist.
  ASSERT_EQ(Store()->CreateError(4, 9, 1, parcelsId_, 7, blocksId_, 8, &first), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(Store()->CreateError(0, 0, 3, roadsId_, 2, 0, 0, &second), S_OK);
  ASSERT_EQ(Store()->CreateError(0, 0, 4, blocksId_, 5, 0, 0, &third), S_OK);
  // One counter serves the three kinds: it starts at -2 x (3 + 3) = -12 and goes down by one for
  // each error created.
  EXPECT_EQ(std::vector<LONG>({first, second, third}), std::vector<LONG>({-12, -13, -14}));

  LONG values[6] = {};
  // The values come back in the order CreateError took them, rule type and rule ID first, then
  // origin and destination. StoredErrors lists the rule columns after the features.
  ASSERT_EQ(Store()->GetPendingError(1, first, &values[0], &values[1], &values[2], &values[3], &values[4], &values[5]),
            S_OK);
  EXPECT_EQ(std::vector<LONG>(values, values + 6), std::vector<LONG>({4, 9, parcelsId_, 7, blocksId_, 8}));
  EXPECT_EQ(Store()->GetPendingError(3, first, &values[0], &values[1], &values[2], &values[3], &values[4], &values[5]),
            E_FAIL);  // pending under another kind
  EXPECT_EQ(Store()->GetPendingError(1, first, nullptr, &values[1], &values[2], &values[3], &values[4], &values[5]),
            E_POINTER);

  // A discarded error is gone: it can be neither read nor committed, and nothing is written for it.
  ASSERT_EQ(Store()->DiscardPendingError(ErrorClass(4).Get(), third), S_OK);
  EXPECT_EQ(Store()->DiscardPendingError(ErrorClass(4).Get(), third), E_FAIL);
  // The rectangle is a shape the store accepts elsewhere, so this failure comes from the ID being
  // gone and not from the geometry.
  EXPECT_EQ(Store()->CommitPendingError(third, Rectangle(0, 0, 1, 1).Get()), E_FAIL);

  // Kinds and shapes outside point, line and polygon are refused.
  LONG none = 0;
  EXPECT_EQ(Store()->CreateError(0, 0, 2, parcelsId_, 1, 0, 0, &none), kTopologyClassGeometryType);
  EXPECT_FALSE(PendingError().empty());
  EXPECT_EQ(Store()->CreateError(0, 0, 1, parcelsId_, 1, 0, 0, nullptr), E_POINTER);
  auto envelope = Create<IImportedShape>(CLSID_EnvelopeGeometry);
  ASSERT_EQ(envelope->PutCoords(0, 0, 1, 1), S_OK);
  // Neither this refusal nor the one for a null shape uses up the pending error: `first` is still
  // committed with a point below.
  EXPECT_EQ(Store()->CommitPendingError(first, As<IImportedGeometry>(envelope).Get()), kTopologyClassGeometryType);
  EXPECT_EQ(Store()->CommitPendingError(first, nullptr), E_INVALIDARG);

  ASSERT_EQ(Store()->CommitPendingError(first, sqlite_test::Point(1, 1).Get()), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(Store()->CommitPendingError(second, Line().Get()), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(Store()->CommitPendingError(first, sqlite_test::Point(1, 1).Get()), E_FAIL);  // committed once
  // Closing writes out rows still buffered, so it has to precede the Reopen that reads the tables
  // back.
  ASSERT_EQ(TheTopology().CloseErrorCaches(), S_OK);
  ASSERT_EQ(TheTopology().ReleaseErrorCaches(), S_OK);
  TheTopology().FreeErrorTagsAndMarks();

  Reopen();
  ASSERT_FALSE(HasFatalFailure());
  // Takes its numbers in the column order of StoredErrors; the fixed last 0 is IsException. The
  // first error, created as 4, 9, Parcels 7, Blocks 8, therefore ends in "|4|9|0".
  const auto row = [](LONG a, LONG b, LONG c, LONG d, LONG e, LONG f) {
    return std::to_string(a) + "|" + std::to_string(b) + "|" + std::to_string(c) + "|" + std::to_string(d) + "|" +
           std::to_string(e) + "|" + std::to_string(f) + "|0";
  };
  EXPECT_EQ(StoredErrors("PointErrors"), std::vector<std::string>{row(parcelsId_, 7, blocksId_, 8, 4, 9)});
  EXPECT_EQ(StoredErrors("LineErrors"), std::vector<std::string>{row(roadsId_, 2, 0, 0, 0, 0)});
  EXPECT_EQ(StoredErrors("PolyErrors"), std::vector<std::string>{});
  InterfacePtr<IFeatureRow> stored;
  // The stored line error has object ID 1, the first of its table, and not its pending ID -13:
  // pending IDs do not survive the commit.
  ASSERT_EQ(ErrorClass(3)->GetFeature(1, stored.Reset()), S_OK);
  LONG shapeType = 0;
  EXPECT_EQ(As<ITopologyErrorRow>(stored)->ShapeType(&shapeType), S_OK);
  EXPECT_EQ(shapeType, 3);
}

TEST_F(TopologyErrorStoreTest, TheFirstPendingIdFollowsTheLargerOfRulesAndClassEntries) {
  MakeTopology({parcelsId_, blocksId_});
  ASSERT_FALSE(HasFatalFailure());
  // Two members and three tables: -2 x 5 until the rules outnumber them.
  TheTopology().ResetErrorRunState();
  EXPECT_EQ(NewError(4, parcelsId_, 1), -10);
  // Four rules between the two classes and, below, one rule of type 3 for each class make six, one
  // more than the five class entries, so the start moves from -2 x 5 to -2 x 6.
  for (const LONG type : {4, 5, 7, 8}) {
    ASSERT_EQ(Rules()->AddRule(MakeRule(type, parcelsId_, -1, blocksId_, -1).Get()), S_OK)
        << type << Utf16ToUtf8(PendingError());
  }
  for (const LONG origin : {parcelsId_, blocksId_}) {
    ASSERT_EQ(Rules()->AddRule(MakeRule(3, origin).Get()), S_OK) << Utf16ToUtf8(PendingError());
  }
  ASSERT_EQ(TheTopology().LoadedRules().size(), 6u);
  // Without a new cell the count would go on from -10; the reset makes it start again, now from
  // the number of rules.
  TheTopology().ResetErrorRunState();
  EXPECT_EQ(NewError(4, parcelsId_, 1), -12);
  EXPECT_EQ(NewError(4, parcelsId_, 2), -13);
  EXPECT_EQ(TheTopology().CloseErrorCaches(), S_OK);
}

TEST_F(TopologyErrorStoreTest, TheErrorLimitKeepsTheCrossingRow) {
  MakeTopology({parcelsId_, blocksId_});
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_EQ(TheTopology().SetMaxErrorCount(2), S_OK);
  TheTopology().ResetErrorRunState();
  for (LONG i = 1; i <= 3; ++i) {
    const LONG id = NewError(4, parcelsId_, i);
    const HRESULT hr = Store()->CommitPendingError(id, Rectangle(i, i, i + 1, i + 1).Get());
    // Reaching the limit is not yet an error: with a limit of 2 the second commit returns S_OK,
    // and the third, which crosses it, returns the limit code. That third row is written all the
    // same, hence the count of 3 after closing.
    EXPECT_EQ(hr, i < 3 ? S_OK : kTopologyErrorLimitExceeded) << i;
    EXPECT_EQ(TheTopology().ErrorLimitReached(), i == 3);
  }
  EXPECT_FALSE(PendingError().empty());
  ASSERT_EQ(TheTopology().CloseErrorCaches(), S_OK);
  EXPECT_EQ(StoredCount("PolyErrors"), 3u);
  // The next cell starts below the limit again.
  TheTopology().ResetErrorRunState();
  EXPECT_FALSE(TheTopology().ErrorLimitReached());
}

TEST_F(TopologyErrorStoreTest, AnOpenBufferIsFlushedOnceAfterItsFirstRowsAndAgainAtTheEndOfTheCell) {
  MakeTopology({roadsId_, parcelsId_});
  ASSERT_FALSE(HasFatalFailure());
  // High enough that 600 commits stay below the limit and the flushes alone decide what is seen.
  ASSERT_EQ(TheTopology().SetMaxErrorCount(1000), S_OK);
  TheTopology().ResetErrorRunState();
  // A plain connection sees only what the buffer flushed (the rows written since are in the open batch).
  std::vector<size_t> seen;
  for (LONG i = 1; i <= 600; ++i) {
    ASSERT_EQ(Store()->CommitPendingError(NewError(3, roadsId_, i), Line().Get()), S_OK) << i;
    // The samples sit on both sides of the first flush: nothing is visible after 249 rows, 250
    // rows are after the 250th. The flush does not recur at 500, so rows 251 to 600 appear only
    // when the cell is closed.
    if (i == 249 || i == 250 || i == 500 || i == 600) seen.push_back(StoredCount("LineErrors"));
  }
  EXPECT_EQ(seen, std::vector<size_t>({0, 250, 250, 250}));
  ASSERT_EQ(TheTopology().CloseErrorCaches(), S_OK);
  EXPECT_EQ(StoredCount("LineErrors"), 600u);
  EXPECT_EQ(StoredCount("PointErrors") + StoredCount("PolyErrors"), 0u);
}

TEST_F(TopologyErrorStoreTest, ClosingACellDropsWhatIsStillPending) {
  MakeTopology({parcelsId_, blocksId_});
  ASSERT_FALSE(HasFatalFailure());
  TheTopology().ResetErrorRunState();
  const LONG kept = NewError(4, parcelsId_, 1);
  const LONG dropped = NewError(4, parcelsId_, 2);
  ASSERT_EQ(Store()->CommitPendingError(kept, Rectangle(0, 0, 1, 1).Get()), S_OK);
  ASSERT_EQ(TheTopology().CloseErrorCaches(), S_OK);
  // The next cell hands out the same IDs again; the dropped error does not come back under one.
  TheTopology().ResetErrorRunState();
  LONG values[6] = {};
  // Asked before anything is created in the new cell, since afterwards a reused ID could name a
  // new error.
  EXPECT_EQ(Store()->GetPendingError(4, dropped, &values[0], &values[1], &values[2], &values[3], &values[4], &values[5]),
            E_FAIL);
  // Both cells start at -2 x (2 + 3) = -10. This error is never committed, so closing drops it too
  // and the table keeps the single row of the first cell.
  EXPECT_EQ(NewError(4, blocksId_, 3), kept);
  ASSERT_EQ(TheTopology().CloseErrorCaches(), S_OK);
  EXPECT_EQ(StoredErrors("PolyErrors"), std::vector<std::string>{std::to_string(parcelsId_) + "|1|0|0|0|0|0"});
}

TEST_F(TopologyErrorStoreTest, CommittedShapesGrowTheValidatedAreaWhileARunIsActive) {
  MakeTopology({parcelsId_, blocksId_});
  ASSERT_FALSE(HasFatalFailure());
  auto area = Create<IImportedShape>(CLSID_EnvelopeGeometry);
  ASSERT_EQ(area->PutCoords(0, 0, 1, 1), S_OK);
  TheTopology().ResetErrorRunState();
  // The run works on the envelope object handed in and enlarges it in place, so the caller reads
  // the grown area from its own `area`.
  TheTopology().BeginErrorRun(area.Get());
  VARIANT_BOOL validating = VARIANT_FALSE;
  EXPECT_EQ(TheTopology().GetValidationRunStarted(&validating), S_OK);
  EXPECT_EQ(validating, VARIANT_TRUE);
  ASSERT_EQ(Store()->CommitPendingError(NewError(4, parcelsId_, 1), Rectangle(5, 6, 7, 8).Get()), S_OK);
  TheTopology().EndErrorRun();
  // Committed after the run has ended: the row is accepted, but its extent must not reach `area`.
  ASSERT_EQ(Store()->CommitPendingError(NewError(4, parcelsId_, 2), Rectangle(20, 20, 30, 30).Get()), S_OK);
  double bounds[4] = {};
  area->XMin(&bounds[0]), area->YMin(&bounds[1]), area->XMax(&bounds[2]), area->YMax(&bounds[3]);
  // The union of (0, 0, 1, 1) and (5, 6, 7, 8) is (0, 0, 7, 8). Had the second rectangle counted,
  // the maxima would be 30.
  EXPECT_EQ(std::vector<double>(bounds, bounds + 4), std::vector<double>({0, 0, 7, 8}));
  EXPECT_EQ(TheTopology().CloseErrorCaches(), S_OK);
}

TEST_F(TopologyErrorStoreTest, TagsAreKeptByErrorIdForTheCell) {
  MakeTopology({parcelsId_, blocksId_});
  ASSERT_FALSE(HasFatalFailure());
  TheTopology().ResetErrorRunState();
  // Starts at a value other than 0 to show that a failed lookup still writes 0 to the output.
  LONG tag = 7;
  EXPECT_EQ(Store()->GetErrorTag(1, -12, &tag), E_FAIL);
  EXPECT_EQ(tag, 0);
  // No error with ID -12 or 300 has been created: a tag is stored under the number given, without
  // checking that such an error exists.
  ASSERT_EQ(Store()->SetErrorTag(1, -12, 40), S_OK);
  ASSERT_EQ(Store()->SetErrorTag(3, -12, 41), S_OK);  // the kind does not count: replaced
  ASSERT_EQ(Store()->SetErrorTag(4, 300, -5), S_OK);
  EXPECT_EQ(Store()->GetErrorTag(4, -12, &tag), S_OK);
  EXPECT_EQ(tag, 41);
  EXPECT_EQ(Store()->GetErrorTag(1, 300, &tag), S_OK);
  EXPECT_EQ(tag, -5);
  EXPECT_EQ(Store()->GetErrorTag(1, 300, nullptr), E_POINTER);
  TheTopology().FreeErrorTagsAndMarks();
  EXPECT_EQ(Store()->GetErrorTag(1, 300, &tag), E_FAIL);
}

TEST_F(TopologyErrorStoreTest, MarksMatchASetModelAndLinesAndPolygonsFallBackToPoints) {
  MakeTopology({parcelsId_, blocksId_});
  ASSERT_FALSE(HasFatalFailure());
  TheTopology().ResetErrorRunState();
  // A line feature marked only as a point feature is found and unmarked as a line feature.
  ASSERT_EQ(Store()->MarkFeature(1, roadsId_, 4), S_OK);
  VARIANT_BOOL marked = VARIANT_FALSE;
  EXPECT_EQ(Store()->IsFeatureMarked(3, roadsId_, 4, &marked), S_OK);
  EXPECT_EQ(marked, VARIANT_TRUE);
  // Unmarking falls back as well: the line kind has no mark of its own, so the point mark is
  // removed, and the second call finds nothing left and returns S_FALSE.
  EXPECT_EQ(Store()->UnmarkFeature(3, roadsId_, 4), S_OK);
  EXPECT_EQ(Store()->UnmarkFeature(3, roadsId_, 4), S_FALSE);
  EXPECT_EQ(Store()->MarkFeature(2, roadsId_, 4), S_OK);  // no such kind: nothing marked
  EXPECT_EQ(Store()->IsFeatureMarked(2, roadsId_, 4, &marked), S_OK);
  EXPECT_EQ(marked, VARIANT_FALSE);
  EXPECT_EQ(Store()->UnmarkFeature(2, roadsId_, 4), S_FALSE);
  EXPECT_EQ(Store()->IsFeatureMarked(1, roadsId_, 4, nullptr), E_POINTER);

  // Random marks and unmarks from a fixed seed against one std::set per kind.
  const LONG kinds[] = {1, 3, 4};
  // Indexed like `kinds`, so model[0] holds the point marks that the other two kinds fall back to.
  std::set<std::pair<LONG, LONG>> model[3];
  uint32_t seed = 52;
  const auto next = [&seed](uint32_t bound) {
    // A linear congruential generator; unsigned arithmetic wraps by definition, so the sequence is
    // the same on each run and the step printed by a failure can be reproduced. The high half is
    // used because the low bits of such a generator repeat quickly.
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % bound;
  };
  for (int step = 0; step < 20000; ++step) {
    const int k = int(next(3));
    // Four classes of 300 objects give 1200 pairs per kind, few enough for 20000 steps to mark the
    // same pair repeatedly and to unmark pairs that are marked.
    const LONG classId = LONG(next(4)) + 1, objectId = LONG(next(300));
    const auto pair = std::make_pair(classId, objectId);
    switch (next(3)) {
      case 0:
        ASSERT_EQ(Store()->MarkFeature(kinds[k], classId, objectId), S_OK);
        model[k].insert(pair);
        break;
      case 1: {
        // The kind's own mark goes first and the point mark only if there is none. A pair marked
        // as both line and point thus needs two unmarks as a line before it is clear. For points
        // themselves (k of 0) there is no fallback.
        int from = model[k].count(pair) ? k : (k > 0 && model[0].count(pair) ? 0 : -1);
        ASSERT_EQ(Store()->UnmarkFeature(kinds[k], classId, objectId), from >= 0 ? S_OK : S_FALSE) << step;
        if (from >= 0) model[from].erase(pair);
        break;
      }
      default: {
        const bool expected = model[k].count(pair) || (k > 0 && model[0].count(pair));
        ASSERT_EQ(Store()->IsFeatureMarked(kinds[k], classId, objectId, &marked), S_OK);
        ASSERT_EQ(marked == VARIANT_TRUE, expected) << step;
      }
    }
  }
  TheTopology().ResetErrorRunState();  // a new cell forgets the marks
  EXPECT_EQ(Store()->IsFeatureMarked(1, 1, 1, &marked), S_OK);
  EXPECT_EQ(marked, VARIANT_FALSE);
}

TEST(TopologyErrorKeyTest, KeysPackRuleTypeClassAndObjectInSixtyFourBits) {
  // The object ID fills the low 32 bits, the class ID starts at bit 32 and the rule type at bit
  // 58: 5 shifted by 58 gives the leading 0x14. Rule type 31 takes bits 58 to 62 and leaves the
  // sign bit clear. A negative object ID is sign-extended, so its ones cover class and rule type:
  // -2 gives the same key whatever they are.
  const struct {
    LONG ruleType, classId, objectId;
    uint64_t key;
  } cases[] = {
      {0, 7, 12, 0x000000070000000Cull},
      {5, 7, 12, 0x140000070000000Cull},
      {31, 1, 0, 0x7C00000100000000ull},
      {0, 7, -1, 0xFFFFFFFFFFFFFFFFull},  // a negative object ID fills the high half
      {5, 7, -2, 0xFFFFFFFFFFFFFFFEull},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(uint64_t(AreaErrorKey(c.ruleType, c.classId, c.objectId)), c.key) << c.ruleType << " " << c.objectId;
  }
  EXPECT_NE(AreaErrorKey(5, 7, 12), AreaErrorKey(0, 7, 12));
  // The class lies above the object ID, so all non-negative object IDs of class 7 sort before
  // object 0 of class 8 under the same rule type.
  EXPECT_LT(AreaErrorKey(0, 7, 12), AreaErrorKey(0, 8, 0));  // the caches' order
}

// Writes four polygon errors, one point error and one line error into the file and opens it anew,
// so that the caches are filled from stored rows and not from anything the test's own cell
// created.
class TopologyErrorCachesTest : public TopologyErrorStoreTest {
 protected:
  // Parcels and Blocks (polygons) with the rule 4 from Parcels to Blocks, and errors of each kind.
  void SetUp() override {
    TopologyErrorStoreTest::SetUp();
    if (HasFatalFailure()) return;
    MakeTopology({parcelsId_, blocksId_});
    ASSERT_FALSE(HasFatalFailure());
    auto rule = MakeRule(4, parcelsId_, -1, blocksId_, -1);
    ASSERT_EQ(Rules()->AddRule(rule.Get()), S_OK) << Utf16ToUtf8(PendingError());
    ruleId_ = RuleIdOf(rule.Get());
    // Inserted first to get the lowest ID in PolyErrors; the deletion test lists the surviving IDs
    // in this insertion order.
    otherZero_ = InsertError(u"PolyErrors", 0, 0, parcelsId_, 13, 0, 0);
    ruled_ = InsertError(u"PolyErrors", ruleId_, 4, parcelsId_, 12, blocksId_, 3);
    // Equal to the row before in rule, origin and destination, so that only the object ID tells
    // the two apart.
    ruledTwin_ = InsertError(u"PolyErrors", ruleId_, 4, parcelsId_, 12, blocksId_, 3);
    zero_ = InsertError(u"PolyErrors", 0, 0, parcelsId_, 12, 0, 0);
    pointZero_ = InsertError(u"PointErrors", 0, 0, parcelsId_, 12, 0, 0);
    line_ = InsertError(u"LineErrors", 0, 0, parcelsId_, 12, 0, 0);
    Reopen();
    ASSERT_FALSE(HasFatalFailure());
    // The rules have a part in choosing which kinds a cell loads, so they must be in memory before
    // LoadAreaErrors.
    ASSERT_EQ(TheTopology().LoadTopologyRules(), S_OK);
  }

  LONG IdOf(ITopologyErrorRow* error) {
    LONG id = -1;
    if (error) {
      EXPECT_EQ(error->ErrorID(&id), S_OK);
    }
    // An empty result gives -1, which shows up as a mismatch against the ID of a stored row.
    return id;
  }

  // Object IDs, each valid within its own error table: tables number their rows separately, so IDs
  // from different tables may coincide.
  LONG ruleId_ = -1, otherZero_ = -1, ruled_ = -1, ruledTwin_ = -1, zero_ = -1, pointZero_ = -1, line_ = -1;
};

TEST_F(TopologyErrorCachesTest, ACellLoadsTheKindsItCanProduceAndLooksErrorsUp) {
  TheTopology().ResetErrorRunState();
  ASSERT_EQ(TheTopology().LoadAreaErrors(Rectangle(-10, -10, 10, 10).Get()), S_OK) << Utf16ToUtf8(PendingError());
  // Polygon members and a polygon rule: point and polygon errors, the line cache left empty.
  EXPECT_EQ(TheTopology().CachedAreaErrorCount(1), 1u);
  EXPECT_EQ(TheTopology().CachedAreaErrorCount(3), 0u);
  EXPECT_EQ(TheTopology().CachedAreaErrorCount(4), 4u);

  InterfacePtr<ITopologyErrorRow> found;
  EXPECT_EQ(Store()->GetAreaErrorByID(4, ruledTwin_, found.Reset()), S_OK);
  EXPECT_EQ(IdOf(found.Get()), ruledTwin_);
  EXPECT_EQ(Store()->GetAreaErrorByID(3, line_, found.Reset()), E_FAIL);
  EXPECT_FALSE(found);
  // Equal errors are found in the order they were added.
  EXPECT_EQ(Store()->FindAreaError(4, ruleId_, 4, parcelsId_, 12, blocksId_, 3, found.Reset()), S_OK);
  EXPECT_EQ(IdOf(found.Get()), ruled_);
  // A miss is S_OK with an empty result, while GetAreaErrorByID and FindFeatureAreaError answer a
  // miss with E_FAIL; callers have to test the pointer here.
  EXPECT_EQ(Store()->FindAreaError(4, ruleId_, 4, parcelsId_, 12, blocksId_, 4, found.Reset()), S_OK);
  EXPECT_FALSE(found);
  EXPECT_EQ(Store()->FindAreaError(4, ruleId_, 4, parcelsId_, 12, blocksId_, -1, found.Reset()), E_INVALIDARG);
  EXPECT_EQ(Store()->FindAreaError(4, ruleId_, 4, parcelsId_, 12, blocksId_, 3, nullptr), E_POINTER);
  // The feature's rule-0 error, whatever rule type is asked.
  EXPECT_EQ(Store()->FindFeatureAreaError(4, 4, parcelsId_, 12, found.Reset()), S_OK);
  EXPECT_EQ(IdOf(found.Get()), zero_);
  EXPECT_EQ(Store()->FindFeatureAreaError(0, 4, blocksId_, 12, found.Reset()), E_FAIL);

  // An error added twice is cached once; another of the same key joins after the first.
  InterfacePtr<IFeatureRow> again;
  ASSERT_EQ(ErrorClass(4)->GetFeature(ruled_, again.Reset()), S_OK);
  EXPECT_EQ(Store()->AddAreaError(4, As<ITopologyErrorRow>(again).Get()), S_OK);
  EXPECT_EQ(TheTopology().CachedAreaErrorCount(4), 4u);
  // Each kind has its own cache, so a row already held under kind 4 is still new to the line
  // cache, which the load had left empty.
  EXPECT_EQ(Store()->AddAreaError(3, As<ITopologyErrorRow>(again).Get()), S_OK);
  EXPECT_EQ(TheTopology().CachedAreaErrorCount(3), 1u);

  ASSERT_EQ(TheTopology().CloseErrorCaches(), S_OK);
  ASSERT_EQ(TheTopology().ReleaseErrorCaches(), S_OK);
  EXPECT_EQ(TheTopology().CachedAreaErrorCount(4), 0u);
  EXPECT_EQ(Store()->GetAreaErrorByID(4, ruled_, found.Reset()), E_FAIL);
  // Released caches answer like empty ones, each lookup with its usual code for a miss.
  EXPECT_EQ(Store()->FindAreaError(4, ruleId_, 4, parcelsId_, 12, blocksId_, 3, found.Reset()), S_OK);
  EXPECT_FALSE(found);
}

TEST_F(TopologyErrorCachesTest, ASuccessfulRunDeletesTheRuleZeroErrorsOfFeaturesStillMarked) {
  TheTopology().ResetErrorRunState();
  ASSERT_EQ(TheTopology().LoadAreaErrors(Rectangle(-10, -10, 10, 10).Get()), S_OK) << Utf16ToUtf8(PendingError());
  // Parcels 12 stays marked as a polygon feature; Parcels 13 was marked and unmarked again.
  ASSERT_EQ(Store()->MarkFeature(4, parcelsId_, 12), S_OK);
  ASSERT_EQ(Store()->MarkFeature(4, parcelsId_, 13), S_OK);
  ASSERT_EQ(Store()->UnmarkFeature(4, parcelsId_, 13), S_OK);
  // Needs both the loaded errors and the marks, so it runs before the caches are released and the
  // marks freed.
  ASSERT_EQ(TheTopology().StoreAreaErrors(), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(TheTopology().CloseErrorCaches(), S_OK);
  ASSERT_EQ(TheTopology().ReleaseErrorCaches(), S_OK);
  TheTopology().FreeErrorTagsAndMarks();
  Reopen();
  ASSERT_FALSE(HasFatalFailure());
  // The row of zero_ alone is gone. otherZero_ stays because Parcels 13 was unmarked, and the two
  // errors under the rule stay although their feature is marked.
  EXPECT_EQ(StoredRows("SELECT ObjectID FROM " + ErrorTableName("PolyErrors") + " ORDER BY ObjectID"),
            std::vector<std::string>({std::to_string(otherZero_), std::to_string(ruled_), std::to_string(ruledTwin_)}));
  EXPECT_EQ(StoredCount("PointErrors"), 1u);  // marked under the polygon kind only
}

TEST_F(TopologyErrorCachesTest, ReleaseAfterAPartialLoadLeavesNoCache) {
  // Dropped before the Reopen, so that the new workspace meets a topology whose polygon error
  // table is missing.
  ASSERT_EQ(Execute((u"DROP TABLE " + TableName(u"PolyErrors")).c_str()), S_OK) << Utf16ToUtf8(PendingError());
  Reopen(/*tablesComplete=*/false);
  ASSERT_FALSE(HasFatalFailure());
  TheTopology().OpenTopologyTables();  // the point and line tables open, the polygon table fails
  // Clears the error information the failed open left on the thread, so that it is not taken for
  // that of a later call.
  SetErrorInfo(0, nullptr);
  TheTopology().ResetErrorRunState();
  // The load fails as a whole but keeps what it had read: the point cache already holds its row,
  // and releasing has to cope with that half-filled state.
  EXPECT_TRUE(FAILED(TheTopology().LoadAreaErrors(Rectangle(-10, -10, 10, 10).Get())));
  EXPECT_EQ(TheTopology().CachedAreaErrorCount(1), 1u);
  EXPECT_EQ(TheTopology().ReleaseErrorCaches(), S_OK);
  EXPECT_EQ(TheTopology().CachedAreaErrorCount(1), 0u);
  // Releasing again with nothing loaded must succeed too, so cleanup need not know whether a load
  // took place.
  EXPECT_EQ(TheTopology().ReleaseErrorCaches(), S_OK);
}

}  // namespace
}  // namespace topology_test
