// Deleting, moving and rotating sets of features of two real polygon classes of a geodatabase file,
// and composite parts following their origin. Features are made by class ID and bound to a class
// dressed with a shape observer (DressedClass); what each class writes is logged by SQLite triggers
// made through a plain connection, so an object written twice shows.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "classes/object_class_base.h"
#include "com/class_ids.h"
#include "dressed_class.h"
#include "geometry/curves.h"
#include "geometry/points.h"
#include "interfaces/classes.h"
#include "interfaces/relationships.h"
#include "rows/row_object.h"
#include "test_support/provider_relationship_class.h"
#include "test_support/row_forwarder.h"
#include "test_support/sqlite_fixture.h"
#include "wendle/object_set.h"

namespace rows_test {
namespace {

using namespace sqlite_test;

constexpr LONG kDressedShape = 1;

InterfacePtr<IImportedGeometry> Box(double xMin, double yMin, double xMax, double yMax) {
  auto ring = Create<IPointSequence>(CLSID_PolygonGeometry);
  for (auto [x, y] : {std::pair{xMin, yMin}, {xMin, yMax}, {xMax, yMax}, {xMax, yMin}, {xMin, yMin}})
    EXPECT_EQ(ring->AddPoint(As<IPointCoords>(Point(x, y)).Get()), S_OK);
  return As<IImportedGeometry>(ring);
}

// The two-point line from (0, 0) to (dx, dy): a move's offset.
InterfacePtr<IImportedGeometry> Offset(double dx, double dy) {
  auto line = Create<ILineConstruction>(CLSID_ExternalSingletonClass);
  EXPECT_EQ(line->ConstructFromPoints(As<IPointCoords>(Point(0, 0)).Get(), As<IPointCoords>(Point(dx, dy)).Get()),
            S_OK);
  return As<IImportedGeometry>(line);
}

// "xmin ymin xmax ymax" of a shape, rounded.
std::string BoxText(IImportedGeometry* shape) {
  WKSEnvelope box;
  EXPECT_EQ(shape->QueryWKSEnvelope(&box), S_OK);
  return std::to_string(std::lround(box.XMin)) + " " + std::to_string(std::lround(box.YMin)) + " " +
         std::to_string(std::lround(box.XMax)) + " " + std::to_string(std::lround(box.YMax));
}

std::string ShapeText(IUnknown* feature) {
  InterfacePtr<IImportedGeometry> shape;
  EXPECT_EQ(As<IFeatureRow>(feature)->Shape(shape.Reset()), S_OK);
  return BoxText(shape.Get());
}

InterfacePtr<IObjectSet> SetOf(std::initializer_list<IUnknown*> members) {
  auto set = Create<IObjectSet>(CLSID_ObjectSet);
  for (IUnknown* member : members) EXPECT_EQ(set->Add(member), S_OK);
  return set;
}

LONG CountOf(IObjectSet* set) {
  LONG count = -1;
  EXPECT_EQ(set->Count(&count), S_OK);
  return count;
}

// A member of a class whose set edits fail before removing anything from the set (the class of
// the row it wraps); it counts the calls.
class FailingMember final
    : public test_support::RowForwarder<ComObject<Via<IRowValues, IStoredRow>, IStoredRow, IFeatureShapeEdits,
                                                  Via<IFeatureEditActions, IFeatureShapeEdits>>> {
 public:
  explicit FailingMember(IStoredRow* row) : RowForwarder(row) {}
  HRESULT DeleteObjectSet(IObjectSet*) override { return Fail(); }
  HRESULT RemoveFromObjectSet(IObjectSet*, IUnknown*, IUnknown**) override { return Fail(); }
  HRESULT MoveObjectSet(IObjectSet*, IImportedGeometry*) override { return Fail(); }
  HRESULT RotateObjectSet(IObjectSet*, IPointCoords*, double) override { return Fail(); }
  HRESULT Split(IImportedGeometry*, IObjectSet**) override { return Fail(); }
  HRESULT CopyValuesInto(IUnknown*) override { return Fail(); }
  int calls = 0;

 private:
  HRESULT Fail() {
    ++calls;
    return E_ACCESSDENIED;
  }
};

class RowObjectSetEditsTest : public SqliteTest {
 protected:
  struct DressedPair {
    InterfacePtr<IRowTable> real;
    InterfacePtr<DressedClass> dressed;
    InterfacePtr<RecordingObserver> observer;
  };

  // A polygon class `name` (OBJECTID, SHAPE, SHAPE_Area, SHAPE_Length) dressed with an observer; its
  // updates and deletions logged into WRITES as "<name> update|delete <oid>".
  DressedPair NewClass(const char16_t* name, LONG geometryType = kGeometryPolygon) {
    InterfacePtr<IGeometryClass> made;
    EXPECT_EQ(Access()->CreateFeatureClass(BString(name),
                                           MakeFields({{u"OBJECTID", kFieldTypeOID},
                                                       {u"SHAPE", kFieldTypeGeometry, 0, true, nullptr, geometryType},
                                                       {u"SHAPE_Area", kFieldTypeDouble},
                                                       {u"SHAPE_Length", kFieldTypeDouble}})
                                               .Get(),
                                           nullptr, nullptr, 1, BString(u"SHAPE"), nullptr, made.Reset()),
              S_OK)
        << Utf16ToUtf8(PendingError());
    DressedPair pair{As<IRowTable>(made), nullptr, nullptr};
    pair.dressed.Attach(NewComObject<DressedClass>(pair.real.Get()));
    pair.observer.Attach(NewComObject<RecordingObserver>());
    pair.dressed->observer_ = InterfacePtr<IUnknown>(static_cast<IShapeObserver*>(pair.observer.Get()));
    const std::string table = Utf16ToUtf8(name);
    PlainConnection plain(path_);
    plain.Rows("CREATE TABLE IF NOT EXISTS WRITES (WHAT TEXT)");
    for (const char* event : {"update", "delete"})
      plain.Rows("CREATE TRIGGER log_" + std::string(event) + "_" + table + " AFTER " + event + " ON " + table +
                 " BEGIN INSERT INTO WRITES VALUES ('" + table + " " + event + " ' || OLD.OBJECTID); END");
    return pair;
  }

  // A stored Feature of `featureClass` with `shape`, bound to `table` (the class or a dressing).
  static InterfacePtr<IFeatureRow> StoredFeature(IRowTable* featureClass, IRowTable* table, IImportedGeometry* shape) {
    auto feature = Create<IFeatureRow>(CLSID_Feature);
    EXPECT_EQ(dynamic_cast<ObjectClassBase&>(*featureClass).InitRowValueCells(feature.Get()), S_OK);
    InterfacePtr<IFieldList> fields;
    EXPECT_EQ(featureClass->Fields(fields.Reset()), S_OK);
    EXPECT_EQ(As<IRowSetup>(feature)->BindRow(table, -1, nullptr, fields.Get()), S_OK);
    EXPECT_EQ(As<IRowShapeBinding>(feature)->BindShapeField(kDressedShape, 0), S_OK);
    const LONG oid = Insert(featureClass, {Variant(), Variant(), Variant(), Variant()});
    EXPECT_EQ(As<IRowDirectValues>(feature)->SetObjectID(oid), S_OK);
    EXPECT_EQ(feature->SetShape(shape), S_OK);
    EXPECT_EQ(feature->Store(), S_OK) << Utf16ToUtf8(PendingError());
    return feature;
  }
  static InterfacePtr<IFeatureRow> StoredFeature(const DressedPair& pair, IImportedGeometry* shape) {
    return StoredFeature(pair.real.Get(), pair.dressed.Get(), shape);
  }

  // The writes logged since the last call, in order.
  std::vector<std::string> Writes() {
    PlainConnection plain(path_);
    auto writes = plain.Rows("SELECT WHAT FROM WRITES ORDER BY rowid");
    plain.Rows("DELETE FROM WRITES");
    return writes;
  }

  // The stored shapes of `featureClass` by object ID, as BoxText.
  static std::vector<std::string> StoredShapes(IRowTable* featureClass) {
    std::vector<std::string> shapes;
    InterfacePtr<IRowCursor> cursor;
    EXPECT_EQ(featureClass->Search(nullptr, VARIANT_FALSE, cursor.Reset()), S_OK);
    InterfacePtr<IStoredRow> row;
    while (cursor->NextRow(row.Reset()) == S_OK) shapes.push_back(ShapeText(row.Get()));
    return shapes;
  }
};

// A move or a rotation of a set of two classes' features started by one of them: every feature is
// written once and stored with its new shape, the observer of its class sees each shape before and
// after, and the set is emptied.
TEST_F(RowObjectSetEditsTest, MoveAndRotateReachEachObjectOnce) {
  const struct {
    const char* what;
    bool rotate;
    std::vector<std::string> parcels, lots;  // stored shapes afterwards
  } cases[] = {
      {"move", false, {"10 0 11 1", "12 0 13 1"}, {"10 5 11 6", "12 5 13 6"}},
      {"rotate", true, {"-1 0 0 1", "-1 2 0 3"}, {"-6 0 -5 1", "-6 2 -5 3"}},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.what);
    const std::u16string suffix = test.rotate ? u"R" : u"M";
    auto parcels = NewClass((u"PARCELS" + suffix).c_str());
    auto lots = NewClass((u"LOTS" + suffix).c_str());
    auto p1 = StoredFeature(parcels, Box(0, 0, 1, 1).Get());
    auto p2 = StoredFeature(parcels, Box(2, 0, 3, 1).Get());
    auto l1 = StoredFeature(lots, Box(0, 5, 1, 6).Get());
    auto l2 = StoredFeature(lots, Box(2, 5, 3, 6).Get());
    Writes();
    parcels.observer->seen.clear();
    lots.observer->seen.clear();
    auto set = SetOf({p1.Get(), l1.Get(), p2.Get(), l2.Get()});
    auto edits = As<IFeatureShapeEdits>(p1);
    ASSERT_EQ(test.rotate ? edits->RotateObjectSet(set.Get(), As<IPointCoords>(Point(0, 0)).Get(), std::numbers::pi / 2)
                          : edits->MoveObjectSet(set.Get(), Offset(10, 0).Get()),
              S_OK)
        << Utf16ToUtf8(PendingError());
    EXPECT_EQ(CountOf(set.Get()), 0);
    const std::string p = "PARCELS" + std::string(test.rotate ? "R" : "M"), l = "LOTS" + std::string(test.rotate ? "R" : "M");
    EXPECT_EQ(Writes(), (std::vector<std::string>{p + " update 1", p + " update 2", l + " update 1", l + " update 2"}));
    EXPECT_EQ(StoredShapes(parcels.real.Get()), test.parcels);
    EXPECT_EQ(StoredShapes(lots.real.Get()), test.lots);
    // Each shape before and after the edit, and once more when the feature takes it (SetShape).
    EXPECT_EQ(parcels.observer->seen, (std::vector<std::string>{"0 0 1 1", test.parcels[0], test.parcels[0], "2 0 3 1",
                                                                test.parcels[1], test.parcels[1]}));
    EXPECT_EQ(lots.observer->seen,
              (std::vector<std::string>{"0 5 1 6", test.lots[0], test.lots[0], "2 5 3 6", test.lots[1], test.lots[1]}));
  }
}

// Deleting a set of two classes' features through the class's one-by-one deletion: each member's
// own class deletes its batch, each row once.
TEST_F(RowObjectSetEditsTest, DeleteReachesEachObjectOnce) {
  auto parcels = NewClass(u"PARCELS");
  auto lots = NewClass(u"LOTS");
  auto p1 = StoredFeature(parcels, Box(0, 0, 1, 1).Get());
  auto l1 = StoredFeature(lots, Box(0, 5, 1, 6).Get());
  auto p2 = StoredFeature(parcels, Box(2, 0, 3, 1).Get());
  auto l2 = StoredFeature(lots, Box(2, 5, 3, 6).Get());
  Writes();
  // The row's own deletion takes its class's members only.
  auto set = SetOf({p1.Get(), l1.Get(), p2.Get(), l2.Get()});
  ASSERT_EQ(As<IFeatureEditActions>(p1)->DeleteObjectSet(set.Get()), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(CountOf(set.Get()), 2);
  EXPECT_EQ(Writes(), (std::vector<std::string>{"PARCELS delete 1", "PARCELS delete 2"}));
  // The class's walk hands the rest to the other class's first member.
  ASSERT_EQ(As<IClassSetOperations>(parcels.real)->DeleteObjectsOneByOne(set.Get()), S_OK)
      << Utf16ToUtf8(PendingError());
  EXPECT_EQ(CountOf(set.Get()), 0);
  EXPECT_EQ(Writes(), (std::vector<std::string>{"LOTS delete 1", "LOTS delete 2"}));
  for (IFeatureRow* feature : {p1.Get(), p2.Get(), l1.Get(), l2.Get()}) {
    VARIANT_BOOL deleted = VARIANT_FALSE;
    EXPECT_EQ(As<IRowSetup>(feature)->IsDeleted(&deleted), S_OK);
    EXPECT_TRUE(deleted);
  }
}

// A class whose members fail before leaving the set is asked once, through its first member; its
// failure is passed on and ends the walk (the class after it is not reached).
TEST_F(RowObjectSetEditsTest, AFailingClassIsAskedOnceAndItsFailurePassedOn) {
  auto parcels = NewClass(u"PARCELS");
  auto lots = NewClass(u"LOTS");
  auto roads = NewClass(u"ROADS");
  auto p1 = StoredFeature(parcels, Box(0, 0, 1, 1).Get());
  auto r1 = StoredFeature(roads, Box(0, 9, 1, 10).Get());
  InterfacePtr<FailingMember> failing[2];
  for (auto& member : failing) {
    member.Attach(NewComObject<FailingMember>(As<IStoredRow>(StoredFeature(lots, Box(0, 5, 1, 6).Get())).Get()));
  }
  const auto asMember = [](const InterfacePtr<FailingMember>& member) {
    return static_cast<IUnknown*>(static_cast<IStoredRow*>(member.Get()));
  };
  Writes();
  for (bool rotate : {false, true}) {
    SCOPED_TRACE(rotate ? "rotate" : "move");
    for (auto& member : failing) member->calls = 0;
    auto set = SetOf({p1.Get(), asMember(failing[0]), asMember(failing[1]), r1.Get()});
    auto edits = As<IFeatureShapeEdits>(p1);
    EXPECT_EQ(rotate ? edits->RotateObjectSet(set.Get(), As<IPointCoords>(Point(0, 0)).Get(), 1.0)
                     : edits->MoveObjectSet(set.Get(), Offset(10, 0).Get()),
              E_FAIL);
    EXPECT_EQ(failing[0]->calls, 1);
    EXPECT_EQ(failing[1]->calls, 0);
    EXPECT_EQ(CountOf(set.Get()), 3) << "the failing class's members and the class after it stay";
    // The forwarding itself passes the failure on unchanged.
    auto support = As<IFeatureSupport>(p1);
    EXPECT_EQ(rotate ? support->ForwardRotate(set.Get(), As<IPointCoords>(Point(0, 0)).Get(), 1.0, VARIANT_FALSE)
                     : support->ForwardMove(set.Get(), Offset(10, 0).Get(), VARIANT_FALSE),
              E_ACCESSDENIED);
    EXPECT_EQ(failing[0]->calls, 2);
    EXPECT_EQ(failing[1]->calls, 0);
  }
  EXPECT_EQ(ShapeText(r1.Get()), "0 9 1 10") << "the class after the failure is not reached";
  EXPECT_EQ(StoredShapes(roads.real.Get()), std::vector<std::string>{"0 9 1 10"});
}

// A part of a composite relationship class follows its origin when the origin moves, rotates or
// changes its point shape; a part of a plain class, or of a class whose parts are another class's,
// stays.
TEST_F(RowObjectSetEditsTest, CompositePartsFollowTheirOrigin) {
  auto sites = NewClass(u"SITES", kGeometryPoint);
  auto parts = NewClass(u"PARTS");
  auto others = NewClass(u"OTHERS");
  auto site = StoredFeature(sites.real.Get(), sites.real.Get(), Point(0, 0).Get());
  const struct {
    const char* what;
    bool composite;
    bool ownParts;  // the relationship class's destination is the part's class
    int notice;     // 0 moved, 1 rotated, 2 changed
    std::string after;
  } cases[] = {
      {"moved", true, true, 0, "10 0 11 1"},
      {"rotated", true, true, 1, "-1 0 0 1"},
      {"changed", true, true, 2, "3 4 4 5"},
      {"moved, plain class", false, true, 0, "0 0 1 1"},
      {"changed, plain class", false, true, 2, "0 0 1 1"},
      {"moved, another class's parts", true, false, 0, "0 0 1 1"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.what);
    auto part = StoredFeature(parts.real.Get(), parts.real.Get(), Box(0, 0, 1, 1).Get());
    auto relationshipClass = test_support::ProviderRelationshipClass::Create(
        As<IObjectClassSchema>(sites.real).Get(),
        As<IObjectClassSchema>(test.ownParts ? parts.real : others.real).Get(), 7);
    test_support::ProviderRelationshipClass::Of(relationshipClass.Get()).composite =
        test.composite ? VARIANT_TRUE : VARIANT_FALSE;
    auto notify = As<IRelatedObjectNotify>(part);
    auto source = As<IObjectRow>(site);
    if (test.notice == 0) {
      EXPECT_EQ(notify->RelatedObjectMoved(relationshipClass.Get(), source.Get(), Offset(10, 0).Get()), S_OK);
    } else if (test.notice == 1) {
      EXPECT_EQ(notify->RelatedObjectRotated(relationshipClass.Get(), source.Get(),
                                             As<IPointCoords>(Point(0, 0)).Get(), std::numbers::pi / 2),
                S_OK);
    } else {
      ASSERT_EQ(As<IBaselineValueControl>(site)->KeepAllBaselineValues(VARIANT_FALSE), S_OK);
      ASSERT_EQ(site->SetShape(Point(3, 4).Get()), S_OK);
      EXPECT_EQ(notify->RelatedObjectChanged(relationshipClass.Get(), source.Get()), S_OK)
          << Utf16ToUtf8(PendingError());
      ASSERT_EQ(site->SetShape(Point(0, 0).Get()), S_OK);
      ASSERT_EQ(site->Store(), S_OK);
    }
    EXPECT_EQ(ShapeText(part.Get()), test.after);
    LONG oid = -1;
    ASSERT_EQ(part->OID(&oid), S_OK);
    EXPECT_EQ(StoredShapes(parts.real.Get()).back(), test.after) << "the part is stored";
  }
}

}  // namespace
}  // namespace rows_test
