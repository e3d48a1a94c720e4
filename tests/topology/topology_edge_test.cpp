// Edges of the topology graph and their part records on their own, without an engine: the
// direction at each end, the marks and interfaces, splitting off parents that do not take part,
// merging part records of two edges, deleting, and the part-record makers and orders.
#include <cmath>
#include <numbers>

#include "graph_element_helpers.h"
#include "topology/feature_adapter.h"

namespace topology_edge_test {

using namespace graph_element_test;
constexpr double kPi = std::numbers::pi;

TEST(TopologyEdgeTest, EndDirectionIsTheAngleLeavingEachEnd) {
  struct Case {
    std::vector<std::pair<double, double>> points;
    std::vector<int32_t> arcs;
    bool atFrom;
    double angle;
    double curvature;
  };
  // The angle points from the end back into the edge. At (1, 1) the way to (0, 0) goes down and
  // left, which is pi/4 - pi. From (5, -3) the last segment goes back up to (5, 0), hence pi/2.
  // The arc has radius 50, so the curvature is 1/50 at both ends, with the same sign.
  const Case cases[] = {
      {{{0, 0}, {1, 1}}, {}, true, kPi / 4, 0},
      {{{0, 0}, {1, 1}}, {}, false, kPi / 4 - kPi, 0},
      {{{0, 1}, {0, 0}}, {}, false, kPi / 2, 0},
      {{{0, 0}, {5, 0}, {5, -3}}, {}, false, kPi / 2, 0},  // the last segment counts
      // A quarter arc about the origin from (50, 0) to (0, 50): north at its start, east seen from its end.
      {{{50, 0}, {0, 50}}, {0}, true, kPi / 2, 1.0 / 50},
      {{{50, 0}, {0, 50}}, {0}, false, 0, 1.0 / 50},
  };
  for (const Case& c : cases) {
    EdgeRef edge(TopologyEdge::MakeEdge(Line(c.points, c.arcs).Get(), 0, 0));
    double angle = -9, curvature = -9;
    edge->EndDirection(c.atFrom, &angle, &curvature);
    EXPECT_NEAR(angle, c.angle, 1e-9) << c.points.size() << " at from " << c.atFrom;
    EXPECT_NEAR(curvature, c.curvature, 1e-9);
  }
}

TEST(TopologyEdgeTest, MarksAndStateAnswerThroughTheInterfaces) {
  EdgeRef edge = MakeEdge({{0, 0}, {4, 0}});
  IGraphEdge* graphEdge = edge.get();
  // A plain 1 sets the mark too, and the answer comes back as VARIANT_TRUE, not as the value
  // passed in.
  EXPECT_EQ(graphEdge->SetMark(1), S_OK);
  EXPECT_EQ(edge->state, TopologyEdge::kClientMark);
  VARIANT_BOOL flag = 0;
  EXPECT_EQ(graphEdge->GetMark(&flag), S_OK);
  EXPECT_EQ(flag, VARIANT_TRUE);
  graphEdge->SetSecondMark(VARIANT_TRUE);
  graphEdge->SetThirdMark(VARIANT_TRUE);
  graphEdge->SetMark(0);
  // The marks are separate bits of one state: taking back the first leaves the other two as they
  // were.
  EXPECT_EQ(edge->state, TopologyEdge::kSecondMark | TopologyEdge::kThirdMark);
  edge->state |= TopologyEdge::kSelected;
  EXPECT_EQ(graphEdge->IsSelected(&flag), S_OK);
  EXPECT_EQ(flag, VARIANT_TRUE);
  EXPECT_EQ(graphEdge->IsDeleted(&flag), S_OK);
  EXPECT_EQ(flag, VARIANT_FALSE);

  // The geometry handed out is the edge's own curve; QueryGeometry copies it.
  InterfacePtr<IImportedGeometry> curve;
  ASSERT_EQ(graphEdge->GetGeometry(curve.Reset()), S_OK);
  EXPECT_TRUE(edge->curve.EqualIdentity(curve.Get()));
  auto copy = Create<IImportedGeometry>(CLSID_LineGeometry);
  ASSERT_EQ(graphEdge->QueryGeometry(copy.Get()), S_OK);
  double length = 0;
  EXPECT_EQ(As<ICurveShape>(copy)->Length(&length), S_OK);
  EXPECT_EQ(length, 4.0);
  InterfacePtr<IGraphNode> node;
  EXPECT_EQ(graphEdge->GetFromNode(node.Reset()), S_OK);
  EXPECT_FALSE(node);
  EXPECT_TRUE(As<IGraphElement>(static_cast<IGraphEdge*>(edge.get())));

  EXPECT_EQ(graphEdge->GetGeometry(nullptr), E_POINTER);
  EXPECT_EQ(graphEdge->QueryGeometry(nullptr), E_POINTER);
  EXPECT_EQ(graphEdge->GetMark(nullptr), E_POINTER);
  EXPECT_EQ(graphEdge->GetToNode(nullptr), E_POINTER);
  EXPECT_EQ(graphEdge->GetFirstSideParents(0, nullptr), E_POINTER);
}

TEST(TopologyEdgeTest, SplitOffNonParticipantsMovesThemToACompanion) {
  RecordStore records;
  ParentRecord* a = records.Parent(1);
  // The false makes b the parent that takes no part. It stands between the others, so the order of
  // those left is checked too.
  ParentRecord* b = records.Parent(2, nullptr, false);
  ParentRecord* c = records.Parent(3);
  EdgeRef edge = MakeEdge({{0, 0}, {4, 0}});
  edge->parents = {a, b, c};
  edge->parts = {records.Part(a), records.Part(b), records.Part(c)};
  edge->state |= TopologyEdge::kSelected | TopologyEdge::kSecondMark;

  // The companion takes b together with b's part record, so parents and parts stay matched on both
  // edges, and each edge then points to the other.
  EdgeRef companion(edge->SplitOffNonParticipants());
  ASSERT_TRUE(companion);
  EXPECT_EQ(companion->parents, (std::vector<ParentRecord*>{b}));
  ASSERT_EQ(companion->parts.size(), 1u);
  EXPECT_EQ(companion->parts[0]->parent, b);
  EXPECT_EQ(edge->parents, (std::vector<ParentRecord*>{a, c}));
  EXPECT_EQ(edge->parts.size(), 2u);
  EXPECT_EQ(edge->companion, companion.get());
  EXPECT_EQ(companion->companion, edge.get());
  EXPECT_EQ(companion->state, TopologyEdge::kSecondMark);  // the source's state, unselected
  EXPECT_FALSE(companion->curve.EqualIdentity(edge->curve));  // a clone of the curve

  // All or none taking part: no companion, and the link is cleared.
  for (bool takesPart : {true, false}) {
    // The first pass starts with the companion link still set by the split above, so it also shows
    // the link being cleared.
    for (ParentRecord* record : edge->parents) record->takesPart = takesPart ? -1 : 0;
    EXPECT_EQ(edge->SplitOffNonParticipants(), nullptr);
    EXPECT_EQ(edge->companion, nullptr);
    EXPECT_EQ(edge->parents.size(), 2u);
  }
}

TEST(TopologyEdgeTest, MergeWithJoinsTheVertexAttributesOfEachParent) {
  // The shared node's block is kept once, from this edge's record, so 3 and 4 blocks give 6.
  // Appended as it stands, the other record loses its first block, 10; prepended, its last, 13.
  // Reversed it runs 13, 12, 11, 10 and loses 13 when appended, 10 when prepended.
  struct Case {
    bool prependOther;
    bool reverseOther;
    std::vector<double> zs;
  };
  // This edge's record holds Z 0, 1, 2; the other's 10, 11, 12, 13 (its first block at the shared node
  // unless reversed).
  const Case cases[] = {
      {false, false, {0, 1, 2, 11, 12, 13}},
      {true, false, {10, 11, 12, 0, 1, 2}},
      {false, true, {0, 1, 2, 12, 11, 10}},
      {true, true, {13, 12, 11, 0, 1, 2}},
  };
  for (const Case& c : cases) {
    RecordStore records;
    ParentRecord* p = records.Parent(1);
    ParentRecord* q = records.Parent(2);
    EdgeRef edge = MakeEdge({{0, 0}, {1, 0}, {2, 0}});
    EdgeRef other = MakeEdge({{2, 0}, {3, 0}, {4, 0}, {5, 0}});
    // Listed in different orders: the merge pairs the records of one parent.
    edge->parts = {records.Part(q, 0, 0, 0, 1, 50), records.Part(p, 0, 0, 0, 3, 0)};
    PartRecord* theirs = records.Part(p, 0, 0, 0, 4, 10);
    other->parts = {theirs, records.Part(q, 0, 0, 0, 0)};
    edge->MergeWith(other.get(), c.prependOther, c.reverseOther);
    // The records are looked up by parent and not by position, so the test does not depend on the
    // order the merge leaves them in.
    const PartRecord* mine = edge->parts[0]->parent == p ? edge->parts[0] : edge->parts[1];
    EXPECT_EQ(Zs(*mine), c.zs) << c.prependOther << c.reverseOther;
    // Only this edge's record of q carries attributes: it keeps its own block.
    const PartRecord* ofQ = edge->parts[0]->parent == q ? edge->parts[0] : edge->parts[1];
    EXPECT_EQ(Zs(*ofQ), (std::vector<double>{50}));
    EXPECT_TRUE(theirs->IsDeleted());
    EXPECT_TRUE(other->parts.empty());
  }
  // Different numbers of part records: nothing changes.
  RecordStore records;
  // One record against two cannot be paired, even though all of them belong to p, so the merge
  // must leave both edges whole.
  ParentRecord* p = records.Parent(1);
  EdgeRef edge = MakeEdge({{0, 0}, {2, 0}});
  EdgeRef other = MakeEdge({{2, 0}, {5, 0}});
  edge->parts = {records.Part(p, 0, 0, 0, 2)};
  other->parts = {records.Part(p, 0, 0, 0, 2), records.Part(p, 0, 1, 0, 2)};
  edge->MergeWith(other.get(), false, false);
  EXPECT_EQ(edge->parts[0]->VertexCount(), 2);
  EXPECT_EQ(other->parts.size(), 2u);
  EXPECT_FALSE(other->parts[0]->IsDeleted());
}

TEST(TopologyEdgeTest, MarkDeletedDetachesTheEdgeAndLetsGoOfItsPartRecords) {
  RecordStore records;
  ParentRecord* p = records.Parent(1);
  EdgeRef edge = MakeEdge({{0, 0}, {2, 0}});
  NodeRef from(TopologyNode::MakeNodeAtPoint(0, 0, nullptr));
  NodeRef to(TopologyNode::MakeNodeAtPoint(2, 0, nullptr));
  to->parents = {p};
  from->AddEntry(edge.get(), 1);
  to->AddEntry(edge.get(), 0);
  PartRecord* part = records.Part(p);
  edge->parts = {part};
  edge->parents = {p};
  edge->state |= TopologyEdge::kSelected;

  edge->MarkDeleted();
  EXPECT_TRUE(part->IsDeleted());
  EXPECT_TRUE(edge->parts.empty());
  EXPECT_EQ(edge->fromNode, nullptr);
  EXPECT_EQ(edge->toNode, nullptr);
  // Equality and not a bit test: the selection has to be dropped when the deleted flag is set.
  EXPECT_EQ(edge->state, TopologyEdge::kDeleted);
  EXPECT_EQ(edge->parents.size(), 1u);  // the edge keeps its parents
  EXPECT_EQ(from->EntryCount(), 0);
  EXPECT_TRUE(from->IsDeletedNode());  // no parents: gone with its last entry
  EXPECT_FALSE(to->IsDeletedNode());   // a parent of its own keeps it
}

TEST(TopologyEdgeTest, SetCurveKeepingAttributesCarriesBlocksToTheVerticesThatStayed) {
  RecordStore records;
  ParentRecord* p = records.Parent(1);
  EdgeRef edge = MakeEdge({{0, 0}, {5, 0}, {10, 0}});
  PartRecord* part = records.Part(p, 0, 0, 0, 3, 1);  // Z 1, 2, 3
  edge->parts = {part};
  // The middle vertex moves far away and a vertex is added; the ends stay within the radius.
  auto path = Line({{0, 0.01}, {3, 4}, {7, 4}, {10, 0}});
  // The radius is 0.1: the new start lies 0.01 from the old one and the end has not moved, so both
  // keep their blocks, while (5, 0) has no new vertex near it.
  edge->SetCurveKeepingAttributes(As<IImportedGeometry>(path).Get(), true, 0.1);
  int32_t count = 0;
  ASSERT_EQ(edge->vertices->PointCount(&count), S_OK);
  EXPECT_EQ(count, 4);
  // The part record must grow with the curve to one block for each of the 4 vertices. The old last
  // block moves from index 2 to index 3 with its Z of 3.
  ASSERT_EQ(part->VertexCount(), 4);
  EXPECT_EQ(part->blocks[0].z, 1);
  EXPECT_EQ(part->blocks[3].z, 3);
  double length = 0;
  edge->ends->Length(&length);
  EXPECT_GT(length, 10.0);
}

TEST(PartRecordTest, CutPartRecordKeepsOneEndAndInterpolatesTheCut) {
  RecordStore records;
  PartRecord* source = records.Part(records.Parent(1), 2, 3, 0.5, 5, 0);  // Z 0..4, M 100..104
  source->reversed = VARIANT_TRUE;
  struct Case {
    bool keepStart;
    int32_t lastIndex;
    double fraction;
    std::vector<double> zs;
  };
  // The result has lastIndex + 1 blocks in each case. Keeping the start with 2 and 0.25 puts the
  // cut a quarter of the way from Z 1 to Z 2, giving 1.25; keeping the end with 1 and 0.25 puts it
  // between 3 and 4, giving 3.25. With fraction 0 the cut falls on a vertex and nothing is
  // interpolated.
  const Case cases[] = {
      {true, 2, 0.25, {0, 1, 1.25}},
      {true, 2, 0.0, {0, 1, 2}},
      {false, 1, 0.25, {3.25, 4}},
      {false, 4, 0.0, {0, 1, 2, 3, 4}},
  };
  for (const Case& c : cases) {
    PartRecord* cut = records.Keep(CutPartRecord(*source, c.keepStart, c.lastIndex, c.fraction));
    EXPECT_EQ(Zs(*cut), c.zs) << c.keepStart << c.lastIndex;
    EXPECT_EQ(cut->partKey1, 2);
    EXPECT_EQ(cut->partKey2, 3);
    EXPECT_EQ(cut->orderValue, 0.5);
    EXPECT_EQ(cut->reversed, VARIANT_TRUE);
    EXPECT_EQ(cut->flags, 0);
    const VertexAttributeBlock& cutEnd = c.keepStart ? cut->blocks.back() : cut->blocks.front();
    // M is Z + 100 in the source and must be interpolated the same way, 101.25 for a Z of 1.25. A
    // block made up between two vertices gets ID 0; one at a vertex keeps its 7.
    EXPECT_EQ(cutEnd.m, cutEnd.z + 100);
    EXPECT_EQ(cutEnd.id, c.fraction > 0 ? 0 : 7);
  }
}

TEST(PartRecordTest, MergePartRecordsOrdersJustBeforeTheLarger) {
  struct Case {
    int32_t a1, a2;
    double aOrder;
    int32_t b1, b2;
    double bOrder;
    int32_t key1, key2;
    double order;
  };
  // With equal keys the order is the mean, 0.4 from 0.2 and 0.6. When the second key differs, the
  // larger record's keys are taken and its order is lowered by 1, from 0.1 to -0.9. When the first
  // key differs, the second key is lowered instead, from 0 to -1, so the result sorts before (1,
  // 0).
  const Case cases[] = {
      {0, 3, 0.2, 0, 3, 0.6, 0, 3, 0.4},
      {0, 2, 0.9, 0, 3, 0.1, 0, 3, -0.9},
      {0, 5, 0.5, 1, 0, 0.0, 1, -1, 0.5},
      {1, 0, 0.0, 0, 5, 0.5, 1, -1, 0.5},  // argument order does not matter
  };
  RecordStore records;
  ParentRecord* parent = records.Parent(1);
  for (const Case& c : cases) {
    PartRecord* a = records.Part(parent, c.a1, c.a2, c.aOrder, 2);
    PartRecord* b = records.Part(parent, c.b1, c.b2, c.bOrder, 2);
    PartRecord* merged = records.Keep(MergePartRecords(*a, *b));
    EXPECT_EQ(merged->partKey1, c.key1);
    EXPECT_EQ(merged->partKey2, c.key2);
    EXPECT_DOUBLE_EQ(merged->orderValue, c.order);
    // The inputs have two blocks each, yet the merged record has none: the merge settles the place
    // in the part order and leaves the attributes out.
    EXPECT_TRUE(merged->blocks.empty());
    EXPECT_EQ(merged->parent, parent);
  }
}

TEST(PartRecordTest, OrdersAndTheMakerFromTheEnginesRecord) {
  RecordStore records;
  ParentRecord* parent = records.Parent(1);
  PartRecord* a = records.Part(parent, 0, 1, 0.5);
  PartRecord* b = records.Part(parent, 0, 1, 0.75);
  // This record comes last although its second key and order value are the lowest, as the first
  // key outweighs both.
  PartRecord* c = records.Part(parent, 1, 0, 0.0);
  EXPECT_TRUE(PartOrderLess(*a, *b));
  EXPECT_TRUE(PartOrderLess(*b, *c));
  EXPECT_FALSE(PartOrderLess(*a, *a));
  EXPECT_LT(ComparePartRecords(*a, *c), 0);
  EXPECT_EQ(ComparePartRecords(*b, *b), 0);
  // Records of different parents order by the parent records' addresses first.
  PartRecord* other = records.Part(records.Parent(2), -5, -5, -5);
  // The keys of -5 would put this record first, but the parents' addresses decide and can differ
  // from run to run, so the expected answer is worked out here.
  const bool otherFirst = reinterpret_cast<uintptr_t>(other->parent) < reinterpret_cast<uintptr_t>(parent);
  EXPECT_EQ(ComparePartRecords(*other, *a) < 0, otherFirst);

  SegmentAttributeRecord source{0, 9, 2, 4, 0.25, true, {{1, 2, 0, 0x40, {}}, {3, 4, 0, 0x40, {}}}};
  // Starts at a value that neither maker call yields, so 0x40, taken from the vertex blocks, and
  // then 0 for a source without blocks must both be written by the maker.
  parent->attributeMark = 99;
  PartRecord* made = records.Keep(MakePartRecordFrom(parent, source));
  EXPECT_EQ(made->partKey1, 2);
  EXPECT_EQ(made->partKey2, 4);
  EXPECT_EQ(made->orderValue, 0.25);
  EXPECT_EQ(made->reversed, VARIANT_TRUE);
  EXPECT_EQ(Zs(*made), (std::vector<double>{1, 3}));
  EXPECT_EQ(parent->attributeMark, 0x40);
  source.vertexAttributes.clear();
  records.Keep(MakePartRecordFrom(parent, source));
  EXPECT_EQ(parent->attributeMark, 0);
}

}  // namespace topology_edge_test
