// Projection through PROJ: reading coordinate-system texts, comparing systems and carrying
// coordinates from one system to another, with X as easting or longitude and Y as northing or
// latitude whatever axis order a system declares. Internal to platform/geometry: PROJ objects never
// leave these functions. Each thread has its own PROJ context, with small caches of the systems and
// transformations it made, released when the thread ends.
#pragma once

#include <span>
#include <string_view>

#include "geometry/shape.h"

namespace geometry {

// S_OK when PROJ reads `definition` (WKT, an authority code, ...) as a coordinate system;
// E_INVALIDARG when not (also for an empty text); E_OUTOFMEMORY.
HRESULT CheckDefinition(std::u16string_view definition);
// *same tells whether two defined systems are the same: equal texts, or definitions PROJ finds
// equivalent (a geographic system's declared axis order aside: X is always the longitude here). S_OK; E_INVALIDARG when
// either text is not a coordinate system; E_OUTOFMEMORY.
HRESULT SameSystem(std::u16string_view a, std::u16string_view b, bool* same);
// Projects X and Y of `vertices` in place from system `from` to system `to` (Z and M stay).
// S_OK; E_FAIL when no transformation joins the systems or a vertex cannot be projected (the
// vertices are then partly projected: callers project a copy); E_OUTOFMEMORY.
HRESULT ProjectVertices(std::u16string_view from, std::u16string_view to, std::span<Vertex> vertices);

}  // namespace geometry
