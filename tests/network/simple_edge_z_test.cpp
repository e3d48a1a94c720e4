// A simple edge with Z values following a moved junction: the moved end keeps the edge's Z. Its own
// network "ZNet" of Z-aware classes in the fixture's dataset (the members of a network share Z).
#include "geometry/awareness.h"
#include "geometry/points.h"
#include "simple_edge_fixture.h"

namespace network_test {
namespace {

// Builds a second network in SetUp, drops and reopens it, links its two member classes, and keeps
// only the network and the class IDs; ZMember looks a class up by ID when the test needs it. The
// test stores a hydrant, makes a pipe starting at it, then calls the pipe's FollowJunctionMove
// directly, once per reshape setting, and reads the Z values back. SetUp must finish before
// ZMember is used, since it goes through zNet_.
class SimpleEdgeZTest : public SimpleEdgeTest {
 protected:
  static constexpr const char16_t* kZNetworkName = u"ZNet";

  void SetUp() override {
    SimpleEdgeTest::SetUp();
    // A fatal assertion in the base SetUp returns only from that function, so without this check
    // the setup would go on with a fixture that is half made.
    if (HasFatalFailure()) return;
    auto hydrants = MakeZClass(u"Hydrants", CLSID_SimpleJunctionFeature, 7, kGeometryPoint);
    auto pipes = MakeZClass(u"Pipes", CLSID_SimpleEdgeFeature, 8, kGeometryPolyline);
    // MakeZClass reports its failures with EXPECT and may hand back null; the setup stops here
    // before a null class is used.
    ASSERT_TRUE(hydrants && pipes);
    InterfacePtr<IGeometricNetworkAccess> zNet;
    ASSERT_EQ(As<IDatasetGeometricNetworks>(dataset_)->CreateNetworkInDataset(BString(kZNetworkName), 1, 0, nullptr, 0,
                                                                              zNet.Reset()),
              S_OK)
        << Utf16ToUtf8(PendingError());
    for (IGeometryClass* member : {hydrants.Get(), pipes.Get()})
      ASSERT_EQ(zNet->AddNetworkClass(member, BString(u"Enabled"), 0, nullptr), S_OK) << Utf16ToUtf8(PendingError());
    // The IDs are read while the class pointers are still held; they are the way back to the
    // classes after the reopen.
    hydrantsId_ = ClassIdOf(hydrants.Get());
    pipesId_ = ClassIdOf(pipes.Get());
    // References taken before the reopen are released first, so that no object of the old session
    // is carried past ReopenNetwork.
    zNet = nullptr;
    hydrants = nullptr;
    pipes = nullptr;
    ReopenNetwork();
    zNet_ = OpenNetworkNamed(kZNetworkName);
    ASSERT_TRUE(zNet_);
    auto maintenance = As<INetworkMaintenance>(zNet_);
    // AttachMembers links only the fixture's own three classes, so the members of this network are
    // linked here, on the reopened objects.
    for (LONG id : {hydrantsId_, pipesId_}) {
      InterfacePtr<IGeometryClass> member;
      ASSERT_EQ(As<IClassContainer>(zNet_)->ClassByID(id, member.Reset()), S_OK);
      ASSERT_EQ(maintenance->AttachNetworkClass(member.Get()), S_OK) << Utf16ToUtf8(PendingError());
    }
  }
  void TearDown() override {
    // The member would otherwise hold its reference until the fixture is destroyed, which comes
    // after the base TearDown has run.
    zNet_ = nullptr;
    SimpleEdgeTest::TearDown();
  }

  // A class of `featureType` in the fixture's dataset whose shape field holds Z, with an "Enabled"
  // small integer.
  InterfacePtr<IGeometryClass> MakeZClass(const char16_t* name, REFCLSID instanceClass, LONG featureType,
                                          LONG geometryType) {
    auto fields = Create<IFieldListEdit>(CLSID_Fields);
    auto id = Create<IFieldDefinitionEdit>(CLSID_Field);
    EXPECT_EQ(id->SetName(BString(u"OBJECTID")), S_OK);
    EXPECT_EQ(id->SetType(kFieldTypeOID), S_OK);
    auto shape = Create<IFieldDefinitionEdit>(CLSID_Field);
    EXPECT_EQ(shape->SetName(BString(u"SHAPE")), S_OK);
    EXPECT_EQ(shape->SetType(kFieldTypeGeometry), S_OK);
    auto geometry = Create<IGeometryDefinitionEdit>(CLSID_GeometryDef);
    EXPECT_EQ(geometry->SetGeometryType(geometryType), S_OK);
    // Set for both the point and the polyline class, so a junction and an edge can belong to the
    // same network.
    EXPECT_EQ(geometry->SetHasZ(VARIANT_TRUE), S_OK);
    EXPECT_EQ(shape->SetGeometryDefinition(geometry.Get()), S_OK);
    EXPECT_EQ(fields->AddField(As<IFieldDefinition>(id).Get()), S_OK);
    EXPECT_EQ(fields->AddField(As<IFieldDefinition>(shape).Get()), S_OK);
    auto enabled = Create<IFieldDefinitionEdit>(CLSID_Field);
    EXPECT_EQ(enabled->SetName(BString(u"Enabled")), S_OK);
    EXPECT_EQ(enabled->SetType(kFieldTypeSmallInteger), S_OK);
    EXPECT_EQ(fields->AddField(As<IFieldDefinition>(enabled).Get()), S_OK);
    InterfacePtr<IGeometryClass> made;
    EXPECT_EQ(dataset_->CreateFeatureClassInDataset(BString(name), fields.Get(), &instanceClass, nullptr, featureType,
                                                    BString(u"SHAPE"), nullptr, made.Reset()),
              S_OK)
        << Utf16ToUtf8(PendingError());
    return made;
  }

  InterfacePtr<IGeometryClass> ZMember(LONG id) {
    InterfacePtr<IGeometryClass> member;
    EXPECT_EQ(As<IClassContainer>(zNet_)->ClassByID(id, member.Reset()), S_OK);
    return member;
  }

  static InterfacePtr<IPointCoords> ZPoint(double x, double y, double z) {
    auto point = Create<IPointCoords>(CLSID_PointGeometry);
    EXPECT_EQ(point->PutCoords(x, y), S_OK);
    EXPECT_EQ(point->SetZ(z), S_OK);
    EXPECT_EQ(As<IZAwareGeometry>(point)->SetZAware(VARIANT_TRUE), S_OK);
    return point;
  }

  InterfacePtr<IGeometricNetworkAccess> zNet_;
  LONG hydrantsId_ = -1;
  LONG pipesId_ = -1;
};

TEST_F(SimpleEdgeZTest, TheMovedEndKeepsTheEdgesZ) {
  StartEditing();
  auto hydrant = NewFeature(ZMember(hydrantsId_).Get(), As<IImportedGeometry>(ZPoint(0, 0, 5)).Get());
  ASSERT_EQ(hydrant->Store(), S_OK) << Utf16ToUtf8(PendingError());
  auto line = Create<IPointSequence>(CLSID_LineGeometry);
  ASSERT_EQ(As<IZAwareGeometry>(line)->SetZAware(VARIANT_TRUE), S_OK);
  // The three Z values differ, so a Z taken from the wrong vertex shows up in the checks.
  for (const auto& [x, y, z] : {std::tuple{0.0, 0.0, 5.0}, {5.0, 5.0, 7.0}, {10.0, 0.0, 9.0}})
    ASSERT_EQ(line->AddPoint(ZPoint(x, y, z).Get()), S_OK);
  auto pipe = NewFeature(ZMember(pipesId_).Get(), As<IImportedGeometry>(line).Get());
  InterfacePtr<IEnumNetworkEID> made;
  ASSERT_EQ(As<INetworkFeatureAccess>(pipe)->CreateElements(made.Reset()), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(As<IRowStorage>(pipe)->StoreNewRow(), S_OK) << Utf16ToUtf8(PendingError());

  for (const VARIANT_BOOL endVerticesOnly : {VARIANT_TRUE, VARIANT_FALSE}) {
    SCOPED_TRACE(endVerticesOnly ? "end vertex only" : "re-fitted");
    ASSERT_EQ(zNet_->SetReshapeSetting(endVerticesOnly), S_OK);
    // The new point's Z of 100 matches no vertex. With end vertices only, the move goes from (0,
    // 0, 5) to (0, -4, 100) and the from vertex must read (0, -4, 5); the second pass uses -6, so
    // a result left from the first cannot pass.
    auto newPoint = ZPoint(0, endVerticesOnly ? -4 : -6, 100);
    ASSERT_EQ(As<IEdgeFeatureAccess>(pipe)->FollowJunctionMove(
                  As<IJunctionFeatureAccess>(hydrant).Get(), As<IImportedGeometry>(ZPoint(0, 0, 5)).Get(),
                  As<IImportedGeometry>(newPoint).Get(), nullptr, nullptr),
              S_OK)
        << Utf16ToUtf8(PendingError());
    InterfacePtr<IImportedGeometry> shape;
    ASSERT_EQ(pipe->Shape(shape.Reset()), S_OK);
    InterfacePtr<IPointCoords> first, last;
    ASSERT_EQ(As<IPointSequence>(shape)->Point(0, first.Reset()), S_OK);
    // Index 2 is the to vertex of the three-point line; its Z of 9 must survive both ways of
    // reshaping.
    ASSERT_EQ(As<IPointSequence>(shape)->Point(2, last.Reset()), S_OK);
    double x = 0, y = 0, z = 0;
    ASSERT_EQ(first->QueryCoords(&x, &y), S_OK);
    ASSERT_EQ(first->Z(&z), S_OK);
    EXPECT_EQ(std::make_tuple(x, y, z), std::make_tuple(0.0, endVerticesOnly ? -4.0 : -6.0, 5.0));
    ASSERT_EQ(last->Z(&z), S_OK);
    EXPECT_EQ(z, 9.0);
    // The caller's point is left as it was.
    ASSERT_EQ(newPoint->Z(&z), S_OK);
    EXPECT_EQ(z, 100.0);
    // The next move starts where this one ended.
    ASSERT_EQ(As<IFeatureRow>(hydrant)->SetShape(As<IImportedGeometry>(ZPoint(0, 0, 5)).Get()), S_OK);
    // The pipe gets the original line again, as the hydrant got its original point, so the second
    // pass also moves the end from (0, 0, 5).
    ASSERT_EQ(pipe->SetShape(As<IImportedGeometry>(line).Get()), S_OK);
  }
}

}  // namespace
}  // namespace network_test
