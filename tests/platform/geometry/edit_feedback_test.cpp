// The editing platform's move items (edit_items.cpp) and their set (edited_feature_set.cpp): made by
// class ID, they keep what their setup gives, refuse what cannot describe a move, and the set hands
// its items to a client in the order added.
#include <functional>
#include <vector>

#include "geometry/affine_transformation.h"
#include "geometry/edit_feedback.h"
#include "geometry_fixture.h"
#include "ole/stream.h"
#include "wendle/object_set.h"

namespace geometry_test {
namespace edit_feedback_test {

// The COM identity of `object` (no reference kept).
IUnknown* EditIdentityOf(IUnknown* object) {
  auto unknown = As<IUnknown>(object);
  return unknown.get();
}

// The geometry and the motion an item holds, as identities; null where it holds none.
struct Held {
  IUnknown* geometry;
  IUnknown* motion;
};
Held HeldBy(IEditItem* item) {
  IImportedGeometry* geometry = nullptr;
  IUnknown* motion = nullptr;
  EXPECT_TRUE(SUCCEEDED(item->Geometry(&geometry)));
  EXPECT_TRUE(SUCCEEDED(item->Motion(&motion)));
  ole::HeldRef<IImportedGeometry> heldGeometry(geometry);
  ole::HeldRef<IUnknown> heldMotion(motion);
  return {geometry ? EditIdentityOf(geometry) : nullptr, motion ? EditIdentityOf(motion) : nullptr};
}

ole::HeldRef<IUnknown> MoveTransformation(double dx, double dy) {
  auto transformation = Create<IAffineTransformation>(CLSID_ImportedGeometryHelper);
  EXPECT_EQ(transformation->Translate(dx, dy), S_OK);
  return As<IUnknown>(transformation.get());
}

using MakeObject = std::function<ole::HeldRef<IUnknown>()>;

// Every item, with the geometries and motions its callers give it: each item is set up twice, and
// answers the second setup's objects themselves (not copies), which outlive the caller's references.
TEST(EditItems, KeepWhatTheirSetupGives) {
  const MakeObject curve = [] { return As<IUnknown>(Line({{{0, 0}, {1, 1}, {2, 0}}}).get()); };
  const MakeObject path = [] { return As<IUnknown>(MakePath({{5, 5}, {6, 5}}).get()); };
  const MakeObject segment = [] { return As<IUnknown>(Segment({0, 0}, {3, 4}).get()); };
  const MakeObject point = [] { return As<IUnknown>(MakePoint(7, 7).get()); };
  const MakeObject transformation = [] { return MoveTransformation(2, 3); };
  const struct {
    const char* name;
    CLSID clsid;
    MakeObject geometry;
    MakeObject motion;
  } cases[] = {
      {"rigid curve by a move line", CLSID_FeatureGeometryPair, curve, segment},
      {"rigid path by a transformation", CLSID_FeatureGeometryPair, path, transformation},
      {"stretched path by a move line", CLSID_GeometryEditHelper, path, segment},
      {"stretched segment to a moving point", CLSID_GeometryEditHelper, segment, point},
      {"stretched curve by a transformation", CLSID_GeometryEditHelper, curve, transformation},
      {"junction shape by a move line", CLSID_ShapeMoveItem, point, segment},
      {"polygon by a transformation", CLSID_ShapeMoveItem, [] { return As<IUnknown>(MakeBox(0, 0, 1, 1).get()); },
       transformation},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto item = Create<IEditItem>(c.clsid);
    ASSERT_TRUE(item);
    IImportedGeometry* noGeometry = nullptr;
    IUnknown* noMotion = nullptr;
    EXPECT_EQ(item->Geometry(&noGeometry), S_FALSE);
    EXPECT_EQ(item->Motion(&noMotion), S_FALSE);
    EXPECT_EQ(noGeometry, nullptr);
    EXPECT_EQ(noMotion, nullptr);

    ASSERT_EQ(item->Setup(c.geometry().get(), c.motion().get()), S_OK);
    IUnknown* geometry = nullptr;
    IUnknown* motion = nullptr;
    {
      auto secondGeometry = c.geometry(), secondMotion = c.motion();
      ASSERT_EQ(item->Setup(secondGeometry.get(), secondMotion.get()), S_OK);
      geometry = EditIdentityOf(secondGeometry.get());
      motion = EditIdentityOf(secondMotion.get());
    }
    Held held = HeldBy(item.get());
    EXPECT_EQ(held.geometry, geometry);
    EXPECT_EQ(held.motion, motion);
    CLSID clsid{};
    EXPECT_EQ(As<IPersist>(item.get())->GetClassID(&clsid), S_OK);
    EXPECT_EQ(clsid, c.clsid);
    EXPECT_EQ(Answers(item.get(), IID_IEditAnchor), c.clsid == CLSID_GeometryEditHelper);
    EXPECT_EQ(item->Geometry(nullptr), E_POINTER);
    EXPECT_EQ(item->Motion(nullptr), E_POINTER);
  }
}

// What cannot be an item's geometry or motion is refused, and the item keeps its earlier setup.
TEST(EditItems, RefuseWhatCannotDescribeAMove) {
  const MakeObject line = [] { return As<IUnknown>(Line({{{0, 0}, {1, 1}}}).get()); };
  const MakeObject segment = [] { return As<IUnknown>(Segment({0, 0}, {3, 4}).get()); };
  const MakeObject point = [] { return As<IUnknown>(MakePoint(1, 1).get()); };
  const MakeObject polygon = [] { return As<IUnknown>(MakeBox(0, 0, 1, 1).get()); };
  const MakeObject objectSet = [] { return Create<IUnknown>(CLSID_ObjectSet); };
  const MakeObject none = [] { return ole::HeldRef<IUnknown>(); };
  const struct {
    const char* name;
    CLSID clsid;
    MakeObject geometry;
    MakeObject motion;
    HRESULT answer;
  } cases[] = {
      {"a rigid pair of a point", CLSID_FeatureGeometryPair, point, segment, E_INVALIDARG},
      {"a stretched polygon", CLSID_GeometryEditHelper, polygon, segment, E_INVALIDARG},
      {"a geometry of no geometry kind", CLSID_ShapeMoveItem, objectSet, segment, E_INVALIDARG},
      {"a motion that is neither geometry nor transformation", CLSID_FeatureGeometryPair, line, objectSet,
       E_INVALIDARG},
      {"no geometry", CLSID_ShapeMoveItem, none, segment, E_POINTER},
      {"no motion", CLSID_GeometryEditHelper, line, none, E_POINTER},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto item = Create<IEditItem>(c.clsid);
    auto first = line(), firstMotion = segment();
    ASSERT_EQ(item->Setup(first.get(), firstMotion.get()), S_OK);
    EXPECT_EQ(item->Setup(c.geometry().get(), c.motion().get()), c.answer);
    Held held = HeldBy(item.get());
    EXPECT_EQ(held.geometry, EditIdentityOf(first.get()));
    EXPECT_EQ(held.motion, EditIdentityOf(firstMotion.get()));
  }
}

// The stretch helper's anchor: none until set, then the point given, the latest one kept.
TEST(EditItems, StretchHelperKeepsItsAnchor) {
  auto anchor = Create<IEditAnchor>(CLSID_GeometryEditHelper);
  IPointCoords* held = nullptr;
  EXPECT_EQ(anchor->Anchor(&held), S_FALSE);
  EXPECT_EQ(held, nullptr);
  EXPECT_EQ(anchor->SetAnchor(PointCoordsAt(1, 2).get()), S_OK);
  auto fixed = PointCoordsAt(3, 4);
  EXPECT_EQ(anchor->SetAnchor(fixed.get()), S_OK);
  EXPECT_EQ(anchor->SetAnchor(nullptr), E_POINTER);
  ASSERT_EQ(anchor->Anchor(&held), S_OK);
  ole::HeldRef<IPointCoords> answered(held);
  EXPECT_EQ(held, fixed.get());
  EXPECT_EQ(CoordsOf(held).x, 3);
  EXPECT_EQ(anchor->Anchor(nullptr), E_POINTER);
}

// Items added through IObjectSet reach the client through IEditFeedback in the order added; a reset
// through either interface starts the one walk again, and the set holds its items.
TEST(EditedFeatureSet, HandsItsItemsToTheClientInOrder) {
  auto set = Create<IObjectSet>(CLSID_EditedFeatureSet);
  ASSERT_TRUE(set);
  auto feedback = As<IEditFeedback>(set.get());
  ASSERT_TRUE(feedback);
  std::vector<IUnknown*> inOrder;
  for (const CLSID& clsid : {CLSID_GeometryEditHelper, CLSID_FeatureGeometryPair, CLSID_ShapeMoveItem}) {
    auto item = Create<IUnknown>(clsid);
    inOrder.push_back(EditIdentityOf(item.get()));
    ASSERT_EQ(set->Add(item.get()), S_OK);
  }
  LONG count = 0;
  EXPECT_EQ(set->Count(&count), S_OK);
  EXPECT_EQ(count, 3);

  auto walk = [&](const std::function<HRESULT(IUnknown**)>& next) {
    std::vector<IUnknown*> seen;
    for (;;) {
      IUnknown* item = reinterpret_cast<IUnknown*>(1);
      const HRESULT hr = next(&item);
      ole::HeldRef<IUnknown> held(item);
      if (hr != S_OK) {
        EXPECT_EQ(hr, S_FALSE);
        EXPECT_EQ(item, nullptr);
        return seen;
      }
      seen.push_back(EditIdentityOf(item));
    }
  };
  EXPECT_EQ(walk([&](IUnknown** item) { return feedback->Next(item); }), inOrder);
  EXPECT_EQ(set->Reset(), S_OK);
  IUnknown* first = nullptr;
  ASSERT_EQ(feedback->Next(&first), S_OK);
  ole::HeldRef<IUnknown> heldFirst(first);
  EXPECT_EQ(EditIdentityOf(first), inOrder[0]);
  EXPECT_EQ(feedback->Reset(), S_OK);
  EXPECT_EQ(walk([&](IUnknown** item) { return set->Next(item); }), inOrder);
  EXPECT_EQ(feedback->Next(nullptr), E_POINTER);
  EXPECT_EQ(set->Add(nullptr), E_POINTER);
  EXPECT_EQ(set->RemoveAll(), S_OK);
  EXPECT_EQ(set->Count(&count), S_OK);
  EXPECT_EQ(count, 0);
}

}  // namespace edit_feedback_test
}  // namespace geometry_test
