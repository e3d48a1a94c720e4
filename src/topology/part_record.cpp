// PartRecord: the makers of the graph's part records and their orders.
#include "topology/part_record.h"

#include <algorithm>
#include <new>

#include "topology/feature_adapter.h"
#include "topology/parent_record.h"

PartRecord* MakePartRecord(ParentRecord* parent) noexcept {
  auto* record = new (std::nothrow) PartRecord;
  if (record) record->parent = parent;
  return record;
}

PartRecord* MakePartRecordFrom(ParentRecord* parent, const SegmentAttributeRecord& source) noexcept {
  try {
    auto* record = new PartRecord;
    record->partKey1 = source.partIndex;
    record->partKey2 = source.segmentIndex;
    record->orderValue = source.startRatio;
    record->reversed = source.reversed ? VARIANT_TRUE : VARIANT_FALSE;
    record->blocks = source.vertexAttributes;
    record->parent = parent;
    // Written after the block copy, which can throw, so a failed copy leaves the parent's mark as
    // it was. A source without blocks resets a mark set by an earlier record.
    parent->attributeMark = record->blocks.empty() ? 0 : record->blocks.front().mark;
    return record;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

namespace part_record_detail {
// a's Z and M become (1 - share) × a + share × b; its ID 0.
void Interpolate(VertexAttributeBlock& a, const VertexAttributeBlock& b, double share) noexcept {
  // A share of 0 keeps a's values and a share of 1 takes b's.
  a.z = (1.0 - share) * a.z + share * b.z;
  a.m = (1.0 - share) * a.m + share * b.m;
  a.id = 0;
}
}  // namespace part_record_detail

PartRecord* CutPartRecord(const PartRecord& source, bool keepStart, int32_t lastIndex, double fraction) noexcept {
  try {
    auto* record = new PartRecord;
    record->parent = source.parent;
    record->reversed = source.reversed;
    // Keys and order value are copied unchanged, so both halves of a split compare equal in
    // ComparePartRecords.
    record->partKey1 = source.partKey1;
    record->partKey2 = source.partKey2;
    record->orderValue = source.orderValue;
    // Capped at what the source has, so a source without blocks gives a half without blocks. With
    // 5 blocks and lastIndex 2, the start half keeps blocks 0 to 2 and the end half 2 to 4.
    const int32_t kept = std::min(lastIndex + 1, source.VertexCount());
    if (kept > 0) {
      const auto first = keepStart ? source.blocks.begin() : source.blocks.end() - kept;
      record->blocks.assign(first, first + kept);
      // Interpolation needs a neighbour, hence at least two blocks. If Z runs from 10 to 20 along
      // the cut segment and fraction is 0.25, the start half turns its last 20 into 12.5 and the
      // end half its first 10 into 12.5, so the halves meet.
      if (fraction > 0 && kept >= 2) {
        // The cut end lies `fraction` of the way from its neighbour's vertex to its own.
        if (keepStart)
          part_record_detail::Interpolate(record->blocks[kept - 1], record->blocks[kept - 2], 1.0 - fraction);
        else
          part_record_detail::Interpolate(record->blocks[0], record->blocks[1], fraction);
      }
    }
    return record;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

PartRecord* MergePartRecords(const PartRecord& a, const PartRecord& b) noexcept {
  // On a tie PartOrderLess is false, so b counts as the smaller and supplies the direction.
  const bool aSmaller = PartOrderLess(a, b);
  const PartRecord& smaller = aSmaller ? a : b;
  const PartRecord& larger = aSmaller ? b : a;
  auto* record = new (std::nothrow) PartRecord;
  if (!record) return nullptr;
  record->parent = smaller.parent;
  record->reversed = smaller.reversed;
  record->partKey1 = smaller.partKey1;
  record->partKey2 = smaller.partKey2;
  record->orderValue = smaller.orderValue;
  // Only the first differing key decides. With (key 1, key 2, order value), (0, 7, 0.5) and (1, 3,
  // 0.2) give (1, 2, 0.5), which sorts between them.
  if (record->partKey1 < larger.partKey1) {
    record->partKey1 = larger.partKey1;
    record->partKey2 = larger.partKey2 - 1;
  } else if (record->partKey2 < larger.partKey2) {
    record->partKey2 = larger.partKey2;
    // Lowering by 1 puts the result before the larger within the same segment: (1, 2, 0.5) and (1,
    // 4, 0.2) give (1, 4, -0.8).
    record->orderValue = larger.orderValue - 1.0;
  } else if (larger.orderValue > record->orderValue) {
    // With equal keys the midpoint separates them: 0.2 and 0.6 give 0.4. Wholly equal records
    // leave the copy equal to both.
    record->orderValue = (record->orderValue + larger.orderValue) / 2.0;
  }
  return record;
}

void FreePartRecord(PartRecord* record) noexcept { delete record; }

bool PartOrderLess(const PartRecord& a, const PartRecord& b) noexcept {
  if (a.partKey1 != b.partKey1) return a.partKey1 < b.partKey1;
  if (a.partKey2 != b.partKey2) return a.partKey2 < b.partKey2;
  return a.orderValue < b.orderValue;
}

// Parents are ordered by address, which groups the records of one parent but says nothing about
// class or object ID.
int ComparePartRecords(const PartRecord& a, const PartRecord& b) noexcept {
  const auto left = reinterpret_cast<uintptr_t>(a.parent);
  const auto right = reinterpret_cast<uintptr_t>(b.parent);
  if (left != right) return left < right ? -1 : 1;
  if (PartOrderLess(a, b)) return -1;
  if (PartOrderLess(b, a)) return 1;
  return 0;
}
