// ShapeGeometry (shape_geometry.h): the attribute setting of a geometry and the attribute values
// of a point. The setting's awareness bits are the shape's Z and M awareness; its other bits are
// held beside the shape and change no value.
#include "geometry/awareness.h"
#include "geometry/shape_geometry.h"

namespace geometry {

namespace shape_geometry_attributes_detail {

// Whether `setting` fits the attribute setting's byte.
bool FitsSettingByte(int32_t setting) { return (setting & ~0xFF) == 0; }

}  // namespace shape_geometry_attributes_detail

namespace attributes_detail = shape_geometry_attributes_detail;

HRESULT ShapeGeometry::AttributeSetting(int32_t* setting) {
  return HandOutValue(int32_t((shape_.zAware ? kAwareZ : 0) | (shape_.mAware ? kAwareM : 0) | heldAttributeBits_),
                      setting);
}

HRESULT ShapeGeometry::SetAttributeSetting(int32_t setting) {
  if (!attributes_detail::FitsSettingByte(setting)) return E_INVALIDARG;
  shape_.zAware = (setting & kAwareZ) != 0;
  shape_.mAware = (setting & kAwareM) != 0;
  heldAttributeBits_ = uint8_t(setting & kAttributeHeldBits);
  ShapeChanged();
  return S_OK;
}

HRESULT ShapeGeometry::AddAttributeFlags(int32_t flags) {
  if (!attributes_detail::FitsSettingByte(flags)) return E_INVALIDARG;
  int32_t setting = 0;
  AttributeSetting(&setting);
  return SetAttributeSetting(setting | flags);
}

HRESULT ShapeGeometry::KeepAttributeFlag(int32_t flag) {
  if (flag != 64 && flag != 128) return E_INVALIDARG;
  return AddAttributeFlags(flag);
}

HRESULT ShapeGeometry::QueryVertexAttributes(VertexAttributeBlock* block) {
  if (!block) return E_POINTER;
  int32_t setting = 0;
  AttributeSetting(&setting);
  *block = VertexAttributeBlock{Point().z, Point().m, 0, uint8_t(setting), {0, 0, 0}};
  return S_OK;
}

HRESULT ShapeGeometry::PutVertexAttributes(const VertexAttributeBlock* block) {
  if (!block) return E_POINTER;
  Point().z = block->z;
  Point().m = block->m;
  ShapeChanged();
  return S_OK;
}

}  // namespace geometry
