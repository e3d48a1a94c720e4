// FlatIdMap<V>: values by 32-bit object ID in one flat array of slots (open addressing, linear
// probing), so that adding an entry allocates nothing until the array doubles. The spatial cache
// keeps its records by object ID in one; any owner may hold one as a member. The capacity is a power
// of two, at least 16, and the table doubles before it becomes more than three quarters full (Reserve
// sizes it once for a known count); a removal shifts the entries after it back, so no slot is ever marked deleted. There is no walk
// over the entries: their order never shows. V must be trivially copyable. One thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>
#include <vector>

template <class V>
class FlatIdMap {
  static_assert(std::is_trivially_copyable_v<V>);

 public:
  FlatIdMap() = default;
  FlatIdMap(const FlatIdMap&) = delete;
  FlatIdMap& operator=(const FlatIdMap&) = delete;

  // The number of entries.
  size_t Count() const noexcept { return count_; }

  // Whether `id` has an entry.
  bool Contains(int32_t id) const noexcept { return SlotOf(id) != kNone; }

  // The value of `id`, or null when it has none. Valid until the next Set, Remove or Clear.
  V* Find(int32_t id) noexcept {
    const size_t i = SlotOf(id);
    return i == kNone ? nullptr : &slots_[i].value;
  }
  const V* Find(int32_t id) const noexcept {
    const size_t i = SlotOf(id);
    return i == kNone ? nullptr : &slots_[i].value;
  }

  // Gives `id` the value `value`, adding the entry or replacing its value. Throws std::bad_alloc
  // when the table must grow and memory runs out (table unchanged).
  void Set(int32_t id, const V& value) {
    if (V* present = Find(id)) {
      *present = value;
      return;
    }
    if (!Fits(count_ + 1, slots_.size())) Rehash(slots_.empty() ? 16 : slots_.size() * 2);
    Place(Slot{id, true, value});
    ++count_;
  }

  // Takes out the entry of `id`: true when there was one.
  bool Remove(int32_t id) noexcept {
    size_t hole = SlotOf(id);
    if (hole == kNone) return false;
    // Shift back each later entry of the run that may sit in the hole (its home is not between the
    // hole and itself, cyclically), so that every entry stays reachable from its home.
    for (size_t i = Next(hole); slots_[i].used; i = Next(i)) {
      const size_t home = Home(slots_[i].id);
      const bool homeAfterHole = hole < i ? (home > hole && home <= i) : (home > hole || home <= i);
      if (homeAfterHole) continue;
      slots_[hole] = slots_[i];
      hole = i;
    }
    slots_[hole].used = false;
    --count_;
    return true;
  }

  // Gives each ID of `ids` its position in `ids` as value: the entries one Set per ID in that order
  // would make (a later position of an ID replaces an earlier one). They are placed grouped by the
  // stretch of slots their home lies in, so that filling a large table sweeps through its memory
  // instead of jumping through it at random. Throws std::bad_alloc (table unchanged).
  // REQUIRES: V is made from an int32_t position.
  void SetPositions(std::span<const int32_t> ids) {
    Reserve(count_ + ids.size());
    const size_t groups = slots_.size() / kGroupSlots;
    if (groups <= 1) {
      for (size_t i = 0; i < ids.size(); ++i) Set(ids[i], V(int32_t(i)));
      return;
    }
    // A stable counting sort of the positions by the group of their home slot.
    std::vector<uint32_t> starts(groups + 1, 0);
    for (const int32_t id : ids) ++starts[Home(id) / kGroupSlots + 1];
    for (size_t group = 1; group <= groups; ++group) starts[group] += starts[group - 1];
    std::vector<uint32_t> order(ids.size());
    for (size_t i = 0; i < ids.size(); ++i) order[starts[Home(ids[i]) / kGroupSlots]++] = uint32_t(i);
    for (const uint32_t i : order) Set(ids[i], V(int32_t(i)));
  }

  // Makes room for `count` entries at once, so that adding up to that many moves nothing: one
  // placement per entry instead of one per doubling. Throws std::bad_alloc (table unchanged).
  void Reserve(size_t count) {
    size_t size = slots_.empty() ? 16 : slots_.size();
    while (!Fits(count, size)) size *= 2;
    if (size != slots_.size()) Rehash(size);
  }

  // Drops every entry and the slot array.
  void Clear() noexcept {
    std::vector<Slot>().swap(slots_);
    count_ = 0;
  }

 private:
  struct Slot {
    int32_t id;
    bool used;
    V value;
  };

  static constexpr size_t kNone = ~size_t(0);
  // The slots SetPositions fills as one group: 12 KB of slots for 4-byte values, which stay in the
  // processor's nearest caches while the group is placed.
  static constexpr size_t kGroupSlots = 1024;

  // The slot holding `id`, or kNone.
  size_t SlotOf(int32_t id) const noexcept {
    if (slots_.empty()) return kNone;
    for (size_t i = Home(id);; i = Next(i)) {
      if (!slots_[i].used) return kNone;
      if (slots_[i].id == id) return i;
    }
  }

  // The slot an ID is looked for first: the high bits of a multiplicative hash.
  size_t Home(int32_t id) const noexcept {
    return size_t((uint64_t(uint32_t(id)) * 0x9E3779B97F4A7C15ull) >> 32) & (slots_.size() - 1);
  }
  size_t Next(size_t i) const noexcept { return (i + 1) & (slots_.size() - 1); }

  // Puts `slot` in the first free slot from its home. REQUIRES: a free slot, the ID absent.
  void Place(const Slot& slot) noexcept {
    size_t i = Home(slot.id);
    while (slots_[i].used) i = Next(i);
    slots_[i] = slot;
  }

  // Whether `count` entries keep a table of `size` slots at most three quarters full.
  static bool Fits(size_t count, size_t size) noexcept { return count * 4 <= size * 3; }

  // A slot array of `size` slots (a power of two that Fits the entries), every entry placed anew.
  void Rehash(size_t size) {
    std::vector<Slot> old(size, Slot{0, false, V{}});
    old.swap(slots_);
    for (const Slot& slot : old)
      if (slot.used) Place(slot);
  }

  std::vector<Slot> slots_;
  size_t count_ = 0;
};
