// CurveRegistry: entries of registered source segments and the ordering of the runs that name them.
#include "topology/curve_registry.h"

#include <tuple>

namespace curve_registry_detail {

// Asked for 500, the capacity rule makes room for 512 entries.
constexpr int32_t kInitialEntries = 500;

}  // namespace curve_registry_detail

CurveRegistry::CurveRegistry() : entries_(curve_registry_detail::kInitialEntries) {}

CurveRegistry::~CurveRegistry() { Clear(); }

const CurveRegistryEntry* CurveRegistry::Find(int32_t index) const noexcept {
  return index >= 0 && index < entries_.count ? &entries_.data[index] : nullptr;
}

int32_t CurveRegistry::Add(const CurveRegistryEntry& entry) {
  entries_.Add(entry);
  return entries_.count - 1;
}

void CurveRegistry::Clear() noexcept {
  for (int32_t i = entries_.count - 1; i >= 0; --i)
    if (entries_.data[i].segment) entries_.data[i].segment->Release();
  entries_.Reset();
}

int CompareCurveRuns(const CurveRegistry& registry, const GK_CurveRun& a, const GK_CurveRun& b) noexcept {
  const CurveRegistryEntry* left = registry.Find(a.registry_index);
  const CurveRegistryEntry* right = registry.Find(b.registry_index);
  if (!left || !right) return int(!left) - int(!right);
  const auto key = [](const CurveRegistryEntry& e) {
    return std::make_tuple(e.featureClass, e.objectId, e.firstPosition, e.secondPosition);
  };
  const auto l = key(*left), r = key(*right);
  return l < r ? -1 : (r < l ? 1 : 0);
}
