// ProjSession: the calling thread's PROJ context with small caches of the coordinate systems and
// transformations made in it, released when the thread ends. Internal to platform/geometry: the
// projection and the coordinate-frame descriptions use it; PROJ objects never leave this library.
#pragma once

#include <proj.h>

#include <map>
#include <string>
#include <utility>

#include "system/text.h"

namespace geometry {

// Entries each cache keeps at most; a full cache is emptied at the start of the next call.
inline constexpr size_t kProjCacheLimit = 64;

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
    if (systems_.size() >= kProjCacheLimit || transformations_.size() >= kProjCacheLimit) Clear();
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

}  // namespace geometry
