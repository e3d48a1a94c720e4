// Coverage arcs on coverage datasets of the SQLite provider: the nodes assigned, created and reused
// at both ends (closed arcs too) when an arc is stored, kept when its line moved within the shape
// tolerance; dangling nodes removed on delete, alone and in sets; deletion refused beside polygons
// or routes; the split into two arcs sharing a new node, its checks before any change and its undoing
// as a whole.
#include <gtest/gtest.h>

#include "com/error_codes.h"
#include "test_support/coverage_dataset.h"
#include "wendle/object_set.h"

namespace sqlite_test {
namespace {

constexpr LONG kFrom = 2, kTo = 3, kNodeArc = 2;  // FNODE#, TNODE# of arcs; ARC# of nodes

class TopoArcTest : public CoverageTest {
 protected:
  // A dataset of a node and an arc class only (so deletions are not refused), plus `others` (empty
  // classes of those names).
  void MakeArcs(bool dollarNodeFields = false, std::vector<const char16_t*> others = {}, bool nodes = true) {
    auto reference = Create<ISpatialReference>(CLSID_SpatialReference);
    EXPECT_EQ(As<ISpatialReferencePrecision>(reference)->SetXYOriginAndUnits(-1000, -1000, kCoverageUnits), S_OK);
    CreateFeatureDataset(u"Arcs", reference.Get());
    dataset_reference_ = reference;
    dataset_ = OpenDataset(u"Arcs");
    ASSERT_TRUE(dataset_);
    if (nodes) node_ = MakeClass(u"node", CLSID_TopoNodeFeature, kGeometryPoint, {{u"ARC#"}});
    arc_ = MakeClass(u"arc", CLSID_TopoArcFeature, kGeometryPolyline,
                     dollarNodeFields ? std::vector<FieldSpec>{{u"$FROMNODE"}, {u"$TONODE"}}
                                      : std::vector<FieldSpec>{{u"FNODE#"}, {u"TNODE#"}});
    for (const char16_t* name : others) MakeClass(name, CLSID_Feature, kGeometryPolyline, {});
  }

  // A new arc along `points`, stored through its Store (which assigns its nodes).
  InterfacePtr<IFeatureRow> NewArc(std::initializer_list<std::pair<double, double>> points) {
    InterfacePtr<IFeatureRow> arc;
    EXPECT_EQ(arc_->CreateFeature(arc.Reset()), S_OK);
    EXPECT_EQ(As<ITopoDirectShape>(arc)->SetShapeDirect(Line(points).Get()), S_OK);
    EXPECT_EQ(arc->Store(), S_OK) << Utf16ToUtf8(PendingError());
    return arc;
  }
  static LONG IntAt(IRowValues* row, LONG position) {
    Variant value;
    EXPECT_EQ(row->GetValue(position, &value), S_OK);
    return value.vt == VT_I4 ? value.lVal : value.vt == VT_NULL ? -2 : -3;
  }
  // The stored from- and to-node IDs of arc `oid` (-2 for NULL).
  std::pair<LONG, LONG> EndsOf(LONG oid) {
    auto arc = Fetch(arc_.Get(), oid);
    if (!arc) return {-4, -4};
    return {IntAt(arc.Get(), kFrom), IntAt(arc.Get(), kTo)};
  }
  // The stored "ARC#" of node `oid`.
  LONG ArcOfNode(LONG oid) {
    auto node = Fetch(node_.Get(), oid);
    return node ? IntAt(node.Get(), kNodeArc) : -4;
  }
  static LONG Count(IGeometryClass* featureClass) {
    LONG count = -1;
    EXPECT_EQ(featureClass->FeatureCount(nullptr, &count), S_OK);
    return count;
  }
  // The node IDs at `x`, `y` (a search of the node class within the node tolerance).
  std::vector<LONG> NodesAt(double x, double y) {
    auto filter = Create<ISpatialRowFilter>(CLSID_SpatialFilter);
    auto area = Create<IImportedShape>(CLSID_EnvelopeGeometry);
    EXPECT_EQ(area->PutCoords(x - 0.001, y - 0.001, x + 0.001, y + 0.001), S_OK);
    EXPECT_EQ(filter->SetGeometry(area.Get()), S_OK);
    EXPECT_EQ(filter->SetSpatialRelation(1), S_OK);
    InterfacePtr<IFeatureRowCursor> cursor;
    EXPECT_EQ(node_->SearchFeatures(filter.Get(), VARIANT_FALSE, cursor.Reset()), S_OK);
    std::vector<LONG> ids;
    InterfacePtr<IFeatureRow> node;
    while (cursor && cursor->NextFeature(node.Reset()) == S_OK) ids.push_back(OidOf(node.Get()));
    return ids;
  }
  // Arc `oid` as an editor reads it: found by a spatial search whose output spatial reference is the
  // class's, so that its shape carries the reference.
  InterfacePtr<IFeatureRow> Edited(LONG oid) {
    auto filter = Create<ISpatialRowFilter>(CLSID_SpatialFilter);
    auto area = Create<IImportedShape>(CLSID_EnvelopeGeometry);
    EXPECT_EQ(area->PutCoords(-100, -100, 100, 100), S_OK);
    EXPECT_EQ(filter->SetGeometry(area.Get()), S_OK);
    EXPECT_EQ(filter->SetSpatialRelation(1), S_OK);
    EXPECT_EQ(filter->SetOutputSpatialReference(BString(u"SHAPE"), dataset_reference_.Get()), S_OK);
    InterfacePtr<IFeatureRowCursor> cursor;
    EXPECT_EQ(arc_->SearchFeatures(filter.Get(), VARIANT_FALSE, cursor.Reset()), S_OK);
    InterfacePtr<IFeatureRow> arc;
    while (cursor && cursor->NextFeature(arc.Reset()) == S_OK)
      if (OidOf(arc.Get()) == oid) return arc;
    return nullptr;
  }
  // Moves a stored arc's line to `points` directly and stores it through its Store.
  void Reshape(LONG oid, std::initializer_list<std::pair<double, double>> points) {
    auto arc = Edited(oid);
    ASSERT_TRUE(arc);
    EXPECT_EQ(As<ITopoDirectShape>(arc)->SetShapeDirect(Line(points).Get()), S_OK);
    EXPECT_EQ(arc->Store(), S_OK);
  }
  InterfacePtr<ISpatialReference> dataset_reference_;
};

TEST_F(TopoArcTest, StoringANewArcCreatesANodeAtEachEndNamingTheArc) {
  for (bool dollar : {false, true}) {
    SCOPED_TRACE(dollar ? "$FROMNODE/$TONODE" : "FNODE#/TNODE#");
    MakeArcs(dollar);
    auto arc = NewArc({{0, 0}, {5, 5}, {10, 0}});
    const LONG id = OidOf(arc.Get());
    const auto [from, to] = EndsOf(id);
    EXPECT_EQ(NodesAt(0, 0), std::vector<LONG>{from});
    EXPECT_EQ(NodesAt(10, 0), std::vector<LONG>{to});
    EXPECT_NE(from, to);
    EXPECT_EQ(ArcOfNode(from), id);
    EXPECT_EQ(ArcOfNode(to), id);
    EXPECT_EQ(dataset_->Delete(), S_OK);
  }
}

TEST_F(TopoArcTest, EndsWithinTheNodeToleranceReuseTheNodeAndPointItAtTheNewArc) {
  MakeArcs();
  const LONG first = OidOf(NewArc({{0, 0}, {10, 0}}).Get());
  const auto [start, shared] = EndsOf(first);
  // 1.75 / 1000 in x and in y: one grid step (1 / 1000) away still meets the node, 0.01 does not.
  const LONG second = OidOf(NewArc({{10.001, -0.001}, {20, 0}}).Get());
  const LONG third = OidOf(NewArc({{0.01, 0}, {0, 10}}).Get());
  EXPECT_EQ(EndsOf(second).first, shared);
  EXPECT_EQ(ArcOfNode(shared), second);
  EXPECT_EQ(ArcOfNode(start), first);
  EXPECT_NE(EndsOf(third).first, start);
  EXPECT_EQ(Count(node_.Get()), 5);
}

TEST_F(TopoArcTest, AClosedArcGetsTwoNewNodesOrBothEndsOnTheNodeThere) {
  MakeArcs();
  const LONG alone = OidOf(NewArc({{0, 0}, {5, 5}, {10, 0}, {0, 0}}).Get());
  const auto [from, to] = EndsOf(alone);
  EXPECT_NE(from, to);
  EXPECT_EQ(NodesAt(0, 0).size(), 2u);

  const LONG opener = OidOf(NewArc({{20, 20}, {30, 20}}).Get());
  const LONG node = EndsOf(opener).first;
  const LONG loop = OidOf(NewArc({{20, 20}, {25, 25}, {20, 25}, {20, 20}}).Get());
  EXPECT_EQ(EndsOf(loop), std::make_pair(node, node));
  EXPECT_EQ(ArcOfNode(node), loop);
  EXPECT_EQ(Count(node_.Get()), 4);
}

TEST_F(TopoArcTest, WithoutANodeClassNothingIsWrittenAndSetsAreDeletedByTheClass) {
  MakeArcs(false, {}, /*nodes=*/false);
  auto arc = NewArc({{0, 0}, {10, 0}});
  EXPECT_EQ(EndsOf(OidOf(arc.Get())), std::make_pair(LONG(-2), LONG(-2)));
  // The set deletion hands the arcs to the class.
  auto set = Create<IObjectSet>(CLSID_ObjectSet);
  EXPECT_EQ(set->Add(arc.Get()), S_OK);
  EXPECT_EQ(As<IFeatureShapeEdits>(arc)->DeleteObjectSet(set.Get()), S_OK);
  EXPECT_EQ(Count(arc_.Get()), 0);
}

TEST_F(TopoArcTest, AnArcMovedWithinTheShapeToleranceKeepsItsNodesElseTheyAreAssignedAgain) {
  MakeArcs();
  const LONG id = OidOf(NewArc({{0, 0}, {10, 0}}).Get());
  const auto ends = EndsOf(id);
  Reshape(id, {{0.005, 0}, {10, 0.005}});  // within 10 / 1000
  EXPECT_EQ(EndsOf(id), ends);
  EXPECT_EQ(Count(node_.Get()), 2);
  Reshape(id, {{0.005, 0}, {5, 5}, {10, 0.005}});  // another vertex count
  EXPECT_NE(EndsOf(id), ends);
  EXPECT_EQ(Count(node_.Get()), 4);
}

TEST_F(TopoArcTest, DeletingAnArcRemovesTheNodesOnlyItUsed) {
  MakeArcs();
  auto first = NewArc({{0, 0}, {10, 0}});
  auto second = NewArc({{10, 0}, {20, 0}});
  const LONG shared = EndsOf(OidOf(second.Get())).first;
  EXPECT_EQ(first->Delete(), S_OK);
  EXPECT_TRUE(NodesAt(0, 0).empty());
  EXPECT_EQ(NodesAt(10, 0), std::vector<LONG>{shared});
  EXPECT_EQ(second->Delete(), S_OK);
  EXPECT_EQ(Count(node_.Get()), 0);
  EXPECT_EQ(Count(arc_.Get()), 0);
}

TEST_F(TopoArcTest, ASetDeletionDeletesItsArcsAndLeavesOtherMembers) {
  MakeArcs();
  auto first = NewArc({{0, 0}, {10, 0}});
  auto second = NewArc({{10, 0}, {20, 0}});
  auto keep = NewArc({{50, 50}, {60, 60}});
  auto node = Fetch(node_.Get(), EndsOf(OidOf(keep.Get())).first);
  auto set = Create<IObjectSet>(CLSID_ObjectSet);
  for (IUnknown* member : {static_cast<IUnknown*>(first.Get()), static_cast<IUnknown*>(node.Get()),
                           static_cast<IUnknown*>(second.Get())})
    EXPECT_EQ(set->Add(member), S_OK);
  EXPECT_EQ(As<IFeatureShapeEdits>(first)->DeleteObjectSet(set.Get()), S_OK);
  int32_t left = 0;
  EXPECT_EQ(set->Count(&left), S_OK);
  EXPECT_EQ(left, 1);
  EXPECT_EQ(Count(arc_.Get()), 1);
  EXPECT_EQ(Count(node_.Get()), 2);
  EXPECT_EQ(As<IFeatureShapeEdits>(first)->DeleteObjectSet(nullptr), E_POINTER);
}

TEST_F(TopoArcTest, DeletionIsRefusedBesidePolygonsOrRoutes) {
  for (const char16_t* other : {u"polygon", u"Route"}) {
    SCOPED_TRACE(Utf16ToUtf8(other));
    MakeArcs(false, {other});
    auto arc = NewArc({{0, 0}, {10, 0}});
    EXPECT_EQ(arc->Delete(), kFeatureMutuallyExclusive);
    EXPECT_EQ(PendingError(), u"The feature is mutually exclusive.  Cannot update shape.");
    auto set = Create<IObjectSet>(CLSID_ObjectSet);
    EXPECT_EQ(set->Add(arc.Get()), S_OK);
    EXPECT_EQ(As<IFeatureShapeEdits>(arc)->DeleteObjectSet(set.Get()), kFeatureMutuallyExclusive);
    EXPECT_EQ(Count(arc_.Get()), 1);
    EXPECT_EQ(Count(node_.Get()), 2);
    EXPECT_EQ(dataset_->Delete(), S_OK);
  }
}

TEST_F(TopoArcTest, ASplitMakesTwoArcsSharingANewNode) {
  MakeCoverage();  // polygons and routes do not stop a split
  auto arc = NewArc({{0, 0}, {10, 0}});
  const auto [from, to] = EndsOf(OidOf(arc.Get()));
  InterfacePtr<IObjectSet> pieces;
  ASSERT_EQ(As<IFeatureShapeEdits>(arc)->Split(Point(4, 0.0005).Get(), pieces.Reset()), S_OK)
      << Utf16ToUtf8(PendingError());
  InterfacePtr<IUnknown> member;
  std::vector<std::pair<LONG, LONG>> ends;
  while (pieces->Next(member.Reset()) == S_OK) ends.push_back(EndsOf(OidOf(As<IStoredRow>(member).Get())));
  ASSERT_EQ(ends.size(), 2u);
  const auto middle = NodesAt(4, 0);
  ASSERT_EQ(middle.size(), 1u);
  EXPECT_EQ(ends[0], std::make_pair(from, middle[0]));
  EXPECT_EQ(ends[1], std::make_pair(middle[0], to));
  EXPECT_EQ(Count(arc_.Get()), 2);
  EXPECT_EQ(Count(node_.Get()), 3);
}

TEST_F(TopoArcTest, ARefusedSplitChangesNothing) {
  MakeArcs();
  auto arc = NewArc({{0, 0}, {10, 0}});
  struct Case {
    InterfacePtr<IImportedGeometry> splitter;
    HRESULT code;
    const char16_t* message;
  } cases[] = {
      {Point(0, 0), kSplitZeroLengthPolyline, u"Split point results in a zero length polyline."},
      {Line({{5, -1}, {5, 1}}), kSplitNeedsPointSplitter, u"Splitting a polyline requires a point splitter."},
  };
  for (const Case& each : cases) {
    InterfacePtr<IObjectSet> pieces;
    EXPECT_EQ(As<IFeatureShapeEdits>(arc)->Split(each.splitter.Get(), pieces.Reset()), each.code);
    EXPECT_EQ(PendingError(), each.message);
    EXPECT_FALSE(pieces);
    EXPECT_EQ(Count(arc_.Get()), 1);
    EXPECT_EQ(Count(node_.Get()), 2);
  }
}

TEST_F(TopoArcTest, ASplitFailingPartWayIsUndoneAsAWhole) {
  MakeArcs();
  // An arc deleted already: its pieces are stored with their nodes, then deleting it again fails.
  auto arc = NewArc({{0, 0}, {10, 0}});
  ASSERT_EQ(arc->Delete(), S_OK);
  InterfacePtr<IObjectSet> pieces;
  EXPECT_TRUE(FAILED(As<IFeatureShapeEdits>(arc)->Split(Point(4, 0).Get(), pieces.Reset())));
  EXPECT_FALSE(pieces);
  EXPECT_EQ(Count(arc_.Get()), 0);
  EXPECT_EQ(Count(node_.Get()), 0);
}

}  // namespace
}  // namespace sqlite_test
