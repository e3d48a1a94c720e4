// CurveRegistry: the source segments behind the straight runs that the topology engine sees. When
// the feature adapter (feature_adapter.h) writes a curved shape, or a shape whose vertex attributes
// must come back, into an engine shape buffer, each replaced source segment gets an entry here and
// the feature's curve-run list names the entry by index; when the engine hands a feature back, the
// adapter reads the entries to put the source segments in place of the runs. One process-wide
// registry (FeatureAdapterRegistry) serves one engine conversation at a time and is emptied when the
// next one starts, so indexes are valid only within the conversation that made them. Not locked;
// the conversation's thread.
#pragma once

#include <cstdint>

#include "com/base_array.h"
#include "geometry/curves.h"
#include "topoengine/gk_records.h"

// One registered source segment.
struct CurveRegistryEntry {
  uintptr_t featureClass;  // the class identity of the feature ("pFC")
  ICurveShape* segment;    // the source segment; a reference the registry owns
  int32_t objectId;
  int32_t firstPosition;   // part index (per segment) or the densification's first position
  int32_t secondPosition;  // segment index (per segment) or the densification's second position
  bool perSegment;         // the feature was registered segment by segment (vertex attributes)
};

class CurveRegistry {
 public:
  // An empty registry with room for 512 entries.
  CurveRegistry();
  ~CurveRegistry();
  CurveRegistry(const CurveRegistry&) = delete;
  CurveRegistry& operator=(const CurveRegistry&) = delete;

  int32_t Count() const noexcept { return entries_.count; }
  // The entry at `index`, or null when no entry has it (an index the engine handed back is not
  // trusted).
  const CurveRegistryEntry* Find(int32_t index) const noexcept;
  // Appends `entry`, taking over its segment reference, and answers its index. Throws what
  // BaseArray throws when memory runs out; the reference is then still the caller's.
  int32_t Add(const CurveRegistryEntry& entry);
  // Releases every segment, the last first, and frees the storage.
  void Clear() noexcept;

 private:
  BaseArray<CurveRegistryEntry> entries_;
};

// The ordering of curve runs for sorting: by their entries' class (unsigned), object ID, first and
// second position; -1, 0 or 1. A run naming no entry of `registry` sorts after every other one.
int CompareCurveRuns(const CurveRegistry& registry, const GK_CurveRun& a, const GK_CurveRun& b) noexcept;
