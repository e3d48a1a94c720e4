// The topology's error queries on a real file: one error by rule type and features, the errors of
// a rule, of a rule type and of an exception state, within an area or everywhere, and the
// enumerator that reads the point, line and polygon error tables in that order.
#include <functional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "com/error_codes.h"
#include "topology_rules_fixture.h"

namespace topology_test {
namespace {

class TopologyErrorQueriesTest : public TopologyRulesTest {
 protected:
  // Members Parcels, Blocks, Roads and Wells; rules 5 and 8 from Parcels to Blocks, 13 from Wells to
  // Parcels; two point errors of rule 13 (the second an exception), a rule-0 line error and three
  // polygon errors (rules 5, 8 and one of rule type 4 whose rule is gone).
  void SetUp() override {
    TopologyRulesTest::SetUp();
    if (HasFatalFailure()) return;
    MakeTopology({parcelsId_, blocksId_, roadsId_, wellsId_});
    ASSERT_FALSE(HasFatalFailure());
    for (const auto& [type, origin, destination] :
         {std::tuple{5, parcelsId_, blocksId_}, std::tuple{8, parcelsId_, blocksId_}, std::tuple{13, wellsId_, parcelsId_}}) {
      rules_.push_back(MakeRule(type, origin, -1, destination, -1));
      ASSERT_EQ(Rules()->AddRule(rules_.back().Get()), S_OK) << type << Utf16ToUtf8(PendingError());
    }
    const LONG rule5 = RuleIdOf(rules_[0].Get()), rule8 = RuleIdOf(rules_[1].Get()), rule13 = RuleIdOf(rules_[2].Get());
    point1_ = InsertError(u"PointErrors", rule13, 13, wellsId_, 1, parcelsId_, 2);
    point2_ = InsertError(u"PointErrors", rule13, 13, wellsId_, 2, parcelsId_, 2);
    line_ = InsertError(u"LineErrors", 0, 0, roadsId_, 9, 0, 0);
    poly5_ = InsertError(u"PolyErrors", rule5, 5, parcelsId_, 3, blocksId_, 4);
    poly8_ = InsertError(u"PolyErrors", rule8, 8, parcelsId_, 5, blocksId_, 6);
    poly4_ = InsertError(u"PolyErrors", 0, 4, parcelsId_, 7, blocksId_, 8);
    ASSERT_EQ(Execute((u"UPDATE " + TableName(u"PointErrors") + u" SET IsException = 1 WHERE ObjectID = " +
                       Wide(std::to_string(point2_)))
                          .c_str()),
              S_OK);
    Reopen();
    ASSERT_FALSE(HasFatalFailure());
  }

  ITopologyErrorQuery* Query() const { return static_cast<ITopologyErrorQuery*>(&TheTopology()); }

  // The (shape type, error ID) of every error `errors` hands out, then whether it keeps answering
  // S_FALSE at its end.
  static std::vector<std::pair<LONG, LONG>> Read(IEnumTopologyError* errors) {
    std::vector<std::pair<LONG, LONG>> read;
    if (!errors) return read;
    InterfacePtr<ITopologyErrorRow> error;
    HRESULT hr;
    while ((hr = errors->Next(error.Reset())) == S_OK) {
      LONG shape = 0, id = 0;
      EXPECT_EQ(error->ShapeType(&shape), S_OK);
      EXPECT_EQ(error->ErrorID(&id), S_OK);
      read.emplace_back(shape, id);
    }
    EXPECT_EQ(hr, S_FALSE);
    EXPECT_FALSE(error);
    EXPECT_EQ(errors->Next(error.Reset()), S_FALSE);  // and on every further call
    return read;
  }

  std::vector<InterfacePtr<ITopologyRuleDefinition>> rules_;
  LONG point1_ = -1, point2_ = -1, line_ = -1, poly5_ = -1, poly8_ = -1, poly4_ = -1;
};

// A topology made in this session, its tables never asked for: every query opens them and finds
// nothing yet.
using TopologyMadeInThisSessionTest = TopologyRulesTest;

TEST_F(TopologyMadeInThisSessionTest, ItsQueriesAnswerBeforeAnyValidation) {
  auto topology = CreateTopology(u"Fresh_Topology");
  ASSERT_TRUE(topology);
  ASSERT_EQ(topology->AddClass(MemberClass(u"Parcels").Get(), 5, 1, 1, VARIANT_FALSE), S_OK)
      << Utf16ToUtf8(PendingError());
  auto rule = MakeRule(3, parcelsId_);
  ASSERT_EQ(As<ITopologyRuleCollection>(topology)->AddRule(rule.Get()), S_OK) << Utf16ToUtf8(PendingError());
  auto query = As<ITopologyErrorQuery>(topology);
  InterfacePtr<ITopologyErrorRow> error;
  EXPECT_EQ(query->FindError(nullptr, 3, 4, parcelsId_, 1, parcelsId_, 2, error.Reset()), S_FALSE)
      << Utf16ToUtf8(PendingError());
  EXPECT_FALSE(error);
  const std::pair<const char*, std::function<HRESULT(IEnumTopologyError**)>> searches[] = {
      {"by rule", [&](IEnumTopologyError** found) {
         return query->SearchErrorsByRule(nullptr, rule.Get(), nullptr, VARIANT_TRUE, VARIANT_TRUE, found);
       }},
      {"by exception", [&](IEnumTopologyError** found) {
         return query->SearchErrorsByException(nullptr, 4, VARIANT_FALSE, found);
       }},
      {"by rule type", [&](IEnumTopologyError** found) {
         return query->SearchErrorsByRuleType(nullptr, -1, nullptr, VARIANT_TRUE, VARIANT_TRUE, found);
       }},
  };
  for (const auto& [name, search] : searches) {
    InterfacePtr<IEnumTopologyError> found;
    ASSERT_EQ(search(found.Reset()), S_OK) << name << Utf16ToUtf8(PendingError());
    ASSERT_TRUE(found) << name;
    EXPECT_EQ(found->Next(error.Reset()), S_FALSE) << name;
  }
}

TEST_F(TopologyErrorQueriesTest, FindErrorMatchesTheColumnsItsRuleTypeIdentifiesErrorsBy) {
  const struct {
    const char* name;
    LONG ruleType, kind, originClass, origin, destinationClass, destination;
    LONG expected;  // the error ID, -1 for none
  } cases[] = {
      {"type 8: origin and destination", 8, 4, parcelsId_, 5, blocksId_, 6, poly8_},
      {"type 8: another destination", 8, 4, parcelsId_, 5, blocksId_, 7, -1},
      {"type 5: the destination pair alone", 5, 4, parcelsId_, 99, blocksId_, 4, poly5_},
      {"type 5: the origin pair alone", 5, 4, parcelsId_, 3, blocksId_, 99, poly5_},
      {"type 4: the destination not consulted", 4, 4, parcelsId_, 7, 0, 0, poly4_},
      {"type 13 in the point table", 13, 1, wellsId_, 2, parcelsId_, 2, point2_},
      {"another kind's table", 8, 1, parcelsId_, 5, blocksId_, 6, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    InterfacePtr<ITopologyErrorRow> error;
    const HRESULT hr = Query()->FindError(nullptr, c.ruleType, c.kind, c.originClass, c.origin, c.destinationClass,
                                          c.destination, error.Reset());
    ASSERT_EQ(hr, c.expected == -1 ? S_FALSE : S_OK) << Utf16ToUtf8(PendingError());
    LONG id = -1;
    if (error) {
      EXPECT_EQ(error->ErrorID(&id), S_OK);
    }
    EXPECT_EQ(id, c.expected);
  }
  InterfacePtr<ITopologyErrorRow> error;
  EXPECT_EQ(Query()->FindError(nullptr, 8, 4, parcelsId_, 5, blocksId_, -1, error.Reset()), E_INVALIDARG);
  EXPECT_EQ(Query()->FindError(nullptr, 8, 2, parcelsId_, 5, blocksId_, 6, error.Reset()), kTopologyClassGeometryType);
  EXPECT_EQ(Query()->FindError(nullptr, 8, 4, parcelsId_, 5, blocksId_, 6, nullptr), E_POINTER);
}

TEST_F(TopologyErrorQueriesTest, SearchesReadTheTablesTheirRuleTypeCanFillInKindOrder) {
  using Read_ = std::vector<std::pair<LONG, LONG>>;
  InterfacePtr<IEnumTopologyError> found;
  // No rule, no area, errors and exceptions: every table, point, then line, then polygon errors.
  ASSERT_EQ(Query()->SearchErrorsByRule(nullptr, nullptr, nullptr, VARIANT_TRUE, VARIANT_TRUE, found.Reset()), S_OK)
      << Utf16ToUtf8(PendingError());
  EXPECT_EQ(Read(found.Get()), Read_({{1, point1_}, {1, point2_}, {3, line_}, {4, poly5_}, {4, poly8_}, {4, poly4_}}));
  // A rule of type 13 searches the point errors only; its exceptions alone, its errors alone.
  const struct {
    VARIANT_BOOL errors, exceptions;
    Read_ expected;
  } byRule[] = {{VARIANT_TRUE, VARIANT_TRUE, {{1, point1_}, {1, point2_}}},
                {VARIANT_FALSE, VARIANT_TRUE, {{1, point2_}}},
                {VARIANT_TRUE, VARIANT_FALSE, {{1, point1_}}}};
  for (const auto& c : byRule) {
    ASSERT_EQ(Query()->SearchErrorsByRule(nullptr, rules_[2].Get(), nullptr, c.errors, c.exceptions, found.Reset()), S_OK);
    EXPECT_EQ(Read(found.Get()), c.expected);
  }
  // A rule of type 5 matches its errors by either of its classes.
  ASSERT_EQ(Query()->SearchErrorsByRule(nullptr, rules_[0].Get(), nullptr, VARIANT_TRUE, VARIANT_FALSE, found.Reset()), S_OK);
  EXPECT_EQ(Read(found.Get()), Read_({{4, poly5_}}));
  // Rule types: outside the table only the point errors are searched; 0 finds the line error after
  // an empty point cursor; an area away from every error finds nothing.
  ASSERT_EQ(Query()->SearchErrorsByRuleType(nullptr, 99, nullptr, VARIANT_TRUE, VARIANT_TRUE, found.Reset()), S_OK);
  EXPECT_EQ(Read(found.Get()), Read_());
  ASSERT_EQ(Query()->SearchErrorsByRuleType(nullptr, 13, nullptr, VARIANT_FALSE, VARIANT_TRUE, found.Reset()), S_OK);
  EXPECT_EQ(Read(found.Get()), Read_({{1, point2_}}));
  ASSERT_EQ(Query()->SearchErrorsByRuleType(nullptr, 0, nullptr, VARIANT_TRUE, VARIANT_TRUE, found.Reset()), S_OK);
  EXPECT_EQ(Read(found.Get()), Read_({{3, line_}}));
  ASSERT_EQ(Query()->SearchErrorsByRuleType(nullptr, -1, Rectangle(100, 100, 200, 200).Get(), VARIANT_TRUE,
                                            VARIANT_TRUE, found.Reset()),
            S_OK);
  EXPECT_EQ(Read(found.Get()), Read_());
  ASSERT_EQ(Query()->SearchErrorsByRuleType(nullptr, -1, Rectangle(-5, -5, 5, 5).Get(), VARIANT_TRUE,
                                            VARIANT_FALSE, found.Reset()),
            S_OK);
  EXPECT_EQ(Read(found.Get()).size(), 5u);
  // By exception state, in one table.
  ASSERT_EQ(Query()->SearchErrorsByException(nullptr, 1, VARIANT_FALSE, found.Reset()), S_OK);
  EXPECT_EQ(Read(found.Get()), Read_({{1, point1_}}));
  ASSERT_EQ(Query()->SearchErrorsByException(nullptr, 4, VARIANT_TRUE, found.Reset()), S_OK);
  EXPECT_EQ(Read(found.Get()), Read_());

  EXPECT_EQ(Query()->SearchErrorsByRule(nullptr, nullptr, nullptr, VARIANT_FALSE, VARIANT_FALSE, found.Reset()),
            E_INVALIDARG);
  EXPECT_EQ(Query()->SearchErrorsByRuleType(nullptr, -1, nullptr, VARIANT_FALSE, VARIANT_FALSE, found.Reset()),
            E_INVALIDARG);
  EXPECT_EQ(Query()->SearchErrorsByException(nullptr, 2, VARIANT_FALSE, found.Reset()), kTopologyClassGeometryType);
  EXPECT_FALSE(found);
}

TEST_F(TopologyErrorQueriesTest, AFailedSearchHandsOutNoEnumerator) {
  ASSERT_EQ(Execute((u"DROP TABLE " + TableName(u"PolyErrors")).c_str()), S_OK) << Utf16ToUtf8(PendingError());
  Reopen(/*tablesComplete=*/false);
  ASSERT_FALSE(HasFatalFailure());
  TheTopology().OpenTopologyTables();  // the point and line tables open, the polygon table fails
  SetErrorInfo(0, nullptr);
  // The search opens the tables again and fails where the polygon table is missing.
  InterfacePtr<IEnumTopologyError> found;
  EXPECT_EQ(Query()->SearchErrorsByRuleType(nullptr, -1, nullptr, VARIANT_TRUE, VARIANT_TRUE, found.Reset()),
            kTableNotFound);
  EXPECT_FALSE(found);
}

}  // namespace
}  // namespace topology_test
