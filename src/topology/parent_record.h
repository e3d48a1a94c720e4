// ParentRecord and ParentList: the features that the elements of a topology graph carry. The graph
// (topology_graph.h) interns one ParentRecord per feature it meets in its parent table and one
// ParentList per distinct set of side features in its parent-list table; edges and nodes point at
// them without owning them, and they go with the graph's next Clear. One thread at a time.
#pragma once

#include <cstdint>

#include "ole/types.h"

struct IGeometryClass;

// One parent feature of graph elements, owned by the graph's parent table.
struct ParentRecord {
  // Bits of `flags`.
  static constexpr uint16_t kChanged = 0x01;     // Post rewrites the feature's shape
  static constexpr uint16_t kVisited = 0x02;     // set and cleared within one operation
  static constexpr uint16_t kShared = 0x04;      // a node split's shared parent, within one split
  static constexpr uint16_t kFirstSide = 0x08;   // within RederiveParents: met on the first side
  static constexpr uint16_t kSecondSide = 0x10;  // within RederiveParents: met on the second side
  static constexpr uint16_t kRefetch = 0x20;     // kept for the refresh, which is not built

  // The feature class as the engine reports it (its IGeometryClass pointer, pointer-wide); compared
  // as a number, no reference held.
  uintptr_t featureClass = 0;
  int32_t objectId = 0;
  // -1 when made; SetParentEditable changes it; selecting an element sets it to 1.
  VARIANT_BOOL takesPart = -1;
  // Written by a part record built for this parent from its first vertex-attribute block.
  int32_t attributeMark = 0;
  // The class's display name, held only while parents are sorted.
  BSTR sortName = nullptr;
  uint16_t flags = 0;

  IGeometryClass* Class() const noexcept { return reinterpret_cast<IGeometryClass*>(featureClass); }
  bool TakesPart() const noexcept { return takesPart != 0; }
};

// The parent table's order: class identity (unsigned), then object ID (signed). Negative, 0 or
// positive as a sorts before, with or after b.
int CompareParentRecords(const ParentRecord& a, const ParentRecord& b) noexcept;

// An interned list of the features on one side of edges: count records, sorted ascending by their
// pointer values; the records follow the header in one block. Owned by the graph's parent-list
// table; edges share it.
struct alignas(sizeof(void*)) ParentList {
  int32_t count = 0;

  ParentRecord** Records() noexcept { return reinterpret_cast<ParentRecord**>(this + 1); }
  ParentRecord* const* Records() const noexcept { return reinterpret_cast<ParentRecord* const*>(this + 1); }
  // Whether `record` is one of the list's.
  bool Holds(const ParentRecord* record) const noexcept;

  // A new list of `count` records copied from `records` and sorted; null when memory runs out.
  static ParentList* Make(int32_t count, ParentRecord* const* records) noexcept;
  static void Free(ParentList* list) noexcept;
};

// The parent-list table's order: shorter lists first, lists of one length by their record pointers
// compared as unsigned numbers, first to last.
int CompareParentLists(const ParentList& a, const ParentList& b) noexcept;
