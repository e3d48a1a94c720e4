// FlatIdSet: a set of 32-bit object IDs whose memory follows the number of IDs it holds, never their
// magnitude: the IDs are bits of 64-bit words kept in a FlatIdMap under ID / 64, so that a run of
// neighbouring IDs takes a bit each and a lone ID (2147483647 beside 1) one slot of the map. An edit
// session's cursors note in one the rows they handed out, and the file variant's session the rows it
// edited. Its owner holds it as a member; not copyable; one thread at a time.
#pragma once

#include <cstdint>

#include "schema/flat_id_map.h"

class FlatIdSet {
 public:
  FlatIdSet() = default;
  FlatIdSet(const FlatIdSet&) = delete;
  FlatIdSet& operator=(const FlatIdSet&) = delete;

  // Whether `id` is a member.
  bool Contains(int32_t id) const noexcept {
    const uint64_t* word = words_.Find(WordOf(id));
    return word && (*word & BitOf(id)) != 0;
  }

  // Makes `id` a member. Throws std::bad_alloc when the map must grow and memory runs out (set
  // unchanged).
  void Add(int32_t id) {
    if (uint64_t* word = words_.Find(WordOf(id)))
      *word |= BitOf(id);
    else
      words_.Set(WordOf(id), BitOf(id));
  }

  // Drops every member and the storage.
  void Clear() noexcept { words_.Clear(); }

 private:
  // The word of an ID and its bit there; a negative ID rounds down, so that every ID has one place.
  static int32_t WordOf(int32_t id) noexcept { return id >> 6; }
  static uint64_t BitOf(int32_t id) noexcept { return uint64_t(1) << (uint32_t(id) & 63); }

  FlatIdMap<uint64_t> words_;
};
