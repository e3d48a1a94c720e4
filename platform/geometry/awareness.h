// What a geometry of this library is aware of, and its changed mark: Z and M awareness, their bit
// set (IGeometryAwareness, copied from one geometry onto another, as split pieces take it from the
// shape they came from), M completion, and the changed flag that every in-place edit sets and its
// holder clears. Answered by points, multipoints, polylines, polygons and ExternalSingletonClass
// (curves.h); envelopes answer none of them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "geometry/geometry.h"

// Bits of IGeometryAwareness::Setting.
inline constexpr int32_t kAwareZ = 1;
inline constexpr int32_t kAwareM = 2;

KES_INTERFACE(IGeometryAwareness, "8c405d7c-9369-4e1f-9aec-f12a8b34b917");
struct IGeometryAwareness : IUnknown {
  // The awareness bits (kAwareZ | kAwareM). S_OK; E_POINTER.
  virtual HRESULT Setting(int32_t* setting) = 0;
  // Takes the awareness bits; vertex values stay. S_OK; E_INVALIDARG for another bit (unchanged).
  virtual HRESULT SetSetting(int32_t setting) = 0;
};

KES_INTERFACE(IZAwareGeometry, "42b088ee-4ea5-42d5-998e-1ed345f655d3");
struct IZAwareGeometry : IUnknown {
  // Whether the Z values count (are exported, compared). S_OK; E_POINTER.
  virtual HRESULT ZAware(VARIANT_BOOL* aware) = 0;
  // Makes Z count or not; the values stay. S_OK.
  virtual HRESULT SetZAware(VARIANT_BOOL aware) = 0;
  // VARIANT_TRUE when every vertex has a Z value (an empty geometry has). S_OK; E_POINTER.
  virtual HRESULT ZSimple(VARIANT_BOOL* simple) = 0;
  // Forgets every Z value (awareness stays). S_OK.
  virtual HRESULT DropZs() = 0;
};
// Other name callers use for the same interface.
using IAttributeAwareA = IZAwareGeometry;

KES_INTERFACE(IMAwareGeometry, "3a03b9cc-7150-457d-8b11-cfae34dbdebe");
struct IMAwareGeometry : IUnknown {
  // Whether the M values count. S_OK; E_POINTER.
  virtual HRESULT MAware(VARIANT_BOOL* aware) = 0;
  // Makes M count or not; the values stay. S_OK.
  virtual HRESULT SetMAware(VARIANT_BOOL aware) = 0;
};
// Other name callers use for the same interface.
using IAttributeAwareB = IMAwareGeometry;

KES_INTERFACE(IMeasureCompletion, "9a9c98f8-197f-4de7-9f03-b8785d4a5fba");
struct IMeasureCompletion : IUnknown {
  // Fills the missing M values of an M-aware geometry, part by part: between two known values by
  // distance along the part, before the first and after the last known one with that value, and
  // with the distance from the part's start when the part has none. Nothing happens to a geometry
  // that is not M-aware, nor to points and multipoints. S_OK; E_OUTOFMEMORY (unchanged).
  virtual HRESULT CompleteMs() = 0;
};

KES_INTERFACE(IGeometryChangeFlag, "3220d1dd-05d8-4773-9e57-95dcd418ceb7");
struct IGeometryChangeFlag : IUnknown {
  // VARIANT_TRUE once the geometry was edited in place (coordinates, parts, awareness, content
  // copied in, projection, snapping) since the flag was last cleared; false when made. S_OK;
  // E_POINTER.
  virtual HRESULT Changed(VARIANT_BOOL* changed) = 0;
  // Sets or clears the flag. S_OK.
  virtual HRESULT SetChanged(VARIANT_BOOL changed) = 0;
};
// Other names callers use for the same interface.
using IShapeChangeMark = IGeometryChangeFlag;
using IShapeFlagAccess = IGeometryChangeFlag;

// Point IDs: a bit of the attribute setting this library never sets, as it keeps no point IDs.
inline constexpr int32_t kAwareID = 4;
// The bits of an attribute setting beyond the awareness (8, 16, 32, 64, 128): held for callers that
// hand them from one geometry to another; they change nothing in the values.
inline constexpr int32_t kAttributeHeldBits = 0xF8;

KES_INTERFACE(IIDAwareGeometry, "d325f48a-0ac7-4217-9213-8b3e33b4cd3b");
struct IIDAwareGeometry : IUnknown {
  // Always VARIANT_FALSE: vertices carry no point IDs. S_OK; E_POINTER.
  virtual HRESULT IDAware(VARIANT_BOOL* aware) = 0;
  // S_OK for VARIANT_FALSE; E_NOTIMPL for VARIANT_TRUE (unchanged).
  virtual HRESULT SetIDAware(VARIANT_BOOL aware) = 0;
};
// Other name callers use for the same interface.
using IAttributeAwareC = IIDAwareGeometry;

// A geometry's attribute setting as one byte: the awareness bits (kAwareZ, kAwareM) and the held
// bits (kAttributeHeldBits). Setters take effect at once; the commit is kept for callers that end
// their changes with it.
KES_INTERFACE(IAttributeFlags, "04696617-1759-41bf-bd0f-ed00340840a5");
struct IAttributeFlags : IUnknown {
  // The setting. S_OK; E_POINTER.
  virtual HRESULT AttributeSetting(int32_t* setting) = 0;
  // Takes `setting` whole: awareness from its Z and M bits, the held bits as given; kAwareID is
  // ignored (no point IDs). S_OK; E_INVALIDARG for a bit above the byte (unchanged).
  virtual HRESULT SetAttributeSetting(int32_t setting) = 0;
  // Adds the bits of `flags` to the setting, as SetAttributeSetting reads them. S_OK; E_INVALIDARG
  // for a bit above the byte (unchanged).
  virtual HRESULT AddAttributeFlags(int32_t flags) = 0;
  // Ends a change of the setting; nothing is pending, so it only answers S_OK.
  virtual HRESULT CommitAttributeSetting() = 0;
};

KES_INTERFACE(IAttributeSettingOps, "63e1a0c9-a01f-4688-b432-1cab02b50f6b");
struct IAttributeSettingOps : IUnknown {
  // Holds one of the setting bits 64 or 128 after the vertices were given their attribute values.
  // S_OK; E_INVALIDARG for another value (unchanged).
  virtual HRESULT KeepAttributeFlag(int32_t flag) = 0;
};

KES_INTERFACE(IAttributeFollowUp, "7ce4b180-6d1d-4dfb-890b-fdfb7ff4d196");
struct IAttributeFollowUp : IUnknown {
  // Brings point IDs up to date after an edit; there are none here, so it only answers S_OK.
  virtual HRESULT FollowUpAttributes() = 0;
};

// The attribute values of one vertex as a 24-byte block: Z, M, the point ID (always 0 here) and the
// attribute setting of the point's geometry (the mark).
struct VertexAttributeBlock {
  double z;
  double m;
  int32_t id;
  uint8_t mark;
  uint8_t reserved[3];
};
static_assert(sizeof(VertexAttributeBlock) == 24 && offsetof(VertexAttributeBlock, mark) == 20);

// The attribute values of a point (PointGeometry only); a point's vertex carries them into a shape
// through IPointSequence::UpdatePoint and AddPoint.
KES_INTERFACE(IVertexAttributes, "7aa05399-36e4-4f5f-88c1-f1cde7f00338");
struct IVertexAttributes : IUnknown {
  // Fills `block` from the point: its Z and M (NaN when unset), ID 0, mark = its attribute setting,
  // reserved bytes 0. S_OK; E_POINTER.
  virtual HRESULT QueryVertexAttributes(VertexAttributeBlock* block) = 0;
  // Takes Z and M from `block`; the ID and the mark are not kept. S_OK; E_POINTER.
  virtual HRESULT PutVertexAttributes(const VertexAttributeBlock* block) = 0;
};
