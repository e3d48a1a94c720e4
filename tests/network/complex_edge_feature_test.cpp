// ComplexEdgeFeature through the SQLite provider with the real logical network: the shape rules, the
// chain's order (kept by the logical network or computed from the junctions' places along the line),
// its ends, its elements' shapes, the element at a point, the enabled state of all and of one
// element, the comparison and the split's refusals.
#include <gtest/gtest.h>

#include <vector>

#include "com/error_codes.h"
#include "complex_edge_fixture.h"
#include "geometry/curves.h"
#include "geometry/parts.h"
#include "network/complex_edge_feature.h"

namespace network_test {
namespace {

// The conduit starts as a valid line from x = 0 to 10, and every refused shape must leave exactly
// that line in place.
TEST_F(ComplexEdgeTest, ShapeRulesRefuseInOrderAndLeaveTheShape) {
  const LONG oid = StoreConduitRow(Line({{0, 0}, {10, 0}}).Get());
  auto conduit = FeatureAt(Conduits().Get(), oid);
  // Both parts are open and have length, so only the number of parts can be the reason for the
  // refusal.
  auto twoParts = Line({{0, 0}, {5, 0}});
  InterfacePtr<IImportedGeometry> secondPart;
  ASSERT_EQ(As<IGeometryParts>(Line({{0, 5}, {5, 5}}))->Part(0, secondPart.Reset()), S_OK);
  ASSERT_EQ(As<IGeometryParts>(twoParts)->AddPart(secondPart.Get()), S_OK);
  const struct {
    const char* what;
    InterfacePtr<IImportedGeometry> shape;
    HRESULT expected;
  } cases[] = {
      {"a point", sqlite_test::Point(1, 1), kFeatureShapeInvalid},
      {"zero length", Line({{3, 3}, {3, 3}}), kZeroLengthPolyline},
      {"closed", Line({{0, 0}, {5, 0}, {5, 5}, {0, 0}}), kClosedPolylineInNetwork},
      {"two parts", twoParts, kMultipartEdgeNotSupported},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(conduit->SetShape(c.shape.Get()), c.expected) << c.what;
    // The shape is read back after each refusal, since an error code alone would not show that the
    // old line was kept.
    InterfacePtr<IImportedGeometry> kept;
    ASSERT_EQ(conduit->Shape(kept.Reset()), S_OK);
    EXPECT_EQ(Xs(kept.Get()), (std::vector<double>{0, 10})) << c.what;
  }
  auto check = As<IShapeTypeCheck>(conduit);
  // PrepareShape accepts a null shape, and it refuses a point with a different code from the one
  // SetShape returns for the same point.
  EXPECT_EQ(check->PrepareShape(nullptr), S_OK);
  EXPECT_EQ(check->PrepareShape(sqlite_test::Point(1, 1).Get()), kGeometryTypeNotSupported);
  EXPECT_EQ(check->PrepareShape(Line({{0, 0}, {1, 0}}).Get()), S_OK);
}

// The chain read with the logical network's order and with the computed one (the network refusing
// to give an order): the same ends, count and junctions by place; the computed order runs along the
// line whatever the elements' storage order and direction.
TEST_F(ComplexEdgeTest, ChainReadsAlikeWithStoredAndComputedOrder) {
  // The junctions lie at x = 0, 10 and 20. element12_ runs along the line from 0 to 10 with sub ID
  // 1, while element23_ runs against it from 20 to 10 with sub ID 0, so neither sub ID nor
  // direction gives the order along the line.
  MakeMixedChain();
  for (bool keep : {true, false}) {
    SCOPED_TRACE(keep ? "stored order" : "computed order");
    KeepChainOrder(keep);
    auto conduit = Conduit();
    auto maintenance = As<IEdgeElementMaintenance>(conduit);
    auto source = Logical<ILogicalNetworkSubElements>();
    InterfacePtr<IEnumNetworkEID> edges;
    ASSERT_EQ(maintenance->EdgeElementsFor(source.Get(), conduitsId_, conduit_, edges.Reset()), S_OK);
    const std::vector<LONG> order = Read(edges.Get());
    // With the stored order the feature must hand on the logical network's own sequence. With the
    // computed one the elements are sorted by place, so element12_ comes before element23_.
    if (keep) {
      EXPECT_EQ(order, Chain(conduitsId_, conduit_, false));
    } else {
      EXPECT_EQ(order, (std::vector<LONG>{element12_, element23_}));
      // OrderedJunctionEIDs is called on the implementation class itself, hence the cast from the
      // interface; a reference cast throws if the object is of another class.
      auto& feature = dynamic_cast<ComplexEdgeFeature&>(*As<IComplexEdgeAccess>(conduit).Get());
      InterfacePtr<IEnumNetworkEID> junctions;
      ASSERT_EQ(feature.OrderedJunctionEIDs(source.Get(), conduitsId_, conduit_, junctions.Reset()), S_OK);
      EXPECT_EQ(Read(junctions.Get()), (std::vector<LONG>{junction_[0], junction_[1], junction_[2]}));
    }

    auto access = As<IEdgeFeatureAccess>(conduit);
    InterfacePtr<IEnumNetworkEID> ends;
    ASSERT_EQ(access->EndJunctionEIDs(ends.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    // The ends follow the line and not the elements: junction_[2] is the to end although
    // element23_ starts there.
    EXPECT_EQ(Read(ends.Get()), (std::vector<LONG>{junction_[0], junction_[2]}));
    LONG from = 0, to = 0;
    EXPECT_EQ(access->FromEndEID(&from), S_OK);
    EXPECT_EQ(access->ToEndEID(&to), S_OK);
    EXPECT_EQ(from, junction_[0]);
    EXPECT_EQ(to, junction_[2]);

    auto complex = As<IComplexEdgeAccess>(conduit);
    LONG count = 0;
    EXPECT_EQ(complex->ChainJunctionCount(&count), S_OK);
    EXPECT_EQ(count, 3);
    // The valid indexes are 0 to 2, so these two lie just outside the range on either side.
    for (LONG index : {-1L, 3L}) {
      InterfacePtr<IJunctionFeatureAccess> junction;
      EXPECT_EQ(complex->ChainJunctionAt(index, junction.Reset()), kJunctionIndexInvalid) << index;
    }
    InterfacePtr<IJunctionFeatureAccess> middle;
    // Index 1 is the junction at x = 10 under both orders, because counting from either end of
    // three junctions gives the same middle.
    ASSERT_EQ(complex->ChainJunctionAt(1, middle.Reset()), S_OK);
    InterfacePtr<IImportedGeometry> middlePoint;
    ASSERT_EQ(middle->JunctionGeometry(0, middlePoint.Reset()), S_OK);
    double x = -1;
    As<IPointCoords>(middlePoint)->X(&x);
    EXPECT_EQ(x, 10);

    LONG edgeCount = 0;
    EXPECT_EQ(As<IComplexFeatureEdges>(conduit)->CountEdges(&edgeCount), S_OK);
    EXPECT_EQ(edgeCount, 2);
  }
}

TEST_F(ComplexEdgeTest, ElementShapesRunFromTheElementsFromJunction) {
  MakeMixedChain();
  auto conduit = Conduit();
  InterfacePtr<IImportedGeometry> piece;
  // The piece starts at the element's from junction, so the part of the line between 10 and 20
  // comes back reversed, as 20, 10.
  ASSERT_EQ(As<IComplexEdgeAccess>(conduit)->ElementShapeByEID(element23_, piece.Reset()), S_OK)
      << Utf16ToUtf8(PendingError());
  EXPECT_EQ(Xs(piece.Get()), (std::vector<double>{20, 10}));
  // Sub ID 1 belongs to element12_, which runs with the line, so its piece keeps the line's
  // direction.
  ASSERT_EQ(As<IEdgeFeatureAccess>(conduit)->ElementShapeBySubId(1, piece.Reset()), S_OK);
  EXPECT_EQ(Xs(piece.Get()), (std::vector<double>{0, 10}));
  InterfacePtr<IImportedGeometry> between;
  // The points are given against the line's direction and the result follows them, from 15 to 5,
  // keeping the vertex at 10 that lies between them.
  ASSERT_EQ(As<IComplexEdgeAccess>(conduit)->ShapeBetweenPoints(sqlite_test::Point(15, 0).Get(),
                                                                 sqlite_test::Point(5, 0).Get(), between.Reset()),
            S_OK);
  EXPECT_EQ(Xs(between.Get()), (std::vector<double>{15, 10, 5}));
}

TEST_F(ComplexEdgeTest, EdgeAtPointAnswersTheElementBeforeAnInteriorJunction) {
  MakeMixedChain();
  for (bool keep : {true, false}) {
    SCOPED_TRACE(keep ? "stored order" : "computed order");
    KeepChainOrder(keep);
    auto edges = As<IComplexFeatureEdges>(Conduit());
    const struct {
      double x;
      LONG expected;
    } cases[] = {{2, element12_}, {15, element23_}, {20, element23_},
                 // The stored chain walks from J3 (its first element starts there), the computed one
                 // from J1: the junction at 10 closes the element met first.
                 {10, keep ? element23_ : element12_}};
    for (const auto& c : cases) {
      // Resetting the ID for each point keeps an answer from the previous case from passing for
      // this one.
      LONG eid = 0;
      EXPECT_EQ(edges->EdgeAtPoint(sqlite_test::Point(c.x, 0).Get(), &eid), S_OK) << c.x;
      EXPECT_EQ(eid, c.expected) << c.x;
    }
  }
}

TEST_F(ComplexEdgeTest, EnabledStateOfAllAndOfOneElement) {
  MakeMixedChain();
  auto conduit = Conduit();
  auto edges = As<IComplexFeatureEdges>(conduit);
  auto access = As<INetworkFeatureAccess>(conduit);
  VARIANT_BOOL enabled = VARIANT_FALSE;
  EXPECT_EQ(access->Enabled(&enabled), S_OK);
  EXPECT_EQ(enabled, VARIANT_TRUE);
  // Just one of the two elements is switched off here, so that the reads below can tell the state
  // of one element from that of the whole feature.
  ASSERT_EQ(edges->SetEdgeEnabled(1, VARIANT_FALSE), S_OK);
  EXPECT_EQ(edges->EdgeEnabled(1, &enabled), S_OK);
  EXPECT_EQ(enabled, VARIANT_FALSE);
  EXPECT_EQ(edges->EdgeEnabled(0, &enabled), S_OK);
  EXPECT_EQ(enabled, VARIANT_TRUE);
  // The chain has no element 7, which is an error and not a disabled state.
  EXPECT_EQ(edges->EdgeEnabled(7, &enabled), E_FAIL);
  // One disabled element is enough to make the feature read as disabled: 1 is off while 0 is still
  // on.
  EXPECT_EQ(access->Enabled(&enabled), S_OK);
  EXPECT_EQ(enabled, VARIANT_FALSE);

  // Setting the feature's state reaches each element, so element 0, enabled until now, is switched
  // off as well.
  ASSERT_EQ(access->SetEnabled(VARIANT_FALSE), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(edges->EdgeEnabled(0, &enabled), S_OK);
  EXPECT_EQ(enabled, VARIANT_FALSE);
  LONG field = -1;
  // The state must also reach the row: the Enabled field holds it as a short integer, 0 for
  // disabled.
  ASSERT_EQ(As<IRowTable>(Conduits())->FindField(BString(u"Enabled"), &field), S_OK);
  VARIANT value;
  VariantInit(&value);
  ASSERT_EQ(conduit->GetValue(field, &value), S_OK);
  EXPECT_EQ(value.vt, VT_I2);
  EXPECT_EQ(value.iVal, 0);
}

TEST_F(ComplexEdgeTest, SameChainComparesEqualAndOtherKindsAreRefused) {
  MakeMixedChain();
  for (bool keep : {true, false}) {
    SCOPED_TRACE(keep ? "stored order" : "computed order");
    KeepChainOrder(keep);
    VARIANT_BOOL equal = VARIANT_FALSE;
    // The comparison has to hold under either order, since each side reads its chain through the
    // same network setting.
    EXPECT_EQ(As<IRowComparison>(Conduit())->IsEqual(Conduit().Get(), &equal), S_OK) << Utf16ToUtf8(PendingError());
    EXPECT_EQ(equal, VARIANT_TRUE);
  }
  const LONG main = StoreNew(Mains().Get(), Line({{0, 5}, {10, 5}}).Get());
  VARIANT_BOOL equal = VARIANT_TRUE;
  // A feature of another class is answered with S_OK and false, not with an error; equal starts
  // true so that the false must come from the call.
  EXPECT_EQ(As<IRowComparison>(Conduit())->IsEqual(FeatureAt(Mains().Get(), main).Get(), &equal), S_OK);
  EXPECT_EQ(equal, VARIANT_FALSE);
}

// An interior junction merged away (one element from the junction before to the junction after) or
// replaced (two elements joined at the replacement, sub IDs base + 1 and base + 2); a junction off the
// chain is refused.
class ComplexEdgeReplaceTest : public ComplexEdgeTest, public testing::WithParamInterface<bool> {};

TEST_P(ComplexEdgeReplaceTest, ReplaceEdgeEndAtAnInteriorJunction) {
  const bool merge = GetParam();
  MakeMixedChain();
  KeepChainOrder(false);
  const LONG spare = JunctionOf(valvesId_, StoreNew(Valves().Get(), sqlite_test::Point(50, 50).Get()));
  auto maintenance = As<IEdgeElementMaintenance>(Conduit());
  // 999 is not a junction of the chain. The refusal must not use up a sub ID, as the results below
  // still begin at 2.
  EXPECT_EQ(maintenance->ReplaceEdgeEnd(element12_, 999, -1), kInconsistentElements);
  // A replacement of -1 asks for a merge; any other value passed here is the junction that takes
  // the old one's place.
  ASSERT_EQ(maintenance->ReplaceEdgeEnd(element12_, junction_[1], merge ? -1 : spare), S_OK)
      << Utf16ToUtf8(PendingError());
  SaveAndReopen();
  auto elements = Logical<ILogicalNetwork>();
  auto topology = Logical<ILogicalNetworkTopology>();
  InterfacePtr<IEnumNetworkEID> list;
  ASSERT_EQ(elements->FeatureElements(conduitsId_, conduit_, 2, list.Reset()), S_OK);
  std::vector<std::vector<LONG>> found;  // (sub ID, from, to)
  for (LONG eid : Read(list.Get())) {
    LONG classId = 0, userId = 0, subId = 0, from = 0, to = 0;
    ASSERT_EQ(elements->ElementOwner(eid, 2, &classId, &userId, &subId), S_OK);
    ASSERT_EQ(topology->EdgeEnds(eid, &from, &to), S_OK);
    found.push_back({subId, from, to});
  }
  // The old elements had sub IDs 0 and 1, so new ones start at 2. Both expected results run along
  // the line from junction_[0] to junction_[2], even over the stretch where element23_ ran the
  // other way.
  if (merge) {
    EXPECT_EQ(found, (std::vector<std::vector<LONG>>{{2, junction_[0], junction_[2]}}));
  } else {
    EXPECT_EQ(found, (std::vector<std::vector<LONG>>{{2, junction_[0], spare}, {3, spare, junction_[2]}}));
  }
}

INSTANTIATE_TEST_SUITE_P(MergedOrReplaced, ComplexEdgeReplaceTest, testing::Bool());

TEST_F(ComplexEdgeTest, SplitRefusesAnEndPointAndNonPoints) {
  MakeMixedChain();
  auto edits = As<IFeatureEditActions>(Conduit());
  InterfacePtr<IObjectSet> pieces;
  // The point is slightly off the line's start at (0, 0) but still counts as that end, where a
  // split would leave a piece without length.
  EXPECT_EQ(edits->Split(sqlite_test::Point(-0.0001, 0.0001).Get(), pieces.Reset()), kSplitZeroLengthPolyline);
  // This line crosses the conduit at x = 5, yet it is refused for its type: the splitter has to be
  // a point.
  EXPECT_EQ(edits->Split(Line({{5, -1}, {5, 1}}).Get(), pieces.Reset()), kSplitNeedsPointSplitter);
}

TEST_F(ComplexEdgeTest, UnchangedEdgeIsStoredWithoutTheNetwork) {
  MakeMixedChain();
  // The element IDs are compared in order across the save, so an element made again under a new ID
  // would show up.
  const std::vector<LONG> before = Chain(conduitsId_, conduit_, false);
  ASSERT_EQ(Conduit()->Store(), S_OK) << Utf16ToUtf8(PendingError());
  SaveAndReopen();
  EXPECT_EQ(Chain(conduitsId_, conduit_, false), before);
}

}  // namespace
}  // namespace network_test
