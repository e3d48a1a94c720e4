#include "geometry/projection.h"

#include <proj.h>

#include <cmath>
#include <map>
#include <new>
#include <string>
#include <utility>

#include "system/text.h"

namespace geometry {

namespace {

// Entries each cache keeps at most; a full cache is emptied at the start of the next call.
constexpr size_t kCacheLimit = 64;

// The calling thread's PROJ context and the systems and transformations made in it.
class ProjSession {
 public:
  ProjSession() : context_(proj_context_create()) {
    if (context_) proj_log_level(context_, PJ_LOG_NONE);
  }
  ~ProjSession() {
    Clear();
    if (context_) proj_context_destroy(context_);
  }
  ProjSession(const ProjSession&) = delete;
  ProjSession& operator=(const ProjSession&) = delete;

  static ProjSession& ForThread() {
    thread_local ProjSession session;
    return session;
  }

  PJ_CONTEXT* Context() const { return context_; }

  // Empties the caches when one is full; pointers handed out before become invalid.
  void Trim() {
    if (systems_.size() >= kCacheLimit || transformations_.size() >= kCacheLimit) Clear();
  }

  // The coordinate system of `text`; null when PROJ reads no system from it.
  PJ* System(const std::u16string& text) {
    if (auto found = systems_.find(text); found != systems_.end()) return found->second;
    if (!context_) return nullptr;
    PJ* object = proj_create(context_, Utf16ToUtf8(text).c_str());
    if (object && !proj_is_crs(object)) {
      proj_destroy(object);
      object = nullptr;
    }
    if (object) Keep(systems_, text, object);
    return object;
  }

  // The transformation between two systems, with X/Y in easting/northing order; null when none.
  PJ* Transformation(const std::u16string& from, const std::u16string& to) {
    auto key = std::make_pair(from, to);
    if (auto found = transformations_.find(key); found != transformations_.end()) return found->second;
    PJ* a = System(from);
    PJ* b = System(to);
    if (!a || !b) return nullptr;
    PJ* raw = proj_create_crs_to_crs_from_pj(context_, a, b, nullptr, nullptr);
    if (!raw) return nullptr;
    PJ* normalized = proj_normalize_for_visualization(context_, raw);
    proj_destroy(raw);
    if (normalized) Keep(transformations_, key, normalized);
    return normalized;
  }

 private:
  // Enters `object` under `key`, destroying it when the entry cannot be made.
  template <class Map>
  static void Keep(Map& map, const typename Map::key_type& key, PJ* object) {
    try {
      map.emplace(key, object);
    } catch (...) {
      proj_destroy(object);
      throw;
    }
  }

  void Clear() {
    for (auto& entry : transformations_) proj_destroy(entry.second);
    for (auto& entry : systems_) proj_destroy(entry.second);
    transformations_.clear();
    systems_.clear();
  }

  PJ_CONTEXT* context_;
  std::map<std::u16string, PJ*> systems_;
  std::map<std::pair<std::u16string, std::u16string>, PJ*> transformations_;
};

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
    if (vertices.empty()) return S_OK;
    proj_errno_reset(transformation);
    size_t n = vertices.size();
    proj_trans_generic(transformation, PJ_FWD, &vertices[0].x, sizeof(Vertex), n, &vertices[0].y, sizeof(Vertex), n,
                       nullptr, 0, 0, nullptr, 0, 0);
    return proj_errno(transformation) == 0 && AllFinite(vertices) ? S_OK : E_FAIL;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

}  // namespace geometry
