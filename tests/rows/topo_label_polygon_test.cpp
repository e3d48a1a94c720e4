// Coverage labels and polygons on a coverage dataset of the SQLite provider: labels attached to the
// polygon containing them, values copied both ways, moves within and out of their polygon, the
// universe polygon's labels in sets (wherever they stand in the set), the last label of a polygon
// protected (while the polygon class is edited, through a double of the edit session), polygons
// finding their labels again when new or moved (a renumbered ring is unmoved), creating a label
// when none is left, detaching the labels the boundary left, the corrupt list, labels reassigned on
// delete, and the label-ID list with its enumerator.
#include <gtest/gtest.h>

#include <algorithm>
#include <numbers>
#include <vector>

#include "com/error_codes.h"
#include "geometry/parts.h"
#include "interfaces/editing.h"
#include "interfaces/idsets.h"
#include "../dictionary/class_double_registration.h"
#include "test_support/coverage_dataset.h"
#include "test_support/edit_session_stubs.h"
#include "wendle/hand_out.h"
#include "wendle/object_set.h"

namespace sqlite_test {
namespace {

// The label class's fields: NAME 2, CODE 3, "$POLYGONID" 4 (the polygon's: NAME 2, CODE 3).
constexpr LONG kName = 2, kCode = 3, kPolygonId = 4;

// The per-class edit session of a later subsystem, made by class ID when a class starts editing:
// every step succeeds. While it runs, the class hands out one object per row.
class SessionDouble final : public test_support::EditSessionStubs<ComObject<IEditSessionControl>> {
 public:
  SessionDouble() : EditSessionStubs(nullptr) {}
  HRESULT QueryEditing(VARIANT_BOOL* editing) override { return HandOutFlag(true, editing); }
  HRESULT BeginSession(VARIANT_BOOL) override { return S_OK; }
  HRESULT EndSession(VARIANT_BOOL) override { return S_OK; }
  HRESULT FlushPending() override { return S_OK; }
  HRESULT BeginOperation() override { return S_OK; }
  HRESULT FlushOperation() override { return S_OK; }
  HRESULT CompleteOperation() override { return S_OK; }
  HRESULT CancelOperation() override { return S_OK; }
  HRESULT CanUndoLevel(VARIANT_BOOL* can) override { return HandOutFlag(false, can); }
  HRESULT UndoLevel() override { return S_OK; }
  HRESULT CanRedoLevel(VARIANT_BOOL* can) override { return HandOutFlag(false, can); }
  HRESULT RedoLevel() override { return S_OK; }
  HRESULT SuspendHistory() override { return S_OK; }
  HRESULT ResumeHistory() override { return S_OK; }
  HRESULT BindTable(IRowTable*) override { return S_OK; }
};

class TopoLabelPolygonTest : public CoverageTest {
 protected:
  // The coverage with its universe polygon (object ID 1) far away from the tests' shapes.
  void SetUp() override {
    CoverageTest::SetUp();
    MakeCoverage();
    EXPECT_EQ(OidOf(StoredPolygon(Square(900, 900, 1).Get(), u"universe", 0).Get()), 1);
  }

  // A polygon stored directly (no label upkeep) with `name` and `code`.
  InterfacePtr<IFeatureRow> StoredPolygon(IImportedGeometry* shape, const char16_t* name, int32_t code) {
    InterfacePtr<IFeatureRow> polygon;
    EXPECT_EQ(polygon_->CreateFeature(polygon.Reset()), S_OK);
    EXPECT_EQ(As<ITopoDirectShape>(polygon)->SetShapeDirect(shape), S_OK);
    EXPECT_EQ(polygon->PutValue(kName, Variant(name)), S_OK);
    EXPECT_EQ(polygon->PutValue(kCode, Variant(code)), S_OK);
    EXPECT_EQ(As<ITopoDirectStore>(polygon)->StoreDirect(), S_OK) << Utf16ToUtf8(PendingError());
    return polygon;
  }
  // A label at (x, y) naming `polygonId`, stored directly.
  InterfacePtr<IFeatureRow> StoredLabel(double x, double y, int32_t polygonId) {
    InterfacePtr<IFeatureRow> label;
    EXPECT_EQ(label_->CreateFeature(label.Reset()), S_OK);
    EXPECT_EQ(label->SetShape(Point(x, y).Get()), S_OK);
    EXPECT_EQ(label->PutValue(kPolygonId, Variant(polygonId)), S_OK);
    EXPECT_EQ(As<ITopoLabelFeature>(label)->StoreDirect(), S_OK) << Utf16ToUtf8(PendingError());
    return label;
  }
  // A new label at (x, y), not stored.
  InterfacePtr<IFeatureRow> NewLabel(double x, double y) {
    InterfacePtr<IFeatureRow> label;
    EXPECT_EQ(label_->CreateFeature(label.Reset()), S_OK);
    EXPECT_EQ(label->SetShape(Point(x, y).Get()), S_OK);
    return label;
  }
  LONG StoredValue(IGeometryClass* featureClass, LONG oid, LONG position) {
    auto row = Fetch(featureClass, oid);
    EXPECT_TRUE(row);
    if (!row) return -999;
    Variant value = ValueOf(row.Get(), position);
    return value.vt == VT_NULL ? 0 : LONG(double(value));
  }
  static std::vector<LONG> Ids(ITopoPolygonFeature* polygon) {
    InterfacePtr<IObjectIdEnumerator> ids;
    std::vector<LONG> list;
    if (polygon->GetLabelIds(ids.Reset()) != S_OK) return list;
    LONG id = 0;
    while (ids->Next(&id) == S_OK) list.push_back(id);
    return list;
  }
};

TEST_F(TopoLabelPolygonTest, NewLabelTakesTheContainingPolygonAndItsValues) {
  StoredPolygon(Square(0, 0, 10).Get(), u"west", 11);
  auto east = StoredPolygon(Square(20, 0, 10).Get(), u"east", 22);
  auto label = NewLabel(25, 5);
  ASSERT_EQ(label->Store(), S_OK) << Utf16ToUtf8(PendingError());
  const LONG oid = OidOf(label.Get());
  EXPECT_EQ(StoredValue(label_.Get(), oid, kPolygonId), OidOf(east.Get()));
  EXPECT_EQ(StoredValue(label_.Get(), oid, kCode), 22);
  EXPECT_EQ(ValueOf(Fetch(label_.Get(), oid).Get(), kName), Variant(u"east"));

  // No polygon contains it: the label deletes itself.
  auto lost = NewLabel(50, 50);
  const LONG lostOid = OidOf(lost.Get());
  EXPECT_EQ(lost->Store(), kLabelInUniversePolygon);
  EXPECT_EQ(PendingError(), u"Coverage labels cannot be created in the universe polygon.");
  EXPECT_FALSE(Fetch(label_.Get(), lostOid));
}

TEST_F(TopoLabelPolygonTest, StoredLabelMovesWithinItsPolygonOnlyAndCopiesValuesWhenUnmoved) {
  auto west = StoredPolygon(Square(0, 0, 10).Get(), u"west", 11);
  StoredPolygon(Square(20, 0, 10).Get(), u"east", 22);
  const LONG westOid = OidOf(west.Get());
  const struct {
    double x, y;
    int32_t polygonId;
    HRESULT expected;
  } cases[] = {
      {6, 6, westOid, S_OK},                 // within its polygon
      {25, 5, westOid, kLabelOutOfPolygon},  // out of it, into another
      {50, 50, westOid, kLabelOutOfPolygon},
      {25, 5, 0, S_OK},  // a label without a polygon goes anywhere
      {25, 5, 1, S_OK},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << " " << c.y << " of " << c.polygonId);
    const LONG oid = OidOf(StoredLabel(5, 5, c.polygonId).Get());
    auto label = Fetch(label_.Get(), oid);
    ASSERT_EQ(label->SetShape(Point(c.x, c.y).Get()), S_OK);
    EXPECT_EQ(label->Store(), c.expected);
    if (FAILED(c.expected)) {
      EXPECT_EQ(PendingError(), u"Cannot move label out of polygon");
    }
    InterfacePtr<IImportedGeometry> stored;
    ASSERT_EQ(Fetch(label_.Get(), oid)->Shape(stored.Reset()), S_OK);
    double x = 0, y = 0;
    As<IPointCoords>(stored)->QueryCoords(&x, &y);
    EXPECT_EQ(x, SUCCEEDED(c.expected) ? c.x : 5);
  }

  // Unmoved: its values go to its polygon.
  auto label = Fetch(label_.Get(), OidOf(StoredLabel(5, 5, westOid).Get()));
  ASSERT_EQ(label->PutValue(kCode, Variant(int32_t(99))), S_OK);
  ASSERT_EQ(label->PutValue(kName, Variant(u"renamed")), S_OK);
  ASSERT_EQ(label->Store(), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(StoredValue(polygon_.Get(), westOid, kCode), 99);
  EXPECT_EQ(ValueOf(Fetch(polygon_.Get(), westOid).Get(), kName), Variant(u"renamed"));

  // Without a polygon to copy into, the store still succeeds and reports nothing.
  auto free = Fetch(label_.Get(), OidOf(StoredLabel(60, 60, 0).Get()));
  ASSERT_EQ(free->PutValue(kCode, Variant(int32_t(4))), S_OK);
  EXPECT_EQ(free->Store(), S_OK);
  EXPECT_EQ(PendingError(), u"");
  EXPECT_EQ(StoredValue(label_.Get(), OidOf(free.Get()), kCode), 4);
}

TEST_F(TopoLabelPolygonTest, StoreRightAfterAnAssignmentSkipsItsChecksOnce) {
  auto west = StoredPolygon(Square(0, 0, 10).Get(), u"west", 11);
  auto east = StoredPolygon(Square(20, 0, 10).Get(), u"east", 22);
  auto label = Fetch(label_.Get(), OidOf(StoredLabel(5, 5, OidOf(west.Get())).Get()));
  ASSERT_EQ(label->SetShape(Point(40, 5).Get()), S_OK);
  ASSERT_EQ(As<ITopoLabelFeature>(label)->AssignPolygon(west.Get()), S_OK);
  EXPECT_EQ(label->Store(), S_OK) << Utf16ToUtf8(PendingError());  // outside, but not checked
  ASSERT_EQ(label->SetShape(Point(41, 5).Get()), S_OK);
  EXPECT_EQ(label->Store(), kLabelOutOfPolygon);

  ASSERT_EQ(As<ITopoLabelFeature>(label)->AssignPolygonId(OidOf(east.Get())), S_OK);
  EXPECT_EQ(ValueOf(label.Get(), kPolygonId), Variant(int32_t(OidOf(east.Get()))));
  EXPECT_EQ(ValueOf(label.Get(), kCode), Variant(int32_t(22)));
  // A polygon ID that names no polygon deletes the label.
  const LONG oid = OidOf(label.Get());
  EXPECT_EQ(As<ITopoLabelFeature>(label)->AssignPolygonId(777), kLabelInUniversePolygon);
  EXPECT_FALSE(Fetch(label_.Get(), oid));
}

// The set checks find every label, wherever it stands in the set, and leave the set whole.
TEST_F(TopoLabelPolygonTest, SetMovesRefuseUniverseLabelsAndMovesOutOfThePolygon) {
  auto west = StoredPolygon(Square(0, 0, 10).Get(), u"west", 11);
  const LONG westOid = OidOf(west.Get());
  auto plain = NewStored(plain_.Get(), Point(1, 1).Get());
  auto inner = Fetch(label_.Get(), OidOf(StoredLabel(2, 2, westOid).Get()));
  auto universe = Fetch(label_.Get(), OidOf(StoredLabel(50, 50, 1).Get()));
  auto edge = Fetch(label_.Get(), OidOf(StoredLabel(9, 9, westOid).Get()));
  auto origin = As<IPointCoords>(Point(0, 0));
  const struct {
    const char* what;
    std::vector<IFeatureRow*> members;
    double dx;
    bool rotate;
    HRESULT expected;
  } cases[] = {
      {"a universe label after another class's feature", {plain.Get(), inner.Get(), universe.Get()}, 0.5, false,
       kUniverseLabelMoved},
      {"a label moved out after another class's feature", {plain.Get(), edge.Get()}, 2, false, kLabelOutOfPolygon},
      {"a rotation out of the polygon", {plain.Get(), edge.Get()}, 0, true, kLabelOutOfPolygon},
      {"a move within the polygon", {inner.Get(), edge.Get()}, 0.5, false, S_OK},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto set = Create<IObjectSet>(CLSID_ObjectSet);
    for (IFeatureRow* member : c.members) ASSERT_EQ(set->Add(member), S_OK);
    auto edits = As<IFeatureShapeEdits>(inner);
    const HRESULT hr = c.rotate ? edits->RotateObjectSet(set.Get(), origin.Get(), 3.14159 / 2)
                                : edits->MoveObjectSet(set.Get(), Line({{0, 0}, {c.dx, c.dx}}).Get());
    EXPECT_EQ(hr, c.expected);
    if (SUCCEEDED(c.expected)) continue;  // the inner move takes the members it moved out of the set
    LONG count = 0;
    EXPECT_EQ(set->Count(&count), S_OK);
    EXPECT_EQ(count, LONG(c.members.size()));
    for (IFeatureRow* member : c.members) {
      VARIANT_BOOL contains = VARIANT_FALSE;
      EXPECT_EQ(set->Contains(member, &contains), S_OK);
      EXPECT_EQ(contains, VARIANT_TRUE);
    }
  }
  InterfacePtr<IImportedGeometry> moved;
  ASSERT_EQ(Fetch(label_.Get(), OidOf(inner.Get()))->Shape(moved.Reset()), S_OK);
  double x = 0, y = 0;
  As<IPointCoords>(moved)->QueryCoords(&x, &y);
  EXPECT_EQ(x, 2.5);

  // A half turn about the polygon's centre keeps both labels in it.
  auto set = Create<IObjectSet>(CLSID_ObjectSet);
  ASSERT_EQ(set->Add(inner.Get()), S_OK);
  ASSERT_EQ(set->Add(edge.Get()), S_OK);
  ASSERT_EQ(As<IFeatureShapeEdits>(inner)->RotateObjectSet(set.Get(), As<IPointCoords>(Point(5, 5)).Get(), std::numbers::pi),
            S_OK)
      << Utf16ToUtf8(PendingError());
  ASSERT_EQ(Fetch(label_.Get(), OidOf(inner.Get()))->Shape(moved.Reset()), S_OK);
  As<IPointCoords>(moved)->QueryCoords(&x, &y);
  EXPECT_NEAR(x, 7.5, 1e-3);
  EXPECT_NEAR(y, 7.5, 1e-3);
}

// Coverages lacking what labels attach through: the polygon class, or the label's "$POLYGONID".
class TopoLabelIncompleteTest : public CoverageTest {
 protected:
  void MakeLabelsAndPolygons(bool polygonClass, bool polygonIdField) {
    MakeDataset(u"Cover");
    ASSERT_TRUE(dataset_);
    std::vector<FieldSpec> fields{{u"NAME", kFieldTypeString, 20}, {u"CODE"}};
    if (polygonClass) polygon_ = MakeClass(u"polygon", CLSID_TopoPolygonFeature, kGeometryPolygon, fields);
    if (polygonIdField) fields.push_back({u"$POLYGONID"});
    label_ = MakeClass(u"label", CLSID_TopoLabelFeature, kGeometryPoint, fields);
  }

  // Attaching a new label inside the only polygon (when there is one) fails, and so does storing it:
  // its shape is not written.
  void ExpectLabelsRefused() {
    if (polygon_) NewStored(polygon_.Get(), Square(0, 0, 10).Get());
    InterfacePtr<IFeatureRow> label;
    ASSERT_EQ(label_->CreateFeature(label.Reset()), S_OK);
    ASSERT_EQ(label->SetShape(Point(5, 5).Get()), S_OK);
    auto topo = As<ITopoLabelFeature>(label);
    EXPECT_EQ(topo->AssignPolygon(nullptr), E_FAIL);
    EXPECT_EQ(topo->AssignPolygonId(1), E_FAIL);
    EXPECT_EQ(label->Store(), E_FAIL);
    InterfacePtr<IImportedGeometry> stored;
    Fetch(label_.Get(), OidOf(label.Get()))->Shape(stored.Reset());
    EXPECT_FALSE(stored);
  }
};

TEST_F(TopoLabelIncompleteTest, LabelsWithoutAPolygonClassAreRefused) {
  MakeLabelsAndPolygons(false, true);
  ExpectLabelsRefused();
}

TEST_F(TopoLabelIncompleteTest, LabelsWithoutAPolygonIdFieldAreRefused) {
  MakeLabelsAndPolygons(true, false);
  ExpectLabelsRefused();
}

// A label is deleted, alone or in a set, when its polygon (as fetched, without a list in memory)
// does not count it as its last; the set's other members stay in it.
TEST_F(TopoLabelPolygonTest, LabelsAreDeletedAloneAndInSets) {
  auto west = StoredPolygon(Square(0, 0, 10).Get(), u"west", 11);
  const LONG westOid = OidOf(west.Get());
  auto alone = Fetch(label_.Get(), OidOf(StoredLabel(2, 2, westOid).Get()));
  const LONG aloneOid = OidOf(alone.Get());
  ASSERT_EQ(alone->Delete(), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_FALSE(Fetch(label_.Get(), aloneOid));

  auto one = Fetch(label_.Get(), OidOf(StoredLabel(3, 3, westOid).Get()));
  auto other = Fetch(label_.Get(), OidOf(StoredLabel(60, 60, 0).Get()));
  auto set = Create<IObjectSet>(CLSID_ObjectSet);
  ASSERT_EQ(set->Add(one.Get()), S_OK);
  ASSERT_EQ(set->Add(other.Get()), S_OK);
  ASSERT_EQ(As<IFeatureShapeEdits>(one)->DeleteObjectSet(set.Get()), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_FALSE(Fetch(label_.Get(), OidOf(one.Get())));
  EXPECT_FALSE(Fetch(label_.Get(), OidOf(other.Get())));
}

// While the polygon class is edited it hands out one object per row, so a polygon's label list
// lasts from one operation to the next: the last label of a polygon cannot be deleted, alone or in
// a set, wherever it stands in the set.
TEST_F(TopoLabelPolygonTest, LastLabelOfAnEditedPolygonIsProtectedAloneAndInSets) {
  dictionary_test::ClassDoubleRegistration<SessionDouble> sessions{CLSID_EditSession};
  const LONG first = OidOf(StoredLabel(2, 2, 0).Get());
  const LONG second = OidOf(StoredLabel(8, 8, 0).Get());
  auto plain = NewStored(plain_.Get(), Point(1, 1).Get());
  auto session = As<IEditSessionSink>(polygon_);
  ASSERT_EQ(session->StartEditing(VARIANT_FALSE), S_OK) << Utf16ToUtf8(PendingError());
  InterfacePtr<IFeatureRow> polygon;
  ASSERT_EQ(polygon_->CreateFeature(polygon.Reset()), S_OK);
  ASSERT_EQ(As<ITopoDirectShape>(polygon)->SetShapeDirect(Square(0, 0, 10).Get()), S_OK);
  ASSERT_EQ(polygon->Store(), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(As<IUnknown>(Fetch(polygon_.Get(), OidOf(polygon.Get()))).Get(), As<IUnknown>(polygon).Get());
  auto one = Fetch(label_.Get(), first), other = Fetch(label_.Get(), second);

  auto both = Create<IObjectSet>(CLSID_ObjectSet);
  ASSERT_EQ(both->Add(plain.Get()), S_OK);  // another class's feature first
  ASSERT_EQ(both->Add(one.Get()), S_OK);
  ASSERT_EQ(both->Add(other.Get()), S_OK);
  EXPECT_EQ(As<IFeatureShapeEdits>(one)->DeleteObjectSet(both.Get()), kPolygonNeedsLabel);
  EXPECT_EQ(PendingError(), u"Coverage polygons must contain at least 1 label");
  LONG count = 0;
  EXPECT_EQ(both->Count(&count), S_OK);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(Ids(As<ITopoPolygonFeature>(polygon).Get()).size(), 2u);

  ASSERT_EQ(one->Delete(), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(Ids(As<ITopoPolygonFeature>(polygon).Get()), (std::vector<LONG>{second}));
  EXPECT_EQ(other->Delete(), kPolygonNeedsLabel);
  auto last = Create<IObjectSet>(CLSID_ObjectSet);
  ASSERT_EQ(last->Add(plain.Get()), S_OK);
  ASSERT_EQ(last->Add(other.Get()), S_OK);
  EXPECT_EQ(As<IFeatureShapeEdits>(other)->DeleteObjectSet(last.Get()), kPolygonNeedsLabel);
  EXPECT_TRUE(Fetch(label_.Get(), second));
  EXPECT_EQ(session->StopEditing(VARIANT_FALSE), S_OK);
}

TEST_F(TopoLabelPolygonTest, NewPolygonAttachesTheLabelsItContainsOrCreatesOne) {
  const LONG first = OidOf(StoredLabel(2, 2, 0).Get());
  const LONG second = OidOf(StoredLabel(8, 8, 0).Get());
  const LONG outside = OidOf(StoredLabel(30, 30, 0).Get());
  InterfacePtr<IFeatureRow> polygon;
  ASSERT_EQ(polygon_->CreateFeature(polygon.Reset()), S_OK);
  ASSERT_EQ(As<ITopoDirectShape>(polygon)->SetShapeDirect(Square(0, 0, 10).Get()), S_OK);
  ASSERT_EQ(polygon->PutValue(kCode, Variant(int32_t(7))), S_OK);
  ASSERT_EQ(polygon->Store(), S_OK) << Utf16ToUtf8(PendingError());
  const LONG oid = OidOf(polygon.Get());
  EXPECT_EQ(StoredValue(label_.Get(), first, kPolygonId), oid);
  EXPECT_EQ(StoredValue(label_.Get(), second, kPolygonId), oid);
  EXPECT_EQ(StoredValue(label_.Get(), first, kCode), 7);
  EXPECT_EQ(StoredValue(label_.Get(), outside, kPolygonId), 0);
  auto topo = As<ITopoPolygonFeature>(polygon);
  auto ids = Ids(topo.Get());
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<LONG>{first, second}));

  // A polygon without labels gets one at its interior point.
  InterfacePtr<IFeatureRow> empty;
  ASSERT_EQ(polygon_->CreateFeature(empty.Reset()), S_OK);
  ASSERT_EQ(As<ITopoDirectShape>(empty)->SetShapeDirect(Square(40, 40, 10).Get()), S_OK);
  ASSERT_EQ(empty->Store(), S_OK) << Utf16ToUtf8(PendingError());
  auto made = Ids(As<ITopoPolygonFeature>(empty).Get());
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(StoredValue(label_.Get(), made[0], kPolygonId), OidOf(empty.Get()));
}

TEST_F(TopoLabelPolygonTest, StoredPolygonKeepsItsLabelsWhenRenumberedAndDetachesThoseItsBoundaryLeft) {
  const LONG first = OidOf(StoredLabel(2, 2, 0).Get());
  const LONG second = OidOf(StoredLabel(8, 8, 0).Get());
  InterfacePtr<IFeatureRow> polygon;
  ASSERT_EQ(polygon_->CreateFeature(polygon.Reset()), S_OK);
  ASSERT_EQ(As<ITopoDirectShape>(polygon)->SetShapeDirect(Square(0, 0, 10).Get()), S_OK);
  ASSERT_EQ(polygon->Store(), S_OK) << Utf16ToUtf8(PendingError());
  auto topo = As<ITopoPolygonFeature>(polygon);
  auto direct = As<ITopoDirectShape>(polygon);

  // The same ring from another start vertex: unmoved, so the values go to the labels.
  ASSERT_EQ(direct->SetShapeDirect(
                Path(CLSID_PolygonGeometry, {{0, 10}, {10, 10}, {10, 0}, {0, 0}, {0, 10}}).Get()),
            S_OK);
  ASSERT_EQ(polygon->PutValue(kCode, Variant(int32_t(31))), S_OK);
  ASSERT_EQ(polygon->Store(), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(StoredValue(label_.Get(), first, kCode), 31);
  EXPECT_EQ(StoredValue(label_.Get(), second, kCode), 31);

  // The boundary leaves the second label: it is detached and dropped from the list.
  ASSERT_EQ(direct->SetShapeDirect(Square(0, 0, 5).Get()), S_OK);
  ASSERT_EQ(polygon->Store(), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(Ids(topo.Get()), (std::vector<LONG>{first}));
  EXPECT_EQ(StoredValue(label_.Get(), second, kPolygonId), 0);

  // ... and when it leaves every label, a new one is made inside.
  ASSERT_EQ(direct->SetShapeDirect(Square(20, 20, 5).Get()), S_OK);
  ASSERT_EQ(polygon->Store(), S_OK) << Utf16ToUtf8(PendingError());
  auto ids = Ids(topo.Get());
  ASSERT_EQ(ids.size(), 1u);
  EXPECT_NE(ids[0], first);
  EXPECT_EQ(StoredValue(label_.Get(), first, kPolygonId), 0);
  EXPECT_EQ(StoredValue(label_.Get(), ids[0], kPolygonId), OidOf(polygon.Get()));
}

TEST_F(TopoLabelPolygonTest, UnchangedPolygonReportsAListedLabelOfAnotherPolygon) {
  auto west = StoredPolygon(Square(0, 0, 10).Get(), u"west", 11);
  auto east = StoredPolygon(Square(20, 0, 10).Get(), u"east", 22);
  const LONG own = OidOf(StoredLabel(5, 5, OidOf(west.Get())).Get());
  const LONG stranger = OidOf(StoredLabel(25, 5, OidOf(east.Get())).Get());
  auto polygon = Fetch(polygon_.Get(), OidOf(west.Get()));
  const LONG ids[] = {own, stranger};
  ASSERT_EQ(As<ITopoPolygonFeature>(polygon)->SetLabelIds(ids, 2), S_OK);
  ASSERT_EQ(polygon->PutValue(kCode, Variant(int32_t(5))), S_OK);
  EXPECT_EQ(polygon->Store(), kCoverageCorrupt);
  EXPECT_EQ(PendingError(), u"Tessary Coverage is corupted.  Try rebuilding it.");
  EXPECT_EQ(StoredValue(label_.Get(), own, kCode), 5);  // the labels before it are updated
  EXPECT_EQ(StoredValue(label_.Get(), stranger, kCode), 0);
}

TEST_F(TopoLabelPolygonTest, DeletedPolygonHandsItsLabelsToThePolygonNowContainingThem) {
  auto small = StoredPolygon(Square(0, 0, 10).Get(), u"small", 1);
  auto large = StoredPolygon(Square(0, 0, 30).Get(), u"large", 2);
  auto lonely = StoredPolygon(Square(50, 0, 10).Get(), u"lonely", 3);
  const LONG inBoth = OidOf(StoredLabel(5, 5, OidOf(small.Get())).Get());
  const LONG inLonely = OidOf(StoredLabel(55, 5, OidOf(lonely.Get())).Get());
  ASSERT_EQ(As<ITopoFeature>(small)->DeleteFeature(), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_FALSE(Fetch(polygon_.Get(), OidOf(small.Get())));
  EXPECT_EQ(StoredValue(label_.Get(), inBoth, kPolygonId), OidOf(large.Get()));
  EXPECT_EQ(StoredValue(label_.Get(), inBoth, kCode), 2);
  ASSERT_EQ(As<ITopoFeature>(lonely)->DeleteFeature(), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_FALSE(Fetch(label_.Get(), inLonely));  // no polygon contains it any more
}

// What labels and polygons answer themselves, forward and refuse, under the coverage feature's
// identity.
TEST_F(TopoLabelPolygonTest, LabelsForwardShapeEditsAndPolygonsRefuseThem) {
  auto west = StoredPolygon(Square(0, 0, 10).Get(), u"west", 11);
  auto label = Fetch(label_.Get(), OidOf(StoredLabel(5, 5, OidOf(west.Get())).Get()));
  auto polygon = Fetch(polygon_.Get(), OidOf(west.Get()));
  InterfacePtr<IUnknown> direct;
  EXPECT_EQ(label->QueryInterface(IID_ITopoDirectShape, reinterpret_cast<void**>(direct.Reset())), E_NOINTERFACE);
  EXPECT_EQ(label->QueryInterface(IID_ITopoFeature, reinterpret_cast<void**>(direct.Reset())), E_NOINTERFACE);
  EXPECT_EQ(As<IUnknown>(As<ITopoLabelFeature>(label)).Get(), As<IUnknown>(label).Get());
  EXPECT_EQ(As<IUnknown>(As<ITopoPolygonFeature>(polygon)).Get(), As<IUnknown>(polygon).Get());
  EXPECT_EQ(label->SetShape(Point(6, 6).Get()), S_OK);  // judged when stored

  auto set = Create<IObjectSet>(CLSID_ObjectSet);
  ASSERT_EQ(set->Add(polygon.Get()), S_OK);
  auto edits = As<IFeatureShapeEdits>(polygon);
  InterfacePtr<IUnknown> removed(As<IUnknown>(polygon));
  const HRESULT refusals[] = {
      polygon->Delete(),
      polygon->SetShape(Square(1, 1, 5).Get()),
      polygon->PutValue(1, Variant(static_cast<IUnknown*>(Square(1, 1, 5).Get()))),
      edits->DeleteObjectSet(set.Get()),
      edits->MoveObjectSet(set.Get(), Line({{0, 0}, {1, 1}}).Get()),
      edits->RemoveFromObjectSet(set.Get(), nullptr, removed.Reset()),
  };
  for (HRESULT hr : refusals) EXPECT_EQ(hr, kFeatureMutuallyExclusive);
  EXPECT_TRUE(Fetch(polygon_.Get(), OidOf(west.Get())));
}

// A shape of two exterior rings is not stored and not reported; StoreNewLabel gives the polygon one
// new label; StoreWithHint searches the labels around the hint when the polygon moved.
TEST_F(TopoLabelPolygonTest, PolygonStoresOfManyRingsANewLabelAndAHint) {
  auto west = StoredPolygon(Square(0, 0, 10).Get(), u"west", 11);
  const LONG westOid = OidOf(west.Get());
  auto polygon = Fetch(polygon_.Get(), westOid);
  auto rings = Square(0, 0, 10);
  ASSERT_EQ(As<IGeometryParts>(rings)->AddPart(Square(20, 20, 5).Get()), S_OK);
  ASSERT_EQ(As<ITopoDirectShape>(polygon)->SetShapeDirect(rings.Get()), S_OK);
  ASSERT_EQ(polygon->PutValue(kCode, Variant(int32_t(5))), S_OK);
  EXPECT_EQ(polygon->Store(), kInvalidTopologyShape);
  EXPECT_EQ(PendingError(), u"");
  EXPECT_EQ(StoredValue(polygon_.Get(), westOid, kCode), 11);

  polygon = Fetch(polygon_.Get(), westOid);
  auto topo = As<ITopoPolygonFeature>(polygon);
  ASSERT_EQ(topo->StoreNewLabel(), S_OK) << Utf16ToUtf8(PendingError());
  auto made = Ids(topo.Get());
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(StoredValue(label_.Get(), made[0], kPolygonId), westOid);
  EXPECT_EQ(StoredValue(label_.Get(), made[0], kCode), 11);

  // Grown over two free labels; the hint covers only the first.
  const LONG near = OidOf(StoredLabel(12, 2, 0).Get());
  const LONG far = OidOf(StoredLabel(18, 8, 0).Get());
  ASSERT_EQ(As<ITopoDirectShape>(polygon)->SetShapeDirect(Square(0, 0, 20).Get()), S_OK);
  ASSERT_EQ(topo->StoreWithHint(Square(11, 1, 2).Get()), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(StoredValue(label_.Get(), near, kPolygonId), westOid);
  EXPECT_EQ(StoredValue(label_.Get(), far, kPolygonId), 0);
  auto ids = Ids(topo.Get());
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<LONG>{made[0], near}));
}

TEST_F(TopoLabelPolygonTest, LabelIdListAndItsEnumerator) {
  InterfacePtr<IFeatureRow> polygon, other;
  ASSERT_EQ(polygon_->CreateFeature(polygon.Reset()), S_OK);
  ASSERT_EQ(polygon_->CreateFeature(other.Reset()), S_OK);
  auto list = As<ITopoPolygonFeature>(polygon);
  auto otherList = As<ITopoPolygonFeature>(other);
  InterfacePtr<IObjectIdEnumerator> ids;
  EXPECT_EQ(list->GetLabelIds(ids.Reset()), S_FALSE);
  EXPECT_FALSE(ids);
  EXPECT_EQ(list->GetLabelIds(nullptr), E_POINTER);
  EXPECT_EQ(list->GetLabelIdCount(nullptr), E_POINTER);
  EXPECT_EQ(list->SetLabelIds(nullptr, 1), E_POINTER);
  EXPECT_EQ(list->RemoveLabelId(3), E_FAIL);
  for (LONG id = 1; id <= 11; ++id) EXPECT_EQ(list->AddLabelId(id), S_OK);
  EXPECT_EQ(list->AddLabelId(4), S_OK);
  LONG count = 0;
  EXPECT_EQ(list->GetLabelIdCount(&count), S_OK);
  EXPECT_EQ(count, 11);
  EXPECT_EQ(list->RemoveLabelId(4), S_OK);
  EXPECT_EQ(list->RemoveLabelId(4), E_FAIL);
  const LONG three[] = {7, 3, 9};
  EXPECT_EQ(list->SetLabelIds(three, 3), S_OK);
  ASSERT_EQ(list->GetLabelIds(ids.Reset()), S_OK);
  LONG id = 0;
  for (LONG expected : three) {
    EXPECT_EQ(ids->Next(&id), S_OK);
    EXPECT_EQ(id, expected);
  }
  EXPECT_EQ(ids->Next(&id), S_FALSE);
  EXPECT_EQ(ids->Next(nullptr), E_POINTER);
  EXPECT_EQ(ids->Reset(), S_OK);
  EXPECT_EQ(ids->Next(&id), S_OK);
  EXPECT_EQ(id, 7);
  EXPECT_EQ(list->AddLabelId(12), S_OK);  // the enumerator walks a copy
  EXPECT_EQ(Ids(list.Get()), (std::vector<LONG>{7, 3, 9, 12}));

  EXPECT_EQ(otherList->CopyLabelIds(list.Get()), S_OK);
  EXPECT_EQ(Ids(otherList.Get()), (std::vector<LONG>{7, 3, 9, 12}));
  EXPECT_EQ(list->SetLabelIds(three, 0), S_OK);
  EXPECT_EQ(otherList->CopyLabelIds(list.Get()), E_FAIL);
  EXPECT_EQ(otherList->GetLabelIdCount(&count), S_OK);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(otherList->GetLabelIds(ids.Reset()), S_FALSE);
  EXPECT_EQ(otherList->CopyLabelIds(nullptr), E_POINTER);
}

}  // namespace
}  // namespace sqlite_test
