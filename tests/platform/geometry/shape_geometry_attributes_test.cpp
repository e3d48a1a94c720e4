// Attribute settings and vertex attribute blocks (shape_geometry_attributes.cpp).
#include <cmath>

#include "geometry/awareness.h"
#include "geometry_fixture.h"

namespace geometry_test {
namespace shape_geometry_attributes_test {
namespace {

// Starts at -1, which SetAttributeSetting refuses as a setting, so a read that wrote nothing can't
// pass for a real value.
int32_t SettingOf(IUnknown* geometry) {
  int32_t setting = -1;
  EXPECT_EQ(As<IAttributeFlags>(geometry)->AttributeSetting(&setting), S_OK);
  return setting;
}

TEST(ShapeGeometryAttributes, SettingCarriesAwarenessAndHeldBits) {
  // An accepted value replaces the whole setting instead of merging: 0x80 | kAwareM over 0x41
  // reads 0x82, with Z and bit 64 gone. 0x16 is 16 + 4 + 2 and loses its 4, so it reads 0x12. A
  // refused value leaves 0x41 whole.
  const struct {
    int32_t given;
    HRESULT answer;
    int32_t read;  // the setting afterwards (from 0x41, Z-aware with bit 64 held)
    bool z, m;
  } cases[] = {
      {kAwareZ | kAwareM, S_OK, 3, true, true},
      {0x80 | kAwareM, S_OK, 0x82, false, true},
      {kAwareID, S_OK, 0, false, false},  // no point IDs
      {0x16, S_OK, 0x12, false, true},
      {0x100, E_INVALIDARG, 0x41, true, false},
      {-1, E_INVALIDARG, 0x41, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.given);
    auto line = Line({{{0, 0}, {1, 0}}});
    auto flags = As<IAttributeFlags>(line.get());
    ASSERT_EQ(flags->SetAttributeSetting(0x41), S_OK);
    EXPECT_EQ(flags->SetAttributeSetting(c.given), c.answer);
    // Runs after refused values too: the commit must succeed and still leave 0x41 to be read.
    EXPECT_EQ(flags->CommitAttributeSetting(), S_OK);
    EXPECT_EQ(SettingOf(line.get()), c.read);
    VARIANT_BOOL z = VARIANT_FALSE, m = VARIANT_FALSE;
    As<IZAwareGeometry>(line.get())->ZAware(&z);
    As<IMAwareGeometry>(line.get())->MAware(&m);
    // VARIANT_TRUE is -1, so the flag is compared with VARIANT_FALSE to get a bool.
    EXPECT_EQ(z != VARIANT_FALSE, c.z);
    EXPECT_EQ(m != VARIANT_FALSE, c.m);
  }

  auto polygon = MakeBox(0, 0, 1, 1);
  ASSERT_EQ(As<IAttributeFlags>(polygon.get())->SetAttributeSetting(kAwareZ), S_OK);
  // Unlike SetAttributeSetting, these two calls add to what is held: 1, then 16, then 128 gives
  // 145. The refused 32 changes nothing.
  EXPECT_EQ(As<IAttributeFlags>(polygon.get())->AddAttributeFlags(16), S_OK);
  EXPECT_EQ(As<IAttributeSettingOps>(polygon.get())->KeepAttributeFlag(128), S_OK);
  EXPECT_EQ(As<IAttributeSettingOps>(polygon.get())->KeepAttributeFlag(32), E_INVALIDARG);
  EXPECT_EQ(SettingOf(polygon.get()), kAwareZ | 16 | 128);
}

TEST(ShapeGeometryAttributes, NoPointIds) {
  auto path = MakePath({{0, 0}, {1, 1}});
  auto ids = As<IIDAwareGeometry>(path.get());
  ASSERT_TRUE(ids);
  // Preset to true, so the false below must have been written by the call.
  VARIANT_BOOL aware = VARIANT_TRUE;
  EXPECT_EQ(ids->IDAware(&aware), S_OK);
  EXPECT_EQ(aware, VARIANT_FALSE);
  EXPECT_EQ(ids->SetIDAware(VARIANT_FALSE), S_OK);
  EXPECT_EQ(ids->SetIDAware(VARIANT_TRUE), E_NOTIMPL);
  EXPECT_EQ(As<IAttributeFollowUp>(path.get())->FollowUpAttributes(), S_OK);
}

// A vertex read out of a shape takes a block and goes back in with its Z and M.
TEST(ShapeGeometryAttributes, VertexBlocksTravelThroughPoints) {
  auto line = Line({{{0, 0}, {4, 0}}});
  // Bit 0x40 is set beside Z and M to show that it stays with the line: the vertex's mark below
  // has only the awareness bits.
  ASSERT_EQ(As<IAttributeFlags>(line.get())->SetAttributeSetting(kAwareZ | kAwareM | 0x40), S_OK);
  EXPECT_FALSE(Answers(line.get(), IID_IVertexAttributes));
  auto vertices = As<IPointSequence>(line.get());
  IPointCoords* raw = nullptr;
  ASSERT_EQ(vertices->Point(1, &raw), S_OK);
  ole::HeldRef<IPointCoords> point(raw);
  auto attributes = As<IVertexAttributes>(point.get());
  ASSERT_TRUE(attributes);
  VertexAttributeBlock block{};
  ASSERT_EQ(attributes->QueryVertexAttributes(&block), S_OK);
  EXPECT_TRUE(std::isnan(block.z));
  EXPECT_TRUE(std::isnan(block.m));
  EXPECT_EQ(block.id, 0);
  EXPECT_EQ(block.mark, kAwareZ | kAwareM);  // a point handed out takes the awareness only

  // The id, the mark's high bits and the reserved values are filled so that the read at the end
  // can tell what is dropped from what is carried.
  const VertexAttributeBlock given{7.5, 2.25, 99, 0xC3, {1, 2, 3}};
  ASSERT_EQ(attributes->PutVertexAttributes(&given), S_OK);
  // The point is a copy, so the line takes the new Z and M only through this call.
  ASSERT_EQ(vertices->UpdatePoint(1, point.get()), S_OK);
  // A fresh copy is read, so the values checked come from the line and not from the point that was
  // written.
  ASSERT_EQ(vertices->Point(1, &raw), S_OK);
  ole::HeldRef<IPointCoords> back(raw);
  VertexAttributeBlock read{};
  ASSERT_EQ(As<IVertexAttributes>(back.get())->QueryVertexAttributes(&read), S_OK);
  EXPECT_EQ(read.z, 7.5);
  EXPECT_EQ(read.m, 2.25);
  EXPECT_EQ(read.id, 0);
  EXPECT_EQ(read.reserved[0], 0);
  EXPECT_EQ(attributes->QueryVertexAttributes(nullptr), E_POINTER);
  EXPECT_EQ(attributes->PutVertexAttributes(nullptr), E_POINTER);
}

}  // namespace
}  // namespace shape_geometry_attributes_test
}  // namespace geometry_test
