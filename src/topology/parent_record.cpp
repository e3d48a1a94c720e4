// ParentRecord and ParentList: the orders of the graph's two tables and the list's storage.
#include "topology/parent_record.h"

#include <algorithm>
#include <cstdlib>
#include <new>

// Compares instead of subtracting, since the difference of two object IDs can overflow: 2147483647
// against -1 gives 1 here.
int CompareParentRecords(const ParentRecord& a, const ParentRecord& b) noexcept {
  if (a.featureClass != b.featureClass) return a.featureClass < b.featureClass ? -1 : 1;
  if (a.objectId != b.objectId) return a.objectId < b.objectId ? -1 : 1;
  return 0;
}

// Matches by address, not by class and object ID, so an equal record stored elsewhere is not
// found.
bool ParentList::Holds(const ParentRecord* record) const noexcept {
  const auto* records = Records();
  return std::find(records, records + count, record) != records + count;
}

ParentList* ParentList::Make(int32_t count, ParentRecord* const* records) noexcept {
  // One block holds the header and the pointers: 3 records with 8-byte pointers take 8 + 24 = 32
  // bytes. A negative count gives a header alone.
  void* block = std::malloc(sizeof(ParentList) + size_t(std::max(count, 0)) * sizeof(ParentRecord*));
  if (!block) return nullptr;
  auto* list = new (block) ParentList;
  list->count = std::max(count, 0);
  std::copy(records, records + list->count, list->Records());
  // Sorting makes the input order irrelevant: the same records given in another order yield a list
  // that CompareParentLists finds equal. Duplicates stay.
  std::sort(list->Records(), list->Records() + list->count, [](const ParentRecord* a, const ParentRecord* b) {
    return reinterpret_cast<uintptr_t>(a) < reinterpret_cast<uintptr_t>(b);
  });
  return list;
}

void ParentList::Free(ParentList* list) noexcept { std::free(list); }

int CompareParentLists(const ParentList& a, const ParentList& b) noexcept {
  if (a.count != b.count) return a.count < b.count ? -1 : 1;
  for (int32_t i = 0; i < a.count; ++i) {
    const auto left = reinterpret_cast<uintptr_t>(a.Records()[i]);
    const auto right = reinterpret_cast<uintptr_t>(b.Records()[i]);
    if (left != right) return left < right ? -1 : 1;
  }
  return 0;
}
