/*
 * Checks, compares and applies coordinate system definitions through the calling thread's PROJ
 * session. Each entry point trims the session's caches before it asks for objects, since trimming
 * destroys those handed out earlier. Running out of memory is turned into E_OUTOFMEMORY here.
 */
#include "geometry/projection.h"

#include <proj.h>

#include <cmath>
#include <new>
#include <string>

#include "geometry/proj_session.h"

namespace geometry {

namespace {

bool AllFinite(std::span<const Vertex> vertices) {
  for (const Vertex& v : vertices)
    if (!std::isfinite(v.x) || !std::isfinite(v.y)) return false;
  return true;
}

}  // namespace

HRESULT CheckDefinition(std::u16string_view definition) {
  try {
    ProjSession& session = ProjSession::ForThread();
    session.Trim();
    return session.System(std::u16string(definition)) ? S_OK : E_INVALIDARG;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

HRESULT SameSystem(std::u16string_view a, std::u16string_view b, bool* same) {
  try {
    ProjSession& session = ProjSession::ForThread();
    session.Trim();
    PJ* first = session.System(std::u16string(a));
    PJ* second = session.System(std::u16string(b));
    // Both texts must resolve before they are compared, so two equal but unreadable ones give
    // E_INVALIDARG and leave *same unwritten.
    if (!first || !second) return E_INVALIDARG;
    *same = a == b || proj_is_equivalent_to_with_ctx(session.Context(), first, second,
                                                     PJ_COMP_EQUIVALENT_EXCEPT_AXIS_ORDER_GEOGCRS);
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

HRESULT ProjectVertices(std::u16string_view from, std::u16string_view to, std::span<Vertex> vertices) {
  try {
    ProjSession& session = ProjSession::ForThread();
    session.Trim();
    PJ* transformation = session.Transformation(std::u16string(from), std::u16string(to));
    if (!transformation) return E_FAIL;
    // Comes after the lookup, so an impossible pair fails even without vertices; &vertices[0]
    // below needs one.
    if (vertices.empty()) return S_OK;
    // The transformation is cached, so an error left by an earlier call would otherwise fail this
    // one.
    proj_errno_reset(transformation);
    size_t n = vertices.size();
    proj_trans_generic(transformation, PJ_FWD, &vertices[0].x, sizeof(Vertex), n, &vertices[0].y, sizeof(Vertex), n,
                       nullptr, 0, 0, nullptr, 0, 0);
    // PROJ writes HUGE_VAL for a point it cannot transform, which AllFinite catches; the work is
    // in place, so on this E_FAIL the vertices may already be overwritten.
    return proj_errno(transformation) == 0 && AllFinite(vertices) ? S_OK : E_FAIL;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

}  // namespace geometry
