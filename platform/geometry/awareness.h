// What a geometry of this library is aware of, and its changed mark: Z and M awareness, their bit
// set (IGeometryAwareness, copied from one geometry onto another, as split pieces take it from the
// shape they came from), M completion, and the changed flag that every in-place edit sets and its
// holder clears. Answered by points, multipoints, polylines, polygons and ExternalSingletonClass
// (curves.h); envelopes answer none of them.
#pragma once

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
